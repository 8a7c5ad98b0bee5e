// What the two hardware hosts (the box DSP and the 7k card) share: the box
// they run on, their DSP number, their heaps and resource books, the
// implementation table, the course of loading and unloading an instance
// (each host sends through its own hooks), the run-order walk, the
// run-routine swap and the record dump. Not a host of its own. Main thread.
//
// Results: the plug-in API's codes or the box access library's, as each
// host's own operations say.
#pragma once

#include <cstdint>
#include <cstdio>
#include <functional>
#include <map>
#include <utility>
#include <vector>

#include "hosting/VXOPlugInProcessingHost.h"

class VXO065Heap;
class VXOHostBoxData;
class VXO065RemoteImplementationPackage;
class VXORemoteImplementationPackage;
class VXOSHARCLoader;
struct VXOCompiledRunRoutine;
struct VXORunRoutineCall;

// One implementation loaded on the DSP: its blocks and entries.
struct VXO065ImplementationTuple {
  int32_t refCount = 0;
  int32_t slot = -1;  // its own index; -1 once free
  VXORemoteImplementationPackage* package = nullptr;
  int32_t cba = 0, dba = 0, dpa = 0, dea = 0, dela = 0;  // code, data, PM data, external, low-latency
  int32_t p16 = 0, p256 = 0;
  int32_t pa = 0, ii = 0, di = 0, iisnt = 0, disnt = 0, ca = 0;
  bool booked = false;  // its needs are on the host's books (a load that was taken)
};

// The implementation table's books, shared by the two hardware hosts:
// the index holding the package (-1), add (reusing a free entry before
// growing) and remove (the entry's number becomes -1 at count 0; its
// addresses stay for the caller).
int32_t VXOFindImplementationTuple(const std::vector<VXO065ImplementationTuple>& table,
                                   const VXORemoteImplementationPackage* package);
int32_t VXOAddImplementationTuple(std::vector<VXO065ImplementationTuple>& table,
                                  VXORemoteImplementationPackage* package);
int32_t VXORemoveImplementationTuple(std::vector<VXO065ImplementationTuple>& table,
                                     const VXORemoteImplementationPackage* package);
// "<prefix> <n> - <plug-in name>" in a tag of 128 bytes.
void VXOMakeBlockTag(char* tag, const char* prefix, int32_t n, VXOPlugIn* plugin);

class VXOPlugInBoxProcessingHost : public VXOPlugInProcessingHost {
 public:
  // maxPlugs slots; parameter packets of up to maxPacketSize words;
  // memoryName names the memory that runs short in the log ("DSP", "card").
  VXOPlugInBoxProcessingHost(VXOPlugInEnvironment* environment, UInt32 boxUniqueId, int32_t dspNumber,
                             int32_t maxPlugs, int32_t maxPacketSize, const char* memoryName);

