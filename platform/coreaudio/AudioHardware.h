// The audio hardware layer the console calls: the device list, a device
// found by its UID ('duid' with an AudioValueTranslation), device
// properties per section and channel ('sfmt' the 40-byte stream format,
// 'csrc' the clock-source selector, the name, the streams and the channel
// names) and property listeners, called on a thread of the layer's own.
// A device stands for each active engine of the kernel's audio family (the
// driver's): its UID is the engine's global ID, 'sfmt' reaches the
// engine's format change (its result is the caller's) and 'csrc' its
// clock selector; the engine's changes and the selections its hardware
// makes are told to the listeners. A device that goes and comes back with
// its UID keeps its ID and listeners. Tests publish devices of their own
// through vxo::coreaudio.
//
// I/O: a started device runs an I/O thread of its own on the platform
// clock, one cycle every buffer ('fsiz' frames, 512 until set): it reads
// the cycle's input from its provider and calls each started I/O procedure
// with one mono buffer per stream (those its 'suse' switched off have no
// data), then hands the cycle's output (zeroed before the procedures, which
// share it) to its provider. Its sample time counts the frames of its box's clock, the
// nominal-rate frames of the shared clock since host time 0, so that
// devices at one rate agree; its cycles begin at multiples of the buffer
// size. Host time is the clock's nanoseconds. A processor overload (a
// cycle whose procedures ran longer than its buffer lasts) is told to the
// 'over' listeners. Any thread; listeners never run under the caller's
// locks; an I/O procedure stopped or removed is not called again once the
// call returns.
#pragma once

#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/core/CoreTypes.h"

typedef UInt32 AudioObjectID;
typedef AudioObjectID AudioDeviceID;
typedef UInt32 AudioHardwarePropertyID;
typedef UInt32 AudioDevicePropertyID;
typedef AudioObjectID AudioStreamID;

constexpr AudioDeviceID kAudioDeviceUnknown = 0;

enum : AudioHardwarePropertyID {
  kAudioHardwarePropertyDevices = 'dev#',
  kAudioHardwarePropertyDeviceForUID = 'duid',
};
enum : AudioDevicePropertyID {
  kAudioDevicePropertyDeviceUID = 'uid ',
  kAudioDevicePropertyStreamFormat = 'sfmt',
  kAudioDevicePropertyClockSource = 'csrc',
  kAudioDevicePropertyDeviceName = 'name',            // a C string, at most ioSize bytes with its terminator
  kAudioDevicePropertyStreams = 'stm#',               // the section's AudioStreamIDs
  kAudioObjectPropertyName = 'lnam',                  // a CFStringRef (the caller releases it); also of a stream
  kAudioDevicePropertyAvailableNominalSampleRates = 'nsr#',  // AudioValueRanges
  kAudioDevicePropertyBufferFrameSizeRange = 'fsz#',  // one AudioValueRange
  kAudioDevicePropertyChannelNameCFString = 'lchn',   // a CFStringRef of channel 1 on (the caller releases it)
  kAudioDevicePropertyBufferFrameSize = 'fsiz',      // UInt32 frames
  kAudioDevicePropertyIOProcStreamUsage = 'suse',     // AudioHardwareIOProcStreamUsage (mIOProc set by the caller)
  kAudioDevicePropertyStreamConfiguration = 'slay',   // AudioBufferList: one buffer a stream, its channels interleaved
  kAudioDevicePropertyNominalSampleRate = 'nsrt',     // Float64
  kAudioDevicePropertyActualSampleRate = 'asrt',      // Float64, while running
  kAudioDevicePropertyLatency = 'ltnc',               // UInt32 frames of the section
  kAudioDevicePropertySafetyOffset = 'saft',          // UInt32 frames of the section
  kAudioDeviceProcessorOverload = 'over',             // told only (channel 0, output side)
  kAudioPropertyWildcardPropertyID = '****',
};
constexpr UInt32 kAudioPropertyWildcardChannel = 0xFFFFFFFF;
constexpr UInt32 kAudioFormatLinearPCM = 'lpcm';

