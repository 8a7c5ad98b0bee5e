#include "platform/carbon/Appearance.h"

#include "platform/carbon/TextState.h"

namespace {
constexpr SInt16 kSystemFontSize = 13;
constexpr SInt16 kCommandKeyFontSize = 14;
}  // namespace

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
