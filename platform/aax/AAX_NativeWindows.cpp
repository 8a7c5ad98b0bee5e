#include "platform/aax/AAX_NativeWindows.h"

#include <X11/Xlib.h>

namespace vxo::aax {
namespace {

Display* sDisplay = nullptr;
bool sUnreachable = false;

Display* Connection() {
  if (sDisplay == nullptr && !sUnreachable) {
    sDisplay = XOpenDisplay(nullptr);
    // Asked at every mouse move: a display that is not there is not asked again.
    sUnreachable = sDisplay == nullptr;
  }
  return sDisplay;
}

int sTrapped = 0;
int Trap(Display*, XErrorEvent*) {
  ++sTrapped;
  return 0;
}

// A window may go between the listing and the question about it: its
// errors are this lookup's own answer, not a fault of the program (the
// default handler would end it). The program's handler comes back after.
class ErrorTrap {
 public:
  explicit ErrorTrap(Display* display) : fDisplay(display) {
    XSync(fDisplay, False);
    sTrapped = 0;
    fOld = XSetErrorHandler(Trap);
  }
  ~ErrorTrap() {
    XSync(fDisplay, False);
    XSetErrorHandler(fOld);
  }

 private:
  Display* fDisplay;
  XErrorHandler fOld;
};

}  // namespace

std::optional<uint64_t> WindowNumberAtPoint(int x, int y, uint64_t below) {
  Display* display = Connection();
  if (display == nullptr) return std::nullopt;
  ErrorTrap trap(display);
  Window root = DefaultRootWindow(display), parent = 0, *children = nullptr;
  unsigned count = 0;
  if (XQueryTree(display, root, &root, &parent, &children, &count) == 0) return 0;
  uint64_t found = 0;
  // Children come bottom first.
  for (unsigned i = count; i-- > 0 && found == 0;) {
    if (children[i] == below) continue;
    XWindowAttributes a;
    if (XGetWindowAttributes(display, children[i], &a) == 0) continue;
    if (a.map_state != IsViewable || a.c_class != InputOutput) continue;
    const int extent = 2 * a.border_width;
    if (x >= a.x && y >= a.y && x < a.x + a.width + extent && y < a.y + a.height + extent) found = children[i];
  }
  if (children != nullptr) XFree(children);
  return found;
}

uint64_t TopLevelWindowNumberOf(uint64_t nativeView) {
  Display* display = Connection();
  if (display == nullptr || nativeView == 0) return 0;
  ErrorTrap trap(display);
  Window window = Window(nativeView);
  for (;;) {
    Window root = 0, parent = 0, *children = nullptr;
    unsigned count = 0;
    if (XQueryTree(display, window, &root, &parent, &children, &count) == 0) return 0;
    if (children != nullptr) XFree(children);
    if (parent == root || parent == 0) return window;
    window = parent;
  }
}

void CloseNativeWindowList() {
  if (sDisplay != nullptr) XCloseDisplay(sDisplay);
  sDisplay = nullptr;
  sUnreachable = false;
}

}  // namespace vxo::aax
