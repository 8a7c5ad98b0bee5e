// VXOPlugInProcessingHost, the base of every processing host: one DSP of one
// box (or no hardware at all) on which plug-in instances run. It owns the
// host's plug-in graph, keeps the slot table of instances placed on it,
// forwards rate and block size, takes the graph's route and run tables and
// defers DSP memory frees while the graph is edited. It is not the graph, and
// it sends nothing itself: the concrete hosts (box DSP, 7k card, the virtual
// host) do the hardware work. Main thread only; takes no lock (edits reach it
// under the graph's mutex).
//
// Results are the plug-in API's codes (VXOPlugInAPI.h): 0 done, 2 no such
// plug-in, 4 placed without DSP resources, 6 no host (the base's answer to
// every hardware operation), 7 no slot left, 9 instance not found.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <vector>

#include "boxaccess/VXO065Heap.h"
#include "hosting/VXOPlugInAPI.h"
#include "hosting/VXOPlugInSnapshot.h"  // VXOQueryLocalEndianness
#include "platform/core/CoreTypes.h"

class VXOPlugIn;
class VXOPlugInGraph;
class VXOPlugInType;
class VXOPlugInEnvironment;
class QVArchiver;

// The record a hardware host gives each instance it places (the instance
// keeps it with SetInstanceData and hands it back on every later call).
// Eighteen 32-bit words in this order; words 11 to 17 are the instance
// command block the box DSP host sends when it instantiates.
struct VXOOpaqueInstanceData {
  int32_t fInstanceNumber;                // "in"    slot of the instance
  int32_t fBoxUniqueId;                   // "uid"   box type << 24 | serial
  int32_t fDSPNumber;                     // "dn"
  int32_t fDMBaseAddress;                 // "dba"   data-memory block
  int32_t fPMBaseAddress;                 // "pba"   program-memory data block
  int32_t fExtBaseAddress;                // "eba"   0 when none
  int32_t fExtLLBaseAddress;              // "ellba" 0 when none
  int32_t fMeterBlockAddress;             // "mba"   0 when none
  int32_t fMeterBlockWords;               // "mbw"
  int32_t fInstanceProcess16Addr;         // "pa16"  0 when none
  int32_t fInstanceProcess256Addr;        // "pa256" 0 when none
  int32_t mInstanceSlotNumber;            // "isn"
  int32_t mInstanceImplementationOffset;  // "iio"
  int32_t mInstanceDataOffset;            // "ido"
  int32_t mInstanceWideDataOffset;        // "iwdo"
  int32_t mInstanceExternDataOffset;      // "iedo"
  int32_t mInstanceProcessAddr;           // "pa"
  int32_t mInstanceCommandAddr;           // "ca"
};
static_assert(sizeof(VXOOpaqueInstanceData) == 18 * 4, "the instance record is eighteen words");

constexpr int32_t kVXOOpaqueInstanceDataWords = 18;
// The archive keys of the eighteen words, in word order.
extern const char* const kVXOOpaqueInstanceDataKeys[kVXOOpaqueInstanceDataWords];

// Endianness answers of the hosts.
enum : int32_t {
  kVXOBigEndian = 0,
  kVXOLittleEndian = 1,
  kVXOUnspecifiedEndian = 3,
};

// The caution alert of VXODisplayVXOError: ^0 the message, ^1 the explanation.
constexpr SInt16 kVXOErrorAlertID = 137;
// Shows a caution alert with text and the code's message; waits for the user.
void VXODisplayVXOError(const char* text, int32_t code);

class VXOPlugInProcessingHost;

