/*
 * Parses resources written as text, keeps them in a chain of open files and hands them out as
 * memory handles. Chain builds the application's own file on first use from the .rsrc.txt files in
 * its folder, and OpenResourceFile appends others. A lookup starts at the current file and walks
 * back to the application's; Load creates the handle on the first request. gLoaded leads from a
 * handle back to its entry, which the release, detach and info calls depend on. Lookups and opens
 * leave their result in gResError, and all this state is global and unlocked.
 */
#include "platform/carbon/Resources.h"

#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <string_view>
#include <unordered_map>
#include <utility>

#include "platform/carbon/CoreEndian.h"
#include "platform/carbon/Files.h"
#include "platform/cf/CFBundle.h"
#include "platform/core/Memory.h"
#include "platform/core/SystemLog.h"

namespace vxo {
namespace {

// ---- the text format -------------------------------------------------------

class Line {
 public:
  // Keeps a view, not a copy: the text must outlive this object and the views that Word returns.
  explicit Line(std::string_view text) : fText(text) {}

  void SkipBlanks() {
    while (fPos < fText.size() && (fText[fPos] == ' ' || fText[fPos] == '\t')) ++fPos;
  }
  // True when only blanks or a comment are left.
  bool AtEnd() {
    SkipBlanks();
    return fPos >= fText.size() || fText[fPos] == '#';
  }
  // Ends only at a blank, so a '#' inside a word belongs to it: "12#34" is one word, while "12
  // #34" is a word and a comment. Gives an empty view at the end of the line.
  std::string_view Word() {
    SkipBlanks();
    size_t start = fPos;
    while (fPos < fText.size() && fText[fPos] != ' ' && fText[fPos] != '\t') ++fPos;
    return fText.substr(start, fPos - start);
  }
  bool Quoted(std::string& out, std::string& error) {
    SkipBlanks();
    if (fPos >= fText.size() || fText[fPos] != '"') return Fail(error, "a quoted text is expected");
    ++fPos;
    out.clear();
    // Blanks and '#' are ordinary text in here. On failure out may hold the part read so far.
    while (fPos < fText.size()) {
      char c = fText[fPos++];
      if (c == '"') return true;
      if (c != '\\') {
        out.push_back(c);
        continue;
      }
      // A backslash as the last character has nothing to escape and ends in the missing-quote
      // error.
      if (fPos >= fText.size()) break;
      char e = fText[fPos++];
      switch (e) {
        case 'n': out.push_back('\n'); break;
        case 'r': out.push_back('\r'); break;
        case 't': out.push_back('\t'); break;
        case '0': out.push_back('\0'); break;
        case '\\': out.push_back('\\'); break;
        case '"': out.push_back('"'); break;
        case 'x': {
          // A digit beyond the end of the line counts as -1, like a wrong one. For \x4A the digits
          // 4 and 10 give 74.
          int hi = fPos < fText.size() ? HexDigit(fText[fPos]) : -1;
          int lo = fPos + 1 < fText.size() ? HexDigit(fText[fPos + 1]) : -1;
          if (hi < 0 || lo < 0) return Fail(error, "\\x needs two hex digits");
          out.push_back(char(hi * 16 + lo));
          fPos += 2;
          break;
        }
        default: return Fail(error, "unknown escape in quoted text");
      }
    }
    return Fail(error, "the quoted text has no closing quote");
  }
  // 'abcd': four bytes between single quotes.
  bool FourCC(UInt32& out, std::string& error) {
    SkipBlanks();
    // Exactly six characters, quotes included. Blanks between the quotes are part of the code,
    // which is why Word is not used here: 'STR ' ends in one.
    if (fPos + 6 > fText.size() || fText[fPos] != '\'' || fText[fPos + 5] != '\'')
      return Fail(error, "a four-character code in single quotes is expected");
    out = 0;
    // The first character lands in the highest byte, so 'STR ' becomes 0x53545220.
    for (size_t i = 1; i <= 4; ++i) out = (out << 8) | UInt8(fText[fPos + i]);
    fPos += 6;
    return true;
  }
  // Decimal, 0x hexadecimal or 'abcd', with an optional minus sign.
  bool Integer(SInt64& out, bool fourCCAllowed, std::string& error) {
    SkipBlanks();
    if (fourCCAllowed && fPos < fText.size() && fText[fPos] == '\'') {
      UInt32 code = 0;
      if (!FourCC(code, error)) return false;
      out = code;
      return true;
    }
    bool negative = false;
    if (fPos < fText.size() && (fText[fPos] == '-' || fText[fPos] == '+')) negative = fText[fPos++] == '-';
    int base = 10;
    if (fPos + 1 < fText.size() && fText[fPos] == '0' && (fText[fPos + 1] == 'x' || fText[fPos + 1] == 'X')) {
      base = 16;
      fPos += 2;
    }
    size_t start = fPos;
    UInt64 value = 0;
    while (fPos < fText.size()) {
      int d = base == 16 ? HexDigit(fText[fPos]) : (fText[fPos] >= '0' && fText[fPos] <= '9' ? fText[fPos] - '0' : -1);
      if (d < 0) break;
      value = value * UInt64(base) + UInt64(d);
      // Checked after each digit, so the value entering the next step is at most 2^33 and the
      // multiplication cannot wrap 64 bits. The limit is wider than 32 bits; callers apply the
      // range of their own field.
      if (value > (UInt64(1) << 33)) return Fail(error, "number out of range");
      ++fPos;
    }
    // Catches a lone sign and a bare "0x", where no digit followed.
    if (fPos == start) return Fail(error, "a number is expected");
    // The number must end at a blank, a comment or the end of the line, so "12ab" is refused and
    // not read as 12.
    if (fPos < fText.size() && fText[fPos] != ' ' && fText[fPos] != '\t' && fText[fPos] != '#')
      return Fail(error, "a number is expected");
    out = negative ? -SInt64(value) : SInt64(value);
    return true;
  }

