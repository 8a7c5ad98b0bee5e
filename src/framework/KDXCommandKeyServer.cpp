/*
 * Keeps a table of shortcuts and runs an entry's action callback when its key arrives, either
 * through the window manager's key hook or as a system-wide hot key. Both paths end in
 * RunNthCommandKey: the hook finds the index with FindMatch, the hot key carries it as its id. An
 * entry's index is therefore also its identity towards the system, and deletion has to renew the
 * hot keys that move. KDXCommandKey wraps an entry in an object whose address is the callbacks'
 * reference. InitKeyCodeMap must have run before a key can be matched or registered; the server's
 * constructor sees to that.
 */
#include "framework/KDXCommandKeyServer.h"

#include "framework/KDXPreferences.h"
#include "framework/TWindManager.h"
#include "platform/carbon/MacWindows.h"

namespace {

constexpr UInt32 kKeyPref = 'keyC';
constexpr UInt32 kModifiersPref = 'keyM';
constexpr SInt32 kMatchMask = 0x1B00;  // Command, Shift, Option, Control; Caps Lock ignored
constexpr UInt32 kNoKeyCode = 0xFFFFFFFFu;
constexpr OSType kHotKeySignature = 'KDXK';

// Glyph codes of the keyboard-glyph encoding.
constexpr UInt8 kGlyphNorthwestArrow = 0x66;  // Home
constexpr UInt8 kGlyphSoutheastArrow = 0x69;  // End

constexpr KDXKeyMapEntry C(char c) { return {0, UInt8(c), 0}; }
constexpr KDXKeyMapEntry G(UInt8 g) { return {1, g, 0}; }
constexpr KDXKeyMapEntry N = {0, kKDXNoKeyCode, 0};

}  // namespace

// Virtual key codes of the US keyboard, 0 to 127.
const KDXKeyMapEntry gKey2charMap[128] = {
    C('A'), C('S'), C('D'), C('F'), C('H'), C('G'), C('Z'), C('X'),  // 0
    C('C'), C('V'), N, C('B'), C('Q'), C('W'), C('E'), C('R'),     // 8
    C('Y'), C('T'), C('1'), C('2'), C('3'), C('4'), C('6'), C('5'),  // 16
    C('='), C('9'), C('7'), C('-'), C('8'), C('0'), C(']'), C('O'),  // 24
    C('U'), C('['), C('I'), C('P'), G(0x0B), C('L'), C('J'), C('\''),  // 32
    C('K'), C(';'), C('\\'), C(','), C('/'), C('N'), C('M'), C('.'),  // 40
    G(0x02), G(0x09), C('`'), G(0x17), N, N, N, N,                  // 48
    N, N, N, N, N, N, N, N,                                          // 56
    N, N, N, N, N, N, N, G(0x1C),                                    // 64
    N, N, N, N, G(0x04), N, N, N,                                    // 72
    N, N, N, N, N, N, N, N,                                          // 80
    N, N, N, N, N, N, N, N,                                          // 88
    G(0x73), G(0x74), G(0x75), G(0x71), G(0x76), G(0x77), N, G(0x79),  // 96
    N, G(0x87), N, G(0x88), N, G(0x78), N, G(0x7A),                  // 104
    N, G(0x89), G(0x67), G(kGlyphNorthwestArrow), G(0x62), G(0x0A), G(0x72), G(kGlyphSoutheastArrow),  // 112
    G(0x70), G(0x6B), G(0x6F), G(0x18), G(0x1A), G(0x10), G(0x19), N,  // 120
};

UInt32 gKeyCodeMap[255];
bool gKeyCodeMapInited = false;
bool gProcessKeyHooks = true;
bool gCheckKeyHooks = false;
KDXCommandKeyServer* gCommandKeyServer = nullptr;

// Inverts gKey2charMap: 'S' stands in row 1, so gKeyCodeMap[0x53] becomes 0x0100. Code 0 and the
// no-key code are skipped and keep kNoKeyCode. The map has 255 slots, so a lookup must first check
// that the code is below 255.
void InitKeyCodeMap() {
  for (UInt32& w : gKeyCodeMap) w = kNoKeyCode;
  for (UInt32 k = 0; k < 128; ++k) {
    const UInt8 c = gKey2charMap[k].code;
    if (c == kKDXNoKeyCode || c == 0 || gKeyCodeMap[c] != kNoKeyCode) continue;  // the lowest key code keeps a code
    gKeyCodeMap[c] = k << 8;
  }
  gKeyCodeMapInited = true;
}

