// The multi-pane window over three fixture panes of the test's own: which
// pane is active and what an activation does, the overlay window, the
// forwarded host interface, bounds changes and what reaches the desktop.
#include "widgets/KDXMultiWidgetHostWindow.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <vector>

#include "framework/KDXDebug.h"
#include "framework/KDXFastOffscreen.h"
#include "framework/KDXStartupGlobals.h"
#include "framework/TWindManager.h"
#include "platform/carbon/MacWindows.h"
#include "widgets/KDXDITLWidgetHost.h"
#include "widgets/tests/WindowDesk.h"

namespace {

using vxo::test::WindowDesk;

// Panes 0, 1 and 2: one 'fill' item each, 200 x 100, 150 x 80, 120 x 60;
// pane 1 also has a 'whel' item that records wheel steps.
const char kPanes[] = R"(
resource 'DITL' 9200
i16 0
u32 0
i16 0 0 100 200
u8 8
pstring "fill"
align 2
end
resource 'DITL' 9201
i16 1
u32 0
i16 0 0 80 150
u8 8
pstring "fill"
align 2
u32 0
i16 10 10 30 60
u8 8
pstring "whel"
align 2
end
resource 'DITL' 9202
i16 0
u32 0
i16 0 0 60 120
u8 8
pstring "fill"
align 2
end
)";

// Shared by the panes, the recorder widget and the proxy, so the order of its lines shows who was
// called first. SetUp empties it, and tests clear it again just before the step they check.
std::vector<std::string> gLog;

// Paints its bounds in the colour its parameter block holds.
class SolidWidget : public KDXWidget {
 public:
  SolidWidget(const KDXRect& b, KDXWidgetHost* host, const RGBColor& c) : KDXWidget(b, KDXString(""), host), fColour(c) {}
  void Draw() override {
    // Leaves before FocusBacking, so the focus and unfocus calls below stay paired on both ways
    // out.
    if (!fDrawingEnabled || !fVisible || fOwner->IsFrozen()) return;
    fOwner->FocusBacking();
    RGBForeColor(&fColour);
    KDXPaintRect(fBounds);
    fOwner->UnfocusBacking();
  }
  RGBColor fColour;
};

// The parameter block is read as an RGBColor without a check, so a 'fill' row in the tables must
// carry the address of one; a null there would be dereferenced.
KDXWidget* MakeSolid(const KDXRect& b, const KDXString&, KDXWidgetHost* host, void* params) {
  return new SolidWidget(b, host, *static_cast<RGBColor*>(params));
}
KDXWidget* MakeRecorder(const KDXRect& b, const KDXString&, KDXWidgetHost* host, void*) {
  return new vxo::test::RecordingWidget(b, host, &gLog, "whel");
}

// Indexed by pane number. Components are 16 bits wide, so 0xFFFF appears as ff in the hex colours
// of the desktop test: pane 0 is ff0000 and pane 2 is 00ff00. Change them together.
RGBColor gColours[] = {{0xFFFF, 0, 0}, {0, 0, 0xFFFF}, {0, 0xFFFF, 0}};
// The four-character codes match the strings of the DITL items above. A pane is handed just a
// pointer to its row of descriptors, with no count, so the zero entry marks the end and must stay
// last.
KDXWidgetDescriptor gTables[3][3] = {
    {{'fill', MakeSolid, "", &gColours[0]}, {0, nullptr, nullptr, nullptr}},
    {{'fill', MakeSolid, "", &gColours[1]}, {'whel', MakeRecorder, "", nullptr}, {0, nullptr, nullptr, nullptr}},
    {{'fill', MakeSolid, "", &gColours[2]}, {0, nullptr, nullptr, nullptr}}};

// A pane that reports what the window does to it.
class FixturePane : public KDXDITLWidgetHost {
 public:
  // One number picks both the resource and the table: pane 1 reads DITL 9201 and gTables[1], whose
  // two descriptors answer to its two items.
  FixturePane(int n, bool resizable) : KDXDITLWidgetHost(9200 + n, gTables[n]), fN(n), fResizable(resizable) {}
  void ActivateHost() override { gLog.push_back("activate " + std::to_string(fN)); }
  bool QueryIsResizable() override { return fResizable; }
  // Logs the size asked for, width first, and then lets the base class do the layout. Without the
  // base call the tests that read the pane's and backing's bounds afterwards would see no real
  // resize.
  void ResizeWidgets(const KDXRect& r) override {
    gLog.push_back("layout " + std::to_string(fN) + " " + std::to_string(r.Width()) + "x" + std::to_string(r.Height()));
    KDXDITLWidgetHost::ResizeWidgets(r);
  }
  int fN;
  bool fResizable;
};

