#include "model/VXOMixerModelSeam.h"

#include <algorithm>
#include <string>

#include "model/KDXVXOBackingData.h"
#include "model/VXOAbstractMixer.h"

namespace {
VXOMixerWindowServices* gMixerWindow = nullptr;
}  // namespace

void VXOSetMixerWindowServices(VXOMixerWindowServices* services) { gMixerWindow = services; }
VXOMixerWindowServices* VXOQueryMixerWindowServices() { return gMixerWindow; }

VXOAbstractMixer::~VXOAbstractMixer() {
  for (VXOAbstractChannelStrip* strip : fStrips) delete strip;
  for (VXOMixerBus* bus : fBusses) delete bus;
}

VXOMixerBus* VXOAbstractMixer::NewBus(const KDXString& name, VXOPathConfigurationType type, int, long position) {
  KDXString busName(name);
  if (name.GetLength() == 0) busName = KDXString(("Bus " + std::to_string(fBusses.size() + 1)).c_str());
  auto* bus = new VXOMixerBus(busName, type);
  if (position < 0 || size_t(position) >= fBusses.size())
    fBusses.push_back(bus);
  else
    fBusses.insert(fBusses.begin() + position, bus);
  return bus;
}

VXOAbstractChannelStrip* VXOAbstractMixer::NewHardwareStrip(const VXOChannelRef& source, VXOMixerBus* bus) {
  if (bus == nullptr) return nullptr;
  auto* strip = new VXOAbstractChannelStrip(source, bus);
  if (bus->QueryBoxUID() == VXOChannelRef::kNoBox) bus->SetBoxUID(source.mBoxUID);
  fStrips.push_back(strip);
  return strip;
}

VXOMixerBus* VXOAbstractMixer::QueryNthBus(long n) const {
  return n >= 0 && size_t(n) < fBusses.size() ? fBusses[size_t(n)] : nullptr;
}

bool VXOAbstractMixer::IsValidObject(const VXOMixerBus* bus) const {
  return bus != nullptr && std::find(fBusses.begin(), fBusses.end(), bus) != fBusses.end();
}

VXOAbstractChannelStrip* VXOAbstractMixer::QueryNthStrip(long n) const {
  return n >= 0 && size_t(n) < fStrips.size() ? fStrips[size_t(n)] : nullptr;
}

bool VXOAbstractMixer::QueryDoesReferenceUnit(KDXVXOBackingData* unit) {
  if (unit == nullptr) return false;
  const UInt32 uid = unit->QueryUniqueID();
  return std::any_of(fStrips.begin(), fStrips.end(), [uid](auto* s) { return s->QuerySource().mBoxUID == uid; }) ||
         std::any_of(fBusses.begin(), fBusses.end(), [uid](auto* b) { return b->QueryBoxUID() == uid; });
}

bool VXOAbstractMixer::DeleteElementsThatReferenceUnit(KDXVXOBackingData* unit) {
  if (unit == nullptr) return false;
  const UInt32 uid = unit->QueryUniqueID();
  bool removed = false;
  for (size_t i = fStrips.size(); i-- > 0;) {
    VXOAbstractChannelStrip* strip = fStrips[i];
    const UInt32 busBox = strip->QueryBus() ? strip->QueryBus()->QueryBoxUID() : VXOChannelRef::kNoBox;
    if (strip->QuerySource().mBoxUID != uid && busBox != uid) continue;
    fStrips.erase(fStrips.begin() + long(i));
    delete strip;
    removed = true;
  }
  for (size_t i = fBusses.size(); i-- > 0;) {
    if (fBusses[i]->QueryBoxUID() != uid) continue;
    delete fBusses[i];
    fBusses.erase(fBusses.begin() + long(i));
    removed = true;
  }
  return removed;
}
