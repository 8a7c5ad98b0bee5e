// The tracked push and toggle buttons and the radio cluster on the bench,
// driven by injected presses, moves and releases on the virtual clock.
#include "widgets/KDXTrackedButtonWidget.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "widgets/tests/bench/WidgetBench.h"

using namespace vxo::test;

namespace {

// A 10 x 10 image of one grey.
std::unique_ptr<KDXFastOffscreen> Image(UInt16 grey) {
  auto image = std::make_unique<KDXFastOffscreen>(KDXRect(0, 0, 10, 10), KDXRect(0, 0, 10, 10), SInt16(32));
  image->Focus();
  // A pixel read back shows the high byte of the 16-bit grey in all three channels, so 0x3000 is
  // seen as 0x303030.
  const RGBColor c{grey, grey, grey};
  RGBForeColor(&c);
  KDXPaintRect(KDXRect(0, 0, 10, 10));
  image->Unfocus();
  return image;
}

// One grey for each combination of on or off and pressed or not, so a single pixel tells which
// image a button has drawn.
struct Images {
  std::unique_ptr<KDXFastOffscreen> off = Image(0x1000), on = Image(0x3000), clicked = Image(0x5000),
                                    onClicked = Image(0x7000);
  // The button gets plain pointers and ownership stays here, so this struct has to live for as
  // long as the button draws.
  void Give(KDXTrackedButtonWidget* b) {
    b->fOffImage = off.get();
    b->fOnImage = on.get();
    b->fClickedImage = clicked.get();
    b->fOnClickedImage = onClicked.get();
  }
};

class Adapter : public KDXTrackedButtonWidgetAdapter {
 public:
  explicit Adapter(Journal& j) : fJournal(j) {}
  void HandleValueChange(long state) override { fJournal.Add("adapter " + std::to_string(state)); }
  Journal& fJournal;
};

// Journals the image shown on each pass of the tracking loop.
template <class Base>
class Button : public Base {
 public:
  Button(const KDXRect& r, WidgetBench& bench) : Base(r, KDXString(""), &bench), fBench(bench) {
    this->fShowName = 0;
  }
  // The probe is two pixels in from the button's corner, within the 10 x 10 image: a button at
  // (10, 10) is read at (12, 12).
  void DoWhileDown() override { fSeen.push_back(fBench.BackingPixel(this->fBounds.left + 2, this->fBounds.top + 2)); }
  WidgetBench& fBench;
  std::vector<UInt32> fSeen;
};

// The second argument is the pointer given to SetRefCon, so a button with this helper needs a
// Journal there, as Make sets it.
void Helper(int state, void* journal) { static_cast<Journal*>(journal)->Add("helper " + std::to_string(state)); }

// The order of the members matters: log is taken from bench, and param holds log, so bench has to
// be constructed first.
struct TrackedButtonTest : ::testing::Test {
  WidgetBench bench{200, 80};
  Journal& log = bench.Log();
  RecordedParameter param{log, "p"};
  Images images;

  template <class B>
  B* Make(const KDXRect& r) {
    // All three listeners write to the same journal, each with its own word, so a test reads their
    // relative order from one list.
    auto* b = new B(r, bench);
    images.Give(b);
    b->SetAdapter(new Adapter(log));
    b->SetHelper(Helper);
    b->SetRefCon(&log);
    b->SetGenericParameterHelper(RecordedParameter::Helper, &param);
    return b;
  }
};

using Toggle = Button<KDXTrackedToggleButtonWidget>;
using Push = Button<KDXTrackedButtonWidget>;

}  // namespace

TEST_F(TrackedButtonTest, AToggleClickedInsideFlipsAndReportsInOrder) {
  // KDXRect takes top, left, right, bottom: this button covers 10 ... 40 across and 10 ... 30
  // down, so (15, 15) is inside.
  Toggle* t = Make<Toggle>(KDXRect(10, 10, 40, 30));
  bench.DrawAll();
  log.Clear();
  bench.Click(KDXPoint(15, 15));
  EXPECT_EQ(t->QueryState(), 1);
  EXPECT_EQ(log.Lines(), (std::vector<std::string>{"WidgetTouched 0", "GenericParameterTouch p", "adapter 1",
                                                   "helper 1", "p = 1", "WidgetUntouched 0",
                                                   "GenericParameterRelease p"}));
  EXPECT_EQ(bench.BackingPixel(12, 12), 0x303030u) << "the on image after the release";
  for (UInt32 seen : t->fSeen) EXPECT_EQ(seen, 0x505050u) << "pressed while off: the clicked image";
}

