/*
 * Runs a six-band equaliser whose filters are second-order sections drawn from one shared pool. A
 * parameter change goes through a static handler to the plug-in's current proxy, which stores the
 * value in the band and asks the equaliser to redesign it. The equaliser takes sections from the
 * pool or gives them back, runs the design for the band's filter type and sends the touched
 * sections to the DSP as packets. Nested accumulate and flush calls put this work off until the
 * outermost flush. The code also describes the parameters, groups and meters in static tables and
 * registers the plug-in type.
 */
#include "plugins/BrisaEq.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <iterator>
#include <new>

#include "framework/KDXDebug.h"

namespace {

// Block numbers of the equaliser's DSP object (the section packets carry
// the channel in word 0).
constexpr uint32_t kFlagsBlock = 1, kActiveBlock = 2, kMeterRequestBlock = 3, kInputBlock = 4, kOutputBlock = 5;
// Channel, section index, then eight coefficients.
constexpr int32_t kSectionWords = 10;
// The masks hold a bit per band and per pool section.
constexpr int32_t kMaskBits = 32;

const OSType kBrisaSignatures[] = {'bq6M'};

// Indexed by filter type, so the order must follow the type numbers. Types past these six take
// their name from the descriptor table.
const char* const sVXOFilterTypes[] = {"Peaking/Parametric", "Low Shelf", "Hi Shelf", "Hi Cut", "Low Cut", "Band Pass"};
const char* const sVXOFilterOrders[] = {"1", "2", "3", "4"};

// Default centre frequencies in Hz, band 1 first, so the bands run from the highest down to the
// lowest.
const double kBandFrequencies[kBrisaEqBands] = {15000, 4500, 1500, 500, 125, 40};

// A float field from an unchecked value, rounded as a DSP word is (a value
// past the single range becomes the largest single or an infinity).
float Single(double value) { return VXOWordSingle(VXOSingleWord(value)); }

// Walks the band's linked list. The result can be below the band's wanted count when the pool has
// run dry, so it is counted here and not read from the sections field.
int32_t HeldSections(const changeTarget& band) {
  int32_t n = 0;
  for (const coefficients* s = band.first; s != nullptr; s = s->next) n++;
  return n;
}

int32_t ClampToType(int32_t count, uint32_t type) {
  // A description set past the table from outside has no limits to read.
  if (type >= kNumberOfFilterTypes) return std::clamp(count, 0, kBrisaMaxSectionsPerBand);
  const BrisaFilterTypeDescriptor& d = gBrisaFilterTypeDescriptors[type];
  // Each filter type sets its own limits, so the same request can give different counts for two
  // types.
  return std::clamp(count, d.minSections, d.maxSections);
}

// Fills in the two fields that are the same in each record (the 1 after the step and the 0 after
// the nickname) and passes the rest through in order.
VXOParameterDescriptor Record(const char* name, const char* units, VXOParamFormatter toString,
                              VXOParamFormatter toDescription, double minimum, double maximum, double defaultValue,
                              int32_t type, double step, OSType nickname, int32_t subgroup,
                              VXOParameterHandlerProc handler, int32_t userData) {
  return {name, units,    toString, toDescription, minimum, maximum, defaultValue, type, step,
          1,    nickname, 0,        subgroup,      handler, userData};
}

// Packs three letters and a digit into a four-character code: "eqg" with band 3 gives 'eqg3'. One
// digit is all there is room for, so band must stay within 0 to 9.
OSType BandNickname(const char* stem, int32_t band) {
  return (OSType(uint8_t(stem[0])) << 24) | (OSType(uint8_t(stem[1])) << 16) | (OSType(uint8_t(stem[2])) << 8) |
         OSType(uint8_t('0' + band));
}

// Indexed by the subgroup number in the parameter records. Entry 0 is blank because the master
// bypass belongs to no band.
const char* const kSubgroups[kBrisaEqBands + 1] = {"", "Band 1", "Band 2", "Band 3", "Band 4", "Band 5", "Band 6"};

}  // namespace

