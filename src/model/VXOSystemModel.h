// The one model of every box the console knows: the units (one
// KDXVXOBackingData per box, connected or remembered offline) in the user's
// order, the mapping of box IDs named in stored states to connected boxes,
// the queue of boxes just announced, the mixer model, the plug-in
// environment, the undo manager and notification centre, the state push
// and unit-added timers and the flags that govern the push. Observers are
// VXOSystemModelClients. Made once by main before the box access library
// starts; reached through gVXOSystemModel. Main thread only; no locks.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "framework/KDXTimer.h"
#include "framework/KDXUndoManager.h"
#include "hosting/VXOHostModelServices.h"
#include "model/VXOSystemModelBoxEvents.h"
#include "platform/core/CoreTypes.h"

struct FSSpec;
class KDXNotificationCenter;
class KDXString;
class KDXVXOBackingData;
class QVArchiver;
class QVMemoryStream;
class QVStream;
class VXOAbstractMixer;
class VXOChannelRefModel;
class VXOPlugInEnvironment;
class VXOPlugInProcessingHost;
class VXOStateWindowServices;
class VXOSystemDocument;
struct VXOConnection;

class VXOSystemModelClient {
 public:
  VXOSystemModelClient();           // registers with gVXOSystemModel when it exists
  virtual ~VXOSystemModelClient();  // and leaves it
  virtual void UnitRemoved(UInt32 uniqueID) = 0;
  virtual void UnitAdded(UInt32 uniqueID) = 0;
  virtual void UnitSRChanged(UInt32 uniqueID) = 0;
};

class VXOSystemModelStatePushTimer : public KDXCarbonEventTimer {
 public:
  VXOSystemModelStatePushTimer() : KDXCarbonEventTimer(-1.0, 0.0) {}
  void HandleTimerEvent() override;
};

class VXOSystemModelProcessUnitAddedQueueTimer : public KDXCarbonEventTimer {
 public:
  VXOSystemModelProcessUnitAddedQueueTimer() : KDXCarbonEventTimer(-1.0, 0.0) {}
  void HandleTimerEvent() override;
};

struct VXOBoxUIDMapping {
  UInt32 fStoredUID;
  UInt32 fConnectedUID;
};

class VXOSystemModel : public VXOSystemModelBoxEvents, public VXOHostModelServices {
 public:
  struct UnitAddedInfo {
    VXOConnection* fConnection;
    UInt32 fUniqueID;
    bool fIsNew;
  };

  // Stores itself in gVXOSystemModel and serves the hosts' model services.
  VXOSystemModel();
  // Units are not deleted (their undo steps may hold them).
  ~VXOSystemModel() override;

  VXOPlugInEnvironment* QueryPlugInEnvironment() const { return fPlugInEnvironment; }
  VXOAbstractMixer* QueryMixerModel() const { return mMixerModel; }
  // Made on first use; every call makes it the current undo target.
  KDXUndoManager* QueryUndoManager();
  KDXNotificationCenter* QueryNotificationCenter();
  void SetSystemDocument(VXOSystemDocument* document) { fSystemDocument = document; }
  VXOSystemDocument* QuerySystemDocument() const { return fSystemDocument; }

  // Units and order.
  UInt32 GetNumberOfUnits() const { return UInt32(fUnits.size()); }
  KDXVXOBackingData* GetUnit(UInt32 index) const;
  UInt32 FindMapping(UInt32 uid) const;
  KDXVXOBackingData* FindUnit(UInt32 uid) const;
  SInt32 FindUnitIndexInModel(UInt32 uid) const;
  SInt32 FindUnitIndexInModelFromBoxNum(UInt32 boxNumber) const;
  bool HasAnOnlineUnit() const;
  bool HasA7kUnit();
  void MoveUnit(UInt32 from, UInt32 to, bool savePreferredOrder);
  void WritePreferredUnitOrder();
  void RefreshCurrentBoxData(VXOConnection* connection);

  // Box ID mapping.
  void AddMappingForBox(UInt32 storedUID, UInt32 connectedUID);
  void RemoveMappingForBox(UInt32 storedUID);
  bool NeedsMapping(long count, const UInt32* storedUIDs) const;
  // A new array (the caller frees it with delete[]).
  UInt32* BuildTargetListForMapping(UInt32, long count, const UInt32* storedUIDs, long& targetCount) const;

  // Clients.
  void AddClient(VXOSystemModelClient* client) { fClients.push_back(client); }
  void RemoveClient(VXOSystemModelClient* client);
  void BroadcastUnitAdded(UInt32 uid);
  void BroadcastUnitRemoved(UInt32 uid);
  void BroadcastUnitSRChanged(UInt32 uid);

