// The box access library's frame: the one library context, the client
// connections, the per-box record VXODriverReference in the unit list, the
// library lock, box identity and names, and the error codes. Public
// operations take the library lock for their whole duration and answer a
// fallback for a box index that names no box; operations taking a record
// expect the caller to hold the lock. Any thread (the main thread and the
// hot-plug thread are the two users).
#pragma once

#include <cstdint>

#include "boxaccess/VXOSnapshot.h"
#include "boxaccess/VXOAnalogControls.h"
#include "platform/core/CoreTypes.h"
#include "platform/iokit/IOFireWireLib.h"

class CIOFireWireDeviceInterface;
class VXOFlashFileSystem;
class VXO065MessageQueue;
class VXOTransportContext;
class VXOTimecodeRateFollower;

// Error codes (0 is success).
enum : SInt32 {
  kVXOErrPermission = -2000,
  kVXOErrInvalidSampleRate = -2001,
  kVXOErrInvalidFirmwareCommand = -2002,
  kVXOErrNoDevice = -2003,
  kVXOErrInvalidParameter = -2004,
  kVXOErrOutOfMemory = -2005,
  kVXOErrPacketTooLarge = -2006,
  kVXOErrExternalClockSelected = -2007,
};
// Returned by block transfers and FCP frames that the transport drops or
// zeroes while the box is treated as offline (the second after it left).
constexpr SInt32 kVXOErrBoxOffline = kVXOErrNoDevice;

typedef void (*VXODeviceCallback)(struct VXOConnection* connection, uintptr_t reference, UInt32 uniqueID);

struct VXOConnection {
  VXOConnection* next;
  UInt32 primary;
  VXODeviceCallback addedCallback;
  uintptr_t addedReference;  // pointer-wide: it carries the system model
  VXODeviceCallback removedCallback;
  uintptr_t removedReference;
};

// What the box's firmware can do: the flags the probe derives from the
// firmware word (with the box type, the 7k card type and the new front
// panel bit), each 0 or 1.
struct VXOCapabilities {
  UInt32 peakHoldMeters, fixedPointMeters, mixerTableUpdate, routerTableUpdate, clockSourceUpdate, wideMixer;
  UInt32 extendedMeters, outputMeterBlock, meterEnable, multiChannelEQ, persistence, fourPersistenceSubcommands;
  UInt32 dioCommand, plugInParameters, packageUpload, kernoMessages, mixerGeometryFromBox, statusWords;
  UInt32 instancePackets, boxMIDI, newFrontPanelCapable, tenMonitorOffsets, irCodes, reads7kCardType;
  UInt32 sevenKMessaging, spdifOptical, supportsReset, spi, fireWireReturns, mainDSPUsable;
};

// The per-box record: a zero-filled block owned by the library.
struct VXODriverReference {
  VXODriverReference* next;
  CIOFireWireDeviceInterface* fDevice;
  IOFireWireLibConfigDirectoryRef fConfigDirectory;
  UInt8 fPacketLogging;
  UInt32 fPacketCount;
  Handle fPacketLog;  // u32 words
  VXOFlashFileSystem* fFlashFileSystem;
  UInt32 fAudioDevice;
  UInt32 fListenerInstalled;
  UInt64 fMeterBackoffTime;
  VXOTransportContext* fTransportContext;
  Float64 fSampleRate;
  // The LTC reader and writer attached to the box (not owned, null unless
  // attached): each takes every nominal rate the record takes.
  VXOTimecodeRateFollower* fTimecodeReader;
  VXOTimecodeRateFollower* fTimecodeWriter;
  VXO065MessageQueue* fMessageQueue;
  VXO065MessageQueue* fBoxStateQueue;
  // The state block the box's information block describes (0 quads: none),
  // read at attach and moved by each finished push: a new block is placed
  // clear of it, so that a push cut short leaves it whole.
  UInt32 fStateBlockQuad, fStateBlockQuads;
  UInt32 fUniqueID;
  UInt32 fBoxType;
  UInt32 fSerialNumber;
  UInt32 fFirmwareMajor, fFirmwareMinor, fFirmwareBuild;
  UInt32 fFirmwareWord;
  VXOCapabilities fCapabilities;  // set by the probe
  UInt32 fButtonWord, fStatusWord;
  // MIDI ring (quads 0xD01F-0xD021).
  UInt32 fMIDIRingLength, fMIDIRingBase, fMIDIWritePointer, fMIDIReadIndex;
  UInt32* fMIDIBuffer;
  UInt32 fMIDIRunningStatus, fMIDISysEx;
  // Front panel.
  UInt32 fHasNewFrontPanel, fFrontPanelBase;
  UInt32 fPersistentAreaWord;
  UInt32 fIs4774, fIsTRV2, fIsTRV8;
  UInt32 f7kCardType;
  UInt32 fNumHWInputMeters, fNumHWOutputMeters;
  UInt32 fMixBusTotalChannelsWide, fMixBusTotalWordsWide, fBusses, fMixerFourthCount;
  UInt8 fSupportProcessBussesInMixer;
  UInt32 fMeterAddress, fOutputMeterAddress, fOutputMeterOffset, fMeterRefreshState;
  UInt32 fHWMeterDataLen, fHWMeterStateDataLen, fHWMeterStateDataLenQuads;
  UInt32* fMeterBuffer;
  UInt32 fNumInputs, fNumOutputs;
  SInt32 fChannelMap[18];
  UInt32 fPowerMode;
  VXOSnapshot fSnapshot;
  // Holds of VXOHoldMixerSends: the mixer operations then change the
  // mirror only.
  UInt32 fMixerSendHolds;
  // TRV2 gain codes: monitor and headphone left and right.
  UInt32 fMonitorCode[2], fHeadphoneCode[2], fCoarseCode, fHardMuteCode, fIOGainsLockCount;
  // Gains, paths and digital I/O switches as last set.
  VXOAnalogControls fAnalog;
  UInt32 fFireWireReturnsAddress;
  UInt32 f7kCommandAddress;
  // MIDI output running status (the last channel status sent).
  UInt32 fMIDIOutRunningStatus;
  // HID words last seen by the front-panel poll (0 from the probe on).
  UInt32 fHIDLastWord0, fHIDLastWord1, fHIDLastMode1, fHIDLastMode2, fHIDLastMuteDim;
};

