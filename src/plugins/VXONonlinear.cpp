/*
 * Provides four plug-in families: a fourth-order polynomial map with linear or decibel parameters,
 * an A/B switch and a volume control. A group picks the type for a row number, the type formats
 * its own strings and chooses or builds its parameter table, and the instance makes the proxy that
 * fits. Static handlers turn parameter values into linear numbers, the proxy stores them and calls
 * Changed, and FlushParameters sends the whole state as one packet. The decibel map also loads
 * snapshots of the linear map by converting them to its own parameter layout.
 */
#include "plugins/VXONonlinear.h"

#include <algorithm>
#include <cmath>
#include <cstdarg>
#include <cstdio>

#include "hosting/VXOPlugInSnapshot.h"

namespace {

// Sets the number of coefficients in the tables, the number shown in the names and the size of the
// proxy's vectors. Signatures and object names do not follow it.
constexpr int32_t kOrder = 4;
// Category bits that are combined by OR with the shared kVXOCategory constants.
constexpr UInt32 kDistortion = 1u << 14;
constexpr UInt32 kSignalSwitch = 1u << 16;

const char* const kNoSubgroupNames[] = {""};

// Used by all four families through SetGroupAndMeters, which passes the count 4 by hand.
const VXOMeterDescriptor sFourMeters[] = {{"Mid Input", 'mid ', 0, 0, 0},
                                          {"Side Input", 'side', 0, 0, 0},
                                          {"Left Output", 'lout', 0, 0, 0},
                                          {"Right Output", 'rout', 0, 0, 0}};

// The linear gain runs from -4 to 4 and so can invert the signal. The decibel gain further down
// cannot, which is why the decibel map has separate polarity switches.
const VXOParameterDescriptor kMasterGainTuple = {"Master Gain", "", VXOLinParamToString, VXOLinParamToDescription,
                                                 -4, 4, 1, 0, 0.01, 1, 'cp00', 0, 0, &VXONLPlugIn::HandleMasterGain, 0};
const VXOParameterDescriptor kBypassTuple = {"Master Bypass", "", VXOBypassParamToString, VXOBypassParamToString,
                                             0, 1, 0, 2, 1, 1, 'mbyp', 0, 0, &VXONLPlugIn::HandleMasterBypass, 0};
const VXOParameterDescriptor kdBMasterGainTuple = {"Master Gain", "dB", VXOLinParamToString,
                                                   VXOLinParamToDescription, -300, 12, 0, 0, 0.01, 1, 'cp00', 0, 0,
                                                   &VXONLPlugIn::HandleMasterGaindB, 0};

// ABType states the count of 5 as a number, so a record added here needs that count changed too.
// At the defaults the A blend is 1, the B blend 0 and the switch is off.
const VXOParameterDescriptor sVXOABSwitchParameters[] = {
    {"A Blend", "", VXOLinParamToString, VXOLinParamToDescription, 0, 1, 1, 0, 0.01, 1, 'abln', 0, 0,
     &VXOABSwitchPlugIn::HandleABlend, 0},
    {"B Blend", "", VXOLinParamToString, VXOLinParamToDescription, 0, 1, 0, 0, 0.01, 1, 'bbln', 0, 0,
     &VXOABSwitchPlugIn::HandleBBlend, 0},
    {"Glide", "", VXOLinParamToString, VXOLinParamToDescription, 0, 1, 0.001, 0, 0.001, 1, 'glid', 0, 0,
     &VXOABSwitchPlugIn::HandleGlide, 0},
    {"A/B", "", VXOBypassParamToString, VXOBypassParamToString, 0, 1, 0, 2, 1, 1, 'AorB', 0, 0,
     &VXOABSwitchPlugIn::HandleAB, 0},
    {"Master Bypass", "", VXOBypassParamToString, VXOBypassParamToString, 0, 1, 0, 2, 1, 1, 'mbyp', 0, 0,
     &VXOABSwitchPlugIn::HandleMasterBypass, 0},
};

// Glide here runs to 1000 and is divided by 1000 in HandleVolumeGlide, so its default of 1 reaches
// the proxy as 0.001, the same as the A/B table's default.
const VXOParameterDescriptor sVXOVolumeParameters[] = {
    {"Volume", "dB", VXOLinParamToString, VXOLinParamToDescription, -120, 20, 0, 0, 0.01, 1, 'gain', 0, 0,
     &VXOABSwitchPlugIn::HandleGain, 0},
    {"Glide", "", VXOLinParamToString, VXOLinParamToDescription, 0, 1000, 1, 0, 0.01, 1, 'glid', 0, 0,
     &VXOABSwitchPlugIn::HandleVolumeGlide, 0},
    {"Master Bypass", "", VXOBypassParamToString, VXOBypassParamToString, 0, 1, 0, 2, 1, 1, 'mbyp', 0, 0,
     &VXOABSwitchPlugIn::HandleMasterBypass, 0},
};

// Declared apart from its definition to carry the attribute, which lets the compiler check the
// arguments against the format.
std::string Format(const char* format, ...) __attribute__((format(printf, 1, 2)));
std::string Format(const char* format, ...) {
  // vsnprintf cuts longer results to 127 characters and a terminator. The return copies the text
  // into a string before this buffer goes away.
  char text[128];
  va_list args;
  va_start(args, format);
  std::vsnprintf(text, sizeof text, format, args);
  va_end(args);
  return text;
}

// Adds to the last character of the code: 'co00' with 3 gives 'co03' and 'abi0' with 8 gives
// 'abi8'. From a final 0, anything above 9 would leave the digits.
OSType Numbered(OSType base, int32_t k) { return base + OSType(k); }

// The strings, tables and pins a type of these families formats for itself.
class OwnType : public VXOTableDrivenPlugInType {
 public:
  // The base starts with empty strings and no table. A derived constructor has to fill both in,
  // through SetStrings and through SetTable or fParameters.
  OwnType(VXOPlugInTypeGroup* group, VXOPlugInEnvironment* environment, int32_t index, int32_t channels)
      : VXOTableDrivenPlugInType(group, environment, channels, index, "", "", nullptr, 0) {}
  // Uses the object name stored by SetStrings, so that must have run first.
  VXORemoteImplementationPackage* Create065Package() override {
    return CreatePackageFromFile(kVXO21065Architecture, fObject.c_str());
  }
  // A type without labels of its own, such as the nonlinear map, falls back to the base class.
  // Once a type has labels, a number outside them, negative ones included, gives "n/a".
  const char* GetNthInputLabel(int32_t n) override {
    return n >= 0 && size_t(n) < fInputLabels.size() ? fInputLabels[size_t(n)].c_str()
                                                      : fInputLabels.empty() ? VXOPlugInType::GetNthInputLabel(n)
                                                                             : "n/a";
  }
  const char* GetNthOutputLabel(int32_t n) override {
    return n >= 0 && size_t(n) < fOutputLabels.size() ? fOutputLabels[size_t(n)].c_str()
                                                       : fOutputLabels.empty() ? VXOPlugInType::GetNthOutputLabel(n)
                                                                               : "n/a";
  }

