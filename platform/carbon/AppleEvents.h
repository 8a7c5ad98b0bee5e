// The Apple Event Manager: descriptors, lists, records and Apple events
// with typed data; the handler table; dispatch of incoming events handed
// out by WaitNextEvent (AEProcessAppleEvent); AESend to this process or to
// another by signature or process id over the transport (AETransport.h).
// Not here: object specifiers, recording, queued replies (kAEQueueReply).
// Threads: descriptors belong to one thread at a time; handlers are
// installed and run on the main thread (installation also works during
// static initialisation); AESend to another process from any thread.
#pragma once

#include <atomic>
#include <functional>
#include <vector>

#include "platform/carbon/DescTypes.h"
#include "platform/carbon/Events.h"

typedef struct OpaqueAEDataStorageType* AEDataStorage;

struct AEDesc {
  DescType descriptorType;
  AEDataStorage dataHandle;  // null for typeNull
};
typedef AEDesc AEDescList;
typedef AEDescList AERecord;
typedef AEDesc AEAddressDesc;
typedef AERecord AppleEvent;

typedef UInt32 AEEventClass;
typedef UInt32 AEEventID;
typedef SInt16 AEReturnID;
typedef SInt32 AETransactionID;
typedef SInt32 AESendMode;
typedef SInt16 AESendPriority;

enum : AEReturnID { kAutoGenerateReturnID = -1 };
enum : AETransactionID { kAnyTransactionID = 0 };

enum : AESendMode {
  kAENoReply = 0x00000001,
  kAEQueueReply = 0x00000002,
  kAEWaitReply = 0x00000003,
  kAEDontReconnect = 0x00000080,
  kAEWantReceipt = 0x00000200,
  kAENeverInteract = 0x00000010,
  kAECanInteract = 0x00000020,
  kAEAlwaysInteract = 0x00000030,
  kAECanSwitchLayer = 0x00000040,
  kAEDontRecord = 0x00001000,
  kAEDontExecute = 0x00002000,
};
enum : AESendPriority { kAENormalPriority = 0, kAEHighPriority = 1 };
// Timeouts in ticks. The default is one minute.
enum : long { kAEDefaultTimeout = -1, kNoTimeOut = -2 };
constexpr long kAEDefaultTimeoutTicks = 3600;

enum : AEKeyword {
  keyDirectObject = '----',
  keyErrorNumber = 'errn',
  keyErrorString = 'errs',
  keyEventClassAttr = 'evcl',
  keyEventIDAttr = 'evid',
  keyAddressAttr = 'addr',
  keyReturnIDAttr = 'rtid',
  keyTransactionIDAttr = 'tran',
  keyTimeoutAttr = 'timo',
  keyMissedKeywordAttr = 'miss',
  keyEventSourceAttr = 'esrc',
  keySenderPIDAttr = 'spid',
};

enum : AEEventClass { kCoreEventClass = 'aevt' };
enum : AEEventID {
  kAEOpenApplication = 'oapp',
  kAEReopenApplication = 'rapp',
  kAEOpenDocuments = 'odoc',
  kAEPrintDocuments = 'pdoc',
  kAEQuitApplication = 'quit',
  kAEAnswer = 'ansr',
};
// The low word of the process serial number that means "this process".
// A process serial number here is 8 bytes {UInt32 high 0, UInt32 low pid}.
enum : UInt32 { kNoProcess = 0, kSystemProcess = 1, kCurrentProcess = 2 };

// handlerRefcon is pointer-wide: the handler objects pass themselves.
typedef OSErr (*AEEventHandlerProcPtr)(const AppleEvent* theAppleEvent, AppleEvent* reply, long handlerRefcon);
typedef AEEventHandlerProcPtr AEEventHandlerUPP;
inline AEEventHandlerUPP NewAEEventHandlerUPP(AEEventHandlerProcPtr proc) { return proc; }
inline void DisposeAEEventHandlerUPP(AEEventHandlerUPP) {}

// ---- descriptors. Results: noErr, paramErr for null arguments,
// errAEWrongDataType when a call meets a descriptor of the wrong kind,
// memFullErr never (allocation failure ends the program).
void AEInitializeDesc(AEDesc* desc);
// typeNull (or no data with size 0 of typeNull) gives a null descriptor;
// a list, record or Apple-event type cannot be made from bytes.
OSErr AECreateDesc(DescType typeCode, const void* dataPtr, Size dataSize, AEDesc* result);
OSErr AEDisposeDesc(AEDesc* theAEDesc);
OSErr AEDuplicateDesc(const AEDesc* theAEDesc, AEDesc* result);
Size AEGetDescDataSize(const AEDesc* theAEDesc);
// Copies at most maximumSize bytes of a scalar descriptor's data.
OSErr AEGetDescData(const AEDesc* theAEDesc, void* dataPtr, Size maximumSize);
// errAECoercionFail when no coercion is known.
OSErr AECoerceDesc(const AEDesc* theAEDesc, DescType toType, AEDesc* result);
OSErr AECoercePtr(DescType typeCode, const void* dataPtr, Size dataSize, DescType toType, AEDesc* result);

