// VXOPlugInUIHostWidget: a widget that holds a plug-in UI inside any
// widget host, in the UI's own area: drawing, clicks, wheel steps, keys,
// idle time and cursor updates go to the UI; the UI's host requests go
// back through VXOPlugInUIHost_EmbeddedInWidget to the widget and its
// host. The widget host always ends at the UI's lower-right corner. A
// host that wants to hear of parameter changes and of the UI going away
// (the plug-in window) derives from VXOPlugInUIHostWidgetOwner as well.
// Main thread only.
#pragma once

#include "hosting/VXOPlugInUI.h"
#include "widgets/KDXWidget.h"

class VXOPlugInUIHostWidget;

// What a widget host holding the widget may hear from it.
class VXOPlugInUIHostWidgetOwner {
 public:
  virtual ~VXOPlugInUIHostWidgetOwner() = default;
  // The hosted UI has gone (the widget's host has already taken the empty size).
  virtual void RemoveHostedUI() = 0;
  virtual void ParameterUpdated(long index, double value) = 0;
};

// The UI's view of the widget: every request passed to the widget or its host.
class VXOPlugInUIHost_EmbeddedInWidget : public VXOPlugInUIHost {
 public:
  explicit VXOPlugInUIHost_EmbeddedInWidget(VXOPlugInUIHostWidget* widget)
      : VXOPlugInUIHost(nullptr), fWidget(widget) {}
  void RemoveHostedUI() override;
  void FocusBacking() override;
  void UnfocusBacking() override;
  void BoundedFlush(const VXORect& area) override;
  bool SetUIBounds(const VXORect& bounds) override;
  bool QueryIsHostCached() override;
  void QueryNeutralColor(RGBColor& colour) override;
  void NeutralizeBackground(const VXORect& area) override;
  void AccumulateGraphicUpdates() override;
  void FlushGraphicUpdates() override;
  void ParameterUpdated(int32_t index, double value) override;

 private:
  VXOPlugInUIHostWidget* fWidget;  // not owned
};

class VXOPlugInUIHostWidget : public KDXWidget {
 public:
  // Takes 500 x 600 from its top-left until a UI gives it its size.
  VXOPlugInUIHostWidget(const KDXRect& bounds, const KDXString& name, KDXWidgetHost* host);
  // Deletes the embedded host, which deletes a UI it still hosts.
  ~VXOPlugInUIHostWidget() override;

  void Draw() override;
  bool HitTest(TWind* window, const KDXPoint& p) override;
  bool HitTestWheel(const KDXPoint& p, long modifiers, long axis, long delta, bool inverted) override;
  bool HandleKeyDown(long key, short modifiers) override;
  void Idle() override;
  bool SetCursor(KDXPoint& p) override;

  virtual void RemoveHostedUI();
  // The UI placed at the widget's top-left and hosted; the one before is
  // let go, not deleted. Null: no UI.
  virtual void SetVXOPlugInUI(VXOPlugInUI* ui);
  // The widget takes the UI's size and the host ends at its corner. True.
  virtual bool SetUIBounds(const VXORect& bounds);
  virtual void FocusBacking() { FocusParent(); }
  virtual void UnfocusBacking() { UnfocusParent(); }
  virtual bool QueryIsHostCached();
  virtual void BoundedFlush(const KDXRect& r);
  virtual void AccumulateGraphicUpdates();
  virtual void FlushGraphicUpdates();
  virtual void ParameterUpdated(long index, double value);

  VXOPlugInUI* QueryHostedUI() const { return fEmbeddedHost->QueryHostedUI(); }
  VXOPlugInUIHost* QueryEmbeddedHost() const { return fEmbeddedHost; }

 private:
  // The hosted UI when it is initialised: events and drawing go only to such a UI.
  VXOPlugInUI* LiveUI() const;

  VXOPlugInUIHost_EmbeddedInWidget* fEmbeddedHost;  // owned
};

KDXWidget* VXOPlugInUIHostCreator(const KDXRect& bounds, const KDXString& name, KDXWidgetHost* host, void* block);
