// QuickDraw text stand-in: the current port's font state (family, size,
// face), font metrics and text widths, measured with FreeType through
// Cairo in DejaVu fonts. Not a drawing layer: until graphics ports exist
// the state is one process-wide record and drawing goes to a replaceable
// hook that draws nothing. Main thread (measuring is also safe elsewhere).
//
// The seam for the QuickDraw port: a port keeps its own TextState and makes
// it current with SetCurrentTextState when it becomes the current port;
// DrawText and the framework's text drawing reach the port through
// SetTextDrawProc. Byte texts are Mac OS Roman (the system script).
#pragma once

#include <cstddef>

#include "platform/core/CoreTypes.h"

typedef unsigned char Style;  // face bits below
typedef SInt16 StyleParameter;
typedef SInt16 CharParameter;

enum : Style {
  normal = 0,
  bold = 1,
  italic = 2,
  underline = 4,
  outline = 8,
  shadow = 0x10,
  condense = 0x20,  // one pixel less per character
  extend = 0x40,    // one pixel more per character
};

// Font family ids. The system font (0) is "Lucida Grande", the application
// font (1) "Geneva"; every family is drawn in DejaVu Sans (Monaco in
// DejaVu Sans Mono), so names keep their ids while the faces stand in.
enum : SInt16 {
  systemFont = 0,
  applFont = 1,
  kFontIDGeneva = 3,
  kFontIDMonaco = 4,
  kFontIDHelvetica = 21,
};

struct FontInfo {
  SInt16 ascent;
  SInt16 descent;
  SInt16 widMax;
  SInt16 leading;
};

namespace vxo::carbon {

struct TextState {
  SInt16 font = systemFont;
  SInt16 size = 12;  // 0 means the default, 12
  Style face = normal;
};

// The state the text calls use: a port's once ports exist, else the
// process-wide default record. Null restores the default record.
TextState& CurrentTextState();
void SetCurrentTextState(TextState* state);

// Pixel width of UTF-8 text in a font state (0 for invalid UTF-8).
SInt32 MeasureUTF8(const TextState& state, const char* utf8, size_t length);
inline SInt32 MeasureUTF8(const char* utf8, size_t length) { return MeasureUTF8(CurrentTextState(), utf8, length); }

// Draws measured UTF-8 text at the pen; the drawer moves the pen right by
// width. The default draws nothing. Null restores the default.
using TextDrawProc = void (*)(const char* utf8, size_t length, SInt32 width);
void SetTextDrawProc(TextDrawProc proc);
// Measures, hands the text to the drawer and returns the width.
SInt32 DrawUTF8(const char* utf8, size_t length);

// Whether glyph widths keep their fractions (SetFractEnable).
Boolean QueryFractEnable();

}  // namespace vxo::carbon

// Fractional glyph widths for all text from now on: off (as at start-up)
// every glyph advances by whole pixels; on, the advances keep their
// fractions and a text's width is their sum rounded.
void SetFractEnable(Boolean fractional);

void TextFont(SInt16 font);
void TextSize(SInt16 size);
void TextFace(StyleParameter face);
// Ascent, descent, widest advance and leading of the current font, in pixels.
void GetFontInfo(FontInfo* info);

// Widths of Mac OS Roman bytes in the current font, in pixels.
SInt16 TextWidth(const void* textBuf, SInt16 firstByte, SInt16 byteCount);
SInt16 CharWidth(CharParameter ch);
SInt16 StringWidth(ConstStr255Param s);
// Draws Mac OS Roman bytes at the pen through the text drawer.
void DrawText(const void* textBuf, SInt16 firstByte, SInt16 byteCount);

// The family id of a name (0, the system font, when no such family is
// known) and the name of an id (empty when unknown).
void GetFNum(ConstStr255Param name, SInt16* familyID);
void GetFontName(SInt16 familyID, Str255 name);
