// Popup readouts, selectors and name mappers, the type popups and the
// side-chain readout on the bench: the state and count rules, the text
// shortening, drawing colours and centring, the menu opened at the
// readout with its state checked in the 10-point interface font, choices
// and cancels, and the type popups' steps, long presses and modifier
// clicks on the virtual clock.
#include "widgets/KDXPopupReadout.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "framework/KDXFastOffscreen.h"
#include "framework/KDXResource.h"
#include "platform/carbon/Appearance.h"
#include "platform/carbon/EventLoopTimers.h"
#include "platform/carbon/Events.h"
#include "platform/carbon/MacHelp.h"
#include "platform/carbon/Menus.h"
#include "platform/core/Clock.h"
#include "widgets/KDXFilterTypesWidget.h"
#include "widgets/KDXTransparentPopupMenuWidget.h"
#include "widgets/tests/bench/WidgetBench.h"

using namespace vxo::test;

namespace {

// Puts popup widgets on a bench, feeds them injected events and judges the result by widget state,
// backing pixels and journal lines. An open menu holds up the code that opened it, so a Chooser
// works from a repeating timer: it must exist before the press, and it records the menu before
// ending it. Mapper supplies item names and journals its callbacks, while HelperLog collects
// states passed to a plain callback. Menu items count from 1 and states from 0, so choosing item 4
// is expected to give state 3.
constexpr UInt32 kGreen = 0x00FF00, kGrey = 0x808080;

// While a menu is open: notes what it shows, then chooses the item with the
// mouse (0: types Escape). Fires every tick of the virtual clock.
class Chooser {
 public:
  // Create this before the press that may open a menu. The timer keeps a raw pointer to the
  // object, so it must stay at its address until the destructor runs.
  explicit Chooser(MenuItemIndex item) : fItem(item) {
    InstallEventLoopTimer(GetMainEventLoop(), kEventDurationSecond / 60, kEventDurationSecond / 60,
                          NewEventLoopTimerUPP(Fire), this, &fTimer);
  }
  // Stops the repeating timer; without this a later tick would call Fire on a deleted object.
  ~Chooser() { RemoveEventLoopTimer(fTimer); }

  // Stays false when no menu was seen, which is how tests show that a click did not open one.
  bool fOpened = false;
  // In ticks, so it can be compared with a TickCount taken at the press.
  UInt32 fOpenedAt = 0;
  // Holds the 1-based numbers of the marked items; state 2 is expected to appear here as 3.
  std::vector<MenuItemIndex> fChecked;
  Rect fFirstCheckedItem{};
  // Sampled while the menu is up, because the tests expect the interface font to be in force then
  // and the former font to be back afterwards.
  SInt16 fSystemFontSize = 0, fMenuFontSize = 0;
  // Both families start at -1 and so compare equal before a menu was seen; assert fOpened before
  // comparing them.
  SInt16 fSystemFontFamily = -1, fMenuFontFamily = -1;

