/*
 * Runs the editing side of a plug-in graph view: clicks, wire and node dragging, hover, keys,
 * automatic layout and text dumps. What the view knows of each node (centre, port rectangles,
 * selection) sits in an attribute attached to that node, which GetNodeAttribute makes on first
 * use, so it lasts beyond the widget. HitTest receives a click and hands it to a node, the input
 * strip, the output strip or the background; ComputeAreas has to run before the strips or rows are
 * tested. Wire and node drags are modal loops that take a snapshot of the view, then restore, draw
 * and flush a dirty rectangle on each pass. Callbacks from graphs and plug-ins check a shared set
 * of live widgets before touching one.
 */
#include "pluginui/VXOPlugInGraphWidget.h"

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <set>
#include <vector>

#include "framework/KDXDebug.h"
#include "framework/KDXLocalize.h"
#include "framework/KDXNotificationCenter.h"
#include "framework/KDXScreenUpdates.h"
#include "framework/KDXStandardDialogs.h"
#include "framework/KDXUserFolder.h"
#include "framework/LineState.h"
#include "framework/KDXColor.h"
#include "framework/TWindManager.h"
#include "hosting/VXOPlugIn.h"
#include "hosting/VXOPlugInEnvironment.h"
#include "hosting/VXOPlugInGraph.h"
#include "hosting/VXOPlugInNode.h"
#include "hosting/VXOPlugInProcessingHost.h"
#include "hosting/VXOPlugInType.h"
#include "hosting/VXOPlugInUI.h"
#include "mixer/KDXMixerPluginUI.h"
#include "model/VXOSystemModel.h"
#include "pluginui/VXOPlugInWindow.h"
#include "platform/carbon/Controls.h"
#include "platform/carbon/QuickDraw.h"
#include "widgets/KDXKeyModifiers.h"
#include "widgets/KDXRoundedTrackedButton.h"
#include "widgets/KDXTrackMouseLocation.h"
#include "widgets/KDXWidgetHost.h"

namespace {

// Widgets alive now: a node's handler outlives the widget that made it.
std::set<const VXOPlugInGraphWidget*>& LiveWidgets() {
  // Built on the first call, so it is ready however early a widget is constructed. It holds
  // addresses for comparison and owns nothing.
  static std::set<const VXOPlugInGraphWidget*> live;
  return live;
}

constexpr RGBColor kGreen{0, 0xFFFF, 0};

// The one non-zero instantiation result after which AddNewPluginFromTypeNumber still puts the
// plug-in into the graph.
constexpr int32_t kBoxNotAvailable = -2003;

// KDXRect takes top, left, right, bottom, while QuickDraw's Rect has bottom before right. An empty
// rectangle gets no special treatment, its edges count like others; this is why TrackConnection
// leaves out the union on its first pass, when it has no previous rectangle yet.
KDXRect Union(const KDXRect& a, const KDXRect& b) {
  return KDXRect(std::min(a.top, b.top), std::min(a.left, b.left), std::max(a.right, b.right),
                 std::max(a.bottom, b.bottom));
}

// Box around two points given in either order, widened on all sides. Points (h 10, v 50) and (h
// 40, v 20) with grow 14 give top 6, left -4, right 54, bottom 64.
KDXRect Around(const KDXPoint& a, const KDXPoint& b, SInt32 grow) {
  return KDXRect(std::min(a.v, b.v) - grow, std::min(a.h, b.h) - grow, std::max(a.h, b.h) + grow,
                 std::max(a.v, b.v) + grow);
}

// All four edges are excluded, so a point on the border shared by two neighbouring port rows hits
// neither of them.
bool StrictlyInside(const KDXRect& r, const KDXPoint& p) {
  return r.left < p.h && p.h < r.right && r.top < p.v && p.v < r.bottom;
}

// Rounds a non-negative coordinate to the nearest multiple of g, halves upward: with g = 10, 14
// becomes 10 and 15 becomes 20. A step of 0 or less turns snapping off and also keeps the division
// valid.
SInt32 Snap(SInt32 x, SInt32 g) {
  if (g <= 0) return x;
  return g * ((x + g / 2) / g);
}

// The lower limit is applied last and wins when the range is inverted, as for a tile taller than
// the node area. std::clamp has no defined result for such a range.
SInt32 Limit(SInt32 x, SInt32 lo, SInt32 hi) { return std::max(lo, std::min(x, hi)); }

// Writes the code's four bytes as characters, highest byte first: 0x61626364 becomes 'abcd',
// quotes included.
std::string Quoted(OSType code) {
  std::string s = "'";
  for (int i = 0; i < 4; ++i) s += char((code >> (24 - 8 * i)) & 0xFF);
  return s + "'";
}

// The chain dump's stream, opened on first use and kept for the run.
FILE*& GraphLog() {
  static FILE* log = nullptr;
  return log;
}

constexpr const char* kDumpWhat = "Graph dump";

}  // namespace

// Picked by a wire's source output number modulo 6, so outputs 1 and 7 are both red. Code that
// indexes the table uses the literal 6, which has to change along with its size.
const RGBColor VXOPlugInGraphWidget::gConnectionColors[6] = {
    {0, 0xFFFF, 0}, {0xFFFF, 0, 0}, {0, 0xFFFF, 0xFFFF}, {0xFFFF, 0xFFFF, 0}, {0, 0, 0xFFFF}, {0xFFFF, 0, 0xFFFF}};

// The bare file names here and in the next function are repeated in PrintGraph and DumpGraph, so
// each pair has to be changed together.
std::string VXOGraphLogPath() { return KDXUserFolderPath() + "/graphLog"; }
std::string VXOGraphDumpPath() { return KDXUserFolderPath() + "/GraphDump.log"; }

// ---- notifier and handler

void KDXUnderlyingGraphChangedNotifier::GraphChanged() {
  // The stored pointer is only compared with the set until the widget is known to be alive; it is
  // dereferenced after that.
  if (LiveWidgets().count(fWidget) != 0) fWidget->Refresh();
}

// Keeps the environment from the start, so that the destructor can unregister without going back
// through the node or its plug-in. The constructor does not register the handler; GetNodeAttribute
// does so once the attribute has it.
VXOPlugInNodeParameterHandler::VXOPlugInNodeParameterHandler(VXOPlugInNode* node, VXOPlugInGraphWidget* widget)
    : VXOParameterHandler(node->QueryPlugin()),
      fNode(node),
      fWidget(widget),
      fEnvironment(node->QueryPlugin() ? node->QueryPlugin()->QueryPlugInEnvironment() : nullptr) {}

VXOPlugInNodeParameterHandler::~VXOPlugInNodeParameterHandler() {
  if (fEnvironment != nullptr) fEnvironment->RemoveParameterHandler(this);
}

void VXOPlugInNodeParameterHandler::UpdateParameter(int32_t index, double) {
  VXOPlugIn* plugin = fNode->QueryPlugin();
  // Only the master bypass control leads to a redraw; changes of other parameters end here.
  if (plugin == nullptr || index != plugin->QueryMasterBypassControlNumber()) return;
  // A handler stays with its node when the widget closes or is given another graph, so both are
  // checked: the widget must be alive and must still show the graph this node belongs to.
  if (LiveWidgets().count(fWidget) == 0 || fWidget->QueryGraph() != fNode->QueryGraph()) return;
  fWidget->RedrawNode(fNode);
}

// ---- construction

KDXWidget* VXOPlugInGraphWidgetCreator(const KDXRect& bounds, const KDXString& name, KDXWidgetHost* host, void*) {
  // The widget starts without a graph and ignores clicks and keys until SetGraph gives it one.
  // When the allocation fails, the failure is logged and the caller receives null.
  auto* w = new (std::nothrow) VXOPlugInGraphWidget(bounds, name, host, nullptr);
  if (w == nullptr) dprintf_level(0, "ASSERT: [%s] %s\n", "w != NULL", "VXOPlugInGraphWidgetCreator");
  return w;
}

VXOPlugInGraphWidget::VXOPlugInGraphWidget(const KDXRect& bounds, const KDXString& name, KDXWidgetHost* host,
                                           VXOPlugInGraphBase* graph)
    : KDXWidget(bounds, name, host), fOffscreen(std::make_unique<KDXFastOffscreen>(bounds, bounds)) {
  // Registered before SetGraph, because the notifier made there ignores a widget that is not in
  // the set.
  LiveWidgets().insert(this);
  SetGraph(graph);
}

