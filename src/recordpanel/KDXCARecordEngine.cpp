// The engine's start, alignment, I/O procedure, queries and stop; the
// disk side is in KDXCARecordEngineDisk.cpp.
#include "recordpanel/KDXCARecordEngine.h"

#include <cstdarg>
#include <cstdio>

#include <sys/mman.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <new>

#include "boxaccess/VXOSampleRate.h"
#include "framework/KDXDebug.h"
#include "framework/KDXFileChoosers.h"
#include "framework/KDXPreferences.h"
#include "model/KDXVXOBackingData.h"
#include "model/VXOSystemModel.h"
#include "platform/core/Clock.h"
#include "platform/coreaudio/PCMConverters.h"
#include "recordpanel/KDXAudioFileStream.h"
#include "recordpanel/KDXRecordScheduling.h"
#include "recordpanel/VXORecorderNeighbours.h"

namespace {

constexpr long kGroupFrames = 4;  // positions are multiples of 4: one tag per 4 frames
// One tag for each group the ring can hold: group g uses tag g % kTagsPerDevice, just as its
// samples use the same place in the ring.
constexpr long kTagsPerDevice = kKDXRecordRingFrames / kGroupFrames;
constexpr uint64_t kMillis = 1000000;
// The driver's input rings hold this many frames: a device whose cycles
// fall further behind the clock reads frames already overwritten.
constexpr Float64 kDeviceRingFrames = 8192;

// Counts overloads for the whole process and is not cleared at a start; fOverloads in the engine
// is the count of one take.
std::atomic<long> gOverloadCount{0};

// Kernel trace points of the I/O procedure's phases: nothing to trace into here.
inline void TracePoint(UInt32, long) {}

// Locked pages stay resident, so the I/O procedures do not wait on a page fault while they store
// samples. A refusal is only logged, and the take goes on with pageable memory.
void LockMemory(const void* address, size_t bytes) {
  if (bytes != 0 && mlock(address, bytes) != 0)
    dprintf_level(0, "mlock [%p - %x] error code: %d\n", address, unsigned(bytes), errno);
}

void UnlockMemory(const void* address, size_t bytes) {
  if (address != nullptr && bytes != 0 && munlock(address, bytes) != 0)
    dprintf_level(0, "munlock error code: %d [%p - %x]\n", errno, address, unsigned(bytes));
}

// A whole number of samples at most 4 apart from the sample time, a multiple of 4.
SInt64 AlignedSampleTime(double sampleTime) {
  // Rounds to the nearer multiple of 4, halves upward: 1001.7 gives 1001, low 1, so 1000; 1002
  // gives low 2, so 1004. A negative -3 also has low 1 and gives -4.
  const SInt64 whole = SInt64(sampleTime);
  const SInt64 low = whole & 3;
  return (whole & ~SInt64(3)) + (low >= 2 ? 4 : 0);
}

// Reads the rate on the input side. A failed read gives 0, so callers must treat 0 as an unknown
// rate before they divide by it.
Float64 DeviceRateProperty(AudioDeviceID device, AudioDevicePropertyID property) {
  Float64 rate = 0;
  UInt32 size = sizeof rate;
  if (AudioDeviceGetProperty(device, 0, true, property, &size, &rate) != kAudioHardwareNoError) return 0;
  return rate;
}

}  // namespace

long gLastTakeNum = 1;
// Indexed by fFileFormat together with the byte order table below. The two must stay in step, and
// the constructor's check of 0 to 5 must follow their length.
const char* const gAudioFileExtensions[6] = {"aif", "sd2", "wav", "wav", "caf", "caf"};
const bool gAudioFileIsLittleEndian[6] = {false, false, true, true, false, true};

// Settles the sample size, byte order and file length from the preferences. The decoder's 44100
// here holds only until SyncEngines gives it the take's real rate.
KDXCARecordEngine::KDXCARecordEngine() : fLTCDecoder(44100, 30, true) {
  SInt64 maxSize = 2147483648LL;
  QueryPreferenceDefault<SInt64>('MSSF', maxSize, 2147483648LL);
  QueryPreferenceDefault<long>('rpFT', fFileFormat, 3);
  // The format indexes tables of six entries, so a stored value outside 0 to 5 falls back to 3
  // before the first lookup.
  if (fFileFormat < 0 || fFileFormat > 5) fFileFormat = 3;
  // The I/O procedures convert from the first block they store, before
  // the files are made: in the take's byte order from then on.
  fLittleEndian = gAudioFileIsLittleEndian[fFileFormat];
  QueryPreferenceDefault<bool>('doTS', fTimeStampEnabled, false);
  QueryPreferenceDefault<long>('TCSR', fTimeStampSource, 0);
  long ltcBox = 0;
  QueryPreferenceDefault<long>('LTCB', ltcBox, 0);
  // An index of -1 fits no box, which switches off both the decoder hookup in StartAndSync and the
  // decoding in the I/O procedure.
  fLTCBoxIndex = gVXOSystemModel != nullptr ? gVXOSystemModel->FindUnitIndexInModel(UInt32(ltcBox)) : -1;
  QueryPreferenceDefault<long>('LTCC', fLTCChannel, 0);
  bool us24 = true;
  QueryPreferenceDefault<bool>('us24', us24, true);
  // Bytes per sample. Ring offsets and file lengths are computed from it, so it must not change
  // during a take.
  fSampleSize = us24 ? 3 : 2;
  if (maxSize > 0 && maxSize < kKDXRecordMinFileBytes) {
    // A size no sheet offers (a damaged or hand-made value) would cut a take
    // into hundreds of thousands of files: held to the floor.
    dprintf_level(1, "Record engine: maximum file size %lld below %lld bytes; using %lld\n", (long long)maxSize,
                  (long long)kKDXRecordMinFileBytes, (long long)kKDXRecordMinFileBytes);
    maxSize = kKDXRecordMinFileBytes;
  }
  // 57344 bytes come off the limit before the division. With the default 2147483648 and 3 bytes a
  // sample this is 2147426304 / 3 = 715808768 frames; a limit of zero or less gives 0 frames.
  fMaxFramesPerFile = maxSize > 0 ? (maxSize - 57344) / fSampleSize : 0;
  fNextBreakFrame = fMaxFramesPerFile;
  fAwaitingLTC = true;
  // The trailing parentheses set each pointer to null, so CloseFiles can be called on tables for
  // which no file was made.
  fFiles = new KDXAudioFileStream* [kKDXRecordMaxDevices][kKDXRecordChannelsPerDevice]();
  fMirrorFiles = new KDXAudioFileStream* [kKDXRecordMaxDevices][kKDXRecordChannelsPerDevice]();
  for (long d = 0; d < kKDXRecordMaxDevices; d++) {
    // The address of this entry is handed to CoreAudio as client data, and the device index in it
    // tells the procedure which box is calling. The engine must therefore not move while
    // procedures are registered.
    fIOProcClients[d] = {this, d};
    fSlot[d] = -1;
  }
}

// StopEngines comes first: it stops the procedures and joins the disk thread, which use the files
// and rings released after it.
KDXCARecordEngine::~KDXCARecordEngine() {
  StopEngines();
  CloseFiles(fFiles);
  CloseFiles(fMirrorFiles);
  ReleaseMemory();
  for (KDXString*& name : fTrackNames) {
    delete name;
    name = nullptr;
  }
  delete[] fFiles;
  delete[] fMirrorFiles;
}

// The I/O procedure reads the flag for each block, so a change during a take acts on the next
// block. StartAndSync decides from the same flags which boxes take part.
void KDXCARecordEngine::SetTrackEnable(long track, bool enable) {
  if (track >= 0 && track < kKDXRecordMaxTracks) fTrackEnables[track] = enable;
}

bool KDXCARecordEngine::QueryChannelEnable(long track) const {
  return track >= 0 && track < kKDXRecordMaxTracks && fTrackEnables[track];
}

// Keeps a copy, so the caller still owns the string passed in. Null removes the stored name.
void KDXCARecordEngine::SetTrackName(long track, KDXString* name) {
  if (track < 0 || track >= kKDXRecordMaxTracks) return;
  delete fTrackNames[track];
  fTrackNames[track] = name != nullptr ? new KDXString(*name) : nullptr;
}

