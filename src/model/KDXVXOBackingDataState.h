// The stored state of one box: the fields of the backing data that its
// per-box state record carries, kept together so that a record can be read
// into a copy first and applied only when it reads whole. The backing data
// holds one of these; until it exists, this is what the record reads and
// writes. Main thread only.
#pragma once

#include <memory>
#include <vector>

#include "framework/KDXBitVector.h"
#include "framework/QVStream.h"
#include "hosting/KDXHierarchicalParamPopupSelection.h"
#include "model/KDXConfigBlocks.h"
#include "model/KDXPortPathTuple.h"

// The front panel's link words: word n is the mask of the channels linked
// with channel n, 8 input words, then 8 output words.
struct VXOFPLinkFlags {
  UInt32 input[8] = {};
  UInt32 output[8] = {};
  bool operator==(const VXOFPLinkFlags&) const = default;
};

template <>
struct QVAtomCodec<VXOFPLinkFlags> {
  static constexpr size_t kSize = 64;
  static void Put(const VXOFPLinkFlags& f, UInt8* b) {
    for (int i = 0; i < 8; ++i) QVAtomCodec<UInt32>::Put(f.input[i], b + 4 * i);
    for (int i = 0; i < 8; ++i) QVAtomCodec<UInt32>::Put(f.output[i], b + 32 + 4 * i);
  }
  static VXOFPLinkFlags Get(const UInt8* b) {
    VXOFPLinkFlags f;
    for (int i = 0; i < 8; ++i) f.input[i] = QVAtomCodec<UInt32>::Get(b + 4 * i);
    for (int i = 0; i < 8; ++i) f.output[i] = QVAtomCodec<UInt32>::Get(b + 32 + 4 * i);
    return f;
  }
};

constexpr int kKDXIRCommands = 10;

// The front-panel settings and the remote's codes.
struct KDXFrontPanelSettings {
  SInt32 valid = 0;
  SInt32 hasNewFrontPanel = 0;
  Float64 normalGainStep = 0;
  Float64 pushedInGainStep = 0;
  VXOFPLinkFlags links;
  UInt32 brightness = 0;
  Float64 intensity1 = 0;
  Float64 intensity2 = 0;
  Float64 gainDisplayPersistTime = 0;
  Float64 clipDisplayPersistTime = 0;
  Float64 inputClipThreshold = 0;
  Float64 outputClipThreshold = 0;
  SInt32 irControlEnabled = 0;
  SInt32 irCodes[kKDXIRCommands] = {};

  // The defaults a box starts with (valid).
  void SetDefaults();
};

class KDXVXOBackingDataState {
 public:
  // Mixes at unity gain, centred, unmuted; no paths.
  KDXVXOBackingDataState();
  // Deep: tuples and bit vectors are copied.
  KDXVXOBackingDataState(const KDXVXOBackingDataState& other);
  KDXVXOBackingDataState& operator=(const KDXVXOBackingDataState&) = delete;

  // 0 4774, 1 4774+Kerno, 2 TRV2, 3 TRV2+Kerno, 4 DKT560, 5 Kestrel 613, 8 TRV-8.
  SInt32 boxType = 0;
  UInt32 uniqueID = 0;
  SInt32 cardType = 0;
  Float64 sampleRate = 44100.0;

  SInt32 numberOfInputControls = 0;
  SInt32 numberOfOutputControls = 0;
  bool digitalHeadphoneControl = false;
  SInt32 headphoneChannel = 0;
  SInt32 patchbayWidth = 0;
  SInt32 numberOfMixes = 0;
  bool processingPathsAmongInputs = false;

  SInt32 inputPairLinks[4] = {};
  SInt32 outputPairLinks[4] = {};
  KDXInputConfigBlock inputBlocks[kKDXControlBlocks];
  KDXOutputConfigBlock outputBlocks[kKDXControlBlocks];
  // The preset last chosen for each input and output channel's block, as
  // its preset popup shows it again when the box is shown; in memory only,
  // not in the state record.
  KDXHierarchicalParamPopupSelection inputSelections[kKDXControlBlocks];
  KDXHierarchicalParamPopupSelection outputSelections[kKDXControlBlocks];
  SInt32 inputPath[kKDXControlBlocks] = {};
  SInt32 outputPath[kKDXControlBlocks] = {};
  // The current output path of each output gain channel (the path-type tables).
  std::vector<SInt32> currentOutputPath;
  Float64 headphoneGain = 1.0;
  SInt32 reserved[2] = {};
  SInt32 wordClockOutputMode = 0;
  SInt32 digitalInputSource = 0;
  SInt32 digitalInputSRC = 0;

  Float64 mixGain[kKDXMixes][kKDXMixerInputs];
  Float64 mixPan[kKDXMixes][kKDXMixerInputs];
  SInt32 mixMute[kKDXMixes][kKDXMixerInputs] = {};
  SInt32 mixSolo[kKDXMixes][kKDXMixerInputs] = {};
  Float64 mixMasterGain[kKDXMixes];
  SInt32 mixBusMute[kKDXMixes] = {};
  KDXPatchbayConfigurationBlock patchbay;
  KDXPatchbayConfigurationBlock factoryPatchbay;  // the box type's default routing

  // The routing matrix: path lists and, per mix bus, its enabled inputs.
  std::vector<std::unique_ptr<KDXPortPathTuple>> mixBusTuples;
  std::vector<std::unique_ptr<KDXPortPathTuple>> inputTuples;
  std::vector<std::unique_ptr<KDXPortPathTuple>> processingTuples;
  std::vector<std::unique_ptr<KDXPortPathTuple>> outputTuples;
  std::vector<std::unique_ptr<KDXBitVector>> mixBitmaps;
  std::vector<std::unique_ptr<KDXBitVector>> factoryMixBitmaps;

  SInt32 firewireReturn = 0;
  SInt32 optoSpdifOutput = 0;
  SInt32 optoSpdifInput = 0;
  KDXFrontPanelSettings frontPanel;
};
