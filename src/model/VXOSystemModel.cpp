/*
 * Holds the console's boxes as an ordered list of units and turns box events, user edits and
 * stored-state lookups into changes on it. Lookups by unique ID run through FindUnit,
 * FindUnitIndexInModel and FindMapping, so an ID from a stored state can land on a connected box.
 * AddUnitToModel builds a unit and its processing hosts, UnitSRChanged passes the sample rate down
 * to their graphs, and clients hear of it by broadcast. Edits reach SetSystemModelDirty, which
 * arms a timer that later calls SaveStateToBoxes. fNumUnits mirrors fUnits.size() and must be set
 * again after a unit is pushed or erased, because the bounds checks use it.
 */
#include "model/VXOSystemModel.h"

#include <algorithm>
#include <cmath>
#include <cstdio>

#include "boxaccess/VXODriverReference.h"
#include "boxaccess/VXOSampleRate.h"
#include "framework/KDXDebug.h"
#include "framework/KDXNotificationCenter.h"
#include "framework/KDXPreferences.h"
#include "framework/KDXString.h"
#include "framework/QVStream.h"
#include "hosting/VXOPlugIn065ProcessingHost.h"
#include "hosting/VXOPlugIn36xProcessingHost.h"
#include "hosting/VXOPlugInEnvironment.h"
#include "hosting/VXOPlugInGraph.h"
#include "model/KDXVXOBackingData.h"
#include "model/VXOAbstractMixer.h"
#include "model/VXOChannelRefServices.h"
#include "model/VXOModelNeighbours.h"
#include "model/VXOSystemDocument.h"
#include "platform/core/Clock.h"

VXOSystemModel* gVXOSystemModel = nullptr;

void VXOMarkConsoleStateChanged() {
  if (gVXOSystemModel != nullptr) gVXOSystemModel->SetSystemModelDirty();
}

namespace {
constexpr double kStatePushDelay = 1.0;   // seconds after the last change
constexpr int kRateReadings = 15;
constexpr uint64_t kRateRetryNanos = 20000000;  // 20 ms between readings
}  // namespace

// ---- channel references: the model's boxes as the references see them

namespace {

// The system model's units for the channel references: the mapping and the
// lookup are the model's own, the rest is each unit's backing data.
class VXOSystemModelChannelRefs final : public VXOChannelRefModel {
 public:
  // Holds a reference, not a copy, so this object must not outlive the model. The model's
  // constructor installs it, and its destructor withdraws it and then deletes it.
  explicit VXOSystemModelChannelRefs(const VXOSystemModel& model) : fModel(model) {}
  UInt32 FindMapping(UInt32 uniqueID) override { return fModel.FindMapping(uniqueID); }
  KDXVXOBackingData* FindUnit(UInt32 uniqueID) override { return fModel.FindUnit(uniqueID); }
  UInt32 QueryUniqueID(KDXVXOBackingData* box) override { return box->QueryUniqueID(); }
  void QueryBoxName(KDXVXOBackingData* box, KDXString& name) override {
    // The buffer starts zeroed, so the name comes out empty if the unit writes nothing into it.
    char text[256] = {};
    box->QueryBoxName(text);
    name = text;
  }
  void QueryNthInputPathHardwareName(KDXVXOBackingData* box, SInt32 n, KDXString& name) override {
    box->QueryNthInputPathHardwareName(n, name);
  }
  void QueryNthOutputPathHardwareName(KDXVXOBackingData* box, SInt32 n, KDXString& name) override {
    box->QueryNthOutputPathHardwareName(n, name);
  }
  void QueryNthInputPathUserName(KDXVXOBackingData* box, SInt32 n, KDXString& name) override {
    box->QueryNthInputPathUserName(n, name);
  }
  void QueryNthOutputPathUserName(KDXVXOBackingData* box, SInt32 n, KDXString& name) override {
    box->QueryNthOutputPathUserName(n, name);
  }
  void SetNthInputPathUserName(KDXVXOBackingData* box, SInt32 n, const KDXString& name) override {
    box->SetNthInputPathUserName(n, name);
  }
  void SetNthOutputPathUserName(KDXVXOBackingData* box, SInt32 n, const KDXString& name) override {
    box->SetNthOutputPathUserName(n, name);
  }
  KDXAudioPathType QueryInputPathType(KDXVXOBackingData* box, SInt32 n) override {
    return box->QueryInputPathType(n);
  }
  KDXAudioPathType QueryOutputPathType(KDXVXOBackingData* box, SInt32 n) override {
    return box->QueryOutputPathType(n);
  }
  VXOPlugInProcessingHost* QueryUbergraphHost(KDXVXOBackingData* box) override { return box->QueryUbergraphHost(); }
  SInt32 QueryNthInputUbergraphSource(KDXVXOBackingData* box, SInt32 n) override {
    return box->QueryNthInputUbergraphSource(n);
  }

 private:
  const VXOSystemModel& fModel;
};

}  // namespace

// ---- clients, timers, document

