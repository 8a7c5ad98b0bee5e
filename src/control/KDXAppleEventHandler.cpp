/*
 * Turns Apple events into virtual calls: the shared callback finds the object in the reference
 * constant and keeps the event and reply in it while HandleEvent runs. The parameter readers work
 * on that current event, so they are of use only from within HandleEvent. GetParameter reads
 * through GetParameterOfSize, which measures with SizeOfParameter before it copies.
 */
#include "control/KDXAppleEventHandler.h"

AEEventHandlerUPP KDXAppleEventHandler::sSharedCallbackUPP = nullptr;

KDXAppleEventHandler::KDXAppleEventHandler(unsigned long eventClass, unsigned long eventID)
    : fEventClass(UInt32(eventClass)), fEventID(UInt32(eventID)) {
  // Handlers may be built during static initialisation in any order; the null is a constant
  // initialiser, so it is in place before the first of them.
  if (sSharedCallbackUPP == nullptr) sSharedCallbackUPP = NewAEEventHandlerUPP(sAEEventHandlerCallback);
  fInstallStatus = AEInstallEventHandler(fEventClass, fEventID, sSharedCallbackUPP,
                                         long(reinterpret_cast<intptr_t>(this)), false);
}

// The shared UPP is not disposed of, since other handlers may still be installed with it.
KDXAppleEventHandler::~KDXAppleEventHandler() { AERemoveEventHandler(fEventClass, fEventID, sSharedCallbackUPP, false); }

// 0 is noErr, so an event whose class does not override this counts as handled.
SInt16 KDXAppleEventHandler::HandleEvent(const AEDesc*, AEDesc*) { return 0; }

OSErr KDXAppleEventHandler::sAEEventHandlerCallback(const AEDesc* event, AEDesc* reply, long handlerRefcon) {
  auto* self = reinterpret_cast<KDXAppleEventHandler*>(intptr_t(handlerRefcon));
  self->fCurrentEvent = event;
  self->fCurrentReply = reply;
  const OSErr result = self->HandleEvent(event, reply);
  self->fCurrentEvent = nullptr;
  self->fCurrentReply = nullptr;
  return result;
}

OSErr KDXAppleEventHandler::SizeOfParameter(unsigned long keyword, unsigned long type, long* size) {
  *size = 0;
  if (fCurrentEvent == nullptr) return errAEDescNotFound;
  // The size in the type asked for: coerce first, then measure.
  AEDesc desc;
  OSErr err = AEGetParamDesc(fCurrentEvent, AEKeyword(keyword), DescType(type), &desc);
  if (err != noErr) return err;
  *size = long(AEGetDescDataSize(&desc));
  AEDisposeDesc(&desc);
  return noErr;
}

OSErr KDXAppleEventHandler::GetParameterOfSize(unsigned long keyword, unsigned long type, void* buffer, long maxSize) {
  long size = 0;
  OSErr err = SizeOfParameter(keyword, type, &size);
  if (err != noErr) return err;
  if (size > maxSize) return kKDXParameterTooLarge;
  DescType actualType;
  Size actual = 0;
  err = AEGetParamPtr(fCurrentEvent, AEKeyword(keyword), DescType(type), &actualType, buffer, Size(size), &actual);
  if (err == noErr) fLastParameterSize = SInt32(actual);
  return err;
}

OSErr KDXAppleEventHandler::GetParameter(unsigned long keyword, unsigned long& value) {
  UInt32 v = 0;
  // Four bytes suit 'magn', an unsigned 32-bit integer; value is left alone on an error.
  const OSErr err = GetParameterOfSize(keyword, 'magn', &v, 4);
  if (err == noErr) value = v;
  return err;
}
