/*
 * Presents a 6-band and a 12-band equaliser as plug-ins whose parameters end up as DSP packets.
 * Static handlers, named in parameter tables built at program start, forward each value to the
 * implementation proxy, which sends flags and master gain itself and leaves the bands to its
 * equaliser proxy. That one has the filters designed, keeps their coefficients and sends a packet
 * per band. Between AccumulateUpdates and the matching FlushUpdates both only note what changed,
 * and the outermost flush sends it. The 12-band classes reuse the 6-band code, with a family
 * record supplying names, tables and object files.
 */
#include "plugins/VXOEq.h"

#include <algorithm>
#include <cmath>

namespace {

// Block numbers of the equalisers' DSP objects.
constexpr uint32_t kFlagsBlock = 1, kMasterGainBlock = 2, kMeterRequestBlock = 3, kInputBlock = 4, kOutputBlock = 5;
constexpr int32_t kBandWords = 7;
// Words 2 and 3 of a band packet are negated by their sign bit, after the
// rounding, so that a zero goes out as -0.0.
constexpr uint32_t kSignBit = 0x80000000u;

// Dirty bits of the implementation proxy.
constexpr uint32_t kDirtyFlags = 1u << 6, kDirtyGain = 1u << 7;

// The IsOwnSignature methods spell out the same codes, so a change here must be made there too,
// and the count given to the group's constructor must follow.
const OSType kEqSignatures[] = {'eq6M', 'eq6S'};
const OSType kEq_12Signatures[] = {'eqcM', 'eqcS'};

const char* const sVXOFilterTypes[] = {"Peaking/Parametric", "Low Shelf", "Hi Shelf", "Hi Cut", "Low Cut",
                                       "Band Pass",          "RIAA"};

// Default band frequencies: the 6-band's, then the 12-band's six more.
const double kBandFrequencies[kVXOEq_12Bands] = {15000, 4500, 1500, 500, 125, 40, 8500, 2500, 900, 250, 70, 22};

// The nickname character of band k (1 to 12): "1" to "9", then "A" on.
char BandCharacter(long k) { return k <= 9 ? char('0' + k) : char('A' + (k - 10)); }
// Packs the characters in the order a multi-character literal reads: stem "eqg" with band 10 gives
// 'eqgA'. The stem needs three characters.
OSType BandNickname(const char* stem, long k) {
  return (OSType(uint8_t(stem[0])) << 24) | (OSType(uint8_t(stem[1])) << 16) | (OSType(uint8_t(stem[2])) << 8) |
         OSType(uint8_t(BandCharacter(k)));
}

// One record: group 0 and scaler 1 in every record of these tables.
VXOParameterDescriptor Record(const char* name, const char* units, VXOParamFormatter toString,
                              VXOParamFormatter toDescription, double minimum, double maximum, double defaultValue,
                              int32_t type, double step, OSType nickname, int32_t subgroup,
                              VXOParameterHandlerProc handler, int32_t userData) {
  return {name, units,    toString, toDescription, minimum, maximum, defaultValue, type, step,
          1,    nickname, 0,        subgroup,      handler, userData};
}

// The table of an N-band equaliser; the dB bounds and defaults are powers
// of ten computed here, when the program starts.
void FillParameters(VXOParameterDescriptor* t, long bands, VXOParamFormatter typeText) {
  t[0] = Record("Enable", "", VXOEnableParamToString, VXOEnableParamToString, 0, 1, 0, 2, 1, 'eqen', 0,
                &VXOEq::HandleEQEnable, 0);
  // A ratio of 10^-4 is -80 dB and 10^0.5 is +10 dB; the band gains below run from -24 to +24 dB.
  t[1] = Record("Gain", "dB", VXOdBLogParamToString, VXOdBLogParamToDescription, std::pow(10.0, -4.0),
                std::pow(10.0, 0.5), 1, 0, 0.1, 'emgn', 0, &VXOEq::HandleEQGain, 0);
  for (long k = 1; k <= bands; k++) {
    // Two general records come first, then five per band, then the bypass. Band 1 starts at index
    // 2 and band 6 at 27, so the 6-band bypass falls at 32 and the count is 33, the 5 x bands + 3
    // that the type reports.
    VXOParameterDescriptor* b = t + 5 * k - 3;
    // The band number from 1 serves as subgroup, where 0 holds the general parameters, and as user
    // data, from which the band handlers subtract 1.
    const int32_t sub = int32_t(k);
    b[0] = Record("Enable", "", VXOEnableParamToString, VXOEnableParamToString, 0, 1, 0, 2, 1, BandNickname("eqe", k),
                  sub, &VXOEq::HandleBandEnable, sub);
    b[1] = Record("Gain", "dB", VXOdBLogParamToString, VXOdBLogParamToDescription, std::pow(10.0, -1.2),
                  std::pow(10.0, 1.2), 1, 0, 0.1, BandNickname("eqg", k), sub, &VXOEq::HandleBandGain, sub);
    b[2] = Record("Frequency", "Hz", VXOLinParamToString, VXOLinParamToDescription, 20, 22000, kBandFrequencies[k - 1],
                  0, 1, BandNickname("eqf", k), sub, &VXOEq::HandleBandFrequency, sub);
    b[3] = Record("Bandwidth", "Oct", VXOLinParamToString, VXOLinParamToDescription, 0.01, 2.5, 1, 0, 0.1,
                  BandNickname("eqb", k), sub, &VXOEq::HandleBandBW, sub);
    b[4] =
        Record("Type", "", typeText, typeText, 0, 6, 0, 2, 1, BandNickname("eqt", k), sub, &VXOEq::HandleBandType, sub);
  }
  t[5 * bands + 2] = Record("Master Bypass", "", VXOBypassParamToString, VXOBypassParamToString, 0, 1, 0, 2, 1, 'mbyp',
                            0, &VXOEq::HandleMasterBypass, 0);
}

const char* const kEqSubgroups[kVXOEq_12Bands + 1] = {"",        "Band 1",  "Band 2", "Band 3", "Band 4",
                                                      "Band 5",  "Band 6",  "Band 7", "Band 8", "Band 9",
                                                      "Band 10", "Band 11", "Band 12"};

}  // namespace

