/*
 * Brings a box into the library's list, works out what it is and can do, and takes it out again.
 * VXOAddVXOUnit links the record and has VXOProbeHardware read identity, firmware, card and
 * geometry from the box; the capability flags computed from these decide which further words are
 * read and which buffers are allocated. VXORemoveVXOUnit unlinks the record and releases those
 * resources but keeps the record itself. The reset functions depend on that: they remove a box,
 * send the reset frame, wait for its firmware word and add the same record again. Shared state
 * hangs off gContext, under the library lock.
 */
#include "boxaccess/VXOProbe.h"

#include "boxaccess/VXOBoxState.h"
#include "boxaccess/VXOSampleRate.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "boxaccess/CIOFireWireDeviceInterface.h"
#include "boxaccess/FWUtil_Notifier.h"
#include "boxaccess/VXO065MessageQueue.h"
#include "boxaccess/VXOBoxInit.h"
#include "boxaccess/VXOFlashFileSystem.h"
#include "boxaccess/VXOTransport.h"
#include "framework/KDXDebug.h"
#include "framework/GiveApplicationTime.h"
#include "platform/cf/CFNumber.h"
#include "platform/core/Clock.h"

namespace quad = vxo::boxaccess::quad;

namespace {

// The company number fills the top 24 bits; the low byte is left clear because it carries the
// model number in a GUID's upper word.
constexpr UInt32 kCompanyModelWord = 0x0AC4A2u << 8;


constexpr UInt32 FW(UInt32 a, UInt32 b, UInt32 c) { return VXOFirmwareWord(a, b, c); }

UInt32 Flag(bool b) { return b ? 1 : 0; }

// Reads a 64-bit number property of the service.
bool ReadGuid(io_service_t service, UInt64* guid) {
  CFStringRef key = CFStringCreateWithCString(nullptr, "GUID", kCFStringEncodingUTF8);
  CFTypeRef value = IORegistryEntryCreateCFProperty(service, key, nullptr, 0);
  CFRelease(key);
  bool ok = false;
  if (value && CFGetTypeID(value) == CFNumberGetTypeID()) {
    SInt64 v = 0;
    ok = CFNumberGetValue(CFNumberRef(value), kCFNumberSInt64Type, &v);
    *guid = UInt64(v);
  }
  // The created property is owned here and must be released whatever its type was; CFRelease does
  // not accept null.
  if (value) CFRelease(value);
  return ok;
}

// The driver's "DriverVersion" on the service's first child, or null.
void ReadDriverVersion(io_service_t service) {
  // Without a child, or with a property that is not a string, the version set earlier stays in
  // place. The child entry is a reference of its own and is released at the end.
  io_registry_entry_t child = 0;
  if (IORegistryEntryGetChildEntry(service, kIOServicePlane, &child) != kIOReturnSuccess) return;
  CFStringRef key = CFStringCreateWithCString(nullptr, "DriverVersion", kCFStringEncodingUTF8);
  CFTypeRef value = IORegistryEntryCreateCFProperty(child, key, nullptr, 0);
  CFRelease(key);
  if (value && CFGetTypeID(value) == CFStringGetTypeID()) {
    VXOSetDriverVersionString(vxo::cf::UTF8Of(CFStringRef(value)).c_str());
  }
  if (value) CFRelease(value);
  IOObjectRelease(child);
}


}  // namespace

