#include "platform/kernel/IOAudioEngine.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "platform/core/Clock.h"
#include "platform/kernel/IOAudioDevice.h"
#include "platform/kernel/IOAudioEngineUserClient.h"
#include "platform/kernel/IOAudioServer.h"
#include "platform/kernel/IOWorkLoop.h"

bool IOAudioStream::initWithAudioEngine(IOAudioEngine* engine, IOAudioStreamDirection direction,
                                        UInt32 startChannelID, const char*, OSDictionary* properties) {
  if (engine == nullptr || !IOService::init(properties)) return false;
  fEngine = engine;
  fDirection = direction;
  fStartingChannel = startChannelID;
  return true;
}

void IOAudioStream::addAvailableFormat(const IOAudioStreamFormat* format, const IOAudioSampleRate* minRate,
                                       const IOAudioSampleRate* maxRate) {
  if (format == nullptr || minRate == nullptr || maxRate == nullptr) return;
  fFormats.push_back({*format, {*minRate, *maxRate}});
}

IOReturn IOAudioStream::setFormat(const IOAudioStreamFormat* format, bool callDriver) {
  if (format == nullptr) return kIOReturnBadArgument;
  if (callDriver && fEngine != nullptr) {
    const IOReturn result = fEngine->performFormatChange(this, format, nullptr);
    if (result != kIOReturnSuccess) return result;
  }
  fFormat = *format;
  return kIOReturnSuccess;
}

void IOAudioStream::setSampleBuffer(void* buffer, UInt32 size) {
  fSampleBuffer = buffer;
  fSampleBufferSize = size;
}

IOAudioEnginePosition IOAudioStream::getMixedPosition() const {
  const UInt64 v = fMixed.load();
  IOAudioEnginePosition p;
  p.fSampleFrame = UInt32(v);
  p.fLoopCount = UInt32(v >> 32);
  return p;
}
bool IOAudioStream::isMixedPositionValid() const { return fMixedValid.load(); }
void IOAudioStream::setMixedPosition(const IOAudioEnginePosition& position) {
  fMixed = UInt64(position.fSampleFrame) | UInt64(position.fLoopCount) << 32;
  fMixedValid = true;
}
void IOAudioStream::resetMixedPosition() {
  fMixedValid = false;
  fMixed = 0;
}

std::vector<std::pair<IOAudioSampleRate, IOAudioSampleRate>> IOAudioStream::AvailableRates() const {
  std::vector<std::pair<IOAudioSampleRate, IOAudioSampleRate>> rates;
  for (auto& f : fFormats) rates.push_back(f.second);
  return rates;
}

bool IOAudioEngine::init(OSDictionary* properties) { return IOService::init(properties); }

bool IOAudioEngine::start(IOService* provider) {
  fAudioDevice = OSDynamicCast(IOAudioDevice, provider);
  if (fAudioDevice == nullptr || !initHardware(provider)) return false;
  fState = kIOAudioEngineStopped;
  if (OSString* uid = getGlobalUniqueID()) {
    setProperty(kIOAudioEngineGlobalUniqueIDKey, uid);
    uid->release();
  }
  return true;
}

void IOAudioEngine::stop(IOService* provider) {
  stopAudioEngine();
  vxo::kernel::audio::detail::EngineDeactivated(this);  // the HAL's I/O on it has ended
  if (fHALClient != nullptr) {
    fHALClient->stop(this);
    fHALClient->release();
    fHALClient = nullptr;
  }
  IOService::stop(provider);
}

bool IOAudioEngine::initHardware(IOService*) { return true; }
IOReturn IOAudioEngine::performAudioEngineStart() { return kIOReturnSuccess; }
IOReturn IOAudioEngine::performAudioEngineStop() { return kIOReturnSuccess; }

IOReturn IOAudioEngine::performFormatChange(IOAudioStream*, const IOAudioStreamFormat*, const IOAudioSampleRate*) {
  return kIOReturnSuccess;
}

IOReturn IOAudioEngine::hardwareSampleRateChanged(const IOAudioSampleRate* sampleRate) {
  if (sampleRate == nullptr) return kIOReturnBadArgument;
  setSampleRate(sampleRate);
  sendNotification(kIOAudioEngineChangeNotification);
  return kIOReturnSuccess;
}

