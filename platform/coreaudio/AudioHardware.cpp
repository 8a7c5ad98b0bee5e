/*
 * Keeps the process's table of audio devices and answers the client calls on them from three
 * sources: the device's backend, its I/O object and the table itself. A device call looks its
 * entry up under one mutex, takes a shared pointer out and does its work with the mutex released,
 * so that backends and procedures may call back into the layer. Changes go through a queue that
 * one listener thread, started with the first listener, hands out in order. Withdrawing a device
 * empties its entry but keeps the ID and the listeners, and publishing the same UID again fills
 * that entry anew. An unload drops listeners and queued changes and leaves the devices published.
 */
#include "platform/coreaudio/AudioHardware.h"

#include <algorithm>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <deque>
#include <map>
#include <mutex>
#include <thread>
#include <vector>

#include "platform/cf/CFString.h"
#include "platform/core/Clock.h"
#include "platform/coreaudio/AudioDeviceIO.h"
#include "platform/coreaudio/AudioHardwareEngines.h"

namespace {

// Channel and property may be wildcards, which Matches resolves at delivery. Removal compares
// these fields literally and leaves the client data out.
struct Listener {
  UInt32 channel;
  Boolean isInput;
  AudioDevicePropertyID property;
  AudioDevicePropertyListenerProc proc;
  void* clientData;
};

// An entry is never erased once made. The backend and the I/O object are set together and cleared
// together, and the stream lists are empty while both are null.
struct Device {
  std::shared_ptr<vxo::coreaudio::DeviceBackend> backend;  // null while withdrawn
  std::string uid;
  std::vector<Listener> listeners;
  std::vector<AudioStreamID> streams[2];  // output, input
  std::shared_ptr<vxo::coreaudio::detail::DeviceIO> io;  // null while withdrawn
};

// One queued notification. It holds the device's ID and no pointer, so a device withdrawn before
// delivery does no harm to the queue.
struct Change {
  AudioDeviceID device;
  UInt32 channel;
  Boolean isInput;
  AudioDevicePropertyID property;
};

// The mutex guards every other field. It is not recursive, so nothing that may come back into the
// layer, such as a listener, is called while it is held.
struct Hardware {
  std::mutex mutex;
  // Shared by the listener thread, which waits for work, and by FlushNotifications, which waits
  // for the delivered count. With two kinds of waiter, notify_all is needed: notify_one could wake
  // the wrong one.
  std::condition_variable changed;
  std::map<AudioDeviceID, Device> devices;
  // Devices and streams draw from this one counter, so a stream ID never equals a device ID.
  // Numbers are not handed out again; a returning device keeps its ID but gets new stream IDs.
  AudioDeviceID nextID = 1;
  std::deque<Change> queue;
  // Running totals of changes queued and changes done with. Their difference is the queue's length
  // plus the one change the thread may be delivering.
  UInt64 posted = 0, delivered = 0;
  std::thread thread;
  bool stopping = false;
  // A process that never unloads still ends its listener thread cleanly.
  ~Hardware() {
    {
      std::lock_guard lock(mutex);
      stopping = true;
      queue.clear();
      changed.notify_all();
    }
    if (thread.joinable()) thread.join();
  }
};

// Never destroyed: devices are withdrawn by objects that can outlive any
// static of this file when the program exits (an assertion's exit).
Hardware& HW() {
  static Hardware* hw = new Hardware;
  return *hw;
}

// The client side's calls follow the kernel's engines from the first on.
void Start() {
  // Callers that arrive while the first is still inside FollowEngines wait until it has finished.
  // Start is called before the table's mutex is taken, so that devices can be published from
  // within it.
  static std::once_flag once;
  std::call_once(once, vxo::coreaudio::detail::FollowEngines);
}

// The nominal rate is the format's: a listener of the rate hears of a new
// format as a change of the rate.
bool Matches(const Listener& l, const Change& c) {
  // This works one way only: a format change reaches listeners of the rate, but a change posted as
  // the rate does not reach listeners of the format. The section has no wildcard and must be
  // equal.
  const bool rate = l.property == kAudioDevicePropertyNominalSampleRate && c.property == kAudioDevicePropertyStreamFormat;
  return (l.property == kAudioPropertyWildcardPropertyID || l.property == c.property || rate) &&
         (l.channel == kAudioPropertyWildcardChannel || l.channel == c.channel) && l.isInput == c.isInput;
}

// The listener thread: delivers changes in order, calling each listener
// without the lock so that it may call back into the layer.
void Run() {
  Hardware& hw = HW();
  std::unique_lock lock(hw.mutex);
  for (;;) {
    hw.changed.wait(lock, [&] { return hw.stopping || !hw.queue.empty(); });
    if (hw.queue.empty()) return;  // stopping with nothing left
    const Change c = hw.queue.front();
    hw.queue.pop_front();
    // The matching listeners are copied while the mutex is held, so a listener may add or remove
    // listeners during its call. What it alters counts from the next change on.
    std::vector<Listener> calls;
    auto it = hw.devices.find(c.device);
    if (it != hw.devices.end()) {
      for (const Listener& l : it->second.listeners) {
        if (Matches(l, c)) calls.push_back(l);
      }
    }
    lock.unlock();
    for (const Listener& l : calls) {
      // A listener of the rate is told the rate even when the change was posted as a format
      // change. A wildcard listener is told the property as it was posted.
      const AudioDevicePropertyID told = l.property == kAudioDevicePropertyNominalSampleRate ? l.property : c.property;
      l.proc(c.device, c.channel, c.isInput, told, l.clientData);
    }
    lock.lock();
    // Counted only after the last listener has returned, so FlushNotifications cannot return while
    // a call it waits for is still running.
    hw.delivered++;
    hw.changed.notify_all();
  }
}

// Null for an unknown device and for a withdrawn one. The returned pointer keeps the backend alive
// for the caller even if the device is withdrawn meanwhile.
std::shared_ptr<vxo::coreaudio::DeviceBackend> BackendOf(AudioDeviceID device) {
  Start();
  Hardware& hw = HW();
  std::lock_guard lock(hw.mutex);
  auto it = hw.devices.find(device);
  return it == hw.devices.end() ? nullptr : it->second.backend;
}

// Looked up apart from BackendOf, so a device withdrawn between the two calls can give a backend
// and then no I/O object. Callers that need both check both.
std::shared_ptr<vxo::coreaudio::detail::DeviceIO> IOOf(AudioDeviceID device) {
  Start();
  Hardware& hw = HW();
  std::lock_guard lock(hw.mutex);
  auto it = hw.devices.find(device);
  return it == hw.devices.end() ? nullptr : it->second.io;
}

// Every device's I/O, for the waits of the tests.
std::vector<std::shared_ptr<vxo::coreaudio::detail::DeviceIO>> AllIO() {
  Hardware& hw = HW();
  std::lock_guard lock(hw.mutex);
  std::vector<std::shared_ptr<vxo::coreaudio::detail::DeviceIO>> all;
  for (auto& [id, d] : hw.devices) {
    if (d.io) all.push_back(d.io);
  }
  return all;
}

// The streams' channel counts of a backend's section: its own layout when
// it adds up to its channels, else one mono stream a channel.
std::vector<UInt32> LayoutOf(const vxo::coreaudio::DeviceBackend& b, Boolean isInput) {
  std::vector<UInt32> layout = b.StreamLayout(isInput);
  UInt32 sum = 0;
  for (UInt32 c : layout) sum += c;
  // For example, ten channels with the layout {2, 8} keep it, while {2, 2} adds up to 4 and is
  // replaced by ten streams of one channel. A section without channels gets no streams.
  if (layout.empty() || sum != b.Channels(isInput)) layout.assign(b.Channels(isInput), 1);
  return layout;
}

// The string is newly created, so whoever receives it has to release it.
CFStringRef CFStringOf(const std::string& text) {
  return CFStringCreateWithCString(nullptr, text.c_str(), kCFStringEncodingUTF8);
}

// A channel of the section, or 0 (the master channel).
bool ValidChannel(vxo::coreaudio::DeviceBackend& b, UInt32 channel, Boolean isInput) {
  return channel <= b.Channels(isInput);
}

}  // namespace

