/*
 * Opens a small window with one edit field over a rectangle and runs an event loop inside the
 * constructor, so the caller gets back a finished entry. Key handling, the field's key filter and
 * the parent's click handler do not close anything themselves: they set fDone and its companion
 * flags, which the loop tests. After the loop the text is fetched, cut to size, offered to the
 * validator and copied into the caller's buffer, unless the entry was cancelled. The window is
 * then hidden, and the flags stay readable until the object is destroyed.
 */
#include "widgets/KDXPopupEntry.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>

#include "framework/GiveApplicationTime.h"
#include "framework/KDXGeometry.h"
#include "framework/KDXStartupGlobals.h"
#include "framework/TWindManager.h"
#include "platform/carbon/Cursors.h"
#include "platform/carbon/Dialogs.h"
#include "platform/carbon/Events.h"
#include "platform/carbon/Processes.h"
#include "platform/carbon/QuickDraw.h"
#include "platform/cf/CFString.h"

namespace {

// A single slot for the whole program: setting an observer replaces the previous one, and null
// turns the calls off.
void (*sObserver)(const KDXRect&, const char*, void*) = nullptr;
void* sObserverData = nullptr;

constexpr OSType kEntryPropertyCreator = 'KDXp';
constexpr OSType kEntryPropertyTag = 'entr';

// Key codes name keys, not characters, and are compared with the key code part of an event.
enum : SInt16 {
  kKeyReturn = 36,
  kKeyTab = 48,
  kKeyDelete = 51,
  kKeyEnter = 52,
  kKeyEscape = 53,
  kKeyPeriod = 47,
  kKeyKeypadEnter = 76,
  kKeyForwardDelete = 117,
  kKeyLeft = 123,
  kKeyUp = 126,
};

// The key filter is a static function that is handed just the control; this property leads it back
// to the entry. Null when the control carries no such property.
KDXPopupEntry* EntryOf(ControlRef control) {
  KDXPopupEntry* entry = nullptr;
  UInt32 actual = 0;
  if (GetControlProperty(control, kEntryPropertyCreator, kEntryPropertyTag, sizeof entry, &actual, &entry) != noErr)
    return nullptr;
  return entry;
}

}  // namespace

void KDXSetPopupEntryObserver(void (*observer)(const KDXRect&, const char*, void*), void* data) {
  sObserver = observer;
  sObserverData = data;
}

// ---- KDXPopupMouseClickHandler

KDXPopupMouseClickHandler::KDXPopupMouseClickHandler(TWind* parent, KDXPopupEntry* entry)
    : KDXWindowGenericEventHandler(parent, kEventClassMouse, 1), fEntry(entry) {}

// The click ends the entry but is not consumed: eventNotHandledErr lets it go on to the parent
// window as usual.
OSStatus KDXPopupMouseClickHandler::HandleEvent(EventHandlerCallRef, EventRef) {
  fEntry->UserClickedOut();
  fClicked = true;
  return eventNotHandledErr;
}

// ---- KDXPopupEntry

