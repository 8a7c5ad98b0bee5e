// The run-time record a plug-in node of an insert slot carries for the
// mixer (attribute 'MAtt'): its shared-inspector UI, its dedicated window
// and the parameter handler that repaints the slot when the plug-in's
// bypass changes anywhere. Also the two notifiers that repaint an insert
// sub-pane when a plug-in window or UI changes or goes. Every notifier is
// listed, so that a strip pane that goes withdraws the ones naming its
// insert sub-pane whatever centre holds them. Nothing here is archived.
// Main thread only.
#pragma once

#include "framework/KDXNotificationCenter.h"
#include "hosting/QVAttributes.h"
#include "hosting/VXOParameterHandler.h"

class KDXMixerStripInsertPane;
class VXOPlugIn;
class VXOPlugInNode;
class VXOPlugInUI;
class VXOMixerPlugInWindow;
class VXOPlugInInsertParameterHandler;

constexpr UInt32 kMixerAttributesKey = 'MAtt';

class KDXMixerAttributes : public QVAttribute {
 public:
  KDXMixerAttributes() = default;
  // The handler and the shared-inspector UI go with the record.
  ~KDXMixerAttributes() override;
  void* fUnused = nullptr;
  VXOPlugInUI* fSharedUI = nullptr;                          // owned
  VXOMixerPlugInWindow* fDedicatedWindow = nullptr;               // frees itself
  VXOPlugInInsertParameterHandler* fParameterHandler = nullptr;  // owned
};

// The node's record, made and attached on first use.
KDXMixerAttributes* GetKDXMixerAttributes(VXOPlugInNode* node);
void BuildVXOPlugInInsertParameterHandler(KDXMixerAttributes* attributes, VXOPlugIn* plugin,
                                          KDXMixerStripInsertPane* pane, long n);

class VXOPlugInInsertParameterHandler : public VXOParameterHandler {
 public:
  // Registers with the plug-in's environment; the destructor removes it.
  VXOPlugInInsertParameterHandler(VXOPlugIn* plugin, KDXMixerStripInsertPane* pane, long n);
  ~VXOPlugInInsertParameterHandler() override;
  // The master bypass control: the insert sub-pane refreshes.
  void UpdateParameter(int32_t index, double value) override;
  void PlugInGoingAway() override;
  // The pane went: the handler stays registered but repaints nothing.
  void ForgetPane(KDXMixerStripInsertPane* pane);

 private:
  KDXMixerStripInsertPane* fPane;  // not owned
  long fSlot;
  bool fRegistered = false;
};

// The shared inspector's or a slot reference's UI changed: 0 or 1 the
// slot loses its inspector colour and the notifier goes; 2 the slots'
// texts are read again.
class VXOPlugInUIChangedNotifier : public KDXNotifier {
 public:
  VXOPlugInUIChangedNotifier(KDXNotificationCenter* center, KDXMixerStripInsertPane* pane, long n);
  ~VXOPlugInUIChangedNotifier() override;
  void SetNotificationCenter(KDXNotificationCenter* center) override;
  void Invalidate(void* object) override;
  void Notify(int32_t message) override;
  KDXMixerStripInsertPane* QueryPane() const { return fPane; }

 private:
  KDXMixerStripInsertPane* fPane;
  long fSlot;
};

// A dedicated window closes (0): the node's record forgets it, the slot
// loses its bold style, the notifier goes. When the insert sub-pane goes
// first the notifier only forgets it.
class VXOPlugInWindowNotifier : public KDXNotifier {
 public:
  VXOPlugInWindowNotifier(KDXNotificationCenter* center, VXOPlugInNode* node, KDXMixerStripInsertPane* pane, long n);
  ~VXOPlugInWindowNotifier() override;
  void Invalidate(void* object) override;
  void Notify(int32_t message) override;
  KDXMixerStripInsertPane* QueryPane() const { return fPane; }

 private:
  VXOPlugInNode* fNode;
  KDXMixerStripInsertPane* fPane;
  long fSlot;
};

// How many insert-slot notifiers exist now (for tests).
long KDXCountInsertPaneNotifiers();
