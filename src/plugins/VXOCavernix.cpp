/*
 * Builds the reverb family from static tables and turns its parameters into one DSP packet. A
 * parameter change runs from the handler in its record to the proxy method of the same name, which
 * stores the value and calls Changed. FlushParameters then works out all sixteen words from the
 * stored fields, so no word depends on which parameter moved. The type group reads the description
 * rows by type index, and the channel count picks the stereo or the mono parameter table.
 */
#include "plugins/VXOCavernix.h"

#include <algorithm>
#include <cmath>

#include "plugins/VXOEq.h"

namespace {

// The row number is the type index: the group takes the channel count from a row and the type its
// name and description, so both must use the same index. The row count is repeated by hand as the
// 4 in the group's constructor.
const VXOPluginDescription sPluginDescriptions[] = {
    {'frVb', 2, "Cavernix_adv.vxoobj", "Cavernix", "Cavernix"},
    {'frVM', 1, "Cavernix_mono.vxoobj", "Cavernix", "Cavernix"},
    {'fVbL', 2, "Cavernix065_adv.vxoobj", "Cavernix for +Kerno", "Cavernix for +Kerno"},
    {'fVML', 1, "Cavernix065_mono.vxoobj", "Cavernix for +Kerno", "Cavernix for +Kerno"},
};

// The records are macros so that the stereo and mono tables share them and differ only by Width in
// the middle. Reverb and Direct hold linear ratios from 0 to 3 that are shown in dB (1 is 0 dB),
// while HiDamp holds dB itself and is converted in FlushParameters.
#define VXO_CAVERNIX_RECORD_ROOM                                                                               \
  {"Room Size", "M", VXOLinParamToString, VXOLinParamToDescription, 65, 99, 92, 0, 0.1, 1, 'room', 0, 0,       \
   &VXOCavernix::HandleRoomSize, 0},                                                                           \
      {"Decay", "%", VXOLinParamToString, VXOLinParamToDescription, 0, 100, 50, 0, 0.1, 1, 'damp', 0, 0,       \
       &VXOCavernix::HandleDamping, 0},                                                                        \
      {"Reverb dB", "dB", VXOdBLogParamToString, VXOdBLogParamToDescription, 0, 3, 1, 1, 0.01, 1, 'wetl', 0,   \
       0, &VXOCavernix::HandleWet, 0},                                                                         \
      {"Direct dB", "dB", VXOdBLogParamToString, VXOdBLogParamToDescription, 0, 3, 1, 1, 0.01, 1, 'dryl', 0,   \
       0, &VXOCavernix::HandleDry, 0}
#define VXO_CAVERNIX_RECORD_WIDTH                                                                              \
  {"Width", "%", VXOLinParamToString, VXOLinParamToDescription, 0, 100, 100, 0, 0.1, 1, 'widt', 0, 0,          \
   &VXOCavernix::HandleWidth, 0}
#define VXO_CAVERNIX_RECORD_REST                                                                               \
  {"Diffusion", "%", VXOLinParamToString, VXOLinParamToDescription, 0, 1, 0.5, 0, 0.01, 1, 'diff', 0, 0,       \
   &VXOCavernix::HandleDiffusion, 0},                                                                          \
      {"PreDelay", "ms", VXOLinParamToString, VXOLinParamToDescription, 0, 45, 0, 0, 0.01, 1, 'pdly', 0, 0,    \
       &VXOCavernix::HandlePredelay, 0},                                                                       \
      {"Cutoff", "Hz", VXOLinParamToString, VXOLinParamToDescription, 20, 20000, 12000, 0, 0.01, 1, 'cfrq', 0, \
       0, &VXOCavernix::HandleCutoffFrequency, 0},                                                             \
      {"HiDamp", "dB", VXOLinParamToString, VXOLinParamToDescription, -40, 0, 0, 0, 0.01, 1, 'hign', 0, 0,     \
       &VXOCavernix::HandleHiDampGain, 0},                                                                     \
      {"Master Bypass", "", VXOBypassParamToString, VXOBypassParamToString, 0, 1, 0, 2, 1, 1, 'mbyp', 0, 0,    \
       &VXOCavernix::HandleMasterBypass, 0}

// The order of the records sets the parameter index. Diffusion is 5 here but 4 in the mono table,
// and Master Bypass is 9 here but 8 there, so an index must not be carried from one to the other.
const VXOParameterDescriptor sVXOCavernixParametersTemplate[10] = {
    VXO_CAVERNIX_RECORD_ROOM, VXO_CAVERNIX_RECORD_WIDTH, VXO_CAVERNIX_RECORD_REST};
// No record here reaches HandleWidth, so a mono proxy keeps its initial fWidth of 0.5. The type's
// constructor repeats the sizes 10 and 9 and must change with these arrays.
const VXOParameterDescriptor sVXOCavernixParametersTemplateMono[9] = {VXO_CAVERNIX_RECORD_ROOM,
                                                                      VXO_CAVERNIX_RECORD_REST};
#undef VXO_CAVERNIX_RECORD_ROOM
#undef VXO_CAVERNIX_RECORD_WIDTH
#undef VXO_CAVERNIX_RECORD_REST


// The single-precision 0.4, widened.
constexpr double kDampingScale = 0.4000000059604645;
// Upper limit of the pre-delay word, in samples. The word is seconds times rate plus one, so 0 ms
// gives 1; 45 ms gives 1985 at 44100 Hz, but 2161 at 48000 Hz, which is cut to 2048.
constexpr int32_t kLongestPredelay = 2048;

// The bits of a single-precision value with its sign inverted.
uint32_t NegatedWord(double value) { return VXOSingleWord(value) ^ 0x80000000u; }

}  // namespace