class Proxy : public KDXMultiWidgetHostSelectorProxy {
 public:
  void ActivateNthHost(long n) override { gLog.push_back("proxy " + std::to_string(n)); }
};

struct MultiWidgetHostWindowTest : ::testing::Test {
  // The desk is a static local, built once and kept to the end of the program, so sDesk stays
  // valid for the whole suite.
  static void SetUpTestSuite() {
    static WindowDesk desk("multipane");
    ASSERT_TRUE(desk.OpenResources("Panes", kPanes));
    sDesk = &desk;
  }
  void SetUp() override {
    // Flushes reach the window's port, not an OpenGL frame, so that a
    // pane's copy into the window shows on the desktop as it is made.
    savedUseGL = gUseGL;
    gUseGL = false;
    gLog.clear();
    // KDXRect takes top, left, right, bottom, so this window starts 120 wide and 380 high. No pane
    // has that size, and a first activation therefore has to change it.
    window = new KDXMultiWidgetHostWindow(KDXRect(120, 300, 420, 500), KDXString("Panes"), documentProc, 0);
    for (int i = 0; i < 3; ++i) {
      // Pane 1 alone is resizable. The order of the AddPane calls gives the index that
      // ActivateNthHost takes, so it has to agree with the pane's own number.
      panes[i] = new FixturePane(i, i == 1);
      window->AddPane(panes[i]);
    }
    window->SetSelectorProxy(&proxy);
  }
  // The window is deleted while the proxy, a member of the fixture, still exists, since the window
  // was given its address. The saved OpenGL setting comes back last, so the teardown runs under
  // the same setting as the test.
  void TearDown() override {
    delete window;
    gWindowServer.SetFocusedWindow(nullptr);
    vxo::carbon::DisposeAllWindows();
    gUseGL = savedUseGL;
  }
  KDXRect Content() const {
    KDXRect c;
    window->QueryWindowPhysicalBounds(c);
    return c;
  }
  std::vector<int> AllowedToFlush() const {
    std::vector<int> v;
    for (FixturePane* p : panes) v.push_back(p->QueryAllowFlushToWindow());
    return v;
  }
  // Sends a bounds event by hand to the window's own target. Nothing is moved or sized; the
  // handler sees just the attribute bits, and its answer is returned: noErr if it took the event,
  // eventNotHandledErr if it passed it on.
  OSStatus BoundsChanged(UInt32 attributes) {
    EventRef e = nullptr;
    CreateEvent(nullptr, kEventClassWindow, kEventWindowBoundsChanged, 0, kEventAttributeNone, &e);
    WindowRef w = window->GetWindowRef();
    SetEventParameter(e, kEventParamDirectObject, typeWindowRef, sizeof w, &w);
    SetEventParameter(e, kEventParamAttributes, typeUInt32, sizeof attributes, &attributes);
    const OSStatus status = SendEventToEventTarget(e, GetWindowEventTarget(w));
    ReleaseEvent(e);
    return status;
  }

  static WindowDesk* sDesk;
  KDXMultiWidgetHostWindow* window = nullptr;
  FixturePane* panes[3] = {};
  Proxy proxy;
  bool savedUseGL = false;
};
WindowDesk* MultiWidgetHostWindowTest::sDesk = nullptr;

}  // namespace

