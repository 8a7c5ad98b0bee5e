// The base of the console's Apple-event handler objects: a static object
// per event whose construction (during static initialisation) installs one
// shared routine for its class and id, with itself as the reference; the
// routine hands each event to the object's HandleEvent. Destruction
// removes the handler. Main thread (installation also before main).
#pragma once

#include "platform/carbon/AppleEvents.h"

// GetParameterOfSize: the parameter is larger than the buffer given; the
// buffer is left unread.
enum : OSErr { kKDXParameterTooLarge = -1741 };

class KDXAppleEventHandler {
 public:
  KDXAppleEventHandler(unsigned long eventClass, unsigned long eventID);
  virtual ~KDXAppleEventHandler();
  KDXAppleEventHandler(const KDXAppleEventHandler&) = delete;
  KDXAppleEventHandler& operator=(const KDXAppleEventHandler&) = delete;

  virtual SInt16 HandleEvent(const AEDesc* event, AEDesc* reply);

  static OSErr sAEEventHandlerCallback(const AEDesc* event, AEDesc* reply, long handlerRefcon);

  OSErr QueryInstallStatus() const { return fInstallStatus; }
  // The size in bytes of the last parameter read with GetParameterOfSize.
  SInt32 QueryLastParameterSize() const { return fLastParameterSize; }

 protected:
  // Reads parameter keyword of the current event, coerced to type, into
  // buffer when its size in that type is at most maxSize; the size is then
  // the last parameter size. errAEDescNotFound when missing, a coercion
  // error when it cannot be had in type, kKDXParameterTooLarge when larger.
  OSErr GetParameterOfSize(unsigned long keyword, unsigned long type, void* buffer, long maxSize);
  OSErr GetParameter(unsigned long keyword, unsigned long& value);
  // The size of the parameter in type without reading it; an error as above.
  OSErr SizeOfParameter(unsigned long keyword, unsigned long type, long* size);

  const AEDesc* fCurrentEvent = nullptr;
  AEDesc* fCurrentReply = nullptr;

 private:
  OSErr fInstallStatus;
  UInt32 fEventClass;
  UInt32 fEventID;
  SInt32 fLastParameterSize = 0;
  static AEEventHandlerUPP sSharedCallbackUPP;
};
