/*
 * Implements three small plug-in families, dither, white noise and scale/offset, with one set of
 * classes steered by a kind. A factory passes the kind to its group, the group to its types, and a
 * type to its instances, where it selects the proxy. Control values arrive through the static
 * handlers, are stored in the proxy and reach the DSP as one packet when the parameters are
 * flushed. Bypass replaces the values sent, never the values stored.
 */
#include "plugins/VXODither.h"

#include <cstdio>
#include <string>

namespace {

const VXOParameterDescriptor sVXODitherParameters[] = {
    {"Bits", "bits", VXOLinParamToString, VXOLinParamToDescription, 1, 24, 24, 0, 1, 1, 'bits', 0, 0,
     &VXODither::HandleDitherThreshold, 0},
    {"Master Bypass", "", VXOBypassParamToString, VXOBypassParamToString, 0, 1, 0, 2, 1, 1, 'mbyp', 0, 0,
     &VXODither::HandleMasterBypass, 0},
};
const VXOParameterDescriptor sVXOScaleOffsetParameters[] = {
    {"Scale", "", VXOLinParamToString, VXOLinParamToDescription, -5, 5, 1, 0, 0.001, 1, 'scal', 0, 0,
     &VXODither::HandleScale, 0},
    {"Offset", "", VXOLinParamToString, VXOLinParamToDescription, -1, 1, 0, 0, 0.001, 1, 'offs', 0, 0,
     &VXODither::HandleOffset, 0},
    {"Master Bypass", "", VXOBypassParamToString, VXOBypassParamToString, 0, 1, 0, 2, 1, 1, 'mbyp', 0, 0,
     &VXODither::HandleMasterBypass, 0},
};

// A type receives its row number as index and picks its name with it, while the object file is
// picked by the index field. Row order and index field must therefore agree.
const struct {
  OSType signature;
  int32_t index;
} sPlugInSignatures[] = {{'tpf0', 0}, {'tpf1', 1}};
const char* const gDitherTypes[] = {"TPDF", "TPDF Hipass"};
const char* const kDitherObjects[] = {"VXOTPFDither.vxoobj", "VXOTPFHiPassDither.vxoobj"};

constexpr UInt32 kSignalGenerator = 1u << 8;
constexpr UInt32 kDitherCategory = 1u << 17;

class DitherType : public VXOTableDrivenPlugInType {
 public:
  // The base is built before fKind exists, so the tables are chosen from the argument. The
  // parameter counts 2 and 3 must match the tables above; noise has no table and a count of 0.
  DitherType(VXOPlugInTypeGroup* group, VXOPlugInEnvironment* environment, VXODither::Kind kind, int32_t index)
      : VXOTableDrivenPlugInType(group, environment, 1, index, Name(kind, index), "",
                                 kind == VXODither::kDither        ? sVXODitherParameters
                                 : kind == VXODither::kScaleOffset ? sVXOScaleOffsetParameters
                                                                   : nullptr,
                                 kind == VXODither::kDither ? 2 : kind == VXODither::kScaleOffset ? 3 : 0),
        fKind(kind) {
    SetPlainGroupAndInputMeter();
    if (kind == VXODither::kDither) {
      // The formatted text is name, complete name and description.
      char text[64];
      std::snprintf(text, sizeof text, "%s (%s)", "Simple Dither", gDitherTypes[index == 1 ? 1 : 0]);
      // The member keeps the characters alive, since text ends with this block and fName and
      // fDescription are bare pointers. Changing fNameText later could leave both dangling.
      fNameText = text;
      fName = fNameText.c_str();
      fDescription = fName;
      SetCompleteName(fNameText);
      fCategories = kDitherCategory | kVXOCategoryBuildingBlocks;
    } else if (kind == VXODither::kNoise) {
      // A generator has no input pins and one mono output.
      SetPins({}, {kVXOIOMono});
      SetCompleteName("Noise");
      fDescription = "Full Scale White Noise Generator";
      fCategories = kSignalGenerator | kVXOCategoryBuildingBlocks;
      fIsSource = true;
    } else {
      fDescription = "Scale and Offset Signal Transform";
      fCategories = kVXOCategoryBuildingBlocks | kVXOCategoryNotInStrip;
    }
  }
  VXOPlugIn* CreateNewPlugIn() override { return new VXODither(this, QueryPlugInEnvironment(), fKind); }

 private:
  // Static, because it runs while the base is still being constructed. Dither gets an empty name
  // here and its real one in the constructor's body.
  static const char* Name(VXODither::Kind kind, int32_t) {
    return kind == VXODither::kNoise ? "Noise" : kind == VXODither::kScaleOffset ? "Scale/Offset" : "";
  }

  const VXODither::Kind fKind;
  std::string fNameText;
};

class DitherGroup : public VXOTableDrivenTypeGroup {
 public:
  DitherGroup(VXOPlugInEnvironment* environment, VXODither::Kind kind)
      : VXOTableDrivenTypeGroup(environment, Rows(kind)), fKind(kind) {}

