/*
 * Connects the device's isochronous streaming to the audio family: one block of rings per
 * direction is cut into a mono stream per channel, and samples are converted between ring words
 * and floats. initHardware builds the streams from what the device reports and applies the first
 * rate; performAudioEngineStart later starts the packets. From then on convertInputSamples and
 * clipOutputSamples compare the frames they are given with the device's progress, counted from the
 * stream's base. Rate and clock changes that come from the box pause a running engine around the
 * change.
 */
#include "driver/VandorixAudioEngine.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "driver/VXODriverLog.h"
#include "driver/VXOOutputCapture.h"
#include "driver/VandorixAudioDevice.h"
#include "driver/VandorixAudioEngineUserClient.h"
#include "platform/core/ByteOrder.h"
#include "platform/kernel/IOAudioControl.h"
#include "platform/core/Clock.h"
#include "platform/kernel/IOAudioConversion.h"
#include "platform/kernel/IOLib.h"

namespace {

// 8192 frames of 4 bytes make 32768 bytes per channel.
constexpr UInt32 kRingBytes = kVXOEngineBufferFrames * 4;  // one channel's ring
constexpr UInt32 kInputLatency = 40, kOutputLatency = 41;
constexpr UInt32 kTRV8InputLatency = 23, kTRV8OutputLatency = 19;
constexpr UInt32 kSampleOffset = 21;

// The box's sample format: 24 bits in the high bytes of big-endian 32-bit words.
IOAudioStreamFormat BoxFormat() {
  IOAudioStreamFormat f;
  f.fNumChannels = 1;
  f.fSampleFormat = kIOAudioStreamSampleFormatLinearPCM;
  f.fNumericRepresentation = kIOAudioStreamNumericRepresentationSignedInt;
  f.fBitDepth = 24;
  f.fBitWidth = 32;
  f.fAlignment = kIOAudioStreamAlignmentHighByte;
  f.fByteOrder = kIOAudioStreamByteOrderBigEndian;
  // Mixable sends clipOutputSamples down its float conversion path instead of the plain copy.
  f.fIsMixable = 1;
  f.fDriverTag = 0;
  return f;
}

}  // namespace

// The device stays null until initHardware casts the provider, which is why so many methods here
// test it first.
bool com_quorva_driver_VandorixAudioEngine_10_6::init(OSDictionary* properties) {
  fMyDevice = nullptr;
  fTicksPerFrame = 0;
  fClockSelector = nullptr;
  IOLog("VandorixAudioEngine[%p]::init()\n", this);
  return IOAudioEngine::init(properties);
}

void com_quorva_driver_VandorixAudioEngine_10_6::stop(IOService* provider) {
  IOLog("VandorixAudioEngine[%p]::stop(%p)\n", this, provider);
  IOAudioEngine::stop(provider);
}

// Derives what depends on the rate, for start-up and for later changes alike; initial alters only
// what is logged. The frame length is in whole nanoseconds, rounded down: 48000 gives 20833 and
// 44100 gives 22675.
void com_quorva_driver_VandorixAudioEngine_10_6::ApplyRate(UInt32 rate, bool initial) {
  // 44100 and 48000 fall into the first class, 88200 and 96000 into the second, 176400 and 192000
  // into the third, so the extra output latency follows the class and not the exact rate.
  const UInt32 rateClass = rate <= 49999 ? 48000 : rate <= 99999 ? 96000 : 192000;
  fTicksPerFrame = rate != 0 ? 1000000000ull / rate : 0;
  const bool trv8 = fMyDevice != nullptr && fMyDevice->IsTRV8Analog();
  const UInt32 extra = (3 * rateClass + 7999) / 8000;  // 18, 36 or 72 frames
  if (initial && trv8) VXOdlog(0, "  Adjusting Latency for TRV-8\n");
  setInputSampleLatency(kInputLatency + (trv8 ? kTRV8InputLatency : 0));
  // At 48000 this is 41 + 18 = 59 frames, or 78 with the TRV-8 addition. The input latency has no
  // part that varies with the rate.
  setOutputSampleLatency(kOutputLatency + (trv8 ? kTRV8OutputLatency : 0) + extra);
  // Integer division: 48000 gives 1, 96000 gives 2 and 192000 gives 4, so the offsets are 21, 42
  // and 84 frames. Rates below 88200 keep the plain 21.
  const UInt32 multiple = rate / 44100;
  const UInt32 offset = multiple >= 2 ? kSampleOffset * multiple : kSampleOffset;
  if (initial) {
    IOLog("  New Sample Offset: %lu\n", static_cast<unsigned long>(offset));
  } else {
    IOLog("SR -> %lu Hz.  New Sample Offset: %lu\n", static_cast<unsigned long>(rate),
          static_cast<unsigned long>(offset));
  }
  setInputSampleOffset(offset);
  setOutputSampleOffset(offset);
}

