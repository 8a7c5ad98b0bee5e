// The matrix control window on the headless desktop: its name fields laid
// out from the driver's channels, the analyser channels' names from the
// routing, and the toggles used by injected clicks and keys, looked at in
// the composed desktop.
#include "analyser/KDXMatrixControlWindow.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "analyser/KDXPanel.h"
#include "analyser/KDXTDMAudioDriver.h"
#include "analyser/tests/AnalyserTestSupport.h"
#include "platform/carbon/Events.h"
#include "platform/carbon/MacWindows.h"
#include "platform/display/Display.h"
#include "widgets/KDXEditTextWidget.h"
#include "widgets/KDXSCheckBoxWidget.h"
#include "widgets/tests/bench/WidgetBench.h"

namespace {

using vxo::test::WidgetBench;

class NamedDriver : public analyser_test::FakeDriver {
 public:
  long QueryChannelsPerFrame() override { return long(names.size()); }
  const char* QueryChannelName(long c) override {
    return c >= 1 && c <= long(names.size()) ? names[size_t(c - 1)].c_str() : "n/c";
  }
  std::vector<std::string> names = {"Kick", "Snare", "L", "R", "Vox"};
};

class MatrixWindowTest : public testing::Test {
 public:
  void SetUp() override {
    auto* driver = new NamedDriver();
    driver->OpenDevice();
    hub.io->SetActiveAudioDriver(driver);
    hub.io->SetRingBuffers(new KDXRingBuffer(kRealSample, 4L, 5L, 0), nullptr);
    for (long a = 0; a < kKDXMatrixSize; a++) hub.io->QueryRoutingMatrix()[a] = a;
    window = new KDXMatrixControlWindow(KDXPoint{120, 100});
    window->Show();
    window->Draw();
  }
  void TearDown() override { delete window; }

  // A point of a widget, global.
  Point At(KDXWidget* w, SInt32 dh = 0) {
    KDXRect r;
    w->QueryWidgetBounds(r);
    Rect content;
    GetWindowBounds(window->GetWindowRef(), kWindowContentRgn, &content);
    return Point{SInt16(content.top + (r.top + r.bottom) / 2), SInt16(content.left + r.left + dh)};
  }
  void Click(Point p) {
    vxo::events::InjectEvent(EventRecord{mouseDown, 0, 0, p, 0});
    vxo::events::InjectEvent(EventRecord{mouseUp, 0, 0, p, 0});
    bench.Pump();
  }
  void Type(char c) {
    vxo::events::InjectEvent(EventRecord{keyDown, UInt32(UInt8(c)), 0, Point{0, 0}, 0});
    bench.Pump();
  }
  UInt32 Pixel(Point p) {
    int w = 0, h = 0, stride = 0;
    const UInt32* px = vxo::display::ComposeDesktop(&w, &h, &stride);
    if (px == nullptr || p.h >= w || p.v >= h) return 0;
    return px[size_t(p.v) * size_t(stride / 4) + size_t(p.h)] & 0xFFFFFF;
  }
  SInt32 ContentHeight() {
    Rect content;
    GetWindowBounds(window->GetWindowRef(), kWindowContentRgn, &content);
    return content.bottom - content.top;
  }

