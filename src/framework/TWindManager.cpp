/*
 * Keeps the program's windows in two circular lists, floaters and documents, whose heads are the
 * front windows, and turns classic event records into calls on them. Windows enter through
 * NewWindow and LinkNew and leave through RemoveFromList, which also clears them from the focus
 * history and the enumeration cursor. List order and platform stacking are changed together, so
 * fronting should go through the methods here and not straight to the platform. HandleEvent splits
 * out key and mouse presses: keys try the menus, then the focused window, then the key hooks,
 * while clicks are sorted by window part. Focus moves through SetFocusedWindow, and its history
 * decides who gets the keyboard back.
 */
#include "framework/TWindManager.h"

#include <algorithm>
#include <vector>

#include "framework/KDXDebug.h"
#include "framework/KDXSheet.h"
#include "framework/TMenuManager.h"
#include "framework/TWind.h"
#include "platform/carbon/AppleEvents.h"
#include "platform/carbon/CarbonEvents.h"
#include "platform/carbon/Dialogs.h"
#include "platform/carbon/Nib.h"

TWindManager gWindowServer;
// Time of the last user event in ticks, sixtieths of a second; HandleEvent sets it before it
// dispatches anything.
double gLastEventTicks = 0;
// Non-zero makes a click in any TWind bring it to the front, whatever its own
// AllClicksBringToFront answers.
int gAllClicksBringToFront = 0;
// Zero stops a resume event from handing the front to the host process in floating app mode.
int gShouldSwitchToHost = 1;
TWindManagerMenuHooks gMenuHooks;
void (*gTWindPlacementHook)(TWind*) = nullptr;

namespace {

constexpr short kBeepDuration = 30;
// Grow limits used where a window's QueryMinimumDimensions and QueryMaximumDimensions leave the
// values as they were.
constexpr SInt16 kDefaultMinimumSize = 16;
constexpr SInt16 kDefaultMaximumSize = 32766;

void AdjustMenus() {
  if (gMenuHooks.adjustMenus) gMenuHooks.adjustMenus();
}

// handleMenu alone stands for the menu manager; the other hooks are tested one by one where they
// are called.
bool HaveMenuManager() { return gMenuHooks.handleMenu != nullptr; }

// Walks a circular layer from its head: f(window) for each, front to back.
template <class F>
void ForEachIn(TWind* head, F f) {
  if (head == nullptr) return;
  TWind* w = head;
  do {
    // Read before f runs, so that f may unlink w. The walk ends on coming back to head, so f must
    // not unlink the head while other windows follow it.
    TWind* next = w->NextWindowInLayer(0);
    f(w);
    w = next;
  } while (w != nullptr && w != head);
}

}  // namespace

TWindManager::TWindManager() : fKeyHooks(0) {}

TWindManager::~TWindManager() { DeleteAll(); }

// The order of the tests matters: validity first, since the platform calls need a live window,
// then the kind, since only then is the reference constant known to be a TWind pointer that can be
// read for its tag.
TWind* TWindManager::OwnWindow(WindowRef window) {
  if (window == nullptr || !IsValidWindowPtr(window) || GetWindowKind(window) != kKDXWindowKind) return nullptr;
  TWind* w = reinterpret_cast<TWind*>(GetWRefCon(window));
  if (w == nullptr || w->fTag != kTWindTag) return nullptr;
  return w;
}

// Puts wind in front of the whole ring. With A, B in the ring and C new, C goes between B and A
// and becomes the head, giving C, A, B. A first window is linked to itself, so a listed window has
// no null links.
void TWindManager::LinkAtHead(TWind*& head, TWind* wind) {
  if (head == nullptr) {
    wind->fNext = wind->fPrev = wind;
  } else {
    wind->fNext = head;
    wind->fPrev = head->fPrev;
    // The last window is reached through head->fPrev, so this must come before that link is
    // overwritten.
    head->fPrev->fNext = wind;
    head->fPrev = wind;
  }
  head = wind;
}

// Leaves the layer head alone, so linking behind the last window puts wind at the back of the
// layer.
void TWindManager::LinkBehind(TWind* after, TWind* wind) {
  wind->fPrev = after;
  wind->fNext = after->fNext;
  // Uses the old successor of after, so it must run before after->fNext is changed.
  after->fNext->fPrev = wind;
  after->fNext = wind;
}

// Picks the window during the walk but selects it afterwards, because a selection that reaches
// BringToFront relinks the very ring being walked.
void TWindManager::SelectFirstVisibleDocument() {
  TWind* first = nullptr;
  ForEachIn(fDocumentLayer, [&](TWind* w) {
    if (first == nullptr && w->IsVisible()) first = w;
  });
  if (first != nullptr) first->SelectWindow();
}

