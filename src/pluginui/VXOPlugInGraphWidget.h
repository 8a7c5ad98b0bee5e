// VXOPlugInGraphWidget: the editor of one plug-in graph. Static inputs are a
// column of rows on the left, static outputs a column on the right, every
// node a tile between them with its ports, every connection a wire. The user
// adds, drags, selects, wires, bypasses, flips, lays out and deletes nodes,
// opens a node's UI in a window or the shared inspector, and writes two
// diagnostic dumps. All view state lives in the graph's 'grat' and the nodes'
// 'nrat' attributes (VXOGraphViewAttributes.h); the widget keeps only what
// the last drawing computed. Main thread only.
#pragma once

#include <cstdio>
#include <memory>
#include <string>

#include "framework/KDXFastOffscreen.h"
#include "hosting/KDXGraphNotifier.h"
#include "hosting/VXOGraphViewAttributes.h"
#include "hosting/VXOParameterHandler.h"
#include "widgets/KDXWidget.h"

class VXOPlugInGraphBase;
class VXOPlugInNode;
class VXOPlugInGraphWidget;
class VXOPlugInEnvironment;
class LineState;

// Redraws the widget when the graph changes.
class KDXUnderlyingGraphChangedNotifier : public KDXGraphNotifier {
 public:
  KDXUnderlyingGraphChangedNotifier(VXOPlugInGraphBase* graph, VXOPlugInGraphWidget* widget)
      : KDXGraphNotifier(graph), fWidget(widget) {}
  void GraphChanged() override;

 private:
  VXOPlugInGraphWidget* fWidget;
};

// Redraws the node when its plug-in's master bypass changes. Owned by the
// node's attribute, which may outlive the widget: it redraws only while the
// widget lives.
class VXOPlugInNodeParameterHandler : public VXOParameterHandler {
 public:
  VXOPlugInNodeParameterHandler(VXOPlugInNode* node, VXOPlugInGraphWidget* widget);
  ~VXOPlugInNodeParameterHandler() override;
  void UpdateParameter(int32_t index, double value) override;

 private:
  VXOPlugInNode* fNode;
  VXOPlugInGraphWidget* fWidget;
  VXOPlugInEnvironment* fEnvironment;
};

class VXOPlugInGraphWidget : public KDXWidget {
 public:
  VXOPlugInGraphWidget(const KDXRect& bounds, const KDXString& name, KDXWidgetHost* host, VXOPlugInGraphBase* graph);
  ~VXOPlugInGraphWidget() override;

  KDXRect SetWidgetBounds(const KDXRect& bounds) override;
  bool CanFocus() override { return true; }
  void Draw() override;
  bool HitTest(TWind* window, const KDXPoint& p) override;
  bool HandleKeyDown(long key, short modifiers) override;
  bool SetCursor(KDXPoint& p) override;
  virtual void RedrawNode(VXOPlugInNode* node);
  virtual void AddNewPluginFromTypeNumber(long n);

  // ---- setup
  void SetGraph(VXOPlugInGraphBase* graph);
  VXOPlugInGraphBase* QueryGraph() const { return fGraph; }
  void SetEnableAutoInspect(bool on);
  bool QueryAutoInspect() const { return fAutoInspect; }
  void SetShowResources(bool on);
  void SetAutoRouteConnections(bool on);
  bool QueryAutoRouteConnections() const { return fAutoRouting; }
  void SetInputAreadWidth(long width) { fInputWidth = SInt32(width); }
  void SetOutputAreadWidth(long width) { fOutputWidth = SInt32(width); }
  void FlushGraphState();
  VXOGraphViewAttribute* GetGraphAttribute();
  VXONodeGraphViewAttribute* GetNodeAttribute(VXOPlugInNode* node);
  VXOPlugInNode* QueryInspectedNode() const { return fInspectedNode; }

  // ---- geometry (as the last drawing left it)
  KDXPoint GetNthInputHotspot(long n) const;
  KDXPoint GetNthOutputHotspot(long n) const;
  long GetStaticInputNumber(long v) const;
  long GetStaticOutputNumber(long v) const;
  KDXPoint GetSourceHotSpot(VXOPlugInNode* node, long index, bool& dragging);
  KDXPoint GetDestinationHotSpot(VXOPlugInNode* node, long index, bool& dragging);
  VXOPlugInNode* FindNode(const KDXPoint& p);
  bool FindNodeTarget(const KDXPoint& p, VXOPlugInNode* node, bool& isInput, long& index);
  const KDXRect& QueryInputArea() const { return fInputArea; }
  const KDXRect& QueryOutputArea() const { return fOutputArea; }
  const KDXRect& QueryNodeArea() const { return fNodeArea; }
  SInt32 QueryInputRowHeight() const { return fInputRowHeight; }
  SInt32 QueryOutputRowHeight() const { return fOutputRowHeight; }
  SInt32 QueryInputColumnTop() const { return fInputColumnTop; }
  SInt32 QueryOutputColumnTop() const { return fOutputColumnTop; }