// ---- lists and records (index from 1; errAEIllegalIndex outside 1..count,
// or count+1 and 0 to append when putting).
OSErr AECreateList(const void* factoringPtr, Size factoredSize, Boolean isRecord, AEDescList* resultList);
OSErr AECountItems(const AEDescList* theAEDescList, long* theCount);
OSErr AEPutPtr(AEDescList* theAEDescList, long index, DescType typeCode, const void* dataPtr, Size dataSize);
OSErr AEPutDesc(AEDescList* theAEDescList, long index, const AEDesc* theAEDesc);
// Data calls copy at most maximumSize bytes; actualSize gets the whole size.
OSErr AEGetNthPtr(const AEDescList* theAEDescList, long index, DescType desiredType, AEKeyword* theAEKeyword,
                  DescType* typeCode, void* dataPtr, Size maximumSize, Size* actualSize);
OSErr AEGetNthDesc(const AEDescList* theAEDescList, long index, DescType desiredType, AEKeyword* theAEKeyword,
                   AEDesc* result);
OSErr AESizeOfNthItem(const AEDescList* theAEDescList, long index, DescType* typeCode, Size* dataSize);
OSErr AEDeleteItem(AEDescList* theAEDescList, long index);
// Keyed items of a record or an Apple event's parameters; errAEDescNotFound
// when absent.
OSErr AEPutKeyPtr(AERecord* theAERecord, AEKeyword theAEKeyword, DescType typeCode, const void* dataPtr,
                  Size dataSize);
OSErr AEPutKeyDesc(AERecord* theAERecord, AEKeyword theAEKeyword, const AEDesc* theAEDesc);
OSErr AEGetKeyPtr(const AERecord* theAERecord, AEKeyword theAEKeyword, DescType desiredType, DescType* typeCode,
                  void* dataPtr, Size maximumSize, Size* actualSize);
OSErr AEGetKeyDesc(const AERecord* theAERecord, AEKeyword theAEKeyword, DescType desiredType, AEDesc* result);
OSErr AESizeOfKeyDesc(const AERecord* theAERecord, AEKeyword theAEKeyword, DescType* typeCode, Size* dataSize);
OSErr AEDeleteKeyDesc(AERecord* theAERecord, AEKeyword theAEKeyword);

// ---- Apple events. A parameter fetched with AEGetParamPtr/Desc counts as
// read; keyMissedKeywordAttr answers the first unread parameter's keyword
// (errAEDescNotFound when every parameter was read).
OSErr AECreateAppleEvent(AEEventClass theAEEventClass, AEEventID theAEEventID, const AEAddressDesc* target,
                         AEReturnID returnID, AETransactionID transactionID, AppleEvent* result);
OSErr AEPutParamPtr(AppleEvent* theAppleEvent, AEKeyword theAEKeyword, DescType typeCode, const void* dataPtr,
                    Size dataSize);
OSErr AEPutParamDesc(AppleEvent* theAppleEvent, AEKeyword theAEKeyword, const AEDesc* theAEDesc);
OSErr AEGetParamPtr(const AppleEvent* theAppleEvent, AEKeyword theAEKeyword, DescType desiredType,
                    DescType* typeCode, void* dataPtr, Size maximumSize, Size* actualSize);
OSErr AEGetParamDesc(const AppleEvent* theAppleEvent, AEKeyword theAEKeyword, DescType desiredType,
                     AEDesc* result);
OSErr AESizeOfParam(const AppleEvent* theAppleEvent, AEKeyword theAEKeyword, DescType* typeCode, Size* dataSize);
OSErr AEDeleteParam(AppleEvent* theAppleEvent, AEKeyword theAEKeyword);
OSErr AEPutAttributePtr(AppleEvent* theAppleEvent, AEKeyword theAEKeyword, DescType typeCode, const void* dataPtr,
                        Size dataSize);
OSErr AEPutAttributeDesc(AppleEvent* theAppleEvent, AEKeyword theAEKeyword, const AEDesc* theAEDesc);
OSErr AEGetAttributePtr(const AppleEvent* theAppleEvent, AEKeyword theAEKeyword, DescType desiredType,
                        DescType* typeCode, void* dataPtr, Size maximumSize, Size* actualSize);
