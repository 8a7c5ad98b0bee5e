// VXOBoxMappingWindow ('BMWN'): the sheet on the console window that maps
// the boxes of a stored console state which are not connected onto
// connected ones before the state is loaded. One row (a label and a popup
// of the "Dialogs" window "MappingSheet") for each such stored box, at
// most eight; each popup offers "not mapped", a separator, then the
// connected boxes, each item's reference constant the box's unique ID.
// OK records the mappings and loads the state; Cancel maps and loads
// nothing. A sheet deletes itself once dismissed. Main thread only.
#pragma once

#include "framework/KDXSheet.h"

class KDXNibPopupControl;
class KDXNibTextControl;
class QVStream;

class VXOBoxMappingWindow : public KDXSheet {
 public:
  static constexpr long kRows = 8;

  // Takes the state stream (freed with the sheet); copies the IDs. Shows
  // itself, or completes at once when one row has exactly one candidate.
  VXOBoxMappingWindow(TWind* parent, long count, const UInt32* storedIds, QVStream* state);
  ~VXOBoxMappingWindow() override;

  UInt32 GetWindowType() override { return 'BMWN'; }
  bool IsWindowType(UInt32 type) override { return type == 'BMWN' || type == 'wind'; }
  void HandleOK() override;
  void HandleCancel() override;

  // For tests and the scripted answers: the rows, their stored boxes and popups.
  long QueryRowCount() const { return fRowCount; }
  UInt32 QueryStoredID(long row) const { return row >= 0 && row < fRowCount ? fStoredIds[row] : 0; }
  KDXNibPopupControl* QueryPopup(long row) const { return row >= 0 && row < kRows ? fPopups[row] : nullptr; }
  KDXNibTextControl* QueryLabel(long row) const { return row >= 0 && row < kRows ? fLabels[row] : nullptr; }

 private:
  KDXNibPopupControl* fPopups[kRows] = {};
  KDXNibTextControl* fLabels[kRows] = {};
  long fRowCount = 0;
  UInt32* fStoredIds = nullptr;
  QVStream* fState = nullptr;
};

// The sheet in the place the console document hands stored states to
// (null: the document's own default).
void VXOInstallBoxMappingSheet(bool install);
// Deletes the sheets still open on parent (a window that goes takes its
// sheets with it): nothing is mapped or loaded.
void VXOCloseBoxMappingSheetsOf(TWind* parent);