  // Box events (main thread).
  void UnitAdded(VXOConnection* connection, uint32_t uid) override;
  void UnitRemoved(VXOConnection* connection, uint32_t uid) override;
  void UnitSRChanged(VXOConnection* connection, uint32_t uid) override;
  void QueueUnitAdded(VXOConnection* connection, UInt32 uid, bool isNew);
  void ProcessUnitAddedQueue();
  // True when it made a new unit.
  bool AddUnitToModel(VXOConnection* connection, UInt32 uid);
  void CreateProcessingHosts(KDXVXOBackingData* unit, long boxType, UInt32 uid, bool forceCardHost);
  // Whether every attached box of a unit holds a snapshot of one stamp
  // (true when none answers).
  bool CheckIfHardwareTimestampsAreConsistent();
  // The Monitor bus with a strip per input; nothing for box types without
  // the output-path lists.
  void ApplyFactoryDefaultStateToUnit(KDXVXOBackingData* unit);

  // Offline boxes.
  void RememberOfflineBox(KDXVXOBackingData* unit);
  void ForgetOfflineBox(UInt32 index, bool deleteReferences);
  void ForgetAllOfflineBoxes(bool deleteReferences);
  void ForceAllUnitsOffline();
  void RestoreAllUnitsOnlineStatus();

  // Processing hosts and graphs.
  long QueryNumberOfProcessingHosts() const;
  VXOPlugInProcessingHost* QueryNthProcessingHost(long n) const;
  void AccumulateChangesForAllGraphs();
  void FlushChangesForAllGraphs();

  // Polling, mixer and monitor controllers.
  void PollAllBoxData();
  void RefreshAllBoxMeters();
  void ClearMixerConfig();
  void SyncMonitorControllersToMixer();
  void ConfigureAllMonitorControllers();
  void SyncAllViews();
  void SetSuppressMonitorConfiguration(bool on) { fSuppressMonitorConfiguration = on; }

  // Dirty mark and the automatic state push.
  void SetSystemModelDirty();
  void SetSystemModelClean();
  bool QuerySystemModelDirty() const { return fDirty; }
  void DeferSystemModelAutoSave();
  void ReleaseSystemModelAutoSave();
  void CancelDefereredSystemStateSave();
  // A push still waiting for its timer (or for the deferral's release) is
  // written now: the quit leaves the boxes holding the state it saves.
  void PushPendingStateToBoxes();
  void SetSuppressStatePush(bool on) { fSuppressStatePush = on; }
  bool QuerySuppressStatePush() const { return fSuppressStatePush; }
  // The console state into every box (or the one given), as a compressed
  // snapshot; the stamp moves only when some box took it.
  void SaveStateToBoxes(KDXVXOBackingData* only);
  // The compressed snapshot of the console state; false when it cannot be made.
  bool BuildStateSnapshot(std::vector<UInt32>* block);
  void WriteStateSnapshot(KDXVXOBackingData* only, const std::vector<UInt32>& block);

  // The whole-console state stream (VXOSystemModelState.cpp).
  bool WriteModelToStream(QVStream& stream, bool markClean, bool includeDSPLayout);
  // Checks the whole stream first and applies it only when it is sound:
  // false, with units and mixer as they were, when it is not.
  bool ReadModelFromStream(QVStream& stream, bool assertState);
  // The unique IDs a stream names (new[]; the caller frees it), or null;
  // the stream's position does not move.
  UInt32* ScanStreamForUnits(QVStream& stream, long& count);
  bool ReadStateFromBox(KDXVXOBackingData* unit, long lengthInQuadlets);
  bool ApplyLastReadBoxState(UInt64 timestamp);
  // ---- the stream's mixer configuration section (VXOSystemModelState.cpp)
  // Nothing for a null stream; false when the archive could not be written.
  bool SaveMixerConfig(QVStream* stream, bool includeDSPLayout);
  void SaveMixerConfig(QVArchiver& archiver);
  // Throws the archiver's exceptions; invalidArchive for a bad DSP layout
  // group or a stored unit ID without a unit.
  void LoadMixerConfig(QVArchiver& archiver);
  UInt32 ArchiveUIDForUnit(QVArchiver& archiver, int i);
  long ArchiveUnitReferences(QVArchiver& archiver);
  void ArchiveUnitProcessingHosts(QVArchiver& archiver, long count);
  // ---- state files and the boxes' start-up state (VXOSystemModelFiles.cpp)
  void WriteModelToPrefsFiles();
  OSErr BuildModelStateSpec2(UInt32 uid, FSSpec& spec);
  OSErr OpenOrCreateStateFileFD(FSSpec& spec, short& fd);
  // The boxes' stand-alone start-up state into flash file 0 of each ('ssBs').
  void SavePersistentSystemState(VXOConnection* connection);
  // ---- end of the state section

