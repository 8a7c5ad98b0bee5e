// VXOPlugInNode, the place of one plug-in instance in a plug-in graph: the
// slot of each of its inputs and outputs, the marks the run-order and latency
// analyses leave on it, the buffer lists of a host-based plug-in, and in a
// macro the node of the hosting graph that really runs the plug-in. A node
// wires itself when made (inputs on the always-zero slot, each output on a
// fresh slot) and unwires itself when destroyed; the graph makes and destroys
// nodes. Not the instance and not the graph. Main thread only.
#pragma once

#include <cstdint>
#include <vector>

#include "hosting/KDXHierarchicalParamPopupSelection.h"
#include "hosting/QVAttributes.h"

class VXOPlugIn;
class QVArchiver;
class VXOPlugInGraphBase;
class QVPlugIn_GenericRep;
struct VXOBufferList;
struct VXODoubleBufferList;

// The plug-in's preset selection while a node's attribute block is written
// or read (key "piPS"): five big-endian words, 0 and the selection's four
// fields. The reader ignores the first word; a block too short for the rest
// leaves the selection empty.
class VXOPlugInNodeSelectedPresetAttribute : public QVAttribute {
 public:
  static constexpr UInt32 kKey = 'piPS';
  VXOPlugInNodeSelectedPresetAttribute() = default;
  explicit VXOPlugInNodeSelectedPresetAttribute(const KDXHierarchicalParamPopupSelection& s) : fSelection(s) {}
  void WriteTo(QVStream* stream) override;
  void ReadFrom(QVStream* stream) override;
  const char* GetFactoryName() override { return "VXOPlugInNodeSelectedPresetAttributeFactory"; }
  QVAttributeFactoryProc GetFactoryAddress() override;
  KDXHierarchicalParamPopupSelection fSelection;
};

// Made as the attribute type the attribute readers call factories through.
extern "C" QVAttribute* VXOPlugInNodeSelectedPresetAttributeFactory();

class VXOPlugInNode : public QVAttributes {
 public:
  enum : int32_t {
    kPlugInNode = 0,
    kInputPortNode = 1,
    kOutputPortNode = 2,
    kGraphMacroNode = 3,
  };

  // Runs ConfigureIO against the graph (nothing without graph). The node
  // owns the plug-in unless it is the underlying node of a macro node.
  VXOPlugInNode(VXOPlugIn* plugin, VXOPlugInGraphBase* graph, int32_t nodeNumber);
  VXOPlugInNode(const VXOPlugInNode&) = delete;
  VXOPlugInNode& operator=(const VXOPlugInNode&) = delete;
  // Disconnects every input and everything its outputs feed, frees its
  // output slots, drops its pending input connections, then deletes the
  // plug-in (unless an underlying node).
  ~VXOPlugInNode() override;

  // The node's attribute block (its view state), with the plug-in's preset
  // selection under "piPS" while it is written; reading gives a stored
  // selection back to the plug-in. Reading throws notEnoughBytes for a
  // malformed block.
  void WriteTo(QVStream* stream) override;
  void ReadFrom(QVStream* stream) override;

  // 0, or the graph's instantiation error (-2003 without host); on success
  // the plug-in learns the slots the node held (a macro node's: those of
  // the end of its underlying chain).
  virtual int32_t Instantiate();
  // The host's DeinstantiatePlugin result; 0 when the plug-in has no host.
  virtual int32_t Deinstantiate();
  virtual int32_t QueryNodeType() { return fNodeType; }
  // A plug-in node's counts and pin types are its plug-in's current ones.
  virtual int32_t QueryNumInputs();
  virtual int32_t QueryNumOutputs();
  // -1 outside the wired pins.
  virtual int32_t QueryNthOutputSlot(int32_t n);
  virtual int32_t QueryNthInputSlot(int32_t n);
  // Stores the slot; while the graph's change lock is held the plug-in hears
  // of it at the next graph change, else at once. Ignored outside the wired inputs.
  virtual void SetNthInputSlot(int32_t input, int32_t slot);
  virtual int32_t QueryNthOutputType(int32_t n);
  virtual int32_t QueryNthInputType(int32_t n);
  virtual bool QueryIsVisited() { return fVisited; }
  virtual void SetVisited(bool v) { fVisited = v; }
  virtual bool QueryIsComplete() { return fComplete; }
  virtual void SetComplete(bool v) { fComplete = v; }
  virtual int32_t QueryCardinality() { return fCardinality; }
  virtual void SetCardinality(int32_t c) { fCardinality = c; }
  virtual bool QueryIsVisitedLatency() { return fVisitedLatency; }
  virtual void SetVisitedLatency(bool v) { fVisitedLatency = v; }
  virtual bool QueryIsCompleteLatency() { return fCompleteLatency; }
  virtual void SetCompleteLatency(bool v) { fCompleteLatency = v; }
  virtual int32_t QueryCardinalityLatency() { return fCardinalityLatency; }
  virtual void SetCardinalityLatency(int32_t c) { fCardinalityLatency = c; }
  virtual bool QueryIsRunnable() { return fCardinality != -1; }
  virtual bool QueryWasProcessed() { return fWasProcessed; }
  virtual void ResetWasProcessed() { fWasProcessed = false; }
  virtual void SetWasProcessed() { fWasProcessed = true; }
  virtual VXOPlugInGraphBase* QueryGraph() { return fGraph; }
  // Rewires the node to its plug-in's current counts; nothing when they
  // have not changed.
  virtual void ConfigureIO();
  virtual void SetRep(QVPlugIn_GenericRep* rep) { fRep = rep; }
  virtual QVPlugIn_GenericRep* QueryRep() { return fRep; }
  virtual const char* GetFactoryName() { return "VXOPlugInNode"; }
  virtual int32_t GetArchiveVersionNumber() { return 1; }
  // The object-archive form; "attr" (version 1 on) is the attribute block
  // in lowercase hex. Reading throws the archiver's exceptions, also for
  // slot tables that do not match their counts or malformed hex.
  virtual void ArchiveWith(QVArchiver* archiver, long version);

