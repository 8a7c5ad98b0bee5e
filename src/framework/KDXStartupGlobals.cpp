/*
 * Defines the start-up values with the settings that hold until other code overwrites them.
 */
#include "framework/KDXStartupGlobals.h"

SInt16 gAppResRefNum = -1;
bool gAltivecAvailable = false;
bool gUseGL = true;
bool gUseFences = true;
SInt16 gForceDepth = 0;
bool gIsJapaneseScript = false;
bool gUseNoBold = false;
char gStandardGUIFontName[256] = "Lucida Grande";
SInt16 gStandardGUIFontSize = 10;
int gDoubleClickResets = 0, gUseControlSurfaceInBackground = 1, gPluginModeDoesFloat = 1,
    gSupportPluginMode = 1, gSelectOnlyWithDrag = 0, gLegacyUnitSupport = 0, gDoPostFaderMeters = 0,
    gShowOfflineBoxes = 1;
// 4294967296 is 2^32, so the 32-bit fraction 0x80000000 times this gives 0.5.
const double twoRaisedTo32Reciprocal = 1.0 / 4294967296.0;
int gAlwaysTrackMouse = 0;
unsigned long gTrackCursorChord = 0x0100;