  // Start-up and reconciliation flags.
  void SetCurrentStateWasAutoloaded(bool autoloaded) { fCurrentStateWasAutoloaded = autoloaded; }
  bool QueryCurrentStateWasAutoloaded() const { return fCurrentStateWasAutoloaded; }
  void AutoChooseConsoleStateForConsoleSync() { fAutoChooseConsoleState = true; }
  UInt64 QuerySystemStateTimestamp() const { return fSystemStateTimestamp; }
  bool QueryFactoryDefaultStateLoaded() const { return fFactoryDefaultStateLoaded; }
  // An old mixer configuration ('<QVA' or 'MXCF'); 0 done.
  SInt16 LoadOldMixerConfigFile(const FSSpec& file);
  // The version of the mixer configuration section this console writes.
  SInt32 QueryArchiveVersion() const { return mArchiveVersion; }

  // The hosts' model services.
  const char* InputPathName(UInt32 uniqueID, int32_t n, bool hardwareName) override;
  const char* OutputPathName(UInt32 uniqueID, int32_t n, bool hardwareName) override;
  const char* MixBusName(UInt32 uniqueID, int32_t n) override;
  const char* ProcessingPathName(UInt32 uniqueID, int32_t n) override;
  void ConsoleStateChanged() override { SetSystemModelDirty(); }

 private:
  bool fDirty = false;
  SInt32 mArchiveVersion = 3;
  // The units as the channel references reach them; installed while the
  // model lives.
  VXOChannelRefModel* fChannelRefs = nullptr;
  VXOPlugInEnvironment* fPlugInEnvironment;
  SInt32 fNumUnits = 0;
  std::vector<KDXVXOBackingData*> fUnits;
  std::vector<VXOSystemModelClient*> fClients;
  VXOAbstractMixer* mMixerModel;
  KDXUndoManager* fUndoManager = nullptr;
  KDXNotificationCenter* fNotificationCenter = nullptr;
  VXOSystemDocument* fSystemDocument = nullptr;
  VXOSystemModelStatePushTimer* fStatePushTimer;
  QVMemoryStream* fLastReadBoxState = nullptr;
  VXOSystemModelProcessUnitAddedQueueTimer* fUnitAddedTimer;
  std::vector<VXOBoxUIDMapping> fBoxUIDMappings;
  bool fSuppressMonitorConfiguration = false;
  bool fSuppressStatePush = false;
  UInt64 fSystemStateTimestamp = 0;
  bool fFactoryDefaultStateLoaded = false;
  SInt32 fAutoSaveDeferCount = 0;
  bool fAutoSavePending = false;
  bool fStatePushArmed = false;  // the push timer runs towards a push
  std::vector<UInt32> fLastPushedSnapshot;  // what the last push to every box wrote
  std::vector<UnitAddedInfo> fUnitAddedQueue;
  bool fCurrentStateWasAutoloaded = false;
  bool fAutoChooseConsoleState = false;
  // A pass never runs inside itself: boxes announced while one asks wait
  // here for a pass of their own (VXOSystemModelArrival.cpp).
  bool fUnitAddedPassRunning = false;
  std::vector<UnitAddedInfo> fUnitAddedHeld;

  // ---- state stream internals (VXOSystemModelState.cpp)
  struct RecordInfo {
    UInt32 uid;
    SInt32 boxType, cardType;
    bool fixedProcessBusses;
  };
  bool CheckModelStream(QVStream& stream, std::vector<RecordInfo>* records);
  KDXVXOBackingData* NewOfflineUnitForRecord(const RecordInfo& record);
  void ArchiveDSPLayout(QVArchiver& archiver, long version);
  KDXVXOBackingData* ArchiveUnit(UInt32 uid);
  bool ProcessingHostsCanBeRemade() const;
  void SaveWindowLayout(QVArchiver& archiver);
  void LoadWindowLayout(QVArchiver& archiver, VXOStateWindowServices& windows);
  // While a stream is checked: the scratch units the archive's IDs name.
  std::vector<KDXVXOBackingData*>* fArchiveScratchUnits = nullptr;
  std::string fLoadedStateName;
  // ---- end of the state stream internals
};

extern VXOSystemModel* gVXOSystemModel;

// A change of the console state by the user or by the box itself (not the
// console's own echo of what it sent or loaded): the model is marked dirty
// and the push into the boxes re-armed. Nothing before the model exists.
void VXOMarkConsoleStateChanged();

// The mixer's undo steps go to the system model's undo manager.
KDXUndoManager* QueryMixerUndoManager();
// The mixer's notices ('bDEL' and its bus when a bus goes) go out on the
// system model's notification centre.
KDXNotificationCenter* QueryMixerNotificationCenter();

class KDXUndoForgetOfflineBox : public KDXCommand {
 public:
  KDXUndoForgetOfflineBox(KDXVXOBackingData* unit, bool redo);
  void Perform(KDXUndoManager* manager) override;
  void QueryMenuDescription(KDXString& description) override;
  void QueryRedoMenuDescription(KDXString& description) override;
  void Print() override;

 private:
  bool fRedo;
  KDXVXOBackingData* fUnit;
};