// A folder that is not there (or not a folder) is no folder to record into.
static bool ResolveFolder(FSSpec& folder, FSSpec* out) {
  // On failure the output is left as it was, so the flag set from the result, not the stored
  // folder, tells whether there is a folder to use.
  bool isDirectory = false;
  FSSpec resolved = folder;
  if (FSpCannonicalDirectoryFSSpec(&folder, &resolved, &isDirectory) != noErr || !isDirectory) {
    dprintf_level(0, "Record engine error: the record folder does not exist\n");
    return false;
  }
  *out = resolved;
  return true;
}

// A folder that fails to resolve clears the flag even if an earlier one was good, and StartAndSync
// then refuses to record.
void KDXCARecordEngine::SetTargetDirectory(FSSpec& folder) { fTargetDirectorySet = ResolveFolder(folder, &fTargetDirectory); }

// Unlike the target, a mirror folder that does not resolve does not stop the take: the start
// merely skips the mirror files.
void KDXCARecordEngine::SetMirrorDirectory(FSSpec& folder) { fMirrorDirectorySet = ResolveFolder(folder, &fMirrorDirectory); }

// Gathers the settings in a local copy and takes the mutex only for the final assignment. A reader
// holding the same mutex thus gets one whole set, and does not wait while preferences are looked
// up.
void KDXCARecordEngine::ReadFilePrefs() {
  FilePrefs p;
  const UInt32 bwav = 'BWAV';
  QueryPreferenceDefault<bool>('USID', p.autoUSID, true, bwav);
  QueryPreferenceDefault<bool>('DAUT', p.autoTime, true, bwav);
  QueryPreferenceDefault<bool>('TAUT', p.autoDate, true, bwav);
  const auto text = [&](UInt32 key, std::string& out) {
    KDXString s("");
    QueryPreference(key, s, bwav);
    // The string class may have no storage at all, and building a std::string from a null pointer
    // is undefined, so that case becomes an empty string.
    out = s.GetStorage() != nullptr ? std::string(s.GetStorage(), s.GetLength()) : std::string();
  };
  text('ORIG', p.originator);
  text('REFR', p.originatorRef);
  text('DESC', p.description);
  text('CHST', p.codingHistory);
  text('ODAT', p.date);
  text('OTIM', p.time);
  QueryPreferenceDefault<char[2]>('cCOD', p.country, p.country);
  QueryPreferenceDefault<char[3]>('fCOD', p.facility, p.facility);
  QueryPreferenceDefault<bool>('DSIN', p.noIndexSuffix, true);
  QueryPreferenceDefault<bool>('NTFI', p.numbered, true);
  std::lock_guard lock(fPrefsMutex);
  fFilePrefs = p;
}

// Success shows in fRunning and the reason for a failure in fStartError, since nothing is
// returned. A call during a take changes nothing.
void KDXCARecordEngine::StartRecording() {
  if (fRunning) return;
  QueryPreferenceDefault<bool>('ENMR', fMirrorEnabled, false);
  fForceBreak = false;
  fBreakCount = 0;
  fStartError.clear();
  // Cleared for all boxes, not just those about to record: StartAndSync fills in the names and IDs
  // of active boxes only, and an old absence must not leak into the new take.
  for (long d = 0; d < kKDXRecordMaxDevices; d++) {
    fBoxUIDs[d] = 0;
    fBoxNames[d][0] = 0;
    fAway[d] = false;
    fAwayState[d] = kHere;
    fReturnPosition[d] = -1;
    // Zero means the procedure has not been called yet. PollDevices relies on it so as not to take
    // a box that is still starting for one gone silent.
    fLastCallHost[d] = 0;
  }
  ReadFilePrefs();
  if (!StartAndSync()) {
    // StartAndSync can fail at any stage, and StopEngines undoes just the stages whose flags are
    // set. It must run before ReleaseMemory, because unlocking still needs the buffers' addresses.
    StopEngines();
    ReleaseMemory();
  }
}

void KDXCARecordEngine::ForceBreak() {
  if (!fRunning) return;
  // The preferences are refreshed before the flag is raised, so that the new ones are in place
  // when the break is carried out.
  ReadFilePrefs();
  fForceBreak = true;
}

// Logs the full sentence but keeps only the part before "; not recording" for the user: "no record
// folder; not recording" is kept as "no record folder". Text beyond 511 characters is cut by
// vsnprintf.
void KDXCARecordEngine::NoteStartError(const char* format, ...) {
  char text[512];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  dprintf_level(0, "Record engine error: %s", text);
  fStartError = text;
  // The reason alone, for the user.
  fStartError = fStartError.substr(0, fStartError.find("; not recording"));
  while (!fStartError.empty() && fStartError.back() == '\n') fStartError.pop_back();
}