VXOPlugInGraphWidget::~VXOPlugInGraphWidget() {
  // Leaving the set comes first, so that a graph change or bypass change arriving during the rest
  // of the teardown finds no live widget.
  LiveWidgets().erase(this);
  delete fTitleFont;
  delete fNotifier;
}

KDXRect VXOPlugInGraphWidget::SetWidgetBounds(const KDXRect& bounds) {
  // The offscreen shares the widget's coordinates, which lets Snapshot and Restore use one
  // rectangle as both source and destination. It has to follow each change of bounds.
  fOffscreen->ResizeBounds(bounds, bounds);
  return KDXWidget::SetWidgetBounds(bounds);
}

// Moves the view to another graph, or to none when null. The same graph again is a no-op and does
// not even redraw.
void VXOPlugInGraphWidget::SetGraph(VXOPlugInGraphBase* graph) {
  if (graph == fGraph) return;
  if (graph != nullptr && !graph->AllowUI()) {
    VXOPlugInGraphBase* previous = fGraph;
    // PromptForPassword works on fGraph, so the new graph stands in for the length of the prompt.
    // The answer does not stop the switch: the graph is set anyway, and while AllowUI stays false
    // SetCursor ignores the pointer and HitTest asks again on the next click.
    fGraph = graph;
    PromptForPassword(false);
    fGraph = previous;
  }
  // A notifier is bound to one graph, so the old one goes before the switch. The new one is made
  // last, after layout and drawing, and thus cannot call back into a half-finished change.
  delete fNotifier;
  fNotifier = nullptr;
  fGraph = graph;
  // Nodes of the graph shown before are not this graph's.
  fInspectedNode = nullptr;
  fHoveredNode = nullptr;
  if (VXOGraphViewAttribute* a = GetGraphAttribute()) {
    // HitTest offers no node dragging in a locked graph, so one that was never laid out is
    // arranged here. AutoLayoutGraph sets fLaidOut in the graph's own attribute, which prevents a
    // second arrangement when the graph is shown again. A non-null attribute also proves fGraph
    // non-null.
    if (fGraph->QueryLocked() && !a->fLaidOut) AutoLayoutGraph();
  }
  Draw();
  FlushParent();
  if (fGraph != nullptr) fNotifier = new KDXUnderlyingGraphChangedNotifier(fGraph, this);
}

void VXOPlugInGraphWidget::SetEnableAutoInspect(bool on) {
  // HitTestNode reads this flag: while it is set, a plain click on a node's body shows or removes
  // that node's UI in the shared inspector.
  fAutoInspect = on;
  if (on)
    ShowSharedInspectorUI();
  else
    HideSharedInspectorUI();
}

void VXOPlugInGraphWidget::SetShowResources(bool on) {
  if (on == fShowResources) return;
  fShowResources = on;
  Refresh();
}

void VXOPlugInGraphWidget::SetAutoRouteConnections(bool on) {
  if (on == fAutoRouting) return;
  fAutoRouting = on;
  Refresh();
}

void VXOPlugInGraphWidget::FlushGraphState() {
  // Both pointers are dropped without being followed, so this also works when the nodes are
  // already gone.
  fInspectedNode = nullptr;
  fHoveredNode = nullptr;
}

// Finds the graph's view attribute or creates it; the result is null only when there is no graph.
VXOGraphViewAttribute* VXOPlugInGraphWidget::GetGraphAttribute() {
  if (fGraph == nullptr) return nullptr;
  QVAttribute* found = fGraph->FindAttribute(VXOGraphViewAttribute::kKey);
  if (auto* a = dynamic_cast<VXOGraphViewAttribute*>(found)) return a;
  if (found != nullptr) {  // another kind under our key: ours replaces it
    // Taken off the graph before it is deleted, so the graph is not left with a pointer to freed
    // memory.
    fGraph->RemoveAttribute(VXOGraphViewAttribute::kKey, found);
    delete found;
  }
  auto* a = new VXOGraphViewAttribute(fBounds.top, fBounds.left);
  fGraph->AddAttribute(VXOGraphViewAttribute::kKey, a);
  return a;
}

// Gives the node's view state, created when missing, so even a hover or a hit test can add an
// attribute. Only a null node yields null. The input and output pseudo nodes must not be passed
// in; the hotspot getters and the drag loop sort them out beforehand.
VXONodeGraphViewAttribute* VXOPlugInGraphWidget::GetNodeAttribute(VXOPlugInNode* node) {
  if (node == nullptr) return nullptr;
  QVAttribute* found = node->FindAttribute(VXONodeGraphViewAttribute::kKey);
  // A dynamic_cast of null is null, so one test covers both a missing attribute and one of another
  // kind.
  auto* a = dynamic_cast<VXONodeGraphViewAttribute*>(found);
  if (a == nullptr) {
    if (found != nullptr) {
      node->RemoveAttribute(VXONodeGraphViewAttribute::kKey, found);
      delete found;
    }
    VXOPlugIn* plugin = node->QueryPlugin();
    // A node without a stored place begins at the centre of the widget. Without a plug-in it gets
    // no ports.
    a = new VXONodeGraphViewAttribute(fBounds.GeometricCenter(), plugin ? plugin->GetNumberOfInputs() : 0,
                                      plugin ? plugin->GetNumberOfOutputs() : 0);
    node->AddAttribute(VXONodeGraphViewAttribute::kKey, a);
  }
  // Checked apart from the creation above, so an attribute that came with the graph and has no
  // handler gets one on its first use, as does a node whose plug-in arrived later.
  if (a->QueryParameterHandler() == nullptr && node->QueryPlugin() != nullptr) {
    auto* handler = new VXOPlugInNodeParameterHandler(node, this);
    a->SetParameterHandler(handler);
    if (VXOPlugInEnvironment* env = node->QueryPlugin()->QueryPlugInEnvironment()) env->AddParameterHandler(handler);
  }
  return a;
}

bool VXOPlugInGraphWidget::LiveNode(VXOPlugInNode* node) {
  // Asks the graph whether the pointer is still one of its nodes. Needed before following a
  // remembered pointer such as fHoveredNode, whose node may have been removed meanwhile.
  return node != nullptr && fGraph != nullptr && fGraph->VerifyNodeValid(node);
}

// ---- geometry

void VXOPlugInGraphWidget::EnsureFont() {
  // Made once, on first need. If the allocation fails the view goes on, and the layout code falls
  // back to a line height of 12 and a baseline of 10.
  if (fCustomFont != nullptr) return;
  fCustomFont = new (std::nothrow) KDXFont();
  if (fCustomFont == nullptr) {
    dprintf_level(0, "ASSERT: [%s] %s\n", "fCustomFont != NULL", "Copying current font");
    return;
  }
  fCustomFont->Plain();
  fCustomFont->Bold();
  fCustomFont->ComputeParameters();
}

// Splits the bounds into an input strip on the left, an output strip on the right and the node
// area between them, then narrows each strip to its rows. With bounds from 0 to 300, 4 inputs and
// a row height of 12, the column is 48 high, starts at 126, and the input area ends at 175.
void VXOPlugInGraphWidget::ComputeAreas() {
  EnsureFont();
  const SInt32 s = fCustomFont ? fCustomFont->GetBaselineskip() : 12;
  // Kept at 1 or more because the row lookups divide by it.
  fInputRowHeight = fOutputRowHeight = std::max<SInt32>(1, s);
  fInputArea = KDXRect(fBounds.top, fBounds.left, fBounds.left + fInputWidth, fBounds.bottom);
  fOutputArea = KDXRect(fBounds.top, fBounds.right - fOutputWidth, fBounds.right, fBounds.bottom);
  fNodeArea = KDXRect(fBounds.top, fInputArea.right, fOutputArea.left, fBounds.bottom);
  const SInt32 inputs = fGraph ? fGraph->QueryNumStaticInputs() : 0;
  const SInt32 outputs = fGraph ? fGraph->QueryNumStaticOutputs() : 0;
  const SInt32 column = inputs * fInputRowHeight;
  if (SInt32(SInt16(fBounds.bottom - fBounds.top)) > column) {
    fInputColumnTop = (fBounds.top + fBounds.bottom - column) / 2;
    fInputArea.top = fInputColumnTop;
    fInputArea.bottom = fInputColumnTop + column + 1;
  } else {
    // Rows that do not fit start at the top edge, and the input area keeps the full height of the
    // widget.
    fInputColumnTop = fBounds.top;
  }
  const SInt32 outColumn = outputs * fOutputRowHeight;
  fOutputColumnTop = (fOutputArea.top + fOutputArea.bottom - outColumn) / 2;
  fOutputArea.top = fOutputColumnTop;
  fOutputArea.bottom = fOutputColumnTop + outColumn;
}

