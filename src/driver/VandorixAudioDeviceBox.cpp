// The device's own reach to its box: register reads (three commands, one
// of them the rate check's), block writes and vendor FCP commands; the
// sample rate (commanded, or measured under an external clock), the clock
// source from the shared table, and the rate check that reports changes
// made at the box to the engine.
#include <cstring>

#include "boxaccess/VXOBoxInterface.h"
#include "boxaccess/VXOClockSources.h"
#include "driver/VXODriverLog.h"
#include "driver/VandorixAudioDevice.h"
#include "driver/VandorixAudioEngine.h"
#include "platform/core/ByteOrder.h"
#include "platform/kernel/IOWorkLoop.h"

namespace quad = vxo::boxaccess::quad;

namespace {

// The order is part of the protocol: VXOSetSampleRate sends the position of the rate as its code,
// and a box without the 4x rates is offered the first four entries, so 176400 and 192000 have to
// stay last.
constexpr UInt32 kSupportedSampleRates[] = {44100, 48000, 88200, 96000, 176400, 192000};  // rate codes 0 to 5
// The zero bits of each mask are the field that VXOSetClockSource fills from f11, so its shifts of
// 8 and 24 have to match the two masks.
constexpr UInt32 kAudioFlagsAESMask = 0xFFFFFCFF;    // bits 8-9
constexpr UInt32 kAudioFlags7kAESMask = 0xFCFFFFFF;  // bits 24-25
constexpr UInt32 kAESCardType = 2;
// Limit for both write paths, which fill the same fWriteBuffer: that buffer must hold at least 64
// quads, or 256 bytes.
constexpr UInt32 kMaxWriteQuads = 64;

// Rate check periods.
constexpr UInt32 kSRCheckStableMicros = 30000;
// Used while a mismatch is being confirmed: after the first differing reading, five more at 6 ms
// each bring a report about 30 ms later.
constexpr UInt32 kSRCheckConfirmMicros = 6000;
constexpr UInt32 kSRCheckReportedMicros = 150000;
constexpr UInt32 kSRCheckUnreadableMicros = 10000000;
constexpr UInt32 kSRChecksToReport = 6;
// The upper end of the 44100 band in RateOfCounter. SRCheck uses the same limit to call a counter
// unreadable, so there RateOfCounter does not return 0.
constexpr UInt32 kHighestRateCounter = 1929;

// The rate a sample-rate period counter stands for; 0 above the highest.
SInt32 RateOfCounter(UInt32 counter) {
  // The counter is a period, so a smaller value means a faster rate, and the tests must run in
  // ascending order. A counter of 656 gives 96000 and 657 gives 88200. Zero would pass as 192000,
  // which is why both callers reject it first.
  if (counter < 328) return 192000;
  if (counter < 482) return 176400;
  if (counter <= 656) return 96000;
  if (counter < 965) return 88200;
  if (counter < 1305) return 48000;
  if (counter <= kHighestRateCounter) return 44100;
  return 0;
}

// Runs a callable under the command gate. A lambda without captures serves as the plain function
// pointer the gate takes, and the callable's address travels as the first argument.
template <class F>
IOReturn Gated(IOCommandGate* gate, F body) {
  // The body lives on this stack frame: that works because runAction returns after the action has
  // run, and hands back its result.
  return gate->runAction([](OSObject*, void* b, void*, void*, void*) -> IOReturn { return (*static_cast<F*>(b))(); },
                         &body);
}

}  // namespace

// Reads one quad; the index counts quads, so index 3 is byte address 12. Zero is returned on
// failure as well as for a register that holds zero, so only the status tells the two apart. The
// caller holds the lock that guards the command and its buffer.
UInt32 com_quorva_driver_VandorixAudioDevice_10_6::ReadWith(IOFWReadQuadCommand* command, UInt32* buffer,
                                                            UInt32 index, IOReturn* status) {
  if (command == nullptr) {
    *status = kIOReturnNotReady;
    return 0;
  }
  *status = command->reinit(FWAddress(0, index * 4), buffer, 1);
  // The buffer is converted as soon as submit returns, so the command has to be a synchronous one.
  // A failed reinit is not submitted.
  if (*status == kIOReturnSuccess) *status = command->submit();
  return *status == kIOReturnSuccess ? OSSwapBigToHostInt32(*buffer) : 0;
}

