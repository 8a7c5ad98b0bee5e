// Appearance stand-in: the theme fonts the framework draws with, the theme
// background brushes and the saving and restoring of the drawing state
// around theme drawing. The menu command-key font draws the modifier
// characters 17, 5, 7 and 6 as the Command, Shift, Option and Control
// symbols; other bytes are Mac OS Roman. Brushes are the one plain look of
// the controls (Controls.cpp): the dialog background is the white the
// controls erase with. Main thread.
#pragma once

#include "platform/core/CoreTypes.h"
#include "platform/carbon/QDPorts.h"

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

typedef SInt16 ThemeBrush;
enum : ThemeBrush {
  kThemeBrushDialogBackgroundActive = 1,
};

// Makes the brush the current port's background (what EraseRect paints);
// paramErr for a brush this layer does not know. Depth and colour device
// are accepted as they come: every port here is a colour one.
OSStatus SetThemeBackground(ThemeBrush brush, SInt16 depth, Boolean isColorDevice);

// The current port's pen, colours and text mode as theme drawing changes
// them; an opaque record made by GetThemeDrawingState.
typedef struct OpaqueThemeDrawingState* ThemeDrawingState;
OSStatus GetThemeDrawingState(ThemeDrawingState* state);
// Puts the saved state back into the current port; with disposeNow the
// record is released too.
OSStatus SetThemeDrawingState(ThemeDrawingState state, Boolean disposeNow);
OSStatus DisposeThemeDrawingState(ThemeDrawingState state);