// Succeeds only if the provider is the expected device class, the family agrees, the streams are
// built, the measured rate is not zero and a work loop exists. fInitialising is held throughout,
// so that a performFormatChange set off by the calls made here accepts the format and leaves the
// box alone.
bool com_quorva_driver_VandorixAudioEngine_10_6::initHardware(IOService* provider) {
  fMyDevice = OSDynamicCast(com_quorva_driver_VandorixAudioDevice_10_6, provider);
  VXOdlog(2, "VandorixAudioEngine[%p]::initHardware(%p)\n", this, provider);
  fInitialising = true;
  bool result = false;
  if (fMyDevice != nullptr && IOAudioEngine::initHardware(provider)) {
    IOAudioSampleRate rate;
    if (!createAudioStreams(&rate)) {
      IOLog("createAudioStreams returned false\n");
    } else if (rate.whole == 0) {
      IOLog("bad inital Sample Rate\n");
    } else {
      ApplyRate(rate.whole, true);
      setSampleRate(&rate);
      setNumSampleFramesPerBuffer(kVXOEngineBufferFrames);
      result = getWorkLoop() != nullptr;
    }
  }
  fInitialising = false;
  return result;
}

// Builds rings, streams and clock selector from the device's counts and hands back its measured
// rate, which the caller rejects when it is zero. A clock selector that cannot be made is logged
// but does not fail the engine.
bool com_quorva_driver_VandorixAudioEngine_10_6::createAudioStreams(IOAudioSampleRate* initialSampleRate) {
  VXOdlog(2, "VandorixAudioEngine::createAudioStreams\n");
  initialSampleRate->whole = UInt32(fMyDevice->VXOGetMeasuredSampleRate());
  initialSampleRate->fraction = 0;
  fNumberOfInputStreams = fMyDevice->QueryNumberOfInputStreams();
  fNumberOfOutputStreams = fMyDevice->QueryNumberOfOutputStreams();
  IOLog("- numInputs = %d\n", int(fNumberOfInputStreams));
  IOLog("- numOutputs = %d\n", int(fNumberOfOutputStreams));
  fInputBlockSize = kRingBytes * fNumberOfInputStreams;
  fOutputBlockSize = kRingBytes * fNumberOfOutputStreams;
  // Cleared memory is silence in this format. A direction without streams still asks for one byte,
  // because calloc of zero bytes may return null and would then look like a failed allocation.
  fInputBlock = static_cast<UInt8*>(std::calloc(1, fInputBlockSize != 0 ? fInputBlockSize : 1));
  fOutputBlock = static_cast<UInt8*>(std::calloc(1, fOutputBlockSize != 0 ? fOutputBlockSize : 1));
  bool ok = true;
  if (fInputBlock == nullptr) {
    IOLog("VandorixAudioEngine::createAudioStreams() - ERROR: inputBuffer == NULL.\n");
    ok = false;
  }
  if (ok && fOutputBlock == nullptr) {
    IOLog("VandorixAudioEngine::createAudioStreams() - ERROR: outputBuffer == NULL.\n");
    ok = false;
  }
  const IOAudioStreamFormat format = BoxFormat();
  // Inputs are built first, then outputs. Both loop conditions test ok, so the first stream that
  // fails ends the whole construction.
  for (int direction = 0; ok && direction < 2; direction++) {
    const bool input = direction == 0;
    const UInt32 count = input ? fNumberOfInputStreams : fNumberOfOutputStreams;
    const char* what = input ? "inputStream" : "outputStream";
    for (UInt32 i = 0; ok && i < count; i++) {
      char name[64];
      if (input) {
        fMyDevice->VXOGetNthInputChannelName(i, name);
      } else {
        fMyDevice->VXOGetNthOutputChannelName(i, name);
      }
      auto* stream = new com_quorva_driver_VandorixAudioStream_10_6;
      IOLog(input ? "- Building Input Stream = %d '%s'\n" : "- Building Output Stream = %d '%s'\n", int(i), name);
      stream->setName(name);
      // Channel IDs start at 1, so the stream on ring 0 has ID 1. clipOutputSamples takes the 1
      // off again to index its per-stream state, and convertInputSamples lets only ID 1 report
      // timeouts.
      if (!stream->initWithAudioEngine(this, input ? kIOAudioStreamDirectionInput : kIOAudioStreamDirectionOutput,
                                       i + 1)) {
        IOLog("VandorixAudioEngine::createAudioStreams() - ERROR: %s->initWithAudioEngine.\n", what);
        IOLog("VandorixAudioEngine[%p]::createAudioStreams() - ERROR\n", this);
        stream->release();
        ok = false;
        break;
      }
      // The same format is added once per rate with equal lower and upper bounds, which offers
      // separate rates and not a range between them.
      for (UInt32 r = 0; r < fMyDevice->VXOGetNumberOfSupportedSampleRates(); r++) {
        IOAudioSampleRate rate;
        rate.whole = fMyDevice->VXOGetNthSupportedSampleRate(r);
        stream->addAvailableFormat(&format, &rate, &rate);
      }
      stream->setFormat(&format);
      UInt8* block = input ? fInputBlock : fOutputBlock;
      // Stream i owns the 32768 bytes from i times 32768, so stream 2 starts at byte 65536.
      // QueryNthInputBuffer and QueryNthOutputBuffer compute the same addresses and must stay in
      // step with this.
      stream->setSampleBuffer(block + size_t(i) * kRingBytes, kRingBytes);
      addAudioStream(stream);
      stream->release();  // the engine holds it
    }
  }
  if (ok) {
    fClockSelector = IOAudioSelectorControl::create(0, kIOAudioControlChannelIDAll, "All Channels", 0,
                                                    kIOAudioSelectorControlSubTypeClockSource,
                                                    kIOAudioSelectorControlSubTypeClockSource);
    if (fClockSelector == nullptr) {
      IOLog("VandorixAudioEngine::createAudioStreams() - ERROR: !control - IOAudioSelectorControl Done.\n");
    } else {
      IOLog("Built Clock Selector [%p] -- %x\n", fClockSelector, unsigned(fClockSelector->getSubType()));
      for (UInt32 n = 0; n < fMyDevice->VXOGetNumberOfClockSources(); n++) {
        // Empty at first, so that a lookup that writes nothing still leaves a terminated name.
        char source[129] = "";
        fMyDevice->VXOGetNthClockSource(n, source, nullptr, nullptr);
        IOLog("Adding selection %d -%s\n", int(n), source);
        fClockSelector->addAvailableSelection(SInt32(n), source);
      }
      // A selection's value is its index in the device's list. A choice made through the control
      // goes straight to the device's handler; hardwareClockSourceChanged carries the same index
      // the other way.
      fClockSelector->setValueChangeHandler(com_quorva_driver_VandorixAudioDevice_10_6::setClockSourceHandler,
                                            fMyDevice);
      // The reference from create stays in fClockSelector until free() releases it.
      addDefaultAudioControl(fClockSelector);
    }
  }
  if (!ok) {
    IOLog("VandorixAudioEngine[%p]::createAudioStreams() - failed!\n", this);
    // Either pointer may be null here, which free accepts. Clearing them afterwards keeps the
    // engine's own free() from releasing the blocks a second time.
    std::free(fInputBlock);
    std::free(fOutputBlock);
    fInputBlock = fOutputBlock = nullptr;
  }
  return ok;
}