OSString* IOAudioEngine::getLocalUniqueID() {
  char text[24];
  std::snprintf(text, sizeof text, "%llx", static_cast<unsigned long long>(getRegistryEntryID()));
  return OSString::withCString(text);
}

OSString* IOAudioEngine::getGlobalUniqueID() {
  OSString* local = getLocalUniqueID();
  std::string uid = std::string(getClassName()) + ":" + (local != nullptr ? local->getCStringNoCopy() : "");
  if (local != nullptr) local->release();
  return OSString::withCString(uid.c_str());
}

IOReturn IOAudioEngine::convertInputSamples(const void*, void* destBuf, UInt32, UInt32 numSampleFrames,
                                            const IOAudioStreamFormat* streamFormat, IOAudioStream*) {
  const UInt32 channels = streamFormat != nullptr && streamFormat->fNumChannels > 0 ? streamFormat->fNumChannels : 1;
  std::memset(destBuf, 0, size_t(numSampleFrames) * channels * sizeof(float));
  return kIOReturnSuccess;
}

IOReturn IOAudioEngine::readInputCycle(UInt64 sampleFrame, UInt32 numSampleFrames, float* const* channels,
                                       UInt32 count) {
  UInt32 index = 0;
  for (IOAudioStream* stream : fStreams) {
    if (stream->getDirection() != kIOAudioStreamDirectionInput) continue;
    if (index >= count) break;
    float* dest = channels[index++];
    if (dest == nullptr) continue;
    const UInt32 perBuffer = fFramesPerBuffer;
    const UInt32 width = stream->getFormat()->fNumChannels > 0 ? stream->getFormat()->fNumChannels : 1;
    if (perBuffer == 0 || stream->getSampleBuffer() == nullptr) {
      std::memset(dest, 0, size_t(numSampleFrames) * width * sizeof(float));
      continue;
    }
    // The region wraps where the stream's buffer ends.
    for (UInt32 done = 0; done < numSampleFrames;) {
      const UInt64 frame = sampleFrame + done;
      const UInt32 first = UInt32(frame % perBuffer);
      const UInt32 n = std::min(numSampleFrames - done, perBuffer - first);
      fInputSampleFrame = frame;
      convertInputSamples(stream->getSampleBuffer(), dest + size_t(done) * width, first, n, stream->getFormat(),
                          stream);
      done += n;
    }
  }
  return kIOReturnSuccess;
}

IOReturn IOAudioEngine::clipOutputSamples(const void*, void*, UInt32, UInt32, const IOAudioStreamFormat*,
                                          IOAudioStream*) {
  return kIOReturnSuccess;
}

IOReturn IOAudioEngine::writeOutputCycle(UInt64 sampleFrame, UInt32 numSampleFrames, const float* const* channels,
                                         UInt32 count) {
  UInt32 index = 0;
  for (IOAudioStream* stream : fStreams) {
    if (stream->getDirection() != kIOAudioStreamDirectionOutput) continue;
    if (index >= count) break;
    const float* source = channels[index++];
    const UInt32 perBuffer = fFramesPerBuffer;
    const UInt32 width = stream->getFormat()->fNumChannels > 0 ? stream->getFormat()->fNumChannels : 1;
    if (perBuffer == 0 || stream->getSampleBuffer() == nullptr) continue;
    if (source == nullptr) {
      fSilence.assign(size_t(numSampleFrames) * width, 0.0f);
      source = fSilence.data();
    }
    for (UInt32 done = 0; done < numSampleFrames;) {
      const UInt64 frame = sampleFrame + done;
      const UInt32 first = UInt32(frame % perBuffer);
      const UInt32 n = std::min(numSampleFrames - done, perBuffer - first);
      fOutputSampleFrame = frame;
      clipOutputSamples(source + size_t(done) * width, stream->getSampleBuffer(), first, n, stream->getFormat(), stream);
      done += n;
    }
    // How far this stream's output has been clipped, in the engine's turns.
    const UInt64 end = sampleFrame + numSampleFrames, base = fFrameBase.load();
    if (end >= base) {
      IOAudioEnginePosition mixed;
      mixed.fSampleFrame = UInt32((end - base) % perBuffer);
      mixed.fLoopCount = UInt32((end - base) / perBuffer);
      stream->setMixedPosition(mixed);
    }
  }
  return kIOReturnSuccess;
}

