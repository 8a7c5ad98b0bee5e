// The front-panel preferences sheet and the infrared learning dialog on an
// emulated TRV-8, as the console runs them: the console window on the
// headless desktop, its box menu's 'FPPR', then the user's clicks, drags
// and keys injected one step a tick (virtual clock) while the sheet, the
// slider tracking and the dialog's modal loop run; the boxes are polled
// every 1/30 s as the mixer window polls them. What reached the box is
// read from the emulated box's front-panel block and flash.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "../../model/tests/SystemModelFixture.h"
#include "console/KDXVXOConsoleWindow.h"
#include "control/KDXNewFrontPanelPrefsSheet.h"
#include "control/QVIRPrefsController.h"
#include "framework/KDXCommandKeyServer.h"
#include "framework/TWindManager.h"
#include "platform/carbon/Controls.h"
#include "platform/carbon/DataBrowser.h"
#include "platform/carbon/Dialogs.h"
#include "platform/carbon/EventLoopTimers.h"
#include "platform/carbon/Events.h"
#include "platform/carbon/MacWindows.h"
#include "platform/cf/CFRunLoop.h"
#include "platform/cf/CFString.h"
#include "platform/display/Display.h"
#include "sim/box/BoxPanel.h"

namespace {

using Sheet = KDXNewFrontPanelPrefsSheet;
using Controller = QVIRPrefsController;

// Front-panel block words (from the block's base).
constexpr uint32_t kBrightnessWord = 7, kClipHoldWord = 16, kGainHoldWord = 17, kInputClipWord = 18,
                   kOutputClipWord = 19, kLinkWords = 21, kPushedStepWord = 74, kStepWord = 75,
                   kIntensityWords = 76, kIRModeWord = 89, kIRCodeWords = 94;
constexpr double kHoldTick = 0.000819;  // seconds per hold-time unit
constexpr uint32_t kIRFlashFile = 13;

float FloatOf(uint32_t bits) {
  float f;
  std::memcpy(&f, &bits, sizeof f);
  return f;
}
uint32_t BitsOf(float f) {
  uint32_t b;
  std::memcpy(&b, &f, sizeof b);
  return b;
}

// A point found when its step runs: the dialog's controls exist only
// once the step before has opened it.
using Where = std::function<Point()>;

struct Step {
  enum Kind { kPress, kMove, kRelease, kKey, kCall, kWait } kind;
  Where where = nullptr;
  UInt8 keyCode = 0, charCode = 0;
  std::function<void()> call = nullptr;
};
Where Fixed(Point p) {
  return [p] { return p; };
}
Step Key(UInt8 keyCode, UInt8 charCode) { return Step{Step::kKey, nullptr, keyCode, charCode}; }
const Step kTab = Key(0x30, '\t');
const std::vector<Step> kClear(6, Key(0x33, 0x08));  // backspaces

class FrontPanelTest : public modeltest::SystemModelTest {
 protected:
  void SetUp() override {
    setenv("VXO_DISPLAY", "headless", 1);
    SystemModelTest::SetUp();
    vxo::carbon::StartDesktop();
    vxo::events::Reset();
    vxo::answers::Clear();
    InitCommandKeyServer();
    KDXInstallFrontPanelPrefsSheet();
    Arrive("TRV-8:1");
    ASSERT_EQ(model->GetNumberOfUnits(), 1u);
    unit = model->GetUnit(0);
    box = machine.boxes[0].get();
    window = std::make_unique<KDXVXOConsoleWindow>(1);
    window->DrawAndShow();
    // The mixer window's idle poll, which brings the panel's events in.
    InstallEventLoopTimer(GetMainEventLoop(), 1.0 / 30, 1.0 / 30, NewEventLoopTimerUPP(Poll), this, &pollTimer);
  }
  void TearDown() override {
    if (pollTimer) RemoveEventLoopTimer(pollTimer);
    if (WindowRef s = SheetWindow()) vxo::carbon::SendWindowCommand(s, 'not!');
    Pump(2);
    window.reset();
    KDXDisposeCommandKeyServer();
    vxo::answers::Clear();
    SystemModelTest::TearDown();
  }
  static void Poll(EventLoopTimerRef, void* self) {
    auto* t = static_cast<FrontPanelTest*>(self);
    for (UInt32 i = 0; i < t->model->GetNumberOfUnits(); ++i) t->model->GetUnit(i)->PollBoxData();
  }