#define VXO_PROCESSING_HOST_SERVER_ENTRIES(D, N)                                                                 \
  D(sReinitFromHardware, ReinitFromHardware, void, (VXOPlugInProcessingHost * o), ())                            \
  D(sInitialize, Initialize, int32_t, (VXOPlugInProcessingHost * o), ())                                         \
  D(sSetSampleRate, SetSampleRate, void, (VXOPlugInProcessingHost * o, double r), (r))                           \
  N(sQueryGraph, QueryGraph, VXOPlugInGraph*, (VXOPlugInProcessingHost * o), ())                                 \
  D(sQueryDescription, QueryDescription, const char*, (VXOPlugInProcessingHost * o), ())                         \
  D(sQueryAlwaysZeroSlot, QueryAlwaysZeroSlot, int32_t, (VXOPlugInProcessingHost * o), ())                       \
  D(sQueryBitBucketSlot, QueryBitBucketSlot, int32_t, (VXOPlugInProcessingHost * o), ())                         \
  D(sQueryRuntimeArchitecture, QueryRuntimeArchitecture, int32_t, (VXOPlugInProcessingHost * o), ())             \
  D(sQueryHostEndianness, QueryHostEndianness, int32_t, (VXOPlugInProcessingHost * o), ())                       \
  N(sQueryLocalEndianness, QueryLocalEndianness, int32_t, (VXOPlugInProcessingHost * o), ())                     \
  D(sCheckAvailableResources, CheckAvailableResources, int32_t, (VXOPlugInProcessingHost * o, VXOPlugIn * p), (p)) \
  D(sInstantiatePlugin, InstantiatePlugin, int32_t, (VXOPlugInProcessingHost * o, VXOPlugIn * p), (p))           \
  D(sTestInstantiatePlugin, TestInstantiatePlugin, int32_t, (VXOPlugInProcessingHost * o, VXOPlugIn * p), (p))   \
  D(sDeinstantiatePlugin, DeinstantiatePlugin, int32_t, (VXOPlugInProcessingHost * o, VXOPlugIn * p), (p))       \
  D(sSendPacket, SendPacket, int32_t,                                                                            \
    (VXOPlugInProcessingHost * o, int32_t k, VXOPlugIn * p, VXOOpaqueInstanceData * d, int32_t n, const void* b), \
    (k, p, d, n, b))                                                                                             \
  D(sSendQueryCommandPacket, SendQueryCommandPacket, int32_t,                                                    \
    (VXOPlugInProcessingHost * o, int32_t k, VXOPlugIn * p, VXOOpaqueInstanceData * d, int32_t n, void* b),       \
    (k, p, d, n, b))                                                                                             \
  D(sQueryMeterData, QueryMeterData, int32_t,                                                                    \
    (VXOPlugInProcessingHost * o, VXOPlugIn * p, VXOOpaqueInstanceData * d, int32_t off, int32_t n, void* b),     \
    (p, d, off, n, b))                                                                                           \
  D(sReadRemoteData, ReadRemoteData, int32_t,                                                                    \
    (VXOPlugInProcessingHost * o, VXOPlugIn * p, VXOOpaqueInstanceData * d, int32_t a, int32_t n, void* b),       \
    (p, d, a, n, b))                                                                                             \
  D(sQueryNextInstance, QueryNextInstance, VXOOpaqueInstanceData*,                                               \
    (VXOPlugInProcessingHost * o, VXOOpaqueInstanceData * d), (d))                                               \
  D(sQuerySlotNumberFromInstanceData, QuerySlotNumberFromInstanceData, int32_t,                                  \
    (VXOPlugInProcessingHost * o, VXOOpaqueInstanceData * d), (d))                                               \
  D(sSetInputRouteTable, SetInputRouteTable, void, (VXOPlugInProcessingHost * o, const int32_t* t, int32_t n), (t, n)) \
  D(sSetOutputRouteTable, SetOutputRouteTable, void, (VXOPlugInProcessingHost * o, const int32_t* t, int32_t n), (t, n)) \
  D(sSetRunOrderTable, SetRunOrderTable, void, (VXOPlugInProcessingHost * o, const int32_t* t, int32_t n), (t, n)) \
  D(sUpdateHostTables, UpdateHostTables, void, (VXOPlugInProcessingHost * o), ())                                \
  D(sQueryIsFixedHost, QueryIsFixedHost, int32_t, (VXOPlugInProcessingHost * o), ())                             \
  D(sQueryGraphName, QueryGraphName, const char*, (VXOPlugInProcessingHost * o), ())                             \
  D(sQuerySampleRate, QuerySampleRate, double, (VXOPlugInProcessingHost * o), ())                                \
  D(sQueryNthStaticInputName, QueryNthStaticInputName, const char*, (VXOPlugInProcessingHost * o, int32_t n), (n)) \
  D(sQueryNthStaticOutputName, QueryNthStaticOutputName, const char*, (VXOPlugInProcessingHost * o, int32_t n), (n)) \
  D(sQueryLoad, QueryLoad, double, (VXOPlugInProcessingHost * o), ())                                            \
  D(sQueryCodeLoad, QueryCodeLoad, double, (VXOPlugInProcessingHost * o), ())                                    \
  D(sQueryNarrowMemoryLoad, QueryNarrowMemoryLoad, double, (VXOPlugInProcessingHost * o), ())                    \
  D(sQueryWideMemoryLoad, QueryWideMemoryLoad, double, (VXOPlugInProcessingHost * o), ())                        \
  D(sQueryExternalMemoryLoad, QueryExternalMemoryLoad, double, (VXOPlugInProcessingHost * o), ())                \
  D(sQueryExternalLLMemoryLoad, QueryExternalLLMemoryLoad, double, (VXOPlugInProcessingHost * o), ())            \
  D(sSetBlockSize, SetBlockSize, void, (VXOPlugInProcessingHost * o, int32_t s), (s))                            \
  D(sQueryAlwaysZeroBuffer, QueryAlwaysZeroBuffer, int32_t*, (VXOPlugInProcessingHost * o), ())                  \
  D(sQueryBitBucketBuffer, QueryBitBucketBuffer, int32_t*, (VXOPlugInProcessingHost * o), ())                    \
  D(sQueryBoxUID, QueryBoxUID, int32_t, (VXOPlugInProcessingHost * o), ())                                       \
  D(sQueryNthStaticInputHWName, QueryNthStaticInputHWName, const char*, (VXOPlugInProcessingHost * o, int32_t n), (n)) \
  D(sQueryNthStaticOutputHWName, QueryNthStaticOutputHWName, const char*, (VXOPlugInProcessingHost * o, int32_t n), (n)) \
  D(sQueryIsFWOutput, QueryIsFWOutput, int32_t, (VXOPlugInProcessingHost * o, int32_t n), (n))                   \
  D(sQuerySupportsPlugInType, QuerySupportsPlugInType, int32_t, (VXOPlugInProcessingHost * o, VXOPlugInType * t), (t)) \
  D(sQueryIsAvailable, QueryIsAvailable, int32_t, (VXOPlugInProcessingHost * o), ())                             \
  D(sQueryIsOnline, QueryIsOnline, int32_t, (VXOPlugInProcessingHost * o), ())                                   \
  D(sQueryMaxPacketSize, QueryMaxPacketSize, int32_t, (VXOPlugInProcessingHost * o), ())                         \
  D(sQueryActualRuntimeArchitecture, QueryActualRuntimeArchitecture, int32_t, (VXOPlugInProcessingHost * o), ()) \
  D(sGetFactoryName, GetFactoryName, const char*, (VXOPlugInProcessingHost * o), ())                             \
  D(sGetArchiveVersionNumber, GetArchiveVersionNumber, int32_t, (VXOPlugInProcessingHost * o), ())               \
  D(sArchiveWith, ArchiveWith, void, (VXOPlugInProcessingHost * o, QVArchiver * a, int32_t v), (a, v))           \
  N(sSetPluginEnvironment, SetPluginEnvironment, void, (VXOPlugInProcessingHost * o, VXOPlugInEnvironment * e), (e)) \
  D(sUnarchiveInstanceData, UnarchiveInstanceData, void,                                                         \
    (VXOPlugInProcessingHost * o, QVArchiver * a, VXOOpaqueInstanceData * *d), (a, *d))                          \
  D(sArchiveInstanceData, ArchiveInstanceData, void,                                                             \
    (VXOPlugInProcessingHost * o, QVArchiver * a, VXOOpaqueInstanceData * d), (a, d))

