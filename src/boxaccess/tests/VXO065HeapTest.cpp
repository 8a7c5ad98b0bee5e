#include "boxaccess/VXO065Heap.h"

#include "framework/KDXString.h"
#include "framework/QVArchiver.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <map>
#include <memory>
#include <random>
#include <string>
#include <vector>

namespace {

// Log lines are copied to standard error only when this is set before the
// first line is written; the tests read them there.
const bool kStderrOn = [] { return setenv("VXO_LOG_STDERR", "1", 1) == 0; }();

using Block = VXO065Heap::HeapBlock;

// {relative address, size} of each block of a set, in address order.
std::vector<std::pair<SInt32, SInt32>> Spans(const std::vector<Block>& blocks) {
  std::vector<std::pair<SInt32, SInt32>> out;
  for (const Block& b : blocks) out.push_back({b.address, b.size});
  return out;
}

using Spanlist = std::vector<std::pair<SInt32, SInt32>>;

}  // namespace

TEST(VXO065Heap, ConstructionTrimsEvenRegions) {
  struct Case {
    SInt32 base, size;
    bool even;
    SInt32 wantBase, wantSize;
  } cases[] = {
      {0x1001, 0x100, true, 0x1002, 0xFE},
      {0x1001, 0x101, true, 0x1002, 0x100},
      {0x1000, 0x101, true, 0x1000, 0x101},  // an even base keeps every word
      {0x1000, 0x100, true, 0x1000, 0x100},
      {0x1001, 0x101, false, 0x1001, 0x101},
      {0x1001, 1, true, 0x1002, 0},
      {0x1001, 0, true, 0x1002, 0},  // not -2
      {0, -5, false, 0, 0},
  };
  for (const Case& c : cases) {
    VXO065Heap heap("DM Heap", c.base, c.size, c.even);
    SCOPED_TRACE(testing::Message() << std::hex << c.base << " " << c.size << " " << c.even);
    EXPECT_EQ(heap.QueryBaseAddress(), c.wantBase);
    EXPECT_EQ(heap.QuerySize(), c.wantSize);
    EXPECT_EQ(Spans(heap.QueryFreeBlocks()), (Spanlist{{0, c.wantSize}}));
    EXPECT_TRUE(heap.QueryUsedBlocks().empty());
  }
  std::unique_ptr<VXO065Heap> made(VXO065Heap_Factory());
  EXPECT_EQ(made->QueryName(), nullptr);
  EXPECT_EQ(made->QuerySize(), 0);
  EXPECT_TRUE(made->QueryUseEvenAlignment());
  EXPECT_STREQ(made->GetFactoryName(), "VXO065Heap");
}

TEST(VXO065Heap, FirstFitAndHighAllocationRoundToEven) {
  VXO065Heap heap("DM", 0x1000, 0x100, true);
  EXPECT_EQ(heap.allocate(3, "a"), 0x1000);
  EXPECT_EQ(heap.allocate(1, "b"), 0x1004);
  EXPECT_EQ(Spans(heap.QueryUsedBlocks()), (Spanlist{{0, 4}, {4, 2}}));
  EXPECT_EQ(heap.QueryUsedBlocks()[0].tag, "a");

  VXO065Heap pm("PM", 0, 0x100, true);
  EXPECT_EQ(pm.allocatehigh(2, "r"), 0xFE);
  EXPECT_EQ(pm.allocatehigh(2, "r"), 0xFC);
  EXPECT_EQ(pm.allocatehigh(3, "r"), 0xF8);
  EXPECT_EQ(Spans(pm.QueryFreeBlocks()), (Spanlist{{0, 0xF8}}));
  // A region of odd size: the highest block still starts on an even
  // address, its last word left free above it.
  VXO065Heap odd("PM", 0, 0x101, true);
  EXPECT_EQ(odd.allocatehigh(2, "r"), 0xFE);
  EXPECT_EQ(Spans(odd.QueryFreeBlocks()), (Spanlist{{0, 0xFE}, {0x100, 1}}));

  // allocateAt rounds so that the block ends on an even address.
  EXPECT_EQ(heap.allocateAt(0x1010, 3, "at"), 0x1010);
  EXPECT_EQ(heap.QueryUsedBlocks().back().size, 4);
  EXPECT_EQ(heap.allocateAt(0x1020, 0, "none"), 0);
  EXPECT_EQ(heap.allocateAt(0x0FFE, 2, "below"), 0);
  EXPECT_EQ(heap.allocateAt(0x1100, 2, "above"), 0);
}

