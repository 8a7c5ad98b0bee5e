// The engine's disk side: the disk thread that moves chunks from the
// rings into the track files, file breaks, the take folders and their
// files, and the drive spin-up.
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <string>

#include "framework/KDXDebug.h"
#include "framework/KDXFileChoosers.h"
#include "platform/core/Clock.h"
#include "recordpanel/KDXAudioFileStream.h"
#include "recordpanel/KDXCARecordEngine.h"
#include "recordpanel/KDXRecordScheduling.h"

namespace {

// The rings are tracked in groups of 4 frames, each with one tag, so a device has 524288 / 4 =
// 131072 tags. Sample position 10 lies in group 2.
constexpr long kGroupFrames = 4;
constexpr long kTagsPerDevice = kKDXRecordRingFrames / kGroupFrames;
// WAV, BWF and AIFF keep 32-bit sizes: their files break below 4 GiB.
constexpr SInt64 kLargestSizedFile = 4294967295LL;
// Taken off the file size before it is turned into frames: with 3-byte samples a sized file holds
// at most (4294967295 - 57344) / 3 = 1431636650 frames.
constexpr SInt64 kFileOverhead = 57344;

struct LocalTime {
  int year, month, day, hour, minute, second;
};

// localtime_r fills a struct of the caller's own, which matters because file sets are made on the
// disk thread too. Its years count from 1900 and its months from 0, hence the two corrections.
LocalTime Now() {
  const time_t now = time_t(vxo::clock::WallSeconds());
  struct tm t{};
  localtime_r(&now, &t);
  return {t.tm_year + 1900, t.tm_mon + 1, t.tm_mday, t.tm_hour, t.tm_min, t.tm_sec};
}

// ':' and '/' cannot stand in a file name; a name keeps its extension
// when it is cut to what an FSSpec name holds.
std::string FileName(std::string name, const char* extension) {
  for (char& ch : name) {
    if (ch == ':' || ch == '/') ch = '_';
  }
  const std::string suffix = std::string(".") + extension;
  // The suffix counts towards the 63 bytes: with a three-letter extension the name itself keeps at
  // most 59.
  if (name.size() + suffix.size() > 63) name.resize(63 - suffix.size());
  return name + suffix;
}

}  // namespace

// The counters are reset before the thread exists, so it starts from position 0 without a lock.
// fDiskThreadRun must already be true when this is called: a thread that finds it false drains the
// rings and ends at once.
void KDXCARecordEngine::BuildDiskIOThread() {
  fPendingFrames = 0;
  fFramesWritten = 0;
  fFramesAtLastBreak = 0;
  // The last index of the ring, so that the one after it wraps to 0, where the first chunk begins.
  fLastWritten = kKDXRecordRingMask;
  fDiskThreadDone = 0;
  fDiskThread = std::thread(sDiskIORoutine, this);
  KDXRecordSetDiskThreadPriority(fDiskThread);
}

void KDXCARecordEngine::sDiskIORoutine(KDXCARecordEngine* engine) { engine->DiskIORoutine(); }

void KDXCARecordEngine::FindLiveSampleRange() {
  if (fNumActive == 0) return;
  fLiveEnd = UInt32(QueryLiveFrames()) & kKDXRecordRingMask;
  dprintf_level(4, "fIOProcCallCount: %d\n", int(fIOProcCallCount.load()));
  dprintf_level(4, "fNextSyncIOProcCallCount: %d\n", int(fNextSyncIOProcCallCount.load()));
  dprintf_level(4, "fNumSyncs: %d\n", int(fNumSyncs.load()));
  for (long d = 0; d < fNumDevices; d++) {
    if (fDeviceActive[d] && d != mPrimaryDeviceNum && fWrapCount[d] < fWrapCount[mPrimaryDeviceNum])
      dprintf_level(4, "Engines on different wraps\n");
  }
}

