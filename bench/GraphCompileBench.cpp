// The compile of a plug-in graph (GraphChanged: run order by depth, output
// latencies, the three tables handed to the host) on random graphs of 16 to
// 1,024 nodes, beside its floor written here: a Kahn sort with longest paths
// (depth and latency) and a depth-ordered run table over the same edges in
// compact arrays. Target: within 2 times the floor at 256 and 1,024 nodes.
// Also the whole build of a graph under the change lock (nodes made and
// instantiated, edges connected, one compile at the release), whose time
// should grow linearly: 1,024 nodes within 4.5 times 256. Shown too: the
// cost of only touching each node as any compile must (BM_TouchFloor), and
// an edit's compile: one input connected elsewhere (BM_ReconnectAndCompile).
// Run by hand: build/bin/bench_graph_compile [--benchmark_repetitions=5]
#include <benchmark/benchmark.h>

#include <cstdint>
#include <vector>

#include "BenchGraphs.h"
#include "BenchRatio.h"

namespace {

bench::GraphWorld* gWorld = nullptr;

void BM_GraphChanged(benchmark::State& state) {
  const bench::GraphShape shape = bench::RandomShape(int(state.range(0)));
  auto host = bench::BuildHost(*gWorld, shape);
  VXOPlugInGraph* graph = host->QueryGraph();
  for (auto _ : state) {
    graph->GraphChanged();
    benchmark::DoNotOptimize(graph->QueryRunTable().data());
  }
  state.counters["runnable"] = double(graph->QueryRunTable()[0]);
}

// The same edges as compact arrays: each node's successors, its number of
// node inputs, its own latency and the slot its run-table entry names.
struct Compact {
  explicit Compact(const bench::GraphShape& shape) : nodes(shape.nodes) {
    std::vector<std::vector<int32_t>> successors(static_cast<size_t>(nodes));
    indegree.assign(size_t(nodes), 0);
    for (const bench::Edge& e : shape.edges) {
      if (e.src < 0 || e.dst < 0) continue;
      successors[size_t(e.src)].push_back(e.dst);
      indegree[size_t(e.dst)]++;
    }
    start.push_back(0);
    for (const auto& s : successors) {
      next.insert(next.end(), s.begin(), s.end());
      start.push_back(int32_t(next.size()));
    }
    own = shape.latency;
    for (int32_t k = 0; k < nodes; ++k) slot.push_back(k);
    for (const bench::Edge& e : shape.edges)
      if (e.dst == -2) outputs.push_back(e.src);
  }
  int32_t nodes;
  std::vector<int32_t> start, next, indegree, own, slot, outputs;
};

void BM_CompileFloor(benchmark::State& state) {
  const Compact c(bench::RandomShape(int(state.range(0))));
  const size_t n = size_t(c.nodes);
  std::vector<int32_t> indegree(n), depth(n), latency(n), queue(n), count, runTable(n + 1), outputLatency;
  for (auto _ : state) {
    indegree = c.indegree;
    size_t head = 0, tail = 0;
    for (size_t k = 0; k < n; ++k) {
      depth[k] = 1;
      latency[k] = 0;
      if (indegree[k] == 0) queue[tail++] = int32_t(k);
    }
    int32_t deepest = 0;
    while (head < tail) {
      const int32_t k = queue[head++];
      latency[size_t(k)] += c.own[size_t(k)];
      deepest = std::max(deepest, depth[size_t(k)]);
      for (int32_t e = c.start[size_t(k)]; e < c.start[size_t(k) + 1]; ++e) {
        const size_t s = size_t(c.next[size_t(e)]);
        depth[s] = std::max(depth[s], depth[size_t(k)] + 1);
        latency[s] = std::max(latency[s], latency[size_t(k)]);
        if (--indegree[s] == 0) queue[tail++] = int32_t(s);
      }
    }
    // Run table: by depth, equal depths in node order (a counting sort).
    count.assign(size_t(deepest) + 2, 0);
    for (size_t k = 0; k < n; ++k) count[size_t(depth[k]) + 1]++;
    for (size_t d = 1; d < count.size(); ++d) count[d] += count[d - 1];
    runTable[0] = int32_t(n);
    for (size_t k = 0; k < n; ++k) runTable[size_t(1 + count[size_t(depth[k])]++)] = c.slot[k];
    outputLatency.clear();
    for (int32_t src : c.outputs) outputLatency.push_back(latency[size_t(src)]);
    benchmark::DoNotOptimize(runTable.data());
    benchmark::DoNotOptimize(outputLatency.data());
  }
}

// Not a floor of the issue's, shown beside it: what any compile of the
// graph does per node whatever its algorithm, each node's inputs read, its
// plug-in asked whether it is a source or a sink and for its latency, both
// analyses' marks left on it.
void BM_TouchFloor(benchmark::State& state) {
  const bench::GraphShape shape = bench::RandomShape(int(state.range(0)));
  auto host = bench::BuildHost(*gWorld, shape);
  VXOPlugInGraph* graph = host->QueryGraph();
  for (auto _ : state) {
    int64_t sum = 0;
    for (int32_t k = 0; k < graph->QueryNumberOfNodes(); ++k) {
      VXOPlugInNode* node = graph->QueryNthNode(k);
      VXOPlugIn* plugin = node->QueryPlugin();
      sum += node->QueryInputSlotTable()[0] + plugin->QueryIsSource() + plugin->QueryIsSink() +
             plugin->QueryProcessLatency();
      node->SetAnalysisMarks(true, true, node->QueryCardinality());
      node->SetLatencyMarks(true, true, node->QueryCardinalityLatency());
    }
    benchmark::DoNotOptimize(sum);
  }
}

// An edit as the console makes one: one node input connected to another
// source (alternately two), which compiles the graph again at once.
void BM_ReconnectAndCompile(benchmark::State& state) {
  const bench::GraphShape shape = bench::RandomShape(int(state.range(0)));
  auto host = std::make_unique<VXOPlugInVirtualProcessingHost>(&gWorld->env);
  VXOPlugInGraph* graph = host->QueryGraph();
  const std::vector<VXOPlugInNode*> nodes = bench::Build(graph, gWorld->stereo, shape);
  VXOPlugInNode* dst = nodes[nodes.size() / 2];
  VXOPlugInNode* from[2] = {nodes[nodes.size() / 2 - 1], nodes[nodes.size() / 2 - 2]};
  int which = 0;
  for (auto _ : state) {
    graph->Connect(from[which], 0, dst, 0);
    which ^= 1;
    benchmark::DoNotOptimize(graph->QueryRunTable().data());
  }
}

void BM_LockedBuild(benchmark::State& state) {
  const bench::GraphShape shape = bench::RandomShape(int(state.range(0)));
  for (auto _ : state) {
    state.PauseTiming();
    auto host = std::make_unique<VXOPlugInVirtualProcessingHost>(&gWorld->env);
    state.ResumeTiming();
    bench::Build(host->QueryGraph(), gWorld->stereo, shape);
    state.PauseTiming();
    host.reset();
    state.ResumeTiming();
  }
}

BENCHMARK(BM_GraphChanged)->Arg(16)->Arg(64)->Arg(256)->Arg(1024)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CompileFloor)->Arg(16)->Arg(64)->Arg(256)->Arg(1024)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TouchFloor)->Arg(256)->Arg(1024)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_ReconnectAndCompile)->Arg(256)->Arg(1024)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_LockedBuild)->Arg(256)->Arg(1024)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  bench::GraphWorld world;
  gWorld = &world;
  std::vector<bench::Ratio> ratios;
  for (const char* n : {"16", "64", "256", "1024"}) {
    const std::string size = n;
    ratios.push_back({"BM_GraphChanged/" + size, "BM_CompileFloor/" + size, 1.0,
                      size == "256" || size == "1024" ? 2.0 : 0.0, "compile / floor, " + size + " nodes"});
  }
  for (const char* n : {"256", "1024"}) {
    const std::string size = n;
    ratios.push_back({"BM_TouchFloor/" + size, "BM_CompileFloor/" + size, 1.0, 0.0, "touching the nodes / floor, " + size});
    ratios.push_back({"BM_GraphChanged/" + size, "BM_TouchFloor/" + size, 1.0, 0.0, "compile / touching the nodes, " + size});
  }
  for (const char* n : {"256", "1024"}) {
    const std::string size = n;
    ratios.push_back({"BM_ReconnectAndCompile/" + size, "BM_CompileFloor/" + size, 1.0, 0.0,
                      "one reconnect and its compile / floor, " + size});
  }
  ratios.push_back({"BM_LockedBuild/1024", "BM_LockedBuild/256", 1.0, 4.5, "locked build 1024 / 256 nodes"});
  return bench::RunWithRatios(argc, argv, ratios);
}
