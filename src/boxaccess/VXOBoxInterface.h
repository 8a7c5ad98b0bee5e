// The box as the library reaches it, in one place: every box memory quad it
// reads or writes (quadlet indices; byte address = index x 4; host order
// after the transport's swap), the word offsets of the front-panel block,
// the areas of the box's flash and RAM that commands name, the FCP frame
// and every vendor command code with its subcommands. Declarations only;
// the operations live in the role files. The emulated box keeps a map of
// its own, so that it checks these values rather than sharing them.
#pragma once

#include "platform/core/CoreTypes.h"

namespace vxo::boxaccess::quad {
// Probe and identity (read).
constexpr UInt32 kFirmware = 0xD000;             // firmware version word
constexpr UInt32 kMeterAddress = 0xD001;         // meter block address
constexpr UInt32 kOutputMeterAddress = 0xD002;   // output meter area (firmware above 1.2.10)
constexpr UInt32 kRateCounter = 0xD003;          // sample-rate period counter (the driver's rate check)
constexpr UInt32 kDSP0Cycles = 0xD006;           // cycle word of DSP 0, f32
constexpr UInt32 kFlashStatusAddress = 0xD008;   // where the flash command status quad lies
constexpr UInt32 kFreeDataMemory = 0xD00A;       // box DSP: first free data-memory address
constexpr UInt32 kFreeProgramMemory = 0xD00B;    // box DSP: first free program-memory address
constexpr UInt32 kInstanceTable = 0xD00C;        // box DSP: its instance table
constexpr UInt32 kProcessBusses = 0xD00D;        // process busses present (not 0)
constexpr UInt32 kMixerWords = 0xD00E;           // words per mixer bus
constexpr UInt32 kMixerChannels = 0xD00F;        // channels per mixer bus
constexpr UInt32 kMixerBusses = 0xD010;          // number of mixer busses
constexpr UInt32 kButtons = 0xD011;              // read, write: bit 0 headphone mute, bit 1 dim
constexpr UInt32 kStatus = 0xD012;               // read: lock, power and 7k input bits
constexpr UInt32 kSamplePeriod = 0xD013;         // sample period count
// Read: the 7k card type (firmware 3.0.0 on). Write: the FireWire returns
// enable of the 4774-class boxes that have it. One quad, two roles.
constexpr UInt32 kCardType = 0xD014;
constexpr UInt32 kFireWireReturns = kCardType;
constexpr UInt32 kCardCommandAddress = 0xD015;   // the 7k card's command block
constexpr UInt32 kCardParameterTable = 0xD016;   // address of the card's 12-word parameter table
constexpr UInt32 kFlashGeometry = 0xD017;        // 7 quads: directory, data area, fixed table, next slot
constexpr UInt32 kFlashGeometryQuads = 7;
constexpr UInt32 kFlashStamp = 0xD01E;           // directory stamp
constexpr UInt32 kMIDIRing = 0xD01F;             // 3 quads: ring length, base, write pointer
constexpr UInt32 kMIDIWritePointer = 0xD021;
constexpr UInt32 kFrontPanelBase = 0xD022;       // front-panel block base B
constexpr UInt32 kCurrentClockSourceAddress = 0xD023;  // index of the register of the current clock source
constexpr UInt32 kStateInfo = 0xD024;            // read, write: 5-quad state information block
constexpr UInt32 kModelWord = 0xD0FE;            // when the GUID does not carry the company ID
constexpr UInt32 kSerialWord = 0xD0FF;
constexpr UInt32 kDSP1LoadCount = 0x20D;         // load count of DSP 1: high 16 x 65536 + low 16
// The emulated box's test signal (read by the audio driver until its input
// streams arrive): per input channel two quads, frequency in Hz and
// amplitude (full scale 1.0), both 32-bit floats; 0 Hz is silence.
constexpr UInt32 kTestToneTable = 0xC800;
constexpr UInt32 kTestToneChannels = 32;
// Registers (0x3000000 on).
constexpr UInt32 kDIOControl = 0x3000020;        // write: digital input select word
// Read: the feature word (option bits: 4 new front panel, 9 4x rates, 14
// second and 16 first preamp board). Write: the first of the two clock
// setup words. One quad, two roles.
constexpr UInt32 kFeatureWord = 0x3000081;
constexpr UInt32 kClockSetup = kFeatureWord;     // 2 quads
constexpr UInt32 kHIDValue = 0x300008F;
constexpr UInt32 kMIDIOut = 0x30000A0;           // write: one MIDI byte
constexpr UInt32 kFrontPanelRing = 0x3000140;    // write: the ring image
constexpr UInt32 kFrontPanelRingQuads = 32;
}  // namespace vxo::boxaccess::quad

// Bits of the quads above.
constexpr UInt32 kVXOFeatureNewFrontPanel = 0x10;
constexpr UInt32 kVXODIOControlCommit = 0x200441;  // the select word that ends a change

