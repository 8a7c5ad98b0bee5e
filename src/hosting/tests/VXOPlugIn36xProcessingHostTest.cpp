/*
 * Runs the host for a box's 7k card DSP, partly against a simulated card and partly with no box,
 * where built-in default sizes apply. Placement, parameters and run routines follow the same calls
 * as on the box DSP, while the tests pin down what is particular to the card: names, hexadecimal
 * printing, one heap for code and wide data, and placement that is counted even offline. Several
 * tests read the card's table again in mid-use, which must not lose blocks or deferred frees.
 * StartCard gives an online host; the tests without a box build their own.
 */
#include "hosting/VXOPlugIn36xProcessingHost.h"

#include <cstdio>
#include <memory>
#include <string>

#include "BoxHostFixture.h"
#include "boxaccess/VXODSPTransport.h"
#include "hosting/VXOHostModelServices.h"
#include "hosting/VXOPlugInGraph.h"

namespace {

using test::Printed;

// A test type whose 7k card code is one of the bundle's object files.
using CardType = test::ObjectFileType<9>;

// A package with needs of the test's choosing, and a type that offers it as
// its card code (or offers no card code).
class NeedsPackage : public VXORemoteImplementationPackage {
 public:
  // Apart from cycles, each kind of memory has two figures: what the implementation takes once and
  // what one instance adds. The cases below fill this by position, so the order of the fields
  // matters.
  struct Needs {
    int32_t code, wide, instanceWide, narrow, instanceNarrow, external, instanceExternal, ll, instanceLL, cycles;
  };
  explicit NeedsPackage(const Needs& n) {
    fCode = n.code;
    fWide = n.wide;
    fInstanceWide = n.instanceWide;
    fNarrow = n.narrow;
    fInstanceNarrow = n.instanceNarrow;
    fExternal = n.external;
    fInstanceExternal = n.instanceExternal;
    fExternalLL = n.ll;
    fInstanceExternalLL = n.instanceLL;
    fCycles = n.cycles;
  }
};

class NeedsType : public test::GraphType {
 public:
  // A null needs pointer makes a type without card code, for which Create36xPackage returns null.
  NeedsType(VXOPlugInTypeGroup* group, VXOPlugInEnvironment* env, OSType sig, const NeedsPackage::Needs* needs)
      : test::GraphType(group, env, sig, 1, 1), fPackage(needs != nullptr ? new NeedsPackage(*needs) : nullptr) {}
  // The package belongs to the type. Create36xPackage hands out this same pointer on every call,
  // so it is valid for as long as the type lives.
  ~NeedsType() override { delete fPackage; }
  VXORemoteImplementationPackage* Create065Package() override { return nullptr; }
  VXORemoteImplementationPackage* Create36xPackage() override { return fPackage; }
  NeedsPackage* fPackage;
};

class Host36x : public test::BoxHostFixture<VXOPlugIn36xProcessingHost, CardType> {
 protected:
  // Hides the fixture's Make that takes a type, which is why tests that need another type call
  // BoxHostFixture::Make by its full name.
  VXOPlugIn* Make() { return BoxHostFixture::Make(strip); }
  // Sets no sample rate, so the host keeps its default cycle budget. The card's host is made with
  // index 0.
  void StartCard() {
    Start("TRV-8:1:card=1");
    box = machine.boxes[0].get();
    host = std::make_unique<VXOPlugIn36xProcessingHost>(&env, UInt32(VXOGetUniqueID(connection, 0)), 0);
    host->BringOnline();
  }
  CardType strip{&group, &env, 'cstr', "VXOStripMono065.vxoobj"};
  CardType abs{&group, &env, 'cabs', "Abs.vxoobj"};
  vxo::sim::Box* box = nullptr;
};

// The model's backing data as a test gives it: "In n" and "Out n", with a
// "HW" prefix for the hardware names, for two paths each.
class TwoPathNames : public VXOHostModelServices {
 public:
  const char* InputPathName(UInt32, int32_t n, bool hw) override { return Name(fIn, n, hw); }
  const char* OutputPathName(UInt32, int32_t n, bool hw) override { return Name(fOut, n, hw); }
  const char* MixBusName(UInt32, int32_t) override { return nullptr; }
  const char* ProcessingPathName(UInt32, int32_t) override { return nullptr; }
  void ConsoleStateChanged() override { changes++; }
  int changes = 0;

