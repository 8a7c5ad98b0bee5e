// VXOSlotManager, the 14 slots of one channel strip and what they make of
// the strip's plug-in graph: per channel the signal enters at the strip
// input, passes slots 0 to 13 in order and leaves at the strip output.
// Slots 0 to 3 hold the strip's character chain, 4 to 13 the user inserts
// 1 to 10. A slot holds a slot reference (VXOPlugInRef and subclasses,
// owned); the manager makes and removes the reference's nodes (one
// instance per channel, or one for all channels), re-wires a slot and its
// neighbours after each change, wires sidechains, sends and hardware
// inserts, follows the strip's width and moves the chain to another graph.
// The graph owns the nodes; the manager only records them. Main thread;
// node changes hold the graph's recursive lock.
#pragma once

#include <vector>

#include "framework/KDXString.h"
#include "hosting/VXOPlugInGraph.h"
#include "platform/carbon/QDPorts.h"
#include "platform/core/CoreTypes.h"

class QVArchiver;
class VXOAbstractChannelStrip;
class VXOChannelRef;
class VXOGraphSourceNameRef;
class VXOMixerBus;
class VXOPlugIn;
class VXOPlugInRef;
class VXOPlugInSnapshot;

// One cell of the node table: the node that processes a channel in a slot
// and the node's channel; {none, -1} when empty. Only the cell with
// channel 0 owns the node for deletion.
struct VXOPlugInNodeSlot {
  VXOPlugInNode* node = nullptr;
  SInt32 chan = -1;
};

// One level of a graph's change lock for as long as it lives (nothing for
// no graph): the graph recompiles once, when the outermost level goes.
class VXOGraphChangeBatch {
 public:
  explicit VXOGraphChangeBatch(VXOPlugInGraphBase* graph);
  ~VXOGraphChangeBatch();
  VXOGraphChangeBatch(const VXOGraphChangeBatch&) = delete;
  VXOGraphChangeBatch& operator=(const VXOGraphChangeBatch&) = delete;

 private:
  VXOPlugInGraphBase* fGraph;
};

// Where the channels of a slot output go; the base names nowhere.
class VXOOutputPath {
 public:
  virtual ~VXOOutputPath() = default;
  virtual VXOPlugInGraphBase::NodeDestinationTuple QueryDestination(long channel);
};

// Channel c goes to the graph's static output first + c.
class VXOSequentialOutputPath : public VXOOutputPath {
 public:
  explicit VXOSequentialOutputPath(long first) : fFirst(first) {}
  VXOPlugInGraphBase::NodeDestinationTuple QueryDestination(long channel) override;

 private:
  long fFirst;
};

class VXOSlotManager {
 public:
  typedef VXOPlugInGraphBase::NodeSourceTuple Source;
  typedef VXOPlugInGraphBase::NodeDestinationTuple Destination;

  static constexpr long kMaxChannels = 8;
  static constexpr long kNumStripSlots = 14;
  static constexpr long kFirstUserSlot = 4;

  // The lists sized for channels and slots, every cell empty; no strip.
  VXOSlotManager(VXOPlugInGraphBase* graph, long channels, long slots);
  virtual const char* GetFactoryName() { return "VXOSlotManager"; }
  virtual long GetArchiveVersionNumber() { return 1; }
  // Version 1. Reading bounds "mNumChannels" (1 to 8) and "mNumSlots"
  // (14) before using them (malformedArchive otherwise); the references
  // are instantiated when the manager is given its graph.
  virtual void ArchiveWith(QVArchiver* archiver, long version);
  // Empties every slot (its nodes and reference, no re-wiring) and deletes
  // the automatic inputs.
  virtual ~VXOSlotManager();
  VXOSlotManager(const VXOSlotManager&) = delete;
  VXOSlotManager& operator=(const VXOSlotManager&) = delete;

  void SetStrip(VXOAbstractChannelStrip* strip) { fStrip = strip; }
  VXOAbstractChannelStrip* QueryStrip() const { return fStrip; }
  VXOPlugInGraphBase* QueryOwningGraph() const { return fGraph; }
  long QueryNumChannels() const { return mNumChannels; }
  long QueryNumSlots() const { return mNumSlots; }
  // Sizes every list to the counts; every cell {none, -1}.
  void InitLists();

