#include "boxaccess/VXO065Heap.h"

#include <algorithm>
#include <limits>

#include "framework/KDXDebug.h"
#include "framework/KDXString.h"
#include "framework/QVArchiver.h"

namespace {

// Absolute addresses are i32, so a region may reach up to, not past, 2^31.
constexpr SInt64 kAddressLimit = SInt64(std::numeric_limits<SInt32>::max()) + 1;

std::optional<std::string> CopyText(const char* text) {
  if (text == nullptr) return std::nullopt;
  return std::string(text);
}

const char* TextOrNA(const std::optional<std::string>& text) { return text ? text->c_str() : "n/a"; }

}  // namespace

VXO065Heap::VXO065Heap(const char* name, SInt32 base, SInt32 size, bool useEven)
    : mHeapName(CopyText(name)), mUseEvenAlignment(useEven) {
  SInt64 b = base;
  SInt64 s = std::max<SInt32>(size, 0);
  if (useEven) {
    // An odd base moves up to the next even address; an odd size keeps its
    // last word (allocatehigh keeps its blocks on even addresses).
    if (b & 1) {
      b += 1;
      s -= (s & 1) ? 1 : 2;
    }
    s = std::max<SInt64>(s, 0);
  }
  if (b >= kAddressLimit) {
    b = kAddressLimit - 1;
    s = 0;
  }
  s = std::min(s, kAddressLimit - b);
  mBaseAddress = SInt32(b);
  mSize = SInt32(s);
  clear();
}

extern "C" VXO065Heap* VXO065Heap_Factory() { return new VXO065Heap(nullptr, 0, 0, true); }

SInt64 VXO065Heap::RoundedSize(SInt64 size) const {
  return (mUseEvenAlignment && (size & 1)) ? size + 1 : size;
}

// Carves [rel, rel + size) out of the free block and records it as used.
// The parts left over keep the free block's tag. No two free blocks touch
// before the call (every free merges, the region starts as one block), and
// a split leaves the used block between its parts, so none touch after it.
SInt32 VXO065Heap::TakeFrom(BlockSet::iterator freeBlock, SInt64 rel, SInt64 size, const char* tag) {
  HeapBlock f = freeBlock->second;
  mFree.erase(freeBlock);
  const SInt64 end = SInt64(f.address) + f.size;
  if (rel > f.address) mFree[f.address] = {f.address, SInt32(rel - f.address), true, f.tag};
  if (rel + size < end) {
    const SInt32 after = SInt32(rel + size);
    mFree[after] = {after, SInt32(end - after), true, f.tag};
  }
  const SInt32 r = SInt32(rel);
  mUsed[r] = {r, SInt32(size), false, CopyText(tag)};
  LogIfOdd(r, tag);
  return SInt32(mBaseAddress + rel);
}

void VXO065Heap::LogIfOdd(SInt32 rel, const char* tag) const {
  // Only allocateAt at an odd address leaves such free space; the block is
  // still handed out, but the DSP code behind it may rely on alignment.
  if (mUseEvenAlignment && (rel & 1)) VXO_dprintf_level(0, "Heap Returning an odd address for %s\n", tag ? tag : "");
}

SInt32 VXO065Heap::allocate(SInt32 size, const char* tag, bool* outAllocated) {
  if (outAllocated) *outAllocated = false;
  if (size < 1) return 0;
  const SInt64 need = RoundedSize(size);
  for (auto it = mFree.begin(); it != mFree.end(); ++it) {
    if (it->second.size >= need) {
      if (outAllocated) *outAllocated = true;
      return TakeFrom(it, it->first, need, tag);
    }
  }
  DumpHeap();
  return 0;
}

SInt32 VXO065Heap::allocatehigh(SInt32 size, const char* tag, bool* outAllocated) {
  if (outAllocated) *outAllocated = false;
  if (size < 1) return 0;
  const SInt64 need = RoundedSize(size);
  for (auto it = mFree.rbegin(); it != mFree.rend(); ++it) {
    // On an even heap the block's top end may be odd (a region of odd
    // size); the block then sits one word lower so that it starts even.
    SInt64 rel = SInt64(it->second.address) + it->second.size - need;
    if (mUseEvenAlignment && (rel & 1) && rel > it->second.address) --rel;
    if (rel >= it->second.address && it->second.size >= need) {
      if (outAllocated) *outAllocated = true;
      return TakeFrom(std::next(it).base(), rel, need, tag);
    }
  }
  return 0;
}

