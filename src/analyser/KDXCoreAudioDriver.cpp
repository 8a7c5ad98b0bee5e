/*
 * Lists the audio devices, opens the one that the stored index selects and turns each I/O cycle
 * into interleaved float frames for the analyser. The search context owns one tuple per device,
 * and a tuple wraps the property calls of its device; the driver only borrows the selected tuple.
 * OpenDevice reads channel counts, names and buffer size and allocates the work buffer, and Start
 * then registers the I/O procedure. That procedure reaches the driver through
 * gActiveCoreAudioDriver and runs Cycle. The device has to be stopped before the work buffer or
 * the selected tuple changes, because Cycle uses the buffer without a lock.
 */
#include "analyser/KDXCoreAudioDriver.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <new>

#include "analyser/KDXAudioInputOutputInterface.h"
#include "analyser/KDXCoreAudioDriverDialog.h"
#include "analyser/KDXMatrixControlWindow.h"
#include "analyser/KDXRealMixer.h"
#include "framework/KDXDebug.h"
#include "framework/KDXPreferences.h"
#include "platform/carbon/Menus.h"

// Refilled by each OpenDevice that really opens a device. QueryChannelName hands out pointers into
// the input table, so a text a caller holds on to changes with the device.
char CoreAudioInputChanNames[kKDXCoreAudioNames][32];
char CoreAudioOutputChanNames[kKDXCoreAudioNames][32];
// The constructor puts the newest driver here and the I/O procedure reads it on each cycle, so at
// most one driver receives audio.
KDXCoreAudioDriver* KDXCoreAudioDriver::gActiveCoreAudioDriver = nullptr;
int KDXCoreAudioDriverTuple::sOverloads = 0;

namespace {

// Gives the texts that QueryChannelName builds a place that outlives the call. Internal channels
// from the 64th on share the last slot.
constexpr long kInternalNames = 64;
char gInternalChanNames[kInternalNames][32];

// Stays non-null, as the setter swaps null for the built-in dialog; RunDialog therefore calls it
// without a test.
KDXCoreAudioDialogRunner gDialogRunner = KDXRunCoreAudioDriverDialog;

// A string of the layer as a C string of at most 31 bytes; empty on failure.
void CopyName(CFStringRef name, char* out, CFStringEncoding encoding = kCFStringEncodingMacRoman) {
  out[0] = 0;
  if (name == nullptr) return;
  // The call also fails for a name that the encoding cannot express, so the fallback below then
  // stores UTF-8 bytes instead.
  if (!CFStringGetCString(name, out, 32, encoding)) {
    // Too long for the table: cut to what fits.
    const std::string utf8 = vxo::cf::UTF8Of(name);
    std::snprintf(out, 32, "%s", utf8.c_str());
  }
  out[31] = 0;
}

// The device's streams of a section ('stm#').
std::vector<AudioStreamID> StreamsOf(AudioDeviceID device, bool input) {
  UInt32 size = 0;
  if (AudioDeviceGetPropertyInfo(device, 0, input, kAudioDevicePropertyStreams, &size, nullptr) != 0 || size == 0)
    return {};
  std::vector<AudioStreamID> streams(size / sizeof(AudioStreamID));
  if (AudioDeviceGetProperty(device, 0, input, kAudioDevicePropertyStreams, &size, streams.data()) != 0) return {};
  // The second call reports the bytes it really wrote, which can be fewer than announced if a
  // stream went away in between.
  streams.resize(size / sizeof(AudioStreamID));
  return streams;
}

// The channel count of each buffer of the section's stream configuration.
std::vector<UInt32> ConfigurationOf(AudioDeviceID device, bool input, OSStatus* status) {
  // A buffer list has a variable length, so its size is asked first and the list is read into raw
  // bytes. An answer too short to hold a list gives no channels while the status stays 0.
  UInt32 size = 0;
  *status = AudioDeviceGetPropertyInfo(device, 0, input, kAudioDevicePropertyStreamConfiguration, &size, nullptr);
  if (*status != 0 || size < AudioBufferListSize(0)) return {};
  std::vector<UInt8> bytes(size);
  *status = AudioDeviceGetProperty(device, 0, input, kAudioDevicePropertyStreamConfiguration, &size, bytes.data());
  if (*status != 0) return {};
  const auto* list = reinterpret_cast<const AudioBufferList*>(bytes.data());
  std::vector<UInt32> channels;
  // The second condition keeps the loop inside the bytes received, whatever buffer count the list
  // claims.
  for (UInt32 b = 0; b < list->mNumberBuffers && AudioBufferListSize(b + 1) <= size; b++)
    channels.push_back(list->mBuffers[b].mNumberChannels);
  return channels;
}

}  // namespace

