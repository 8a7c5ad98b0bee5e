// The device's start and stop, its registry properties, names and engine.
// Box access, rate and clock source: VandorixAudioDeviceBox.cpp.
#include "driver/VandorixAudioDevice.h"

#include <cstdio>
#include <cstring>

#include "boxaccess/VXOBoxInterface.h"
#include "boxaccess/VXOClockSources.h"
#include "driver/VXODriverLog.h"
#include "driver/VandorixAudioEngine.h"
#include "platform/kernel/IOAudioTypes.h"
#include "platform/kernel/IOFireWireController.h"
#include "platform/kernel/IOWorkLoop.h"

namespace quad = vxo::boxaccess::quad;

const char* const vxodriver64_buildvers = "5.4d221 [0901]";

namespace {

const char* const kSourceRevision = "VandorixAudioDevice.cpp r221";
const char* const kRegistryName = "com_quorva_driver_VandorixAudioDevice";
constexpr UInt32 kCompanyID = 0x0AC4A2;

// The three tables below take the remapped box type as their index and must each keep this many
// entries in the same order. Type 2, for example, has 12 inputs and 6 outputs. A short table would
// still compile and yield 0 channels or a null name.
constexpr UInt32 kBoxTypes = 10;
constexpr UInt32 kInputChannels[kBoxTypes] = {18, 18, 12, 12, 20, 20, 18, 18, 20, 18};
constexpr UInt32 kOutputChannels[kBoxTypes] = {18, 18, 6, 6, 20, 20, 18, 18, 20, 18};
const char* const kBaseNames[kBoxTypes] = {"4774",        "4774+Kerno",  "TRV2",    "TRV2+Kerno", "Kestrel 613",
                                           "Kestrel 613", "Unknown",     "Unknown", "TRV-8",      "Unknown"};

// Firmware words after which a feature exists (strictly above).
constexpr UInt32 kFirmwareClockSourceUpdate = 0x402009;
constexpr UInt32 kFirmwareChangesIsochChannels = 0x403000;
constexpr UInt32 kFirmwarePreciseRateMajor2 = 0x802006;
constexpr UInt32 kFirmwarePreciseRate = 0x1400022;
constexpr UInt32 kFirmwarePreampOptions = 0x1400018;  // from this word on
constexpr UInt32 kFirmware7kCard = 0xBFFFFF;
constexpr UInt32 kFirmware7kRoutingMajor13 = 0x3400013;
constexpr UInt32 kFirmwareClockSourceAddrFirst = 0x1400011, kFirmwareClockSourceAddrLast = 0x33FFFFF;

// Option bits of register 0x3000081.
constexpr UInt32 kOption4xRates = 1u << 9;
constexpr UInt32 kOptionSecondPreamp = 1u << 14;
constexpr UInt32 kOptionFirstPreamp = 1u << 16;

constexpr UInt32 kSRCheckFirstMicros = 30000;

// The box type a hardware type stands for, 0..8; false for an unknown one
// (then 6).
bool RemapBoxType(UInt32 hardwareType, UInt32* type) {
  if (hardwareType <= 8) {
    *type = hardwareType;
    return true;
  }
  if (hardwareType == 30 || hardwareType == 31) {
    *type = 5;
    return true;
  }
  // 0x15 folds to 0x10 and 0x38 to 0x30, so both become type 8. 0x12 keeps its bit 1, matches
  // neither pattern and ends as type 6 with a false result.
  const UInt32 pattern = hardwareType & ~0x0Du;  // bits 0, 2 and 3 do not tell
  if (pattern == 0x10 || pattern == 0x30) {
    *type = 8;
    return true;
  }
  *type = 6;
  return false;
}

// The one naming rule of every model name.
const char* ModelName(UInt32 t, UInt32 s, bool a, bool b, UInt32 hardwareType) {
  if (t >= kBoxTypes) return "Unknown VXO";
  // The name that does not depend on the serial number. Bit 0x20 of the hardware type is tested
  // first and so wins over the box type; a and b are the first and second preamp board, and a
  // alone selects the 4P form.
  auto family = [&]() -> const char* {
    if (hardwareType & 0x20) return a && b ? "PXA-8/8P" : a ? "PXA-8/4P" : "PXA-8";
    if (t == 8) return a && b ? "TRV-8" : a ? "TRV-8/4P" : "TRV-8/0P";
    return kBaseNames[t];
  };
  // Serials above 32766 bypass the ranges below, so 40000 does not count as "20000 and up".
  // initHardware applies the same limit to its manufacturer name, and the two have to agree.
  if (s > 32766) return family();
  if (t == 2 || t == 3) return s >= 8000 ? "Kestrel 612" : kBaseNames[t];
  // Ranges are tested from the highest down, since 20000 would also pass the test for 10000. Each
  // bound belongs to the upper range: 19999 takes the middle name, 20000 the first.
  if (t == 4 || t == 5) return s >= 20000 ? "Kestrel Trio" : s >= 10000 ? "Kestrel 613" : kBaseNames[t];
  if (t == 8) {
    if (s >= 20000) return a && b ? "Kestrel 615" : a ? "Kestrel Quad/4P" : "Kestrel Quad";
    if (s >= 10000) return a && b ? "Kestrel 615" : a ? "Kestrel 614/4P" : "Kestrel 614";
    return family();
  }
  return kBaseNames[t];
}

// The enumerators index kChannelKinds in ChannelName, so both lists must change together and in
// the same order.
enum ChannelKind { kAnalog, kADAT, kDigital, kAnalogMonitor, kStrip, kFWReturn, kSMPTE, kNC };
const char* const kChannelKinds[] = {"Analog", "ADAT", "Digital", "Analog Monitor", "VXOStrip", "FW Return", "SMPTE", "NC"};

// A channel's kind and number (0: the name alone).
struct ChannelLabel {
  ChannelKind kind;
  long number;
};

// Maps a channel index from 0 to a label by ranges, each subtracting its own start so that
// numbering begins again at 1. On box type 0, index 9 is Digital 9 - 7 = 2 and index 10 is ADAT 10
// - 9 = 1. On types 2 and 3 inputs and outputs part after index 1: index 4 is FW Return 1 as an
// input but Digital 1 as an output.
ChannelLabel LabelOf(UInt32 type, bool input, UInt32 n) {
  const long k = long(n);
  switch (type) {
    case 0:
    case 1:
      if (n < 8) return {kAnalog, k + 1};
      if (n < 10) return {kDigital, k - 7};
      if (n < 18) return {kADAT, k - 9};
      if (!input && n < 20) return {kAnalogMonitor, k - 17};
      return {kAnalog, 0};
    case 2:
    case 3:
      if (n < 2) return {kAnalog, k + 1};
      if (input) return n < 4 ? ChannelLabel{kDigital, k - 1} : ChannelLabel{kFWReturn, k - 3};
      if (n < 4) return {kAnalogMonitor, k - 1};
      if (n < 6) return {kDigital, k - 3};
      return {kAnalog, n % 2 == 0 ? 1 : 2};
    case 4:
    case 5:
      if (n < 8) return {kDigital, k + 1};
      // Types 4 and 5 have 20 channels: index 8 is the SMPTE one and 9 to 19 share the label NC.
      // The -1 makes ChannelName leave out the number.
      return {n == 8 ? kSMPTE : kNC, -1};
    case 8:
      if (n < 8) return {kAnalog, k + 1};
      if (n < 16) return {kDigital, k - 7};
      if (input) return n == 16 ? ChannelLabel{kSMPTE, -1} : ChannelLabel{kAnalog, 0};
      if (n < 18) return {kAnalogMonitor, k - 15};
      return n == 18 ? ChannelLabel{kSMPTE, -1} : ChannelLabel{kAnalog, 0};
    default:
      return {kAnalog, 0};
  }
}

UInt32 NumberOf(OSObject* o) {
  auto* n = OSDynamicCast(OSNumber, o);
  return n != nullptr ? n->unsigned32BitValue() : 0;
}

}  // namespace