UInt8 KDXGetCharForKey(UInt32 keyCode) { return keyCode < 128 ? gKey2charMap[keyCode].code : kKDXNoKeyCode; }

OSStatus KDXCommandKeyHotkeyHandler::HandleEvent(EventHandlerCallRef, EventRef event) {
  UInt8 bytes[8];
  if (GetEventParameter(event, kEventParamDirectObject, typeEventHotKeyID, nullptr, sizeof bytes, nullptr, bytes) !=
      noErr)
    return eventNotHandledErr;
  // The parameter arrives as two 4-byte fields, signature first. A foreign signature is answered
  // with eventNotHandledErr, so that the event can go on to other handlers.
  EventHotKeyID id;
  std::memcpy(&id.signature, bytes, 4);
  std::memcpy(&id.id, bytes + 4, 4);
  if (gCommandKeyServer == nullptr || id.signature != kHotKeySignature) return eventNotHandledErr;
  gCommandKeyServer->RunNthCommandKey(id.id);
  return noErr;
}

KDXCommandKeyServer::KDXCommandKeyServer() {
  // The map is filled before the hook is installed, since FindMatch compares against it.
  InitKeyCodeMap();
  gWindowServer.AddKeyHook(CommandKeyServerKeyHook, 0);
  fHotkeyHandler = new KDXCommandKeyHotkeyHandler;
}

KDXCommandKeyServer::~KDXCommandKeyServer() {
  for (UInt32 i = 0; i < fCount; ++i) {
    KDXCommandKeyTuple t = Get(i);
    if (t.hotKey) UnregisterEventHotKey(t.hotKey);
  }
  delete fHotkeyHandler;
  // The key hook and the hot key handler both test this pointer, so once it is null they decline
  // events instead of reaching a destroyed server.
  if (gCommandKeyServer == this) gCommandKeyServer = nullptr;
}

// Hands out a copy: a change to it has no effect on the table until it is written back with Put.
KDXCommandKeyTuple KDXCommandKeyServer::Get(UInt32 n) const {
  KDXCommandKeyTuple t;
  fEntries.GetElement(n, t);
  return t;
}

UInt32 KDXCommandKeyServer::AddCommandKey(UInt8 key, SInt32 modifiers, UInt32 commandId, long reference,
                                          KDXCommandKeyNameProc nameProc, KDXCommandKeyActionProc actionProc,
                                          KDXCommandKeyChangeProc keyChangeProc, bool global) {
  const UInt32 n = fCount;
  UInt8 storedKey = key;
  SInt32 storedModifiers = modifiers;
  // The key given by the caller is the default; a key stored in the preferences under this command
  // id takes its place.
  QueryPreferenceDefault(kKeyPref, storedKey, key, commandId);
  QueryPreferenceDefault(kModifiersPref, storedModifiers, modifiers, commandId);
  // The entry starts as not global even when global is asked for, because SetNthEntryGlobal
  // returns early if the flag already matches and would then register no hot key.
  Put(n, KDXCommandKeyTuple{storedKey, storedModifiers, commandId, reference, nameProc, actionProc,
                            keyChangeProc, false, nullptr});
  ++fCount;  // counted before the callback, so that it may query its own entry
  if ((storedKey != key || storedModifiers != modifiers) && keyChangeProc)
    keyChangeProc(reference, storedKey, storedModifiers);
  if (global) SetNthEntryGlobal(n, true);
  return n;
}

void KDXCommandKeyServer::QueryNthKey(UInt32 n, UInt8& key, SInt32& modifiers) {
  if (n >= fCount) return;
  const KDXCommandKeyTuple t = Get(n);
  key = t.key;
  modifiers = t.modifiers;
}

void KDXCommandKeyServer::QueryNthEntryName(UInt32 n, KDXString& name) {
  if (n >= fCount || Get(n).nameProc == nullptr) {
    name = "n/a";
    return;
  }
  const KDXCommandKeyTuple t = Get(n);
  t.nameProc(t.reference, name);
}

