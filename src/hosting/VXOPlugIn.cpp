/*
 * Implements the base plug-in instance: it keeps the parameter values, pin connections, sample
 * rate and meters, and forwards most descriptive queries to its type. A parameter change runs
 * through StoreAndHandle, which calls the descriptor's handler and then stores the value; the Set
 * methods also report it to the environment, while the Update and Automate methods do not.
 * Construction enters the instance in a table of live instances and destruction takes it out, so
 * that a change handed over from another thread can be checked before its pointer is followed.
 * Many methods here are hooks that do nothing until a subclass overrides them.
 */
#include "hosting/VXOPlugIn.h"

#include <atomic>
#include <unordered_map>

#include "framework/KDXDebug.h"
#include "hosting/VXOPlugInEnvironment.h"
#include "hosting/VXOPlugInProcessingHost.h"
#include "hosting/VXOPlugInSnapshot.h"
#include "hosting/VXOPlugInType.h"

namespace {

// Atomic, so two constructions can't draw the same number; counting starts at 1.
std::atomic<uint32_t> sNextSerialNumber{1};

// Instances alive now, by address, with their serial numbers. Touched by
// construction, destruction and the main thread's check of handed-over
// changes, all on the main thread.
std::unordered_map<const VXOPlugIn*, uint32_t>& LiveInstances() {
  // Created on the first call, so it exists even for an instance constructed during static
  // initialization.
  static std::unordered_map<const VXOPlugIn*, uint32_t> sLive;
  return sLive;
}

}  // namespace

const VXOPlugInServerTable VXOPlugIn::gServerTable = {
#define VXO_TABLE_ENTRY(entry, op, result, params, args) &VXOPlugIn::entry,
    VXO_PLUGIN_SERVER_ENTRIES(VXO_TABLE_ENTRY, VXO_TABLE_ENTRY)
#undef VXO_TABLE_ENTRY
};

#define VXO_DEFINE_ENTRY(entry, op, result, params, args) \
  result VXOPlugIn::entry params { return o->op args; }
// Entries passed through the second macro get no forwarder here. sDelete is written by hand
// because, unlike the generated ones, it accepts null.
#define VXO_SKIP_ENTRY(entry, op, result, params, args)
VXO_PLUGIN_SERVER_ENTRIES(VXO_DEFINE_ENTRY, VXO_SKIP_ENTRY)
#undef VXO_DEFINE_ENTRY
#undef VXO_SKIP_ENTRY

void VXOPlugIn::sDelete(VXOPlugIn* o) {
  if (o != nullptr) o->Delete();
}

// Type, host and environment may each be null here. Without a type no parameters are set up;
// without a host the sample rate keeps its initial value.
VXOPlugIn::VXOPlugIn(VXOPlugInType* type, VXOPlugInProcessingHost* host, VXOPlugInEnvironment* environment)
    : VXOPlugInAPIObject(&gServerTable),
      fHost(host),
      fEnvironment(environment),
      fType(type),
      fSerialNumber(sNextSerialNumber.fetch_add(1)) {
  if (host != nullptr) fSampleRate = host->QuerySampleRate();
  if (type != nullptr) {
    fNumberOfParameters = type->GetNumberOfParameters();
    // A negative count from the type is treated as zero, so the array is never sized from a
    // negative number.
    fParameterValues.resize(size_t(fNumberOfParameters > 0 ? fNumberOfParameters : 0));
    for (int32_t i = 0; i < fNumberOfParameters; i++) fParameterValues[size_t(i)] = type->QueryNthParameterDefaultValue(i);
    fNumberOfInputs = type->GetNumberOfInputs();
    fNumberOfOutputs = type->GetNumberOfOutputs();
  }
  const size_t ins = size_t(fNumberOfInputs > 0 ? fNumberOfInputs : 0);
  const size_t outs = size_t(fNumberOfOutputs > 0 ? fNumberOfOutputs : 0);
  fInputConnected.assign(ins, false);
  fOutputConnected.assign(outs, false);
  // Pins start out recorded at slot 0 but marked as not connected, so the slot number alone does
  // not tell whether a pin is in use.
  fInputConnections.assign(ins, 0);
  fOutputConnections.assign(outs, 0);
  LiveInstances()[this] = fSerialNumber;
}

