/*
 * Tests how a processing host places plug-ins in numbered slots, defers memory frees during graph
 * edits, and passes rate, block size and server table calls on. A small host with an adjustable
 * resource answer and a real heap stands in for hardware. Instances are made by the fixture,
 * placed through their type or directly on the host, and deleted only after the host is gone.
 * Frees are collected while accumulation is nested and carried out at the last flush, after any
 * new tables have been installed.
 */
#include "hosting/VXOPlugInProcessingHost.h"

#include <gtest/gtest.h>

#include <memory>

#include "GraphTestPlugIns.h"
#include "hosting/VXOPlugInGraph.h"
#include "hosting/VXOPlugInVirtualProcessingHost.h"

namespace {

// A virtual host with a slot limit, an answer of its own to the resource
// check, and one heap whose frees it defers while its graph is edited.
class SmallHost : public VXOPlugInVirtualProcessingHost {
 public:
  // The heap starts at address 0 and is 0x100 long, which makes 0 a valid address. The slot limit
  // is an inherited member and can therefore only be set in the body.
  explicit SmallHost(VXOPlugInEnvironment* environment, int32_t maxPlugs = 32)
      : VXOPlugInVirtualProcessingHost(environment), fHeap("PM Heap", 0, 0x100, false) {
    fMaxNumberOfPlugs = maxPlugs;
  }
  int32_t CheckAvailableResources(VXOPlugIn*) override { return fResources; }
  // While a list is set, the heap records a free there instead of carrying it out. Setting it back
  // to null makes frees immediate again.
  void DoAccumulateDeallocations() override { fHeap.SetAccumulationList(&fDeallocationList); }
  void DoFlushDeallocations() override { fHeap.SetAccumulationList(nullptr); }
  void UpdateHostTables() override {
    VXOPlugInVirtualProcessingHost::UpdateHostTables();
    // Notes how many blocks are still in use once the new tables are in place, which lets a test
    // see whether memory was given back too early.
    fUsedBlocksAtUpdate = fHeap.QueryUsedBlocks().size();
  }

  VXO065Heap fHeap;
  int32_t fResources = kVXONoError;
  size_t fUsedBlocksAtUpdate = 0;
};

struct ProcessingHost : ::testing::Test {
  VXOPlugInEnvironment env;
  test::Group group{&env, 1};
  test::GraphType mono{&group, &env, 'gmon', 1, 1};
  std::unique_ptr<SmallHost> host = std::make_unique<SmallHost>(&env);
  std::vector<VXOPlugIn*> made;  // the tests own the instances they make

  ~ProcessingHost() override {
    // The host goes first because it still refers to the plug-ins placed on it. Only then are the
    // instances deleted, including those that were refused and never placed.
    host.reset();
    for (VXOPlugIn* p : made) p->Delete();
  }
  test::GraphPlugIn* Make() {
    made.push_back(mono.Make());
    return static_cast<test::GraphPlugIn*>(made.back());
  }

  // A plug-in placed on the host through its type, as the graph does it.
  test::GraphPlugIn* Place(int32_t expect = kVXONoError) {
    // The instance is recorded as owned before placement is tried, so a refused one is cleaned up
    // as well.
    test::GraphPlugIn* p = Make();
    EXPECT_EQ(mono.InstantiateOn(p, host.get()), expect);
    return p;
  }
  static int32_t SlotOf(VXOPlugIn* p) { return p->QueryInstanceData()->fInstanceNumber; }
};

}  // namespace

TEST_F(ProcessingHost, FullHostRefusesAndFreedSlotsAreReused) {
  std::vector<test::GraphPlugIn*> placed;
  for (int i = 0; i < 32; ++i) {
    placed.push_back(Place());
    EXPECT_EQ(SlotOf(placed.back()), i);
  }
  test::GraphPlugIn* extra = Make();
  // With all 32 slots taken, the test call and the real one give the same answer. The refused
  // plug-in must keep neither a host pointer nor instance data.
  EXPECT_EQ(host->TestInstantiatePlugin(extra), kVXONotEnoughSlots);
  EXPECT_EQ(host->InstantiatePlugin(extra), kVXONotEnoughSlots);
  EXPECT_EQ(extra->QueryPlugInHost(), nullptr);
  EXPECT_EQ(extra->QueryInstanceData(), nullptr);
  EXPECT_EQ(host->QueryNumberOfInstantiatedPlugs(), 32);

  // Slot 1 freed: the next instance takes it, not a new slot at the end.
  EXPECT_EQ(host->DeinstantiatePlugin(placed[1]), kVXONoError);
  EXPECT_EQ(placed[1]->QueryPlugInHost(), nullptr);
  EXPECT_EQ(host->QueryPlugInInSlot(1), nullptr);
  EXPECT_EQ(host->InstantiatePlugin(extra), kVXONoError);
  EXPECT_EQ(SlotOf(extra), 1);
  // Reusing slot 1 keeps the slot count at 32; appending would have gone past the limit.
  EXPECT_EQ(host->QueryNumberOfSlots(), 32);
  EXPECT_EQ(host->QueryEvents().back(), "instantiate 1");
}

