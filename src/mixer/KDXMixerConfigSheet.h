// KDXMixerConfigSheet: the configure-mixer sheet ("DefineMixer" of the
// interface file "MixerPaneSheets"). The bus browser lists the mixer's
// busses (name, format, mode: all editable; add, delete, move); the
// channel browser lists, for the bus selected there, every source that bus
// can take, filtered by box, online state, channel type and a name search;
// a tick assigns the source to the bus by making a hardware strip for it.
// Everything done while the sheet is open is one group of the mixer undo
// manager: OK keeps it as one undoable step, Cancel undoes it at once.
// Main thread only.
#pragma once

#include <optional>

#include "framework/KDXCarbonEventHandler.h"
#include "framework/KDXDataBrowser.h"
#include "framework/KDXMenu.h"
#include "framework/KDXNibControl.h"
#include "framework/KDXSheet.h"
#include "framework/KDXString.h"
#include "framework/KDXTimer.h"
#include "framework/KDXUndoManager.h"
#include "model/VXOChannelRef.h"

class KDXMixerConfigSheet;
class KDXMixerPaneWindow;
class VXOAbstractMixer;
class VXOMixerBus;
class VXOMixerChannelDataModel;
class VXOSystemModel;

// The last choices of the sheet during this run (not stored).
extern SInt32 gLastHideOfflineBoxes;
extern SInt32 gLastUIDFilterItem;
extern SInt32 gLastChannelTypeItem;

class VXOMixerBusDataModel : public KDXDataBrowserDataModel {
 public:
  VXOMixerBusDataModel(KDXNibDataBrowserControl* browser, VXOAbstractMixer* mixer, VXOMixerChannelDataModel* channels);
  void DoConfigureBrowser() override;
  ~VXOMixerBusDataModel() override;
  OSStatus HandleDataBrowserItemData(DataBrowserItemID item, DataBrowserPropertyID property,
                                     DataBrowserItemDataRef itemData, Boolean setValue) override;
  Boolean HandleDataBrowserItemCompare(DataBrowserItemID one, DataBrowserItemID two,
                                       DataBrowserPropertyID sortProperty) override;
  void HandleDataBrowserItemNotificationWithItem(DataBrowserItemID item, DataBrowserItemNotification message,
                                                 DataBrowserItemDataRef itemData) override;
  virtual OSStatus HandleIsActive(DataBrowserItemID item, DataBrowserItemDataRef itemData);
  virtual OSStatus HandleIsEditable(DataBrowserItemID item, DataBrowserItemDataRef itemData);
  virtual OSStatus HandleIsContainer(DataBrowserItemID item, DataBrowserItemDataRef itemData);
  virtual OSStatus HandleIsSelectable(DataBrowserItemID item, DataBrowserItemDataRef itemData);
  virtual OSStatus HandleGetCustomProperty(DataBrowserItemID item, DataBrowserPropertyID property,
                                           DataBrowserItemDataRef itemData);
  virtual OSStatus HandleSetCustomProperty(DataBrowserItemID item, DataBrowserPropertyID property,
                                           DataBrowserItemDataRef itemData);

  void SetChannelModel(VXOMixerChannelDataModel* channels) { fChannels = channels; }
  void MoveSelectedItemsUp();
  void MoveSelectedItemsDown();
  void DeleteSelectedItems();
  // The bus at the selection anchor (the first selected item), or none.
  VXOMixerBus* QueryAnchorBus() const;
  KDXMenu* QueryBusTypeMenu() const { return fTypeMenu; }
  KDXMenu* QueryBusModeMenu() const { return fModeMenu; }

 private:
  ControlRef Browser() const;
  VXOMixerBus* BusOf(DataBrowserItemID item) const;

  VXOAbstractMixer* fMixer;                // not owned
  KDXMenu* fTypeMenu = nullptr;            // owned
  KDXMenu* fModeMenu = nullptr;            // owned
  VXOMixerChannelDataModel* fChannels;     // not owned
};

class VXOMixerChannelDataModelRebuild;

