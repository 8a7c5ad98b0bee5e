// VXOPlugInWindow: the window of one plug-in UI under the header bar every
// plug-in shares: the preset popup, five compare buttons, the bypass
// button and, for a mixer insert with a sidechain input, the sidechain
// source popup. One such window is the shared inspector ("Master PlugIn
// Window"), whose UI changes with the plug-in the user selects; others
// show one plug-in each. The UI sits in the window's UI host widget and
// stays its owner's: the window only hosts it. Presets of a plug-in type
// live in Preferences/"VXOPlugInPresets"/<the type's preferences name>.
// Main thread only.
#pragma once

#include "console/KDXHierarchicalParamPopup.h"
#include "framework/KDXNotificationCenter.h"
#include "mixer/KDXMixerPluginUI.h"
#include "pluginui/VXOPlugInUIHostWidget.h"
#include "widgets/KDXDITLWidgetWindow.h"
#include "widgets/KDXTrackedButtonWidget.h"
#include "platform/carbon/Files.h"

#include <string>

class KDXHierarchicalParamServer;
class VXOAbstractChannelStrip;
class VXOChannelRef;
class VXOHeaderBarLabel;
class VXOHeaderBarPopupMenu;
class VXOMixerBus;
class VXOPlugInSidechainNameMapper;
class VXOPlugInSnapshot;

// The preset blocks of a plug-in are its parameter snapshots.
class VXOPlugInParameterHandler : public KDXHierarchicalParamPopup::ParameterBlockHandler {
 public:
  explicit VXOPlugInParameterHandler(VXOPlugInUI* ui);
  ~VXOPlugInParameterHandler() override;
  KDXParamBlock GetBlock() override;
  KDXParamBlock GetFactoryBlock() override;
  void SetBlock(const UInt8* block, size_t length) override;
  void SetCurrentSelection(const KDXHierarchicalParamPopupSelection& selection) override;
  KDXHierarchicalParamPopupSelection& GetCurrentSelection(KDXHierarchicalParamPopupSelection& selection) override;
  bool CompareBlock(const UInt8* block, size_t length) override;
  bool CompareWithFactoryBlock() override;

 private:
  VXOPlugInUI* fTarget;                        // not owned
  VXOPlugInSnapshot* fFactory = nullptr;       // owned
};

class VXOPlugInWindow : public KDXDITLWidgetWindow, public VXOPlugInUIHostWidgetOwner, public VXOMixerPlugInWindow {
 public:
  // Floating windows use window definition 1985, others 4.
  explicit VXOPlugInWindow(bool floating);
  ~VXOPlugInWindow() override;

  // ---- window and host
  // Hidden, or deleted when it frees itself on close.
  void Close() override;
  void PositionChanged() override;
  bool GetFrontClicks() override { return true; }
  // Sized to r, never narrower than the bypass button's right edge.
  void SetBounds(const KDXRect& r) override;
  // The bypass button and the sidechain popup keep their widths at the right edge.
  void ResizeWidgets(const KDXRect& r) override;
  void QueryNeutralColor(RGBColor& c) override;
  short HitTestWidgets(TWind* window, const KDXPoint& p) override;
  bool WidgetsNeedUpdate() override;

  // ---- the UI
  void RemoveHostedUI() override;
  void ParameterUpdated(long index, double value) override;
  void SetVXOPlugInUI(VXOPlugInUI* ui) override;
  VXOPlugInUI* QueryVXOPlugInUI() override { return VXOPlugInUI::IsValidObject(fUI) ? fUI : nullptr; }

  // ---- what the strips and the graph editor set
  void SetPluginIsMixerHosted(bool hosted) override { fMixerHosted = hosted; }
  bool QueryPluginIsMixerHosted() const override { return fMixerHosted; }
  void SetStripAndSlot(VXOAbstractChannelStrip* strip, long slot) override;
  VXOAbstractChannelStrip* QueryStrip() const override { return fStrip; }
  long QuerySlot() const override { return fSlot; }
  // Message 0: the window is going; 1: a UI was set.
  KDXNotificationCenter* QueryNotificationCenter() override { return &fCenter; }
  void SetFreeAndNotifyOnClose(bool on) override { fCloseDeletes = on ? 1 : 0; }
  void SetCloseOnUIRemove(bool on) override { fCloseOnUIRemove = on; }
  void SetTitle(const KDXString& title) override { SetWindowName(title); }
  void QueryTitle(KDXString& title) override { QueryWindowName(title); }
  void Show() override { KDXDITLWidgetWindow::Show(); }
  bool QueryIsVisible() override { return IsVisible(); }