  VXOPlugIn* QueryPlugin() const { return fPlugIn; }
  int32_t QueryNodeNumber() const { return fNodeNumber; }
  void SetNodeNumber(int32_t n) { fNodeNumber = n; }
  // The pins the node is wired for (its counts at the last ConfigureIO).
  int32_t QueryNumWiredInputs() const { return fNumInputs; }
  int32_t QueryNumWiredOutputs() const { return fNumOutputs; }
  int32_t QueryLatency() const { return fLatency; }
  // The slots of the wired pins, and both analyses' marks at once: what the
  // graph's compile reads and leaves for every node.
  const int32_t* QueryInputSlotTable() const { return fInputSlots.data(); }
  const int32_t* QueryOutputSlotTable() const { return fOutputSlots.data(); }
  void SetAnalysisMarks(bool visited, bool complete, int32_t cardinality) {
    fVisited = visited;
    fComplete = complete;
    fCardinality = cardinality;
  }
  void SetLatencyMarks(bool visited, bool complete, int32_t cardinality) {
    fVisitedLatency = visited;
    fCompleteLatency = complete;
    fCardinalityLatency = cardinality;
  }
  // Changes whenever the slot tables or their counts do, and differs
  // between any two nodes ever made: a graph tells from it alone whether
  // the wiring it read of this node still holds.
  uint64_t QueryWiringStamp() const { return fWiringStamp; }
  // The cache line of the plug-in, the counts, the marks and the stamp.
  const void* QueryCompileLine() const { return &fPlugIn; }

  bool QueryHasSidechainInput();
  int32_t QuerySidechainInput();

  VXOPlugInNode* QueryUnderlyingNode() const { return mUnderlyingNode; }
  void SetUnderlyingNode(VXOPlugInNode* node) { mUnderlyingNode = node; }
  bool QueryIsUnderlyingNode() const { return mIsUnderlyingNode; }
  void SetIsUnderlyingNode(bool v) { Own(fPlugIn, v); }
  // The end of the chain of underlying nodes (this node when it has none).
  VXOPlugInNode* QueryBaseUnderlyingNode();

  // Host-based plug-ins: the output lists own their buffers, the input
  // lists only hold pointers the evaluation fills. Null for other types.
  VXOBufferList* QueryInputList() const { return fInputList; }
  VXOBufferList* QueryOutputList() const { return fOutputList; }
  VXODoubleBufferList* QueryDoubleInputList() const { return fDoubleInputList; }
  VXODoubleBufferList* QueryDoubleOutputList() const { return fDoubleOutputList; }

  // True only for a node that is alive now (false for null and for the
  // pseudo-node codes). Never reads the referenced memory.
  static bool IsValidObject(const VXOPlugInNode* node);
  // Whether a live node other than except owns the plug-in (is not an
  // underlying node of it): an archive must not give a plug-in two owners.
  // Constant time: the live owners of each plug-in are counted.
  static bool IsPlugInOwned(const VXOPlugIn* plugin, const VXOPlugInNode* except);
  // For an archive reader giving up: the node lets go of its plug-in
  // without deleting it, and is then destroyed without touching its graph.
  void ForgetPlugIn() { Own(nullptr, mIsUnderlyingNode); }

 private:
  // Every change of the plug-in or of the underlying flag of a live node
  // goes through here, which keeps the owner counts.
  void Own(VXOPlugIn* plugin, bool underlying);
  void ReleaseBufferLists();
  // False for a node of a macro with hosting graph: its plug-in hears only
  // the hosting graph's slots, through the underlying node.
  bool TellsPlugInSlots() const;
  // After every change of the slot tables.
  void RestampWiring();

  VXOPlugInGraphBase* fGraph;
  // What the graph's compile reads of every node and the marks it leaves,
  // in one cache line (the slot tables' addresses at its end).
  alignas(64) VXOPlugIn* fPlugIn;
  int32_t fNumInputs = 0;
  int32_t fNumOutputs = 0;
  bool fVisited = false;
  bool fComplete = false;
  int32_t fCardinality = -1;
  bool fVisitedLatency = false;
  bool fCompleteLatency = false;
  int32_t fCardinalityLatency = -1;
  uint64_t fWiringStamp = 0;
  std::vector<int32_t> fInputSlots;
  std::vector<int32_t> fOutputSlots;
  VXOPlugInNode* mUnderlyingNode = nullptr;
  bool mIsUnderlyingNode = false;
  std::vector<int32_t> fInputSlotTypes;
  std::vector<int32_t> fOutputSlotTypes;
  int32_t fLatency = 0;
  int32_t fNodeNumber;
  int32_t fNodeType = kPlugInNode;
  VXOBufferList* fInputList = nullptr;
  VXOBufferList* fOutputList = nullptr;
  VXODoubleBufferList* fDoubleInputList = nullptr;
  VXODoubleBufferList* fDoubleOutputList = nullptr;
  QVPlugIn_GenericRep* fRep = nullptr;
  bool fWasProcessed = false;
  bool mSidechainDetected = false;
  bool mHasSidechain = false;
  int32_t mSidechainInput = -1;
};

// A node without plug-in, graph or slots, numbered 0, for the object archiver.
extern "C" VXOPlugInNode* VXOPlugInNode_Factory();
