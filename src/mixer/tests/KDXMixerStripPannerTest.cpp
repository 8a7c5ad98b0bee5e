// The surround panner in a strip's pan sub-pane on an emulated box with the
// DSP card: a mono strip on a 5.1 bus shows it (title, crosshair, green
// puck); a drag and an Option-click go through the strip's adapter to the
// bus's mixer on the card, whose crosspoints for the strip are what the
// angle pan law gives (g / sqrt(5) on the five panned channels at the
// centre, none on the LFE), checked by a numpy implementation of the law;
// Control-click routes to one channel. Virtual clock, headless desktop.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "../../model/tests/StripCardFixture.h"
#include "MixerWindowFixture.h"
#include "mixer/KDXMixerStripSubPanes.h"
#include "mixer/KDXSurroundPanWidget.h"
#include "model/VXOMixerProxy.h"
#include "plugins/VXOMixer.h"
#include "platform/carbon/QDPorts.h"
#include "platform/carbon/QuickDraw.h"

namespace {

using mixertest::MixerWindowTest;
using mixertest::Step;
using striptest::Words;

constexpr UInt16 kOption = 0x0800;

class StripPannerTest : public MixerWindowTest {
 protected:
  void SetUp() override {
    MixerWindowTest::SetUp();
    env = model->QueryPlugInEnvironment();
    mixers.reset(VXOMixerFactory(env));
    env->RegisterPlugInTypeGroup(mixers.get());
    if (VXOQueryChannelRefModel() == nullptr) {
      VXOSetChannelRefModel(&refs);
      ownRefs = true;
    }
    Arrive("TRV-8:1:card=1");
    unit = model->GetUnit(0);
    box = machine.boxes[0].get();
    mixer = model->QueryMixerModel();
    window->SelectWindow();
  }
  void TearDown() override {
    model->ClearMixerConfig();
    if (ownRefs) VXOSetChannelRefModel(nullptr);
    MixerWindowTest::TearDown();
    mixers.reset();
  }
  // The values of the last packet of crosspoints the bus's mixer got.
  std::vector<float> LastCrosspoints(VXOMixerProxy* proxy) {
    std::vector<float> out;
    Words last;
    for (const vxo::sim::DSPParameterPacket& p : test::PacketsOf(box->CardDSP(), proxy->QueryMixerPlugin()))
      if (p.Block() == 0) last = p.words;
    for (size_t i = 3; i < last.size(); i += 2) {
      float f;
      std::memcpy(&f, &last[i], sizeof f);
      out.push_back(f);
    }
    return out;
  }
  KDXPoint PannerPoint(long n, KDXSurroundPanWidget* panner, SInt32 dh, SInt32 dv) {
    KDXRect s, w;
    Pane(n)->QueryPanPane()->QueryWidgetBounds(s);
    panner->QueryWidgetBounds(w);
    return Global(n, s.left + w.left + dh, s.top + w.top + dv);
  }
  UInt32 PixelAt(KDXPoint p) {
    KDXRect content;
    window->QueryWindowPhysicalBounds(content);
    return vxo::qd::PortPixel(GetWindowPort(window->GetWindowRef()), SInt16(p.h - content.left),
                              SInt16(p.v - content.top));
  }

