/*
 * Mixes n inputs into n outputs through a gain matrix held on the host side and sent to the DSP
 * whole. Each type builds its own parameter table, with the crosspoints first and the bypass last,
 * so a crosspoint's record index is also its place in the matrix. A handler passes the value to
 * the instance's proxy, which stores it and sends at once, or waits for the outermost flush when a
 * batch is open. The proxy splits the matrix into parts according to the packet limit read from
 * the host when it was made.
 */
#include "plugins/VXOStaticMatrix.h"

#include <algorithm>
#include <cstdio>

#include "framework/KDXDebug.h"

namespace {

constexpr uint32_t kWholeBlock = 0, kInputBlock = 1, kOutputBlock = 2, kPartBlock = 3;

// The position gives the size: the group builds entry i as an (i + 3) x (i + 3) matrix, so the
// order must not change.
const OSType sVXOStaticMatrixPlugInTypes[] = {'sm33', 'sm44', 'sm55', 'sm66'};

// A crosspoint's subgroup is its output row, 0 to 5 for the largest matrix, so eight entries cover
// them.
const char* const kMainSubgroups[8] = {"", "", "", "", "", "", "", ""};

std::string Format(const char* format, int32_t a, int32_t b) {
  char text[64];
  std::snprintf(text, sizeof text, format, int(a), int(b));
  return text;
}

}  // namespace

const VXOParameterDescriptor VXOStaticMatrixPlugIn::kBypassTuple = {
    "Master Bypass", "", VXOBypassParamToString, VXOBypassParamToString, 0, 1, 0, 2, 1, 1, 'mbyp', 0, 0,
    &VXOStaticMatrixPlugIn::HandleMasterBypass, 0};

const VXOParameterGroupDescriptor sVXOStaticMatrixGroups[] = {{"", 8, kMainSubgroups}};
const VXOMeterDescriptor sVXOStaticMatrixMeters[] = {
    {"Mid Input", 'mid ', 0, 0, 0},
    {"Side Input", 'side', 0, 0, 0},
    {"Left Output", 'lout', 0, 0, 0},
    {"Right Output", 'rout', 0, 0, 0},
};

// --- Implementation proxies ---------------------------------------------

VXOStaticMatrixImplementationProxy::VXOStaticMatrixImplementationProxy(VXOPlugIn* plugin, int32_t n)
    : fPlugIn(plugin), fSize(n > 0 ? n : 0), fGains(size_t(fSize * fSize), 0.0) {}

VXOStaticMatrixImplementationProxy::~VXOStaticMatrixImplementationProxy() = default;

void VXOStaticMatrixImplementationProxy::AssertState() {}
void VXOStaticMatrixImplementationProxy::Initialize() {}
void VXOStaticMatrixImplementationProxy::ConnectNthOutputTo(int32_t, int32_t) {}
void VXOStaticMatrixImplementationProxy::ConnectNthInputTo(int32_t, int32_t) {}

// Inside a batch the mark alone is enough, because the closing flush sends the matrix anyway.
void VXOStaticMatrixImplementationProxy::Changed() {
  if (fNesting == 0)
    AssertState();
  else
    fChanged = ~0u;
}

// No gain depends on the rate. Inside a batch the rate is only stored, and the closing flush does
// the sending.
void VXOStaticMatrixImplementationProxy::SetSampleRate(const double& rate) {
  fSampleRate = rate;
  if (fNesting == 0) {
    AssertState();
    fChanged = 0;
  }
}

void VXOStaticMatrixImplementationProxy::HandleCrosspoint(int32_t a, int32_t b, double gain) {
  // Done in 64 bits so that a large row number cannot overflow the product. Only k is checked
  // against the upper end, because the plug-in's handler passes a small record index entirely in
  // b: in a 4x4 matrix a = 0, b = 9 means output 3, input 2.
  const int64_t k = int64_t(a) * fSize + b;
  if (a < 0 || b < 0 || k >= int64_t(fGains.size())) return;
  fGains[size_t(k)] = gain;
  Changed();
}

void VXOStaticMatrixImplementationProxy::HandleMasterBypass(bool on) {
  fBypass = on;
  Changed();
}

void VXOStaticMatrixImplementationProxy::FlushUpdates() {
  if (fNesting == 0) return;
  // Only the outermost close gets past this test; inner ones just lower the count.
  if (--fNesting == 0) {
    AssertState();
    fChanged = 0;
  }
}

