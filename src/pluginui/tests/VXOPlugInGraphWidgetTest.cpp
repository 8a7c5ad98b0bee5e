// The graph editor on the widget bench: clicks, drags and keys injected
// through the window, the graph and its view attributes read back, and the
// pixels the editor drew.
#include "pluginui/VXOPlugInGraphWidget.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "PlugInUITestSupport.h"
#include "framework/KDXApplication.h"
#include "hosting/VXOPlugInGraph.h"
#include "hosting/VXOPlugInNode.h"
#include "hosting/VXOPlugInVirtualProcessingHost.h"
#include "mixer/KDXMixerPluginUI.h"
#include "pluginui/VXOPlugInWindow.h"
#include "widgets/tests/bench/WidgetBench.h"

using namespace vxo::test;

namespace {

// Zero-filled pin types shared by the inputs and the outputs. PinType hands out a pointer into
// this array, so neither pin count may exceed eight.
const VXOPlugInIOType kPins[8] = {};
// Separate bits of the classic Mac event modifiers word, so they can be or-ed together.
constexpr UInt16 kCommand = 0x0100, kShift = 0x0200, kOption = 0x0800, kControl = 0x1000;
// Key codes, passed as the first argument of Key. Letters go in the second argument with key code
// 0.
constexpr UInt8 kRight = 0x7C, kDown = 0x7D;

// Two parameters and the pins asked for.
class PinType : public uitest::TableType {
 public:
  // The last number of each Param is the value a new plug-in starts with. The dump test relies on
  // 1 and 2.5 for a node it never touches.
  PinType(VXOPlugInEnvironment* env, int32_t inputs, int32_t outputs)
      : TableType(env, {uitest::Param("Gain", 'gain', 0, 0, 10, 1), uitest::Param("Trim", 'trim', 0, 0, 10, 2.5)}) {
    fNumberOfInputs = inputs;
    fInputTypes = kPins;
    fNumberOfOutputs = outputs;
    fOutputTypes = kPins;
    fName = "Pins";
  }
  OSType QueryManufacturerSignature() override { return 'tEST'; }
};

// A virtual DSP whose loads the test sets.
class LoadedHost : public VXOPlugInVirtualProcessingHost {
 public:
  explicit LoadedHost(VXOPlugInEnvironment* env) : VXOPlugInVirtualProcessingHost(env) {}
  double QueryCodeLoad() override { return loads[0]; }
  double QueryNarrowMemoryLoad() override { return loads[1]; }
  double QueryWideMemoryLoad() override { return loads[2]; }
  double QueryExternalMemoryLoad() override { return loads[3]; }
  double QueryExternalLLMemoryLoad() override { return loads[4]; }
  // In order: code, narrow, wide, external and external LL memory. A load of -1 stands for a
  // resource the host does not have, and no bar is drawn for it.
  double loads[5] = {0, 0, 0, 0, 0};
};

// A file that cannot be opened gives an empty string, so a missing dump shows up as a failed
// comparison.
std::string Slurp(const std::string& path) {
  std::ifstream in(path);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

KDXPoint Middle(const KDXRect& r) { return KDXPoint((r.left + r.right) / 2, (r.top + r.bottom) / 2); }

struct GraphWidget : ::testing::Test {
  void SetUp() override {
    VXOInstallPlugInWindows();
    bench.DrawAll();
  }
  // Runs while the graph, the bench and the widget are still alive, which the loop needs to reach
  // the windows through the node attributes.
  void TearDown() override {
    for (int32_t k = 0; k < graph.QueryNumberOfNodes(); ++k) {
      VXONodeGraphViewAttribute* a = widget->GetNodeAttribute(graph.QueryNthNode(k));
      // A node may never have opened a window, or the test may have deleted it already.
      // IsValidObject covers both, so no window is deleted twice.
      if (VXOPlugInWindow::IsValidObject(a->fPlugInWindow)) delete a->fPlugInWindow;
    }
    DisposeSharedInspectorWindow();
    // These hooks are set through free functions and would outlast the fixture, so they are
    // emptied for the next test.
    VXOSetMixerPlugInUIServices(nullptr);
    VXOSetGenericUIMaker(nullptr);
  }
  // Makes a node of the given type, or of the fixture's type with one input and two outputs. The
  // first Attr call creates the view attribute at the widget's centre, the wanted centre replaces
  // it, and the draw follows before a test reads port rectangles or hotspots.
  VXOPlugInNode* Add(KDXPoint centre, PinType* t = nullptr) {
    VXOPlugInNode* node = graph.CreateNode((t ? t : &type)->CreateUninstantiatedPlugIn());
    Attr(node)->fCentre = centre;
    bench.DrawAll();
    return node;
  }
  VXONodeGraphViewAttribute* Attr(VXOPlugInNode* node) { return widget->GetNodeAttribute(node); }
  bool Selected(VXOPlugInNode* node) { return Attr(node)->fSelected; }
  // The connections as {source node number or -1, output, destination or -2, input}.
  std::vector<std::vector<int32_t>> Wires() {
    std::vector<std::vector<int32_t>> r;
    for (int32_t k = 0; k < graph.QueryNumberOfConnections(); ++k) {
      const auto* c = graph.QueryNthConnection(k);
      // Entries with a missing end are left out, so a position in the result need not be the
      // connection's index in the graph.
      if (c->src == nullptr || c->dst == nullptr) continue;
      auto index = [](VXOPlugInNode* n, int32_t pseudo) {
        // The static ports are ends that are not null but are no valid node either. They get the
        // pseudo number: -1 as a source, -2 as a destination.
        return VXOPlugInNode::IsValidObject(n) ? n->QueryNodeNumber() : pseudo;
      };
      r.push_back({index(c->src, -1), c->out, index(c->dst, -2), c->in});
    }
    return r;
  }
  // The widget's pixels as drawn in the buffer.
  std::vector<UInt32> Pixels() {
    // Goes row by row over the whole widget, 150,000 values. The loop limits must follow the size
    // given to the bench.
    std::vector<UInt32> p;
    for (SInt32 v = 0; v < 300; ++v)
      for (SInt32 h = 0; h < 500; ++h) p.push_back(bench.BackingPixel(h, v));
    return p;
  }
  // Presses, moves by way of the midpoint, moves to the end and releases there. From (200, 120) to
  // (233, 141) the midpoint is (216, 130). The closing wait keeps the next press from being paired
  // with this one as a double click.
  void Drag(KDXPoint from, KDXPoint to, UInt16 modifiers = 0) {
    bench.Run({Press(from, modifiers), MoveMouse(KDXPoint((from.h + to.h) / 2, (from.v + to.v) / 2), modifiers),
               MoveMouse(to, modifiers), ReleaseAt(to, modifiers), Wait(40)});
  }
  // The middle of the nth static input row, counted from 0. Row 1 lies one and a half row heights
  // below the column's top.
  KDXPoint StaticInputRow(long n) {
    return KDXPoint(25, widget->QueryInputColumnTop() + SInt32(n) * widget->QueryInputRowHeight() +
                            widget->QueryInputRowHeight() / 2);
  }
  KDXPoint StaticOutputRow(long n) {
    const KDXRect& out = widget->QueryOutputArea();
    return KDXPoint((out.left + out.right) / 2, widget->QueryOutputColumnTop() +
                                                      SInt32(n) * widget->QueryOutputRowHeight() +
                                                      widget->QueryOutputRowHeight() / 2);
  }

  // Members are built in this order and destroyed in reverse. The home and runtime folders are
  // therefore in place before the application starts and stay until it is gone, and the graph
  // outlives the bench.
  FreshHome home{"graphwidget"};
  RuntimeFolder runtime;
  std::unique_ptr<KDXApplication> app{
      new KDXApplication('vCon', 'cnsl', "VXO Console Prefs", "VXOConsole Preferences")};
  VXOPlugInEnvironment env;
  // Declared before the graph, so the type outlives the nodes made from it.
  PinType type{&env, 1, 2};
  VXOPlugInGraphBase graph{2, 2, 32};
  WidgetBench bench{500, 300};
  VXOPlugInGraphWidget* widget = new VXOPlugInGraphWidget(KDXRect(0, 0, 500, 300), "", &bench, &graph);
};

}  // namespace

TEST_F(GraphWidget, AFreshGraphAttributeKeepsTheWidgetsOrigin) {
  VXOGraphViewAttribute* a = widget->GetGraphAttribute();
  ASSERT_NE(a, nullptr);
  EXPECT_FALSE(a->fLaidOut);
  EXPECT_TRUE(a->fSecondFlag);
  // The widget hands out the very object stored on the graph under kKey, not a copy of it.
  EXPECT_EQ(graph.FindAttribute(VXOGraphViewAttribute::kKey), a);
  // A node without its attribute gets one at the widget's centre.
  VXOPlugInNode* node = graph.CreateNode(type.CreateUninstantiatedPlugIn());
  // The node was made without Add, so this Attr call is what creates its attribute. Half of 500 by
  // 300 gives (250, 150).
  EXPECT_EQ(Attr(node)->fCentre.h, 250);
  EXPECT_EQ(Attr(node)->fCentre.v, 150);
  EXPECT_EQ(Attr(node)->fHalfWidth, 50);
  EXPECT_NE(Attr(node)->QueryParameterHandler(), nullptr);
}

TEST_F(GraphWidget, LayoutAnchorsNodesInColumnsAndArrowsMoveThem) {
  VXOPlugInNode* nodes[3] = {Add({100, 100}), Add({200, 100}), Add({300, 100})};
  widget->AutoLayoutGraph();
  EXPECT_TRUE(widget->GetGraphAttribute()->fLaidOut);
  // Columns are 115 apart: 52, 167, 282.
  const SInt32 expected[3] = {52, 167, 282};
  for (int k = 0; k < 3; ++k) {
    VXONodeGraphViewAttribute* a = Attr(nodes[k]);
    EXPECT_TRUE(a->fAnchored);
    EXPECT_EQ(a->fAnchor.h, expected[k]);
    EXPECT_EQ(a->fAnchor.v, 200);
    // The anchor marks the top of the node, so the centre hangs half a height below it.
    EXPECT_EQ(a->fCentre.v, 200 + a->fHalfHeight);
    EXPECT_EQ(a->fHalfHeight % 5, 0);
  }
  // The half height always gains a grid step, even when already on it.
  bench.DrawAll();
  const SInt32 half = Attr(nodes[0])->fHalfHeight;
  EXPECT_GT(half, 0);

  // Arrows: 5 grid steps, 1 with Option; anchored nodes move too.
  bench.Click({250, 20});  // empty space: the focus, nothing selected
  // Selected by call rather than by a click, because even a click can shift a node onto the grid,
  // and the start at 52 must stay off it.
  widget->SelectNode(nodes[0], true);
  const KDXPoint start = Attr(nodes[0])->fCentre;
  bench.Run({Key(kRight), Wait(2), Key(kRight, 0, kOption), Wait(2), Key(kDown), Wait(2)});
  // Worked through: 52 + 25 + 5 - 2 = 80, which is on the grid of 5.
  EXPECT_EQ(Attr(nodes[0])->fCentre.h, start.h + 25 + 5 - 2);  // 52 snaps to 50 on the way
  EXPECT_EQ(Attr(nodes[0])->fCentre.v % 5, 0);
  // Moving a node by key releases it from its anchor; the next layout anchors it again.
  EXPECT_FALSE(Attr(nodes[0])->fAnchored);
  EXPECT_EQ(Attr(nodes[1])->fCentre.h, 167);  // not selected: still where it hung

  // A widget narrower than one pitch lays out one column.
  widget->SetWidgetBounds(KDXRect(0, 0, 110, 300));
  widget->AutoLayoutGraph();
  for (int k = 0; k < 3; ++k) {
    EXPECT_EQ(Attr(nodes[k])->fAnchor.h, 52);
    EXPECT_EQ(Attr(nodes[k])->fAnchor.v, 200 + 60 * k);
  }
}

TEST_F(GraphWidget, ClicksSelectByModifiers) {
  VXOPlugInNode* a = Add({150, 100});
  VXOPlugInNode* b = Add({300, 100});
  struct Step {
    VXOPlugInNode* node;
    UInt16 modifiers;
    bool a, b;
  } steps[] = {
      {a, 0, true, false},         // a plain click selects only it
      {b, kShift, true, true},     // Shift adds
      {a, kCommand, false, true},  // Command toggles that one
      {a, kCommand, true, true},
      {b, 0, false, true},
  };
  // The steps build on each other: each row expects the state that the earlier clicks left behind,
  // so they cannot be reordered on their own.
  for (const Step& s : steps) {
    bench.Click(Attr(s.node)->fCentre, s.modifiers);
    bench.Run({Wait(40)});  // no double clicks
    EXPECT_EQ(Selected(a), s.a);
    EXPECT_EQ(Selected(b), s.b);
  }
  // 'a' and 'd' select and deselect all.
  bench.Run({Key(0, 'a'), Wait(2)});
  EXPECT_TRUE(Selected(a) && Selected(b));
  bench.Run({Key(0, 'd'), Wait(2)});
  EXPECT_FALSE(Selected(a) || Selected(b));
}

TEST_F(GraphWidget, DoubleClickWithinFourPixelsOpensTheWindow) {
  VXOPlugInNode* node = Add({200, 120});
  const KDXPoint c = Attr(node)->fCentre;
  // 5 pixels off: two single clicks.
  bench.Run({Press(c), ReleaseAt(c), Wait(3), Press({c.h + 5, c.v}), ReleaseAt({c.h + 5, c.v}), Wait(40)});
  EXPECT_FALSE(VXOPlugInWindow::IsValidObject(Attr(node)->fPlugInWindow));
  // Four pixels off on both axes is about 5.7 in a straight line, yet it counts, while 5 on one
  // axis does not. The tolerance is thus per axis. The short wait of 3 keeps both presses within
  // the double-click time.
  bench.Run({Press(c), ReleaseAt(c), Wait(3), Press({c.h + 4, c.v - 4}), ReleaseAt({c.h + 4, c.v - 4}), Wait(2)});
  auto* window = Attr(node)->fPlugInWindow;
  ASSERT_TRUE(VXOPlugInWindow::IsValidObject(window));
  EXPECT_TRUE(window->IsVisible());
  EXPECT_FALSE(window->QueryPluginIsMixerHosted());
  // A window that went is not shown again but made anew (the new one may
  // lie where the old one did, so it is told by being live and shown).
  delete window;
  ASSERT_FALSE(VXOPlugInWindow::IsValidObject(Attr(node)->fPlugInWindow));
  // The leading wait separates these clicks from the earlier double click, so exactly one new pair
  // is seen.
  bench.Run({Wait(40), Press(c), ReleaseAt(c), Wait(3), Press(c), ReleaseAt(c), Wait(2)});
  ASSERT_TRUE(VXOPlugInWindow::IsValidObject(Attr(node)->fPlugInWindow));
  EXPECT_TRUE(Attr(node)->fPlugInWindow->IsVisible());
}

TEST_F(GraphWidget, ASmallDragIsAClickAndALargeOneMovesTheNodeOnTheGrid) {
  VXOPlugInNode* node = Add({200, 120});
  widget->SetEnableAutoInspect(true);
  const KDXPoint c = Attr(node)->fCentre;
  // Stays within the four pixels per axis, so the release is treated as a click.
  Drag(c, {c.h + 4, c.v - 4});
  EXPECT_EQ(widget->QueryInspectedNode(), node);  // a click: auto inspect applies
  EXPECT_NE(QueryCurrentSharedInspectorUI(), nullptr);
  Drag(c, {c.h + 4, c.v - 4});
  EXPECT_EQ(widget->QueryInspectedNode(), nullptr);  // the same node again empties it

  // Even a click's drag follows the mouse on the grid: start from where it is.
  const KDXPoint s = Attr(node)->fCentre;
  Drag(s, {s.h + 33, s.v + 21});
  // Adding 2 before the integer division rounds to the nearest multiple of 5. Starting from (200,
  // 120), 233 becomes 235 and 141 becomes 140.
  EXPECT_EQ(Attr(node)->fCentre.h, 5 * ((s.h + 33 + 2) / 5));
  EXPECT_EQ(Attr(node)->fCentre.v, 5 * ((s.v + 21 + 2) / 5));
  EXPECT_EQ(widget->QueryInspectedNode(), nullptr);  // a move inspects nothing
  EXPECT_FALSE(Attr(node)->fDragging);
}

TEST_F(GraphWidget, WiresConnectSourcesToDestinationsOnly) {
  VXOPlugInNode* node = Add({250, 150});
  const auto* a = Attr(node);
  const KDXPoint input = Middle(a->fInputRects[0]);
  const KDXPoint output1 = Middle(a->fOutputRects[1]);
  // Four pixels under the top edge, on the centre line: a spot on the node's body instead of on a
  // port.
  const KDXPoint body(a->fCentre.h, a->QueryRect().top + 4);

  // Dropped on empty space, a body or a port of the wrong direction: no
  // connection, and the rubber band is gone.
  const std::vector<UInt32> before = Pixels();
  // The drag starts at a static input, which is a source for the graph. Output 1 and static input
  // 1 are sources too, so they must refuse it. Comparing every pixel also shows that the node was
  // neither selected nor moved.
  for (KDXPoint drop : {KDXPoint(400, 40), body, output1, StaticInputRow(1)}) {
    Drag(StaticInputRow(0), drop);
    EXPECT_TRUE(Wires().empty());
    EXPECT_EQ(Pixels(), before);
  }
  Drag(StaticInputRow(0), input);
  Drag(output1, StaticOutputRow(1));
  // Read as static input 0 into input 0 of node 0, then output 1 of node 0 into static output 1.
  EXPECT_EQ(Wires(), (std::vector<std::vector<int32_t>>{{-1, 0, 0, 0}, {0, 1, -2, 1}}));

  // From a destination back to a source.
  Drag(StaticOutputRow(0), Middle(Attr(node)->fOutputRects[0]));
  // A wire drawn backwards is still stored source first: the last check of this test lists it as
  // {0, 0, -2, 0}.
  EXPECT_EQ(Wires().size(), 3u);

  // Wire colours by the source output: static input 0 green, output 1 red.
  bench.DrawAll();
  const KDXPoint in0 = widget->GetNthInputHotspot(0);
  // Four pixels to the right of the hotspot the wire is still on its first level stretch, clear of
  // the port itself.
  EXPECT_EQ(bench.BackingPixel(in0.h + 4, in0.v), 0x00FF00u);
  const KDXPoint out1 = Attr(node)->fOutputHotspots[1];
  EXPECT_EQ(bench.BackingPixel(out1.h + 4, out1.v), 0xFF0000u);

  // Control-click on an input disconnects it; on an output nothing.
  bench.Click(Middle(Attr(node)->fOutputRects[1]), kControl);
  bench.Run({Wait(40)});
  EXPECT_EQ(Wires().size(), 3u);
  bench.Click(input, kControl);
  bench.Run({Wait(40)});
  // Only the wire into the input is gone; the other two keep their order.
  EXPECT_EQ(Wires(), (std::vector<std::vector<int32_t>>{{0, 1, -2, 1}, {0, 0, -2, 0}}));
}

TEST_F(GraphWidget, WireRoutes) {
  // Backwards: out 10 right, in 10 from the left; flipped destinations are
  // entered from the right.
  VXOPlugInNode* right = Add({400, 80});
  VXOPlugInNode* left = Add({150, 200});
  // The source stands to the right of its destination, which forces the backward route.
  graph.Connect(right, 0, left, 0);
  graph.Connect(0, right, 0);
  Attr(right)->fFlipped = true;
  // The flip was set directly on the attribute, so the hotspots are read only after a fresh draw.
  bench.DrawAll();
  const KDXPoint from = Attr(right)->fOutputHotspots[0];
  const KDXPoint to = Attr(left)->fInputHotspots[0];
  // The flipped source leaves to the left.
  EXPECT_EQ(bench.BackingPixel(from.h - 5, from.v), 0x00FF00u);
  // Ten pixels left of the input and about halfway between the two heights: on the wire's vertical
  // run, not on its level ends.
  EXPECT_EQ(bench.BackingPixel(to.h - 10, (from.v + to.v) / 2 + 4), 0x00FF00u);
  const KDXPoint entry = Attr(right)->fInputHotspots[0];
  // The same offset on the other side: a flipped node's input is reached from the right, and 3
  // pixels lower the probe meets the vertical run.
  EXPECT_EQ(bench.BackingPixel(entry.h + 10, entry.v + 3), 0x00FF00u);
}

TEST_F(GraphWidget, LoadBars) {
  struct Case {
    SInt32 bar;
    double load;
    SInt32 widget, expected;
  } cases[] = {{42, 0.5, 500, 21}, {42, 1.5, 500, 63}, {42, NAN, 500, 0}, {42, 1e300, 500, 500}, {42, -3, 500, 0},
               {42, -1, 500, 0}};
  // The width is the bar times the load, held between 0 and the widget's width: 42 * 1.5 = 63 may
  // pass the bar's end, but 1e300 stops at 500. NaN and huge values must be settled before the
  // conversion to an integer, which is undefined for them in C++.
  for (const Case& c : cases) EXPECT_EQ(VXOPlugInGraphWidget::LoadWidth(c.bar, c.load, c.widget), c.expected) << c.load;

  LoadedHost host(&env);
  host.loads[0] = 0.95;
  host.loads[1] = 0.5;
  host.loads[2] = 0.25;
  host.loads[3] = host.loads[4] = -1.0;
  widget->SetGraph(host.QueryGraph());
  bench.DrawAll();
  const KDXRect& out = widget->QueryOutputArea();
  // The top of the block of bars, centred in the space under the output column. It counts three
  // bars of 17 pixels, as the two absent resources take no room.
  const SInt32 t = out.bottom + (300 - out.bottom - 17 * 3) / 2;
  auto probe = [&](int k, SInt32 dh) { return bench.BackingPixel(out.left + 4 + dh, t + 13 + 17 * k); };
  EXPECT_EQ(probe(0, 2), 0xFF0000u);  // above 0.9: red
  EXPECT_EQ(probe(1, 2), 0x00FF00u);
  EXPECT_EQ(probe(1, 40), 0x000000u);  // beyond half: the black bar
  EXPECT_EQ(probe(2, 8), 0x00FF00u);
  EXPECT_NE(probe(3, 2), 0x000000u);  // no resource: nothing drawn
  // The local host and its graph die at the end of this test, before the widget does, so the
  // widget must go back to the fixture's graph. The checks above are EXPECTs, which do not return
  // early and skip this line.
  widget->SetGraph(&graph);
}

TEST_F(GraphWidget, DumpsGoToTheUserFolder) {
  VXOPlugInNode* a = Add({150, 100});
  Add({300, 100});
  a->QueryPlugin()->SetParameter(0, 3.5);
  // A click on empty space gives the widget the keyboard focus without selecting a node, so the
  // keys below reach it.
  bench.Click({250, 20});
  // 'p' writes the plug-in chain to the log and 'x' the dump. 'x' is pressed twice to show that
  // the second dump replaces the first.
  bench.Run({Key(0, 'p'), Wait(2), Key(0, 'x'), Wait(2), Key(0, 'x'), Wait(2)});
  const std::string chain =
      "#include \"KDXConfiguredPluginChain.h\"\n"
      "/* Graph Log nodes: 2*/\n"
      "static VXOPlugInParameter params0[] = {\n"
      "\t3.5,\t/* Gain */\n"
      "\t2.5\t/* Trim */\n"
      "};\n\n"
      "static VXOPlugInParameter params1[] = {\n"
      "\t1,\t/* Gain */\n"
      "\t2.5\t/* Trim */\n"
      "};\n\n"
      "KDXConfiguredPluginChain chain = {\n\t2,\n"
      "\t{ 'tEST', 'tTab', 2, params0},\n"
      "\t{ 'tEST', 'tTab', 2, params1}\n"
      "};\n";
  EXPECT_EQ(Slurp(VXOGraphLogPath()), chain);
  EXPECT_EQ(VXOGraphLogPath(), runtime.Path() + "/dsp_doc/graphLog");
  bench.Run({Key(0, 'p'), Wait(2)});
  EXPECT_EQ(Slurp(VXOGraphLogPath()), chain + chain);  // appended
  const std::string dump = Slurp(VXOGraphDumpPath());
  // rfind with position 0 can match only at the start, so this checks how the dump begins.
  EXPECT_EQ(dump.rfind("/* Graph Dump nodes: 2*/\n" + std::string(75, '*') + "\nPlugin node 0 - 'Pins' manu='tEST' sig='tTab'\n", 0),
            0u)
      << dump;
  // The first and the last header being at the same place means there is just one.
  EXPECT_EQ(dump.find("/* Graph Dump"), dump.rfind("/* Graph Dump"));  // written anew
  EXPECT_NE(dump.find("Input [1] slots:"), std::string::npos);
}

// ---- graph presets

#include "framework/KDXScriptedAnswers.h"
#include "platform/carbon/Dialogs.h"
#include "hosting/VXOGraphViewAttributes.h"
#include "platform/carbon/Resources.h"
#include "plugins/VXONonlinear.h"
#include "pluginui/VXOPlugInGraphWidgetHost.h"
#include "framework/KDXMenu.h"

namespace {

struct GraphPresets : ::testing::Test {
  void SetUp() override {
    // The static makes the resource file open once per process, and a failure then fails each test
    // of the fixture. VXO_SOURCE_ROOT must be set, as a std::string cannot be built from null.
    static const bool opened = [] {
      const std::string resources = std::string(std::getenv("VXO_SOURCE_ROOT")) + "/resources/";
      return vxo::OpenResourceFile((resources + "Alerts.rsrc.txt").c_str()) >= 0;
    }();
    ASSERT_TRUE(opened);
    // Recalling a graph needs these factories, found by name, to make its attributes again. The
    // lookup is global and is therefore reset in TearDown.
    QVSetAttributeFactoryLookup(Lookup);
    // The environment gets a bare pointer; the fixture keeps ownership of the group.
    env.RegisterPlugInTypeGroup(volume.get());
    // The scripted answers and the list of opened alerts are shared between tests, so both start
    // empty here.
    vxo::answers::Clear();
    vxo::answers::ClearOpenings();
  }
  void TearDown() override { QVSetAttributeFactoryLookup(nullptr); }
  static QVAttributeFactoryProc Lookup(const char* name) {
    if (std::string(name) == "VXONodeGraphViewAttributeFactory") return VXONodeGraphViewAttributeFactory;
    if (std::string(name) == "VXOGraphViewAttributeFactory") return VXOGraphViewAttributeFactory;
    if (std::string(name) == "VXOPlugInNodeSelectedPresetAttributeFactory")
      return VXOPlugInNodeSelectedPresetAttributeFactory;
    return nullptr;
  }
  // 'VLi1' from static input 0 to static output 0, its tile at (123, 77).
  void Build() {
    VXOPlugInType* type = env.QueryNthPlugInType(0);
    VXOPlugInNode* node = graph->CreateNode(type->CreateUninstantiatedPlugIn());
    // A failed ASSERT leaves only Build, not the test that called it.
    ASSERT_EQ(node->Instantiate(), 0);
    graph->Connect(0, node, 0);
    graph->Connect(node, 0, 0);
    // (123, 77) is off the grid and is not a widget's centre from these tests, so a position that
    // was snapped or made afresh would be noticed.
    node->AddAttribute(VXONodeGraphViewAttribute::kKey, new VXONodeGraphViewAttribute(KDXPoint(123, 77), 1, 1));
  }
  static void PutBE32(KDXParamBlock& b, size_t at, UInt32 v) {
    // Most significant byte first: 0x01020304 is stored as 1, 2, 3, 4.
    for (int i = 0; i < 4; ++i) b[at + size_t(i)] = UInt8(v >> (24 - 8 * i));
  }
  std::unique_ptr<KDXApplication> app{
      new KDXApplication('vCon', 'cnsl', "VXO Console Prefs", "VXOConsole Preferences")};
  VXOPlugInEnvironment env;
  std::unique_ptr<VXOPlugInTypeGroup> volume{VXOVolumeFactory(&env)};
  VXOPlugInVirtualProcessingHost host{&env};
  VXOPlugInGraph* graph = host.QueryGraph();
  VXOPlugInGraphParameterHandler handler{graph, nullptr};
};

}  // namespace

TEST_F(GraphPresets, ABlockIsAHeaderAndTheGraphStream) {
  Build();
  const KDXParamBlock block = handler.GetBlock();
  ASSERT_GT(block.size(), 16u);
  // The header is four big-endian words: total size with the header included, version 0, the kind
  // 'grph' and a zero. The graph stream starts at byte 16.
  EXPECT_EQ(vxo::LoadBE32(&block[0]), block.size());
  EXPECT_EQ(vxo::LoadBE32(&block[4]), 0u);
  EXPECT_EQ(vxo::LoadBE32(&block[8]), 'grph');
  EXPECT_EQ(vxo::LoadBE32(&block[12]), 0u);
  QVMemoryStream s(0);
  graph->WriteTo(s);
  auto* bytes = static_cast<UInt8*>(s.GetBuffer(false));
  // Writing the unchanged graph again must give the same bytes, so the stream may not hold
  // anything that varies between two writes.
  EXPECT_EQ(KDXParamBlock(block.begin() + 16, block.end()), KDXParamBlock(bytes, bytes + s.GetStreamLength()));

  // Recalled on a cleared graph: node, wires and position come back.
  graph->ClearGraph();
  ASSERT_EQ(graph->QueryNumberOfNodes(), 0);
  handler.SetBlock(block.data(), block.size());
  ASSERT_EQ(graph->QueryNumberOfNodes(), 1);
  VXOPlugInNode* node = graph->QueryNthNode(0);
  auto* a = dynamic_cast<VXONodeGraphViewAttribute*>(node->FindAttribute(VXONodeGraphViewAttribute::kKey));
  ASSERT_NE(a, nullptr);
  EXPECT_EQ(a->fCentre.h, 123);
  EXPECT_EQ(a->fCentre.v, 77);
  EXPECT_EQ(graph->QueryNumberOfConnections(), 2);
  EXPECT_TRUE(handler.CompareBlock(block.data(), block.size()));
  // The factory block is an empty graph.
  const KDXParamBlock factory = handler.GetFactoryBlock();
  handler.SetBlock(factory.data(), factory.size());
  EXPECT_EQ(graph->QueryNumberOfNodes(), 0);
}

TEST_F(GraphPresets, BlocksThatDoNotFitAreIgnored) {
  Build();
  const KDXParamBlock good = handler.GetBlock();
  // Starting from an empty graph, a block that was wrongly accepted would show up as a node.
  graph->ClearGraph();
  struct Case {
    const char* what;
    KDXParamBlock block;
  };
  std::vector<Case> cases;
  KDXParamBlock v1 = good;
  v1[5] = 1;
  cases.push_back({"version 1", v1});
  KDXParamBlock magic = good;
  magic[8] = 'x';
  cases.push_back({"another kind", magic});
  KDXParamBlock big = good;
  // Claims one byte more than is passed in.
  PutBE32(big, 0, UInt32(good.size() + 1));
  cases.push_back({"size beyond the bytes", big});
  KDXParamBlock small = good;
  // 15 is one less than the 16-byte header alone.
  PutBE32(small, 0, 15);
  cases.push_back({"size below the header", small});
  // 12 bytes end before the header's fourth word, so the length has to be checked before the
  // fields are read.
  cases.push_back({"cut header", KDXParamBlock(good.begin(), good.begin() + 12)});
  for (const Case& c : cases) {
    handler.SetBlock(c.block.data(), c.block.size());
    EXPECT_EQ(graph->QueryNumberOfNodes(), 0) << c.what;
  }
  // Blocks refused for their header are dropped silently; only a failed rebuild of the graph opens
  // an alert.
  EXPECT_TRUE(vxo::answers::Openings().empty());
}

TEST_F(GraphPresets, AFailedRebuildIsToldAndLeavesTheGraphEmpty) {
  Build();
  KDXParamBlock block = handler.GetBlock();
  // The stream cut inside its node: a malformed graph.
  block.resize(block.size() - 20);
  // The size is corrected to the shortened length. Otherwise the header check would refuse the
  // block quietly and the stream would never be read.
  PutBE32(block, 0, UInt32(block.size()));
  graph->ClearGraph();
  // The answer has to be queued before SetBlock, because the alert opens inside that call.
  ASSERT_TRUE(KDXPushScriptedAnswer("item 1"));
  handler.SetBlock(block.data(), block.size());
  EXPECT_EQ(graph->QueryNumberOfNodes(), 0);
  bool told = false;
  for (const std::string& line : vxo::answers::Openings())
    told |= line.find("Could not load the graph preset.") != std::string::npos;
  EXPECT_TRUE(told) << testing::PrintToString(vxo::answers::Openings());
}


TEST(GraphPageMenus, WithoutBoxesTheDSPMenuIsTheVirtualDSPAlone) {
  KDXMenu menu(0, 0);
  EXPECT_EQ(VXOPlugInGraphWidgetHost::sDSPMenuBuildHelper(&menu, nullptr), 1);
  // Menu items are counted from 1, so the only item is number 1 below.
  ASSERT_EQ(menu.GetNumberOfItems(), 1);
  KDXString text;
  menu.GetItem(1, text);
  EXPECT_STREQ(text.GetStorage(), "Virtual DSP");
  EXPECT_EQ(menu.GetItemRefCon(1), VXOPlugInGraphWidgetHost::kVirtualDSPReference);
}

TEST_F(GraphWidget, WithoutAutoRoutingAWireIsTheAntiAliasedLine) {
  VXOPlugInNode* a = Add({150, 100});
  VXOPlugInNode* b = Add({400, 160});
  graph.Connect(a, 0, b, 0);
  widget->SetAutoRouteConnections(false);
  // Drawn again after the connection and the routing change, so that the hotspots and the snapshot
  // show the straight line.
  bench.DrawAll();
  const KDXPoint from = Attr(a)->fOutputHotspots[0];
  const KDXPoint to = Attr(b)->fInputHotspots[0];
  const std::string png = bench.Snapshot("line");
  ASSERT_FALSE(png.empty());
  std::string out;
  // The script gets the picture, both ends of the line and a span of columns from 2 pixels past
  // the first node to 4 short of the second, which keeps the nodes' own pixels out.
  const std::vector<std::string> args = {png,
                                         std::to_string(from.h),
                                         std::to_string(from.v),
                                         std::to_string(to.h),
                                         std::to_string(to.v),
                                         std::to_string(Attr(a)->QueryRect().right + 2),
                                         std::to_string(Attr(b)->QueryRect().left - 4)};
  // The script passes with exit code 0; its output is shown when it fails.
  EXPECT_EQ(bench.RunCheck("src/pluginui/tests/graph_line_check.py", args, &out), 0) << out;
}
