// The plug-in graph's analyses (run order by depth, latency) and its
// compile into the host's tables.
#include "hosting/VXOPlugInGraph.h"

#include <algorithm>
#include <climits>
#include <cstdio>
#include <vector>

#include "hosting/VXOPlugInGraphInternal.h"
#include "hosting/VXOPlugInProcessingHost.h"

// ---------------------------------------------------------------------------
// Analyses: run order by depth, latency

void VXOPlugInGraphBase::GraphChanged() {}

// The analyses over arrays. One pass over the nodes, in order, gathers what
// the walks read: each node's input slots, what its plug-in answers (source,
// sink, its own latency) and, for each slot, the index of the node writing
// it; the walks then look nothing up and touch no node. Each walks exactly
// as the node-by-node analysis (AnalyzeSlot, AnalyzeNode and their latency
// twins): in the same order, with the same answers for loops (-2 while a
// node is being walked) and the same values; the marks go to the nodes once
// a walk stands. A reached slot written by a live node outside the graph (one
// being destroyed) stops the walk: the node-by-node analysis runs instead.
// Every cache line of an object, asked for ahead of its use.
inline void Prefetch(const void* object, size_t size) {
  const char* at = static_cast<const char*>(object);
  if (at == nullptr) return;
  for (size_t offset = 0; offset < size; offset += 64) __builtin_prefetch(at + offset);
}

struct VXOPlugInGraphBase::Walk {
  static constexpr int32_t kUnreached = INT32_MIN, kWalking = INT32_MIN + 1;
  enum : uint8_t { kSource = 1, kSink = 2, kNoInstance = 4 };
  // An input slot resolved: the index of the node writing it, or one of these.
  static constexpr int32_t kNothing = -1, kStaticInput = -2, kRefused = -3, kLater = -4;

