/*
 * Builds five oscillator-related plug-in types from one table of rows and turns their settings
 * into DSP packets. A factory makes a group over a slice of the rows, the group makes one type per
 * row, and the type makes a plug-in whose kind picks the proxy. The proxy's handlers store a value
 * and call Changed(); a flush passes the stored values to a virtual setter, which computes and
 * sends the words. The setters of the proxy base classes are empty, so a proxy without an override
 * sends no parameter packet.
 */
#include "plugins/VXOOscillators.h"

#include <cmath>
#include <complex>

namespace {

const VXOParameterDescriptor sVXOQuadOscParameters[] = {
    {"Frequency", "Hz", VXOLinParamToString, VXOLinParamToDescription, 0.001, 22000, 1000, 0, 0.01, 1, 'freq', 0, 0,
     &VXOQuadOsc::HandleFrequency, 0}};
const VXOParameterDescriptor sVXOQuadLFOParameters[] = {
    {"Frequency", "Hz", VXOLinParamToString, VXOLinParamToDescription, 0.001, 20, 10, 0, 0.01, 1, 'freq', 0, 0,
     &VXOQuadOsc::HandleFrequency, 0}};
const VXOParameterDescriptor sVXONCOQuadOscGlideParameters[] = {
    {"Glide", "", VXOLinParamToString, VXOLinParamToDescription, 0.1, 1000, 1000, 0, 0.1, 1, 'glid', 0, 0,
     &VXOQuadOsc::HandleGlideRate, 0}};
const VXOParameterDescriptor sVXONCOTransformParameters[] = {
    {"Lo Freq", "Hz", VXOLinParamToString, VXOLinParamToDescription, 0.001, 22000, 1000, 0, 0.01, 1, 'frqL', 0, 0,
     &VXOQuadOsc::HandleFrequencyLow, 0},
    {"High Freq", "Hz", VXOLinParamToString, VXOLinParamToDescription, 0.001, 22000, 1000, 0, 0.01, 1, 'frqH', 0, 0,
     &VXOQuadOsc::HandleFrequencyHigh, 0}};

// One plug-in type. The group reads the signature and object file, and the type's constructor
// reads the rest. 'qudO' and 'qLFO' share a kind and an object file, so only their texts and
// parameter range tell them apart. A row without parameters has a null table and a count of 0.
struct OscillatorRow {
  OSType signature;
  VXOQuadOsc::Kind kind;
  const char* objectFile;
  const char* name;
  const char* completeName;
  const char* description;
  const char* prefsName;  // null: the name
  const VXOParameterDescriptor* parameters;
  int32_t parameterCount;
  UInt32 categories;
  // True just for the two rows whose type is given an empty input pin list.
  bool source;
};

constexpr UInt32 kSignalGenerator = 1u << 8;

// Names are stored in the Mac Roman set: 0xAA is the trademark sign.
const OscillatorRow kRows[] = {
    {'qudO', VXOQuadOsc::kQuadOsc, "VXOQuadOsc.vxoobj", "VXOQuadOsc", "VXOQuadOsc", "Quadrature Sine Oscillator",
     "VXOQuadOsc\xAA", sVXOQuadOscParameters, 1, kSignalGenerator | kVXOCategoryBuildingBlocks, true},
    {'qLFO', VXOQuadOsc::kQuadOsc, "VXOQuadOsc.vxoobj", "VXOQuadLFO", "VXOQuadLFO",
     "Quadrature Sine Low Frequency Oscillator", "VXOQuadLFO\xAA", sVXOQuadLFOParameters, 1,
     kSignalGenerator | kVXOCategoryBuildingBlocks, true},
    {'ncoQ', VXOQuadOsc::kNCOQuadOsc, "VXONCOQuadOsc.vxoobj", "VXOQuadNCO",
     "VXOQuadNCO - Numerically Controlled Oscillator", "Numerically Controlled Quadrature Sine Oscillator",
     "VXOQuadNCO\xAA", nullptr, 0, kSignalGenerator | kVXOCategoryBuildingBlocks | kVXOCategoryNotInStrip, false},
    {'ncQG', VXOQuadOsc::kNCOQuadOscGlide, "VXONCOQuadOscGlide.vxoobj", "VXOQuadNCO-Glide", "VXOQuadNCO-Glide",
     "Interpolated Numerically Controlled Quadrature Sine Oscillator", nullptr, sVXONCOQuadOscGlideParameters, 1,
     kSignalGenerator | kVXOCategoryBuildingBlocks | kVXOCategoryNotInStrip, false},
    {'ncoT', VXOQuadOsc::kNCOTransform, "VXOScaleOffset.vxoobj", "CV -> NCO Freq", "CV -> NCO Freq (m/m)",
     "CV -> NCO Freq", nullptr, sVXONCOTransformParameters, 2, kVXOCategoryBuildingBlocks | kVXOCategoryNotInStrip,
     false},
};

double Pi() { return std::acos(-1.0); }

// The group of one factory: a slice of the rows.
class OscillatorGroup : public VXOTableDrivenTypeGroup {
 public:
  // Rows() is static and gets the slice as arguments because the base class is constructed before
  // fFirst has its value.
  OscillatorGroup(VXOPlugInEnvironment* environment, int32_t first, int32_t count)
      : VXOTableDrivenTypeGroup(environment, Rows(first, count)), fFirst(first) {}