SInt32 VXO065Heap::allocateAt(SInt32 address, SInt32 size, const char* tag, bool* outAllocated) {
  if (outAllocated) *outAllocated = false;
  if (size < 1) return 0;
  const SInt64 rel = SInt64(address) - mBaseAddress;
  if (rel < 0 || rel >= mSize) return 0;
  SInt64 need = size;
  if (mUseEvenAlignment && ((rel + need) & 1)) need += 1;  // end on an even address
  auto it = mFree.upper_bound(SInt32(rel));
  if (it == mFree.begin()) return 0;
  --it;
  const SInt64 end = SInt64(it->second.address) + it->second.size;
  if (rel >= end || rel + need > end) return 0;
  if (outAllocated) *outAllocated = true;
  TakeFrom(it, rel, need, tag);
  return address;
}

void VXO065Heap::deallocate(SInt32 address) {
  const SInt64 rel = SInt64(address) - mBaseAddress;
  auto used = (rel >= 0 && rel < mSize) ? mUsed.find(SInt32(rel)) : mUsed.end();
  const bool isBlock = used != mUsed.end();
  if (mAccumulationList != nullptr) {
    // 0 is "no block" to the hosts, except on a heap based at 0 where a block
    // really starts there.
    if (address != 0 || isBlock) mAccumulationList->push_back({this, address});
    return;
  }
  if (!isBlock) {
    if (address != 0)
      VXO_dprintf_level(0, "!! Attempt to free an unallocated block from Heap[%s] addr=0x%x\n", NameForLog(),
                        unsigned(address));
    return;
  }
  const HeapBlock u = used->second;
  mUsed.erase(used);
  mFree[u.address] = {u.address, u.size, true, std::nullopt};
  MergeFreeAt(u.address);
}

// Joins the free block at rel with the free blocks that touch it on either
// side. A merged block has no tag.
void VXO065Heap::MergeFreeAt(SInt32 rel) {
  auto it = mFree.find(rel);
  if (it == mFree.end()) return;
  auto next = std::next(it);
  if (next != mFree.end() && SInt64(it->second.address) + it->second.size == next->second.address) {
    it->second.size += next->second.size;
    it->second.tag.reset();
    mFree.erase(next);
  }
  if (it != mFree.begin()) {
    auto prev = std::prev(it);
    if (SInt64(prev->second.address) + prev->second.size == it->second.address) {
      prev->second.size += it->second.size;
      prev->second.tag.reset();
      mFree.erase(it);
    }
  }
}

bool VXO065Heap::CanAllocate(SInt32 size) const {
  if (size == 0) return true;
  if (size < 0) return false;
  const SInt64 need = RoundedSize(size);
  for (const auto& [address, block] : mFree)
    if (block.size >= need) return true;
  DumpHeap();
  return false;
}

bool VXO065Heap::CanAllocate(const VXO065Heap* heap, SInt32 size) {
  if (size == 0) return true;
  return heap != nullptr && heap->CanAllocate(size);
}

void VXO065Heap::CopyBlocks(const VXO065Heap* other) {
  if (other == nullptr) return;
  for (const auto& [rel, block] : other->mUsed) {
    const SInt64 address = SInt64(other->mBaseAddress) + rel;
    if (address < std::numeric_limits<SInt32>::min() || address >= kAddressLimit) continue;
    allocateAt(SInt32(address), block.size, block.tag ? block.tag->c_str() : nullptr);
  }
}

void VXO065Heap::clear() {
  mUsed.clear();
  mFree.clear();
  mFree[0] = {0, mSize, true, std::nullopt};
}

void VXO065Heap::DumpSet(const BlockSet& set) const {
  int index = 0;
  for (const auto& [rel, block] : set)
    VXO_dprintf_level(0, "\t[%d] %.4x len = %.4x [tag = %s]\n", index++, unsigned(mBaseAddress + rel),
                      unsigned(block.size), TextOrNA(block.tag));
}

void VXO065Heap::DumpHeap() const {
#define VXO_HEAP_STARS "****************************************************\n"  // 52
  VXO_dprintf_level(0, VXO_HEAP_STARS);
  VXO_dprintf_level(0, "Heap '%s' Base: 0x%x len: 0x%x [%d]\n", NameForLog(), unsigned(mBaseAddress),
                    unsigned(mSize), int(mSize));
  VXO_dprintf_level(0, VXO_HEAP_STARS);
#undef VXO_HEAP_STARS
  VXO_dprintf_level(0, "Heap '%s' Free List:\n", NameForLog());
  DumpSet(mFree);
  VXO_dprintf_level(0, "Heap '%s' Block List:\n", NameForLog());
  DumpSet(mUsed);
}

std::vector<VXO065Heap::HeapBlock> VXO065Heap::QueryUsedBlocks() const {
  std::vector<HeapBlock> out;
  for (const auto& [rel, block] : mUsed) out.push_back(block);
  return out;
}

