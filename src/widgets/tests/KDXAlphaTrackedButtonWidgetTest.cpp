// The image buttons on the bench: the looks a pressed button previews, the
// glossy buttons' clicks and reports, class-wide sets loaded on first use
// and deleted with the last button, the centred multi-line label, and the
// colour switches built from their 'Swtc' resources.
#include "widgets/KDXAlphaTrackedButtonWidget.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "framework/KDXApplication.h"
#include "framework/KDXBackingPixmap.h"
#include "framework/KDXPreferences.h"
#include "framework/KDXSwitchBuffers.h"
#include "framework/KDXText.h"
#include "platform/carbon/Resources.h"
#include "platform/cf/CFBundle.h"
#include "widgets/KDXCGButton.h"
#include "widgets/KDXColorSwitch.h"
#include "widgets/tests/bench/WidgetBench.h"

using namespace vxo::test;

namespace {

// A set of four looks 20 x 10 that writes down what it was asked to draw.
class RecordingSet : public KDXSwitchBuffers {
 public:
  SInt32 QueryNumberOfImages() override { return 4; }
  // Notes the index only; fWhere is left as it was.
  void FlushNthImageAt(SInt32 n, KDXRect&) override { fSeen.push_back("image " + std::to_string(n)); }
  void FlushUpOffAt(KDXRect& r) override { Saw("up off", r); }
  void FlushDownOffAt(KDXRect& r) override { Saw("down off", r); }
  void FlushUpOnAt(KDXRect& r) override { Saw("up on", r); }
  void FlushDownOnAt(KDXRect& r) override { Saw("down on", r); }
  void QueryBounds(KDXRect& r) override { r = KDXRect(0, 0, 20, 10); }
  // Off the horizontal middle of the 20 pixel width, so a test can tell placing by the hot spot
  // from plain centring.
  KDXPoint QueryHotSpot() override { return KDXPoint(6, 5); }
  // Looks pile up in fSeen until a test clears it, while fWhere keeps just the latest rectangle.
  void Saw(const std::string& look, const KDXRect& r) {
    fSeen.push_back(look);
    fWhere = r;
  }
  std::vector<std::string> fSeen;
  KDXRect fWhere;
};

// The second argument must be the Journal that Listen stores as the button's reference constant;
// the cast relies on it.
void Helper(int state, void* journal) { static_cast<Journal*>(journal)->Add("helper " + std::to_string(state)); }

// The bench is declared first because log refers into it and param is built on log; members are
// initialised in this order and destroyed in reverse.
struct ImageButtonTest : ::testing::Test {
  WidgetBench bench{260, 160};
  Journal& log = bench.Log();
  RecordedParameter param{log, "p"};

  // Sends a button's state changes to the journal by both routes, the helper and the generic
  // parameter, so a change shows as two lines such as "helper 1" and "p = 1". It returns the
  // pointer in its own type, so a button can be created and wired in one expression.
  template <class B>
  B* Listen(B* b) {
    b->SetHelper(Helper);
    b->SetRefCon(&log);
    b->SetGenericParameterHelper(RecordedParameter::Helper, &param);
    return b;
  }
  // Clears the journal after drawing, so that a test sees only what its own actions add.
  void Ready() {
    bench.DrawAll();
    log.Clear();
  }
  // What a click reported, without the touch and release lines.
  std::vector<std::string> Reports() const {
    // Filters by substring and keeps the order, so the expected lists also check that the helper
    // reports before the parameter.
    std::vector<std::string> r;
    for (const std::string& l : log.Lines())
      if (l.find("Touch") == std::string::npos && l.find("Untouched") == std::string::npos &&
          l.find("Release") == std::string::npos)
        r.push_back(l);
    return r;
  }
};

}  // namespace

