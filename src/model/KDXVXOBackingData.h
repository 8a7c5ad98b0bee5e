// The console's state of one box: identity, paths with their path types,
// names and knob limits, the analog controls, pair links, hardware mixes,
// output patchbay, routing-matrix path lists, digital switches, the box's
// DSP processing hosts, monitor controller, MIDI endpoints and meters. One
// exists for every box the system model knows, connected or offline. Every
// setter stores the value and sends it through the box access library (only
// the stored value changes while the box is offline); input paths, preamp
// gains, phantom power and names are announced on the box's notification
// centre (messages 0 to 7 below). The stored fields are a
// KDXVXOBackingDataState, so that the per-box state record reads and writes
// them. Main thread only, but for the MIDI destination's read procedure.
#pragma once

#include <atomic>
#include <cstdarg>
#include <cstdint>
#include <vector>

#include "boxaccess/VXOAnalogControls.h"
#include "boxaccess/VXOMeters.h"
#include "framework/KDXIdleTask.h"
#include "framework/KDXNotificationCenter.h"
#include "framework/KDXUndoManager.h"
#include "hosting/VXOHostModelServices.h"
#include "model/KDXVXOBackingDataState.h"

class KDXString;
class QVArchiver;
class QVStream;
class VXOPlugInProcessingHost;
class VXOModelMonitorController;

// Messages on a box's notification centre.
enum : int32_t {
  kKDXInputPathChanged = 0,        // input index, path (s32)
  kKDXPreampGainChanged = 1,       // input index, gain (f64)
  kKDXPhantomSwitchChanged = 2,    // input index, state (s32)
  kKDXInputNameChanged = 3,        // input index
  kKDXOutputNameChanged = 4,       // output index
  kKDXOutputGainChanged = 5,       // output index, gain (f64)
  kKDXCansGainChanged = 6,         // 0, headphone gain (f64)
  kKDXIRCommandReceived = 7,       // code, box unique ID (u32)
};

constexpr int kKDXInputMeters = 52;
constexpr int kKDXOutputMeters = 36;
constexpr int kKDXMaxOutputGainChannels = int(kVXOMaxAnalogOutputs);  // 8 outputs and the headphones
constexpr int kKDXMaxPreampChannels = kKDXControlBlocks;

// The hosts refer to it in their archives as their VXOHostBoxData (its only
// base, so both name it by one address).
class KDXVXOBackingData : public VXOHostBoxData {
 public:
  // With pathTables the offline path tables of box type 0 are loaded (the
  // console window's stand-by object). Starts offline, not configured.
  explicit KDXVXOBackingData(bool pathTables);
  // Disposes the MIDI endpoints and deletes the centre, the monitor
  // controller and every processing host (taken offline first).
  ~KDXVXOBackingData() override;
  KDXVXOBackingData(const KDXVXOBackingData&) = delete;
  KDXVXOBackingData& operator=(const KDXVXOBackingData&) = delete;

  virtual const char* GetFactoryName() const { return "KDXVXOBackingData"; }
  virtual long GetArchiveVersionNumber() const { return 1; }
  // Only an archive with DSP layout data carries the processing hosts.
  virtual void ArchiveWith(QVArchiver* archiver, long version);
  void ArchiveProcessingHostsWith(QVArchiver* archiver);

  // Identity and status.
  UInt32 QueryUniqueID() const { return fState.uniqueID; }
  UInt32 QueryBoxSerialNumber() const { return fState.uniqueID & 0xFFFFFF; }
  SInt32 QueryCurrentBoxID() const { return fBoxNumber; }
  bool QueryIsOnline() const { return fOnline; }
  SInt32 QueryBoxType() const { return fState.boxType; }
  void SetUniqueID(UInt32 uid) { fState.uniqueID = uid; }
  void SetCurrentBoxID(SInt32 box) { fBoxNumber = box; }
  void SetOnline(bool online) { fOnline = online; }
  void SetBoxType(SInt32 type) { fState.boxType = type; }
  bool QueryConfigurationInitialised() const { return fConfigured; }
  void SetConfigurationInitialised(bool on) { fConfigured = on; }
  bool QuerySavedOnline() const { return fSavedOnline; }
  void SetSavedOnline(bool on) { fSavedOnline = on; }
  Float64 QuerySampleRate() const { return fState.sampleRate; }
  void SetSampleRate(Float64 rate) { fState.sampleRate = rate; }
  SInt32 QueryCardType() const { return fState.cardType; }
  void SetCardType(SInt32 type) { fState.cardType = type; }
  // Bounded by the hardware mix tables (54 inputs, 16 busses).
  SInt32 QueryMixerWidth() const { return fMixerWidth; }
  SInt32 QueryMixerBusses() const { return fMixerBusses; }
  void SetMixerWidth(SInt32 width);
  void SetMixerBusses(SInt32 busses);

