/*
 * Reads and sets the boxes' sample rate and clock source by two routes: straight to the hardware
 * with commands and register writes, or through the box's Core Audio device. The entry points that
 * take a box number hold the library lock while they look up and use the record. The device route
 * finds the audio device on first need, keeps it in the record and installs a listener. Rates it
 * reads, sets or hears of pass through VXORecordBoxSampleRate, which also tells the box's timecode
 * reader and writer.
 */
#include "boxaccess/VXOSampleRate.h"

#include <cstring>

#include "boxaccess/CIOFireWireDeviceInterface.h"
#include "boxaccess/FWUtil_Notifier.h"
#include "boxaccess/VXOFCPCommands.h"
#include "boxaccess/VXOTransport.h"
#include "framework/KDXDebug.h"
#include "platform/cf/CFString.h"
#include "platform/iokit/IOKitLib.h"

namespace quad = vxo::boxaccess::quad;

namespace {

// Bits the misc control register takes from a clock source (16-18, 15, 14,
// 23, 20, 3); the box keeps the rest.
constexpr UInt32 kMiscClockMask = kVXOClockMiscMask;
constexpr UInt32 kAudioFlagsAESMask = 0xFFFFFCFF;    // bits 8-9
constexpr UInt32 kAudioFlags7kAESMask = 0xFCFFFFFF;  // bits 24-25
constexpr UInt32 kAESCardType = 2;

}  // namespace

UInt32 VXOBoxTypeGetNumberOfClockSources(VXOConnection*, UInt32 type) {
  return VXOClockSourcesForBoxType(type).count;
}

void VXOBoxTypeGetNthClockSource(VXOConnection*, UInt32 type, UInt32 n, char* name, SInt32* f1, SInt32* f10) {
  const SInt32 index = VXOClockSourceIndexAt(type, n);
  // A position outside the type's list leaves name, f1 and f10 untouched.
  if (index < 0) return;
  const VXOClockSourceDescriptor& e = gClockSources[index];
  if (name) {
    // The buffer must hold 256 bytes even for a short name, since strncpy pads with zeros up to
    // 255. It adds no terminator to a longer name, so the last byte is set by hand.
    std::strncpy(name, e.name, 255);
    name[255] = 0;
  }
  if (f1) *f1 = e.f1;
  if (f10) *f10 = e.f10;
}

namespace {

// Refuses, before anything changes, unless the record names the internal clock. The rate is stored
// before the command goes out and stays stored if that fails.
OSStatus SetSampleRateDirectly(VXODriverReference* r, Float64 rate) {
  if (r->fSnapshot.clockSource != kVXOInternalClockSource) return kVXOErrExternalClockSelected;
  r->fSnapshot.directSampleRate = rate;
  return VXOSendSampleRateCommand(r, rate);
}

}  // namespace

OSStatus VXOSetBoxSampleRateDirectly(VXOConnection*, UInt32 box, Float64 rate) {
  VXODriverLock lock;
  VXODriverReference* r = VXOQueryNthVXOUnit(box);
  return r ? SetSampleRateDirectly(r, rate) : noErr;
}

OSStatus VXOSetClockSourceDirectly(VXOConnection*, UInt32 box, UInt32 position) {
  VXODriverLock lock;
  VXODriverReference* r = VXOQueryNthVXOUnit(box);
  if (r == nullptr) return noErr;
  // The type comes from the box: checked before it indexes the lists.
  const SInt32 signedIndex = VXOClockSourceIndexAt(r->fBoxType, position);
  if (signedIndex < 0) return noErr;
  const UInt32 i = UInt32(signedIndex);
  const VXOClockSourceDescriptor& e = gClockSources[i];
  dprintf("VXOSetClockSourceDirectly: %ld\n", long(i));
  // Must be stored before the rate is sent at the end, because SetSampleRateDirectly refuses while
  // the record names another source. The value is the index into gClockSources, not the position
  // in the box type's list.
  r->fSnapshot.clockSource = i;
  // An f11 of -1 leaves the audio flags alone. Otherwise the card type decides whether the value
  // lands in bits 24-25 or 8-9.
  if (e.f11 != -1) {
    if (r->f7kCardType == kAESCardType) {
      VXOSetMaskedAudioFlags7k(r, UInt32(e.f11) << 24, kAudioFlags7kAESMask);
    } else {
      VXOSetMaskedAudioFlags(r, UInt32(e.f11) << 8, kAudioFlagsAESMask);
    }
  }
  VXOSetMaskedMiscCR(r, VXOClockSourceMiscBits(i, r->f7kCardType), kMiscClockMask);
  UInt32 words[2];
  VXOClockSourceWords(i, r->f7kCardType, words);
  DoWriteQuadToMemorySync(r, quad::kClockSetup, words[0]);
  DoWriteQuadToMemorySync(r, quad::kClockSetup + 1, words[1]);
  VXOSendSetClockSourceCommand(r, i);  // -2002 on firmware without it: nothing sent
  // Back on the internal clock, the box is sent the rate last recorded for it.
  if (i == kVXOInternalClockSource) SetSampleRateDirectly(r, r->fSampleRate);
  return noErr;
}

