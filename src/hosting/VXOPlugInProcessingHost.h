// The part of the processing host that the plug-in API core calls: placing
// and removing an instance, the host's rate and architecture, and the graph
// slots that mean "no connection". The full host (slot table, heaps, packets,
// route tables, server table) is built on this class; until then concrete
// hosts, and the tests' hosts, derive from it directly. Main thread only.
#pragma once

#include <cstdint>

class VXOPlugIn;

class VXOPlugInProcessingHost {
 public:
  virtual ~VXOPlugInProcessingHost() = default;

  // 1 the box's 21065, 9 the 7k card's 2136x, 0 a host without a DSP.
  virtual int32_t QueryRuntimeArchitecture() = 0;
  virtual double QuerySampleRate() = 0;
  // Places the instance: an API code, 0 on success.
  virtual int32_t InstantiatePlugin(VXOPlugIn* plugin) = 0;
  virtual int32_t DeinstantiatePlugin(VXOPlugIn* plugin) = 0;
  // The graph's always-zero input slot and bit-bucket output slot; 0 for both
  // on a host without a graph.
  virtual int32_t QueryAlwaysZeroSlot() = 0;
  virtual int32_t QueryBitBucketSlot() = 0;
};
