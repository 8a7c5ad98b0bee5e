// VXOPlugIn, the base of every plug-in instance: one processing block in a
// graph or mixer slot with its parameter values, pin connections, meters,
// master bypass, preset selection and snapshots. It belongs to a type, lives
// on at most one processing host and reports every parameter change to the
// environment, which fans it out to the parameter handlers. Not the DSP code
// and not the host's record of it. Main thread, except SetParameter, which may
// run on any thread (the environment hands the report to the main thread).
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "hosting/KDXHierarchicalParamPopupSelection.h"
#include "hosting/VXOPlugInAPI.h"

// One meter of an instance; the core makes the records zeroed and numbered
// and reads no level. The families' proxies write peak (gain-reduction
// meters) or RMS (level meters) on each refresh.
struct VXOMeterData {
  int32_t number;
  double peak;
  double peakHold;
  double rms;
  double rmsHold;
  double vu;
  double spare;
};

#define VXO_PLUGIN_SERVER_ENTRIES(D, N)                                                                     \
  D(sSetPlugInHost, SetPlugInHost, void, (VXOPlugIn * o, VXOPlugInProcessingHost * h), (h))                  \
  D(sQueryPlugInHost, QueryPlugInHost, VXOPlugInProcessingHost*, (VXOPlugIn * o), ())                        \
  D(sQueryPlugInEnvironment, QueryPlugInEnvironment, VXOPlugInEnvironment*, (VXOPlugIn * o), ())             \
  D(sQueryPlugInType, QueryPlugInType, VXOPlugInType*, (VXOPlugIn * o), ())                                  \
  D(sQueryPlugInName, QueryPlugInName, char*, (VXOPlugIn * o, char* b, int32_t l), (b, l))                   \
  D(sQueryPlugInCompleteName, QueryPlugInCompleteName, char*, (VXOPlugIn * o, char* b, int32_t l), (b, l))   \
  D(sQueryPlugInDescription, QueryPlugInDescription, char*, (VXOPlugIn * o, char* b, int32_t l), (b, l))     \
  D(sSetInstanceData, SetInstanceData, void, (VXOPlugIn * o, VXOOpaqueInstanceData * d), (d))                \
  D(sQueryInstanceData, QueryInstanceData, VXOOpaqueInstanceData*, (VXOPlugIn * o), ())                      \
  D(sSetPlugInSampleRate, SetPlugInSampleRate, void, (VXOPlugIn * o, double r), (r))                         \
  D(sQueryPlugInSampleRate, QueryPlugInSampleRate, double, (VXOPlugIn * o), ())                              \
  D(sQueryImplementation, QueryImplementation, VXORemoteImplementationPackage*, (VXOPlugIn * o, int32_t a), (a)) \
  D(sGetNumberOfDSPCycles, GetNumberOfDSPCycles, int32_t, (VXOPlugIn * o, int32_t a), (a))                   \
  D(sGetRequiredNarrowMemory, GetRequiredNarrowMemory, int32_t, (VXOPlugIn * o, int32_t a), (a))             \
  D(sGetRequiredWideMemory, GetRequiredWideMemory, int32_t, (VXOPlugIn * o, int32_t a), (a))                 \
  D(sGetRequiredCodeMemory, GetRequiredCodeMemory, int32_t, (VXOPlugIn * o, int32_t a), (a))                 \
  D(sQuerySupportsISA, QuerySupportsISA, int32_t, (VXOPlugIn * o, int32_t a), (a))                           \
  D(sGetNumberOfInputs, GetNumberOfInputs, int32_t, (VXOPlugIn * o), ())                                     \
  D(sGetNumberOfOutputs, GetNumberOfOutputs, int32_t, (VXOPlugIn * o), ())                                   \
  D(sGetNthInputType, GetNthInputType, int32_t, (VXOPlugIn * o, int32_t i), (i))                             \
  D(sGetNthOutputType, GetNthOutputType, int32_t, (VXOPlugIn * o, int32_t i), (i))                           \
  D(sGetNthInputLabel, GetNthInputLabel, const char*, (VXOPlugIn * o, int32_t i), (i))                       \
  D(sGetNthOutputLabel, GetNthOutputLabel, const char*, (VXOPlugIn * o, int32_t i), (i))                     \
  D(sQueryIsSource, QueryIsSource, int32_t, (VXOPlugIn * o), ())                                             \
  D(sQueryIsSink, QueryIsSink, int32_t, (VXOPlugIn * o), ())                                                 \
  D(sQueryCategories, QueryCategories, UInt32, (VXOPlugIn * o), ())                                          \
  D(sGetNumberOfParameters, GetNumberOfParameters, int32_t, (VXOPlugIn * o), ())                             \
  D(sQueryNthParameterName, QueryNthParameterName, char*, (VXOPlugIn * o, int32_t i, char* b, int32_t l), (i, b, l)) \
  D(sQueryNthParameterUnits, QueryNthParameterUnits, char*, (VXOPlugIn * o, int32_t i, char* b, int32_t l), (i, b, l)) \
  D(sQueryNthParameterCurrentValueString, QueryNthParameterCurrentValueString, char*,                        \
    (VXOPlugIn * o, int32_t i, char* b, int32_t l), (i, b, l))                                               \
  D(sQueryNthParameterCurrentValueDescription, QueryNthParameterCurrentValueDescription, char*,              \
    (VXOPlugIn * o, int32_t i, char* b, int32_t l), (i, b, l))                                               \
  D(sQueryNthParameterValueString, QueryNthParameterValueString, char*,                                      \
    (VXOPlugIn * o, int32_t i, double v, char* b, int32_t l), (i, v, b, l))                                  \
  D(sQueryNthParameterValueDescription, QueryNthParameterValueDescription, char*,                            \
    (VXOPlugIn * o, int32_t i, double v, char* b, int32_t l), (i, v, b, l))                                  \
  D(sQueryNthParameterMaxValue, QueryNthParameterMaxValue, double, (VXOPlugIn * o, int32_t i), (i))          \
  D(sQueryNthParameterMinValue, QueryNthParameterMinValue, double, (VXOPlugIn * o, int32_t i), (i))          \
  D(sQueryNthParameterDefaultValue, QueryNthParameterDefaultValue, double, (VXOPlugIn * o, int32_t i), (i))  \
  D(sQueryNthParameterValue, QueryNthParameterValue, double, (VXOPlugIn * o, int32_t i), (i))                \
  D(sQueryNthParameterType, QueryNthParameterType, int32_t, (VXOPlugIn * o, int32_t i), (i))                 \
  D(sQueryNthParameterStep, QueryNthParameterStep, double, (VXOPlugIn * o, int32_t i), (i))                  \
  D(sQueryNthParameterScaler, QueryNthParameterScaler, double, (VXOPlugIn * o, int32_t i), (i))              \
  D(sQueryNthParameterNickname, QueryNthParameterNickname, OSType, (VXOPlugIn * o, int32_t i), (i))          \
  D(sQueryNthParameterFromNickname, QueryNthParameterFromNickname, int32_t, (VXOPlugIn * o, OSType k), (k))  \
  D(sIsNthInputConnected, IsNthInputConnected, int32_t, (VXOPlugIn * o, int32_t p), (p))                     \
  D(sIsNthOutputConnected, IsNthOutputConnected, int32_t, (VXOPlugIn * o, int32_t p), (p))                   \
  D(sQueryNthInputConnection, QueryNthInputConnection, int32_t, (VXOPlugIn * o, int32_t p), (p))             \
  D(sQueryNthOutputConnection, QueryNthOutputConnection, int32_t, (VXOPlugIn * o, int32_t p), (p))           \
  D(sConnectNthInputTo, ConnectNthInputTo, void, (VXOPlugIn * o, int32_t p, int32_t s), (p, s))              \
  D(sConnectNthOutputTo, ConnectNthOutputTo, void, (VXOPlugIn * o, int32_t p, int32_t s), (p, s))            \
  D(sQueryNumberOfMeters, QueryNumberOfMeters, int32_t, (VXOPlugIn * o), ())                                 \
  D(sQueryNthMeterNickname, QueryNthMeterNickname, OSType, (VXOPlugIn * o, int32_t i), (i))                  \
  D(sQueryNthMeterFromNickname, QueryNthMeterFromNickname, int32_t, (VXOPlugIn * o, OSType k), (k))          \
  D(sRefreshMeterData, RefreshMeterData, void, (VXOPlugIn * o), ())                                          \
  D(sQueryNthMeter, QueryNthMeter, VXOMeterData*, (VXOPlugIn * o, int32_t i), (i))                           \
  D(sUpdateParameter, UpdateParameter, void, (VXOPlugIn * o, int32_t i, double v), (i, v))                   \
  D(sUpdateParameters, UpdateParameters, void, (VXOPlugIn * o, int32_t n, const int32_t* i, const double* v), (n, i, v)) \
  D(sAccumulateParameterUpdates, AccumulateParameterUpdates, void, (VXOPlugIn * o), ())                      \
  D(sFlushParameterUpdates, FlushParameterUpdates, void, (VXOPlugIn * o), ())                                \
  D(sSetParameter, SetParameter, void, (VXOPlugIn * o, int32_t i, double v), (i, v))                         \
  D(sSetParameters, SetParameters, void, (VXOPlugIn * o, int32_t n, const int32_t* i, const double* v), (n, i, v)) \
  D(sQuerySnapshotVersionNumber, QuerySnapshotVersionNumber, int16_t, (VXOPlugIn * o), ())                   \
  D(sQueryParameterSnapshot, QueryParameterSnapshot, VXOPlugInSnapshot*, (VXOPlugIn * o), ())                \
  D(sSetParametersFromSnapshot, SetParametersFromSnapshot, int32_t, (VXOPlugIn * o, VXOPlugInSnapshot * s), (s)) \
  D(sQueryFactorySnapshot, QueryFactorySnapshot, VXOPlugInSnapshot*, (VXOPlugIn * o), ())                    \
  D(sCompareSnapshots, CompareSnapshots, int32_t, (VXOPlugIn * o, VXOPlugInSnapshot * a, VXOPlugInSnapshot * b), (a, b)) \
  D(sCompareSnapshot, CompareSnapshot, int32_t, (VXOPlugIn * o, VXOPlugInSnapshot * s), (s))                 \
  D(sAutomateParameter, AutomateParameter, void, (VXOPlugIn * o, int32_t i, double v), (i, v))               \
  D(sAutomateParameters, AutomateParameters, void, (VXOPlugIn * o, int32_t n, const int32_t* i, const double* v), (n, i, v)) \
  D(sSetMasterBypass, SetMasterBypass, void, (VXOPlugIn * o, int32_t on), (on != 0))                         \
  D(sQueryMasterBypass, QueryMasterBypass, int32_t, (VXOPlugIn * o), ())                                     \
  D(sQueryMasterBypassControlNumber, QueryMasterBypassControlNumber, int32_t, (VXOPlugIn * o), ())           \
  D(sTouch, Touch, void, (VXOPlugIn * o, int32_t i), (i))                                                    \
  D(sRelease, Release, void, (VXOPlugIn * o, int32_t i), (i))                                                \
  N(sDelete, Delete, void, (VXOPlugIn * o), ())                                                              \
  D(sQueryNthParameterGroup, QueryNthParameterGroup, int32_t, (VXOPlugIn * o, int32_t i), (i))               \
  D(sQueryNthParameterSubGroup, QueryNthParameterSubGroup, int32_t, (VXOPlugIn * o, int32_t i), (i))         \
  D(sQueryGenericParamColumns, QueryGenericParamColumns, int32_t, (VXOPlugIn * o), ())                       \
  D(sQueryIsIOConfigurable, QueryIsIOConfigurable, int32_t, (VXOPlugIn * o), ())                             \
  D(sQuerySupportsIOConfiguration, QuerySupportsIOConfiguration, int32_t, (VXOPlugIn * o, int32_t in, int32_t out), (in, out)) \
  D(sSetIOConfiguration, SetIOConfiguration, int32_t, (VXOPlugIn * o, int32_t in, int32_t out), (in, out))   \
  D(sSetPlugInBlockSize, SetPlugInBlockSize, void, (VXOPlugIn * o, int32_t s), (s))                          \
  D(sProcess, Process, int32_t, (VXOPlugIn * o, VXOBufferList * in, VXOBufferList * out), (in, out))         \
  D(sProcessDouble, ProcessDouble, int32_t, (VXOPlugIn * o, VXODoubleBufferList * in, VXODoubleBufferList * out), (in, out)) \
  D(sQuerySupportsDoubleProcessing, QuerySupportsDoubleProcessing, int32_t, (VXOPlugIn * o), ())             \
  D(sQueryIsConfiguredForDoubleProcessing, QueryIsConfiguredForDoubleProcessing, int32_t, (VXOPlugIn * o), ()) \
  D(sConfigureForDoubleProcessing, ConfigureForDoubleProcessing, int32_t, (VXOPlugIn * o, int32_t on), (on != 0)) \
  D(sInitializeProcessing, InitializeProcessing, int32_t, (VXOPlugIn * o), ())                               \
  D(sDeinitializeProcessing, DeinitializeProcessing, int32_t, (VXOPlugIn * o), ())                           \
  D(sResetProcessing, ResetProcessing, int32_t, (VXOPlugIn * o), ())                                         \
  D(sStartProcessing, StartProcessing, int32_t, (VXOPlugIn * o), ())                                         \
  D(sStopProcessing, StopProcessing, int32_t, (VXOPlugIn * o), ())                                           \
  D(sQueryProcessLatency, QueryProcessLatency, int32_t, (VXOPlugIn * o), ())                                 \
  D(sQueryProcessTail, QueryProcessTail, int32_t, (VXOPlugIn * o), ())                                       \
  D(sInitializeImplementation, InitializeImplementation, void, (VXOPlugIn * o), ())                          \
  D(sRememberCurrentPresetSelection, RememberCurrentPresetSelection, void,                                   \
    (VXOPlugIn * o, KDXHierarchicalParamPopupSelection s), (s))                                              \
  D(sGetCurrentPresetSelection, GetCurrentPresetSelection, KDXHierarchicalParamPopupSelection, (VXOPlugIn * o), ())