// Either result pointer may be null when the caller does not want that answer. Neither of the two
// properties can be written.
OSStatus AudioHardwareGetPropertyInfo(AudioHardwarePropertyID property, UInt32* outSize, Boolean* outWritable) {
  Start();
  Hardware& hw = HW();
  std::lock_guard lock(hw.mutex);
  UInt32 size;
  if (property == kAudioHardwarePropertyDevices) {
    size = 0;
    // Withdrawn devices stay in the table but are not counted: three entries with one withdrawn
    // give 8 bytes, two IDs of 4 bytes each.
    for (auto& [id, d] : hw.devices) size += d.backend ? sizeof(AudioDeviceID) : 0;
  } else if (property == kAudioHardwarePropertyDeviceForUID) {
    size = sizeof(AudioValueTranslation);
  } else {
    return kAudioHardwareUnknownPropertyError;
  }
  if (outSize) *outSize = size;
  if (outWritable) *outWritable = false;
  return kAudioHardwareNoError;
}

// The device list is cut to the caller's buffer, while the search by UID takes a translation
// record of exactly the right size.
OSStatus AudioHardwareGetProperty(AudioHardwarePropertyID property, UInt32* ioSize, void* outData) {
  if (ioSize == nullptr || outData == nullptr) return kAudioHardwareIllegalOperationError;
  Start();
  Hardware& hw = HW();
  if (property == kAudioHardwarePropertyDevices) {
    std::lock_guard lock(hw.mutex);
    UInt32 n = 0;
    auto* out = static_cast<AudioDeviceID*>(outData);
    for (auto& [id, d] : hw.devices) {
      if (!d.backend) continue;
      // Only whole IDs are written. With 10 bytes, two IDs fit and a third would need 12, so the
      // loop ends and the size handed back is 8.
      if ((n + 1) * sizeof(AudioDeviceID) > *ioSize) break;
      out[n++] = id;
    }
    *ioSize = n * sizeof(AudioDeviceID);
    return kAudioHardwareNoError;
  }
  if (property != kAudioHardwarePropertyDeviceForUID) return kAudioHardwareUnknownPropertyError;
  if (*ioSize != sizeof(AudioValueTranslation)) return kAudioHardwareBadPropertySizeError;
  auto* t = static_cast<AudioValueTranslation*>(outData);
  if (t->mInputData == nullptr || t->mInputDataSize != sizeof(CFStringRef) || t->mOutputData == nullptr ||
      t->mOutputDataSize != sizeof(AudioDeviceID)) {
    return kAudioHardwareBadPropertySizeError;
  }
  CFStringRef uid = *static_cast<CFStringRef*>(t->mInputData);
  if (uid == nullptr) return kAudioHardwareIllegalOperationError;
  const std::string text = vxo::cf::UTF8Of(uid);
  // Backends are asked for their UIDs after the mutex is released, so the candidates are copied
  // first. The shared pointers keep them alive through the search.
  std::vector<std::pair<AudioDeviceID, std::shared_ptr<vxo::coreaudio::DeviceBackend>>> all;
  {
    std::lock_guard lock(hw.mutex);
    for (auto& [id, d] : hw.devices) {
      if (d.backend) all.emplace_back(id, d.backend);
    }
  }
  // A UID nobody has is not an error: the caller gets kAudioDeviceUnknown with a result of no
  // error, and has to check the ID.
  AudioDeviceID found = kAudioDeviceUnknown;
  for (auto& [id, b] : all) {
    if (b->UID() == text) {
      found = id;
      break;
    }
  }
  *static_cast<AudioDeviceID*>(t->mOutputData) = found;
  return kAudioHardwareNoError;
}

