/*
 * Helpers that the two monitor windows call to read a typed value, fill the box popup, translate
 * between path selector entries and output paths, and move or flag windows. They keep no state of
 * their own: boxes come from gVXOSystemModel, paths from the controller passed in, and the send
 * options go into two globals. A selector's entry number and a controller's path index are
 * different numbers, and VXOMonitorSpeakerPaths is the table between them.
 */
#include "monitor/VXOMonitorWindowSupport.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "framework/KDXMenu.h"
#include "framework/KDXNibControl.h"
#include "framework/KDXPreferences.h"
#include "framework/TWind.h"
#include "framework/TWindManager.h"
#include "model/KDXVXOBackingData.h"
#include "monitor/VXOMonitorController.h"
#include "platform/carbon/MacWindows.h"
#include "widgets/KDXPopupEntry.h"

int VXOMonitorValidateChar(unsigned char c, void*) {
  return (c >= '0' && c <= '9') || c == '.' || c == '+' || c == '-' || c == 'k' || c == 'm' || c == 'K' ||
         c == 'M';
}

int VXOMonitorValidateString(char*, void*) { return 1; }

double VXOMonitorReadoutEntry(TWind* window, KDXNibTextControl* readout, const KDXRect& rect) {
  char text[256] = {};
  KDXString shown;
  readout->GetText(shown);
  // At most 255 bytes are copied into the zeroed buffer, so the text stays terminated; a readout
  // without storage starts the entry empty.
  if (shown.GetStorage() != nullptr)
    std::memcpy(text, shown.GetStorage(), std::min<size_t>(shown.GetLength(), sizeof text - 1));
  WindowRef w = window->GetWindowRef();
  WindowAttributes attributes = 0;
  GetWindowAttributes(w, &attributes);
  // Remembers just the zoom bits that are set now, so a window without them does not gain them
  // afterwards.
  const WindowAttributes zoom = attributes & kWindowFullZoomAttribute;
  ChangeWindowAttributes(w, 0, zoom);
  // If Setup fails no entry runs, and the answer is the number the readout already showed.
  if (window->Setup()) {
    KDXPopupEntry entry(rect, text, VXOMonitorValidateChar, VXOMonitorValidateString, window, window, sizeof text);
    window->Restore();
  }
  ChangeWindowAttributes(w, zoom, 0);
  return std::strtod(text, nullptr);
}

long VXOMonitorUnitMenuBuild(KDXMenu* menu, long) {
  if (gVXOSystemModel == nullptr || menu == nullptr) return 0;
  // Emptied first, so that building again does not list the units twice.
  menu->TrimMenuTo(0);
  const UInt32 count = gVXOSystemModel->GetNumberOfUnits();
  for (UInt32 i = 0; i < count; ++i) {
    char name[256] = {};
    gVXOSystemModel->GetUnit(i)->QueryBoxName(name);
    menu->AddItem(short(i + 1), KDXString(name), false);
  }
  return long(count);
}

std::vector<long> VXOMonitorSpeakerPaths(const VXOMonitorController* controller) {
  std::vector<long> paths;
  if (controller == nullptr) return paths;
  // With monitor types 1, 0, 1 the result is {0, 2}: selector entry 1 stands for path 2.
  for (long i = 0; i < controller->QueryNumberOfOutputPaths(); ++i)
    if (controller->QueryNthMonitorPathObject(i)->QueryMonitorType() == 1) paths.push_back(i);
  return paths;
}

long VXOMonitorSpeakerEntry(const VXOMonitorController* controller) {
  const std::vector<long> paths = VXOMonitorSpeakerPaths(controller);
  // With offered paths {0, 2}, current path 2 answers entry 1 and current path 1 answers -1.
  for (size_t k = 0; k < paths.size(); ++k)
    if (paths[k] == controller->QueryCurrentOutputPath()) return long(k);
  return -1;
}

void VXOMonitorSetAvailability(TWind* window, bool floating) {
  WindowRef w = window->GetWindowRef();
  if (w == nullptr) return;
  HIWindowChangeAvailability(w, 0, kHIWindowExposeHidden);
  if (floating)
    HIWindowChangeAvailability(w, kHIWindowVisibleInAllSpaces, 0);
  else
    HIWindowChangeAvailability(w, 0, kHIWindowVisibleInAllSpaces);
}

void VXOMonitorMoveOther(TWind* window, UInt32 otherKind) {
  TWind* other = gWindowServer.FindFrontWind(otherKind);
  if (other == nullptr || other == window) return;
  KDXRect mine, theirs;
  window->QueryWindowPhysicalBounds(mine);
  other->QueryWindowPhysicalBounds(theirs);
  // The rectangle takes top, left, right, bottom: a corner at top 50, left 100 and another window
  // 300 wide and 200 high give 50, 100, 400, 250.
  other->SetWindowBoundsNoForce(KDXRect(mine.top, mine.left, mine.left + (theirs.right - theirs.left),
                                        mine.top + (theirs.bottom - theirs.top)),
                                0);
}

void VXOMonitorRouteIfNeeded(VXOMonitorController* c) {
  if (c != nullptr && c->QueryNeedsFullConfiguration() && c->QueryUnitControlled() != nullptr && !c->QueryIsWorkingCopy())
    c->ConfigureMonitor();
}

void VXOMonitorReadSendOptions() {
  SInt32 switches = gMonitorControllerSwitchesSends ? 1 : 0, shows = gMonitorControllerShowsSendsWindow ? 1 : 0;
  QueryPreferenceDefault('MONC', switches, switches, kMonitorSwitchSendsSubKey);
  QueryPreferenceDefault('MONC', shows, shows, kMonitorShowSendsSubKey);
  gMonitorControllerSwitchesSends = switches != 0;
  gMonitorControllerShowsSendsWindow = shows != 0;
}
