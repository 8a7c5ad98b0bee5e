// The plug-in graph of one processing host: nodes (plug-in instances),
// numbered signal slots and the connections between static inputs, node
// pins and static outputs; the change lock that batches edits; and the
// compile into the host's input route, output route and run tables with the
// run order by depth and the latency of each output. VXOPlugInGraphBase is
// the model; VXOPlugInGraph is bound to a host and compiles on every change.
// It processes no signal except the host-side RunGraph of host-based
// plug-ins. The stream and object-archive forms, bypass and the edit lock
// are here too; macros (graphs nested in a hosting graph) are
// VXOPlugInGraphMacro.
// Main thread; every mutating operation, the analyses and the compile hold
// the graph's recursive mutex (a hosting graph's is taken second).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <unordered_set>
#include <vector>

#include "hosting/QVAttributes.h"
#include "hosting/VXOPlugInNode.h"
#include "platform/core/CoreTypes.h"

class VXOPlugIn;
class VXOPlugInType;
class VXOPlugInProcessingHost;
class VXOGraphSourceNameRef;
class KDXNotificationCenter;
class QVStream;
class QVArchiver;
class VXOPlugInEnvironment;
struct VXOBufferList;
struct VXODoubleBufferList;

// The pseudo-nodes of the endpoint tuples: a static input as source, a
// static output as destination. They never equal a node's address and are
// never dereferenced; the stream form writes them as -1 and -2.
inline VXOPlugInNode* const kVXOPlugInNodeInputPseudoNode = reinterpret_cast<VXOPlugInNode*>(intptr_t(-1));
inline VXOPlugInNode* const kVXOPlugInNodeOutputPseudoNode = reinterpret_cast<VXOPlugInNode*>(intptr_t(-2));

// Message ids posted on a graph's notification center.
enum : int32_t {
  kVXOGraphChangedNotification = 0,
  kVXOMacroOutputConnectionChangedNotification = 1,
  kVXOMacroInputConnectionChangedNotification = 2,
};

// An input connection of a plug-in that waits for the next graph change.
struct VXOPluginInputConnection {
  VXOPlugIn* plugin;
  int32_t input;
  int32_t slot;
};

class VXOPlugInGraphBase : public QVAttributes {
 public:
  struct NodeTuple {
    NodeTuple() = default;
    NodeTuple(VXOPlugInNode* n, int32_t c) : node(n), chan(c) {}
    NodeTuple(const NodeTuple&) = default;
    NodeTuple& operator=(const NodeTuple&) = default;
    virtual ~NodeTuple() = default;
    virtual void Refresh() {}
    VXOPlugInNode* node = nullptr;
    int32_t chan = -1;
  };
  // Output chan of node, or static input chan of the input pseudo-node.
  struct NodeSourceTuple : NodeTuple {
    using NodeTuple::NodeTuple;
  };
  // Input chan of node, or static output chan of the output pseudo-node.
  struct NodeDestinationTuple : NodeTuple {
    using NodeTuple::NodeTuple;
  };
  struct NodeConnectionTuple {
    VXOPlugInNode* src;
    int32_t out;
    VXOPlugInNode* dst;
    int32_t in;
  };

  // Slots 0..I-1 the static inputs, I..I+D-2 dynamic, I+D-1 the muted slot
  // (taken from the start, never handed out), I+D the always-zero slot, I+D+1
  // the bit bucket. Every static output starts on the always-zero slot.
  VXOPlugInGraphBase(int32_t staticInputs, int32_t staticOutputs, int32_t dynamicSlots);
  VXOPlugInGraphBase(const VXOPlugInGraphBase&) = delete;
  VXOPlugInGraphBase& operator=(const VXOPlugInGraphBase&) = delete;
  // Deletes the notification center first, then the nodes, last to first.
  ~VXOPlugInGraphBase() override;