 protected:
  // n counts within the group, while kRows is indexed over all families. For 'ncoT' the group
  // starts at 4, so n = 0 reaches row 4.
  VXOPlugInType* MakeNthPlugInType(int32_t n) override {
    return new VXOQuadOscPlugInType(this, fEnvironment, kRows[fFirst + n].kind, fFirst + n);
  }

 private:
  static std::vector<VXOTableRow> Rows(int32_t first, int32_t count) {
    std::vector<VXOTableRow> out;
    for (int32_t n = first; n < first + count; n++) out.push_back({kRows[n].signature, 1, kRows[n].objectFile});
    return out;
  }
  const int32_t fFirst;
};

}  // namespace

// Solves y^3 - 3y + 2x = 0 by Cardano's method: with y = u + 1/u, u^3 is -x plus or minus sqrt(x^2
// - 1). The arithmetic is complex although the answer is real, because that square root is
// imaginary for |x| < 1. For example, x = 0 gives T = i and y = 0, and x = 0.5 gives y of about
// 0.347, where (3 * 0.347 - 0.042) / 2 is 0.5 again.
double MapToNCO(double x) {
  using C = std::complex<double>;
  const C X(x, 0.0);
  const C T = std::sqrt(X * X - 1.0) - X;
  // w and v are conjugates with w * v = 1, and -w is a cube root of 1. So u = -w * U still cubes
  // to t, and -v / U is its reciprocal. Changing these constants would select another of the
  // cubic's three roots.
  const C w(0.5, 0.8660254037844386);
  const C v(0.5, -0.8660254037844386);
  auto candidate = [&](const C& t) {
    const C U = std::pow(t, 1.0 / 3.0);
    return (-w * U - v / U).real();
  };
  const double y = candidate(T);
  // For negative x the imaginary part of X * X can be a negative zero, which makes sqrt return the
  // other root and T the conjugate of the one needed. With x = -0.5 the first try is then about
  // -1.53, also a root of the cubic but out of range, and the conjugate gives about -0.347.
  if (y >= -1.0 && y <= 1.0) return y;
  return candidate(std::conj(T));
}

// --- Oscillator proxies ---------------------------------------------------

void VXOQuadOscImplementationProxy::SetSampleRate(double rate) {
  fSampleRate = rate;
  // The setter is virtual, so the same call sends new sine and cosine words for the sine
  // oscillators, repeats the unchanged glide for 'ncQG' and does nothing for 'ncoQ'.
  SetOscillatorFrequency(fValue);
}

void VXOQuadOscImplementationProxy::FlushParameters() {
  FlushOscillator();
  FlushFlags();
}

