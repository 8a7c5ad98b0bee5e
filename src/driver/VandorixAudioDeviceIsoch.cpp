// Isochronous streaming of the device: the two DCL programs, channel and
// port set-up and tear-down, the input packet loop (received samples into
// the engine's input rings, a time stamp per ring wrap) and the output
// watchdog (the send ring kept filled from the engine's output rings, in
// packet sizes that follow the received ones). Nothing is allocated while
// streaming: rings, programs and queues exist before the channels start.
#include <algorithm>
#include <cstdlib>
#include <cstring>

#include "driver/VXODriverLog.h"
#include "driver/VXOIsochPacket.h"
#include "driver/VandorixAudioDevice.h"
#include "driver/VandorixAudioEngine.h"
#include "platform/core/ByteOrder.h"
#include "platform/core/Clock.h"
#include "platform/kernel/IOFireWireController.h"

namespace {
using vxo::LoadBE32;
using vxo::StoreBE32;

// The product must equal kVXOPacketSlots, 3200: BuildProgram sizes its array from that constant
// but fills it from these two. One packet goes by per bus cycle, so the ring lasts 0.4 s.
constexpr UInt32 kGroups = 320, kPerGroup = 10;
// A stamp follows the last packet of each of these groups, so after slots 9, 809, 1609 and 2409,
// which is every 0.1 s.
constexpr UInt32 kStampGroups[4] = {0, 80, 160, 240};
// Ten bus cycles, the time of one packet group.
constexpr UInt64 kPeriodNanos = 1250000;       // 1.25 ms
constexpr UInt32 kComputationNanos = 312500;   // 0.3125 ms
constexpr UInt32 kThreadWaits = 10;
// A send slot whose first quad is nonzero counts as ready. ProcessOutputPackets writes this value
// last, and the input handler zeroes it once the slot has been sent.
constexpr UInt32 kCompanyQuad = 0x0AC4A201;
constexpr UInt32 kFCPTalkChannel = 20, kFCPListenChannel = 21;
constexpr UInt32 kFCPQuad0 = 0xE00AC4A2;
constexpr UInt32 kCyclesPerSecond = 8000;
// 1024000 cycles, after which a cycle time repeats.
constexpr UInt64 kCycleClockRange = 128ull * kCyclesPerSecond;  // the cycle time's 7 bits of seconds

#define VXO_ERROR_AT() IOLog("Error at file '%s' line '%d'\n", "VandorixAudioDevice", __LINE__)

// A cycle time holds 7 bits of seconds, 13 of cycle and 12 of offset within the cycle. 0x02001000
// is second 1, cycle 1, offset 0, which CycleIndex turns into 8001.
UInt32 Seconds(UInt32 t) { return t >> 25; }
UInt32 Cycle(UInt32 t) { return (t >> 12) & 0x1FFF; }
UInt32 Offset(UInt32 t) { return t & 0xFFF; }
UInt64 CycleIndex(UInt32 t) { return UInt64(Seconds(t)) * kCyclesPerSecond + Cycle(t); }
// The result lies in 0 to m - 1 also for negative values, where the plain remainder would be
// negative: Mod(-1, 3200) is 3199.
UInt32 Mod(SInt64 v, UInt32 m) { return UInt32(((v % SInt64(m)) + SInt64(m)) % SInt64(m)); }

// The bus cycle at the host time of the platform clock: the cycle time read
// now names its cycle modulo 128 s; the host clock gives the rest.
UInt64 AbsoluteCycleOf(UInt32 cycleTime) {
  // Nanoseconds divided by the 125000 of one cycle. The comparison with the cycle time works
  // because both count from the same origin.
  const UInt64 now = vxo::clock::Now() / 125000;
  // How many cycles ago the given time was. With the host at 5 within the range and a cycle index
  // of 1023999 this is 6, across the wrap. The cycle time must not be in the future or older than
  // 128 s, or the result is off by whole ranges.
  const UInt64 back = (now % kCycleClockRange + kCycleClockRange - CycleIndex(cycleTime)) % kCycleClockRange;
  return now - back;
}

}  // namespace

// --- Remote port: the box's end ------------------------------------------

com_quorva_driver_Vandorix_VXORemoteIsochPort_10_6* com_quorva_driver_Vandorix_VXORemoteIsochPort_10_6::withDevice(
    com_quorva_driver_VandorixAudioDevice_10_6* device, bool talking, UInt32 defaultChannel) {
  auto* port = new com_quorva_driver_Vandorix_VXORemoteIsochPort_10_6;
  // Kept without a reference of its own: the device must outlive the port, and VXOStopIsoch
  // releases the ports it made.
  port->fDevice = device;
  // The direction is seen from the box: the talking port serves the driver's input channel and the
  // listening port its output channel.
  port->fTalking = talking;
  port->fDefaultChannel = defaultChannel;
  return port;
}

// Offers channels as a bit mask in which bit n is channel n. A box that can change channels gets
// all but 0 and 1; another one gets just its default, so default 1 gives a mask of 2.
IOReturn com_quorva_driver_Vandorix_VXORemoteIsochPort_10_6::getSupported(IOFWSpeed& maxSpeed,
                                                                          UInt64& chanSupported) {
  maxSpeed = fDevice->QuerySpeedCode();
  // The box's default channels stay its own: streams go elsewhere.
  chanSupported = fDevice->QuerySupportsChangingIsochChannels() ? ~UInt64(3) : UInt64(1) << fDefaultChannel;
  VXOdlog(2, "VXORemoteIsochPort::getSupported [%d, %x]\n", int(maxSpeed), unsigned(chanSupported));
  return kIOReturnSuccess;
}

// Runs once the channel number is settled, and tells the box which one to use. A box with fixed
// channels has nothing to be told.
IOReturn com_quorva_driver_Vandorix_VXORemoteIsochPort_10_6::allocatePort(IOFWSpeed speed, UInt32 chan) {
  VXOdlog(2, "VXORemoteIsochPort::allocatePort\n");
  VXOdlog(2, "requested Speed: %d Chan:%d, got Speed: %d Chan:%d\n", int(speed), int(chan), int(speed), int(chan));
  if (!fDevice->QuerySupportsChangingIsochChannels()) return kIOReturnSuccess;
  const char* name = fTalking ? "VXOSetTalkingPort" : "VXOSetListeningPort";
  if (chan > 63) {
    VXOdlog(2, "%s:Error: cannot set Isoch Channels > 63\n", name);
    return -1;
  }
  VXOdlog(2, "%s: to %d\n", name, int(chan));
  const UInt32 frame[] = {kFCPQuad0, fTalking ? kFCPTalkChannel : kFCPListenChannel, chan, speed};
  return fDevice->VXOSendFCPCommand(frame, sizeof frame);
}

IOReturn com_quorva_driver_Vandorix_VXORemoteIsochPort_10_6::releasePort() {
  if (!fDevice->QuerySupportsChangingIsochChannels()) return kIOReturnSuccess;
  // Sends the box back to channel 0 for talking and 1 for listening, the defaults VXOStartIsoch
  // gives the ports and the two that getSupported keeps free.
  const UInt32 frame[] = {kFCPQuad0, fTalking ? kFCPTalkChannel : kFCPListenChannel, fTalking ? 0u : 1u,
                          fDevice->QuerySpeedCode()};
  return fDevice->VXOSendFCPCommand(frame, sizeof frame);
}

// Start and stop send nothing: the box gets its channel in allocatePort and goes back to the
// default in releasePort.
IOReturn com_quorva_driver_Vandorix_VXORemoteIsochPort_10_6::start() {
  VXOdlog(2, "VXORemoteIsochPort::start\n");
  return kIOReturnSuccess;
}

IOReturn com_quorva_driver_Vandorix_VXORemoteIsochPort_10_6::stop() {
  VXOdlog(2, "VXORemoteIsochPort::stop\n");
  return kIOReturnSuccess;
}

// --- Programs ------------------------------------------------------------

