/*
 * Implements a mono multitap delay in three lengths that share all their code and differ in
 * signature, names, package file and longest delay. The static parameter handlers turn a record's
 * tap number into an index and pass the value to the proxy, which stores it per tap. Changed()
 * then sends at once, or waits while updates are nested until the outermost FlushUpdates(). A
 * flush resends every tap from the stored state, split to suit the host's packet size, and
 * finishes with the active tap count.
 */
#include "plugins/VXOMultiDelay.h"

#include <algorithm>
#include <cstdio>

#include "framework/KDXDebug.h"

namespace {

constexpr uint32_t kTapBlock = 0, kActiveTapsBlock = 1, kInputBlock = 2, kOutputBlock = 3;

// The position in this array is the row used for kNames, kDescriptions and kTables, so all four
// must keep the same order. kFiles is looked up by signature instead. A further length also needs
// the literal 3 changed in the type's search loop and in the group's constructor.
const OSType kSignatures[] = {'sMDM', 'mMDM', 'lMDM'};

const char* const kNames[] = {"VXO MultiTap Delay (Short)", "VXO MultiTap Delay (Medium)",
                              "VXO MultiTap Delay (Long)"};
const char* const kDescriptions[] = {"Short (1024 sample) MultiTap Delay", "Medium (500ms) MultiTap Delay",
                                     "Long (2 sec) MultiTap Delay"};

const VXOSignaturePackages::File kFiles[] = {
    {'sMDM', "VXOShortMultiDelayMono065.vxoobj"},
    {'mMDM', "VXOMedMultiDelayMono065.vxoobj"},
    {'lMDM', "VXOLongMultiDelayMono065.vxoobj"},
};

// Entry 0 is the unnamed subgroup that holds the bypass. Tap records carry their tap number
// counted from 1, which therefore serves directly as the index here.
const char* const sVXOMultiDelayMainSubgroups[17] = {
    "",       "Tap 01", "Tap 02", "Tap 03", "Tap 04", "Tap 05", "Tap 06", "Tap 07", "Tap 08",
    "Tap 09", "Tap 10", "Tap 11", "Tap 12", "Tap 13", "Tap 14", "Tap 15", "Tap 16"};

const char* const kSumLabel = "\xB7";  // the summation sign
const char* const kNoLabel = "n/a";

// Three letters of the stem fill the upper bytes and a letter for the tap the lowest: "ena" with
// tap 0 gives 'enaA', with tap 2 'enaC'. The uint8_t casts keep a negative char from spreading its
// sign into the other bytes.
OSType Nickname(const char (&stem)[4], int32_t tap) {
  return OSType(uint8_t(stem[0])) << 24 | OSType(uint8_t(stem[1])) << 16 | OSType(uint8_t(stem[2])) << 8 |
         OSType('A' + tap);
}

// Tap k's four records and the bypass; the gain records get their dB
// limits here, when the program starts.
void Fill(VXOParameterDescriptor* table, double maxSamples) {
  // k counts from 1 and is stored in each record both as subgroup and as the handler's userData.
  // The records themselves start at 4 x (k - 1), so tap 3 owns records 8 to 11.
  for (int32_t k = 1; k <= kVXOMultiDelayTaps; ++k) {
    VXOParameterDescriptor* r = table + 4 * (k - 1);
    const int32_t t = k - 1;
    r[0] = {"Enable", "", VXOEnableParamToString, VXOEnableParamToString, 0, 1, 0, 2, 1, 1, Nickname("ena", t), 0, k,
            &VXOMultiDelay::HandleTapEnable, k};
    r[1] = {"Delay(samp)", "samps", VXOLinParamToString, VXOLinParamToDescription, 0, maxSamples, 0, 0, 1, 1,
            Nickname("dly", t), 0, k, &VXOMultiDelay::HandleTapDelayInSamples, k};
    r[2] = {"Gain", "dB", VXOLinParamToString, VXOLinParamToDescription, 0, 0, 0, 0, 0.1, 1, Nickname("tgn", t), 0, k,
            &VXOMultiDelay::HandleTapGain, k};
    r[3] = {"Invert", "", VXOEnableParamToString, VXOEnableParamToString, 0, 1, 0, 2, 1, 1, Nickname("inv", t), 0, k,
            &VXOMultiDelay::HandleTapInvert, k};
    r[2].minimum = -160.0;
    r[2].maximum = 10.0;
    r[2].defaultValue = 0.0;
  }
  table[kVXOMultiDelayBypassParameter] = {"Master Bypass", "", VXOBypassParamToString, VXOBypassParamToString, 0, 1,
                                          0, 2, 1, 1, 'mbyp', 0, 0, &VXOMultiDelay::HandleMasterBypass, 0};
}

}  // namespace

