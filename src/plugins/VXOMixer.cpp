/*
 * Keeps the console's copy of a multibus mixer's gains and sends the changed ones to the DSP.
 * Static handlers unpack a parameter change and pass it to the proxy, which caches the gain, marks
 * its index and sends the marked gains at once or, inside a batch, when the outermost batch
 * closes. Widths and pin connections do not wait for a batch. Levels travel the other way: a
 * query, two reads, then the meter records. The type builds the parameter table in its
 * constructor, with the gains in the same output-by-output order as the proxy's cache.
 */
#include "plugins/VXOMixer.h"

#include <cmath>
#include <cstdio>

#include "framework/KDXDebug.h"

namespace {

// Each value is the first word of a packet and tells the DSP how to read the rest.
constexpr uint32_t kStateBlock = 0, kInputBlock = 1, kOutputBlock = 2, kSizeBlock = 3, kMeterQuery = 4;
// Meter words: output levels from word 0, input levels from word 8.
constexpr int32_t kOutputMeterWord = 0, kInputMeterWord = 8;

const OSType sVXOMixerPlugInTypes[] = {'mMix'};

const char* const sMainSubgroups[kVXOMixerOutputs] = {"", "", "", "", "", "", "", ""};

// +10 dB as a linear gain of either sign.
const double kCrosspointLimit = std::sqrt(10.0);

const VXOParameterDescriptor kBypassTuple = {
    "Master Bypass", "", VXOBypassParamToString, VXOBypassParamToString, 0, 1, 0, 2, 1, 1, 'mbyp', 0, 0,
    &VXOMixerPlugIn::HandleMasterBypass, 0};

// The last two arguments may be plain numbers as well as characters: Bytes('c', 'p', 5, 1) gives
// 0x63700501. The casts to uint8_t keep a negative value from spreading into the higher bytes.
OSType Bytes(char a, char b, int c, int d) {
  return OSType(uint8_t(a)) << 24 | OSType(uint8_t(b)) << 16 | OSType(uint8_t(c)) << 8 | OSType(uint8_t(d));
}

// Buses come first, then inputs. RefreshMeterData numbers its records the same way, so the two
// orders must change together.
std::vector<VXOMeterDescriptor> BuildMeters() {
  // The descriptors keep bare pointers into these strings. The list is therefore static, and it is
  // filled completely before the first c_str() is taken, as growing it could move the text of
  // short names.
  static std::vector<std::string> names;
  for (int32_t o = 0; o < kVXOMixerOutputs; o++) names.push_back("Buss " + std::to_string(o + 1));
  for (int32_t i = 0; i < kVXOMixerInputs; i++) names.push_back("Input " + std::to_string(i + 1));
  std::vector<VXOMeterDescriptor> meters;
  for (int32_t o = 0; o < kVXOMixerOutputs; o++)
    meters.push_back({names[size_t(o)].c_str(), Bytes('b', 'u', 's', '0' + o), 0, o, 0});
  // The identifiers count from zero while the names count from one: i = 12 gives 'in12' for "Input
  // 13".
  for (int32_t i = 0; i < kVXOMixerInputs; i++)
    meters.push_back(
        {names[size_t(kVXOMixerOutputs + i)].c_str(), Bytes('i', 'n', '0' + i / 10, '0' + i % 10), 0, 0, 0});
  return meters;
}

// The table is built on the first call and not changed afterwards, so the data pointer published
// below stays valid.
const std::vector<VXOMeterDescriptor>& MeterTable() {
  static const std::vector<VXOMeterDescriptor> sTable = BuildMeters();
  return sTable;
}

}  // namespace

const VXOParameterGroupDescriptor sVXOMixerGroups[] = {{"", kVXOMixerOutputs, sMainSubgroups}};
const VXOMeterDescriptor* const sVXOMixerMeters = MeterTable().data();

// --- Implementation proxy -----------------------------------------------

VXOMixerImplementationProxy::VXOMixerImplementationProxy(VXOPlugIn* plugin, bool interleaved, int32_t capacity)
    : fPlugIn(plugin),
      fInterleaved(interleaved),
      fCapacity(capacity > 0 ? capacity : 1),
      fPacket(size_t(2 + 2 * fCapacity), 0) {}

VXOMixerImplementationProxy::~VXOMixerImplementationProxy() = default;