void KDXSetCoreAudioDialogRunner(KDXCoreAudioDialogRunner runner) {
  gDialogRunner = runner != nullptr ? runner : KDXRunCoreAudioDriverDialog;
}

// ---- tuple

KDXCoreAudioDriverTuple::KDXCoreAudioDriverTuple(AudioDeviceID device) : fDeviceID(device) {
  // The UID is held until the destructor releases it, because OpenCoreAudioDriver needs it to find
  // the device again.
  UInt32 size = sizeof fUID;
  OSStatus err = AudioDeviceGetProperty(device, 0, true, kAudioDevicePropertyDeviceUID, &size, &fUID);
  if (err == 0) {
    CFStringRef name = nullptr;
    size = sizeof name;
    err = AudioDeviceGetProperty(device, 0, true, kAudioObjectPropertyName, &size, &name);
    if (err == 0 && name != nullptr) {
      const std::string utf8 = vxo::cf::UTF8Of(name);
      // Four bytes for each UTF-16 unit plus the terminator: a name of 10 units gets 41 bytes. The
      // max with the real UTF-8 length keeps the copy below within the block.
      const size_t block = 4 * size_t(CFStringGetLength(name)) + 1;
      fDeviceName = new char[std::max(block, utf8.size() + 1)];
      std::memcpy(fDeviceName, utf8.c_str(), utf8.size() + 1);
      CFRelease(name);
    }
  }
  // After two successful queries fUsable is still 0, so OpenDevice and the dialog call
  // OpenCoreAudioDriver themselves before they test it.
  if (err != 0) OpenCoreAudioDriver();
}

KDXCoreAudioDriverTuple::~KDXCoreAudioDriverTuple() {
  if (fUID != nullptr) CFRelease(fUID);
  delete[] fDeviceName;
}

void KDXCoreAudioDriverTuple::OpenCoreAudioDriver() {
  // Cleared first, so that each early return below leaves the tuple marked unusable.
  fUsable = 0;
  AudioDeviceID found = kAudioDeviceUnknown;
  // The layer reads the UID through the first pointer and writes the matching device ID through
  // the second. A device ID can change when a device is plugged in again, while its UID stays the
  // same.
  AudioValueTranslation t = {&fUID, sizeof fUID, &found, sizeof found};
  UInt32 size = sizeof t;
  const bool translated = fUID != nullptr &&
                          AudioHardwareGetProperty(kAudioHardwarePropertyDeviceForUID, &size, &t) == 0 &&
                          found != kAudioDeviceUnknown;
  if (!translated) return;
  fDeviceID = found;
  Float64 rate = 0;
  size = sizeof rate;
  if (AudioDeviceGetProperty(fDeviceID, 0, true, kAudioDevicePropertyNominalSampleRate, &size, &rate) != 0) return;
  fNominalRate = rate;
  fUsable = rate != 0.0 ? 1 : 0;  // NaN counts as a rate
}

// Registers the tuple itself as client data, so it must outlive the matching CoreAudioStop. The
// procedure has to be added before the device is started with it.
OSStatus KDXCoreAudioDriverTuple::CoreAudioStart() {
  AudioDeviceAddIOProc(fDeviceID, KDXCoreAudioDriver::sAudioDeviceIOProc, this);
  AudioDeviceStart(fDeviceID, KDXCoreAudioDriver::sAudioDeviceIOProc);
  AudioDeviceAddPropertyListener(fDeviceID, 0, false, kAudioDeviceProcessorOverload, sOverloadListener, this);
  AudioDeviceAddPropertyListener(fDeviceID, 0, true, kAudioDevicePropertyNominalSampleRate, sSRListener, this);
  // Read once the listener is in place, so that a rate change is caught either here or by
  // sSRListener.
  Float64 rate = 0;
  UInt32 size = sizeof rate;
  if (AudioDeviceGetProperty(fDeviceID, 0, true, kAudioDevicePropertyNominalSampleRate, &size, &rate) == 0)
    fNominalRate = rate;
  return noErr;
}

// Undoes CoreAudioStart. Section, property and function must be the same as there, since the layer
// finds a registration by them. The device is stopped before its procedure is removed.
OSStatus KDXCoreAudioDriverTuple::CoreAudioStop() {
  AudioDeviceRemovePropertyListener(fDeviceID, 0, false, kAudioDeviceProcessorOverload, sOverloadListener);
  AudioDeviceRemovePropertyListener(fDeviceID, 0, true, kAudioDevicePropertyNominalSampleRate, sSRListener);
  AudioDeviceStop(fDeviceID, KDXCoreAudioDriver::sAudioDeviceIOProc);
  AudioDeviceRemoveIOProc(fDeviceID, KDXCoreAudioDriver::sAudioDeviceIOProc);
  return noErr;
}

