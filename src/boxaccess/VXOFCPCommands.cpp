/*
 * Turns calls on a box record into vendor FCP frames: two header quads, then the arguments, handed
 * to VXOSendFCPCommand with a length in bytes. Short fixed commands go through the local Send,
 * while the gain, mixer-table and plug-in frames, whose length varies, are laid out in place.
 * Gated senders read fCapabilities, so they refuse until the probe has filled it in. Most
 * functions taking a box index find the record under VXODriverLock and delegate to a record-level
 * sender, so the pointer is used only while the lock is held; the serial DMA reset passes the
 * index on instead. The only record field written here is fPowerMode.
 */
#include "boxaccess/VXOFCPCommands.h"

#include <initializer_list>

#include "boxaccess/VXOTransport.h"
#include "framework/KDXDebug.h"
#include "platform/core/Clock.h"

// Frames carry the offset, not the DSP number: DSP 1 goes out as 0x200. Callers check dsp against
// kVXONumDSPs before indexing.
const UInt32 gDSPOffsets[kVXONumDSPs] = {0, 0x200};

namespace {

constexpr UInt32 kHeaderWords = 2;
constexpr UInt32 kMaxFrameWords = kVXOMaxFCPFrameBytes / 4;
// The DSP takes a +Kerno or 7k message only after the one before has left
// its input latch; 125 us either side of the frame is what it needs.
constexpr UInt64 kDSPMessagePauseNanos = 125 * 1000;
// Code 8: the box writes 0.2 us a quadlet into flash before it takes more.
constexpr UInt64 kFlashWriteNanosPerQuad = 200;
constexpr UInt64 kFlashWriteMinNanos = 1000;

// A frame of the code and up to a few fixed arguments.
OSStatus Send(VXODriverReference* r, UInt32 code, std::initializer_list<UInt32> args) {
  // A list may hold at most eight arguments, the room left after the header. Only the words filled
  // are sent: two arguments give n = 4, so 16 bytes.
  UInt32 frame[kHeaderWords + 8] = {kVXOFCPFrameQuad0, code};
  UInt32 n = kHeaderWords;
  for (UInt32 a : args) frame[n++] = a;
  return VXOSendFCPCommand(r, frame, n * 4);
}

// Sleeps without releasing the library lock, so no other holder can slip a frame in during the
// wait.
void Pause(UInt64 nanos) { vxo::clock::SleepFor(nanos); }

}  // namespace

// Does not touch the directory: VXOFlashFileSystem::EraseStateFiles sends this first and then
// invalidates the entries itself.
OSStatus VXOSendEraseStateFilesCommand(VXODriverReference* r) {
  return Send(r, kVXOFCPEraseStateFiles, {kVXOLegacyDirectoryBase, 1});
}

// Returns once the frame is written, not once the flash is erased, so a caller that goes on to
// write there has to wait by its own means.
OSStatus VXOSendEraseFlashCommand(VXODriverReference* r, UInt32 flashAddress, UInt32 blocks) {
  return Send(r, kVXOFCPEraseFlash, {flashAddress, blocks});
}

// Both addresses are constants; only the length is the caller's choice.
OSStatus VXOSendProgramPackageCommand(VXODriverReference* r, UInt32 words) {
  return Send(r, kVXOFCPProgramPackage, {kVXOPackageFlashAddress, words, kVXOFirmwareStagingQuad});
}

OSStatus VXOSendWriteFlashLocationCommand(VXODriverReference* r, UInt32 location, UInt32 quads, UInt32 source) {
  OSStatus result = Send(r, kVXOFCPWriteFlashLocation, {location, quads, source});
  // 1024 quads wait 204,800 ns; 4 quads would give 800 ns and are raised to the 1000 ns minimum.
  // The pause is taken even when the send failed, and the send's result is what comes back.
  UInt64 pause = UInt64(quads) * kFlashWriteNanosPerQuad;
  Pause(pause < kFlashWriteMinNanos ? kFlashWriteMinNanos : pause);
  return result;
}