 protected:
  // The texts are copied into members before their pointers are taken, since the arguments are
  // often temporaries that end with the caller's statement.
  void SetStrings(const std::string& name, const std::string& complete, const std::string& description,
                  const std::string& object) {
    fNameText = name;
    fDescriptionText = description;
    fObject = object;
    fName = fNameText.c_str();
    fDescription = fDescriptionText.c_str();
    SetCompleteName(complete);
  }
  // The vector is moved into the member first and its data pointer taken afterwards. Resizing
  // fTable later would leave fParameters pointing at freed memory.
  void SetTable(std::vector<VXOParameterDescriptor> table, int32_t columns) {
    fTable = std::move(table);
    fNumberOfParameters = int32_t(fTable.size());
    fParameters = fTable.data();
    (void)columns;
  }
  // The group table is static because fGroups keeps a pointer to it after the return. It is
  // assigned after the plain setup call so that this table is the one left in place.
  void SetGroupAndMeters() {
    static const VXOParameterGroupDescriptor kGroups[] = {{"", 1, kNoSubgroupNames}};
    SetPlainGroupAndMeters(sFourMeters, 4);
    fGroups = kGroups;
  }

  // These own the characters and records that fName, fDescription, fParameters and the table's
  // names point at. A short string may hold its characters inside itself, so even growing the name
  // vector could move them and break the records.
  std::string fNameText, fDescriptionText, fObject;
  std::vector<std::string> fParameterNames;
  std::vector<VXOParameterDescriptor> fTable;
  // Kept per type, so a label lives as long as its type.
  std::vector<std::string> fInputLabels, fOutputLabels;
};

// The linear layout is four coefficients, gain, bypass: 6 parameters. The decibel layout puts four
// Inv switches before the gain: 10 parameters. HandleInvert and HandleNonStandardSnapshot depend
// on this order.
class NLType : public OwnType {
 public:
  NLType(VXOPlugInTypeGroup* group, VXOPlugInEnvironment* environment, int32_t index, OSType signature, bool dB)
      : OwnType(group, environment, index, 1), fDecibels(dB) {
    // Symmetry changes only the strings and the DSP object; the parameters are the same for both
    // kinds.
    const bool symmetrical = signature == 'snl4' || signature == 'snd4';
    const char* kind = dB ? (symmetrical ? "[dB] Symmetrical " : "[dB] ") : (symmetrical ? "Symmetrical " : "");
    SetStrings(Format(dB ? (symmetrical ? "VXO SNL(%d) [dB] Map" : "VXO NL(%d) [dB] Map")
                         : (symmetrical ? "VXO SNL(%d) Map" : "VXO NL(%d) Map"),
                      kOrder),
               Format("VXO %dth Order %sNonlinear Map", kOrder, kind), Format("%dth Order %sNonlinear Map", kOrder, kind),
               symmetrical ? "VXOSymNL.vxoobj" : "VXONL.vxoobj");
    // The names first, so that the records can point at them for good.
    for (int32_t k = 0; k < kOrder; k++) fParameterNames.push_back(Format("x^%d", k + 1));
    std::vector<VXOParameterDescriptor> table;
    // The defaults make the map an identity: x^1 gets 1 or 0 dB, and the higher powers get 0 or
    // -300 dB, which is a factor of 1e-15. The records come first in the table because the
    // handlers use the parameter index as the coefficient number.
    for (int32_t k = 0; k < kOrder; k++) {
      if (dB)
        table.push_back({fParameterNames[size_t(k)].c_str(), "dB", VXOLinParamToString, VXOLinParamToDescription,
                         -300, 12, k == 0 ? 0.0 : -300.0, 0, 0.01, 1, Numbered('co00', k), 0, 0,
                         &VXONLPlugIn::HandleCoefficientdB, k});
      else
        table.push_back({fParameterNames[size_t(k)].c_str(), "", VXOLinParamToString, VXOLinParamToDescription, -4,
                         4, k == 0 ? 1.0 : 0.0, 0, 0.0001, 1, Numbered('co00', k), 0, 0,
                         &VXONLPlugIn::HandleCoefficient, 0});
    }
    // These take indexes 4 to 7, directly after the coefficients; HandleInvert subtracts the order
    // to get back to 0 to 3.
    if (dB)
      for (int32_t k = 0; k < kOrder; k++)
        table.push_back({"Inv", "", VXOEnableParamToString, VXOEnableParamToString, 0, 1, 0, 2, 1, 1,
                         Numbered('in00', k), 0, 0, &VXONLPlugIn::HandleInvert, k});
    // The gain must come before the bypass: the snapshot conversion writes the two in that order
    // at the end of its list.
    table.push_back(dB ? kdBMasterGainTuple : kMasterGainTuple);
    table.push_back(kBypassTuple);
    SetTable(std::move(table), kOrder);
    SetGroupAndMeters();
    fCategories = kDistortion | kVXOCategoryBuildingBlocks;
  }
  VXOPlugIn* CreateNewPlugIn() override { return new VXONLPlugIn(this, QueryPlugInEnvironment(), kOrder, fDecibels); }

