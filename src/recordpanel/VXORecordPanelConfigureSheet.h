// The Record Panel's channel sheet ("RecordingProps", window
// "DefineRecorder") on the console window: every input channel of every
// box in one list with a check box (its bit in the input-enable bit vector
// of the unit's first mix bus), narrowed by a search text matched against
// the channel names or the channel types; a pop-up offers ready-made
// search texts. The list is rebuilt when boxes come or go. The sheet owns
// itself and deletes its data model and client with itself. Main thread only.
#pragma once

#include <memory>

#include "framework/KDXCarbonEventHandler.h"
#include "framework/KDXDataBrowser.h"
#include "framework/KDXNibControl.h"
#include "framework/KDXSheet.h"
#include "framework/KDXString.h"
#include "model/VXOSystemModel.h"

class VXORecordPanelConfigureSheet;
class VXOSystemModelDataModel;

class VXOSystemModelDMClient : public VXOSystemModelClient {
 public:
  explicit VXOSystemModelDMClient(VXOSystemModelDataModel* model) : fModel(model) {}
  void UnitRemoved(UInt32 uid) override;
  void UnitAdded(UInt32 uid) override;
  void UnitSRChanged(UInt32 uid) override;

 private:
  VXOSystemModelDataModel* fModel;
};

class VXOSystemModelDataModel : public KDXDataBrowserDataModel {
 public:
  // The row of unit position u and input path p.
  static DataBrowserItemID ItemOf(long unit, long path) { return DataBrowserItemID((unit + 1) * 65536 + path + 1); }
  explicit VXOSystemModelDataModel(KDXNibDataBrowserControl* browser);
  ~VXOSystemModelDataModel() override;
  void DoConfigureBrowser() override;
  OSStatus HandleDataBrowserItemData(DataBrowserItemID item, DataBrowserPropertyID property,
                                     DataBrowserItemDataRef itemData, Boolean setValue) override;
  Boolean HandleDataBrowserItemCompare(DataBrowserItemID, DataBrowserItemID, DataBrowserPropertyID) override {
    return false;
  }
  void HandleDataBrowserItemNotificationWithItem(DataBrowserItemID, DataBrowserItemNotification,
                                                 DataBrowserItemDataRef) override {}
  virtual void UnitRemoved(unsigned long uid);
  virtual void UnitAdded(unsigned long uid);
  virtual void UnitSRChanged(unsigned long) {}

  void SetSearchString(KDXString& text);
  void SetSearchByName(bool byName) { fSearchByName = byName; }
  // The rows shown, in order (for the console's tests).
  const std::vector<DataBrowserItemID>& QueryRows() const { return fRows; }

 private:
  std::unique_ptr<VXOSystemModelDMClient> fClient;
  KDXString fSearchString{""};
  bool fFirstConfigure = true;
  bool fSearchByName = true;
  std::vector<DataBrowserItemID> fRows;
};

// 'NPUP': its choice goes into the search field.
class VXORecordPanelConfigureSheetPopupControl : public KDXNibPopupControl {
 public:
  VXORecordPanelConfigureSheetPopupControl(VXORecordPanelConfigureSheet* sheet, OSType signature, SInt32 id);
  void PostTrack() override;

 private:
  VXORecordPanelConfigureSheet* fSheet;
};

class VXORecordPanelConfigureCommandHandler : public KDXWindowCommandEventHandler {
 public:
  explicit VXORecordPanelConfigureCommandHandler(VXORecordPanelConfigureSheet* sheet);
  OSStatus HandleCommand(HICommand& command) override;

 private:
  VXORecordPanelConfigureSheet* fSheet;
};

class VXORecordPanelConfigureSheet : public KDXSheet {
 public:
  VXORecordPanelConfigureSheet();
  ~VXORecordPanelConfigureSheet() override;

  void UpdateSearch();
  static void sSearchFieldUpdated(long sheet);
  static void sSearchCancelClicked(long sheet);
  void ControlHit(KDXNibControl* control);
  void SearchBy(bool byName);

  VXOSystemModelDataModel* QueryDataModel() const { return fDataModel; }
  KDXNibControl* QuerySearchPopup() const { return fSearchPopup; }

 private:
  TWind* fConsoleWindow = nullptr;
  VXOSystemModelDataModel* fDataModel = nullptr;
  KDXNibTextControl* fSearchField = nullptr;
  KDXNibDataBrowserControl* fBrowser = nullptr;
  VXORecordPanelConfigureCommandHandler* fHandler = nullptr;
  VXORecordPanelConfigureSheetPopupControl* fSearchPopup = nullptr;
};

// Opens a new sheet ('CFGR').
void VXOOpenRecordPanelConfigureSheet();