OSStatus KDXCoreAudioDriverTuple::sSRListener(AudioDeviceID device, UInt32, Boolean, AudioDevicePropertyID,
                                              void* clientData) {
  auto* tuple = static_cast<KDXCoreAudioDriverTuple*>(clientData);
  Float64 rate = 0;
  UInt32 size = sizeof rate;
  const OSStatus err = AudioDeviceGetProperty(device, 0, true, kAudioDevicePropertyNominalSampleRate, &size, &rate);
  // A failed read keeps the last known rate, which is the value QuerySampleRate reports for an
  // open device.
  if (err == 0) tuple->fNominalRate = rate;
  return err;
}

OSStatus KDXCoreAudioDriverTuple::sOverloadListener(AudioDeviceID, UInt32, Boolean, AudioDevicePropertyID, void*) {
  // Shows the count before this overload, so the first message prints 0. The counter is shared by
  // all tuples.
  dprintf_level(0, "CoreAudio Overloaded! [cnt = %d]\n", sOverloads);
  sOverloads++;
  return noErr;
}

OSStatus KDXCoreAudioDriverTuple::CoreAudioGetChannels(long* inputs, long* outputs) {
  OSStatus err = noErr;
  long counts[2] = {0, 0};
  // Section 0 is input and section 1 is output. The channels of a section's buffers are summed:
  // two stereo buffers count as 4, and a section that cannot be read adds nothing.
  for (int section = 0; section < 2; section++) {
    for (UInt32 c : ConfigurationOf(fDeviceID, section == 0, &err)) counts[section] += c;
  }
  *inputs = counts[0];
  *outputs = counts[1];
  return err;
}

OSStatus KDXCoreAudioDriverTuple::CoreAudioGetChannelNames(char (*inputs)[32], char (*outputs)[32]) {
  OSStatus err = noErr;
  for (int section = 0; section < 2; section++) {
    const bool input = section == 0;
    char(*table)[32] = input ? inputs : outputs;
    std::vector<AudioStreamID> streams = StreamsOf(fDeviceID, input);
    std::vector<UInt32> channels = ConfigurationOf(fDeviceID, input, &err);
    // Buffer number s is taken as stream number s. A stream without a buffer entry counts as one
    // channel, and entries beyond the streams are dropped.
    channels.resize(streams.size(), 1);
    std::vector<bool> named(kKDXCoreAudioNames, false);
    // First pass: the layer's own channel names.
    long c = 1;
    for (size_t s = 0; s < streams.size(); s++) {
      // c numbers the channels from 1 across all streams of the section, as the layer does, while
      // k counts inside one stream. The bound on c protects the 512 rows of the table.
      for (UInt32 k = 0; k < channels[s] && c <= kKDXCoreAudioNames; k++, c++) {
        CFStringRef name = nullptr;
        UInt32 size = sizeof name;
        table[c - 1][0] = 0;
        if (AudioDeviceGetProperty(fDeviceID, UInt32(c), input, kAudioDevicePropertyChannelNameCFString, &size,
                                   &name) == 0 && name != nullptr) {
          CopyName(name, table[c - 1]);
          CFRelease(name);
        }
        // A name that came back blank counts as missing, so the second pass fills that row too.
        named[c - 1] = table[c - 1][0] != 0;
      }
    }
    // Second pass: what has no name gets its stream's.
    const char* plain = input ? "In %d" : "Out %d";
    c = 1;
    for (size_t s = 0; s < streams.size(); s++) {
      char streamName[32] = "";
      CFStringRef name = nullptr;
      UInt32 size = sizeof name;
      if (AudioStreamGetProperty(streams[s], 0, kAudioObjectPropertyName, &size, &name) == 0 && name != nullptr) {
        CopyName(name, streamName);
        CFRelease(name);
      }
      // c must advance exactly as in the first pass, or the flags in named would belong to other
      // channels; it therefore moves on even for a channel that is skipped.
      for (UInt32 k = 1; k <= channels[s] && c <= kKDXCoreAudioNames; k++, c++) {
        if (named[c - 1]) continue;
        if (channels[s] == 1) {
          if (streamName[0] != 0)
            std::snprintf(table[c - 1], 32, "%s", streamName);
          else
            std::snprintf(table[c - 1], 32, plain, int(c));
        } else if (streamName[0] != 0) {
          std::snprintf(table[c - 1], 32, "%s %d", streamName, int(k));
        } else {
          std::snprintf(table[c - 1], 32, plain, int(k));
        }
      }
    }
  }
  return err;
}