  static int HexDigit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
  }
  // Returns false so that callers can set the message and leave in one expression, as in "AtEnd()
  // || Fail(...)".
  static bool Fail(std::string& error, const char* what) {
    error = what;
    return false;
  }

 private:
  std::string_view fText;
  size_t fPos = 0;
};

struct IntegerKind {
  const char* word;
  int bytes;
  SInt64 min;
  SInt64 max;
};
constexpr IntegerKind kIntegerKinds[] = {
    {"u8", 1, 0, 0xFF},          {"i8", 1, -0x80, 0x7F},
    {"u16", 2, 0, 0xFFFF},       {"i16", 2, -0x8000, 0x7FFF},
    {"u32", 4, 0, 0xFFFFFFFFLL}, {"i32", 4, -0x80000000LL, 0x7FFFFFFF},
};

// One data line of a resource body; appends its bytes.
bool ParseDataLine(std::string_view keyword, Line& line, std::vector<UInt8>& data, std::string& error) {
  if (keyword == "hex") {
    while (!line.AtEnd()) {
      std::string_view digits = line.Word();
      // Pairs are counted per word: "12 34" is two bytes, but "1 234" is refused.
      if (digits.size() % 2 != 0) return Line::Fail(error, "hex digits come in pairs");
      for (size_t i = 0; i < digits.size(); i += 2) {
        int hi = Line::HexDigit(digits[i]);
        int lo = Line::HexDigit(digits[i + 1]);
        if (hi < 0 || lo < 0) return Line::Fail(error, "not a hex digit");
        data.push_back(UInt8(hi * 16 + lo));
      }
    }
    return true;
  }
  if (keyword == "text" || keyword == "pstring" || keyword == "cstring") {
    std::string text;
    if (!line.Quoted(text, error)) return false;
    if (keyword == "pstring") {
      if (text.size() > 255) return Line::Fail(error, "a pstring holds at most 255 bytes");
      // The length goes in front as one byte, which is the reason for the limit of 255 above.
      data.push_back(UInt8(text.size()));
    }
    data.insert(data.end(), text.begin(), text.end());
    if (keyword == "cstring") data.push_back(0);
    return line.AtEnd() || Line::Fail(error, "unexpected text after the quoted text");
  }
  if (keyword == "align") {
    SInt64 n = 0;
    if (!line.Integer(n, false, error)) return false;
    // Alignment counts from the start of this resource's data: with 5 bytes so far, align 4 adds
    // three zeros.
    if (n != 1 && n != 2 && n != 4 && n != 8 && n != 16) return Line::Fail(error, "align takes 1, 2, 4, 8 or 16");
    while (data.size() % size_t(n) != 0) data.push_back(0);
    return line.AtEnd() || Line::Fail(error, "unexpected text after align");
  }
  for (const IntegerKind& kind : kIntegerKinds) {
    if (keyword != kind.word) continue;
    // Without this test a keyword with no numbers would skip the loop and pass as an empty line.
    if (line.AtEnd()) return Line::Fail(error, "a number is expected");
    while (!line.AtEnd()) {
      SInt64 v = 0;
      // Only the four-byte kinds take a quoted code, since it fills exactly 32 bits.
      if (!line.Integer(v, kind.bytes == 4, error)) return false;
      if (v < kind.min || v > kind.max) return Line::Fail(error, "number out of range");
      // Written highest byte first, whatever the host's order. The unsigned conversion keeps two's
      // complement: i16 -2 gives FF FE.
      for (int b = kind.bytes - 1; b >= 0; --b) data.push_back(UInt8(UInt64(v) >> (8 * b)));
    }
    return true;
  }
  return Line::Fail(error, "unknown data line");
}

// ---- the open files ---------------------------------------------------------

struct Entry {
  ResType type;
  ResID id;
  std::string name;
  // The bytes as parsed. Load copies them, so what callers do to a handle never reaches this data.
  std::vector<UInt8> data;
  SInt16 refNum;
  // Null while nobody holds the resource. It changes together with gLoaded: a handle set here is a
  // key there.
  Handle loaded = nullptr;
};

struct ResFile {
  SInt16 refNum;
  std::string path;
  // Map nodes do not move when others are inserted, and the chain holds files by pointer, so the
  // Entry pointers in gLoaded stay valid until the file is closed.
  std::map<std::pair<ResType, ResID>, Entry> entries;
};

constexpr SInt16 kApplicationRefNum = 1;

OSErr gResError = noErr;
SInt16 gCurrent = kApplicationRefNum;
SInt16 gNextRefNum = kApplicationRefNum + 1;
std::vector<std::unique_ptr<ResFile>>* gChain = nullptr;  // in opening order, the application's first
std::unordered_map<Handle, Entry*> gLoaded;

void Log(const std::string& text) { SystemLogWrite(LOG_WARNING, text.c_str()); }

bool ReadWholeFile(const std::string& path, std::string& out, OSErr& err) {
  // Through the File Manager's open: a FIFO or a device named like a
  // resource file is refused (and logged) instead of blocking start-up.
  const OSErr r = vxo::carbon::ReadRegularFile(path.c_str(), kMaxResourceFileBytes, out);
  if (r == fsDataTooBigErr) {
    Log(path + ": resource file larger than " + std::to_string(kMaxResourceFileBytes) + " bytes");
    err = mapReadErr;
    return false;
  }
  if (r != noErr) {
    err = resFNotFound;
    return false;
  }
  return true;
}

// Reads one text file into file (which may already hold entries of other texts).
bool LoadInto(ResFile& file, const std::string& path, OSErr& err) {
  std::string text;
  if (!ReadWholeFile(path, text, err)) return false;
  std::vector<ResourceRecord> records;
  std::string error;
  // The whole text is parsed before anything is added, so a file with an error contributes no
  // resources at all.
  if (!ParseResourceText(text.data(), text.size(), path.c_str(), records, error)) {
    Log(error);
    err = mapReadErr;
    return false;
  }
  for (ResourceRecord& r : records) {
    auto key = std::make_pair(r.type, r.id);
    // The first definition wins. The parser already refuses repeats within one text, so this
    // concerns texts merged into the same file.
    if (file.entries.count(key) != 0) {
      char code[5] = {char(r.type >> 24), char(r.type >> 16), char(r.type >> 8), char(r.type), 0};
      Log(path + ":" + std::to_string(r.line) + ": resource '" + code + "' " + std::to_string(r.id) +
          " is already defined; this one is ignored");
      continue;
    }
    file.entries.emplace(key, Entry{r.type, r.id, std::move(r.name), std::move(r.data), file.refNum});
  }
  return true;
}

std::vector<std::unique_ptr<ResFile>>& Chain() {
  if (gChain != nullptr) return *gChain;
  gChain = new std::vector<std::unique_ptr<ResFile>>();
  auto app = std::make_unique<ResFile>();
  app->refNum = kApplicationRefNum;
  app->path = ApplicationResourcesFolder();
  std::error_code ec;
  std::vector<std::string> names;
  // The error_code form does not throw for a missing or unreadable folder; the loop just ends and
  // the application's file stays empty.
  for (std::filesystem::directory_iterator it(app->path, ec), end; !ec && it != end; it.increment(ec)) {
    std::string name = it->path().filename().string();
    if (name.size() > 9 && name.compare(name.size() - 9, 9, ".rsrc.txt") == 0) names.push_back(it->path().string());
  }
  // Directory order is unspecified. Sorting makes it repeatable which text wins when two define
  // the same resource.
  std::sort(names.begin(), names.end());
  for (const std::string& path : names) {
    OSErr err = noErr;
    LoadInto(*app, path, err);  // a bad file is logged and left out; the others stand
  }
  gChain->push_back(std::move(app));
  gCurrent = kApplicationRefNum;
  return *gChain;
}

ResFile* FindFile(SInt16 refNum) {
  for (auto& f : Chain())
    if (f->refNum == refNum) return f.get();
  return nullptr;
}

Handle Load(Entry& e) {
  // Repeated requests share one handle until it is released or detached.
  if (e.loaded != nullptr) return e.loaded;
  Handle h = NewHandle(Size(e.data.size()));
  if (h == nullptr) {
    gResError = memFullErr;
    return nullptr;
  }
  if (!e.data.empty()) std::memcpy(*h, e.data.data(), e.data.size());
  // Numbers are stored big-endian; the flip puts them in native order in the handle's copy. A type
  // with no registered flipper is not an error and keeps its stored bytes.
  OSStatus flipped =
      CoreEndianFlipData(kCoreEndianResourceManagerDomain, e.type, e.id, *h, ByteCount(e.data.size()), false);
  if (flipped != noErr && flipped != handlerNotFoundErr) {
    DisposeHandle(h);
    gResError = OSErr(flipped);
    return nullptr;
  }
  // Registered only once the flip has succeeded, so a failed load leaves nothing behind and can be
  // tried again.
  e.loaded = h;
  gLoaded[h] = &e;
  return h;
}

Handle Find(ResType type, ResID id, bool currentOnly) {
  auto& chain = Chain();
  // The chain's size stands for "current file not found".
  size_t top = chain.size();
  for (size_t i = 0; i < chain.size(); ++i)
    if (chain[i]->refNum == gCurrent) top = i;
  if (top == chain.size()) {
    gResError = resFNotFound;
    return nullptr;
  }
  // Counts down without letting the unsigned index pass zero: with top at 2 it visits 2, 1, 0.
  // Files opened after the current one are not searched.
  for (size_t i = top + 1; i-- > 0;) {
    auto it = chain[i]->entries.find({type, id});
    if (it != chain[i]->entries.end()) {
      // Set before Load, which replaces it with its own error when it fails; the other order would
      // hide that.
      gResError = noErr;
      return Load(it->second);
    }
    if (currentOnly) break;
  }
  gResError = resNotFound;
  return nullptr;
}

Entry* EntryOf(Handle h) {
  auto it = h == nullptr ? gLoaded.end() : gLoaded.find(h);
  return it == gLoaded.end() ? nullptr : it->second;
}

}  // namespace

