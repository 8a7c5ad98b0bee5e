/*
 * Ties a separate console application to the life of DeskTetherCoreObject instances and exchanges
 * state with it by Apple events. A constructor that finds no console launches it; the last
 * destructor asks it to quit if an instance of this process had launched it, and other departures
 * switch it back to normal. Events go through Send, which addresses fConsoleProcess and looks the
 * console up again after a failed delivery. State passes through a cache held by each object,
 * which stands in when the console gives no answer.
 */
#include "desktether/DeskTetherCoreObject.h"

#include <cstring>
#include <mutex>
#include <string>

#include "control/KDXNotificationService.h"
#include "platform/carbon/LSApplications.h"
#include "platform/carbon/ProcessManager.h"
#include "platform/core/Clock.h"
#include "platform/core/SystemLog.h"

const CFStringRef kVXOConsoleBundleID = CFSTR("com.quorva.VXOConsoleX-DT");

namespace {

constexpr AEEventClass kDeskTetherClass = 'DTSK';
constexpr AEKeyword kStateDataKey = 'SDAT';
constexpr DescType kStateDataType = 'SDAT';
constexpr long kStateRequestTicks = 120;
// Together with the pause below, this bounds the wait for the console to end at 30 * 100 ms = 3
// seconds.
constexpr int kQuitPolls = 30;
constexpr uint64_t kQuitPollNanos = 100'000'000;

// The link count of this process's instances.
struct SharedLink {
  std::mutex lock;
  int instances = 0;
  // Belongs to the process rather than to one instance, so the console is still told to quit when
  // the instance that launched it is destroyed early.
  bool launched = false;  // an instance of ours started the console
};
SharedLink& Shared() {
  static SharedLink link;
  return link;
}

// Errors that mean the event found no process at its address. A timeout is not among them, so a
// request that may have been delivered is not sent twice.
bool SameDelivery(OSErr err) { return err == procNotFound || err == errAEUnknownAddressType || err == connectionInvalid; }

}  // namespace

bool KDXIsAppRunning(CFStringRef bundleID, ProcessSerialNumber& psn) {
  ProcessSerialNumber walk{0, kNoProcess};
  while (GetNextProcess(&walk) == noErr) {
    CFDictionaryRef info = ProcessInformationCopyDictionary(&walk, kProcessDictionaryIncludeAllInformationMask);
    if (info == nullptr) continue;
    CFStringRef key = CFSTR("CFBundleIdentifier");
    const void* id = CFDictionaryGetValue(info, key);
    // The id is borrowed from the dictionary, so it has to be compared before info is released.
    const bool match = id != nullptr && CFEqual(static_cast<CFTypeRef>(id), bundleID);
    CFRelease(info);
    if (match) {
      psn = walk;
      return true;
    }
  }
  // A failed search clears the caller's number, so Send is left with {0, 0} once the console is
  // gone.
  psn = ProcessSerialNumber{0, 0};
  return false;
}

bool KDXLaunchApp(CFStringRef bundleID, ProcessSerialNumber& psn, const AEDesc* passThru) {
  CFURLRef app = nullptr;
  if (LSFindApplicationForInfo(kLSUnknownCreator, bundleID, nullptr, nullptr, &app) == noErr && app != nullptr) {
    LSLaunchURLSpec request{app, nullptr, passThru, kLSLaunchDontAddToRecents | kLSLaunchDontSwitch, nullptr};
    LSOpenFromURLSpec(&request, nullptr);
    CFRelease(app);
  }
  // The launch result is not used; what counts is whether the process list shows the application
  // now.
  return KDXIsAppRunning(bundleID, psn);
}

bool KDXIsVXOConsoleRunning(ProcessSerialNumber& psn) { return KDXIsAppRunning(kVXOConsoleBundleID, psn); }
bool KDXLaunchVXOConsole(ProcessSerialNumber& psn) { return KDXLaunchApp(kVXOConsoleBundleID, psn, nullptr); }

DeskTetherCoreObject::DeskTetherCoreObject() {
  fPingListener = new KDXNotificationService(kNotifyPluginPort, true, true);
  fPingListener->SetCallback(&DeskTetherCoreObject::PingCallback, this);
  ProcessSerialNumber psn{0, 0};
  {
    SharedLink& shared = Shared();
    // Held across the lookup and the launch, so two instances constructed at once cannot both find
    // no console and start it twice.
    std::lock_guard<std::mutex> guard(shared.lock);
    ++shared.instances;
    if (KDXIsVXOConsoleRunning(psn)) {
      fConsoleWasRunning = true;
    } else if (KDXLaunchVXOConsole(psn)) {
      shared.launched = true;
    }
  }
  fConsoleProcess = psn;
  TellConsoleToSwitchToPlugin();
  KDXIsVXOConsoleRunning(fConsoleProcess);
}

DeskTetherCoreObject::~DeskTetherCoreObject() {
  bool quit = false;
  {
    SharedLink& shared = Shared();
    std::lock_guard<std::mutex> guard(shared.lock);
    // The decrement must come first in the condition, because it has to happen for each departing
    // instance. With two instances and a launched console, the first to go leaves 1 and sends
    // 'SWTN', the second reaches 0 and quits it.
    if (--shared.instances == 0 && shared.launched) {
      quit = true;
      shared.launched = false;
    }
  }
  if (quit)
    TellConsoleToQuit();
  else
    TellConsoleToReturnToNormal();
  delete fPingListener;
  delete[] fCachedState;
}

