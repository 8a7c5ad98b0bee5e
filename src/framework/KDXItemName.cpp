/*
 * Turns arbitrary text into a name for one item in a folder. The text is first made safe and cut
 * to length, then the catalog is asked whether the name is in use, and numbered variants are tried
 * until one is free. A catalog error ends the search at once.
 */
#include "framework/KDXItemName.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr const char* kStandIn = "Untitled";
constexpr int kMaxNumbers = 10000;

bool IsContinuation(unsigned char c) { return (c & 0xC0) == 0x80; }

// text cut to at most n bytes without splitting a UTF-8 sequence.
std::string CutAtCharacter(const std::string& text, size_t n) {
  if (text.size() <= n) return text;
  // The byte at end is the first one dropped; while it continues a character, the cut moves back
  // to that character's start. "aé" is 3 bytes, so a cut at 2 gives "a".
  size_t end = n;
  while (end > 0 && IsContinuation(static_cast<unsigned char>(text[end]))) --end;
  return text.substr(0, end);
}

// Whether the folder holds an item of that name (a link to nothing counts).
bool Taken(SInt16 vRefNum, SInt32 dirID, const std::string& name, OSErr& error) {
  Str255 pascal;
  pascal[0] = UInt8(name.size());
  std::memcpy(pascal + 1, name.data(), name.size());
  FSSpec spec;
  // fnfErr means the folder exists but the name is free. Other errors also return false, so
  // callers must check error before trusting the answer.
  error = FSMakeFSSpec(vRefNum, dirID, pascal, &spec);
  if (error == fnfErr) {
    error = noErr;
    return false;
  }
  return error == noErr;
}

}  // namespace

bool KDXIsSafeItemName(const std::string& text) {
  return !text.empty() && text != "." && text != ".." && text[0] != '.' && text.size() <= kKDXMaxItemNameBytes &&
         text.find('/') == std::string::npos && text.find('\0') == std::string::npos;
}

std::string KDXSafeItemName(const std::string& text, size_t maxBytes) {
  maxBytes = std::min(maxBytes, kKDXMaxItemNameBytes);
  if (text.empty() || text == "." || text == "..") return CutAtCharacter(kStandIn, maxBytes);
  std::string name = text;
  for (char& c : name)
    if (c == '/' || c == '\0') c = '_';
  if (name[0] == '.') name[0] = '_';
  name = CutAtCharacter(name, maxBytes);
  // The cut leaves nothing when the first character alone exceeds maxBytes: 3 bytes with a limit
  // of 2 gives "Un".
  return name.empty() ? CutAtCharacter(kStandIn, maxBytes) : name;
}

OSErr KDXUnusedItemName(SInt16 vRefNum, SInt32 dirID, const std::string& wanted, std::string& out,
                        const std::string& mine) {
  out.clear();
  const std::string base = KDXSafeItemName(wanted);
  OSErr error = noErr;
  if (base == mine || !Taken(vRefNum, dirID, base, error)) {
    if (error != noErr) return error;
    out = base;
    return noErr;
  }
  if (error != noErr) return error;
  for (int n = 0; n < kMaxNumbers; ++n) {
    const std::string suffix = " " + std::to_string(n);
    // The suffix's bytes are reserved before cutting: " 0" leaves 61 for the name, " 9999" leaves
    // 58.
    const std::string candidate = KDXSafeItemName(wanted, kKDXMaxItemNameBytes - suffix.size()) + suffix;
    if (candidate == mine || !Taken(vRefNum, dirID, candidate, error)) {
      if (error != noErr) return error;
      out = candidate;
      return noErr;
    }
    if (error != noErr) return error;
  }
  return dupFNErr;
}