// Results.
enum : OSStatus {
  kAudioHardwareNoError = 0,
  kAudioHardwareUnknownPropertyError = 'who?',
  kAudioHardwareBadPropertySizeError = '!siz',
  kAudioHardwareBadDeviceError = '!dev',
  kAudioHardwareIllegalOperationError = 'nope',
  kAudioDeviceUnsupportedFormatError = '!dat',
  kAudioHardwareNotRunningError = 'stop',
  kAudioHardwareUnspecifiedError = 'what',
};

// 'duid': in, a CFStringRef (the UID); out, the AudioDeviceID (unknown when none).
struct AudioValueTranslation {
  void* mInputData;
  UInt32 mInputDataSize;
  void* mOutputData;
  UInt32 mOutputDataSize;
};

// 'sfmt': 40 bytes, five 32-bit fields after the 64-bit rate, one reserved.
struct AudioStreamBasicDescription {
  Float64 mSampleRate;
  UInt32 mFormatID;
  UInt32 mFormatFlags;
  UInt32 mBytesPerPacket;
  UInt32 mFramesPerPacket;
  UInt32 mBytesPerFrame;
  UInt32 mChannelsPerFrame;
  UInt32 mBitsPerChannel;
  UInt32 mReserved;
};
static_assert(sizeof(AudioStreamBasicDescription) == 40);

// A time on a device's time line. Flags tell which fields hold.
struct AudioTimeStamp {
  Float64 mSampleTime;
  UInt64 mHostTime;
  Float64 mRateScalar;
  UInt64 mWordClockTime;
  UInt32 mFlags;
  UInt32 mReserved;
};
enum : UInt32 {
  kAudioTimeStampSampleTimeValid = 1,
  kAudioTimeStampHostTimeValid = 2,
  kAudioTimeStampRateScalarValid = 4,
};

struct AudioValueRange {
  Float64 mMinimum;
  Float64 mMaximum;
};

struct AudioBuffer {
  UInt32 mNumberChannels;
  UInt32 mDataByteSize;
  void* mData;
};
// mNumberBuffers buffers follow one another (the list is allocated to fit).
struct AudioBufferList {
  UInt32 mNumberBuffers;
  AudioBuffer mBuffers[1];
};
constexpr UInt32 AudioBufferListSize(UInt32 buffers) {
  return UInt32(sizeof(AudioBufferList) + (buffers > 0 ? buffers - 1 : 0) * sizeof(AudioBuffer));
}

// mNumberStreams flags follow one another.
struct AudioHardwareIOProcStreamUsage {
  void* mIOProc;
  UInt32 mNumberStreams;
  UInt32 mStreamIsOn[1];
};
constexpr UInt32 AudioStreamUsageSize(UInt32 streams) {
  return UInt32(sizeof(AudioHardwareIOProcStreamUsage) + (streams > 0 ? streams - 1 : 0) * sizeof(UInt32));
}

typedef OSStatus (*AudioDeviceIOProc)(AudioDeviceID device, const AudioTimeStamp* now, const AudioBufferList* inputData,
                                      const AudioTimeStamp* inputTime, AudioBufferList* outputData,
                                      const AudioTimeStamp* outputTime, void* clientData);

typedef OSStatus (*AudioDevicePropertyListenerProc)(AudioDeviceID device, UInt32 channel, Boolean isInput,
                                                    AudioDevicePropertyID property, void* clientData);

// 'dev#' (ioSize: bytes of AudioDeviceID) and 'duid' (ioSize: the translation's size).
OSStatus AudioHardwareGetPropertyInfo(AudioHardwarePropertyID property, UInt32* outSize, Boolean* outWritable);
OSStatus AudioHardwareGetProperty(AudioHardwarePropertyID property, UInt32* ioSize, void* outData);
OSStatus AudioDeviceGetProperty(AudioDeviceID device, UInt32 channel, Boolean isInput,
                                AudioDevicePropertyID property, UInt32* ioSize, void* outData);
// The size a get of the property needs, and whether it can be set.
OSStatus AudioDeviceGetPropertyInfo(AudioDeviceID device, UInt32 channel, Boolean isInput,
                                    AudioDevicePropertyID property, UInt32* outSize, Boolean* outWritable);
// when: ignored (changes take effect now).
OSStatus AudioDeviceSetProperty(AudioDeviceID device, const void* when, UInt32 channel, Boolean isInput,
                                AudioDevicePropertyID property, UInt32 size, const void* data);
