// The tracked buttons on the bench, driven by injected events on the
// virtual clock: tracking in and out with the pressed image probed at each
// draw, the order of the reports, radio clusters, the multistate button's
// clicks and wheel steps, and the check box drawn by the theme.
#include "widgets/KDXTrackedButtonWidget.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "framework/KDXApplication.h"
#include "framework/KDXBackingPixmap.h"
#include "framework/KDXFastOffscreen.h"
#include "framework/KDXPreferences.h"
#include "widgets/KDXSCheckBoxWidget.h"
#include "widgets/KDXTrackedMultistateButtonWidget.h"
#include "widgets/tests/bench/WidgetBench.h"

using namespace vxo::test;

namespace {

// The four colours differ, so one probed pixel names the image that was drawn.
constexpr UInt32 kOff = 0x102030, kOn = 0x405060, kClicked = 0x708090, kOnClicked = 0xA0B0C0;

// A 10 x 10 image of one colour.
std::unique_ptr<KDXFastOffscreen> Solid(UInt32 rgb) {
  const KDXRect r(0, 0, 10, 10);
  auto image = std::make_unique<KDXFastOffscreen>(r, r, SInt16(32));
  image->Focus();
  // Multiplying by 0x101 repeats the 8-bit channel in both bytes of the 16-bit one: 0x10 becomes
  // 0x1010. The pixel read back then equals the constant exactly.
  const RGBColor c{UInt16(((rgb >> 16) & 0xFF) * 0x101), UInt16(((rgb >> 8) & 0xFF) * 0x101),
                   UInt16((rgb & 0xFF) * 0x101)};
  RGBForeColor(&c);
  // PaintRect wants the address of a Rect, so the KDXRect is first converted into a local one.
  const Rect all = r;
  PaintRect(&all);
  image->Unfocus();
  return image;
}

struct Images {
  std::unique_ptr<KDXFastOffscreen> off = Solid(kOff), on = Solid(kOn), clicked = Solid(kClicked),
                                    onClicked = Solid(kOnClicked);
};

class JournalAdapter : public KDXTrackedButtonWidgetAdapter {
 public:
  explicit JournalAdapter(Journal& j) : fJournal(j) {}
  void HandleValueChange(long state) override { fJournal.Add("adapter " + std::to_string(state)); }
  Journal& fJournal;
};

void Helper(int state, void* journal) { static_cast<Journal*>(journal)->Add("helper " + std::to_string(state)); }

// Counts its draws and probes the middle of its image after each one.
template <class Base>
class Probed : public Base {
 public:
  // The images stay owned by the fixture's Images, and the button holds plain pointers to them.
  Probed(const KDXRect& bounds, WidgetBench& bench, const Images& images)
      : Base(bounds, KDXString(""), &bench), fBench(bench) {
    this->fOffImage = images.off.get();
    this->fOnImage = images.on.get();
    this->fClickedImage = images.clicked.get();
    this->fOnClickedImage = images.onClicked.get();
  }
  // The base draws first, so the probe reads the result of this draw and not of the one before.
  // fProbes becomes the sequence of images shown, one entry a draw.
  void Draw() override {
    Base::Draw();
    ++fDraws;
    fProbes.push_back(fBench.BackingPixel(this->fBounds.left + 5, this->fBounds.top + 5));
  }
  WidgetBench& fBench;
  int fDraws = 0;
  std::vector<UInt32> fProbes;
};

using Push = Probed<KDXTrackedButtonWidget>;
using Toggle = Probed<KDXTrackedToggleButtonWidget>;

struct TrackedButtonFamilyTest : ::testing::Test {
  WidgetBench bench{240, 120};
  Journal& log = bench.Log();
  RecordedParameter param{log, "p"};
  Images images;