VXOPlugIn::~VXOPlugIn() {
  // Taken out first, so a change still waiting in the queue is refused from this point on. The
  // environment is then told before the host and the type let go of the instance. The subclass
  // part is already gone, so virtual calls made on this object now reach the versions of this
  // class.
  LiveInstances().erase(this);
  if (fEnvironment != nullptr) fEnvironment->NotifyPlugInGoingAway(this);
  if (fHost != nullptr) fHost->DeinstantiatePlugin(this);
  fMeterData.reset();
  if (fType != nullptr) fType->RemovePlugIn(this);
  VXOPlugInSnapshot::Destroy(fDefaultSnapshot);
}

// The pointer is only looked up, never followed, so it may be stale. The serial number covers a
// reused address: if instance 7 is deleted and instance 8 is created in the same place, a change
// carrying 7 finds the address but fails the comparison.
bool VXOPlugIn::QueryIsLiveInstance(const VXOPlugIn* plugin, uint32_t serialNumber) {
  auto it = LiveInstances().find(plugin);
  return it != LiveInstances().end() && it->second == serialNumber;
}

void VXOPlugIn::Delete() { delete this; }

void VXOPlugIn::SetPlugInHost(VXOPlugInProcessingHost* host) {
  fHost = host;
  // The new host's rate is stored before the hook runs, so the hook can read it. A null host
  // leaves the last rate in place.
  if (host != nullptr) fSampleRate = host->QuerySampleRate();
  DoSetImplementationForHost(host);
}

void VXOPlugIn::DoSetImplementationForHost(VXOPlugInProcessingHost*) {}
int32_t VXOPlugIn::QueryMyRuntime() { return fHost != nullptr ? fHost->QueryRuntimeArchitecture() : 0; }
const VXOParameterDescriptor* VXOPlugIn::QueryParameterTable() {
  return fType != nullptr ? fType->QueryParameterDescriptors() : nullptr;
}

bool VXOPlugIn::HandleNonStandardSnapshot(VXOPlugInSnapshot*) { return false; }
// From here on most queries go straight to fType, so they need an instance that was constructed
// with a type.
bool VXOPlugIn::ValidateManufacturer(OSType code) { return fType->QueryManufacturerSignature() == code; }
bool VXOPlugIn::ValidateSignature(OSType code) { return fType->QueryPlugInTypeSignature() == code; }
bool VXOPlugIn::ValidateVersion(int16_t version) { return QuerySnapshotVersionNumber() == version; }
void VXOPlugIn::DoConnectNthInputTo(int32_t, int32_t) {}
void VXOPlugIn::DoConnectNthOutputTo(int32_t, int32_t) {}
int32_t VXOPlugIn::DoSetIOConfiguration(int32_t, int32_t) { return kVXONoError; }

char* VXOPlugIn::QueryPlugInName(char* b, int32_t l) { return fType->QueryPlugInName(b, l); }
char* VXOPlugIn::QueryPlugInCompleteName(char* b, int32_t l) { return fType->QueryPlugInCompleteName(b, l); }
char* VXOPlugIn::QueryPlugInDescription(char* b, int32_t l) { return fType->QueryPlugInDescription(b, l); }
// Only the pointer is replaced; data set earlier is not freed here.
void VXOPlugIn::SetInstanceData(VXOOpaqueInstanceData* data) { fInstanceData = data; }
void VXOPlugIn::SetPlugInSampleRate(double rate) { fSampleRate = rate; }
double VXOPlugIn::QueryPlugInSampleRate() { return fSampleRate; }
VXORemoteImplementationPackage* VXOPlugIn::QueryImplementation(int32_t isa) { return fType->QueryImplementation(isa); }
int32_t VXOPlugIn::GetNumberOfDSPCycles(int32_t isa) { return fType->GetNumberOfDSPCycles(isa); }
int32_t VXOPlugIn::GetRequiredNarrowMemory(int32_t isa) { return fType->GetRequiredNarrowMemory(isa); }
int32_t VXOPlugIn::GetRequiredWideMemory(int32_t isa) { return fType->GetRequiredWideMemory(isa); }
int32_t VXOPlugIn::GetRequiredCodeMemory(int32_t isa) { return fType->GetRequiredCodeMemory(isa); }
bool VXOPlugIn::QuerySupportsISA(int32_t isa) { return fType->QuerySupportsISA(isa); }
bool VXOPlugIn::QueryIsIOConfigurable() { return fType->QueryIsIOConfigurable(); }
bool VXOPlugIn::QuerySupportsIOConfiguration(int32_t in, int32_t out) {
  return fType->QuerySupportsIOConfiguration(in, out);
}