// Only the rate has an effect; the format is merely logged, since each stream offers a single one.
// A call without a rate, or during initHardware, succeeds without touching the box. Otherwise the
// box is set first and ApplyRate follows only if it accepted, so a refused rate leaves the old
// latencies, offsets and frame length in force.
IOReturn com_quorva_driver_VandorixAudioEngine_10_6::performFormatChange(IOAudioStream* audioStream,
                                                                         const IOAudioStreamFormat* newFormat,
                                                                         const IOAudioSampleRate* newSampleRate) {
  if (!fInitialising) {
    VXOdlog(2, "VandorixAudioEngine[%p]::peformFormatChange(%p, %p, %u)\n", this, audioStream, newFormat,
            newSampleRate != nullptr ? unsigned(newSampleRate->whole) : 0u);
    if (newFormat != nullptr) VXOdlog(2, "  -> %d bits per sample.\n", int(newFormat->fBitDepth));
  }
  if (newSampleRate == nullptr || fInitialising) return kIOReturnSuccess;
  // Every path from here reaches completeConfigurationChange, a refused rate included, so the
  // change is not left open.
  beginConfigurationChange();
  IOReturn result = kIOReturnSuccess;
  if (fMyDevice != nullptr) {
    result = fMyDevice->VXOSetSampleRate(SInt32(newSampleRate->whole));
    IOSleep(8);  // the box settles on its new rate
  } else {
    IOLog("VandorixAudioEngine[%p]::No device available for ratechange", this);
  }
  if (result == kIOReturnSuccess) ApplyRate(newSampleRate->whole, false);
  completeConfigurationChange();
  return result;  // -2001 and -2003 reach the HAL
}

