/*
 * Brings blocks of audio into a two-channel interleaved float buffer and passes them to the driver
 * callback. Blocks come by two routes: a listener thread wakes on a semaphore and reads planes
 * from shared memory through SFStreamCallback, or an outside party calls TDMCallback with
 * interleaved samples. Both routes fill the same current buffer and raise the same per-channel
 * peaks, which TakeSourcePeak reads and clears. Start and Stop govern the listener through
 * fRunning, the semaphore and fListenerAlive, and the thread must be gone before the buffers and
 * the shared memory are freed.
 */
#include "analyser/KDXTDMAudioDriver.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <new>
#include <string>

#include <unistd.h>

#include "analyser/KDXAudioInputOutputInterface.h"
#include "control/KDXSharedMemory.h"
#include "framework/KDXDebug.h"
#include "framework/KDXUtilities.h"
#include "platform/core/Clock.h"

const char* gTDMSharedMemoryName = nullptr;

std::string KDXTDMSharedMemoryName() {
  if (gTDMSharedMemoryName != nullptr) return gTDMSharedMemoryName;
  // One stream a user: another user's console neither reads nor feeds it.
  return "com.quorva.zerkalyzer." + std::to_string(geteuid());
}

const char* const TDMChannelNames[kTDMStreamChannels] = {
    "In 1",  "In 2",  "In 3",  "In 4",  "In 5",  "In 6",  "In 7",  "In 8",  "In 9",  "In 10", "In 11", "In 12",
    "In 13", "In 14", "In 15", "In 16", "In 17", "In 18", "In 19", "In 20", "In 21", "In 22", "In 23", "In 24"};

// A writable copy of the default names, with room for 39 characters and the closing zero in each.
// QueryChannelName reads this table and QueryDefaultChannelName the constant one.
char gChanNames[kTDMStreamChannels][40] = {
    "In 1",  "In 2",  "In 3",  "In 4",  "In 5",  "In 6",  "In 7",  "In 8",  "In 9",  "In 10", "In 11", "In 12",
    "In 13", "In 14", "In 15", "In 16", "In 17", "In 18", "In 19", "In 20", "In 21", "In 22", "In 23", "In 24"};

KDXTDMStreamInfo sfInfo = {nullptr, nullptr};
void (*gTheResponseHandler)(KDXTDMStreamInfo* info) = nullptr;
void (*gMatrixHandler)(long channels, long* matrix) = nullptr;

KDXTDMAudioDriver::KDXTDMAudioDriver() {
  for (float*& b : fBuffers) {
    // The empty parentheses set all 1024 floats to 0, so a channel that has never been routed is
    // silent and not random memory.
    b = new (std::nothrow) float[TDMBufferSize * kNumberOfTDMChannels]();
    KDXAssertText(b != NULL, "fBuffers[i] != NULL", "Allocating local buffer for TDM transfers");
  }
  fSharedMemory = new KDXSharedMemory(KDXTDMSharedMemoryName().c_str(), kTDMStreamBytes);
  fSharedMemory->RemoveNamesWhenClosed();  // nothing is left behind at quit
}

KDXTDMAudioDriver::~KDXTDMAudioDriver() {
  Stop();
  // A listener that outlived Stop's wait still uses the buffers and the
  // stream: it is waited for here.
  if (fListenerThread.joinable()) {
    fSharedMemory->SignalSemaphore();
    fListenerThread.join();
  }
  if (fOpen) {
    fOpenCount--;
    fOpen = 0;
  }
  for (float* b : fBuffers) delete[] b;
  delete fSharedMemory;
}

OSErr KDXTDMAudioDriver::OpenDevice() {
  fLastError = noErr;
  fOpenCount++;
  fOpen = 1;
  fBytesPerBuffer = TDMBufferSize * 4;
  return noErr;
}

OSErr KDXTDMAudioDriver::CloseDevice() {
  fLastError = noErr;
  // Stop does nothing on a closed device, so it must run before fOpen is cleared. fLastError was
  // reset just above, so what is returned is the outcome of this Stop.
  Stop();
  if (fOpen) {
    fOpenCount--;
    fOpen = 0;
  }
  return fLastError;
}