  // The compile (VXOPlugInGraph); nothing in the base.
  virtual void GraphChanged();
  // The lowest free slot, now written by (node, output); -1 when none is free.
  virtual int32_t AllocateSlot(VXOPlugInNode* node, int32_t output);
  // Frees the slot when that node writes it; else nothing.
  virtual void DeallocateSlot(int32_t slot, VXOPlugInNode* node);
  // Depth of the signal in a slot / of a node: -1 nothing reaches it, -2 a
  // feedback loop in progress.
  virtual int32_t AnalyzeSlot(int32_t slot);
  virtual int32_t AnalyzeNode(VXOPlugInNode* node);
  virtual int32_t AnalyzeSlotLatency(int32_t slot);
  virtual int32_t AnalyzeNodeLatency(VXOPlugInNode* node);
  virtual void SetPlugInProcessingHost(VXOPlugInProcessingHost* host);
  virtual VXOPlugInProcessingHost* QueryPlugInProcessingHost();
  virtual bool QuerySupportsPlugInType(VXOPlugInType* type);
  // The change lock: nested; while held the compile is deferred and the
  // host defers DSP frees. Releasing the last lock runs a deferred compile.
  virtual void SetLocked(bool lock);
  virtual bool QueryLocked();
  virtual void AccumulateChanges();
  virtual void FlushChanges();  // nothing when not locked
  virtual void PostInputConnection(VXOPlugIn* plugin, int32_t input, int32_t slot);
  virtual void InvalidateInputConnection(VXOPlugIn* plugin, int32_t input);
  // Makes and appends a node for the plug-in (wired, unconnected); the graph
  // owns it. Null for a null plug-in.
  virtual VXOPlugInNode* CreateNode(VXOPlugIn* plugin);
  // Remove and destroy one node (and its plug-in), renumber the rest and
  // recompile. A node or plug-in the graph does not hold only posts id 0.
  virtual void RemoveNode(VXOPlugIn* plugin);
  virtual void RemoveNode(VXOPlugInNode* node);
  virtual void ClearGraph();
  virtual int32_t QueryNumberOfNodes();
  virtual VXOPlugInNode* QueryNthNode(int32_t n);  // null outside
  virtual VXOPlugInNode* QueryNodeForPlugIn(VXOPlugIn* plugin);
  virtual int32_t QueryAlwaysZeroSlot();
  virtual int32_t QueryBitBucketSlot();
  // fCurrentBlockSize zeroed samples each, made on first query (host-based
  // processing); the hosting graph's when there is one.
  virtual float* QueryAlwaysZeroBuffer();
  virtual float* QueryBitBucketBuffer();
  virtual int32_t QueryNumberOfConnections();
  // Null when n is outside the records.
  virtual const NodeConnectionTuple* QueryNthConnection(int32_t n);

  // Connections. Each destination has at most one source; connecting it
  // again replaces the old one. Anything without a slot, out of range or not
  // a live node changes nothing.
  virtual void Connect(VXOPlugIn* a, int32_t output, VXOPlugIn* b, int32_t input);
  virtual void Connect(VXOPlugInNode* a, int32_t output, VXOPlugInNode* b, int32_t input);
  virtual void Connect(int32_t staticInput, VXOPlugIn* b, int32_t input);
  virtual void Connect(int32_t staticInput, VXOPlugInNode* b, int32_t input);
  virtual void Connect(VXOPlugIn* a, int32_t output, int32_t staticOutput);
  virtual void Connect(VXOPlugInNode* a, int32_t output, int32_t staticOutput);
  virtual void Connect(int32_t staticInput, int32_t staticOutput);
  virtual void Disconnect(VXOPlugIn* b, int32_t input);
  virtual void Disconnect(VXOPlugInNode* b, int32_t input);
  virtual void Disconnect(int32_t staticOutput);
  // The output is driven from the muted slot, which no node writes.
  virtual void Mute(int32_t staticOutput);
  // Muted outputs become unconnected; no recompile (the caller's job).
  virtual void DisconnectMutedOutputs();
  // The record-enable state of a static output (a recording return);
  // nothing, false, outside the outputs.
  virtual void SetRecordEnable(int32_t output, bool enable);
  virtual bool QueryRecordEnable(int32_t output);
  virtual void DisconnectAllInputsFedByNode(VXOPlugInNode* node, int32_t output);
  virtual void DisconnectAllInputsFedBySlot(int32_t slot);
  virtual void Connect(const NodeSourceTuple& s, const NodeDestinationTuple& d);
  virtual void Disconnect(const NodeDestinationTuple& d);
  virtual void DisconnectAllInputsFedBySource(const NodeSourceTuple& s);