TEST_F(ProcessingHost, PlacedWithoutResourcesKeepsSlotAndHost) {
  host->fResources = kVXONotEnoughRemoteMemory;
  // For this one error the plug-in stays on the host: it holds slot 0 and its host pointer but has
  // no instance data.
  test::GraphPlugIn* p = Place(kVXONotEnoughRemoteMemory);
  EXPECT_EQ(p->QueryPlugInHost(), host.get());
  EXPECT_EQ(p->QueryInstanceData(), nullptr);
  EXPECT_EQ(host->QueryPlugInInSlot(0), p);
  // Removal reports that there is no such plug-in, since there is no instance data, but it still
  // has to clear the slot and the host pointer. Otherwise the slot would stay occupied.
  EXPECT_EQ(host->DeinstantiatePlugin(p), kVXONoSuchPlugIn);
  EXPECT_EQ(host->QueryPlugInInSlot(0), nullptr);
  EXPECT_EQ(host->QueryNumberOfInstantiatedPlugs(), 0);
  EXPECT_EQ(p->QueryPlugInHost(), nullptr);

  // Any other refusal leaves the plug-in outside the host.
  host->fResources = kVXONotEnoughCycles;
  test::GraphPlugIn* q = Place(kVXONotEnoughCycles);
  EXPECT_EQ(q->QueryPlugInHost(), nullptr);
  EXPECT_EQ(host->QueryNumberOfInstantiatedPlugs(), 0);
}

TEST_F(ProcessingHost, RecordNamingAnotherPlugInsSlotChangesNothing) {
  test::GraphPlugIn* a = Place();
  test::GraphPlugIn* b = Place();
  VXOOpaqueInstanceData forged{};
  // The record handed to b names slot 0, which belongs to a. The host compares the slot's occupant
  // with the plug-in it was given, so neither placement changes.
  forged.fInstanceNumber = SlotOf(a);
  VXOOpaqueInstanceData* own = b->QueryInstanceData();
  b->SetInstanceData(&forged);
  EXPECT_EQ(host->DeinstantiatePlugin(b), kVXONoSuchPlugIn);
  EXPECT_EQ(host->QueryPlugInInSlot(0), a);
  EXPECT_EQ(host->QueryPlugInInSlot(1), b);
  EXPECT_EQ(b->QueryPlugInHost(), host.get());
  // Puts b's real record back, since the substitute is a local variable that ends with the test
  // while b is still on the host.
  b->SetInstanceData(own);
  EXPECT_EQ(host->DeinstantiatePlugin(nullptr), kVXONoSuchPlugIn);
}

TEST_F(ProcessingHost, DeferredFreesWaitForTheLastFlushAndTakeAddressZero) {
  // A heap based at 0 hands out 0 as a real block; success is not the address.
  int32_t first = -1, second = -1;
  ASSERT_TRUE(VXOPlugInProcessingHost::AllocateFromHeap(&host->fHeap, 8, "a", &first));
  EXPECT_EQ(first, 0);
  ASSERT_TRUE(VXOPlugInProcessingHost::AllocateHighFromHeap(&host->fHeap, 8, "b", &second));
  // Allocation from the top end gives 0x100 - 8 = 0xF8, while the ordinary call starts at the
  // bottom with 0.
  EXPECT_EQ(second, 0xF8);
  int32_t none = -1;
  EXPECT_FALSE(VXOPlugInProcessingHost::AllocateFromHeap(&host->fHeap, 0x1000, "c", &none));
  // A failed request overwrites the output with 0, which is also a valid address here. Callers
  // must therefore go by the returned boolean.
  EXPECT_EQ(none, 0);
  EXPECT_FALSE(VXOPlugInProcessingHost::AllocateFromHeap(nullptr, 1, "d", &none));

  host->AccumulateDeallocations();
  host->AccumulateDeallocations();
  host->AccumulateDeallocations();
  host->fHeap.deallocate(first);
  host->fHeap.deallocate(second);
  host->FlushDeallocations();
  host->FlushDeallocations();
  // Two of three levels have been flushed, so both blocks are still in use and listed. The one at
  // address 0 must be deferred and later freed like the other.
  EXPECT_EQ(host->fHeap.QueryUsedBlocks().size(), 2u);
  EXPECT_EQ(host->QueryDeallocationList().size(), 2u);
  host->FlushDeallocations();
  EXPECT_TRUE(host->fHeap.QueryUsedBlocks().empty());
  EXPECT_TRUE(host->QueryDeallocationList().empty());
  EXPECT_EQ(host->QueryDeallocationNesting(), 0);
}