// Turns a cache index into the word address the DSP program uses. An output's block is 98 words
// long, twice the 49 gains of an output. For output 1, input 4 (x = 53) the plain layout gives 107
// and the interleaved one 98 + 8 + 0 + 2 = 108; for input 5 both give 109. The master keeps its
// plain address, 97 within the block, in either layout.
int32_t VXOMixerImplementationProxy::WordIndex(int32_t x, bool interleaved) {
  const int32_t o = x / kVXOMixerStride, i = x % kVXOMixerStride;
  if (!interleaved || i == kVXOMixerInputs) return 2 * x + 1;
  // Inputs 2k and 2k + 1 take words 4k + 2 and 4k + 3 of the output's block.
  return 98 * o + 4 * (i / 2) + (i % 2) + 2;
}

// Sends the marked gains, split over as many packets as needed; with nothing marked it sends
// nothing. A packet holds the block kind, the number of pairs, then an address and a gain per
// pair. With a capacity of 20, 50 changes go out as packets of 20, 20 and 10 pairs, which are 42,
// 42 and 22 words long.
void VXOMixerImplementationProxy::AssertState() {
  auto next = fChanged.begin();
  while (next != fChanged.end()) {
    int32_t n = 0;
    // The constructor raises the capacity to at least 1; with 0 this loop would never advance and
    // the outer one would not end.
    for (; n < fCapacity && next != fChanged.end(); ++n, ++next) {
      fPacket[size_t(2 + 2 * n)] = uint32_t(WordIndex(*next, fInterleaved));
      // The gain is read from the cache only now, so a crosspoint moved several times in a batch
      // goes out once, with its last value.
      fPacket[size_t(3 + 2 * n)] = VXOSingleWord(fCache[*next]);
    }
    fPacket[0] = kStateBlock;
    fPacket[1] = uint32_t(n);
    VXOSendPlugInPacket(fPlugIn, fPacket.data(), 2 + 2 * n);
  }
  // Cleared only after the last packet, because the loop above walks this container.
  fChanged.clear();
}

// Closes one level of batching. Closing an inner batch only lowers the depth, and a close without
// an open batch is ignored, so the depth never drops below zero here.
void VXOMixerImplementationProxy::FlushUpdates() {
  if (fDepth == 0) return;
  if (--fDepth == 0) AssertState();
}

void VXOMixerImplementationProxy::SetSampleRate(const double& rate) {
  fSampleRate = rate;
  if (fDepth == 0) AssertState();
}

void VXOMixerImplementationProxy::Initialize() {}

void VXOMixerImplementationProxy::HandleCrosspoint(int32_t output, int32_t input, double value) {
  // The 64-bit product keeps a very large output number from overflowing before the range check.
  const int64_t x = int64_t(kVXOMixerStride) * output + input;
  if (x < 0 || x >= kVXOMixerCrosspoints) return;
  if (!(value == fCache[x])) {  // a NaN is a change each time
    // The cache and the set work as a pair: the set records which gain changed, the cache what it
    // is now. A repeated equal value is not marked, so it causes no traffic.
    fCache[x] = value;
    fChanged.insert(int32_t(x));
  }
  if (fDepth == 0) AssertState();
}

void VXOMixerImplementationProxy::HandleMasterBypass(bool on) {
  fBypass = on;
  if (fDepth == 0) AssertState();
}

void VXOMixerImplementationProxy::ConnectNthOutputTo(int32_t n, int32_t slot) {
  const uint32_t words[3] = {kOutputBlock, uint32_t(n), uint32_t(slot)};
  VXOSendPlugInPacket(fPlugIn, words, 3);
}

void VXOMixerImplementationProxy::ConnectNthInputTo(int32_t n, int32_t slot) {
  const uint32_t words[3] = {kInputBlock, uint32_t(n), uint32_t(slot)};
  VXOSendPlugInPacket(fPlugIn, words, 3);
}

// The widths size the meter reads and the level arrays, so a width from a
// snapshot, preset or automation never reaches past them.
void VXOMixerImplementationProxy::SetMixerWidth(int32_t width) {
  // Clamped before the comparison, so an excessive width that clamps to the current one sends
  // nothing.
  width = ClampWidth(width, kVXOMixerInputs);
  if (width == fMixWidth) return;
  fMixWidth = width;
  SendMixerSizePacket();
}