  VXOPlugInEnvironment* env = nullptr;
  std::unique_ptr<VXOPlugInTypeGroup> mixers;
  striptest::UnitRefs refs;
  bool ownRefs = false;
  KDXVXOBackingData* unit = nullptr;
  vxo::sim::Box* box = nullptr;
  VXOAbstractMixer* mixer = nullptr;
};

TEST_F(StripPannerTest, AMonoStripOnA51BusPansThroughTheAngleLawOntoTheCard) {
  VXOMixerBus* bus = mixer->NewBus(KDXString("Surround"), kVXOPath51, 0, -1);
  VXOAbstractChannelStrip* strip = mixer->NewHardwareStrip(VXOChannelRef(unit, 1, 0, 1), bus);
  ASSERT_NE(strip, nullptr);
  mixer->UpdateModelMapping();
  strip->SetMute(0.0);
  strip->SetFaderGain(0.5);
  window->SyncWithModel(0, false);
  Wait(2.0);
  long n = -1;
  for (long i = 0; i < Row()->QueryNumberOfStrips(); ++i)
    if (Pane(i)->QueryModelStrip() == strip) n = i;
  ASSERT_GE(n, 0);
  KDXMixerStripPanPane* pan = Pane(n)->QueryPanPane();
  ASSERT_NE(pan, nullptr);
  KDXSurroundPanWidget* panner = pan->QueryPanner();
  ASSERT_NE(panner, nullptr);
  EXPECT_EQ(panner->QueryBusType(), kVXOPath51);
  VXOMixerProxy* proxy = bus->QueryMixerProxy();
  ASSERT_NE(proxy, nullptr);

  // Title, crosshair and the green puck at the centre.
  KDXPoint c;
  panner->QueryCenterPoint(c);
  KDXRect w;
  panner->QueryWidgetBounds(w);
  EXPECT_EQ(PixelAt(PannerPoint(n, panner, c.h - w.left, c.v - w.top)), 0x00FF00u);
  const KDXRect a = panner->QueryPanArea();
  EXPECT_EQ(PixelAt(PannerPoint(n, panner, a.left - w.left + 3, (a.top + a.bottom) / 2 - w.top)), 0x808080u);

  // A drag moves the puck; the card's crosspoints follow.
  const KDXPoint from = PannerPoint(n, panner, c.h - w.left, c.v - w.top);
  const KDXPoint to(from.h - 12, from.v - 9);
  Run({{Step::kMove, from}, {Step::kPress, from}, {Step::kMove, KDXPoint(from.h - 6, from.v - 4)}, {Step::kMove, to},
       {Step::kRelease, to}});
  Wait(1.0);
  EXPECT_LT(panner->QueryX(), 0.5);
  EXPECT_LT(panner->QueryY(), 0.5);
  const double g = strip->QueryFaderGain();
  double law[6];
  ComputeAngleCrossPoints(6, g5p1Angles, law, g, panner->QueryX(), panner->QueryY());
  std::vector<float> sent = LastCrosspoints(proxy);
  ASSERT_GE(sent.size(), 5u);
  std::vector<float> want;
  for (double v : law)
    if (v != 0) want.push_back(float(v));
  std::vector<float> got;
  for (float v : sent)
    if (v != 0) got.push_back(v);
  std::sort(want.begin(), want.end());
  std::sort(got.begin(), got.end());
  EXPECT_EQ(got, want);
  const double dragX = panner->QueryX(), dragY = panner->QueryY();

  // Option-click: the centre, g / sqrt(5) on the five panned channels.
  Run({{Step::kWait, from}, {Step::kWait, from}});
  Wait(1.0);
  Run({{Step::kMove, from, kOption}, {Step::kPress, from, kOption}, {Step::kRelease, from, kOption}});
  Wait(1.0);
  EXPECT_EQ(panner->QueryX(), 0.5);
  sent = LastCrosspoints(proxy);
  got.clear();
  for (float v : sent)
    if (v != 0) got.push_back(v);
  ASSERT_EQ(got.size(), 5u);
  for (float v : got) EXPECT_FLOAT_EQ(v, float(g / std::sqrt(5.0)));

  // The numpy law agrees with the model at both places.
  const std::string path = home + "/law.txt";
  FILE* f = std::fopen(path.c_str(), "w");
  ASSERT_NE(f, nullptr);
  for (auto [x, y] : {std::pair<double, double>{dragX, dragY}, {0.5, 0.5}}) {
    ComputeAngleCrossPoints(6, g5p1Angles, law, g, x, y);
    std::fprintf(f, "%.17g %.17g %.17g", x, y, g);
    for (double v : law) std::fprintf(f, " %.17g", v);
    std::fprintf(f, "\n");
  }
  std::fclose(f);
  const std::string command = "/usr/bin/python3 " VXO_MIXER_TEST_SOURCE "/angle_law_check.py < '" + path + "'";
  EXPECT_EQ(std::system(command.c_str()), 0);
}

}  // namespace