// Brings the family in line with a rate found at the box. The rate the family already has returns
// early, without a pause. The performFormatChange call passes neither stream nor format, since
// only the rate moved, and setSampleRate then records it.
IOReturn com_quorva_driver_VandorixAudioEngine_10_6::hardwareSampleRateChanged(const IOAudioSampleRate* sampleRate) {
  if (sampleRate == nullptr || sampleRate->whole == getSampleRate()->whole) return kIOReturnSuccess;
  IOLog("hardwareSampleRateChanged to %ld\n", long(sampleRate->whole));
  // Read before the pause, which changes it. An engine that was stopped is neither paused nor
  // resumed.
  const IOAudioEngineState state = getState();
  if (state == kIOAudioEngineRunning || state == kIOAudioEngineResumed) pauseAudioEngine();
  performFormatChange(nullptr, nullptr, sampleRate);
  setSampleRate(sampleRate);
  // While an outer configuration change is still open, no notification is sent from here.
  if (!configurationChangeInProgress()) sendNotification(kIOAudioEngineChangeNotification);
  if (state != kIOAudioEngineStopped) resumeAudioEngine();
  return kIOReturnSuccess;
}

// Shows a clock source the box has taken in the selector, through the family's route for changes
// made by the hardware. listIndex must be the index under which createAudioStreams added the
// source. Without a selector there is nothing to update, and that counts as success.
IOReturn com_quorva_driver_VandorixAudioEngine_10_6::hardwareClockSourceChanged(SInt32 listIndex) {
  if (fClockSelector == nullptr) return kIOReturnSuccess;
  const IOAudioEngineState state = getState();
  if (state == kIOAudioEngineRunning || state == kIOAudioEngineResumed) pauseAudioEngine();
  const IOReturn result = fClockSelector->hardwareValueChanged(listIndex);
  if (state != kIOAudioEngineStopped) resumeAudioEngine();
  return result;
}

// Joins a code for the box type and the serial number, both in hex: code 8 and serial 0x1234 give
// 8:1234. Box types folded into one code get the same ID for the same serial number. The caller
// owns the string.
OSString* com_quorva_driver_VandorixAudioEngine_10_6::getLocalUniqueID() {
  if (fMyDevice == nullptr) {
    IOLog("getLocalUniqueID called when fMyDevice is NULL\n");
    return IOAudioEngine::getLocalUniqueID();
  }
  const UInt32 t = fMyDevice->QueryHardwareBoxType();
  UInt32 code = t;
  // The mask ignores bits 0, 2 and 3, so 0x10, 0x11, 0x14, 0x15, 0x18, 0x19, 0x1C and 0x1D become
  // 8, and the same offsets from 0x30 become 0x30. Types 30 and 31 are 0x1E and 0x1F; bit 1 is set
  // in them, so they miss the mask and get their own code. Other types pass unchanged.
  if ((t & ~0x0Du) == 0x10) {
    code = 8;
  } else if ((t & ~0x0Du) == 0x30) {
    code = 0x30;
  } else if (t == 30 || t == 31) {
    code = 5;
  }
  char text[50];
  std::snprintf(text, sizeof text, "%x:%x", unsigned(code), unsigned(fMyDevice->QuerySerialNumber()));
  return OSString::withCString(text);
}

