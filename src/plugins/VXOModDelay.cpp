/*
 * Serves two plug-in families, a modulated delay and a pitch shifter, with one type class, one
 * group class and one instance class; a flag handed down from the two factories picks the family.
 * A parameter change enters through a static handler of the instance and goes to the proxy, which
 * stores the value and then calls Changed(). Sending works from the stored values:
 * FlushParameters() leads to SetDelay() or SetPitchShift(), which do nothing in the base proxies
 * and send a packet in the 065 ones.
 */
#include "plugins/VXOModDelay.h"

#include <cmath>

namespace {

// The type's constructor passes the record count as a literal, 2 for this table and 1 for the
// next, so a record added here must be counted there too.
const VXOParameterDescriptor sVXOModDelayParameters[] = {
    {"Delay(samp)", "samps", VXOLinParamToString, VXOLinParamToDescription, 0, 1023, 0, 0, 1, 1, 'dely', 0, 0,
     &VXOModDelay::HandleDelayTimeInSamples, 0},
    {"Master Bypass", "", VXOBypassParamToString, VXOBypassParamToString, 0, 1, 0, 2, 1, 1, 'mbyp', 0, 0,
     &VXOModDelay::HandleMasterBypass, 0},
};
const VXOParameterDescriptor sVXOSPSParameters[] = {
    {"Steps", "", VXOLinParamToString, VXOLinParamToDescription, -24, 24, 0, 0, 0.01, 1, 'step', 0, 0,
     &VXOModDelay::HandlePitchShift, 0},
};

constexpr UInt32 kSynthEffect = 1u << 10;

class ModDelayType : public VXOTableDrivenPlugInType {
 public:
  ModDelayType(VXOPlugInTypeGroup* group, VXOPlugInEnvironment* environment, int32_t channels, int32_t index,
               bool pitchShifter)
      : VXOTableDrivenPlugInType(group, environment, channels, index,
                                 pitchShifter ? "VXOSimplePitchShifter" : "VXOModDelay",
                                 pitchShifter ? "Simple Pitch Shifter" : "Control Signal Modulated Interpolated Delay",
                                 pitchShifter ? sVXOSPSParameters : sVXOModDelayParameters, pitchShifter ? 1 : 2),
        fPitchShifter(pitchShifter) {
    SetPlainGroupAndInputMeter();
    if (pitchShifter) {
      SetPins({kVXOIOControl}, {kVXOIOMono});
      SetCompleteName("VXOSimplePitchShifter");
      fCategories = kSynthEffect | kVXOCategoryBuildingBlocks;
      // Located and loaded as soon as the group hands the type out.
      fOwnPackage = VXOTableDrivenPlugInType::Create065Package();
    } else {
      // The audio channels, then one control input.
      std::vector<VXOPlugInIOType> ins, outs;
      if (channels == 2)
        ins = outs = {kVXOIOLeft, kVXOIORight};
      else
        ins = outs = {kVXOIOMono};
      // The outputs were copied before this, so the control pin is added to the inputs alone: the
      // stereo type has three inputs (left, right, control) and two outputs.
      ins.push_back(kVXOIOControl);
      SetPins(ins, outs);
      fPrefsName = "VXOModDelay\xAA";  // the trademark sign in the names' Mac Roman set
      fCategories = kVXOCategoryDelay | kVXOCategoryBuildingBlocks | kVXOCategoryNotInStrip;
    }
  }
  VXOPlugIn* CreateNewPlugIn() override {
    return new VXOModDelay(this, QueryPlugInEnvironment(), fChannels, fPitchShifter);
  }
  // Only the pitch shifter fills fOwnPackage, in its constructor. The delay types, and a shifter
  // whose early load gave null, ask the base class on each call.
  VXORemoteImplementationPackage* Create065Package() override {
    return fOwnPackage != nullptr ? fOwnPackage : VXOTableDrivenPlugInType::Create065Package();
  }

 private:
  const bool fPitchShifter;
  VXORemoteImplementationPackage* fOwnPackage = nullptr;
};

class ModDelayGroup : public VXOTableDrivenTypeGroup {
 public:
  ModDelayGroup(VXOPlugInEnvironment* environment, bool pitchShifter)
      : VXOTableDrivenTypeGroup(environment, pitchShifter ? std::vector<VXOTableRow>{{'mSPS', 1, "VXOSPSMono.vxoobj"}}
                                                          : std::vector<VXOTableRow>{
                                                                {'moDM', 1, "VXOModDelayMono.vxoobj"},
                                                                {'moDS', 2, "VXOModDelayStereo.vxoobj"}}),
        fPitchShifter(pitchShifter) {}