// Writable because they are filled during static initialisation. Static initialisers in other
// files must not count on the contents, as the order between files is not fixed.
VXOParameterDescriptor VXOEq::sVXOEqParameters[kVXOEqParameterCount];
VXOParameterDescriptor VXOEq_12::sVXOEq_12Parameters[kVXOEq_12ParameterCount];

namespace {
// Exists for its initialiser, which must stay below the two tables: objects of one file are
// initialised in the order of their definitions.
const bool kTablesFilled = [] {
  FillParameters(VXOEq::sVXOEqParameters, kVXOEqBands, VXOEqFilterTypeToString);
  FillParameters(VXOEq_12::sVXOEq_12Parameters, kVXOEq_12Bands, VXOEq_12FilterTypeToString);
  return true;
}();
}  // namespace

const VXOParameterGroupDescriptor sVXOEqGroups[] = {{"", kVXOEqBands + 1, kEqSubgroups}};
const VXOParameterGroupDescriptor sVXOEq_12Groups[] = {{"", kVXOEq_12Bands + 1, kEqSubgroups}};

const VXOMeterDescriptor sVXOEqMeters[kVXOEqMeterCount] = {
    {"EQ Input", 'ein ', 0, 0, 0}, {"Main Output 1", 'mot1', 0, 0, 0}, {"Main Output 2", 'mot2', 0, 0, 0}};
const VXOMeterDescriptor sVXOEq_12Meters[kVXOEqMeterCount] = {
    {"EQ Input", 'ein ', 0, 0, 0}, {"Main Output 1", 'mot1', 0, 0, 0}, {"Main Output 2", 'mot2', 0, 0, 0}};

void VXOEqFilterTypeToString(VXOPlugInType*, VXOPlugIn*, int32_t, double value, char* buffer, int32_t length) {
  // The same conversion as in HandleBandType, so the text names the type the band gets: 2.9
  // becomes 2, "Hi Shelf". A number past the last name gives empty text.
  const KDXBandType type = VXOBandTypeFromValue(value);
  VXOSmartSafe_strcpy(buffer, type < std::size(sVXOFilterTypes) ? sVXOFilterTypes[type] : "", length, kVXOShortenSafe);
}