// Works out a tile's height, centre, port rows and wire hotspots from its plug-in's present port
// counts. Hit testing and wires use these stored values, so they are only as fresh as the last
// layout.
void VXOPlugInGraphWidget::LayoutNode(VXOPlugInNode* node, VXONodeGraphViewAttribute* a) {
  VXOPlugIn* plugin = node->QueryPlugin();
  const SInt32 inputs = plugin ? std::clamp<SInt32>(plugin->GetNumberOfInputs(), 0, VXONodeGraphViewAttribute::kMaxPorts) : 0;
  const SInt32 outputs =
      plugin ? std::clamp<SInt32>(plugin->GetNumberOfOutputs(), 0, VXONodeGraphViewAttribute::kMaxPorts) : 0;
  // An attribute read with other counts is brought to the plug-in's now.
  a->SizePorts(inputs, outputs);
  const SInt32 b = fCustomFont ? fCustomFont->GetBaseline() : 10;
  const SInt32 s = fCustomFont ? fCustomFont->GetBaselineskip() : 12;
  // Half of the title space plus the rows of the longer port column. Baseline 10, line height 12,
  // 2 inputs and 4 outputs give (10 + 8 + 48) / 2 = 33. The grid then raises it to the next
  // multiple: with a step of 5, 33 becomes 35, while 35 would become 40.
  SInt32 half = (b + 8 + std::max(inputs, outputs) * s) / 2;
  if (fGridV > 0) half += fGridV - half % fGridV;
  a->fHalfHeight = half;
  // The anchor is the middle of the tile's top edge, so the top stays in place when a different
  // port count changes the height. Moving a tile by hand clears fAnchored, and from then on the
  // stored centre counts.
  if (a->fAnchored) a->fCentre = KDXPoint(a->fAnchor.h, a->fAnchor.v + half);
  const KDXRect tile = a->QueryRect();
  auto place = [&](SInt32 count, bool leftColumn, std::vector<KDXRect>& rects, std::vector<KDXPoint>& hotspots) {
    for (SInt32 k = 0; k < count; ++k) {
      // Rows begin b + 6 below the tile's top, leaving room for the title, and a 20 pixel gap
      // stays free around the centre. With the top at 100, baseline 10 and line height 12, row 1
      // starts at 128 and its hotspot lies at v 133.
      const SInt32 top = tile.top + b + 6 + k * s;
      rects[size_t(k)] = leftColumn ? KDXRect(top, tile.left, a->fCentre.h - 10, top + s)
                                    : KDXRect(top, a->fCentre.h + 10, tile.right, top + s);
      hotspots[size_t(k)] =
          leftColumn ? KDXPoint(tile.left - 2, top + s / 2 - 1) : KDXPoint(tile.right - 1, top + s / 2 - 1);
    }
  };
  // Inputs are on the left and outputs on the right; a flipped tile swaps them. SizePorts above
  // has to run first, since the lambda writes by index into the attribute's arrays.
  place(inputs, !a->fFlipped, a->fInputRects, a->fInputHotspots);
  place(outputs, a->fFlipped, a->fOutputRects, a->fOutputHotspots);
}

// Point at the strip's inner edge, halfway down row n. With the column top at 126 and a row height
// of 12, input 2 is at v 156. The number is not checked, so callers pass a valid row.
KDXPoint VXOPlugInGraphWidget::GetNthInputHotspot(long n) const {
  return KDXPoint(fInputArea.right - 1, fInputColumnTop + SInt32(n) * fInputRowHeight + fInputRowHeight / 2);
}

KDXPoint VXOPlugInGraphWidget::GetNthOutputHotspot(long n) const {
  return KDXPoint(fOutputArea.left - 1, fOutputColumnTop + SInt32(n) * fOutputRowHeight + fOutputRowHeight / 2);
}

// Turns a vertical position into a row number, or -1 above the first row, below the last, or
// without a graph. With the top at 126 and a row height of 12, v 151 is row 2. ComputeAreas must
// have set the row height.
long VXOPlugInGraphWidget::GetStaticInputNumber(long v) const {
  if (fGraph == nullptr || v < fInputArea.top) return -1;
  const long n = (v - fInputArea.top) / fInputRowHeight;
  return n < fGraph->QueryNumStaticInputs() ? n : -1;
}

long VXOPlugInGraphWidget::GetStaticOutputNumber(long v) const {
  if (fGraph == nullptr || v < fOutputColumnTop) return -1;
  const long n = (v - fOutputColumnTop) / fOutputRowHeight;
  return n < fGraph->QueryNumStaticOutputs() ? n : -1;
}

// Where a wire leaves its source. The input pseudo node stands for the graph's own inputs, and
// index is then a row of the input strip. A port number outside the stored arrays gives the tile's
// centre instead; dragging tells whether the node is being moved at the moment.
KDXPoint VXOPlugInGraphWidget::GetSourceHotSpot(VXOPlugInNode* node, long index, bool& dragging) {
  dragging = false;
  if (node == kVXOPlugInNodeInputPseudoNode) return GetNthInputHotspot(index);
  VXONodeGraphViewAttribute* a = GetNodeAttribute(node);
  if (a == nullptr) return KDXPoint();
  dragging = a->fDragging;
  if (index < 0 || size_t(index) >= a->fOutputHotspots.size()) return a->fCentre;
  return a->fOutputHotspots[size_t(index)];
}

// The counterpart for a wire's end: here the output pseudo node stands for the graph's own
// outputs.
KDXPoint VXOPlugInGraphWidget::GetDestinationHotSpot(VXOPlugInNode* node, long index, bool& dragging) {
  dragging = false;
  if (node == kVXOPlugInNodeOutputPseudoNode) return GetNthOutputHotspot(index);
  VXONodeGraphViewAttribute* a = GetNodeAttribute(node);
  if (a == nullptr) return KDXPoint();
  dragging = a->fDragging;
  if (index < 0 || size_t(index) >= a->fInputHotspots.size()) return a->fCentre;
  return a->fInputHotspots[size_t(index)];
}

// Searches from the last node to the first, so where tiles overlap the one with the higher index
// is found.
VXOPlugInNode* VXOPlugInGraphWidget::FindNode(const KDXPoint& p) {
  if (fGraph == nullptr) return nullptr;
  for (int32_t k = fGraph->QueryNumberOfNodes() - 1; k >= 0; --k) {
    VXOPlugInNode* node = fGraph->QueryNthNode(k);
    VXONodeGraphViewAttribute* a = GetNodeAttribute(node);
    if (a != nullptr && StrictlyInside(a->QueryRect(), p)) return node;
  }
  return nullptr;
}

// Finds the port row under p within one tile. isInput and index are written only when the result
// is true, so callers set them beforehand.
bool VXOPlugInGraphWidget::FindNodeTarget(const KDXPoint& p, VXOPlugInNode* node, bool& isInput, long& index) {
  VXONodeGraphViewAttribute* a = GetNodeAttribute(node);
  VXOPlugIn* plugin = node ? node->QueryPlugin() : nullptr;
  if (a == nullptr || plugin == nullptr) return false;
  // The plug-in's count may have changed since the last layout, so the smaller of it and the array
  // size bounds the loop.
  const size_t inputs = std::min(size_t(std::max(0, plugin->GetNumberOfInputs())), a->fInputRects.size());
  const size_t outputs = std::min(size_t(std::max(0, plugin->GetNumberOfOutputs())), a->fOutputRects.size());
  for (size_t k = 0; k < inputs; ++k)
    if (StrictlyInside(a->fInputRects[k], p)) {
      isInput = true;
      index = long(k);
      return true;
    }
  for (size_t k = 0; k < outputs; ++k)
    if (StrictlyInside(a->fOutputRects[k], p)) {
      isInput = false;
      index = long(k);
      return true;
    }
  return false;
}

// ---- editing

bool VXOPlugInGraphWidget::SelectNode(VXOPlugInNode* node, bool selected) {
  // Returns the state before the call, which lets SelectAllNodes and DeselectAllNodes report on
  // the earlier selection. The node is redrawn even when its state stays the same.
  VXONodeGraphViewAttribute* a = fGraph ? GetNodeAttribute(node) : nullptr;
  if (a == nullptr) return false;
  const bool was = a->fSelected;
  a->fSelected = selected;
  RedrawNode(node);
  return was;
}