OSStatus KDXCoreAudioDriverTuple::CoreAudioGetBufferSize(long* minimum, long* maximum, long* current,
                                                         long* granularity) {
  // Starts at zero, as does the range below, so a failed read yields 0 and not a stray value.
  // CoreAudioSetBufferSize can clamp against that.
  UInt32 frames = 0;
  UInt32 size = sizeof frames;
  AudioDeviceGetProperty(fDeviceID, 0, true, kAudioDevicePropertyBufferFrameSize, &size, &frames);
  *current = long(frames);
  AudioValueRange range = {0, 0};
  size = sizeof range;
  const OSStatus err =
      AudioDeviceGetProperty(fDeviceID, 0, true, kAudioDevicePropertyBufferFrameSizeRange, &size, &range);
  *minimum = long(range.mMinimum);
  *maximum = long(range.mMaximum);
  *granularity = 1;
  return err;
}

OSStatus KDXCoreAudioDriverTuple::CoreAudioSetBufferSize(long requested) {
  long minimum, maximum, current, granularity;
  CoreAudioGetBufferSize(&minimum, &maximum, &current, &granularity);
  dprintf_level(4, "Core Audio Buffer Size limits: min: %d max: %d pref: %d gran: %d requested: %d\n", int(minimum),
                int(maximum), int(current), int(granularity), int(requested));
  minimum = std::max(minimum, 32L);
  // The inner max keeps the upper limit from falling below the lower one. If the range could not
  // be read, both limits become 32 and any request ends as 32.
  long size = std::min(std::max(requested, minimum), std::max(maximum, minimum));
  // Rounds to the nearest power of two, then halves if that went above the size. 1000 first
  // becomes 1024 and then 512; 600 becomes 512 directly.
  long p = long(std::lround(std::exp2(std::round(std::log2(double(size))))));
  if (p > size) p /= 2;
  dprintf_level(4, "Setting buffer size to: %d\n", int(p));
  UInt32 frames = UInt32(p);
  OSStatus err = AudioDeviceSetProperty(fDeviceID, nullptr, 0, true, kAudioDevicePropertyBufferFrameSize,
                                        sizeof frames, &frames);
  dprintf_level(4, "AudioDeviceSetProperty err: %d\n", int(err));
  // The size is read back only for the log. A caller that needs the size in force asks for it
  // itself, as SetBufferSize does.
  if (err != 0) {
    UInt32 sz = sizeof frames;
    AudioDeviceGetProperty(fDeviceID, 0, true, kAudioDevicePropertyBufferFrameSize, &sz, &frames);
    dprintf_level(4, "Final buffer size: %d\n", int(frames));
  }
  return err;
}

OSStatus KDXCoreAudioDriverTuple::CoreAudioSetSampleRate(float rate) {
  Float64 current = 0;
  UInt32 size = sizeof current;
  OSStatus err = AudioDeviceGetProperty(fDeviceID, 0, true, kAudioDevicePropertyNominalSampleRate, &size, &current);
  // A device already at this rate is not set again. If the current rate cannot be read, setting it
  // is still tried.
  if (err != 0 || current != Float64(rate)) {
    const Float64 wanted = rate;
    err = AudioDeviceSetProperty(fDeviceID, nullptr, 0, true, kAudioDevicePropertyNominalSampleRate, sizeof wanted,
                                 &wanted);
  }
  fNominalRate = rate;
  return err;
}

bool KDXCoreAudioDriverTuple::CoreAudioCanSampleRate(float rate) {
  AudioValueRange ranges[10];
  UInt32 size = sizeof ranges;
  if (AudioDeviceGetProperty(fDeviceID, 0, true, kAudioDevicePropertyAvailableNominalSampleRates, &size, ranges) != 0)
    return false;
  for (UInt32 i = 0; i < size / sizeof(AudioValueRange); i++) {
    // Both ends are included, because a single fixed rate is reported as a range whose minimum and
    // maximum are equal.
    if (ranges[i].mMinimum <= rate && ranges[i].mMaximum >= rate) return true;
  }
  return false;
}

// ---- search context

KDXCoreAudioSearchContext::~KDXCoreAudioSearchContext() { Clear(); }

// Deletes the tuples as well as the array, so pointers from QueryTuple end here. Resetting both
// fields lets EnumerateDrivers fill the context again.
void KDXCoreAudioSearchContext::Clear() {
  for (long i = 0; i < fCount; i++) delete fTuples[i];
  delete[] fTuples;
  fTuples = nullptr;
  fCount = 0;
}

void KDXCoreAudioSearchContext::EnumerateDrivers() {
  Clear();
  UInt32 size = 0;
  if (AudioHardwareGetPropertyInfo(kAudioHardwarePropertyDevices, &size, nullptr) != 0 || size == 0) return;
  std::vector<AudioDeviceID> devices(size / sizeof(AudioDeviceID));
  if (AudioHardwareGetProperty(kAudioHardwarePropertyDevices, &size, devices.data()) != 0) return;
  devices.resize(size / sizeof(AudioDeviceID));
  fTuples = new KDXCoreAudioDriverTuple*[devices.size() + 1];
  for (AudioDeviceID d : devices) fTuples[fCount++] = new KDXCoreAudioDriverTuple(d);
}