// Single values need the exact size in ioSize. Lists of rates and streams are cut to the whole
// entries that fit, and ioSize becomes the bytes written. The device's name and the stream
// configuration must fit completely or the call fails.
OSStatus AudioDeviceGetProperty(AudioDeviceID device, UInt32 channel, Boolean isInput,
                                AudioDevicePropertyID property, UInt32* ioSize, void* outData) {
  auto b = BackendOf(device);
  if (!b) return kAudioHardwareBadDeviceError;
  if (ioSize == nullptr || outData == nullptr) return kAudioHardwareIllegalOperationError;
  if (!ValidChannel(*b, channel, isInput)) return kAudioHardwareIllegalOperationError;
  switch (property) {
    case kAudioDevicePropertyStreamFormat:
      if (*ioSize != sizeof(AudioStreamBasicDescription)) return kAudioHardwareBadPropertySizeError;
      return b->GetStreamFormat(static_cast<AudioStreamBasicDescription*>(outData));
    case kAudioDevicePropertyClockSource:
      if (*ioSize != sizeof(UInt32)) return kAudioHardwareBadPropertySizeError;
      return b->GetClockSource(static_cast<UInt32*>(outData));
    case kAudioDevicePropertyDeviceUID: {
      if (*ioSize != sizeof(CFStringRef)) return kAudioHardwareBadPropertySizeError;
      // The caller releases the string.
      *static_cast<CFStringRef*>(outData) = CFStringCreateWithCString(nullptr, b->UID().c_str(), kCFStringEncodingUTF8);
      return kAudioHardwareNoError;
    }
    case kAudioDevicePropertyDeviceName: {
      const std::string name = b->Name();
      // The terminating zero counts: a name of 3 bytes needs a buffer of 4. A larger buffer is
      // accepted, and ioSize becomes the bytes used.
      if (*ioSize < name.size() + 1) return kAudioHardwareBadPropertySizeError;
      std::memcpy(outData, name.c_str(), name.size() + 1);
      *ioSize = UInt32(name.size() + 1);
      return kAudioHardwareNoError;
    }
    // The same name as above but as a new string object, which the caller releases.
    case kAudioObjectPropertyName: {
      if (*ioSize != sizeof(CFStringRef)) return kAudioHardwareBadPropertySizeError;
      *static_cast<CFStringRef*>(outData) = CFStringOf(b->Name());
      return kAudioHardwareNoError;
    }
    case kAudioDevicePropertyAvailableNominalSampleRates: {
      const std::vector<AudioValueRange> rates = b->NominalRates();
      // A rate range takes 16 bytes, so a buffer of 40 bytes gets two ranges and ioSize becomes
      // 32. A buffer too small for one range gets none, still without an error.
      const UInt32 n = std::min<UInt32>(UInt32(rates.size()), *ioSize / sizeof(AudioValueRange));
      std::memcpy(outData, rates.data(), n * sizeof(AudioValueRange));
      *ioSize = n * sizeof(AudioValueRange);
      return kAudioHardwareNoError;
    }
    case kAudioDevicePropertyBufferFrameSizeRange: {
      if (*ioSize != sizeof(AudioValueRange)) return kAudioHardwareBadPropertySizeError;
      *static_cast<AudioValueRange*>(outData) = b->BufferFrameSizeRange();
      return kAudioHardwareNoError;
    }
    case kAudioDevicePropertyLatency:
    case kAudioDevicePropertySafetyOffset:
      if (*ioSize != sizeof(UInt32)) return kAudioHardwareBadPropertySizeError;
      *static_cast<UInt32*>(outData) =
          property == kAudioDevicePropertyLatency ? b->Latency(isInput) : b->SafetyOffset(isInput);
      return kAudioHardwareNoError;
    case kAudioDevicePropertyChannelNameCFString: {
      if (*ioSize != sizeof(CFStringRef)) return kAudioHardwareBadPropertySizeError;
      // ValidChannel lets the master channel 0 through, but names exist only for the channels
      // counted from 1.
      if (channel == 0) return kAudioHardwareIllegalOperationError;
      *static_cast<CFStringRef*>(outData) =
          CFStringCreateWithCString(nullptr, b->ChannelName(isInput, channel).c_str(), kCFStringEncodingUTF8);
      return kAudioHardwareNoError;
    }
    case kAudioDevicePropertyStreams: {
      // The stream IDs live in the table and not in the I/O object, hence the second lookup. If
      // the device was withdrawn since the first, its lists are empty and the answer is 0 bytes.
      std::vector<AudioStreamID> streams;
      {
        Hardware& hw = HW();
        std::lock_guard lock(hw.mutex);
        auto it = hw.devices.find(device);
        if (it != hw.devices.end()) streams = it->second.streams[isInput ? 1 : 0];
      }
      const UInt32 n = std::min<UInt32>(UInt32(streams.size()), *ioSize / sizeof(AudioStreamID));
      std::memcpy(outData, streams.data(), n * sizeof(AudioStreamID));
      *ioSize = n * sizeof(AudioStreamID);
      return kAudioHardwareNoError;
    }
    case kAudioDevicePropertyBufferFrameSize:
    case kAudioDevicePropertyIOProcStreamUsage:
    case kAudioDevicePropertyStreamConfiguration:
    case kAudioDevicePropertyActualSampleRate: {
      // These four depend on the I/O object. The device may have been withdrawn since its backend
      // was found, so the pointer is checked again.
      auto io = IOOf(device);
      if (!io) return kAudioHardwareBadDeviceError;
      if (property == kAudioDevicePropertyIOProcStreamUsage) {
        // The caller's record is input as well as output: its mIOProc says whose usage is asked
        // for.
        return io->GetUsage(static_cast<AudioHardwareIOProcStreamUsage*>(outData), *ioSize, isInput);
      }
      if (property == kAudioDevicePropertyStreamConfiguration) {
        const UInt32 n = io->Streams(isInput);
        // Unlike the plain lists this one is never cut, because mNumberBuffers must agree with the
        // entries that follow it.
        if (*ioSize < AudioBufferListSize(n)) return kAudioHardwareBadPropertySizeError;
        auto* list = static_cast<AudioBufferList*>(outData);
        list->mNumberBuffers = n;
        for (UInt32 i = 0; i < n; i++) {
          const UInt32 channels = io->StreamChannels(isInput, i);
          // The byte size covers one cycle's buffer: 512 frames of a stream of 2 channels make 512
          // * 2 * 4 = 4096 bytes. The data pointer is null because only the layout is described.
          list->mBuffers[i] = {channels, io->BufferFrames() * channels * UInt32(sizeof(Float32)), nullptr};
        }
        *ioSize = AudioBufferListSize(n);
        return kAudioHardwareNoError;
      }
      if (property == kAudioDevicePropertyBufferFrameSize) {
        if (*ioSize != sizeof(UInt32)) return kAudioHardwareBadPropertySizeError;
        *static_cast<UInt32*>(outData) = io->BufferFrames();
        return kAudioHardwareNoError;
      }
      if (*ioSize != sizeof(Float64)) return kAudioHardwareBadPropertySizeError;
      // A rate of 0 stands for a stopped device and is turned into an error, so a client never
      // divides by it. The nominal rate below can be read while stopped.
      const Float64 rate = io->RunningRate();
      if (rate == 0) return kAudioHardwareNotRunningError;
      *static_cast<Float64*>(outData) = rate;
      return kAudioHardwareNoError;
    }
    case kAudioDevicePropertyNominalSampleRate: {
      if (*ioSize != sizeof(Float64)) return kAudioHardwareBadPropertySizeError;
      AudioStreamBasicDescription format;
      const OSStatus result = b->GetStreamFormat(&format);
      // On a failure the caller's value is left untouched, since the local format may not have
      // been filled in.
      if (result == kAudioHardwareNoError) *static_cast<Float64*>(outData) = format.mSampleRate;
      return result;
    }
    default:
      return kAudioHardwareUnknownPropertyError;
  }
}

