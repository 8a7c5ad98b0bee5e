/*
 * Describes the slew limiters and clippers to the host and turns their one value into DSP packets.
 * A group makes its types by index, and a type creates instances that carry a kind and a
 * polynomial order. The kind decides which signatures an instance accepts and which proxy it
 * makes. A parameter handler stores the value in that proxy; a flush then picks the bypass value
 * or the scaled one and passes it to the virtual SetValue, which builds the packet. For the soft
 * clippers this step also computes the knee coefficients and the gain.
 */
#include "plugins/VXOSlew.h"

#include <cstdio>
#include <string>

namespace {

// The rate runs from 0 to 100 and the slew proxy divides it by 100, so the default of 100 is sent
// as 1.0 and a setting of 25 as 0.25.
const VXOParameterDescriptor sVXOSlewParameters[] = {
    {"Slew Rate", "samps", VXOLinParamToString, VXOLinParamToDescription, 0, 100, 100, 0, 0.1, 1, 'slew', 0, 0,
     &VXOSlew::HandleSlewLimit, 0},
    {"Master Bypass", "", VXOBypassParamToString, VXOBypassParamToString, 0, 1, 0, 2, 1, 1, 'mbyp', 0, 0,
     &VXOSlew::HandleMasterBypass, 0},
};
const VXOParameterDescriptor sVXOHardClipParameters[] = {
    {"Threshold", "samps", VXOLinParamToString, VXOLinParamToDescription, 0, 4, 1, 0, 0.01, 1, 'dely', 0, 0,
     &VXOSlew::HandleHardClipThreshold, 0},
    {"Master Bypass", "", VXOBypassParamToString, VXOBypassParamToString, 0, 1, 0, 2, 1, 1, 'mbyp', 0, 0,
     &VXOSlew::HandleMasterBypass, 0},
};
const VXOParameterDescriptor sVXOSoftClipParameters[] = {
    {"Threshold", "samps", VXOLinParamToString, VXOLinParamToDescription, 0, 4, 1, 0, 0.01, 1, 'dely', 0, 0,
     &VXOSlew::HandleSoftClipThreshold, 0},
    {"Master Bypass", "", VXOBypassParamToString, VXOBypassParamToString, 0, 1, 0, 2, 1, 1, 'mbyp', 0, 0,
     &VXOSlew::HandleMasterBypass, 0},
};

// Row order matters: Rows lists the signatures in this order and MakeNthPlugInType uses the same
// index to pick signature and order. The hard clipper has to stay in row 0, which is built as a
// special case there.
const struct {
  OSType signature;
  int32_t order;
} sPlugInSignatures[] = {{'hcpM', 0}, {'scp1', 0}, {'scp2', 1}, {'scp3', 2}, {'sdt1', 0}, {'sdt2', 1}, {'sdt3', 2}};

constexpr UInt32 kDistortion = 1u << 14;

// The shift drops the last character, so 'sdt1', 'sdt2' and 'sdt3' compare equal and the 'scp'
// signatures do not.
bool IsDistortion(OSType signature) { return (signature >> 8) == ('sdt1' >> 8); }

class SlewType : public VXOTableDrivenPlugInType {
 public:
  // The slew limiters and the hard clipper: constant strings.
  SlewType(VXOPlugInTypeGroup* group, VXOPlugInEnvironment* environment, int32_t index, VXOSlew::Kind kind,
           const char* name, const char* prefsName, const char* description, const char* object)
      : VXOTableDrivenPlugInType(group, environment, 1, index, name, description,
                                 kind == VXOSlew::kSlew ? sVXOSlewParameters : sVXOHardClipParameters, 2),
        fKind(kind),
        fObject(object) {
    SetCompleteName(name);
    fPrefsName = prefsName;
    Finish();
  }
  // The soft clippers: strings formatted with k = order + 1.
  SlewType(VXOPlugInTypeGroup* group, VXOPlugInEnvironment* environment, int32_t index, OSType signature,
           int32_t order)
      : VXOTableDrivenPlugInType(group, environment, 1, index, "", "", sVXOSoftClipParameters, 2),
        fKind(VXOSlew::kSoftClip),
        fOrder(order) {
    // The base class was given empty strings because the text members do not exist until its
    // constructor has returned; the real texts are built from here on.
    const bool distortion = IsDistortion(signature);
    const int k = order + 1;
    char text[96];
    std::snprintf(text, sizeof text, distortion ? "VXOSoftDistortion(%d)" : "VXOSoftClip(%d)", k);
    fNameText = text;
    std::snprintf(text, sizeof text, distortion ? "VXOSoftDistortion Type %d" : "VXOSoftClip Type %d", k);
    SetCompleteName(text);
    std::snprintf(text, sizeof text,
                  distortion ? "Type %d Soft Distortion Generator" : "Type %d Soft Saturation Clipper ", k);
    fDescriptionText = text;
    std::snprintf(text, sizeof text, distortion ? "VXOType%dSoftDistortion.vxoobj" : "VXOType%dSoftClip.vxoobj", k);
    fObjectText = text;
    // The pointers are taken once the strings hold their final text. Changing one of these strings
    // later could leave the matching pointer dangling.
    fName = fNameText.c_str();
    fDescription = fDescriptionText.c_str();
    fObject = fObjectText.c_str();
    Finish();
    // Finish assigns fCategories outright, so this bit has to be added after it.
    if (distortion) fCategories |= kVXOCategoryNotInStrip;
  }
  VXOPlugIn* CreateNewPlugIn() override { return new VXOSlew(this, QueryPlugInEnvironment(), fKind, fOrder); }
  // A package of the type's own for each host.
  VXORemoteImplementationPackage* Create065Package() override {
    return CreatePackageFromFile(kVXO21065Architecture, fObject);
  }

