/*
 * Fits the QVMeter and QVMeterCalibration drawers into the widget framework. The meter widget
 * keeps its levels in a metering record, its own or the caller's; Draw and Idle first copy an
 * attached generic meter into that record and then pass it to the drawer. Draw also paints the
 * frame and calls ForceDraw, while Idle only updates. The port is handed over in Draw, so Idle
 * works with the one the drawer already has. The small setters translate integer flags into the
 * drawer's fields.
 */
#include "widgets/KDXMeterWidget.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "framework/KDXColor.h"
#include "framework/KDXDebug.h"
#include "framework/KDXFastOffscreen.h"
#include "framework/LineState.h"
#include "hosting/VXOPlugIn.h"
#include "widgets/KDXCSLabelWidget.h"
#include "widgets/KDXKeyModifiers.h"
#include "widgets/KDXWidgetHost.h"
#include "widgets/QVMeter.h"
#include "widgets/QVMeterCalibration.h"
#include "widgets/QVMeterScale.h"
#include "widgets/QVMeteringData.h"

namespace {

// Each channel times f, truncated, at most 65535.
RGBColor Shade(const RGBColor& c, double f) {
  // The limit is applied before the cast: 60000 times 1.4 is 84000 and becomes 65535, while 32768
  // times 0.85 becomes 27852. Only the upper end is limited, so f must not be negative.
  auto one = [f](UInt16 v) { return UInt16(std::min(65535.0, std::trunc(v * f))); };
  return RGBColor{one(c.red), one(c.green), one(c.blue)};
}

void Pen(const RGBColor& n, double f) {
  const RGBColor c = Shade(n, f);
  RGBForeColor(&c);
}

// The drawer's rectangle: the frame takes one pixel at the top and left,
// two (frame and shadow) at the bottom and right.
Rect MeterRect(const KDXRect& b) { return Rect(KDXRect(b.top + 1, b.left + 1, b.right - 2, b.bottom - 2)); }

// Null without a host or without a backing, and the drawers are then given a null port.
GrafPtr BackingPort(KDXWidgetHost* host) {
  KDXFastOffscreen* backing = host != nullptr ? host->QueryBacking() : nullptr;
  return backing != nullptr ? backing->GetTheGWorld() : nullptr;
}

}  // namespace

// ---- KDXMeterWidget

KDXMeterWidget::KDXMeterWidget(const KDXRect& bounds, const KDXString& name, KDXWidgetHost* host,
                               QVMeteringData* data, int counters)
    : KDXWidget(bounds, name, host) {
  // A raised frame until the host asks for the inset look.
  fUseInsetBoundary = 0;
  Rect r = MeterRect(fBounds);
  KDXFastOffscreen* backing = fOwner != nullptr ? fOwner->QueryBacking() : nullptr;
  fPrivate = new (std::nothrow) QVMeter(&r, nullptr, counters, backing);
  KDXAssertText(fPrivate != nullptr, "fPrivate != NULL", "KDXMeterWidget");
  // The record is borrowed, or made and owned here when data is null. The starting levels below
  // are written in both cases, so a caller's record loses the peak, RMS and VU values it came
  // with.
  if (data != nullptr) {
    fMeterData = data;
  } else {
    fMeterData = new (std::nothrow) QVMeteringData;
    fOwnsMeterData = 1;
  }
  KDXAssertText(fMeterData != nullptr, "fMeterData != NULL", "KDXMeterWidget");
  fPrivate->fScale = &vxoDigital_PPM_Meter;
  // What a new meter shows until its host first fills the record.
  fMeterData->fPeak = 0.5f;
  fMeterData->fRMS = 0.25f;
  fMeterData->fVU = 0.22f;
  fMeterData->fVUWeighting = 0.0f;
}

KDXMeterWidget::~KDXMeterWidget() {
  delete fPrivate;
  if (fOwnsMeterData) delete fMeterData;
}

// An owned record is freed before the pointer is replaced. The new one stays the caller's and must
// remain valid while the widget uses it; null is an assertion.
void KDXMeterWidget::SetMeteringDataPtr(QVMeteringData* data) {
  if (fOwnsMeterData) delete fMeterData;
  fOwnsMeterData = 0;
  fMeterData = data;
  KDXAssertText(fMeterData != nullptr, "fMeterData != NULL", "KDXMeterWidget");
}