  // Two passes over the nodes: who writes each slot, then each node's
  // plug-in answers and inputs, evaluated at once while every node reads
  // only nodes before it (forward).
  // The arrays are kept from one walk to the next (see Analyze). For a
  // compile each node's instance is asked for its slot on the host too,
  // while the node is at hand.
  void Gather(VXOPlugInGraphBase& g, VXOPlugInProcessingHost* host, bool compile) {
    graph = &g;
    sources = g.fSlotSource.data();
    slotCount = g.fSlotSource.size();
    inputs = g.fNumStaticInputSlots;
    zero = g.fAlwaysZeroSlot;
    invalidDepth.clear();
    invalidLatency.clear();
    foreign = false;
    if (Reuse(g, host, compile)) return;
    reused = same = false;
    // Each slot as an input resolves to: its writer once known, kLater
    // before, kStaticInput and kNothing for the static inputs' and the
    // always-zero slot, so that one look-up classifies an input.
    writer.assign(slotCount, kLater);
    for (size_t s = 0; s < slotCount && s < size_t(std::max(inputs, 0)); ++s) writer[s] = kStaticInput;
    if (zero >= 0 && size_t(zero) < slotCount) writer[size_t(zero)] = kNothing;
    refused = false;
    forward = true;
    wired = settled = false;
    ownerSlot.clear();
    ownerNode.clear();
    outSlots.clear();
    outFirst.resize(g.fNodes.size() + 1);
    bool cacheable = true;
    const std::vector<VXOPlugInNode*>& nodes = g.fNodes;
    const size_t n = nodes.size();
    flags.resize(n);
    own.resize(n);
    if (compile) slotNumber.resize(n);
    first.resize(n + 1);
    // Two entries past the nodes stand for an input from a static input
    // (0, 0) and from nothing (-1, -1): the forward evaluation reads an
    // input's values without a branch on its kind.
    depth.resize(n + 2);
    latency.resize(n + 2);
    depth[n] = latency[n] = 0;
    depth[n + 1] = latency[n + 1] = -1;
    // slots and from hold first[n] entries; they are only ever grown, so
    // that a walk of a graph of the same size writes without allocating.
    // Through local pointers: the compiler cannot tell the byte-sized
    // flags from the other arrays' pointers.
    size_t room = slots.size(), used = 0;
    int32_t* slotsP = slots.data();
    int32_t* fromP = from.data();
    int32_t* const writerP = writer.data();
    uint8_t* const flagsP = flags.data();
    int32_t* const ownP = own.data();
    int32_t* const firstP = first.data();
    int32_t* const depthP = depth.data();
    int32_t* const latencyP = latency.data();
    int32_t* const slotNumberP = compile ? slotNumber.data() : nullptr;
    const NodeSourceTuple* const sourcesP = sources;
    const size_t slotsKnown = slotCount;
    // An input whose writer is not known yet (a node further on, or none)
    // is resolved once every node's outputs are.
    bool deferred = false, fwd = true;
    for (size_t k = 0; k < n; ++k) {
      VXOPlugInNode* node = nodes[k];
      // The nodes, their plug-ins and slot tables lie apart on the heap:
      // asked for a few nodes ahead, they are at hand when reached.
      if (k + 12 < n) Prefetch(nodes[k + 12], sizeof(VXOPlugInNode));
      if (k + 6 < n) {
        const VXOPlugInNode* ahead = nodes[k + 6];
        Prefetch(ahead->QueryPlugin(), sizeof(VXOPlugIn));
        __builtin_prefetch(ahead->QueryInputSlotTable());
        __builtin_prefetch(ahead->QueryOutputSlotTable());
      }
      if (compile && k + 3 < n)
        if (const VXOPlugIn* ahead = nodes[k + 3]->QueryPlugin()) __builtin_prefetch(ahead->QueryInstanceData());
      VXOPlugIn* plugin = node->QueryPlugin();
      uint8_t f = 0;
      int32_t self = 0;
      if (plugin != nullptr) {
        if (plugin->QueryIsSource()) f |= kSource;
        if (plugin->QueryIsSink()) f |= kSink;
        if (!(f & kSource)) self = plugin->QueryProcessLatency();
      }
      if (compile) {
        VXOOpaqueInstanceData* data = plugin != nullptr ? plugin->QueryInstanceData() : nullptr;
        if (data == nullptr)
          f |= kNoInstance;
        slotNumberP[k] = data == nullptr ? 0 : host != nullptr ? host->QuerySlotNumberFromInstanceData(data) : 0;
      }
      flagsP[k] = f;
      ownP[k] = self;
      firstP[k] = int32_t(used);
      const int32_t* in = node->QueryInputSlotTable();
      const int32_t count = std::max(node->QueryNumWiredInputs(), 0);
      if (used + size_t(count) > room) {
        room = 2 * (used + size_t(count));
        slots.resize(room);
        from.resize(room);
        slotsP = slots.data();
        fromP = from.data();
      }
      const bool isSource = f & kSource;
      int32_t card = -1, longest = 0;
      for (int32_t i = 0; i < count; ++i) {
        const int32_t slot = in[i];
        // A writer found is always a node before this one.
        const int32_t w = slot >= 0 && size_t(slot) < slotsKnown ? writerP[slot] : kLater;
        slotsP[used] = slot;
        fromP[used] = w;
        ++used;
        if (w == kLater) {
          deferred = true;
          fwd = false;
        }
        if (fwd) {
          // Combine, with the values of a node before this one final.
          const size_t at = w >= 0 ? size_t(w) : w == kStaticInput ? n : n + 1;
          const int32_t d = depthP[at], l = latencyP[at];
          if (d != -1) card = std::max(card == -1 ? (isSource ? 0 : 1) : card, d + 1);
          if (l == -2) {
            if (self == -1) self = 0;
          } else if (l != -1) {
            longest = std::max(longest, l);
          }
        }
      }
      if (fwd) {
        // Finish.
        depthP[k] = count == 0 ? (isSource ? 0 : -1) : card;
        latencyP[k] = count == 0 && isSource ? 0 : longest + self;
        // The marks of a node the analysis reaches, left now while the
        // node is at hand; Analyze corrects those of the others.
        if (compile) {
          node->SetAnalysisMarks(true, true, depthP[k]);
          node->SetLatencyMarks(true, true, latencyP[k]);
        }
      }
      const int32_t* out = node->QueryOutputSlotTable();
      outFirst[k] = int32_t(outSlots.size());
      for (int32_t j = 0, outs = node->QueryNumWiredOutputs(); j < outs; ++j) {
        const int32_t slot = out[j];
        outSlots.push_back(slot);
        if (slot < 0 || size_t(slot) >= slotsKnown) continue;
        if (sourcesP[slot].node == node) {
          writerP[slot] = int32_t(k);
          ownerSlot.push_back(slot);
          ownerNode.push_back(int32_t(k));
        } else {
          cacheable = false;  // not the slot's writer: nothing to keep the wiring by
        }
      }
    }
    forward = fwd;
    firstP[n] = int32_t(used);
    outFirst[n] = int32_t(outSlots.size());
    // Only Resolve refuses an input. One from a slot no node of the graph
    // writes depends on which nodes are alive: such a wiring is not kept.
    if (deferred)
      for (size_t i = 0; i < used; ++i)
        if (from[i] == kLater) {
          from[i] = Resolve(slots[i]);
          refused = refused || from[i] == kRefused;
          cacheable = cacheable && (from[i] != kNothing || slots[i] == zero);
        }
    // The wiring read, and what it stands by.
    wired = cacheable && !refused;
    backwardInputs = 0;
    for (size_t k = 0; k < n; ++k)
      for (int32_t i = first[k]; i < first[k + 1]; ++i) backwardInputs += from[size_t(i)] >= int32_t(k);
    wiredNodes.assign(nodes.begin(), nodes.end());
    wiredStamps.resize(n);
    for (size_t k = 0; k < n; ++k) wiredStamps[k] = nodes[k]->QueryWiringStamp();
    wiredSlots = slotCount;
    wiredSourceChanges = g.fSlotSourceChanges;
    wiredInputs = inputs;
    wiredZero = zero;
    ordering = kOrderUnknown;
  }