 private:
  const bool fDecibels;
};

// n is the number of channels, 1 to 8 as the group calls it. A volume control has n inputs and n
// outputs, a switch 2n inputs and n outputs. The filtered flag changes only the strings and the
// DSP object: a filtered volume with n = 3 loads "VXOVolumeLPF3.vxoobj".
class ABType : public OwnType {
 public:
  ABType(VXOPlugInTypeGroup* group, VXOPlugInEnvironment* environment, int32_t index, int32_t n, bool filtered,
         bool volume)
      : OwnType(group, environment, index, 1), fVolume(volume) {
    const char* F = filtered ? "LPF" : "Linear";
    const char* how = filtered ? "Low Pass Filtered Interpolation" : "Linear Interpolation";
    if (volume) {
      SetStrings(Format("VXO Volume Control (%d/%s)", n, F), Format("VXO Volume Control (%d/%s)", n, F),
                 Format("VXO Volume Control (%d) - %s", n, how), Format("VXOVolume%s%d.vxoobj", F, n));
      for (int32_t i = 0; i < n; i++) fInputLabels.push_back(Format("I-%d", i + 1));
      SetPins(std::vector<VXOPlugInIOType>(size_t(n), kVXOIOMono), std::vector<VXOPlugInIOType>(size_t(n), kVXOIOMono));
      fNumberOfParameters = 3;
      fParameters = sVXOVolumeParameters;
      fCategories = kVXOCategoryBuildingBlocks;
    } else {
      SetStrings(Format("VXO A/B (%d/%s)", n, F), Format("VXO %d->%d A/B Switch (%s)", 2 * n, n, F),
                 Format("%d->%d A/B Switch - %s", 2 * n, n, how), Format("VXOAB%s%d.vxoobj", F, n));
      // The A inputs come first, then the B inputs. For n = 2 the labels are A-1, A-2, B-1, B-2,
      // matching the 2n pins set below.
      for (int32_t i = 0; i < 2 * n; i++) fInputLabels.push_back(i < n ? Format("A-%d", i + 1) : Format("B-%d", i - n + 1));
      SetPins(std::vector<VXOPlugInIOType>(size_t(2 * n), kVXOIOMono),
              std::vector<VXOPlugInIOType>(size_t(n), kVXOIOMono));
      // Must equal the length of sVXOABSwitchParameters, since the pointer carries no size.
      fNumberOfParameters = 5;
      fParameters = sVXOABSwitchParameters;
      fCategories = kSignalSwitch | kVXOCategoryBuildingBlocks | kVXOCategoryNotInStrip;
    }
    for (int32_t i = 0; i < n; i++) fOutputLabels.push_back(Format("O-%d", i + 1));
    SetGroupAndMeters();
  }
  VXOPlugIn* CreateNewPlugIn() override { return new VXOABSwitchPlugIn(this, QueryPlugInEnvironment(), fVolume); }

