// The recorder's playback: the mono audio files of one take folder dealt
// out in the natural order of their names to the 19 output channels of
// each online box, played through each box's audio device by an I/O
// procedure of the engine's, from per-channel float rings that one disk
// thread per device fills ahead in chunks of at most 131072 frames. The
// devices are aligned on one host time at start; the play position can be
// moved while playing, and the end of the data stops every device once
// the box has heard its last frame.
//
// One object per playback, made, driven, polled and deleted on the main
// thread. The I/O procedures take no lock: they share the rings and the
// 64-bit positions with the disk threads through atomics only. A disk
// thread alone moves its device's ring and file positions; the main
// thread's repositioning is a request it takes over. A take that fits the
// rings is read whole; its disk threads wait for a new position.
#pragma once

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "platform/carbon/Files.h"
#include "platform/coreaudio/AudioHardware.h"

class KDXAudioFileStream;

constexpr long kKDXPlaybackMaxDevices = 16;
constexpr long kKDXPlaybackChannels = 19;
constexpr UInt32 kKDXPlaybackBufferFrames = 1024;
constexpr UInt32 kKDXPlaybackRingFrames = 0x80000;
constexpr UInt32 kKDXPlaybackRingMask = kKDXPlaybackRingFrames - 1;
constexpr UInt32 kKDXPlaybackChunkFrames = 0x20000;
constexpr UInt32 kKDXPlaybackChunkStep = 16384;
constexpr UInt32 kKDXPlaybackBlocks = kKDXPlaybackRingFrames / kKDXPlaybackBufferFrames;  // 512
constexpr size_t kKDXPlaybackWorkBufferBytes = 524288;
// The frames already in the ring ahead of a device's read position when
// the play position is set.
constexpr UInt32 kKDXPlaybackPriming = 2048;
constexpr UInt64 kKDXPlaybackEndMark = ~UInt64(0);

class KDXCAPlaybackEngine {
 public:
  KDXCAPlaybackEngine();
  ~KDXCAPlaybackEngine();
  KDXCAPlaybackEngine(const KDXCAPlaybackEngine&) = delete;
  KDXCAPlaybackEngine& operator=(const KDXCAPlaybackEngine&) = delete;

  void SetTargetDirectory(FSSpec& folder);
  // Running afterwards only when the folder held a playable file with at
  // least one frame; otherwise nothing of the start is left behind.
  void Start();
  // Every device to frame trunc(longest file's frames x fraction) (0 to 1).
  void SetPlaybackPosition(float fraction);
  float QueryPlaybackPosition() const;
  float QueryStreamTime() const;
  bool QueryIsRunning() const { return fRunning; }
  bool QueryShouldStopTransport() const { return fShouldStopTransport; }
  float QueryBufferUsage() const;
  void Stop();

  // The files dealt out: frames of the longest, and the file of a device
  // channel (null: none).
  UInt64 QueryLongestFileFrames() const { return fLongestFileFrames; }
  const KDXAudioFileStream* QueryFile(long device, long channel) const;
  // Test hooks: each device's measured rate, and whether every disk thread
  // is asleep with a wake-up still ahead of the clock, or has ended.
  double QueryDeviceRate(long device) const { return device >= 0 && device < 16 ? fDeviceRate[device] : 0; }
  bool QueryDiskThreadsSettled() const;

  static OSStatus sAudioDeviceIOProc(AudioDeviceID device, const AudioTimeStamp* now, const AudioBufferList* input,
                                     const AudioTimeStamp* inputTime, AudioBufferList* output,
                                     const AudioTimeStamp* outputTime, void* clientData);

 private:
  struct IOProcClient {
    KDXCAPlaybackEngine* engine;
    long device;
  };

  bool StartAndSyncEngines();
  void SyncEngines();
  void StopEngines();
  void RemoveIOProcs();
  void InitFiles(FSSpec& folder);
  void CloseFiles();
  void BuildDiskIOThread(long d);
  static void sDiskIORoutine(IOProcClient* client);
  void DiskIORoutine(long d);
  // Reads chunk frames at file frame P into the device's rings at R; false
  // when the timeline changed meanwhile. full: some channel read all.
  bool ReadChunk(long d, UInt64 R, UInt64 P, UInt32 chunk, bool* full, UInt32* readCount, bool* sawFile);
  void FillBlocks(long d, UInt64 R, UInt64 P, UInt32 chunk, UInt32 dataFrames);
  void WaitFrames(long d, double frames, double nanosPerFrame);
  OSStatus AudioDeviceIOProc(AudioBufferList* output, const AudioTimeStamp* outputTime, long d);
  float* RingOf(long d, long c) const;
  // The primary device's file frame now, or -1.
  SInt64 CurrentFileFrame() const;

