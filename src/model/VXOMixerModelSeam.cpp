/*
 * Keeps the mixer's lists of strips and busses: creates, finds and deletes their entries, and
 * marks the system model dirty when a strip setting changes. The mixer owns what is in both lists.
 * Deleting a strip can remove further strips from the same list, so strips are taken out of the
 * list before they are deleted, and loops that delete allow for a shrinking list. Strips are
 * deleted ahead of busses, because a strip points to its target bus. The pointer to the mixer
 * window's services is also held here.
 */
#include "model/VXOMixerModelSeam.h"

#include <algorithm>
#include <string>

#include "hosting/VXOPlugInProcessingHost.h"
#include "model/KDXVXOBackingData.h"
#include "model/VXOAbstractChannelStrip.h"
#include "model/VXOAbstractMixer.h"
#include "model/VXOMixerProxy.h"
#include "model/VXOSlotManager.h"
#include "model/VXOSystemModel.h"

namespace {
// Borrowed, not owned: nothing here deletes it, and it is null until services are installed.
VXOMixerWindowServices* gMixerWindow = nullptr;

// Without a system model there is no state to mark, and the change goes ahead unmarked.
void MarkConsoleStateChanged() {
  if (gVXOSystemModel != nullptr) gVXOSystemModel->SetSystemModelDirty();
}
}  // namespace

// ---- mixer

void VXOSetMixerWindowServices(VXOMixerWindowServices* services) { gMixerWindow = services; }
VXOMixerWindowServices* VXOQueryMixerWindowServices() { return gMixerWindow; }

VXOAbstractMixer::~VXOAbstractMixer() {
  // Last first, each out of the list before it goes: a strip's sends
  // remove their own strips from the mixer.
  while (!fStrips.empty()) {
    VXOAbstractChannelStrip* strip = fStrips.back();
    // Once popped, this strip can no longer be found by RemoveStrip, so a nested removal cannot
    // delete it a second time.
    fStrips.pop_back();
    delete strip;
  }
  // By now no strip in the list is left that could point to one of these busses.
  for (VXOMixerBus* bus : fBusses) delete bus;
}

void VXOAbstractMixer::UpdateModelMapping() {
  for (VXOMixerBus* bus : fBusses) bus->UpdateModelMapping();
}

VXOMixerBus* VXOAbstractMixer::NewBus(const KDXString& name, VXOPathConfigurationType type, int, long position) {
  KDXString busName(name);
  // The number comes from the count of busses, not from their names: with two busses in the list
  // an unnamed one becomes "Bus 3".
  if (name.GetLength() == 0) busName = KDXString(("Bus " + std::to_string(fBusses.size() + 1)).c_str());
  auto* bus = new VXOMixerBus(busName, type);
  bus->SetOwner(this);
  // A position that is negative or past the last bus appends. With three busses, position 1
  // inserts before the second, while 3 or -1 puts the new bus at the end.
  if (position < 0 || size_t(position) >= fBusses.size())
    fBusses.push_back(bus);
  else
    fBusses.insert(fBusses.begin() + position, bus);
  return bus;
}

VXOAbstractChannelStrip* VXOAbstractMixer::NewHardwareStrip(const VXOChannelRef& source, VXOMixerBus* bus) {
  auto* strip = new VXOAbstractChannelStrip(1, 0, 0, false);
  strip->SetSource(source);
  strip->SetTargetBus(bus);
  // A bus without a box takes the box of the source now assigned to it; a bus that has one keeps
  // it, whatever later strips bring.
  if (bus != nullptr && bus->QueryBoxUID() == VXOChannelRef::kNoBox) bus->SetBoxUID(source.mBoxUID);
  strip->SetOwner(this);
  fStrips.push_back(strip);
  // Box and bus strips join their graph when their bus signs them in; a
  // strip of a slot's output is in its source strip's graph.
  if (source.mType == VXOChannelRef::kStripSlotOutput) strip->ReconnectToGraph();
  return strip;
}

void VXOAbstractMixer::RemoveStrip(VXOAbstractChannelStrip* strip) {
  // Only addresses are compared, so a pointer to a strip that is gone may be passed: it is not
  // found and nothing is deleted.
  auto it = std::find(fStrips.begin(), fStrips.end(), strip);
  if (it == fStrips.end()) return;
  // Erased before the delete because the strip's sends may change the list, after which the
  // iterator would no longer be valid.
  fStrips.erase(it);
  delete strip;
}

// The result keeps the order of the strip list. A null bus yields the strips that have no target
// bus.
std::vector<VXOAbstractChannelStrip*> VXOAbstractMixer::QueryStripsAssignedToBus(const VXOMixerBus* bus) const {
  std::vector<VXOAbstractChannelStrip*> strips;
  for (VXOAbstractChannelStrip* s : fStrips)
    if (VXOAbstractChannelStrip::QueryIsValid(s) && s->QueryTargetBus() == bus) strips.push_back(s);
  return strips;
}

VXOMixerBus* VXOAbstractMixer::QueryNthBus(long n) const {
  return n >= 0 && size_t(n) < fBusses.size() ? fBusses[size_t(n)] : nullptr;
}

