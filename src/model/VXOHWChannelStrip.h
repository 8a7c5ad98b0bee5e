// The strips the mixer makes for sources: VXOHWChannelStrip for box input
// channels and strip slot outputs, which also sets its box's input path,
// pad, preamp gain and phantom power and starts from the box's current
// values; VXOBusChannelStrip for a bus used as a source, archived as the
// abstract strip and so read back as a hardware strip (whose hardware
// operations then find no box and do nothing). Main thread only.
#pragma once

#include "model/VXOAbstractChannelStrip.h"

class KDXVXOBackingData;

class VXOHWChannelStrip : public VXOAbstractChannelStrip {
 public:
  // The archive reader's form (1, 0, 0, false).
  VXOHWChannelStrip();
  // Takes the source (this class's SetSource), then the box's values.
  VXOHWChannelStrip(const VXOChannelRef& source, long bussWidth, long bussBase, long soloBussBase, bool doesSafeSolo);
  ~VXOHWChannelStrip() override = default;

  const char* GetFactoryName() const override { return "VXOHWChannelStrip"; }
  // The base's; then the name of the source's first input path in its box.
  void SetSource(const VXOChannelRef& source) override;
  void AssertState() override {}
  // The knob limits of the path type parameter 6 selects for the first
  // channel; the valid flag (word 6) is 1 only when there is such a type.
  VXOKnobLimitsTuple QueryInputControlLimits() override;
  // Each for every strip channel's box input (nothing without the box).
  void DoSetInputPath(double value) override;
  void DoSetInputGain(double value) override;
  void DoSetPhantomPower(double value) override;
  void DoSetLimiterEnabled(double) override {}
  void DoSetLimiterThreshold(double) override {}
  void DoSetDelay(double) override {}

  // The name, input path index, preamp gain and phantom of the first
  // channel, and its fader, pan, mute and solo in the box's mix 0, stored
  // as they are (no Do step, owner call or undo step).
  void LoadDataFromSystemModel();

 private:
  KDXVXOBackingData* SourceBox() const;
  void SetInputPathOfChannel(KDXVXOBackingData* box, SInt32 channel, SInt32 index);
};

class VXOBusChannelStrip : public VXOAbstractChannelStrip {
 public:
  // The base's SetSource; the buss width is the source bus's.
  explicit VXOBusChannelStrip(const VXOChannelRef& source);
  ~VXOBusChannelStrip() override = default;
};

VXOHWChannelStrip* VXOHWChannelStrip_Factory();
