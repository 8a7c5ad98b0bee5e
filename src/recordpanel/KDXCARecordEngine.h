// The recorder's engine: the enabled input channels of up to 16 boxes,
// each box through its own audio device with an I/O procedure of the
// engine's, aligned on one host time so that sample position 0 is one
// instant on every box, copied into per-channel rings of file-format
// samples and a waveform overview, and moved by a disk thread in chunks
// of at most 32768 frames into one mono track file per channel in a take
// folder (and its mirror). Files break at the size limit or on request;
// every file's time reference is the time of day of its first sample, from
// the sync clock or from LTC read on one input.
//
// One object per take, made, driven, polled and deleted on the main
// thread. The I/O procedures run on the devices' I/O threads and take no
// lock; the disk thread shares rings and positions with them through
// atomics only. Nothing recorded is dropped silently: frames the rings
// cannot take (the disk fell behind), jumps of a device's time line,
// unexpected buffer sizes and failing track files are logged at level 0
// and make the take damaged (QueryTakeReport); overloads are logged and
// counted, and damage nothing by themselves. A box that leaves the bus
// during a take is silence in its tracks until it is back (PollDevices),
// the others written on unhindered; its absence damages the take.
#pragma once

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "framework/KDXString.h"
#include "platform/carbon/Files.h"
#include "platform/coreaudio/AudioHardware.h"
#include "recordpanel/KDXSMPTEDecoder.h"

class KDXAudioFileStream;
class KDXVXOBackingData;

constexpr long kKDXRecordMaxDevices = 16;
constexpr long kKDXRecordChannelsPerDevice = 19;
constexpr long kKDXRecordMaxTracks = kKDXRecordMaxDevices * kKDXRecordChannelsPerDevice;  // 304
constexpr UInt32 kKDXRecordBufferFrames = 1024;
constexpr UInt32 kKDXRecordRingFrames = 0x80000;
constexpr UInt32 kKDXRecordRingMask = kKDXRecordRingFrames - 1;
constexpr UInt32 kKDXRecordChunkFrames = 32768;
constexpr size_t kKDXRecordChannelRingBytes = size_t(kKDXRecordRingFrames) * 3;
constexpr size_t kKDXRecordDeviceRingBytes = kKDXRecordChannelRingBytes * kKDXRecordChannelsPerDevice;
constexpr UInt32 kKDXRecordOverviewBlocks = 2025000;
constexpr size_t kKDXRecordDeviceOverviewBytes = size_t(kKDXRecordOverviewBlocks) * 2 * kKDXRecordChannelsPerDevice;

// Take numbers of the numbered take folders: 1 at start-up.
extern long gLastTakeNum;
extern const char* const gAudioFileExtensions[6];
extern const bool gAudioFileIsLittleEndian[6];

// What went wrong in a take, as logged.
struct KDXRecordTakeReport {
  struct FailedTrack {
    long track;
    int error;  // errno
  };
  bool damaged = false;
  UInt64 lostFrames = 0;         // per track: frames the rings could not hold (silence in the files)
  SInt64 firstLostPosition = -1;  // sample position of the first of them
  UInt64 jumps = 0;              // steps of a device's time line other than one buffer
  UInt64 badBuffers = 0;         // I/O calls with a buffer other than 1024 frames
  UInt64 overloads = 0;
  std::vector<FailedTrack> failedTracks;
  // A box away during the take: its tracks hold silence from start for
  // frames (until the end when it did not come back).
  struct Absence {
    long device;
    std::string box;
    SInt64 start;
    UInt64 frames;
    bool returned;
  };
  std::vector<Absence> absences;
  // A box whose device did not start (the bus could not carry its stream,
  // say): it recorded nothing, the others recorded on.
  struct Unstarted {
    long device;
    std::string box;
    OSStatus error;
    std::string reason;
  };
  std::vector<Unstarted> unstarted;
};