// The button is pressed, left and released outside, once from each state, and the set writes down
// the look drawn at each stage.
TEST_F(ImageButtonTest, APressedButtonPreviewsTheStateAClickWouldGive) {
  // A local that goes away before the fixture's bench and the button on it, which is why the test
  // takes it off the button at the end.
  RecordingSet set;
  // KDXRect is given as top, left, right, bottom in these tests: this button is 40 wide and 30
  // high.
  auto* b = new KDXAlphaTrackedToggleButtonWidget(KDXRect(10, 10, 50, 40), KDXString(""), &bench);
  b->fShowName = 0;
  b->fSwitchBuffers = &set;
  // The drawing fills set.fWhere. The middle of 10 to 50 is 30, less the hot spot's 6 gives a left
  // of 24, and the width of 20 a right of 44; the bottom is the button's 40, so the top is 30.
  Ready();
  // The hot spot on the middle of the bounds, the bottom on theirs.
  EXPECT_EQ(set.fWhere, KDXRect(30, 24, 44, 40));
  // The release lies outside the button, so the state must not change; the waits leave time for
  // the pressed look and the one after leaving to be drawn.
  const std::vector<BenchStep> pressOutRelease = {Press(KDXPoint(20, 20)), Wait(3), MoveMouse(KDXPoint(200, 120)),
                                                  Wait(3), ReleaseAt(KDXPoint(200, 120))};
  set.fSeen.clear();
  bench.Run(pressOutRelease);
  // From off, the press previews on; leaving goes back to the off look, and the release outside
  // draws that once more.
  EXPECT_EQ(set.fSeen, (std::vector<std::string>{"down on", "up off", "up off"}));
  b->SetState(1, 0);
  // Cleared again because setting the state may itself have drawn.
  set.fSeen.clear();
  bench.Run(pressOutRelease);
  EXPECT_EQ(set.fSeen, (std::vector<std::string>{"down off", "up on", "up on"}));
  // Detached before the local set is destroyed.
  b->fSwitchBuffers = nullptr;
}

TEST_F(ImageButtonTest, PlayStaysOnWhenClickedAndStopNeverChanges) {
  // The two buttons lie side by side, from 10 to 50 and from 60 to 100 across, so the clicks at 30
  // and 80 hit the middle of one each.
  auto* play = Listen(new KDXGlossyPlay(KDXRect(10, 10, 50, 50), KDXString("Play"), &bench));
  auto* stop = Listen(new KDXGlossyStop(KDXRect(10, 60, 100, 50), KDXString("Stop"), &bench));
  Ready();
  KDXRect size;
  play->QuerySwitchBuffers()->QueryBounds(size);
  EXPECT_EQ(size, KDXRect(0, 0, 28, 28));
  EXPECT_EQ(play->fShowName, 0);

  bench.Click(KDXPoint(30, 30));
  EXPECT_EQ(play->QueryState(), 1);
  EXPECT_EQ(Reports(), (std::vector<std::string>{"helper 1", "p = 1"}));
  log.Clear();
  // The second click finds the state already 1, so neither the helper nor the parameter may
  // report.
  bench.Click(KDXPoint(30, 30));
  EXPECT_EQ(play->QueryState(), 1) << "a click only sets it on";
  EXPECT_TRUE(Reports().empty());

  bench.Click(KDXPoint(80, 30));
  // Checks that the click was taken, as the unchanged state alone would also fit a click that
  // missed.
  EXPECT_EQ(bench.LastHit(), 1) << "the stop button answers its click";
  EXPECT_EQ(stop->QueryState(), 0);
  EXPECT_TRUE(Reports().empty());

  // SetState draws and reports only a change; an outside update waits for the touch.
  log.Clear();
  // The state is already 1 here: the call returns it and leaves the journal empty.
  EXPECT_EQ(play->SetState(1, 1), 1);
  EXPECT_TRUE(log.Lines().empty());
  // Between Touch and Release a value from outside is ignored, so the 0 does not take effect.
  play->Touch();
  play->UpdateGraphicFromParameter(0);
  EXPECT_EQ(play->QueryState(), 1);
  play->Release();
  // Drops the lines of the touch and the release, so the exact comparison below sees only the
  // update.
  log.Clear();
  // Gives state 0, so the value is not rounded to the nearest state; the change is still reported
  // by both routes.
  play->UpdateGraphicFromParameter(0.7);
  EXPECT_EQ(play->QueryState(), 0);
  EXPECT_EQ(log.Lines(), (std::vector<std::string>{"helper 0", "p = 0"}));
}

