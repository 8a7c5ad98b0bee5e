// KDXMixerPaneWindow: the mixer's two windows, each a widget pane window
// whose root pane holds one strip row (KDXMixerWidgetPane, "MixerPane").
// The main window ('mxPw', window definition 8) shows every channel strip
// and bus of the mixer model; the send window ('mxSw', 1991, floating)
// shows the send strips that feed one bus. There is at most one of each
// (QueryMixerWindow); closing one hides it. The window rebuilds its row
// after every model change its callers report, refreshes it when a box
// comes or goes, undoes and redoes with the mixer undo manager, saves and
// loads mixer configuration files (type 'MXCF'), handles its keys and
// zoom, polls every box on each idle tick shown or hidden, and forwards
// the control-surface calls that address a strip by its position.
// Main thread only.
#pragma once

#include "framework/KDXUndoManager.h"
#include "mixer/KDXMixerWidgetPane.h"
#include "model/VXOSystemModel.h"
#include "widgets/KDXWidgetPaneWindow.h"

struct FSRef;
class KDXMixerMenuCommands;
class KDXMixerPaneWindow;
class QVArchiver;
class VXOAbstractMixer;
class VXOMixerBus;

class KDXMixerPaneWindowUndoNotifier : public KDXUndoNotifier {
 public:
  KDXMixerPaneWindowUndoNotifier(KDXUndoManager* manager, KDXMixerPaneWindow* window)
      : KDXUndoNotifier(manager), fWindow(window) {}
  void DidUndo() override;
  void DidRedo() override;

 private:
  KDXMixerPaneWindow* fWindow;  // not owned
};

class KDXMixerPaneWindow_VXOSystemModelClient : public VXOSystemModelClient {
 public:
  explicit KDXMixerPaneWindow_VXOSystemModelClient(KDXMixerPaneWindow* window) : fWindow(window) {}
  void UnitRemoved(UInt32 uniqueID) override;
  void UnitAdded(UInt32 uniqueID) override;
  void UnitSRChanged(UInt32) override {}

 private:
  KDXMixerPaneWindow* fWindow;  // not owned
};

class KDXMixerPaneWindow : public KDXWidgetPaneWindow {
 public:
  // Title "Mixer", bounds {44, 1, 400, 807}; the row fills the content
  // less 15 pixels right and below and manages both scroll bars. A send
  // window (isSend) shows bus's sends.
  KDXMixerPaneWindow(VXOMixerBus* bus, bool isSend);
  // The notifier, the model client and the row's widgets.
  ~KDXMixerPaneWindow() override;

  KDXMixerWidgetPane* QueryMixerPane() const { return fStripRow; }
  VXOAbstractMixer* QueryMixerModel() const;
  VXOSystemModel* QuerySystemModel() const { return fSystemModel; }
  bool QueryIsSendWindow() const { return fIsSend; }
  // Null once the mixer no longer holds the bus.
  VXOMixerBus* QuerySendTargetBus() const;
  // Into the window and the row; a bus puts the row in the send view
  // (mask 13). Rebuilds nothing: callers follow with SyncWithModel.
  void SetTargetSendBus(VXOMixerBus* bus);

  // ---- the whole window
  void SyncWithModel(long mode, bool scrollToEnd);
  void ResizeWindowToRevealMixer();
  // The content drawn again when the window is shown (after new bounds).
  void RedrawContent();
  void GetZoomOutBounds(KDXRect& r) override;
  void ClearView();
  void SaveViewConfig(QVArchiver& archiver);
  // Errors in the view are dropped: the row stays as it was read so far.
  void LoadViewConfig(QVArchiver& archiver);
  // Through the save and open dialogs.
  void SaveMixerConfig();
  void LoadMixerConfig();
  // The files themselves: noErr, or the error with nothing changed.
  OSErr SaveMixerConfigTo(const FSSpec& spec);
  OSErr LoadMixerConfigFrom(const FSSpec& spec);
  void ClearMixerConfig();
  // The sheets on this window; each deletes itself when dismissed.
  void RunAddBussUI();
  void RunAddMultipleStripsUI();
  void RunConfigureMixerUI();
  void SetNextSendBus();
  void SetWindowNameFromFileName(const KDXString& name);
  void SetWindowFileRef(const FSRef* ref);
  virtual void DocumentIsDirty();
  virtual void DocumentIsClean();
  bool QueryIsModified() const { return fModified; }
  void HWBroughtOnline(UInt32 uniqueID);
  void ResetAllMeters() { fStripRow->ResetAllMeters(); }
  void RefreshRecordEnables() { fStripRow->RefreshRecordEnables(); }
  void ClearCSMappings() { fStripRow->ClearCSMappings(); }

