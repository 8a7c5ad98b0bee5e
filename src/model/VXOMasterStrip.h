// VXOMasterStrip: the strip of a bus's own outputs. Its slots take the bus
// mixer's outputs (one a bus channel) and it sets the bus's master gain
// instead of crosspoints: fader gain, or 0 while muted; pans, phase and
// solo change nothing. Its record enable reaches the recording returns the
// bus feeds. Made by its bus and living as long as it; main thread only.
#pragma once

#include "model/VXOAbstractChannelStrip.h"

class VXOMixerBus;

class VXOMasterStrip : public VXOAbstractChannelStrip {
 public:
  // The archive reader's form; the record sets the fader gain.
  VXOMasterStrip();
  // Fader gain 1.0, the bus as target, as wide as the bus and named like it.
  explicit VXOMasterStrip(VXOMixerBus* bus);
  ~VXOMasterStrip() override = default;

  const char* GetFactoryName() const override { return "VXOMasterStrip"; }
  long GetArchiveVersionNumber() const override { return 5; }
  // The target bus's width.
  void RefreshStripWidth() override;
  // Only the slots' channel width: the master strip takes no mixer inputs.
  void PartialSignInOut(long newWidth) override;
  // Re-feeds the slots from the proxy's outputs, rewrites the master gains
  // and re-routes the bus, in one slot graph batch.
  void SetStripWidth(long width) override;
  long QueryRecordEnableStateForAssignedTracks() override;
  // The bus name, a blank and the channel's short name; "- Invalid" for a
  // channel outside the bus's format.
  void QuerySourceName(KDXString& name, long channel) override;
  void DoUpdateMixerCrossPoints() override;
  // The proxy's outputs into the slots, the proxy's graph for them, the
  // master gains.
  void SignInToMixerProxy() override;
  void DoSetFaderGain(double value) override;
  void DoSetCharacterType(double value) override;
  void DoSetRecordEnable(double value) override;
  void DoSetNthInsert(long slot, long code) override;
  // Keeps the slots' inputs: ForgetMixerProxy is the counterpart.
  void SignOutOfMixerProxy() override {}

  // Empty slot inputs and no proxy (the bus's mapping dropped it).
  void ForgetMixerProxy();
};

VXOMasterStrip* VXOMasterStrip_Factory();
