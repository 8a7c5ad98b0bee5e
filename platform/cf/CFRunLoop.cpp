/*
 * Runs one event loop per thread, each serving timers, signalled sources and observers that were
 * added under named modes. The loops keep retained entries with the modes they apply to, while
 * sources, timers and observers point back to their loops without retaining them, so add, remove
 * and invalidate must change both sides together. CFRunLoopRunInMode does the work: each pass
 * fires due timers, performs signalled sources, calls the before-waiting observers and then sleeps
 * until a timer, the deadline or a wake. Schedules and flags are shared under a single lock.
 * Helpers ending in Locked expect it to be held, and callbacks run after it is dropped, so a
 * loop's state must be read afresh after each callback.
 */
#include "platform/cf/CFRunLoop.h"
#include "platform/cf/CFRunLoopTimerTolerance.h"

#include <sys/syscall.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cmath>
#include <condition_variable>
#include <cstring>
#include <limits>
#include <mutex>
#include <string>
#include <vector>

namespace {

constexpr uint64_t kNever = std::numeric_limits<uint64_t>::max();
// Beyond this a date or run length counts as "forever" (about 31 years).
constexpr double kForeverSeconds = 1.0e9;

// Keeps kNever sticky: anything added to "never" stays "never" instead of wrapping round to a
// small time that would look long past. The test is made by subtraction, so it cannot overflow
// itself.
uint64_t SaturatingAdd(uint64_t a, uint64_t b) { return a > kNever - b ? kNever : a + b; }

uint64_t NanosOf(double seconds) {
  // Written as a negated comparison so that NaN, like zero and negative lengths, gives 0.
  if (!(seconds > 0)) return 0;
  if (seconds >= kForeverSeconds) return kNever;
  // Cannot overflow: seconds is below 1e9 here, so the product stays below 1e18, well within the
  // range of the long long that llround returns. For example, 0.25 gives 250000000.
  return uint64_t(std::llround(seconds * 1e9));
}

// The names of the two built-in modes. Equal to any other ModeName of the
// same text; a CFString mode is compared with CFEqual like any CF object.
// Constant-initialised, so that code run during static initialisation may
// already use the mode constants; never released to zero.
class ModeName final : public vxo::cf::Object {
 public:
  constexpr explicit ModeName(const char* text) : name(text) {}
  static CFTypeID Type() {
    static const CFTypeID id = vxo::cf::RegisterType("CFRunLoopMode");
    return id;
  }
  CFTypeID TypeID() const override { return Type(); }
  bool Equals(const Object& other) const override {
    return std::strcmp(name, static_cast<const ModeName&>(other).name) == 0;
  }
  // Hashes the text and not the pointer, to agree with Equals: two ModeName objects with the same
  // text must have the same hash.
  CFHashCode Hash() const override { return std::hash<std::string>()(name); }
  const char* name;
};

constinit ModeName gDefaultModeName("kCFRunLoopDefaultMode");
constinit ModeName gCommonModesName("kCFRunLoopCommonModes");

CFTypeID RunLoopTypeID() {
  static const CFTypeID id = vxo::cf::RegisterType("CFRunLoop");
  return id;
}
CFTypeID SourceTypeID() {
  static const CFTypeID id = vxo::cf::RegisterType("CFRunLoopSource");
  return id;
}
CFTypeID TimerTypeID() {
  static const CFTypeID id = vxo::cf::RegisterType("CFRunLoopTimer");
  return id;
}
CFTypeID ObserverTypeID() {
  static const CFTypeID id = vxo::cf::RegisterType("CFRunLoopObserver");
  return id;
}

// One lock guards every loop's schedule and every source's and timer's
// state: loops are few and the critical sections short. Callbacks always
// run with it released.
std::mutex& Lock() {
  // Allocated once and never deleted, so that code running while the program exits, such as a
  // thread's loop being torn down, can still take the lock.
  static auto* lock = new std::mutex;
  return *lock;
}

// On Linux the first thread's id equals the process id, and other threads have ids of their own.
bool IsMainThread() { return pid_t(syscall(SYS_gettid)) == getpid(); }

}  // namespace

constinit const CFRunLoopMode kCFRunLoopDefaultMode = &gDefaultModeName;
constinit const CFRunLoopMode kCFRunLoopCommonModes = &gCommonModesName;

// The modes one entry was added under. The common-modes name is not stored in the list but kept as
// a flag, because it stands for a set that each loop defines and that may grow later;
// __CFRunLoop::InMode resolves it at the time of asking. Copying a ModeSet does not retain its
// modes, so Clear or Remove must run once for each stored reference.
struct ModeSet {
  bool common = false;
  std::vector<CFTypeRef> modes;  // retained

  // True only when the mode was not there before. CFRunLoopAddSource relies on this to call the
  // schedule callback once per mode, however often the same mode is added.
  bool Add(CFRunLoopMode mode) {
    if (CFEqual(mode, kCFRunLoopCommonModes)) {
      bool added = !common;
      common = true;
      return added;
    }
    for (CFTypeRef m : modes)
      if (CFEqual(m, mode)) return false;
    modes.push_back(CFRetain(mode));
    return true;
  }
  bool Remove(CFRunLoopMode mode) {
    if (CFEqual(mode, kCFRunLoopCommonModes)) {
      bool had = common;
      common = false;
      return had;
    }
    for (size_t i = 0; i < modes.size(); ++i) {
      if (CFEqual(modes[i], mode)) {
        CFRelease(modes[i]);
        modes.erase(modes.begin() + long(i));
        return true;
      }
    }
    return false;
  }
  bool Empty() const { return !common && modes.empty(); }
  void Clear() {
    for (CFTypeRef m : modes) CFRelease(m);
    modes.clear();
    common = false;
  }
};