  uint32_t Word(uint32_t offset) const { return box->PanelWord(offset); }
  void SetWord(uint32_t offset, uint32_t value) { box->SetQuad(box->Quad(0xD022) + offset, value); }

  // The sheet: the console window's sheet while one is shown.
  static WindowRef SheetWindow() { return GetFrontWindowOfClass(kSheetWindowClass, true); }
  void OpenSheet() {
    // What choosing "Front Panel Preferences…" in the box menu sends.
    vxo::carbon::SendWindowCommand(window->GetWindowRef(), 'FPPR');
    Pump(1);
    sheet = SheetWindow();
    ASSERT_NE(sheet, nullptr);
  }
  static ControlRef Control(WindowRef w, OSType signature, SInt32 id) {
    ControlID cid{signature, id};
    ControlRef c = nullptr;
    GetControlByID(w, &cid, &c);
    EXPECT_NE(c, nullptr) << std::string(reinterpret_cast<const char*>(&signature), 4) << " " << id;
    return c;
  }
  // A point of the control (fh, fv: fractions of its width and height).
  static Point At(ControlRef c, double fh = 0.5, double fv = 0.5) {
    Rect r{}, content{};
    GetControlBounds(c, &r);
    GetWindowBounds(GetControlOwner(c), kWindowContentRgn, &content);
    return Point{SInt16(content.top + r.top + std::lround(fv * (r.bottom - r.top))),
                 SInt16(content.left + r.left + std::lround(fh * (r.right - r.left)))};
  }
  // Where a slider's thumb sits for a fraction of its range (the track
  // leaves 5 pixels at each end and the thumb 11).
  static Point SliderAt(ControlRef c, double fraction) {
    Rect r{};
    GetControlBounds(c, &r);
    return At(c, (5 + fraction * (r.right - r.left - 11)) / double(r.right - r.left));
  }
  static std::string Text(ControlRef c) {
    CFStringRef s = nullptr;
    GetControlData(c, kControlEntireControl, kControlEditTextCFStringTag, sizeof s, &s, nullptr);
    const std::string text = s ? vxo::cf::UTF8Of(s) : "";
    if (s) CFRelease(s);
    return text;
  }

  static std::vector<Step> Click(Where at) { return {{Step::kPress, at}, {Step::kRelease, at}}; }
  static std::vector<Step> Click(Point p) { return Click(Fixed(p)); }
  static std::vector<Step> Drag(Point from, Point to, int moves = 6) {
    std::vector<Step> s{{Step::kPress, Fixed(from)}};
    for (int i = 1; i <= moves; ++i)
      s.push_back({Step::kMove, Fixed(Point{SInt16(from.v + (to.v - from.v) * i / moves),
                                            SInt16(from.h + (to.h - from.h) * i / moves)})});
    s.push_back({Step::kRelease, Fixed(to)});
    return s;
  }
  static std::vector<Step> Type(const std::string& text) {
    std::vector<Step> s;
    for (char ch : text) s.push_back(Key(0, UInt8(ch)));
    return s;
  }
  static Step Call(std::function<void()> f) { return Step{Step::kCall, nullptr, 0, 0, std::move(f)}; }
  static Step Tick() { return Step{Step::kWait}; }
  // The remote's key: the code reaches the box, and polls later the dialog.
  std::vector<Step> Remote(uint32_t code) {
    std::vector<Step> s{Call([this, code] { box->RaiseIRCode(code); })};
    for (int i = 0; i < 6; ++i) s.push_back(Tick());
    return s;
  }

