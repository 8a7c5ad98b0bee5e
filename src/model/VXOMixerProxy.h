// VXOMixerProxy: a mix bus's handle on one instance of the DSP mixer
// plug-in ('QVZ ' 'mMix') in one processing host's plug-in graph. It hands
// the mixer's 48 inputs to strip channels (lowest first), writes crosspoint
// and master gains as one SetParameters call each, wires the mixer's pins in
// the host's graph, brackets crosspoint batches and reads meters at most
// once per 2 ticks. Without its plug-in (no such type, a failed placing, or
// made by the archive reader) it still hands out inputs and ignores the
// rest. It is not the plug-in: the graph owns the node and the node the
// plug-in. Owned by its bus; main thread only, no lock.
#pragma once

#include <cstdint>

#include "hosting/VXOPlugInGraph.h"
#include "platform/core/CoreTypes.h"

class QVArchiver;
class VXOPlugIn;
class VXOPlugInNode;
class VXOPlugInProcessingHost;
struct VXOMeterData;

class VXOMixerProxy {
 public:
  typedef VXOPlugInGraphBase::NodeSourceTuple NodeSourceTuple;
  typedef VXOPlugInGraphBase::NodeDestinationTuple NodeDestinationTuple;

  // The mixer plug-in's geometry, as the proxy relies on it.
  static constexpr OSType kMixerManufacturer = 'QVZ ';
  static constexpr OSType kMixerType = 'mMix';
  static constexpr long kMixerInputs = 48;       // mixer inputs 0 to 47
  static constexpr long kBusChannels = 8;        // bus channels 0 to 7
  static constexpr long kChannelStride = 49;     // input i into channel k: 49 x k + i
  static constexpr long kMasterInput = 48;       // master of channel k: 49 x k + 48
  static constexpr long kMixWidthParameter = 392;
  static constexpr long kBusWidthParameter = 393;
  static constexpr long kInputMeterBase = 8;     // input i: meter 8 + i
  static constexpr UInt32 kMeterRefreshTicks = 2;

  // Without a host (the archive's factory): no plug-in, no node, counters 0.
  VXOMixerProxy();
  // Places a mixer on the host's graph (marked as the mixer's graph first).
  // A placing answered -2003 (the box cannot be reached) keeps plug-in and
  // node, so that the mixer is complete when the box returns; any other
  // failure, or no registered mixer type, leaves the proxy without them.
  explicit VXOMixerProxy(VXOPlugInProcessingHost* host);
  VXOMixerProxy(const VXOMixerProxy&) = delete;
  VXOMixerProxy& operator=(const VXOMixerProxy&) = delete;

  virtual const char* GetFactoryName() { return "VXOMixerProxy"; }
  virtual UInt32 GetArchiveVersionNumber() { return 0; }
  // Version 0, only in archives that carry DSP layout data (the same test
  // both ways): "mMixerPlugin" (a reference to the graph's plug-in),
  // "mMixerPluginGraphNode" (the graph's node: a node the archive holds
  // only here is passed over, the proxy makes none of its own),
  // "assignedInputs", "mBusWidth", "mNumActiveInputs", "mLastRefresh".
  // Reading checks the whole record first (malformedArchive: not exactly 48
  // flags, a bus width outside 0..8, an active count outside 0..48 or below
  // the highest taken input + 1) and then takes it.
  virtual void ArchiveWith(QVArchiver* archiver, long version);
  // Takes the node (and with it the plug-in) out of its graph.
  virtual ~VXOMixerProxy();

  // The lowest free mixer input, now taken; -1, changing nothing, when all
  // 48 are taken. Raising the active count writes it to parameter 392.
  long AllocateInput();
  // Frees the input and writes zero to its crosspoints into all eight bus
  // channels; freeing the highest active input lowers the active count to
  // the highest still taken + 1 (at least 1) and writes it. Nothing for an
  // input outside 0..47.
  void DeallocateInput(long input);
  // gains[k] into parameter 49 x k + input for k < count, in one call;
  // nothing for an input outside 0..47, and at most 8 channels.
  void SetGainsForChannel(long input, long count, const double* gains);
  // The gain into the masters of channels first .. first + count - 1, in
  // one call; channels outside 0..7 are not written.
  void SetMasterForBus(long firstChannel, long count, double gain);
  // Wiring in the node's graph: source into mixer input; any source into any
  // destination (the graph's static outputs, say); every connection a
  // source feeds, or the mixer's output of one bus channel feeds.
  void Connect(const NodeSourceTuple& source, long input);
  void Disconnect(long input);
  void ConnectArbitary(const NodeSourceTuple& source, const NodeDestinationTuple& destination);
  void DisconnectOutput(const NodeSourceTuple& source);
  void DisconnectOutput(long channel);
  // {node, input} and {node, channel}, made even without a node.
  NodeDestinationTuple QueryMixerInputPin(long input) const;
  NodeSourceTuple QueryMixerOutputPin(long channel) const;
  // The node's graph; null without a (live) node.
  VXOPlugInGraphBase* QueryOwningGraph() const;

  // Reads the mixer's meters from the DSP unless the last read was less
  // than 2 ticks ago; a tick count below the last (it wrapped) always reads.
  void RefreshMeters();
  // The plug-in's meter 8 + input; null without a plug-in or for an input
  // outside 0..47.
  VXOMeterData* QueryNthInputMeter(long input);

  // The plug-in's nested crosspoint collection: the outermost flush sends
  // what changed. Callers pair them on every path.
  void AccumulateCrosspointChanges();
  void FlushCrosspointChanges();

  // The bus's width: a changed width within 0..8 is stored and written to
  // parameter 393; anything else changes nothing.
  void SetBusWidth(long width);
  long QueryBusWidth() const { return mBusWidth; }
  long QueryNumActiveInputs() const { return mNumActiveInputs; }
  bool QueryIsInputAssigned(long input) const {
    return input >= 0 && input < kMixerInputs && assignedInputs[input] != 0;
  }
  UInt32 QueryLastRefresh() const { return mLastRefresh; }
  VXOPlugIn* QueryMixerPlugin() const { return mMixerPlugin; }
  VXOPlugInNode* QueryMixerPluginGraphNode() const { return mMixerPluginGraphNode; }

 private:
  void WriteParameter(long index, double value);

  VXOPlugIn* mMixerPlugin = nullptr;
  VXOPlugInNode* mMixerPluginGraphNode = nullptr;  // the graph's
  char assignedInputs[kMixerInputs] = {};
  long mBusWidth = 0;
  long mNumActiveInputs = 0;
  UInt32 mLastRefresh = 0;
};

VXOMixerProxy* VXOMixerProxy_Factory();
