/*
 * Sets up a headless desktop on virtual time and gives window tests ways to feed it input and
 * examine the result. A WindowDesk must exist before the test opens windows, since its constructor
 * selects the display and clears the events. Input then goes in through the event queue and Pump,
 * or straight to a window's event target through SendWheel and SendWindowEvent. Results come back
 * as port pixels, as PNG snapshots judged by a Python script, or as lines that RecordingWidget
 * appends to the caller's log.
 */
#include "widgets/tests/WindowDesk.h"

#include <cairo.h>
#include <sys/wait.h>

#include <cstdio>
#include <cstdlib>

#include "framework/TWindManager.h"
#include "platform/carbon/Controls.h"
#include "platform/carbon/Events.h"
#include "platform/carbon/MacWindows.h"
#include "platform/carbon/Resources.h"
#include "platform/core/Clock.h"
#include "platform/display/Display.h"
#include "widgets/KDXWidgetHost.h"

namespace vxo::test {

// fWasVirtual is read in the initialiser list, before the body switches the clock, so the
// destructor can restore the earlier mode. The environment variable is not restored.
WindowDesk::WindowDesk(const std::string& prefix) : fFolder(prefix), fWasVirtual(vxo::clock::IsVirtual()) {
  setenv("VXO_DISPLAY", "headless", 1);
  vxo::clock::UseVirtualClock(true);
  vxo::events::Reset();
}

// Events are cleared while the clock is still virtual, so none queued by this test reaches the
// next one. fFolder is destroyed only after this body.
WindowDesk::~WindowDesk() {
  vxo::events::Reset();
  vxo::clock::UseVirtualClock(fWasVirtual);
}

std::string WindowDesk::Snapshot(const std::string& name) {
  const std::string path = fFolder / (name + ".png");
  return vxo::display::WriteSnapshot(path.c_str()) ? path : std::string();
}

// Builds a shell command, collects what it prints and returns its exit code. The result is -1 when
// the pipe can't be opened, which leaves output untouched, or when the command did not exit
// normally.
int WindowDesk::RunCheck(const std::vector<std::string>& args, std::string* output) {
  // CTest names the source root; a test program run by hand uses the one it was built from.
  const char* set = std::getenv("VXO_SOURCE_ROOT");
  const std::string root = set != nullptr ? set : VXO_WINDOWS_SOURCE_ROOT;
  std::string command = "VXO_SOURCE_ROOT='" + root + "' /usr/bin/python3 '" + root +
                        "/src/widgets/tests/windows_check.py'";
  for (const std::string& a : args) command += " '" + a + "'";
  // Error output joins the same pipe, so a Python traceback ends up in the text a failing test
  // prints.
  command += " 2>&1";
  std::string text;
  FILE* pipe = popen(command.c_str(), "r");
  if (pipe == nullptr) return -1;
  char buffer[512];
  size_t n;
  while ((n = std::fread(buffer, 1, sizeof buffer, pipe)) > 0) text.append(buffer, n);
  // The pipe has been read to its end by now, so the command can't be stuck on a full pipe while
  // pclose waits for it.
  const int status = pclose(pipe);
  if (output != nullptr) *output = text;
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

bool WindowDesk::OpenResources(const std::string& name, const std::string& text) {
  const std::string path = fFolder / (name + ".rsrc.txt");
  return WriteFile(path, text) && vxo::OpenResourceFile(path.c_str()) != -1;
}

// Stops at the first call that finds no event. The limit of 1000 ends the loop even if handling an
// event keeps queueing new ones.
void WindowDesk::Pump() {
  EventRecord e;
  for (int i = 0; i < 1000 && WaitNextEvent(everyEvent, &e, 0, nullptr); ++i) gWindowServer.HandleEvent(e);
}

// Paints the image in memory, encodes it as PNG and spells the bytes out in hex. For id 128, 3
// wide and 2 high, the text starts with resource 'PICT' 128, then "u16 0", "i16 0 0 2 3" (height
// before width) and "hex 89 50 4e 47".
std::string PictureResourceText(SInt16 id, int width, int height, const std::function<UInt32(int, int)>& colour) {
  cairo_surface_t* image = cairo_image_surface_create(CAIRO_FORMAT_RGB24, width, height);
  cairo_surface_flush(image);
  auto* px = reinterpret_cast<UInt32*>(cairo_image_surface_get_data(image));
  // Cairo gives the stride in bytes and may pad rows, so rows are stepped by stride / 4 pixels,
  // not by width.
  const int stride = cairo_image_surface_get_stride(image) / 4;
  for (int y = 0; y < height; ++y)
    for (int x = 0; x < width; ++x) px[y * stride + x] = 0xFF000000u | colour(x, y);
  // Needed after writing pixels directly, so that cairo does not rely on anything it cached about
  // the surface.
  cairo_surface_mark_dirty(image);
  std::string png;
  cairo_surface_write_to_png_stream(
      image,
      [](void* closure, const unsigned char* data, unsigned int length) {
        // Cairo hands over the PNG in pieces, so each call appends.
        static_cast<std::string*>(closure)->append(reinterpret_cast<const char*>(data), length);
        return CAIRO_STATUS_SUCCESS;
      },
      &png);
  cairo_surface_destroy(image);
  std::string text = "resource 'PICT' " + std::to_string(id) + "\nu16 0\ni16 0 0 " + std::to_string(height) + " " +
                     std::to_string(width) + "\nhex";
  // Room for a space, two hex digits and the terminating zero.
  char byte[4];
  for (unsigned char b : png) {
    std::snprintf(byte, sizeof byte, " %02x", b);
    text += byte;
  }
  return text + "\nend\n";
}

UInt32 WindowPixel(TWind* window, SInt32 h, SInt32 v) {
  return vxo::qd::PortPixel(GetWindowPort(window->GetWindowRef()), SInt16(h), SInt16(v));
}

KDXPoint ContentOrigin(TWind* window) {
  KDXRect content;
  window->QueryWindowPhysicalBounds(content);
  return KDXPoint(content.left, content.top);
}

OSStatus SendWheel(TWind* window, const WheelStep& step) {
  EventRef e = nullptr;
  if (CreateEvent(nullptr, kEventClassMouse, kEventMouseWheelMoved, 0, kEventAttributeUserEvent, &e) != noErr)
    return paramErr;
  // Point holds v before h, while HIPoint holds x before y, so the two branches fill their fields
  // in opposite order.
  if (step.asQDPoint) {
    const Point where{SInt16(step.global.v), SInt16(step.global.h)};
    SetEventParameter(e, kEventParamMouseLocation, typeQDPoint, sizeof where, &where);
  } else {
    // The 0.75 exposes rounding: 100 is sent as 100.75, which truncates to 100 but would round to
    // 101.
    const HIPoint where{float(step.global.h) + 0.75f, float(step.global.v) + 0.75f};  // truncated on the way
    SetEventParameter(e, kEventParamMouseLocation, typeHIPoint, sizeof where, &where);
  }
  WindowRef w = window->GetWindowRef();
  SetEventParameter(e, kEventParamWindowRef, typeWindowRef, sizeof w, &w);
  SetEventParameter(e, kEventParamKeyModifiers, typeUInt32, sizeof step.modifiers, &step.modifiers);
  SetEventParameter(e, kEventParamMouseWheelAxis, typeMouseWheelAxis, sizeof step.axis, &step.axis);
  SetEventParameter(e, kEventParamMouseWheelDelta, typeSInt32, sizeof step.delta, &step.delta);
  // A negative value leaves the parameter out altogether, which a handler can tell apart from one
  // sent as false.
  if (step.inverted >= 0) {
    const Boolean inverted = step.inverted != 0;
    SetEventParameter(e, kEventParamDirectionInverted, typeBoolean, sizeof inverted, &inverted);
  }
  // The handlers run inside this call, so the event can be released right after it.
  const OSStatus status = SendEventToEventTarget(e, GetWindowEventTarget(w));
  ReleaseEvent(e);
  return status;
}

OSStatus SendWindowEvent(TWind* window, UInt32 eventClass, UInt32 kind) {
  EventRef e = nullptr;
  if (CreateEvent(nullptr, eventClass, kind, 0, kEventAttributeNone, &e) != noErr) return paramErr;
  WindowRef w = window->GetWindowRef();
  SetEventParameter(e, kEventParamDirectObject, typeWindowRef, sizeof w, &w);
  const OSStatus status = SendEventToEventTarget(e, GetWindowEventTarget(w));
  ReleaseEvent(e);
  return status;
}

// The log is borrowed and must outlive the widget. Widgets sharing one log show their order
// relative to each other.
RecordingWidget::RecordingWidget(const KDXRect& bounds, KDXWidgetHost* host, std::vector<std::string>* log,
                                 const std::string& name, bool focusable)
    : KDXWidget(bounds, KDXString(name.c_str()), host), fLog(log), fTag(name), fFocusable(focusable) {}

// The focus flag is logged as it stands when the click arrives, which shows whether focus was
// given before the hit test.
bool RecordingWidget::HitTest(TWind*, const KDXPoint& p) {
  if (!WouldHit(p)) return false;
  fLog->push_back(fTag + " hit " + std::to_string(p.h) + " " + std::to_string(p.v) + " focus " +
                  std::to_string(fHasKeyboardFocus));
  return true;
}

// A refused step logs nothing; clearing fTakesWheel makes the widget refuse steps even inside its
// bounds.
bool RecordingWidget::HitTestWheel(const KDXPoint& p, long modifiers, long axis, long delta, bool inverted) {
  if (!fTakesWheel || !WouldHit(p)) return false;
  fLog->push_back(fTag + " wheel " + std::to_string(p.h) + " " + std::to_string(p.v) + " modifiers " +
                  std::to_string(modifiers) + " axis " + std::to_string(axis) + " delta " + std::to_string(delta) +
                  " inverted " + std::to_string(inverted ? 1 : 0));
  return true;
}

// The checks come before the log entry, so a "draw" line means the widget was enabled, visible and
// in a host that was not frozen.
void RecordingWidget::Draw() {
  if (!fDrawingEnabled || !fVisible || fOwner == nullptr || fOwner->IsFrozen()) return;
  fLog->push_back(fTag + " draw");
  KDXWidget::Draw();
}

void RecordingWidget::Idle() { fLog->push_back(fTag + " idle"); }

}  // namespace vxo::test