  virtual int32_t QueryNumStaticInputs() { return fNumStaticInputSlots; }
  virtual int32_t QueryNumStaticOutputs() { return fNumStaticOutputSlots; }
  // Entry n of the names table, or "Input %d" / "Output %d" (n + 1) in one
  // shared buffer that the next call overwrites.
  virtual const char* QueryNthStaticInputName(int32_t n);
  virtual const char* QueryNthStaticOutputName(int32_t n);
  virtual const char* QueryNthStaticInputHWName(int32_t n);
  virtual const char* QueryNthStaticOutputHWName(int32_t n);
  virtual bool QueryIsFWOutput(int32_t n);
  // Caller-owned tables of at least I (O) names.
  virtual void SetStaticInputNames(const char* const* names) { fStaticInputNames = names; }
  virtual void SetStaticOutputNames(const char* const* names) { fStaticOutputNames = names; }
  // Recompute the node marks, fNodeRunOrder and fOutputLatency.
  virtual void AnalyzeGraph();
  virtual void AnalyzeGraphLatency();
  // The stream form: nodes (type, parameter snapshot, attribute block),
  // connections, then "gExt" with the bypass word and the password hash.
  // WriteTo answers true. ReadFrom (into a cleared graph) re-creates the
  // plug-ins from the environment's types; unknown types and out-of-range
  // connections are dropped (error 2). It answers false for a malformed
  // stream (a count or length beyond the bytes left, a cut record): the
  // read stops there, keeping what was read, error kVXOInvalidGraph.
  virtual bool WriteTo(QVStream& stream);
  virtual bool ReadFrom(QVStream& stream);
  void WriteTo(QVStream* stream) override { WriteTo(*stream); }
  void ReadFrom(QVStream* stream) override { ReadFrom(*stream); }
  // Node count 0 and connection count 0 (a macro: its pass-through).
  virtual void WriteEmptyTo(QVStream& stream);
  // Of the last ReadFrom.
  virtual bool ReinstantiationFromStreamSucceeded() { return mReinstantedProperlyFromStream; }
  virtual int32_t ReinstantiationFromStreamError() { return mReinstantiationError; }
  // Pushes the graph to its host again.
  virtual void AssertState();
  virtual bool QueryIsInInitialClearState() { return fInitialClearState; }
  virtual bool QueryIsMacro() { return false; }
  virtual int32_t StartGraph();
  virtual int32_t ResetGraph();
  virtual int32_t StopGraph();
  // Host-side evaluation of host-based plug-ins in run order; the last
  // Process result, 0 when none ran.
  virtual int32_t RunGraph(VXOBufferList* in, VXOBufferList* out);
  // Visits the run order, processes nothing, answers 0.
  virtual int32_t RunGraph(VXODoubleBufferList* in, VXODoubleBufferList* out);
  virtual void SetSampleRate(double rate) { fCurrentSampleRate = rate; }
  virtual double QuerySampleRate() { return fCurrentSampleRate; }
  virtual void SetBlockSize(int32_t frames);
  virtual int32_t QueryBlockSize() { return fCurrentBlockSize; }
  // Samples; -1 for an unconnected output or one outside the outputs.
  virtual int32_t QueryOutputLatency(int32_t output);
  // The host graph instantiates on its host; the base passes to its hosting
  // graph, -2003 without one.
  virtual int32_t DoInstantiation(VXOPlugInType* type, VXOPlugIn* plugin);
  virtual const char* GetFactoryName() { return "VXOPlugInGraphBase"; }
  virtual int32_t GetArchiveVersionNumber() { return 0; }
  // The object-archive form, every field under its name. Reading throws the
  // archiver's exceptions, also for counts beyond the bytes left and tables
  // that do not match the counts read.
  virtual void ArchiveWith(QVArchiver* archiver, long version);

  // Moves the graph into another hosting graph through its stream form:
  // the nodes leave the old hosting graph and are made again in the new one.
  virtual void SetHostingGraph(VXOPlugInGraphBase* graph);

