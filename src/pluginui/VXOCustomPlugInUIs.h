// The hand-laid UIs of five built-in families: limiter, compressor, six-
// and twelve-band equalisers and channel strip. Each is a widget-based UI
// over an authored item list (the second id for a plug-in of two outputs)
// and its family's descriptor table. What they add is shared: the "Graphs"
// disclosure that narrows the UI to its fader edge and widens it to its
// graph edge, and locking of the graph widgets while many parameters
// change at once, so each curve and knee is recomputed once. The
// equalisers and the strip report the disclosure's width from QueryBounds;
// the limiter and compressor only resize on the click. Main thread only.
#pragma once

#include <initializer_list>
#include <vector>

#include "pluginui/VXOWidgetBasedPlugInUI.h"

class KDXKneeWidget;
class KDXTrackedToggleButtonWidget;
class KDXTransferFunctionWidget;

class VXOGraphsDisclosureUI : public VXOWidgetBasedPlugInUI {
 public:
  // ditl: the list of a plug-in of any output count but two; ditlStereo: of two.
  VXOGraphsDisclosureUI(long ditl, long ditlStereo, int table, std::initializer_list<UInt32> graphIds,
                        bool boundsFollowDisclosure, VXOPlugIn* plugin, VXOPlugInEnvironment* environment);

  // The base's, then the disclosure (opened, unreported), the graph
  // widgets and the two edges found; false when the base fails.
  bool Initialize() override;
  void QueryBounds(VXORect& bounds) override;
  void BeginMultiparameterUpdate() override;
  void EndMultiparameterUpdate() override;
  // Only the disclosure's number is handled: the UI's right edge becomes
  // the graph edge when it is open, the fader edge when closed.
  void HandleWidgetHit(short widget) override;

  // ---- probes
  SInt32 QueryFaderEdge() const { return fFaderEdge; }
  SInt32 QueryGraphEdge() const { return fGraphEdge; }
  KDXTrackedToggleButtonWidget* QueryDisclosure() const { return fDisclosure; }
  long QueryDITLId() const { return fDITLId; }

 private:
  // Finds the graph widgets not found yet.
  void FindGraphs();
  // The right edge the disclosure's state asks for.
  SInt32 DisclosedRight() const;

  SInt32 fFaderEdge = 0;  // right of 'bvl1'; 0 without it
  SInt32 fGraphEdge = 0;  // right of 'bvl2'; 0 without it
  KDXTrackedToggleButtonWidget* fDisclosure = nullptr;  // not owned
  std::vector<UInt32> fGraphIds;
  // One of the two per id, by the widget's class; not owned, null until found.
  struct Graph {
    KDXKneeWidget* knee = nullptr;
    KDXTransferFunctionWidget* curve = nullptr;
  };
  std::vector<Graph> fGraphs;
  bool fBoundsFollowDisclosure;
};

class VXOLimitUI : public VXOGraphsDisclosureUI {
 public:
  VXOLimitUI(VXOPlugIn* plugin, VXOPlugInEnvironment* environment);
};

class VXOCompUI : public VXOGraphsDisclosureUI {
 public:
  VXOCompUI(VXOPlugIn* plugin, VXOPlugInEnvironment* environment);
};

class VXOEqUI : public VXOGraphsDisclosureUI {
 public:
  VXOEqUI(VXOPlugIn* plugin, VXOPlugInEnvironment* environment);
};

class VXOEqUI_12 : public VXOGraphsDisclosureUI {
 public:
  VXOEqUI_12(VXOPlugIn* plugin, VXOPlugInEnvironment* environment);
};

class VXOStripUI : public VXOGraphsDisclosureUI {
 public:
  VXOStripUI(VXOPlugIn* plugin, VXOPlugInEnvironment* environment);
};

// The built-in families' UI by class name ("VXOLimitUI"); null for a name
// it does not know. Installed as the families' maker by VXOInstallBuiltInUIs.
VXOPlugInUI* VXOMakeBuiltInUI(const char* uiClass, VXOPlugIn* plugin, VXOPlugInEnvironment* environment);
void VXOInstallBuiltInUIs();
