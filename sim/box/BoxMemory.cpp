/*
 * Keeps 32-bit words in a sparse store behind a fixed table of regions. Bus traffic enters through
 * Read and Write, which ask Allows about the whole range before a word moves; Peek and Poke go
 * around that check. Values sit in pages of 256 quads made by the first Poke into them, with a
 * written bit per quad that decides between the stored word and the region's fill. Forget clears
 * those bits and drops pages that become empty.
 */
#include "sim/box/BoxMemory.h"

#include <cstring>

#include <algorithm>

namespace vxo::sim {

// Built on the first call and constant afterwards, so the pointers RegionOf returns into it stay
// valid while the program runs. The binary search there depends on the rows staying in ascending
// order.
const std::vector<BoxRegion>& BoxMemory::Regions() {
  // Sorted by first quad, not overlapping. Locations the map names as
  // written only are readable too: reading back is harmless and lets a
  // writer verify.
  static const std::vector<BoxRegion> kRegions = {
      {0x0000000, 0xD000, kBoxReadWrite, 0, "box RAM"},  // DSP words, meter, panel, card and MIDI blocks
      {0x000D000, 0x11, kBoxRead, 0, "system information"},
      {quad::kButtons, 1, kBoxReadWrite, 0, "button word"},
      {quad::kStatus, 2, kBoxRead, 0, "status and sample period"},
      {quad::kCardType, 1, kBoxReadWrite, 0, "7k card type / FireWire returns"},
      {quad::kCardCommandAddress, quad::kStateInfo - quad::kCardCommandAddress, kBoxRead, 0,
       "system information"},
      {quad::kStateInfo, 5, kBoxReadWrite, 0, "state information block"},
      {quad::kStateInfo + 5, 0xD100 - (quad::kStateInfo + 5), kBoxRead, 0, "system information"},
      // The channel-strip DSP object's data block, which the console's developer dump reads.
      {0xDB00, 0x100, kBoxReadWrite, 0, "channel-strip DSP data"},
      {quad::kFirmwareStaging, 0x20000, kBoxReadWrite, 0, "firmware staging area"},
      {quad::kMessageQueue, 0x10000, kBoxReadWrite, 0, "065 Message Queue"},
      {quad::kBoxStateQueue, 0x10000, kBoxReadWrite, 0, "065 Box State Queue"},
      // The box DSP's external memory, where its instances' meter blocks lie.
      {0x120000, 0x100000, kBoxRead, 0, "DSP external memory"},
      // Flash: one 16-bit flash word a location; erased reads all ones.
      // The box programs it on commands, so the bus may only read it.
      {quad::kFlash, 0x100000, kBoxRead, 0xFFFFFFFF, "flash"},
      {0x3000000, 0x200, kBoxReadWrite, 0, "control registers"},
  };
  return kRegions;
}

// The search finds the first region that starts after quad, so the one before it is the only
// candidate. Quad 0xD013 lands on the region at 0xD012 (offset 1 of 2); 0xD100 lands on the one at
// 0xD029, whose 0xD7 quads end just before it, and gives null.
const BoxRegion* BoxMemory::RegionOf(uint32_t quad) {
  const std::vector<BoxRegion>& regions = Regions();
  auto it = std::upper_bound(regions.begin(), regions.end(), quad,
                             [](uint32_t q, const BoxRegion& r) { return q < r.first; });
  if (it == regions.begin()) return nullptr;
  --it;
  return quad - it->first < it->count ? &*it : nullptr;
}

// Walks region by region, so a range may cross neighbours as long as each grants the access.
// Reading 3 quads at 0xD010 passes through three regions; writing them fails at the first. A count
// of 0 is allowed, and the 64-bit end keeps a range near the top of the address space from
// wrapping.
bool BoxMemory::Allows(uint32_t quad, uint32_t count, uint8_t access) {
  uint64_t at = quad;
  uint64_t end = uint64_t(quad) + count;
  while (at < end) {
    const BoxRegion* region = RegionOf(uint32_t(at));
    if (region == nullptr || (region->access & access) == 0) return false;
    at = uint64_t(region->first) + region->count;
  }
  return true;
}

BusResult BoxMemory::Read(uint32_t quad, uint32_t* words, uint32_t count) const {
  if (!Allows(quad, count, kBoxRead)) return kBusResponseAddressError;
  const BoxRegion* region = nullptr;
  for (uint32_t i = 0; i < count;) {
    // A run stops at the page boundary: 32 quads from 0x80F0 are read as 16 from one page and 16
    // from the next, with one page lookup each.
    const uint32_t q = quad + i, at = q & (kPageQuads - 1), run = std::min(count - i, kPageQuads - at);
    const Page* page = PageOf(q);
    for (uint32_t k = 0; k < run; ++k) {
      if (page != nullptr && page->written[at + k]) {
        words[i + k] = page->words[at + k];
        continue;
      }
      // The region found last is reused until the quad leaves it, so a long unwritten stretch
      // costs few searches.
      if (region == nullptr || q + k - region->first >= region->count) region = RegionOf(q + k);
      words[i + k] = region != nullptr ? region->fill : 0;
    }
    i += run;
  }
  return kBusSuccess;
}

BusResult BoxMemory::Write(uint32_t quad, const uint32_t* words, uint32_t count) {
  if (!Allows(quad, count, kBoxWrite)) return kBusResponseAddressError;
  for (uint32_t i = 0; i < count; ++i) Poke(quad + i, words[i]);
  return kBusSuccess;
}

const BoxMemory::Page* BoxMemory::PageOf(uint32_t quad) const {
  auto it = fPages.find(quad >> kPageShift);
  return it != fPages.end() ? it->second.get() : nullptr;
}

uint32_t BoxMemory::Peek(uint32_t quad) const {
  const Page* page = PageOf(quad);
  if (page != nullptr && page->written[quad & (kPageQuads - 1)]) return page->words[quad & (kPageQuads - 1)];
  const BoxRegion* region = RegionOf(quad);
  return region ? region->fill : 0;
}

// Storing marks the quad as written even when the value equals the fill, or is 0 where the fill is
// not.
void BoxMemory::Poke(uint32_t quad, uint32_t value) {
  std::unique_ptr<Page>& page = fPages[quad >> kPageShift];
  if (page == nullptr) page = std::make_unique<Page>();
  page->words[quad & (kPageQuads - 1)] = value;
  page->written.set(quad & (kPageQuads - 1));
}

void BoxMemory::Forget(uint32_t first, uint32_t count) {
  const uint64_t end = uint64_t(first) + count;
  for (auto it = fPages.begin(); it != fPages.end();) {
    const uint64_t base = uint64_t(it->first) << kPageShift;
    // Clipped to the page: forgetting 0x100 quads from 0x180 clears the upper half of one page and
    // the lower half of the next. Pages outside the range get an empty loop. The old words stay in
    // place, unseen once their bits are clear.
    for (uint64_t q = std::max<uint64_t>(base, first); q < std::min(base + kPageQuads, end); ++q)
      it->second->written.reset(size_t(q - base));
    it = it->second->written.none() ? fPages.erase(it) : std::next(it);
  }
}

// The floats are stored bit for bit; channel 3 fills quads 0xC806 and 0xC807. Channels past the
// table are ignored, as their words would land behind it.
void PokeTone(BoxMemory& memory, uint32_t channel, float hz, float amplitude) {
  if (channel >= block::kToneChannels) return;
  uint32_t words[2];
  std::memcpy(&words[0], &hz, 4);
  std::memcpy(&words[1], &amplitude, 4);
  memory.Poke(block::kToneTable + 2 * channel, words[0]);
  memory.Poke(block::kToneTable + 2 * channel + 1, words[1]);
}

}  // namespace vxo::sim
