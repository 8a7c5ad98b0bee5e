#include "model/VXOMixerModelSeam.h"

#include <algorithm>
#include <cmath>
#include <set>
#include <string>

#include "framework/QVArchiver.h"
#include "hosting/VXOPlugInProcessingHost.h"
#include "model/KDXVXOBackingData.h"
#include "model/VXOAbstractMixer.h"
#include "model/VXOSlotManager.h"

namespace {
VXOMixerWindowServices* gMixerWindow = nullptr;

std::set<const VXOAbstractChannelStrip*>& LiveStrips() {
  static auto* strips = new std::set<const VXOAbstractChannelStrip*>;
  return *strips;
}

// A strip field the seam does not archive: a null item written, a stored
// strip read over as none.
struct Unserved {
  const char* GetFactoryName() const { return ""; }
  UInt32 GetArchiveVersionNumber() const { return 0; }
  void ArchiveWith(QVArchiver*, long) {}
};
}  // namespace

// ---- strips

VXOAbstractChannelStrip::VXOAbstractChannelStrip(const VXOChannelRef& source, VXOMixerBus* bus)
    : fSource(source), fBus(bus), fInserts(new VXOSlotManager(nullptr, 1, kNumSlots)) {
  fInserts->SetStrip(this);
  LiveStrips().insert(this);
}

VXOAbstractChannelStrip::~VXOAbstractChannelStrip() {
  // The slots go while the strip still answers as live: a hardware
  // insert's send leaves the graph through it.
  delete fInserts;
  fInserts = nullptr;
  LiveStrips().erase(this);
}

bool VXOAbstractChannelStrip::QueryIsValid(const VXOAbstractChannelStrip* strip) {
  return strip != nullptr && LiveStrips().count(strip) != 0;
}

void VXOAbstractChannelStrip::QueryName(KDXString& name) {
  KDXString followed(fName);
  fSource.QueryUserName(followed, -1);
  fName = followed;
  name = fName;
}

void VXOAbstractChannelStrip::SetName(const KDXString& name) {
  fName = name;
  if (fInserts != nullptr) fInserts->SetName(name);
}

void VXOAbstractChannelStrip::QuerySourceName(KDXString& name, long channel) {
  fSource.QueryUserName(name, SInt32(channel));
}

void VXOAbstractChannelStrip::SetStripWidth(long width) {
  if (width < 1 || width > VXOSlotManager::kMaxChannels || width == fWidth) return;
  if (fInserts != nullptr) fInserts->SetChannelWidth(width);
  fWidth = width;
}

double VXOAbstractChannelStrip::QueryParameter(long index) const {
  return index >= 0 && index < kNumParameters ? fParameters[index] : std::nan("");
}

void VXOAbstractChannelStrip::SetParameter(long index, double value) {
  if (index >= 0 && index < kNumParameters) fParameters[index] = value;
}

long VXOAbstractChannelStrip::QueryRecordEnableStateForAssignedTracks() {
  return long(std::trunc(fParameters[kRecordEnableParameter]));
}

void VXOAbstractChannelStrip::SetStripColor(const RGBColor& colour) {
  if (colour.red == fColor.red && colour.green == fColor.green && colour.blue == fColor.blue) return;
  fColor = colour;
  if (fInserts != nullptr) fInserts->SetSendStripColors(colour);
}

VXOPlugInGraphBase* VXOAbstractChannelStrip::QueryOwningGraph() const {
  return QueryIsValid(this) && fInserts != nullptr ? fInserts->QueryOwningGraph() : nullptr;
}

VXOPlugInGraphBase::NodeSourceTuple VXOAbstractChannelStrip::QuerySlotOutputSource(long slot, long channel) const {
  if (fInserts == nullptr) return VXOPlugInGraphBase::NodeSourceTuple(nullptr, -1);
  return fInserts->FindChannelSlotSource(channel, slot);
}