  // The last walk's wiring, when it still stands: the same nodes with the
  // same wiring stamps, every slot a node wrote still written by it, the
  // same slot counts. Then only the plug-ins are asked (as Gather asks
  // them); the inputs resolved, the order and the writers are the last
  // walk's. When the answers too are those of the last compile, so is
  // everything the compile found: the nodes get their marks now.
  bool Reuse(VXOPlugInGraphBase& g, VXOPlugInProcessingHost* host, bool compile) {
    const std::vector<VXOPlugInNode*>& nodes = g.fNodes;
    const size_t n = nodes.size();
    if (!wired || n != wiredNodes.size() || slotCount != wiredSlots || inputs != wiredInputs || zero != wiredZero)
      return wired = false;
    const NodeSourceTuple* const sourcesP = sources;
    VXOPlugInNode* const* const wiredP = wiredNodes.data();
    if (g.fSlotSourceChanges != wiredSourceChanges) {
      for (size_t i = 0, owners = ownerSlot.size(); i < owners; ++i)
        if (sourcesP[ownerSlot[i]].node != wiredP[ownerNode[i]]) return wired = false;
      wiredSourceChanges = g.fSlotSourceChanges;
    }
    uint64_t* const stampsP = wiredStamps.data();
    uint8_t* const flagsP = flags.data();
    int32_t* const ownP = own.data();
    if (compile) slotNumber.resize(n);
    int32_t* const slotNumberP = compile ? slotNumber.data() : nullptr;
    const int32_t* const depthP = depth.data();
    const int32_t* const latencyP = latency.data();
    plugins.resize(n);
    instances.resize(n);
    const char** const pluginsP = plugins.data();
    const void** const instancesP = instances.data();
    bool alike = compile && settled;
    size_t rewired = 0;
    for (size_t k = 0; k < n; ++k) {
      VXOPlugInNode* node = nodes[k];
      if (node != wiredP[k]) return wired = false;
      // A node whose stamp moved is read again: its inputs, so long as its
      // pin counts and output slots are as they were.
      if (node->QueryWiringStamp() != stampsP[k]) [[unlikely]] {
        if (!Rewire(k, node)) return wired = false;
        stampsP[k] = node->QueryWiringStamp();
        rewired++;
        alike = false;
      }
      // Asked for ahead where the last compile found them, so that no
      // load waits on another: the node, of its plug-in the first line (its
      // table, type and instance) and the one where a plug-in class's own
      // members begin, and the instance. A stale address costs only the
      // fetch.
      if (k + 12 < n) __builtin_prefetch(nodes[k + 12]->QueryCompileLine());
      if (k + 6 < n && pluginsP[k + 6] != nullptr) {
        __builtin_prefetch(pluginsP[k + 6]);
        __builtin_prefetch(pluginsP[k + 6] + sizeof(VXOPlugIn) - 1);
      }
      if (k + 4 < n) __builtin_prefetch(instancesP[k + 4]);
      VXOPlugIn* plugin = node->QueryPlugin();
      pluginsP[k] = reinterpret_cast<const char*>(plugin);
      uint8_t f = 0;
      int32_t self = 0;
      if (plugin != nullptr) {
        if (plugin->QueryIsSource()) f |= kSource;
        if (plugin->QueryIsSink()) f |= kSink;
        if (!(f & kSource)) self = plugin->QueryProcessLatency();
      }
      if (compile) {
        VXOOpaqueInstanceData* data = plugin != nullptr ? plugin->QueryInstanceData() : nullptr;
        instancesP[k] = data;
        int32_t number = 0;
        if (data == nullptr)
          f |= kNoInstance;
        else
          number = host != nullptr ? host->QuerySlotNumberFromInstanceData(data) : 0;
        alike = alike && number == slotNumberP[k];
        slotNumberP[k] = number;
      }
      alike = alike && f == flagsP[k] && self == ownP[k];
      flagsP[k] = f;
      ownP[k] = self;
      if (alike) {
        const bool reachedD = depthP[k] != kUnreached, reachedL = latencyP[k] != kUnreached;
        node->SetAnalysisMarks(reachedD, reachedD, reachedD ? depthP[k] : -1);
        node->SetLatencyMarks(reachedL, reachedL, reachedL ? latencyP[k] : -1);
      }
    }
    if (rewired != 0) {
      forward = backwardInputs == 0;
      ordering = kOrderUnknown;
    }
    reused = true;
    same = alike;
    return true;
  }

  // Node k's inputs read again into the kept wiring; false (the wiring to
  // be read anew) when its counts or output slots changed or an input is one
  // the wiring is not kept with.
  __attribute__((noinline)) bool Rewire(size_t k, const VXOPlugInNode* node) {
    const int32_t begin = first[k], count = first[k + 1] - first[k];
    if (std::max(node->QueryNumWiredInputs(), 0) != count) return false;
    const int32_t outs = std::max(node->QueryNumWiredOutputs(), 0);
    if (outs != outFirst[k + 1] - outFirst[k]) return false;
    const int32_t* out = node->QueryOutputSlotTable();
    for (int32_t j = 0; j < outs; ++j)
      if (out[j] != outSlots[size_t(outFirst[k] + j)]) return false;
    const int32_t* in = node->QueryInputSlotTable();
    for (int32_t i = 0; i < count; ++i) {
      const int32_t slot = in[i];
      int32_t w = slot >= 0 && size_t(slot) < slotCount ? writer[size_t(slot)] : kLater;
      if (w == kLater) {
        w = Resolve(slot);
        if (w == kRefused || w == kNothing) return false;
      }
      const size_t at = size_t(begin + i);
      backwardInputs += (w >= int32_t(k)) - (from[at] >= int32_t(k));
      slots[at] = slot;
      from[at] = w;
    }
    return true;
  }

  // One input's values into node k's, as DepthOfNode and LatencyOfNode take them.
  void Combine(bool isSource, int32_t w, int32_t& card, int32_t& longest, int32_t& self) const {
    const int32_t d = w >= 0 ? depth[size_t(w)] : w == kStaticInput ? 0 : -1;
    const int32_t l = w >= 0 ? latency[size_t(w)] : w == kStaticInput ? 0 : -1;
    if (d != -1) card = std::max(card == -1 ? (isSource ? 0 : 1) : card, d + 1);
    if (l == -2) {
      if (self == -1) self = 0;
    } else if (l != -1) {
      longest = std::max(longest, l);
    }
  }
  void Finish(size_t k, int32_t count, int32_t card, int32_t longest, int32_t self) {
    const bool isSource = flags[k] & kSource;
    depth[k] = count == 0 ? (isSource ? 0 : -1) : card;
    latency[k] = count == 0 && isSource ? 0 : longest + self;
  }