bool KDXCommandKeyServer::QueryNthEntryGlobal(UInt32 n) { return n < fCount && Get(n).global; }
UInt32 KDXCommandKeyServer::QueryNthCommandId(UInt32 n) { return n < fCount ? Get(n).commandId : 0; }

void KDXCommandKeyServer::SetNthKey(UInt32 n, UInt8 key, SInt32 modifiers) {
  if (n >= fCount) return;
  KDXCommandKeyTuple t = Get(n);
  t.key = key;
  t.modifiers = modifiers;
  Put(n, t);
  UpdatePreference(kKeyPref, key, t.commandId);
  UpdatePreference(kModifiersPref, modifiers, t.commandId);
  if (t.keyChangeProc) t.keyChangeProc(t.reference, key, modifiers);
  // A hot key is registered for a fixed key and modifiers, so a global entry is switched off and
  // on to register the new ones. The entry is read afresh because the callback above may have
  // changed it.
  if (Get(n).global) {
    SetNthEntryGlobal(n, false);
    SetNthEntryGlobal(n, true);
  }
}

void KDXCommandKeyServer::RegisterHotKey(UInt32 n) {
  KDXCommandKeyTuple t = Get(n);
  // The map holds the key code shifted left by 8, so 'S' gives 0x0100 >> 8 = 1. An entry with key
  // 0 finds kNoKeyCode and gets no hot key, though it stays marked global.
  const UInt32 keyCode = t.key < 255 && gKeyCodeMap[t.key] != kNoKeyCode ? gKeyCodeMap[t.key] >> 8 : kNoKeyCode;
  EventHotKeyRef ref = nullptr;
  // A refused registration is not reported: the key then works only while
  // the application gets key events.
  if (keyCode != kNoKeyCode &&
      RegisterEventHotKey(keyCode, UInt32(t.modifiers), EventHotKeyID{kHotKeySignature, n},
                          GetApplicationEventTarget(), 0, &ref) != noErr)
    ref = nullptr;
  t.hotKey = ref;
  Put(n, t);
}

void KDXCommandKeyServer::SetNthEntryGlobal(UInt32 n, bool global) {
  if (n >= fCount) return;
  KDXCommandKeyTuple t = Get(n);
  // Stops a second registration, which would overwrite the reference to the first and leave it
  // impossible to unregister.
  if (t.global == global) return;
  t.global = global;
  Put(n, t);
  if (global) {
    RegisterHotKey(n);
  } else if (t.hotKey) {
    UnregisterEventHotKey(t.hotKey);
    t.hotKey = nullptr;
    Put(n, t);
  }
}

void KDXCommandKeyServer::RunNthCommandKey(UInt32 n) {
  if (n >= fCount) return;
  // The callback and its reference come from a copy, so the action may change or delete the entry
  // while it runs.
  const KDXCommandKeyTuple t = Get(n);
  if (t.actionProc) t.actionProc(t.reference);
}

void KDXCommandKeyServer::RunCommandKey(UInt32 commandId) {
  for (UInt32 i = 0; i < fCount; ++i)
    if (Get(i).commandId == commandId) return RunNthCommandKey(i);
}

// Closes the gap by moving the later entries down one place. Deleting 1 of 4 entries at index 1
// moves 2 to 1 and 3 to 2, leaves fCount at 3, and registers the moved global entries again with
// ids 1 and 2.
void KDXCommandKeyServer::DeleteNthEntry(UInt32 n) {
  if (n >= fCount) return;
  if (EventHotKeyRef ref = Get(n).hotKey) UnregisterEventHotKey(ref);
  // Later global entries give up their hot keys before moving, so that
  // each can be registered again under its new index.
  for (UInt32 i = n + 1; i < fCount; ++i) {
    KDXCommandKeyTuple t = Get(i);
    if (t.hotKey) UnregisterEventHotKey(t.hotKey);
    t.hotKey = nullptr;
    Put(i - 1, t);
  }
  --fCount;
  fEntries.Resize(fCount);
  for (UInt32 i = n; i < fCount; ++i)
    if (Get(i).global) RegisterHotKey(i);
}

void KDXCommandKeyServer::DeleteCommandKey(UInt32 commandId) {
  for (UInt32 i = 0; i < fCount; ++i)
    if (Get(i).commandId == commandId) return DeleteNthEntry(i);
}

