// The vendor FCP command set: one sender per command code, each building
// its frame (0xE00AC4A2, the code, the arguments), checking the firmware's
// capability flag and its arguments before anything is sent, and keeping
// the pauses the box needs around it. Frames are not acknowledged: a
// sender's result is that of the frame write (0, kVXOErrBoxOffline, the
// platform's error), or the check's error with nothing sent. Not the
// queue logic behind the DSP triggers (message blocks live elsewhere).
// Record-level senders expect the caller to hold the library lock; the
// public operations (box index) take it. Any thread.
#pragma once

#include "boxaccess/VXOBoxInterface.h"
#include "boxaccess/VXODriverReference.h"


constexpr UInt32 kMaxUpdateTuples = 62;        // crosspoints per code-17 frame
constexpr UInt32 kNumSupportedHWOutChannels = 20;
constexpr UInt32 kVXOMaxPersistentSlot = 9;
constexpr UInt32 kVXOMaxDIOValue = 5;
constexpr UInt32 kVXONumDSPs = 2;
// Box-memory offset of each main-board DSP's words.
extern const UInt32 gDSPOffsets[kVXONumDSPs];


// Flash (no gate).
OSStatus VXOSendEraseStateFilesCommand(VXODriverReference* record);  // code 0
OSStatus VXOSendEraseFlashCommand(VXODriverReference* record, UInt32 flashAddress, UInt32 blocks);  // code 5
OSStatus VXOSendProgramPackageCommand(VXODriverReference* record, UInt32 words);  // code 7
// Code 8, then a pause of 0.2 us a quadlet (at least 1 us) while the box writes.
OSStatus VXOSendWriteFlashLocationCommand(VXODriverReference* record, UInt32 location, UInt32 quads,
                                          UInt32 sourceAddress);

OSStatus VXOSendResetCommand(VXODriverReference* record);
// kVXOErrInvalidSampleRate for any rate but the six the box knows.
OSStatus VXOSendSampleRateCommand(VXODriverReference* record, Float64 rate);
// words: 8 gain words on a TRV-8, else 6.
OSStatus VXOSendSetIOGainsCommand(VXODriverReference* record, const UInt32* words);
// The box computes new = (old AND mask) OR bits.
OSStatus VXOSetMaskedAudioFlags(VXODriverReference* record, UInt32 bits, UInt32 mask);
OSStatus VXOSetPowerMode(VXODriverReference* record, UInt32 mode);
OSStatus VXOSetMaskedMiscCR(VXODriverReference* record, UInt32 bits, UInt32 mask);
// tuples: count pairs {crosspoint address, value}, sent 62 to a frame.
// kVXOErrInvalidFirmwareCommand without the mixer table update.
OSStatus VXOUpdateMixerTable(VXODriverReference* record, UInt32 count, const UInt32* tuples);
// kVXOErrInvalidFirmwareCommand without the router update or for a channel of 20 or more.
OSStatus VXOUpdateRouterTable(VXODriverReference* record, UInt32 channel, UInt32 source);
OSStatus VXOSendSetClockSourceCommand(VXODriverReference* record, UInt32 index);  // -2002 without the gate
OSStatus VXOSendSetMeterEnableCommand(VXODriverReference* record, UInt32 enable);  // -2002 without the gate
// Code 25: -2002 without plug-in parameters or a record, -2004 for a dsp of
// 2 or more, -2006 when the words do not fit a frame.
OSStatus VXODoSendPlugInParameterPacket(VXODriverReference* record, UInt32 dsp, UInt32 parameter, UInt32 count,
                                        const UInt32* words);
// Code 26: -2002 without persistence; -2004 for a slot above 9, or a
// subcommand outside 2..4 (only 2 on firmware without four subcommands).
OSStatus VXOSendSavePersistentSnapshotCommand(VXODriverReference* record, UInt32 slot);
OSStatus VXOSendPersistentCommand(VXODriverReference* record, UInt32 subcommand, UInt32 argument);
// Code 27: -2002 without the DIO command, -2004 above 5.
OSStatus VXOSendInitateDIOCommand(VXODriverReference* record, UInt32 value);
// DSP triggers: -2002 (and a log line) without the gate or for a dsp of 2 or more.
OSStatus VXOTriggerPackageMessageUploadProcessing(VXODriverReference* record, UInt32 dsp, UInt32 address);
// code 30..36 or 41; 125 us pauses before and after the frame.
OSStatus VXOTriggerPlusKernoMessage(VXODriverReference* record, UInt32 dsp, UInt32 code, UInt32 address);
OSStatus VXOSetMaskedAudioFlags7k(VXODriverReference* record, UInt32 bits, UInt32 mask);
OSStatus VXOTrigger7kCommandMessage(VXODriverReference* record, UInt32 dsp);
// Without S/PDIF optical nothing is sent and the result is 0.
OSStatus VXOSetBoxSPDIFOptoOut(VXODriverReference* record, UInt32 on);
OSStatus VXOSetBoxSPDIFOptoIn(VXODriverReference* record, UInt32 on);

// Public operations (take the lock).
OSStatus VXOSetBoxPowerMode(VXOConnection* connection, UInt32 box, UInt32 mode);        // -1 without the box
OSStatus VXOSetBoxMeterEnable(VXOConnection* connection, UInt32 box, UInt32 enable);    // -1 without the box
OSStatus VXOSetMeterEnable(VXOConnection* connection, UInt32 enable);                   // box 0
OSStatus VXOSavePersistentSnapshot(VXOConnection* connection, UInt32 box, UInt32 slot);  // -1 without the box
OSStatus VXOPersistentCommand(VXOConnection* connection, UInt32 box, UInt32 subcommand, UInt32 argument);  // -1
OSStatus VXODoErasePersistentStates(UInt32 box);  // 0 without the box
// The SPI packet that resets the box's serial DMA; 0 whatever the send gives.
OSStatus VXOResetNthBoxSerialDMA(VXOConnection* connection, UInt32 box);
