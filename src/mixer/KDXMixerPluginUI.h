// What the mixer strips need of the plug-in UI library, until that library
// is built: CreateUIForNode, which makes the contract's base UI
// (hosting/VXOPlugInUI.h) for a node's plug-in, plug-in windows that record
// the UI they hold, their title, their strip and slot and whether they are
// shown, and the one shared inspector window. A UI goes with its plug-in,
// so every UI pointer kept here is checked live before use. A window's notification centre
// sends 0 when the window goes and 1 when it is given another UI. Closing
// a window that frees itself on close deletes it. Main thread only.
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "framework/KDXNotificationCenter.h"
#include "framework/KDXString.h"
#include "hosting/VXOPlugInUI.h"
#include "platform/core/CoreTypes.h"

class QVStream;

class VXOAbstractChannelStrip;
class VXOPlugInNode;
class KDXMixerStripInsertPane;

// A UI of the node's plug-in, the caller's; null without a plug-in.
VXOPlugInUI* CreateUIForNode(VXOPlugInNode* node);

class VXOPlugInWindow {
 public:
  // A window that does not own its UI only shows it (the shared inspector).
  explicit VXOPlugInWindow(bool floating, bool ownsUI = true);
  // Message 0 to the centre, an owned UI deleted (unless its plug-in took
  // it first).
  virtual ~VXOPlugInWindow();
  void SetPluginIsMixerHosted(bool hosted) { fMixerHosted = hosted; }
  bool QueryPluginIsMixerHosted() const { return fMixerHosted; }
  // Holds the UI (an owned one it replaces is deleted) and sends message 1.
  void SetVXOPlugInUI(VXOPlugInUI* ui);
  // The UI, while it lives.
  VXOPlugInUI* QueryVXOPlugInUI() const { return VXOPlugInUI::IsValidObject(fUI) ? fUI : nullptr; }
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

// The library of plug-in macros: categories of named graphs of a number of
// inputs and outputs, each with its UUID and its stored graph. Empty until
// the macro library fills it (tests add their own).
class KDXPluginMacroItem {
 public:
  KDXPluginMacroItem(const KDXString& name, const KDXString& description, long inputs, long outputs,
                     const unsigned char (&uuid)[16], std::vector<UInt8> data);
  void QueryName(KDXString& name) const { name = fName; }
  void QueryDescription(KDXString& description) const { description = fDescription; }
  long QueryNumInputs() const { return fInputs; }
  long QueryNumOutputs() const { return fOutputs; }
  void QueryUUID(unsigned char (&uuid)[16]) const;
  // A new stream over the stored graph; the caller deletes it.
  QVStream* QueryDataStream() const;

 private:
  KDXString fName, fDescription;
  long fInputs, fOutputs;
  unsigned char fUUID[16];
  std::vector<UInt8> fData;
};

class KDXPluginMacroList {
 public:
  long QueryNumCategories() const { return long(fCategories.size()); }
  void QueryNthCategoryName(long n, KDXString& name) const;
  long QueryNumItemsInCategory(long n) const;
  // Null outside the category or its items.
  KDXPluginMacroItem* QueryNthItemInCategory(long category, long n) const;
  // Appends the item to the named category (made at the end when new).
  void AddItem(const KDXString& category, std::unique_ptr<KDXPluginMacroItem> item);
  void Clear() { fCategories.clear(); }

 private:
  struct Category {
    KDXString name;
    std::vector<std::shared_ptr<KDXPluginMacroItem>> items;
  };
  std::vector<Category> fCategories;
};

KDXPluginMacroList* QueryGlobalPluginMacroList();

// Deletes every insert-slot notifier that names the insert sub-pane,
// whichever centre it is registered with.
void KDXWithdrawInsertPaneNotifiers(KDXMixerStripInsertPane* pane);
