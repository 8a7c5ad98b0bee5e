/*
 * Keeps the pixel values of 8- and 16-bit worlds in step with the 32-bit Cairo surface that
 * drawing uses, and serves pixel maps, colour tables and dirty regions. NewGWorld allocates the
 * values and makes the surface from them; after that SurfaceFromPixels expands values into the
 * surface and PixelsFromSurface stores changed pixels back. In 8 bits both directions use a pixman
 * index that IndexedFor builds from the world's table, so a table edited in place takes effect
 * only through CTabChanged, which finds its worlds in IndexedWorlds. A 32-bit world has no
 * separate values: its pixel map points at the surface and the conversions return at once.
 */
#include "platform/carbon/QDOffscreen.h"

#include <cairo.h>
#include <pixman.h>

#include <cstdlib>
#include <cstring>
#include <memory>
#include <set>
#include <vector>

#include "platform/carbon/QDPortInternal.h"
#include "platform/core/Memory.h"
#include "platform/display/Display.h"

namespace {

GDHandle gCurrentDevice = nullptr;
// NewTable and CTabChanged both draw from this counter, so a changed table carries a different
// seed than before.
SInt32 gNextSeed = 1024;

// Allocated once and not destroyed at exit, so a port released during static destruction can still
// take itself out.
std::set<CGrafPtr>& IndexedWorlds() {
  static auto* worlds = new std::set<CGrafPtr>;
  return *worlds;
}

// Keeps the high byte of each 16-bit component: {0xFFFF, 0x8080, 0} becomes 0xFF8000.
UInt32 Packed(const RGBColor& c) { return UInt32(c.red >> 8) << 16 | UInt32(c.green >> 8) << 8 | UInt32(c.blue >> 8); }

CTabHandle NewTable(const std::vector<RGBColor>& colors) {
  // ColorTable already contains one entry, so 256 colours need room for 255 more. The list must
  // not be empty; callers check that or pass a fixed one.
  Size size = Size(sizeof(ColorTable) + (colors.size() - 1) * sizeof(ColorSpec));
  Handle h = NewHandleClear(size);
  if (h == nullptr) return nullptr;
  auto table = reinterpret_cast<CTabHandle>(h);
  (*table)->ctSeed = gNextSeed++;
  (*table)->ctFlags = 0;
  (*table)->ctSize = SInt16(colors.size() - 1);
  for (size_t i = 0; i < colors.size(); ++i) (*table)->ctTable[i] = ColorSpec{SInt16(i), colors[i]};
  return table;
}

// The count is held to what the handle's block has room for, since a table may come from a caller:
// ctSize 255 in a block with room for 16 gives 16, and ctSize -1 gives 0.
int Entries(CTabHandle table) {
  if (table == nullptr || *table == nullptr) return 0;
  int n = (*table)->ctSize + 1;
  Size room = (GetHandleSize(reinterpret_cast<Handle>(table)) - Size(offsetof(ColorTable, ctTable))) /
              Size(sizeof(ColorSpec));
  return n < 0 ? 0 : (n > room ? int(room) : n);
}

// Copies the colours only; the new table has its own seed and its entries are numbered from 0.
// Null for an empty table as well as for no memory.
CTabHandle CopyTable(CTabHandle table) {
  int n = Entries(table);
  if (n == 0) return nullptr;
  std::vector<RGBColor> colors(static_cast<size_t>(n));
  for (int i = 0; i < n; ++i) colors[size_t(i)] = (*table)->ctTable[i].rgb;
  return NewTable(colors);
}

RGBColor Grey(int level, int levels) {
  // With 4 levels, level 1 is 0xFFFF - 0x5555 = 0xAAAA. Level 0 is white and the last level black;
  // levels must be at least 2 for the division.
  UInt16 v = UInt16(0xFFFF - (0xFFFF * level) / (levels - 1));
  return RGBColor{v, v, v};
}

std::vector<RGBColor> StandardColors(SInt16 id) {
  std::vector<RGBColor> c;
  switch (id) {
    case 1:
      return {{0xFFFF, 0xFFFF, 0xFFFF}, {0, 0, 0}};
    case 2:
      return {{0xFFFF, 0xFFFF, 0xFFFF}, {0xAAAA, 0xAAAA, 0xAAAA}, {0x5555, 0x5555, 0x5555}, {0, 0, 0}};
    case 4:
      // White, yellow, orange, red, magenta, purple, blue, cyan, green,
      // dark green, brown, tan, three greys, black.
      return {{0xFFFF, 0xFFFF, 0xFFFF}, {0xFFFF, 0xFFFF, 0x0000}, {0xFFFF, 0x8080, 0x0000},
              {0xFFFF, 0x0000, 0x0000}, {0xFFFF, 0x0000, 0xFFFF}, {0x8080, 0x0000, 0xFFFF},
              {0x0000, 0x0000, 0xFFFF}, {0x0000, 0xFFFF, 0xFFFF}, {0x0000, 0xFFFF, 0x0000},
              {0x0000, 0x8080, 0x0000}, {0x8080, 0x4040, 0x0000}, {0xC0C0, 0xA0A0, 0x7070},
              {0xC0C0, 0xC0C0, 0xC0C0}, {0x8080, 0x8080, 0x8080}, {0x4040, 0x4040, 0x4040}, {0, 0, 0}};
    case 8: {
      // A 6 x 6 x 6 cube from white, then ramps of red, green, blue and
      // grey at the levels between the cube's, then black.
      for (int r = 0; r < 6; ++r)
        for (int g = 0; g < 6; ++g)
          for (int b = 0; b < 6; ++b) {
            // Black is left out of the cube so that it can come last: 215 cube colours, 40 ramp
            // colours and black make 256. A cube colour sits at r * 36 + g * 6 + b, so pure red
            // (0, 5, 5) is index 35.
            if (r == 5 && g == 5 && b == 5) continue;
            c.push_back(RGBColor{UInt16(0xFFFF - r * 0x3333), UInt16(0xFFFF - g * 0x3333), UInt16(0xFFFF - b * 0x3333)});
          }
      const UInt16 ramp[10] = {0xEEEE, 0xDDDD, 0xBBBB, 0xAAAA, 0x8888, 0x7777, 0x5555, 0x4444, 0x2222, 0x1111};
      for (UInt16 v : ramp) c.push_back(RGBColor{v, 0, 0});
      for (UInt16 v : ramp) c.push_back(RGBColor{0, v, 0});
      for (UInt16 v : ramp) c.push_back(RGBColor{0, 0, v});
      for (UInt16 v : ramp) c.push_back(RGBColor{v, v, v});
      c.push_back(RGBColor{0, 0, 0});
      return c;
    }
    case 33:
    case 34:
    case 36:
    case 40: {
      // Ids 33, 34, 36 and 40 give 2, 4, 16 and 256 levels.
      int levels = 1 << (id - 32);
      for (int i = 0; i < levels; ++i) c.push_back(Grey(i, levels));
      return c;
    }
    default:
      return c;
  }
}

// One shared table for the whole process. It must not be disposed of, which is why NewGWorld gives
// each world a copy.
CTabHandle Standard8() {
  static CTabHandle table = NewTable(StandardColors(8));
  return table;
}

int Nearest(const std::vector<UInt32>& rgb, int r, int g, int b) {
  int best = 0;
  long bestDistance = -1;
  for (size_t i = 0; i < rgb.size(); ++i) {
    long dr = long((rgb[i] >> 16) & 0xFF) - r, dg = long((rgb[i] >> 8) & 0xFF) - g, db = long(rgb[i] & 0xFF) - b;
    long d = dr * dr + dg * dg + db * db;
    // Strictly less, so among equally near colours the lowest index wins.
    if (bestDistance < 0 || d < bestDistance) {
      bestDistance = d;
      best = int(i);
    }
  }
  return best;
}

// pixman's view of a table: the colours, and the nearest index of every
// 15-bit colour. Made once for each distinct table and kept.
pixman_indexed_t* IndexedFor(CTabHandle table) {
  struct Entry {
    std::vector<UInt32> rgb;
    // Held by pointer because ports keep the raw address in their indexed field: the vector may
    // move its entries as it grows, but the pixman table stays where it is.
    std::unique_ptr<pixman_indexed_t> indexed;
  };
  static auto* cache = new std::vector<Entry>;
  std::vector<UInt32> rgb;
  // The colours themselves are the key, not the handle or the seed, so worlds with equal tables
  // share one index, and a table changed back finds its earlier one.
  for (int i = 0; i < Entries(table); ++i) rgb.push_back(Packed((*table)->ctTable[i].rgb));
  // A table without entries counts as a single black one, so that the index is still filled.
  if (rgb.empty()) rgb.push_back(0);
  for (Entry& e : *cache)
    if (e.rgb == rgb) return e.indexed.get();
  auto indexed = std::make_unique<pixman_indexed_t>();
  indexed->color = 1;
  for (int i = 0; i < 256; ++i) indexed->rgba[i] = 0xFF000000u | (size_t(i) < rgb.size() ? rgb[size_t(i)] : 0);
  for (int c = 0; c < 32768; ++c) {
    int r5 = (c >> 10) & 31, g5 = (c >> 5) & 31, b5 = c & 31;
    // Five bits widen to eight by repeating the top bits, so 31 becomes 255 and 16 becomes 132. Up
    // to 256 comparisons for each of the 32768 colours is the cost that the cache saves.
    int idx = Nearest(rgb, r5 << 3 | r5 >> 2, g5 << 3 | g5 >> 2, b5 << 3 | b5 >> 2);
    // A caller's table may have more than 256 entries, but a pixel value is one byte.
    indexed->ent[c] = pixman_index_type(idx > 255 ? 255 : idx);
  }
  cache->push_back(Entry{rgb, std::move(indexed)});
  return cache->back().indexed.get();
}

// Rows are rounded up to four bytes, as pixman requires: a width of 5 takes 8 bytes in 8 bits and
// 12 bytes in 16 bits.
int LowRowBytes(int width, int depth) { return (width * (depth / 8) + 3) & ~3; }

// The image only borrows lowPixels, so releasing it leaves them in place. An 8-bit image needs its
// index set before pixman can read colours from it.
pixman_image_t* LowImage(CGrafPtr port) {
  int w = cairo_image_surface_get_width(port->surface), h = cairo_image_surface_get_height(port->surface);
  int rb = LowRowBytes(w, port->depth);
  pixman_image_t* image = pixman_image_create_bits(port->depth == 8 ? PIXMAN_c8 : PIXMAN_x1r5g5b5, w, h,
                                                   reinterpret_cast<uint32_t*>(port->lowPixels), rb);
  if (port->depth == 8) pixman_image_set_indexed(image, static_cast<pixman_indexed_t*>(port->indexed));
  return image;
}

pixman_image_t* SurfaceImage(CGrafPtr port) {
  return pixman_image_create_bits(PIXMAN_a8r8g8b8, cairo_image_surface_get_width(port->surface),
                                  cairo_image_surface_get_height(port->surface),
                                  reinterpret_cast<uint32_t*>(cairo_image_surface_get_data(port->surface)),
                                  cairo_image_surface_get_stride(port->surface));
}

void Convert(pixman_image_t* from, pixman_image_t* to, int w, int h) {
  pixman_image_composite32(PIXMAN_OP_SRC, from, nullptr, to, 0, 0, 0, 0, 0, 0, w, h);
}

CTabHandle CurrentTable() {
  CGrafPtr port = nullptr;
  GetPort(&port);
  if (port != nullptr && port->depth == 8 && port->pixMap.pmTable != nullptr) return port->pixMap.pmTable;
  return Standard8();
}

}  // namespace