  // Runs the steps one a tick, handing the events to the window manager
  // as the event loop does; inside a modal loop its own loop takes them.
  void Run(const std::vector<std::vector<Step>>& parts) {
    fSteps.clear();
    for (auto& p : parts) fSteps.insert(fSteps.end(), p.begin(), p.end());
    fNext = 0;
    CFRunLoopTimerContext context{0, this, nullptr, nullptr, nullptr};
    CFRunLoopTimerRef timer =
        CFRunLoopTimerCreate(nullptr, CFAbsoluteTimeGetCurrent() + 1e9, 1e9, 0, 0, StepTimer, &context);
    vxo::cf::TimerSetNextFireHostTime(timer, vxo::clock::Now() + vxo::clock::kNanosPerTick);
    CFRunLoopAddTimer(CFRunLoopGetMain(), timer, kCFRunLoopCommonModes);
    EventRecord e;
    while (fNext < fSteps.size())
      if (WaitNextEvent(everyEvent, &e, 1, nullptr)) gWindowServer.HandleEvent(e);
    CFRunLoopTimerInvalidate(timer);
    CFRelease(timer);
    Pump(2);
  }
  static void Pump(int turns) {
    EventRecord e;
    for (int i = 0; i < 1000 && WaitNextEvent(everyEvent, &e, 0, nullptr); ++i) gWindowServer.HandleEvent(e);
    for (int i = 0; i < turns; ++i)
      if (WaitNextEvent(everyEvent, &e, 1, nullptr)) gWindowServer.HandleEvent(e);
  }

  // The dialog's parts while it runs.
  Controller* Dialog() const { return Controller::QueryOpenController(); }
  std::string Code(long row) { return Dialog()->QueryTable()->textAt(row, "code"); }
  long Selected() { return Dialog()->QueryTable()->selectedRow(); }
  ControlRef DialogControl(OSType signature, SInt32 id) { return Control(Dialog()->window(), signature, id); }
  Where Cell(bool capture) {
    return [this, capture] {
      return At(DialogControl(Controller::kModeSignature, capture ? Controller::kCaptureCellID : Controller::kTestCellID),
                0.05);
    };
  }
  Where Row(long row) {
    return [this, row] {
      ControlRef table = DialogControl(Controller::kTableSignature, Controller::kTableID);
      Rect r{};
      GetControlBounds(table, &r);
      return At(table, 0.3, (1 + 18 + 18 * row + 9) / double(r.bottom - r.top));  // below the header row
    };
  }
  Where Button(OSType signature, SInt32 id) {
    return [this, signature, id] { return At(DialogControl(signature, id)); };
  }
  // How many pixels of the status text are red and how many dark.
  std::pair<int, int> StatusInk() {
    ControlRef status = DialogControl(Controller::kStatusSignature, Controller::kStatusID);
    Rect r{}, content{};
    GetControlBounds(status, &r);
    GetWindowBounds(Dialog()->window(), kWindowContentRgn, &content);
    int width = 0, height = 0, stride = 0;
    const UInt32* pixels = vxo::display::ComposeDesktop(&width, &height, &stride);
    int red = 0, dark = 0;
    for (int v = content.top + r.top; v < content.top + r.bottom && v < height; ++v)
      for (int h = content.left + r.left; h < content.left + r.right && h < width; ++h) {
        const UInt32 p = pixels[size_t(v) * size_t(stride / 4) + size_t(h)];
        const int R = (p >> 16) & 0xFF, G = (p >> 8) & 0xFF, B = p & 0xFF;
        red += R > 160 && G < 90 && B < 90;
        dark += R < 90 && G < 90 && B < 90;
      }
    return {red, dark};
  }

  KDXVXOBackingData* unit = nullptr;
  vxo::sim::Box* box = nullptr;
  std::unique_ptr<KDXVXOConsoleWindow> window;
  WindowRef sheet = nullptr;
  EventLoopTimerRef pollTimer = nullptr;