// Holds fCommandLock over the whole use of the command and its buffer. Value and status are locals
// by the time the lock is dropped, so the failure is logged outside it. Callers see a failed read
// as 0.
UInt32 com_quorva_driver_VandorixAudioDevice_10_6::ReadLogged(IOFWReadQuadCommand* command, UInt32* buffer,
                                                              UInt32 index) {
  VXOdprintf("Reading %d [0x%x] bytes from %d [0x%x]:\n", 4, 4, int(index), unsigned(index));
  IORecursiveLockLock(fCommandLock);
  IOReturn status;
  const UInt32 value = ReadWith(command, buffer, index, &status);
  IORecursiveLockUnlock(fCommandLock);
  if (status != kIOReturnSuccess) VXOdlog(0, "Read Failed [%x]\n", unsigned(status));
  return value;
}

UInt32 com_quorva_driver_VandorixAudioDevice_10_6::DoReadQuadFromMemorySync(UInt32 index) {
  return ReadLogged(fReadCommand, &fReadBuffer, index);
}

// Has its own command and buffer but takes the same fCommandLock as the first read, so the two do
// not overlap.
UInt32 com_quorva_driver_VandorixAudioDevice_10_6::DoReadQuadFromMemorySync2(UInt32 index) {
  return ReadLogged(fReadCommand2, &fReadBuffer2, index);
}

// Leaves its result in fTimerReadStatus, which the next timer read overwrites: SRCheck tests it
// after each call, before it trusts the value. A returned 0 alone does not mean failure.
UInt32 com_quorva_driver_VandorixAudioDevice_10_6::DoTimerReadQuadFromMemorySync(UInt32 index) {
  // The rate check's own command: no lock shared with the engine's path.
  if (fTimerReadCommand == nullptr) {
    fTimerReadStatus = kIOReturnNotReady;
    return 0;
  }
  fTimerReadStatus = fTimerReadCommand->reinit(FWAddress(0, index * 4), &fTimerReadBuffer, 1);
  if (fTimerReadStatus != kIOReturnSuccess) {
    IOLog("VXODriver: Got error trying to reinitialize the Sample rate QuadRead command %x [%d]\n",
          unsigned(fTimerReadStatus), int(fTimerReadStatus));
    return 0;
  }
  fTimerReadStatus = fTimerReadCommand->submit();
  if (fTimerReadStatus != kIOReturnSuccess) {
    IOLog("DoTimerReadQuadFromMemorySync: Read Failed [%x]\n", unsigned(fTimerReadStatus));
    return 0;
  }
  return OSSwapBigToHostInt32(fTimerReadBuffer);
}

// Returns nothing: an empty or oversized block is dropped without a message, and a failed write is
// only logged.
void com_quorva_driver_VandorixAudioDevice_10_6::DoWriteQuadBlockToMemorySync(UInt32 index, const UInt32* quads,
                                                                              UInt32 count) {
  if (quads == nullptr || count == 0 || count > kMaxWriteQuads) return;
  VXOdprintf("Writing %d [0x%x] bytes (0x%x) to %d [0x%x]:\n", int(count * 4), unsigned(count * 4),
             unsigned(quads[0]), int(index), unsigned(index));
  IORecursiveLockLock(fCommandLock);
  // Stays in place when there is no write command, so that case is logged as a failed write too.
  IOReturn status = kIOReturnNotReady;
  if (fWriteCommand != nullptr) {
    // The quads are put into bus order in fWriteBuffer, which VXOSendFCPCommand fills as well; the
    // lock therefore covers both the copy and the submit.
    for (UInt32 i = 0; i < count; i++) fWriteBuffer[i] = OSSwapHostToBigInt32(quads[i]);
    status = fWriteCommand->reinit(FWAddress(0, index * 4), fWriteBuffer, count * 4);
    if (status == kIOReturnSuccess) status = fWriteCommand->submit();
  }
  IORecursiveLockUnlock(fCommandLock);
  if (status != kIOReturnSuccess) VXOdprintf("Write Failed [%x]\n", unsigned(status));
}