  void QueryBoxName(char* buffer) const;    // "OFFLINE " in front while offline
  void QueryModelName(char* buffer) const;
  void QueryExportName(char* buffer) const;
  bool QuerySupportsReset() const;
  SInt32 QueryHas7kCard();                   // the cached card type, asked while 0
  bool QueryHas7kAdatCard() { return QueryHas7kCard() == 1; }
  SInt32 QueryNumberOfSupportedSampleRates() const;
  static Float64 QueryNthSupportedSampleRate(SInt32 n);
  SInt32 QueryNumberOfClockSources() const;
  void QueryNthClockSourceName(SInt32 n, char* name) const;

  // Paths, path types and names; an index out of range gives the fallback.
  SInt32 QueryNumberOfInputPaths() const;
  SInt32 QueryNumberOfOutputPaths() const { return SInt32(fState.outputTuples.size()); }
  SInt32 QueryNumberOfMixBusses() const { return SInt32(fState.mixBusTuples.size()); }
  SInt32 QueryNumberOfProcessingPaths() const { return SInt32(fState.processingTuples.size()); }
  KDXAudioPathType QueryInputPathType(SInt32 n) const;   // 13 out of range
  KDXAudioPathType QueryOutputPathType(SInt32 n) const;  // 13 out of range
  KDXString& QueryNthInputPathHardwareName(SInt32 n, KDXString& name) const;
  KDXString& QueryNthInputPathUserName(SInt32 n, KDXString& name) const;
  KDXString& QueryNthOutputPathHardwareName(SInt32 n, KDXString& name) const;
  KDXString& QueryNthOutputPathUserName(SInt32 n, KDXString& name) const;
  SInt32 QueryNthInputUbergraphSource(SInt32 n) const;   // 0 out of range
  KDXBitVector* QueryNthMixerBitmap(SInt32 m) const;      // null out of range
  SInt32 QueryNthNumInputPathIndicies(SInt32 c) const;
  SInt32 QueryNthNumOutputPathIndicies(SInt32 c) const;
  SInt32 QueryNthInputPathTypeForIndex(SInt32 c, SInt32 p) const;   // -1 out of range
  SInt32 QueryNthOutputPathTypeForIndex(SInt32 c, SInt32 p) const;  // -1 out of range
  const char* QueryNthInputPathTypeName(SInt32 t) const;            // null out of range
  const char* QueryNthOutputPathTypeName(SInt32 t) const;
  void QueryNthInputPathTypeKnobLimits(SInt32 t, VXOKnobLimitsTuple* limits) const;
  void QueryNthOutputPathTypeKnobLimits(SInt32 t, VXOKnobLimitsTuple* limits) const;
  void QueryNthInputKnobLimits(SInt32 c, VXOKnobLimitsTuple* limits) const;
  void QueryNthOutputKnobLimits(SInt32 c, VXOKnobLimitsTuple* limits) const;
  SInt32 QueryNumberOfPreampChannels() const { return SInt32(fInputTypes.size()); }
  SInt32 QueryNumberOfOutputGainChannels() const { return SInt32(fOutputTypes.size()); }
  void LoadPathTypeInfoFromDriver();
  void LoadPathTypeInfoForBoxType(SInt32 type);

