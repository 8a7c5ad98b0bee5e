/*
 * Draws a level meter for one metering record into the host's backing and draws it again as the
 * record changes. Draw and Idle do nothing while the widget is hidden, its drawing is off or its
 * host is frozen; otherwise they focus the backing, get the bar from Meter, feed it the record and
 * unfocus. Meter makes the bar at its first call and copies the widget's flags to it at each call,
 * so a setter's change reaches the bar then. ResetHolds clears the holds of the record and of the
 * bar together.
 */
#include "console/KDXConsoleWidgetSeams.h"

#include <cstring>
#include <new>

#include "framework/KDXDebug.h"
#include "framework/KDXFastOffscreen.h"
#include "framework/KDXMenu.h"
#include "framework/KDXGeometry.h"
#include "platform/carbon/QDPorts.h"
#include "widgets/KDXKeyModifiers.h"
#include "widgets/KDXWidgetHost.h"
#include "widgets/QVMeter.h"
#include "widgets/QVMeterScale.h"
#include "widgets/QVMeteringData.h"

// ---- meter

KDXMeterWidgetSeam::KDXMeterWidgetSeam(const KDXRect& bounds, const KDXString& label, KDXWidgetHost* host,
                                       int counters)
    : KDXWidget(bounds, label, host), fCounters(counters), fOwnData(new QVMeteringData), fData(fOwnData.get()) {
  fShowName = 0;
}

KDXMeterWidgetSeam::~KDXMeterWidgetSeam() { delete fMeter; }

void KDXMeterWidgetSeam::SetMeteringDataPtr(QVMeteringData* record) {
  // Null is ignored, so fData can be used without a test. Once a record is bound the widget's own
  // one is freed, and later calls can only switch to another record.
  if (record == nullptr) return;
  fData = record;
  fOwnData.reset();
}

QVMeter* KDXMeterWidgetSeam::Meter() {
  KDXFastOffscreen* backing = fOwner != nullptr ? fOwner->QueryBacking() : nullptr;
  if (fMeter == nullptr) {
    Rect r = fBounds;
    fMeter = new (std::nothrow) QVMeter(&r, backing != nullptr ? backing->GetTheGWorld() : nullptr, fCounters,
                                        backing);
    KDXAssertText(fMeter != nullptr, "fMeter != NULL", "Allocating a meter");
    fMeter->fScale = &vxoDigital_PPM_Meter;
  }
  fMeter->fPeakOnly = fPeakOnly != 0;
  fMeter->fShowPeakHold = fNoPeakHold == 0;
  fMeter->fShowRMSHold = fNoRMSHold == 0;
  fMeter->fShowVU = fNoVU == 0;
  fMeter->fAutoReset = fAutoReset != 0;
  fMeter->fGainReduction = fGainReduction != 0;
  fMeter->fThresholdIndicator = fThresholdIndicator != 0;
  // The port is set at each call, so a bar made while the host had no backing gets one later.
  fMeter->SetTargetPort(backing != nullptr ? backing->GetTheGWorld() : nullptr);
  return fMeter;
}

void KDXMeterWidgetSeam::ResetHolds() {
  fData->ResetHolds();
  if (fMeter != nullptr) fMeter->ResetHolds();
}

bool KDXMeterWidgetSeam::WouldRedraw() {
  if (!fVisible || !fDrawingEnabled || fOwner == nullptr || fOwner->IsFrozen()) return false;
  // Without a bar nothing has been drawn yet, and there is no fLastDrawn to compare with.
  if (fMeter == nullptr) return true;
  const QVMeteringData& d = *fData;
  const QVMeteringData& l = fMeter->fLastDrawn;
  return d.fPeak != l.fPeak || d.fRMS != l.fRMS || d.fVU != l.fVU || d.fVUWeighting != l.fVUWeighting ||
         d.fConsecutiveFullScale != l.fConsecutiveFullScale || d.fClipCount != l.fClipCount ||
         d.fPeakHold != l.fPeakHold || d.fRMSHold != l.fRMSHold || fMeter->fHeldPeak != l.fPeakHold ||
         fMeter->fHeldRMS != l.fRMSHold || fMeter->fOverLamp > 0;
}

void KDXMeterWidgetSeam::Draw() {
  if (!fDrawingEnabled || fOwner == nullptr || fOwner->IsFrozen() || !fVisible) return;
  fOwner->FocusBacking();
  QVMeter* m = Meter();
  m->ForceDraw();
  m->UpdateFromData(fData);
  fOwner->UnfocusBacking();
}

void KDXMeterWidgetSeam::Idle() {
  if (!fVisible || !fDrawingEnabled || fOwner == nullptr || fOwner->IsFrozen()) return;
  fOwner->FocusBacking();
  QVMeter* m = Meter();
  // Copied before the update, which replaces fLastDrawn when the bar is drawn.
  const QVMeteringData before = m->fLastDrawn;
  m->UpdateFromData(fData);
  fOwner->UnfocusBacking();
  // Flushed only when the bar was drawn again: an idle meter costs no copy.
  if (std::memcmp(&before, &m->fLastDrawn, sizeof before) != 0) FlushParent();
}

KDXRect KDXMeterWidgetSeam::SetWidgetBounds(const KDXRect& bounds) {
  const KDXRect old = KDXWidget::SetWidgetBounds(bounds);
  // A bar made later takes fBounds itself.
  if (fMeter != nullptr) {
    Rect r = fBounds;
    fMeter->SetBounds(&r);
  }
  return old;
}

bool KDXMeterWidgetSeam::HitTest(TWind* window, const KDXPoint& p) {
  if (!KDXWidget::WouldHit(p)) return false;
  (void)window;
  ResetHolds();
  if (KDXIsOptionKeyDown() && fResetAll != nullptr) fResetAll(fResetAllRef);
  return true;
}