// Works in two states: outside a resource only a header line is accepted, inside one only data
// lines and "end". Success fills records in file order; any failure empties them and sets error to
// "source:line: reason".
bool ParseResourceText(const char* text, size_t length, const char* sourceName,
                       std::vector<ResourceRecord>& records, std::string& error) {
  records.clear();
  std::string where = sourceName != nullptr ? sourceName : "";
  auto fail = [&](int line, const std::string& what) {
    error = where + ":" + std::to_string(line) + ": " + what;
    records.clear();
    return false;
  };
  if (length > kMaxResourceFileBytes) return fail(0, "resource file too large");
  // Maps each type and id to the line of its header, for the message about duplicates.
  std::map<std::pair<ResType, ResID>, int> seen;
  bool inside = false;
  ResourceRecord current;
  size_t pos = 0;
  int lineNumber = 0;
  while (pos < length) {
    ++lineNumber;
    const char* start = text + pos;
    const void* nl = std::memchr(start, '\n', length - pos);
    // The last line may lack a newline; it then runs to the end of the text.
    size_t len = nl != nullptr ? size_t(static_cast<const char*>(nl) - start) : length - pos;
    pos += len + (nl != nullptr ? 1 : 0);
    if (len > kMaxResourceLineBytes) return fail(lineNumber, "line too long");
    // Drops the carriage return of a CRLF ending, which would otherwise stick to the last word.
    if (len > 0 && start[len - 1] == '\r') --len;
    std::string_view lineText(start, len);
    if (lineText.find('\0') != std::string_view::npos) return fail(lineNumber, "NUL byte in the text");
    Line line(lineText);
    if (line.AtEnd()) continue;
    std::string_view keyword = line.Word();
    std::string what;
    if (!inside) {
      if (keyword != "resource") return fail(lineNumber, "\"resource\" is expected");
      // Starts afresh because the previous record was moved away at its "end".
      current = ResourceRecord();
      current.line = lineNumber;
      SInt64 id = 0;
      if (!line.FourCC(current.type, what)) return fail(lineNumber, what);
      if (!line.Integer(id, false, what)) return fail(lineNumber, what);
      // Tested while still 64 bits wide, as the narrowing below would turn 32768 into -32768.
      if (id < -32768 || id > 32767) return fail(lineNumber, "resource id out of range");
      current.id = ResID(id);
      if (!line.AtEnd()) {
        if (!line.Quoted(current.name, what)) return fail(lineNumber, what);
        // The limit lets GetResInfo put the length into one byte and the name into a Str255.
        if (current.name.size() > 255) return fail(lineNumber, "a resource name holds at most 255 bytes");
        if (!line.AtEnd()) return fail(lineNumber, "unexpected text after the name");
      }
      auto key = std::make_pair(current.type, current.id);
      if (seen.count(key) != 0)
        return fail(lineNumber, "resource defined twice (first at line " + std::to_string(seen[key]) + ")");
      seen[key] = lineNumber;
      inside = true;
      continue;
    }
    if (keyword == "end") {
      if (!line.AtEnd()) return fail(lineNumber, "unexpected text after end");
      records.push_back(std::move(current));
      inside = false;
      continue;
    }
    if (!ParseDataLine(keyword, line, current.data, what)) return fail(lineNumber, what);
    if (current.data.size() > kMaxResourceFileBytes) return fail(lineNumber, "resource too large");
  }
  // Names the line of the unfinished header, which is more useful than the last line of the text.
  if (inside) return fail(current.line, "resource has no \"end\"");
  return true;
}