// Sleeps for part of a chunk, then writes until less than a full chunk is ready. A full chunk is
// followed by another try without a sleep, so a backlog is worked off at disk speed. The mutex is
// held only around the wait, not while files are written.
void KDXCARecordEngine::DiskIORoutine() {
  const double rate = fDeviceRate[mPrimaryDeviceNum] > 0 ? fDeviceRate[mPrimaryDeviceNum] : double(fNominalSR);
  const float nanosPerFrame = float(1000000000.0 / (rate > 0 ? rate : 48000.0));
  UInt32 pending = 0;
  for (;;) {
    // The final drain does not look at fHoldDisk, so a held writer still empties the rings at
    // stop. fDiskThreadDone is set only after the last partial chunk has gone out.
    if (!fDiskThreadRun) {
      // The devices have stopped: what they stored goes out, the last
      // partial chunk too.
      while (WriteNextChunk(true)) {
      }
      fDiskThreadDone = 1;
      return;
    }
    // A quarter of what is missing to a full chunk, but at least one device buffer. With nothing
    // pending that is 8192 frames, about 171 ms at 48 kHz; after a short chunk of 1696 frames it
    // is 7768.
    const long wait = std::max(long(0.25 * (double(kKDXRecordChunkFrames) - pending)), long(kKDXRecordBufferFrames));
    if (pending < kKDXRecordChunkFrames) {
      std::unique_lock lock(fDiskMutex);
      const float nanos = std::clamp(float(wait) * nanosPerFrame, 0.0f, 4294967295.0f);
      vxo::clock::WaitUntil(fDiskCondition, lock, vxo::clock::Now() + UInt64(nanos), [&] { return !fDiskThreadRun; });
    }
    pending = 0;
    while (fDiskThreadRun && !fHoldDisk) {
      const UInt64 before = fFramesWritten;
      if (!WriteNextChunk(false)) break;
      pending = UInt32(fFramesWritten - before);
      if (pending < kKDXRecordChunkFrames) break;
    }
  }
}

// Works on 64-bit positions that do not wrap; only the ring index is masked. The end is the
// position of the device furthest behind, so no box is read past what it has reached. Without all,
// false also means that frames are waiting but do not yet make a full chunk.
bool KDXCARecordEngine::WriteNextChunk(bool all) {
  FindLiveSampleRange();
  const UInt64 written = fFramesWritten.load();
  const SInt64 live = QueryLiveFrames();
  if (live <= SInt64(written)) return false;
  const UInt32 ringIndex = UInt32(written) & kKDXRecordRingMask;
  // A chunk does not cross the end of the rings.
  UInt32 chunk = UInt32(std::min<UInt64>({UInt64(live) - written, kKDXRecordChunkFrames, kKDXRecordRingFrames - ringIndex}));
  // A piece that reaches the end of the ring counts as full however short it is, since waiting
  // cannot lengthen it. At ring index 514288, for example, the chunk is 10000 frames and the next
  // one starts at index 0.
  const bool full = chunk == kKDXRecordChunkFrames || ringIndex + chunk == kKDXRecordRingFrames;
  if (!full && !all) return false;

  const UInt64 behind = UInt64(live) - written;
  // This only logs: the chunk is written as usual. The line appears while the backlog is still
  // smaller than the ring's 524288 frames.
  if (behind > 393214) {
    dprintf_level(0, "total samples written %llu (%lld read) d: %llu [%u]\n", (unsigned long long)written,
                  (long long)live, (unsigned long long)behind, unsigned(chunk));
    dprintf_level(0, "CoreAudio Overran disk I/O!!!! @ TSW: %llu\n", (unsigned long long)written);
  }

  // A break falls before the chunk that would pass the limit, and at once
  // when asked.
  SInt64 limit = fMaxFramesPerFile;
  // For these formats the size field's limit applies even when no maximum is set; a smaller
  // maximum wins. For the others a maximum of 0 means that files break on request only.
  if (fFileFormat == 0 || fFileFormat == 2 || fFileFormat == 3) {
    const SInt64 sized = (kLargestSizedFile - kFileOverhead) / fSampleSize;
    limit = limit > 0 ? std::min(limit, sized) : sized;
  }
  // The exchange stands first so that a request is used up even when the limit is reached at the
  // same moment; otherwise a second break would follow with the next chunk.
  if (fForceBreak.exchange(false) ||
      (limit > 0 && SInt64(written - fFramesAtLastBreak) >= limit)) {
    BreakFiles();
  }
  // Files end exactly on the limit. With a limit of 100000 frames, three chunks make 98304, the
  // fourth is cut to 1696, and the next call breaks first. The break has to come before this line,
  // or the remainder here would be 0.
  if (limit > 0) chunk = UInt32(std::min<SInt64>(chunk, limit - SInt64(written - fFramesAtLastBreak)));

  fDiskWritesEnabled = true;
  WriteChunk(written, chunk, fFiles);
  WriteChunk(written, chunk, fMirrorFiles);
  // Moved on only after both file sets have taken the chunk, because until then its ring frames
  // are still being read. It moves on after write errors as well, so one failing track does not
  // hold up the rest.
  fFramesWritten.store(written + chunk, std::memory_order_release);
  fLastWritten = (ringIndex + chunk - 1) & kKDXRecordRingMask;
  fLiveEnd = (ringIndex + chunk) & kKDXRecordRingMask;
  fNextBreakFrame = SInt64(fFramesAtLastBreak) + fMaxFramesPerFile;
  return true;
}

