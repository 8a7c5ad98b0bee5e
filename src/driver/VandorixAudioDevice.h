// The driver's per-box object, attached to each unit of a box (provider
// IOFireWireUnit, whose provider is the box's IOFireWireDevice). At start it
// identifies the box, reads its firmware capabilities, publishes the
// registry properties through which the console finds the box's audio
// device and shares the box, names the device and creates its one audio
// engine; its timers follow device opens (SessionID), bus resets (engine
// restart) and the box's rate and clock source (rate check, own work
// loop). It reaches the box itself: register reads, block writes and vendor
// FCP commands, sample rate and clock source. It streams the box's audio
// over two isochronous channels (VandorixAudioDeviceIsoch.cpp): the input
// program receives a packet a cycle into a ring of slots, the output
// program sends a ring of prepared slots; the input packet loop copies
// received samples into the engine's input rings and time-stamps their
// wraps, the output watchdog keeps the send ring filled ahead of the bus
// from the engine's output rings, with packet sizes following the sizes
// received.
// start, stop, setProperties and the device work loop's timers run one at a
// time; the rate check runs on its own work loop; the box operations used
// by the engine run under the device's command gate.
#pragma once

#include <atomic>

#include "platform/kernel/IOAudioDevice.h"
#include "platform/kernel/IOAudioEngine.h"
#include "platform/kernel/IOFWIsoch.h"
#include "platform/kernel/IOFireWireDevice.h"
#include "platform/kernel/KernelThread.h"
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

// Streaming constants.
constexpr UInt32 kVXORingFrames = 8192;
constexpr UInt32 kVXOPacketSlots = 3200;
constexpr UInt32 kVXOSlotBytes = 2048;
constexpr UInt32 kVXOPacketBufferBytes = 6556928;
constexpr UInt32 kVXOStampOffset = 6555648;
constexpr UInt32 kVXOStreamChannels = 20;
constexpr UInt32 kVXOMaxFramesPerPacket = 25;

class com_quorva_driver_VandorixAudioDevice_10_6;

// The box's end of a channel: allocating it tells the box its channel.
class com_quorva_driver_Vandorix_VXORemoteIsochPort_10_6 : public IOFWIsochPort {
  OSDeclareDefaultStructors(com_quorva_driver_Vandorix_VXORemoteIsochPort_10_6)
 public:
  static com_quorva_driver_Vandorix_VXORemoteIsochPort_10_6* withDevice(
      com_quorva_driver_VandorixAudioDevice_10_6* device, bool talking, UInt32 defaultChannel);
  IOReturn getSupported(IOFWSpeed& maxSpeed, UInt64& chanSupported) override;
  IOReturn allocatePort(IOFWSpeed speed, UInt32 chan) override;
  IOReturn releasePort() override;
  IOReturn start() override;
  IOReturn stop() override;

 private:
  com_quorva_driver_VandorixAudioDevice_10_6* fDevice = nullptr;  // not retained: the device owns the port
  bool fTalking = false;
  UInt32 fDefaultChannel = 0;
};

// Frames a received packet carried, at most 25 once limited.
struct VXOPacketBoundary {
  UInt32 loop = 0, start = 0, frames = 0;
};

