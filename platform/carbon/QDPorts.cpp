/*
 * Implements QuickDraw-style ports, pens, shapes, polygons and pixel copies on top of Cairo image
 * surfaces. Calls act on a current port, set by SetPort and replaced by a tiny default port if
 * none was set. A shape call builds a path, DrawPath turns it into a clip and paints the pen or
 * fill pattern through it, and EndDrawing reports the changed box to the written-pixels record
 * and, for a shown window, to the desktop. Side tables find a port again from its bit map, pixel
 * map handle or pixel address, so creating, resizing and disposing a port must keep them in step
 * with its surface.
 */
#include "platform/carbon/QDPorts.h"

#include <cairo.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "platform/carbon/MacWindowsInternal.h"
#include "platform/carbon/QDPortInternal.h"
#include "platform/carbon/QuickDraw.h"
#include "platform/display/Display.h"

// What a PolyHandle leads to, through one more pointer. The points are in local coordinates in the
// order LineTo recorded them, and the outline is not closed here: FramePoly joins neighbours only,
// while PolyPath adds the closing edge.
struct Polygon {
  std::vector<Point> points;
};

namespace {

// In copy mode a one bit takes the port's foreground colour and a zero bit its background.
// DrawPath relies on this: it erases by painting kWhite, which gives background everywhere, and
// inverts through kBlack, which selects each pixel of the shape.
const Pattern kBlack{{0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}};
const Pattern kWhite{{0, 0, 0, 0, 0, 0, 0, 0}};
const Pattern kGray{{0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55, 0xAA, 0x55}};
const Pattern kLightGray{{0x88, 0x22, 0x88, 0x22, 0x88, 0x22, 0x88, 0x22}};
const Pattern kDarkGray{{0x77, 0xDD, 0x77, 0xDD, 0x77, 0xDD, 0x77, 0xDD}};

// Asked on every drawing call: a hash, not a tree.
std::unordered_set<CGrafPtr>& Ports() {
  // Allocated once and not freed, so the set stays usable while other static objects are being
  // destroyed at exit. The lookup tables below are held the same way.
  static auto* ports = new std::unordered_set<CGrafPtr>;
  return *ports;
}

// The live ports by the addresses of their bit map and pixel map (what
// CopyBits is given) and of their pixel map handle: every copy looks its
// ports up, many times a frame.
std::unordered_map<const void*, CGrafPtr>& PortsByBits() {
  static auto* ports = new std::unordered_map<const void*, CGrafPtr>;
  return *ports;
}
// The live ports by the address of their 32-bit pixels.
std::unordered_map<const void*, CGrafPtr>& PortsByPixels() {
  // The key is the surface's data address, which changes whenever a port gets a new surface.
  // ResizePort therefore has to drop the old key and enter the new one.
  static auto* ports = new std::unordered_map<const void*, CGrafPtr>;
  return *ports;
}
std::unordered_map<const void*, CGrafPtr>& PortsByHandle() {
  static auto* ports = new std::unordered_map<const void*, CGrafPtr>;
  return *ports;
}

// Read it through Cur(), which fills it on first use; the raw value may still be null.
CGrafPtr gCurrent = nullptr;
// The polygon being recorded, or null. It belongs to no port, so recording goes on across SetPort,
// and while it is set LineTo and text move the pen without drawing.
PolyHandle gOpenPoly = nullptr;

// Goes through SetPort instead of assigning gCurrent, so that the text state and the text drawing
// procedure are installed together with the default port.
CGrafPtr Cur() {
  if (gCurrent == nullptr) SetPort(vxo::qd::DefaultPort());
  return gCurrent;
}

// Copies the surface's address, row length and bounds into the bit map that callers see. It must
// run after a change of surface or of portRect, or the bit map would describe freed pixels or old
// coordinates.
void RefreshBits(CGrafPtr port) {
  port->bits.baseAddr = reinterpret_cast<Ptr>(cairo_image_surface_get_data(port->surface));
  // rowBytes is a signed 16-bit field, so a longer stride is held at 32767 instead of wrapping to
  // a negative number. Code here that walks pixels asks Cairo for the stride.
  port->bits.rowBytes = SInt16(std::min(cairo_image_surface_get_stride(port->surface), 32767));
  port->bits.bounds = port->portRect;
  vxo::qd::RefreshPixMap(port);
}

// Each port's surface knows its port, for the worlds' pixels at the end of drawing.
const cairo_user_data_key_t kPortKey{};

// EndDrawing gets a context and no port, and finds the port through this link. A new surface needs
// the link set again, as ResizePort does; no destroy callback is given because the surface does
// not own the port.
void BindSurface(CGrafPtr port) { cairo_surface_set_user_data(port->surface, &kPortKey, port, nullptr); }

void SetColor(cairo_t* cr, const RGBColor& c) {
  // Components run from 0 to 65535 and Cairo wants 0 to 1, so 65535 gives exactly 1.0.
  cairo_set_source_rgb(cr, c.red / 65535.0, c.green / 65535.0, c.blue / 65535.0);
}

// True if the eight rows all equal the value. DrawPath asks for 0xFF and 0x00 to replace a mask by
// a plain paint or by nothing.
bool IsSolid(const Pattern& p, UInt8 value) {
  for (UInt8 b : p.pat)
    if (b != value) return false;
  return true;
}

// An 8 x 8 alpha mask of the pattern's one bits (inverted on request),
// repeating from local (0, 0).
cairo_pattern_t* PatternMask(const Pattern& p, bool invert) {
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_A8, 8, 8);
  // Cairo requires a flush before its pixels are touched directly and a dirty mark afterwards;
  // without the mark it could go on using older contents.
  cairo_surface_flush(s);
  unsigned char* data = cairo_image_surface_get_data(s);
  int stride = cairo_image_surface_get_stride(s);
  for (int y = 0; y < 8; ++y)
    for (int x = 0; x < 8; ++x) {
      // The high bit is the leftmost pixel. A row of 0x80 makes x = 0 opaque and the other seven
      // clear; with invert set it is the other way round, so the two masks of one pattern cover
      // each pixel exactly once.
      bool bit = (p.pat[y] >> (7 - x)) & 1;
      data[y * stride + x] = (bit != invert) ? 255 : 0;
    }
  cairo_surface_mark_dirty(s);
  cairo_pattern_t* pattern = cairo_pattern_create_for_surface(s);
  // The pattern holds its own reference to the surface, so this only gives up ours. The caller
  // destroys the pattern.
  cairo_surface_destroy(s);
  cairo_pattern_set_extend(pattern, CAIRO_EXTEND_REPEAT);
  // Nearest sampling keeps mask values at 0 or 255, so no pixel gets a blend of foreground and
  // background.
  cairo_pattern_set_filter(pattern, CAIRO_FILTER_NEAREST);
  return pattern;
}

// Selects pattern and mode in DrawPath: pen takes both from the port, erase and fill force
// patCopy, and invert forces patXor, whatever the pen's mode is.
enum class Ink { pen, erase, invert, fill };