// Once the last reference goes, the destructor gives the info pointer back through
// context.release, matching the retain made at creation. That is a callback, so the last reference
// should be dropped with the lock released.
struct __CFRunLoopSource final : public vxo::cf::Object {
  CFTypeID TypeID() const override { return SourceTypeID(); }
  ~__CFRunLoopSource() override {
    if (context.release != nullptr) context.release(context.info);
  }
  CFRunLoopSourceContext context{};
  CFIndex order = 0;
  bool signalled = false;  // under Lock()
  bool valid = true;
  // Holds each loop once, however many modes the source has there. Adding and removing entries
  // keeps it in step with the loop's sources list, and invalidation uses it to find every entry.
  std::vector<CFRunLoopRef> loops;  // loops it is scheduled on (not retained)
};

struct __CFRunLoopTimer final : public vxo::cf::Object {
  CFTypeID TypeID() const override { return TimerTypeID(); }
  ~__CFRunLoopTimer() override {
    if (context.release != nullptr) context.release(context.info);
  }
  CFRunLoopTimerCallBack callout = nullptr;
  CFRunLoopTimerContext context{};
  CFIndex order = 0;
  uint64_t intervalNanos = 0;
  double interval = 0;
  // kNever means no firing is planned. Such a timer stays valid and still counts as an item of its
  // loop, so it keeps a run from finishing.
  uint64_t nextFire = kNever;  // host nanoseconds, under Lock()
  // Where the interval's grid puts the next firing: nextFire, or earlier
  // while a timer that keeps its rate catches up. Under Lock().
  uint64_t gridFire = kNever;
  uint64_t toleranceNanos = 0;  // under Lock()
  bool keepsRate = false;       // under Lock()
  bool valid = true;
  // A single pointer, unlike the lists of sources and observers: a timer may have several modes
  // but only one loop at a time.
  CFRunLoopRef loop = nullptr;  // the loop it belongs to (not retained)
};

struct __CFRunLoopObserver final : public vxo::cf::Object {
  CFTypeID TypeID() const override { return ObserverTypeID(); }
  ~__CFRunLoopObserver() override {
    if (context.release != nullptr) context.release(context.info);
  }
  CFRunLoopObserverCallBack callout = nullptr;
  CFRunLoopObserverContext context{};
  CFOptionFlags activities = 0;
  bool repeats = true;
  CFIndex order = 0;
  bool valid = true;                // under Lock()
  std::vector<CFRunLoopRef> loops;  // loops it is scheduled on (not retained)
};

struct __CFRunLoop final : public vxo::cf::Object {
  CFTypeID TypeID() const override { return RunLoopTypeID(); }
  struct SourceEntry {
    CFRunLoopSourceRef source;  // retained
    ModeSet modes;
  };
  struct TimerEntry {
    CFRunLoopTimerRef timer;  // retained
    ModeSet modes;
  };
  struct ObserverEntry {
    CFRunLoopObserverRef observer;  // retained
    ModeSet modes;
  };

  std::condition_variable_any wake;
  // Remembers a wake that comes while the loop is busy and not waiting on the condition. The run
  // checks it before sleeping and makes another pass, so the wake is not lost.
  bool wakeRequested = false;
  bool stopRequested = false;
  bool waiting = false;
  int runDepth = 0;
  std::vector<CFTypeRef> commonModes;  // retained; the default mode is always common
  std::vector<SourceEntry> sources;
  std::vector<TimerEntry> timers;
  std::vector<ObserverEntry> observers;

  // Answers false for the common-modes name itself, which CFRunLoopAddCommonMode refuses to store.
  // The Contains functions therefore test the entry's common flag directly when asked about that
  // name.
  bool IsCommon(CFRunLoopMode mode) const {
    if (CFEqual(mode, kCFRunLoopDefaultMode)) return true;
    for (CFTypeRef m : commonModes)
      if (CFEqual(m, mode)) return true;
    return false;
  }
  // An entry matches when it names the mode directly, or when it was added under the common modes
  // and this loop counts the mode as common. Since this is worked out on each call,
  // CFRunLoopAddCommonMode also reaches entries added earlier.
  bool InMode(const ModeSet& set, CFRunLoopMode mode) const {
    if (set.common && IsCommon(mode)) return true;
    for (CFTypeRef m : set.modes)
      if (CFEqual(m, mode)) return true;
    return false;
  }
  // Decides whether a run has anything to live for. Observers do not count, so a mode holding only
  // observers finishes at once.
  bool HasItems(CFRunLoopMode mode) const {
    for (const auto& e : sources)
      if (InMode(e.modes, mode)) return true;
    for (const auto& e : timers)
      if (e.timer->valid && InMode(e.modes, mode)) return true;
    return false;
  }
  bool AnySignalled(CFRunLoopMode mode) const {
    for (const auto& e : sources)
      if (e.source->signalled && InMode(e.modes, mode)) return true;
    return false;
  }
  uint64_t NextTimer(CFRunLoopMode mode) const {
    uint64_t next = kNever;
    for (const auto& e : timers)
      if (e.timer->valid && InMode(e.modes, mode)) next = std::min(next, e.timer->nextFire);
    return next;
  }
  // How long a wait may last before some timer is later than its
  // tolerance allows; every timer due by then fires in that one pass.
  uint64_t NextTimerWake(CFRunLoopMode mode) const {
    uint64_t next = kNever;
    for (const auto& e : timers)
      if (e.timer->valid && InMode(e.modes, mode))
        next = std::min(next, SaturatingAdd(e.timer->nextFire, e.timer->toleranceNanos));
    return next;
  }
  // Drops every entry; used when the owning thread ends.
  void ClearAll() {
    for (auto& e : sources) {
      auto& l = e.source->loops;
      l.erase(std::remove(l.begin(), l.end(), this), l.end());
      e.modes.Clear();
      CFRelease(e.source);
    }
    sources.clear();
    for (auto& e : timers) {
      e.timer->loop = nullptr;
      e.modes.Clear();
      CFRelease(e.timer);
    }
    timers.clear();
    for (auto& e : observers) {
      auto& l = e.observer->loops;
      l.erase(std::remove(l.begin(), l.end(), this), l.end());
      e.modes.Clear();
      CFRelease(e.observer);
    }
    observers.clear();
    for (CFTypeRef m : commonModes) CFRelease(m);
    commonModes.clear();
  }
};

