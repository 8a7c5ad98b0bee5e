// The front-panel block of boxes with the new front panel (display
// settings, knob steps, clip and hold times, link flags, monitor offsets,
// intensities, monitor gain and mute/dim), its HID poll and the ring image.
// On boxes without the new front panel nothing is written and the result
// is 0; getters leave their outputs unchanged. Main thread (idle poll and
// controls); every operation takes the library lock.
#pragma once

#include "boxaccess/VXOBoxInterface.h"
#include "boxaccess/VXODriverReference.h"


constexpr UInt32 kVXOMonitorLinkMask = 0x1FF;
constexpr Float64 kVXOHoldTickSeconds = 0.000819;  // one hold-time tick

// HID word 2: knob n turned (bits 0-7), knob n pushed (bits 9-16), button n (bits 18-25).
constexpr UInt32 kVXOHIDTurnShift = 0, kVXOHIDPushShift = 9, kVXOHIDButtonShift = 18;

// Event kinds and the subkinds of kind 0.
enum : UInt32 {
  kVXOHIDKnobOrButton = 0,
  kVXOHIDValue = 1,
  kVXOHIDModeWord1 = 3,
  kVXOHIDModeWord2 = 4,
  kVXOHIDMonitorMuteDim = 5,
};
enum : UInt32 { kVXOHIDButton = 0, kVXOHIDKnobTurn = 1, kVXOHIDKnobPush = 2, kVXOHIDNoBit = 3 };

struct VXOHIDEvent {
  UInt32 kind;
  UInt32 subkind;
  UInt32 value;
  UInt32 hidWord3;
  UInt32 hidWord2;
  UInt32 modeWord1;
  UInt32 modeWord2;
};

extern const UInt8 gStandardMeterBarBitmap[16][2];

OSStatus VXOBoxSetFPBrightness(UInt32 box, UInt32 value);
OSStatus VXOBoxGetFPBrightness(UInt32 box, UInt32* value);
// Steps are kept in 0.5 dB.
OSStatus VXOBoxSetFPNormalStep(UInt32 box, Float32 dB);
OSStatus VXOBoxGetFPNormalStep(UInt32 box, Float32* dB);
OSStatus VXOBoxSetFPPushInStep(UInt32 box, Float32 dB);
OSStatus VXOBoxGetFPPushInStep(UInt32 box, Float32* dB);
OSStatus VXOBoxSetClipPersistTime(UInt32 box, Float64 seconds);
OSStatus VXOBoxGetClipPersistTime(UInt32 box, Float64* seconds);
OSStatus VXOBoxSetGainDisplayPersistTime(UInt32 box, Float64 seconds);
OSStatus VXOBoxGetGainDisplayPersistTime(UInt32 box, Float64* seconds);
OSStatus VXOBoxSetInputClipThreshold(UInt32 box, Float32 dB);
OSStatus VXOBoxGetInputClipThreshold(UInt32 box, Float32* dB);
OSStatus VXOBoxSetOutputClipThreshold(UInt32 box, Float32 dB);
OSStatus VXOBoxGetOutputClipThreshold(UInt32 box, Float32* dB);
// flags: 16 words.
OSStatus VXOBoxSetLinkFlags(UInt32 box, const UInt32* flags);
OSStatus VXOBoxGetLinkFlags(UInt32 box, UInt32* flags);
OSStatus VXOBoxSetFPMonitorLinks(UInt32 box, UInt32 bits);
// Channels below 10 with ten monitor offsets, else below 8 (others: kVXOErrInvalidParameter).
OSStatus VXOBoxSetFPMonitorChannelOffset(UInt32 box, UInt32 channel, Float32 offset);
// Levels 0..1.
OSStatus VXOBoxSetFPIntensities(UInt32 box, Float32 level1, Float32 level2);
OSStatus VXOBoxGetFPIntensities(UInt32 box, Float32* level1, Float32* level2);
// -1 without the new front panel.
OSStatus VXOSendFrontPanelMonitorGain(UInt32 box, Float32 gain);
OSStatus VXOSendFrontPanelMonitorMuteDim(UInt32 box, UInt32 mute, UInt32 dim);
OSStatus VXOGetFrontPanelMonitorMuteDim(UInt32 box, UInt32* mute, UInt32* dim);
// Ring 0..7 lit, the others dark; other rings do nothing.
OSStatus VXOBoxDrawRingOnFP(UInt32 box, UInt32 ring);
// Lights ring path when the panel shows the monitor page the kind belongs to.
OSStatus VXOBoxIndicateMonitorPath(UInt32 box, UInt32 kind, UInt32 path);
// 1 with one event, 0 when nothing changed or the read failed.
UInt32 VXOBoxPollHID(UInt32 box, VXOHIDEvent* event);

// Record level (lock held): the panel's base when the box has the new
// front panel, else null.
VXODriverReference* VXOFrontPanelRecord(UInt32 box);