// Chooses the boxes, checks their rates, allocates the rings, starts the devices, aligns them,
// makes the files and last starts the disk thread. A false return may leave devices running and
// memory locked; StartRecording cleans up after it.
bool KDXCARecordEngine::StartAndSync() {
  fNumDevices = gVXOSystemModel != nullptr ? long(std::min<UInt32>(gVXOSystemModel->GetNumberOfUnits(), 16)) : 0;
  for (auto& p : fSamplePosition) p = 0;
  // Tracks past the last box present are switched off, and they stay off for later takes until
  // SetTrackEnable sets them again.
  for (long t = fNumDevices * kKDXRecordChannelsPerDevice; t < kKDXRecordMaxTracks; t++) fTrackEnables[t] = false;

  mPrimaryDeviceNum = -1;
  fNumActive = 0;
  for (long d = 0; d < kKDXRecordMaxDevices; d++) {
    fDeviceActive[d] = false;
    fSlot[d] = -1;
    fDeviceIDs[d] = 0;
    if (d >= fNumDevices) continue;
    KDXVXOBackingData* unit = gVXOSystemModel->GetUnit(UInt32(d));
    if (unit == nullptr || !unit->QueryIsOnline()) continue;
    bool enabled = false;
    // One enabled channel is enough to make the whole box take part.
    for (long c = 0; c < kKDXRecordChannelsPerDevice; c++) enabled |= fTrackEnables[d * kKDXRecordChannelsPerDevice + c];
    if (!enabled) continue;
    fDeviceActive[d] = true;
    // Slots number the active boxes without gaps, so rings are allocated only for them. With boxes
    // 0 and 2 active out of three, the slots are 0, -1 and 1. Ring and tag addresses must go
    // through the slot, not the box index.
    fSlot[d] = fNumActive++;
    // The primary is the lowest active box. Its position serves for the stream time, the backlog
    // and the logged offsets.
    if (mPrimaryDeviceNum < 0) mPrimaryDeviceNum = d;
  }
  dprintf_level(0, "mPrimaryDeviceNum = %d\n", int(mPrimaryDeviceNum));
  // Kept apart from the error text, so that this cause can be told from the other failures without
  // reading the text.
  fStartFoundNoBox = mPrimaryDeviceNum < 0;
  if (mPrimaryDeviceNum < 0) {
    NoteStartError("no box online with an enabled track; not recording\n");
    return false;
  }
  if (!fTargetDirectorySet) {
    NoteStartError("no record folder; not recording\n");
    return false;
  }

  // Every recording box needs its device, all at one nominal rate.
  Float64 takeRate = 0;
  long rateBox = -1;
  for (long d = 0; d < fNumDevices; d++) {
    if (!fDeviceActive[d]) continue;
    KDXVXOBackingData* unit = gVXOSystemModel->GetUnit(UInt32(d));
    char name[128] = {};
    unit->QueryBoxName(name);
    RememberBox(d, unit, name);
    fDeviceIDs[d] = VXOQueryAudioDeviceID((unsigned long)unit->QueryCurrentBoxID());
    if (fDeviceIDs[d] == 0) {
      NoteStartError("box %s has no audio device; not recording\n", name);
      return false;
    }
    const Float64 rate = DeviceRateProperty(fDeviceIDs[d], kAudioDevicePropertyNominalSampleRate);
    // The first box sets the rate and each later one must match it exactly. A rate that could not
    // be read is 0, so it fails here against a real rate, or below when the first box's is 0 too.
    if (rateBox >= 0 && rate != takeRate) {
      char first[128] = {};
      gVXOSystemModel->GetUnit(UInt32(rateBox))->QueryBoxName(first);
      NoteStartError("box %s runs at %.0f Hz, box %s at %.0f Hz; not recording\n", name, rate,
                    first, takeRate);
      return false;
    }
    if (rateBox < 0) takeRate = rate, rateBox = d;
  }
  if (takeRate <= 0) {
    NoteStartError("no sample rate; not recording\n");
    return false;
  }

  if (fTargetDirectorySet) SpinUpDrive(fTargetDirectory);
  if (fMirrorEnabled && fMirrorDirectorySet) SpinUpDrive(fMirrorDirectory);

  // The engine object is locked as well as the rings, since the I/O procedures read and write its
  // fields on each call.
  LockMemory(this, sizeof *this);
  fLocked = true;
  // The last take's rings and overview are kept after its stop, so the overview can still be
  // shown. They go only now.
  ReleaseMemory();
  fRingBytes = size_t(fNumActive) * kKDXRecordDeviceRingBytes;
  fSummaryBytes = size_t(fNumActive) * kKDXRecordDeviceOverviewBytes;
  // Zeroed memory makes overview blocks that are never stored read as a flat line.
  fRingBuffers = static_cast<UInt8*>(std::calloc(fRingBytes, 1));
  fSummaries = static_cast<SInt8*>(std::calloc(fSummaryBytes, 1));
  fBlockTags = new (std::nothrow) std::atomic<SInt64>[size_t(fNumActive) * kTagsPerDevice];
  if (fRingBuffers == nullptr || fSummaries == nullptr || fBlockTags == nullptr) {
    NoteStartError("cannot allocate %zu bytes of rings and overview; not recording\n",
                  fRingBytes + fSummaryBytes);
    return false;
  }
  // Group 0 is a real group number, so a tag of 0 would claim samples that nobody has stored. No
  // group is numbered -1.
  for (size_t i = 0; i < size_t(fNumActive) * kTagsPerDevice; i++) fBlockTags[i].store(-1, std::memory_order_relaxed);
  LockMemory(fRingBuffers, fRingBytes);
  LockMemory(fSummaries, fSummaryBytes);

  fIOProcCallCount = 0;
  fNumSyncs = 0;
  fNextSyncIOProcCallCount = fNumActive;
  fFramesWritten = 0;
  fLostBlocks = 0;
  fFirstLostPosition = -1;
  fJumps = fBadBuffers = fOverloads = 0;
  {
    std::lock_guard lock(fReportMutex);
    fReport = {};
  }
  fLTCReferenceSet = false;
  fAwaitingLTC = true;

  // The device's buffer size and procedure are set up before anything starts. A refused size is
  // not checked here: the procedure compares the size of each buffer it gets and counts the odd
  // ones in fBadBuffers.
  for (long d = 0; d < fNumDevices; d++) {
    if (!fDeviceActive[d]) continue;
    const AudioDeviceID device = DeviceOf(d);
    UInt32 frames = kKDXRecordBufferFrames;
    dprintf_level(4, "Setting input buffer size\n");
    AudioDeviceSetProperty(device, nullptr, 0, true, kAudioDevicePropertyBufferFrameSize, sizeof frames, &frames);
    dprintf_level(4, "Setting output buffer size\n");
    AudioDeviceSetProperty(device, nullptr, 0, false, kAudioDevicePropertyBufferFrameSize, sizeof frames, &frames);
    dprintf_level(4, "Adding I/O Proc\n");
    AudioDeviceAddIOProc(device, sAudioDeviceIOProc, &fIOProcClients[d]);
    for (const Boolean input : {Boolean(true), Boolean(false)}) {
      dprintf_level(4, input ? "Setting input stream usage\n" : "Setting output stream usage\n");
      const OSStatus err = KDXSetIOProcStreamUsage(device, sAudioDeviceIOProc, input, input);
      if (err != 0)
        dprintf_level(0, "err=%x %d '%c%c%c%c'\n", unsigned(err), int(err), char(err), char(err >> 8), char(err >> 16),
                      char(err >> 24));
    }
  }

  fDiskWritesEnabled = false;
  // While this is false the procedures note only the host time and return, so cycles before
  // SyncEngines store nothing.
  fCapturing = false;
  for (long d = 0; d < fNumDevices; d++) {
    if (!fDeviceActive[d]) continue;
    fCallCount[d] = 0;
    dprintf_level(4, "Starting device %d\n", int(d));
    // A start with a null procedure runs the hardware without calling anyone. Starting the clock
    // and starting the procedure are separate steps, and the teardown stops both.
    const OSStatus started = AudioDeviceStart(DeviceOf(d), nullptr);
    AudioDeviceAddPropertyListener(DeviceOf(d), 0, false, kAudioDeviceProcessorOverload, sOverloadListener,
                                   &fIOProcClients[d]);
    // Tells the procedure to work out its position afresh on its first call after capturing
    // begins. It is set before the drop below, which clears it again.
    fDeviceStarting[d] = true;
    // Takes the box out of fDeviceActive, so the later loops pass over it while the other boxes go
    // on.
    if (started != 0) DropUnstartedDevice(d, started);
  }
  // From here StopEngines has devices to stop, whatever step fails next.
  fDevicesStarted = true;

  // No procedure reads the devices yet: nothing of the take to lose.
  vxo::clock::SleepFor(50 * kMillis);
  long last = mPrimaryDeviceNum;
  for (long d = 0; d < fNumDevices; d++)
    if (fDeviceActive[d]) last = d;
  const Float64 R = DeviceRateProperty(DeviceOf(last), kAudioDevicePropertyNominalSampleRate);
  // The pause between starts, in microseconds: one buffer plus an equal share of a buffer. Two
  // boxes at 48000 Hz give 21333 + 10667 = 32000, so the second box's calls fall midway between
  // the first's and the work does not pile up at one moment.
  const float stagger = R > 0 ? float((1024.0 / R + (1024.0 / R) / fNumActive) * 1000000.0) : 0.0f;

  KDXRecordThreadRealTime(true);
  const UInt64 scheduled =
      AudioGetCurrentHostTime() +
      AudioConvertNanosToHostTime(R > 0 ? UInt64(10.0 * fNumActive * (1024.0 / R) / fNumActive * 1e9) : 0);
  for (long d = 0; d < fNumDevices; d++) {
    if (!fDeviceActive[d]) continue;
    dprintf_level(0, "TimeNow %lld - sched time %lld\n", (long long)AudioGetCurrentHostTime(), (long long)scheduled);
    const OSStatus err = AudioDeviceStart(DeviceOf(d), sAudioDeviceIOProc);
    if (stagger > 0) vxo::clock::SleepFor(UInt64(stagger) * 1000);
    // A box can still fail here after its clock has started. It is dropped like the ones above.
    if (err != 0) {
      dprintf_level(0, "  - Starting IOProc %d err = %d (%x)\n", int(d), int(err), unsigned(err));
      DropUnstartedDevice(d, err);
    }
  }
  KDXRecordThreadRealTime(false);
  // A device that does not stream would hold the others' files back for
  // ever: the take goes on with the boxes that do.
  mPrimaryDeviceNum = -1;
  // Counted again because boxes may have been dropped since fNumActive was set. The slots are not
  // renumbered, as the rings are laid out by them.
  fNumStreaming = 0;
  for (long d = 0; d < fNumDevices; d++) {
    if (!fDeviceActive[d]) continue;
    fNumStreaming++;
    if (mPrimaryDeviceNum < 0) mPrimaryDeviceNum = d;
  }
  // No call has been counted yet, because counting begins only once fCapturing is set, so the
  // first cycle's target can still be replaced.
  fNextSyncIOProcCallCount = fNumStreaming;
  // With no box left the first recorded reason goes into the message, copied out under the lock
  // that guards the report.
  if (mPrimaryDeviceNum < 0) {
    std::string why;
    {
      std::lock_guard lock(fReportMutex);
      if (!fReport.unstarted.empty()) why = fReport.unstarted.front().reason;
    }
    NoteStartError("no box could stream (%s); not recording\n", why.c_str());
    return false;
  }
  // The first wait lets the procedures come up to the clock before the common start is fixed. The
  // second lets them catch up again before the files are made.
  StartWait(50 * kMillis, R);
  SyncEngines();
  StartWait(50 * kMillis, R);

  // The place of position 0 on the file's time line, in samples: the time of day when time stamps
  // are on, otherwise one hour. At 48000 Hz an hour is 172800000.
  fTakeTimeReference = fTimeStampEnabled ? SInt64(fStartTimeOfDay * double(fNominalSR)) : SInt64(double(fNominalSR) * 3600.0);
  fTimeReference = fTakeTimeReference;

  if (fLTCBoxIndex >= 0 && fLTCBoxIndex < fNumDevices) {
    KDXVXOBackingData* unit = gVXOSystemModel->GetUnit(UInt32(fLTCBoxIndex));
    if (unit != nullptr) {
      fLTCBox = unit->QueryCurrentBoxID();
      // The box is handed a pointer to the engine's decoder. fLTCBox records that, so that
      // StopEngines can take the pointer back.
      VXOSetBoxTimecodeReaderAndWriter(UInt32(fLTCBox), &fLTCDecoder, nullptr);
    }
  }

  bool filesMade = fTargetDirectorySet && InitFiles(fTargetDirectory, fFiles);
  // Once the mirror folder is set and enabled, failing to make its files ends the start just as a
  // failure in the main folder does.
  if (filesMade && fMirrorEnabled && fMirrorDirectorySet) filesMade = InitFiles(fMirrorDirectory, fMirrorFiles);
  if (!filesMade) {
    NoteStartError("the take folder cannot be made; not recording\n");
    CloseFiles(fFiles);
    CloseFiles(fMirrorFiles);
    KDXUnTeeLog();
    return false;
  }

  // Set last, so that queries and PollDevices see a running take only when files and rings exist.
  // The thread's run flag is raised before the thread is built, or it could find it false at once.
  fRunning = true;
  fDiskThreadRun = true;
  BuildDiskIOThread();
  return true;
}

