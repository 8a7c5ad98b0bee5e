// The console window's control-surface entry points for the box gains:
// the echoes the I/O pane and the setters call, and the setters and
// bumps the surface controller calls. A box is a model index; the
// controller is told the unit's driver box number. Main thread only.
#include <algorithm>
#include <cmath>

#include "boxaccess/VXOGains.h"
#include "console/KDXHierarchicalParamPopup.h"
#include "console/KDXVXOConsoleSurfaces.h"
#include "console/KDXVXOConsoleWindow.h"
#include "console/KDXVXOWidgetHost.h"
#include "console/VXOGlobalController.h"
#include "model/KDXVXOBackingData.h"
#include "widgets/KDXKnobWidget.h"

// Turns gain changes for a box into surface echoes, driver calls and knob updates. An echo reads
// the unit's knob limits, then gives the controller a ring position from 0 to 1 and a readout in
// dB under the driver box number. A setter limits the dB value, stores the linear gain in the
// unit's state, sends a scaled copy to the driver between lock and unlock, echoes it and updates
// the active pane if that shows the box. A linked partner channel gets the same gain. The bumps
// read the stored gain, add a step in dB and go through the setters.
double KDXControlSurfaceVPot(double gain, const VXOKnobLimitsTuple& limits) {
  const double lo = limits.minGain, hi = limits.maxGain;
  // Written as negations so that NaN limits fail the first test too; only a NaN differs from
  // itself, which the second test uses.
  if (!(hi > lo) || !(gain == gain)) return 0.0;
  double v;
  if (lo > 0) {
    if (!(gain > 0)) return 0.0;
    // Equal ratios give equal turns: with limits 0.1 and 10, a gain of 1 gives (0 + 1) / (1 + 1) =
    // 0.5.
    v = (std::log10(gain) - std::log10(lo)) / (std::log10(hi) - std::log10(lo));
  } else {
    // With limits 0 and 2, a gain of 0.5 gives 0.25.
    v = (gain - lo) / (hi - lo);
  }
  // An infinite gain under finite limits ends at 1. A NaN quotient, as from infinity over
  // infinity, fails v > 0 and becomes 0.
  if (!std::isfinite(v)) return v > 0 ? 1.0 : 0.0;
  return std::clamp(v, 0.0, 1.0);
}

namespace {

// A gain of 1 is 0 dB and 10 is 20 dB. Zero, negative and NaN gains give minus infinity, so log10
// never sees them.
double Decibels(double gain) { return gain > 0 ? 20.0 * std::log10(gain) : -INFINITY; }

// The linear gain of dB within the limits (above the maximum the maximum,
// otherwise at least the minimum).
double LimitedGain(double dB, const VXOKnobLimitsTuple& limits) {
  // 20 dB gives 10, which a maximum of 4 cuts to 4. Minus infinity gives 0 and so ends at the
  // minimum or above. NaN would pass both comparisons, so callers must reject it first.
  const double g = std::pow(10.0, dB / 20.0);
  if (g > limits.maxGain) return limits.maxGain;
  return std::max<double>(g, limits.minGain);
}

// The I/O pane that shows the box, when it is the window's active pane.
KDXVXOWidgetHost* PaneShowing(long box) {
  KDXVXOConsoleWindow* window = QueryVXOConsoleWindow();
  if (window == nullptr) return nullptr;
  KDXWidgetHost* active = window->QueryActivePane();
  // The null test comes first because the active pane and the legacy pane can both be null, and
  // would then compare equal.
  for (KDXVXOWidgetHost* pane : {window->QueryIOPane(), window->QueryLegacyIOPane()})
    if (pane != nullptr && active == pane && pane->QueryCurrentBox() == box) return pane;
  return nullptr;
}

}  // namespace

// Takes the linear gain and changes no stored state. The ring position is held within the limits,
// but the readout shows the gain as it was passed in.
void KDXVXOConsoleWindow::UpdateControlSurfaceInputGain(long box, long channel, double gain) {
  VXOGlobalController* controller = QueryGlobalController();
  if (controller == nullptr) return;
  KDXVXOBackingData* unit = QueryBoxBackingData(box);
  VXOKnobLimitsTuple limits = {};
  unit->QueryNthInputKnobLimits(SInt32(channel), &limits);
  const long number = unit->QueryCurrentBoxID();
  controller->UpdateControlSurfaceInputGainVPot(number, channel, KDXControlSurfaceVPot(gain, limits));
  controller->UpdateControlSurfaceInputGainReadout(number, channel, Decibels(gain));
}

// Works as the input echo does, with the output knob's limits.
void KDXVXOConsoleWindow::UpdateControlSurfaceOutputGain(long box, long channel, double gain) {
  VXOGlobalController* controller = QueryGlobalController();
  if (controller == nullptr) return;
  KDXVXOBackingData* unit = QueryBoxBackingData(box);
  VXOKnobLimitsTuple limits = {};
  unit->QueryNthOutputKnobLimits(SInt32(channel), &limits);
  const long number = unit->QueryCurrentBoxID();
  controller->UpdateControlSurfaceOutputGainVPot(number, channel, KDXControlSurfaceVPot(gain, limits));
  controller->UpdateControlSurfaceOutputGainReadout(number, channel, Decibels(gain));
}

