#include "framework/KDXDeferredDialogs.h"

#include <deque>
#include <string>
#include <utility>

#include "framework/KDXDebug.h"
#include "platform/carbon/Dialogs.h"
#include "platform/carbon/EventLoopTimers.h"

namespace {

int gAppleEventDepth = 0;
bool gPosing = false;  // a queued notice is up
std::deque<std::function<void()>> gQueue;
EventLoopTimerRef gTimer = nullptr;

// Poses what is queued, one after the other; each further notice queued
// meanwhile (its events are handled inside the dialog) waits its turn.
void Drain(EventLoopTimerRef, void*) {
  if (gPosing || gAppleEventDepth > 0) return;
  gPosing = true;
  while (!gQueue.empty()) {
    std::function<void()> pose = std::move(gQueue.front());
    gQueue.pop_front();
    // After an accepted quit no question is asked any more.
    if (!vxo::carbon::ModalQuitAccepted()) pose();
  }
  gPosing = false;
}

void Arm() {
  if (gTimer == nullptr &&
      InstallEventLoopTimer(GetMainEventLoop(), 0, 0, NewEventLoopTimerUPP(Drain), nullptr, &gTimer) != noErr) {
    gTimer = nullptr;
    return;
  }
  SetEventLoopTimerNextFireTime(gTimer, 0);
}

}  // namespace

KDXAppleEventScope::KDXAppleEventScope() { ++gAppleEventDepth; }
KDXAppleEventScope::~KDXAppleEventScope() {
  // Handled: what it queued goes up once the loop runs again.
  if (--gAppleEventDepth == 0 && !gQueue.empty()) Arm();
}

bool KDXIsHandlingAppleEvent() { return gAppleEventDepth > 0; }

bool KDXPoseOrDefer(const char* what, std::function<void()> pose) {
  if (gAppleEventDepth == 0 && !gPosing) {
    pose();
    return true;
  }
  if (gQueue.size() >= kKDXMaxDeferredDialogs) {
    dprintf_level(0, "%s not shown: %u already wait their turn\n", what, unsigned(gQueue.size()));
    return false;
  }
  gQueue.push_back(std::move(pose));
  if (gAppleEventDepth == 0) Arm();
  return true;
}

bool KDXDeferNotice(const char* what, std::function<void()> pose) {
  if (gQueue.size() >= kKDXMaxDeferredDialogs) {
    dprintf_level(0, "%s not shown: %u already wait their turn\n", what, unsigned(gQueue.size()));
    return false;
  }
  gQueue.push_back(std::move(pose));
  if (gAppleEventDepth == 0 && !gPosing) Arm();
  return true;
}

size_t KDXDeferredDialogsPending() { return gQueue.size(); }

void KDXDropDeferredDialogs() { gQueue.clear(); }
