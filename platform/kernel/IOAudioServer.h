// What the HAL (platform/coreaudio) asks of the audio family, in plain
// values: the active engines, each engine's UID, names, rate, streams and
// selectors, changes of rate and selector, and the I/O: start, stop and
// each cycle's input; and what it is told: an
// engine activated or deactivated, its format changed, a selector changed
// by the hardware. Plain values only, so that the HAL could ask over a
// connection from another process. Any thread; the observer is called on
// the thread of the change, with no family lock held.
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

namespace vxo::kernel::audio {

typedef uint64_t EngineID;

struct StreamInfo {
  bool input = false;
  uint32_t startingChannel = 1;
  uint32_t channels = 1;
  std::string name;
};

struct SelectorInfo {
  uint32_t controlID = 0, subType = 0, usage = 0;
  int32_t value = 0;
  std::vector<std::pair<int32_t, std::string>> selections;
};

struct EngineInfo {
  std::string uid, deviceName, manufacturer;
  uint32_t transportType = 0;
  double sampleRate = 0;
  // Frames, at the current rate.
  uint32_t inputLatency = 0, outputLatency = 0, inputOffset = 0, outputOffset = 0;
  uint32_t framesPerBuffer = 0;  // of the engine's sample buffers
  std::vector<StreamInfo> streams;
  std::vector<SelectorInfo> selectors;
};

class Observer {
 public:
  virtual ~Observer() = default;
  virtual void EngineActivated(EngineID engine) = 0;
  virtual void EngineDeactivated(EngineID engine) = 0;
  // Its rate or format changed (the engine's change notification).
  virtual void EngineChanged(EngineID engine) = 0;
  // A control of that subtype was changed by the hardware.
  virtual void ControlChanged(EngineID engine, uint32_t subType) = 0;
};

// The one observer (null: none).
void SetObserver(Observer* observer);
std::vector<EngineID> ActiveEngines();
// False when the engine is not active.
bool GetEngineInfo(EngineID engine, EngineInfo* info);
// The engine's performFormatChange for its first stream at that rate (the
// rate kept when it succeeds); its result, or kIOReturnNoDevice.
int32_t SetEngineSampleRate(EngineID engine, double rate);
// The selector's change handler with the value (kept when it succeeds);
// its result, kIOReturnNoDevice, or kIOReturnUnsupported without one.
int32_t SetSelectorValue(EngineID engine, uint32_t subType, int32_t value);
// Starting and stopping the engine's I/O (startAudioEngine, and
// stopEngineAtPosition with no position, under its gate): the result, or
// kIOReturnNoDevice.
int32_t StartEngine(EngineID engine);
int32_t StopEngine(EngineID engine);
// One I/O cycle's input (the engine's readInputCycle): frames from sample
// frame frame on into the first count input channels; kIOReturnNoDevice.
// The device's I/O thread only.
int32_t ReadEngineInput(EngineID engine, uint64_t frame, uint32_t frames, float* const* channels, uint32_t count);
// One I/O cycle's output (the engine's writeOutputCycle): frames for
// sample frame frame on from the first count output channels (null:
// silence); kIOReturnNoDevice. The device's I/O thread only.
int32_t WriteEngineOutput(EngineID engine, uint64_t frame, uint32_t frames, const float* const* channels,
                          uint32_t count);
// The engine's latest time stamp through the HAL's user client: the frame
// of the HAL's time line at which its buffer last wrapped, the host time
// it did, and a number that changes with each start; false while the
// engine places nothing on the time line yet (or is not active). The
// device's I/O thread.
bool ReadEngineTimeStamp(EngineID engine, uint64_t* frame, uint64_t* hostTime, uint64_t* seed);

}  // namespace vxo::kernel::audio

class IOAudioEngine;
namespace vxo::kernel::audio::detail {
// The family's side (called with no lock held).
void EngineActivated(IOAudioEngine* engine);
void EngineDeactivated(IOAudioEngine* engine);
void EngineChanged(IOAudioEngine* engine);
void ControlChanged(IOAudioEngine* engine, uint32_t subType);
}  // namespace vxo::kernel::audio::detail