// --- Through the box's audio device.

namespace {

// The string property on the entry, or an empty string.
std::string ReadUIDProperty(io_registry_entry_t entry) {
  CFStringRef key = CFStringCreateWithCString(nullptr, "QVAudioDeviceGUID", kCFStringEncodingUTF8);
  CFTypeRef value = IORegistryEntryCreateCFProperty(entry, key, nullptr, 0);
  CFRelease(key);
  std::string text;
  // A property of another type counts as missing, since the cast is valid only for a string. The
  // text is copied out before the value is released.
  if (value && CFGetTypeID(value) == CFStringGetTypeID()) text = vxo::cf::UTF8Of(CFStringRef(value));
  if (value) CFRelease(value);
  return text;
}

OSStatus ReadFormat(AudioDeviceID device, AudioStreamBasicDescription* format) {
  UInt32 size = sizeof *format;
  return AudioDeviceGetProperty(device, 0, true, kAudioDevicePropertyStreamFormat, &size, format);
}

// True when the record is still in the unit list (caller holds the lock).
bool IsListed(const VXODriverReference* r) {
  // Only the pointers are compared and r is never followed, so this also works for a record that
  // no longer exists.
  for (VXODriverReference* p = gContext ? gContext->firstBox : nullptr; p; p = p->next) {
    if (p == r) return true;
  }
  return false;
}

}  // namespace

// Finds the device by the unique ID on the box's service or, failing that, on the service's
// parent. Any failure returns 0 and leaves fAudioDevice at 0, so the next call tries again; after
// a success the stored device is used. The callers here hold the library lock.
AudioDeviceID VXOQueryAudioDeviceID(VXODriverReference* r) {
  if (r == nullptr) return 0;
  if (r->fAudioDevice == 0 && r->fDevice != nullptr) {
    const io_service_t service = r->fDevice->mIOService;
    std::string uid = ReadUIDProperty(service);
    if (uid.empty()) {
      io_registry_entry_t parent = 0;
      if (IORegistryEntryGetParentEntry(service, kIOServicePlane, &parent) == kIOReturnSuccess) {
        uid = ReadUIDProperty(parent);
        IOObjectRelease(parent);
      }
    }
    if (uid.empty()) return 0;
    CFStringRef text = CFStringCreateWithCString(nullptr, uid.c_str(), kCFStringEncodingUTF8);
    AudioDeviceID device = 0;
    AudioValueTranslation t = {&text, sizeof text, &device, sizeof device};
    UInt32 size = sizeof t;
    const OSStatus result = AudioHardwareGetProperty(kAudioHardwarePropertyDeviceForUID, &size, &t);
    CFRelease(text);
    if (result != noErr) return 0;
    r->fAudioDevice = device;
  }
  // Installed once per device, with the record as client data, which the listener checks against
  // the unit list before using it.
  if (r->fAudioDevice != 0 && !r->fListenerInstalled) {
    dprintf_level(4, "Adding Listener\n");
    for (Boolean isInput : {true, false}) {
      AudioDeviceAddPropertyListener(r->fAudioDevice, kAudioPropertyWildcardChannel, isInput,
                                     kAudioPropertyWildcardPropertyID, VXODriverCADevicePropertyListener, r);
    }
    r->fListenerInstalled = 1;
    AudioStreamBasicDescription format;
    // The listener reports changes only, so the present rate is read once here.
    if (ReadFormat(r->fAudioDevice, &format) == noErr) VXORecordBoxSampleRate(r, format.mSampleRate);
  }
  return r->fAudioDevice;
}

