// KDXFont: a font description (family name and id, size, QuickDraw style
// bits) with its ascent, descent and leading as measured in the current
// port. A value type; the name is its own malloc'd copy. Under gUseNoBold
// (a Japanese application script) Bold() never makes a font bold.
// Main thread.
#pragma once

#include "platform/core/CoreTypes.h"

class KDXFont {
 public:
  enum : UInt8 { kBold = 1, kItalic = 2, kCondensed = 32, kExpanded = 64 };

  // The current port's font, size and style, named from its family id.
  KDXFont();
  // A null name gives no name and family id 0; a name that is not
  // installed gives id 0 (the system font) and its metrics.
  explicit KDXFont(const char* name, SInt16 size = 12, UInt8 style = 0);
  KDXFont(const KDXFont& other);
  KDXFont& operator=(const KDXFont& other);
  ~KDXFont();

  const char* GetName() const { return fName; }
  SInt16 GetID() const { return fID; }
  SInt16 GetSize() const { return fSize; }
  UInt8 GetStyle() const { return fStyle; }
  SInt32 GetHeight() const { return fAscent; }
  SInt32 GetDepth() const { return fDescent; }
  SInt32 GetLeading() const { return fLeading; }
  SInt32 GetBaseline() const { return fAscent + fLeading; }
  SInt32 GetBaselineskip() const { return fAscent + fDescent + fLeading; }

  // These store and measure again.
  void SetSize(SInt16 size);
  void SetStyle(UInt8 style);
  // Stores only.
  void SetLeading(SInt32 leading) { fLeading = leading; }

  // The style toggles do not measure again.
  void Plain() { fStyle = 0; }
  void Bold();
  void Italic() { fStyle ^= kItalic; }
  void Condensed() { fStyle ^= kCondensed; }
  void Expanded() { fStyle ^= kExpanded; }
  bool IsBold() const { return (fStyle & kBold) != 0; }
  bool IsItalic() const { return (fStyle & kItalic) != 0; }
  bool IsCondensed() const { return (fStyle & kCondensed) != 0; }
  bool IsExpanded() const { return (fStyle & kExpanded) != 0; }

  // Sets the current port's font, size and face to this font's.
  void SetCurrent() const;
  // Ascent, descent and leading of this font in the current port.
  void ComputeParameters();

 private:
  char* fName = nullptr;
  SInt16 fID = 0;
  SInt16 fSize = 0;
  UInt8 fStyle = 0;
  SInt32 fAscent = 0, fDescent = 0, fLeading = 0;
};