namespace vxo::qd {

void SurfaceFromPixels(CGrafPtr port) {
  if (port == nullptr || port->lowPixels == nullptr) return;
  // Cairo must finish pending drawing before its memory is written from outside, and must be told
  // afterwards by mark_dirty, or it may go on using what it had cached.
  cairo_surface_flush(port->surface);
  pixman_image_t* low = LowImage(port);
  pixman_image_t* full = SurfaceImage(port);
  Convert(low, full, pixman_image_get_width(full), pixman_image_get_height(full));
  pixman_image_unref(low);
  pixman_image_unref(full);
  cairo_surface_mark_dirty(port->surface);
}

// Only pixels that drawing changed are stored: an unchanged one keeps its
// value even where two table entries look alike in 32 bits.
void PixelsFromSurface(CGrafPtr port) {
  if (port == nullptr || port->lowPixels == nullptr) return;
  cairo_surface_flush(port->surface);
  const UInt8* full = cairo_image_surface_get_data(port->surface);
  int stride = cairo_image_surface_get_stride(port->surface);
  int w = cairo_image_surface_get_width(port->surface), h = cairo_image_surface_get_height(port->surface);
  int rb = LowRowBytes(w, port->depth);
  auto* indexed = static_cast<pixman_indexed_t*>(port->indexed);
  for (int y = 0; y < h; ++y) {
    const auto* src = reinterpret_cast<const UInt32*>(full + y * stride);
    UInt8* row = port->lowPixels + y * rb;
    for (int x = 0; x < w; ++x) {
      UInt32 s = src[x] & 0xFFFFFF;
      // Keeps the top five bits of each component: 0xFF8000 gives 31, 16, 0, which is 0x7E00.
      UInt32 rgb15 = (s >> 9 & 0x7C00) | (s >> 6 & 0x03E0) | (s >> 3 & 0x001F);
      if (port->depth == 8) {
        // If entries 3 and 9 have the same colour, a pixel holding 9 still matches the surface and
        // stays 9; a plain lookup would turn it into 3.
        if ((indexed->rgba[row[x]] & 0xFFFFFF) != s) row[x] = indexed->ent[rgb15];
      } else {
        UInt16 p;
        std::memcpy(&p, row + 2 * x, 2);
        UInt32 r5 = p >> 10 & 31, g5 = p >> 5 & 31, b5 = p & 31;
        // This must widen the value just as SurfaceFromPixels did, or untouched pixels would look
        // changed and be stored again.
        UInt32 e = (r5 << 3 | r5 >> 2) << 16 | (g5 << 3 | g5 >> 2) << 8 | (b5 << 3 | b5 >> 2);
        if (e != s) {
          p = UInt16(rgb15);
          std::memcpy(row + 2 * x, &p, 2);
        }
      }
    }
  }
}

// Flips stored values only. The surface still shows the old colours until SurfaceFromPixels runs,
// and calling PixelsFromSurface before that would write the old colours back.
void XorPixels(CGrafPtr port, cairo_surface_t* mask) {
  if (port == nullptr || port->lowPixels == nullptr) return;
  cairo_surface_flush(mask);
  const unsigned char* m = cairo_image_surface_get_data(mask);
  int ms = cairo_image_surface_get_stride(mask);
  int w = cairo_image_surface_get_width(port->surface), h = cairo_image_surface_get_height(port->surface);
  int rb = LowRowBytes(w, port->depth);
  for (int y = 0; y < h; ++y) {
    UInt8* row = port->lowPixels + y * rb;
    for (int x = 0; x < w; ++x) {
      // The mask is used as yes or no: coverage below half leaves the pixel alone, since bits
      // cannot be partly flipped.
      if (m[y * ms + x] < 128) continue;
      if (port->depth == 8) {
        // Index 0 and 255 change places, which is white and black in the standard table; a second
        // flip restores the value.
        row[x] ^= 0xFF;
      } else {
        UInt16 p;
        std::memcpy(&p, row + 2 * x, 2);
        // Flips the 15 colour bits and leaves the unused top bit as it was.
        p ^= 0x7FFF;
        std::memcpy(row + 2 * x, &p, 2);
      }
    }
  }
}

UInt32 ColorInDepth(CGrafPtr port, const RGBColor& color) {
  UInt32 p = Packed(color);
  if (port == nullptr || port->depth == 32) return p;
  int r = int(p >> 16) & 0xFF, g = int(p >> 8) & 0xFF, b = int(p) & 0xFF;
  int r5 = r >> 3, g5 = g >> 3, b5 = b >> 3;
  // In 16 bits a red of 0x85 is kept as 16 and comes back as 0x84.
  if (port->depth == 16)
    return UInt32(r5 << 3 | r5 >> 2) << 16 | UInt32(g5 << 3 | g5 >> 2) << 8 | UInt32(b5 << 3 | b5 >> 2);
  auto* indexed = static_cast<pixman_indexed_t*>(port->indexed);
  // Takes the same 15-bit lookup as PixelsFromSurface, so the result is the colour a pixel drawn
  // with this one would hold after being stored.
  return indexed->rgba[indexed->ent[r5 << 10 | g5 << 5 | b5]] & 0xFFFFFF;
}

void ReleaseWorldPixels(CGrafPtr port) {
  if (port == nullptr) return;
  // The port leaves the set before its table goes, so that CTabChanged does not visit a released
  // world. The pixman index is not freed here: the cache owns it and other worlds may use it.
  IndexedWorlds().erase(port);
  std::free(port->lowPixels);
  port->lowPixels = nullptr;
  if (port->pixMap.pmTable != nullptr) DisposeCTable(port->pixMap.pmTable);
  port->pixMap.pmTable = nullptr;
  if (port->dirty != nullptr) DisposeRgn(port->dirty);
  port->dirty = nullptr;
}

void RefreshPixMap(CGrafPtr port) {
  PixMap& pm = port->pixMap;
  pm.bounds = port->portRect;
  pm.pmVersion = 0;
  int stride = cairo_image_surface_get_stride(port->surface);
  int width = cairo_image_surface_get_width(port->surface);
  if (port->depth == 32) {
    pm.baseAddr = reinterpret_cast<Ptr>(cairo_image_surface_get_data(port->surface));
    // The stride is capped so that a longer one cannot run into the two flag bits above the byte
    // count.
    pm.rowBytes = SInt16(kPixMapRowBytesFlags | (stride <= kMaxRowBytes ? stride : kMaxRowBytes));
    pm.pixelType = 16;
    pm.pixelSize = 32;
    pm.cmpCount = 3;
    pm.cmpSize = 8;
    return;
  }
  int rb = LowRowBytes(width, port->depth);
  pm.baseAddr = reinterpret_cast<Ptr>(port->lowPixels);
  pm.rowBytes = SInt16(kPixMapRowBytesFlags | rb);
  pm.pixelSize = port->depth;
  pm.pixelType = port->depth == 8 ? 0 : 16;
  pm.cmpCount = port->depth == 8 ? 1 : 3;
  pm.cmpSize = port->depth == 8 ? 8 : 5;
  port->bits.baseAddr = pm.baseAddr;
  port->bits.rowBytes = SInt16(rb);
}

}  // namespace vxo::qd

