/*
 * Runs a plug-in host for one box DSP against a simulated box and compares the two sides: what the
 * host books in heaps, slots and cycles, and what frames and packages the box receives. A plug-in
 * goes from Make through its type's InstantiateOn to an instance record, route and run tables
 * travel with UpdateHostTables, and DeinstantiatePlugin gives the blocks back. Tests call
 * ClearFrames ahead of a step so that the frame list covers that step alone. The model services
 * pointer is set outside the host, so the tests that set it also clear it.
 */
#include "hosting/VXOPlugIn065ProcessingHost.h"

#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

#include "BoxHostFixture.h"
#include "boxaccess/VXODSPTransport.h"
#include "boxaccess/VXOMeters.h"
#include "framework/QVArchiver.h"
#include "hosting/VXOHostModelServices.h"
#include "hosting/VXOSHARCEmitters.h"
#include "hosting/VXOSHARCLoader.h"

namespace {

using vxo::sim::BoxDSP;
using vxo::sim::DSPRoutineCall;

// A test type whose box DSP code is one of the bundle's object files.
using DSPType = test::ObjectFileType<1>;

// Reduces the frames to their codes in sending order, so that one comparison checks kind, count
// and order together. A frame too many fails as surely as a missing one.
std::vector<UInt32> Codes(const std::vector<vxo::sim::FcpFrame>& frames) {
  std::vector<UInt32> out;
  for (const auto& f : frames) out.push_back(f.Code());
  return out;
}

class Host065 : public test::BoxHostFixture<VXOPlugIn065ProcessingHost, DSPType> {
 protected:
  // The box has to be running before its unique id can be read from the connection, and the host
  // is built from that id. The 1 selects the box's DSP 1, the same DSP the tests look at with
  // MainDSP(1). Setting 48000 fixes the cycle budget that later checks count on.
  void StartBox() {
    Start("TRV-8:1");
    box = machine.boxes[0].get();
    uid = UInt32(VXOGetUniqueID(connection, 0));
    host = std::make_unique<VXOPlugIn065ProcessingHost>(&env, uid, 1);
    host->BringOnline();
    host->SetSampleRate(48000.0);
  }