void IOAudioEngine::takeTimeStamp(bool incrementLoopCount, const UInt64* timestamp) {
  std::lock_guard<std::mutex> lock(fStampMutex);
  if (incrementLoopCount) fLoopCount++;
  fTimeStamp = timestamp != nullptr ? *timestamp : vxo::clock::Now();
}

void IOAudioEngine::setSampleFrameBase(UInt64 frame) {
  std::lock_guard<std::mutex> lock(fStampMutex);
  fFrameBase = frame;
  fBaseSet = true;
}

bool IOAudioEngine::getStatus(UInt32* loopCount, UInt64* timestamp, UInt64* frameBase, UInt64* start) const {
  std::lock_guard<std::mutex> lock(fStampMutex);
  if (!fBaseSet) return false;
  *loopCount = fLoopCount;
  *timestamp = fTimeStamp;
  *frameBase = fFrameBase;
  *start = fStarts;
  return true;
}

void IOAudioEngine::getLoopCountAndTimeStamp(UInt32* loopCount, UInt64* timestamp) const {
  std::lock_guard<std::mutex> lock(fStampMutex);
  if (loopCount != nullptr) *loopCount = fLoopCount;
  if (timestamp != nullptr) *timestamp = fTimeStamp;
}

IOReturn IOAudioEngine::performErase() {
  for (IOAudioStream* stream : fStreams) {
    if (stream->getDirection() == kIOAudioStreamDirectionOutput && stream->getSampleBuffer() != nullptr) {
      std::memset(stream->getSampleBuffer(), 0, stream->getSampleBufferSize());
    }
  }
  return kIOReturnSuccess;
}

IOReturn IOAudioEngine::createUserClient(task_t task, void* securityID, UInt32 type, IOAudioEngineUserClient** handler,
                                        OSDictionary* properties) {
  if (handler == nullptr) return kIOReturnBadArgument;
  auto* client = new IOAudioEngineUserClient;
  if (!client->initWithAudioEngine(this, task, securityID, type, properties)) {
    client->release();
    return kIOReturnNoMemory;
  }
  *handler = client;
  return kIOReturnSuccess;
}

IOReturn IOAudioEngine::createUserClient(task_t task, void* securityID, UInt32 type, IOAudioEngineUserClient** handler) {
  return createUserClient(task, securityID, type, handler, nullptr);
}

IOReturn IOAudioEngine::ClientCycle(UInt64 sampleFrame, UInt32 numSampleFrames, float* const* input,
                                    const float* const* output, UInt32 count) {
  IOAudioEngineUserClient* client = fHALClient;
  const bool isInput = input != nullptr;
  if (client == nullptr) {
    return isInput ? readInputCycle(sampleFrame, numSampleFrames, input, count)
                   : writeOutputCycle(sampleFrame, numSampleFrames, output, count);
  }
  IOAudioClientBufferSet set;
  set.sampleFrame = sampleFrame;
  set.frames = numSampleFrames;
  set.input = input;
  set.output = output;
  set.count = count;
  // The cycle's place in the engine's buffer, counted from the engine's frame base.
  const UInt64 engineFrame = sampleFrame >= fFrameBase ? sampleFrame - fFrameBase : 0;
  const UInt32 perBuffer = fFramesPerBuffer != 0 ? fFramesPerBuffer : 1;
  client->SetCurrentBufferSet(&set);
  const IOReturn result =
      client->performClientIO(UInt32(engineFrame % perBuffer), UInt32(engineFrame / perBuffer), isInput, 0, 0, 0);
  client->SetCurrentBufferSet(nullptr);
  return result;
}

IOReturn IOAudioEngine::clientInputCycle(UInt64 sampleFrame, UInt32 numSampleFrames, float* const* channels,
                                         UInt32 count) {
  static float* const kNone[1] = {nullptr};
  return ClientCycle(sampleFrame, numSampleFrames, channels != nullptr ? channels : kNone, nullptr,
                     channels != nullptr ? count : 0);
}

