/*
 * Mid/side processing and a free 2x2 mixer are both reduced here to one four-element matrix, which
 * the DSP applies to two inputs. Parameter handlers store their value in the proxy, and each
 * change outside a batch leads to AssertState, which computes the matrix when needed and sends it
 * as one packet. Inside a batch the sending waits until the outermost FlushUpdates. The mid/side
 * types derive the matrix from mode, width, rotation and inverts, whereas the mixer writes the
 * elements directly, which turns that derivation off. Both kinds load the same DSP object, so they
 * depend on the same packet layout.
 */
#include "plugins/VXOMSDecode.h"

#include <cmath>
#include <cstdio>
#include <vector>

#include "hosting/VXOPlugInSnapshot.h"

namespace {

// The first word of each packet selects what the DSP receives: the matrix, an input connection or
// an output connection.
constexpr uint32_t kMatrixBlock = 0, kInputBlock = 1, kOutputBlock = 2;

// Pin kinds of the mid/side types' inputs.
constexpr VXOPlugInIOType kMidPin = 13, kSidePin = 14;

constexpr UInt32 kMixer = 1u << 12, kSpatial = 1u << 19, kBuildingBlocks = 1u << 20;

// One over the square root of two, the constant-power counterpart of the factor 0.5 used for
// constant amplitude.
constexpr double kHalfPower = 0.7071067811865476;
constexpr double kSqrt2 = 1.4142135623730951;

// The position matters: MakeNthPlugInType builds the mixer for index 1, so 'm22m' has to stay
// second.
const OSType kMSDecodeSignatures[] = {'mMSd', 'm22m', 'MSdc'};

// Indexed by the mode number that ComputeMatrix switches on; modes 1 and 3 have to remain the
// constant-power ones.
const char* const sMSModeStrings[kVXOMSModeCount] = {
    "Decode (Constant Amplitude)", "Decode (Constant Power)", "Encode (Constant Amplitude)",
    "Encode (Constant Power)", "LR->MS->LR"};

const char* const kNoSubgroupNames[] = {""};

// Where each parameter of the processor finds its value in a version-0
// snapshot (nine values); -1: none, 0.0. The decoder's four take the first
// four positions.
constexpr int32_t kOldPositions[kVXOMSDecodeParameterCount] = {3, 6, 7, -1, 4, 5, 8};

typedef double Matrix[4];  // m00, m01, m10, m11: rows are outputs

// Computes a times b, so applied to an input, b acts first and a second. The result is collected
// in r before it is copied, which lets out be the same array as a or b.
void Multiply(const Matrix a, const Matrix b, Matrix out) {
  const double r[4] = {a[0] * b[0] + a[1] * b[2], a[0] * b[1] + a[1] * b[3], a[2] * b[0] + a[3] * b[2],
                       a[2] * b[1] + a[3] * b[3]};
  for (int i = 0; i < 4; ++i) out[i] = r[i];
}

}  // namespace

void VXOMSModeParamToString(VXOPlugInType*, VXOPlugIn*, int32_t, double value, char* buffer, int32_t length) {
  // A value from a snapshot need not be a mode.
  const int32_t mode = VXOTruncate(value);
  VXOSmartSafe_strcpy(buffer, mode >= 0 && mode < kVXOMSModeCount ? sMSModeStrings[mode] : "", length,
                      kVXOShortenSafe);
}

// The last field is the user data by which HandleInvert tells the two inverts apart: 0 for Mid, 1
// for Side.
#define VXO_MS_RECORD_MID_INVERT                                                                             \
  {"Mid Invert", "", VXOEnableParamToString, VXOEnableParamToString, 0, 1, 0, 2, 1, 1, 'minv', 0, 0,      \
   &VXOMSDecode::HandleInvert, 0}
#define VXO_MS_RECORD_SIDE_INVERT                                                                            \
  {"Side Invert", "", VXOEnableParamToString, VXOEnableParamToString, 0, 1, 0, 2, 1, 1, 'sinv', 0, 0,     \
   &VXOMSDecode::HandleInvert, 1}
#define VXO_MS_RECORD_WIDTH                                                                                  \
  {"Width", "", VXOLinParamToString, VXOLinParamToDescription, 0, 1, 1, 0, 0.01, 1, 'wdth', 0, 0,          \
   &VXOMSDecode::HandleWidth, 0}
#define VXO_MS_RECORD_BYPASS(Class)                                                                          \
  {"Master Bypass", "", VXOBypassParamToString, VXOBypassParamToString, 0, 1, 0, 2, 1, 1, 'mbyp', 0, 0,   \
   &Class::HandleMasterBypass, 0}