// Null for a bad index is part of the contract: OpenDevice and the dialog test for it.
KDXCoreAudioDriverTuple* KDXCoreAudioSearchContext::QueryTuple(long index) const {
  return index >= 0 && index < fCount ? fTuples[index] : nullptr;
}

// ---- driver

KDXCoreAudioDriver::KDXCoreAudioDriver() {
  fSearchContext.EnumerateDrivers();
  gActiveCoreAudioDriver = this;
  // Without a device the driver stays invalid for its whole life, and OpenDevice, CloseDevice,
  // Start and Stop then only record this error.
  fLastError = fSearchContext.QueryCount() == 0 ? kKDXNoAudioDeviceErr : OSErr(noErr);
  fValid = fLastError == noErr;
  if (!fValid) {
    fAvailable = 0;
    return;
  }
  fAvailable = 1;
  UInt32 selected = 32;
  QueryPreferenceDefault('cAud', selected, selected, 'devn');
  // An index past the end of the list falls back to device 0, as does the initial 32 when there
  // are 32 devices or fewer. The index is then stored again, so the preference names the device in
  // use.
  fSelectedDevice = selected < UInt32(fSearchContext.QueryCount()) ? selected : 0;
  StoreSelectedDevice();
}

KDXCoreAudioDriver::~KDXCoreAudioDriver() {
  // Stops the I/O procedure before the buffer goes. The search context is a member and is
  // destroyed after this body, so the tuple still exists while it is being stopped.
  CloseDevice();
  fValid = 0;
  delete[] fWorkBuffer;
  fWorkBuffer = nullptr;
  if (gActiveCoreAudioDriver == this) gActiveCoreAudioDriver = nullptr;
}

void KDXCoreAudioDriver::StoreSelectedDevice() { UpdatePreference('cAud', UInt32(fSelectedDevice), 'devn'); }

KDXCoreAudioDialogChoice KDXCoreAudioDriver::RunDialog() {
  // The built-in dialog returns the index it was given when it is cancelled. OpenDevice relies on
  // that to see whether another device was picked.
  KDXCoreAudioDialogChoice choice = gDialogRunner(&fSearchContext, long(fSelectedDevice), fFramesPerBuffer);
  fSelectedDevice = (unsigned long)choice.selected;
  DrawMenuBar();
  StoreSelectedDevice();
  return choice;
}

void KDXCoreAudioDriver::AllocateWorkBuffer() {
  delete[] fWorkBuffer;
  fWorkBuffer = nullptr;
  fWorkFloats = 0;
  if (gAudioInterface == nullptr) return;
  // One float per analyser channel and frame: 512 frames with 8 channels take 4096 floats.
  const long floats = fFramesPerBuffer * gAudioInterface->QueryNumAnalyzerChannels();
  if (floats <= 0) return;
  // A failed allocation leaves a null pointer and a size of 0, and Cycle then returns without
  // touching the audio.
  fWorkBuffer = new (std::nothrow) float[size_t(floats)]();
  if (fWorkBuffer != nullptr) fWorkFloats = floats;
}

OSErr KDXCoreAudioDriver::OpenDevice() {
  if (!fValid) return fLastError = kKDXNoAudioDeviceErr;
  fCurrentTuple = fSearchContext.QueryTuple(long(fSelectedDevice));
  if (!fOpen && fCurrentTuple != nullptr) {
    // Only the first open does the work in this block; later ones merely raise the count that
    // CloseDevice lowers.
    fCurrentTuple->OpenCoreAudioDriver();
    if (!fCurrentTuple->fUsable) {
      const unsigned long failed = fSelectedDevice;
      RunDialog();
      // The same index after the dialog means that no other device was chosen, so the open fails
      // instead of asking again.
      if (fSelectedDevice == failed) return fLastError = kKDXNoAudioDeviceErr;
      if (gMatrixControl != nullptr) gMatrixControl->DriverChanged();
      fCurrentTuple = fSearchContext.QueryTuple(long(fSelectedDevice));
      if (fCurrentTuple == nullptr) return fLastError = kKDXNoAudioDeviceErr;
      fCurrentTuple->OpenCoreAudioDriver();
      if (!fCurrentTuple->fUsable) return fLastError = kKDXNoAudioDeviceErr;
    }
    fLastError = noErr;
    fCurrentTuple->CoreAudioGetChannels(&fInputChannels, &fOutputChannels);
    // Cycle keeps its channel tables in arrays of this fixed size on the stack.
    fInputChannels = std::min(fInputChannels, kKDXCoreAudioMaxChannels);
    long minimum, maximum, current, granularity;
    fCurrentTuple->CoreAudioGetBufferSize(&minimum, &maximum, &current, &granularity);
    fCurrentTuple->CoreAudioGetChannelNames(CoreAudioInputChanNames, CoreAudioOutputChanNames);
    SInt32 frames = SInt32(current);
    // The device's current size goes in as the default for the preference. SetBufferSize then
    // replaces fFramesPerBuffer with what the device really granted.
    QueryPreferenceDefault('SfBp', frames, frames, 0);
    fFramesPerBuffer = frames;
    SetBufferSize(fFramesPerBuffer);
    // SetBufferSize has just tried to allocate the buffer if the audio hub exists, so this is a
    // second attempt for when that one failed.
    if (gAudioInterface != nullptr && fWorkBuffer == nullptr) AllocateWorkBuffer();
    if (fLastError != noErr) return fLastError;
    fOpen = 1;
  }
  if (fLastError == noErr) {
    fOpenCount++;
    ConnectOutputComponent();
  }
  return fLastError;
}

