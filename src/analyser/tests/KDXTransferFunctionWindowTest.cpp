// The transfer-function snapshot dialogs driven by clicks on the headless
// desktop, the calibration key filter, the capture windows' loop modes
// (switches, players and what the envelope redraws), and the
// transfer-function window: underlay slots, binning, offsets, colours and
// the phase scale, and a window with two underlays against its reviewed
// picture in reference/.
#include "analyser/KDXTransferFunctionWindow.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>
#include <memory>
#include <string>
#include <vector>

#include "analyser/KDXCaptureOverview.h"
#include "analyser/KDXComplexFourierSink.h"
#include "analyser/KDXLiveTraceWidget.h"
#include "analyser/KDXOverlayListWindow.h"
#include "analyser/KDXSnapshotListWidget.h"
#include "analyser/KDXTFSnapshotDialogs.h"
#include "analyser/ResponseSnapshot.h"
#include "analyser/tests/AnalyserTestSupport.h"
#include "framework/KDXApplication.h"
#include "framework/KDXFastOffscreen.h"
#include "framework/KDXPreferences.h"
#include "platform/carbon/Dialogs.h"
#include "platform/carbon/Events.h"
#include "platform/carbon/MacWindows.h"
#include "platform/carbon/QDPorts.h"
#include "platform/carbon/Resources.h"
#include "tests/support/VXOTestSupport.h"
#include "widgets/tests/bench/WidgetBench.h"

using vxo::carbon::BeepCount;
using vxo::carbon::ResetBeeps;
using vxo::test::WidgetBench;

namespace {

constexpr float kPi = 3.14159265358979323846f;

// ---- the snapshot dialogs

struct DialogTest : ::testing::Test {
  // Declared ahead of the snapshot and of everything a test builds, so the fresh home is in place
  // before any dialog is made.
  vxo::test::FreshHome home{"tfdialogs"};
  // The dialogs are built on this very object and write back into it, so after PoseModal the tests
  // read the outcome here and not from the dialog.
  ResponseSnapshot snapshot;

