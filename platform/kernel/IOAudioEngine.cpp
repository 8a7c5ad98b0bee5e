/*
 * Runs an audio engine's streams over sample buffers that are used as rings. A HAL cycle enters
 * through clientInputCycle or clientOutputCycle and goes to the engine's client, or straight to
 * readInputCycle or writeOutputCycle when there is none; these cut it where the ring ends and call
 * the driver's convert or clip routine. Places are counted in turns of the ring from a frame base:
 * ResetPositions forgets it at each start or resume, and setSampleFrameBase has to supply it
 * before output has a place. While the engine runs, a watchdog thread asks the attached clients
 * when their output is due.
 */
#include "platform/kernel/IOAudioEngine.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "platform/core/Clock.h"
#include "platform/kernel/IOAudioDevice.h"
#include "platform/kernel/IOAudioEngineUserClient.h"
#include "platform/kernel/IOAudioServer.h"
#include "platform/kernel/IOWorkLoop.h"

namespace {
// The watchdog thread's policy, as the streaming threads have theirs.
constexpr uint32_t kWatchdogPeriodNanos = 1250000;  // 1.25 ms
// How long it sleeps while no client's output is expected. Once one is,
// it wakes when each is due; only a miss right after a client's first
// output may be found up to this late. Longer than the streaming threads'
// period, so that an idle engine's watchdog costs next to nothing.
constexpr uint64_t kWatchdogIdleNanos = 50000000;  // 50 ms
}  // namespace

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

// The driver is asked before the format is stored, so a refusal leaves the old one in force. With
// callDriver false the format is just recorded.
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

// Loop count and frame share one 64-bit atomic, the count in the upper half, so a reader never
// pairs a frame with another turn's count: loop 2, frame 5 is 0x0000000200000005.
IOAudioEnginePosition IOAudioStream::getMixedPosition() const {
  const UInt64 v = fMixed.load();
  IOAudioEnginePosition p;
  p.fSampleFrame = UInt32(v);
  p.fLoopCount = UInt32(v >> 32);
  return p;
}
bool IOAudioStream::isMixedPositionValid() const { return fMixedValid.load(); }
// The position is stored before the flag is raised, and resetMixedPosition lowers the flag before
// clearing, so a raised flag does not stand beside a cleared position.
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

// Fails unless the provider is an IOAudioDevice, as the work loop and command gate are borrowed
// from it. The state becomes stopped only after initHardware has succeeded.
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
  // ClientCycle uses fHALClient without taking a reference of its own, so the client may be let go
  // only here, once the HAL's I/O has ended.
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

// Without a driver's own conversion the input is silence. destBuf already points at the region's
// first sample, so the region's place in the ring does not shift it.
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
    // index moves on before the null check, so a stream nobody reads still uses up its entry and
    // later streams keep theirs.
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
      // With 1024 frames per buffer, 512 frames from frame 900 become 124 frames at 900 and 388 at
      // 0. first is always below perBuffer, so n is at least 1 and the loop ends.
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

IOReturn IOAudioEngine::mixOutputSamples(const void* sourceBuf, void* mixBuf, UInt32 firstSampleFrame,
                                         UInt32 numSampleFrames, const IOAudioStreamFormat* streamFormat,
                                         IOAudioStream*) {
  if (sourceBuf == nullptr || mixBuf == nullptr) return kIOReturnBadArgument;
  const UInt32 width = streamFormat != nullptr && streamFormat->fNumChannels > 0 ? streamFormat->fNumChannels : 1;
  const auto* in = static_cast<const float*>(sourceBuf);
  // The mix buffer is indexed by the place in the ring, the source from its own start: with two
  // channels, frame 100 begins at float 200 of mixBuf. Samples are added, so the caller must clear
  // the region first.
  float* out = static_cast<float*>(mixBuf) + size_t(firstSampleFrame) * width;
  for (size_t i = 0, n = size_t(numSampleFrames) * width; i < n; i++) out[i] += in[i];
  return kIOReturnSuccess;
}

void IOAudioEngine::resetClipPosition(IOAudioStream* audioStream, UInt32 clipSampleFrame) {
  if (audioStream == nullptr || !audioStream->isMixedPositionValid()) return;
  // Back to the frame of the turn it lies in: the same turn, or the one before.
  IOAudioEnginePosition position = audioStream->getMixedPosition();
  // Take a stream clipped to turn 5, frame 100. A clip frame of 50 gives turn 5, frame 50; a clip
  // frame of 4000 lies ahead of 100, so it belongs to turn 4. Turn 0 has no turn before it, and
  // the position stays.
  if (clipSampleFrame > position.fSampleFrame) {
    if (position.fLoopCount == 0) return;
    position.fLoopCount--;
  }
  position.fSampleFrame = clipSampleFrame;
  audioStream->setMixedPosition(position);
}