// Fills the path the builder makes with the ink; the builder's path is
// filled with the even-odd rule (frames are outer minus inner).
template <class Build>
void DrawPath(Ink ink, const Pattern* fillPat, Build build, bool evenOdd = true) {
  CGrafPtr port = Cur();
  SInt16 mode = port->pen.pnMode;
  if (ink == Ink::invert) mode = patXor;
  if (ink == Ink::erase || ink == Ink::fill) mode = patCopy;
  // In 8 and 16 bits xor flips the bits of the pixel values: the shape is
  // drawn into a mask, which then says which pixels flip.
  bool xorBits = port->lowPixels != nullptr && ((mode & 0x0F) == (patXor & 0x0F) || (mode & 0x0F) == srcXor);
  cairo_surface_t* xorMask = nullptr;
  cairo_t* cr = nullptr;
  if (xorBits) {
    // As large as the port's surface, so that a mask pixel and the port pixel it flips have the
    // same coordinates.
    xorMask = cairo_image_surface_create(CAIRO_FORMAT_A8, cairo_image_surface_get_width(port->surface),
                                         cairo_image_surface_get_height(port->surface));
    cr = vxo::qd::BeginDrawingOn(port, xorMask);
  } else {
    cr = vxo::qd::BeginDrawing(port);
  }
  cairo_set_fill_rule(cr, evenOdd ? CAIRO_FILL_RULE_EVEN_ODD : CAIRO_FILL_RULE_WINDING);
  build(cr);
  // The clip intersects the shape with the port's own clip and uses up the path, so each paint
  // below covers just the visible part of the shape. A builder that adds nothing leaves an empty
  // clip and nothing is drawn.
  cairo_clip(cr);
  Pattern pat = port->pen.pnPat;
  switch (ink) {
    case Ink::erase:
      pat = kWhite;  // all background
      break;
    case Ink::invert:
      pat = kBlack;
      break;
    case Ink::fill:
      pat = fillPat ? *fillPat : kBlack;
      break;
    case Ink::pen:
      break;
  }
  // Paints the current source where the pattern has one bits, or zero bits if invertMask is set.
  // Solid patterns need no mask: for kBlack the normal call is a plain paint and the inverted call
  // does nothing, and for kWhite it is the reverse.
  auto paintMasked = [&](bool invertMask) {
    if (IsSolid(pat, invertMask ? 0x00 : 0xFF)) {
      cairo_paint(cr);
    } else if (!IsSolid(pat, invertMask ? 0xFF : 0x00)) {
      cairo_pattern_t* mask = PatternMask(pat, invertMask);
      cairo_mask(cr, mask);
      cairo_pattern_destroy(mask);
    }
  };
  switch (mode & 0x0F) {  // the pattern modes and their source-mode twins alike
    case patCopy & 0x0F:
    case srcCopy:
      // Two passes that complement each other: zero bits in the background colour, then one bits
      // in the foreground colour. Together they replace the shape's former pixels completely.
      SetColor(cr, port->back);
      paintMasked(true);
      SetColor(cr, port->fore);
      paintMasked(false);
      break;
    case notPatCopy & 0x0F:
    case notSrcCopy:
      SetColor(cr, port->fore);
      paintMasked(true);
      SetColor(cr, port->back);
      paintMasked(false);
      break;
    case patOr & 0x0F:
    case srcOr:
      // The or and bic modes make one pass, so pixels under the pattern's zero bits keep their
      // value.
      SetColor(cr, port->fore);
      paintMasked(false);
      break;
    case patBic & 0x0F:
    case srcBic:
      SetColor(cr, port->back);
      paintMasked(false);
      break;
    case patXor & 0x0F:
    case srcXor:
      if (xorBits) {
        cairo_set_source_rgba(cr, 0, 0, 0, 1);
        paintMasked(false);
        // The box must be taken from the context before it is destroyed. EndDrawing can't be used
        // here because the mask surface carries no link to a port.
        vxo::qd::DrawingChanged(port, cr);
        cairo_destroy(cr);
        vxo::qd::XorPixels(port, xorMask);
        cairo_surface_destroy(xorMask);
        // The flip was made in the port's low-depth pixels, so the 32-bit surface has to be
        // rebuilt from them after XorPixels, not before.
        vxo::qd::SurfaceFromPixels(port);
        return;
      }
      // The difference from white is the inverse: a component of 0x30 becomes 0xCF, and a second
      // pass brings 0x30 back. Drawing the same shape twice therefore restores the port.
      cairo_set_operator(cr, CAIRO_OPERATOR_DIFFERENCE);
      cairo_set_source_rgb(cr, 1, 1, 1);
      paintMasked(false);
      break;
    default:
      break;
  }
  vxo::qd::EndDrawing(cr);
}

// Empty and inside-out rectangles add nothing. Frames depend on this: a rectangle 4 wide framed
// with a pen 3 wide has an inner width of -2, so no hole is cut and the frame is solid.
void RectPath(cairo_t* cr, const Rect& r) {
  if (r.left < r.right && r.top < r.bottom) cairo_rectangle(cr, r.left, r.top, r.right - r.left, r.bottom - r.top);
}

void OvalPath(cairo_t* cr, const Rect& r) {
  double w = r.right - r.left, h = r.bottom - r.top;
  if (w <= 0 || h <= 0) return;
  // The unit circle is scaled to the rectangle's half width and half height. Restoring brings back
  // the matrix but keeps the path, which Cairo has already stored in device space.
  cairo_save(cr);
  cairo_translate(cr, r.left + w / 2, r.top + h / 2);
  cairo_scale(cr, w / 2, h / 2);
  // Without a new subpath Cairo would draw a line from the previous current point to the start of
  // the arc, joining the inner oval of a frame to the outer one.
  cairo_new_sub_path(cr);
  cairo_arc(cr, 0, 0, 1, 0, 2 * M_PI);
  cairo_close_path(cr);
  cairo_restore(cr);
}

// ow and oh are the full width and height of the corner ovals, so the radii are half of them,
// limited to half the rectangle. With ow = 30 on a rectangle 20 wide, rx is 10 and the two corners
// meet.
void RoundRectPath(cairo_t* cr, const Rect& r, double ow, double oh) {
  double w = r.right - r.left, h = r.bottom - r.top;
  if (w <= 0 || h <= 0) return;
  double rx = std::min(ow / 2, w / 2), ry = std::min(oh / 2, h / 2);
  // Reached when a frame's pen is as thick as the corner radius: ow = 8 with a pen 4 wide gives
  // the inner shape a corner width of 0, so its corners are square.
  if (rx <= 0 || ry <= 0) {
    RectPath(cr, r);
    return;
  }
  auto corner = [&](double cx, double cy, double a0) {
    cairo_save(cr);
    cairo_translate(cr, cx, cy);
    cairo_scale(cr, rx, ry);
    cairo_arc(cr, 0, 0, 1, a0, a0 + M_PI / 2);
    cairo_restore(cr);
  };
  cairo_new_sub_path(cr);
  // Clockwise from the top right, as y grows downwards. Each arc starts where the previous side
  // ends, and cairo_arc adds the straight side between them, so this order and these angles belong
  // together.
  corner(r.right - rx, r.top + ry, -M_PI / 2);
  corner(r.right - rx, r.bottom - ry, 0);
  corner(r.left + rx, r.bottom - ry, M_PI / 2);
  corner(r.left + rx, r.top + ry, M_PI);
  cairo_close_path(cr);
}

// Moves the sides in by the pen's size to get the hole of a frame. The result may be inside out,
// and the path builders then drop it. The fields of a Rect run top, left, bottom, right.
Rect Inset(const Rect& r, int dh, int dv) {
  return Rect{SInt16(r.top + dv), SInt16(r.left + dh), SInt16(r.bottom - dv), SInt16(r.right - dh)};
}

// A pen with a zero or negative dimension draws no lines or frames. The Paint calls don't ask,
// because the pen's size plays no part in filling a shape.
bool PenVisible() { return Cur()->pen.pnSize.h > 0 && Cur()->pen.pnSize.v > 0; }

void RegionPath(cairo_t* cr, RgnHandle rgn) {
  std::vector<Rect> rects;
  vxo::qd::RegionRects(rgn, rects);
  for (const Rect& r : rects) RectPath(cr, r);
}

// The pen rectangles of a line from a to b (Bresenham, end points included).
void LinePath(cairo_t* cr, Point a, Point b, Point size) {
  int x0 = a.h, y0 = a.v, x1 = b.h, y1 = b.v;
  if (x0 == x1 || y0 == y1) {
    // Straight lines in one rectangle.
    cairo_rectangle(cr, std::min(x0, x1), std::min(y0, y1), std::abs(x1 - x0) + size.h, std::abs(y1 - y0) + size.v);
    return;
  }
  // dy is kept negative so that a single error term serves both axes. From (0, 0) to (3, 1) dx is
  // 3, dy is -1 and err starts at 2, and the pen lands on (0, 0), (1, 0), (2, 1) and (3, 1).
  int dx = std::abs(x1 - x0), dy = -std::abs(y1 - y0);
  int sx = x0 < x1 ? 1 : -1, sy = y0 < y1 ? 1 : -1;
  int err = dx + dy;
  for (;;) {
    // With a pen larger than one pixel, neighbouring rectangles overlap. They all turn the same
    // way, so the winding rule merges them and an xor pen flips a shared pixel once.
    cairo_rectangle(cr, x0, y0, size.h, size.v);
    if (x0 == x1 && y0 == y1) break;
    int e2 = 2 * err;
    if (e2 >= dy) {
      err += dy;
      x0 += sx;
    }
    if (e2 <= dx) {
      err += dx;
      y0 += sy;
    }
  }
}