// The sizes must agree with what AudioDeviceGetProperty accepts or fills, as clients allocate by
// them. A property added to one switch needs its case in the other.
OSStatus AudioDeviceGetPropertyInfo(AudioDeviceID device, UInt32 channel, Boolean isInput,
                                    AudioDevicePropertyID property, UInt32* outSize, Boolean* outWritable) {
  auto b = BackendOf(device);
  auto io = IOOf(device);
  if (!b || !io) return kAudioHardwareBadDeviceError;
  if (!ValidChannel(*b, channel, isInput)) return kAudioHardwareIllegalOperationError;
  UInt32 size = 0;
  bool writable = false;
  switch (property) {
    case kAudioDevicePropertyStreamFormat: size = sizeof(AudioStreamBasicDescription), writable = true; break;
    case kAudioDevicePropertyClockSource: size = sizeof(UInt32), writable = true; break;
    case kAudioDevicePropertyDeviceUID:
    case kAudioDevicePropertyChannelNameCFString:
    case kAudioObjectPropertyName: size = sizeof(CFStringRef); break;
    case kAudioDevicePropertyAvailableNominalSampleRates:
      size = UInt32(b->NominalRates().size() * sizeof(AudioValueRange));
      break;
    case kAudioDevicePropertyBufferFrameSizeRange: size = sizeof(AudioValueRange); break;
    case kAudioDevicePropertyLatency:
    case kAudioDevicePropertySafetyOffset: size = sizeof(UInt32); break;
    case kAudioDevicePropertyDeviceName: size = UInt32(b->Name().size() + 1); break;
    // The count comes from the I/O object, built from the same layout as the table's stream IDs,
    // so the two agree.
    case kAudioDevicePropertyStreams: size = io->Streams(isInput) * UInt32(sizeof(AudioStreamID)); break;
    case kAudioDevicePropertyBufferFrameSize: size = sizeof(UInt32), writable = true; break;
    case kAudioDevicePropertyIOProcStreamUsage: size = AudioStreamUsageSize(io->Streams(isInput)), writable = true; break;
    case kAudioDevicePropertyStreamConfiguration: size = AudioBufferListSize(io->Streams(isInput)); break;
    case kAudioDevicePropertyNominalSampleRate: size = sizeof(Float64), writable = true; break;
    case kAudioDevicePropertyActualSampleRate: size = sizeof(Float64); break;
    default: return kAudioHardwareUnknownPropertyError;
  }
  if (outSize) *outSize = size;
  if (outWritable) *outWritable = writable;
  return kAudioHardwareNoError;
}

