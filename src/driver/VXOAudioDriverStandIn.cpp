#include "driver/VXOAudioDriverStandIn.h"

#include <cstdio>
#include <string>

#include "boxaccess/VXOBoxInterface.h"
#include "boxaccess/VXOClockSources.h"
#include "framework/KDXDebug.h"

namespace quad = vxo::boxaccess::quad;

namespace {

constexpr UInt32 kAESCardType = 2;
constexpr OSStatus kVXONoDeviceAvailable = -2003;
constexpr Float64 kRates[] = {44100, 48000, 88200, 96000, 176400, 192000};
// The driver's coarse period counter (quad 0xD003).
constexpr UInt32 kRateCounterQuad = 0xD003;
constexpr UInt32 kCompanyID = 0x0AC4A2;
constexpr UInt32 kFirstCardFirmware = 0xBFFFFF;  // card type readable above this firmware word
constexpr UInt32 kAudioFlagsAESMask = 0xFFFFFCFF, kAudioFlags7kAESMask = 0xFCFFFFFF;

std::unique_ptr<VXOAudioDriverStandIn> gDriverStandIn;

// The rate a coarse period counter stands for; 0 when there is no
// measurement (a failed read, or a counter out of range).
Float64 RateForCounter(UInt32 counter) {
  if (counter == 0) return 0;
  if (counter < 328) return 192000;
  if (counter < 482) return 176400;
  if (counter <= 656) return 96000;
  if (counter < 965) return 88200;
  if (counter < 1305) return 48000;
  if (counter < 1930) return 44100;
  return 0;
}

// The driver's box type for a hardware type: 0..8 as they are, 30 and 31
// the type-5 family, the TRV-8 family by its pattern, any other 6.
UInt32 BoxTypeForHardwareType(UInt32 t) {
  if (t <= 8) return t;
  if (t == 30 || t == 31) return 5;
  if ((t & ~0x0Du) == 0x10 || (t & ~0x0Du) == 0x30) return 8;
  return 6;
}

// The type code of the device's UID.
UInt32 UIDTypeCode(UInt32 t) {
  if ((t & ~0x0Du) == 0x10) return 8;
  if ((t & ~0x0Du) == 0x30) return 0x30;
  if (t == 30 || t == 31) return 5;
  return t;
}

UInt32 ReadRegister(IOFireWireUnitGUID unit, UInt32 index) {
  UInt32 value = 0;
  return IOFireWireUnitReadQuadlet(unit, index, &value) == kIOReturnSuccess ? value : 0;
}

bool PublishUID(IOFireWireUnitGUID unit, const std::string& uid) {
  return IOFireWireUnitSetStringProperty(unit, "QVAudioDeviceGUID", uid.c_str());
}

}  // namespace

bool VXOClockProgramAt(UInt32 boxType, UInt32 cardType, UInt32 position, VXOClockProgram* program) {
  const SInt32 i = VXOClockSourceIndexAt(boxType, position);
  if (i < 0) return false;
  *program = {gClockSources[i].f11, VXOClockSourceMiscBits(UInt32(i), cardType), {0, 0}, UInt32(i)};
  VXOClockSourceWords(UInt32(i), cardType, program->words);
  return true;
}

class VXOAudioDriverStandIn::Backend : public vxo::coreaudio::DeviceBackend {
 public:
  Backend(IOFireWireUnitGUID unit, UInt32 type, UInt32 uidType, UInt32 serial, UInt32 card)
      : fUnit(unit), fType(type), fCard(card) {
    char text[50];
    std::snprintf(text, sizeof text, "%x:%x", unsigned(uidType), unsigned(serial));
    fUID = text;
  }
  IOFireWireUnitGUID Unit() const { return fUnit; }
  std::string UID() const override { return fUID; }
  UInt32 Channels(Boolean) const override { return 0; }  // per-channel streams: not here
  OSStatus GetStreamFormat(AudioStreamBasicDescription* f) override {
    std::lock_guard lock(fMutex);
    Float64 rate = fRate;
    if (fNoRateReads > 0) {
      --fNoRateReads;
      rate = 0.0;
    }
    *f = {rate, kAudioFormatLinearPCM, 9, 4, 1, 4, 1, 32, 0};
    return 0;
  }
  OSStatus SetStreamFormat(const AudioStreamBasicDescription& f) override {
    UInt32 code = 0;
    while (code < 6 && kRates[code] != f.mSampleRate) code++;
    if (code == 6 || f.mFormatID != kAudioFormatLinearPCM) return kAudioDeviceUnsupportedFormatError;
    std::lock_guard lock(fMutex);
    if (fClockPosition != 0) {
      // With an external clock the box follows its source: it is not
      // commanded, the rate it measures is the device's, and only that
      // rate is accepted. Without a measurement the rate stays.
      const Float64 measured = RateForCounter(ReadRegister(fUnit, kRateCounterQuad));
      if (measured != 0) fRate = measured;
      return fRate == f.mSampleRate ? 0 : kVXONoDeviceAvailable;
    }
    const OSStatus result = SendFCP({kVXOFCPSampleRate, code});
    if (result != 0) return result;
    fRate = f.mSampleRate;
    return 0;
  }
  OSStatus GetClockSource(UInt32* s) override {
    std::lock_guard lock(fMutex);
    *s = fClockPosition;
    return 0;
  }
  OSStatus SetClockSource(UInt32 position) override {
    VXOClockProgram p;
    if (!VXOClockProgramAt(fType, fCard, position, &p)) return kAudioHardwareIllegalOperationError;
    std::lock_guard lock(fMutex);
    fClockPosition = position;
    if (p.aesIndex != -1) {
      if (fCard == kAESCardType) {
        SendFCP({kVXOFCPAudioFlags7k, UInt32(p.aesIndex) << 24, kAudioFlags7kAESMask});
      } else {
        SendFCP({kVXOFCPAudioFlags, UInt32(p.aesIndex) << 8, kAudioFlagsAESMask});
      }
    }
    SendFCP({kVXOFCPMiscCR, p.miscBits, kVXOClockMiscMask});
    IOFireWireUnitWriteBlock(fUnit, quad::kClockSetup, p.words, 2);
    SendFCP({kVXOFCPClockSource, p.source});
    if (p.source == 0) {
      UInt32 code = 0;
      while (code < 6 && kRates[code] != fRate) code++;
      if (code < 6) SendFCP({kVXOFCPSampleRate, code});
    }
    return 0;
  }
  void SetRate(Float64 rate) {
    std::lock_guard lock(fMutex);
    fRate = rate;
  }
  void ReportNoRateFor(UInt32 reads) {
    std::lock_guard lock(fMutex);
    fNoRateReads = reads;
  }

