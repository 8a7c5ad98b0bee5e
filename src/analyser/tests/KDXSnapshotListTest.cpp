// The snapshot lists: the overlay list window of a transfer-function
// window and the spectral snapshots window, driven by injected clicks,
// drags, wheel steps and scripted dialog answers on the virtual clock;
// their arithmetic checked against numpy.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <functional>

#include <cmath>
#include <memory>
#include <string>
#include <vector>

#include "analyser/KDXComplexFourierSink.h"
#include "analyser/KDXItemControlWindow.h"
#include "analyser/KDXRingBuffer.h"
#include "analyser/KDXOverlayListWindow.h"
#include "analyser/KDXSnapshotController.h"
#include "analyser/KDXSnapshotListWidget.h"
#include "analyser/KDXSpecSnapshotDialogs.h"
#include "analyser/KDXSpectralSnapshot.h"
#include "analyser/KDXSpectralSnapshotsWindow.h"
#include "platform/carbon/Navigation.h"
#include "analyser/KDXTFSnapshotDialogs.h"
#include "analyser/KDXTransferFunctionWindow.h"
#include "analyser/KDXZororidaPanel.h"
#include "analyser/ResponseSnapshot.h"
#include "analyser/tests/AnalyserTestSupport.h"
#include "framework/KDXApplication.h"
#include "framework/KDXPreferences.h"
#include "framework/KDXScriptedAnswers.h"
#include "framework/TWindManager.h"
#include "platform/carbon/EventLoopTimers.h"
#include "platform/carbon/Dialogs.h"
#include "platform/carbon/Events.h"
#include "platform/carbon/MacWindows.h"
#include "platform/carbon/Menus.h"
#include "platform/carbon/Resources.h"
#include "platform/core/Clock.h"
#include "tests/support/VXOTestSupport.h"
#include "widgets/KDXColorSwatchWidget.h"
#include "widgets/KDXHiliteableWidget.h"
#include "widgets/KDXPopupMenuWidget.h"
#include "widgets/KDXSCheckBoxWidget.h"
#include "widgets/KDXScrollBarWidget.h"
#include "widgets/tests/bench/WidgetBench.h"

namespace {

using vxo::test::BenchStep;
using vxo::test::WidgetBench;

// Builds a flat test record on the heap: magnitude and coherence hold one value over all points,
// and the second fade array is 0.5. n is the transform size, not the number of points; a size of
// 16 gives the 9 points that the numpy test fills. The caller gets a raw pointer and must delete
// it or hand it to a list.
ResponseSnapshot* Response(const char* name, long n, float magnitude = 1.0f, float coherence = 1.0f) {
  auto* r = new ResponseSnapshot;
  r->fName = name;
  r->AllocateArrays(n);
  for (long i = 0; i < r->QueryPointCount(); ++i) {
    r->fMagnitude[i] = magnitude;
    r->fFadeData1[i] = coherence;
    r->fFadeData2[i] = 0.5f;
  }
  // The bin width assumes a 48 kHz rate: n = 8 gives 6000 Hz per bin, n = 16 gives 3000 Hz.
  r->fHertzPerBin = 48000.0f / float(n);
  return r;
}

// Builds a ramp instead of a constant, so that a wrong bin shows up in the result: bin i holds
// value + i. Here n is the number of bins itself, not a transform size.
KDXSpectralSnapshot* Spectrum(const char* name, long n, float rate, float value) {
  auto* data = new float[size_t(n)];
  for (long i = 0; i < n; ++i) data[i] = value + float(i);
  return new KDXSpectralSnapshot(data, n, rate, KDXString(name), 1000);
}

// Both overloads turn a null storage pointer into an empty string, because constructing a
// std::string from a null pointer is undefined. Having the same name for both record types lets
// Order() treat the two lists alike.
std::string NameOf(ResponseSnapshot* r) { return r->fName.GetStorage() ? r->fName.GetStorage() : ""; }
std::string NameOf(KDXSpectralSnapshot* s) {
  KDXString n;
  s->QueryName(n);
  return n.GetStorage() ? n.GetStorage() : "";
}

// While a popup menu is open: the mouse goes up on the item with the
// modifiers (item 0: Escape), once.
class Chooser {
 public:
  // Starts a timer that fires 60 times a second on the main event loop. The object must exist
  // before the press that opens the menu, so that it is already polling when the menu appears. The
  // timer keeps this object's address, so a Chooser is held by unique_ptr and not copied or moved.
  Chooser(MenuItemIndex item, EventModifiers modifiers) : fItem(item), fModifiers(modifiers) {
    InstallEventLoopTimer(GetMainEventLoop(), kEventDurationSecond / 60, kEventDurationSecond / 60,
                          NewEventLoopTimerUPP(Fire), this, &fTimer);
  }
  // The timer repeats and carries a pointer to this object, so it has to be removed before the
  // object goes away.
  ~Chooser() { RemoveEventLoopTimer(fTimer); }
  std::vector<std::string> fItems;  // the texts of the menu as it opened
  std::vector<bool> fEnabled;