  int32_t QueryBoxUID() override { return int32_t(fBoxUniqueId); }
  int32_t QuerySlotNumberFromInstanceData(VXOOpaqueInstanceData* data) override;  // -1 for null
  // The tables are kept, not copied, and compiled at the next UpdateHostTables.
  void SetInputRouteTable(const int32_t* table, int32_t count) override;
  void SetOutputRouteTable(const int32_t* table, int32_t count) override;
  void SetRunOrderTable(const int32_t* table, int32_t count) override;
  // Loads the implementation once (its blocks, then the host's
  // LoadImplementation) and the instance (its blocks and meter block, the
  // record, then LoadInstance). A shortage gives back all it took: 4, the
  // plug-in without record. Else 5 (no memory for the record), 10 (no
  // package) or the host's load result.
  int32_t DoConcreteInstantiation(int32_t slot, VXOPlugIn* plugin) override;
  // 9 for a record not this host's for the slot (nothing changes); else the
  // host's UnloadInstance result, or UnloadImplementation's when the last
  // instance of the implementation went.
  int32_t DoConcreteDeinstantiation(int32_t slot, VXOPlugIn* plugin) override;
  // Every heap the host has takes the deferred-free list, or lets it go.
  void DoAccumulateDeallocations() override;
  void DoFlushDeallocations() override;
  const char* QueryDescription() override { return fDescription; }
  int32_t QueryHostEndianness() override { return kVXOBigEndian; }
  // A query travels as a parameter packet does, with the same results, but
  // does not mark the console state changed.
  int32_t SendQueryCommandPacket(int32_t kind, VXOPlugIn* plugin, VXOOpaqueInstanceData* data, int32_t words,
                                 void* packet) override;
  // Box memory from the quad address on; 6 without the box.
  int32_t ReadRemoteData(VXOPlugIn* plugin, VXOOpaqueInstanceData* data, int32_t address, int32_t words,
                         void* buffer) override;
  // A copy with the instance number + 1; the caller owns it. Null for null.
  VXOOpaqueInstanceData* QueryNextInstance(VXOOpaqueInstanceData* data) override;
  // The eighteen words of a record under their keys, in word order; a null
  // record is written as eighteen zeros. Reading makes a new record; one
  // whose process address is 0 is dropped, and the plug-in gets none.
  void ArchiveInstanceData(QVArchiver* archiver, VXOOpaqueInstanceData* data) override;
  void UnarchiveInstanceData(QVArchiver* archiver, VXOOpaqueInstanceData*& data) override;
  // Used / total of each memory resource; -1.0 for a total of 0.
  double QueryCodeLoad() override { return Load(fUsedCodeSpace, fTotalCodeSpace); }
  double QueryNarrowMemoryLoad() override { return Load(fUsedNarrowMemory, fTotalNarrowMemory); }
  double QueryWideMemoryLoad() override { return Load(fUsedWideMemory, fTotalWideMemory); }
  double QueryExternalMemoryLoad() override { return Load(fUsedExternalMemory, fTotalExternalMemory); }
  double QueryExternalLLMemoryLoad() override { return Load(fUsedExternalMemoryLL, fTotalExternalMemoryLL); }
  int32_t GetArchiveVersionNumber() override { return 0; }

  // Available = total - used, for each resource.
  void RefreshDSPResourceData();

  // The box's backing data, looked up by unique ID when not known yet;
  // null while the model does not know the box.
  VXOHostBoxData* QueryBoxData();

  // Views for the console's load displays and for tests.
  const std::vector<VXO065ImplementationTuple>& QueryImplementations() const { return fImps; }
  VXO065Heap* QueryDMHeap() const { return fDMHeap; }
  int32_t QueryTotalCycles() const { return fTotalCycles; }
  int32_t QueryUsedCycles() const { return fUsedCycles; }
  int32_t QueryUsedCodeSpace() const { return fUsedCodeSpace; }
  int32_t QueryUsedNarrowMemory() const { return fUsedNarrowMemory; }
  // Blocks of instances and implementations that went while the box was
  // absent, kept until it returns.
  size_t QueryBlocksKeptForTheBox() const;
  int32_t QueryCurrentRunRoutine() const { return fCurrentRunRoutine; }
  int32_t QueryPreviousRunRoutine() const { return fPreviousRunRoutine; }
  int32_t QueryRouteBackChannels() const { return fRouteBackChannels; }
  bool QueryHardwareParamsInited() const { return fHardwareParamsInited; }
  int32_t QueryDSPNumber() const { return fDSPNumber; }
  // The heaps in archive order (DM, PM, external, low-latency, meter),
  // null for one the host has not or n out of range; the eighteen amounts
  // in archive order (available, used, totals).
  VXO065Heap* QueryNthHeap(int32_t n) const;
  std::vector<int32_t> QueryAmounts() const;

 protected:
  // Blocks taken during one instantiation, so that a shortage gives them all back.
  using TakenBlocks = std::vector<std::pair<VXO065Heap*, int32_t>>;
  // What the implementation's own blocks and one instance (its blocks and
  // cycles) take, or either alone.
  struct Needs {
    int32_t code, narrow, wide, external, externalLL, cycles;
  };
  // Hands the package a run routine to send: (address, 16-sample and
  // 256-sample entries, package); the box library's result.
  using RunCodeLoader = std::function<int32_t(UInt32 address, UInt32 a16, UInt32 a256, const UInt32* package)>;
  enum class RunRoutineLoad { kLoaded, kNoRoom, kNotLoaded };

