// What a user does with a live trace: the cursor that tracks the mouse,
// the readout of every stacked trace at the cursor, the modal drag that
// sets a trace's offset; the overlay and underlay traces and the readout
// widget.
#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "analyser/KDXLiveTraceWidget.h"
#include "framework/GiveApplicationTime.h"
#include "framework/KDXStartupGlobals.h"
#include "framework/TCursor.h"
#include "platform/carbon/Events.h"
#include "platform/carbon/TextState.h"
#include "widgets/KDXKeyModifiers.h"
#include "widgets/KDXWidgetHost.h"

namespace {

// Cursor texts are built in buffers of this size.
constexpr size_t kTextSize = 1024;
constexpr char kDegreeSign = char(0xA1);  // Mac OS Roman

// Adds to a zero-terminated text held in a buffer of kTextSize bytes. What doesn't fit is cut off,
// and a full buffer is left as it is.
void Append(char* text, const char* more) {
  const size_t n = std::strlen(text);
  if (n + 1 < kTextSize) std::snprintf(text + n, kTextSize - n, "%s", more);
}

}  // namespace

// ---- the cursor

bool KDXLiveTraceWidget::SetCursor(KDXPoint& point) {
  // Overlays and underlays leave the cursor to the trace that owns them.
  if (fIsOverlay || fIsUnderlay) return false;
  if (!gAlwaysTrackMouse && !KDXIsCommandChordDown(gTrackCursorChord)) return false;
  KDXWidgetHost* host = QueryWidgetHost();
  // Paired with FlushGraphicUpdates below, around the drawing of both the partner and this trace.
  // There must be no return between the two, nor between LockCursor and UnlockCursor.
  if (host != nullptr) host->AccumulateGraphicUpdates();
  gCursor.LockCursor();
  // Only the horizontal position counts, and both edges are outside. The value is still computed
  // when the cursor is off.
  fCursorState = fHCalibrationArea.left < point.h && point.h < fHCalibrationArea.right ? 1 : 0;
  fCursorValue = MapPixelToValueH(float(point.h));
  if (fBinned && fBinWidth > 0) {
    // To the centre of the band that holds it.
    const double r = std::pow(2.0, fBinWidth);
    // Bands run upwards from the reference, each lower edge belonging to its band. With reference
    // 1000 and width 1, the first is 707 to 1414 and the second 1414 to 2828, so 1500 becomes
    // 2000. A value in no band stays unsnapped.
    double fc = fHCalibrationReference, lo = fc * std::pow(2.0, -fBinWidth / 2), hi = lo * r;
    for (int band = 0; fHMax > fc && band < 4096; ++band, fc *= r, lo *= r, hi *= r) {
      if (lo <= fCursorValue && fCursorValue < hi) {
        fCursorValue = fc;
        break;
      }
    }
  }
  // The partner gets the snapped value, so this must follow the band search. SetCursorState stores
  // and draws without passing the value on, so two traces may be each other's partner. Holding
  // Option moves this cursor alone.
  if (fCursorPartner != nullptr && !KDXIsOptionKeyDown()) fCursorPartner->SetCursorState(fCursorState, fCursorValue);
  Draw();
  FlushParent();
  gCursor.UnlockCursor();
  if (host != nullptr) host->FlushGraphicUpdates();
  return true;
}

// ---- the drag

bool KDXLiveTraceWidget::HitTest(TWind* window, const KDXPoint& p) {
  if (!fVisible || fDataSource[0] == nullptr || !KDXWidget::HitTest(window, p)) return false;
  if (fVPixelValues == nullptr || !fCanDragTrace) return false;
  // Columns of the plotting span; an underlay's rows are its owner's offscreen's.
  const KDXPoint origin = fIsUnderlay ? KDXPoint(fTraceBounds.left + fHCalibrationArea.left + 1, fTraceBounds.top)
                                      : KDXPoint(fHCalibrationArea.left + 1, 0);
  const KDXPoint local = p - origin;
  // Two columns are kept free at each end so that the five-column scan below stays inside
  // fVPixelValues. With no array the count is 0 and nothing passes.
  if (local.h < 2 || local.h > fVPixelCount - 1 - 2) return false;
  // The rows the trace covers near the mouse, widened by two pixels: truncated heights from 40 to
  // 44 accept rows 38 to 46. Columns without a value are NaN and skipped; if all five are, low
  // stays above high and the test fails.
  double low = INFINITY, high = -INFINITY;
  for (long h = local.h - 2; h <= local.h + 2; ++h) {
    const float y = fVPixelValues[h];
    if (std::isnan(y)) continue;
    low = std::min(low, std::trunc(double(y)));
    high = std::max(high, std::trunc(double(y)));
  }
  if (!(local.v >= low - 2 && local.v <= high + 2)) return false;

  const double start = fFunctionOffset;
  const SInt32 startV = local.v;
  const double centre = (fVCalibrationArea.top + fVCalibrationArea.bottom) / 2.0;
  gCursor.Hide();
  gCursor.LockCursor();
  fDragging = 1;
  fDragLabelPoint = p;
  SInt32 lastV = local.v;
  while (StillDown()) {
    KDXPoint mouse;
    KDXGetMouse(mouse);
    const KDXPoint moved = mouse - origin;
    // Sideways motion alone changes nothing and draws nothing.
    if (moved.v != lastV) {
      lastV = moved.v;
      // Each step is computed from the offset and row at the start of the drag, so rounding
      // doesn't build up. MapPixelToValueV ignores fFunctionOffset, so the new offset doesn't feed
      // back. With the scaler from AutoVScale the centre row maps to 1, and returning to the
      // starting row restores the starting offset.
      fFunctionOffset = start * MapPixelToValueV(float(centre + (moved.v - startV)));
      // With Shift, the draggable underlays take this very offset, not the same change to their
      // own.
      if (KDXIsShiftKeyDown())
        for (KDXLiveTraceOverlayWidget* u = fUnderlay; u != nullptr; u = u->fOverlay)
          if (u->fCanDragTrace) u->fFunctionOffset = fFunctionOffset;
      fDragLabelPoint = mouse;
      ReDraw();
    }
    GiveApplicationTime();
  }
  // Cleared before the last redraw, so that it shows the trace as no longer dragged.
  fDragging = 0;
  ReDraw();
  gCursor.UnlockCursor();
  gCursor.Show();
  return true;
}