// Lists a new window and stacks it on screen to match. wind->fWindPtr must already be set, since
// the platform calls here use it. kKDXInFront is a marker and no real window, so it is never
// handed to OwnWindow.
void TWindManager::LinkNew(TWind* wind, int floating, WindowRef behind) {
  TWind* behindWind = behind != kKDXInFront ? OwnWindow(behind) : nullptr;
  if (!floating) {
    if (behindWind != nullptr && !behindWind->fFloating && fDocumentLayer != nullptr) {
      LinkBehind(behindWind, wind);
      // Repeats the list position in the platform's stacking, so that the two orders agree.
      SendBehind(wind->fWindPtr, behind);
    } else {
      // In front (also for "behind nothing" or a foreign window: every caller passes in front).
      HiliteWindow(wind->fWindPtr, true);
      // The old front document loses its highlight here, while fDocumentLayer still points to it;
      // the next line makes the new window the head.
      if (fDocumentLayer != nullptr && fDocumentLayer->fWindPtr) HiliteWindow(fDocumentLayer->fWindPtr, false);
      LinkAtHead(fDocumentLayer, wind);
    }
    return;
  }
  // With no floater listed there is nothing to go behind, so the first one becomes the head
  // whatever was asked for.
  if (behind == kKDXInFront || fFloatingLayer == nullptr) {
    LinkAtHead(fFloatingLayer, wind);
  } else if (behindWind != nullptr && behindWind->fFloating) {
    LinkBehind(behindWind, wind);
    SendBehind(wind->fWindPtr, behind);
  } else {
    // In a ring the head's fPrev is the last window, so the head stays as it is.
    LinkBehind(fFloatingLayer->fPrev, wind);  // at the back
    SendBehind(wind->fWindPtr, nullptr);
  }
  // A new floater must not take the activation from the front document.
  SelectFirstVisibleDocument();
}

// Builds the window from a nib, then lists it and marks it as ours. The nib is needed only while
// the window is made, so its reference is dropped at once.
WindowRef TWindManager::NewWindow(const char* nibName, const char* windowName, TWind* wind, int floating,
                                  WindowRef behind) {
  IBNibRef nib = nullptr;
  OSStatus err = CreateNibReference(nibName, &nib);
  IBNibRef newNib = nib;
  KDXAssertText(err == noErr && newNib != NULL, "err == noErr && newNib != NULL", "Failure loading specified nib");
  WindowRef tmp = nullptr;
  err = CreateWindowFromNib(nib, windowName, &tmp);
  DisposeNibReference(nib);
  KDXAssertText(err == noErr && tmp != NULL, "err == noErr && tmp != NULL", "Failure loading specified window");
  // Sets no attribute and clears hide-on-suspend, so the window stays up when another program
  // comes to the front.
  ChangeWindowAttributes(tmp, 0, kWindowHideOnSuspendAttribute);
  if (floating) SetWindowGroup(tmp, GetWindowGroupOfClass(kFloatingWindowClass));
  // LinkNew reads fWindPtr, so it is stored first.
  wind->fWindPtr = tmp;
  LinkNew(wind, floating, behind);
  // OwnWindow needs both the kind and the reference constant; until both are set it does not
  // recognise this window.
  SetWindowKind(tmp, kKDXWindowKind);
  SetWRefCon(tmp, reinterpret_cast<SRefCon>(wind));
  return tmp;
}

WindowRef TWindManager::NewWindow(const Rect& bounds, void* storage, TWind* wind, int floating, int visible,
                                  int goAway, ConstStr255Param title, short procID, WindowRef behind) {
  // Made invisible and shown once linked, so the activation lands on a registered window.
  WindowRef w = KDXNewCWindow(storage, bounds, title, 0, procID, kKDXInFront, goAway, reinterpret_cast<SRefCon>(wind));
  // Nothing has been linked yet, so a failure leaves the layers and wind->fWindPtr as they were.
  if (w == nullptr) return nullptr;
  if (floating) SetWindowGroup(w, GetWindowGroupOfClass(kFloatingWindowClass));
  wind->fWindPtr = w;
  LinkNew(wind, floating, behind);
  SetWindowKind(w, kKDXWindowKind);
  if (visible) ShowWindow(w);
  return w;
}