uint32_t VXOStaticMatrixImplementationProxy::GainWord(int32_t k) const {
  // The quotient is the output row and the remainder the input column, so for n = 3 crosspoints 0,
  // 4 and 8 give 1.0. The stored gains are left alone and apply again when bypass ends.
  if (fBypass) return VXOSingleWord(k / fSize == k % fSize ? 1.0 : 0.0);
  return VXOSingleWord(fGains[size_t(k)]);
}

VXOStaticMatrix065Proxy::VXOStaticMatrix065Proxy(VXOPlugIn* plugin, int32_t n, int32_t maxPacketWords)
    : VXOStaticMatrixImplementationProxy(plugin, n),
      fMaxPacketWords(std::max(maxPacketWords, kSmallestPacket)),
      fPacket(size_t(fSize * fSize + 1), 0) {}

VXOStaticMatrix065Proxy::~VXOStaticMatrix065Proxy() = default;

void VXOStaticMatrix065Proxy::AssertState() {
  const int32_t count = fSize * fSize;
  // The comparison is strict, so a limit of exactly n x n + 1 words takes the path in parts.
  if (fMaxPacketWords > count + 1) {
    fPacket[0] = kWholeBlock;
    for (int32_t k = 0; k < count; ++k) fPacket[size_t(1 + k)] = GainWord(k);
    VXOSendPlugInPacket(fPlugIn, fPacket.data(), count + 1);
    return;
  }
  std::vector<uint32_t> part(size_t(fMaxPacketWords), 0);
  part[0] = kPartBlock;
  // For a 6x6 matrix and a limit of 20 words, the parts start at 0, 17 and 34 and hold 17, 17 and
  // 2 gains. Since m is at least 1, the loop ends.
  for (int32_t first = 0, remaining = count; remaining > 0;) {
    const int32_t m = std::min(remaining, fMaxPacketWords - 3);
    part[1] = uint32_t(m);
    part[2] = uint32_t(first);
    for (int32_t i = 0; i < m; ++i) part[size_t(3 + i)] = GainWord(first + i);
    // Only the filled words are sent, so what an earlier part left at the end of the buffer stays
    // behind.
    VXOSendPlugInPacket(fPlugIn, part.data(), m + 3);
    first += m;
    remaining -= m;
  }
}

void VXOStaticMatrix065Proxy::ConnectNthOutputTo(int32_t n, int32_t slot) {
  const uint32_t words[3] = {kOutputBlock, uint32_t(n), uint32_t(slot)};
  VXOSendPlugInPacket(fPlugIn, words, 3);
}

void VXOStaticMatrix065Proxy::ConnectNthInputTo(int32_t n, int32_t slot) {
  const uint32_t words[3] = {kInputBlock, uint32_t(n), uint32_t(slot)};
  VXOSendPlugInPacket(fPlugIn, words, 3);
}

// --- Instance -----------------------------------------------------------

VXOStaticMatrixPlugIn::VXOStaticMatrixPlugIn(VXOPlugInType* type, VXOPlugInProcessingHost* host,
                                             VXOPlugInEnvironment* environment, int32_t n)
    : VXOForwardingPlugIn(type, host, environment), fSize(n) {}

VXOStaticMatrixImplementationProxy* VXOStaticMatrixPlugIn::CreateProxyForISA(int32_t architecture) {
  if (architecture != kVXO21065Architecture && architecture != kVXO2136xArchitecture) return nullptr;
  // A host must be attached by now: its packet limit is read here and stays fixed for the proxy's
  // life.
  VXOPlugInProcessingHost* host = QueryPlugInHost();
  const int32_t words = host->QueryMaxPacketSize();
  if (words < VXOStaticMatrix065Proxy::kSmallestPacket) {
    // No part packet could carry a crosspoint: sending would never end.
    dprintf_level(0, "VXOStaticMatrix[%p]: host %p takes packets of %d words, too few for a crosspoint; no proxy\n",
                  static_cast<void*>(this), static_cast<void*>(host), int(words));
    return nullptr;
  }
  return new VXOStaticMatrix065Proxy(this, fSize, words);
}

void VXOStaticMatrixPlugIn::RefreshMeterData() {}

int32_t VXOStaticMatrixPlugIn::QueryGenericParamColumns() { return fSize; }

void VXOStaticMatrixPlugIn::HandleCrosspoint(VXOPlugIn* plugin, int32_t, int32_t index, double value) {
  // An index below 65536 gives row 0 and passes through in the column, which HandleCrosspoint
  // accepts as a flat position. The bypass record has a handler of its own and does not come here.
  if (VXOStaticMatrixImplementationProxy* proxy = ProxyOf(plugin))
    proxy->HandleCrosspoint(index >> 16, index & 0xFFFF, value);
}