 private:
  // Static because the timer takes a plain function; the Chooser arrives through the user data
  // pointer.
  static void Fire(EventLoopTimerRef, void* self) {
    auto* c = static_cast<Chooser*>(self);
    MenuRef shown = vxo::menus::ShownMenu();
    // The timer goes on ticking after the choice, but fDone limits a Chooser to one menu. A second
    // opening needs a new Chooser.
    if (shown == nullptr || c->fDone) return;
    c->fDone = c->fOpened = true;
    c->fOpenedAt = TickCount();
    for (MenuItemIndex i = 1; i <= CountMenuItems(shown); ++i) {
      CharParameter mark = 0;
      GetItemMark(shown, i, &mark);
      if (mark == 0) continue;
      if (c->fChecked.empty()) vxo::menus::ItemBounds(shown, i, &c->fFirstCheckedItem);
      c->fChecked.push_back(i);
    }
    // Read before any event is injected, while the menu is certain to be still open.
    c->fSystemFontSize = LMGetSysFontSize();
    c->fSystemFontFamily = LMGetSysFontFam();
    UInt16 size = 0;
    GetMenuFont(shown, &c->fMenuFontFamily, &size);
    c->fMenuFontSize = SInt16(size);
    Rect r{};
    // An item whose bounds cannot be had is treated like item 0, so the menu gets an Escape
    // instead of waiting for a click that never comes.
    if (c->fItem == 0 || !vxo::menus::ItemBounds(shown, c->fItem, &r)) {
      Point mouse;
      GetGlobalMouse(&mouse);
      vxo::events::InjectEvent(EventRecord{keyDown, 0x1B, 0, mouse, 0});
      return;
    }
    // Point takes the vertical coordinate first. An item from 40 to 58 with its left edge at 100
    // gives v 49, h 110.
    const Point at{SInt16((r.top + r.bottom) / 2), SInt16(r.left + 10)};
    // The mouse is moved before the release is queued, so a polled position and the one in the
    // event agree.
    vxo::events::SetMousePosition(at);
    vxo::events::InjectEvent(EventRecord{mouseUp, 0, 0, at, 0});
  }
  MenuItemIndex fItem;
  EventLoopTimerRef fTimer = nullptr;
  bool fDone = false;
};

// Builds its names into the menu and journals what reaches it.
class Mapper : public KDXPopupSelectorNameMapper {
 public:
  // The journal is kept by reference and also written from the destructor, so it must outlive the
  // mapper and the readout owning it.
  Mapper(Journal& journal, std::vector<std::string> names) : fJournal(journal), fNames(std::move(names)) {}
  ~Mapper() override { fJournal.Add("mapper deleted"); }
  // Empties the menu first, so repeated builds do not pile up items. The returned count becomes
  // the readout's number of states, except that 0 leaves the old number.
  long BuildMenu(KDXMenu* menu) override {
    ++fBuilds;
    menu->TrimMenuTo(0);
    for (const std::string& n : fNames) menu->AddItem(short(menu->GetNumberOfItems() + 1), KDXString(n.c_str()), false);
    return long(fNames.size());
  }
  void HandleMenuSelection(long index) override { fJournal.Add("selection " + std::to_string(index)); }
  // The high 16 bits of the choice hold the 1-based item. It is journalled before the base class
  // acts, so choosing item 4 gives "item 4" ahead of "selection 3".
  void HandleItemSelection(KDXPopupReadout* r, KDXMenuChoice choice) override {
    fJournal.Add("item " + std::to_string(choice >> 16));
    KDXPopupSelectorNameMapper::HandleItemSelection(r, choice);
  }
  // Offers a description once fText is set; until then it returns false and leaves the caller's
  // string alone.
  bool QueryCurrentStateDescription(KDXPopupReadout*, KDXString& text) override {
    if (fText.empty()) return false;
    text = KDXString(fText.c_str());
    return true;
  }
  void CleanUpSubMenus() override { fJournal.Add("clean up"); }
  Journal& fJournal;
  std::vector<std::string> fNames;
  // Kept apart from fNames so that a test can display a text without having any menu items.
  std::string fText;
  int fBuilds = 0;
};

// Comparing fDraws before and after a call tells whether it redrew the readout, which the state
// alone would not show.
class CountedReadout : public KDXPopupReadout {
 public:
  using KDXPopupReadout::KDXPopupReadout;
  void Draw() override {
    ++fDraws;
    KDXPopupReadout::Draw();
  }
  int fDraws = 0;
};

// Serves as both callback and reference: Note casts the reference back to a HelperLog, so
// SetRefCon must be given one whenever Note is the helper.
struct HelperLog {
  static void Note(int state, void* reference) {
    auto* log = static_cast<HelperLog*>(reference);
    log->calls.push_back(state);
  }
  std::vector<int> calls;
};

// The columns of the rectangle holding a pixel of that colour: first, last (-1, -1 when none).
std::pair<SInt32, SInt32> InkColumns(WidgetBench& bench, const KDXRect& r, UInt32 colour) {
  // Columns are scanned from left to right, so the first hit fixes first and later hits keep
  // moving last. The right and bottom edges are excluded.
  SInt32 first = -1, last = -1;
  for (SInt32 h = r.left; h < r.right; ++h)
    for (SInt32 v = r.top; v < r.bottom; ++v)
      if (bench.BackingPixel(h, v) == colour) {
        if (first < 0) first = h;
        last = h;
      }
  return {first, last};
}

// The same for any shade of the readout green (anti-aliased on black).
std::pair<SInt32, SInt32> GreenColumns(WidgetBench& bench, const KDXRect& r) {
  SInt32 first = -1, last = -1;
  for (SInt32 h = r.left; h < r.right; ++h)
    for (SInt32 v = r.top; v < r.bottom; ++v) {
      const UInt32 p = bench.BackingPixel(h, v);
      // Red and blue must be zero and green above 0x40: 0x00A000 counts, 0x003000 is too faint and
      // 0x808080 is no green at all.
      if ((p & 0xFF00FF) == 0 && (p >> 8 & 0xFF) > 0x40) {
        if (first < 0) first = h;
        last = h;
      }
    }
  return {first, last};
}

struct ReadoutTest : ::testing::Test {
  // Declared before log, which is a reference into the bench and is initialised from it.
  WidgetBench bench{240, 120};
  Journal& log = bench.Log();
  // KDXRect takes top, left, right, bottom, while KDXPoint takes horizontal, then vertical. This
  // box is 80 wide and 16 high.
  const KDXRect box{20, 20, 100, 36};
  const KDXPoint inside{60, 28};