// Follows the class-wide pointer through its life: null, set by the first button, kept while one
// remains, null after the last, then set again.
TEST_F(ImageButtonTest, AClassSetIsSharedAndGoesWithItsLastButton) {
  // Holds only if no play button from an earlier test is still alive.
  EXPECT_EQ(KDXGlossyPlay::gfImages, nullptr);
  auto* a = new KDXGlossyPlay(KDXRect(10, 10, 50, 50), KDXString(""), &bench);
  auto* b = new KDXGlossyPlay(KDXRect(10, 60, 100, 50), KDXString(""), &bench);
  ASSERT_NE(KDXGlossyPlay::gfImages, nullptr);
  EXPECT_EQ(a->QuerySwitchBuffers(), b->QuerySwitchBuffers());
  EXPECT_EQ(KDXGlossyPlay::gfImages->QueryNumberOfImages(), 4);
  bench.RemoveWidget(a);
  EXPECT_EQ(KDXGlossyPlay::gfImages, b->QuerySwitchBuffers()) << "the other still draws with it";
  bench.RemoveWidget(b);
  EXPECT_EQ(KDXGlossyPlay::gfImages, nullptr);
  // Shows that deleting the set leaves the class able to load it afresh.
  auto* c = new KDXGlossyPlay(KDXRect(10, 10, 50, 50), KDXString(""), &bench);
  ASSERT_NE(KDXGlossyPlay::gfImages, nullptr);
  EXPECT_EQ(c->QuerySwitchBuffers()->QueryNumberOfImages(), 4) << "loaded again";

  // Every class has its set, four looks each.
  std::vector<KDXAlphaTrackedButtonWidget*> all = {
      new KDXGlossyStop(KDXRect(), KDXString(""), &bench), new KDXGlossyRecord(KDXRect(), KDXString(""), &bench),
      new KDXGlossyActionButton(KDXRect(), KDXString(""), &bench),
      new KDXPlusKernoLogo(KDXRect(), KDXString(""), &bench), new KDXBrisaLogoButton(KDXRect(), KDXString(""), &bench)};
  // These buttons have empty rectangles, since they are only asked for their sets and settings and
  // are not drawn.
  for (KDXAlphaTrackedButtonWidget* w : all) EXPECT_EQ(w->QuerySwitchBuffers()->QueryNumberOfImages(), 4);
  EXPECT_EQ(all[2]->fShowName, 1);
  EXPECT_EQ(all[2]->fVerticalJustification, 1);
  // Each of these is the only button of its class here, so removing it must also delete that
  // class's set; two of the pointers are checked.
  for (KDXAlphaTrackedButtonWidget* w : all) bench.RemoveWidget(w);
  EXPECT_EQ(KDXGlossyRecord::gfImages, nullptr);
  EXPECT_EQ(KDXBrisaLogoButton::gfImages, nullptr);
}

TEST_F(ImageButtonTest, ASetOfOneImageShowsItInEveryState) {
  // A set of this test's own in a bundle folder of its own: one state, the
  // play button's lit look.
  TempFolder folder("one-image");
  // Asked for before VXO_RESOURCES is changed below, so the picture is copied from the regular
  // resources.
  const std::string bundle = vxo::cf::MainBundleResourcesFolder();
  std::filesystem::create_directories(folder / "One");
  std::filesystem::copy_file(bundle + "/PlayButton/PlayButtonUpOn.png", folder / "One/Only.png");
  {
    // The block ends with the file closed, so its text is on disk before the set is loaded from
    // it.
    FILE* f = std::fopen((folder / "One.plist").c_str(), "w");
    ASSERT_NE(f, nullptr);
    // The one state, "Only", together with the subdir "One" leads to the file One/Only.png copied
    // above.
    std::fputs(
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n<dict>\n<key>states</key>\n"
        "<array><string>Only</string></array>\n<key>subdir</key><string>One</string>\n</dict>\n</plist>\n",
        f);
    std::fclose(f);
  }
  const char* before = std::getenv("VXO_RESOURCES");
  // Copied into a string because a later setenv may invalidate the pointer from getenv; before is
  // then used only to tell whether the variable was set.
  const std::string saved = before != nullptr ? before : "";
  setenv("VXO_RESOURCES", folder.Path().c_str(), 1);
  // Loaded while the variable points at the temporary folder. The old value is put back straight
  // afterwards, ahead of the assertion, so a failure there cannot leave the changed value to later
  // tests.
  KDXSwitchBuffersCG one{KDXString("One")};
  if (before != nullptr)
    setenv("VXO_RESOURCES", saved.c_str(), 1);
  else
    unsetenv("VXO_RESOURCES");
  ASSERT_EQ(one.QueryNumberOfImages(), 1);

  auto* b = new KDXAlphaTrackedToggleButtonWidget(KDXRect(10, 10, 50, 50), KDXString(""), &bench);
  b->fShowName = 0;
  b->fSwitchBuffers = &one;
  Ready();
  const UInt32 up = bench.BackingPixel(21, 36);
  // Without this the comparison below would also pass if nothing were drawn at the sampled pixel.
  EXPECT_NE(up, WidgetBench::ThemeBackground());
  std::vector<UInt32> seen;
  // Samples the same pixel in the four combinations of state and press: off up, off down, on up,
  // on down.
  for (int state : {0, 1}) {
    b->SetState(state, 0);
    seen.push_back(bench.BackingPixel(21, 36));
    // The pressed look is forced through the field, so no mouse steps are needed; Draw then shows
    // it.
    b->fClicked = 1;
    b->Draw();
    seen.push_back(bench.BackingPixel(21, 36));
    b->fClicked = 0;
  }
  EXPECT_EQ(seen, std::vector<UInt32>(4, up));
  // The set is a local, as in the preview test, and must leave the button before it goes.
  b->fSwitchBuffers = nullptr;
}

