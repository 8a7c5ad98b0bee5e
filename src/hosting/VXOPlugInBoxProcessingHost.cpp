/*
 * Puts plug-in instances on one DSP of a box and takes them off again, leaving the actual
 * transfers to the virtual load and unload steps of a subclass. Instantiation makes a record,
 * shares or adds an implementation in fImps, takes heap blocks, loads, and then books the used
 * amounts; deinstantiation goes the other way. The heaps, fImps, the booked amounts and the
 * deallocation list are shared by nearly all of it, and must agree with one another. The run
 * routine is built from the instances' records and swapped in only once loaded. Archives are read
 * into a BoxArchive, checked whole, and then either taken or discarded.
 */
#include "hosting/VXOPlugInBoxProcessingHost.h"

#include <algorithm>
#include <cstring>

#include "boxaccess/VXODriverReference.h"
#include "boxaccess/VXOTransport.h"
#include "framework/KDXDebug.h"
#include "framework/QVArchiver.h"
#include "boxaccess/VXO065Heap.h"
#include "hosting/VXOHostingArchive.h"
#include "hosting/VXOHostModelServices.h"
#include "hosting/VXOPlugIn.h"
#include "hosting/VXORemoteImplementationPackage.h"
#include "hosting/VXOSHARCEmitters.h"
#include "hosting/VXOSHARCLoader.h"
#include "boxaccess/VXOUploadPackage.h"

namespace {

// VXOMakeBlockTag writes up to this many bytes through a bare pointer, so every buffer given to it
// must have this size.
constexpr int32_t kTagBytes = 128;

// The eighteen amounts in their archive order: available, used, totals,
// each as code, narrow, wide, external, low-latency external, cycles.
const char* const kAmountKeys[18] = {
    "fAvailableCodeSpace", "fAvailableNarrowMemory", "fAvailableWideMemory", "fAvailableExternalMemory",
    "fAvailableExternalMemoryLL", "fAvailableCycles", "fUsedCodeSpace", "fUsedNarrowMemory",
    "fUsedWideMemory", "fUsedExternalMemory", "fUsedExternalMemoryLL", "fUsedCycles",
    "fTotalCodeSpace", "fTotalNarrowMemory", "fTotalWideMemory", "fTotalExternalMemory",
    "fTotalExternalMemoryLL", "fTotalCycles"};
// Index of "fUsedCodeSpace" above. The six available amounts before it are differences and may be
// negative, so the archive check starts here.
constexpr int32_t kFirstUsedAmount = 6;

}  // namespace

// Packages are compared by address, and entries with a count of 0 are passed over, since they are
// free for reuse. Gives -1 when the package has no live entry.
int32_t VXOFindImplementationTuple(const std::vector<VXO065ImplementationTuple>& table,
                                   const VXORemoteImplementationPackage* package) {
  for (size_t i = 0; i < table.size(); ++i)
    if (table[i].refCount > 0 && table[i].package == package) return int32_t(i);
  return -1;
}

// Gives the index of the package's entry with one more reference on it. Entries are never erased
// or moved, because the instance records store this index: with counts 1, 0, 2 a new package gets
// index 1, and only a table without a free entry grows.
int32_t VXOAddImplementationTuple(std::vector<VXO065ImplementationTuple>& table,
                                  VXORemoteImplementationPackage* package) {
  const int32_t found = VXOFindImplementationTuple(table, package);
  if (found >= 0) {
    table[size_t(found)].refCount++;
    return found;
  }
  size_t i = 0;
  while (i < table.size() && table[i].refCount != 0) ++i;
  if (i == table.size()) table.emplace_back();
  // Clears the addresses and the booked flag that the entry's last user left behind.
  table[i] = VXO065ImplementationTuple();
  table[i].refCount = 1;
  table[i].slot = int32_t(i);
  table[i].package = package;
  return int32_t(i);
}

// Gives the index even when the last reference goes, so that the caller can see the count of 0 and
// unload. Only slot and package are cleared then; the block addresses stay in the entry because
// the unloading still needs them.
int32_t VXORemoveImplementationTuple(std::vector<VXO065ImplementationTuple>& table,
                                     const VXORemoteImplementationPackage* package) {
  const int32_t found = VXOFindImplementationTuple(table, package);
  if (found < 0) return -1;
  VXO065ImplementationTuple& t = table[size_t(found)];
  if (--t.refCount == 0) {
    t.slot = -1;
    t.package = nullptr;
  }
  return found;
}

// Gives for example "instance 3 - Name". The tag must point to kTagBytes bytes; snprintf cuts and
// terminates within them, and a negative result, an output error, leaves an empty tag.
void VXOMakeBlockTag(char* tag, const char* prefix, int32_t n, VXOPlugIn* plugin) {
  char name[kTagBytes] = "";
  plugin->QueryPlugInName(name, sizeof name);
  // A long name is cut to the tag's size, as the heap keeps it.
  if (std::snprintf(tag, kTagBytes, "%s %d - %s", prefix, int(n), name) < 0) tag[0] = '\0';
}

VXOPlugInBoxProcessingHost::VXOPlugInBoxProcessingHost(VXOPlugInEnvironment* environment, UInt32 boxUniqueId,
                                                       int32_t dspNumber, int32_t maxPlugs, int32_t maxPacketSize,
                                                       const char* memoryName)
    : VXOPlugInProcessingHost(environment),
      fBoxUniqueId(boxUniqueId),
      fDSPNumber(dspNumber),
      fMemoryName(memoryName),
      fBoxData(VXOFindHostBoxData(boxUniqueId)) {
  fMaxNumberOfPlugs = maxPlugs;
  mMaxPacketSize = maxPacketSize;
}

// A box that was not found is looked up again on the next call; once found, the pointer is kept.
VXOHostBoxData* VXOPlugInBoxProcessingHost::QueryBoxData() {
  if (fBoxData == nullptr) fBoxData = VXOFindHostBoxData(fBoxUniqueId);
  return fBoxData;
}

SInt32 VXOPlugInBoxProcessingHost::BoxIndex() const { return VXOGetBoxNumberFromUniqueID(nullptr, fBoxUniqueId); }

int32_t VXOPlugInBoxProcessingHost::QuerySlotNumberFromInstanceData(VXOOpaqueInstanceData* data) {
  if (data == nullptr) {
    VXO_dprintf_level(0, "Error: Attempting to get the slot from a NULL instance!\n");
    return -1;
  }
  return data->mInstanceSlotNumber;
}

