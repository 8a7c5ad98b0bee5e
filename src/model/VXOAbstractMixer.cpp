/*
 * Owns a console's strips and busses: it adds, moves and removes them with the matching undo
 * steps, reads and writes them through the archive, and keeps their graphs connected. Ownership
 * rests on the two lists, with the counts kept beside them, so an object is taken off its list
 * before it is deleted. Reading checks that strips and inserts name only objects the mixer owns;
 * strays are kept for deletion and the archive is refused. Changes to a strip or bus reach the
 * graphs through UpdateModelMapping, which goes through the busses first and the strips without a
 * bus after them. The strip-parameter hooks only mark the system model dirty.
 */
#include "model/VXOAbstractMixer.h"

#include <algorithm>
#include <cstdio>
#include <set>
#include <string>

#include "framework/KDXNotificationCenter.h"
#include "framework/KDXUndoManager.h"
#include "framework/QVArchiver.h"
#include "hosting/VXOPlugInProcessingHost.h"
#include "model/KDXVXOBackingData.h"
#include "model/VXOAbstractChannelStrip.h"
#include "model/VXOHWChannelStrip.h"
#include "model/VXOMasterStrip.h"
#include "model/VXOMixerCommands.h"
#include "model/VXOPlugInRef.h"
#include "model/VXOSendRef.h"
#include "model/VXOSlotManager.h"
#include "model/VXOSystemModel.h"

namespace {

void MarkConsoleStateChanged() {
  if (gVXOSystemModel != nullptr) gVXOSystemModel->SetSystemModelDirty();
}

// One undo group for as long as it lives; nothing without a manager.
class UndoGroup {
 public:
  // The manager is looked up once and kept, so the group is closed on the same manager that opened
  // it.
  UndoGroup() : fManager(QueryMixerUndoManager()) {
    if (fManager != nullptr) fManager->BeginUndoGroup();
  }
  ~UndoGroup() {
    if (fManager != nullptr) fManager->EndUndoGroup();
  }
  // A copy would close the same group a second time when it is destroyed.
  UndoGroup(const UndoGroup&) = delete;
  UndoGroup& operator=(const UndoGroup&) = delete;
  KDXUndoManager* Manager() const { return fManager; }

 private:
  KDXUndoManager* fManager;
};

// Builds the archive key of one list item, for example mBusses[3].
std::string Indexed(const char* key, long i) { return std::string(key) + "[" + std::to_string(i) + "]"; }

// A count read from the archive: each item takes at least a byte.
void CheckCount(QVArchiver* archiver, long count) {
  // Stops a damaged count before any item is read: a count of 500 with 200 bytes left throws, and
  // so does a negative one.
  if (count < 0 || count > archiver->BytesLeft()) throw QVArchiver::malformedArchive();
}

VXOPlugInGraphBase* HostGraph(VXOPlugInProcessingHost* host) { return host != nullptr ? host->QueryGraph() : nullptr; }

// Compares the box's unique ID held in the source, so no box pointer has to be resolved.
bool IsStripOfBoxChannels(const VXOAbstractChannelStrip* strip, const KDXVXOBackingData* box) {
  const VXOChannelRef& source = strip->QuerySource();
  return source.mType == VXOChannelRef::kBoxChannels && source.mBoxUID == box->QueryUniqueID();
}

}  // namespace

// ---- life

VXOAbstractMixer::~VXOAbstractMixer() {
  // Each strip leaves the list before it goes: a strip's sends take their
  // own strips out of the mixer as they go.
  while (!mChannelStrips.empty()) {
    // The front is taken anew on each pass, because deleting one strip can remove others and would
    // spoil an iterator.
    VXOAbstractChannelStrip* strip = mChannelStrips.front();
    mChannelStrips.erase(mChannelStrips.begin());
    mNumChannelStrips = SInt32(mChannelStrips.size());
    delete strip;
  }
  // Busses go after the strips, which may still point at them while they are being destroyed.
  while (!mBusses.empty()) {
    VXOMixerBus* bus = mBusses.front();
    mBusses.erase(mBusses.begin());
    mNumBusses = SInt32(mBusses.size());
    delete bus;
  }
  // These were met while reading but never entered mBusses, so nothing else deletes them.
  for (VXOMixerBus* bus : fStrayBusses) delete bus;
}