 protected:
  VXOPlugInType* MakeNthPlugInType(int32_t n) override { return new DitherType(this, fEnvironment, fKind, n); }

 private:
  // Also called before the members exist, hence static with the kind as argument. Noise and
  // scale/offset yield one row; dither yields one per signature, in table order.
  static std::vector<VXOTableRow> Rows(VXODither::Kind kind) {
    if (kind == VXODither::kNoise) return {{'nois', 1, "VXONoise.vxoobj"}};
    if (kind == VXODither::kScaleOffset) return {{'scof', 1, "VXOScaleOffset.vxoobj"}};
    std::vector<VXOTableRow> out;
    for (const auto& s : sPlugInSignatures) out.push_back({s.signature, 1, kDitherObjects[s.index]});
    return out;
  }
  const VXODither::Kind fKind;
};

}  // namespace

// --- Proxies --------------------------------------------------------------

void VXODitherImplementationProxy::FlushParameters() {
  FlushDither();
  FlushFlags();
}
void VXODitherImplementationProxy::SetDither(double) {}
// Bypass sends 32 bits in place of the chosen depth. fBits is untouched, so the old depth returns
// when bypass ends.
void VXODitherImplementationProxy::FlushDither() { SetDither(fBypass ? 32.0 : fBits); }
void VXODitherImplementationProxy::FlushFlags() {}
void VXODitherImplementationProxy::HandleDitherThreshold(double bits) {
  fBits = bits;
  Changed();
}

void VXODither065Proxy::SetDither(double bits) {
  // For 24 bits the words are 0, 23 and -55, the last stored as 0xFFFFFFC9. In bypass, 32 bits
  // give 31 and -63. The signed truncation comes first because converting a negative double
  // straight to an unsigned type is undefined.
  const uint32_t words[3] = {0, uint32_t(VXOTruncate(bits - 1.0)), uint32_t(VXOTruncate(-31.0 - bits))};
  VXOSendPlugInPacket(fPlugIn, words, 3);
}

void VXOScaleOffsetImplementationProxy::FlushParameters() {
  FlushScaleOffset();
  FlushFlags();
}
void VXOScaleOffsetImplementationProxy::SetScaleOffset(double, double) {}
void VXOScaleOffsetImplementationProxy::FlushScaleOffset() {
  // Scale 1 and offset 0 leave a signal as it is, so bypass needs no packet of its own.
  if (fBypass)
    SetScaleOffset(1.0, 0.0);
  else
    SetScaleOffset(fScale, fOffset);
}
void VXOScaleOffsetImplementationProxy::FlushFlags() {}
void VXOScaleOffsetImplementationProxy::HandleOffset(double value) {
  // Stored before Changed() is called, so that a flush it may lead to reads the new value.
  fOffset = value;
  Changed();
}
void VXOScaleOffsetImplementationProxy::HandleScale(double value) {
  fScale = value;
  Changed();
}

void VXOScaleOffset065Proxy::SetScaleOffset(double scale, double offset) {
  // Both values travel in one packet, so a change of either resends the other as well.
  const uint32_t words[3] = {0, VXOSingleWord(scale), VXOSingleWord(offset)};
  VXOSendPlugInPacket(fPlugIn, words, 3);
}

// --- Instance -------------------------------------------------------------

VXODither::VXODither(VXOPlugInType* type, VXOPlugInEnvironment* environment, Kind kind)
    : VXOTableDrivenPlugIn(type, nullptr, environment, 1, -1, 0), fKind(kind) {}

// Each handler names the proxy class that has the method. The parameter tables keep the pairing
// right: the threshold handler is listed for dither alone, scale and offset for scale/offset
// alone. Bypass is listed for both and so goes through their common base.
VXO_TABLE_HANDLER(VXODither, VXODitherImplementationProxy, HandleDitherThreshold, 1.0)
VXO_TABLE_HANDLER(VXODither, VXOScaleOffsetImplementationProxy, HandleScale, 1.0)
VXO_TABLE_HANDLER(VXODither, VXOScaleOffsetImplementationProxy, HandleOffset, 1.0)
VXO_TABLE_HANDLER(VXODither, VXOTableImplementationProxy, HandleMasterBypass, 1.0)

VXOTableImplementationProxy* VXODither::MakeBoxDSPProxy() {
  switch (fKind) {
    case kDither:
      return new VXODither065Proxy(this);
    case kNoise:
      return new VXONoise065Proxy(this);
    case kScaleOffset:
      // Leaves the switch for the return below it, which gives the function a result on every
      // path.
      break;
  }
  return new VXOScaleOffset065Proxy(this);
}

VXOPlugInTypeGroup* VXODitherFactory(VXOPlugInEnvironment* environment) {
  return new DitherGroup(environment, VXODither::kDither);
}
VXOPlugInTypeGroup* VXONoiseFactory(VXOPlugInEnvironment* environment) {
  return new DitherGroup(environment, VXODither::kNoise);
}
VXOPlugInTypeGroup* VXOScaleOffsetFactory(VXOPlugInEnvironment* environment) {
  return new DitherGroup(environment, VXODither::kScaleOffset);
}