// The control handlers of the family: the engine makes no such controls,
// so they only log.
IOReturn com_quorva_driver_VandorixAudioDevice_10_6::LogChange(const char* what, IOAudioControl* control,
                                                               SInt32 oldValue, SInt32 newValue) {
  IOLog("VandorixAudioDevice[%p]::%s(%p, %ld, %ld)\n", this, what, control, long(oldValue), long(newValue));
  return kIOReturnSuccess;
}
IOReturn com_quorva_driver_VandorixAudioDevice_10_6::volumeChanged(IOAudioControl* c, SInt32 o, SInt32 n) {
  return LogChange("volumeChanged", c, o, n);
}
IOReturn com_quorva_driver_VandorixAudioDevice_10_6::outputMuteChanged(IOAudioControl* c, SInt32 o, SInt32 n) {
  return LogChange("outputMuteChanged", c, o, n);
}
IOReturn com_quorva_driver_VandorixAudioDevice_10_6::gainChanged(IOAudioControl* c, SInt32 o, SInt32 n) {
  return LogChange("gainChanged", c, o, n);
}
IOReturn com_quorva_driver_VandorixAudioDevice_10_6::inputMuteChanged(IOAudioControl* c, SInt32 o, SInt32 n) {
  return LogChange("inputMuteChanged", c, o, n);
}
IOReturn com_quorva_driver_VandorixAudioDevice_10_6::passThruChanged(IOAudioControl* c, SInt32 o, SInt32 n) {
  return LogChange("passThruChanged", c, o, n);
}

// Sets the property on this device and, with onUnit, mirrors it on the FireWire unit. The null
// test is needed because start publishes the driver version before it turns away a provider that
// is not a FireWire unit.
void com_quorva_driver_VandorixAudioDevice_10_6::Publish(const char* key, const char* text, bool onUnit) {
  setProperty(key, text);
  if (onUnit && fUnit != nullptr) fUnit->setProperty(key, text);
}

void com_quorva_driver_VandorixAudioDevice_10_6::Publish(const char* key, unsigned long long number, unsigned bits,
                                                         bool onUnit) {
  setProperty(key, number, bits);
  if (onUnit && fUnit != nullptr) fUnit->setProperty(key, number, bits);
}