namespace {
using vxo::LoadBE32;
using vxo::StoreBE32;

// label, 3200 transfers, 4 stamps with their update lists, the jump; the
// output program also its tag-and-sync command first.
DCLCommand** BuildProgram(UInt8* packets, bool send, UInt32 size, UInt32* stamps, UInt32* length,
                          DCLTimeStamp** firstStamp) {
  // Label, 3200 transfers, four pairs of stamp and update, and the jump make 3210 commands, or
  // 3211 with the output's extra one. This has to keep step with the calls of add below, which do
  // not check the bound.
  const UInt32 count = (send ? 1 : 0) + 1 + kVXOPacketSlots + 8 + 1;
  auto** program = static_cast<DCLCommand**>(std::calloc(count, sizeof(DCLCommand*)));
  if (program == nullptr) return nullptr;
  UInt32 n = 0;
  bool failed = false;
  // Appends a command to the array and links it behind the one before. The links are what the port
  // runs; the array is kept for the update lists and for FreeProgram.
  auto add = [&](DCLCommand* c, UInt32 opcode) {
    if (c == nullptr) {
      failed = true;
      return c;
    }
    c->opcode = opcode;
    if (n > 0) program[n - 1]->pNextDCLCommand = c;
    program[n++] = c;
    return c;
  };
  // Stands before the label, so the jump back does not run it again on each turn.
  if (send) add(new DCLSetTagSyncBits, kDCLSetTagSyncBitsOp);
  auto* label = static_cast<DCLLabel*>(add(new DCLLabel, kDCLLabelOp));
  UInt32 stamp = 0;
  for (UInt32 g = 0; g < kGroups; g++) {
    for (UInt32 k = 0; k < kPerGroup; k++) {
      auto* t = static_cast<DCLTransferPacket*>(
          add(new DCLTransferPacket, send ? kDCLSendPacketStartOp : kDCLReceivePacketStartOp));
      // Slot 10 * g + k, so the transfers walk through the buffer in slot order. The handlers find
      // a packet by this same arithmetic.
      t->buffer = packets + size_t(kVXOSlotBytes) * (kPerGroup * g + k);
      t->size = size;
    }
    // The stamp comes after the ten transfers of its group. The first one is therefore taken when
    // slot 9 is done, which the alignment and CurrentHardwareSlot both count on.
    if (stamp < 4 && g == kStampGroups[stamp]) {
      auto* ts = static_cast<DCLTimeStamp*>(add(new DCLTimeStamp, kDCLTimeStampOp));
      ts->stampTarget = stamps + stamp;
      if (stamp == 0) *firstStamp = ts;
      auto* update = static_cast<DCLUpdateDCLList*>(add(new DCLUpdateDCLList, kDCLUpdateDCLListOp));
      // The update itself is already counted in n, so n - 2 is the stamp just before it. The list
      // points into the program array, which therefore has to live as long as the program runs.
      update->dclCommandList = &program[n - 2];
      update->numDCLCommands = 1;
      stamp++;
    }
  }
  auto* jump = static_cast<DCLJump*>(add(new DCLJump, kDCLJumpOp));
  // Closes the ring: after slot 3199 the program goes on with slot 0.
  jump->pJumpDCLLabel = label;
  *length = n;
  (void)failed;
  return program;
}

// Deletes each command as the type it was created with, which the opcode tells. A new kind of
// command in BuildProgram needs its own case here, because the default stands for the label.
void FreeProgram(DCLCommand** program, UInt32 length) {
  if (program == nullptr) return;
  for (UInt32 i = 0; i < length; i++) {
    DCLCommand* c = program[i];
    switch (c->opcode) {
      case kDCLSendPacketStartOp:
      case kDCLReceivePacketStartOp:
        delete static_cast<DCLTransferPacket*>(c);
        break;
      case kDCLTimeStampOp:
        delete static_cast<DCLTimeStamp*>(c);
        break;
      case kDCLUpdateDCLListOp:
        delete static_cast<DCLUpdateDCLList*>(c);
        break;
      case kDCLJumpOp:
        delete static_cast<DCLJump*>(c);
        break;
      case kDCLSetTagSyncBitsOp:
        delete static_cast<DCLSetTagSyncBits*>(c);
        break;
      default:
        delete static_cast<DCLLabel*>(c);
        break;
    }
  }
  std::free(program);
}

// Whole frames per cycle, one for the fraction, and some headroom. 48000 with an extra of 2 gives
// 6 + 1 + 2 = 9, and 44100 gives 8, within the limit of the packet format.
UInt32 MaxFramesFor(SInt32 rate, UInt32 extra) {
  return std::min<UInt32>(kVXOMaxFramesPerPacket, UInt32(rate / 8000 + 1) + extra);
}

}  // namespace

// Measures the rate, derives the input sizes from it and builds the receive program. It has to run
// before VXOBuildOutputDCLProgram, which takes the rate from fCurrentSampleRate as stored here.
IOReturn com_quorva_driver_VandorixAudioDevice_10_6::VXOBuildDCLProgram() {
  UInt32 channels = fNumberOfInputChannels;
  const SInt32 rate = VXOGetMeasuredSampleRate();
  fCurrentSampleRate = rate;
  // Four channels fewer above 50000 when the card type is 0, so 18 become 14; above 150000 at most
  // 8 remain. The output side applies the same two limits.
  if (channels > 8 && rate > 50000 && f7kCardType == 0) channels -= 4;
  if (rate > 150000) channels = std::min<UInt32>(channels, 8);
  channels = std::min(channels, kVXOStreamChannels);
  UInt32 bytes;
  // Payload bytes per channel and packet, 4 per frame: 192000 has 24 frames a cycle, hence 96.
  // 44100 is rounded up to 6 frames, since its packets vary between 5 and 6.
  switch (rate) {
    case 192000: bytes = 96; break;
    case 176400: bytes = 88; break;
    case 96000: bytes = 48; break;
    case 88200: bytes = 44; break;
    case 48000:
    case 44100: bytes = 24; break;
    default: bytes = 4 * UInt32((rate + 4000) / 8000); break;
  }
  // Used to size the channel, not the buffers: at 48000 with 8 channels it is 24 * 8 + 8 = 200.
  // The receive transfers below are given whole slots.
  fInputPacketSize = bytes * channels + 8;
  UInt32 maxFrames;
  if (rate >= 176400) maxFrames = 25;
  else if (rate == 96000) maxFrames = 16;
  else if (rate == 88200) maxFrames = 15;
  else if (rate == 48000) maxFrames = 10;
  else if (rate == 44100) maxFrames = 9;
  else maxFrames = MaxFramesFor(rate, 3);
  fMaxInputFramesPerPacket = maxFrames;
  VXOdlog(1, "VXOBuildDCLProgram: Active Input Chans: %d\n", int(channels));
  VXOdlog(1, "VXOBuildDCLProgram: SR: %d\n", int(rate));
  VXOdlog(1, "VXOBuildDCLProgram: MAX SAMPLES PER PACKET: %d\n", int(maxFrames));
  VXOdlog(1, "VXOBuildDCLProgram: computedInPacketSize: %d\n", int(fInputPacketSize));
  // Cleared here and not in VXOStartIsoch, so the histogram runs on over restarts until the
  // program is built anew.
  std::memset(fHistogram, 0, sizeof fHistogram);
  fHistogramTotal = 0;
  if (fInputPackets == nullptr) fInputPackets = static_cast<UInt8*>(std::calloc(1, kVXOPacketBufferBytes));
  if (fInputPackets == nullptr) return kIOReturnNoMemory;
  // The stamps lie in the same allocation as the slots, so the clearing at each start also resets
  // them. A stamp of 0 means that none has been taken yet.
  fInputStamps = reinterpret_cast<UInt32*>(fInputPackets + kVXOStampOffset);
  fInputProgram = BuildProgram(fInputPackets, false, kVXOSlotBytes, fInputStamps, &fInputProgramLength,
                               &fInputStampCommand);
  return fInputProgram != nullptr ? kIOReturnSuccess : kIOReturnNoMemory;
}

// Sizes the send packets, fills the length queue with a nominal pattern and builds the send
// program. The pattern gives the output lengths to use before enough input packets have replaced
// them.
IOReturn com_quorva_driver_VandorixAudioDevice_10_6::VXOBuildOutputDCLProgram() {
  const SInt32 rate = fCurrentSampleRate;
  UInt32 channels = VXOGetNumberOfOutputChannels();
  if (channels > 8 && !(rate <= 50000 || f7kCardType != 0)) channels -= 4;
  if (rate >= 150001) channels = std::min<UInt32>(channels, 8);
  com_quorva_driver_VandorixAudioEngine_10_6* engine = fMyEngine;
  // A channel without an engine stream has no ring to send from, so the streams limit the count as
  // well.
  if (engine != nullptr) channels = std::min(channels, engine->QueryNumberOfOutputStreams());
  channels = std::min({channels, fNumberOfOutputChannels, kVXOStreamChannels});
  fStreamOutputChannels = channels;
  fMaxFramesPerPacket = MaxFramesFor(rate, 2);
  // Three header quads plus the largest payload: 8 channels of 9 frames give 8 * 4 * 9 + 12 = 300
  // bytes. Each transfer keeps this size, however many frames its packet holds.
  fOutputPacketSize = channels * 4 * fMaxFramesPerPacket + 12;
  fExtraFrames = 0;
  VXOdlog(1, "VXOBuildOutputDCLProgram: Active Output Chans: %d\n", int(channels));
  VXOdlog(1, "VXOBuildOutputDCLProgram: SR: %d\n", int(rate));
  VXOdlog(1, "VXOBuildOutputDCLProgram: MAX SAMPLES PER PACKET: %d\n", int(fMaxFramesPerPacket));
  VXOdlog(1, "VXOBuildOutputDCLProgram: computedPacketSize: %d\n", int(fOutputPacketSize));
  if (fPacketLengthQueue == nullptr) {
    fPacketLengthQueue = static_cast<UInt32*>(std::calloc(kVXOPacketSlots, sizeof(UInt32)));
  }
  if (fPacketBoundaryList == nullptr) {
    fPacketBoundaryList = static_cast<VXOPacketBoundary*>(std::calloc(kVXOPacketSlots, sizeof(VXOPacketBoundary)));
  }
  if (fOutputPackets == nullptr) fOutputPackets = static_cast<UInt8*>(std::calloc(1, kVXOPacketBufferBytes));
  if (fPacketLengthQueue == nullptr || fPacketBoundaryList == nullptr || fOutputPackets == nullptr) {
    return kIOReturnNoMemory;
  }
  const UInt32 spp = VXOGetPreciseMeasuredSamplesPerPacket();
  fPrecisePacketSize = spp != 0 ? spp : UInt32(rate) * 256 / 8000;
  UInt64 carried = 0;
  // Spreads the fraction over the packets by taking the difference of the running totals. At 44100
  // the size is 1411, the totals are 5, 11, 16 and 22 frames, and the lengths come out as 5, 6, 5,
  // 6.
  for (UInt32 k = 0; k < kVXOPacketSlots; k++) {
    const UInt64 before = carried / 256;
    carried += fPrecisePacketSize;
    fPacketLengthQueue[k] = UInt32(carried / 256 - before);
  }
  // A value of -1 means that no reading place has been chosen; the first ProcessOutputPackets sets
  // it relative to the input's write index.
  fPacketLengthReadIndex = -1;
  fPacketLengthWriteIndex = 0;
  std::fill_n(fPacketBoundaryList, kVXOPacketSlots, VXOPacketBoundary{});
  fOutputStamps = reinterpret_cast<UInt32*>(fOutputPackets + kVXOStampOffset);
  fOutputProgram = BuildProgram(fOutputPackets, true, fOutputPacketSize, fOutputStamps, &fOutputProgramLength,
                                &fOutputStampCommand);
  return fOutputProgram != nullptr ? kIOReturnSuccess : kIOReturnNoMemory;
}