  DSPType strip{&group, &env, 'dstr', "VXOStripMono065.vxoobj"};
  DSPType abs{&group, &env, 'dabs', "Abs.vxoobj"};  // 28 cycles: 32 fit
  // Borrowed from machine, which owns the box. It stays null in tests that call Start themselves
  // instead of StartBox.
  vxo::sim::Box* box = nullptr;
  UInt32 uid = 0;
};

TEST_F(Host065, ReadsTheMemoryMapIntoItsHeaps) {
  StartBox();
  EXPECT_TRUE(host->QueryHardwareParamsInited());
  EXPECT_EQ(host->QueryDMHeap()->QueryBaseAddress(), 0xA000);
  // The heap covers 0x8000 up to but not including 0x9800, which is 0x1800 or 6144 words.
  EXPECT_EQ(host->QueryPMHeap()->QuerySize(), 0x9800 - 0x8000);
  EXPECT_EQ(host->QueryExtHeap()->QueryBaseAddress(), 0x120000);
  // The table lies just below the data heap: 0x9F00 to 0xA000 is 256 words, and 32 slots of 6
  // words take 192 of them.
  EXPECT_EQ(host->QueryInstanceTableBaseAddress(), 0x9F00);
  EXPECT_EQ(host->QueryTotalCycles(), 1250);
  host->SetSampleRate(44100.0);
  // The budget falls as the rate rises: 1250 * 48000 / 44100 is 1360.5, and the fraction is
  // dropped.
  EXPECT_EQ(host->QueryTotalCycles(), 1360);
  EXPECT_STREQ(host->QueryDescription(), "DSP 1");
  // Slot 0 is a real slot, so a null record has to answer with -1.
  EXPECT_EQ(host->QuerySlotNumberFromInstanceData(nullptr), -1);
}

TEST_F(Host065, InstantiateLoadsImplementationThenInstanceAndGraphChangesLoadTheRoutine) {
  StartBox();
  VXOPlugIn* a = Make(strip);
  ASSERT_EQ(strip.InstantiateOn(a, host.get()), kVXONoError);
  // Package to the queue and 29, entries and 34; instance package and 29, record and 33.
  EXPECT_EQ(Codes(box->Frames()), (std::vector<UInt32>{kVXOFCPPackageUpload, kVXOKernoLoadImplementation,
                                                       kVXOFCPPackageUpload, kVXOKernoInstantiate}));
  VXOOpaqueInstanceData* r = a->QueryInstanceData();
  ASSERT_NE(r, nullptr);
  const auto& tuple = host->QueryImplementations()[0];
  EXPECT_EQ(tuple.refCount, 1);
  EXPECT_NE(tuple.cba, 0);
  // The process address comes from the implementation, so instances of one type run the same code
  // and differ in their data.
  EXPECT_EQ(r->mInstanceProcessAddr, tuple.pa);
  EXPECT_NE(r->fDMBaseAddress, 0);
  BoxDSP dsp = box->MainDSP(1);
  EXPECT_EQ(dsp.RejectedPackages(), 0u);
  ASSERT_EQ(dsp.Implementations().size(), 1u);
  EXPECT_EQ(dsp.Implementations()[0].entries[0], UInt32(tuple.pa));
  ASSERT_EQ(dsp.Instances().count(UInt32(r->fDMBaseAddress)), 1u);
  // The box files the instance under its data memory base and receives 7 words, not the eighteen
  // of the host's own record.
  EXPECT_EQ(dsp.Instances().at(UInt32(r->fDMBaseAddress)).record.size(), 7u);

  // A second instance of the type: no second implementation.
  VXOPlugIn* b = Make(strip);
  box->ClearFrames();
  ASSERT_EQ(strip.InstantiateOn(b, host.get()), kVXONoError);
  // The missing implementation upload is the point here: the code is already on the DSP, so the
  // host raises the reference count to 2 and sends the instance alone.
  EXPECT_EQ(Codes(box->Frames()), (std::vector<UInt32>{kVXOFCPPackageUpload, kVXOKernoInstantiate}));
  EXPECT_EQ(host->QueryImplementations()[0].refCount, 2);

  // Graph change: b runs before a; the routine package and the call words with 36.
  box->ClearFrames();
  const int32_t slotA = r->mInstanceSlotNumber, slotB = b->QueryInstanceData()->mInstanceSlotNumber;
  // Each table opens with its own entry count, which is also passed as the second argument of the
  // setter. The run table lists slot numbers, with the slot that runs first in front.
  const int32_t in[] = {1, 4, 20}, out[] = {1, 30, 2}, run[] = {2, slotB, slotA};
  host->SetInputRouteTable(in, 1);
  host->SetOutputRouteTable(out, 1);
  host->SetRunOrderTable(run, 2);
  // The three tables take effect together here: one routine package and one change of the run
  // calls cover them all.
  host->UpdateHostTables();
  EXPECT_EQ(Codes(box->Frames()), (std::vector<UInt32>{kVXOFCPPackageUpload, kVXOKernoModifyRunCalls}));
  dsp = box->MainDSP(1);
  ASSERT_NE(dsp.RunCalls(), nullptr);
  const int32_t routine = host->QueryCurrentRunRoutine();
  EXPECT_EQ(dsp.RunCalls()->run, UInt32(routine));
  EXPECT_EQ(dsp.StrayRunCalls(), 0u);
  const VXOOpaqueInstanceData* rb = b->QueryInstanceData();
  // A call carries the process address, the slot's entry in the instance table and the data
  // offset. Entries are 6 words apart, so slot 1 would be at 0x9F06. The order must follow the run
  // table, not the order of placement.
  EXPECT_EQ(dsp.RoutineCalls(UInt32(routine)),
            (std::vector<DSPRoutineCall>{{UInt32(rb->mInstanceProcessAddr), UInt32(0x9F00 + 6 * slotB),
                                          UInt32(rb->mInstanceDataOffset)},
                                         {UInt32(r->mInstanceProcessAddr), UInt32(0x9F00 + 6 * slotA),
                                          UInt32(r->mInstanceDataOffset)}}));
  // At the top of program memory.
  const auto used = host->QueryPMHeap()->QueryUsedBlocks();
  // Block addresses count from the heap's base, which is why the base is added. The check takes
  // the last used block as the highest one, and its end must meet the end of the heap with no gap.
  EXPECT_EQ(used.back().address + used.back().size + host->QueryPMHeap()->QueryBaseAddress(),
            host->QueryPMHeap()->QueryBaseAddress() + host->QueryPMHeap()->QuerySize());

  // A parameter change: a block and 35.
  box->ClearFrames();
  const UInt32 words[3] = {7, 0x3F800000, 1};
  EXPECT_EQ(host->SendPacket(0, a, r, 3, words), 0);
  EXPECT_EQ(Codes(box->Frames()), (std::vector<UInt32>{kVXOKernoParameterPacket}));
  ASSERT_FALSE(box->MainDSP(1).ParameterPackets().empty());
  // Offline: 6 and nothing sent.
  box->ClearFrames();
  // The host remains offline for the removals below, and they still return 0 because the box
  // itself is present. With the box gone, the same call gives kVXOErrNoDevice.
  host->BringOffline();
  EXPECT_EQ(host->SendPacket(0, a, r, 3, words), kVXONoHostAvailable);
  EXPECT_TRUE(box->Frames().empty());

  // Removing both frees the implementation and resets its number.
  EXPECT_EQ(host->DeinstantiatePlugin(a), 0);
  // The other instance still runs this code, so the first removal may only lower the count from 2
  // to 1. The blocks go with the last user.
  EXPECT_EQ(host->QueryImplementations()[0].refCount, 1);
  EXPECT_EQ(host->DeinstantiatePlugin(b), 0);
  // The entry stays in the list after its last user is gone, with -1 marking it as holding no
  // slot.
  EXPECT_EQ(host->QueryImplementations()[0].slot, -1);
  EXPECT_EQ(host->QueryUsedCodeSpace(), 0);
  EXPECT_EQ(host->QueryUsedNarrowMemory(), 0);
  EXPECT_EQ(host->QueryUsedCycles(), 0);
}

TEST_F(Host065, RoutinesSwapWithTwoInMemoryAndTheEmptyGraphRoutineIsPlacedAtTheTop) {
  StartBox();
  // A table with a count of zero, used for inputs, outputs and run order alike.
  const int32_t none[] = {0};
  VXO065Heap* pm = host->QueryPMHeap();
  // An absolute address one past the last word of program memory, from which the routine addresses
  // below are counted down.
  const int32_t top = pm->QueryBaseAddress() + pm->QuerySize();
  int32_t addresses[3];
  for (int k = 0; k < 3; ++k) {
    host->SetInputRouteTable(none, 0);
    host->SetOutputRouteTable(none, 0);
    host->SetRunOrderTable(none, 0);
    // Setting the tables again makes a fresh routine even though their contents are the same, so
    // three rounds give three different addresses.
    host->UpdateHostTables();
    addresses[k] = host->QueryCurrentRunRoutine();
  }
  // 13 instructions, 14 words on the even heap; each new one is placed
  // before the one two back is freed.
  EXPECT_EQ(addresses[0], top - 14);
  EXPECT_EQ(addresses[1], top - 28);
  // In the third round the blocks at top - 14 and top - 28 are both still held, so the new routine
  // goes to top - 42, and after that top - 14 is freed. Freeing first would have put it back at
  // top - 14.
  EXPECT_EQ(addresses[2], top - 42);
  // The oldest routine's block must be gone by now, or each graph change would use up another 14
  // words.
  for (const auto& b : pm->QueryUsedBlocks()) EXPECT_NE(b.address + pm->QueryBaseAddress(), addresses[0]);
  EXPECT_EQ(host->QueryPreviousRunRoutine(), addresses[1]);
  BoxDSP dsp = box->MainDSP(1);
  EXPECT_EQ(dsp.RunCallHistory().size(), 3u);
  EXPECT_EQ(dsp.StrayRunCalls(), 0u);
  EXPECT_TRUE(dsp.RoutineCalls(UInt32(addresses[2])).empty());
  // The routine delivered is the 78-byte one.
  const int32_t none8[] = {0};
  VXOCompiledRunRoutine empty = VXOCompile065RunRoutine(none8, none8, {}, 8);
  for (int32_t i = 0; i < 13; ++i) {
    uint64_t w = 0;
    // An instruction is 6 bytes with the first byte most significant, giving a 48-bit word.
    // Instruction 12 is read from bytes 72 to 77, the last of the 78.
    for (int b = 0; b < 6; ++b) w = w << 8 | empty.code[size_t(6 * i + b)];
    EXPECT_EQ(dsp.ProgramWord(UInt32(addresses[2] + i)), w) << i;
  }
}

TEST_F(Host065, AFullProgramMemoryKeepsTheRunningRoutine) {
  StartBox();
  const int32_t none[] = {0};
  host->SetOutputRouteTable(none, 0);
  host->UpdateHostTables();
  const int32_t running = host->QueryCurrentRunRoutine();
  // Zero means that no routine is loaded, and the comparison further down would then pass without
  // proving anything.
  ASSERT_NE(running, 0);
  // Fill the rest of program memory.
  while (host->QueryPMHeap()->CanAllocate(2)) host->QueryPMHeap()->allocate(2, "filler");
  // No two free words are left at this point, so the 14 words of a new routine cannot be placed.
  box->ClearFrames();
  host->SetOutputRouteTable(none, 0);
  host->UpdateHostTables();
  EXPECT_EQ(host->QueryCurrentRunRoutine(), running);
  // A failed update must not move the current routine into the previous place, since a later
  // update would then free code that is still running.
  EXPECT_EQ(host->QueryPreviousRunRoutine(), 0);
  EXPECT_TRUE(box->Frames().empty());  // nothing loaded at address 0
}

TEST_F(Host065, ThirtySecondPlugInIsTheLastSlot) {
  StartBox();
  // At 28 cycles apiece, 32 instances need 896 of the 1250 available. The refusal of the next one
  // is therefore due to the slots and not to the cycle budget.
  for (int32_t k = 0; k < 32; ++k) EXPECT_EQ(abs.InstantiateOn(Make(abs), host.get()), kVXONoError) << k;
  EXPECT_EQ(abs.InstantiateOn(Make(abs), host.get()), kVXONotEnoughSlots);
  EXPECT_EQ(box->MainDSP(1).Instances().size(), 32u);
}

TEST_F(Host065, AbsentBoxPlacesNothingAtZeroAndTheMapIsReadOnArrival) {
  Start("");
  // There is no box to ask for an id, so one is made up. The constructor has to cope with a memory
  // map it cannot read.
  host = std::make_unique<VXOPlugIn065ProcessingHost>(&env, 0x08000001, 1);
  EXPECT_FALSE(host->QueryHardwareParamsInited());
  // The heaps do not exist until the map has been read, so callers need to allow for null here.
  EXPECT_EQ(host->QueryDMHeap(), nullptr);
  VXOPlugIn* p = Make(strip);
  EXPECT_EQ(strip.InstantiateOn(p, host.get()), kVXONotEnoughRemoteMemory);  // placed, not loaded
  EXPECT_EQ(p->QueryInstanceData(), nullptr);
  // The failed placement left nothing registered, so there is no instance to remove.
  EXPECT_EQ(host->DeinstantiatePlugin(p), kVXONoSuchPlugIn);
}

}  // namespace