  // Controls.
  void SetNthInputPath(SInt32 c, SInt32 type);
  SInt32 GetNthInputPath(SInt32 c) const;
  // -1 when the channel has no valid path type; else 0 once the I/O gains
  // are unlocked (the library then sends the held analog state).
  SInt32 SetNthPreampGain(SInt32 c, Float64 gain);
  Float64 GetNthPreampGain(SInt32 c) const;
  void SetNthPhantomSwitch(SInt32 c, SInt32 state);
  SInt32 GetNthPhantomSwitch(SInt32 c) const;
  void SetNthOutputPath(SInt32 c, SInt32 type);
  void SetNthInputPathUserName(SInt32 c, const KDXString& name);   // undoable
  void SetNthOutputPathUserName(SInt32 c, const KDXString& name);  // undoable
  void ResetInputNames();
  void ResetOutputNames();
  void SetInLink(SInt32 pair, bool on);
  void SetOutLink(SInt32 pair, bool on);
  bool QueryInLink(SInt32 pair) const { return pair >= 0 && pair < 4 && fState.inputPairLinks[pair] != 0; }
  bool QueryOutLink(SInt32 pair) const { return pair >= 0 && pair < 4 && fState.outputPairLinks[pair] != 0; }
  void SetUsesFirewireReturn(SInt32 on);
  void SetUsesOptoSpdifInput(SInt32 on);
  void SetUsesOptoSpdifOutput(SInt32 on);
  SInt32 QueryUsesFirewireReturn() const { return fState.firewireReturn; }
  SInt32 QueryUsesOptoSpdifInput() const { return fState.optoSpdifInput; }
  SInt32 QueryUsesOptoSpdifOutput() const { return fState.optoSpdifOutput; }
  bool QueryHeadphoneUnderMonitorControl() const { return fHeadphoneUnderMonitorControl; }
  void SetHeadphoneUnderMonitorControl(bool on) { fHeadphoneUnderMonitorControl = on; }

  // The whole state to the box; with graphs also every host's graph.
  void AssertState(bool graphs);
  void AssertInputChannelState(SInt32 c);
  void AssertOutputChannelState(SInt32 c);
  void AssertHeadphoneState();
  void AssertPatchPointState(SInt32 n);
  void AssertMixBusState(SInt32 m);
  // Tells the box library's mirror the stored mixes without sending them,
  // for a box whose state came from the box itself: the library's mirror
  // starts from its own values, and a later mute, solo or pan works from
  // the mirror, so it must hold what the pane shows.
  void SeedMixerMirror();
  // The box's source number of a stored patchbay route.
  static SInt32 ConvertPatchbayRoute(SInt32 boxType, SInt32 route);

  // Processing hosts (the box DSP host first, then the 7k card host).
  SInt32 QueryNumberOfProcessingHosts() const { return SInt32(fHosts.size()); }
  VXOPlugInProcessingHost* QueryNthProcessingHost(SInt32 n) const;
  VXOPlugInProcessingHost* QueryUbergraphHost() const { return fCardHost; }
  void AddProcessingHost(VXOPlugInProcessingHost* host, bool cardHost);
  void ReplaceNthProcessingHost(SInt32 n, VXOPlugInProcessingHost* host);
  void ReinitProcessingHostsFromHardware();
  void AccumulateChangesForAllGraphs();
  void FlushChangesForAllGraphs();
  void BringOnline();
  void BringOffline();

  // Owned neighbours.
  KDXNotificationCenter* QueryNotificationCenter() const { return fCenter; }
  VXOModelMonitorController* QueryMonitorController() const { return fMonitor; }

  // The per-box state record.
  bool WriteDataToStream(QVStream& stream);
  bool ReadDataFromStream(QVStream& stream);

  // MIDI, meters, identify, persistence.
  void InitMIDI();
  bool QueryHasMIDIEndpoints() const { return fMIDIEndpoints != 0; }
  void PollBoxData();
  void RefreshMeterData();
  const VXOMeterEntry* QueryInputMeters() const { return fInputMeters; }
  const VXOMeterEntry* QueryOutputMeters() const { return fOutputMeters; }
  void IdentifyBox();
  void SavePersistentStateToHardware(SInt32 slot);

  // The stored fields, as the record and the configuration builders see them.
  KDXVXOBackingDataState& QueryState() { return fState; }
  const KDXVXOBackingDataState& QueryState() const { return fState; }
  // Pair-link words of the front panel, sent whole.
  void SetFrontPanelLinks(const VXOFPLinkFlags& links);