  // An input slot as the index of the node writing it, kNothing or kStaticInput.
  int32_t Resolve(int32_t slot) {
    if (slot == zero) return kNothing;
    if (slot >= 0 && slot < inputs) return kStaticInput;
    if (slot >= 0 && size_t(slot) < slotCount) {
      const int32_t k = WriterOf(slot);
      return foreign ? kRefused : k;
    }
    return kRefused;
  }

  // The writer of a slot below I + D as a node index; -1 for none, for a
  // pseudo-node and for a node no longer alive.
  int32_t WriterOf(int32_t slot) {
    const int32_t k = writer[size_t(slot)];
    if (k >= 0) return k;
    VXOPlugInNode* node = sources[size_t(slot)].node;
    if (node != nullptr && node != kVXOPlugInNodeInputPseudoNode && node != kVXOPlugInNodeOutputPseudoNode &&
        VXOPlugInNode::IsValidObject(node))
      foreign = true;
    return -1;
  }

  // AnalyzeSlot and AnalyzeNode; AnalyzeSlotLatency and AnalyzeNodeLatency.
  template <bool kLatency>
  int32_t Slot(int32_t slot) {
    if (slot == zero) return -1;
    if (slot >= 0 && slot < inputs) return 0;
    if (slot >= 0 && size_t(slot) < slotCount) {
      const int32_t k = WriterOf(slot);
      if (k < 0) return -1;
      return kLatency ? LatencyOfNode(size_t(k)) : DepthOfNode(size_t(k));
    }
    (kLatency ? invalidLatency : invalidDepth).push_back(slot);
    return -1;
  }

  int32_t DepthOfNode(size_t k) {
    int32_t& mark = depth[k];
    if (mark != kUnreached) return mark == kWalking ? -2 : mark;
    mark = kWalking;
    const bool isSource = flags[k] & kSource;
    int32_t card = -1;
    for (int32_t i = first[k]; i < first[k + 1]; ++i) {
      const int32_t r = Slot<false>(slots[size_t(i)]);
      if (r == -2) {
        if (card == -1) card = 1;
      } else if (r != -1) {
        if (card == -1) card = isSource ? 0 : 1;
        card = std::max(card, r + 1);
      }
    }
    if (first[k] == first[k + 1]) card = isSource ? 0 : -1;
    depth[k] = card;
    return card;
  }

  int32_t LatencyOfNode(size_t k) {
    int32_t& mark = latency[k];
    if (mark != kUnreached) return mark == kWalking ? -2 : mark;
    mark = kWalking;
    const bool isSource = flags[k] & kSource;
    int32_t longest = 0, self = own[k];
    for (int32_t i = first[k]; i < first[k + 1]; ++i) {
      const int32_t r = Slot<true>(slots[size_t(i)]);
      if (r == -2) {
        if (self == -1) self = 0;
      } else if (r != -1) {
        longest = std::max(longest, r);
      }
    }
    int32_t total = longest + self;
    if (first[k] == first[k + 1] && isSource) total = 0;
    latency[k] = total;
    return total;
  }

  // Both analyses of a graph without loops, in a topological order: there a
  // node's values depend only on its inputs' values, so the order the walks
  // would take does not matter and neither walk recurses. The order is the
  // nodes' own when every node reads only nodes before it (a graph built
  // along its signal flow), else Kahn's. What is reached is what the walks
  // would reach: everything upstream of a static output (both) or of a sink
  // (depths). False, with nothing changed, for a graph the walks must take:
  // one with a loop, a slot outside the graph's or a foreign writer.
  // With a wiring reused, the order is the last walk's and the values are
  // evaluated here; when the answers and the static outputs' writers are
  // the last compile's too, everything stands as it was (unchanged).
  bool Ordered(std::vector<int32_t>& outputs) {
    unchanged = false;
    if (refused) return false;
    const size_t n = flags.size();
    if (ordering == kOrderUnknown) {
      order.clear();
      ordering = forward || KahnOrder() ? kOrdered : kLooped;
    }
    if (ordering == kLooped) return false;
    const size_t O = size_t(std::max(graph->fNumStaticOutputSlots, 0));
    bool routesAlike = same && outputWriters.size() == O;
    outputWriters.resize(O);
    for (size_t d = 0; d < O; ++d) {
      const int32_t w = Resolve(graph->fOutputRoute[d]);
      if (w == kRefused) return false;
      routesAlike = routesAlike && w == outputWriters[d];
      outputWriters[d] = w;
    }
    outputs.resize(O);
    if (routesAlike) {
      for (size_t d = 0; d < O; ++d) {
        const int32_t w = outputWriters[d];
        outputs[d] = w >= 0 ? latency[size_t(w)] : w == kStaticInput ? 0 : -1;
      }
      unchanged = true;
      return true;
    }
    auto nth = [&](size_t o) { return forward ? o : size_t(order[o]); };
    if (!forward || reused)
      for (size_t o = 0; o < n; ++o) {
        const size_t k = nth(o);
        int32_t card = -1, longest = 0, self = own[k];
        for (int32_t i = first[k]; i < first[k + 1]; ++i) Combine(flags[k] & kSource, from[size_t(i)], card, longest, self);
        Finish(k, first[k + 1] - first[k], card, longest, self);
      }

    // Reached: 1 upstream of a static output, 2 of a sink only, 3 not at
    // all. Readers come later in the order, so one pass against it carries
    // the marks up: a node's mark stands once the pass is at it. Entry n
    // takes the marks of inputs that are no node's.
    reached.assign(n + 1, kNotReached);
    for (size_t d = 0; d < O; ++d) {
      const int32_t w = outputWriters[d];
      if (w >= 0) reached[size_t(w)] = kReachedFromOutput;
      outputs[d] = w >= 0 ? latency[size_t(w)] : w == kStaticInput ? 0 : -1;
    }
    offPath.resize(n);
    uint8_t* const reachedP = reached.data();
    int32_t* const offPathP = offPath.data();
    const uint8_t* const flagsP = flags.data();
    const int32_t* const firstP = first.data();
    const int32_t* const fromP = from.data();
    int32_t* const depthP = depth.data();
    int32_t* const latencyP = latency.data();
    size_t off = 0;
    for (size_t o = n; o-- > 0;) {
      const size_t k = nth(o);
      uint8_t mark = reachedP[k];
      if (mark == kNotReached && (flagsP[k] & kSink)) reachedP[k] = mark = kReachedFromSink;
      offPathP[off] = int32_t(k);
      off += mark != kReachedFromOutput;
      if (mark == kNotReached) {
        depthP[k] = latencyP[k] = kUnreached;
        continue;
      }
      if (mark != kReachedFromOutput) latencyP[k] = kUnreached;
      for (int32_t i = firstP[k]; i < firstP[k + 1]; ++i) {
        const int32_t w = fromP[i];
        const size_t at = w >= 0 ? size_t(w) : n;
        const uint8_t r = reachedP[at];
        reachedP[at] = r < mark ? r : mark;
      }
    }
    offPath.resize(off);
    return true;
  }