OSErr KDXCoreAudioDriver::CloseDevice() {
  if (!fValid) return fLastError = kKDXNoAudioDeviceErr;
  // Must come before the work buffer is deleted below, since Cycle writes to it from another
  // thread.
  Stop();
  if (fOpen) {
    fOpenCount--;
    if (fOpenCount <= 0) {
      fOpenCount = 0;
      fOpen = 0;
      DisconnectOutputComponent();
    }
  } else {
    fLastError = noErr;
  }
  delete[] fWorkBuffer;
  fWorkBuffer = nullptr;
  fWorkFloats = 0;
  return fLastError;
}

void KDXCoreAudioDriver::SetSampleRate(float rate) {
  if (!fValid) {
    fLastError = kKDXNoAudioDeviceErr;
    return;
  }
  // Kept even while the device is closed; Start applies it before the device runs.
  fSampleRate = rate;
  if (fOpen && fCurrentTuple != nullptr) fLastError = OSErr(fCurrentTuple->CoreAudioSetSampleRate(rate));
}

float KDXCoreAudioDriver::QuerySampleRate() {
  if (!fValid) {
    fLastError = kKDXNoAudioDeviceErr;
    return fSampleRate;
  }
  if (fOpen && fCurrentTuple != nullptr) {
    fSampleRate = float(fCurrentTuple->fNominalRate);
    fLastError = noErr;
  }
  return fSampleRate;
}

void KDXCoreAudioDriver::Start(long value) {
  if (!fValid) {
    fLastError = kKDXNoAudioDeviceErr;
    return;
  }
  if (!fOpen || fCurrentTuple == nullptr) return;
  // This block goes out with each delivery. A Start on a running device replaces the caller's
  // value but does not start the device again.
  fSPB = SPB{};
  fSPB.inRefNum = fRefNum;
  fSPB.userLong = value;
  if (!fRunning) {
    SetSampleRate(fSampleRate);
    fLastError = OSErr(fCurrentTuple->CoreAudioStart());
    if (fLastError == noErr) fRunning = 1;
  }
}

void KDXCoreAudioDriver::Stop() {
  if (!fValid) {
    fLastError = kKDXNoAudioDeviceErr;
    return;
  }
  if (fOpen && fRunning && fCurrentTuple != nullptr) {
    fLastError = OSErr(fCurrentTuple->CoreAudioStop());
    fRunning = 0;
  }
}

// The source number is ignored, as there is one source. A device named "Line In" gives "CoreAudio:
// Line In"; before a device is selected the result is just "CoreAudio".
KDXString& KDXCoreAudioDriver::QuerySignalSourceName(long, KDXString& name) {
  fLastError = noErr;
  name = "CoreAudio";
  if (fCurrentTuple != nullptr && fCurrentTuple->fDeviceName != nullptr) {
    name += ": ";
    name += fCurrentTuple->fDeviceName;
  }
  return name;
}

long KDXCoreAudioDriver::QueryChannelsPerFrame() {
  // Without a mixer there are still the two sides of the output stream: 8 inputs then give 10
  // channels.
  return fInputChannels + (gRealMixer != nullptr ? gRealMixer->QueryNumberOfChannels() : 2);
}

const char* KDXCoreAudioDriver::QueryChannelName(long channel) {
  const long n = fInputChannels;
  // Channels count from 1, hardware inputs first. With 8 inputs and 2 internal channels, 8 is the
  // last input, 9 is "Internal 1" and 11 is "n/c".
  const long internal = QueryChannelsPerFrame() - n;
  if (channel < 1 || channel > n + internal) return "n/c";
  if (channel <= n) return CoreAudioInputChanNames[channel - 1];
  const long k = std::min(channel - n, kInternalNames) - 1;
  std::snprintf(gInternalChanNames[k], 32, "Internal %d", int(channel - n));
  return gInternalChanNames[k];
}

