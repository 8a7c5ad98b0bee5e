// The widget bench: a widget host on a 32-bit offscreen buffer of a given
// size and neutral colour, in a window of its own on the headless desktop,
// for tests that drive widgets as a user does and look at what they draw.
// It offers
//   - probes: a pixel as drawn into the buffer and as it reached the window;
//   - snapshots: the desktop written as a PNG by the display's snapshot
//     writer into a temporary folder of the test's own, with the window's
//     place on it, and Python checks run over such files;
//   - scripted input: press, moves, release, keys and wheel steps, one step
//     per tick of the virtual clock, through the Event Manager (injected
//     events) and the window's event target (wheel), while the widgets'
//     tracking loops run;
//   - a journal: the host's touch and release hooks and every recording
//     listener write one line each into it, in order.
// The bench turns the virtual clock on for its life and deletes the widgets
// left in it when it goes. Test threads (the main thread) only.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "framework/KDXFastOffscreen.h"
#include "framework/TWind.h"
#include "platform/cf/CFRunLoop.h"
#include "tests/support/VXOTestSupport.h"
#include "widgets/KDXWidget.h"
#include "widgets/KDXWidgetHost.h"

namespace vxo::test {

// Lines in the order things were reported.
class Journal {
 public:
  void Add(const std::string& line) { fLines.push_back(line); }
  const std::vector<std::string>& Lines() const { return fLines; }
  void Clear() { fLines.clear(); }

 private:
  std::vector<std::string> fLines;
};

// A parameter a control is bound to: give its address as the widget's
// generic-parameter data and Helper as the helper; each report writes
// "NAME = VALUE" into the journal ("%g") and keeps the value.
class RecordedParameter {
 public:
  RecordedParameter(Journal& journal, const std::string& name);
  ~RecordedParameter();
  RecordedParameter(const RecordedParameter&) = delete;
  RecordedParameter& operator=(const RecordedParameter&) = delete;
  static void Helper(void* data, double value);
  // Several at once: each data must be a RecordedParameter; one line
  // "multi NAME = VALUE, NAME = VALUE" for the call.
  static void MultiHelper(long count, void** data, double* values);
  const std::string& Name() const { return fName; }
  const std::vector<double>& Values() const { return fValues; }

 private:
  Journal& fJournal;
  std::string fName;
  std::vector<double> fValues;
};

// One step of a script. Points are in the host's coordinates.
struct BenchStep {
  enum Kind { kPress, kMove, kRelease, kClick, kKey, kWheel, kWait };
  Kind kind;
  KDXPoint where;
  UInt16 modifiers = 0;
  UInt8 keyCode = 0, charCode = 0;  // keys
  UInt16 axis = 1;                  // wheel: 1 vertical, 0 horizontal
  SInt32 delta = 0;                 // wheel steps, positive up or left
  UInt32 ticks = 1;                 // wait
};
BenchStep Press(KDXPoint where, UInt16 modifiers = 0);
BenchStep MoveMouse(KDXPoint where, UInt16 modifiers = 0);
BenchStep ReleaseAt(KDXPoint where, UInt16 modifiers = 0);
// A press and, on the same tick, its release: a quick click whose release
// is already queued when the press is handled.
BenchStep QuickClick(KDXPoint where, UInt16 modifiers = 0);
// A key down (with its modifiers) and, on the same tick, its key up.
BenchStep Key(UInt8 keyCode, UInt8 charCode = 0, UInt16 modifiers = 0);
BenchStep Wheel(KDXPoint where, SInt32 delta, UInt16 modifiers = 0, UInt16 axis = 1);
BenchStep Wait(UInt32 ticks);

// Virtual key codes the scripts use.
enum : UInt8 { kKeyTab = 0x30, kKeyReturn = 0x24, kKeyEnter = 0x4C, kKeyEscape = 0x35 };

class WidgetBench : public KDXWidgetHost {
 public:
  static constexpr RGBColor kNeutral{0xD000, 0xD000, 0xD000};
  // The window's content is the host, at (top, left) on the desktop.
  WidgetBench(SInt32 width, SInt32 height, const RGBColor& neutral = kNeutral, SInt32 top = 60, SInt32 left = 40);
  ~WidgetBench() override;