// Waits nanos of the clock in steps of a quarter of the input rings'
// length at the rate, after each step until every streaming device's
// cycles have come within half a ring of the clock, so that none of them is
// left to read frames its ring no longer holds (on a clock that moves by
// its sleeps, one long sleep would take it past them). A device that does
// not follow within a step is not waited for again.
void KDXCARecordEngine::StartWait(UInt64 nanos, Float64 rate) {
  if (!(rate > 0)) {
    vxo::clock::SleepFor(nanos);
    return;
  }
  // At 48000 Hz a step is 2048 frames, about 42.7 ms, and the allowed lag 4096 frames, about 85.3
  // ms. A wait of 50 ms thus takes two steps, 42.7 and 7.3 ms. The floor of 1 ms keeps very high
  // rates from giving tiny steps.
  const UInt64 step = std::max<UInt64>(kMillis, UInt64(kDeviceRingFrames / 4 / rate * 1e9));
  const UInt64 ahead = UInt64(kDeviceRingFrames / 2 / rate * 1e9);
  bool waitFor[kKDXRecordMaxDevices] = {};
  for (long d = 0; d < fNumDevices; d++) waitFor[d] = fDeviceActive[d];
  // The mutex guards no shared data; the wait on the condition just needs a lock to hold.
  std::mutex m;
  std::unique_lock lock(m);
  for (UInt64 left = nanos; left > 0;) {
    const UInt64 now = std::min(step, left);
    left -= now;
    vxo::clock::SleepFor(now);
    const UInt64 reached = vxo::clock::Now();
    const auto caughtUp = [&](long d) {
      return fLastInputHost[d].load(std::memory_order_relaxed) + ahead >= reached;
    };
    // Bounded in looks as well as by the clock, which may be one that
    // moves only by sleeps.
    int looks = 0;
    // The wait ends when the boxes have caught up, when one more step has passed, or after 200
    // looks that found one behind.
    vxo::clock::WaitUntil(fStartCondition, lock, reached + step, [&] {
      for (long d = 0; d < fNumDevices; d++)
        if (waitFor[d] && !caughtUp(d)) return ++looks > 200;
      return true;
    });
    for (long d = 0; d < fNumDevices; d++)
      if (waitFor[d] && !caughtUp(d)) waitFor[d] = false;
  }
}

// Translates one host time into each box's own sample clock, so that position 0 is the same
// instant on all of them although their sample counters differ.
void KDXCARecordEngine::SyncEngines() {
  dprintf_level(0, "Syncing Engines ---- \n");
  const UInt64 host = AudioGetCurrentHostTime();
  fStartTimeOfDay = VXORecorderNowSync();
  for (long d = 0; d < fNumDevices; d++) {
    if (!fDeviceActive[d]) continue;
    AudioTimeStamp in{}, out{};
    in.mHostTime = host;
    in.mFlags = kAudioTimeStampHostTimeValid;
    out.mFlags = kAudioTimeStampSampleTimeValid;
    if (AudioDeviceTranslateTime(DeviceOf(d), &in, &out) != 0) out.mSampleTime = 0;
    // Rounded to a multiple of 4 so that positions counted from it fit the groups of the ring. The
    // boxes may differ by up to 2 samples from the exact instant.
    fStartSampleTime[d] = AlignedSampleTime(out.mSampleTime);
  }
  for (long d = 0; d < fNumDevices; d++) {
    if (!fDeviceActive[d]) continue;
    char name[128] = {};
    gVXOSystemModel->GetUnit(UInt32(d))->QueryBoxName(name);
    dprintf_level(0, "Engine[%d]-- %s\n", int(d), name);
    dprintf_level(0, "Offset Delta for Engine[%d]-- %lld (stream offset = %lld)\n", int(d),
                  (long long)(fStartSampleTime[d] - fStartSampleTime[mPrimaryDeviceNum]), (long long)fStartSampleTime[d]);
    // The measured rate is kept per box for reference; the take's arithmetic uses the nominal one
    // set below.
    fDeviceRate[d] = DeviceRateProperty(DeviceOf(d), kAudioDevicePropertyActualSampleRate);
    dprintf_level(0, "Device[%d] - Actual SR = %f\n", int(d), fDeviceRate[d]);
    dprintf_level(0, "SR for Engine[%d] -- %f\n", int(d), fDeviceRate[d]);
  }
  dprintf_level(0, "****************\n");
  long last = mPrimaryDeviceNum;
  for (long d = 0; d < fNumDevices; d++)
    if (fDeviceActive[d]) last = d;
  fNominalSR = float(DeviceRateProperty(DeviceOf(last), kAudioDevicePropertyNominalSampleRate));
  dprintf_level(0, "Device - Nominal SR = %f\n", double(fNominalSR));
  // Done before fCapturing is set, because the I/O procedure may feed the decoder from that moment
  // on.
  fLTCDecoder.SetSampleRate(fNominalSR);
  fLTCDecoder.SetUseDecodedFormat(true);
  // From here on every device stores what comes in from its start sample time.
  fCapturing.store(true, std::memory_order_release);
}

// CoreAudio calls a plain function, so the client data leads back to the engine and the box index.
// The output side is ignored.
OSStatus KDXCARecordEngine::sAudioDeviceIOProc(AudioDeviceID device, const AudioTimeStamp* now,
                                               const AudioBufferList* input, const AudioTimeStamp* inputTime,
                                               AudioBufferList*, const AudioTimeStamp*, void* clientData) {
  auto* client = static_cast<IOProcClient*>(clientData);
  TracePoint(0xDEAD0100, client->device);
  const OSStatus result = client->engine->AudioDeviceIOProc(device, now, input, inputTime, client->device);
  TracePoint(0xDEAD10F0, client->device);
  return result;
}

OSStatus KDXCARecordEngine::sOverloadListener(AudioDeviceID, UInt32, Boolean, AudioDevicePropertyID,
                                              void* clientData) {
  // fetch_add returns the count before the addition, so the first overload is logged as 0.
  const long count = gOverloadCount.fetch_add(1);
  dprintf_level(0, "CoreAudio Overloaded! [cnt = %d]\n", int(count));
  if (auto* client = static_cast<IOProcClient*>(clientData)) client->engine->fOverloads++;
  return 0;
}

