// Sound Manager stand-in, the part the analyser's output component uses:
// the sound component calls by selector, the Sound Manager's mixer
// component, sound channels and the Sound Input Manager's parameter block.
//
// The mixer keeps the sound played to it (SoundComponentPlaySourceBuffer)
// in order and hands it out in pieces of its output's sample count, in its
// output's format (8 or 16 bits, one or two channels), one piece per
// SoundComponentGetSourceData; it does not resample. 'raw ' sources are
// offset binary, 'twos' two's complement, 16-bit samples in this machine's
// order. A piece stays valid until the next but one GetSourceData.
// The mixer's calls may come from two threads (play from one, fetch from
// another). Results: noErr, the Component Manager's, paramErr.
#pragma once

#include "platform/carbon/Components.h"

typedef UInt32 UnsignedFixed;  // 16.16

struct NumVersion {
  UInt8 majorRev;
  UInt8 minorAndBugRev;
  UInt8 stage;
  UInt8 nonRelRev;
};
NumVersion SndSoundManagerVersion();

constexpr OSType kSoundOutputDeviceType = 'sdev';
constexpr OSType kOffsetBinary = 'raw ';
constexpr OSType kTwosComplement = 'twos';

// Info selectors.
constexpr OSType siNumberChannels = 'chan';
constexpr OSType siChannelAvailable = 'chav';
constexpr OSType siHardwareVolume = 'hvol';
constexpr OSType siSampleRate = 'srat';
constexpr OSType siSampleRateAvailable = 'srav';
constexpr OSType siSampleSize = 'ssiz';
constexpr OSType siSampleSizeAvailable = 'ssav';

enum : OSErr {
  notEnoughHardwareErr = -201,
  badChannel = -205,
  siInvalidSampleSize = -226,
  siUnknownInfoType = -231,
};

// Sound component selectors.
enum : SInt16 {
  kSoundComponentInitOutputDeviceSelect = 1,
  kSoundComponentGetSourceDataSelect = 4,
  kSoundComponentSetOutputSelect = 5,
  kSoundComponentGetInfoSelect = 259,
  kSoundComponentSetInfoSelect = 260,
  kSoundComponentStartSourceSelect = 261,
  kSoundComponentPlaySourceBufferSelect = 264,
};

// The paused flag of PlaySourceBuffer's actions.
constexpr long kSourcePaused = 1;

struct SoundComponentData {
  long flags;
  OSType format;
  short numChannels;
  short sampleSize;  // bits
  UnsignedFixed sampleRate;
  long sampleCount;  // frames
  UInt8* buffer;
  long reserved;
};
typedef SoundComponentData* SoundComponentDataPtr;

struct SoundParamBlock {
  long recordSize;
  SoundComponentData desc;  // the sound to play
  UnsignedFixed rateMultiplier;
  short leftVolume;
  short rightVolume;
  long quality;
  ComponentInstance filter;
  void* moreRtn;
  void* completionRtn;
  long refCon;
  short result;
};
typedef SoundParamBlock* SoundParamBlockPtr;

typedef ComponentInstance SoundSource;

// The answer of a list-valued GetInfo: the count and a new handle of the
// values (the caller disposes of it).
struct SoundInfoList {
  short count;
  Handle infoHandle;
};

// GetInfo writes its answer where infoPtr points; SetInfo passes the value
// itself in infoPtr.
ComponentResult SoundComponentInitOutputDevice(ComponentInstance ti, long actions);
ComponentResult SoundComponentGetInfo(ComponentInstance ti, SoundSource sourceID, OSType selector, void* infoPtr);
ComponentResult SoundComponentSetInfo(ComponentInstance ti, SoundSource sourceID, OSType selector, void* infoPtr);
ComponentResult SoundComponentStartSource(ComponentInstance ti, short count, SoundSource* sources);
ComponentResult SoundComponentPlaySourceBuffer(ComponentInstance ti, SoundSource sourceID, SoundParamBlockPtr pb,
                                               long actions);
// *sourceData: the next piece; its sampleCount is 0 when nothing is left.
ComponentResult SoundComponentGetSourceData(ComponentInstance ti, SoundComponentDataPtr* sourceData);
ComponentResult SoundComponentSetOutput(ComponentInstance ti, SoundComponentDataPtr requested,
                                        SoundComponentDataPtr* actual);

// The Sound Manager's mixer for one output: 8 or 16 bits, 1 or 2
// channels, a sample count of 0 or more (paramErr otherwise; 0 hands out
// nothing).
OSErr OpenMixerSoundComponent(SoundComponentDataPtr outputDescription, long outputFlags,
                              ComponentInstance* mixerComponent);
OSErr CloseMixerSoundComponent(ComponentInstance mixerComponent);

// ---- sound channels

struct SndChannel;
typedef SndChannel* SndChannelPtr;
OSErr SndNewChannel(SndChannelPtr* chan, short synth, long init, void* userRoutine);
// badChannel for none.
OSErr SndDisposeChannel(SndChannelPtr chan, Boolean quietNow);

// ---- Sound Input Manager

struct SPB;
typedef void (*SICompletionUPP)(SPB* inParamPtr);
typedef void (*SIInterruptUPP)(SPB* inParamPtr, Ptr dataBuffer, short peakAmplitude, long sampleSize);

// The parameter block of a recording.
struct SPB {
  long inRefNum;
  unsigned long count;
  unsigned long milliseconds;
  unsigned long bufferLength;
  Ptr bufferPtr;
  SICompletionUPP completionRoutine;
  SIInterruptUPP interruptRoutine;
  long userLong;
  OSErr error;
  long unused1;
};