SInt16 OpenResourceFile(const char* path) {
  // Called before anything is appended, so the application's file is always first in the chain.
  auto& chain = Chain();
  if (path == nullptr) {
    gResError = paramErr;
    return -1;
  }
  // Stops before the counter could overflow. Numbers are not reused after a close, so an old one
  // never comes to mean another file.
  if (gNextRefNum == 0x7FFF) {
    gResError = tmfoErr;
    return -1;
  }
  auto file = std::make_unique<ResFile>();
  file->refNum = gNextRefNum;
  file->path = path;
  OSErr err = noErr;
  if (!LoadInto(*file, path, err)) {
    gResError = err;
    return -1;
  }
  // Advanced only after a successful load; a failed open uses up no number and leaves the current
  // file as it was.
  ++gNextRefNum;
  SInt16 refNum = file->refNum;
  chain.push_back(std::move(file));
  gCurrent = refNum;
  gResError = noErr;
  return refNum;
}

const std::string& ApplicationResourcesFolder() {
  static const std::string folder = cf::MainBundleResourcesFolder();
  return folder;
}

void SetResError(OSErr err) { gResError = err; }

}  // namespace vxo

using namespace vxo;

Handle GetResource(ResType type, ResID id) { return Find(type, id, false); }
Handle Get1Resource(ResType type, ResID id) { return Find(type, id, true); }

