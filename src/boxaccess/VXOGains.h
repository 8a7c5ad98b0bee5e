// Preamp and output gains, path types and knob limits, phantom power and
// pads, the TRV2 monitor, headphone and coarse gains, the digital I/O
// switches and the DAC reset, each in the encoding its box family takes
// (4774 potentiometer indices, TRV-8 packed words or front-panel image,
// TRV2 gain bit stream). Not the mixer or the clock. Public operations
// take the library lock; record-level ones expect the caller to hold it.
// Main thread. Results: the frame's result, -1 for a missing box, a
// channel or type out of range, or a family without the control.
#pragma once

#include "boxaccess/VXOBoxInterface.h"
#include "boxaccess/VXODriverReference.h"

// Tables the initialisers hand to the records.
extern const char* const s4774InputPathTypeNames[kVXONumInputPathTypes];
extern const char* const s4774OutputPathTypeNames[kVXONumOutputPathTypes];
extern const char* const sTRV8InputPathTypeNames[kVXONumInputPathTypes];
extern const char* const sTRV8OutputPathTypeNames[kVXONumOutputPathTypes];
extern const VXOKnobLimitsTuple s4774InputPathTypeLimits[kVXONumInputPathTypes];
extern const VXOKnobLimitsTuple s4774OutputPathTypeLimits[kVXONumOutputPathTypes];
extern const VXOKnobLimitsTuple sTRV8InputPathTypeLimits[kVXONumInputPathTypes];
extern const VXOKnobLimitsTuple sTRV8OutputPathTypeLimits[kVXONumOutputPathTypes];

extern const UInt32 gPPBitMap[kVXOMaxAnalogInputs];
extern const UInt32 gPadBitMap[kVXOMaxAnalogInputs];

// The gains image's words (front-panel block offsets in VXOBoxInterface.h).
constexpr UInt32 kVXOFrontPanelGainsWords = vxo::boxaccess::fp::kGainsWords;

// Encodings (pure).
UInt32 VXO4774PotIndexForGain(Float32 gain);     // 0..255
Float32 VXO4774GainForPotIndex(UInt32 index);
UInt32 VXOTRV8DBCode(Float32 dB);                // 0..255
// The six IO-gains words that set one potentiometer; false for a channel out of range.
bool VXO4774IOGainsWords(bool output, UInt32 channel, UInt32 index, UInt32 words[6]);
// The TRV-8 analog state in its eight words; updates the record's coarse,
// fine and output dB and routing bytes.
void VXOTRV8AnalogWords(VXODriverReference* record, UInt32 words[8]);
void VXOTRV2GainWords(const VXODriverReference* record, UInt32 words[6]);
void VXOFrontPanelGainsImage(const VXODriverReference* record, UInt32 image[kVXOFrontPanelGainsWords]);

// Record level.
// -1 without a TRV-8 record or while the IO-gains lock is held.
OSStatus VXOUpdateAnalogControl(VXODriverReference* record);
OSStatus VXOSendFrontPanelGains(VXODriverReference* record);
OSStatus UpdateTRV2RGains(VXODriverReference* record);
// Reads the panel's 27 words at B + 46 into image and takes them over (the
// panel can switch phantom off, not on); -1 without the new front panel or
// the box, else the read's result.
constexpr UInt32 kVXOFrontPanelGainsReadWords = 27;
OSStatus VXOReadFrontPanelGains(UInt32 box, UInt32 image[kVXOFrontPanelGainsReadWords]);

