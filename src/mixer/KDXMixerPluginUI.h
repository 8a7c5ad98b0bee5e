// What the mixer strips need of the plug-in UI library: CreateUIForNode,
// plug-in windows and the one shared inspector window, reached through
// services the application installs at start-up; without them, stand-ins
// (the contract's base UI and windows that only record what they are
// told). A UI goes with its plug-in, so every UI pointer kept here is
// checked live before use. A window's notification centre sends 0 when
// the window goes and 1 when it is given another UI. Closing a window that
// frees itself on close deletes it. Main thread only.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "framework/KDXNotificationCenter.h"
#include "framework/KDXString.h"
#include "hosting/VXOPlugInUI.h"
#include "mixer/KDXPluginMacroList.h"
#include "platform/core/CoreTypes.h"

class QVStream;

class VXOAbstractChannelStrip;
class VXOPlugInNode;
class KDXMixerStripInsertPane;

// The window of a plug-in UI as the strips use it. The plug-in UI
// library's window (pluginui/VXOPlugInWindow.h) is the real one; until it
// is installed (VXOSetMixerPlugInUIServices) a plain record stands in.
class VXOMixerPlugInWindow {
 public:
  virtual ~VXOMixerPlugInWindow() = default;
  virtual void SetPluginIsMixerHosted(bool hosted) = 0;
  virtual bool QueryPluginIsMixerHosted() const = 0;
  // Shows the UI (the window does not own it) and sends message 1.
  virtual void SetVXOPlugInUI(VXOPlugInUI* ui) = 0;
  // The UI, while it lives.
  virtual VXOPlugInUI* QueryVXOPlugInUI() = 0;
  virtual void SetStripAndSlot(VXOAbstractChannelStrip* strip, long slot) = 0;
  virtual VXOAbstractChannelStrip* QueryStrip() const = 0;
  virtual long QuerySlot() const = 0;
  // Message 0 when the window goes, 1 when it is given another UI.
  virtual KDXNotificationCenter* QueryNotificationCenter() = 0;
  virtual void SetFreeAndNotifyOnClose(bool on) = 0;
  virtual void SetCloseOnUIRemove(bool on) = 0;
  virtual void SetTitle(const KDXString& title) = 0;
  virtual void QueryTitle(KDXString& title) = 0;
  // Shown and brought to the front.
  virtual void Show() = 0;
  virtual bool QueryIsVisible() = 0;
  // Hidden; a window that frees itself on close is deleted (and says so).
  virtual void Close() = 0;
};

// What the strips need of the plug-in UI library, installed at start-up.
class VXOMixerPlugInUIServices {
 public:
  virtual ~VXOMixerPlugInUIServices() = default;
  virtual VXOPlugInUI* CreateUIForNode(VXOPlugInNode* node) = 0;
  // A new floating window of its own for one plug-in.
  virtual VXOMixerPlugInWindow* NewPlugInWindow() = 0;
  virtual VXOMixerPlugInWindow* QuerySharedInspectorWindow() = 0;
  virtual void SetSharedInspectorUI(VXOPlugInUI* ui) = 0;
  virtual VXOPlugInUI* QueryCurrentSharedInspectorUI() = 0;
  virtual void DisposeSharedInspectorWindow() = 0;
};
// Null: the stand-ins below.
void VXOSetMixerPlugInUIServices(VXOMixerPlugInUIServices* services);

// A UI of the node's plug-in, the caller's; null without a plug-in.
VXOPlugInUI* CreateUIForNode(VXOPlugInNode* node);
VXOMixerPlugInWindow* NewPlugInWindow();

// The stand-in window: a record of what the strips set, its UI owned when
// told so (the stand-in inspector does not own its UI).
class VXOStandInPlugInWindow : public VXOMixerPlugInWindow {
 public:
  explicit VXOStandInPlugInWindow(bool floating, bool ownsUI = true);
  // Message 0 to the centre, an owned UI deleted (unless its plug-in took
  // it first).
  ~VXOStandInPlugInWindow() override;
  void SetPluginIsMixerHosted(bool hosted) override { fMixerHosted = hosted; }
  bool QueryPluginIsMixerHosted() const override { return fMixerHosted; }
  void SetVXOPlugInUI(VXOPlugInUI* ui) override;
  VXOPlugInUI* QueryVXOPlugInUI() override { return VXOPlugInUI::IsValidObject(fUI) ? fUI : nullptr; }
  void SetStripAndSlot(VXOAbstractChannelStrip* strip, long slot) override {
    fStrip = strip;
    fSlot = slot;
  }
  VXOAbstractChannelStrip* QueryStrip() const override { return fStrip; }
  long QuerySlot() const override { return fSlot; }
  KDXNotificationCenter* QueryNotificationCenter() override { return &fCenter; }
  void SetFreeAndNotifyOnClose(bool on) override { fFreeOnClose = on; }
  void SetCloseOnUIRemove(bool on) override { fCloseOnUIRemove = on; }
  void SetTitle(const KDXString& title) override { fTitle = title; }
  void QueryTitle(KDXString& title) override { title = fTitle; }
  // Shown and counted.
  void Show() override {
    fVisible = true;
    ++fShowCount;
  }
  bool QueryIsVisible() override { return fVisible; }
  long QueryShowCount() const { return fShowCount; }
  void Close() override;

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
VXOMixerPlugInWindow* QuerySharedInspectorWindow();
void SetSharedInspectorUI(VXOPlugInUI* ui);
VXOPlugInUI* QueryCurrentSharedInspectorUI();
// Closes the inspector (its centre tells its notifiers), for tests and quit.
void DisposeSharedInspectorWindow();


// Deletes every insert-slot notifier that names the insert sub-pane,
// whichever centre it is registered with.
void KDXWithdrawInsertPaneNotifiers(KDXMixerStripInsertPane* pane);