// Widens the range the caller passes in, so a count of 0 leaves it unchanged. Four independent
// lanes avoid a chain from sample to sample; ten samples make two rounds of four, and the last two
// go to lane 0.
void KDXCARecordEngine::MeterFloatsScaler(const float* samples, long count, float* min, float* max) {
  float lo[4] = {*min, *min, *min, *min}, hi[4] = {*max, *max, *max, *max};
  long i = 0;
  for (; i + 4 <= count; i += 4) {
    // Looks 64 samples ahead, which may lie past the end of the buffer. A prefetch is only a hint
    // and does not fault there.
    __builtin_prefetch(samples + i + 64);
    for (int k = 0; k < 4; k++) {
      lo[k] = std::min(lo[k], samples[i + k]);
      hi[k] = std::max(hi[k], samples[i + k]);
    }
  }
  for (; i < count; i++) {
    lo[0] = std::min(lo[0], samples[i]);
    hi[0] = std::max(hi[0], samples[i]);
  }
  *min = std::min(std::min(lo[0], lo[1]), std::min(lo[2], lo[3]));
  *max = std::max(std::max(hi[0], hi[1]), std::max(hi[2], hi[3]));
}

// Valid only for a box with a slot of 0 or more and while the rings are allocated; nothing is
// checked here. A box's channels lie one after another.
UInt8* KDXCARecordEngine::RingOf(long d, long c) const {
  return fRingBuffers + size_t(fSlot[d]) * kKDXRecordDeviceRingBytes + size_t(c) * kKDXRecordChannelRingBytes;
}

SInt8* KDXCARecordEngine::SummaryOf(long d) const {
  return fSummaries + size_t(fSlot[d]) * kKDXRecordDeviceOverviewBytes;
}

// Puts one block into the ring at its place on the take's time line, adds its extremes to the
// overview and then tags its groups. It runs on the I/O thread, so it allocates nothing and waits
// for no lock.
void KDXCARecordEngine::StoreBlock(long d, SInt64 position, const AudioBufferList* input) {
  const UInt32 buffers = input != nullptr ? input->mNumberBuffers : 0;
  // Each buffer is read as one channel of 4-byte floats: 4096 bytes are 1024 frames. The first
  // buffer sets the length for all.
  UInt32 frames = buffers > 0 ? input->mBuffers[0].mDataByteSize / 4 : 0;
  frames = std::min(frames, kKDXRecordBufferFrames) & ~UInt32(3);  // no more than the block reserved
  // Frames before position 0 came in before the take began.
  const UInt32 skip = position < 0 ? UInt32(std::min<SInt64>(-position, frames)) : 0;
  const SInt64 first = position + skip;
  const UInt32 count = frames - skip;
  if (count == 0) return;

  // The disk thread has not written what lies a ring behind: keep it, and
  // let this block be silence rather than overwrite it.
  const UInt64 written = fFramesWritten.load(std::memory_order_acquire);
  if (UInt64(first + count) > written + kKDXRecordRingFrames) {
    // The counter adds up frames despite its name. Only the first loss of a take finds it at 0, so
    // that one alone is logged and its position kept.
    if (fLostBlocks.fetch_add(count) == 0) {
      fFirstLostPosition = first;
      dprintf_level(0, "Record engine error: device %d overran the disk writer at position %lld: %u frames lost\n",
                    int(d), (long long)first, unsigned(count));
    }
    // Leaving before the tags are touched means these groups are not marked as stored.
    return;
  }

  // The mask replaces a remainder. A block starting 512 frames before the ring's end has a head of
  // 512, and its other 512 go to the start of the ring.
  const UInt32 r = UInt32(first) & kKDXRecordRingMask;
  const UInt32 head = std::min(count, kKDXRecordRingFrames - r);
  // Does not trigger while positions are multiples of 4: r times 2 or 3 bytes is then a multiple
  // of 4 as well.
  if ((size_t(r) * fSampleSize) % 4 != 0)
    dprintf_level(5, "Device %d - Attempting to convert on a non-longword boundary %d [%d]\n", int(d), int(r),
                  int(r * fSampleSize));
  if (head < count) {
    fWrapCount[d]++;
    dprintf_level(4, "Device %d - Wrap: %d (%d, %d) \n", int(d), int(fWrapCount[d]), int(r), int(count));
    dprintf_level(4, "\tInitalSamplesCopied: %d\n", int(head));
    dprintf_level(4, "\tFinalSamplesCopied: %d\n", int(count - head));
  }
  // The ring already holds the file's byte order, so samples are swapped here only when that
  // differs from the machine's.
  const bool native = fLittleEndian == kPCMNativeIsLittleEndian;
  const Float32ToPCMProc convert = fSampleSize == 2 ? (native ? Float32ToNativeInt16 : Float32ToSwapInt16)
                                                    : (native ? Float32ToNativeInt24 : Float32ToSwapInt24);
  const SInt64 block = first / kKDXRecordBufferFrames;
  SInt8* summary = SummaryOf(d);
  const long channels = std::min<long>(buffers, kKDXRecordChannelsPerDevice);
  for (long c = 0; c < channels; c++) {
    if (!fTrackEnables[d * kKDXRecordChannelsPerDevice + c].load(std::memory_order_relaxed)) continue;
    const AudioBuffer& buffer = input->mBuffers[c];
    // A missing or short buffer skips that channel alone, which keeps the conversion from reading
    // past the buffer's end.
    if (buffer.mData == nullptr || buffer.mDataByteSize / 4 < frames) continue;
    const float* samples = static_cast<const float*>(buffer.mData) + skip;
    UInt8* ring = RingOf(d, c);
    convert(samples, ring + size_t(r) * fSampleSize, head);
    if (head < count) convert(samples + head, ring, count - head);
    // The range starts inside out, beyond normal sample values, so the first sample replaces both
    // ends.
    float lo = 100.0f, hi = -100.0f;
    MeterFloatsScaler(samples, count, &lo, &hi);
    // The overview has a fixed length. A longer take goes on recording, but its later blocks get
    // no overview.
    if (block < kKDXRecordOverviewBlocks) {
      SInt8* minima = summary + size_t(c) * kKDXRecordOverviewBlocks * 2;
      // Each channel has a run of minima followed by a run of maxima. Clamping first keeps the
      // product inside a signed byte: 0.5 gives 63, and -3.0 gives -127.
      minima[block] = SInt8(std::clamp(lo, -1.0f, 1.0f) * 127.0f);
      minima[kKDXRecordOverviewBlocks + block] = SInt8(std::clamp(hi, -1.0f, 1.0f) * 127.0f);
    }
  }
  // The groups stored, published after their samples.
  std::atomic<SInt64>* tags = fBlockTags + size_t(fSlot[d]) * kTagsPerDevice;
  // A tag holds the group's full number, so a reader can tell this pass round the ring from the
  // one before. A block of 1024 frames at position 4096 covers groups 1024 to 1279. Release order
  // makes the samples visible before the tag.
  for (SInt64 g = first / kGroupFrames, end = (first + count) / kGroupFrames; g < end; g++)
    tags[g % kTagsPerDevice].store(g, std::memory_order_release);
}

