/*
 * Turns a filter's frequency, Q, glide and gain into one coefficient packet and describes the two
 * filter types. One group makes both types, and both create the same plug-in and proxy classes;
 * only 'svf0' has a parameter table leading to the handlers. A handler stores its value in the
 * proxy and calls Changed(). A flush hands frequency and Q to SetSVFControl, whose override takes
 * glide, gain and sample rate from the fields, so all four settings travel together.
 */
#include "plugins/VXOSVFControl.h"

#include <cmath>
#include <cstdio>

namespace {

const VXOParameterDescriptor sVXOSVFControlParameters[] = {
    {"F", "Hz", VXOLinParamToString, VXOLinParamToDescription, 0, 5500, 1000, 0, 0.01, 1, 'freq', 0, 0,
     &VXOSVFControl::HandleSVFFrequency, 0},
    {"Q", "", VXOLinParamToString, VXOLinParamToDescription, 0.5, 1000, 1, 0, 0.01, 1, 'Q   ', 0, 0,
     &VXOSVFControl::HandleSVFQ, 0},
    {"Glide", "", VXOLinParamToString, VXOLinParamToDescription, 0.001, 1, 0.001, 0, 0.000001, 1, 'glid', 0, 0,
     &VXOSVFControl::HandleSVFGlide, 0},
    {"Gain", "dB", VXOLinParamToString, VXOLinParamToDescription, -100, 27, 0, 0, 0.000001, 1, 'gain', 0, 0,
     &VXOSVFControl::HandleSVFGain, 0},
};

// The index picks the object file and the name, and is also passed on as the type's position in
// the group. It must therefore equal the entry's own place in this array.
const struct {
  OSType signature;
  int32_t index;
} sPlugInSignatures[] = {{'svf0', 0}, {'csvf', 1}};
const char* const gSVFControlTypes[] = {"SVF Control", "NC SVF"};
const char* const kObjects[] = {"VXOStateFilterControl.vxoobj", "VXOStateFilter.vxoobj"};
const char* const kInputLabels[] = {"Input", "Cutoff", "Resonance"};
const char* const kOutputLabels[] = {"Lo", "Hi", "BP", "BR"};

constexpr UInt32 kEQ = 1u << 0;
constexpr UInt32 kSynthEffect = 1u << 10;

class SVFGroup : public VXOTableDrivenTypeGroup {
 public:
  explicit SVFGroup(VXOPlugInEnvironment* environment) : VXOTableDrivenTypeGroup(environment, Rows()) {}

 protected:
  VXOPlugInType* MakeNthPlugInType(int32_t n) override {
    return new VXOSVFControlPlugInType(this, fEnvironment, sPlugInSignatures[n].index);
  }

 private:
  static std::vector<VXOTableRow> Rows() {
    std::vector<VXOTableRow> out;
    for (const auto& s : sPlugInSignatures) out.push_back({s.signature, 1, kObjects[s.index]});
    return out;
  }
};

}  // namespace

void VXOSVFControlImplementationProxy::FlushParameters() {
  FlushSVFControl();
  FlushFlags();
}
void VXOSVFControlImplementationProxy::SetSVFControl(double, double) {}
void VXOSVFControlImplementationProxy::FlushSVFControl() { SetSVFControl(fFrequency, fQ); }
void VXOSVFControlImplementationProxy::FlushFlags() {}

// Stamps out the four proxy handlers. The field is stored before Changed() is called, so a flush
// made from there would already see the new value.
#define VXO_STORE(Name, field)                                     \
  void VXOSVFControlImplementationProxy::Name(double value) {     \
    field = value;                                                 \
    Changed();                                                     \
  }
VXO_STORE(HandleSVFFrequency, fFrequency)
VXO_STORE(HandleSVFQ, fQ)
VXO_STORE(HandleSVFGlide, fGlide)
VXO_STORE(HandleSVFGain, fGain)
#undef VXO_STORE

