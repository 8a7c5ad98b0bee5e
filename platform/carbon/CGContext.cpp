/*
 * Draws in the manner of Core Graphics on a port through a Cairo context. QDBeginCGContext opens
 * the context with y running up, the drawing calls work on it, and QDEndCGContext closes and frees
 * it. Colours, line width, alpha and shadow wait in the context's own record and reach Cairo only
 * when something is painted, while the transform, clip, antialiasing and path go to Cairo at once.
 * Images come from a data provider's PNG bytes and are then counted by reference.
 */
#include "platform/carbon/CGContext.h"

#include <cairo.h>

#include <cmath>

#include <atomic>
#include <cstring>
#include <vector>

#include "platform/carbon/QDPortInternal.h"
#include "platform/display/Display.h"

struct CGContext {
  // Settings applied at paint time. They are copied whole on save, so a field added here is saved
  // and restored with the rest.
  struct Colors {
    double fill[4] = {0, 0, 0, 1};
    double stroke[4] = {0, 0, 0, 1};
    double lineWidth = 1;
    double alpha = 1;
    // Set by CGContextSetShadow; only restoring an earlier state turns it off again.
    bool shadow = false;
    double shadowX = 0, shadowY = 0, shadowBlur = 0;
  };
  cairo_t* cr = nullptr;
  // Not owned, but CGContextFlush reads its rectangle, so the port must outlive the context.
  CGrafPtr port = nullptr;
  Colors now;
  std::vector<Colors> saved;  // Cairo's own state stack keeps the rest
};

OSStatus QDBeginCGContext(CGrafPtr port, CGContextRef* context) {
  if (port == nullptr || context == nullptr) return paramErr;
  CGContext* c = new CGContext;
  c->port = port;
  c->cr = vxo::qd::BeginDrawing(port);
  cairo_set_antialias(c->cr, CAIRO_ANTIALIAS_DEFAULT);
  // y up from the port rectangle's bottom-left.
  cairo_translate(c->cr, port->portRect.left, port->portRect.bottom);
  // With the translation above, (x, y) lands at (left + x, bottom - y): in a port whose bottom is
  // 100, y = 10 falls on row 90.
  cairo_scale(c->cr, 1, -1);
  *context = c;
  return noErr;
}

OSStatus QDEndCGContext(CGrafPtr, CGContextRef* context) {
  if (context == nullptr || *context == nullptr) return paramErr;
  // Must come before the delete, since the Cairo context is read out of the object.
  vxo::qd::EndDrawing((*context)->cr);
  delete *context;
  *context = nullptr;
  return noErr;
}

// Pushes on both stacks, Cairo's and ours; they must stay equally deep for a restore to bring back
// matching halves.
void CGContextSaveGState(CGContextRef c) {
  if (!c) return;
  cairo_save(c->cr);
  c->saved.push_back(c->now);
}

void CGContextRestoreGState(CGContextRef c) {
  // An unmatched restore is ignored here, because cairo_restore without a save would put the Cairo
  // context into a lasting error state.
  if (!c || c->saved.empty()) return;
  cairo_restore(c->cr);
  c->now = c->saved.back();
  c->saved.pop_back();
}

void CGContextTranslateCTM(CGContextRef c, CGFloat tx, CGFloat ty) {
  if (c) cairo_translate(c->cr, tx, ty);
}
void CGContextScaleCTM(CGContextRef c, CGFloat sx, CGFloat sy) {
  if (c) cairo_scale(c->cr, sx, sy);
}
void CGContextSetRGBFillColor(CGContextRef c, CGFloat r, CGFloat g, CGFloat b, CGFloat a) {
  if (c) c->now.fill[0] = r, c->now.fill[1] = g, c->now.fill[2] = b, c->now.fill[3] = a;
}
void CGContextSetRGBStrokeColor(CGContextRef c, CGFloat r, CGFloat g, CGFloat b, CGFloat a) {
  if (c) c->now.stroke[0] = r, c->now.stroke[1] = g, c->now.stroke[2] = b, c->now.stroke[3] = a;
}
void CGContextSetLineWidth(CGContextRef c, CGFloat width) {
  if (c) c->now.lineWidth = width;
}
void CGContextSetShouldAntialias(CGContextRef c, bool on) {
  if (c) cairo_set_antialias(c->cr, on ? CAIRO_ANTIALIAS_DEFAULT : CAIRO_ANTIALIAS_NONE);
}

void CGContextFillRect(CGContextRef c, CGRect r) {
  if (!c) return;
  cairo_rectangle(c->cr, r.origin.x, r.origin.y, r.size.width, r.size.height);
  cairo_set_source_rgba(c->cr, c->now.fill[0], c->now.fill[1], c->now.fill[2], c->now.fill[3]);
  cairo_fill(c->cr);
}