namespace {

CFRunLoopRef gMainLoop = nullptr;  // under Lock(); never released

// Whichever thread asks first creates the main loop, so another thread may add work to it before
// the main thread has called CFRunLoopGetCurrent.
CFRunLoopRef MainLoopLocked() {
  if (gMainLoop == nullptr) gMainLoop = new __CFRunLoop;
  return gMainLoop;
}

// Holds a thread's loop; a loop of a thread other than the main one is
// emptied and released when its thread ends.
struct ThreadLoop {
  CFRunLoopRef loop = nullptr;
  ~ThreadLoop() {
    if (loop == nullptr) return;
    {
      std::lock_guard<std::mutex> guard(Lock());
      // The main loop is shared through gMainLoop and may still be used by other threads, so it
      // outlives this holder.
      if (loop == gMainLoop) return;
      loop->ClearAll();
    }
    CFRelease(loop);
  }
};
thread_local ThreadLoop tThreadLoop;

// Sets the flag before notifying, both under the lock, so the wait's condition sees the request.
// All waiters are notified because the flag, not the notification, decides who goes on.
void NotifyLocked(CFRunLoopRef rl) {
  rl->wakeRequested = true;
  rl->wake.notify_all();
}

// Calls the loop's observers of the activity in the mode, lowest order
// first, with the lock released; false when there were none.
bool CallObserversLocked(CFRunLoopRef rl, CFRunLoopMode mode, CFRunLoopActivity activity,
                         std::unique_lock<std::mutex>& lock) {
  // Works on a retained copy of the matching observers, because callbacks run unlocked and may
  // add, remove or release observers, which would upset a walk over the live list.
  std::vector<CFRunLoopObserverRef> due;
  for (const auto& e : rl->observers)
    if (e.observer->valid && (e.observer->activities & activity) != 0 && rl->InMode(e.modes, mode))
      due.push_back(static_cast<CFRunLoopObserverRef>(const_cast<void*>(CFRetain(e.observer))));
  if (due.empty()) return false;
  // The stable sort keeps observers of equal order in the sequence in which they were added.
  std::stable_sort(due.begin(), due.end(), [](auto a, auto b) { return a->order < b->order; });
  lock.unlock();
  for (CFRunLoopObserverRef o : due) {
    // An earlier observer may have ended this one.
    if (CFRunLoopObserverIsValid(o) && o->callout != nullptr) o->callout(o, activity, o->context.info);
    // Invalidating takes the lock itself, so it must happen while the lock is released. A one-shot
    // observer is thereby removed from every loop and mode it was added to.
    if (!o->repeats) CFRunLoopObserverInvalidate(o);
    CFRelease(o);
  }
  lock.lock();
  // True tells the caller that the lock was dropped meanwhile, so whatever it read before may be
  // out of date.
  return true;
}

}  // namespace

CFTypeID CFRunLoopGetTypeID() { return RunLoopTypeID(); }

CFRunLoopRef CFRunLoopGetCurrent() {
  // No lock is needed for this test, as the variable belongs to the calling thread. The lock below
  // guards the shared main loop pointer. The returned loop is not retained for the caller.
  if (tThreadLoop.loop == nullptr) {
    std::lock_guard<std::mutex> guard(Lock());
    tThreadLoop.loop = IsMainThread() ? MainLoopLocked() : new __CFRunLoop;
  }
  return tThreadLoop.loop;
}

CFRunLoopRef CFRunLoopGetMain() {
  std::lock_guard<std::mutex> guard(Lock());
  return MainLoopLocked();
}

void CFRunLoopAddCommonMode(CFRunLoopRef rl, CFRunLoopMode mode) {
  if (rl == nullptr || mode == nullptr || CFEqual(mode, kCFRunLoopCommonModes)) return;
  std::lock_guard<std::mutex> guard(Lock());
  if (!rl->IsCommon(mode)) rl->commonModes.push_back(CFRetain(mode));
  // Entries added under the common modes may now match the mode being run, so a sleeping loop has
  // to look again.
  NotifyLocked(rl);
}

