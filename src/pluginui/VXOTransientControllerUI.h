// VXOTransientControllerUI: the transient controller's own UI, laid out
// from a control-area list on one of three background pictures: minimal
// (the gain knobs), window (with the meter history of the applied gain)
// and all (with the detectors' times). The three-pane button and the
// plug-in parameter 'npan' choose the layout, so a preset, an undo or an
// automation change switches it as a click does. The meter history's
// save command stores its range and include-gain settings as the type's
// defaults ('grng' and 'mgin' under the type signature), which new
// instances of that type start with. Main thread only.
#pragma once

#include "pluginui/VXOWidgetBasedPlugInUI.h"

class KDX3PaneButton;
class KDXImage;
class KDXMeterHistory;
struct KDXControlAreaDescriptor;

extern KDXControlAreaDescriptor gTransientControlControlAreaDescriptors[];
extern KDXControlAreaDescriptor gTransientControlControlStereoAreaDescriptors[];

class VXOTransientControllerUI : public VXOWidgetBasedPlugInUI {
 public:
  VXOTransientControllerUI(VXOPlugIn* plugin, VXOPlugInEnvironment* environment);
  // Deletes the three images.
  ~VXOTransientControllerUI() override;

  // The base's, then the layout of the pane button's state and the gain
  // readout in decibels.
  bool Initialize() override;
  // The widget host's current bounds, which the layout sets.
  void QueryBounds(VXORect& bounds) override;
  void UpdateParameterUI(int32_t index, double value) override;
  void UpdateParametersUI(int32_t count, const int32_t* indexes, const double* values) override;
  // The pane button's number switches the layout; others nothing.
  void HandleWidgetHit(short widget) override;

  void DoSaveMeterHistorySettings();
  static void HandleSaveSettings(KDXMeterHistory* history, void* ui);

  // ---- probes
  KDXMeterHistory* QueryMeterHistory() const { return fMeterHistory; }
  KDX3PaneButton* QueryPaneButton() const { return fPaneButton; }
  // The picture shown: 0 minimal, 1 window, 2 all.
  int QueryLayout() const { return fLayout; }

 private:
  void SwitchLayout();

  KDXMeterHistory* fMeterHistory = nullptr;  // the host's
  KDXImage* fImageAll;                       // owned, the three
  KDXImage* fImageMinimal;
  KDXImage* fImageWindow;
  KDX3PaneButton* fPaneButton = nullptr;  // the host's
  int32_t fPaneParameter;
  int fLayout = 0;
};