  // Kahn's order of the nodes over from; false when a loop leaves some out.
  bool KahnOrder() {
    const size_t n = flags.size();
    next.assign(n + 1, 0);
    waiting.assign(n, 0);
    for (int32_t i = 0; i < first[n]; ++i)
      if (const int32_t w = from[size_t(i)]; w >= 0) next[size_t(w) + 1]++;
    for (size_t k = 0; k < n; ++k) next[k + 1] += next[k];
    readers.resize(size_t(next[n]));
    fill.assign(next.begin(), next.end() - 1);
    for (size_t k = 0; k < n; ++k)
      for (int32_t i = first[k]; i < first[k + 1]; ++i)
        if (const int32_t w = from[size_t(i)]; w >= 0) {
          readers[size_t(fill[size_t(w)]++)] = int32_t(k);
          waiting[k]++;
        }
    order.reserve(n);
    for (size_t k = 0; k < n; ++k)
      if (waiting[k] == 0) order.push_back(int32_t(k));
    for (size_t head = 0; head < order.size(); ++head) {
      const size_t k = size_t(order[head]);
      for (int32_t e = next[k]; e < next[k + 1]; ++e)
        if (--waiting[size_t(readers[size_t(e)])] == 0) order.push_back(readers[size_t(e)]);
    }
    return order.size() == n;
  }

  // The run order's walk: from every static output, then from every sink
  // not reached. False when it met a foreign writer.
  bool WalkDepths() {
    foreign = false;
    depth.assign(flags.size(), kUnreached);
    for (int32_t d = 0; d < graph->fNumStaticOutputSlots && !foreign; ++d) Slot<false>(graph->fOutputRoute[size_t(d)]);
    for (size_t k = 0; k < flags.size() && !foreign; ++k)
      if (depth[k] == kUnreached && (flags[k] & kSink)) DepthOfNode(k);
    return !foreign;
  }

  // The latency walk, from every static output.
  bool WalkLatencies(std::vector<int32_t>& outputs) {
    foreign = false;
    latency.assign(flags.size(), kUnreached);
    outputs.resize(size_t(std::max(graph->fNumStaticOutputSlots, 0)));
    for (int32_t d = 0; d < graph->fNumStaticOutputSlots && !foreign; ++d)
      outputs[size_t(d)] = Slot<true>(graph->fOutputRoute[size_t(d)]);
    return !foreign;
  }

  VXOPlugInGraphBase* graph = nullptr;
  const NodeSourceTuple* sources = nullptr;
  size_t slotCount = 0;
  int32_t inputs = 0, zero = 0;
  std::vector<int32_t> writer;  // per slot below I + D: the writing node's index, or -1
  std::vector<uint8_t> flags;   // per node: kSource, kSink
  std::vector<int32_t> own;     // per node: its plug-in's own latency (0 for a source)
  std::vector<int32_t> slotNumber;  // per node, for a compile: its instance's slot on the host
  std::vector<int32_t> runIndex;    // the run order as node indices
  std::vector<int32_t> first;   // node k's input slots are slots[first[k] .. first[k + 1])
  std::vector<int32_t> slots;
  std::vector<int32_t> from;    // per input: Resolve of its slot
  std::vector<int32_t> order;   // Kahn's order, when the nodes' own is none
  enum : uint8_t { kReachedFromOutput = 1, kReachedFromSink = 2, kNotReached = 3 };
  std::vector<uint8_t> reached;  // per node, as Ordered leaves it
  std::vector<int32_t> offPath;  // the nodes Ordered found not upstream of a static output
  std::vector<int32_t> next, waiting, readers, fill;  // Kahn's
  std::vector<size_t> start;    // the run order's counting sort
  std::vector<int32_t> outputs;  // the static outputs' latencies
  std::vector<int32_t> depth, latency;  // per node: kUnreached, kWalking or the value
  std::vector<int32_t> invalidDepth, invalidLatency;  // slots outside the graph's, reported once a walk stands
  bool foreign = false;
  bool forward = true;   // every node reads only nodes before it
  bool refused = false;  // an input the ordered analysis does not take