void CGContextStrokeRect(CGContextRef c, CGRect r) {
  if (!c) return;
  cairo_rectangle(c->cr, r.origin.x, r.origin.y, r.size.width, r.size.height);
  cairo_set_source_rgba(c->cr, c->now.stroke[0], c->now.stroke[1], c->now.stroke[2], c->now.stroke[3]);
  cairo_set_line_width(c->cr, c->now.lineWidth);
  cairo_stroke(c->cr);
}

// Clips only ever narrow: the new area is the overlap with the old one, and widening it again
// takes a restore to a state saved earlier.
void CGContextClipToRect(CGContextRef c, CGRect r) {
  if (!c) return;
  cairo_rectangle(c->cr, r.origin.x, r.origin.y, r.size.width, r.size.height);
  cairo_clip(c->cr);
}

void CGContextBeginPath(CGContextRef c) {
  if (c) cairo_new_path(c->cr);
}

void CGContextMoveToPoint(CGContextRef c, CGFloat x, CGFloat y) {
  if (c) cairo_move_to(c->cr, x, y);
}

void CGContextAddLineToPoint(CGContextRef c, CGFloat x, CGFloat y) {
  // A line without a current point starts there, as a move would.
  if (c) cairo_line_to(c->cr, x, y);
}

void CGContextClosePath(CGContextRef c) {
  if (c) cairo_close_path(c->cr);
}

void CGContextDrawPath(CGContextRef c, CGPathDrawingMode mode) {
  if (!c) return;
  const bool evenOdd = mode == kCGPathEOFill || mode == kCGPathEOFillStroke;
  // The >= relies on both fill-and-stroke modes being numbered from kCGPathFillStroke up. For
  // kCGPathEOFillStroke, evenOdd, fill and stroke all come out true.
  const bool fill = mode != kCGPathStroke, stroke = mode == kCGPathStroke || mode >= kCGPathFillStroke;
  cairo_set_fill_rule(c->cr, evenOdd ? CAIRO_FILL_RULE_EVEN_ODD : CAIRO_FILL_RULE_WINDING);
  if (fill) {
    cairo_set_source_rgba(c->cr, c->now.fill[0], c->now.fill[1], c->now.fill[2], c->now.fill[3]);
    // A plain cairo_fill would clear the path and leave the stroke below nothing to draw.
    if (stroke)
      cairo_fill_preserve(c->cr);
    else
      cairo_fill(c->cr);
  }
  if (stroke) {
    cairo_set_source_rgba(c->cr, c->now.stroke[0], c->now.stroke[1], c->now.stroke[2], c->now.stroke[3]);
    cairo_set_line_width(c->cr, c->now.lineWidth);
    cairo_stroke(c->cr);
  }
  cairo_new_path(c->cr);
}

void CGContextFlush(CGContextRef c) {
  if (!c) return;
  // Cairo may hold back drawing, so it is finished before the port is told that its pixels
  // changed. The extent reported is the whole port, counted from 0, 0.
  cairo_surface_flush(cairo_get_target(c->cr));
  vxo::qd::PixelsChanged(c->port, 0, 0, c->port->portRect.right - c->port->portRect.left,
                         c->port->portRect.bottom - c->port->portRect.top);
}

struct CGDataProvider {
  std::vector<UInt8> bytes;
};

// Starts with one reference, which belongs to the creator; the count is atomic, so threads may
// retain and release the same image.
struct CGImage {
  std::atomic<int> references{1};
  cairo_surface_t* surface = nullptr;
  bool interpolate = true;
};

namespace {
struct PNGReader {
  const std::vector<UInt8>* bytes;
  size_t at = 0;
};

cairo_status_t ReadPNG(void* closure, unsigned char* data, unsigned int length) {
  auto* r = static_cast<PNGReader*>(closure);
  // All or nothing: with 10 bytes and at = 8, a request for 4 fails and copies none. As at never
  // passes the size, the unsigned subtraction cannot wrap.
  if (r->bytes->size() - r->at < length) return CAIRO_STATUS_READ_ERROR;
  std::memcpy(data, r->bytes->data() + r->at, length);
  r->at += length;
  return CAIRO_STATUS_SUCCESS;
}
}  // namespace

CGDataProviderRef CGDataProviderCreateWithURL(CFURLRef url) {
  CFDataRef data = nullptr;
  SInt32 code = 0;
  if (url == nullptr || !CFURLCreateDataAndPropertiesFromResource(nullptr, url, &data, nullptr, nullptr, &code))
    return nullptr;
  auto* p = new CGDataProvider;
  // Copied, so the provider does not depend on the CFData released next.
  p->bytes.assign(CFDataGetBytePtr(data), CFDataGetBytePtr(data) + CFDataGetLength(data));
  CFRelease(data);
  return p;
}

// Providers are not counted: one release frees the bytes. Images already made from them stay
// valid, since the PNG is decoded in full at creation.
void CGDataProviderRelease(CGDataProviderRef provider) { delete provider; }