// Computes the flags from its arguments alone, without touching the box, so the probe can call it
// again once more is known. Packed firmware words compare in version order. A test with > excludes
// the named version: 1.3.10 has no multiChannelEQ, 1.3.11 has it. Several features end at 13.0.0,
// which is what to13 checks.
VXOCapabilities VXOComputeCapabilities(UInt32 w, UInt32 type, UInt32 cardType, bool newFrontPanel) {
  const UInt32 major = w >> 22;
  const bool to13 = w < FW(13, 0, 0);
  VXOCapabilities c = {};
  c.peakHoldMeters = Flag(w > FW(1, 1, 2));
  c.fixedPointMeters = Flag(w > FW(1, 1, 3));
  c.mixerTableUpdate = Flag(w > FW(1, 1, 7));
  c.routerTableUpdate = Flag(w > FW(1, 1, 10));
  c.clockSourceUpdate = Flag(w > FW(1, 2, 9));
  c.wideMixer = Flag(w > FW(1, 2, 9));
  c.outputMeterBlock = Flag(w > FW(1, 2, 10));
  c.extendedMeters = Flag(w > FW(1, 2, 11));
  c.meterEnable = Flag(w > FW(1, 3, 1));
  c.multiChannelEQ = Flag(w > FW(1, 3, 10));
  c.persistence = Flag(w > FW(1, 3, 23));
  c.fourPersistenceSubcommands = Flag(w >= FW(5, 0, 34) && to13);
  c.dioCommand = Flag(w > FW(1, 3, 24));
  c.plugInParameters = Flag(w > FW(1, 3, 24));
  c.packageUpload = Flag(w > FW(1, 4, 12));
  c.kernoMessages = Flag(w > FW(1, 4, 14));
  c.mixerGeometryFromBox = Flag(w > FW(1, 4, 20));
  c.statusWords = Flag(w > FW(1, 4, 22));
  // A closed range: present from 2.2.5 and gone again from 5.0.0.
  c.instancePackets = Flag(w >= FW(2, 2, 5) && w < FW(5, 0, 0));
  c.boxMIDI = Flag(w >= FW(5, 0, 6) && to13);
  c.newFrontPanelCapable = Flag(w >= FW(5, 0, 10) && to13);
  c.tenMonitorOffsets = Flag(w >= FW(5, 0, 31) && to13);
  c.irCodes = Flag(w >= FW(5, 0, 37) && to13 && newFrontPanel);
  c.reads7kCardType = Flag(w >= FW(3, 0, 0));
  // Before 3.0.0 a card type passed in is ignored and the box counts as having no card.
  const UInt32 card = c.reads7kCardType ? cardType : 0;
  // Major 13 has its own threshold: with a card, 13.0.18 does not qualify and 13.0.19 does, while
  // other majors qualify from 5.0.0.
  c.sevenKMessaging = Flag(card != 0 && (major == 13 ? w > FW(13, 0, 18) : w >= FW(5, 0, 0)));
  c.spdifOptical = Flag(card == 1 && (major == 13 ? w > FW(13, 0, 29) : w >= FW(5, 0, 0)));
  // Must follow sevenKMessaging, which it uses. A box without that messaging can be reset; one
  // with it needs 5.0.36 or later outside major 13. So with a card, 5.0.35 and 13.0.19 give 0, and
  // 5.0.36 gives 1.
  c.supportsReset = Flag(!c.sevenKMessaging || card == 0 || (w >= FW(5, 0, 36) && major != 13));
  c.spi = Flag(w > FW(5, 0, 20));
  c.fireWireReturns = Flag(type < 2 && w > FW(2, 2, 1) && w < FW(5, 0, 0) && card == 0);
  c.mainDSPUsable = Flag(card == 0);
  return c;
}

// Maps the model byte to a box type of 0 to 8 and a unique ID: a tag in the top byte over the low
// 24 bits of the serial. Some models use their own byte as the tag, others the box type. Model
// 0x14 gives type 8 and tag 0x14; model 3 gives type 3 and tag 3; model 0x0C falls back to type 6.
// The order of tests matters, as 0x10 and 0x11 also match the third one.
VXOBoxIdentity VXOIdentityForModel(UInt32 t, UInt32 serial) {
  VXOBoxIdentity id = {0, 0, false};
  bool formed = false;
  if ((t & 0x22) == 0x20) {
    id.uniqueID = (t << 24) | (serial & 0xFFFFFF);
    id.boxType = 8;
    id.firstRule = true;
    formed = true;
  } else if (t == 0x10 || t == 0x11) {
    id.boxType = 8;
  } else if ((t & 0xF2) == 0x10) {
    id.uniqueID = (t << 24) | (serial & 0xFFFFFF);
    id.boxType = 8;
    formed = true;
  } else if (t == 0x1E || t == 0x1F) {
    id.boxType = 5;
  } else {
    id.boxType = t < 9 ? t : 6;
  }
  // Models that did not form an ID above are tagged by type, so 0x10 and 0x11 share tag 8.
  if (!formed) id.uniqueID = (id.boxType << 24) | (serial & 0xFFFFFF);
  return id;
}