VXOSystemModelClient::VXOSystemModelClient() {
  // A client made before the model exists is never added to the list by this constructor; it would
  // need an explicit AddClient to hear of box events.
  if (gVXOSystemModel) gVXOSystemModel->AddClient(this);
}
VXOSystemModelClient::~VXOSystemModelClient() {
  // The model's destructor clears the global, so a client that outlives the model skips this call
  // instead of reaching into a deleted list.
  if (gVXOSystemModel) gVXOSystemModel->RemoveClient(this);
}

void VXOSystemModelStatePushTimer::HandleTimerEvent() {
  // Null stands for all boxes rather than a single one. The check lets a timer that fires without
  // a model do nothing.
  if (gVXOSystemModel) gVXOSystemModel->SaveStateToBoxes(nullptr);
}
void VXOSystemModelProcessUnitAddedQueueTimer::HandleTimerEvent() {
  if (gVXOSystemModel) gVXOSystemModel->ProcessUnitAddedQueue();
}

KDXUndoManager* QueryMixerUndoManager() { return gVXOSystemModel ? gVXOSystemModel->QueryUndoManager() : nullptr; }
KDXNotificationCenter* QueryMixerNotificationCenter() {
  return gVXOSystemModel ? gVXOSystemModel->QueryNotificationCenter() : nullptr;
}

// ---- life

VXOSystemModel::VXOSystemModel()
    : fPlugInEnvironment(new VXOPlugInEnvironment),
      mMixerModel(new VXOAbstractMixer),
      fStatePushTimer(new VXOSystemModelStatePushTimer),
      fUnitAddedTimer(new VXOSystemModelProcessUnitAddedQueueTimer) {
  // Set in the body, after the initializer list has built the mixer and the timers, so their
  // constructors cannot reach this model through the global. Any client created from here on
  // registers itself.
  gVXOSystemModel = this;
  VXOSetHostModelServices(this);
  fChannelRefs = new VXOSystemModelChannelRefs(*this);
  VXOSetChannelRefModel(fChannelRefs);
}

VXOSystemModel::~VXOSystemModel() {
  // The service pointers are cleared only if they still point at this model, so a model installed
  // later in its place keeps its own. This comes before the deletes so that nobody is left with a
  // pointer to the freed reference adapter.
  if (VXOQueryHostModelServices() == this) VXOSetHostModelServices(nullptr);
  if (VXOQueryChannelRefModel() == fChannelRefs) VXOSetChannelRefModel(nullptr);
  delete fChannelRefs;
  delete fLastReadBoxState;
  delete fStatePushTimer;
  delete fUnitAddedTimer;
  delete mMixerModel;
  delete fUndoManager;
  delete fNotificationCenter;
  // Cleared last: what the deletes above tear down can still reach the model through the global,
  // for example a client removing itself.
  if (gVXOSystemModel == this) gVXOSystemModel = nullptr;
}

KDXUndoManager* VXOSystemModel::QueryUndoManager() {
  if (fUndoManager == nullptr) fUndoManager = new KDXUndoManager;
  // Runs on each call, not just the first, so merely asking for the manager redirects the current
  // undo target to it. Code that wants to leave the target alone uses fUndoManager directly, as
  // ClearMixerConfig does.
  fUndoManager->MakeCurrentUndoTarget();
  return fUndoManager;
}

KDXNotificationCenter* VXOSystemModel::QueryNotificationCenter() {
  if (fNotificationCenter == nullptr) fNotificationCenter = new KDXNotificationCenter;
  return fNotificationCenter;
}

// ---- units and order

KDXVXOBackingData* VXOSystemModel::GetUnit(UInt32 index) const {
  // An index past the end answers null, which covers the empty model too.
  return index < UInt32(fNumUnits) ? fUnits[index] : nullptr;
}

UInt32 VXOSystemModel::FindMapping(UInt32 uid) const {
  // A box in the model always stands for itself, mapped or not.
  for (KDXVXOBackingData* unit : fUnits)
    if (unit->QueryUniqueID() == uid) return uid;
  // AddMappingForBox keeps one entry per stored ID, so the first match is the only one. An ID with
  // no mapping comes back unchanged, and callers need no separate "not mapped" case.
  for (const VXOBoxUIDMapping& m : fBoxUIDMappings)
    if (m.fStoredUID == uid) return m.fConnectedUID;
  return uid;
}

KDXVXOBackingData* VXOSystemModel::FindUnit(UInt32 uid) const {
  // The ID is resolved through the mapping first, so the unit returned may carry a different
  // unique ID from the one asked for.
  const SInt32 index = FindUnitIndexInModel(uid);
  return index < 0 ? nullptr : fUnits[size_t(index)];
}

SInt32 VXOSystemModel::FindUnitIndexInModel(UInt32 uid) const {
  // Example: with 0x11 mapped to 0x22 and the unit 0x22 at index 1, asking for 0x11 answers 1.
  // Were a unit 0x11 itself in the model, its own index would be answered and the mapping ignored.
  const UInt32 resolved = FindMapping(uid);
  for (size_t i = 0; i < fUnits.size(); ++i)
    if (fUnits[i]->QueryUniqueID() == resolved) return SInt32(i);
  return -1;
}