  // The box's index in the unit list now; negative without the box.
  SInt32 BoxIndex() const;
  // Results after which what was sent stays counted: 0 and the box
  // library's -2003 (no box or offline) and -2002 (old firmware).
  static bool Accepted(int32_t result) { return result == 0 || result == -2003 || result == -2002; }
  // The host's package of the plug-in, or null when it has none or none that
  // was read.
  static VXO065RemoteImplementationPackage* PackageOf(VXOPlugIn* plugin, int32_t architecture);
  static Needs NeedsOf(VXORemoteImplementationPackage* package, bool withImplementation, bool withInstance = true);
  static void Free(VXO065Heap* heap, int32_t address);  // nothing for a null heap or address 0
  // A block of size words, or 0 for a size of 0; false when the heap has
  // no room (or is missing) for a size above 0.
  static bool Take(VXO065Heap* heap, int32_t size, const char* tag, int32_t* address, TakenBlocks* taken);
  void DeleteHeaps();  // all five, left null

  // One instance being loaded or unloaded, as the hooks below see it.
  struct InstanceStep {
    SInt32 box;      // BoxIndex() at the start
    int32_t slot;
    int32_t index;   // its implementation's; -1 until known when unloading
    VXOPlugIn* plugin;
    VXO065RemoteImplementationPackage* package;  // null when unloading a plug-in without one
    VXOOpaqueInstanceData* record;
  };
  // What each host does its own way within DoConcreteInstantiation and
  // DoConcreteDeinstantiation, each with the box library's result.
  //   LoadImplementation: prepares the implementation at the tuple's
  //     blocks, reads its entries (ReadEntryPoints) and sends it; *counted
  //     when its needs go on the books.
  //   LoadInstance: prepares the instance of the filled record and sends it.
  //   UnloadInstance: tells the DSP; the instance's needs and blocks go back
  //     as the host keeps them.
  //   UnloadImplementation: the same for an implementation no instance
  //     uses any longer.
  //   MeterBlockHeap: the heap of the instances' meter blocks; null: none.
  virtual int32_t LoadImplementation(const InstanceStep& step, VXO065ImplementationTuple& tuple, bool* counted) = 0;
  virtual int32_t LoadInstance(const InstanceStep& step) = 0;
  virtual int32_t UnloadInstance(const InstanceStep& step) = 0;
  virtual int32_t UnloadImplementation(const InstanceStep& step, const VXO065ImplementationTuple& tuple) = 0;
  virtual VXO065Heap* MeterBlockHeap() const = 0;
  // The implementation's eight entries from the loader (0 for a missing
  // Process16 / Process256), once it is prepared.
  static void ReadEntryPoints(VXOSHARCLoader* loader, VXO065ImplementationTuple& tuple);

  // The used books. A need goes on them only for a load that was taken
  // and comes off only when it is there, so a failed load never drives
  // them below what the DSP really holds.
  void Book(const Needs& needs, int32_t sign);
  void BookImplementation(VXO065ImplementationTuple& tuple, VXORemoteImplementationPackage* package);
  void BookInstance(int32_t slot, VXORemoteImplementationPackage* package);
  void UnbookInstance(int32_t slot);
  // Gives an unloaded implementation's needs (when booked) and blocks back.
  void ReturnImplementation(VXORemoteImplementationPackage* package, const VXO065ImplementationTuple& tuple);
  // The instance's blocks, its meter block from meterHeap.
  void FreeInstanceBlocks(const VXOOpaqueInstanceData* record, VXO065Heap* meterHeap);
  // An instance or implementation the box could not be told of, because
  // it was absent: its blocks stay taken (the box may still run it) and its
  // needs booked until the box returns (ReturnBlocksKeptForTheBox).
  void KeepInstanceForTheBox(int32_t slot, const VXOOpaqueInstanceData* record, VXO065Heap* meterHeap);
  void KeepImplementationForTheBox(const VXO065ImplementationTuple& tuple, VXORemoteImplementationPackage* package);
  // The box is back: everything kept for it is freed and taken off the books.
  void ReturnBlocksKeptForTheBox();

