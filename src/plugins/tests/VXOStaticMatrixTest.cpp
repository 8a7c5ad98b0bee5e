/*
 * Checks how square gain matrices from 3x3 to 6x6 reach the DSP: whole in one packet where that
 * fits, otherwise in numbered parts. Helpers build the expected words, and fixtures for the box
 * DSP and the card place a matrix, change crosspoints or bypass it, then compare the recorded
 * packets. A host with a packet limit chosen by the test covers the smallest sizes. The last test
 * reads the type tables, names and snapshot rules without any host.
 */
#include "plugins/VXOStaticMatrix.h"

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "hosting/VXOPlugIn065ProcessingHost.h"
#include "hosting/VXOPlugIn36xProcessingHost.h"
#include "hosting/VXOPlugInSnapshot.h"
#include "plugins/tests/PlugInHostFixture.h"

namespace {

// Log lines are copied to standard error only when this is set before the
// first line is written; the tests read them there.
const bool kStderrOn = [] { return setenv("VXO_LOG_STDERR", "1", 1) == 0; }();

using vxo::sim::DSPParameterPacket;
using Words = std::vector<uint32_t>;

using test::Bits;

// The gain words of an n x n matrix, crosspoint r x n + c at r, c.
Words Gains(int32_t n, float diagonal, float other = 0.0f) {
  Words w;
  // k / n is the row and k % n the column, so for n = 3 the diagonal is 0, 4 and 8. Rows are
  // outputs and columns inputs: index 1 is the crosspoint named "2->1".
  for (int32_t k = 0; k < n * n; ++k) w.push_back(Bits(k / n == k % n ? diagonal : other));
  return w;
}

Words Whole(const Words& gains) {
  // The single command word puts gain k at word k + 1.
  Words w = {0};
  w.insert(w.end(), gains.begin(), gains.end());
  return w;
}

Words Part(const Words& gains, uint32_t first, uint32_t count) {
  // Three header words come before the gains: command 3, the count, then the index of the first
  // gain. A part of fifteen gains is thus 18 words long.
  Words w = {3, count, first};
  w.insert(w.end(), gains.begin() + first, gains.begin() + first + count);
  return w;
}

std::vector<Words> WordsOf(const std::vector<DSPParameterPacket>& packets, size_t from = 0) {
  std::vector<Words> out;
  // Starting at from lets a test skip the packets it has already checked.
  for (size_t i = from; i < packets.size(); ++i) out.push_back(packets[i].words);
  return out;
}

// Fixture shared by both kinds of host; onCard chooses the DSP whose record Packets() reads.
// Members of the base are reached through this-> because the base depends on the template
// parameter.
template <class Host>
class MatricesOn : public test::PlugInHostFixture<Host> {
 protected:
  // Takes the matrix size, 3 to 6, and turns it into the type index, 0 to 3.
  VXOPlugInType* Type(int32_t n) { return matrices->QueryNthPlugInType(n - 3); }
  std::vector<DSPParameterPacket> Packets(VXOPlugIn* p) {
    return test::PacketsOf(onCard ? this->box->CardDSP() : this->box->MainDSP(1), p);
  }
  std::unique_ptr<VXOPlugInTypeGroup> matrices{VXOStaticMatrixFactory(&this->env)};
  bool onCard = false;
};

class StaticMatrix065 : public MatricesOn<VXOPlugIn065ProcessingHost> {
 protected:
  void SetUp() override {
    MatricesOn::SetUp();
    StartHost("TRV-8:1", 1);
  }
};

class StaticMatrix36x : public MatricesOn<VXOPlugIn36xProcessingHost> {
 protected:
  void SetUp() override {
    MatricesOn::SetUp();
    // The matrix runs on the card here, so Packets() would look at the wrong DSP without this.
    onCard = true;
    StartHost("TRV-8:1:card=1", 0);
  }
};

TEST_F(StaticMatrix065, EveryChangeSendsTheWholeMatrixAndBypassTheIdentity) {
  VXOPlugIn* p = Place(Type(3));
  EXPECT_EQ(WordsOf(Packets(p)), (std::vector<Words>{Whole(Gains(3, 1.0f))}));

  Words gains = Gains(3, 1.0f);
  p->SetParameter(1, 0.5);  // "2->1", 'cp10'
  gains[1] = Bits(0.5f);
  EXPECT_EQ(Packets(p).back().words, Whole(gains));
  EXPECT_EQ(Packets(p).back().words[2], Bits(0.5f));
  p->SetParameter(3, -0.25);  // "1->2", 'cp01'
  gains[3] = Bits(-0.25f);
  EXPECT_EQ(Packets(p).back().words[4], Bits(-0.25f));

  size_t n = Packets(p).size();
  p->SetMasterBypass(true);
  p->SetParameter(0, 0.75);  // kept while bypassed
  gains[0] = Bits(0.75f);
  p->SetMasterBypass(false);
  // One packet each for bypass on, the change made under bypass and bypass off. The first two
  // carry the identity; the third shows that the 0.75 was kept.
  EXPECT_EQ(WordsOf(Packets(p), n), (std::vector<Words>{Whole(Gains(3, 1.0f)), Whole(Gains(3, 1.0f)), Whole(gains)}));

  // A new rate and every closed batch send it again, unchanged or not.
  n = Packets(p).size();
  host->SetSampleRate(48000.0);
  // Changes between these two calls go out as one packet at the flush, even though crosspoint 8
  // ends at the 1.0 it started from.
  p->AccumulateParameterUpdates();
  p->SetParameter(8, 0.0);
  p->SetParameter(8, 1.0);
  p->FlushParameterUpdates();
  EXPECT_EQ(WordsOf(Packets(p), n), (std::vector<Words>{Whole(gains), Whole(gains)}));
  p->RefreshMeterData();
  EXPECT_DOUBLE_EQ(p->QueryNthMeter(3)->rms, 0.0);

  n = Packets(p).size();
  p->ConnectNthInputTo(2, 5);
  p->ConnectNthOutputTo(1, 6);
  // Command 1 connects an input and command 2 an output; the plug-in's own index comes next, then
  // what it is connected to.
  EXPECT_EQ(WordsOf(Packets(p), n), (std::vector<Words>{{1, 2, 5}, {2, 1, 6}}));
}

TEST_F(StaticMatrix065, OnTheBoxDSPEverySizeGoesInOnePacket) {
  for (int32_t n = 3; n <= 6; ++n) {
    VXOPlugIn* p = Place(Type(n));
    ASSERT_NE(p->QueryInstanceData(), nullptr) << n;
    // The largest of these, 6x6, is a single packet of 37 words.
    EXPECT_EQ(WordsOf(Packets(p)), (std::vector<Words>{Whole(Gains(n, 1.0f))})) << n;
  }
}

TEST_F(StaticMatrix36x, OnTheCardLargerMatricesGoInPartsOfFifteen) {
  VXOPlugIn* six = Place(Type(6));
  const Words identity6 = Gains(6, 1.0f);
  // 36 gains split as 15 + 15 + 6.
  EXPECT_EQ(WordsOf(Packets(six)),
            (std::vector<Words>{Part(identity6, 0, 15), Part(identity6, 15, 15), Part(identity6, 30, 6)}));
  // Bypassed, each part still carries the identity.
  const int32_t all[36] = {0,  1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 12, 13, 14, 15, 16, 17,
                           18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31, 32, 33, 34, 35};
  const std::vector<double> halves(36, 0.5);
  // One call with 36 values sends one set of three parts, not a set for each value. That is why
  // the bypass packets below start at index 6.
  six->SetParameters(36, all, halves.data());
  const Words half = Gains(6, 0.5f, 0.5f);
  EXPECT_EQ(WordsOf(Packets(six), 3), (std::vector<Words>{Part(half, 0, 15), Part(half, 15, 15), Part(half, 30, 6)}));
  six->SetMasterBypass(true);
  EXPECT_EQ(WordsOf(Packets(six), 6),
            (std::vector<Words>{Part(identity6, 0, 15), Part(identity6, 15, 15), Part(identity6, 30, 6)}));

  VXOPlugIn* five = Place(Type(5));
  const Words identity5 = Gains(5, 1.0f);
  // 25 gains split as 15 + 10.
  EXPECT_EQ(WordsOf(Packets(five)), (std::vector<Words>{Part(identity5, 0, 15), Part(identity5, 15, 10)}));
  VXOPlugIn* four = Place(Type(4));
  ASSERT_EQ(Packets(four).size(), 1u);
  // A whole 4x4 takes 16 gains and a command, 17 words. That is shorter than the 18 words of a
  // full part, so it needs no splitting.
  EXPECT_EQ(Packets(four)[0].Size(), 17u);
  EXPECT_EQ(Packets(four)[0].words, Whole(Gains(4, 1.0f)));
}

// A host of the box DSP's instruction set whose largest packet is set by
// the test; it keeps what it is sent.
class SmallPacketHost : public VXOPlugInProcessingHost {
 public:
  SmallPacketHost(VXOPlugInEnvironment* env, int32_t maxWords) : VXOPlugInProcessingHost(env) {
    // Replaces the limit set up by the base class, and has to be in place before a plug-in is
    // attached.
    mMaxPacketSize = maxWords;
  }
  int32_t QueryRuntimeArchitecture() override { return 9; }
  int32_t SendPacket(int32_t, VXOPlugIn*, VXOOpaqueInstanceData*, int32_t words, const void* packet) override {
    const auto* w = static_cast<const uint32_t*>(packet);
    // Copied, so the record does not depend on the sender's buffer after the call.
    sent.emplace_back(w, w + words);
    return 0;
  }
  std::vector<Words> sent;
};

TEST(VXOStaticMatrixHosts, AHostTooSmallForAPartGetsNoProxyAndOneCrosspointAPacketStillWorks) {
  ASSERT_TRUE(kStderrOn);
  VXOPlugInEnvironment env;
  std::unique_ptr<VXOPlugInTypeGroup> group(VXOStaticMatrixFactory(&env));
  VXOPlugIn* p = group->QueryNthPlugInType(0)->CreateUninstantiatedPlugIn();

  // Three words hold a part's header and leave no room for a gain, so splitting would never
  // advance.
  SmallPacketHost tiny(&env, 3);
  // The capture spans both the attach and the parameter change, and so catches the message
  // whichever of them logs it.
  testing::internal::CaptureStderr();
  p->SetPlugInHost(&tiny);
  EXPECT_EQ(static_cast<VXOStaticMatrixPlugIn*>(p)->QueryProxy(), nullptr);
  p->SetParameter(4, 0.5);  // stored, nothing sent, no loop
  EXPECT_NE(testing::internal::GetCapturedStderr().find("too few for a crosspoint"), std::string::npos);
  EXPECT_TRUE(tiny.sent.empty());
  p->SetPlugInHost(nullptr);

  SmallPacketHost four(&env, 4);
  p->SetPlugInHost(&four);
  // Four words leave room for one gain, so a 3x3 matrix takes nine packets. The 0.5 stored under
  // the smaller host turns up in packet 4.
  ASSERT_EQ(four.sent.size(), 9u);
  Words gains = Gains(3, 1.0f);
  gains[4] = Bits(0.5f);
  for (uint32_t k = 0; k < 9; ++k) EXPECT_EQ(four.sent[k], Part(gains, k, 1));
  p->SetPlugInHost(nullptr);
  p->Delete();
}

TEST(VXOStaticMatrixTypes, EachTypeBuildsItsTable) {
  VXOPlugInEnvironment env;
  std::unique_ptr<VXOPlugInTypeGroup> group(VXOStaticMatrixFactory(&env));
  EXPECT_EQ(group->QueryNumberOfPlugInTypes(), 4);
  // An index out of range gives signature 0 or a null type, and an unknown signature gives index
  // -1.
  EXPECT_EQ(group->QueryNthPlugInSignature(4), 0u);
  EXPECT_EQ(group->QueryNthPlugInSignature(-1), 0u);
  EXPECT_EQ(group->QueryPluginTypeIndexFromSignature('sm55'), 2);
  EXPECT_EQ(group->QueryPluginTypeIndexFromSignature('sm77'), -1);
  EXPECT_EQ(group->QueryNthPlugInType(4), nullptr);

  char text[64];
  for (int32_t n = 3; n <= 6; ++n) {
    SCOPED_TRACE(n);
    VXOPlugInType* type = group->QueryNthPlugInType(n - 3);
    const std::string size = std::to_string(n) + "x" + std::to_string(n);
    EXPECT_STREQ(type->QueryPlugInName(text, sizeof text), ("VXO " + size).c_str());
    EXPECT_EQ(type->GetNumberOfParameters(), n * n + 1);
    EXPECT_EQ(type->GetNumberOfInputs(), n);
    EXPECT_EQ(type->GetNumberOfOutputs(), n);
    EXPECT_EQ(type->GetNthOutputType(n - 1), kVXOIOMono);
    // Bypass comes after the crosspoints, at index 9 for 3x3 and 36 for 6x6.
    EXPECT_EQ(type->QueryNthParameterFromNickname('mbyp'), n * n);
    EXPECT_STREQ(type->QueryNthParameterName(n * n, text, sizeof text), "Master Bypass");
    const int32_t last = n * n - 1;  // input n to output n
    EXPECT_STREQ(type->QueryNthParameterName(last, text, sizeof text),
                 (std::to_string(n) + "->" + std::to_string(n)).c_str());
    EXPECT_EQ(type->QueryNthParameterSubGroup(last), n - 1);
    EXPECT_DOUBLE_EQ(type->QueryNthParameterDefaultValue(last), 1.0);
    // One before the last is input n - 1 to output n, off the diagonal, so it starts silent.
    EXPECT_DOUBLE_EQ(type->QueryNthParameterDefaultValue(last - 1), 0.0);
    EXPECT_DOUBLE_EQ(type->QueryNthParameterMinValue(1), -1.0);
    EXPECT_EQ(type->QueryCategories(), (1u << 12) | (1u << 20));
    EXPECT_EQ(type->QueryNumberOfMeters(), 4);
    // A package of its own for each instruction set.
    VXORemoteImplementationPackage* box = type->QueryImplementation(1);
    ASSERT_NE(box, nullptr);
    EXPECT_NE(type->QueryImplementation(9), box);
    // Asking again returns the same package, so it is made once per instruction set and kept.
    EXPECT_EQ(type->QueryImplementation(1), box);
    VXOPlugIn* p = type->CreateUninstantiatedPlugIn();
    EXPECT_EQ(p->QueryGenericParamColumns(), n);
    p->Delete();
  }
  VXOPlugInType* four = group->QueryNthPlugInType(1);
  EXPECT_STREQ(four->QueryPlugInCompleteName(text, sizeof text), "VXO 4x4 Static Matrix");
  EXPECT_STREQ(four->QueryPlugInDescription(text, sizeof text), "Static Matrix Mixer (4x4)");
  EXPECT_STREQ(four->QueryPlugInNameForSlot(text, sizeof text), "VXO 4x4");
  VXOPlugInType* three = group->QueryNthPlugInType(0);
  EXPECT_STREQ(three->QueryNthParameterName(3, text, sizeof text), "1->2");
  // The nickname counts input then output from zero, while the name counts from one: index 1 is
  // 'cp10' and "2->1", index 3 is 'cp01' and "1->2".
  EXPECT_EQ(three->QueryNthParameterNickname(0), OSType('cp00'));
  EXPECT_EQ(three->QueryNthParameterNickname(1), OSType('cp10'));
  EXPECT_EQ(three->QueryNthParameterNickname(3), OSType('cp01'));
  EXPECT_STREQ(three->QueryNthMeterName(0, text, sizeof text), "Mid Input");

  // Snapshots only between matrices of one size.
  VXOPlugIn* a = three->CreateUninstantiatedPlugIn();
  VXOPlugIn* b = three->CreateUninstantiatedPlugIn();
  VXOPlugIn* c = four->CreateUninstantiatedPlugIn();
  a->SetParameter(2, -0.5);
  // The test owns the snapshot and must destroy it. The 4x4 refuses it, as the same index there
  // means another crosspoint.
  VXOPlugInSnapshot* s = a->QueryParameterSnapshot();
  EXPECT_EQ(b->SetParametersFromSnapshot(s), kVXONoError);
  EXPECT_EQ(c->SetParametersFromSnapshot(s), kVXOSnapshotNotApplicable);
  VXOPlugInSnapshot::Destroy(s);
  EXPECT_DOUBLE_EQ(b->QueryNthParameterValue(2), -0.5);
  a->Delete();
  b->Delete();
  c->Delete();
}

}  // namespace
