/*
 * Runs the actions of due timers on one thread per work loop and lets other threads run actions
 * under the same gate. Arming, enabling or adding a source changes fields under fMutex and calls
 * Changed(), which wakes Run() to scan the sources again; Run() picks the earliest due timer,
 * drops fMutex and calls the action under fGate. fMutex guards the source list and the timers'
 * deadlines, while fGate keeps actions apart, so an action can itself arm timers.
 * SettleWorkLoops() goes through the global set of loops that workLoop() fills and free() empties.
 */
#include "platform/kernel/IOWorkLoop.h"

#include <algorithm>
#include <chrono>
#include <set>

#include "platform/core/Clock.h"

namespace {

// Every live work loop, for SettleWorkLoops.
std::mutex& LoopsMutex() {
  static auto* m = new std::mutex;
  return *m;
}
std::set<IOWorkLoop*>& Loops() {
  static auto* loops = new std::set<IOWorkLoop*>;
  return *loops;
}

}  // namespace

void IOEventSource::enable() {
  if (fWorkLoop == nullptr) {
    fEnabled = true;
    return;
  }
  std::lock_guard lock(fWorkLoop->fMutex);
  fEnabled = true;
  fWorkLoop->Changed();
}

void IOEventSource::disable() {
  if (fWorkLoop == nullptr) {
    fEnabled = false;
    return;
  }
  std::lock_guard lock(fWorkLoop->fMutex);
  fEnabled = false;
  fWorkLoop->Changed();
}

bool IOEventSource::isEnabled() const {
  if (fWorkLoop == nullptr) return fEnabled;
  std::lock_guard lock(fWorkLoop->fMutex);
  return fEnabled;
}

IOTimerEventSource* IOTimerEventSource::timerEventSource(OSObject* owner, Action action) {
  auto* t = new IOTimerEventSource;
  t->fOwner = owner;
  t->fAction = action;
  return t;
}

IOReturn IOTimerEventSource::SetTimeoutNanos(uint64_t nanos) {
  IOWorkLoop* loop = fWorkLoop;
  if (loop == nullptr) return kIOReturnNoResources;
  std::lock_guard lock(loop->fMutex);
  fDeadline = vxo::clock::Now() + nanos;
  // 0 stands for not armed, so a sum that comes out as 0 is moved to 1.
  if (fDeadline == 0) fDeadline = 1;
  loop->Changed();
  return kIOReturnSuccess;
}

// Widened before multiplying: 5,000,000 µs is 5,000,000,000 ns, which does not fit in 32 bits.
IOReturn IOTimerEventSource::setTimeoutUS(UInt32 microseconds) { return SetTimeoutNanos(uint64_t(microseconds) * 1000); }
IOReturn IOTimerEventSource::setTimeoutMS(UInt32 milliseconds) {
  return SetTimeoutNanos(uint64_t(milliseconds) * 1000000);
}

void IOTimerEventSource::cancelTimeout() {
  IOWorkLoop* loop = fWorkLoop;
  if (loop == nullptr) {
    fDeadline = 0;
    return;
  }
  std::lock_guard lock(loop->fMutex);
  fDeadline = 0;
  loop->Changed();
}

void IOTimerEventSource::disable() {
  // Each call takes fMutex for itself, as that mutex is not recursive. With the deadline gone, a
  // later enable() does not bring the old timeout back.
  cancelTimeout();
  IOEventSource::disable();
}

IOCommandGate* IOCommandGate::commandGate(OSObject* owner, Action action) {
  auto* g = new IOCommandGate;
  g->fOwner = owner;
  g->fAction = action;
  return g;
}

IOReturn IOCommandGate::runAction(Action action, void* arg0, void* arg1, void* arg2, void* arg3) {
  IOWorkLoop* loop = fWorkLoop;
  if (loop == nullptr) return kIOReturnNotReady;
  if (action == nullptr) return kIOReturnBadArgument;
  loop->closeGate();
  const IOReturn result = action(fOwner, arg0, arg1, arg2, arg3);
  loop->openGate();
  return result;
}

IOReturn IOCommandGate::runCommand(void* arg0, void* arg1, void* arg2, void* arg3) {
  return runAction(fAction, arg0, arg1, arg2, arg3);
}

IOWorkLoop* IOWorkLoop::workLoop() {
  auto* loop = new IOWorkLoop;
  {
    std::lock_guard lock(LoopsMutex());
    Loops().insert(loop);
  }
  loop->fThread = std::thread([loop] { loop->Run(); });
  return loop;
}

IOReturn IOWorkLoop::addEventSource(IOEventSource* source) {
  if (source == nullptr) return kIOReturnBadArgument;
  std::lock_guard lock(fMutex);
  // Adding a source twice succeeds without a second retain, so one removal still balances it; a
  // source on another loop is refused.
  if (source->fWorkLoop != nullptr) return source->fWorkLoop == this ? kIOReturnSuccess : kIOReturnBadArgument;
  source->retain();
  source->fWorkLoop = this;
  fSources.push_back(source);
  Changed();
  return kIOReturnSuccess;
}

