// What the tests of the widget windows, hosts and panes share: the
// headless desktop on the virtual clock with a temporary folder, desktop
// snapshots and the Python checks run over them (windows_check.py), the
// pixels of a window's port, wheel events sent to a window as the
// platform sends them, a recording widget, and resource text opened as a
// resource file. Test threads (the main thread) only.
#pragma once

#include <functional>
#include <string>
#include <vector>

#include "framework/TWind.h"
#include "platform/carbon/CarbonEvents.h"
#include "tests/support/VXOTestSupport.h"
#include "widgets/KDXWidget.h"

namespace vxo::test {

class WindowDesk {
 public:
  explicit WindowDesk(const std::string& prefix);
  ~WindowDesk();
  WindowDesk(const WindowDesk&) = delete;
  WindowDesk& operator=(const WindowDesk&) = delete;

  TempFolder& Folder() { return fFolder; }
  // Writes the desktop as NAME.png into the folder; its path, "" on failure.
  std::string Snapshot(const std::string& name);
  // Runs src/widgets/tests/windows_check.py with the arguments; its exit
  // status (0: the check held), what it printed in output.
  int RunCheck(const std::vector<std::string>& args, std::string* output);
  // Opens resource text (written into the folder as NAME.rsrc.txt) as a
  // resource file on top of the chain; false when it does not open.
  bool OpenResources(const std::string& name, const std::string& text);
  // Hands the queued events to the window manager.
  static void Pump();

 private:
  TempFolder fFolder;
  bool fWasVirtual;
};

// Resource text of a 'PICT' of our kind (size, frame {0, 0, height,
// width}, then a PNG) whose pixel (x, y) is colour(x, y), 0xRRGGBB.
std::string PictureResourceText(SInt16 id, int width, int height, const std::function<UInt32(int, int)>& colour);

// The pixel of a window's port at local (h, v), 0xRRGGBB.
UInt32 WindowPixel(TWind* window, SInt32 h, SInt32 v);
// The content's top-left on the desktop.
KDXPoint ContentOrigin(TWind* window);

// A wheel event as the platform makes it, sent to the window's target:
// the location a global point (as an HIPoint, or as a QuickDraw point),
// the window, the modifiers, the axis, the delta and, when given, the
// inverted flag. What the handlers answered.
struct WheelStep {
  KDXPoint global;
  SInt32 delta = 1;
  UInt16 axis = 1;
  UInt32 modifiers = 0;
  int inverted = -1;  // -1: no 'diri' parameter
  bool asQDPoint = false;
};
OSStatus SendWheel(TWind* window, const WheelStep& step);
// An event of that class and kind with the window as direct object.
OSStatus SendWindowEvent(TWind* window, UInt32 eventClass, UInt32 kind);

// A widget that records what reaches it ("hit H V focus F", "wheel H V
// modifiers M axis A delta D inverted I", "draw", "idle") and takes the
// click or wheel step only inside its bounds; it may take the keyboard
// focus when focusable.
class RecordingWidget : public KDXWidget {
 public:
  RecordingWidget(const KDXRect& bounds, KDXWidgetHost* host, std::vector<std::string>* log,
                  const std::string& name = "w", bool focusable = false);
  bool CanFocus() override { return fFocusable; }
  bool HitTest(TWind* window, const KDXPoint& p) override;
  bool HitTestWheel(const KDXPoint& p, long modifiers, long axis, long delta, bool inverted) override;
  void Draw() override;
  void Idle() override;

  std::vector<std::string>* fLog;
  std::string fTag;
  bool fFocusable;
  bool fTakesWheel = true;
};

}  // namespace vxo::test
