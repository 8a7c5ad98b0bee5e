/*
 * Defines the two allpass plug-in types and the proxies that carry their settings to the DSP. In
 * the proxy a handler stores one value and calls Changed; a flush passes the stored coefficient
 * and delay together to the virtual SetAllpass, which the 065 proxy turns into a packet.
 */
#include "plugins/VXOAllpass.h"

namespace {

// The order matters: the simple type takes just the first row, so the coefficient has to stay
// there.
const VXOParameterDescriptor sVXOAllpassParameters[] = {
    {"Coeff", "s", VXOLinParamToString, VXOLinParamToDescription, -1, 1, 0, 0, 0.1, 1, 'coef', 0, 0,
     &VXOAllpass::HandleAllpassCoefficent, 0},
    {"Allpass(samp)", "samps", VXOLinParamToString, VXOLinParamToDescription, 0, 255, 0, 0, 1, 1, 'dely', 0, 0,
     &VXOAllpass::HandleAllpassTimeInSamples, 0},
};

constexpr UInt32 kPhaseEQ = 1u << 13;

class AllpassType : public VXOTableDrivenPlugInType {
 public:
  AllpassType(VXOPlugInTypeGroup* group, VXOPlugInEnvironment* environment, int32_t index, bool simple)
      : VXOTableDrivenPlugInType(group, environment, 1, index, simple ? "VXOAllpass" : "VXOAllpassVD",
                                 simple ? "First Order Allpass Filter" : "Variable Delay First Order Allpass Filter",
                                 sVXOAllpassParameters, simple ? 1 : 2),
        fSimple(simple) {
    SetCompleteName(fName);
    SetPlainGroupAndInputMeter();
    fCategories = kPhaseEQ | kVXOCategoryBuildingBlocks;
  }
  VXOPlugIn* CreateNewPlugIn() override { return new VXOAllpass(this, QueryPlugInEnvironment(), fChannels); }
  VXORemoteImplementationPackage* Create065Package() override {
    return CreatePackageFromFile(kVXO21065Architecture,
                                 fSimple ? "VXOAllPassSimpleMono065.vxoobj" : "VXOAllPassMono065.vxoobj");
  }

 private:
  const bool fSimple;
};

class AllpassGroup : public VXOTableDrivenTypeGroup {
 public:
  explicit AllpassGroup(VXOPlugInEnvironment* environment)
      : VXOTableDrivenTypeGroup(environment, {{'aPs1', 1, nullptr}, {'aPd1', 1, nullptr}}) {}

 protected:
  // The index alone selects the simple variant, so 'aPs1' must remain first in the list above.
  VXOPlugInType* MakeNthPlugInType(int32_t n) override { return new AllpassType(this, fEnvironment, n, n == 0); }
};

}  // namespace

void VXOAllpassImplementationProxy::SetAllpass(double, double) {}
// The delay goes out one higher than the stored value: 0 sends 1 and 255 sends 256. The simple
// type has no delay row in its table, so with fDelay left at its initial 0 it sends 1.
void VXOAllpassImplementationProxy::FlushAllpass() { SetAllpass(fCoefficient, double(fDelay) + 1.0); }
void VXOAllpassImplementationProxy::HandleAllpassCoefficent(double value) {
  fCoefficient = value;
  Changed();
}
void VXOAllpassImplementationProxy::HandleAllpassTimeInSamples(double value) {
  fDelay = VXOTruncate(value);
  Changed();
}

void VXOAllpass065Proxy::SetAllpass(double coefficient, double delay) {
  // The delay arrives as a double and becomes an integer word here, while the coefficient keeps
  // its fraction.
  const uint32_t words[3] = {0, VXOSingleWord(coefficient), uint32_t(VXOTruncate(delay))};
  VXOSendPlugInPacket(fPlugIn, words, 3);
}

VXOAllpass::VXOAllpass(VXOPlugInType* type, VXOPlugInEnvironment* environment, int32_t channels)
    : VXOTableDrivenPlugIn(type, nullptr, environment, channels, -1, 0) {}

VXO_TABLE_HANDLER(VXOAllpass, VXOAllpassImplementationProxy, HandleAllpassCoefficent, 1.0)
VXO_TABLE_HANDLER(VXOAllpass, VXOAllpassImplementationProxy, HandleAllpassTimeInSamples, 1.0)

VXOTableImplementationProxy* VXOAllpass::MakeBoxDSPProxy() { return new VXOAllpass065Proxy(this); }

VXOPlugInTypeGroup* VXOAllpassFactory(VXOPlugInEnvironment* environment) { return new AllpassGroup(environment); }