OSErr DeskTetherCoreObject::Send(AEEventClass eventClass, AEEventID eventID, const void* data, long size,
                                 AESendMode mode, long timeout, AppleEvent* reply, OSErr* buildErr) {
  OSErr err = noErr;
  auto failBuild = [&](OSErr e) {
    if (buildErr != nullptr) *buildErr = e;
    return e;
  };
  for (int attempt = 0; attempt < 2; ++attempt) {
    // Built anew for each attempt, because the lookup at the end of the loop may have put a new
    // process number into fConsoleProcess.
    AEAddressDesc target;
    err = AECreateDesc(typeProcessSerialNumber, &fConsoleProcess, sizeof fConsoleProcess, &target);
    if (err != noErr) return failBuild(err);
    AppleEvent event;
    err = AECreateAppleEvent(eventClass, eventID, &target, kAutoGenerateReturnID, kAnyTransactionID, &event);
    AEDisposeDesc(&target);
    if (err != noErr) return failBuild(err);
    if (data != nullptr) {
      err = AEPutParamPtr(&event, kStateDataKey, kStateDataType, data, size);
      if (err != noErr) {
        AEDisposeDesc(&event);
        return failBuild(err);
      }
    }
    err = AESend(&event, reply, mode, kAENormalPriority, timeout, nullptr, nullptr);
    AEDisposeDesc(&event);
    if (!SameDelivery(err) || attempt == 1) break;
    // The console may have been started again since it was looked up.
    if (!KDXIsVXOConsoleRunning(fConsoleProcess)) break;
  }
  return err;
}

OSErr DeskTetherCoreObject::TellConsoleToSwitchToPlugin() {
  return Send(kDeskTetherClass, 'SWTP', nullptr, 0, kAENoReply, kAEDefaultTimeout, nullptr);
}

OSErr DeskTetherCoreObject::TellConsoleToReturnToNormal() {
  return Send(kDeskTetherClass, 'SWTN', nullptr, 0, kAENoReply, kAEDefaultTimeout, nullptr);
}

OSErr DeskTetherCoreObject::TellConsoleToQuit() {
  AppleEvent reply;
  Send(kCoreEventClass, kAEQuitApplication, nullptr, 0, kAEWaitReply, kAEDefaultTimeout, &reply);
  AEDisposeDesc(&reply);
  ProcessSerialNumber psn;
  for (int i = 0; i < kQuitPolls; ++i) {
    if (!KDXIsVXOConsoleRunning(psn)) break;
    vxo::clock::SleepFor(kQuitPollNanos);
  }
  return noErr;
}

void DeskTetherCoreObject::ReplaceCache(const void* data, long size) {
  // The old block is freed before the copy, so data must not point into the cache itself.
  delete[] fCachedState;
  fCachedState = nullptr;
  fCachedLength = size > 0 ? size : 0;
  if (size > 0) {
    fCachedState = new uint8_t[size_t(size)];
    std::memcpy(fCachedState, data, size_t(size));
  }
}

OSErr DeskTetherCoreObject::GetStateData(void*& data, long& size) {
  data = nullptr;
  size = 0;
  AppleEvent reply;
  AEInitializeDesc(&reply);
  OSErr err = Send(kDeskTetherClass, 'GSTD', nullptr, 0, kAEWaitReply, kStateRequestTicks, &reply);
  if (err == noErr) {
    DescType type;
    Size length = 0;
    err = AESizeOfParam(&reply, kStateDataKey, &type, &length);
    if (err == noErr && length > 0) {
      uint8_t* block = new uint8_t[size_t(length)];
      Size actual = 0;
      err = AEGetParamPtr(&reply, kStateDataKey, kStateDataType, &type, block, length, &actual);
      if (err == noErr && actual != length) err = errAECorruptData;
      if (err != noErr) {
        delete[] block;
      } else {
        // The cache copies the block, and the block itself goes to the caller, who hands it back
        // to ReleaseStateData.
        ReplaceCache(block, length);
        data = block;
        size = length;
      }
    } else if (err == noErr) {
      // An empty answer is a valid state: it clears the cache, so a later failure cannot bring
      // back older data.
      ReplaceCache(nullptr, 0);
    }
  }
  AEDisposeDesc(&reply);
  if (err == noErr) return noErr;
  if (fCachedState != nullptr) {
    // The caller will free what it gets, so it receives a copy and the cache stays usable for the
    // next failure.
    uint8_t* copy = new uint8_t[size_t(fCachedLength)];
    std::memcpy(copy, fCachedState, size_t(fCachedLength));
    data = copy;
    size = long(fCachedLength);
    SystemLogWrite(LOG_NOTICE, ("DeskTether: the console did not answer for its state (" + std::to_string(err) +
                                "); the last state known, " + std::to_string(fCachedLength) + " bytes, stands in")
                                   .c_str());
    return noErr;
  }
  return err;
}

OSErr DeskTetherCoreObject::SetStateData(const void* data, long size) {
  if (size <= 0 || data == nullptr) return noErr;
  // Cached before sending, so GetStateData can return this state even if the console never
  // received it.
  ReplaceCache(data, size);
  // Only a failure to build the event is an answer: the console sends no
  // outcome back.
  OSErr built = noErr;
  Send(kDeskTetherClass, 'SSTD', data, size, kAENoReply, kAEDefaultTimeout, nullptr, &built);
  return built;
}

OSErr DeskTetherCoreObject::ReleaseStateData(void* data) {
  delete[] static_cast<uint8_t*>(data);
  return noErr;
}

void DeskTetherCoreObject::PingCallback(void* context) {
  static_cast<DeskTetherCoreObject*>(context)->fPingReceived = true;
}