// Unlinks a window and drops the pointers to it held in the focus history, fKeepFocus and the
// enumeration. A null fNext marks a window that is not listed, so a second call does nothing. When
// the front document goes, the first visible one left is selected.
void TWindManager::RemoveFromList(TWind* wind) {
  if (wind == nullptr || wind->fNext == nullptr) return;
  std::erase(fFocusHistory, wind);
  if (fKeepFocus == wind) fKeepFocus = nullptr;
  bool headedDocuments = false;
  // A window whose fNext is itself was alone, so its layer becomes empty instead of keeping it as
  // head.
  if (fFloatingLayer == wind) fFloatingLayer = wind->fNext != wind ? wind->fNext : nullptr;
  if (fDocumentLayer == wind) {
    fDocumentLayer = wind->fNext != wind ? wind->fNext : nullptr;
    headedDocuments = true;
  }
  wind->fPrev->fNext = wind->fNext;
  wind->fNext->fPrev = wind->fPrev;
  // Null links are the sign of an unlisted window that BringToFront, SetFocusedWindow and
  // FocusCandidate test for.
  wind->fNext = wind->fPrev = nullptr;
  if (fEnumerationCurrent == wind) fEnumerationCurrent = nullptr;
  if (fEnumerationStop == wind) fEnumerationStop = nullptr;
  if (fEnumerationNextLayer == wind) fEnumerationNextLayer = nullptr;
  TWind* start = headedDocuments ? fDocumentLayer : fFloatingLayer;
  TWind* found = nullptr;
  ForEachIn(start, [&](TWind* w) {
    if (found == nullptr && w->IsVisible()) found = w;
  });
  if (found != nullptr) found->SelectWindow();
}

// Moves a listed window to the head of its own layer, then restacks it on screen. A window that is
// no TWind, or is not listed, gets only the platform call.
void TWindManager::BringToFront(WindowRef window) {
  TWind* w = IsValidWindowPtr(window) && GetWindowKind(window) == kKDXWindowKind
                 ? reinterpret_cast<TWind*>(GetWRefCon(window))
                 : nullptr;
  if (w != nullptr && w->fNext != nullptr) {
    // A reference to the member itself, so that LinkAtHead changes the layer's head and not a copy
    // of it.
    TWind*& head = w->fFloating ? fFloatingLayer : fDocumentLayer;
    if (head != w) {
      // Unlink, then link in as the new head (a window alone stays linked to itself).
      w->fPrev->fNext = w->fNext;
      w->fNext->fPrev = w->fPrev;
      LinkAtHead(head, w);
    }
  }
  ::BringToFront(window);
}

// Reorders the layer before the platform selects the window. The :: on the platform call is
// needed: without it the name would find this method and recurse.
void TWindManager::SelectWindow(WindowRef window) {
  BringToFront(window);
  ::SelectWindow(window);
}

// The platform is told not to bring the window forward; that is left to our SelectWindow, which
// keeps the layer order in step.
void TWindManager::MoveWindow(WindowRef window, short h, short v, int select) {
  ::MoveWindow(window, h, v, false);
  if (select) SelectWindow(window);
}

// Command brings the window to the front without selecting it; a plain drag selects it first if it
// is a TWind.
void TWindManager::DragWindow(WindowRef window, Point start, Rect&) {
  TWind* w = OwnWindow(window);
  if ((GetCurrentKeyModifiers() & cmdKey) != 0)
    BringToFront(window);
  else if (w != nullptr)
    w->SelectWindow();
  ::DragWindow(window, start, nullptr);
  // The platform call tracks the mouse until the button is released, so the new position is known
  // only here.
  if (w != nullptr) {
    w->PositionChanged();
    if (gTWindPlacementHook != nullptr) gTWindPlacementHook(w);
  }
}

// Both loops rely on the TWind destructor taking the window out of its layer, which moves the head
// on; without that they would not end.
void TWindManager::DeleteAll() {
  while (fFloatingLayer != nullptr) delete fFloatingLayer;
  while (fDocumentLayer != nullptr) delete fDocumentLayer;
  fFloatingLayer = fDocumentLayer = nullptr;
  fFocusedWindow = nullptr;
  fFocusHistory.clear();
  fKeepFocus = nullptr;
}

void TWindManager::DeleteSheetsOn(WindowRef parent) {
  if (parent == nullptr) return;
  // The sheets are collected first and deleted after both walks, because deleting one unlinks it
  // from the ring being walked.
  std::vector<TWind*> sheets;
  auto look = [&](TWind* w) {
    WindowRef on = nullptr;
    // The cheap tests come first, so the platform is asked only about windows shown as sheets. The
    // cast keeps out windows that are no KDXSheet and so may have another owner.
    if (w->fShownAsSheet && w->fWindPtr != nullptr && GetSheetWindowParent(w->fWindPtr, &on) == noErr &&
        on == parent && dynamic_cast<KDXSheet*>(w) != nullptr)
      sheets.push_back(w);
  };
  ForEachIn(fFloatingLayer, look);
  ForEachIn(fDocumentLayer, look);
  for (TWind* w : sheets) delete w;
}