// These tables hold no useful data until Fill() has run during static initialization. They must
// stay defined above kTablesFilled, since initialization within a source file follows the order of
// definition; static initializers elsewhere must not rely on their contents.
VXOParameterDescriptor VXOMultiDelay::sVXOShortDelayParameters[kVXOMultiDelayParameterCount];
VXOParameterDescriptor VXOMultiDelay::sVXOMedDelayParameters[kVXOMultiDelayParameterCount];
VXOParameterDescriptor VXOMultiDelay::sVXOMultiDelayParameters[kVXOMultiDelayParameterCount];

namespace {
// Each maximum is the line length less one sample: 1024 - 1 = 1023 for the short type. The others
// match their descriptions at 48 kHz: 0.5 s is 24000 samples, so 23999, and 2 s is 96000, so
// 95999.
[[maybe_unused]] const bool kTablesFilled = [] {
  Fill(VXOMultiDelay::sVXOShortDelayParameters, 1023);
  Fill(VXOMultiDelay::sVXOMedDelayParameters, 23999);
  Fill(VXOMultiDelay::sVXOMultiDelayParameters, 95999);
  return true;
}();

VXOParameterDescriptor* const kTables[] = {VXOMultiDelay::sVXOShortDelayParameters,
                                           VXOMultiDelay::sVXOMedDelayParameters,
                                           VXOMultiDelay::sVXOMultiDelayParameters};
}  // namespace

const VXOParameterGroupDescriptor sVXOMultiDelayGroups[] = {{"", 17, sVXOMultiDelayMainSubgroups}};
const VXOMeterDescriptor sVXOMultiDelayMeters[] = {{"Input", 'in  ', 0, 0, 0}};

// --- Implementation proxies ---------------------------------------------

VXOMultiDelayImplementationProxy::VXOMultiDelayImplementationProxy(VXOPlugIn* plugin, int32_t tapsPerPacket)
    : fPlugIn(plugin), fTapsPerPacket(tapsPerPacket > 0 ? tapsPerPacket : 1) {}

VXOMultiDelayImplementationProxy::~VXOMultiDelayImplementationProxy() = default;

// The base proxy keeps the tap state but sends no tap data; the 065 proxy overrides this with the
// real transfer.
void VXOMultiDelayImplementationProxy::FlushTaps() {}
void VXOMultiDelayImplementationProxy::SetSampleRate(double rate) { fSampleRate = rate; }
void VXOMultiDelayImplementationProxy::Initialize() {}
void VXOMultiDelayImplementationProxy::RefreshMeterData(int32_t, VXOMeterData*) {}
void VXOMultiDelayImplementationProxy::ConnectNthOutputTo(int32_t, int32_t) {}
void VXOMultiDelayImplementationProxy::ConnectNthInputTo(int32_t, int32_t) {}

// Outside a nested update, every single change resends all taps. Callers that set several
// parameters should nest them, so that one flush covers the lot.
void VXOMultiDelayImplementationProxy::Changed() {
  if (fNesting == 0)
    FlushTaps();
  else
    fChanged |= 1;
}

// The stored gains and enables stay untouched. Bypass acts when the gain words are worked out, so
// switching it off brings back the former mix.
void VXOMultiDelayImplementationProxy::HandleMasterBypass(double value) {
  fBypass = VXOIsOn(value);
  Changed();
}

void VXOMultiDelayImplementationProxy::HandleTapEnable(int32_t tap, double value) {
  if (!IsTap(tap)) return;
  fEnable[tap] = VXOIsOn(value);
  Changed();
}