// The unnamed second parameter is ignored, so a change cannot be scheduled for a later time. The
// data may not be null, whatever the property.
OSStatus AudioDeviceSetProperty(AudioDeviceID device, const void*, UInt32 channel, Boolean isInput,
                                AudioDevicePropertyID property, UInt32 size, const void* data) {
  auto b = BackendOf(device);
  if (!b) return kAudioHardwareBadDeviceError;
  if (data == nullptr) return kAudioHardwareIllegalOperationError;
  if (!ValidChannel(*b, channel, isInput)) return kAudioHardwareIllegalOperationError;
  switch (property) {
    case kAudioDevicePropertyStreamFormat: {
      if (size != sizeof(AudioStreamBasicDescription)) return kAudioHardwareBadPropertySizeError;
      // A success has to go through NotifyPropertyChanged even when nobody listens, because that
      // call also makes the device's I/O take up the new rate.
      const OSStatus result = b->SetStreamFormat(*static_cast<const AudioStreamBasicDescription*>(data));
      // A changed format is told to the device's listeners, whoever set it.
      if (result == kAudioHardwareNoError) vxo::coreaudio::NotifyPropertyChanged(device, 0, true, property);
      return result;
    }
    case kAudioDevicePropertyClockSource: {
      if (size != sizeof(UInt32)) return kAudioHardwareBadPropertySizeError;
      const OSStatus result = b->SetClockSource(*static_cast<const UInt32*>(data));
      if (result == kAudioHardwareNoError) vxo::coreaudio::NotifyPropertyChanged(device, 0, true, property);
      return result;
    }
    case kAudioDevicePropertyNominalSampleRate: {
      if (size != sizeof(Float64)) return kAudioHardwareBadPropertySizeError;
      // The rate is set as a whole format: linear PCM of one channel with 32 bits, hence 4 bytes a
      // frame and one frame a packet.
      const AudioStreamBasicDescription format = {*static_cast<const Float64*>(data), kAudioFormatLinearPCM, 9, 4, 1, 4, 1,
                                                  32, 0};
      // Going through the format's case gives the rate the same notification and I/O update.
      // Matches then turns the format change into a rate change for listeners of the rate.
      return AudioDeviceSetProperty(device, nullptr, 0, true, kAudioDevicePropertyStreamFormat, sizeof format, &format);
    }
    case kAudioDevicePropertyBufferFrameSize:
    case kAudioDevicePropertyIOProcStreamUsage: {
      auto io = IOOf(device);
      if (!io) return kAudioHardwareBadDeviceError;
      if (property == kAudioDevicePropertyIOProcStreamUsage)
        return io->SetUsage(static_cast<const AudioHardwareIOProcStreamUsage*>(data), size, isInput);
      if (size != sizeof(UInt32)) return kAudioHardwareBadPropertySizeError;
      const UInt32 frames = *static_cast<const UInt32*>(data);
      const AudioValueRange range = b->BufferFrameSizeRange();
      // Both ends of the range are allowed. With a range of 64 to 2048, a request for 2048 passes
      // and 2049 is refused, not rounded.
      if (frames < range.mMinimum || frames > range.mMaximum) return kAudioHardwareIllegalOperationError;
      return io->SetBufferFrames(frames);
    }
    default:
      return kAudioHardwareUnknownPropertyError;
  }
}