// ForEachIn cannot stop early, so the null test on found keeps the first match. Floaters are
// looked at before documents, so a floater wins over a document of the same type.
TWind* TWindManager::FindFrontWind(UInt32 type) {
  TWind* found = nullptr;
  auto look = [&](TWind* w) {
    if (found == nullptr && w->IsWindowType(type)) found = w;
  };
  ForEachIn(fFloatingLayer, look);
  ForEachIn(fDocumentLayer, look);
  return found;
}

// Compares the reference by value and makes no platform call on it, so it also answers for a
// window that is already disposed of.
TWind* TWindManager::FindWindowFromWindowRef(WindowRef window) {
  TWind* found = nullptr;
  auto look = [&](TWind* w) {
    if (found == nullptr && w->fWindPtr == window) found = w;
  };
  ForEachIn(fFloatingLayer, look);
  ForEachIn(fDocumentLayer, look);
  return found;
}

WindowRef TWindManager::FrontFloatWindow() {
  WindowRef found = nullptr;
  ForEachIn(fFloatingLayer, [&](TWind* w) {
    if (found == nullptr && w->IsVisible()) found = w->fWindPtr;
  });
  return found;
}

// Sets the cursor that NextTypedWind moves. With start given, the walk goes once round that
// window's layer from there; without it, it covers the floaters and then the documents. There is
// one cursor for the whole manager, so a second enumeration begun inside another replaces it.
void TWindManager::EnumerateTypedWind(UInt32 type, TWind* start) {
  fEnumerationType = type;
  if (start != nullptr) {
    fEnumerationCurrent = start;
    fEnumerationStop = start;
    fEnumerationNextLayer = nullptr;
  } else if (fFloatingLayer != nullptr) {
    fEnumerationCurrent = fEnumerationStop = fFloatingLayer;
    fEnumerationNextLayer = fDocumentLayer;
  } else {
    fEnumerationCurrent = fEnumerationStop = fDocumentLayer;
    fEnumerationNextLayer = nullptr;
  }
}

// Answers the next window of the type, moving the cursor on before testing. With floaters F1, F2
// and document D1, the calls visit F1, then F2, whose next is the stop F1, so the cursor jumps to
// D1, then D1, and the fourth call answers null.
TWind* TWindManager::NextTypedWind() {
  while (fEnumerationCurrent != nullptr) {
    TWind* w = fEnumerationCurrent;
    TWind* next = w->fNext;
    if (next == nullptr || next == fEnumerationStop) {
      // End of this layer: on to the next one, if any.
      fEnumerationCurrent = fEnumerationStop = fEnumerationNextLayer;
      fEnumerationNextLayer = nullptr;
    } else {
      fEnumerationCurrent = next;
    }
    if (w->IsWindowType(fEnumerationType)) return w;
  }
  // At the end: ready to walk everything again, with the type unchanged.
  EnumerateTypedWind(fEnumerationType, nullptr);
  return nullptr;
}

// Counts from 1 through the floaters and then the documents: with two floaters, 3 is the front
// document. Hidden windows count too. A number below 1 or past the end does nothing.
void TWindManager::SelectIthAnyWindow(int i) {
  int n = 0;
  TWind* found = nullptr;
  auto count = [&](TWind* w) {
    if (found == nullptr && ++n == i) found = w;
  };
  ForEachIn(fFloatingLayer, count);
  ForEachIn(fDocumentLayer, count);
  if (found != nullptr) found->Show();
}

// Moves the keyboard focus; null means that no window has it. The old window is told while it is
// still recorded as the focused one.
void TWindManager::SetFocusedWindow(TWind* wind) {
  if (fFocusedWindow != nullptr && fFocusedWindow != wind) {
    fFocusedWindow->BecomingUnfocused();
    // Only a window still listed can be given the keyboard back.
    if (fFocusedWindow->fNext != nullptr) {
      // Erasing before adding keeps each window in the history once, at its latest place.
      std::erase(fFocusHistory, fFocusedWindow);
      fFocusHistory.push_back(fFocusedWindow);
      // Holds the history to 32 windows; a 33rd pushes out the oldest.
      if (fFocusHistory.size() > 32) fFocusHistory.erase(fFocusHistory.begin());
    }
  }
  // The window that has the focus is not part of the history, so it cannot be offered as its own
  // predecessor.
  if (wind != nullptr) std::erase(fFocusHistory, wind);
  fFocusedWindow = wind;
}