// Keeps the pointer and not the contents, and ignores the length, so the table must outlive its
// use here. fTablesChanged then stays set until a run routine has been loaded or an archive taken.
void VXOPlugInBoxProcessingHost::SetInputRouteTable(const int32_t* table, int32_t) {
  fInputRouteTable = table;
  fTablesChanged = true;
}

void VXOPlugInBoxProcessingHost::SetOutputRouteTable(const int32_t* table, int32_t) {
  fOutputRouteTable = table;
  fTablesChanged = true;
}

// Same borrowing as the route tables. The first word is the number of entries and the slots follow
// in running order, as CollectRunCalls reads them.
void VXOPlugInBoxProcessingHost::SetRunOrderTable(const int32_t* table, int32_t) {
  fRunOrderTable = table;
  fTablesChanged = true;
}

// All heaps get the same list, so one list holds entries of different heaps, each naming its own.
// ReplaceHeap relies on that when it redirects the entries of a heap that goes away.
void VXOPlugInBoxProcessingHost::DoAccumulateDeallocations() {
  for (VXO065Heap* heap : {fDMHeap, fPMHeap, fExtHeap, fExtLLHeap, fMeterHeap})
    if (heap != nullptr) heap->SetAccumulationList(&fDeallocationList);
}

void VXOPlugInBoxProcessingHost::DoFlushDeallocations() {
  for (VXO065Heap* heap : {fDMHeap, fPMHeap, fExtHeap, fExtLLHeap, fMeterHeap})
    if (heap != nullptr) heap->SetAccumulationList(nullptr);
}

// Sends like any other packet, but with fQuerying set, which makes MarkConsoleStateChanged return
// at once: asking the DSP for something is no change of the console's state.
int32_t VXOPlugInBoxProcessingHost::SendQueryCommandPacket(int32_t kind, VXOPlugIn* plugin,
                                                           VXOOpaqueInstanceData* data, int32_t words, void* packet) {
  fQuerying = true;
  const int32_t r = SendPacket(kind, plugin, data, words, packet);
  fQuerying = false;
  return r;
}

void VXOPlugInBoxProcessingHost::MarkConsoleStateChanged() {
  if (fQuerying) return;
  if (VXOHostModelServices* services = VXOQueryHostModelServices()) services->ConsoleStateChanged();
}

// The available amounts are derived and do not follow by themselves: Book changes only the used
// ones, so this has to run before the available ones are read. With a total of 1000 and 1200 used
// the result is -200; it is not clamped.
void VXOPlugInBoxProcessingHost::RefreshDSPResourceData() {
  fAvailableCodeSpace = fTotalCodeSpace - fUsedCodeSpace;
  fAvailableNarrowMemory = fTotalNarrowMemory - fUsedNarrowMemory;
  fAvailableWideMemory = fTotalWideMemory - fUsedWideMemory;
  fAvailableExternalMemory = fTotalExternalMemory - fUsedExternalMemory;
  fAvailableExternalMemoryLL = fTotalExternalMemoryLL - fUsedExternalMemoryLL;
  fAvailableCycles = fTotalCycles - fUsedCycles;
}

// Null covers three cases alike: no implementation for the architecture, one of another class, and
// one without its internal representation. NewInstanceRecord reports each of them as a damaged
// plug-in.
VXO065RemoteImplementationPackage* VXOPlugInBoxProcessingHost::PackageOf(VXOPlugIn* plugin, int32_t architecture) {
  auto* package = dynamic_cast<VXO065RemoteImplementationPackage*>(plugin->QueryImplementation(architecture));
  if (package == nullptr || package->QueryInternalRepresentation() == nullptr) return nullptr;
  return package;
}

// Code belongs to the implementation alone and cycles to the instance alone; the memories have a
// share of both. The flags let the two shares be booked apart, since several instances may use one
// implementation.
VXOPlugInBoxProcessingHost::Needs VXOPlugInBoxProcessingHost::NeedsOf(VXORemoteImplementationPackage* p,
                                                                        bool withImplementation, bool withInstance) {
  const bool i = withImplementation, s = withInstance;
  Needs n;
  n.code = i ? p->GetRequiredCodeMemory() : 0;
  n.narrow = (s ? p->GetInstanceRequiredNarrowMemory() : 0) + (i ? p->GetRequiredNarrowMemory() : 0);
  n.wide = (s ? p->GetInstanceRequiredWideMemory() : 0) + (i ? p->GetRequiredWideMemory() : 0);
  n.external = (s ? p->GetInstanceRequiredExternalMemory() : 0) + (i ? p->GetRequiredExternalMemory() : 0);
  n.externalLL = (s ? p->GetInstanceRequiredExternalLLMemory() : 0) + (i ? p->GetRequiredExternalLLMemory() : 0);
  n.cycles = s ? p->GetNumberOfDSPCycles() : 0;
  return n;
}

// Address 0 stands for "no block", as Take leaves it when nothing was needed, so callers may pass
// every address of a record or tuple unchecked.
void VXOPlugInBoxProcessingHost::Free(VXO065Heap* heap, int32_t address) {
  if (heap != nullptr && address != 0) heap->deallocate(address);
}

// Places one block and notes it in the taken list, which Abandon uses to undo a half-finished
// instantiation. A size of 0 or less succeeds with address 0 and leaves no note.
bool VXOPlugInBoxProcessingHost::Take(VXO065Heap* heap, int32_t size, const char* tag, int32_t* address,
                                      TakenBlocks* taken) {
  *address = 0;
  if (size <= 0) return true;  // nothing to place, nothing loaded
  if (!AllocateFromHeap(heap, size, tag, address)) return false;
  taken->push_back({heap, *address});
  return true;
}

// The pointers are cleared after the delete because Free and the accumulation calls test them for
// null.
void VXOPlugInBoxProcessingHost::DeleteHeaps() {
  for (VXO065Heap* heap : {fDMHeap, fPMHeap, fExtHeap, fExtLLHeap, fMeterHeap}) delete heap;
  fDMHeap = fPMHeap = fExtHeap = fExtLLHeap = fMeterHeap = nullptr;
}