class VXOMixerChannelDataModel : public KDXDataBrowserDataModel {
 public:
  VXOMixerChannelDataModel(KDXNibDataBrowserControl* browser, VXOAbstractMixer* mixer, VXOSystemModel* model);
  void DoConfigureBrowser() override;
  ~VXOMixerChannelDataModel() override;
  OSStatus HandleDataBrowserItemData(DataBrowserItemID item, DataBrowserPropertyID property,
                                     DataBrowserItemDataRef itemData, Boolean setValue) override;
  Boolean HandleDataBrowserItemCompare(DataBrowserItemID one, DataBrowserItemID two,
                                       DataBrowserPropertyID sortProperty) override;
  void HandleDataBrowserItemNotificationWithItem(DataBrowserItemID item, DataBrowserItemNotification message,
                                                 DataBrowserItemDataRef itemData) override;
  // Space: flips the ticks of the selected sources.
  bool HandleSpace() override;
  virtual OSStatus HandleIsActive(DataBrowserItemID item, DataBrowserItemDataRef itemData);
  virtual OSStatus HandleIsEditable(DataBrowserItemID item, DataBrowserItemDataRef itemData);
  virtual OSStatus HandleIsContainer(DataBrowserItemID item, DataBrowserItemDataRef itemData);
  virtual OSStatus HandleIsSelectable(DataBrowserItemID item, DataBrowserItemDataRef itemData);
  virtual OSStatus HandleGetCustomProperty(DataBrowserItemID item, DataBrowserPropertyID property,
                                           DataBrowserItemDataRef itemData);
  virtual OSStatus HandleSetCustomProperty(DataBrowserItemID item, DataBrowserPropertyID property,
                                           DataBrowserItemDataRef itemData);

  // Each stores its value and lists the sources again.
  void SetTypeVisibility(long visibility);  // 0 all, 1 single channels, 2 multichannel
  void SetFilterByName(bool byName);        // user names (true) or hardware names
  void SetSearchString(KDXString& text);
  void SetUIDFilter(unsigned long uid);     // 0: every box
  void HideOfflineBoxes(long hide);
  void SetCurrentBus(VXOMixerBus* bus);
  void SetMixBusModel(VXOMixerBusDataModel* busses) { fBusses = busses; }

  // The tick of one listed source (the Option key: every listed source;
  // a selected one: every selected source).
  OSStatus SetEnable(DataBrowserItemID item, bool on);
  void ToggleSelectedEnables();
  void ResetSelectedChannelNames();

  // The listed bus while the mixer holds it, else none.
  VXOMixerBus* QueryCurrentBus() const;
  long QueryTypeVisibility() const { return fTypeVisibility; }
  unsigned long QueryUIDFilter() const { return fUIDFilter; }
  bool QueryHidesOfflineBoxes() const { return fHideOffline; }
  bool QueryFilterByName() const { return fFilterByName; }
  // The source of a listed item, or none.
  const VXOChannelRef* SourceOf(DataBrowserItemID item) const;
  // The rebuild timer is done (or gone).
  void ForgetRebuild(VXOMixerChannelDataModelRebuild* rebuild);

 private:
  ControlRef Browser() const;
  // Assigns (on) or unassigns one source; notes a mapping made on the way
  // (the bus had no output host) and an unassignment.
  void Assign(const VXOChannelRef& source, bool on, VXOPlugInProcessingHost*& host, bool& mapped, bool& unassigned);
  void UpdateItem(DataBrowserItemID item);

  VXOAbstractMixer* fMixer;         // not owned
  VXOSystemModel* fModel;           // not owned
  VXOMixerBus* fBus = nullptr;      // not owned
  bool fFilterByName = false;
  VXOMixerBusDataModel* fBusses = nullptr;  // not owned
  long fTypeVisibility = 0;
  unsigned long fUIDFilter = 0;
  bool fHideOffline = false;
  KDXString fSearch;
  VXOMixerChannelDataModelRebuild* fRebuild = nullptr;  // owned until it fires
};

// Rebuilds the source list at the next loop turn, out of the browser's own
// callback, and scrolls the source into view; then deletes itself.
class VXOMixerChannelDataModelRebuild : public KDXCarbonEventTimer {
 public:
  VXOMixerChannelDataModelRebuild(VXOMixerChannelDataModel* model, const VXOChannelRef& source);
  void HandleTimerEvent() override;

 private:
  VXOMixerChannelDataModel* fModel;  // not owned
  VXOChannelRef fSource;
};

class KDXMixerConfigSheetPopupControl : public KDXNibPopupControl {
 public:
  KDXMixerConfigSheetPopupControl(KDXMixerConfigSheet* sheet, OSType signature);
  void PostTrack() override;

 private:
  KDXMixerConfigSheet* fSheet;
};

class KDXChannelSearchControl : public KDXNibSearchControl {
 public:
  KDXChannelSearchControl(KDXMixerConfigSheet* sheet, OSType signature);
  void ValueUpdated() override;
  void CancelClicked() override;

 private:
  KDXMixerConfigSheet* fSheet;
};

// Tab, Return and Space typed into a browser go to the browser first.
class KDXDatabrowserTabFilter : public KDXEventTextInputFilterTextHandler {
 public:
  explicit KDXDatabrowserTabFilter(KDXNibDataBrowserControl* browser);
  OSStatus FilterText(ByteCount inLength, const char* inText, ByteCount& replyLength, char*& replyText) override;
  KDXNibDataBrowserControl* QueryBrowser() const { return fBrowser; }

