/*
 * Passes what the user does with a strip's controls on to the strip pane. Continuous controls
 * report a gesture as Touch, a run of value changes and Release, and each names the same parameter
 * at both ends so that the pane can pair them. The surround panner also holds an undo group open
 * for the gesture, while buttons send a single change.
 */
#include "mixer/KDXMixerStripAdapters.h"

#include "mixer/KDXMixerStripPane.h"
#include "model/VXOAbstractChannelStrip.h"
#include "model/VXOSystemModel.h"

namespace {
constexpr long kFader = VXOAbstractChannelStrip::kFaderGain;
constexpr long kPanLR = VXOAbstractChannelStrip::kPanLR;
constexpr long kPanFB = VXOAbstractChannelStrip::kPanFB;
constexpr long kInputGain = VXOAbstractChannelStrip::kInputGain;
constexpr long kPhantom = VXOAbstractChannelStrip::kPhantomPower;
}  // namespace

void KDXFaderAdapter::HandleValueChange(double value) { fPane->SetFaderGain(value, false); }
void KDXFaderAdapter::Touch() { fPane->TouchParameter(kFader); }
void KDXFaderAdapter::Release() { fPane->ReleaseParameter(kFader); }

void KDXPanAdapter::HandleValueChange(double value) { fPane->SetStereoPan(value, false); }
void KDXPanAdapter::Touch() { fPane->TouchParameter(kPanLR); }
void KDXPanAdapter::Release() { fPane->ReleaseParameter(kPanLR); }

// The trim knob's gesture is reported on the input gain parameter.
void KDXTrimKnobAdapter::HandleValueChange(double value) { fPane->SetTrimGain(value, false); }
void KDXTrimKnobAdapter::Touch() { fPane->TouchParameter(kInputGain); }
void KDXTrimKnobAdapter::Release() { fPane->ReleaseParameter(kInputGain); }

KDXSurroundPanAdapter::~KDXSurroundPanAdapter() {
  // A panner removed in the middle of a gesture still closes its group.
  if (fGroupOpen)
    if (KDXUndoManager* undo = QueryMixerUndoManager()) undo->EndUndoGroup();
}
void KDXSurroundPanAdapter::HandleValueChange(double x, double y) { fPane->SetSurroundPan(x, y); }
// One drag moves two parameters, so an undo group makes it a single undo step. The flag keeps a
// second Touch before Release from opening another group that nothing would close.
void KDXSurroundPanAdapter::Touch() {
  KDXUndoManager* undo = QueryMixerUndoManager();
  if (undo != nullptr && !fGroupOpen) {
    undo->BeginUndoGroup();
    fGroupOpen = true;
  }
  fPane->TouchParameter(kPanLR);
  fPane->TouchParameter(kPanFB);
}
void KDXSurroundPanAdapter::Release() {
  fPane->ReleaseParameter(kPanLR);
  fPane->ReleaseParameter(kPanFB);
  if (fGroupOpen) {
    // The group ends after both parameters are released, so that whatever the releases record
    // still falls inside it.
    fGroupOpen = false;
    if (KDXUndoManager* undo = QueryMixerUndoManager()) undo->EndUndoGroup();
  }
}

void KDXMuteButtonAdapter::HandleValueChange(long state) { fPane->SetMute(int(state), false); }
void KDXSoloButtonAdapter::HandleValueChange(long state) { fPane->SetSolo(int(state), false); }
void KDXRecordEnableButtonAdapter::HandleValueChange(long state) { fPane->SetRecordEnable(int(state), false); }
// The button drives the strip's record enable inverted: state 0 sets 1, and any other state sets
// 0.
void KDXPreFaderSendButtonAdapter::HandleValueChange(long state) { fPane->SetRecordEnable(state == 0 ? 1 : 0, false); }
void KDXPhaseButtonAdapter::HandleValueChange(long state) { fPane->SetPhaseInvert(int(state), false); }
// A click has no Touch and Release of its own, so the handler puts them around the change.
void KDXPhantomButtonAdapter::HandleValueChange(long state) {
  fPane->TouchParameter(kPhantom);
  fPane->SetP48(int(state));
  fPane->ReleaseParameter(kPhantom);
}