AudioDeviceID VXOQueryAudioDeviceID(unsigned long boxID) {
  VXODriverLock lock;
  return VXOQueryAudioDeviceID(VXOQueryNthVXOUnit(UInt32(boxID)));
}

// The listener is removed before the device ID is cleared, since removal needs it, and with the
// same arguments it was added with. Clearing both fields makes the next query look the device up
// again and install a new listener.
void VXORemoveAudioDeviceListener(VXODriverReference* r) {
  if (r == nullptr) return;
  if (r->fListenerInstalled) {
    for (Boolean isInput : {true, false}) {
      AudioDeviceRemovePropertyListener(r->fAudioDevice, kAudioPropertyWildcardChannel, isInput,
                                        kAudioPropertyWildcardPropertyID, VXODriverCADevicePropertyListener);
    }
  }
  r->fAudioDevice = 0;
  r->fListenerInstalled = 0;
}

OSStatus VXODriverCADevicePropertyListener(AudioDeviceID device, UInt32 channel, Boolean isInput,
                                           AudioDevicePropertyID property, void* clientData) {
  dprintf_level(4, "Got notification %c%c%c%c [%x]\n", char(property >> 24), char(property >> 16),
                char(property >> 8), char(property), unsigned(property));
  // The listener is registered for every property and channel in both directions. Only the input
  // stream format on channel 0 passes, the one ReadFormat reads.
  if (property != kAudioDevicePropertyStreamFormat || channel != 0 || !isInput) return noErr;
  AudioStreamBasicDescription format;
  if (ReadFormat(device, &format) != noErr) return noErr;
  // A call already on its way may arrive after the box was removed: touch
  // the record only while it is still listed.
  VXODriverLock lock;
  auto* r = static_cast<VXODriverReference*>(clientData);
  if (!IsListed(r)) return noErr;
  VXOPostBoxEvent(kVXOBoxEventSRChanged, r->fUniqueID);  // high priority; nothing without a connection
  VXORecordBoxSampleRate(r, format.mSampleRate);
  return noErr;
}

// Without a box the answer is the library's default. The device's own answer replaces the stored
// one; if there is no device or the call fails, the last stored value is returned.
UInt32 VXOGetBoxClockSource(VXOConnection*, UInt32 box) {
  VXODriverLock lock;
  VXODriverReference* r = VXOQueryNthVXOUnit(box);
  if (r == nullptr) return gContext ? gContext->defaultClockSource : 0;
  const AudioDeviceID device = VXOQueryAudioDeviceID(r);
  UInt32 position = 0;
  UInt32 size = sizeof position;
  if (device != 0 && AudioDeviceGetProperty(device, 0, true, kAudioDevicePropertyClockSource, &size, &position) == noErr) {
    r->fSnapshot.clockSource = position;
  }
  return r->fSnapshot.clockSource;
}

OSStatus VXOSetBoxClockSource(VXOConnection*, UInt32 box, UInt32 position) {
  VXODriverLock lock;
  VXODriverReference* r = VXOQueryNthVXOUnit(box);
  if (r == nullptr) return noErr;
  // Stored before the device is asked, so it stays even if the device refuses.
  r->fSnapshot.clockSource = position;
  return AudioDeviceSetProperty(VXOQueryAudioDeviceID(r), nullptr, 0, true, kAudioDevicePropertyClockSource,
                                sizeof position, &position);
}

