#include "recordpanel/KDXRecordScheduling.h"

#include "framework/KDXUtilities.h"
#include "platform/kernel/MachThread.h"

void KDXRecordThreadRealTime(bool on) { setCurrentThreadPreemption(!on); }

void KDXRecordSetDiskThreadPriority(std::thread& thread) {
  setThreadToPriority(pthread_mach_thread_np(thread.native_handle()), 63, true, 0);
}
