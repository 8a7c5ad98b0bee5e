// The questions the unit-added pass asks when a box's stored state and the
// console's disagree, and the age of a state stamp in words. Both
// questions read the preference 'CSYN' (sub-key 0) first: 1 answers "Use
// Box" and any value other than 0 "Use Console", without showing
// anything; 0 asks. Main thread only; asking runs the dialog's modal loop.
#pragma once

#include "framework/KDXString.h"
#include "platform/core/CoreTypes.h"

class KDXVXOBackingData;

// A yes/no question with an OK and a Cancel button, as the standard yes/no
// dialog offers it; presented through the framework's yes/no seam until
// that dialog is built.
class VXOArrivalYesNoDialog {
 public:
  explicit VXOArrivalYesNoDialog(const KDXString& message) : fMessage(message) {}
  virtual ~VXOArrivalYesNoDialog() = default;
  void SetMessageText(const KDXString& text) { fMessage = text; }
  void SetOkButtonText(const KDXString& text) { fOkText = text; }
  void SetCancelButtonText(const KDXString& text) { fCancelText = text; }
  // Widens the Cancel button's frame by these edge offsets.
  void OffsetCancelButtonFrame(SInt32 top, SInt32 left, SInt32 right, SInt32 bottom);
  const SInt32* QueryCancelButtonOffsets() const { return fCancelOffsets; }
  // Asks and waits; OK calls HandleChangesAccepted, Cancel
  // HandleChangesDismissed and marks the dialog cancelled.
  void PresentDialog();
  bool QueryWasCancelled() const { return fCancelled; }
  const KDXString& QueryMessageText() const { return fMessage; }

  virtual void HandleChangesAccepted() {}
  virtual void HandleChangesDismissed() {}

 protected:
  // Answers from 'CSYN' when it is set; true when it did (nothing shown).
  bool AnswerFromPreference();

 private:
  KDXString fMessage;
  KDXString fOkText{"OK"};
  KDXString fCancelText{"Cancel"};
  SInt32 fCancelOffsets[4] = {};
  bool fCancelled = false;
};

// The box holds a snapshot that differs from the console's state.
class VXOAskWhichStateToUseDialog : public VXOArrivalYesNoDialog {
 public:
  // Asks (or answers from 'CSYN') and acts on the answer.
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
class VXOAskAboutFactoryDefaultStateDialog : public VXOArrivalYesNoDialog {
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