  // ---- editing
  bool SelectNode(VXOPlugInNode* node, bool selected);
  bool SelectAllNodes();
  bool DeselectAllNodes();
  void NudgeSelectedNodesBy(long dh, long dv);
  void DeleteSelectedNodes();
  bool ToggleSelectedNodesByassUniform();
  bool ToggleSelectedNodesByass();
  void ToggleSelectedNodesFlip();
  void AutoLayoutGraph();
  void PrintGraph();
  void DumpGraph();

  // ---- drawing
  void DrawBackground();
  void DrawFrame();
  void DrawNodes();
  void DrawNode(VXOPlugInNode* node);
  void DrawNodeTile(const KDXRect& r, const RGBColor& colour);
  void DrawInputArea(long first, long last);
  void DrawOutputArea(long first, long last);
  void DrawLeftArrow(long h, long v);
  void DrawRightArrow(long h, long v);
  void DrawConnections();
  void DrawConnection(const KDXPoint& from, const KDXPoint& to, const RGBColor& colour, int index, int sourceFlipped,
                      int destinationNormal);
  void DrawDSPStatus();

  // The wire colours by source output number mod 6.
  static const RGBColor gConnectionColors[6];
  // The pixel width of a load bar's filled part: the load clamped to what
  // the widget can show (NaN as 0), so that a load above 1 still runs past
  // its bar without overflowing.
  static SInt32 LoadWidth(SInt32 barWidth, double load, SInt32 widgetWidth);

 private:
  // Marks the console state changed: node places, orientation or layout moved.
  void NodePlacesChanged();
  struct ConnectionTuple;
  void EnsureFont();
  void ComputeAreas();
  void LayoutNode(VXOPlugInNode* node, VXONodeGraphViewAttribute* a);
  bool PromptForPassword(bool setNew);
  void HitTestNode(const KDXPoint& p, VXOPlugInNode* node);
  void HitTestInputArea(const KDXPoint& p);
  void HitTestOutputArea(const KDXPoint& p);
  void TrackOutputConnection(VXOPlugInNode* node, long output);
  void TrackInputConnection(VXOPlugInNode* node, long input);
  void TrackConnection(VXOPlugInNode* node, long index, bool fromSource);
  bool HandleNodeDrag(VXOPlugInNode* node, const KDXPoint& p);
  void ClampAndSnap(KDXPoint& centre, const VXONodeGraphViewAttribute* a, bool halves) const;
  void Snapshot();
  void Restore(const KDXRect& r);
  void Flush(const KDXRect& r);
  void OpenNodeWindow(VXOPlugInNode* node, VXONodeGraphViewAttribute* a);
  void Inspect(VXOPlugInNode* node, VXONodeGraphViewAttribute* a);
  void AntiAliasedLine(const KDXPoint& from, const KDXPoint& to, const RGBColor& colour);
  void RememberClick(const KDXPoint& p);
  UInt32 Now() const;
  bool LiveNode(VXOPlugInNode* node);

  VXOPlugInGraphBase* fGraph = nullptr;  // not owned
  std::unique_ptr<KDXFastOffscreen> fOffscreen;
  KDXFont* fTitleFont = nullptr;
  SInt32 fGridH = 5, fGridV = 5;
  SInt32 fInputWidth = 50, fOutputWidth = 50;
  VXOPlugInNode* fInspectedNode = nullptr;
  SInt32 fInputRowHeight = 12, fOutputRowHeight = 12;
  SInt32 fOutputColumnTop = 0, fInputColumnTop = 0;
  KDXRect fInputArea, fOutputArea, fNodeArea;
  UInt32 fLastClickTime = 0;
  KDXPoint fLastClickPoint;
  bool fAutoInspect = false;
  bool fScreenChanged = false;
  VXOPlugInNode* fHoveredNode = nullptr;
  KDXUnderlyingGraphChangedNotifier* fNotifier = nullptr;
  bool fAutoRouting = true;
  bool fTrackingFromInput = false, fTrackingFromOutput = false;
  bool fShowResources = true;
  SInt32 fHighlightedStaticInput = -1, fHighlightedStaticOutput = -1;
  RGBColor fNeutral{0x9000, 0x9000, 0x9000};
  RGBColor fBackground{0x0E66, 0x0E66, 0x0E66};
};

// The creator of descriptor tables (tag 'grph'): an editor without a graph.
KDXWidget* VXOPlugInGraphWidgetCreator(const KDXRect& bounds, const KDXString& name, KDXWidgetHost* host,
                                       void* params);

// The two dumps go to the per-user diagnostics folder (KDXUserFolder.h).
std::string VXOGraphLogPath();
std::string VXOGraphDumpPath();