namespace {

// The resource is no longer the entry's loaded handle; a released one is
// also freed, a detached one now belongs to the caller.
void Unload(Handle resource, bool dispose) {
  Entry* e = EntryOf(resource);
  if (e == nullptr) {
    gResError = resNotFound;
    return;
  }
  // Forgotten before it is freed, since a later allocation may get the same address and would be
  // taken for this resource.
  gLoaded.erase(resource);
  // The next request makes a new copy from the entry's stored data.
  e->loaded = nullptr;
  if (dispose) DisposeHandle(resource);
  gResError = noErr;
}

}  // namespace

// Needs a handle that is still registered: a detached or already released one gets resNotFound and
// is not freed here.
void ReleaseResource(Handle resource) { Unload(resource, true); }
void DetachResource(Handle resource) { Unload(resource, false); }

void GetResInfo(Handle resource, ResID* id, ResType* type, Str255 name) {
  Entry* e = EntryOf(resource);
  if (e == nullptr) {
    gResError = resNotFound;
    return;
  }
  if (id != nullptr) *id = e->id;
  if (type != nullptr) *type = e->type;
  if (name != nullptr) {
    // A Pascal string: length byte, then the bytes, with no terminator.
    name[0] = UInt8(e->name.size());
    std::memcpy(name + 1, e->name.data(), e->name.size());
  }
  gResError = noErr;
}

