// KDXPopupEntry: the typed-entry popup. A borderless floating window over
// a control with a one-line text field holding the text, all of it
// selected; its constructor runs the entry's own event loop until Return
// or Enter, Tab or Shift-Tab, Escape or Command-period, or a click in the
// parent window ends it. The text goes back through the caller's buffer
// when the validator accepts it. KDXPopupMouseClickHandler ends the entry
// on a mouse-down in the parent window; that click then reaches the parent
// as usual. Main thread only.
#pragma once

#include <cstddef>

#include "framework/KDXCarbonEventHandler.h"
#include "framework/TWind.h"
#include "platform/carbon/Controls.h"

class KDXPopupEntry;

class KDXPopupMouseClickHandler : public KDXWindowGenericEventHandler {
 public:
  KDXPopupMouseClickHandler(TWind* parent, KDXPopupEntry* entry);
  OSStatus HandleEvent(EventHandlerCallRef callRef, EventRef event) override;
  bool QueryClicked() const { return fClicked; }

 private:
  KDXPopupEntry* fEntry;
  bool fClicked = false;
};

class KDXPopupEntry : public TWind {
 public:
  // The most characters handed back.
  static constexpr size_t kMaxCharacters = 254;

  // bounds in the current port's local coordinates; text is the initial
  // text and, when accepted, the result: at most bufferSize - 1 (and never
  // more than 254) characters and a terminating zero. Null filter or
  // validator: everything passes.
  KDXPopupEntry(const KDXRect& bounds, char* text, int (*keyFilter)(unsigned char, void*),
                int (*validator)(char*, void*), void* reference, TWind* parent, size_t bufferSize = 255);
  ~KDXPopupEntry() override;
  KDXPopupEntry(const KDXPopupEntry&) = delete;
  KDXPopupEntry& operator=(const KDXPopupEntry&) = delete;

  bool QueryDidTab() const { return fDidTab; }
  bool QueryWasShiftTab() const { return fShiftTab; }
  bool QueryWasCancelled() const { return fCancelled; }
  // Whether a click in the parent window ended the entry, and where (global).
  bool QueryClickOut(Point& where) const {
    if (fClickedOut) where = fClickPoint;
    return fClickedOut;
  }
  TWind* QueryParent() const { return fParent; }
  // The entry's text field while the entry runs (null without one).
  ControlRef QueryTextField() const { return fTextField; }

  void Draw() override {}
  int UserClickedOut() override;
  void Idle() override;
  bool IsModal() override { return true; }
  int HandleKeyDown(long message, short modifiers) override;
  short HandleHitTest(const KDXPoint& local) override;

  static ControlKeyFilterResult KDXPopupEntryKeyFilterProc(ControlRef control, SInt16* keyCode, SInt16* charCode,
                                                           EventModifiers* modifiers);

 private:
  int (*fKeyFilter)(unsigned char, void*);
  int (*fValidator)(char*, void*);
  void* fReference;
  ControlRef fTextField = nullptr;
  bool fDone = false;
  bool fClickedOut = false;
  Point fClickPoint{0, 0};
  bool fDidTab = false, fShiftTab = false, fCancelled = false;
  TWind* fParent;
  WindowGroupRef fGroup = nullptr;
  KDXPopupMouseClickHandler* fClickHandler = nullptr;
};

// Observes every entry as it opens, with its global rectangle and text
// (diagnostics and tests); null stops.
void KDXSetPopupEntryObserver(void (*observer)(const KDXRect& global, const char* text, void* data), void* data);