struct VXOPlugInProcessingHostServerTable {
  VXO_PROCESSING_HOST_SERVER_ENTRIES(VXO_SERVER_TABLE_FIELD, VXO_SERVER_TABLE_FIELD)
};

class VXOPlugInProcessingHost : public VXOPlugInAPIObject {
 public:
  static const VXOPlugInProcessingHostServerTable gServerTable;

  // No graph (a concrete host makes one), unlimited slots, 44100 Hz, block
  // size 0, offline, no packets accepted.
  explicit VXOPlugInProcessingHost(VXOPlugInEnvironment* environment = nullptr);
  // Deinstantiates every plug-in still in a slot (slot order), then deletes
  // the graph. A concrete host whose deinstantiation does real work calls
  // DeinstantiateAllPlugins in its own destructor, while it is still itself.
  ~VXOPlugInProcessingHost() override;

  // Hooks of the concrete hosts. The base answers 6 (no host) for both.
  virtual int32_t DoConcreteInstantiation(int32_t slot, VXOPlugIn* plugin);
  virtual int32_t DoConcreteDeinstantiation(int32_t slot, VXOPlugIn* plugin);
  // Attach / detach the deferred-free list to the host's heaps; nothing here.
  virtual void DoAccumulateDeallocations();
  virtual void DoFlushDeallocations();