struct VXOContext {
  SInt32 initCount;
  UInt32 boxCount;
  VXODriverReference* firstBox;
  VXOConnection* firstConnection;
  Float64 currentSampleRate;
  UInt32 defaultClockSource;
};

extern VXOContext* gContext;
extern SInt32 gLockLevll;

constexpr UInt32 kVXOBoxTypeCount = 10;
extern const char* const gBoxTypeStrings[kVXOBoxTypeCount];
extern const UInt32 gNumberOfInputChannels[kVXOBoxTypeCount];
extern const UInt32 gNumberOfOutputChannels[kVXOBoxTypeCount];

// Zero-filled (when zeroFill) heap blocks; null on failure.
void* PoolAllocateResident(size_t size, Boolean zeroFill);
void PoolDeallocate(void* block);

void VXOLockDriver();
void VXOUnlockDriver();
// Lets every hold of the calling thread go (its depth, 0 when it holds
// none), and takes the lock back as deep. For waits that let the hot-plug
// thread and the application's timers in; whatever the caller found under
// the lock must be looked up again afterwards.
SInt32 VXOReleaseDriverLock();
void VXORetakeDriverLock(SInt32 depth);
// RAII holder of the library lock.
struct VXODriverLock {
  VXODriverLock() { VXOLockDriver(); }
  ~VXODriverLock() { VXOUnlockDriver(); }
  VXODriverLock(const VXODriverLock&) = delete;
  VXODriverLock& operator=(const VXODriverLock&) = delete;
};

// Lifecycle: 0 or -108. VXOAPIStart is in FWUtil_Notifier.h.
OSStatus VXOAPIInitialize();
void VXOAPITerminate();
// The last termination's unloading of the audio hardware layer; a failure
// is logged.
void VXOUnloadAudioHardware();

VXOConnection* VXOOpenConnection();
void VXOCloseConnection(VXOConnection* connection);
void VXOSetDeviceAddedCallback(VXOConnection* connection, VXODeviceCallback callback, uintptr_t reference);
void VXOSetDeviceRemovedCallback(VXOConnection* connection, VXODeviceCallback callback, uintptr_t reference);

// Records (caller holds the lock for the record-level ones).
VXODriverReference* VXOAllocateDriverReference();
void VXOFreeDriverReference(VXODriverReference* record);
VXODriverReference* VXOQueryNthVXOUnit(UInt32 n);

UInt32 VXOGetNumberOfBoxes();
UInt32 VXOCountVXOUnits();
UInt32 VXOGetBoxType(VXOConnection* connection, UInt32 box);           // 1 without the box
SInt32 VXOGetUniqueID(VXOConnection* connection, UInt32 box);          // -1
SInt32 VXOGetBoxNumberFromUniqueID(VXOConnection* connection, UInt32 uniqueID);  // -1
SInt32 VXOGetSerialNumber(VXOConnection* connection, UInt32 box);      // -1
void VXOGetBoxFirmware(VXOConnection* connection, UInt32 box, UInt32* major, UInt32* minor, UInt32* build);
// Buffers take 256 bytes.
void VXOGetBoxName(VXOConnection* connection, UInt32 box, char* buffer);
void VXOGetBoxTypeName(VXOConnection* connection, UInt32 box, char* buffer);
UInt32 VXOGetBoxNumberOfPreampGains(VXOConnection* connection, UInt32 box);
UInt32 VXOGetBoxNumberOfOutputGains(VXOConnection* connection, UInt32 box);

// Names from unique IDs.
const char* GetBoxTypeStringForBoxTypeAndSerial(UInt32 uniqueID);
void VXOGetBoxNameForTypeAndSerial(UInt32 uniqueID, const char* prefix, char* buffer);
void VXOGetExportBoxNameForTypeAndSerial(UInt32 uniqueID, const char* prefix, char* buffer);
void VXOGetBoxModelForType(UInt32 uniqueID, char* buffer);

// "VXO Driver Error: ..." for -2006 to -2000, else null.
const char* VXOGetDriverErrorString(SInt32 code);

UInt32 VXOGetDriverVersionNumber();
const char* VXOGetDriverVersionString();
void VXOSetDriverVersionString(const char* text);  // the probe's copy
void VXOToggleDriverLoggingLevel();

UInt32 VXOQueryMasterBoardDSPSupported(VXOConnection* connection, UInt32 box);  // 1 without the box
UInt32 VXOQueryHasNewFrontPanel(VXOConnection* connection, UInt32 box);
UInt32 VXOSupportsReset(VXOConnection* connection, UInt32 box);
UInt32 VXOQuery7kCardType(VXOConnection* connection, UInt32 box);
UInt32 VXOQuerySupportsNewPersistenceSystem(VXOConnection* connection, UInt32 box);
UInt32 VXOQueryMixerSupportsFixedProcessBusses(VXOConnection* connection, UInt32 box);
UInt32 VXOQueryMixerWidthInChannels(VXOConnection* connection, UInt32 box);
UInt32 VXOQueryMixerNumBusses(VXOConnection* connection, UInt32 box);