QDErr NewGWorld(GWorldPtr* offscreenGWorld, SInt16 pixelDepth, const Rect* boundsRect, CTabHandle cTable, GDHandle,
                GWorldFlags) {
  if (offscreenGWorld == nullptr) return paramErr;
  *offscreenGWorld = nullptr;
  if (boundsRect == nullptr || EmptyRect(boundsRect)) return paramErr;
  SInt16 depth = pixelDepth == 0 ? 32 : pixelDepth;
  if (depth != 8 && depth != 16 && depth != 32) return cDepthErr;
  int width = boundsRect->right - boundsRect->left, height = boundsRect->bottom - boundsRect->top;
  // The rounded row length is what counts: in 16 bits a width of 8190 needs 16380 bytes and fits,
  // while 8191 rounds up to 16384 and is refused.
  int rowBytes = depth == 32 ? width * 4 : LowRowBytes(width, depth);
  if (rowBytes > kMaxRowBytes) return rowBytesErr;
  CTabHandle table = nullptr;
  UInt8* low = nullptr;
  if (depth < 32) {
    // Zeroed memory is index 0 throughout, which an 8-bit world wants; in 16 bits zero would be
    // black, so those pixels are filled with 0x7FFF below.
    low = static_cast<UInt8*>(std::calloc(size_t(rowBytes) * size_t(height), 1));
    if (low == nullptr) return memFullErr;
    if (depth == 16)
      for (int i = 0; i < rowBytes * height / 2; ++i) {
        UInt16 white = 0x7FFF;
        std::memcpy(low + 2 * i, &white, 2);
      }
    if (depth == 8) {
      // The world owns this copy, so the caller may dispose of the original. Later changes to the
      // original do not reach the world; only its own table, found in the pixel map, does that.
      table = CopyTable(cTable != nullptr ? cTable : Standard8());
      if (table == nullptr) {
        std::free(low);
        return memFullErr;
      }
    }
  }
  CGrafPtr port = vxo::qd::NewPort(width, height);
  // Until the port exists, the pixels and the table must be freed by hand on failure. From here on
  // they belong to the port, and ReleaseWorldPixels frees them.
  if (port == nullptr) {
    std::free(low);
    if (table) DisposeCTable(table);
    return memFullErr;
  }
  port->gworld = true;
  port->depth = depth;
  port->lowPixels = low;
  // Must come before RefreshPixMap, which copies it into the pixel map's bounds.
  port->portRect = *boundsRect;
  RectRgn(port->visRgn, boundsRect);
  port->pixMap.pmTable = table;
  if (depth == 8) {
    port->indexed = IndexedFor(table);
    IndexedWorlds().insert(port);
  }
  port->bits.bounds = port->portRect;
  vxo::qd::RefreshPixMap(port);
  // The surface has to follow the values, because entry 0 of a caller's table need not be white.
  vxo::qd::SurfaceFromPixels(port);
  *offscreenGWorld = port;
  return noErr;
}