// ---- the readout

void KDXLiveTraceWidget::UpdateCursorReadout(double value) {
  // A hidden cursor keeps the readout empty (DrawCursor cleared it).
  if (fReadout == nullptr || !fCursorState) return;
  char details[kTextSize] = " ";
  const double cursorX = MapValueToPixelH(fCursorValue);
  // A long can't hold an infinite, NaN or huge position, so those become -1, which the check below
  // rejects.
  const long column = std::isfinite(cursorX) && std::fabs(cursorX) < 1e9 ? long(cursorX - fHCalibrationArea.left) : -1;
  fReadout->Color(0) = TraceColor();
  const long width = fHCalibrationArea.right - fHCalibrationArea.left;
  // The width plus one is the number of columns ReallocateVPixelValuesArray makes. Index 0 is this
  // trace's colour, so the underlays start at 1.
  if (column >= 0 && column < width + 1 && fUnderlay != nullptr) fUnderlay->QueryCursorText(column, 1, details);
  // The extra 64 bytes leave room for the label and value in front of a full details text.
  char text[kTextSize + 64];
  if (fVScaleType == kKDXLogarithmicScale) {
    std::snprintf(text, sizeof text, "Rel. Power: %+4.2f%sdBR", 10 * std::log10(value), details);
  } else {
    char t[32];
    ValueToTextV(t, value);
    std::snprintf(text, sizeof text, "Rel. Phase: %s%c%s", t, kDegreeSign, details);
  }
  fReadout->SetName(KDXString(text));
}

// Adds one trace's part and moves index on only if it did. Each part opens with '|', where the
// readout's Draw switches to the next colour, so skipping a trace must skip its colour too or
// later values would be miscoloured.
void KDXLiveTraceWidget::AppendCursorText(long column, short& index, char* text, double offset,
                                          KDXReadoutWidget* readout) {
  if (fVPixelValues == nullptr || fDataSource[0] == nullptr || column < 0 || column >= fVPixelCount ||
      std::isnan(fVPixelValues[column]))
    return;
  // The value is recovered from the plotted pixel, so it is what the screen shows, less the given
  // offset.
  const double v = WithoutOffset(MapPixelToValueV(fVPixelValues[column]), offset);
  char part[64];
  if (fVScaleType == kKDXLogarithmicScale) {
    std::snprintf(part, sizeof part, "| %+4.2f ", 10 * std::log10(v));
  } else {
    char t[32];
    ValueToTextV(t, v);
    std::snprintf(part, sizeof part, "| %s%c ", t, kDegreeSign);
  }
  Append(text, part);
  if (readout != nullptr) readout->Color(index) = TraceColor();
  ++index;
}

void KDXLiveTraceWidget::QueryCursorText(long column, short index, char* text) {
  // The trace itself: its value as drawn, offset kept, in its own readout's colour.
  AppendCursorText(column, index, text, fVScaleType == kKDXLinearScale ? 0.0 : 1.0, fReadout);
  // AppendCursorText advanced the local index if it wrote a part, so the next trace gets the next
  // free colour.
  if (fOverlay != nullptr) fOverlay->QueryCursorText(column, index, text);
}

// ---- overlays and underlays

KDXLiveTraceOverlayWidget::KDXLiveTraceOverlayWidget(const KDXRect& bounds, KDXWidgetHost* host,
                                                     KDXLiveTraceWidget* owner)
    : KDXLiveTraceWidget(bounds, host) {
  fIsOverlay = 1;
  fOwner = owner;
}

KDXLiveTraceOverlayWidget::~KDXLiveTraceOverlayWidget() = default;

// Plots along the fOverlay chain, so later traces lie over earlier ones.
void KDXLiveTraceOverlayWidget::DrawOverlay() {
  PlotTrace();
  if (fOverlay != nullptr) fOverlay->DrawOverlay();
}