void CFRunLoopStop(CFRunLoopRef rl) {
  if (rl == nullptr) return;
  std::lock_guard<std::mutex> guard(Lock());
  // The request stays set until a run takes it. Stopping an idle loop therefore makes its next run
  // return kCFRunLoopRunStopped before serving anything, and with nested runs the innermost one
  // takes the request and the outer ones go on.
  rl->stopRequested = true;
  NotifyLocked(rl);
}

void CFRunLoopWakeUp(CFRunLoopRef rl) {
  if (rl == nullptr) return;
  std::lock_guard<std::mutex> guard(Lock());
  NotifyLocked(rl);
}

Boolean CFRunLoopIsWaiting(CFRunLoopRef rl) {
  std::lock_guard<std::mutex> guard(Lock());
  return rl != nullptr && rl->waiting;
}

// Each pass serves timers, then sources, then checks the time, and only then considers sleeping.
// With seconds of 0 the deadline equals the start, so the run makes one pass over what is ready
// and returns kCFRunLoopRunTimedOut without waiting, unless an earlier exit applies.
CFRunLoopRunResult CFRunLoopRunInMode(CFRunLoopMode mode, CFTimeInterval seconds,
                                      Boolean returnAfterSourceHandled) {
  CFRunLoopRef rl = CFRunLoopGetCurrent();
  const uint64_t start = vxo::clock::Now();
  const uint64_t length = NanosOf(seconds);
  const uint64_t deadline = SaturatingAdd(start, length);
  // Told apart from a finite run because a virtual clock may jump to a finite deadline but has
  // nowhere to jump to when there is none.
  const bool forever = length == kNever;

  std::unique_lock<std::mutex> lock(Lock());
  ++rl->runDepth;
  CFRunLoopRunResult result = kCFRunLoopRunTimedOut;
  for (;;) {
    if (rl->stopRequested) {
      rl->stopRequested = false;
      result = kCFRunLoopRunStopped;
      break;
    }
    // Checked on every pass, not just on entry, because a callback may have removed the last
    // source or timer.
    if (!rl->HasItems(mode)) {
      result = kCFRunLoopRunFinished;
      break;
    }

    // Timers that were due when the pass began, earliest first, each at
    // most once a pass: a timer whose callout outlasts its interval would
    // otherwise be due again at once and keep sources and events from ever
    // being served. Each is fired with the lock released; its next date is
    // set before the callout so that a callout that re-arms the timer wins.
    const uint64_t passStart = vxo::clock::Now();
    // Searches the whole list again for each firing, since callouts run unlocked and may change
    // it. Dates are compared with passStart, not with the current time, so timers that fall due
    // during a callout wait for the next pass. Equal dates go by order, and equal orders by
    // position in the list.
    for (;;) {
      const uint64_t now = vxo::clock::Now();
      CFRunLoopTimerRef due = nullptr;
      for (const auto& e : rl->timers) {
        CFRunLoopTimerRef t = e.timer;
        if (!t->valid || t->nextFire > passStart || !rl->InMode(e.modes, mode)) continue;
        if (due == nullptr || t->nextFire < due->nextFire ||
            (t->nextFire == due->nextFire && t->order < due->order))
          due = t;
      }
      if (due == nullptr) break;
      const uint64_t fired = due->nextFire;
      if (due->intervalNanos > 0) {
        const uint64_t interval = due->intervalNanos;
        // The grid is where the firing should have been, which may be earlier than the actual date
        // after a catch-up. Measuring lateness from it keeps delays from adding up.
        const uint64_t grid = std::min(due->gridFire, fired);
        const uint64_t behind = now > grid ? now - grid : 0;
        if (due->keepsRate && behind < 2 * interval) {
          // The next firing of the grid, but not sooner than half an
          // interval from now: a late timer catches up without a burst.
          due->gridFire = SaturatingAdd(grid, interval);
          // Example with an interval of 10: the firing planned for 100 runs at 115, so the grid
          // moves to 110 and the next firing to max(110, 115 + 5) = 120. At 120 the grid becomes
          // 120 and the next firing 125; at 125 the grid becomes 130 and the next firing 130. The
          // timer is back on its grid with no firing lost.
          due->nextFire = std::max(due->gridFire, SaturatingAdd(now, interval / 2));
        } else {
          // Whole intervals past the firing, skipping those already missed.
          const uint64_t missed = behind / interval;
          // Example with an interval of 10: the firing planned for 100 runs at 125, so 25 / 10
          // gives 2 missed and the next firing is 100 + 3 * 10 = 130. The firings for 110 and 120
          // are dropped.
          due->nextFire = due->gridFire = SaturatingAdd(grid, (missed + 1) * interval);
        }
      } else {
        due->nextFire = due->gridFire = kNever;
      }
      // The callout may remove or invalidate the timer, which drops the loop's reference; this one
      // keeps the object alive until the lines after the callout are done with it.
      CFRetain(due);
      lock.unlock();
      if (due->callout != nullptr) due->callout(due, due->context.info);
      // A timer without an interval ends after its callout. Its date was set to kNever beforehand,
      // so a nested run started by the callout does not fire it a second time.
      if (due->intervalNanos == 0) CFRunLoopTimerInvalidate(due);
      CFRelease(due);
      lock.lock();
    }

    // Signalled sources, lowest order first.
    bool handled = false;
    for (;;) {
      CFRunLoopSourceRef ready = nullptr;
      for (const auto& e : rl->sources) {
        CFRunLoopSourceRef s = e.source;
        if (!s->signalled || !s->valid || !rl->InMode(e.modes, mode)) continue;
        if (ready == nullptr || s->order < ready->order) ready = s;
      }
      if (ready == nullptr) break;
      // Cleared before perform runs, so that a signal sent during the callback is kept and served
      // by another turn of this loop. Clearing it afterwards would lose that signal.
      ready->signalled = false;
      CFRetain(ready);
      lock.unlock();
      if (ready->context.perform != nullptr) ready->context.perform(ready->context.info);
      CFRelease(ready);
      lock.lock();
      handled = true;
      if (returnAfterSourceHandled) break;
    }
    // Comes before the stop check, so a stop asked for by the source's callback remains set for
    // the next run on this loop.
    if (handled && returnAfterSourceHandled) {
      result = kCFRunLoopRunHandledSource;
      break;
    }
    if (rl->stopRequested) continue;

    const uint64_t now = vxo::clock::Now();
    if (now >= deadline) {
      result = kCFRunLoopRunTimedOut;
      break;
    }
    // CFRunLoopSourceSignal sets no wake request, so signalled sources are checked separately.
    // Either one means another pass instead of sleep.
    if (rl->wakeRequested || rl->AnySignalled(mode)) {
      rl->wakeRequested = false;
      continue;
    }
    // Observers run before each intended sleep, so they may be called several times without a wait
    // in between when their own work sends the loop round again. The timer test after them uses
    // NextTimer, without tolerance: a timer already due is served at once.
    if (CallObserversLocked(rl, mode, kCFRunLoopBeforeWaiting, lock)) {
      // What the observers did may have made work or used up the time.
      const uint64_t after = vxo::clock::Now();
      if (rl->stopRequested || rl->wakeRequested || rl->AnySignalled(mode) || after >= deadline ||
          rl->NextTimer(mode) <= after)
        continue;
    }
    const uint64_t nextTimer = rl->NextTimerWake(mode);
    const uint64_t until = std::min(deadline, nextTimer);
    rl->waiting = true;
    // The one case left out is an endless run with no timer planned: there is no time to jump to,
    // so the thread must really wait for another thread to wake it.
    if (vxo::clock::IsVirtual() && (until != deadline || !forever)) {
      // Nothing to do until the next timer or the end of the run: move
      // the virtual clock there at once.
      lock.unlock();
      vxo::clock::SleepUntil(until);
      lock.lock();
    } else {
      // The condition is tested again after each notification, because condition variables may
      // wake without cause and the flags may have been set before the wait began.
      vxo::clock::WaitUntil(rl->wake, lock, until, [&] {
        return rl->wakeRequested || rl->stopRequested || rl->AnySignalled(mode);
      });
    }
    rl->waiting = false;
    // The request has done its work: the next pass looks at timers, sources and the stop flag
    // anyway, and leaving it set would only cause one more empty pass.
    rl->wakeRequested = false;
  }
  --rl->runDepth;
  return result;
}