// Builds the device in order of dependence: locks and timers, references to the unit, read and
// write commands, identity, firmware, then the features and channel counts drawn from them.
// IOAudioDevice::start comes after these because it calls initHardware, which names the device and
// creates the engine from those values. A false return part way cleans up nothing itself; free
// does that.
bool com_quorva_driver_VandorixAudioDevice_10_6::start(IOService* provider) {
  // 1.
  fStreamingInitialised = false;
  fStreamingRunning = false;
  IOLog("Starting: %s\n", kSourceRevision);
  IOLog("Build #: %s\n", vxodriver64_buildvers);
  fUnit = OSDynamicCast(IOFireWireUnit, provider);
  // 2, 3.
  Publish("DriverVersion", vxodriver64_buildvers, true);
  setProperty("DriverLoggingLevel", (unsigned long long)com_quorva_driver_VXOgLoggingLevelImpl.load(), 32);
  // 4: nobody holds the FireWire device yet.
  if (fUnit != nullptr) {
    fUnit->setProperty("SessionID", 0ull, 64);
    if (IOService* device = fUnit->getProvider()) device->setProperty("SessionID", 0ull, 64);
  }
  IOLog("Timing:");
  IOLog("-- Using Timers\n");
  IOLog("VandorixAudioDevice[%p]::start(%p)\n", this, provider);
  // 5.
  setName(kRegistryName);
  // 6.
  fInputLock = IORecursiveLockAlloc();
  fOutputLock = IORecursiveLockAlloc();
  fCommandLock = IORecursiveLockAlloc();
  // 7.
  fSessionIdTimer = IOTimerEventSource::timerEventSource(this, sUpdateSessionId);
  fRestartTimer = IOTimerEventSource::timerEventSource(this, restartAudioEngineAction);
  getWorkLoop()->addEventSource(fSessionIdTimer);
  getWorkLoop()->addEventSource(fRestartTimer);
  fSessionIdTimer->enable();
  fRestartTimer->enable();
  // 8, 9.
  fDevice = fUnit != nullptr ? OSDynamicCast(IOFireWireDevice, fUnit->getProvider()) : nullptr;
  // Balanced by the releases in ReleaseBoxAccess. No return may be put between the casts and these
  // retains, or free would release references that were not taken.
  if (fUnit != nullptr) fUnit->retain();
  if (fDevice != nullptr) fDevice->retain();
  UpdateSessionId();
  VXOdlog(2, "VandorixAudioDevice[%p] ProviderClass = '%s'\n", this,
          provider != nullptr ? provider->getClassName() : "");
  VXOdlog(2, "VandorixAudioDevice[%p] fDevice =(%p)\n", this, fDevice);
  // The steps above cope with a missing unit so that the log still shows the failed attempt; from
  // here on fUnit is used without a test.
  if (fUnit == nullptr) return false;
  // 10.
  for (const char* key : {"Vendor_ID", "GUID", "FireWire Product Name"}) {
    // copyProperty hands over a reference and setProperty takes its own, hence the release. The
    // product name copied here is replaced further down by one built from the model name.
    if (OSObject* value = fUnit->copyProperty(key)) {
      setProperty(key, value);
      value->release();
    }
  }
  // 11.
  fReadCommand = fUnit->createReadQuadCommand(FWAddress(0, 0), &fReadBuffer, 1);
  if (fReadCommand == nullptr) {
    VXOdlog(0, "VandorixAudioDevice[%p]::failed to createReadQuadCommand on (%p)\n", this, fUnit);
    return false;
  }
  // 12.
  fMyBoxIdData = fUnit->getUniqueID();
  // The top 24 bits of a FireWire unique ID name the vendor. For a foreign ID the same layout is
  // rebuilt from two registers, so the lines below need no second case: model word 0x10 and serial
  // word 5000 give hardware type 0x10 and serial number 5000.
  if (UInt32(fMyBoxIdData >> 40) != kCompanyID) {
    fMyBoxIdData = UInt64(DoReadQuadFromMemorySync(quad::kModelWord)) << 32 | DoReadQuadFromMemorySync(quad::kSerialWord);
  }
  fHWBoxType = UInt32(fMyBoxIdData >> 32) & 0xFF;
  fSerialNumber = UInt32(fMyBoxIdData);
  // 13.
  if (!RemapBoxType(fHWBoxType, &fBoxType)) {
    VXOdlog(0, "VandorixAudioDevice: Unknown box type encountered (%d). Setting to max.\n", int(fHWBoxType));
  }
  IOLog("VandorixAudioDevice[%p]::start(%p) hwbt: %d bt: %d sn: %d\n", this, provider, int(fHWBoxType),
        int(fBoxType), int(fSerialNumber));
  fSupports4xRates = fBoxType == 4 || fBoxType == 5;
  fIsTRV8 = fBoxType == 8;
  // 14.
  fReadCommand2 = fUnit->createReadQuadCommand(FWAddress(0, 0), &fReadBuffer2, 1);
  fTimerReadCommand = fUnit->createReadQuadCommand(FWAddress(0, 0), &fTimerReadBuffer, 1);
  fWriteCommand = fUnit->createWriteCommand(FWAddress(0, 0), fWriteBuffer, 4);
  if (fReadCommand2 == nullptr || fTimerReadCommand == nullptr) {
    VXOdlog(0, "VandorixAudioDevice[%p]::failed to createReadQuadCommand on (%p)\n", this, fUnit);
    return false;
  }
  if (fWriteCommand == nullptr) {
    IOLog("VandorixAudioDevice[%p]::failed createWriteCommand on (%p)\n", this, fUnit);
    return false;
  }
  // 15.
  const UInt32 options = DoReadQuadFromMemorySync(quad::kFeatureWord);
  // The option bit can add 4x rates to a box type that lacks them by default, but a clear bit does
  // not take them from types 4 and 5.
  if (options & kOption4xRates) fSupports4xRates = true;
  // 16.
  fFirmwareWord = DoReadQuadFromMemorySync(quad::kFirmware);
  // Ten bits of major, ten of minor and twelve of build: 0x1400022 is 5.0.34. With the major
  // number in the highest bits, comparing whole words also compares versions, which the feature
  // thresholds rely on.
  fFirmwareMajor = fFirmwareWord >> 22;
  fFirmwareMinor = (fFirmwareWord >> 12) & 0x3FF;
  fFirmwareBuild = fFirmwareWord & 0xFFF;
  VXOdlog(2, "Firmware: %d.%d.%d\n", int(fFirmwareMajor), int(fFirmwareMinor), int(fFirmwareBuild));
  char revision[32];
  std::snprintf(revision, sizeof revision, "%d.%d.%d", int(fFirmwareMajor), int(fFirmwareMinor),
                int(fFirmwareBuild));
  Publish("Firmware Revision", revision, true);
  // 17.
  if (fFirmwareWord < kFirmwarePreampOptions) {
    // Firmware below the threshold is not asked about preamp boards: hardware types 0x10 and 0x11
    // count as having both, others as having none. From 5.0.24 on the option bits decide, but only
    // for hardware types above 3.
    fFirstPreampBoard = fSecondPreampBoard = fHWBoxType == 0x10 || fHWBoxType == 0x11;
  } else if (fHWBoxType > 3) {
    fFirstPreampBoard = (options & kOptionFirstPreamp) != 0;
    fSecondPreampBoard = (options & kOptionSecondPreamp) != 0;
    // A second board without a first is logged and then treated as absent, so the model name is
    // that of a box with no boards. ModelName relies on this, as it does not look at b when a is
    // false.
    if (fSecondPreampBoard && !fFirstPreampBoard) {
      VXOdlog(0, "VandorixAudioDevice: ERROR: S/N %d has single preamp board installed in wrong slot!!\n",
              int(fSerialNumber));
      fSecondPreampBoard = false;
    }
  }
  // 18.
  fClockSourceUpdate = fHasRateCounter = fFirmwareWord > kFirmwareClockSourceUpdate;
  fSupportsChangingIsochChannels = fFirmwareWord > kFirmwareChangesIsochChannels;
  // Major 2 has its own threshold, 2.2.6, because each of its words lies below the general 5.0.34.
  // Major 13 enters neither branch, so the flag keeps the value it had.
  if (fFirmwareMajor == 2) {
    fHasPreciseRateCounter = fFirmwareWord > kFirmwarePreciseRateMajor2;
  } else if (fFirmwareMajor != 13) {
    fHasPreciseRateCounter = fFirmwareWord > kFirmwarePreciseRate;
  }
  // 19.
  if (fFirmwareWord > kFirmware7kCard) {
    // The threshold is the highest word of major 2, so the card register is read from major 3 on.
    // Routing needs a card and, on major 13, also a word above 13.0.19. On older firmware these
    // three fields keep their earlier values.
    f7kCardType = DoReadQuadFromMemorySync(quad::kCardType);
    fDoesntNeedInputChannelFlip = f7kCardType != 0;
    f7kChannelRouting = f7kCardType != 0 && (fFirmwareMajor != 13 || fFirmwareWord > kFirmware7kRoutingMajor13);
  }
  // 20.
  if (fFirmwareWord >= kFirmwareClockSourceAddrFirst && fFirmwareWord <= kFirmwareClockSourceAddrLast) {
    // Both ends are included: 5.0.17 up to 12.1023.4095, the last word before major 13. Outside
    // that range the address is not read and stays as it was.
    mCurrentClockSourceAddr = DoReadQuadFromMemorySync(quad::kCurrentClockSourceAddress);
  }
  IOLog("mCurrentClockSourceAddr: %x\n", unsigned(mCurrentClockSourceAddr));
  IOLog("Firmware: %d.%d.%d\n", int(fFirmwareMajor), int(fFirmwareMinor), int(fFirmwareBuild));
  IOLog("7kCardType: %d\n", int(f7kCardType));
  IOLog("fDoesntNeedInputChannelFlip: %d\n", int(fDoesntNeedInputChannelFlip));
  // 21.
  for (UInt32 c = 0; c < kVXONumberOfChannelSwapFlags; c++) {
    // Box types 2 and 3 can have just their first four flags set. On the other types each flag is
    // set unless a 7k card was found, which is why the card must be read first.
    const bool narrow = (fBoxType == 2 || fBoxType == 3) && c >= 4;
    fInputChannelSwap[c] = narrow ? 0 : !fDoesntNeedInputChannelFlip;
  }
  // 22.
  fNumberOfInputChannels = VXOGetNumberOfInputChannels();
  // Both counts start at the box's full number, and setProperties may lower them later. They are
  // taken after the card step, since f7kChannelRouting changes the result for box types 2 and 3.
  fNumberOfOutputChannels = VXOGetNumberOfOutputChannels();
  setProperty("NumActiveInputs", fNumberOfInputChannels, 32);
  setProperty("NumActiveOutputs", fNumberOfOutputChannels, 32);
  char product[256];
  VXOGetFWProdName(product, sizeof product);
  Publish("FireWire Product Name", product, true);
  Publish("Model", VXOGetTypeString(), true);
  Publish("S/N", fSerialNumber, 24, true);
  // 23.
  fSRCheckTimer = IOTimerEventSource::timerEventSource(this, sSRCheckTimerAction);
  // 24: naming and the engine.
  if (!IOAudioDevice::start(provider)) return false;
  // 25.
  fSRCheckWorkLoop = IOWorkLoop::workLoop();
  // The rate check timer runs on a work loop of its own, so its action is not serialised with the
  // device's command gate as the session and restart timers are.
  fSRCheckWorkLoop->addEventSource(fSRCheckTimer);
  fCurrentSampleRate = 44100;
  // Armed once the timer has its work loop and the rate its starting value, because the action can
  // run on another thread 30 ms from now.
  fSRCheckTimer->setTimeoutUS(kSRCheckFirstMicros);
  // 26.
  fUnitNotifier = fUnit->registerInterest(gIOGeneralInterest, UnitServiceHandler, this);
  if (fDevice != nullptr) fNotifier = fDevice->registerInterest(gIOGeneralInterest, DeviceServiceHandler, this);
  VXOdlog(2, "VandorixAudioDevice[%p] Registering gIOGeneralInterest handler\n", this);
  VXOdlog(2, "VandorixAudioDevice[%p] fNotifier=%p\n", this, fNotifier);
  return true;
}