// ---- archive

void VXOAbstractMixer::ArchiveWith(QVArchiver* archiver, long /*version*/) {
  const bool reading = archiver->QueryIsUnarchiving();
  long count = long(mBusses.size());
  // The same call writes the count or replaces it with the archived one, depending on the
  // archiver's direction.
  archiver->Archive("mNumBusses", count);
  if (reading) {
    CheckCount(archiver, count);
    for (long i = 0; i < count; i++) {
      VXOMixerBus* bus = nullptr;
      archiver->ArchiveObject(Indexed("mBusses", i).c_str(), bus, true);
      // A reference to a bus read before would be owned twice.
      if (bus == nullptr || std::find(mBusses.begin(), mBusses.end(), bus) != mBusses.end())
        throw QVArchiver::invalidArchive();
      // Listed as soon as it is read, so that if a later item throws, the destructor still deletes
      // this bus.
      mBusses.push_back(bus);
      mNumBusses = SInt32(mBusses.size());
      bus->SetOwner(this);
    }
  } else {
    for (long i = 0; i < count; i++) archiver->ArchiveObject(Indexed("mBusses", i).c_str(), mBusses[size_t(i)], true);
  }
  mNumBusses = SInt32(count);

  count = long(mChannelStrips.size());
  archiver->Archive("mNumChannelStrips", count);
  if (!reading) {
    for (long i = 0; i < count; i++)
      archiver->ArchiveObject(Indexed("mChannelStrips", i).c_str(), mChannelStrips[size_t(i)], true);
    return;
  }
  CheckCount(archiver, count);
  for (long i = 0; i < count; i++) {
    VXOAbstractChannelStrip* strip = nullptr;
    archiver->ArchiveObject(Indexed("mChannelStrips", i).c_str(), strip, true);
    // A missing strip is skipped, while a missing bus is an error. The list can therefore end up
    // shorter than the archived count, which is why the count is taken from the list at the end.
    if (strip == nullptr) continue;
    // A strip listed twice, or a bus's master strip, would be owned twice.
    if (std::find(mChannelStrips.begin(), mChannelStrips.end(), strip) != mChannelStrips.end() ||
        std::any_of(mBusses.begin(), mBusses.end(), [strip](auto* b) { return b->QueryMasterStrip() == strip; }))
      throw QVArchiver::invalidArchive();
    // Listed before its busses are checked, so a strip that fails the check still belongs to the
    // mixer and is deleted with it.
    mChannelStrips.push_back(strip);
    mNumChannelStrips = SInt32(mChannelStrips.size());
    // An owner set while the strip was being read is left in place.
    if (strip->QueryOwner() == nullptr) strip->SetOwner(this);
    // Every bus a strip names must be one the mixer owns: another one would
    // be owned by nobody and outlive the strips pointing at it.
    VXOMixerBus* target = strip->QueryTargetBus();
    VXOMixerBus* sourceBus = strip->QuerySource().QueryBus();
    bool stray = false;
    // Both busses are examined before the throw, so that neither is lost if both are strays.
    for (VXOMixerBus* bus : {target, sourceBus}) {
      if (bus == nullptr || IsValidObject(bus)) continue;
      // A stray may be named by several strips; it is kept once because the destructor deletes
      // each entry.
      if (std::find(fStrayBusses.begin(), fStrayBusses.end(), bus) == fStrayBusses.end()) fStrayBusses.push_back(bus);
      stray = true;
    }
    if (stray) throw QVArchiver::invalidArchive();
  }
  mNumChannelStrips = SInt32(mChannelStrips.size());
  // Waits until all strips are read, because a send may name a strip that comes later in the
  // archive.
  CheckInsertReferences();
}