  // The heap a block belongs to, by role: the heaps are made anew when the
  // box's map is read again, so kept blocks name their heap this way.
  enum class HeapRole { kDM, kPM, kExt, kExtLL, kMeter };
  VXO065Heap*& HeapFor(HeapRole role);
  // Puts fresh in the role's place: with carry, the old heap's blocks are
  // reserved in it at the same addresses; frees deferred to the old heap
  // are moved to fresh (or dropped without carry); the old heap is deleted.
  void ReplaceHeap(HeapRole role, VXO065Heap* fresh, bool carry);

  // The archive form's members both hardware hosts have, in the order
  // they are archived, and what a read of them holds until it is taken.
  enum : int32_t { kArchivedAmounts = 18, kArchivedHeaps = 5 };
  struct BoxArchive {
    std::vector<VXO065ImplementationTuple> imps;
    UInt32 boxUniqueId = 0;
    int32_t dspNumber = 0;
    int32_t amounts[kArchivedAmounts] = {};  // available, used, totals
    int32_t routeBackChannels = 0, previousRunRoutine = 0, currentRunRoutine = 0;
    bool hardwareParamsInited = false;
    VXOHostBoxData* boxData = nullptr;
    VXO065Heap* heaps[kArchivedHeaps] = {};  // by HeapRole; a read's own until taken
  };
  // The host's members as the writer archives them.
  BoxArchive CurrentBoxArchive();
  //   ArchiveIdentity: "imps", "fBoxUniqueId", "fDSPNumber".
  //   ArchiveAmounts: the eighteen amounts.
  //   ArchiveRunRoutines: "fRouteBackChannels", "fPreviousRunRoutine", "fCurrentRunRoutine".
  //   ArchiveBoxData: "fBoxData", a reference; a reader not given the
  //     object by the archive takes the box's own, found by unique ID.
  //   ArchiveHeap: an owned heap; one the archive only refers to is malformed.
  static void ArchiveIdentity(QVArchiver* archiver, BoxArchive& state);
  static void ArchiveAmounts(QVArchiver* archiver, BoxArchive& state);
  static void ArchiveRunRoutines(QVArchiver* archiver, BoxArchive& state);
  static void ArchiveBoxData(QVArchiver* archiver, BoxArchive& state);
  static void ArchiveHeap(QVArchiver* archiver, const char* key, BoxArchive& state, HeapRole role);
  static void ArchiveLong(QVArchiver* archiver, const char* key, int32_t& value);
  // Whether a read of the base's and the shared members may be taken by
  // this host: its constants, the implementation table, the amounts, and
  // each slot's record naming its slot, this box and DSP and a loaded
  // implementation of the plug-in's own package.
  bool QueryArchiveReadIsSound(const ArchiveRead& base, const BoxArchive& state);
  // Takes a sound read: the base's members, then the shared ones (the heaps
  // replace the host's, the books are made again from the records). A
  // failed read lets go of all it made.
  void TakeBoxArchive(ArchiveRead& base, BoxArchive& state);
  void DiscardBoxArchive(ArchiveRead& base, BoxArchive& state);

  static double Load(int32_t used, int32_t total) { return total == 0 ? -1.0 : double(used) / double(total); }
  // Tells the model's services the console state changed; nothing during a query.
  void MarkConsoleStateChanged();

  // The calls of the run-order table, in run order; a plug-in only placed
  // has no code on the DSP (calling it would jump to address 0) and is left
  // out. Each call's table entry is tableBase + stride x its slot.
  std::vector<VXORunRoutineCall> CollectRunCalls(int32_t tableBase, int32_t stride) const;
  // Places the routine at the top of program memory and sends it through
  // load. Only once it is loaded does it become the running one (the
  // routine two back is freed and the tables are no longer marked
  // changed); otherwise its block is given back, the running routine
  // stays and *result holds the load's result. highHalf as the package
  // builder takes it.
  RunRoutineLoad LoadRunRoutine(const VXOCompiledRunRoutine& routine, bool highHalf, const RunCodeLoader& load,
                                int32_t* result);

  // The record's eighteen words, one "name: value" line each; counts in
  // decimal, the box id in bare hex and addresses in decimal, or both with
  // "0x" when hexAddresses. "NULL Instance Data!\n" for null, nothing
  // without a file.
  static void PrintInstanceRecord(FILE* file, const VXOOpaqueInstanceData* data, bool hexAddresses);