// Timers and notifiers go first, so that nothing restarts the engine while it is being stopped.
// Packet buffers and box access follow the base class's stop, as the engine may use them until
// then.
void com_quorva_driver_VandorixAudioDevice_10_6::stop(IOService* provider) {
  StopTimers();
  IOAudioDevice::stop(provider);  // stops the engine, and with it streaming
  VXODisposeIsoch();  // the engine goes
  FreePacketBuffers();
  ReleaseBoxAccess();
}

void com_quorva_driver_VandorixAudioDevice_10_6::free() {
  // A start that failed part way leaves what it made.
  StopTimers();
  // StopTimers and ReleaseBoxAccess clear each pointer they release, so this second pass after a
  // normal stop does not release anything twice.
  ReleaseBoxAccess();
  FreePacketBuffers();
  IOAudioDevice::free();
}

void com_quorva_driver_VandorixAudioDevice_10_6::StopTimers() {
  // The notifiers are removed before the timers because their handlers arm fSessionIdTimer and
  // fRestartTimer, which are released next.
  if (fUnitNotifier != nullptr) fUnitNotifier->remove();
  if (fNotifier != nullptr) fNotifier->remove();
  fUnitNotifier = fNotifier = nullptr;
  for (IOTimerEventSource** t : {&fSessionIdTimer, &fRestartTimer}) {
    if (*t == nullptr) continue;
    (*t)->cancelTimeout();
    // The timer leaves its work loop before the release, so its action cannot be called once the
    // pointer is cleared.
    getWorkLoop()->removeEventSource(*t);
    (*t)->release();
    *t = nullptr;
  }
  if (fSRCheckTimer != nullptr) {
    fSRCheckTimer->cancelTimeout();
    // The timer exists from step 23 but its work loop only from step 25; if IOAudioDevice::start
    // fails between them, there is a timer to release and no loop to take it from.
    if (fSRCheckWorkLoop != nullptr) fSRCheckWorkLoop->removeEventSource(fSRCheckTimer);
    fSRCheckTimer->release();
    fSRCheckTimer = nullptr;
  }
  if (fSRCheckWorkLoop != nullptr) fSRCheckWorkLoop->release();
  fSRCheckWorkLoop = nullptr;
}

