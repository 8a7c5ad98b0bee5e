#include "console/KDXVXOConsoleWindow.h"

#include "framework/KDXApplication.h"
#include "framework/KDXDebug.h"
#include "model/KDXVXOBackingData.h"
#include "model/VXOSystemModel.h"
#include "model/VXOSystemModelFiles.h"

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

void VXOSetConsoleWindow(KDXVXOConsoleWindow* window) { gTestConsoleWindow = window; }

SInt16 VXOConsoleWindowQuitHook(UInt32) {
  KDXVXOConsoleWindow* window = VXOFindConsoleWindow();
  return window ? window->QuitHook() : 0;
}

SInt16 KDXVXOConsoleWindow::ReadFrom(const FSSpec& file) {
  return gVXOSystemModel ? VXOReadModelStateFile(*gVXOSystemModel, file) : 0;
}

SInt16 KDXVXOConsoleWindow::DocumentReadFrom(const FSSpec& file, bool keepAsOwnFile) {
  if (fDocument == nullptr) return ReadFrom(file);
  FSSpec spec = file;
  return fDocument->ReadFrom(spec, keepAsOwnFile) ? 0 : 1;
}

void KDXVXOConsoleWindow::SetWindowNameFromFileName(const KDXString& name) {
  fWindowName = name.GetStorage() != nullptr ? name.GetStorage() : "";
  dprintf_level(3, "KDXVXOConsoleWindow: titled \"%s\"\n", fWindowName.c_str());
}

void KDXVXOConsoleWindow::SetWindowFileRef(const FSRef* file) {
  UInt8 path[sizeof file->hidden];
  fWindowFilePath = file != nullptr && FSRefMakePath(file, path, sizeof path) == noErr
                        ? reinterpret_cast<const char*>(path)
                        : "";
}

SInt16 KDXVXOConsoleWindow::QuitHook() {
  if (gVXOSystemModel == nullptr) return 0;
  // A state that cannot be written is logged; the old file stays whole.
  VXOWriteModelStateFile(*gVXOSystemModel, BuildSavedStateSpec());
  gVXOSystemModel->WriteModelToPrefsFiles();
  return 0;
}

FSSpec BuildSavedStateSpec() {
  FSSpec spec{};
  const unsigned char name[] = "\x11VXO Console State";
  SInt32 dirID = gApplication != nullptr ? gApplication->GetGlobalPrefsDirID() : 0;
  FSMakeFSSpec(kVXOVolumeRefNum, dirID, name, &spec);
  return spec;
}

// KDXDisplayTemplateWindow is the templates window's (src/shell/KDXTemplateWindowController.cpp).
