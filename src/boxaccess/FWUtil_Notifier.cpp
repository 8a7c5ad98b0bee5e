#include "boxaccess/FWUtil_Notifier.h"

#include <system_error>
#include <vector>

#include "boxaccess/CIOFireWireDeviceInterface.h"
#include "boxaccess/VXOProbe.h"
#include "framework/KDXDebug.h"
#include "platform/carbon/CarbonEvents.h"
#include "platform/cf/CFNumber.h"
#include "platform/core/Clock.h"

CFRunLoopRef gFWNotifierRef = nullptr;
bool FWUtil_Notifier::sFailThreadBodyForTesting = false;

namespace {

FWUtil_Notifier* gNotifier = nullptr;

constexpr SInt32 kCompanyID = 705698;  // 0x0AC4A2: vendor and unit spec ID
constexpr SInt32 kUnitSWVersion = 1;
// How often a service whose box did not open is tried again.
constexpr CFTimeInterval kRetryIntervalSeconds = 0.25;

void SetNumber(CFMutableDictionaryRef dict, const char* key, SInt32 value) {
  CFStringRef k = CFStringCreateWithCString(nullptr, key, kCFStringEncodingUTF8);
  CFNumberRef v = CFNumberCreate(nullptr, kCFNumberSInt32Type, &value);
  CFDictionarySetValue(dict, k, v);
  CFRelease(k);
  CFRelease(v);
}

// Frees a record that is not (or no longer) in the unit list, with its device.
void DisposeRecord(VXODriverReference* record) {
  if (record->fDevice) {
    record->fDevice->RemoveCallbackDispatcherFromRunLoop();
    record->fDevice->Close();
    delete record->fDevice;
    record->fDevice = nullptr;
  }
  if (record->fConfigDirectory) {
    (*record->fConfigDirectory)->Release(record->fConfigDirectory);
    record->fConfigDirectory = nullptr;
  }
  VXOFreeDriverReference(record);
}

}  // namespace

void VXOPostBoxEvent(UInt32 kind, UInt32 uniqueID) {
  VXODriverLock lock;
  if (gContext == nullptr || gContext->firstConnection == nullptr) return;
  VXOConnection* connection = gContext->firstConnection;
  uintptr_t reference = connection->addedReference;
  EventRef event = nullptr;
  if (CreateEvent(nullptr, kVXOBoxEventClass, kind, GetCurrentEventTime(), kEventAttributeNone, &event) != noErr) {
    return;
  }
  SetEventParameter(event, kVXOEventParamConnection, kVXOEventParamConnection, sizeof connection, &connection);
  SetEventParameter(event, kVXOEventParamUniqueID, kVXOEventParamUniqueID, sizeof uniqueID, &uniqueID);
  SetEventParameter(event, kVXOEventParamReference, kVXOEventParamReference, sizeof reference, &reference);
  PostEventToQueue(GetMainEventQueue(), event,
                   kind == kVXOBoxEventSRChanged ? kEventPriorityHigh : kEventPriorityStandard);
  ReleaseEvent(event);
}

FWUtil_Notifier::FWUtil_Notifier() {
  try {
    fThread = std::thread(&FWUtil_Notifier::main, this);
  } catch (const std::system_error&) {
    std::lock_guard<std::mutex> lock(fMutex);
    fFailed = true;
  }
}

FWUtil_Notifier::~FWUtil_Notifier() {
  Stop();
  if (fThread.joinable()) fThread.join();
}

void FWUtil_Notifier::Stop() {
  std::lock_guard<std::mutex> lock(fMutex);
  fStopping = true;
  fRunning = false;
  if (fRunLoop) CFRunLoopStop(fRunLoop);
  fChanged.notify_all();
}

Boolean FWUtil_Notifier::QueryIsNotifyerRunning() {
  std::lock_guard<std::mutex> lock(fMutex);
  return fRunning;
}

Boolean FWUtil_Notifier::QueryFailed() {
  std::lock_guard<std::mutex> lock(fMutex);
  return fFailed;
}

Boolean FWUtil_Notifier::WaitUntilRunning(UInt64 deadline) {
  std::unique_lock<std::mutex> lock(fMutex);
  vxo::clock::WaitUntil(fChanged, lock, deadline, [&] { return fRunning || fFailed; });
  return fRunning;
}

