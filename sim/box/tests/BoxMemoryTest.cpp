#include "sim/box/BoxMemory.h"

#include <gtest/gtest.h>

#include <vector>

namespace vxo::sim {
namespace {

// A block read gives what each quad reads alone: written quads, and the
// fill of each region for the rest, across pages and regions.
TEST(BoxMemoryTest, BlockReadsAgreeWithQuadsAcrossPagesAndRegions) {
  BoxMemory memory;
  const uint32_t flashEnd = quad::kFlash + 0x100000;
  for (uint32_t q : {0x00FFu, 0x0100u, 0xCFFFu, quad::kFlash + 3, flashEnd - 1}) memory.Poke(q, q ^ 0x5A5A5A5Au);
  struct Span {
    uint32_t first, count;
  };
  for (const Span& s : {Span{0x00F0, 0x30}, Span{0xCF00, 0x100}, Span{quad::kFlash, 0x210},
                        Span{flashEnd - 0x120, 0x120}}) {
    std::vector<uint32_t> words(s.count, 7);
    ASSERT_EQ(memory.Read(s.first, words.data(), s.count), kBusSuccess) << std::hex << s.first;
    for (uint32_t i = 0; i < s.count; ++i) EXPECT_EQ(words[i], memory.Peek(s.first + i)) << std::hex << s.first + i;
  }
  EXPECT_EQ(memory.Peek(0x0100), 0x0100u ^ 0x5A5A5A5Au);
  EXPECT_EQ(memory.Peek(quad::kFlash + 4), 0xFFFFFFFFu) << "erased flash";

  // Forgotten quads read as their region's fill again; the rest stay.
  memory.Forget(0x0100, 0xCF00);
  EXPECT_EQ(memory.Peek(0x00FF), 0x00FFu ^ 0x5A5A5A5Au);
  EXPECT_EQ(memory.Peek(0x0100), 0u);
  EXPECT_EQ(memory.Peek(0xCFFF), 0u);
  memory.Forget(quad::kFlash, 0x100000);
  EXPECT_EQ(memory.Peek(flashEnd - 1), 0xFFFFFFFFu);

  // A block that leaves the map reads nothing.
  uint32_t word = 7;
  EXPECT_EQ(memory.Read(flashEnd, &word, 1), kBusResponseAddressError);
  EXPECT_EQ(word, 7u);
}

}  // namespace
}  // namespace vxo::sim