void KDXTDMAudioDriver::Start(long value) {
  if (fOpen) {
    fSPB = SPB{};
    fSPB.inRefNum = fRefNum;
    fSPB.interruptRoutine = fCallback;
    fSPB.userLong = value;
    sfInfo = {TDMCallback, this};
    if (gTheResponseHandler != nullptr) gTheResponseHandler(&sfInfo);
  }
  // A listener that outlived its Stop is still joinable, and assigning a new thread over a
  // joinable one would end the program. The busy error from that Stop also blocks a start until
  // OpenDevice or CloseDevice clears it.
  if (fRunning.load() || fLastError != noErr || fListenerThread.joinable()) return;
  fRunning = 1;
  // Alive from here, so that a Stop right after Start waits for the thread.
  SetListenerAlive(1);
  fListenerThread = std::thread(listenerThread, this);
}

void KDXTDMAudioDriver::Stop() {
  if (!fOpen || !fRunning.load()) return;
  sfInfo = {nullptr, nullptr};
  if (gTheResponseHandler != nullptr) gTheResponseHandler(&sfInfo);
  // The flag must fall before the post. The other way round, the listener could wake, still see it
  // set and go back to waiting with no further post to come.
  fRunning = 0;
  fSharedMemory->SignalSemaphore();
  std::unique_lock<std::mutex> hold(fListenerLock);
  // The condition is tested under the lock before any waiting, so a listener that has already
  // ended is noticed although its notification came earlier.
  const bool ended = vxo::clock::WaitUntil(fListenerEnded, hold, vxo::clock::Now() + kKDXDaemonWait,
                                           [this] { return fListenerAlive == 0; });
  hold.unlock();
  if (!ended) {
    VXO_dprintf_level(0, "The TDM listener did not end\n");
    fLastError = kKDXDaemonBusyErr;
    return;
  }
  // The listener announces its end as its last act, so this join returns almost at once. After a
  // timeout the thread stays joinable and the destructor waits for it.
  if (fListenerThread.joinable()) fListenerThread.join();
}

void KDXTDMAudioDriver::SetListenerAlive(int alive) {
  std::lock_guard<std::mutex> hold(fListenerLock);
  fListenerAlive = alive;
  fListenerEnded.notify_all();
}

// Each post stands for one block. The flag is tested again after the wait because Stop posts too,
// and the driver is not touched after the final SetListenerAlive.
void KDXTDMAudioDriver::listenerThread(KDXTDMAudioDriver* driver) {
  setCurrentThreadPreemption(false);
  KDXSharedMemory* shm = driver->fSharedMemory;
  while (driver->fRunning.load()) {
    if (shm->WaitOnSemaphore() != 0) {
      VXO_dprintf_level(0, "The TDM stream's semaphore cannot be waited on; the listener ends\n");
      break;
    }
    if (!driver->fRunning.load()) break;  // the post that ends the loop carries no block
    // A stream smaller than its 24 planes is not read.
    if (shm->QuerySize() >= kTDMStreamBytes)
      SFStreamCallback(kTDMStreamPlaneLength, TDMBufferSize, kNumberOfTDMChannels, 4, shm->QuerySharedPointer(), driver);
  }
  driver->SetListenerAlive(0);
}

KDXString& KDXTDMAudioDriver::QuerySignalSourceName(long n, KDXString& name) {
  name = n == 1 ? "TDMdesign TDM Bus" : "";
  return name;
}

const char* KDXTDMAudioDriver::QueryChannelName(long c) {
  // Channels count from 1 here: 1 reads entry 0, 24 reads entry 23, and 0 or 25 gives the
  // placeholder.
  return c >= 1 && c <= kTDMStreamChannels ? gChanNames[c - 1] : "n/c";
}

const char* KDXTDMAudioDriver::QueryDefaultChannelName(long c) {
  return c >= 1 && c <= kTDMStreamChannels ? TDMChannelNames[c - 1] : "n/c";
}

float KDXTDMAudioDriver::TakeSourcePeak(long c) {
  // Reading and clearing are one atomic step, so a peak noted by the audio side at that moment is
  // kept for the next call and not lost.
  return c >= 1 && c <= kTDMStreamChannels ? fSourcePeaks[c - 1].exchange(0.0f) : 0.0f;
}

