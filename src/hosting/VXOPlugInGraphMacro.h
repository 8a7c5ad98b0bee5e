// VXOPlugInGraphMacro, a plug-in graph with its own static inputs and
// outputs that lives inside another graph, its hosting graph. It runs
// nothing itself: each of its nodes has an underlying node in the hosting
// graph that runs the plug-in, every inner connection is repeated there,
// its static inputs and outputs map to outside sources and destinations,
// and an A/B switch in the hosting graph (the bypass node) sits between its
// outputs and their destinations. Without hosting graph it is a model only
// (nothing instantiates, no bypass node). Main thread; an inner edit holds
// the macro's mutex, then the hosting graph's.
#pragma once

#include <cstdint>

#include "hosting/VXOPlugInGraph.h"

class VXOPlugInGraphMacro : public VXOPlugInGraphBase {
 public:
  // Locked while it is built: clear (the bypass node), then each output
  // fed from input j (the last input for j beyond the inputs), not bypassed.
  VXOPlugInGraphMacro(int32_t staticInputs, int32_t staticOutputs, int32_t dynamicSlots,
                      VXOPlugInGraphBase* hostingGraph);
  // The nodes leave the hosting graph, and so does the bypass node.
  ~VXOPlugInGraphMacro() override;

  // Static input j to static output j, every further output from the last
  // input; nothing without inputs.
  void ConnectThrough();
  // The outside source of static input i / destination of static output j,
  // wired through the bypass node and into every inner record that uses it.
  // Indices outside the inputs or outputs are ignored; the old outside
  // endpoint is not disconnected.
  void SetMacroSource(int32_t i, const NodeSourceTuple& source);
  void SetMacroDestination(int32_t j, const NodeDestinationTuple& destination);
  // The hosting-graph source that carries output j: (bypass node, j), the
  // end of the underlying chain of the node that writes it, the outside
  // source of a pass-through, or (none, -1) for a muted output. An output on
  // the always-zero slot leaves source as it was.
  void QueryMacroOutputSource(int32_t j, NodeSourceTuple& source);
  // The bypass node's input that passes outside source i when bypassed
  // (O + i); -1 for a source without an output of its own. The outputs
  // beyond the inputs pass the last source as well, as ConnectThrough has it.
  int32_t QueryBypassSourceInput(int32_t i) const;

  // The base clear, then the bypass node moved along: one in another graph
  // is removed, a missing one built, the bypass state applied to it.
  void ClearGraph() override;
  // The stream of a fresh pass-through macro.
  void WriteEmptyTo(QVStream& stream) override;
  // The hosting graph's host; none without hosting graph.
  VXOPlugInProcessingHost* QueryPlugInProcessingHost() override;
  bool QueryIsMacro() override { return true; }
  const char* GetFactoryName() override { return "VXOPlugInGraphMacro"; }
  // The A/B switch "QVZ " "abi1" ... "abi8" for 1 to 8 outputs, made in the
  // hosting graph (which owns it); none for other output counts, without a
  // hosting graph, or when the environment lacks the type.
  void BuildBypassNode();

 private:
  // Forgets a bypass node that is gone, or removes one from a graph that
  // is no longer the hosting graph.
  void DropStaleBypassNode();
};

// A macro of sizes 0, 0, 0 without hosting graph, for the object archiver.
extern "C" VXOPlugInGraphMacro* VXOPlugInGraphMacro_Factory();