 private:
  void Finish() {
    SetPlainGroupAndInputMeter();
    fCategories = kDistortion | kVXOCategoryBuildingBlocks;
  }
  const VXOSlew::Kind fKind;
  // Keeps its 0 for the slew limiters and the hard clipper, whose packets do not depend on an
  // order.
  const int32_t fOrder = 0;
  const char* fObject = nullptr;
  std::string fNameText, fDescriptionText, fObjectText;
};

class SlewGroup : public VXOTableDrivenTypeGroup {
 public:
  SlewGroup(VXOPlugInEnvironment* environment, bool clippers)
      : VXOTableDrivenTypeGroup(environment, Rows(clippers)), fClippers(clippers) {}

 protected:
  VXOPlugInType* MakeNthPlugInType(int32_t n) override {
    if (!fClippers)
      return n == 0 ? new SlewType(this, fEnvironment, 0, VXOSlew::kSlew, "VXOSlew", "VXOSlew\xAA",
                                   "Slew Rate Limiter", "VXOSlew.vxoobj")
                    : new SlewType(this, fEnvironment, 1, VXOSlew::kSlew, "VXOInSlew", "VXOInSlew\xAA",
                                   "Slew Rate Limiter", "VXOInSlew.vxoobj");
    if (n == 0)
      return new SlewType(this, fEnvironment, 0, VXOSlew::kHardClip, "VXOHardClip", "VXOHardClip\xAA",
                          "Adjustable Threshold Hard Clipper", "VXOHardClip.vxoobj");
    return new SlewType(this, fEnvironment, n, sPlugInSignatures[n].signature, sPlugInSignatures[n].order);
  }

 private:
  // Static because the constructor calls it for the base class's argument, before fClippers is
  // set.
  static std::vector<VXOTableRow> Rows(bool clippers) {
    if (!clippers) return {{'slwM', 1, "VXOSlew.vxoobj"}, {'islM', 1, "VXOInSlew.vxoobj"}};
    std::vector<VXOTableRow> out;
    // The clipper rows name no object file; SlewType::Create065Package loads by its own fObject
    // instead.
    for (const auto& s : sPlugInSignatures) out.push_back({s.signature, 1, nullptr});
    return out;
  }
  const bool fClippers;
};

float F(double v) { return float(v); }

}  // namespace

// --- Proxies ----------------------------------------------------------------

void VXOSlewImplementationProxy::FlushParameters() { SetValue(fBypass ? fBypassed : fValue / fDivisor); }
// Sends nothing at this level. FlushParameters calls it virtually, so the box-DSP proxies only
// override this step.
void VXOSlewImplementationProxy::SetValue(double) {}
void VXOSlewImplementationProxy::HandleValue(double value) {
  fValue = value;
  Changed();
}

void VXOSlew065Proxy::SetValue(double value) {
  const uint32_t words[2] = {0, VXOSingleWord(value)};
  VXOSendPlugInPacket(fPlugIn, words, 2);
}