void VXOQuadOscImplementationProxy::SetOscillatorFrequency(double) {}
void VXOQuadOscImplementationProxy::FlushOscillator() { SetOscillatorFrequency(fValue); }
void VXOQuadOscImplementationProxy::FlushFlags() {}

void VXOQuadOscImplementationProxy::HandleFrequency(double hz) {
  fValue = hz;
  Changed();
}

// The last four words are the entries of a rotation by w, the phase step per sample. At 48000 Hz a
// frequency of 12000 gives w = pi / 2, so they come to about 0, 1, -1 and 0.
void VXOQuadOsc065Proxy::SetOscillatorFrequency(double hz) {
  const double w = (Pi() + Pi()) * hz / fSampleRate;
  const uint32_t s = VXOSingleWord(std::sin(w));
  // Flipping the top bit negates the single, so the two sine words differ in nothing but their
  // sign.
  const uint32_t words[5] = {0, VXOSingleWord(std::cos(w)), s, s ^ 0x80000000u, VXOSingleWord(std::cos(w))};
  VXOSendPlugInPacket(fPlugIn, words, 5);
}

void VXONCOQuadOscGlide065Proxy::SetOscillatorFrequency(double glide) {
  const uint32_t words[2] = {0, VXOSingleWord(glide)};
  VXOSendPlugInPacket(fPlugIn, words, 2);
}

void VXONCOTransformImplementationProxy::SetSampleRate(double rate) { fSampleRate = rate; }

void VXONCOTransformImplementationProxy::FlushParameters() {
  FlushScaleOffset();
  FlushFlags();
}

void VXONCOTransformImplementationProxy::SetScaleOffset(double, double) {}

// Maps both end frequencies to NCO values, so that control 0 gives a and control 1 gives b. The
// steps between are linear in the NCO value, not in Hz. At 48000 Hz, 8000 and 16000 Hz have
// cosines 0.5 and -0.5, hence a = 0.347, b = -0.347 and scale = -0.695; control 0.5 then lands on
// 0, which is 12000 Hz. Equal frequencies give a scale of 0.
void VXONCOTransformImplementationProxy::FlushScaleOffset() {
  const double a = MapToNCO(std::cos(2.0 * Pi() * fLow / fSampleRate));
  const double b = MapToNCO(std::cos(2.0 * Pi() * fHigh / fSampleRate));
  SetScaleOffset(b - a, a);
}

void VXONCOTransformImplementationProxy::FlushFlags() {}

void VXONCOTransformImplementationProxy::HandleFrequencyLow(double hz) {
  fLow = hz;
  Changed();
}

void VXONCOTransformImplementationProxy::HandleFrequencyHigh(double hz) {
  fHigh = hz;
  Changed();
}

void VXONCOTransform065Proxy::SetScaleOffset(double scale, double offset) {
  const uint32_t words[3] = {0, VXOSingleWord(scale), VXOSingleWord(offset)};
  VXOSendPlugInPacket(fPlugIn, words, 3);
}

// --- Instance -------------------------------------------------------------

VXOQuadOsc::VXOQuadOsc(VXOPlugInType* type, VXOPlugInEnvironment* environment, Kind kind)
    : VXOTableDrivenPlugIn(type, nullptr, environment, 1, -1, 0), fKind(kind) {}

// The two sine oscillators take each other's snapshots; both have a single parameter with the tag
// 'freq', though its upper limit is 22000 Hz in one and 20 Hz in the other.
bool VXOQuadOsc::ValidateSignature(OSType signature) {
  if (fKind == kQuadOsc) return signature == 'qudO' || signature == 'qLFO';
  return signature == fType->QueryPlugInTypeSignature();
}