OSStatus VXOProbeHardware(VXODriverReference* r) {
  VXODriverLock lock;
  // 1. Identity from the GUID, or from the box when the GUID is foreign.
  // Every FireWire nub carries its GUID: one that cannot be read belongs to
  // a service that has gone meanwhile (its box left past the grace while it
  // was being opened). Nothing is read from a box of that name, since a box
  // back on the bus by now is another service, which gets its own record.
  UInt64 guid = 0;
  // This return comes before the probe allocates anything, so the caller has just the list entry
  // to undo.
  if (!ReadGuid(r->fDevice->mIOService, &guid)) return kVXOErrNoDevice;
  UInt32 modelWord = UInt32(guid >> 32);
  UInt32 serialWord = UInt32(guid);
  if ((modelWord & 0xFFFFFF00) != kCompanyModelWord) {
    modelWord = DoReadQuadFromMemorySync(r, quad::kModelWord);
    serialWord = DoReadQuadFromMemorySync(r, quad::kSerialWord);
  }
  // 2.
  ReadDriverVersion(r->fDevice->mIOService);
  // 3.
  const UInt32 t = modelWord & 0xFF;
  VXOBoxIdentity id = VXOIdentityForModel(t, serialWord);
  r->fUniqueID = id.uniqueID;
  // The full 32-bit serial word is kept, while the unique ID holds its low 24 bits.
  r->fSerialNumber = serialWord;
  // 4.
  r->fMessageQueue = new VXO065MessageQueue("065 Message Queue", kVXOMessageQueueBase, kVXOQueueQuads);
  r->fBoxStateQueue = new VXO065MessageQueue("065 Box State Queue", kVXOBoxStateQueueBase, kVXOQueueQuads);
  // The queue starts at its base, where the box may still hold the last
  // snapshot a console left: the first push must go clear of it.
  VXONoteBoxStateBlock(r);
  r->fMeterBackoffTime = 0;
  r->fBoxType = id.boxType;
  // 5.
  const UInt32 w = DoReadQuadFromMemorySync(r, quad::kFirmware);
  r->fMeterAddress = DoReadQuadFromMemorySync(r, quad::kMeterAddress);
  r->fFirmwareWord = w;
  // The word is 10 bits of major, 10 of minor and 12 of build: 0x40300A reads as 1.3.10.
  r->fFirmwareMajor = w >> 22;
  r->fFirmwareMinor = (w >> 12) & 0x3FF;
  r->fFirmwareBuild = w & 0xFFF;
  dprintf_level(4, "Firmware version: %d.%d.%.2d", int(r->fFirmwareMajor), int(r->fFirmwareMinor),
                int(r->fFirmwareBuild));
  const UInt32 s = serialWord & 0xFFFFFF;
  // For models 0x10 and 0x11 this replaces the shared tag 8 by the model byte, when the firmware
  // is later than 5.0.24 and the serial lies in 10000..32766. Model 0x10 with serial 12000 changes
  // from 0x08002EE0 to 0x10002EE0.
  if (w > FW(5, 0, 24) && (t & 0xF2) == 0x10 && !id.firstRule && s >= 10000 && s < 32767) {
    r->fUniqueID = (t << 24) | s;
  }
  // 6., 8., 10. The flags; the front panel and the card are read as the table needs them.
  VXOCapabilities c = VXOComputeCapabilities(w, r->fBoxType, 0, false);
  bool newPanel = false;
  // The feature word is read only if the firmware can have the panel, as the test stops at the
  // first false operand.
  if (c.newFrontPanelCapable && (DoReadQuadFromMemorySync(r, quad::kFeatureWord) & kVXOFeatureNewFrontPanel)) {
    newPanel = true;
  }
  const UInt32 card = c.reads7kCardType ? DoReadQuadFromMemorySync(r, quad::kCardType) : 0;
  c = VXOComputeCapabilities(w, r->fBoxType, card, newPanel);
  r->fCapabilities = c;
  // 7. The MIDI ring.
  if (r->fCapabilities.boxMIDI) {
    UInt32 ring[3] = {};
    if (DoReadBlockFromMemorySync(r, quad::kMIDIRing, 3, ring) == noErr) {
      r->fMIDIRingLength = ring[0];
      r->fMIDIRingBase = ring[1];
      r->fMIDIWritePointer = ring[2];
      // A box states the ring's length; a length past any box memory is not
      // taken as one.
      if (ring[0] > 0 && ring[0] <= 0x10000) {
        // The length counts quadlets of 4 bytes, so the largest accepted ring takes 256 KB. A
        // length of 0 or a failed read allocates nothing.
        r->fMIDIBuffer = static_cast<UInt32*>(PoolAllocateResident(size_t(ring[0]) * 4, true));
      }
    }
    r->fMIDIReadIndex = 0xFFFFFFFF;  // unset
    r->fMIDIRunningStatus = 0;
    r->fMIDISysEx = 0;
  }
  // 8.
  r->fHasNewFrontPanel = Flag(newPanel);
  r->fFrontPanelBase = newPanel ? DoReadQuadFromMemorySync(r, quad::kFrontPanelBase) : 0;
  r->fHIDLastWord0 = r->fHIDLastWord1 = r->fHIDLastMode1 = r->fHIDLastMode2 = r->fHIDLastMuteDim = 0;
  r->fMIDIOutRunningStatus = 0;
  // 9.
  r->fIs4774 = Flag(r->fBoxType < 2);
  r->fIsTRV2 = Flag(r->fBoxType == 2 || r->fBoxType == 3);
  r->fIsTRV8 = Flag(r->fBoxType == 8);
  r->fFireWireReturnsAddress = quad::kCardType;
  // 10.
  r->f7kCardType = card;
  r->f7kCommandAddress = card ? DoReadQuadFromMemorySync(r, quad::kCardCommandAddress) : 0;
  // 11.
  r->fNumHWInputMeters = r->fCapabilities.extendedMeters ? 18 : 8;
  r->fNumHWOutputMeters = r->fCapabilities.extendedMeters ? 20 : 8;
  // 12.
  if (r->fCapabilities.persistence) r->fPersistentAreaWord = DoReadQuadFromMemorySync(r, quad::kFlashStatusAddress);
  // 13. Mixer geometry.
  if (r->fIsTRV2) {
    // Geometry by box type, which stands for firmware up to 1.4.20; later firmware reports its own
    // figures and these are overwritten below.
    r->fMixBusTotalChannelsWide = 12, r->fMixBusTotalWordsWide = 26, r->fBusses = 16, r->fMixerFourthCount = 6;
  } else if (r->fIs4774 || r->fIsTRV8) {
    r->fMixBusTotalChannelsWide = 36, r->fMixBusTotalWordsWide = 74, r->fBusses = 16, r->fMixerFourthCount = 16;
  }
  if (r->fCapabilities.mixerGeometryFromBox) {
    dprintf_level(4, "Reading Mixer Parameters from Hardware...");
    r->fMixBusTotalChannelsWide = DoReadQuadFromMemorySync(r, quad::kMixerChannels);
    r->fMixBusTotalWordsWide = DoReadQuadFromMemorySync(r, quad::kMixerWords);
    r->fBusses = DoReadQuadFromMemorySync(r, quad::kMixerBusses);
    r->fSupportProcessBussesInMixer = DoReadQuadFromMemorySync(r, quad::kProcessBusses) != 0;
  } else {
    r->fSupportProcessBussesInMixer = 0;
  }
  dprintf_level(4, "fMixBusTotalChannelsWide: %d", int(r->fMixBusTotalChannelsWide));
  dprintf_level(4, "fMixBusTotalWordsWide: %d", int(r->fMixBusTotalWordsWide));
  dprintf_level(4, "fBusses: %d", int(r->fBusses));
  dprintf_level(4, "fSupportProcessBussesInMixer: %d", int(r->fSupportProcessBussesInMixer));
  // Has to wait until the process bus word has been read, since it applies to type 2 boxes that
  // support such buses.
  if (r->fBoxType == 2 && r->fSupportProcessBussesInMixer) VXOFixTRV2PhantomCrossPoints(r);
  // 14. Meter geometry.
  UInt32 length;
  if (!r->fCapabilities.outputMeterBlock) {
    r->fOutputMeterAddress = 0;
    r->fOutputMeterOffset = 0;
    // Lengths count words of 4 bytes. Without a separate output block this is 16, or 32 when peak
    // values are kept as well.
    length = 16 + (r->fCapabilities.peakHoldMeters ? 16 : 0);
  } else {
    r->fOutputMeterAddress = DoReadQuadFromMemorySync(r, quad::kOutputMeterAddress);
    r->fOutputMeterOffset = r->fOutputMeterAddress - r->fMeterAddress;
    // The buffer spans from the input meters through 32 words of the output block, so one offset
    // reaches the outputs inside the same buffer.
    length = r->fOutputMeterOffset + 32;
  }
  // A card overrides the computed length, whichever branch set it.
  if (card) length = 76;
  r->fHWMeterDataLen = length;
  // The length divided by 4, rounded down to a multiple of 4; the next line divides by 16. A
  // length of 76 gives 16 here and 4 there.
  r->fHWMeterStateDataLen = (length >> 2) & ~3u;
  r->fHWMeterStateDataLenQuads = length >> 4;
  r->fMeterRefreshState = 0;
  // The offset comes from the box; a meter block past any box memory is not allocated.
  if (r->fMeterAddress != 0 && length <= 0x10000) {
    r->fMeterBuffer = static_cast<UInt32*>(PoolAllocateResident(size_t(length) * 4, true));
  }
  dprintf_level(4, "fHWMeterDataLen: %d", int(r->fHWMeterDataLen));
  dprintf_level(4, "fHWMeterStateDataLen: %d", int(r->fHWMeterStateDataLen));
  dprintf_level(4, "fHWMeterStateDataLenQuads: %d", int(r->fHWMeterStateDataLenQuads));
  dprintf_level(4, "fMeterRefreshState: %d", int(r->fMeterRefreshState));
  dprintf("fFixedPointMeters: %d", int(r->fCapabilities.fixedPointMeters));
  dprintf("fPeakHoldMeters: %d", int(r->fCapabilities.peakHoldMeters));
  dprintf("fMixerTableUpdate: %d", int(r->fCapabilities.mixerTableUpdate));
  dprintf("fRouterTableUpdate: %d", int(r->fCapabilities.routerTableUpdate));
  dprintf("fClockSourceUpdate: %d", int(r->fCapabilities.clockSourceUpdate));
  dprintf("fWideMixer: %d", int(r->fCapabilities.wideMixer));
  dprintf("fMultiChannelEQ: %d", int(r->fCapabilities.multiChannelEQ));
  // 15.
  r->fNumInputs = gNumberOfInputChannels[r->fBoxType];
  r->fNumOutputs = gNumberOfOutputChannels[r->fBoxType];
  // Entries 8 to 15 map to channels 0 to 7; the others are -1.
  for (int i = 0; i < 18; i++) r->fChannelMap[i] = (i >= 8 && i < 16) ? i - 8 : -1;
  r->fMonitorCode[0] = r->fMonitorCode[1] = 192;
  r->fHeadphoneCode[0] = r->fHeadphoneCode[1] = 192;
  r->fCoarseCode = 0;
  r->fHardMuteCode = 1;
  r->fIOGainsLockCount = 0;
  // 16.
  if (r->fBoxType < kVXOBoxTypeCount) gBoxIniters[r->fBoxType](r);
  r->fFlashFileSystem = nullptr;
  return noErr;
}

