// A strip's crosspoints on the 7k card of an emulated box: the pan laws of
// the eight bus formats against an independent numpy version
// (pan_law.py), solo in place, post-fader sends following their source,
// and the post-fader scale of the strip meters. Virtual clock.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "StripCardFixture.h"
#include "framework/KDXStartupGlobals.h"
#include "model/VXOSendRef.h"
#include "model/VXOSlotManager.h"

namespace striptest {
namespace {

// Checks the gain a strip hands to each of its bus's crosspoints as fader, phase, pan, solo and
// mute change. Each test sets values through the strip's setters and reads the result back with
// Gains, by way of the bus's proxy and the mixer instance on the card. Buses made by OwnBus belong
// to the test: UpdateModelMapping has to run after SetTargetBus before gains are read, and Leave
// has to run before the bus is destroyed. The other tests take their buses from the mixer, and two
// also look at the packets sent or the meters.
class StripCrossPointsTest : public StripCardTest {
 protected:
  // A bus of its own, for as long as the test needs it; its proxy goes
  // with it.
  std::unique_ptr<VXOMixerBus> OwnBus(VXOPathConfigurationType type) {
    auto bus = std::make_unique<VXOMixerBus>(KDXString("Pan"), type);
    // The bus does not come from the mixer's NewBus, so its owner is set by hand.
    bus->SetOwner(mixer);
    return bus;
  }
  // The strips outlive these buses, so a strip must drop its target before the unique_ptr destroys
  // it.
  void Leave(VXOAbstractChannelStrip* s) { s->SetTargetBus(nullptr); }
};

// One line a strip channel for pan_law.py.
void Row(std::ofstream& out, long type, VXOAbstractChannelStrip* s, long channel, const std::vector<double>& gains) {
  // The field order is a contract with the script: type, width, channel, fader gain, phase,
  // left-right pan, front-back pan, then the gains. Seventeen significant digits carry a double
  // over unchanged. The longest head is three longs of 20 characters, three doubles of 24, one
  // digit and six blanks, 139 in all, so 160 is enough.
  char head[160];
  std::snprintf(head, sizeof head, "%ld %ld %ld %.17g %d %.17g %.17g", type, s->QueryStripWidth(), channel,
                s->QueryFaderGain(), s->QueryPhaseInvertEnabled() != 0.0 ? 1 : 0, s->QueryPan_LR(),
                s->QueryPan_FB());
  out << head;
  for (double g : gains) {
    char v[32];
    std::snprintf(v, sizeof v, " %.17g", g);
    out << v;
  }
  out << "\n";
}

TEST_F(StripCrossPointsTest, ThePanLawsOfEveryFormatAgreeWithAnIndependentVersion) {
  const std::string path = modeltest::TempPath("pan-law-rows");
  std::ofstream rows(path);
  VXOAbstractChannelStrip* mono = NewStrip(0, 1, nullptr);
  VXOAbstractChannelStrip* stereo = NewStrip(2, 2, nullptr);
  const double grid[] = {0.0, 0.1, 0.25, 1.0 / 3.0, 0.5, 0.6, 0.75, 0.9, 1.0};
  for (long type = 0; type < 8; type++) {
    SCOPED_TRACE(type);
    std::unique_ptr<VXOMixerBus> bus = OwnBus(VXOPathConfigurationType(type));
    mono->SetTargetBus(bus.get());
    bus->UpdateModelMapping();
    ASSERT_NE(mono->QueryTargetMixerProxy(), nullptr);
    ASSERT_NE(mono->QueryTargetMixerProxy()->QueryMixerPlugin(), nullptr);
    // Relies on the order of the enum: the formats from LCRS on are taken to use the front-back
    // pan. They get 9 x 9 positions for each gain, the others 9.
    const bool usesY = type >= kVXOPathLCRS;
    for (double gain : {1.0, 0.7}) {
      mono->SetFaderGain(gain);
      for (double x : grid)
        for (double y : grid) {
          // The exact comparison works because 0.5 is itself a literal of the grid.
          if (!usesY && y != 0.5) continue;
          mono->SetPan(x, y);
          Row(rows, type, mono, 0, Gains(mono));
        }
    }
    // Phase inverts; discrete speakers on the surround formats.
    mono->SetPhaseInvertEnabled(1.0);
    mono->SetFaderGain(0.5);
    mono->SetPan(0.5, 0.5);
    Row(rows, type, mono, 0, Gains(mono));
    // Back to a plain strip at full gain, so that the rows below differ by their pan alone.
    mono->SetPhaseInvertEnabled(0.0);
    mono->SetFaderGain(1.0);
    for (double x : {-1.0, -2.0, -3.0, -2.5, -7.0, -0.2, -0.5}) {
      mono->SetPan(x, 0.5);
      Row(rows, type, mono, 0, Gains(mono));
    }
    // A stereo strip: channel c into bus channel c only, pans ignored.
    stereo->SetTargetBus(bus.get());
    bus->UpdateModelMapping();
    stereo->SetFaderGain(0.8);
    // Well off centre, so that a pan leaking into the stereo gains would show.
    stereo->SetPan(0.1, 0.9);
    for (long c = 0; c < 2; c++) Row(rows, type, stereo, c, Gains(stereo, c));
    Leave(mono);
    Leave(stereo);
  }
  // Closing flushes the rows; the script would otherwise read a truncated file.
  rows.close();

  // The script's error output joins its normal output, so a failure message shows a Python
  // traceback too.
  FILE* p = popen(("/usr/bin/python3 " + std::string(std::getenv("VXO_SOURCE_ROOT")) +
                   "/src/model/tests/pan_law.py " + path + " 2>&1").c_str(),
                  "r");
  ASSERT_NE(p, nullptr);
  std::string said;
  char buffer[4096];
  for (size_t n; (n = fread(buffer, 1, sizeof buffer, p)) > 0;) said.append(buffer, n);
  EXPECT_EQ(pclose(p), 0) << said;
  // The leading blank matters: without it "10 differ" would pass as well.
  EXPECT_NE(said.find(" 0 differ"), std::string::npos) << said;
  std::remove(path.c_str());
}

// The named values, against the literals themselves.
TEST_F(StripCrossPointsTest, NamedPanPositions) {
  VXOAbstractChannelStrip* s = NewStrip(0, 1, nullptr);
  struct Case {
    VXOPathConfigurationType type;
    // The expected gain is the pan law times the fader, negated when phase is 1. The third stereo
    // case: 0.5 x 0.70710678 = 0.35355339, negative on both sides.
    double gain, phase, x, y;
    std::vector<double> gains;
  } cases[] = {
      {kVXOPathStereo, 1.0, 0, 0.5, 0.5, {0.7071067811865476, 0.7071067811865476}},
      {kVXOPathStereo, 1.0, 0, 0.0, 0.5, {1.0, 0.0}},
      {kVXOPathStereo, 0.5, 1, 0.5, 0.5, {-0.3535533905932738, -0.3535533905932738}},
      {kVXOPathLCR, 1.0, 0, 0.5, 0.5, {0.0, 0.0, 1.0}},
      {kVXOPathLCRS, 1.0, 0, 0.5, 0.5, {0.0, 0.0, 0.7071067811865476, 0.7071067811865476}},
      {kVXOPathMono, 0.3, 0, 0.9, 0.1, {0.3}},
      {kVXOPath51, 1.0, 0, -3.0, 0.5, {0, 0, 1, 0, 0, 0}},
      {kVXOPath51, 1.0, 0, -7.0, 0.5, {0, 0, 0, 0, 0, 0}},
      {kVXOPath51, 1.0, 0, -0.2, 0.5, {0, 0, 0, 0, 0, 0}},
      {kVXOPath51, 1.0, 0, 0.5, 1.0, {0, 0, 0, 0.7071067811865476, 0.7071067811865476, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(std::to_string(c.type) + " " + std::to_string(c.x));
    std::unique_ptr<VXOMixerBus> bus = OwnBus(c.type);
    s->SetTargetBus(bus.get());
    bus->UpdateModelMapping();
    // One strip serves all the cases, so each sets every value afresh.
    s->SetFaderGain(c.gain);
    s->SetPhaseInvertEnabled(c.phase);
    s->SetPan(c.x, c.y);
    const std::vector<double> got = Gains(s);
    // Has to stop the test here, since the loop below indexes both vectors by the size of one.
    ASSERT_EQ(got.size(), c.gains.size());
    for (size_t k = 0; k < got.size(); k++) EXPECT_NEAR(got[k], c.gains[k], 1e-15) << k;
    Leave(s);
  }
  // At the centre of 5.1 every panned channel gets 1/sqrt(5).
  std::unique_ptr<VXOMixerBus> bus = OwnBus(kVXOPath51);
  s->SetTargetBus(bus.get());
  bus->UpdateModelMapping();
  // Fader 1 and phase 0 are left over from the last case of the table; a new last case with other
  // values would break this check.
  s->SetPan(0.5, 0.5);
  const std::vector<double> centre = Gains(s);
  for (long k = 0; k < 5; k++) EXPECT_NEAR(centre[size_t(k)], 1.0 / std::sqrt(5.0), 1e-15);
  EXPECT_EQ(centre[5], 0.0);
  Leave(s);
}

TEST_F(StripCrossPointsTest, ASoloSilencesTheRestOfItsBusInTheSamePacket) {
  VXOMixerBus* a = mixer->NewBus(KDXString("A"), kVXOPathStereo, 0, -1);
  VXOMixerBus* b = mixer->NewBus(KDXString("B"), kVXOPathStereo, 0, -1);
  VXOAbstractChannelStrip* one = NewStrip(0, 1, a);
  VXOAbstractChannelStrip* two = NewStrip(1, 1, a);
  VXOAbstractChannelStrip* other = NewStrip(2, 1, b);
  for (VXOAbstractChannelStrip* s : {one, two, other}) s->SetFaderGain(1.0);
  // All three strips have the same fader and pan, so this one reading is the open state of each.
  const std::vector<double> open = Gains(two);
  ASSERT_NEAR(open[0], 0.7071067811865476, 1e-15);
  VXOMixerProxy* pa = a->QueryMixerProxy();
  VXOMixerProxy* pb = b->QueryMixerProxy();
  ASSERT_NE(pa, pb);
  const size_t sentA = Sent(pa).size(), sentB = Sent(pb).size();

  one->SetSolo(1.0);
  EXPECT_TRUE(a->QueryIsSoloing());
  EXPECT_FALSE(b->QueryIsSoloing());
  EXPECT_EQ(Gains(two), (std::vector<double>{0.0, 0.0}));
  EXPECT_EQ(Gains(one), open);
  EXPECT_EQ(Gains(other), open);
  ASSERT_EQ(Sent(pa).size(), sentA + 1);  // one packet: the silenced strip's two crosspoints
  // Two crosspoints follow, as word and value pairs. Strip two is on mixer input 1, whose
  // crosspoints 1 and 50 lie at words 3 and 101; both become 0. The soloed strip's gains did not
  // change, so they are not in the packet.
  EXPECT_EQ(Sent(pa).back(), (Words{0, 2, 3, 0, 101, 0}));
  EXPECT_EQ(Sent(pb).size(), sentB);

  one->SetSolo(0.0);
  EXPECT_FALSE(a->QueryIsSoloing());
  EXPECT_EQ(Gains(two), open);

  // The soloed strip goes: the other comes back.
  two->SetSolo(1.0);
  EXPECT_EQ(Gains(one), (std::vector<double>{0.0, 0.0}));
  // Nobody clears the solo first: the bus has to notice that its only soloed strip is gone.
  mixer->RemoveStrip(two);
  EXPECT_FALSE(a->QueryIsSoloing());
  EXPECT_EQ(Gains(one), open);

  // A NaN solo solos.
  other->SetSolo(std::nan(""));
  EXPECT_TRUE(b->QueryIsSoloing());
}

TEST_F(StripCrossPointsTest, APostFaderSendFollowsItsSource) {
  VXOMixerBus* main = mixer->NewBus(KDXString("Main"), kVXOPathStereo, 0, -1);
  VXOMixerBus* verb = mixer->NewBus(KDXString("Verb"), kVXOPathStereo, 0, -1);
  VXOAbstractChannelStrip* source = NewStrip(0, 1, main);
  source->SetFaderGain(0.5);
  ASSERT_EQ(source->QueryInserts()->InsertPlugin(7, -3, false), 0);
  // The cast holds only because the insert above has just put a send into slot 7.
  auto* send = static_cast<VXOSendRef*>(source->QueryInserts()->QuerySlotReference(7));
  ASSERT_NE(send, nullptr);
  VXOAbstractChannelStrip* strip = send->QuerySendStrip();
  ASSERT_TRUE(VXOAbstractChannelStrip::QueryIsValid(strip));
  EXPECT_TRUE(send->QueryIsSendPostFader());
  send->SetTargetBus(verb);
  ASSERT_NE(strip->QueryTargetMixerProxy(), nullptr);
  // The send's own fader at 1 leaves the source's fader as the only scale.
  strip->SetFaderGain(1.0);
  // Post-fader: the source's fader scales the send.
  const double half = 0.5 * 0.7071067811865476;
  EXPECT_NEAR(Gains(strip)[0], half, 1e-15);
  source->SetFaderGain(1.0);
  EXPECT_NEAR(Gains(strip)[0], 0.7071067811865476, 1e-15);
  source->SetMute(1.0);
  EXPECT_EQ(Gains(strip), (std::vector<double>{0.0, 0.0}));
  source->SetMute(0.0);
  // Another strip of the source's bus soloed silences the source, and the send.
  VXOAbstractChannelStrip* soloist = NewStrip(1, 1, main);
  // The send goes to the other bus, where nothing is soloed, so its silence can only come through
  // its source.
  soloist->SetSolo(1.0);
  EXPECT_EQ(Gains(source), (std::vector<double>{0.0, 0.0}));
  EXPECT_EQ(Gains(strip), (std::vector<double>{0.0, 0.0}));
  soloist->SetSolo(0.0);
  EXPECT_NEAR(Gains(strip)[0], 0.7071067811865476, 1e-15);

  // Pre-fader: the source's fader and mute play no part.
  strip->SetRecordEnable(0.0);
  source->SetFaderGain(0.25);
  source->SetMute(1.0);
  EXPECT_NEAR(Gains(strip)[0], 0.7071067811865476, 1e-15);
}

TEST_F(StripCrossPointsTest, PostFaderMetersScaleByTheFaderSquared) {
  VXOMixerBus* bus = mixer->NewBus(KDXString("Main"), kVXOPathStereo, 0, -1);
  VXOAbstractChannelStrip* s = NewStrip(0, 1, bus);
  VXOMixerProxy* proxy = s->QueryTargetMixerProxy();
  ASSERT_NE(proxy, nullptr);
  const long input = s->QueryMixerInput(0);
  const UInt32 at = UInt32(proxy->QueryMixerPlugin()->QueryInstanceData()->fDMBaseAddress);
  // Writes a level straight into the simulated card's meter word for this input, so that the
  // refresh has a known value to fetch. 0.5 is exact as a float, which allows the exact
  // comparisons below.
  ASSERT_TRUE(box->SetInstanceMeterWords(vxo::sim::Box::kCardDSP, at, UInt32(8 + input), {Bits(0.5f)}));
  proxy->RefreshMeters();
  VXOMeterData* raw = proxy->QueryNthInputMeter(input);
  ASSERT_NE(raw, nullptr);
  const double level = raw->peak != 0.0 ? raw->peak : raw->rms;
  ASSERT_EQ(level, 0.5);
  s->SetFaderGain(0.5);

  // Pre-fader the proxy's record itself.
  gDoPostFaderMeters = 0;
  EXPECT_EQ(s->QueryNthStripMeter(0), raw);
  gDoPostFaderMeters = 1;
  VXOMeterData* scaled = s->QueryNthStripMeter(0);
  ASSERT_NE(scaled, nullptr);
  // The scaled levels need a record of their own; scaling in place would spoil the proxy's.
  EXPECT_NE(scaled, raw);
  const auto levels = [](const VXOMeterData* d) {
    return std::vector<double>{d->peak, d->peakHold, d->rms, d->rmsHold, d->vu, d->spare};
  };
  std::vector<double> quarter = levels(raw);
  // Fader 0.5 squared is 0.25, so the level of 0.5 reads 0.125.
  for (double& v : quarter) v *= 0.25;
  EXPECT_EQ(levels(scaled), quarter);
  s->SetMute(1.0);
  EXPECT_EQ(levels(s->QueryNthStripMeter(0)), std::vector<double>(6, 0.0));
  // A channel outside the strip has no meter.
  EXPECT_EQ(s->QueryNthStripMeter(1), nullptr);
  EXPECT_EQ(s->QueryNthStripMeter(-1), nullptr);
  // The switch is global and would carry over into later tests.
  gDoPostFaderMeters = 0;
  // Without a proxy, none.
  s->SetTargetBus(nullptr);
  EXPECT_EQ(s->QueryNthStripMeter(0), nullptr);
}

}  // namespace
}  // namespace striptest
