// The analog and digital I/O state a box record keeps: gains as the
// console set them, the codes each box family was sent, path types with
// their limit and name tables, and the digital I/O switches. Plain data
// inside VXODriverReference; the library lock guards it. Not the mixer
// mirror or the clock state.
#pragma once

#include "platform/core/CoreTypes.h"

constexpr UInt32 kVXOMaxAnalogInputs = 8;
constexpr UInt32 kVXOMaxAnalogOutputs = 10;
constexpr UInt32 kVXONumInputPathTypes = 5;   // rows of each input table
constexpr UInt32 kVXONumOutputPathTypes = 4;  // rows of each output table
constexpr UInt32 kVXOTRV8RoutingPairs = 4;

// One path type's knob limits, seven words: minimum and maximum gain and two
// more linear factors, then three flags the console model reads.
struct VXOKnobLimitsTuple {
  Float32 minGain;
  Float32 maxGain;
  Float32 factor2;
  Float32 factor3;
  UInt32 flag4;
  UInt32 flag5;
  UInt32 flag6;
};

struct VXOAnalogControls {
  Float32 fPreampGain[kVXOMaxAnalogInputs];   // linear
  Float32 fOutputGain[kVXOMaxAnalogOutputs];  // linear
  Float32 fFrontPanelMonitorGain;             // linear
  UInt32 fPhantom[kVXOMaxAnalogInputs];
  UInt32 fPad[kVXOMaxAnalogInputs];
  UInt32 fPolarity[kVXOMaxAnalogInputs];
  UInt32 fLowCutEnable[kVXOMaxAnalogInputs];
  Float32 fLowCutFreq[kVXOMaxAnalogInputs];
  UInt32 fDISource, fDISRC, fWCOutMode, fDirectMonitorMode, fDOSource;
  UInt32 fDIOverAnalogPair, fDIOverAnalog;
  // 4774 potentiometer indices.
  UInt32 f4774PreampIndex[kVXOMaxAnalogInputs];
  UInt32 f4774OutputIndex[kVXOMaxAnalogOutputs];
  // TRV-8 split of the gains (dB) and the routing bytes last sent.
  Float32 fTRV8CoarseGain[kVXOMaxAnalogInputs];
  Float32 fTRV8FineGain[kVXOMaxAnalogInputs];
  Float32 fTRV8OutputGain[kVXOMaxAnalogOutputs];
  UInt8 fTRV8Routing[kVXOTRV8RoutingPairs];
  // Path types.
  UInt32 fInputPathType[kVXOMaxAnalogInputs];
  UInt32 fOutputPathType[kVXOMaxAnalogOutputs];
  UInt32 fNumInputPathTypes[kVXOMaxAnalogInputs];
  UInt32 fNumOutputPathTypes[kVXOMaxAnalogOutputs];
  UInt32 fTotalInputPathTypes, fTotalOutputPathTypes;
  const VXOKnobLimitsTuple* fInputLimits;   // fTotalInputPathTypes rows, or null
  const VXOKnobLimitsTuple* fOutputLimits;  // fTotalOutputPathTypes rows, or null
  const char* const* fInputPathNames;
  const char* const* fOutputPathNames;
  // TRV2 values behind the codes in the record.
  Float32 fMonitorDB[2], fHeadphoneDB[2];
  Float64 fCoarseDB;
};