// Builds the instance from record to booking. A block that finds no room ends in Abandon, which
// undoes what was taken so far and supplies the result code.
int32_t VXOPlugInBoxProcessingHost::DoConcreteInstantiation(int32_t slot, VXOPlugIn* plugin) {
  VXOOpaqueInstanceData* record = nullptr;
  VXO065RemoteImplementationPackage* p = nullptr;
  const int32_t made = NewInstanceRecord(slot, plugin, QueryRuntimeArchitecture(), &record, &p);
  if (made != kVXONoError) return made;
  const SInt32 box = BoxIndex();
  VXOSHARCLoader* loader = p->QueryInternalRepresentation();

  TakenBlocks taken;
  // The reference is added before any block is taken, so Abandon can drop it on each failing path
  // without knowing how far things got.
  const int32_t index = VXOAddImplementationTuple(fImps, p);
  const InstanceStep step{box, slot, index, plugin, p, record};
  // A count of 1 means that this call made the entry, so the implementation has to be placed and
  // loaded first. Later instances of the same package find it on the DSP and take only their own
  // blocks.
  if (fImps[size_t(index)].refCount == 1) {
    if (!TakeImplementationBlocks(p, index, plugin, &taken)) return Abandon(taken, p, plugin, record, slot);
    bool counted = false;
    const int32_t r = LoadImplementation(step, fImps[size_t(index)], &counted);
    // The load step says through counted whether the implementation goes on the books, and this is
    // followed before its result is judged.
    if (counted) BookImplementation(fImps[size_t(index)], p);
    if (!Accepted(r)) return r;
    taken.clear();  // the implementation's blocks now belong to its tuple
  }
  if (!TakeInstanceBlocks(p, loader, slot, plugin, MeterBlockHeap(), record, &taken))
    return Abandon(taken, p, plugin, record, slot);
  // LoadInstance gets the record through the step, so it must already hold the block addresses and
  // the implementation's entry points.
  FillInstanceRecord(record, slot, index, fImps[size_t(index)]);
  const int32_t r = LoadInstance(step);
  if (Accepted(r)) {
    MarkConsoleStateChanged();
    BookInstance(slot, p);
  }
  return r;
}

// The instance goes before its implementation, whose entry is still counted during UnloadInstance.
// Only when the last reference is dropped does the implementation go too, and the result is then
// that of its unloading. Without a matching record nothing is touched.
int32_t VXOPlugInBoxProcessingHost::DoConcreteDeinstantiation(int32_t slot, VXOPlugIn* plugin) {
  VXO065RemoteImplementationPackage* p = nullptr;
  VXOOpaqueInstanceData* record = TakeRecordBack(slot, plugin, QueryRuntimeArchitecture(), &p);
  if (record == nullptr) return kVXOPlugInInstanceNotFound;
  InstanceStep step{BoxIndex(), slot, -1, plugin, p, record};
  int32_t r = UnloadInstance(step);
  // The package can be null when the plug-in no longer offers one for this architecture; the index
  // then stays -1 and no reference is dropped.
  step.index = p != nullptr ? VXORemoveImplementationTuple(fImps, p) : -1;
  if (step.index >= 0 && fImps[size_t(step.index)].refCount == 0)
    r = UnloadImplementation(step, fImps[size_t(step.index)]);
  // Deleted last, since both unload steps reach the record through the step.
  delete record;
  return r;
}

// On success the record is attached to the plug-in and also handed to the caller; on failure
// nothing is attached and *record stays null. The plain new may not throw here, so that lack of
// memory comes back as a result code.
int32_t VXOPlugInBoxProcessingHost::NewInstanceRecord(int32_t slot, VXOPlugIn* plugin, int32_t architecture,
                                                      VXOOpaqueInstanceData** record,
                                                      VXO065RemoteImplementationPackage** package) {
  *record = nullptr;
  auto* r = new (std::nothrow) VXOOpaqueInstanceData();
  if (r == nullptr) return kVXONotEnoughMemory;
  *package = PackageOf(plugin, architecture);
  if (*package == nullptr) {
    delete r;
    return kVXOPlugInDamaged;
  }
  // Slot, box and DSP together identify the instance: TakeRecordBack accepts the record only if
  // all three still match.
  r->fInstanceNumber = slot;
  r->fBoxUniqueId = int32_t(fBoxUniqueId);
  r->fDSPNumber = fDSPNumber;
  plugin->SetInstanceData(r);
  *record = r;
  return kVXONoError;
}

// Code and wide data both come from the PM heap, narrow data from the DM heap. The addresses go
// straight into the tuple, and the && chain stops at the first block without room; those before it
// are in the taken list for Abandon.
bool VXOPlugInBoxProcessingHost::TakeImplementationBlocks(VXORemoteImplementationPackage* p, int32_t index,
                                                          VXOPlugIn* plugin, TakenBlocks* taken) {
  VXO065ImplementationTuple& t = fImps[size_t(index)];
  char tag[kTagBytes];
  VXOMakeBlockTag(tag, "implementation", index, plugin);
  return Take(fPMHeap, p->GetRequiredCodeMemory(), tag, &t.cba, taken) &&
         Take(fPMHeap, p->GetRequiredWideMemory(), tag, &t.dpa, taken) &&
         Take(fDMHeap, p->GetRequiredNarrowMemory(), tag, &t.dba, taken) &&
         Take(fExtHeap, p->GetRequiredExternalMemory(), tag, &t.dea, taken) &&
         Take(fExtLLHeap, p->GetRequiredExternalLLMemory(), tag, &t.dela, taken);
}

// Names and fields are paired by position, so the two lists must be changed together.
void VXOPlugInBoxProcessingHost::ReadEntryPoints(VXOSHARCLoader* loader, VXO065ImplementationTuple& t) {
  const char* names[8] = {"Process", "InitializeImplementation", "DestroyImplementation", "InitializeInstance",
                          "DestroyInstance", "CommandHandler", "Process16", "Process256"};
  int32_t* fields[8] = {&t.pa, &t.ii, &t.di, &t.iisnt, &t.disnt, &t.ca, &t.p16, &t.p256};
  for (int k = 0; k < 8; ++k) *fields[k] = loader->QuerySymbolAddressByName(names[k]);
  // The two short-block entries are optional: a missing one is not called.
  if (t.p16 < 0) t.p16 = 0;
  if (t.p256 < 0) t.p256 = 0;
}