// The record order defines the parameter indexes, and snapshots and kOldPositions go by index.
// Inserting or moving a record would make stored values land in other parameters.
VXOParameterDescriptor VXOMSDecode::sVXOMSDecodeParameters[kVXOMSDecodeParameterCount] = {
    {"Enable", "", VXOEnableParamToString, VXOEnableParamToString, 0, 1, 0, 2, 1, 1, 'msen', 0, 0,
     &VXOMSDecode::HandleMSEnable, 0},
    VXO_MS_RECORD_MID_INVERT,
    VXO_MS_RECORD_SIDE_INVERT,
    {"Mode", "", VXOMSModeParamToString, VXOMSModeParamToString, 0, 4, 0, 2, 1, 1, 'mode', 0, 0,
     &VXOMSDecode::HandleMode, 0},
    VXO_MS_RECORD_WIDTH,
    {"Rotation", "\xA1", VXOLinParamToString, VXOLinParamToDescription, -180, 180, 0, 0, 0.1, 1, 'rota', 0, 0,
     &VXOMSDecode::HandleRotation, 0},  // the degree sign
    VXO_MS_RECORD_BYPASS(VXOMSDecode),
};

// The same records as in the processor's table, but at other indexes: Width is 2 here and 4 there.
// Handlers shared by both tables therefore must not rely on the index.
VXOParameterDescriptor VXOMSDecode::sVXOMSDecoderParameters[kVXOMSDecoderParameterCount] = {
    VXO_MS_RECORD_MID_INVERT,
    VXO_MS_RECORD_SIDE_INVERT,
    VXO_MS_RECORD_WIDTH,
    VXO_MS_RECORD_BYPASS(VXOMSDecode),
};

#define VXO_CROSSPOINT_RECORD(name, nickname, userData)                                                    \
  {name, "", VXOLinParamToString, VXOLinParamToDescription, -1, 1, 1, 0, 0.01, 1, nickname, 0, 0,         \
   &VXO2x2MatrixPlugIn::HandleCrosspoint, userData}

// The records run in the order of the matrix elements, row by row with the outputs as rows: "2->1"
// is index 1 and element m01, the second input's share of the first output. HandleCrosspoint
// depends on this order.
VXOParameterDescriptor VXO2x2MatrixPlugIn::sVXO2x2MatrixParameters[kVXO2x2MatrixParameterCount] = {
    VXO_CROSSPOINT_RECORD("1->1", 'cp00', 0),     VXO_CROSSPOINT_RECORD("2->1", 'cp10', 65536),
    VXO_CROSSPOINT_RECORD("1->2", 'cp01', 1),     VXO_CROSSPOINT_RECORD("2->2", 'cp11', 65537),
    VXO_MS_RECORD_BYPASS(VXO2x2MatrixPlugIn),
};

#undef VXO_CROSSPOINT_RECORD
#undef VXO_MS_RECORD_MID_INVERT
#undef VXO_MS_RECORD_SIDE_INVERT
#undef VXO_MS_RECORD_WIDTH
#undef VXO_MS_RECORD_BYPASS

const VXOParameterGroupDescriptor sVXOMSDecodeGroups[] = {{"", 1, kNoSubgroupNames}};
const VXOParameterGroupDescriptor sVXO2x2MatrixGroups[] = {{"", 1, kNoSubgroupNames}};

#define VXO_MATRIX_METERS                                                                                   \
  {                                                                                                         \
    {"Mid Input", 'mid ', 0, 0, 0}, {"Side Input", 'side', 0, 0, 0}, {"Left Output", 'lout', 0, 0, 0}, \
        {"Right Output", 'rout', 0, 0, 0},                                                                  \
  }
const VXOMeterDescriptor sVXOMSDecodeMeters[] = VXO_MATRIX_METERS;
const VXOMeterDescriptor sVXO2x2MatrixMeters[] = VXO_MATRIX_METERS;
#undef VXO_MATRIX_METERS

// --- Implementation proxies ---------------------------------------------

VXOMSDecodeImplementationProxy::VXOMSDecodeImplementationProxy(VXOPlugIn* plugin) : fPlugIn(plugin) {}
VXOMSDecodeImplementationProxy::~VXOMSDecodeImplementationProxy() = default;

