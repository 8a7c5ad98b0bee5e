// The strip panes of the mixer window on an emulated box with the DSP
// card: their sub-panes, sizes and widgets, the fader's road to the card's
// mixer, the linked and modifier edits, the input controls, the selector
// popups, the insert slots' UIs and the master fader's MIDI controller.
// Virtual clock, headless desktop, events through the window manager.
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>

#include "../../model/tests/StripCardFixture.h"
#include "MixerWindowFixture.h"
#include "mixer/KDXMixerAttributes.h"
#include "mixer/KDXMixerPluginUI.h"
#include "mixer/KDXMixerStripFaderPane.h"
#include "mixer/KDXMixerStripSubPanes.h"
#include "mixer/VXOBevelButton.h"
#include "mixer/VXOSelectorMappers.h"
#include "model/VXOMixerProxy.h"
#include "plugins/VXOMixer.h"
#include "widgets/KDXKnobWidget.h"
#include "widgets/KDXMeteredFaderWidget.h"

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
  std::unique_ptr<VXOPlugInTypeGroup> mixers;
  striptest::UnitRefs refs;
  bool ownRefs = false;
  KDXVXOBackingData* unit = nullptr;
  vxo::sim::Box* box = nullptr;
  VXOAbstractMixer* mixer = nullptr;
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

// ---- linked edits

TEST_F(StripPaneTest, SelectedStripsFollowTheFaderWithControlAndTheButtonsWithout) {
  ArriveCard();
  KDXMixerStripPane* a = PaneOnInput(0);
  KDXMixerStripPane* b = PaneOnInput(1);
  KDXMixerStripPane* c = PaneOnInput(2);
  KDXMixerStripPane* d = PaneOnInput(3);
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
  DragFader(Number(b), 10, kControl);
  const double g = strips[1]->QueryFaderGain();
  EXPECT_LT(g, 1.0);
  EXPECT_EQ(strips[0]->QueryFaderGain(), g);
  EXPECT_EQ(strips[2]->QueryFaderGain(), g);
  EXPECT_EQ(strips[3]->QueryFaderGain(), 1.0);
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

}  // namespace