  // The bus that fed the slot's sidechain went: the slot takes none.
  void NotifyBusDeleted(VXOMixerBus* bus);

  // ---- for the mapper and tests
  VXOHeaderBarPopupMenu* QuerySidechainPopup() const { return fSidechainPopup; }
  VXOHeaderBarLabel* QuerySidechainLabel() const { return fSidechainLabel; }
  VXOPlugInSidechainNameMapper* QuerySidechainMapper() const { return fSidechainMapper; }
  KDXHierarchicalParamPopup* QueryPresetPopup() const { return fPresetPopup; }
  KDXTrackedButtonWidget* QueryBypassButton() const { return fBypass; }
  KDXTrackedButtonWidget* QueryCompareButton(long n) const { return n >= 0 && n < 5 ? fCompare[n] : nullptr; }
  VXOPlugInSnapshot* QueryCompareSnapshot(long n) const { return n >= 0 && n < 5 ? fSnapshots[n] : nullptr; }
  VXOPlugInUIHostWidget* QueryUIHostWidget() const { return fHostWidget; }
  long QueryInstanceNumber() const { return fInstance; }

  static SInt32 sNumInstances;
  // Whether the window still exists (those who keep one check before use).
  static bool IsValidObject(const VXOPlugInWindow* window);

 private:
  void ConfigureUIForSidechain(bool capable);
  void DropPresets();
  void ClearCompareSnapshots();
  // The preference sub-key of the window's stored bounds.
  UInt32 PositionKey() const { return UInt32('piw\0') + UInt32(fInstance); }

  SInt32 fInstance;
  VXOPlugInUIHostWidget* fHostWidget = nullptr;   // the host's
  KDXHierarchicalParamPopup* fPresetPopup = nullptr;
  VXOPlugInUI* fUI = nullptr;                      // not owned
  KDXHierarchicalParamServer* fServer = nullptr;   // the type's shared library, held
  VXOPlugInParameterHandler* fHandler = nullptr;   // the popup's once handed over
  KDXTrackedButtonWidget* fBypass = nullptr;
  KDXWidget* fCompareSpacer = nullptr;
  VXOHeaderBarPopupMenu* fSidechainPopup = nullptr;
  VXOHeaderBarLabel* fSidechainLabel = nullptr;
  VXOPlugInSidechainNameMapper* fSidechainMapper = nullptr;  // the popup's
  KDXRect fBypassBounds;
  KDXRadioButtonCluster fCluster;
  KDXTrackedButtonWidget* fCompare[5] = {};
  VXOPlugInSnapshot* fSnapshots[5] = {};
  SInt32 fCompareSlot = 0;
  bool fNeedsUpdate = false;
  bool fCloseOnUIRemove = false;
  bool fResizing = false;
  bool fFirstUIPending = true;
  SInt32 fUITop = 0, fUILeft = 0;
  bool fMixerHosted = false;
  KDXNotificationCenter fCenter;
  KDXNotifier* fMixerNotification = nullptr;       // owned, through the mixer's centre
  VXOAbstractChannelStrip* fStrip = nullptr;       // not owned
  long fSlot = -1;
};

// The sources a sidechain may take: "n/c", a separator, then the mixer's
// available sources of width 1 on the plug-in's box.
class VXOPlugInSidechainNameMapper : public KDXPopupSelectorNameMapper {
 public:
  explicit VXOPlugInSidechainNameMapper(VXOPlugInWindow* window) : fWindow(window) {}
  long BuildMenu(KDXMenu* menu) override;
  void HandleMenuSelection(long n) override;
  // The popup's state for the source: 2 + its place among the sources, 0 for none.
  long InformSource(const VXOChannelRef* source);

 private:
  VXOPlugInWindow* fWindow;  // not owned
};

// The shared inspector beyond what the strips use (KDXMixerPluginUI.h).
void ShowSharedInspectorUI();
void HideSharedInspectorUI();
void ToggleSharedInspectorUIVisibility();
bool QuerySharedInspectorVisibility();

// The folder NAME inside "VXOPlugInPresets" in the user's Preferences
// folder, both made when missing.
bool VXOPlugInPresetFolder(const std::string& name, FSSpec& folder);

// Makes these windows, the inspector and the node's UIs the ones the
// mixer's strips use.
void VXOInstallPlugInWindows();
