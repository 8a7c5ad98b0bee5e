/*
 * Plays scripted mouse, key and wheel steps into a widget host and records what it draws and
 * reports. Run arms a timer that performs the steps on ticks of the virtual clock; mouse buttons
 * and keys become queued events, which Run's loop takes through Wait and hands to gWindowServer,
 * while wheel steps go straight to the window's event target. BenchWindow turns the window's calls
 * into host calls on the bench. Widgets draw into fBacking, and BoundedFlush copies that to the
 * window. The clock, the event state and the focused window are global, so the constructor takes
 * them over and the destructor gives them up.
 */
#include "widgets/tests/bench/WidgetBench.h"

#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <set>

#include "framework/TWindManager.h"
#include "platform/carbon/Appearance.h"
#include "platform/carbon/CarbonEvents.h"
#include "platform/carbon/Events.h"
#include "platform/carbon/MacWindows.h"
#include "platform/cf/CFRunLoop.h"
#include "platform/core/Clock.h"
#include "platform/display/Display.h"

namespace vxo::test {

namespace {

// Addresses of the parameters now alive, kept by the constructor and destructor so that NameOf can
// recognise a pointer without reading through it. There is no lock: main thread only.
std::set<const RecordedParameter*>& LiveParameters() {
  static std::set<const RecordedParameter*> live;
  return live;
}

// Six significant digits and no trailing zeros: 1.0 gives "1", 0.25 gives "0.25", 1234567 gives
// "1.23457e+06". Expected journal lines must be written the same way.
std::string Format(double value) {
  char text[64];
  std::snprintf(text, sizeof text, "%g", value);
  return text;
}

// Where the event carries them, as the platform's wheel events do.
constexpr EventParamType kTypeQDPoint = 'QDpt', kTypeLong = 'long', kTypeModifiers = 'magn';

}  // namespace

// ---- RecordedParameter

RecordedParameter::RecordedParameter(Journal& journal, const std::string& name) : fJournal(journal), fName(name) {
  LiveParameters().insert(this);
}

RecordedParameter::~RecordedParameter() { LiveParameters().erase(this); }

// The cast is unchecked, so data must be the address of a RecordedParameter that is still alive.
void RecordedParameter::Helper(void* data, double value) {
  auto* p = static_cast<RecordedParameter*>(data);
  p->fValues.push_back(value);
  p->fJournal.Add(p->fName + " = " + Format(value));
}

// Values go to their own parameters, but the joined line goes to the journal of the last one, so
// parameters reported together should share a journal. Values 1 and 0.5 for a and b give "multi a
// = 1, b = 0.5"; a count of 0 writes nothing.
void RecordedParameter::MultiHelper(long count, void** data, double* values) {
  std::string line = "multi";
  Journal* journal = nullptr;
  for (long i = 0; i < count; ++i) {
    auto* p = static_cast<RecordedParameter*>(data[i]);
    p->fValues.push_back(values[i]);
    line += (i == 0 ? " " : ", ") + p->fName + " = " + Format(values[i]);
    journal = &p->fJournal;
  }
  if (journal != nullptr) journal->Add(line);
}

// ---- steps

BenchStep Press(KDXPoint where, UInt16 modifiers) { return BenchStep{BenchStep::kPress, where, modifiers}; }
BenchStep MoveMouse(KDXPoint where, UInt16 modifiers) { return BenchStep{BenchStep::kMove, where, modifiers}; }
BenchStep ReleaseAt(KDXPoint where, UInt16 modifiers) { return BenchStep{BenchStep::kRelease, where, modifiers}; }
BenchStep QuickClick(KDXPoint where, UInt16 modifiers) { return BenchStep{BenchStep::kClick, where, modifiers}; }

// The point stays at its default because PerformStep gives key events the mouse's current place
// instead.
BenchStep Key(UInt8 keyCode, UInt8 charCode, UInt16 modifiers) {
  BenchStep s{BenchStep::kKey, KDXPoint(), modifiers};
  s.keyCode = keyCode;
  s.charCode = charCode;
  return s;
}

BenchStep Wheel(KDXPoint where, SInt32 delta, UInt16 modifiers, UInt16 axis) {
  BenchStep s{BenchStep::kWheel, where, modifiers};
  s.delta = delta;
  s.axis = axis;
  return s;
}

// StepTimer counts down only while ticks is above 1, so Wait(0) and Wait(1) both take one tick.
// Wait(3) goes 3, 2, 1 over two firings and is passed at the third.
BenchStep Wait(UInt32 ticks) {
  BenchStep s{BenchStep::kWait, KDXPoint()};
  s.ticks = ticks;
  return s;
}

// ---- the bench's window: its content is the host

class WidgetBench::BenchWindow : public TWind {
 public:
  BenchWindow(WidgetBench* bench, const KDXRect& place) : fBench(bench) {
    // A Pascal string: the length byte 5, then the text. The literal is split because B and e are
    // hex digits and would otherwise be read as part of the \x escape.
    const unsigned char title[] = "\x05" "Bench";
    NewWindow(Rect(place), 0, 1, 0, title, 0, kKDXInFront);
    const EventTypeSpec wheel{kEventClassMouse, kEventMouseWheelMoved};
    // The handler gets this window as a raw pointer, so the destructor has to remove it before the
    // window goes.
    InstallWindowEventHandler(GetWindowRef(), WheelHandler, 1, &wheel, this, &fWheelHandler);
  }
  ~BenchWindow() override {
    if (fWheelHandler != nullptr) RemoveEventHandler(fWheelHandler);
  }
  // Widget index 0 is a hit, hence the test for >= 0. The window is told just hit or miss (1 or
  // -1); the index itself stays in fLastHit for LastHit to answer.
  short HandleHitTest(const KDXPoint& local) override {
    fBench->fLastHit = fBench->HitTestWidgets(this, local);
    return fBench->fLastHit >= 0 ? 1 : -1;
  }
  int HandleKeyDown(long message, short modifiers) override {
    return fBench->HandleWidgetKeyDown(message, modifiers) ? 1 : 0;
  }
  int DoSetMouseCursor(KDXPoint& local) override { return fBench->SetCursor(local) ? 1 : 0; }
  // Copies the buffer as it stands and redraws no widget, so a change shows here only once it has
  // been drawn into fBacking.
  void DrawContent() override { fBench->BoundedFlush(fBench->fBounds); }
  void Idle() override { fBench->IdleWidgets(); }