TEST_F(ImageButtonTest, ANameOfTwoLinesIsCentredAboveTheImage) {
  RecordingSet set;
  auto* b = new KDXAlphaTrackedButtonWidget(KDXRect(10, 20, 160, 80), KDXString("Two\nLonger line"), &bench);
  b->fSwitchBuffers = &set;
  Ready();
  ASSERT_NE(b->fCustomFont, nullptr);
  // The step is the distance from one baseline to the next, the font's height plus its leading.
  const SInt32 ascent = b->fCustomFont->GetHeight(), step = ascent + b->fCustomFont->GetLeading();
  // The image is 10 high and stands on the button's bottom at 80, which leaves 10 to 70 for the
  // text; the middle across is 90.
  const SInt32 imageTop = 80 - 10, c = (20 + 160) / 2;
  // The baseline of the first line when both are centred in that space. With an ascent of 10 and a
  // step of 12 it is (10 + 70 - 24) / 2 + 10 = 38.
  const SInt32 first = (10 + imageTop - 2 * step) / 2 + ascent;
  // Text is measured in the current port with its current font, so the widths are taken while the
  // backing is focused and the button's font is set.
  bench.FocusBacking();
  b->fCustomFont->SetCurrent();
  const SInt32 w1 = KDXTextWidth("Two", 0, 3), w2 = KDXTextWidth("Longer line", 0, 11);
  bench.UnfocusBacking();
  // With equal widths the check that the lines are centred separately would prove nothing.
  ASSERT_NE(w1, w2);

  // The light bench takes dark text (its neutral x 0.2).
  const UInt32 ground = WidgetBench::ThemeBackground();
  // Gives the leftmost and rightmost columns that differ from the background in rows top to bottom
  // - 1. With no ink it returns 1000 and -1, so a negative second value means an empty band.
  auto inkIn = [&](SInt32 top, SInt32 bottom) {
    SInt32 left = 1000, right = -1;
    for (SInt32 v = top; v < bottom; ++v)
      for (SInt32 h = 20; h < 160; ++h)
        if (bench.BackingPixel(h, v) != ground) left = std::min(left, h), right = std::max(right, h);
    return std::make_pair(left, right);
  };
  // The bands run from one ascent above the baseline through the baseline row.
  const auto line1 = inkIn(first - ascent, first + 1), line2 = inkIn(first + step - ascent, first + step + 1);
  ASSERT_GE(line1.second, 0) << "the first line is drawn";
  ASSERT_GE(line2.second, 0) << "the second line is drawn below it";
  // One pixel of slack on the left allows for rounding and for a glyph that starts a little before
  // its origin.
  EXPECT_GE(line1.first, c - w1 / 2 - 1);
  EXPECT_LE(line1.second, c - w1 / 2 + w1);
  EXPECT_GE(line2.first, c - w2 / 2 - 1);
  EXPECT_LE(line2.second, c - w2 / 2 + w2);
  // Both lines share a middle, so the longer one has to start further left.
  EXPECT_LT(line2.first, line1.first) << "each line centred on its own width";
  EXPECT_EQ(inkIn(10, first - ascent).second, -1) << "nothing above the first line";
  // Over the whole button instead with vertical justification 1.
  b->fVerticalJustification = 1;
  bench.DrawAll();
  // Now the full height from 10 to 80 counts, less 2 pixels: with the ascent of 10 and step of 12
  // used above, the baseline is (90 - 24) / 2 + 10 - 2 = 41.
  const SInt32 centred = (10 + 80 - 2 * step) / 2 + ascent - 2;
  EXPECT_GE(inkIn(centred - ascent, centred + 1).second, 0);
  b->fSwitchBuffers = nullptr;
}