void DisposeGWorld(GWorldPtr offscreenGWorld) {
  // A window's port is left alone even when it is valid.
  if (offscreenGWorld != nullptr && IsValidPort(offscreenGWorld) && offscreenGWorld->gworld)
    vxo::qd::DisposePort(offscreenGWorld);
}

void GetGWorld(CGrafPtr* port, GDHandle* gdh) {
  if (port) GetPort(port);
  if (gdh) *gdh = gCurrentDevice != nullptr ? gCurrentDevice : GetMainDevice();
}

void SetGWorld(CGrafPtr port, GDHandle gdh) {
  // A null port changes nothing, not even the device.
  if (port == nullptr) return;
  SetPort(port);
  gCurrentDevice = gdh != nullptr ? gdh : GetMainDevice();
}

GDHandle GetGWorldDevice(GWorldPtr offscreenGWorld) { return offscreenGWorld ? GetMainDevice() : nullptr; }

PixMapHandle GetGWorldPixMap(GWorldPtr offscreenGWorld) { return GetPortPixMap(offscreenGWorld); }

PixMapHandle GetPortPixMap(CGrafPtr port) {
  if (port == nullptr || !IsValidPort(port)) return nullptr;
  // Drawing that Cairo still holds back must be in memory before a caller reads it through the
  // base address.
  cairo_surface_flush(port->surface);
  // Filled in anew at each call, because the address, row length and bounds follow the port's
  // present surface and rectangle.
  vxo::qd::RefreshPixMap(port);
  // The handle points into the port record itself, so it lasts only as long as the port;
  // PortOfPixMap recognises a port by this address.
  return &port->pixMapPtr;
}