// What a test reads of the streaming state.
struct VXOStreamCounters {
  UInt64 packetsReceived = 0, framesReceived = 0;
  UInt32 sequenceMismatches = 0, malformedPackets = 0, zeroPayloads = 0;
  UInt32 inputWraps = 0, underruns = 0, queueOverruns = 0, lateWakeups = 0, repacketised = 0;
  // Output cycles the watchdog gave silence for; frames of the HAL's
  // output that came after the bus had sent their packets; frames the bus
  // sent that no client (nor the watchdog) had written yet.
  UInt64 watchdogOutputs = 0, lateOutputFrames = 0, unwrittenFramesSent = 0;
  UInt32 histogram[32] = {};
  UInt32 inputChannel = 64, outputChannel = 64;
  UInt32 inputPacketSize = 0, outputPacketSize = 0, maxFramesPerPacket = 0;
  UInt32 outputChannels = 0;
  integer_t inputPolicy = 0, outputPolicy = 0;
};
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

  // Streaming (VandorixAudioDeviceIsoch.cpp). Each returns 0 or an IOReturn.
  IOReturn VXOInitIsoch();
  IOReturn VXOStartIsoch();
  IOReturn VXOStopIsoch();
  IOReturn VXODisposeIsoch();
  bool QueryStreamingRunning() const { return fStreamingRunning.load(); }
  // The input's first frame has its place on the host's time line (the
  // engine's positions mean something from then on).
  bool QueryStreamAligned() const { return fAligned.load(); }
  void VXOInputDCLCommandHandlerMember();
  void ProcessOutputPackets(UInt32 frame, UInt32 loop, OSObject* client);
  // A slot's packet from the output rings; frames from writtenThrough on
  // (the engine's turns) are silence.
  void StuffOutputPacketWithData(UInt32 slot, UInt64 writtenThrough = ~UInt64(0));
  UInt32 FindOutputPacketForPosition(const IOAudioEnginePosition& position);
  // Total frames received, modulo the ring: where input goes next.
  UInt32 QueryInputWritePosition() const { return fInputWritePosition.load(); }
  UInt64 QueryTotalFramesReceived() const { return fTotalFramesReceived.load(); }
  // The earliest position refilled next (the engine's late writes).
  void RecordLateWrite(const IOAudioEnginePosition& position);
  // A client's output of frames from engineFrame on (the engine's turns)
  // has been clipped; the watchdog has given a cycle's silence.
  void NoteClientOutput(UInt64 engineFrame, UInt32 frames);
  void NoteWatchdogOutput() { fWatchdogOutputs++; }
  VXOStreamCounters QueryStreamCounters() const;
  UInt32 QuerySpeedCode() const { return kFWSpeed400MBit; }
  bool QuerySupportsChangingIsochChannels() const { return fSupportsChangingIsochChannels; }
  static void sPacketLoopThread(void* param, wait_result_t);
  static void sOutputPacketWatchdogLoopThread(void* param, wait_result_t);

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
  // Counts the rates commanded (VXOSetSampleRate): readings taken before a
  // command are no part of a run after it.
  std::atomic<UInt32> fRateCommands{0};
  UInt32 fSRRunCommands = 0;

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

  // Streaming: the locks, flags and state of VandorixAudioDeviceIsoch.cpp.
  IORecursiveLock* fInputLock = nullptr;
  IORecursiveLock* fOutputLock = nullptr;
  bool fStreamingInitialised = false;
  std::atomic<bool> fStreamingRunning{false};
  std::atomic<bool> fInputThreadAlive{false}, fOutputThreadAlive{false};
  bool fInputActive = false, fOutputActive = false;
  IOReturn VXOBuildDCLProgram();
  IOReturn VXOBuildOutputDCLProgram();
  void FreePrograms();
  void FreePacketBuffers();  // once nothing streams
  UInt32 CurrentHardwareSlot(const UInt32* stamp);
  void TimeStampWrap(UInt32 hardwareSlot, UInt32 cycleTime);
  void InputLoop();
  void OutputWatchdogLoop();
  UInt8* fInputPackets = nullptr;
  UInt8* fOutputPackets = nullptr;
  DCLCommand** fInputProgram = nullptr;   // every command of the program, first the label
  DCLCommand** fOutputProgram = nullptr;
  UInt32 fInputProgramLength = 0, fOutputProgramLength = 0;
  IOFWIsochChannel* fInputChannel = nullptr;
  IOFWIsochChannel* fOutputChannel = nullptr;
  IOFWLocalIsochPort* fLocalListenPort = nullptr;
  IOFWLocalIsochPort* fLocalTalkPort = nullptr;
  com_quorva_driver_Vandorix_VXORemoteIsochPort_10_6* fRemoteListenPort = nullptr;
  com_quorva_driver_Vandorix_VXORemoteIsochPort_10_6* fRemoteTalkPort = nullptr;
  thread_t fInputThread = nullptr, fOutputThread = nullptr;
  UInt32 fInputPacketSize = 0, fOutputPacketSize = 0;
  UInt32 fMaxFramesPerPacket = 0, fMaxInputFramesPerPacket = 0;
  UInt32 fExtraFrames = 0;
  std::atomic<UInt32> fInputWritePosition{0};
  UInt32 fInputWrapCount = 0;
  std::atomic<UInt64> fTotalFramesReceived{0};
  UInt64 fPacketsReceived = 0;
  UInt32 fNextInputSlot = 0;
  UInt8 fExpectedSequence = 0;
  bool fFirstPacket = true;
  UInt32 fSequenceMismatches = 0, fMalformedPackets = 0, fZeroPayloads = 0, fInputWraps = 0;
  UInt32 fHistogram[32] = {}, fHistogramTotal = 0;
  UInt32 fMinFramesSeen = 0, fMaxFramesSeen = 0;
  UInt32 fWrapSlot = 0, fWrapFramesBefore = 0, fWrapFrames = 0;
  bool fWrappedThisRound = false;
  UInt32 fSlotWrapWritePosition = 0, fSlotWrapWrapCount = 0;
  bool fSlotWrapLogged = false;
  UInt32 fAverageFramesPerPacket = 0;  // 24.8
  UInt64 fFramesSinceWrap = 0, fPacketsSinceWrap = 0;
  UInt64 fLastRingTimeStamp = 0, fStartTimeStamp = 0;
  UInt32* fPacketLengthQueue = nullptr;
  SInt32 fPacketLengthReadIndex = -1;
  UInt32 fPacketLengthWriteIndex = 0;
  VXOPacketBoundary* fPacketBoundaryList = nullptr;
  UInt32 fLastOutputPacketProcessed = 0;
  UInt32 fLastOutputPacketMarked = 0;
  bool fFirstOutputCall = true;
  UInt32 mDBCAnchor = 0;
  bool fLateWrite = false;
  IOAudioEnginePosition fLateWritePosition;
  UInt32* fInputStamps = nullptr;   // the programs' four stamp quadlets (host order)
  UInt32* fOutputStamps = nullptr;
  DCLTimeStamp* fInputStampCommand = nullptr;
  DCLTimeStamp* fOutputStampCommand = nullptr;
  UInt8* fInputRings[kVXOStreamChannels] = {};
  UInt8* fOutputRings[kVXOStreamChannels] = {};
  bool fChannelActive[2 * kVXOStreamChannels] = {};
  UInt32 fUnderruns = 0, fQueueOverruns = 0, fLateWakeups = 0, fRepacketised = 0;
  // The engine's frame up to which the bus has sent the output's packets.
  std::atomic<UInt64> fSentThrough{0};
  std::atomic<UInt64> fWatchdogOutputs{0}, fLateOutputFrames{0}, fUnwrittenFramesSent{0};
  integer_t fInputPolicy = 0, fOutputPolicy = 0;
  UInt64 fRateStampSum = 0;
  UInt32 fRateStamps = 0;
  UInt32 fStreamOutputChannels = 0;  // `fNumberOfOutputChannels` of the output program
  UInt32 fPrecisePacketSize = 0;     // frames per packet, 24.8
  std::atomic<bool> fAligned{false};  // the input's first slot is placed on the host's time line
  UInt64 fInputWakeup = 0, fOutputWakeup = 0;

  IOTimerEventSource* fSessionIdTimer = nullptr;
  IOTimerEventSource* fRestartTimer = nullptr;
  IOTimerEventSource* fSRCheckTimer = nullptr;
  IOWorkLoop* fSRCheckWorkLoop = nullptr;
  IONotifier* fUnitNotifier = nullptr;
  IONotifier* fNotifier = nullptr;
};