  // The journal without the host's touch lines.
  std::vector<std::string> Reports() const {
    std::vector<std::string> out;
    // The search is case-sensitive, so "Touch" does not match "Untouch" and both have to be looked
    // for.
    for (const std::string& l : log.Lines())
      if (l.find("Touch") == std::string::npos && l.find("Untouch") == std::string::npos &&
          l.find("Release") == std::string::npos)
        out.push_back(l);
    return out;
  }
  // A press and a release with the chooser at work.
  Chooser* Choose(MenuItemIndex item, UInt16 modifiers = 0) {
    // Started before the press because the menu may run inside that first Run and needs the timer
    // to end it. The caller owns the returned object.
    auto* chooser = new Chooser(item);
    bench.Run({Press(inside, modifiers)});
    bench.Run({ReleaseAt(inside, modifiers)});
    return chooser;
  }
};

}  // namespace

TEST_F(ReadoutTest, ANewItemCountResetsTheStateSoThatItIsTakenAndReported) {
  auto* r = new CountedReadout(box, KDXString("sel"), &bench);
  auto* mapper = new Mapper(log, {"A", "B", "C", "D", "E"});
  // SetMapper returns the previous mapper, here none, and the readout takes over the new one.
  EXPECT_EQ(r->SetMapper(mapper), nullptr);
  HelperLog helper;
  r->SetHelper(&HelperLog::Note);
  // Must follow SetMapper, which puts the mapper itself in the reference; the other order would
  // hand Note the wrong object.
  r->SetRefCon(&helper);
  bench.DrawAll();
  // Plants a count that disagrees with the mapper and a state equal to the one about to be set.
  // Without the reset to -1, setting 2 over 2 would be no change and neither redraw nor report.
  r->fNumberOfStates = 8;
  r->fState = 2;
  const int draws = r->fDraws;
  r->SetState(2, true);
  EXPECT_EQ(r->fNumberOfStates, 5);
  EXPECT_EQ(r->QueryState(), 2);
  EXPECT_EQ(r->fDraws, draws + 1) << "from -1 to 2: redrawn";
  EXPECT_EQ(helper.calls, std::vector<int>{2});
  // Without notification: limited to the count, no helper.
  mapper->fNames = {"A", "B", "C", "D"};
  // The build now gives 4 states, so 9 is limited to 4 - 1 = 3.
  r->SetState(9, false);
  EXPECT_EQ(r->fNumberOfStates, 4);
  EXPECT_EQ(r->QueryState(), 3);
  EXPECT_EQ(helper.calls.size(), 1u);
  // A build of nothing leaves the count.
  mapper->fNames.clear();
  // The empty build returns 0, so the count stays 4 and state 1 is still within it.
  r->SetState(1, false);
  EXPECT_EQ(r->fNumberOfStates, 4);
  EXPECT_EQ(r->QueryState(), 1);
}