  // The wiring kept (see Reuse): valid while wired.
  bool wired = false;
  std::vector<VXOPlugInNode*> wiredNodes;
  std::vector<uint64_t> wiredStamps;
  std::vector<int32_t> ownerSlot, ownerNode;  // each slot a node wrote, and that node's index
  std::vector<int32_t> outFirst, outSlots;    // node k's output slots: outSlots[outFirst[k] .. outFirst[k + 1])
  int32_t backwardInputs = 0;                 // inputs from a node not before their own
  std::vector<const char*> plugins;           // per node: its plug-in at the last compile, to fetch ahead
  std::vector<const void*> instances;         // and the plug-in's instance
  size_t wiredSlots = 0;
  uint64_t wiredSourceChanges = 0;  // the graph's fSlotSourceChanges when the writers were last checked
  int32_t wiredInputs = 0, wiredZero = 0;
  enum : uint8_t { kOrderUnknown, kOrdered, kLooped } ordering = kOrderUnknown;  // of the wiring
  std::vector<int32_t> outputWriters;  // per static output: Resolve of its slot
  // The last analysis was a whole ordered compile: depth, latency, reached,
  // offPath, runIndex and the answers are its.
  bool settled = false;
  bool reused = false;     // this walk's wiring is the last one's
  bool same = false;       // and every answer too (the marks are left)
  bool unchanged = false;  // and the static outputs' writers: nothing to do
};

void VXOPlugInGraphBase::WalkDeleter::operator()(Walk* walk) const { delete walk; }

void VXOPlugInGraphBase::Analyze(bool depths, bool latencies, bool compile, VXOPlugInProcessingHost* host) {
  Guard guard(fMutex);
  // The graph's walk is kept for its next analysis; one asked for while it
  // is in use (a plug-in's answer analysing the graph again) is a walk of
  // its own.
  std::unique_ptr<Walk, WalkDeleter> own;
  if (fWalk == nullptr) fWalk.reset(new Walk());
  Walk* use = fWalk.get();
  if (fWalkInUse) {
    own.reset(new Walk());
    use = own.get();
  }
  struct InUse {
    bool& flag;
    bool was;
    ~InUse() { flag = was; }
  } inUse{fWalkInUse, fWalkInUse};
  fWalkInUse = true;
  Walk& walk = *use;
  walk.Gather(*this, host, compile);
  std::vector<int32_t>& outputs = walk.outputs;
  const bool ordered = walk.Ordered(outputs);
  const bool unchanged = ordered && walk.unchanged;
  const size_t n = fNodes.size();
  // Whether the walk's marks are to go to the nodes (the node-by-node
  // analyses leave their own); both go in one pass over the nodes.
  bool depthMarks = false, latencyMarks = false;
  if (depths) {
    if (!ordered && !walk.WalkDepths()) {
      AnalyzeGraphNodeByNode();
    } else {
      depthMarks = true;
      for (int32_t slot : walk.invalidDepth)
        std::fprintf(stderr, "Invalid Slot Number (%d) passed to VXOPlugInGraphBase::AnalyzeSlot\n", int(slot));
      // The run order: by depth, equal depths in node order, the nodes that
      // do not run (-1, or not reached) last; a counting sort over the depths.
      // Unchanged, it is the last one's.
      fNodeRunOrder.resize(n);
      if (unchanged) {
        for (size_t o = 0; o < n; ++o) fNodeRunOrder[o] = fNodes[size_t(walk.runIndex[o])];
      } else {
        int32_t deepest = -1;
        for (size_t k = 0; k < n; ++k) deepest = std::max(deepest, walk.depth[k]);
        const size_t notRunning = size_t(deepest + 1);
        std::vector<size_t>& start = walk.start;
        start.assign(notRunning + 2, 0);
        auto bucket = [&](int32_t card) { return card < 0 ? notRunning : size_t(card); };
        for (size_t k = 0; k < n; ++k) start[bucket(walk.depth[k]) + 1]++;
        for (size_t b = 1; b < start.size(); ++b) start[b] += start[b - 1];
        walk.runIndex.resize(n);
        for (size_t k = 0; k < n; ++k) {
          const size_t at = start[bucket(walk.depth[k])]++;
          fNodeRunOrder[at] = fNodes[k];
          walk.runIndex[at] = int32_t(k);
        }
      }
    }
  }
  if (latencies) {
    if (!ordered && !walk.WalkLatencies(outputs)) {
      AnalyzeGraphLatencyNodeByNode();
    } else {
      latencyMarks = true;
      for (int32_t slot : walk.invalidLatency)
        std::fprintf(stderr, "Invalid Slot Number (%d) passed to VXOPlugInGraphBase::AnalyzeSlotLatency\n", int(slot));
      fOutputLatency = outputs;
    }
  }
  // A compile of a graph in signal-flow order read anew left the marks of
  // every node as if reached; only those of the others are to be corrected.
  // Unchanged, every node has its marks already.
  const bool marksLeft = compile && ordered && walk.forward && !walk.reused;
  if (marksLeft)
    for (int32_t k : walk.offPath) {
      VXOPlugInNode* node = fNodes[size_t(k)];
      const bool reached = walk.depth[size_t(k)] != Walk::kUnreached;
      node->SetAnalysisMarks(reached, reached, reached ? walk.depth[size_t(k)] : -1);
      node->SetLatencyMarks(false, false, -1);
    }
  if ((depthMarks || latencyMarks) && !marksLeft && !unchanged)
    for (size_t k = 0; k < n; ++k) {
      VXOPlugInNode* node = fNodes[k];
      if (depthMarks) {
        const int32_t mark = walk.depth[k];
        const bool reached = mark != Walk::kUnreached;
        node->SetAnalysisMarks(reached, reached, reached ? mark : -1);
      }
      if (latencyMarks) {
        const int32_t mark = walk.latency[k];
        const bool reached = mark != Walk::kUnreached;
        node->SetLatencyMarks(reached, reached, reached ? mark : -1);
      }
    }
  walk.settled = compile && depths && latencies && ordered;
  if (compile) CompileTables(host, depthMarks ? &walk : nullptr);
}