// Links the record at the tail, so boxes already listed keep their place, then probes it. The box
// count, snapshot, event, transport context and file system follow only if the service was still
// there; otherwise the record is unlinked again and stays with the caller.
OSStatus VXOAddVXOUnit(VXODriverReference* r) {
  VXODriverLock lock;
  if (gContext == nullptr) return kVXOErrNoDevice;
  // 1.
  r->fTransportContext = nullptr;
  r->next = nullptr;
  VXODriverReference** tail = &gContext->firstBox;
  while (*tail) tail = &(*tail)->next;
  *tail = r;
  r->fPacketLogging = 0;
  // A record can be added again, and the probe may allocate a new ring buffer; one left over is
  // freed first.
  if (r->fMIDIBuffer) {
    PoolDeallocate(r->fMIDIBuffer);
    r->fMIDIBuffer = nullptr;
  }
  // 2.
  OSStatus result = VXOProbeHardware(r);
  if (result == kVXOErrNoDevice) {
    // The service went before the box could be named: no record and no
    // event for a box nobody will see.
    VXODriverReference** link = &gContext->firstBox;
    while (*link && *link != r) link = &(*link)->next;
    if (*link) *link = r->next;
    r->next = nullptr;
    dprintf_level(0, "VXOAddVXOUnit: the service of 0x%lx has gone",
                  static_cast<unsigned long>(reinterpret_cast<uintptr_t>(r)));
    return result;
  }
  // 3.
  VXOInitSnapshot(r);
  // Written after the snapshot is initialized, and cut to the size of the name field if too long.
  std::snprintf(r->fSnapshot.name, sizeof r->fSnapshot.name, "Vandorix %s s/n: %d",
                GetBoxTypeStringForBoxTypeAndSerial(r->fUniqueID), int(r->fSerialNumber));
  char name[256];
  VXOGetBoxNameForTypeAndSerial(r->fUniqueID, "", name);
  dprintf_level(0, "VXOAddVXOUnit: Box attached! [%d] - 0x%lx - %s", int(gContext->boxCount),
                static_cast<unsigned long>(reinterpret_cast<uintptr_t>(r)), name);
  gContext->boxCount++;
  // 4. The main thread handles the event only after this lock is left, so
  // the context and the file system of step 5 are there by then.
  if (gContext->firstConnection) VXOPostBoxEvent(kVXOBoxEventAdded, r->fUniqueID);
  // 5.
  r->fTransportContext = new VXOTransportContext(r->fDevice);
  r->fFlashFileSystem = new VXOFlashFileSystem(r->fUniqueID);
  return result;
}