OSStatus VXOSendResetCommand(VXODriverReference* r) { return Send(r, kVXOFCPReset, {}); }

OSStatus VXOSendSampleRateCommand(VXODriverReference* r, Float64 rate) {
  // The position in this table is the code sent, so the order is part of the protocol: 96000 goes
  // out as 3. The match is exact, and a measured rate such as 47999.9 is refused.
  static const Float64 kRates[] = {44100, 48000, 88200, 96000, 176400, 192000};
  for (UInt32 code = 0; code < 6; code++) {
    if (rate == kRates[code]) return Send(r, kVXOFCPSampleRate, {code});
  }
  return kVXOErrInvalidSampleRate;  // NaN compares unequal to all six
}

OSStatus VXOSendSetIOGainsCommand(VXODriverReference* r, const UInt32* words) {
  if (words == nullptr) return kVXOErrInvalidParameter;
  // The caller's array must hold this many words, since the count is taken from the record and not
  // passed in. The frame is then 40 bytes for eight gains or 32 for six.
  const UInt32 count = r->fIsTRV8 ? 8 : 6;
  UInt32 frame[kHeaderWords + 8] = {kVXOFCPFrameQuad0, kVXOFCPIOGains};
  for (UInt32 i = 0; i < count; i++) frame[kHeaderWords + i] = words[i];
  return VXOSendFCPCommand(r, frame, (kHeaderWords + count) * 4);
}

OSStatus VXOSetMaskedAudioFlags(VXODriverReference* r, UInt32 bits, UInt32 mask) {
  return Send(r, kVXOFCPAudioFlags, {bits, mask});
}

// The mode is the one asked for even when the frame does not go out: the
// getter answers what the console set, not what the box took.
OSStatus VXOSetPowerMode(VXODriverReference* r, UInt32 mode) {
  r->fPowerMode = mode;
  return Send(r, kVXOFCPPowerMode, {mode});
}

OSStatus VXOSetMaskedMiscCR(VXODriverReference* r, UInt32 bits, UInt32 mask) {
  dprintf("VXOSetMaskedMiscCR: bits:%x mask:%x\n", unsigned(bits), unsigned(mask));
  return Send(r, kVXOFCPMiscCR, {bits, mask});
}

// Not all or nothing: 130 pairs go as frames of 62, 62 and 6, and if the second fails the first
// has already gone out. A count of 0 succeeds with nothing sent, and tuples may then be null.
OSStatus VXOUpdateMixerTable(VXODriverReference* r, UInt32 count, const UInt32* tuples) {
  if (!r->fCapabilities.mixerTableUpdate) return kVXOErrInvalidFirmwareCommand;
  if (count != 0 && tuples == nullptr) return kVXOErrInvalidParameter;
  // Three words ahead of 62 pairs make 127 words, or 508 bytes. The assertion stops the build if
  // kMaxUpdateTuples outgrows a frame.
  UInt32 frame[3 + 2 * kMaxUpdateTuples];
  static_assert(sizeof frame <= kVXOMaxFCPFrameBytes);
  UInt32 left = count;
  while (left > 0) {
    UInt32 take = left;
    if (left > kMaxUpdateTuples) {
      dprintf("INFO: numTuples (%d) is > kMaxUpdateTuples (%d)\n", int(left), int(kMaxUpdateTuples));
      dprintf("INFO: Breaking up update.\n");
      take = kMaxUpdateTuples;
    } else {
      dprintf("INFO: Sending %d tuples.\n", int(take));
    }
    frame[0] = kVXOFCPFrameQuad0;
    frame[1] = kVXOFCPMixerTable;
    // The count for this frame alone, not for the whole update.
    frame[2] = take;
    for (UInt32 i = 0; i < 2 * take; i++) frame[3 + i] = tuples[i];
    // The length follows take, so a short last frame leaves out the older pairs still lying in the
    // buffer: 6 pairs send 60 bytes.
    OSStatus result = VXOSendFCPCommand(r, frame, 12 + 8 * take);
    if (result != noErr) return result;
    tuples += 2 * take;
    left -= take;
  }
  return noErr;
}