// Writes one command frame to the fixed FCP address. The length is in bytes and is cut to whole
// quads, so 14 bytes would send 3 quads. The status is that of the bus write; no answer from the
// box is awaited here.
IOReturn com_quorva_driver_VandorixAudioDevice_10_6::VXOSendFCPCommand(const UInt32* frame, UInt32 length) {
  const UInt32 count = length / 4;
  if (frame == nullptr || count == 0 || count > kMaxWriteQuads) return kIOReturnBadArgument;
  IORecursiveLockLock(fCommandLock);
  IOReturn status = kIOReturnNotReady;
  if (fWriteCommand != nullptr) {
    for (UInt32 i = 0; i < count; i++) fWriteBuffer[i] = OSSwapHostToBigInt32(frame[i]);
    status = fWriteCommand->reinit(FWAddress(kVXOFCPAddressHi, kVXOFCPAddressLo), fWriteBuffer, count * 4);
    if (status == kIOReturnSuccess) status = fWriteCommand->submit();
  }
  IORecursiveLockUnlock(fCommandLock);
  if (status != kIOReturnSuccess) {
    // Splits the status into 6 bits of system, 12 of subsystem and 14 of code: 0xE00002D8 is
    // logged as system 38, sub 0, code 2d8, all in hexadecimal.
    const UInt32 s = UInt32(status);
    VXOdlog(0, "  fSyncWriteCommand returned %x : system: %x sub: %x code: %x\n", s, s >> 26, (s >> 14) & 0xFFF,
            s & 0x3FFF);
  }
  return status;
}

// Takes an index into the shared table, not a position in the box type's list. Without firmware
// support nothing is sent and the caller gets an error it may ignore.
IOReturn com_quorva_driver_VandorixAudioDevice_10_6::VXOSendSetClockSourceCommand(UInt32 source) {
  if (!fClockSourceUpdate) {
    VXOdprintf("Firmware does not support VXOSendSetClockSourceCommand (for %d)\n", int(source));
    return kVXOErrInvalidFirmwareCommand;
  }
  VXOdprintf("VXOSendSetClockSourceCommand: setting source to %d\n", int(source));
  const UInt32 frame[] = {kVXOFCPFrameQuad0, kVXOFCPClockSource, source};
  return VXOSendFCPCommand(frame, sizeof frame);
}

// Bits and mask travel in one frame, and the current flags are not read first: the driver does no
// read-modify-write of its own.
IOReturn com_quorva_driver_VandorixAudioDevice_10_6::VXOSetMaskedAudioFlags(UInt32 bits, UInt32 mask) {
  const UInt32 frame[] = {kVXOFCPFrameQuad0, kVXOFCPAudioFlags, bits, mask};
  return VXOSendFCPCommand(frame, sizeof frame);
}

IOReturn com_quorva_driver_VandorixAudioDevice_10_6::VXOSetMaskedMiscCR(UInt32 bits, UInt32 mask) {
  VXOdprintf("VXOSetMaskedMiscCR: bits:%x mask:%x\n", unsigned(bits), unsigned(mask));
  const UInt32 frame[] = {kVXOFCPFrameQuad0, kVXOFCPMiscCR, bits, mask};
  return VXOSendFCPCommand(frame, sizeof frame);
}

IOReturn com_quorva_driver_VandorixAudioDevice_10_6::VXOSetMaskedAudioFlags7k(UInt32 bits, UInt32 mask) {
  const UInt32 frame[] = {kVXOFCPFrameQuad0, kVXOFCPAudioFlags7k, bits, mask};
  return VXOSendFCPCommand(frame, sizeof frame);
}

// The count cuts kSupportedSampleRates to its first four entries unless the box does 4x rates.
// VXOSetSampleRate searches within the same count, so a rate not offered here is also refused
// there.
UInt32 com_quorva_driver_VandorixAudioDevice_10_6::VXOGetNumberOfSupportedSampleRates() const {
  return fSupports4xRates ? 6 : 4;
}

UInt32 com_quorva_driver_VandorixAudioDevice_10_6::VXOGetNthSupportedSampleRate(UInt32 n) const {
  return n < VXOGetNumberOfSupportedSampleRates() ? kSupportedSampleRates[n] : 0;
}

// Reads the rate from the box's period counter and falls back to fCurrentSampleRate whenever that
// gives no answer, so callers need no error path. It changes no state; callers decide whether to
// store the result.
SInt32 com_quorva_driver_VandorixAudioDevice_10_6::VXOGetMeasuredSampleRate() {
  if (!fHasRateCounter) return fCurrentSampleRate;
  const UInt32 counter = DoReadQuadFromMemorySync(quad::kRateCounter);
  // A failed or zero read measures nothing: the rate stays what it was
  // (the counter would otherwise read as the fastest rate).
  if (counter == 0) return fCurrentSampleRate;
  const SInt32 rate = RateOfCounter(counter);
  if (rate == 0) {
    VXOdlog(0, "Read Weird srCounter: %d [0x%x]\n", int(counter), unsigned(counter));
    return fCurrentSampleRate;
  }
  return rate;
}