SInt32 VXOSystemModel::FindUnitIndexInModelFromBoxNum(UInt32 boxNumber) const {
  // Box numbers are the driver's current numbering and can shift as boxes come and go, so the
  // answer is as fresh as the last RefreshCurrentBoxData. Unique IDs are the lasting key.
  for (size_t i = 0; i < fUnits.size(); ++i)
    if (fUnits[i]->QueryCurrentBoxID() == SInt32(boxNumber)) return SInt32(i);
  return -1;
}

bool VXOSystemModel::HasAnOnlineUnit() const {
  return std::any_of(fUnits.begin(), fUnits.end(), [](KDXVXOBackingData* u) { return u->QueryIsOnline(); });
}

bool VXOSystemModel::HasA7kUnit() {
  bool any = false;
  // The call stands left of the ||, so every unit is asked even after one has answered yes;
  // swapping the operands would stop at the first hit.
  for (KDXVXOBackingData* unit : fUnits) any = unit->QueryHas7kCard() != 0 || any;
  return any;
}

void VXOSystemModel::MoveUnit(UInt32 from, UInt32 to, bool save) {
  if (from >= UInt32(fNumUnits)) return;
  // A target past the end is clamped to the last place. The subtraction cannot wrap, since an
  // empty model has already returned at the check on from.
  const UInt32 target = to < UInt32(fNumUnits) ? to : UInt32(fNumUnits - 1);
  if (target == from) return;
  KDXVXOBackingData* unit = fUnits[from];
  // The target counts as the place after the removal, so it is the unit's final index. Moving 0 to
  // 2 in A B C D erases A, leaving B C D, and inserts at 2 to give B C A D.
  fUnits.erase(fUnits.begin() + from);
  fUnits.insert(fUnits.begin() + target, unit);
  if (save) WritePreferredUnitOrder();
}

void VXOSystemModel::WritePreferredUnitOrder() {
  // Stores each unit's position under 'bord' with its unique ID as the key. AddUnitToModel reads
  // it back to put a returning box in its old place.
  for (size_t i = 0; i < fUnits.size(); ++i) UpdatePreference('bord', SInt32(i), fUnits[i]->QueryUniqueID());
}

void VXOSystemModel::RefreshCurrentBoxData(VXOConnection* connection) {
  for (KDXVXOBackingData* unit : fUnits) {
    const SInt32 was = unit->QueryCurrentBoxID();
    // Asks by the unit's own unique ID and not through the mapping. A box the driver does not know
    // gets -1, the value AddUnitToModel also tests for, so this must run after a box arrives or
    // leaves or old numbers would linger.
    const SInt32 box = VXOGetBoxNumberFromUniqueID(connection, unit->QueryUniqueID());
    dprintf_level(4, "VXOSystemModel[%p]: mapping UID: %x to box num: %d [was %d]\n", static_cast<void*>(this),
                  unsigned(unit->QueryUniqueID()), int(box), int(was));
    unit->SetCurrentBoxID(box);
  }
}

// ---- mapping

void VXOSystemModel::AddMappingForBox(UInt32 stored, UInt32 connected) {
  for (VXOBoxUIDMapping& m : fBoxUIDMappings)
    if (m.fStoredUID == stored) {
      // An existing entry is redirected instead of a second one being added, because FindMapping
      // stops at the first match and would never see the newer one.
      m.fConnectedUID = connected;
      return;
    }
  fBoxUIDMappings.push_back({stored, connected});
}

void VXOSystemModel::RemoveMappingForBox(UInt32 stored) {
  std::erase_if(fBoxUIDMappings, [stored](const VXOBoxUIDMapping& m) { return m.fStoredUID == stored; });
}

bool VXOSystemModel::NeedsMapping(long count, const UInt32* stored) const {
  // With no units there is nothing to map onto, so the question never arises on an empty model.
  if (fNumUnits == 0) return false;
  long remainingStored = count, remainingUnits = fNumUnits;
  for (long i = 0; i < count && stored; ++i)
    if (FindUnit(stored[i]) != nullptr) {
      --remainingStored;
      --remainingUnits;
    }
  // Both sides must have something left over. Three stored IDs against two units with one match
  // leave 2 and 1, so a mapping is needed; if both units had matched, 1 and 0 would remain and
  // there would be no free box to offer.
  return remainingStored > 0 && remainingUnits > 0;
}

UInt32* VXOSystemModel::BuildTargetListForMapping(UInt32, long count, const UInt32* stored, long& targetCount) const {
  // Sized for the case where no unit is named, with at least one element, so the caller always
  // gets an array to delete[] even when targetCount is 0.
  auto* targets = new UInt32[size_t(std::max<SInt32>(fNumUnits, 1))];
  targetCount = 0;
  for (KDXVXOBackingData* unit : fUnits) {
    const UInt32 uid = unit->QueryUniqueID();
    bool named = false;
    // Compares raw IDs and, unlike NeedsMapping, ignores existing mappings: a unit that is already
    // the target of a mapping is still offered unless its own ID is among the stored ones. Offline
    // units are listed as well.
    for (long i = 0; i < count && stored && !named; ++i) named = stored[i] == uid;
    if (!named) targets[targetCount++] = uid;
  }
  return targets;
}