void VXOMixerImplementationProxy::SetBusWidth(int32_t width) {
  width = ClampWidth(width, kVXOMixerOutputs);
  if (width == fBusWidth) return;
  fBusWidth = width;
  SendMixerSizePacket();
}

// Both widths share one packet, so a change of either also sends the other again.
void VXOMixerImplementationProxy::SendMixerSizePacket() {
  // A width of 0 is sent as 1 while the field keeps its 0: with a mix width of 12 and a bus width
  // of 0 the packet is {3, 12, 1}.
  const uint32_t words[3] = {kSizeBlock, uint32_t(fMixWidth != 0 ? fMixWidth : 1),
                             uint32_t(fBusWidth != 0 ? fBusWidth : 1)};
  VXOSendPlugInPacket(fPlugIn, words, 3);
}

// Reads count level words starting at offset and converts them from single-precision bit patterns.
// A count of zero succeeds without a read. The count must not exceed kVXOMixerInputs, the size of
// the local buffer; the clamped widths ensure this. On failure the levels are left as they were,
// and the caller clears them.
bool VXOMixerImplementationProxy::ReadLevels(int32_t offset, int32_t count, float* levels) {
  if (count <= 0) return true;
  uint32_t words[kVXOMixerInputs];
  if (VXOReadPlugInMeters(fPlugIn, offset, count, words) != kVXONoError) return false;
  for (int32_t n = 0; n < count; n++) levels[n] = VXOWordSingle(words[n]);
  return true;
}

// Asks the DSP for levels, reads them into the proxy's arrays, then copies them to the meter
// records. The query has to succeed before the reads, and the inputs are read only after the
// outputs were. A side that could not be read is set to zero, so old levels are not shown as
// current ones. With no records given, the arrays are still refreshed.
void VXOMixerImplementationProxy::RefreshMeterData(int32_t meterCount, VXOMeterData* meters) {
  uint32_t query = kMeterQuery;
  bool outputs = false, inputs = false;
  if (VXOSendPlugInQuery(fPlugIn, &query, 1) == kVXONoError) {
    outputs = ReadLevels(kOutputMeterWord, fBusWidth, fOutputLevels);
    if (outputs) inputs = ReadLevels(kInputMeterWord, fMixWidth, fInputLevels);
  }
  if (!outputs)
    for (int32_t o = 0; o < fBusWidth; o++) fOutputLevels[o] = 0.0f;
  if (!inputs)
    for (int32_t i = 0; i < fMixWidth; i++) fInputLevels[i] = 0.0f;
  if (meters == nullptr) return;
  auto fill = [&](int32_t record, bool used, float level) {
    // The caller's array may be shorter than the full set of meters; records beyond it are
    // skipped.
    if (record >= meterCount) return;
    VXOMeterData& m = meters[record];
    if (used) {
      m.peak = m.peakHold = m.rms = double(level);
    } else {
      m.peak = 0.0;
      m.rms = 0.0;
    }
  };
  // The width is tested again before the level is fetched, as entries past the width are not
  // refreshed and may hold old readings.
  for (int32_t o = 0; o < kVXOMixerOutputs; o++) fill(o, o < fBusWidth, o < fBusWidth ? fOutputLevels[o] : 0.0f);
  for (int32_t i = 0; i < kVXOMixerInputs; i++)
    fill(kVXOMixerOutputs + i, i < fMixWidth, i < fMixWidth ? fInputLevels[i] : 0.0f);
}

// --- Instance -----------------------------------------------------------

VXOMixerPlugIn::VXOMixerPlugIn(VXOPlugInType* type, VXOPlugInProcessingHost* host, VXOPlugInEnvironment* environment)
    : VXOProxiedPlugIn(type, host, environment) {}

