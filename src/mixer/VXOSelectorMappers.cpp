#include "mixer/VXOSelectorMappers.h"

#include "model/KDXVXOBackingData.h"
#include "model/VXOAbstractMixer.h"
#include "model/VXOChannelRef.h"
#include "model/VXOMixerModelSeam.h"
#include "model/VXOSystemModel.h"

// Constructed in this order: the cache, then the prefix.
KDXHandleBasedArray<VXOChannelRef*> sSourceCache;
SInt32 sSourceCacheCount = 0;
KDXString kMultTo("Mult To: ");

namespace {

void Append(VXOChannelRef* ref) {
  sSourceCache[UInt32(sSourceCacheCount)] = ref;  // grows the array
  ++sSourceCacheCount;
}

}  // namespace

void VXOUpdateSourceCache(long width, VXOPlugInProcessingHost* host) {
  for (SInt32 i = 0; i < sSourceCacheCount; ++i) {
    VXOChannelRef* ref = nullptr;
    sSourceCache.GetElement(UInt32(i), ref);
    delete ref;
  }
  sSourceCacheCount = 0;
  sSourceCache.Resize(0);
  if (gVXOSystemModel == nullptr) return;
  // The boxes whose card host serves: every box with a card, or only the
  // box of the given host.
  std::vector<KDXVXOBackingData*> boxes;
  for (UInt32 u = 0; u < gVXOSystemModel->GetNumberOfUnits(); ++u) {
    KDXVXOBackingData* box = gVXOSystemModel->GetUnit(u);
    if (box == nullptr || box->QueryUbergraphHost() == nullptr) continue;
    if (host != nullptr && box->QueryUbergraphHost() != host) continue;
    boxes.push_back(box);
  }
  for (KDXVXOBackingData* box : boxes)
    for (SInt32 c = 0; c < box->QueryNumberOfInputPaths(); ++c) Append(new VXOChannelRef(box, 1, c, 1));
  if (width > 1) {
    for (KDXVXOBackingData* box : boxes)
      for (SInt32 c = 0; c + width <= box->QueryNumberOfInputPaths(); ++c)
        Append(new VXOChannelRef(box, 1, c, SInt32(width)));
  }
  if (VXOAbstractMixer* mixer = gVXOSystemModel->QueryMixerModel())
    for (long b = 0; b < mixer->QueryNumberOfBusses(); ++b) Append(new VXOChannelRef(mixer->QueryNthBus(b), 0, 0));
}

SInt32 VXOQueryNumberOfAvailableSources() { return sSourceCacheCount; }

VXOChannelRef* VXOQueryNthAvailableSource(SInt32 index) {
  if (index < 0 || index >= sSourceCacheCount) return nullptr;
  VXOChannelRef* ref = nullptr;
  sSourceCache.GetElement(UInt32(index), ref);
  return ref;
}
