#include "platform/cocoa/NSPanel.h"

#include "platform/carbon/Nib.h"

namespace {
int gOpenWindows = 0;
}

NSWindowController* NSWindowController::initWithWindowNibName(const char* nibName) {
  IBNibRef nib = nullptr;
  if (nibName == nullptr || CreateNibReference(nibName, &nib) != noErr) return nullptr;
  WindowRef window = nullptr;
  const OSStatus err = CreateWindowFromNib(nib, nibName, &window);
  DisposeNibReference(nib);
  if (err != noErr || window == nullptr) return nullptr;
  auto* controller = new NSWindowController;
  controller->fWindow = window;
  ++gOpenWindows;
  return controller;
}

NSWindowController::~NSWindowController() {
  if (fWindow != nullptr) {
    DisposeWindow(fWindow);
    --gOpenWindows;
  }
}

void NSWindowController::release() { delete this; }

void NSWindowController::startAnimation() { fAnimating = true; }
void NSWindowController::stopAnimation() { fAnimating = false; }

void NSWindowController::makeKeyAndOrderFront() {
  if (fWindow == nullptr) return;
  ShowWindow(fWindow);
  SelectWindow(fWindow);
}

bool vxo::cocoa::LoadCocoaRuntime() { return true; }
int vxo::cocoa::OpenControllerWindows() { return gOpenWindows; }
