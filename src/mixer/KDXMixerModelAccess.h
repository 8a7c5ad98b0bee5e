// What the mixer windows ask of the mixer model beyond its plain lists, in
// one place: positions, live tests, a bus's mode, master strip and meters,
// removing a bus, the number of send strips a bus takes, a strip's live
// test, the mixer's undo group and the batch of every box's graph changes.
// Main thread only.
#pragma once

#include "framework/KDXUndoManager.h"
#include "model/VXOAbstractChannelStrip.h"
#include "model/VXOAbstractMixer.h"
#include "model/VXOChannelRef.h"
#include "model/VXOMasterStrip.h"
#include "model/VXOMixerBus.h"
#include "model/VXOSystemModel.h"

namespace kdxmixer {

inline VXOAbstractMixer* Mixer() { return gVXOSystemModel ? gVXOSystemModel->QueryMixerModel() : nullptr; }

// -1 when the strip is not in the mixer.
inline long StripPosition(const VXOAbstractMixer* mixer, const VXOAbstractChannelStrip* strip) {
  if (mixer == nullptr || strip == nullptr) return -1;
  for (long i = 0; i < mixer->QueryNumberOfStrips(); ++i)
    if (mixer->QueryNthStrip(i) == strip) return i;
  return -1;
}

inline long BusPosition(const VXOAbstractMixer* mixer, const VXOMixerBus* bus) {
  if (mixer == nullptr || bus == nullptr) return -1;
  for (long i = 0; i < mixer->QueryNumberOfBusses(); ++i)
    if (mixer->QueryNthBus(i) == bus) return i;
  return -1;
}

// A live bus; never reads the memory of a stale pointer.
inline bool BusIsLive(const VXOMixerBus* bus) { return VXOMixerBus::IsValidObject(bus); }

// 0 for the busses the main window shows; -1 for none.
inline long BusMode(const VXOMixerBus* bus) { return BusIsLive(bus) ? bus->QueryBusMode() : -1; }

// The bus's own (master) strip, none for a bus that is gone.
inline VXOAbstractChannelStrip* BusMasterStrip(const VXOMixerBus* bus) { return VXOMixerBus::QueryStrip(bus); }

// The bus's view strip number, from its master strip; -1 without one.
inline long BusViewStripNumber(const VXOMixerBus* bus) {
  VXOAbstractChannelStrip* strip = BusMasterStrip(bus);
  return VXOAbstractChannelStrip::QueryIsValid(strip) ? strip->QueryViewStripNumber() : -1;
}

// The peak level of bus channel n's meter, 0 without one.
inline double BusMeterLevel(const VXOMixerBus* bus, long n) {
  VXOMeterData* meter = BusIsLive(bus) ? bus->QueryNthBusMeter(n) : nullptr;
  return meter != nullptr ? meter->peak : 0.0;
}

// Whether the bus went.
inline bool RemoveBus(VXOAbstractMixer* mixer, VXOMixerBus* bus) {
  if (mixer == nullptr || !mixer->IsValidObject(bus)) return false;
  mixer->RemoveBus(bus);
  return true;
}

// The mixer's send strips that feed the bus.
inline long AssignedSendStrips(const VXOAbstractMixer* mixer, VXOMixerBus* bus) {
  long n = 0;
  for (long i = 0; mixer != nullptr && i < mixer->QueryNumberOfStrips(); ++i) {
    VXOAbstractChannelStrip* strip = mixer->QueryNthStrip(i);
    if (strip != nullptr && strip->QueryIsSend() && strip->QueryIsStripInBus(bus)) ++n;
  }
  return n;
}

// The strip when it is still one of the model's, else null.
inline VXOAbstractChannelStrip* Live(VXOAbstractChannelStrip* strip) {
  return VXOAbstractChannelStrip::QueryIsValid(strip) ? strip : nullptr;
}

// One group of the mixer undo manager, when there is one, for the life of
// the object.
class MixerUndoGroup {
 public:
  MixerUndoGroup() : fManager(QueryMixerUndoManager()) {
    if (fManager) fManager->BeginUndoGroup();
  }
  ~MixerUndoGroup() {
    if (fManager) fManager->EndUndoGroup();
  }
  MixerUndoGroup(const MixerUndoGroup&) = delete;
  MixerUndoGroup& operator=(const MixerUndoGroup&) = delete;

 private:
  KDXUndoManager* fManager;
};

// Graph changes of every box of the model collected for the life of the
// object and then sent once.
class AllGraphsBatch {
 public:
  explicit AllGraphsBatch(VXOSystemModel* model = gVXOSystemModel) : fModel(model) {
    if (fModel) fModel->AccumulateChangesForAllGraphs();
  }
  ~AllGraphsBatch() {
    if (fModel) fModel->FlushChangesForAllGraphs();
  }
  AllGraphsBatch(const AllGraphsBatch&) = delete;
  AllGraphsBatch& operator=(const AllGraphsBatch&) = delete;

 private:
  VXOSystemModel* fModel;
};

}  // namespace kdxmixer
