// Inside the QuickDraw stand-in: the port record and what the Window
// Manager, Core Graphics and the compositor need of it. Not for callers
// above platform/. Main thread only.
#pragma once

#include <cstddef>

#include "platform/carbon/QDPorts.h"
#include "platform/carbon/TextState.h"

typedef struct _cairo_surface cairo_surface_t;
typedef struct _cairo cairo_t;
typedef struct _cairo_scaled_font cairo_scaled_font_t;

struct OpaqueWindowPtr;

struct OpaqueGrafPtr {
  cairo_surface_t* surface = nullptr;  // the port's pixels, (0, 0) at the port rectangle's top-left
  Rect portRect{0, 0, 0, 0};           // local coordinates of the pixels
  Point globalOrigin{0, 0};            // global position of the pixels' top-left
  RgnHandle visRgn = nullptr;          // local coordinates
  RgnHandle clipRgn = nullptr;         // local coordinates
  PenState pen{};
  RGBColor fore{0, 0, 0};
  RGBColor back{0xFFFF, 0xFFFF, 0xFFFF};
  vxo::carbon::TextState text;
  OpaqueWindowPtr* window = nullptr;  // the window owning the port, none offscreen
  BitMap bits{};
  int pixelLocks = 0;
};

namespace vxo::qd {
// A port of width x height pixels, port rectangle at 0, 0; white.
CGrafPtr NewPort(int width, int height);
void DisposePort(CGrafPtr port);
// New pixels of another size: the old ones kept at the top-left, the rest
// white; port rectangle and visible region follow (the origin is kept).
void ResizePort(CGrafPtr port, int width, int height);
// A Cairo context on the port's pixels in local coordinates, clipped to
// the clip and visible regions (and the extra region when given).
cairo_t* BeginDrawing(CGrafPtr port, RgnHandle extraClip = nullptr);
void EndDrawing(cairo_t* cr);
// The current port before any SetPort: a 1 x 1 offscreen port, so that
// drawing without a window is harmless.
CGrafPtr DefaultPort();
}  // namespace vxo::qd

namespace vxo::carbon::detail {
// The scaled font TextState measures with (kept for the process).
cairo_scaled_font_t* ScaledFontOf(const TextState& state);
}  // namespace vxo::carbon::detail
