/*
 * Plays a folder of mono audio files through several audio devices in step. A start makes the
 * rings, adds the device callbacks, deals the files to the channels, lines up the devices' time
 * lines and builds one disk thread for each active device. The disk thread reads chunks into its
 * device's rings and moves fRingWritePosition on; the callback plays from fSamplePosition on. A
 * new position reaches the disk threads as a counted request. The callback raises
 * fShouldStopTransport after the last frame, and Stop joins the threads before it frees their
 * buffers and closes the files.
 */
#include "recordpanel/KDXCAPlaybackEngine.h"

#include <dirent.h>
#include <sys/mman.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "boxaccess/VXOSampleRate.h"
#include "framework/KDXDebug.h"
#include "framework/KDXFileChoosers.h"
#include "model/KDXVXOBackingData.h"
#include "model/VXOSystemModel.h"
#include "platform/core/Clock.h"
#include "recordpanel/KDXAudioFileStream.h"
#include "recordpanel/KDXRecordScheduling.h"

namespace {

constexpr uint64_t kMillis = 1000000;
constexpr size_t kDeviceRingFloats = size_t(kKDXPlaybackRingFrames) * kKDXPlaybackChannels;
// A device that catches up with its reader is given this much ahead again.
constexpr UInt64 kSkipMargin = 65536;
// The disk thread sleeps only with this much buffered.
constexpr UInt64 kSleepAhead = 65536;

// Locked pages stay in memory, so the audio callback does not wait for the disk on a page fault.
// The result is logged and a failure does not stop the start.
int LockMemory(const void* address, size_t bytes) { return mlock(address, bytes) == 0 ? 0 : errno; }
int UnlockMemory(const void* address, size_t bytes) { return munlock(address, bytes) == 0 ? 0 : errno; }

Float64 DeviceRateProperty(AudioDeviceID device, AudioDevicePropertyID property) {
  Float64 rate = 0;
  UInt32 size = sizeof rate;
  if (AudioDeviceGetProperty(device, 0, true, property, &size, &rate) != kAudioHardwareNoError) return 0;
  return rate;
}

// A measured rate may differ from nominal by a tenth: at 48000 those from 43200 to 52800 pass.
// With no nominal rate known, a finite rate above 0 is enough.
bool Plausible(double rate, double nominal) {
  return std::isfinite(rate) && rate > 0 && (nominal <= 0 || std::fabs(rate - nominal) <= nominal * 0.1);
}

// Names in the order a person reads them: runs of digits compare as
// numbers, so "2-x" comes before "10-x".
bool NaturalLess(const std::string& a, const std::string& b) {
  size_t i = 0, j = 0;
  while (i < a.size() && j < b.size()) {
    const bool da = std::isdigit(static_cast<unsigned char>(a[i])) != 0;
    const bool db = std::isdigit(static_cast<unsigned char>(b[j])) != 0;
    if (da && db) {
      size_t ie = i, je = j;
      while (ie < a.size() && std::isdigit(static_cast<unsigned char>(a[ie]))) ie++;
      while (je < b.size() && std::isdigit(static_cast<unsigned char>(b[je]))) je++;
      // Leading zeros are skipped up to the last digit, so a run of zeros still compares as one 0.
      // The longer run is then the larger number, which needs no conversion and cannot overflow:
      // "2" comes before "10".
      size_t is = i, js = j;
      while (is + 1 < ie && a[is] == '0') is++;
      while (js + 1 < je && b[js] == '0') js++;
      if (ie - is != je - js) return ie - is < je - js;
      const int c = a.compare(is, ie - is, b, js, je - js);
      if (c != 0) return c < 0;
      i = ie, j = je;
      continue;
    }
    if (a[i] != b[j]) return static_cast<unsigned char>(a[i]) < static_cast<unsigned char>(b[j]);
    i++, j++;
  }
  if (a.size() - i != b.size() - j) return a.size() - i < b.size() - j;
  // Names equal as numbers, such as "a01" and "a1", are told apart by their plain bytes, so
  // different names never compare equal and the sort order is definite.
  return a < b;
}

}  // namespace

// The end marks stand for no file position, and a set done flag means that no disk thread is
// there. fIOProcClients carries the engine and device index to both the callback and the disk
// thread.
KDXCAPlaybackEngine::KDXCAPlaybackEngine() {
  for (long d = 0; d < kKDXPlaybackMaxDevices; d++) {
    fIOProcClients[d] = {this, d};
    fEndPosition[d] = kKDXPlaybackEndMark;
    fDiskThreadDone[d] = 1;
    for (auto& b : fBlockFilePosition[d]) b.store(kKDXPlaybackEndMark, std::memory_order_relaxed);
  }
}

KDXCAPlaybackEngine::~KDXCAPlaybackEngine() {
  Stop();
  std::free(fRingBuffers);
  fRingBuffers = nullptr;
}

void KDXCAPlaybackEngine::SetTargetDirectory(FSSpec& folder) {
  FSSpec resolved = folder;
  bool isDirectory = false;
  fTargetDirectorySet = FSpCannonicalDirectoryFSSpec(&folder, &resolved, &isDirectory) == noErr && isDirectory;
  if (fTargetDirectorySet) {
    fTargetDirectory = resolved;
  } else {
    dprintf_level(0, "Playback engine error: the take folder does not exist\n");
  }
}

float* KDXCAPlaybackEngine::RingOf(long d, long c) const {
  return fRingBuffers + size_t(d) * kDeviceRingFloats + size_t(c) * kKDXPlaybackRingFrames;
}