// The base proxy only keeps the state; its AssertState and connections send nothing.
// VXOMSDecode065Proxy overrides them with real packets.
void VXOMSDecodeImplementationProxy::AssertState() {}
void VXOMSDecodeImplementationProxy::Initialize() {}
void VXOMSDecodeImplementationProxy::ConnectNthOutputTo(int32_t, int32_t) {}
void VXOMSDecodeImplementationProxy::ConnectNthInputTo(int32_t, int32_t) {}

// Each setter ends here. With no batch open the state goes out at once; otherwise the stored value
// waits for the FlushUpdates that closes the outermost batch, so several changes cost one packet.
void VXOMSDecodeImplementationProxy::Changed() {
  if (fDepth == 0) AssertState();
}

void VXOMSDecodeImplementationProxy::SetSampleRate(const double& rate) {
  fSampleRate = rate;
  Changed();
}

void VXOMSDecodeImplementationProxy::HandleMasterEnable(bool on) {
  fMasterEnable = on;
  Changed();
}

void VXOMSDecodeImplementationProxy::HandleMSEnable(bool on) {
  fMSEnable = on;
  Changed();
}

void VXOMSDecodeImplementationProxy::HandleDelayMid(double samples) {
  fDelayMid = samples;
  Changed();
}

void VXOMSDecodeImplementationProxy::HandleDelaySide(double samples) {
  fDelaySide = samples;
  Changed();
}

void VXOMSDecodeImplementationProxy::HandleWidth(double width) {
  fWidth = width;
  Changed();
}

void VXOMSDecodeImplementationProxy::HandleRotation(double degrees) {
  fRotation = degrees;
  Changed();
}

// Writes one element, row a and column b, of the matrix. The index is formed in 64 bits so that a
// large a cannot overflow before the range check, and a pair outside the four elements is ignored.
void VXOMSDecodeImplementationProxy::HandleCrosspoint(int32_t a, int32_t b, double value) {
  const int64_t element = 2 * int64_t(a) + b;
  if (a < 0 || b < 0 || element >= 4) return;
  fMatrix[element] = value;
  // From here on AssertState sends the elements as they were set. Recomputing from mode and width
  // would overwrite them.
  fComputeMatrix = false;
  Changed();
}

void VXOMSDecodeImplementationProxy::HandleInvertMid(bool on) {
  fInvertMid = on;
  Changed();
}

void VXOMSDecodeImplementationProxy::HandleInvertSide(bool on) {
  fInvertSide = on;
  Changed();
}

void VXOMSDecodeImplementationProxy::HandleMasterBypass(bool on) {
  fBypass = on;
  Changed();
}

void VXOMSDecodeImplementationProxy::HandleMode(int32_t mode) {
  fMode = mode;
  Changed();
}

// A close without an open batch does nothing, so the depth never falls below zero here. Closing
// the outermost batch sends the state even if no setter was called in between.
void VXOMSDecodeImplementationProxy::FlushUpdates() {
  if (fDepth == 0) return;
  if (--fDepth == 0) AssertState();
}

