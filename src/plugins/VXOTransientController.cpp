/*
 * Implements a mono and a stereo transient shaper on the table-driven frame, both using the same
 * parameter list. Static handlers scale user units to fractions and seconds and pass them to the
 * proxy, which stores them and sends the complete parameter set in one packet. Times become
 * coefficients only when that packet is built, so a new sample rate takes effect through the same
 * path. Meter levels come back by a query followed by a read, and two display settings start from
 * the preferences without involving the proxy.
 */
#include "plugins/VXOTransientController.h"

#include <algorithm>
#include <cmath>

#include "framework/KDXPreferences.h"
#include "plugins/VXOEnvelopeDetector.h"

namespace {

// The position of a row is the index that the group hands to MakeNthPlugInType and the type uses
// to find its names. The group's constructor passes the row count as a literal 2, so a new row
// needs that number changed as well.
const VXOPluginDescription sPluginDescriptions[] = {
    {'TrnC', 1, "TransientController.vxoobj", "TransientControl", "TransientControl (m/m)"},
    {'TrCS', 2, "TransientControllerStereo.vxoobj", "TransientControl", "TransientControl (s/s)"},
};

// Zero-based positions in the parameter list below. Inserting or moving an entry ahead of them
// means changing these numbers too, or the constructor would load preferences into the wrong
// parameters.
enum : int32_t { kGainRange = 11, kIncludeOutputGain = 12 };

// A macro, so that the mono and stereo tables cannot drift apart. Gain is held as a linear factor,
// from about 0.063 to about 15.85, while the other audio parameters are in percent or milliseconds
// and are scaled by their handlers. The last three entries have no handler, so their values do not
// reach the proxy.
#define VXO_TRANSIENT_PARAMETERS                                                                                    \
  {                                                                                                                \
    {"Trans", "%", VXOLinParamToString, VXOLinParamToDescription, -300, 300, 0, 0, 0.01, 1, 'tran', 0, 0,           \
     &VXOTransientController::HandleTransientMod, 0},                                                              \
        {"Sustn", "%", VXOLinParamToString, VXOLinParamToDescription, -1000, 1000, 0, 0, 0.01, 1, 'sust', 0, 0,    \
         &VXOTransientController::HandleSustainMod, 0},                                                            \
        {"Gain", "dB", VXOdBLogParamToString, VXOdBLogParamToDescription, std::pow(10.0, -1.2),                    \
         std::pow(10.0, 1.2), 1, 1, 0.01, 1, 'gain', 0, 0, &VXOTransientController::HandleGain, 0},               \
        {"F.Atk", "ms", VXOLinParamToString, VXOLinParamToDescription, 0, 100, 1, 0, 0.01, 1, 'fatk', 0, 0,        \
         &VXOTransientController::HandleFastAttack, 0},                                                            \
        {"S.Atk", "ms", VXOLinParamToString, VXOLinParamToDescription, 0, 100, 30, 0, 0.01, 1, 'satk', 0, 0,       \
         &VXOTransientController::HandleSlowAttack, 0},                                                            \
        {"Rls", "ms", VXOLinParamToString, VXOLinParamToDescription, 0, 1000, 60, 0, 0.01, 1, 'rlse', 0, 0,        \
         &VXOTransientController::HandleRelease, 0},                                                               \
        {"Atk", "ms", VXOLinParamToString, VXOLinParamToDescription, 0, 100, 10, 0, 0.01, 1, 'attk', 0, 0,         \
         &VXOTransientController::HandleAttack, 0},                                                                \
        {"F.Rls", "ms", VXOLinParamToString, VXOLinParamToDescription, 0, 1000, 60, 0, 0.01, 1, 'frls', 0, 0,      \
         &VXOTransientController::HandleFastRelease, 0},                                                           \
        {"S.Rls", "ms", VXOLinParamToString, VXOLinParamToDescription, 0, 1000, 200, 0, 0.01, 1, 'srls', 0, 0,     \
         &VXOTransientController::HandleSlowRelease, 0},                                                           \
        {"Master Bypass", "", VXOBypassParamToString, VXOBypassParamToString, 0, 1, 0, 2, 1, 1, 'mbyp', 0, 0,      \
         &VXOTransientController::HandleMasterBypass, 0},                                                          \
        {"UI Mode", "", VXOLinParamToString, VXOLinParamToString, 0, 2, 1, 2, 1, 1, 'npan', 0, 0, nullptr, 0},     \
        {"Display Gain Range", "", VXOLinParamToString, VXOLinParamToString, 1, 5, 4, 2, 1, 1, 'grng', 0, 0,       \
         nullptr, 0},                                                                                              \
        {"Include Output Gain", "", VXOLinParamToString, VXOLinParamToString, 0, 1, 0, 2, 1, 1, 'mgin', 0, 0,      \
         nullptr, 0},                                                                                              \
  }

// The "Gain" limits (-24 dB, +24 dB) are set when the program starts.
const VXOParameterDescriptor sVXOTransientControllerParametersTemplateMono[kVXOTransientControllerParameterCount] =
    VXO_TRANSIENT_PARAMETERS;
// The declared size rejects a list that is too long, but a short one would compile with zeroed
// entries at the end. Types copy the table when they are constructed, so they must be made after
// this file's static initialisation has computed the Gain limits.
const VXOParameterDescriptor sVXOTransientControllerParametersTemplate[kVXOTransientControllerParameterCount] =
    VXO_TRANSIENT_PARAMETERS;
#undef VXO_TRANSIENT_PARAMETERS

// The order must match the words read in RefreshMeterData: word 0 fills the gain record and word 1
// the output record.
const VXOMeterDescriptor sVXOTransientControllerMeters[] = {{"Gain", 'gain', 0, 0, 0}, {"Out", 'out ', 0, 0, 0}};
// The stereo table adds a third record, filled from word 2.
const VXOMeterDescriptor sVXOTransientControllerStereoMeters[] = {
    {"Gain", 'gain', 0, 0, 1}, {"Out", 'out ', 0, 0, 0}, {"Out2", 'out2', 0, 0, 0}};

// The first word tells the packets apart: 0 carries parameters, 1 and 2 carry connections, and 3
// asks for meters.
constexpr uint32_t kMeterQuery = 3;

}  // namespace