// Writes the same stretch of every recording channel to its file in the table. Entries may be
// null, as for tracks that are off or have no file, but the table itself must exist, also for the
// mirror. The stretch must not cross the end of the ring, since the bytes are taken as one
// contiguous run.
void KDXCARecordEngine::WriteChunk(UInt64 start, UInt32 frames, FileTable table) {
  // Sized for the longest run, a whole chunk, at 3 bytes a sample; neither frames nor fSampleSize
  // may exceed that.
  static const UInt8 kSilence[kKDXRecordChunkFrames * 3] = {};
  const UInt32 r = UInt32(start) & kKDXRecordRingMask;
  for (long d = 0; d < fNumDevices; d++) {
    if (!fDeviceActive[d]) continue;
    const std::atomic<SInt64>* tags = fBlockTags + size_t(fSlot[d]) * kTagsPerDevice;
    for (long c = 0; c < kKDXRecordChannelsPerDevice; c++) {
      KDXAudioFileStream* file = table[d][c];
      if (file == nullptr || !file->QueryWritable()) continue;
      const UInt8* ring = RingOf(d, c);
      // Runs of stored frames from the ring; groups never stored (the
      // rings were full, or a short buffer) as silence.
      int error = 0;
      // A tag must equal the full group number, not just be set. Groups 5 and 131077 share tag 5;
      // if the tag still says 5 when 131077 is wanted, the ring holds the previous lap's samples
      // and silence is written instead.
      const auto stored = [&](SInt64 group) {
        return tags[group % kTagsPerDevice].load(std::memory_order_acquire) == group;
      };
      for (UInt32 at = 0; at < frames && error == 0;) {
        const bool kept = stored(SInt64(start + at) / kGroupFrames);
        UInt32 end = at;
        while (end < frames) {
          const SInt64 group = SInt64(start + end) / kGroupFrames;
          if (stored(group) != kept) break;
          // Steps to the next group boundary, not by 4, because a file limit can leave the start
          // inside a group: from position 100002 the first step is 2 frames. Neighbouring groups
          // of the same kind are joined into one write.
          end = UInt32(std::min<UInt64>(UInt64(group + 1) * kGroupFrames - start, frames));
        }
        const UInt8* bytes = kept ? ring + size_t(r + at) * fSampleSize : kSilence;
        error = file->WriteDataToFile(bytes, (unsigned long)(end - at) * fSampleSize);
        at = end;
      }
      if (error != 0) ReportTrackFailure(d * kKDXRecordChannelsPerDevice + c, error, file->QueryPath());
    }
  }
}