TEST_F(ProcessingHost, MemoryFreedDuringAnEditReturnsOnlyAfterTheNewTables) {
  int32_t address = -1;
  ASSERT_TRUE(VXOPlugInProcessingHost::AllocateFromHeap(&host->fHeap, 4, "old code", &address));
  VXOPlugInGraph* graph = host->QueryGraph();
  graph->AccumulateChanges();
  // The free falls inside the edit, as when a plug-in is removed while the host may still be
  // running from the old tables. The block therefore has to stay in use until those tables are
  // replaced.
  host->fHeap.deallocate(address);
  graph->Connect(0, 0);
  EXPECT_EQ(host->QueryUpdateCount(), 0);
  graph->FlushChanges();
  EXPECT_EQ(host->QueryUpdateCount(), 1);
  EXPECT_EQ(host->fUsedBlocksAtUpdate, 1u);  // still held while the tables changed
  EXPECT_TRUE(host->fHeap.QueryUsedBlocks().empty());
}

TEST_F(ProcessingHost, RateAndBlockSizeReachPlacedPlugIns) {
  test::GraphPlugIn* p = Place();
  host->SetSampleRate(96000.0);
  EXPECT_EQ(p->QueryPlugInSampleRate(), 96000.0);
  EXPECT_EQ(host->QuerySampleRate(), 96000.0);
  // The buffer exists only once a block size is set, so callers must expect null before that.
  EXPECT_EQ(host->QueryAlwaysZeroBuffer(), nullptr);  // block size 0
  host->SetBlockSize(16);
  int32_t* zeros = host->QueryAlwaysZeroBuffer();
  ASSERT_NE(zeros, nullptr);
  for (int i = 0; i < 16; ++i) EXPECT_EQ(zeros[i], 0);
  // The two buffers must be separate: output that is thrown away into the bit bucket would
  // otherwise spoil the zeros read by unconnected inputs.
  EXPECT_NE(host->QueryBitBucketBuffer(), zeros);
}

TEST_F(ProcessingHost, ServerTableCallsTheHost) {
  // The table is a plain block of pointers, so its size fixes the number of entries. Adding or
  // removing one breaks the build here.
  static_assert(sizeof(VXOPlugInProcessingHostServerTable) == 53 * sizeof(void*), "53 entries");
  const auto* table = static_cast<const VXOPlugInProcessingHostServerTable*>(host->QueryServerTable());
  EXPECT_EQ(table, &VXOPlugInProcessingHost::gServerTable);
  EXPECT_EQ(host->QuerySelf(), host.get());
  EXPECT_STREQ(table->QueryDescription(host.get()), "Virtual DSP");
  EXPECT_STREQ(table->QueryGraphName(host.get()), "Virtual");
  EXPECT_EQ(table->QueryGraph(host.get()), host->QueryGraph());
  EXPECT_EQ(table->QueryLocalEndianness(host.get()), 1);
  EXPECT_EQ(table->QueryIsOnline(host.get()), 0);
  host->BringOnline();
  EXPECT_EQ(table->QueryIsOnline(host.get()), 1);
  // The values match the graph's numbering, 52 inputs plus 128 dynamic slots for always-zero and
  // the next slot for the bit bucket.
  EXPECT_EQ(table->QueryAlwaysZeroSlot(host.get()), 180);
  EXPECT_EQ(table->QueryBitBucketSlot(host.get()), 181);
  table->SetPluginEnvironment(host.get(), nullptr);
  EXPECT_EQ(host->QueryPluginEnvironment(), nullptr);

  // The base class can be created by itself and answers with neutral defaults. With no device
  // behind it, sending a packet returns an error instead of touching the null arguments.
  VXOPlugInProcessingHost base;
  EXPECT_STREQ(base.QueryDescription(), "n/a");
  EXPECT_EQ(base.QueryHostEndianness(), kVXOUnspecifiedEndian);
  EXPECT_EQ(base.QueryAlwaysZeroSlot(), 0);
  EXPECT_EQ(base.SendPacket(0, nullptr, nullptr, 0, nullptr), kVXONoHostAvailable);
  EXPECT_STREQ(base.GetFactoryName(), "VXOPlugInProcessingHost");
}