 private:
  static OSStatus WheelHandler(EventHandlerCallRef, EventRef event, void* self) {
    auto* window = static_cast<BenchWindow*>(self);
    Point where{0, 0};
    UInt16 axis = 1;
    SInt32 delta = 0;
    UInt32 modifiers = 0;
    GetEventParameter(event, kEventParamMouseLocation, kTypeQDPoint, nullptr, sizeof where, nullptr, &where);
    GetEventParameter(event, kEventParamMouseWheelAxis, typeMouseWheelAxis, nullptr, sizeof axis, nullptr, &axis);
    GetEventParameter(event, kEventParamMouseWheelDelta, kTypeLong, nullptr, sizeof delta, nullptr, &delta);
    GetEventParameter(event, kEventParamKeyModifiers, kTypeModifiers, nullptr, sizeof modifiers, nullptr, &modifiers);
    const KDXRect place = window->fBench->fPlace;
    // Global to host coordinates, the reverse of Global(): with the window at top 60, left 40, a
    // wheel at h 50, v 75 lands at (10, 15).
    const KDXPoint local(where.h - place.left, where.v - place.top);
    window->fBench->fLastHit = window->fBench->HitTestWidgetsWheel(local, long(modifiers), axis, delta, false);
    // Answers noErr whether or not a widget took the wheel, so the event counts as handled and
    // goes no further.
    return noErr;
  }