SInt32 KDXCommandKeyServer::FindMatch(long message, short modifiers) {
  // The key code is left in its place in the message, which is the form the map uses: 0x0173
  // becomes 0x0100 and matches an entry for 'S'. A code without a row holds 0xFFFFFFFF, which the
  // masked value can't equal.
  const UInt32 keyCode = UInt32(message) & 0xFF00;
  for (UInt32 i = 0; i < fCount; ++i) {
    const KDXCommandKeyTuple t = Get(i);
    if (t.key == 0 || (t.modifiers & kMatchMask) != (SInt32(UInt16(modifiers)) & kMatchMask)) continue;
    if (t.key < 255 && gKeyCodeMap[t.key] == keyCode) return SInt32(i);
  }
  return -1;
}

int CommandKeyServerKeyHook(UInt32, long message, short modifiers) {
  if (gCommandKeyServer == nullptr || (!gProcessKeyHooks && !gCheckKeyHooks)) return 0;
  const SInt32 n = gCommandKeyServer->FindMatch(message, modifiers);
  if (n < 0) return 0;
  // Checking comes before processing: with gCheckKeyHooks on, a match beeps and is consumed even
  // if gProcessKeyHooks is on as well. With both off the hook has already let the key pass.
  if (gCheckKeyHooks) {
    SysBeep(30);  // the combination is taken
    return 1;
  }
  gCommandKeyServer->RunNthCommandKey(UInt32(n));
  return 1;
}

bool InitCommandKeyServer() {
  if (gCommandKeyServer == nullptr) gCommandKeyServer = new KDXCommandKeyServer;
  return true;
}

void KDXDisposeCommandKeyServer() { delete gCommandKeyServer; }

// ---- KDXCommandKey

KDXCommandKey::KDXCommandKey(UInt8 key, SInt32 modifiers, UInt32 commandId, const KDXString& name, bool global)
    : fName(name), fCommandId(commandId) {
  // The name and id are set first, so that a name query during the
  // registration answers; the registration's key-change call waits for
  // CompleteRegistration (the override is not in place yet).
  fUnderConstruction = true;
  // Preset to the given key, so that the comparison after the registration finds a difference only
  // if sHandleKeyChange has stored another one. Given 'S' with 'D' in the preferences, fPendingKey
  // ends as 'D' and the change is pending.
  fPendingKey = key;
  fPendingModifiers = modifiers;
  if (gCommandKeyServer)
    gCommandKeyServer->AddCommandKey(key, modifiers, commandId, long(reinterpret_cast<intptr_t>(this)),
                                     sQueryCommandName, sHandleCommand, sHandleKeyChange, global);
  fUnderConstruction = false;
  fKeyChangePending = fPendingKey != key || fPendingModifiers != modifiers;
}

KDXCommandKey::~KDXCommandKey() {
  // The table holds this object's address as reference, so the entry must go before the object
  // does. It is found by command id, and the first match is removed, so ids need to be unique.
  if (gCommandKeyServer) gCommandKeyServer->DeleteCommandKey(fCommandId);
}

void KDXCommandKey::CompleteRegistration() {
  if (!fKeyChangePending) return;
  // Cleared before the call, so that a HandleKeyChange which comes back here does not run a second
  // time.
  fKeyChangePending = false;
  HandleKeyChange(fPendingKey, fPendingModifiers);
}

namespace {
KDXCommandKey* Of(long reference) { return reinterpret_cast<KDXCommandKey*>(intptr_t(reference)); }
}  // namespace

void KDXCommandKey::sQueryCommandName(long reference, KDXString& name) { Of(reference)->QueryCommandName(name); }
void KDXCommandKey::sHandleCommand(long reference) { Of(reference)->HandleCommand(); }
void KDXCommandKey::sHandleKeyChange(long reference, unsigned char key, long modifiers) {
  KDXCommandKey* k = Of(reference);
  if (k->fUnderConstruction) {  // the registration's own change: kept for CompleteRegistration
    k->fPendingKey = key;
    k->fPendingModifiers = SInt32(modifiers);
    return;
  }
  // A later change is heard at once and supersedes a registration change
  // still waiting, which would otherwise bring the old key back.
  k->fKeyChangePending = false;
  k->HandleKeyChange(key, modifiers);
}