void com_quorva_driver_VandorixAudioDevice_10_6::ReleaseBoxAccess() {
  if (getCommandGate() == nullptr) return;
  // The engine pointer is dropped under the gate because CopyEngine reads and retains it there: a
  // caller either gets its own reference first or sees null.
  getCommandGate()->runAction([](OSObject* owner, void*, void*, void*, void*) -> IOReturn {
    auto* self = static_cast<com_quorva_driver_VandorixAudioDevice_10_6*>(owner);
    if (self->fMyEngine != nullptr) self->fMyEngine->release();
    self->fMyEngine = nullptr;
    return kIOReturnSuccess;
  });
  // Holding the lock lets a thread that is using a command under it finish before the commands are
  // released. It is unlocked again before the loop below frees it. The null tests cover a start
  // that ended before the locks were made.
  if (fCommandLock != nullptr) IORecursiveLockLock(fCommandLock);
  for (IOFWReadQuadCommand** c : {&fReadCommand, &fReadCommand2, &fTimerReadCommand}) {
    if (*c != nullptr) (*c)->release();
    *c = nullptr;
  }
  if (fWriteCommand != nullptr) fWriteCommand->release();
  fWriteCommand = nullptr;
  if (fCommandLock != nullptr) IORecursiveLockUnlock(fCommandLock);
  for (IORecursiveLock** l : {&fInputLock, &fOutputLock, &fCommandLock}) {
    if (*l != nullptr) IORecursiveLockFree(*l);
    *l = nullptr;
  }
  if (fUnit != nullptr) fUnit->release();
  if (fDevice != nullptr) fDevice->release();
  fUnit = nullptr;
  fDevice = nullptr;
}