void VXOEq_12FilterTypeToString(VXOPlugInType* type, VXOPlugIn* plugin, int32_t index, double value, char* buffer,
                                int32_t length) {
  VXOEqFilterTypeToString(type, plugin, index, value, buffer, length);
}

// Clamps before the cast, because converting a NaN or a double outside the range of uint32_t is
// undefined. NaN needs its own test, since it fails both comparisons.
KDXBandType VXOBandTypeFromValue(double value) {
  if (std::isnan(value) || value <= 0.0) return KDXBandType(0);
  if (value >= 4294967295.0) return KDXBandType(4294967295u);
  return KDXBandType(uint32_t(value));
}

int32_t VXOBandEnableFromValue(double value) { return VXOTruncate(value); }

// --- Equaliser proxy ----------------------------------------------------

VXOEqEqualizerProxy::VXOEqEqualizerProxy(long bands, int32_t blockNumber, VXOPlugIn* plugin)
    : KDXNBandEqualizerProxy(std::min(bands, 32L)), fPlugIn(plugin), fBlockNumber(blockNumber) {
  // The band count is held to 32 because fMarkedBands has one bit per band. The values set here
  // are only inputs to the filter design.
  for (long n = 0; n < fBandCount; n++) {
    fBands[n].frequency = 1000.0;
    fBands[n].gain = 1.0;
    fBands[n].bandwidth = 1.0;
  }
}

void VXOEqEqualizerProxy::SetMasterGain(double gain) {
  fMasterGain = gain;
  // The gain travels in the last word of a band packet, so band 0 is sent again without a new
  // design. While updates are deferred this only marks the band.
  if (fBandCount > 0) SetNthBandFilterParameters(0, fBands[0], 0);
}

void VXOEqEqualizerProxy::SetNthBandFilterParameters(long n, KDXFilterBand& band, int design) {
  if (n < 0 || n >= fBandCount) return;
  if (fDeferral > 0) {
    // Only the band number is kept. FlushUpdates designs from fBands[n], so values passed in a
    // separate record during a deferral are not used.
    fMarkedBands |= uint32_t(1) << n;
    return;
  }
  KDXNBandEqualizerProxy::SetNthBandFilterParameters(n, band, design);
  // The band keeps its design, so a packet can be rebuilt from it later.
  KDXFilterBand& to = fBands[n];
  to.sampleRate = band.sampleRate;
  to.na = band.na;
  to.nb = band.nb;
  to.a1 = band.a1;
  to.a2 = band.a2;
  to.a3 = band.a3;
  to.b0 = band.b0;
  to.b1 = band.b1;
  to.b2 = band.b2;
  if (fPlugIn != nullptr) SendBand(n, band);
}

void VXOEqEqualizerProxy::SetSampleRate(const double&) {
  // Inside an outer deferral the flush here only lowers the count, and the marks wait for the
  // outer one.
  DeferUpdates();
  MarkAllBands();
  FlushUpdates();
}

void VXOEqEqualizerProxy::FlushUpdates() {
  // A flush without a matching deferral does nothing, and of nested ones only the outermost goes
  // on to send.
  if (fDeferral == 0) return;
  if (--fDeferral != 0) return;
  const uint32_t marked = fMarkedBands;
  // Every design first, so that the G of each packet holds all new b0.
  for (long n = 0; n < fBandCount; n++)
    if (marked & (uint32_t(1) << n)) KDXNBandEqualizerProxy::SetNthBandFilterParameters(n, fBands[n], 1);
  for (long n = 0; n < fBandCount; n++)
    if (marked & (uint32_t(1) << n)) SetNthBandFilterParameters(n, fBands[n], 0);
  fMarkedBands = 0;
}

void VXOEqEqualizerProxy::MarkAllBands() {
  // 6 bands give 0x3F and 12 give 0xFFF. Shifting a 32-bit value by 32 is undefined, so 32 bands
  // take the all-ones branch.
  fMarkedBands = fBandCount >= 32 ? ~uint32_t(0) : (uint32_t(1) << fBandCount) - 1;
}