// Holds are kept in two places, the record and the drawer, and both are cleared.
void KDXMeterWidget::ResetHolds() {
  fMeterData->ResetHolds();
  fPrivate->ResetHolds();
}

void KDXMeterWidget::SetPeakOnlyMeter(int f) { fPrivate->fPeakOnly = f != 0; }
// This and the next two setters are inverted: a nonzero f stores false in the drawer's show flag,
// and 0 shows the item again.
void KDXMeterWidget::SetNoPeakHold(int f) { fPrivate->fShowPeakHold = f == 0; }
void KDXMeterWidget::SetNoRMSHold(int f) { fPrivate->fShowRMSHold = f == 0; }
void KDXMeterWidget::SetNoVU(int f) { fPrivate->fShowVU = f == 0; }
void KDXMeterWidget::SetDoAutoReset(int f) { fPrivate->fAutoReset = f != 0; }

void KDXMeterWidget::SetIsGainReductionMeter(int f) {
  if (f) {
    // The zone colours are replaced before ComputeColorBar is called. This happens only for a
    // nonzero f; a later 0 clears the flag and does not touch the colours.
    for (RGBColor& c : fPrivate->fZoneColors) c = kKDXMeterOrange;
    fPrivate->ComputeColorBar();
  }
  fPrivate->fGainReduction = f != 0;
}

void KDXMeterWidget::SetIsThresholdIndicatorMeter(int f) {
  fPrivate->fVUColor = kKDXMeterOrange;
  fPrivate->fThresholdIndicator = f != 0;
}

void KDXMeterWidget::SetNthGenericMeter(long, VXOMeterData* meter) { fGenericMeter = meter; }

KDXRect KDXMeterWidget::SetWidgetBounds(const KDXRect& bounds) {
  // The drawer keeps a rectangle of its own, which has to change together with the widget's.
  // Bounds from 0 to 20 across give it 1 to 18.
  Rect r = MeterRect(bounds);
  fPrivate->SetBounds(&r);
  return KDXWidget::SetWidgetBounds(bounds);
}

// An attached generic meter is the source of the record: whatever else was written to these fields
// is replaced at the next Draw or Idle. The VU weighting is not taken from it and is set to 0.
void KDXMeterWidget::CopyGenericMeter() {
  if (fGenericMeter == nullptr) return;
  fMeterData->fPeakHold = float(fGenericMeter->peakHold);
  fMeterData->fRMSHold = float(fGenericMeter->rmsHold);
  fMeterData->fPeak = float(fGenericMeter->peak);
  fMeterData->fRMS = float(fGenericMeter->rms);
  fMeterData->fVU = float(fGenericMeter->vu);
  fMeterData->fVUWeighting = 0.0f;
}

