// The strip panes of the mixer window on an emulated box with the DSP
// card: their sub-panes, sizes and widgets, the fader's road to the card's
// mixer, the linked and modifier edits, the input controls, the selector
// popups, the insert slots' UIs and the master fader's MIDI controller.
// Virtual clock, headless desktop, events through the window manager.
#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <string>

#include <unistd.h>

#include "../../model/tests/StripCardFixture.h"
#include "MixerWindowFixture.h"
#include "mixer/KDXMixerAttributes.h"
#include "mixer/KDXMixerEuConLink.h"
#include "mixer/KDXMixerModelAccess.h"
#include "mixer/KDXMixerPluginUI.h"
#include "mixer/KDXMixerStripFaderPane.h"
#include "mixer/KDXMixerStripSubPanes.h"
#include "console/VXOHeaderBarWidgets.h"
#include "mixer/VXOSelectorMappers.h"
#include "model/VXOMixerProxy.h"
#include "model/VXOGraphMacroRef.h"
#include "model/VXOPlugInRef.h"
#include "framework/QVStream.h"
#include "platform/carbon/Dialogs.h"
#include "platform/display/Display.h"
#include "tests/support/VXOTestSupport.h"
#include "widgets/KDXWidgetColors.h"
#include "plugins/VXOEq.h"
#include "plugins/VXOMixer.h"
#include "console/VXOGlobalController.h"
#include "framework/KDXStartupGlobals.h"
#include "mixer/KDXSurroundPanWidget.h"
#include "widgets/KDXKnobWidget.h"
#include "widgets/KDXMeteredFaderWidget.h"
#include "widgets/QVMeteringData.h"

namespace {

using mixertest::MixerWindowTest;
using mixertest::Step;
using striptest::Words;

constexpr UInt16 kCommand = 0x0100, kShift = 0x0200, kOption = 0x0800, kControl = 0x1000;
constexpr uint32_t kHalfPower = 0x3F3504F3;  // 0.70710677f: unity at the centre of a stereo bus

class StripPaneTest : public MixerWindowTest {
 protected:
  void SetUp() override {
    MixerWindowTest::SetUp();
    env = model->QueryPlugInEnvironment();
    mixers.reset(VXOMixerFactory(env));
    env->RegisterPlugInTypeGroup(mixers.get());
    eqs.reset(VXOEqFactory(env));
    env->RegisterPlugInTypeGroup(eqs.get());
    if (VXOQueryChannelRefModel() == nullptr) {
      VXOSetChannelRefModel(&refs);
      ownRefs = true;
    }
  }
  void TearDown() override {
    DisposeSharedInspectorWindow();
    model->ClearMixerConfig();
    if (ownRefs) VXOSetChannelRefModel(nullptr);
    MixerWindowTest::TearDown();
    mixers.reset();
    eqs.reset();
  }
  void ArriveCard() {
    Arrive("TRV-8:1:card=1");
    unit = model->GetUnit(0);
    ASSERT_NE(unit, nullptr);
    box = machine.boxes[0].get();
    mixer = model->QueryMixerModel();
    window->SelectWindow();
  }

  // The pane of the strip on box input `first`, `width` channels wide.
  KDXMixerStripPane* PaneOnInput(SInt32 first, SInt32 width = 1) {
    for (long i = 0; i < Row()->QueryNumberOfStrips(); ++i) {
      KDXMixerStripPane* p = Pane(i);
      VXOChannelRef source;
      p->QueryStripSource(source);
      if (p->QueryStripType() == kMixerChannelStrip && source.mType == VXOChannelRef::kBoxChannels &&
          source.mIsInput != 0 && source.QueryChannelNum() == first && source.QueryRefWidth() == width)
        return p;
    }
    return nullptr;
  }
  // The panes of the mono strips on box inputs 0 to 3.
  std::array<KDXMixerStripPane*, 4> InputPanes() {
    return {PaneOnInput(0), PaneOnInput(1), PaneOnInput(2), PaneOnInput(3)};
  }
  long Number(KDXMixerStripPane* p) const {
    for (long i = 0; i < Row()->QueryNumberOfStrips(); ++i)
      if (Pane(i) == p) return i;
    return -1;
  }
  // The desktop point of a widget of a sub-pane of strip pane n, (dh, dv)
  // from its top-left.
  KDXPoint At(long n, KDXWidget* subPane, KDXWidget* widget, SInt32 dh, SInt32 dv) const {
    KDXRect s, w;
    subPane->QueryWidgetBounds(s);
    widget->QueryWidgetBounds(w);
    return Global(n, s.left + w.left + dh, s.top + w.top + dv);
  }
  KDXPoint Centre(long n, KDXWidget* subPane, KDXWidget* widget) const {
    KDXRect w;
    widget->QueryWidgetBounds(w);
    return At(n, subPane, widget, (w.right - w.left) / 2, (w.bottom - w.top) / 2);
  }
  // Drags strip n's fader cap by dv pixels (down when positive), one pixel a tick.
  void DragFader(long n, int dv, UInt16 modifiers = 0) {
    KDXMixerStripFaderPane* fp = Pane(n)->QueryFaderPane();
    KDXMeteredFaderWidget* fader = fp->QueryFader();
    const KDXRect cap = fader->CapRect(fader->QueryControlParameter());
    KDXRect s;
    fp->QueryWidgetBounds(s);
    const KDXPoint from = Global(n, s.left + (cap.left + cap.right) / 2, s.top + (cap.top + cap.bottom) / 2);
    std::vector<Step> steps{{Step::kMove, from, modifiers}, {Step::kPress, from, modifiers}};
    const int step = dv < 0 ? -1 : 1;
    for (int i = step; i != dv + step; i += step) steps.push_back({Step::kMove, KDXPoint(from.h, from.v + i), modifiers});
    steps.push_back({Step::kRelease, KDXPoint(from.h, from.v + dv), modifiers});
    Run(steps);
  }
  // A click as a hand makes it: the mouse goes there first.
  void Press(KDXPoint where, UInt16 modifiers = 0) {
    Run({{Step::kMove, where, modifiers}, {Step::kPress, where, modifiers}, {Step::kRelease, where, modifiers}});
  }
  std::vector<Words> Sent(VXOMixerProxy* proxy) {
    std::vector<Words> out;
    if (proxy == nullptr || proxy->QueryMixerPlugin() == nullptr) return out;
    for (const vxo::sim::DSPParameterPacket& p : test::PacketsOf(box->CardDSP(), proxy->QueryMixerPlugin()))
      if (p.Block() == 0) out.push_back(p.words);
    return out;
  }