void VXOSoftClipImplementationProxy::ComputeSoftClipPacket(long order, double threshold,
                                                           VXOSoftClipThresholdPacket& packet) {
  // a is the distance from the threshold to full scale. In the branch below 1.0, the gain is the
  // reciprocal of 1 minus the knee polynomial taken at a, which brings the curve's full-scale end
  // back to 1.
  const float a = F(1.0 - threshold);
  const float a2 = a * a;
  float t, g, c1, c2 = 0, c3 = 0;
  // Bypass also arrives here, because its value of 100.0 is passed in as the threshold. Unit gain
  // then leaves the level alone.
  if (threshold >= 1.0) {
    t = 100.0f;
    g = 1.0f;
    c1 = c2 = c3 = 0.5f / a;
  } else {
    t = F(threshold);
    // With a threshold of 0.5, a is 0.5 and c1 is 1, so the gain is 1 / (1 - 0.25), about 1.333.
    if (order == 0) {
      c1 = 0.5f / a;
      g = 1.0f / (1.0f - a2 * c1);
    } else if (order == 1) {
      // With a threshold of 0.5, c1 is 2 and c2 about -1.333; the polynomial gives 0.5 - 0.1667
      // and the gain is 1.5.
      c1 = 1.0f / a;
      c2 = F(-1.0 / (3.0 * double(a2)));
      const float a3 = a * a2;
      g = 1.0f / (1.0f - (a2 * c1 + a3 * c2));
    } else {
      // With a threshold of 0.5 the coefficients are 3, -4 and 2; the polynomial gives 0.75 - 0.5
      // + 0.125 and the gain is 1.6.
      c1 = F(3.0 / (2.0 * double(a)));
      c2 = -1.0f / a2;
      const float a3 = a * a2;
      c3 = F(1.0 / (4.0 * double(a3)));
      g = 1.0f / (1.0f - ((a2 * c1 + a3 * c2) + (a2 * a2) * c3));
    }
  }
  packet.words[0] = 0;
  packet.words[1] = VXOSingleWord(t);
  packet.words[2] = VXOSingleWord(g);
  packet.words[3] = VXOSingleWord(c1);
  packet.words[4] = VXOSingleWord(c2);
  packet.words[5] = VXOSingleWord(c3);
}

void VXOSoftClip065Proxy::SetValue(double threshold) {
  VXOSoftClipThresholdPacket packet;
  // The clamp keeps the word count within the six words of the packet: order 0 sends four words,
  // order 2 all six.
  const int32_t order = fOrder < 0 ? 0 : fOrder > 2 ? 2 : fOrder;
  ComputeSoftClipPacket(order, threshold, packet);
  VXOSendPlugInPacket(fPlugIn, packet.words, order + 4);
}

// --- Instance ---------------------------------------------------------------

VXOSlew::VXOSlew(VXOPlugInType* type, VXOPlugInEnvironment* environment, Kind kind, int32_t order)
    : VXOTableDrivenPlugIn(type, nullptr, environment, 1, -1, 0), fKind(kind), fOrder(order) {}

bool VXOSlew::ValidateSignature(OSType signature) {
  switch (fKind) {
    case kSlew:
      return signature == 'slwM' || signature == 'islM';
    case kHardClip:
      return signature == 'hcpM';
    case kSoftClip:
      break;
  }
  // The table also holds the hard clipper, so its signature is excluded by name. The instance's
  // order is not compared with the signature.
  for (const auto& s : sPlugInSignatures)
    if (s.signature == signature && signature != 'hcpM') return true;
  return false;
}

VXO_TABLE_HANDLER(VXOSlew, VXOSlewImplementationProxy, HandleMasterBypass, 1.0)

void VXOSlew::HandleSlewLimit(VXOPlugIn* plugin, int32_t, int32_t, double value) {
  if (auto* proxy = FamilyProxy<VXOSlewImplementationProxy>(plugin)) proxy->HandleValue(value);
}
// The clipper handlers can share the slew handler because the differences lie in the proxy: its
// bypass value, its divisor and its SetValue.
void VXOSlew::HandleHardClipThreshold(VXOPlugIn* plugin, int32_t u, int32_t i, double value) {
  HandleSlewLimit(plugin, u, i, value);
}
void VXOSlew::HandleSoftClipThreshold(VXOPlugIn* plugin, int32_t u, int32_t i, double value) {
  HandleSlewLimit(plugin, u, i, value);
}

// The bypass value is sent undivided and lies outside the parameter's reach: 2.0 against at most
// 1.0 for the slew, 100.0 against at most 4 for the hard clipper.
VXOTableImplementationProxy* VXOSlew::MakeBoxDSPProxy() {
  switch (fKind) {
    case kSlew:
      return new VXOSlew065Proxy(this, 2.0, 100.0);
    case kHardClip:
      return new VXOHardClip065Proxy(this, 100.0, 1.0);
    case kSoftClip:
      break;
  }
  return new VXOSoftClip065Proxy(this, fOrder);
}

VXOPlugInTypeGroup* VXOSlewFactory(VXOPlugInEnvironment* environment) { return new SlewGroup(environment, false); }
VXOPlugInTypeGroup* VXOHardClipFactory(VXOPlugInEnvironment* environment) {
  return new SlewGroup(environment, true);
}
