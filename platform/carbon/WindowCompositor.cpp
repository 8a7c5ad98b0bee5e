// The Window Manager's compositor: the desktop drawn from the windows'
// ports, back to front, with their frames, the OpenGL frames swapped onto
// them, and the menu bar strip.
#include <cairo.h>

#include <algorithm>
#include <cstdint>
#include <vector>

#include "platform/carbon/MacWindowsInternal.h"
#include "platform/carbon/QDPortInternal.h"
#include "platform/carbon/WindowFrames.h"
#include "platform/display/Display.h"

namespace vxo::carbon::windows {

void SetRGB(cairo_t* cr, UInt32 rgb) {
  cairo_set_source_rgb(cr, ((rgb >> 16) & 0xFF) / 255.0, ((rgb >> 8) & 0xFF) / 255.0, (rgb & 0xFF) / 255.0);
}

void FillR(cairo_t* cr, const Rect& r, UInt32 rgb) {
  SetRGB(cr, rgb);
  cairo_rectangle(cr, r.left, r.top, r.right - r.left, r.bottom - r.top);
  cairo_fill(cr);
}

void FrameR(cairo_t* cr, const Rect& r, UInt32 rgb) {
  SetRGB(cr, rgb);
  cairo_rectangle(cr, r.left + 0.5, r.top + 0.5, r.right - r.left - 1, r.bottom - r.top - 1);
  cairo_set_line_width(cr, 1);
  cairo_stroke(cr);
}

void DrawFrame(cairo_t* cr, WindowRef w) {
  const bool active = w->hilited;
  Rect s = Structure(w);
  if (!HasBorder(w)) return;
  FrameR(cr, s, active ? 0x404040 : 0x8C8C8C);
  if (!HasTitleBar(w)) return;
  Rect t = TitleBar(w);
  Rect bar{SInt16(t.top + 1), SInt16(t.left + 1), t.bottom, SInt16(t.right - 1)};
  FillR(cr, bar, active ? 0xC9CED6 : 0xE6E6E6);
  FillR(cr, Rect{SInt16(t.bottom - 1), t.left, t.bottom, t.right}, active ? 0x404040 : 0x8C8C8C);
  for (WindowPartCode part : {inGoAway, inCollapseBox, inZoomIn}) {
    if (!HasBox(w, part)) continue;
    Rect b = BoxOf(w, part);
    FrameR(cr, b, active ? 0x303030 : 0xA0A0A0);
    if (!active) continue;
    SetRGB(cr, 0x303030);
    cairo_set_line_width(cr, 1);
    double l = b.left + 3, r = b.right - 3, tp = b.top + 3, bt = b.bottom - 3, mv = (b.top + b.bottom) / 2.0;
    if (part == inGoAway) {
      cairo_move_to(cr, l, tp), cairo_line_to(cr, r, bt), cairo_move_to(cr, r, tp), cairo_line_to(cr, l, bt);
    } else if (part == inCollapseBox) {
      cairo_move_to(cr, l, mv), cairo_line_to(cr, r, mv);
    } else {
      double mh = (b.left + b.right) / 2.0;
      cairo_move_to(cr, l, mv), cairo_line_to(cr, r, mv), cairo_move_to(cr, mh, tp), cairo_line_to(cr, mh, bt);
    }
    cairo_stroke(cr);
  }
  if (!w->title.empty()) {
    vxo::carbon::TextState ts;
    ts.font = systemFont;
    ts.size = 12;
    ts.face = active ? bold : normal;
    cairo_set_scaled_font(cr, vxo::carbon::detail::ScaledFontOf(ts));
    cairo_text_extents_t ext;
    cairo_text_extents(cr, w->title.c_str(), &ext);
    double x = (t.left + t.right) / 2.0 - ext.x_advance / 2;
    x = std::max<double>(x, t.left + kZoomBoxLeft + kBoxSize + 8);
    cairo_save(cr);
    cairo_rectangle(cr, t.left + kZoomBoxLeft + kBoxSize + 4, t.top, std::max(0, t.right - t.left - 72), t.bottom - t.top);
    cairo_clip(cr);
    SetRGB(cr, active ? 0x101010 : 0x808080);
    cairo_move_to(cr, x, t.top + 15);
    cairo_show_text(cr, w->title.c_str());
    cairo_restore(cr);
  }
}

// The card's read of a swapped frame: nearest pixel, edges repeated.
void ReadFrame(WindowRef w) {
  if (!w->framePending) return;
  w->framePending = false;
  const vxo::carbon::WindowFrame& f = w->pending;
  w->frontWidth = std::max(f.viewportWidth, 0);
  w->frontHeight = std::max(f.viewportHeight, 0);
  w->front.assign(size_t(w->frontWidth) * size_t(w->frontHeight), 0xFF000000u);
  for (int y = 0; y < w->frontHeight && f.pixels != nullptr; ++y) {
    int ty = std::clamp(int(std::int64_t(y) * f.height / w->frontHeight), 0, f.textureHeight - 1);
    for (int x = 0; x < w->frontWidth; ++x) {
      int tx = std::clamp(int(std::int64_t(x) * f.width / w->frontWidth), 0, f.textureWidth - 1);
      w->front[size_t(y) * size_t(w->frontWidth) + size_t(x)] = f.pixels[size_t(ty) * size_t(f.rowPixels) + size_t(tx)];
    }
  }
  if (f.read != nullptr) f.read(f.ref);
}

void Compose(UInt32* pixels, int width, int height, int stride) {
  // Frozen: the desktop keeps what it showed; the last release composes.
  if (L().screenFreeze > 0) return;
  ++L().composes;
  cairo_surface_t* desk = cairo_image_surface_create_for_data(reinterpret_cast<unsigned char*>(pixels),
                                                              CAIRO_FORMAT_ARGB32, width, height, stride);
  cairo_t* cr = cairo_create(desk);
  // Only what changed: the rest of the desktop keeps what it shows.
  vxo::display::ClipToComposeArea(cr);
  cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
  FillR(cr, Rect{0, 0, SInt16(height), SInt16(width)}, 0x5F6F7F);
  const auto& v = L().windows;
  for (auto it = v.rbegin(); it != v.rend(); ++it) {
    WindowRef w = *it;
    if (!w->visible) continue;
    cairo_save(cr);
    // A window less than opaque is composed apart and laid over at its alpha.
    const bool translucent = w->alpha < 1;
    if (translucent) cairo_push_group(cr);
    DrawFrame(cr, w);
    if (!w->collapsed) {
      const Rect& c = w->content;
      cairo_rectangle(cr, c.left, c.top, c.right - c.left, c.bottom - c.top);
      cairo_clip(cr);
      if (w->glAttached) {
        ReadFrame(w);
        if (w->frontWidth > 0 && w->frontHeight > 0) {
          cairo_surface_t* frame = cairo_image_surface_create_for_data(
              reinterpret_cast<unsigned char*>(w->front.data()), CAIRO_FORMAT_ARGB32, w->frontWidth, w->frontHeight,
              w->frontWidth * 4);
          cairo_set_source_surface(cr, frame, c.left, c.top);
          cairo_paint(cr);
          cairo_surface_destroy(frame);
        }
      } else {
        cairo_surface_flush(w->port->surface);
        cairo_set_source_surface(cr, w->port->surface, c.left, c.top);
        cairo_paint(cr);
      }
      cairo_reset_clip(cr);
    }
    if (translucent) {
      cairo_pop_group_to_source(cr);
      cairo_paint_with_alpha(cr, w->alpha);
    }
    cairo_restore(cr);
  }
  // The menu bar strip, above every window.
  FillR(cr, Rect{0, 0, SInt16(vxo::display::kMenuBarHeight - 1), SInt16(width)}, 0xF2F2F2);
  FillR(cr, Rect{SInt16(vxo::display::kMenuBarHeight - 1), 0, SInt16(vxo::display::kMenuBarHeight), SInt16(width)},
        0x9A9A9A);
  cairo_destroy(cr);
  cairo_surface_flush(desk);
  cairo_surface_destroy(desk);
}

}  // namespace vxo::carbon::windows

using namespace vxo::carbon::windows;

namespace vxo::carbon {

void SwapWindowFrame(WindowRef w, const WindowFrame& frame) {
  if (!Known(w)) return;
  ReadFrame(w);
  w->glAttached = true;
  w->pending = frame;
  w->framePending = true;
  Changed(w);
}

void ReadWindowFrame(WindowRef w) {
  if (Known(w)) ReadFrame(w);
}

void DetachWindowFrame(WindowRef w) {
  if (!Known(w) || !w->glAttached) return;
  ReadFrame(w);
  w->glAttached = false;
  w->front.clear();
  w->frontWidth = w->frontHeight = 0;
  Changed(w);
}

bool HasWindowFrame(WindowRef w) { return Known(w) && w->glAttached; }

int ComposeCount() { return L().composes; }

}  // namespace vxo::carbon
