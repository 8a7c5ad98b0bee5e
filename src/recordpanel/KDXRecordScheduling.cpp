/*
 * Adjusts how the system schedules the recorder's threads and which device streams an I/O
 * procedure takes part in. The two thread calls only pass on to the kernel helpers; the stream
 * call first reads the device's stream configuration to learn how many switches to send.
 */
#include "recordpanel/KDXRecordScheduling.h"

#include <algorithm>
#include <vector>

#include "framework/KDXUtilities.h"
#include "platform/kernel/MachThread.h"

void KDXRecordThreadRealTime(bool on) { setCurrentThreadPreemption(!on); }

void KDXRecordSetDiskThreadPriority(std::thread& thread) {
  setThreadToPriority(pthread_mach_thread_np(thread.native_handle()), 63, true, 0);
}

OSStatus KDXSetIOProcStreamUsage(AudioDeviceID device, AudioDeviceIOProc proc, Boolean input, bool on) {
  UInt32 size = 0;
  Boolean writable = false;
  if (AudioDeviceGetPropertyInfo(device, 0, input, kAudioDevicePropertyStreamConfiguration, &size, &writable) != 0)
    size = AudioBufferListSize(0);
  std::vector<UInt8> list(std::max<UInt32>(size, AudioBufferListSize(0)));
  size = UInt32(list.size());
  // Stays 0 when the configuration can't be read; the property is then still set, with an empty
  // stream table, and the caller sees only the result of that set call.
  UInt32 streams = 0;
  if (AudioDeviceGetProperty(device, 0, input, kAudioDevicePropertyStreamConfiguration, &size, list.data()) == 0)
    streams = reinterpret_cast<AudioBufferList*>(list.data())->mNumberBuffers;
  std::vector<UInt8> usageBytes(AudioStreamUsageSize(streams));
  auto* usage = reinterpret_cast<AudioHardwareIOProcStreamUsage*>(usageBytes.data());
  usage->mIOProc = reinterpret_cast<void*>(proc);
  usage->mNumberStreams = streams;
  for (UInt32 s = 0; s < streams; s++) usage->mStreamIsOn[s] = on ? 1 : 0;
  return AudioDeviceSetProperty(device, nullptr, 0, input, kAudioDevicePropertyIOProcStreamUsage,
                                UInt32(usageBytes.size()), usage);
}
