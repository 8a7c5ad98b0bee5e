#include "platform/coreaudio/AudioHardwareEngines.h"

#include <algorithm>
#include <cmath>
#include <map>
#include <memory>
#include <mutex>

#include "platform/coreaudio/AudioHardware.h"
#include "platform/kernel/IOAudioServer.h"

namespace audio = vxo::kernel::audio;

namespace {

constexpr uint32_t kClockSelector = 'clck';
constexpr double kOutputJitterSeconds = 0.010;

// A device of an engine: what it has of its own is asked of the family;
// the names and channel counts are fixed for the engine's life.
class EngineBackend : public vxo::coreaudio::DeviceBackend {
 public:
  EngineBackend(audio::EngineID engine, const audio::EngineInfo& info) : fEngine(engine), fUID(info.uid), fName(info.deviceName) {
    for (const audio::StreamInfo& s : info.streams) (s.input ? fInputNames : fOutputNames).push_back(s.name);
  }
  std::string UID() const override { return fUID; }
  std::string Name() const override { return fName; }
  UInt32 Channels(Boolean isInput) const override { return UInt32((isInput ? fInputNames : fOutputNames).size()); }
  std::string ChannelName(Boolean isInput, UInt32 channel) const override {
    const auto& names = isInput ? fInputNames : fOutputNames;
    return channel >= 1 && channel <= names.size() ? names[channel - 1] : std::string();
  }
  OSStatus GetStreamFormat(AudioStreamBasicDescription* format) override {
    audio::EngineInfo info;
    if (!audio::GetEngineInfo(fEngine, &info)) return kAudioHardwareBadDeviceError;
    // Clients see floating-point mono samples; the engine converts.
    *format = {info.sampleRate, kAudioFormatLinearPCM, 9, 4, 1, 4, 1, 32, 0};
    return kAudioHardwareNoError;
  }
  OSStatus SetStreamFormat(const AudioStreamBasicDescription& format) override {
    if (format.mFormatID != kAudioFormatLinearPCM) return kAudioDeviceUnsupportedFormatError;
    return OSStatus(audio::SetEngineSampleRate(fEngine, format.mSampleRate));
  }
  OSStatus GetClockSource(UInt32* source) override {
    audio::EngineInfo info;
    if (!audio::GetEngineInfo(fEngine, &info)) return kAudioHardwareBadDeviceError;
    for (const audio::SelectorInfo& s : info.selectors) {
      if (s.subType == kClockSelector) {
        *source = UInt32(s.value);
        return kAudioHardwareNoError;
      }
    }
    return kAudioHardwareUnknownPropertyError;
  }
  OSStatus SetClockSource(UInt32 source) override {
    return OSStatus(audio::SetSelectorValue(fEngine, kClockSelector, SInt32(source)));
  }
  UInt32 Latency(Boolean isInput) override {
    audio::EngineInfo info;
    if (!audio::GetEngineInfo(fEngine, &info)) return 0;
    return isInput ? info.inputLatency : info.outputLatency;
  }
  UInt32 SafetyOffset(Boolean isInput) override {
    audio::EngineInfo info;
    if (!audio::GetEngineInfo(fEngine, &info)) return 0;
    return isInput ? info.inputOffset : OutputSafety(info);
  }
  // A cycle's output lies up to two buffers and the safety offset ahead
  // of what the engine sends: no further than its sample buffer holds.
  AudioValueRange BufferFrameSizeRange() const override {
    AudioValueRange range = DeviceBackend::BufferFrameSizeRange();
    audio::EngineInfo info;
    if (audio::GetEngineInfo(fEngine, &info) && info.framesPerBuffer > OutputSafety(info)) {
      range.mMaximum = std::min<Float64>(range.mMaximum, (info.framesPerBuffer - OutputSafety(info)) / 2);
    }
    return range;
  }
  // The engine's wraps time the device's cycles; its frames are the HAL's
  // time line's (sample frames since host time 0).
  bool HasOwnClock() const override { return true; }
  bool NominalLineUntilStamped() const override { return true; }
  bool ZeroTimeStamp(UInt64* frame, UInt64* hostTime, UInt64* seed) override {
    uint64_t f = 0, h = 0, s = 0;
    if (!audio::ReadEngineTimeStamp(fEngine, &f, &h, &s)) return false;
    *frame = f, *hostTime = h, *seed = s;
    return true;
  }
  OSStatus StartIO() override { return OSStatus(audio::StartEngine(fEngine)); }
  void StopIO() override { audio::StopEngine(fEngine); }
  // The engine's streams give the box's input; an engine that has gone gives silence.
  void ReadInput(UInt64 frame, UInt32 frames, Float32* const* channels, UInt32 count) override {
    if (audio::ReadEngineInput(fEngine, frame, frames, channels, count) != 0) {
      DeviceBackend::ReadInput(frame, frames, channels, count);
    }
  }
  void WriteOutput(UInt64 frame, UInt32 frames, const Float32* const* channels, UInt32 count) override {
    audio::WriteEngineOutput(fEngine, frame, frames, channels, count);
  }

 private:
  // Output is written this much further ahead of the engine's offset:
  // what a loaded machine may keep the I/O thread late beyond its buffer,
  // with the cycle's output still in time for the bus.
  static UInt32 OutputSafety(const audio::EngineInfo& info) {
    return info.outputOffset + UInt32(std::lround(info.sampleRate * kOutputJitterSeconds));
  }

  const audio::EngineID fEngine;
  const std::string fUID, fName;
  std::vector<std::string> fInputNames, fOutputNames;
};

class EngineFollower : public audio::Observer {
 public:
  void EngineActivated(audio::EngineID engine) override {
    audio::EngineInfo info;
    if (!audio::GetEngineInfo(engine, &info)) return;
    std::lock_guard lock(fMutex);
    if (fDevices.count(engine) != 0) return;  // seen at the first look already
    fDevices[engine] = vxo::coreaudio::PublishDevice(std::make_shared<EngineBackend>(engine, info));
  }
  void EngineDeactivated(audio::EngineID engine) override {
    std::lock_guard lock(fMutex);
    auto it = fDevices.find(engine);
    if (it == fDevices.end()) return;
    vxo::coreaudio::WithdrawDevice(it->second);
    fDevices.erase(it);
  }
  void EngineChanged(audio::EngineID engine) override {
    const AudioDeviceID device = DeviceOf(engine);
    if (device != kAudioDeviceUnknown) {
      vxo::coreaudio::NotifyPropertyChanged(device, 0, true, kAudioDevicePropertyStreamFormat);
    }
  }
  void ControlChanged(audio::EngineID engine, uint32_t subType) override {
    const AudioDeviceID device = DeviceOf(engine);
    if (device != kAudioDeviceUnknown && subType == kClockSelector) {
      vxo::coreaudio::NotifyPropertyChanged(device, 0, true, kAudioDevicePropertyClockSource);
    }
  }

 private:
  AudioDeviceID DeviceOf(audio::EngineID engine) {
    std::lock_guard lock(fMutex);
    auto it = fDevices.find(engine);
    return it == fDevices.end() ? kAudioDeviceUnknown : it->second;
  }
  std::mutex fMutex;
  std::map<audio::EngineID, AudioDeviceID> fDevices;
};

}  // namespace

namespace vxo::coreaudio::detail {

void FollowEngines() {
  static auto* follower = new EngineFollower;  // follows for the process's life
  // Told of changes first, then the engines there already (each once).
  audio::SetObserver(follower);
  for (audio::EngineID engine : audio::ActiveEngines()) follower->EngineActivated(engine);
}

}  // namespace vxo::coreaudio::detail