CGImageRef CGImageCreateWithPNGDataProvider(CGDataProviderRef source, const CGFloat*, bool shouldInterpolate,
                                            CGColorRenderingIntent) {
  if (source == nullptr) return nullptr;
  PNGReader reader{&source->bytes};
  cairo_surface_t* s = cairo_image_surface_create_from_png_stream(ReadPNG, &reader);
  // Cairo reports failure through a surface in an error state, not a null pointer, so it is
  // checked by status and still destroyed.
  if (cairo_surface_status(s) != CAIRO_STATUS_SUCCESS) {
    cairo_surface_destroy(s);
    return nullptr;
  }
  auto* image = new CGImage;
  image->surface = s;
  image->interpolate = shouldInterpolate;
  return image;
}

CGImageRef CGImageRetain(CGImageRef image) {
  if (image != nullptr) ++image->references;
  return image;
}

void CGImageRelease(CGImageRef image) {
  // The decrement and test are one atomic step, so just one caller sees zero and frees the
  // surface.
  if (image == nullptr || --image->references > 0) return;
  cairo_surface_destroy(image->surface);
  delete image;
}

size_t CGImageGetWidth(CGImageRef image) {
  return image != nullptr ? size_t(cairo_image_surface_get_width(image->surface)) : 0;
}

size_t CGImageGetHeight(CGImageRef image) {
  return image != nullptr ? size_t(cairo_image_surface_get_height(image->surface)) : 0;
}

void CGContextDrawImage(CGContextRef c, CGRect rect, CGImageRef image) {
  if (c == nullptr || image == nullptr || rect.size.width <= 0 || rect.size.height <= 0) return;
  const double w = cairo_image_surface_get_width(image->surface), h = cairo_image_surface_get_height(image->surface);
  if (w <= 0 || h <= 0) return;
  cairo_save(c->cr);
  // The context's y runs up; the image's rows run down from its top.
  cairo_translate(c->cr, rect.origin.x, rect.origin.y + rect.size.height);
  // From here on units are image pixels. A 200 by 100 image in a 100 by 50 rectangle at (10, 20)
  // gets scales 0.5 and -0.5: row 0 lies at y = 70, row 100 at y = 20.
  cairo_scale(c->cr, rect.size.width / w, -rect.size.height / h);
  cairo_set_source_surface(c->cr, image->surface, 0, 0);
  cairo_pattern_set_filter(cairo_get_source(c->cr), image->interpolate ? CAIRO_FILTER_GOOD : CAIRO_FILTER_NEAREST);
  if (c->now.shadow) {
    // The image's shape in a third of black, smeared over the blur's
    // square (a cheap stand-in for a Gaussian), under the image.
    const double sx = c->now.shadowX * w / rect.size.width, sy = -c->now.shadowY * h / rect.size.height;
    const double b = c->now.shadowBlur / 2;
    // Nine copies share the third: at alpha 1 each is painted at 1/27, and where all overlap they
    // build up to about 0.29.
    const double alpha = c->now.alpha / 3 / 9;
    cairo_set_source_rgba(c->cr, 0, 0, 0, 1);
    for (int i = -1; i <= 1; ++i)
      for (int j = -1; j <= 1; ++j) {
        cairo_save(c->cr);
        cairo_translate(c->cr, sx + i * b, sy + j * b);
        // The mask takes black from the current source; the group makes it a picture that can be
        // painted at the low alpha. The restore brings black back for the next copy.
        cairo_push_group(c->cr);
        cairo_mask_surface(c->cr, image->surface, 0, 0);
        cairo_pop_group_to_source(c->cr);
        cairo_paint_with_alpha(c->cr, alpha);
        cairo_restore(c->cr);
      }
    // The shadow replaced the source, and the filter belongs to the pattern, so both are set
    // again.
    cairo_set_source_surface(c->cr, image->surface, 0, 0);
    cairo_pattern_set_filter(cairo_get_source(c->cr), image->interpolate ? CAIRO_FILTER_GOOD : CAIRO_FILTER_NEAREST);
  }
  // Clipped only now, so that the shadow could spread outside the image.
  cairo_rectangle(c->cr, 0, 0, w, h);
  cairo_clip(c->cr);
  cairo_paint_with_alpha(c->cr, c->now.alpha);
  cairo_restore(c->cr);
}

void CGContextSetShadow(CGContextRef c, CGSize offset, CGFloat blur) {
  if (c == nullptr) return;
  c->now.shadow = true;
  c->now.shadowX = offset.width;
  c->now.shadowY = offset.height;
  // A negative blur counts as 0, which puts all nine shadow copies in the same place.
  c->now.shadowBlur = std::fmax(0.0, blur);
}

void CGContextSetAlpha(CGContextRef c, CGFloat alpha) {
  if (c != nullptr) c->now.alpha = std::fmax(0.0, std::fmin(1.0, alpha));
}