// Takes the four memories and then the meter block, whose size comes from the symbol
// "numMeterAddresses" in the package and not from a stated need. False means that some block found
// no room; the earlier ones are in the taken list.
bool VXOPlugInBoxProcessingHost::TakeInstanceBlocks(VXORemoteImplementationPackage* p, VXOSHARCLoader* loader,
                                                    int32_t slot, VXOPlugIn* plugin, VXO065Heap* meterHeap,
                                                    VXOOpaqueInstanceData* record, TakenBlocks* taken) {
  char tag[kTagBytes];
  VXOMakeBlockTag(tag, "instance", slot, plugin);
  if (!Take(fDMHeap, p->GetInstanceRequiredNarrowMemory(), tag, &record->fDMBaseAddress, taken) ||
      !Take(fPMHeap, p->GetInstanceRequiredWideMemory(), tag, &record->fPMBaseAddress, taken) ||
      !Take(fExtHeap, p->GetInstanceRequiredExternalMemory(), tag, &record->fExtBaseAddress, taken) ||
      !Take(fExtLLHeap, p->GetInstanceRequiredExternalLLMemory(), tag, &record->fExtLLBaseAddress, taken))
    return false;
  const int32_t meters = int32_t(loader->QuerySymbolData("numMeterAddresses"));
  record->fMeterBlockWords = meters;
  record->fMeterBlockAddress = 0;
  // No meters, or a host without a heap for them, is no failure: the record keeps the word count,
  // and the address 0 tells that there is no block.
  if (meters <= 0 || meterHeap == nullptr) return true;
  VXOMakeBlockTag(tag, "meter", slot, plugin);
  return Take(meterHeap, meters, tag, &record->fMeterBlockAddress, taken);
}

// Must run after TakeInstanceBlocks, whose addresses it repeats in the data offsets; these are the
// block addresses themselves and not relative to anything. The implementation offset is the index
// in fImps, which the archive check and TakeBoxArchive use to find the tuple again.
void VXOPlugInBoxProcessingHost::FillInstanceRecord(VXOOpaqueInstanceData* record, int32_t slot, int32_t index,
                                                    const VXO065ImplementationTuple& t) {
  record->mInstanceSlotNumber = slot;
  record->mInstanceImplementationOffset = index;
  record->mInstanceDataOffset = record->fDMBaseAddress;
  record->mInstanceWideDataOffset = record->fPMBaseAddress;
  record->mInstanceExternDataOffset = record->fExtBaseAddress;
  record->mInstanceProcessAddr = t.pa;
  record->mInstanceCommandAddr = t.ca;
  record->fInstanceProcess16Addr = t.p16;
  record->fInstanceProcess256Addr = t.p256;
}

// Gives the blocks back in reverse order of taking and drops the reference on the implementation.
// The plug-in is detached before the record is deleted, so it never holds a dangling pointer.
// Always returns the same code, which lets callers return the call directly.
int32_t VXOPlugInBoxProcessingHost::Abandon(TakenBlocks& taken, VXORemoteImplementationPackage* p, VXOPlugIn* plugin,
                                            VXOOpaqueInstanceData* record, int32_t slot) {
  for (auto it = taken.rbegin(); it != taken.rend(); ++it) Free(it->first, it->second);
  taken.clear();
  VXORemoveImplementationTuple(fImps, p);
  plugin->SetInstanceData(nullptr);
  delete record;
  VXO_dprintf_level(0, "PH[%p]: no %s memory for plugin %p in slot %d\n", static_cast<void*>(this), fMemoryName,
                    static_cast<void*>(plugin), int(slot));
  return kVXONotEnoughRemoteMemory;
}

// Detaches the record and passes its ownership to the caller. A record of another slot, box or DSP
// stays with the plug-in and null is returned. The package may come back null even when the record
// is good.
VXOOpaqueInstanceData* VXOPlugInBoxProcessingHost::TakeRecordBack(int32_t slot, VXOPlugIn* plugin,
                                                                   int32_t architecture,
                                                                   VXO065RemoteImplementationPackage** package) {
  *package = nullptr;
  VXOOpaqueInstanceData* record = plugin->QueryInstanceData();
  if (record == nullptr || record->fInstanceNumber != slot || record->fBoxUniqueId != int32_t(fBoxUniqueId) ||
      record->fDSPNumber != fDSPNumber)
    return nullptr;
  plugin->SetInstanceData(nullptr);
  *package = PackageOf(plugin, architecture);
  return record;
}

int32_t VXOPlugInBoxProcessingHost::ReadRemoteData(VXOPlugIn*, VXOOpaqueInstanceData*, int32_t address, int32_t words,
                                                   void* buffer) {
  const SInt32 box = BoxIndex();
  // A negative index means that the box is not there. A negative word count is refused as well, as
  // it would turn into a huge unsigned one in the call below.
  if (box < 0 || words < 0) return kVXONoHostAvailable;
  return VXOReadBlockFromMemorySync(UInt32(box), UInt32(address), UInt32(words), static_cast<UInt32*>(buffer));
}

// Makes a new copy that the caller owns. Only the instance number is advanced; the slot number and
// all addresses stay those of the record given.
VXOOpaqueInstanceData* VXOPlugInBoxProcessingHost::QueryNextInstance(VXOOpaqueInstanceData* data) {
  if (data == nullptr) return nullptr;
  auto* next = new VXOOpaqueInstanceData(*data);
  next->fInstanceNumber++;
  return next;
}

// The booked flag keeps an implementation from being counted twice and tells ReturnImplementation
// whether there is anything to take off.
void VXOPlugInBoxProcessingHost::BookImplementation(VXO065ImplementationTuple& t, VXORemoteImplementationPackage* p) {
  if (t.booked) return;
  Book(NeedsOf(p, true, false), +1);
  t.booked = true;
}

// The amounts are remembered per slot, so that UnbookInstance takes off exactly what was added,
// without needing the package again. Unbooking first replaces an older entry of the slot instead
// of adding to it.
void VXOPlugInBoxProcessingHost::BookInstance(int32_t slot, VXORemoteImplementationPackage* p) {
  UnbookInstance(slot);  // a slot holds one instance
  const Needs n = NeedsOf(p, false);
  Book(n, +1);
  fBookedInstances[slot] = n;
}

void VXOPlugInBoxProcessingHost::UnbookInstance(int32_t slot) {
  auto it = fBookedInstances.find(slot);
  if (it == fBookedInstances.end()) return;
  Book(it->second, -1);
  fBookedInstances.erase(it);
}

// Returns the member itself by reference, so ReplaceHeap can put another heap in its place.
VXO065Heap*& VXOPlugInBoxProcessingHost::HeapFor(HeapRole role) {
  switch (role) {
    case HeapRole::kDM:
      return fDMHeap;
    case HeapRole::kPM:
      return fPMHeap;
    case HeapRole::kExt:
      return fExtHeap;
    case HeapRole::kExtLL:
      return fExtLLHeap;
    case HeapRole::kMeter:
      break;
  }
  return fMeterHeap;
}