// ---- clients

void VXOSystemModel::RemoveClient(VXOSystemModelClient* client) {
  auto it = std::find(fClients.begin(), fClients.end(), client);
  if (it != fClients.end()) fClients.erase(it);
}

// A client may leave while it is told; later clients are still told.
void VXOSystemModel::BroadcastUnitAdded(UInt32 uid) {
  // The loop walks a copy, since a client that joins or leaves during the call would invalidate
  // iterators into fClients. Each pointer is looked up in the live list before it is used, so a
  // client deleted meanwhile is not touched. One that joins during the broadcast is not told of
  // this event.
  const std::vector<VXOSystemModelClient*> clients = fClients;
  for (VXOSystemModelClient* c : clients)
    if (std::find(fClients.begin(), fClients.end(), c) != fClients.end()) c->UnitAdded(uid);
}
void VXOSystemModel::BroadcastUnitRemoved(UInt32 uid) {
  const std::vector<VXOSystemModelClient*> clients = fClients;
  for (VXOSystemModelClient* c : clients)
    if (std::find(fClients.begin(), fClients.end(), c) != fClients.end()) c->UnitRemoved(uid);
}
void VXOSystemModel::BroadcastUnitSRChanged(UInt32 uid) {
  const std::vector<VXOSystemModelClient*> clients = fClients;
  for (VXOSystemModelClient* c : clients)
    if (std::find(fClients.begin(), fClients.end(), c) != fClients.end()) c->UnitSRChanged(uid);
}

// ---- box events

// UnitAdded, QueueUnitAdded and the pass: VXOSystemModelArrival.cpp.

void VXOSystemModel::UnitRemoved(VXOConnection* connection, uint32_t uid) {
  std::printf("VXOSystemModel::UnitRemoved\n");
  std::fflush(stdout);
  KDXVXOBackingData* unit = FindUnit(uid);
  if (unit == nullptr) {
    dprintf_level(0, "VXOSystemModel[%p]:  UID: %x not online yet [ERROR!]\n", static_cast<void*>(this),
                      unsigned(uid));
    return;
  }
  // The unit stays in the list as an offline box with its settings; taking it out of the model is
  // the work of ForgetOfflineBox. Numbers are refreshed before the broadcast so that clients see
  // the new numbering.
  unit->BringOffline();
  RefreshCurrentBoxData(connection);
  BroadcastUnitRemoved(uid);
}

// Also called by AddUnitToModel and RememberOfflineBox to give a unit its first rate, so the unit
// must already be in fUnits or the lookup fails. It blocks the calling thread while it waits for
// the device.
void VXOSystemModel::UnitSRChanged(VXOConnection* connection, uint32_t uid) {
  KDXVXOBackingData* unit = FindUnit(uid);
  if (unit == nullptr) {
    dprintf_level(0,
                      "VXOSystemModel[%p]: UID: %x was not found in the model to process S/R notifcation "
                      "[Severe ERROR!]\n",
                      static_cast<void*>(this), unsigned(uid));
    return;
  }
  // The device may not answer yet right after a change.
  Float64 rate = 0.0;
  // Zero means no answer yet. Fifteen readings with 20 ms after each failed one give up after
  // about 300 ms of sleeping.
  for (int i = 0; i < kRateReadings; ++i) {
    rate = VXOGetBoxSampleRate(connection, UInt32(unit->QueryCurrentBoxID()));
    if (rate != 0.0) break;
    vxo::clock::SleepFor(kRateRetryNanos);
  }
  // Without an answer the unit and its graphs keep the rate they had, and clients are not told.
  if (rate == 0.0) return;
  unit->SetSampleRate(rate);
  dprintf_level(4, "VXOSystemModel[%p]: Setting box %x to S/R %g\n", static_cast<void*>(this), unsigned(uid), rate);
  // The graphs keep a rate of their own, so setting the unit's alone would leave the hosted
  // plug-ins at the old one. The broadcast comes after this loop, when unit and graphs agree.
  for (SInt32 i = 0; i < unit->QueryNumberOfProcessingHosts(); ++i) {
    VXOPlugInProcessingHost* host = unit->QueryNthProcessingHost(i);
    if (host == nullptr) continue;
    dprintf_level(4, "\t Setting processor %p to S/R %g\n", static_cast<void*>(host), rate);
    if (host->QueryGraph()) host->QueryGraph()->SetSampleRate(rate);
  }
  BroadcastUnitSRChanged(uid);
}

