/*
 * Loads a window from an interface file, routes its controls' commands to the controller and
 * counts the windows held. LoadWindowFromNib makes the window, installs CommandHandler and then
 * calls awakeFromNib; from there on a command event goes through CommandHandler to performAction.
 * The destructor takes the handler and the window away again.
 */
#include "platform/cocoa/NSPanel.h"

#include "platform/carbon/Menus.h"
#include "platform/carbon/Nib.h"
#include "platform/cocoa/NSApplication.h"

namespace {
// Counts a window from loading until its controller is deleted, whether or not it is shown.
int gOpenWindows = 0;
const EventTypeSpec kCommandProcess{kEventClassCommand, kEventCommandProcess};
}

NSWindowController* NSWindowController::initWithWindowNibName(const char* nibName) {
  auto* controller = new NSWindowController;
  if (!controller->LoadWindowFromNib(nibName)) {
    delete controller;
    return nullptr;
  }
  return controller;
}

bool NSWindowController::LoadWindowFromNib(const char* nibName) {
  // A second load changes nothing and does not call awakeFromNib again.
  if (fWindow != nullptr) return true;
  IBNibRef nib = nullptr;
  if (nibName == nullptr || CreateNibReference(nibName, &nib) != noErr) return false;
  WindowRef window = nullptr;
  const OSStatus err = CreateWindowFromNib(nib, nibName, &window);
  DisposeNibReference(nib);
  if (err != noErr || window == nullptr) return false;
  fWindow = window;
  ++gOpenWindows;
  // Before awakeFromNib, so that handlers a subclass adds there are newer and hear a command
  // first.
  InstallEventHandler(GetWindowEventTarget(fWindow), CommandHandler, 1, &kCommandProcess, this, &fCommands);
  awakeFromNib();
  return true;
}

OSStatus NSWindowController::CommandHandler(EventHandlerCallRef, EventRef event, void* controller) {
  HICommand command{};
  if (GetEventParameter(event, kEventParamDirectObject, typeHICommand, nullptr, sizeof command, nullptr, &command) !=
      noErr)
    return eventNotHandledErr;
  // A command the controller does not take travels on to the next handler.
  if (!static_cast<NSWindowController*>(controller)->performAction(command.commandID)) return eventNotHandledErr;
  return noErr;
}

NSWindowController::~NSWindowController() {
  if (fWindow != nullptr) {
    // The handler goes first, so no command reaches the controller while the window is closing.
    if (fCommands != nullptr) RemoveEventHandler(fCommands);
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

bool vxo::cocoa::LoadCocoaRuntime() { return NSApplicationLoad(); }
int vxo::cocoa::OpenControllerWindows() { return gOpenWindows; }
