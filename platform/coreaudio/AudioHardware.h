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
// through vxo::coreaudio. Not the I/O procedures. Any thread; listeners
// never run under the caller's locks.
#pragma once

#include <memory>
#include <string>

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
  kAudioDevicePropertyChannelNameCFString = 'lchn',   // a CFStringRef of channel 1 on (the caller releases it)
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

typedef OSStatus (*AudioDevicePropertyListenerProc)(AudioDeviceID device, UInt32 channel, Boolean isInput,
                                                    AudioDevicePropertyID property, void* clientData);

// 'dev#' (ioSize: bytes of AudioDeviceID) and 'duid' (ioSize: the translation's size).
OSStatus AudioHardwareGetPropertyInfo(AudioHardwarePropertyID property, UInt32* outSize, Boolean* outWritable);
OSStatus AudioHardwareGetProperty(AudioHardwarePropertyID property, UInt32* ioSize, void* outData);
OSStatus AudioDeviceGetProperty(AudioDeviceID device, UInt32 channel, Boolean isInput,
                                AudioDevicePropertyID property, UInt32* ioSize, void* outData);
// when: ignored (changes take effect now).
OSStatus AudioDeviceSetProperty(AudioDeviceID device, const void* when, UInt32 channel, Boolean isInput,
                                AudioDevicePropertyID property, UInt32 size, const void* data);
// channel and property may be the wildcards.
OSStatus AudioDeviceAddPropertyListener(AudioDeviceID device, UInt32 channel, Boolean isInput,
                                        AudioDevicePropertyID property, AudioDevicePropertyListenerProc proc,
                                        void* clientData);
OSStatus AudioDeviceRemovePropertyListener(AudioDeviceID device, UInt32 channel, Boolean isInput,
                                           AudioDevicePropertyID property, AudioDevicePropertyListenerProc proc);
// Drops every listener and stops the listener thread (calls in progress
// finish first); the layer starts again on its next use.
OSStatus AudioHardwareUnload();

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
};

// The provider's side: publish and withdraw devices, report changes (the
// listeners of the device are then called on the listener thread). A
// device published with the UID of one withdrawn gets that one's ID back.
AudioDeviceID PublishDevice(std::shared_ptr<DeviceBackend> backend);
void WithdrawDevice(AudioDeviceID device);
void NotifyPropertyChanged(AudioDeviceID device, UInt32 channel, Boolean isInput, AudioDevicePropertyID property);
// Waits until every notification reported so far has been delivered.
void FlushNotifications();

}  // namespace vxo::coreaudio