// Takes a linear factor, not dB. Passing it through the packet's word format rounds it to single
// precision, so the stored gain equals what a flush will send. As in the other tap handlers, an
// index out of range changes nothing and sends nothing.
void VXOMultiDelayImplementationProxy::HandleTapGain(int32_t tap, double linear) {
  if (!IsTap(tap)) return;
  fGain[tap] = VXOWordSingle(VXOSingleWord(linear));
  Changed();
}

void VXOMultiDelayImplementationProxy::HandleTapInvert(int32_t tap, double value) {
  if (!IsTap(tap)) return;
  fInvert[tap] = VXOIsOn(value);
  Changed();
}

void VXOMultiDelayImplementationProxy::HandleTapDelayInSamples(int32_t tap, double samples) {
  if (!IsTap(tap)) return;
  fDelay[tap] = VXOTruncate(samples);
  Changed();
}

// Sends at once, even inside a nested update. The count is kept within 1 and the number of taps,
// so 0 goes out as 1.
void VXOMultiDelayImplementationProxy::SetNumActiveTaps(int32_t n) {
  const uint32_t words[2] = {kActiveTapsBlock, uint32_t(std::clamp(n, int32_t(1), kVXOMultiDelayTaps))};
  VXOSendPlugInPacket(fPlugIn, words, 2);
}

// Two header words, then three words for each tap: 16 taps need 50 words. A negative count is
// taken as 0 and leaves just the header.
std::vector<uint32_t> VXOMultiDelayImplementationProxy::AllocateMultiTapCommandPacket(int32_t taps) {
  return std::vector<uint32_t>(size_t(3 * std::max(taps, int32_t(0)) + 2), 0);
}

// Muting comes before inversion, so a disabled or bypassed tap yields zero whatever its stored
// gain; if it is also inverted, that zero is negative. An enabled tap with gain 0.5 and invert on
// yields -0.5.
float VXOMultiDelayImplementationProxy::QueryTapGainWord(int32_t tap) const {
  if (!IsTap(tap)) return 0.0f;
  const float gain = fEnable[tap] && !fBypass ? fGain[tap] : 0.0f;
  return fInvert[tap] ? gain * -1.0f : gain;
}

// An unpaired call returns without effect, so the depth cannot fall below zero. Closing an inner
// level, say from 2 to 1, sends nothing; the step to 0 resends all taps whether or not a value
// changed.
void VXOMultiDelayImplementationProxy::FlushUpdates() {
  if (fNesting == 0) return;
  if (--fNesting == 0) {
    FlushTaps();
    fChanged = 0;
  }
}

VXOMultiDelay065Proxy::VXOMultiDelay065Proxy(VXOPlugIn* plugin, int32_t tapsPerPacket)
    : VXOMultiDelayImplementationProxy(plugin, tapsPerPacket) {}

VXOMultiDelay065Proxy::~VXOMultiDelay065Proxy() = default;

// Sends all taps in as many packets as needed: with 16 taps and room for 10, one packet carries
// taps 0 to 9 and the next 10 to 15. The constructor raises the packet capacity to at least 1, so
// each pass makes progress and the loop ends.
void VXOMultiDelay065Proxy::FlushTaps() {
  std::vector<uint32_t> packet = AllocateMultiTapCommandPacket(kVXOMultiDelayTaps);
  const int32_t perPacket = QueryMaxTapsPerPacket();
  for (int32_t first = 0, remaining = kVXOMultiDelayTaps; remaining > 0;) {
    const int32_t c = std::min(perPacket, remaining);
    packet[0] = kTapBlock;
    packet[1] = uint32_t(c);
    for (int32_t i = 0; i < c; ++i) {
      const int32_t t = first + i;
      // The tap's index over the whole delay, not within the packet, so every packet can be read
      // without the one before it.
      packet[size_t(2 + 3 * i)] = uint32_t(t);
      // The delay is sent for disabled taps as well. The table's largest value, 95999, is far
      // below 2^24, so single precision holds it exactly.
      packet[size_t(3 + 3 * i)] = VXOSingleWord(double(fDelay[t]));
      packet[size_t(4 + 3 * i)] = VXOSingleWord(QueryTapGainWord(t));
    }
    // The buffer is reused and may still hold words of a longer packet before it. The length
    // covers just the c taps written in this pass: 32 words for 10 taps, then 20 for 6.
    VXOSendPlugInPacket(fPlugIn, packet.data(), 2 + 3 * c);
    first += c;
    remaining -= c;
  }
  // All taps are declared active on every flush; a disabled tap is silenced by its zero gain, not
  // by lowering this count.
  SetNumActiveTaps(kVXOMultiDelayTaps);
}