// Collects the b0 factors that SendBand divides out of the numerators. With a master gain of 2, b0
// of 1.5 and 0.5 in two bands and 1 in the rest, the result is 1.5.
double VXOEqEqualizerProxy::QueryOverallGain() const {
  double g = fMasterGain;
  for (long n = 0; n < fBandCount; n++) g *= fBands[n].b0;
  return g;
}

// Scales the numerator so that b0 becomes 1 and need not be sent; b0 must therefore not be 0. With
// a b0 of 1.5, a b1 of 0.6 goes out as 0.4. The last word covers all bands, so the packet of one
// changed band also brings the gain of the whole chain up to date.
void VXOEqEqualizerProxy::SendBand(long n, const KDXFilterBand& band) {
  const double inverse = 1.0 / band.b0;
  const uint32_t words[kBandWords] = {
      uint32_t(fBlockNumber),
      uint32_t(n),
      VXOSingleWord(band.a2) ^ kSignBit,
      VXOSingleWord(band.a1) ^ kSignBit,
      VXOSingleWord(band.b2 * inverse),
      VXOSingleWord(band.b1 * inverse),
      VXOSingleWord(QueryOverallGain()),
  };
  VXOSendPlugInPacket(fPlugIn, words, kBandWords);
}

// --- Implementation proxy -----------------------------------------------

VXOEqImplementationProxy::VXOEqImplementationProxy(VXOPlugIn* plugin, long bands) : fPlugIn(plugin), fBands(bands) {}

VXOEqImplementationProxy::~VXOEqImplementationProxy() { delete fEqualizer; }

void VXOEqImplementationProxy::SetSampleRate(const double& rate) {
  if (fEqualizer != nullptr) fEqualizer->SetSampleRate(rate);
}

void VXOEqImplementationProxy::Initialize() {
  // A second call keeps the existing equaliser and its band settings. Block number 0 marks the
  // band packets, apart from the constants 1 to 5 above.
  if (fEqualizer == nullptr) fEqualizer = new VXOEqEqualizerProxy(fBands, 0, fPlugIn);
}

void VXOEqImplementationProxy::RefreshMeterData(int32_t, VXOMeterData*) {}
void VXOEqImplementationProxy::ConnectNthOutputTo(long, long) {}
void VXOEqImplementationProxy::ConnectNthInputTo(long, long) {}

void VXOEqImplementationProxy::FlushEQ() {
  if (fEqualizer != nullptr) fEqualizer->FlushUpdates();
}

void VXOEqImplementationProxy::FlushFlags() {
  // Bypass sends 0 but leaves fFlags alone, so switching it off restores the enable state,
  // including a change made meanwhile.
  const uint32_t words[2] = {kFlagsBlock, fBypass ? 0 : fFlags};
  VXOSendPlugInPacket(fPlugIn, words, 2);
}

void VXOEqImplementationProxy::FlushMasterGain() {
  const uint32_t words[2] = {kMasterGainBlock, VXOSingleWord(fMasterGain)};
  VXOSendPlugInPacket(fPlugIn, words, 2);
}

// Inside a batch the change is only noted, so repeated changes cost one packet; outside it goes
// out at once. A bit other than kDirtyFlags is sent as gain, so a new dirty bit needs a branch
// here and in FlushUpdates.
void VXOEqImplementationProxy::Changed(uint32_t dirtyBit) {
  if (fDepth > 0)
    fDirty |= dirtyBit;
  else if (dirtyBit == kDirtyFlags)
    FlushFlags();
  else
    FlushMasterGain();
}

void VXOEqImplementationProxy::HandleMasterBypass(double value) {
  fBypass = VXOIsOn(value);
  Changed(kDirtyFlags);
}

void VXOEqImplementationProxy::HandleEQEnable(double value) {
  SetFlagBitTo(kVXOEqEnableBit, VXOIsOn(value));
  Changed(kDirtyFlags);
}

void VXOEqImplementationProxy::HandleEQGain(double value) {
  fMasterGain = value;
  Changed(kDirtyGain);
}

// Null for an equaliser number other than 0 or before Initialize, which makes the band handlers
// ignore the value.
KDXFilterBand* VXOEqImplementationProxy::Band(long equalizer, long band) {
  if (equalizer != 0 || fEqualizer == nullptr) return nullptr;
  return fEqualizer->QueryNthFilterParameters(band);
}