// Converts without undefined behaviour: a double outside the range of uint32_t may not be cast
// directly. NaN and negatives give 0, 2.9 gives 2, and huge values give the maximum, which callers
// then reject as past the type table.
uint32_t BrisaEqTypeFromValue(double value) {
  if (std::isnan(value) || value <= 0.0) return 0;
  if (value >= 4294967295.0) return 4294967295u;
  return uint32_t(value);
}

// Keeps the count within 16 bits before the filter type's own limits are applied.
int32_t BrisaEqSectionsFromValue(double value) { return std::clamp(VXOTruncate(value), -32768, 32767); }

// --- Equaliser proxy ----------------------------------------------------

BrisaEqEqualizerProxy::BrisaEqEqualizerProxy(VXOPlugIn* plugin, int32_t bands, int32_t sections, int32_t channel)
    : fPlugIn(plugin),
      fChannel(channel),
      fNumberOfBands(std::clamp(bands, 0, kMaskBits)),
      fNumberOfSections(std::clamp(sections, 0, kMaskBits)) {
  // The extra element means a count of zero still allocates a real array. The trailing parentheses
  // zero the elements, so each band starts disabled and holding no sections.
  fBands = new (std::nothrow) changeTarget[size_t(fNumberOfBands) + 1]();
  KDXAssertText(fBands != nullptr, "fBands != NULL", "Out of memory for the equaliser's bands");
  fSOS = new (std::nothrow) coefficients[size_t(fNumberOfSections) + 1]();
  KDXAssertText(fSOS != nullptr, "fSOS != NULL", "Out of memory for the equaliser's sections");
  // If the asserts return, the object stays usable but empty: with both counts at zero, band
  // lookups give null and the section loops do nothing. The destructor frees whichever array was
  // allocated.
  if (fBands == nullptr || fSOS == nullptr) {
    fNumberOfBands = fNumberOfSections = 0;
    return;
  }
  // The pool in order, all free, so that the first bands take the first sections.
  for (int32_t k = fNumberOfSections - 1; k >= 0; k--) {
    fSOS[k].index = k;
    Release(&fSOS[k]);
  }
  // The DSP cascade starts transparent.
  for (int32_t k = 0; k < fNumberOfSections; k++) SendSection(k);
}

BrisaEqEqualizerProxy::~BrisaEqEqualizerProxy() {
  delete[] fBands;
  delete[] fSOS;
}

// Resets both forms of the coefficients, the A to D set that goes to the DSP and the b and a set,
// so that they agree. With only the direct term at 1, output equals input.
void BrisaEqEqualizerProxy::UnityGainSOS(coefficients* s) {
  s->A21 = s->A11 = s->A12 = s->B1 = s->B2 = s->C1 = s->C2 = 0.0;
  s->D = 1.0;
  s->b0 = 1.0;
  s->b1 = s->b2 = s->a1 = s->a2 = 0.0;
}

// Puts a section on top of the free list, so the last one released is the next one taken. It
// overwrites the next link, so the caller must first unhook the section from its band. Nothing is
// sent here: the caller has to mark the section for sending, or the DSP keeps running the old
// filter.
void BrisaEqEqualizerProxy::Release(coefficients* s) {
  s->enable = 0;
  s->next = fFree;
  fFree = s;
  fFreeCount++;
  UnityGainSOS(s);
}

// Marks every band and lets the flush redesign them. The new rate must be set before the flush,
// since the designs depend on it. Inside an outer batch the redesign waits for that batch to end.
void BrisaEqEqualizerProxy::SetSampleRate(double rate) {
  AccumulateUpdates();
  set_filter_coeff_sampling_rate(rate);
  // Six bands give (1 << 6) - 1 = 0x3F. The full 32 is handled apart because shifting a 32-bit
  // value by 32 is undefined.
  fChangeMask = fNumberOfBands >= kMaskBits ? ~uint32_t(0) : (uint32_t(1) << fNumberOfBands) - 1;
  FlushUpdates();
}

