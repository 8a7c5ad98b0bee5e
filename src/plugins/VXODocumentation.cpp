/*
 * Writes DocBook pages for plug-in types by joining what a type reports about itself with
 * hand-written text from a .dox source. QVDoxParser reads the whole source in its constructor and
 * sorts the text into sections, already converted to markup. The dump functions then write title,
 * synopsis, categories, description and parameters in a fixed order, asking the parser first where
 * it has text. One entry point makes a page per type; another walks the environment's types into a
 * single appendix, using the environment registered beforehand unless one is passed in.
 */
#include "plugins/VXODocumentation.h"

#include <fcntl.h>
#include <unistd.h>

#include <cctype>
#include <cstdarg>
#include <cstring>
#include <vector>

#include "framework/KDXDebug.h"
#include "hosting/VXOPlugInEnvironment.h"
#include "hosting/VXOPlugInResources.h"
#include "hosting/VXOPlugInType.h"

namespace {

// A directive, reference, tag or entity name that reaches this length is reported and dropped,
// which bounds what a missing delimiter can collect.
constexpr size_t kLongestName = 1024;
// Space for the text of one tfprint call, closing null included; longer text is cut.
constexpr size_t kOutputBuffer = 16384;

// Borrowed, not owned. While it is null, an index dump by folder alone does nothing.
VXOPlugInEnvironment* sEnvironment = nullptr;

// Ignores case. The casts matter because tolower is undefined for negative values other than EOF,
// which a plain char above 127 can be.
bool SameName(const std::string& a, const char* b) {
  if (a.size() != std::strlen(b)) return false;
  for (size_t i = 0; i < a.size(); i++)
    if (std::tolower(static_cast<unsigned char>(a[i])) != std::tolower(static_cast<unsigned char>(b[i])))
      return false;
  return true;
}

// The first character becomes the highest byte: "mbyp" gives 0x6D627970. Four characters must be
// readable at c.
OSType Code(const char* c) {
  return OSType(uint8_t(c[0])) << 24 | OSType(uint8_t(c[1])) << 16 | OSType(uint8_t(c[2])) << 8 | uint8_t(c[3]);
}

// The reverse of Code, with a closing null so that the result can be printed.
void CodeText(OSType code, char out[5]) {
  out[0] = char(code >> 24);
  out[1] = char(code >> 16);
  out[2] = char(code >> 8);
  out[3] = char(code);
  out[4] = '\0';
}

// Text from the tables enters markup: &, < and > are spelt as entities.
std::string Escaped(const char* text) {
  // Use this on plain text once only. The parser's texts are markup already, and a second pass
  // would turn "&lt;" into "&amp;lt;".
  std::string out;
  for (const char* c = text != nullptr ? text : ""; *c != '\0'; c++) {
    if (*c == '&')
      out += "&amp;";
    else if (*c == '<')
      out += "&lt;";
    else if (*c == '>')
      out += "&gt;";
    else
      out += *c;
  }
  return out;
}

std::string CompleteName(VXOPlugInType* type) {
  char name[256] = "";
  type->QueryPlugInCompleteName(name, sizeof name);
  return name;
}

// Section ids and links are both made here, so they match. The signatures are written as decimal
// numbers, 'cmpM' as 1668116557, and the leading letters are needed because an XML id cannot begin
// with a digit.
std::string Identifier(VXOPlugInType* type) {
  char id[64];
  std::snprintf(id, sizeof id, "le%d_%d", int32_t(type->QueryManufacturerSignature()),
                int32_t(type->QueryPlugInTypeSignature()));
  return id;
}

// A new file that is not reached through a symbolic link.
FILE* OpenForWriting(const char* path, bool mustBeNew) {
  // With mustBeNew an existing file makes the open fail; otherwise its old content is emptied.
  const int flags = O_WRONLY | O_CREAT | O_NOFOLLOW | O_CLOEXEC | (mustBeNew ? O_EXCL : O_TRUNC);
  const int fd = open(path, flags, 0644);
  if (fd < 0) return nullptr;
  FILE* file = fdopen(fd, "w");
  // A failed fdopen leaves the descriptor with this function. After success it belongs to the
  // stream and closes with it.
  if (file == nullptr) close(fd);
  return file;
}

// The text between the angle brackets must match a source entry as a whole, attributes included,
// ignoring case. The entry opened by "dt" is closed by "/dd", so a source has to use the two in
// pairs to give balanced markup.
const struct {
  const char* source;
  const char* output;
} kTags[] = {
    {"div class=\"inline\"", "<blockquote><para>"},
    {"/div", "</para></blockquote>"},
    {"dl", "<variablelist>"},
    {"/dl", "</variablelist>"},
    {"dt", "<varlistentry><term>"},
    {"/dt", "</term>"},
    {"dd", "<listitem>"},
    {"/dd", "</listitem></varlistentry>"},
    {"indexterm", "<indexterm>"},
    {"primary", "<primary>"},
    {"secondary", "<secondary>"},
    {"/indexterm", "</indexterm>"},
    {"/primary", "</primary>"},
    {"/secondary", "</secondary>"},
};

// Names are compared with case, and the numbers are decimal Unicode code points.
const struct {
  const char* name;
  int code;
} kEntities[] = {{"rarr", 8594},   {"larr", 8592},   {"divide", 247}, {"times", 215}, {"plusmn", 177},
                 {"infin", 8734},  {"hellip", 8230}, {"le", 8804},    {"ge", 8805},   {"lt", 60},
                 {"gt", 62},       {"ne", 8800},     {"mu", 956}};

// The page's items.
void WriteDocItem(FILE* file, const char* label, const char* text) {
  // The text must already be markup. With a null text the entry stays open, and the caller has to
  // write the list item and close it.
  tfprint(file, "<varlistentry><term>%s:</term>\n", label);
  if (text != nullptr) tfprint(file, "<listitem><para>%s</para></listitem>\n</varlistentry>", text);
}

void WriteDocItems(FILE* file, const char* label, const std::vector<std::string>& names) {
  tfprint(file, "<varlistentry><term>%s:</term>\n", label);
  tfprint(file, "<listitem><para>\n");
  // Each name but the last is followed by a comma.
  for (size_t i = 0; i < names.size(); i++)
    tfprint(file, i + 1 < names.size() ? "\t%s,\n" : "\t%s\n", names[i].c_str());
  tfprint(file, "</para></listitem>\n</varlistentry>");
}

void WriteTitle(FILE* file, VXOPlugInType* type) {
  tfprint(file, "<section xml:id=\"%s\">\n", Identifier(type).c_str());
  tfprint(file, "<title>%s</title>\n", Escaped(CompleteName(type).c_str()).c_str());
}

// Leaves an entry, a list item and an inner list open. VXODumpDocumentation closes the three after
// the last parameter.
void StartParameters(FILE* file) {
  WriteDocItem(file, "Parameters", nullptr);
  tfprint(file, "<listitem><variablelist>\n");
}

void WriteParameter(FILE* file, VXOPlugInType* type, int32_t n, QVDoxParser* parser) {
  // A change of group or subgroup ends the current list and starts another, with a divider
  // between. The first parameter has no predecessor to compare with, hence the test on n.
  if (n > 0 && (type->QueryNthParameterGroup(n) != type->QueryNthParameterGroup(n - 1) ||
                type->QueryNthParameterSubGroup(n) != type->QueryNthParameterSubGroup(n - 1)))
    tfprint(file, "</variablelist><divider/><variablelist>");
  char text[256] = "";
  type->QueryNthParameterFullName(n, text, sizeof text);
  tfprint(file, "<varlistentry><term><varname>%s</varname> ", Escaped(text).c_str());
  auto value = [&](double v) {
    char s[256] = "";
    type->QueryNthParameterValueString(n, v, s, sizeof s);
    return Escaped(s);
  };
  const double maximum = type->QueryNthParameterMaxValue(n);
  if (type->QueryNthParameterType(n) == 2) {
    tfprint(file, "{");
    // A list of states: one value string per state up to the maximum.
    for (double v = 0; v < maximum && v < 1024; v += 1) tfprint(file, "%s, ", value(v).c_str());
    // The maximum is written apart from the loop so that no comma follows it. For a maximum of 1
    // the loop writes state 0 and this line state 1. The limit of 1024 in the loop bounds the list
    // for very large maxima.
    tfprint(file, "%s} ", value(maximum).c_str());
  } else {
    tfprint(file, "[%s, %s] ", value(type->QueryNthParameterMinValue(n)).c_str(), value(maximum).c_str());
  }
  text[0] = '\0';
  type->QueryNthParameterUnits(n, text, sizeof text);
  tfprint(file, "%s </term>\n", Escaped(text).c_str());
  const char* about = parser != nullptr ? parser->QueryParamDescription(int32_t(type->QueryNthParameterNickname(n)))
                                        : nullptr;
  // The description is markup from the parser and goes out through fprintf, which neither cuts it
  // to tfprint's buffer nor translates its bytes.
  if (about != nullptr)
    std::fprintf(file, "<listitem><para>%s</para></listitem></varlistentry>\n", about);
  else
    tfprint(file, "<listitem> </listitem></varlistentry>\n");
}

// The page's source: the type's documentation path, or DOX under the folder.
std::string SourcePath(VXOPlugInType* type, const char* folder) {
  // A path given by the type wins over the folder.
  const char* own = type->QueryDoxFullPath();
  if (own != nullptr) return own;
  char file[160];
  VXODoxFileName(CompleteName(type).c_str(), file, sizeof file);
  return std::string(folder) + "/DOX/" + file;
}

std::string PageName(VXOPlugInType* type) {
  char file[160];
  VXODoxFileName(CompleteName(type).c_str(), file, sizeof file);
  std::string name = file;
  // Relies on VXODoxFileName ending its result in a four-character suffix.
  return name.substr(0, name.size() - 4);  // without ".dox"
}

}  // namespace