TEST_F(MultiWidgetHostWindowTest, ActivationsAreClampedAndOnlyTheActivePaneFlushes) {
  // Adding panes activates none of them: the index stays -1 until the first ActivateNthHost.
  EXPECT_EQ(window->QueryActiveHost(), -1);
  EXPECT_EQ(window->GetWindowType(), 'mwhw');
  EXPECT_TRUE(window->IsWindowType('wdtw'));
  WindowAttributes attributes = 0;
  GetWindowAttributes(window->GetWindowRef(), &attributes);
  EXPECT_TRUE(attributes & kWindowLiveResizeAttribute);

  struct Case {
    long asked, active;
    // With three panes the valid indices are 0 to 2, so -3 becomes 0 and 7 becomes 2. Neighbouring
    // cases end on different panes on purpose: asking for the active one again would log nothing.
    KDXRect size;
  } cases[] = {{-3, 0, {0, 0, 200, 100}}, {7, 2, {0, 0, 120, 60}}, {1, 1, {0, 0, 150, 80}}};
  for (const Case& c : cases) {
    gLog.clear();
    window->ActivateNthHost(c.asked);
    EXPECT_EQ(window->QueryActiveHost(), c.active);
    EXPECT_EQ(window->QueryActivePane(), panes[c.active]);
    const std::vector<std::string> want = {"activate " + std::to_string(c.active), "proxy " + std::to_string(c.active)};
    // Compares the first two entries alone, because resizing the window to a resizable pane may
    // add layout lines after them. The min keeps the range inside a log shorter than two.
    EXPECT_EQ(std::vector<std::string>(gLog.begin(), gLog.begin() + std::min<size_t>(2, gLog.size())), want);
    const KDXRect content = Content();
    EXPECT_EQ(content.Width(), c.size.Width()) << c.asked;
    EXPECT_EQ(content.Height(), c.size.Height()) << c.asked;
    std::vector<int> flags(3, 0);
    flags[size_t(c.active)] = 1;
    EXPECT_EQ(AllowedToFlush(), flags) << c.asked;
  }
}

TEST_F(MultiWidgetHostWindowTest, TheActivePaneAgainOnlySetsTheIndexUnlessTheSubclassClearedIt) {
  window->Show();
  window->ActivateNthHost(2);
  // Two idle passes remove the overlay of this first activation, so an overlay seen later must
  // come from a new one.
  window->Idle();
  window->Idle();
  ASSERT_EQ(window->QueryOverlayWindow(), nullptr);
  KDXRect moved = Content();
  // 120 + 40 makes the window 160 wide. A full activation would bring it back to 120, so the width
  // tells whether one took place.
  moved.right += 40;
  window->SetWindowBounds(moved, 0);
  gLog.clear();
  window->ActivateNthHost(9);
  EXPECT_EQ(window->QueryActiveHost(), 2);
  EXPECT_TRUE(gLog.empty());  // no ActivateHost, no proxy
  EXPECT_EQ(Content().Width(), 160);  // no resize
  EXPECT_EQ(window->QueryOverlayWindow(), nullptr);

  // Drops the active pane, so asking for index 2 again runs the whole activation: log entries,
  // size and overlay.
  window->ClearActivePane();
  EXPECT_EQ(window->QueryActivePane(), nullptr);
  window->ActivateNthHost(2);
  EXPECT_EQ(gLog, (std::vector<std::string>{"activate 2", "proxy 2"}));
  EXPECT_EQ(Content().Width(), 120);
  EXPECT_NE(window->QueryOverlayWindow(), nullptr);
}

TEST_F(MultiWidgetHostWindowTest, TheOverlayWindowGoesAtTheSecondIdlePass) {
  window->Show();
  window->ActivateNthHost(0);
  WindowRef overlay = window->QueryOverlayWindow();
  ASSERT_NE(overlay, nullptr);
  WindowClass wclass = 0;
  WindowAttributes attributes = 0;
  float alpha = 1;
  GetWindowClass(overlay, &wclass);
  GetWindowAttributes(overlay, &attributes);
  GetWindowAlpha(overlay, &alpha);
  EXPECT_EQ(wclass, kPlainWindowClass);
  EXPECT_TRUE(attributes & kWindowNoShadowAttribute);
  EXPECT_FLOAT_EQ(alpha, 0.01f);
  EXPECT_EQ(GetWindowGroup(overlay), GetWindowGroupOfClass(kFloatingWindowClass));
  EXPECT_TRUE(IsWindowVisible(overlay));
  Rect r;
  GetWindowBounds(overlay, kWindowContentRgn, &r);
  const KDXRect content = Content();
  // In top, left, right, bottom order this is a content area one pixel wide and zero high at the
  // window's top-left corner.
  EXPECT_EQ(KDXRect(r), KDXRect(content.top, content.left, content.left + 1, content.top));

  // A second activation before it goes re-arms the count; no second window.
  window->ActivateNthHost(1);
  EXPECT_EQ(window->QueryOverlayWindow(), overlay);
  // The count is back at 2: the first Idle leaves the overlay up and the second takes it away. Had
  // the earlier count run on, the window could go too soon.
  EXPECT_EQ(window->QueryOverlayCountdown(), 2);
  window->Idle();
  EXPECT_EQ(window->QueryOverlayWindow(), overlay);
  window->Idle();
  EXPECT_EQ(window->QueryOverlayWindow(), nullptr);
  EXPECT_FALSE(IsValidWindowPtr(overlay));
}