namespace {

TEST_F(Host065, AFailedAllocationGivesBackWhatTheInstantiationTook) {
  StartBox();
  // Data memory full: the implementation's code fits, its data does not.
  VXO065Heap* dm = host->QueryDMHeap();
  while (dm->CanAllocate(2)) dm->allocate(2, "filler");
  // Counted before the attempt, so that a code block left behind by the failure would show as one
  // more.
  const size_t pmBlocks = host->QueryPMHeap()->QueryUsedBlocks().size();
  VXOPlugIn* p = Make(strip);
  box->ClearFrames();
  // Calls the host's own step instead of going through strip.InstantiateOn, so giving the blocks
  // back is up to this method alone.
  EXPECT_EQ(host->DoConcreteInstantiation(0, p), kVXONotEnoughRemoteMemory);
  EXPECT_EQ(p->QueryInstanceData(), nullptr);
  EXPECT_EQ(host->QueryPMHeap()->QueryUsedBlocks().size(), pmBlocks);
  ASSERT_EQ(host->QueryImplementations().size(), 1u);
  EXPECT_EQ(host->QueryImplementations()[0].refCount, 0);
  // All memory must be secured before anything is sent. Otherwise the box would hold code in words
  // the host has since given back.
  EXPECT_TRUE(box->Frames().empty());
  EXPECT_EQ(host->QueryUsedCodeSpace(), 0);
}

}  // namespace