  // ---- the host
  KDXFastOffscreen* QueryBacking() override { return fBacking.get(); }
  void FocusBacking() override { fBacking->Focus(); }
  void UnfocusBacking() override { fBacking->Unfocus(); }
  using KDXWidgetHost::BoundedFlush;
  // Copies r from the buffer to the window and the screen; not while frozen.
  void BoundedFlush(const KDXRect& r) override;
  void QueryNeutralColor(RGBColor& c) override { c = fNeutral; }
  void WidgetTouched(long n) override;
  void WidgetUntouched(long n) override;
  // Names the data by the RecordedParameter it points to, else "data".
  void GenericParameterTouch(void* data) override;
  void GenericParameterRelease(void* data) override;

  // Every widget drawn (inside the drawing bracket) and flushed, as a
  // window draws its content.
  void DrawAll();
  // Frozen, and thawed again with the widgets drawn.
  void Thaw();

  Journal& Log() { return fJournal; }
  TWind* Window() const { return fWindow.get(); }
  // The host's place on the desktop (global coordinates).
  KDXRect PlaceOnDesktop() const;

  // ---- probes: 0xRRGGBB
  UInt32 BackingPixel(SInt32 h, SInt32 v);
  UInt32 ScreenPixel(SInt32 h, SInt32 v);
  // The colour the theme background erases with.
  static UInt32 ThemeBackground();
  static UInt32 RGB(const RGBColor& c) { return UInt32(c.red >> 8) << 16 | UInt32(c.green >> 8) << 8 | (c.blue >> 8); }

  // ---- snapshots and checks
  // Writes the desktop as NAME.png into the bench's folder; its path, or
  // "" when it could not be written.
  std::string Snapshot(const std::string& name);
  TempFolder& Folder() { return fFolder; }
  // Runs /usr/bin/python3 with the script (a path from the source root)
  // and the arguments, the first of which is usually a snapshot, followed
  // by the host's place as TOP LEFT BOTTOM RIGHT; answers the exit status
  // (0: the check passed) and leaves what it printed in output.
  int RunCheck(const std::string& script, const std::vector<std::string>& args, std::string* output);

  // ---- scripted input
  // Runs the steps, one a tick, handing the events to the window manager
  // as the event loop does, until every step is done and every event
  // handled. The click's widget index is LastHit afterwards.
  void Run(const std::vector<BenchStep>& steps);
  // A press and a release at the point on the next tick.
  void Click(KDXPoint where, UInt16 modifiers = 0);
  short LastHit() const { return fLastHit; }
  // Hands the events already queued to the window manager.
  void Pump();
  // With on, Run and Pump wait as the console's loop does, so that a move
  // of the mouse comes as a mouse-moved event (the widgets' SetCursor),
  // and a move step carries its modifiers, as the display's moves do.
  // Off at first: moves only place the mouse.
  void SetMouseMovedEvents(bool on) { fMouseMovedEvents = on; }

 private:
  class BenchWindow;
  friend class BenchWindow;
  static void StepTimer(CFRunLoopTimerRef timer, void* info);
  void PerformStep(const BenchStep& step);
  // One wait of the loop: an event, or false when none came.
  bool Wait(EventRecord& e, UInt32 sleep);
  Point Global(const KDXPoint& local) const;
  std::string NameOf(void* data) const;

  RGBColor fNeutral;
  KDXRect fPlace;
  TempFolder fFolder;
  bool fWasVirtual;
  Journal fJournal;
  std::unique_ptr<TWind> fWindow;
  std::unique_ptr<KDXFastOffscreen> fBacking;
  std::vector<BenchStep> fSteps;
  size_t fNextStep = 0;
  short fLastHit = -1;
  bool fMouseMovedEvents = false;
};

}  // namespace vxo::test