void FWUtil_Notifier::main(FWUtil_Notifier* notifier) { notifier->Run(); }

void FWUtil_Notifier::Run() {
  // 1.
  if (sFailThreadBodyForTesting) {
    std::lock_guard<std::mutex> lock(fMutex);
    fFailed = true;
    fChanged.notify_all();
    return;
  }
  CFRunLoopRef runLoop = CFRunLoopGetCurrent();
  // 2.
  mach_port_t master = 0;
  bool portOK = IOMasterPort(MACH_PORT_NULL, &master) == KERN_SUCCESS;
  if (portOK) {
    fNotificationPort = IONotificationPortCreate(master);
    if (fNotificationPort == nullptr) {
      dprintf("(!) Failed to create notification port!\n");
      portOK = false;
    }
  }
  if (portOK) {
    // 3. Devices.
    CFMutableDictionaryRef devices = IOServiceMatching("IOFireWireDevice");
    if (devices) SetNumber(devices, "Vendor_ID", kCompanyID);
    if (devices && IOServiceAddMatchingNotification(fNotificationPort, kIOMatchedNotification, devices,
                                                    DeviceAddedCallback, this, &fDeviceIterator) == kIOReturnSuccess) {
      DeviceAddedCallback(this, fDeviceIterator);
    }
    // 4. Units.
    CFMutableDictionaryRef units = IOServiceMatching("IOFireWireUnit");
    if (units) {
      SetNumber(units, "Unit_Spec_ID", kCompanyID);
      SetNumber(units, "Unit_SW_Version", kUnitSWVersion);
    }
    if (units && IOServiceAddMatchingNotification(fNotificationPort, kIOMatchedNotification, units,
                                                  DeviceAddedCallback, this, &fUnitIterator) == kIOReturnSuccess) {
      DeviceAddedCallback(this, fUnitIterator);
      CFRunLoopAddSource(runLoop, IONotificationPortGetRunLoopSource(fNotificationPort), kCFRunLoopDefaultMode);
    }
  }
  // 5.
  {
    std::lock_guard<std::mutex> lock(fMutex);
    gFWNotifierRef = runLoop;
    fRunLoop = runLoop;
    if (!fStopping) fRunning = true;
    fChanged.notify_all();
  }
  for (;;) {
    {
      std::unique_lock<std::mutex> lock(fMutex);
      if (fStopping) break;
    }
    CFRunLoopRunResult r = CFRunLoopRunInMode(kCFRunLoopDefaultMode, 1.0e10, false);
    if (r == kCFRunLoopRunFinished) {
      // An empty run loop: nothing will arrive; wait to be stopped.
      std::unique_lock<std::mutex> lock(fMutex);
      fChanged.wait(lock, [&] { return fStopping; });
    }
  }
  // Leaving: no more notifications, no more records of ours.
  if (fDeviceIterator) IOObjectRelease(fDeviceIterator);
  if (fUnitIterator) IOObjectRelease(fUnitIterator);
  for (auto& n : fInterestNotifications) IOObjectRelease(n.second);
  fInterestNotifications.clear();
  // Records of boxes away are in no unit list, which frees the others.
  for (io_service_t service : fAway) {
    VXODriverLock lock;
    DisposeRecord(fRecords[service]);
  }
  fAway.clear();
  for (auto& r : fRecords) IOObjectRelease(r.first);
  fRecords.clear();
  for (io_service_t service : fRetries) IOObjectRelease(service);
  fRetries.clear();
  if (fRetryTimer) {
    CFRunLoopTimerInvalidate(fRetryTimer);
    CFRelease(fRetryTimer);
    fRetryTimer = nullptr;
  }
  if (fNotificationPort) IONotificationPortDestroy(fNotificationPort);
  fNotificationPort = nullptr;
  std::lock_guard<std::mutex> lock(fMutex);
  gFWNotifierRef = nullptr;
  fRunLoop = nullptr;
}

void FWUtil_Notifier::DeviceAddedCallback(void* context, io_iterator_t iterator) {
  auto* self = static_cast<FWUtil_Notifier*>(context);
  while (io_service_t service = IOIteratorNext(iterator)) self->AddService(service);
}

