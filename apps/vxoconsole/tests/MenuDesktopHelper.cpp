// menu_desktop_helper: the console's menu bar (built as start-up step 17
// builds it) over three document windows, Back, Middle and Front (created
// in that order, so Front is in front), driven by the classic loop for the
// desktop tests under Xvfb. Not a test itself: the test drives it with the
// mouse, signals and Apple events.
//
//   menu_desktop_helper [SECONDS]
//
// Listens as 'vxMN'. Prints, one line each and flushed:
//   "ready WINDOWTITLE STACKITEM"  once the windows are shown: the Window
//                                  menu's title and its Stack item, global
//   "shown TITLE: ITEM|ITEM|..."   when a menu opens ("-" for a separator)
//   "at NAME LEFT TOP"             when a window's content has moved
//   "quit"                         on the quit Apple event
// Exit status: 0 after a quit event, 2 bad start, 3 the time limit (default
// 20 s) passed first.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "framework/tests/DesktopHelperLoop.h"

#include "framework/TWind.h"
#include "framework/TWindManager.h"
#include "platform/carbon/AppleEvents.h"
#include "platform/carbon/EventLoopTimers.h"
#include "platform/carbon/Events.h"
#include "platform/carbon/MacWindows.h"
#include "platform/carbon/Menus.h"
#include "platform/carbon/QuickDraw.h"
#include "platform/core/Clock.h"
#include "shell/VXOConsoleMenuManager.h"
#include "shell/VXOConsoleWindowMenu.h"

namespace {

class DeskWind : public TWind {
 public:
  DeskWind(const char* title, const Rect& bounds) : fName(title) {
    Str255 pascal;
    pascal[0] = UInt8(std::strlen(title));
    std::memcpy(pascal + 1, title, pascal[0]);
    NewWindow(bounds, 0, 1, 1, pascal, zoomDocProc, kKDXInFront);
  }
  void DrawContent() override {
    Rect r;
    GetPortBounds(GetWindowPort(GetWindowRef()), &r);
    RGBColor white{0xFFFF, 0xFFFF, 0xFFFF};
    RGBForeColor(&white);
    PaintRect(&r);
  }
  std::string fName;
  Rect fLast{0, 0, 0, 0};
};

std::vector<DeskWind*> gWindows;
MenuRef gLastShown = nullptr;

std::string Text(MenuRef m, MenuItemIndex i) {
  MenuItemAttributes a = 0;
  GetMenuItemAttributes(m, i, &a);
  if (a & kMenuItemAttrSeparator) return "-";
  CFStringRef s = nullptr;
  CopyMenuItemTextAsCFString(m, i, &s);
  std::string out = vxo::cf::UTF8Of(s);
  if (s) CFRelease(s);
  return out;
}

// Runs inside every wait, the menu tracking's too.
void Watch(EventLoopTimerRef, void*) {
  MenuRef shown = vxo::menus::ShownMenu();
  if (shown != gLastShown && shown != nullptr) {
    CFStringRef t = nullptr;
    CopyMenuTitleAsCFString(shown, &t);
    std::string line = "shown " + vxo::cf::UTF8Of(t) + ":";
    if (t) CFRelease(t);
    for (MenuItemIndex i = 1; i <= CountMenuItems(shown); ++i) line += (i > 1 ? "|" : " ") + Text(shown, i);
    std::printf("%s\n", line.c_str());
  }
  gLastShown = shown;
  for (DeskWind* w : gWindows) {
    Rect r{0, 0, 0, 0};
    GetWindowBounds(w->GetWindowRef(), kWindowContentRgn, &r);
    if (std::memcmp(&r, &w->fLast, sizeof r) != 0) {
      std::printf("at %s %d %d\n", w->fName.c_str(), r.left, r.top);
      w->fLast = r;
    }
  }
  std::fflush(stdout);
}

}  // namespace

int main(int argc, char** argv) {
  const double seconds = argc > 1 ? std::atof(argv[1]) : 20;
  vxo::carbon::StartDesktop();
  desktop_helper::InstallQuitHandler();
  if (vxo::ae::ListenAs('vxMN') != noErr) {
    std::fprintf(stderr, "menu_desktop_helper: cannot listen for Apple events\n");
    return 2;
  }
  if (!KDXBuildMenuBar()) return 2;
  gWindows.push_back(new DeskWind("Back", Rect{300, 300, 400, 500}));
  gWindows.push_back(new DeskWind("Middle", Rect{350, 420, 450, 620}));
  gWindows.push_back(new DeskWind("Front", Rect{400, 540, 500, 740}));
  Rect title{}, stack{};
  MenuRef window = GetMenuHandle(kConsoleWindowMenuId);
  if (window == nullptr || !vxo::menus::TitleBounds(kConsoleWindowMenuId, &title) ||
      !vxo::menus::ItemBounds(window, 1, &stack))
    return 2;
  EventLoopTimerRef watch = nullptr;
  InstallEventLoopTimer(GetCurrentEventLoop(), 0.02, 0.02, NewEventLoopTimerUPP(Watch), nullptr, &watch);
  Watch(nullptr, nullptr);
  std::printf("ready");
  desktop_helper::PrintRect(title);
  desktop_helper::PrintRect(stack);
  std::printf("\n");
  std::fflush(stdout);

  const bool quit = desktop_helper::RunUntilQuit(seconds);
  RemoveEventLoopTimer(watch);
  KDXDeleteMenuManager();
  gWindowServer.DeleteAll();
  vxo::ae::StopListening();
  return quit ? 0 : 3;
}