// Has the device prepare its packets and then start them, in that order. fRunning is set last and
// only on success; until then convertInputSamples delivers silence and clipOutputSamples skips its
// check for late writes.
IOReturn com_quorva_driver_VandorixAudioEngine_10_6::performAudioEngineStart() {
  IOLog("%s\n", std::string(87, '*').c_str());
  IOLog("VandorixAudioEngine[%p]::performAudioEngineStart()\n", this);
  // Positions left from an earlier run would make the first writes of this one look late. The -1
  // turns off the comparison with packetised output, the cleared flags the one with each stream's
  // previous clip.
  fClippedFrom = -1;
  fClippedFromLoop = 0;
  for (bool& v : fLastClipValid) v = false;
  if (fMyDevice == nullptr) return kIOReturnNoDevice;
  IOReturn status = fMyDevice->VXOInitIsoch();
  if (status != kIOReturnSuccess) {
    IOLog("VandorixAudioEngine[%p]::performAudioEngineStart VXOInitIsoch err = %x\n", this, unsigned(status));
    return status;
  }
  status = fMyDevice->VXOStartIsoch();
  if (status != kIOReturnSuccess) {
    IOLog("VandorixAudioEngine[%p]::performAudioEngineStart VXOStartIsoch err = %x\n", this, unsigned(status));
    // No stop follows a failed start: the next start builds its programs
    // afresh, for the rate it finds then.
    fMyDevice->VXODisposeIsoch();
    return status;
  }
  fRunning = true;
  return kIOReturnSuccess;
}

// fRunning falls first, so that conversions starting from now on treat the engine as stopped while
// the packets are still being taken down. If the device is not streaming, nothing more is done and
// the stop still succeeds.
IOReturn com_quorva_driver_VandorixAudioEngine_10_6::performAudioEngineStop() {
  IOLog("VandorixAudioEngine[%p]::performAudioEngineStop()\n", this);
  fRunning = false;
  if (fMyDevice != nullptr && fMyDevice->QueryStreamingRunning()) {
    fMyDevice->VXOStopIsoch();
    fMyDevice->VXODisposeIsoch();
  }
  return kIOReturnSuccess;
}

IOReturn com_quorva_driver_VandorixAudioEngine_10_6::performErase() { return IOAudioEngine::performErase(); }

IOReturn com_quorva_driver_VandorixAudioEngine_10_6::createUserClient(task_t task, void* securityID, UInt32 type,
                                                                      IOAudioEngineUserClient** handler,
                                                                      OSDictionary* properties) {
  if (handler == nullptr) return kIOReturnBadArgument;
  *handler = com_quorva_driver_VandorixAudioEngineUserClient_10_6::withAudioEngine(this, task, securityID, type,
                                                                                    properties);
  return *handler != nullptr ? kIOReturnSuccess : kIOReturnNoMemory;
}

IOReturn com_quorva_driver_VandorixAudioEngine_10_6::createUserClient(task_t task, void* securityID, UInt32 type,
                                                                      IOAudioEngineUserClient** handler) {
  return createUserClient(task, securityID, type, handler, nullptr);
}

// Extrapolates from the last wrap: the time since its stamp, divided by the frame length, gives n
// frames, which split into whole turns and a remainder. With 5 loops and n = 10000 the result is
// loop 6, frame 1808.
void com_quorva_driver_VandorixAudioEngine_10_6::getActualCurrentSampleFrame(UInt32* loop, UInt32* frame) {
  UInt32 loops = 0;
  UInt64 stamp = 0;
  getLoopCountAndTimeStamp(&loops, &stamp);
  // The frame length is 0 until a rate has been applied; the 1 avoids a division by zero.
  const SInt64 ticks = SInt64(fTicksPerFrame != 0 ? fTicksPerFrame : 1);
  const SInt64 n = (SInt64(vxo::clock::Now()) - SInt64(stamp)) / ticks;
  const SInt64 size = kVXOEngineBufferFrames;
  // Signed division rounds toward zero, so a negative n needs its own formula. There n = -1 gives
  // the turn before and frame 8191, n = -8192 the turn before and frame 0, and n = -8193 two turns
  // before and frame 8191.
  if (n >= 0) {
    *loop = UInt32(loops + n / size);
    *frame = UInt32(n % size);
  } else {
    // A stamp in the future: the turn before it.
    *loop = UInt32(SInt64(loops) + (n + 1) / size - 1);
    *frame = UInt32(n + size * (1 - (n + 1) / size));
  }
}

