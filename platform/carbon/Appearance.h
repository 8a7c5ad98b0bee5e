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
// ignored: there is one script. The system font is the family and size
// the system-font accessors below hold.
OSStatus UseThemeFont(ThemeFontID font, ScriptCode script);

// The system font: the family (systemFont at start) and size (13 at start)
// of the theme's system font. Code that changes it for a moment (a popup
// opened in a smaller font) saves and restores it. A size of 0 or less is
// taken as the start size.
SInt16 LMGetSysFontFam();
void LMSetSysFontFam(SInt16 family);
SInt16 LMGetSysFontSize();
void LMSetSysFontSize(SInt16 size);

typedef SInt16 ThemeBrush;
enum : ThemeBrush {
  kThemeBrushDialogBackgroundActive = 1,
  // The selection colour of our look: the blue a chosen menu item is drawn in.
  kThemeBrushPrimaryHighlightColor = -3,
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

// ---- the theme scroll bar
//
// A bar of two arrows, one at each end, each kThemeScrollBarArrowLength
// pixels along the bar (less on a bar too short for both), and between
// them the track with a proportional thumb, in the plain look of the
// scroll bar control (Controls.cpp): white ground, a light strip down the
// middle of the track, a white thumb, black frames. A pressed arrow is
// filled dark with a white triangle. Coordinates are the current port's.
// The track record's value runs from min to max; its view size is the part
// of the content the thumb stands for, in the same units, so the thumb is
// the track length times viewsize / (max - min + viewsize), at least
// kThemeScrollBarMinimumThumb pixels; there is no thumb without
// kThemeTrackShowThumb, with max <= min or without track. This look has no
// double arrows: the inner arrow parts and press states are named, and an
// inner press state draws the arrow of its end pressed, but the hit tests
// answer only the outer ones.

typedef SInt16 ControlPartCode;
enum : ControlPartCode {
  kAppearancePartUpButton = 20,        // up or left arrow
  kAppearancePartDownButton = 21,      // down or right arrow
  kAppearancePartPageUpArea = 22,      // the track before the thumb
  kAppearancePartPageDownArea = 23,    // the track after the thumb
  kAppearancePartInnerUpButton = 28,   // the inner up/left arrow of a pair
  kAppearancePartInnerDownButton = 29, // the inner down/right arrow of a pair
  kAppearancePartIndicator = 129,      // the thumb
};

enum : SInt16 { kThemeScrollBarArrowLength = 16, kThemeScrollBarMinimumThumb = 16 };

typedef UInt16 ThemeTrackKind;
enum : ThemeTrackKind { kThemeMediumScrollBar = 0 };

typedef UInt8 ThemeTrackEnableState;
enum : ThemeTrackEnableState { kThemeTrackActive = 0, kThemeTrackDisabled = 1, kThemeTrackInactive = 2 };

typedef UInt16 ThemeTrackAttributes;
enum : ThemeTrackAttributes { kThemeTrackHorizontal = 1, kThemeTrackShowThumb = 4 };

typedef UInt8 ThemeTrackPressState;
enum : ThemeTrackPressState {
  kThemeLeftOutsideArrowPressed = 0x01,
  kThemeLeftInsideArrowPressed = 0x02,
  kThemeRightInsideArrowPressed = 0x20,
  kThemeRightOutsideArrowPressed = 0x40,
};

struct ScrollBarTrackInfo {
  SInt32 viewsize;
  ThemeTrackPressState pressState;
};

struct ThemeTrackDrawInfo {
  ThemeTrackKind kind;
  Rect bounds;  // the whole bar, arrows included
  SInt32 min;
  SInt32 max;
  SInt32 value;
  UInt32 reserved;
  ThemeTrackAttributes attributes;
  ThemeTrackEnableState enableState;
  UInt8 filler1;
  union {
    ScrollBarTrackInfo scrollbar;
  } trackInfo;
};

// Called instead of erasing the track's ground; none here takes one.
typedef void (*ThemeEraseProcPtr)(const Rect* bounds, UInt32 eraseData, SInt16 depth, Boolean isColorDevice);
typedef ThemeEraseProcPtr ThemeEraseUPP;

// The track and its thumb (not the arrows); the ghost region and the erase
// procedure are not used. paramErr for a null record or another kind. The
// port's pen and colours are as they were afterwards.
OSStatus DrawThemeTrack(const ThemeTrackDrawInfo* drawInfo, RgnHandle ghostRegion, ThemeEraseUPP eraseProc,
                        UInt32 eraseData);
// Whether the point lies in the track; partHit gets page up, page down or
// the thumb (no part without a thumb).
Boolean HitTestThemeTrack(const ThemeTrackDrawInfo* drawInfo, Point mousePoint, ControlPartCode* partHit);
// Both arrows of a bar of those bounds, pressed as the press state says;
// trackBounds (may be null) gets the rectangle between them.
OSStatus DrawThemeScrollBarArrows(const Rect* bounds, ThemeTrackEnableState enableState,
                                  ThemeTrackPressState pressState, Boolean isHorizontal, Rect* trackBounds);
// Whether the point lies on an arrow of an active bar; partcode gets the
// up or down part (0 elsewhere), trackBounds (may be null) the track.
Boolean HitTestThemeScrollBarArrows(const Rect* scrollBarBounds, ThemeTrackEnableState enableState,
                                    ThemeTrackPressState pressState, Boolean isHorizontal, Point point,
                                    Rect* trackBounds, ControlPartCode* partcode);
// The rectangle the thumb moves in: the track. paramErr for a null record.
OSStatus GetThemeTrackDragRect(const ThemeTrackDrawInfo* drawInfo, Rect* dragRect);
// The thumb's rectangle as a region (empty without a thumb).
OSStatus GetThemeTrackThumbRgn(const ThemeTrackDrawInfo* drawInfo, RgnHandle thumbRegion);

// ---- theme buttons
//
// The push button and the small check box drawn in the plain look of the
// button and check box controls (Controls.cpp), for code that draws its
// own buttons. A push button is a black 10 x 10 round-cornered frame over
// what lies under it, filled dark while pressed; inactive it is framed in
// grey. A small check box is a box of kThemeSmallCheckBoxSize pixels at the
// left of the bounds, centred from top to bottom, crossed when on,
// inverted while pressed and grey while inactive. Neither draws a label
// or erases. The port's pen and colours are as they were afterwards.

typedef UInt16 ThemeButtonKind;
enum : ThemeButtonKind {
  kThemePushButton = 0,
  kThemeSmallCheckBox = 1,
};

typedef UInt32 ThemeDrawState;
enum : ThemeDrawState { kThemeStateInactive = 0, kThemeStateActive = 1, kThemeStatePressed = 2 };

typedef UInt16 ThemeButtonValue;
enum : ThemeButtonValue { kThemeButtonOff = 0, kThemeButtonOn = 1, kThemeButtonMixed = 2 };

typedef UInt16 ThemeButtonAdornment;
enum : ThemeButtonAdornment { kThemeAdornmentNone = 0 };

enum : SInt16 { kThemeSmallCheckBoxSize = 12 };

struct ThemeButtonDrawInfo {
  ThemeDrawState state;
  ThemeButtonValue value;
  ThemeButtonAdornment adornment;
};

// Draws a button's label; none here takes one.
typedef void (*ThemeButtonDrawProcPtr)(const Rect* bounds, ThemeButtonKind kind, const ThemeButtonDrawInfo* info,
                                       UInt32 userData, SInt16 depth, Boolean isColorDevice);
typedef ThemeButtonDrawProcPtr ThemeButtonDrawUPP;

// The button of that kind in the bounds, as the new draw information says
// (the previous one, the erase and the label procedures are not used);
// paramErr for a null rectangle or record or an unknown kind.
OSStatus DrawThemeButton(const Rect* bounds, ThemeButtonKind kind, const ThemeButtonDrawInfo* newInfo,
                         const ThemeButtonDrawInfo* previousInfo, ThemeEraseUPP eraseProc,
                         ThemeButtonDrawUPP labelProc, UInt32 userData);
// The rectangle the button of those bounds paints: the bounds for a push
// button, the box for a check box. paramErr as for DrawThemeButton.
OSStatus GetThemeButtonBackgroundBounds(const Rect* bounds, ThemeButtonKind kind, const ThemeButtonDrawInfo* info,
                                        Rect* backgroundBounds);

// ---- the theme group box
//
// The primary group box in the plain look of the controls: a one-pixel
// frame of the bounds in mid grey (light grey when inactive) with a white
// line just inside its top and left, the inside left as it is. The pen
// and colours are as they were afterwards.
// (ThemeDrawState: with the theme buttons above.)
OSStatus DrawThemePrimaryGroup(const Rect* bounds, ThemeDrawState state);