  WidgetBench* fBench;
  EventHandlerRef fWheelHandler = nullptr;
};

// ---- WidgetBench

WidgetBench::WidgetBench(SInt32 width, SInt32 height, const RGBColor& neutral, SInt32 top, SInt32 left)
    : fNeutral(neutral),
      fPlace(top, left, left + width, top + height),
      fFolder("bench"),
      fWasVirtual(vxo::clock::IsVirtual()) {
  // Display, clock and event queue are set up before the window is made, so that its creation
  // already runs under them.
  setenv("VXO_DISPLAY", "headless", 1);
  vxo::clock::UseVirtualClock(true);
  vxo::events::Reset();
  // The rectangle arguments run top, left, right, bottom. A 200 by 100 bench at the default place
  // has fPlace (60, 40, 240, 160) and fBounds (0, 0, 200, 100).
  fBounds = KDXRect(0, 0, width, height);
  fWindow = std::make_unique<BenchWindow>(this, fPlace);
  gWindowServer.SetFocusedWindow(fWindow.get());

  // The buffer needs the window's port as its target, so it comes after the window. Painting it
  // neutral and flushing once makes both pixel probes read the neutral colour before any widget
  // has drawn.
  fBacking = std::make_unique<KDXFastOffscreen>(fBounds, fBounds, SInt16(32));
  fBacking->Target(GetWindowPort(fWindow->GetWindowRef()));
  fBacking->Focus();
  RGBForeColor(&fNeutral);
  const Rect all = fBounds;
  PaintRect(&all);
  fBacking->Unfocus();
  fBacking->FlushAt(fBounds, fBounds);
}

// Order matters: widgets go while window and buffer still exist, and the focus is dropped before
// the window it points to is freed. Resetting the events keeps leftovers from reaching the next
// bench. fWasVirtual was read before the constructor switched the clock, so an outer virtual clock
// stays on.
WidgetBench::~WidgetBench() {
  // The host that builds widgets deletes them.
  while (fNumberWidgets > 0) RemoveNthWidget(fNumberWidgets - 1);
  if (gWindowServer.GetFocusedWindow() == fWindow.get()) gWindowServer.SetFocusedWindow(nullptr);
  fWindow.reset();
  fBacking.reset();
  vxo::events::Reset();
  vxo::clock::UseVirtualClock(fWasVirtual);
}

// Buffer and window content share one coordinate system, so the clipped rectangle serves as source
// and destination: 90 to 120 across a 100 wide host copies 90 to 100. A flush refused while frozen
// is not remembered; Thaw makes up for it by drawing everything.
void WidgetBench::BoundedFlush(const KDXRect& r) {
  if (IsFrozen()) return;
  const KDXRect s = r & fBounds;
  if (!s.IsEmpty()) fBacking->FlushAt(s, s);
}

// The pointer may belong to something other than a RecordedParameter, so it is looked up by
// address first and read only when found.
std::string WidgetBench::NameOf(void* data) const {
  auto* p = static_cast<const RecordedParameter*>(data);
  return LiveParameters().count(p) != 0 ? p->Name() : "data";
}

void WidgetBench::WidgetTouched(long n) { fJournal.Add("WidgetTouched " + std::to_string(n)); }
void WidgetBench::WidgetUntouched(long n) { fJournal.Add("WidgetUntouched " + std::to_string(n)); }
void WidgetBench::GenericParameterTouch(void* data) { fJournal.Add("GenericParameterTouch " + NameOf(data)); }
void WidgetBench::GenericParameterRelease(void* data) { fJournal.Add("GenericParameterRelease " + NameOf(data)); }

void WidgetBench::DrawAll() {
  FocusBacking();
  DrawWidgets();
  UnfocusBacking();
  Flush();
}

// Unfreeze comes first, since BoundedFlush copies nothing while the host is frozen.
void WidgetBench::Thaw() {
  Unfreeze();
  DrawAll();
}

KDXRect WidgetBench::PlaceOnDesktop() const { return fPlace; }

// Reads the buffer, where ScreenPixel reads the window; a difference between the two shows drawing
// that has not been flushed. Coordinates are narrowed to 16 bits.
UInt32 WidgetBench::BackingPixel(SInt32 h, SInt32 v) {
  return vxo::qd::PortPixel(fBacking->GetTheGWorld(), SInt16(h), SInt16(v));
}

UInt32 WidgetBench::ScreenPixel(SInt32 h, SInt32 v) {
  return vxo::qd::PortPixel(GetWindowPort(fWindow->GetWindowRef()), SInt16(h), SInt16(v));
}

// Sets the theme brush on a throwaway one-pixel port and reads back the colour it left there. The
// caller's port is made current again before the temporary one is disposed of, so the current port
// does not dangle. RGB keeps the high byte of each channel: 0xD000 becomes 0xD0.
UInt32 WidgetBench::ThemeBackground() {
  GrafPtr saved = nullptr;
  GetPort(&saved);
  CGrafPtr port = vxo::qd::NewOffscreenPort(Rect{0, 0, 1, 1});
  SetPort(port);
  SetThemeBackground(kThemeBrushDialogBackgroundActive, 32, true);
  RGBColor back;
  GetBackColor(&back);
  SetPort(saved);
  vxo::qd::DisposeOffscreenPort(port);
  return RGB(back);
}

// The file lives in fFolder, so use the returned path while the bench is alive.
std::string WidgetBench::Snapshot(const std::string& name) {
  const std::string path = fFolder / (name + ".png");
  return vxo::display::WriteSnapshot(path.c_str()) ? path : std::string();
}

int WidgetBench::RunCheck(const std::string& script, const std::vector<std::string>& args, std::string* output) {
  // CTest names the source root; a test program run by hand uses the one it was built from.
  const char* set = std::getenv("VXO_SOURCE_ROOT");
  const std::string root = set != nullptr ? set : VXO_BENCH_SOURCE_ROOT;
  std::string command = "VXO_SOURCE_ROOT='" + root + "' /usr/bin/python3 '" + root + "/" + script + "'";
  for (const std::string& a : args) command += " '" + a + "'";
  // The place is appended after the caller's arguments, so a script finds it in its last four.
  // Joining stderr to stdout puts a Python traceback into output too.
  command += " " + std::to_string(fPlace.top) + " " + std::to_string(fPlace.left) + " " +
             std::to_string(fPlace.bottom) + " " + std::to_string(fPlace.right) + " 2>&1";
  std::string text;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return -1;
  char buffer[512];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) text.append(buffer, n);
  // Called after the pipe has been read to its end; it waits for the shell and yields its status.
  // An answer of -1 means that the pipe did not open or the shell did not exit normally.
  const int status = pclose(pipe);
  if (output != nullptr) *output = text;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

// Point lists v before h, KDXPoint h before v: local (10, 15) at the default place becomes v 75, h
// 50.
Point WidgetBench::Global(const KDXPoint& local) const {
  return Point{SInt16(fPlace.top + local.v), SInt16(fPlace.left + local.h)};
}

void WidgetBench::PerformStep(const BenchStep& step) {
  const Point where = Global(step.where);
  switch (step.kind) {
    case BenchStep::kPress:
      vxo::events::InjectEvent(EventRecord{mouseDown, 0, 0, where, step.modifiers});
      break;
    // Queues nothing. Tracking loops see the new position by asking for it; with mouse-moved
    // events on, Wait's region reports it, and the modifiers are set first so that they are in
    // place by then.
    case BenchStep::kMove:
      if (fMouseMovedEvents) vxo::events::SetModifiers(step.modifiers);
      vxo::events::SetMousePosition(where);
      break;
    case BenchStep::kRelease:
      vxo::events::InjectEvent(EventRecord{mouseUp, 0, 0, where, step.modifiers});
      break;
    case BenchStep::kClick:
      vxo::events::InjectEvent(EventRecord{mouseDown, 0, 0, where, step.modifiers});
      vxo::events::InjectEvent(EventRecord{mouseUp, 0, 0, where, step.modifiers});
      break;
    case BenchStep::kKey: {
      // The key code sits above the character code; the shift binds before the bitwise or. With a
      // shift of 8, key code 0x24 and character 0x0D make 0x240D.
      const unsigned long message = (unsigned long)(step.keyCode) << kKeyCodeShift | step.charCode;
      Point mouse;
      GetGlobalMouse(&mouse);
      vxo::events::InjectEvent(EventRecord{keyDown, message, 0, mouse, step.modifiers});
      vxo::events::InjectEvent(EventRecord{keyUp, message, 0, mouse, step.modifiers});
      break;
    }
    case BenchStep::kWheel: {
      EventRef e = nullptr;
      if (CreateEvent(nullptr, kEventClassMouse, kEventMouseWheelMoved, 0, kEventAttributeUserEvent, &e) != noErr)
        break;
      // Copies in the exact types WheelHandler reads: it asks for four bytes of modifiers, while
      // the step holds two. Names and types of these parameters must match on both sides.
      const UInt16 axis = step.axis;
      const SInt32 delta = step.delta;
      const UInt32 modifiers = step.modifiers;
      SetEventParameter(e, kEventParamMouseLocation, kTypeQDPoint, sizeof where, &where);
      SetEventParameter(e, kEventParamMouseWheelAxis, typeMouseWheelAxis, sizeof axis, &axis);
      SetEventParameter(e, kEventParamMouseWheelDelta, kTypeLong, sizeof delta, &delta);
      SetEventParameter(e, kEventParamKeyModifiers, kTypeModifiers, sizeof modifiers, &modifiers);
      vxo::events::SetMousePosition(where);
      // Sent directly, not queued, so WheelHandler has run and fLastHit is set when this returns.
      SendEventToEventTarget(e, GetWindowEventTarget(fWindow->GetWindowRef()));
      ReleaseEvent(e);
      break;
    }
    case BenchStep::kWait:
      break;
  }
}

void WidgetBench::StepTimer(CFRunLoopTimerRef timer, void* info) {
  auto* bench = static_cast<WidgetBench*>(info);
  // The timer can fire once more after the last step, before Run invalidates it; it is then left
  // unarmed.
  if (bench->fNextStep >= bench->fSteps.size()) return;
  BenchStep& step = bench->fSteps[bench->fNextStep];
  if (step.kind == BenchStep::kWait && step.ticks > 1) {
    // Counts down in the bench's own copy of the script, so the caller's steps stay as they were.
    --step.ticks;
  } else {
    // Advanced before the step is performed, so that whatever the step sets going sees it as
    // taken.
    ++bench->fNextStep;
    bench->PerformStep(step);
  }
  vxo::cf::TimerSetNextFireHostTime(timer, vxo::clock::Now() + vxo::clock::kNanosPerTick);
}

// Steps come from a timer because handling a press may not return until the release: the widget's
// tracking loop runs inside HandleEvent, and the timer, added in the common modes, keeps feeding
// it moves and the release. Do not call Run from within a step, since it replaces fSteps and
// fNextStep.
void WidgetBench::Run(const std::vector<BenchStep>& steps) {
  fSteps = steps;
  fNextStep = 0;
  CFRunLoopTimerContext context{0, this, nullptr, nullptr, nullptr};
  // Re-armed one tick ahead at every firing (the interval only keeps it
  // from ending after its first).
  CFRunLoopTimerRef timer =
      CFRunLoopTimerCreate(nullptr, CFAbsoluteTimeGetCurrent() + 1e9, 1e9, 0, 0, StepTimer, &context);
  vxo::cf::TimerSetNextFireHostTime(timer, vxo::clock::Now() + vxo::clock::kNanosPerTick);
  CFRunLoopAddTimer(CFRunLoopGetMain(), timer, kCFRunLoopCommonModes);
  // Ends once the last step has been performed, which may leave its events queued; the Pump at the
  // end handles those. An empty script goes straight there.
  while (fNextStep < fSteps.size()) {
    EventRecord e;
    if (Wait(e, 1)) gWindowServer.HandleEvent(e);
  }
  // The timer holds a raw pointer to the bench, so it must be stopped before Run returns.
  CFRunLoopTimerInvalidate(timer);
  CFRelease(timer);
  Pump();
}

// The release follows one tick after the press, unlike QuickClick, so a tracking loop can start
// with the button still down.
void WidgetBench::Click(KDXPoint where, UInt16 modifiers) {
  Run({Press(where, modifiers), ReleaseAt(where, modifiers)});
}

// The limit of 1000 events ends the loop even when handling events keeps producing new ones.
void WidgetBench::Pump() {
  EventRecord e;
  for (int i = 0; i < 1000 && Wait(e, 0); ++i) gWindowServer.HandleEvent(e);
}

bool WidgetBench::Wait(EventRecord& e, UInt32 sleep) {
  if (!fMouseMovedEvents) return WaitNextEvent(everyEvent, &e, sleep, nullptr);
  // The console's loop: a region around the mouse asks for mouse-moved events.
  Point mouse;
  // The region is the single pixel under the mouse, taken afresh for this wait: at h 50, v 75 it
  // spans 50 to 51 and 75 to 76, so a move of one pixel leaves it.
  GetGlobalMouse(&mouse);
  RgnHandle region = NewRgn();
  SetRectRgn(region, mouse.h, mouse.v, SInt16(mouse.h + 1), SInt16(mouse.v + 1));
  const bool got = WaitNextEvent(everyEvent, &e, sleep, region);
  DisposeRgn(region);
  return got;
}

}  // namespace vxo::test