void VXOAbstractMixer::CheckInsertReferences() {
  // The inserts of every strip, the busses' masters too, may only name the
  // mixer's own busses and strips: anything else would be owned by nobody.
  std::vector<VXOAbstractChannelStrip*> strips = mChannelStrips;
  // Master strips belong to their busses and are not in mChannelStrips, so they are added to the
  // working copy. The copy also keeps the loop below sound while send strips are appended to the
  // real list.
  for (VXOMixerBus* bus : mBusses)
    if (bus->QueryMasterStrip() != nullptr) strips.push_back(bus->QueryMasterStrip());
  bool stray = false;
  // Notes a stray bus without throwing, so the rest of the inserts are still searched for others.
  auto checkBus = [&](VXOMixerBus* bus) {
    if (bus == nullptr || IsValidObject(bus)) return;
    if (std::find(fStrayBusses.begin(), fStrayBusses.end(), bus) == fStrayBusses.end()) fStrayBusses.push_back(bus);
    stray = true;
  };
  for (VXOAbstractChannelStrip* strip : strips) {
    VXOSlotManager* slots = strip->QueryInserts();
    if (slots == nullptr) continue;
    for (long s = 0; s < slots->QueryNumSlots(); s++) {
      if (VXOChannelRef* side = slots->QuerySidechainSource(s)) checkBus(side->QueryBus());
      VXOPlugInRef* ref = slots->QuerySlotReference(s);
      // Only a send names a strip of its own; this test is also what makes the cast below valid.
      if (ref == nullptr || ref->QueryRefType() != VXOPlugInRef::kSendRef) continue;
      VXOAbstractChannelStrip* sendStrip = static_cast<VXOSendRef*>(ref)->QuerySendStrip();
      if (sendStrip != nullptr &&
          std::find(mChannelStrips.begin(), mChannelStrips.end(), sendStrip) == mChannelStrips.end()) {
        // Listed, so that deleting the mixer deletes it too.
        mChannelStrips.push_back(sendStrip);
        mNumChannelStrips = SInt32(mChannelStrips.size());
        if (sendStrip->QueryOwner() == nullptr) sendStrip->SetOwner(this);
        stray = true;
      }
    }
  }
  // Thrown only after the full pass, when every stray found has been given to the mixer for
  // deletion.
  if (stray) throw QVArchiver::invalidArchive();
}

// ---- strips

VXOAbstractChannelStrip* VXOAbstractMixer::QueryNthStrip(long n) const {
  return n >= 0 && size_t(n) < mChannelStrips.size() ? mChannelStrips[size_t(n)] : nullptr;
}

// Returns -1 for a strip that is not in the list; the pointer is only compared, never followed.
long VXOAbstractMixer::QueryStripPosition(const VXOAbstractChannelStrip* strip) const {
  auto it = std::find(mChannelStrips.begin(), mChannelStrips.end(), strip);
  return it == mChannelStrips.end() ? -1 : long(it - mChannelStrips.begin());
}

// The mixer owns the strip from here on. The undo step recorded for adding is its opposite, a
// deletion.
void VXOAbstractMixer::AddStrip(VXOAbstractChannelStrip* strip) {
  if (strip == nullptr) return;
  {
    UndoGroup group;
    if (group.Manager() != nullptr) group.Manager()->AddUndoCommand(new KDXDeleteStripCommand(strip, this));
  }
  strip->SetOwner(this);
  mChannelStrips.push_back(strip);
  mNumChannelStrips = SInt32(mChannelStrips.size());
}

VXOAbstractChannelStrip* VXOAbstractMixer::NewHardwareStrip(const VXOChannelRef& source, VXOMixerBus* bus) {
  // The bus is asked before anything is created, so a refused source leaves no strip and no undo
  // step behind.
  if (bus != nullptr && !bus->QuerySourceCanBeAssigned(source)) return nullptr;
  VXOAbstractChannelStrip* strip = nullptr;
  switch (source.mType) {
    case VXOChannelRef::kBoxChannels:
    case VXOChannelRef::kStripSlotOutput:
    case VXOChannelRef::kEmpty:
      strip = new VXOHWChannelStrip(source, 1, 0, 0, false);
      // At least 1, because SetStripWidth ignores smaller widths.
      strip->SetStripWidth(std::max<long>(1, source.QueryRefWidth()));
      break;
    case VXOChannelRef::kMixBus:
      strip = new VXOBusChannelStrip(source);
      break;
    default:
      return nullptr;
  }
  // This only names the bus. The strip gets its mixer inputs when the bus maps its strips, so a
  // caller has to bring the mapping up to date.
  strip->SetTargetBus(bus);
  AddStrip(strip);
  // Box and bus strips join their graph when their bus signs them in; a
  // strip of a slot's output is in its source strip's graph at once.
  if (source.mType == VXOChannelRef::kStripSlotOutput) strip->ReconnectToGraph();
  return strip;
}