namespace {

TEST_F(Host065, ReadingTheMapAgainKeepsTheBlocksInstancesOwn) {
  StartBox();
  VXOPlugIn* p = Make(strip);
  ASSERT_EQ(strip.InstantiateOn(p, host.get()), kVXONoError);
  const auto dm = host->QueryDMHeap()->QueryUsedBlocks();
  const auto pm = host->QueryPMHeap()->QueryUsedBlocks();
  // Builds the heaps from the map again while p still owns blocks in them. The blocks have to be
  // carried over, or the memory could be handed to a second instance.
  host->InitDSPParamsFromHardware(0);  // as on the box's arrival
  EXPECT_EQ(host->QueryDMHeap()->QueryUsedBlocks().size(), dm.size());
  EXPECT_EQ(host->QueryPMHeap()->QueryUsedBlocks().size(), pm.size());
  EXPECT_EQ(host->DeinstantiatePlugin(p), 0);
  // The removal frees by the addresses in the record, so an empty heap shows that the blocks were
  // carried over at the same places.
  EXPECT_TRUE(host->QueryDMHeap()->QueryUsedBlocks().empty());
}

TEST_F(Host065, PrintsTheRecordOneWordALine) {
  Start("");
  host = std::make_unique<VXOPlugIn065ProcessingHost>(&env, 0x01000007, 0);
  auto printed = [&](VXOOpaqueInstanceData* data) { return test::Printed(host.get(), data); };
  // A null record must not be read; it says so instead.
  EXPECT_EQ(printed(nullptr), "NULL Instance Data!\n");
  // The values follow the order of the record's fields, which is also the order of printing. The
  // box id comes out in hexadecimal without a prefix and the rest in decimal: 0xA010 is printed as
  // 40976.
  VXOOpaqueInstanceData r = {5,     0x01000007, 1,     0xA010, 0x8020, 0x120000, 0,      0xA100, 4,
                             0x8400, 0x8480,    5,     2,      0xA010, 0x8020,   0x120000, 0x8100, 0x8140};
  EXPECT_EQ(printed(&r),
            "fInstanceNumber: 5\n"
            "fBoxUniqueId: 1000007\n"
            "fDSPNumber: 1\n"
            "fDMBaseAddress: 40976\n"
            "fPMBaseAddress: 32800\n"
            "fExtBaseAddress: 1179648\n"
            "fExtLLBaseAddress: 0\n"
            "fMeterBlockAddress: 41216\n"
            "fMeterBlockWords: 4\n"
            "fInstanceProcess16Addr: 33792\n"
            "fInstanceProcess256Addr: 33920\n"
            "mInstanceSlotNumber: 5\n"
            "mInstanceImplementationOffset: 2\n"
            "mInstanceDataOffset: 40976\n"
            "mInstanceWideDataOffset: 32800\n"
            "mInstanceExternDataOffset: 1179648\n"
            "mInstanceProcessAddr: 33024\n"
            "mInstanceCommandAddr: 33088\n");
}

}  // namespace