  // Queries. A channel or slot outside the manager answers none.
  VXOPlugInNode* QuerySlot(long channel, long slot) const;
  long QuerySlotNodeChannel(long channel, long slot) const;
  VXOPlugInRef* QuerySlotReference(long slot) const;
  VXOChannelRef* QuerySidechainSource(long slot) const;
  // The output source of channel n; {none, 0} outside the channels.
  Source QueryNthSourceFromSlots(long n) const;
  // The signal of a channel after a slot: the slot's node, a macro's
  // output, else what the slots before it leave (a connected hardware
  // return comes in as the graph's static input), else the strip input.
  Source FindChannelSlotSource(long channel, long slot);
  // Whether the slot holds a hardware insert whose return is wired: a
  // return channel, not bypassed, its channels inside the graph's inputs.
  bool QueryHasConnectedReturn(long slot) const;

  // Edits. Results are plug-in error codes: 0; 12 (no graph: the reference
  // waits in the slot); 2 (no such type) and 5 (no node) without an alert;
  // another instantiation failure shows an alert unless quiet.
  long InsertPlugin(long slot, VXOPlugInRef* reference);
  // Code 0 and up: plug-in type number code; -2 a graph macro as wide as the
  // strip; -3 a send; -4 a hardware insert; any other value empties the slot.
  long InsertPlugin(long slot, long code, bool preferMultiMono);
  long InsertPlugin(long slot, OSType manufacturer, OSType signature, bool preferMultiMono);
  void DeletePluginFromSlot(long slot, bool reconnect);
  void DeleteNodesFromSlot(long slot);
  void SetSidechainToSource(long slot, const VXOChannelRef* source);
  void SetSlotBypass(long slot, bool bypass);
  void SetPluginParameters(long slot, VXOPlugInSnapshot* snapshot);
  void SetParametersForSlot(long slot, long count, const double* values);
  // To every row whose node is not channel 0's (the per-channel instances
  // of a multi-mono slot).
  void BroadcastParametersForSlot(long slot, long count, const int32_t* indices, const double* values);
  void BroadcastParameterForSlot(long slot, long index, double value);
  void SetNthInputToStrip(long n, const Source& source);
  // Takes ownership of the reference (or none).
  void SetNthAutoInputToStrip(long n, VXOChannelRef* reference);
  void SetNthOutputFromStrip(long n, const Destination& destination);

  // Wiring.
  void ConnectSlot(long slot);
  void ConnectChannelSlot(long channel, long slot, bool sourcesOnly, bool destinationsOnly);
  // Takes ownership of the name reference.
  void ConnectSlotOutput(long slot, VXOOutputPath& outputPath, VXOGraphSourceNameRef* nameRef);
  void ConnectSlotOutput(long slot, VXOOutputPath& outputPath, bool isPreInsert);
  void ConnectSlotChannelSidechain(long channel, long slot);

  void SetName(const KDXString& name);
  void QueryName(KDXString& name) const { name = fName; }
  void UpdateSlotName(long slot);
  void SetSendStripColors(const RGBColor& colour);
  void UpdateStripGain();
  void RefreshLastSend();
  void InvalidateBus(VXOMixerBus* bus);

  // Moving and resizing.
  void SetOwningGraph(VXOPlugInGraphBase* graph);
  void SetChannelWidth(long width);

  bool QueryIsQuiet() const { return fQuiet; }

 private:
  // One plug-in for the reference: a node (or none) and a code.
  long InstantiatePlugin(VXOPlugInRef* reference, VXOPlugInNode** node);
  Source ChannelInput(long channel);
  bool ValidChannel(long c) const { return c >= 0 && c < mNumChannels; }
  bool ValidSlot(long s) const { return s >= 0 && s < mNumSlots; }
  VXOPlugInNodeSlot& Cell(long c, long s) { return fTable[size_t(c)][size_t(s)]; }
  const VXOPlugInNodeSlot& Cell(long c, long s) const { return fTable[size_t(c)][size_t(s)]; }
  // The static input a connected return brings channel c in on.
  Source ReturnSource(long slot, long channel) const;
  void RecordInsertCommand(long slot);
  void Reset();

  VXOAbstractChannelStrip* fStrip = nullptr;
  VXOPlugInGraphBase* fGraph;
  long mNumChannels;
  long mNumSlots;
  std::vector<std::vector<VXOPlugInNodeSlot>> fTable;  // [channel][slot]
  std::vector<VXOPlugInRef*> fSlots;
  std::vector<VXOChannelRef*> fAutoInputs;
  std::vector<Source> fInputs;
  std::vector<Destination> fOutputs;
  std::vector<Source> fOutputSources;
  KDXString fName{""};
  bool fQuiet = false;
  // While the references are put back into a new graph: that is no user
  // edit, and records no undo step.
  bool fReinserting = false;
  long fQuietFailure = 0;  // the first instantiation failure of a quiet pass
};

// An empty manager (no strip, no graph, no channels or slots), for the
// object archiver.
VXOSlotManager* VXOSlotManager_Factory();