// Returns the live band for the caller to edit. An edit has no effect on the DSP until
// UpdateNthBandFilterParameters is called for that band.
changeTarget* BrisaEqEqualizerProxy::QueryNthFilterParameters(int32_t band) {
  return band >= 0 && band < fNumberOfBands ? &fBands[band] : nullptr;
}

int32_t BrisaEqEqualizerProxy::QueryNumberOfBands() { return fNumberOfBands; }

// Brings the band's section list to its wanted length, runs the design, and returns a bit mask of
// the pool sections whose DSP copy must be renewed. That covers sections held before, newly taken
// and just released.
uint32_t BrisaEqEqualizerProxy::ComputeCoefficients(int32_t n) {
  changeTarget* band = QueryNthFilterParameters(n);
  // An unknown type has no design to run; the zero mask means nothing is sent and the pool stays
  // as it was.
  if (band == nullptr || band->type >= kNumberOfFilterTypes) return 0;
  uint32_t mask = 0;
  // Collected before the list changes, because sections kept by the band get new coefficients too.
  // The index is below 32, as the constructor limits the pool to the mask's width.
  for (const coefficients* s = band->first; s != nullptr; s = s->next) mask |= uint32_t(1) << s->index;
  if (band->enabled != 0) {
    int32_t held = HeldSections(*band);
    // A band holding 1 section and wanting 3 takes two from the free list. If the pool empties
    // first, the band makes do with fewer and no error is raised.
    while (held < band->sections && fFree != nullptr) {
      coefficients* s = fFree;
      fFree = s->next;
      fFreeCount--;
      s->enable = 1;
      s->next = band->first;
      band->first = s;
      mask |= uint32_t(1) << s->index;
      held++;
    }
    // A released section is back at unity gain, and its mask bit makes sure the DSP hears of it.
    // Otherwise the dropped filter would go on sounding.
    while (held > band->sections && band->first != nullptr) {
      coefficients* s = band->first;
      band->first = s->next;
      mask |= uint32_t(1) << s->index;
      Release(s);
      held--;
    }
    // A design that fails leaves the sections as they were; they go again.
    gBrisaFilterTypeDescriptors[band->type].designer(band);
  } else {
    // A disabled band gives all its sections back, so other bands can use them. Its settings stay
    // in place for when it is enabled again.
    while (band->first != nullptr) {
      coefficients* s = band->first;
      band->first = s->next;
      mask |= uint32_t(1) << s->index;
      Release(s);
    }
  }
  return mask;
}

// Within a batch this only marks the band, so many edits to one band cost a single redesign.
// Otherwise it redesigns the band at once, sends the changed sections, and then sends the cascade
// length if that has changed.
void BrisaEqEqualizerProxy::UpdateNthBandFilterParameters(int32_t band, int32_t compute) {
  if (fPlugIn == nullptr || band < 0 || band >= fNumberOfBands) return;
  if (fDepth > 0) {
    fChangeMask |= uint32_t(1) << band;
    return;
  }
  // With compute at zero no section is redesigned or sent, and only the cascade length is checked.
  const uint32_t mask = compute != 0 ? ComputeCoefficients(band) : 0;
  for (int32_t k = 0; k < fNumberOfSections; k++)
    if (mask & (uint32_t(1) << k)) SendSection(k);
  // Counted after ComputeCoefficients, which may have taken or released sections.
  const int32_t active = ActiveCount();
  if (active != fLastActive) {
    fLastActive = active;
    const uint32_t words[2] = {kActiveBlock, uint32_t(active)};
    VXOSendPlugInPacket(fPlugIn, words, 2);
  }
}

// Calls must pair with AccumulateUpdates. Only the call that brings the depth back to zero does
// the work, and a call with no open batch is ignored.
void BrisaEqEqualizerProxy::FlushUpdates() {
  if (fDepth == 0) return;
  if (--fDepth != 0) return;
  // The depth is already zero here, so the updates below run at once and do not mark the bands
  // again.
  const uint32_t marked = fChangeMask;
  fChangeMask = 0;
  for (int32_t n = 0; n < fNumberOfBands; n++)
    if (marked & (uint32_t(1) << n)) UpdateNthBandFilterParameters(n, 1);
}

