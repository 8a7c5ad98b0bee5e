// Appearance stand-in: the theme fonts the framework draws with. The menu
// command-key font draws the modifier characters 17, 5, 7 and 6 as the
// Command, Shift, Option and Control symbols; other bytes are Mac OS Roman.
// Main thread.
#pragma once

#include "platform/core/CoreTypes.h"

typedef UInt16 ThemeFontID;
typedef SInt16 ScriptCode;
enum : ThemeFontID {
  kThemeSystemFont = 0,
  kThemeMenuItemCmdKeyFont = 103,
};

// The family id of the command-key font (theme font 103).
enum : SInt16 { kVXOCommandKeyFontFamily = 0x7F67 };

// Makes the theme font the current text state's (family, size, face);
// paramErr for a theme font this layer does not know. The script is
// ignored: there is one script.
OSStatus UseThemeFont(ThemeFontID font, ScriptCode script);