 private:
  OSStatus SendFCP(std::initializer_list<UInt32> args) {
    std::vector<UInt32> frame = {kVXOFCPFrameQuad0};
    frame.insert(frame.end(), args.begin(), args.end());
    return IOFireWireUnitSendFCP(fUnit, frame.data(), UInt32(frame.size()));
  }

  IOFireWireUnitGUID fUnit;
  UInt32 fType, fCard;
  std::string fUID;
  std::mutex fMutex;
  Float64 fRate = 44100;  // the driver starts at 44100 on the internal clock
  UInt32 fClockPosition = 0;
  UInt32 fNoRateReads = 0;
};

VXOAudioDriverStandIn::~VXOAudioDriverStandIn() {
  // Not under fMutex: removing waits for a delivery that may want it.
  if (fHandler != 0) IOFireWireFamilyRemoveArrivalHandler(fHandler);
  std::lock_guard lock(fMutex);
  for (auto& [id, b] : fDevices) vxo::coreaudio::WithdrawDevice(id);
}

void VXOAudioDriverStandIn::FollowBus() {
  if (fHandler != 0) return;
  fHandler = IOFireWireFamilyAddArrivalHandler([this](IOFireWireUnitGUID unit) { Arrived(unit); });
  for (IOFireWireUnitGUID unit : IOFireWireFamilyUnits()) Arrived(unit);
}

void VXOAudioDriverStandIn::Arrived(IOFireWireUnitGUID unit) {
  // Held throughout, so that the first sweep and an arrival cannot both
  // add one box.
  std::lock_guard lock(fMutex);
  for (auto& [id, b] : fDevices) {
    if (b->Unit() == unit) {
      PublishUID(unit, b->UID());
      return;
    }
  }
  uint64_t boxID = unit;
  if (UInt32(unit >> 40) != kCompanyID) {
    boxID = uint64_t(ReadRegister(unit, quad::kModelWord)) << 32 | ReadRegister(unit, quad::kSerialWord);
  }
  const UInt32 hardwareType = UInt32(boxID >> 32) & 0xFF, serial = UInt32(boxID);
  const UInt32 firmware = ReadRegister(unit, quad::kFirmware);
  const UInt32 card = firmware > kFirstCardFirmware ? ReadRegister(unit, quad::kCardType) : 0;
  auto backend = std::make_shared<Backend>(unit, BoxTypeForHardwareType(hardwareType), UIDTypeCode(hardwareType),
                                           serial, card);
  if (!PublishUID(unit, backend->UID())) return;
  fDevices.emplace_back(vxo::coreaudio::PublishDevice(backend), backend);
}

AudioDeviceID VXOAudioDriverStandIn::AddBox(IOFireWireUnitGUID unit, UInt32 boxType, UInt32 serial, UInt32 cardType) {
  auto backend = std::make_shared<Backend>(unit, boxType, boxType, serial, cardType);
  if (!PublishUID(unit, backend->UID())) return kAudioDeviceUnknown;
  const AudioDeviceID id = vxo::coreaudio::PublishDevice(backend);
  std::lock_guard lock(fMutex);
  fDevices.emplace_back(id, backend);
  return id;
}

void VXOAudioDriverStandIn::HardwareRateChanged(AudioDeviceID device, Float64 rate) {
  {
    std::lock_guard lock(fMutex);
    for (auto& [id, b] : fDevices) {
      if (id == device) b->SetRate(rate);
    }
  }
  vxo::coreaudio::NotifyPropertyChanged(device, 0, true, kAudioDevicePropertyStreamFormat);
}

void VXOAudioDriverStandIn::ReportNoRateFor(AudioDeviceID device, UInt32 reads) {
  std::lock_guard lock(fMutex);
  for (auto& [id, b] : fDevices) {
    if (id == device) b->ReportNoRateFor(reads);
  }
}

void VXOStartAudioDriverStandIn() {
  if (gDriverStandIn) return;
  // The registry attaches to the bus first, so each box's unit entry is
  // there when the stand-in hears of the box.
  gDriverStandIn = std::make_unique<VXOAudioDriverStandIn>();
  gDriverStandIn->FollowBus();
  UInt32 size = 0;
  AudioHardwareGetPropertyInfo(kAudioHardwarePropertyDevices, &size, nullptr);
  dprintf_level(3, "Audio driver stand-in: %u audio devices\n", unsigned(size / sizeof(AudioDeviceID)));
}

void VXOStopAudioDriverStandIn() { gDriverStandIn.reset(); }