// Design 1 asks for new coefficients from the record just edited. Callers must have got a record
// from Band first, since fEqualizer is not tested here.
void VXOEqImplementationProxy::SetBand(long band) {
  fEqualizer->SetNthBandFilterParameters(band, *fEqualizer->QueryNthFilterParameters(band), 1);
}

// Like the other band handlers, edits the record before calling SetBand: during a batch SetBand
// only marks the band, and the flush takes the value from the record.
void VXOEqImplementationProxy::HandleBandFrequency(long equalizer, long band, double value) {
  if (KDXFilterBand* b = Band(equalizer, band)) {
    b->frequency = value;
    SetBand(band);
  }
}

void VXOEqImplementationProxy::HandleBandGain(long equalizer, long band, double value) {
  if (KDXFilterBand* b = Band(equalizer, band)) {
    b->gain = value;
    SetBand(band);
  }
}

void VXOEqImplementationProxy::HandleBandBW(long equalizer, long band, double value) {
  if (KDXFilterBand* b = Band(equalizer, band)) {
    b->bandwidth = value;
    SetBand(band);
  }
}

void VXOEqImplementationProxy::HandleBandType(long equalizer, long band, double value) {
  if (KDXFilterBand* b = Band(equalizer, band)) {
    b->type = VXOBandTypeFromValue(value);
    SetBand(band);
  }
}

void VXOEqImplementationProxy::HandleBandEnable(long equalizer, long band, double value) {
  if (KDXFilterBand* b = Band(equalizer, band)) {
    b->enable = VXOBandEnableFromValue(value);
    SetBand(band);
  }
}

void VXOEqImplementationProxy::AccumulateUpdates() {
  // The equaliser is deferred once, at the outermost level, because FlushUpdates releases it once
  // too.
  if (fDepth == 0 && fEqualizer != nullptr) fEqualizer->DeferUpdates();
  fDepth++;
}

void VXOEqImplementationProxy::FlushUpdates() {
  if (fDepth == 0) return;
  // With two nested batches the depth goes 2, 1, 0, and only the last step sends: bands first,
  // then flags, then gain.
  if (--fDepth != 0) return;
  FlushEQ();
  const uint32_t dirty = fDirty;
  fDirty = 0;
  if (dirty & kDirtyFlags) FlushFlags();
  if (dirty & kDirtyGain) FlushMasterGain();
}

// Changes the stored word only; the caller sends it through Changed. The bit must lie between 0
// and 31.
void VXOEqImplementationProxy::SetFlagBitTo(long bit, bool on) {
  const uint32_t mask = uint32_t(1) << bit;
  fFlags = on ? fFlags | mask : fFlags & ~mask;
}

// --- Box-DSP proxy ------------------------------------------------------

VXOEq065Proxy::VXOEq065Proxy(VXOPlugIn* plugin, long bands) : VXOEqImplementationProxy(plugin, bands) {}

VXOEq065Proxy::~VXOEq065Proxy() = default;

// Requests the levels, then reads 2 words for mono or 3 for stereo, the input first. After a
// failed read fMeterWords is unchanged, so the meters hold their last levels.
void VXOEq065Proxy::RefreshMeterData(int32_t count, VXOMeterData* records) {
  uint32_t request = kMeterRequestBlock;
  VXOSendPlugInQuery(fPlugIn, &request, 1);
  const bool stereo = static_cast<VXOEq*>(fPlugIn)->QueryIsStereoLinked();
  const int32_t words = stereo ? 3 : 2;
  // Read aside: a host may clear the buffer of a failed read.
  uint32_t read[3] = {};
  if (VXOReadPlugInMeters(fPlugIn, 0, words, read) == kVXONoError) std::copy(read, read + words, fMeterWords);
  if (records == nullptr) return;
  // The input meter shows 0 while the equaliser is off or bypassed; the output meters show their
  // words regardless.
  const bool on = !fBypass && (fFlags & (uint32_t(1) << kVXOEqEnableBit)) != 0;
  if (count > 0) VXOSetMeterLevel(records[0], on ? VXOWordSingle(fMeterWords[0]) : 0.0);
  if (count > 1) VXOSetMeterLevel(records[1], VXOWordSingle(fMeterWords[1]));
  if (stereo && count > 2) VXOSetMeterLevel(records[2], VXOWordSingle(fMeterWords[2]));
}

