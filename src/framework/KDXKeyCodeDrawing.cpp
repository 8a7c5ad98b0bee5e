/*
 * Draws or measures a key with its modifiers, and finds the virtual key for a table code. Drawing
 * and measuring share one routine, so the width comes from the same glyphs and fonts as the
 * drawing. The routine changes the port's text state and restores it before returning.
 */
#include "framework/KDXKeyCodeDrawing.h"

#include <string>

#include "framework/KDXCommandKeyServer.h"
#include "platform/carbon/Appearance.h"
#include "platform/carbon/TextState.h"
#include "platform/cf/CFString.h"

namespace {

struct Modifier {
  long bit;
  char glyph;  // a character of the command-key font
};
// Table order is drawing order: modifiers 0x1100 give glyph 17, then glyph 6.
constexpr Modifier kModifiers[] = {{0x0100, 17}, {0x0200, 5}, {0x0800, 7}, {0x1000, 6}};

// Draws (draw) or measures the key; the width either way.
SInt32 Render(unsigned char keyCode, long modifiers, bool draw) {
  if (keyCode >= 128) return 0;
  const KDXKeyMapEntry& row = gKey2charMap[keyCode];
  // Returning before the text state is saved leaves nothing to restore.
  if (row.code == 0 || row.code == kKDXNoKeyCode) return 0;

  const vxo::carbon::TextState saved = vxo::carbon::CurrentTextState();
  UseThemeFont(kThemeMenuItemCmdKeyFont, 0);
  SInt32 width = 0;
  for (const Modifier& m : kModifiers) {
    if ((modifiers & m.bit) == 0) continue;
    if (draw) DrawText(&m.glyph, 0, 1);
    width += TextWidth(&m.glyph, 0, 1);
  }
  if (row.kind == 1) {
    // A row of kind 1 holds a code in the keyboard glyph encoding, so it is converted to Unicode
    // text instead of being drawn as a plain character.
    CFStringRef glyph = CFStringCreateWithBytes(nullptr, &row.code, 1, kCFStringEncodingMacKeyboardGlyphs, false);
    const std::string text = vxo::cf::UTF8Of(glyph);
    if (glyph != nullptr) CFRelease(glyph);
    width += draw ? vxo::carbon::DrawUTF8(text.data(), text.size()) : vxo::carbon::MeasureUTF8(text.data(), text.size());
  } else {
    const char c = char(row.code);
    if (draw) DrawText(&c, 0, 1);
    width += TextWidth(&c, 0, 1);
  }
  vxo::carbon::CurrentTextState() = saved;
  return width;
}

}  // namespace

void DrawKeyCode(unsigned char keyCode, long modifiers) { Render(keyCode, modifiers, true); }

SInt16 MeasureKeyCode(unsigned char keyCode, long modifiers) {
  const SInt32 w = Render(keyCode, modifiers, false);
  return SInt16(w > 32767 ? 32767 : w);
}

unsigned char KDXVirtualKeyOfCode(UInt8 code) {
  if (!gKeyCodeMapInited) InitKeyCodeMap();
  const UInt32 entry = code < 255 ? gKeyCodeMap[code] : 0xFFFFFFFFu;
  // The virtual key sits in bits 8 to 15 of the entry: 0x2400 gives 0x24.
  return entry == 0xFFFFFFFFu ? kKDXNoVirtualKey : (unsigned char)(entry >> 8);
}