struct VXOPlugInServerTable {
  VXO_PLUGIN_SERVER_ENTRIES(VXO_SERVER_TABLE_FIELD, VXO_SERVER_TABLE_FIELD)
};

class VXOPlugIn : public VXOPlugInAPIObject {
 public:
  static const VXOPlugInServerTable gServerTable;

  // Sample rate 44100 (or the host's), every value at the type's default,
  // pins from the type's counts, master bypass not yet looked up. The host
  // is only recorded; SetPlugInHost places the instance's implementation.
  VXOPlugIn(VXOPlugInType* type, VXOPlugInProcessingHost* host, VXOPlugInEnvironment* environment);
  // Tells the handlers, leaves the host, frees the meters, leaves the type.
  ~VXOPlugIn() override;

  // Families make their implementation proxy for the host here; nothing in the base.
  virtual void DoSetImplementationForHost(VXOPlugInProcessingHost* host);
  // The host's architecture; 0 without a host.
  virtual int32_t QueryMyRuntime();
  virtual const VXOParameterDescriptor* QueryParameterTable();

  // Snapshot conversions in place; false (block untouched) for a null or
  // malformed block.
  virtual bool SwapSnapshot(VXOPlugInSnapshot* snapshot);
  virtual bool SwapSnapshotToNative(VXOPlugInSnapshot* snapshot);
  virtual bool SwapSnapshotToBig(VXOPlugInSnapshot* snapshot);
  // Converted copies (the argument is unchanged); null for a null or
  // malformed block or when memory is short.
  virtual VXOPlugInSnapshot* SwapSnapshotToNewNative(VXOPlugInSnapshot* snapshot);
  virtual VXOPlugInSnapshot* SwapSnapshotToNewBig(VXOPlugInSnapshot* snapshot);
  // A family's hook for snapshots it applies itself (sees validated native copies).
  virtual bool HandleNonStandardSnapshot(VXOPlugInSnapshot* snapshot);
  // The snapshot must be native: byte order, manufacturer, signature, version.
  virtual bool ValidateSnapshot(VXOPlugInSnapshot* snapshot);
  virtual bool ValidateManufacturer(OSType code);
  virtual bool ValidateSignature(OSType code);
  virtual bool ValidateVersion(int16_t version);
  virtual void DoConnectNthInputTo(int32_t pin, int32_t slot);
  virtual void DoConnectNthOutputTo(int32_t pin, int32_t slot);
  virtual int32_t DoSetIOConfiguration(int32_t inputs, int32_t outputs);