// sampleInterval is nanoseconds per frame; 0 takes the engine's own rate, whose fraction counts in
// 1/2^32 Hz. The time is worked out from the stamp of the latest wrap, which is 0 until the first
// takeTimeStamp of a start; until then the answer is kIOReturnNotReady.
IOReturn IOAudioEngine::calculateSampleTimeout(UInt64 sampleInterval, UInt32 numSampleFrames,
                                               const IOAudioEnginePosition* startingPosition, UInt64* timeout) {
  if (startingPosition == nullptr || timeout == nullptr) return kIOReturnBadArgument;
  UInt32 loops = 0;
  UInt64 stamp = 0;
  getLoopCountAndTimeStamp(&loops, &stamp);
  const double rate = double(fSampleRate.whole) + double(fSampleRate.fraction) / 4294967296.0;
  if (stamp == 0 || fFramesPerBuffer == 0 || (sampleInterval == 0 && rate <= 0)) return kIOReturnNotReady;
  const double nanosPerFrame = sampleInterval != 0 ? double(sampleInterval) : 1e9 / rate;
  // Frames from the latest wrap (negative: a position before it).
  const double frames = double(IOAudioAbsoluteFrame(*startingPosition, fFramesPerBuffer)) + numSampleFrames -
                        double(UInt64(loops) * fFramesPerBuffer);
  // At 48000 Hz, a position 1000 frames past the latest wrap plus 512 frames makes 1512 frames, or
  // 31.5 ms after the stamp. The result is held at 1 or more, as WatchdogTimeFor uses 0 for no
  // time.
  const double at = double(stamp) + frames * nanosPerFrame;
  *timeout = at < 1 ? 1 : UInt64(at);
  return kIOReturnSuccess;
}

IOReturn IOAudioEngine::stopEngineAtPosition(const IOAudioEnginePosition*) { return stopAudioEngine(); }

UInt64 IOAudioEngine::WatchdogTimeFor(UInt64 sampleFrame, UInt32 numSampleFrames, UInt64 sampleInterval) {
  UInt32 loops = 0;
  UInt64 stamp = 0, base = 0, start = 0;
  if (fFramesPerBuffer == 0 || !getStatus(&loops, &stamp, &base, &start) || sampleFrame < base) return 0;
  IOAudioEnginePosition position;
  position.fSampleFrame = UInt32((sampleFrame - base) % fFramesPerBuffer);
  position.fLoopCount = UInt32((sampleFrame - base) / fFramesPerBuffer);
  // The next output comes about a buffer before its first frame (as the
  // HAL's cycles write) and is needed once the engine is within the output
  // offset of it: expected halfway, so that neither a client on time is
  // taken for late nor the silence comes after the hardware has read.
  const UInt32 ahead = numSampleFrames - std::min(numSampleFrames, fOutputOffset);
  UInt64 timeout = 0;
  // For 512 frames and an output offset of 64, ahead is 448 and the time is that of the frame 224
  // after sampleFrame. An offset as large as the cycle gives sampleFrame's own time; the min above
  // keeps the unsigned subtraction from wrapping.
  return calculateSampleTimeout(sampleInterval, ahead - ahead / 2, &position, &timeout) == kIOReturnSuccess ? timeout
                                                                                                           : 0;
}

IOReturn IOAudioEngine::writeOutputCycle(UInt64 sampleFrame, UInt32 numSampleFrames, const float* const* channels,
                                         UInt32 count) {
  return WriteOutput(sampleFrame, numSampleFrames, channels, count, false);
}

IOReturn IOAudioEngine::writeOutputSilence(UInt64 sampleFrame, UInt32 numSampleFrames) {
  return WriteOutput(sampleFrame, numSampleFrames, nullptr, 0, true);
}