// Accepts programs that were not built and clears the pointers, so it also serves after a
// half-finished set-up and may be called again. The ports must no longer be running the programs.
void com_quorva_driver_VandorixAudioDevice_10_6::FreePrograms() {
  FreeProgram(fInputProgram, fInputProgramLength);
  FreeProgram(fOutputProgram, fOutputProgramLength);
  fInputProgram = fOutputProgram = nullptr;
  fInputProgramLength = fOutputProgramLength = 0;
  fInputStampCommand = fOutputStampCommand = nullptr;
}

IOReturn com_quorva_driver_VandorixAudioDevice_10_6::VXOInitIsoch() {
  if (fStreamingInitialised) {
    VXOdlog(0, "VandorixAudioDevice::VXOInitIsoch called when Isoch already initialized\n");
    return kIOReturnSuccess;
  }
  IOReturn status = VXOBuildDCLProgram();
  if (status == kIOReturnSuccess) status = VXOBuildOutputDCLProgram();
  if (status != kIOReturnSuccess) {
    VXO_ERROR_AT();
    VXOdlog(0, "VandorixAudioDevice::VXOInitIsoch failed err = %x\n", unsigned(status));
    // Frees whichever program was built. Queues and packet buffers stay allocated, and the next
    // attempt uses them again.
    FreePrograms();
    return status;
  }
  fInputThreadAlive = fOutputThreadAlive = false;
  fStreamingRunning = false;
  fStreamingInitialised = true;
  return kIOReturnSuccess;
}

// --- Start and stop -------------------------------------------------------

IOReturn com_quorva_driver_VandorixAudioDevice_10_6::VXOStartIsoch() {
  VXOdlog(2, "VandorixAudioDevice::VXOStartIsoch\n");
  if (!fStreamingInitialised) {
    VXOdlog(0, "VandorixAudioDevice::VXOStartIsoch called with Isoch torn down\n");
    return kIOReturnSuccess;
  }
  if (fStreamingRunning) {
    VXOdlog(0, "VandorixAudioDevice::VXOStartIsoch called with Isoch already running\n");
    return kIOReturnSuccess;
  }
  com_quorva_driver_VandorixAudioEngine_10_6* engine = fMyEngine;
  IOFireWireController* controller = fDevice != nullptr ? fDevice->getController() : nullptr;
  if (engine == nullptr || controller == nullptr) {
    VXO_ERROR_AT();
    return kIOReturnNoDevice;
  }
  // 1.
  fInputWritePosition = 0;
  fInputWrapCount = 0;
  fTotalFramesReceived = 0;
  fPacketsReceived = 0;
  fNextInputSlot = 0;
  fExpectedSequence = 0;
  fFirstPacket = true;
  fAligned = false;
  fSequenceMismatches = fMalformedPackets = fZeroPayloads = fInputWraps = 0;
  fUnderruns = fQueueOverruns = fLateWakeups = fRepacketised = 0;
  fSentThrough = 0;
  fWatchdogOutputs = fLateOutputFrames = fUnwrittenFramesSent = 0;
  // Starts at the largest value so that the first packet sets it; the handler uses the same value
  // to tell that there was no earlier minimum to log.
  fMinFramesSeen = 0xFFFFFFFF;
  fMaxFramesSeen = 0;
  fWrappedThisRound = false;
  fSlotWrapWritePosition = fSlotWrapWrapCount = 0;
  fSlotWrapLogged = false;
  fAverageFramesPerPacket = 0;
  fFramesSinceWrap = fPacketsSinceWrap = 0;
  fLastRingTimeStamp = 0;
  fRateStampSum = 0;
  fRateStamps = 0;
  fLastOutputPacketProcessed = 0;
  fLastOutputPacketMarked = 0;
  fFirstOutputCall = true;
  fLateWrite = false;
  fInputActive = fOutputActive = false;
  // Zero is the state the handlers wait on: a receive slot with a zero second quad holds nothing
  // new, a send slot with a zero first quad is not ready, and a zero stamp has not been taken.
  std::memset(fInputPackets, 0, kVXOPacketBufferBytes);
  std::memset(fOutputPackets, 0, kVXOPacketBufferBytes);
  for (UInt32 c = 0; c < kVXOStreamChannels; c++) {
    // The pointers are fetched at each start. A ring may be null, and the copying code skips that
    // channel.
    fInputRings[c] = static_cast<UInt8*>(engine->QueryNthInputBuffer(c));
    fOutputRings[c] = static_cast<UInt8*>(engine->QueryNthOutputBuffer(c));
    // A client reads ahead of the first frames received: after a restart it
    // would read the last stream's samples there, at this stream's times.
    if (fInputRings[c] != nullptr) std::memset(fInputRings[c], 0, size_t(kVXORingFrames) * 4);
  }
  for (bool& active : fChannelActive) active = true;
  IOReturn status = kIOReturnSuccess;
  auto fail = [&](IOReturn error) {
    VXO_ERROR_AT();
    fStreamingRunning = true;  // so that the stop below tears down what exists
    VXOStopIsoch();
    return error;
  };
  // 2.
  fInputChannel = new IOFWIsochChannel;
  fOutputChannel = new IOFWIsochChannel;
  // The packet sizes computed by the two builders go in here, so VXOInitIsoch must have run
  // before.
  if (!fInputChannel->init(controller, true, fInputPacketSize, kFWSpeed400MBit) ||
      !fOutputChannel->init(controller, true, fOutputPacketSize, kFWSpeed400MBit)) {
    return fail(kIOReturnNoMemory);
  }
  // 3.
  fRemoteListenPort = com_quorva_driver_Vandorix_VXORemoteIsochPort_10_6::withDevice(this, false, 1);
  fRemoteTalkPort = com_quorva_driver_Vandorix_VXORemoteIsochPort_10_6::withDevice(this, true, 0);
  fInputChannel->setTalker(fRemoteTalkPort);
  fOutputChannel->addListener(fRemoteListenPort);
  // 4.
  UInt32 now = 0;
  controller->getCycleTime(&now);
  // The start is set 100 cycles, or 12.5 ms, ahead to leave time for the channel set-up. The index
  // wraps with the cycle time: 1023950 becomes 50.
  const UInt32 startCycle = UInt32((CycleIndex(now) + 100) % kCycleClockRange);
  // Packs the index back into a cycle time with offset 0: index 8101 is second 1, cycle 101.
  const UInt32 scheduled = ((startCycle / kCyclesPerSecond) << 25) | ((startCycle % kCyclesPerSecond) << 12);
  VXOdlog(2, "Cycle Time at Port Setup %d:%d:%d\n", int(Seconds(now)), int(Cycle(now)), int(Offset(now)));
  VXOdlog(2, "Cycle Time of scheduled start %d:%d:%d\n", int(Seconds(scheduled)), int(Cycle(scheduled)),
          int(Offset(scheduled)));
  // 5.
  fLocalListenPort = vxo::kernel::CreateLocalIsochPort(controller, false, fInputProgram[0], 0, scheduled, 0xFFFFF000);
  // Both programs wait for the same cycle, which keeps the distance between their slots small. The
  // mask leaves out the low 12 bits, so the match is on second and cycle and not on the offset.
  fLocalTalkPort = vxo::kernel::CreateLocalIsochPort(controller, true, fOutputProgram[0], 0, scheduled, 0xFFFFF000);
  if (fLocalListenPort == nullptr || fLocalTalkPort == nullptr) return fail(kIOReturnNoMemory);
  fInputChannel->addListener(fLocalListenPort);
  fOutputChannel->setTalker(fLocalTalkPort);
  // 6.
  if ((status = fInputChannel->allocateChannel()) != kIOReturnSuccess) return fail(status);
  // Allocating a channel brings in the ports' getSupported and allocatePort, so all ports have to
  // be attached by now. This is where the box learns its channels.
  if ((status = fOutputChannel->allocateChannel()) != kIOReturnSuccess) return fail(status);
  controller->getCycleTime(&now);
  VXOdlog(2, "Cycle Time at Channel Start %d:%d:%d\n", int(Seconds(now)), int(Cycle(now)), int(Offset(now)));
  fStartTimeStamp = vxo::clock::Now();
  if ((status = fInputChannel->start()) != kIOReturnSuccess) return fail(status);
  controller->getCycleTime(&now);
  VXOdlog(2, "Cycle Time at Input Start %d:%d:%d\n", int(Seconds(now)), int(Cycle(now)), int(Offset(now)));
  if ((status = fOutputChannel->start()) != kIOReturnSuccess) return fail(status);
  controller->getCycleTime(&now);
  VXOdlog(2, "Cycle Time at Output Start %d:%d:%d\n", int(Seconds(now)), int(Cycle(now)), int(Offset(now)));
  // 7.
  fStreamingRunning = true;
  fNextInputSlot = 0;
  const UInt64 host = vxo::clock::Now();
  // The input loop gets its first turn after 2.5 ms and the watchdog after 7.5 ms, because the
  // output can do nothing until the input has aligned the ring.
  fInputWakeup = host + 2 * kPeriodNanos;
  fOutputWakeup = host + 6 * kPeriodNanos;
  VXOdlog(2, "Starting Threads:\n  now     : %lld\n   wakeup  : %lld\n   wakeupWD: %lld\n", (long long)host,
          (long long)fInputWakeup, (long long)fOutputWakeup);
  // The engine's first stamp before the threads run: the input loop's
  // first round replaces it with the stamp of the aligned ring, which a
  // start stamp given later would overwrite.
  engine->takeTimeStamp(false, &fStartTimeStamp);
  // The threads come last: their loops end as soon as they see fStreamingRunning false, and they
  // use channels, ports and stamps from the first round on.
  if (kernel_thread_start(sPacketLoopThread, this, &fInputThread) != KERN_SUCCESS ||
      kernel_thread_start(sOutputPacketWatchdogLoopThread, this, &fOutputThread) != KERN_SUCCESS) {
    return fail(kIOReturnNoResources);
  }
  VXOdlog(0, "Start timestamp: %lld nnow: %lld delta: %lld\n", (long long)fStartTimeStamp, (long long)host,
          (long long)(host - fStartTimeStamp));
  return kIOReturnSuccess;
}