 private:
  KDXNibDataBrowserControl* fBrowser;
};

// Undo and redo while the sheet is open: a browser's text editing first.
class KDXMixerConfigSheetUndoHandler : public KDXCommandEventHandler {
 public:
  // control null: installed on the sheet's window.
  KDXMixerConfigSheetUndoHandler(EventTargetRef target, ControlRef control);
  OSStatus HandleCommand(HICommand& command) override;
  OSStatus UpdateStatus(HICommand& command) override;

 private:
  ControlRef fControl;
};

class KDXMixerConfigSheetUndoNotifier : public KDXUndoNotifier {
 public:
  KDXMixerConfigSheetUndoNotifier(KDXUndoManager* manager, KDXMixerConfigSheet* sheet)
      : KDXUndoNotifier(manager), fSheet(sheet) {}
  void DidUndo() override;
  void DidRedo() override;

 private:
  KDXMixerConfigSheet* fSheet;
};

class KDXMixerConfigCommandHandler : public KDXWindowCommandEventHandler {
 public:
  explicit KDXMixerConfigCommandHandler(KDXMixerConfigSheet* sheet);
  OSStatus HandleCommand(HICommand& command) override;

 private:
  KDXMixerConfigSheet* fSheet;
};

class KDXMixerConfigSheet : public KDXSheet {
 public:
  explicit KDXMixerConfigSheet(KDXMixerPaneWindow* window);
  ~KDXMixerConfigSheet() override;

  void HandleOK() override;
  void HandleCancel() override;
  // Tab, Return and Space typed while a browser has the focus go through
  // its filter first, as typed text would.
  int HandleKeyDown(long message, short modifiers) override;
  void FinishSheet();
  void ModelChanged();
  void SearchStringChanged();
  void AddBus();
  void DeleteSelectedBusses();
  void ResetSelectedChannelNames();
  void HandleHideOfflineBoxesClicked();
  void ControlHit(KDXNibControl* control);
  // The search scope radio buttons follow the choice.
  void ShowSearchScope(bool byName);

  VXOMixerBusDataModel* QueryBusModel() const { return fBusModel; }
  VXOMixerChannelDataModel* QueryChannelModel() const { return fChannelModel; }
  KDXNibDataBrowserControl* QueryBusBrowser() const { return fBusBrowser; }
  KDXNibDataBrowserControl* QueryChannelBrowser() const { return fChannelBrowser; }
  KDXChannelSearchControl* QuerySearchField() const { return fSearch; }
  KDXMixerConfigSheetPopupControl* QueryNamePresetPopup() const { return fNamePresets; }
  KDXMixerConfigSheetPopupControl* QueryChannelTypePopup() const { return fChannelType; }
  KDXMixerConfigSheetPopupControl* QueryBoxPopup() const { return fBoxPopup; }
  KDXNibControl* QueryHideOfflineCheckbox() const { return fHideOffline; }
  KDXNibControl* QuerySelectOnlyWithDragCheckbox() const { return fSelectOnlyWithDrag; }
  KDXDatabrowserTabFilter* QueryChannelTabFilter() const { return fChannelTabs; }

 private:
  KDXMixerPaneWindow* fWindow;  // not owned
  VXOAbstractMixer* fMixer;     // not owned
  VXOMixerBusDataModel* fBusModel = nullptr;
  KDXNibDataBrowserControl* fBusBrowser = nullptr;
  VXOMixerChannelDataModel* fChannelModel = nullptr;
  KDXNibDataBrowserControl* fChannelBrowser = nullptr;
  KDXChannelSearchControl* fSearch = nullptr;
  KDXMixerConfigSheetPopupControl* fNamePresets = nullptr;
  KDXMixerConfigSheetPopupControl* fChannelType = nullptr;
  KDXMixerConfigSheetUndoNotifier* fUndoNotifier = nullptr;
  KDXMixerConfigSheetUndoHandler* fUndoHandlers[3] = {nullptr, nullptr, nullptr};
  KDXDatabrowserTabFilter* fChannelTabs = nullptr;
  KDXDatabrowserTabFilter* fBusTabs = nullptr;
  KDXNibControl* fResetNames = nullptr;  // the three below, once made
  KDXNibControl* fHideOffline = nullptr;
  KDXNibControl* fSelectOnlyWithDrag = nullptr;
  std::optional<KDXNibControl> fResetNamesControl, fHideOfflineControl, fSelectOnlyWithDragControl;
  KDXMixerConfigSheetPopupControl* fBoxPopup = nullptr;
  KDXMixerConfigCommandHandler* fCommandHandler = nullptr;
  KDXUndoManager* fUndo = nullptr;  // the mixer's, not owned
  bool fGroupOpen = false;
  bool fAutoSaveDeferred = false;
};
