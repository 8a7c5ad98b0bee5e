/*
 * Places scale labels and count captions by repeating the meter's own arithmetic, so the formulas
 * here and in QVMeter have to change together. Draw switches to the port, sets colour and font,
 * and hands over to the routine for the orientation. That routine subtracts the count area, maps
 * each mark to a pixel and walks from the highest level towards the base, remembering the last
 * label drawn to keep labels apart.
 */
#include "widgets/QVMeterCalibration.h"

#include <cstring>

#include "framework/KDXFont.h"
#include "framework/KDXStartupGlobals.h"
#include "framework/KDXText.h"
#include "widgets/QVMeter.h"
#include "widgets/SaveGrafPort.h"

namespace {

// The standard interface font, looked up at every use.
KDXFont LabelFont() { return KDXFont(gStandardGUIFontName, gStandardGUIFontSize); }

// Measures in the current port and font, so the font must be set first.
SInt32 Width(const char* text) { return KDXTextWidth(text, 0, long(std::strlen(text))); }

void DrawAt(const char* text, SInt32 h, SInt32 v) {
  MoveTo(SInt16(h), SInt16(v));
  KDXDrawText(text, 0, long(std::strlen(text)));
}

}  // namespace

QVMeterCalibration::QVMeterCalibration(Rect* bounds, Rect* meterBounds, GrafPtr port, int withCounts)
    : fPort(port), fWithCounts(withCounts != 0), fScale(&Digital_PPM_Meter), fScaleIndex(gNumMeterTypes - 1) {
  SetBounds(bounds, meterBounds);
}

void QVMeterCalibration::SetBounds(Rect* bounds, Rect* meterBounds) {
  fBounds = KDXRect(*bounds);
  fMeterBounds = KDXRect(*meterBounds);
  // Strict as in QVMeter: a square is horizontal in both.
  fVertical = fBounds.Height() > fBounds.Width();
  fCountAreaSize = 0;
  fCountPositions[0] = fCountPositions[1] = 0;
  if (!fWithCounts) return;
  // Needed only for measuring. The constructor stores the port before calling SetBounds, since it
  // is used here.
  SaveGrafPort saved(fPort);
  KDXFont font = LabelFont();
  font.SetCurrent();
  font.ComputeParameters();
  const SInt32 wc = Width("cfs"), wn = Width("cnt"), h = font.GetHeight();
  if (fVertical) {
    const SInt32 l = 2 * font.GetBaselineskip() + 4;
    fCountAreaSize = SInt16(l);
    fCountPositions[0] = SInt16(fBounds.top + 3 * l / 4 + h / 2);
    fCountPositions[1] = SInt16(fBounds.top + l / 4 + h / 2);
  } else {
    const SInt32 l = wc + wn + 6;
    fCountAreaSize = SInt16(l);
    fCountPositions[0] = SInt16(fBounds.right - l + 2 + wc / 2);
    fCountPositions[1] = SInt16(fBounds.right - wn / 2 - 2);
  }
}

// Reads fScale unchecked; both drawing routines return on a null scale before they get here.
double QVMeterCalibration::MarkLevel(SInt32 i) const {
  double level = fScale->fTicks[i].fLevel;
  if (fScale->fKind == kQVRelativeScale) level *= fReferenceLevel;
  return level;
}

void QVMeterCalibration::Draw() {
  SaveGrafPort saved(fPort);
  RGBForeColor(&fTextColor);
  KDXFont font = LabelFont();
  font.SetCurrent();
  font.ComputeParameters();
  if (fVertical)
    DrawVCalibration();
  else
    DrawHCalibration();
  const RGBColor black{0, 0, 0};
  RGBForeColor(&black);
}

void QVMeterCalibration::DrawVCalibration() {
  KDXFont font = LabelFont();
  font.SetCurrent();
  font.ComputeParameters();
  const SInt32 h = font.GetHeight() / 2, middle = (fBounds.left + fBounds.right) / 2;
  SInt32 l = 0;
  if (fWithCounts) {
    l = 2 * font.GetBaselineskip() + 4;
    DrawAt("cnt", middle - Width("cnt") / 2, fBounds.top + l / 4 + h);
    DrawAt("cfs", middle - Width("cfs") / 2, fBounds.top + 3 * l / 4 + h);
  }
  // The captions are already drawn, so a null scale loses only the labels.
  if (fScale == nullptr) return;
  const SInt32 length = fBounds.bottom - fBounds.top - l;
  SInt32 previous = 0;  // the baseline of the label above
  for (SInt32 i = 0; i < fScale->fTickCount; ++i) {
    const char* label = fScale->fTicks[i].fLabel;
    if (label == nullptr || label[0] == '\0') continue;
    const SInt32 y = fBounds.bottom - _levScaleHelper(MarkLevel(i), fTopLevel, fRangeFactor, length);
    // Ends the walk, since lower levels would lie lower still; the scale must therefore run from
    // high to low.
    if (y + h > fBounds.bottom) break;
    // Keeps a gap of 2 pixels. With h = 5 and the last baseline at 55, the next label needs y >=
    // 62. A skipped label leaves previous alone, so the next one is compared with the last one
    // really drawn.
    if (y - h < previous + 2) continue;  // it would touch the label above
    DrawAt(label, middle - Width(label) / 2, y + h);
    previous = y + h;
  }
}

void QVMeterCalibration::DrawHCalibration() {
  KDXFont font = LabelFont();
  font.SetCurrent();
  font.ComputeParameters();
  const SInt32 h = font.GetHeight() / 2, baseline = (fBounds.top + fBounds.bottom) / 2 + h;
  SInt32 l = 0;
  if (fWithCounts) {
    const SInt32 wc = Width("cfs"), wn = Width("cnt");
    l = wc + wn + 6;
    // DrawAt takes the left end of the text, whereas fCountPositions holds centres in this
    // orientation, so the places are worked out again from the right edge.
    DrawAt("cfs", fBounds.right - l + 2, baseline);
    DrawAt("cnt", fBounds.right - wn - 2, baseline);
  }
  if (fScale == nullptr) return;
  const SInt32 length = fBounds.right - fBounds.left - l;
  // The largest 16-bit coordinate, so the first label passes the overlap test.
  SInt32 previous = 32767;  // the start of the label to the right
  for (SInt32 i = 0; i < fScale->fTickCount; ++i) {
    const char* label = fScale->fTicks[i].fLabel;
    if (label == nullptr || label[0] == '\0') continue;
    const SInt32 x = fBounds.left + _levScaleHelper(MarkLevel(i), fTopLevel, fRangeFactor, length);
    const SInt32 w = Width(label);
    if (x - w / 2 < fBounds.left) break;
    // Labels run from right to left here. With w = 20 and the previous label starting at 100, x
    // may be at most 88.
    if (x + w / 2 > previous - 2) continue;  // it would touch the label to the right
    DrawAt(label, x - w / 2, baseline);
    previous = x - w / 2;
  }
}
