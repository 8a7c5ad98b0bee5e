/*
 * Keeps a macro's outer wiring in step with the graph that hosts it. Construction and clearing
 * both end up in ClearGraph, which settles the bypass node before any source or destination is
 * wired through it. SetMacroSource and SetMacroDestination record the outside endpoints, connect
 * them to the bypass node and then redo the inner connections that depend on them. The hosting
 * graph owns the bypass node and may delete it first, so the clearing and destruction paths test
 * the pointer before using it.
 */
#include "hosting/VXOPlugInGraphMacro.h"

#include <algorithm>

#include "framework/KDXDebug.h"
#include "framework/QVStream.h"
#include "hosting/VXOPlugIn.h"
#include "hosting/VXOPlugInEnvironment.h"
#include "hosting/VXOPlugInType.h"

namespace {
using Guard = std::lock_guard<std::recursive_mutex>;
constexpr OSType kBypassManufacturer = 'QVZ ';
}  // namespace

VXOPlugInGraphMacro::VXOPlugInGraphMacro(int32_t staticInputs, int32_t staticOutputs, int32_t dynamicSlots,
                                         VXOPlugInGraphBase* hostingGraph)
    : VXOPlugInGraphBase(staticInputs, staticOutputs, dynamicSlots) {
  // Has to be set before ClearGraph, which builds the bypass node only when there is a hosting
  // graph. The two tables likewise get their full length before anything is connected.
  mHostingGraph = hostingGraph;
  mSubGraphSources.assign(size_t(fNumStaticInputSlots), NodeSourceTuple());
  mSubGraphDestinations.assign(size_t(fNumStaticOutputSlots), NodeDestinationTuple());
  SetLocked(true);
  ClearGraph();
  ConnectThrough();
  if (fGraphLocked > 0) SetLocked(false);
  SetIsBypassed(false);
}

VXOPlugInGraphMacro::~VXOPlugInGraphMacro() {
  Guard guard(fMutex);
  // The clear without building a bypass node only to remove it again.
  VXOPlugInGraphBase::ClearGraph();
  // If the hosting graph has already deleted the node, there is nothing left to remove.
  if (mBypassNode != nullptr && VXOPlugInNode::IsValidObject(mBypassNode)) {
    if (VXOPlugInGraphBase* graph = mBypassNode->QueryGraph()) graph->RemoveNode(mBypassNode);
  }
  mBypassNode = nullptr;
}

void VXOPlugInGraphMacro::ConnectThrough() {
  const int32_t I = fNumStaticInputSlots;
  if (I == 0) return;
  // With 2 inputs and 4 outputs, outputs 0 to 3 are fed from inputs 0, 1, 1 and 1.
  for (int32_t j = 0; j < fNumStaticOutputSlots; ++j) Connect(j < I ? j : I - 1, j);
}

int32_t VXOPlugInGraphMacro::QueryBypassSourceInput(int32_t i) const {
  // The switch's inputs 0 .. O-1 take the macro's outputs and O .. 2O-1 the
  // sources that pass when bypassed, one per output: source i lands beside
  // output i. A source with no output of its own is not on the switch.
  if (i < 0 || i >= fNumStaticInputSlots || i >= fNumStaticOutputSlots) return -1;
  // With 2 inputs and 2 outputs, source 1 goes to input 3 of the switch, beside output 1 on input
  // 1.
  return fNumStaticOutputSlots + i;
}

void VXOPlugInGraphMacro::SetMacroSource(int32_t i, const NodeSourceTuple& source) {
  if (i < 0 || i >= fNumStaticInputSlots) return;
  Guard guard(fMutex);
  mSubGraphSources[size_t(i)] = source;
  if (mHostingGraph != nullptr && mBypassNode != nullptr) {
    // Bypassed, each output carries what ConnectThrough gives it: input j,
    // or the last input for the outputs beyond the inputs.
    const int32_t I = fNumStaticInputSlots;
    const int32_t O = fNumStaticOutputSlots;
    // One source may feed several switch inputs: with 1 input and 2 outputs, source 0 is connected
    // to inputs 2 and 3.
    for (int32_t j = 0; j < O; ++j)
      if ((j < I ? j : I - 1) == i) mHostingGraph->Connect(source, NodeDestinationTuple(mBypassNode, O + j));
  }
  // Inner connections from this input were made with the previous source, so each is connected
  // again by its index.
  for (size_t k = 0; k < fConnections.size(); ++k)
    if (fConnections[k].src == kVXOPlugInNodeInputPseudoNode && fConnections[k].out == i) DoReconnect(int32_t(k));
}

void VXOPlugInGraphMacro::SetMacroDestination(int32_t j, const NodeDestinationTuple& destination) {
  if (j < 0 || j >= fNumStaticOutputSlots) return;
  Guard guard(fMutex);
  mSubGraphDestinations[size_t(j)] = destination;
  if (mHostingGraph != nullptr && mBypassNode != nullptr)
    mHostingGraph->Connect(NodeSourceTuple(mBypassNode, j), destination);
  for (size_t k = 0; k < fConnections.size(); ++k)
    if (fConnections[k].dst == kVXOPlugInNodeOutputPseudoNode && fConnections[k].in == j) DoReconnect(int32_t(k));
}