OSStatus VXOUpdateRouterTable(VXODriverReference* r, UInt32 channel, UInt32 source) {
  if (!r->fCapabilities.routerTableUpdate) return kVXOErrInvalidFirmwareCommand;
  // Channel 19 is the last accepted. The source is passed on unchecked, so its range is up to the
  // caller.
  if (channel >= kNumSupportedHWOutChannels) {
    dprintf("ASSERT: outChanNum (%d) must be less than kNumSupportedHWOutChannels (%d)\n", int(channel),
                  int(kNumSupportedHWOutChannels));
    return kVXOErrInvalidFirmwareCommand;
  }
  return Send(r, kVXOFCPRouterTable, {channel, source});
}

OSStatus VXOSendSetClockSourceCommand(VXODriverReference* r, UInt32 index) {
  if (!r->fCapabilities.clockSourceUpdate) {
    dprintf("Firmware does not support VXOSendSetClockSourceCommand (for %d)\n", int(index));
    return kVXOErrInvalidFirmwareCommand;
  }
  dprintf("VXOSendSetClockSourceCommand: setting source to %d\n", int(index));
  return Send(r, kVXOFCPClockSource, {index});
}

OSStatus VXOSendSetMeterEnableCommand(VXODriverReference* r, UInt32 enable) {
  if (!r->fCapabilities.meterEnable) {
    dprintf("Firmware does not support VXOSendSetMeterEnableCommand (for %d)\n", int(enable));
    return kVXOErrInvalidFirmwareCommand;
  }
  dprintf("VXOSendSetMeterEnableCommand: setting meter enable to %d\n", int(enable));
  return Send(r, kVXOFCPMeterEnable, {enable});
}

OSStatus VXODoSendPlugInParameterPacket(VXODriverReference* r, UInt32 dsp, UInt32 parameter, UInt32 count,
                                        const UInt32* words) {
  if (r == nullptr || !r->fCapabilities.plugInParameters) return kVXOErrInvalidFirmwareCommand;
  // The DSP number indexes the offset table; a bad one must not read past it.
  if (dsp >= kVXONumDSPs) return kVXOErrInvalidParameter;
  // Header, DSP offset and parameter take four words. Subtracting them from the limit, rather than
  // adding them to count, keeps a huge count from wrapping past the test, and the copy below
  // relies on it.
  if (count > kMaxFrameWords - 4) return kVXOErrPacketTooLarge;
  if (count != 0 && words == nullptr) return kVXOErrInvalidParameter;
  UInt32 frame[kMaxFrameWords] = {kVXOFCPFrameQuad0, kVXOFCPPlugInParameters, gDSPOffsets[dsp], parameter};
  for (UInt32 i = 0; i < count; i++) frame[4 + i] = words[i];
  return VXOSendFCPCommand(r, frame, 16 + 4 * count);
}

// Shares its command code with VXOSendPersistentCommand but sends one argument, the slot, and no
// subcommand.
OSStatus VXOSendSavePersistentSnapshotCommand(VXODriverReference* r, UInt32 slot) {
  if (!r->fCapabilities.persistence) return kVXOErrInvalidFirmwareCommand;
  if (slot > kVXOMaxPersistentSlot) return kVXOErrInvalidParameter;
  return Send(r, kVXOFCPPersistent, {slot});
}