// A stream ID does not name its device, so all entries are searched. The position found gives the
// section and the index from 0 that the backend wants.
OSStatus AudioStreamGetProperty(AudioStreamID stream, UInt32 channel, AudioDevicePropertyID property, UInt32* ioSize,
                                void* outData) {
  if (ioSize == nullptr || outData == nullptr) return kAudioHardwareIllegalOperationError;
  Start();
  std::shared_ptr<vxo::coreaudio::DeviceBackend> backend;
  Boolean isInput = false;
  UInt32 index = 0;
  {
    Hardware& hw = HW();
    std::lock_guard lock(hw.mutex);
    for (auto& [id, d] : hw.devices) {
      for (int section = 0; section < 2 && !backend; section++) {
        const auto& ids = d.streams[section];
        auto it = std::find(ids.begin(), ids.end(), stream);
        // With input streams {4, 5}, stream 5 gives the input section and index 1. Stream IDs are
        // unique, so the first hit is the only one.
        if (it != ids.end() && d.backend) {
          backend = d.backend;
          isInput = section == 1;
          index = UInt32(it - ids.begin());
        }
      }
    }
  }
  if (!backend) return kAudioHardwareBadDeviceError;
  (void)channel;
  if (property != kAudioObjectPropertyName) return kAudioHardwareUnknownPropertyError;
  if (*ioSize != sizeof(CFStringRef)) return kAudioHardwareBadPropertySizeError;
  *static_cast<CFStringRef*>(outData) = CFStringOf(backend->StreamName(isInput, index));
  return kAudioHardwareNoError;
}

// This and the next three calls hand over to the I/O object with the table's mutex released. The
// local shared pointer keeps that object alive if the device is withdrawn during the call.
OSStatus AudioDeviceAddIOProc(AudioDeviceID device, AudioDeviceIOProc proc, void* clientData) {
  auto io = IOOf(device);
  return io ? io->AddProc(proc, clientData) : kAudioHardwareBadDeviceError;
}

OSStatus AudioDeviceRemoveIOProc(AudioDeviceID device, AudioDeviceIOProc proc) {
  auto io = IOOf(device);
  return io ? io->RemoveProc(proc) : kAudioHardwareBadDeviceError;
}

OSStatus AudioDeviceStart(AudioDeviceID device, AudioDeviceIOProc proc) {
  auto io = IOOf(device);
  return io ? io->Start(proc) : kAudioHardwareBadDeviceError;
}

OSStatus AudioDeviceStop(AudioDeviceID device, AudioDeviceIOProc proc) {
  auto io = IOOf(device);
  return io ? io->Stop(proc) : kAudioHardwareBadDeviceError;
}

// The result is written through a separate pointer, and both are checked for null before the
// device is looked up.
OSStatus AudioDeviceTranslateTime(AudioDeviceID device, const AudioTimeStamp* inTime, AudioTimeStamp* outTime) {
  if (inTime == nullptr || outTime == nullptr) return kAudioHardwareIllegalOperationError;
  auto io = IOOf(device);
  return io ? io->Translate(*inTime, outTime) : kAudioHardwareBadDeviceError;
}

OSStatus AudioDeviceGetCurrentTime(AudioDeviceID device, AudioTimeStamp* outTime) {
  if (outTime == nullptr) return kAudioHardwareIllegalOperationError;
  auto io = IOOf(device);
  return io ? io->CurrentTime(outTime) : kAudioHardwareBadDeviceError;
}

// Host time is counted in nanoseconds here, which is why the two conversions return their argument
// unchanged. A clock with another unit would mean changing both.
UInt64 AudioGetCurrentHostTime() { return vxo::clock::Now(); }
UInt64 AudioConvertHostTimeToNanos(UInt64 hostTime) { return hostTime; }
UInt64 AudioConvertNanosToHostTime(UInt64 nanos) { return nanos; }
AbsoluteTime UpTime() { return vxo::clock::Now(); }