void CFRunLoopRun() {
  CFRunLoopRunResult r;
  do {
    // 1.0e10 seconds is beyond kForeverSeconds, so NanosOf turns it into kNever and the run has no
    // deadline. It ends when the loop is stopped or has no sources or timers left in the default
    // mode.
    r = CFRunLoopRunInMode(kCFRunLoopDefaultMode, 1.0e10, false);
  } while (r != kCFRunLoopRunStopped && r != kCFRunLoopRunFinished);
}

// ---- sources

CFRunLoopSourceRef CFRunLoopSourceCreate(CFAllocatorRef, CFIndex order,
                                         CFRunLoopSourceContext* context) {
  if (context == nullptr || context->version != 0) return nullptr;
  auto* s = new __CFRunLoopSource;
  s->context = *context;
  s->order = order;
  // The pointer returned by retain replaces the caller's, and the destructor later passes that
  // same pointer to release. Without a retain callback the caller must keep info alive for as long
  // as the source may use it.
  if (s->context.retain != nullptr) s->context.info = const_cast<void*>(s->context.retain(context->info));
  return s;
}

void CFRunLoopAddSource(CFRunLoopRef rl, CFRunLoopSourceRef source, CFRunLoopMode mode) {
  if (rl == nullptr || source == nullptr || mode == nullptr) return;
  bool added = false;
  {
    std::lock_guard<std::mutex> guard(Lock());
    if (!source->valid) return;
    __CFRunLoop::SourceEntry* entry = nullptr;
    for (auto& e : rl->sources)
      if (e.source == source) entry = &e;
    if (entry == nullptr) {
      rl->sources.push_back({static_cast<CFRunLoopSourceRef>(const_cast<void*>(CFRetain(source))), {}});
      entry = &rl->sources.back();
      source->loops.push_back(rl);
    }
    added = entry->modes.Add(mode);
    NotifyLocked(rl);
  }
  // Called after the lock is released, since the callback may well signal the source or wake the
  // loop, and both take the lock.
  if (added && source->context.schedule != nullptr) source->context.schedule(source->context.info, rl, mode);
}

