// VXOPlugInUIWidgetHost: the widget host of a widget-based plug-in UI. It
// makes the UI's widgets from a 'DITL' resource or a control-area list and
// a descriptor table, binds them to the plug-in's parameters and meters by
// nickname, sends every parameter change to each widget (or callback)
// bound to it, and hands drawing to the UI, which hands it to its host.
// VXOParameterContext is one binding; VXOGenericParameterHelper and
// VXOMultiGenericParameterHelper carry a widget's changes back to the UI.
// Main thread only.
#pragma once

#include <map>
#include <vector>

#include "pluginui/VXOUIUtilities.h"
#include "widgets/KDXWidgetHost.h"

class VXOPlugInUI;
struct KDXControlAreaDescriptor;

// One parameter bound to one widget slot, an update callback, or both.
struct VXOParameterContext {
  typedef void (*UpdateCallback)(VXOParameterContext* context, double value);
  SInt32 parameterIndex;
  VXOPlugInUI* ui;
  SInt32 slot;
  KDXWidget* widget;        // null: only the callback
  UpdateCallback callback;  // null: only the widget
};

// A widget's change of its slot-0 value: the context's UI sets it.
void VXOGenericParameterHelper(void* reference, double value);
// Several slots at once: the first context's UI sets them together.
void VXOMultiGenericParameterHelper(long count, void** references, double* values);

class VXOPlugInUIWidgetHost : public KDXWidgetHost {
 public:
  VXOPlugInUIWidgetHost(long ditlId, VXOWidgetDescriptor* descriptors, VXOPlugInUI* ui);
  VXOPlugInUIWidgetHost(KDXControlAreaDescriptor* areas, VXOWidgetDescriptor* descriptors, VXOPlugInUI* ui);
  // Deletes the widgets it made, in creation order, and its own contexts.
  ~VXOPlugInUIWidgetHost() override;

  void IdleWidgets() override;
  // These go to the UI, which passes them to its host.
  void QueryNeutralColor(RGBColor& c) override;
  void FocusBacking() override;
  void UnfocusBacking() override;
  void AccumulateGraphicUpdates() override;
  void FlushGraphicUpdates() override;
  void BoundedFlush(const KDXRect& r) override;
  void NeutralizeBackground(const KDXRect& r) override;
  // The reference is the context of the touched parameter.
  void GenericParameterTouch(void* reference) override;
  void GenericParameterRelease(void* reference) override;

  // ParseAreaList for an area list, ParseDITL otherwise.
  virtual void BuildWidgets();
  // Once: the widgets made, frozen; the bounds their union. True.
  virtual bool InitializeWidgets();
  // Binds every made widget's parameter and meter slots; false (with a
  // log line) at the first nickname the plug-in's type does not know.
  virtual bool InitializeParameters();
  // Every parameter's current value shown, in one flush.
  virtual void InitializeWidgetParameterValues();
  virtual void BroadcastParameterUpdate(long index, double value);
  virtual void BroadcastParameterUpdates(long count, const long* indices, const double* values);
  virtual void SetSampleRate(const double& rate);
  virtual void QueryActiveBounds(KDXRect& r) { r = fActiveBounds; }
  virtual void SetAllowFlushToWindow(int allow) { fAllowFlushToWindow = allow; }

  // The first widget made for the id, or null.
  KDXWidget* FindWidget(UInt32 id);
  // Adds a binding after those of its index; the caller keeps it.
  void AddParameterContextToBroadcastMap(VXOParameterContext* context);

  long QueryNumberOfMadeWidgets() const { return long(fMade.size()); }
  KDXWidget* QueryNthMadeWidget(long n) const { return n >= 0 && n < long(fMade.size()) ? fMade[size_t(n)] : nullptr; }
  bool QueryIsIdled(const KDXWidget* w) const;
  bool QueryIsBuilt() const { return fBuilt; }
  VXOPlugInUI* QueryUI() const { return fUI; }

 protected:
  // Records a made widget: its row, its tag; idled when its row asks it.
  void Record(KDXWidget* widget, long row, UInt32 tag, bool growsBounds = true);
  void GrowBounds(const KDXRect& r);

  VXOPlugInUI* fUI;                    // not owned
  VXOWidgetDescriptor* fDescriptors;   // not owned (the generic host owns the one it makes)
  KDXRect fUnion;
  KDXRect fActiveBounds;
  bool fHasUnion = false;
  std::vector<KDXWidget*> fMade;       // owned, in creation order
  std::vector<KDXWidget*> fIdled;
  std::vector<long> fRows;
  std::vector<UInt32> fTags;
  std::vector<VXOParameterContext*> fContexts;  // owned
  std::multimap<long, VXOParameterContext*> fBroadcastMap;
  SInt16 fDITLId;
  KDXControlAreaDescriptor* fAreas;
  int fAllowFlushToWindow = 0;
  bool fBuilt = false;

 private:
  void ParseDITL();
  // One change to every binding of the index, in the order bound.
  void Deliver(long index, double value);
  void ParseAreaList();
  // The row of the id (the first one), or -1.
  long FindRow(UInt32 id) const;
  // Makes the widget of row `row` at r with the configuration given; null
  // for a kind without a creator.
  KDXWidget* Make(long row, const KDXRect& r, void* configuration);
};