void VXOStaticMatrixPlugIn::HandleMasterBypass(VXOPlugIn* plugin, int32_t, int32_t, double value) {
  if (VXOStaticMatrixImplementationProxy* proxy = ProxyOf(plugin)) proxy->HandleMasterBypass(VXOIsOn(value));
}

// --- Type and group -----------------------------------------------------

VXOStaticMatrixPlugInType::VXOStaticMatrixPlugInType(VXOPlugInTypeGroup* group, VXOPlugInEnvironment* environment,
                                                     OSType signature, int32_t n)
    : VXOBuiltInPlugInType(group, environment, signature, n), fSize(n) {
  const std::vector<VXOPlugInIOType> pins(size_t(n > 0 ? n : 0), kVXOIOMono);
  SetPins(pins, pins);
  const int32_t count = n * n;
  // The names are finished before the table is built, since the table keeps pointers into them and
  // a growing vector could move the strings.
  fNames.reserve(size_t(count));
  for (int32_t r = 0; r < n; ++r)
    for (int32_t c = 0; c < n; ++c) fNames.push_back(Format("%d->%d", c + 1, r + 1));
  for (int32_t r = 0; r < n; ++r) {
    for (int32_t c = 0; c < n; ++c) {
      // The nickname's digits count from 0 while the shown name counts from 1: c = 2, r = 0 gives
      // 'cp20' for "3->1". One character per digit is enough up to n = 10.
      const OSType nickname = OSType('c') << 24 | OSType('p') << 16 | OSType('0' + c) << 8 | OSType('0' + r);
      // The defaults of 1 on the diagonal and 0 elsewhere pass each input straight to the output
      // of the same number.
      fTable.push_back({fNames[size_t(r * n + c)].c_str(), "", VXOLinParamToString, VXOLinParamToDescription, -1, 1,
                        r == c ? 1.0 : 0.0, 0, 0.01, 1, nickname, 0, r, &VXOStaticMatrixPlugIn::HandleCrosspoint, 0});
    }
  }
  fTable.push_back(VXOStaticMatrixPlugIn::kBypassTuple);
  fNumberOfParameters = count + 1;
  // Taken after the last push_back, because a later one could move the records.
  fParameters = fTable.data();
  fNumberOfGroups = 1;
  fGroups = sVXOStaticMatrixGroups;
  fNumberOfMeters = 4;
  fMeters = sVXOStaticMatrixMeters;
  fNameText = Format("VXO %dx%d", n, n);
  fCompleteNameText = Format("VXO %dx%d Static Matrix", n, n);
  fDescriptionText = Format("Static Matrix Mixer (%dx%d)", n, n);
  fName = fNameText.c_str();
  fCompleteName = fCompleteNameText.c_str();
  fDescription = fDescriptionText.c_str();
  fSlotName = nullptr;
  fPrefsName = nullptr;
  fCategories = (1u << 12) | (1u << 20);  // "Mixer", "Building Blocks"
}

VXOStaticMatrixPlugInType::~VXOStaticMatrixPlugInType() = default;

VXOPlugIn* VXOStaticMatrixPlugInType::CreateNewPlugIn() {
  return new VXOStaticMatrixPlugIn(this, nullptr, QueryPlugInEnvironment(), fSize);
}

VXORemoteImplementationPackage* VXOStaticMatrixPlugInType::Create065Package() {
  // The formatted name is a temporary that is gone once this call has returned.
  return CreatePackageFromFile(kVXO21065Architecture, Format("VXO%dx%dMatrix.vxoobj", fSize, fSize).c_str());
}

VXOStaticMatrixPlugInTypeGroup::VXOStaticMatrixPlugInTypeGroup(VXOPlugInEnvironment* environment)
    : VXOBuiltInPlugInTypeGroup(environment, sVXOStaticMatrixPlugInTypes, 4) {}

VXOPlugInType* VXOStaticMatrixPlugInTypeGroup::MakeNthPlugInType(int32_t n) {
  return new VXOStaticMatrixPlugInType(this, fEnvironment, QueryNthPlugInSignature(n), n + 3);
}

VXOPlugInTypeGroup* VXOStaticMatrixFactory(VXOPlugInEnvironment* environment) {
  return new VXOStaticMatrixPlugInTypeGroup(environment);
}
