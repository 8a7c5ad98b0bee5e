#include "hosting/VXOPlugIn36xProcessingHost.h"

#include <memory>

#include "GraphTestPlugIns.h"
#include "boxaccess/VXODSPTransport.h"
#include "boxaccess/tests/VXOLibraryFixture.h"
#include "hosting/VXOPlugInGraph.h"
#include "hosting/VXOPlugInResources.h"
#include "hosting/VXORemoteImplementationPackage.h"

namespace {

// A test type whose 7k card code is one of the bundle's object files.
class CardType : public test::GraphType {
 public:
  CardType(VXOPlugInTypeGroup* group, VXOPlugInEnvironment* env, OSType sig, const char* file)
      : test::GraphType(group, env, sig, 1, 1), fFile(file) {}
  ~CardType() override { delete fPackage; }
  VXORemoteImplementationPackage* Create36xPackage() override {
    char path[1024] = "";
    VXOQueryPlugInImplementationPath(fFile, path, sizeof path);
    fPackage = VXORemoteImplementationPackageFactory(9, path);
    return fPackage;
  }
  const char* fFile;
  VXORemoteImplementationPackage* fPackage = nullptr;
};

class Host36x : public LibraryTest {
 protected:
  void TearDown() override {
    host.reset();
    for (VXOPlugIn* p : made) p->Delete();
    LibraryTest::TearDown();
  }
  VXOPlugIn* Make() {
    made.push_back(strip.Make());
    return made.back();
  }
  VXOPlugInEnvironment env;
  test::Group group{&env, 1};
  CardType strip{&group, &env, 'cstr', "VXOStripMono065.vxoobj"};
  std::unique_ptr<VXOPlugIn36xProcessingHost> host;
  std::vector<VXOPlugIn*> made;
};

TEST_F(Host36x, WithoutTheBoxTheImageDefaultsHold) {
  Start("");
  host = std::make_unique<VXOPlugIn36xProcessingHost>(&env, 0x01000005, 0);
  EXPECT_EQ(host->QueryRouteBackChannels(), 38);
  EXPECT_EQ(host->QueryGraph()->QueryNumStaticInputs(), 36);
  EXPECT_EQ(host->QueryTotalCodeSpace(), 0x524A);
  EXPECT_EQ(host->QueryTotalCycles(), 6844);
  EXPECT_EQ(host->QueryCycleCountAddress(), 0xB82BB + 76);
  host->SetSampleRate(48000.0);
  EXPECT_EQ(host->QueryTotalCycles(), 6245);
  host->SetSampleRate(0.0);
  EXPECT_EQ(host->QueryTotalCycles(), 6844);
  EXPECT_STREQ(host->QueryDescription(), "7k DSP 0");
  auto other = std::make_unique<VXOPlugIn36xProcessingHost>(&env, 0x03000005, 0);
  EXPECT_EQ(other->QueryRouteBackChannels(), 36);
  // Offline: blocks counted, nothing sent, -2003; meters zeroed with 6.
  VXOPlugIn* p = Make();
  EXPECT_EQ(strip.InstantiateOn(p, host.get()), -2003);
  ASSERT_NE(p->QueryInstanceData(), nullptr);
  UInt32 meter[4] = {1, 2, 3, 4};
  EXPECT_EQ(host->QueryMeterData(p, p->QueryInstanceData(), 0, 4, meter), kVXONoHostAvailable);
  EXPECT_EQ(meter[3], 0u);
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
  for (const auto& f : box.Frames()) EXPECT_EQ(f.Code(), kVXOFCP7kMessage);
  EXPECT_EQ(box.CardDSP().Implementations().size(), 1u);
  VXOOpaqueInstanceData* r = p->QueryInstanceData();
  ASSERT_NE(r, nullptr);

  // 18 words travel as a 23-word command and FCP 38; 19 are refused.
  const UInt32 commandBlock = box.Quad(0xD015);
  box.ClearFrames();
  std::vector<UInt32> words(19, 0x11);
  EXPECT_EQ(host->SendPacket(0, p, r, 18, words.data()), 0);
  ASSERT_EQ(box.Frames().size(), 1u);
  EXPECT_EQ(box.Frames()[0].Code(), kVXOFCP7kMessage);
  EXPECT_EQ(box.Quad(commandBlock) + 1, 23u);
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
  const int32_t need = package->GetRequiredCodeMemory() + package->GetRequiredWideMemory() +
                       package->GetInstanceRequiredWideMemory();
  ASSERT_GT(package->GetRequiredWideMemory() + package->GetInstanceRequiredWideMemory(), 0);
  // Leave room for the code alone, not for code and wide together.
  VXO065Heap* pm = host->QueryCodeHeap();
  const int32_t leave = need - 2;
  pm->allocate(pm->QuerySize() - leave - (leave & 1), "filler");
  EXPECT_EQ(host->CheckAvailableResources(p), kVXONotEnoughRemoteMemory);
}

}  // namespace