Size GetResourceSizeOnDisk(Handle resource) {
  Entry* e = EntryOf(resource);
  if (e == nullptr) {
    gResError = resNotFound;
    return -1;
  }
  gResError = noErr;
  // The length of the stored data, so a caller resizing the handle does not change the answer.
  return Size(e->data.size());
}

StringHandle GetString(ResID id) { return reinterpret_cast<StringHandle>(GetResource('STR ', id)); }

void GetIndString(Str255 theString, ResID strListID, SInt16 index) {
  // Set first so that the early returns below leave an empty string.
  theString[0] = 0;
  Handle h = GetResource('STR#', strListID);
  if (h == nullptr) return;
  const UInt8* bytes = reinterpret_cast<const UInt8*>(*h);
  size_t size = size_t(GetHandleSize(h));
  if (size < 2 || index < 1) return;
  unsigned count = (unsigned(bytes[0]) << 8) | bytes[1];
  if (unsigned(index) > count) return;
  size_t at = 2;
  // The strings lie end to end, so reaching one means stepping over those before it. With "ab"
  // first, the second starts at 2 + 1 + 2 = 5.
  for (SInt16 i = 1; i < index; ++i) {
    if (at >= size) return;
    at += 1 + size_t(bytes[at]);
  }
  // Both the length byte and the text it announces must lie inside the handle.
  if (at >= size || at + 1 + bytes[at] > size) return;  // a list shorter than its count
  std::memcpy(theString, bytes + at, 1 + size_t(bytes[at]));
}

OSErr ResError() { return gResError; }

SInt16 CurResFile() {
  // Makes sure the application's file is loaded before the number is given out.
  Chain();
  return gCurrent;
}

void UseResFile(SInt16 refNum) {
  // An unknown number leaves the current file unchanged.
  if (FindFile(refNum) == nullptr) {
    gResError = resFNotFound;
    return;
  }
  gCurrent = refNum;
  gResError = noErr;
}

void CloseResFile(SInt16 refNum) {
  auto& chain = Chain();
  // The application's file stays open, so the chain is never empty and the chain.back() below is
  // valid.
  if (refNum == kApplicationRefNum) {
    gResError = noErr;
    return;
  }
  auto it = std::find_if(chain.begin(), chain.end(), [&](const auto& f) { return f->refNum == refNum; });
  if (it == chain.end()) {
    gResError = resFNotFound;
    return;
  }
  // Handles still attached to this file die with it, and callers must not use them afterwards.
  // Detached ones survive, as their entry no longer refers to them.
  for (auto& [key, e] : (*it)->entries) {
    if (e.loaded != nullptr) {
      // Must happen before the chain drops the file, or gLoaded would keep pointers to destroyed
      // entries.
      gLoaded.erase(e.loaded);
      DisposeHandle(e.loaded);
    }
  }
  chain.erase(it);
  // Falls back to the most recently opened file that remains.
  if (gCurrent == refNum) gCurrent = chain.back()->refNum;
  gResError = noErr;
}