namespace {
CGrafPtr PortOfPixMap(PixMapHandle pm) {
  if (pm == nullptr) return nullptr;
  CGrafPtr port = nullptr;
  GetPort(&port);
  if (port != nullptr && &port->pixMapPtr == pm) return port;
  return vxo::qd::PortOfPixMapHandle(pm);
}
}  // namespace

Boolean LockPixels(PixMapHandle pm) {
  CGrafPtr port = PortOfPixMap(pm);
  if (port == nullptr) return false;
  ++port->pixelLocks;
  return true;
}

void UnlockPixels(PixMapHandle pm) {
  CGrafPtr port = PortOfPixMap(pm);
  // Unlocking without a lock leaves the count at 0.
  if (port != nullptr && port->pixelLocks > 0) --port->pixelLocks;
}

// Whatever is written through the address is not seen by QuickDraw: a
// direct writer adds what it wrote to the port's dirty region.
Ptr GetPixBaseAddr(PixMapHandle pm) {
  if (pm == nullptr || *pm == nullptr) return nullptr;
  return (*pm)->baseAddr;
}
// The flag bits make the stored number negative; masking leaves the plain count, so 0xC000 | 1024
// gives 1024.
SInt32 GetPixRowBytes(PixMapHandle pm) { return pm && *pm ? (*pm)->rowBytes & kMaxRowBytes : 0; }
SInt16 GetPixDepth(PixMapHandle pm) { return pm && *pm ? (*pm)->pixelSize : 0; }

