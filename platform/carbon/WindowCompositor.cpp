// The Window Manager's compositor: the desktop drawn from the windows'
// ports, back to front, with their frames, the OpenGL frames swapped onto
// them, and the menu bar strip.
#include <cairo.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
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

namespace {

// The card's read of a frame: nearest pixel, edges repeated; rows copied
// whole where the frame is shown at its own size.
void CopyFrame(const vxo::carbon::WindowFrame& f, std::vector<UInt32>& out, int width, int height) {
  out.assign(size_t(width) * size_t(height), 0xFF000000u);
  if (f.pixels == nullptr) return;
  const bool direct = f.width == width && f.height == height && width <= f.textureWidth && height <= f.textureHeight;
  for (int y = 0; y < height; ++y) {
    UInt32* row = out.data() + size_t(y) * size_t(width);
    if (direct) {
      std::memcpy(row, f.pixels + size_t(y) * size_t(f.rowPixels), size_t(width) * 4);
      continue;
    }
    int ty = std::clamp(int(std::int64_t(y) * f.height / height), 0, f.textureHeight - 1);
    for (int x = 0; x < width; ++x) {
      int tx = std::clamp(int(std::int64_t(x) * f.width / width), 0, f.textureWidth - 1);
      row[x] = f.pixels[size_t(ty) * size_t(f.rowPixels) + size_t(tx)];
    }
  }
}

// Takes the areas of a frame of the front's own size into the front, in
// bands of rows and tiles of columns, and marks the tiles it changed on the
// desktop (a swap redraws the whole frame; only what differs goes to the
// desktop). Rows equal to what is shown cost one comparison each.
void TakeChangedTiles(WindowRef w, const std::vector<Rect>& areas, const UInt32* rows, int rowPixels) {
  constexpr int kTile = 16;
  const int width = w->frontWidth, height = w->frontHeight;
  const int tiles = (width + kTile - 1) / kTile;
  const Rect& c = w->content;
  const bool shown = w->visible && !w->collapsed;
  std::vector<bool> changed(size_t(tiles), false);
  for (int top = 0; top < height; top += kTile) {
    const int bottom = std::min(top + kTile, height);
    bool any = false;
    for (const Rect& a : areas) {
      const int left = std::max<int>(a.left, 0), right = std::min<int>(a.right, width);
      if (left >= right) continue;
      for (int y = std::max<int>(a.top, top); y < std::min<int>(a.bottom, bottom); ++y) {
        const UInt32* from = rows + size_t(y) * size_t(rowPixels);
        UInt32* to = w->front.data() + size_t(y) * size_t(width);
        if (std::memcmp(from + left, to + left, size_t(right - left) * 4) == 0) continue;
        for (int t = left / kTile; t * kTile < right; ++t) {
          const int l = std::max(t * kTile, left), r = std::min(t * kTile + kTile, right);
          if (!changed[size_t(t)] && std::memcmp(from + l, to + l, size_t(r - l) * 4) != 0) changed[size_t(t)] = true;
        }
        std::memcpy(to + left, from + left, size_t(right - left) * 4);
        any = true;
      }
    }
    if (!any || !shown) continue;
    for (int t = 0; t < tiles; ++t) {
      if (!changed[size_t(t)]) continue;
      int end = t;
      while (end < tiles && changed[size_t(end)]) changed[size_t(end++)] = false;
      vxo::display::InvalidateRect(c.left + t * kTile, c.top + top, c.left + std::min(end * kTile, width),
                                   c.top + bottom);
      t = end;
    }
    std::fill(changed.begin(), changed.end(), false);
  }
}

}  // namespace

// The frame was read at its swap; its owner learns so here, when the
// desktop shows it (or a fence wait or a later swap asks for it).
void ReadFrame(WindowRef w) {
  if (!w->framePending) return;
  w->framePending = false;
  const vxo::carbon::WindowFrame& f = w->pending;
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
  const int width = std::max(frame.viewportWidth, 0), height = std::max(frame.viewportHeight, 0);
  const bool sameShape = w->glAttached && width == w->frontWidth && height == w->frontHeight;
  // A frame at its own size is compared in place; a scaled one is read first.
  const bool direct = frame.pixels != nullptr && frame.width == width && frame.height == height &&
                      width <= frame.textureWidth && height <= frame.textureHeight;
  // Only what was written since the last swap of this memory need be
  // compared, when the front is a copy of it; the record is taken at
  // every swap, so that it always covers the time since the last.
  std::vector<Rect> areas;
  const bool written = frame.pixels != nullptr && vxo::qd::TakeWritten(frame.pixels, frame.rowPixels, w, areas);
  if (sameShape) {
    std::vector<UInt32> scaled;
    if (!direct) CopyFrame(frame, scaled, width, height);
    if (!direct || !written || w->frontFrom != frame.pixels)
      areas.assign(1, Rect{0, 0, SInt16(std::min(height, 32767)), SInt16(std::min(width, 32767))});
    TakeChangedTiles(w, areas, direct ? frame.pixels : scaled.data(), direct ? frame.rowPixels : width);
  } else {
    CopyFrame(frame, w->front, width, height);
    w->frontWidth = width;
    w->frontHeight = height;
    Changed(w);
  }
  w->frontFrom = direct ? frame.pixels : nullptr;
  w->glAttached = true;
  w->pending = frame;
  w->framePending = true;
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
  w->frontFrom = nullptr;
  Changed(w);
}

bool HasWindowFrame(WindowRef w) { return Known(w) && w->glAttached; }

int ComposeCount() { return L().composes; }

}  // namespace vxo::carbon