IOReturn IOAudioEngine::clientOutputCycle(UInt64 sampleFrame, UInt32 numSampleFrames, const float* const* channels,
                                          UInt32 count) {
  return ClientCycle(sampleFrame, numSampleFrames, nullptr, channels, count);
}

bool IOAudioEngine::clientTimeStamp(UInt64* frame, UInt64* hostTime, UInt64* start) const {
  const IOAudioEngineUserClient* client = fHALClient;
  IOAudioEngineStatus status;
  if (client == nullptr || !client->getEngineStatus(&status)) return false;
  *frame = status.frameBase + UInt64(status.loopCount) * fFramesPerBuffer;
  *hostTime = status.lastLoopTime;
  *start = status.start;
  return true;
}

IOReturn IOAudioEngine::startAudioEngine() {
  if (fState == kIOAudioEngineRunning) return kIOReturnSuccess;
  if (fHALClient == nullptr) createUserClient(nullptr, nullptr, 0, &fHALClient);
  ResetPositions();
  const IOReturn result = performAudioEngineStart();
  if (result == kIOReturnSuccess) fState = kIOAudioEngineRunning;
  return result;
}

IOReturn IOAudioEngine::stopAudioEngine() {
  if (fState == kIOAudioEngineStopped) return kIOReturnSuccess;
  const IOAudioEngineState was = fState;
  fState = kIOAudioEngineStopped;
  // A paused engine's I/O is stopped already.
  return was == kIOAudioEnginePaused ? kIOReturnSuccess : performAudioEngineStop();
}

IOReturn IOAudioEngine::pauseAudioEngine() {
  if (fState != kIOAudioEngineRunning && fState != kIOAudioEngineResumed) return kIOReturnSuccess;
  fState = kIOAudioEnginePaused;
  return performAudioEngineStop();
}

IOReturn IOAudioEngine::resumeAudioEngine() {
  if (fState != kIOAudioEnginePaused) return kIOReturnSuccess;
  ResetPositions();
  const IOReturn result = performAudioEngineStart();
  fState = result == kIOReturnSuccess ? kIOAudioEngineResumed : kIOAudioEngineStopped;
  return result;
}

void IOAudioEngine::ResetPositions() {
  {
    std::lock_guard<std::mutex> lock(fStampMutex);
    fLoopCount = 0;
    fTimeStamp = 0;
    fStarts++;
    fBaseSet = false;
  }
  for (IOAudioStream* stream : fStreams) stream->resetMixedPosition();
}

void IOAudioEngine::setSampleRate(const IOAudioSampleRate* sampleRate) {
  if (sampleRate != nullptr) fSampleRate = *sampleRate;
}

IOReturn IOAudioEngine::addAudioStream(IOAudioStream* stream) {
  if (stream == nullptr || !stream->attach(this)) return kIOReturnBadArgument;
  stream->retain();
  fStreams.push_back(stream);
  return kIOReturnSuccess;
}

IOReturn IOAudioEngine::addDefaultAudioControl(IOAudioControl* control) {
  if (control == nullptr || !control->attach(this)) return kIOReturnBadArgument;
  control->retain();
  control->setAudioEngine(this);
  fControls.push_back(control);
  return kIOReturnSuccess;
}

void IOAudioEngine::sendNotification(UInt32 notificationType) {
  if (notificationType == kIOAudioEngineChangeNotification) vxo::kernel::audio::detail::EngineChanged(this);
}

IOWorkLoop* IOAudioEngine::getWorkLoop() const {
  return fAudioDevice != nullptr ? fAudioDevice->getWorkLoop() : nullptr;
}

IOCommandGate* IOAudioEngine::getCommandGate() const {
  return fAudioDevice != nullptr ? fAudioDevice->getCommandGate() : nullptr;
}

void IOAudioEngine::free() {
  for (IOAudioControl* c : fControls) {
    c->setAudioEngine(nullptr);
    c->release();
  }
  fControls.clear();
  for (IOAudioStream* s : fStreams) s->release();
  fStreams.clear();
  IOService::free();
}