// Draws with the pen on the baseline at the left of the text and then advances it by the width the
// caller measured. SetPort installs this as the text drawing procedure. While a polygon is open
// the pen still advances, but nothing is painted.
void DrawTextAtPen(const char* utf8, size_t length, SInt32 width) {
  CGrafPtr port = Cur();
  if (gOpenPoly == nullptr) {
    cairo_t* cr = vxo::qd::BeginDrawing(port);
    cairo_set_scaled_font(cr, vxo::carbon::detail::ScaledFontOf(port->text));
    SetColor(cr, port->fore);
    std::string text(utf8, length);
    // Cairo takes a zero-terminated string, so the text ends at the first zero byte; the pen still
    // moves by the full width.
    if (text.find('\0') != std::string::npos) text.resize(text.find('\0'));
    // What the text can change: its ink, and the underline.
    cairo_text_extents_t ink;
    cairo_text_extents(cr, text.c_str(), &ink);
    // The box joins the glyphs' ink, Cairo's advance and the caller's width, with a pixel to spare
    // on each side. v + 2 makes room for the underline, which fills the row from v + 1 to v + 2.
    const double h = port->pen.pnLoc.h, v = port->pen.pnLoc.v;
    const double left = std::min(h + ink.x_bearing, h) - 1, top = std::min(v + ink.y_bearing, v) - 1;
    const double right = std::max({h + ink.x_bearing + ink.width, h + ink.x_advance, h + double(width)}) + 1;
    const double bottom = std::max(v + ink.y_bearing + ink.height, v + 2) + 1;
    cairo_rectangle(cr, std::floor(left), std::floor(top), std::ceil(right) - std::floor(left),
                    std::ceil(bottom) - std::floor(top));
    // EndDrawing reports the clip's extent as changed. Without this clip a short word would mark
    // the port's whole drawable area as written and send it to the desktop.
    cairo_clip(cr);
    cairo_move_to(cr, h, v);
    cairo_show_text(cr, text.c_str());
    if (port->text.face & underline) {
      cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
      cairo_rectangle(cr, port->pen.pnLoc.h, port->pen.pnLoc.v + 1, width, 1);
      cairo_fill(cr);
    }
    vxo::qd::EndDrawing(cr);
  }
  port->pen.pnLoc.h = SInt16(port->pen.pnLoc.h + width);
}

}  // namespace

namespace vxo::qd {

// Returns a white port with its origin at (0, 0), or null if Cairo can't make the surface. The
// tables hold addresses of fields inside the port, so the object must stay where it was allocated
// until DisposePort.
CGrafPtr NewPort(int width, int height) {
  // The port rectangle may be empty (a window without content); the
  // pixels are at least one.
  width = std::max(width, 0);
  height = std::max(height, 0);
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, std::max(width, 1), std::max(height, 1));
  if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(s);
    return nullptr;
  }
  CGrafPtr port = new OpaqueGrafPtr;
  port->surface = s;
  port->portRect = Rect{0, 0, SInt16(height), SInt16(width)};
  port->visRgn = NewRgn();
  RectRgn(port->visRgn, &port->portRect);
  port->clipRgn = NewRgn();
  // Practically unlimited, so a new port is bounded by its visible region alone until the caller
  // sets a clip.
  SetRectRgn(port->clipRgn, -32767, -32767, 32767, 32767);
  port->pen = PenState{{0, 0}, {1, 1}, patCopy, kBlack};
  BindSurface(port);
  cairo_t* cr = cairo_create(s);
  cairo_set_source_rgb(cr, 1, 1, 1);
  cairo_paint(cr);
  cairo_destroy(cr);
  RefreshBits(port);
  Ports().insert(port);
  PortsByBits()[&port->bits] = port;
  PortsByBits()[&port->pixMap] = port;
  PortsByHandle()[&port->pixMapPtr] = port;
  PortsByPixels()[cairo_image_surface_get_data(s)] = port;
  return port;
}

// Null, unknown and already disposed ports are ignored, because the live set is asked before the
// port is read.
void DisposePort(CGrafPtr port) {
  if (port == nullptr || !Ports().count(port)) return;
  Ports().erase(port);
  PortsByBits().erase(&port->bits);
  PortsByBits().erase(&port->pixMap);
  PortsByHandle().erase(&port->pixMapPtr);
  // The tables are cleared first, while the port and its surface can still supply the keys. A
  // later lookup then finds nothing, not a dangling port.
  PortsByPixels().erase(cairo_image_surface_get_data(port->surface));
  // Must come before the delete: the text state points into the current port and would otherwise
  // refer to freed memory.
  if (gCurrent == port) SetPort(DefaultPort());
  ReleaseWorldPixels(port);
  cairo_surface_destroy(port->surface);
  DisposeRgn(port->visRgn);
  DisposeRgn(port->clipRgn);
  delete port;
}

// Keeps the old picture at the top left and leaves new area white. The origin and the clip region
// stay as they were, while the visible region becomes the whole new rectangle. Pixel pointers and
// strides obtained earlier are no longer valid afterwards.
void ResizePort(CGrafPtr port, int width, int height) {
  if (port == nullptr) return;
  width = std::max(width, 0);
  height = std::max(height, 0);
  cairo_surface_t* s = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, std::max(width, 1), std::max(height, 1));
  cairo_t* cr = cairo_create(s);
  cairo_set_source_rgb(cr, 1, 1, 1);
  cairo_paint(cr);
  cairo_set_source_surface(cr, port->surface, 0, 0);
  cairo_paint(cr);
  cairo_destroy(cr);
  PortsByPixels().erase(cairo_image_surface_get_data(port->surface));
  cairo_surface_destroy(port->surface);
  port->surface = s;
  PortsByPixels()[cairo_image_surface_get_data(s)] = port;
  // A reader that keeps a copy of these pixels has to take them in full again, since boxes noted
  // for the old surface say nothing about the new one.
  AllWritten(port);
  BindSurface(port);
  port->portRect.bottom = SInt16(port->portRect.top + height);
  port->portRect.right = SInt16(port->portRect.left + width);
  RectRgn(port->visRgn, &port->portRect);
  RefreshBits(port);
}

// Returns a context in local coordinates, clipped to what may be drawn. The caller finishes with
// EndDrawing, which publishes the result and destroys the context.
cairo_t* BeginDrawing(CGrafPtr port, RgnHandle extraClip) {
  // Callers may have written the pixels directly meanwhile.
  cairo_surface_mark_dirty(port->surface);
  SurfaceFromPixels(port);
  return BeginDrawingOn(port, port->surface, extraClip);
}

// Takes the target separately so that DrawPath can draw into a mask with the port's coordinates
// and clip. Such a caller has to report the change and destroy the context itself.
cairo_t* BeginDrawingOn(CGrafPtr port, cairo_surface_t* target, RgnHandle extraClip) {
  cairo_t* cr = cairo_create(target);
  // Local coordinates count from portRect's top left, which is pixel (0, 0). With portRect.left at
  // 10, local 15 lands in pixel column 5.
  cairo_translate(cr, -port->portRect.left, -port->portRect.top);
  RgnHandle clip = NewRgn();
  // The intersection goes into a scratch region, so the port's own clip and visible regions are
  // left alone.
  SectRgn(port->clipRgn, port->visRgn, clip);
  if (extraClip != nullptr) SectRgn(clip, extraClip, clip);
  std::vector<Rect> rects;
  RegionRects(clip, rects);
  DisposeRgn(clip);
  for (const Rect& r : rects) RectPath(cr, r);
  cairo_clip(cr);  // an empty path clips everything away
  // Shapes cover whole pixels or none. Soft edges would leave traces when a shape is inverted
  // twice.
  cairo_set_antialias(cr, CAIRO_ANTIALIAS_NONE);
  return cr;
}