TEST(VXO065Heap, FreeMergesWithFreeNeighbours) {
  VXO065Heap heap("DM", 0x1000, 0x100, false);
  const SInt32 a = heap.allocate(0x10, "a");
  const SInt32 b = heap.allocate(0x10, "b");
  const SInt32 c = heap.allocate(0x10, "c");
  const SInt32 d = heap.allocate(0x10, "d");  // keeps c away from the tail
  heap.deallocate(b);
  heap.deallocate(a);
  EXPECT_EQ(Spans(heap.QueryFreeBlocks()), (Spanlist{{0, 0x20}, {0x40, 0xC0}}));
  EXPECT_FALSE(heap.QueryFreeBlocks()[0].tag.has_value());
  heap.deallocate(d);
  heap.deallocate(c);  // joins the space below and above
  EXPECT_EQ(Spans(heap.QueryFreeBlocks()), (Spanlist{{0, 0x100}}));
  EXPECT_TRUE(heap.QueryUsedBlocks().empty());
}

TEST(VXO065Heap, BadFreesAreLoggedAndIgnored) {
  ASSERT_TRUE(kStderrOn);
  VXO065Heap heap("DM", 0x1000, 0x100, false);
  heap.allocate(0x10, "a");
  testing::internal::CaptureStderr();
  heap.deallocate(0x1004);
  heap.deallocate(0);  // nothing starts at 0 here: silently nothing
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "!! Attempt to free an unallocated block from Heap[DM] addr=0x1004\n");
  EXPECT_EQ(Spans(heap.QueryUsedBlocks()), (Spanlist{{0, 0x10}}));
}

TEST(VXO065Heap, FailedFirstFitDumpsTheHeap) {
  VXO065Heap heap("DM", 0x1000, 0x10, false);
  heap.allocate(0xC, nullptr);
  testing::internal::CaptureStderr();
  bool ok = true;
  EXPECT_EQ(heap.allocate(8, "big", &ok), 0);
  EXPECT_FALSE(ok);
  const std::string stars(52, '*');
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            stars + "\nHeap 'DM' Base: 0x1000 len: 0x10 [16]\n" + stars +
                "\nHeap 'DM' Free List:\n\t[0] 100c len = 0004 [tag = n/a]\n"
                "Heap 'DM' Block List:\n\t[0] 1000 len = 000c [tag = n/a]\n");
  // allocatehigh and allocateAt fail quietly.
  testing::internal::CaptureStderr();
  EXPECT_EQ(heap.allocatehigh(8, "big"), 0);
  EXPECT_EQ(heap.allocateAt(0x100C, 8, "big"), 0);
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

TEST(VXO065Heap, DeferredFreesWaitForTheFlush) {
  VXO065HeapDeallocationList list;
  VXO065Heap heap("DM", 0x1000, 0x100, true);
  ASSERT_EQ(heap.allocate(4, "a"), 0x1000);
  heap.SetAccumulationList(&list);
  heap.deallocate(0x1000);
  heap.deallocate(0);  // not a block of this heap: not deferred
  EXPECT_EQ(Spans(heap.QueryUsedBlocks()), (Spanlist{{0, 4}}));
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0].heap, &heap);
  EXPECT_EQ(list[0].address, 0x1000);
  heap.SetAccumulationList(nullptr);
  for (const auto& t : list) t.heap->deallocate(t.address);
  EXPECT_TRUE(heap.QueryUsedBlocks().empty());
}

