// Seam of the typed-entry popup: KDXPopupEntry with the constructor and
// result queries the controls use, until the popup window itself comes
// under the same name. Instead of opening a window and running its own
// event loop, the entry asks the installed answerer what the user typed
// and how the entry ended (Return, Tab, Escape or a click outside, with
// the click's global point). The typed text goes through the key filter
// character by character and then through the validator, as keys typed
// into the real field would; at most 254 characters come back. With no
// answerer installed the entry ends as cancelled, leaving the text.
// Main thread only.
#pragma once

#include <string>

#include "framework/KDXGeometry.h"

class TWind;

// What the user did in one entry.
struct KDXPopupEntryAnswer {
  std::string typed;         // replaces the whole text (it was all selected)
  bool tab = false;          // ended with Tab
  bool shiftTab = false;     // that Tab came with Shift
  bool cancelled = false;    // Escape or Command-period: the text is kept
  bool clickOut = false;     // ended by a click in the parent window
  Point clickPoint{0, 0};    // that click, global coordinates
};

// Asked once per entry with the entry's global rectangle and its text;
// answers false to cancel.
using KDXPopupEntryAnswerer = bool (*)(const KDXRect& globalArea, const char* text, KDXPopupEntryAnswer& answer,
                                       void* data);
void KDXSetPopupEntryAnswerer(KDXPopupEntryAnswerer answerer, void* data);

class KDXPopupEntry {
 public:
  // The area is in the current port's local coordinates; text holds the
  // initial text and, unless cancelled or rejected by the validator, the
  // result (the buffer holds at least 255 bytes). Null filter or
  // validator: everything passes.
  KDXPopupEntry(const KDXRect& area, char* text, int (*keyFilter)(unsigned char, void*),
                int (*validator)(char*, void*), void* reference, TWind* parent);
  ~KDXPopupEntry() = default;
  KDXPopupEntry(const KDXPopupEntry&) = delete;
  KDXPopupEntry& operator=(const KDXPopupEntry&) = delete;

  bool QueryDidTab() const { return fDidTab; }
  bool QueryWasShiftTab() const { return fShiftTab; }
  bool QueryWasCancelled() const { return fCancelled; }
  // Whether a click outside ended the entry, and where (global).
  bool QueryClickOut(Point& where) const {
    where = fClickPoint;
    return fClickedOut;
  }
  TWind* QueryParent() const { return fParent; }

 private:
  TWind* fParent;
  bool fDidTab = false, fShiftTab = false, fCancelled = false, fClickedOut = false;
  Point fClickPoint{0, 0};
};