// Takes a context made for a port's own surface, since the port is found through the surface's
// link. Pending drawing is flushed to memory first, so the steps that follow can read the pixels,
// and the context goes last because its clip gives the changed box.
void EndDrawing(cairo_t* cr) {
  cairo_surface_t* target = cairo_get_target(cr);
  cairo_surface_flush(target);
  CGrafPtr port = static_cast<CGrafPtr>(cairo_surface_get_user_data(target, &kPortKey));
  DrawingChanged(port, cr);
  PixelsFromSurface(port);
  cairo_destroy(cr);
}

// Resets the context's matrix, so it belongs after the last drawing step. It reports the clip's
// bounding box, which may be larger than what was painted.
void DrawingChanged(CGrafPtr port, cairo_t* cr) {
  if (port == nullptr || cr == nullptr) return;
  // Whatever the drawing did stayed inside its clip: its box, in pixels.
  cairo_identity_matrix(cr);
  double x1 = 0, y1 = 0, x2 = 0, y2 = 0;
  cairo_clip_extents(cr, &x1, &y1, &x2, &y2);
  PixelsChanged(port, int(std::floor(x1)), int(std::floor(y1)), int(std::ceil(x2)), int(std::ceil(y2)));
}

namespace {

// A written box joins the record: with a box it overlaps or touches, else
// on its own; past a few boxes they become their bounding box.
void NoteWritten(CGrafPtr port, Rect box) {
  // The whole surface is already marked, so a single box would add nothing until the next
  // TakeWritten.
  if (port->writtenWhole) return;
  box.left = SInt16(std::max<int>(box.left, 0));
  box.top = SInt16(std::max<int>(box.top, 0));
  box.right = SInt16(std::min(int(box.right), cairo_image_surface_get_width(port->surface)));
  box.bottom = SInt16(std::min(int(box.bottom), cairo_image_surface_get_height(port->surface)));
  if (box.right <= box.left || box.bottom <= box.top) return;
  constexpr size_t kMostBoxes = 16;
  auto join = [](Rect& a, const Rect& b) {
    a.left = std::min(a.left, b.left), a.top = std::min(a.top, b.top);
    a.right = std::max(a.right, b.right), a.bottom = std::max(a.bottom, b.bottom);
  };
  for (Rect& r : port->written)
    if (box.left <= r.right && r.left <= box.right && box.top <= r.bottom && r.top <= box.bottom) {
      join(r, box);
      return;
    }
  if (port->written.size() < kMostBoxes) {
    port->written.push_back(box);
    return;
  }
  // Reached with 16 boxes held and a 17th that touches none of them. One bounding box remains,
  // which may include pixels that were not written but leaves out none that were.
  for (const Rect& r : port->written) join(box, r);
  port->written.assign(1, box);
}

}  // namespace

// Replaces the boxes by a single mark that TakeWritten answers with false, meaning that the reader
// must take the full image.
void AllWritten(CGrafPtr port) {
  if (port == nullptr) return;
  port->writtenWhole = true;
  port->written.clear();
}

// Hands over what was written since the same reader last asked. True with an empty list means
// nothing changed; false means the changes aren't known and the reader must take everything, as on
// its first call.
bool TakeWritten(const void* pixels, int rowPixels, const void* reader, std::vector<Rect>& boxes) {
  boxes.clear();
  const auto found = PortsByPixels().find(pixels);
  if (found == PortsByPixels().end()) return false;
  CGrafPtr port = found->second;
  // The record serves one reader at a time. If A and B take turns, each finds the other's name
  // here and gets false, because the other has already emptied the list. The depth and row length
  // must also match, or the boxes would not fit the reader's view of the pixels.
  const bool known = !port->writtenWhole && port->writtenReader == reader && port->depth == 32 &&
                     cairo_image_surface_get_stride(port->surface) == rowPixels * 4;
  if (known) boxes.swap(port->written);
  // The record restarts even when the answer is false, since a reader told so takes the full image
  // now. From here on it counts for this reader.
  port->written.clear();
  port->writtenWhole = false;
  port->writtenReader = reader;
  return known;
}

// Notes a change for TakeWritten without touching the desktop; PixelsChanged does both.
void PixelsWritten(CGrafPtr port, int left, int top, int right, int bottom) {
  if (port == nullptr) return;
  // Limited before the cast to 16 bits: 40000 would otherwise wrap to -25536 and turn the box
  // inside out.
  NoteWritten(port, Rect{SInt16(std::clamp(top, -32767, 32767)), SInt16(std::clamp(left, -32767, 32767)),
                         SInt16(std::clamp(bottom, -32767, 32767)), SInt16(std::clamp(right, -32767, 32767))});
}

void PixelsChanged(CGrafPtr port, int left, int top, int right, int bottom) {
  if (port == nullptr) return;
  PixelsWritten(port, left, top, right, bottom);
  // Only a shown window's pixels are on the desktop; a window shown later
  // is composed whole then.
  const OpaqueWindowPtr* w = port->window;
  if (w == nullptr || !w->visible || w->collapsed || right <= left || bottom <= top) return;
  // Surface pixel (0, 0) lies at globalOrigin on the desktop, so adding it turns the box into
  // desktop coordinates. The box is also cut to the window's content, so a surface that reaches
  // beyond it does not invalidate its surroundings.
  const int h = port->globalOrigin.h, v = port->globalOrigin.v;
  vxo::display::InvalidateRect(std::max(left + h, int(w->content.left)), std::max(top + v, int(w->content.top)),
                               std::min(right + h, int(w->content.right)),
                               std::min(bottom + v, int(w->content.bottom)));
}

// Made at the first call and then shared. It gives Cur() and DisposePort a port to fall back on
// when there is no other.
CGrafPtr DefaultPort() {
  static CGrafPtr port = NewPort(1, 1);
  return port;
}

CGrafPtr NewOffscreenPort(const Rect& bounds) {
  if (EmptyRect(&bounds)) return nullptr;
  CGrafPtr port = NewPort(bounds.right - bounds.left, bounds.bottom - bounds.top);
  if (port == nullptr) return nullptr;
  // NewPort placed the rectangle at (0, 0). Bounds from 10 to 30 need a surface 20 wide whose
  // column 0 is local 10, so the rectangle, the visible region and the bit map's bounds all have
  // to be set again.
  port->portRect = bounds;
  RectRgn(port->visRgn, &bounds);
  RefreshBits(port);
  return port;
}

void DisposeOffscreenPort(CGrafPtr port) {
  // A port attached to a window is left alone here.
  if (port != nullptr && port->window == nullptr) DisposePort(port);
}

// The pointer belongs to the port's surface and is good until the port is resized or disposed. The
// stride is in bytes, so callers divide it by 4 to step through 32-bit pixels. The size pointers
// may be null.
UInt32* PortPixels(CGrafPtr port, int* width, int* height, int* stride) {
  if (port == nullptr) return nullptr;
  cairo_surface_flush(port->surface);
  SurfaceFromPixels(port);
  if (width) *width = cairo_image_surface_get_width(port->surface);
  if (height) *height = cairo_image_surface_get_height(port->surface);
  if (stride) *stride = cairo_image_surface_get_stride(port->surface);
  return reinterpret_cast<UInt32*>(cairo_image_surface_get_data(port->surface));
}

// Takes local coordinates and returns the colour without its alpha byte. A point outside the
// surface gives 0, the same value as a black pixel.
UInt32 PortPixel(CGrafPtr port, SInt16 h, SInt16 v) {
  int w = 0, ht = 0, stride = 0;
  UInt32* px = PortPixels(port, &w, &ht, &stride);
  if (px == nullptr) return 0;
  int x = h - port->portRect.left, y = v - port->portRect.top;
  if (x < 0 || y < 0 || x >= w || y >= ht) return 0;
  return px[y * (stride / 4) + x] & 0xFFFFFF;
}

CGrafPtr PortOfPixMapHandle(PixMapHandle pm) {
  const auto found = PortsByHandle().find(pm);
  return found == PortsByHandle().end() ? nullptr : found->second;
}

}  // namespace vxo::qd