bool VXOSystemModel::AddUnitToModel(VXOConnection* connection, UInt32 uid) {
  const SInt32 box = VXOGetBoxNumberFromUniqueID(connection, uid);
  KDXVXOBackingData* existing = FindUnit(uid);
  if (box == -1) {
    dprintf_level(0, "VXOSystemModel[%p]: UID: %x was not found in the driver [Severe ERROR!]\n",
                      static_cast<void*>(this), unsigned(uid));
    return false;
  }
  // The box is known already, perhaps through a mapping, so no second unit is made. Its number may
  // have changed, hence the refresh.
  if (existing != nullptr) {
    RefreshCurrentBoxData(connection);
    return false;
  }
  auto* unit = new KDXVXOBackingData(false);
  SInt32 position = fNumUnits;
  // The default is the current count, so a box without a stored position goes to the end.
  QueryPreferenceDefault('bord', position, SInt32(fNumUnits), uid);
  dprintf_level(4, "VXOSystemModel[%p]: adding new unit %p for unknown UID: %x\n", static_cast<void*>(this),
                    static_cast<void*>(unit), unsigned(uid));
  dprintf_level(4, "VXOSystemModel[%p]: initializing new unit %p\n", static_cast<void*>(this),
                    static_cast<void*>(unit));
  const UInt32 boxType = VXOGetBoxType(connection, UInt32(box));
  const bool fixed = VXOQueryMixerSupportsFixedProcessBusses(connection, UInt32(box)) != 0;
  // The window services may be absent; both configuration steps are then skipped and the rest of
  // the set-up still runs.
  VXOConsoleWindowServices* window = VXOQueryConsoleWindowServices();
  if (window) window->InitBoxConfig(long(boxType), *unit);
  // The new unit starts offline and this method never brings it online; that is left to the
  // caller.
  unit->SetOnline(false);
  unit->SetUniqueID(uid);
  unit->SetCurrentBoxID(box);
  unit->SetBoxType(SInt32(boxType));
  if (window) window->InitializeConfigMatrixData(long(boxType), fixed, *unit);
  unit->LoadPathTypeInfoFromDriver();
  unit->SetMixerWidth(SInt32(VXOQueryMixerWidthInChannels(connection, UInt32(box))));
  unit->SetMixerBusses(SInt32(VXOQueryMixerNumBusses(connection, UInt32(box))));
  char name[256] = "", typeName[256] = "";
  UInt32 major = 0, minor = 0, build = 0;
  VXOGetBoxName(connection, UInt32(box), name);
  VXOGetBoxTypeName(connection, UInt32(box), typeName);
  VXOGetBoxFirmware(connection, UInt32(box), &major, &minor, &build);
  dprintf_level(4, "VXOSystemModel[%p]: \tname: %s serial: %d type: %s (%u) firmware: %u.%u.%u\n",
                    static_cast<void*>(this), name, int(VXOGetSerialNumber(connection, UInt32(box))), typeName,
                    unsigned(boxType), unsigned(major), unsigned(minor), unsigned(build));
  // A starting value for the hosts created next, which copy the unit's rate into their graphs.
  // UnitSRChanged below replaces it in both places once the box answers; if it does not, 44100
  // stays.
  unit->SetSampleRate(44100.0);
  CreateProcessingHosts(unit, long(boxType), uid, false);
  fUnits.push_back(unit);
  fNumUnits = SInt32(fUnits.size());
  // The unit is appended first and then moved to its preferred place. A negative stored position
  // becomes 0 and one past the end is clamped by MoveUnit. The order is not saved, because with
  // some boxes still absent it would overwrite the positions the user chose.
  MoveUnit(UInt32(fNumUnits - 1), UInt32(std::max<SInt32>(position, 0)), false);
  UnitSRChanged(connection, uid);
  RefreshCurrentBoxData(connection);
  return true;
}

void VXOSystemModel::CreateProcessingHosts(KDXVXOBackingData* unit, long boxType, UInt32 uid, bool forceCardHost) {
  // Odd types and type 8 get a 065 host. Type 3 passes by its low bit and also takes the TRV2
  // offset below, type 8 passes by the second test and takes neither offset, and type 2 goes
  // straight on to the card check.
  if ((boxType & 1) != 0 || boxType == 8) {
    auto* host = new VXOPlugIn065ProcessingHost(fPlugInEnvironment, uid, 1);
    if (boxType == 3) host->QueryGraph()->SetTRV2Offset(true);
    if (boxType == 5) host->QueryGraph()->SetDKT560Offset(true);
    // The offsets above are set before Initialize so that they are in place when the host starts
    // up.
    const int32_t err = host->Initialize();
    host->QueryGraph()->SetSampleRate(unit->QuerySampleRate());
    // The unit receives the host only when it initialized; otherwise it is deleted here. A failure
    // does not stop the card host below from being tried.
    if (err == 0) {
      unit->AddProcessingHost(host, false);
      dprintf_level(4, "VXOSystemModel[%p]: \t....created 065 host for DSP 1 [UID: %x]\n",
                        static_cast<void*>(this), unsigned(uid));
    } else {
      delete host;
      dprintf_level(0, "VXOSystemModel[%p]: \tfailed creating 065 host for DSP 1 [UID: %x] (err=%d)\n",
                        static_cast<void*>(this), unsigned(uid), int(err));
    }
  }
  // A card type of 0 means none is known yet, so the driver is asked once more and the answer kept
  // in the unit. If it is still 0 there is no card to host. With forceCardHost the check is
  // skipped, and a card host is made whatever the unit says.
  if (!forceCardHost && unit->QueryCardType() == 0) {
    unit->SetCardType(SInt32(VXOQuery7kCardType(nullptr, UInt32(unit->QueryCurrentBoxID()))));
    if (unit->QueryCardType() == 0) return;
  }
  auto* card = new VXOPlugIn36xProcessingHost(fPlugInEnvironment, uid, 0);
  const int32_t err = card->Initialize();
  card->QueryGraph()->SetSampleRate(unit->QuerySampleRate());
  if (err == 0) {
    unit->AddProcessingHost(card, true);
    dprintf_level(4, "VXOSystemModel[%p]: \t....created 36x host for 7kCard [UID: %x]\n",
                      static_cast<void*>(this), unsigned(uid));
  } else {
    delete card;
    dprintf_level(0, "VXOSystemModel[%p]: \tfailed creating 36x host for 7kCard [UID: %x] (err=%d)\n",
                      static_cast<void*>(this), unsigned(uid), int(err));
  }
}

