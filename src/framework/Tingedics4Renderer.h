// Small-icon renderers: a 16 x 16 four-bit icon ('ics4') with its one-bit
// icon and mask ('ics#') of one resource id, plotted through a colour
// table tinted from the window colour parts. The glyph renderers are
// renderers of fixed ids (the adjusters and splitters of split views); the
// splitters show only half the icon. One global renderer of each glyph
// exists. The resources load on first use, so that building the globals
// reads no resource before main. Main thread.
#pragma once

#include "platform/carbon/QDOffscreen.h"
#include "platform/core/CoreTypes.h"

class Tingedics4Renderer {
 public:
  explicit Tingedics4Renderer(ResID id);
  virtual ~Tingedics4Renderer();
  Tingedics4Renderer(const Tingedics4Renderer&) = delete;
  Tingedics4Renderer& operator=(const Tingedics4Renderer&) = delete;

  ResID QueryID() const { return fID; }
  const Rect& QuerySource() const { return fSource; }
  void SetDestination(const Rect& r) { fDestination = r; }
  const Rect& QueryDestination() const { return fDestination; }
  // The icon's 128 bytes (16 rows of 8, high nibble first) and the one-bit
  // icon and mask (32 bytes each), or null when the resource is missing.
  const UInt8* QueryIconData();
  const UInt8* QueryMaskData();

  // Copies the source rectangle of the icon to the destination rectangle of
  // the current port, for each screen the destination touches: in colour
  // through the tinted table on screens deeper than 3 bits (PlotC), else
  // through the one-bit icon (PlotBW). Pixels outside the mask are left
  // alone.
  void Plot();
  void PlotC();
  void PlotBW();

  // The shared pixel map's tinted copy of the four-bit table (16 entries),
  // and how it is made again.
  static CTabHandle QueryTingedTable();
  static void AdjustTinges();
  // A window colour part (0 to 12) and the mix of two at a level (0 to 15).
  static RGBColor WindowPartColor(int part);
  static RGBColor AvgWctbColor(int p, int q, int level);

 protected:
  Rect fSource;

 private:
  void EnsureLoaded();
  static void PlotOnDevice(SInt16 depth, SInt16 deviceFlags, GDHandle device, SRefCon renderer);

  ResID fID;
  Handle fIconResource = nullptr;
  Handle fMaskResource = nullptr;
  bool fTriedLoading = false;
  Rect fDestination{0, 0, 0, 0};
};

#define KDX_GLYPH_RENDERER(Name, ID)                 \
  class Name : public Tingedics4Renderer {           \
   public:                                           \
    Name();                                          \
  };
KDX_GLYPH_RENDERER(KDXVerticalAdjuster, 1128)
KDX_GLYPH_RENDERER(KDXVerticalAdjusterHilited, 1129)
KDX_GLYPH_RENDERER(KDXVerticalSplitter, 1130)
KDX_GLYPH_RENDERER(KDXVerticalSplitterHilited, 1131)
KDX_GLYPH_RENDERER(KDXHorizontalAdjuster, 1132)
KDX_GLYPH_RENDERER(KDXHorizontalAdjusterHilited, 1133)
KDX_GLYPH_RENDERER(KDXHorizontalSplitter, 1134)
KDX_GLYPH_RENDERER(KDXHorizontalSplitterHilited, 1135)
#undef KDX_GLYPH_RENDERER

extern KDXVerticalAdjuster& gVerticalAdjuster;
extern KDXVerticalAdjusterHilited& gVerticalAdjusterHilited;
extern KDXVerticalSplitter& gVerticalSplitter;
extern KDXVerticalSplitterHilited& gVerticalSplitterHilited;
extern KDXHorizontalAdjuster& gHorizontalAdjuster;
extern KDXHorizontalAdjusterHilited& gHorizontalAdjusterHilited;
extern KDXHorizontalSplitter& gHorizontalSplitter;
extern KDXHorizontalSplitterHilited& gHorizontalSplitterHilited;