// A strip that is not listed is left alone and not deleted. The undo steps are built after the
// strip has left the list but before it is deleted, since they are made from the strip and its
// inserts.
void VXOAbstractMixer::RemoveStrip(VXOAbstractChannelStrip* strip) {
  auto it = std::find(mChannelStrips.begin(), mChannelStrips.end(), strip);
  if (it == mChannelStrips.end()) return;
  mChannelStrips.erase(it);
  mNumChannelStrips = SInt32(mChannelStrips.size());
  if (KDXUndoManager* undo = QueryMixerUndoManager()) {
    undo->BeginUndoGroup();
    strip->AddUndoCommandsForInserts();
    undo->AddUndoCommand(new KDXAddStripCommand(strip, this));
    undo->EndUndoGroup();
  }
  delete strip;
}

// A null bus returns the strips that have no target bus.
std::vector<VXOAbstractChannelStrip*> VXOAbstractMixer::QueryStripsAssignedToBus(const VXOMixerBus* bus) const {
  std::vector<VXOAbstractChannelStrip*> strips;
  for (VXOAbstractChannelStrip* s : mChannelStrips)
    if (VXOAbstractChannelStrip::QueryIsValid(s) && s->QueryTargetBus() == bus) strips.push_back(s);
  return strips;
}

std::vector<VXOAbstractChannelStrip*> VXOAbstractMixer::QueryStripsSourcedByBus(VXOMixerBus* bus) const {
  std::vector<VXOAbstractChannelStrip*> strips;
  for (VXOAbstractChannelStrip* s : mChannelStrips)
    if (s->QueryIsSourcedByBus(bus)) strips.push_back(s);
  return strips;
}

// Counts only strips that are sends, so a bus fed by ordinary strips alone gives 0.
long VXOAbstractMixer::QueryNumberOfSendStripsAssignedToBus(const VXOMixerBus* bus) const {
  return long(std::count_if(mChannelStrips.begin(), mChannelStrips.end(),
                            [bus](auto* s) { return s->QueryIsSend() && s->QueryTargetBus() == bus; }));
}

// Returns the first strip in list order that has both this source and this bus, or null.
VXOAbstractChannelStrip* VXOAbstractMixer::QueryStripWithChannelAssignedToBus(const VXOChannelRef& source,
                                                                             const VXOMixerBus* bus) const {
  for (VXOAbstractChannelStrip* s : mChannelStrips)
    if (s->QueryDoesStripHaveSource(&source) && s->QueryTargetBus() == bus) return s;
  return nullptr;
}

// ---- busses

VXOMixerBus* VXOAbstractMixer::QueryNthBus(long n) const {
  return n >= 0 && size_t(n) < mBusses.size() ? mBusses[size_t(n)] : nullptr;
}

long VXOAbstractMixer::QueryBusPosition(const VXOMixerBus* bus) const {
  if (bus == nullptr) return -1;
  auto it = std::find(mBusses.begin(), mBusses.end(), bus);
  return it == mBusses.end() ? -1 : long(it - mBusses.begin());
}

// A position that is negative or past the last bus appends. With three busses, position 1 puts the
// new one between the first and second, and 3 puts it at the end.
void VXOAbstractMixer::AddBus(VXOMixerBus* bus, long position) {
  if (bus == nullptr) return;
  {
    UndoGroup group;
    if (group.Manager() != nullptr) group.Manager()->AddUndoCommand(new KDXBusDeleteCommand(bus, this));
  }
  if (position < 0 || size_t(position) >= mBusses.size())
    mBusses.push_back(bus);
  else
    mBusses.insert(mBusses.begin() + position, bus);
  bus->SetOwner(this);
  mNumBusses = SInt32(mBusses.size());
}

VXOMixerBus* VXOAbstractMixer::NewBus(const KDXString& name, VXOPathConfigurationType type, long dedicatedSolo,
                                      long position) {
  KDXString busName(name);
  // An empty name is replaced by one numbered from the current count, so with two busses present
  // the new one becomes "Bus 3".
  if (name.GetLength() == 0) busName = KDXString(("Bus " + std::to_string(mBusses.size() + 1)).c_str());
  auto* bus = new VXOMixerBus(busName, type, dedicatedSolo);
  AddBus(bus, position);
  return bus;
}