  // The three listeners share one journal, with the refcon carrying it to Helper, so the journal's
  // lines give the order in which they were told.
  template <class B>
  B* Make(const KDXRect& bounds) {
    auto* b = new B(bounds, bench, images);
    b->SetAdapter(new JournalAdapter(log));
    b->SetHelper(Helper);
    b->SetRefCon(&log);
    b->SetGenericParameterHelper(RecordedParameter::Helper, &param);
    return b;
  }
  // Clearing after the first draw leaves just the test's own lines in the journal. The buttons'
  // probes are not cleared: a test that compares them has to empty fProbes itself.
  void Ready() {
    bench.DrawAll();
    log.Clear();
  }
};

}  // namespace

TEST_F(TrackedButtonFamilyTest, APushButtonDraggedOutAnswersFalseAndReportsNothing) {
  Push* b = Make<Push>(KDXRect(10, 10, 60, 30));
  Ready();
  b->fProbes.clear();
  // Inside, out, in again, out, release outside. The waits let the loop pass several times in each
  // place, and the five probes below show that these passes draw nothing: a draw comes with the
  // press, each crossing and the release.
  bench.Run({Press(KDXPoint(15, 15)), Wait(3), MoveMouse(KDXPoint(100, 80)), Wait(3), MoveMouse(KDXPoint(16, 16)),
             Wait(3), MoveMouse(KDXPoint(100, 80)), Wait(3), ReleaseAt(KDXPoint(100, 80))});
  EXPECT_EQ(bench.LastHit(), -1) << "released outside, the click went on past the button";
  EXPECT_EQ(b->QueryState(), 0);
  // The pressed image only while inside; the last draw is the one after release.
  EXPECT_EQ(b->fProbes, (std::vector<UInt32>{kClicked, kOff, kClicked, kOff, kOff}));
  // Touch and release come as a pair even when the click is abandoned. No value line stands
  // between them, because a push button's state stays 0.
  EXPECT_EQ(log.Lines(), (std::vector<std::string>{"WidgetTouched 0", "GenericParameterTouch p",
                                                   "WidgetUntouched 0", "GenericParameterRelease p"}));

  // Released inside, a push button answers true and still does not change.
  log.Clear();
  bench.Click(KDXPoint(15, 15));
  // LastHit is 0 for a click the button took, against -1 above when it was released outside.
  EXPECT_EQ(bench.LastHit(), 0);
  EXPECT_EQ(b->QueryState(), 0);
  EXPECT_EQ(log.Lines().size(), 4u);
}

TEST_F(TrackedButtonFamilyTest, AToggleClickedInsideFlipsAndReportsToEachListenerOnceInOrder) {
  Toggle* b = Make<Toggle>(KDXRect(10, 10, 60, 30));
  Ready();
  bench.Click(KDXPoint(15, 15));
  EXPECT_EQ(b->QueryState(), 1);
  EXPECT_EQ(log.Lines(), (std::vector<std::string>{"WidgetTouched 0", "GenericParameterTouch p", "adapter 1",
                                                   "helper 1", "p = 1", "WidgetUntouched 0",
                                                   "GenericParameterRelease p"}));
  EXPECT_EQ(bench.BackingPixel(15, 15), kOn);

  // Pressed while on shows the on-pressed image; dragged out and released
  // it keeps its state and reports nothing.
  log.Clear();
  // Drops the draws of the setup and of the first click, so the list below starts at this press.
  b->fProbes.clear();
  bench.Run({Press(KDXPoint(15, 15)), Wait(3), MoveMouse(KDXPoint(100, 80)), Wait(3), ReleaseAt(KDXPoint(100, 80))});
  EXPECT_EQ(b->QueryState(), 1);
  // The press while on, the crossing out and the release: leaving brings back the plain on image,
  // not the off one.
  EXPECT_EQ(b->fProbes, (std::vector<UInt32>{kOnClicked, kOn, kOn}));
  EXPECT_EQ(log.Lines().size(), 4u) << "touch and release only";
}