TEST_F(ReadoutTest, TheMapperIsOwnedAndAReplacedOneHandedBack) {
  auto* r = new KDXPopupSelector(box, KDXString("sel"), &bench, new Mapper(log, {"A"}));
  // The mapper doubles as the readout's reference value, and SetMapper keeps the two in step.
  EXPECT_EQ(r->QueryRefCon(), r->QueryMapper());
  auto* second = new Mapper(log, {"B"});
  KDXPopupSelectorNameMapper* first = r->SetMapper(second);
  EXPECT_TRUE(log.Lines().empty()) << "not deleted";
  // A replaced mapper belongs to the caller again, so the test has to delete it.
  delete first;
  EXPECT_EQ(r->SetMapper(nullptr), second);
  EXPECT_EQ(r->QueryRefCon(), nullptr);
  // Given back so that the readout owns it when it is removed; the journal is then cleared of the
  // first mapper's deletion.
  r->SetMapper(second);
  log.Clear();
  bench.RemoveWidget(r);
  EXPECT_EQ(log.Lines(), std::vector<std::string>{"mapper deleted"});
  EXPECT_EQ(bench.QueryNumberOfWidgets(), 0) << "the popup left with the readout";
}

// A host that, going away, deletes only the widgets it made, as the
// dialog-laid hosts do: the readout's popup goes with the readout.
TEST(PopupReadout, APopupGoesWithItsReadoutWhenTheHostGoesAway) {
  struct MakerHost : KDXWidgetHost {
    ~MakerHost() override {
      // Set before the loop, so widgets deleted in it can tell that their host is going away.
      fBeingDestroyed = 1;
      for (KDXWidget* w : made) delete w;
    }
    std::vector<KDXWidget*> made;
  };
  auto* host = new MakerHost;
  Journal journal;
  auto* r = new KDXPopupSelector(KDXRect(10, 10, 60, 26), KDXString("sel"), host, new Mapper(journal, {"A"}));
  // Just the readout is listed, although the host counts two widgets. The popup therefore has to
  // be deleted by the readout.
  host->made.push_back(r);
  EXPECT_EQ(host->QueryNumberOfWidgets(), 2);
  delete host;  // the leak check sees a popup left behind
  EXPECT_EQ(journal.Lines(), std::vector<std::string>{"mapper deleted"});
}

TEST_F(ReadoutTest, ALongTextDropsVowelsFirstAndIsTrimmedOnlyWhenStillTooWide) {
  // Two readouts 60 wide: one showing the long text, the other what it should become.
  struct Case {
    // The first text is mostly vowels and fits once they are dropped. The second has none to drop,
    // so it can be shortened by trimming alone.
    const char* text;
    bool needsTrim;
  } cases[] = {{"Bus aeiouaeiouaeiouaeiou", false}, {"XYZWQRSTVBNMKLPHGF", true}};
  for (const Case& c : cases) {
    WidgetBench local(200, 80);
    auto* shown = new KDXPopupReadout(KDXRect(10, 10, 70, 26), KDXString("a"), &local);
    auto* want = new KDXPopupReadout(KDXRect(40, 10, 70, 56), KDXString("b"), &local);
    // The mappers have no names, since these readouts need a text and no menu.
    auto* m1 = new Mapper(log, {});
    auto* m2 = new Mapper(log, {});
    shown->SetMapper(m1);
    want->SetMapper(m2);
    m1->fText = c.text;
    local.DrawAll();
    // Measure works in the current font, so the readout's own font has to be set before the
    // expected text is computed.
    shown->fCustomFont->SetCurrent();
    KDXString expected(c.text);
    // Makes sure that the text starts far too wide; otherwise the shortening would not be
    // exercised.
    EXPECT_GT(expected.Measure(), 100) << c.text;
    // The limit of 56 is the readout's width of 60 less 4. DevowelizeTo changes the string in
    // place, so what follows measures the shortened text.
    expected.DevowelizeTo(56, false);
    EXPECT_EQ(expected.Measure() > 56, c.needsTrim) << c.text;
    if (expected.Measure() > 56) expected.TrimTo(56, false);
    EXPECT_LE(expected.Measure(), 56);
    m2->fText = expected.GetStorage();
    want->Refresh();
    int differ = 0;
    // Compares all 16 rows of 60 pixels, row 10 + v of one readout with row 40 + v of the other,
    // so frame and text must both agree.
    for (SInt32 v = 0; v < 16; ++v)
      for (SInt32 h = 10; h < 70; ++h) differ += local.BackingPixel(h, 10 + v) != local.BackingPixel(h, 40 + v);
    EXPECT_EQ(differ, 0) << c.text;
    log.Clear();
  }
}