// Null leaves the current port as it is. The text state is passed as a pointer into the port, so
// text settings made later belong to this port.
void SetPort(GrafPtr port) {
  if (port == nullptr) return;
  gCurrent = port;
  vxo::carbon::SetCurrentTextState(&port->text);
  vxo::carbon::SetTextDrawProc(DrawTextAtPen);
}

void GetPort(GrafPtr* port) {
  if (port) *port = Cur();
}

Boolean IsValidPort(CGrafPtr port) { return port != nullptr && Ports().count(port) != 0; }

// Renames the coordinates without moving pixels: after SetOrigin(10, 0) the leftmost column is
// local 10. The visible region moves along because it describes the same pixels, while the clip
// region keeps its numbers and so covers other pixels than before.
void SetOrigin(SInt16 h, SInt16 v) {
  CGrafPtr port = Cur();
  SInt16 dh = SInt16(h - port->portRect.left), dv = SInt16(v - port->portRect.top);
  OffsetRect(&port->portRect, dh, dv);
  OffsetRgn(port->visRgn, dh, dv);
  RefreshBits(port);
}

Rect* GetPortBounds(CGrafPtr port, Rect* rect) {
  if (rect != nullptr) *rect = port ? port->portRect : Rect{0, 0, 0, 0};
  return rect;
}

SInt16 GetPortTextFont(CGrafPtr port) { return port ? port->text.font : 0; }
SInt16 GetPortTextSize(CGrafPtr port) { return port ? port->text.size : 0; }
Style GetPortTextFace(CGrafPtr port) { return port ? port->text.face : Style(normal); }

RgnHandle GetPortVisibleRegion(CGrafPtr port, RgnHandle visRgn) {
  if (port) CopyRgn(port->visRgn, visRgn);
  return visRgn;
}

RgnHandle GetPortClipRegion(CGrafPtr port, RgnHandle clipRgn) {
  if (port) CopyRgn(port->clipRgn, clipRgn);
  return clipRgn;
}

void SetPortClipRegion(CGrafPtr port, RgnHandle clipRgn) {
  // The region is copied, so the caller keeps its handle and may change or dispose it afterwards.
  if (port && clipRgn) CopyRgn(clipRgn, port->clipRgn);
}

void ClipRect(const Rect* r) {
  if (r) RectRgn(Cur()->clipRgn, r);
}

void SetClip(RgnHandle rgn) { SetPortClipRegion(Cur(), rgn); }
void GetClip(RgnHandle rgn) { GetPortClipRegion(Cur(), rgn); }

// Goes from local to surface pixel to desktop. With portRect.left = 10 and globalOrigin.h = 100,
// local 15 is pixel 5 and global 105; GlobalToLocal takes 105 back to 15. Both use the current
// port.
void LocalToGlobal(Point* pt) {
  if (!pt) return;
  CGrafPtr p = Cur();
  pt->h = SInt16(pt->h - p->portRect.left + p->globalOrigin.h);
  pt->v = SInt16(pt->v - p->portRect.top + p->globalOrigin.v);
}

void GlobalToLocal(Point* pt) {
  if (!pt) return;
  CGrafPtr p = Cur();
  pt->h = SInt16(pt->h - p->globalOrigin.h + p->portRect.left);
  pt->v = SInt16(pt->v - p->globalOrigin.v + p->portRect.top);
}

void LockPortBits(GrafPtr port) {
  if (port) ++port->pixelLocks;
}

void UnlockPortBits(GrafPtr port) {
  // Locks are counted, and an unlock without a matching lock leaves the count at zero.
  if (port && port->pixelLocks > 0) --port->pixelLocks;
}

void QDFlushPortBuffer(CGrafPtr port, RgnHandle region) {
  if (port == nullptr) return;
  // QuickDraw's drawing has already reached the desktop; what the caller
  // names (the region, or else the port's dirty region) is sent again, for
  // pixels written without QuickDraw.
  RgnHandle named = region != nullptr ? region : port->dirty;
  if (named != nullptr && !EmptyRgn(named)) {
    Rect flushed;
    // The region's bounding box is sent, so separate parts are flushed together with the space
    // between them. Regions are in local coordinates and PixelsChanged wants surface pixels, hence
    // the subtraction of the port's origin.
    GetRegionBounds(named, &flushed);
    vxo::qd::PixelsChanged(port, flushed.left - port->portRect.left, flushed.top - port->portRect.top,
                           flushed.right - port->portRect.left, flushed.bottom - port->portRect.top);
  }
  // What was just sent leaves the dirty region: the whole of it if no region was named, otherwise
  // the named part, so the rest waits for a later flush.
  if (port->dirty != nullptr) {
    if (region == nullptr)
      SetEmptyRgn(port->dirty);
    else
      DiffRgn(port->dirty, region, port->dirty);
  }
}

void PenNormal() {
  // Resets size, mode and pattern but keeps the pen where it is.
  Point loc = Cur()->pen.pnLoc;
  Cur()->pen = PenState{loc, {1, 1}, patCopy, kBlack};
}
// A Point is stored with v first, so the height comes before the width. MoveTo and Move order
// their values the same way.
void PenSize(SInt16 width, SInt16 height) { Cur()->pen.pnSize = Point{height, width}; }
void PenMode(SInt16 mode) { Cur()->pen.pnMode = mode; }
void PenPat(const Pattern* pat) {
  if (pat) Cur()->pen.pnPat = *pat;
}
void GetPenState(PenState* state) {
  if (state) *state = Cur()->pen;
}
void SetPenState(const PenState* state) {
  if (state) Cur()->pen = *state;
}
void GetPen(Point* pt) {
  if (pt) *pt = Cur()->pen.pnLoc;
}
void MoveTo(SInt16 h, SInt16 v) { Cur()->pen.pnLoc = Point{v, h}; }
void Move(SInt16 dh, SInt16 dv) {
  Point& p = Cur()->pen.pnLoc;
  p = Point{SInt16(p.v + dv), SInt16(p.h + dh)};
}

// Draws to the point, or records it while a polygon is open; in both cases the pen ends there,
// even if its size is zero.
void LineTo(SInt16 h, SInt16 v) {
  CGrafPtr port = Cur();
  Point from = port->pen.pnLoc, to{v, h};
  if (gOpenPoly != nullptr) {
    // The pen's position becomes the first point, so one MoveTo and two LineTo calls give three
    // points. Later only end points are added, and a MoveTo in between leaves no mark in the
    // polygon.
    if ((*gOpenPoly)->points.empty()) (*gOpenPoly)->points.push_back(from);
    (*gOpenPoly)->points.push_back(to);
  } else if (PenVisible()) {
    // The winding rule is needed here because LinePath's pen rectangles overlap.
    DrawPath(Ink::pen, nullptr, [&](cairo_t* cr) { LinePath(cr, from, to, port->pen.pnSize); }, false);
  }
  port->pen.pnLoc = to;
}

void Line(SInt16 dh, SInt16 dv) {
  Point p = Cur()->pen.pnLoc;
  LineTo(SInt16(p.h + dh), SInt16(p.v + dv));
}

void RGBForeColor(const RGBColor* color) {
  if (color) Cur()->fore = *color;
}
void RGBBackColor(const RGBColor* color) {
  if (color) Cur()->back = *color;
}
void GetForeColor(RGBColor* color) {
  if (color) *color = Cur()->fore;
}
void GetBackColor(RGBColor* color) {
  if (color) *color = Cur()->back;
}

static RGBColor ClassicColor(SInt32 c) {
  switch (c) {
    case whiteColor: return {0xFFFF, 0xFFFF, 0xFFFF};
    case redColor: return {0xDD6B, 0x08C2, 0x06A2};
    case greenColor: return {0x0000, 0x8000, 0x11B0};
    case blueColor: return {0x0000, 0x0000, 0xD400};
    case cyanColor: return {0x0241, 0xAB54, 0xEAFF};
    case magentaColor: return {0xF2D7, 0x0856, 0x84EC};
    case yellowColor: return {0xFC00, 0xF37D, 0x052F};
    // Values without a case of their own, black among them, give black.
    default: return {0, 0, 0};
  }
}
void ForeColor(SInt32 color) { Cur()->fore = ClassicColor(color); }
void BackColor(SInt32 color) { Cur()->back = ClassicColor(color); }

