// The command-key server: the table of keyboard shortcuts the user can
// reassign. Each entry binds a command id to a key (a code of the key
// table: an upper-case letter, digit, punctuation or keyboard-glyph code)
// and Carbon modifiers, names the command and performs it. Local entries
// match key-downs that reach the window manager's key hooks; global ones
// are also system-wide hot keys whose id is the entry's index. The user's
// key for a command id lives in the preferences ('keyC', 'keyM' under the
// command id). One server, gCommandKeyServer, created by
// InitCommandKeyServer. Main thread only.
#pragma once

#include "framework/KDXCarbonEventHandler.h"
#include "framework/KDXHandleBasedArray.h"
#include "framework/KDXString.h"
#include "platform/carbon/HotKeys.h"
#include "platform/core/CoreTypes.h"

typedef void (*KDXCommandKeyNameProc)(long reference, KDXString& name);
typedef void (*KDXCommandKeyActionProc)(long reference);
typedef void (*KDXCommandKeyChangeProc)(long reference, unsigned char key, long modifiers);

struct KDXCommandKeyTuple {
  UInt8 key;  // 0: no key
  SInt32 modifiers;
  UInt32 commandId;
  long reference;  // wide enough for an object pointer
  KDXCommandKeyNameProc nameProc;
  KDXCommandKeyActionProc actionProc;
  KDXCommandKeyChangeProc keyChangeProc;
  bool global;
  EventHotKeyRef hotKey;
};

// The key table, indexed by virtual key code: kind 0 character, 1 glyph;
// code 0xFE: the key cannot be assigned.
struct KDXKeyMapEntry {
  UInt16 kind;
  UInt8 code;
  UInt8 pad;
};
constexpr UInt8 kKDXNoKeyCode = 0xFE;
extern const KDXKeyMapEntry gKey2charMap[128];
// Code -> key code << 8 (the key code's place in a key event's message);
// 0xFFFFFFFF for a code without a row.
extern UInt32 gKeyCodeMap[255];
extern bool gKeyCodeMapInited;
void InitKeyCodeMap();
// The code of a virtual key code's row (0xFE out of range).
UInt8 KDXGetCharForKey(UInt32 keyCode);

extern bool gProcessKeyHooks;  // on at start
extern bool gCheckKeyHooks;    // off at start: while on, a matching key beeps and runs nothing

class KDXCommandKeyServer;

class KDXCommandKeyHotkeyHandler : public KDXHotkeyHandler {
 public:
  OSStatus HandleEvent(EventHandlerCallRef callRef, EventRef event) override;
};

class KDXCommandKeyServer {
 public:
  KDXCommandKeyServer();
  ~KDXCommandKeyServer();

  // The new entry's index.
  UInt32 AddCommandKey(UInt8 key, SInt32 modifiers, UInt32 commandId, long reference,
                       KDXCommandKeyNameProc nameProc, KDXCommandKeyActionProc actionProc,
                       KDXCommandKeyChangeProc keyChangeProc, bool global);
  UInt32 QueryNumberCommandKeys() const { return fCount; }
  void QueryNthKey(UInt32 n, UInt8& key, SInt32& modifiers);
  // "n/a" out of range or without a name callback.
  void QueryNthEntryName(UInt32 n, KDXString& name);
  bool QueryNthEntryGlobal(UInt32 n);
  UInt32 QueryNthCommandId(UInt32 n);
  void SetNthKey(UInt32 n, UInt8 key, SInt32 modifiers);
  void SetNthEntryGlobal(UInt32 n, bool global);
  void RunNthCommandKey(UInt32 n);
  void RunCommandKey(UInt32 commandId);
  void DeleteNthEntry(UInt32 n);
  void DeleteCommandKey(UInt32 commandId);

  // The key hook's match: the first entry for the event; -1 for none.
  SInt32 FindMatch(long message, short modifiers);

 private:
  KDXCommandKeyTuple Get(UInt32 n) const;
  void Put(UInt32 n, const KDXCommandKeyTuple& t) { fEntries[n] = t; }  // grows to fit
  void RegisterHotKey(UInt32 n);

  KDXHandleBasedArray<KDXCommandKeyTuple> fEntries;
  UInt32 fCount = 0;
  KDXCommandKeyHotkeyHandler* fHotkeyHandler = nullptr;
};

extern KDXCommandKeyServer* gCommandKeyServer;
// Creates the server when there is none; whether it exists.
bool InitCommandKeyServer();
// The key hook: non-zero when it consumed the key.
int CommandKeyServerKeyHook(UInt32 reference, long message, short modifiers);
// Destroys the server (tests; the program keeps it to the end).
void KDXDisposeCommandKeyServer();

// A self-registering command key. The registration's key-change call is
// made once the object is complete (CompleteRegistration, which
// KDXNewCommandKey calls), so a subclass's HandleKeyChange sees the stored
// key at registration; every later change (SetNthKey, the command keys
// window) reaches HandleKeyChange at once, however the object was made.
class KDXCommandKey {
 public:
  KDXCommandKey(UInt8 key, SInt32 modifiers, UInt32 commandId, const KDXString& name, bool global);
  virtual ~KDXCommandKey();
  virtual void QueryCommandName(KDXString& name) { name = fName; }
  virtual void HandleCommand() {}
  virtual void HandleKeyChange(unsigned char, long) {}

  static void sQueryCommandName(long reference, KDXString& name);
  static void sHandleCommand(long reference);
  static void sHandleKeyChange(long reference, unsigned char key, long modifiers);

  // Makes the registration's pending key-change call, when the stored key
  // differed from the given one. A subclass's constructor calls it last
  // (the base cannot: during its constructor the override is not yet in
  // place); calling it again does nothing.
  void CompleteRegistration();

 protected:
  KDXString fName;
  UInt32 fCommandId;

 private:
  bool fUnderConstruction = false;  // inside the constructor's registration
  bool fKeyChangePending = false;   // the registration's change waits for CompleteRegistration
  UInt8 fPendingKey = 0;
  SInt32 fPendingModifiers = 0;
};

// Builds a command key of class T and makes its pending key-change call
// once the object is complete.
template <class T, class... Args>
T* KDXNewCommandKey(Args&&... args) {
  T* key = new T(static_cast<Args&&>(args)...);
  key->CompleteRegistration();
  return key;
}