void VXOPlugInGraphBase::AnalyzeGraph() { Analyze(true, false); }

// The same analysis node by node, through the nodes' own marks: for a graph
// in which a live node outside it writes a slot (a node being destroyed).
void VXOPlugInGraphBase::AnalyzeGraphNodeByNode() {
  fNodeRunOrder.clear();
  for (VXOPlugInNode* node : fNodes) {
    node->SetVisited(false);
    node->SetComplete(false);
    node->SetCardinality(-1);
  }
  for (int32_t d = 0; d < fNumStaticOutputSlots; ++d) AnalyzeSlot(fOutputRoute[size_t(d)]);
  for (VXOPlugInNode* node : fNodes) {
    VXOPlugIn* plugin = node->QueryPlugin();
    if (plugin != nullptr && plugin->QueryIsSink() && !node->QueryIsVisited()) AnalyzeNode(node);
  }
  fNodeRunOrder = fNodes;
  // Compared unsigned, so that -1 (not runnable) sorts after every depth.
  std::stable_sort(fNodeRunOrder.begin(), fNodeRunOrder.end(), [](VXOPlugInNode* a, VXOPlugInNode* b) {
    return uint32_t(a->QueryCardinality()) < uint32_t(b->QueryCardinality());
  });
}

int32_t VXOPlugInGraphBase::AnalyzeSlot(int32_t slot) {
  if (slot == fAlwaysZeroSlot) return -1;
  if (slot >= 0 && slot < fNumStaticInputSlots) return 0;
  if (slot >= 0 && size_t(slot) < fSlotSource.size()) {
    VXOPlugInNode* writer = fSlotSource[size_t(slot)].node;
    return IsNodeEndpoint(writer) ? AnalyzeNode(writer) : -1;
  }
  std::fprintf(stderr, "Invalid Slot Number (%d) passed to VXOPlugInGraphBase::AnalyzeSlot\n", int(slot));
  return -1;
}

int32_t VXOPlugInGraphBase::AnalyzeNode(VXOPlugInNode* node) {
  if (node == nullptr) return -1;
  if (node->QueryIsVisited()) return node->QueryIsComplete() ? node->QueryCardinality() : -2;
  node->SetVisited(true);
  VXOPlugIn* plugin = node->QueryPlugin();
  const bool source = plugin != nullptr && plugin->QueryIsSource();
  int32_t card = -1;
  const int32_t inputs = node->QueryNumWiredInputs();
  for (int32_t i = 0; i < inputs; ++i) {
    const int32_t r = AnalyzeSlot(node->QueryNthInputSlot(i));
    if (r == -2) {
      if (card == -1) card = 1;
    } else if (r != -1) {
      if (card == -1) card = source ? 0 : 1;
      card = std::max(card, r + 1);
    }
  }
  if (inputs == 0) card = source ? 0 : -1;
  node->SetCardinality(card);
  node->SetComplete(true);
  return card;
}

void VXOPlugInGraphBase::AnalyzeGraphLatency() { Analyze(false, true); }

void VXOPlugInGraphBase::AnalyzeGraphLatencyNodeByNode() {
  for (VXOPlugInNode* node : fNodes) {
    node->SetVisitedLatency(false);
    node->SetCompleteLatency(false);
    node->SetCardinalityLatency(-1);
  }
  for (int32_t d = 0; d < fNumStaticOutputSlots; ++d)
    fOutputLatency[size_t(d)] = AnalyzeSlotLatency(fOutputRoute[size_t(d)]);
}

int32_t VXOPlugInGraphBase::AnalyzeSlotLatency(int32_t slot) {
  if (slot == fAlwaysZeroSlot) return -1;
  if (slot >= 0 && slot < fNumStaticInputSlots) return 0;
  if (slot >= 0 && size_t(slot) < fSlotSource.size()) {
    VXOPlugInNode* writer = fSlotSource[size_t(slot)].node;
    return IsNodeEndpoint(writer) ? AnalyzeNodeLatency(writer) : -1;
  }
  std::fprintf(stderr, "Invalid Slot Number (%d) passed to VXOPlugInGraphBase::AnalyzeSlotLatency\n", int(slot));
  return -1;
}

int32_t VXOPlugInGraphBase::AnalyzeNodeLatency(VXOPlugInNode* node) {
  if (node == nullptr) return -1;
  if (node->QueryIsVisitedLatency()) return node->QueryIsCompleteLatency() ? node->QueryCardinalityLatency() : -2;
  node->SetVisitedLatency(true);
  VXOPlugIn* plugin = node->QueryPlugin();
  const bool source = plugin != nullptr && plugin->QueryIsSource();
  int32_t own = source || plugin == nullptr ? 0 : plugin->QueryProcessLatency();
  int32_t longest = 0;
  const int32_t inputs = node->QueryNumWiredInputs();
  for (int32_t i = 0; i < inputs; ++i) {
    const int32_t r = AnalyzeSlotLatency(node->QueryNthInputSlot(i));
    if (r == -2) {
      if (own == -1) own = 0;
    } else if (r != -1) {
      longest = std::max(longest, r);
    }
  }
  int32_t total = longest + own;
  if (inputs == 0 && source) total = 0;
  node->SetCardinalityLatency(total);
  node->SetCompleteLatency(true);
  return total;
}