OSStatus AudioDeviceAddPropertyListener(AudioDeviceID device, UInt32 channel, Boolean isInput,
                                        AudioDevicePropertyID property, AudioDevicePropertyListenerProc proc,
                                        void* clientData) {
  if (proc == nullptr) return kAudioHardwareIllegalOperationError;
  Start();
  Hardware& hw = HW();
  std::lock_guard lock(hw.mutex);
  auto it = hw.devices.find(device);
  if (it == hw.devices.end() || !it->second.backend) return kAudioHardwareBadDeviceError;
  // Nothing is checked for duplicates: a listener added twice is called twice for each matching
  // change. The property is not checked against the known ones either.
  it->second.listeners.push_back({channel, isInput, property, proc, clientData});
  // The thread is started by the first listener, and again by the first one after an unload. Run
  // begins by locking the mutex held here, so it cannot look at the table before this call is
  // done.
  if (!hw.thread.joinable()) {
    hw.stopping = false;
    hw.thread = std::thread(Run);
  }
  return kAudioHardwareNoError;
}

OSStatus AudioDeviceRemovePropertyListener(AudioDeviceID device, UInt32 channel, Boolean isInput,
                                           AudioDevicePropertyID property, AudioDevicePropertyListenerProc proc) {
  Hardware& hw = HW();
  std::lock_guard lock(hw.mutex);
  auto it = hw.devices.find(device);
  if (it == hw.devices.end()) return kAudioHardwareBadDeviceError;
  auto& ls = it->second.listeners;
  // Removes every entry that agrees in all four fields, duplicates included. Passing a wildcard
  // removes only listeners installed with that wildcard. Finding none is no error, and a withdrawn
  // device's listeners can be removed too.
  std::erase_if(ls, [&](const Listener& l) {
    return l.channel == channel && l.isInput == isInput && l.property == property && l.proc == proc;
  });
  return kAudioHardwareNoError;
}

OSStatus AudioHardwareUnload() {
  Hardware& hw = HW();
  std::thread thread;
  {
    std::lock_guard lock(hw.mutex);
    for (auto& [id, d] : hw.devices) d.listeners.clear();
    hw.stopping = true;
    // Moving the thread out leaves it not joinable in the table, so NotifyPropertyChanged drops
    // new changes from here on. The join comes after the mutex is released, because Run needs it
    // to finish.
    thread = std::move(hw.thread);
    hw.changed.notify_all();
  }
  if (thread.joinable()) {
    // From a listener, the thread cannot wait for itself: it ends when the
    // listener returns.
    if (thread.get_id() == std::this_thread::get_id()) {
      thread.detach();
    } else {
      thread.join();
    }
  }
  std::lock_guard lock(hw.mutex);
  // Counting the dropped changes releases threads waiting in FlushNotifications: with 5 posted, 3
  // delivered and 2 queued, the count becomes 5.
  hw.delivered += hw.queue.size();  // nobody is listening any more
  hw.queue.clear();
  hw.stopping = false;
  hw.changed.notify_all();
  return kAudioHardwareNoError;
}

