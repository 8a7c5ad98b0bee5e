#include "console/KDXVXOConsoleWindow.h"

#include "framework/KDXApplication.h"
#include "model/KDXVXOBackingData.h"
#include "model/VXOSystemModel.h"

// The window exists in main's frame but is not a window of kind 'vxDT'
// until the window manager and the console window are built.
KDXVXOConsoleWindow::KDXVXOConsoleWindow(int) {}
KDXVXOConsoleWindow::~KDXVXOConsoleWindow() {}

KDXVXOBackingData* KDXVXOConsoleWindow::QueryCurrentBoxConfig() {
  const SInt32 index = QueryCurrentBox();
  return gVXOSystemModel != nullptr && index >= 0 ? gVXOSystemModel->GetUnit(UInt32(index)) : nullptr;
}

UInt32 KDXVXOConsoleWindow::QueryCurrentBoxID() {
  KDXVXOBackingData* unit = QueryCurrentBoxConfig();
  return unit != nullptr && unit->QueryCurrentBoxID() >= 0 ? UInt32(unit->QueryCurrentBoxID()) : 0xFFFFFFFFu;
}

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
