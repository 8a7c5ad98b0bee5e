// The questions the unit-added pass asks when a box's stored state and the
// console's disagree, and the age of a state stamp in words. Both are the
// framework's yes/no dialog, "Use Box" (OK) or "Use Console" (Cancel, its
// button widened to the left for the longer title), and read the
// preference 'CSYN' (sub-key 0) first: 1 answers "Use Box" and any value
// other than 0 "Use Console", without showing anything; 0 asks. Main
// thread only; asking runs the dialog's application-modal loop (which a
// quit ends as "Use Console").
#pragma once

#include "framework/KDXStandardDialogs.h"
#include "framework/KDXString.h"
#include "platform/core/CoreTypes.h"

class KDXVXOBackingData;

// The box holds a snapshot that differs from the console's state.
class VXOAskWhichStateToUseDialog : public KDXYesNoDialog {
 public:
  // Asks (or answers from 'CSYN') and acts on the answer; the caller then
  // reads QueryWasCancelled ("Use Console") and deletes the dialog.
  VXOAskWhichStateToUseDialog(KDXVXOBackingData* unit, UInt64 boxTimestamp, UInt64 consoleTimestamp);
  // "Use Box": the unit online, the box's snapshot the console state.
  void HandleChangesAccepted() override;
  // "Use Console": the unit online, the console's state to the box.
  void HandleChangesDismissed() override;

 private:
  UInt64 fBoxTimestamp;
  KDXVXOBackingData* fUnit;
};

// A known box holds no snapshot (it is in its factory default state).
class VXOAskAboutFactoryDefaultStateDialog : public KDXYesNoDialog {
 public:
  explicit VXOAskAboutFactoryDefaultStateDialog(KDXVXOBackingData* unit);
  // "Use Box": the mixer lets go of the unit, which gets the factory
  // default mixer.
  void HandleChangesAccepted() override;
  // "Use Console": the unit online, the console's state to the box.
  void HandleChangesDismissed() override;

 private:
  KDXVXOBackingData* fUnit;
};

// The age of a state stamp (seconds since 1970 << 12 | ms): "%d seconds
// ago", "%d minutes and %d seconds ago", "%d hours and %d minutes ago",
// or past a day the local date and time as "on %F at %R". A stamp from the
// future reads as 0 seconds ago.
void GetRelativeDateAndTime(UInt64 timestamp, KDXString& text);