TWind* TWindManager::FocusCandidate(TWind* except) {
  // Takes null as well, because OwnWindow answers null when the front window is no TWind.
  auto shown = [&](TWind* w) {
    return w != nullptr && w != except && w->fNext != nullptr && w->fWindPtr != nullptr &&
           IsWindowVisible(w->fWindPtr);
  };
  // Walked from the end, where SetFocusedWindow puts the latest window.
  for (auto it = fFocusHistory.rbegin(); it != fFocusHistory.rend(); ++it)
    if (shown(*it)) return *it;
  TWind* front = OwnWindow(FrontNonFloatingWindow());
  return shown(front) ? front : nullptr;
}

void TWindManager::GiveFocusBack(TWind* gone) {
  // Another window already has the keyboard, so it keeps it.
  if (fFocusedWindow != nullptr && fFocusedWindow != gone) return;
  TWind* back = FocusCandidate(gone);
  if (back == nullptr) return;
  back->Focus();
  // Used up by the next event that activates a TWind, and dropped by a key or mouse press, so that
  // it cannot override a later choice of the user.
  fKeepFocus = back;
}

void TWindManager::IdleWindows() {
  auto idle = [](TWind* w) {
    if (w->fWindPtr != nullptr && IsWindowVisible(w->fWindPtr))
      w->Idle();
    else
      w->IdleHidden();
  };
  ForEachIn(fFloatingLayer, idle);
  ForEachIn(fDocumentLayer, idle);
}

void TWindManager::CloseAllIn(TWind* front) {
  if (front == nullptr) return;
  // Back to front, the front-most last. Collected first: closing unlinks.
  std::vector<TWind*> order;
  // Starts at the head's fPrev, the last window, and goes backwards: for A, B, C with A in front
  // the order is C, B, and then A.
  for (TWind* w = front->fPrev; w != front; w = w->fPrev) order.push_back(w);
  order.push_back(front);
  for (TWind* w : order)
    if (FindWindowFromWindowRef(w->fWindPtr) == w && w->CanClose()) w->Close();
}

void TWindManager::CloseAllDocuments() { CloseAllIn(fDocumentLayer); }

void TWindManager::CloseAllFloaters() { CloseAllIn(fFloatingLayer); }

void TWindManager::PostMenuInit(TWindowMenuAdjuster* adjuster) {
  fWindowMenuAdjuster = adjuster;
  if (gMenuManager == nullptr) {
    delete adjuster;  // no menu bar to adjust
    fWindowMenuAdjuster = nullptr;
    return;
  }
  gMenuManager->InstallMenuAdjuster(new TCloseItemAdjuster);
  gMenuManager->InstallMenuAdjuster(adjuster ? adjuster : new TWindowMenuAdjuster(3));
}

// Hooks run in the order they were added, and reference is handed back to the callback unchanged.
// Adding the same callback twice makes it run twice.
void TWindManager::AddKeyHook(int (*callback)(UInt32, long, short), UInt32 reference) {
  fKeyHooks[fKeyHookCount] = KeyCallbacks{callback, reference};
  ++fKeyHookCount;
}

// The first hook that answers non-zero takes the key, and the later ones do not see it.
int TWindManager::RunKeyHooks(long message, short modifiers) {
  for (UInt32 i = 0; i < fKeyHookCount; ++i) {
    KeyCallbacks hook;
    fKeyHooks.GetElement(i, hook);
    if (hook.callback == nullptr) continue;
    if (int r = hook.callback(hook.reference, message, modifiers)) return r;
  }
  return 0;
}

