/*
 * Turns each emulated box into a published audio device and turns rate and clock-source requests
 * on it into bus writes. Boxes enter through the bus listener, the first sweep or AddBox; each way
 * builds a Backend, writes its UID to the box's registry unit and only then publishes. Two kinds
 * of lock are used: the outer fMutex guards the device list, and each Backend's own guards its
 * rate and clock position, held across the bus traffic so that two command sequences for one box
 * cannot mix.
 */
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
constexpr OSStatus kVXONoDeviceAvailable = -2003;
constexpr Float64 kRates[] = {44100, 48000, 88200, 96000, 176400, 192000};
constexpr UInt32 kFirmwareQuad = 0xD000, kRateCounterQuad = 0xD003, kCardTypeQuad = 0xD014,
                 kBoxIDHighQuad = 0xD0FE, kBoxIDLowQuad = 0xD0FF;
constexpr UInt32 kCompanyID = 0x0AC4A2;
constexpr UInt32 kFirstCardFirmware = 0xBFFFFF;  // card type readable above this firmware word

// The rate a coarse period counter stands for; 0 when there is no
// measurement (a failed read, or a counter out of range).
Float64 RateForCounter(UInt32 counter) {
  // The counter is a period, so larger values mean lower rates, and each test relies on the
  // smaller ones having returned.
  if (counter == 0) return 0;
  if (counter < 328) return 192000;
  if (counter < 482) return 176400;
  // This bound is inclusive: 656 gives 96000, 657 gives 88200.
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
  // Clearing bits 0, 2 and 3 leaves bit 1 to be tested: 0x15 becomes 0x10 and matches, 0x12 stays
  // 0x12 and falls through to 6.
  if ((t & ~0x0Du) == 0x10 || (t & ~0x0Du) == 0x30) return 8;
  return 6;
}

// The type code of the device's UID.
UInt32 UIDTypeCode(UInt32 t) {
  // Differs from the box type: 0x35 is box type 8 but has 0x30 in its UID, and 9 stays 9 though
  // its box type is 6.
  if ((t & ~0x0Du) == 0x10) return 8;
  if ((t & ~0x0Du) == 0x30) return 0x30;
  if (t == 30 || t == 31) return 5;
  return t;
}

// Registers are numbered in quadlets, so 0xD003 is read at byte 0x3400C. A failed read gives 0,
// which callers cannot tell from a stored 0.
UInt32 ReadRegister(vxo::sim::Bus& bus, uint64_t guid, UInt32 index) {
  uint32_t value = 0;
  return bus.ReadQuadlet(guid, {0, index * 4}, &value) == vxo::sim::kBusSuccess ? value : 0;
}

// Sets QVAudioDeviceGUID on the unit service of the box; false without one.
bool PublishUID(uint64_t guid, const std::string& uid) {
  io_iterator_t it = 0;
  if (IOServiceGetMatchingServices(0, IOServiceMatching("IOFireWireUnit"), &it) != kIOReturnSuccess) return false;
  bool done = false;
  while (io_service_t s = IOIteratorNext(it)) {
    // After a success the loop still runs to the end, because each service the iterator hands out
    // must be released.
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
          UInt32 uidType, UInt32 serial, UInt32 card)
      : fBus(std::move(bus)), fLookup(lookup), fGuid(guid), fType(type), fCard(card) {
    char text[50];
    // Both numbers are hexadecimal without padding: type 5 and serial 0x1234 give "5:1234".
    std::snprintf(text, sizeof text, "%x:%x", unsigned(uidType), unsigned(serial));
    fUID = text;
  }
  uint64_t Guid() const { return fGuid; }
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
    // The position in kRates is also the code sent to the box, so 96000 is code 3; the rate must
    // match exactly, and 6 means not found.
    if (code == 6 || f.mFormatID != kAudioFormatLinearPCM) return kAudioDeviceUnsupportedFormatError;
    std::lock_guard lock(fMutex);
    if (fClockPosition != 0) {
      // With an external clock the box follows its source: it is not
      // commanded, the rate it measures is the device's, and only that
      // rate is accepted. Without a measurement the rate stays.
      const Float64 measured = RateForCounter(ReadRegister(*fBus, fGuid, kRateCounterQuad));
      // The measured rate is kept even when the request is refused: asking for 48000 while 96000
      // is measured returns -2003, and GetStreamFormat then reports 96000.
      if (measured != 0) fRate = measured;
      return fRate == f.mSampleRate ? 0 : kVXONoDeviceAvailable;
    }
    const OSStatus result = SendFCP({kFCPSampleRate, code});
    // Returning here leaves fRate alone, so a command the bus did not take does not change the
    // reported rate.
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
    ClockProgram p;
    // The lookup comes before any change, so an unknown position leaves the box and the stored
    // position as they were.
    if (!fLookup || !fLookup(fType, fCard, position, &p)) return kAudioHardwareIllegalOperationError;
    std::lock_guard lock(fMutex);
    fClockPosition = position;
    if (p.aesIndex != -1) {
      if (fCard == kAESCardType) {
        // The mask is clear just where the index lands, here bits 24 and 25 and in the other
        // branch bits 8 and 9; index 2 gives 0x02000000 here.
        SendFCP({kFCPAudioFlags7k, UInt32(p.aesIndex) << 24, 0xFCFFFFFF});
      } else {
        SendFCP({kFCPAudioFlags, UInt32(p.aesIndex) << 8, 0xFFFFFCFF});
      }
    }
    SendFCP({kFCPMiscCR, p.miscBits, kClockMiscMask});
    // Spelled out most significant byte first, so the bytes on the bus do not depend on the
    // machine's order.
    const UInt8 words[8] = {UInt8(p.words[0] >> 24), UInt8(p.words[0] >> 16), UInt8(p.words[0] >> 8),
                            UInt8(p.words[0]),       UInt8(p.words[1] >> 24), UInt8(p.words[1] >> 16),
                            UInt8(p.words[1] >> 8),  UInt8(p.words[1])};
    fBus->WriteBlock(fGuid, {0, kClockWordsQuad * 4}, words, sizeof words);
    SendFCP({kFCPClockSource, p.source});
    // fRate may have come from a measurement and never been commanded, so source 0 sends it again,
    // after the source is selected. A rate outside kRates, which SetRate can store, is not sent.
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
  // Sends kFCPQuad0 and the arguments as big-endian quadlets: {11, 3} becomes the 12 bytes E0 0A
  // C4 A2 00 00 00 0B 00 00 00 03. The result is that of the write alone; no reply is read.
  // Callers hold fMutex.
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
  // Guards fRate and fClockPosition; the fields above are fixed at construction and read without
  // it.
  std::mutex fMutex;
  Float64 fRate = 44100;  // the driver starts at 44100 on the internal clock
  UInt32 fClockPosition = 0;
};