IOReturn IOWorkLoop::removeEventSource(IOEventSource* source) {
  {
    std::unique_lock lock(fMutex);
    auto it = std::find(fSources.begin(), fSources.end(), source);
    if (it == fSources.end()) return kIOReturnNotFound;
    // Its action may be running on the loop's thread: let it finish, unless
    // that is the caller.
    while (fRunning == source && !onThread()) fWake.wait(lock);
    if (auto* t = OSDynamicCast(IOTimerEventSource, source)) t->fDeadline = 0;
    fSources.erase(std::find(fSources.begin(), fSources.end(), source));
    source->fWorkLoop = nullptr;
    Changed();
  }
  source->release();
  return kIOReturnSuccess;
}

void IOWorkLoop::Changed() {
  fGeneration++;
  fWake.notify_all();
}

bool IOWorkLoop::Idle() {
  if (fRunning != nullptr) return false;
  const uint64_t now = vxo::clock::Now();
  for (IOEventSource* s : fSources) {
    auto* t = OSDynamicCast(IOTimerEventSource, s);
    if (t != nullptr && t->fEnabled && t->fDeadline != 0 && t->fDeadline <= now) return false;
  }
  return true;
}

// Waits once, and any Changed() can end that wait early, so a false result means ask again.
bool IOWorkLoop::WaitIdle() {
  std::unique_lock lock(fMutex);
  if (Idle()) return true;
  fWake.wait_for(lock, std::chrono::milliseconds(1));
  return Idle();
}

void IOWorkLoop::Run() {
  std::unique_lock lock(fMutex);
  while (!fStopping) {
    const uint64_t now = vxo::clock::Now();
    IOTimerEventSource* due = nullptr;
    uint64_t next = UINT64_MAX;
    for (IOEventSource* s : fSources) {
      auto* t = OSDynamicCast(IOTimerEventSource, s);
      if (t == nullptr || !t->fEnabled || t->fDeadline == 0) continue;
      if (t->fDeadline <= now) {
        // Of several due timers the earliest goes first: at 10, deadlines 5 and 8 give 5, and 8
        // follows on the next pass.
        if (due == nullptr || t->fDeadline < due->fDeadline) due = t;
      } else {
        next = std::min(next, t->fDeadline);
      }
    }
    if (due != nullptr) {
      // Disarmed before the call, so that a deadline the action sets for itself is kept.
      due->fDeadline = 0;
      due->retain();
      // Set before the gate is taken, so a timer still waiting for the gate already counts as
      // running.
      fRunning = due;
      lock.unlock();
      if (due->fAction != nullptr) {
        std::lock_guard gate(fGate);
        due->fAction(due->fOwner, due);
      }
      lock.lock();
      fRunning = nullptr;
      Changed();
      lock.unlock();
      due->release();
      lock.lock();
      continue;
    }
    // Read under the same hold of fMutex as the scan, so a change made after it ends the wait at
    // once. With no timer armed, next stays UINT64_MAX.
    const uint64_t seen = fGeneration;
    vxo::clock::WaitUntil(fWake, lock, next, [&] { return fStopping || fGeneration != seen; });
  }
  if (fDeleteOnExit) {
    lock.unlock();
    delete this;
  }
}

void IOWorkLoop::free() {
  {
    std::lock_guard lock(LoopsMutex());
    Loops().erase(this);
  }
  std::vector<IOEventSource*> sources;
  {
    std::lock_guard lock(fMutex);
    fStopping = true;
    Changed();
    sources.swap(fSources);
  }
  for (IOEventSource* s : sources) {
    s->fWorkLoop = nullptr;
    s->release();
  }
  // The last release may come from one of the loop's own actions: then the
  // thread ends the loop once the action has returned.
  if (onThread()) {
    std::lock_guard lock(fMutex);
    fDeleteOnExit = true;
    fThread.detach();
    return;
  }
  // Run() uses the loop's members until it returns, so the thread must end before the object goes.
  if (fThread.joinable()) fThread.join();
  OSObject::free();
}

namespace vxo::kernel {

void SettleWorkLoops() {
  for (;;) {
    std::vector<IOWorkLoop*> loops;
    {
      std::lock_guard lock(LoopsMutex());
      // A loop whose last release runs on another thread stays listed
      // until its free(): it must not be taken up again.
      for (IOWorkLoop* l : Loops()) {
        if (l->tryRetain()) loops.push_back(l);
      }
    }
    bool idle = true;
    for (IOWorkLoop* l : loops) {
      // One busy loop repeats the whole pass, as its action may have armed a timer on another
      // loop.
      if (!l->WaitIdle()) idle = false;
    }
    // Released after LoopsMutex is dropped, since a last release runs free(), which takes that
    // mutex.
    for (IOWorkLoop* l : loops) l->release();
    if (idle) return;
  }
}

}  // namespace vxo::kernel