int TWindManager::HandleEvent(EventRecord& event) {
  // Seconds become ticks, and the half makes the later cut to a whole number round to the nearest:
  // 2.51 s gives 151.1, stored as 151. The clamp comes before the conversion because a double
  // outside the range of UInt32 has no defined result.
  double ticks = GetLastUserEventTime() * 60 + 0.5;
  gLastEventTicks = double(UInt32(std::clamp(ticks, 0.0, 4294967295.0)));
  switch (event.what) {
    case kHighLevelEvent:
      AEProcessAppleEvent(&event);
      return 1;
    case osEvt: {
      // The top byte of the message tells a suspend or resume from a mouse move.
      UInt32 which = UInt32(event.message >> kOSEvtMessageShift) & 0xFF;
      if (which == suspendResumeMessage) {
        // In floating app mode a resume passes the front on to the host process, so that the host
        // stays the active program.
        if ((event.message & resumeFlag) && fFloatingAppMode && gShouldSwitchToHost) SetFrontProcess(&fHostProcess);
      } else if (which == mouseMovedMessage) {
        ProcessMouseCursor(event);
      }
      return 1;
    }
    case updateEvt: {
      if (TWind* w = OwnWindow(reinterpret_cast<WindowRef>(event.message))) {
        w->Draw();
      } else if (IsValidWindowPtr(reinterpret_cast<WindowRef>(event.message))) {
        // Not ours: nothing is drawn, but the update must not come back forever.
        ::BeginUpdate(reinterpret_cast<WindowRef>(event.message));
        ::EndUpdate(reinterpret_cast<WindowRef>(event.message));
      }
      return 1;
    }
    case activateEvt:
      if (TWind* w = OwnWindow(reinterpret_cast<WindowRef>(event.message))) {
        w->Activate(event.modifiers & activeFlag);
        // The window behind a dialog that went is activated after the
        // keyboard went back to the window that had it.
        if ((event.modifiers & activeFlag) && fKeepFocus != nullptr) {
          TWind* keep = fKeepFocus;
          // Cleared before Focus is called, so the note is spent even if Focus leads back into
          // event handling.
          fKeepFocus = nullptr;
          if (keep != fFocusedWindow && keep->fWindPtr != nullptr && IsWindowVisible(keep->fWindPtr)) keep->Focus();
        }
        return 1;
      }
      return 0;
    case keyDown:
    case autoKey:
      // A key or a click is the user's own doing, so a pending return of the focus no longer
      // applies.
      fKeepFocus = nullptr;
      return HandleKeyDown(event);
    case mouseDown:
      fKeepFocus = nullptr;
      return HandleMouseDown(event);
    default:
      // Null events and others with no case of their own still update the cursor, but are reported
      // as not handled.
      ProcessMouseCursor(event);
      return 0;
  }
}

// Offers the key to the menus, then to a front window of plain controls, then to the focused
// window and last to the key hooks. Each stage runs only if the ones before it left the key.
int TWindManager::HandleKeyDown(EventRecord& event) {
  if ((event.modifiers & (cmdKey | controlKey)) && HaveMenuManager()) {
    // The menus are brought up to date before the key is matched against them, and again after the
    // command, which may have changed what they show.
    AdjustMenus();
    long selection = gMenuHooks.menuEvent ? gMenuHooks.menuEvent(event) : 0;
    // The high word is the menu ID: menu 129, item 3 arrives as 8454147, and shifting it right by
    // 16 gives 129. Zero means that the key matched no menu item.
    if ((selection >> 16) != 0) {
      int r = gMenuHooks.handleMenu(selection);
      AdjustMenus();
      // A handler that answers 0 lets the key go on to the windows.
      if (r) return r;
    }
  }
  // The front window may be a window of controls that is no TWind: its
  // controls take the key (Return and Escape its default and cancel buttons).
  WindowRef front = FrontNonFloatingWindow();
  if (front != nullptr && OwnWindow(front) == nullptr && IsValidWindowPtr(front) && IsWindowVisible(front) &&
      !(event.modifiers & cmdKey))
    return vxo::carbon::KeyWindowControls(front, event) ? 1 : 0;
  // The keyboard left with a window that went: the window that had it
  // before, or the front one, takes the key.
  if (fFocusedWindow == nullptr || fFocusedWindow->fWindPtr == nullptr || !IsWindowVisible(fFocusedWindow->fWindPtr))
    if (TWind* back = FocusCandidate(fFocusedWindow)) back->Focus();
  // Read only now, because the Focus call above may have changed it.
  TWind* focus = fFocusedWindow;
  if (focus != nullptr && focus->fWindPtr != nullptr && IsWindowVisible(focus->fWindPtr))
    if (int r = focus->HandleKeyDown(long(event.message), short(event.modifiers))) return r;
  return RunKeyHooks(long(event.message), short(event.modifiers)) ? 1 : 0;
}