// Derives the matrix anew from the stored settings, so the order in which the setters were called
// does not matter. The matrix is built from a decoder D or encoder E, which include the inverts,
// and a rotation R.
void VXOMSDecodeImplementationProxy::ComputeMatrix() {
  if (fBypass) {
    // Overwriting the elements loses nothing, because the settings they come from are kept and the
    // next call without bypass derives them again.
    fMatrix[0] = fMatrix[3] = 1.0;
    fMatrix[1] = fMatrix[2] = 0.0;
  } else {
    // The width is shared out between Mid and Side: h weighs Side and a = 1 - h weighs Mid. Width
    // 1 gives 0.5 to both; width 0 gives Mid 1 and Side 0, which is mono when decoding.
    const double h = fWidth / 2.0;
    const double a = 1.0 - h;
    const double sM = fInvertMid ? -1.0 : 1.0;
    const double sS = fInvertSide ? -1.0 : 1.0;
    // Degrees to radians; acos(-1) is pi. A rotation of 90 degrees makes R approximately {0, -1,
    // 1, 0}.
    const double rho = fRotation * std::acos(-1.0) / 180.0;
    const Matrix R = {std::cos(rho), -std::sin(rho), std::sin(rho), std::cos(rho)};
    // Constant power scales by the square root of two: at width 1 the weights of 0.5 become about
    // 0.7071. Mode 4 uses the constant-amplitude weights.
    const bool power = fMode == 1 || fMode == 3;
    const double k = power ? kHalfPower : 0.5;
    const double s = power ? h * kSqrt2 : h;
    const double a2 = power ? a * kSqrt2 : a;
    // With the mid/side stage disabled, D and E only carry the inverts. Rotation still applies,
    // but width and the choice of amplitude or power have no effect.
    Matrix D = {sM, 0.0, 0.0, sS};
    Matrix E = {sM, 0.0, 0.0, sS};
    if (fMSEnable) {
      // Left is the weighted Mid plus the weighted Side, right is Mid minus Side. At width 1 with
      // constant amplitude and no inverts this is {0.5, 0.5, 0.5, -0.5}.
      const Matrix d = {a2 * sM, s * sS, a2 * sM, -s * sS};
      // The first row forms Mid with the fixed factor k, the second forms Side with a factor that
      // follows the width. Width 0 therefore silences Side and leaves Mid at its level.
      const Matrix e = {k * sM, k * sS, s * sM, -s * sS};
      for (int i = 0; i < 4; ++i) {
        D[i] = d[i];
        E[i] = e[i];
      }
    }
    switch (fMode) {
      case 0:
      case 1:  // decode: the (Mid, Side) input rotated, then decoded
        // R stands on the right because it has to act first, while the signal is still Mid and
        // Side. At 90 degrees, width 1 and constant amplitude the result is {0.5, -0.5, -0.5,
        // -0.5}.
        Multiply(D, R, fMatrix);
        break;
      case 2:
      case 3:  // encode: the (Left, Right) input encoded, then rotated
        // The order is reversed against decoding, since only after E is there a Mid and Side pair
        // to rotate.
        Multiply(R, E, fMatrix);
        break;
      case 4: {
        Matrix DR;
        // Read from right to left: D turns left and right into Mid and Side, R rotates that pair,
        // and D is applied again to return to left and right.
        Multiply(D, R, DR);
        Multiply(DR, D, fMatrix);
        break;
      }
      default:  // not a mode: the matrix stays
        break;
    }
  }
  std::fprintf(stderr, "***********\n");
  std::fprintf(stderr, "a1=%f a2=%f\n", fMatrix[0], fMatrix[1]);
  std::fprintf(stderr, "b1=%f b2=%f\n", fMatrix[2], fMatrix[3]);
}

VXOMSDecode065Proxy::VXOMSDecode065Proxy(VXOPlugIn* plugin) : VXOMSDecodeImplementationProxy(plugin) {}
VXOMSDecode065Proxy::~VXOMSDecode065Proxy() = default;

// Sends block 0 as the block number and four single-precision elements in row order. All four go
// out each time, whichever setting changed.
void VXOMSDecode065Proxy::AssertState() {
  // Skipped once a crosspoint has been set, so the mixer's own elements are what gets sent.
  if (fComputeMatrix) ComputeMatrix();
  uint32_t words[5] = {kMatrixBlock};
  for (int i = 0; i < 4; ++i) {
    // The identity is chosen here as well because ComputeMatrix does not run for directly set
    // elements. They stay untouched in fMatrix during bypass and are sent again when it ends.
    const double identity = i == 0 || i == 3 ? 1.0 : 0.0;
    words[1 + i] = VXOSingleWord(fBypass ? identity : fMatrix[i]);
  }
  VXOSendPlugInPacket(fPlugIn, words, 5);
}

// Connections are sent at once, even while a batch is open; only the matrix is held back.
void VXOMSDecode065Proxy::ConnectNthOutputTo(int32_t n, int32_t slot) {
  const uint32_t words[3] = {kOutputBlock, uint32_t(n), uint32_t(slot)};
  VXOSendPlugInPacket(fPlugIn, words, 3);
}

void VXOMSDecode065Proxy::ConnectNthInputTo(int32_t n, int32_t slot) {
  const uint32_t words[3] = {kInputBlock, uint32_t(n), uint32_t(slot)};
  VXOSendPlugInPacket(fPlugIn, words, 3);
}

// --- Instances ----------------------------------------------------------

void VXOMatrixBlock::RefreshMeterData() {}

// Instruction sets other than these two get no proxy, in which case the parameter handlers do
// nothing.
VXOMSDecodeImplementationProxy* VXOMatrixBlock::CreateProxyForISA(int32_t architecture) {
  if (architecture != kVXO21065Architecture && architecture != kVXO2136xArchitecture) return nullptr;
  return new VXOMSDecode065Proxy(this);
}

void VXOMatrixBlock::HandleMasterBypass(VXOPlugIn* plugin, int32_t, int32_t, double value) {
  if (VXOMSDecodeImplementationProxy* proxy = ProxyOf(plugin)) proxy->HandleMasterBypass(VXOIsOn(value));
}