// Puts a new heap in a role and deletes the old one, taking ownership of the new. The old heap
// must live until the end: its blocks are copied and the pending deallocations are compared with
// it. With carry these are redirected to the new heap, where the copied blocks lie; without it
// they lose their heap.
void VXOPlugInBoxProcessingHost::ReplaceHeap(HeapRole role, VXO065Heap* fresh, bool carry) {
  VXO065Heap*& place = HeapFor(role);
  VXO065Heap* old = place;
  if (carry && fresh != nullptr) fresh->CopyBlocks(old);
  for (VXO065HeapDeallocationTuple& t : fDeallocationList) {
    if (old != nullptr && t.heap == old) t.heap = carry ? fresh : nullptr;  // entries without a heap are skipped
  }
  // A heap installed while deallocations are being gathered has missed DoAccumulateDeallocations
  // and must be given the list here.
  if (fresh != nullptr && QueryDeallocationNesting() > 0) fresh->SetAccumulationList(&fDeallocationList);
  place = fresh;
  delete old;
}

// Counts single blocks and not the kept instances or implementations: one instance with DM, PM and
// meter blocks counts as 3.
size_t VXOPlugInBoxProcessingHost::QueryBlocksKeptForTheBox() const {
  size_t n = 0;
  for (const KeptForTheBox& k : fKeptForTheBox) n += k.blocks.size();
  return n;
}

// Notes the instance's blocks without freeing them, so the heaps cannot hand the addresses out
// again until ReturnBlocksKeptForTheBox. Each block is held by role and not by heap pointer, and
// so stays valid when ReplaceHeap changes the heap.
void VXOPlugInBoxProcessingHost::KeepInstanceForTheBox(int32_t slot, const VXOOpaqueInstanceData* record,
                                                       VXO065Heap* meterHeap) {
  KeptForTheBox k;
  auto add = [&](HeapRole role, int32_t address) {
    if (address != 0) k.blocks.push_back({role, address});
  };
  add(HeapRole::kDM, record->fDMBaseAddress);
  add(HeapRole::kPM, record->fPMBaseAddress);
  add(HeapRole::kExt, record->fExtBaseAddress);
  add(HeapRole::kExtLL, record->fExtLLBaseAddress);
  // Meter blocks may come from the external heap or from a heap of their own, so the role is told
  // by comparing pointers.
  if (meterHeap != nullptr) add(meterHeap == fExtHeap ? HeapRole::kExt : HeapRole::kMeter, record->fMeterBlockAddress);
  auto it = fBookedInstances.find(slot);
  // The booking moves from the slot to the kept entry without changing the used amounts. The slot
  // is then free to be booked again, while the old amounts still count.
  k.booked = it != fBookedInstances.end() ? it->second : Needs{};
  if (it != fBookedInstances.end()) fBookedInstances.erase(it);
  fKeptForTheBox.push_back(std::move(k));
}

// The counterpart for an implementation. Its amounts are worked out from the package, as no copy
// of them is kept; an unbooked tuple or a null package gives zero amounts, so nothing is taken off
// later.
void VXOPlugInBoxProcessingHost::KeepImplementationForTheBox(const VXO065ImplementationTuple& t,
                                                             VXORemoteImplementationPackage* p) {
  KeptForTheBox k;
  const std::pair<HeapRole, int32_t> blocks[] = {
      {HeapRole::kPM, t.cba}, {HeapRole::kPM, t.dpa}, {HeapRole::kDM, t.dba}, {HeapRole::kExt, t.dea},
      {HeapRole::kExtLL, t.dela}};
  for (const auto& b : blocks) {
    if (b.second != 0) k.blocks.push_back(b);
  }
  k.booked = t.booked && p != nullptr ? NeedsOf(p, true, false) : Needs{};
  fKeptForTheBox.push_back(std::move(k));
}

// Frees each block in the heap that holds its role now, which may not be the one it was taken
// from, and only then takes the amounts off the books. Clearing the list keeps a second call from
// freeing anything twice.
void VXOPlugInBoxProcessingHost::ReturnBlocksKeptForTheBox() {
  for (const KeptForTheBox& k : fKeptForTheBox) {
    for (const auto& [role, address] : k.blocks) Free(HeapFor(role), address);
    Book(k.booked, -1);
  }
  fKeptForTheBox.clear();
}

// The sign is +1 to add and -1 to take off. The available amounts are left as they are until
// RefreshDSPResourceData.
void VXOPlugInBoxProcessingHost::Book(const Needs& n, int32_t sign) {
  fUsedCodeSpace += sign * n.code;
  fUsedNarrowMemory += sign * n.narrow;
  fUsedWideMemory += sign * n.wide;
  fUsedExternalMemory += sign * n.external;
  fUsedExternalMemoryLL += sign * n.externalLL;
  fUsedCycles += sign * n.cycles;
}

// Takes the implementation's amounts off the books and frees its five blocks. The tuple is const
// and keeps its addresses and flag, so this may run only once for each loading.
void VXOPlugInBoxProcessingHost::ReturnImplementation(VXORemoteImplementationPackage* p,
                                                      const VXO065ImplementationTuple& t) {
  if (t.booked && p != nullptr) Book(NeedsOf(p, true, false), -1);
  Free(fPMHeap, t.cba);
  Free(fPMHeap, t.dpa);
  Free(fDMHeap, t.dba);
  Free(fExtHeap, t.dea);
  Free(fExtLLHeap, t.dela);
}

// The meter heap must be the one the block was taken from, since the record holds only an address.
// The books are not touched; that is the task of UnbookInstance.
void VXOPlugInBoxProcessingHost::FreeInstanceBlocks(const VXOOpaqueInstanceData* record, VXO065Heap* meterHeap) {
  Free(fDMHeap, record->fDMBaseAddress);
  Free(fPMHeap, record->fPMBaseAddress);
  Free(fExtHeap, record->fExtBaseAddress);
  Free(meterHeap, record->fMeterBlockAddress);
  Free(fExtLLHeap, record->fExtLLBaseAddress);
}