void VXOAbstractChannelStrip::ReconnectToGraph() {
  if (fInserts == nullptr) return;
  for (long c = 0; c < fWidth; c++) {
    auto* input = new VXOChannelRef(fSource);
    input->mIndex = fSource.mIndex + SInt32(c);
    input->mWidth = 1;
    fInserts->SetNthAutoInputToStrip(c, input);
  }
  VXOPlugInProcessingHost* host = fSource.QueryHost();
  if (host == nullptr || host->QueryGraph() != nullptr) fInserts->SetOwningGraph(host ? host->QueryGraph() : nullptr);
  RefreshOutputRouting();
}

void VXOAbstractChannelStrip::RefreshSlotConnections() {
  SetStripWidth(fSource.QueryRefWidth());
  if (fInserts == nullptr) return;
  VXOGraphChangeBatch batch(fInserts->QueryOwningGraph());
  fInserts->ConnectSlot(0);
  fInserts->ConnectSlot(fInserts->QueryNumSlots() - 1);
  RefreshOutputRouting();
}

void VXOSeamChannelRefStrips::QueryName(VXOAbstractChannelStrip* strip, KDXString& name) { strip->QueryName(name); }

void VXOSeamChannelRefStrips::SetName(VXOAbstractChannelStrip* strip, const KDXString& name) { strip->SetName(name); }

SInt32 VXOSeamChannelRefStrips::QueryStripWidth(VXOAbstractChannelStrip* strip) {
  return SInt32(strip->QueryStripWidth());
}

VXOPlugInGraphBase* VXOSeamChannelRefStrips::QueryOwningGraph(VXOAbstractChannelStrip* strip) {
  return strip->QueryOwningGraph();
}

VXOPlugInGraphBase::NodeSourceTuple VXOSeamChannelRefStrips::QuerySlotOutputSource(VXOAbstractChannelStrip* strip,
                                                                                    SInt32 slot, SInt32 channel) {
  return strip->QuerySlotOutputSource(slot, channel);
}

void VXOSeamChannelRefStrips::ArchiveStrip(QVArchiver* archiver, const char* key, VXOAbstractChannelStrip*& strip) {
  Unserved* none = nullptr;
  archiver->ArchiveObject(key, none, false);
  if (archiver->QueryIsUnarchiving()) strip = nullptr;
}

// ---- mixer

void VXOSetMixerWindowServices(VXOMixerWindowServices* services) { gMixerWindow = services; }
VXOMixerWindowServices* VXOQueryMixerWindowServices() { return gMixerWindow; }

VXOAbstractMixer::~VXOAbstractMixer() {
  // Last first, each out of the list before it goes: a strip's sends
  // remove their own strips from the mixer.
  while (!fStrips.empty()) {
    VXOAbstractChannelStrip* strip = fStrips.back();
    fStrips.pop_back();
    delete strip;
  }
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
  auto* strip = new VXOAbstractChannelStrip(source, bus);
  if (bus != nullptr && bus->QueryBoxUID() == VXOChannelRef::kNoBox) bus->SetBoxUID(source.mBoxUID);
  strip->SetOwner(this);
  fStrips.push_back(strip);
  strip->SetStripWidth(source.QueryRefWidth());
  // Box and bus strips join their graph when the mixer model signs them
  // in; a strip of a slot's output is in its source strip's graph.
  if (source.mType == VXOChannelRef::kStripSlotOutput) strip->ReconnectToGraph();
  return strip;
}

void VXOAbstractMixer::RemoveStrip(VXOAbstractChannelStrip* strip) {
  auto it = std::find(fStrips.begin(), fStrips.end(), strip);
  if (it == fStrips.end()) return;
  fStrips.erase(it);
  delete strip;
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
    // Its sends took their strips out of the list as well.
    i = std::min(i, fStrips.size());
  }
  for (size_t i = fBusses.size(); i-- > 0;) {
    if (fBusses[i]->QueryBoxUID() != uid) continue;
    delete fBusses[i];
    fBusses.erase(fBusses.begin() + long(i));
    removed = true;
  }
  return removed;
}
