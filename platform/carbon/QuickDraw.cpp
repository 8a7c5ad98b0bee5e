/*
 * Reads the frame of a picture and draws the PNG stored behind its ten-byte header. DrawPicture
 * checks the signature, lets cairo pull the bytes through ReadPNG, and paints the decoded image
 * into the current port between BeginDrawing and EndDrawing.
 */
#include "platform/carbon/QuickDraw.h"

#include <cairo.h>

#include <cstring>

#include "platform/carbon/QDPortInternal.h"
#include "platform/core/ByteOrder.h"
#include "platform/core/Memory.h"

namespace {
constexpr Size kPictureHeaderBytes = 10;  // size u16, then the frame
}

Rect* QDGetPictureBounds(PicHandle picture, Rect* bounds) {
  *bounds = Rect{0, 0, 0, 0};
  Handle h = reinterpret_cast<Handle>(picture);
  if (h == nullptr || *h == nullptr || GetHandleSize(h) < kPictureHeaderBytes) return bounds;
  const char* p = *h;
  bounds->top = SInt16(vxo::LoadBE16(p + 2));
  bounds->left = SInt16(vxo::LoadBE16(p + 4));
  bounds->bottom = SInt16(vxo::LoadBE16(p + 6));
  bounds->right = SInt16(vxo::LoadBE16(p + 8));
  return bounds;
}

namespace {

constexpr unsigned char kPNGSignature[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};

struct Reader {
  const unsigned char* data;
  size_t size;
  size_t at;
};

cairo_status_t ReadPNG(void* closure, unsigned char* out, unsigned int length) {
  auto* r = static_cast<Reader*>(closure);
  // Compared with what is left, not by adding to at, so nothing can overflow; at never passes
  // size, so the subtraction cannot wrap.
  if (length > r->size - r->at) return CAIRO_STATUS_READ_ERROR;
  std::memcpy(out, r->data + r->at, length);
  r->at += length;
  return CAIRO_STATUS_SUCCESS;
}

}  // namespace

void DrawPicture(PicHandle picture, const Rect* destination) {
  Handle h = reinterpret_cast<Handle>(picture);
  if (h == nullptr || *h == nullptr || destination == nullptr || EmptyRect(destination)) return;
  Size size = GetHandleSize(h);
  // The size is tested first, so the comparison reads only bytes the handle has.
  if (size < kPictureHeaderBytes + Size(sizeof kPNGSignature) ||
      std::memcmp(*h + kPictureHeaderBytes, kPNGSignature, sizeof kPNGSignature) != 0)
    return;
  Reader reader{reinterpret_cast<const unsigned char*>(*h) + kPictureHeaderBytes, size_t(size - kPictureHeaderBytes), 0};
  cairo_surface_t* image = cairo_image_surface_create_from_png_stream(ReadPNG, &reader);
  if (cairo_surface_status(image) == CAIRO_STATUS_SUCCESS && cairo_image_surface_get_width(image) > 0 &&
      cairo_image_surface_get_height(image) > 0) {
    CGrafPtr port = nullptr;
    GetPort(&port);
    cairo_t* cr = vxo::qd::BeginDrawing(port);
    cairo_rectangle(cr, destination->left, destination->top, destination->right - destination->left,
                    destination->bottom - destination->top);
    // Set while units are still port pixels. The paint below has no bounds of its own, and the
    // padded pattern would otherwise spread its edge pixels over the port.
    cairo_clip(cr);
    // Translating before scaling keeps the offset in port pixels; a 32-pixel image in a 64-pixel
    // destination then scales by 2.
    cairo_translate(cr, destination->left, destination->top);
    // Whole pixels: a picture drawn at twice its size doubles every pixel.
    cairo_scale(cr, double(destination->right - destination->left) / cairo_image_surface_get_width(image),
                double(destination->bottom - destination->top) / cairo_image_surface_get_height(image));
    cairo_pattern_t* pattern = cairo_pattern_create_for_surface(image);
    cairo_pattern_set_filter(pattern, CAIRO_FILTER_NEAREST);
    cairo_pattern_set_extend(pattern, CAIRO_EXTEND_PAD);
    cairo_set_source(cr, pattern);
    cairo_paint(cr);
    cairo_pattern_destroy(pattern);
    vxo::qd::EndDrawing(cr);
  }
  // Also reached when decoding failed: cairo returns an error surface, not null, and destroying it
  // is allowed.
  cairo_surface_destroy(image);
}