// Gives the cascade length up to the last section in use, not the number in use: with sections 0
// and 5 enabled it returns 6. The free ones between are at unity gain and pass the signal on. With
// none enabled it still returns 1.
int32_t BrisaEqEqualizerProxy::ActiveCount() const {
  int32_t highest = 0;
  for (int32_t k = 0; k < fNumberOfSections; k++)
    if (fSOS[k].enable != 0) highest = k;
  return highest + 1;
}

void BrisaEqEqualizerProxy::SendSection(int32_t k) {
  if (fPlugIn == nullptr) return;
  const coefficients& s = fSOS[k];
  // The order of these values is the packet's word order, with A21 after B1, so it must not be
  // sorted by name.
  const double values[8] = {s.A11, s.A12, s.B1, s.A21, s.B2, s.C1, s.C2, s.D};
  uint32_t words[kSectionWords] = {uint32_t(fChannel), uint32_t(k)};
  std::fprintf(stderr, "Updating SEQ(%d, %d):\n", int(fChannel), int(k));
  for (int32_t i = 0; i < 8; i++) {
    words[2 + i] = VXOSingleWord(values[i]);
    std::fprintf(stderr, "\t%g\n", values[i]);
  }
  VXOSendPlugInPacket(fPlugIn, words, kSectionWords);
}

// --- Implementation proxy -----------------------------------------------

BrisaEqImplementationProxy::BrisaEqImplementationProxy(VXOPlugIn* plugin) : fPlugIn(plugin) {}

// Frees the equaliser and its pool, so nothing may keep pointers to the sections past this point.
BrisaEqImplementationProxy::~BrisaEqImplementationProxy() { delete fEqualizer; }

void BrisaEqImplementationProxy::SetSampleRate(double rate) {
  if (fEqualizer != nullptr) fEqualizer->SetSampleRate(rate);
}

// Building the equaliser sends a packet for each pool section when there is a plug-in to send
// through. A second call keeps the existing equaliser and its band settings.
void BrisaEqImplementationProxy::Initialize() {
  if (fEqualizer == nullptr) fEqualizer = new BrisaEqEqualizerProxy(fPlugIn, kBrisaEqBands, kBrisaEqSections, 0);
}

void BrisaEqImplementationProxy::RefreshMeterData(int32_t, VXOMeterData*) {}
void BrisaEqImplementationProxy::ConnectNthOutputTo(long, long) {}
void BrisaEqImplementationProxy::ConnectNthInputTo(long, long) {}

void BrisaEqImplementationProxy::FlushEQ() {
  if (fEqualizer != nullptr) fEqualizer->FlushUpdates();
}

void BrisaEqImplementationProxy::FlushFlags() {
  fPacket[0] = kFlagsBlock;
  fPacket[1] = fBypass ? 1 : 0;
  VXOSendPlugInPacket(fPlugIn, fPacket, 2);
}

// The new state is stored at once even in a batch; only the packet waits, and it then carries the
// last value set.
void BrisaEqImplementationProxy::HandleMasterBypass(double value) {
  if (fDepth > 0) fChangeFlags |= 1u;
  fBypass = VXOIsOn(value);
  if (fDepth == 0) FlushFlags();
}

// Single gate for the band handlers: null means the change is dropped. The band is checked as a
// long before it is narrowed, so a large value cannot wrap round to a valid band.
changeTarget* BrisaEqImplementationProxy::Band(long channel, long band) {
  if (channel != 0 || fEqualizer == nullptr || band < 0 || band >= kMaskBits) return nullptr;
  return fEqualizer->QueryNthFilterParameters(int32_t(band));
}