  virtual char* QueryPlugInName(char* buffer, int32_t length);
  virtual char* QueryPlugInCompleteName(char* buffer, int32_t length);
  virtual char* QueryPlugInDescription(char* buffer, int32_t length);
  virtual void SetInstanceData(VXOOpaqueInstanceData* data);
  virtual void SetPlugInSampleRate(double rate);
  virtual double QueryPlugInSampleRate();
  virtual VXORemoteImplementationPackage* QueryImplementation(int32_t isa);
  virtual int32_t GetNumberOfDSPCycles(int32_t isa);
  virtual int32_t GetRequiredNarrowMemory(int32_t isa);
  virtual int32_t GetRequiredWideMemory(int32_t isa);
  virtual int32_t GetRequiredCodeMemory(int32_t isa);
  virtual bool QuerySupportsISA(int32_t isa);
  virtual bool QueryIsIOConfigurable();
  virtual bool QuerySupportsIOConfiguration(int32_t inputs, int32_t outputs);
  // 11 for counts the type does not support (the active counts stay), the
  // family's DoSetIOConfiguration code when not 0, else 0.
  virtual int32_t SetIOConfiguration(int32_t inputs, int32_t outputs);
  virtual void SetPlugInBlockSize(int32_t size);
  virtual int32_t GetNumberOfInputs();   // the active counts
  virtual int32_t GetNumberOfOutputs();
  virtual int32_t GetNthInputType(int32_t i);
  virtual int32_t GetNthOutputType(int32_t i);
  virtual const char* GetNthInputLabel(int32_t i);
  virtual const char* GetNthOutputLabel(int32_t i);
  virtual bool QueryIsSource();
  virtual bool QueryIsSink();
  virtual UInt32 QueryCategories();
  virtual int32_t GetNumberOfParameters();
  virtual char* QueryNthParameterName(int32_t i, char* buffer, int32_t length);
  virtual char* QueryNthParameterUnits(int32_t i, char* buffer, int32_t length);
  virtual char* QueryNthParameterCurrentValueString(int32_t i, char* buffer, int32_t length);
  virtual char* QueryNthParameterCurrentValueDescription(int32_t i, char* buffer, int32_t length);
  virtual char* QueryNthParameterValueString(int32_t i, double value, char* buffer, int32_t length);
  virtual char* QueryNthParameterValueDescription(int32_t i, double value, char* buffer, int32_t length);
  virtual int32_t QueryNthParameterGroup(int32_t i);
  virtual int32_t QueryNthParameterSubGroup(int32_t i);
  virtual int32_t QueryGenericParamColumns();
  virtual double QueryNthParameterMaxValue(int32_t i);
  virtual double QueryNthParameterMinValue(int32_t i);
  virtual double QueryNthParameterDefaultValue(int32_t i);
  // 0.0 outside 0 to count-1.
  virtual double QueryNthParameterValue(int32_t i);
  virtual int32_t QueryNthParameterType(int32_t i);
  virtual double QueryNthParameterStep(int32_t i);
  virtual double QueryNthParameterScaler(int32_t i);
  virtual OSType QueryNthParameterNickname(int32_t i);
  virtual int32_t QueryNthParameterFromNickname(OSType nickname);
  // Pins at or above the active counts: false / -1, and ignored by the connects.
  virtual bool IsNthInputConnected(int32_t pin);
  virtual bool IsNthOutputConnected(int32_t pin);
  virtual int32_t QueryNthInputConnection(int32_t pin);
  virtual int32_t QueryNthOutputConnection(int32_t pin);
  // A pin fed by the host's always-zero slot is not connected, yet the
  // family still hears of it.
  virtual void ConnectNthInputTo(int32_t pin, int32_t slot);
  // A pin sent to the host's bit-bucket slot is not connected and the family
  // hears of the connection only when it is.
  virtual void ConnectNthOutputTo(int32_t pin, int32_t slot);
  virtual int32_t QueryNumberOfMeters();
  virtual OSType QueryNthMeterNickname(int32_t i);
  virtual int32_t QueryNthMeterFromNickname(OSType nickname);
  // Makes the meter records when there are none (families read their DSP meters here).
  virtual void RefreshMeterData();
  // Record i (the records made first); null outside the meter count.
  virtual VXOMeterData* QueryNthMeter(int32_t i);
  // The descriptor's handler with (this, user data, i, value), then the
  // store; an index outside the parameters reaches neither.
  virtual void UpdateParameter(int32_t i, double value);
  // The same for each pair, between Accumulate- and FlushParameterUpdates.
  virtual void UpdateParameters(int32_t count, const int32_t* indexes, const double* values);
  // Gives a new implementation the whole state: the rate, then every
  // parameter's handler with its stored value, in one accumulate/flush bracket.
  virtual void InitializeImplementation();
  virtual void AccumulateParameterUpdates();
  virtual void FlushParameterUpdates();
  // UpdateParameter, then the environment's ReportParameterChange; an index
  // outside the parameters changes nothing and is not reported.
  virtual void SetParameter(int32_t i, double value);
  virtual void SetParameters(int32_t count, const int32_t* indexes, const double* values);
  virtual int16_t QuerySnapshotVersionNumber();
  // New big-endian snapshots, owned by the caller (VXOPlugInSnapshot::Destroy).
  virtual VXOPlugInSnapshot* QueryParameterSnapshot();
  // Applies a snapshot in either order: 0 when applied (or taken by
  // HandleNonStandardSnapshot); kVXOInvalidSnapshot for a null or malformed
  // block, kVXOSnapshotNotApplicable for one of another manufacturer, type
  // or version. Nothing changes unless the result is 0.
  virtual int32_t SetParametersFromSnapshot(VXOPlugInSnapshot* snapshot);
  virtual VXOPlugInSnapshot* QueryDefaultParameterSnapshot();
  virtual VXOPlugInSnapshot* QueryFactorySnapshot();
  // Every value of the first but the master bypass exactly equal in the second.
  virtual bool CompareSnapshots(VXOPlugInSnapshot* first, VXOPlugInSnapshot* second);
  // Same count as the instance and every value but the master bypass within 0.0001.
  virtual bool CompareSnapshot(VXOPlugInSnapshot* snapshot);
  // UpdateParameter without a report to the environment.
  virtual void AutomateParameter(int32_t i, double value);
  virtual void AutomateParameters(int32_t count, const int32_t* indexes, const double* values);
  virtual void SetMasterBypass(bool on);
  virtual bool QueryMasterBypass();
  virtual int32_t QueryMasterBypassControlNumber();  // -1 when the type has no 'mbyp'
  virtual void Touch(int32_t i);
  virtual void Release(int32_t i);
  virtual int32_t Process(VXOBufferList* inputs, VXOBufferList* outputs);
  virtual int32_t ProcessDouble(VXODoubleBufferList* inputs, VXODoubleBufferList* outputs);
  virtual bool QuerySupportsDoubleProcessing();
  virtual bool QueryIsConfiguredForDoubleProcessing();
  virtual bool ConfigureForDoubleProcessing(bool on);
  virtual int32_t InitializeProcessing();
  virtual int32_t DeinitializeProcessing();
  virtual int32_t ResetProcessing();
  virtual int32_t StartProcessing();
  virtual int32_t StopProcessing();
  virtual int32_t QueryProcessLatency();
  virtual int32_t QueryProcessTail();
  virtual void RememberCurrentPresetSelection(const KDXHierarchicalParamPopupSelection& selection);
  virtual KDXHierarchicalParamPopupSelection GetCurrentPresetSelection();

