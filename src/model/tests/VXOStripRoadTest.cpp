// Road 1 on the simulated bus, driven as a strip pane drives it: a strip
// on a box input, signed in to its bus's proxy on the box's 7k card; a
// fader move becomes one packet of crosspoints to the card's mixer
// instance, the instance's handlers hear the crosspoints, the mixer's hook
// re-arms the state push, and a gesture is one undo step whose undo reaches
// the card too. VXO_SIM_BOXES=TRV-8:1:card=1, virtual clock.
#include <gtest/gtest.h>

#include <vector>

#include "StripCardFixture.h"
#include "boxaccess/VXOBoxState.h"

namespace striptest {
namespace {

class StripRoadTest : public StripCardTest {
 protected:
  void SetUp() override {
    StripCardTest::SetUp();
    bus = mixer->NewBus(KDXString("Main"), kVXOPathStereo, 0, -1);
    strip = NewStrip(0, 1, bus);
    proxy = strip->QueryTargetMixerProxy();
    ASSERT_NE(proxy, nullptr);
    ASSERT_NE(proxy->QueryMixerPlugin(), nullptr);
    ASSERT_EQ(strip->QueryPan_LR(), 0.5);
  }

  VXOMixerBus* bus = nullptr;
  VXOAbstractChannelStrip* strip = nullptr;
  VXOMixerProxy* proxy = nullptr;
};

const uint32_t kHalfPower = 0x3F3504F3;     // 0.70710677f: -3 dB at the centre
const uint32_t kHalfPowerHalf = 0x3EB504F3;  // 0.35355338f

TEST_F(StripRoadTest, AFaderMoveIsOnePacketOfCrosspointsOnTheCard) {
  Heard heard(env, proxy->QueryMixerPlugin());
  const size_t sent = Sent(proxy).size();
  model->SetSystemModelClean();
  strip->SetFaderGain(1.0);
  std::vector<Words> packets = Sent(proxy);
  ASSERT_EQ(packets.size(), sent + 1);
  EXPECT_EQ(packets.back(), (Words{0, 2, 2, kHalfPower, 100, kHalfPower}));  // crosspoints 0 and 49
  EXPECT_EQ(heard.calls, (std::vector<Indices>{{0, 49}}));
  EXPECT_TRUE(model->QuerySystemModelDirty());

  // The same value again: nothing reaches the mixer, no hook runs.
  heard.calls.clear();
  model->SetSystemModelClean();
  strip->SetFaderGain(1.0);
  EXPECT_TRUE(heard.calls.empty());
  EXPECT_FALSE(model->QuerySystemModelDirty());
  EXPECT_EQ(Sent(proxy).size(), sent + 1);
  // Forced, the strip writes its crosspoints and the hook runs; the card
  // already holds the values, so no packet leaves.
  strip->SetForceUpdate(true);
  strip->SetFaderGain(1.0);
  strip->SetForceUpdate(false);
  EXPECT_EQ(heard.calls, (std::vector<Indices>{{0, 49}}));
  EXPECT_TRUE(model->QuerySystemModelDirty());
  EXPECT_EQ(Sent(proxy).size(), sent + 1);
}

TEST_F(StripRoadTest, LinkedStripsMovedInOneBusBatchLeaveAsOnePacket) {
  VXOAbstractChannelStrip* two = NewStrip(1, 1, bus);
  VXOAbstractChannelStrip* three = NewStrip(2, 1, bus);
  const size_t sent = Sent(proxy).size();
  bus->AccumulateCrosspointChanges();
  for (VXOAbstractChannelStrip* s : {strip, two, three}) s->SetFaderGain(1.0);
  EXPECT_EQ(Sent(proxy).size(), sent);  // held while the batch is open
  bus->FlushCrosspointChanges();
  const std::vector<Words> packets = Sent(proxy);
  ASSERT_EQ(packets.size(), sent + 1);
  // Crosspoints 0, 1, 2, 49, 50 and 51 at the card's interleaved words.
  EXPECT_EQ(packets.back(), (Words{0, 6, 2, kHalfPower, 3, kHalfPower, 6, kHalfPower, 100, kHalfPower, 101,
                                   kHalfPower, 104, kHalfPower}));
  EXPECT_EQ(packets.back().size(), 14u);
}

TEST_F(StripRoadTest, TheBoxStateIsWrittenOnceASecondAfterTheLastChange) {
  Wait(2.0);  // what the sign-in started has settled
  const UInt64 before = model->QuerySystemStateTimestamp();
  for (int i = 1; i <= 4; i++) {
    strip->SetFaderGain(0.2 * i);
    Wait(0.4);
  }
  strip->SetFaderGain(0.9);
  const double last = vxo::clock::WallSeconds();
  Wait(0.9);
  EXPECT_EQ(model->QuerySystemStateTimestamp(), before);
  Wait(0.2);
  const UInt64 pushed = model->QuerySystemStateTimestamp();
  ASSERT_NE(pushed, before);
  EXPECT_NEAR(StampSeconds(pushed) - last, 1.0, 0.02);
  UInt32 length = 0;
  UInt64 stored = 0;
  ASSERT_EQ(VXOGetBoxStateInfo(0, &length, &stored), 0);
  EXPECT_EQ(stored, pushed);
  Wait(3.0);
  EXPECT_EQ(model->QuerySystemStateTimestamp(), pushed);  // once
}

TEST_F(StripRoadTest, AFaderGestureIsOneUndoStepThatReachesTheCard) {
  KDXUndoManager* undo = model->QueryUndoManager();
  undo->ClearStacks();
  strip->SetFaderGain(0.5);
  // The pane: grab, forty moves, let go; a second grab inside records nothing.
  strip->TouchParameter(VXOAbstractChannelStrip::kFaderGain);
  for (int i = 1; i <= 40; i++) {
    strip->SetFaderGain(0.5 + 0.3 * i / 40);
    if (i == 20) strip->TouchParameter(VXOAbstractChannelStrip::kFaderGain);
    if (i == 30) strip->ReleaseParameter(VXOAbstractChannelStrip::kFaderGain);
  }
  strip->ReleaseParameter(VXOAbstractChannelStrip::kFaderGain);
  ASSERT_EQ(undo->QueryUndoDepth(), 1u);
  KDXString text;
  undo->QueryUndoDescription(text);
  EXPECT_EQ(text, KDXString("Change Strip Parameter Value"));

  const size_t sent = Sent(proxy).size();
  undo->Undo();
  EXPECT_EQ(strip->QueryFaderGain(), 0.5);
  std::vector<Words> packets = Sent(proxy);
  ASSERT_EQ(packets.size(), sent + 1);
  EXPECT_EQ(packets.back(), (Words{0, 2, 2, kHalfPowerHalf, 100, kHalfPowerHalf}));
  ASSERT_TRUE(undo->CanRedo());
  undo->QueryRedoDescription(text);
  EXPECT_EQ(text, KDXString("Change Strip Parameter Value"));
  undo->Redo();
  EXPECT_EQ(strip->QueryFaderGain(), 0.8);
  packets = Sent(proxy);
  ASSERT_EQ(packets.size(), sent + 2);
  const uint32_t eight = Bits(float(0.8 * 0.7071067811865476));
  EXPECT_EQ(packets.back(), (Words{0, 2, 2, eight, 100, eight}));
}

}  // namespace
}  // namespace striptest