// ---- offline boxes

void VXOSystemModel::RememberOfflineBox(KDXVXOBackingData* unit) {
  // Does nothing if the ID already resolves to a unit, so the same box cannot be listed twice.
  if (unit == nullptr || FindUnit(unit->QueryUniqueID()) != nullptr) return;
  const UInt32 uid = unit->QueryUniqueID();
  // The unit returns at the end of the list, not at its former place. It must be in the list
  // before UnitSRChanged, which finds it by ID.
  fUnits.push_back(unit);
  fNumUnits = SInt32(fUnits.size());
  UnitSRChanged(nullptr, uid);
  RefreshCurrentBoxData(nullptr);
  BroadcastUnitAdded(uid);
}

void VXOSystemModel::ForgetOfflineBox(UInt32 index, bool deleteReferences) {
  // Online boxes cannot be forgotten, which lets ForgetAllOfflineBoxes simply try each index.
  if (index >= UInt32(fNumUnits) || fUnits[index]->QueryIsOnline()) return;
  KDXVXOBackingData* unit = fUnits[index];
  const bool referenced = mMixerModel && mMixerModel->QueryDoesReferenceUnit(unit);
  // A box the mixer still uses stays unless the caller agreed to lose those mixer elements. The
  // check precedes the deferral and the undo group, so a refusal leaves neither open.
  if (referenced && !deleteReferences) return;
  // Holds back the state push until the box and its mixer elements are both gone, so that no
  // half-finished state is sent. The matching release is at the end; any early return added in
  // between would leave pushes deferred for good.
  DeferSystemModelAutoSave();
  KDXUndoManager* undo = QueryUndoManager();
  undo->BeginUndoGroup();
  // Done inside the undo group and while the unit is still in the list, so that undo steps
  // recorded for the mixer elements belong with the step for the box.
  if (referenced) mMixerModel->DeleteElementsThatReferenceUnit(unit);
  fUnits.erase(fUnits.begin() + index);
  fNumUnits = SInt32(fUnits.size());
  RefreshCurrentBoxData(nullptr);
  if (deleteReferences) SyncAllViews();
  if (VXOMonitorControllerServices* monitor = VXOQueryMonitorControllerServices())
    monitor->MonitorControllerDeleted(unit->QueryMonitorController());
  BroadcastUnitRemoved(unit->QueryUniqueID());
  // The unit is taken off the list but not deleted: the undo command keeps the pointer and hands
  // it back to RememberOfflineBox.
  undo->AddUndoCommand(new KDXUndoForgetOfflineBox(unit, false));
  undo->EndUndoGroup();
  ReleaseSystemModelAutoSave();
}

void VXOSystemModel::ForgetAllOfflineBoxes(bool deleteReferences) {
  KDXUndoManager* undo = QueryUndoManager();
  undo->BeginUndoGroup();
  // Counts down because forgetting a unit shifts the later ones. With offline boxes at 1 and 2,
  // counting up would remove 1, move the other into its place and step past it. The outer undo
  // group makes it all one step for the user.
  for (SInt32 i = fNumUnits - 1; i >= 0; --i) ForgetOfflineBox(UInt32(i), deleteReferences);
  undo->EndUndoGroup();
}

void VXOSystemModel::ForceAllUnitsOffline() {
  for (KDXVXOBackingData* unit : fUnits) {
    // The status must be saved before the unit goes offline. Calling this twice without a restore
    // between overwrites the remembered status, and RestoreAllUnitsOnlineStatus then no longer
    // knows which boxes were online.
    unit->SetSavedOnline(unit->QueryIsOnline());
    unit->BringOffline();
  }
}

void VXOSystemModel::RestoreAllUnitsOnlineStatus() {
  for (KDXVXOBackingData* unit : fUnits)
    if (unit->QuerySavedOnline()) unit->BringOnline();
}