void GetCPixel(SInt16 h, SInt16 v, RGBColor* color) {
  if (!color) return;
  // The factor 257 spreads 8 bits over 16 so that both ends are exact: 0xFF becomes 0xFFFF and
  // 0x80 becomes 0x8080. A point outside the port reads as black.
  UInt32 p = vxo::qd::PortPixel(Cur(), h, v);
  *color = RGBColor{UInt16(((p >> 16) & 0xFF) * 257), UInt16(((p >> 8) & 0xFF) * 257), UInt16((p & 0xFF) * 257)};
}

void SetCPixel(SInt16 h, SInt16 v, const RGBColor* color) {
  if (!color) return;
  CGrafPtr port = Cur();
  // A 32-bit port takes the pixel in place: callers turn and copy images a
  // pixel at a time, where a drawing context a pixel costs many times more.
  if (port->lowPixels == nullptr && cairo_image_surface_get_format(port->surface) == CAIRO_FORMAT_ARGB32) {
    const Point at{v, h};
    // Writing in place skips Cairo's clip, so both regions are tested by hand, in local
    // coordinates. The surface's own limits are checked below, in pixels.
    if (!PtInRgn(at, port->clipRgn) || !PtInRgn(at, port->visRgn)) return;
    const int x = h - port->portRect.left, y = v - port->portRect.top;
    cairo_surface_flush(port->surface);
    const int width = cairo_image_surface_get_width(port->surface);
    const int height = cairo_image_surface_get_height(port->surface);
    if (x < 0 || y < 0 || x >= width || y >= height) return;
    auto* row = reinterpret_cast<UInt32*>(cairo_image_surface_get_data(port->surface) +
                                          y * cairo_image_surface_get_stride(port->surface));
    // The bytes Cairo stores for an opaque fill of this colour.
    row[x] = 0xFF000000u | UInt32(color->red >> 8) << 16 | UInt32(color->green >> 8) << 8 | UInt32(color->blue >> 8);
    cairo_surface_mark_dirty_rectangle(port->surface, x, y, 1, 1);
    // Stands in for EndDrawing, which this path does not reach. Without it neither the desktop nor
    // a TakeWritten reader would learn of the pixel.
    vxo::qd::PixelsChanged(port, x, y, x + 1, y + 1);
    return;
  }
  cairo_t* cr = vxo::qd::BeginDrawing(port);
  SetColor(cr, *color);
  cairo_rectangle(cr, h, v, 1, 1);
  cairo_fill(cr);
  vxo::qd::EndDrawing(cr);
}

void FrameRect(const Rect* r) {
  if (!r || !PenVisible()) return;
  Point s = Cur()->pen.pnSize;
  // Two rectangles in one even-odd path leave a ring: a 10 by 10 rectangle with a pen of 2 gets a
  // 6 by 6 hole. The pen's thickness thus lies inside the rectangle, and an xor pen touches each
  // ring pixel once.
  DrawPath(Ink::pen, nullptr, [&](cairo_t* cr) {
    RectPath(cr, *r);
    RectPath(cr, Inset(*r, s.h, s.v));
  });
}
void PaintRect(const Rect* r) {
  if (r) DrawPath(Ink::pen, nullptr, [&](cairo_t* cr) { RectPath(cr, *r); });
}
void EraseRect(const Rect* r) {
  if (r) DrawPath(Ink::erase, nullptr, [&](cairo_t* cr) { RectPath(cr, *r); });
}
void InvertRect(const Rect* r) {
  if (r) DrawPath(Ink::invert, nullptr, [&](cairo_t* cr) { RectPath(cr, *r); });
}
void FillRect(const Rect* r, const Pattern* pat) {
  // A null pattern fills solid in the foreground colour. The pen's own pattern and mode are left
  // out of account.
  if (r) DrawPath(Ink::fill, pat, [&](cairo_t* cr) { RectPath(cr, *r); });
}

void FrameRoundRect(const Rect* r, SInt16 ow, SInt16 oh) {
  if (!r || !PenVisible()) return;
  Point s = Cur()->pen.pnSize;
  DrawPath(Ink::pen, nullptr, [&](cairo_t* cr) {
    RoundRectPath(cr, *r, ow, oh);
    // The corner ovals shrink by the pen on both sides, so the inner and outer curves share their
    // centres and the ring keeps an even thickness.
    RoundRectPath(cr, Inset(*r, s.h, s.v), ow - 2 * s.h, oh - 2 * s.v);
  });
}
void PaintRoundRect(const Rect* r, SInt16 ow, SInt16 oh) {
  if (r) DrawPath(Ink::pen, nullptr, [&](cairo_t* cr) { RoundRectPath(cr, *r, ow, oh); });
}
void EraseRoundRect(const Rect* r, SInt16 ow, SInt16 oh) {
  if (r) DrawPath(Ink::erase, nullptr, [&](cairo_t* cr) { RoundRectPath(cr, *r, ow, oh); });
}
void InvertRoundRect(const Rect* r, SInt16 ow, SInt16 oh) {
  if (r) DrawPath(Ink::invert, nullptr, [&](cairo_t* cr) { RoundRectPath(cr, *r, ow, oh); });
}

void FrameOval(const Rect* r) {
  if (!r || !PenVisible()) return;
  Point s = Cur()->pen.pnSize;
  DrawPath(Ink::pen, nullptr, [&](cairo_t* cr) {
    OvalPath(cr, *r);
    OvalPath(cr, Inset(*r, s.h, s.v));
  });
}
void PaintOval(const Rect* r) {
  if (r) DrawPath(Ink::pen, nullptr, [&](cairo_t* cr) { OvalPath(cr, *r); });
}
void EraseOval(const Rect* r) {
  if (r) DrawPath(Ink::erase, nullptr, [&](cairo_t* cr) { OvalPath(cr, *r); });
}
void InvertOval(const Rect* r) {
  if (r) DrawPath(Ink::invert, nullptr, [&](cairo_t* cr) { OvalPath(cr, *r); });
}

void FrameRgn(RgnHandle rgn) {
  if (!rgn || !PenVisible()) return;
  RgnHandle inner = NewRgn();
  CopyRgn(rgn, inner);
  InsetRgn(inner, Cur()->pen.pnSize.h, Cur()->pen.pnSize.v);
  RgnHandle frame = NewRgn();
  // A region's rectangles can't simply be inset one at a time, as that would draw borders inside
  // the region. The shrunken region is subtracted instead, which leaves just the rim.
  DiffRgn(rgn, inner, frame);
  DrawPath(Ink::pen, nullptr, [&](cairo_t* cr) { RegionPath(cr, frame); });
  DisposeRgn(frame);
  DisposeRgn(inner);
}
void PaintRgn(RgnHandle rgn) {
  if (rgn) DrawPath(Ink::pen, nullptr, [&](cairo_t* cr) { RegionPath(cr, rgn); });
}
void EraseRgn(RgnHandle rgn) {
  if (rgn) DrawPath(Ink::erase, nullptr, [&](cairo_t* cr) { RegionPath(cr, rgn); });
}
// Moves the part of the rectangle that may be drawn, erases what this uncovers and returns that
// area in updateRgn. Scrolling an area from 0 to 100 by 10 moves pixels into 10 to 100 and
// uncovers 0 to 10.
void ScrollRect(const Rect* r, SInt16 dh, SInt16 dv, RgnHandle updateRgn) {
  if (updateRgn != nullptr) SetEmptyRgn(updateRgn);
  if (r == nullptr) return;
  CGrafPtr port = Cur();
  // What may move: the rectangle within the visible and clip regions.
  RgnHandle area = NewRgn();
  RectRgn(area, r);
  SectRgn(area, port->visRgn, area);
  SectRgn(area, port->clipRgn, area);
  RgnHandle moved = NewRgn();
  CopyRgn(area, moved);
  OffsetRgn(moved, dh, dv);
  // Only destinations inside the area remain, so their source pixels come from inside it too. A
  // scroll farther than the area is wide leaves this empty, and the whole area is then erased.
  SectRgn(moved, area, moved);
  if ((dh != 0 || dv != 0) && !EmptyRgn(moved)) {
    // From a copy: source and destination overlap.
    vxo::qd::SurfaceFromPixels(port);
    cairo_surface_flush(port->surface);
    const int w = cairo_image_surface_get_width(port->surface), h = cairo_image_surface_get_height(port->surface);
    cairo_surface_t* copy = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, w, h);
    cairo_t* c = cairo_create(copy);
    cairo_set_source_surface(c, port->surface, 0, 0);
    cairo_set_operator(c, CAIRO_OPERATOR_SOURCE);
    cairo_paint(c);
    cairo_destroy(c);
    cairo_t* cr = vxo::qd::BeginDrawing(port, moved);
    // The copy's pixel (0, 0) is the port's top left corner, so placing it there plus the distance
    // makes each pixel arrive shifted. The context's clip, narrowed to the moved region, holds
    // back the rest.
    cairo_set_source_surface(cr, copy, port->portRect.left + dh, port->portRect.top + dv);
    cairo_set_operator(cr, CAIRO_OPERATOR_SOURCE);
    cairo_paint(cr);
    vxo::qd::EndDrawing(cr);
    cairo_surface_destroy(copy);
  }
  RgnHandle uncovered = NewRgn();
  // With no distance to move, the moved region equals the area and nothing is erased.
  DiffRgn(area, moved, uncovered);
  EraseRgn(uncovered);
  if (updateRgn != nullptr) CopyRgn(uncovered, updateRgn);
  DisposeRgn(uncovered);
  DisposeRgn(moved);
  DisposeRgn(area);
}

