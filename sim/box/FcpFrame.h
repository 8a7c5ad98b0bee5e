// Vendor-unique FCP command frames as they reach a box's FCP command
// register: quadlet 0 the vendor header 0xE00AC4A2, quadlet 1 the command
// code, then its arguments, at most 2048 bytes, all big-endian on the bus
// (host-order words here). Decoding only; what a code does is the box's.
// Pure functions and plain records; any thread.
#pragma once

#include <cstdint>
#include <vector>

namespace vxo::sim {

constexpr uint32_t kFCPVendorHeader = 0xE00AC4A2;
constexpr uint32_t kFCPMaxBytes = 2048;
constexpr uint32_t kFCPHeaderWords = 2;  // vendor header and code

// Command codes the box acts on.
constexpr uint32_t kFCPReset = 9;
constexpr uint32_t kFCPEraseStateBlocks = 0;
constexpr uint32_t kFCPEraseFlashBlocks = 5;
constexpr uint32_t kFCPProgramPackage = 7;
constexpr uint32_t kFCPWriteFlashLocation = 8;
constexpr uint32_t kFCPPersistence = 26;
constexpr uint32_t kFCPPackageUpload = 29;
constexpr uint32_t kFCPKernoInstantiate = 33;
constexpr uint32_t kFCPKernoLoad = 34;
constexpr uint32_t kFCPKernoParameter = 35;
constexpr uint32_t kFCPKernoRunCalls = 36;
constexpr uint32_t k7kCommandTrigger = 38;
constexpr uint32_t kFCPKernoInstancePacket = 41;

// A frame that reached the box, as the tests read it back.
struct FcpFrame {
  std::vector<uint32_t> words;  // the whole frame, host order
  uint64_t time = 0;            // host time of arrival (platform clock)
  bool vendor = false;          // carries the vendor header and a code
  bool handled = false;         // a command handler took it

  uint32_t Code() const { return words.size() > 1 ? words[1] : 0xFFFFFFFF; }
  // The arguments after the code.
  std::vector<uint32_t> Arguments() const;
};

// True when the count words form a vendor frame (header, a code, at most
// 2048 bytes); the code goes to *code.
bool DecodeFcpFrame(const uint32_t* words, uint32_t count, uint32_t* code);

}  // namespace vxo::sim