std::vector<VXO065Heap::HeapBlock> VXO065Heap::QueryFreeBlocks() const {
  std::vector<HeapBlock> out;
  for (const auto& [rel, block] : mFree) out.push_back(block);
  return out;
}

VXO065Heap*& VXO065Heap::LastHeapRead() {
  thread_local VXO065Heap* sLast = nullptr;
  return sLast;
}

void VXO065Heap::ArchiveWith(QVArchiver* archiver, long) {
  auto text = [](const std::optional<std::string>& t) { return KDXString(t ? t->c_str() : ""); };
  // The archive's strings do not tell an absent text from an empty one; an
  // empty one reads back as absent.
  auto optional = [](const KDXString& t) -> std::optional<std::string> {
    if (t.GetStorage() == nullptr || t.GetLength() == 0) return std::nullopt;
    return std::string(t.GetStorage(), t.GetLength());
  };
  QVArchiver& a = *archiver;
  if (a.QueryIsUnarchiving()) LastHeapRead() = this;
  // One block, written or read.
  auto group = [&a](long& addr, long& words, bool& free, KDXString& tag) {
    a.StartGroup();
    a.Archive("addr", addr);
    a.Archive("size", words);
    a.Archive("free", free);
    a.ArchiveObject("tag", tag);
    a.FinishGroup();
  };
  KDXString name = text(mHeapName);
  long base = mBaseAddress, size = mSize, numBlocks = long(mUsed.size()), numFree = long(mFree.size());
  bool even = mUseEvenAlignment;
  a.ArchiveObject("mHeapName", name);
  a.Archive("mBaseAddress", base);
  a.Archive("mSize", size);
  a.Archive("mUseEvenAlignment", even);
  a.Archive("numBlocks", numBlocks);
  a.Archive("numFreeBlocks", numFree);
  if (!a.QueryIsUnarchiving()) {
    for (const BlockSet* set : {&mUsed, &mFree}) {
      for (const auto& [rel, block] : *set) {
        long addr = block.address, words = block.size;
        bool free = block.free;
        KDXString tag = text(block.tag);
        group(addr, words, free, tag);
      }
    }
    return;
  }
  // Every block takes at least a byte of the archive.
  if (numBlocks < 0 || numFree < 0 || numBlocks + numFree > a.BytesLeft())
    throw QVArchiver::malformedArchive();
  BlockSet used, freeSet;
  for (long i = 0; i < numBlocks + numFree; ++i) {
    long addr = 0, words = 0;
    bool free = false;
    KDXString tag;
    group(addr, words, free, tag);
    HeapBlock b{SInt32(addr), SInt32(words), free, optional(tag)};
    BlockSet& set = i >= numBlocks ? freeSet : used;
    if (b.free != (i >= numBlocks) || b.size < 0 || !set.emplace(b.address, b).second)
      throw QVArchiver::malformedArchive();
  }
  // Applied whole or not at all: a heap that does not tile its region is refused.
  if (!Adopt(optional(name), SInt32(base), SInt32(size), even, used, freeSet)) throw QVArchiver::malformedArchive();
}

bool VXO065Heap::Adopt(std::optional<std::string> name, SInt32 base, SInt32 size, bool even, BlockSet& used,
                       BlockSet& freeSet) {
  if (size < 0 || SInt64(base) + size > kAddressLimit) return false;
  // The two sets together must tile [0, size) exactly. An empty region has
  // nothing to tile: at most its one free block {0, 0}.
  if (size == 0) {
    if (!used.empty() || freeSet.size() > 1) return false;
    if (!freeSet.empty() && (freeSet.begin()->first != 0 || freeSet.begin()->second.size != 0)) return false;
  } else {
    SInt64 expected = 0;
    auto u = used.begin();
    auto f = freeSet.begin();
    while (u != used.end() || f != freeSet.end()) {
      const bool takeUsed = f == freeSet.end() || (u != used.end() && u->first < f->first);
      const HeapBlock& b = takeUsed ? (u++)->second : (f++)->second;
      if (b.address != expected || b.size == 0) return false;
      expected += b.size;
      if (expected > size) return false;
    }
    if (expected != size) return false;
  }

  mHeapName = std::move(name);
  mBaseAddress = base;
  mSize = size;
  mUseEvenAlignment = even;
  mUsed = std::move(used);
  mFree = std::move(freeSet);
  if (mFree.empty() && mSize == 0) mFree[0] = {0, 0, true, std::nullopt};
  // An archive may hold free neighbours; they are joined as a free would.
  for (auto it = mFree.begin(); it != mFree.end();) {
    const SInt32 rel = it->first;
    MergeFreeAt(rel);
    it = mFree.upper_bound(rel);
  }
  return true;
}