namespace {

// Returns 0.0 on failure and leaves the recorded rate as it was; VXOGetCurrentSampleRate relies on
// that 0.0 to keep its previous value.
Float64 GetRecordSampleRate(VXODriverReference* r) {
  AudioStreamBasicDescription format;
  const OSStatus result = ReadFormat(VXOQueryAudioDeviceID(r), &format);
  if (result != noErr) {
    dprintf_level(0, "VXOGetBoxSampleRate: Got Error = %d\n", int(result));
    return 0.0;
  }
  VXORecordBoxSampleRate(r, format.mSampleRate);
  return format.mSampleRate;
}

// The library's current rate and the record take the requested rate before the device is asked,
// and the timecode reader and writer follow at once. Only the device's result is returned.
OSStatus SetRecordSampleRate(VXODriverReference* r, UInt32 box, Float64 rate) {
  dprintf("VXOSetSampleRate: 0x%x - bn:%d", unsigned(rate), int(box));
  if (gContext) gContext->currentSampleRate = rate;
  VXORecordBoxSampleRate(r, rate);
  const AudioStreamBasicDescription format = {rate, kAudioFormatLinearPCM, 9, 4, 1, 4, 1, 32, 0};
  return AudioDeviceSetProperty(VXOQueryAudioDeviceID(r), nullptr, 0, true, kAudioDevicePropertyStreamFormat,
                                sizeof format, &format);
}

}  // namespace

Float64 VXOGetBoxSampleRate(VXOConnection*, UInt32 box) {
  VXODriverLock lock;
  VXODriverReference* r = VXOQueryNthVXOUnit(box);
  return r ? GetRecordSampleRate(r) : 0.0;
}

// The first box speaks for the whole library. With no box, or when its device can't be read, the
// last known rate is returned.
Float64 VXOGetCurrentSampleRate() {
  VXODriverLock lock;
  if (gContext == nullptr) return 0.0;
  if (VXODriverReference* r = VXOQueryNthVXOUnit(0)) {
    const Float64 rate = GetRecordSampleRate(r);
    if (rate != 0.0) gContext->currentSampleRate = rate;
  }
  return gContext->currentSampleRate;
}

OSStatus VXOSetBoxSampleRate(VXOConnection*, UInt32 box, Float64 rate) {
  VXODriverLock lock;
  dprintf("VXOIsPrimaryClient");
  VXODriverReference* r = VXOQueryNthVXOUnit(box);
  return r ? SetRecordSampleRate(r, box, rate) : noErr;
}

OSStatus VXOSetSampleRate(VXOConnection*, Float64 rate) {
  VXODriverLock lock;
  dprintf("VXOIsPrimaryClient");
  if (gContext == nullptr) return noErr;
  // Set here as well as in SetRecordSampleRate, so that the rate is kept when there are no boxes.
  gContext->currentSampleRate = rate;
  const UInt32 boxes = VXOCountVXOUnits();
  for (UInt32 box = 0; box < boxes; box++) {
    if (VXODriverReference* r = VXOQueryNthVXOUnit(box)) SetRecordSampleRate(r, box, rate);
  }
  return noErr;
}

void VXORecordBoxSampleRate(VXODriverReference* r, Float64 rate) {
  r->fSampleRate = rate;
  if (r->fTimecodeReader != nullptr) r->fTimecodeReader->SetSampleRate(rate);
  if (r->fTimecodeWriter != nullptr) r->fTimecodeWriter->SetSampleRate(rate);
}

void VXOSetBoxTimecodeReaderAndWriter(UInt32 box, VXOTimecodeRateFollower* reader, VXOTimecodeRateFollower* writer) {
  VXODriverLock lock;
  VXODriverReference* r = VXOQueryNthVXOUnit(box);
  if (r == nullptr) return;
  r->fTimecodeReader = reader;
  r->fTimecodeWriter = writer;
  // Brings a newly attached reader or writer up to the known rate at once; a rate of 0 has nothing
  // to pass on. A null pointer detaches one, as VXORecordBoxSampleRate skips it.
  if (r->fSampleRate > 0) VXORecordBoxSampleRate(r, r->fSampleRate);
}

void VXOUnloadAudioHardware() {
  // The unload waits for a listener call in progress, which may be waiting
  // for the library lock: let the lock go meanwhile. The records are gone
  // by now, so such a call finds nothing to touch.
  const SInt32 depth = VXOReleaseDriverLock();
  const OSStatus err = AudioHardwareUnload();
  // Takes the lock back with the depth saved above, before returning to a caller that may still
  // count on holding it.
  VXORetakeDriverLock(depth);
  if (err != 0) dprintf_level(0, "AudioHardwareUnload err = %x\n", unsigned(err));
}
