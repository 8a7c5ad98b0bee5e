// The host plug-in's end of the console link: finds or launches the
// console, switches it into plug-in mode, fetches and sends its whole
// state, and returns it to normal mode or quits it at the end. Every
// exchange is a 'DTSK' Apple event sent on the calling thread.
// The instances of one process share one link count: the console is quit
// only when the last of them ends and one of them launched it; otherwise
// the last one sends it back to normal mode.
#pragma once

#include <cstdint>

#include "platform/carbon/AppleEvents.h"
#include "platform/carbon/Processes.h"
#include "platform/cf/CFString.h"

class KDXNotificationService;

// "com.quorva.VXOConsoleX-DT"
extern const CFStringRef kVXOConsoleBundleID;

bool KDXIsAppRunning(CFStringRef bundleID, ProcessSerialNumber& psn);
bool KDXLaunchApp(CFStringRef bundleID, ProcessSerialNumber& psn, const AEDesc* passThru);
bool KDXIsVXOConsoleRunning(ProcessSerialNumber& psn);
bool KDXLaunchVXOConsole(ProcessSerialNumber& psn);

class DeskTetherCoreObject {
 public:
  DeskTetherCoreObject();
  ~DeskTetherCoreObject();
  DeskTetherCoreObject(const DeskTetherCoreObject&) = delete;
  DeskTetherCoreObject& operator=(const DeskTetherCoreObject&) = delete;

  OSErr TellConsoleToSwitchToPlugin();
  OSErr TellConsoleToReturnToNormal();
  OSErr TellConsoleToQuit();
  OSErr GetStateData(void*& data, long& size);
  OSErr SetStateData(const void* data, long size);
  OSErr ReleaseStateData(void* data);
  static void PingCallback(void* context);

  bool PingReceived() const { return fPingReceived; }
  bool ConsoleWasRunning() const { return fConsoleWasRunning; }
  const ProcessSerialNumber& ConsoleProcess() const { return fConsoleProcess; }
  int64_t CachedLength() const { return fCachedLength; }

 private:
  // Builds the event for the console process, with an optional 'SDAT'
  // parameter, and sends it; a delivery that fails looks the console up
  // again and is tried once more.
  OSErr Send(AEEventClass eventClass, AEEventID eventID, const void* data, long size, AESendMode mode, long timeout,
             AppleEvent* reply, OSErr* buildErr = nullptr);
  void ReplaceCache(const void* data, long size);

  bool fPingReceived = false;
  bool fConsoleWasRunning = false;
  ProcessSerialNumber fConsoleProcess{0, 0};
  uint8_t* fCachedState = nullptr;
  int64_t fCachedLength = 0;
  KDXNotificationService* fPingListener = nullptr;
};
