/*
 * Checks the four arithmetic channel blocks (sum, difference, both together, and product) against
 * a simulated box and against a table of expected type data. The fixture template places a block
 * on a processing host, takes it through routing, bypass, a batch, a rate change and a meter read,
 * then compares the packets the simulated DSP holds for it. One derived fixture does this on a
 * main DSP and the other on the card, with a flag choosing which DSP is read. The type test starts
 * no simulated box and compares names, pins, labels and meters row by row.
 */
#include "plugins/VXOSummer.h"

#include <memory>
#include <vector>

#include "hosting/VXOPlugIn065ProcessingHost.h"
#include "hosting/VXOPlugIn36xProcessingHost.h"
#include "hosting/VXOPlugInSnapshot.h"
#include "plugins/tests/PlugInHostFixture.h"

namespace {

using vxo::sim::DSPParameterPacket;
using Words = std::vector<uint32_t>;

std::vector<Words> WordsOf(const std::vector<DSPParameterPacket>& packets) {
  std::vector<Words> out;
  for (const DSPParameterPacket& p : packets) out.push_back(p.words);
  return out;
}

// Members of the fixture base are reached through this-> because the base depends on Host and is
// not searched for plain names.
template <class Host>
class ArithmeticOn : public test::PlugInHostFixture<Host> {
 protected:
  VXOPlugInType* Type(int32_t n) { return arithmetic->QueryNthPlugInType(n); }
  std::vector<DSPParameterPacket> Packets(VXOPlugIn* p) {
    return test::PacketsOf(onCard ? this->box->CardDSP() : this->box->MainDSP(1), p);
  }
  // A whole life: placing, routing, bypass, a batch, a new rate, the meters.
  void LiveALife(VXOPlugIn* p) {
    // A failed ASSERT returns from this helper only, so in a loop over types the next block still
    // gets its turn.
    ASSERT_NE(p->QueryInstanceData(), nullptr);
    p->ConnectNthInputTo(0, 5);
    p->ConnectNthInputTo(1, 6);
    p->ConnectNthOutputTo(0, 7);
    p->SetMasterBypass(true);
    p->SetMasterBypass(false);
    // Index 0 is 'mbyp', the blocks' one parameter, so this batch leaves it at 1.0 through the
    // rate change and meter read below.
    const int32_t index = 0;
    const double on = 1.0;
    p->SetParameters(1, &index, &on);
    this->host->SetSampleRate(96000.0);
    p->RefreshMeterData();
    EXPECT_DOUBLE_EQ(p->QueryNthMeter(2)->rms, 0.0);
    // Each packet is command, pin, channel: {0, 1, 6} ties input 1 to 6 and {1, 0, 7} ties output
    // 0 to 7. An exact match on three packets shows that the other steps sent no words.
    EXPECT_EQ(WordsOf(Packets(p)), (std::vector<Words>{{0, 0, 5}, {0, 1, 6}, {1, 0, 7}}));
  }