// True when at least one node was already selected before, not when the selection changed. The |=
// does not short-circuit, so every node is visited.
bool VXOPlugInGraphWidget::SelectAllNodes() {
  bool any = false;
  for (int32_t k = 0; fGraph && k < fGraph->QueryNumberOfNodes(); ++k) any |= SelectNode(fGraph->QueryNthNode(k), true);
  return any;
}

bool VXOPlugInGraphWidget::DeselectAllNodes() {
  bool any = false;
  for (int32_t k = 0; fGraph && k < fGraph->QueryNumberOfNodes(); ++k)
    any |= SelectNode(fGraph->QueryNthNode(k), false);
  return any;
}

// Brings a tile centre into the node area and onto the grid. With halves the whole tile has to
// fit; without it only the centre does, and the tile may stick out. Snapping comes last so that
// the result is on the grid, even if that shifts it by up to half a step.
void VXOPlugInGraphWidget::ClampAndSnap(KDXPoint& c, const VXONodeGraphViewAttribute* a, bool halves) const {
  if (halves) {
    // The additional grid step at the top leaves the snap below room to round upward.
    c.v = Limit(c.v, fNodeArea.top + a->fHalfHeight + fGridV, fNodeArea.bottom - a->fHalfHeight);
    c.h = Limit(c.h, fNodeArea.left + a->fHalfWidth, fNodeArea.right - a->fHalfWidth);
  } else {
    c.v = Limit(c.v, fNodeArea.top, fNodeArea.bottom);
    c.h = Limit(c.h, fNodeArea.left, fNodeArea.right);
  }
  c.h = Snap(c.h, fGridH);
  c.v = Snap(c.v, fGridV);
}

// The node places travel in the graph and so in the console state: a change
// of them is one of the console state, which its push carries to the boxes.
void VXOPlugInGraphWidget::NodePlacesChanged() {
  // A graph can also be shown without a system model, and then there is no state to mark.
  if (gVXOSystemModel != nullptr) gVXOSystemModel->SetSystemModelDirty();
}

void VXOPlugInGraphWidget::NudgeSelectedNodesBy(long dh, long dv) {
  if (fGraph == nullptr) return;
  // ClampAndSnap reads fNodeArea, which must match the current bounds.
  ComputeAreas();
  bool moved = false;
  for (int32_t k = fGraph->QueryNumberOfNodes() - 1; k >= 0; --k) {
    VXONodeGraphViewAttribute* a = GetNodeAttribute(fGraph->QueryNthNode(k));
    if (a == nullptr || !a->fSelected) continue;
    KDXPoint c(a->fCentre.h + SInt32(dh), a->fCentre.v + SInt32(dv));
    // Here only the centre is kept inside, so keys can push a tile partly over the edge, which a
    // mouse drag does not allow.
    ClampAndSnap(c, a, false);
    a->fCentre = c;
    // If the tile stayed anchored, the next LayoutNode would compute its centre from the anchor
    // again and undo the move.
    a->fAnchored = false;
    moved = true;
  }
  if (moved) {
    Refresh();
    NodePlacesChanged();
  }
}

void VXOPlugInGraphWidget::DeleteSelectedNodes() {
  if (fGraph == nullptr) return;
  bool any = false;
  fGraph->SetLocked(true);
  // Runs backwards because removing a node shifts the indexes of those after it.
  for (int32_t k = fGraph->QueryNumberOfNodes() - 1; k >= 0; --k) {
    VXOPlugInNode* node = fGraph->QueryNthNode(k);
    VXONodeGraphViewAttribute* a = GetNodeAttribute(node);
    if (a == nullptr || !a->fSelected) continue;
    // Remembered pointers are cleared before the removal, after which the node must not be used.
    if (node == fInspectedNode) fInspectedNode = nullptr;
    if (node == fHoveredNode) fHoveredNode = nullptr;
    fGraph->RemoveNode(node->QueryPlugin());
    any = true;
  }
  fGraph->SetLocked(false);
  if (any) Refresh();
}

// Brings all selected nodes to one bypass state, the opposite of the first one's. If the first is
// bypassed and the second is not, both end up not bypassed. Returns false when no selected node
// has a plug-in.
bool VXOPlugInGraphWidget::ToggleSelectedNodesByassUniform() {
  if (fGraph == nullptr) return false;
  bool any = false, state = false;
  for (int32_t k = 0; k < fGraph->QueryNumberOfNodes(); ++k) {
    VXOPlugInNode* node = fGraph->QueryNthNode(k);
    VXONodeGraphViewAttribute* a = GetNodeAttribute(node);
    if (a == nullptr || !a->fSelected || node->QueryPlugin() == nullptr) continue;
    if (!any) state = !node->QueryPlugin()->QueryMasterBypass();
    any = true;
    node->QueryPlugin()->SetMasterBypass(state);
    RedrawNode(node);
  }
  return any;
}

// Inverts each selected node by itself, so a mixed selection stays mixed: bypassed and active
// become active and bypassed.
bool VXOPlugInGraphWidget::ToggleSelectedNodesByass() {
  if (fGraph == nullptr) return false;
  bool any = false;
  for (int32_t k = 0; k < fGraph->QueryNumberOfNodes(); ++k) {
    VXOPlugInNode* node = fGraph->QueryNthNode(k);
    VXONodeGraphViewAttribute* a = GetNodeAttribute(node);
    if (a == nullptr || !a->fSelected || node->QueryPlugin() == nullptr) continue;
    any = true;
    node->QueryPlugin()->SetMasterBypass(!node->QueryPlugin()->QueryMasterBypass());
    RedrawNode(node);
  }
  return any;
}

void VXOPlugInGraphWidget::ToggleSelectedNodesFlip() {
  if (fGraph == nullptr) return;
  bool any = false;
  for (int32_t k = 0; k < fGraph->QueryNumberOfNodes(); ++k) {
    VXONodeGraphViewAttribute* a = GetNodeAttribute(fGraph->QueryNthNode(k));
    if (a == nullptr || !a->fSelected) continue;
    // Only the flag changes here; LayoutNode reads it to choose the side for each port column.
    a->fFlipped = !a->fFlipped;
    any = true;
  }
  if (any) {
    Refresh();
    NodePlacesChanged();
  }
}

// Arranges all nodes in rows by index, whatever their wires or present places are. An empty graph
// is marked as laid out too, since the flag is set before the count is looked at.
void VXOPlugInGraphWidget::AutoLayoutGraph() {
  VXOGraphViewAttribute* g = GetGraphAttribute();
  if (g == nullptr) return;
  g->fLaidOut = true;
  g->fSecondFlag = false;
  g->fThirdFlag = false;
  const int32_t count = fGraph->QueryNumberOfNodes();
  if (count == 0) return;
  EnsureFont();
  // A grid step of 0 means no snapping elsewhere; here it would be a modulo by zero.
  const SInt32 gh = std::max<SInt32>(1, fGridH);
  // Rounds 100 up to the next multiple of the grid, by a full step if it already is one: a step of
  // 8 gives 104, a step of 5 gives 105. With 105 the pitch is 115, and a widget 600 wide holds 5
  // columns.
  const SInt32 cell = gh - (100 % gh) + 100;
  const SInt32 pitch = cell + 2 * gh;
  const SInt32 columns = std::max<SInt32>(1, SInt32(SInt16(fBounds.right - fBounds.left)) / pitch);
  for (int32_t k = 0; k < count; ++k) {
    VXOPlugInNode* node = fGraph->QueryNthNode(k);
    VXONodeGraphViewAttribute* a = GetNodeAttribute(node);
    if (a == nullptr) continue;
    // The anchor is a top centre. With a cell of 105, a pitch of 115 and 5 columns, node 7 falls
    // in column 2 of row 1, at h 52 + 230 = 282 and v 260.
    a->fAnchor = KDXPoint(cell / 2 + (k % columns) * pitch, 200 + 60 * (k / columns));
    a->fAnchored = true;
    LayoutNode(node, a);
  }
  Refresh();
  NodePlacesChanged();
}