  VXOPlugInEnvironment* env = nullptr;
  std::unique_ptr<VXOPlugInTypeGroup> mixers, eqs;
  striptest::UnitRefs refs;
  bool ownRefs = false;
  KDXVXOBackingData* unit = nullptr;
  vxo::sim::Box* box = nullptr;
  VXOAbstractMixer* mixer = nullptr;
};

// The surface echoes the panes send.
class SurfaceLog : public VXOGlobalController {
 public:
  void UpdateControlSurfacePhysicalMixFader(long channel, double gain) override { faders.push_back({channel, gain}); }
  void UpdateControlSurfacePhysicalChannelMute(long channel, bool on) override { mutes.push_back({channel, on}); }
  void UpdateControlSurfacePhysicalChannelSelect(long channel, bool on) override { selects.push_back({channel, on}); }
  std::vector<std::pair<long, double>> faders;
  std::vector<std::pair<long, bool>> mutes, selects;
};

// ---- layout

TEST_F(StripPaneTest, SectionsStackFromTheBottomWithTheirHeightsAndWidthsFollowTheChannels) {
  ArriveCard();
  KDXMixerStripPane* p = PaneOnInput(0);
  ASSERT_NE(p, nullptr);
  // Bottom up: drag 16, output 16, fader 268, pan 60, post 29, inserts 155,
  // pre 29, character 35, input control 87, input routing 32: 727.
  struct Section {
    KDXWidget* pane;
    const char* name;
    long height;
  } sections[] = {{(KDXWidget*)p->QueryDragPane(), "DragPane", 16},
                  {(KDXWidget*)p->QueryOutputRoutingPane(), "OutputRouting", 16},
                  {(KDXWidget*)p->QueryFaderPane(), "FaderPane", 268},
                  {(KDXWidget*)p->QueryPanPane(), "PanPane", 60},
                  {(KDXWidget*)p->QueryPostInsertPane(), "PoseInsertAssign", 29},
                  {(KDXWidget*)p->QueryInsertPane(), "InsertPane", 155},
                  {(KDXWidget*)p->QueryPreInsertPane(), "PreInsertAssign", 29},
                  {(KDXWidget*)p->QueryFixedInsertPane(), "FixedInsertPane", 35},
                  {(KDXWidget*)p->QueryInputControlPane(), "IOControl", 87},
                  {(KDXWidget*)p->QueryInputRoutingPane(), "InputRouting", 32}};
  KDXRect b;
  p->QueryWidgetBounds(b);
  SInt32 bottom = b.bottom - b.top;
  for (const Section& s : sections) {
    ASSERT_NE(s.pane, nullptr) << s.name;
    KDXRect r;
    s.pane->QueryWidgetBounds(r);
    EXPECT_EQ(r.bottom, bottom) << s.name;
    EXPECT_EQ(r.bottom - r.top, s.height) << s.name;
    EXPECT_EQ(r.right - r.left, b.right - b.left) << s.name;
    EXPECT_EQ(s.pane->fName, KDXString(s.name));
    bottom = r.top;
  }
  EXPECT_EQ(KDXMixerStripPane::QueryHeightForSections(-1), 727);

  // A send-view strip: drag at the bottom, fader, pan on top; 344 pixels.
  auto* send = new KDXMixerStripPane(KDXRect(0, 0, 51, 345), KDXString("MixerStrip"), Row(), kMixerChannelStrip,
                                     KDXMixerWidgetPane::kSendSections, true);
  EXPECT_EQ(KDXMixerStripPane::QueryHeightForSections(KDXMixerWidgetPane::kSendSections), 344);
  EXPECT_EQ(send->QueryNumberOfWidgets(), 3);
  EXPECT_NE(send->QueryDragPane(), nullptr);
  EXPECT_NE(send->QueryFaderPane(), nullptr);
  EXPECT_NE(send->QueryPanPane(), nullptr);
  EXPECT_EQ(send->QueryInsertPane(), nullptr);
  // Its fader sub-pane: "Pre" on top, the phase button in slot 2.
  EXPECT_EQ(send->QueryFaderPane()->QueryThirdButton()->fName, KDXString("Pre"));
  EXPECT_EQ(send->QueryFaderPane()->QueryPhaseButton()->fName, KDXString("\xCE\xA6"));
  Row()->RemoveWidget(send);

  // Widths: stereo 50, 5.1 70, 8 channels at 'sWID' (75 pixels, scale 1.5) 120.
  KDXMixerStripPane* stereo = PaneOnInput(8, 2);
  ASSERT_NE(stereo, nullptr);
  EXPECT_EQ(stereo->QueryWidthInPixels(), 50);
  VXOAbstractChannelStrip* s = stereo->QueryModelStrip();
  stereo->SetStripSource(VXOChannelRef(unit, 1, 0, 6));
  EXPECT_EQ(s->QueryStripWidth(), 6);
  EXPECT_EQ(stereo->QueryWidthInPixels(), 70);
  // Undo gives the wide strip its own width back, not 70 / 50 of its unit (98).
  Row()->UnselectAllStrips();
  stereo->SetSelected(true);
  Row()->SetSelectedStripsWidth(62);
  EXPECT_EQ(stereo->QueryWidthInPixels(), 86);
  QueryMixerUndoManager()->Undo();
  EXPECT_EQ(stereo->QueryWidthInPixels(), 70);
  QueryMixerUndoManager()->Redo();
  EXPECT_EQ(stereo->QueryWidthInPixels(), 86);
  QueryMixerUndoManager()->Undo();
  EXPECT_EQ(stereo->QueryWidthInPixels(), 70);
  stereo->SetStripSource(VXOChannelRef(unit, 1, 0, 8));
  Row()->UnselectAllStrips();
  stereo->SetSelected(true);
  Row()->SetSelectedStripsWidth(75);  // 'sWID'
  EXPECT_EQ(stereo->QueryWidthInPixels(), 120);
  KDXRect r;
  stereo->QueryWidgetBounds(r);
  EXPECT_EQ(r.right - r.left, 121);  // and the shared pixel
  EXPECT_EQ(stereo->QueryFaderPane()->QueryFader()->QueryNumberOfMeters(), 8);
}

TEST_F(StripPaneTest, FaderSubPaneButtonsAreAtMostFifteenPixelsAndCentred) {
  ArriveCard();
  KDXMixerStripPane* p = PaneOnInput(0);
  ASSERT_NE(p, nullptr);
  struct Case {
    SInt32 width, size, left0;
  } cases[] = {{75, 15, 14}, {20, 5, 1}, {50, 15, 1}};
  for (const Case& c : cases) {
    auto* fp = new KDXMixerStripFaderPane(KDXRect(0, 0, c.width, 268), KDXString("F"), p, true, false);
    for (long slot = 0; slot < 3; ++slot) {
      KDXRect r;
      fp->QueryButtonBounds(r, slot);
      EXPECT_EQ(r.right - r.left, c.size + 1) << c.width;
      EXPECT_EQ(r.left, c.left0 + slot * c.size) << c.width;
      EXPECT_EQ(r.top, 18);
      EXPECT_EQ(r.bottom, 32);
    }
    KDXRect fader;
    fp->QueryFaderBounds(fader);
    EXPECT_EQ(fader, KDXRect(37, 4, c.width - 4, 266));
    p->RemoveWidget(fp);
  }
  // The phase button reads "Φ Inv"; a master strip has no solo and no phase.
  EXPECT_EQ(p->QueryFaderPane()->QueryPhaseButton()->fName, KDXString("\xCE\xA6 Inv"));
  EXPECT_EQ(p->QueryFaderPane()->QueryThirdButton()->fName, KDXString("R"));
  for (long i = 0; i < Row()->QueryNumberOfStrips(); ++i) {
    if (Pane(i)->QueryStripType() != kMixerMasterStrip) continue;
    EXPECT_EQ(Pane(i)->QueryFaderPane()->QuerySoloButton(), nullptr);
    EXPECT_EQ(Pane(i)->QueryFaderPane()->QueryPhaseButton(), nullptr);
  }
}

// ---- road 1

TEST_F(StripPaneTest, AFaderDragSendsOneCrosspointPacketAStepAsOneUndoStepAndTheStateOnce) {
  ArriveCard();
  KDXMixerStripPane* p = PaneOnInput(0);
  ASSERT_NE(p, nullptr);
  VXOAbstractChannelStrip* strip = p->QueryModelStrip();
  ASSERT_NE(strip->QueryTargetBus(), nullptr);
  ASSERT_EQ(strip->QueryTargetBus()->QueryWidth(), 2);
  ASSERT_EQ(strip->QueryPan_LR(), 0.5);
  VXOMixerProxy* proxy = strip->QueryTargetMixerProxy();
  ASSERT_NE(proxy, nullptr);
  ASSERT_EQ(strip->QueryMixerInput(0), 0);
  const long n = Number(p);
  Wait(2.0);

  // Option-click on the fader: unity, 0x3F3504F3 at crosspoints 0 and 49.
  strip->SetMute(0.0);
  strip->SetFaderGain(0.5);
  p->UpdateFromModel();
  KDXMixerStripFaderPane* fp = p->QueryFaderPane();
  size_t before = Sent(proxy).size();
  {
    KDXMeteredFaderWidget* fader = fp->QueryFader();
    const KDXRect cap = fader->CapRect(fader->QueryControlParameter());
    KDXRect sub;
    fp->QueryWidgetBounds(sub);
    Press(Global(n, sub.left + (cap.left + cap.right) / 2, sub.top + (cap.top + cap.bottom) / 2), kOption);
  }
  EXPECT_EQ(strip->QueryFaderGain(), 1.0);
  std::vector<Words> packets = Sent(proxy);
  ASSERT_EQ(packets.size(), before + 1);
  EXPECT_EQ(packets.back(), (Words{0, 2, 2, kHalfPower, 100, kHalfPower}));

  // A drag: each step that changes the gain is one packet of the gain x
  // cos(pi/4) as a float at crosspoints 0 and 49; the gesture is one undo step.
  KDXUndoManager* undo = model->QueryUndoManager();
  undo->ClearStacks();
  Wait(2.0);
  const UInt64 stamp = model->QuerySystemStateTimestamp();
  before = Sent(proxy).size();
  DragFader(n, 20);
  const double gain = strip->QueryFaderGain();
  EXPECT_LT(gain, 1.0);
  EXPECT_EQ(fp->QueryFader()->QueryValue(), gain);
  packets = Sent(proxy);
  ASSERT_GE(packets.size(), before + 10);
  const uint32_t last = striptest::Bits(float(gain * std::cos(M_PI / 4)));
  EXPECT_EQ(packets.back(), (Words{0, 2, 2, last, 100, last}));
  for (size_t i = before; i < packets.size(); ++i) {
    ASSERT_EQ(packets[i].size(), 6u);
    EXPECT_EQ(packets[i][3], packets[i][5]);
  }
  EXPECT_EQ(undo->QueryUndoDepth(), 1u);
  // The console state reaches the box once, a second after the drag.
  const double end = vxo::clock::WallSeconds();
  Wait(0.9);
  EXPECT_EQ(model->QuerySystemStateTimestamp(), stamp);
  Wait(0.2);
  const UInt64 pushed = model->QuerySystemStateTimestamp();
  ASSERT_NE(pushed, stamp);
  EXPECT_NEAR(StampSeconds(pushed) - end, 1.0, 0.05);
  Wait(2.0);
  EXPECT_EQ(model->QuerySystemStateTimestamp(), pushed);
  undo->Undo();
  EXPECT_EQ(strip->QueryFaderGain(), 1.0);
}

// Other pans through the pan knob: each packet's words, and the master
// fader's gains for every controller value, checked by numpy on its own.
TEST_F(StripPaneTest, NumpyReproducesTheCrosspointsAtOtherPansAndTheControllerGains) {
  ArriveCard();
  KDXMixerStripPane* p = PaneOnInput(0);
  ASSERT_NE(p, nullptr);
  VXOAbstractChannelStrip* strip = p->QueryModelStrip();
  VXOMixerProxy* proxy = strip->QueryTargetMixerProxy();
  strip->SetMute(0.0);
  p->SetFaderGain(0.8);
  KDXKnobWidget* pan = p->QueryPanPane()->QueryKnob();
  ASSERT_NE(pan, nullptr);
  const std::string path = vxo::test::TestTempRoot() + "/strip_road-" + std::to_string(getpid()) + ".txt";
  {
    std::ofstream rows(path);
    for (double x : {0.0, 0.1, 0.25, 0.4, 0.75, 0.9, 1.0}) {
      const size_t before = Sent(proxy).size();
      pan->SetValue(x, 1);  // as the knob's drag reports it
      EXPECT_EQ(strip->QueryPan_LR(), x);
      const std::vector<Words> packets = Sent(proxy);
      ASSERT_EQ(packets.size(), before + 1) << x;
      const Words& w = packets.back();
      ASSERT_EQ(w.size(), 6u);
      char line[128];
      std::snprintf(line, sizeof line, "xp %.17g %.17g %08x %08x\n", 0.8, x, w[3], w[5]);
      rows << line;
    }
    for (long v = 0; v <= 127; ++v) {
      char line[64];
      std::snprintf(line, sizeof line, "cc %ld %.17g\n", v, KDXMixerStripPane::MasterFaderGainForValue(v));
      rows << line;
    }
  }
  FILE* py = popen(("/usr/bin/python3 " + vxo::test::SourceRoot() +
                    "/src/mixer/tests/strip_road.py " + path + " 2>&1").c_str(),
                   "r");
  ASSERT_NE(py, nullptr);
  std::string said;
  char buffer[4096];
  for (size_t k; (k = fread(buffer, 1, sizeof buffer, py)) > 0;) said.append(buffer, k);
  EXPECT_EQ(pclose(py), 0) << said;
  EXPECT_EQ(said, "0 differ\n");
}

// ---- linked edits

TEST_F(StripPaneTest, SelectedStripsFollowTheFaderWithControlAndTheButtonsWithout) {
  ArriveCard();
  const auto [a, b, c, d] = InputPanes();
  ASSERT_TRUE(a && b && c && d);
  VXOAbstractChannelStrip* strips[4] = {a->QueryModelStrip(), b->QueryModelStrip(), c->QueryModelStrip(),
                                        d->QueryModelStrip()};
  VXOMixerBus* bus = strips[0]->QueryTargetBus();
  for (VXOAbstractChannelStrip* s : strips) {
    ASSERT_EQ(s->QueryTargetBus(), bus);
    s->SetFaderGain(1.0);
    s->SetMute(0.0);
    s->SetSolo(0.0);
  }
  VXOMixerProxy* proxy = strips[0]->QueryTargetMixerProxy();
  Row()->RefreshStripsFromModel();
  Row()->UnselectAllStrips();
  for (KDXMixerStripPane* p : {a, b, c}) p->SetSelected(true);

  // Without Control the dragged strip moves alone.
  DragFader(Number(a), 10);
  EXPECT_LT(strips[0]->QueryFaderGain(), 1.0);
  EXPECT_EQ(strips[1]->QueryFaderGain(), 1.0);
  // With Control every selected strip follows, one packet for the bus a step.
  for (VXOAbstractChannelStrip* s : strips) s->SetFaderGain(1.0);
  Row()->RefreshStripsFromModel();
  const size_t before = Sent(proxy).size();
  SurfaceLog surface;
  SetGlobalControllerForTesting(&surface);
  a->SetCSMapping(1);
  c->SetCSMapping(2);
  DragFader(Number(b), 10, kControl);
  SetGlobalControllerForTesting(nullptr);
  const double g = strips[1]->QueryFaderGain();
  EXPECT_LT(g, 1.0);
  EXPECT_EQ(strips[0]->QueryFaderGain(), g);
  EXPECT_EQ(strips[2]->QueryFaderGain(), g);
  EXPECT_EQ(strips[3]->QueryFaderGain(), 1.0);
  // Every selected strip's fader shows the value and echoes it to its surface channel.
  for (KDXMixerStripPane* p : {a, c}) EXPECT_EQ(p->QueryFaderPane()->QueryFader()->QueryValue(), g);
  for (long channel : {1L, 2L}) {
    double last = -1;
    for (const auto& f : surface.faders)
      if (f.first == channel) last = f.second;
    EXPECT_EQ(last, g) << channel;
  }
  a->SetCSMapping(-1);
  c->SetCSMapping(-1);
  std::vector<Words> packets = Sent(proxy);
  ASSERT_GT(packets.size(), before);
  // Three strips' two crosspoints in each packet.
  for (size_t i = before; i < packets.size(); ++i) EXPECT_EQ(packets[i][1], 6u) << i;

  // Mute on a selected strip mutes every selected strip, no Control needed.
  KDXMixerStripFaderPane* fb = b->QueryFaderPane();
  Press(Centre(Number(b), fb, fb->QueryMuteButton()));
  EXPECT_EQ(strips[0]->QueryMute(), 1.0);
  EXPECT_EQ(strips[1]->QueryMute(), 1.0);
  EXPECT_EQ(strips[2]->QueryMute(), 1.0);
  EXPECT_EQ(strips[3]->QueryMute(), 0.0);
  EXPECT_EQ(a->QueryFaderPane()->QueryMuteButton()->QueryState(), 1);
  // An unselected strip changes alone.
  KDXMixerStripFaderPane* fd = d->QueryFaderPane();
  Press(Centre(Number(d), fd, fd->QuerySoloButton()));
  EXPECT_EQ(strips[3]->QuerySolo(), 1.0);
  EXPECT_EQ(strips[0]->QuerySolo(), 0.0);
  // Command-solo leaves this strip the only soloed one of its bus.
  Press(Centre(Number(a), a->QueryFaderPane(), a->QueryFaderPane()->QuerySoloButton()), kCommand);
  EXPECT_EQ(strips[0]->QuerySolo(), 1.0);
  for (int i = 1; i < 4; ++i) EXPECT_EQ(strips[i]->QuerySolo(), 0.0) << i;
  EXPECT_EQ(d->QueryFaderPane()->QuerySoloButton()->QueryState(), 0);
  // Option-mute on the unselected strip unmutes (its button was lit) every
  // strip of its bus.
  for (VXOAbstractChannelStrip* s : strips) s->SetMute(1.0);
  Row()->RefreshStripsFromModel();
  Press(Centre(Number(d), fd, fd->QueryMuteButton()), kOption);
  for (int i = 0; i < 4; ++i) EXPECT_EQ(strips[i]->QueryMute(), 0.0) << i;
  EXPECT_EQ(a->QueryFaderPane()->QueryMuteButton()->QueryState(), 0);
  // Clicking a control leaves the selection as it was.
  EXPECT_TRUE(a->QuerySelected() && b->QuerySelected() && c->QuerySelected());
  EXPECT_FALSE(d->QuerySelected());
}

// ---- input controls

TEST_F(StripPaneTest, AnAnalogInputShowsTrimAndPhantomThatReachTheBoxADigitalOneNothing) {
  ArriveCard();
  KDXMixerStripPane* p = PaneOnInput(0);
  ASSERT_NE(p, nullptr);
  VXOAbstractChannelStrip* strip = p->QueryModelStrip();
  KDXMixerStripInputControlPane* io = p->QueryInputControlPane();
  ASSERT_EQ(io->QueryPathType(), KDXMixerStripInputControlPane::kAnalogPathType);
  ASSERT_NE(io->QueryTrimKnob(), nullptr);
  ASSERT_NE(io->QueryIOTypePopup(), nullptr);
  ASSERT_NE(io->QueryP48Button(), nullptr);
  EXPECT_EQ(io->QueryNumberOfWidgets(), 4);  // and the popup's own menu widget

  // The trim knob sends the box's preamp gain; the box's change shows on it.
  KDXKnobWidget* trim = io->QueryTrimKnob();
  trim->SetValue(4.0, 1);
  EXPECT_NEAR(strip->QueryInputGain(), 4.0, 1e-6);
  EXPECT_NEAR(unit->GetNthPreampGain(0), 4.0, 1e-6);
  unit->SetNthPreampGain(0, 2.0);
  EXPECT_NEAR(trim->QueryValue(), 2.0, 1e-6);
  EXPECT_NEAR(strip->QueryInputGain(), 2.0, 1e-6);

  // +48V is usable on a path type with phantom power, and switches the
  // box's phantom; on one without it is off and disabled.
  SInt32 with = -1, without = -1;
  for (SInt32 k = 0; k < unit->QueryNthNumInputPathIndicies(0); ++k) {
    VXOKnobLimitsTuple limits = {};
    unit->QueryNthInputPathTypeKnobLimits(unit->QueryNthInputPathTypeForIndex(0, k), &limits);
    (limits.flag4 != 0 ? with : without) = k;
  }
  ASSERT_GE(with, 0);
  p->SetInputMode(with);
  VXOBevelButton* p48 = p->QueryInputControlPane()->QueryP48Button();
  ASSERT_NE(p48, nullptr);
  EXPECT_NE(p48->fEnabled, 0);
  ASSERT_EQ(unit->GetNthPhantomSwitch(0), 0);
  Press(Centre(Number(p), io, p48));
  EXPECT_EQ(unit->GetNthPhantomSwitch(0), 1);
  EXPECT_EQ(p->QueryInputControlPane()->QueryP48Button()->QueryState(), 1);
  if (without >= 0) {
    p->SetInputMode(without);
    p48 = p->QueryInputControlPane()->QueryP48Button();
    EXPECT_EQ(p48->fEnabled, 0);
    EXPECT_EQ(p48->QueryState(), 0);
  }

  // A digital source has no input controls; back on the analog input they
  // are rebuilt at once.
  KDXMixerStripPane* digital = PaneOnInput(8, 2);
  ASSERT_NE(digital, nullptr);
  EXPECT_EQ(digital->QueryInputControlPane()->QueryNumberOfWidgets(), 0);
  p->SetStripSource(VXOChannelRef(unit, 1, 8, 1));
  EXPECT_EQ(p->QueryInputControlPane()->QueryNumberOfWidgets(), 0);
  EXPECT_NE(p->QueryInputControlPane()->QueryPathType(), KDXMixerStripInputControlPane::kAnalogPathType);
  unit->SetNthPreampGain(1, 3.0);
  p->SetStripSource(VXOChannelRef(unit, 1, 1, 1));
  EXPECT_EQ(p->QueryInputControlPane()->QueryNumberOfWidgets(), 4);
  EXPECT_NEAR(strip->QueryInputGain(), 3.0, 1e-6);  // the trim follows the box's preamp gain
  EXPECT_NEAR(p->QueryInputControlPane()->QueryTrimKnob()->QueryValue(), 3.0, 1e-6);
}

// ---- selector popups

TEST_F(StripPaneTest, TheInputMenuGroupsByWidthAndBoxAndAChoiceMovesTheStrip) {
  ArriveCard();
  KDXMixerStripPane* p = PaneOnInput(0);
  ASSERT_NE(p, nullptr);
  auto* mapper = dynamic_cast<VXOInputSelectorMapper*>(p->QueryInputRoutingPane()->QueryPopup()->QueryMapper());
  ASSERT_NE(mapper, nullptr);
  KDXMenu menu(0, 0);
  const long items = mapper->BuildMenu(&menu);
  ASSERT_GE(items, 2);
  char name[256] = {};
  unit->QueryBoxName(name);
  KDXString mono, stereo;
  menu.GetItem(1, mono);
  menu.GetItem(2, stereo);
  EXPECT_EQ(mono, KDXString("[Mono] ") + name);
  EXPECT_EQ(stereo, KDXString("[Stereo] ") + name);
  // The stereo group: pairs from odd channels, a separator, pairs from even ones.
  KDXMenu* pairs = mapper->QuerySubMenu(2);
  ASSERT_NE(pairs, nullptr);
  KDXString first, text;
  pairs->GetItem(1, first);
  KDXString in12, in23;
  VXOChannelRef(unit, 1, 0, 2).QueryUserName(in12, -1);
  VXOChannelRef(unit, 1, 1, 2).QueryUserName(in23, -1);
  EXPECT_EQ(first, in12);
  short separator = 0;
  for (short i = 1; i <= pairs->GetNumberOfItems(); ++i) {
    pairs->GetItem(i, text);
    if (text == KDXString("-")) separator = i;
  }
  ASSERT_GT(separator, 1);
  pairs->GetItem(short(separator + 1), text);
  EXPECT_EQ(text, in23);
  // The mono group is bold (it holds the strip's source), its input 1 checked.
  KDXMenu* monos = mapper->QuerySubMenu(1);
  ASSERT_NE(monos, nullptr);
  char mark = 0;
  monos->GetItemMark(1, mark);
  EXPECT_EQ(mark, 0x12);

  // Choosing mono input 3 moves the strip there; its trim follows the box.
  unit->SetNthPreampGain(2, 5.0);
  mapper->HandleItemSelection(p->QueryInputRoutingPane()->QueryPopup(), KDXMenuChoice(3u << 16 | 1u));
  mapper->CleanUpSubMenus();
  VXOChannelRef source;
  p->QueryStripSource(source);
  EXPECT_EQ(source.QueryChannelNum(), 2);
  EXPECT_NEAR(p->QueryModelStrip()->QueryInputGain(), 5.0, 1e-6);
}

TEST_F(StripPaneTest, OutputAndCharacterChoicesReachTheStrip) {
  ArriveCard();
  KDXMixerStripPane* p = PaneOnInput(0);
  ASSERT_NE(p, nullptr);
  VXOAbstractChannelStrip* strip = p->QueryModelStrip();
  // Output: "n/c", a separator, then the busses, the strip's own checked;
  // a bus that cannot take the strip is disabled.
  auto* out = dynamic_cast<VXOOutputSelectorMapper*>(p->QueryOutputRoutingPane()->QueryPopup()->QueryMapper());
  ASSERT_NE(out, nullptr);
  KDXMenu menu(0, 0);
  out->BuildMenu(&menu);
  KDXString text;
  menu.GetItem(1, text);
  EXPECT_EQ(text, KDXString("n/c"));
  ASSERT_EQ(menu.GetNumberOfItems(), 2 + mixer->QueryNumberOfBusses());
  const long own = kdxmixer::BusPosition(mixer, strip->QueryTargetBus());
  char mark = 0;
  menu.GetItemMark(short(3 + own), mark);
  EXPECT_EQ(mark, 0x12);
  for (long b = 0; b < mixer->QueryNumberOfBusses(); ++b)
    EXPECT_EQ(IsMenuItemEnabled(menu.QueryMenuRef(), MenuItemIndex(3 + b)) != 0,
              mixer->QueryNthBus(b)->QueryStripCanBeAssigned(strip))
        << b;
  // Item 1 takes the strip off its bus; the text is "-".
  out->HandleItemSelection(nullptr, KDXMenuChoice(1u << 16));
  EXPECT_EQ(strip->QueryTargetBus(), nullptr);
  out->QueryCurrentText(text);
  EXPECT_EQ(text, KDXString("-"));

  // Character: "FET" stores 3, "Boutique Tube" 6, "None" 0 with no text.
  auto* character = dynamic_cast<VXOCharacterSelectorMapper*>(p->QueryFixedInsertPane()->QueryPopup()->QueryMapper());
  ASSERT_NE(character, nullptr);
  EXPECT_EQ(character->BuildMenu(&menu), 24);
  menu.GetItem(4, text);
  EXPECT_EQ(text, KDXString("FET"));
  struct Case {
    short item;
    double type;
    const char* shown;
  } cases[] = {{4, 3, "FET"}, {7, 6, "Boutique Tube"}, {1, 0, ""}};
  for (const Case& c : cases) {
    character->HandleItemSelection(nullptr, KDXMenuChoice(UInt32(c.item) << 16));
    EXPECT_EQ(strip->QueryCharacterType(), c.type) << c.item;
    character->QueryCurrentText(text);
    EXPECT_EQ(text, KDXString(c.shown));
  }
  // Bypassed, the readout's text is italic.
  EXPECT_EQ(character->QueryCurrentStyle(), 0);
  strip->SetCharacterType(3);
  p->SetCharacterBypass(true);
  EXPECT_EQ(character->QueryCurrentStyle(), 2);
}

// ---- the master fader's MIDI controller

class EchoLog : public KDXMixerEuConLink {
 public:
  void SetFaderGain(long, long strip, double gain) override { gains.push_back({strip, gain}); }
  std::vector<std::pair<long, double>> gains;
};

TEST_F(StripPaneTest, MasterFaderGainOfAControllerValue) {
  EXPECT_EQ(KDXMixerStripPane::MasterFaderGainForValue(0), 0.0);
  EXPECT_EQ(KDXMixerStripPane::MasterFaderGainForValue(4), 0.0);
  EXPECT_NEAR(20 * std::log10(KDXMixerStripPane::MasterFaderGainForValue(5)), -48.0, 0.5);
  EXPECT_NEAR(20 * std::log10(KDXMixerStripPane::MasterFaderGainForValue(64)), -17.4, 0.05);
  EXPECT_EQ(KDXMixerStripPane::MasterFaderGainForValue(127), 1.0);  // unity, not the fader's +10 dB
}

TEST_F(StripPaneTest, AControllerMovesTheMasterFaderOnlyWithThePreference) {
  // Without the preference no master strip has a MIDI client.
  ArriveCard();
  for (long i = 0; i < Row()->QueryNumberOfStrips(); ++i) EXPECT_EQ(Pane(i)->QueryMIDIClient(), 0u) << i;
}

TEST_F(StripPaneTest, ControlChangesOnChannelOneMoveTheMasterFaderOnTheMainThread) {
  std::filesystem::create_directories(home + "/VXOConsole");
  std::ofstream(home + "/VXOConsole/UserDefaults.plist")
      << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n"
         "<dict><key>EnableMasterFaderCC</key><integer>1</integer></dict></plist>\n";
  // A source that exists before the mixer window's strips.
  MIDIClientRef client = 0;
  ASSERT_EQ(MIDIClientCreate(CFSTR("test"), nullptr, nullptr, &client), noErr);
  MIDIEndpointRef source = 0;
  ASSERT_EQ(MIDISourceCreate(client, CFSTR("faders"), &source), noErr);
  EchoLog log;
  SetMixerEuConLinkForTesting(&log);
  ArriveCard();
  KDXMixerStripPane* master = nullptr;
  for (long i = 0; i < Row()->QueryNumberOfStrips(); ++i)
    if (Pane(i)->QueryStripType() == kMixerMasterStrip) master = Pane(i);
  ASSERT_NE(master, nullptr);
  EXPECT_NE(master->QueryMIDIClient(), 0u);
  EXPECT_EQ(master->QueryMasterFaderCC(), 7);
  VXOAbstractChannelStrip* strip = master->QueryTargetStrip();
  strip->SetFaderGain(0.25);
  log.gains.clear();

  alignas(MIDIPacketList) UInt8 buffer[128];
  auto* list = reinterpret_cast<MIDIPacketList*>(buffer);
  const UInt8 bytes[] = {0x90, 0x07, 0x7F, 0xB1, 0x07, 0x10, 0xB0, 0x07, 0x40, 0xB0, 0x07, 0x7F};
  MIDIPacketListAdd(list, sizeof buffer, MIDIPacketListInit(list), 0, sizeof bytes, bytes);
  ASSERT_EQ(MIDIReceived(source, list), noErr);
  std::vector<double> mine;
  EventRecord e;
  for (int i = 0; i < 200000 && mine.size() < 2; ++i) {
    WaitNextEvent(everyEvent, &e, 0, nullptr);
    mine.clear();
    for (auto& g : log.gains)
      if (g.first == master->QueryStripNumber()) mine.push_back(g.second);
  }
  // A note on and channel 2's controller are passed over: twice, ending at unity.
  ASSERT_EQ(mine.size(), 2u);
  EXPECT_EQ(mine[0], KDXMixerStripPane::MasterFaderGainForValue(64));
  EXPECT_EQ(mine[1], 1.0);
  EXPECT_EQ(strip->QueryFaderGain(), 1.0);
  EXPECT_EQ(master->QueryFaderPane()->QueryFader()->QueryValue(), 1.0);
  SetMixerEuConLinkForTesting(nullptr);
  MIDIClientDispose(client);
}

// ---- insert slots' UIs

bool Same(const RGBColor& a, const RGBColor& b) { return a.red == b.red && a.green == b.green && a.blue == b.blue; }

class InsertSlotTest : public StripPaneTest {
 protected:
  // Strip pane p's slot 0 given the first plug-in of the Plugin submenu.
  void InsertFirstPlugIn(KDXMixerStripPane* p) {
    popup = p->QueryInsertPane()->QueryNthPopup(0);
    mapper = dynamic_cast<VXOPluginSelectorMapper*>(popup->QueryMapper());
    ASSERT_NE(mapper, nullptr);
    KDXMenu menu(0, 0);
    ASSERT_EQ(mapper->BuildMenu(&menu), 7);
    KDXString text;
    menu.GetItem(VXOPluginSelectorMapper::kPlugin, text);
    EXPECT_EQ(text, KDXString("Plugin"));
    KDXMenu* categories = mapper->QuerySubMenu(VXOPluginSelectorMapper::kPlugin);
    ASSERT_NE(categories, nullptr);
    ASSERT_GT(categories->GetNumberOfItems(), 0);
    // The first category's sub-submenu, by the id its item names.
    SInt16 id = 0;
    for (SInt16 c = 1; c <= 21 && id == 0; ++c)
      if (mapper->QuerySubMenu(SInt16(VXOPluginSelectorMapper::kCategoryMenuBase + c)) != nullptr)
        id = SInt16(VXOPluginSelectorMapper::kCategoryMenuBase + c);
    ASSERT_NE(id, 0);
    mapper->QuerySubMenu(id)->GetItem(1, name);
    mapper->HandleItemSelection(popup, KDXMenuChoice(1u << 16 | UInt32(id)));
    mapper->CleanUpSubMenus();
    node = p->QueryModelStrip()->QueryPluginNodeForNthInsert(0);
  }