void KDXCoreAudioDriver::SetBufferSize(long frames) {
  if (fCurrentTuple != nullptr) {
    fCurrentTuple->CoreAudioSetBufferSize(frames);
    long minimum, maximum, current, granularity;
    // The device may round or refuse the request, so the size in force is read back, and the work
    // buffer is sized from that value.
    fCurrentTuple->CoreAudioGetBufferSize(&minimum, &maximum, &current, &granularity);
    fFramesPerBuffer = current;
    if (gAudioInterface != nullptr) AllocateWorkBuffer();
  }
  // Stores the size that was asked for, not the one that was granted.
  UpdatePreference('SfBp', SInt32(frames), 0);
}

void KDXCoreAudioDriver::DoHardwareConfigDialog() {
  // The device is stopped and closed before the dialog, which changes rates and buffer sizes on
  // the hardware itself. OpenDevice then picks up the index that the dialog left.
  const int wasRunning = fRunning;
  if (wasRunning) Stop();
  CloseDevice();
  const KDXCoreAudioDialogChoice choice = RunDialog();
  OpenDevice();
  // Follows OpenDevice because the rate reaches the hardware only while the device is open. -1 and
  // 0xFFFFFFFF mean that nothing was chosen.
  if (choice.rate != -1.0f) SetSampleRate(choice.rate);
  if (choice.bufferSize != 0xFFFFFFFF) SetBufferSize(long(choice.bufferSize));
  if (gAudioInterface != nullptr) gAudioInterface->RefreshBufferSize();
  // Stop and CloseDevice leave fSPB alone, so the value from the last Start is still there to be
  // passed again.
  if (wasRunning) Start(fSPB.userLong);
  if (gMatrixControl != nullptr) gMatrixControl->DriverChanged();
}

// ---- I/O

OSStatus KDXCoreAudioDriver::sAudioDeviceIOProc(AudioDeviceID, const AudioTimeStamp*, const AudioBufferList* input,
                                                const AudioTimeStamp*, AudioBufferList* output, const AudioTimeStamp*,
                                                void*) {
  if (KDXCoreAudioDriver* d = gActiveCoreAudioDriver) d->Cycle(input, output);
  return noErr;
}

namespace {

// One channel inside an interleaved buffer: sample k lies at data[k * stride]. Null data stands
// for a channel that has a number but no samples.
struct Channel {
  float* data;
  UInt32 stride;  // in samples
};

// Numbers every channel of the list's buffers from 0, up to limit; the
// cycle's frames are the fewest any buffer with data holds.
long Walk(const AudioBufferList* list, long limit, Channel* out, long* frames) {
  long count = 0;
  if (list == nullptr) return 0;
  for (UInt32 b = 0; b < list->mNumberBuffers && count < limit; b++) {
    const AudioBuffer& buffer = list->mBuffers[b];
    // Skipping such a buffer also keeps the division below from dividing by zero.
    if (buffer.mNumberChannels == 0) continue;
    if (buffer.mData != nullptr) {
      // Samples are 4-byte floats: 4096 bytes with 2 channels hold 512 frames. A negative *frames
      // means that no buffer has been measured yet.
      const long held = long(buffer.mDataByteSize / (4 * buffer.mNumberChannels));
      *frames = *frames < 0 ? held : std::min(*frames, held);
    }
    for (UInt32 c = 0; c < buffer.mNumberChannels && count < limit; c++) {
      // Channels of a buffer without data still take numbers, so that the ones after them keep
      // theirs. The stride is the buffer's full channel count even when limit cuts the buffer
      // short.
      out[count++] = {buffer.mData != nullptr ? static_cast<float*>(buffer.mData) + c : nullptr,
                      buffer.mNumberChannels};
    }
  }
  return count;
}

}  // namespace

