#include "console/KDXVXOConsoleWindow.h"

#include "framework/KDXApplication.h"

// The window exists in main's frame but is not a window of kind 'vxDT'
// until the window manager and the console window are built.
KDXVXOConsoleWindow::KDXVXOConsoleWindow(int) {}
KDXVXOConsoleWindow::~KDXVXOConsoleWindow() {}

namespace {
KDXVXOConsoleWindow* gTestConsoleWindow = nullptr;
}

KDXVXOConsoleWindow* VXOFindConsoleWindow() { return gTestConsoleWindow; }

void VXOSetConsoleWindowForTesting(KDXVXOConsoleWindow* window) { gTestConsoleWindow = window; }

FSSpec BuildSavedStateSpec() {
  FSSpec spec{};
  const unsigned char name[] = "\x11VXO Console State";
  SInt32 dirID = gApplication != nullptr ? gApplication->GetGlobalPrefsDirID() : 0;
  FSMakeFSSpec(kVXOVolumeRefNum, dirID, name, &spec);
  return spec;
}

bool KDXDisplayTemplateWindow() { return false; }