// A stream of a device ('stm#'): its name 'lnam'.
OSStatus AudioStreamGetProperty(AudioStreamID stream, UInt32 channel, AudioDevicePropertyID property, UInt32* ioSize,
                                void* outData);
// channel and property may be the wildcards.
OSStatus AudioDeviceAddPropertyListener(AudioDeviceID device, UInt32 channel, Boolean isInput,
                                        AudioDevicePropertyID property, AudioDevicePropertyListenerProc proc,
                                        void* clientData);
OSStatus AudioDeviceRemovePropertyListener(AudioDeviceID device, UInt32 channel, Boolean isInput,
                                           AudioDevicePropertyID property, AudioDevicePropertyListenerProc proc);
// Drops every listener and stops the listener thread (calls in progress
// finish first); the layer starts again on its next use. I/O procedures
// stay with their devices.
OSStatus AudioHardwareUnload();

// An I/O procedure of the device, with its client data; a procedure added
// again keeps its first client data. Its stream usage starts all on.
OSStatus AudioDeviceAddIOProc(AudioDeviceID device, AudioDeviceIOProc proc, void* clientData);
// Stops it first.
OSStatus AudioDeviceRemoveIOProc(AudioDeviceID device, AudioDeviceIOProc proc);
// proc null: the device runs without a procedure of this caller. The
// device runs while it or one of its procedures is started; the first
// start starts its provider's I/O (whose failure is the result).
OSStatus AudioDeviceStart(AudioDeviceID device, AudioDeviceIOProc proc);
OSStatus AudioDeviceStop(AudioDeviceID device, AudioDeviceIOProc proc);
// Host time to sample time and back: outTime's flags ask which fields to
// fill (sample and host time; the rate scalar is 1). A stopped device
// answers kAudioHardwareNotRunningError.
OSStatus AudioDeviceTranslateTime(AudioDeviceID device, const AudioTimeStamp* inTime, AudioTimeStamp* outTime);
OSStatus AudioDeviceGetCurrentTime(AudioDeviceID device, AudioTimeStamp* outTime);

// Host time: the platform clock's nanoseconds.
UInt64 AudioGetCurrentHostTime();
UInt64 AudioConvertHostTimeToNanos(UInt64 hostTime);
UInt64 AudioConvertNanosToHostTime(UInt64 nanos);
// The time since start-up in host-time units.
typedef UInt64 AbsoluteTime;
AbsoluteTime UpTime();

