// VXOChannelStripChannelRefNotifier: the observer through which a strip
// follows its source box's input settings. It watches the box of the
// strip's source (for a bus source, the unit that hosts the bus) and, when
// the input path, preamp gain or phantom switch of the source's first
// channel changes there (from the console window, say), has the strip
// take the new value without applying it again. A source that is not box
// channels is observed as channel -1. The strip owns it; it does not own
// the strip. Main thread only.
#pragma once

#include "model/KDXVXOBackingData.h"

class VXOAbstractChannelStrip;
class VXOChannelRef;

class VXOChannelStripChannelRefNotifier : public KDXVXOBackingDataNotifier {
 public:
  // Registers with the source's box (nothing to observe without one).
  VXOChannelStripChannelRefNotifier(const VXOChannelRef& source, VXOAbstractChannelStrip* strip);
  ~VXOChannelStripChannelRefNotifier() override;

  // Only the observed channel: the strip refreshes parameter 6, 7 or 8.
  void InputPathChanged(SInt32 channel, SInt32 path) override;
  void PreampGainChanged(SInt32 channel, Float64 gain) override;
  void PhantomSwitchChanged(SInt32 channel, SInt32 state) override;

  SInt32 QueryChannel() const { return fChannel; }
  VXOAbstractChannelStrip* QueryStrip() const { return fStrip; }

 private:
  SInt32 fChannel;
  VXOAbstractChannelStrip* fStrip;
};