// Runs on the device's I/O thread, once for each buffer. It fixes the box's position on the first
// captured call, decodes time code, stores the block, checks for jumps and, on the last call of a
// cycle, updates the backlog.
OSStatus KDXCARecordEngine::AudioDeviceIOProc(AudioDeviceID, const AudioTimeStamp*, const AudioBufferList* input,
                                              const AudioTimeStamp* inputTime, long d) {
  if (fDeviceStarting[d].load(std::memory_order_relaxed)) KDXRecordThreadRealTime(true);
  const AbsoluteTime t0 = UpTime();
  // Noted before the capture check, because StartWait watches it before capturing begins.
  if (inputTime != nullptr && (inputTime->mFlags & kAudioTimeStampHostTimeValid))
    fLastInputHost[d].store(inputTime->mHostTime, std::memory_order_relaxed);
  // The acquire pairs with the release in SyncEngines, so the start sample times are readable once
  // the flag is seen set.
  if (!fCapturing.load(std::memory_order_acquire) || inputTime == nullptr) return 0;
  // A box away gives nothing of its own (its driver may repeat what it
  // last heard): its tracks are silence until it is back.
  if (fAway[d].load(std::memory_order_acquire) && !fDeviceStarting[d].load(std::memory_order_relaxed)) return 0;

  if (fDeviceStarting[d].load(std::memory_order_relaxed)) {
    // With a start time of 99000, an input time of 100001 gives 1001, cut down to 1000. Input from
    // before the start gives a negative position, which StoreBlock trims.
    const SInt64 p = SInt64(inputTime->mSampleTime) - fStartSampleTime[d];
    fSamplePosition[d] = p & ~SInt64(3);
    dprintf_level(0, "1 - New Device Sample Pointer [%d] - %lld [in time: %lld  offset: %lld]\n", int(d),
                  (long long)fSamplePosition[d], (long long)inputTime->mSampleTime, (long long)fStartSampleTime[d]);
    // With no earlier call to compare, the jump check below is passed over for this one.
    fCallCount[d] = 0;
    // Back after leaving: from here on at its place on the take's time line.
    if (fAway[d].load(std::memory_order_acquire)) {
      // The return position is stored before the flag is released, since PollDevices reads the
      // flag first and then relies on the position.
      fReturnPosition[d] = fSamplePosition[d].load(std::memory_order_relaxed);
      fAway[d].store(false, std::memory_order_release);
    }
    fDeviceStarting[d] = false;
  }
  // Set only by calls that get this far. PollDevices takes two seconds without one as a sign that
  // the box has stopped.
  fLastCallHost[d].store(AudioGetCurrentHostTime(), std::memory_order_relaxed);
  const SInt64 P = fSamplePosition[d].load(std::memory_order_relaxed);

  const UInt32 buffers = input != nullptr ? input->mNumberBuffers : 0;
  // The channel is checked against the buffers actually delivered, so a preference that does not
  // fit the box simply decodes nothing.
  if (fTimeStampEnabled && fTimeStampSource == 1 && d == fLTCBoxIndex && fLTCChannel >= 0 &&
      UInt32(fLTCChannel) < buffers && input->mBuffers[fLTCChannel].mData != nullptr) {
    const AudioBuffer& ltc = input->mBuffers[fLTCChannel];
    fLTCDecoder.Decode((unsigned long long)std::max<SInt64>(P, 0), static_cast<const float*>(ltc.mData),
                       long(ltc.mDataByteSize / 4), 1);
    KDXSMPTE last;
    fLTCDecoder.GetLastFrame(last);
    // The sequence is odd while the frame is being copied and even when it is whole: 0, 1, then 2.
    // QueryLTC uses this to get a whole frame without making the I/O thread wait for a lock.
    fLTCSequence.fetch_add(1, std::memory_order_acq_rel);
    std::memcpy(static_cast<void*>(&fPublishedLTC), &last, sizeof last);
    fLTCSequence.fetch_add(1, std::memory_order_release);
    if (fAwaitingLTC && fLTCDecoder.GetDecoderState() == KDXSMPTEDecoder::kLocked) {
      fLTCDecoder.GetLastFrame(fLastLTCFrame);
      // Waits for a few frames in a row before the reference is taken, and takes it once.
      if (fLastLTCFrame.frameCount > 3) {
        fAwaitingLTC = false;
        // Subtracting the frame's place in the take gives the code's time at position 0: 172900000
        // elapsed at position 100000 gives 172800000. The value goes in before its flag is
        // released.
        fLTCReference.store(fLastLTCFrame.elapsedSamples - fLastLTCFrame.position, std::memory_order_relaxed);
        fLTCReferenceSet.store(true, std::memory_order_release);
        dprintf_level(0, "LTC locked: position 0 is at %lld samples\n", (long long)fLTCReference.load());
      }
    }
  }
  TracePoint(0xDEAD0110, d);
  StoreBlock(d, P, input);
  TracePoint(0xDEAD0120, d);

  const UInt32 bytes = buffers > 0 ? input->mBuffers[0].mDataByteSize : 0;
  // Up to 3 stray bytes are accepted, because dividing by 4 still gives 1024 frames.
  if (bytes < 4096 || bytes > 4099) {
    fBadBuffers++;
    dprintf_level(0, "************** Record engine error:\n");
    dprintf_level(0, "\tGot an unexpected buffer size: %d instead of %d\n", int(bytes / 4), 1024);
  }
  // Moves by a fixed buffer length whatever the sample time says; a jump is counted below but does
  // not shift the position. Release order lets a reader of the position find the block already
  // handled.
  fSamplePosition[d].store(P + kKDXRecordBufferFrames, std::memory_order_release);

  UInt64 period = 0;
  if (fCallCount[d] > 0) {
    fLastDelta[d] = inputTime->mSampleTime - fLastSampleTime[d];
    // The added 0.1 absorbs rounding in the sample times: a step of 1023.95 becomes 1024.05 and
    // counts as 1024.
    if (long(fLastDelta[d] + 0.1) != long(kKDXRecordBufferFrames)) {
      fJumps++;
      dprintf_level(0, "************** Record engine error:\n");
      dprintf_level(0, "HAL device %d position jumped in call %llu - position changed by %.0f samples -- bufsize: %d samples\n",
                    int(d), (unsigned long long)fCallCount[d], fLastDelta[d], int(bytes / 4));
      dprintf_level(0, "\t HAL device host time jumped by %lld ns\n",
                    (long long)AudioConvertHostTimeToNanos(inputTime->mHostTime - fLastHostTime[d]));
      dprintf_level(0, "\t Glitch may have occured at sample %lld\n", (long long)(P));
    }
    period = inputTime->mHostTime - fLastHostTime[d];
  }
  fLastSampleTime[d] = inputTime->mSampleTime;
  fLastHostTime[d] = inputTime->mHostTime;
  fCallCount[d]++;
  if (fCallCount[d] % 100 == 0)
    dprintf_level(4, "Device %d - [count %llu] delta = %f [%f] -- bufsize: %d\n", int(d), (unsigned long long)fCallCount[d],
                  fLastDelta[d], fLastSampleTime[d], int(bytes / 4));
  TracePoint(0xDEAD0130, d);

  // The last call of each cycle of all recording devices publishes the backlog.
  const long n = fIOProcCallCount.fetch_add(1);
  long expected = n + 1;
  // With two boxes streaming the target is 2. The call with n = 0 offers 1 and fails; the one with
  // n = 1 offers 2, matches and moves the target to 4. So one call in each two does this work,
  // whichever box it comes from.
  if (fNextSyncIOProcCallCount.compare_exchange_strong(expected, n + 1 + fNumStreaming)) {
    // Subtracting the low 32 bits still gives the right backlog after a count passes 2^32, as the
    // difference wraps the same way.
    const long pending = long(UInt32(fSamplePosition[mPrimaryDeviceNum].load()) - UInt32(fFramesWritten.load()));
    fPendingFrames = pending;
    // Writing waits for more than one chunk of backlog, and once enabled it stays so until the
    // next start.
    if (pending > long(kKDXRecordChunkFrames)) fDiskWritesEnabled = true;
    fNumSyncs++;
  }
  TracePoint(0xDEAD0140, d);
  // The share of the device's cycle spent in this call. The first call has no period to divide by
  // and leaves the old value.
  if (period > 0) fCPULoad[d] = double(UpTime() - t0) / double(period);
  return 0;
}

float KDXCARecordEngine::QueryStreamTime() const {
  if (!fRunning || mPrimaryDeviceNum < 0 || fNominalSR <= 0) return 0;
  return float(fSamplePosition[mPrimaryDeviceNum].load()) / fNominalSR;
}

// Outside a take the preference is read again so that a change shows. During one the value is
// fixed, because the samples in the ring are already laid out by it.
long KDXCARecordEngine::QuerySampleSize() {
  if (!fRunning) {
    bool us24 = true;
    QueryPreferenceDefault<bool>('us24', us24, true);
    fSampleSize = us24 ? 3 : 2;
  }
  return fSampleSize;
}