// Call only after Band has returned non-null, since the equaliser is used here without a check.
// That also keeps channel at 0 and the shift valid.
void BrisaEqImplementationProxy::BandChanged(long channel, long band) {
  if (fDepth > 0) fChangeFlags |= uint32_t(1) << channel;
  fEqualizer->UpdateNthBandFilterParameters(int32_t(band), 1);
}

// The field is rounded to single precision first, then the band is redesigned or marked. The gain,
// Q and ripple handlers below follow the same pattern.
void BrisaEqImplementationProxy::HandleBandFrequency(long channel, long band, double value) {
  if (changeTarget* b = Band(channel, band)) {
    b->frequency = Single(value);
    BandChanged(channel, band);
  }
}

void BrisaEqImplementationProxy::HandleBandGain(long channel, long band, double value) {
  if (changeTarget* b = Band(channel, band)) {
    b->gain = Single(value);
    BandChanged(channel, band);
  }
}

void BrisaEqImplementationProxy::HandleBandBW(long channel, long band, double value) {
  if (changeTarget* b = Band(channel, band)) {
    b->Q = Single(value);
    BandChanged(channel, band);
  }
}

void BrisaEqImplementationProxy::HandleStopBandRipple(long channel, long band, double value) {
  if (changeTarget* b = Band(channel, band)) {
    b->stopBandRipple = Single(value);
    BandChanged(channel, band);
  }
}

void BrisaEqImplementationProxy::HandlePassBandRipple(long channel, long band, double value) {
  if (changeTarget* b = Band(channel, band)) {
    b->passBandRipple = Single(value);
    BandChanged(channel, band);
  }
}

// Any nonzero result counts as enabled. Switching off returns the band's sections to the pool when
// the update runs.
void BrisaEqImplementationProxy::HandleBandEnable(long channel, long band, double value) {
  if (changeTarget* b = Band(channel, band)) {
    b->enabled = VXOTruncate(value);
    BandChanged(channel, band);
  }
}

void BrisaEqImplementationProxy::HandleBandType(long channel, long band, double value) {
  changeTarget* b = Band(channel, band);
  const uint32_t type = BrisaEqTypeFromValue(value);
  // Snapshots, presets and automation are not held to the record's range:
  // a type past the table changes nothing.
  if (b == nullptr || type >= kNumberOfFilterTypes) return;
  b->type = type;
  // The new type may allow fewer or more sections than the old one. A band with 4 sections moved
  // to a type with a maximum of 2 drops to 2, and the earlier 4 is not remembered.
  b->sections = ClampToType(b->sections, type);
  BandChanged(channel, band);
}

// Takes a section count starting from 1, not the parameter's zero-based value; the static handler
// has already added the 1.
void BrisaEqImplementationProxy::HandleBandOrder(long channel, long band, double value) {
  if (changeTarget* b = Band(channel, band)) {
    b->sections = ClampToType(BrisaEqSectionsFromValue(value), b->type);
    BandChanged(channel, band);
  }
}

// Only the outermost call opens a batch in the equaliser, to match the single FlushEQ in
// FlushUpdates. The depth must rise here on each call, or the nested flushes would end the batch
// early.
void BrisaEqImplementationProxy::AccumulateUpdates() {
  if (fDepth == 0 && fEqualizer != nullptr) fEqualizer->AccumulateUpdates();
  fDepth++;
}

void BrisaEqImplementationProxy::FlushUpdates() {
  if (fDepth == 0) return;
  if (--fDepth != 0) return;
  // The depth is zero by now, and the equaliser's own batch closes here, sending the marked bands
  // before the flags.
  FlushEQ();
  if (fChangeFlags & 1u) FlushFlags();
  fChangeFlags = 0;
}

// --- Box-DSP proxy ------------------------------------------------------

BrisaEq065Proxy::BrisaEq065Proxy(VXOPlugIn* plugin) : BrisaEqImplementationProxy(plugin) {}

BrisaEq065Proxy::~BrisaEq065Proxy() = default;

