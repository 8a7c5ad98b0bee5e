/*
 * Provides the plug-in types, group, host and handlers that the hosting tests run against, with
 * fixed tables and no signal processing. A group makes its types on first request and owns them; a
 * type points at the static parameter, group and meter tables here and creates the plug-ins.
 * Instance hooks, the host and the parameter callback append text to one shared list, so a test
 * can compare the exact order of calls. A Handler writes to the list it was given instead.
 */
#include "TestPlugIns.h"

#include <cstdio>

namespace test {

// Created on first use and shared by the whole process. Nothing here empties it, so a test that
// compares the list has to clear it first.
std::vector<std::string>& Calls() {
  static std::vector<std::string> sCalls;
  return sCalls;
}

namespace {

// Logs the value passed in beside the one the plug-in holds at that moment, which shows whether
// the store came before the callback. Index 0, user data -2 and 0.5 for both give "handler 0 user
// -2 value 0.5 stored 0.5".
void Record(VXOPlugIn* plugin, int32_t userData, int32_t index, double value) {
  char text[96];
  std::snprintf(text, sizeof text, "handler %d user %d value %g stored %g", int(index), int(userData), value,
                plugin->QueryNthParameterValue(index));
  Calls().push_back(text);
}

// Subgroup 0 is unnamed; Threshold sits in subgroup 1, "Sidechain EQ".
const char* const kGateSubgroups[] = {"", "Sidechain EQ"};
const char* const kPlainSubgroups[] = {""};
const VXOParameterGroupDescriptor kGroups[] = {
    {"Gate", 2, kGateSubgroups},
    {"", 1, kPlainSubgroups},
};

const VXOPlugInIOType kStereo[] = {kVXOIOLeft, kVXOIORight};
// Indexed by ISA number, like kSupports below: only 1 and 9 are supported, at 120 and 80 cycles.
// Both arrays need as many entries as fISACount says.
const int32_t kCycles[10] = {0, 120, 0, 0, 0, 0, 0, 0, 0, 80};
const int32_t kSupports[10] = {0, 1, 0, 0, 0, 0, 0, 0, 0, 1};

// Filler parameters that differ only in name and nickname; they sit in the unnamed group and have
// no handler.
#define P(name, nick) \
  {name, "", VXOLinParamToString, VXOLinParamToDescription, 0, 10, 1, 0, 0.1, 1, nick, 1, 0, nullptr, 0}

}  // namespace

const VXOParameterDescriptor kParameters[11] = {
    {"Threshold", "dB", VXOdBLogParamToString, VXOdBLogParamToDescription, 0.001, 1, 0.5, 1, 0.1, 1, 'gthr', 0, 1,
     Record, -2},
    {"Release", "s", VXOLinParamToString, VXOLinParamToDescription, 0.000001, 5, 0.4, 0, 0.1, 1, 'grls', 0, 0, Record,
     7},
    P("P2", 'pa02'), P("P3", 'pa03'), P("P4", 'pa04'), P("P5", 'pa05'), P("P6", 'pa06'), P("P7", 'pa07'),
    P("P8", 'pa08'), P("P9", 'pa09'),
    {"Bypass", "", VXOBypassParamToString, VXOBypassParamToString, 0, 1, 0, 2, 1, 1, 'mbyp', 1, 0, nullptr, 0},
};

const VXOMeterDescriptor kMeters[2] = {
    {"In", 'min ', 1, 0, 0},
    {"Comp GR", 'cgr ', 0, 0, 1},
};

void PlugIn::DoConnectNthInputTo(int32_t pin, int32_t slot) {
  Calls().push_back("input " + std::to_string(pin) + "->" + std::to_string(slot));
}
void PlugIn::DoConnectNthOutputTo(int32_t pin, int32_t slot) {
  Calls().push_back("output " + std::to_string(pin) + "->" + std::to_string(slot));
}

Type::Type(VXOPlugInTypeGroup* group, VXOPlugInEnvironment* environment, OSType signature, bool bare)
    : VXOPlugInType(group, environment, signature) {
  // A bare type leaves the table members as the base class set them, for tests of types without
  // parameters, groups or meters.
  if (!bare) {
    fNumberOfParameters = 11;
    fParameters = kParameters;
    fNumberOfGroups = 2;
    fGroups = kGroups;
    fNumberOfMeters = 2;
    fMeters = kMeters;
  }
  fNumberOfInputs = fNumberOfOutputs = 2;
  fInputTypes = fOutputTypes = kStereo;
  fIOConfigurable = true;
  fName = "TestLimit";
  fCompleteName = "TestLimit (s/s)";
  fDescription = "A limiter of the tests";
  fISACount = 10;
  fDSPCycles = kCycles;
  fSupportsISA = kSupports;
  // Bits 1 and 6, so the value is 66.
  fCategories = 1u << 1 | 1u << 6;
}

// Any non-null address serves: the core only keeps and returns it.
VXORemoteImplementationPackage* Type::Create065Package() {
  // Counted so that a test can tell how often a package was asked for.
  fPackageRequests++;
  return reinterpret_cast<VXORemoteImplementationPackage*>(this);
}

Group::Group(VXOPlugInEnvironment* environment, int32_t count, OSType manufacturer, char tag)
    : VXOPlugInTypeGroup(environment), fCount(count), fManufacturer(manufacturer), fTag(tag),
      fTypes(size_t(count), nullptr) {}

Group::~Group() {
  for (Type* t : fTypes) delete t;
}

// Builds the signature from 't', the tag and two decimal digits: with tag 'p', n = 12 gives
// 'tp12'. An index out of range gives 0.
OSType Group::QueryNthPlugInSignature(int32_t n) {
  if (n < 0 || n >= fCount) return 0;
  return OSType('t') << 24 | OSType(fTag) << 16 | OSType('0' + n / 10) << 8 | OSType('0' + n % 10);
}

// The inverse of QueryNthPlugInSignature, found by trying each index; -1 if none matches.
int32_t Group::QueryPluginTypeIndexFromSignature(OSType signature) {
  for (int32_t n = 0; n < fCount; n++)
    if (QueryNthPlugInSignature(n) == signature) return n;
  return -1;
}

VXOPlugInType* Group::QueryNthPlugInType(int32_t n) {
  if (n < 0 || n >= fCount) return nullptr;
  // Made once and kept, so repeated queries return the same pointer until the group is destroyed.
  if (fTypes[size_t(n)] == nullptr) fTypes[size_t(n)] = new Type(this, fEnvironment, QueryNthPlugInSignature(n));
  return fTypes[size_t(n)];
}

char* Group::QueryManufacturerName(char* buffer, int32_t length) {
  return VXOSmartSafe_strcpy(buffer, "Testmaker", length, kVXOShortenSafe);
}

int32_t Host::InstantiatePlugin(VXOPlugIn* plugin) {
  // The plug-in learns its host here, since CreateNewPlugIn makes it with a null one.
  plugin->SetPlugInHost(this);
  return kVXONoError;
}

int32_t Host::DeinstantiatePlugin(VXOPlugIn*) {
  Calls().push_back("deinstantiate");
  return kVXONoError;
}

void Handler::UpdateParameter(int32_t i, double v) {
  char text[64];
  std::snprintf(text, sizeof text, "update %d %g", int(i), v);
  Say(text);
}

// A batch becomes a single entry, such as "updates 0=0.5 1=2", so tests can tell it from separate
// updates.
void Handler::UpdateParameters(int32_t n, const int32_t* i, const double* v) {
  std::string s = "updates";
  for (int32_t k = 0; k < n; k++) {
    char text[48];
    std::snprintf(text, sizeof text, " %d=%g", int(i[k]), v[k]);
    s += text;
  }
  Say(s);
}

void Handler::PlugInGoingAway() {
  Say("gone");
  // Optionally takes itself off the environment from inside the callback, to test removal during
  // the notification. The entry is logged first, so it is there either way.
  if (fRemoveFromOnGoingAway != nullptr) fRemoveFromOnGoingAway->RemoveParameterHandler(this);
}

}  // namespace test
