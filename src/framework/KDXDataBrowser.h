// The data browser wrapper and the data model that supplies its rows. The
// wrapper installs the browser's item-data, compare and notification
// callbacks and routes them to the attached model (or answers them itself
// while none is attached), and handles Tab, Return and Space. Item ids:
// the upper 16 bits of an id are the id of its container. Neither object
// owns the other; destroying either detaches both. Main thread only.
#pragma once

#include "framework/KDXNibControl.h"
#include "platform/carbon/DataBrowser.h"

class KDXDataBrowserDataModel;

class KDXNibDataBrowserControl : public KDXNibControl {
 public:
  KDXNibDataBrowserControl(TWind* window, OSType signature, SInt32 id);
  virtual ~KDXNibDataBrowserControl();

  virtual OSStatus HandleDataBrowserItemData(DataBrowserItemID item, DataBrowserPropertyID property,
                                             DataBrowserItemDataRef itemData, Boolean setValue);
  virtual Boolean HandleDataBrowserItemCompare(DataBrowserItemID itemOne, DataBrowserItemID itemTwo,
                                               DataBrowserPropertyID sortProperty);
  virtual void HandleDataBrowserItemNotificationWithItem(DataBrowserItemID item, DataBrowserItemNotification message,
                                                         DataBrowserItemDataRef itemData);
  // Each: true when the browser took the key.
  virtual bool HandleTab();
  virtual bool HandleReturn();
  virtual bool HandleSpace();

  void SetDataModel(KDXDataBrowserDataModel* model);
  KDXDataBrowserDataModel* QueryDataModel() const { return fModel; }
  void SetPropertyFlags(DataBrowserPropertyID property, DataBrowserPropertyFlags set, DataBrowserPropertyFlags clear);
  void EndEditSession();
  // The model's detach: forgets it without touching it.
  void ForgetDataModel() { fModel = nullptr; }

  // Finds the wrapper of a browser through its 'KDXK' 'THIS' property.
  static KDXNibDataBrowserControl* FromControl(ControlRef browser);

 private:
  static OSStatus ItemData(ControlRef, DataBrowserItemID, DataBrowserPropertyID, DataBrowserItemDataRef, Boolean);
  static Boolean ItemCompare(ControlRef, DataBrowserItemID, DataBrowserItemID, DataBrowserPropertyID);
  static void ItemNotification(ControlRef, DataBrowserItemID, DataBrowserItemNotification, DataBrowserItemDataRef);

  DataBrowserCallbacks fCallbacks{};
  KDXDataBrowserDataModel* fModel = nullptr;
};

class KDXDataBrowserDataModel {
 public:
  explicit KDXDataBrowserDataModel(KDXNibDataBrowserControl* browser);
  virtual void DoConfigureBrowser() {}
  virtual void ClearAllItems();
  virtual ~KDXDataBrowserDataModel();
  virtual OSStatus HandleDataBrowserItemData(DataBrowserItemID item, DataBrowserPropertyID property,
                                             DataBrowserItemDataRef itemData, Boolean setValue);
  virtual Boolean HandleDataBrowserItemCompare(DataBrowserItemID itemOne, DataBrowserItemID itemTwo,
                                               DataBrowserPropertyID sortProperty);
  virtual void HandleDataBrowserItemNotificationWithItem(DataBrowserItemID, DataBrowserItemNotification,
                                                         DataBrowserItemDataRef) {}
  virtual bool HandleSpace() { return false; }

  KDXNibDataBrowserControl* QueryDataBrowser() const { return fBrowser; }
  void SelectItem(DataBrowserItemID item);
  void UpdateAllItems();
  // The browser's attach and detach.
  void SetDataBrowser(KDXNibDataBrowserControl* browser) { fBrowser = browser; }

 private:
  KDXNibDataBrowserControl* fBrowser = nullptr;
};
