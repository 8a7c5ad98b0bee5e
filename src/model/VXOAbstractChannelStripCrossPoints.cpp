// A strip's crosspoints: its fader, pans, phase, mute and solo made into
// the gains with which each strip channel feeds each channel of its target
// bus, by the pan law of the bus format, written to the bus's DSP mixer
// through the proxy in one batch; and the post-fader scale of its meters.
// The hottest path of the mixer: the vectors live on the stack.
#include <cmath>

#include "framework/KDXStartupGlobals.h"
#include "model/VXOAbstractChannelStrip.h"
#include "model/VXOAbstractChannelStrip.h"
#include "model/VXOAbstractMixer.h"
#include "model/VXOChannelRef.h"
#include "model/VXOMixerBus.h"
#include "model/VXOMixerProxy.h"
#include "model/VXOSlotManager.h"

namespace {
constexpr double kPi = 3.141592653589793;
constexpr double kQuarterPi = 0.7853981633974483;        // 45 degrees
constexpr double kThreeQuarterPi = 2.356194490192345;    // 135 degrees
constexpr double kEighthPi = 0.39269908169872414;        // 22.5 degrees
constexpr double kNoPannedSignal = 1000.0;               // the LFE channel
constexpr long kMaxBusChannels = VXOMixerProxy::kBusChannels;
}  // namespace

// Radians, positive to the left of front; index = bus channel. The 7.1
// table goes by channel index, not by the order of the 7.1 channel names.
const double gQuadAngles[4] = {kQuarterPi, -kQuarterPi, kThreeQuarterPi, -kThreeQuarterPi};
const double g5p0Angles[5] = {kQuarterPi, -kQuarterPi, 0.0, kThreeQuarterPi, -kThreeQuarterPi};
const double g5p1Angles[6] = {kQuarterPi, -kQuarterPi, 0.0, kThreeQuarterPi, -kThreeQuarterPi, kNoPannedSignal};
const double g7p1Angles[8] = {kQuarterPi,  -kQuarterPi, 0.0,        kThreeQuarterPi, -kThreeQuarterPi,
                              kEighthPi, -kEighthPi, kNoPannedSignal};

void ComputeAngleCrossPoints(long count, const double* angles, double* gains, double gain, double x, double y) {
  for (long k = 0; k < count; k++) gains[k] = 0.0;
  if (x < 0.0) {
    // A discrete speaker: -1 is channel 0, -2 channel 1, halves away from 0.
    const double speaker = std::round(-x) - 1.0;
    if (speaker >= 0.0 && speaker < double(count)) gains[long(speaker)] = gain;
    return;
  }
  const double dx = 2.0 * (0.5 - x);  // positive to the left
  const double dy = 2.0 * (0.5 - y);  // positive to the front
  const double theta = std::atan2(dx, dy);
  // 0 at the centre, 1.5 from the unit circle out (the corners clamped).
  const double spread = std::min(1.5, 1.5 * std::sqrt(dx * dx + dy * dy));
  double power = 0.0;
  for (long k = 0; k < count; k++) {
    if (angles[k] == kNoPannedSignal) continue;
    double d = angles[k] - theta;
    if (d < -kPi) d += 2.0 * kPi;
    if (d > kPi) d -= 2.0 * kPi;
    d *= spread;
    gains[k] = d >= -kPi / 2.0 && d <= kPi / 2.0 ? std::cos(d) : 0.0;
    power += gains[k] * gains[k];
  }
  // Every direction lies within 45 degrees of a channel of the tables, so
  // the power is above 0 for them.
  if (power <= 0.0) return;
  const double scale = gain / std::sqrt(power);
  for (long k = 0; k < count; k++) gains[k] *= scale;
}

VXOAbstractChannelStrip* VXOAbstractChannelStrip::SourceStrip() const {
  const VXOChannelRef& source = mChannelRef[0];
  if (source.mType != VXOChannelRef::kStripSlotOutput || !QueryIsValid(source.mStripRef)) return nullptr;
  return source.mStripRef;
}

// Every value the crosspoints are made of recomputes them all.
void VXOAbstractChannelStrip::DoSetFaderGain(double) { DoUpdateMixerCrossPoints(); }
void VXOAbstractChannelStrip::DoSetPan_LR(double) { DoUpdateMixerCrossPoints(); }
void VXOAbstractChannelStrip::DoSetPan_FB(double) { DoUpdateMixerCrossPoints(); }
void VXOAbstractChannelStrip::DoSetPanDivergence(double) { DoUpdateMixerCrossPoints(); }
void VXOAbstractChannelStrip::DoSetPan(double, double) { DoUpdateMixerCrossPoints(); }
void VXOAbstractChannelStrip::DoSetPanPolar(double, double) { DoUpdateMixerCrossPoints(); }
void VXOAbstractChannelStrip::DoSetPanDirectivity(double) { DoUpdateMixerCrossPoints(); }
void VXOAbstractChannelStrip::DoSetPanAngle(double) { DoUpdateMixerCrossPoints(); }
void VXOAbstractChannelStrip::DoSetPhaseInvertEnabled(double) { DoUpdateMixerCrossPoints(); }
void VXOAbstractChannelStrip::DoSetMute(double) { DoUpdateMixerCrossPoints(); }
void VXOAbstractChannelStrip::DoSetSolo(double) { DoUpdateMixerCrossPoints(); }

void VXOAbstractChannelStrip::DoSetRecordEnable(double value) {
  // A send strip's parameter 16 is its post-fader flag.
  if (mIsSend) DoUpdateMixerCrossPoints();
  SetRecordEnableStateForAssignedTracks(value != 0.0);
}