OSErr AEGetAttributeDesc(const AppleEvent* theAppleEvent, AEKeyword theAEKeyword, DescType desiredType,
                         AEDesc* result);
OSErr AESizeOfAttribute(const AppleEvent* theAppleEvent, AEKeyword theAEKeyword, DescType* typeCode,
                        Size* dataSize);

// Sends by the event's address: typeApplSignature, typeProcessSerialNumber
// or typeKernelProcessID. This process (its signature, kCurrentProcess or
// its pid) is served at once on the calling thread; another process over
// its socket. kAEWaitReply fills reply (an 'aevt'/'ansr' event whose
// keyErrorNumber holds a handler's error); kAENoReply leaves it null.
// Results: noErr once delivered (a handler's error is in the reply),
// procNotFound (no such peer), errAETimeout, errAEUnknownAddressType,
// errAEUnknownSendMode (kAEQueueReply), connectionInvalid (broken transfer).
OSErr AESend(const AppleEvent* theAppleEvent, AppleEvent* reply, AESendMode sendMode, AESendPriority sendPriority,
             long timeOutInTicks, void* idleProc, void* filterProc);

// One handler per (class, id); installing again replaces it. typeWildCard
// matches any class or id (exact entries first).
OSErr AEInstallEventHandler(AEEventClass theAEEventClass, AEEventID theAEEventID, AEEventHandlerUPP handler,
                            long handlerRefcon, Boolean isSysHandler);
// errAEHandlerNotFound when no such handler is installed.
OSErr AERemoveEventHandler(AEEventClass theAEEventClass, AEEventID theAEEventID, AEEventHandlerUPP handler,
                           Boolean isSysHandler);
OSErr AEGetEventHandler(AEEventClass theAEEventClass, AEEventID theAEEventID, AEEventHandlerUPP* handler,
                        long* handlerRefcon, Boolean isSysHandler);
// Dispatches the high-level event that WaitNextEvent just handed out and
// sends its reply. errAEEventNotHandled when no handler takes it (the
// sender's reply says -1708); otherwise the handler's result.
OSErr AEProcessAppleEvent(const EventRecord* theEventRecord);

namespace vxo::ae {

// Signature-named socket "vxo-ae-SIGN.sock" (and "vxo-ae-pid-PID.sock") in
// the runtime directory; incoming events queue for the main thread's waits.
// Calling it again moves the listener to the new signature.
// noErr, or connectionInvalid (the reason goes to the system log).
OSErr ListenAs(OSType signature);
void StopListening();
// Called by a handler: once it has returned and its reply is sent, done
// runs with true when the reply reached a sender still waiting for it,
// false when nobody took it (no reply was asked for, or the sender gave
// up). Main thread; the last call of a handler counts.
void WhenReplyDelivered(std::function<void(bool)> done);
// The signature this process listens as; 0 when none.
OSType ListeningSignature();
// Queues the launch event for the first wait: 'odoc' with the files named
// after argv[0] (a list of typeUTF8Text absolute paths in keyDirectObject),
// or 'oapp' when there are none.
OSErr PostLaunchEvent(int argc, const char* const* argv);
// SIGTERM, SIGINT and SIGHUP queue the 'quit' event, which then runs as a
// peer's would (quit hooks, state files, exit). Called on the main thread
// before any other thread is made, so that every thread keeps them blocked.
OSErr QuitOnTerminationSignals();
// The first termination signal taken (0 before any): a quit it asked for
// asks nothing.
int TerminationSignal();

// Data coercion used by every typed read of descriptors and Carbon event
// parameters. Built in: identity, the integer types among themselves (when
// the value fits), integers and floats, typeBoolean, 'TEXT'/'utf8', and
// 'type'/'enum'/'keyw'. Other layers add theirs (the File Manager makes
// file specifications from paths) with InstallCoercion.
typedef bool (*CoercionProc)(DescType fromType, const void* data, size_t size, DescType toType,
                             std::vector<UInt8>* out);
void InstallCoercion(DescType fromType, DescType toType, CoercionProc proc);
bool CoerceData(DescType fromType, const void* data, size_t size, DescType toType, std::vector<UInt8>* out);

namespace detail {
// WaitNextEvent's look at the incoming queue: fills what, message, where.
bool TakeIncomingEvent(EventRecord* out);
// How the event loop hears that an event joined the queue; the Event
// Manager sets it (a program without one, such as the host plug-in,
// only sends).
extern std::atomic<void (*)()> gArrivalNotifier;
}  // namespace detail

}  // namespace vxo::ae