 private:
  static void StepTimer(CFRunLoopTimerRef timer, void* info) {
    auto* self = static_cast<FrontPanelTest*>(info);
    if (self->fNext < self->fSteps.size()) {
      // Copied: a step may run a modal loop that takes further steps.
      const Step s = self->fSteps[self->fNext++];
      vxo::cf::TimerSetNextFireHostTime(timer, vxo::clock::Now() + vxo::clock::kNanosPerTick);
      switch (s.kind) {
        case Step::kPress: vxo::events::InjectEvent(EventRecord{mouseDown, 0, 0, s.where(), 0}); break;
        case Step::kMove: vxo::events::SetMousePosition(s.where()); break;
        case Step::kRelease: vxo::events::InjectEvent(EventRecord{mouseUp, 0, 0, s.where(), 0}); break;
        case Step::kKey: {
          const unsigned long message = (unsigned long)(s.keyCode) << 8 | s.charCode;
          vxo::events::InjectEvent(EventRecord{keyDown, message, 0, Point{0, 0}, 0});
          vxo::events::InjectEvent(EventRecord{keyUp, message, 0, Point{0, 0}, 0});
          break;
        }
        case Step::kCall: s.call(); break;
        case Step::kWait: break;
      }
      return;
    }
    vxo::cf::TimerSetNextFireHostTime(timer, vxo::clock::Now() + vxo::clock::kNanosPerTick);
  }