  virtual void ReinitFromHardware();
  virtual int32_t Initialize();
  // Stores the rate and tells every placed plug-in and the environment.
  virtual void SetSampleRate(double rate);
  virtual const char* QueryDescription();  // "n/a"
  virtual int32_t QueryRuntimeArchitecture();
  virtual int32_t QueryActualRuntimeArchitecture();
  virtual int32_t QueryHostEndianness();
  virtual int32_t CheckAvailableResources(VXOPlugIn* plugin);
  // Places the plug-in in the lowest empty slot (appending one when none is
  // empty) and loads it with DoConcreteInstantiation. 7 when every allowed
  // slot is taken, any other refusal of TestInstantiatePlugin but 4 as it
  // comes (the plug-in gets no slot). 4: placed without being loaded. Once
  // placed, the plug-in keeps its slot and this host whatever the result.
  virtual int32_t InstantiatePlugin(VXOPlugIn* plugin);
  virtual int32_t TestInstantiatePlugin(VXOPlugIn* plugin);
  // 2 for a null plug-in, a plug-in only placed (its slot is freed all the
  // same), or instance data naming a slot that holds another plug-in (then
  // nothing changes); else DoConcreteDeinstantiation's result.
  virtual int32_t DeinstantiatePlugin(VXOPlugIn* plugin);
  virtual int32_t SendPacket(int32_t kind, VXOPlugIn* plugin, VXOOpaqueInstanceData* data, int32_t words,
                             const void* packet);
  virtual int32_t SendQueryCommandPacket(int32_t kind, VXOPlugIn* plugin, VXOOpaqueInstanceData* data, int32_t words,
                                         void* packet);
  virtual int32_t QueryMeterData(VXOPlugIn* plugin, VXOOpaqueInstanceData* data, int32_t offset, int32_t words,
                                 void* buffer);
  virtual int32_t ReadRemoteData(VXOPlugIn* plugin, VXOOpaqueInstanceData* data, int32_t address, int32_t words,
                                 void* buffer);
  virtual VXOOpaqueInstanceData* QueryNextInstance(VXOOpaqueInstanceData* data);
  virtual int32_t QuerySlotNumberFromInstanceData(VXOOpaqueInstanceData* data);  // 0 in the base
  // The compiled tables: (word 0, count), owned by the graph and valid until
  // its next compile; UpdateHostTables follows the three calls.
  virtual void SetInputRouteTable(const int32_t* table, int32_t count);
  virtual void SetOutputRouteTable(const int32_t* table, int32_t count);
  virtual void SetRunOrderTable(const int32_t* table, int32_t count);
  virtual void UpdateHostTables();
  virtual bool QueryIsFixedHost();
  virtual const char* QueryGraphName();  // null in the base
  virtual double QuerySampleRate();
  virtual const char* QueryNthStaticInputName(int32_t n);  // null: the graph names it
  virtual const char* QueryNthStaticOutputName(int32_t n);
  virtual const char* QueryNthStaticInputHWName(int32_t n);
  virtual const char* QueryNthStaticOutputHWName(int32_t n);
  virtual bool QueryIsFWOutput(int32_t n);
  virtual bool QuerySupportsPlugInType(VXOPlugInType* type);
  virtual bool QueryIsAvailable();
  // Fractions of the resource in use, 0.0 to 1.0.
  virtual double QueryLoad();
  virtual double QueryCodeLoad();
  virtual double QueryNarrowMemoryLoad();
  virtual double QueryWideMemoryLoad();
  virtual double QueryExternalMemoryLoad();
  virtual double QueryExternalLLMemoryLoad();
  // Stores the size (and drops the two scratch buffers, made again at the
  // new size on the next request) and tells every placed plug-in.
  virtual void SetBlockSize(int32_t samples);
  // fBlockSize zeroed words each, made on first request; null while the
  // block size is 0.
  virtual int32_t* QueryAlwaysZeroBuffer();
  virtual int32_t* QueryBitBucketBuffer();
  virtual int32_t QueryBoxUID();  // -1 in the base
  virtual int32_t QueryAlwaysZeroSlot();  // the graph's; 0 without graph
  virtual int32_t QueryBitBucketSlot();
  void BringOffline() { mOnline = false; }
  void BringOnline() { mOnline = true; }
  bool QueryIsOnline() const { return mOnline; }
  int32_t QueryMaxPacketSize() const { return mMaxPacketSize; }
  virtual void PrintInstanceData(FILE* file, VXOOpaqueInstanceData* data);  // "Not Implemented\n"
  virtual const char* GetFactoryName();
  virtual int32_t GetArchiveVersionNumber();
  // The object-archive form: "fEnvironment" (reference), the counts, rate,
  // block size, online flag and packet size, the slot table "plugs" (the
  // host is the current target host meanwhile, for the instance data) and
  // the owned graph "fGraph". A read is checked before it is taken (the
  // instantiated count against the slots, a positive rate, a block size
  // not below 0): a failed read throws and leaves the host unchanged. A
  // host read takes its graph's change lock once, so that the restored
  // graph only records its changes until the reader releases it.
  virtual void ArchiveWith(QVArchiver* archiver, int32_t version);
  virtual void UnarchiveInstanceData(QVArchiver* archiver, VXOOpaqueInstanceData*& data);
  virtual void ArchiveInstanceData(QVArchiver* archiver, VXOOpaqueInstanceData* data);