int TWindManager::HandleForeignMouseDown(WindowRef window, WindowPartCode part, EventRecord& event) {
  if (window == nullptr || !IsValidWindowPtr(window)) return 0;
  // A modal window of ours takes every click outside itself.
  if ((fFloatingLayer != nullptr && fFloatingLayer->IsModal()) ||
      (fDocumentLayer != nullptr && fDocumentLayer->IsModal())) {
    SysBeep(kBeepDuration);
    return 0;
  }
  switch (part) {
    case inContent:
      // Both tests are needed: the front window may be a floater, while the front non-floating
      // window lies below it. A window that is front in either sense is not selected again.
      if (window != FrontNonFloatingWindow() && window != FrontWindow()) SelectWindow(window);
      SetPortWindowPort(window);
      vxo::carbon::ClickWindowControls(window, event.where, event.modifiers);
      return 1;
    case inDrag: {
      if (window != FrontNonFloatingWindow() && window != FrontWindow() && !(event.modifiers & cmdKey))
        SelectWindow(window);
      Rect limit{16, 16, 32766, 32766};
      DragWindow(window, event.where, limit);
      return 1;
    }
    case inGoAway:
      // The window's own handlers decide whether it closes.
      if (TrackBox(window, event.where, part)) {
        EventRef close = nullptr;
        if (CreateEvent(nullptr, kEventClassWindow, kEventWindowClose, 0, kEventAttributeNone, &close) == noErr) {
          // The event names its window as the direct object, which a window handler reads to know
          // what to close. The reference from CreateEvent is released once the event is sent.
          SetEventParameter(close, kEventParamDirectObject, typeWindowRef, sizeof window, &window);
          SendEventToEventTarget(close, GetWindowEventTarget(window));
          ReleaseEvent(close);
        }
      }
      return 1;
    default:
      return 0;
  }
}

