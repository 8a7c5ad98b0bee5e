// Box memory: the quadlet-indexed map a box exposes (byte address = quad
// x 4), as a table of regions with their access and the value unwritten
// quads read as, over a sparse store. Adding a region is one table row in
// BoxMemory.cpp. Not a box: it checks access and keeps values, nothing
// more. Not thread-safe; its box locks around it.
#pragma once

#include <array>
#include <bitset>
#include <cstdint>
#include <memory>
#include <unordered_map>
#include <vector>

#include "sim/bus/Bus.h"

namespace vxo::sim {

// The quads of the system information block and other fixed locations.
namespace quad {
constexpr uint32_t kDSP1LoadCount = 0x20D;
constexpr uint32_t kFirmware = 0xD000;
constexpr uint32_t kMeterAddress = 0xD001;
constexpr uint32_t kOutputMeterAddress = 0xD002;
constexpr uint32_t kRateCounter = 0xD003;  // the driver's coarse sample-rate period counter
constexpr uint32_t kDSP0Cycles = 0xD006;
constexpr uint32_t kFlashStatusAddress = 0xD008;
// The box DSP's memory map: its first free data-memory and program-memory
// addresses and its instance table (DSP addresses).
constexpr uint32_t kDSPFreeDM = 0xD00A;
constexpr uint32_t kDSPFreePM = 0xD00B;
constexpr uint32_t kDSPInstanceTable = 0xD00C;
constexpr uint32_t kProcessBusses = 0xD00D;
constexpr uint32_t kMixerWordsPerBus = 0xD00E;
constexpr uint32_t kMixerChannelsPerBus = 0xD00F;
constexpr uint32_t kMixerBusses = 0xD010;
constexpr uint32_t kButtons = 0xD011;
constexpr uint32_t kStatus = 0xD012;
constexpr uint32_t kSamplePeriod = 0xD013;
constexpr uint32_t kCardType = 0xD014;  // also the FireWire returns enable of 4774-class boxes
constexpr uint32_t kCardCommandAddress = 0xD015;
constexpr uint32_t kCardParameterTable = 0xD016;
constexpr uint32_t kFlashGeometry = 0xD017;  // 7 quads
constexpr uint32_t kFlashStamp = 0xD01E;
constexpr uint32_t kMIDIRingLength = 0xD01F;
constexpr uint32_t kMIDIRingBase = 0xD020;
constexpr uint32_t kMIDIWritePointer = 0xD021;
constexpr uint32_t kFrontPanelBase = 0xD022;
constexpr uint32_t kCurrentClockSourceAddress = 0xD023;  // where the box shows its current clock source
constexpr uint32_t kStateInfo = 0xD024;  // 5 quads
constexpr uint32_t kModelWord = 0xD0FE;
constexpr uint32_t kSerialWord = 0xD0FF;
constexpr uint32_t kFirmwareStaging = 0x20000;
constexpr uint32_t kMessageQueue = 0x40000;
constexpr uint32_t kBoxStateQueue = 0x50000;
constexpr uint32_t kFlash = 0x1000000;
constexpr uint32_t kDigitalInputSelect = 0x3000020;
// Read: the option bits. Written: the first of the two clock words, which
// the box keeps apart (BoxControl::clockWords).
constexpr uint32_t kFeatureWord = 0x3000081;
constexpr uint32_t kClockSetup = kFeatureWord;  // 2 quads
constexpr uint32_t kCurrentClockSource = 0x3000090;  // the clock-source table index FCP 19 chose
constexpr uint32_t kHIDValue = 0x300008F;
constexpr uint32_t kMIDIOut = 0x30000A0;
constexpr uint32_t kFrontPanelRing = 0x3000140;  // 32 quads
}  // namespace quad

// Option bits (the feature word): the box's own and those of its opt= key.
constexpr uint32_t kFeatureNewFrontPanel = 0x10;
constexpr uint32_t kOption4xRates = 1u << 9;
constexpr uint32_t kOptionSecondPreamp = 1u << 14;
constexpr uint32_t kOptionFirstPreamp = 1u << 16;

// Where this box keeps the blocks its system quads point at (all in box RAM).
namespace block {
constexpr uint32_t kMeters = 0x8000;
constexpr uint32_t kOutputMeterOffset = 80;  // output meter area, words after the meter block
constexpr uint32_t kFrontPanel = 0x9000;
constexpr uint32_t kCardCommand = 0xA000;
constexpr uint32_t kCardParameters = 0xA100;
constexpr uint32_t kMIDIRing = 0xB000;
constexpr uint32_t kMIDIRingLength = 256;
constexpr uint32_t kFlashStatus = 0xC000;
constexpr uint32_t kFlashFixedTable = 0xC100;  // 10 entries of 4 quads
// The test signal the emulated box plays on its inputs (read by the audio
// driver until its input streams come over the bus): per channel two
// quads, the frequency in Hz and the amplitude (full scale 1.0), both
// 32-bit floats; 0 Hz is silence.
constexpr uint32_t kToneTable = 0xC800;
constexpr uint32_t kToneChannels = 32;
}  // namespace block

enum BoxAccess : uint8_t { kBoxRead = 1, kBoxWrite = 2, kBoxReadWrite = 3 };

struct BoxRegion {
  uint32_t first;  // quad
  uint32_t count;  // quads
  uint8_t access;
  uint32_t fill;  // what a quad never written reads as
  const char* name;
};

class BoxMemory;
// Writes one channel's entry of the test-signal table (block::kToneTable).
void PokeTone(BoxMemory& memory, uint32_t channel, float hz, float amplitude);

class BoxMemory {
 public:
  static const std::vector<BoxRegion>& Regions();
  // The region holding quad, or null.
  static const BoxRegion* RegionOf(uint32_t quad);

  // As the bus sees it: every quad must lie in a region that allows the
  // access; kBusSuccess or kBusResponseAddressError (nothing done).
  BusResult Read(uint32_t quad, uint32_t* words, uint32_t count) const;
  BusResult Write(uint32_t quad, const uint32_t* words, uint32_t count);

  // Any quad, regardless of the map (test hooks and the box's own use).
  uint32_t Peek(uint32_t quad) const;
  void Poke(uint32_t quad, uint32_t value);
  // Quads [first, first + count) read as their region's fill again.
  void Forget(uint32_t first, uint32_t count);

 private:
  static bool Allows(uint32_t quad, uint32_t count, uint8_t access);
  // The quads written, in pages: the console reads whole meter and panel
  // blocks many times a second, a lookup a page rather than a quad.
  static constexpr uint32_t kPageShift = 8, kPageQuads = 1u << kPageShift;
  struct Page {
    std::array<uint32_t, kPageQuads> words{};
    std::bitset<kPageQuads> written;
  };
  const Page* PageOf(uint32_t quad) const;
  std::unordered_map<uint32_t, std::unique_ptr<Page>> fPages;
};

}  // namespace vxo::sim