// Each line names the proxy class that declares the handler, so it has to agree with what
// MakeBoxDSPProxy makes for that kind. The glide table's default of 1000 times 0.001 is 1.0, the
// value the glide proxy starts with.
VXO_TABLE_HANDLER(VXOQuadOsc, VXOQuadOscImplementationProxy, HandleFrequency, 1.0)
VXO_TABLE_HANDLER(VXOQuadOsc, VXONCOQuadOscGlideImplementationProxy, HandleGlideRate, 0.001)
VXO_TABLE_HANDLER(VXOQuadOsc, VXONCOTransformImplementationProxy, HandleFrequencyLow, 1.0)
VXO_TABLE_HANDLER(VXOQuadOsc, VXONCOTransformImplementationProxy, HandleFrequencyHigh, 1.0)

VXOTableImplementationProxy* VXOQuadOsc::MakeBoxDSPProxy() {
  switch (fKind) {
    case kQuadOsc:
      return new VXOQuadOsc065Proxy(this);
    case kNCOQuadOsc:
      return new VXONCOQuadOsc065Proxy(this);
    case kNCOQuadOscGlide:
      return new VXONCOQuadOscGlide065Proxy(this);
    // Leaves the switch so that the return below it also covers a value outside the enum.
    case kNCOTransform:
      break;
  }
  return new VXONCOTransform065Proxy(this);
}

// --- Types and groups -----------------------------------------------------

VXOQuadOscPlugInType::VXOQuadOscPlugInType(VXOPlugInTypeGroup* group, VXOPlugInEnvironment* environment,
                                           VXOQuadOsc::Kind kind, int32_t index)
    : VXOTableDrivenPlugInType(group, environment, 1, group->QueryPluginTypeIndexFromSignature(kRows[index].signature),
                               kRows[index].name, kRows[index].description, kRows[index].parameters,
                               kRows[index].parameterCount),
      fKind(kind) {
  // index is a position in kRows, whereas the base class was given the position within the group,
  // looked up by signature. The two differ for every family that does not start at row 0.
  const OscillatorRow& row = kRows[index];
  SetCompleteName(row.completeName);
  fPrefsName = row.prefsName;
  fCategories = row.categories;
  fIsSource = row.source;
  // 'ncoT' matches neither branch and keeps the pins the base class set up.
  if (kind == VXOQuadOsc::kQuadOsc)
    SetPins({}, {kVXOIOMono, kVXOIOMono});
  else if (kind != VXOQuadOsc::kNCOTransform)
    SetPins({kVXOIOControl}, {kVXOIOMono, kVXOIOMono});
  SetPlainGroupAndInputMeter();
  // The NCOs locate and load their object as soon as the group hands them out.
  if (kind == VXOQuadOsc::kNCOQuadOsc || kind == VXOQuadOsc::kNCOQuadOscGlide)
    fOwnPackage = VXOTableDrivenPlugInType::Create065Package();
}

// Types with a package of their own return that same object on every call; the others ask the base
// class each time. If the constructor got null, the next call tries the base class again.
VXORemoteImplementationPackage* VXOQuadOscPlugInType::Create065Package() {
  if (fOwnPackage != nullptr) return fOwnPackage;
  return VXOTableDrivenPlugInType::Create065Package();
}

VXOPlugIn* VXOQuadOscPlugInType::CreateNewPlugIn() { return new VXOQuadOsc(this, QueryPlugInEnvironment(), fKind); }

// The start and count in these factories are positions in kRows, so inserting or reordering rows
// means changing them too.
VXOPlugInTypeGroup* VXOQuadOscFactory(VXOPlugInEnvironment* environment) {
  return new OscillatorGroup(environment, 0, 2);
}
VXOPlugInTypeGroup* VXONCOQuadOscFactory(VXOPlugInEnvironment* environment) {
  return new OscillatorGroup(environment, 2, 1);
}
VXOPlugInTypeGroup* VXONCOQuadOscGlideFactory(VXOPlugInEnvironment* environment) {
  return new OscillatorGroup(environment, 3, 1);
}
VXOPlugInTypeGroup* VXONCOTransformFactory(VXOPlugInEnvironment* environment) {
  return new OscillatorGroup(environment, 4, 1);
}