// Sends the meter request, then reads the levels back. The levels are stored even when the caller
// passes no records.
void BrisaEq065Proxy::RefreshMeterData(int32_t count, VXOMeterData* records) {
  uint32_t request = kMeterRequestBlock;
  VXOSendPlugInQuery(fPlugIn, &request, 1);
  // The cast relies on this proxy being made only for a BrisaEq, as CreateProxyForISA does.
  const int32_t words = static_cast<BrisaEq*>(fPlugIn)->QueryIsStereoLinked() ? 3 : 2;
  // Starts from the last known levels, so a word that the read does not fill keeps its previous
  // level.
  uint32_t read[3] = {VXOSingleWord(fLevels[0]), VXOSingleWord(fLevels[1]), VXOSingleWord(fLevels[2])};
  VXOReadPlugInMeters(fPlugIn, 0, words, read);
  for (int32_t i = 0; i < words; i++) fLevels[i] = VXOWordSingle(read[i]);
  if (records == nullptr) return;
  if (count > 0) VXOSetMeterLevel(records[0], fLevels[0]);
  if (count > 1) VXOSetMeterLevel(records[1], fLevels[1]);
}

void BrisaEq065Proxy::ConnectNthOutputTo(long n, long slot) {
  const uint32_t words[3] = {kOutputBlock, uint32_t(n), uint32_t(slot)};
  VXOSendPlugInPacket(fPlugIn, words, 3);
}

void BrisaEq065Proxy::ConnectNthInputTo(long n, long slot) {
  const uint32_t words[3] = {kInputBlock, uint32_t(n), uint32_t(slot)};
  VXOSendPlugInPacket(fPlugIn, words, 3);
}

// --- Instance -----------------------------------------------------------

BrisaEq::BrisaEq(VXOPlugInType* type, VXOPlugInProcessingHost* host, VXOPlugInEnvironment* environment,
                 int32_t channels)
    : VXOChannelForwardingPlugIn(type, host, environment, channels) {}

// Runs before the base class is destroyed, while the pool the filter set points into can still
// exist.
BrisaEq::~BrisaEq() { DeleteBrisaFilterSet(fFilterSet); }

void BrisaEq::DoSetImplementationForHost(VXOPlugInProcessingHost* host) {
  // The set points into the pool of the proxy that may go now.
  DeleteBrisaFilterSet(fFilterSet);
  fFilterSet = nullptr;
  // May replace the proxy and with it the equaliser, so the filter set is built again afterwards
  // from the new pool.
  VXOProxiedPlugIn::DoSetImplementationForHost(host);
  QueryFilterSet();
}

// Builds the set on first use and keeps it. Returns null while there is no proxy or the proxy has
// no equaliser, and a later call tries again.
BrisaFilterSet* BrisaEq::QueryFilterSet() {
  if (fFilterSet == nullptr && QueryProxy() != nullptr && QueryProxy()->QueryEqualizer() != nullptr) {
    BrisaEqEqualizerProxy* eq = QueryProxy()->QueryEqualizer();
    fFilterSet = NewBrisaFilterSet(eq->QueryNumberOfSections(), eq->QuerySections());
  }
  return fFilterSet;
}

bool BrisaEq::ValidateSignature(OSType signature) { return signature == 'bq6M' || signature == 'bq6S'; }


// Both DSP architectures share one proxy class. With no architecture the base class is used, whose
// meter and connection calls do nothing. Any other value returns null.
BrisaEqImplementationProxy* BrisaEq::CreateProxyForISA(int32_t architecture) {
  BrisaEqImplementationProxy* proxy = nullptr;
  if (architecture == kVXO21065Architecture || architecture == kVXO2136xArchitecture)
    proxy = new BrisaEq065Proxy(this);
  else if (architecture == kVXONoArchitecture)
    proxy = new BrisaEqImplementationProxy(this);
  // Done after construction, so the caller gets a proxy that already has its equaliser.
  if (proxy != nullptr) proxy->Initialize();
  return proxy;
}

// A static function, so the table can hold its address; it finds the instance through the plugin
// argument. Without a proxy the value is dropped.
void BrisaEq::HandleMasterBypass(VXOPlugIn* plugin, int32_t, int32_t, double value) {
  if (BrisaEqImplementationProxy* proxy = ProxyOf(plugin)) proxy->HandleMasterBypass(value);
}