 private:
  const bool fVolume;
};

enum class Family { kNL, kNLdB, kAB, kVolume };

class OwnGroup : public VXOTableDrivenTypeGroup {
 public:
  // Rows runs before fFamily is set, so it is static and takes the family as an argument.
  OwnGroup(VXOPlugInEnvironment* environment, Family family)
      : VXOTableDrivenTypeGroup(environment, Rows(family)), fFamily(family) {}

 protected:
  // For the switch and volume families n is split as Rows lays it out: 0 to 7 are linear and 8 to
  // 15 filtered. Row 10 gives 10 % 8 + 1 = 3 channels, filtered, in line with signature 'abf3' or
  // 'VLf3'.
  VXOPlugInType* MakeNthPlugInType(int32_t n) override {
    const OSType signature = QueryNthPlugInSignature(n);
    switch (fFamily) {
      case Family::kNL:
        return new NLType(this, fEnvironment, n, signature, false);
      case Family::kNLdB:
        return new NLType(this, fEnvironment, n, signature, true);
      case Family::kAB:
        return new ABType(this, fEnvironment, n, n % 8 + 1, n >= 8, false);
      case Family::kVolume:
        break;
    }
    return new ABType(this, fEnvironment, n, n % 8 + 1, n >= 8, true);
  }