// The smallest maximum file size a take keeps to ('MSSF' below it is
// raised): a file holds a little more than a megabyte of audio at least.
constexpr SInt64 kKDXRecordMinFileBytes = SInt64(1) << 20;

class KDXCARecordEngine {
 public:
  KDXCARecordEngine();
  ~KDXCARecordEngine();
  KDXCARecordEngine(const KDXCARecordEngine&) = delete;
  KDXCARecordEngine& operator=(const KDXCARecordEngine&) = delete;

  void SetTrackEnable(long track, bool enable);
  bool QueryChannelEnable(long track) const;
  void SetTrackName(long track, KDXString* name);
  void SetTargetDirectory(FSSpec& folder);
  void SetMirrorDirectory(FSSpec& folder);

  // Starts and aligns the devices, makes the take folder and starts the
  // disk thread; not running afterwards when no online box has an enabled
  // track or the start failed (a level-0 line says why).
  void StartRecording();
  // The next set of files begins with the next chunk written.
  void ForceBreak();
  // Stops the devices, writes what they stored, closes the files.
  void StopRecording();
  // On the main thread while recording: a box that has left the bus is
  // noted (its tracks go on as silence, the others unhindered) and, once
  // back with its device, records again on the take's time line.
  void PollDevices();

  bool QueryIsRunning() const { return fRunning; }
  // Why the last start failed ("" when it did not).
  const std::string& QueryStartError() const { return fStartError; }
  // The last start failed for want of an online box with an enabled track
  // (a box not yet known, or nothing armed).
  bool QueryStartFoundNoBox() const { return fStartFoundNoBox; }
  // The last start read the mirror preference on and had a mirror folder.
  bool QueryIsMirroring() const { return fMirrorEnabled && fMirrorDirectorySet; }
  const FSSpec& QueryTargetDirectory() const { return fTargetDirectory; }
  const FSSpec& QueryMirrorDirectory() const { return fMirrorDirectory; }
  float QueryStreamTime() const;
  float QueryNominalSR() const { return fNominalSR; }
  long QueryActiveChannels() const { return fActiveChannels; }
  long QuerySampleSize();
  SInt16 QueryTargetVolume() const { return fTargetDirectory.vRefNum; }
  void QueryLastTakeDirectory(FSSpec& out) const;
  float QueryBufferUsage() const;
  float QueryCPULoad() const;
  void QueryLTC(KDXSMPTE& frame) const;
  UInt32 QueryCurrentBlock() const;
  const SInt8* QueryDeviceSummaries(long device) const;
  KDXRecordTakeReport QueryTakeReport() const;
  // Each device's sample time at the alignment instant (a multiple of 4).
  SInt64 QueryStartSampleTime(long device) const { return device >= 0 && device < 16 ? fStartSampleTime[device] : 0; }

  // Test hooks: the frames the disk thread has written per track, and a
  // hold on it (held, it writes nothing, as a drive that stalls).
  UInt64 QueryFramesWritten() const { return fFramesWritten.load(); }
  // The lowest sample position of the recording devices.
  SInt64 QueryLiveFrames() const;
  void HoldDiskWriterForTesting(bool hold) { fHoldDisk = hold; }

  static OSStatus sAudioDeviceIOProc(AudioDeviceID device, const AudioTimeStamp* now, const AudioBufferList* input,
                                     const AudioTimeStamp* inputTime, AudioBufferList* output,
                                     const AudioTimeStamp* outputTime, void* clientData);
  static OSStatus sOverloadListener(AudioDeviceID device, UInt32 channel, Boolean isInput,
                                    AudioDevicePropertyID property, void* clientData);
  static void MeterFloatsScaler(const float* samples, long count, float* min, float* max);

 private:
  struct IOProcClient {
    KDXCARecordEngine* engine;
    long device;
  };
  // The take-file preferences, read on the main thread.
  struct FilePrefs {
    bool autoUSID = true, autoTime = true, autoDate = true;
    std::string originator, originatorRef, description, codingHistory, date, time;
    char country[2] = {'u', 's'};
    char facility[3] = {'q', 'v', 'z'};
    bool noIndexSuffix = true, numbered = true;
  };
  using FileTable = KDXAudioFileStream* (*)[kKDXRecordChannelsPerDevice];