// The report keeps the track number counted from 0, the log shows it from 1. A track is entered
// again for each failure, so one track can appear several times, for instance for its file and its
// mirror file.
void KDXCARecordEngine::ReportTrackFailure(long track, int error, const char* path) {
  dprintf_level(0, "Record engine error: track %ld file %s failed: %s\n", track + 1, path != nullptr ? path : "",
                std::strerror(error));
  std::lock_guard lock(fReportMutex);
  fReport.failedTracks.push_back({track, error});
}

// Returns the time of day, in samples, of the current files' first sample. A take begun at
// 10:00:00 at 48 kHz has origin 1728000000; after a break at frame 14400000 the result is
// 1742400000. The flag is read with acquire before the LTC value, so a set flag guarantees a
// complete value.
SInt64 KDXCARecordEngine::SetTimeReference() const {
  const SInt64 origin =
      fLTCReferenceSet.load(std::memory_order_acquire) ? fLTCReference.load(std::memory_order_relaxed) : fTakeTimeReference;
  return origin + SInt64(fFramesAtLastBreak);
}

void KDXCARecordEngine::CloseFiles(FileTable table) {
  if (table == nullptr) return;
  // Worked out afresh because LTC may have locked after the files were opened with the clock's
  // time. This must happen while fFramesAtLastBreak still belongs to the files being closed, and
  // each file must get it before it is deleted.
  fTimeReference = SetTimeReference();
  for (long d = 0; d < kKDXRecordMaxDevices; d++) {
    for (long c = 0; c < kKDXRecordChannelsPerDevice; c++) {
      KDXAudioFileStream*& file = table[d][c];
      if (file == nullptr) continue;
      file->SetTimestamp(fTimeReference);
      delete file;
      file = nullptr;
    }
  }
}

// The order matters: the old files are closed with their own time reference, then the break
// position moves to the first frame not yet written, and only then are the new reference and
// folder names formed from it and the raised count.
void KDXCARecordEngine::BreakFiles() {
  CloseFiles(fFiles);
  CloseFiles(fMirrorFiles);
  fBreakCount++;
  fFramesAtLastBreak = fFramesWritten;
  fTimeReference = SetTimeReference();
  bool made = InitFiles(fTargetDirectory, fFiles);
  // InitFiles stands before made in the expression so that the mirror set is opened even when the
  // main folder failed.
  if (fMirrorEnabled && fMirrorDirectorySet) made = InitFiles(fMirrorDirectory, fMirrorFiles) && made;
  if (!made) {
    // The tracks go on without files: each is reported.
    for (long t = 0; t < fNumDevices * kKDXRecordChannelsPerDevice; t++) {
      if (fTrackEnables[t]) ReportTrackFailure(t, errno != 0 ? errno : EIO, "(no take folder)");
    }
  }
}