// Shared by real output and silence, one at a time under fOutputMutex, which also covers
// fMixBuffers and fSilence. The driver's mix and clip routines run with it held, so they must not
// start another write.
IOReturn IOAudioEngine::WriteOutput(UInt64 sampleFrame, UInt32 numSampleFrames, const float* const* channels,
                                    UInt32 count, bool silence) {
  std::lock_guard<std::mutex> lock(fOutputMutex);
  UInt32 index = 0, ordinal = 0;
  // Before this start's frame base is known the output has no place in
  // the engine's turns: it is clipped, but no stream's position moves.
  UInt64 base = 0;
  const bool placed = KnownFrameBase(&base);
  for (IOAudioStream* stream : fStreams) {
    if (stream->getDirection() != kIOAudioStreamDirectionOutput) continue;
    // ordinal counts the output streams in the order PrepareMixBuffers does, so each finds its own
    // buffer, for silence too, when no source is taken.
    std::vector<float>* mix = ordinal < fMixBuffers.size() ? &fMixBuffers[ordinal] : nullptr;
    ordinal++;
    const float* source = nullptr;
    if (!silence) {
      if (index >= count) break;
      source = channels[index++];
    }
    const UInt32 perBuffer = fFramesPerBuffer;
    const UInt32 width = stream->getFormat()->fNumChannels > 0 ? stream->getFormat()->fNumChannels : 1;
    if (perBuffer == 0 || stream->getSampleBuffer() == nullptr) continue;
    if (source == nullptr) {
      fSilence.assign(size_t(numSampleFrames) * width, 0.0f);
      source = fSilence.data();
    }
    // Without a usable mix buffer the stream is still heard: clipping then reads straight from the
    // source.
    if (mix != nullptr && mix->size() < size_t(perBuffer) * width) mix = nullptr;  // made before the stream was
    // Written behind what the stream has been clipped to: it is clipped
    // again from there.
    if (placed && sampleFrame >= base && stream->isMixedPositionValid() &&
        sampleFrame - base < IOAudioAbsoluteFrame(stream->getMixedPosition(), perBuffer)) {
      resetClipPosition(stream, UInt32((sampleFrame - base) % perBuffer));
    }
    for (UInt32 done = 0; done < numSampleFrames;) {
      const UInt64 frame = sampleFrame + done;
      const UInt32 first = UInt32(frame % perBuffer);
      const UInt32 n = std::min(numSampleFrames - done, perBuffer - first);
      const float* region = source + size_t(done) * width;
      if (mix != nullptr) {
        // Mixing adds, so what the last turn left is cleared first, and only in this region.
        // clipOutputSamples then gets a pointer to the region's first sample, while first is the
        // place in the stream's buffer.
        std::fill_n(mix->data() + size_t(first) * width, size_t(n) * width, 0.0f);
        mixOutputSamples(region, mix->data(), first, n, stream->getFormat(), stream);
        region = mix->data() + size_t(first) * width;
      }
      fOutputSampleFrame = frame;
      clipOutputSamples(region, stream->getSampleBuffer(), first, n, stream->getFormat(), stream);
      done += n;
    }
    // How far this stream's output has been clipped, in the engine's turns.
    const UInt64 end = sampleFrame + numSampleFrames;
    if (placed && end >= base) {
      IOAudioEnginePosition mixed;
      // end is the first frame not yet clipped: 2048 frames past the base with 1024 per buffer is
      // turn 2, frame 0.
      mixed.fSampleFrame = UInt32((end - base) % perBuffer);
      mixed.fLoopCount = UInt32((end - base) / perBuffer);
      stream->setMixedPosition(mixed);
    }
  }
  return kIOReturnSuccess;
}

// Gives each output stream room for one whole turn, in fStreams order: 4096 frames of 2 channels
// are 8192 floats. Done at start and resume, so that the cycles do not have to allocate it.
void IOAudioEngine::PrepareMixBuffers() {
  std::lock_guard<std::mutex> lock(fOutputMutex);
  size_t outputs = 0;
  for (IOAudioStream* stream : fStreams) {
    if (stream->getDirection() != kIOAudioStreamDirectionOutput) continue;
    const UInt32 width = stream->getFormat()->fNumChannels > 0 ? stream->getFormat()->fNumChannels : 1;
    if (fMixBuffers.size() <= outputs) fMixBuffers.emplace_back();
    fMixBuffers[outputs++].assign(size_t(fFramesPerBuffer) * width, 0.0f);
  }
  fMixBuffers.resize(outputs);
}

// The client is not retained: it has to detach before it is freed, as the watchdog calls it
// through this list.
void IOAudioEngine::AttachClient(IOAudioEngineUserClient* client) {
  std::lock_guard<std::mutex> lock(fClientsMutex);
  fClients.push_back(client);
}

// Waits for a running watchdog pass, which holds the same mutex, so after this returns the loop no
// longer calls the client.
void IOAudioEngine::DetachClient(IOAudioEngineUserClient* client) {
  std::lock_guard<std::mutex> lock(fClientsMutex);
  fClients.erase(std::remove(fClients.begin(), fClients.end(), client), fClients.end());
}