const KDXAudioFileStream* KDXCAPlaybackEngine::QueryFile(long device, long channel) const {
  if (device < 0 || device >= kKDXPlaybackMaxDevices || channel < 0 || channel >= kKDXPlaybackChannels) return nullptr;
  return fFiles[device][channel];
}

void KDXCAPlaybackEngine::Start() {
  if (fRunning) return;
  if (!StartAndSyncEngines()) {
    // A failed start may have added callbacks and opened files. fRunning is still false, which
    // CloseFiles needs to do its work.
    RemoveIOProcs();
    CloseFiles();
  }
}

// The order matters: device states come before the files, which are dealt to the active devices;
// the devices run before SyncEngines reads their time lines; the position request is made before
// the disk threads that take it. fRunning comes last, and until then the callbacks put out silence
// and move no position.
bool KDXCAPlaybackEngine::StartAndSyncEngines() {
  fShouldStopTransport = false;
  const int locked = LockMemory(this, sizeof *this);
  fLocked = true;
  dprintf_level(0, "this - mlock [%p - %x] error code: %d\n", static_cast<void*>(this), unsigned(sizeof *this), locked);

  const long n = gVXOSystemModel != nullptr ? long(std::min<UInt32>(gVXOSystemModel->GetNumberOfUnits(), 16)) : 0;
  std::free(fRingBuffers);
  fRingBytes = size_t(n) * kDeviceRingFloats * sizeof(float);
  fRingBuffers = n > 0 ? static_cast<float*>(std::calloc(fRingBytes, 1)) : nullptr;
  if (n > 0 && fRingBuffers == nullptr) {
    dprintf_level(0, "Playback engine error: cannot allocate %zu bytes of rings\n", fRingBytes);
    return false;
  }
  mPrimaryDeviceNum = -1;
  fNumActive = 0;
  for (long d = 0; d < kKDXPlaybackMaxDevices; d++) {
    fDeviceActive[d] = false;
    fDeviceIDs[d] = kAudioDeviceUnknown;
    if (d >= n) continue;
    KDXVXOBackingData* unit = gVXOSystemModel->GetUnit(UInt32(d));
    if (unit == nullptr || !unit->QueryIsOnline()) continue;
    fDeviceIDs[d] = VXOQueryAudioDeviceID((unsigned long)unit->QueryCurrentBoxID());
    if (fDeviceIDs[d] == kAudioDeviceUnknown) {
      dprintf_level(0, "Playback engine: box %d has no audio device\n", int(d));
      continue;
    }
    fDeviceActive[d] = true;
    fNumActive++;
    if (mPrimaryDeviceNum < 0) mPrimaryDeviceNum = d;
  }

  for (long d = 0; d < n; d++) {
    if (!fDeviceActive[d]) continue;
    fTimelineChanged[d] = false;
    fEndPosition[d] = kKDXPlaybackEndMark;
    fSamplePosition[d] = 0;
    fRingWritePosition[d] = 0;
    fRingFilledFrom[d] = 0;
    fFilePosition[d] = 0;
    fWrapCount[d] = 0;
    for (auto& b : fBlockFilePosition[d]) b.store(kKDXPlaybackEndMark, std::memory_order_relaxed);
    fWorkBuffers[d] = static_cast<long*>(std::calloc(kKDXPlaybackWorkBufferBytes, 1));
    if (fWorkBuffers[d] == nullptr) {
      dprintf_level(0, "Playback engine error: cannot allocate the work buffer of device %d\n", int(d));
      return false;
    }
    dprintf_level(0, "s&s fWorkBuffers[i] mlock [%p - %x] error code: %d\n", static_cast<void*>(fWorkBuffers[d]),
                  unsigned(kKDXPlaybackWorkBufferBytes), LockMemory(fWorkBuffers[d], kKDXPlaybackWorkBufferBytes));
    const AudioDeviceID device = fDeviceIDs[d];
    UInt32 frames = kKDXPlaybackBufferFrames;
    AudioDeviceSetProperty(device, nullptr, 0, true, kAudioDevicePropertyBufferFrameSize, sizeof frames, &frames);
    AudioDeviceSetProperty(device, nullptr, 0, false, kAudioDevicePropertyBufferFrameSize, sizeof frames, &frames);
    AudioDeviceAddIOProc(device, sAudioDeviceIOProc, &fIOProcClients[d]);
    fIOProcsAdded = true;
    dprintf_level(0, "Setting input stream usage\n");
    const OSStatus err = KDXSetIOProcStreamUsage(device, sAudioDeviceIOProc, true, false);
    dprintf_level(0, "err=%x %d '%c%c%c%c'\n", unsigned(err), int(err), char(err >> 24), char(err >> 16),
                  char(err >> 8), char(err));
  }

  fIOProcCallCount = 0;
  fNumSyncs = 0;
  // A cycle is one call of every device that plays (an offline unit calls never).
  fNextSyncIOProcCallCount = fNumActive;
  fNumDevices = n;
  fLongestFileFrames = 0;
  if (fTargetDirectorySet) InitFiles(fTargetDirectory);
  if (fLongestFileFrames == 0) {
    dprintf_level(0, "Playback engine: nothing to play\n");
    return false;
  }

  for (long d = 0; d < fNumDevices; d++) {
    if (!fDeviceActive[d]) continue;
    fCallCount[d] = 0;
    fDrainUntil[d] = -1;
    UInt32 latency = 0, safety = 0, size = sizeof latency;
    AudioDeviceGetProperty(fDeviceIDs[d], 0, false, kAudioDevicePropertyLatency, &size, &latency);
    size = sizeof safety;
    AudioDeviceGetProperty(fDeviceIDs[d], 0, false, kAudioDevicePropertySafetyOffset, &size, &safety);
    fOutputPath[d] = latency + safety;
    fDeviceStarting[d] = true;
    const OSStatus err = AudioDeviceStart(fDeviceIDs[d], sAudioDeviceIOProc);
    if (err != 0) dprintf_level(0, "Playback engine: starting device %d err = %d\n", int(d), int(err));
  }
  vxo::clock::SleepFor(10 * kMillis);
  SyncEngines();
  // Makes a request even for the start, so the disk threads take their first file and ring
  // position the same way as later ones.
  SetPlaybackPosition(0);
  fDiskThreadRun = true;
  fDiskThreadsPrimed = 0;
  for (long d = 0; d < fNumDevices; d++) {
    if (fDeviceActive[d]) BuildDiskIOThread(d);
  }
  // The disk threads have 100 ms to fill the rings' first chunk; the
  // devices play from the rings once they are done.
  const UInt64 primed = vxo::clock::Now() + 100 * kMillis;
  {
    std::unique_lock lock(fPrimeMutex);
    vxo::clock::WaitUntil(fPrimeCondition, lock, primed, [&] { return fDiskThreadsPrimed >= fNumActive; });
  }
  vxo::clock::SleepUntil(primed);
  fRunning = true;
  return true;
}

