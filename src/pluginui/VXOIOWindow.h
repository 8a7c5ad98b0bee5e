// VXOIOWindow: the editor of a hardware I/O insert (VXOIORef): a small
// floating window with the box output the insert sends to, the box input
// (or, for an insert on a bus, the bus source) it returns from, and a
// bypass button. The popups' texts follow renamed box channels at once.
// The insert makes the window, titles it "I/O: <description>", shows it
// and deletes it; closing hides it. Its place is stored per strip and slot.
// Main thread only.
#pragma once

#include <vector>

#include "model/KDXVXOBackingData.h"
#include "pluginui/VXOSlotEditorWindow.h"
#include "widgets/KDXPopupReadout.h"

class KDXCSLabelWidget;
class KDXMenu;
class KDXTrackedButtonWidget;
class VXOChannelRef;
class VXOHeaderBarPopupMenu;
class VXOIORef;
class VXOIOWindow;

// What the two popups share: the insert, the (unused) submenus and the
// current name ("-" until known).
class VXOIOSelectorMapper : public KDXPopupSelectorNameMapper {
 public:
  explicit VXOIOSelectorMapper(VXOIORef* insert) : fInsert(insert) {}
  ~VXOIOSelectorMapper() override { VXOIOSelectorMapper::CleanUpSubMenus(); }
  bool QueryCurrentStateDescription(KDXPopupReadout*, KDXString& text) override {
    text = fCurrentName;
    return true;
  }
  // Deletes the submenus and restores the help-tag delay.
  void CleanUpSubMenus() override;
  const KDXString& QueryCurrentName() const { return fCurrentName; }

 protected:
  // The menu emptied as id 0, help tags at once.
  void StartMenu(KDXMenu* menu);
  // The reference value of a main-menu choice's item, or false for a
  // submenu's choice; item 1 is told apart by the caller.
  bool MainMenuItem(KDXMenuChoice choice, short& item, UInt32& reference) const;

  VXOIORef* fInsert;                 // not owned
  std::vector<KDXMenu*> fSubMenus;   // stays empty
  KDXMenu* fMenu = nullptr;          // the last menu built (the popup's)
  KDXString fCurrentName{"-"};
};

// "No Send", then per strip channel a separator and the output paths that
// channel may take.
class VXOIOSendSelectorMapper : public VXOIOSelectorMapper {
 public:
  explicit VXOIOSendSelectorMapper(VXOIORef* insert) : VXOIOSelectorMapper(insert) {}
  long BuildMenu(KDXMenu* menu) override;
  void HandleItemSelection(KDXPopupReadout* readout, KDXMenuChoice choice) override;
  // The send's path name ("No Send" for none); a readout given takes the
  // matching state without notification and is redrawn.
  void RefreshCurrentSelectionName(KDXPopupReadout* readout);
};

// "Thru", a separator, then the box-input sources of the insert's width
// that start on a multiple of it.
class VXOIOReturnSelectorMapper : public VXOIOSelectorMapper {
 public:
  // Rebuilds the source list in use first, so that the name is found at once.
  explicit VXOIOReturnSelectorMapper(VXOIORef* insert);
  long BuildMenu(KDXMenu* menu) override;
  void HandleItemSelection(KDXPopupReadout* readout, KDXMenuChoice choice) override;
  virtual void RefreshCurrentSelectionName(KDXPopupReadout* readout);

 private:
  long Width() const;
  // Rebuilds the list in use: the target bus's source cache, or the
  // window's own list for the strip's width.
  void RebuildSources();
  long NumberOfSources() const;
  const VXOChannelRef* NthSource(long n) const;
  bool Listed(const VXOChannelRef* source) const;
};

// Renamed box channels rename the popups.
class VXOIOWindowChannelNotifier : public KDXVXOBackingDataNotifier {
 public:
  VXOIOWindowChannelNotifier(KDXVXOBackingData* unit, VXOIOWindow* window)
      : KDXVXOBackingDataNotifier(unit), fWindow(window) {}
  void OutputChannelNameChanged(SInt32 index) override;
  void InputChannelNameChanged(SInt32 index) override;

 private:
  VXOIOWindow* fWindow;  // not owned
};

class VXOIOWindow : public VXOSlotEditorWindow {
 public:
  // Floating windows use window definition 1985, others 4.
  VXOIOWindow(VXOIORef* insert, bool floating);
  ~VXOIOWindow() override;

  // The bypass button shows the insert's bypass (no notification).
  void RefreshBypass() override;
  // M and m are taken and do nothing; other keys go to the widgets.
  bool HandleWidgetKeyDown(long message, short modifiers) override;
  // A bypass hit sets the insert's bypass and sends message 2.
  short HitTestWidgets(TWind* window, const KDXPoint& p) override;

  void RefreshSendName();
  void RefreshReturnName();

  // ---- for tests
  VXOHeaderBarPopupMenu* QuerySendPopup() const { return fSendPopup; }
  VXOHeaderBarPopupMenu* QueryReturnPopup() const { return fReturnPopup; }
  VXOIOSendSelectorMapper* QuerySendMapper() const { return fSendMapper; }
  VXOIOReturnSelectorMapper* QueryReturnMapper() const { return fReturnMapper; }
  KDXTrackedButtonWidget* QueryBypassButton() const { return fBypass; }
  KDXWidget* QuerySpacer() const { return fSpacer; }
  UInt32 QueryPositionKey() const { return fPositionKey; }

 protected:
  UInt32 PositionKey() const override { return fPositionKey; }

 private:
  VXOIORef* fInsert;  // not owned
  UInt32 fPositionKey = 0;
  VXOHeaderBarPopupMenu* fSendPopup = nullptr;
  VXOHeaderBarPopupMenu* fReturnPopup = nullptr;
  KDXWidget* fSpacer = nullptr;
  KDXTrackedButtonWidget* fBypass = nullptr;
  KDXCSLabelWidget* fSendLabel = nullptr;
  KDXCSLabelWidget* fReturnLabel = nullptr;
  VXOIOSendSelectorMapper* fSendMapper = nullptr;      // the send popup's
  VXOIOReturnSelectorMapper* fReturnMapper = nullptr;  // the return popup's
  VXOIOWindowChannelNotifier* fChannelNotifier = nullptr;  // owned
};