void VXOEq065Proxy::ConnectNthOutputTo(long n, long slot) {
  const uint32_t words[3] = {kOutputBlock, uint32_t(n), uint32_t(slot)};
  VXOSendPlugInPacket(fPlugIn, words, 3);
}

void VXOEq065Proxy::ConnectNthInputTo(long n, long slot) {
  const uint32_t words[3] = {kInputBlock, uint32_t(n), uint32_t(slot)};
  VXOSendPlugInPacket(fPlugIn, words, 3);
}

// --- Instances ----------------------------------------------------------

VXOEq::VXOEq(VXOPlugInType* type, VXOPlugInProcessingHost* host, VXOPlugInEnvironment* environment, int32_t channels)
    : VXOEq(type, host, environment, channels, kVXOEqBands) {}

VXOEq::VXOEq(VXOPlugInType* type, VXOPlugInProcessingHost* host, VXOPlugInEnvironment* environment, int32_t channels,
             long bands)
    : VXOChannelForwardingPlugIn(type, host, environment, channels), fBands(bands) {}

bool VXOEq::ValidateSignature(OSType signature) { return IsOwnSignature(signature); }
bool VXOEq::IsOwnSignature(OSType signature) { return signature == 'eq6M' || signature == 'eq6S'; }


VXOEqImplementationProxy* VXOEq::CreateProxyForISA(int32_t architecture) {
  // Both architectures share one proxy class; others get null. Initialize must run before the
  // proxy is handed out, since without an equaliser the band handlers ignore their values.
  if (architecture != kVXO21065Architecture && architecture != kVXO2136xArchitecture) return nullptr;
  auto* proxy = new VXOEq065Proxy(this, fBands);
  proxy->Initialize();
  return proxy;
}

// The name picks both the static handler and the proxy method, so the two must match. Without a
// proxy the value is ignored. The band version further down turns user data 1 to N into bands 0 to
// N - 1 of equaliser 0.
#define VXO_EQ_HANDLER(Name)                                                   \
  void VXOEq::Name(VXOPlugIn* plugin, int32_t, int32_t, double value) {        \
    if (VXOEqImplementationProxy* proxy = ProxyOf(plugin)) proxy->Name(value); \
  }
VXO_EQ_HANDLER(HandleEQEnable)
VXO_EQ_HANDLER(HandleEQGain)
VXO_EQ_HANDLER(HandleMasterBypass)
#undef VXO_EQ_HANDLER

#define VXO_EQ_BAND_HANDLER(Name)                                                                     \
  void VXOEq::Name(VXOPlugIn* plugin, int32_t userData, int32_t, double value) {                      \
    if (VXOEqImplementationProxy* proxy = ProxyOf(plugin)) proxy->Name(0, long(userData) - 1, value); \
  }
VXO_EQ_BAND_HANDLER(HandleBandEnable)
VXO_EQ_BAND_HANDLER(HandleBandGain)
VXO_EQ_BAND_HANDLER(HandleBandFrequency)
VXO_EQ_BAND_HANDLER(HandleBandBW)
VXO_EQ_BAND_HANDLER(HandleBandType)
#undef VXO_EQ_BAND_HANDLER

VXOEq_12::VXOEq_12(VXOPlugInType* type, VXOPlugInProcessingHost* host, VXOPlugInEnvironment* environment,
                   int32_t channels)
    : VXOEq(type, host, environment, channels, kVXOEq_12Bands) {}

bool VXOEq_12::IsOwnSignature(OSType signature) { return signature == 'eqcM' || signature == 'eqcS'; }

// --- Types and groups ---------------------------------------------------