  OSStatus AudioDeviceIOProc(AudioDeviceID device, const AudioTimeStamp* now, const AudioBufferList* input,
                             const AudioTimeStamp* inputTime, long d);
  void StoreBlock(long d, SInt64 position, const AudioBufferList* input);
  bool StartAndSync();
  void SyncEngines();
  void StartWait(UInt64 nanos, Float64 rate);
  void StopEngines();
  void ReleaseMemory();
  void ReadFilePrefs();
  AudioDeviceID DeviceOf(long d) const { return fDeviceIDs[d]; }
  UInt8* RingOf(long d, long c) const;
  SInt8* SummaryOf(long d) const;
  void NoteDamage();
  void RememberBox(long d, KDXVXOBackingData* unit, const char* name);
  bool AttachDevice(long d, AudioDeviceID device);
  void NoteAbsenceEnd(long d, SInt64 end, bool returned);
  // Takes a box whose device did not start out of the take.
  void DropUnstartedDevice(long d, OSStatus error);
  void NoteStartError(const char* format, ...) __attribute__((format(printf, 2, 3)));

  // The disk side.
  void BuildDiskIOThread();
  static void sDiskIORoutine(KDXCARecordEngine* engine);
  void DiskIORoutine();
  void FindLiveSampleRange();
  // Writes what is stored; with all, also a last partial chunk. False
  // when there was nothing to write.
  bool WriteNextChunk(bool all);
  void WriteChunk(UInt64 start, UInt32 frames, FileTable table);
  bool InitFiles(FSSpec& folder, FileTable table);
  void CloseFiles(FileTable table);
  void BreakFiles();
  void SpinUpDrive(FSSpec& folder);
  void ReportTrackFailure(long track, int error, const char* path);
  SInt64 SetTimeReference() const;