VXOMSDecode::VXOMSDecode(VXOPlugInType* type, VXOPlugInProcessingHost* host, VXOPlugInEnvironment* environment)
    : VXOMatrixBlock(type, host, environment) {}

int16_t VXOMSDecode::QuerySnapshotVersionNumber() { return 1; }

// Version 0 is the older layout that HandleNonStandardSnapshot rearranges; version 1 is the one
// reported for new snapshots.
bool VXOMSDecode::ValidateVersion(int16_t version) { return version == 0 || version == 1; }

// Returns false, with no parameter changed, when the snapshot fails validation. The values are
// gathered first and then set in a single SetParameters call; a version-1 snapshot without values
// changes nothing and still returns true.
bool VXOMSDecode::HandleNonStandardSnapshot(VXOPlugInSnapshot* snapshot) {
  if (!ValidateSnapshot(snapshot)) return false;
  const uint32_t count = snapshot->QueryValueCount();
  std::vector<int32_t> indexes;
  std::vector<double> values;
  if (snapshot->QueryVersion() == 0) {
    // Every parameter is set; an old position past the snapshot's values
    // counts as none.
    for (int32_t i = 0; i < fNumberOfParameters && i < kVXOMSDecodeParameterCount; ++i) {
      // For the processor, Width (index 4) comes from old value 4 and Rotation (index 5) from old
      // value 5, while Mode has no old value and becomes 0, constant-amplitude decoding.
      const int32_t at = kOldPositions[i];
      indexes.push_back(i);
      values.push_back(at >= 0 && uint32_t(at) < count ? snapshot->QueryValue(uint32_t(at)) : 0.0);
    }
  } else {
    // Version 1 stores the values in parameter order. Surplus values are ignored, and parameters
    // beyond the end of a short snapshot keep their current value, unlike in version 0, where they
    // become 0.0.
    for (uint32_t i = 0; i < count && i < uint32_t(fNumberOfParameters); ++i) {
      indexes.push_back(int32_t(i));
      values.push_back(snapshot->QueryValue(i));
    }
  }
  if (!indexes.empty()) SetParameters(int32_t(indexes.size()), indexes.data(), values.data());
  return true;
}

int32_t VXOMSDecode::QueryGenericParamColumns() {
  return fType->QueryPlugInTypeSignature() == 'MSdc' ? 2 : VXOPlugIn::QueryGenericParamColumns();
}

void VXOMSDecode::HandleMSEnable(VXOPlugIn* plugin, int32_t, int32_t, double value) {
  if (VXOMSDecodeImplementationProxy* proxy = ProxyOf(plugin)) proxy->HandleMSEnable(VXOIsOn(value));
}

void VXOMSDecode::HandleInvert(VXOPlugIn* plugin, int32_t userData, int32_t, double value) {
  VXOMSDecodeImplementationProxy* proxy = ProxyOf(plugin);
  if (proxy == nullptr) return;
  if (userData == 0)
    proxy->HandleInvertMid(VXOIsOn(value));
  else
    proxy->HandleInvertSide(VXOIsOn(value));
}

// A number that is not a mode is passed on as well; ComputeMatrix then leaves the last matrix in
// place.
void VXOMSDecode::HandleMode(VXOPlugIn* plugin, int32_t, int32_t, double value) {
  if (VXOMSDecodeImplementationProxy* proxy = ProxyOf(plugin)) proxy->HandleMode(VXOTruncate(value));
}

void VXOMSDecode::HandleWidth(VXOPlugIn* plugin, int32_t, int32_t, double value) {
  if (VXOMSDecodeImplementationProxy* proxy = ProxyOf(plugin)) proxy->HandleWidth(value);
}

void VXOMSDecode::HandleRotation(VXOPlugIn* plugin, int32_t, int32_t, double value) {
  if (VXOMSDecodeImplementationProxy* proxy = ProxyOf(plugin)) proxy->HandleRotation(value);
}

VXO2x2MatrixPlugIn::VXO2x2MatrixPlugIn(VXOPlugInType* type, VXOPlugInProcessingHost* host,
                                       VXOPlugInEnvironment* environment)
    : VXOMatrixBlock(type, host, environment) {}

int32_t VXO2x2MatrixPlugIn::QueryGenericParamColumns() { return 2; }