  // Both -1 in a host the factory made, until its archive is read.
  UInt32 fBoxUniqueId;
  int32_t fDSPNumber;
  const char* const fMemoryName;
  VXOHostBoxData* fBoxData = nullptr;  // not owned
  const int32_t* fInputRouteTable = nullptr;
  const int32_t* fOutputRouteTable = nullptr;
  const int32_t* fRunOrderTable = nullptr;
  bool fTablesChanged = false;
  std::vector<VXO065ImplementationTuple> fImps;
  VXO065Heap* fDMHeap = nullptr;
  VXO065Heap* fPMHeap = nullptr;     // code and program-memory data
  VXO065Heap* fExtHeap = nullptr;
  VXO065Heap* fExtLLHeap = nullptr;  // low-latency external; none on the box DSP
  VXO065Heap* fMeterHeap = nullptr;  // the card's meter area; none on the box DSP
  int32_t fAvailableCodeSpace = 0, fAvailableNarrowMemory = 0, fAvailableWideMemory = 0,
          fAvailableExternalMemory = 0, fAvailableExternalMemoryLL = 0, fAvailableCycles = 0;
  int32_t fUsedCodeSpace = 0, fUsedNarrowMemory = 0, fUsedWideMemory = 0, fUsedExternalMemory = 0,
          fUsedExternalMemoryLL = 0, fUsedCycles = 0;
  int32_t fTotalCodeSpace = 0, fTotalNarrowMemory = 0, fTotalWideMemory = 0, fTotalExternalMemory = 0,
          fTotalExternalMemoryLL = 0, fTotalCycles = 0;
  int32_t fPreviousRunRoutine = 0, fCurrentRunRoutine = 0;
  int32_t fRouteBackChannels = 0;  // DSP outputs back to the box
  bool fHardwareParamsInited = false;
  char fDescription[32] = "";
  // The needs booked for each slot's instance.
  std::map<int32_t, Needs> fBookedInstances;
  struct KeptForTheBox {
    std::vector<std::pair<HeapRole, int32_t>> blocks;
    Needs booked;
  };
  std::vector<KeptForTheBox> fKeptForTheBox;
  bool fQuerying = false;  // inside SendQueryCommandPacket

 private:
  // The steps of DoConcreteInstantiation, in their order.
  //   NewInstanceRecord: a record naming slot, box and DSP, given to the
  //     plug-in; 5 without memory, 10 without a package (nothing kept).
  //   TakeImplementationBlocks: code, PM data, data, external and
  //     low-latency blocks into the tuple; false at the first that fails.
  //   TakeInstanceBlocks: the instance's four blocks and its meter block
  //     from meterHeap (none without one); false at the first that fails.
  //   FillInstanceRecord: the DSP's words of the record from its blocks and
  //     the implementation's entries.
  //   Abandon: gives back what the instantiation took, in reverse, deletes
  //     the record and logs that the host's memory ran out; 4.
  int32_t NewInstanceRecord(int32_t slot, VXOPlugIn* plugin, int32_t architecture, VXOOpaqueInstanceData** record,
                            VXO065RemoteImplementationPackage** package);
  bool TakeImplementationBlocks(VXORemoteImplementationPackage* package, int32_t index, VXOPlugIn* plugin,
                                TakenBlocks* taken);
  bool TakeInstanceBlocks(VXORemoteImplementationPackage* package, VXOSHARCLoader* loader, int32_t slot,
                          VXOPlugIn* plugin, VXO065Heap* meterHeap, VXOOpaqueInstanceData* record,
                          TakenBlocks* taken);
  static void FillInstanceRecord(VXOOpaqueInstanceData* record, int32_t slot, int32_t index,
                                 const VXO065ImplementationTuple& tuple);
  int32_t Abandon(TakenBlocks& taken, VXORemoteImplementationPackage* package, VXOPlugIn* plugin,
                  VXOOpaqueInstanceData* record, int32_t slot);

  // DoConcreteDeinstantiation's first step: the plug-in's record, taken
  // from it, when the record is this host's for the slot (with the host's
  // package of the plug-in, null when it has none); null (nothing changed)
  // otherwise.
  VXOOpaqueInstanceData* TakeRecordBack(int32_t slot, VXOPlugIn* plugin, int32_t architecture,
                                        VXO065RemoteImplementationPackage** package);
};