bool com_quorva_driver_VandorixAudioDevice_10_6::initHardware(IOService* provider) {
  if (!IOAudioDevice::initHardware(provider)) return false;
  const UInt32 s = fSerialNumber;
  // The serial bounds repeat those of ModelName, so a change there must be made here too. Serial
  // 8000 qualifies on box types 2 and 3 but not on 8, which begins at 10000; types 4 and 5 do not
  // qualify whatever their serial.
  const bool partner = s <= 32766 && (((fBoxType == 2 || fBoxType == 3) && s >= 8000) || (fBoxType == 8 && s >= 10000));
  setManufacturerName(partner ? "Brisa Studio, LLC." : "Quorvane");
  setDeviceShortName(!partner ? "Vandorix" : fBoxType == 8 ? "Kestrel 614" : "Kestrel 612");
  char name[256];
  std::snprintf(name, sizeof name, "%s [%d]", VXOGetAudioDeviceName(), int(fSerialNumber));
  setDeviceName(name);
  setDeviceTransportType(kIOAudioDeviceTransportType1394);
  // The result becomes that of IOAudioDevice::start, so a box for which no engine can be made
  // fails to start as a whole. The names are set beforehand so that they are in place when the
  // engine is activated.
  return createAudioEngines();
}

bool com_quorva_driver_VandorixAudioDevice_10_6::createAudioEngines() {
  VXOdlog(2, "VandorixAudioDevice[%p]::createAudioEngine()\n", this);
  // Firmware up to and including 1.3.0 gets no engine.
  if (!fSupportsChangingIsochChannels) return false;
  auto* engine = new com_quorva_driver_VandorixAudioEngine_10_6;
  if (!engine->init(nullptr)) {
    engine->release();
    return false;
  }
  // On success the base class holds a reference of its own, separate from the one made by new. On
  // failure the release gives up the creation's reference, so the engine goes away.
  if (activateAudioEngine(engine) != kIOReturnSuccess) {
    engine->release();
    return false;
  }
  OSString* uid = engine->getGlobalUniqueID();
  if (fUnit == nullptr) {
    IOLog("couldn't find provider\n");
  } else if (fDevice == nullptr) {
    IOLog("couldn't find provider's provider\n");
  } else {
    VXOdlog(2, "Setting provider[%p] QVAudioDeviceGUID\n", fDevice);
    fDevice->setProperty("QVAudioDeviceGUID", uid);
  }
  uid->release();
  // Whoever replaces or clears fMyEngine must release this reference first, as setProperties and
  // ReleaseBoxAccess do.
  fMyEngine = engine;  // the creation's reference
  return true;
}