void VXOMultiDelay065Proxy::RefreshMeterData(int32_t, VXOMeterData*) {}

void VXOMultiDelay065Proxy::ConnectNthOutputTo(int32_t n, int32_t slot) {
  const uint32_t words[3] = {kOutputBlock, uint32_t(n), uint32_t(slot)};
  VXOSendPlugInPacket(fPlugIn, words, 3);
}

void VXOMultiDelay065Proxy::ConnectNthInputTo(int32_t n, int32_t slot) {
  const uint32_t words[3] = {kInputBlock, uint32_t(n), uint32_t(slot)};
  VXOSendPlugInPacket(fPlugIn, words, 3);
}

// --- Instance -----------------------------------------------------------

VXOMultiDelay::VXOMultiDelay(VXOPlugInType* type, VXOPlugInProcessingHost* host, VXOPlugInEnvironment* environment,
                             int32_t channels)
    : VXOForwardingPlugIn(type, host, environment), fChannels(channels) {}

bool VXOMultiDelay::ValidateSignature(OSType signature) {
  return std::find(std::begin(kSignatures), std::end(kSignatures), signature) != std::end(kSignatures);
}

// The meter storage is made on first use, even when there is no proxy to fill it.
void VXOMultiDelay::RefreshMeterData() {
  if (!fMeterData) AllocateMeters();
  if (QueryProxy() != nullptr) QueryProxy()->RefreshMeterData(fNumberOfMeters, fMeterData.get());
}

int32_t VXOMultiDelay::QueryNumChannels() { return fChannels; }
bool VXOMultiDelay::QueryIsStereoLinked() { return false; }

// Both accepted architectures get the same proxy class, and others get none. A host must be
// attached by now, because its packet size decides how many taps go into a packet.
VXOMultiDelayImplementationProxy* VXOMultiDelay::CreateProxyForISA(int32_t architecture) {
  if (architecture != kVXO21065Architecture && architecture != kVXO2136xArchitecture) return nullptr;
  VXOPlugInProcessingHost* host = QueryPlugInHost();
  const int32_t taps = VXOMultiDelayImplementationProxy::TapsPerPacketFor(host->QueryMaxPacketSize());
  if (taps < 1) {
    // No tap packet could carry a tap: flushing would never end.
    dprintf_level(0, "VXOMultiDelay[%p]: host %p takes packets of %d words, too few for a tap; no proxy\n",
                  static_cast<void*>(this), static_cast<void*>(host), int(host->QueryMaxPacketSize()));
    return nullptr;
  }
  auto* proxy = new VXOMultiDelay065Proxy(this, taps);
  proxy->Initialize();
  return proxy;
}

// userData is the tap number from the parameter record, counted from 1, while the proxy counts
// from 0. Without a proxy the value is dropped here, as in the other handlers.
void VXOMultiDelay::HandleTapEnable(VXOPlugIn* plugin, int32_t userData, int32_t, double value) {
  if (VXOMultiDelayImplementationProxy* proxy = ProxyOf(plugin)) proxy->HandleTapEnable(userData - 1, value);
}

void VXOMultiDelay::HandleTapDelayInSamples(VXOPlugIn* plugin, int32_t userData, int32_t, double value) {
  if (VXOMultiDelayImplementationProxy* proxy = ProxyOf(plugin)) proxy->HandleTapDelayInSamples(userData - 1, value);
}

// The parameter is in dB but the proxy stores a linear factor, so the conversion has to happen
// here.
void VXOMultiDelay::HandleTapGain(VXOPlugIn* plugin, int32_t userData, int32_t, double value) {
  if (VXOMultiDelayImplementationProxy* proxy = ProxyOf(plugin))
    proxy->HandleTapGain(userData - 1, VXOdBToLinear(value));
}