// The counts change only after the type supports the configuration and the hook accepts it, so an
// error leaves the old configuration in force.
int32_t VXOPlugIn::SetIOConfiguration(int32_t inputs, int32_t outputs) {
  if (!QuerySupportsIOConfiguration(inputs, outputs)) return kVXOUnsupportedIOConfiguration;
  const int32_t err = DoSetIOConfiguration(inputs, outputs);
  if (err != kVXONoError) return err;
  fNumberOfInputs = inputs;  // the pin arrays keep the type's size
  fNumberOfOutputs = outputs;
  return kVXONoError;
}

void VXOPlugIn::SetPlugInBlockSize(int32_t size) { fBlockSize = size; }
int32_t VXOPlugIn::GetNumberOfInputs() { return fNumberOfInputs; }
int32_t VXOPlugIn::GetNumberOfOutputs() { return fNumberOfOutputs; }
int32_t VXOPlugIn::GetNthInputType(int32_t i) { return fType->GetNthInputType(i); }
int32_t VXOPlugIn::GetNthOutputType(int32_t i) { return fType->GetNthOutputType(i); }
const char* VXOPlugIn::GetNthInputLabel(int32_t i) { return fType->GetNthInputLabel(i); }
const char* VXOPlugIn::GetNthOutputLabel(int32_t i) { return fType->GetNthOutputLabel(i); }
bool VXOPlugIn::QueryIsSource() { return fType->QueryIsSource(); }
bool VXOPlugIn::QueryIsSink() { return fType->QueryIsSink(); }
UInt32 VXOPlugIn::QueryCategories() { return fType->QueryCategories(); }
// Asks the type each time, whereas fNumberOfParameters holds the count taken at construction,
// which sized the value array.
int32_t VXOPlugIn::GetNumberOfParameters() { return fType->GetNumberOfParameters(); }
char* VXOPlugIn::QueryNthParameterName(int32_t i, char* b, int32_t l) { return fType->QueryNthParameterName(i, b, l); }
char* VXOPlugIn::QueryNthParameterUnits(int32_t i, char* b, int32_t l) { return fType->QueryNthParameterUnits(i, b, l); }
char* VXOPlugIn::QueryNthParameterCurrentValueString(int32_t i, char* b, int32_t l) {
  return QueryNthParameterValueString(i, QueryNthParameterValue(i), b, l);
}
char* VXOPlugIn::QueryNthParameterCurrentValueDescription(int32_t i, char* b, int32_t l) {
  return QueryNthParameterValueDescription(i, QueryNthParameterValue(i), b, l);
}
char* VXOPlugIn::QueryNthParameterValueString(int32_t i, double v, char* b, int32_t l) {
  return fType->QueryNthParameterValueString(i, v, b, l);
}
char* VXOPlugIn::QueryNthParameterValueDescription(int32_t i, double v, char* b, int32_t l) {
  return fType->QueryNthParameterValueDescription(i, v, b, l);
}
int32_t VXOPlugIn::QueryNthParameterGroup(int32_t i) { return fType->QueryNthParameterGroup(i); }
int32_t VXOPlugIn::QueryNthParameterSubGroup(int32_t i) { return fType->QueryNthParameterSubGroup(i); }
int32_t VXOPlugIn::QueryGenericParamColumns() { return 0; }
double VXOPlugIn::QueryNthParameterMaxValue(int32_t i) { return fType->QueryNthParameterMaxValue(i); }
double VXOPlugIn::QueryNthParameterMinValue(int32_t i) { return fType->QueryNthParameterMinValue(i); }
double VXOPlugIn::QueryNthParameterDefaultValue(int32_t i) { return fType->QueryNthParameterDefaultValue(i); }
// An index outside the parameters reads as 0.0, which can't be told apart from a stored zero.
double VXOPlugIn::QueryNthParameterValue(int32_t i) { return IsParameter(i) ? fParameterValues[size_t(i)] : 0.0; }
int32_t VXOPlugIn::QueryNthParameterType(int32_t i) { return fType->QueryNthParameterType(i); }
double VXOPlugIn::QueryNthParameterStep(int32_t i) { return fType->QueryNthParameterStep(i); }
double VXOPlugIn::QueryNthParameterScaler(int32_t i) { return fType->QueryNthParameterScaler(i); }
OSType VXOPlugIn::QueryNthParameterNickname(int32_t i) { return fType->QueryNthParameterNickname(i); }
int32_t VXOPlugIn::QueryNthParameterFromNickname(OSType k) { return fType->QueryNthParameterFromNickname(k); }