  std::atomic<UInt64> fBlockFilePosition[kKDXPlaybackMaxDevices][kKDXPlaybackBlocks];
  IOProcClient fIOProcClients[kKDXPlaybackMaxDevices] = {};
  std::atomic<bool> fRunning{false};
  std::atomic<bool> fShouldStopTransport{false};
  bool fDeviceActive[kKDXPlaybackMaxDevices] = {};
  AudioDeviceID fDeviceIDs[kKDXPlaybackMaxDevices] = {};
  KDXAudioFileStream* fFiles[kKDXPlaybackMaxDevices][kKDXPlaybackChannels] = {};
  std::atomic<bool> fTimelineChanged[kKDXPlaybackMaxDevices] = {};
  FSSpec fTargetDirectory{};
  bool fTargetDirectorySet = false;
  double fDeviceRate[kKDXPlaybackMaxDevices] = {};
  std::atomic<SInt64> fStartSampleTime[kKDXPlaybackMaxDevices] = {};
  UInt64 fCallCount[kKDXPlaybackMaxDevices] = {};
  double fLastDelta[kKDXPlaybackMaxDevices] = {};
  double fLastSampleTime[kKDXPlaybackMaxDevices] = {};
  UInt64 fLastHostTime[kKDXPlaybackMaxDevices] = {};
  std::atomic<bool> fDeviceStarting[kKDXPlaybackMaxDevices] = {};
  std::atomic<UInt64> fSamplePosition[kKDXPlaybackMaxDevices] = {};
  long fWrapCount[kKDXPlaybackMaxDevices] = {};
  std::atomic<UInt64> fEndPosition[kKDXPlaybackMaxDevices] = {};
  std::atomic<long> fBufferFill{0};
  // Past the end: the device time at which the box has heard the last
  // frame (-1 before; the I/O procedure's), and the frames of its output
  // path (latency and safety offset).
  SInt64 fDrainUntil[kKDXPlaybackMaxDevices] = {};
  UInt32 fOutputPath[kKDXPlaybackMaxDevices] = {};
  long* fWorkBuffers[kKDXPlaybackMaxDevices] = {};
  UInt64 fLongestFileFrames = 0;
  std::atomic<UInt64> fFilePosition[kKDXPlaybackMaxDevices] = {};
  std::atomic<UInt64> fRingWritePosition[kKDXPlaybackMaxDevices] = {};
  // Where the frames the reader filled begin: those it skipped hold an earlier pass.
  std::atomic<UInt64> fRingFilledFrom[kKDXPlaybackMaxDevices] = {};
  // The main thread's repositioning: the file frame asked for, and a count
  // of requests the disk thread compares with the last one it took.
  std::atomic<UInt64> fRepositionTarget[kKDXPlaybackMaxDevices] = {};
  std::atomic<UInt64> fRepositionRing[kKDXPlaybackMaxDevices] = {};
  std::atomic<UInt32> fRepositionRequests[kKDXPlaybackMaxDevices] = {};
  long mPrimaryDeviceNum = -1;
  long fNumDevices = 0;
  long fNumActive = 0;
  std::atomic<long> fIOProcCallCount{0};
  std::atomic<long> fNumSyncs{0};
  std::atomic<long> fNextSyncIOProcCallCount{0};
  float fNominalSR = 0;
  std::thread fDiskThreads[kKDXPlaybackMaxDevices];
  std::condition_variable_any fDiskConditions[kKDXPlaybackMaxDevices];
  std::mutex fDiskMutexes[kKDXPlaybackMaxDevices];
  std::atomic<bool> fDiskThreadRun{false};
  std::atomic<long> fDiskThreadDone[kKDXPlaybackMaxDevices] = {};
  // Disk threads that made their first read (or ended), told to the start.
  std::atomic<long> fDiskThreadsPrimed{0};
  std::condition_variable_any fPrimeCondition;
  std::mutex fPrimeMutex;
  // Host time a sleeping disk thread wakes at; 0 while it works.
  std::atomic<UInt64> fDiskWakeTime[kKDXPlaybackMaxDevices] = {};
  float* fRingBuffers = nullptr;
  size_t fRingBytes = 0;
  bool fIOProcsAdded = false;
  bool fLocked = false;
};