// Applies a dictionary of settings sent from user space. Keys that are unknown or whose value is
// not a number are logged and passed over, and the call still returns success; errors are returned
// just for an argument that is not a dictionary or a failed iterator.
IOReturn com_quorva_driver_VandorixAudioDevice_10_6::setProperties(OSObject* properties) {
  auto* dict = OSDynamicCast(OSDictionary, properties);
  if (dict == nullptr) return kIOReturnBadArgument;
  OSCollectionIterator* it = OSCollectionIterator::withCollection(dict);
  if (it == nullptr) return kIOReturnError;
  // Under the work loop's gate, as the timers and the engine's configuration are.
  getCommandGate()->runAction(
      [](OSObject* owner, void* a, void* b, void*, void*) -> IOReturn {
        auto* self = static_cast<com_quorva_driver_VandorixAudioDevice_10_6*>(owner);
        auto* iterator = static_cast<OSCollectionIterator*>(a);
        auto* values = static_cast<OSDictionary*>(b);
        while (auto* key = OSDynamicCast(OSString, iterator->getNextObject())) {
          OSObject* value = values->getObject(key);
          IOLog("In VandorixAudioDevice::setProperties; processing property '%s'\n", key->getCStringNoCopy());
          if (OSDynamicCast(OSNumber, value) == nullptr) continue;
          const UInt32 v = NumberOf(value);
          if (key->isEqualTo("DriverLoggingLevel")) {
            self->setProperty("DriverLoggingLevel", value);
            // The level is kept as a signed number and takes effect with the next message: 5 or
            // more opens the verbose print, while -1 silences even messages of level 0.
            com_quorva_driver_VXOgLoggingLevelImpl = SInt32(v);
            IOLog("VXO Driver: Setting Logging Level to: %d\n", int(SInt32(v)));
          } else if (key->isEqualTo("NumActiveInputs")) {
            IOLog("In VandorixAudioDevice::setProperties; applying kNumActiveInputsKey\n");
            IOLog("VandorixAudioDevice[%p]: Setting Number of Active Inputs to: %ld\n", self, long(v));
            self->setProperty("NumActiveInputs", value);
            // No channel at all is no more a stream layout than too many.
            if (v != self->fNumberOfInputChannels && v >= 1 && v <= self->VXOGetNumberOfInputChannels()) {
              // The old engine is deactivated and released before the count changes, so it does
              // not see a count it was not built for; the new one is then created from the new
              // count. With a current count of 18 out of 18, a value of 8 rebuilds the engine,
              // while 0, 18 and 19 leave it running.
              self->deactivateAllAudioEngines();
              if (self->fMyEngine != nullptr) self->fMyEngine->release();
              self->fMyEngine = nullptr;
              self->fNumberOfInputChannels = v;
              self->createAudioEngines();
            }
          } else if (key->isEqualTo("NumActiveOutputs")) {
            IOLog("VXO Driver: Setting Number of Active outputs to: %ld\n", long(v));
            self->setProperty("NumActiveOutputs", value);
            // Works as for the inputs, with the output limit. A dictionary that changes both
            // counts rebuilds the engine twice, once for each key.
            if (v != self->fNumberOfOutputChannels && v >= 1 && v <= self->VXOGetNumberOfOutputChannels()) {
              self->deactivateAllAudioEngines();
              if (self->fMyEngine != nullptr) self->fMyEngine->release();
              self->fMyEngine = nullptr;
              self->fNumberOfOutputChannels = v;
              self->createAudioEngines();
            }
          }
        }
        return kIOReturnSuccess;
      },
      it, dict);
  it->release();
  return kIOReturnSuccess;
}

// Reads and retains the engine in one gated step, so a channel count change cannot release it in
// between. The result may be null; otherwise the caller must release it.
com_quorva_driver_VandorixAudioEngine_10_6* com_quorva_driver_VandorixAudioDevice_10_6::CopyEngine() {
  com_quorva_driver_VandorixAudioEngine_10_6* engine = nullptr;
  getCommandGate()->runAction(
      [](OSObject* owner, void* out, void*, void*, void*) -> IOReturn {
        auto* self = static_cast<com_quorva_driver_VandorixAudioDevice_10_6*>(owner);
        auto** e = static_cast<com_quorva_driver_VandorixAudioEngine_10_6**>(out);
        *e = self->fMyEngine;
        if (*e != nullptr) (*e)->retain();
        return kIOReturnSuccess;
      },
      &engine);
  return engine;
}

// Publishes the exporter handle of the user client that has the FireWire device open, so other
// programs can find the session through the registry. Runs once from start and again from the
// timer that DeviceServiceHandler arms. When no client qualifies, the SessionID properties keep
// their last value.
void com_quorva_driver_VandorixAudioDevice_10_6::UpdateSessionId() {
  if (fDevice == nullptr) return;
  IOFWUserObjectExporter* exporter = fDevice->getController()->getExporter();
  UInt32 handle = 0;
  OSIterator* clients = fDevice->getClientIterator();
  while (OSObject* client = clients->getNextObject()) {
    auto* userClient = OSDynamicCast(IOFireWireUserClient, client);
    // A client may be attached without having opened the device, and those are passed over. The
    // search also goes on when an open client has no handle, and stops at the first one that has.
    if (userClient == nullptr || !fDevice->isOpen(userClient)) continue;
    handle = exporter->lookupHandle(userClient);
    if (handle != 0) break;
  }
  clients->release();
  if (handle == 0) return;
  fUnit->setProperty("SessionID", handle, 64);
  fDevice->setProperty("SessionID", handle, 64);
}

void com_quorva_driver_VandorixAudioDevice_10_6::sUpdateSessionId(OSObject* owner, IOTimerEventSource*) {
  static_cast<com_quorva_driver_VandorixAudioDevice_10_6*>(owner)->UpdateSessionId();
}

IOReturn com_quorva_driver_VandorixAudioDevice_10_6::DeviceServiceHandler(void* target, void*, UInt32 messageType,
                                                                          IOService*, void*, vm_size_t) {
  auto* self = static_cast<com_quorva_driver_VandorixAudioDevice_10_6*>(target);
  // The handle of whoever opens the box is published right after the open.
  if (messageType == kIOMessageServiceIsAttemptingOpen && self->fSessionIdTimer != nullptr) {
    // The message comes while the open is still under way, when isOpen would not yet report the
    // client. The short delay also moves the lookup onto the work loop.
    self->fSessionIdTimer->setTimeoutMS(1);
  }
  return kIOReturnSuccess;
}