  VXOHeaderBarPopupMenu* popup = nullptr;
  VXOPluginSelectorMapper* mapper = nullptr;
  VXOPlugInNode* node = nullptr;
  KDXString name;
};

// The row's own edits of the selection: inserts, sends, direct outputs,
// each one undo step, each selected pane shown again.
TEST_F(InsertSlotTest, RowEditsReachEverySelectedStripInStripOrderAndABusNeverSendsToItself) {
  ArriveCard();
  const auto [a, b, c, d] = InputPanes();
  ASSERT_TRUE(a && b && c && d);
  Row()->UnselectAllStrips();
  for (KDXMixerStripPane* p : {a, b, c}) p->SetSelected(true);
  KDXUndoManager* undo = QueryMixerUndoManager();

  // A plug-in chosen in a selected strip's slot goes into that slot of each.
  size_t depth = undo->QueryUndoDepth();
  InsertFirstPlugIn(b);
  for (KDXMixerStripPane* p : {a, b, c})
    EXPECT_NE(p->QueryModelStrip()->QueryPluginNodeForNthInsert(0), nullptr) << Number(p);
  EXPECT_EQ(d->QueryModelStrip()->QueryPluginNodeForNthInsert(0), nullptr);
  EXPECT_EQ(undo->QueryUndoDepth(), depth + 1);
  undo->Undo();
  for (KDXMixerStripPane* p : {a, b, c, d})
    EXPECT_EQ(p->QueryModelStrip()->QueryPluginNodeForNthInsert(0), nullptr) << Number(p);

  // Automatic direct outputs are taken in strip order, one undo step: when
  // the free outputs run out, the last strips are the ones left without.
  depth = undo->QueryUndoDepth();
  c->AutoAssignDirectOut(0);
  long last = -1, assigned = 0;
  bool without = false;
  for (KDXMixerStripPane* p : {a, b, c}) {
    const long path = p->QueryModelStrip()->QueryAssignedOutputPath(0);
    if (path == -1) {
      without = true;
      continue;
    }
    EXPECT_FALSE(without) << "strip " << Number(p) << " took an output a strip before it did not";
    EXPECT_GT(path, last) << Number(p);
    last = path;
    ++assigned;
  }
  EXPECT_GE(assigned, 2);
  EXPECT_EQ(d->QueryModelStrip()->QueryAssignedOutputPath(0), -1);
  EXPECT_EQ(undo->QueryUndoDepth(), depth + 1);
  a->DeassignDirectOut(0);
  for (KDXMixerStripPane* p : {a, b, c})
    EXPECT_EQ(p->QueryModelStrip()->QueryAssignedOutputPath(0), -1) << Number(p);

  // A send to a bus from a selection that holds that bus's own strip: the
  // channel strips send, the bus strip is passed over.
  KDXMixerStripPane* busPane = nullptr;
  for (long i = 0; i < Row()->QueryNumberOfStrips() && busPane == nullptr; ++i)
    if (Pane(i)->QueryStripType() == kMixerMasterStrip)
      busPane = Pane(i);
  ASSERT_NE(busPane, nullptr);
  const long busIndex = kdxmixer::BusPosition(mixer, busPane->QueryTargetBus());
  busPane->SetSelected(true);
  a->SetNthInsertToSendToBus(1, busIndex);
  for (KDXMixerStripPane* p : {a, b, c}) {
    VXOPlugInRef* ref = p->QueryModelStrip()->QueryPluginRefForNthInsert(1);
    ASSERT_NE(ref, nullptr) << Number(p);
    EXPECT_EQ(ref->QueryRefType(), VXOPlugInRef::kSendRef) << Number(p);
  }
  EXPECT_EQ(busPane->QueryTargetStrip()->QueryPluginRefForNthInsert(1), nullptr);
}

TEST_F(InsertSlotTest, APlugInChosenShowsInTheInspectorOptionBypassesShiftOpensItsOwnWindow) {
  ArriveCard();
  KDXMixerStripPane* p = PaneOnInput(0);
  ASSERT_NE(p, nullptr);
  InsertFirstPlugIn(p);
  ASSERT_NE(node, nullptr);
  VXOPlugIn* plugin = node->QueryPlugin();
  ASSERT_NE(plugin, nullptr);
  // The slot shows the instance's name (the menu lists the type's complete name).
  KDXString text;
  mapper->QueryCurrentText(text);
  char shown[257] = {};
  plugin->QueryPlugInName(shown, 256);
  EXPECT_EQ(text, KDXString(shown));
  EXPECT_EQ(std::string(name.GetStorage()).rfind(shown, 0), 0u) << shown;
  // Focused on insertion: in the shared inspector, the slot in its colour.
  ASSERT_NE(QueryCurrentSharedInspectorUI(), nullptr);
  EXPECT_EQ(QueryCurrentSharedInspectorUI()->QueryPlugIn(), node->QueryPlugin());
  EXPECT_TRUE(p->QueryNthInsertIsSharedUI(0));
  RGBColor colour{1, 2, 3};
  mapper->QueryCurrentButtonColor(colour);
  EXPECT_TRUE(Same(colour, gBlueSel));
  EXPECT_EQ(mapper->QueryCurrentStyle(), 0);

  // Option-click bypasses (italic), and opens nothing; a bypass from the
  // plug-in's own side shows at once.
  KDXRect slot;
  popup->QueryWidgetBounds(slot);
  const long n = Number(p);
  Press(At(n, p->QueryInsertPane(), popup, 5, 5), kOption);
  EXPECT_TRUE(plugin->QueryMasterBypass());
  EXPECT_EQ(mapper->QueryCurrentStyle(), 2);
  plugin->SetMasterBypass(false);
  EXPECT_EQ(mapper->QueryCurrentStyle(), 0);

  // Shift-click: a window of its own titled with the insert name; bold, yellow.
  Press(At(n, p->QueryInsertPane(), popup, 5, 5), kShift);
  auto* attributes = dynamic_cast<KDXMixerAttributes*>(node->FindAttribute(kMixerAttributesKey));
  ASSERT_NE(attributes, nullptr);
  auto* own = dynamic_cast<VXOStandInPlugInWindow*>(attributes->fDedicatedWindow);
  ASSERT_NE(own, nullptr);
  EXPECT_TRUE(own->QueryIsVisible());
  EXPECT_TRUE(own->QueryPluginIsMixerHosted());
  EXPECT_EQ(own->QuerySlot(), 0);
  KDXString insertName, title;
  p->QueryPluginRefForNthInsert(0)->QueryInsertName(insertName);
  own->QueryTitle(title);
  EXPECT_EQ(title, insertName + ": Plug-in");
  EXPECT_EQ(mapper->QueryCurrentStyle(), 1);
  mapper->QueryCurrentButtonColor(colour);
  EXPECT_TRUE(Same(colour, p->QueryNthInsertIsSharedUI(0) ? gBlueSel : gYellowSel));
  // A second Shift-click only brings it forward.
  Press(At(n, p->QueryInsertPane(), popup, 5, 5), kShift);
  EXPECT_EQ(attributes->fDedicatedWindow, own);
  EXPECT_EQ(own->QueryShowCount(), 2);
  // Closing it drops the bold style.
  own->Close();
  EXPECT_EQ(attributes->fDedicatedWindow, nullptr);
  EXPECT_EQ(mapper->QueryCurrentStyle() & 1, 0);
}

// The strip panes go (the row rebuilt) while a dedicated window of one of
// their slots is open: closing the window afterwards, or bypassing the
// plug-in, reaches no pane that went.
TEST_F(InsertSlotTest, AStripPaneThatGoesWithdrawsItsSlotsNotifiers) {
  ArriveCard();
  KDXMixerStripPane* p = PaneOnInput(0);
  ASSERT_NE(p, nullptr);
  InsertFirstPlugIn(p);
  ASSERT_NE(node, nullptr);
  p->FocusPluginUI(0);  // the inspector again: one more notifier
  Press(At(Number(p), p->QueryInsertPane(), popup, 5, 5), kShift);
  auto* attributes = dynamic_cast<KDXMixerAttributes*>(node->FindAttribute(kMixerAttributesKey));
  ASSERT_NE(attributes, nullptr);
  auto* own = dynamic_cast<VXOStandInPlugInWindow*>(attributes->fDedicatedWindow);
  ASSERT_NE(own, nullptr);
  const long before = KDXCountInsertPaneNotifiers();
  EXPECT_GE(before, 2);
  Row()->SyncWithModel(1);  // every pane anew: the old ones are deleted
  EXPECT_LT(KDXCountInsertPaneNotifiers(), before);
  node->QueryPlugin()->SetMasterBypass(true);
  own->Close();
  SetSharedInspectorUI(nullptr);
  EXPECT_NE(PaneOnInput(0), nullptr);
}

// ---- pan, send view, selection, surfaces

TEST_F(StripPaneTest, ABusOfFourChannelsOrMoreTakesThePannersPlaceAndAStereoStripNoPan) {
  ArriveCard();
  KDXMixerStripPane* mono = PaneOnInput(0);
  KDXMixerStripPane* stereo = PaneOnInput(8, 2);
  ASSERT_TRUE(mono && stereo);
  EXPECT_NE(mono->QueryPanPane()->QueryKnob(), nullptr);
  EXPECT_EQ(stereo->QueryPanPane()->QueryKnob(), nullptr);  // a stereo strip on a stereo bus
  VXOMixerBus* surround = mixer->NewBus(KDXString("Surround"), kVXOPath51, 0, -1);
  mono->SetTargetBus(surround);
  KDXSurroundPanWidget* panner = mono->QueryPanPane()->QueryPanner();
  ASSERT_NE(panner, nullptr);
  EXPECT_EQ(mono->QueryPanPane()->QueryKnob(), nullptr);
  EXPECT_EQ(panner->QueryBusType(), long(kVXOPath51));
  // The panner's values reach the strip as one undo group of both pans.
  KDXUndoManager* undo = model->QueryUndoManager();
  undo->ClearStacks();
  panner->Touch();
  panner->SetValues(0.2, 0.7, true);
  panner->SetValues(0.3, 0.6, true);
  panner->Release();
  EXPECT_EQ(mono->QueryModelStrip()->QueryPan_LR(), 0.3);
  EXPECT_EQ(mono->QueryModelStrip()->QueryPan_FB(), 0.6);
  EXPECT_EQ(undo->QueryUndoDepth(), 1u);
  // Back on a stereo bus, the knob again.
  mono->SetTargetBus(stereo->QueryModelStrip()->QueryTargetBus());
  EXPECT_EQ(mono->QueryPanPane()->QueryPanner(), nullptr);
  EXPECT_NE(mono->QueryPanPane()->QueryKnob(), nullptr);
}

TEST_F(StripPaneTest, PreLitIsParameterSixteenZeroInTheSendView) {
  ArriveCard();
  KDXMixerStripPane* p = PaneOnInput(0);
  ASSERT_NE(p, nullptr);
  auto* send = new KDXMixerStripPane(KDXRect(0, 0, 51, 345), KDXString("MixerStrip"), Row(), kMixerChannelStrip,
                                     KDXMixerWidgetPane::kSendSections, true);
  send->SetModelStrip(p->QueryModelStrip(), true);
  VXOAbstractChannelStrip* strip = p->QueryModelStrip();
  VXOBevelButton* pre = send->QueryFaderPane()->QueryThirdButton();
  strip->SetRecordEnable(1.0);
  send->QueryFaderPane()->UpdateRecordEnable(1, false);
  EXPECT_EQ(pre->QueryState(), 0);  // post-fader: "Pre" dark
  pre->SetState(1, 1);              // lit: pre-fader
  EXPECT_EQ(strip->QueryParameter(VXOAbstractChannelStrip::kRecordEnable), 0.0);
  pre->SetState(0, 1);
  EXPECT_EQ(strip->QueryParameter(VXOAbstractChannelStrip::kRecordEnable), 1.0);
  Row()->RemoveWidget(send);
}

TEST_F(StripPaneTest, WithSelectOnlyWithDragOnlyTheDragHandleSelects) {
  ArriveCard();
  Row()->UnselectAllStrips();
  gSelectOnlyWithDrag = true;
  Press(Global(4, 20, 462));
  EXPECT_FALSE(Pane(4)->QuerySelected());
  KDXMixerStripDragPane* drag = Pane(4)->QueryDragPane();
  KDXRect d;
  drag->QueryWidgetBounds(d);
  Press(Global(4, 10, d.top + 8));
  EXPECT_TRUE(Pane(4)->QuerySelected());
  gSelectOnlyWithDrag = false;
  Press(Global(6, 20, 462));
  EXPECT_TRUE(Pane(6)->QuerySelected());
  EXPECT_FALSE(Pane(4)->QuerySelected());
}


TEST_F(StripPaneTest, AStripShownOnASurfaceChannelEchoesItsFaderMuteAndSelection) {
  ArriveCard();
  SurfaceLog surface;
  SetGlobalControllerForTesting(&surface);
  KDXMixerStripPane* p = PaneOnInput(0);
  KDXMixerStripPane* q = PaneOnInput(1);
  p->SetCSMapping(3);
  p->SetFaderGain(0.5);
  q->SetFaderGain(0.5);  // on no surface channel: no echo
  p->SetMute(1);
  p->SetSelected(true);
  SetGlobalControllerForTesting(nullptr);
  ASSERT_EQ(surface.faders.size(), 1u);
  EXPECT_EQ(surface.faders[0], (std::pair<long, double>{3, 0.5}));
  ASSERT_EQ(surface.mutes.size(), 1u);
  EXPECT_EQ(surface.mutes[0], (std::pair<long, bool>{3, true}));
  ASSERT_EQ(surface.selects.size(), 1u);
  EXPECT_EQ(surface.selects[0], (std::pair<long, bool>{3, true}));
}

// The macro library's categories under "Plugin Macros": macros of the
// strip's width only; a macro whose graph cannot be read leaves the slot
// empty and says why; one that can is a library macro of the slot.
TEST_F(InsertSlotTest, AMacroOfTheStripsWidthIsInsertedAndOneThatFailsIsClearedWithAMessage) {
  ArriveCard();
  KDXMixerStripPane* p = PaneOnInput(0);
  ASSERT_NE(p, nullptr);
  VXOAbstractChannelStrip* strip = p->QueryModelStrip();
  // A good stored graph: what an empty graph macro of one channel writes.
  ASSERT_EQ(strip->SetNthInsertToPluginTypeIndex(1, -2), 0);
  auto* written = dynamic_cast<VXOGraphMacroRef*>(strip->QueryPluginRefForNthInsert(1));
  ASSERT_NE(written, nullptr);
  QVMemoryStream out(4096);
  written->WriteTo(out);
  std::vector<UInt8> good(size_t(out.GetStreamLength()));
  out.SetPosition(0);
  out.ReadData(good.data(), long(good.size()));
  strip->SetNthInsertToPluginTypeIndex(1, -1);

  KDXPluginMacroList* list = QueryGlobalPluginMacroList();
  list->Clear();
  const unsigned char a[16] = {1}, b[16] = {2}, c[16] = {3};
  list->AddItem(KDXString("Wide"), std::make_unique<KDXPluginMacroItem>(KDXString("Stereo Only"), KDXString(""), 2, 2,
                                                                         a, good));
  list->AddItem(KDXString("Mono"), std::make_unique<KDXPluginMacroItem>(KDXString("Good"), KDXString("A macro"), 1, 1,
                                                                         b, good));
  list->AddItem(KDXString("Mono"), std::make_unique<KDXPluginMacroItem>(KDXString("Broken"), KDXString(""), 1, 1, c,
                                                                         std::vector<UInt8>{0xFF, 0xFF, 0xFF, 0xFF}));
  popup = p->QueryInsertPane()->QueryNthPopup(0);
  mapper = dynamic_cast<VXOPluginSelectorMapper*>(popup->QueryMapper());
  KDXMenu menu(0, 0);
  mapper->BuildMenu(&menu);
  KDXMenu* categories = mapper->QuerySubMenu(VXOPluginSelectorMapper::kMacros);
  ASSERT_NE(categories, nullptr);
  ASSERT_EQ(categories->GetNumberOfItems(), 1);  // "Wide" has nothing for a mono strip
  KDXString text;
  categories->GetItem(1, text);
  EXPECT_EQ(text, KDXString("Mono"));
  const SInt16 mono = SInt16(VXOPluginSelectorMapper::kMacroMenuBase + 1);
  ASSERT_NE(mapper->QuerySubMenu(mono), nullptr);
  EXPECT_EQ(mapper->QuerySubMenu(mono)->GetNumberOfItems(), 2);

  vxo::answers::ClearOpenings();
  vxo::answers::Answer ok;
  ok.kind = vxo::answers::Answer::kItem;
  ok.item = 1;
  vxo::answers::Push(ok);  // the alert's OK
  mapper->HandleItemSelection(popup, KDXMenuChoice(2u << 16 | UInt32(mono)));  // "Broken"
  mapper->CleanUpSubMenus();
  EXPECT_EQ(strip->QueryPluginRefForNthInsert(0), nullptr);
  mapper->QueryCurrentText(text);
  EXPECT_EQ(text, KDXString(""));
  bool said = false;
  for (const std::string& line : vxo::answers::Openings()) said = said || line.find("Could not instantiate the macro") != std::string::npos;
  EXPECT_TRUE(said);

  mapper->BuildMenu(&menu);
  mapper->HandleItemSelection(popup, KDXMenuChoice(1u << 16 | UInt32(mono)));  // "Good"
  mapper->CleanUpSubMenus();
  auto* macro = dynamic_cast<VXOGraphMacroRef*>(strip->QueryPluginRefForNthInsert(0));
  ASSERT_NE(macro, nullptr);
  EXPECT_TRUE(macro->QueryIsPluginMacro());
  macro->QueryDescription(text);
  EXPECT_EQ(text, KDXString("Good"));
  unsigned char uuid[16];
  macro->GetMacroUUID(uuid);
  EXPECT_EQ(uuid[0], 2);
  // Now the menu marks it and its category bold.
  mapper->BuildMenu(&menu);
  char mark = 0;
  mapper->QuerySubMenu(mono)->GetItemMark(1, mark);
  EXPECT_EQ(mark, 0x12);
  mapper->CleanUpSubMenus();
  list->Clear();
}

}  // namespace