// Follows the run order table and makes one call for each instance that is ready. With the table
// {2, 5, 0}, tableBase 100 and stride 4, slot 5 comes first with table entry 120, then slot 0 with
// 100. A null table or a count below 1 gives no calls.
std::vector<VXORunRoutineCall> VXOPlugInBoxProcessingHost::CollectRunCalls(int32_t tableBase, int32_t stride) const {
  std::vector<VXORunRoutineCall> calls;
  const int32_t nRun = fRunOrderTable != nullptr && fRunOrderTable[0] > 0 ? fRunOrderTable[0] : 0;
  for (int32_t k = 0; k < nRun; ++k) {
    VXOPlugIn* plugin = QueryPlugInInSlot(fRunOrderTable[1 + k]);
    VXOOpaqueInstanceData* record = plugin != nullptr ? plugin->QueryInstanceData() : nullptr;
    // Empty slots, plug-ins without a record and instances without a process address are left out;
    // the others keep their order.
    if (record == nullptr || record->mInstanceProcessAddr == 0) continue;
    VXORunRoutineCall c;
    c.process = record->mInstanceProcessAddr;
    c.tableEntry = tableBase + stride * record->mInstanceSlotNumber;
    c.dataBase = record->mInstanceDataOffset;
    c.process16 = record->fInstanceProcess16Addr;
    c.process256 = record->fInstanceProcess256Addr;
    calls.push_back(c);
  }
  return calls;
}

VXOPlugInBoxProcessingHost::RunRoutineLoad VXOPlugInBoxProcessingHost::LoadRunRoutine(
    const VXOCompiledRunRoutine& routine, bool highHalf, const RunCodeLoader& load, int32_t* result) {
  *result = 0;
  const int32_t length = int32_t(routine.code.size());
  // The new routine is placed and loaded before anything moves: until the
  // DSP has switched to it, the running routine and both addresses stay.
  int32_t address = 0;
  // The routine's length is in bytes but the heap is asked for instructions, hence the division.
  // Address 0 counts as no room, because 0 means "no routine" in the two members below.
  if (!AllocateHighFromHeap(fPMHeap, length / int32_t(kSharcInstructionBytes), "run-routine", &address) ||
      address == 0) {
    if (address != 0) fPMHeap->deallocate(address);
    return RunRoutineLoad::kNoRoom;
  }
  UInt32* package = VXOBuildRunRoutinePackage(routine.code.data(), UInt32(address), size_t(length), highHalf);
  // The entries for the short blocks lie inside the same routine, so their addresses are offsets
  // from its start and need no blocks of their own.
  const int32_t a16 = address + routine.offset16, a256 = address + routine.offset256;
  VXO_dprintf_level(3, "Prev Run Routine address %x\n", unsigned(fCurrentRunRoutine));
  VXO_dprintf_level(3, "New Run Routine address %x\n", unsigned(address));
  VXO_dprintf_level(3, "New Run16 Routine address %x\n", unsigned(a16));
  VXO_dprintf_level(3, "New Run256 Routine address %x\n", unsigned(a256));
  *result = load(UInt32(address), UInt32(a16), UInt32(a256), package);
  VXOReleaseUploadPackage(package);
  // The load was refused: the new block goes back, and both addresses and fTablesChanged stay as
  // they were.
  if (*result != 0) {
    fPMHeap->deallocate(address);
    return RunRoutineLoad::kNotLoaded;
  }
  // The routine just replaced keeps its memory for one more round. With A as previous and B as
  // current, loading C frees A and leaves B as previous; the first load finds 0 and frees nothing.
  const int32_t twoBack = fPreviousRunRoutine;
  fPreviousRunRoutine = fCurrentRunRoutine;
  fCurrentRunRoutine = address;
  if (twoBack != 0) fPMHeap->deallocate(twoBack);
  fTablesChanged = false;
  return RunRoutineLoad::kLoaded;
}

void VXOPlugInBoxProcessingHost::PrintInstanceRecord(FILE* file, const VXOOpaqueInstanceData* data,
                                                     bool hexAddresses) {
  if (file == nullptr) return;
  if (data == nullptr) {
    std::fputs("NULL Instance Data!\n", file);
    return;
  }
  // Counts are always decimal and the box id always hexadecimal; only addresses follow
  // hexAddresses.
  enum Kind { kCount, kBoxId, kAddress };
  const struct {
    const char* name;
    int32_t value;
    Kind kind;
  } words[kVXOOpaqueInstanceDataWords] = {
      {"fInstanceNumber", data->fInstanceNumber, kCount},
      {"fBoxUniqueId", data->fBoxUniqueId, kBoxId},
      {"fDSPNumber", data->fDSPNumber, kCount},
      {"fDMBaseAddress", data->fDMBaseAddress, kAddress},
      {"fPMBaseAddress", data->fPMBaseAddress, kAddress},
      {"fExtBaseAddress", data->fExtBaseAddress, kAddress},
      {"fExtLLBaseAddress", data->fExtLLBaseAddress, kAddress},
      {"fMeterBlockAddress", data->fMeterBlockAddress, kAddress},
      {"fMeterBlockWords", data->fMeterBlockWords, kCount},
      {"fInstanceProcess16Addr", data->fInstanceProcess16Addr, kAddress},
      {"fInstanceProcess256Addr", data->fInstanceProcess256Addr, kAddress},
      {"mInstanceSlotNumber", data->mInstanceSlotNumber, kCount},
      {"mInstanceImplementationOffset", data->mInstanceImplementationOffset, kAddress},
      {"mInstanceDataOffset", data->mInstanceDataOffset, kAddress},
      {"mInstanceWideDataOffset", data->mInstanceWideDataOffset, kAddress},
      {"mInstanceExternDataOffset", data->mInstanceExternDataOffset, kAddress},
      {"mInstanceProcessAddr", data->mInstanceProcessAddr, kAddress},
      {"mInstanceCommandAddr", data->mInstanceCommandAddr, kAddress},
  };
  for (const auto& w : words) {
    // For the value 255 an address prints as "0xff" with hexAddresses and as "255" without, the
    // box id as "0xff" or "ff".
    if (w.kind == kCount || (w.kind == kAddress && !hexAddresses))
      std::fprintf(file, "%s: %d\n", w.name, int(w.value));
    else if (hexAddresses)
      std::fprintf(file, "%s: 0x%x\n", w.name, unsigned(w.value));
    else
      std::fprintf(file, "%s: %x\n", w.name, unsigned(w.value));
  }
}