IOReturn com_quorva_driver_VandorixAudioDevice_10_6::UnitServiceHandler(void* target, void*, UInt32 messageType,
                                                                        IOService*, void*, vm_size_t) {
  auto* self = static_cast<com_quorva_driver_VandorixAudioDevice_10_6*>(target);
  // A suspend is only logged. The pause and the resume are both done after the bus is back, by the
  // restart timer's action, which a timeout of 0 runs soon on the work loop and not in this
  // notification.
  if (messageType == kIOMessageServiceIsSuspended) {
    IOLog("VandorixAudioDevice[%p] posting pause engine %p\n", self, self->fMyEngine);
  } else if (messageType == kIOMessageServiceIsResumed) {
    IOLog("VandorixAudioDevice[%p] posting resume engine %p\n", self, self->fMyEngine);
    if (self->fRestartTimer != nullptr) self->fRestartTimer->setTimeoutUS(0);
  }
  return kIOReturnSuccess;
}

void com_quorva_driver_VandorixAudioDevice_10_6::restartAudioEngineAction(OSObject* owner, IOTimerEventSource*) {
  auto* self = static_cast<com_quorva_driver_VandorixAudioDevice_10_6*>(owner);
  // The reference from CopyEngine keeps the engine alive through the pause and resume, even if
  // fMyEngine is replaced meanwhile.
  com_quorva_driver_VandorixAudioEngine_10_6* engine = self->CopyEngine();
  if (engine == nullptr) return;
  const IOAudioEngineState state = engine->getState();
  // An engine in another state is left alone, so a bus resume does not set going one that was
  // stopped or paused.
  if (state == kIOAudioEngineRunning || state == kIOAudioEngineResumed) {
    IOLog("VandorixAudioDevice ...pausing\n");
    engine->pauseAudioEngine();
    engine->resumeAudioEngine();
  }
  engine->release();
}

// Gives the most inputs the box offers, not the active number in fNumberOfInputChannels;
// setProperties uses it as its upper limit. Channel routing raises box types 2 and 3 from 12 to
// 18.
UInt32 com_quorva_driver_VandorixAudioDevice_10_6::VXOGetNumberOfInputChannels() const {
  if (f7kChannelRouting && (fBoxType == 2 || fBoxType == 3)) return 18;
  return fBoxType < kBoxTypes ? kInputChannels[fBoxType] : 18;
}

UInt32 com_quorva_driver_VandorixAudioDevice_10_6::VXOGetNumberOfOutputChannels() const {
  // For outputs, routing raises the same two box types from 6 to 18.
  if (f7kChannelRouting && (fBoxType == 2 || fBoxType == 3)) return 18;
  return fBoxType < kBoxTypes ? kOutputChannels[fBoxType] : 18;
}

const char* com_quorva_driver_VandorixAudioDevice_10_6::VXOGetTypeString() const {
  return ModelName(fBoxType, fSerialNumber, fFirstPreampBoard, fSecondPreampBoard, fHWBoxType);
}

void com_quorva_driver_VandorixAudioDevice_10_6::VXOGetFWProdName(char* buffer, UInt32 size) const {
  if (buffer == nullptr || size == 0) return;
  std::snprintf(buffer, size, "%s%s", VXOGetTypeString(), " - FireWire Audio Interface");
}

void com_quorva_driver_VandorixAudioDevice_10_6::ChannelName(bool input, UInt32 n, char* buffer) const {
  // The size is fixed here and not passed in, so each caller must supply at least 64 bytes. Longer
  // text is cut.
  constexpr size_t kSize = 64;  // 63 characters and the terminator
  const int serial = int(fSerialNumber);
  // With channel routing the labels no longer follow the box type, so LabelOf is skipped: index 0
  // on serial 5000 reads "[5000] FW 1" as an input and "[5000] DAW 1" as an output.
  if (f7kChannelRouting) {
    std::snprintf(buffer, kSize, input ? "[%d] FW %ld" : "[%d] DAW %ld", serial, long(n) + 1);
    return;
  }
  const ChannelLabel label = LabelOf(fBoxType, input, n);
  // A negative number marks a channel known by its kind alone; 0 and above are printed after the
  // kind.
  if (label.number < 0) {
    std::snprintf(buffer, kSize, "[%d] %s", serial, kChannelKinds[label.kind]);
  } else {
    std::snprintf(buffer, kSize, "[%d] %s %ld", serial, kChannelKinds[label.kind], label.number);
  }
}

void com_quorva_driver_VandorixAudioDevice_10_6::VXOGetNthInputChannelName(UInt32 n, char* buffer) const {
  ChannelName(true, n, buffer);
}

void com_quorva_driver_VandorixAudioDevice_10_6::VXOGetNthOutputChannelName(UInt32 n, char* buffer) const {
  ChannelName(false, n, buffer);
}