// The parameter index selects the element. Indexes 0 to 3 divide to row 0 with the index as the
// column, and the proxy's 2 * a + b turns that back into elements 0 to 3: index 2, "1->2", sets
// m10.
void VXO2x2MatrixPlugIn::HandleCrosspoint(VXOPlugIn* plugin, int32_t, int32_t index, double value) {
  if (VXOMSDecodeImplementationProxy* proxy = ProxyOf(plugin))
    proxy->HandleCrosspoint(index / 65536, index % 65536, value);
}

// --- Types and group ----------------------------------------------------

VXOMSDecodePlugInType::VXOMSDecodePlugInType(VXOPlugInTypeGroup* group, VXOPlugInEnvironment* environment,
                                             OSType signature)
    : VXOBuiltInPlugInType(group, environment, signature, 2) {
  SetPins({kMidPin, kSidePin}, {kVXOIOLeft, kVXOIORight});
  // Any signature other than 'MSdc' is set up as the full processor.
  if (signature == 'MSdc') {
    fNumberOfParameters = kVXOMSDecoderParameterCount;
    fParameters = VXOMSDecode::sVXOMSDecoderParameters;
    fName = "M/S Decoder";
    fCompleteName = "VXO M/S Decoder";
    fDescription = "Mid/Side Decoder";
  } else {
    fNumberOfParameters = kVXOMSDecodeParameterCount;
    fParameters = VXOMSDecode::sVXOMSDecodeParameters;
    fName = "VXO M/S";
    fCompleteName = "VXO M/S Processor";
    fDescription = "Mid/Side Processor";
  }
  fNumberOfGroups = 1;
  fGroups = sVXOMSDecodeGroups;
  fNumberOfMeters = 4;
  fMeters = sVXOMSDecodeMeters;
  fSlotName = nullptr;
  fPrefsName = nullptr;
  fCategories = kSpatial | kBuildingBlocks;
}

VXOPlugIn* VXOMSDecodePlugInType::CreateNewPlugIn() { return new VXOMSDecode(this, nullptr, QueryPlugInEnvironment()); }

// The processor, the decoder and the mixer all run this one object, because each reduces its
// settings to the same five-word matrix packet. Changing that packet for one type affects the
// others.
VXORemoteImplementationPackage* VXOMSDecodePlugInType::Create065Package() {
  return CreatePackageFromFile(kVXO21065Architecture, "VXOMSDecode.vxoobj");
}

VXO2x2MatrixPlugInType::VXO2x2MatrixPlugInType(VXOPlugInTypeGroup* group, VXOPlugInEnvironment* environment)
    : VXOBuiltInPlugInType(group, environment, 'm22m', 2) {
  SetPins({kVXOIOMono, kVXOIOMono}, {kVXOIOMono, kVXOIOMono});
  fNumberOfParameters = kVXO2x2MatrixParameterCount;
  fParameters = VXO2x2MatrixPlugIn::sVXO2x2MatrixParameters;
  fNumberOfGroups = 1;
  fGroups = sVXO2x2MatrixGroups;
  fNumberOfMeters = 4;
  fMeters = sVXO2x2MatrixMeters;
  fName = "VXO 2x2";
  fCompleteName = "VXO 2x2 Static Matrix";
  fDescription = "2x2 Static Matrix Mixer";
  fSlotName = nullptr;
  fPrefsName = nullptr;
  fCategories = kMixer | kBuildingBlocks;
}

VXOPlugIn* VXO2x2MatrixPlugInType::CreateNewPlugIn() {
  return new VXO2x2MatrixPlugIn(this, nullptr, QueryPlugInEnvironment());
}

VXORemoteImplementationPackage* VXO2x2MatrixPlugInType::Create065Package() {
  return CreatePackageFromFile(kVXO21065Architecture, "VXOMSDecode.vxoobj");
}

VXOMSDecodePlugInTypeGroup::VXOMSDecodePlugInTypeGroup(VXOPlugInEnvironment* environment)
    : VXOBuiltInPlugInTypeGroup(environment, kMSDecodeSignatures, 3) {}

// Index 1 is the mixer, whose constructor sets its own signature 'm22m'; the other indexes take
// theirs from the list given to the group.
VXOPlugInType* VXOMSDecodePlugInTypeGroup::MakeNthPlugInType(int32_t n) {
  if (n == 1) return new VXO2x2MatrixPlugInType(this, fEnvironment);
  return new VXOMSDecodePlugInType(this, fEnvironment, QueryNthPlugInSignature(n));
}

VXOPlugInTypeGroup* VXOMSDecodeFactory(VXOPlugInEnvironment* environment) {
  return new VXOMSDecodePlugInTypeGroup(environment);
}