Boolean IsPortOffscreen(CGrafPtr port) { return port != nullptr && IsValidPort(port) && port->window == nullptr; }

namespace {
RgnHandle DirtyOf(CGrafPtr port) {
  if (port->dirty == nullptr) port->dirty = NewRgn();
  return port->dirty;
}
}  // namespace

OSStatus QDSetDirtyRegion(CGrafPtr port, RgnHandle rgn) {
  if (port == nullptr || rgn == nullptr) return paramErr;
  // Replaces the region and leaves the written record alone, unlike the two calls that add to it.
  CopyRgn(rgn, DirtyOf(port));
  return noErr;
}

OSStatus QDGetDirtyRegion(CGrafPtr port, RgnHandle rgn) {
  if (port == nullptr || rgn == nullptr) return paramErr;
  CopyRgn(DirtyOf(port), rgn);
  return noErr;
}

// What is added was written, maybe straight into the pixels, where
// QuickDraw did not see it: the port's written record learns of it here.
OSStatus QDAddRectToDirtyRegion(CGrafPtr port, const Rect* bounds) {
  if (port == nullptr || bounds == nullptr) return paramErr;
  RgnHandle r = NewRgn();
  RectRgn(r, bounds);
  OSStatus status = QDAddRegionToDirtyRegion(port, r);
  DisposeRgn(r);
  return status;
}