// Gives the frames per bus cycle as a fixed-point number with 8 fraction bits, for 8000 cycles a
// second. 48000 gives 1536, exactly 6 frames; 44100 gives 1411, about 5.51. The measured value
// replaces the nominal one when it is within about 1 % of it.
UInt32 com_quorva_driver_VandorixAudioDevice_10_6::VXOGetPreciseMeasuredSamplesPerPacket() {
  const UInt32 nominal = UInt32(double(fCurrentSampleRate) * 256 / 8000.0);
  if (!fHasPreciseRateCounter) {
    VXOdlog(0, "Computed Nominal SPP: 0x%x\n", unsigned(nominal));
    return nominal;
  }
  const UInt32 counter = DoReadQuadFromMemorySync2(quad::kSamplePeriod);
  if (counter == 0) {
    VXOdlog(0, "Invalid Precise SR Count\n");
    return nominal;
  }
  // The quotient is the rate times 256: a counter of 320000 gives 12288000, which is 48000 Hz, and
  // dividing by 8000 gives 1536.
  const UInt64 rate24_8 = 3932160000000ull / counter;
  const UInt32 spp = UInt32(double(rate24_8) / 8000.0);
  // Both bounds are exclusive and the 1 % is cut to a whole number: for a nominal 1536 the margin
  // is 15, so 1522 to 1550 are accepted.
  const bool inRange = spp > nominal - nominal / 100 && spp < nominal + nominal / 100;
  if (!inRange) VXOdlog(0, "Out of Range Computed SPP: 0x%x Nominal: 0x%x\n", unsigned(spp), unsigned(nominal));
  VXOdlog(0, "srCounter: 0x%llx\n", static_cast<unsigned long long>(counter));
  VXOdlog(0, "sampleRate24_8: 0x%llx\n", static_cast<unsigned long long>(rate24_8));
  if (inRange) VXOdlog(0, "Computed SPP: 0x%x Nominal: 0x%x\n", unsigned(spp), unsigned(nominal));
  return inRange ? spp : nominal;
}

// With list position 0 as the clock source the box is commanded; with another position the rate is
// measured and compared. In that second case fCurrentSampleRate takes the measured rate even when
// the call returns an error because it differs from the one asked for.
IOReturn com_quorva_driver_VandorixAudioDevice_10_6::VXOSetSampleRate(SInt32 rate) {
  VXOdlog(0, "VXOSetSampleRate: %d\n", int(rate));
  // Counted before anything is sent, and also for calls that fail: SRCheck compares this number to
  // discard readings that may be older than the command.
  ++fRateCommands;
  if (fCurrentClockSource != 0) {
    // The box follows its external clock: it is not commanded, and only
    // the rate it measures is taken.
    const SInt32 measured = VXOGetMeasuredSampleRate();
    fCurrentSampleRate = measured;
    return measured == rate ? kIOReturnSuccess : kVXOErrNoDeviceAvailable;
  }
  UInt32 code = 0;
  while (code < VXOGetNumberOfSupportedSampleRates() && SInt32(kSupportedSampleRates[code]) != rate) code++;
  // The search ran off the offered rates. On a box without 4x rates 192000 stops at 4 and is
  // refused, while 88200 is found as code 2.
  if (code == VXOGetNumberOfSupportedSampleRates()) return kVXOErrInvalidSampleRate;
  const UInt32 frame[] = {kVXOFCPFrameQuad0, kVXOFCPSampleRate, code};
  const IOReturn status = VXOSendFCPCommand(frame, sizeof frame);
  // The rate is the box's once the box has been told.
  if (status == kIOReturnSuccess) fCurrentSampleRate = rate;
  return status;
}

