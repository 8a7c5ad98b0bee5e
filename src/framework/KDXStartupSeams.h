// Seams of the framework services main starts before they are built: the
// digit server, the theme font, Cocoa
// scripting. Each is the call main makes, under its own name; each does
// nothing here. Their work replaces the functions one by one. Main thread.
#pragma once

#include "platform/core/CoreTypes.h"

// Cocoa scripting set-up (inside an autorelease pool).
inline void PrepForNSScripting() {}
// Text: the text engine (KDXInitTextRendering, framework/KDXText.h).
#include "framework/KDXText.h"
// The command-key server (InitCommandKeyServer).
#include "framework/KDXCommandKeyServer.h"
// The small emphasized system theme font of the application script.
inline void KDXReadStandardGUIFont(char* name, size_t room, SInt16* size, SInt16* script) {
  const char kName[] = "Lucida Grande";
  size_t n = sizeof kName <= room ? sizeof kName : room;
  for (size_t i = 0; i + 1 < n; ++i) name[i] = kName[i];
  if (n > 0) name[n - 1] = '\0';
  *size = 10;
  *script = 0;
}
// The settings library "VXO|Console Settings Lib" (InitLibraryServer, DestroyLibraryServer).
#include "framework/KDXParameterLibrary.h"
#include "framework/KDXDigitServer.h"  // InitDigitServer