// ---------------------------------------------------------------------------
// The compile

void VXOPlugInGraphBase::CompileTables(VXOPlugInProcessingHost* host, const Walk* walk) {
  const int32_t I = fNumStaticInputSlots;

  std::fill(fStaticInputSlotsActive.begin(), fStaticInputSlotsActive.end(), 0);
  // The static inputs some record starts from, as counted with the records
  // (a static input outside 0 .. I - 1 has no slot).
  if (fCountedConnections != fConnections.size())
    RecountConnections();
  else if (fCountedInputs != std::max(I, 0))
    RecountInputRecords();
  for (int32_t i = 0; i < fCountedInputs; ++i) {
    if (fInputRecordCounts[size_t(i)] <= 0) continue;
    const int32_t s = QueryStaticInputSlot(i);
    if (s >= 0 && s < I) fStaticInputSlotsActive[size_t(s)] = 1;
  }
  int32_t n = 0;
  for (int32_t s = 0; s < I; ++s) {
    if (fStaticInputSlotsActive[size_t(s)] == 0) continue;
    // The slot of a static input is the host channel it carries.
    fStaticInputRouteTable[size_t(1 + 2 * n)] = s;
    fStaticInputRouteTable[size_t(2 + 2 * n)] = s;
    if (DumpEnabled()) dprintf_level(5, "\t Active Input Route[%d]: (Static Input %d) \n", int(n), int(s + 1));
    n++;
  }
  fStaticInputRouteTable[0] = n;

  int32_t m = 0;
  for (int32_t d = 0; d < fNumStaticOutputSlots; ++d) {
    const int32_t slot = fOutputRoute[size_t(d)];
    if (slot == fAlwaysZeroSlot) continue;
    fStaticOutputRouteTable[size_t(1 + 2 * m)] = slot;
    fStaticOutputRouteTable[size_t(2 + 2 * m)] = d;
    m++;
    if (!DumpEnabled()) continue;
    const NodeSourceTuple writer = QuerySlotSource(slot);
    if (slot >= 0 && slot < I)
      dprintf_level(5, "\t Output Route[%d]: %d (Static Input %d) \n", int(d), int(slot), int(slot + 1));
    else if (IsNodeEndpoint(writer.node))
      dprintf_level(5, "\t Output Route[%d]: %d (PI: %s out: %d)\n", int(d), int(slot),
                    PluginName(writer.node->QueryPlugin()).c_str(), int(writer.chan));
  }
  fStaticOutputRouteTable[0] = m;

  if (DumpEnabled()) dprintf_level(5, "New Node Run Order:\n");
  // Room for every node: a host may take more instances than the 128 the
  // table starts with (the 7k card 256, the virtual host any number), and no
  // entry may be written past the table. Grows only when a graph first
  // exceeds it.
  if (fRunTable.size() < fNodeRunOrder.size() + 1) fRunTable.resize(fNodeRunOrder.size() + 1, 0);
  int32_t c = 0;
  // Unchanged, the walk found what the last compile found: the table holds it.
  if (walk != nullptr && walk->unchanged && !DumpEnabled()) return;
  if (walk != nullptr && !DumpEnabled()) {
    // The walk's depths are the nodes' cardinalities and it asked each
    // instance for its slot: the same entries without asking the nodes again.
    // Through local pointers: the compiler cannot tell the table from the walk's arrays.
    const int32_t* const runIndex = walk->runIndex.data();
    const int32_t* const depth = walk->depth.data();
    const uint8_t* const flags = walk->flags.data();
    const int32_t* const slotNumber = walk->slotNumber.data();
    int32_t* const table = fRunTable.data() + 1;
    for (size_t o = 0, count = fNodeRunOrder.size(); o < count; ++o) {
      const size_t k = size_t(runIndex[o]);
      if (depth[k] < 0) break;  // the nodes that do not run come last
      if (flags[k] & Walk::kNoInstance) {
        VXOPlugInNode* node = fNodeRunOrder[o];
        dprintf_level(0, "Error: Could not get instance data for Plugin: %s (Node: %p - %d):\n",
                      PluginName(node->QueryPlugin()).c_str(), static_cast<void*>(node), int(depth[k]));
        continue;
      }
      table[c++] = slotNumber[k];
    }
    fRunTable[0] = c;
    return;
  }
  for (size_t k = 0; k < fNodeRunOrder.size(); ++k) {
    VXOPlugInNode* node = fNodeRunOrder[k];
    VXOPlugIn* plugin = node->QueryPlugin();
    if (DumpEnabled())
      dprintf_level(5, "\t [%d] Plugin: %s (Node: %p - %d):\n", int(k + 1), PluginName(plugin).c_str(),
                    static_cast<void*>(node), int(node->QueryCardinality()));
    if (node->QueryCardinality() == -1) continue;
    VXOOpaqueInstanceData* data = plugin != nullptr ? plugin->QueryInstanceData() : nullptr;
    if (data == nullptr) {
      dprintf_level(0, "Error: Could not get instance data for Plugin: %s (Node: %p - %d):\n",
                    PluginName(plugin).c_str(), static_cast<void*>(node), int(node->QueryCardinality()));
      continue;
    }
    fRunTable[size_t(1 + c)] = host != nullptr ? host->QuerySlotNumberFromInstanceData(data) : 0;
    c++;
  }
  fRunTable[0] = c;
}