bool VXOPlugIn::IsNthInputConnected(int32_t pin) {
  // The array size is tested as well as the pin count, since SetIOConfiguration can raise the
  // count alone. With arrays made for 2 inputs and a count of 4, pin 3 passes the count test but
  // answers false.
  return pin >= 0 && pin < GetNumberOfInputs() && size_t(pin) < fInputConnected.size() && fInputConnected[size_t(pin)];
}
bool VXOPlugIn::IsNthOutputConnected(int32_t pin) {
  return pin >= 0 && pin < GetNumberOfOutputs() && size_t(pin) < fOutputConnected.size() &&
         fOutputConnected[size_t(pin)];
}
int32_t VXOPlugIn::QueryNthInputConnection(int32_t pin) {
  // Answers -1 for a pin that does not exist, which differs from the slot 0 of a pin not yet
  // connected.
  return pin >= 0 && pin < GetNumberOfInputs() && size_t(pin) < fInputConnections.size()
             ? fInputConnections[size_t(pin)]
             : -1;
}
int32_t VXOPlugIn::QueryNthOutputConnection(int32_t pin) {
  return pin >= 0 && pin < GetNumberOfOutputs() && size_t(pin) < fOutputConnections.size()
             ? fOutputConnections[size_t(pin)]
             : -1;
}

void VXOPlugIn::ConnectNthInputTo(int32_t pin, int32_t slot) {
  char name[65];
  fType->QueryPlugInName(name, sizeof name);
  dprintf_level(4, "%s(%p) Connecting Input %d to Slot %d:\n", name, static_cast<void*>(this), int(pin), int(slot));
  if (pin < 0 || pin >= GetNumberOfInputs() || size_t(pin) >= fInputConnected.size()) return;
  // An input fed from the always-zero slot counts as unconnected, though its slot is still
  // recorded. Without a host that slot is unknown, and the flag keeps its former value.
  if (fHost != nullptr) fInputConnected[size_t(pin)] = slot != fHost->QueryAlwaysZeroSlot();
  fInputConnections[size_t(pin)] = slot;
  // Called even for the always-zero slot, so a subclass learns where to read silence from.
  DoConnectNthInputTo(pin, slot);
}