// Counts channels from 0, unlike TakeSourcePeak. The stride lets one loop serve planes (1) and
// interleaved frames (the channel count). A NaN sample fails the comparison in std::max and leaves
// the peak as it was.
void KDXTDMAudioDriver::NotePeak(long c, const float* samples, long n, long stride) {
  if (c < 0 || c >= kTDMStreamChannels) return;
  float peak = 0.0f;
  for (long k = 0; k < n; k++) peak = std::max(peak, std::fabs(samples[k * stride]));
  // Only the reader lowers it.
  float held = fSourcePeaks[c].load();
  // A failed exchange loads the current value into held, so the loop ends once the peak is stored
  // or another thread has stored one at least as large.
  while (peak > held && !fSourcePeaks[c].compare_exchange_weak(held, peak)) {
  }
}

void KDXTDMAudioDriver::HandleMatrixChange() {
  if (gMatrixHandler != nullptr && gAudioInterface != nullptr)
    gMatrixHandler(gAudioInterface->QueryNumAnalyzerChannels(), gAudioInterface->QueryRoutingMatrix());
}

void SFStreamCallback(long planeLength, long frames, long sourceChannels, long, void* data,
                      KDXTDMAudioDriver* driver) {
  if (driver == nullptr) return;
  driver->ServiceMixBuffer();
  // Without an interface the channel count is 0, so the routing loop does not run and the null
  // matrix is not read.
  const long analyser = gAudioInterface != nullptr ? gAudioInterface->QueryNumAnalyzerChannels() : 0;
  const long* routing = gAudioInterface != nullptr ? gAudioInterface->QueryRoutingMatrix() : nullptr;
  float* buffer = driver->fBuffers[driver->fCurrentBuffer];
  const float* planes = static_cast<const float*>(data);
  const long n = std::clamp(std::min(frames, planeLength), 0L, TDMBufferSize);
  // Peaks are taken for all source planes, routed or not, so a meter can show a channel that the
  // analyser does not use.
  for (long s = 0; planes != nullptr && s < std::min(sourceChannels, kTDMStreamChannels); s++)
    driver->NotePeak(s, planes + s * planeLength, n, 1);
  for (long a = 0; planes != nullptr && a < std::min(kNumberOfTDMChannels, analyser); a++) {
    const long s = routing[a];
    if (s < 0 || s >= sourceChannels) continue;
    // Turns planes into frames: with routing entry 3, analyser channel 1 reads from float 3 * 4096
    // = 12288 onwards and writes to buffer places 1, 3, 5 and so on.
    for (long k = 0; k < n; k++) buffer[k * kNumberOfTDMChannels + a] = planes[s * planeLength + k];
  }
  driver->DeliverInput(&driver->fSPB, buffer, driver->QueryBytesPerSample() * kNumberOfTDMChannels * n);
}

long TDMCallback(long frames, long channels, long format, void* data, KDXTDMAudioDriver* driver) {
  if (driver == nullptr) return 0;
  driver->ServiceMixBuffer();
  float* buffer = driver->fBuffers[driver->fCurrentBuffer];
  const long n = std::clamp(frames, 0L, TDMBufferSize);
  const long c = std::max(channels, 0L);
  // Steps through the input by its own channel count and the output by two. Input channels past
  // the second are skipped, and a mono block leaves the second output channel at 0.
  auto convert = [&](auto* in, float scale) {
    for (long f = 0; f < n; f++)
      for (long k = 0; k < kNumberOfTDMChannels; k++)
        buffer[f * kNumberOfTDMChannels + k] = k < c ? float(in[f * c + k]) * scale : 0.0f;
  };
  if (data != nullptr) {
    switch (format) {
      // The factors are 1 / 32768 and 1 / 2147483648, which bring full scale to about 1: a 16-bit
      // sample of 16384 becomes 0.5.
      case 2: convert(static_cast<const SInt16*>(data), 3.0517578e-5f); break;
      case 4: convert(static_cast<const SInt32*>(data), 4.656613e-10f); break;
      case 5: convert(static_cast<const float*>(data), 1.0f); break;
      default: break;
    }
    if (format == 2 || format == 4 || format == 5)
      for (long k = 0; k < std::min(c, kNumberOfTDMChannels); k++) driver->NotePeak(k, buffer + k, n, kNumberOfTDMChannels);
  }
  if (driver->QueryCallback() == nullptr) return 0;
  if (driver->QuerySlicingState() != 0) return driver->QuerySlicingState();
  driver->DeliverInput(&driver->fSPB, buffer, kNumberOfTDMChannels * n * driver->QueryBytesPerSample());
  return 0;
}
