// The driver's per-box object, attached to each unit of a box (provider
// IOFireWireUnit, whose provider is the box's IOFireWireDevice). At start it
// identifies the box, reads its firmware capabilities, publishes the
// registry properties through which the console finds the box's audio
// device and shares the box, names the device and creates its one audio
// engine; its timers follow device opens (SessionID), bus resets (engine
// restart) and the box's rate and clock source (rate check, own work
// loop). It reaches the box itself: register reads, block writes and vendor
// FCP commands, sample rate and clock source. Streaming (isochronous
// channels, packet threads) is not here yet.
// start, stop, setProperties and the device work loop's timers run one at a
// time; the rate check runs on its own work loop; the box operations used
// by the engine run under the device's command gate.
#pragma once

#include <atomic>

#include "platform/kernel/IOAudioDevice.h"
#include "platform/kernel/IOFireWireDevice.h"
#include "platform/kernel/IOLib.h"

class IOAudioControl;
class IOAudioEngine;
class IOTimerEventSource;
class com_quorva_driver_VandorixAudioEngine_10_6;

// The build string, published as "DriverVersion".
extern const char* const vxodriver64_buildvers;

// Box results, the same numbers as the console's box library.
constexpr IOReturn kVXOErrInvalidSampleRate = -2001;
constexpr IOReturn kVXOErrInvalidFirmwareCommand = -2002;
constexpr IOReturn kVXOErrNoDeviceAvailable = -2003;

constexpr UInt32 kVXONumberOfChannelSwapFlags = 20;

class com_quorva_driver_VandorixAudioDevice_10_6 : public IOAudioDevice {
  OSDeclareDefaultStructors(com_quorva_driver_VandorixAudioDevice_10_6)
 public:
  // The family's operations.
  IOReturn setProperties(OSObject* properties) override;
  bool start(IOService* provider) override;
  void stop(IOService* provider) override;
  bool initHardware(IOService* provider) override;
  virtual bool createAudioEngines();
  // Handlers of controls the engine never makes: each only logs.
  virtual IOReturn volumeChanged(IOAudioControl* control, SInt32 oldValue, SInt32 newValue);
  virtual IOReturn outputMuteChanged(IOAudioControl* control, SInt32 oldValue, SInt32 newValue);
  virtual IOReturn gainChanged(IOAudioControl* control, SInt32 oldValue, SInt32 newValue);
  virtual IOReturn inputMuteChanged(IOAudioControl* control, SInt32 oldValue, SInt32 newValue);
  virtual IOReturn passThruChanged(IOAudioControl* control, SInt32 oldValue, SInt32 newValue);

  // Channels and names.
  UInt32 QueryNumberOfInputStreams() const { return fNumberOfInputChannels; }
  UInt32 QueryNumberOfOutputStreams() const { return fNumberOfOutputChannels; }
  UInt32 VXOGetNumberOfInputChannels() const;
  UInt32 VXOGetNumberOfOutputChannels() const;
  bool IsTRV8Analog() const { return fBoxType == 8; }
  const char* VXOGetTypeString() const;
  const char* VXOGetAudioDeviceName() const { return VXOGetTypeString(); }
  void VXOGetFWProdName(char* buffer, UInt32 size) const;
  // At most 63 characters and the terminator in buffer (64 bytes).
  void VXOGetNthInputChannelName(UInt32 n, char* buffer) const;
  void VXOGetNthOutputChannelName(UInt32 n, char* buffer) const;
  UInt32 QueryHardwareBoxType() const { return fHWBoxType; }
  UInt32 QueryBoxType() const { return fBoxType; }
  UInt32 QuerySerialNumber() const { return fSerialNumber; }
  bool QuerySupports4xRates() const { return fSupports4xRates; }

  // The box (register indices; FireWire address = index x 4). Reads answer
  // 0 on failure.
  UInt32 DoReadQuadFromMemorySync(UInt32 index);
  UInt32 DoReadQuadFromMemorySync2(UInt32 index);
  UInt32 DoTimerReadQuadFromMemorySync(UInt32 index);
  void DoWriteQuadBlockToMemorySync(UInt32 index, const UInt32* quads, UInt32 count);
  // frame: host-order quadlets, length in bytes.
  IOReturn VXOSendFCPCommand(const UInt32* frame, UInt32 length);
  IOReturn VXOSendSetClockSourceCommand(UInt32 source);
  IOReturn VXOSetMaskedAudioFlags(UInt32 bits, UInt32 mask);
  IOReturn VXOSetMaskedMiscCR(UInt32 bits, UInt32 mask);
  IOReturn VXOSetMaskedAudioFlags7k(UInt32 bits, UInt32 mask);
  UInt32 VXOGetNumberOfSupportedSampleRates() const;
  UInt32 VXOGetNthSupportedSampleRate(UInt32 n) const;
  SInt32 VXOGetMeasuredSampleRate();
  UInt32 VXOGetPreciseMeasuredSamplesPerPacket();
  IOReturn VXOSetSampleRate(SInt32 rate);
  IOReturn VXOSetClockSource(SInt32 listIndex);
  UInt32 VXOGetNumberOfClockSources() const;
  // name: at least 129 bytes.
  void VXOGetNthClockSource(UInt32 listIndex, char* name, SInt32* hardwareSource, SInt32* rateClass) const;
  SInt32 MapHWClockSourceNumberToDriverNumber(UInt32 tableIndex);
  static IOReturn setClockSourceHandler(OSObject* target, IOAudioControl* control, SInt32 oldValue,
                                        SInt32 newValue);
  SInt32 QueryCurrentSampleRate() const { return fCurrentSampleRate; }
  // The engine, retained for the caller, or null.
  com_quorva_driver_VandorixAudioEngine_10_6* CopyEngine();
  SInt32 QueryCurrentClockSource() const { return fCurrentClockSource; }