// Makes one static handler per band parameter. The record's userData is the band number from 1, so
// 3 becomes band index 2, and zero or less falls back to the first band. The order handler adds
// 1.0 to turn the parameter's 0 to 3 into 1 to 4 sections.
#define BRISA_BAND_HANDLER(Name, Value)                                                   \
  void BrisaEq::Name(VXOPlugIn* plugin, int32_t userData, int32_t, double value) {        \
    const long band = userData > 0 ? long(userData) - 1 : 0;                              \
    if (BrisaEqImplementationProxy* proxy = ProxyOf(plugin)) proxy->Name(0, band, Value); \
  }
BRISA_BAND_HANDLER(HandleBandEnable, value)
BRISA_BAND_HANDLER(HandleBandGain, value)
BRISA_BAND_HANDLER(HandleBandFrequency, value)
BRISA_BAND_HANDLER(HandleBandBW, value)
BRISA_BAND_HANDLER(HandleBandType, value)
BRISA_BAND_HANDLER(HandleBandOrder, value + 1.0)
BRISA_BAND_HANDLER(HandlePassBandRipple, value)
BRISA_BAND_HANDLER(HandleStopBandRipple, value)
#undef BRISA_BAND_HANDLER

// --- Tables -------------------------------------------------------------

VXOParameterDescriptor BrisaEq::sBrisaEqParameters[kBrisaEqParameterCount];

namespace {

// The gain and ripple bounds and defaults are set here, when the program starts.
const bool kTableFilled = [] {
  VXOParameterDescriptor* t = BrisaEq::sBrisaEqParameters;
  t[0] = Record("Master Bypass", "", VXOBypassParamToString, VXOBypassParamToString, 0, 1, 0, 2, 1, 'mbyp', 0,
                &BrisaEq::HandleMasterBypass, 0);
  for (int32_t b = 1; b <= kBrisaEqBands; b++) {
    // Record 0 is the master bypass and each band takes the next eight: band 1 has 1 to 8, band 2
    // has 9 to 16 and band 6 has 41 to 48. The table must therefore hold at least 49 records.
    VXOParameterDescriptor* r = t + 8 * (b - 1) + 1;
    r[0] = Record("Enable", "", VXOEnableParamToString, VXOEnableParamToString, 0, 1, 0, 2, 1, BandNickname("eqe", b),
                  b, &BrisaEq::HandleBandEnable, b);
    r[1] = Record("Gain", "dB", VXOLinParamToString, VXOLinParamToDescription, -24, 24, 0, 0, 0.1,
                  BandNickname("eqg", b), b, &BrisaEq::HandleBandGain, b);
    r[2] = Record("Frequency", "Hz", VXOLinParamToString, VXOLinParamToDescription, 1, 20100, kBandFrequencies[b - 1],
                  0, 1, BandNickname("eqf", b), b, &BrisaEq::HandleBandFrequency, b);
    r[3] = Record("Q", "", VXOLinParamToString, VXOLinParamToDescription, 0.5, 100, 2, 0, 0.1, BandNickname("eqb", b),
                  b, &BrisaEq::HandleBandBW, b);
    // The range 0 to 5 covers the six names in sVXOFilterTypes.
    r[4] = Record("Type", "", BrisaEqFilterTypeToString, BrisaEqFilterTypeToString, 0, 5, 0, 2, 1,
                  BandNickname("eqt", b), b, &BrisaEq::HandleBandType, b);
    r[5] = Record("Order", "", BrisaEqFilterOrderToString, BrisaEqFilterOrderToString, 0, 3, 0, 2, 1,
                  BandNickname("ord", b), b, &BrisaEq::HandleBandOrder, b);
    r[6] = Record("Ripple (PB)", "dB", VXOLinParamToString, VXOLinParamToDescription, 0.1, 6, 0.1, 0, 0.1,
                  BandNickname("pbr", b), b, &BrisaEq::HandlePassBandRipple, b);
    r[7] = Record("Ripple (SB)", "dB", VXOLinParamToString, VXOLinParamToDescription, 10, 120, 60, 0, 0.1,
                  BandNickname("sbr", b), b, &BrisaEq::HandleStopBandRipple, b);
  }
  return true;
}();

}  // namespace