  // The edit lock: a 32-bit hash of the password, 0 for none. It keeps a
  // graph from being edited by accident; it protects nothing.
  static int32_t ComputePasswordFromString(const char* password);
  void SetPassword(const char* password);
  // Whether the text hashes to the stored hash; the answer is kept for AllowUI.
  bool VerifyPassword(const char* password);
  bool HasPassword() const { return mPassword != 0; }
  bool AllowUI() const { return mPassword == 0 || mAllowOpenUI; }
  int32_t QueryPasswordHash() const { return mPassword; }

  // Bypass: the state, and on a macro's bypass node the A/B parameter
  // (0.0 bypassed, 1.0 not).
  virtual void SetIsBypassed(bool bypassed);
  bool QueryIsBypassed() const { return mBypassed != 0; }
  bool QueryHasBypass() const { return mBypassNode != nullptr; }
  VXOPlugInNode* QueryBypassNode() const { return mBypassNode; }

  // The connection workers (used by macros on their hosting graph).
  void DoConnect(VXOPlugInNode* src, int32_t out, VXOPlugInNode* dst, int32_t in);
  void DoDisconnect(VXOPlugInNode* dst, int32_t in);
  void DoMute(int32_t output);
  void DoReconnect(int32_t n);
  bool QueryIsStaticOutputConnected(int32_t output);
  int32_t QueryNextUnallocatedStaticOutput();

  bool VerifyNodeValid(VXOPlugInNode* node);
  void UpdateNumberOfDynamicSlots(int32_t dynamicSlots);
  void ThreadLock() { fMutex.lock(); }
  void ThreadUnlock() { fMutex.unlock(); }
  void SetUsingAsUbergraph(bool on) { mIsBeingUsedAsUbergraph = on; }
  bool QueryIsUsedAsUbergraph() const { return mIsBeingUsedAsUbergraph; }
  KDXNotificationCenter* QueryNotificationCenter() const { return fNotificationCenter.get(); }
  void SetTRV2Offset(bool on) { mNeedsTRV2Offset = on; }
  void SetDKT560Offset(bool on) { mNeedsDKT560Offset = on; }
  // The slot static input i is read from, with the box offsets; -1 when it
  // has none (i outside the inputs, or the offset slot not below I).
  int32_t QueryStaticInputSlot(int32_t i) const;
  int32_t QueryMutedSlot() const { return fMutedSlot; }
  int32_t QueryNumDynamicSlots() const { return fNumDynamicInputSlots; }
  bool QueryIsSlotAllocated(int32_t slot) const;
  // Who writes a slot: (input pseudo-node, k) for a static input slot,
  // (node, output), or (null, -1); (null, -1) outside the slots.
  NodeSourceTuple QuerySlotSource(int32_t slot) const;
  int32_t QueryOutputRoute(int32_t output) const;
  const std::vector<VXOPlugInNode*>& QueryNodeRunOrder() const { return fNodeRunOrder; }
  bool QueryPendingGraphChanges() const { return fPendingGraphChanges; }
  const std::vector<VXOPluginInputConnection>& QueryPendingConnections() const { return mPendingConnectionSet; }
  VXOPlugInGraphBase* QueryHostingGraph() const { return mHostingGraph; }
  // The compiled tables (word 0 the count).
  const std::vector<int32_t>& QueryInputRouteTable() const { return fStaticInputRouteTable; }
  const std::vector<int32_t>& QueryOutputRouteTable() const { return fStaticOutputRouteTable; }
  const std::vector<int32_t>& QueryRunTable() const { return fRunTable; }

  // Source names of the static outputs; the graph owns them.
  void SetStaticOutputSourceNameRef(int32_t output, VXOGraphSourceNameRef* ref);
  VXOGraphSourceNameRef* QueryStaticOutputSourceNameRef(int32_t output);