// Releases what the probe and the add attached and clears the pointers, so the record can be added
// again. The record itself is not freed here. A record that is not in the list is left untouched
// and gives noErr.
OSStatus VXORemoveVXOUnit(VXODriverReference* r) {
  VXODriverLock lock;
  dprintf_level(0, "VXORemoveVXOUnit:  0x%lx", static_cast<unsigned long>(reinterpret_cast<uintptr_t>(r)));
  if (gContext == nullptr) return noErr;
  dprintf("VXOFindVXOUnit");
  VXODriverReference** link = &gContext->firstBox;
  while (*link && *link != r) link = &(*link)->next;
  if (*link == nullptr) return noErr;
  // The listener goes before the record can be freed.
  VXORemoveAudioDeviceListener(r);
  *link = r->next;
  r->next = nullptr;
  gContext->boxCount--;
  PoolDeallocate(r->fMeterBuffer);
  r->fMeterBuffer = nullptr;
  delete r->fMessageQueue;
  delete r->fBoxStateQueue;
  r->fMessageQueue = r->fBoxStateQueue = nullptr;
  PoolDeallocate(r->fMIDIBuffer);
  r->fMIDIBuffer = nullptr;
  // A consolidation waiting for an erase ends on its own and frees it then.
  VXOFlashFileSystem::Dispose(r->fFlashFileSystem);
  r->fFlashFileSystem = nullptr;
  // The removal is announced only when the first connection has an addedReference, whereas the
  // added event needs just a connection.
  if (gContext->firstConnection && gContext->firstConnection->addedReference != 0) {
    VXOPostBoxEvent(kVXOBoxEventRemoved, r->fUniqueID);
  }
  delete r->fTransportContext;
  r->fTransportContext = nullptr;
  return noErr;
}

