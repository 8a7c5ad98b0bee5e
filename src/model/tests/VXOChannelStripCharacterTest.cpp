// The analog character of a strip in its fixed slots, on a virtual host
// with stand-ins for the shaper types: which types and values each entry
// loads, truncation of the parameter, and the bypass of all four slots;
// and the strip's side-chain refresh over its slots.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "SlotFixture.h"
#include "model/VXOCharacterList.h"

namespace slottest {
namespace {

class CharacterTest : public SlotTest {
 public:
  void SetUp() override {
    SlotTest::SetUp();
    shapers = std::make_unique<test::ListGroup>(env, 'QVZ ');
    for (OSType sig : {OSType('nl04'), OSType('snl4'), OSType('scp2'), OSType('nld4'), OSType('snd4')}) {
      kinds.push_back(std::make_unique<ParamType>(shapers.get(), env, sig, 1, 1));
      shapers->Add(kinds.back().get());
    }
    env->RegisterPlugInTypeGroup(shapers.get());
  }
  void TearDown() override {
    SlotTest::TearDown();
    kinds.clear();
    shapers.reset();
  }
  // The types in slots 0 to 3 of a channel, "-" for an empty slot.
  std::string Types(long channel) {
    std::string out;
    for (long s = 0; s < 4; s++) {
      VXOPlugIn* p = PlugInAt(channel, s);
      const OSType t = p != nullptr ? p->QueryPlugInType()->QueryPlugInTypeSignature() : 0;
      out += t == 0 ? std::string("-") : std::string{char(t >> 24), char(t >> 16), char(t >> 8), char(t)};
      if (s < 3) out += " ";
    }
    return out;
  }
  std::unique_ptr<test::ListGroup> shapers;
  std::vector<std::unique_ptr<ParamType>> kinds;
};

TEST_F(CharacterTest, EachEntryLoadsItsPresetsIntoEveryChannelAndEmptiesTheRest) {
  struct Row {
    double value;
    const char* types;
  };
  for (const Row& r : {Row{4, "nl04 nl04 scp2 -"}, Row{1, "snl4 - - -"}, Row{0, "- - - -"}, Row{4, "nl04 nl04 scp2 -"},
                       Row{5, "- - - -"}, Row{2.9, "nl04 nl04 - -"}, Row{24, "nl04 nl04 - -"},
                       Row{19, "nld4 snd4 - -"}, Row{-0.5, "- - - -"}, Row{4, "nl04 nl04 scp2 -"},
                       // Names no entry: nothing changes, nothing undefined.
                       Row{std::nan(""), "nl04 nl04 scp2 -"}, Row{1e300, "nl04 nl04 scp2 -"},
                       Row{-1e300, "nl04 nl04 scp2 -"}, Row{4294967297.0, "nl04 nl04 scp2 -"}}) {
    SCOPED_TRACE(r.value);
    strip->SetCharacterType(r.value);
    EXPECT_EQ(Types(0), r.types);
    EXPECT_EQ(Types(1), r.types);  // one instance per channel
  }
  strip->SetCharacterType(4);
  for (long c = 0; c < 2; c++) {
    EXPECT_EQ(PlugInAt(c, 0)->QueryNthParameterValue(1), -0.025);
    EXPECT_EQ(PlugInAt(c, 1)->QueryNthParameterValue(1), 0.05);
    EXPECT_EQ(PlugInAt(c, 1)->QueryNthParameterValue(3), 0.01);
    EXPECT_EQ(PlugInAt(c, 2)->QueryNthParameterValue(0), 0.5);
  }
  EXPECT_EQ(std::string(gCharacterList[13].label), "3-Modern Tube Soft Sat");
  EXPECT_EQ(gCharacterList[5].label, nullptr);
}

TEST_F(CharacterTest, TheBypassCoversEveryInstanceOfTheFixedSlots) {
  strip->SetCharacterType(4);
  Insert(4, kMono);
  strip->SetCharacterBypass(1.0);
  for (long c = 0; c < 2; c++)
    for (long s = 0; s < 3; s++) EXPECT_TRUE(PlugInAt(c, s)->QueryMasterBypass()) << c << "/" << s;
  EXPECT_FALSE(PlugInAt(0, 4)->QueryMasterBypass());
  strip->SetCharacterBypass(0.0);
  for (long c = 0; c < 2; c++)
    for (long s = 0; s < 3; s++) EXPECT_FALSE(PlugInAt(c, s)->QueryMasterBypass()) << c << "/" << s;
}

TEST_F(CharacterTest, RefreshingSideChainsReachesTheLastSlotToo) {
  ASSERT_EQ(strip->SetNthInsertToPluginTypeIndex(9, -1), inserts->InsertPlugin(13, -1L, false));
  ASSERT_EQ(Insert(13, kSidechain), 0);
  VXOAbstractChannelStrip* key = mixer->NewHardwareStrip(VXOChannelRef(), nullptr);
  key->QueryInserts()->SetOwningGraph(graph);
  key->QueryInserts()->SetNthAutoInputToStrip(0, nullptr);
  key->QueryInserts()->SetNthInputToStrip(0, Source(kVXOPlugInNodeInputPseudoNode, 20));
  VXOChannelRef source;
  source.mType = VXOChannelRef::kStripSlotOutput;
  source.mStripRef = key;
  source.mSlot = 13;
  source.mIndex = 0;
  strip->SetNthInsertSidechainToSource(9, &source);
  ASSERT_NE(strip->QueryNthInsertSidechainSource(9), nullptr);
  auto has = [&](const std::string& c) {
    auto all = Connections();
    return std::find(all.begin(), all.end(), c) != all.end();
  };
  ASSERT_TRUE(has("in20>s13.1"));
  // The key's input moves; the refresh follows it in slot 13 as well.
  key->QueryInserts()->SetNthInputToStrip(0, Source(kVXOPlugInNodeInputPseudoNode, 21));
  strip->RefreshSidechains();
  EXPECT_TRUE(has("in21>s13.1"));
  EXPECT_TRUE(has("in21>s13c1.1"));
  EXPECT_EQ(strip->QueryPluginNodeForNthInsert(9), inserts->QuerySlot(0, 13));
}

}  // namespace
}  // namespace slottest
