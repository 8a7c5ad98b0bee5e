// What the mixer strips need of the plug-in UI library, until that library
// is built: a plug-in UI made for a node (it records the node and its
// sample rate), plug-in windows that record the UI they hold, their title,
// their strip and slot and whether they are shown, the one shared
// inspector window, and CreateUIForNode. A window's notification centre
// sends 0 when the window goes and 1 when it is given another UI. Closing
// a window that frees itself on close deletes it. Main thread only.
#pragma once

#include "framework/KDXNotificationCenter.h"
#include "framework/KDXString.h"

class VXOAbstractChannelStrip;
class VXOPlugInNode;
class KDXMixerStripInsertPane;

class VXOPlugInUI {
 public:
  explicit VXOPlugInUI(VXOPlugInNode* node) : fNode(node) {}
  virtual ~VXOPlugInUI() = default;
  void SetSampleRate(const double& rate) { fSampleRate = rate; }
  double QuerySampleRate() const { return fSampleRate; }
  VXOPlugInNode* QueryNode() const { return fNode; }

 private:
  VXOPlugInNode* fNode;  // not owned
  double fSampleRate = 0.0;
};

// The UI of the node's plug-in; null without a plug-in.
VXOPlugInUI* CreateUIForNode(VXOPlugInNode* node);

class VXOPlugInWindow {
 public:
  // A window that does not own its UI only shows it (the shared inspector).
  explicit VXOPlugInWindow(bool floating, bool ownsUI = true);
  // Message 0 to the centre, an owned UI deleted.
  virtual ~VXOPlugInWindow();
  void SetPluginIsMixerHosted(bool hosted) { fMixerHosted = hosted; }
  bool QueryPluginIsMixerHosted() const { return fMixerHosted; }
  // Holds the UI (an owned one it replaces is deleted) and sends message 1.
  void SetVXOPlugInUI(VXOPlugInUI* ui);
  VXOPlugInUI* QueryVXOPlugInUI() const { return fUI; }
  void SetStripAndSlot(VXOAbstractChannelStrip* strip, long slot) {
    fStrip = strip;
    fSlot = slot;
  }
  VXOAbstractChannelStrip* QueryStrip() const { return fStrip; }
  long QuerySlot() const { return fSlot; }
  KDXNotificationCenter* QueryNotificationCenter() { return &fCenter; }
  void SetFreeAndNotifyOnClose(bool on) { fFreeOnClose = on; }
  void SetCloseOnUIRemove(bool on) { fCloseOnUIRemove = on; }
  void SetTitle(const KDXString& title) { fTitle = title; }
  void QueryTitle(KDXString& title) const { title = fTitle; }
  // Shown and brought to the front; counted.
  void Show() {
    fVisible = true;
    ++fShowCount;
  }
  bool QueryIsVisible() const { return fVisible; }
  long QueryShowCount() const { return fShowCount; }
  // Hidden; a window that frees itself on close is deleted (and says so).
  void Close();

 private:
  KDXNotificationCenter fCenter;
  VXOPlugInUI* fUI = nullptr;  // owned when fOwnsUI
  bool fOwnsUI;
  VXOAbstractChannelStrip* fStrip = nullptr;
  long fSlot = -1;
  bool fFloating;
  bool fMixerHosted = false;
  bool fFreeOnClose = false;
  bool fCloseOnUIRemove = false;
  bool fVisible = false;
  long fShowCount = 0;
  KDXString fTitle{"Plug-in"};
};

// The shared inspector: null until the first SetSharedInspectorUI, which
// makes it; the UI shown is not owned by the inspector (its node's
// attributes keep it).
VXOPlugInWindow* QuerySharedInspectorWindow();
void SetSharedInspectorUI(VXOPlugInUI* ui);
VXOPlugInUI* QueryCurrentSharedInspectorUI();
// Closes the inspector (its centre tells its notifiers), for tests and quit.
void DisposeSharedInspectorWindow();

// Deletes every insert-slot notifier that names the insert sub-pane,
// whichever centre it is registered with.
void KDXWithdrawInsertPaneNotifiers(KDXMixerStripInsertPane* pane);