KDXUndoForgetOfflineBox::KDXUndoForgetOfflineBox(KDXVXOBackingData* unit, bool redo)
    : KDXCommand(unit), fRedo(redo), fUnit(unit) {}

void KDXUndoForgetOfflineBox::Perform(KDXUndoManager* manager) {
  if (gVXOSystemModel == nullptr) return;
  if (!fRedo) {
    gVXOSystemModel->RememberOfflineBox(fUnit);
    // RememberOfflineBox records no undo step itself, so the redo step is added here.
    if (manager) manager->AddUndoCommand(new KDXUndoForgetOfflineBox(fUnit, true));
  } else {
    // Forgetting records its own undo step.
    const SInt32 index = gVXOSystemModel->FindUnitIndexInModel(fUnit->QueryUniqueID());
    // The index is looked up afresh because the unit came back at the end of the list, and other
    // units may have moved since.
    if (index >= 0) gVXOSystemModel->ForgetOfflineBox(UInt32(index), false);
  }
}

void KDXUndoForgetOfflineBox::QueryMenuDescription(KDXString& d) { d = "Forget Offline Box"; }
void KDXUndoForgetOfflineBox::QueryRedoMenuDescription(KDXString& d) { d = "Forget Offline Box"; }
void KDXUndoForgetOfflineBox::Print() {
  std::fprintf(stderr, "KDXUndoForgetOfflineBox object:%p\n", static_cast<void*>(fUnit));
}

// ---- hosts and graphs

long VXOSystemModel::QueryNumberOfProcessingHosts() const {
  long n = 0;
  for (KDXVXOBackingData* unit : fUnits) n += unit->QueryNumberOfProcessingHosts();
  return n;
}

VXOPlugInProcessingHost* VXOSystemModel::QueryNthProcessingHost(long n) const {
  // The index runs across all units in list order. With units holding 2, 1 and 2 hosts, n = 3
  // becomes 1 after the first unit and 0 after the second, which picks the third unit's first
  // host. MoveUnit therefore changes which host an index names.
  if (n < 0) return nullptr;
  for (KDXVXOBackingData* unit : fUnits) {
    const long count = unit->QueryNumberOfProcessingHosts();
    if (n < count) return unit->QueryNthProcessingHost(SInt32(n));
    n -= count;
  }
  return nullptr;
}

void VXOSystemModel::AccumulateChangesForAllGraphs() {
  for (KDXVXOBackingData* unit : fUnits) unit->AccumulateChangesForAllGraphs();
}
void VXOSystemModel::FlushChangesForAllGraphs() {
  for (KDXVXOBackingData* unit : fUnits) unit->FlushChangesForAllGraphs();
}

// ---- polling, mixer, monitor controllers

void VXOSystemModel::PollAllBoxData() {
  for (KDXVXOBackingData* unit : fUnits)
    if (unit->QueryIsOnline()) unit->PollBoxData();
}

void VXOSystemModel::RefreshAllBoxMeters() {
  // Polling comes first so that the mixer's meters are refreshed after the boxes have been read.
  PollAllBoxData();
  if (mMixerModel) mMixerModel->RefreshAllMeterData();
}

void VXOSystemModel::ClearMixerConfig() {
  delete mMixerModel;
  mMixerModel = new VXOAbstractMixer;
  // Steps recorded against the deleted mixer must not be performed on the new one. The member is
  // used directly so that no undo manager is made just to be emptied.
  if (fUndoManager) fUndoManager->ClearStacks();
  // The monitor controllers are brought in step with the new mixer, since their inputs were last
  // synced with the one just deleted.
  for (KDXVXOBackingData* unit : fUnits)
    if (unit->QueryMonitorController()) unit->QueryMonitorController()->SyncInputsWithMixerModel(mMixerModel);
}

void VXOSystemModel::SyncMonitorControllersToMixer() {
  if (mMixerModel == nullptr) return;
  for (KDXVXOBackingData* unit : fUnits)
    if (unit->QueryMonitorController()) unit->QueryMonitorController()->SyncInputsWithMixerModel(mMixerModel);
}

void VXOSystemModel::ConfigureAllMonitorControllers() {
  // The flag suppresses the input sync as well as the configuration. SyncMonitorControllersToMixer
  // ignores it and does the sync alone.
  if (fSuppressMonitorConfiguration) return;
  for (KDXVXOBackingData* unit : fUnits) {
    VXOModelMonitorController* controller = unit->QueryMonitorController();
    if (controller == nullptr) continue;
    controller->SyncInputsWithMixerModel(mMixerModel);
    controller->ConfigureMonitor();
  }
}

// The mixer and send windows follow the model by their own work; there are
// none to bring in step here.
void VXOSystemModel::SyncAllViews() {}

// ---- dirty mark and state push