TEST_F(Host065, LoadIsWhatTheBoxReportsForItsDSP) {
  StartBox();
  box->SetQuad(0x20D, 0x00010000);  // DSP 1's load count: 65536
  const double load = host->QueryLoad();
  // Exact equality of two doubles is right here, because the host is expected to pass the box's
  // figure on unchanged.
  EXPECT_EQ(load, VXOBoxQueryNthDSPLoad(0, 1));  // scaled by the rate the clock code sets
  VXOPlugIn065ProcessingHost absent(&env, 0x0BADBEEF, 1);
  // An id that matches no box gives a load of zero and no error.
  EXPECT_EQ(absent.QueryLoad(), 0.0);
}

namespace {

// A plug-in removed while its box is away keeps its blocks and books (the
// box may still run it); when the box is back they are all given back,
// not carried into the heaps read anew.
TEST_F(Host065, APlugInRemovedWhileTheBoxIsAwayGivesItsBlocksBackWhenTheBoxReturns) {
  StartBox();
  EXPECT_EQ(host->QueryLocalEndianness(), 0);
  VXOPlugIn* p = Make(strip);
  ASSERT_EQ(strip.InstantiateOn(p, host.get()), kVXONoError);
  ASSERT_GT(host->QueryUsedCycles(), 0);
  box->Depart();
  // One nanosecond beyond the grace period, so that the departure is no longer within it when the
  // events are served.
  vxo::clock::Advance(vxo::iokit::kDepartureGraceNanos + 1);
  ASSERT_TRUE(ServeUntil(2));
  host->BringOffline();
  // The call reports an error, yet the removal is remembered: the test does not repeat it, and the
  // blocks are still released once the box is back.
  EXPECT_EQ(host->DeinstantiatePlugin(p), kVXOErrNoDevice);
  EXPECT_GT(host->QueryBlocksKeptForTheBox(), 0u);
  EXPECT_FALSE(host->QueryDMHeap()->QueryUsedBlocks().empty());
  box->Arrive();
  ASSERT_TRUE(ServeUntil(3));
  // The kept blocks are settled while the heaps are read anew, before the host goes online and
  // could place something else.
  host->ReinitFromHardware();  // as the model does on the box's arrival
  host->BringOnline();
  EXPECT_EQ(host->QueryBlocksKeptForTheBox(), 0u);
  EXPECT_TRUE(host->QueryDMHeap()->QueryUsedBlocks().empty());
  EXPECT_TRUE(host->QueryPMHeap()->QueryUsedBlocks().empty());
  EXPECT_TRUE(host->QueryExtHeap()->QueryUsedBlocks().empty());
  EXPECT_EQ(host->QueryUsedCycles(), 0);
  EXPECT_EQ(host->QueryUsedCodeSpace(), 0);
  EXPECT_EQ(host->QueryUsedNarrowMemory(), 0);
}

}  // namespace