// --- Output ---------------------------------------------------------------

void tfprint(FILE* file, const char* format, ...) {
  if (file == nullptr) return;
  char buffer[kOutputBuffer];
  va_list args;
  va_start(args, format);
  // Formatting comes first, so the translation below covers the arguments as well as the format. A
  // result over 16383 bytes is cut.
  std::vsnprintf(buffer, sizeof buffer, format, args);
  va_end(args);
  for (const char* c = buffer; *c != '\0'; c++) {
    // The bytes are read as Mac Roman, where 0xAA is the trade-mark sign, so "VXODelay\xAA" is
    // written as "VXODelay&trade;". The cast is needed because a signed char would be negative and
    // match no case. Escaping has already happened by now, so the entities added here stay intact.
    switch (static_cast<unsigned char>(*c)) {
      case 0xAA:
        std::fputs("&trade;", file);
        break;
      case 0xB5:
        std::fputs("<symfont>&#956;</symfont>", file);
        break;
      case 0xA8:
        std::fputs("&reg;", file);
        break;
      case 0xA9:
        std::fputs("&copy;", file);
        break;
      case 0xB0:
        std::fputs("&infin;", file);
        break;
      case 0xA1:
        std::fputs("<symfont>&#176;</symfont>", file);
        break;
      default:
        std::fputc(*c, file);
    }
  }
}

