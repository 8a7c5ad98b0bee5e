/*
 * Makes the recorder's windows and holds the one services pointer that is handed out to callers.
 */
#include "model/VXOSlotWindows.h"

namespace {
VXOSlotWindowServices* gServices = nullptr;
}  // namespace

VXOSlotWindow* VXOSlotWindowRecorder::NewLibraryMacroWindow(VXOPlugInGraphMacro* macro, const KDXString& title) {
  // Titled before it is handed back; the other two kinds start with an empty title.
  auto* window = new VXORecordedSlotWindow(VXORecordedSlotWindow::kLibraryMacro, macro);
  window->SetWindowTitle(title);
  return window;
}

VXOSlotWindow* VXOSlotWindowRecorder::NewMacroWindow(VXOPlugInGraphMacro* macro) {
  return new VXORecordedSlotWindow(VXORecordedSlotWindow::kMacro, macro);
}

VXOSlotWindow* VXOSlotWindowRecorder::NewIOWindow(VXOIORef* reference) {
  return new VXORecordedSlotWindow(VXORecordedSlotWindow::kIO, reference);
}

void VXOSetSlotWindowServices(VXOSlotWindowServices* services) { gServices = services; }

// Null while nothing is installed, so callers must test the answer.
VXOSlotWindowServices* VXOQuerySlotWindowServices() { return gServices; }