void VXOPlugInGraphMacro::QueryMacroOutputSource(int32_t j, NodeSourceTuple& source) {
  if (mBypassNode != nullptr) {
    source = NodeSourceTuple(mBypassNode, j);
    return;
  }
  if (j < 0 || j >= fNumStaticOutputSlots) return;
  const int32_t slot = fOutputRoute[size_t(j)];
  if (slot == fAlwaysZeroSlot) return;
  const NodeSourceTuple writer = QuerySlotSource(slot);
  if (IsNodeEndpoint(writer.node)) {
    VXOPlugInNode* underlying = writer.node->QueryUnderlyingNode();
    // Gives the node in the hosting graph rather than the macro's own, since only the former can
    // be wired there; without an underlying node the writer itself has to do.
    source = NodeSourceTuple(underlying != nullptr ? underlying->QueryBaseUnderlyingNode() : writer.node, writer.chan);
  } else if (writer.node == kVXOPlugInNodeInputPseudoNode && writer.chan >= 0 &&
             size_t(writer.chan) < mSubGraphSources.size()) {
    source = mSubGraphSources[size_t(writer.chan)];
  } else {
    source = NodeSourceTuple();
  }
}

void VXOPlugInGraphMacro::DropStaleBypassNode() {
  if (mBypassNode == nullptr) return;
  // A hosting graph cleared or destroyed has taken the node with it.
  if (!VXOPlugInNode::IsValidObject(mBypassNode)) {
    mBypassNode = nullptr;
    return;
  }
  VXOPlugInGraphBase* graph = mBypassNode->QueryGraph();
  if (graph == mHostingGraph) return;
  if (graph != nullptr)
    graph->RemoveNode(mBypassNode);
  else
    dprintf_level(0, "VXOPlugInGraphMacro[%p]: Error trying to remove bypass node %p -- no graph!!\n",
                  static_cast<void*>(this), static_cast<void*>(mBypassNode));
  mBypassNode = nullptr;
}

// The order matters: the base clear may leave a node of an earlier hosting graph, which must go
// before a new one can be built, and a new switch must exist before the bypass state is applied to
// it. The changes are gathered and flushed once at the end.
void VXOPlugInGraphMacro::ClearGraph() {
  Guard guard(fMutex);
  AccumulateChanges();
  VXOPlugInGraphBase::ClearGraph();
  DropStaleBypassNode();
  if (mBypassNode == nullptr) BuildBypassNode();
  SetIsBypassed(mBypassed != 0);
  FlushChanges();
}

void VXOPlugInGraphMacro::BuildBypassNode() {
  if (mBypassNode != nullptr || mHostingGraph == nullptr) return;
  const int32_t O = fNumStaticOutputSlots;
  if (O < 1 || O > 8) return;
  VXOPlugInEnvironment* environment = QueryTypeEnvironment();
  // Adding O to the constant raises its last character: 'abi0' + 2 is 'abi2'. The limit of 8 above
  // keeps that character a digit.
  const OSType signature = OSType('abi0' + O);
  VXOPlugInType* type = environment != nullptr ? environment->FindPlugInType(kBypassManufacturer, signature) : nullptr;
  VXOPlugIn* plugin = type != nullptr ? type->CreateUninstantiatedPlugIn() : nullptr;
  if (plugin == nullptr) return;
  mHostingGraph->DoInstantiation(type, plugin);  // a switch that runs nowhere still keeps the wiring
  mBypassNode = mHostingGraph->CreateNode(plugin);
}

// Must stay readable by ReadStream: no nodes, O connection records, then the extension with bypass
// and password at 0. For 1 input and 2 outputs the records are (-1, 0, -2, 0) and (-1, 0, -2, 1),
// the same wiring ConnectThrough makes.
void VXOPlugInGraphMacro::WriteEmptyTo(QVStream& stream) {
  const int32_t I = fNumStaticInputSlots;
  const int32_t O = fNumStaticOutputSlots;
  stream.WriteAtomBig(SInt32(0));
  stream.WriteAtomBig(SInt32(O));
  for (int32_t j = 0; j < O; ++j) {
    stream.WriteAtomBig(SInt32(-1));
    stream.WriteAtomBig(SInt32(j < I ? j : I - 1));
    stream.WriteAtomBig(SInt32(-2));
    stream.WriteAtomBig(SInt32(j));
  }
  stream.WriteAtomBig(UInt32('gExt'));
  stream.WriteAtomBig(SInt32(1));
  stream.WriteAtomBig(SInt32(0));
  stream.WriteAtomBig(SInt32(0));
}

VXOPlugInProcessingHost* VXOPlugInGraphMacro::QueryPlugInProcessingHost() {
  return mHostingGraph != nullptr ? mHostingGraph->QueryPlugInProcessingHost() : nullptr;
}

extern "C" VXOPlugInGraphMacro* VXOPlugInGraphMacro_Factory() { return new VXOPlugInGraphMacro(0, 0, 0, nullptr); }
