// The screen: one virtual desktop (VXO_SCREEN=WxH, default 1600 x 1000)
// whose pixels the window layer composes (menu bar strip, windows back to
// front) through a compose procedure; shown in an SDL2 window when a
// display exists and VXO_DISPLAY is not "headless", headless otherwise.
// Input arrives as Mac-style records (global points, Mac key codes and
// modifier bits) through an input procedure; the window layer turns them
// into Event Manager events. VXO_SNAPSHOT=PATH writes the desktop as a PNG
// on SIGUSR1. Not a window manager: it knows nothing of windows.
// Main thread only, except the SIGUSR1 handler (which only sets a flag and
// writes a byte to a pipe).
#pragma once

#include <vector>

#include "platform/core/CoreTypes.h"

typedef struct _cairo cairo_t;

namespace vxo::display {

struct ScreenSize {
  int width;
  int height;
};

// The desktop's size, read once from VXO_SCREEN; malformed or out-of-range
// values (each side 320 ... 8192) give the default.
ScreenSize QueryScreenSize();
// Height of the menu bar strip at the top of the desktop, in pixels.
constexpr int kMenuBarHeight = 22;

// Paints the whole desktop into 32-bit premultiplied ARGB pixels (native
// order, stride bytes per row).
using ComposeProc = void (*)(UInt32* pixels, int width, int height, int stride);
void SetComposeProc(ComposeProc proc);
// Paints the menu bar's titles and any open menu over what the compose
// procedure painted, so that menus show above every window.
void SetMenuBarProc(ComposeProc proc);
// Something on the desktop changed: the next present composes again, the
// whole desktop, or only the rectangle given in desktop coordinates
// (right and bottom exclusive; clipped to the desktop, empty ignored).
void Invalidate();
void InvalidateRect(int left, int top, int right, int bottom);
// While held, nothing is composed and the changes wait (the window layer's
// screen-update freeze); the release composes what changed meanwhile.
void HoldComposing(bool held);
// Inside a compose or menu bar procedure: clips the context to the part of
// the desktop being composed. Pixels outside it keep what they showed.
void ClipToComposeArea(cairo_t* cr);
// Composes now (when invalid) and returns the desktop's pixels; valid until
// the next compose.
const UInt32* ComposeDesktop(int* width, int* height, int* stride);

// A rectangle of the desktop, right and bottom exclusive.
struct DisplayRect {
  int left, top, right, bottom;
};
// The next frame: composes what changed and hands over the rectangles not
// yet presented, which the SDL window then shows; empty when nothing
// changed. Headless nothing presents on its own, and this is the present.
std::vector<DisplayRect> TakeFrame();
// What the display did, for tests and benchmarks: composes, frames taken
// with something in them and their pixels, and the presenter's frames in
// which something changed (the passes of the main run loop shown on X, the
// presenter timer's firings otherwise; counted headless too). VXO_DISPLAY_STATS=PATH
// writes them to PATH about once a second.
struct DisplayStats {
  long composes = 0;
  long presents = 0;
  long long presentedPixels = 0;
  long changedFrames = 0;
};
DisplayStats QueryDisplayStats();
// Writes the desktop as a PNG file; false when it cannot be written.
bool WriteSnapshot(const char* path);

struct InputEvent {
  enum Kind { mouseDown, mouseUp, mouseMoved, keyDown, keyUp, autoKey, wheel };
  Kind kind;
  SInt16 h, v;            // global desktop coordinates
  int clickCount;         // mouse down and up: 1 single, 2 double, ...
  int button;             // mouse down and up: 1 the primary (left), 2 the secondary (right), which
                          // comes with controlKey in its modifiers as a Control-click
  UInt8 charCode;         // keys: Mac OS Roman character, 0 when none
  UInt8 keyCode;          // keys: Mac virtual key code
  UInt16 modifiers;       // Mac modifier bits (cmdKey, shiftKey, optionKey, controlKey, alphaLock)
  int wheelAxis;          // wheel: 0 horizontal, 1 vertical
  int wheelDelta;         // wheel: steps, positive up or left
};
using InputProc = void (*)(const InputEvent& event);
void SetInputProc(InputProc proc);

// Decides, once, between the SDL window and headless, and installs the
// main run loop's presenter and the snapshot signal handler. A window on X
// is presented at the end of each pass of the main run loop (before it
// waits), its input served when the connection is readable; headless, or
// on another window system, a timer presents and serves. Later calls do
// nothing.
void Start();
bool IsStarted();
// True when no SDL window is shown (headless, or SDL could not open one).
bool IsHeadless();
// Whether the desktop has the user's input focus: the SDL window's focus;
// always true headless or before Start (the desktop is the whole screen).
bool HasInputFocus();
// Serves SDL input and presents a changed desktop now (for loops that
// poll without waiting in the run loop).
void Pump();

// The mouse cursor over the SDL window: a 16 x 16 one-bit image and mask
// (one 16-bit row each, the leftmost pixel in the top bit; image 1 black,
// mask 1 opaque) with its hot spot, or the system arrow when image is null.
// Shown or hidden as a whole. Headless, both only remember the choice.
void SetCursorImage(const UInt16* image, const UInt16* mask, int hotH, int hotV);
void ShowCursor(bool shown);

// The key mapping of the SDL window (pure, for tests): SDL key and
// modifier state to Mac key code, character and modifiers. Command is
// Ctrl, Option is Alt, the Mac's Control is Super. False for keys that
// have no Mac key code.
bool MapKey(int sdlKeycode, int sdlScancode, UInt16 sdlModifiers, UInt8* keyCode, UInt8* charCode,
            UInt16* macModifiers);

}  // namespace vxo::display