TEST_F(ReadoutTest, TheTextIsCentredGreenAndGreyAndDeafWhenDisabled) {
  auto* r = new KDXPopupReadout(box, KDXString("rate"), &bench, 4295);
  // The same text in a narrower readout: its ink must sit at the same
  // offset from its own centring start, (left + right - width - 1) / 2.
  const KDXRect narrow(60, 30, 90, 76);
  auto* n = new KDXPopupReadout(narrow, KDXString("rate"), &bench, 4295);
  EXPECT_EQ(r->fNumberOfStates, 3) << "the menu's items";
  // State 1 is the menu's second item, whose text is checked below.
  r->SetState(1, false);
  n->SetState(1, false);
  bench.DrawAll();
  KDXString text;
  r->QueryCurrentStateDescription(text);
  EXPECT_STREQ(text.GetStorage(), "Limiter");
  r->fCustomFont->SetCurrent();
  const SInt32 width = text.Measure();
  // For a text 40 wide, (20 + 100 - 40 - 1) / 2 is 39 in integer division. The narrow readout
  // gives 39 too, since 30 + 90 is the same sum.
  const SInt32 x = (box.left + box.right - width - 1) / 2, xn = (narrow.left + narrow.right - width - 1) / 2;
  auto [first, last] = InkColumns(bench, box, kGreen);
  auto [firstN, lastN] = InkColumns(bench, narrow, kGreen);
  // Stops here if no green was found, so the offsets below are not worked out from -1.
  ASSERT_GE(first, 0);
  EXPECT_GE(first, x);
  EXPECT_LE(last, x + width);
  EXPECT_EQ(first - x, firstN - xn);
  EXPECT_EQ(last - x, lastN - xn);
  EXPECT_EQ(InkColumns(bench, box, kGrey).first, -1);
  // The frame: black inside.
  EXPECT_EQ(bench.BackingPixel(box.left + 2, box.top + 2), 0u);
  // Redraws by itself: the pixels are read next without another DrawAll.
  r->SetEnable(0);
  EXPECT_EQ(InkColumns(bench, box, kGreen).first, -1);
  EXPECT_EQ(InkColumns(bench, box, kGrey).first, first) << "the same text, grey";
  std::unique_ptr<Chooser> chooser(Choose(2));
  EXPECT_FALSE(chooser->fOpened);
  EXPECT_EQ(bench.LastHit(), -1);
  EXPECT_EQ(r->QueryState(), 1);
}

TEST_F(ReadoutTest, AClickPopsTheMenuAtTheReadoutOnItsStateInTheInterfaceFont) {
  auto* r = new KDXPopupReadout(box, KDXString("sel"), &bench);
  auto* mapper = new Mapper(log, {"One", "Two", "Three", "Four"});
  r->SetMapper(mapper);
  // State 2 should show as a check on item 3 when the menu opens.
  r->SetState(2, false);
  RecordedParameter parameter(log, "type");
  r->SetGenericParameterHelper(&RecordedParameter::Helper, &parameter);
  bench.DrawAll();
  log.Clear();
  // Noted before the click, to prove that the popup restores the system font it changes while
  // open.
  const SInt16 family = LMGetSysFontFam(), size = LMGetSysFontSize();
  std::unique_ptr<Chooser> chooser(Choose(4));
  ASSERT_TRUE(chooser->fOpened);
  EXPECT_EQ(bench.LastHit(), r->QueryWidgetNumber());
  EXPECT_EQ(chooser->fChecked, std::vector<MenuItemIndex>{3}) << "item state + 1, alone";
  // Hit at (left + 1, top + 1): the popup opens at the top-left corner of
  // the 4 x 4 square around that point.
  const KDXRect place = bench.PlaceOnDesktop();
  // The hit point is (21, 21) and the 4 x 4 square around it starts at 19, which is one less than
  // the box's 20. Menu bounds are in desktop coordinates, hence the added place.
  EXPECT_EQ(chooser->fFirstCheckedItem.top, place.top + box.top - 1);
  EXPECT_EQ(chooser->fFirstCheckedItem.left, place.left + box.left - 1);
  EXPECT_EQ(chooser->fSystemFontSize, 10);
  EXPECT_EQ(chooser->fMenuFontSize, 10);
  EXPECT_EQ(chooser->fMenuFontFamily, chooser->fSystemFontFamily);
  EXPECT_EQ(LMGetSysFontFam(), family) << "put back";
  EXPECT_EQ(LMGetSysFontSize(), size);
  EXPECT_EQ(r->QueryState(), 3);
  // The order matters: the item and selection callbacks come first, then the parameter report, and
  // the clean-up last.
  EXPECT_EQ(Reports(), (std::vector<std::string>{"item 4", "selection 3", "type = 3", "clean up"}));
  // A cancel: nothing changes, but the mapper cleans up.
  log.Clear();
  // The new Chooser does its work before reset deletes the old one; the old one stays idle because
  // its fDone is set.
  chooser.reset(Choose(0));
  ASSERT_TRUE(chooser->fOpened);
  EXPECT_EQ(chooser->fChecked, std::vector<MenuItemIndex>{4});
  EXPECT_EQ(r->QueryState(), 3);
  EXPECT_EQ(Reports(), std::vector<std::string>{"clean up"});
}

