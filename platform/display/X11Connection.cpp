/*
 * Finds the X connection beneath an SDL window and peeks at Xlib's queue; built without SDL's X11
 * driver, both functions just give their negative answer.
 */
#include "platform/display/X11Connection.h"

#include <SDL.h>
#include <SDL_syswm.h>

namespace vxo::display::x11 {

int ConnectionOf(SDL_Window* window, void** display) {
  *display = nullptr;
#if defined(SDL_VIDEO_DRIVER_X11)
  SDL_SysWMinfo info;
  // SDL fills the info only if the caller's version is stamped in first.
  SDL_VERSION(&info.version);
  if (window == nullptr || !SDL_GetWindowWMInfo(window, &info) || info.subsystem != SDL_SYSWM_X11 ||
      info.info.x11.display == nullptr)
    return -1;
  *display = info.info.x11.display;
  return ConnectionNumber(info.info.x11.display);
#else
  (void)window;
  return -1;
#endif
}

bool EventsQueued(void* display) {
#if defined(SDL_VIDEO_DRIVER_X11)
  return display != nullptr && XEventsQueued(static_cast<Display*>(display), QueuedAlready) > 0;
#else
  (void)display;
  return false;
#endif
}

}  // namespace vxo::display::x11
