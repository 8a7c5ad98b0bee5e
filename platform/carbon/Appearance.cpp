#include "platform/carbon/Appearance.h"

#include "platform/carbon/TextState.h"

namespace {
constexpr SInt16 kSystemFontSize = 13;
constexpr SInt16 kCommandKeyFontSize = 14;
const RGBColor kDialogBackground{0xFFFF, 0xFFFF, 0xFFFF};
}  // namespace

struct OpaqueThemeDrawingState {
  PenState pen;
  RGBColor fore, back;
};

OSStatus UseThemeFont(ThemeFontID font, ScriptCode) {
  switch (font) {
    case kThemeSystemFont:
      TextFont(systemFont);
      TextSize(kSystemFontSize);
      TextFace(normal);
      return noErr;
    case kThemeMenuItemCmdKeyFont:
      TextFont(kVXOCommandKeyFontFamily);
      TextSize(kCommandKeyFontSize);
      TextFace(normal);
      return noErr;
    default:
      return paramErr;
  }
}

OSStatus SetThemeBackground(ThemeBrush brush, SInt16, Boolean) {
  if (brush != kThemeBrushDialogBackgroundActive) return paramErr;
  RGBBackColor(&kDialogBackground);
  return noErr;
}

OSStatus GetThemeDrawingState(ThemeDrawingState* state) {
  if (state == nullptr) return paramErr;
  auto* saved = new OpaqueThemeDrawingState;
  GetPenState(&saved->pen);
  GetForeColor(&saved->fore);
  GetBackColor(&saved->back);
  *state = saved;
  return noErr;
}

OSStatus SetThemeDrawingState(ThemeDrawingState state, Boolean disposeNow) {
  if (state == nullptr) return paramErr;
  SetPenState(&state->pen);
  RGBForeColor(&state->fore);
  RGBBackColor(&state->back);
  if (disposeNow) delete state;
  return noErr;
}

OSStatus DisposeThemeDrawingState(ThemeDrawingState state) {
  delete state;
  return noErr;
}