// Makes one take folder and opens a file in it for each enabled track. False means there is no
// usable folder; a single file that fails is reported, leaves a null entry and does not stop the
// others. The caller sets fTimeReference and fBreakCount beforehand.
bool KDXCARecordEngine::InitFiles(FSSpec& folder, FileTable table) {
  FilePrefs prefs;
  {
    // The preferences are copied so that the lock is not held during the file work, and so that
    // all files of the set get the same values.
    std::lock_guard lock(fPrefsMutex);
    prefs = fFilePrefs;
  }
  fLastTakeDirectory = fTargetDirectory;
  const LocalTime now = Now();
  char date[40], time[40];  // room for any int the formats print
  if (prefs.autoDate) {
    std::snprintf(date, sizeof date, "%.4d-%.2d-%.2d", now.year, now.month, now.day);
  } else {
    std::snprintf(date, sizeof date, "%.10s", prefs.date.c_str());
  }
  if (prefs.autoTime) {
    std::snprintf(time, sizeof time, "%.2d:%.2d:%.2d", now.hour, now.minute, now.second);
  } else {
    std::snprintf(time, sizeof time, "%.8s", prefs.time.c_str());
  }

  std::string parent;
  if (!vxo::carbon::PathOfFSSpec(folder, parent)) {
    dprintf_level(0, "Record engine error: the record folder cannot be found\n");
    return false;
  }
  if (!parent.empty() && parent.back() == '/') parent.pop_back();
  const char* suffix = prefs.noIndexSuffix ? ".noindex" : "";
  // Numbered folders are Take_001, then Take_001_1, Take_001_2 after breaks, with the suffix last.
  // The other kind joins the date of this set to the time the take started: 45296 seconds gives
  // 123456. There the take argument is not used.
  const auto name = [&](long take) {
    char text[64];
    if (prefs.numbered) {
      if (fBreakCount == 0) {
        std::snprintf(text, sizeof text, "Take_%.3ld%s", take, suffix);
      } else {
        std::snprintf(text, sizeof text, "Take_%.3ld_%llu%s", take, (unsigned long long)fBreakCount, suffix);
      }
    } else {
      const float start = float(fStartTimeOfDay);
      const int hours = int(start / 3600);
      const int minutes = int((start - hours * 3600.0f) / 60);
      const int seconds = int(start - hours * 3600.0f - minutes * 60.0f);
      char stamp[32];
      std::snprintf(stamp, sizeof stamp, "%.2d%.2d%.2d%.2d%.2d%.2d", now.year % 100, now.month, now.day, hours % 100,
                    minutes, seconds);
      if (fBreakCount == 0) {
        std::snprintf(text, sizeof text, "Take_%s%s", stamp, suffix);
      } else {
        std::snprintf(text, sizeof text, "Take_%s_%llu%s", stamp, (unsigned long long)fBreakCount, suffix);
      }
    }
    return parent + "/" + text;
  };
  std::string take;
  if (prefs.numbered) {
    for (;;) {
      take = name(gLastTakeNum);
      // mkdir itself is the test for a free number: it either makes the folder or reports EEXIST,
      // with no gap between looking and making. The number is then raised until a folder can be
      // made.
      if (mkdir(take.c_str(), 0777) == 0) break;
      if (errno != EEXIST) {
        dprintf_level(0, "Record engine error: cannot make %s: %s\n", take.c_str(), std::strerror(errno));
        return false;
      }
      if (fBreakCount > 0) break;  // a break folder of this take that exists is used as it is
      gLastTakeNum++;
    }
  } else {
    take = name(0);
    // A stamped name has no number to move on, so a folder that exists already is used.
    if (mkdir(take.c_str(), 0777) != 0 && errno != EEXIST) {
      dprintf_level(0, "Record engine error: cannot make %s: %s\n", take.c_str(), std::strerror(errno));
      return false;
    }
  }
  FSSpec takeSpec{};
  // fnfErr is let through here and below because the spec is still usable for something that does
  // not exist yet, as the log and the track files do not.
  if (const OSErr err = vxo::carbon::FSSpecOfPath(take.c_str(), &takeSpec); err != noErr && err != fnfErr) {
    dprintf_level(0, "Record engine error: cannot reach %s\n", take.c_str());
    return false;
  }
  bool isDirectory = false;
  FSSpec resolved = takeSpec;
  FSpCannonicalDirectoryFSSpec(&takeSpec, &resolved, &isDirectory);
  fLastTakeDirectory = resolved;

  FSSpec logSpec{};
  const OSErr logErr = vxo::carbon::FSSpecOfPath((take + "/Recording.log").c_str(), &logSpec);
  if (logErr == noErr || logErr == fnfErr) KDXTeeLogFSSpec(&logSpec);
  dprintf_level(0, "Initializing files for record...\n");

  // Counted anew in each call, and only for files that opened, so it can be lower than the number
  // of enabled tracks.
  fActiveChannels = 0;
  fLittleEndian = gAudioFileIsLittleEndian[fFileFormat];
  for (long d = 0; d < fNumDevices; d++) {
    for (long c = 0; c < kKDXRecordChannelsPerDevice; c++) {
      const long t = d * kKDXRecordChannelsPerDevice + c;
      delete table[d][c];
      table[d][c] = nullptr;
      if (!fTrackEnables[t]) continue;
      char base[96];
      const KDXString* trackName = fTrackNames[t];
      if (trackName != nullptr && trackName->GetStorage() != nullptr && trackName->GetLength() > 0) {
        // Named tracks are numbered from 1 across all boxes, so channel 0 of device 1 gets the
        // prefix 20-. Unnamed ones use device and channel counted from 0, here 1.0, followed by
        // date and time.
        std::snprintf(base, sizeof base, "%.2ld-%s", t + 1, trackName->GetStorage());
      } else {
        std::snprintf(base, sizeof base, "%ld.%ld.%.2d%.2d%.2d%.2d%.2d%.2d", d, c, now.year % 100, now.month, now.day,
                      now.hour, now.minute, now.second);
      }
      const std::string path = take + "/" + FileName(base, gAudioFileExtensions[fFileFormat]);
      FSSpec spec{};
      const OSErr specErr = vxo::carbon::FSSpecOfPath(path.c_str(), &spec);
      if (specErr != noErr && specErr != fnfErr) {
        ReportTrackFailure(t, ENAMETOOLONG, path.c_str());
        continue;
      }
      auto* file = new KDXAudioFileStream(spec, fNominalSR, true, fFileFormat, fSampleSize, 1);
      file->SetOriginationDate(date);
      file->SetOriginationTime(time);
      file->SetCountryCode(std::string(prefs.country, 2).c_str());
      file->SetFacilityCode(std::string(prefs.facility, 3).c_str());
      file->SetOriginator(prefs.originator.c_str());
      file->SetOriginatorRef(prefs.originatorRef.c_str());
      file->SetAutoUSID(prefs.autoUSID);
      file->SetDescription(prefs.description.c_str());
      file->SetCodingHistory(prefs.codingHistory.c_str());
      // Provisional: CloseFiles sets it again, by then perhaps from LTC.
      file->SetTimestamp(fTimeReference);
      const int error = file->Initialize();
      if (error != 0) {
        ReportTrackFailure(t, error, path.c_str());
        delete file;
        continue;
      }
      // From here the table owns the file, until CloseFiles deletes it.
      table[d][c] = file;
      fActiveChannels++;
    }
  }
  return true;
}