UInt32 com_quorva_driver_VandorixAudioEngine_10_6::getCurrentSampleFrame() {
  UInt32 loops = 0;
  getLoopCountAndTimeStamp(&loops, nullptr);
  // Before the first wrap there is no time stamp to extrapolate from.
  if (loops == 0) return 0;
  UInt32 loop = 0, frame = 0;
  getActualCurrentSampleFrame(&loop, &frame);
  // Adding the ring size first keeps the unsigned difference from wrapping below zero: frame 100
  // gives 7268.
  return (frame + kVXOEngineBufferFrames - 1024) % kVXOEngineBufferFrames;
}

void com_quorva_driver_VandorixAudioEngine_10_6::NoteClientOutput(UInt64 sampleFrame, UInt32 frames) {
  const UInt64 base = getSampleFrameBase();
  // The device is given frames counted from the stream's base, not from the HAL's zero. A frame
  // before the base is dropped, since the unsigned subtraction would turn it into a huge number.
  if (fMyDevice != nullptr && QueryPositionKnown() && sampleFrame >= base) {
    fMyDevice->NoteClientOutput(sampleFrame - base, frames);
  }
}

void com_quorva_driver_VandorixAudioEngine_10_6::NoteWatchdogOutput() {
  if (fMyDevice != nullptr) fMyDevice->NoteWatchdogOutput();
}

void com_quorva_driver_VandorixAudioEngine_10_6::forceInputCycle() {
  if (fMyDevice != nullptr) fMyDevice->VXOInputDCLCommandHandlerMember();
}

void com_quorva_driver_VandorixAudioEngine_10_6::forceOutputCycle(UInt32 frame, UInt32 loop, OSObject* client) {
  if (fMyDevice != nullptr) fMyDevice->ProcessOutputPackets(frame, loop, client);
}

// If the input received so far ends within the frames asked for, this drives the input processing
// itself for a limited time, then converts what the ring holds, then checks once more. It returns
// success in each case, so lateness shows in the log and not in the result.
IOReturn com_quorva_driver_VandorixAudioEngine_10_6::convertInputSamples(const void* sampleBuf, void* destBuf,
                                                                         UInt32 firstSampleFrame, UInt32 numSampleFrames,
                                                                         const IOAudioStreamFormat* streamFormat,
                                                                         IOAudioStream* audioStream) {
  const UInt32 channels = streamFormat != nullptr && streamFormat->fNumChannels > 0 ? streamFormat->fNumChannels : 1;
  // Nothing here wraps, so the run of frames must end within the ring. With one channel, frame 100
  // starts 400 bytes in.
  const auto* ring = static_cast<const UInt8*>(sampleBuf) + size_t(firstSampleFrame) * channels * 4;
  const size_t count = size_t(numSampleFrames) * channels;
  // A stopped engine gives silence instead of what the ring last held. Past this test fMyDevice is
  // not null, which the lambdas below rely on.
  if (!fRunning || fMyDevice == nullptr) {
    std::memset(destBuf, 0, count * sizeof(float));
    return kIOReturnSuccess;
  }
  // The input written so far ends inside the region read. Frames are told
  // apart by their turn of the ring, so that a reader behind by more than
  // a turn does not wait for what has long come in.
  const UInt64 first = getCurrentInputSampleFrame();
  // With base 0, a read of 512 frames at 1024 is inside while the received count is 1024 to 1535;
  // a count outside that span gives false. Each call asks the device afresh, so the answer can
  // change during the wait.
  auto inside = [&] {
    // Until the first packets are placed, nothing read has come in yet.
    if (!QueryPositionKnown()) return fMyDevice->QueryStreamingRunning();
    const UInt64 base = getSampleFrameBase();  // placed during a wait, perhaps
    // Keeps the unsigned subtraction below from wrapping for a read that starts before the base.
    if (first < base) return false;
    const UInt64 written = fMyDevice->QueryTotalFramesReceived(), at = first - base;
    return written >= at && written < at + numSampleFrames;
  };
  // Before the stream's first packets are placed, what is read lies before
  // them (silence: the rings are cleared at a start); a wait may place them,
  // but input that never came is no fault to tell.
  auto late = [&] { return QueryPositionKnown() && inside(); };
  // Timeouts, and the end of an episode, are told by one stream only, so that a read of many
  // channels does not count once for each.
  const bool firstStream = audioStream != nullptr && audioStream->getStartingChannelID() == 1;
  const UInt64 now = vxo::clock::Now();
  UInt32 times = 0;
  UInt64 most = 0;
  if (inside()) {
    forceInputCycle();
    // At most 24 delays of 125 microseconds, 3 ms in all. Input is processed again after each one,
    // since that can advance the count inside() looks at, and the loop ends as soon as the read is
    // no longer short.
    for (int n = 0; n < 24 && inside(); n++) {
      IODelay(125);
      forceInputCycle();
    }
    if (late() && firstStream) {
      // Once an episode: a read that times out does so every cycle.
      switch (fInputTimeouts.Occur(now, 1, &times, &most)) {
        case VXOLogEpisode::Say::kFirst: IOLog("Attempted to force input, but timed out!\n"); break;
        case VXOLogEpisode::Say::kCount: IOLog("Attempted to force input, but timed out %u more times\n", times); break;
        case VXOLogEpisode::Say::kNothing: break;
      }
    }
  } else if (firstStream) {
    // Reached when the first look called for no wait. Open episodes end here, and a closing line
    // is printed only if End has something to report.
    if (fInputTimeouts.End(&times, &most)) {
      IOLog("Attempted to force input, but timed out %u more times; the input is in time again\n", times);
    }
    if (fInputOverruns.End(&times, &most)) {
      IOLog("convertInputSamples[%p]: %u more reads overran input (at most %llu samples corrupted); the input is in "
            "time again\n",
            this, times, (unsigned long long)most);
    }
  }
  // Runs after a timeout too: the reader then gets the frames that came in, followed by whatever
  // the ring held before. The word 0x40000000 becomes 0.5.
  vxo::kernel::ConvertSwappedInt32ToFloat32(ring, static_cast<float*>(destBuf), count);
  // Asked again after the conversion, so that a read whose input came in during the wait is not
  // counted. Unlike timeouts, overruns are counted for whichever stream is being read.
  if (late()) {
    const SInt64 corrupted = SInt64(fMyDevice->QueryInputWritePosition()) - SInt64(firstSampleFrame);
    switch (fInputOverruns.Occur(now, UInt64(std::max<SInt64>(corrupted, 0)), &times, &most)) {
      case VXOLogEpisode::Say::kFirst:
        IOLog("convertInputSamples[%p]: [%d]@%d, stream %d read overran input %d samples corrupted (%d samples since "
              "device start)\n",
              this, int(numSampleFrames), int(firstSampleFrame),
              audioStream != nullptr ? int(audioStream->getStartingChannelID()) : 0, int(corrupted),
              int(fMyDevice->QueryTotalFramesReceived()));
        break;
      case VXOLogEpisode::Say::kCount:
        IOLog("convertInputSamples[%p]: %u more reads overran input (at most %llu samples corrupted)\n", this, times,
              (unsigned long long)most);
        break;
      case VXOLogEpisode::Say::kNothing: break;
    }
  }
  return kIOReturnSuccess;
}