// Compares addresses without reading the bus, so a stale pointer can be asked about.
bool VXOAbstractMixer::IsValidObject(const VXOMixerBus* bus) const {
  return bus != nullptr && std::find(fBusses.begin(), fBusses.end(), bus) != fBusses.end();
}

VXOAbstractChannelStrip* VXOAbstractMixer::QueryNthStrip(long n) const {
  return n >= 0 && size_t(n) < fStrips.size() ? fStrips[size_t(n)] : nullptr;
}

bool VXOAbstractMixer::QueryDoesReferenceUnit(KDXVXOBackingData* unit) {
  if (unit == nullptr) return false;
  // Strips and busses refer to a unit by its ID, not by pointer, so the ID is what gets compared.
  const UInt32 uid = unit->QueryUniqueID();
  return std::any_of(fStrips.begin(), fStrips.end(), [uid](auto* s) { return s->QuerySource().mBoxUID == uid; }) ||
         std::any_of(fBusses.begin(), fBusses.end(), [uid](auto* b) { return b->QueryBoxUID() == uid; });
}

bool VXOAbstractMixer::DeleteElementsThatReferenceUnit(KDXVXOBackingData* unit) {
  if (unit == nullptr) return false;
  const UInt32 uid = unit->QueryUniqueID();
  bool removed = false;
  // Going backwards, a nested removal can only shift unvisited strips to lower indices, which the
  // loop still reaches. With five strips, if deleting index 4 also removes two send strips, two
  // remain: i is cut to 2 and index 1 comes next.
  for (size_t i = fStrips.size(); i-- > 0;) {
    VXOAbstractChannelStrip* strip = fStrips[i];
    const UInt32 busBox = strip->QueryTargetBus() ? strip->QueryTargetBus()->QueryBoxUID() : VXOChannelRef::kNoBox;
    // A strip fed by another box goes too when its bus is on this unit, since that bus is deleted
    // below and the strip would be left pointing to it.
    if (strip->QuerySource().mBoxUID != uid && busBox != uid) continue;
    fStrips.erase(fStrips.begin() + long(i));
    delete strip;
    removed = true;
    // Its sends took their strips out of the list as well.
    i = std::min(i, fStrips.size());
  }
  // Runs after the strip loop, which still reads the busses to learn their box.
  for (size_t i = fBusses.size(); i-- > 0;) {
    if (fBusses[i]->QueryBoxUID() != uid) continue;
    delete fBusses[i];
    fBusses.erase(fBusses.begin() + long(i));
    removed = true;
  }
  return removed;
}

// Every hook marks the console state changed; the mixer keeps no links.
void VXOAbstractMixer::DoSetFaderGain(VXOAbstractChannelStrip*, double) { MarkConsoleStateChanged(); }
// Strip and value are ignored in these hooks, so a call that repeats the present value also marks
// the state changed.
void VXOAbstractMixer::DoSetPan_LR(VXOAbstractChannelStrip*, double) { MarkConsoleStateChanged(); }
void VXOAbstractMixer::DoSetPan_FB(VXOAbstractChannelStrip*, double) { MarkConsoleStateChanged(); }
void VXOAbstractMixer::DoSetPanDivergence(VXOAbstractChannelStrip*, double) { MarkConsoleStateChanged(); }
void VXOAbstractMixer::DoSetPan(VXOAbstractChannelStrip*, double, double) { MarkConsoleStateChanged(); }
void VXOAbstractMixer::DoSetPanDirectivity(VXOAbstractChannelStrip*, double) { MarkConsoleStateChanged(); }
void VXOAbstractMixer::DoSetPanAngle(VXOAbstractChannelStrip*, double) { MarkConsoleStateChanged(); }
void VXOAbstractMixer::DoSetInputPath(VXOAbstractChannelStrip*, double) { MarkConsoleStateChanged(); }
void VXOAbstractMixer::DoSetInputGain(VXOAbstractChannelStrip*, double) { MarkConsoleStateChanged(); }
void VXOAbstractMixer::DoSetPhantomPower(VXOAbstractChannelStrip*, double) { MarkConsoleStateChanged(); }
void VXOAbstractMixer::DoSetLimiterEnabled(VXOAbstractChannelStrip*, double) { MarkConsoleStateChanged(); }
void VXOAbstractMixer::DoSetLimiterThreshold(VXOAbstractChannelStrip*, double) { MarkConsoleStateChanged(); }
void VXOAbstractMixer::DoSetPhaseInvertEnabled(VXOAbstractChannelStrip*, double) { MarkConsoleStateChanged(); }
void VXOAbstractMixer::DoSetDelay(VXOAbstractChannelStrip*, double) { MarkConsoleStateChanged(); }
void VXOAbstractMixer::DoSetCharacterType(VXOAbstractChannelStrip*, double) { MarkConsoleStateChanged(); }
void VXOAbstractMixer::DoSetCharacterBypass(VXOAbstractChannelStrip*, double) { MarkConsoleStateChanged(); }
void VXOAbstractMixer::DoSetMute(VXOAbstractChannelStrip*, double) { MarkConsoleStateChanged(); }
void VXOAbstractMixer::DoSetSolo(VXOAbstractChannelStrip*, double) { MarkConsoleStateChanged(); }
void VXOAbstractMixer::DoSetRecordEnable(VXOAbstractChannelStrip*, double) { MarkConsoleStateChanged(); }