// Ends the threads first and takes the channels and ports down after that. Programs, queues and
// packet buffers are kept, so VXOStartIsoch can follow without another VXOInitIsoch.
IOReturn com_quorva_driver_VandorixAudioDevice_10_6::VXOStopIsoch() {
  VXOdlog(2, "VandorixAudioDevice::VXOStopIsoch\n");
  if (!fStreamingInitialised) {
    VXOdlog(0, "VandorixAudioDevice::VXOStopIsoch called with Isoch torn down\n");
    return kIOReturnSuccess;
  }
  if (!fStreamingRunning) {
    VXOdlog(0, "VandorixAudioDevice::VXOStopIsoch called with Isoch not running\n");
    return kIOReturnSuccess;
  }
  // Ends both loops at their next test and makes the handlers return without touching the packets.
  fStreamingRunning = false;
  // The threads may be asleep until their next deadline; waking them lets them see the flag at
  // once.
  vxo::kernel::WakeKernelThread(fInputThread);
  vxo::kernel::WakeKernelThread(fOutputThread);
  // Waits up to ten times 1.25 ms for each thread and logs each step. The joins below wait without
  // a limit.
  for (UInt32 n = 0; fInputThread != nullptr && fInputThreadAlive && n < kThreadWaits; n++) {
    VXOdlog(2, "VXO: Waiting for LoopThread to terminate.... count:%d\n", int(n));
    IODelay(1250);
  }
  for (UInt32 n = 0; fOutputThread != nullptr && fOutputThreadAlive && n < kThreadWaits; n++) {
    VXOdlog(0, "VXO: Waiting for OutputPacketWatchdogLoopThread to terminate.... count:%d\n", int(n));
    IODelay(1250);
  }
  // Nothing a thread still uses is freed before it has ended.
  if (fInputThreadAlive || fOutputThreadAlive) {
    VXOdlog(0, "VandorixAudioDevice::VXOStopIsoch: a streaming thread is still running; waiting for it\n");
  }
  vxo::kernel::JoinKernelThread(fInputThread);
  vxo::kernel::JoinKernelThread(fOutputThread);
  fInputThread = fOutputThread = nullptr;
  // The paths of other threads (the HAL's forced cycles) finish first.
  IORecursiveLockLock(fInputLock);
  // Both locks are held over the whole teardown. A caller that was waiting for one finds
  // fStreamingRunning false when it gets in.
  IORecursiveLockLock(fOutputLock);
  // The channels go before the ports: releasing a channel calls releasePort on its ports, and the
  // remote ones then still send a command through the device.
  for (IOFWIsochChannel** channel : {&fOutputChannel, &fInputChannel}) {
    if (*channel == nullptr) continue;
    (*channel)->stop();
    (*channel)->releaseChannel();
    (*channel)->release();
    *channel = nullptr;
  }
  for (IOFWLocalIsochPort** port : {&fLocalTalkPort, &fLocalListenPort}) {
    if (*port == nullptr) continue;
    (*port)->stop();
    (*port)->release();
    *port = nullptr;
  }
  for (auto** port : {&fRemoteListenPort, &fRemoteTalkPort}) {
    if (*port == nullptr) continue;
    (*port)->release();
    *port = nullptr;
  }
  IORecursiveLockUnlock(fOutputLock);
  IORecursiveLockUnlock(fInputLock);
  return kIOReturnSuccess;
}

// Undoes VXOInitIsoch, so that a later one measures the rate again and builds programs for it. The
// packet buffers are left for FreePacketBuffers.
IOReturn com_quorva_driver_VandorixAudioDevice_10_6::VXODisposeIsoch() {
  if (!fStreamingInitialised) {
    VXOdlog(0, "VandorixAudioDevice::VXODisposeIsoch called with Isoch already torn down\n");
    return kIOReturnSuccess;
  }
  if (fStreamingRunning) VXOStopIsoch();
  // The stop has to come first: the local ports run these programs until they are stopped.
  FreePrograms();
  std::free(fPacketLengthQueue);
  std::free(fPacketBoundaryList);
  fPacketLengthQueue = nullptr;
  fPacketBoundaryList = nullptr;
  fStreamingInitialised = false;
  return kIOReturnSuccess;
}

// The packet buffers stay from their first use until the device stops:
// each start clears them.
void com_quorva_driver_VandorixAudioDevice_10_6::FreePacketBuffers() {
  std::free(fInputPackets);
  std::free(fOutputPackets);
  fInputPackets = fOutputPackets = nullptr;
  // Both point into the buffers just freed, so they are cleared together with them.
  fInputStamps = fOutputStamps = nullptr;
}

// --- Threads ---------------------------------------------------------------

void com_quorva_driver_VandorixAudioDevice_10_6::sPacketLoopThread(void* param, wait_result_t) {
  static_cast<com_quorva_driver_VandorixAudioDevice_10_6*>(param)->InputLoop();
}

void com_quorva_driver_VandorixAudioDevice_10_6::sOutputPacketWatchdogLoopThread(void* param, wait_result_t) {
  static_cast<com_quorva_driver_VandorixAudioDevice_10_6*>(param)->OutputWatchdogLoop();
}

// Wakes every 1.25 ms and handles the roughly ten packets that have come in since. One thread runs
// this loop; it reports its end through fInputThreadAlive, on which VXOStopIsoch waits.
void com_quorva_driver_VandorixAudioDevice_10_6::InputLoop() {
  fInputPolicy = vxo::kernel::RequestRealTime(UInt32(kPeriodNanos), kComputationNanos, UInt32(kPeriodNanos));
  fInputThreadAlive = true;
  while (fStreamingRunning) {
    const UInt64 now = vxo::clock::Now();
    // A thread woken before its time, as VXOStopIsoch does, skips the packet work and tests the
    // running flag again.
    if (now >= fInputWakeup) {
      if (now > fInputWakeup + kPeriodNanos) fLateWakeups++;
      VXOInputDCLCommandHandlerMember();
    } else {
      VXOdlog(0, "sPacketLoopThread sleeping more (%d) ...\n", int(fInputWakeup - now));
    }
    // Counted from the end of the work and not from the last deadline: after a late round there is
    // no burst of rounds to catch up.
    fInputWakeup = vxo::clock::Now() + kPeriodNanos;
    vxo::kernel::KernelSleepUntil(fInputWakeup);
  }
  fInputThreadAlive = false;
  VXOdlog(2, "sPacketLoopThread exiting ...\n");
}

// Keeps the send ring filled 2.5 ms ahead of the engine's current frame even when no client
// delivers anything. When clients have already pushed the clipped position past that point, it
// does nothing.
void com_quorva_driver_VandorixAudioDevice_10_6::OutputWatchdogLoop() {
  fOutputPolicy = vxo::kernel::RequestRealTime(UInt32(kPeriodNanos), kComputationNanos, UInt32(kPeriodNanos));
  fOutputThreadAlive = true;
  // The frames in 2.5 ms: 120 at 48000. It is computed once, before the loop, from the rate at the
  // thread's start.
  const UInt32 padding = UInt32(fCurrentSampleRate / 400);
  VXOdlog(2, "sOutputPacketWatchdogLoopThread: bufSize: %d samplesOfPadding: %d\n", int(kVXORingFrames),
          int(padding));
  while (fStreamingRunning) {
    const UInt64 now = vxo::clock::Now();
    if (now < fOutputWakeup) {
      VXOdlog(2, "sOutputPacketWatchdogLoopThread sleeping more (%lld - %d) ...\n", (long long)fOutputWakeup,
              int(now));
      vxo::kernel::KernelSleepUntil(fOutputWakeup);
      continue;
    }
    if (now > fOutputWakeup + kPeriodNanos) fLateWakeups++;
    com_quorva_driver_VandorixAudioEngine_10_6* engine = fMyEngine;
    if (engine != nullptr && fAligned) {
      UInt32 loop = 0, frame = 0;
      engine->getActualCurrentSampleFrame(&loop, &frame);
      // A negative value means that no output position has been chosen yet. It is put half the
      // padding ahead: at 48000, frame 8150 plus 60 is 8210, which is frame 18 of the next loop.
      if (engine->fClippedFrom < 0) {
        engine->fClippedFrom = SInt32((frame + padding / 2) % kVXORingFrames);
        engine->fClippedFromLoop = loop + ((frame + padding / 2) >= kVXORingFrames ? 1 : 0);
        VXOdlog(2, "sOutputPacketWatchdogLoopThread: setting fClippedFrom to %d\n", int(engine->fClippedFrom));
      }
      UInt32 target = frame + padding, targetLoop = loop;
      if (target >= kVXORingFrames) {
        target -= kVXORingFrames;
        targetLoop++;
      }
      // Positions are compared as loop * 8192 + frame, which makes the order right across a ring
      // wrap.
      const UInt64 clipped = UInt64(engine->fClippedFromLoop) * kVXORingFrames + UInt32(engine->fClippedFrom);
      // The null client marks this as the watchdog's call. ProcessOutputPackets then notes a
      // packet that may hold unwritten frames, so that it can be built again.
      if (clipped < UInt64(targetLoop) * kVXORingFrames + target) ProcessOutputPackets(target, targetLoop, nullptr);
    }
    fOutputWakeup = vxo::clock::Now() + kPeriodNanos;
    vxo::kernel::KernelSleepUntil(fOutputWakeup);
  }
  fOutputThreadAlive = false;
  VXOdlog(2, "sOutputPacketWatchdogLoopThread exiting ...\n");
}