 private:
  static void Fire(EventLoopTimerRef, void* self) {
    auto* c = static_cast<Chooser*>(self);
    MenuRef shown = vxo::menus::ShownMenu();
    // Ticks without an open menu do nothing. fDone limits the answer to a single one, since the
    // timer goes on firing while the menu closes and when a later menu opens.
    if (shown == nullptr || c->fDone) return;
    c->fDone = true;
    // Menu items count from 1 but the vectors from 0, so item 19 is found at fEnabled[18].
    for (MenuItemIndex i = 1; i <= CountMenuItems(shown); ++i) {
      CFStringRef s = nullptr;
      CopyMenuItemTextAsCFString(shown, i, &s);
      // An item without text is stored as an empty string and not skipped, which keeps fItems and
      // fEnabled at the same index.
      c->fItems.push_back(s != nullptr ? vxo::cf::UTF8Of(s) : "");
      // The Copy call hands over a reference that must be released here.
      if (s != nullptr) CFRelease(s);
      c->fEnabled.push_back(IsMenuItemEnabled(shown, i));
    }
    Rect r{};
    Point mouse;
    GetGlobalMouse(&mouse);
    // An item that has no bounds in the menu ends like item 0, with Escape (0x1B), so a wrong item
    // number closes the menu instead of leaving it open.
    if (c->fItem == 0 || !vxo::menus::ItemBounds(shown, c->fItem, &r)) {
      vxo::events::InjectEvent(EventRecord{keyDown, 0x1B, 0, mouse, 0});
      return;
    }
    // A Point lists the vertical part first. The target is the middle of the item's height and 10
    // pixels in from its left edge: an item from 20 to 36 is hit at 28.
    const Point at{SInt16((r.top + r.bottom) / 2), SInt16(r.left + 10)};
    // The pointer is moved before the button goes up, so that code which asks for the mouse
    // position and code which reads the event see the same place.
    vxo::events::SetMousePosition(at);
    vxo::events::InjectEvent(EventRecord{mouseUp, 0, 0, at, c->fModifiers});
  }
  MenuItemIndex fItem;
  EventModifiers fModifiers;
  EventLoopTimerRef fTimer = nullptr;
  bool fDone = false;
};

// Shared setup for the list tests. Dialogs are modal and take their answers from a queue, so a
// test pushes the answers before the action that opens the dialog, in the order in which the
// dialogs will ask.
class SnapshotLists : public testing::Test {
 public:
  void SetUp() override {
    // The answers and the log of opened dialogs are global, so leftovers of an earlier test would
    // answer or match in this one.
    vxo::answers::Clear();
    vxo::answers::ClearOpenings();
    gSpecSnapshotDialogProc = KDXPoseSpecSnapshotDialog;
    const char* root = std::getenv("VXO_SOURCE_ROOT");
    // Without VXO_SOURCE_ROOT the resources are looked for below the current directory. A fatal
    // failure in SetUp keeps the test body from running.
    ASSERT_GE(vxo::OpenResourceFile((std::string(root ? root : ".") + "/resources/TFSnapshotDialogs.rsrc.txt").c_str()),
              0);
    // The transfer-function window's graphs take their bin width from the
    // display tick's Fourier server.
    hub.driver->frames = 1024;
    // The ring buffer is set on the io object before the Fourier sink is built on that same
    // object.
    hub.io->SetRingBuffers(new KDXRingBuffer(kRealSample, 8L, 1L, 0), nullptr);
    server.reset(new KDXComplexFourierSink(hub.io, 2, 0b1, 0, 8));
    // The processor keeps a plain pointer; the server member owns the sink, so it must stay in
    // place while gActiveProcessor refers to this processor.
    processor.server = server.get();
    savedProcessor = gActiveProcessor;
    gActiveProcessor = &processor;
  }
  // The transfer-function window goes first, while the test's processor is still the active one.
  // The loops then delete list and item windows until the window server finds no more of their
  // type, and the application object goes last. Deleting a null tf is harmless, so tests that
  // never call Overlays() need no special case.
  void TearDown() override {
    delete tf;
    gActiveProcessor = savedProcessor;
    while (TWind* w = gWindowServer.FindFrontWind('ssnL')) delete w;
    while (TWind* w = gWindowServer.FindFrontWind('itCW')) delete w;
    vxo::answers::Clear();
    delete gApplication;
    gApplication = nullptr;
  }

  analyser_test::Hub hub;
  std::unique_ptr<KDXComplexFourierSink> server;
  analyser_test::Processor processor;
  KDXActiveProcessorServices* savedProcessor = nullptr;