void IOAudioEngine::sWatchdogThread(void* engine, wait_result_t) { static_cast<IOAudioEngine*>(engine)->WatchdogLoop(); }

// Each pass sleeps until the earliest due time, at most 50 ms: with clients due in 8 and 3 ms it
// wakes after 3. A due time of 0 means that nothing is expected from that client.
void IOAudioEngine::WatchdogLoop() {
  vxo::kernel::RequestRealTime(kWatchdogPeriodNanos, kWatchdogPeriodNanos / 4, kWatchdogPeriodNanos);
  while (fWatchdogRunning) {
    const UInt64 now = vxo::clock::Now();
    UInt64 next = now + kWatchdogIdleNanos;
    {
      std::lock_guard<std::mutex> lock(fClientsMutex);
      for (IOAudioEngineUserClient* client : fClients) {
        const UInt64 due = client->CheckWatchdog(now);
        if (due != 0 && due < next) next = due;
      }
    }
    if (!fWatchdogRunning) break;
    vxo::kernel::KernelSleepUntil(next);
  }
}

void IOAudioEngine::StartWatchdog() {
  if (fWatchdogThread != nullptr) return;
  // Raised before the thread starts, as the loop leaves at once when it finds the flag down. If
  // the thread cannot be made, the engine runs on without a watchdog.
  fWatchdogRunning = true;
  if (kernel_thread_start(sWatchdogThread, this, &fWatchdogThread) != KERN_SUCCESS) {
    fWatchdogRunning = false;
    fWatchdogThread = nullptr;
  }
}

void IOAudioEngine::StopWatchdog() {
  if (fWatchdogThread == nullptr) return;
  // The flag falls before the wake, so the woken loop sees it and leaves. The join needs a caller
  // that is not the watchdog thread and does not hold fClientsMutex, which the loop may be waiting
  // for.
  fWatchdogRunning = false;
  vxo::kernel::WakeKernelThread(fWatchdogThread);
  vxo::kernel::JoinKernelThread(fWatchdogThread);
  fWatchdogThread = nullptr;
}

// Count and stamp change under one lock, so that readers get a matching pair. With
// incrementLoopCount false the stamp belongs to the turn already counted, as at a start, when the
// count is 0.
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

// Writes the base even when it gives false, and then it may be the last start's; callers must test
// the result before using it.
bool IOAudioEngine::KnownFrameBase(UInt64* frameBase) const {
  std::lock_guard<std::mutex> lock(fStampMutex);
  *frameBase = fFrameBase;
  return fBaseSet;
}

// Takes all four values under one lock so that they belong to the same start. Unlike
// getLoopCountAndTimeStamp it needs non-null pointers, and it writes nothing until the base is
// set.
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

// A non-null input marks an input cycle. The whole cycle runs under fCycleMutex, so ResetPositions
// waits for it to end, and nothing called from a cycle may start or resume the engine.
IOReturn IOAudioEngine::ClientCycle(UInt64 sampleFrame, UInt32 numSampleFrames, float* const* input,
                                    const float* const* output, UInt32 count) {
  std::lock_guard<std::mutex> cycle(fCycleMutex);
  IOAudioEngineUserClient* client = fHALClient;
  const bool isInput = input != nullptr;
  if (client == nullptr) {
    return isInput ? readInputCycle(sampleFrame, numSampleFrames, input, count)
                   : writeOutputCycle(sampleFrame, numSampleFrames, output, count);
  }
  // Output goes through the client's own set, which the watchdog follows.
  IOAudioClientBufferSet inputSet;
  IOAudioClientBufferSet& set = isInput ? inputSet : *client->OwnBufferSet();
  set.sampleFrame = sampleFrame;
  set.frames = numSampleFrames;
  set.input = input;
  set.output = output;
  set.count = count;
  // The cycle's place in the engine's buffer, counted from this start's
  // frame base. After a resume the HAL's cycles go on before the new base
  // is known: the last start's base would place them turns away.
  UInt64 base = 0;
  // An unplaced cycle is passed on as turn 0, frame 0; set.placed is what tells it from a real
  // cycle at the base.
  set.placed = KnownFrameBase(&base) && sampleFrame >= base;
  const UInt64 engineFrame = set.placed ? sampleFrame - base : 0;
  const UInt32 perBuffer = fFramesPerBuffer != 0 ? fFramesPerBuffer : 1;
  // The set is lent for this call only: an input set lives on this stack frame, so the pointer is
  // cleared before returning.
  client->SetCurrentBufferSet(&set);
  const IOReturn result =
      client->performClientIO(UInt32(engineFrame % perBuffer), UInt32(engineFrame / perBuffer), isInput, 0, 0, 0);
  client->SetCurrentBufferSet(nullptr);
  return result;
}

