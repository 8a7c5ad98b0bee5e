// The start-up values that code across the console reads: what the
// platform offers (vector unit, OpenGL, fences, depth), the theme font and
// the flags start-up reads from the preferences. Their compiled values are
// the defaults; main sets them once at start-up. gDoAutoHideWindows ('dtAH')
// and gRecievedNotification live with the box events. Main thread only.
// twoRaisedTo32Reciprocal (2^-32) turns 32-bit fractions into doubles;
// gTrackingOriginOffset lives with the geometry (KDXGeometry.h).
#pragma once

#include "framework/KDXGeometry.h"
#include "platform/core/CoreTypes.h"

extern SInt16 gAppResRefNum;  // -1 when there is none
extern bool gAltivecAvailable;
extern bool gUseGL;      // 'opnG'
extern bool gUseFences;
extern SInt16 gForceDepth;
extern bool gIsJapaneseScript;
extern bool gUseNoBold;
extern char gStandardGUIFontName[256];
extern SInt16 gStandardGUIFontSize;
extern int gDoubleClickResets, gUseControlSurfaceInBackground, gPluginModeDoesFloat,
    gSupportPluginMode, gSelectOnlyWithDrag, gLegacyUnitSupport, gDoPostFaderMeters, gShowOfflineBoxes;
extern const double twoRaisedTo32Reciprocal;
// Cursor tracking in the graphs: always (0 at start), or while the
// modifier chord is held (0x0100, the Command key, at start).
extern int gAlwaysTrackMouse;
extern unsigned long gTrackCursorChord;