// Takes a position in the box type's list, turns it into an index of the shared table and writes
// that entry's settings to the box. The result tells whether the position names a source; the
// results of the separate writes are not passed on.
IOReturn com_quorva_driver_VandorixAudioDevice_10_6::VXOSetClockSource(SInt32 n) {
  // A position outside the type's list is refused, not taken as done.
  if (n < 0) return kIOReturnBadArgument;
  const SInt32 signedSource = VXOClockSourceIndexAt(fBoxType, UInt32(n));
  if (signedSource < 0) return kIOReturnBadArgument;
  const UInt32 source = UInt32(signedSource);
  const VXOClockSourceDescriptor& e = gClockSources[source];
  VXOdprintf("VXOSetClockSource: %ld\n", long(source));
  // Set before the writes because VXOSetSampleRate, called at the end for the internal source,
  // looks at it to decide between commanding and measuring.
  fCurrentClockSource = n;
  // An f11 of -1 leaves the flags untouched. Otherwise it goes to the field of the card in use: a
  // value of 2 becomes 0x2000000 for the AES card type and 0x200 for the others.
  if (e.f11 != -1) {
    if (f7kCardType == kAESCardType) {
      VXOSetMaskedAudioFlags7k(UInt32(e.f11) << 24, kAudioFlags7kAESMask);
    } else {
      VXOSetMaskedAudioFlags(UInt32(e.f11) << 8, kAudioFlagsAESMask);
    }
  }
  VXOSetMaskedMiscCR(VXOClockSourceMiscBits(source, f7kCardType), kVXOClockMiscMask);
  UInt32 words[2];
  VXOClockSourceWords(source, f7kCardType, words);
  DoWriteQuadBlockToMemorySync(quad::kClockSetup, words, 2);
  VXOSendSetClockSourceCommand(source);  // -2002 on firmware without it: the rest is done
  // On the internal clock the driver sets the rate, so the box is told the current one again after
  // the switch.
  if (source == kVXOInternalClockSource) VXOSetSampleRate(fCurrentSampleRate);
  return kIOReturnSuccess;
}

UInt32 com_quorva_driver_VandorixAudioDevice_10_6::VXOGetNumberOfClockSources() const {
  return VXOClockSourcesForBoxType(fBoxType).count;
}

// Each output may be null. A position outside the list leaves all of them untouched, so the caller
// has to set defaults or check the count first.
void com_quorva_driver_VandorixAudioDevice_10_6::VXOGetNthClockSource(UInt32 listIndex, char* name,
                                                                      SInt32* hardwareSource,
                                                                      SInt32* rateClass) const {
  const SInt32 index = VXOClockSourceIndexAt(fBoxType, listIndex);
  if (index < 0) return;
  const VXOClockSourceDescriptor& e = gClockSources[index];
  if (name != nullptr) {
    // The name buffer must hold 129 bytes: strncpy fills all 128, padding with zeros, and the
    // terminator follows them.
    std::strncpy(name, e.name, 128);
    name[128] = '\0';
  }
  if (hardwareSource != nullptr) *hardwareSource = e.f1;
  if (rateClass != nullptr) *rateClass = e.f10;
}

// The reverse of VXOClockSourceIndexAt: if a type's list were 0, 3, 5, table index 3 would give
// position 1. A source the list does not hold gives -1, which SRCheck ignores.
SInt32 com_quorva_driver_VandorixAudioDevice_10_6::MapHWClockSourceNumberToDriverNumber(UInt32 tableIndex) {
  const VXOPerBoxClockSources list = VXOClockSourcesForBoxType(fBoxType);
  for (UInt32 p = 0; p < list.count; p++) {
    if (list.list[p] == tableIndex) return SInt32(p);
  }
  VXOdlog(0, "VandorixAudioDevice[%p]: Got unexpected hwClockSource: %d [0x%x]\n", this, int(tableIndex),
          unsigned(tableIndex));
  return -1;
}

// Pauses a running engine while the clock changes and resumes it afterwards, whether or not the
// change succeeded. A missing engine counts as stopped, which also keeps the resume below from
// using a null pointer.
IOReturn com_quorva_driver_VandorixAudioDevice_10_6::setClockSourceHandler(OSObject* target, IOAudioControl*,
                                                                           SInt32, SInt32 newValue) {
  auto* self = OSDynamicCast(com_quorva_driver_VandorixAudioDevice_10_6, target);
  if (self == nullptr) return kIOReturnBadArgument;
  IOAudioEngine* engine = self->fMyEngine;  // under the command gate, as the selector is
  const IOAudioEngineState state = engine != nullptr ? engine->getState() : kIOAudioEngineStopped;
  if (state == kIOAudioEngineRunning || state == kIOAudioEngineResumed) engine->pauseAudioEngine();
  const IOReturn result = self->VXOSetClockSource(newValue);
  if (state != kIOAudioEngineStopped) {
    IOSleep(5);  // the box settles on its new clock
    engine->resumeAudioEngine();
  }
  return result;
}