  std::atomic<bool> fForceBreak{false};
  KDXSMPTEDecoder fLTCDecoder;
  long fLTCBoxIndex = -1;
  long fLTCChannel = 0;
  bool fAwaitingLTC = true;
  KDXSMPTE fLastLTCFrame{};
  // The decoder's last frame as the I/O procedure publishes it for
  // QueryLTC: a sequence count, odd while the copy is being written.
  std::atomic<UInt32> fLTCSequence{0};
  KDXSMPTE fPublishedLTC{};
  long fTimeStampSource = 0;
  bool fTimeStampEnabled = false;
  double fStartTimeOfDay = 0;
  // Samples: time of day of sample position 0 (clock or LTC), and of the
  // current files' first sample.
  SInt64 fTakeTimeReference = 0;
  SInt64 fTimeReference = 0;
  // Published once by the I/O procedure when LTC locks.
  std::atomic<bool> fLTCReferenceSet{false};
  std::atomic<SInt64> fLTCReference{0};
  long fFileFormat = 3;
  bool fLittleEndian = true;
  long fSampleSize = 3;
  KDXString* fTrackNames[kKDXRecordMaxTracks] = {};
  std::atomic<bool> fTrackEnables[kKDXRecordMaxTracks] = {};
  UInt8* fRingBuffers = nullptr;
  size_t fRingBytes = 0;
  SInt8* fSummaries = nullptr;
  size_t fSummaryBytes = 0;
  long fSlot[16] = {};  // the device's place in the rings and overview, -1 when not recording
  IOProcClient fIOProcClients[16] = {};
  AudioDeviceID fDeviceIDs[16] = {};
  std::atomic<bool> fRunning{false};
  bool fDeviceActive[16] = {};
  KDXAudioFileStream* (*fFiles)[kKDXRecordChannelsPerDevice] = nullptr;
  KDXAudioFileStream* (*fMirrorFiles)[kKDXRecordChannelsPerDevice] = nullptr;
  std::atomic<double> fCPULoad[16] = {};
  FSSpec fTargetDirectory{};
  bool fTargetDirectorySet = false;
  bool fMirrorEnabled = false;
  std::string fStartError;
  bool fStartFoundNoBox = false;
  bool fMirrorDirectorySet = false;
  FSSpec fMirrorDirectory{};
  FSSpec fLastTakeDirectory{};
  std::atomic<long> fPendingFrames{0};
  double fDeviceRate[16] = {};
  SInt64 fStartSampleTime[16] = {};
  UInt64 fCallCount[16] = {};
  double fLastDelta[16] = {};
  double fLastSampleTime[16] = {};
  UInt64 fLastHostTime[16] = {};
  std::atomic<bool> fDeviceStarting[16] = {};
  std::atomic<SInt64> fSamplePosition[16] = {};
  long fWrapCount[16] = {};
  // Per device and ring block, the block number stored there last, so
  // that the disk thread writes silence for blocks never stored.
  std::atomic<SInt64>* fBlockTags = nullptr;
  long mPrimaryDeviceNum = -1;
  UInt32 fLiveEnd = 0;
  UInt32 fLastWritten = kKDXRecordRingMask;
  std::atomic<UInt64> fFramesWritten{0};
  UInt64 fFramesAtLastBreak = 0;
  UInt64 fBreakCount = 0;
  SInt64 fMaxFramesPerFile = 0;
  SInt64 fNextBreakFrame = 0;
  long fActiveChannels = 0;
  long fNumDevices = 0;
  long fNumActive = 0;
  long fNumStreaming = 0;  // of those, the ones whose devices started
  std::atomic<long> fIOProcCallCount{0};
  std::atomic<long> fNumSyncs{0};
  std::atomic<long> fNextSyncIOProcCallCount{0};
  float fNominalSR = 0;
  std::thread fDiskThread;
  std::condition_variable_any fDiskCondition;
  std::mutex fDiskMutex;
  std::atomic<bool> fDiskThreadRun{false};
  std::atomic<bool> fDiskWritesEnabled{false};
  std::atomic<long> fDiskThreadDone{1};
  std::atomic<bool> fHoldDisk{false};
  bool fLocked = false;
  bool fDevicesStarted = false;
  // Set at the alignment: the I/O procedures store from then on.
  std::atomic<bool> fCapturing{false};
  SInt32 fLTCBox = -1;  // the driver box number the decoder listens to, -1 none

  // The preferences of the next file set, and the folder names of the
  // take (the date part is the date of each set).
  std::mutex fPrefsMutex;
  FilePrefs fFilePrefs;
  long fTakeNumber = 0;

  // The take's faults: counted by the I/O threads, reported at stop.
  std::atomic<UInt64> fLostBlocks{0};
  std::atomic<SInt64> fFirstLostPosition{-1};
  std::atomic<UInt64> fJumps{0}, fBadBuffers{0}, fOverloads{0};
  // Boxes that leave: each recording box's unique ID and name, whether it
  // is away (its position then runs on host time from where it left, so
  // that the others are written on), and where it came back (set by its
  // I/O procedure, -1 until then). fAwayState is the main thread's.
  UInt32 fBoxUIDs[16] = {};
  char fBoxNames[16][64] = {};
  std::atomic<bool> fAway[16] = {};
  std::atomic<SInt64> fAwayPosition[16] = {};
  std::atomic<UInt64> fAwayHostTime[16] = {};
  std::atomic<SInt64> fReturnPosition[16] = {};
  enum AwayState { kHere, kAway, kReattached };
  AwayState fAwayState[16] = {};
  std::atomic<UInt64> fLastCallHost[16] = {};  // host time of each device's last stored call
  std::atomic<UInt64> fLastInputHost[16] = {};  // host time of the input of each device's last call
  std::condition_variable_any fStartCondition;  // never signalled: StartWait's timed waits
  mutable std::mutex fReportMutex;  // fReport (not the I/O threads)
  KDXRecordTakeReport fReport;
};