 protected:
  // Posts on the notification center (none while it is being destroyed).
  void PostNotification(int32_t id);
  // The source slot of (src, out): a node's output slot or a static input's slot.
  int32_t GetSource(VXOPlugInNode* src, int32_t out);
  // The endpoint in hosting-graph terms (macros).
  void MapSource(VXOPlugInNode* src, int32_t out, VXOPlugInNode*& hsrc, int32_t& hout);
  void MapDestination(VXOPlugInNode* dst, int32_t in, VXOPlugInNode*& hdst, int32_t& hin);
  void ReleaseSourceName(int32_t output);
  bool IsNodeEndpoint(VXOPlugInNode* node) const;
  // Fills the three tables from the analysed graph and the host; with the
  // walk that analysed it, the run table from the walk's arrays.
  struct Walk;
  struct WalkDeleter {
    void operator()(Walk* walk) const;
  };
  void CompileTables(VXOPlugInProcessingHost* host, const Walk* walk = nullptr);
  // An ubergraph's rebuild (its nodes are the mixer's): deinstantiate,
  // empty tables, reinstantiate, recompile.
  void ReinstantiateOnHost(VXOPlugInProcessingHost* host);
  void DestroyNode(VXOPlugInNode* node);
  // AnalyzeGraph (depths) and AnalyzeGraphLatency (latencies) over one
  // walk of the graph's arrays; with compile, then CompileTables(host) while
  // the walk still holds what the nodes answered.
  void Analyze(bool depths, bool latencies, bool compile = false, VXOPlugInProcessingHost* host = nullptr);
  // The analyses through the nodes' own marks, for a graph whose slots a
  // live node outside it still writes.
  void AnalyzeGraphNodeByNode();
  void AnalyzeGraphLatencyNodeByNode();
  // Where the stream reader and the bypass builder find plug-in types: the
  // host's environment (the hosting graph's for a macro), else the one the
  // console installs for archives.
  VXOPlugInEnvironment* QueryTypeEnvironment();
  // The stream form's node entries and connection records.
  void WriteNodes(QVStream& stream);
  bool ReadStream(QVStream& stream);
  // Whether a record of fConnections may end at (dst, in): false only when
  // none does, so that a disconnect of an input that has no record does not
  // search them all. The counts (and those of the records from each static
  // input, which the compile reads) follow every record added or erased here
  // and are made again whenever fConnections was changed without them.
  bool MayHaveConnection(VXOPlugInNode* dst, int32_t in);
  void CountConnection(const NodeConnectionTuple& record, int32_t change);
  void RecountConnections();
  void RecountInputRecords();  // the records from each static input only
  // fConnections made anew: counted again when a disconnect first asks.
  void ForgetConnectionCounts() {
    fConnectionCounts.clear();
    fCountedConnections = SIZE_MAX;
  }

  // A plug-in pin, or a node's, as a key.
  struct PinKey {
    const void* owner;
    int32_t pin;
    bool operator==(const PinKey&) const = default;
  };
  struct PinKeyHash {
    size_t operator()(const PinKey& k) const { return std::hash<const void*>()(k.owner) * 31 + size_t(k.pin); }
  };