// Makes the proxy for the two supported architectures and returns null otherwise, or when the
// host's packets are too small. The mixer then runs without a proxy, which is why the methods
// below test for one.
VXOMixerImplementationProxy* VXOMixerPlugIn::CreateProxyForISA(int32_t architecture) {
  if (architecture != kVXO21065Architecture && architecture != kVXO2136xArchitecture) return nullptr;
  // A host must be attached by now: the type creates its plug-ins without one, and it is used at
  // once.
  VXOPlugInProcessingHost* host = QueryPlugInHost();
  const int32_t capacity = VXOMixerImplementationProxy::CapacityFor(host->QueryMaxPacketSize());
  if (capacity < 1) {
    // No state packet could carry a crosspoint.
    dprintf_level(0, "VXOMixer[%p]: host %p takes packets of %d words, too few for a crosspoint; no proxy\n",
                  static_cast<void*>(this), static_cast<void*>(host), int(host->QueryMaxPacketSize()));
    return nullptr;
  }
  // The word layout follows the architecture the host really runs, not the one asked for, so a
  // request for the 21065 on a 2136x host still gets the interleaved addresses.
  auto* proxy = new VXOMixerImplementationProxy(this, host->QueryActualRuntimeArchitecture() == kVXO2136xArchitecture,
                                                capacity);
  proxy->Initialize();
  return proxy;
}

void VXOMixerPlugIn::DoConnectNthInputTo(int32_t n, int32_t slot) {
  if (QueryProxy() != nullptr) QueryProxy()->ConnectNthInputTo(n, slot);
}

void VXOMixerPlugIn::DoConnectNthOutputTo(int32_t n, int32_t slot) {
  if (QueryProxy() != nullptr) QueryProxy()->ConnectNthOutputTo(n, slot);
}

int32_t VXOMixerPlugIn::QueryGenericParamColumns() { return kVXOMixerGenericColumns; }

// The base class takes the rate even when there is no proxy to pass it to.
void VXOMixerPlugIn::SetPlugInSampleRate(double rate) {
  VXOPlugIn::SetPlugInSampleRate(rate);
  if (QueryProxy() != nullptr) QueryProxy()->SetSampleRate(rate);
}

// The records are allocated on the first refresh, before the proxy is asked to fill them.
void VXOMixerPlugIn::RefreshMeterData() {
  if (!fMeterData) AllocateMeters();
  if (QueryProxy() != nullptr) QueryProxy()->RefreshMeterData(fNumberOfMeters, fMeterData.get());
}

// Opens a batch on the proxy; FlushParameterUpdates has to be called once for each call of this.
void VXOMixerPlugIn::AccumulateParameterUpdates() {
  if (QueryProxy() != nullptr) QueryProxy()->AccumulateUpdates();
}

void VXOMixerPlugIn::FlushParameterUpdates() {
  if (QueryProxy() != nullptr) QueryProxy()->FlushUpdates();
}

int16_t VXOMixerPlugIn::QuerySnapshotVersionNumber() { return 0; }

void VXOMixerPlugIn::HandleCrosspoint(VXOPlugIn* plugin, int32_t, int32_t index, double value) {
  // The index carries the output in its upper 16 bits and the input in the lower 16: 0x00010005 is
  // output 1, input 5. The unsigned shift turns a negative index into a large output number, which
  // the proxy's range check drops.
  if (VXOMixerImplementationProxy* proxy = ProxyOf(plugin))
    proxy->HandleCrosspoint(int32_t(uint32_t(index) >> 16), index & 0xFFFF, value);
}

void VXOMixerPlugIn::SetMixerWidth(VXOPlugIn* plugin, int32_t, int32_t, double value) {
  // The parameter arrives as a double and its fraction is dropped, so 12.9 selects 12 inputs.
  if (VXOMixerImplementationProxy* proxy = ProxyOf(plugin)) proxy->SetMixerWidth(VXOTruncate(value));
}

void VXOMixerPlugIn::SetBusWidth(VXOPlugIn* plugin, int32_t, int32_t, double value) {
  if (VXOMixerImplementationProxy* proxy = ProxyOf(plugin)) proxy->SetBusWidth(VXOTruncate(value));
}

void VXOMixerPlugIn::HandleMasterBypass(VXOPlugIn* plugin, int32_t, int32_t, double value) {
  if (VXOMixerImplementationProxy* proxy = ProxyOf(plugin)) proxy->HandleMasterBypass(value != 0.0);
}

// --- Type and group -----------------------------------------------------