namespace vxo::coreaudio {

// Six single rates, each written as a range whose two ends are equal.
std::vector<AudioValueRange> DeviceBackend::NominalRates() const {
  return {{44100, 44100}, {48000, 48000}, {88200, 88200}, {96000, 96000}, {176400, 176400}, {192000, 192000}};
}

// Gives silence. Each channel pointer must have room for the given number of frames.
void DeviceBackend::ReadInput(UInt64, UInt32 frames, Float32* const* channels, UInt32 count) {
  for (UInt32 c = 0; c < count; c++) std::memset(channels[c], 0, frames * sizeof(Float32));
}

// Returns the device's ID, or kAudioDeviceUnknown for a null backend. Start is not called here, so
// publishing from inside FollowEngines does not enter its once flag a second time, which would
// deadlock.
AudioDeviceID PublishDevice(std::shared_ptr<DeviceBackend> backend) {
  if (!backend) return kAudioDeviceUnknown;
  const std::string uid = backend->UID();
  std::vector<UInt32> layouts[2] = {LayoutOf(*backend, false), LayoutOf(*backend, true)};
  Hardware& hw = HW();
  std::lock_guard lock(hw.mutex);
  AudioDeviceID id = kAudioDeviceUnknown;
  for (auto& [known, d] : hw.devices) {
    // Only a withdrawn entry is taken over. A second device with the UID of one still present gets
    // an ID of its own.
    if (!d.backend && d.uid == uid) id = known;  // back: the same device to its clients
  }
  if (id == kAudioDeviceUnknown) id = hw.nextID++;
  Device& d = hw.devices[id];
  // The counts are taken now because the next line moves the layouts away. The backend likewise is
  // handed to the I/O object before it is moved into the entry.
  const size_t streams[2] = {layouts[0].size(), layouts[1].size()};
  d.io = std::make_shared<detail::DeviceIO>(id, backend, std::move(layouts[0]), std::move(layouts[1]));
  d.backend = std::move(backend);
  d.uid = uid;
  for (int section = 0; section < 2; section++) {
    d.streams[section].clear();
    // In a fresh table, a device with two output and two input streams gets ID 1, outputs 2 and 3,
    // and inputs 4 and 5. The next device is 6.
    for (size_t c = 0; c < streams[section]; c++) d.streams[section].push_back(hw.nextID++);
  }
  return id;
}

void WithdrawDevice(AudioDeviceID device) {
  Hardware& hw = HW();
  // Declared outside the locked block so that a last reference is dropped after the mutex is
  // released. Withdrawing an unknown or already withdrawn device does nothing.
  std::shared_ptr<DeviceBackend> keep;  // released outside the lock
  std::shared_ptr<detail::DeviceIO> io;
  {
    std::lock_guard lock(hw.mutex);
    auto it = hw.devices.find(device);
    if (it == hw.devices.end()) return;
    // Its ID and listeners wait for its UID to come back; its I/O ends.
    keep = std::move(it->second.backend);
    io = std::move(it->second.io);
    it->second.streams[0].clear();
    it->second.streams[1].clear();
  }
  // Outside the lock: the I/O thread may be telling a listener.
  if (io) io->Shutdown();
}

void NotifyPropertyChanged(AudioDeviceID device, UInt32 channel, Boolean isInput, AudioDevicePropertyID property) {
  Hardware& hw = HW();
  if (property == kAudioDevicePropertyStreamFormat || property == kAudioDevicePropertyNominalSampleRate) {
    // A running device's cycles follow its rate, whoever changed it.
    std::shared_ptr<detail::DeviceIO> io;
    {
      std::lock_guard lock(hw.mutex);
      auto it = hw.devices.find(device);
      if (it != hw.devices.end()) io = it->second.io;
    }
    // Done before the change is queued and without the mutex, as FormatChanged requires. It
    // happens even when no listener thread exists.
    if (io) io->FormatChanged();
  }
  std::lock_guard lock(hw.mutex);
  // The same holds after an unload. A change dropped here is not counted as posted, so
  // FlushNotifications never waits for it.
  if (!hw.thread.joinable()) return;  // no listener was ever installed
  hw.queue.push_back({device, channel, isInput, property});
  hw.posted++;
  hw.changed.notify_all();
}

// This and the following hooks pass their arguments to the device's I/O object and silently do
// nothing for an unknown or withdrawn device.
void SetIOBufferFrames(AudioDeviceID device, UInt32 frames) {
  if (auto io = IOOf(device)) io->SetIOBufferFrames(frames);
}
void SetSampleTimeOffset(AudioDeviceID device, SInt64 frames) {
  if (auto io = IOOf(device)) io->SetSampleTimeOffset(frames);
}
void InjectSampleTimeJump(AudioDeviceID device, UInt64 frames) {
  if (auto io = IOOf(device)) io->InjectJump(frames);
}
void InjectOverload(AudioDeviceID device) {
  if (auto io = IOOf(device)) io->InjectOverload();
}
void StallDevice(AudioDeviceID device, bool stalled) {
  if (auto io = IOOf(device)) io->Stall(stalled);
}
void SetInterleavedOutput(AudioDeviceID device, bool interleaved) {
  if (auto io = IOOf(device)) io->SetInterleaved(interleaved);
}
void FreezeCurrentTime(AudioDeviceID device, bool frozen) {
  if (auto io = IOOf(device)) io->FreezeTime(frozen);
}
void FeedInputChannel(AudioDeviceID device, UInt32 channel, std::vector<Float32> samples, UInt64 firstFrame) {
  if (auto io = IOOf(device)) io->Feed(channel, std::move(samples), firstFrame);
}

// Returns true once every device is settled within one pass, at once when there are no devices.
// The check comes before the time limit, so a timeout of 0 still looks once.
bool WaitForIOCycles(uint64_t timeoutNanos) {
  const auto end = std::chrono::steady_clock::now() + std::chrono::nanoseconds(timeoutNanos);
  for (;;) {
    bool settled = true;
    // The list is fetched anew in each pass, so devices published or withdrawn during the wait are
    // taken into account. After the first unsettled device the others are not asked in that pass.
    for (auto& io : AllIO()) settled = settled && io->Settled();
    if (settled) return true;
    if (std::chrono::steady_clock::now() >= end) return false;
    std::this_thread::sleep_for(std::chrono::microseconds(100));
  }
}

UInt64 DeviceCycleCount(AudioDeviceID device) {
  auto io = IOOf(device);
  // A count of 0 can mean an unknown or withdrawn device as well as one that has run no cycle.
  return io ? io->Cycles() : 0;
}

void FlushNotifications() {
  Hardware& hw = HW();
  std::unique_lock lock(hw.mutex);
  // The target is fixed on entry, so a steady flow of later changes cannot hold the caller: with 5
  // posted now, it returns at 5 delivered even if 7 are posted by then.
  const UInt64 target = hw.posted;
  // A listener calling this would wait for itself, since the change it is handling is counted only
  // after it returns.
  if (hw.thread.joinable() && hw.thread.get_id() == std::this_thread::get_id()) return;
  hw.changed.wait(lock, [&] { return hw.delivered >= target; });
}

}  // namespace vxo::coreaudio
