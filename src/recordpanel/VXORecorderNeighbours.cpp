/*
 * Gives the time in seconds from the registered clock procedure, or else from process start,
 * loading the pointer once so a concurrent reset cannot null it midway.
 */
#include "recordpanel/VXORecorderNeighbours.h"

#include <atomic>

#include "platform/core/Clock.h"

namespace {

std::atomic<VXORecorderSyncClockProc> gSyncClock{nullptr};
const uint64_t gProcessStart = vxo::clock::Now();

}  // namespace

void VXOSetRecorderSyncClock(VXORecorderSyncClockProc proc) { gSyncClock.store(proc); }

double VXORecorderNowSync() {
  if (VXORecorderSyncClockProc proc = gSyncClock.load()) return proc();
  return double(vxo::clock::Now() - gProcessStart) / double(vxo::clock::kNanosPerSecond);
}