KDXPopupEntry::KDXPopupEntry(const KDXRect& bounds, char* text, int (*keyFilter)(unsigned char, void*),
                             int (*validator)(char*, void*), void* reference, TWind* parent, size_t bufferSize)
    : fKeyFilter(keyFilter), fValidator(validator), fReference(reference), fParent(parent) {
  // The bounds are local to the current port, while a window is placed in global coordinates, so
  // the caller must have the right port set.
  KDXPoint topLeft(bounds.left, bounds.top), bottomRight(bounds.right, bounds.bottom);
  KDXLocalToGlobal(topLeft);
  KDXLocalToGlobal(bottomRight);
  const Rect r{SInt16(topLeft.v), SInt16(topLeft.h), SInt16(bottomRight.v), SInt16(bottomRight.h)};
  if (sObserver != nullptr && text != nullptr)
    sObserver(KDXRect(topLeft.v, topLeft.h, bottomRight.h, bottomRight.v), text, sObserverData);

  SInt16 family = 0;
  {
    // GetFNum takes a Pascal string: a length byte, then at most 255 characters.
    unsigned char name[256];
    const size_t n = std::min<size_t>(std::strlen(gStandardGUIFontName), 255);
    name[0] = UInt8(n);
    std::memcpy(name + 1, gStandardGUIFontName, n);
    GetFNum(name, &family);
  }

  ProcessSerialNumber current{}, front{};
  // Starting from true means that a failed GetFrontProcess counts as being in front: nothing is
  // switched now, and nothing is switched back at the end.
  Boolean isFront = true;
  GetCurrentProcess(&current);
  if (GetFrontProcess(&front) == noErr) SameProcess(&current, &front, &isFront);
  const bool changedFront = !isFront;
  if (changedFront) SetFrontProcess(&current);

  static const unsigned char kTitle[] = {5, 'P', 'o', 'p', 'u', 'p'};
  NewWindow(r, 1, 0, 0, kTitle, altDBoxProc, kKDXInFront);

  // Parent and entry share a group so that they layer, move and activate together. Without a
  // parent window there is no click handler either, and a click outside does not end the entry
  // through it.
  if (fParent != nullptr && fParent->GetWindowRef() != nullptr && fWindPtr != nullptr &&
      CreateWindowGroup(kWindowGroupAttrSelectAsLayer | kWindowGroupAttrMoveTogether |
                            kWindowGroupAttrLayerTogether | kWindowGroupAttrSharedActivation,
                        &fGroup) == noErr) {
    // The level is read before the parent changes groups; afterwards its group would be the new
    // one, and the old level would be lost.
    CGWindowLevel level = 0;
    GetWindowGroupLevel(GetWindowGroup(fParent->GetWindowRef()), &level);
    SetWindowGroupLevel(fGroup, level);
    SetWindowGroup(fWindPtr, fGroup);
    SetWindowGroup(fParent->GetWindowRef(), fGroup);
    SetWindowGroupOwner(fGroup, fParent->GetWindowRef());
    ChangeWindowAttributes(fWindPtr, kWindowNoShadowAttribute, 0);
    fClickHandler = new KDXPopupMouseClickHandler(fParent, this);
  }

  // The readout's own text: UTF-8 as the console writes its texts, Mac
  // Roman for bytes that are not.
  CFStringRef initial = text != nullptr ? CFStringCreateWithCString(nullptr, text, kCFStringEncodingUTF8) : nullptr;
  if (initial == nullptr && text != nullptr) initial = CFStringCreateWithCString(nullptr, text, kCFStringEncodingMacRoman);
  if (initial == nullptr || fWindPtr == nullptr) {
    std::printf("Invalid Text\n");
  } else {
    // In the window's own coordinates, 2 pixels in from each edge: a window 60 wide and 20 high
    // gets a field from 2 to 58 across and 2 to 18 down.
    const Rect field{2, 2, SInt16(r.bottom - r.top - 2), SInt16(r.right - r.left - 2)};
    if (CreateControlOfKind(fWindPtr, &field, kControlKindEditUnicodeText, &fTextField) != noErr) fTextField = nullptr;
  }
  if (fTextField != nullptr) {
    ControlFontStyleRec style{};
    style.flags = kControlUseFontMask | kControlUseSizeMask;
    style.font = family;
    style.size = gStandardGUIFontSize;
    SetControlData(fTextField, kControlEntireControl, kControlFontStyleTag, sizeof style, &style);
    SetControlData(fTextField, kControlEntireControl, kControlEditTextCFStringTag, sizeof initial, &initial);
    const Boolean singleLine = true;
    SetControlData(fTextField, kControlEntireControl, kControlEditTextSingleLineTag, sizeof singleLine, &singleLine);
    // Stored before the key filter is installed, so the filter can find its entry from the first
    // key on.
    KDXPopupEntry* self = this;
    SetControlProperty(fTextField, kEntryPropertyCreator, kEntryPropertyTag, sizeof self, &self);
    ControlKeyFilterUPP filter = NewControlKeyFilterUPP(KDXPopupEntryKeyFilterProc);
    SetControlData(fTextField, kControlEntireControl, kControlEditTextKeyFilterTag, sizeof filter, &filter);
    SetKeyboardFocus(fWindPtr, fTextField, kControlFocusNextPart);
    // The end lies far beyond a short text and so selects all of it: the first character typed
    // replaces what was offered.
    ControlEditTextSelectionRec all{0, 32767};
    SetControlData(fTextField, kControlEntireControl, kControlEditTextSelectionTag, sizeof all, &all);
    gWindowServer.SetFocusedWindow(this);
    ShowWindow(fWindPtr);
    // The field draws its text moved to show the end of the selection; it
    // keeps no undo history of its own to clear.
    Draw1Control(fTextField);

    // One tick at most per wait: the loop serves every other window, timer
    // and idle task without spinning. Every key that has arrived is taken
    // before the next wait (typing is not paced by the ticks). A quit that
    // the program accepts ends the entry as cancelled.
    while (!fDone) {
      gWindowServer.SetFocusedWindow(this);
      EventRecord event;
      EventMask mask = everyEvent;
      // The first wait takes any event. After a key the mask narrows to keys and the wait drops to
      // zero, until none is queued; any other event leaves this inner loop, so idle work gets its
      // turn. The focus is set again after each event because handling one may have moved it.
      for (UInt32 sleep = 1; !fDone && WaitNextEvent(mask, &event, sleep, nullptr); sleep = 0) {
        gWindowServer.HandleEvent(event);
        gWindowServer.SetFocusedWindow(this);
        if (event.what != keyDown && event.what != autoKey && event.what != keyUp) break;
        mask = EventMask(keyDownMask | autoKeyMask | keyUpMask);
      }
      if (vxo::carbon::ModalQuitAccepted()) fDone = fCancelled = true;
      if (!fDone) GiveApplicationTime();
    }

    // A cancelled entry leaves the caller's text as it was. The test of bufferSize also keeps
    // bufferSize - 1 below from wrapping round.
    if (!fCancelled && text != nullptr && bufferSize > 0) {
      CFStringRef typed = nullptr;
      Size actual = 0;
      std::string result;
      if (GetControlData(fTextField, kControlEntireControl, kControlEditTextCFStringTag, sizeof typed, &typed,
                         &actual) == noErr &&
          typed != nullptr) {
        // The first characters only, each one byte: a text of any length
        // comes back cut, never empty; one without a Mac Roman form is '?'.
        UInt8 buffer[kMaxCharacters];
        CFIndex used = 0;
        // Mac Roman takes one byte per character, so the limit on n also keeps the bytes within
        // buffer.
        const CFIndex n = std::min<CFIndex>(CFStringGetLength(typed), CFIndex(kMaxCharacters));
        CFStringGetBytes(typed, CFRange{0, n}, kCFStringEncodingMacRoman, '?', false, buffer, sizeof buffer, &used);
        result.assign(reinterpret_cast<const char*>(buffer), size_t(used));
        CFRelease(typed);
      }
      // The validator sees at most what the caller's buffer can take.
      result.resize(std::min({result.size(), kMaxCharacters, bufferSize - 1}));
      // The validator gets a copy that it may rewrite in place, and a refusal leaves the caller's
      // text alone. If it turns "12 dB" into "12", strlen gives 2 and just those characters are
      // copied; the result's size bounds the copy in any case.
      std::string offered = result;
      if (fValidator == nullptr || fValidator(offered.data(), fReference) != 0) {
        const size_t n = std::min(std::strlen(offered.c_str()), result.size());
        std::memcpy(text, offered.c_str(), n);
        text[n] = '\0';
      }
    }
  }
  if (initial != nullptr) CFRelease(initial);

  if (fGroup != nullptr) {
    ReleaseWindowGroup(fGroup);
    fGroup = nullptr;
  }
  // From here on, clicks in the parent no longer reach this entry.
  delete fClickHandler;
  fClickHandler = nullptr;
  if (fWindPtr != nullptr) HideWindow(fWindPtr);
  if (changedFront) SetFrontProcess(&front);
}