void InvertRgn(RgnHandle rgn) {
  if (rgn) DrawPath(Ink::invert, nullptr, [&](cairo_t* cr) { RegionPath(cr, rgn); });
}
void FillRgn(RgnHandle rgn, const Pattern* pat) {
  if (rgn) DrawPath(Ink::fill, pat, [&](cairo_t* cr) { RegionPath(cr, rgn); });
}

// Starts recording and returns a handle the caller owns until KillPoly. Opening a second polygon
// redirects the recording and leaves the first handle valid. The handle is a pointer to a pointer,
// both allocated here.
PolyHandle OpenPoly() {
  PolyHandle h = reinterpret_cast<PolyHandle>(new Polygon*(new Polygon));
  gOpenPoly = h;
  return h;
}
// Only stops the recording; the points stay with the handle.
void ClosePoly() { gOpenPoly = nullptr; }
void KillPoly(PolyHandle poly) {
  if (!poly) return;
  // Killing the polygon still being recorded also ends the recording, or the next LineTo would
  // write into freed memory.
  if (gOpenPoly == poly) gOpenPoly = nullptr;
  delete *poly;
  delete reinterpret_cast<Polygon**>(poly);
}
void FramePoly(PolyHandle poly) {
  if (!poly || !*poly || !PenVisible()) return;
  const auto& pts = (*poly)->points;
  Point size = Cur()->pen.pnSize;
  DrawPath(Ink::pen, nullptr, [&](cairo_t* cr) {
    // The lines form one path under the winding rule, so a corner shared by two lines is painted
    // once. Fewer than two points give no line, and no edge is added from the last point back to
    // the first.
    for (size_t i = 1; i < pts.size(); ++i) LinePath(cr, pts[i - 1], pts[i], size);
  }, false);
}
static void PolyPath(cairo_t* cr, PolyHandle poly) {
  const auto& pts = (*poly)->points;
  // Two points enclose no area. The empty path gives DrawPath an empty clip, so nothing is
  // painted.
  if (pts.size() < 3) return;
  cairo_move_to(cr, pts[0].h, pts[0].v);
  for (size_t i = 1; i < pts.size(); ++i) cairo_line_to(cr, pts[i].h, pts[i].v);
  cairo_close_path(cr);
}
void PaintPoly(PolyHandle poly) {
  // The even-odd rule applies to crossing outlines: the middle of a five-pointed star drawn in one
  // stroke stays unpainted.
  if (poly && *poly) DrawPath(Ink::pen, nullptr, [&](cairo_t* cr) { PolyPath(cr, poly); });
}
void ErasePoly(PolyHandle poly) {
  if (poly && *poly) DrawPath(Ink::erase, nullptr, [&](cairo_t* cr) { PolyPath(cr, poly); });
}

void DrawString(ConstStr255Param s) {
  // A Pascal string: byte 0 holds the length and the text starts at byte 1.
  if (s) DrawText(s, 1, s[0]);
}
void DrawChar(CharParameter ch) {
  UInt8 b = UInt8(ch);
  DrawText(&b, 0, 1);
}

// Returns the address of the port's own bit map, which is the key PortOfBits looks up. A BitMap
// copied elsewhere has another address and is not recognised as this port.
const BitMap* GetPortBitMapForCopyBits(CGrafPtr port) { return port ? &port->bits : nullptr; }

static CGrafPtr PortOfBits(const BitMap* bits) {
  const auto found = PortsByBits().find(bits);
  return found == PortsByBits().end() ? nullptr : found->second;
}

// The source rectangle's pixels, 32 bits, scaled (nearest pixel) to the
// destination rectangle's size; a copy, so that a port may copy onto itself.
static cairo_surface_t* ScaledPiece(CGrafPtr src, const Rect& srcRect, const Rect& dstRect) {
  vxo::qd::SurfaceFromPixels(src);
  cairo_surface_flush(src->surface);
  int sw = srcRect.right - srcRect.left, sh = srcRect.bottom - srcRect.top;
  int dw = dstRect.right - dstRect.left, dh = dstRect.bottom - dstRect.top;
  cairo_surface_t* piece = cairo_image_surface_create(CAIRO_FORMAT_ARGB32, dw, dh);
  // Most copies are one to one (every offscreen flush): rows copied as they
  // are, edges padded as the scaled path pads them. Cairo's padded nearest
  // filter takes pixman's general path even at scale 1, many times slower.
  const cairo_format_t format = cairo_image_surface_get_format(src->surface);
  const int w = cairo_image_surface_get_width(src->surface), h = cairo_image_surface_get_height(src->surface);
  if (sw == dw && sh == dh && w > 0 && h > 0 && (format == CAIRO_FORMAT_ARGB32 || format == CAIRO_FORMAT_RGB24) &&
      cairo_surface_status(piece) == CAIRO_STATUS_SUCCESS) {
    const unsigned char* from = cairo_image_surface_get_data(src->surface);
    const int fromStride = cairo_image_surface_get_stride(src->surface);
    unsigned char* to = cairo_image_surface_get_data(piece);
    const int toStride = cairo_image_surface_get_stride(piece);
    const int x0 = srcRect.left - src->portRect.left, y0 = srcRect.top - src->portRect.top;
    // In an RGB24 surface the top byte is undefined, so it is set to opaque for the ARGB32 copy.
    const UInt32 opaque = format == CAIRO_FORMAT_RGB24 ? 0xFF000000u : 0;
    for (int y = 0; y < dh; ++y) {
      // Rows and columns outside the source repeat its nearest edge. With x0 = -2, the first three
      // output pixels all come from column 0.
      const auto* row = reinterpret_cast<const UInt32*>(from + std::clamp(y0 + y, 0, h - 1) * fromStride);
      auto* out = reinterpret_cast<UInt32*>(to + y * toStride);
      // A row can be copied in one go if its span lies inside the source and no alpha has to be
      // filled in.
      if (x0 >= 0 && x0 + dw <= w && opaque == 0) {
        std::memcpy(out, row + x0, size_t(dw) * 4);
      } else {
        for (int x = 0; x < dw; ++x) out[x] = row[std::clamp(x0 + x, 0, w - 1)] | opaque;
      }
    }
    cairo_surface_mark_dirty(piece);
    return piece;
  }
  cairo_t* pc = cairo_create(piece);
  // The scale must be set before the source, because Cairo fixes a pattern to the user space in
  // force at cairo_set_source. From 10 to 20 columns the scale is 2, and each source pixel fills
  // two.
  cairo_scale(pc, double(dw) / sw, double(dh) / sh);
  cairo_pattern_t* pattern = cairo_pattern_create_for_surface(src->surface);
  cairo_pattern_set_filter(pattern, CAIRO_FILTER_NEAREST);
  cairo_pattern_set_extend(pattern, CAIRO_EXTEND_PAD);
  cairo_matrix_t m;
  cairo_matrix_init_translate(&m, srcRect.left - src->portRect.left, srcRect.top - src->portRect.top);
  // A pattern's matrix leads from user space to the pattern, so a positive shift makes the piece's
  // origin read at the source rectangle's corner.
  cairo_pattern_set_matrix(pattern, &m);
  cairo_set_source(pc, pattern);
  cairo_set_operator(pc, CAIRO_OPERATOR_SOURCE);
  cairo_paint(pc);
  cairo_pattern_destroy(pattern);
  cairo_destroy(pc);
  cairo_surface_flush(piece);
  return piece;
}