// The target index is the bus's place after the move, counted with the bus already taken out:
// moving 0 to 2 in A B C D gives B C A D. The number of busses does not change, so mNumBusses
// needs no update.
void VXOAbstractMixer::MoveBusTo(long from, long to) {
  const long n = long(mBusses.size());
  if (from == to || from < 0 || from >= n || to < 0 || to >= n) return;
  VXOMixerBus* bus = mBusses[size_t(from)];
  mBusses.erase(mBusses.begin() + from);
  mBusses.insert(mBusses.begin() + to, bus);
}

void VXOAbstractMixer::RemoveBus(VXOMixerBus* bus) {
  // Kept from before the erase, because the undo step needs it to put the bus back in its old
  // place. A bus the mixer does not own is ignored.
  const long position = QueryBusPosition(bus);
  if (position < 0) return;
  const bool assigned = bus->QueryIsAssignedToMonitorController();
  mBusses.erase(mBusses.begin() + position);
  mNumBusses = SInt32(mBusses.size());
  // Runs once the bus is off the list, so monitor controllers are matched against the remaining
  // busses while the removed one still exists.
  if (assigned && gVXOSystemModel != nullptr) gVXOSystemModel->SyncMonitorControllersToMixer();
  // Sent while the bus is alive, so observers receive a pointer they can still use to drop their
  // own references.
  if (KDXNotificationCenter* center = QueryMixerNotificationCenter()) center->NotifyWithArgs('bDEL', bus);

  // A strip's own steps re-assign it when the deletion is undone.
  const std::vector<VXOAbstractChannelStrip*> strips = mChannelStrips;
  for (VXOAbstractChannelStrip* strip : strips) {
    // The list is a copy, so a strip that went away during an earlier pass may still be in it.
    if (!VXOAbstractChannelStrip::QueryIsValid(strip)) continue;
    if (strip->QueryTargetBus() == bus) {
      // The bus is cleared first and the proxy after it, so the strip gives its mixer inputs back
      // before the bus is deleted below.
      strip->SetTargetBus(nullptr);
      strip->SetTargetMixerProxy(nullptr);
    }
    // A strip fed by the bus stays in the mixer with an empty source rather than being removed
    // with it.
    if (strip->QuerySource().QueryBus() == bus) strip->SetSource(VXOChannelRef());
    strip->InvalidateBus(bus);
  }

  // The steps are made from the bus, its routing and its master strip's inserts, so they must be
  // recorded before the bus is deleted.
  if (KDXUndoManager* undo = QueryMixerUndoManager()) {
    undo->BeginUndoGroup();
    if (VXOAbstractChannelStrip* master = bus->QueryMasterStrip()) master->AddUndoCommandsForInserts();
    bus->AddUndoCommandsForRouting();
    undo->AddUndoCommand(new KDXBusAddCommand(bus, this, position));
    undo->EndUndoGroup();
  }
  delete bus;
  // Synchronised again after the deletion, whether or not the bus was assigned to a monitor
  // controller.
  if (gVXOSystemModel != nullptr) gVXOSystemModel->SyncMonitorControllersToMixer();
}

// ---- boxes, batching, meters

bool VXOAbstractMixer::QueryDoesReferenceUnit(KDXVXOBackingData* box) const {
  if (box == nullptr) return false;
  VXOPlugInProcessingHost* host = box->QueryUbergraphHost();
  if (host == nullptr) {
    // Without a mixer host nothing runs on the box: its strips are those of
    // its channels.
    for (VXOAbstractChannelStrip* s : mChannelStrips)
      if (IsStripOfBoxChannels(s, box)) return true;
    return false;
  }
  VXOPlugInGraphBase* graph = HostGraph(host);
  // The graph is tested for null first; otherwise a host without a graph would match every strip
  // that has no graph.
  for (VXOAbstractChannelStrip* s : mChannelStrips)
    if (graph != nullptr && s->QueryOwningGraph() == graph) return true;
  // A bus counts by its output host, so a box can be in use even when no strip runs in its graph.
  for (VXOMixerBus* b : mBusses)
    if (b->QueryOutputHost() == host) return true;
  return false;
}