  // Timer and notification actions.
  static void sUpdateSessionId(OSObject* owner, IOTimerEventSource* sender);
  static void restartAudioEngineAction(OSObject* owner, IOTimerEventSource* sender);
  static void sSRCheckTimerAction(OSObject* owner, IOTimerEventSource* sender);
  static IOReturn UnitServiceHandler(void* target, void* refCon, UInt32 messageType, IOService* provider,
                                     void* messageArgument, vm_size_t argSize);
  static IOReturn DeviceServiceHandler(void* target, void* refCon, UInt32 messageType, IOService* provider,
                                       void* messageArgument, vm_size_t argSize);

 protected:
  void free() override;

 private:
  void StopTimers();
  void ReleaseBoxAccess();
  IOReturn LogChange(const char* what, IOAudioControl* control, SInt32 oldValue, SInt32 newValue);
  void UpdateSessionId();
  void SRCheck();
  IOReturn SetProperty(const char* key, OSObject* value);
  void Publish(const char* key, const char* text, bool onUnit);
  void Publish(const char* key, unsigned long long number, unsigned bits, bool onUnit);
  UInt32 ReadWith(IOFWReadQuadCommand* command, UInt32* buffer, UInt32 index, IOReturn* status);
  UInt32 ReadLogged(IOFWReadQuadCommand* command, UInt32* buffer, UInt32 index);  // under fCommandLock
  void ChannelName(bool input, UInt32 n, char* buffer) const;

  // Identification and capabilities (set once by start).
  IOFireWireUnit* fUnit = nullptr;
  IOFireWireDevice* fDevice = nullptr;
  com_quorva_driver_VandorixAudioEngine_10_6* fMyEngine = nullptr;  // under the command gate
  UInt64 fMyBoxIdData = 0;
  UInt32 fHWBoxType = 0;
  UInt32 fBoxType = 0;
  UInt32 fSerialNumber = 0;
  UInt32 fFirmwareWord = 0;
  UInt32 fFirmwareMajor = 0, fFirmwareMinor = 0, fFirmwareBuild = 0;
  bool fSupports4xRates = false;
  bool fIsTRV8 = false;
  bool fFirstPreampBoard = false, fSecondPreampBoard = false;
  UInt32 f7kCardType = 0;
  bool fDoesntNeedInputChannelFlip = false;
  bool f7kChannelRouting = false;
  bool fClockSourceUpdate = false;
  bool fHasRateCounter = false;
  bool fHasPreciseRateCounter = false;
  bool fSupportsChangingIsochChannels = false;
  UInt32 mCurrentClockSourceAddr = 0;
  UInt32 fNumberOfInputChannels = 0, fNumberOfOutputChannels = 0;
  UInt8 fInputChannelSwap[kVXONumberOfChannelSwapFlags] = {};
  std::atomic<SInt32> fCurrentSampleRate{44100};
  std::atomic<SInt32> fCurrentClockSource{0};
  // The rate check's own state.
  SInt32 fLastReportedSampleRate = 0;
  UInt32 fSRMismatchCount = 0;

  // Box access: read commands 1 and 2 and the write command under
  // fCommandLock; read command 3 is the rate check's alone.
  IORecursiveLock* fCommandLock = nullptr;
  IOFWReadQuadCommand* fReadCommand = nullptr;
  IOFWReadQuadCommand* fReadCommand2 = nullptr;
  IOFWReadQuadCommand* fTimerReadCommand = nullptr;
  IOFWWriteCommand* fWriteCommand = nullptr;
  UInt32 fReadBuffer = 0, fReadBuffer2 = 0, fTimerReadBuffer = 0;
  IOReturn fTimerReadStatus = kIOReturnSuccess;
  UInt32 fWriteBuffer[64] = {};

  // Streaming's locks and flags (the packet paths come with streaming).
  IORecursiveLock* fInputLock = nullptr;
  IORecursiveLock* fOutputLock = nullptr;
  bool fStreamingInitialised = false;
  bool fStreamingRunning = false;

  IOTimerEventSource* fSessionIdTimer = nullptr;
  IOTimerEventSource* fRestartTimer = nullptr;
  IOTimerEventSource* fSRCheckTimer = nullptr;
  IOWorkLoop* fSRCheckWorkLoop = nullptr;
  IONotifier* fUnitNotifier = nullptr;
  IONotifier* fNotifier = nullptr;
};