TEST_F(TrackedButtonFamilyTest, ADisabledButtonDoesNotTrack) {
  Toggle* b = Make<Toggle>(KDXRect(10, 10, 60, 30));
  Ready();
  b->SetEnable(0);
  log.Clear();
  // Reset after SetEnable, so a draw made by disabling the button does not count against the
  // click.
  b->fDraws = 0;
  bench.Click(KDXPoint(15, 15));
  EXPECT_EQ(bench.LastHit(), -1);
  EXPECT_EQ(b->QueryState(), 0);
  EXPECT_TRUE(log.Lines().empty());
  EXPECT_EQ(b->fDraws, 0);
}

TEST_F(TrackedButtonFamilyTest, SetStateWithTheCurrentStateOnlyClearsTheMixedState) {
  Toggle* b = Make<Toggle>(KDXRect(10, 10, 60, 30));
  Ready();
  b->SetMixedState(1);
  b->fDraws = 0;
  // The state is already 0, so the call returns before drawing or reporting, though notify is 1.
  // The mixed state is cleared all the same.
  EXPECT_EQ(b->SetState(0, 1), 0);
  EXPECT_EQ(b->fDraws, 0);
  EXPECT_TRUE(log.Lines().empty());
  EXPECT_EQ(b->fMixedState, 0);

  // A different state is drawn and reported; without notify only drawn.
  EXPECT_EQ(b->SetState(1, 1), 0);
  EXPECT_EQ(b->fDraws, 1);
  EXPECT_EQ(log.Lines(), (std::vector<std::string>{"adapter 1", "helper 1", "p = 1"}));
  log.Clear();
  // From state 1, 0.9 must give 0, where rounding would keep 1. The last argument 0 suppresses the
  // reports, as the empty journal shows.
  b->SetGenericParameterValue(0, 0.9, 0);
  EXPECT_EQ(b->QueryState(), 0) << "truncated toward zero";
  EXPECT_TRUE(log.Lines().empty());
}

TEST_F(TrackedButtonFamilyTest, ARadioClusterKeepsOneButtonOn) {
  KDXRadioButtonCluster cluster;
  std::vector<Toggle*> buttons;
  for (int i = 0; i < 3; ++i) buttons.push_back(Make<Toggle>(KDXRect(10, 10 + 60 * i, 60 + 60 * i, 30)));
  Ready();
  // Attached after Ready, so the report of the first button turning on is still in the journal.
  // The second and third report nothing when they join.
  for (Toggle* b : buttons) b->AttachToCluster(&cluster);
  EXPECT_EQ(log.Lines(), (std::vector<std::string>{"adapter 1", "helper 1", "p = 1"})) << "the first turns on";
  auto states = [&] {
    std::vector<int> s;
    for (Toggle* b : buttons) s.push_back(b->QueryState());
    return s;
  };
  EXPECT_EQ(states(), (std::vector<int>{1, 0, 0}));

  cluster.SelectNthButton(2);
  EXPECT_EQ(states(), (std::vector<int>{0, 0, 1}));
  EXPECT_EQ(cluster.QueryActiveButton(), 2);
  // 5 and -1 are out of range and 2 is already active: none of them changes a state.
  for (long n : {5L, -1L, 2L}) {
    cluster.SelectNthButton(n);
    EXPECT_EQ(states(), (std::vector<int>{0, 0, 1})) << n;
  }

  // Clicking the active button keeps it on and reports nothing.
  log.Clear();
  // The buttons start at 10, 70 and 130 and are 50 wide, so 135 falls on the third and 75 below on
  // the second.
  bench.Click(KDXPoint(135, 15));
  EXPECT_EQ(states(), (std::vector<int>{0, 0, 1}));
  EXPECT_EQ(log.Lines().size(), 4u) << "touch and release only";

  // Clicking another turns it on; it turns the active one off through the cluster.
  log.Clear();
  bench.Click(KDXPoint(75, 15));
  EXPECT_EQ(states(), (std::vector<int>{0, 1, 0}));
  EXPECT_EQ(cluster.QueryActiveButton(), 1);
  // The old button's reports come before the new one's, all within the clicked button's touch and
  // release. The three buttons share one parameter, so its last value is the 1 of the button now
  // on.
  EXPECT_EQ(log.Lines(), (std::vector<std::string>{"WidgetTouched 1", "GenericParameterTouch p", "adapter 0",
                                                   "helper 0", "p = 0", "adapter 1", "helper 1", "p = 1",
                                                   "WidgetUntouched 1", "GenericParameterRelease p"}));
}

