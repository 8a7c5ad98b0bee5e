#include "platform/coreaudio/SimAudioDriverStandIn.h"

#include <cstdio>

#include "platform/cf/CFString.h"
#include "platform/iokit/IOKitLib.h"
#include "sim/bus/Bus.h"

namespace vxo::coreaudio {
namespace {

constexpr UInt32 kFCPQuad0 = 0xE00AC4A2;
constexpr UInt32 kFCPSampleRate = 11, kFCPAudioFlags = 14, kFCPMiscCR = 16, kFCPClockSource = 19,
                 kFCPAudioFlags7k = 37;
constexpr UInt32 kClockMiscMask = 0xFF683FF7;
constexpr UInt32 kClockWordsQuad = 0x3000081;
constexpr UInt32 kAESCardType = 2;
constexpr Float64 kRates[] = {44100, 48000, 88200, 96000, 176400, 192000};

// Sets QVAudioDeviceGUID on the unit service of the box; false without one.
bool PublishUID(uint64_t guid, const std::string& uid) {
  io_iterator_t it = 0;
  if (IOServiceGetMatchingServices(0, IOServiceMatching("IOFireWireUnit"), &it) != kIOReturnSuccess) return false;
  bool done = false;
  while (io_service_t s = IOIteratorNext(it)) {
    if (!done && vxo::iokit::GuidOfService(s) == guid) {
      CFStringRef key = CFStringCreateWithCString(nullptr, "QVAudioDeviceGUID", kCFStringEncodingUTF8);
      CFStringRef value = CFStringCreateWithCString(nullptr, uid.c_str(), kCFStringEncodingUTF8);
      done = IORegistryEntrySetCFProperty(s, key, value) == kIOReturnSuccess;
      CFRelease(key);
      CFRelease(value);
    }
    IOObjectRelease(s);
  }
  IOObjectRelease(it);
  return done;
}

}  // namespace

class SimAudioDriverStandIn::Backend : public DeviceBackend {
 public:
  Backend(std::shared_ptr<vxo::sim::Bus> bus, const ClockProgramLookup& lookup, uint64_t guid, UInt32 type,
          UInt32 serial, UInt32 card)
      : fBus(std::move(bus)), fLookup(lookup), fGuid(guid), fType(type), fCard(card) {
    char text[50];
    std::snprintf(text, sizeof text, "%x:%x", unsigned(type), unsigned(serial));
    fUID = text;
  }
  std::string UID() const override { return fUID; }
  UInt32 Channels(Boolean) const override { return 0; }  // per-channel streams: not here
  OSStatus GetStreamFormat(AudioStreamBasicDescription* f) override {
    std::lock_guard lock(fMutex);
    *f = {fRate, kAudioFormatLinearPCM, 9, 4, 1, 4, 1, 32, 0};
    return 0;
  }
  OSStatus SetStreamFormat(const AudioStreamBasicDescription& f) override {
    UInt32 code = 0;
    while (code < 6 && kRates[code] != f.mSampleRate) code++;
    if (code == 6 || f.mFormatID != kAudioFormatLinearPCM) return kAudioDeviceUnsupportedFormatError;
    std::lock_guard lock(fMutex);
    // With an external clock the box follows its source; it is not commanded.
    if (fClockPosition == 0) {
      const OSStatus result = SendFCP({kFCPSampleRate, code});
      if (result != 0) return result;
    }
    fRate = f.mSampleRate;
    return 0;
  }
  OSStatus GetClockSource(UInt32* s) override {
    std::lock_guard lock(fMutex);
    *s = fClockPosition;
    return 0;
  }
  OSStatus SetClockSource(UInt32 position) override {
    ClockProgram p;
    if (!fLookup || !fLookup(fType, fCard, position, &p)) return kAudioHardwareIllegalOperationError;
    std::lock_guard lock(fMutex);
    fClockPosition = position;
    if (p.aesIndex != -1) {
      if (fCard == kAESCardType) {
        SendFCP({kFCPAudioFlags7k, UInt32(p.aesIndex) << 24, 0xFCFFFFFF});
      } else {
        SendFCP({kFCPAudioFlags, UInt32(p.aesIndex) << 8, 0xFFFFFCFF});
      }
    }
    SendFCP({kFCPMiscCR, p.miscBits, kClockMiscMask});
    const UInt8 words[8] = {UInt8(p.words[0] >> 24), UInt8(p.words[0] >> 16), UInt8(p.words[0] >> 8),
                            UInt8(p.words[0]),       UInt8(p.words[1] >> 24), UInt8(p.words[1] >> 16),
                            UInt8(p.words[1] >> 8),  UInt8(p.words[1])};
    fBus->WriteBlock(fGuid, {0, kClockWordsQuad * 4}, words, sizeof words);
    SendFCP({kFCPClockSource, p.source});
    if (p.source == 0) {
      UInt32 code = 0;
      while (code < 6 && kRates[code] != fRate) code++;
      if (code < 6) SendFCP({kFCPSampleRate, code});
    }
    return 0;
  }
  void SetRate(Float64 rate) {
    std::lock_guard lock(fMutex);
    fRate = rate;
  }

 private:
  OSStatus SendFCP(std::initializer_list<UInt32> args) {
    std::vector<UInt8> bytes;
    auto put = [&](UInt32 w) {
      for (int shift = 24; shift >= 0; shift -= 8) bytes.push_back(UInt8(w >> shift));
    };
    put(kFCPQuad0);
    for (UInt32 a : args) put(a);
    return fBus->WriteBlock(fGuid, {vxo::sim::kCSRHigh, vxo::sim::kCSRFCPCommand}, bytes.data(),
                            UInt32(bytes.size()));
  }

  std::shared_ptr<vxo::sim::Bus> fBus;
  ClockProgramLookup fLookup;
  uint64_t fGuid;
  UInt32 fType, fCard;
  std::string fUID;
  std::mutex fMutex;
  Float64 fRate = 44100;  // the driver starts at 44100 on the internal clock
  UInt32 fClockPosition = 0;
};

SimAudioDriverStandIn::SimAudioDriverStandIn(std::shared_ptr<vxo::sim::Bus> bus, ClockProgramLookup lookup)
    : fBus(std::move(bus)), fLookup(std::move(lookup)) {}

SimAudioDriverStandIn::~SimAudioDriverStandIn() {
  std::lock_guard lock(fMutex);
  for (auto& [id, b] : fDevices) WithdrawDevice(id);
}

AudioDeviceID SimAudioDriverStandIn::AddBox(uint64_t guid, UInt32 boxType, UInt32 serial, UInt32 cardType) {
  auto backend = std::make_shared<Backend>(fBus, fLookup, guid, boxType, serial, cardType);
  if (!PublishUID(guid, backend->UID())) return kAudioDeviceUnknown;
  const AudioDeviceID id = PublishDevice(backend);
  std::lock_guard lock(fMutex);
  fDevices.emplace_back(id, backend);
  return id;
}

void SimAudioDriverStandIn::HardwareRateChanged(AudioDeviceID device, Float64 rate) {
  {
    std::lock_guard lock(fMutex);
    for (auto& [id, b] : fDevices) {
      if (id == device) b->SetRate(rate);
    }
  }
  NotifyPropertyChanged(device, 0, true, kAudioDevicePropertyStreamFormat);
}

}  // namespace vxo::coreaudio
