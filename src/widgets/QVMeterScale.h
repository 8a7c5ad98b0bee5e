// Meter scales: constant tables of marks that meter drawers (QVMeter) draw
// as scale lines and meter scales label. A mark is a level (an f32 power
// ratio of full scale: a mark at d dB has the level 10^(d/10)) and a label
// ("" for an unlabelled mark); marks run from the top of the scale down.
// Every table is built once by a static initialiser, before any window
// opens, and is not written afterwards. Only ticks, kind and tick count
// are read by the drawers; maximum, minimum, constant and name describe.
#pragma once

#include "platform/core/CoreTypes.h"

struct QVMeterScaleTick {
  float fLevel;
  const char* fLabel;
};

// Kinds of scale.
enum : SInt32 {
  kQVRelativeScale = 0,        // marks relative to the meter's reference level
  kQVDigitalFullScale = 1,
  kQVKSystemScale = 2,
};

struct QVMeterScale {
  const QVMeterScaleTick* fTicks;
  SInt32 fKind;
  SInt32 fTickCount;
  double fMaximum;
  double fMinimum;
  double fConstant;
  const char* fName;
};

// The ten named scales ("Digital PPM" among them).
extern const SInt32 gNumMeterTypes;
// The consecutive full-scale count from which a meter shows it in red.
extern const SInt32 gNumCCSInClipThreshold;

// The console's meter widgets: 0 to -54 dB, every mark labelled.
extern const QVMeterScaleTick vxoDigital_PPM[12];
extern const QVMeterScale vxoDigital_PPM_Meter;
// The metered fader: +10 to -60 dB.
extern const QVMeterScaleTick faderFive_dB_PPM[17];
extern const QVMeterScale faderFive_dB_PPM_Meter;
// What every new meter and meter scale starts with.
extern const QVMeterScaleTick Digital_PPM[27];
extern const QVMeterScale Digital_PPM_Meter;

extern const QVMeterScaleTick UK_PPM[7];
extern const QVMeterScale UK_PPM_Meter;
extern const QVMeterScaleTick EBU_PPM[7];
extern const QVMeterScale EBU_PPM_Meter;
extern const QVMeterScaleTick IEEE_PPM[15];
extern const QVMeterScale IEEE_PPM_Meter;
extern const QVMeterScaleTick IEEE_VU[13];
extern const QVMeterScale IEEE_VU_Meter;
extern const QVMeterScaleTick DIN_PPM[23];
extern const QVMeterScale DIN_PPM_Meter;
extern const QVMeterScaleTick NORDIC_PPM[19];
extern const QVMeterScale NORDIC_PPM_Meter;
extern const QVMeterScaleTick K12[43];
extern const QVMeterScale K12_Meter;
extern const QVMeterScaleTick K14[45];
extern const QVMeterScale K14_Meter;
extern const QVMeterScaleTick K20[51];
extern const QVMeterScale K20_Meter;
// Built and used by nothing.
extern const QVMeterScaleTick Five_dB_PPM[13];
extern const QVMeterScale Five_dB_PPM_Meter;