namespace {

// The backing data as a test gives it: two input paths, two mix busses
// and one processing path.
class ModelNames : public VXOHostModelServices {
 public:
  const char* InputPathName(UInt32, int32_t n, bool) override { return Pick(fInputs, 2, n); }
  const char* OutputPathName(UInt32, int32_t, bool) override { return nullptr; }
  const char* MixBusName(UInt32, int32_t n) override { return Pick(fBusses, 2, n); }
  const char* ProcessingPathName(UInt32, int32_t n) override { return Pick(fProcessing, 1, n); }
  void ConsoleStateChanged() override { changes++; }
  int changes = 0;

 private:
  // Any index outside 0 to count - 1 gives null, which the host passes on as having no name.
  static const char* Pick(const char* const* names, int32_t count, int32_t n) {
    return n >= 0 && n < count ? names[n] : nullptr;
  }
  const char* const fInputs[2] = {"Mic 1", "Mic 2"};
  const char* const fBusses[2] = {"Mix 1", "Mix 2"};
  const char* const fProcessing[1] = {"DSP 1"};
};

TEST_F(Host065, StaticNamesAreTheBoxPathsThenItsMixBusses) {
  StartBox();
  EXPECT_EQ(host->QueryNthStaticInputName(0), nullptr);  // no backing data yet
  ModelNames names;
  VXOSetHostModelServices(&names);
  EXPECT_STREQ(host->QueryNthStaticInputName(1), "Mic 2");
  // The two input paths use up indexes 0 and 1, so 2 becomes bus 0 and 3 becomes bus 1. Index 4
  // lies past both lists.
  EXPECT_STREQ(host->QueryNthStaticInputName(2), "Mix 1");
  EXPECT_STREQ(host->QueryNthStaticInputName(3), "Mix 2");
  EXPECT_EQ(host->QueryNthStaticInputName(4), nullptr);
  // Outputs are named after processing paths. OutputPathName returns null in this model, so the
  // name cannot have come from there.
  EXPECT_STREQ(host->QueryNthStaticOutputName(0), "DSP 1");
  EXPECT_EQ(host->QueryNthStaticOutputName(1), nullptr);
  // The names object is local to the test, so the pointer to it has to be cleared before it goes
  // out of scope.
  VXOSetHostModelServices(nullptr);
}

}  // namespace