// Word offsets from the front-panel block base B (quad kFrontPanelBase).
namespace vxo::boxaccess::fp {
constexpr UInt32 kHID = 0;  // 6 words: event word 0, event word 1, bits, word 3, mode 1, mode 2
constexpr UInt32 kHIDWords = 6;
constexpr UInt32 kBrightness = 7;
constexpr UInt32 kMonitorMuteDim = 11;
constexpr UInt32 kClipHold = 16;
constexpr UInt32 kGainDisplayHold = 17;
constexpr UInt32 kInputClipThreshold = 18;
constexpr UInt32 kOutputClipThreshold = 19;
constexpr UInt32 kLinkFlags = 21;
constexpr UInt32 kLinkFlagWords = 16;
constexpr UInt32 kMonitorLinks = 37;
constexpr UInt32 kMonitorOffsets = 38;       // channels 0-7
constexpr UInt32 kGains = 46;                // the gains image
constexpr UInt32 kGainsWords = 26;
constexpr UInt32 kMonitorControllerGain = 72;
constexpr UInt32 kGainsStrobe = 73;
constexpr UInt32 kPushedKnobStep = 74;
constexpr UInt32 kKnobStep = 75;
constexpr UInt32 kIntensities = 76;          // 5 words: c15(1) << 4, c7(1), c15(2) << 4, c7(2), 15
constexpr UInt32 kMeterBarTable = 81;        // 8 words
constexpr UInt32 kMonitorOffsetsHigh = 83;   // + channel, for channels 8 and 9
constexpr UInt32 kIRMode = 89;
constexpr UInt32 kIRCodes = 94;
}  // namespace vxo::boxaccess::fp

// Areas of the box's RAM and flash that frames and blocks name.
constexpr UInt32 kVXOFirmwareStagingQuad = 0x20000;     // firmware images are written here
constexpr UInt32 kVXOMessageQueueBase = 0x40000;        // "065 Message Queue"
constexpr UInt32 kVXOBoxStateQueueBase = 0x50000;       // "065 Box State Queue"
constexpr UInt32 kVXOQueueQuads = 0x10000;
constexpr UInt32 kVXOFlashBase = 0x1000000;             // flash locations: one 16-bit word each
constexpr UInt32 kVXOFlashLocations = 0x100000;
constexpr UInt32 kVXOLegacyDirectoryBase = 0x1007000;   // legacy state directory
constexpr UInt32 kVXOPackageFlashAddress = 0x1018000;   // firmware package area
constexpr UInt32 kVXOPersistentStateFlash = 0x1038000;  // persistent state area
constexpr UInt32 kVXOPersistentStateBlocks = 10;
constexpr UInt32 kVXOLegacyDataBase = 0x1088000;        // legacy state data
constexpr UInt32 kVXOFlashEraseBlockWords = 32768;

// The FCP frame: quad 0 (0xE0, then the company ID), the code, the arguments,
// written to the FCP command register.
constexpr UInt32 kVXOFCPFrameQuad0 = 0xE00AC4A2;
constexpr UInt16 kVXOFCPAddressHi = 0xFFFF;
constexpr UInt32 kVXOFCPAddressLo = 0xF0000B00;

// Command codes.
enum : UInt32 {
  kVXOFCPEraseStateFiles = 0,
  kVXOFCPEraseFlash = 5,
  kVXOFCPProgramPackage = 7,
  kVXOFCPWriteFlashLocation = 8,
  kVXOFCPReset = 9,
  kVXOFCPSampleRate = 11,
  kVXOFCPIOGains = 13,
  kVXOFCPAudioFlags = 14,
  kVXOFCPPowerMode = 15,
  kVXOFCPMiscCR = 16,
  kVXOFCPMixerTable = 17,
  kVXOFCPRouterTable = 18,
  kVXOFCPClockSource = 19,
  kVXOFCPMeterEnable = 22,
  kVXOFCPPlugInParameters = 25,
  kVXOFCPPersistent = 26,
  kVXOFCPDIOMode = 27,
  kVXOFCPPackageUpload = 29,
  kVXOFCPKernoFirst = 30,  // +Kerno messages 30 to 36, and 41
  kVXOFCPKernoInstantiate = 33,
  kVXOFCPKernoLoadImplementation = 34,
  kVXOFCPKernoParameters = 35,
  kVXOFCPKernoRunCalls = 36,
  kVXOFCPKernoLast = 36,
  kVXOFCPAudioFlags7k = 37,
  kVXOFCP7kMessage = 38,
  kVXOFCPSPDIFOptoOut = 39,
  kVXOFCPSPDIFOptoIn = 40,
  kVXOFCPKernoInstancePacket = 41,
  kVXOFCPSPI = 42,
};
// Code 26 subcommands of the flash file system: write the data a header
// block describes, erase the directory, erase the data area.
enum : UInt32 { kVXOPersistWriteData = 2, kVXOPersistEraseDirectory = 3, kVXOPersistEraseData = 4 };
// The two words the box's SPI handler checks in every SPI packet.
constexpr UInt32 kVXOSPIGuard1 = 0x5350494Bu;  // 'SPIK'
constexpr UInt32 kVXOSPIGuard2 = 0xA5C3E10Fu;