  VXOPlugInGraphBase* mHostingGraph = nullptr;
  int32_t mBypassed = 0;
  VXOPlugInNode* mBypassNode = nullptr;
  std::vector<NodeSourceTuple> mSubGraphSources;
  std::vector<NodeDestinationTuple> mSubGraphDestinations;
  std::vector<UInt8> fSlotsAllocationVector;
  size_t fFreeSlotHint = 0;  // no free slot lies below it; 0 whenever the vector is made anew
  std::vector<NodeSourceTuple> fSlotSource;
  // Counts the changes of fSlotSource (every writer counts one): the
  // compile checks the writers of its kept wiring again only when it moved.
  uint64_t fSlotSourceChanges = 0;
  std::vector<int32_t> fOutputRoute;
  std::vector<int32_t> fOutputLatency;
  std::vector<std::unique_ptr<VXOGraphSourceNameRef>> fOutputSourceNames;
  std::vector<UInt8> fRecordEnabled;  // per static output, grown as set
  std::vector<UInt8> fStaticInputSlotsActive;
  std::vector<NodeConnectionTuple> fConnections;
  std::unordered_map<PinKey, int32_t, PinKeyHash> fConnectionCounts;  // records per (dst, in)
  std::vector<int32_t> fInputRecordCounts;  // records from static input i, for i below fCountedInputs
  int32_t fCountedInputs = 0;
  size_t fCountedConnections = 0;
  std::vector<VXOPlugInNode*> fNodes;  // owned; node k has number k
  std::vector<VXOPlugInNode*> fNodeRunOrder;
  int32_t fAlwaysZeroSlot;
  int32_t fMutedSlot;
  int32_t fBitBucketSlot;
  int32_t fNumStaticInputSlots;
  int32_t fNumDynamicInputSlots;
  int32_t fNumStaticOutputSlots;
  const char* const* fStaticInputNames = nullptr;
  const char* const* fStaticOutputNames = nullptr;
  std::vector<int32_t> fStaticInputRouteTable;   // 2·I+1 words
  std::vector<int32_t> fStaticOutputRouteTable;  // 2·O+1 words
  std::vector<int32_t> fRunTable;                // 129 words, more for a host that takes more
  bool fMakingConnection = false;
  int32_t fGraphLocked = 0;
  bool fIgnoreGraphChanges = false;
  bool fInitialClearState = true;
  int32_t fCurrentBlockSize = 0;
  double fCurrentSampleRate = 44100.0;
  std::recursive_mutex fMutex;
  std::vector<float> fAlwaysZeroBuffer;
  std::vector<float> fBitBucketBuffer;
  bool mNeedsTRV2Offset = false;
  bool mNeedsDKT560Offset = false;
  std::unique_ptr<KDXNotificationCenter> fNotificationCenter;
  bool fPendingGraphChanges = false;
  bool mIsBeingUsedAsUbergraph = false;
  int32_t mPassword = 0;
  bool mAllowOpenUI = false;
  bool mReinstantedProperlyFromStream = true;
  int32_t mReinstantiationError = 0;
  std::vector<VXOPluginInputConnection> mPendingConnectionSet;
  std::unordered_set<PinKey, PinKeyHash> fPendingKeys;  // the (plug-in, input) of each pending connection
  // The last analysis's arrays, kept for the next: its wiring stands for as
  // long as the nodes' wiring stamps and the slots' writers do, so that a
  // compile of an unchanged wiring reads no slot table and allocates nothing.
  std::unique_ptr<Walk, WalkDeleter> fWalk;
  bool fWalkInUse = false;
};

// A graph bound to one processing host (which owns it); compiles itself into
// the host's tables on every change.
class VXOPlugInGraph : public VXOPlugInGraphBase {
 public:
  VXOPlugInGraph(int32_t staticInputs, int32_t staticOutputs, int32_t dynamicSlots, VXOPlugInProcessingHost* host);
  ~VXOPlugInGraph() override;

  // Deferred while locked or rebuilt; else applies the pending input
  // connections, analyses, fills the three tables, hands them to the host
  // and posts id 0.
  void GraphChanged() override;
  void SetPlugInProcessingHost(VXOPlugInProcessingHost* host) override { fTargetHost = host; }
  VXOPlugInProcessingHost* QueryPlugInProcessingHost() override { return fTargetHost; }
  // Each static output's record enable, told to the Record Panel as a
  // track of the host's box; without a host nothing is set or enabled.
  void SetRecordEnable(int32_t output, bool enable) override;
  bool QueryRecordEnable(int32_t output) override;
  const char* QueryNthStaticInputName(int32_t n) override;
  const char* QueryNthStaticOutputName(int32_t n) override;
  const char* QueryNthStaticInputHWName(int32_t n) override;
  const char* QueryNthStaticOutputHWName(int32_t n) override;
  bool QueryIsFWOutput(int32_t n) override;
  void SetSampleRate(double rate) override;
  void SetBlockSize(int32_t frames) override;
  int32_t DoInstantiation(VXOPlugInType* type, VXOPlugIn* plugin) override;
  const char* GetFactoryName() override { return "VXOPlugInGraph"; }
  int32_t GetArchiveVersionNumber() override { return 0; }
  // "fTargetHost" first, then the base's keys.
  void ArchiveWith(QVArchiver* archiver, long version) override;
  // The last graph of this class whose archive read began on this thread:
  // a reader tells a graph it made from one it was only referred to.
  static VXOPlugInGraph*& LastGraphRead();
  virtual double QueryLoad();

 private:
  VXOPlugInProcessingHost* fTargetHost;
};

extern "C" VXOPlugInGraphBase* VXOPlugInGraphBase_Factory();
// A graph without host, sizes 0, 0, 0, for the object archiver.
extern "C" VXOPlugInGraph* VXOPlugInGraph_Factory();