// --- Proxies --------------------------------------------------------------

#define VXO_STORE(Name, field)                                             \
  void VXOTransientControllerImplementationProxy::Name(double value) {    \
    field = value;                                                         \
    Changed();                                                             \
  }
// Each handler stores a value that is already scaled, then calls Changed(). Outside a batch, a
// single changed value therefore resends all ten words, so wrapping several changes in a batch
// saves packets.
VXO_STORE(HandleGain, fGain)
VXO_STORE(HandleTransientMod, fTransient)
VXO_STORE(HandleSustainMod, fSustain)
VXO_STORE(HandleFastAttack, fFastAttack)
VXO_STORE(HandleSlowAttack, fSlowAttack)
VXO_STORE(HandleAttack, fAttack)
VXO_STORE(HandleRelease, fRelease)
VXO_STORE(HandleFastRelease, fFastRelease)
VXO_STORE(HandleSlowRelease, fSlowRelease)
#undef VXO_STORE

void VXOTransientController065Proxy::FlushParameters() {
  // The times are kept in seconds and converted here with the current rate. Bypass only replaces
  // the last three words and leaves the stored fields alone, so switching it off brings back the
  // previous transient, sustain and gain.
  const double fs = fSampleRate;
  // Release comes before attack on the DSP.
  const uint32_t words[10] = {0,
                              VXOSingleWord(ARCoefficient(fFastAttack, fs)),
                              VXOSingleWord(ARCoefficient(fSlowAttack, fs)),
                              VXOSingleWord(ARCoefficient(fRelease, fs)),
                              VXOSingleWord(ARCoefficient(fAttack, fs)),
                              VXOSingleWord(ARCoefficient(fFastRelease, fs)),
                              VXOSingleWord(ARCoefficient(fSlowRelease, fs)),
                              VXOSingleWord(fBypass ? 0.0 : fTransient),
                              VXOSingleWord(fBypass ? 0.0 : fSustain),
                              VXOSingleWord(fBypass ? 1.0 : fGain)};
  VXOSendPlugInPacket(fPlugIn, words, 10);
}

void VXOTransientController065Proxy::RefreshMeterData(int32_t count, VXOMeterData* records) {
  uint32_t query = kMeterQuery;
  VXOSendPlugInQuery(fPlugIn, &query, 1);
  // A count of 1 or 2 reads that many words; any other count reads three, the size of the buffer.
  const int32_t words = count == 1 ? 1 : count == 2 ? 2 : 3;
  uint32_t read[3] = {};
  if (VXOReadPlugInMeters(fPlugIn, 0, words, read) != kVXONoError || records == nullptr) return;
  // The smaller bound protects both arrays: a count of 5 fills only three records, and a count of
  // 0 fills none although three words were read.
  for (int32_t i = 0; i < std::min(words, count); i++) {
    const float v = VXOWordSingle(read[i]);
    // Squaring turns an amplitude into a power and drops the sign, so 0.5 and -0.5 both give 0.25.
    const double level = double(v * v);
    VXOSetMeterGainReduction(records[i], level);
    VXOSetMeterLevel(records[i], level);
  }
}

// --- Instance -------------------------------------------------------------

VXOTransientController::VXOTransientController(VXOPlugInType* type, VXOPlugInProcessingHost* host,
                                               VXOPlugInEnvironment* environment, int32_t channels)
    : VXOTableDrivenPlugIn(type, host, environment, channels, -1, 3) {
  // The mono and stereo types have different signatures, so each keeps its own preference values.
  const OSType signature = type->QueryPlugInTypeSignature();
  for (int32_t i : {kGainRange, kIncludeOutputGain}) {
    const double deflt = type->QueryNthParameterDefaultValue(i);
    double value = deflt;
    // The value starts as the default in case the query leaves it alone. The range test that
    // follows is written as a negation so that NaN, which fails both comparisons, also falls back;
    // a stored gain range of 9 lies outside 1 to 5 and becomes 4.
    QueryPreferenceDefault(signature, value, deflt, type->QueryNthParameterNickname(i));
    // A damaged record must not put the UI outside its range.
    if (!(value >= type->QueryNthParameterMinValue(i) && value <= type->QueryNthParameterMaxValue(i))) value = deflt;
    // Written directly, because these two parameters have no handler that would need to run.
    fParameterValues[size_t(i)] = value;
  }
}