// --- Input -----------------------------------------------------------------

UInt32 com_quorva_driver_VandorixAudioDevice_10_6::CurrentHardwareSlot(const UInt32* stamp) {
  // Computes which slot the bus is at from the cycles passed since the first stamp. That stamp is
  // taken after slot 9, so with 5 cycles passed the result is 15.
  UInt32 t = 0;
  fDevice->getController()->getCycleTime(&t);
  const UInt32 s = *stamp;
  // Keeping the seconds modulo 8 loses nothing: 8 s are 64000 cycles, exactly 20 turns of the 3200
  // slots. The same holds when the 7-bit seconds wrap.
  const SInt64 slot = SInt64((Seconds(t) - Seconds(s)) & 7) * kCyclesPerSecond + SInt64(Cycle(t)) - SInt64(Cycle(s)) + 10;
  return Mod(slot, kVXOPacketSlots);
}

// Runs one input round under fInputLock: aligns the ring once after a start, retires sent output
// slots, then takes each packet that has come in and feeds the rings, the length queue and the
// time stamps.
void com_quorva_driver_VandorixAudioDevice_10_6::VXOInputDCLCommandHandlerMember() {
  IORecursiveLockLock(fInputLock);
  // The lock is recursive, so it does not stop the same thread from entering twice; fInputActive
  // does. Every exit after it is set has to clear it again.
  if (fInputActive || !fStreamingRunning || fInputPackets == nullptr) {
    IORecursiveLockUnlock(fInputLock);
    return;
  }
  fInputActive = true;
  com_quorva_driver_VandorixAudioEngine_10_6* engine = fMyEngine;
  UInt32 cycleTime = 0;
  fDevice->getController()->getCycleTime(&cycleTime);  // also brings in the packets of the cycles passed
  auto slotAt = [&](UInt32 slot) { return fInputPackets + size_t(kVXOSlotBytes) * slot; };
  // The first slot's place in the host's time line comes from the first
  // stamp (taken as the tenth packet landed): until then nothing is taken.
  if (!fAligned) {
    if (fInputStamps[0] == 0 || engine == nullptr) {
      fInputActive = false;
      IORecursiveLockUnlock(fInputLock);
      return;
    }
    // The stamp belongs to the tenth packet, slot 9, so slot 0 came in nine cycles earlier.
    const UInt64 firstCycle = AbsoluteCycleOf(fInputStamps[0]) - (kPerGroup - 1);
    const UInt64 rate = UInt64(fCurrentSampleRate);
    const UInt64 firstFrame = (firstCycle - 1) * rate / kCyclesPerSecond;  // a packet carries the cycle before
    // Rounds down to a whole ring, so that ring position and absolute frame agree. At 48000, cycle
    // 10000 starts at frame 60000: the base is 7 * 8192 = 57344 and writing begins at 2656.
    const UInt64 base = firstFrame / kVXORingFrames * kVXORingFrames;
    fInputWritePosition = UInt32(firstFrame - base);
    fTotalFramesReceived = firstFrame - base;
    fSlotWrapWritePosition = UInt32(firstFrame - base);  // slot 0 holds this frame
    fSlotWrapWrapCount = 0;
    // The engine counts its frames from this base, while the device's own counters start at the
    // remainder.
    engine->setSampleFrameBase(base);
    const UInt64 stamp = (base * vxo::clock::kNanosPerSecond + rate - 1) / rate;
    // Marks the time at which the ring's frame 0 was due, before the first received frame; false
    // leaves the loop count as it is.
    engine->takeTimeStamp(false, &stamp);
    fLastRingTimeStamp = stamp;
    // Opens the way for the output: the watchdog and ProcessOutputPackets do nothing until this is
    // set.
    fAligned = true;

  }
  // 2. Output slots the bus has sent are marked stale.
  if (fOutputStamps != nullptr && fOutputStamps[0] != 0) {
    const UInt32 hardware = CurrentHardwareSlot(&fOutputStamps[0]);
    // What every output stream in use has been written up to.
    UInt64 written = ~UInt64(0);
    // The least advanced stream decides. With no valid stream the value stays at all ones, and
    // nothing is counted as unwritten.
    if (engine != nullptr) {
      for (IOAudioStream* stream : engine->Streams()) {
        if (stream->getDirection() != kIOAudioStreamDirectionOutput || !stream->isMixedPositionValid()) continue;
        written = std::min(written, IOAudioAbsoluteFrame(stream->getMixedPosition(), kVXORingFrames));
      }
    }
    // Goes from the last marked slot up to the one on the bus, at most one turn of the ring.
    for (UInt32 n = 0; fLastOutputPacketMarked != hardware && n < kVXOPacketSlots; n++) {
      UInt8* sent = fOutputPackets + size_t(kVXOSlotBytes) * fLastOutputPacketMarked;
      if (LoadBE32(sent) != 0) {
        const VXOPacketBoundary& b = fPacketBoundaryList[fLastOutputPacketMarked];
        const UInt64 start = UInt64(b.loop) * kVXORingFrames + b.start, end = start + b.frames;
        // Counts the frames that went out before every stream had written them: a packet from 1000
        // to 1006 with 1004 written adds 2.
        if (written != ~UInt64(0) && end > written) fUnwrittenFramesSent += end - std::max(start, written);
        // The highest frame already sent, against which NoteClientOutput measures late data.
        if (end > fSentThrough) fSentThrough = end;
      }
      StoreBE32(sent, 0);
      fLastOutputPacketMarked = (fLastOutputPacketMarked + 1) % kVXOPacketSlots;
    }
  }
  const SInt32 rate = fCurrentSampleRate;
  const UInt32 anchorOffset = rate < 50000 ? 18 : rate < 100000 ? 36 : 72;
  UInt64 roundFrames = 0, roundPackets = 0;
  UInt32 hardwareSlot = kVXOPacketSlots;  // read at the round's first wrap
  fWrappedThisRound = false;
  // 1, 3. A slot is taken once the one after it has come in.
  for (UInt32 n = 0; n < kVXOPacketSlots; n++) {
    UInt8* slot = slotAt(fNextInputSlot);
    const UInt8* next = slotAt((fNextInputSlot + 1) % kVXOPacketSlots);
    // The second quad serves as the arrival mark. The newest packet stays until its successor
    // shows that it is complete, so it is taken one cycle or more after it landed.
    if (LoadBE32(next + 4) == 0) break;
    const VXOInputPacket packet = VXOReadInputPacket(slot, kVXOSlotBytes, fNumberOfInputChannels, kVXOMaxFramesPerPacket);
    // Ends the round without moving on, so the same slot is looked at again the next time.
    if (packet.empty) {
      fZeroPayloads++;
      break;
    }
    // Clears the arrival mark so that this slot reads as empty on the next turn. The header was
    // read above and the samples behind it are untouched, so the copy below still works.
    StoreBE32(slot + 4, 0);
    // 4. F = 0 carries nothing: counted and skipped, no ring or queue moves.
    if (packet.framesSent <= 31) fHistogram[packet.framesSent]++;
    fHistogramTotal++;
    if (packet.malformed) {
      VXOdlog(0, "Packet is malformed? numFramesInPacket: %d\n", int(packet.framesSent));
      fMalformedPackets++;
      // A malformed packet that still has usable frames goes through the normal path; one without
      // any is stepped over.
      if (packet.frames == 0) {
        fNextInputSlot = (fNextInputSlot + 1) % kVXOPacketSlots;
        continue;
      }
    }
    const UInt32 frames = packet.frames;
    if (frames > fMaxFramesSeen) {
      if (fMaxFramesSeen != 0) VXOdlog(2, "numFramesInPacket (%d) > maxFramesPerPacket (%d)\n", int(frames), int(fMaxFramesSeen));
      fMaxFramesSeen = frames;
    }
    if (frames < fMinFramesSeen) {
      if (fMinFramesSeen != 0xFFFFFFFF) VXOdlog(2, "numFramesInPacket (%d) < minFramesPerPacket (%d)\n", int(frames), int(fMinFramesSeen));
      fMinFramesSeen = frames;
    }
    // 5.
    const UInt8 sequence = packet.sequence;
    if (fFirstPacket) {
      fFirstPacket = false;
      // Kept for the whole stream and added to the ring position in each output header. At 48000 a
      // first sequence of 10 gives 10 + 18 + 6 = 34.
      mDBCAnchor = sequence + anchorOffset + 6;
      fExpectedSequence = sequence;
      VXOdlog(0, "Captured seq: %d offset: %d mDBCAnchor: %d [fip: %d]\n", int(sequence), int(anchorOffset),
              int(mDBCAnchor), int(fInputWritePosition.load()));
    }
    // The first mismatch is counted without a message. The expected value is then set from the
    // packet received, so a single gap counts once.
    if (sequence != fExpectedSequence) {
      if (fSequenceMismatches > 0) {
        VXOdlog(0, "SBO [%d] %d e:%d f:%d\n", int(fSerialNumber), int(fPacketsReceived), int(fExpectedSequence),
                int(sequence));
      }
      fSequenceMismatches++;
    }
    // The sequence counts frames in 8 bits: 250 followed by a packet of 8 frames expects 2.
    fExpectedSequence = UInt8(sequence + frames);
    // 6. Blocks within the packet's length and the slot.
    const UInt32 blocks = packet.blocks;
    if (fOutputPacketSize < (frames * fStreamOutputChannels + 3) * 4) {
      VXOdlog(1, "Output buffer is oversized frames=%d allocated size=%d, expected size=%d\n", int(frames),
              int(fOutputPacketSize), int((frames * fStreamOutputChannels + 3) * 4));
    }
    // 7.
    fPacketLengthQueue[fPacketLengthWriteIndex] = frames;
    // Each received length becomes the length of a later output packet, which makes the output
    // follow the box's clock.
    fPacketLengthWriteIndex = (fPacketLengthWriteIndex + 1) % kVXOPacketSlots;
    // The writer has caught up with the reader. This is counted and logged, and the input goes on.
    if (SInt32(fPacketLengthWriteIndex) == fPacketLengthReadIndex) {
      fQueueOverruns++;
      VXOdlog(1, "Overran Packet Length Queue %d during input\n", int(fPacketLengthWriteIndex));
    }
    // 8.
    const UInt32 position = fInputWritePosition;
    // Splits the copy at the end of the ring: 6 frames at position 8190 put 2 at the end and 4 at
    // the start.
    const UInt32 first = std::min(frames, kVXORingFrames - position);
    for (UInt32 c = 0; c < blocks; c++) {
      // A swap flag of 1 exchanges the two channels of a pair: 4 goes to ring 5 and 5 to ring 4.
      // With an odd number of channels the exchange can point past the last one, so the ring is
      // checked after it.
      const UInt32 ring = c ^ fInputChannelSwap[c % kVXONumberOfChannelSwapFlags];
      if (!fChannelActive[c] || ring >= fNumberOfInputChannels || ring >= kVXOStreamChannels) continue;
      UInt8* dest = fInputRings[ring];
      if (dest == nullptr) continue;
      // The samples lie channel after channel, not interleaved: with 6 frames, channel 2 starts at
      // byte 12 + 2 * 24 = 60. They are copied as they come, without conversion.
      const UInt8* source = slot + 12 + size_t(c) * frames * 4;
      std::memcpy(dest + size_t(position) * 4, source, size_t(first) * 4);
      if (first < frames) std::memcpy(dest, source + size_t(first) * 4, size_t(frames - first) * 4);
    }
    // 9.
    fInputWritePosition = (position + frames) % kVXORingFrames;
    fTotalFramesReceived += frames;
    fPacketsReceived++;
    fFramesSinceWrap += frames;
    fPacketsSinceWrap++;
    // Reaching the end exactly counts as a wrap too. Slot and frames before the end are kept,
    // because TimeStampWrap works the moment of the wrap out from them.
    if (position + frames >= kVXORingFrames) {
      fWrapSlot = fNextInputSlot;
      fWrapFramesBefore = kVXORingFrames - position;
      fWrapFrames = frames;
      fWrappedThisRound = true;
      fInputWrapCount++;
      fInputWraps++;
      // Every wrap gets its stamp, also when a late round holds several.
      if (engine != nullptr) {
        // Read once per round, as with cycleTime, so that several wraps in one round are reckoned
        // from the same slot.
        if (hardwareSlot == kVXOPacketSlots) hardwareSlot = CurrentHardwareSlot(&fInputStamps[0]);
        TimeStampWrap(hardwareSlot, cycleTime);
      }
    }
    roundFrames += frames;
    roundPackets++;
    fNextInputSlot = (fNextInputSlot + 1) % kVXOPacketSlots;
    if (fNextInputSlot == 0) {
      if (!fSlotWrapLogged) {
        VXOdlog(2, "First Input Wrap opwi: %d opwl: %d npwi: %d npwl: %d\n", int(fSlotWrapWritePosition),
                int(fSlotWrapWrapCount), int(fInputWritePosition.load()), int(fInputWrapCount));
        fSlotWrapLogged = true;
      }
      // The ring position at which slot 0 starts on this turn. The first output call needs it to
      // turn frames into slots.
      fSlotWrapWritePosition = fInputWritePosition;
      fSlotWrapWrapCount = fInputWrapCount;
    }
  }
  // 10.
  if (roundPackets > 0) fAverageFramesPerPacket = UInt32(roundFrames * 256 / roundPackets);
  fInputActive = false;
  IORecursiveLockUnlock(fInputLock);
}