void VXOSVFControl065Proxy::SetSVFControl(double frequency, double q) {
  // With the defaults at 48000 Hz the words after the first are 2 sin(pi / 48) = 0.1308, 1, 0.001
  // and 1. The table's lower limit of 0.5 for Q keeps the divisor off zero and 1 / q at 2 or less.
  // A gain of 20 dB becomes a factor of 10, and -100 dB becomes 0.00001 rather than a true zero.
  const double pi = std::acos(-1.0);
  const uint32_t words[5] = {0, VXOSingleWord(2.0 * std::sin(pi * frequency / fSampleRate)), VXOSingleWord(1.0 / q),
                             VXOSingleWord(fGlide), VXOSingleWord(std::pow(10.0, fGain / 20.0))};
  VXOSendPlugInPacket(fPlugIn, words, 5);
}

VXOSVFControl::VXOSVFControl(VXOPlugInType* type, VXOPlugInEnvironment* environment)
    : VXOTableDrivenPlugIn(type, nullptr, environment, 1, -1, 0) {}

VXO_TABLE_HANDLER(VXOSVFControl, VXOSVFControlImplementationProxy, HandleSVFFrequency, 1.0)
VXO_TABLE_HANDLER(VXOSVFControl, VXOSVFControlImplementationProxy, HandleSVFQ, 1.0)
VXO_TABLE_HANDLER(VXOSVFControl, VXOSVFControlImplementationProxy, HandleSVFGlide, 1.0)
VXO_TABLE_HANDLER(VXOSVFControl, VXOSVFControlImplementationProxy, HandleSVFGain, 1.0)

VXOTableImplementationProxy* VXOSVFControl::MakeBoxDSPProxy() { return new VXOSVFControl065Proxy(this); }

// The name is filled in by the body because fNameText does not exist yet while the base class is
// constructed. An index other than 0 is treated as 'csvf'.
VXOSVFControlPlugInType::VXOSVFControlPlugInType(VXOPlugInTypeGroup* group, VXOPlugInEnvironment* environment,
                                                 int32_t index)
    : VXOTableDrivenPlugInType(group, environment, 1, index, "", "Interpolated Multimode Filter",
                               index == 0 ? sVXOSVFControlParameters : nullptr, index == 0 ? 4 : 0) {
  char text[32];
  std::snprintf(text, sizeof text, "%s", gSVFControlTypes[index == 0 ? 0 : 1]);
  fNameText = text;
  // fName points into fNameText's buffer, so fNameText must stay unchanged for as long as the name
  // is in use.
  fName = fNameText.c_str();
  SetCompleteName(fNameText);
  if (index == 0) {
    SetPins({kVXOIOMono}, {kVXOIOMono, kVXOIOMono, kVXOIOMono, kVXOIOMono});
    SetPlainGroupAndInputMeter();
  } else {
    SetPins({kVXOIOMono, kVXOIOControl, kVXOIOControl}, {kVXOIOMono, kVXOIOMono, kVXOIOMono, kVXOIOMono});
    SetPlainGroupAndInputMeter();
    // 'csvf' has no parameters to group. Clearing these after the call above makes sure that
    // nothing it set in them remains.
    fNumberOfGroups = 0;
    fGroups = nullptr;
  }
  fCategories = kEQ | kSynthEffect | kVXOCategoryBuildingBlocks;
}

VXOPlugIn* VXOSVFControlPlugInType::CreateNewPlugIn() { return new VXOSVFControl(this, QueryPlugInEnvironment()); }

// The limit is the size of the label table, not the type's pin count: 'svf0' has one input, but 1
// and 2 still return "Cutoff" and "Resonance". A negative n gives "n/a" too.
const char* VXOSVFControlPlugInType::GetNthInputLabel(int32_t n) {
  return n >= 0 && n < 3 ? kInputLabels[n] : "n/a";
}

const char* VXOSVFControlPlugInType::GetNthOutputLabel(int32_t n) {
  return n >= 0 && n < 4 ? kOutputLabels[n] : "n/a";
}

VXOPlugInTypeGroup* VXOSVFControlFactory(VXOPlugInEnvironment* environment) { return new SVFGroup(environment); }
