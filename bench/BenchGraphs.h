// Random plug-in graphs for the benchmarks: stereo nodes (two inputs, two
// outputs, a latency of their own, sinks so that every node runs), each
// input fed by one of the 32 nodes before it or by a static input, and the
// eight static outputs fed by the last nodes. Built on a virtual host the
// way the console builds a graph: under the change lock, each plug-in
// instantiated, compiled once when the lock is released.
#pragma once

#include <memory>
#include <random>
#include <vector>

#include "GraphTestPlugIns.h"
#include "HostingTestSupport.h"
#include "hosting/VXOPlugInGraph.h"
#include "hosting/VXOPlugInVirtualProcessingHost.h"

namespace bench {

struct Edge {
  int src, out, dst, in;  // src -1: static input `out`; dst -2: static output `in`
};

struct GraphShape {
  int nodes = 0;
  std::vector<Edge> edges;
  std::vector<int> latency;  // samples, per node
};

inline GraphShape RandomShape(int nodes, unsigned seed = 41) {
  GraphShape shape;
  shape.nodes = nodes;
  std::mt19937 random(seed);
  auto below = [&](int n) { return int(random() % unsigned(n)); };
  for (int k = 0; k < nodes; ++k) {
    shape.latency.push_back(below(33));
    for (int in = 0; in < 2; ++in) {
      if (k == 0 || below(8) == 0)
        shape.edges.push_back({-1, below(52), k, in});
      else
        shape.edges.push_back({k - 1 - below(std::min(k, 32)), below(2), k, in});
    }
  }
  for (int d = 0; d < 8 && d < nodes; ++d) shape.edges.push_back({nodes - 1 - d, 0, -2, d});
  return shape;
}

// One plug-in environment with the stereo type, for as long as it lives.
struct GraphWorld {
  GraphWorld() {
    stereo.SetSink(true);
    types.Add(&stereo);
    env.RegisterPlugInTypeGroup(&types);
  }
  test::AttributeFactories factories;
  VXOPlugInEnvironment env;
  test::Group group{&env, 1};
  test::GraphType stereo{&group, &env, 'gst2', 2, 2};
  test::ListGroup types{&env, test::kManufacturer};
};

// The shape's graph on the host's graph, whose slots are made enough for it;
// the lock is released (the graph compiled) unless release is false.
inline std::vector<VXOPlugInNode*> Build(VXOPlugInGraph* graph, test::GraphType& type, const GraphShape& shape,
                                         bool release = true) {
  graph->UpdateNumberOfDynamicSlots(2 * shape.nodes + 8);
  graph->AccumulateChanges();
  std::vector<VXOPlugInNode*> nodes;
  nodes.reserve(size_t(shape.nodes));
  for (int k = 0; k < shape.nodes; ++k) {
    test::GraphPlugIn* plugin = type.Make();
    plugin->fLatency = shape.latency[size_t(k)];
    VXOPlugInNode* node = graph->CreateNode(plugin);
    node->Instantiate();
    nodes.push_back(node);
  }
  for (const Edge& e : shape.edges) {
    if (e.src == -1)
      graph->Connect(e.out, nodes[size_t(e.dst)], e.in);
    else if (e.dst == -2)
      graph->Connect(nodes[size_t(e.src)], e.out, e.in);
    else
      graph->Connect(nodes[size_t(e.src)], e.out, nodes[size_t(e.dst)], e.in);
  }
  if (release) graph->FlushChanges();
  return nodes;
}

inline std::unique_ptr<VXOPlugInVirtualProcessingHost> BuildHost(GraphWorld& world, const GraphShape& shape) {
  auto host = std::make_unique<VXOPlugInVirtualProcessingHost>(&world.env);
  Build(host->QueryGraph(), world.stereo, shape);
  return host;
}

}  // namespace bench