// Creates the n-th plug-in type of the environment, adds it as a node and places it at the mouse.
// The plug-in is instantiated before any node exists, so a failure leaves no half-made node
// behind.
void VXOPlugInGraphWidget::AddNewPluginFromTypeNumber(long n) {
  if (fGraph == nullptr || fGraph->QueryLocked() || !fGraph->AllowUI()) return;
  // The system model's environment; a graph shown without one (a test, a
  // macro's own window) takes its host's.
  VXOPlugInEnvironment* env = gVXOSystemModel ? gVXOSystemModel->QueryPlugInEnvironment() : nullptr;
  if (env == nullptr && fGraph->QueryPlugInProcessingHost() != nullptr)
    env = fGraph->QueryPlugInProcessingHost()->QueryPluginEnvironment();
  if (env == nullptr) return;
  FocusKeyboard();
  VXOPlugInType* type = env->QueryNthPlugInType(int32_t(n));
  if (type == nullptr) return;
  // A graph still in its initial clear state is emptied before its first plug-in goes in.
  if (fGraph->QueryIsInInitialClearState()) fGraph->ClearGraph();
  VXOPlugIn* plugin = type->CreateUninstantiatedPlugIn();
  if (plugin == nullptr) return;
  const int32_t result = fGraph->DoInstantiation(type, plugin);
  if (result != 0 && result != kBoxNotAvailable) {
    VXODisplayVXOError(
        "Could not instantiate the plug-in. An error occured while trying to instantiate the plug-in, and the "
        "plug-in has not been added to the graph.",
        result);
    // No node has taken the plug-in yet, so it is disposed of here.
    plugin->Delete();
    return;
  }
  VXOPlugInNode* node = nullptr;
  {
    KDXScreenUpdateHold hold;
    fOwner->AccumulateGraphicUpdates();
    DeselectAllNodes();
    Refresh();
    KDXNotificationCenter* centre = fGraph->QueryNotificationCenter();
    // Notifications are off just while the node is created. The node has no place at that moment;
    // the Refresh at the end shows it once it has one.
    if (centre) centre->DisableNotifications();
    node = fGraph->CreateNode(plugin);
    if (centre) centre->EnableNotifications();
    fOwner->FlushGraphicUpdates();
  }
  if (node == nullptr) return;
  VXONodeGraphViewAttribute* a = GetNodeAttribute(node);
  // The mouse in the current port's coordinates, as the tracking loops
  // read it.
  Point mouse{0, 0};
  GetGlobalMouse(&mouse);
  GlobalToLocal(&mouse);
  const KDXPoint at = KDXPoint(mouse) - gTrackingOriginOffset;
  ComputeAreas();
  // Set to the mouse position before the drag starts: HandleNodeDrag then finds no offset between
  // press and centre, and the tile's centre follows the mouse.
  a->fCentre = at;
  a->fAnchored = false;
  a->fSelected = true;
  // Chosen from a menu the button is usually up already: then the node
  // stays where the mouse is, and the next click is not taken as the drag.
  if (StillDown()) {
    HandleNodeDrag(node, at);
  } else {
    KDXPoint c = at;
    ClampAndSnap(c, a, true);
    a->fCentre = c;
  }
  Refresh();
}

// ---- password

bool VXOPlugInGraphWidget::PromptForPassword(bool setNew) {
  // Asks for the graph's password or, with setNew, sets a new one. False means cancelled, wrong,
  // or two entries that differ; in the last case the old password stays. Callers such as HitTest
  // do not use the result but ask AllowUI again afterwards.
  if (fGraph == nullptr) return false;
  auto ask = [](const char* prompt, KDXString& answer) {
    KDXStringRequestDialog dialog(KDXString(prompt), "", true);
    if (dialog.WasCancelled()) return false;
    dialog.QueryResponse(answer);
    return true;
  };
  // strcmp needs a real pointer, so null storage is read as an empty string. The pointer returned
  // is used only while its KDXString is alive.
  auto text = [](const KDXString& s) { return s.GetStorage() ? s.GetStorage() : ""; };
  KDXString first("");
  if (!setNew) {
    if (!ask("Enter Password", first)) return false;
    return fGraph->VerifyPassword(text(first));
  }
  // A new password is typed twice, since the field does not show it.
  KDXString second("");
  if (!ask("Set New Password", first) || !ask("Set New Password", second)) return false;
  if (std::strcmp(text(first), text(second)) != 0) return false;
  fGraph->SetPassword(text(first));
  return true;
}

// ---- clicks

UInt32 VXOPlugInGraphWidget::Now() const { return UInt32(gLastEventTicks); }

// Stores what the double-click test in HitTestNode compares with. Its paths that return early call
// this as well, so the next click is measured against this one.
void VXOPlugInGraphWidget::RememberClick(const KDXPoint& p) {
  fLastClickTime = Now();
  fLastClickPoint = p;
}

// True means the click was used up, which includes one on a graph whose password was refused.
// Nodes are tried before the strips, so a tile lying over a strip gets the click. In a locked
// graph a click does no more than clear the selection.
bool VXOPlugInGraphWidget::HitTest(TWind* window, const KDXPoint& p) {
  if (!KDXWidget::HitTest(window, p) || !fEnabled || fGraph == nullptr) return false;
  if (!fGraph->AllowUI()) {
    PromptForPassword(false);
    if (!fGraph->AllowUI()) return true;
    Refresh();
  }
  FocusKeyboard();
  ComputeAreas();
  if (!fGraph->QueryLocked()) {
    if (VXOPlugInNode* node = FindNode(p)) {
      HitTestNode(p, node);
      return true;
    }
    if (StrictlyInside(fInputArea, p)) {
      HitTestInputArea(p);
      Refresh();
      return true;
    }
    if (StrictlyInside(fOutputArea, p)) {
      HitTestOutputArea(p);
      Refresh();
      return true;
    }
  }
  // The hold and the accumulate/flush pair gather the redraws of the single nodes, so the
  // selection changes on screen in one go.
  KDXScreenUpdateHold hold;
  fOwner->AccumulateGraphicUpdates();
  DeselectAllNodes();
  fOwner->FlushGraphicUpdates();
  return true;
}

// Option toggles bypass. A press on a port starts a wire, or with Control disconnects an input.
// Anything else is a press on the body: selection first, then double click, drag and inspector, in
// that order. A node without a plug-in does not react.
void VXOPlugInGraphWidget::HitTestNode(const KDXPoint& p, VXOPlugInNode* node) {
  VXONodeGraphViewAttribute* a = GetNodeAttribute(node);
  VXOPlugIn* plugin = node->QueryPlugin();
  if (a == nullptr || plugin == nullptr) return;
  const UInt32 now = Now();
  if (KDXIsOptionKeyDown()) {
    plugin->SetMasterBypass(!plugin->QueryMasterBypass());
  } else {
    bool isInput = false;
    long index = -1;
    // Ports are tested before the body, so starting a wire leaves the selection alone.
    if (FindNodeTarget(p, node, isInput, index)) {
      if (!KDXIsControlKeyDown()) {
        if (isInput)
          TrackInputConnection(node, index);
        else
          TrackOutputConnection(node, index);
      } else if (isInput) {
        fGraph->Disconnect(node, int32_t(index));
      }
      Refresh();
      RememberClick(p);
      return;
    }
    {
      KDXScreenUpdateHold hold;
      fOwner->AccumulateGraphicUpdates();
      // Command toggles this node alone, Shift adds it to the selection, and a plain click makes
      // it the only selected one.
      if (!KDXIsCommandKeyDown()) {
        if (!KDXIsShiftKeyDown()) DeselectAllNodes();
        SelectNode(node, true);
      } else {
        SelectNode(node, !a->fSelected);
      }
      fOwner->FlushGraphicUpdates();
    }
    // Unsigned subtraction stays right when the tick count wraps: from 0xFFFFFFF0 to 5 is 21
    // ticks. The second press may lie up to 4 pixels away on each axis.
    if (now - fLastClickTime < GetDblTime() && std::abs(p.h - fLastClickPoint.h) <= 4 &&
        std::abs(p.v - fLastClickPoint.v) <= 4) {
      OpenNodeWindow(node, a);
      RememberClick(p);
      return;
    }
    // HandleNodeDrag returns false for a movement of 4 pixels or less, so a slightly shaky click
    // still goes on to the inspector.
    if (StillDown() && HandleNodeDrag(node, p)) {
      RememberClick(p);
      return;
    }
    if (!fAutoInspect) {
      RememberClick(p);
      return;
    }
    // Clicking the node already inspected empties the shared inspector again.
    if (node == fInspectedNode) {
      SetSharedInspectorUI(nullptr);
      fInspectedNode = nullptr;
      RedrawNode(node);
    } else {
      Inspect(node, a);
    }
  }
  // The calls above run plug-in and UI code, so the node is checked against the graph before it is
  // drawn.
  if (LiveNode(node)) RedrawNode(node);
  RememberClick(p);
}