void VXOSystemModel::SetSystemModelDirty() {
  // What a stream's check reads is scratch: nothing of the console changed.
  if (fArchiveScratchUnits != nullptr) return;
  // The document and the model's own flag are marked even when the push is suppressed or deferred;
  // those two settings govern the boxes, not the file.
  if (fSystemDocument) fSystemDocument->MarkDocumentDirty();
  fDirty = true;
  if (fAutoSaveDeferCount == 0) {
    if (!fSuppressStatePush) {
      // Each change restarts the delay, so a burst gives one push: changes at 0, 0.4 and 0.9 s are
      // sent together at 1.9 s.
      fStatePushTimer->Reschedule(kStatePushDelay);
      fStatePushArmed = true;
    }
  } else {
    // The timer is left alone while a deferral is open; the note makes the last release arm it.
    fAutoSavePending = true;
  }
}

void VXOSystemModel::SetSystemModelClean() {
  // Clean concerns the document. A push already armed stays armed, because the boxes may still
  // need the state.
  if (fSystemDocument) fSystemDocument->MarkDocumentClean();
  fDirty = false;
}

// Deferrals nest and each needs its own release. With two open, the first release brings the count
// to 1 and does nothing more; the second reaches 0 and starts the delay if a change came in
// meanwhile.
void VXOSystemModel::DeferSystemModelAutoSave() { ++fAutoSaveDeferCount; }

void VXOSystemModel::ReleaseSystemModelAutoSave() {
  --fAutoSaveDeferCount;
  if (fAutoSaveDeferCount == 0 && fAutoSavePending) {
    fStatePushTimer->Reschedule(kStatePushDelay);
    fStatePushArmed = true;
  }
}

void VXOSystemModel::CancelDefereredSystemStateSave() {
  fStatePushTimer->Cancel();
  fStatePushArmed = false;
}

void VXOSystemModel::PushPendingStateToBoxes() {
  // Covers both ways a push can be waiting: the timer is running, or a change was noted under a
  // deferral that is still open. The timer is cancelled so that it does not push again after this.
  if (fStatePushArmed || (fAutoSavePending && fAutoSaveDeferCount > 0)) {
    fStatePushTimer->Cancel();
    SaveStateToBoxes(nullptr);
    return;
  }
  // Boxes not reconciled yet keep their own state.
  if (fSystemStateTimestamp == 0) return;
  // A change that marked nothing still reaches the boxes: whatever differs
  // from the last push is pushed.
  std::vector<UInt32> block;
  // The comparison avoids rewriting boxes that already hold this state. If the snapshot cannot be
  // built, nothing is written.
  if (BuildStateSnapshot(&block) && block != fLastPushedSnapshot) WriteStateSnapshot(nullptr, block);
}

// SaveStateToBoxes: VXOSystemModelState.cpp.

// ---- the hosts' model services

const char* VXOSystemModel::InputPathName(UInt32 uid, int32_t n, bool hardware) {
  KDXVXOBackingData* unit = FindUnit(uid);
  // The range check must precede the tuple lookup, which indexes the vector unchecked. An unknown
  // box or path answers null, so callers need to allow for that.
  if (unit == nullptr || n < 0 || n >= unit->QueryNumberOfInputPaths()) return nullptr;
  const KDXPortPathTuple* t = unit->QueryState().inputTuples[size_t(n)].get();
  // The condition reads as (hardware or no user name): the hardware name is used when asked for
  // and also stands in when the user gave none. No copy of the text is made here.
  const KDXString* name = hardware || t->fUserName == nullptr ? t->fHardwareName : t->fUserName;
  return name ? name->GetStorage() : nullptr;
}

const char* VXOSystemModel::OutputPathName(UInt32 uid, int32_t n, bool hardware) {
  KDXVXOBackingData* unit = FindUnit(uid);
  if (unit == nullptr || n < 0 || n >= unit->QueryNumberOfOutputPaths()) return nullptr;
  const KDXPortPathTuple* t = unit->QueryState().outputTuples[size_t(n)].get();
  const KDXString* name = hardware || t->fUserName == nullptr ? t->fHardwareName : t->fUserName;
  return name ? name->GetStorage() : nullptr;
}

const char* VXOSystemModel::MixBusName(UInt32 uid, int32_t n) {
  KDXVXOBackingData* unit = FindUnit(uid);
  if (unit == nullptr || n < 0 || n >= unit->QueryNumberOfMixBusses()) return nullptr;
  const KDXPortPathTuple* t = unit->QueryState().mixBusTuples[size_t(n)].get();
  // There is no hardware choice for mix busses: the user's name wins and the hardware name is the
  // fallback. ProcessingPathName follows the same rule.
  const KDXString* name = t->fUserName ? t->fUserName : t->fHardwareName;
  return name ? name->GetStorage() : nullptr;
}

const char* VXOSystemModel::ProcessingPathName(UInt32 uid, int32_t n) {
  KDXVXOBackingData* unit = FindUnit(uid);
  if (unit == nullptr || n < 0 || n >= unit->QueryNumberOfProcessingPaths()) return nullptr;
  const KDXPortPathTuple* t = unit->QueryState().processingTuples[size_t(n)].get();
  const KDXString* name = t->fUserName ? t->fUserName : t->fHardwareName;
  return name ? name->GetStorage() : nullptr;
}
