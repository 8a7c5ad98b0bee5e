// The one way another thread hands work to the main thread. A subclass gives
// HandleMessage its meaning; SendMessage called on the switcher's home
// thread (the one that built it) runs HandleMessage at once with the
// caller's own bytes; from any other thread it posts a hand-off event (class
// 'QVts', kind = the instance number, high priority) carrying a copy of the
// bytes, and HandleMessage runs on the main thread when the event loop
// serves posted events, in posting order among messages of one thread.
// Construct and destroy on the main thread; SendMessage on any thread.
#pragma once

#include <pthread.h>

#include "framework/KDXString.h"
#include "platform/carbon/CarbonEvents.h"

constexpr UInt32 kVXOThreadSwitcherEventClass = 'QVts';
// The hand-off event's parameters: message number ('long', 4 bytes), the
// copied bytes (a CFDataRef or null, always present) and the address of
// the sending switcher's name.
constexpr EventParamName kVXOThreadSwitcherMessageParam = 'MSGD';
constexpr EventParamName kVXOThreadSwitcherDataParam = 'DATA';
constexpr EventParamName kVXOThreadSwitcherNameParam = 'name';
constexpr EventParamType kVXOThreadSwitcherDataType = 'CFDR';
constexpr EventParamType kVXOThreadSwitcherNameType = 'KDXS';

class VXOThreadSwitcher {
 public:
  // Copies the name (every instance of a subclass passes the same one),
  // takes the next instance number and installs the handler at once.
  explicit VXOThreadSwitcher(const KDXString& name);
  // One message's work; the bytes are valid only during the call. Posted
  // messages without bytes arrive as length 0 and null.
  virtual void HandleMessage(long message, long length, const void* bytes);
  // Removes the handler: events of this switcher still queued are dropped
  // (their bytes freed) by nobody's handler.
  virtual ~VXOThreadSwitcher();
  VXOThreadSwitcher(const VXOThreadSwitcher&) = delete;
  VXOThreadSwitcher& operator=(const VXOThreadSwitcher&) = delete;

  // Home thread: HandleMessage's own effect, 0. Elsewhere: the posting's
  // status (0 when posted); the caller's buffer is free on return.
  long SendMessage(long message, long length, const void* bytes);

  // The installed handler (main thread): -9874 for an event not named
  // after this switcher, else handles it and answers 0.
  static OSStatus VXOThreadSwitcherCarbonCallBack(EventHandlerCallRef callRef, EventRef event, void* userData);

  SInt32 QueryInstanceNumber() const { return fInstanceNumber; }
  const KDXString& QueryName() const { return fName; }

 private:
  // Counts every switcher the process made; numbers are never reused.
  // Main thread only.
  static SInt32 mInstanceCount;

  pthread_t fHomeThread;
  KDXString fName;
  EventHandlerRef fHandler = nullptr;
  SInt32 fInstanceNumber;
};