void KDXMeterWidget::Draw() {
  if (!fVisible || fOwner == nullptr || fOwner->IsFrozen()) return;
  // Fetched on each Draw, so a backing the host has exchanged since the last one is picked up.
  fPrivate->SetTargetPort(BackingPort(fOwner));
  FocusParent();
  NeutralizeBackground(fBounds);
  RGBColor n;
  fOwner->QueryNeutralColor(n);
  const SInt16 l = SInt16(fBounds.left), t = SInt16(fBounds.top), r = SInt16(fBounds.right),
               b = SInt16(fBounds.bottom);
  LineState line(nullptr, 0, 0);
  if (fUseInsetBoundary == 0) {
    // The raised frame is one continuous line, clockwise from the bottom left, each stroke
    // starting where the previous one ended, so the order matters. Factors above 1 lighten the
    // host's neutral colour and those below darken it: brightest at the top left corner with 1.4,
    // darkest at the bottom right with 0.75.
    Pen(n, 0.95);
    MoveTo(l, SInt16(b - 2));
    Line(0, -1);
    Pen(n, 1.05);
    LineTo(l, t);
    Pen(n, 1.4);
    Line(1, 0);
    Pen(n, 1.05);
    LineTo(SInt16(r - 2), t);
    Pen(n, 0.95);
    Line(0, 1);
    Pen(n, 0.85);
    LineTo(SInt16(r - 2), SInt16(b - 2));
    Pen(n, 0.75);
    Line(-1, 0);
    Pen(n, 0.85);
    LineTo(SInt16(l + 1), SInt16(b - 2));
    const RGBColor black{0, 0, 0};
    // The shadow fills the last row and column, outside the frame, which ends at b - 2 and r - 2.
    // It starts two pixels in, so it appears offset down and to the right.
    for (SInt32 x = l + 2; x <= r - 1; ++x) KDXBlendAlpha(line, 0.6, black, SInt16(x), SInt16(b - 1));
    for (SInt32 y = t + 2; y <= b - 1; ++y) KDXBlendAlpha(line, 0.6, black, SInt16(r - 1), SInt16(y));
  } else {
    // The inset look is the reverse, dark at the left and top and light at the right and bottom.
    // It has no shadow, so the last row and column keep the background.
    const RGBColor dark = Shade(n, 0.5), light = Shade(n, 1.5);
    for (SInt32 y = t; y <= b - 2; ++y) {
      KDXBlendAlpha(line, 0.6, dark, l, SInt16(y));
      KDXBlendAlpha(line, 0.6, light, SInt16(r - 2), SInt16(y));
    }
    for (SInt32 x = l; x <= r - 2; ++x) {
      KDXBlendAlpha(line, 0.6, dark, SInt16(x), t);
      KDXBlendAlpha(line, 0.6, light, SInt16(x), SInt16(b - 2));
    }
  }
  const RGBColor black{0, 0, 0};
  // The frame pens leave a tinted foreground colour behind; the drawer starts from black.
  RGBForeColor(&black);
  CopyGenericMeter();
  fPrivate->ForceDraw();
  fPrivate->UpdateFromData(fMeterData);
  UnfocusParent();
}

void KDXMeterWidget::Idle() {
  if (!fVisible) return;
  CopyGenericMeter();
  // The frame is not repainted here, so a changed neutral colour shows in it only after a Draw.
  fPrivate->UpdateFromData(fMeterData);
  FlushParent();
}

bool KDXMeterWidget::HitTest(TWind* window, const KDXPoint& p) {
  if (!KDXWidget::HitTest(window, p)) return false;
  ResetHolds();
  // A plain click resets this meter alone; with Option the callback runs as well, after the
  // meter's own reset.
  if (KDXIsOptionKeyDown() && fResetAllCallback != nullptr) fResetAllCallback(fResetAllRef);
  return true;
}

// ---- KDXMeterCalibrationWidget

KDXMeterCalibrationWidget::KDXMeterCalibrationWidget(const KDXRect& bounds, const KDXString& name,
                                                     KDXWidgetHost* host, int counters)
    : KDXWidget(bounds, name, host) {
  Rect r = Rect(fBounds);
  // The rectangle's arguments run top, left, right, bottom, so this is the 8-pixel column along
  // the left edge.
  Rect column = Rect(KDXRect(fBounds.top, fBounds.left, fBounds.left + 8, fBounds.bottom));
  fPrivate = new (std::nothrow) QVMeterCalibration(&r, &column, nullptr, counters);
  KDXAssertText(fPrivate != nullptr, "fPrivate != NULL", "KDXMeterWidget");
  // The same scale as in the meter widget's constructor; the two must be changed together for the
  // calibration to match the meter.
  fPrivate->fScale = &vxoDigital_PPM_Meter;
}

KDXMeterCalibrationWidget::~KDXMeterCalibrationWidget() { delete fPrivate; }

void KDXMeterCalibrationWidget::Draw() {
  if (!fVisible || fOwner == nullptr || fOwner->IsFrozen()) return;
  fPrivate->SetTargetPort(BackingPort(fOwner));
  RGBColor n;
  fOwner->QueryNeutralColor(n);
  // Derived anew on each Draw, so the text stays readable when the host's neutral colour changes.
  fPrivate->fTextColor = KDXContrastColor(n);
  fPrivate->Draw();
}