// Returns whether anything was removed. Everything goes into one undo group, so a single undo can
// bring it all back.
bool VXOAbstractMixer::DeleteElementsThatReferenceUnit(KDXVXOBackingData* box) {
  if (box == nullptr) return false;
  VXOPlugInProcessingHost* host = box->QueryUbergraphHost();
  VXOPlugInGraphBase* graph = HostGraph(host);
  bool removed = false;
  {
    UndoGroup group;
    // A box without a mixer host takes the strips of its channels and the
    // busses they leave empty; else what lives in its host's graph.
    std::set<VXOMixerBus*> emptied;
    // Runs backwards because RemoveStrip may take more than one strip. With five strips, if
    // removing index 4 also takes another, three remain, so index 3 is skipped and the loop goes
    // on at 2.
    for (size_t i = mChannelStrips.size(); i-- > 0;) {
      if (i >= mChannelStrips.size()) continue;  // a strip's sends took theirs out too
      VXOAbstractChannelStrip* strip = mChannelStrips[i];
      const bool goes = host != nullptr ? graph != nullptr && strip->QueryOwningGraph() == graph
                                        : IsStripOfBoxChannels(strip, box);
      if (!goes) continue;
      // Noted before RemoveStrip deletes the strip, after which its target bus can no longer be
      // asked for.
      if (host == nullptr && strip->QueryTargetBus() != nullptr) emptied.insert(strip->QueryTargetBus());
      RemoveStrip(strip);
      removed = true;
    }
    for (size_t i = mBusses.size(); i-- > 0;) {
      VXOMixerBus* bus = mBusses[i];
      // Without a host, a bus goes only if a strip removed above pointed to it and no strip is
      // left on it. A bus that was empty beforehand stays.
      const bool goes = host != nullptr ? bus->QueryOutputHost() == host
                                        : emptied.count(bus) != 0 && QueryStripsAssignedToBus(bus).empty();
      if (!goes) continue;
      RemoveBus(bus);
      removed = true;
    }
  }
  // Done after the undo group has closed and all removals are finished, so the graphs are mapped
  // once for the final set.
  if (removed) UpdateModelMapping();
  return removed;
}

void VXOAbstractMixer::AccumulateChanges(VXOHostSet* hosts) {
  for (VXOMixerBus* bus : mBusses) bus->AccumulateChanges(hosts);
}

void VXOAbstractMixer::RefreshAllMeterData() {
  for (VXOMixerBus* bus : mBusses) bus->RefreshBusMeters();
}

// The order matters: changes start being gathered for all graphs, every bus maps its strips, then
// sidechains are refreshed against the mapped busses. Strips without a bus are reconnected last,
// since no bus does it for them, and the flush then releases the gathered changes.
void VXOAbstractMixer::UpdateModelMapping() {
  if (gVXOSystemModel != nullptr) gVXOSystemModel->AccumulateChangesForAllGraphs();
  for (VXOMixerBus* bus : mBusses) bus->UpdateModelMapping();
  for (VXOMixerBus* bus : mBusses) bus->RefreshSidechains();
  // A copy, checked for validity on each pass, so the loop does not depend on the list staying the
  // same while strips reconnect.
  const std::vector<VXOAbstractChannelStrip*> strips = mChannelStrips;
  for (VXOAbstractChannelStrip* strip : strips)
    if (VXOAbstractChannelStrip::QueryIsValid(strip) && strip->QueryTargetBus() == nullptr) strip->ReconnectToGraph();
  if (gVXOSystemModel != nullptr) gVXOSystemModel->FlushChangesForAllGraphs();
}

// ---- strip-parameter hooks: each marks the console state changed

void VXOAbstractMixer::DoSetFaderGain(VXOAbstractChannelStrip*, double) { MarkConsoleStateChanged(); }
// The strip and the value are unnamed because these base versions use neither; they record only
// that something changed.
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
// Leaves the graph's record enables alone; those are set through the strip's
// SetRecordEnableStateForAssignedTracks.
void VXOAbstractMixer::DoSetRecordEnable(VXOAbstractChannelStrip*, double) { MarkConsoleStateChanged(); }
