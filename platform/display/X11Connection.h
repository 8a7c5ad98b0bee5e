// The X connection beneath the SDL window, kept apart from Display.cpp so
// that Xlib's names stay out of the code that uses the platform's types.
#pragma once

struct SDL_Window;

namespace vxo::display::x11 {

// The descriptor of the connection the window is shown through, and the
// connection in *display; -1 when the window is not on X.
int ConnectionOf(SDL_Window* window, void** display);
// Whether Xlib has events already read and queued that SDL has not taken
// yet. Reads nothing from the connection.
bool EventsQueued(void* display);

}  // namespace vxo::display::x11
