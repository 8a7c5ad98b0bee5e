/*
 * Describes a font and measures it by briefly making it the current port's font. Construction
 * settles the family id before measuring, because ComputeParameters selects the font by id, not by
 * name. SetSize and SetStyle measure again, while Bold changes only the style bits and leaves the
 * old metrics in place.
 */
#include "framework/KDXFont.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "framework/KDXStartupGlobals.h"
#include "platform/carbon/QDPorts.h"
#include "platform/carbon/TextState.h"

namespace {

char* CopyName(const char* name) {
  if (name == nullptr) return nullptr;
  const size_t n = std::strlen(name) + 1;
  char* copy = static_cast<char*>(std::malloc(n));
  if (copy != nullptr) std::memcpy(copy, name, n);
  return copy;
}

bool HasPort() {
  GrafPtr port = nullptr;
  GetPort(&port);
  return port != nullptr;
}

}  // namespace

// Without a port the fields keep their defaults: null name and zeros. If malloc fails only the
// name is lost, since measuring needs just the id.
KDXFont::KDXFont() {
  if (!HasPort()) return;
  const vxo::carbon::TextState& state = vxo::carbon::CurrentTextState();
  fID = state.font;
  fSize = state.size;
  fStyle = state.face;
  Str255 name;
  GetFontName(fID, name);
  if (name[0] > 0) {
    fName = static_cast<char*>(std::malloc(size_t(name[0]) + 1));
    if (fName != nullptr) {
      std::memcpy(fName, name + 1, name[0]);
      fName[name[0]] = '\0';
    }
  }
  ComputeParameters();
}

KDXFont::KDXFont(const char* name, SInt16 size, UInt8 style) : fName(CopyName(name)), fSize(size), fStyle(style) {
  if (fName != nullptr) {
    Str255 pascal;
    // A Pascal length byte ends at 255, so a longer name is looked up by its first 255 bytes;
    // fName keeps it whole.
    const size_t n = std::min<size_t>(std::strlen(fName), 255);
    pascal[0] = UInt8(n);
    std::memcpy(pascal + 1, fName, n);
    GetFNum(pascal, &fID);
  }
  ComputeParameters();
}

KDXFont::KDXFont(const KDXFont& other)
    : fName(CopyName(other.fName)),
      fID(other.fID),
      fSize(other.fSize),
      fStyle(other.fStyle),
      fAscent(other.fAscent),
      fDescent(other.fDescent),
      fLeading(other.fLeading) {}

KDXFont& KDXFont::operator=(const KDXFont& other) {
  // Without this check, self-assignment would free the name before copying it.
  if (this == &other) return *this;
  std::free(fName);
  fName = CopyName(other.fName);
  fID = other.fID;
  fSize = other.fSize;
  fStyle = other.fStyle;
  fAscent = other.fAscent;
  fDescent = other.fDescent;
  fLeading = other.fLeading;
  return *this;
}

KDXFont::~KDXFont() { std::free(fName); }

void KDXFont::SetSize(SInt16 size) {
  fSize = size;
  ComputeParameters();
}

void KDXFont::SetStyle(UInt8 style) {
  fStyle = style;
  ComputeParameters();
}

void KDXFont::Bold() {
  // The toggle turns style 2 into 3 and back to 2; under gUseNoBold both 2 and 3 give 2.
  if (gUseNoBold)
    fStyle &= UInt8(~kBold);
  else
    fStyle ^= kBold;
}

void KDXFont::SetCurrent() const {
  TextFont(fID);
  TextSize(fSize);
  TextFace(fStyle);
}

void KDXFont::ComputeParameters() {
  if (!HasPort()) {
    fAscent = fDescent = fLeading = 0;
    return;
  }
  // Held by value, because SetCurrent overwrites the port's settings that the last three calls put
  // back.
  const vxo::carbon::TextState saved = vxo::carbon::CurrentTextState();
  SetCurrent();
  FontInfo info;
  GetFontInfo(&info);
  fAscent = info.ascent;
  fDescent = info.descent;
  fLeading = info.leading;
  TextFont(saved.font);
  TextSize(saved.size);
  TextFace(saved.face);
}