void KDXCoreAudioDriver::Cycle(const AudioBufferList* input, AudioBufferList* output) {
  // Fills the work buffer by the input routing, writes the play-through to the outputs, adds
  // stream and mixer on top, and delivers last. Play-through overwrites the outputs, so it has to
  // come before the additions.
  KDXAudioInputOutputInterface* io = gAudioInterface;
  if (io == nullptr || fWorkBuffer == nullptr) return;
  const long n = fInputChannels;
  const long A = std::min(io->QueryNumAnalyzerChannels(), kKDXMatrixSize);
  if (A <= 0) return;
  const bool playThrough = fPlayThrough && QuerySlicingState() == 0;

  ServiceMixBuffer();
  // While this is 0 the mixer helper below returns null for each channel, so the mixer is silent
  // even though m still counts its channels.
  int mixed = 0;
  long m = 0;
  if (gRealMixer != nullptr) {
    mixed = gRealMixer->Fill();
    m = gRealMixer->QueryNumberOfChannels();
  }

  Channel ins[kKDXCoreAudioMaxChannels], outs[kKDXCoreAudioMaxChannels];
  // Both walks share this value, so it ends as the smallest frame count over inputs and outputs.
  // It stays -1 if no buffer has data, and the configured size is used instead.
  long frames = -1;
  const long i = Walk(input, n, ins, &frames);
  const long o = Walk(output, n, outs, &frames);
  // The cycle's own frames, as many as the work buffer holds.
  long F = std::min(frames < 0 ? fFramesPerBuffer : frames, fWorkFloats / A);
  if (F <= 0) return;

  // The output stream's frames of this cycle; past its end, silence.
  const SInt16* mix = nullptr;
  long mixFrames = 0;
  if (fMixBuffer.data != nullptr && fMixBuffer.position < fMixBuffer.length) {
    // The mix holds interleaved stereo 16-bit samples, hence two per frame.
    mix = fMixBuffer.data + 2 * fMixBuffer.position;
    mixFrames = std::min(F, fMixBuffer.length - fMixBuffer.position);
  }
  auto stream = [&](long side, long k) -> float {
    // Scales to the range from -1 to just below 1: -16384 becomes -0.5.
    return mix != nullptr && k < mixFrames ? float(mix[2 * k + side]) * (1.0f / 32768.0f) : 0.0f;
  };
  auto mixer = [&](long channel) -> const float* {
    return mixed && channel >= 0 && channel < m ? gRealMixer->QueryNthChannelBuffer(channel) : nullptr;
  };

  // Sources below n are hardware inputs, n and n + 1 the two stream sides joined by mixer channels
  // 0 and 1, and those up to n + m - 1 the other mixer channels. With n = 8 and m = 4, source 9 is
  // the second side, 11 is mixer channel 3, and 12 or -1 is silence.
  const long* routing = io->QueryRoutingMatrix();
  for (long a = 0; a < A; a++) {
    const long source = routing[a];
    // Channel a of frame k lands at k * A + a: with 8 channels, channel 2 of frame 3 is float 26.
    float* to = fWorkBuffer + a;
    if (source >= 0 && source < n) {
      // The cycle may bring fewer inputs than were counted at open; a source beyond them is fed
      // silence.
      const Channel* c = source < i ? &ins[source] : nullptr;
      for (long k = 0; k < F; k++) to[k * A] = c != nullptr && c->data != nullptr ? c->data[k * c->stride] : 0.0f;
    } else if (source == n || source == n + 1) {
      const float* extra = mixer(source - n);
      for (long k = 0; k < F; k++) to[k * A] = stream(source - n, k) + (extra != nullptr ? extra[k] : 0.0f);
    } else if (source >= n + 2 && source < n + m) {
      const float* extra = mixer(source - n);
      for (long k = 0; k < F; k++) to[k * A] = extra != nullptr ? extra[k] : 0.0f;
    } else {
      for (long k = 0; k < F; k++) to[k * A] = 0.0f;
    }
  }

  const long through = std::min({o, n, i});
  const bool copy = playThrough && i > 0 && ins[0].data != nullptr;
  // These outputs are written in either case, with the input or with zeros, so the additions below
  // start from a known value.
  for (long c = 0; c < through; c++) {
    if (outs[c].data == nullptr) continue;
    for (long k = 0; k < F; k++)
      outs[c].data[k * outs[c].stride] = copy && ins[c].data != nullptr ? ins[c].data[k * ins[c].stride] : 0.0f;
  }

  const long* outRouting = io->QueryOutputRoutingMatrix();
  const long bound = std::min(A, o);
  if (mix != nullptr) {
    for (long c = 0; c < bound; c++) {
      // Output routing uses the same numbering as the input routing, so subtracting n leaves 0 or
      // 1 for the two sides of the stream.
      const long side = outRouting[c] - n;
      if ((side != 0 && side != 1) || outs[c].data == nullptr) continue;
      for (long k = 0; k < F; k++) outs[c].data[k * outs[c].stride] += stream(side, k);
    }
    // Comes after both the work buffer and the outputs have read these frames, since both read
    // from the same position.
    ConsumeMixBuffer(F);
  }
  if (mixed) {
    for (long c = 0; c < bound; c++) {
      // Channels 0 and 1 of the mixer go to the same outputs as the stream sides and are added to
      // them.
      const float* extra = mixer(outRouting[c] - n);
      if (extra == nullptr || outs[c].data == nullptr) continue;
      for (long k = 0; k < F; k++) outs[c].data[k * outs[c].stride] += extra[k];
    }
  }

  // The length is in bytes: 512 frames of 8 channels are 16384.
  DeliverInput(&fSPB, fWorkBuffer, F * A * 4);
}