 protected:
  // n is both the row of the table above and the type's index: in the delay group, n = 1 gives the
  // two-channel 'moDS' type.
  VXOPlugInType* MakeNthPlugInType(int32_t n) override {
    return new ModDelayType(this, fEnvironment, QueryRow(n).channels, n, fPitchShifter);
  }

 private:
  const bool fPitchShifter;
};

}  // namespace

// --- Proxies --------------------------------------------------------------

void VXOModDelayImplementationProxy::FlushParameters() {
  FlushDelay();
  FlushFlags();
}
void VXOModDelayImplementationProxy::SetDelay(double) {}
// Bypass is sent as a delay of zero while fDelay keeps its value. With fDelay at 500, switching
// bypass on sends 0.0, and the next flush after switching it off sends 500.0 again.
void VXOModDelayImplementationProxy::FlushDelay() { SetDelay(fBypass ? 0.0 : double(fDelay)); }
void VXOModDelayImplementationProxy::FlushFlags() {}
void VXOModDelayImplementationProxy::HandleDelay(double samples) { HandleDelayTimeInSamples(samples); }
void VXOModDelayImplementationProxy::HandleDelayTimeInSeconds(double) {}
void VXOModDelayImplementationProxy::HandleDelayTimeInSamples(double samples) {
  // Stored before Changed(), so that a flush started from there already reads the new delay.
  fDelay = VXOTruncate(samples);
  Changed();
}

void VXOModDelay065Proxy::SetDelay(double samples) {
  const uint32_t words[2] = {0, VXOSingleWord(samples)};
  VXOSendPlugInPacket(fPlugIn, words, 2);
}

void VXOSPSImplementationProxy::SetSampleRate(double rate) {
  fSampleRate = rate;
  FlushSPS();
}
void VXOSPSImplementationProxy::FlushParameters() {
  FlushSPS();
  FlushFlags();
}
void VXOSPSImplementationProxy::SetPitchShift(double) {}
// The bypass flag plays no part here, and the shifter's parameter table has no bypass record.
void VXOSPSImplementationProxy::FlushSPS() { SetPitchShift(fSteps); }
void VXOSPSImplementationProxy::FlushFlags() {}
void VXOSPSImplementationProxy::HandlePitchShift(double steps) {
  fSteps = steps;
  Changed();
}

// Twelve steps double the ratio, and the word sent is the ratio's distance from 1: 0 steps give
// 0.0, 12 give 1.0, -12 give -0.5, and the table's limits of 24 and -24 give 3.0 and -0.75.
void VXOSPS065Proxy::SetPitchShift(double steps) {
  // In single precision throughout, as the DSP object expects.
  const float ratio = powf(2.0f, float(steps) / 12.0f) - 1.0f;
  const uint32_t words[2] = {0, VXOSingleWord(ratio)};
  VXOSendPlugInPacket(fPlugIn, words, 2);
}

// --- Instance -------------------------------------------------------------

VXOModDelay::VXOModDelay(VXOPlugInType* type, VXOPlugInEnvironment* environment, int32_t channels,
                         bool pitchShifter)
    : VXOTableDrivenPlugIn(type, nullptr, environment, channels, -1, 0), fPitchShifter(pitchShifter) {}

bool VXOModDelay::ValidateSignature(OSType signature) {
  if (fPitchShifter) return signature == 'mSPS';
  return signature == 'moDM' || signature == 'moDS';
}

VXO_TABLE_HANDLER(VXOModDelay, VXOModDelayImplementationProxy, HandleDelayTimeInSamples, 1.0)
VXO_TABLE_HANDLER(VXOModDelay, VXOTableImplementationProxy, HandleMasterBypass, 1.0)
VXO_TABLE_HANDLER(VXOModDelay, VXOSPSImplementationProxy, HandlePitchShift, 1.0)

VXOTableImplementationProxy* VXOModDelay::MakeBoxDSPProxy() {
  // The choice must follow the same flag as the type's parameter table, because that table's
  // handlers are written for the matching proxy class.
  if (fPitchShifter) return new VXOSPS065Proxy(this);
  return new VXOModDelay065Proxy(this);
}

VXOPlugInTypeGroup* VXOModDelayFactory(VXOPlugInEnvironment* environment) {
  return new ModDelayGroup(environment, false);
}
VXOPlugInTypeGroup* VXOSPSFactory(VXOPlugInEnvironment* environment) { return new ModDelayGroup(environment, true); }