  // A fatal ASSERT in SetUp keeps the test body from running, so no dialog is built when the
  // resource file fails to open. With VXO_SOURCE_ROOT unset the path starts at the working
  // directory.
  void SetUp() override {
    setenv("VXO_DISPLAY", "headless", 1);
    const char* root = std::getenv("VXO_SOURCE_ROOT");
    ASSERT_GE(vxo::OpenResourceFile((std::string(root ? root : ".") + "/resources/TFSnapshotDialogs.rsrc.txt").c_str()),
              0);
    vxo::answers::ClearOpenings();
    ResetBeeps();
    snapshot.fName = "Room";
    snapshot.fComment = "left speaker";
    snapshot.fInvert = 1;
    snapshot.fSmooth = 0;
    // A power ratio, not decibels: 10 * log10(2) = 3.0103, which the dialog shows as "3.01".
    snapshot.fFunctionOffset = 2.0f;
    // Counted in seconds from the start of 1904, the classic Mac OS epoch. The value lies beyond
    // 2^31, so it needs the unsigned suffix.
    snapshot.fTimeStamp = 3848707687u;  // 2025-12-16 05:28:07
  }
  // Queues a press and a release at the item's centre and returns at once; nothing reacts until
  // PoseModal takes the events. Item rectangles are local to the window, so the content region's
  // corner is added to reach the desktop: an item from row 10 to 30 in a window whose content
  // starts at row 100 is clicked at row 120. Point takes the vertical coordinate first.
  static void ClickItem(KDXDialogWindow& d, short item) {
    Rect r, content;
    d.GetItemRect(item, r);
    GetWindowBounds(d.GetWindowRef(), kWindowContentRgn, &content);
    const Point at{SInt16((r.top + r.bottom) / 2 + content.top), SInt16((r.left + r.right) / 2 + content.left)};
    vxo::events::InjectEvent(EventRecord{mouseDown, 0, 0, at, 0});
    vxo::events::InjectEvent(EventRecord{mouseUp, 0, 0, at, 0});
  }
  static std::string Text(KDXDialogWindow& d, short item) {
    char text[512];
    d.GetText(item, text, sizeof text);
    return text;
  }
};

// The dialog takes its texts and switches from the snapshot when it is constructed. Items 10 and
// 11 stand for inversion and smoothing, which is why the fixture gives them different values:
// swapped items would show.
TEST_F(DialogTest, OpensWithTheSnapshotsDateNameSwitchesAndOffsetInDecibels) {
  KDXTFSnapshotDialog dialog(snapshot, 0);
  EXPECT_EQ(Text(dialog, 4), "Tue, Dec 16, 2025 5:28:07 AM");
  EXPECT_EQ(Text(dialog, 5), "Room");
  EXPECT_EQ(Text(dialog, 6), "left speaker");
  EXPECT_EQ(dialog.GetControlItemValue(10), 1);
  EXPECT_EQ(dialog.GetControlItemValue(11), 0);
  EXPECT_EQ(Text(dialog, 13), "3.01");
  EXPECT_EQ(dialog.GetWindowType(), 'tfsd');
  EXPECT_TRUE(dialog.IsWindowType('tfsd'));
  EXPECT_TRUE(dialog.IsWindowType('klog'));
  EXPECT_FALSE(dialog.IsWindowType('tfad'));
  // The default ring around OK: 3 pixels of black, 4 outside its item.
  dialog.Show();
  dialog.Draw();
  Rect ring;
  dialog.GetItemRect(3, ring);
  // The ring is sampled in one column, halfway along the top edge, away from its corners. The loop
  // covers the three rows top - 4 to top - 2; the mask drops the pixel's top byte, so only the
  // colour is compared.
  const SInt16 middle = SInt16((ring.left + ring.right) / 2);
  for (SInt16 v = SInt16(ring.top - 4); v < ring.top - 1; ++v)
    EXPECT_EQ(vxo::qd::PortPixel(GetWindowPort(dialog.GetWindowRef()), middle, v) & 0xFFFFFF, 0u) << v;
  EXPECT_NE(vxo::qd::PortPixel(GetWindowPort(dialog.GetWindowRef()), middle, SInt16(ring.top)) & 0xFFFFFF, 0u);
  // One day, one minute and one second later, so weekday, date, minute and second all move:
  // 5:28:07 on the 16th becomes 5:29:08 on the 17th. A second dialog is built to read the changed
  // stamp.
  snapshot.fTimeStamp += 3600 * 24 + 61;
  KDXTFSnapshotDialog later(snapshot, 0);
  EXPECT_EQ(Text(later, 4), "Wed, Dec 17, 2025 5:29:08 AM");
}

// Each case edits the items, queues a click on OK and then lets PoseModal find it. The return
// value is 0 for OK and 1 for Cancel.
TEST_F(DialogTest, OKWritesEveryItemBackAndTheOffsetFieldIsReadAsDecibels) {
  struct Case {
    const char* field;
    // The power ratio that belongs to the typed decibels, 10^(dB / 10): -3 gives 0.50119 and 10
    // gives 10. Text without a leading number counts as 0 dB, hence 1.0 for "abc", and whatever
    // follows a number is ignored.
    float stored;  // the offset afterwards
    // One beep means the text was refused and the old offset kept. That is what tells
    // "+3.0103xyz", which is accepted and gives 2.0, from the refused cases, which leave the 2.0
    // they started with.
    int beeps;
  };
  // The refused ones are 1e400, too large for a double, nan, and -500, whose ratio of 10^-50 is
  // smaller than the smallest float above zero. The long decimal must not be refused for its
  // length; it reads as plain -3.
  const Case cases[] = {
      {"-3", 0.50119f, 0},   {"abc", 1.0f, 0},     {"10", 10.0f, 0},    {"+3.0103xyz", 2.0f, 0},
      {"1e400", 2.0f, 1},    {"-500", 2.0f, 1},    {"nan", 2.0f, 1},    {"-3.00000000000000000009", 0.50119f, 0},
  };
  for (const Case& c : cases) {
    ResetBeeps();
    // Set again for each case, because an accepted field overwrites it and a refused one is
    // recognised by finding this value unchanged.
    snapshot.fFunctionOffset = 2.0f;
    KDXTFSnapshotDialog dialog(snapshot, 0);
    dialog.SetText(5, "Hall", -1);
    dialog.SetText(6, "both speakers", -1);
    dialog.SetControlItemValue(10, 0);
    dialog.SetControlItemValue(11, 1);
    dialog.SetText(13, c.field, -1);
    ClickItem(dialog, 1);
    EXPECT_EQ(dialog.PoseModal(), 0) << c.field;
    EXPECT_FALSE(dialog.QueryWasCancelled());
    EXPECT_NEAR(snapshot.fFunctionOffset, c.stored, 1e-4) << c.field;
    EXPECT_EQ(BeepCount(), c.beeps) << c.field;
    EXPECT_STREQ(snapshot.fName.GetStorage(), "Hall");
    EXPECT_STREQ(snapshot.fComment.GetStorage(), "both speakers");
    EXPECT_EQ(snapshot.fInvert, 0);
    EXPECT_EQ(snapshot.fSmooth, 1);
  }
}

// Every editable item is changed before the click, so writing back any one of them would show in
// the checks below.
TEST_F(DialogTest, CancelLeavesTheSnapshotExactlyAsItWas) {
  KDXTFSnapshotDialog dialog(snapshot, 0);
  dialog.SetText(5, "Hall", -1);
  dialog.SetText(6, "", -1);
  dialog.SetControlItemValue(10, 0);
  dialog.SetControlItemValue(11, 1);
  dialog.SetText(13, "-3", -1);
  ClickItem(dialog, 2);
  EXPECT_EQ(dialog.PoseModal(), 1);
  EXPECT_TRUE(dialog.QueryWasCancelled());
  EXPECT_STREQ(snapshot.fName.GetStorage(), "Room");
  EXPECT_STREQ(snapshot.fComment.GetStorage(), "left speaker");
  EXPECT_EQ(snapshot.fInvert, 1);
  EXPECT_EQ(snapshot.fSmooth, 0);
  // Compared exactly. A trip through the displayed text would not survive this: 3.01 dB turns back
  // into 1.99986.
  EXPECT_EQ(snapshot.fFunctionOffset, 2.0f);
}

// Item 10 is the coherence switch in this dialog, not the inversion switch of the snapshot dialog.
// OK writes the name back but must leave the snapshot's inversion and offset alone.
TEST_F(DialogTest, TheAverageDialogWeightsByCoherenceAndAlwaysAveragesLogs) {
  KDXTFSnapshotAverageDialog dialog(snapshot, 0);
  EXPECT_EQ(dialog.QueryUseCoherenceWeighting(), 1);
  EXPECT_EQ(dialog.QueryUseLogAveraging(), 1);
  EXPECT_EQ(dialog.GetWindowType(), 'tfad');
  EXPECT_TRUE(dialog.IsWindowType('klog'));
  EXPECT_EQ(Text(dialog, 4), "Tue, Dec 16, 2025 5:28:07 AM");
  // The switch starts at 1, so one click turns it off. Both clicks wait in the queue, and a single
  // PoseModal works through them in order, ending at OK.
  ClickItem(dialog, 10);  // weighting off
  dialog.SetText(5, "Average", -1);
  ClickItem(dialog, 1);
  EXPECT_EQ(dialog.PoseModal(), 0);
  EXPECT_EQ(dialog.QueryUseCoherenceWeighting(), 0);
  EXPECT_EQ(dialog.QueryUseLogAveraging(), 1);
  EXPECT_STREQ(snapshot.fName.GetStorage(), "Average");
  EXPECT_EQ(snapshot.fInvert, 1);  // not its business
  EXPECT_EQ(snapshot.fFunctionOffset, 2.0f);
}

TEST(CalibrationKeyFilterTest, OnlyWhatANumberIsTypedWithPasses) {
  struct Case {
    UInt8 keyCode;
    char ch;
    short modifiers;
    bool passes;
  };
  // Besides digits, signs, the point and the exponent letter, the editing and navigation keys have
  // to pass, some of them with character 0. Letters such as x and the space are refused. A command
  // key combination passes, so v is let through with cmdKey, while shiftKey does not help x.
  const Case cases[] = {
      {0x12, '1', 0, true},      {0x1D, '0', 0, true},   {0x19, '9', 0, true},  {0x18, '+', 0, true},
      {0x1B, '-', 0, true},      {0x2F, '.', 0, true},   {0x0E, 'E', 0, true},  {0x0E, 'e', 0, true},
      {0x24, '\r', 0, true},     {0x30, '\t', 0, true},  {0x33, 8, 0, true},    {0x47, 0, 0, true},
      {0x4C, 3, 0, true},        {0x63, 0, 0, true},     {0x75, 0x7F, 0, true}, {0x76, 0, 0, true},
      {0x78, 0, 0, true},        {0x7A, 0, 0, true},     {0x7B, 0x1C, 0, true}, {0x7C, 0x1D, 0, true},
      {0x7D, 0x1F, 0, true},     {0x7E, 0x1E, 0, true},  {0x07, 'x', 0, false}, {0x31, ' ', 0, false},
      {0x09, 'v', cmdKey, true}, {0x07, 'x', shiftKey, false},
  };
  // No window is initialised here; the hook is called directly and needs none.
  KDXCalibrationDialog dialog;
  for (const Case& c : cases) {
    ResetBeeps();
    // Laid out like the message of a Mac key event: key code in bits 8 to 15, character in the low
    // byte. Code 0x12 with '1' (0x31) gives 0x1231.
    long message = long(c.keyCode) << 8 | UInt8(c.ch);
    short modifiers = c.modifiers;
    EXPECT_EQ(dialog.KeyFilterHook(message, modifiers), c.passes) << int(c.keyCode) << " " << int(c.ch);
    EXPECT_EQ(BeepCount(), c.passes ? 0 : 1) << int(c.keyCode);
  }
}

// Typed into a calibration field: the x beeps and stays out.
TEST_F(DialogTest, TheCalibrationFilterKeepsLettersOutOfTheTypedField) {
  KDXCalibrationDialog dialog;
  ASSERT_TRUE(dialog.InitDialogWindow(145));
  dialog.SetDefault(1);
  // Puts the typing focus into field 13; the keys queued after it go there.
  ClickItem(dialog, 13);
  // The first element names the pair type and the others take it over. The five keys are -, 3, x,
  // point and 5, so the field ends as "-3.5" with one beep for the x.
  for (auto [code, ch] : {std::pair{0x1B, '-'}, {0x14, '3'}, {0x07, 'x'}, {0x2F, '.'}, {0x17, '5'}}) {
    const UInt32 message = UInt32(code) << 8 | UInt8(ch);
    vxo::events::InjectEvent(EventRecord{keyDown, message, 0, Point{0, 0}, 0});
  }
  ClickItem(dialog, 1);
  short item;  // the field's own click ends a round too
  // The qualified name calls the base class's PoseModal directly, without virtual dispatch. The
  // loop also stops at -1, so a dialog that ends that way fails the check below and does not keep
  // the test spinning.
  do item = dialog.KDXDialogWindow::PoseModal();
  while (item != 0 && item != -1);
  EXPECT_EQ(item, 0);
  EXPECT_EQ(Text(dialog, 13), "-3.5");
  EXPECT_EQ(BeepCount(), 1);
}

// ---- the capture windows' loop modes

template <class Window, class Player>
void CheckLoopModes() {
  // The bench stands before the player and the window, so it outlives both. The same table runs
  // for each pair of window and player types.
  WidgetBench bench(40, 40, WidgetBench::kNeutral, 900, 1500);  // the desktop, out of the way
  Player player;
  player.fSoundEnd = 1000;
  // Differs from the sound's end, so the end point tells where playing stops: 600 at the loop's
  // end, 1000 at the sound's.
  player.fLoopEnd = 600;
  player.fEndPoint = 1000;
  auto* window = new Window(KDXRect(100, 100, 400, 220), &player);
  window->Show();
  window->Draw();
  KDXEnvelopeLoopWidget* envelope = window->QueryEnvelope();
  const KDXRect loop = envelope->QueryLoopRegion();
  // One pixel in the middle of the loop region serves as probe: it holds the loop colour while the
  // region is shown and the graph background while it is hidden.
  const SInt16 h = SInt16((loop.left + loop.right) / 2), v = SInt16((loop.top + loop.bottom) / 2);
  RGBColor loopColour, background;
  window->QueryLoopRegionColor(loopColour);
  window->QueryGraphBackgroundColor(background);
  // A colour different from both expected ones. If it is still there after a mode change, the
  // envelope did not redraw the region.
  const RGBColor marker{0x1234, 0x5600, 0x9A00};
  struct Case {
    long from, to;
    int til, loop, backwards;
    bool shown, redrawn;
    long loops, endPoint;
    int pass;
  };
  // Mode 0 plays forwards once and mode 1 backwards once, with end point 0. Modes 2 and 3 loop
  // backwards and forwards with a loop count of -1, and mode 4 plays up to the loop's end. A
  // redraw is expected just where the region's visibility changes, as in 4 -> 0 and 0 -> 2. The
  // unknown mode 7 leaves everything as mode 1 set it.
  const Case cases[] = {
      {2, 3, 0, 1, 0, true, false, -1, 1000, 1},     // only the direction changes
      {3, 4, 1, 0, 0, true, false, 0, 600, 1},       // the loop region stays
      {4, 0, 0, 0, 0, false, true, 0, 1000, 1},      // hidden, drawn once
      {0, 1, 0, 0, 1, false, false, 0, 0, 0},        // backwards once
      {1, 7, 0, 0, 1, false, false, 0, 0, 0},        // no such mode
      {0, 2, 0, 1, 1, true, true, -1, 1000, 1},      // loop backwards
  };
  for (const Case& c : cases) {
    window->SetLoopParams(c.from);
    // Planted after the first SetLoopParams, so only what the second one draws can wipe it out.
    window->QueryBacking()->SetPixel(h, v, marker);
    window->SetLoopParams(c.to);
    EXPECT_EQ(envelope->QueryPlayTilLoopEnd(), c.til) << c.from << " -> " << c.to;
    EXPECT_EQ(envelope->QueryDoLoop(), c.loop) << c.to;
    EXPECT_EQ(envelope->QueryDoPlayBackwards(), c.backwards) << c.to;
    EXPECT_EQ(envelope->QueryShowLoopRegion(), c.shown) << c.to;
    EXPECT_EQ(player.fLoopCount, c.loops) << c.to;
    EXPECT_EQ(player.fBackwards, c.backwards) << c.to;
    EXPECT_EQ(player.fPlayTilLoopEnd, c.til) << c.to;
    EXPECT_EQ(player.fEndPoint, c.endPoint) << c.from << " -> " << c.to;
    EXPECT_EQ(player.fPassFlag, c.pass) << c.to;
    RGBColor seen;
    window->QueryBacking()->GetPixel(h, v, seen);
    const UInt32 expected = !c.redrawn ? WidgetBench::RGB(marker) : WidgetBench::RGB(c.shown ? loopColour : background);
    EXPECT_EQ(WidgetBench::RGB(seen), expected) << c.from << " -> " << c.to;
  }
  // The window was given the player's address, so it goes while the player is still alive.
  delete window;
}

TEST(CaptureLoopModeTest, ModesSetTheSwitchesThePlayerAndTheLoopRegion) {
  CheckLoopModes<KDXCaptureOverviewWindow, KDXSoundPlayer>();
  CheckLoopModes<KDXFloatCaptOverviewWindow, KDXFloatSoundPlayer>();
}

// ---- the transfer-function window

using Processor = analyser_test::Processor;

struct WindowTest : ::testing::Test {
  vxo::test::FreshHome home{"tfwindow"};
  // Constructed after home, since it names a preferences file. The destructor deletes it
  // explicitly, while hub and server, being members, still exist.
  KDXApplication* app = new KDXApplication('zKlz', 'tfmF', "TF Window Test Prefs", "TF Window Test");
  analyser_test::Hub hub;
  std::unique_ptr<KDXComplexFourierSink> server;
  Processor processor;
  // Reads the global before the constructor replaces it, so the destructor can put the earlier
  // processor back.
  KDXActiveProcessorServices* saved = gActiveProcessor;
  std::unique_ptr<WidgetBench> bench;
  KDXTransferFunctionWindow* window = nullptr;
  const KDXRect place{320, 120, 920, 920};  // below the overlay list window
  // The window is given pointers into these vectors, and a test may rewrite the values and call
  // RefreshLiveTraces. They must not be resized after the constructor, as that could move the
  // storage.
  std::vector<float> liveMagnitude, livePhase;