void KDXCARecordEngine::QueryLastTakeDirectory(FSSpec& out) const { out = fLastTakeDirectory; }

// The factor equals 1 / 524288, so a backlog of 262144 frames reads as 0.5.
float KDXCARecordEngine::QueryBufferUsage() const { return float(fPendingFrames.load()) * 1.9073486e-6f; }

// The loads of all boxes are added, so the sum can pass 1 although each box keeps up.
float KDXCARecordEngine::QueryCPULoad() const {
  double sum = 0;
  for (long d = 0; d < fNumDevices; d++) sum += fCPULoad[d].load();
  return float(sum);
}

void KDXCARecordEngine::QueryLTC(KDXSMPTE& frame) const {
  // A copy of one frame, never of two half-written ones.
  for (;;) {
    const UInt32 before = fLTCSequence.load(std::memory_order_acquire);
    if (before == 0) {
      fLTCDecoder.GetLastFrame(frame);  // nothing decoded in this take
      return;
    }
    // An odd count means the I/O procedure is in the middle of its copy, so look again.
    if (before & 1) continue;
    std::memcpy(static_cast<void*>(&frame), &fPublishedLTC, sizeof frame);
    std::atomic_thread_fence(std::memory_order_acquire);
    if (fLTCSequence.load(std::memory_order_relaxed) == before) return;
  }
}

UInt32 KDXCARecordEngine::QueryCurrentBlock() const {
  if (fNumDevices == 0) return 0;
  const SInt64 live = QueryLiveFrames();
  // One block is 1024 frames: 5000 live frames give block 4.
  return UInt32(UInt64(live < 0 ? 0 : live)) >> 10;
}

// The position all active boxes have reached, which is the smallest of theirs. A box that is away
// takes part with an estimated position, or it would hold this value still until its return.
SInt64 KDXCARecordEngine::QueryLiveFrames() const {
  SInt64 live = -1;
  for (long d = 0; d < fNumDevices; d++) {
    if (!fDeviceActive[d]) continue;
    SInt64 p = fSamplePosition[d].load(std::memory_order_acquire);
    if (fAway[d].load(std::memory_order_acquire)) {
      // Away: its place runs on with host time, a second behind, so that
      // what it brings back is not overtaken and the others are not held.
      const SInt64 from = fAwayPosition[d].load(std::memory_order_relaxed);
      const double away =
          double(AudioConvertHostTimeToNanos(AudioGetCurrentHostTime() - fAwayHostTime[d].load(std::memory_order_relaxed))) * 1e-9;
      // Left at 480000 and away for 3 s at 48000 Hz, a box counts as being at 480000 + 2 x 48000 =
      // 576000. During the first second the sum falls below the start, and the maximum holds it
      // there.
      p = std::max(from, from + SInt64((away - 1.0) * double(fNominalSR))) & ~SInt64(3);
    }
    if (live < 0 || p < live) live = p;
  }
  return live < 0 ? 0 : live;
}

// The pointer leads into the engine's own memory and is good only until the next start or the
// destructor releases it. A box without a slot gives null.
const SInt8* KDXCARecordEngine::QueryDeviceSummaries(long device) const {
  if (device < 0 || device >= kKDXRecordMaxDevices || fSlot[device] < 0 || fSummaries == nullptr) return nullptr;
  return SummaryOf(device);
}

// The lists are copied under the lock, while the counters are separate atomics read one by one.
// During a take they may therefore belong to slightly different moments.
KDXRecordTakeReport KDXCARecordEngine::QueryTakeReport() const {
  std::lock_guard lock(fReportMutex);
  KDXRecordTakeReport report = fReport;
  report.lostFrames = fLostBlocks.load();
  report.firstLostPosition = fFirstLostPosition.load();
  report.jumps = fJumps.load();
  report.badBuffers = fBadBuffers.load();
  report.overloads = fOverloads.load();
  // An overload alone costs no frame: it is counted, not damage.
  report.damaged = report.lostFrames > 0 || report.jumps > 0 || report.badBuffers > 0 || !report.failedTracks.empty() ||
                   !report.absences.empty() || !report.unstarted.empty();
  return report;
}

// The ID lets PollDevices find the box again, and the name serves for messages when the box is no
// longer on the bus.
void KDXCARecordEngine::RememberBox(long d, KDXVXOBackingData* unit, const char* name) {
  fBoxUIDs[d] = unit->QueryUniqueID();
  std::snprintf(fBoxNames[d], sizeof fBoxNames[d], "%s", name);
}

// A false return leaves the box marked as away, and PollDevices tries again on its next round.
// Another rate is refused because all files of the take run at one rate.
bool KDXCARecordEngine::AttachDevice(long d, AudioDeviceID device) {
  const Float64 rate = DeviceRateProperty(device, kAudioDevicePropertyNominalSampleRate);
  if (rate != Float64(fNominalSR)) {
    dprintf_level(0, "Record engine error: box %s is back at %.0f Hz, the take runs at %.0f Hz; its tracks stay silent\n",
                  fBoxNames[d], rate, double(fNominalSR));
    return false;
  }
  const AudioDeviceID old = fDeviceIDs[d];
  // Only a changed device needs the old registrations removed. On the same device the overload
  // listener is still in place, so it is not added a second time below.
  if (old != device) {
    AudioDeviceRemoveIOProc(old, sAudioDeviceIOProc);
    AudioDeviceRemovePropertyListener(old, 0, false, kAudioDeviceProcessorOverload, sOverloadListener);
  }
  fDeviceIDs[d] = device;
  UInt32 frames = kKDXRecordBufferFrames;
  AudioDeviceSetProperty(device, nullptr, 0, true, kAudioDevicePropertyBufferFrameSize, sizeof frames, &frames);
  AudioDeviceSetProperty(device, nullptr, 0, false, kAudioDevicePropertyBufferFrameSize, sizeof frames, &frames);
  AudioDeviceAddIOProc(device, sAudioDeviceIOProc, &fIOProcClients[d]);
  for (const Boolean input : {Boolean(true), Boolean(false)}) KDXSetIOProcStreamUsage(device, sAudioDeviceIOProc, input, input);
  if (old != device)
    AudioDeviceAddPropertyListener(device, 0, false, kAudioDeviceProcessorOverload, sOverloadListener, &fIOProcClients[d]);
  // Raised before the start, so that the first call works out the box's new place on the time
  // line. That call also clears fAway, which stays set until then.
  fDeviceStarting[d] = true;
  AudioDeviceStart(device, nullptr);
  const OSStatus err = AudioDeviceStart(device, sAudioDeviceIOProc);
  if (err != 0) {
    dprintf_level(0, "Record engine error: box %s is back but its device does not start (%d)\n", fBoxNames[d], int(err));
    return false;
  }
  dprintf_level(0, "Box %s is back: recording its tracks again\n", fBoxNames[d]);
  return true;
}

// Undoes the whole setup of one box, started or not, and notes the reason for the report. The box
// keeps its slot, so the other boxes' rings stay where they are.
void KDXCARecordEngine::DropUnstartedDevice(long d, OSStatus error) {
  const AudioDeviceID device = DeviceOf(d);
  AudioDeviceStop(device, sAudioDeviceIOProc);
  AudioDeviceStop(device, nullptr);
  AudioDeviceRemoveIOProc(device, sAudioDeviceIOProc);
  AudioDeviceRemovePropertyListener(device, 0, false, kAudioDeviceProcessorOverload, sOverloadListener);
  fDeviceActive[d] = false;
  fDeviceStarting[d] = false;
  // The bus refuses a channel or its bandwidth with "no resources".
  const std::string reason = error == OSStatus(0xE00002BE)
                                 ? "the bus has no isochronous bandwidth or channel left for it at this rate"
                                 : "its audio device did not start, error " + std::to_string(int(error));
  dprintf_level(0, "Record engine error: box %s does not stream (%s): its tracks are not recorded\n", fBoxNames[d],
                reason.c_str());
  std::lock_guard lock(fReportMutex);
  fReport.unstarted.push_back({d, fBoxNames[d], error, reason});
}