void KDXVXOConsoleWindow::SetInputGain(long box, long channel, double dB) {
  // The channel indexes the state's blocks and the pane's knob arrays below, so it is checked
  // before anything is read. NaN is refused because LimitedGain would let it through.
  if (channel < 0 || channel >= kKDXControlBlocks || std::isnan(dB)) return;
  KDXVXOBackingData* unit = QueryBoxBackingData(box);
  KDXVXOBackingDataState& s = unit->QueryState();
  VXOKnobLimitsTuple limits = {};
  unit->QueryNthInputKnobLimits(SInt32(channel), &limits);
  const double g = LimitedGain(dB, limits);
  // Flipping the lowest bit pairs channels 0 and 1, 2 and 3, and so on: 4 gives 5 and 5 gives 4.
  // Both have the link index channel / 2, here 2.
  const long partner = channel ^ 1;
  const bool linked = unit->QueryInLink(SInt32(channel / 2));
  const UInt32 number = UInt32(unit->QueryCurrentBoxID());
  // Only the driver gets the scaled value; the stored state, the echoes and the knobs keep the
  // unscaled gain.
  const Float32 sent = Float32(g * limits.factor3);
  s.inputBlocks[channel].gain = g;
  VXOLockIOGains(nullptr, number);
  VXOSetBoxNthPreampGain(nullptr, number, UInt32(channel), sent);
  if (linked) {
    s.inputBlocks[partner].gain = g;
    VXOSetBoxNthPreampGain(nullptr, number, UInt32(partner), sent);
    UpdateControlSurfaceInputGain(box, partner, g);
  }
  UpdateControlSurfaceInputGain(box, channel, g);
  VXOUnlockIOGains(nullptr, number);
  if (KDXVXOWidgetHost* pane = PaneShowing(box)) {
    for (long c : {channel, partner}) {
      // The channel itself comes first in the list, so leaving here skips just the unlinked
      // partner.
      if (c == partner && !linked) break;
      if (KDXKnobWidget* knob = pane->fInputGainKnobs[c]) knob->SetValueForce(g, 0);
      if (pane->fInputPresetPopups[c] != nullptr) pane->fInputPresetPopups[c]->UnderlyingDataTouched();
    }
  }
}

// Follows the same path as SetInputGain, with the output limits, output link and output blocks.
void KDXVXOConsoleWindow::SetOutputGain(long box, long channel, double dB) {
  if (channel < 0 || channel >= kKDXControlBlocks || std::isnan(dB)) return;
  KDXVXOBackingData* unit = QueryBoxBackingData(box);
  KDXVXOBackingDataState& s = unit->QueryState();
  VXOKnobLimitsTuple limits = {};
  unit->QueryNthOutputKnobLimits(SInt32(channel), &limits);
  const double g = LimitedGain(dB, limits);
  const long partner = channel ^ 1;
  const bool linked = unit->QueryOutLink(SInt32(channel / 2));
  const UInt32 number = UInt32(unit->QueryCurrentBoxID());
  const Float32 sent = Float32(g * limits.factor3);
  VXOLockIOGains(nullptr, number);
  s.outputBlocks[channel].gain = g;
  VXOSetBoxNthOutputGain(nullptr, number, UInt32(channel), sent);
  if (linked) {
    s.outputBlocks[partner].gain = g;
    VXOSetBoxNthOutputGain(nullptr, number, UInt32(partner), sent);
    UpdateControlSurfaceOutputGain(box, partner, g);
  }
  VXOUnlockIOGains(nullptr, number);
  UpdateControlSurfaceOutputGain(box, channel, g);
  if (KDXVXOWidgetHost* pane = PaneShowing(box)) {
    for (long c : {channel, partner}) {
      if (c == partner && !linked) break;
      if (KDXKnobWidget* knob = pane->fOutputGainKnobs[c]) knob->SetValueForce(g, 0);
      if (pane->fOutputPresetPopups[c] != nullptr) pane->fOutputPresetPopups[c]->UnderlyingDataTouched();
    }
  }
}

void KDXVXOConsoleWindow::BumpInputGain(long box, long channel, double stepDB) {
  // Checked here as well as in the setter, because the stored gain is read by this index before
  // the setter runs.
  if (channel < 0 || channel >= kKDXControlBlocks) return;
  // A stored gain of 1 is 0 dB; a step of 1.5 asks for 1.5 dB, a gain of about 1.19 before the
  // limits. A NaN step is dropped by the setter.
  SetInputGain(box, channel, Decibels(QueryBoxBackingData(box)->QueryState().inputBlocks[channel].gain) + stepDB);
}

void KDXVXOConsoleWindow::BumpOutputGain(long box, long channel, double stepDB) {
  if (channel < 0 || channel >= kKDXControlBlocks) return;
  SetOutputGain(box, channel, Decibels(QueryBoxBackingData(box)->QueryState().outputBlocks[channel].gain) + stepDB);
}