void VXOPlugInGraphWidget::OpenNodeWindow(VXOPlugInNode* node, VXONodeGraphViewAttribute* a) {
  // The stored pointer may belong to a window that has been closed since, so it is validated
  // before use. A window still open is brought up again, which keeps it at one per node.
  if (VXOPlugInWindow::IsValidObject(a->fPlugInWindow)) {
    a->fPlugInWindow->Show();
    return;
  }
  a->fPlugInWindow = nullptr;
  VXOPlugInUI* ui = CreateUIForNode(node);
  if (ui == nullptr) return;
  auto* window = new VXOPlugInWindow(true);
  window->SetPluginIsMixerHosted(false);
  window->SetVXOPlugInUI(ui);
  ui->SetSampleRate(node->QueryPlugin()->QueryPlugInSampleRate());
  window->Show();
  window->SetCloseOnUIRemove(true);
  a->fPlugInWindow = window;
}

void VXOPlugInGraphWidget::Inspect(VXOPlugInNode* node, VXONodeGraphViewAttribute* a) {
  // The UI kept goes with its plug-in: made again when it went.
  if (!VXOPlugInUI::IsValidObject(a->fInspectorUI)) a->fInspectorUI = CreateUIForNode(node);
  if (a->fInspectorUI == nullptr) return;
  if (VXOMixerPlugInWindow* w = QuerySharedInspectorWindow()) w->SetPluginIsMixerHosted(false);
  SetSharedInspectorUI(a->fInspectorUI);
  a->fInspectorUI->SetSampleRate(node->QueryPlugin()->QueryPlugInSampleRate());
  VXOPlugInNode* previous = fInspectedNode;
  fInspectedNode = node;
  // The former node loses its inspected look. It is checked first because it may have left the
  // graph; HitTestNode redraws the new one.
  if (previous != node && LiveNode(previous)) RedrawNode(previous);
}

// The graph's inputs are sources for the nodes, so a wire from this strip is tracked like one from
// a node's output. Control has no effect here.
void VXOPlugInGraphWidget::HitTestInputArea(const KDXPoint& p) {
  const long row = GetStaticInputNumber(p.v);
  if (row < 0 || KDXIsControlKeyDown()) return;
  TrackOutputConnection(kVXOPlugInNodeInputPseudoNode, row);
}

void VXOPlugInGraphWidget::HitTestOutputArea(const KDXPoint& p) {
  const long row = GetStaticOutputNumber(p.v);
  if (row < 0) return;
  // Each row of this strip is a destination. Control removes what feeds it; otherwise a wire is
  // drawn backwards from it towards a source.
  if (KDXIsControlKeyDown())
    fGraph->Disconnect(int32_t(row));
  else
    TrackInputConnection(kVXOPlugInNodeOutputPseudoNode, row);
}

// ---- tracking loops

void VXOPlugInGraphWidget::Snapshot() {
  // Keeps the view as it is now, as the background for a tracking loop. It must be taken while no
  // rubber band or moving tile is in the picture, or Restore would bring that back.
  KDXFastOffscreen* backing = fOwner ? fOwner->QueryBacking() : nullptr;
  fOffscreen->CopyFrom(fBounds, fBounds, backing);
}

void VXOPlugInGraphWidget::Restore(const KDXRect& r) {
  const KDXRect clipped = r & fBounds;
  if (clipped.IsEmpty()) return;
  // With a backing store the pixels go there and reach the screen by a later Flush; without one
  // they are drawn straight into the current port.
  if (KDXFastOffscreen* backing = fOwner ? fOwner->QueryBacking() : nullptr) {
    backing->CopyFrom(clipped, clipped, fOffscreen.get());
  } else {
    fOffscreen->TargetCurrentPort();
    fOffscreen->FlushAt(clipped, clipped);
  }
}

void VXOPlugInGraphWidget::Flush(const KDXRect& r) {
  // Allows one pixel beyond the right and bottom edges, while Restore stops at the bounds.
  const KDXRect clipped = r & KDXRect(fBounds.top, fBounds.left, fBounds.right + 1, fBounds.bottom + 1);
  if (fOwner != nullptr && !clipped.IsEmpty()) fOwner->BoundedFlush(clipped);
}

void VXOPlugInGraphWidget::TrackOutputConnection(VXOPlugInNode* node, long output) { TrackConnection(node, output, true); }

void VXOPlugInGraphWidget::TrackInputConnection(VXOPlugInNode* node, long input) { TrackConnection(node, input, false); }

// From a source (fromSource) the rubber band looks for a node input or a
// static output; from a destination for a node output or a static input.
void VXOPlugInGraphWidget::TrackConnection(VXOPlugInNode* node, long index, bool fromSource) {
  // Runs until the mouse button is released. The start point stays fixed, the other end follows
  // the mouse or jumps to a matching port, and the connection is made after the loop from the
  // target found on the last pass.
  bool dragging = false;
  const KDXPoint start =
      fromSource ? GetSourceHotSpot(node, index, dragging) : GetDestinationHotSpot(node, index, dragging);
  // SetCursor reads these flags during the loop and highlights only the side at which the wire may
  // end.
  bool& tracking = fromSource ? fTrackingFromOutput : fTrackingFromInput;
  tracking = true;
  // A reference, because SetCursor computes the areas anew on each pass.
  const KDXRect& staticArea = fromSource ? fOutputArea : fInputArea;
  Snapshot();
  GrafPtr port = nullptr;
  GetPort(&port);
  KDXRect previous;
  bool first = true;
  VXOPlugInNode* otherNode = nullptr;
  long other = -1;
  for (;;) {
    KDXPoint m;
    unsigned short result = 0;
    if (KDXTrackMouseLocation(port, m, result) != noErr) break;
    {
      KDXScreenUpdateHold hold;
      fOwner->AccumulateGraphicUpdates();
      FocusParent();
      // The old band is erased before SetCursor redraws highlights and before a new Snapshot, so
      // the band never becomes part of the saved background.
      if (!first) Restore(previous);
      fScreenChanged = false;
      SetCursor(m);  // its redraws focus and unfocus in pairs
      if (fScreenChanged) Snapshot();
      KDXPoint end = m;
      RGBColor colour = fNeutral;
      fOwner->QueryNeutralColor(colour);
      otherNode = nullptr;
      other = -1;
      if (VXOPlugInNode* over = FindNode(m)) {
        bool isInput = false;
        long pin = -1;
        // A wire from a source fits only an input, one from a destination only an output. Over the
        // wrong kind of port, or a tile's body, the end simply stays at the mouse.
        if (FindNodeTarget(m, over, isInput, pin) && isInput == fromSource) {
          VXONodeGraphViewAttribute* a = GetNodeAttribute(over);
          end = fromSource ? a->fInputHotspots[size_t(pin)] : a->fOutputHotspots[size_t(pin)];
          // The colour goes by the output number, which is the starting port when tracking from a
          // source and the port hit when tracking backwards.
          colour = gConnectionColors[(fromSource ? index : pin) % 6];
          otherNode = over;
          other = pin;
        }
      } else if (StrictlyInside(staticArea, m)) {
        const long row = fromSource ? GetStaticOutputNumber(m.v) : GetStaticInputNumber(m.v);
        if (row >= 0) {
          end = fromSource ? GetNthOutputHotspot(row) : GetNthInputHotspot(row);
          colour = kGreen;
          otherNode = fromSource ? kVXOPlugInNodeOutputPseudoNode : kVXOPlugInNodeInputPseudoNode;
          other = row;
        }
      }
      // The margin of 14 has to cover everything DrawConnection paints beyond the two end points;
      // pixels outside it would not be erased on the next pass.
      const KDXRect dirty = Around(start, end, 14);
      const Rect clip = fBounds;
      ClipRect(&clip);
      // DrawConnection expects the source end first, so the ends are swapped when the wire is
      // pulled from its destination.
      if (fromSource)
        DrawConnection(start, end, colour, 0, false, true);
      else
        DrawConnection(end, start, colour, 0, false, true);
      UnfocusParent();
      Flush(first ? dirty : Union(dirty, previous));
      previous = dirty;
      first = false;
      fOwner->FlushGraphicUpdates();
    }
    // A release taken before the loop began leaves the button up without
    // another release to come.
    if (result == kMouseTrackingMouseUp || !Button()) break;
  }
  if (otherNode != nullptr) {
    VXOPlugInNode* source = fromSource ? node : otherNode;
    VXOPlugInNode* destination = fromSource ? otherNode : node;
    // out always belongs to the source and in to the destination. Pulling from input 1 of a node
    // to output 3 of another gives out 3 and in 1.
    const int32_t out = int32_t(fromSource ? index : other), in = int32_t(fromSource ? other : index);
    const bool staticSource = source == kVXOPlugInNodeInputPseudoNode;
    const bool staticDestination = destination == kVXOPlugInNodeOutputPseudoNode;
    if (staticSource && staticDestination)
      fGraph->Connect(out, in);
    else if (staticSource)
      fGraph->Connect(out, destination, in);
    else if (staticDestination)
      fGraph->Connect(source, out, in);
    else
      fGraph->Connect(source, out, destination, in);
  } else if (!first) {
    FocusParent();
    Restore(previous);
    UnfocusParent();
    Flush(previous);
  }
  tracking = false;
}

