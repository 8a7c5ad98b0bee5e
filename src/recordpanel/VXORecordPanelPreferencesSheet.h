// The recorder's preferences sheet ("RecordingPrefs", window "RP") on the
// console window: file format, bit depth, maximum file size, mirror
// recording, take-folder naming, broadcast-wave metadata and the time-stamp
// source with the box and channel that carry LTC. It reads every recorder
// key when it opens and writes them all on OK; Cancel writes none. While
// the description or coding-history text has the focus the sheet has no
// default button, so that Return breaks the line. The sheet owns itself.
// Main thread only.
#pragma once

#include "framework/KDXCarbonEventHandler.h"
#include "framework/KDXSheet.h"
#include "framework/KDXTimer.h"
#include "platform/core/CoreTypes.h"

class KDXMenu;
class KDXNibControl;
class KDXNibPopupControl;
class KDXNibTextControl;
class VXORecordPanelPreferencesSheet;

// The maximum file sizes of the 'ABFS' pop-up by index: no limit twice,
// then 512 MiB, 1, 2 and 4 GiB.
extern const SInt64 mfsLookup[6];
// The pop-up index a stored size shows as (the next smaller entry).
long VXOMaxFileSizeIndex(SInt64 bytes);

// Keeps the default-button role in step with the text focus.
class VXODefaultButtonTimer : public KDXCarbonEventTimer {
 public:
  explicit VXODefaultButtonTimer(VXORecordPanelPreferencesSheet* sheet)
      : KDXCarbonEventTimer(0.0, 0.05), fSheet(sheet) {}
  void HandleTimerEvent() override;

 private:
  VXORecordPanelPreferencesSheet* fSheet;
};

class VXORecordPanelPreferencesCommandHandler : public KDXWindowCommandEventHandler {
 public:
  explicit VXORecordPanelPreferencesCommandHandler(VXORecordPanelPreferencesSheet* sheet);
  OSStatus HandleCommand(HICommand& command) override;

 private:
  VXORecordPanelPreferencesSheet* fSheet;
};

class VXORecordPanelPreferencesSheet : public KDXSheet {
 public:
  static constexpr int kControlCount = 14;
  // Opens the sheet on the console window (shown and brought to its
  // Record Panel first).
  VXORecordPanelPreferencesSheet();
  ~VXORecordPanelPreferencesSheet() override;

  void SetupControls();
  void ConfigureBWAVControls();
  void ConfigureTimeStampEnables();
  void HandleBitDepth(bool use24);
  static long DeviceMenuBuildHelper(KDXMenu* menu, long sheet);
  static long SourceMenuBuildHelper(KDXMenu* menu, long sheet);
  void SelectLTCSourceFromChannelNum(long channel);
  void HandleBoxPopup();
  void UpdateDefaultButton();
  void HandleOK() override;
  void HandleCancel() override;

  bool QueryOKIsDefault() const { return fOKIsDefault; }
  UInt32 QueryLTCBoxUID() const { return fLTCBoxUID; }

 private:
  KDXNibControl* Control(OSType signature) const;
  // Fills the 'LTCS' menu for fLTCBoxUID: the items and their channels.
  long BuildSourceMenu(KDXMenu* menu);

  VXORecordPanelPreferencesCommandHandler* fHandler = nullptr;
  // The 14 controls by signature (views of the wrappers below).
  KDXNibControl* fControls[kControlCount] = {};
  // The plain wrappers: OK, Cancel, the two bit depths, numbered takes.
  KDXNibControl* fPlain[5] = {};
  // The texts: project, engineer, organisation, location, country, organisation code.
  KDXNibTextControl* fTexts[6] = {};
  KDXNibControl* fTimeStampCheck = nullptr;
  KDXNibPopupControl* fTimeStampSourcePopup = nullptr;
  KDXNibPopupControl* fLTCBoxPopup = nullptr;
  KDXNibPopupControl* fLTCChannelPopup = nullptr;
  KDXNibPopupControl* fFormatPopup = nullptr;
  KDXNibPopupControl* fMaxFileSizePopup = nullptr;
  KDXNibControl* fMirrorCheck = nullptr;
  KDXNibControl* fNoIndexCheck = nullptr;
  KDXNibControl* fAutoUSIDCheck = nullptr;
  KDXNibControl* fAutoTimeCheck = nullptr;
  KDXNibControl* fAutoDateCheck = nullptr;
  KDXNibTextControl* fOriginatorText = nullptr;
  KDXNibTextControl* fOriginatorRefText = nullptr;
  KDXNibTextControl* fDescriptionText = nullptr;
  KDXNibTextControl* fCodingHistoryText = nullptr;
  KDXNibTextControl* fDateText = nullptr;
  KDXNibTextControl* fTimeText = nullptr;
  KDXNibControl* fOKButton = nullptr;
  VXODefaultButtonTimer* fDefaultButtonTimer = nullptr;
  bool fOKIsDefault = true;
  UInt32 fLTCBoxUID = 0;
  long fLTCChannel = 0;
};

// Opens a new sheet ('RECP' and the Record Panel's Prefs button).
void VXOOpenRecordPanelPreferencesSheet();
// The console window shown, in front, on its Record Panel page; null
// without a console window.
class TWind;
TWind* VXOShowConsoleRecordPanel();