// Path types (0, or null, without the box or for a channel or type out of range).
UInt32 VXOQueryBoxTotalNumInputPathTypes(VXOConnection* connection, UInt32 box);
UInt32 VXOQueryBoxTotalNumOutputPathTypes(VXOConnection* connection, UInt32 box);
UInt32 VXOQueryBoxNthChanNumInputPathTypes(VXOConnection* connection, UInt32 box, UInt32 channel);
UInt32 VXOQueryBoxNthChanNumOutputPathTypes(VXOConnection* connection, UInt32 box, UInt32 channel);
UInt32 VXOQueryBoxNthChanInputPathTypeForIndex(VXOConnection* connection, UInt32 box, UInt32 channel, UInt32 index);
UInt32 VXOQueryBoxNthChanOutputPathTypeForIndex(VXOConnection* connection, UInt32 box, UInt32 channel, UInt32 index);
const char* VXOQueryBoxInputPathTypeName(VXOConnection* connection, UInt32 box, UInt32 type);
const char* VXOQueryBoxOutputPathTypeName(VXOConnection* connection, UInt32 box, UInt32 type);
// 1 with the tuple copied, else 0.
UInt32 VXOQueryBoxNthInputKnobLimits(VXOConnection* connection, UInt32 box, UInt32 type, VXOKnobLimitsTuple* tuple);
UInt32 VXOQueryBoxNthOutputKnobLimits(VXOConnection* connection, UInt32 box, UInt32 type, VXOKnobLimitsTuple* tuple);
OSStatus VXOSetBoxNthInputPath(VXOConnection* connection, UInt32 box, UInt32 channel, UInt32 type);
OSStatus VXOSetBoxNthOutputPath(VXOConnection* connection, UInt32 box, UInt32 channel, UInt32 type);

// Gains.
OSStatus VXOSetBoxNthPreampGain(VXOConnection* connection, UInt32 box, UInt32 channel, Float32 gain);
OSStatus VXOSetBoxNthOutputGain(VXOConnection* connection, UInt32 box, UInt32 channel, Float32 gain);
UInt32 VXOLockIOGains(VXOConnection* connection, UInt32 box);    // the new count; 0 without the box
UInt32 VXOUnlockIOGains(VXOConnection* connection, UInt32 box);  // the new count; 0 without the box
OSStatus VXOSetBoxNthPhantomSwitch(VXOConnection* connection, UInt32 box, UInt32 input, UInt32 on);
OSStatus VXOSetBoxNthPad(VXOConnection* connection, UInt32 box, UInt32 input, UInt32 on);
OSStatus VXOSetBoxNthPolaritySwitch(VXOConnection* connection, UInt32 box, UInt32 channel, UInt32 on);  // -1
OSStatus VXOSetBoxNthLowCutEnable(VXOConnection* connection, UInt32 box, UInt32 channel, UInt32 on);
OSStatus VXOSetBoxNthLowCutFreq(VXOConnection* connection, UInt32 box, UInt32 channel, Float32 frequency);
// TRV2: mask bit 0 left, bit 1 right.
OSStatus VXOSetBoxMonitorGains(VXOConnection* connection, UInt32 box, UInt32 mask, Float32 dB);
OSStatus VXOSetBoxCansGains(VXOConnection* connection, UInt32 box, UInt32 mask, Float32 dB);
OSStatus VXOSetPreampCoarseGainInDB(VXOConnection* connection, UInt32 box, UInt32 channel, Float64 dB);
OSStatus VXOSetBoxHardMute(VXOConnection* connection, UInt32 box, UInt32 on);

// Digital I/O and other switches.
OSStatus VXOSetBoxDISource(VXOConnection* connection, UInt32 box, UInt32 source);  // 0 without the box
OSStatus VXOSetBoxWCOutMode(VXOConnection* connection, UInt32 box, UInt32 mode);
OSStatus VXOSetBoxDISRC(VXOConnection* connection, UInt32 box, UInt32 on);  // always 0
OSStatus VXOSetBoxDOSource(VXOConnection* connection, UInt32 box, UInt32 source);
OSStatus VXOSetBoxDirectMonitorMode(VXOConnection* connection, UInt32 box, UInt32 mode);
OSStatus VXOSetSelectDIOverAnalog(VXOConnection* connection, UInt32 pair, UInt32 on);  // first box
// The same on the given box.
OSStatus VXOSetBoxSelectDIOverAnalog(VXOConnection* connection, UInt32 box, UInt32 pair, UInt32 on);
OSStatus VXOSetBoxEnableFireWireReturns(VXOConnection* connection, UInt32 box, UInt32 on);
OSStatus VXOResetNthBoxDACs(VXOConnection* connection, UInt32 box);
UInt32 VXOGetBoxPowerMode(VXOConnection* connection, UInt32 box);  // the recorded mode; 0 without the box