void FWUtil_Notifier::AddService(io_service_t service) {
  const bool retrying = fRetries.count(service) != 0;
  if (!retrying) dprintf_level(3, "Adding VXO Driver reference for service %x\n", unsigned(service));
  VXODriverReference* record = VXOAllocateDriverReference();
  if (record == nullptr) {
    if (!retrying) IOObjectRelease(service);
    return;
  }
  auto* device = new CIOFireWireDeviceInterface;
  IOReturn err = device->InitWithService(service);
  if (err != kIOReturnSuccess) {
    dprintf_level(0, "InitWithService err = %x\n", unsigned(err));
    delete device;
    VXOFreeDriverReference(record);
    if (!retrying) IOObjectRelease(service);
    return;
  }
  device->AddCallbackDispatcherToRunLoop(CFRunLoopGetCurrent());
  err = device->Open();
  if (err != kIOReturnSuccess) {
    if (!retrying) {
      dprintf_level(0, "Open err = %x\n", unsigned(err));
      dprintf("Open for service %x failed\n", unsigned(service));
      dprintf_level(0, "Open for service %x failed err = %x\n", unsigned(service), unsigned(err));
    }
    device->RemoveCallbackDispatcherFromRunLoop();
    delete device;
    VXOFreeDriverReference(record);
    // The service is not matched again: a box away for a moment as it was
    // matched would stay unknown once back. It is tried again.
    if (!retrying) KeepForRetry(service);
    return;
  }
  record->fDevice = device;
  record->fConfigDirectory = device->GetConfigDirectory();
  if (retrying) {
    // Its interest notification is in place already.
    fRetries.erase(service);
    dprintf_level(0, "Open for service %x succeeded on a later try\n", unsigned(service));
  } else {
    // Registered before the unit is added: a box that leaves while it is
    // probed and stays away terminates its service meanwhile, and that
    // termination must find the record (it is delivered on this thread's
    // run loop, after this callback). A refused registration means the
    // service is gone already: the unit is not added, so that no record
    // outlives its box.
    io_object_t notification = 0;
    if (IOServiceAddInterestNotification(fNotificationPort, service, kIOGeneralInterest, DeviceInterestCallback, this,
                                         &notification) != kIOReturnSuccess) {
      dprintf_level(0, "Service %x left before it was added\n", unsigned(service));
      DisposeRecord(record);
      IOObjectRelease(service);
      return;
    }
    fInterestNotifications[service] = notification;
  }
  fRecords[service] = record;
  if (VXOAddVXOUnit(record) == kVXOErrNoDevice) {
    // Terminated while it was probed: its termination finds nothing to remove.
    dprintf_level(0, "Service %x left before it was added\n", unsigned(service));
    fRecords.erase(service);
    DisposeRecord(record);
    ForgetService(service);
    IOObjectRelease(service);
  }
}

void FWUtil_Notifier::KeepForRetry(io_service_t service) {
  // The termination of a service that never opens ends its tries.
  io_object_t notification = 0;
  if (IOServiceAddInterestNotification(fNotificationPort, service, kIOGeneralInterest, DeviceInterestCallback, this,
                                       &notification) != kIOReturnSuccess) {
    IOObjectRelease(service);  // gone already
    return;
  }
  fInterestNotifications[service] = notification;
  fRetries.insert(service);
  if (fRetryTimer == nullptr) {
    CFRunLoopTimerContext context = {0, this, nullptr, nullptr, nullptr};
    fRetryTimer = CFRunLoopTimerCreate(nullptr, CFAbsoluteTimeGetCurrent() + kRetryIntervalSeconds,
                                       kRetryIntervalSeconds, 0, 0, RetryTimerCallback, &context);
    if (fRetryTimer) CFRunLoopAddTimer(CFRunLoopGetCurrent(), fRetryTimer, kCFRunLoopDefaultMode);
  }
}

void FWUtil_Notifier::RetryTimerCallback(CFRunLoopTimerRef, void* context) {
  auto* self = static_cast<FWUtil_Notifier*>(context);
  for (io_service_t service : std::vector<io_service_t>(self->fRetries.begin(), self->fRetries.end())) {
    if (self->fRetries.count(service)) self->AddService(service);
  }
  if (self->fRetries.empty() && self->fRetryTimer) {
    CFRunLoopTimerInvalidate(self->fRetryTimer);
    CFRelease(self->fRetryTimer);
    self->fRetryTimer = nullptr;
  }
}

