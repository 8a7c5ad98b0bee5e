/*
 * Gives a box's state its starting values and makes the deep copies a record is first read into.
 * The default constructor fills the mixer levels that have no initializer of their own, and the
 * front panel's defaults are set only when SetDefaults is called. The copy constructor duplicates
 * owned tuples and bit vectors through two helpers, so a change to the copy cannot reach the
 * source. Since that constructor names its fields by hand, a field added to the class must be
 * added there too.
 */
#include "model/KDXVXOBackingDataState.h"

#include <algorithm>

void KDXFrontPanelSettings::SetDefaults() {
  // Setting valid marks the block as filled in. hasNewFrontPanel is left as it was, so calling
  // this on settings already in use does not lose it.
  valid = 1;
  normalGainStep = 0.5;
  pushedInGainStep = 3.0;
  links = VXOFPLinkFlags();
  brightness = 7;
  intensity1 = 1.0;
  intensity2 = 1.0 / 15.0;
  gainDisplayPersistTime = 3.0;
  clipDisplayPersistTime = 1.0;
  inputClipThreshold = -0.1;
  outputClipThreshold = 0.0;
  irControlEnabled = 0;
  std::fill(std::begin(irCodes), std::end(irCodes), 0);
}

KDXVXOBackingDataState::KDXVXOBackingDataState() {
  for (int m = 0; m < kKDXMixes; ++m) {
    // The gain, pan and master arrays have no initializer in the class, so without these fills
    // they would hold indeterminate values. Mutes and solos already start at zero there.
    std::fill(std::begin(mixGain[m]), std::end(mixGain[m]), 1.0);
    std::fill(std::begin(mixPan[m]), std::end(mixPan[m]), 0.5);
    mixMasterGain[m] = 1.0;
  }
}

namespace {
template <class T>
std::vector<std::unique_ptr<T>> CopyAll(const std::vector<std::unique_ptr<T>>& from) {
  std::vector<std::unique_ptr<T>> to;
  to.reserve(from.size());
  // A null entry is copied as null rather than dropped, so the indices of the copy match those of
  // the source.
  for (auto& t : from) to.push_back(t ? std::make_unique<T>(*t) : nullptr);
  return to;
}

std::vector<std::unique_ptr<KDXBitVector>> CopyVectors(const std::vector<std::unique_ptr<KDXBitVector>>& from) {
  std::vector<std::unique_ptr<KDXBitVector>> to;
  to.reserve(from.size());
  // The new vector's length is given as quanta times 32, so a source of three quanta is copied
  // with a length of 96.
  for (auto& v : from)
    to.push_back(v ? std::make_unique<KDXBitVector>(v->GetLengthInQuanta() * 32, v->GetQuanta()) : nullptr);
  return to;
}
}  // namespace

KDXVXOBackingDataState::KDXVXOBackingDataState(const KDXVXOBackingDataState& o)
    : boxType(o.boxType),
      uniqueID(o.uniqueID),
      cardType(o.cardType),
      sampleRate(o.sampleRate),
      numberOfInputControls(o.numberOfInputControls),
      numberOfOutputControls(o.numberOfOutputControls),
      digitalHeadphoneControl(o.digitalHeadphoneControl),
      headphoneChannel(o.headphoneChannel),
      patchbayWidth(o.patchbayWidth),
      numberOfMixes(o.numberOfMixes),
      processingPathsAmongInputs(o.processingPathsAmongInputs),
      currentOutputPath(o.currentOutputPath),
      headphoneGain(o.headphoneGain),
      wordClockOutputMode(o.wordClockOutputMode),
      digitalInputSource(o.digitalInputSource),
      digitalInputSRC(o.digitalInputSRC),
      patchbay(o.patchbay),
      factoryPatchbay(o.factoryPatchbay),
      mixBusTuples(CopyAll(o.mixBusTuples)),
      inputTuples(CopyAll(o.inputTuples)),
      processingTuples(CopyAll(o.processingTuples)),
      outputTuples(CopyAll(o.outputTuples)),
      mixBitmaps(CopyVectors(o.mixBitmaps)),
      factoryMixBitmaps(CopyVectors(o.factoryMixBitmaps)),
      firewireReturn(o.firewireReturn),
      optoSpdifOutput(o.optoSpdifOutput),
      optoSpdifInput(o.optoSpdifInput),
      frontPanel(o.frontPanel) {
  // Built-in arrays cannot be copied from another array in the initializer list, so they are
  // copied element by element here.
  std::copy(std::begin(o.inputPairLinks), std::end(o.inputPairLinks), inputPairLinks);
  std::copy(std::begin(o.outputPairLinks), std::end(o.outputPairLinks), outputPairLinks);
  std::copy(std::begin(o.inputBlocks), std::end(o.inputBlocks), inputBlocks);
  std::copy(std::begin(o.outputBlocks), std::end(o.outputBlocks), outputBlocks);
  std::copy(std::begin(o.inputSelections), std::end(o.inputSelections), inputSelections);
  std::copy(std::begin(o.outputSelections), std::end(o.outputSelections), outputSelections);
  std::copy(std::begin(o.inputPath), std::end(o.inputPath), inputPath);
  std::copy(std::begin(o.outputPath), std::end(o.outputPath), outputPath);
  std::copy(std::begin(o.reserved), std::end(o.reserved), reserved);
  // The two-dimensional arrays lie row after row in memory, so one run of mixes times inputs
  // covers them whole.
  std::copy(&o.mixGain[0][0], &o.mixGain[0][0] + kKDXMixes * kKDXMixerInputs, &mixGain[0][0]);
  std::copy(&o.mixPan[0][0], &o.mixPan[0][0] + kKDXMixes * kKDXMixerInputs, &mixPan[0][0]);
  std::copy(&o.mixMute[0][0], &o.mixMute[0][0] + kKDXMixes * kKDXMixerInputs, &mixMute[0][0]);
  std::copy(&o.mixSolo[0][0], &o.mixSolo[0][0] + kKDXMixes * kKDXMixerInputs, &mixSolo[0][0]);
  std::copy(std::begin(o.mixMasterGain), std::end(o.mixMasterGain), mixMasterGain);
  std::copy(std::begin(o.mixBusMute), std::end(o.mixBusMute), mixBusMute);
}