void VXOAbstractChannelStrip::DoUpdateMixerCrossPoints() {
  // A post-fader send follows this strip's fader, mute and solo: its strip
  // recomputes too, even when this one feeds no bus.
  if (mInserts != nullptr) mInserts->UpdateStripGain();
  VXOMixerBus* bus = mTargetBus;
  VXOMixerProxy* proxy = mTargetMixerProxy;
  if (bus == nullptr || proxy == nullptr) return;
  proxy->AccumulateCrosspointChanges();
  const long type = bus->QueryBusType();
  const long busWidth = std::min(bus->QueryWidth(), kMaxBusChannels);

  // Non-zero includes NaN.
  double g = mParameters[kFaderGain];
  const bool phase = mParameters[kPhaseInvert] != 0.0;
  bool muted = mParameters[kMute] != 0.0;
  const double solo = mParameters[kSolo];
  const double x = mParameters[kPanLR];
  const double y = mParameters[kPanFB];

  if (mIsSend && mParameters[kRecordEnable] != 0.0) {
    if (VXOAbstractChannelStrip* source = SourceStrip()) {
      g *= source->mParameters[kFaderGain];
      if (source->mParameters[kMute] != 0.0) muted = true;
      if (source->mTargetBus != nullptr && source->mTargetBus->QueryIsSoloing() &&
          source->mParameters[kSolo] == 0.0)
        muted = true;
    }
  }
  // Solo in place: a soloed strip silences every other strip of its bus.
  if (bus->QueryIsSoloing() && solo == 0.0) muted = true;

  double gains[kMaxBusChannels];
  if (mStripWidth != 1) {
    // Channel c feeds bus channel c only; pans play no part.
    if (phase) g = -g;
    for (long c = 0; c < mStripWidth; c++) {
      for (long k = 0; k < busWidth; k++) gains[k] = 0.0;
      if (!muted && c < busWidth) gains[c] = g;
      proxy->SetGainsForChannel(mMixerInputs[c], busWidth, gains);
    }
  } else {
    for (long k = 0; k < busWidth; k++) gains[k] = 0.0;
    if (!muted) {
      if (phase) g = -g;
      switch (type) {
        case kVXOPathMono:
          gains[0] = g;
          break;
        case kVXOPathStereo: {
          // Constant power: -3 dB each at the centre.
          const double a = x * (kPi / 2.0);
          gains[0] = std::cos(a) * g;
          gains[1] = std::sin(a) * g;
          break;
        }
        case kVXOPathLCR:
        case kVXOPathLCRS: {
          // Left, right, centre: each half pans between two neighbours.
          double left, right, centre;
          if (!(x < 0.5)) {
            const double a = (x - 0.5) * kPi;
            left = 0.0;
            right = std::sin(a) * g;
            centre = std::cos(a) * g;
          } else {
            const double a = x * kPi;
            left = std::cos(a) * g;
            right = 0.0;
            centre = std::sin(a) * g;
          }
          if (type == kVXOPathLCR) {
            gains[0] = left;
            gains[1] = right;
            gains[2] = centre;
          } else {
            const double b = y * (kPi / 2.0);
            const double front = std::cos(b), surround = std::sin(b);
            gains[0] = left * front;
            gains[1] = right * front;
            gains[2] = centre * front;
            gains[3] = surround * g;
          }
          break;
        }
        case kVXOPathQuad:
          ComputeAngleCrossPoints(4, gQuadAngles, gains, g, x, y);
          break;
        case kVXOPath50:
          ComputeAngleCrossPoints(5, g5p0Angles, gains, g, x, y);
          break;
        case kVXOPath51:
          ComputeAngleCrossPoints(6, g5p1Angles, gains, g, x, y);
          break;
        case kVXOPath71:
          ComputeAngleCrossPoints(8, g7p1Angles, gains, g, x, y);
          break;
        default:
          break;
      }
    }
    proxy->SetGainsForChannel(mMixerInputs[0], busWidth, gains);
  }
  proxy->FlushCrosspointChanges();
}

VXOMeterData* VXOAbstractChannelStrip::QueryNthStripMeter(long channel) {
  VXOMixerProxy* proxy = mTargetMixerProxy;
  if (proxy == nullptr || channel < 0 || channel >= mStripWidth) return nullptr;
  double scale = 1.0;
  bool scaled = false;
  if (mIsSend && mParameters[kRecordEnable] != 0.0) {
    if (VXOAbstractChannelStrip* source = SourceStrip()) {
      scaled = true;
      scale = 0.0;
      if (source->mParameters[kMute] == 0.0) {
        const bool sourceBusSoloing = source->mTargetBus != nullptr && source->mTargetBus->QueryIsSoloing();
        if (!sourceBusSoloing || source->mParameters[kSolo] != 0.0) scale = source->mParameters[kFaderGain];
      }
    }
  }
  if (gDoPostFaderMeters) {
    scaled = true;
    const bool silenced = mTargetBus != nullptr && mTargetBus->QueryIsSoloing() && mParameters[kSolo] == 0.0;
    scale = mParameters[kMute] != 0.0 || silenced ? 0.0 : scale * mParameters[kFaderGain];
  }
  VXOMeterData* record = proxy->QueryNthInputMeter(mMixerInputs[channel]);
  if (!scaled) return record;
  mStripMeters.resize(size_t(mStripWidth));
  VXOMeterData& copy = mStripMeters[size_t(channel)];
  if (record != nullptr) copy = *record;
  // The levels are power ratios: an amplitude scale counts squared.
  const double power = scale * scale;
  copy.peak *= power;
  copy.peakHold *= power;
  copy.rms *= power;
  copy.rmsHold *= power;
  copy.vu *= power;
  copy.spare *= power;
  return &copy;
}