  // ---- by position (a, b, position): forwarded to the row
  void QueryChannelName(long a, long b, long p, KDXString& name) { fStripRow->QueryChannelName(a, b, p, name); }
  bool QuerySelect(long a, long b, long p) { return fStripRow->QuerySelect(a, b, p); }
  bool QueryMute(long a, long b, long p) { return fStripRow->QueryMute(a, b, p); }
  bool QuerySolo(long a, long b, long p) { return fStripRow->QuerySolo(a, b, p); }
  bool QueryRecordEnable(long a, long b, long p) { return fStripRow->QueryRecordEnable(a, b, p); }
  double QueryMeter(long a, long b, long p, long n) { return fStripRow->QueryMeter(a, b, p, n); }
  double QueryMixPan(long a, long b, long p, bool& hasPan) { return fStripRow->QueryMixPan(a, b, p, hasPan); }
  bool QueryInputGainParameters(long a, long b, long p, double& lo, double& hi, double& g) {
    return fStripRow->QueryInputGainParameters(a, b, p, lo, hi, g);
  }
  double QueryMixFader(long a, long b, long p) { return fStripRow->QueryMixFader(a, b, p); }
  void ToggleSelect(long a, long b, long p) { fStripRow->ToggleSelect(a, b, p); }
  void ToggleMute(long a, long b, long p) { fStripRow->ToggleMute(a, b, p); }
  void ToggleSolo(long a, long b, long p) { fStripRow->ToggleSolo(a, b, p); }
  void ToggleRecordEnable(long a, long b, long p) { fStripRow->ToggleRecordEnable(a, b, p); }
  void TogglePhaseInvert(long a, long b, long p) { fStripRow->TogglePhaseInvert(a, b, p); }
  void SetSelect(long a, long b, long p, bool on) { fStripRow->SetSelect(a, b, p, on); }
  void SetMute(long a, long b, long p, bool on) { fStripRow->SetMute(a, b, p, on); }
  void SetSolo(long a, long b, long p, bool on) { fStripRow->SetSolo(a, b, p, on); }
  void SetRecordEnable(long a, long b, long p, bool on) { fStripRow->SetRecordEnable(a, b, p, on); }
  void SetPhaseInvert(long a, long b, long p, bool on) { fStripRow->SetPhaseInvert(a, b, p, on); }
  void SetMixFader(long a, long b, long p, double v) { fStripRow->SetMixFader(a, b, p, v); }
  void SetMixPan(long a, long b, long p, double v) { fStripRow->SetMixPan(a, b, p, v); }
  void SetInputGain(long a, long b, long p, double v) { fStripRow->SetInputGain(a, b, p, v); }
  void BumpMixPan(long a, long b, long p, double v) { fStripRow->BumpMixPan(a, b, p, v); }
  void BumpInputGain(long a, long b, long p, double v) { fStripRow->BumpInputGain(a, b, p, v); }
  void SetCSMapping(long a, long b, long p, long channel) { fStripRow->SetCSMapping(a, b, p, channel); }
  void FocusPluginUI(long strip, long insert) { fStripRow->FocusPluginUI(strip, insert); }
  void SetPluginBypass(long strip, long insert, bool bypass) { fStripRow->SetPluginBypass(strip, insert, bypass); }

  // ---- the window
  void Close() override { Hide(); }
  int HandleKeyDown(long message, short modifiers) override;
  // Active, the window takes the keys ('a', 'A', Escape) even when no pane
  // of it holds the keyboard focus.
  void Activate(int active) override;
  // Polls every box while the window is hidden.
  void IdleHidden() override;
  UInt32 GetWindowType() override { return fIsSend ? 'mxSw' : 'mxPw'; }
  bool IsWindowType(UInt32 type) override { return type == GetWindowType() || KDXWidgetPaneWindow::IsWindowType(type); }
  bool AlwaysShowInWindowMenu() override { return true; }

  static KDXMixerPaneWindow* sSharedMixerPaneWindow;
  static KDXMixerPaneWindow* sSharedSendMixerPaneWindow;

 private:
  void SetBoundsKeepingHeight(const KDXRect& zoom);

  KDXMixerWidgetPane* fStripRow;  // a widget of the root pane
  VXOMixerBus* fSendTargetBus;    // not owned
  bool fIsSend;
  VXOSystemModel* fSystemModel;   // not owned
  KDXMixerPaneWindowUndoNotifier* fUndoNotifier = nullptr;             // owned
  KDXMixerPaneWindow_VXOSystemModelClient* fModelClient = nullptr;      // owned
  KDXMixerMenuCommands* fMenuCommands = nullptr;                       // owned; main window only
  bool fModified = false;
};

// 0 the main window, 1 the send window, else null; null before it is made.
KDXMixerPaneWindow* QueryMixerWindow(long which);

// The send window at the bus: made when there is none, titled "Sends: "
// and the bus name, brought in step with the model. The window.
KDXMixerPaneWindow* KDXTargetSendWindow(VXOMixerBus* bus);