// Lays the piece with its top left at the destination rectangle's, limited to that rectangle, the
// port's own clip and maskRgn, which may be null.
static void PaintPiece(CGrafPtr dst, const Rect& dstRect, RgnHandle maskRgn, cairo_surface_t* piece,
                       cairo_operator_t op, bool invertAfter = false) {
  cairo_t* cr = vxo::qd::BeginDrawing(dst, maskRgn);
  RectPath(cr, dstRect);
  cairo_clip(cr);
  cairo_set_source_surface(cr, piece, dstRect.left, dstRect.top);
  cairo_set_operator(cr, op);
  cairo_paint(cr);
  // A second pass under the same clip inverts the pixels just copied, before EndDrawing publishes
  // them.
  if (invertAfter) {
    cairo_set_source_rgb(cr, 1, 1, 1);
    cairo_set_operator(cr, CAIRO_OPERATOR_DIFFERENCE);
    cairo_paint(cr);
  }
  vxo::qd::EndDrawing(cr);
}

// Copies between live ports, found by the addresses of their bit maps. Unknown bit maps, null
// rectangles and empty ones make the call do nothing. A mode without a case of its own is a plain
// copy.
void CopyBits(const BitMap* srcBits, const BitMap* dstBits, const Rect* srcRect, const Rect* dstRect, SInt16 mode,
              RgnHandle maskRgn) {
  CGrafPtr src = PortOfBits(srcBits), dst = PortOfBits(dstBits);
  if (!src || !dst || !srcRect || !dstRect || EmptyRect(srcRect) || EmptyRect(dstRect)) return;
  // Dithering adds nothing to our conversions between depths.
  mode = SInt16(mode & ~ditherCopy);
  cairo_surface_t* piece = ScaledPiece(src, *srcRect, *dstRect);
  switch (mode) {
    case srcXor:
      PaintPiece(dst, *dstRect, maskRgn, piece, CAIRO_OPERATOR_DIFFERENCE);
      break;
    case srcOr:
      // Black source pixels only: multiply leaves white alone and darkens.
      PaintPiece(dst, *dstRect, maskRgn, piece, CAIRO_OPERATOR_MULTIPLY);
      break;
    case notSrcCopy:
      PaintPiece(dst, *dstRect, maskRgn, piece, CAIRO_OPERATOR_SOURCE, true);
      break;
    case transparent: {
      // Source pixels of the destination's background colour (as the
      // source's depth keeps it) leave the destination as it is.
      UInt32 background = vxo::qd::ColorInDepth(src, dst->back);
      auto* px = reinterpret_cast<UInt32*>(cairo_image_surface_get_data(piece));
      int stride = cairo_image_surface_get_stride(piece) / 4;
      for (int y = 0; y < cairo_image_surface_get_height(piece); ++y)
        for (int x = 0; x < cairo_image_surface_get_width(piece); ++x)
          if ((px[y * stride + x] & 0xFFFFFF) == background) px[y * stride + x] = 0;
      cairo_surface_mark_dirty(piece);
      PaintPiece(dst, *dstRect, maskRgn, piece, CAIRO_OPERATOR_OVER);
      break;
    }
    default:
      PaintPiece(dst, *dstRect, maskRgn, piece, CAIRO_OPERATOR_SOURCE);
      break;
  }
  cairo_surface_destroy(piece);
}

void CopyMask(const BitMap* srcBits, const BitMap* maskBits, const BitMap* dstBits, const Rect* srcRect,
              const Rect* maskRect, const Rect* dstRect) {
  CGrafPtr src = PortOfBits(srcBits), mask = PortOfBits(maskBits), dst = PortOfBits(dstBits);
  if (!src || !mask || !dst || !srcRect || !maskRect || !dstRect || EmptyRect(srcRect) || EmptyRect(maskRect) ||
      EmptyRect(dstRect))
    return;
  cairo_surface_t* piece = ScaledPiece(src, *srcRect, *dstRect);
  // Scaled to the same size and format as the piece, so the two surfaces have equal strides and ps
  // can index both.
  cairo_surface_t* weights = ScaledPiece(mask, *maskRect, *dstRect);
  vxo::qd::SurfaceFromPixels(dst);
  cairo_surface_flush(dst->surface);
  auto* px = reinterpret_cast<UInt32*>(cairo_image_surface_get_data(piece));
  auto* wx = reinterpret_cast<const UInt32*>(cairo_image_surface_get_data(weights));
  auto* dx = reinterpret_cast<const UInt32*>(cairo_image_surface_get_data(dst->surface));
  int ps = cairo_image_surface_get_stride(piece) / 4, ds = cairo_image_surface_get_stride(dst->surface) / 4;
  int dw = cairo_image_surface_get_width(dst->surface), dh = cairo_image_surface_get_height(dst->surface);
  for (int y = 0; y < cairo_image_surface_get_height(piece); ++y)
    for (int x = 0; x < cairo_image_surface_get_width(piece); ++x) {
      // From a position in the piece to a pixel of the destination surface. Positions outside it
      // are skipped, as there is nothing to mix with and nothing to paint there.
      int tx = dstRect->left - dst->portRect.left + x, ty = dstRect->top - dst->portRect.top + y;
      if (tx < 0 || ty < 0 || tx >= dw || ty >= dh) continue;
      // Each component of the mask weighs the destination against the
      // source: black copies the source, white keeps the destination.
      UInt32 s = px[y * ps + x], w = wx[y * ps + x], d = dx[ty * ds + tx], out = 0xFF000000u;
      for (int shift = 0; shift <= 16; shift += 8) {
        UInt32 sc = s >> shift & 0xFF, wc = w >> shift & 0xFF, dc = d >> shift & 0xFF;
        // The 127 rounds to the nearest value. With source 200, destination 100 and mask 51 the
        // sum is 40800 + 5100 + 127, and dividing by 255 gives 180, four fifths of the way to the
        // source.
        out |= ((sc * (255 - wc) + dc * wc + 127) / 255) << shift;
      }
      px[y * ps + x] = out;
    }
  cairo_surface_mark_dirty(piece);
  // The destination is already mixed into the piece, so a plain source copy finishes the job, and
  // the port's clip still applies.
  PaintPiece(dst, *dstRect, nullptr, piece, CAIRO_OPERATOR_SOURCE);
  cairo_surface_destroy(weights);
  cairo_surface_destroy(piece);
}

// Fills in the caller's pattern and returns the same pointer, so the call can stand as an
// argument; null comes back as null. The four below work alike.
Pattern* GetQDGlobalsBlack(Pattern* pat) { return pat ? (*pat = kBlack, pat) : pat; }
Pattern* GetQDGlobalsWhite(Pattern* pat) { return pat ? (*pat = kWhite, pat) : pat; }
Pattern* GetQDGlobalsGray(Pattern* pat) { return pat ? (*pat = kGray, pat) : pat; }
Pattern* GetQDGlobalsLightGray(Pattern* pat) { return pat ? (*pat = kLightGray, pat) : pat; }
Pattern* GetQDGlobalsDarkGray(Pattern* pat) { return pat ? (*pat = kDarkGray, pat) : pat; }