  std::unique_ptr<VXOPlugInTypeGroup> arithmetic{VXOSummerFactory(&this->env)};
  bool onCard = false;
};

class Summer065 : public ArithmeticOn<VXOPlugIn065ProcessingHost> {
 protected:
  void SetUp() override {
    ArithmeticOn::SetUp();
    StartHost("TRV-8:1", 1);
  }
};

class Summer36x : public ArithmeticOn<VXOPlugIn36xProcessingHost> {
 protected:
  void SetUp() override {
    ArithmeticOn::SetUp();
    // Packets() reads this flag; left false, it would look for the card's words on main DSP 1.
    onCard = true;
    StartHost("TRV-8:1:card=1", 0);
  }
};

TEST_F(Summer065, EveryBlockReceivesOnlyItsRoutingInItsWholeLife) {
  for (int32_t n = 0; n < 4; ++n) {
    SCOPED_TRACE(n);
    LiveALife(Place(Type(n)));
  }
}

TEST_F(Summer36x, OnTheCardTheSameRoutingAndNothingElse) {
  LiveALife(Place(Type(2)));
}

TEST_F(Summer065, AMultiplierIsASummerWhoseSnapshotsNoSummerTakes) {
  VXOPlugIn* summer = Place(Type(0));
  VXOPlugIn* multiplier = Place(Type(3));
  EXPECT_NE(dynamic_cast<VXOSummer*>(multiplier), nullptr);
  EXPECT_EQ(multiplier->QuerySnapshotVersionNumber(), 1);
  VXOPlugInSnapshot* fromMultiplier = multiplier->QueryParameterSnapshot();
  VXOPlugInSnapshot* fromSummer = summer->QueryParameterSnapshot();
  // Refused in both directions although the multiplier is a VXOSummer by class, so sharing the
  // class is not enough. The summer accepting its own snapshot shows the refusal is not general.
  EXPECT_EQ(summer->SetParametersFromSnapshot(fromMultiplier), kVXOSnapshotNotApplicable);
  EXPECT_EQ(multiplier->SetParametersFromSnapshot(fromSummer), kVXOSnapshotNotApplicable);
  EXPECT_EQ(summer->SetParametersFromSnapshot(fromSummer), kVXONoError);
  VXOPlugInSnapshot::Destroy(fromMultiplier);
  VXOPlugInSnapshot::Destroy(fromSummer);
  // Only the arithmetic blocks' object files were loaded.
  const vxo::sim::BoxDSP dsp = box->MainDSP(1);
  // Stops on a wrong count before elements 0 and 1 are read. They stand in the order of placing,
  // summer then multiplier.
  ASSERT_EQ(dsp.Implementations().size(), 2u);
  EXPECT_EQ(dsp.Implementations()[0].signature, UInt32('mSum'));
  EXPECT_EQ(dsp.Implementations()[1].signature, UInt32('mMlt'));
}

TEST(VXOSummerTypes, NamesPinsLabelsAndCategories) {
  VXOPlugInEnvironment env;
  std::unique_ptr<VXOPlugInTypeGroup> group(VXOSummerFactory(&env));
  EXPECT_EQ(group->QueryNumberOfPlugInTypes(), 4);
  EXPECT_EQ(group->QueryPluginTypeIndexFromSignature('mMlt'), 3);
  EXPECT_EQ(group->QueryNthPlugInSignature(4), 0u);
  EXPECT_EQ(group->QueryNthPlugInType(4), nullptr);

  struct Row {
    OSType signature;
    const char* name;
    const char* complete;
    const char* description;
    std::vector<VXOPlugInIOType> outputs;
    std::vector<const char*> labels;
    int32_t meters;
    UInt32 categories;
  };
  // The meter count is two inputs plus the outputs, so only Sum/Difference has 4. Its categories
  // also lack bit 31, which the three single-output rows set beside bit 20.
  const Row rows[] = {
      {'mSum', "Summer", "VXO Channel Summer", "Channel Summer", {16}, {"A + B"}, 3, 0x80100000u},
      {'mDif', "Difference", "VXO Channel Difference", "Channel Difference", {17}, {"A - B"}, 3, 0x80100000u},
      {'mSDf', "Sum/Difference", "VXO Channel Sum/Difference", "Channel Sum/Difference", {16, 17},
       {"A + B", "A - B"}, 4, 0x00100000u},
      {'mMlt', "Multiplier", "VXO Channel Multiplier", "Channel Multiplier", {16}, {"A * B"}, 3, 0x80100000u},
  };
  char text[64];
  for (int32_t n = 0; n < 4; ++n) {
    const Row& row = rows[n];
    SCOPED_TRACE(row.name);
    VXOPlugInType* type = group->QueryNthPlugInType(n);
    ASSERT_NE(type, nullptr);
    EXPECT_EQ(type->QueryPlugInTypeSignature(), row.signature);
    EXPECT_STREQ(type->QueryPlugInName(text, sizeof text), row.name);
    EXPECT_STREQ(type->QueryPlugInNameForSlot(text, sizeof text), row.name);
    EXPECT_STREQ(type->QueryPlugInPrefsName(text, sizeof text), row.name);
    EXPECT_STREQ(type->QueryPlugInCompleteName(text, sizeof text), row.complete);
    EXPECT_STREQ(type->QueryPlugInDescription(text, sizeof text), row.description);
    EXPECT_EQ(type->QueryCategories(), row.categories);
    EXPECT_FALSE(type->QueryIsSource());
    EXPECT_FALSE(type->QueryIsSink());
    ASSERT_EQ(type->GetNumberOfInputs(), 2);
    EXPECT_EQ(type->GetNthInputType(1), kVXOIOMono);
    EXPECT_STREQ(type->GetNthInputLabel(0), "A");
    EXPECT_STREQ(type->GetNthInputLabel(1), "B");
    EXPECT_STREQ(type->GetNthInputLabel(2), "n/a");
    ASSERT_EQ(type->GetNumberOfOutputs(), int32_t(row.outputs.size()));
    for (size_t o = 0; o < row.outputs.size(); ++o) {
      EXPECT_EQ(type->GetNthOutputType(int32_t(o)), row.outputs[o]);
      EXPECT_STREQ(type->GetNthOutputLabel(int32_t(o)), row.labels[o]);
    }
    EXPECT_STREQ(type->GetNthOutputLabel(int32_t(row.outputs.size())), "n/a");
    EXPECT_STREQ(type->GetNthOutputLabel(-1), "n/a");
    EXPECT_EQ(type->GetNumberOfParameters(), 1);
    EXPECT_EQ(type->QueryNthParameterFromNickname('mbyp'), 0);
    // The text for 0.0 is "On", so it must not be read as bypass being engaged.
    EXPECT_STREQ(type->QueryNthParameterValueString(0, 0.0, text, sizeof text), "On");
    EXPECT_EQ(type->QueryNumberOfMeters(), row.meters);
    EXPECT_EQ(type->QueryNumberOfVendorSuppliedUIs(), 0);
  }
  // Meters run through the inputs first: index 3 less two inputs is output index 1, labelled from
  // one as "Output2".
  EXPECT_STREQ(group->QueryNthPlugInType(2)->QueryNthMeterName(3, text, sizeof text), "Output2");
  EXPECT_EQ(group->QueryNthPlugInType(1)->QueryNthMeterNickname(2), OSType('out1'));

  // Without a host of their instruction sets the blocks have no proxy.
  VXOPlugInProcessingHost plain(&env);
  VXOPlugIn* p = group->QueryNthPlugInType(1)->CreateUninstantiatedPlugIn();
  p->SetPlugInHost(&plain);
  EXPECT_EQ(static_cast<VXOSummer*>(p)->QueryProxy(), nullptr);
  p->SetMasterBypass(true);
  EXPECT_TRUE(p->QueryMasterBypass());
  // The host is detached while it still exists, and the block is deleted before its type group
  // goes out of scope.
  p->SetPlugInHost(nullptr);
  p->Delete();
}

}  // namespace