// Without an owner, the trace's own offset is taken out and no colour is set.
void KDXLiveTraceOverlayWidget::QueryCursorText(long column, short index, char* text) {
  // The owner's offset taken out, in the owner's readout.
  if (fOwner != nullptr)
    AppendCursorText(column, index, text, fOwner->fFunctionOffset, fOwner->fReadout);
  else
    AppendCursorText(column, index, text, fFunctionOffset, nullptr);
  if (fOverlay != nullptr) fOverlay->QueryCursorText(column, index, text);
}

KDXLiveTraceUnderlayWidget::KDXLiveTraceUnderlayWidget(const KDXRect& bounds, KDXWidgetHost* host,
                                                       KDXLiveTraceWidget* owner)
    : KDXLiveTraceOverlayWidget(bounds, host, owner) {
  fIsUnderlay = 1;
  // The geometry local to the owner's offscreen.
  const SInt32 dh = -fTraceRect.left, dv = -fTraceRect.top;
  // The shifts were taken before this line changes fTraceRect, so all three rectangles move
  // equally. A trace rectangle at left 135 moves to 0, and a horizontal area at 138 moves to 3.
  fTraceRect.Offset(dh, dv);
  fVCalibrationArea.Offset(dh, dv);
  fHCalibrationArea.Offset(dh, dv);
}

KDXLiveTraceUnderlayWidget::~KDXLiveTraceUnderlayWidget() = default;

// The underlay's picture is part of its owner's, so only the owner can bring it up to date.
void KDXLiveTraceUnderlayWidget::ReDraw() {
  if (fOwner != nullptr) fOwner->ReDraw();
}

void KDXLiveTraceUnderlayWidget::DrawOverlay() {
  PlotTrace();
  if (fOverlay != nullptr) fOverlay->DrawOverlay();
}

// ---- the readout widget

void KDXReadoutWidget::Draw() {
  KDXWidgetHost* host = QueryWidgetHost();
  if (!fVisible || !fDrawingEnabled || host == nullptr || host->IsFrozen()) return;
  FocusParent();
  RGBColor background, neutral;
  host->QueryDarkColor(background);
  host->QueryNeutralColor(neutral);
  if (fCustomFont == nullptr) fCustomFont = new KDXFont();
  // Must come before the text is trimmed and measured, because QuickDraw measures in the current
  // font.
  fCustomFont->SetCurrent();
  KDXString text(fName);
  text.TrimTo(fBounds.Width(), true);
  const SInt32 width = KDXTextWidthQD(text);
  SInt32 h;
  // For bounds from 100 to 300 and a text 80 wide, centred text starts at 160, right-aligned at
  // 220 and the rest at 100.
  if (fJustification == 1 || fJustification == -3)
    h = (fBounds.left + fBounds.right - width) / 2;
  else if (fJustification == -1)
    h = fBounds.right - width;
  else
    h = fBounds.left;
  KDXRect r = fBounds;
  r.top += 1;  // drawn one pixel lower
  const char* bytes = text.GetStorage() ? text.GetStorage() : "";
  const long length = long(std::strlen(bytes));
  if (length > 0) {
    RGBForeColor(&background);
    KDXPaintRect(r);
    const RGBColor grey{0x8000, 0x8000, 0x8000}, white{0xFFFF, 0xFFFF, 0xFFFF};
    RGBForeColor(&grey);
    // Grey on the left and top and white on the right and bottom make the strip look sunken.
    // LineTo goes on from the pen's position, so the order of the lines matters. The pen hangs
    // right and down from its point, hence the minus ones.
    MoveTo(SInt16(r.left), SInt16(r.bottom - 1));
    LineTo(SInt16(r.left), SInt16(r.top));
    LineTo(SInt16(r.right - 1), SInt16(r.top));
    RGBForeColor(&white);
    LineTo(SInt16(r.right - 1), SInt16(r.bottom - 1));
    LineTo(SInt16(r.left), SInt16(r.bottom - 1));
  } else {
    NeutralizeBackground(r);
  }
  // One character at a time, each as wide as the first; separators in
  // the neutral colour and what follows each in the next colour.
  const SInt16 step = length > 0 ? CharWidth(UInt8(bytes[0])) : 0;
  const SInt16 baseline = SInt16((r.top + r.bottom + fCustomFont->GetHeight()) / 2 - 1);
  // Inside the strip's frame: the first glyph is not drawn over its edge.
  SInt32 x = std::max<SInt32>(h - 3, r.left + 2);
  RGBForeColor(&neutral);
  long separators = 0;
  for (long i = 0; i < length; ++i, x += step) {
    const bool separator = bytes[i] == ':' || bytes[i] == '|';
    if (separator) RGBForeColor(&neutral);
    MoveTo(SInt16(x), baseline);
    DrawText(bytes, SInt16(i), 1);
    // The ':' of the label brings in colour 0 and each '|' the next one, matching the indices
    // given out by AppendCursorText.
    if (separator) {
      const RGBColor next = fColors[UInt32(separators++)];
      RGBForeColor(&next);
    }
  }
  RGBForeColor(&background);
  UnfocusParent();
}