// Checks whether the write comes too late for packets already built, stores the samples in the
// ring, and hands the floats to the capture. As with input, the run of frames must not cross the
// ring's end.
IOReturn com_quorva_driver_VandorixAudioEngine_10_6::clipOutputSamples(const void* mixBuf, void* sampleBuf,
                                                                      UInt32 firstSampleFrame, UInt32 numSampleFrames,
                                                                      const IOAudioStreamFormat* streamFormat,
                                                                      IOAudioStream* audioStream) {
  const UInt32 channels = streamFormat != nullptr && streamFormat->fNumChannels > 0 ? streamFormat->fNumChannels : 1;
  auto* ring = static_cast<UInt8*>(sampleBuf) + size_t(firstSampleFrame) * channels * 4;
  const auto* in = static_cast<const float*>(mixBuf);
  const size_t count = size_t(numSampleFrames) * channels;
  // 1. Output written behind what has been packetised is packetised again.
  const UInt32 index = audioStream != nullptr ? audioStream->getStartingChannelID() - 1 : 0;
  const UInt64 base = getSampleFrameBase(), halFrame = getCurrentOutputSampleFrame();
  // The index test keeps fLastClip within bounds, and the base test keeps the subtractions from
  // wrapping. When the condition fails only the lateness check is skipped; the samples are still
  // written.
  if (fRunning && QueryPositionKnown() && audioStream != nullptr && index < kVXOStreamChannels && halFrame >= base) {
    IOAudioEnginePosition position;
    // Splits the frames since the base into ring frame and turn: 10000 becomes frame 1808 of turn
    // 1.
    position.fSampleFrame = UInt32((halFrame - base) % kVXOEngineBufferFrames);
    position.fLoopCount = UInt32((halFrame - base) / kVXOEngineBufferFrames);
    const UInt64 at = IOAudioAbsoluteFrame(position, kVXOEngineBufferFrames);
    // Loaded once, so that the sign test and the sum use the same value even if another thread
    // stores a new one.
    const SInt32 clipped = fClippedFrom;
    // A write is late if this stream's previous clip lay further on, or if it starts before the
    // point up to which output is packetised. With that point at turn 2, frame 100, positions
    // below 16484 are late. A negative fClippedFrom leaves only the first test.
    const bool back = fLastClipValid[index] && IOAudioAbsoluteFrame(fLastClip[index], kVXOEngineBufferFrames) > at;
    const bool late = clipped >= 0 && at < UInt64(fClippedFromLoop) * kVXOEngineBufferFrames + UInt32(clipped);
    if (back || late) fMyDevice->RecordLateWrite(position);
    fLastClip[index] = position;
    fLastClipValid[index] = true;
  }
  // 2.
  if (streamFormat != nullptr && !streamFormat->fIsMixable) {
    std::memcpy(ring, in, count * 4);
  } else {
    vxo::kernel::ConvertFloat32ToSwappedInt32(in, ring, count);
  }
  // Without a stream there is no channel to file the capture under; the ring has its samples by
  // now.
  if (audioStream == nullptr) return kIOReturnSuccess;
  if (fCaptureUID == nullptr) fCaptureUID = getGlobalUniqueID();
  if (fCaptureUID != nullptr && channels == 1) {
    // The capture gets the floats as they came in, before clipping, with a channel counted from 0
    // and the HAL's frame number instead of the ring position.
    VXOOutputCapture::Capture(fCaptureUID->getCStringNoCopy(), audioStream->getStartingChannelID() - 1,
                              getCurrentOutputSampleFrame(), in, numSampleFrames);
  }
  return kIOReturnSuccess;
}