 private:
  // The order here is what MakeNthPlugInType decodes: eight linear rows, then eight filtered ones,
  // each run numbered from 1 to 8.
  static std::vector<VXOTableRow> Rows(Family family) {
    switch (family) {
      case Family::kNL:
        return {{'nl04', 1, nullptr}, {'snl4', 1, nullptr}};
      case Family::kNLdB:
        return {{'nld4', 1, nullptr}, {'snd4', 1, nullptr}};
      case Family::kAB:
      case Family::kVolume:
        break;
    }
    const OSType linear = family == Family::kAB ? 'abi0' : 'VLi0', filtered = family == Family::kAB ? 'abf0' : 'VLf0';
    std::vector<VXOTableRow> out;
    for (int32_t n = 1; n <= 8; n++) out.push_back({Numbered(linear, n), n, nullptr});
    for (int32_t n = 1; n <= 8; n++) out.push_back({Numbered(filtered, n), n, nullptr});
    return out;
  }
  const Family fFamily;
};

}  // namespace

// --- Proxies ----------------------------------------------------------------

VXONLImplementationProxy::VXONLImplementationProxy(VXOPlugIn* plugin, int32_t order)
    : VXOTableImplementationProxy(plugin), fCoefficients(size_t(order), 0.0), fInverted(size_t(order), false) {
  // Starts as an identity map, so a flush before any coefficient arrives passes the signal
  // unchanged. An order of 0 has no first element to set.
  if (order > 0) fCoefficients[0] = 1.0;
}

// An index outside the order stores nothing, though Changed is still called.
void VXONLImplementationProxy::HandleCoefficient(long k, double value) {
  if (k >= 0 && size_t(k) < fCoefficients.size()) fCoefficients[size_t(k)] = value;
  Changed();
}

void VXONLImplementationProxy::HandleInvert(long k, double value) {
  if (k >= 0 && size_t(k) < fInverted.size()) fInverted[size_t(k)] = value > 0.5;
  Changed();
}

void VXONLImplementationProxy::HandleMasterGain(double value) {
  fMasterGain = value;
  Changed();
}

void VXONL065Proxy::FlushParameters() {
  std::vector<uint32_t> words(fCoefficients.size() + 1, 0);
  for (size_t k = 0; k < fCoefficients.size(); k++) {
    const double w = fBypass ? (k == 0 ? 1.0 : 0.0) : (fCoefficients[k] * fMasterGain) * (fInverted[k] ? -1.0 : 1.0);
    words[k + 1] = VXOSingleWord(w);
  }
  VXOSendPlugInPacket(fPlugIn, words.data(), int32_t(words.size()));
}

// Defines a handler that stores the value as given, with no range check, and reports the change.
// Conversion to linear units has to happen in the plug-in's static handlers.
#define VXO_STORE(Class, Name, field)                   \
  void Class::Name(double value) {                      \
    field = value;                                      \
    Changed();                                          \
  }
VXO_STORE(VXOABSwitchImplementationProxy, HandleABlend, fABlend)
VXO_STORE(VXOABSwitchImplementationProxy, HandleBBlend, fBBlend)
VXO_STORE(VXOABSwitchImplementationProxy, HandleGlide, fGlide)
VXO_STORE(VXOVolumeImplementationProxy, HandleGain, fGain)
VXO_STORE(VXOVolumeImplementationProxy, HandleGlide, fGlide)
#undef VXO_STORE

void VXOABSwitchImplementationProxy::HandleAB(double value) {
  fA = VXOIsOn(value);
  Changed();
}

// Just one blend is sent: A's when the switch is on, B's when it is off. Bypass sends 1.0 whatever
// the switch says, and the glide goes out unchanged.
void VXOABSwitch065Proxy::FlushParameters() {
  const uint32_t words[3] = {0, VXOSingleWord(fBypass ? 1.0 : fA ? fABlend : fBBlend), VXOSingleWord(fGlide)};
  VXOSendPlugInPacket(fPlugIn, words, 3);
}

// Same packet layout as the A/B switch, with the linear gain in place of the blend. Bypass sends
// unity gain and leaves fGain untouched.
void VXOVolume065Proxy::FlushParameters() {
  const uint32_t words[3] = {0, VXOSingleWord(fBypass ? 1.0 : fGain), VXOSingleWord(fGlide)};
  VXOSendPlugInPacket(fPlugIn, words, 3);
}

// --- Nonlinear map instances ------------------------------------------------

VXONLPlugIn::VXONLPlugIn(VXOPlugInType* type, VXOPlugInEnvironment* environment, int32_t order, bool decibels)
    : VXOTableDrivenPlugIn(type, nullptr, environment, 0, -1, order), fOrder(order), fDecibels(decibels) {}