TEST_F(ImageButtonTest, ColourSwitchesTakeTheirLooksFromTheirSwitchResources) {
  // Pairs a colour with its resource and with the class-wide pointer its buttons share, which is
  // held by address because it changes as buttons come and go.
  const struct {
    KDXSwitchColor colour;
    ResID id;
    KDXSwitchBuffers** shared;
  } colours[] = {{kKDXRedSwitch, 4106, &KDXColorSwitch::gfRedImages},
                 {kKDXYellowSwitch, 4105, &KDXColorSwitch::gfYellowImages},
                 {kKDXAmberSwitch, 4107, &KDXColorSwitch::gfAmberImages},
                 {kKDXGreenSwitch, 4108, &KDXColorSwitch::gfGreenImages},
                 {kKDXBlueSwitch, 4109, &KDXColorSwitch::gfBlueImages}};
  // One switch is alive at a time, so its pointer must be set after construction and null again
  // after removal.
  for (const auto& c : colours) {
    EXPECT_EQ(KDXColorSwitch::SwitchResourceOf(c.colour), c.id);
    auto* s = new KDXColorSwitch(KDXRect(10, 10, 40, 40), KDXString(""), &bench, c.colour);
    EXPECT_EQ(s->QuerySwitchBuffers(), *c.shared);
    ASSERT_NE(*c.shared, nullptr);
    EXPECT_EQ(s->QuerySwitchBuffers()->QueryHotSpot(), KDXPoint(9, 9));
    bench.RemoveWidget(s);
    EXPECT_EQ(*c.shared, nullptr);
  }

  // Each look is the picture its entry names: the set's own order differs
  // from the resource's. In the middle of the lamp the mask shows the
  // picture whole.
  KDXSwitchResource resource(4106);
  ASSERT_EQ(resource.QueryCountA(), 4u);
  // Created after the loop has removed its red switch, so this one loads the red set anew.
  auto* red = new KDXColorSwitch(KDXRect(10, 10, 40, 40), KDXString(""), &bench, kKDXRedSwitch);
  Ready();
  KDXSwitchBuffers* set = red->QuerySwitchBuffers();
  using Flush = void (KDXSwitchBuffers::*)(KDXRect&);
  // In the order of the resource's entries, so that look i can be compared with entry i.
  const Flush looks[4] = {&KDXSwitchBuffers::FlushUpOffAt, &KDXSwitchBuffers::FlushDownOffAt,
                          &KDXSwitchBuffers::FlushUpOnAt, &KDXSwitchBuffers::FlushDownOnAt};
  for (int i = 0; i < 4; ++i) {
    // An entry takes two words of the list, hence 2 * i, and the picture's ID is the upper half of
    // the first: a word of 4120 x 65536 gives 4120.
    KDXPictureResource picture(ResID(resource.QueryListA()[2 * i] >> 16));
    KDXBackingPixmap expected(picture);
    RGBColor want;
    // The pixel at the hot spot, which is the lamp's middle; drawn at 100, 100 it lands on 109,
    // 109 of the backing.
    expected.GetPixel(9, 9, want);
    KDXRect at(100, 100, 120, 120);
    // The set draws into the current port, so the backing has to be focused around the call.
    bench.FocusBacking();
    (set->*looks[i])(at);
    bench.UnfocusBacking();
    EXPECT_EQ(bench.BackingPixel(109, 109), WidgetBench::RGB(want)) << "look " << i;
  }

  // A switch of colour 5 has no set and draws nothing, but still toggles.
  auto* none = Listen(new KDXColorSwitch(KDXRect(50, 10, 40, 80), KDXString(""), &bench, 5));
  EXPECT_EQ(none->QuerySwitchBuffers(), nullptr);
  Ready();
  // Every third pixel in both directions over the switch's area must still show the plain
  // background.
  for (SInt32 v = 50; v < 80; v += 3)
    for (SInt32 h = 10; h < 40; h += 3) EXPECT_EQ(bench.BackingPixel(h, v), 0xD0D0D0u) << h << "," << v;
  // The missing set affects only the drawing: the click still changes the state and reports by
  // both routes.
  bench.Click(KDXPoint(20, 60));
  EXPECT_EQ(none->QueryState(), 1);
  EXPECT_EQ(Reports(), (std::vector<std::string>{"helper 1", "p = 1"}));
}