// Works back from now to the moment the ring's first frame came in: the packets since the wrap,
// less the part of the wrapping packet before it, at the average packet length, plus the time into
// the current cycle.
void com_quorva_driver_VandorixAudioDevice_10_6::TimeStampWrap(UInt32 hardwareSlot, UInt32 cycleTime) {
  com_quorva_driver_VandorixAudioEngine_10_6* engine = fMyEngine;
  // Frames per packet with 8 fraction bits since the last wrap. A second wrap in the same round
  // starts from fresh sums.
  const UInt64 average = fPacketsSinceWrap > 0 ? fFramesSinceWrap * 256 / fPacketsSinceWrap : 0;
  fFramesSinceWrap = fPacketsSinceWrap = 0;
  if (average == 0) return;
  const UInt64 m = Mod(SInt64(hardwareSlot) - SInt64(fWrapSlot), kVXOPacketSlots);
  // With an average of 1536, 4 slots since the wrap and 2 frames before it, this is (6144 - 512) *
  // 125000 / 1536 = 458333 ns. A cycle has 3072 offset ticks, so an offset of 1536 adds 62500 ns.
  const SInt64 delta = (SInt64(m * average) - SInt64(256 * fWrapFramesBefore)) * 125000 / SInt64(average) +
                       SInt64(Offset(cycleTime)) * 125000 / 3072;
  const UInt64 now = vxo::clock::Now();
  const UInt64 stamp = UInt64(SInt64(now) - delta);
  const UInt64 previous = fLastRingTimeStamp;
  // True advances the engine's loop count, so this must happen exactly once per wrap. The checks
  // that follow just log; the stamp has been given by then.
  engine->takeTimeStamp(true, &stamp);
  if (previous != 0) {
    if (stamp <= previous) {
      VXOdlog(0, "VandorixAudioDevice: timestamps not ordered properly: %lld > %lld \n", (long long)previous,
              (long long)stamp);
    } else {
      // The interval between wraps is 8192 frames' duration, within 1 %.
      const UInt64 expected = UInt64(kVXORingFrames) * vxo::clock::kNanosPerSecond / UInt64(fCurrentSampleRate);
      const UInt64 interval = stamp - previous;
      // Compared in hundredths to stay in whole numbers. At 48000 a ring lasts about 170.7 ms, so
      // a deviation of more than about 1.7 ms is logged.
      if (interval * 100 < expected * 99 || interval * 100 > expected * 101) {
        VXOdlog(0, "VandorixAudioDevice: timestamps out of predicted range: %lld < %lld < %lld \n",
                (long long)(expected * 99 / 100), (long long)interval, (long long)(expected * 101 / 100));
      }
      fRateStampSum += interval;
      // The rate is taken over 16 intervals, about 2.7 s at 48000, to even out the jitter of
      // single stamps.
      if (++fRateStamps == 16) {
        VXOdlog(3, "VandorixAudioDevice: measured rate %lld\n",
                (long long)(16ull * kVXORingFrames * vxo::clock::kNanosPerSecond / fRateStampSum));
        fRateStampSum = 0;
        fRateStamps = 0;
      }
    }
  }
  fLastRingTimeStamp = stamp;
}

// --- Output ----------------------------------------------------------------

void com_quorva_driver_VandorixAudioDevice_10_6::RecordLateWrite(const IOAudioEnginePosition& position) {
  IORecursiveLockLock(fOutputLock);
  // The earliest late write wins: the rebuild starts there and runs to the newest slot, so it
  // covers any later one too.
  if (!fLateWrite || IOAudioAbsoluteFrame(position, kVXORingFrames) < IOAudioAbsoluteFrame(fLateWritePosition, kVXORingFrames)) {
    fLateWritePosition = position;
    fLateWrite = true;
  }
  IORecursiveLockUnlock(fOutputLock);
}