// A wire attached to the node being dragged, with both hotspots as they were at the start.
// fromThis and toThis tell which ends move. The connection is a copy, so the loop does not depend
// on the graph's own list.
struct VXOPlugInGraphWidget::ConnectionTuple {
  bool fromThis;
  bool toThis;
  KDXPoint source;
  KDXPoint destination;
  VXOPlugInGraphBase::NodeConnectionTuple connection;
};

// Moves a tile with the mouse until release. The result says whether the pointer ended more than 4
// pixels from the press on either axis, which callers use to tell a drag from a click.
bool VXOPlugInGraphWidget::HandleNodeDrag(VXOPlugInNode* node, const KDXPoint& press) {
  VXONodeGraphViewAttribute* a = GetNodeAttribute(node);
  if (a == nullptr) return false;
  a->fDragging = true;
  // The order matters: the flag is set, the view redrawn with it, and only then is the picture
  // saved as the background for the moving tile.
  Refresh();
  Snapshot();
  // Keeps the grabbed spot under the mouse. A centre at (200, 100) pressed at (190, 105) gives the
  // offset (10, -5).
  const KDXPoint offset(a->fCentre.h - press.h, a->fCentre.v - press.v);
  const KDXPoint startCentre = a->fCentre;
  std::vector<ConnectionTuple> wires;
  for (int32_t k = 0; k < fGraph->QueryNumberOfConnections(); ++k) {
    const auto* c = fGraph->QueryNthConnection(k);
    if (c == nullptr || c->src == nullptr || c->dst == nullptr || (c->src != node && c->dst != node)) continue;
    bool d = false;
    wires.push_back({c->src == node, c->dst == node, GetSourceHotSpot(c->src, c->out, d),
                     GetDestinationHotSpot(c->dst, c->in, d), *c});
  }
  // Covers the tile and all its wires for a given shift. The shift is added to the starting
  // hotspots, so it is the total movement so far and not the last step, while the tile part uses
  // the present centre; fCentre must therefore be set before the call.
  auto wireBounds = [&](const KDXPoint& shift) {
    KDXRect r = a->QueryRect();
    r = KDXRect(r.top - 1, r.left - 3, r.right + 1, r.bottom + 1);
    for (const ConnectionTuple& w : wires) {
      KDXPoint s = w.source, d = w.destination;
      if (w.fromThis) s = KDXPoint(s.h + shift.h, s.v + shift.v);
      if (w.toThis) d = KDXPoint(d.h + shift.h, d.v + shift.v);
      r = Union(r, Around(s, d, 14));
    }
    return r;
  };
  GrafPtr port = nullptr;
  GetPort(&port);
  KDXRect previous = wireBounds(KDXPoint());
  bool first = true;
  KDXPoint last = press;
  for (;;) {
    KDXPoint m;
    unsigned short result = 0;
    if (KDXTrackMouseLocation(port, m, result) != noErr) break;
    last = m;
    KDXPoint c(m.h + offset.h, m.v + offset.v);
    ClampAndSnap(c, a, true);
    a->fCentre = c;
    a->fAnchored = false;
    const KDXPoint shift(c.h - startCentre.h, c.v - startCentre.v);
    const KDXRect now = wireBounds(shift);
    // Takes in the old and the new place, so that one restore erases the former picture and one
    // flush shows both.
    const KDXRect dirty = Union(previous, now);
    {
      KDXScreenUpdateHold hold;
      fOwner->AccumulateGraphicUpdates();
      FocusParent();
      Restore(dirty);
      const Rect clip = fBounds;
      ClipRect(&clip);
      DrawNode(node);
      for (const ConnectionTuple& w : wires) {
        bool d = false;
        const KDXPoint from = GetSourceHotSpot(w.connection.src, w.connection.out, d);
        const KDXPoint to = GetDestinationHotSpot(w.connection.dst, w.connection.in, d);
        const bool sourceIsNode = w.connection.src != kVXOPlugInNodeInputPseudoNode;
        const bool destinationIsNode = w.connection.dst != kVXOPlugInNodeOutputPseudoNode;
        const bool sourceFlipped = sourceIsNode && GetNodeAttribute(w.connection.src)->fFlipped;
        const bool destinationNormal = !(destinationIsNode && GetNodeAttribute(w.connection.dst)->fFlipped);
        // A wire between two nodes passes the sum of its port numbers, 3 for output 1 to input 2;
        // a wire at a strip passes its row number there.
        int index = w.connection.out + w.connection.in;
        if (!sourceIsNode) index = w.connection.out;
        else if (!destinationIsNode) index = w.connection.in;
        DrawConnection(from, to, gConnectionColors[w.connection.out % 6], index, sourceFlipped, destinationNormal);
      }
      UnfocusParent();
      Flush(first ? fBounds : dirty);
      fOwner->FlushGraphicUpdates();
    }
    previous = now;
    first = false;
    // A release taken before the loop began leaves the button up without
    // another release to come.
    if (result == kMouseTrackingMouseUp || !Button()) break;
  }
  a->fDragging = false;
  Refresh();
  // Compares centres after clamping and snapping, so a drag that ends on the same grid point does
  // not mark the console state as changed.
  if (a->fCentre.h != startCentre.h || a->fCentre.v != startCentre.v) NodePlacesChanged();
  // Measured on the pointer, not the tile: a tile held back by the edge of the area still counts
  // as dragged.
  return !(std::abs(last.h - press.h) <= 4 && std::abs(last.v - press.v) <= 4);
}

// ---- hover

bool VXOPlugInGraphWidget::SetCursor(KDXPoint& p) {
  // Updates the hover highlights for p and always returns false. TrackConnection calls it on each
  // pass too, and relies on fScreenChanged being set at every redraw to know that its snapshot is
  // out of date.
  if (fGraph == nullptr || !fGraph->AllowUI()) return false;
  ComputeAreas();
  long newInput = -1, newOutput = -1;
  VXOPlugInNode* node = nullptr;
  if (!fTrackingFromOutput && StrictlyInside(fInputArea, p))
    newInput = GetStaticInputNumber(p.v);
  else if (!fTrackingFromInput && StrictlyInside(fOutputArea, p))
    newOutput = GetStaticOutputNumber(p.v);
  else
    node = FindNode(p);
  if (fHoveredNode != nullptr && fHoveredNode != node) {
    // The node may have been deleted since the last call; then the pointer is just forgotten.
    if (LiveNode(fHoveredNode)) {
      GetNodeAttribute(fHoveredNode)->ClearHighlights();
      RedrawNode(fHoveredNode);
      fScreenChanged = true;
    }
    fHoveredNode = nullptr;
  }
  auto redrawRow = [this](bool inputs, long row) {
    // Draws the single row from row up to row + 1, then flushes the whole strip.
    FocusParent();
    if (inputs)
      DrawInputArea(row, row + 1);
    else
      DrawOutputArea(row, row + 1);
    UnfocusParent();
    const KDXRect& area = inputs ? fInputArea : fOutputArea;
    Flush(KDXRect(area.top, area.left, area.right, area.bottom + 1));
    fScreenChanged = true;
  };
  if (fHighlightedStaticInput != newInput) {
    const long old = fHighlightedStaticInput;
    // Set to -1 before the redraw, so that the old row is drawn without its highlight.
    fHighlightedStaticInput = -1;
    if (old >= 0) redrawRow(true, old);
    if (newInput >= 0) {
      fHighlightedStaticInput = SInt32(newInput);
      redrawRow(true, newInput);
    }
  }
  if (fHighlightedStaticOutput != newOutput) {
    const long old = fHighlightedStaticOutput;
    fHighlightedStaticOutput = -1;
    if (old >= 0) redrawRow(false, old);
    if (newOutput >= 0) {
      fHighlightedStaticOutput = SInt32(newOutput);
      redrawRow(false, newOutput);
    }
  }
  if (node != nullptr) {
    VXONodeGraphViewAttribute* a = GetNodeAttribute(node);
    // The wanted state is built in full and compared with the stored one, so moving within the
    // same port causes no redraw.
    std::vector<bool> inputs(a->fInputHighlights.size(), false), outputs(a->fOutputHighlights.size(), false);
    bool isInput = false;
    long index = -1;
    if (FindNodeTarget(p, node, isInput, index)) {
      if (isInput && !fTrackingFromInput && size_t(index) < inputs.size()) inputs[size_t(index)] = true;
      if (!isInput && !fTrackingFromOutput && size_t(index) < outputs.size()) outputs[size_t(index)] = true;
    }
    if (inputs != a->fInputHighlights || outputs != a->fOutputHighlights) {
      a->fInputHighlights = inputs;
      a->fOutputHighlights = outputs;
      RedrawNode(node);
      fScreenChanged = true;
    }
  }
  fHoveredNode = node;
  return false;
}

