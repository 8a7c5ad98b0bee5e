/*
 * Builds the fader section of a strip and keeps its meters tied to the model. The constructor
 * copies the fader's settings out of gPaneFader and gives each control an adapter, through which
 * the user's edits reach the strip pane; model changes come back when the strip pane sets the
 * widgets or calls the Update methods. Positions are measured from Content(), in rows from the
 * top: one wide button, three small ones, then the fader. Idle work runs only while the meters can
 * be bound to a live strip or bus.
 */
#include "mixer/KDXMixerStripFaderPane.h"

#include <algorithm>
#include <cmath>

#include "console/KDXConsoleValueFormatters.h"
#include "framework/KDXFont.h"
#include "framework/KDXStartupGlobals.h"
#include "mixer/KDXMixerModelAccess.h"
#include "mixer/KDXMixerStripAdapters.h"
#include "mixer/KDXMixerStripPane.h"
#include "console/VXOHeaderBarWidgets.h"
#include "model/VXOAbstractChannelStrip.h"
#include "model/VXOMixerBus.h"
#include "widgets/KDXMeteredFaderWidget.h"
#include "widgets/KDXWidgetColors.h"

// Constant data until the first fader sub-pane sets the decibel fields.
KDXParameterControlBlock gPaneFader = {
    nullptr, nullptr, 0.0, 0.0, 1.0, 1e-10, 1024.0, kKDXExponentialScale, 0, 0.0, 1.0, 0.0, 2.0,
    _logLabelsHelper, nullptr, _logValueHelper, nullptr, 1, 1, nullptr, nullptr, _logTextConverter, 1, 4112};

namespace {

// The local static runs its block on the first call only. The fields hold linear gains, so d
// decibels is written as 10^(d/20): 6 dB becomes 10^0.3, about 1.995.
void StartPaneFader() {
  static const bool started = [] {
    gPaneFader.maximum = std::pow(10.0, 0.501);             // +10.02 dB
    gPaneFader.calibrationFiducial = std::pow(10.0, -3.0);  // -60 dB
    gPaneFader.calibrationStep = std::pow(10.0, 0.3);       // 6 dB
    return true;
  }();
  (void)started;
}

VXOBevelButton* MakeButton(const KDXRect& r, const char* label, const RGBColor& lamp, KDXWidgetHost* host,
                           KDXTrackedButtonWidgetAdapter* adapter, const KDXRect& bindings) {
  auto* b = new VXOBevelButton(r, KDXString(label), host);
  b->SetMasterColor(lamp);
  b->SetAutoTint(1);
  b->SetBindings(bindings);
  b->SetAdapter(adapter);
  return b;
}

}  // namespace

KDXMixerStripFaderPane::KDXMixerStripFaderPane(const KDXRect& bounds, const KDXString& name,
                                               KDXMixerStripPane* strip, bool hasPhase, bool sendView)
    : KDXMixerStripSubPane(bounds, name, strip), fSendView(sendView) {
  // Has to run before gPaneFader is copied below; a fader made from the bare initializer would
  // take its maximum and calibration marks from the constants there.
  StartPaneFader();
  const KDXRect stretch(1, 1, 2, 2), left(1, 1, 1, 2), right(1, 2, 2, 2);
  KDXRect r;
  if (hasPhase) {
    // Phase and the third button trade places: in the send view phase takes small slot 2 and "Pre"
    // the wide row; elsewhere phase has the wide row and "R" has slot 2.
    if (sendView) {
      QueryButtonBounds(r, 2);
      fPhase = MakeButton(r, "\xCE\xA6", gYellow, this, new KDXPhaseButtonAdapter(strip), right);
    } else {
      QueryPhaseControlBounds(r);
      fPhase = MakeButton(r, "\xCE\xA6 Inv", gYellow, this, new KDXPhaseButtonAdapter(strip), stretch);
    }
  }
  QueryFaderBounds(r);
  const KDXParameterControlBlock& b = gPaneFader;
  fFader = new KDXMeteredFaderWidget(r, KDXString("Fader"), this, b.meterCount, b.value, b.minimum, b.maximum,
                                     b.initial, b.step, b.scaleType, b.reverse, nullptr, nullptr, b.indicatorId);
  KDXFont font(gStandardGUIFontName, gStandardGUIFontSize, KDXFont::kCondensed);
  fFader->SetCustomFont(font);
  fFader->SetFiducial(b.initial, KDXString(""));
  fFader->SetTextValueConverter(b.textConverter);
  fFader->SetCalibrationFiducial(b.calibrationFiducial);
  fFader->SetCalibrationScaler(b.calibrationScaler);
  fFader->SetCalibrationStep(b.calibrationStep);
  fFader->SetNumberOfTicksPerStep(b.ticksPerStep);
  fFader->SetScaleFactor(b.scaleFactor);
  fFader->SetLabelHelper(b.calibrationLabeler);
  fFader->SetLabeler(b.valueLabeler);
  fFader->SetDoDrawCalibration(b.drawCalibration);
  fFader->SetDoShowValue(b.showValue);
  fFader->SetUseInsetReadout(1);
  fFader->SetPeakOnlyMeter(1);
  fFader->SetNoVU(1);
  fFader->SetNoRMSHold(1);
  fFader->SetDoAutoReset(0);
  fFader->SetBindings(stretch);
  fFader->SetAdapter(new KDXFaderAdapter(strip));
  // On a master strip fSolo stays null and slot 0 stays empty, so users of QuerySoloButton must
  // test the result.
  if (strip->QueryStripType() != kMixerMasterStrip) {
    QueryButtonBounds(r, 0);
    fSolo = MakeButton(r, "S", gOrange, this, new KDXSoloButtonAdapter(strip), left);
  }
  QueryButtonBounds(r, 1);
  fMute = MakeButton(r, "M", gBlue, this, new KDXMuteButtonAdapter(strip), stretch);
  if (sendView) {
    QueryPhaseControlBounds(r);
    fThird = MakeButton(r, "Pre", gViolet, this, new KDXPreFaderSendButtonAdapter(strip), stretch);
  } else {
    QueryButtonBounds(r, 2);
    fThird = MakeButton(r, "R", gRed, this, new KDXRecordEnableButtonAdapter(strip), right);
  }
}

