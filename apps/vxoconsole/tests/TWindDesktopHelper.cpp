// twind_desktop_helper: one TWind document window on the desktop, driven
// by the classic loop (WaitNextEvent, gWindowServer.HandleEvent) for the
// desktop tests under Xvfb. Not a test itself: the test drives it from
// outside with the mouse, signals and Apple events.
//
//   twind_desktop_helper TITLE TOP LEFT BOTTOM RIGHT [SECONDS]
//
// Listens as 'vxTW'. Prints, one line each and flushed:
//   "ready CONTENT TITLEBAR CLOSEBOX"  once the window is shown
//   "moved CONTENT"                    after every change of position
//   "closed"                           when the close box closed it
//   "quit"                             on the quit Apple event
// each rectangle as four numbers, top left bottom right, global.
// Exit status: 0 after a quit event, 2 bad usage, 3 the time limit
// (default 10 s) passed first.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "framework/tests/DesktopHelperLoop.h"

#include "framework/TWind.h"
#include "framework/TWindManager.h"
#include "platform/carbon/AppleEvents.h"
#include "platform/carbon/Events.h"
#include "platform/carbon/MacWindows.h"
#include "platform/carbon/QuickDraw.h"
#include "platform/core/Clock.h"

namespace {

Rect Bounds(WindowRef w, WindowRegionCode code) {
  Rect r{0, 0, 0, 0};
  GetWindowBounds(w, code, &r);
  return r;
}

class DesktopWind : public TWind {
 public:
  DesktopWind(const char* title, const Rect& bounds) {
    Str255 pascal;
    pascal[0] = UInt8(std::strlen(title) > 255 ? 255 : std::strlen(title));
    std::memcpy(pascal + 1, title, pascal[0]);
    NewWindow(bounds, 0, 1, 1, pascal, zoomDocProc, kKDXInFront);
  }
  // A picture with edges and colours, so that a moved or missing window shows.
  void DrawContent() override {
    Rect r;
    GetPortBounds(GetWindowPort(GetWindowRef()), &r);
    RGBColor white{0xFFFF, 0xFFFF, 0xFFFF}, blue{0x2000, 0x4000, 0xC000}, red{0xC000, 0x2000, 0x2000};
    RGBForeColor(&white);
    PaintRect(&r);
    Rect square{SInt16(r.top + 10), SInt16(r.left + 10), SInt16(r.top + 60), SInt16(r.left + 60)};
    RGBForeColor(&blue);
    PaintRect(&square);
    Rect oval{SInt16(r.top + 20), SInt16(r.left + 80), SInt16(r.top + 70), SInt16(r.left + 150)};
    RGBForeColor(&red);
    PaintOval(&oval);
  }
  void PositionChanged() override {
    std::printf("moved");
    desktop_helper::PrintRect(Bounds(GetWindowRef(), kWindowContentRgn));
    std::printf("\n");
    std::fflush(stdout);
  }
  void Close() override {
    TWind::Close();
    std::printf("closed\n");
    std::fflush(stdout);
  }
};

}  // namespace

int main(int argc, char** argv) {
  if (argc != 6 && argc != 7) {
    std::fprintf(stderr, "usage: twind_desktop_helper TITLE TOP LEFT BOTTOM RIGHT [SECONDS]\n");
    return 2;
  }
  const Rect bounds{SInt16(std::atoi(argv[2])), SInt16(std::atoi(argv[3])), SInt16(std::atoi(argv[4])),
                    SInt16(std::atoi(argv[5]))};
  const double seconds = argc == 7 ? std::atof(argv[6]) : 10;

  vxo::carbon::StartDesktop();
  desktop_helper::InstallQuitHandler();
  if (vxo::ae::ListenAs('vxTW') != noErr) {
    std::fprintf(stderr, "twind_desktop_helper: cannot listen for Apple events\n");
    return 2;
  }
  // On the heap: the window manager deletes the windows still listed.
  DesktopWind* wind = new DesktopWind(argv[1], bounds);
  const WindowRef w = wind->GetWindowRef();
  if (w == nullptr) return 2;
  std::printf("ready");
  desktop_helper::PrintRect(Bounds(w, kWindowContentRgn));
  desktop_helper::PrintRect(Bounds(w, kWindowTitleBarRgn));
  desktop_helper::PrintRect(Bounds(w, kWindowCloseBoxRgn));
  std::printf("\n");
  std::fflush(stdout);

  const bool quit = desktop_helper::RunUntilQuit(seconds);
  delete wind;  // closed or not: the destructor unlinks and disposes what is left
  vxo::ae::StopListening();
  return quit ? 0 : 3;
}