IOReturn IOAudioEngine::clientInputCycle(UInt64 sampleFrame, UInt32 numSampleFrames, float* const* channels,
                                         UInt32 count) {
  // ClientCycle takes a null input for an output cycle, so a missing list becomes this one-entry
  // list with a count of 0.
  static float* const kNone[1] = {nullptr};
  return ClientCycle(sampleFrame, numSampleFrames, channels != nullptr ? channels : kNone, nullptr,
                     channels != nullptr ? count : 0);
}

IOReturn IOAudioEngine::clientOutputCycle(UInt64 sampleFrame, UInt32 numSampleFrames, const float* const* channels,
                                          UInt32 count) {
  return ClientCycle(sampleFrame, numSampleFrames, nullptr, channels, count);
}

// Gives the frame at the latest wrap, its host time and the start it belongs to: base 1000 and 3
// turns of 4096 make frame 13288.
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
  // Made once and kept until stop. If it cannot be made, the pointer stays null and ClientCycle
  // goes to the engine's own cycles.
  if (fHALClient == nullptr) createUserClient(nullptr, nullptr, 0, &fHALClient);
  // Cleared before the driver starts, because its start may already take a stamp or set the base,
  // which a later reset would wipe.
  ResetPositions();
  PrepareMixBuffers();
  const IOReturn result = performAudioEngineStart();
  if (result == kIOReturnSuccess) {
    fState = kIOAudioEngineRunning;
    StartWatchdog();
  }
  return result;
}

IOReturn IOAudioEngine::stopAudioEngine() {
  if (fState == kIOAudioEngineStopped) return kIOReturnSuccess;
  const IOAudioEngineState was = fState;
  fState = kIOAudioEngineStopped;
  // Joined before the driver is told to stop, so no watchdog check runs while the hardware is
  // shutting down.
  StopWatchdog();
  // A paused engine's I/O is stopped already.
  return was == kIOAudioEnginePaused ? kIOReturnSuccess : performAudioEngineStop();
}

IOReturn IOAudioEngine::pauseAudioEngine() {
  if (fState != kIOAudioEngineRunning && fState != kIOAudioEngineResumed) return kIOReturnSuccess;
  fState = kIOAudioEnginePaused;
  StopWatchdog();
  return performAudioEngineStop();
}

IOReturn IOAudioEngine::resumeAudioEngine() {
  if (fState != kIOAudioEnginePaused) return kIOReturnSuccess;
  ResetPositions();
  PrepareMixBuffers();
  const IOReturn result = performAudioEngineStart();
  // A failed restart leaves the engine stopped, not paused, so another resume does nothing and
  // startAudioEngine is the way back.
  fState = result == kIOReturnSuccess ? kIOAudioEngineResumed : kIOAudioEngineStopped;
  if (result == kIOReturnSuccess) StartWatchdog();
  return result;
}

void IOAudioEngine::ResetPositions() {
  // Between the HAL's cycles: one placed in the last start's turns has
  // ended, its client I/O too, before the driver's start clears positions.
  std::lock_guard<std::mutex> cycle(fCycleMutex);
  {
    std::lock_guard<std::mutex> lock(fStampMutex);
    fLoopCount = 0;
    fTimeStamp = 0;
    // Numbers the starts, so that a reader of getStatus can tell a new start from a further turn
    // of the old one.
    fStarts++;
    fBaseSet = false;
  }
  for (IOAudioStream* stream : fStreams) stream->resetMixedPosition();
  // No client's output is expected of the new start yet.
  std::lock_guard<std::mutex> lock(fClientsMutex);
  for (IOAudioEngineUserClient* client : fClients) client->OwnBufferSet()->watchdogTime = 0;
}

void IOAudioEngine::setSampleRate(const IOAudioSampleRate* sampleRate) {
  if (sampleRate != nullptr) fSampleRate = *sampleRate;
}

IOReturn IOAudioEngine::addAudioStream(IOAudioStream* stream) {
  // Attached first, so a refused stream leaves no reference behind; the one taken after it is
  // given back in free.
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
  // The watchdog thread uses this object, so it is joined before anything is taken down.
  StopWatchdog();
  for (IOAudioControl* c : fControls) {
    // A control may outlive the engine through another reference, and hardwareValueChanged would
    // then follow a dangling pointer.
    c->setAudioEngine(nullptr);
    c->release();
  }
  fControls.clear();
  for (IOAudioStream* s : fStreams) s->release();
  fStreams.clear();
  IOService::free();
}