void WriteDocBookHeader(FILE* file) {
  // XML itself predefines just five entities, none of them these. The four declared here are the
  // named ones tfprint can write, so a new name there needs a declaration here.
  std::fputs(
      "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      "<!DOCTYPE section [\n"
      "<!ENTITY trade \"&#8482;\">\n"
      "<!ENTITY reg \"&#174;\">\n"
      "<!ENTITY copy \"&#169;\">\n"
      "<!ENTITY infin \"&#8734;\">\n"
      "]>\n",
      file);
}

// Writes one section into an open file and leaves the file open. The parser may be null; the
// type's own data then fills the page and the description stays empty.
void VXODumpDocumentation(VXOPlugInType* type, FILE* file, QVDoxParser* parser) {
  if (file == nullptr || type == nullptr) return;
  WriteTitle(file, type);
  tfprint(file, "<variablelist><?dbfo list-presentation=\"list\"?>\n");
  const std::string complete = Escaped(CompleteName(type).c_str());
  WriteDocItem(file, "Process Name", complete.c_str());
  const char* brief = parser != nullptr ? parser->QueryShortDescription() : nullptr;
  // An unfilled template counts as no text. There the blank line after the directive is stored as
  // a single line break, which this test catches, and the type's description is used.
  if (brief == nullptr || brief[0] == '\0' || brief[0] == '\n' || brief[0] == '\r') {
    char text[1024] = "";
    type->QueryPlugInDescription(text, sizeof text);
    WriteDocItem(file, "Synopsis", Escaped(text).c_str());
  } else {
    WriteDocItem(file, "Synopsis", brief);
  }
  std::vector<std::string> categories;
  const UInt32 bits = type->QueryCategories();
  // Bit b has the name numbered b + 1, because name 0 stands for no category. The sample delay
  // sets bits 2 and 20 and so lists names 3 and 21.
  for (int32_t b = 0; b <= 21; b++)
    if (bits & (1u << b)) categories.push_back(Escaped(QueryPlugInCategoryName(b + 1)));
  if (categories.empty()) categories.push_back(QueryPlugInCategoryName(0));
  WriteDocItems(file, "Process Types", categories);
  WriteDocItem(file, "Channels", std::to_string(type->GetNumberOfInputs()).c_str());
  tfprint(file, "</variablelist><variablelist>\n");
  // Written with fprintf as well, since a description may be longer than tfprint's buffer.
  const char* description = parser != nullptr ? parser->QueryDescription() : nullptr;
  tfprint(file, "<varlistentry><term>%s:</term>\n", "Description");
  std::fprintf(file, "<listitem><para>%s</para></listitem>\n</varlistentry>", description ? description : "");
  const int32_t parameters = type->GetNumberOfParameters();
  // A type without parameters gets no parameter list, rather than an empty one.
  if (parameters > 0) {
    StartParameters(file);
    for (int32_t n = 0; n < parameters; n++) WriteParameter(file, type, n, parser);
    tfprint(file, "</variablelist></listitem></varlistentry>\n");
  }
  if (parser != nullptr && parser->QuerySeeAlso() != nullptr) WriteDocItem(file, "See also", parser->QuerySeeAlso());
  tfprint(file, "</variablelist>\n");
  tfprint(file, "</section>\n");
}

// Makes a complete document: the header with its entity declarations, then the section. An
// existing page is replaced.
void VXODumpDocumentation(VXOPlugInType* type, const char* path, QVDoxParser* parser) {
  FILE* file = OpenForWriting(path, false);
  if (file == nullptr) return;  // skipped without a message
  WriteDocBookHeader(file);
  VXODumpDocumentation(type, file, parser);
  std::fclose(file);
}

void VXODumpDocumentationToPath(VXOPlugInType* type, const char* folder) {
  if (type == nullptr || folder == nullptr) return;
  const std::string page = std::string(folder) + "/" + PageName(type) + ".xml";
  const std::string source = SourcePath(type, folder);
  QVDoxParser parser(type, source.c_str());
  // The page is written just when a source could be opened; otherwise the expected path is printed
  // so that an author can supply it.
  if (parser.QueryIsOpen())
    VXODumpDocumentation(type, page.c_str(), &parser);
  else
    std::printf("No .dox file found @ '%s'\n", source.c_str());
  char name[256] = "";
  type->QueryPlugInName(name, sizeof name);
  dprintf_level(3, "Generated docs for '%s' to '%s'...\n", name, page.c_str());
}

void VXODumpDocumentationToPathAndFile(VXOPlugInType* type, const char* folder, FILE* file) {
  if (type == nullptr || folder == nullptr) return;
  QVDoxParser parser(type, SourcePath(type, folder).c_str());
  if (parser.QueryIsOpen()) {
    VXODumpDocumentation(type, file, &parser);
  } else {
    // Leaves a template for an author to fill in, and the type is still documented from its own
    // data. The parser is not passed on because it has read nothing.
    parser.DumpTemplate();
    VXODumpDocumentation(type, file, nullptr);
  }
}

void VXODumpDocumentationIndex(VXOPlugInEnvironment* environment, const char* folder) {
  if (environment == nullptr || folder == nullptr) return;
  char target[512];
  std::string path;
  // The preference is joined to the file name as it stands, so it must end in a separator: "docs/"
  // gives "docs/dsp_doc.xml". It moves the index alone; sources are still looked for under the
  // folder.
  if (VXOQueryDoxTargetPreference(target, sizeof target) == kVXOPreferenceIsString && target[0] != '\0')
    path = std::string(target) + "dsp_doc.xml";
  else
    path = std::string(folder) + "/dsp_doc.xml";
  FILE* file = OpenForWriting(path.c_str(), false);
  if (file == nullptr) return;
  tfprint(file, "<appendix><title>+Kerno Plug-in Documentation</title>\n");
  // The first two types (the channel strips) are left out.
  for (int32_t n = 2;; n++) {
    // The first null type ends the walk, so the numbering must have no gaps.
    VXOPlugInType* type = environment->QueryNthPlugInType(n);
    if (type == nullptr) break;
    VXODumpDocumentationToPathAndFile(type, folder, file);
  }
  tfprint(file, "</appendix>\n");
  std::fclose(file);
}

void VXODumpDocumentationIndexToPath(const char* folder) { VXODumpDocumentationIndex(sEnvironment, folder); }

void VXOSetDocumentationEnvironment(VXOPlugInEnvironment* environment) { sEnvironment = environment; }

// --- Parser ---------------------------------------------------------------

QVDoxParser::QVDoxParser(VXOPlugInType* type, const char* path) : fType(type), fPath(path != nullptr ? path : "") {
  if (path != nullptr) {
    // A source is read, never followed through a link.
    const int fd = open(path, O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (fd >= 0) {
      fFile = fdopen(fd, "r");
      if (fFile == nullptr) close(fd);
    }
  }
  // Parsing happens here in full, so the query methods have their answers once construction is
  // done. A type is required because references in the text ask it for names.
  if (fType != nullptr && fFile != nullptr) DoParse();
}

QVDoxParser::~QVDoxParser() {
  if (fFile != nullptr) std::fclose(fFile);
}

// The pointer refers to text held by the parser and must not outlive it. Null means the source has
// no section for this nickname.
const char* QVDoxParser::QueryParamDescription(int32_t nickname) const {
  auto it = fParamDescriptions.find(nickname);
  return it != fParamDescriptions.end() ? it->second.c_str() : nullptr;
}

// The format must contain exactly one %s, which receives the source's path.
void QVDoxParser::Error(const char* format) { dprintf_level(0, format, fPath.c_str()); }

// Takes the line end too, so DoParse does not count it as a break in the text that follows.
void QVDoxParser::SkipLine() {
  for (int c; (c = std::fgetc(fFile)) != EOF;)
    if (c == '\n' || c == '\r') break;
}

// Stores the collected text under the section being left. Text outside a section is discarded, and
// a second section of the same kind, or for the same parameter, replaces the first. The flags
// record that a section was present even if its text is empty.
void QVDoxParser::CloseSection() {
  switch (fSection) {
    case kNone:
      break;
    case kShort:
      fShortDescription = fText;
      fHasShort = true;
      break;
    case kDescriptionSection:
      fDescription = fText;
      fHasDescription = true;
      break;
    case kParameter:
      fParamDescriptions[fNickname] = fText;
      break;
    case kSeeAlsoSection:
      fSeeAlso = fText;
      fHasSeeAlso = true;
      break;
  }
  fText.clear();
  fSection = kNone;
}

void QVDoxParser::Open(Section section, int32_t nickname) {
  CloseSection();
  fSection = section;
  // Set after CloseSection, which still needs the old nickname to file the previous parameter's
  // text.
  fNickname = nickname;
}

void QVDoxParser::DoParse() {
  int breaks = 0;
  for (int c; (c = std::fgetc(fFile)) != EOF;) {
    if (c == '\n' || c == '\r') {
      breaks++;
      continue;
    }
    // Breaks are held back until another character arrives, so those at the end of the file add
    // nothing. One break stays a line break, while two or more become one paragraph change: "a",
    // an empty line and "b" give "a</para><para>b".
    if (breaks != 0) {
      fText += breaks == 1 ? "\n" : "</para><para>";
      breaks = 0;
    }
    switch (c) {
      case '/': {
        // A slash is ordinary text unless a star follows. In "and/or" the "o" is put back and read
        // again by the main loop.
        const int next = std::fgetc(fFile);
        if (next == '*') {
          // A comment, up to its "*/", is dropped.
          int previous = 0;
          for (int d; (d = std::fgetc(fFile)) != EOF; previous = d)
            if (previous == '*' && d == '/') break;
        } else {
          fText += '/';
          if (next != EOF) std::ungetc(next, fFile);
        }
        break;
      }
      case '@':
        Directive();
        break;
      case '#':
        Reference();
        break;
      case '<':
        Tag();
        break;
      case '&':
        Entity();
        break;
      default:
        fText += char(c);
    }
  }
  // No directive follows the last section, so the end of the file has to store it.
  CloseSection();
}

// The character that ends the name is put back for the caller. References also end at punctuation,
// so "#name." finds "name" and keeps the full stop in the text. False is returned for a name that
// is too long, after the rest of its line was skipped; the end of the file simply ends the name.
bool QVDoxParser::ReadName(std::string& name, bool reference, const char* message) {
  name.clear();
  for (int c; (c = std::fgetc(fFile)) != EOF;) {
    const bool stop = reference ? (c == '(' || std::isspace(c) || std::strchr(".,;)!?<>'\"", c) != nullptr)
                                : (c == '(' || std::isspace(c));
    if (stop) {
      std::ungetc(c, fFile);
      break;
    }
    name += char(c);
    if (name.size() >= kLongestName) {
      dprintf_level(0, "%s", message);
      SkipLine();
      return false;
    }
  }
  return true;
}

// Without an opening bracket it returns false and consumes nothing. Otherwise it takes exactly
// four characters, so shorter codes must be padded in the source, as in "(in  )". The end of the
// file is filled up with blanks, and a missing closing bracket is left to the caller to report.
bool QVDoxParser::ReadCode(char code[5], bool* closed) {
  *closed = false;
  const int open = std::fgetc(fFile);
  if (open != '(') {
    if (open != EOF) std::ungetc(open, fFile);
    return false;
  }
  int n = 0;
  for (; n < 4; n++) {
    const int c = std::fgetc(fFile);
    if (c == EOF) break;
    code[n] = char(c);
  }
  for (; n < 4; n++) code[n] = ' ';
  code[4] = '\0';
  const int close = std::fgetc(fFile);
  if (close == ')')
    *closed = true;
  else if (close != EOF)
    std::ungetc(close, fFile);
  return true;
}

void QVDoxParser::Link(const char* manufacturer, const char* type) {
  VXOPlugInEnvironment* environment = fType->QueryPlugInEnvironment();
  VXOPlugInType* target = environment != nullptr ? environment->FindPlugInType(Code(manufacturer), Code(type)) : nullptr;
  // An unknown plug-in adds nothing, so no link can point to a missing type. Returning before the
  // separator is added also keeps the list free of stray commas.
  if (target == nullptr) return;
  if (fSection == kSeeAlsoSection && !fText.empty()) fText += ",\n";
  fText += "<link linkend=\"" + Identifier(target) + "\">" + Escaped(CompleteName(target).c_str()) + "</link>";
}

void QVDoxParser::Directive() {
  std::string name;
  if (!ReadName(name, false, "Error parsing directive!\n")) return;
  // Looks one character ahead without consuming it. If the line ends right after the name, the
  // error paths return without SkipLine, which would otherwise eat past the directive's own line.
  const int next = std::fgetc(fFile);
  const bool endsLine = next == '\n' || next == '\r' || next == EOF;
  if (next != EOF) std::ungetc(next, fFile);
  if (SameName(name, "ShortDescription")) {
    dprintf_level(3, "Found @ShortDescription\n");
    Open(kShort);
  } else if (SameName(name, "Description")) {
    dprintf_level(3, "Found @Description\n");
    Open(kDescriptionSection);
    // Set after Open, because opening a section clears the text.
    fText = "</para><para>";
  } else if (SameName(name, "ParamDescription")) {
    char code[5];
    bool closed = false;
    if (ReadCode(code, &closed)) {
      dprintf_level(3, "Found @ParamDescription(%.4s)\n", code);
      if (!closed) Error("Error parsing '%s', missing closing ')'\n");
      Open(kParameter, int32_t(Code(code)));
    } else {
      Error(endsLine ? "Error parsing '%s', did not find nickname for ParamDescription - found newline\n"
                     : "Error parsing '%s', did not find nickname for ParamDescription\n");
      // Ends the previous section, so that the text meant for the unnamed parameter is not added
      // to it.
      CloseSection();
      if (endsLine) return;
    }
  } else if (SameName(name, "SeeAlso")) {
    const int open = std::fgetc(fFile);
    if (open != '(') {
      if (open != EOF) std::ungetc(open, fFile);
      Error(endsLine ? "Error parsing '%s', did not find nickname for ParamDescription - found newline\n"
                     : "Error parsing '%s', did not find manu,idco for SeeAlso\n");
      if (endsLine) return;
    } else {
      // Two codes of exactly four characters with a comma between, blanks included. A wrong comma
      // or bracket is reported and put back, and reading goes on.
      char manufacturer[5] = "    ", type[5] = "    ";
      for (int n = 0; n < 4; n++) {
        const int c = std::fgetc(fFile);
        manufacturer[n] = c == EOF ? ' ' : char(c);
      }
      const int comma = std::fgetc(fFile);
      if (comma != ',') {
        Error("Error parsing '%s', missing ','\n");
        if (comma != EOF) std::ungetc(comma, fFile);
      }
      for (int n = 0; n < 4; n++) {
        const int c = std::fgetc(fFile);
        type[n] = c == EOF ? ' ' : char(c);
      }
      const int close = std::fgetc(fFile);
      if (close != ')') {
        Error("Error parsing '%s', missing closing ')'\n");
        if (close != EOF) std::ungetc(close, fFile);
      }
      dprintf_level(3, "Found @SeeAlso(%.4s,%.4s)\n", manufacturer, type);
      // Consecutive directives of this kind share one section. Opening it anew each time would
      // store the first link and then replace it with the second.
      if (fSection != kSeeAlsoSection) Open(kSeeAlsoSection);
      Link(manufacturer, type);
    }
  }
  // Whatever else is on the directive's line is dropped. An unknown directive ends here too, and
  // the lines after it still belong to the current section.
  SkipLine();
}

// Unlike a directive, a reference is replaced in place and the rest of its line remains text. An
// unknown name adds nothing.
void QVDoxParser::Reference() {
  std::string name;
  if (!ReadName(name, true, "Error parsing meta!\n")) return;
  if (name == "name") {
    dprintf_level(3, "Found #name\n");
    const int open = std::fgetc(fFile);
    if (open == '(') {
      // Accepts "#name" and "#name()" alike.
      const int close = std::fgetc(fFile);
      if (close != ')' && close != EOF) std::ungetc(close, fFile);
    } else if (open != EOF) {
      std::ungetc(open, fFile);
    }
    char text[256] = "";
    fType->QueryPlugInName(text, sizeof text);
    fText += "<productname>" + Escaped(text) + "</productname>";
  } else if (name == "param") {
    char code[5];
    bool closed = false;
    if (!ReadCode(code, &closed)) {
      Error("Error parsing '%s', did not find nickname for #param\n");
      return;
    }
    dprintf_level(3, "Found #param(%.4s)\n", code);
    // A negative result means the type has no such parameter. The page then shows the code as
    // UnknownParam, where the author can notice it.
    const int32_t n = fType->QueryNthParameterFromNickname(Code(code));
    if (n >= 0) {
      char text[256] = "";
      fType->QueryNthParameterFullName(n, text, sizeof text);
      fText += "<varname>" + Escaped(text) + "</varname>";
    } else {
      fText += "<varname>UnknownParam(" + Escaped(code) + ")</varname>";
    }
  } else if (name == "pi") {
    const int open = std::fgetc(fFile);
    if (open != '(') {
      if (open != EOF) std::ungetc(open, fFile);
      Error("Error parsing '%s', did not find nickname for #param\n");
      return;
    }
    // Reads the same two fixed-width codes as @SeeAlso, but accepts a missing comma or bracket
    // without a message.
    char manufacturer[5] = "    ", type[5] = "    ";
    for (int n = 0; n < 4; n++) {
      const int c = std::fgetc(fFile);
      manufacturer[n] = c == EOF ? ' ' : char(c);
    }
    const int comma = std::fgetc(fFile);
    if (comma != ',' && comma != EOF) std::ungetc(comma, fFile);
    for (int n = 0; n < 4; n++) {
      const int c = std::fgetc(fFile);
      type[n] = c == EOF ? ' ' : char(c);
    }
    const int close = std::fgetc(fFile);
    if (close != ')' && close != EOF) std::ungetc(close, fFile);
    dprintf_level(3, "Found #pi(%.4sm %.4s)\n", manufacturer, type);
    Link(manufacturer, type);
  }
}

// Collects everything up to ">", line ends included. An overlong tag is skipped to its end, so
// that its remains do not appear as text.
void QVDoxParser::Tag() {
  std::string name;
  for (int c; (c = std::fgetc(fFile)) != EOF && c != '>';) {
    name += char(c);
    if (name.size() >= kLongestName) {
      dprintf_level(0, "Error parsing directive!\n");
      for (int d; (d = std::fgetc(fFile)) != EOF && d != '>';) {
      }
      return;
    }
  }
  // A tag outside the table is dropped while the text around it stays.
  for (const auto& tag : kTags)
    if (SameName(name, tag.source)) {
      fText += tag.output;
      return;
    }
}

// Reads to the next ";" across line ends, so a source must write "&" just to begin an entity.
void QVDoxParser::Entity() {
  std::string name;
  for (int c; (c = std::fgetc(fFile)) != EOF && c != ';';) {
    name += char(c);
    if (name.size() >= kLongestName) {
      dprintf_level(0, "Error parsing directive!\n");
      for (int d; (d = std::fgetc(fFile)) != EOF && d != ';';) {
      }
      return;
    }
  }
  for (const auto& entity : kEntities)
    if (name == entity.name) {
      // Written as a number, so the page needs no declaration for it: "&le;" becomes "&#8804;"
      // inside a symfont element.
      fText += "<symfont>&#" + std::to_string(entity.code) + ";</symfont>";
      return;
    }
}

void QVDoxParser::DumpTemplate() {
  if (fType == nullptr || fPath.empty()) return;
  // Creation must be exclusive here. The parser can fail to open a source that does exist, and its
  // text must not be overwritten by a template.
  FILE* file = OpenForWriting(fPath.c_str(), true);
  if (file == nullptr) return;
  std::fprintf(file, "@ShortDescription\n\n");
  for (int32_t n = 0; n < fType->GetNumberOfParameters(); n++) {
    char code[5];
    CodeText(fType->QueryNthParameterNickname(n), code);
    char name[256] = "";
    fType->QueryNthParameterFullName(n, name, sizeof name);
    // The parameter's name is written as a comment, which helps the author and is dropped again by
    // DoParse.
    std::fprintf(file, "@ParamDescription(%.4s)\n/* %s */\n\n", code, name);
  }
  std::fprintf(file, "@Description\n\n");
  std::fclose(file);
}