// One group with the blank subgroup and one subgroup per band.
const VXOParameterGroupDescriptor sBrisaEqGroups[] = {{"", kBrisaEqBands + 1, kSubgroups}};

const VXOMeterDescriptor sBrisaEqMeters[kBrisaEqMeterCount] = {
    {"EQ Input", 'ein ', 0, 0, 0}, {"Main Output 1", 'mot1', 0, 0, 0}, {"Main Output 2", 'mot2', 0, 0, 0}};

// Uses the same conversion as HandleBandType, so the text shown matches the type that would be
// applied. A type past the descriptor table gives an empty string.
void BrisaEqFilterTypeToString(VXOPlugInType*, VXOPlugIn*, int32_t, double value, char* buffer, int32_t length) {
  const uint32_t type = BrisaEqTypeFromValue(value);
  const char* name = "";
  if (type < std::size(sVXOFilterTypes))
    name = sVXOFilterTypes[type];
  else if (type < kNumberOfFilterTypes)
    name = gBrisaFilterTypeDescriptors[type].name;
  VXOCopyName(buffer, name, length);
}

// The value is zero-based and the text is not: 0 shows "1" and 3 shows "4". Anything outside that
// range shows an empty string.
void BrisaEqFilterOrderToString(VXOPlugInType*, VXOPlugIn*, int32_t, double value, char* buffer, int32_t length) {
  const int32_t order = VXOTruncate(value);
  VXOCopyName(buffer, order >= 0 && order < int32_t(std::size(sVXOFilterOrders)) ? sVXOFilterOrders[order] : "",
              length);
}

// --- Type and group -----------------------------------------------------

BrisaEqPlugInType::BrisaEqPlugInType(VXOPlugInTypeGroup* group, VXOPlugInEnvironment* environment, int32_t channels,
                                     OSType signature)
    : VXOBuiltInPlugInType(group, environment, signature, channels) {
  SetPins({kVXOIOMono}, {kVXOIOMono});
  fNumberOfParameters = kBrisaEqParameterCount;
  // Points at the static tables, so all types made here share them, and the counts must match the
  // table sizes.
  fParameters = BrisaEq::sBrisaEqParameters;
  fNumberOfGroups = 1;
  fGroups = sBrisaEqGroups;
  fNumberOfMeters = kBrisaEqMeterCount;
  fMeters = sBrisaEqMeters;
  fName = "BrisaEQ 6 Band";
  SetCompleteNameForChannels(fName);
  fDescription = "24 Section Brisa EQ";
  fCategories = (1u << 0) | (1u << 6);  // "EQ", "Mastering"
  fUIClass = "BrisaEqUI";
  fUIDescription = "BrisaEq Wide UI";
}

// The instance starts with no host.
VXOPlugIn* BrisaEqPlugInType::CreateNewPlugIn() {
  return new BrisaEq(this, nullptr, QueryPlugInEnvironment(), fChannels);
}

VXORemoteImplementationPackage* BrisaEqPlugInType::Create065Package() {
  return CreatePackageFromFile(kVXO21065Architecture, "BrisaEqMono065.vxoobj");
}

// The count of 1 must match the length of kBrisaSignatures.
BrisaEqPlugInTypeGroup::BrisaEqPlugInTypeGroup(VXOPlugInEnvironment* environment)
    : VXOChannelTypeGroup(environment, kBrisaSignatures, 1, kBrisaSignature, "Brisa Studio LLC.") {}

VXOPlugInTypeGroup* BrisaEqFactory(VXOPlugInEnvironment* environment) {
  return new BrisaEqPlugInTypeGroup(environment);
}