namespace {
// Removes a source entry's mode (or every mode when mode is null); returns
// the modes for which cancel must be called.
bool RemoveSourceLocked(CFRunLoopRef rl, CFRunLoopSourceRef source, CFRunLoopMode mode,
                        std::vector<CFTypeRef>* cancelled) {
  for (size_t i = 0; i < rl->sources.size(); ++i) {
    auto& e = rl->sources[i];
    if (e.source != source) continue;
    if (mode == nullptr) {
      if (e.modes.common) cancelled->push_back(CFRetain(kCFRunLoopCommonModes));
      for (CFTypeRef m : e.modes.modes) cancelled->push_back(CFRetain(m));
      e.modes.Clear();
    } else if (e.modes.Remove(mode)) {
      cancelled->push_back(CFRetain(mode));
    }
    if (e.modes.Empty()) {
      auto& l = source->loops;
      l.erase(std::remove(l.begin(), l.end(), rl), l.end());
      CFRelease(e.source);
      rl->sources.erase(rl->sources.begin() + long(i));
    }
    return true;
  }
  return false;
}
}  // namespace

void CFRunLoopRemoveSource(CFRunLoopRef rl, CFRunLoopSourceRef source, CFRunLoopMode mode) {
  if (rl == nullptr || source == nullptr || mode == nullptr) return;
  std::vector<CFTypeRef> cancelled;
  CFRetain(source);
  {
    std::lock_guard<std::mutex> guard(Lock());
    RemoveSourceLocked(rl, source, mode, &cancelled);
  }
  for (CFTypeRef m : cancelled) {
    if (source->context.cancel != nullptr) source->context.cancel(source->context.info, rl, m);
    CFRelease(m);
  }
  CFRelease(source);
}

// Asked about the common modes, it tells whether the source was added under that very name; asked
// about another mode, it tells whether the source would be served there, which includes being
// served through the common modes.
Boolean CFRunLoopContainsSource(CFRunLoopRef rl, CFRunLoopSourceRef source, CFRunLoopMode mode) {
  if (rl == nullptr || source == nullptr || mode == nullptr) return false;
  std::lock_guard<std::mutex> guard(Lock());
  for (const auto& e : rl->sources)
    if (e.source == source) return CFEqual(mode, kCFRunLoopCommonModes) ? e.modes.common : rl->InMode(e.modes, mode);
  return false;
}

// Only marks the source. A loop asleep on another thread is not notified, so the caller follows
// this with CFRunLoopWakeUp to have it served promptly. Signals do not add up: several before the
// source is served lead to one perform call.
void CFRunLoopSourceSignal(CFRunLoopSourceRef source) {
  if (source == nullptr) return;
  std::lock_guard<std::mutex> guard(Lock());
  if (source->valid) source->signalled = true;
}

void CFRunLoopSourceInvalidate(CFRunLoopSourceRef source) {
  if (source == nullptr) return;
  CFRetain(source);
  std::vector<std::pair<CFRunLoopRef, std::vector<CFTypeRef>>> cancels;
  {
    std::lock_guard<std::mutex> guard(Lock());
    source->valid = false;
    source->signalled = false;
    // A copy, because RemoveSourceLocked erases from source->loops while this walks over it.
    std::vector<CFRunLoopRef> loops = source->loops;
    for (CFRunLoopRef rl : loops) {
      std::vector<CFTypeRef> cancelled;
      RemoveSourceLocked(rl, source, nullptr, &cancelled);
      cancels.emplace_back(rl, std::move(cancelled));
    }
  }
  for (auto& [rl, modes] : cancels) {
    for (CFTypeRef m : modes) {
      if (source->context.cancel != nullptr) source->context.cancel(source->context.info, rl, m);
      CFRelease(m);
    }
  }
  CFRelease(source);
}

Boolean CFRunLoopSourceIsValid(CFRunLoopSourceRef source) {
  std::lock_guard<std::mutex> guard(Lock());
  return source != nullptr && source->valid;
}

CFIndex CFRunLoopSourceGetOrder(CFRunLoopSourceRef source) { return source == nullptr ? 0 : source->order; }

// ---- timers

namespace vxo::cf {

uint64_t HostTimeOfAbsoluteTime(CFAbsoluteTime t) {
  const double delta = t - CFAbsoluteTimeGetCurrent();
  const uint64_t now = vxo::clock::Now();
  // The negated comparison also sends NaN to kNever, so a timer with such a date does not fire.
  if (!(delta < kForeverSeconds)) return kNever;
  if (delta <= 0) {
    const uint64_t back = NanosOf(-delta);
    // Host time is unsigned, so a date before the clock's zero becomes 0 instead of wrapping to a
    // far future. With now at 5 s, a date 2 s ago gives 3 s and a date 9 s ago gives 0; both are
    // due at once.
    return back >= now ? 0 : now - back;
  }
  return SaturatingAdd(now, NanosOf(delta));
}

CFAbsoluteTime AbsoluteTimeOfHostTime(uint64_t host) {
  const uint64_t now = vxo::clock::Now();
  const CFAbsoluteTime current = CFAbsoluteTimeGetCurrent();
  // This far-off date lies beyond kForeverSeconds, so passing it back through
  // HostTimeOfAbsoluteTime soon after gives kNever again.
  if (host == kNever) return current + 1.0e10;
  if (host >= now) return current + double(host - now) * 1e-9;
  return current - double(now - host) * 1e-9;
}

void TimerSetNextFireHostTime(CFRunLoopTimerRef timer, uint64_t host) {
  if (timer == nullptr) return;
  std::lock_guard<std::mutex> guard(Lock());
  if (!timer->valid) return;
  // Moves the grid along with the date, so later firings of a repeating timer are counted from the
  // new date. The loop is then notified because its current sleep may have been planned for the
  // old one.
  timer->nextFire = timer->gridFire = host;
  if (timer->loop != nullptr) NotifyLocked(timer->loop);
}

void TimerSetKeepsRate(CFRunLoopTimerRef timer, bool keeps) {
  if (timer == nullptr) return;
  std::lock_guard<std::mutex> guard(Lock());
  timer->keepsRate = keeps;
}

}  // namespace vxo::cf