// Clears away the special cases in order: the title's path menu, the menu bar, windows that are no
// TWind, and modal windows. Only then is the window brought forward and the click acted on by
// part.
int TWindManager::HandleMouseDown(EventRecord& event) {
  fClickTime = event.when;
  WindowRef window = nullptr;
  WindowPartCode part = FindWindow(event.where, &window);
  // Must come before the drag case, which would otherwise take the same click on the title.
  if ((part == inDrag || part == inProxyIcon) && IsWindowPathSelectClick(window, &event)) {
    SInt32 result = 0;
    WindowPathSelect(window, nullptr, &result);
    return 1;
  }
  if (part == inMenuBar) {
    if (!HaveMenuManager()) return 0;
    AdjustMenus();
    long selection = gMenuHooks.menuSelect ? gMenuHooks.menuSelect(event.where) : 0;
    int r = gMenuHooks.handleMenu(selection);
    AdjustMenus();
    return r;
  }
  TWind* w = OwnWindow(window);
  if (w == nullptr) return HandleForeignMouseDown(window, part, event);
  SetPortWindowPort(window);
  Rect limit{16, 16, 32766, 32766};

  // Modal windows take every click outside themselves.
  WindowRef frontFloat = FrontFloatWindow();
  TWind* modal = nullptr;
  // Only the head of each layer is asked whether it is modal. A modal floater still lets clicks
  // through to the front visible floater; a modal document lets through only clicks on itself.
  if (fFloatingLayer != nullptr && fFloatingLayer->IsModal() && window != frontFloat) modal = fFloatingLayer;
  else if (fDocumentLayer != nullptr && fDocumentLayer->IsModal() && w != fDocumentLayer) modal = fDocumentLayer;
  if (modal != nullptr) {
    // Non-zero beeps and drops the click; zero puts the event back on the queue, to be dispatched
    // afresh.
    if (modal->UserClickedOut())
      SysBeep(kBeepDuration);
    else
      PostEvent(event.what, event.message);
    return 0;
  }

  const bool command = (event.modifiers & cmdKey) != 0;
  // Taken before any selection below, so it still tells where the window was when the click came.
  const bool inFront = w == fDocumentLayer || window == frontFloat;
  if (!inFront) {
    if (part == inDrag) {
      if (!command) {
        SelectWindow(window);
        // Drawn at once, without waiting for the update event.
        w->Draw();
      }
    } else if (fFloatingAppMode || gAllClicksBringToFront || w->AllClicksBringToFront() || command) {
      SelectWindow(window);
      w->Draw();
    }
  } else if (fFloatingAppMode) {
    SelectWindow(window);
    w->Draw();
  } else if (gAllClicksBringToFront || w->AllClicksBringToFront()) {
    SelectWindow(window);
  }
  // A click on a window that was behind goes no further, and counts as handled, unless it is on
  // the drag bar or the window asks for such clicks through GetFrontClicks.
  if (!inFront && part != inDrag && !w->GetFrontClicks()) return 1;

  switch (part) {
    case inDesk:
    case inSysWindow:
      return 0;
    case inContent:
      w->HitTest(event.where);
      return 1;
    case inDrag:
      DragWindow(window, event.where, limit);
      w->PositionChanged();
      return 1;
    case inGrow: {
      // A window that cannot grow gets the click as ordinary content, since its corner belongs to
      // its own controls.
      if (!w->CanGrow()) {
        w->HitTest(event.where);
        return 1;
      }
      long minW = kDefaultMinimumSize, minH = kDefaultMinimumSize, maxW = kDefaultMaximumSize,
           maxH = kDefaultMaximumSize;
      w->QueryMinimumDimensions(minW, minH);
      w->QueryMaximumDimensions(maxW, maxH);
      // The fields of a Rect are 16 bits wide, so a limit of 40000 becomes 32767 instead of
      // wrapping to a negative number.
      auto clamp16 = [](long v) { return SInt16(std::clamp<long>(v, 0, 32767)); };
      // GrowWindow reads this as limits, not as a place: top and left are the least height and
      // width, bottom and right the greatest.
      Rect sizes{clamp16(minH), clamp16(minW), clamp16(maxH), clamp16(maxW)};
      SInt32 size = GrowWindow(window, event.where, &sizes);
      // Zero means that the size did not change.
      if (size == 0) return 1;
      // The width is in the low word and the height in the high word: 0x012C0190 is 400 wide and
      // 300 high.
      long width = size & 0xFFFF, height = (UInt32(size) >> 16) & 0xFFFF;
      w->Constrain(width, height, 1);
      w->SizeWindow(short(width), short(height), 1);
      w->PositionChanged();
      if (gTWindPlacementHook != nullptr) gTWindPlacementHook(w);
      return 1;
    }
    case inGoAway:
      if (TrackBox(window, event.where, part)) {
        // With Option held, all documents are asked to close, whichever window's box was clicked.
        if (event.modifiers & optionKey)
          CloseAllDocuments();
        else
          w->Close();
      }
      return 1;
    case inZoomIn:
    case inZoomOut:
      if (TrackBox(window, event.where, part)) {
        // The window's own handlers may take the zoom box for themselves.
        EventRef zoom = nullptr;
        // Starts as not handled, so if the event cannot be made the zoom is still done here.
        OSStatus taken = eventNotHandledErr;
        if (CreateEvent(nullptr, kEventClassWindow, kEventWindowZoom, 0, kEventAttributeNone, &zoom) == noErr) {
          SetEventParameter(zoom, kEventParamDirectObject, typeWindowRef, sizeof window, &window);
          taken = SendEventToEventTarget(zoom, GetWindowEventTarget(window));
          ReleaseEvent(zoom);
        }
        if (taken == noErr) return 1;
        // Holds the screen still while the window is prepared, zoomed and settled, so that it
        // changes in one step. Every path from here must reach EnableScreenUpdates.
        DisableScreenUpdates();
        w->PreZoom();
        // Only zooming out needs a standard state, and ZoomWindow reads it, so it is set before
        // that call. Zooming in goes back to the user's own size.
        if (part == inZoomOut) {
          KDXRect zoom, max;
          w->GetZoomOutBounds(zoom);
          w->ConstrainBounds(zoom);
          w->QueryMaximumWindowBounds(max);
          Rect state = zoom & max;
          SetWindowStandardState(window, &state);
        }
        ZoomWindow(window, part, false);
        w->PostZoom();
        w->PositionChanged();
        if (gTWindPlacementHook != nullptr) gTWindPlacementHook(w);
        EnableScreenUpdates();
      }
      return 1;
    case inCollapseBox:
      if (TrackBox(window, event.where, part)) CollapseWindow(window, !IsWindowCollapsed(window));
      return 1;
    default:
      return 1;
  }
}

void ProcessMouseCursor(EventRecord& event) {
  KDXPoint p(event.where);
  ProcessMouseLocation(p);
}

// Lets the TWind under the mouse set the cursor, and falls back to the arrow elsewhere.
// cursorIsArrow remembers that the arrow is already set, so repeated calls do not set it again.
void ProcessMouseLocation(KDXPoint& point) {
  static bool cursorIsArrow = false;
  WindowRef window = nullptr;
  WindowPartCode part = FindWindow(Point(point), &window);
  if (part == inContent && window != nullptr) {
    // The content of a window that is not ours keeps whatever cursor its own code set.
    if (GetWindowKind(window) != kKDXWindowKind) return;
    TWind* w = reinterpret_cast<TWind*>(GetWRefCon(window));
    if (w != nullptr && w->SetMouseCursor()) {
      // The window has set its own cursor, so the arrow has to be set again once the mouse leaves.
      cursorIsArrow = false;
      return;
    }
  }
  if (!cursorIsArrow) {
    SetThemeCursor(kThemeArrowCursor);
    cursorIsArrow = true;
  }
}