// A heap based at 0 hands out address 0 as a real block: the success flag,
// not the address, tells it from failure, and 0 can be freed and deferred.
TEST(VXO065Heap, AddressZeroIsAValidBlockAtBaseZero) {
  VXO065Heap heap("FFS", 0, 8, true);
  bool ok = false;
  EXPECT_EQ(heap.allocate(4, "first", &ok), 0);
  EXPECT_TRUE(ok);
  EXPECT_EQ(heap.allocateAt(4, 4, "second", &ok), 4);
  EXPECT_TRUE(ok);
  testing::internal::CaptureStderr();
  EXPECT_EQ(heap.allocate(2, "third", &ok), 0);
  testing::internal::GetCapturedStderr();
  EXPECT_FALSE(ok);
  EXPECT_EQ(heap.allocatehigh(2, "third", &ok), 0);
  EXPECT_FALSE(ok);

  VXO065HeapDeallocationList list;
  heap.SetAccumulationList(&list);
  heap.deallocate(0);
  ASSERT_EQ(list.size(), 1u);
  EXPECT_EQ(list[0].address, 0);
  heap.SetAccumulationList(nullptr);
  heap.deallocate(list[0].address);
  EXPECT_EQ(Spans(heap.QueryUsedBlocks()), (Spanlist{{4, 4}}));
  EXPECT_EQ(heap.allocatehigh(4, "again", &ok), 0);
  EXPECT_TRUE(ok);
}

TEST(VXO065Heap, AllocateAtNeedsOneFreeBlock) {
  VXO065Heap heap("DM", 0x1000, 0x100, false);
  const SInt32 a = heap.allocateAt(0x1010, 0x10, "a");
  heap.allocateAt(0x1020, 0x10, "b");
  heap.deallocate(a);
  // [0x1000, 0x1020) is free, then b, then free again: straddling b fails.
  EXPECT_EQ(heap.allocateAt(0x1018, 0x10, "x"), 0);
  EXPECT_EQ(heap.allocateAt(0x1008, 0x18, "fits"), 0x1008);
  EXPECT_EQ(Spans(heap.QueryFreeBlocks()), (Spanlist{{0, 8}, {0x30, 0xD0}}));
}

TEST(VXO065Heap, CanAllocate) {
  VXO065Heap heap("DM", 0x1000, 0x10, true);
  EXPECT_TRUE(VXO065Heap::CanAllocate(nullptr, 0));
  EXPECT_FALSE(VXO065Heap::CanAllocate(nullptr, 1));
  EXPECT_TRUE(heap.CanAllocate(0));
  EXPECT_TRUE(VXO065Heap::CanAllocate(&heap, 0x10));
  heap.allocate(0xE, "a");
  EXPECT_TRUE(heap.CanAllocate(1));  // rounds up to the 2 words left
  EXPECT_FALSE(heap.CanAllocate(-1));
  testing::internal::CaptureStderr();
  EXPECT_FALSE(heap.CanAllocate(3));
  EXPECT_NE(testing::internal::GetCapturedStderr().find("Heap 'DM' Free List:\n\t[0] 100e len = 0002"),
            std::string::npos);
}

TEST(VXO065Heap, CopyBlocksKeepsAbsoluteAddressesAndTags) {
  VXO065Heap old("PM", 0x2000, 0x100, true);
  old.allocate(0x10, "code");
  old.allocatehigh(0x20, "run");
  old.allocateAt(0x2080, 4, nullptr);
  VXO065Heap wider("PM", 0x1F00, 0x1F0, true);  // ends at 0x20F0: "run" no longer fits
  wider.CopyBlocks(&old);
  auto used = wider.QueryUsedBlocks();
  ASSERT_EQ(used.size(), 2u);
  EXPECT_EQ(wider.QueryBaseAddress() + used[0].address, 0x2000);
  EXPECT_EQ(used[0].size, 0x10);
  EXPECT_EQ(used[0].tag, "code");
  EXPECT_EQ(wider.QueryBaseAddress() + used[1].address, 0x2080);
  EXPECT_FALSE(used[1].tag.has_value());
  wider.CopyBlocks(nullptr);
  EXPECT_EQ(wider.QueryUsedBlocks().size(), 2u);
}