  VXOPlugInGraph* QueryGraph() const { return fGraph; }
  int32_t QueryLocalEndianness() const { return kVXOLittleEndian; }
  void SetPluginEnvironment(VXOPlugInEnvironment* environment) { fEnvironment = environment; }
  VXOPlugInEnvironment* QueryPluginEnvironment() const { return fEnvironment; }

  // Deferred frees, nested: the first Accumulate attaches the list (through
  // DoAccumulateDeallocations), the last Flush detaches it and hands every
  // listed block back to its heap in list order.
  void AccumulateDeallocations();
  void FlushDeallocations();
  int32_t QueryDeallocationNesting() const { return fDeallocationNesting; }
  VXO065HeapDeallocationList& QueryDeallocationList() { return fDeallocationList; }

  int32_t QueryMaxNumberOfPlugs() const { return fMaxNumberOfPlugs; }
  int32_t QueryNumberOfInstantiatedPlugs() const { return fNumberOfInstantiatedPlugs; }
  int32_t QueryNumberOfSlots() const { return int32_t(plugs.size()); }
  // The plug-in in a slot; null for an empty slot or one outside the table.
  VXOPlugIn* QueryPlugInInSlot(int32_t slot) const;
  int32_t QueryBlockSize() const { return fBlockSize; }

  // Allocation for the concrete hosts: a heap based at 0 hands out address
  // 0 as a real block, so success is told apart from the address. True and
  // *outAddress set when a block was had; false (and *outAddress 0) when
  // the heap is missing or full.
  static bool AllocateFromHeap(VXO065Heap* heap, int32_t size, const char* tag, int32_t* outAddress);
  static bool AllocateHighFromHeap(VXO065Heap* heap, int32_t size, const char* tag, int32_t* outAddress);

#define VXO_DECLARE_ENTRY(entry, op, result, params, args) static result entry params;
  VXO_PROCESSING_HOST_SERVER_ENTRIES(VXO_DECLARE_ENTRY, VXO_DECLARE_ENTRY)
#undef VXO_DECLARE_ENTRY

 protected:
  // Slot order; used by the destructors.
  void DeinstantiateAllPlugins();
  // The base's members of a read, checked but not yet the host's: a
  // concrete host reads its own members after them and takes both or
  // neither. What the read made (plug-ins with their records, the graph)
  // goes to the host with TakeArchiveRead or away with DiscardArchiveRead.
  struct ArchiveRead {
    VXOPlugInEnvironment* environment = nullptr;
    long maxPlugs = 0, instantiated = 0, blockSize = 0, maxPacket = 0;
    double rate = 0.0;
    bool online = false;
    std::vector<VXOPlugIn*> slots;
    VXOPlugInGraph* graph = nullptr;
  };
  // Writes the base's members (read null), or reads and checks them into
  // read; a read that fails throws with nothing left behind.
  void ArchiveBaseWith(QVArchiver* archiver, ArchiveRead* read);
  void TakeArchiveRead(ArchiveRead& read);
  void DiscardArchiveRead(ArchiveRead& read);
  // Takes ownership of the host's graph (a concrete host's constructor).
  void SetGraph(VXOPlugInGraph* graph);

  VXOPlugInEnvironment* fEnvironment;
  VXOPlugInGraph* fGraph = nullptr;  // owned
  int32_t fMaxNumberOfPlugs = -1;    // negative: unlimited
  int32_t fNumberOfInstantiatedPlugs = 0;
  std::vector<VXOPlugIn*> plugs;     // slot table, not owned; null = empty
  size_t fFreePlugHint = 0;          // no empty slot lies below it; 0 whenever plugs is made anew
  double fSampleRate = 44100.0;
  int32_t fBlockSize = 0;
  int32_t fDeallocationNesting = 0;
  VXO065HeapDeallocationList fDeallocationList;
  std::vector<int32_t> fAlwaysZeroBuffer;
  std::vector<int32_t> fBitBucketBuffer;
  bool mOnline = false;
  int32_t mMaxPacketSize = 0;
};

// A new base host without environment, for the object archiver.
extern "C" VXOPlugInProcessingHost* VXOPlugInProcessingHost_Factory();