TEST_F(ReadoutTest, WithoutAMapperTheHelperHearsTheChoiceAndUpdatesWaitForTheTouchToEnd) {
  auto* r = new KDXPopupReadout(box, KDXString("rate"), &bench, 4278);
  HelperLog helper;
  r->SetHelper(&HelperLog::Note);
  r->SetRefCon(&helper);
  bench.DrawAll();
  // No mapper is set, so the reference still points at the HelperLog. Item 6 becomes state 5.
  std::unique_ptr<Chooser> chooser(Choose(6));
  ASSERT_TRUE(chooser->fOpened);
  EXPECT_EQ(r->QueryState(), 5);
  EXPECT_EQ(helper.calls, std::vector<int>{5});
  // A parameter update while the user holds the readout is ignored.
  r->Touch();
  // Dropped because of the Touch, so state 5 stays. The same call after Release is accepted, and
  // 2.7 is cut to state 2.
  r->UpdateGraphicFromParameter(2.7);
  EXPECT_EQ(r->QueryState(), 5);
  r->Release();
  r->UpdateGraphicFromParameter(2.7);
  EXPECT_EQ(r->QueryState(), 2);
  EXPECT_EQ(helper.calls, (std::vector<int>{5, 2}));
  // The point form stores and reports, without drawing.
  chooser.reset(new Chooser(1));
  // The popup is called directly here, so the press is queued by hand: the point 60, 28 moved to
  // desktop coordinates, vertical first.
  vxo::events::InjectEvent(EventRecord{mouseDown, 0, 0, Point{SInt16(bench.PlaceOnDesktop().top + 28), SInt16(bench.PlaceOnDesktop().left + 60)}, 0});
  r->DoMenuPopup(KDXPoint(box.left + 1, box.top + 1));
  EXPECT_EQ(r->QueryState(), 0);
  EXPECT_EQ(helper.calls.back(), 0);
}

TEST(NameMapper, TheHelpDelayIsSavedOnceAndPutBack) {
  // The delay is a setting outside the mapper, so a known value is put in place before anything is
  // saved.
  HMSetTagDelay(1500);
  {
    KDXPopupSelectorNameMapper mapper;
    mapper.RestoreHelpDelay();  // nothing saved yet
    Duration d = 0;
    HMGetTagDelay(&d);
    EXPECT_EQ(d, 1500);
    mapper.SetHelpDelay(10);
    // A second change must not overwrite the saved delay, or restoring would give 10 instead of
    // 1500.
    mapper.SetHelpDelay(20);
    HMGetTagDelay(&d);
    EXPECT_EQ(d, 20);
    EXPECT_EQ(mapper.fSavedHelpDelay, 1500) << "the first delay, not 10";
    mapper.RestoreHelpDelay();
    HMGetTagDelay(&d);
    EXPECT_EQ(d, 1500);
  }
}

// ---- the type popups