namespace {

// Idle ticks spare the strips whose meters stand still: still ticks
// present nothing, and a strip's meter moved on the card reaches its
// fader at the next ticks, presenting only inside the faders that moved.
TEST_F(StripPaneTest, AMeterMovedOnTheCardRedrawsOnlyTheFadersItMoves) {
  ArriveCard();
  KDXMixerStripPane* p = PaneOnInput(0);
  ASSERT_NE(p, nullptr);
  VXOMixerProxy* proxy = p->QueryModelStrip()->QueryTargetMixerProxy();
  ASSERT_TRUE(proxy != nullptr && proxy->QueryMixerPlugin() != nullptr);
  auto tick = [] {
    vxo::clock::Advance(34000000);
    gWindowServer.IdleWindows();
  };
  for (int i = 0; i < 3; ++i) tick();
  vxo::display::TakeFrame();  // the window as it opened
  tick();
  tick();
  EXPECT_TRUE(vxo::display::TakeFrame().empty());
  const long n = Row()->QueryNumberOfStrips();
  auto fader = [&](long i) { return Pane(i)->QueryFaderPane()->QueryFader(); };
  auto peak = [&](long i) {
    const QVMeteringData* d = fader(i)->QueryNthMeteringData(0);
    return d != nullptr ? d->fPeak : 0.0f;
  };
  std::vector<float> before;
  for (long i = 0; i < n; ++i) before.push_back(peak(i));
  const UInt32 at = UInt32(proxy->QueryMixerPlugin()->QueryInstanceData()->fDMBaseAddress);
  ASSERT_TRUE(box->SetInstanceMeterWords(vxo::sim::Box::kCardDSP, at, UInt32(8 + p->QueryModelStrip()->QueryMixerInput(0)),
                                         {striptest::Bits(0.5f)}));
  std::vector<vxo::display::DisplayRect> frame;
  for (int i = 0; i < 3 && frame.empty(); ++i) {
    tick();
    frame = vxo::display::TakeFrame();
  }
  ASSERT_FALSE(frame.empty());
  // The faders that moved, on the desktop.
  std::vector<KDXRect> moved;
  for (long i = 0; i < n; ++i) {
    if (peak(i) == before[size_t(i)]) continue;
    KDXRect f;
    fader(i)->QueryWidgetBounds(f);
    const KDXPoint topLeft = At(i, Pane(i)->QueryFaderPane(), fader(i), 0, 0);
    moved.push_back(KDXRect(topLeft.v, topLeft.h, topLeft.h + f.right - f.left + 1, topLeft.v + f.bottom - f.top + 1));
  }
  ASSERT_FALSE(moved.empty());
  EXPECT_LT(moved.size(), size_t(n));
  for (const auto& r : frame) {
    bool inside = false;
    for (const KDXRect& m : moved)
      inside = inside || (r.left >= m.left && r.top >= m.top && r.right <= m.right && r.bottom <= m.bottom);
    EXPECT_TRUE(inside) << r.left << "," << r.top << " - " << r.right << "," << r.bottom;
  }
}

}  // namespace