OSStatus VXOSendPersistentCommand(VXODriverReference* r, UInt32 subcommand, UInt32 argument) {
  if (!r->fCapabilities.persistence) return kVXOErrInvalidFirmwareCommand;
  // Without the four-subcommand flag the upper bound equals the lower one, so only the write
  // passes and both erases are refused.
  const UInt32 last = r->fCapabilities.fourPersistenceSubcommands ? kVXOPersistEraseData : kVXOPersistWriteData;
  if (subcommand < kVXOPersistWriteData || subcommand > last) return kVXOErrInvalidParameter;
  // The argument goes ahead of the subcommand, the reverse of the parameter order.
  return Send(r, kVXOFCPPersistent, {argument, subcommand});
}

OSStatus VXOSendInitateDIOCommand(VXODriverReference* r, UInt32 value) {
  if (!r->fCapabilities.dioCommand) return kVXOErrInvalidFirmwareCommand;
  if (value > kVXOMaxDIOValue) return kVXOErrInvalidParameter;
  return Send(r, kVXOFCPDIOMode, {value});
}

OSStatus VXOTriggerPackageMessageUploadProcessing(VXODriverReference* r, UInt32 dsp, UInt32 address) {
  if (!r->fCapabilities.packageUpload) {
    dprintf_level(0, "VXOTriggerPackageUploadProcessing:Error: Box firmware does not support uploading Package "
                     "Messages\n");
    return kVXOErrInvalidFirmwareCommand;
  }
  if (dsp >= kVXONumDSPs) {
    dprintf_level(0, "VXOTriggerPackageUploadProcessing:Error: trying to upload to a non-existant DSP\n");
    return kVXOErrInvalidFirmwareCommand;
  }
  dprintf_level(4, "VXOTriggerPackageUploadProcessing: dsp %d\n", int(dsp));
  return Send(r, kVXOFCPPackageUpload, {gDSPOffsets[dsp], address});
}

OSStatus VXOTriggerPlusKernoMessage(VXODriverReference* r, UInt32 dsp, UInt32 code, UInt32 address) {
  // The instance packet code lies outside the run and needs two flags: instancePackets here and
  // kernoMessages below.
  const bool kerno = code >= kVXOFCPKernoFirst && code <= kVXOFCPKernoLast;
  if (!kerno && !(code == kVXOFCPKernoInstancePacket && r->fCapabilities.instancePackets)) {
    dprintf_level(0, "VXOTriggerPlusKernoMessage:Error: Unsupported Message\n");
    return kVXOErrInvalidFirmwareCommand;
  }
  if (!r->fCapabilities.kernoMessages) {
    dprintf_level(0, "VXOTriggerPlusKernoMessage:Error: Box firmware does not support +Kerno messages\n");
    return kVXOErrInvalidFirmwareCommand;
  }
  if (dsp >= kVXONumDSPs) {
    dprintf_level(0, "VXOTriggerPlusKernoMessage:Error: trying to message to a non-existant DSP\n");
    return kVXOErrInvalidFirmwareCommand;
  }
  dprintf_level(4, "VXOTriggerPlusKernoMessage: dsp %d\n", int(dsp));
  // With the pause after the previous trigger, two back-to-back messages are at least 250 us
  // apart. The second pause also runs when the send failed.
  Pause(kDSPMessagePauseNanos);
  OSStatus result = Send(r, code, {gDSPOffsets[dsp], address});
  Pause(kDSPMessagePauseNanos);
  return result;
}

OSStatus VXOSetMaskedAudioFlags7k(VXODriverReference* r, UInt32 bits, UInt32 mask) {
  return Send(r, kVXOFCPAudioFlags7k, {bits, mask});
}

OSStatus VXOTrigger7kCommandMessage(VXODriverReference* r, UInt32 dsp) {
  if (!r->fCapabilities.sevenKMessaging) {
    dprintf_level(0, "VXOTrigger7kCommandMessage:Error: Box firmware does not support +Kerno messages\n");
    return kVXOErrInvalidFirmwareCommand;
  }
  if (dsp >= kVXONumDSPs) {
    dprintf_level(0, "VXOTrigger7kCommandMessage:Error: trying to message to a non-existant DSP\n");
    return kVXOErrInvalidFirmwareCommand;
  }
  // The DSP number is checked and logged but does not travel: the frame is the two header quads
  // alone.
  dprintf_level(4, "VXOTrigger7kCommandMessage: dsp %d\n", int(dsp));
  Pause(kDSPMessagePauseNanos);
  OSStatus result = Send(r, kVXOFCP7kMessage, {});
  Pause(kDSPMessagePauseNanos);
  return result;
}