TEST_F(MultiWidgetHostWindowTest, TheHostInterfaceIsTheActivePanes) {
  RGBColor c;
  window->QueryNeutralColor(c);  // the window's own host part until then
  EXPECT_EQ(c.red, 0xE000);
  EXPECT_EQ(window->QueryNumberOfWidgets(), 0);
  window->ActivateNthHost(1);
  window->QueryNeutralColor(c);
  EXPECT_EQ(c.red, 0x4E00);
  EXPECT_EQ(c.green, 0x9500);
  EXPECT_EQ(window->QueryNumberOfWidgets(), 2);
  EXPECT_EQ(window->GetNthWidget(1), panes[1]->FindWidget('whel'));
  EXPECT_EQ(window->QueryBacking(), panes[1]->QueryBacking());

  // SetBounds sets the pane's bounds; the window keeps its size.
  const KDXRect before = Content();
  // Changes the pane to 90 x 40 while the window stays at 150 x 80; the two sizes differ until
  // RefreshWindowVisibleBounds is called.
  window->SetBounds(KDXRect(0, 0, 90, 40));
  KDXRect pane, visible;
  panes[1]->QueryBounds(pane);
  window->QueryVisibleBounds(visible);
  EXPECT_EQ(pane, KDXRect(0, 0, 90, 40));
  EXPECT_EQ(visible, pane);
  EXPECT_EQ(Content(), before);
  window->RefreshWindowVisibleBounds();  // now the window follows
  EXPECT_EQ(Content().Width(), 90);
  EXPECT_EQ(Content().Height(), 40);

  // The wheel goes to the active pane's widgets; with none active it is taken all the same.
  const KDXPoint origin = vxo::test::ContentOrigin(window);
  // The point is given in screen coordinates, 20 right and 15 down from the content origin. That
  // falls inside the 'whel' item, which spans 10 to 60 across and 10 to 30 down, and the recorder
  // logs it as local 20 15.
  vxo::test::WheelStep step{KDXPoint(origin.h + 20, origin.v + 15), -1, 1, 0, -1, false};
  gLog.clear();
  EXPECT_EQ(vxo::test::SendWheel(window, step), noErr);
  EXPECT_EQ(gLog, (std::vector<std::string>{"whel wheel 20 15 modifiers 0 axis 1 delta -1 inverted 0"}));
  window->ClearActivePane();
  gLog.clear();
  EXPECT_EQ(vxo::test::SendWheel(window, step), noErr);
  EXPECT_TRUE(gLog.empty());
}