  // A transfer-function window with overlays named r0, r1, ...
  KDXOverlayListWindow* Overlays(int count, long n = 8) {
    // The window is kept in tf so that TearDown can delete it. A second call overwrites the
    // pointer, so a test that needs another window must delete the first one beforehand.
    tf = new KDXTransferFunctionWindow(KDXRect(400, 100, 700, 400));
    for (int i = 0; i < count; ++i) tf->AddSnapshot(Response(("r" + std::to_string(i)).c_str(), n));
    return tf->QueryOverlayListWindow();
  }
  // Gives the record names from the top row down. The dynamic_cast tells the two kinds of list
  // apart; whatever is not an overlay list is taken to be a spectral one, so a third kind would
  // need its own branch.
  static std::vector<std::string> Order(KDXSnapshotListWidget* list) {
    std::vector<std::string> names;
    for (long i = 0; i < list->QueryCount(); ++i) {
      if (auto* o = dynamic_cast<KDXOverlayListWidget*>(list)) names.push_back(NameOf(o->QueryNthOverlay(i)));
      else names.push_back(NameOf(static_cast<KDXSpectralSnapshotsWidget*>(list)->QueryNthSnapshot(i)));
    }
    return names;
  }
  // Gives the selected row numbers in ascending order, whatever the order in which they were
  // selected.
  static std::vector<long> Selected(KDXSnapshotListWidget* list) {
    std::vector<long> rows;
    for (long i = 0; i < list->QueryCount(); ++i)
      if (list->IsRowSelected(i)) rows.push_back(i);
    return rows;
  }
  // A point of a window's content, in the bench's coordinates.
  KDXPoint At(TWind* window, SInt32 h, SInt32 v) {
    // Goes through global coordinates: the window's content origin is added and the bench's own
    // origin taken away. With the content at 300, h = 60 and the bench at 20, the result is 340.
    Rect content;
    GetWindowBounds(window->GetWindowRef(), kWindowContentRgn, &content);
    const KDXRect place = bench.PlaceOnDesktop();
    return KDXPoint(content.left + h - place.left, content.top + v - place.top);
  }
  // On row n's name, dv pixels below its top.
  KDXPoint OnName(TWind* window, KDXSnapshotListWidget* list, long n, SInt32 dv = 8) {
    KDXRect r;
    list->QueryNthRow(n)->QueryWidgetBounds(r);
    // The row's bounds are relative to the window, so they can go straight into At(). 60 pixels
    // from the row's left edge lies on the name, and the default dv of 8 is the middle of a 16
    // pixel row.
    return At(window, r.left + 60, r.top + dv);
  }
  void Click(KDXPoint p, UInt16 modifiers = 0) {
    vxo::clock::Advance(2'000'000'000);  // a new click, not a part of the last one
    bench.Click(p, modifiers);
  }
  // Presses the window's command popup and chooses item.
  std::unique_ptr<Chooser> Command(KDXSnapshotListWindow* w, MenuItemIndex item, EventModifiers modifiers = 0) {
    // Returns the chooser so that the caller can read the recorded texts and enabled states. They
    // are recorded before the menu is answered, so item 0 serves to inspect a menu without
    // choosing anything from it.
    KDXRect r;
    w->QueryCommandPopup()->QueryWidgetBounds(r);
    auto chooser = std::make_unique<Chooser>(item, modifiers);
    const KDXPoint p = At(w, (r.left + r.right) / 2, (r.top + r.bottom) / 2);
    vxo::clock::Advance(2'000'000'000);
    bench.Run({vxo::test::Press(p)});
    bench.Run({vxo::test::ReleaseAt(p)});
    return chooser;
  }
  // Searches for a part of the text in all openings logged since the last ClearOpenings(), so a
  // match may come from an earlier step of the same test.
  static bool Opened(const std::string& text) {
    for (const std::string& line : vxo::answers::Openings())
      if (line.find(text) != std::string::npos) return true;
    return false;
  }

  vxo::test::FreshHome home{"snapshotlists"};
  WidgetBench bench{40, 40, WidgetBench::kNeutral, 1000, 1500};
  // Members are initialised in the order of their declaration: the fresh home and the bench exist
  // before the application is made. TearDown deletes the object through gApplication, after which
  // app must not be used.
  KDXApplication* app = gApplication = new KDXApplication('zKlz', 'SSnp', "Lists Test Prefs", "Lists Test");
  KDXTransferFunctionWindow* tf = nullptr;
};

}  // namespace

TEST(SnapshotListRules, ClickDistanceAndPopupWidthHaveNoWrapAround) {
  // The accepted pairs are 2 pixels apart along one axis or 1 along both; 2 and 1 together is
  // already too far. The distance of 256 is there because it would become 0 if it were cut to 8
  // bits.
  struct {
    KDXPoint a, b;
    bool close;
  } clicks[] = {{{0, 0}, {2, 0}, true}, {{0, 0}, {1, 1}, true}, {{0, 0}, {2, 1}, false}, {{0, 0}, {256, 0}, false},
                {{10, 10}, {10, 266}, false}};
  for (const auto& c : clicks) EXPECT_EQ(KDXClicksAreClose(c.a, c.b), c.close) << c.b.h << "," << c.b.v;
  // The right edge is 2 pixels inside the given one, but at least 65 from the left: 300 gives 298,
  // while 270 would give 268 and is raised to 204 + 65 = 269. An edge of 40000, beyond the signed
  // 16-bit range, is expected to give the minimum as well.
  struct {
    SInt32 left, right, want;
  } popups[] = {{204, 300, 298}, {204, 271, 269}, {204, 270, 269}, {204, 250, 269}, {170, 40000, 170 + 65}};
  for (const auto& p : popups) EXPECT_EQ(KDXRowPopupRight(p.left, p.right), p.want) << p.right;
  // The expected heights are a multiple of 16 plus 1: 161 is 10 rows, 97 is 6 and 193 is 12. So
  // 157 goes up to 161 and 200 comes down to 193, while a height of 50 is raised to 97 and a width
  // of 100 to 125.
  struct {
    long w, h, wantW, wantH;
  } sizes[] = {{300, 157, 300, 161}, {300, 50, 300, 97}, {100, 200, 125, 193}};
  for (const auto& s : sizes) {
    // The function changes its arguments in place, so it works on copies and the wanted values
    // stay beside the originals.
    long w = s.w, h = s.h;
    KDXConstrainSnapshotListSize(w, h, 15);
    EXPECT_EQ(w, s.wantW);
    EXPECT_EQ(h, s.wantH) << s.h;
  }
}

TEST_F(SnapshotLists, DraggingTheSelectedRowsMovesThemAsOneBlock) {
  KDXOverlayListWindow* w = Overlays(5);
  KDXOverlayListWidget* list = w->QueryList();
  Click(OnName(w, list, 1));
  // The command key adds row 3 to the selection and leaves row 2 out, so the dragged block starts
  // out with a gap in it.
  Click(OnName(w, list, 3), cmdKey);
  ASSERT_EQ(Selected(list), (std::vector<long>{1, 3}));
  const long refreshes = tf->QueryTraceRefreshes();
  // Plays a whole drag: the press, a first move of 3 pixels, the long move to the target, a short
  // wait and the release there. The clock is advanced first so that the press does not count as
  // the second half of a double click.
  auto drag = [&](KDXPoint from, KDXPoint to) {
    vxo::clock::Advance(2'000'000'000);
    bench.Run({vxo::test::Press(from), vxo::test::MoveMouse(KDXPoint(from.h, from.v + 3)), vxo::test::MoveMouse(to),
               vxo::test::Wait(2), vxo::test::ReleaseAt(to)});
  };
  drag(OnName(w, list, 1), OnName(w, list, 0, 1));  // the gap above row 0
  // The two rows close up and keep their order, r1 before r3, and the others keep theirs. The
  // selection follows the records to rows 0 and 1, not the old row numbers.
  EXPECT_EQ(Order(list), (std::vector<std::string>{"r1", "r3", "r0", "r2", "r4"}));
  EXPECT_EQ(Selected(list), (std::vector<long>{0, 1}));
  EXPECT_GT(tf->QueryTraceRefreshes(), refreshes);
  // The press lands on r1, now in row 0, without a modifier key. Both rows must still move, so
  // pressing a row that is already selected may not reduce the selection to it.
  drag(OnName(w, list, 0), OnName(w, list, 4, 15));  // below the last
  EXPECT_EQ(Order(list), (std::vector<std::string>{"r0", "r2", "r4", "r1", "r3"}));
  EXPECT_EQ(Selected(list), (std::vector<long>{3, 4}));
  // The rows stand where their places are.
  for (long i = 0; i < 5; ++i) {
    KDXRect r;
    list->QueryNthRow(i)->QueryWidgetBounds(r);
    EXPECT_EQ(r.top, list->QueryRowRect(i).top) << i;
  }
}

TEST_F(SnapshotLists, ClicksSelectByTheirListAndRowRules) {
  KDXOverlayListWindow* w = Overlays(5);
  auto* spectral = ShowSpectralSnapshotsWindow();
  spectral->SetWindowBounds(KDXRect(300, 100, 400, 460), 0);  // beside the overlays
  for (int i = 0; i < 5; ++i) spectral->AddSnapshot(Spectrum(("s" + std::to_string(i)).c_str(), 16, 48000, 1));
  // The same three clicks run on both lists and differ in the shift click. Rows 4 and 2 are
  // selected when shift is held on row 0: the overlay list replaces that by the range 0 to 2, the
  // spectral list adds the range and keeps row 4.
  struct Case {
    KDXSnapshotListWindow* window;
    KDXSnapshotListWidget* list;
    std::vector<long> afterShift;
  } cases[] = {{w, w->QueryList(), {0, 1, 2}}, {spectral, spectral->QueryList(), {0, 1, 2, 4}}};
  for (const Case& c : cases) {
    c.list->ScrollTo(0);
    Click(OnName(c.window, c.list, 4));
    Click(OnName(c.window, c.list, 2), cmdKey);
    Click(OnName(c.window, c.list, 0), shiftKey);
    EXPECT_EQ(Selected(c.list), c.afterShift);
    // The row area counts from two pixels above the first row: the lowest
    // two lines of a row's name belong to the next row.
    Click(OnName(c.window, c.list, 2, 15));
    EXPECT_EQ(Selected(c.list), (std::vector<long>{3}));
    // With the two pixels added, a dv of 15 counts as 17 and falls into the next 16 pixel row,
    // whereas 13 counts as 15 and stays in row 2. The two clicks hold the border from both sides.
    Click(OnName(c.window, c.list, 2, 13));
    EXPECT_EQ(Selected(c.list), (std::vector<long>{2}));
    // Outside every row the selection goes.
    Click(At(c.window, 40, 140));
    EXPECT_TRUE(Selected(c.list).empty());
  }
  // A double click on an unselected row opens the details dialog for it alone.
  KDXSpectralSnapshotsWidget* snapshots = spectral->QueryList();
  snapshots->SelectNthSnapshot(0, 0, 0);
  KDXPushScriptedAnswer("text Renamed");
  vxo::clock::Advance(2'000'000'000);
  // The clock is not advanced between these two clicks, which is what makes them a double click;
  // the Click() helper would separate them.
  bench.Click(OnName(spectral, snapshots, 3));
  bench.Click(OnName(spectral, snapshots, 3));
  EXPECT_EQ(Selected(snapshots), (std::vector<long>{3}));
  EXPECT_EQ(NameOf(snapshots->QueryNthSnapshot(3)), "Renamed");
  EXPECT_EQ(NameOf(snapshots->QueryNthSnapshot(0)), "s0");
  // The queued answer was used, so the dialog really opened and the new name came from it.
  EXPECT_EQ(vxo::answers::Pending(), 0u);
  // Negative rows are out of range everywhere.
  KDXOverlayListWidget* list = w->QueryList();
  list->SelectNthOverlay(-1, 0, 1);
  EXPECT_TRUE(Selected(list).empty());
  // A refused delete returns 1 here and removes nothing, as the unchanged count of 5 shows.
  EXPECT_EQ(list->DeleteNthOverlay(-1), 1);
  EXPECT_EQ(list->QueryNthOverlay(-1), nullptr);
  EXPECT_EQ(list->QueryCount(), 5);
}

TEST_F(SnapshotLists, ScrollingStopsAtTheEndsAndFollowsTheWheel) {
  // A list in the bench with room for 4 rows and no scroll bar.
  WidgetBench lists{300, 200};
  auto* list = new KDXOverlayListWidget(KDXRect(0, 0, 280, 100), &lists);
  list->SetCustomFont(KDXBoldStandardGUIFont());
  // The height leaves room for four rows of 16 pixels below the list's top, plus 6 pixels that are
  // too few for a fifth row.
  KDXRect b(0, 0, 280, SInt32(list->QueryListTop()) + 4 * 16 + 6);
  list->SetWidgetBounds(b);
  ASSERT_EQ(list->QueryVisibleRows(), 4);
  for (int i = 0; i < 10; ++i) list->AddOverlay(Response(("r" + std::to_string(i)).c_str(), 8));
  lists.DrawAll();
  // Ten records in four visible rows allow 10 - 4 = 6 as the highest first row, so 100 and 7 both
  // end at 6, and a negative target ends at 0.
  struct {
    long to, first;
  } scrolls[] = {{100, 6}, {-3, 0}, {3, 3}, {7, 6}};
  for (const auto& s : scrolls) {
    list->ScrollTo(s.to);
    EXPECT_EQ(list->QueryFirstVisible(), s.first) << s.to;
  }
  list->ScrollTo(0);
  // A wheel step of -1 moves the list one row further down, a step of +1 brings it back.
  lists.Run({vxo::test::Wheel(KDXPoint(100, 40), -1)});
  EXPECT_EQ(list->QueryFirstVisible(), 1);
  lists.Run({vxo::test::Wheel(KDXPoint(100, 40), -1, 0, 0)});  // the other axis
  EXPECT_EQ(list->QueryFirstVisible(), 1);
  lists.Run({vxo::test::Wheel(KDXPoint(100, 40), 1)});
  EXPECT_EQ(list->QueryFirstVisible(), 0);
  // Holding a drag below the list scrolls until the last row shows.
  list->SelectNthOverlay(0, 0, 0);
  // The target lies 20 pixels below the list's bottom edge, so the pointer is outside the list for
  // the rest of the drag.
  const KDXPoint name(60, list->QueryRowRect(0).top + 8), below(60, b.bottom + 20);
  lists.Run({vxo::test::Press(name), vxo::test::MoveMouse(KDXPoint(60, name.v + 4)), vxo::test::MoveMouse(below),
             vxo::test::Wait(12), vxo::test::ReleaseAt(below)});
  // The list starts at row 0 and needs six steps to show the last row. It must then stop at 6
  // although the button is still held.
  EXPECT_EQ(list->QueryFirstVisible(), 6);
  EXPECT_EQ(NameOf(list->QueryNthOverlay(0)), "r1");  // r0 went where the outline was last moved to
  // Fewer records than rows: every scroll ends at 0.
  while (list->QueryCount() > 2) {
    // Each pass removes the top record, going from ten down to two. Asking is switched off before
    // the delete, since no answers are queued for these unsaved records.
    list->ResetSelection();
    list->SelectNthOverlay(0, 0, 0);
    list->SetAskBeforeRemoving(0);
    list->DeleteSelectedOverlays();
  }
  // Two records in four rows would give a highest first row of 2 - 4 = -2, which has to end at 0
  // and not below.
  list->ScrollTo(5);
  EXPECT_EQ(list->QueryFirstVisible(), 0);
}

TEST_F(SnapshotLists, RemovingAsksForDirtyRecordsAndStopsAtACancel) {
  KDXOverlayListWindow* w = Overlays(4);
  KDXOverlayListWidget* list = w->QueryList();
  list->SetAskBeforeRemoving(1);
  // With 1 as the second argument the row is added to the selection, so rows 1, 2 and 3 are all
  // selected afterwards.
  for (long i : {1, 2, 3}) list->SelectNthOverlay(i, 1, 0);
  // The answers come in the order of removal, which runs from the last selected row upwards. r3 is
  // asked about first and dropped; the cancel at r2 then ends the whole command, so r1 is never
  // asked about, and both stay in the list and selected.
  KDXPushScriptedAnswer("item 4");  // r3: do not save
  KDXPushScriptedAnswer("item 2");  // r2: cancel
  w->DeleteSelectedOverlays();
  EXPECT_EQ(Order(list), (std::vector<std::string>{"r0", "r1", "r2"}));
  EXPECT_EQ(Selected(list), (std::vector<long>{1, 2}));
  EXPECT_TRUE(Opened("The snapshot 'r3' has not been saved to disk. Do you want to save it before you remove it"));
  EXPECT_TRUE(Opened("The snapshot 'r2' has not been saved"));
  EXPECT_FALSE(Opened("'r1'"));
  // Quitting asks too; Cancel refuses the quit.
  KDXPushScriptedAnswer("item 2");
  // A result other than 0 refuses the quit. The same setting that governs removal governs this
  // question: once it is off, the hook returns 0 without needing an answer.
  EXPECT_NE(gApplication->QuitHook(), 0);
  list->SetAskBeforeRemoving(0);
  EXPECT_EQ(gApplication->QuitHook(), 0);
}

TEST_F(SnapshotLists, RowSwitchesEditTheirRecordOrAllWithOption) {
  KDXOverlayListWindow* w = Overlays(3);
  KDXOverlayListWidget* list = w->QueryList();
  // A box's bounds are relative to its row and the row's are relative to the window, so both are
  // added before At() converts the point.
  auto box = [&](long row, KDXWidget* which) {
    KDXRect rr, r;
    list->QueryNthRow(row)->QueryWidgetBounds(rr);
    which->QueryWidgetBounds(r);
    return At(w, rr.left + (r.left + r.right) / 2, rr.top + (r.top + r.bottom) / 2);
  };
  // The option key carries the click on row 1 over to all three rows. Record and check box are
  // both tested because either could be changed without the other.
  Click(box(1, list->QueryNthController(1)->fVisibleBox), optionKey);
  for (long i = 0; i < 3; ++i) {
    EXPECT_EQ(list->QueryNthOverlay(i)->fVisible, 1) << i;
    EXPECT_EQ(list->QueryNthController(i)->fVisibleBox->QueryState(), 1) << i;
  }
  // Without the option key the click stays with its own record, which the untouched row 1
  // confirms.
  Click(box(2, list->QueryNthController(2)->fSmoothBox));
  EXPECT_EQ(list->QueryNthOverlay(2)->fSmooth, 1);
  EXPECT_EQ(list->QueryNthOverlay(1)->fSmooth, 0);
  // Between swatch and name: nothing selected, the traces redrawn.
  const long refreshes = tf->QueryTraceRefreshes();
  KDXRect row;
  list->QueryNthRow(0)->QueryWidgetBounds(row);
  Click(At(w, row.left + 16, row.top + 8));
  EXPECT_TRUE(Selected(list).empty());
  EXPECT_GT(tf->QueryTraceRefreshes(), refreshes);
  // A narrowed window keeps the fade popup 65 pixels wide.
  w->SizeWindow(150, 200, 0);
  KDXRect fade;
  list->QueryNthController(0)->fFadePopup->QueryWidgetBounds(fade);
  // This is the same lower limit that KDXRowPopupRight keeps, seen here through a real window that
  // is too narrow for the popup's normal width.
  EXPECT_EQ(fade.Width(), 65);
  // A dirty record's name shows varied.
  list->QueryNthRow(0)->Draw();
  EXPECT_TRUE(list->QueryNthController(0)->fNameLabel->QueryIsVaried());
}

TEST_F(SnapshotLists, TheShowInPopupNamesAndTogglesThePanels) {
  auto* spectral = ShowSpectralSnapshotsWindow();
  KDXSpectralSnapshot* s = Spectrum("a", 16, 48000, 1);
  spectral->AddSnapshot(s);
  KDXSpectralSnapshotController* row = spectral->QueryList()->QueryNthController(0);
  row->fShowInPopup->ComputeCurrentItem();
  EXPECT_EQ(std::string(row->fShowInPopup->QueryCurrentItemText().GetStorage()), "none");
  std::vector<std::unique_ptr<KDXZororidaPanel>> panels;
  // The panels get offsets 4, 5 and 6, but the instrument mask counts them by position: bit 0 is
  // the first panel. Hence 0b101 reads as "Spectrum 4, Spectrum 6".
  for (long offset : {4, 5, 6}) panels.push_back(std::make_unique<KDXZororidaPanel>(nullptr, nullptr, offset));
  s->SetInstrumentMask(0b101);
  // The mask was set on the record directly and not through the popup, so the popup has to work
  // out its text again before it is read.
  row->fShowInPopup->ComputeCurrentItem();
  EXPECT_EQ(std::string(row->fShowInPopup->QueryCurrentItemText().GetStorage()), "Spectrum 4, Spectrum 6");
  KDXRect rr, pr;
  row->QueryWidgetBounds(rr);
  row->fShowInPopup->QueryWidgetBounds(pr);
  const KDXPoint popup = At(spectral, rr.left + pr.left + 20, rr.top + 8);
  // Differs from Command() in passing the modifiers to the press and the release too, and in
  // aiming at the popup inside the row.
  auto choose = [&](MenuItemIndex item, EventModifiers modifiers) {
    auto chooser = std::make_unique<Chooser>(item, modifiers);
    vxo::clock::Advance(2'000'000'000);
    bench.Run({vxo::test::Press(popup, modifiers)});
    bench.Run({vxo::test::ReleaseAt(popup, modifiers)});
    return chooser;
  };
  auto first = choose(2, 0);
  EXPECT_EQ(first->fItems, (std::vector<std::string>{"Spectrum 4", "Spectrum 5", "Spectrum 6"}));
  // A plain choice toggles one panel: item 2 is bit 1, which turns 0b101 into 0b111.
  EXPECT_EQ(s->QueryInstrumentMask(), 0b111u);
  EXPECT_EQ(s->QueryZororidaPanelMask(), 1u << 4);
  auto second = choose(2, optionKey);
  // With the option key the chosen panel replaces the others, so 0b111 becomes 0b010 and not 0b101
  // as a toggle would give.
  EXPECT_EQ(s->QueryInstrumentMask(), 0b010u);
  EXPECT_EQ(s->QueryZororidaPanelMask(), 1u << 4);
  EXPECT_EQ(std::string(row->fShowInPopup->QueryCurrentItemText().GetStorage()), "Spectrum 5");
  EXPECT_EQ(row->fShowInPopup->QueryMenu()->GetNumberOfItems(), 0);  // built only while open
}

namespace {

// Records as the Python check reads them: K, P, then per record the four arrays.
void WriteRecords(const std::string& path, const std::vector<ResponseSnapshot*>& rs) {
  // The point count of the first record is used for all, so the vector must not be empty and the
  // records must be equally long. Three records of 9 points make 2 + 3 * 4 * 9 = 110 floats.
  const long p = rs[0]->QueryPointCount();
  std::vector<float> out{float(rs.size()), float(p)};
  for (ResponseSnapshot* r : rs)
    for (float* a : {r->fMagnitude, r->fPhase, r->fFadeData1, r->fFadeData2}) out.insert(out.end(), a, a + p);
  analyser_test::WriteFloats(path, out);
}

// Joins the four arrays in the order that WriteRecords uses for a record. In a result of 9 points,
// index 20 is therefore the third value of fFadeData1.
std::vector<double> Result(const ResponseSnapshot& r) {
  const long p = r.QueryPointCount();
  std::vector<double> all;
  for (float* a : {r.fMagnitude, r.fPhase, r.fFadeData1, r.fFadeData2}) all.insert(all.end(), a, a + p);
  return all;
}

}  // namespace

TEST_F(SnapshotLists, AveragesAndRatiosAgreeWithNumpy) {
  vxo::test::TempFolder folder("snapshotmath");
  // Four arrays for three records of 9 points: 108 samples, all used once.
  const std::vector<float> noise = analyser_test::RandomSamples(4 * 3 * 9, 7);
  std::vector<std::unique_ptr<ResponseSnapshot>> keep;
  std::vector<ResponseSnapshot*> three;
  for (int k = 0; k < 3; ++k) {
    keep.emplace_back(Response(("x" + std::to_string(k)).c_str(), 16));
    ResponseSnapshot* r = keep.back().get();
    for (long i = 0; i < 9; ++i) {
      // Record k starts at k * 36, and its four arrays follow at steps of 9. Magnitudes and the
      // two fade arrays are made non-negative; the phase keeps its sign.
      r->fMagnitude[i] = std::fabs(noise[size_t(k * 36 + i)]) * 10.0f;
      r->fPhase[i] = noise[size_t(k * 36 + 9 + i)];
      r->fFadeData1[i] = std::fabs(noise[size_t(k * 36 + 18 + i)]);
      r->fFadeData2[i] = std::fabs(noise[size_t(k * 36 + 27 + i)]);
    }
    // This vector only refers to the records; keep owns them to the end of the test.
    three.push_back(r);
  }
  // The edges: a zero coherence of one record, all weights 0, a zero magnitude.
  three[1]->fFadeData1[2] = 0.0f;
  for (ResponseSnapshot* r : three) r->fFadeData1[5] = 0.0f;
  three[2]->fMagnitude[7] = 0.0f;
  struct {
    bool weighted, log;
  } modes[] = {{false, true}, {true, true}, {true, false}, {false, false}};
  // One input file serves all four modes, since the averages go into a separate record and leave
  // the three sources as they are.
  WriteRecords(folder / "in", three);
  for (const auto& m : modes) {
    ResponseSnapshot r;
    ASSERT_TRUE(KDXAverageResponseSnapshots(three, m.weighted, m.log, r));
    analyser_test::RunPython("snapshot_list_check.py", "average " + (folder / "in") + " " + (folder / "out") + " " +
                                                           (m.weighted ? "1" : "0") + " " + (m.log ? "1" : "0"));
    const std::vector<double> want = analyser_test::ReadDoubles(folder / "out");
    const std::vector<double> got = Result(r);
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < got.size(); ++i) {
      // Bin 5 has no weight at all and bin 7 a magnitude of zero, where a plain weighted mean or a
      // logarithm would not give a finite number.
      EXPECT_TRUE(std::isfinite(got[i])) << i;
      // The tolerance is absolute for values up to 1 and relative above: a wanted 50 may be off by
      // 5e-4.
      EXPECT_NEAR(got[i], want[i], 1e-5 * std::max(1.0, std::fabs(want[i]))) << m.weighted << m.log << " at " << i;
    }
  }
  // Log averaging of 1 and 100 gives 10.
  std::unique_ptr<ResponseSnapshot> one(Response("one", 4, 1.0f)), hundred(Response("hundred", 4, 100.0f));
  ResponseSnapshot mean;
  // The mean of the logarithms is that of the product: the square root of 1 * 100. A linear mean
  // would give 50.5, so the two modes cannot be confused here.
  ASSERT_TRUE(KDXAverageResponseSnapshots({one.get(), hundred.get()}, false, true, mean));
  EXPECT_NEAR(mean.fMagnitude[0], 10.0f, 1e-4f);
  // Dividing: equal records give 1 and phase 0; a zero source 1 and no weight.
  three[1]->fMagnitude[4] = 0.0f;
  // The records are written again because the zero at bin 4 was set after the first file was made.
  // The second record is the source that the first is divided by.
  WriteRecords(folder / "in2", {three[0], three[1]});
  ResponseSnapshot ratio;
  ASSERT_TRUE(KDXDivideResponseSnapshots(*three[0], *three[1], ratio));
  analyser_test::RunPython("snapshot_list_check.py", "divide " + (folder / "in2") + " " + (folder / "out2"));
  EXPECT_LT(analyser_test::RelativeError(Result(ratio), analyser_test::ReadDoubles(folder / "out2")), 1e-5);
  EXPECT_EQ(ratio.fMagnitude[4], 1.0f);
  EXPECT_EQ(ratio.fFadeData1[4], 0.0f);
  ResponseSnapshot same;
  ASSERT_TRUE(KDXDivideResponseSnapshots(*three[0], *three[0], same));
  EXPECT_EQ(same.fMagnitude[0], 1.0f);
  EXPECT_EQ(same.fPhase[0], 0.0f);
}

TEST_F(SnapshotLists, TheOverlayCommandsAverageAndDivideTheSelection) {
  KDXOverlayListWindow* w = Overlays(3, 16);
  KDXOverlayListWidget* list = w->QueryList();
  list->QueryNthOverlay(0)->fMagnitude[0] = 1.0f;
  list->QueryNthOverlay(1)->fMagnitude[0] = 100.0f;
  // A size of 8 gives fewer points than the 16 of the others, which makes this record the one that
  // the average has to leave out.
  tf->AddSnapshot(Response("short", 8));
  for (long i : {0, 1, 3}) list->SelectNthOverlay(i, 1, 0);
  // Items 1, 4 and 6 need a selection, 19 exactly two.
  auto menu = Command(w, 0);
  ASSERT_GE(menu->fEnabled.size(), 19u);
  // The indices are one below the item numbers. Three rows are selected, so the items that need a
  // selection are enabled and item 19, which needs exactly two, is not.
  EXPECT_TRUE(menu->fEnabled[0] && menu->fEnabled[3] && menu->fEnabled[5]);
  EXPECT_FALSE(menu->fEnabled[18]);
  KDXPushScriptedAnswer("item 10");  // the average dialog: no weighting,
  KDXPushScriptedAnswer("item 1");   // OK
  KDXPushScriptedAnswer("item 1");   // the message about "short"
  Command(w, 6);
  EXPECT_TRUE(Opened("'short' could not be included in the average because it is a different length than the "
                     "first snapshot."));
  ASSERT_EQ(list->QueryCount(), 5);
  // The average of 1 and 100 is 10 and not 50.5, so the dialog's default is the logarithmic mean.
  // The new record is appended after the four existing ones, as row 4.
  EXPECT_NEAR(list->QueryNthOverlay(4)->fMagnitude[0], 10.0f, 1e-4f);
  EXPECT_EQ(list->QueryNthOverlay(4)->fFFTSize, 16);
  list->ResetSelection();
  list->SelectNthOverlay(0, 1, 0);
  list->SelectNthOverlay(2, 1, 0);
  auto two = Command(w, 0);
  EXPECT_TRUE(two->fEnabled[18]);
  KDXPushScriptedAnswer("item 1");
  Command(w, 19);
  ASSERT_EQ(list->QueryCount(), 6);
  ResponseSnapshot* ratio = list->QueryNthOverlay(5);
  // The upper selected row is the response and the lower one the source it is divided by. The two
  // lines are separated by a carriage return.
  EXPECT_EQ(std::string(ratio->fComment.GetStorage()), "Source: r2\rResponse: r0");
  EXPECT_EQ(ratio->fMagnitude[3], 1.0f);
  EXPECT_EQ(ratio->fPhase[3], 0.0f);
  list->ResetSelection();
  auto none = Command(w, 0);
  EXPECT_FALSE(none->fEnabled[0] || none->fEnabled[3] || none->fEnabled[5] || none->fEnabled[18]);
}

TEST_F(SnapshotLists, TheOverlayWindowSizesAndReopensWhereItWas) {
  KDXOverlayListWindow* w = Overlays(6);
  KDXRect zoom;
  w->GetZoomOutBounds(zoom);
  EXPECT_EQ(zoom.Width(), 269);
  // Six rows of 16 pixels plus one line of the list's font.
  EXPECT_EQ(zoom.Height(), 6 * 16 + KDXBoldStandardGUIFont().GetBaselineskip());
  // The rectangle is 161 pixels high, 10 * 16 + 1, which is one of the heights the size rule
  // yields, so the window need not adjust it.
  KDXRect moved(120, 200, 480, 361);
  w->SetWindowBounds(moved, 0);
  // Called directly after the move, before the window is deleted. The second window is a new
  // object and must still come up on the same rectangle.
  w->PositionChanged();
  KDXRect before;
  w->QueryWindowPhysicalBounds(before);
  delete tf;
  // Overlays() is about to set tf again, and TearDown would otherwise be left with a deleted
  // pointer if that failed earlier.
  tf = nullptr;
  KDXOverlayListWindow* again = Overlays(1);
  KDXRect after;
  again->QueryWindowPhysicalBounds(after);
  EXPECT_EQ(after, before);
  EXPECT_EQ(again->GetWindowType(), UInt32('ovrL'));
}

namespace {

// A panel whose six curves the test sets.
struct CurvePanel : KDXZororidaPanel {
  CurvePanel() : KDXZororidaPanel(nullptr, nullptr, 1) {}
  // Curve k holds the value k throughout, so one sample is enough to tell which curve a snapshot
  // was made from. fN is twice the number of bins: 32 bins give 64.
  void Fill(long bins) {
    fN = SInt32(2 * bins);
    for (int k = 0; k < 6; ++k) {
      fSnapshot[k] = new float[size_t(bins)];
      for (long i = 0; i < bins; ++i) fSnapshot[k][i] = float(k);
    }
  }
};

}  // namespace

TEST_F(SnapshotLists, TheSnapshotDialogAddsTheCheckedCurvesInOrder) {
  // This hub hides the fixture's member of the same name for the rest of the test.
  analyser_test::Hub hub;
  hub.io->SetInputSampleRate(48000.0f);
  CurvePanel panel;
  panel.Fill(32);
  // The answer is queued before the dialog object is made, because the dialog runs inside its
  // constructor.
  KDXPushScriptedAnswer("item 1");
  KDXSpecSnapshotDialog dialog(&panel, KDXString("Left"), KDXString("Right"), 1, 1, 1, 1, 1, 1, 1);
  auto* window = ShowSpectralSnapshotsWindow();
  KDXSpectralSnapshotsWidget* list = window->QueryList();
  EXPECT_EQ(Order(list),
            (std::vector<std::string>{"Left.inst", "Left.avg", "Left.pk", "Right.inst", "Right.avg", "Right.pk"}));
  // The panel alternates the two channels, while the dialog lists all of the left one first: 0, 2
  // and 4 are left, 1, 3 and 5 right.
  const float wants[6] = {0, 2, 4, 1, 3, 5};  // the panel's curves in the dialog's order
  for (long i = 0; i < list->QueryCount(); ++i) {
    EXPECT_EQ(list->QueryNthSnapshot(i)->QueryTimestamp(), dialog.QueryTimestamp());
    EXPECT_EQ(list->QueryNthSnapshot(i)->QueryDatasize(), 32);
    EXPECT_EQ(list->QueryNthSnapshot(i)->QueryData()[0], wants[i]);
    // Despite its name, the value read here is the 48000 sample rate and not the width of a bin.
    EXPECT_EQ(list->QueryNthSnapshot(i)->QueryHertzPerBin(), 48000.0f);
  }
  // A second call returns the window that is already open, so the list pointer taken above stays
  // usable.
  EXPECT_EQ(ShowSpectralSnapshotsWindow(), window);
  // Nothing checked, nothing taken.
  panel.Fill(32);
  KDXPushScriptedAnswer("item 1");
  KDXSpecSnapshotDialog none(&panel, KDXString("Left"), KDXString("Right"), 0, 0, 0, 0, 0, 0, 1);
  EXPECT_EQ(list->QueryCount(), 6);
  // The details dialog: Cancel keeps the name, OK takes the typed one.
  KDXSpectralSnapshot* first = list->QueryNthSnapshot(0);
  KDXPushScriptedAnswer("item 2");
  KDXSpecSnapshotDetailsDialog cancelled(first, 1, -1);
  EXPECT_EQ(NameOf(first), "Left.inst");
  KDXPushScriptedAnswer("text Kick");
  KDXSpecSnapshotDetailsDialog renamed(first, 1, -1);
  EXPECT_EQ(NameOf(first), "Kick");
  EXPECT_TRUE(Opened("Snapshot Details"));
}

TEST_F(SnapshotLists, SpectralCommandsAverageAndMakeTransferFunctions) {
  auto* w = ShowSpectralSnapshotsWindow();
  w->SetWindowBounds(KDXRect(300, 100, 400, 460), 0);  // where the overlays will not cover it
  KDXSpectralSnapshotsWidget* list = w->QueryList();
  // The name sets the start of the ramp: bin i holds i for a, i + 1 for b and i + 2 for c.
  for (const char* name : {"a", "b", "c"}) list->AddSnapshot(Spectrum(name, 512, 48000, float(*name - 'a')));
  w->AddSnapshot(Spectrum("other rate", 512, 44100, 7));
  for (long i = 0; i < 4; ++i) list->SelectNthSnapshot(i, 1, 0);
  KDXPushScriptedAnswer("item 1");
  Command(w, 6);
  ASSERT_EQ(list->QueryCount(), 5);
  KDXSpectralSnapshot* mean = list->QueryNthSnapshot(4);
  KDXString comment;
  mean->QueryComments(comment);
  // The fourth selected snapshot has another sample rate and is missing from the comment, so it
  // was left out of the average.
  EXPECT_EQ(std::string(comment.GetStorage()), "Average of: a b c ");
  EXPECT_FLOAT_EQ(mean->QueryData()[10], 11.0f);  // (10 + 11 + 12) / 3
  // Two snapshots: no transfer-function window, no item window: deleted, the message.
  list->QueryNthSnapshot(1)->QueryData()[0] = 0.0f;  // a zero source at bin 0
  list->ResetSelection();
  list->SelectNthSnapshot(0, 1, 0);
  list->SelectNthSnapshot(1, 1, 0);
  KDXPushScriptedAnswer("item 1");  // the snapshot dialog
  KDXPushScriptedAnswer("item 1");  // the message
  Command(w, 7);
  EXPECT_TRUE(Opened("The transfer function cannot be created because the Transfer function enviroment cannot be "
                     "found."));
  // With the item control window in front, its transfer-function window takes it.
  auto* items = new KDXItemControlWindow(KDXRect(100, 100, 300, 200));
  items->Show();
  items->SelectWindow();
  KDXPushScriptedAnswer("item 1");
  // Called directly and not through the popup, since the item control window has to stay in front
  // for this case.
  w->CreateTransferFunctionFromSelectedSnapshots();
  ASSERT_NE(items->QueryTransferFunctionWindow(), nullptr);
  KDXOverlayListWindow* overlays = items->QueryTransferFunctionWindow()->QueryOverlayListWindow();
  ASSERT_NE(overlays, nullptr);
  ResponseSnapshot* t = overlays->QueryList()->QueryNthOverlay(0);
  // 512 bins are taken as half of a 1024 point transform, which has 513 points, and the bin width
  // follows as 48000 / 1024 = 46.875 Hz.
  EXPECT_EQ(t->fFFTSize, 1024);
  EXPECT_EQ(t->QueryPointCount(), 513);
  EXPECT_FLOAT_EQ(t->fHertzPerBin, 48000.0f / 1024);
  // Bin 3 holds 3 in a and 4 in b, which also shows that the upper row is the response and the
  // lower one the source.
  EXPECT_FLOAT_EQ(t->fMagnitude[3], 3.0f / 4.0f);  // a / b at bin 3
  EXPECT_EQ(t->fMagnitude[0], 1.0f);                // a zero source
  EXPECT_EQ(t->fFadeData1[0], 0.0f);
  // The snapshots end at bin 511, so the last of the 513 points has no data of its own and repeats
  // the one before it.
  EXPECT_EQ(t->fMagnitude[512], t->fMagnitude[511]);
  EXPECT_EQ(std::string(t->fComment.GetStorage()), "Source: b\rResponse: a");
  // Rates that differ are refused.
  list->ResetSelection();
  list->SelectNthSnapshot(0, 1, 0);
  list->SelectNthSnapshot(3, 1, 0);
  KDXPushScriptedAnswer("item 1");
  w->CreateTransferFunctionFromSelectedSnapshots();
  EXPECT_TRUE(Opened("must have the same sample rate"));
  // Item 12 twice leaves 'thrd'/'octv' as it was, the mark with it.
  w->SelectWindow();  // over the transfer-function window's list
  // The setting counts as 1 while nothing is stored, so the first choice turns it off and the
  // second turns it on again.
  for (SInt32 want : {0, 1}) {
    Command(w, 12);
    // Starts at a value that is neither 0 nor 1, so a query that leaves the variable alone fails
    // the test.
    SInt32 on = -1;
    QueryPreferenceDefault('thrd', on, SInt32(1), 'octv');
    EXPECT_EQ(on, want);
    char mark = 0;
    w->QueryPopup()->QueryMenu()->GetItemMark(12, mark);
    // A mark character of 0 means that the item is not marked.
    EXPECT_EQ(mark != 0, want != 0);
  }
}

TEST_F(SnapshotLists, TheLoadChoosersOfferTheListsTypeAndReportAFileTheyCannotRead) {
  // All three files hold the same unreadable text, so what the chooser offers can depend on the
  // kind of file but not on a valid content.
  for (const char* name : {"junk.snap", "junk.tfm", "notes.txt"}) {
    std::FILE* f = std::fopen((home / name).c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fputs("not a snapshot\n", f);
    std::fclose(f);
  }
  // Each window in front as it is used: the overlays first.
  KDXOverlayListWindow* overlays = Overlays(1);
  KDXSpectralSnapshotsWindow* spectral = nullptr;
  // The windows are given as functions, so the spectral one is opened when its turn comes and is
  // then in front. count reads the pointer that window sets, so window has to be called first.
  struct Case {
    std::function<KDXSnapshotListWindow*()> window;
    std::function<long()> count;
    const char* offered;
    const char* message;
  } cases[] = {
      {[&] { return overlays; }, [&] { return overlays->QueryList()->QueryCount(); }, "junk.tfm",
       "The file \"junk.tfm\" could not be read as a transfer-function snapshot."},
      {[&] { return spectral = ShowSpectralSnapshotsWindow(); }, [&] { return spectral->QueryList()->QueryCount(); },
       "junk.snap", "The file \"junk.snap\" could not be read as a spectral snapshot."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.offered);
    // The log is emptied for each case, so that a message from the case before cannot satisfy the
    // check.
    vxo::answers::ClearOpenings();
    KDXSnapshotListWindow* window = c.window();
    const long before = c.count();
    // Two answers are queued: the chooser takes the path of the unreadable file, and the notice
    // that follows is closed with its ok command.
    KDXPushScriptedAnswer(("choose " + (home / c.offered)).c_str());
    KDXPushScriptedAnswer("command ok  ");  // the notice
    Command(window, 2);
    // An empty queue shows that both the chooser and the notice appeared.
    EXPECT_EQ(vxo::answers::Pending(), 0u);
    EXPECT_TRUE(Opened(c.message));
    EXPECT_EQ(c.count(), before);
    // The chooser lists the list's own type only (and the folders).
    const std::vector<std::string>& offered = vxo::nav::LastOffered();
    // For the overlay list junk.tfm must be offered once and the other two names not at all; for
    // the spectral list the same holds for junk.snap.
    for (const char* name : {"junk.snap", "junk.tfm", "notes.txt"})
      EXPECT_EQ(std::count(offered.begin(), offered.end(), name), std::string(name) == c.offered ? 1 : 0) << name;
  }
}