void VXOPlugIn::ConnectNthOutputTo(int32_t pin, int32_t slot) {
  char name[65];
  fType->QueryPlugInName(name, sizeof name);
  dprintf_level(4, "%s(%p) Connecting Output %d to Slot %d:\n", name, static_cast<void*>(this), int(pin), int(slot));
  if (pin < 0 || pin >= GetNumberOfOutputs() || size_t(pin) >= fOutputConnected.size()) return;
  if (fHost != nullptr) fOutputConnected[size_t(pin)] = slot != fHost->QueryBitBucketSlot();
  fOutputConnections[size_t(pin)] = slot;
  // Unlike inputs, an output sent to the bit bucket does not reach the hook. If the bit bucket is
  // slot 5, connecting to 5 records 5, clears the flag and stops here.
  if (fOutputConnected[size_t(pin)]) DoConnectNthOutputTo(pin, slot);
}

int32_t VXOPlugIn::QueryNumberOfMeters() { return fType->QueryNumberOfMeters(); }
OSType VXOPlugIn::QueryNthMeterNickname(int32_t i) { return fType->QueryNthMeterNickname(i); }
int32_t VXOPlugIn::QueryNthMeterFromNickname(OSType k) { return fType->QueryNthMeterFromNickname(k); }

void VXOPlugIn::AllocateMeters() {
  const int32_t count = QueryNumberOfMeters();
  fNumberOfMeters = count > 0 ? count : 0;
  // Holds one entry more than the count: with 3 meters there are 4 entries, and the first three
  // are numbered 0 to 2. A type without meters still gets an array, so a null fMeterData means
  // only that none has been allocated yet.
  fMeterData.reset(new VXOMeterData[size_t(fNumberOfMeters) + 1]());
  for (int32_t n = 0; n < fNumberOfMeters; n++) fMeterData[size_t(n)].number = n;
}

void VXOPlugIn::RefreshMeterData() {
  if (!fMeterData) AllocateMeters();
}

// Allocates on first use. The pointer stays valid until AllocateMeters runs again or the plug-in
// is destroyed.
VXOMeterData* VXOPlugIn::QueryNthMeter(int32_t i) {
  if (!fMeterData) AllocateMeters();
  return i >= 0 && i < fNumberOfMeters ? &fMeterData[size_t(i)] : nullptr;
}

// The handler sees the new value before it is stored, as the families expect.
void VXOPlugIn::StoreAndHandle(int32_t i, double value) {
  if (!IsParameter(i)) return;
  const VXOParameterDescriptor* table = QueryParameterTable();
  // The table is indexed only up to the type's present parameter count; a parameter without a
  // descriptor or handler is simply stored.
  if (table != nullptr && i < fType->GetNumberOfParameters() && table[i].handler != nullptr)
    table[i].handler(this, table[i].userData, i, value);
  // Going from 0.25 to 0.75, a handler that asks for the current value still gets 0.25. If it sets
  // the same parameter itself, this line overwrites that.
  fParameterValues[size_t(i)] = value;
}

void VXOPlugIn::UpdateParameter(int32_t i, double value) { StoreAndHandle(i, value); }

void VXOPlugIn::UpdateParameters(int32_t count, const int32_t* indexes, const double* values) {
  AccumulateParameterUpdates();
  // Null arrays or a count of zero store nothing, but the hooks around the loop still run. Where
  // an index appears twice, both values are handled in order and the last one stays.
  for (int32_t n = 0; indexes != nullptr && values != nullptr && n < count; n++) StoreAndHandle(indexes[n], values[n]);
  FlushParameterUpdates();
}

// Sends the present rate and every described parameter's stored value through the handlers, so
// that an implementation catches up with the instance. The values themselves are not stored again.
void VXOPlugIn::InitializeImplementation() {
  AccumulateParameterUpdates();
  SetPlugInSampleRate(fSampleRate);
  const VXOParameterDescriptor* table = QueryParameterTable();
  const int32_t described = fType->GetNumberOfParameters();
  // Bounded by both counts: the value array has the size taken at construction, and the descriptor
  // table follows the type's count.
  for (int32_t i = 0; table != nullptr && i < fNumberOfParameters && i < described; i++)
    if (table[i].handler != nullptr) table[i].handler(this, table[i].userData, i, fParameterValues[size_t(i)]);
  FlushParameterUpdates();
}