// The linear map takes only its own signature, so 'nl04' refuses 'snl4'. The decibel map takes all
// four, and HandleNonStandardSnapshot sorts out the two layouts.
bool VXONLPlugIn::ValidateSignature(OSType signature) {
  if (!fDecibels) return signature == fType->QueryPlugInTypeSignature();
  return signature == 'nld4' || signature == 'snd4' || signature == 'nl04' || signature == 'snl4';
}

// Returns false, with nothing set, for a linear map or a null snapshot. Otherwise it sets the
// parameters itself and returns true.
bool VXONLPlugIn::HandleNonStandardSnapshot(VXOPlugInSnapshot* snapshot) {
  if (!fDecibels || snapshot == nullptr) return false;
  const OSType signature = snapshot->QueryTypeSignature();
  const uint32_t count = snapshot->QueryValueCount();
  const int32_t parameters = GetNumberOfParameters();
  std::vector<int32_t> indexes;
  std::vector<double> values;
  if (signature == 'nld4' || signature == 'snd4') {
    // The comparison is made in 64 bits so that a large unsigned count cannot turn negative. A
    // snapshot with fewer values leaves the remaining parameters as they are.
    const int32_t c = std::min<int64_t>(parameters, count);
    for (int32_t i = 0; i < c; i++) {
      indexes.push_back(i);
      values.push_back(snapshot->QueryValue(uint32_t(i)));
    }
  } else {
    // A linear map's values: N coefficients, the gain, the bypass. A value
    // the snapshot does not hold takes the linear map's default.
    auto old = [&](int32_t i, double deflt) { return uint32_t(i) < count ? snapshot->QueryValue(uint32_t(i)) : deflt; };
    // In the linear layout the gain sits right after the coefficients, at index 4, and the bypass
    // at index 5.
    const double gain = old(fOrder, 1.0);
    // A negative gain keeps its polarity through the switches.
    const bool flip = gain < 0.0;
    // Decibels lose the sign, so each switch takes the sign of coefficient times gain. With gain
    // -2, a coefficient of 0.5 becomes about -6.02 dB with its switch on, and -0.5 the same level
    // with it off; the gain becomes about 6.02 dB. The products -1 and 1 are kept.
    std::vector<double> dB(static_cast<size_t>(fOrder)), inv(static_cast<size_t>(fOrder));
    for (int32_t k = 0; k < fOrder; k++) {
      const double v = old(k, k == 0 ? 1.0 : 0.0);
      dB[size_t(k)] = 20.0 * std::log10(std::fabs(v));
      inv[size_t(k)] = ((v < 0.0) != flip) ? 1.0 : 0.0;
    }
    // Values are appended in the decibel table's order, four levels, four switches, gain, bypass,
    // so that the plain running indexes 0 to 9 fit them.
    for (int32_t k = 0; k < fOrder; k++) values.push_back(dB[size_t(k)]);
    for (int32_t k = 0; k < fOrder; k++) values.push_back(inv[size_t(k)]);
    values.push_back(20.0 * std::log10(std::fabs(gain)));
    values.push_back(old(fOrder + 1, 0.0));
    for (int32_t i = 0; i < int32_t(values.size()); i++) indexes.push_back(i);
  }
  SetParameters(int32_t(indexes.size()), indexes.data(), values.data());
  return true;
}