void VXOPlugInBoxProcessingHost::ArchiveInstanceData(QVArchiver* archiver, VXOOpaqueInstanceData* data) {
  // The record's words in order, as kVXOOpaqueInstanceDataKeys names them.
  int32_t words[kVXOOpaqueInstanceDataWords] = {};
  // Copies the record as a plain run of 32-bit words, so its layout must match the key list word
  // for word. A null record is written as zeros, which UnarchiveInstanceData turns back into null
  // through the process address of 0.
  if (data != nullptr) std::memcpy(words, data, sizeof words);
  for (int32_t i = 0; i < kVXOOpaqueInstanceDataWords; ++i) {
    long w = words[i];
    archiver->Archive(kVXOOpaqueInstanceDataKeys[i], w);
  }
}

// Reads every word even for a record that is then dropped, so all of its keys are consumed. The
// previous pointer is overwritten without a delete, so it must not own anything.
void VXOPlugInBoxProcessingHost::UnarchiveInstanceData(QVArchiver* archiver, VXOOpaqueInstanceData*& data) {
  data = nullptr;
  int32_t words[kVXOOpaqueInstanceDataWords] = {};
  for (int32_t i = 0; i < kVXOOpaqueInstanceDataWords; ++i) {
    long w = 0;
    archiver->Archive(kVXOOpaqueInstanceDataKeys[i], w);
    words[i] = int32_t(w);
  }
  // Allocated only after the last read, so an archiver that throws on the way leaks nothing and
  // leaves data null.
  auto* r = new VXOOpaqueInstanceData;
  std::memcpy(r, words, sizeof words);
  // A record that was never placed on the DSP carries no process address.
  if (r->mInstanceProcessAddr == 0) {
    delete r;
    return;
  }
  data = r;
}

// ---- archive form

VXO065Heap* VXOPlugInBoxProcessingHost::QueryNthHeap(int32_t n) const {
  // Null for an index out of range, and also for a heap this host does not have.
  VXO065Heap* const heaps[kArchivedHeaps] = {fDMHeap, fPMHeap, fExtHeap, fExtLLHeap, fMeterHeap};
  return n >= 0 && n < kArchivedHeaps ? heaps[n] : nullptr;
}

// The order must equal that of kAmountKeys and of the pointer list in TakeBoxArchive, because the
// three are matched by index alone.
std::vector<int32_t> VXOPlugInBoxProcessingHost::QueryAmounts() const {
  return {fAvailableCodeSpace, fAvailableNarrowMemory, fAvailableWideMemory, fAvailableExternalMemory,
          fAvailableExternalMemoryLL, fAvailableCycles, fUsedCodeSpace, fUsedNarrowMemory,
          fUsedWideMemory, fUsedExternalMemory, fUsedExternalMemoryLL, fUsedCycles,
          fTotalCodeSpace, fTotalNarrowMemory, fTotalWideMemory, fTotalExternalMemory,
          fTotalExternalMemoryLL, fTotalCycles};
}

// A snapshot for writing. The heap pointers are those of the host and not copies, so the result
// must never go to DiscardBoxArchive, which deletes them.
VXOPlugInBoxProcessingHost::BoxArchive VXOPlugInBoxProcessingHost::CurrentBoxArchive() {
  BoxArchive s;
  s.imps = fImps;
  s.boxUniqueId = fBoxUniqueId;
  s.dspNumber = fDSPNumber;
  const std::vector<int32_t> amounts = QueryAmounts();
  std::copy(amounts.begin(), amounts.end(), s.amounts);
  s.routeBackChannels = fRouteBackChannels;
  s.previousRunRoutine = fPreviousRunRoutine;
  s.currentRunRoutine = fCurrentRunRoutine;
  s.hardwareParamsInited = fHardwareParamsInited;
  s.boxData = QueryBoxData();
  for (HeapRole role : {HeapRole::kDM, HeapRole::kPM, HeapRole::kExt, HeapRole::kExtLL, HeapRole::kMeter})
    s.heaps[int(role)] = HeapFor(role);
  return s;
}

// The archiver works on long, so the value passes through one in both directions; when reading, it
// is narrowed back to 32 bits.
void VXOPlugInBoxProcessingHost::ArchiveLong(QVArchiver* a, const char* key, int32_t& value) {
  long v = value;
  a->Archive(key, v);
  value = int32_t(v);
}

// Has to come before ArchiveBoxData when reading, which looks the box up by the id read here.
void VXOPlugInBoxProcessingHost::ArchiveIdentity(QVArchiver* a, BoxArchive& s) {
  a->ArchiveVector("imps", s.imps);
  unsigned int uid = s.boxUniqueId;
  a->Archive("fBoxUniqueId", uid);
  s.boxUniqueId = UInt32(uid);
  ArchiveLong(a, "fDSPNumber", s.dspNumber);
}

void VXOPlugInBoxProcessingHost::ArchiveAmounts(QVArchiver* a, BoxArchive& s) {
  for (int32_t i = 0; i < kArchivedAmounts; ++i) ArchiveLong(a, kAmountKeys[i], s.amounts[i]);
}

void VXOPlugInBoxProcessingHost::ArchiveRunRoutines(QVArchiver* a, BoxArchive& s) {
  ArchiveLong(a, "fRouteBackChannels", s.routeBackChannels);
  ArchiveLong(a, "fPreviousRunRoutine", s.previousRunRoutine);
  ArchiveLong(a, "fCurrentRunRoutine", s.currentRunRoutine);
}

void VXOPlugInBoxProcessingHost::ArchiveBoxData(QVArchiver* a, BoxArchive& s) {
  // When reading, the fallback is the box of the archived id and not of this host's present one;
  // when writing there is none.
  VXOHostBoxData* fallback = a->QueryIsUnarchiving() ? VXOFindHostBoxData(s.boxUniqueId) : nullptr;
  a->ArchiveReference("fBoxData", s.boxData, fallback);
}

// Writing just passes the heap on. Reading must end with a heap that this archive alone owns,
// since DiscardBoxArchive or the host will delete it; null is accepted as "no heap".
void VXOPlugInBoxProcessingHost::ArchiveHeap(QVArchiver* a, const char* key, BoxArchive& s, HeapRole role) {
  VXO065Heap*& heap = s.heaps[int(role)];
  if (!a->QueryIsUnarchiving()) return a->ArchiveObject(key, heap, true);
  heap = nullptr;
  // Cleared first, so that a match with it afterwards proves that the heap was made by this very
  // read and not by an earlier one.
  VXO065Heap::LastHeapRead() = nullptr;
  VXO065Heap* read = nullptr;
  try {
    a->ArchiveObject(key, read, true);
  } catch (...) {
    // A heap left behind by a failed read is deleted only if this read made it; another one still
    // has its owner.
    if (read != nullptr && read == VXO065Heap::LastHeapRead()) delete read;
    throw;
  }
  // A heap read before is another member's (or another host's): not one to own twice.
  if (read != nullptr && read != VXO065Heap::LastHeapRead()) throw QVArchiver::malformedArchive();
  heap = read;
}

