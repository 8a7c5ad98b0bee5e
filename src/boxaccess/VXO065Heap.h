// VXO065Heap: the books of one DSP memory region (or of the box flash's
// data area): which address ranges are taken, by whom, and which are free.
// It never touches the memory it describes. Sizes and addresses are in words
// of the region; every address taken or returned is absolute (base + offset).
// Main thread only (the hosts and the flash file system); no locks.
#pragma once

class QVArchiver;

#include <cstddef>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include "platform/core/CoreTypes.h"

class VXO065Heap;

// One deferred free: the owning host keeps a list of these while its graph's
// change lock is held and hands each address back to its heap afterwards.
struct VXO065HeapDeallocationTuple {
  VXO065Heap* heap;
  SInt32 address;
};
using VXO065HeapDeallocationList = std::vector<VXO065HeapDeallocationTuple>;

class VXO065Heap {
 public:
  struct HeapBlock {
    SInt32 address = 0;  // relative to the heap's base
    SInt32 size = 0;     // words
    bool free = false;
    std::optional<std::string> tag;  // may be absent
  };

  // With useEven and an odd base, the region is trimmed to start and end on
  // even addresses; an even base with an odd size loses its last word. A
  // negative size, or one trimmed below 0, gives an empty heap.
  VXO065Heap(const char* name, SInt32 base, SInt32 size, bool useEven);

  // Allocation. Each returns the absolute address of the new block, or 0 when
  // nothing was allocated. Because a heap based at 0 hands out address 0 as a
  // valid block, outAllocated (when given) says apart from the address
  // whether the call succeeded; callers of heaps that may be based at 0 must
  // pass it.
  //   allocate: first fit from the lowest address; size < 1 or no fit gives 0
  //     and, on no fit, dumps the heap to the log.
  //   allocatehigh: the highest free block that is large enough, taken from
  //     its top end; no dump.
  //   allocateAt: exactly [address, address + size) when one free block
  //     holds it; no dump.
  SInt32 allocate(SInt32 size, const char* tag, bool* outAllocated = nullptr);
  SInt32 allocatehigh(SInt32 size, const char* tag, bool* outAllocated = nullptr);
  SInt32 allocateAt(SInt32 address, SInt32 size, const char* tag, bool* outAllocated = nullptr);

  // Frees the used block that starts at the absolute address and merges it
  // with its free neighbours. With an accumulation list attached, appends
  // {this, address} to it instead. An address at which no block starts is
  // logged and ignored, except 0 where no block starts, which is silently
  // nothing (as free(NULL)).
  void deallocate(SInt32 address);

  // True when size is 0, else when some free block holds size words (rounded
  // up to even on an even heap); negative sizes are false. On false the heap
  // is dumped. The static form also answers for a missing heap (null), which
  // holds nothing.
  bool CanAllocate(SInt32 size) const;
  static bool CanAllocate(const VXO065Heap* heap, SInt32 size);

  // Re-reserves every used block of other at the same absolute address and
  // with its tag; blocks that do not fit here are skipped. A null other does
  // nothing.
  void CopyBlocks(const VXO065Heap* other);

  // Everything free again: one free block over the whole region, no tag.
  void clear();

  // Attaches (or with null detaches) the owning host's deferred-free list.
  void SetAccumulationList(VXO065HeapDeallocationList* list) { mAccumulationList = list; }

  // Writes the heap to the debug log at level 0.
  void DumpHeap() const;

  const char* GetFactoryName() const { return "VXO065Heap"; }
  SInt32 GetArchiveVersionNumber() const { return 0; }

  // "mHeapName", "mBaseAddress", "mSize", "mUseEvenAlignment", "numBlocks",
  // "numFreeBlocks", then a group of "addr", "size", "free", "tag" per block
  // (used blocks first, each set in address order). Reading throws the
  // archiver's malformedArchive, the heap unchanged, for blocks that do not
  // tile the region exactly. The accumulation list is not archived.
  void ArchiveWith(QVArchiver* archiver, long version);
  // The heap whose members were read last: an owner reading a heap tells
  // one the archive made for it from one it only refers to.
  static VXO065Heap*& LastHeapRead();

  const char* QueryName() const { return mHeapName ? mHeapName->c_str() : nullptr; }
  SInt32 QueryBaseAddress() const { return mBaseAddress; }
  SInt32 QuerySize() const { return mSize; }
  bool QueryUseEvenAlignment() const { return mUseEvenAlignment; }
  // Snapshots of the two sets in address order (relative addresses).
  std::vector<HeapBlock> QueryUsedBlocks() const;
  std::vector<HeapBlock> QueryFreeBlocks() const;

 private:
  using BlockSet = std::map<SInt32, HeapBlock>;  // keyed by relative address

  SInt64 RoundedSize(SInt64 size) const;
  SInt32 TakeFrom(BlockSet::iterator freeBlock, SInt64 rel, SInt64 size, const char* tag);
  void MergeFreeAt(SInt32 rel);
  // Takes the name, region and block sets when they tile the region; false
  // (and nothing changed) otherwise.
  bool Adopt(std::optional<std::string> name, SInt32 base, SInt32 size, bool even, BlockSet& used, BlockSet& freeSet);
  void LogIfOdd(SInt32 rel, const char* tag) const;
  void DumpSet(const BlockSet& set) const;
  const char* NameForLog() const { return mHeapName ? mHeapName->c_str() : ""; }

  std::optional<std::string> mHeapName;
  SInt32 mBaseAddress = 0;
  SInt32 mSize = 0;
  BlockSet mUsed;
  BlockSet mFree;
  VXO065HeapDeallocationList* mAccumulationList = nullptr;
  bool mUseEvenAlignment = false;
};

// Used by the object archiver to make a heap it is about to read: no name,
// base 0, size 0, even alignment. The caller owns the result.
extern "C" VXO065Heap* VXO065Heap_Factory();
