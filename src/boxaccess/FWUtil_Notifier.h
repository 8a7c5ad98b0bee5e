// The hot-plug thread: watches the registry for the boxes' FireWire
// devices and units, opens and adds each new one (VXOAddVXOUnit), removes
// a box whose service terminates or asks to close, and the box events
// ('VXOh') it posts to the main event queue. A service whose box cannot be
// opened while the service lives on (the box is away for a moment as it
// is matched) is tried again until it opens or terminates, so that no box
// back on the bus stays unknown. One notifier per process,
// made by VXOAPIStart, deleted by VXOAPITerminate; both on the main thread.
#pragma once

#include <condition_variable>
#include <map>
#include <mutex>
#include <set>
#include <thread>

#include "boxaccess/VXODriverReference.h"

// Box events: class 'VXOh', parameters 'vxoC' (the head connection),
// 'vxoU' (the unique ID, 4 bytes), 'vxoR' (the head connection's added
// reference); the connection and the reference are pointer-wide.
constexpr UInt32 kVXOBoxEventClass = 'VXOh';
enum : UInt32 { kVXOBoxEventAdded = 0, kVXOBoxEventRemoved = 1, kVXOBoxEventSRChanged = 2 };
constexpr UInt32 kVXOEventParamConnection = 'vxoC';
constexpr UInt32 kVXOEventParamUniqueID = 'vxoU';
constexpr UInt32 kVXOEventParamReference = 'vxoR';

// Posts a box event naming the head connection; nothing without one.
void VXOPostBoxEvent(UInt32 kind, UInt32 uniqueID);

// How long VXOAPIStart waits for the hot-plug thread to announce the boxes
// already attached (on the platform clock).
constexpr UInt64 kVXOStartTimeoutNanos = 30ull * 1000000000ull;

// 0; -108 when the notifier or its thread cannot be made or its thread
// fails before it runs; -1 when the thread does not report running in
// kVXOStartTimeoutNanos.
OSStatus VXOAPIStart();

class FWUtil_Notifier {
 public:
  FWUtil_Notifier();
  virtual ~FWUtil_Notifier();
  FWUtil_Notifier(const FWUtil_Notifier&) = delete;
  FWUtil_Notifier& operator=(const FWUtil_Notifier&) = delete;

  Boolean QueryIsNotifyerRunning();
  // Waits until running or failed or the deadline (host time); the running flag.
  Boolean WaitUntilRunning(UInt64 deadline);
  Boolean QueryFailed();

  static void main(FWUtil_Notifier* notifier);
  static void DeviceAddedCallback(void* notifier, io_iterator_t iterator);
  static void DeviceInterestCallback(void* notifier, io_service_t service, natural_t messageType, void* argument);

  // Test hook: the thread body fails at its first step, as when its
  // dictionaries cannot be made.
  static bool sFailThreadBodyForTesting;

 private:
  void Run();
  void Stop();
  void ForgetService(io_service_t service);
  // A box suspended by the bus that does not answer has left: its unit is
  // removed, and added again (probed anew) when the same service resumes.
  void SuspendedOrResumed(io_service_t service, bool resumed);
  // Opens, registers and adds the service's box; the service's reference
  // is the notifier's from here on.
  void AddService(io_service_t service);
  // Keeps a service whose box did not open for another try.
  void KeepForRetry(io_service_t service);
  static void RetryTimerCallback(CFRunLoopTimerRef timer, void* notifier);

  std::map<io_service_t, io_object_t> fInterestNotifications;
  std::map<io_service_t, VXODriverReference*> fRecords;
  std::set<io_service_t> fAway;     // in fRecords, unit removed until the service resumes
  std::set<io_service_t> fRetries;  // alive, not opened yet; with an interest notification
  CFRunLoopTimerRef fRetryTimer = nullptr;
  IONotificationPortRef fNotificationPort = nullptr;
  std::thread fThread;
  std::mutex fMutex;
  std::condition_variable_any fChanged;
  bool fRunning = false;
  bool fFailed = false;
  bool fStopping = false;
  CFRunLoopRef fRunLoop = nullptr;
  io_iterator_t fDeviceIterator = 0;
  io_iterator_t fUnitIterator = 0;
};

extern CFRunLoopRef gFWNotifierRef;