  // The order matters: ring buffers before the sink, the sink before the processor that points to
  // it, and the global processor and the bench before the window is built.
  WindowTest() {
    hub.driver->frames = 1024;
    hub.io->SetRingBuffers(new KDXRingBuffer(kRealSample, 8L, 1L, 0), nullptr);
    server.reset(new KDXComplexFourierSink(hub.io, 2, 0b1, 0, 8));  // N = 2048
    processor.server = server.get();
    gActiveProcessor = &processor;
    bench = std::make_unique<WidgetBench>(40, 40, WidgetBench::kNeutral, 900, 1500);
    window = new KDXTransferFunctionWindow(place);
    window->Show();
    window->Draw();
    // 1025 is 2048 / 2 + 1. At 44100 / 2048 = 21.53 Hz a bin, the last bin, 1024, falls on 22050
    // Hz.
    liveMagnitude.assign(1025, 1.0f);
    livePhase.assign(1025, 0.0f);
    window->SetLiveData(liveMagnitude.data(), livePhase.data(), 1025, 44100.0 / 2048);
  }
  // Takes things down in reverse: the window goes while its bench and the global processor are
  // still there.
  ~WindowTest() override {
    delete window;
    bench.reset();
    gActiveProcessor = saved;
    delete app;
  }
  // A visible snapshot of N points over 0 ... 22050 Hz, flat at magnitude
  // (a power ratio) and phase.
  static ResponseSnapshot* Flat(long n, float magnitude, float phase, const char* name) {
    // The caller hands the snapshot to AddSnapshot and does not delete it; from then on it is
    // removed through the overlay list.
    auto* s = new ResponseSnapshot();
    // An EXPECT, because ASSERT needs a function returning void. The arrays hold n / 2 + 1 points:
    // 1025 for 2048 and 513 for 1024.
    EXPECT_TRUE(s->AllocateArrays(n));
    for (long k = 0; k < s->QueryPointCount(); ++k) {
      s->fMagnitude[k] = magnitude;
      s->fPhase[k] = phase;
      s->fFadeData1[k] = 1.0f;
      s->fFadeData2[k] = 1.0f;
    }
    // The bin width follows n, so every snapshot ends at 22050 Hz: 21.53 Hz for 2048 and 43.07 Hz
    // for 1024.
    s->fHertzPerBin = float(44100.0 / double(n));
    s->fVisible = 1;
    s->fName = name;
    s->fDirty = 0;  // removed from the list without a question
    return s;
  }
  // Valid only after the first AddSnapshot; until then there is no list window and the pointer is
  // null.
  KDXOverlayListWidget* List() { return window->QueryOverlayListWindow()->QueryList(); }
  // Pixels of the snapshot's colour in a graph, as the window's backing holds them.
  int Drawn(KDXLiveTraceWidget* graph, const ResponseSnapshot* s) {
    // Scans the whole trace rectangle, right and bottom edges excluded, and counts exact matches
    // at 8 bits a channel.
    const KDXRect& r = graph->QueryTraceRect();
    int n = 0;
    for (SInt16 v = SInt16(r.top); v < r.bottom; ++v)
      for (SInt16 h = SInt16(r.left); h < r.right; ++h) {
        RGBColor c;
        window->QueryBacking()->GetPixel(h, v, c);
        n += WidgetBench::RGB(c) == WidgetBench::RGB(s->fColor);
      }
    return n;
  }
  // The row the trace drew at a frequency (NaN: nothing).
  static double DrawnAt(KDXLiveTraceWidget* t, double hz) {
    // The trace keeps one row value for each pixel column, counted from the left edge of the
    // calibration area. With that edge at 30, a frequency mapped to 130.4 rounds to 130 and reads
    // entry 100. Frequencies outside the graph give NaN, which also makes any EXPECT_NEAR on it
    // fail.
    const long column = long(std::lround(t->MapValueToPixelH(hz))) - t->QueryHCalibrationArea().left;
    if (column < 0 || column >= t->QueryVPixelValueCount()) return std::nan("");
    return t->QueryVPixelValues()[column];
  }
};

TEST_F(WindowTest, TheFirstSnapshotMakesSlotZeroAndTheListAndHangsUnderBothGraphs) {
  EXPECT_EQ(window->QueryOverlayListWindow(), nullptr);
  EXPECT_EQ(window->QueryHighestUnderlay(), -1);
  EXPECT_EQ(window->GetWindowType(), 'trsW');
  ResponseSnapshot* s = Flat(2048, 2.0f, 0.5f, "first");
  window->AddSnapshot(s);
  ASSERT_NE(window->QueryOverlayListWindow(), nullptr);
  EXPECT_TRUE(window->QueryOverlayListWindow()->IsWindowType('ovrL'));
  EXPECT_EQ(List()->QueryNumberOfOverlays(), 1);
  EXPECT_EQ(List()->QueryNthOverlay(0), s);
  EXPECT_EQ(window->QueryHighestUnderlay(), 0);
  KDXLiveTraceOverlayWidget* m = window->QueryMagnitudeUnderlay(0);
  KDXLiveTraceOverlayWidget* p = window->QueryPhaseUnderlay(0);
  ASSERT_NE(m, nullptr);
  ASSERT_NE(p, nullptr);
  EXPECT_EQ(window->QueryMagnitudeTrace()->fUnderlay, m);
  EXPECT_EQ(window->QueryPhaseTrace()->fUnderlay, p);
  // The trace number is the slot plus 2, so slot 1 gets 3.
  EXPECT_EQ(m->fTraceNumber, 2);
  EXPECT_EQ(p->fTraceNumber, 2);
  EXPECT_TRUE(m->fCanDragTrace);
  EXPECT_FALSE(p->fCanDragTrace);
  // The underlay points straight at the snapshot's array, without a copy, so a slot has to be
  // refreshed once its snapshot leaves the list.
  EXPECT_EQ(m->fDataSource[0], s->fMagnitude);
  EXPECT_EQ(m->fDataCount[0], 1025);  // P = N/2 + 1
  EXPECT_EQ(p->fDataSource[0], s->fPhase);
  EXPECT_FLOAT_EQ(float(m->fHToIndexMapScaler), s->fHertzPerBin);
  // The underlays map as their graphs do, in the graphs' offscreens.
  for (auto [graph, under] : {std::pair{window->QueryMagnitudeTrace(), m}, std::pair{window->QueryPhaseTrace(), p}}) {
    // The underlay draws into an offscreen whose origin is the graph's trace corner, so its
    // coordinates are the graph's less that corner.
    EXPECT_NEAR(under->MapValueToPixelV(0.5), graph->MapValueToPixelV(0.5) - graph->QueryTraceRect().top, 1e-9);
    EXPECT_NEAR(under->MapValueToPixelH(1000), graph->MapValueToPixelH(1000) - graph->QueryTraceRect().left, 1e-9);
  }
  // Drawn: the magnitude at +3 dB, the phase at 0.5 rad.
  EXPECT_NEAR(DrawnAt(m, 1000), m->MapValueToPixelV(2.0), 1.0);
  EXPECT_NEAR(DrawnAt(p, 1000), p->MapValueToPixelV(0.5), 1.0);
}

TEST_F(WindowTest, SlotsFollowTheListAndAreReused) {
  ResponseSnapshot* a = Flat(2048, 2.0f, 0.5f, "a");
  ResponseSnapshot* b = Flat(2048, 4.0f, 1.0f, "b");
  window->AddSnapshot(a);
  window->AddSnapshot(b);
  ASSERT_EQ(window->QueryHighestUnderlay(), 1);
  KDXLiveTraceOverlayWidget* m0 = window->QueryMagnitudeUnderlay(0);
  KDXLiveTraceOverlayWidget* m1 = window->QueryMagnitudeUnderlay(1);
  // The underlays form a chain: the graph's fUnderlay is slot 0, whose fOverlay is slot 1.
  EXPECT_EQ(m0->fOverlay, m1);
  EXPECT_EQ(window->QueryPhaseUnderlay(0)->fOverlay, window->QueryPhaseUnderlay(1));
  // b goes: slot 1 draws nothing, a keeps slot 0.
  List()->DeleteNthOverlay(1);
  // Brings the slots back in step with the list; the checks on the data sources rely on it having
  // run after the deletion.
  window->RefreshTraces();
  EXPECT_EQ(m1->fDataSource[0], nullptr);
  EXPECT_EQ(window->QueryPhaseUnderlay(1)->fDataSource[0], nullptr);
  EXPECT_EQ(m0->fDataSource[0], a->fMagnitude);
  EXPECT_GT(Drawn(window->QueryMagnitudeTrace(), a), 100);
  // A new one takes slot 1 again; no third pair.
  ResponseSnapshot* c = Flat(1024, 8.0f, -1.0f, "c");
  window->AddSnapshot(c);
  // Deleting a snapshot empties its slot but does not remove the pair of widgets, so the highest
  // slot stays 1 and the same widget is found there again.
  EXPECT_EQ(window->QueryHighestUnderlay(), 1);
  EXPECT_EQ(window->QueryMagnitudeUnderlay(1), m1);
  EXPECT_EQ(m1->fDataSource[0], c->fMagnitude);
  EXPECT_EQ(m1->fDataCount[0], 513);
  // a goes: slot 0 shows c, at c's own bin width; slot 1 is cleared.
  List()->DeleteNthOverlay(0);
  window->RefreshTraces();
  // Slots go by position in the list, not by snapshot: c moved up from slot 1, and count and bin
  // width must move with its data.
  EXPECT_EQ(m0->fDataSource[0], c->fMagnitude);
  EXPECT_EQ(m0->fDataCount[0], 513);
  EXPECT_FLOAT_EQ(float(m0->fHToIndexMapScaler), c->fHertzPerBin);
  EXPECT_EQ(m1->fDataSource[0], nullptr);
  EXPECT_NEAR(DrawnAt(m0, 10000), m0->MapValueToPixelV(8.0), 1.0);
}

TEST_F(WindowTest, AnInvisibleSnapshotKeepsItsSlotAndDrawsNothing) {
  ResponseSnapshot* s = Flat(2048, 2.0f, 0.5f, "hidden");
  s->fVisible = 0;
  window->AddSnapshot(s);
  ASSERT_NE(window->QueryMagnitudeUnderlay(0), nullptr);
  // A null source makes the underlay draw nothing, while the widget itself stays in its slot.
  EXPECT_EQ(window->QueryMagnitudeUnderlay(0)->fDataSource[0], nullptr);
  EXPECT_EQ(window->QueryPhaseUnderlay(0)->fDataSource[0], nullptr);
  EXPECT_EQ(Drawn(window->QueryMagnitudeTrace(), s), 0);
  EXPECT_EQ(Drawn(window->QueryPhaseTrace(), s), 0);
  s->fVisible = 1;
  window->RefreshTraces();
  EXPECT_GT(Drawn(window->QueryMagnitudeTrace(), s), 100);
  EXPECT_GT(Drawn(window->QueryPhaseTrace(), s), 100);
  EXPECT_NEAR(DrawnAt(window->QueryMagnitudeUnderlay(0), 1000), window->QueryMagnitudeUnderlay(0)->MapValueToPixelV(2.0),
              1.0);
}

TEST_F(WindowTest, FadeModesSmoothingAndInversionReachBothUnderlays) {
  ResponseSnapshot* s = Flat(2048, 2.0f, 0.5f, "a");
  window->AddSnapshot(s);
  KDXLiveTraceOverlayWidget* m = window->QueryMagnitudeUnderlay(0);
  KDXLiveTraceOverlayWidget* p = window->QueryPhaseUnderlay(0);
  struct Case {
    SInt32 mode;
    float* fade;  // expected afterwards
  };
  // Mode 2 fades by the first array, modes 3 and 7 by the second, and 0 and 1 not at all. Ending
  // on the modes without fading checks that an earlier source is taken away again.
  for (Case c : {Case{2, s->fFadeData1}, Case{3, s->fFadeData2}, Case{7, s->fFadeData2}, Case{1, nullptr},
                 Case{0, nullptr}}) {
    s->fFadeMode = c.mode;
    // Smoothing is set for the odd modes and inversion for mode 3 alone, so both flags switch on
    // and off during the loop.
    s->fSmooth = c.mode & 1;
    s->fInvert = c.mode == 3;
    window->RefreshTraces();
    for (KDXLiveTraceWidget* u : {static_cast<KDXLiveTraceWidget*>(m), static_cast<KDXLiveTraceWidget*>(p)}) {
      EXPECT_EQ(u->fFadeSource[0], c.fade) << c.mode;
      EXPECT_EQ(u->fFadeCount[0], c.fade != nullptr ? 1025 : 0) << c.mode;
      EXPECT_EQ(u->fSmoothBins, c.mode & 1) << c.mode;
      EXPECT_EQ(u->fInvertTrace, c.mode == 3) << c.mode;
    }
  }
}

TEST_F(WindowTest, UnderlaysFollowTheGraphsWhenTheWindowIsResized) {
  window->AddSnapshot(Flat(2048, 2.0f, 0.5f, "a"));
  // Makes the window smaller than it was built, so graphs and underlays all need new bounds.
  window->SizeWindow(600, 400, 1);
  for (auto [graph, under] : {std::pair{window->QueryMagnitudeTrace(), window->QueryMagnitudeUnderlay(0)},
                              std::pair{window->QueryPhaseTrace(), window->QueryPhaseUnderlay(0)}}) {
    KDXRect a, b;
    graph->QueryWidgetBounds(a);
    under->QueryWidgetBounds(b);
    EXPECT_EQ(a, b);
    EXPECT_LE(a.right, 600);
    EXPECT_LE(a.bottom, 400);
    // The underlay draws into the graph's offscreen, from its corner.
    EXPECT_EQ(under->QueryTraceRect(), KDXRect(0, 0, graph->QueryTraceRect().Width(), graph->QueryTraceRect().Height()));
  }
  EXPECT_GT(Drawn(window->QueryMagnitudeTrace(), List()->QueryNthOverlay(0)), 100);
}

TEST_F(WindowTest, ASnapshotThatEndsEarlyDrawsOnlyItsPoints) {
  // 1024 points at 10.77 Hz a point: up to 11 kHz.
  ResponseSnapshot* s = Flat(2048, 2.0f, 0.5f, "half");
  // Halves 21.53 to 10.77 Hz, so the last point, 1024, lies at 11025 Hz: 5000 Hz has data and
  // 16000 Hz has none.
  s->fHertzPerBin /= 2;
  window->AddSnapshot(s);
  KDXLiveTraceOverlayWidget* m = window->QueryMagnitudeUnderlay(0);
  EXPECT_NEAR(DrawnAt(m, 5000), m->MapValueToPixelV(2.0), 1.0);
  EXPECT_TRUE(std::isnan(DrawnAt(m, 16000)));
  EXPECT_TRUE(std::isnan(DrawnAt(window->QueryPhaseUnderlay(0), 16000)));
}

TEST_F(WindowTest, BinningModesBandTheMagnitudeGraphOnly) {
  window->AddSnapshot(Flat(2048, 2.0f, 0.5f, "a"));
  // Mode 4 stands for bands a sixth of an octave wide.
  window->SetBinningMode(4);
  KDXLiveTraceWidget* t = window->QueryMagnitudeTrace();
  for (KDXLiveTraceWidget* w : {t, static_cast<KDXLiveTraceWidget*>(window->QueryMagnitudeUnderlay(0))}) {
    EXPECT_TRUE(w->fBinned);
    EXPECT_DOUBLE_EQ(w->fBinWidth, 1.0 / 6);
  }
  EXPECT_FALSE(window->QueryPhaseTrace()->fBinned);
  EXPECT_FALSE(window->QueryPhaseUnderlay(0)->fBinned);
  // A pair made later bands alike.
  window->AddSnapshot(Flat(2048, 4.0f, 0.5f, "b"));
  EXPECT_DOUBLE_EQ(window->QueryMagnitudeUnderlay(1)->fBinWidth, 1.0 / 6);
  EXPECT_TRUE(window->QueryMagnitudeUnderlay(1)->fBinned);
  // The same mode again does nothing: a band width set by hand stays.
  t->SetBinWidth(1.0);
  window->SetBinningMode(4);
  // The width of 1.0 would be back at 1/6 if asking for the current mode again applied it anew.
  EXPECT_DOUBLE_EQ(t->fBinWidth, 1.0);
  struct Case {
    long mode;
    bool binned;
    double octaves;
  };
  // Modes 1 to 6 are bands of 1, 1/2, 1/3, 1/6, 1/12 and 1/24 octave; 0 and the unknown 9 switch
  // banding off and have width 0. Each entry differs from the mode before it, so no call is
  // skipped as a repeat.
  for (Case c : {Case{0, false, 0}, Case{1, true, 1.0}, Case{2, true, 0.5}, Case{3, true, 1.0 / 3}, Case{5, true, 1.0 / 12},
                 Case{6, true, 1.0 / 24}, Case{9, false, 0}}) {
    window->SetBinningMode(c.mode);
    EXPECT_EQ(window->QueryMagnitudeUnderlay(1)->fBinned != 0, c.binned) << c.mode;
    EXPECT_DOUBLE_EQ(KDXBandWidthOfBinningMode(c.mode), c.octaves);
    if (c.binned) { EXPECT_DOUBLE_EQ(window->QueryMagnitudeUnderlay(1)->fBinWidth, c.octaves); }
  }
}

TEST_F(WindowTest, AnOffsetMovesOnlyItsMagnitudeTraceAndColoursAreStoredBySlot) {
  ResponseSnapshot* a = Flat(2048, 1.0f, 0.5f, "a");
  ResponseSnapshot* b = Flat(2048, 1.0f, 0.5f, "b");
  window->AddSnapshot(a);
  window->AddSnapshot(b);
  KDXLiveTraceOverlayWidget* m0 = window->QueryMagnitudeUnderlay(0);
  KDXLiveTraceOverlayWidget* m1 = window->QueryMagnitudeUnderlay(1);
  KDXLiveTraceOverlayWidget* p1 = window->QueryPhaseUnderlay(1);
  // Taken before the offset changes, to show afterwards that the phase trace and the other
  // magnitude trace have not moved at all.
  const double phaseBefore = DrawnAt(p1, 1000), otherBefore = DrawnAt(m0, 1000);
  b->fFunctionOffset = 4.0f;
  window->RefreshTraces();
  EXPECT_EQ(m1->fFunctionOffset, 4.0);
  EXPECT_NEAR(DrawnAt(m1, 1000), m1->MapValueToPixelV(1.0), 1.0);  // the mapping carries the offset
  // Rows count downwards, so a smaller row is higher up. A ratio of 4 lifts the trace by 6.02 dB,
  // which has to be more than 10 pixels.
  EXPECT_LT(DrawnAt(m1, 1000), otherBefore - 10);
  EXPECT_EQ(DrawnAt(p1, 1000), phaseBefore);
  EXPECT_EQ(DrawnAt(m0, 1000), otherBefore);
  EXPECT_EQ(window->QueryPhaseTrace()->fFunctionOffset, 0.0);
  // Colours: trace numbers 2 and 3 of the window, stored under 'tCLR'.
  RGBColor two, three;
  window->QueryTraceColor(two, 2);
  window->QueryTraceColor(three, 3);
  EXPECT_EQ(WidgetBench::RGB(a->fColor), WidgetBench::RGB(two));
  EXPECT_EQ(WidgetBench::RGB(b->fColor), WidgetBench::RGB(three));
  EXPECT_NE(WidgetBench::RGB(two), WidgetBench::RGB(three));
  b->fColor = RGBColor{0x1100, 0x2200, 0x3300};
  window->RefreshTraces();
  // Starts black and serves as the fallback too, so 0x112233 can only come from the stored
  // preference.
  RGBColor stored{0, 0, 0};
  QueryPreferenceDefault<RGBColor>('tCLR', stored, stored, 3);
  EXPECT_EQ(WidgetBench::RGB(stored), 0x112233u);
  EXPECT_EQ(WidgetBench::RGB(m1->fTraceColor), 0x112233u);
  EXPECT_TRUE(m1->fUseTraceColor);
  window->QueryTraceColor(three, 3);
  EXPECT_EQ(WidgetBench::RGB(three), 0x112233u);
}

TEST_F(WindowTest, ThePhaseGraphTicksEveryTenDegreesAndLabelsEveryThirty) {
  KDXLiveTraceWidget* p = window->QueryPhaseTrace();
  // In radians: 7 * pi / 6 is 210 degrees, and the tick step pi / 18 is 10 degrees.
  EXPECT_NEAR(p->fVMax, 7 * kPi / 6, 1e-6);
  EXPECT_NEAR(p->fVMin, -7 * kPi / 6, 1e-6);
  EXPECT_NEAR(p->fVTickStep, kPi / 18, 1e-6);
  EXPECT_EQ(p->fVScaleType, kKDXLinearScale);
  std::vector<KDXLiveTraceWidget::CalibrationLabel> labels;
  p->QueryCalibrationLabels(false, labels);
  std::vector<double> degrees;
  for (const auto& l : labels) degrees.push_back(std::atof(l.text));
  ASSERT_FALSE(degrees.empty());
  // Sorted, so the check does not depend on the order in which the labels are returned.
  std::sort(degrees.begin(), degrees.end());
  EXPECT_LE(degrees.front(), -180.0);
  EXPECT_GE(degrees.back(), 180.0);
  // Compared exactly, since the numbers are read back from the label text, where multiples of 30
  // have no rounding error.
  for (size_t i = 1; i < degrees.size(); ++i) EXPECT_EQ(degrees[i] - degrees[i - 1], 30.0);
  EXPECT_EQ(std::string(labels[0].text).find('.') != std::string::npos, true);  // "+30.00"
}

TEST_F(WindowTest, TwoUnderlaysForReview) {
  ResponseSnapshot* a = Flat(2048, 2.0f, 0.5f, "a");
  ResponseSnapshot* b = Flat(2048, 0.25f, -1.5f, "b");
  for (long k = 0; k < b->QueryPointCount(); ++k) {
    const double hz = k * double(b->fHertzPerBin);
    // The power response of a first-order low-pass at 2000 Hz, with its phase below. At 2000 Hz
    // the ratio is 0.5 and the phase -45 degrees. It replaces the flat values from Flat before the
    // snapshot is added.
    b->fMagnitude[k] = float(1.0 / (1.0 + std::pow(hz / 2000.0, 2)));
    b->fPhase[k] = float(-std::atan(hz / 2000.0));
  }
  window->AddSnapshot(a);
  window->AddSnapshot(b);
  for (size_t k = 0; k < liveMagnitude.size(); ++k) {
    // Waves between 0.1 and 0.9, while the phase climbs from -pi to pi and wraps about every 188
    // bins.
    liveMagnitude[k] = float(0.5 + 0.4 * std::sin(double(k) / 40));
    livePhase[k] = float(std::fmod(double(k) / 30, 2 * M_PI) - M_PI);
  }
  // Draws the new values without another SetLiveData, from the arrays handed over in the
  // constructor.
  window->RefreshLiveTraces();
  const std::string png = bench->Snapshot("transfer-function-window");
  ASSERT_FALSE(png.empty());
  // Both underlays' colours reach the screen in each graph.
  for (KDXLiveTraceWidget* graph : {window->QueryMagnitudeTrace(), window->QueryPhaseTrace()})
    for (ResponseSnapshot* s : {a, b}) {
      const KDXRect& r = graph->QueryTraceRect();
      // Split into three decimal channels for the script, so 0x112233 is passed as 17 34 51. The
      // graph's rectangle goes as left, top, right, bottom, but the window's place as top, left,
      // bottom, right.
      const UInt32 rgb = WidgetBench::RGB(s->fColor);
      const std::vector<std::string> out = analyser_test::RunPython(
          "trace_check.py", "count " + png + " " + std::to_string(rgb >> 16) + " " + std::to_string(rgb >> 8 & 0xFF) +
                                " " + std::to_string(rgb & 0xFF) + " " + std::to_string(r.left) + " " +
                                std::to_string(r.top) + " " + std::to_string(r.right) + " " + std::to_string(r.bottom) +
                                " " + std::to_string(place.top) + " " + std::to_string(place.left) + " " +
                                std::to_string(place.bottom) + " " + std::to_string(place.right));
      ASSERT_EQ(out.size(), 1u);
      EXPECT_GT(std::atoi(out[0].c_str()), 50) << s->fName.GetStorage();
    }
  // Compared with the reviewed picture (VXO_WRITE_REFERENCES=1 writes it anew).
  analyser_test::RunPython("../../widgets/tests/pixels.py",
                           "reference " + png + " src/analyser/tests/reference/transfer-function-window.png " +
                               std::to_string(place.top) + " " + std::to_string(place.left) + " " +
                               std::to_string(place.bottom) + " " + std::to_string(place.right));
}

}  // namespace