// ---- keys

bool VXOPlugInGraphWidget::HandleKeyDown(long key, short modifiers) {
  // Keys with modifier bit 0x0100 are left unhandled. Bit 0x0800 cuts the nudge from 5 grid steps
  // to 1: with a grid of 8, from 40 to 8 pixels. Whole grid steps keep the snap in
  // NudgeSelectedNodesBy from swallowing the move.
  if ((modifiers & 0x0100) != 0 || fGraph == nullptr) return false;
  const long step = (modifiers & 0x0800) != 0 ? 1 : 5;
  const long unit = step * fGridH;  // the horizontal spacing serves both axes
  // The key code is in bits 8 to 15 and the character in the low byte. Codes for nudging and
  // deleting are tried first, then the character in either case.
  const int virtualKey = int((key >> 8) & 0xFF);
  const char c = char(key & 0xFF);
  KDXScreenUpdateHold hold;
  fOwner->AccumulateGraphicUpdates();
  bool handled = true;
  switch (virtualKey) {
    case 0x7B: NudgeSelectedNodesBy(-unit, 0); break;
    case 0x7C: NudgeSelectedNodesBy(unit, 0); break;
    case 0x7D: NudgeSelectedNodesBy(0, unit); break;
    case 0x7E: NudgeSelectedNodesBy(0, -unit); break;
    case 0x33: DeleteSelectedNodes(); break;
    default:
      switch (c) {
        case 'a': case 'A': SelectAllNodes(); break;
        case 'b': case 'B': ToggleSelectedNodesByassUniform(); break;
        case 'd': case 'D': DeselectAllNodes(); break;
        case 'f': case 'F': ToggleSelectedNodesFlip(); break;
        case 'l': case 'L': AutoLayoutGraph(); break;
        case 'p': case 'P': PrintGraph(); break;
        case 'r': case 'R': SetAutoRouteConnections(!fAutoRouting); break;
        case 's': case 'S':
          // Needs a macro graph whose UI is open at present, so a password cannot be replaced
          // before access was given. The key counts as handled either way.
          if (fGraph->QueryIsMacro() && fGraph->AllowUI()) PromptForPassword(true);
          break;
        case 't': case 'T': ToggleSelectedNodesByass(); break;
        case 'x': case 'X': DumpGraph(); break;
        default: handled = false;
      }
  }
  // Balances the accumulate above on every path, including for an unhandled key.
  fOwner->FlushGraphicUpdates();
  return handled;
}

// ---- dumps

void VXOPlugInGraphWidget::PrintGraph() {
  // Writes the chain as C++ source: one parameter array per node, then a table that refers to the
  // arrays by the same node numbers. The stream stays open between calls, so a later print in the
  // same run goes on after the earlier one.
  if (fGraph == nullptr) return;
  FILE*& log = GraphLog();
  if (log == nullptr) log = KDXOpenUserFile("graphLog", false, kDumpWhat);
  if (log == nullptr) return;
  const int32_t count = fGraph->QueryNumberOfNodes();
  std::fprintf(log, "#include \"KDXConfiguredPluginChain.h\"\n");
  std::fprintf(log, "/* Graph Log nodes: %d*/\n", count);
  for (int32_t k = 0; k < count; ++k) {
    VXOPlugIn* plugin = fGraph->QueryNthNode(k)->QueryPlugin();
    std::fprintf(log, "static VXOPlugInParameter params%d[] = {\n", k);
    const int32_t params = plugin ? plugin->GetNumberOfParameters() : 0;
    for (int32_t i = 0; i < params; ++i) {
      // Zero-filled, with the last byte forced to zero, so a name left unset or filling the whole
      // buffer still ends.
      char name[256] = {};
      plugin->QueryNthParameterName(i, name, sizeof name);
      name[sizeof name - 1] = '\0';
      // The last value gets no comma. The parameter's name goes into a comment beside it.
      std::fprintf(log, i + 1 < params ? "\t%g,\t/* %s */\n" : "\t%g\t/* %s */\n", plugin->QueryNthParameterValue(i), name);
    }
    std::fprintf(log, "};\n\n");
  }
  std::fprintf(log, "KDXConfiguredPluginChain chain = {\n\t%d,\n", count);
  for (int32_t k = 0; k < count; ++k) {
    VXOPlugIn* plugin = fGraph->QueryNthNode(k)->QueryPlugin();
    VXOPlugInType* type = plugin ? plugin->QueryPlugInType() : nullptr;
    std::fprintf(log, "%s\t{ %s, %s, %d, params%d}", k > 0 ? ",\n" : "",
                 Quoted(type ? type->QueryManufacturerSignature() : 0).c_str(),
                 Quoted(type ? type->QueryPlugInTypeSignature() : 0).c_str(),
                 plugin ? plugin->GetNumberOfParameters() : 0, k);
  }
  std::fprintf(log, "\n};\n");
  // The stream is not closed, so flushing is what makes the text visible to a reader of the file.
  std::fflush(log);
}

void VXOPlugInGraphWidget::DumpGraph() {
  // Writes a listing for people to read, with names, type codes and port slots. The file is opened
  // and closed within each call, unlike the stream of PrintGraph.
  if (fGraph == nullptr) return;
  FILE* file = KDXOpenUserFile("GraphDump.log", false, kDumpWhat);
  if (file == nullptr) return;
  const int32_t count = fGraph->QueryNumberOfNodes();
  std::fprintf(file, "/* Graph Dump nodes: %d*/\n", count);
  VXOPlugInProcessingHost* host = fGraph->QueryPlugInProcessingHost();
  for (int32_t k = 0; k < count; ++k) {
    VXOPlugInNode* node = fGraph->QueryNthNode(k);
    VXOPlugIn* plugin = node->QueryPlugin();
    VXOPlugInType* type = plugin ? plugin->QueryPlugInType() : nullptr;
    char name[256] = {};
    if (plugin) plugin->QueryPlugInName(name, sizeof name);
    name[sizeof name - 1] = '\0';
    std::fprintf(file, "%s\n", std::string(75, '*').c_str());
    std::fprintf(file, "Plugin node %d - '%s' manu=%s sig=%s\n", k, name,
                 Quoted(type ? type->QueryManufacturerSignature() : 0).c_str(),
                 Quoted(type ? type->QueryPlugInTypeSignature() : 0).c_str());
    std::fprintf(file, "Input [%d] slots:", node->QueryNumInputs());
    for (int32_t i = 0; i < node->QueryNumInputs(); ++i) std::fprintf(file, "%d ", node->QueryNthInputSlot(i));
    std::fprintf(file, "\nOutput [%d] slots:", node->QueryNumOutputs());
    for (int32_t i = 0; i < node->QueryNumOutputs(); ++i) std::fprintf(file, "%d ", node->QueryNthOutputSlot(i));
    std::fprintf(file, "\n");
    // The processing host prints the instance data, so this part is left out when the graph has no
    // host or the node no plug-in.
    if (host != nullptr && plugin != nullptr) host->PrintInstanceData(file, plugin->QueryInstanceData());
  }
  std::fclose(file);
}