CFRunLoopTimerRef CFRunLoopTimerCreate(CFAllocatorRef, CFAbsoluteTime fireDate, CFTimeInterval interval,
                                       CFOptionFlags, CFIndex order, CFRunLoopTimerCallBack callout,
                                       CFRunLoopTimerContext* context) {
  auto* t = new __CFRunLoopTimer;
  t->callout = callout;
  if (context != nullptr) {
    t->context = *context;
    if (t->context.retain != nullptr) t->context.info = const_cast<void*>(t->context.retain(context->info));
  }
  t->order = order;
  t->interval = interval > 0 ? interval : 0;
  t->intervalNanos = NanosOf(t->interval);
  // Zero nanoseconds is how the run recognises a one-shot timer, so an interval too short to round
  // up, such as 1e-10 s, becomes 1 and still repeats.
  if (t->interval > 0 && t->intervalNanos == 0) t->intervalNanos = 1;
  t->nextFire = t->gridFire = vxo::cf::HostTimeOfAbsoluteTime(fireDate);
  return t;
}

void CFRunLoopAddTimer(CFRunLoopRef rl, CFRunLoopTimerRef timer, CFRunLoopMode mode) {
  if (rl == nullptr || timer == nullptr || mode == nullptr) return;
  std::lock_guard<std::mutex> guard(Lock());
  // A timer already on another loop is silently left there; it must be removed from all its modes
  // on that loop before it can move.
  if (!timer->valid || (timer->loop != nullptr && timer->loop != rl)) return;
  __CFRunLoop::TimerEntry* entry = nullptr;
  for (auto& e : rl->timers)
    if (e.timer == timer) entry = &e;
  if (entry == nullptr) {
    rl->timers.push_back({static_cast<CFRunLoopTimerRef>(const_cast<void*>(CFRetain(timer))), {}});
    entry = &rl->timers.back();
    timer->loop = rl;
  }
  entry->modes.Add(mode);
  NotifyLocked(rl);
}

namespace {
// Takes the timer out of its loop for one mode (or all, mode null). The
// caller releases the returned reference outside the lock.
CFRunLoopTimerRef RemoveTimerLocked(CFRunLoopRef rl, CFRunLoopTimerRef timer, CFRunLoopMode mode) {
  for (size_t i = 0; i < rl->timers.size(); ++i) {
    auto& e = rl->timers[i];
    if (e.timer != timer) continue;
    if (mode == nullptr)
      e.modes.Clear();
    else
      e.modes.Remove(mode);
    if (!e.modes.Empty()) return nullptr;
    timer->loop = nullptr;
    rl->timers.erase(rl->timers.begin() + long(i));
    // Hands over the reference the loop's list held, without releasing it, so the destructor's
    // callback cannot run under the lock. While other modes remain the result is null and the list
    // keeps its reference.
    return timer;
  }
  return nullptr;
}
}  // namespace

void CFRunLoopRemoveTimer(CFRunLoopRef rl, CFRunLoopTimerRef timer, CFRunLoopMode mode) {
  if (rl == nullptr || timer == nullptr || mode == nullptr) return;
  CFRunLoopTimerRef removed;
  {
    std::lock_guard<std::mutex> guard(Lock());
    removed = RemoveTimerLocked(rl, timer, mode);
  }
  if (removed != nullptr) CFRelease(removed);
}

Boolean CFRunLoopContainsTimer(CFRunLoopRef rl, CFRunLoopTimerRef timer, CFRunLoopMode mode) {
  if (rl == nullptr || timer == nullptr || mode == nullptr) return false;
  std::lock_guard<std::mutex> guard(Lock());
  for (const auto& e : rl->timers)
    if (e.timer == timer) return CFEqual(mode, kCFRunLoopCommonModes) ? e.modes.common : rl->InMode(e.modes, mode);
  return false;
}

void CFRunLoopTimerSetNextFireDate(CFRunLoopTimerRef timer, CFAbsoluteTime fireDate) {
  vxo::cf::TimerSetNextFireHostTime(timer, vxo::cf::HostTimeOfAbsoluteTime(fireDate));
}

CFAbsoluteTime CFRunLoopTimerGetNextFireDate(CFRunLoopTimerRef timer) {
  if (timer == nullptr) return 0;
  uint64_t next;
  {
    std::lock_guard<std::mutex> guard(Lock());
    next = timer->nextFire;
  }
  return vxo::cf::AbsoluteTimeOfHostTime(next);
}

CFTimeInterval CFRunLoopTimerGetInterval(CFRunLoopTimerRef timer) { return timer == nullptr ? 0 : timer->interval; }

Boolean CFRunLoopTimerDoesRepeat(CFRunLoopTimerRef timer) { return timer != nullptr && timer->interval > 0; }

void CFRunLoopTimerInvalidate(CFRunLoopTimerRef timer) {
  if (timer == nullptr) return;
  CFRunLoopTimerRef removed = nullptr;
  {
    std::lock_guard<std::mutex> guard(Lock());
    // Makes a second call harmless, for instance when a one-shot timer's callout invalidates the
    // timer and the run does so again afterwards.
    if (!timer->valid) return;
    timer->valid = false;
    if (timer->loop != nullptr) removed = RemoveTimerLocked(timer->loop, timer, nullptr);
  }
  if (removed != nullptr) CFRelease(removed);
}