// --- Proxies --------------------------------------------------------------

VXOCavernixImplementationProxy::VXOCavernixImplementationProxy(VXOPlugIn* plugin)
    : VXOTableImplementationProxy(plugin), fShelf(std::make_unique<VXOEqEqualizerProxy>(1, 0, nullptr)) {}

// Defined here because the header only forward-declares VXOEqEqualizerProxy, and the unique_ptr
// needs the complete type to delete it.
VXOCavernixImplementationProxy::~VXOCavernixImplementationProxy() = default;

// The field is set before Changed, because Changed may lead to a send at once and that send must
// see the new value. Master bypass has no line below: its handler and fBypass come from a base
// class.
#define VXO_STORE(Name, field)                                  \
  void VXOCavernixImplementationProxy::Name(double value) {    \
    field = value;                                              \
    Changed();                                                  \
  }
VXO_STORE(HandleRoomSize, fRoom)
VXO_STORE(HandleDamping, fDamping)
VXO_STORE(HandleWet, fWet)
VXO_STORE(HandleDry, fDry)
VXO_STORE(HandleWidth, fWidth)
VXO_STORE(HandleDiffusion, fDiffusion)
VXO_STORE(HandlePredelay, fPredelay)
VXO_STORE(HandleCutoffFrequency, fCutoff)
VXO_STORE(HandleHiDampGain, fHiDampGain)
#undef VXO_STORE

void VXOCavernix065Proxy::FlushParameters() {
  // Saturated before the limits: a stored value out of every range must not wrap.
  const int32_t predelay =
      std::clamp(VXOTruncate(fPredelay * fSampleRate + 1.0), int32_t(1), kLongestPredelay);

  // The shelf is designed at the console's system rate, as every
  // equaliser band is; the band's rate field is the design's to write.
  KDXFilterBand band = {};
  band.type = kKDXHiShelfBand;
  band.frequency = fCutoff;
  // The band takes a linear gain: -40 dB becomes 0.01 and 0 dB becomes 1.
  band.gain = VXOdBToLinear(fHiDampGain);
  band.bandwidth = fShelfQ;
  // A shelf of exactly 0 dB changes nothing, so the band is marked off; it is still passed on, so
  // that an earlier shelf does not linger.
  band.enable = fHiDampGain != 0.0 ? 1 : 0;
  band.sampleRate = float(fSampleRate);
  // Must come before the coefficients are read: they are taken from the proxy's band 0, not from
  // the local band.
  fShelf->SetNthBandFilterParameters(0, band, 1);
  const KDXFilterBand& shelf = *fShelf->QueryNthFilterParameters(0);

  // The position of each word is its meaning to the DSP. Words 2 and 3 split the wet gain by width
  // and always add up to fWet: width 1 gives 1 and 0 times fWet, width 0.5 gives 0.75 and 0.25.
  // Bypass sets both to 0 and the dry gain to 1, whatever fDry holds. Damping 0.5 gives 0.2 and
  // 0.8. The pre-delay goes as a plain integer. The a terms go out negated; b2 and b1 are divided
  // by b0, which follows as the last word and must not be zero.
  const uint32_t words[16] = {0,
                              VXOSingleWord(0.03),
                              VXOSingleWord(fBypass ? 0.0 : fWet * (fWidth * 0.5 + 0.5)),
                              VXOSingleWord(fBypass ? 0.0 : (1.0 - fWidth) * fWet * 0.5),
                              VXOSingleWord(fBypass ? 1.0 : fDry),
                              VXOSingleWord(fRoom),
                              VXOSingleWord(kDampingScale * fDamping),
                              VXOSingleWord(1.0 - kDampingScale * fDamping),
                              VXOSingleWord(0.9 * fDiffusion),
                              VXOSingleWord(0.9 * fDiffusion),
                              uint32_t(predelay),
                              NegatedWord(shelf.a2),
                              NegatedWord(shelf.a1),
                              VXOSingleWord(shelf.b2 / shelf.b0),
                              VXOSingleWord(shelf.b1 / shelf.b0),
                              VXOSingleWord(shelf.b0)};
  VXOSendPlugInPacket(fPlugIn, words, 16);
}