// Gets the drive turning by writing 128 KiB of zeros to a temporary file and removing it again. It
// is best effort: failures are neither logged nor returned, and the caller waits until the drive
// has answered.
void KDXCARecordEngine::SpinUpDrive(FSSpec& folder) {
  std::string path;
  if (!vxo::carbon::PathOfFSSpec(folder, path) || path.size() > 1000) return;
  if (!path.empty() && path.back() != '/') path += '/';
  // A name of its own, never a link or a file that is there already.
  static std::atomic<unsigned> serial{0};
  for (int attempt = 0; attempt < 8; attempt++) {
    const std::string file =
        path + "spinup." + std::to_string(getpid()) + "." + std::to_string(serial.fetch_add(1)) + ".log";
    const int fd = open(file.c_str(), O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0) {
      // Only a name already taken is worth another try, with the next serial number and at most 8
      // times; other errors would just repeat.
      if (errno == EEXIST) continue;
      return;
    }
    static const char kZeros[131072] = {};
    size_t done = 0;
    while (done < sizeof kZeros) {
      const ssize_t n = write(fd, kZeros + done, sizeof kZeros - done);
      if (n < 0 && errno == EINTR) continue;
      if (n <= 0) break;
      done += size_t(n);
    }
    // Without this the zeros could stay in the system's cache and be dropped with the file, never
    // reaching the drive.
    fsync(fd);
    close(fd);
    unlink(file.c_str());
    return;
  }
}