// The field goes before the base class is torn down; it is null when none could be created.
KDXPopupEntry::~KDXPopupEntry() {
  if (fTextField != nullptr) DisposeControl(fTextField);
  fTextField = nullptr;
}

// Ends the entry without cancelling it, so what was typed before the click is still delivered. The
// point is the mouse position in global coordinates.
int KDXPopupEntry::UserClickedOut() {
  fDone = true;
  fClickedOut = true;
  GetGlobalMouse(&fClickPoint);
  return 0;
}

void KDXPopupEntry::Idle() {
  if (Setup()) Restore();
}

// Answers 0 when Setup fails or for Command and Control combinations not taken here. Once Setup
// has succeeded, all branches run on to the one Restore at the end.
int KDXPopupEntry::HandleKeyDown(long message, short modifiers) {
  ObscureCursor();
  if (!Setup()) return 0;
  // The message packs the key code above the character: 0x240D gives 0x24, which is 36, the Return
  // key.
  const SInt16 keyCode = SInt16((message & keyCodeMask) >> kKeyCodeShift);
  int handled = 1;
  if (keyCode == kKeyEscape || (keyCode == kKeyPeriod && (modifiers & cmdKey))) {
    fDone = fCancelled = true;
  } else if (keyCode == kKeyTab) {
    // Tab ends the entry as Return does, with the text applied; the flags tell the caller that it
    // was a Tab, and whether Shift was held.
    fDone = fDidTab = true;
    fShiftTab = (modifiers & shiftKey) != 0;
  } else if (keyCode == kKeyReturn || keyCode == kKeyEnter || keyCode == kKeyKeypadEnter) {
    fDone = true;
  } else if (fTextField != nullptr && !(modifiers & (cmdKey | controlKey))) {
    // Other keys go to the field, as the focused control gets them.
    handled = HandleControlKey(fTextField, keyCode, SInt16(message & charCodeMask), EventModifiers(modifiers)) != 0;
    if (!handled) handled = 1;  // typed into the field, or blocked by its filter
  } else {
    handled = 0;
  }
  Restore();
  return handled;
}