namespace {

const UInt32 kResetFrame[2] = {kVXOFCPFrameQuad0, 9};

// Waits for a reset box to answer at quad 0xD000 (read through the ring, so
// that it yields 0 while the departing box is treated as offline).
void PollForBox(VXODriverReference* r, int index) {
  // Stops at the first nonzero firmware word or after kVXOResetPolls tries. The value starts at 0
  // on each pass, so a read that delivers nothing counts as no answer; the error is printed but
  // does not end the wait.
  for (int i = 0; i < kVXOResetPolls; i++) {
    GiveApplicationTime();
    UInt32 value = 0;
    OSStatus err = DoReadBlockFromMemorySync(r, quad::kFirmware, 1, &value);
    std::fprintf(stderr, "VXOResetNthBox[%d]: val: %x err: %x\n", index, unsigned(value), unsigned(err));
    if (value != 0) break;
    vxo::clock::SleepFor(kVXOResetPollNanos);
  }
}

}  // namespace

// The result is that of the reset frame; how the wait or the new add went is not reported. The
// lock is held throughout, and the remove and add take it again inside.
OSStatus VXOResetNthBox(VXOConnection*, UInt32 box) {
  VXODriverLock lock;
  dprintf("VXOResetNthBox");
  VXODriverReference* r = VXOQueryNthVXOUnit(box);
  if (r == nullptr || !r->fCapabilities.supportsReset) return -1;
  VXORemoveVXOUnit(r);
  OSStatus result = VXOSendFCPCommand(r, kResetFrame, sizeof kResetFrame);
  PollForBox(r, int(box));
  VXOAddVXOUnit(r);
  return result;
}

