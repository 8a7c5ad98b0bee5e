// The plug-in documentation generator of developer mode: a DocBook page per
// registered plug-in type and one collected appendix, from hand-written
// ".dox" sources and the types' own tables. Main thread.
#pragma once

#include <cstdint>
#include <cstdio>
#include <map>
#include <string>

class VXOPlugInEnvironment;
class VXOPlugInType;

// One parsed source. Directives (@ShortDescription, @ParamDescription(nick),
// @Description, @SeeAlso(manu,type)) open sections; references (#name,
// #param(nick), #pi(manu,type)), a few tags and entities become DocBook.
class QVDoxParser {
 public:
  // Opens the path and, with a type and a file, parses it whole.
  QVDoxParser(VXOPlugInType* type, const char* path);
  ~QVDoxParser();
  QVDoxParser(const QVDoxParser&) = delete;
  QVDoxParser& operator=(const QVDoxParser&) = delete;

  bool QueryIsOpen() const { return fFile != nullptr; }
  // A new source at the parser's path with a section per parameter;
  // nothing when the file exists or cannot be made.
  void DumpTemplate();

  const char* QueryShortDescription() const { return fHasShort ? fShortDescription.c_str() : nullptr; }
  const char* QueryDescription() const { return fHasDescription ? fDescription.c_str() : nullptr; }
  const char* QuerySeeAlso() const { return fHasSeeAlso ? fSeeAlso.c_str() : nullptr; }
  // The parameter's description, or null.
  const char* QueryParamDescription(int32_t nickname) const;

 private:
  enum Section { kNone, kShort, kDescriptionSection, kParameter, kSeeAlsoSection };

  void DoParse();
  void Directive();
  void Reference();
  void Tag();
  void Entity();
  // Reads a name up to a stop character (left unread); false, with the
  // message logged and the rest of the line skipped, for one of 1024 or more.
  bool ReadName(std::string& name, bool reference, const char* message);
  // "(abcd)" right after a name: true with the four characters; *closed
  // tells whether the ")" came.
  bool ReadCode(char code[5], bool* closed);
  void SkipLine();
  void CloseSection();
  void Open(Section section, int32_t nickname = 0);
  void Link(const char* manufacturer, const char* type);
  void Error(const char* format);

  FILE* fFile = nullptr;
  VXOPlugInType* fType;
  std::string fPath;
  std::string fText;
  std::string fShortDescription, fDescription, fSeeAlso;
  bool fHasShort = false, fHasDescription = false, fHasSeeAlso = false;
  std::map<int32_t, std::string> fParamDescriptions;
  Section fSection = kNone;
  int32_t fNickname = 0;
};

// Formats into a 16,384-byte buffer (longer text is cut) and writes it,
// spelling the Mac Roman trademark, micro, registered, copyright, infinity
// and degree bytes as entities.
void tfprint(FILE* file, const char* format, ...) __attribute__((format(printf, 2, 3)));

// The XML declaration and a DOCTYPE that declares the entities tfprint writes.
void WriteDocBookHeader(FILE* file);

// One type's section; the parser may be null.
void VXODumpDocumentation(VXOPlugInType* type, FILE* file, QVDoxParser* parser);
void VXODumpDocumentation(VXOPlugInType* type, const char* path, QVDoxParser* parser);
// A page "<folder>/<reduced complete name>.xml" from the type's source.
void VXODumpDocumentationToPath(VXOPlugInType* type, const char* folder);
// The type's section appended to the collected file; a type without a
// source gets a skeleton source first.
void VXODumpDocumentationToPathAndFile(VXOPlugInType* type, const char* folder, FILE* file);
// The appendix of every type of the environment from number 2 on, into
// "DoxTarget" + "dsp_doc.xml" or "<folder>/dsp_doc.xml".
void VXODumpDocumentationIndex(VXOPlugInEnvironment* environment, const char* folder);
// The same for the environment set below.
void VXODumpDocumentationIndexToPath(const char* folder);
// The environment whose types the appendix lists.
void VXOSetDocumentationEnvironment(VXOPlugInEnvironment* environment);