void com_quorva_driver_VandorixAudioDevice_10_6::sSRCheckTimerAction(OSObject* owner, IOTimerEventSource*) {
  if (auto* self = OSDynamicCast(com_quorva_driver_VandorixAudioDevice_10_6, owner)) self->SRCheck();
}

// One round of the timer: first the clock source, then the rate. The timer fires once per arming,
// so each path sets the next delay, except the first exit, which ends the checking. CopyEngine's
// reference has to be released on every way out.
void com_quorva_driver_VandorixAudioDevice_10_6::SRCheck() {
  com_quorva_driver_VandorixAudioEngine_10_6* engine = CopyEngine();
  if (engine == nullptr || !fHasRateCounter) {
    if (engine != nullptr) engine->release();
    return;  // not armed again
  }
  // 1. The clock source the box runs on.
  if (mCurrentClockSourceAddr != 0) {
    // The status is tested rather than the value, since 0 may be a valid table index.
    const UInt32 hardware = DoTimerReadQuadFromMemorySync(mCurrentClockSourceAddr);
    if (fTimerReadStatus == kIOReturnSuccess) {
      const SInt32 index = MapHWClockSourceNumberToDriverNumber(hardware);
      if (index >= 0 && index != fCurrentClockSource) {
        IOLog("New Clock Source: %d -> %d\n", int(fCurrentClockSource), int(index));
        fCurrentClockSource = index;
        // The engine is told under the command gate, so the change does not run alongside the
        // engine's other gated work.
        Gated(getCommandGate(), [&] { return engine->hardwareClockSourceChanged(index); });
      }
    }
  }
  // 2. The rate: an unreadable counter is looked at again much later. A
  // rate commanded since the run began starts it again: what the box
  // showed before the command says nothing of a change after it.
  const UInt32 commands = fRateCommands;
  // The number is read before the counter and compared again under the gate below: a command that
  // arrives between the two cancels the report.
  if (commands != fSRRunCommands) {
    fSRRunCommands = commands;
    fSRMismatchCount = 0;
  }
  const UInt32 counter = DoTimerReadQuadFromMemorySync(quad::kRateCounter);
  if (fTimerReadStatus != kIOReturnSuccess || counter == 0 || counter > kHighestRateCounter) {
    fSRCheckTimer->setTimeoutUS(kSRCheckUnreadableMicros);
    engine->release();
    return;
  }
  // 3. Agreement ends a run of mismatches: only consecutive ones count.
  const SInt32 rate = RateOfCounter(counter);
  // Both must match: what the engine was last told and what the driver holds as current.
  // VXOSetSampleRate changes just the second, so a commanded rate that was not yet reported also
  // counts as a mismatch here.
  if (rate == fLastReportedSampleRate && rate == fCurrentSampleRate) {
    fSRMismatchCount = 0;
    fSRCheckTimer->setTimeoutUS(kSRCheckStableMicros);
    engine->release();
    return;
  }
  // 4. A change is reported once it has been seen six times in a row.
  if (++fSRMismatchCount >= kSRChecksToReport) {
    fSRMismatchCount = 0;
    bool reported = false;
    Gated(getCommandGate(), [&]() -> IOReturn {
      // A rate commanded while the counter was read: the reading may be
      // from before it, and must not undo it. The next run decides.
      if (fRateCommands != commands) return kIOReturnSuccess;
      reported = true;
      fLastReportedSampleRate = rate;
      IOAudioSampleRate r;
      r.whole = UInt32(rate);
      const IOReturn result = engine->hardwareSampleRateChanged(&r);
      // Taken over after the engine has been told, so fCurrentSampleRate still holds the old rate
      // during hardwareSampleRateChanged unless the engine itself changes it.
      fCurrentSampleRate = rate;
      return result;
    });
    // A dropped report starts a new run at the short confirm period; a delivered one gives the
    // engine 150 ms before the next look.
    fSRCheckTimer->setTimeoutUS(reported ? kSRCheckReportedMicros : kSRCheckConfirmMicros);
  } else {
    fSRCheckTimer->setTimeoutUS(kSRCheckConfirmMicros);
  }
  engine->release();
}