  WidgetBench bench{40, 40, WidgetBench::kNeutral, 900, 1500};  // the desktop and its snapshots
  analyser_test::Hub hub;
  KDXMatrixControlWindow* window = nullptr;
};

TEST_F(MatrixWindowTest, FiveChannelsMakeThreeRowsNamedByTheDriver) {
  ASSERT_EQ(window->QueryNumberOfChannels(), 5);
  EXPECT_EQ(window->QueryNumberOfPopups(), 5);
  KDXRect r[5];
  for (int n = 0; n < 5; n++) window->QueryNameField(n)->QueryWidgetBounds(r[n]);
  EXPECT_EQ(r[0].top, r[1].top);
  EXPECT_LT(r[0].left, r[1].left);
  EXPECT_EQ(r[2].top, r[0].bottom + 4);
  EXPECT_EQ(r[3].top, r[2].top);
  EXPECT_EQ(r[4].top, r[2].bottom + 4);
  EXPECT_EQ(r[4].left, r[0].left);
  KDXString text;
  window->QueryNameField(4)->QueryText(text);
  EXPECT_EQ(std::string(text), "Vox");
  // Shown names: the window ends 4 pixels below the last field.
  EXPECT_EQ(ContentHeight(), r[4].bottom + 4);
  // The panels name their channels by the window.
  EXPECT_STREQ(KDXPanel::GetChannelName(2), "Snare");
}

TEST_F(MatrixWindowTest, ChannelNamesFollowTheRoutingAndThePairs) {
  long* m = hub.io->QueryRoutingMatrix();
  long* modes = hub.io->QueryPairModes();
  m[0] = 7;  // beyond the names
  EXPECT_STREQ(window->QueryAnalyzerChannelName(1), "n/c");
  m[0] = -1;
  EXPECT_STREQ(window->QueryAnalyzerChannelName(1), "n/c");
  modes[1] = 1;  // channels 3 and 4 a pair of inputs L and R
  m[2] = 2;
  m[3] = 3;
  EXPECT_STREQ(window->QueryAnalyzerChannelName(3), "L+R");
  EXPECT_STREQ(window->QueryAnalyzerChannelName(4), "L-R");
  modes[2] = 1;  // channel 5's partner is past the popups
  EXPECT_STREQ(window->QueryAnalyzerChannelName(5), "n/c");
  for (long c : {0L, -3L, 65L, 6L}) EXPECT_STREQ(window->QueryAnalyzerChannelName(c), "n/c") << c;
  EXPECT_STREQ(window->QueryAnalyzerChannelName(2), "Snare");
}

TEST_F(MatrixWindowTest, TheTogglesEditTheNamesAndRefreshThePopups) {
  KDXEditTextWidget* first = window->QueryNameField(0);
  // The text box's left edge: framed only while the field can be edited.
  const Point edge = At(first, first->QueryAlign());
  const UInt32 locked = Pixel(edge);
  bench.Snapshot("matrix-locked");

  // Edit Names on: the fields take keys; the first has the focus.
  Click(At(window->QueryNameEditButton(), 6));
  EXPECT_EQ(window->QueryNameEditButton()->QueryState(), 1);
  Type('X');
  KDXString text;
  first->QueryText(text);
  EXPECT_EQ(std::string(text), "KickX");
  window->Draw();
  bench.Snapshot("matrix-editing");
  EXPECT_NE(Pixel(edge), locked);
  EXPECT_EQ(Pixel(Point{edge.v, SInt16(edge.h + 1)}), 0xFFFFFFu);  // and white inside
  EXPECT_STREQ(window->QueryAnalyzerChannelName(1), "KickX");

  // Off again: the popups show the matrices, both rows.
  hub.io->QueryRoutingMatrix()[1] = 4;
  hub.io->QueryOutputRoutingMatrix()[0] = 2;
  Click(At(window->QueryNameEditButton(), 6));
  EXPECT_EQ(window->QueryNameEditButton()->QueryState(), 0);
  EXPECT_EQ(window->QueryInputPopup(1)->QueryValue(), 5);
  EXPECT_EQ(std::string(window->QueryInputPopup(1)->QueryCurrentItemText()), "Vox");
  EXPECT_EQ(window->QueryOutputPopup(0)->QueryValue(), 3);
  Type('Y');  // locked: no more typing
  first->QueryText(text);
  EXPECT_EQ(std::string(text), "KickX");

  // Show Names off: the window shrinks to its toggles.
  Click(At(window->QueryShowNamesButton(), 6));
  KDXRect toggle;
  window->QueryShowNamesButton()->QueryWidgetBounds(toggle);
  EXPECT_EQ(ContentHeight(), toggle.bottom + 4);
}

// The event loop's waits for seconds of the virtual clock (the lamps'
// timer fires in them), taking no event.
void Wait(double seconds) {
  const uint64_t end = vxo::clock::Now() + uint64_t(seconds * vxo::clock::kNanosPerSecond);
  EventRecord e;
  while (vxo::clock::Now() < end)
    WaitNextEvent(0, &e, UInt32((end - vxo::clock::Now()) / vxo::clock::kNanosPerTick) + 1, nullptr);
}

TEST_F(MatrixWindowTest, UnderTheTDMDriverALampIsLitWhileItsChannelCarriesSignal) {
  delete window;
  vxo::clock::UseVirtualClock(true);
  gUseTDMDriver = 1;
  auto* tdm = new KDXTDMAudioDriver();
  tdm->OpenDevice();
  hub.io->SetActiveAudioDriver(tdm);
  window = new KDXMatrixControlWindow(KDXPoint{120, 100});
  window->Show();
  window->DriverChanged();
  ASSERT_EQ(window->QueryNumberOfLamps(), kTDMStreamChannels);
  auto lampPixel = [&](long n) {
    KDXRect r;
    window->QueryLamp(n)->QueryWidgetBounds(r);
    Rect content;
    GetWindowBounds(window->GetWindowRef(), kWindowContentRgn, &content);
    return Pixel(Point{SInt16(content.top + (r.top + r.bottom) / 2), SInt16(content.left + (r.left + r.right) / 2)});
  };
  const UInt32 lit = 0x20E020, dark = 0x104010;
  struct Case {
    const char* what;
    bool stream;       // through the shared-memory stream's planes, else a TDM block
    float one, two;    // the peaks of source channels 1 and 2
    bool lit1, lit2;
  };
  const Case cases[] = {
      {"a block on channel 2", false, 0.0f, 0.5f, false, true},
      {"silence", false, 0.0f, 0.0f, false, false},
      {"below -60 dBFS on 1, at it on 2", false, 0.0005f, 0.001f, false, true},
      {"the stream on channel 1", true, -0.25f, 0.0f, true, false},
  };
  for (const Case& c : cases) {
    // Blocks come twice a look, so every look has seen some.
    for (int i = 0; i < 4; i++) {
      if (c.stream) {
        std::vector<float> planes(size_t(kTDMStreamChannels * kTDMStreamPlaneLength), 0.0f);
        planes[100] = c.one;
        planes[size_t(kTDMStreamPlaneLength) + 7] = c.two;
        SFStreamCallback(kTDMStreamPlaneLength, TDMBufferSize, kNumberOfTDMChannels, 4, planes.data(), tdm);
      } else {
        std::vector<float> block(size_t(TDMBufferSize * 2), 0.0f);
        block[200] = c.one;
        block[301] = c.two;
        TDMCallback(TDMBufferSize, 2, 5, block.data(), tdm);
      }
      Wait(kKDXLampInterval / 2);
    }
    EXPECT_EQ(window->QueryLamp(0)->QueryLit(), c.lit1) << c.what;
    EXPECT_EQ(window->QueryLamp(1)->QueryLit(), c.lit2) << c.what;
    EXPECT_EQ(lampPixel(0), c.lit1 ? lit : dark) << c.what;
    EXPECT_EQ(lampPixel(1), c.lit2 ? lit : dark) << c.what;
    EXPECT_FALSE(window->QueryLamp(2)->QueryLit()) << c.what;
  }
  // Nothing more comes: every lamp goes dark at the next look.
  Wait(kKDXLampInterval * 2);
  EXPECT_FALSE(window->QueryLamp(0)->QueryLit());
  delete window;
  window = nullptr;
  gUseTDMDriver = 0;
  vxo::clock::UseVirtualClock(false);
}

}  // namespace