// A heap written and read through the archiver, both forms.
std::string Archived(bool binary, VXO065Heap& heap) {
  QVMemoryStream out(0);
  {
    QVArchiver a(binary, &out, false, nullptr);
    VXO065Heap* p = &heap;
    a.ArchiveObject("heap", p, true);
  }
  return std::string(static_cast<const char*>(out.GetBuffer(false)), size_t(out.GetStreamLength()));
}

bool Lookup(const char* name, QVMadeObject& made) {
  if (std::string(name) != "VXO065Heap_Factory") return false;
  made = QVMake(VXO065Heap_Factory());
  return true;
}

// Reads the archive into heap (create false); false when the archiver threw.
bool ReadInto(const std::string& bytes, VXO065Heap& heap) {
  std::string copy = bytes;
  QVMemoryStream in(copy.data(), long(copy.size()));
  try {
    QVArchiver a(false, &in, true, nullptr);
    VXO065Heap* p = &heap;
    a.ArchiveObject("heap", p, false);
  } catch (const QVArchiver::exception&) {
    return false;
  }
  return true;
}

TEST(VXO065Heap, ArchiveRoundTripsInBothForms) {
  QVSetFactoryLookup(Lookup);
  for (bool binary : {true, false}) {
    SCOPED_TRACE(binary ? "binary" : "text");
    VXO065Heap heap("DM Heap", 0x1000, 0x100, true);
    heap.allocate(6, "code");
    const SInt32 gap = heap.allocate(4, nullptr);
    heap.allocatehigh(2, "");
    heap.allocate(8, "data");
    heap.deallocate(gap);
    const std::string bytes = Archived(binary, heap);

    std::string copy = bytes;
    QVMemoryStream in(copy.data(), long(copy.size()));
    QVArchiver a(false, &in, true, nullptr);
    VXO065Heap* made = nullptr;
    a.ArchiveObject("heap", made, true);
    std::unique_ptr<VXO065Heap> back(made);
    ASSERT_NE(back, nullptr);
    EXPECT_STREQ(back->QueryName(), "DM Heap");
    EXPECT_EQ(back->QueryBaseAddress(), 0x1000);
    EXPECT_EQ(back->QuerySize(), 0x100);
    EXPECT_TRUE(back->QueryUseEvenAlignment());
    auto x = heap.QueryUsedBlocks(), y = back->QueryUsedBlocks();
    ASSERT_EQ(x.size(), y.size());
    for (size_t i = 0; i < x.size(); ++i) {
      EXPECT_EQ(x[i].address, y[i].address);
      EXPECT_EQ(x[i].size, y[i].size);
      // The archive's strings keep no absent text apart from an empty one.
      EXPECT_EQ(x[i].tag.value_or(""), y[i].tag.value_or(""));
    }
    EXPECT_EQ(Spans(back->QueryFreeBlocks()), Spans(heap.QueryFreeBlocks()));
    EXPECT_EQ(Archived(binary, *back), bytes);

    // The factory's empty heap round-trips as well.
    std::unique_ptr<VXO065Heap> empty(VXO065Heap_Factory());
    VXO065Heap other("x", 5, 5, false);
    EXPECT_TRUE(ReadInto(Archived(binary, *empty), other));
    EXPECT_EQ(other.QuerySize(), 0);
  }
  QVSetFactoryLookup(nullptr);
}