// Fills the samples of one slot from the output rings. The slot's entry in fPacketBoundaryList
// must be set before; the header quads are the caller's.
void com_quorva_driver_VandorixAudioDevice_10_6::StuffOutputPacketWithData(UInt32 slot, UInt64 writtenThrough) {
  const VXOPacketBoundary& b = fPacketBoundaryList[slot];
  if (b.start >= kVXORingFrames) {
    VXOdlog(0, "Severe ERROR: currentOutSampleIndex: %d nextOutSampleIndex: %d\n", int(b.start),
            int(b.start + b.frames));
    return;
  }
  UInt8* packet = fOutputPackets + size_t(kVXOSlotBytes) * slot;
  const UInt32 frames = std::min(b.frames, fMaxFramesPerPacket);
  // Frames no client has written yet hold the ring's last turn: silence
  // goes instead (a late write builds the packet again).
  const UInt64 start = UInt64(b.loop) * kVXORingFrames + b.start;
  // A packet of 6 frames from 1000 with 1004 written takes 4 frames from the ring and 2 of
  // silence. All ones as the limit, with no stream in use, takes the whole packet from the ring.
  const UInt32 written = writtenThrough > start ? UInt32(std::min<UInt64>(frames, writtenThrough - start)) : 0;
  const UInt32 first = std::min(written, kVXORingFrames - b.start);
  for (UInt32 c = 0; c < fStreamOutputChannels; c++) {
    // The flags of the output channels follow those of the inputs in the same array.
    if (!fChannelActive[kVXOStreamChannels + c] || fOutputRings[c] == nullptr) continue;
    // Spaced by the packet's frames and not by the written ones, so the layout agrees with the
    // frame count in the header.
    UInt8* dest = packet + 12 + size_t(c) * frames * 4;
    std::memcpy(dest, fOutputRings[c] + size_t(b.start) * 4, size_t(first) * 4);
    if (first < written) std::memcpy(dest + size_t(first) * 4, fOutputRings[c], size_t(written - first) * 4);
    std::memset(dest + size_t(written) * 4, 0, size_t(frames - written) * 4);
  }
}

// Searches backwards from the newest built slot for the one that holds the position. A position
// older than the slot on the bus gives that slot, since earlier ones are gone. kVXOPacketSlots
// means not found.
UInt32 com_quorva_driver_VandorixAudioDevice_10_6::FindOutputPacketForPosition(const IOAudioEnginePosition& position) {
  const UInt64 target = IOAudioAbsoluteFrame(position, kVXORingFrames);
  const UInt32 hardware = fOutputStamps != nullptr && fOutputStamps[0] != 0 ? CurrentHardwareSlot(&fOutputStamps[0]) : 0;
  UInt32 slot = fLastOutputPacketProcessed;
  for (UInt32 n = 0; n < kVXOPacketSlots; n++) {
    slot = (slot + kVXOPacketSlots - 1) % kVXOPacketSlots;
    const VXOPacketBoundary& b = fPacketBoundaryList[slot];
    const UInt64 start = UInt64(b.loop) * kVXORingFrames + b.start;
    if (target >= start && target < start + b.frames) {
      VXOdlog(2, "Found Packet\n");
      return slot;
    }
    if (slot == hardware && target < start) {
      VXOdlog(2, "Hit HW Out Packet\n");
      return slot;
    }
  }
  VXOdlog(2, "Didn't Find Packet\n");
  return kVXOPacketSlots;
}