  // Front-panel settings and the remote (KDXVXOBackingDataFrontPanel.cpp).
  // Setters send and store; queries marked "box" read the box first while
  // online (a failed read keeps the stored value).
  OSStatus SetNormalGainStep(Float64 dB);    // nearest 0.5 dB, halves away from zero
  OSStatus SetPushedInGainStep(Float64 dB);
  OSStatus SetBrightness(Float64 value);     // truncated, negative gives 0
  OSStatus SetIntensities(Float64 level1, Float64 level2);
  OSStatus SetGainDisplayPersistTime(Float64 seconds);
  OSStatus SetClipDisplayPersistTime(Float64 seconds);
  OSStatus SetInputClipThreshold(Float64 dB);
  OSStatus SetOutputClipThreshold(Float64 dB);
  OSStatus SetIRControlEnabled(bool on);
  OSStatus SetNthIRCommandCode(SInt32 n, SInt32 code);  // n outside 0..9 ignored
  Float64 QueryNormalGainStep();                       // box
  Float64 QueryPushedInGainStep();                     // box
  void QueryFrontPanelLinks(VXOFPLinkFlags& links);    // box
  UInt32 QueryBrightness();                            // box
  void QueryIntensities(Float64& level1, Float64& level2);  // box
  Float64 QueryGainDisplayPersistTime();               // box
  Float64 QueryClipDisplayPersistTime();               // box
  Float64 QueryInputClipThreshold();                   // box
  Float64 QueryOutputClipThreshold();                  // box
  bool QueryIRControlEnabled();                        // box
  SInt32 QueryNthIRCommandCode(SInt32 n);              // box; 0 outside 0..9
  bool QueryHasNewFrontPanel();                        // box
  static SInt32 QueryNumberOfIRCommands() { return kKDXIRCommands; }
  static const char* QueryNthIRCommandName(SInt32 n);  // "" outside 0..9
  // Mode and the ten codes as flash file 13.
  OSStatus SaveIRCommandCodesOnHardware();
  void ReadFrontPanelPrefsFromHW();
  void AssertFrontPanelPrefs();
  void InitFPPrefs();
  // A unit online whose settings no stored state gave takes its box's;
  // a panel whose gain steps are 0 holds none and gets the defaults.
  void TakeInFrontPanelPrefs();
  // Mirrors the panel's gains, switches, volume, mute and dim into the
  // stored controls; with force the panel's values win everywhere.
  OSStatus RefreshFromFrontPanel(bool force);
  // The mirror takes what the panel shows now and the unit keeps its own
  // values: after the console's state went to the box, what the panel
  // echoes of it (in its own rounding) is no change of the user's.
  void SeedFrontPanelMirror();
  // Poll passes at most this often (host time).
  static constexpr uint64_t kPollIntervalNanos = 33000000;
  // Passes of a refresh at most, however often the panel keeps changing.
  static constexpr int kMaxRefreshPasses = 3;

 private:
  void SendFrontPanelSettings();
  void ArchiveHostList(QVArchiver* archiver);
  static void MIDIReadProc(const struct MIDIPacketList* packets, void* reference);
  // The type at the stored position of input or output channel c; -1 when none.
  SInt32 InputTypeAtStoredPosition(SInt32 c) const;
  SInt32 OutputTypeAtStoredPosition(SInt32 c) const;
  const VXOKnobLimitsTuple* InputLimits(SInt32 type) const;
  const VXOKnobLimitsTuple* OutputLimits(SInt32 type) const;
  void SetTupleUserName(std::vector<std::unique_ptr<KDXPortPathTuple>>& list, SInt32 c, const KDXString& name,
                        bool input);
  UInt32 Box() const { return UInt32(fBoxNumber); }
  void ClearPathTypeTables();

  KDXVXOBackingDataState fState;
  std::atomic<SInt32> fBoxNumber{-1};
  bool fOnline = false;
  bool fConfigured = false;
  bool fSavedOnline = false;
  bool fHeadphoneUnderMonitorControl = false;
  SInt32 fMixerWidth = 0;
  SInt32 fMixerBusses = 0;

  // Path-type tables: per channel the selectable types; per type its name
  // (static text of the tables) and knob limits.
  std::vector<std::vector<SInt32>> fInputTypes, fOutputTypes;
  std::vector<const char*> fInputTypeNames, fOutputTypeNames;
  std::vector<VXOKnobLimitsTuple> fInputTypeLimits, fOutputTypeLimits;
  std::vector<SInt32> fCurrentInputPath;