// Deals the folder's files to the channels in natural name order, device by device. A file that
// cannot be opened or played is passed over and the next one takes its place, so no channel is
// left empty while names remain.
void KDXCAPlaybackEngine::InitFiles(FSSpec& folder) {
  std::string path;
  if (!vxo::carbon::PathOfFSSpec(folder, path) || path.size() > 1024) {
    dprintf_level(0, "Playback engine error: the take folder cannot be found\n");
    return;
  }
  if (!path.empty() && path.back() == '/') path.pop_back();
  DIR* dir = opendir(path.c_str());
  if (dir == nullptr) {
    dprintf_level(0, "Playback engine error: cannot open the take folder (%d)\n", errno);
    return;
  }
  std::vector<std::string> names;
  while (const dirent* entry = readdir(dir)) {
    if (entry->d_name[0] == '.') continue;  // also the "._" side files
    struct stat st {};
    const std::string full = path + "/" + entry->d_name;
    if (stat(full.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) continue;
    names.emplace_back(entry->d_name);
  }
  closedir(dir);
  std::sort(names.begin(), names.end(), NaturalLess);

  size_t next = 0;
  for (long d = 0; d < fNumDevices; d++) {
    if (!fDeviceActive[d]) continue;
    for (long c = 0; c < kKDXPlaybackChannels; c++) {
      while (next < names.size() && fFiles[d][c] == nullptr) {
        const std::string& name = names[next++];
        dprintf_level(0, "Playback Engine Opening file [%d]: %s\n", int(d * kKDXPlaybackChannels + c), name.c_str());
        FSSpec spec{};
        if (POSIXPathToFSSpec((path + "/" + name).c_str(), &spec) != noErr) continue;
        auto* file = new KDXAudioFileStream(spec, fNominalSR, false, 1, 3, 1);
        if (!file->QueryFileValid()) {
          delete file;
          continue;
        }
        // One chunk of one channel has to fit the work buffer.
        if (file->QueryChannels() != 1 ||
            size_t(file->QueryBytesPerFrame()) * kKDXPlaybackChunkFrames > kKDXPlaybackWorkBufferBytes) {
          dprintf_level(0, "Playback engine: passing over %s: %ld channels of %ld bytes (mono files of at most 4 bytes a sample play)\n",
                        name.c_str(), file->QueryChannels(), file->QueryBytesPerSample());
          delete file;
          continue;
        }
        fFiles[d][c] = file;
        const SInt64 length = file->QueryFileLengthInFrames();
        if (length > 0 && UInt64(length) > fLongestFileFrames) fLongestFileFrames = UInt64(length);
      }
    }
  }
}

// Measures each device's rate over about 10 ms, then asks each for its sample time at one common
// host time. The differences become fStartSampleTime, from which the first callback sets the
// device's ring position, to line up devices that were started one after another.
void KDXCAPlaybackEngine::SyncEngines() {
  AudioTimeStamp first[kKDXPlaybackMaxDevices] = {};
  AudioTimeStamp second[kKDXPlaybackMaxDevices] = {};
  for (AudioTimeStamp* pass : {first, second}) {
    KDXRecordThreadRealTime(true);
    for (long d = 0; d < fNumDevices; d++) {
      if (fDeviceActive[d] && AudioDeviceGetCurrentTime(fDeviceIDs[d], &pass[d]) != 0) pass[d] = AudioTimeStamp{};
    }
    KDXRecordThreadRealTime(false);
    if (pass == first) vxo::clock::SleepFor(10 * kMillis);
  }
  const UInt64 host = AudioGetCurrentHostTime();
  SInt64 s[kKDXPlaybackMaxDevices] = {};
  SInt64 most = 0;
  bool any = false;
  for (long d = 0; d < fNumDevices; d++) {
    if (!fDeviceActive[d]) continue;
    const Float64 nominal = DeviceRateProperty(fDeviceIDs[d], kAudioDevicePropertyNominalSampleRate);
    // Samples per second of host time; a time line that did not move, or a
    // rate far from nominal, gives way to the device's actual or nominal rate.
    const double samples = second[d].mSampleTime - first[d].mSampleTime;
    // The earlier stamp is capped at the later one, as the unsigned difference would otherwise
    // wrap. 480 samples in 10 ms give a rate of 48000.
    const double nanos = double(AudioConvertHostTimeToNanos(second[d].mHostTime) -
                                AudioConvertHostTimeToNanos(std::min(first[d].mHostTime, second[d].mHostTime)));
    double rate = samples > 0 && nanos > 0 ? samples / (nanos * 1e-9) : 0;
    if (!Plausible(rate, nominal)) {
      const Float64 actual = DeviceRateProperty(fDeviceIDs[d], kAudioDevicePropertyActualSampleRate);
      dprintf_level(0, "Device %d - measured rate %f unusable; using %s\n", int(d), rate,
                    Plausible(actual, nominal) ? "the actual rate" : "the nominal rate");
      rate = Plausible(actual, nominal) ? actual : nominal;
    }
    fDeviceRate[d] = rate;

    AudioTimeStamp in{}, out{};
    in.mHostTime = host;
    in.mFlags = kAudioTimeStampHostTimeValid;
    out.mFlags = kAudioTimeStampSampleTimeValid;
    if (AudioDeviceTranslateTime(fDeviceIDs[d], &in, &out) != 0) out.mSampleTime = 0;
    s[d] = SInt64(std::max(0.0, out.mSampleTime)) & ~SInt64(3);
    dprintf_level(0, "Offset Delta for Engine %d -- %d\n", int(d), int(s[d] - s[mPrimaryDeviceNum]));
    dprintf_level(0, "Device %d - Actual SR = %f\n", int(d),
                  DeviceRateProperty(fDeviceIDs[d], kAudioDevicePropertyActualSampleRate));
    if (!any || s[d] > most) most = s[d];
    any = true;
  }
  long last = mPrimaryDeviceNum;
  for (long d = 0; d < fNumDevices; d++) {
    if (!fDeviceActive[d]) continue;
    // The device furthest on gets 0 and the others their distance to it: sample times of 1000 and
    // 1600 give 600 and 0.
    fStartSampleTime[d] = most - s[d];
    last = d;
  }
  dprintf_level(0, "****************\n");
  fNominalSR = last >= 0 ? float(DeviceRateProperty(fDeviceIDs[last], kAudioDevicePropertyNominalSampleRate)) : 0.0f;
}

void KDXCAPlaybackEngine::SetPlaybackPosition(float fraction) {
  // Clamping would let a NaN through, and converting that to an integer is undefined.
  if (!std::isfinite(fraction)) return;
  fraction = std::clamp(fraction, 0.0f, 1.0f);
  const UInt64 target = UInt64(double(fLongestFileFrames) * double(fraction));
  // Aligned devices read the same position at the same instant: one ring
  // position for all keeps them in step with each other.
  const UInt64 D = mPrimaryDeviceNum >= 0 ? fSamplePosition[mPrimaryDeviceNum].load() : 0;
  for (long d = 0; d < fNumDevices; d++) {
    if (!fDeviceActive[d]) continue;
    dprintf_level(0, "[%d] old tl sn: %lld \n", int(d), (long long)fFilePosition[d].load());
    dprintf_level(0, "[%d] new tl sn: %lld \n", int(d), (long long)target);
    dprintf_level(0, "[%d] old ring sn: %lld \n", int(d), (long long)fRingWritePosition[d].load());
    dprintf_level(0, "[%d] new ring sn: %lld \n", int(d), (long long)(D + kKDXPlaybackPriming));
    // The target and ring position are stored before the count goes up, so a disk thread that sees
    // the new count finds them in place. The new data goes in kKDXPlaybackPriming frames ahead of
    // the reader, which gives the disk time to fill the ring.
    fRepositionTarget[d] = target;
    fRepositionRing[d] = D + kKDXPlaybackPriming;
    fRepositionRequests[d].fetch_add(1);
    fTimelineChanged[d] = true;
    // Taking the lock means that a thread which has just tested its condition is already waiting
    // when the notify comes, so the wake-up is not lost.
    std::lock_guard lock(fDiskMutexes[d]);
    fDiskConditions[d].notify_all();
  }
}

void KDXCAPlaybackEngine::BuildDiskIOThread(long d) {
  fDiskThreadDone[d] = 0;
  fDiskWakeTime[d] = 0;
  fDiskThreads[d] = std::thread(sDiskIORoutine, &fIOProcClients[d]);
  KDXRecordSetDiskThreadPriority(fDiskThreads[d]);
}

void KDXCAPlaybackEngine::sDiskIORoutine(IOProcClient* client) { client->engine->DiskIORoutine(client->device); }

// Sleeps for a quarter of the time the frames take to play, at most about 4.3 seconds: 4800 frames
// at 48000 last 100 ms and give 25 ms. A stop or a new position ends the wait early. The wake time
// is shown in fDiskWakeTime meanwhile, for QueryDiskThreadsSettled; 0 means that no timed wait is
// under way.
void KDXCAPlaybackEngine::WaitFrames(long d, double frames, double nanosPerFrame) {
  const double nanos = std::clamp(frames * nanosPerFrame * 0.25, 0.0, 4294967295.0);
  std::unique_lock lock(fDiskMutexes[d]);
  const UInt64 wake = vxo::clock::Now() + UInt64(nanos);
  fDiskWakeTime[d] = wake;
  vxo::clock::WaitUntil(fDiskConditions[d], lock, wake, [&] { return !fDiskThreadRun || fTimelineChanged[d]; });
  fDiskWakeTime[d] = 0;
}

void KDXCAPlaybackEngine::FillBlocks(long d, UInt64 R, UInt64 P, UInt32 chunk, UInt32 dataFrames) {
  // Each block's entry is the file frame of its first frame; blocks past
  // the data carry the end mark.
  const UInt64 firstBlock = R / kKDXPlaybackBufferFrames;
  const UInt64 endBlock = (R + chunk + kKDXPlaybackBufferFrames - 1) / kKDXPlaybackBufferFrames;
  for (UInt64 b = firstBlock; b < endBlock; b++) {
    const UInt64 start = b * kKDXPlaybackBufferFrames;
    UInt64 entry;
    if (start >= R + dataFrames) {
      entry = kKDXPlaybackEndMark;
    } else if (start >= R) {
      entry = P + (start - R);
    } else {
      // After a move R may lie inside a block, whose start then lies before the data. With blocks
      // of 512 frames, R = 1000 and P = 5000, the block starting at 512 gets 5000 - 488 = 4512.
      // Where that would fall below 0 the entry is 0.
      entry = P >= R - start ? P - (R - start) : 0;
    }
    fBlockFilePosition[d][b % kKDXPlaybackBlocks].store(entry, std::memory_order_release);
  }
}

// Reads one chunk for each file of the device into its ring, from file frame P to ring position R.
// full is set when at least one file filled the chunk; otherwise readCount is the most that a file
// delivered. False means that a new position was asked for: the chunk is given up and the caller
// keeps its positions.
bool KDXCAPlaybackEngine::ReadChunk(long d, UInt64 R, UInt64 P, UInt32 chunk, bool* full, UInt32* readCount,
                                    bool* sawFile) {
  const UInt32 r = UInt32(R & kKDXPlaybackRingMask);
  const UInt32 first = std::min(chunk, kKDXPlaybackRingFrames - r);  // the rest wraps to the ring's start
  *full = false;
  *readCount = 0;
  for (long c = 0; c < kKDXPlaybackChannels; c++) {
    KDXAudioFileStream* file = fFiles[d][c];
    if (file == nullptr) continue;
    *sawFile = true;
    float* ring = RingOf(d, c);
    // A read that delivers nothing leaves the ring as it was (frames of an
    // earlier position may still be there): those frames become silence.
    const auto read = [&](float* to, UInt64 at, UInt32 frames) {
      const bool all = file->ReadAndConvertDataFromFile(to, fWorkBuffers[d], (long long)at, frames);
      const long delivered = all ? long(frames) : file->QueryLastReadSizeInFrames();
      if (delivered <= 0) std::memset(to, 0, size_t(frames) * sizeof(float));
      return std::max(0L, delivered);
    };
    if (SInt64(P) >= file->QueryFileLengthInFrames()) {
      // Past this file's end: silence, without asking the file.
      std::memset(ring + r, 0, size_t(first) * sizeof(float));
      if (first < chunk) std::memset(ring, 0, size_t(chunk - first) * sizeof(float));
      if (fTimelineChanged[d]) return false;
      continue;
    }
    long got = read(ring + r, P, first);
    if (first < chunk) {
      // The wrapped part is read after a whole first part; when the first came short the file has
      // ended or failed, and the wrapped part is silence.
      got += got == long(first) ? read(ring, P + first, chunk - first) : 0;
      if (got < long(first)) std::memset(ring, 0, size_t(chunk - first) * sizeof(float));
    }
    const bool all = got >= long(chunk);
    // The data goes on as far as its longest file does.
    if (all) {
      *full = true;
    } else if (!*full) {
      *readCount = std::max(*readCount, UInt32(std::clamp(got, 0L, long(chunk))));
    }
    if (fTimelineChanged[d]) return false;
  }
  return true;
}

// Keeps one device's rings filled. R is the ring position and P the file frame of the next chunk;
// both move on together, so the file stays in step with the device. Each turn takes a new position
// if one was asked for, works out the free space, reads a chunk, publishes it and sleeps when
// enough is buffered.
void KDXCAPlaybackEngine::DiskIORoutine(long d) {
  const double rate = fDeviceRate[d] > 0 ? fDeviceRate[d] : (fNominalSR > 0 ? double(fNominalSR) : 44100.0);
  const double F = 1000000000.0 / rate;
  bool repositioned = false;
  long repositions = 0;
  bool sawFile = false;
  UInt32 requestsTaken = fRepositionRequests[d].load() - 1;  // the start's own positioning is taken first
  UInt64 R = fRingWritePosition[d], P = fFilePosition[d];
  bool primedOnce = false;
  const auto Primed = [&] {
    std::lock_guard lock(fPrimeMutex);
    fDiskThreadsPrimed++;
    fPrimeCondition.notify_all();
  };
  for (;;) {
    if (!fDiskThreadRun) {
      dprintf_level(0, "Terminating Disk I/O thread for dev#%d...\n", int(d));
      break;
    }
    const UInt32 requests = fRepositionRequests[d].load();
    if (requests != requestsTaken) {
      requestsTaken = requests;
      fTimelineChanged[d] = false;
      P = fRepositionTarget[d].load();
      R = fRepositionRing[d].load();
      fFilePosition[d] = P;
      fRingWritePosition[d] = R;
      fEndPosition[d] = kKDXPlaybackEndMark;
    }
    const UInt64 D = fSamplePosition[d].load();
    UInt64 ahead, free;
    if (D < R) {
      ahead = R - D;
      free = ahead < kKDXPlaybackRingFrames ? kKDXPlaybackRingFrames - ahead : 0;
      if (repositioned) {
        dprintf_level(0, "Device [%d] number of overuns: %d\n", int(d), int(repositions));
        repositioned = false;
        repositions = 0;
      }
      if (free <= kKDXPlaybackChunkStep) {
        if (ahead >= kSleepAhead) WaitFrames(d, double(kKDXPlaybackChunkFrames - free), F);
        continue;
      }
    } else {
      dprintf_level(0, "Device [%d] got ahead of the disk reader - device: %llu disk: %llu timeline:%llu\n", int(d),
                    (unsigned long long)D, (unsigned long long)R, (unsigned long long)P);
      // The device has overtaken the disk. With D = 100000 and R = 99000 the skip is 1000 + 65536,
      // which puts R at 165536, that is 65536 ahead of the device. P skips as much, so the sound
      // resumes where it would have been without the gap.
      const UInt64 skip = (D - R) + kSkipMargin;
      R += skip;
      P += skip;
      // Published once read: the frames skipped play as silence meanwhile.
      fRingFilledFrom[d] = R;
      fFilePosition[d] = P;
      dprintf_level(0, "Repositioned - device: %llu disk: %llu timeline:%llu\n", (unsigned long long)D,
                    (unsigned long long)R, (unsigned long long)P);
      repositions++;
      repositioned = true;
      ahead = skip;
      free = kKDXPlaybackRingFrames;
    }

    // A request that came after the check above is not lost by this: its count still differs from
    // requestsTaken at the next turn.
    fTimelineChanged[d] = false;
    const UInt32 chunk = free >= kKDXPlaybackChunkFrames
                             ? kKDXPlaybackChunkFrames
                             : UInt32(free / kKDXPlaybackChunkStep * kKDXPlaybackChunkStep);
    bool full = false;
    UInt32 readCount = chunk;
    if (!ReadChunk(d, R, P, chunk, &full, &readCount, &sawFile)) {
      dprintf_level(0, "[%d] timeline change detected \n", int(d));
      continue;
    }
    // The block table and the samples are in place before fRingWritePosition moves, so the
    // callback does not copy frames still being read.
    FillBlocks(d, R, P, chunk, full ? chunk : readCount);
    if (!primedOnce) {
      primedOnce = true;
      Primed();
    }
    if (!full) {
      // The whole chunk is in the ring: the data, then silence.
      fRingWritePosition[d] = R + chunk;
      if (sawFile) {
        fEndPosition[d] = R + readCount;
        dprintf_level(0, "device num: %d stopping at: %lld\n", int(d), (long long)(R + readCount));
      }
      dprintf_level(0, "Halting Disk I/O thread for dev#%d because we ran out of samples...\n", int(d));
      if (!primedOnce) {
        primedOnce = true;
        Primed();
      }
      // A take that fits the rings has been read whole: the thread waits
      // for a new position (or the stop) rather than ending, so that the
      // position can still be moved.
      {
        std::unique_lock lock(fDiskMutexes[d]);
        fDiskWakeTime[d] = kKDXPlaybackEndMark;
        // Waits on the request count and not on fTimelineChanged, which is cleared before each
        // read and may hide a request that came just before.
        fDiskConditions[d].wait(lock, [&] { return !fDiskThreadRun || fRepositionRequests[d].load() != requestsTaken; });
        fDiskWakeTime[d] = 0;
      }
      continue;
    }
    R += chunk;
    P += chunk;
    fRingWritePosition[d] = R;
    fFilePosition[d] = P;
    if (ahead + chunk >= kSleepAhead) WaitFrames(d, double(kKDXPlaybackChunkStep), F);
  }
  if (!primedOnce) Primed();
  fDiskThreadDone[d] = 1;
}

OSStatus KDXCAPlaybackEngine::sAudioDeviceIOProc(AudioDeviceID, const AudioTimeStamp*, const AudioBufferList*,
                                                 const AudioTimeStamp*, AudioBufferList* output,
                                                 const AudioTimeStamp* outputTime, void* clientData) {
  auto* client = static_cast<IOProcClient*>(clientData);
  return client->engine->AudioDeviceIOProc(output, outputTime, client->device);
}

// Copies the next frames from the rings to the device and moves fSamplePosition on, then checks
// the device's time against the last call and watches for the end of the data. It takes no lock of
// the engine; it meets the disk thread through the shared positions.
OSStatus KDXCAPlaybackEngine::AudioDeviceIOProc(AudioBufferList* output, const AudioTimeStamp* outputTime, long d) {
  if (output == nullptr) return 0;
  if (!fRunning || fShouldStopTransport) {
    for (UInt32 b = 0; b < output->mNumberBuffers; b++) {
      if (output->mBuffers[b].mData != nullptr) std::memset(output->mBuffers[b].mData, 0, output->mBuffers[b].mDataByteSize);
    }
    return 0;
  }
  const double outTime = outputTime != nullptr ? outputTime->mSampleTime : 0;
  // Places the device on the common time line. fStartSampleTime then becomes the distance from
  // device time to ring position: a first position of 600 at output time 10000 leaves -9400, and
  // output time 10512 belongs to position 1112.
  if (fDeviceStarting[d]) {
    const SInt64 first = fStartSampleTime[d];
    fSamplePosition[d] = UInt64(std::max<SInt64>(first, 0));
    fStartSampleTime[d] = first - SInt64(outTime);
    dprintf_level(0, "New Device Sample Pointer [%d] - %d", int(d), int(first));
    fDeviceStarting[d] = false;
  }
  UInt64 D = fSamplePosition[d].load();
  const UInt32 r = UInt32(D & kKDXPlaybackRingMask);
  // Ring frames from the reader's position on are not filled for this
  // pass (after a jump they hold an earlier one): they play as silence.
  const UInt64 from = fRingFilledFrom[d].load();
  const UInt64 R = fRingWritePosition[d].load();
  // Frames that can be played: with R = 5000 and D = 4800 the first 200 come from the ring and the
  // rest are zeros. After a jump of the disk thread nothing counts as filled until the device
  // reaches the new place.
  const UInt64 filled = R > D && from <= D ? R - D : 0;
  UInt32 frames = 0;
  const auto copy = [&](long c, float* out, UInt32 count, UInt32 stride) {
    float* ring = RingOf(d, c);
    for (UInt32 i = 0; i < count; i++) {
      const UInt32 at = (r + i) & kKDXPlaybackRingMask;
      if (i < filled) {
        out[size_t(i) * stride] = ring[at];
        // Played frames are cleared, so a place not written again in time gives silence and not
        // old sound.
        ring[at] = 0;
      } else {
        out[size_t(i) * stride] = 0;
      }
    }
    if (r + count > kKDXPlaybackRingFrames) fWrapCount[d]++;
  };
  if (output->mNumberBuffers == 1 && output->mBuffers[0].mNumberChannels > 1) {
    AudioBuffer& buffer = output->mBuffers[0];
    const UInt32 k = buffer.mNumberChannels;
    frames = buffer.mDataByteSize / (k * 4);
    if (buffer.mData != nullptr) {
      auto* out = static_cast<float*>(buffer.mData);
      for (UInt32 c = 0; c < std::min<UInt32>(k, kKDXPlaybackChannels); c++) copy(c, out + c, frames, k);
    }
  } else {
    for (UInt32 b = 0; b < output->mNumberBuffers; b++) {
      AudioBuffer& buffer = output->mBuffers[b];
      const UInt32 count = std::min<UInt32>(buffer.mDataByteSize / 4, kKDXPlaybackRingFrames);
      if (frames == 0) frames = count;
      if (b >= UInt32(kKDXPlaybackChannels) || buffer.mData == nullptr) continue;
      copy(long(b), static_cast<float*>(buffer.mData), count, 1);
    }
  }
  if (frames == 0) frames = kKDXPlaybackBufferFrames;
  D += frames;
  if (fCallCount[d] > 0) {
    fLastDelta[d] = outTime - fLastSampleTime[d];
    // The 0.1 lets a delta just under the whole number pass: 511.95 counts as 512.
    if (long(fLastDelta[d] + 0.1) != long(frames)) {
      dprintf_level(0, "Unexpected Delta Device %d - [count %d] delta = %d -- bufsize: %d\n", int(d),
                    int(fCallCount[d]), int(fLastDelta[d]), int(frames));
      dprintf_level(0, "\t this host time delta = %f\n",
                    outputTime != nullptr ? double(outputTime->mHostTime - fLastHostTime[d]) : 0.0);
      // The device's time did not move on by one buffer, so the position is worked out anew from
      // it. With a distance of -9400, buffers of 512 and output time 11024 it becomes 2136, where
      // it would be had no call been missed.
      D = UInt64(std::max<SInt64>(SInt64(outTime) + fStartSampleTime[d] + SInt64(frames), 0));
      dprintf_level(0, "Resetting Device Sample Pointer [%d] - %lld\n", int(d), (long long)D);
    }
  }
  fSamplePosition[d] = D;
  fLastSampleTime[d] = outTime;
  fLastHostTime[d] = outputTime != nullptr ? outputTime->mHostTime : 0;
  fCallCount[d]++;
  if (fCallCount[d] % 100 == 0)
    dprintf_level(4, "Device %d - [count %d] delta = %f [%f] -- bufsize: %d\n", int(d), int(fCallCount[d]),
                  fLastDelta[d], fLastSampleTime[d], int(frames));

  const long count = fIOProcCallCount.fetch_add(1) + 1;
  long expected = fNextSyncIOProcCallCount.load();
  // The exchange lets one callback win each cycle, so fNumSyncs and the fill level are updated
  // once although several devices may call at the same time.
  if (count >= expected &&
      fNextSyncIOProcCallCount.compare_exchange_strong(expected, expected + std::max<long>(fNumActive, 1))) {
    fNumSyncs++;
    const long p = mPrimaryDeviceNum;
    fBufferFill = long(UInt32(fRingWritePosition[p].load()) - UInt32(fSamplePosition[p].load()));
  }
  // Past the end of the data: the transport stops once the box has heard
  // the last frame, its output time plus the output path's latency and
  // safety offset (and a buffer for the box to take it in) on from it.
  const UInt64 end = fEndPosition[d].load();
  if (D <= end) fDrainUntil[d] = -1;  // moved back into the data
  if (D > end && fDrainUntil[d] < 0) {
    // Ring position of this buffer's first frame. With output time 20000, buffers of 512, the end
    // 300 frames into the buffer and an output path of 100, the drain time is 20000 + 300 + 100 +
    // 512 = 20912; the transport stops at the first call whose output time is 21936 or later.
    const SInt64 before = SInt64(D) - SInt64(frames);
    fDrainUntil[d] = SInt64(outTime) + (SInt64(end) - before) + SInt64(fOutputPath[d]) + SInt64(frames);
    dprintf_level(0, "Device %d played its last frame: the output path drains until %lld\n", int(d),
                  (long long)fDrainUntil[d]);
  }
  // The device's time now: its output is handed over two buffers ahead.
  if (fDrainUntil[d] >= 0 && !fShouldStopTransport && SInt64(outTime) - 2 * SInt64(frames) >= fDrainUntil[d]) {
    dprintf_level(0, "Halting Audio Engine we hit sentinel...\n");
    // Just a flag: the callbacks play silence from now on, while devices, threads and files stay
    // until Stop is called.
    fShouldStopTransport = true;
  }
  return 0;
}

// Looks up the file frame at which the device's current block begins and adds the place within the
// block. -1 means no position: not running, or the block lies past the data; the two queries below
// turn that into 0.
SInt64 KDXCAPlaybackEngine::CurrentFileFrame() const {
  if (!fRunning || mPrimaryDeviceNum < 0) return -1;
  const UInt64 D = fSamplePosition[mPrimaryDeviceNum].load();
  const UInt64 entry =
      fBlockFilePosition[mPrimaryDeviceNum][(D / kKDXPlaybackBufferFrames) % kKDXPlaybackBlocks].load(std::memory_order_acquire);
  if (entry == kKDXPlaybackEndMark) return -1;
  return SInt64(entry + D % kKDXPlaybackBufferFrames);
}

float KDXCAPlaybackEngine::QueryPlaybackPosition() const {
  const SInt64 frame = CurrentFileFrame();
  return frame < 0 || fLongestFileFrames == 0 ? 0.0f : float(double(frame) / double(fLongestFileFrames));
}

float KDXCAPlaybackEngine::QueryStreamTime() const {
  const SInt64 frame = CurrentFileFrame();
  return frame < 0 || fNominalSR <= 0 ? 0.0f : float(double(frame) / double(fNominalSR));
}

// Falls as the primary device's rings fill up: no frames ahead give 1.0, 262144 frames about 0.5.
// The fill level is the one taken at the last completed cycle.
float KDXCAPlaybackEngine::QueryBufferUsage() const { return 1.0f - float(fBufferFill.load()) * 1.9073486e-6f; }

// True when each active device's disk thread has ended or is asleep with its wake time still to
// come. A time of 0 marks a thread at work, and a pending position change one about to wake.
bool KDXCAPlaybackEngine::QueryDiskThreadsSettled() const {
  const UInt64 now = vxo::clock::Now();
  for (long d = 0; d < fNumDevices; d++) {
    if (!fDeviceActive[d] || fDiskThreadDone[d]) continue;
    const UInt64 wake = fDiskWakeTime[d];
    if (wake == 0 || wake <= now || fTimelineChanged[d]) return false;
  }
  return true;
}

// The disk threads are joined first, as they use the work buffers that RemoveIOProcs frees. The
// notify is given under each thread's lock so that a thread about to sleep does not miss the stop.
void KDXCAPlaybackEngine::StopEngines() {
  if (fRunning || fDiskThreadRun) {
    fDiskThreadRun = false;
    for (long d = 0; d < kKDXPlaybackMaxDevices; d++) {
      {
        std::lock_guard lock(fDiskMutexes[d]);
        fDiskConditions[d].notify_all();
      }
      if (fDiskThreads[d].joinable()) fDiskThreads[d].join();
    }
  }
  RemoveIOProcs();
  fRunning = false;
  if (fLocked) {
    dprintf_level(0, "stop - this - munlock [%p - %x] error code: %d\n", static_cast<void*>(this),
                  unsigned(sizeof *this), UnlockMemory(this, sizeof *this));
    fLocked = false;
  }
}

// Stops each device before taking its callback off. Also used after a failed start, so the buffers
// are freed even where no callback was added; cleared pointers and flag make a second call do
// nothing.
void KDXCAPlaybackEngine::RemoveIOProcs() {
  for (long d = 0; d < kKDXPlaybackMaxDevices; d++) {
    if (fIOProcsAdded && fDeviceActive[d]) {
      AudioDeviceStop(fDeviceIDs[d], sAudioDeviceIOProc);
      AudioDeviceRemoveIOProc(fDeviceIDs[d], sAudioDeviceIOProc);
    }
    if (fWorkBuffers[d] != nullptr) {
      dprintf_level(0, "stop fWorkBuffers[i] munlock [%p - %x] error code: %d\n", static_cast<void*>(fWorkBuffers[d]),
                    unsigned(kKDXPlaybackWorkBufferBytes), UnlockMemory(fWorkBuffers[d], kKDXPlaybackWorkBufferBytes));
      std::free(fWorkBuffers[d]);
      fWorkBuffers[d] = nullptr;
    }
  }
  fIOProcsAdded = false;
}

void KDXCAPlaybackEngine::Stop() {
  StopEngines();
  CloseFiles();
}

// Refuses while running, as the disk threads read through these streams. The slots go back to null
// because InitFiles fills only empty ones.
void KDXCAPlaybackEngine::CloseFiles() {
  if (fRunning) return;
  for (auto& device : fFiles) {
    for (KDXAudioFileStream*& file : device) {
      delete file;
      file = nullptr;
    }
  }
}
