#include "hosting/VXOParameterChangePoster.h"

#include "hosting/VXOPlugInEnvironment.h"

void VXOParameterChangeQueue::Post(const VXOParameterChange& change) {
  std::lock_guard<std::mutex> hold(fLock);
  fChanges.push_back(change);
}

int32_t VXOParameterChangeQueue::Serve() {
  // Only what is queued now: changes posted while these are delivered wait
  // for the next turn of the loop, as posted events do.
  std::deque<VXOParameterChange> changes;
  {
    std::lock_guard<std::mutex> hold(fLock);
    changes.swap(fChanges);
  }
  for (const VXOParameterChange& change : changes) fEnvironment->HandleParameterChangeEvent(change);
  return int32_t(changes.size());
}