namespace {

class Multi : public KDXTrackedMultistateButtonWidget {
 public:
  // n should not exceed 3, since three images are made whatever n is.
  Multi(const KDXRect& bounds, WidgetBench& bench, long n)
      : KDXTrackedMultistateButtonWidget(bounds, KDXString(""), &bench, n) {
    for (UInt32 c : {kOff, kOn, kClicked}) fImages.push_back(Solid(c));
    for (auto& i : fImages) fPointers.push_back(i.get());
    // The base keeps a pointer into fPointers, so the vector must not grow after this line: a
    // reallocation would leave fStateImages dangling.
    fStateImages = fPointers.data();
  }
  std::vector<std::unique_ptr<KDXFastOffscreen>> fImages;
  std::vector<KDXFastOffscreen*> fPointers;
};

}  // namespace

TEST_F(TrackedButtonFamilyTest, AMultistateButtonStepsByClickAndWheelWithinItsStates) {
  // Built without Make, so it has no adapter or helper, and the generic parameter is the one
  // listener that journals its value.
  auto* m = new Multi(KDXRect(10, 10, 60, 30), bench, 3);
  m->SetGenericParameterHelper(RecordedParameter::Helper, &param);
  Ready();
  m->SetState(2, 0);
  EXPECT_EQ(bench.BackingPixel(15, 15), kClicked);
  bench.Click(KDXPoint(15, 15));
  EXPECT_EQ(m->QueryState(), 0);
  EXPECT_EQ(bench.BackingPixel(15, 15), kOff);
  // Unlike the toggle, this button reports its value after the release lines, not before them.
  EXPECT_EQ(log.Lines(), (std::vector<std::string>{"WidgetTouched 0", "GenericParameterTouch p",
                                                   "WidgetUntouched 0", "GenericParameterRelease p", "p = 0"}));

  log.Clear();
  // The sign of the delta is the direction: -1 from 0 wraps to 2, and +1 from 2 wraps back to 0.
  bench.Run({Wheel(KDXPoint(15, 15), -1)});
  EXPECT_EQ(m->QueryState(), 2) << "down from 0 wraps to the last state";
  bench.Run({Wheel(KDXPoint(15, 15), 1)});
  EXPECT_EQ(m->QueryState(), 0);
  EXPECT_EQ(log.Lines(), (std::vector<std::string>{"p = 2", "p = 0"}));
  EXPECT_FALSE(m->HitTestWheel(KDXPoint(10, 15), 0, 1, 1, false)) << "the edge misses";

  // Limited to 0 ... n - 1 on both sides.
  const struct {
    // SetState limits where click and wheel wrap: 3 becomes 2, not 0. The last case also leaves
    // the button in state 2, which the checks after the loop rely on.
    long asked, state;
  } cases[] = {{7, 2}, {1, 1}, {-3, 0}, {3, 2}};
  for (const auto& c : cases) {
    m->SetState(c.asked, 0);
    EXPECT_EQ(m->QueryState(), c.state) << c.asked;
  }

  // A click released outside keeps the state and still reports it.
  log.Clear();
  bench.Run({Press(KDXPoint(15, 15)), Wait(3), MoveMouse(KDXPoint(100, 80)), Wait(3), ReleaseAt(KDXPoint(100, 80))});
  EXPECT_EQ(m->QueryState(), 2);
  ASSERT_FALSE(log.Lines().empty());
  EXPECT_EQ(log.Lines().back(), "p = 2");

  // Without the wheel, or with the wheel switched off for controls, steps are not taken.
  m->SetRespondsToWheel(false);
  EXPECT_FALSE(m->HitTestWheel(KDXPoint(15, 15), 0, 1, 1, false));
  m->SetRespondsToWheel(true);
  FreshHome home("wheel");
  auto* app = new KDXApplication('vCon', 'cnsl', "VXO Console Prefs", "VXOConsole Preferences");
  // With this preference at 1 the wheel is refused although SetRespondsToWheel is on again. The
  // state still being 2 covers both refusals.
  UpdatePreference<SInt32>('scWl', 1, 'ena ');
  EXPECT_FALSE(m->HitTestWheel(KDXPoint(15, 15), 0, 1, 1, false));
  EXPECT_EQ(m->QueryState(), 2);
  // The application is needed for the preference check alone, and goes before home leaves its
  // scope.
  delete app;
  EnablePreferenceFlushing(false);
}