struct TypePopupTest : ReadoutTest {
  const KDXRect place{20, 20, 52, 36};  // a 28 x 12 picture inside the frame
  // The middle of place: (20 + 52) / 2 = 36 across and (20 + 36) / 2 = 28 down.
  const KDXPoint at{36, 28};
};

TEST_F(TypePopupTest, AQuickClickStepsAndTheStateShowsItsPicture) {
  auto* f = new KDXFilterTypesWidget(place, KDXString("type"), &bench);
  HelperLog helper;
  f->SetHelper(&HelperLog::Note);
  f->SetRefCon(&helper);
  f->SetState(6, false);
  bench.DrawAll();
  // Item 1 would also give state 0, so it is fOpened staying false that proves the click stepped.
  std::unique_ptr<Chooser> chooser(new Chooser(1));
  bench.Click(at);
  EXPECT_FALSE(chooser->fOpened);
  EXPECT_EQ(f->QueryState(), 0) << "6 steps round to 0";
  EXPECT_EQ(helper.calls.back(), 0);
  // The state's picture lies one pixel in from the top left.
  f->SetState(3, false);
  // The pictures are static and shared by the class, so the expected image can be taken from there
  // rather than from the widget.
  KDXFastOffscreen* image = KDXFilterTypesWidget::sArt.sfImages[3];
  KDXRect size;
  image->QueryBounds(size);
  int differ = 0;
  for (SInt32 v = 0; v < size.Height(); ++v)
    for (SInt32 h = 0; h < size.Width(); ++h) {
      RGBColor c;
      image->GetPixel(SInt16(size.left + h), SInt16(size.top + v), c);
      // Adds one for each differing pixel. The image's 16-bit colour is first brought to the
      // bench's packed form.
      differ += bench.BackingPixel(place.left + 1 + h, place.top + 1 + v) != WidgetBench::RGB(c);
    }
  EXPECT_EQ(differ, 0);
  // The pressed picture of a state is the next state's.
  EXPECT_EQ(KDXFilterTypesWidget::sArt.sfClickedPictures[6]->QueryHandle(),
            KDXFilterTypesWidget::sArt.sfPictures[0]->QueryHandle());
}

TEST_F(TypePopupTest, AHoldOfThirtyOneTicksOpensTheMenuAndTheReleaseDoesNotStep) {
  auto* f = new KDXFilterTypesWidget(place, KDXString("type"), &bench);
  f->SetState(4, false);
  bench.DrawAll();
  std::unique_ptr<Chooser> chooser(new Chooser(3));
  const UInt32 pressed = TickCount();
  // The wait of 40 ticks outlasts the hold of 31, so the menu opens before the release. A release
  // that also stepped would move state 2 on to 3.
  bench.Run({Press(at), Wait(40), ReleaseAt(at)});
  ASSERT_TRUE(chooser->fOpened);
  EXPECT_GE(chooser->fOpenedAt - pressed, 31u);
  EXPECT_EQ(chooser->fChecked, std::vector<MenuItemIndex>{5});
  EXPECT_EQ(f->QueryState(), 2) << "the menu's choice, not a step past it";
  EXPECT_EQ(f->fPressed, 0);
}

TEST_F(TypePopupTest, ModifierClicksOpenTheMenuOrStepByClass) {
  auto* filter = new KDXFilterTypesWidget(place, KDXString("band"), &bench);
  auto* comp = new KDXCompressorTypesWidget(KDXRect(60, 20, 52, 76), KDXString("comp"), &bench);
  bench.DrawAll();
  struct Case {
    bool compressor;
    UInt16 modifiers;
    bool opens;
  } cases[] = {
      {false, cmdKey, true},
      {false, controlKey, true},  // a context click
      {false, optionKey, false},
      {true, cmdKey, true},
      {true, cmdKey | controlKey, false},  // steps instead
      {true, cmdKey | optionKey, false},
      {true, controlKey, false},
  };
  for (const Case& c : cases) {
    // The two widgets have different types, so one side is cast to their common base to give the
    // conditional a single type.
    KDXTypePopupWidget* w = c.compressor ? static_cast<KDXTypePopupWidget*>(comp) : filter;
    const KDXPoint p = c.compressor ? KDXPoint(36, 68) : at;
    // Puts each case back to 0. Item 2 and a single step both lead to 1, leaving fOpened to tell
    // them apart.
    w->SetState(0, false);
    std::unique_ptr<Chooser> chooser(new Chooser(2));
    bench.Click(p, c.modifiers);
    EXPECT_EQ(chooser->fOpened, c.opens) << c.compressor << " " << c.modifiers;
    EXPECT_EQ(w->QueryState(), 1) << "chosen item 2 or one step";
  }
  EXPECT_EQ(comp->fNumberOfStates, 3);
  EXPECT_EQ(KDXCompressorTypesWidget::sArt.sfPopup->QueryMenu()->GetNumberOfItems(), 3);
  EXPECT_EQ(KDXFilterTypesWidget::sArt.sfPopup->QueryMenu()->GetNumberOfItems(), 7);
}