// The factors turn percent into fractions and milliseconds into seconds: 150 % arrives as 1.5 and
// 30 ms as 0.03. Gain is already linear and bypass is an on/off value, so both pass unscaled.
VXO_TABLE_HANDLER(VXOTransientController, VXOTransientControllerImplementationProxy, HandleTransientMod, 0.01)
VXO_TABLE_HANDLER(VXOTransientController, VXOTransientControllerImplementationProxy, HandleSustainMod, 0.01)
VXO_TABLE_HANDLER(VXOTransientController, VXOTransientControllerImplementationProxy, HandleGain, 1.0)
VXO_TABLE_HANDLER(VXOTransientController, VXOTransientControllerImplementationProxy, HandleFastAttack, 0.001)
VXO_TABLE_HANDLER(VXOTransientController, VXOTransientControllerImplementationProxy, HandleSlowAttack, 0.001)
VXO_TABLE_HANDLER(VXOTransientController, VXOTransientControllerImplementationProxy, HandleRelease, 0.001)
VXO_TABLE_HANDLER(VXOTransientController, VXOTransientControllerImplementationProxy, HandleAttack, 0.001)
VXO_TABLE_HANDLER(VXOTransientController, VXOTransientControllerImplementationProxy, HandleFastRelease, 0.001)
VXO_TABLE_HANDLER(VXOTransientController, VXOTransientControllerImplementationProxy, HandleSlowRelease, 0.001)
VXO_TABLE_HANDLER(VXOTransientController, VXOTransientControllerImplementationProxy, HandleMasterBypass, 1.0)

VXOTableImplementationProxy* VXOTransientController::MakeBoxDSPProxy() {
  // The handlers cast the instance's proxy statically to
  // VXOTransientControllerImplementationProxy, so whatever is returned here must derive from it.
  return new VXOTransientController065Proxy(this);
}

// --- Type and group -------------------------------------------------------

VXOTransientControllerPlugInType::VXOTransientControllerPlugInType(VXOPlugInTypeGroup* group,
                                                                   VXOPlugInEnvironment* environment,
                                                                   int32_t channels, int32_t index)
    : VXOTableDrivenPlugInType(group, environment, channels, index, sPluginDescriptions[index].name,
                               sPluginDescriptions[index].description,
                               channels == 1 ? sVXOTransientControllerParametersTemplateMono
                                             : sVXOTransientControllerParametersTemplate,
                               kVXOTransientControllerParameterCount) {
  // The literal counts must equal the lengths of the two tables. The count also decides how many
  // words a meter refresh reads.
  if (channels == 1)
    SetPlainGroupAndMeters(sVXOTransientControllerMeters, 2);
  else
    SetPlainGroupAndMeters(sVXOTransientControllerStereoMeters, 3);
  fCategories = kVXOCategoryDynamics | kVXOCategoryBuildingBlocks;
  fUIClass = "VXOTransientControllerUI";
  fUIDescription = "VXOTransientController UI";
}

const char* VXOTransientControllerPlugInType::QueryNthUIDescription(int32_t) { return fUIDescription; }

VXOPlugInUI* VXOTransientControllerPlugInType::CreateNthUITypeForPlugIn(int32_t n, VXOPlugIn* plugin) {
  // The qualified call reaches the inherited version; an unqualified one would come back to this
  // override and recurse.
  return n == 0 ? VXOTableDrivenPlugInType::CreateNthUITypeForPlugIn(0, plugin) : nullptr;
}

VXOPlugIn* VXOTransientControllerPlugInType::CreateNewPlugIn() {
  // The instance starts with a null host, and its channel count comes from the type, so one class
  // serves both rows.
  return new VXOTransientController(this, nullptr, QueryPlugInEnvironment(), fChannels);
}

VXOTransientControllerPlugInTypeGroup::VXOTransientControllerPlugInTypeGroup(VXOPlugInEnvironment* environment)
    : VXOTableDrivenTypeGroup(environment, ChannelRows(sPluginDescriptions, 2)) {}

VXOPlugInType* VXOTransientControllerPlugInTypeGroup::MakeNthPlugInType(int32_t n) {
  // The row table is indexed without a range check, so n must be 0 or 1. The same n goes on as the
  // row index, from which the base constructor gets the signature.
  return new VXOTransientControllerPlugInType(this, fEnvironment, sPluginDescriptions[n].channels, n);
}

VXOPlugInTypeGroup* VXOTransientControllerFactory(VXOPlugInEnvironment* environment) {
  // Constructing the group copies the row data and prepares empty package slots; a package is
  // requested only when Create065Package is called.
  return new VXOTransientControllerPlugInTypeGroup(environment);
}
