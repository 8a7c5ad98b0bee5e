// One notification name between processes: posts it, and when asked to
// listen, calls one callback with one context each time it is posted. The
// console and the host plug-in build the same class from the same names.
// The listener's port sits on the run loop of the thread that built the
// service, or on a run loop of a thread of its own; the callback runs on
// that thread.
#pragma once

#include <pthread.h>

#include "platform/cf/CFMachPort.h"

// The console listens; the console posts its answer on the plug-in's name.
extern const char* const kNotifyConsolePort;  // "com.quorva.VXOConsole.notify"
extern const char* const kNotifyPluginPort;   // "com.quorva.VXODeskTetheror.notify"

// The receive port and its run-loop source; the source calls back with
// the service as its info.
class CACFMachPort {
 public:
  CACFMachPort(CFMachPortCallBack callback, void* info);
  ~CACFMachPort();
  CACFMachPort(const CACFMachPort&) = delete;
  CACFMachPort& operator=(const CACFMachPort&) = delete;
  mach_port_t GetMachPort() const { return CFMachPortGetPort(fPort); }
  CFRunLoopSourceRef GetRunLoopSource() const { return fSource; }

 private:
  CFMachPortRef fPort;
  CFRunLoopSourceRef fSource = nullptr;
};

class KDXNotificationService {
 public:
  KDXNotificationService(const char* name, bool listen, bool useCurrentRunLoop);
  ~KDXNotificationService();
  KDXNotificationService(const KDXNotificationService&) = delete;
  KDXNotificationService& operator=(const KDXNotificationService&) = delete;

  // The notification centre's status: 0 when posted.
  int SendNotification();
  void SetCallback(void (*callback)(void*), void* context);

  static void* ListenerThreadInit(void* service);
  static void MachPortCallBack(CFMachPortRef port, void* message, long size, void* info);

 private:
  void (*fCallback)(void*) = nullptr;
  void* fContext = nullptr;
  char* fName;
  bool fListening;
  CACFMachPort* fPort = nullptr;
  int fToken = 0;
  bool fRegistered = false;
  CFRunLoopRef fRunLoop = nullptr;
  pthread_t fListenerThread{};
  bool fHasListenerThread = false;
  bool fStopping = false;  // the own thread's loop is to end
};