KDXMixerStripFaderPane::~KDXMixerStripFaderPane() {
  Drop(fPhase);
  Drop(fFader);
  Drop(fSolo);
  Drop(fMute);
  Drop(fThird);
}

// KDXRect takes top, left, right, bottom. The fader starts at row 37, clear of the small buttons,
// which end at row 32.
void KDXMixerStripFaderPane::QueryFaderBounds(KDXRect& r) const {
  const KDXRect c = Content();
  r = KDXRect(c.top + 37, c.left + 4, c.right - 4, c.bottom - 2);
}

// With c from 0 to 44, s is (44 - 4) / 3 = 13 and slot 0 starts at (44 - 39) / 2 - 1 = 1. Slot 0
// spans 1 to 15 and slot 1 spans 14 to 28: the extra pixel of width makes neighbours share an
// edge.
void KDXMixerStripFaderPane::QueryButtonBounds(KDXRect& r, long slot) const {
  const KDXRect c = Content();
  const SInt16 w = SInt16(c.right - c.left);
  const SInt32 s = std::min<SInt32>((w - 4) / 3, 15);
  const SInt32 left = (c.left + c.right - 3 * s) / 2 + SInt32(slot) * s - 1;
  r = KDXRect(c.top + 18, left, left + s + 1, c.top + 32);
}

void KDXMixerStripFaderPane::QueryPhaseControlBounds(KDXRect& r) const {
  const KDXRect c = Content();
  r = KDXRect(c.top + 2, c.left + 1, c.right - 2, c.top + 17);
}

void KDXMixerStripFaderPane::UpdateRecordEnable(long state, bool mixed) {
  if (fThird == nullptr) return;
  if (fSendView) state = state == 0 ? 1 : 0;
  fThird->SetState(int(state), 0);
  fThird->SetMixedState(mixed ? 1 : 0);
}

// Asks for one meter per channel of the bus or target strip. When that is not live the fader keeps
// the count it had.
void KDXMixerStripFaderPane::UpdateFaderMeterWidth() {
  long width = 0;
  if (fStripPane->QueryStripType() == kMixerMasterStrip) {
    VXOMixerBus* bus = fStripPane->QueryBus();
    if (!kdxmixer::BusIsLive(bus)) return;
    width = bus->QueryWidth();
  } else {
    VXOAbstractChannelStrip* strip = fStripPane->QueryTargetStrip();
    if (!VXOAbstractChannelStrip::QueryIsValid(strip)) return;
    width = strip->QueryStripWidth();
  }
  fFader->SetNumberOfMeters(width);
}

// The loops stop at the smaller of the model's width and kMaxMeters, so a wide bus does not run
// past the widget's limit.
bool KDXMixerStripFaderPane::BindMeters() {
  if (fStripPane->QueryStripType() == kMixerMasterStrip) {
    VXOMixerBus* bus = fStripPane->QueryBus();
    if (!kdxmixer::BusIsLive(bus)) return false;
    for (long c = 0; c < bus->QueryWidth() && c < KDXMeteredFaderWidget::kMaxMeters; ++c)
      fFader->SetNthGenericMeter(c, bus->QueryNthBusMeter(c));
  } else {
    VXOAbstractChannelStrip* strip = fStripPane->QueryModelStrip();
    if (!VXOAbstractChannelStrip::QueryIsValid(strip)) return false;
    for (long c = 0; c < strip->QueryStripWidth() && c < KDXMeteredFaderWidget::kMaxMeters; ++c)
      fFader->SetNthGenericMeter(c, strip->QueryNthStripMeter(c));
  }
  return true;
}

// Binding stands first in the test so that it happens even when the base class then reports no
// work; if it fails, the base class is not asked.
bool KDXMixerStripFaderPane::HasIdleWork() { return BindMeters() && KDXMixerStripSubPane::HasIdleWork(); }

void KDXMixerStripFaderPane::Idle() {
  if (BindMeters()) KDXMixerStripSubPane::Idle();
}