OSStatus VXOResetAllBoxes() {
  VXODriverLock lock;
  dprintf("VXOResetAllBoxes");
  OSStatus result = -1;
  std::vector<VXODriverReference*> reset;
  // Goes from the last box to the first, because each removal shifts the indices behind it. The
  // signed counter lets the loop end below 0.
  for (SInt32 i = SInt32(VXOGetNumberOfBoxes()) - 1; i >= 0; i--) {
    VXODriverReference* r = VXOQueryNthVXOUnit(UInt32(i));
    if (r == nullptr || !r->fCapabilities.supportsReset) continue;
    VXORemoveVXOUnit(r);
    result = VXOSendFCPCommand(r, kResetFrame, sizeof kResetFrame);
    // Inserting at the front restores list order. The boxes are then appended behind any that
    // cannot be reset: A, B, C with B not resettable becomes B, A, C.
    reset.insert(reset.begin(), r);
  }
  // Waiting starts after the last frame is sent, so the boxes restart side by side instead of one
  // after another.
  for (size_t i = 0; i < reset.size(); i++) {
    PollForBox(reset[i], int(i));
    VXOAddVXOUnit(reset[i]);
  }
  // With several boxes this is the result for the one with the lowest index, sent last; -1 means
  // that none was reset.
  return result;
}
