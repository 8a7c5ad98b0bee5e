// Inside the QuickDraw stand-in: the port record and what the Window
// Manager, Core Graphics and the compositor need of it. Not for callers
// above platform/. Main thread only.
#pragma once

#include <cstddef>
#include <vector>

#include "platform/carbon/QDOffscreen.h"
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
  RgnHandle dirty = nullptr;  // local coordinates; made at the first use
  // The port's pixel map. For 32 bits it describes the surface itself; for
  // 8 and 16 bits the pixels proper, of which the surface is the 32-bit
  // image QuickDraw draws on (refreshed before and stored back after).
  PixMap pixMap{};
  PixMap* pixMapPtr = &pixMap;
  bool gworld = false;
  SInt16 depth = 32;
  UInt8* lowPixels = nullptr;  // 8 and 16 bits
  void* indexed = nullptr;     // the 8-bit world's table for pixman
  // What was written since its reader last took the record (TakeWritten):
  // boxes of the pixels, (0, 0) at the port rectangle's top-left. Writes
  // through the base address join it when they are added to the dirty
  // region; the whole when the pixels are new.
  std::vector<Rect> written;
  bool writtenWhole = true;
  const void* writtenReader = nullptr;
};

namespace vxo::qd {
// A port of width x height pixels, port rectangle at 0, 0; white. An
// empty size gives an empty port rectangle over one pixel.
CGrafPtr NewPort(int width, int height);
void DisposePort(CGrafPtr port);
// New pixels of another size: the old ones kept at the top-left, the rest
// white; port rectangle and visible region follow (the origin is kept).
void ResizePort(CGrafPtr port, int width, int height);
// A Cairo context on the port's pixels in local coordinates, clipped to
// the clip and visible regions (and the extra region when given).
cairo_t* BeginDrawing(CGrafPtr port, RgnHandle extraClip = nullptr);
void EndDrawing(cairo_t* cr);
// What changed when a port was drawn on: the drawing's clip box, or a
// rectangle of the port's pixels ((0, 0) at the port rectangle's
// top-left). It joins the port's written record; the desktop learns of it
// only for shown windows.
void DrawingChanged(CGrafPtr port, cairo_t* cr);
void PixelsChanged(CGrafPtr port, int left, int top, int right, int bottom);
// Only the written record: what a window shows is flushed as before.
void PixelsWritten(CGrafPtr port, int left, int top, int right, int bottom);
// What may differ in the 32-bit pixels at `pixels` (rows `rowPixels` apart)
// since `reader` last took the record: false when all of them may (no
// port has these pixels at that row length, another reader took it last,
// or the whole was written); else the boxes written, none when nothing
// was. The record starts afresh either way.
bool TakeWritten(const void* pixels, int rowPixels, const void* reader, std::vector<Rect>& boxes);
// Counts the whole of a port's pixels as written.
void AllWritten(CGrafPtr port);
// The current port before any SetPort: a 1 x 1 offscreen port, so that
// drawing without a window is harmless.
CGrafPtr DefaultPort();
// The same as BeginDrawing on another surface of the port's size (a mask).
cairo_t* BeginDrawingOn(CGrafPtr port, cairo_surface_t* target, RgnHandle extraClip = nullptr);

// Inside the graphics worlds (QDOffscreen.cpp). The 32-bit image of an
// 8- or 16-bit world is made from its pixels, and stored back into them.
void SurfaceFromPixels(CGrafPtr port);
void PixelsFromSurface(CGrafPtr port);
// Flips the bits of the pixel values where the A8 mask (port-sized) is set.
void XorPixels(CGrafPtr port, cairo_surface_t* mask);
// The colour as the port's depth keeps it, 0xRRGGBB.
UInt32 ColorInDepth(CGrafPtr port, const RGBColor& color);
// Frees what a world holds beside its surface (DisposePort calls it).
void ReleaseWorldPixels(CGrafPtr port);
// The pixel map's fields from the port's pixels and rectangle.
void RefreshPixMap(CGrafPtr port);
// The port whose pixel map handle this is, or none.
CGrafPtr PortOfPixMapHandle(PixMapHandle pm);
}  // namespace vxo::qd

namespace vxo::carbon::detail {
// The scaled font TextState measures with (kept for the process).
cairo_scaled_font_t* ScaledFontOf(const TextState& state);
}  // namespace vxo::carbon::detail