  std::vector<Step> fSteps;
  size_t fNext = 0;
};

TEST_F(FrontPanelTest, TheSheetShowsTheBoxAndEachSliderSendsAtOnce) {
  SetWord(kBrightnessWord, 3);
  SetWord(kGainHoldWord, uint32_t(std::lround(2.5 / kHoldTick)));
  SetWord(kInputClipWord, BitsOf(float(std::pow(10.0, -3.0 / 10.0))));
  SetWord(kPushedStepWord, BitsOf(4.5f));
  SetWord(kStepWord, BitsOf(1.5f));
  SetWord(kLinkWords + 2, 0x5);  // input knob 3 (mask 2) linked with knobs 1 and 3
  SetWord(kIRModeWord, 2);       // the remote not obeyed
  OpenSheet();
  EXPECT_EQ(Text(Control(sheet, 'BRRO', 0)), "3.0");
  EXPECT_EQ(Text(Control(sheet, 'NHRO', 0)), "2.5");
  EXPECT_EQ(Text(Control(sheet, 'ICRO', 0)), "-3.0");
  EXPECT_EQ(Text(Control(sheet, 'PSST', 0)), "4.5");
  EXPECT_EQ(Text(Control(sheet, 'NSST', 0)), "1.5");
  EXPECT_EQ(GetControl32BitValue(Control(sheet, 'IRRM', 0)), 0);
  for (int c = 0; c < 8; ++c)
    for (int r = 0; r < 8; ++r) {
      ControlRef in = Control(sheet, 'kni0' + c, r), out = Control(sheet, 'kno0' + c, r);
      const bool linked = c == r || (c == 2 && r == 0);
      EXPECT_EQ(GetControl32BitValue(in), linked ? 1 : 0) << c << " " << r;
      EXPECT_EQ(GetControl32BitValue(out), c == r ? 1 : 0) << c << " " << r;
      EXPECT_EQ(bool(IsControlEnabled(in)), c != r);
      EXPECT_EQ(bool(IsControlEnabled(out)), c != r);
    }
  EXPECT_EQ(Word(kBrightnessWord), 3u);  // opening sends nothing

  // Each slider dragged to a place of its range: its value is on the box.
  struct Case {
    OSType signature;
    double fraction;
    std::function<double()> onBox;
    double expected, tolerance;
  };
  const Case cases[] = {
      {'GDIM', 5.0 / 7, [&] { return double(Word(kBrightnessWord)); }, 5, 0},
      {'NUMH', 0.75, [&] { return Word(kGainHoldWord) * kHoldTick; }, 7.5, 0.002},
      {'CLPH', 0.2, [&] { return Word(kClipHoldWord) * kHoldTick; }, 2.0, 0.002},
      {'INPT', 0.5, [&] { return 10 * std::log10(FloatOf(Word(kInputClipWord))); }, -3.0, 0.001},
      {'OUTT', 1.0, [&] { return 10 * std::log10(FloatOf(Word(kOutputClipWord))); }, 0.0, 0.001},
  };
  for (const Case& c : cases) {
    ControlRef slider = Control(sheet, c.signature, 0);
    Run({Drag(SliderAt(slider, 0), SliderAt(slider, c.fraction))});
    EXPECT_NEAR(c.onBox(), c.expected, c.tolerance) << std::string(reinterpret_cast<const char*>(&c.signature), 4);
  }
  // Either intensity sends both: the second's code stays while the first moves.
  Run({Drag(SliderAt(Control(sheet, 'FInt', 0), 0), SliderAt(Control(sheet, 'FInt', 0), 1.0))});
  EXPECT_EQ(Word(kIntensityWords + 2), 15u << 4);
  Run({Drag(SliderAt(Control(sheet, 'NInt', 0), 0), SliderAt(Control(sheet, 'NInt', 0), 0.6))});
  EXPECT_EQ(Word(kIntensityWords), 9u << 4);  // 0.6 x 15, truncated
  EXPECT_EQ(Word(kIntensityWords + 2), 15u << 4);

  // The brightness changed at the box follows on the sheet.
  SetWord(kBrightnessWord, 1);
  Wait(0.06);
  EXPECT_EQ(Text(Control(sheet, 'BRRO', 0)), "1.0");

  // Cancel only dismisses.
  Run({Click(At(Control(sheet, 'butn', 101)))});
  EXPECT_EQ(SheetWindow(), nullptr);
  EXPECT_EQ(Word(kBrightnessWord), 1u);
  EXPECT_NEAR(Word(kGainHoldWord) * kHoldTick, 7.5, 0.002);
}

TEST_F(FrontPanelTest, StepFieldsTakeWhatIsTypedAndTheRemoteSwitch) {
  OpenSheet();
  ControlRef pushed = Control(sheet, 'PSST', 0), normal = Control(sheet, 'NSST', 0);
  // Each key sends what the field then holds; the last text counts.
  const struct {
    const char* typed;
    float onBox;
  } pushedCases[] = {{"0.2", 0.5f}, {"7.3", 7.5f}, {"35", 20.0f}, {"-4", 0.5f}, {"12.74", 12.5f}};
  Run({Click(At(pushed))});
  for (const auto& c : pushedCases) {
    Run({kClear, Type(c.typed)});
    EXPECT_EQ(FloatOf(Word(kPushedStepWord)), c.onBox) << c.typed;
    EXPECT_EQ(Text(pushed), c.typed);
  }
  // The normal step is passed on as typed; the backing data rounds it.
  Run({Click(At(normal)), kClear, Type("2.3")});
  EXPECT_EQ(FloatOf(Word(kStepWord)), 2.5f);

  // Text that is no finite number is not applied; once the user has left
  // the field it shows the box's step again.
  Run({Click(At(pushed)), kClear, Type("9x")});
  EXPECT_EQ(FloatOf(Word(kPushedStepWord)), 9.0f);
  Wait(0.1);
  EXPECT_EQ(Text(pushed), "9x");  // not while the user types in it
  Run({kClear, Type("nan"), {kTab}});
  Wait(0.1);
  EXPECT_EQ(FloatOf(Word(kPushedStepWord)), 9.0f);
  EXPECT_EQ(Text(pushed), "9");
  Run({Click(At(pushed)), kClear, Type("inf"), Click(At(normal))});
  Wait(0.1);
  EXPECT_EQ(Text(pushed), "9");

  // The remote switch: mode 2 when off, 0 when on.
  ControlRef ir = Control(sheet, 'IRRM', 0);
  ASSERT_EQ(GetControl32BitValue(ir), 1);
  Run({Click(At(ir, 0.05))});
  EXPECT_EQ(Word(kIRModeWord), 2u);
  EXPECT_FALSE(unit->QueryIRControlEnabled());
  Run({Click(At(ir, 0.05))});
  EXPECT_EQ(Word(kIRModeWord), 0u);
  Run({Click(At(Control(sheet, 'butn', 100)))});  // OK
  EXPECT_EQ(SheetWindow(), nullptr);
  EXPECT_EQ(FloatOf(Word(kPushedStepWord)), 9.0f);
}

TEST_F(FrontPanelTest, ALinkClickSendsAllMasksWithTheDiagonalAndTheBoxsLinksShow) {
  OpenSheet();
  // Output knob 5 (mask 4) linked with knob 2, then input knob 1 with knob 8.
  Run({Click(At(Control(sheet, 'kno4', 1), 0.5)), Click(At(Control(sheet, 'kni0', 7), 0.5))});
  for (uint32_t c = 0; c < 8; ++c) {
    EXPECT_EQ(Word(kLinkWords + c), (1u << c) | (c == 0 ? 0x80u : 0u)) << c;
    EXPECT_EQ(Word(kLinkWords + 8 + c), (1u << c) | (c == 4 ? 0x2u : 0u)) << c;
  }
  // The diagonal cannot be unchecked.
  SetWord(kLinkWords + 3, 0);  // cleared at the box, even the knob itself
  Run({Click(At(Control(sheet, 'kni3', 3), 0.5))});
  EXPECT_EQ(GetControl32BitValue(Control(sheet, 'kni3', 3)), 1);
  EXPECT_EQ(Word(kLinkWords + 3), 0u);  // a click on it sends nothing

  // A link made at the box shows within 0.05 s.
  SetWord(kLinkWords + 8 + 6, 0xFF);
  Wait(0.05);
  Pump(1);
  for (int r = 0; r < 8; ++r) EXPECT_EQ(GetControl32BitValue(Control(sheet, 'kno6', r)), 1) << r;
  EXPECT_EQ(GetControl32BitValue(Control(sheet, 'kno7', 0)), 0);
}

TEST_F(FrontPanelTest, LearningCapturesFromTheLastRowToRowZeroAndOkStoresTheCodesOnTheBox) {
  OpenSheet();
  const uint32_t kA = 0x1234abcd, kB = 0x00ff0001, kC = 0xdeadbeef, kD = 0x0badf00d;
  Run({Click(At(Control(sheet, 'EDIR', 0))),
       {Call([&] {
         // Open in test mode, nothing selected; the box's remote off.
         ASSERT_NE(Dialog(), nullptr);
         EXPECT_FALSE(Dialog()->QueryCaptureMode());
         EXPECT_EQ(Dialog()->QueryModeSelector()->selectedRow(), 1);
         EXPECT_EQ(Selected(), -1);
         EXPECT_EQ(Word(kIRModeWord), 2u);
         EXPECT_EQ(Dialog()->QueryTable()->textAt(0, "cmd"), "Focussed Knob: Increment Value");
         EXPECT_EQ(Dialog()->QueryTable()->textAt(9, "cmd"), "Monitor: Toggle Mute");
         EXPECT_EQ(Code(0), "Not Set");
         // A second dialog does not open.
         EXPECT_FALSE(QVLaunchIRPrefsController(unit->QueryUniqueID()));
       })},
       Click(Cell(true)),
       {Call([&] {
         EXPECT_TRUE(Dialog()->QueryCaptureMode());
         EXPECT_EQ(Dialog()->QueryModeSelector()->selectedRow(), 0);
         EXPECT_EQ(Selected(), 0);
       })},
       Remote(kA), Remote(kA),  // held: the repeat fills no second row
       {Call([&] {
         EXPECT_EQ(Code(0), "1234abcd");
         EXPECT_EQ(Code(1), "Not Set");
         EXPECT_EQ(Selected(), 1);
       })},
       Click(Row(9)), Remote(kB),
       {Call([&] {
         EXPECT_EQ(Code(9), "00ff0001");
         EXPECT_EQ(Selected(), 0);  // from the last row to the first
       })},
       // Reset forgets every code and the last one: the same key again.
       Click(Button('IRrs', 5)), Remote(kB),
       {Call([&] {
         EXPECT_EQ(Code(0), "00ff0001");
         EXPECT_EQ(Code(9), "Not Set");
         EXPECT_EQ(Selected(), 1);
       })},
       Remote(kC), Remote(kB),  // rows 1 and 2: kB now bound twice
       Click(Cell(false)),
       {Call([&] {
         EXPECT_FALSE(Dialog()->QueryCaptureMode());
         EXPECT_EQ(Selected(), -1);
       })},
       Remote(kB),
       {Call([&] {
         EXPECT_EQ(Selected(), 0);  // the first of the two
         EXPECT_EQ(Dialog()->QueryStatus().stringValue(), Controller::kRecognized);
         EXPECT_FALSE(Dialog()->QueryStatus().isHidden());
         const auto ink = StatusInk();
         EXPECT_GT(ink.second, 20);
         EXPECT_EQ(ink.first, 0);
       })},
       Remote(kD),
       {Call([&] {
         EXPECT_EQ(Selected(), -1);
         EXPECT_EQ(Dialog()->QueryStatus().stringValue(), Controller::kNotFound);
         const auto ink = StatusInk();
         EXPECT_GT(ink.first, 20);
         EXPECT_EQ(ink.second, 0);
       })},
       // Back to capture: the status goes, row 0 is selected.
       Click(Cell(true)),
       {Call([&] {
         EXPECT_TRUE(Dialog()->QueryStatus().isHidden());
         EXPECT_EQ(Selected(), 0);
       })},
       Click(Button('butn', 1))});
  EXPECT_EQ(Dialog(), nullptr);
  const uint32_t expected[10] = {kB, kC, kB, 0, 0, 0, 0, 0, 0, 0};
  for (uint32_t n = 0; n < 10; ++n) EXPECT_EQ(Word(kIRCodeWords + n), expected[n]) << n;
  EXPECT_EQ(Word(kIRModeWord), 0u);  // obeying the remote again
  const std::vector<uint32_t> file = box->FlashFile(kIRFlashFile);
  ASSERT_EQ(file.size(), 11u);
  EXPECT_EQ(file[0], 0u);  // the mode, then the ten codes
  for (uint32_t n = 0; n < 10; ++n) EXPECT_EQ(file[1 + n], expected[n]) << n;
  ASSERT_NE(SheetWindow(), nullptr);  // the sheet stays
}

TEST_F(FrontPanelTest, CancelLeavesTheBoxsCodesAndItsRemoteSetting) {
  for (uint32_t n = 0; n < 10; ++n) SetWord(kIRCodeWords + n, 0x100 + n);
  SetWord(kIRModeWord, 2);  // not obeyed
  OpenSheet();
  Run({Click(At(Control(sheet, 'EDIR', 0))),
       {Call([&] {
         ASSERT_NE(Dialog(), nullptr);
         EXPECT_EQ(Code(3), "00000103");
       })},
       Click(Cell(true)), Remote(0x77), Remote(0x78),
       {Call([&] { EXPECT_EQ(Code(1), "00000078"); })},
       Click(Button('butn', 2))});
  EXPECT_EQ(Dialog(), nullptr);
  for (uint32_t n = 0; n < 10; ++n) EXPECT_EQ(Word(kIRCodeWords + n), 0x100 + n) << n;
  EXPECT_EQ(Word(kIRModeWord), 2u);
  EXPECT_TRUE(box->FlashFile(kIRFlashFile).empty());

  // A scripted answer ends the dialog as it opens; the opening is logged.
  vxo::answers::ClearOpenings();
  vxo::answers::Answer cancel;
  cancel.kind = vxo::answers::Answer::kCancel;
  vxo::answers::Push(cancel);
  SetWord(kIRModeWord, 0);
  EXPECT_TRUE(QVLaunchIRPrefsController(unit->QueryUniqueID()));
  ASSERT_EQ(vxo::answers::Openings().size(), 1u);
  EXPECT_EQ(vxo::answers::Openings()[0].rfind("App-modal window opened: Infrared Remote Codes", 0), 0u)
      << vxo::answers::Openings()[0];
  EXPECT_EQ(Word(kIRModeWord), 0u);
  EXPECT_TRUE(box->FlashFile(kIRFlashFile).empty());
  // No such box: nothing shows, and that is no failure.
  EXPECT_TRUE(QVLaunchIRPrefsController(0x7777));
  EXPECT_EQ(vxo::answers::Openings().size(), 1u);
}

}  // namespace