IOReturn com_quorva_driver_VandorixAudioEngine_10_6::stopEngineAtPosition(const IOAudioEnginePosition* endingPosition) {
  return IOAudioEngine::stopEngineAtPosition(endingPosition);
}

IOReturn com_quorva_driver_VandorixAudioEngine_10_6::mixOutputSamples(const void* sourceBuf, void* mixBuf,
                                                                     UInt32 firstSampleFrame, UInt32 numSampleFrames,
                                                                     const IOAudioStreamFormat* streamFormat,
                                                                     IOAudioStream* audioStream) {
  return IOAudioEngine::mixOutputSamples(sourceBuf, mixBuf, firstSampleFrame, numSampleFrames, streamFormat,
                                         audioStream);
}

IOReturn com_quorva_driver_VandorixAudioEngine_10_6::calculateSampleTimeout(UInt64 sampleInterval,
                                                                           UInt32 numSampleFrames,
                                                                           const IOAudioEnginePosition* startingPosition,
                                                                           UInt64* timeout) {
  return IOAudioEngine::calculateSampleTimeout(sampleInterval, numSampleFrames, startingPosition, timeout);
}

void com_quorva_driver_VandorixAudioEngine_10_6::resetClipPosition(IOAudioStream*, UInt32) {}

// Null for a channel beyond the stream count or while no rings exist, so a caller must test the
// result.
void* com_quorva_driver_VandorixAudioEngine_10_6::QueryNthInputBuffer(UInt32 n) const {
  return fInputBlock != nullptr && n < fNumberOfInputStreams ? fInputBlock + size_t(n) * kRingBytes : nullptr;
}

void* com_quorva_driver_VandorixAudioEngine_10_6::QueryNthOutputBuffer(UInt32 n) const {
  return fOutputBlock != nullptr && n < fNumberOfOutputStreams ? fOutputBlock + size_t(n) * kRingBytes : nullptr;
}

void com_quorva_driver_VandorixAudioEngine_10_6::free() {
  // Equal pointers are freed once, by the next line.
  if (fInputBlock != fOutputBlock) std::free(fInputBlock);
  std::free(fOutputBlock);
  fInputBlock = fOutputBlock = nullptr;
  if (fClockSelector != nullptr) fClockSelector->release();
  fClockSelector = nullptr;
  if (fCaptureUID != nullptr) fCaptureUID->release();
  fCaptureUID = nullptr;
  // Comes last because the family's free ends with the object itself being destroyed; no member
  // may be touched after it.
  IOAudioEngine::free();
}