  std::vector<VXOPlugInProcessingHost*> fHosts;
  VXOPlugInProcessingHost* fCardHost = nullptr;
  VXOModelMonitorController* fMonitor = nullptr;
  KDXNotificationCenter* fCenter;
  uintptr_t fMIDIEndpoints = 0;
  VXOMeterEntry fInputMeters[kKDXInputMeters] = {};
  VXOMeterEntry fOutputMeters[kKDXOutputMeters] = {};
  uint64_t fMeterRefreshDue = 0;  // clock nanoseconds
  bool fMetersRefreshed = false;

  // The panel's values as last read.
  struct FrontPanelMirror {
    UInt32 phantomMask = 0;
    SInt32 selector[8] = {};
    Float32 inputDB[8] = {};
    Float32 outputDB[8] = {};
    Float32 headphoneDB = 0;
    Float32 monitorVolume = 0;
    UInt8 mute = 0, dim = 0;
  };
  FrontPanelMirror fMirror;
  uint64_t fLastPoll = 0;
  bool fPolled = false;
  UInt32 fLastCommandMode = 0, fLastBank = 0;
  void DrawMonitorRing(UInt32 bank);
};

extern "C" KDXVXOBackingData* KDXVXOBackingData_Factory();

// An observer of one box's controls; the handlers do nothing here.
class KDXVXOBackingDataNotifier : public KDXNotifier {
 public:
  explicit KDXVXOBackingDataNotifier(KDXVXOBackingData* unit);
  KDXVXOBackingData* QueryUnit() const { return fUnit; }
  // Ids 0 to 6 go to their handler; a call for the id and index of the
  // call in progress is dropped.
  void NotifyWithArgs(int32_t id, va_list args) override;

  virtual void InputPathChanged(SInt32 /*index*/, SInt32 /*path*/) {}
  virtual void PreampGainChanged(SInt32 /*index*/, Float64 /*gain*/) {}
  virtual void OutputGainChanged(SInt32 /*index*/, Float64 /*gain*/) {}
  virtual void CansOutputGainChanged(SInt32 /*index*/, Float64 /*gain*/) {}
  virtual void PhantomSwitchChanged(SInt32 /*index*/, SInt32 /*state*/) {}
  virtual void InputChannelNameChanged(SInt32 /*index*/) {}
  virtual void OutputChannelNameChanged(SInt32 /*index*/) {}

 private:
  KDXVXOBackingData* fUnit;
  int32_t fActiveId = -1;
  SInt32 fActiveIndex = -1;
};

// An observer of one box's infrared codes (message 7 for its unique ID).
class KDXVXOIRCommandNotifier : public KDXNotifier {
 public:
  explicit KDXVXOIRCommandNotifier(KDXVXOBackingData* unit);
  KDXVXOBackingData* QueryUnit() const { return fUnit; }
  void NotifyWithArgs(int32_t id, va_list args) override;
  virtual void IRCommandRecieved(UInt32 /*code*/) {}

 private:
  KDXVXOBackingData* fUnit;
  UInt32 fUniqueID;
  bool fActive = false;
};

// Undo steps of the channel names: Perform sets the held name again, which
// records the inverse step.
class KDXInputPathNameCommand : public KDXCommand {
 public:
  KDXInputPathNameCommand(KDXVXOBackingData* unit, SInt32 index, const KDXString& name);
  ~KDXInputPathNameCommand() override;
  void Perform(KDXUndoManager* manager) override;
  void QueryMenuDescription(KDXString& description) override;
  void Print() override;

 protected:
  KDXVXOBackingData* fUnit;
  SInt32 fIndex;
  KDXString* fName;
};

class KDXOutputPathNameCommand : public KDXInputPathNameCommand {
 public:
  using KDXInputPathNameCommand::KDXInputPathNameCommand;
  void Perform(KDXUndoManager* manager) override;
  void QueryMenuDescription(KDXString& description) override;
  void Print() override;
};

// Sweeps the box's meters up and down for a few seconds; deletes itself
// after its last frame, turning the box's own meter updates back on.
class KDXIdentifyBoxAnimator : public KDXIdleTask {
 public:
  KDXIdentifyBoxAnimator(SInt32 box, double seconds);
  ~KDXIdentifyBoxAnimator() override;
  void Idle() override;
  static constexpr int kValues = 76;

 private:
  SInt32 fBox;
  SInt32 fFrame = 0;
  SInt32 fFrames;
  Float32 fValues[kValues] = {};
};