// The parameter index serves as the coefficient number because the coefficients open the table.
// The value is dropped when there is no proxy.
void VXONLPlugIn::HandleCoefficient(VXOPlugIn* plugin, int32_t, int32_t index, double value) {
  if (auto* proxy = FamilyProxy<VXONLImplementationProxy>(plugin)) proxy->HandleCoefficient(index, value);
}
// Multiplying by 0.05 divides by 20: 12 dB becomes about 3.98 and -300 dB 1e-15. The result is
// never negative, so the polarity comes from HandleInvert alone.
void VXONLPlugIn::HandleCoefficientdB(VXOPlugIn* plugin, int32_t, int32_t index, double value) {
  if (auto* proxy = FamilyProxy<VXONLImplementationProxy>(plugin))
    proxy->HandleCoefficient(index, std::pow(10.0, 0.05 * value));
}
// Index 4 becomes switch 0 and index 7 switch 3. The cast relies on this handler appearing only in
// tables of the nonlinear map.
void VXONLPlugIn::HandleInvert(VXOPlugIn* plugin, int32_t, int32_t index, double value) {
  if (auto* proxy = FamilyProxy<VXONLImplementationProxy>(plugin))
    proxy->HandleInvert(index - static_cast<VXONLPlugIn*>(plugin)->fOrder, value);
}
VXO_TABLE_HANDLER(VXONLPlugIn, VXONLImplementationProxy, HandleMasterGain, 1.0)
void VXONLPlugIn::HandleMasterGaindB(VXOPlugIn* plugin, int32_t, int32_t, double value) {
  // The same conversion as for the coefficients, so the proxy holds a linear gain in both maps.
  if (auto* proxy = FamilyProxy<VXONLImplementationProxy>(plugin)) proxy->HandleMasterGain(std::pow(10.0, 0.05 * value));
}
VXO_TABLE_HANDLER(VXONLPlugIn, VXOTableImplementationProxy, HandleMasterBypass, 1.0)

VXOTableImplementationProxy* VXONLPlugIn::MakeBoxDSPProxy() { return new VXONL065Proxy(this, fOrder); }

// --- A/B and volume instances -----------------------------------------------

VXOABSwitchPlugIn::VXOABSwitchPlugIn(VXOPlugInType* type, VXOPlugInEnvironment* environment, bool volume)
    : VXOTableDrivenPlugIn(type, nullptr, environment, 0, -1, 0), fVolume(volume) {}

VXO_TABLE_HANDLER(VXOABSwitchPlugIn, VXOABSwitchImplementationProxy, HandleABlend, 1.0)
VXO_TABLE_HANDLER(VXOABSwitchPlugIn, VXOABSwitchImplementationProxy, HandleBBlend, 1.0)
VXO_TABLE_HANDLER(VXOABSwitchPlugIn, VXOABSwitchImplementationProxy, HandleGlide, 1.0)
VXO_TABLE_HANDLER(VXOABSwitchPlugIn, VXOABSwitchImplementationProxy, HandleAB, 1.0)
VXO_TABLE_HANDLER(VXOABSwitchPlugIn, VXOTableImplementationProxy, HandleMasterBypass, 1.0)
void VXOABSwitchPlugIn::HandleGain(VXOPlugIn* plugin, int32_t, int32_t, double value) {
  // 20 dB becomes a factor of 10, and -120 dB a factor of 1e-6.
  if (auto* proxy = FamilyProxy<VXOVolumeImplementationProxy>(plugin)) proxy->HandleGain(std::pow(10.0, value / 20.0));
}
void VXOABSwitchPlugIn::HandleVolumeGlide(VXOPlugIn* plugin, int32_t, int32_t, double value) {
  // Brings 0 to 1000 down to 0 to 1, the range the A/B switch uses directly.
  if (auto* proxy = FamilyProxy<VXOVolumeImplementationProxy>(plugin)) proxy->HandleGlide(value / 1000.0);
}

// The choice must agree with the table ABType picked from the same flag: the gain and glide
// handlers of the volume table ask for the volume proxy, the blend handlers for the switch proxy.
VXOTableImplementationProxy* VXOABSwitchPlugIn::MakeBoxDSPProxy() {
  if (fVolume) return new VXOVolume065Proxy(this);
  return new VXOABSwitch065Proxy(this);
}

// The four factories differ only in the family they pass, which selects both the rows and the
// types. The group returned is newly allocated.
VXOPlugInTypeGroup* VXONLFactory(VXOPlugInEnvironment* environment) { return new OwnGroup(environment, Family::kNL); }
VXOPlugInTypeGroup* VXONLdBFactory(VXOPlugInEnvironment* environment) {
  return new OwnGroup(environment, Family::kNLdB);
}
VXOPlugInTypeGroup* VXOABSwitchFactory(VXOPlugInEnvironment* environment) {
  return new OwnGroup(environment, Family::kAB);
}
VXOPlugInTypeGroup* VXOVolumeFactory(VXOPlugInEnvironment* environment) {
  return new OwnGroup(environment, Family::kVolume);
}