TEST(VXO065Heap, MalformedArchivesAreRefusedAndLeaveTheHeapAsItWas) {
  // base 0x1000, size 0x10, not even; blocks {addr, size, free}.
  auto archive = [](long numUsed, long numFree, std::vector<std::vector<long>> blocks, long size = 0x10) {
    QVMemoryStream body(0);
    {
      QVArchiver a(false, &body, false, nullptr);
      // Written item by item, as the heap would, to make what it never writes.
      struct Fake {
        long numUsed, numFree, size;
        std::vector<std::vector<long>> blocks;
        const char* GetFactoryName() { return "VXO065Heap"; }
        long GetArchiveVersionNumber() { return 0; }
        void ArchiveWith(QVArchiver* a, long) {
          KDXString name("x");
          long base = 0x1000;
          bool even = false;
          a->ArchiveObject("mHeapName", name);
          a->Archive("mBaseAddress", base);
          a->Archive("mSize", size);
          a->Archive("mUseEvenAlignment", even);
          a->Archive("numBlocks", numUsed);
          a->Archive("numFreeBlocks", numFree);
          for (auto& b : blocks) {
            long addr = b[0], words = b[1];
            bool free = b[2] != 0;
            KDXString tag;
            a->StartGroup();
            a->Archive("addr", addr);
            a->Archive("size", words);
            a->Archive("free", free);
            a->ArchiveObject("tag", tag);
            a->FinishGroup();
          }
        }
      } fake{numUsed, numFree, size, blocks};
      Fake* p = &fake;
      a.ArchiveObject("heap", p, true);
    }
    return std::string(static_cast<const char*>(body.GetBuffer(false)), size_t(body.GetStreamLength()));
  };
  {
    VXO065Heap heap("x", 0, 0, false);
    ASSERT_TRUE(ReadInto(archive(1, 1, {{0, 4, 0}, {4, 12, 1}}), heap));
    EXPECT_EQ(heap.QuerySize(), 0x10);
  }
  struct Case {
    const char* what;
    std::string bytes;
  } cases[] = {
      {"gap", archive(1, 1, {{0, 4, 0}, {6, 10, 1}})},
      {"overlap", archive(1, 1, {{0, 6, 0}, {4, 12, 1}})},
      {"short of the end", archive(1, 1, {{0, 4, 0}, {4, 8, 1}})},
      {"past the end", archive(1, 1, {{0, 4, 0}, {4, 16, 1}})},
      {"used block marked free", archive(1, 1, {{0, 4, 1}, {4, 12, 1}})},
      {"zero-size block", archive(2, 1, {{0, 4, 0}, {4, 0, 0}, {4, 12, 1}})},
      {"same address twice", archive(2, 0, {{0, 8, 0}, {0, 16, 0}})},
      {"counts beyond the bytes", archive(1, 0x7FFFFFFF, {{0, 4, 0}, {4, 12, 1}})},
      {"negative size", archive(0, 0, {}, -1)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    VXO065Heap heap("keep", 0x40, 8, false);
    heap.allocate(2, "t");
    EXPECT_FALSE(ReadInto(c.bytes, heap));
    EXPECT_STREQ(heap.QueryName(), "keep");  // unchanged
    EXPECT_EQ(Spans(heap.QueryUsedBlocks()), (Spanlist{{0, 2}}));
  }
}

// Random operations on small heaps, checked against a word-by-word model
// kept here: used blocks are exactly the live allocations, the two sets tile
// the region, no two free blocks touch, and every allocation lands where
// first fit, highest fit or the requested address says.
TEST(VXO065Heap, RandomisedAgainstAWordModel) {
  std::mt19937 rng(20240601);
  testing::internal::CaptureStderr();  // failed first fits dump the heap
  for (int round = 0; round < 40; ++round) {
    const bool even = round % 2 == 0;
    const SInt32 base = (round % 4 < 2) ? 0 : 0x3001 + round;
    VXO065Heap heap("rand", base, 200 + round, even);
    const SInt32 b = heap.QueryBaseAddress();
    const SInt32 size = heap.QuerySize();
    std::vector<int> owner(size, 0);  // 0 free, else the id of the block
    std::map<int, std::pair<SInt32, SInt32>> live;  // id -> {rel, size}
    int nextId = 1;

    auto freeRun = [&](SInt64 rel, SInt64 n) {
      if (rel < 0 || rel + n > size) return false;
      for (SInt64 i = rel; i < rel + n; ++i)
        if (owner[i] != 0) return false;
      return true;
    };
    auto take = [&](SInt32 rel, SInt32 n) {
      for (SInt32 i = rel; i < rel + n; ++i) owner[i] = nextId;
      live[nextId++] = {rel, n};
    };
    auto rounded = [&](SInt32 n) { return (even && (n & 1)) ? n + 1 : n; };

    for (int step = 0; step < 400; ++step) {
      const int op = int(rng() % 5);
      bool ok = false;
      if (op == 0 || op == 1) {  // allocate / allocatehigh
        const SInt32 n = SInt32(rng() % 24) + 1, need = rounded(n);
        SInt32 expect = -1;
        if (op == 0) {
          for (SInt32 r = 0; r + need <= size && expect < 0; ++r)
            if (freeRun(r, need)) expect = r;
        } else {
          for (SInt32 r = size - need; r >= 0 && expect < 0; --r)
            if (freeRun(r, need)) {
              // the top of the highest free run that holds it
              SInt32 top = r + need;
              while (top < size && owner[top] == 0) ++top;
              expect = top - need;
              // An even heap keeps the block's start even when the run
              // leaves room for that.
              if (even && (expect & 1) && expect > 0 && owner[expect - 1] == 0) --expect;
            }
        }
        const SInt32 got = op == 0 ? heap.allocate(n, "t", &ok) : heap.allocatehigh(n, "t", &ok);
        ASSERT_EQ(ok, expect >= 0) << "op " << op << " n " << n;
        if (ok) {
          ASSERT_EQ(got, b + expect);
          take(expect, need);
        } else {
          ASSERT_EQ(got, 0);
        }
      } else if (op == 2) {  // allocateAt
        const SInt32 rel = SInt32(rng() % (size + 4)) - 2, n = SInt32(rng() % 12) + 1;
        const SInt32 need = (even && ((rel + n) & 1)) ? n + 1 : n;
        const bool fits = freeRun(rel, need);
        const SInt32 got = heap.allocateAt(b + rel, n, "at", &ok);
        ASSERT_EQ(ok, fits) << "rel " << rel << " n " << n;
        if (ok) {
          ASSERT_EQ(got, b + rel);
          take(rel, need);
        }
      } else if (!live.empty() && op == 3) {  // free a live block
        auto it = std::next(live.begin(), rng() % live.size());
        heap.deallocate(b + it->second.first);
        for (SInt32 i = it->second.first; i < it->second.first + it->second.second; ++i) owner[i] = 0;
        live.erase(it);
      } else {  // free an address that may be no block's start: only a start frees
        const SInt32 rel = SInt32(rng() % size);
        auto it = live.begin();
        while (it != live.end() && it->second.first != rel) ++it;
        heap.deallocate(b + rel);
        if (it != live.end()) {
          for (SInt32 i = rel; i < rel + it->second.second; ++i) owner[i] = 0;
          live.erase(it);
        }
      }

      // The heap's books against the model.
      const auto used = heap.QueryUsedBlocks(), freeBlocks = heap.QueryFreeBlocks();
      ASSERT_EQ(used.size(), live.size());
      size_t u = 0;
      for (const auto& [id, span] : std::map<SInt32, SInt32>([&] {
             std::map<SInt32, SInt32> m;
             for (const auto& [i, s] : live) m[s.first] = s.second;
             return m;
           }())) {
        ASSERT_EQ(used[u].address, id);
        ASSERT_EQ(used[u].size, span);
        ++u;
      }
      std::vector<int> cover(size, 0);
      for (const auto* set : {&used, &freeBlocks})
        for (const Block& blk : *set) {
          ASSERT_GT(blk.size, 0);
          for (SInt32 i = blk.address; i < blk.address + blk.size; ++i) {
            ASSERT_TRUE(i >= 0 && i < size);
            ASSERT_EQ(cover[i]++, 0) << "overlap at " << i;
            ASSERT_EQ(blk.free, owner[i] == 0);
          }
        }
      for (SInt32 i = 0; i < size; ++i) ASSERT_EQ(cover[i], 1) << "hole at " << i;
      for (size_t f = 1; f < freeBlocks.size(); ++f)
        ASSERT_LT(freeBlocks[f - 1].address + freeBlocks[f - 1].size, freeBlocks[f].address)
            << "free neighbours not merged";
    }
  }
  testing::internal::GetCapturedStderr();
}