// A box without the optical switch counts as success, so callers need not test the capability
// first. Any nonzero value is sent as 1; the input switch below works the same way.
OSStatus VXOSetBoxSPDIFOptoOut(VXODriverReference* r, UInt32 on) {
  if (!r->fCapabilities.spdifOptical) return noErr;
  return Send(r, kVXOFCPSPDIFOptoOut, {on ? 1u : 0u});
}

OSStatus VXOSetBoxSPDIFOptoIn(VXODriverReference* r, UInt32 on) {
  if (!r->fCapabilities.spdifOptical) return noErr;
  return Send(r, kVXOFCPSPDIFOptoIn, {on ? 1u : 0u});
}

// --- Public operations --------------------------------------------------

OSStatus VXOSetBoxPowerMode(VXOConnection*, UInt32 box, UInt32 mode) {
  // Taken before the lookup and held until the send returns, since the hot-plug thread could
  // otherwise change the unit list while the record is in use.
  VXODriverLock lock;
  dprintf("VXOSetBoxPowerMode");
  VXODriverReference* r = VXOQueryNthVXOUnit(box);
  return r ? VXOSetPowerMode(r, mode) : -1;
}

OSStatus VXOSetBoxMeterEnable(VXOConnection*, UInt32 box, UInt32 enable) {
  VXODriverLock lock;
  dprintf("VXOSetMeterEnable: 0x%x - %d", unsigned(box), int(enable));
  dprintf("VXOIsPrimaryClient");
  VXODriverReference* r = VXOQueryNthVXOUnit(box);
  return r ? VXOSendSetMeterEnableCommand(r, enable) : -1;
}

OSStatus VXOSetMeterEnable(VXOConnection* connection, UInt32 enable) {
  return VXOSetBoxMeterEnable(connection, 0, enable);
}

OSStatus VXOSavePersistentSnapshot(VXOConnection*, UInt32 box, UInt32 slot) {
  VXODriverLock lock;
  VXODriverReference* r = VXOQueryNthVXOUnit(box);
  return r ? VXOSendSavePersistentSnapshotCommand(r, slot) : -1;
}

OSStatus VXOPersistentCommand(VXOConnection*, UInt32 box, UInt32 subcommand, UInt32 argument) {
  VXODriverLock lock;
  VXODriverReference* r = VXOQueryNthVXOUnit(box);
  return r ? VXOSendPersistentCommand(r, subcommand, argument) : -1;
}

// A missing box counts as success here, unlike the -1 of the operations above. Success means the
// erase was requested; nothing waits for it to finish.
OSStatus VXODoErasePersistentStates(UInt32 box) {
  VXODriverLock lock;
  VXODriverReference* r = VXOQueryNthVXOUnit(box);
  return r ? VXOSendEraseFlashCommand(r, kVXOPersistentStateFlash, kVXOPersistentStateBlocks) : noErr;
}

OSStatus VXOResetNthBoxSerialDMA(VXOConnection*, UInt32 box) {
  dprintf("Sending TRV-8 DSP Reset Serial DMA Packet");
  // Bypasses the record and its capability flags: the box index and the finished 28-byte frame go
  // straight to the SPI sender.
  const UInt32 frame[7] = {kVXOFCPFrameQuad0, kVXOFCPSPI, 4, kVXOSPIGuard1, kVXOSPIGuard2, 1, 1};
  (void)VXOSendTRV8SPICommand(box, frame, sizeof frame);
  return noErr;
}
