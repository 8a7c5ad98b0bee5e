#include "control/KDXNotificationService.h"

#include <cstdio>
#include <cstring>

#include "platform/notify/notify.h"

const char* const kNotifyConsolePort = "com.quorva.VXOConsole.notify";
const char* const kNotifyPluginPort = "com.quorva.VXODeskTetheror.notify";

CACFMachPort::CACFMachPort(CFMachPortCallBack callback, void* info) {
  CFMachPortContext context{0, info, nullptr, nullptr, nullptr};
  fPort = CFMachPortCreate(nullptr, callback, &context, nullptr);
  if (fPort != nullptr) fSource = CFMachPortCreateRunLoopSource(nullptr, fPort, 0);
}

CACFMachPort::~CACFMachPort() {
  if (fSource != nullptr) CFRelease(fSource);
  if (fPort != nullptr) {
    CFMachPortInvalidate(fPort);
    CFRelease(fPort);
  }
}

KDXNotificationService::KDXNotificationService(const char* name, bool listen, bool useCurrentRunLoop)
    : fName(strdup(name != nullptr ? name : "")), fListening(listen) {
  if (!listen) return;
  fPort = new CACFMachPort(MachPortCallBack, this);
  mach_port_t port = fPort->GetMachPort();
  const uint32_t status = fPort->GetRunLoopSource() != nullptr
                              ? notify_register_mach_port(fName, &port, NOTIFY_REUSE, &fToken)
                              : NOTIFY_STATUS_INVALID_PORT;
  if (status != NOTIFY_STATUS_OK) {
    std::printf("notify_register_mach_port err=%d\n", int(status));
    return;
  }
  fRegistered = true;
  if (useCurrentRunLoop) {
    fRunLoop = CFRunLoopGetCurrent();
    CFRunLoopAddSource(fRunLoop, fPort->GetRunLoopSource(), kCFRunLoopCommonModes);
  } else if (pthread_create(&fListenerThread, nullptr, ListenerThreadInit, this) == 0) {
    fHasListenerThread = true;
  }
}

KDXNotificationService::~KDXNotificationService() {
  free(fName);
  if (fListening && fRegistered) {
    notify_cancel(fToken);
    if (fHasListenerThread) {
      // The thread may not have stored its loop yet: wait for it, then stop
      // the loop. The thread takes its source off its own loop as it ends;
      // it is joined, so that the port does not go while it still runs.
      CFRunLoopRef loop;
      while ((loop = __atomic_load_n(&fRunLoop, __ATOMIC_ACQUIRE)) == nullptr) sched_yield();
      __atomic_store_n(&fStopping, true, __ATOMIC_RELEASE);
      CFRunLoopStop(loop);
      CFRunLoopWakeUp(loop);
      pthread_join(fListenerThread, nullptr);
      CFRelease(loop);  // the thread's hold, which kept it alive for the stop
    } else if (fRunLoop != nullptr) {
      CFRunLoopRemoveSource(fRunLoop, fPort->GetRunLoopSource(), kCFRunLoopCommonModes);
    }
  }
  delete fPort;
}

int KDXNotificationService::SendNotification() { return int(notify_post(fName)); }

void KDXNotificationService::SetCallback(void (*callback)(void*), void* context) {
  fCallback = callback;
  fContext = context;
}

void* KDXNotificationService::ListenerThreadInit(void* service) {
  auto* self = static_cast<KDXNotificationService*>(service);
  CFRunLoopRef loop = CFRunLoopGetCurrent();
  CFRetain(loop);  // released by the destructor, after it stopped the loop
  CFRunLoopAddSource(loop, self->fPort->GetRunLoopSource(), kCFRunLoopCommonModes);
  __atomic_store_n(&self->fRunLoop, loop, __ATOMIC_RELEASE);
  // Until the destructor asks: a run may also end on a stop kept from before.
  while (!__atomic_load_n(&self->fStopping, __ATOMIC_ACQUIRE))
    if (CFRunLoopRunInMode(kCFRunLoopDefaultMode, 1e9, false) == kCFRunLoopRunFinished) break;
  CFRunLoopRemoveSource(loop, self->fPort->GetRunLoopSource(), kCFRunLoopCommonModes);
  return nullptr;
}

void KDXNotificationService::MachPortCallBack(CFMachPortRef, void*, long, void* info) {
  // Every message is one notification; its contents do not matter.
  auto* self = static_cast<KDXNotificationService*>(info);
  if (self->fCallback != nullptr) self->fCallback(self->fContext);
}
