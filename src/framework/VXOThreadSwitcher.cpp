/*
 * Runs a message at once when its sender is on the home thread, and otherwise packs it into a
 * Carbon event for the main queue. Each switcher listens on the application target for a single
 * event kind, its own instance number. The callback checks the name, unpacks the event and calls
 * the virtual HandleMessage. The copied bytes belong to the event until the callback takes them
 * over, so one side or the other releases them.
 */
#include "framework/VXOThreadSwitcher.h"

#include <cstring>

#include "platform/cf/CFData.h"

namespace {

// strcmp needs a real pointer, so a string without storage compares as an empty one.
const char* TextOf(const KDXString& s) { return s.GetStorage() != nullptr ? s.GetStorage() : ""; }

// Lends the reference without retaining it. Null means that the parameter is missing or that it
// holds null.
CFDataRef DataOf(EventRef event) {
  CFDataRef data = nullptr;
  if (GetEventParameter(event, kVXOThreadSwitcherDataParam, kVXOThreadSwitcherDataType, nullptr, sizeof data,
                        nullptr, &data) != noErr)
    return nullptr;
  return data;
}

// The event owns its copy of the bytes until a handler takes it; one that no
// switcher took (its switcher gone, a name that matched nobody, a failed
// posting) frees it here as the event goes.
void FreeUntakenData(EventRef event, void*) {
  if (CFDataRef data = DataOf(event)) CFRelease(data);
}

}  // namespace

SInt32 VXOThreadSwitcher::mInstanceCount = 0;

VXOThreadSwitcher::VXOThreadSwitcher(const KDXString& name)
    : fHomeThread(pthread_self()), fName(name), fInstanceNumber(mInstanceCount++) {
  const EventTypeSpec type = {kVXOThreadSwitcherEventClass, UInt32(fInstanceNumber)};
  InstallEventHandler(GetApplicationEventTarget(), NewEventHandlerUPP(VXOThreadSwitcherCarbonCallBack), 1, &type,
                      this, &fHandler);
}

VXOThreadSwitcher::~VXOThreadSwitcher() {
  if (fHandler != nullptr) RemoveEventHandler(fHandler);
}

void VXOThreadSwitcher::HandleMessage(long, long, const void*) {}

long VXOThreadSwitcher::SendMessage(long message, long length, const void* bytes) {
  if (pthread_equal(pthread_self(), fHomeThread)) {
    HandleMessage(message, length, bytes);
    return 0;
  }
  EventRef event = nullptr;
  OSStatus err = CreateEvent(nullptr, kVXOThreadSwitcherEventClass, UInt32(fInstanceNumber), 0,
                             kEventAttributeUserEvent, &event);
  if (err != noErr) return err;
  CFDataRef data = nullptr;
  // With length 0 or null bytes nothing is copied, and the callback then passes length 0 whatever
  // the caller gave.
  if (length > 0 && bytes != nullptr) data = CFDataCreate(nullptr, static_cast<const UInt8*>(bytes), length);
  const SInt32 number = SInt32(message);
  // The event carries the address of fName, not a copy. Only a handler for this instance number
  // reads it, and the destructor removes that handler.
  const KDXString* name = &fName;
  SetEventParameter(event, kVXOThreadSwitcherDataParam, kVXOThreadSwitcherDataType, sizeof data, &data);
  // Set before posting, so that a failed posting also frees the copy.
  vxo::carbon::SetEventDisposeProc(event, FreeUntakenData, nullptr);
  SetEventParameter(event, kVXOThreadSwitcherMessageParam, typeSInt32, sizeof number, &number);
  SetEventParameter(event, kVXOThreadSwitcherNameParam, kVXOThreadSwitcherNameType, sizeof name, &name);
  err = PostEventToQueue(GetMainEventQueue(), event, kEventPriorityHigh);
  // Drops the creator's reference; a posted event lives on through the queue's own.
  ReleaseEvent(event);
  return err;
}

OSStatus VXOThreadSwitcher::VXOThreadSwitcherCarbonCallBack(EventHandlerCallRef, EventRef event, void* userData) {
  auto* self = static_cast<VXOThreadSwitcher*>(userData);
  const KDXString* name = nullptr;
  if (self == nullptr ||
      GetEventParameter(event, kVXOThreadSwitcherNameParam, kVXOThreadSwitcherNameType, nullptr, sizeof name,
                        nullptr, &name) != noErr ||
      name == nullptr || std::strcmp(TextOf(*name), TextOf(self->fName)) != 0)
    return eventNotHandledErr;
  CFDataRef data = DataOf(event);
  SInt32 message = 0;
  GetEventParameter(event, kVXOThreadSwitcherMessageParam, typeSInt32, nullptr, sizeof message, nullptr, &message);
  if (data != nullptr) {
    // Taken: the event no longer frees it.
    const CFDataRef none = nullptr;
    SetEventParameter(event, kVXOThreadSwitcherDataParam, kVXOThreadSwitcherDataType, sizeof none, &none);
    self->HandleMessage(message, long(CFDataGetLength(data)), CFDataGetBytePtr(data));
    // Released only after HandleMessage returns, because its byte pointer points into data.
    CFRelease(data);
  } else {
    self->HandleMessage(message, 0, nullptr);
  }
  return noErr;
}