TEST_F(TrackedButtonTest, PressedDraggedOutAndReleasedNothingChanges) {
  Push* p = Make<Push>(KDXRect(10, 10, 40, 30));
  Toggle* t = Make<Toggle>(KDXRect(10, 60, 90, 30));
  bench.DrawAll();
  log.Clear();
  // The wait before the move lets the tracking loop pass while the mouse is still inside. (150,
  // 70) lies outside both buttons but within the 200 x 80 bench.
  bench.Run({Press(KDXPoint(15, 15)), Wait(3), MoveMouse(KDXPoint(150, 70)), Wait(3), ReleaseAt(KDXPoint(150, 70))});
  EXPECT_EQ(bench.LastHit(), -1) << "released outside, the push button answers false";
  EXPECT_FALSE(p->fSeen.empty());
  const size_t pressed = p->fSeen.size();
  EXPECT_EQ(bench.BackingPixel(12, 12), 0x101010u) << "the off image again";
  bench.Run({Press(KDXPoint(65, 15)), MoveMouse(KDXPoint(150, 70)), ReleaseAt(KDXPoint(150, 70))});
  EXPECT_EQ(t->QueryState(), 0);
  for (const std::string& line : log.Lines()) EXPECT_EQ(line.find("adapter"), std::string::npos) << line;
  EXPECT_EQ(p->fSeen.size(), pressed) << "nothing while the mouse was out";
  // Disabled: no tracking, no hit.
  p->SetEnable(0);
  EXPECT_FALSE(p->HitTest(nullptr, KDXPoint(15, 15)));
}

TEST_F(TrackedButtonTest, SetStateOfTheCurrentStateReportsNothingButClearsTheMixedState) {
  Toggle* t = Make<Toggle>(KDXRect(10, 10, 40, 30));
  EXPECT_EQ(t->fMixedState, 1);
  log.Clear();
  EXPECT_EQ(t->SetState(0, 1), 0);
  EXPECT_TRUE(log.Lines().empty());
  EXPECT_EQ(t->fMixedState, 0);
  EXPECT_EQ(t->SetState(1, 1), 0);
  EXPECT_EQ(log.Lines(), (std::vector<std::string>{"adapter 1", "helper 1", "p = 1"}));
  // The state is 1 here, so 0.9 tells truncation from rounding: rounding would have left the
  // button on.
  t->SetGenericParameterValue(0, 0.9, 0);
  EXPECT_EQ(t->QueryState(), 0) << "truncated toward zero";
}

TEST_F(TrackedButtonTest, ARadioClusterKeepsExactlyOneOn) {
  KDXRadioButtonCluster cluster;
  std::vector<Toggle*> b;
  for (int i = 0; i < 3; ++i) {
    // The buttons cover 10 ... 40, 50 ... 80 and 90 ... 120 across, which puts the later clicks at
    // 95 and 55 on the third and the second.
    b.push_back(Make<Toggle>(KDXRect(10, 10 + 40 * i, 40 + 40 * i, 30)));
    b.back()->AttachToCluster(&cluster);
    EXPECT_EQ(b.back()->fClusterIndex, i);
  }
  EXPECT_EQ(b[0]->QueryState(), 1) << "the first attached is on";
  bench.DrawAll();
  cluster.SelectNthButton(2);
  EXPECT_EQ(b[0]->QueryState(), 0);
  EXPECT_EQ(b[2]->QueryState(), 1);
  EXPECT_EQ(cluster.QueryActiveButton(), 2);
  // An index past the last button is ignored, and the selection stays at 2.
  cluster.SelectNthButton(5);
  EXPECT_EQ(cluster.QueryActiveButton(), 2);
  log.Clear();
  // A toggle on its own would go off here. In a cluster the active button stays on, so no value
  // change reaches the adapter.
  bench.Click(KDXPoint(95, 15));  // the active one
  EXPECT_EQ(b[2]->QueryState(), 1);
  for (const std::string& line : log.Lines()) EXPECT_EQ(line.find("adapter"), std::string::npos) << line;
  bench.Click(KDXPoint(55, 15));  // another: it goes on, the active one off
  EXPECT_EQ(b[1]->QueryState(), 1);
  EXPECT_EQ(b[2]->QueryState(), 0);
  EXPECT_EQ(cluster.QueryActiveButton(), 1);
}