VXOMixerPlugInType::VXOMixerPlugInType(VXOPlugInTypeGroup* group, VXOPlugInEnvironment* environment, int32_t channels,
                                       OSType signature)
    : VXOBuiltInPlugInType(group, environment, signature, channels) {
  SetPins(std::vector<VXOPlugInIOType>(kVXOMixerInputs, kVXOIOMono),
          std::vector<VXOPlugInIOType>(kVXOMixerOutputs, kVXOIOMono));
  fName = "VXOMixer";
  fCompleteName = "VXO Multibus Mixer";
  fDescription = "Multibus Mixer";
  fIsSink = true;
  fCategories = (1u << 12) | (1u << 20);  // "Mixer", "Building Blocks"

  // Output by output: the 48 crosspoints, then the master; the names are
  // formatted into a scratch buffer and kept by the type.
  char scratch[32];
  fNames.reserve(kVXOMixerCrosspoints);
  for (int32_t o = 0; o < kVXOMixerOutputs; o++) {
    // The limit is inclusive: the extra pass after the last input names the output's master.
    for (int32_t i = 0; i <= kVXOMixerInputs; i++) {
      // Names count from one, input first: input 4 to output 2 reads "5->3".
      if (i < kVXOMixerInputs)
        std::snprintf(scratch, sizeof scratch, "%d->%d", int(i + 1), int(o + 1));
      else
        std::snprintf(scratch, sizeof scratch, "Master %d", int(o + 1));
      fNames.emplace_back(scratch);
    }
  }
  fTable.reserve(kVXOMixerParameterCount);
  for (int32_t x = 0; x < kVXOMixerCrosspoints; x++) {
    // The same split as in WordIndex, so record x, name x and cache entry x mean the same gain.
    const int32_t o = x / kVXOMixerStride, i = x % kVXOMixerStride;
    // The raw input and output numbers fill the last bytes, which gives every gain its own
    // identifier; masters start with 'mst' and cannot meet a crosspoint's 'cp'.
    const OSType nickname = i < kVXOMixerInputs ? Bytes('c', 'p', i, o) : Bytes('m', 's', 't', o);
    fTable.push_back({fNames[size_t(x)].c_str(), "", VXOLinParamToString, VXOLinParamToDescription, -kCrosspointLimit,
                      kCrosspointLimit, 0, 0, 0.01, 1, nickname, 0, o, &VXOMixerPlugIn::HandleCrosspoint, 0});
  }
  fTable.push_back({"Mix Width", "", VXOLinParamToString, VXOLinParamToDescription, 1, 32, 1, 0, 1, 1, 'wdth', 0, 0,
                    &VXOMixerPlugIn::SetMixerWidth, 0});
  fTable.push_back({"Bus Width", "", VXOLinParamToString, VXOLinParamToDescription, 1, 8, 1, 0, 1, 1, 'busw', 0, 0,
                    &VXOMixerPlugIn::SetBusWidth, 0});
  fTable.push_back(kBypassTuple);
  fNumberOfParameters = int32_t(fTable.size());
  // Taken after the last push_back, since growing the table could move it. The names must stay
  // unchanged as well, because the records point into them.
  fParameters = fTable.data();
  fNumberOfGroups = 1;
  fGroups = sVXOMixerGroups;
  fNumberOfMeters = kVXOMixerMeterCount;
  fMeters = sVXOMixerMeters;
}

VXOMixerPlugInType::~VXOMixerPlugInType() = default;

VXOPlugIn* VXOMixerPlugInType::CreateNewPlugIn() { return new VXOMixerPlugIn(this, nullptr, QueryPlugInEnvironment()); }

// There is one DSP program per architecture, and each must match the word layout the proxy chooses
// for it: plain here, interleaved for the 2136x.
VXORemoteImplementationPackage* VXOMixerPlugInType::Create065Package() {
  return CreatePackageFromFile(kVXO21065Architecture, "VXOMixer.vxoobj");
}

VXORemoteImplementationPackage* VXOMixerPlugInType::Create36xPackage() {
  return CreatePackageFromFile(kVXO2136xArchitecture, "VXOMixer36x.vxoobj");
}

VXOMixerPlugInTypeGroup::VXOMixerPlugInTypeGroup(VXOPlugInEnvironment* environment)
    : VXOChannelTypeGroup(environment, sVXOMixerPlugInTypes, 1) {}

VXOPlugInTypeGroup* VXOMixerFactory(VXOPlugInEnvironment* environment) {
  return new VXOMixerPlugInTypeGroup(environment);
}