// A click inside goes to the control under it and does not end the entry. The point must be local
// to the window, as FindControl expects.
short KDXPopupEntry::HandleHitTest(const KDXPoint& local) {
  if (!Setup()) return 1;
  ControlRef control = nullptr;
  const Point p{SInt16(local.v), SInt16(local.h)};
  if (FindControl(p, fWindPtr, &control) != 0 && control != nullptr)
    HandleControlClick(control, p, EventModifiers(GetCurrentKeyModifiers()), nullptr);
  Restore();
  return 1;
}

ControlKeyFilterResult KDXPopupEntry::KDXPopupEntryKeyFilterProc(ControlRef control, SInt16* keyCode,
                                                                 SInt16* charCode, EventModifiers*) {
  // Editing keys are let through by key code before the caller's filter is asked, so a filter that
  // takes digits alone cannot block deleting or moving. The two codes after kKeyLeft are the right
  // and down arrows.
  switch (*keyCode) {
    case kKeyDelete:
    case kKeyEscape:
    case kKeyForwardDelete:
    case kKeyLeft:
    case kKeyLeft + 1:
    case kKeyLeft + 2:
    case kKeyUp:
      return kControlKeyFilterPassKey;
    case kKeyReturn:
    case kKeyEnter:
    case kKeyKeypadEnter:
      if (KDXPopupEntry* entry = EntryOf(control)) entry->fDone = true;
      return kControlKeyFilterBlockKey;
    default:
      break;
  }
  // Narrowed to an unsigned byte, so characters above 127 reach the filter as 128 to 255 and not
  // as negative numbers.
  const unsigned char c = UInt8(*charCode);
  if (c == 8) return kControlKeyFilterPassKey;
  KDXPopupEntry* entry = EntryOf(control);
  if (entry == nullptr || entry->fKeyFilter == nullptr) return kControlKeyFilterPassKey;
  return entry->fKeyFilter(c, entry->fReference) != 0 ? kControlKeyFilterPassKey : kControlKeyFilterBlockKey;
}