namespace vxo::coreaudio {

// What a provider implements for each device it publishes. Called without
// the layer's lock held, from any thread.
class DeviceBackend {
 public:
  virtual ~DeviceBackend() = default;
  virtual std::string UID() const = 0;
  virtual UInt32 Channels(Boolean isInput) const = 0;
  virtual OSStatus GetStreamFormat(AudioStreamBasicDescription* format) = 0;
  virtual OSStatus SetStreamFormat(const AudioStreamBasicDescription& format) = 0;
  virtual OSStatus GetClockSource(UInt32* source) = 0;
  virtual OSStatus SetClockSource(UInt32 source) = 0;
  virtual std::string Name() const { return {}; }
  // Channel from 1; empty: no name.
  virtual std::string ChannelName(Boolean isInput, UInt32 channel) const {
    (void)isInput;
    (void)channel;
    return {};
  }
  // The channels of each stream of the section (their sum is Channels);
  // empty: one mono stream a channel.
  virtual std::vector<UInt32> StreamLayout(Boolean isInput) const {
    (void)isInput;
    return {};
  }
  // Stream from 0; empty: no name.
  virtual std::string StreamName(Boolean isInput, UInt32 stream) const {
    (void)isInput;
    (void)stream;
    return {};
  }
  // The nominal rates the device can run at, and the buffer sizes 'fsiz'
  // takes (frames).
  virtual std::vector<AudioValueRange> NominalRates() const;
  virtual AudioValueRange BufferFrameSizeRange() const { return {16, 8192}; }
  // The section's latency and safety offset (frames at the current rate).
  virtual UInt32 Latency(Boolean isInput) {
    (void)isInput;
    return 0;
  }
  virtual UInt32 SafetyOffset(Boolean isInput) {
    (void)isInput;
    return 0;
  }
  // The provider's clock. Without one of its own (the default) the device
  // runs on host time at its nominal rate. With one, its latest time stamp:
  // a box frame and the host time at which it passed, and a number that
  // changes when its time line starts anew; false while it has none yet.
  // The device's cycles then follow its stamps, beginning at the first.
  virtual bool HasOwnClock() const { return false; }
  // A clock of its own that numbers its frames on host time at the
  // nominal rate (frame f passes near host time f / rate): until its first
  // stamp the device runs on that line, which also drives a provider
  // that places its stamps from the cycles' input.
  virtual bool NominalLineUntilStamped() const { return false; }
  virtual bool ZeroTimeStamp(UInt64* frame, UInt64* hostTime, UInt64* seed) {
    (void)frame;
    (void)hostTime;
    (void)seed;
    return false;
  }
  // The I/O: started with the device's first start, stopped with its last
  // stop; between them the device's I/O thread reads each cycle's input:
  // frames of the box's clock from frame on, into one float buffer of
  // frames samples per input channel (count of them). Silence by default.
  virtual OSStatus StartIO() { return kAudioHardwareNoError; }
  virtual void StopIO() {}
  virtual void ReadInput(UInt64 frame, UInt32 frames, Float32* const* channels, UInt32 count);
  // Each cycle's output, after the procedures: frames of the box's clock
  // from frame on (the output time stamp's), one float buffer of frames
  // samples per output channel (count of them). Dropped by default.
  virtual void WriteOutput(UInt64 frame, UInt32 frames, const Float32* const* channels, UInt32 count) {
    (void)frame;
    (void)frames;
    (void)channels;
    (void)count;
  }
};

// The provider's side: publish and withdraw devices, report changes (the
// listeners of the device are then called on the listener thread). A
// device published with the UID of one withdrawn gets that one's ID back.
AudioDeviceID PublishDevice(std::shared_ptr<DeviceBackend> backend);
void WithdrawDevice(AudioDeviceID device);
void NotifyPropertyChanged(AudioDeviceID device, UInt32 channel, Boolean isInput, AudioDevicePropertyID property);
// Waits until every notification reported so far has been delivered.
void FlushNotifications();

// Test hooks of a device's I/O (no effect on an unknown device). Each
// holds until changed; a device published anew starts without them.
// Every cycle delivers this many frames whatever 'fsiz' says (0: 'fsiz').
void SetIOBufferFrames(AudioDeviceID device, UInt32 frames);
// The device's sample time runs this many frames ahead of its box's clock
// (set before the device starts).
void SetSampleTimeOffset(AudioDeviceID device, SInt64 frames);
// The next cycle comes frames later and starts frames later on the time
// line: the frames between are lost, as in a dropout.
void InjectSampleTimeJump(AudioDeviceID device, UInt64 frames);
// The 'over' listeners are told at the next cycle.
void InjectOverload(AudioDeviceID device);
// A stalled device makes no cycles; let go, it goes on from the cycle the
// clock has reached (the cycles between are skipped, a jump).
void StallDevice(AudioDeviceID device, bool stalled);
// Input channel channel (from 0) reads samples[i] at box frame
// firstFrame + i, and silence outside them (empty: its provider again).
void FeedInputChannel(AudioDeviceID device, UInt32 channel, std::vector<Float32> samples, UInt64 firstFrame);
// On: the procedures get one interleaved output buffer of every output
// channel in place of one buffer per channel.
void SetInterleavedOutput(AudioDeviceID device, bool interleaved);
// On: the device's current time (AudioDeviceGetCurrentTime) stays where
// it is now, as a time line that has not moved yet.
void FreezeCurrentTime(AudioDeviceID device, bool frozen);
// Waits (at most timeoutNanos of real time) until every running device
// that is not stalled has made every cycle the clock has reached; false on
// time-out.
bool WaitForIOCycles(uint64_t timeoutNanos = 60ull * 1000000000ull);
// Cycles the device has made since it was published.
UInt64 DeviceCycleCount(AudioDeviceID device);

}  // namespace vxo::coreaudio