TEST_F(TrackedButtonFamilyTest, TheCheckBoxDrawsTheThemeBoxInItsState) {
  auto* box = new KDXSCheckBoxWidget(KDXRect(10, 10, 40, 40), KDXString(""), &bench);
  box->fShowName = 0;
  Ready();
  KDXRect size;
  KDXSCheckBoxWidget::sfOffImage->QueryBounds(size);
  EXPECT_EQ(size, KDXRect(0, 0, 14, 14)) << "the pictures give the size";
  // The box is 12 pixels one in from the image's left, centred: 11 ... 22 across, 11 ... 22 down.
  const UInt32 ground = WidgetBench::ThemeBackground();
  EXPECT_EQ(bench.BackingPixel(11, 11), 0x000000u);
  EXPECT_EQ(bench.BackingPixel(22, 22), 0x000000u);
  // (13, 13) lies on the diagonal of a box that starts at (11, 11), so it tells crossed from
  // empty. (14, 13) is just beside the diagonal and stays background after the click, which shows
  // a thin cross and not a filled box.
  EXPECT_EQ(bench.BackingPixel(13, 13), ground) << "not crossed while off";
  EXPECT_EQ(bench.ScreenPixel(11, 11), 0x000000u) << "flushed";
  bench.Click(KDXPoint(15, 15));
  EXPECT_EQ(box->QueryState(), 1);
  EXPECT_EQ(bench.BackingPixel(13, 13), 0x000000u) << "crossed";
  EXPECT_EQ(bench.BackingPixel(14, 13), ground);

  // Pressed, the box is inverted.
  std::vector<UInt32> pressed;
  struct Probe : KDXSCheckBoxWidget {
    using KDXSCheckBoxWidget::KDXSCheckBoxWidget;
    // Called for a draw that is both on and pressed. The base draws first, then the pixel is read.
    // This box starts at (11, 51), so (14, 53) is the same spot as (14, 13) in the first one: off
    // the cross, and background unless the box is inverted.
    bool DrawOnClickedImage(const KDXRect& r) override {
      KDXSCheckBoxWidget::DrawOnClickedImage(r);
      if (fSeen != nullptr) fSeen->push_back(fBench->BackingPixel(14, 53));
      return true;
    }
    std::vector<UInt32>* fSeen = nullptr;
    WidgetBench* fBench = nullptr;
  };
  auto* probe = new Probe(KDXRect(50, 10, 40, 80), KDXString(""), &bench);
  probe->fShowName = 0;
  probe->fSeen = &pressed;
  probe->fBench = &bench;
  // On before the press, so that pressing goes through DrawOnClickedImage and not through the
  // image for an unchecked box.
  probe->SetState(1, 0);
  bench.DrawAll();
  // Released outside the box, so its state does not flip. One pressed draw is expected, however
  // many passes the wait takes.
  bench.Run({Press(KDXPoint(15, 55)), Wait(3), ReleaseAt(KDXPoint(100, 100))});
  ASSERT_EQ(pressed.size(), 1u);
  EXPECT_NE(pressed[0], ground) << "the inside of a pressed box is inverted";

  // Moved, it erases where it was and draws where it is.
  box->SetWidgetBounds(KDXRect(10, 100, 130, 40));
  bench.Flush();
  EXPECT_EQ(bench.BackingPixel(11, 11), ground);
  EXPECT_EQ(bench.BackingPixel(101, 11), 0x000000u);
}
