/*
 * Validates a frame's length, then its header, and copies out whatever follows the two header
 * words.
 */
#include "sim/box/FcpFrame.h"

namespace vxo::sim {

std::vector<uint32_t> FcpFrame::Arguments() const {
  // With 0 or 1 words, begin + 2 would pass the end.
  if (words.size() <= kFCPHeaderWords) return {};
  return std::vector<uint32_t>(words.begin() + kFCPHeaderWords, words.end());
}

bool DecodeFcpFrame(const uint32_t* words, uint32_t count, uint32_t* code) {
  // Accepts 2 to 512 words; a refused frame leaves *code unwritten.
  if (count < kFCPHeaderWords || count > kFCPMaxBytes / 4) return false;
  if (words[0] != kFCPVendorHeader) return false;
  *code = words[1];
  return true;
}

}  // namespace vxo::sim
