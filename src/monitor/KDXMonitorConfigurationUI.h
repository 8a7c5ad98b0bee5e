// The monitor configuration sheet ("MonitorConfig" of the interface file
// "MonitorConfig"), opened by the full monitor window's 'CONF': the list
// of sources and the list of monitor paths of a working copy of the
// controller (each path a row, its channels child rows, with format,
// channel map, calibration offset and output type), the two add dialogs,
// and three options of the monitor windows. OK assigns the copy to the
// controller and stores the options; Cancel leaves both as they were.
// Main thread only.
#pragma once

#include "framework/KDXCarbonEventHandler.h"
#include "framework/KDXDataBrowser.h"
#include "framework/KDXSheet.h"
#include "framework/KDXString.h"

class KDXMenu;
class KDXMonitorConfigurationUI;
class KDXMonitorControllerUI;
class VXOMonitorController;

// Exchanges the selection of two rows: each becomes selected exactly when
// the other was.
void SwapItemSelections(KDXNibDataBrowserControl* browser, DataBrowserItemID a, DataBrowserItemID b);

// One list of the sheet: rows of paths (identifier path + 1) with their
// channels as child rows ((path + 1) x 65536 + channel + 1), over the
// sheet's working copy; sources or monitor paths by mode.
class VXOMonitorControllerDataModel : public KDXDataBrowserDataModel {
 public:
  VXOMonitorControllerDataModel(KDXNibDataBrowserControl* browser, VXOMonitorController* controller, bool sourceMode);
  void DoConfigureBrowser() override;
  ~VXOMonitorControllerDataModel() override;
  OSStatus HandleDataBrowserItemData(DataBrowserItemID item, DataBrowserPropertyID property,
                                     DataBrowserItemDataRef itemData, Boolean setValue) override;
  Boolean HandleDataBrowserItemCompare(DataBrowserItemID one, DataBrowserItemID two,
                                       DataBrowserPropertyID sortProperty) override;
  void HandleDataBrowserItemNotificationWithItem(DataBrowserItemID item, DataBrowserItemNotification message,
                                                 DataBrowserItemDataRef itemData) override;

  void DeleteSelectedItems();
  void MoveSelectedItemsUp();
  void MoveSelectedItemsDown();
  void OpenContainer(long pathIndex);
  // Whether the row was open.
  bool CloseContainer(long pathIndex);
  // Takes the menu (owned from now on).
  void SetChannelMenu(KDXMenu* menu);
  long QueryPathCount() const;

 private:
  OSStatus GetValue(long path, long channel, DataBrowserPropertyID property, DataBrowserItemDataRef itemData);
  OSStatus SetValue(long path, long channel, DataBrowserPropertyID property, DataBrowserItemDataRef itemData);
  bool IsSelected(long pathIndex) const;
  void RefreshRows();

  VXOMonitorController* fController;
  KDXMenu* fChannelMenu = nullptr;
  KDXMenu* fOutputTypeMenu = nullptr;
  KDXString fScratch;
  bool fFirstConfigure = true;
  bool fSourceMode;
};

class KDXMonitorConfigurationUICommandHandler : public KDXWindowCommandEventHandler {
 public:
  explicit KDXMonitorConfigurationUICommandHandler(KDXMonitorConfigurationUI* sheet);
  OSStatus HandleCommand(HICommand& command) override;

 private:
  KDXMonitorConfigurationUI* fSheet;
};

class KDXMonitorConfigurationUI : public KDXSheet {
 public:
  KDXMonitorConfigurationUI(VXOMonitorController* controller, KDXMonitorControllerUI* owner);
  ~KDXMonitorConfigurationUI() override;

  void AddNewSourcePath();
  void AddNewMonitorOutputPath();
  void HandleTalkbackEnableClick();
  void HandleListenbackEnableClick();
  void RefreshOpenWindowOnSendSwitchEnable();
  void AcceptChanges();
  void DismissChanges();
  // OK and Cancel of the sheet.
  void HandleOK() override { AcceptChanges(); }
  void HandleCancel() override { DismissChanges(); }

  VXOMonitorControllerDataModel* QuerySourceModel() const { return fSourceModel; }
  VXOMonitorControllerDataModel* QueryMonitorModel() const { return fMonitorModel; }
  VXOMonitorController* QueryWorkingCopy() const { return fCopy; }

 private:
  KDXMonitorConfigurationUICommandHandler* fCommandHandler = nullptr;
  KDXNibDataBrowserControl* fSourceList = nullptr;
  KDXNibDataBrowserControl* fMonitorList = nullptr;
  VXOMonitorControllerDataModel* fSourceModel = nullptr;
  VXOMonitorControllerDataModel* fMonitorModel = nullptr;
  KDXNibControl* fTalkbackEnable = nullptr;
  KDXNibControl* fListenbackEnable = nullptr;
  KDXNibPopupControl* fTalkback = nullptr;
  KDXNibPopupControl* fListenback = nullptr;
  KDXNibControl* fSourcePane = nullptr;
  KDXNibControl* fMonitorPane = nullptr;
  KDXNibControl* fSyncPosition = nullptr;
  KDXNibControl* fSwitchSends = nullptr;
  KDXNibControl* fOpenSends = nullptr;
  KDXNibSplitBar* fSplit = nullptr;
  VXOMonitorController* fCopy = nullptr;
  VXOMonitorController* fController;
  KDXMonitorControllerUI* fOwner;
};

// The add dialogs: each runs app-modally inside its constructor.
class KDXAddNewSourcePathDialog;
class KDXAddNewMonitorPathDialog;

class KDXAddNewSourcePathDialogCommandHandler : public KDXWindowCommandEventHandler {
 public:
  KDXAddNewSourcePathDialogCommandHandler(TWind* dialog, bool* cancelled);
  OSStatus HandleCommand(HICommand& command) override;

 private:
  TWind* fDialog;
  bool* fCancelled;
};
using KDXAddNewMonitorPathDialogCommandHandler = KDXAddNewSourcePathDialogCommandHandler;

class KDXAddNewSourcePathDialog : public TWind {
 public:
  KDXAddNewSourcePathDialog();
  ~KDXAddNewSourcePathDialog() override;
  void AcceptChanges();
  void DismissChanges();
  bool QueryCancelled() const { return fCancelled; }
  void QueryName(KDXString& name);
  long QueryFormat();

 protected:
  KDXAddNewSourcePathDialog(const char* windowName);
  void Run();

  KDXAddNewSourcePathDialogCommandHandler* fCommandHandler = nullptr;
  KDXNibTextControl* fName = nullptr;
  KDXNibPopupControl* fFormat = nullptr;
  bool fCancelled = false;
};

class KDXAddNewMonitorPathDialog : public KDXAddNewSourcePathDialog {
 public:
  KDXAddNewMonitorPathDialog();
  ~KDXAddNewMonitorPathDialog() override;
  long QueryMonitorType();

 private:
  KDXNibPopupControl* fType = nullptr;
};
