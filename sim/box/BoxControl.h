// What an emulated box keeps from the vendor FCP frames it takes: sample
// rate code, gains, masked flag words, power mode, mixer crosspoints,
// router, clock source, meter enable, plug-in parameter packets,
// persistence requests, DIO mode, S/PDIF optical switches, SPI packets and
// flash operations, with the code numbers and argument layouts the box
// decodes. Plain data; the box locks around it. Not the DSP upload codes.
#pragma once

#include <array>
#include <cstdint>
#include <map>
#include <vector>

namespace vxo::sim {

// Command codes (reset is in FcpFrame.h).
constexpr uint32_t kFCPEraseStateFiles = 0;
constexpr uint32_t kFCPEraseFlash = 5;
constexpr uint32_t kFCPSampleRate = 11;
constexpr uint32_t kFCPIOGains = 13;
constexpr uint32_t kFCPAudioFlags = 14;
constexpr uint32_t kFCPPowerMode = 15;
constexpr uint32_t kFCPMiscCR = 16;
constexpr uint32_t kFCPMixerTable = 17;
constexpr uint32_t kFCPRouterTable = 18;
constexpr uint32_t kFCPClockSource = 19;
// The isochronous channels the box talks and listens on: channel, speed.
constexpr uint32_t kFCPTalkChannel = 20;
constexpr uint32_t kFCPListenChannel = 21;
constexpr uint32_t kFCPMeterEnable = 22;
constexpr uint32_t kFCPPlugInParameters = 25;
constexpr uint32_t kFCPPersistent = 26;
constexpr uint32_t kFCPDIOMode = 27;
constexpr uint32_t kFCPAudioFlags7k = 37;
constexpr uint32_t kFCPSPDIFOptoOut = 39;
constexpr uint32_t kFCPSPDIFOptoIn = 40;
constexpr uint32_t kFCPSPI = 42;

constexpr uint32_t kMaxMixerTuples = 62;
constexpr uint32_t kRouterOutputs = 20;
constexpr uint32_t kRateCodes = 6;
constexpr uint32_t kRatesHz[kRateCodes] = {44100, 48000, 88200, 96000, 176400, 192000};
constexpr uint32_t kFlashEraseBlock = 32768;  // flash locations an erase block

struct ParameterPacket {
  uint32_t dspOffset;
  uint32_t address;
  std::vector<uint32_t> words;
  bool operator==(const ParameterPacket&) const = default;
};

struct PersistentRequest {
  uint32_t subcommand;  // 0 for a snapshot save
  uint32_t argument;    // the slot of a snapshot save
  bool operator==(const PersistentRequest&) const = default;
};

struct FlashOperation {
  uint32_t code;
  uint32_t address;
  uint32_t count;   // blocks, words or quadlets as the code has it
  uint32_t source;  // 0 for erases
  bool operator==(const FlashOperation&) const = default;
};

struct BoxControl {
  uint32_t rateCode = 0;  // 44.1 kHz
  std::vector<uint32_t> ioGains;
  // Masked words: new = (old AND mask) OR bits, mask naming the bits kept.
  uint32_t audioFlags = 0;
  uint32_t audioFlags7k = 0;
  uint32_t miscCR = 0;
  uint32_t powerMode = 0;
  std::map<uint32_t, uint32_t> crosspoints;  // address -> value
  std::map<uint32_t, uint32_t> router;       // output channel -> source
  uint32_t clockSource = 0;
  std::array<uint32_t, 2> clockWords = {0, 0};  // written at the option bits' quad and the next
  uint32_t meterEnable = 1;
  std::vector<ParameterPacket> parameterPackets;
  std::vector<PersistentRequest> persistentRequests;
  uint32_t dioMode = 0;
  uint32_t spdifOptoOut = 0;
  uint32_t spdifOptoIn = 0;
  std::vector<std::vector<uint32_t>> spiPackets;  // arguments after the code
  std::vector<FlashOperation> flashOperations;
  uint32_t rejectedFrames = 0;  // known codes with arguments the box does not take

  bool operator==(const BoxControl&) const = default;
};

}  // namespace vxo::sim