SimAudioDriverStandIn::SimAudioDriverStandIn(std::shared_ptr<vxo::sim::Bus> bus, ClockProgramLookup lookup)
    : fBus(std::move(bus)), fLookup(std::move(lookup)) {}

// The listener goes first, so that no arrival can add a device once the loop has withdrawn them.
SimAudioDriverStandIn::~SimAudioDriverStandIn() {
  // Not under fMutex: removing waits for a delivery that may want it.
  if (fListener != 0) fBus->RemoveListener(fListener);
  std::lock_guard lock(fMutex);
  for (auto& [id, b] : fDevices) WithdrawDevice(id);
}

void SimAudioDriverStandIn::FollowBus() {
  if (fListener != 0) return;
  // Listening starts before the sweep, so a box that arrives in between is not missed; one seen by
  // both is found by its GUID in Arrived.
  fListener = fBus->AddListener([this](const vxo::sim::BusEvent& event) {
    if (event.kind == vxo::sim::BusEvent::kArrived) Arrived(event.guid);
  });
  for (uint64_t guid : fBus->Nodes()) Arrived(guid);
}

void SimAudioDriverStandIn::Arrived(uint64_t guid) {
  // Held throughout, so that the first sweep and an arrival cannot both
  // add one box.
  std::lock_guard lock(fMutex);
  for (auto& [id, b] : fDevices) {
    if (b->Guid() == guid) {
      PublishUID(guid, b->UID());
      return;
    }
  }
  uint64_t boxID = guid;
  // The top 24 bits are the company, the next 8 the hardware type, the low 32 the serial:
  // 0x0AC4A20500001234 is type 5, serial 0x1234. The ID registers are split the same way, but the
  // device is still matched by the bus GUID.
  if (UInt32(guid >> 40) != kCompanyID) {
    boxID = uint64_t(ReadRegister(*fBus, guid, kBoxIDHighQuad)) << 32 | ReadRegister(*fBus, guid, kBoxIDLowQuad);
  }
  const UInt32 hardwareType = UInt32(boxID >> 32) & 0xFF, serial = UInt32(boxID);
  const UInt32 firmware = ReadRegister(*fBus, guid, kFirmwareQuad);
  // A failed firmware read gives 0 and so counts as no card.
  const UInt32 card = firmware > kFirstCardFirmware ? ReadRegister(*fBus, guid, kCardTypeQuad) : 0;
  auto backend = std::make_shared<Backend>(fBus, fLookup, guid, BoxTypeForHardwareType(hardwareType),
                                           UIDTypeCode(hardwareType), serial, card);
  // A box without a unit service is not recorded, so its next arrival tries again from the start.
  if (!PublishUID(guid, backend->UID())) return;
  fDevices.emplace_back(PublishDevice(backend), backend);
}

AudioDeviceID SimAudioDriverStandIn::AddBox(uint64_t guid, UInt32 boxType, UInt32 serial, UInt32 cardType) {
  auto backend = std::make_shared<Backend>(fBus, fLookup, guid, boxType, boxType, serial, cardType);
  if (!PublishUID(guid, backend->UID())) return kAudioDeviceUnknown;
  const AudioDeviceID id = PublishDevice(backend);
  std::lock_guard lock(fMutex);
  fDevices.emplace_back(id, backend);
  return id;
}

void SimAudioDriverStandIn::HardwareRateChanged(AudioDeviceID device, Float64 rate) {
  {
    // The lock ends before the notification, since a listener that calls back into this object
    // would otherwise block on it.
    std::lock_guard lock(fMutex);
    for (auto& [id, b] : fDevices) {
      if (id == device) b->SetRate(rate);
    }
  }
  NotifyPropertyChanged(device, 0, true, kAudioDevicePropertyStreamFormat);
}

}  // namespace vxo::coreaudio