TEST_F(TypePopupTest, TheSideChainReadoutShowsItsRoute) {
  auto* sc = new KDXSCRoutingWidget(KDXRect(20, 20, 70, 36), KDXString("sc"), &bench);
  bench.DrawAll();
  for (const int state : {1, 0}) {
    // The fraction is cut off: 1.4 selects state 1 and 0.4 selects state 0.
    sc->UpdateGraphicFromParameter(state + 0.4);
    EXPECT_EQ(sc->QueryState(), state);
    sc->fCustomFont->SetCurrent();
    const KDXString text(state ? "sc-in" : "chan");
    // Centred without the extra 1 that the popup readout subtracts: a word 30 wide starts at (90 -
    // 30) / 2 = 30.
    const SInt32 width = text.Measure(), x = (20 + 70 - width) / 2;
    // Reaches two columns past the right bound of 70, because this widget's frame extends that
    // far.
    auto [first, last] = GreenColumns(bench, KDXRect(20, 20, 72, 36));
    ASSERT_GE(first, 0) << state;
    EXPECT_GE(first, x);
    EXPECT_LE(last, x + width);
    // Allows three columns less than the measured width, since the outermost columns of a word
    // need not hold visible ink.
    EXPECT_GE(last - first + 1, width - 3) << "the whole word";
  }
  sc->Touch();
  sc->UpdateGraphicFromParameter(1);
  EXPECT_EQ(sc->QueryState(), 0) << "ignored while touched";
  sc->Release();
}

// The family's bevelled frame, checked by numpy: the readout's (right edge
// right - 1, nothing inside without a text), the type popups' (right - 2)
// and the side-chain readout's (right + 2, past its bounds).
TEST(PopupFrame, TheFamilysFramesMatchNumpysShades) {
  // One light and one dark neutral, so the shades of the frame are checked on both kinds of
  // background.
  for (const UInt16 neutral : {UInt16(0xD000), UInt16(0x5000)}) {
    WidgetBench bench(200, 120, RGBColor{neutral, neutral, neutral});
    const KDXRect readout(10, 10, 70, 26), type(40, 10, 42, 56), sc(70, 10, 60, 86);
    // The bench takes these widgets as their host, so no pointers are kept.
    new KDXPopupReadout(readout, KDXString("empty"), &bench);
    new KDXFilterTypesWidget(type, KDXString("type"), &bench);
    new KDXSCRoutingWidget(sc, KDXString("sc"), &bench);
    bench.DrawAll();
    const std::string png = bench.Snapshot("frames");
    struct Case {
      KDXRect r;
      // dRight is added to the right bound to find the frame's right edge: 70 - 1 = 69 for the
      // readout, 60 + 2 = 62 for the side chain.
      int dRight, inner;
    } cases[] = {{readout, -1, 0}, {type, -2, 1}, {sc, 2, 1}};
    for (const Case& c : cases) {
      std::string out;
      // The script's exit status is the verdict; its printed text is kept in out and shown when
      // the check fails.
      EXPECT_EQ(bench.RunCheck("src/widgets/tests/popup_frame_check.py",
                               {png, std::to_string(c.r.top), std::to_string(c.r.left), std::to_string(c.r.bottom),
                                std::to_string(c.r.right), std::to_string(c.dRight), std::to_string(neutral),
                                std::to_string(c.inner)},
                               &out),
                0)
          << out;
    }
  }
}