void VXOPlugIn::AccumulateParameterUpdates() {}
void VXOPlugIn::FlushParameterUpdates() {}

void VXOPlugIn::SetParameter(int32_t i, double value) {
  // An index outside the parameters changes nothing, so nothing is reported.
  if (!IsParameter(i)) return;
  // Applied before it is reported, so a listener that queries the plug-in finds the new value.
  UpdateParameter(i, value);
  if (fEnvironment != nullptr) fEnvironment->ReportParameterChange(this, i, value);
}

void VXOPlugIn::SetParameters(int32_t count, const int32_t* indexes, const double* values) {
  UpdateParameters(count, indexes, values);
  // The batch gives one report, after its values have been applied; an empty batch gives none.
  if (fEnvironment != nullptr && count > 0) fEnvironment->ReportMultipleParameterChanges(this, count, indexes, values);
}

// Applies the value without calling ReportParameterChange, which is the difference from
// SetParameter.
void VXOPlugIn::AutomateParameter(int32_t i, double value) { UpdateParameter(i, value); }
void VXOPlugIn::AutomateParameters(int32_t count, const int32_t* indexes, const double* values) {
  UpdateParameters(count, indexes, values);
}

int32_t VXOPlugIn::QueryMasterBypassControlNumber() {
  // -2 means not looked up yet. The answer is kept even when it is -1, for no such parameter, so
  // the type is asked once.
  if (fMasterBypassIndex == -2) fMasterBypassIndex = QueryNthParameterFromNickname(kVXOMasterBypassNickname);
  return fMasterBypassIndex;
}

void VXOPlugIn::SetMasterBypass(bool on) {
  const int32_t index = QueryMasterBypassControlNumber();
  // Goes through SetParameter, so a bypass change is reported like any other; without a bypass
  // parameter nothing happens.
  if (index != -1) SetParameter(index, on ? 1.0 : 0.0);
}

bool VXOPlugIn::QueryMasterBypass() {
  const int32_t index = QueryMasterBypassControlNumber();
  if (index == -1) return false;
  return QueryNthParameterValue(index) != 0.0;  // a NaN counts as on
}

void VXOPlugIn::Touch(int32_t i) {
  if (fEnvironment != nullptr) fEnvironment->TouchParameter(this, i);
}
void VXOPlugIn::Release(int32_t i) {
  if (fEnvironment != nullptr) fEnvironment->ReleaseParameter(this, i);
}

// The base leaves both buffer lists untouched and reports success.
int32_t VXOPlugIn::Process(VXOBufferList*, VXOBufferList*) { return kVXONoError; }
int32_t VXOPlugIn::ProcessDouble(VXODoubleBufferList*, VXODoubleBufferList*) { return kVXONoError; }
bool VXOPlugIn::QuerySupportsDoubleProcessing() { return false; }
bool VXOPlugIn::QueryIsConfiguredForDoubleProcessing() { return fDoubleProcessing; }
// The base ignores the request and answers the present setting, so a caller must go by the result
// and not by what it asked for.
bool VXOPlugIn::ConfigureForDoubleProcessing(bool) { return fDoubleProcessing; }
int32_t VXOPlugIn::InitializeProcessing() { return kVXONoError; }
int32_t VXOPlugIn::DeinitializeProcessing() { return kVXONoError; }
int32_t VXOPlugIn::ResetProcessing() { return kVXONoError; }
int32_t VXOPlugIn::StartProcessing() { return kVXONoError; }
int32_t VXOPlugIn::StopProcessing() { return kVXONoError; }
int32_t VXOPlugIn::QueryProcessLatency() { return 0; }
int32_t VXOPlugIn::QueryProcessTail() { return 0; }

// Keeps a copy for GetCurrentPresetSelection and changes no parameter.
void VXOPlugIn::RememberCurrentPresetSelection(const KDXHierarchicalParamPopupSelection& selection) {
  fPresetSelection = selection;
}
KDXHierarchicalParamPopupSelection VXOPlugIn::GetCurrentPresetSelection() { return fPresetSelection; }