TEST_F(MultiWidgetHostWindowTest, OnlyASizeChangeLaysAResizablePaneOutAgain) {
  const std::string log = sDesk->Folder() / "debug.log";
  const uint32_t level = gCurrentLoggingLevel;
  gCurrentLoggingLevel = 4;
  KDXTeeLogPath(log.c_str());
  // The fixture's own window was built before the log was teed, so a second one is made here to
  // get the handler installation lines into the file.
  auto* traced = new KDXMultiWidgetHostWindow(KDXRect(120, 600, 220, 700), KDXString("Traced"), documentProc, 0);
  delete traced;

  window->ActivateNthHost(1);  // the resizable pane
  gLog.clear();
  EXPECT_EQ(BoundsChanged(kWindowBoundsChangeOriginChanged), eventNotHandledErr);
  EXPECT_TRUE(gLog.empty());
  // The size bit decides, even with the origin bit set beside it. The window has not really
  // changed, so the pane is laid out at its present 150 x 80.
  EXPECT_EQ(BoundsChanged(kWindowBoundsChangeSizeChanged | kWindowBoundsChangeOriginChanged), noErr);
  EXPECT_EQ(gLog, (std::vector<std::string>{"layout 1 150x80"}));

  // A resize of the window lays the pane out at the new size.
  gLog.clear();
  KDXRect bigger = Content();
  bigger.right += 50;
  bigger.bottom += 20;
  window->SetWindowBounds(bigger, 0);
  ASSERT_FALSE(gLog.empty());
  // 150 + 50 by 80 + 20 gives 200x100. The last entry is checked, since one resize may lay the
  // pane out more than once.
  EXPECT_EQ(gLog.back(), "layout 1 200x100");
  KDXRect pane, backing;
  panes[1]->QueryBounds(pane);
  panes[1]->QueryBacking()->QueryBounds(backing);
  EXPECT_EQ(pane, KDXRect(0, 0, 200, 100));
  EXPECT_EQ(backing, pane);

  // Suppressed, or a pane that is not resizable: no layout.
  window->SetSuppressRelayout(true);
  gLog.clear();
  // The event still counts as handled when the layout is suppressed; the empty log is what shows
  // that nothing was laid out.
  EXPECT_EQ(BoundsChanged(kWindowBoundsChangeSizeChanged), noErr);
  EXPECT_TRUE(gLog.empty());
  window->SetSuppressRelayout(false);
  window->ActivateNthHost(0);
  gLog.clear();
  EXPECT_EQ(BoundsChanged(kWindowBoundsChangeSizeChanged), noErr);
  EXPECT_TRUE(gLog.empty());

  // The tee ends before the file is read back, and the logging level is restored for the tests
  // that follow.
  KDXUnTeeLog();
  gCurrentLoggingLevel = level;
  const std::string text = vxo::test::ReadFile(log);
  for (const char* line : {"Installed Handler: ", "Installed Handler UPP: ", "Installed Handler Routine: ",
                           "kEventWindowBoundsChanged"})
    EXPECT_NE(text.find(line), std::string::npos) << line;
}

TEST_F(MultiWidgetHostWindowTest, TheDesktopShowsTheActivePaneAtItsSize) {
  window->ActivateNthHost(2);
  window->Show();
  window->RefreshWindow();
  struct Shot {
    long pane;
    // Starts with the pane already active, then goes to the larger pane 0 and back, so both
    // growing and shrinking are seen on the desktop.
    const char* colour;
  } shots[] = {{2, "00ff00"}, {0, "ff0000"}, {2, "00ff00"}};
  for (const Shot& s : shots) {
    window->ActivateNthHost(s.pane);
    window->RefreshWindow();
    // Taken before the idle passes, while the overlay of a fresh activation is still up; it is
    // checked at the end of the loop, from one row below the top.
    const std::string early = sDesk->Snapshot("early" + std::to_string(s.pane));
    // The overlay window over the top-left corner goes at the second idle pass.
    window->Idle();
    window->Idle();
    const std::string png = sDesk->Snapshot("pane" + std::to_string(s.pane));
    ASSERT_FALSE(png.empty());
    KDXRect c = Content(), size;
    panes[s.pane]->QueryBounds(size);
    EXPECT_EQ(c.Width(), size.Width());
    EXPECT_EQ(c.Height(), size.Height());
    std::string out;
    // The checker takes top, left, bottom, right, unlike KDXRect, and returns 0 when the area
    // matches.
    EXPECT_EQ(sDesk->RunCheck({"solid", png, s.colour, std::to_string(c.top), std::to_string(c.left),
                               std::to_string(c.bottom), std::to_string(c.right), "15"},
                              &out),
              0)
        << s.pane << ": " << out;
    // A pane not on show flushes nothing into the window.
    FixturePane* hidden = panes[s.pane == 0 ? 1 : 0];
    hidden->FocusBacking();
    KDXPaintRect(KDXRect(0, 0, 50, 50));
    hidden->UnfocusBacking();
    // Flushes the corner explicitly. If the hidden pane were allowed through, its 50 x 50 pixels
    // would land inside the area checked next.
    hidden->BoundedFlush(KDXRect(0, 0, 50, 50));
    const std::string after = sDesk->Snapshot("after" + std::to_string(s.pane));
    EXPECT_EQ(sDesk->RunCheck({"solid", after, s.colour, std::to_string(c.top), std::to_string(c.left),
                               std::to_string(c.bottom), std::to_string(c.right), "15"},
                              &out),
              0)
        << s.pane << ": " << out;
    // Meanwhile it is all but transparent.
    EXPECT_EQ(sDesk->RunCheck({"solid", early, s.colour, std::to_string(c.top + 1), std::to_string(c.left),
                               std::to_string(c.bottom), std::to_string(c.right), "15"},
                              &out),
              0)
        << s.pane << ": " << out;
  }
}