OSStatus QDAddRegionToDirtyRegion(CGrafPtr port, RgnHandle rgn) {
  if (port == nullptr || rgn == nullptr) return paramErr;
  UnionRgn(DirtyOf(port), rgn, DirtyOf(port));
  Rect box;
  // Only the bounding box is recorded, so an L-shaped region counts its empty corner as written
  // too.
  GetRegionBounds(rgn, &box);
  // Local coordinates become pixel positions: with a port rectangle starting at left 10, a box
  // from 15 starts at pixel 5.
  vxo::qd::PixelsWritten(port, box.left - port->portRect.left, box.top - port->portRect.top,
                         box.right - port->portRect.left, box.bottom - port->portRect.top);
  return noErr;
}

Boolean QDIsPortBufferDirty(CGrafPtr port) { return port != nullptr && port->dirty != nullptr && !EmptyRgn(port->dirty); }

CTabHandle GetCTable(SInt16 ctID) {
  std::vector<RGBColor> colors = StandardColors(ctID);
  return colors.empty() ? nullptr : NewTable(colors);
}

void DisposeCTable(CTabHandle cTable) {
  if (cTable != nullptr) DisposeHandle(reinterpret_cast<Handle>(cTable));
}

void CTabChanged(CTabHandle cTable) {
  if (cTable == nullptr || *cTable == nullptr) return;
  (*cTable)->ctSeed = gNextSeed++;
  for (CGrafPtr port : IndexedWorlds())
    if (port->pixMap.pmTable == cTable) {
      // The index comes first because the surface is made through it. The pixel values stay as
      // they are and only their colours change, so the whole port is reported as changed.
      port->indexed = IndexedFor(cTable);
      vxo::qd::SurfaceFromPixels(port);
      vxo::qd::PixelsChanged(port, 0, 0, cairo_image_surface_get_width(port->surface),
                             cairo_image_surface_get_height(port->surface));
    }
}

SInt32 Color2Index(const RGBColor* color) {
  if (color == nullptr) return 0;
  CTabHandle table = CurrentTable();
  int best = 0;
  long long bestDistance = -1;
  for (int i = 0; i < Entries(table); ++i) {
    const RGBColor& c = (*table)->ctTable[i].rgb;
    // Compares all 16 bits of each component, so the squares need 64 bits: three times 65535
    // squared is about 12.9 billion. Drawing looks up 15-bit colours instead and may pick another
    // index for the same colour.
    long long dr = static_cast<long long>(c.red) - color->red, dg = static_cast<long long>(c.green) - color->green,
              db = static_cast<long long>(c.blue) - color->blue;
    long long d = dr * dr + dg * dg + db * db;
    if (bestDistance < 0 || d < bestDistance) {
      bestDistance = d;
      best = i;
    }
  }
  return best;
}

void Index2Color(SInt32 index, RGBColor* color) {
  if (color == nullptr) return;
  CTabHandle table = CurrentTable();
  *color = index >= 0 && index < Entries(table) ? (*table)->ctTable[index].rgb : RGBColor{0, 0, 0};
}

void DeviceLoop(RgnHandle drawingRgn, DeviceLoopDrawingUPP drawingProc, SRefCon userData, DeviceLoopFlags) {
  // A null region means no limit and still draws; an empty one skips the procedure.
  if (drawingProc == nullptr || (drawingRgn != nullptr && EmptyRgn(drawingRgn))) return;
  GDHandle screen = GetMainDevice();
  drawingProc(32, SInt16(1 << screenDevice | 1 << screenActive | 1 << mainScreen), screen, userData);
}
