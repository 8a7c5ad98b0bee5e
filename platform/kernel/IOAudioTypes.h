// The audio family's plain types and constants: sample rates, stream
// formats, directions, engine states, control types and notification
// kinds. Declarations only; any thread.
#pragma once

#include "platform/kernel/IOTypes.h"

struct IOAudioSampleRate {
  UInt32 whole = 0;
  UInt32 fraction = 0;
};

struct IOAudioStreamFormat {
  UInt32 fNumChannels = 0;
  UInt32 fSampleFormat = 0;
  UInt32 fNumericRepresentation = 0;
  UInt8 fBitDepth = 0;
  UInt8 fBitWidth = 0;
  UInt8 fAlignment = 0;
  UInt8 fByteOrder = 0;
  UInt8 fIsMixable = 0;
  UInt32 fDriverTag = 0;
};

constexpr UInt32 kIOAudioStreamSampleFormatLinearPCM = 'lpcm';
constexpr UInt32 kIOAudioStreamNumericRepresentationSignedInt = 'sint';
constexpr UInt8 kIOAudioStreamAlignmentLowByte = 0;
constexpr UInt8 kIOAudioStreamAlignmentHighByte = 1;
constexpr UInt8 kIOAudioStreamByteOrderBigEndian = 0;
constexpr UInt8 kIOAudioStreamByteOrderLittleEndian = 1;

enum IOAudioStreamDirection : UInt32 { kIOAudioStreamDirectionOutput = 0, kIOAudioStreamDirectionInput = 1 };

enum IOAudioEngineState : UInt32 {
  kIOAudioEngineStopped = 0,
  kIOAudioEngineRunning = 1,
  kIOAudioEnginePaused = 2,
  kIOAudioEngineResumed = 3,
};

constexpr UInt32 kIOAudioDeviceTransportType1394 = '1394';

constexpr UInt32 kIOAudioControlTypeSelector = 'slct';
constexpr UInt32 kIOAudioSelectorControlSubTypeClockSource = 'clck';
constexpr UInt32 kIOAudioControlChannelIDAll = 0;

// What an engine tells its clients: its format or rate changed.
constexpr UInt32 kIOAudioEngineChangeNotification = 2;