// --- Instance -------------------------------------------------------------

VXOCavernix::VXOCavernix(VXOPlugInType* type, VXOPlugInProcessingHost* host, VXOPlugInEnvironment* environment,
                         int32_t channels)
    : VXOTableDrivenPlugIn(type, host, environment, channels, -1, 5) {}

// The last argument brings the parameter into the proxy's unit: Room Size 92 becomes 0.92, and a
// PreDelay of 45 ms becomes 0.045 s, which FlushParameters multiplies by the sample rate.
// Diffusion already runs from 0 to 1 and so keeps 1.0, despite its percent label.
VXO_TABLE_HANDLER(VXOCavernix, VXOCavernixImplementationProxy, HandleRoomSize, 0.01)
VXO_TABLE_HANDLER(VXOCavernix, VXOCavernixImplementationProxy, HandleDamping, 0.01)
VXO_TABLE_HANDLER(VXOCavernix, VXOCavernixImplementationProxy, HandleWet, 1.0)
VXO_TABLE_HANDLER(VXOCavernix, VXOCavernixImplementationProxy, HandleDry, 1.0)
VXO_TABLE_HANDLER(VXOCavernix, VXOCavernixImplementationProxy, HandleWidth, 0.01)
VXO_TABLE_HANDLER(VXOCavernix, VXOCavernixImplementationProxy, HandleDiffusion, 1.0)
VXO_TABLE_HANDLER(VXOCavernix, VXOCavernixImplementationProxy, HandlePredelay, 0.001)
VXO_TABLE_HANDLER(VXOCavernix, VXOCavernixImplementationProxy, HandleCutoffFrequency, 1.0)
VXO_TABLE_HANDLER(VXOCavernix, VXOCavernixImplementationProxy, HandleHiDampGain, 1.0)
VXO_TABLE_HANDLER(VXOCavernix, VXOCavernixImplementationProxy, HandleMasterBypass, 1.0)

VXOTableImplementationProxy* VXOCavernix::MakeBoxDSPProxy() { return new VXOCavernix065Proxy(this); }

// --- Type and group -------------------------------------------------------

VXOCavernixPlugInType::VXOCavernixPlugInType(VXOPlugInTypeGroup* group, VXOPlugInEnvironment* environment,
                                             int32_t channels, int32_t index)
    : VXOTableDrivenPlugInType(group, environment, channels, index, sPluginDescriptions[index].name,
                               sPluginDescriptions[index].description,
                               channels == 2 ? sVXOCavernixParametersTemplate : sVXOCavernixParametersTemplateMono,
                               channels == 2 ? 10 : 9) {
  SetPlainGroupAndInputMeter();
  fCategories = kVXOCategoryReverb;
}

// The instance starts with a null host. Until it has one, VXOSendPlugInPacket returns
// kVXONoHostAvailable and sends nothing.
VXOPlugIn* VXOCavernixPlugInType::CreateNewPlugIn() {
  return new VXOCavernix(this, nullptr, QueryPlugInEnvironment(), fChannels);
}

VXOCavernixPlugInTypeGroup::VXOCavernixPlugInTypeGroup(VXOPlugInEnvironment* environment)
    : VXOTableDrivenTypeGroup(environment, ChannelRows(sPluginDescriptions, 4)) {}

// The channel count comes from the row, not from n + 1 as in VXOChannelTypeGroup: type 0 is stereo
// and type 3 is mono. There is no range check, so n must be 0 to 3.
VXOPlugInType* VXOCavernixPlugInTypeGroup::MakeNthPlugInType(int32_t n) {
  return new VXOCavernixPlugInType(this, fEnvironment, sPluginDescriptions[n].channels, n);
}

// Each call makes a new group and keeps no pointer to it.
VXOPlugInTypeGroup* VXOCavernixFactory(VXOPlugInEnvironment* environment) {
  return new VXOCavernixPlugInTypeGroup(environment);
}
