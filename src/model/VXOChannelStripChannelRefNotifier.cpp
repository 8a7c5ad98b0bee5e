/*
 * Narrows a box's change notices to one channel and turns each into a refresh call on the strip.
 * The reported value is not passed on; the strip is only told which setting to fetch again.
 */
#include "model/VXOChannelStripChannelRefNotifier.h"

#include "model/VXOAbstractChannelStrip.h"
#include "model/VXOChannelRef.h"

// Box and channel are taken from the source once, here; later changes to the source object do not
// move this observer.
VXOChannelStripChannelRefNotifier::VXOChannelStripChannelRefNotifier(const VXOChannelRef& source,
                                                                     VXOAbstractChannelStrip* strip)
    : KDXVXOBackingDataNotifier(source.QueryBox()), fChannel(source.QueryChannelNum()), fStrip(strip) {}

VXOChannelStripChannelRefNotifier::~VXOChannelStripChannelRefNotifier() = default;

void VXOChannelStripChannelRefNotifier::InputPathChanged(SInt32 channel, SInt32) {
  if (channel == fChannel && fStrip != nullptr) fStrip->RefereshInputPathFromModel();
}

void VXOChannelStripChannelRefNotifier::PreampGainChanged(SInt32 channel, Float64) {
  if (channel == fChannel && fStrip != nullptr) fStrip->RefereshPreampGainFromModel();
}

void VXOChannelStripChannelRefNotifier::PhantomSwitchChanged(SInt32 channel, SInt32) {
  if (channel == fChannel && fStrip != nullptr) fStrip->RefereshPhantomFromModel();
}