  // Records the host (and takes its rate), then DoSetImplementationForHost,
  // also for null.
  void SetPlugInHost(VXOPlugInProcessingHost* host);
  VXOPlugInProcessingHost* QueryPlugInHost() const { return fHost; }
  VXOPlugInEnvironment* QueryPlugInEnvironment() const { return fEnvironment; }
  VXOPlugInType* QueryPlugInType() const { return fType; }
  VXOOpaqueInstanceData* QueryInstanceData() const { return fInstanceData; }
  void AllocateMeters();
  // Destroys the instance through its virtual destructor.
  void Delete();

  // Every instance gets a serial number that no later instance shares, so
  // that a change handed to the main thread can tell a deleted instance
  // from a new one made at the same address. QueryIsLiveInstance is for the
  // main thread.
  uint32_t QuerySerialNumber() const { return fSerialNumber; }
  static bool QueryIsLiveInstance(const VXOPlugIn* plugin, uint32_t serialNumber);

#define VXO_DECLARE_ENTRY(entry, op, result, params, args) static result entry params;
  VXO_PLUGIN_SERVER_ENTRIES(VXO_DECLARE_ENTRY, VXO_DECLARE_ENTRY)
#undef VXO_DECLARE_ENTRY

 protected:
  double fSampleRate = 44100.0;
  VXOPlugInProcessingHost* fHost;
  VXOPlugInEnvironment* fEnvironment;
  VXOPlugInType* fType;
  VXOOpaqueInstanceData* fInstanceData = nullptr;
  int32_t fMasterBypassIndex = -2;  // -2 not looked up, -1 none
  int32_t fNumberOfParameters = 0;
  std::vector<double> fParameterValues;
  int32_t fNumberOfInputs = 0;   // active counts
  int32_t fNumberOfOutputs = 0;
  int32_t fBlockSize = 0;
  std::vector<bool> fInputConnected;  // sized by the type's counts
  std::vector<bool> fOutputConnected;
  std::vector<int32_t> fInputConnections;
  std::vector<int32_t> fOutputConnections;
  bool fDoubleProcessing = false;
  VXOPlugInSnapshot* fDefaultSnapshot = nullptr;  // native; owned
  KDXHierarchicalParamPopupSelection fPresetSelection;
  int32_t fNumberOfMeters = 0;
  std::unique_ptr<VXOMeterData[]> fMeterData;

 private:
  bool IsParameter(int32_t i) const { return i >= 0 && i < fNumberOfParameters; }
  void StoreAndHandle(int32_t i, double value);
  VXOPlugInSnapshot* MakeSnapshot(bool factory);

  const uint32_t fSerialNumber;
};

// Results of SetParametersFromSnapshot besides 0.
enum : int32_t {
  kVXOInvalidSnapshot = -50,       // null, or not a well-formed block
  kVXOSnapshotNotApplicable = -1,  // another manufacturer, type or version
};