void FWUtil_Notifier::DeviceInterestCallback(void* context, io_service_t service, natural_t messageType, void*) {
  auto* self = static_cast<FWUtil_Notifier*>(context);
  if (messageType == kIOMessageServiceIsSuspended || messageType == kIOMessageServiceIsResumed) {
    self->SuspendedOrResumed(service, messageType == kIOMessageServiceIsResumed);
    return;
  }
  if (messageType != kIOMessageServiceIsTerminated && messageType != kIOMessageServiceIsRequestingClose) return;
  dprintf_level(0, "\n***device (%x) was removed\n", unsigned(service));
  self->fAway.erase(service);
  auto it = self->fRecords.find(service);
  if (it != self->fRecords.end()) {
    VXODriverReference* record = it->second;
    {
      VXODriverLock lock;
      VXORemoveVXOUnit(record);
      DisposeRecord(record);
    }
    self->fRecords.erase(it);
    IOObjectRelease(service);
  } else if (self->fRetries.erase(service)) {
    IOObjectRelease(service);  // its box never opened
  }
  self->ForgetService(service);
}

void FWUtil_Notifier::SuspendedOrResumed(io_service_t service, bool resumed) {
  auto it = fRecords.find(service);
  if (it == fRecords.end()) return;
  VXODriverReference* record = it->second;
  // Under the library's lock: a box the library resets itself leaves and
  // returns while the reset holds it, and is back once it is let go.
  VXODriverLock lock;
  if (!resumed) {
    // A bus reset suspends every box still there; one that left does not
    // answer. It is taken down at once however soon it returns, so that
    // coming back it is taken up again and its state checked: what was
    // sent to it while it was away is lost.
    UInt32 rom = 0;
    if (fAway.count(service) != 0 || record->fDevice == nullptr ||
        record->fDevice->ReadQuadlet(FWAddressMake(0xFFFF, 0xF0000400), &rom, false) == kIOReturnSuccess)
      return;
    dprintf_level(0, "The box of service %x left the bus\n", unsigned(service));
    fAway.insert(service);
    VXORemoveVXOUnit(record);
    return;
  }
  if (fAway.erase(service) == 0) return;
  dprintf_level(0, "The box of service %x is back\n", unsigned(service));
  // Away again already: the next return tries again.
  if (VXOAddVXOUnit(record) == kVXOErrNoDevice) fAway.insert(service);
}

void FWUtil_Notifier::ForgetService(io_service_t service) {
  auto n = fInterestNotifications.find(service);
  if (n != fInterestNotifications.end()) {
    IOObjectRelease(n->second);
    fInterestNotifications.erase(n);
  }
}

OSStatus VXOAPIStart() {
  {
    VXODriverLock lock;
    if (gNotifier == nullptr) gNotifier = new FWUtil_Notifier;
  }
  // Not under the library lock: the hot-plug thread takes it to add boxes.
  const UInt64 deadline = vxo::clock::Now() + kVXOStartTimeoutNanos;
  if (gNotifier->WaitUntilRunning(deadline)) return noErr;
  if (gNotifier->QueryFailed()) {
    dprintf("Allocation failed during VXO Firewire thread allocation");
    delete gNotifier;
    gNotifier = nullptr;
    return memFullErr;
  }
  dprintf_level(0, "VXOAPIStart: the FireWire thread did not start in time\n");
  return -1;
}

void VXOAPITerminate() {
  dprintf("VXOAPITerminate: Build of %s %s\n", __DATE__, __TIME__);
  bool last = false;
  {
    VXODriverLock lock;
    if (gContext == nullptr) return;
    gContext->initCount--;
    last = gContext->initCount <= 0;
  }
  if (!last) return;
  // The thread goes first, so that no removal of its own races the one here.
  delete gNotifier;
  gNotifier = nullptr;
  VXODriverLock lock;
  std::vector<VXODriverReference*> records;
  for (VXODriverReference* r = gContext->firstBox; r; r = r->next) records.push_back(r);
  for (auto it = records.rbegin(); it != records.rend(); ++it) {
    VXORemoveVXOUnit(*it);
    DisposeRecord(*it);
  }
  VXOUnloadAudioHardware();
  while (VXOConnection* c = gContext->firstConnection) {
    gContext->firstConnection = c->next;
    PoolDeallocate(c);
  }
  PoolDeallocate(gContext);
  gContext = nullptr;
}