namespace {

// The byte \xAA is the trademark sign in Mac Roman. The space after it matters, because a hex
// escape takes in every hex digit that follows.
const VXOEqFamily kEqFamily = {
    kVXOEqBands,
    "VXOEq 6 Band",
    "EQ6",
    "VXOEq\xAA 6 Band",
    "6 band Fully Parameteric EQ",
    "VXOEqUI",
    "VXOEq Wide UI",
    "VXOEqMono065.vxoobj",
    "VXOEqStereo065.vxoobj",
    VXOEq::sVXOEqParameters,
    sVXOEqGroups,
    sVXOEqMeters,
};

const VXOEqFamily kEq_12Family = {
    kVXOEq_12Bands,
    "VXOEq 12 Band",
    "EQ12",
    "VXOEq\xAA 12 Band",
    "12 band Fully Parameteric EQ",
    "VXOEqUI_12",
    "VXOEq_12 Wide UI",
    "VXOEq_12Mono065.vxoobj",
    "VXOEq_12Stereo065.vxoobj",
    VXOEq_12::sVXOEq_12Parameters,
    sVXOEq_12Groups,
    sVXOEq_12Meters,
};

}  // namespace

VXOEqPlugInType::VXOEqPlugInType(VXOPlugInTypeGroup* group, VXOPlugInEnvironment* environment, int32_t channels,
                                 OSType signature)
    : VXOEqPlugInType(group, environment, channels, signature, kEqFamily) {}

VXOEqPlugInType::VXOEqPlugInType(VXOPlugInTypeGroup* group, VXOPlugInEnvironment* environment, int32_t channels,
                                 OSType signature, const VXOEqFamily& family)
    : VXOBuiltInPlugInType(group, environment, signature, channels), fFamily(family) {
  std::vector<VXOPlugInIOType> pins;
  // Inputs and outputs share one list. A count of 0 or less gives no pins, since a negative number
  // must not reach the cast to size_t.
  if (channels == 2)
    pins = {kVXOIOLeft, kVXOIORight};
  else
    pins.assign(size_t(channels > 0 ? channels : 0), kVXOIOMono);
  SetPins(pins, pins);
  fNumberOfParameters = int32_t(5 * family.bands + 3);
  fParameters = family.parameters;
  fNumberOfGroups = 1;
  fGroups = family.groups;
  fNumberOfMeters = kVXOEqMeterCount;
  fMeters = family.meters;
  fName = family.name;
  fSlotName = family.slotName;
  fPrefsName = family.prefsName;
  SetCompleteNameForChannels(family.name);
  fDescription = family.description;
  fCategories = (1u << 0) | (1u << 6);  // "EQ", "Mastering"
  fUIClass = family.uiClass;
  fUIDescription = family.uiDescription;
}

VXOPlugIn* VXOEqPlugInType::CreateNewPlugIn() { return new VXOEq(this, nullptr, QueryPlugInEnvironment(), fChannels); }

VXORemoteImplementationPackage* VXOEqPlugInType::Create065Package() {
  // Only mono and stereo have an object file; for other counts the name passed on is null.
  const char* file = fChannels == 1 ? fFamily.monoObject : fChannels == 2 ? fFamily.stereoObject : nullptr;
  return CreatePackageFromFile(kVXO21065Architecture, file);
}

VXOEq_12PlugInType::VXOEq_12PlugInType(VXOPlugInTypeGroup* group, VXOPlugInEnvironment* environment, int32_t channels,
                                       OSType signature)
    : VXOEqPlugInType(group, environment, channels, signature, kEq_12Family) {}

// Only the instance class differs here; pins, tables and object file come from the base class
// through the family record.
VXOPlugIn* VXOEq_12PlugInType::CreateNewPlugIn() {
  return new VXOEq_12(this, nullptr, QueryPlugInEnvironment(), fChannels);
}

VXOEqPlugInTypeGroup::VXOEqPlugInTypeGroup(VXOPlugInEnvironment* environment)
    : VXOChannelTypeGroup(environment, kEqSignatures, 2) {}

VXOEq_12PlugInTypeGroup::VXOEq_12PlugInTypeGroup(VXOPlugInEnvironment* environment)
    : VXOChannelTypeGroup(environment, kEq_12Signatures, 2) {}

VXOPlugInTypeGroup* VXOEqFactory(VXOPlugInEnvironment* environment) { return new VXOEqPlugInTypeGroup(environment); }

VXOPlugInTypeGroup* VXOEq12Factory(VXOPlugInEnvironment* environment) {
  return new VXOEq_12PlugInTypeGroup(environment);
}