// Left at 480000 and back at 624000 makes 144000 frames, 3.000 s at 48000 Hz. The 48000 used when
// the rate is unknown affects only the seconds in the log.
void KDXCARecordEngine::NoteAbsenceEnd(long d, SInt64 end, bool returned) {
  const SInt64 start = fAwayPosition[d].load();
  const UInt64 frames = end > start ? UInt64(end - start) : 0;
  const double rate = fNominalSR > 0 ? double(fNominalSR) : 48000.0;
  if (frames == 0) return;  // a stall that cost nothing
  if (returned) {
    dprintf_level(0, "Record engine error: box %s was away for %llu frames (%.3f s) from frame %lld: silence in its tracks\n",
                  fBoxNames[d], (unsigned long long)frames, double(frames) / rate, (long long)start);
  } else {
    dprintf_level(0, "Record engine error: box %s did not come back: %llu frames (%.3f s) from frame %lld to the end are silence in its tracks\n",
                  fBoxNames[d], (unsigned long long)frames, double(frames) / rate, (long long)start);
  }
  std::lock_guard lock(fReportMutex);
  fReport.absences.push_back({d, fBoxNames[d], start, frames, returned});
}

// Moves each box through three states: here, away, and reattached but not yet recording. An
// absence is entered in the report only when the first block after the return has been placed.
void KDXCARecordEngine::PollDevices() {
  if (!fRunning || gVXOSystemModel == nullptr) return;
  const UInt64 now = AudioGetCurrentHostTime();
  for (long d = 0; d < fNumDevices; d++) {
    if (!fDeviceActive[d] || fBoxUIDs[d] == 0) continue;
    // Looked up by unique ID, because a box that comes back may have another device ID than the
    // one held here.
    KDXVXOBackingData* unit = gVXOSystemModel->FindUnit(fBoxUIDs[d]);
    const AudioDeviceID device =
        unit != nullptr && unit->QueryIsOnline() ? VXOQueryAudioDeviceID((unsigned long)unit->QueryCurrentBoxID()) : 0;
    switch (fAwayState[d]) {
      case kHere: {
        // Gone from the bus, on another device, or a procedure no longer
        // called for two seconds (its device was made anew).
        const UInt64 last = fLastCallHost[d].load(std::memory_order_relaxed);
        const bool silent = last != 0 && now > last && AudioConvertHostTimeToNanos(now - last) > 2000000000ull;
        if (device != 0 && device == fDeviceIDs[d] && !silent) break;
        const SInt64 at = fSamplePosition[d].load();
        // Position and time are stored before fAway is released, as QueryLiveFrames reads both
        // once it sees the flag.
        fAwayPosition[d] = at;
        fAwayHostTime[d] = now;
        fReturnPosition[d] = -1;
        fAway[d].store(true, std::memory_order_release);
        fAwayState[d] = kAway;
        AudioDeviceStop(fDeviceIDs[d], sAudioDeviceIOProc);
        dprintf_level(0, "Record engine error: box %s left the take at frame %lld (%.3f s): its tracks are silence until it is back\n",
                      fBoxNames[d], (long long)at, fNominalSR > 0 ? double(at) / double(fNominalSR) : 0.0);
        [[fallthrough]];
      }
      case kAway:
        // Reached in the same round as the loss itself, so a device that was merely made anew is
        // taken up again at once.
        if (device != 0 && AttachDevice(d, device)) fAwayState[d] = kReattached;
        break;
      case kReattached:
        // The procedure has not captured a block since the reattachment. Unless the device has
        // vanished again, wait for the next round.
        if (fAway[d].load(std::memory_order_acquire)) {
          if (device == 0) fAwayState[d] = kAway;  // gone again before it recorded
          break;
        }
        NoteAbsenceEnd(d, fReturnPosition[d].load(), true);
        fAwayState[d] = kHere;
        break;
    }
  }
}

// StopEngines joins the disk thread first, so the count of written frames is final when open
// absences are measured against it and the files are closed.
void KDXCARecordEngine::StopRecording() {
  if (!fRunning) return;
  StopEngines();
  // A box still away at the stop is silence to the end.
  for (long d = 0; d < fNumDevices; d++) {
    if (!fDeviceActive[d] || fAwayState[d] == kHere) continue;
    // The box may have returned after the last poll. Its absence then ends at the true return
    // position; otherwise it runs to the last frame written.
    const bool back = fAwayState[d] == kReattached && !fAway[d];
    NoteAbsenceEnd(d, back ? fReturnPosition[d].load() : SInt64(fFramesWritten.load()), back);
    fAwayState[d] = kHere;
  }
  CloseFiles(fFiles);
  CloseFiles(fMirrorFiles);
  fPendingFrames = 0;
  const KDXRecordTakeReport report = QueryTakeReport();
  if (report.damaged) {
    UInt64 away = 0;
    for (const auto& a : report.absences) away += a.frames;
    dprintf_level(0,
                  "Take damaged: %llu frames lost (first at %lld), %llu jumps, %llu buffers of another size, "
                  "%llu overloads, %zu track files failed, %llu frames (%.3f s) of boxes away, %zu boxes not streaming\n",
                  (unsigned long long)report.lostFrames, (long long)report.firstLostPosition,
                  (unsigned long long)report.jumps, (unsigned long long)report.badBuffers,
                  (unsigned long long)report.overloads, report.failedTracks.size(), (unsigned long long)away,
                  fNominalSR > 0 ? double(away) / double(fNominalSR) : 0.0, report.unstarted.size());
  } else if (report.overloads > 0) {
    dprintf_level(0, "Take whole: no frame lost, %llu overloads\n", (unsigned long long)report.overloads);
  }
  dprintf_level(0, "Recording Ended...\n");
  KDXFlushLog();
  KDXUnTeeLog();
  // Asks the system to write out its cached file data, the finished take included.
  sync();
  // A start that failed does not come here, so it uses up no take number.
  gLastTakeNum++;
}

// Undoes only what its flags show as done, so it can follow a start that broke off or be called
// twice. The procedures stop before the disk thread is told to end, so nothing new arrives while
// it writes the rest.
void KDXCARecordEngine::StopEngines() {
  if (fDevicesStarted) {
    for (long d = 0; d < fNumDevices; d++) {
      if (!fDeviceActive[d]) continue;
      AudioDeviceStop(DeviceOf(d), sAudioDeviceIOProc);
      AudioDeviceStop(DeviceOf(d), nullptr);
      AudioDeviceRemoveIOProc(DeviceOf(d), sAudioDeviceIOProc);
      AudioDeviceRemovePropertyListener(DeviceOf(d), 0, false, kAudioDeviceProcessorOverload, sOverloadListener);
    }
    fDevicesStarted = false;
  }
  fCapturing = false;
  // No device stores any more: the disk thread writes the rest and ends.
  if (fDiskThread.joinable()) {
    fDiskThreadRun = false;
    fDiskCondition.notify_all();
    fDiskThread.join();
  }
  if (fLTCBox >= 0) {
    // Withdraws the decoder's address from the box, which must not keep it once the engine is
    // gone.
    VXOSetBoxTimecodeReaderAndWriter(UInt32(fLTCBox), nullptr, nullptr);
    fLTCBox = -1;
  }
  fRunning = false;
  // Must come before ReleaseMemory, which clears the addresses and sizes used here. The buffers
  // themselves stay allocated after the stop.
  if (fLocked) {
    UnlockMemory(this, sizeof *this);
    UnlockMemory(fRingBuffers, fRingBytes);
    UnlockMemory(fSummaries, fSummaryBytes);
    fLocked = false;
  }
}

// Call it only once the procedures and the disk thread have ended. Setting the pointers to null
// makes a repeated call harmless and lets QueryDeviceSummaries tell that there is no overview.
void KDXCARecordEngine::ReleaseMemory() {
  std::free(fRingBuffers);
  std::free(fSummaries);
  delete[] fBlockTags;
  fRingBuffers = nullptr;
  fSummaries = nullptr;
  fBlockTags = nullptr;
  fRingBytes = fSummaryBytes = 0;
}
