// Work loops and their event sources: a thread per work loop that runs the
// actions of its timers one at a time under the loop's gate, a command gate
// through which other threads run an action under that same gate, and
// timers armed in microseconds or milliseconds on the platform clock (on
// the virtual clock a timer fires once the clock has been moved past it).
// Sources are retained while added. Any thread.
#pragma once

#include <condition_variable>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/kernel/OSObject.h"
#include "platform/kernel/IOTypes.h"

class IOWorkLoop;

class IOEventSource : public OSObject {
 public:
  virtual void enable();
  virtual void disable();
  bool isEnabled() const;
  IOWorkLoop* getWorkLoop() const { return fWorkLoop; }
  OSObject* getOwner() const { return fOwner; }

 protected:
  friend class IOWorkLoop;
  OSObject* fOwner = nullptr;  // not retained: the owner holds the source
  IOWorkLoop* fWorkLoop = nullptr;
  bool fEnabled = true;  // under the loop's lock once added
};

class IOTimerEventSource : public IOEventSource {
  OSDeclareDefaultStructors(IOTimerEventSource)
 public:
  typedef void (*Action)(OSObject* owner, IOTimerEventSource* sender);
  static IOTimerEventSource* timerEventSource(OSObject* owner, Action action);
  // Arms the timer that far from now, in place of an earlier arming;
  // kIOReturnNoResources while it is on no work loop.
  IOReturn setTimeoutUS(UInt32 microseconds);
  IOReturn setTimeoutMS(UInt32 milliseconds);
  void cancelTimeout();
  void disable() override;  // also cancels

 private:
  friend class IOWorkLoop;
  IOTimerEventSource() = default;
  IOReturn SetTimeoutNanos(uint64_t nanos);
  Action fAction = nullptr;
  uint64_t fDeadline = 0;  // host nanoseconds; 0 while not armed
};

class IOCommandGate : public IOEventSource {
  OSDeclareDefaultStructors(IOCommandGate)
 public:
  typedef IOReturn (*Action)(OSObject* owner, void* arg0, void* arg1, void* arg2, void* arg3);
  static IOCommandGate* commandGate(OSObject* owner, Action action = nullptr);
  // Runs action (or the gate's own) on the caller's thread under the work
  // loop's gate; kIOReturnNotReady while the gate is on no work loop.
  IOReturn runAction(Action action, void* arg0 = nullptr, void* arg1 = nullptr, void* arg2 = nullptr,
                     void* arg3 = nullptr);
  IOReturn runCommand(void* arg0 = nullptr, void* arg1 = nullptr, void* arg2 = nullptr, void* arg3 = nullptr);

 private:
  IOCommandGate() = default;
  Action fAction = nullptr;
};

class IOWorkLoop : public OSObject {
  OSDeclareDefaultStructors(IOWorkLoop)
 public:
  static IOWorkLoop* workLoop();
  IOReturn addEventSource(IOEventSource* source);
  // Waits for the source's action when it runs on another thread.
  IOReturn removeEventSource(IOEventSource* source);
  // The gate: recursive, held while an action runs.
  void closeGate() { fGate.lock(); }
  void openGate() { fGate.unlock(); }
  bool onThread() const { return std::this_thread::get_id() == fThread.get_id(); }
  // True once no timer of the loop is due and no action runs; waits up to
  // a millisecond of real time for that.
  bool WaitIdle();

 protected:
  void free() override;

 private:
  friend class IOTimerEventSource;
  friend class IOEventSource;
  IOWorkLoop() = default;
  void Run();
  bool Idle();  // fMutex held
  void Changed();  // fMutex held

  std::mutex fMutex;
  std::condition_variable_any fWake;
  std::recursive_mutex fGate;
  std::vector<IOEventSource*> fSources;
  IOEventSource* fRunning = nullptr;
  uint64_t fGeneration = 0;
  bool fStopping = false;
  bool fDeleteOnExit = false;
  std::thread fThread;
};

namespace vxo::kernel {
// Waits until every work loop has run each timer that is due on the
// platform clock and is not running one: for tests on the virtual clock,
// after they move it.
void SettleWorkLoops();
}  // namespace vxo::kernel