 private:
  // The plain names come first and the hardware names two places later: path 1 with hw set is
  // index 3, "HW In 2".
  static const char* Name(const char* const (&names)[4], int32_t n, bool hw) {
    return n >= 0 && n < 2 ? names[n + (hw ? 2 : 0)] : nullptr;
  }
  const char* const fIn[4] = {"In 1", "In 2", "HW In 1", "HW In 2"};
  const char* const fOut[4] = {"Out 1", "Out 2", "HW Out 1", "HW Out 2"};
};

TEST_F(Host36x, NamesItsChannelsAndReportsItsLoads) {
  StartCard();
  EXPECT_STREQ(host->QueryNthStaticInputName(0), "DAW 01");
  // The host names the first 18 channels itself, numbering from one with two digits, so index 17
  // is "DAW 18".
  EXPECT_STREQ(host->QueryNthStaticInputName(17), "DAW 18");
  EXPECT_STREQ(host->QueryNthStaticOutputName(0), "FW 01");
  EXPECT_STREQ(host->QueryNthStaticOutputHWName(17), "FW 18");
  EXPECT_STREQ(host->QueryNthStaticInputHWName(9), "DAW 10");
  EXPECT_EQ(host->QueryNthStaticInputName(18), nullptr);  // no backing data yet
  EXPECT_EQ(host->QueryNthStaticInputName(-1), nullptr);
  TwoPathNames names;
  VXOSetHostModelServices(&names);
  // From index 18 on, the backing data is asked with 18 taken off: 18 is path 0, 19 is path 1, and
  // 20 is path 2, which this model does not have.
  EXPECT_STREQ(host->QueryNthStaticInputName(18), "In 1");
  EXPECT_STREQ(host->QueryNthStaticOutputName(19), "Out 2");
  EXPECT_STREQ(host->QueryNthStaticInputHWName(18), "HW In 1");
  EXPECT_STREQ(host->QueryNthStaticOutputHWName(19), "HW Out 2");
  EXPECT_EQ(host->QueryNthStaticOutputName(20), nullptr);
  VXOSetHostModelServices(nullptr);
  EXPECT_TRUE(host->QueryIsFWOutput(0));
  EXPECT_TRUE(host->QueryIsFWOutput(17));
  // The same boundary as for the names: outputs 0 to 17 are the built-in ones.
  EXPECT_FALSE(host->QueryIsFWOutput(18));

  // With nothing placed, each load is a plain zero, the used words over a total that is not zero.
  for (double load : {host->QueryCodeLoad(), host->QueryNarrowMemoryLoad(), host->QueryWideMemoryLoad(),
                      host->QueryExternalMemoryLoad(), host->QueryExternalLLMemoryLoad()})
    EXPECT_EQ(load, 0.0);
  VXOPlugIn* p = Make();
  ASSERT_EQ(strip.InstantiateOn(p, host.get()), 0);
  EXPECT_GT(host->QueryCodeLoad(), 0.0);
  EXPECT_GT(host->QueryNarrowMemoryLoad(), 0.0);
  EXPECT_DOUBLE_EQ(host->QueryCodeLoad(), double(host->QueryUsedCodeSpace()) / host->QueryTotalCodeSpace());

  // Remote reads and the next instance as on the box DSP.
  box->SetQuad(0x30000, 0x1234);
  UInt32 word = 0;
  EXPECT_EQ(host->ReadRemoteData(p, p->QueryInstanceData(), 0x30000, 1, &word), 0);
  EXPECT_EQ(word, 0x1234u);
  // Gives a new record for the instance that would follow: the number goes up by one and the
  // process address stays, since the code is shared. The caller has to delete it.
  VXOOpaqueInstanceData* next = host->QueryNextInstance(p->QueryInstanceData());
  ASSERT_NE(next, nullptr);
  EXPECT_EQ(next->fInstanceNumber, p->QueryInstanceData()->fInstanceNumber + 1);
  EXPECT_EQ(next->mInstanceProcessAddr, p->QueryInstanceData()->mInstanceProcessAddr);
  delete next;
  EXPECT_EQ(host->QueryNextInstance(nullptr), nullptr);
}

// A load the box did not take is not booked, so its removal takes nothing
// back: after many failed loads the books hold exactly the placed instance.
// On the card a parameter packet changes the console state even when it
// cannot be sent (offline); a query does not.
TEST_F(Host36x, ParametersMarkTheConsoleStateEvenOffline) {
  StartCard();
  VXOPlugIn* p = Make();
  ASSERT_EQ(strip.InstantiateOn(p, host.get()), 0);
  TwoPathNames model;
  VXOSetHostModelServices(&model);
  UInt32 words[2] = {1, 2};
  EXPECT_EQ(host->SendQueryCommandPacket(0, p, p->QueryInstanceData(), 2, words), 0);
  EXPECT_EQ(model.changes, 0);
  host->BringOffline();
  EXPECT_EQ(host->SendPacket(0, p, p->QueryInstanceData(), 2, words), kVXONoHostAvailable);
  // Counted although the packet was refused, unlike on the box DSP's host, where an offline packet
  // leaves the state unmarked.
  EXPECT_EQ(model.changes, 1);
  EXPECT_EQ(host->DeinstantiatePlugin(p), 0);
  EXPECT_EQ(model.changes, 2);
  VXOSetHostModelServices(nullptr);
}

TEST_F(Host36x, FailedLoadsNeverDriveTheBooksBelowWhatIsPlaced) {
  StartCard();
  VXOPlugIn* placed = Make();
  ASSERT_EQ(strip.InstantiateOn(placed, host.get()), 0);
  // The books with one instance placed. They must read the same after all the failures, neither
  // higher from leaks nor lower from giving back what was not booked.
  const int32_t cycles = host->QueryUsedCycles(), code = host->QueryUsedCodeSpace(),
                narrow = host->QueryUsedNarrowMemory();
  ASSERT_GT(cycles, 0);
  // Many rounds let a small error in the books add up until it cannot be missed.
  for (int i = 0; i < 50; ++i) {
    // Even: a second instance of the loaded type fails; odd: a new type's
    // implementation fails to load.
    CardType& type = i % 2 == 0 ? strip : abs;
    VXOPlugIn* p = BoxHostFixture::Make(type);
    // Makes one write to the card fail, so the error strikes in the middle of loading, after the
    // host has chosen the memory.
    ASSERT_TRUE(box->InjectError(vxo::sim::kBusResponseDataError, 1, vxo::sim::InjectOn::kWrites));
    const int32_t r = type.InstantiateOn(p, host.get());
    EXPECT_NE(r, 0) << i;
    // -2003 is what an offline host returns. Getting it here would mean that the load was not
    // attempted and the injected error not tested.
    EXPECT_NE(r, -2003) << i;
    // Takes back the injected error in case it was not used up, so that it cannot hit the removal
    // or the next round.
    box->InjectError(vxo::sim::kBusResponseDataError, 0, vxo::sim::InjectOn::kWrites);
    // The result is ignored, because what counts is that removing a failed instance leaves the
    // books alone.
    host->DeinstantiatePlugin(p);
  }
  EXPECT_EQ(host->QueryUsedCycles(), cycles);
  EXPECT_EQ(host->QueryUsedCodeSpace(), code);
  EXPECT_EQ(host->QueryUsedNarrowMemory(), narrow);
  EXPECT_EQ(host->DeinstantiatePlugin(placed), 0);
  EXPECT_EQ(host->QueryUsedCycles(), 0);
  EXPECT_EQ(host->QueryUsedCodeSpace(), 0);
}

// Frees deferred while the graph is edited follow the heaps when the card's
// table is read again meanwhile: they land in the new heaps, not the old.
TEST_F(Host36x, DeferredFreesFollowTheHeapsReadAgain) {
  StartCard();
  VXOPlugIn* p = Make();
  ASSERT_EQ(strip.InstantiateOn(p, host.get()), 0);
  // From here until FlushDeallocations, removals succeed but their blocks remain marked as used.
  host->AccumulateDeallocations();
  EXPECT_EQ(host->DeinstantiatePlugin(p), 0);
  // Replaces the heaps while frees are pending. A pending free tied to the old heap would leave
  // its block used in the new one for good.
  host->ReinitFromHardware();
  EXPECT_FALSE(host->QueryDMHeap()->QueryUsedBlocks().empty());  // still deferred
  host->FlushDeallocations();
  EXPECT_TRUE(host->QueryDMHeap()->QueryUsedBlocks().empty());
  EXPECT_TRUE(host->QueryCodeHeap()->QueryUsedBlocks().empty());
}

TEST_F(Host36x, WithoutTheBoxTheImageDefaultsHold) {
  Start("");
  host = std::make_unique<VXOPlugIn36xProcessingHost>(&env, 0x01000005, 0);
  // The route-back count depends on the box id: 38 for this one, 36 for the id below that differs
  // in its top byte.
  EXPECT_EQ(host->QueryRouteBackChannels(), 38);
  EXPECT_EQ(host->QueryGraph()->QueryNumStaticInputs(), 36);
  EXPECT_EQ(host->QueryTotalCodeSpace(), 0x524A);
  // Odd region sizes keep their last word.
  EXPECT_EQ(host->QueryTotalNarrowMemory(), 0x76A3);
  EXPECT_EQ(host->QueryTotalExternalMemory(), 0x3F5B);
  EXPECT_EQ(host->QueryTotalExternalMemoryLL(), 0x3FFF);
  EXPECT_EQ(host->QueryTotalCycles(), 6844);
  EXPECT_EQ(host->QueryCycleCountAddress(), 0xB82BB + 76);
  host->SetSampleRate(48000.0);
  EXPECT_EQ(host->QueryTotalCycles(), 6245);
  host->SetSampleRate(0.0);
  // A rate of zero gives the same budget as having no rate set, and does not end in a division by
  // zero.
  EXPECT_EQ(host->QueryTotalCycles(), 6844);
  EXPECT_STREQ(host->QueryDescription(), "7k DSP 0");
  auto other = std::make_unique<VXOPlugIn36xProcessingHost>(&env, 0x03000005, 0);
  EXPECT_EQ(other->QueryRouteBackChannels(), 36);
  // Offline: blocks counted, nothing sent, -2003; meters zeroed with 6.
  VXOPlugIn* p = Make();
  EXPECT_EQ(strip.InstantiateOn(p, host.get()), -2003);
  // The record exists in spite of the error, so the plug-in counts as placed and has to be removed
  // at the end. The box DSP's host leaves no record when its box is absent.
  ASSERT_NE(p->QueryInstanceData(), nullptr);
  UInt32 meter[4] = {1, 2, 3, 4};
  EXPECT_EQ(host->QueryMeterData(p, p->QueryInstanceData(), 0, 4, meter), kVXONoHostAvailable);
  // The buffer was filled with other values first, so the zero shows that it is cleared even when
  // the read fails. Old meter values would otherwise stay on display.
  EXPECT_EQ(meter[3], 0u);
  // The host is offline too, but the missing record is noticed first and decides the error.
  EXPECT_EQ(host->SendPacket(0, p, nullptr, 1, meter), kVXOPlugInInstanceNotFound);
  EXPECT_EQ(host->DeinstantiatePlugin(p), 0);
}

TEST_F(Host36x, CardTakesInstancesParametersAndTheRoutine) {
  Start("TRV-8:1:card=1");
  auto& box = *machine.boxes[0];
  const UInt32 uid = UInt32(VXOGetUniqueID(connection, 0));
  host = std::make_unique<VXOPlugIn36xProcessingHost>(&env, uid, 0);
  host->BringOnline();
  EXPECT_EQ(host->QueryImageVersion(), 2);
  VXOPlugIn* p = Make();
  box.ClearFrames();
  ASSERT_EQ(strip.InstantiateOn(p, host.get()), 0);
  // Everything for the card goes out under one frame code, so unlike on the box DSP the codes
  // cannot tell an upload from a command.
  for (const auto& f : box.Frames()) EXPECT_EQ(f.Code(), kVXOFCP7kMessage);
  EXPECT_EQ(box.CardDSP().Implementations().size(), 1u);
  VXOOpaqueInstanceData* r = p->QueryInstanceData();
  ASSERT_NE(r, nullptr);

  // 18 words travel as a 23-word command and FCP 38; 19 are refused.
  const UInt32 commandBlock = box.Quad(0xD015);
  box.ClearFrames();
  // One word more than fits, so that the same buffer serves both the accepted and the refused
  // packet.
  std::vector<UInt32> words(19, 0x11);
  EXPECT_EQ(host->SendPacket(0, p, r, 18, words.data()), 0);
  ASSERT_EQ(box.Frames().size(), 1u);
  EXPECT_EQ(box.Frames()[0].Code(), kVXOFCP7kMessage);
  // The block starts with the length less one. A packet of 18 words gains 5 words around it, so 23
  // is stored as 22.
  EXPECT_EQ(box.Quad(commandBlock) + 1, 23u);
  // Refused for its size while the host is online, so the error is not the one for a missing host.
  EXPECT_EQ(host->SendPacket(0, p, r, 19, words.data()), -2006);
  host->BringOffline();
  EXPECT_EQ(host->SendPacket(0, p, r, 18, words.data()), kVXONoHostAvailable);
  host->BringOnline();

  // A graph change loads the routine; its calls reach the card.
  const int32_t slot = r->mInstanceSlotNumber;
  const int32_t none[] = {0}, out[] = {1, 60, 27}, run[] = {1, slot};
  host->SetInputRouteTable(none, 0);
  host->SetOutputRouteTable(out, 1);
  host->SetRunOrderTable(run, 1);
  host->UpdateHostTables();
  ASSERT_NE(host->QueryCurrentRunRoutine(), 0);
  ASSERT_NE(box.CardDSP().RunCalls(), nullptr);
  // The card must be told to run the very address the host has recorded, or the next swap would
  // free the wrong routine.
  EXPECT_EQ(box.CardDSP().RunCalls()->run, UInt32(host->QueryCurrentRunRoutine()));

  // Re-reading the table keeps the blocks the instance owns.
  const size_t dm = host->QueryDMHeap()->QueryUsedBlocks().size();
  host->ReinitFromHardware();
  EXPECT_EQ(host->QueryDMHeap()->QueryUsedBlocks().size(), dm);
  EXPECT_EQ(host->DeinstantiatePlugin(p), 0);
  EXPECT_TRUE(host->QueryDMHeap()->QueryUsedBlocks().empty());
}

TEST_F(Host36x, CodeAndWideNeedsShareTheOneCodeHeap) {
  Start("");
  host = std::make_unique<VXOPlugIn36xProcessingHost>(&env, 0x08000005, 0);
  VXOPlugIn* p = Make();
  auto* package = strip.QueryImplementation(9);
  ASSERT_NE(package, nullptr);
  // The two wide figures are added to the code because the card takes both from one heap.
  const int32_t need = package->GetRequiredCodeMemory() + package->GetRequiredWideMemory() +
                       package->GetInstanceRequiredWideMemory();
  // If the object needed no wide memory, the test could not tell a shared heap from separate ones.
  ASSERT_GT(package->GetRequiredWideMemory() + package->GetInstanceRequiredWideMemory(), 0);
  // Leave room for the code alone, not for code and wide together.
  VXO065Heap* pm = host->QueryCodeHeap();
  const int32_t leave = need - 2;
  // Keeps the room left over even and still short of the need: a need of 102 leaves 100, and a
  // need of 103 leaves 102.
  pm->allocate(pm->QuerySize() - leave - (leave & 1), "filler");
  EXPECT_EQ(host->CheckAvailableResources(p), kVXONotEnoughRemoteMemory);
}

TEST_F(Host36x, PrintsTheRecordWithAddressesInHex) {
  Start("");
  host = std::make_unique<VXOPlugIn36xProcessingHost>(&env, 0x01000005, 0);
  EXPECT_EQ(Printed(host.get(), nullptr), "NULL Instance Data!\n");
  // Addresses, the box id and the implementation offset are printed in hexadecimal with a prefix.
  // The instance number, DSP number, slot and meter word count stay decimal.
  VXOOpaqueInstanceData r = {3,      0x01000005, 2,      0xB8A00, 0x90400, 0xC0100, 0xE0010, 0xB8300, 12,
                             0x9100, 0x9180,     3,      1,       0xB8A00, 0x90400, 0xC0100, 0x9030A, 0x9040B};
  EXPECT_EQ(Printed(host.get(), &r),
            "fInstanceNumber: 3\n"
            "fBoxUniqueId: 0x1000005\n"
            "fDSPNumber: 2\n"
            "fDMBaseAddress: 0xb8a00\n"
            "fPMBaseAddress: 0x90400\n"
            "fExtBaseAddress: 0xc0100\n"
            "fExtLLBaseAddress: 0xe0010\n"
            "fMeterBlockAddress: 0xb8300\n"
            "fMeterBlockWords: 12\n"
            "fInstanceProcess16Addr: 0x9100\n"
            "fInstanceProcess256Addr: 0x9180\n"
            "mInstanceSlotNumber: 3\n"
            "mInstanceImplementationOffset: 0x1\n"
            "mInstanceDataOffset: 0xb8a00\n"
            "mInstanceWideDataOffset: 0x90400\n"
            "mInstanceExternDataOffset: 0xc0100\n"
            "mInstanceProcessAddr: 0x9030a\n"
            "mInstanceCommandAddr: 0x9040b\n");
  host->PrintInstanceData(nullptr, &r);  // no file: nothing, no crash
}

TEST_F(Host36x, SupportsTypesWhoseImplementationAndOneInstanceFitAnEmptyCard) {
  Start("");
  // The image's default heaps; the needs below are set against their sizes.
  host = std::make_unique<VXOPlugIn36xProcessingHost>(&env, 0x08000005, 0);
  const int32_t code = host->QueryTotalCodeSpace(), narrow = host->QueryTotalNarrowMemory(),
                ext = host->QueryTotalExternalMemory(), ll = host->QueryTotalExternalMemoryLL(),
                cycles = host->QueryTotalCycles();
  // The needs below take fixed amounts off these sizes, so the test stops here if the defaults are
  // other than expected.
  ASSERT_EQ(code, 0x524A);
  ASSERT_EQ(cycles, 6844);
  test::Group qvz{&env, 1, 'QVZ '};
  using N = NeedsPackage::Needs;
  const N small = {0x100, 0x10, 0x10, 0x20, 0x20, 0x10, 0x10, 0x10, 0x10, 100};
  // Implementation and instance together take every word and cycle.
  const N full = {code - 0x24A, 0x200, 0x4A, narrow - 0x6A3, 0x6A3, ext - 0x5B, 0x5B, ll - 0xFF, 0xFF, cycles};
  // The group and the signature matter together: the same signature is refused in the 'QVZ ' group
  // and accepted in the other one.
  struct Case {
    const char* what;
    bool qvzGroup;
    OSType signature;
    bool hasCardCode;
    N needs;
    bool supported;
  } cases[] = {
      {"small", false, 'smal', true, small, true},
      {"exactly the empty card", false, 'full', true, full, true},
      {"QVZ fVbL", true, 'fVbL', true, small, false},
      {"QVZ fVML", true, 'fVML', true, small, false},
      {"QVZ other", true, 'fVxx', true, small, true},
      {"fVbL of another maker", false, 'fVbL', true, small, true},
      {"no card code", false, 'none', false, small, false},
      {"code", false, 'big1', true, {code + 1, 0, 0, 0, 0, 0, 0, 0, 0, 0}, false},
      {"code and wide together", false, 'big2', true, {code - 0x24A, 0x200, 0x4B, 0, 0, 0, 0, 0, 0, 0}, false},
      {"narrow with the instance's", false, 'big3', true, {0, 0, 0, narrow - 0x6A3, 0x6A4, 0, 0, 0, 0, 0}, false},
      {"external", false, 'big4', true, {0, 0, 0, 0, 0, ext - 0x5B, 0x5C, 0, 0, 0}, false},
      {"low-latency external", false, 'big5', true, {0, 0, 0, 0, 0, 0, 0, ll - 0xFF, 0x100, 0}, false},
      {"cycles", false, 'big6', true, {0, 0, 0, 0, 0, 0, 0, 0, 0, cycles + 1}, false},
  };
  for (const Case& c : cases) {
    NeedsType type(c.qvzGroup ? static_cast<VXOPlugInTypeGroup*>(&qvz) : &group, &env, c.signature,
                   c.hasCardCode ? &c.needs : nullptr);
    // The text of the case goes into the message, since all of them fail on this same statement.
    EXPECT_EQ(host->QuerySupportsPlugInType(&type), c.supported) << c.what;
  }
  EXPECT_TRUE(host->QuerySupportsPlugInType(&strip));  // a real card object
  // What is loaded does not count: the question is about an empty card.
  VXOPlugIn* p = Make();
  // The error comes from being offline, but the blocks are booked all the same, so the heaps are
  // no longer empty for the next question.
  ASSERT_EQ(strip.InstantiateOn(p, host.get()), -2003);
  NeedsType whole(&group, &env, 'full', &full);
  // This type needs every last word and cycle, so counting even one word of the placed instance
  // would turn the answer to false.
  EXPECT_TRUE(host->QuerySupportsPlugInType(&whole));
  EXPECT_EQ(host->DeinstantiatePlugin(p), 0);
}

}  // namespace

// Reading the card's table again keeps the placed instances' meter blocks,
// so a later instance meters elsewhere.
TEST_F(Host36x, MeterBlocksOfPlacedInstancesSurviveTheTableReadAgain) {
  StartCard();
  VXOPlugIn* first = Make();
  ASSERT_EQ(strip.InstantiateOn(first, host.get()), 0);
  // Kept as a plain number, so that it can be compared after the heaps have been read again.
  const int32_t firstBlock = first->QueryInstanceData()->fMeterBlockAddress;
  // Zero would mean that the first instance has no meter block, and the comparison at the end
  // would prove nothing.
  ASSERT_NE(firstBlock, 0);
  host->ReinitFromHardware();
  VXOPlugIn* second = Make();
  ASSERT_EQ(strip.InstantiateOn(second, host.get()), 0);
  // Had the block been forgotten, it would look free and could be given out twice, and both
  // instances would write their meters to the same words.
  EXPECT_NE(second->QueryInstanceData()->fMeterBlockAddress, firstBlock);
}