TEST_F(ImageButtonTest, TheMaskIdsFollowTheShadowPreferenceAndEndWithTheEntries) {
  KDXSwitchResource resource(4108);
  ASSERT_EQ(resource.QueryCountA(), 4u);
  // No preference has been set by this test yet, so the IDs come from the first mask list.
  EXPECT_EQ(resource.QueryNthPreferredMaskId(0), 4140);
  EXPECT_EQ(resource.QueryNthPreferredMaskId(1), 4141);

  // One entry with two masks listed: the index of the entry count is past
  // the entries; two entries with one mask: the second has none.
  TempFolder folder("switches");
  const std::string path = folder / "Switches.rsrc.txt";
  FILE* f = std::fopen(path.c_str(), "w");
  ASSERT_NE(f, nullptr);
  // Resource 7300 has one entry but two masks in each list, and 7301 has two entries but one mask
  // in each. An index can thus be past the entries or past the masks independently of the other
  // limit.
  std::fputs(
      "resource 'Swtc' 7300\nu32 0 0 1\nu16 4120 0\nu32 1\nu32 2 4140 4141\nu32 2 4142 4143\nend\n"
      "resource 'Swtc' 7301\nu32 0 0 2\nu16 4120 0\nu32 0\nu16 4121 0\nu32 1\nu32 1 4140\nu32 1 4142\nend\n",
      f);
  // Closed so that the text is written out before the file is opened as a resource file.
  std::fclose(f);
  const SInt16 file = vxo::OpenResourceFile(path.c_str());
  ASSERT_GE(file, 0);
  KDXSwitchResource one(7300), two(7301);
  ASSERT_EQ(one.QueryCountA(), 1u);
  ASSERT_EQ(two.QueryCountA(), 2u);
  // A valid index must lie within both the entries and the masks; otherwise the ID is 0. Index 1
  // fails on the entries of 7300 and on the masks of 7301, and -1 covers the lower end.
  const struct {
    const KDXSwitchResource& r;
    long n;
    SInt16 id;
  } cases[] = {{one, 0, 4140}, {one, 1, 0}, {one, 2, 0}, {one, -1, 0}, {two, 0, 4140}, {two, 1, 0}};
  for (const auto& c : cases) EXPECT_EQ(c.r.QueryNthPreferredMaskId(c.n), c.id) << c.n;

  // Comes before the application, so that its preferences start in a home of the test's own.
  FreshHome home("shadows");
  auto* app = new KDXApplication('vCon', 'cnsl', "VXO Console Prefs", "VXOConsole Preferences");
  // Writes 0 for the shadow preference, after which the second list of masks applies.
  UpdatePreference<SInt32>('use ', 0, 'shdw');
  EXPECT_EQ(resource.QueryNthPreferredMaskId(0), 4142) << "without shadows, the second list";
  EXPECT_EQ(resource.QueryNthPreferredMaskId(1), 4143);
  // The entry limit holds for the second list too: 4143 is listed at index 1, but there is only
  // one entry.
  EXPECT_EQ(one.QueryNthPreferredMaskId(1), 0);
  delete app;
  EnablePreferenceFlushing(false);
  CloseResFile(file);
}