// Builds send packets from where the last call stopped until the next one would pass the target.
// The first call after a start also chooses the starting slot, the ring position and the place in
// the length queue. A null client means the watchdog.
void com_quorva_driver_VandorixAudioDevice_10_6::ProcessOutputPackets(UInt32 frame, UInt32 loop, OSObject* client) {
  com_quorva_driver_VandorixAudioEngine_10_6* engine = fMyEngine;
  if (engine == nullptr) return;
  IORecursiveLockLock(fOutputLock);
  // 1.
  if (engine->fClippedFrom < 0) {
    VXOdlog(0, "Aborting ProcessOutputPackets because fMyEngine->fClippedFrom = %d\n", int(engine->fClippedFrom));
    IORecursiveLockUnlock(fOutputLock);
    return;
  }
  // Both first stamps are needed, since the first call works out the distance between the two
  // programs from them. fOutputActive keeps out a second entry by the thread that already holds
  // the recursive lock.
  if (fOutputActive || !fStreamingRunning || !fAligned || fOutputPackets == nullptr || fOutputStamps[0] == 0 ||
      fInputStamps[0] == 0) {
    IORecursiveLockUnlock(fOutputLock);
    return;
  }
  fOutputActive = true;
  // What every output stream in use has been written up to (none in use: all of the ring counts).
  bool anyStream = false;
  UInt64 earliest = ~UInt64(0);
  for (IOAudioStream* stream : engine->Streams()) {
    if (stream->getDirection() != kIOAudioStreamDirectionOutput || !stream->isMixedPositionValid()) continue;
    anyStream = true;
    earliest = std::min(earliest, IOAudioAbsoluteFrame(stream->getMixedPosition(), kVXORingFrames));
  }
  // 2. Slots built before their data was written are built again.
  if (fLateWrite && !fFirstOutputCall) {
    const UInt32 from = FindOutputPacketForPosition(fLateWritePosition);
    if (from < kVXOPacketSlots) {
      VXOdlog(2, "Repackizing from: %d (%x, %x) to %d (%x, %x) \n", int(from), unsigned(fLateWritePosition.fLoopCount),
              unsigned(fLateWritePosition.fSampleFrame), int(fLastOutputPacketProcessed),
              unsigned(engine->fClippedFromLoop), unsigned(engine->fClippedFrom));
      // Goes up to the next slot to be built. Just the samples are renewed; boundaries and headers
      // stay, so the packet lengths and the frames that follow do not shift.
      for (UInt32 s = from, n = 0; s != fLastOutputPacketProcessed && n < kVXOPacketSlots;
           s = (s + 1) % kVXOPacketSlots, n++) {
        StuffOutputPacketWithData(s, earliest);
        fRepacketised++;
      }
    } else {
      VXOdlog(2, "Could not repacktize; start packet not found\n");
    }
  }
  // Cleared whether or not a slot was found; step 7 may set it again for the coming call.
  fLateWrite = false;
  // 3. Up to what every output stream in use has been clipped, or the caller's position when later.
  UInt64 target = UInt64(loop) * kVXORingFrames + frame;
  if (anyStream && earliest > target) target = earliest;
  // 4. The first call after a start places the packets on the bus's time line.
  const UInt32 spp = fPrecisePacketSize;
  if (fFirstOutputCall) {
    fFirstOutputCall = false;
    // Frames from the start of input slot 0 to the output position, counted over the loops.
    const SInt64 distance = SInt64(engine->fClippedFrom) +
                            (SInt64(engine->fClippedFromLoop) - SInt64(fSlotWrapWrapCount)) * kVXORingFrames -
                            SInt64(fSlotWrapWritePosition);
    // The distance in packets, rounded to the nearest. For 1000 frames at a size of 1536 this is
    // (768 + 256000) / 1536 = 167.
    const SInt64 r = (SInt64(spp / 2) + 256 * distance) / SInt64(spp);
    const UInt32 in = fInputStamps[0], out = fOutputStamps[0];
    const SInt32 rate = fCurrentSampleRate;
    // How many slots the send program runs behind the receive program, from their first stamps,
    // plus a small lead for the lower rates. A send stamp 3 cycles later at 48000 gives 7.
    const SInt64 offset = Mod(SInt64(Cycle(out)) - SInt64(Cycle(in)) + SInt64((Seconds(out) - Seconds(in)) & 7) * 8000 +
                                  (rate < 80000 ? 4 : rate < 100000 ? 2 : 0),
                              kVXOPacketSlots);
    const UInt32 was = fLastOutputPacketProcessed;
    const SInt32 oldClipped = engine->fClippedFrom;
    const SInt32 oldReadIndex = fPacketLengthReadIndex;
    // Input slot number less the lag: 167 - 7 puts the first packet into slot 160.
    fLastOutputPacketProcessed = Mod(r - offset, kVXOPacketSlots);
    // Moves the position to where that packet starts: 167 packets of 6 frames are 1002, so the
    // distance of 1000 moves by 2.
    const SInt64 move = SInt64(spp) * r / 256 - distance;
    const SInt64 start = SInt64(engine->fClippedFromLoop) * kVXORingFrames + engine->fClippedFrom + move;
    const UInt32 writeIndex = fPacketLengthWriteIndex;  // the input moves it meanwhile
    // Starts reading behind the input by the packets in 4096 frames, half a ring, plus 30. At a
    // size of 1536 that is 682 + 30 = 712, so with the write index at 1000 reading starts at 288.
    const SInt32 readIndex = SInt32(Mod(SInt64(writeIndex) - SInt64(1048576 / spp) - 30, kVXOPacketSlots));
    VXOdlog(0, "isochOffset: %d sr: %d\n", int(offset), int(rate));
    VXOdlog(0, "iosd: %d po: %d cosi: %d [cosiShift: %d] pwi: %d col: %d pwl: %d\n", int(offset), int(r),
            int(oldClipped), int(move), int(fSlotWrapWritePosition), int(engine->fClippedFromLoop),
            int(fSlotWrapWrapCount));
    VXOdlog(0, "would try to set plr to: %d [cplw: %d, cplr: %d] packLen: %d avgSamps: 0x%x lp: %d\n", int(readIndex),
            int(writeIndex), int(oldReadIndex), int(fPacketLengthQueue[readIndex]),
            unsigned(fAverageFramesPerPacket), int(fLastOutputPacketProcessed));
    VXOdlog(0, "Initial Output Reset\n");
    VXOdlog(0, "sd: %d po: %d aspp:%x\n", int(distance), int(r), unsigned(spp));
    engine->fClippedFrom = SInt32(Mod(start, kVXORingFrames));
    engine->fClippedFromLoop = UInt32(start >= 0 ? start / kVXORingFrames : 0);
    fPacketLengthReadIndex = readIndex;
    VXOdlog(0, "cosi: %d csi: %d delta: %d\n", int(engine->fClippedFrom), int(oldClipped), int(move));
    VXOdlog(0, "ProcessOutputPackets (FORCED): Reset Out Packet to: %d (was: %d) [lep: %d]\n",
            int(fLastOutputPacketProcessed), int(was), int(fLastOutputPacketMarked));
    const UInt32 hardware = CurrentHardwareSlot(&fOutputStamps[0]);
    VXOdlog(0, "inppn: %d ipnhw: %d opnhw: %d\n", int(fNextInputSlot), int(CurrentHardwareSlot(&fInputStamps[0])),
            int(hardware));
    VXOdlog(0, "VXO Stream Reset: HW: %d PTW: %d delta: %d\n", int(hardware), int(fLastOutputPacketProcessed),
            int(Mod(SInt64(fLastOutputPacketProcessed) - hardware, kVXOPacketSlots)));
  } else {
    // 5.
    const UInt32 hardware = CurrentHardwareSlot(&fOutputStamps[0]);
    // Brings the distance into -1600 to 1599, so that its sign shows whether the builder leads:
    // slot 5 against hardware slot 3190 is 15 ahead.
    const SInt32 ahead = SInt32(Mod(SInt64(fLastOutputPacketProcessed) - hardware + 1600, kVXOPacketSlots)) - 1600;
    // From 9 slots behind to 2 ahead counts as an underrun. It is counted and logged, and building
    // continues from the same slot.
    if (ahead > -10 && ahead <= 2) {
      fUnderruns++;
      VXOdlog(1, "VXO Underrun: HW: %d PTW: %d delta: %d\n", int(hardware), int(fLastOutputPacketProcessed), int(ahead));
    }
  }
  if (fLastOutputPacketProcessed >= kVXOPacketSlots) {
    VXOdlog(0, "Got Illegal fLastOutputPacketProcessed: %d (making legal but not correct)\n",
            int(fLastOutputPacketProcessed));
    fLastOutputPacketProcessed = 0;
  }
  if (fPacketLengthReadIndex < 0) fPacketLengthReadIndex = 0;
  // 6. The first packet takes one pending extra frame, later ones as many as
  // fit. A packet is only looked at until it is built: the last one of a
  // call does not fit and is looked at again by the next call, so that the
  // extra frames change only as packets are built.
  struct Next {
    UInt32 frames, taken, excess, over;  // over: the frames before the cut to the maximum, else 0
  };
  // Works out the next length without changing anything, so a packet that does not fit yet can be
  // looked at again. With a maximum of 9, a queued 6 and 5 extra frames, a later packet takes 3
  // and becomes 9.
  auto peekFrames = [&](bool first) {
    Next next{fPacketLengthQueue[fPacketLengthReadIndex], 0, 0, 0};
    if (fExtraFrames > 0 && next.frames < fMaxFramesPerPacket) {
      next.taken = first ? 1 : std::min(fExtraFrames, fMaxFramesPerPacket - next.frames);
      next.frames += next.taken;
    }
    if (next.frames > fMaxFramesPerPacket) {
      // Frames above the maximum are carried over as extra ones: 12 against 9 carries 3. A length
      // above 31 is treated as wrong and is cut without carrying the rest.
      if (next.frames <= 31) next.excess = next.frames - fMaxFramesPerPacket;
      next.over = next.frames;
      next.frames = fMaxFramesPerPacket;
    }
    return next;
  };
  auto takeFrames = [&](const Next& next, bool first) {
    // Settles what was looked at, once per built packet. Taken and excess are not both nonzero,
    // because extra frames fill a packet to the maximum at most.
    fExtraFrames = fExtraFrames - next.taken + next.excess;
    if (next.taken > 0 && first) {
      VXOdlog(1, "Adding Extra Frame to Packet: total frames: %d  extra frames left: %d\n", int(next.frames),
              int(fExtraFrames));
    } else if (next.taken > 0) {
      VXOdlog(1, "Adding Extra Frames (%d) to Packet: total frames: %d  extra frames left: %d [maxpack: %d]\n",
              int(next.taken), int(next.frames), int(fExtraFrames), int(fMaxFramesPerPacket));
    }
    if (next.over > 0 && (first || next.excess == 0)) {
      VXOdlog(1, "Num Frames in Packet out of range: %d (max: %d) @ %d\n", int(next.over), int(fMaxFramesPerPacket),
              int(fPacketLengthReadIndex));
    } else if (next.over > 0) {
      VXOdlog(1, "Adding %d frames to extra Frames. Total now: %d\n", int(next.excess), int(fExtraFrames));
    }
  };
  bool first = true;
  Next next = peekFrames(true);
  UInt64 position = UInt64(engine->fClippedFromLoop) * kVXORingFrames + UInt32(engine->fClippedFrom);
  // 7. The watchdog's first packet may hold frames no client has written yet.
  if (client == nullptr && anyStream && position + next.frames > earliest) {
    IOAudioEnginePosition late;
    late.fSampleFrame = UInt32(position % kVXORingFrames);
    late.fLoopCount = UInt32(position / kVXORingFrames);
    // An earlier position noted before is kept, because the rebuild has to start at the first slot
    // concerned.
    if (!fLateWrite || position < IOAudioAbsoluteFrame(fLateWritePosition, kVXORingFrames)) {
      fLateWritePosition = late;
      fLateWrite = true;
    }
  }
  // 8.
  for (UInt32 n = 0; n < kVXOPacketSlots && position + next.frames <= target; n++) {
    // From here on the packet is certain to be built, so its extra frames may be booked.
    takeFrames(next, first);
    const UInt32 r = next.frames;
    const UInt32 slot = fLastOutputPacketProcessed;
    VXOPacketBoundary& b = fPacketBoundaryList[slot];
    // Filled in before the samples are copied, since StuffOutputPacketWithData reads the start and
    // length from here, as do the later rebuild and the count of sent frames.
    b.loop = UInt32(position / kVXORingFrames);
    b.start = UInt32(position % kVXORingFrames);
    b.frames = r;
    fPacketLengthReadIndex = SInt32((UInt32(fPacketLengthReadIndex) + 1) % kVXOPacketSlots);
    // The reader has caught up with the input's write index; the next length is then an old one
    // from the last turn of the queue.
    if (UInt32(fPacketLengthReadIndex) == fPacketLengthWriteIndex) {
      fQueueOverruns++;
      VXOdlog(1, "Overran Packet Length Queue %d during output 2\n", int(fPacketLengthReadIndex));
    }
    if (r == 0) VXOdlog(0, "0fp\n");
    UInt8* packet = fOutputPackets + size_t(kVXOSlotBytes) * slot;
    // Channels in the upper half and frames in the lower: 8 channels with 6 frames are 0x00080006.
    StoreBE32(packet + 4, (fStreamOutputChannels << 16) | r);
    // The slot number sits from bit 16 up, the ring position plus the anchor in the low 16 bits.
    // Slot 160, start 1002 and anchor 34 give 0x80A0040C.
    StoreBE32(packet + 8, 0x80000000u | (slot << 16) | ((b.start + mDBCAnchor) & 0xFFFF));
    StuffOutputPacketWithData(slot, earliest);
    StoreBE32(packet, kCompanyQuad);  // last: the slot is whole before it counts as ready
    position += r;
    // Moved on with each packet, so the engine's position matches what has been built when the
    // loop ends at any point.
    engine->fClippedFrom = SInt32(position % kVXORingFrames);
    engine->fClippedFromLoop = UInt32(position / kVXORingFrames);
    first = false;
    // Looked at after the read index has moved. The loop condition then decides whether this
    // packet fits; if not, the next call looks at it again.
    next = peekFrames(false);
    fLastOutputPacketProcessed = (slot + 1) % kVXOPacketSlots;
  }
  (void)client;
  fOutputActive = false;
  IORecursiveLockUnlock(fOutputLock);
}

// Counts the frames a client delivers after their packets have gone: with 1004 sent, 6 frames from
// 1000 add 4. The count is limited to the frames delivered.
void com_quorva_driver_VandorixAudioDevice_10_6::NoteClientOutput(UInt64 engineFrame, UInt32 frames) {
  const UInt64 sent = fSentThrough;
  if (sent > engineFrame) fLateOutputFrames += std::min<UInt64>(sent - engineFrame, frames);
}

// Takes no lock, so while streaming the values may come from slightly different moments. They suit
// statistics, not decisions that need them to agree.
VXOStreamCounters com_quorva_driver_VandorixAudioDevice_10_6::QueryStreamCounters() const {
  VXOStreamCounters c;
  c.packetsReceived = fPacketsReceived;
  c.framesReceived = fTotalFramesReceived;
  c.sequenceMismatches = fSequenceMismatches;
  c.malformedPackets = fMalformedPackets;
  c.zeroPayloads = fZeroPayloads;
  c.inputWraps = fInputWraps;
  c.underruns = fUnderruns;
  c.queueOverruns = fQueueOverruns;
  c.lateWakeups = fLateWakeups;
  c.repacketised = fRepacketised;
  c.watchdogOutputs = fWatchdogOutputs;
  c.lateOutputFrames = fLateOutputFrames;
  c.unwrittenFramesSent = fUnwrittenFramesSent;
  std::memcpy(c.histogram, fHistogram, sizeof c.histogram);
  // Channels run from 0 to 63, so 64 stands for no channel.
  c.inputChannel = fInputChannel != nullptr ? fInputChannel->getChannel() : 64;
  c.outputChannel = fOutputChannel != nullptr ? fOutputChannel->getChannel() : 64;
  c.inputPacketSize = fInputPacketSize;
  c.outputPacketSize = fOutputPacketSize;
  c.maxFramesPerPacket = fMaxFramesPerPacket;
  c.outputChannels = fStreamOutputChannels;
  c.inputPolicy = fInputPolicy;
  c.outputPolicy = fOutputPolicy;
  return c;
}