void VXOMultiDelay::HandleTapInvert(VXOPlugIn* plugin, int32_t userData, int32_t, double value) {
  if (VXOMultiDelayImplementationProxy* proxy = ProxyOf(plugin)) proxy->HandleTapInvert(userData - 1, value);
}

void VXOMultiDelay::HandleMasterBypass(VXOPlugIn* plugin, int32_t, int32_t, double value) {
  if (VXOMultiDelayImplementationProxy* proxy = ProxyOf(plugin)) proxy->HandleMasterBypass(value);
}

// --- Type and group -----------------------------------------------------

VXOMultiDelayPlugInType::VXOMultiDelayPlugInType(VXOPlugInTypeGroup* group, VXOPlugInEnvironment* environment,
                                                 int32_t channels, OSType signature)
    : VXOBuiltInPlugInType(group, environment, signature, channels) {
  // A signature that matches none of the three leaves row 0, the short delay.
  int32_t row = 0;
  for (int32_t r = 0; r < 3; ++r)
    if (kSignatures[r] == signature) row = r;
  SetPins({kVXOIOMono}, std::vector<VXOPlugInIOType>(kVXOMultiDelayOutputs, kVXOIOMono));
  // The strings live in the type because GetNthOutputLabel() hands out pointers into them; those
  // pointers are good only as long as the type exists and the labels stay unchanged.
  for (int32_t t = 0; t < kVXOMultiDelayTaps; ++t) {
    char label[16];
    std::snprintf(label, sizeof label, "Tap %d", int(t + 1));
    fTapLabels[t] = label;
  }
  fNumberOfParameters = kVXOMultiDelayParameterCount;
  // Points at the shared static table and does not copy it, so every type of this length uses the
  // same records.
  fParameters = kTables[row];
  fNumberOfGroups = 1;
  fGroups = sVXOMultiDelayGroups;
  fNumberOfMeters = 1;
  fMeters = sVXOMultiDelayMeters;
  fName = kNames[row];
  fSlotName = nullptr;
  fPrefsName = nullptr;
  SetCompleteNameForChannels(fName);
  fDescription = kDescriptions[row];
  fCategories = (1u << 2) | (1u << 20);  // "Delay", "Building Blocks"
}

VXOPlugIn* VXOMultiDelayPlugInType::CreateNewPlugIn() {
  return new VXOMultiDelay(this, nullptr, QueryPlugInEnvironment(), fChannels);
}

// Packages belong to the group, which finds them by signature. A type whose group is of another
// class gets null.
VXORemoteImplementationPackage* VXOMultiDelayPlugInType::Create065Package() {
  auto* group = dynamic_cast<VXOMultiDelayPlugInTypeGroup*>(QueryPlugInTypeGroup());
  return group != nullptr ? group->Create065Package(QueryPlugInTypeSignature()) : nullptr;
}

// Outputs from 0 carry the taps in order, and the one right after the last tap is labelled as
// their sum. A negative or higher number gets "n/a".
const char* VXOMultiDelayPlugInType::GetNthOutputLabel(int32_t n) {
  if (n >= 0 && n < kVXOMultiDelayTaps) return fTapLabels[n].c_str();
  return n == kVXOMultiDelayTaps ? kSumLabel : kNoLabel;
}

VXOMultiDelayPlugInTypeGroup::VXOMultiDelayPlugInTypeGroup(VXOPlugInEnvironment* environment)
    : VXOBuiltInPlugInTypeGroup(environment, kSignatures, 3), fPackages(kFiles, 3) {}

VXORemoteImplementationPackage* VXOMultiDelayPlugInTypeGroup::Create065Package(OSType signature) {
  return fPackages.Package(fEnvironment, signature);
}

// Every type is built with one channel; n selects the signature and through it the length.
VXOPlugInType* VXOMultiDelayPlugInTypeGroup::MakeNthPlugInType(int32_t n) {
  return new VXOMultiDelayPlugInType(this, fEnvironment, 1, QueryNthPlugInSignature(n));
}

VXOPlugInTypeGroup* VXOMultiDelayFactory(VXOPlugInEnvironment* environment) {
  return new VXOMultiDelayPlugInTypeGroup(environment);
}