namespace {

// Placing and removing a plug-in and sending its parameters change the
// console state; a query does not.
TEST_F(Host065, PlacingRemovingAndParametersMarkTheConsoleStateChanged) {
  StartBox();
  ModelNames model;
  VXOSetHostModelServices(&model);
  VXOPlugIn* p = Make(strip);
  ASSERT_EQ(strip.InstantiateOn(p, host.get()), kVXONoError);
  // One change for the whole placement, although an implementation and an instance were both
  // loaded.
  EXPECT_EQ(model.changes, 1);
  UInt32 words[2] = {1, 2};
  EXPECT_EQ(host->SendPacket(0, p, p->QueryInstanceData(), 2, words), 0);
  EXPECT_EQ(model.changes, 2);
  EXPECT_EQ(host->SendQueryCommandPacket(0, p, p->QueryInstanceData(), 2, words), 0);
  EXPECT_EQ(model.changes, 2);
  host->BringOffline();
  EXPECT_EQ(host->SendPacket(0, p, p->QueryInstanceData(), 2, words), kVXONoHostAvailable);
  // A packet refused because the host is offline changed nothing and is not counted. The card's
  // host counts it all the same.
  EXPECT_EQ(model.changes, 2);
  EXPECT_EQ(host->DeinstantiatePlugin(p), 0);
  EXPECT_EQ(model.changes, 3);
  VXOSetHostModelServices(nullptr);
}

}  // namespace

// Meter reads start at the word asked for (a mixer's inputs lie from word
// 8 of its block), as on the card.
TEST_F(Host065, MeterReadsStartAtTheOffset) {
  StartBox();
  const UInt32 block = 0x120040;
  // Every word holds its own index above 0x100, so a read from the wrong start shows at once:
  // offset 8 must give 0x108.
  for (UInt32 i = 0; i < 12; i++) box->SetQuad(block + i, 0x100 + i);
  // A record filled in by hand is enough, since the read needs the box id, the block's address and
  // its length. No plug-in is passed either.
  VXOOpaqueInstanceData r = {};
  r.fBoxUniqueId = host->QueryBoxUID();
  r.fMeterBlockAddress = int32_t(block);
  r.fMeterBlockWords = 12;
  UInt32 words[3] = {};
  ASSERT_EQ(host->QueryMeterData(nullptr, &r, 8, 3, words), 0);
  EXPECT_EQ(words[0], 0x108u);
  EXPECT_EQ(words[2], 0x10Au);
  // A negative offset would reach in front of the block and is refused.
  EXPECT_EQ(host->QueryMeterData(nullptr, &r, -1, 3, words), kVXONoHostAvailable);
}

// A placed instance's record travels as its eighteen words; one that was
// never placed (no process address) reads back as none.
TEST_F(Host065, InstanceRecordsArchiveAsTheirEighteenWords) {
  StartBox();
  VXOOpaqueInstanceData placed = {5,     0x01000007, 1,     0xA010, 0x8020, 0x120000, 0,      0xA100, 4,
                                  0x8400, 0x8480,    5,     2,      0xA010, 0x8020,   0x120000, 0x8100, 0x8140};
  VXOOpaqueInstanceData unplaced = placed;
  unplaced.mInstanceProcessAddr = 0;
  // Both output formats are written. The reader below is given false each time, even for the
  // stream written with true.
  for (bool binary : {true, false}) {
    QVMemoryStream out(0);
    {
      // The inner scope ends the writing archiver before the stream is read, so whatever it writes
      // on destruction is already in the buffer.
      QVArchiver a(binary, &out, false, nullptr);
      host->ArchiveInstanceData(&a, &placed);
      host->ArchiveInstanceData(&a, &unplaced);
      host->ArchiveInstanceData(&a, nullptr);
    }
    QVMemoryStream in(out.GetBuffer(false), out.GetStreamLength());
    QVArchiver a(false, &in, true, nullptr);
    VXOOpaqueInstanceData* back[3] = {};
    // Records come back in the order they were written. The unplaced and the null one still take
    // their turn in the stream, or the reads after them would be out of step.
    for (auto*& r : back) host->UnarchiveInstanceData(&a, r);
    ASSERT_NE(back[0], nullptr);
    EXPECT_EQ(std::memcmp(back[0], &placed, sizeof placed), 0);
    EXPECT_EQ(back[1], nullptr);
    EXPECT_EQ(back[2], nullptr);
    // UnarchiveInstanceData allocates the record and the caller owns it. The other two are null
    // and need no delete.
    delete back[0];
  }
}