// Checks what was read without changing the host, so a refusal leaves it as it was. TakeBoxArchive
// relies on these checks and does not repeat them.
bool VXOPlugInBoxProcessingHost::QueryArchiveReadIsSound(const ArchiveRead& base, const BoxArchive& s) {
  static_assert(sizeof kAmountKeys / sizeof kAmountKeys[0] == kArchivedAmounts);
  // The constants the host was made with.
  if (base.maxPlugs != fMaxNumberOfPlugs || base.maxPacket != mMaxPacketSize ||
      base.slots.size() > size_t(fMaxNumberOfPlugs))
    return false;
  if (s.dspNumber != 0 && s.dspNumber != 1) return false;
  for (int32_t i = kFirstUsedAmount; i < kArchivedAmounts; ++i)
    if (s.amounts[i] < 0) return false;  // neither used nor total amounts go below 0
  // The table: a loaded implementation is at its own index with its
  // package, once; a free one has neither.
  for (size_t i = 0; i < s.imps.size(); ++i) {
    const VXO065ImplementationTuple& t = s.imps[i];
    if (t.refCount < 0) return false;
    if (t.refCount == 0 && (t.slot != -1 || t.package != nullptr)) return false;
    if (t.refCount > 0 && (t.slot != int32_t(i) || t.package == nullptr)) return false;
    // VXOFindImplementationTuple stops at the first match, so a second live entry for the same
    // package could never be found and unloaded.
    for (size_t k = 0; t.refCount > 0 && k < i; ++k)
      if (s.imps[k].refCount > 0 && s.imps[k].package == t.package) return false;
  }
  // Each record as this host would have made it for the slot, so that the
  // plug-in can be taken off again.
  for (size_t slot = 0; slot < base.slots.size(); ++slot) {
    VXOPlugIn* p = base.slots[slot];
    const VXOOpaqueInstanceData* r = p != nullptr ? p->QueryInstanceData() : nullptr;
    // Empty slots and plug-ins without a record have nothing on the DSP and pass unchecked.
    if (r == nullptr) continue;
    if (r->fInstanceNumber != int32_t(slot) || r->mInstanceSlotNumber != int32_t(slot) ||
        UInt32(r->fBoxUniqueId) != s.boxUniqueId || r->fDSPNumber != s.dspNumber)
      return false;
    // TakeBoxArchive indexes fImps with this word directly, so its range must be settled here.
    const int32_t index = r->mInstanceImplementationOffset;
    if (index < 0 || size_t(index) >= s.imps.size()) return false;
    const VXO065ImplementationTuple& t = s.imps[size_t(index)];
    // Deinstantiation finds the entry through the plug-in's package, so the entry named by the
    // record must be live and hold that same package.
    if (t.refCount == 0 || t.package != p->QueryImplementation(QueryRuntimeArchitecture())) return false;
  }
  return true;
}

// Makes a checked archive the host's state. Call it only after QueryArchiveReadIsSound has agreed;
// from here on nothing is refused.
void VXOPlugInBoxProcessingHost::TakeBoxArchive(ArchiveRead& base, BoxArchive& s) {
  TakeArchiveRead(base);
  fImps = s.imps;
  fBoxUniqueId = s.boxUniqueId;
  fDSPNumber = s.dspNumber;
  // In the order of kAmountKeys; a changed order here would load amounts into the wrong members.
  int32_t* const amounts[kArchivedAmounts] = {
      &fAvailableCodeSpace, &fAvailableNarrowMemory, &fAvailableWideMemory, &fAvailableExternalMemory,
      &fAvailableExternalMemoryLL, &fAvailableCycles, &fUsedCodeSpace, &fUsedNarrowMemory,
      &fUsedWideMemory, &fUsedExternalMemory, &fUsedExternalMemoryLL, &fUsedCycles,
      &fTotalCodeSpace, &fTotalNarrowMemory, &fTotalWideMemory, &fTotalExternalMemory,
      &fTotalExternalMemoryLL, &fTotalCycles};
  for (int32_t i = 0; i < kArchivedAmounts; ++i) *amounts[i] = s.amounts[i];
  fRouteBackChannels = s.routeBackChannels;
  fPreviousRunRoutine = s.previousRunRoutine;
  fCurrentRunRoutine = s.currentRunRoutine;
  fHardwareParamsInited = s.hardwareParamsInited;
  fBoxData = s.boxData;
  for (HeapRole role : {HeapRole::kDM, HeapRole::kPM, HeapRole::kExt, HeapRole::kExtLL, HeapRole::kMeter}) {
    // The old blocks are not carried over, as the archived heap brings its own. The pointer in the
    // archive is then cleared, because the heap now belongs to the host and DiscardBoxArchive must
    // not delete it.
    ReplaceHeap(role, s.heaps[int(role)], false);
    s.heaps[int(role)] = nullptr;
  }
  // The tables were the old graph's; the new graph gives its own when it
  // is released.
  fInputRouteTable = fOutputRouteTable = fRunOrderTable = nullptr;
  fTablesChanged = false;
  // What the archive holds is on the DSP, and on the books the amounts
  // carry: each loaded implementation and each placed instance comes off
  // them as it goes.
  fKeptForTheBox.clear();
  fBookedInstances.clear();
  for (VXO065ImplementationTuple& t : fImps) t.booked = t.refCount > 0;
  for (size_t slot = 0; slot < plugs.size(); ++slot) {
    // Fills only the map of amounts per slot, from the packages. Calling Book here would count
    // each instance twice, as the archived used amounts already include it.
    const VXOOpaqueInstanceData* r = plugs[slot] != nullptr ? plugs[slot]->QueryInstanceData() : nullptr;
    if (r != nullptr)
      fBookedInstances[int32_t(slot)] = NeedsOf(fImps[size_t(r->mInstanceImplementationOffset)].package, false);
  }
}

// Deletes the heaps of an archive that was read but not taken. After TakeBoxArchive the pointers
// are null, so nothing the host owns is lost.
void VXOPlugInBoxProcessingHost::DiscardBoxArchive(ArchiveRead& base, BoxArchive& s) {
  for (VXO065Heap*& heap : s.heaps) {
    delete heap;
    heap = nullptr;
  }
  DiscardArchiveRead(base);
}
