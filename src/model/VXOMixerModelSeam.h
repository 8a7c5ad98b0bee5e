// Seam of the mixer window as the system model drives it, before the mixer
// window is built; the mixer's busses are VXOMixerBus.h, included here for
// the code that reached them through this file. Main thread only.
#pragma once

#include "framework/KDXString.h"
// The strips the busses hold, for the code that reached them through here.
#include "model/VXOAbstractChannelStrip.h"
#include "model/VXOChannelRef.h"
#include "model/VXOMixerBus.h"
#include "platform/core/CoreTypes.h"

// The mixer window as the system model drives it; the program installs
// it, and without one there is no window to bring in step.
class VXOMixerWindowServices {
 public:
  virtual ~VXOMixerWindowServices() = default;
  // The strip panes in step with the model (0 update, 1 rebuild).
  virtual void SyncWithModel(long mode, bool flag) = 0;
  virtual void ResizeWindowToRevealMixer() = 0;
  virtual void ShowWindow() = 0;
};
void VXOSetMixerWindowServices(VXOMixerWindowServices* services);
VXOMixerWindowServices* VXOQueryMixerWindowServices();