void CFRunLoopTimerSetTolerance(CFRunLoopTimerRef timer, CFTimeInterval tolerance) {
  if (timer == nullptr) return;
  std::lock_guard<std::mutex> guard(Lock());
  timer->toleranceNanos = NanosOf(tolerance);
  // The loop may be sleeping until the old limit; a smaller tolerance means it has to wake sooner.
  if (timer->loop != nullptr) NotifyLocked(timer->loop);
}

CFTimeInterval CFRunLoopTimerGetTolerance(CFRunLoopTimerRef timer) {
  if (timer == nullptr) return 0;
  std::lock_guard<std::mutex> guard(Lock());
  return double(timer->toleranceNanos) * 1e-9;
}

Boolean CFRunLoopTimerIsValid(CFRunLoopTimerRef timer) {
  std::lock_guard<std::mutex> guard(Lock());
  return timer != nullptr && timer->valid;
}

CFAbsoluteTime CFRunLoopGetNextTimerFireDate(CFRunLoopRef rl, CFRunLoopMode mode) {
  if (rl == nullptr || mode == nullptr) return 0;
  uint64_t next;
  {
    std::lock_guard<std::mutex> guard(Lock());
    // The planned date without tolerance, so the loop may in fact wake later than the result. When
    // no timer in the mode has a planned firing, the result is 0.
    next = rl->NextTimer(mode);
  }
  return next == kNever ? 0 : vxo::cf::AbsoluteTimeOfHostTime(next);
}

// ---- observers

CFRunLoopObserverRef CFRunLoopObserverCreate(CFAllocatorRef, CFOptionFlags activities, Boolean repeats, CFIndex order,
                                             CFRunLoopObserverCallBack callout, CFRunLoopObserverContext* context) {
  auto* o = new __CFRunLoopObserver;
  o->callout = callout;
  if (context != nullptr) {
    o->context = *context;
    if (o->context.retain != nullptr) o->context.info = const_cast<void*>(o->context.retain(context->info));
  }
  o->activities = activities;
  o->repeats = repeats;
  o->order = order;
  return o;
}

// Does not wake the loop: an observer gives a sleeping loop nothing to do, and it is seen the next
// time observers are collected.
void CFRunLoopAddObserver(CFRunLoopRef rl, CFRunLoopObserverRef observer, CFRunLoopMode mode) {
  if (rl == nullptr || observer == nullptr || mode == nullptr) return;
  std::lock_guard<std::mutex> guard(Lock());
  if (!observer->valid) return;
  __CFRunLoop::ObserverEntry* entry = nullptr;
  for (auto& e : rl->observers)
    if (e.observer == observer) entry = &e;
  if (entry == nullptr) {
    rl->observers.push_back({static_cast<CFRunLoopObserverRef>(const_cast<void*>(CFRetain(observer))), {}});
    entry = &rl->observers.back();
    observer->loops.push_back(rl);
  }
  entry->modes.Add(mode);
}

namespace {
// Removes an observer entry's mode (every mode when mode is null).
void RemoveObserverLocked(CFRunLoopRef rl, CFRunLoopObserverRef observer, CFRunLoopMode mode) {
  for (size_t i = 0; i < rl->observers.size(); ++i) {
    auto& e = rl->observers[i];
    if (e.observer != observer) continue;
    if (mode == nullptr)
      e.modes.Clear();
    else
      e.modes.Remove(mode);
    if (e.modes.Empty()) {
      auto& l = observer->loops;
      l.erase(std::remove(l.begin(), l.end(), rl), l.end());
      CFRelease(e.observer);
      rl->observers.erase(rl->observers.begin() + long(i));
    }
    return;
  }
}
}  // namespace

void CFRunLoopRemoveObserver(CFRunLoopRef rl, CFRunLoopObserverRef observer, CFRunLoopMode mode) {
  if (rl == nullptr || observer == nullptr || mode == nullptr) return;
  std::lock_guard<std::mutex> guard(Lock());
  RemoveObserverLocked(rl, observer, mode);
}

Boolean CFRunLoopContainsObserver(CFRunLoopRef rl, CFRunLoopObserverRef observer, CFRunLoopMode mode) {
  if (rl == nullptr || observer == nullptr || mode == nullptr) return false;
  std::lock_guard<std::mutex> guard(Lock());
  for (const auto& e : rl->observers)
    if (e.observer == observer) return CFEqual(mode, kCFRunLoopCommonModes) ? e.modes.common : rl->InMode(e.modes, mode);
  return false;
}

void CFRunLoopObserverInvalidate(CFRunLoopObserverRef observer) {
  if (observer == nullptr) return;
  // Keeps the observer alive while its entries are released under the lock, so that its
  // destructor, which may call context.release, runs only after the lock is free. As with sources,
  // the loops are copied because each removal changes the list.
  CFRetain(observer);
  {
    std::lock_guard<std::mutex> guard(Lock());
    observer->valid = false;
    std::vector<CFRunLoopRef> loops = observer->loops;
    for (CFRunLoopRef rl : loops) RemoveObserverLocked(rl, observer, nullptr);
  }
  CFRelease(observer);
}

Boolean CFRunLoopObserverIsValid(CFRunLoopObserverRef observer) {
  std::lock_guard<std::mutex> guard(Lock());
  return observer != nullptr && observer->valid;
}
