// The analyser's TDM driver: audio from a TDM bus on the same machine,
// arriving either as a stream in named shared memory (24 planes of 4096
// floats, plane c for source channel c, announced by a post of the
// semaphore of the same name) or as blocks handed to TDMCallback by the
// party that installs gTheResponseHandler. Either way it arranges
// kNumberOfTDMChannels interleaved float channels per frame and passes
// them to the driver callback.
//
// The listener thread (time-constraint policy) reads the stream and calls
// the callback on its own thread; TDMCallback runs on its caller's thread;
// configuration on the main thread. Stop hands the end of the loop to the
// listener through the running flag and a post, and waits for it (at most
// kKDXDaemonWait on the clock; kKDXDaemonBusyErr in QueryLastError when it
// did not end).
#pragma once

#include <string>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "analyser/KDXAudioDriver.h"

class KDXSharedMemory;
class KDXTDMAudioDriver;

constexpr long TDMBufferSize = 512;          // frames per block
constexpr float gTDMSampleRate = 44100.0f;
constexpr long kNumberOfTDMChannels = 2;
constexpr long kTDMStreamChannels = 24;      // planes of the stream
constexpr long kTDMStreamPlaneLength = 4096; // floats per plane
constexpr unsigned long kTDMStreamBytes = 0x60000;

// The shared-memory stream's name: "com.quorva.zerkalyzer." and the
// user's id, made for the user alone and removed when the driver goes;
// tests give each run a name of its own (gTDMSharedMemoryName, null for
// the user's) before they make a driver.
extern const char* gTDMSharedMemoryName;
std::string KDXTDMSharedMemoryName();

extern const char* const TDMChannelNames[kTDMStreamChannels];
// The names shown for the channels (other code may rename them).
extern char gChanNames[kTDMStreamChannels][40];

typedef long (*KDXTDMBlockRoutine)(long frames, long channels, long format, void* data, KDXTDMAudioDriver* driver);
// The block routine and its driver while a driver runs; both none when stopped.
struct KDXTDMStreamInfo {
  KDXTDMBlockRoutine routine;
  KDXTDMAudioDriver* driver;
};
extern KDXTDMStreamInfo sfInfo;
// Told of sfInfo on every start and stop; none by default.
extern void (*gTheResponseHandler)(KDXTDMStreamInfo* info);
// Told of the analyser channels and routing matrix on a matrix change.
extern void (*gMatrixHandler)(long channels, long* matrix);

// One TDM block of interleaved samples: format 2 signed 16-bit, 4 signed
// 32-bit, 5 float; any other format converts nothing. At most
// TDMBufferSize frames are taken. Returns 0, or the slicing state when it
// is not 0.
long TDMCallback(long frames, long channels, long format, void* data, KDXTDMAudioDriver* driver);
// One block of the shared-memory stream: per analyser channel the plane its
// routing entry names (a channel whose entry is outside the source
// channels keeps its samples).
void SFStreamCallback(long planeLength, long frames, long sourceChannels, long bytesPerSample, void* data,
                      KDXTDMAudioDriver* driver);

class KDXTDMAudioDriver : public KDXAudioDriver {
 public:
  KDXTDMAudioDriver();
  ~KDXTDMAudioDriver() override;

  int QueryIsDeviceAvailable() override { return 1; }
  int QueryIsDeviceInstalled() override { return 1; }
  OSErr OpenDevice() override;
  OSErr CloseDevice() override;
  void SetSampleRate(float rate) override { fSampleRate = rate; }
  float QuerySampleRate() override { return fSampleRate; }
  void SetInputGain(float) override {}
  float QueryInputGain() override { return 1.0f; }
  void Prime() override {}
  void Start(long value) override;
  void Stop() override;
  void SetSignalSource(long) override { fSignalSource = 0; }
  long QuerySignalSource() override { return 1; }
  KDXString& QuerySignalSourceName(long n, KDXString& name) override;
  long QueryNumberOfSources() override { return 1; }
  long QueryBytesPerBuffer() override { return TDMBufferSize * kNumberOfTDMChannels * fBytesPerSample; }
  long QueryFramesPerBuffer() override { return TDMBufferSize; }
  long QueryChannelsPerFrame() override { return kTDMStreamChannels; }
  const char* QueryChannelName(long channel) override;
  const char* QueryDefaultChannelName(long channel) override;
  long QueryBitsPerSample() override { return 16; }
  long QueryBytesPerSample() override { return fBytesPerSample; }
  long QueryBytesPerFrame() override { return QueryBytesPerSample() * kNumberOfTDMChannels; }
  void SetPlayThrough(int on) override { fPlayThrough = on; }
  int QueryPlayThough() override { return fPlayThrough; }
  short QueryDriverRefnum() override { return fRefNum; }
  int QueryIsTwosComplement() override { return 1; }
  void SetUsingInternalClock(int) override { fUsingInternalClock = 1; }
  int QueryUsingInternalClock() override { return fUsingInternalClock; }
  int QueryClockSourceCanBeSet() override { return 0; }
  void HandleMatrixChange() override;

  // The block the callback was last given (tests look at it).
  const float* QueryCurrentBuffer() const { return fBuffers[fCurrentBuffer]; }
  // The largest magnitude source channel c (from 1) carried since the last
  // call, which starts it again at 0 (0 outside 1 ... 24). Any thread.
  float TakeSourcePeak(long c);

  static void listenerThread(KDXTDMAudioDriver* driver);

 private:
  friend long TDMCallback(long, long, long, void*, KDXTDMAudioDriver*);
  friend void SFStreamCallback(long, long, long, long, void*, KDXTDMAudioDriver*);
  void SetListenerAlive(int alive);
  // Source channel c's peak over n samples a stride apart.
  void NotePeak(long c, const float* samples, long n, long stride);

  short fRefNum = 0;
  SPB fSPB{};
  long fOpenCount = 0;
  int fOpen = 0;
  std::atomic<int> fRunning{0};
  int fListenerAlive = 0;  // under fListenerLock
  int fPlayThrough = 0;
  long fSignalSource = 0;
  short fBytesPerSample = 4;
  long fBytesPerBuffer = 0;
  float fSampleRate = gTDMSampleRate;
  int fUsingInternalClock = 0;
  float* fBuffers[2] = {nullptr, nullptr};
  long fCurrentBuffer = 0;
  KDXSharedMemory* fSharedMemory = nullptr;
  std::thread fListenerThread;
  std::mutex fListenerLock;
  std::condition_variable_any fListenerEnded;
  std::atomic<float> fSourcePeaks[kTDMStreamChannels] = {};
};
