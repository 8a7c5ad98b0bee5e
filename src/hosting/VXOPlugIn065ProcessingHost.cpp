/*
 * Runs plug-ins on one DSP of a box: works out which memory is free, checks that an instance fits,
 * uploads its implementation and then the instance itself, and passes parameters and meter values
 * back and forth. The heaps all placement depends on are made only after the DSP's memory map has
 * been read, which needs the box. Loads and unloads work on the records and block addresses handed
 * in, and blocks go back to the heaps only once the DSP has confirmed the removal. Routing and
 * instance calls are compiled into a run routine that replaces the running one only when it loads.
 * A stored state is read into temporaries and taken over as a whole.
 */
#include "hosting/VXOPlugIn065ProcessingHost.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

#include "boxaccess/VXOBoxInterface.h"
#include "boxaccess/VXODSPTransport.h"
#include "boxaccess/VXODriverReference.h"
#include "boxaccess/VXOMeters.h"
#include "boxaccess/VXOTransport.h"
#include "framework/KDXDebug.h"
#include "framework/QVArchiver.h"
#include "hosting/VXOHostModelServices.h"
#include "hosting/VXOPlugIn.h"
#include "hosting/VXOPlugInGraph.h"
#include "hosting/VXORemoteImplementationPackage.h"
#include "hosting/VXOSHARCEmitters.h"
#include "hosting/VXOSHARCLoader.h"
#include "boxaccess/VXOUploadPackage.h"

namespace quad = vxo::boxaccess::quad;

namespace {

// Used for both the type check and the resource check, so that the two judge the same package of a
// plug-in.
constexpr int32_t kArchitecture = 1;

}  // namespace

// Only DSP 1 reads the memory map here. If its box is missing, fHardwareParamsInited stays false
// and ReinitFromHardware reads the map when the box turns up.
VXOPlugIn065ProcessingHost::VXOPlugIn065ProcessingHost(VXOPlugInEnvironment* environment, UInt32 boxUniqueId,
                                                       int32_t dspNumber)
    : VXOPlugInBoxProcessingHost(environment, boxUniqueId, dspNumber, 32, 256, "DSP") {
  // Goes into the compiled run routine, and ArchiveWith refuses a stored state with another
  // number, so the two places must change together.
  fRouteBackChannels = 8;
  std::snprintf(fDescription, sizeof fDescription, "DSP %d", int(fDSPNumber));
  SetGraph(new VXOPlugInGraph(52, 8, 128, this));
  if (fDSPNumber == 1) {
    const SInt32 box = BoxIndex();
    InitDSPParamsFromHardware(box);
    fHardwareParamsInited = box >= 0;
  }
}

// Instances go first, because unloading them gives blocks back to the heaps that DeleteHeaps then
// removes. It has to happen in this destructor: once it ends, virtual calls no longer reach this
// class's unload methods.
VXOPlugIn065ProcessingHost::~VXOPlugIn065ProcessingHost() {
  DeinstantiateAllPlugins();
  DeleteHeaps();
}

// A missing box reads as a load of 0.0, so a caller cannot tell it from an idle DSP by this value
// alone.
double VXOPlugIn065ProcessingHost::QueryLoad() {
  const SInt32 box = BoxIndex();
  return box < 0 ? 0.0 : VXOBoxQueryNthDSPLoad(UInt32(box), UInt32(fDSPNumber));
}

void VXOPlugIn065ProcessingHost::InitDSPParamsFromHardware(SInt32 box) {
  // Without the box there is no map to read: a map of zeros would put the
  // heaps over the firmware's own code at address 0, so no heap is made and
  // nothing fits until the box is there.
  if (box < 0) {
    VXO_dprintf_level(3, "PH[%p]: no box, DSP memory map not read\n", static_cast<void*>(this));
    return;
  }
  fIsAvailable = VXOQueryMasterBoardDSPSupported(nullptr, UInt32(box)) != 0;
  fHeapDMBaseAddress = int32_t(VXOReadQuadFromMemorySync(UInt32(box), quad::kFreeDataMemory));
  fHeapPMBaseAddress = int32_t(VXOReadQuadFromMemorySync(UInt32(box), quad::kFreeProgramMemory));
  fInstanceTableBaseAddress = int32_t(VXOReadQuadFromMemorySync(UInt32(box), quad::kInstanceTable));
  // The firmware reports where free memory begins and the end is a constant, so the size is the
  // difference: a base 1000 below kVXO065DMEnd gives a DM heap of 1000.
  const int32_t dmSize = kVXO065DMEnd - fHeapDMBaseAddress, pmSize = kVXO065PMEnd - fHeapPMBaseAddress;
  // Blocks of instances, implementations and run routines already placed
  // stay where they are: the map is the same box's, read again.
  ReplaceHeap(HeapRole::kDM, new VXO065Heap("DM Heap", fHeapDMBaseAddress, dmSize, true), true);
  ReplaceHeap(HeapRole::kPM, new VXO065Heap("PM Heap", fHeapPMBaseAddress, pmSize, true), true);
  ReplaceHeap(HeapRole::kExt, new VXO065Heap("SDRAM Heap", kVXO065SDRAMBase, kVXO065SDRAMSize, true), true);
  VXO_dprintf_level(4, "PH[%p]: DM Heap Base Address 0x%x [size: 0x%x]\n", static_cast<void*>(this),
                    unsigned(fHeapDMBaseAddress), unsigned(dmSize));
  VXO_dprintf_level(4, "PH[%p]: PM Heap Base Address 0x%x [size: 0x%x]\n", static_cast<void*>(this),
                    unsigned(fHeapPMBaseAddress), unsigned(pmSize));
  VXO_dprintf_level(4, "PH[%p]: SDRAM Heap Base Address 0x%x [size: 0x%x]\n", static_cast<void*>(this),
                    unsigned(kVXO065SDRAMBase), unsigned(kVXO065SDRAMSize));
  // Code and wide data get the same total because both live in the PM heap. The two totals must
  // not be added up as if they were separate memories; CheckAvailableResources adds the two needs
  // instead.
  fTotalCodeSpace = fTotalWideMemory = fPMHeap->QuerySize();
  fTotalNarrowMemory = fDMHeap->QuerySize();
  fTotalExternalMemory = kVXO065SDRAMSize;
  fTotalExternalMemoryLL = 0;
  // The budget at 48000 Hz, the same as SetSampleRate works out: 60000000 / 48000 = 1250.
  fTotalCycles = 1250;
  RefreshDSPResourceData();
}

// Does nothing for other DSP numbers or while the box is away. A map read comes before the kept
// blocks are returned, so that they go back to the heaps now in use.
void VXOPlugIn065ProcessingHost::ReinitFromHardware() {
  if (fDSPNumber != 1) return;
  const SInt32 box = BoxIndex();
  if (box < 0) return;
  if (!fHardwareParamsInited) InitDSPParamsFromHardware(box);
  // The box is back: what went while it was away is given back now.
  ReturnBlocksKeptForTheBox();
}

// The cycle budget shrinks as the rate grows: 44100 gives 1360 (cut down from 1360.5), 96000 gives
// 625. A rate of 0 or less leaves the budget alone, which also avoids a division by zero.
void VXOPlugIn065ProcessingHost::SetSampleRate(double rate) {
  VXOPlugInProcessingHost::SetSampleRate(rate);
  if (rate > 0) fTotalCycles = int32_t(60000000.0 / rate);
}

// A negative result means the package is not in fImps; CheckAvailableResources relies on that sign
// to know whether the implementation still has to be loaded.
int32_t VXOPlugIn065ProcessingHost::FindImplementation(VXORemoteImplementationPackage* package) const {
  return VXOFindImplementationTuple(fImps, package);
}
int32_t VXOPlugIn065ProcessingHost::AddImplementation(VXORemoteImplementationPackage* package) {
  return VXOAddImplementationTuple(fImps, package);
}
int32_t VXOPlugIn065ProcessingHost::RemoveImplementation(VXORemoteImplementationPackage* package) {
  return VXORemoveImplementationTuple(fImps, package);
}

// The question is whether the instance package is small enough to be sent, not whether there is
// room now. Without a package of this DSP's class, or without the box to ask for its limit, the
// base class decides.
bool VXOPlugIn065ProcessingHost::QuerySupportsPlugInType(VXOPlugInType* type) {
  if (type == nullptr) return false;
  auto* p = dynamic_cast<VXO065RemoteImplementationPackage*>(type->QueryImplementation(kArchitecture));
  const SInt32 box = BoxIndex();
  if (p == nullptr || box < 0) return VXOPlugInBoxProcessingHost::QuerySupportsPlugInType(type);
  // The package's length does not depend on where the instance goes.
  const int32_t length = p->PrepareInstance(0, 0, 0, 0, 0, false);
  // The clamp comes before the conversion because -1 as UInt32 would be 4294967295; clamped, a
  // negative length counts as 0.
  return UInt32(std::max(length, 0)) <= VXOQueryLargestInstancePackage(UInt32(box));
}

// Reserves nothing, so the answer holds only until something else is placed. No package at all
// gives kVXOISANotSupported, while a package PackageOf cannot use gives kVXOPlugInDamaged.
int32_t VXOPlugIn065ProcessingHost::CheckAvailableResources(VXOPlugIn* plugin) {
  VXORemoteImplementationPackage* any = plugin->QueryImplementation(kArchitecture);
  if (any == nullptr) return kVXOISANotSupported;
  VXO065RemoteImplementationPackage* p = PackageOf(plugin, kArchitecture);
  if (p == nullptr) return kVXOPlugInDamaged;
  // The available amounts compared below must be current, so they are refreshed before the first
  // test.
  RefreshDSPResourceData();
  // The flag tells NeedsOf whether the implementation must be loaded too; a further instance of a
  // type already on the DSP shares the one that is there.
  const Needs n = NeedsOf(p, FindImplementation(p) < 0);
  const void* who = static_cast<void*>(plugin);

  // Code and program-memory data share the PM heap.
  const int32_t code = n.code + n.wide;
  // Enough free memory in total does not mean a block fits: with 100 free in two runs of 50, a
  // request for 80 passes the first test and fails the second. The other memories are tested in
  // the same way.
  if (code > fAvailableCodeSpace || !VXO065Heap::CanAllocate(fPMHeap, code)) {
    VXO_dprintf_level(3, "Not enough codespace available for %p [available: %d required: %d]\n", who,
                      int(fAvailableCodeSpace), int(p->GetRequiredCodeMemory()));
    return kVXONotEnoughRemoteMemory;
  }
  if (n.narrow > fAvailableNarrowMemory || !VXO065Heap::CanAllocate(fDMHeap, n.narrow)) {
    VXO_dprintf_level(3, "Not enough narrow memory available for %p [available: %d required: %d]\n", who,
                      int(fAvailableNarrowMemory), int(n.narrow));
    return kVXONotEnoughRemoteMemory;
  }
  if (n.external > fAvailableExternalMemory || !VXO065Heap::CanAllocate(fExtHeap, n.external)) {
    VXO_dprintf_level(3, "Not enough external memory available for %p [available: %d required: %d]\n", who,
                      int(fAvailableExternalMemory), int(n.external));
    return kVXONotEnoughRemoteMemory;
  }
  if (n.externalLL > fAvailableExternalMemoryLL || !VXO065Heap::CanAllocate(fExtLLHeap, n.externalLL)) {
    VXO_dprintf_level(3, "Not enough external low-latency memory available for %p [available: %d required: %d]\n",
                      who, int(fAvailableExternalMemoryLL), int(n.externalLL));
    return kVXONotEnoughRemoteMemory;
  }
  // Tested last, so a plug-in short of both memory and cycles is reported as short of memory.
  if (fAvailableCycles < n.cycles) {
    VXO_dprintf_level(3, "Not enough DSP cycles available for %p [available: %d required: %d]\n", who,
                      int(fAvailableCycles), int(n.cycles));
    return kVXONotEnoughCycles;
  }
  return kVXONoError;
}

// The tuple must already hold the addresses of the blocks, since the package is prepared for them.
// counted becomes true only when the DSP accepted the upload, and must not be null.
int32_t VXOPlugIn065ProcessingHost::LoadImplementation(const InstanceStep& s, VXO065ImplementationTuple& t,
                                                       bool* counted) {
  VXO065RemoteImplementationPackage* p = s.package;
  const int32_t length = p->PrepareImplementation(t.cba, t.dba, t.dpa, t.dea, t.dela, false);
  // Must follow PrepareImplementation: the entry points sent below come from the package as
  // prepared for these addresses.
  ReadEntryPoints(p->QueryInternalRepresentation(), t);
  VXO_dprintf_level(4, "PH[%p]: Loading implementation %p into slot %d\n", static_cast<void*>(this),
                    static_cast<void*>(p), int(s.index));
  // The DSP side takes these by position, so the order is part of the call.
  const UInt32 entries[6] = {UInt32(t.pa), UInt32(t.ii), UInt32(t.di), UInt32(t.iisnt), UInt32(t.disnt),
                             UInt32(t.ca)};
  const int32_t r = VXOLoad065Impementation(nullptr, UInt32(s.box), UInt32(fDSPNumber), UInt32(s.index),
                                            p->QueryImplementationData(), UInt32(length), entries, 6);
  *counted = r == 0;
  return r;
}

// Expects the record's block addresses, offsets and entry addresses to be filled in, and the
// implementation to be in slot s.index, which the instance is tied to.
int32_t VXOPlugIn065ProcessingHost::LoadInstance(const InstanceStep& s) {
  VXO065RemoteImplementationPackage* p = s.package;
  VXOOpaqueInstanceData* record = s.record;
  VXO_dprintf_level(3, "PH[%p]: Meter block at %x len %d \n", static_cast<void*>(this),
                    unsigned(record->fMeterBlockAddress), int(record->fMeterBlockWords));
  // These lengths serve the log only; the upload uses the length PrepareInstance returns.
  const int32_t dmLen = p->GetInstanceRequiredNarrowMemory(), pmLen = p->GetInstanceRequiredWideMemory(),
                exLen = p->GetInstanceRequiredExternalMemory(), llLen = p->GetInstanceRequiredExternalLLMemory();
  VXO_dprintf_level(3, "=> Instance DM    @ 0x%x [len=%d 0x%x]\n", unsigned(record->fDMBaseAddress), int(dmLen),
                    unsigned(dmLen));
  VXO_dprintf_level(3, "=> Instance PM    @ 0x%x [len=%d 0x%x]\n", unsigned(record->fPMBaseAddress), int(pmLen),
                    unsigned(pmLen));
  VXO_dprintf_level(3, "=> Instance EXT   @ 0x%x [len=%d 0x%x]\n", unsigned(record->fExtBaseAddress), int(exLen),
                    unsigned(exLen));
  VXO_dprintf_level(3, "=> Instance EXTLL @ 0x%x [len=%d 0x%x]\n", unsigned(record->fExtLLBaseAddress), int(llLen),
                    unsigned(llLen));

  // Prepares the package for this instance's own addresses. No other PrepareInstance on the same
  // package, such as the one with zero addresses in QuerySupportsPlugInType, may come between this
  // call and the upload below.
  const int32_t length = p->PrepareInstance(record->fDMBaseAddress, record->fPMBaseAddress, record->fExtBaseAddress,
                                            record->fExtLLBaseAddress, record->fMeterBlockAddress, false);
  VXO_dprintf_level(4, "PH[%p]: Instantiating plugin %p into slot %d with implementation %d\n",
                    static_cast<void*>(this), static_cast<void*>(s.plugin), int(s.slot), int(s.index));
  const UInt32 words[7] = {UInt32(record->mInstanceSlotNumber),      UInt32(record->mInstanceImplementationOffset),
                           UInt32(record->mInstanceDataOffset),      UInt32(record->mInstanceWideDataOffset),
                           UInt32(record->mInstanceExternDataOffset), UInt32(record->mInstanceProcessAddr),
                           UInt32(record->mInstanceCommandAddr)};
  return VXOInstantiate065PlugIn(nullptr, UInt32(s.box), UInt32(fDSPNumber), UInt32(s.slot), UInt32(s.index),
                                 p->QueryInstanceDataPackage(), UInt32(length), words, 7);
}

// The DSP is told first and the blocks are freed only after it answers 0. Freed earlier, they
// could be handed to another plug-in while the DSP still runs this one. The caller gets the DSP's
// result in both cases.
int32_t VXOPlugIn065ProcessingHost::UnloadInstance(const InstanceStep& s) {
  VXO_dprintf_level(4, "PH[%p]: Deinstantiating plugin %p from slot %d\n", static_cast<void*>(this),
                    static_cast<void*>(s.plugin), int(s.slot));
  const int32_t r = VXODeinstantiate065PlugIn(nullptr, UInt32(s.box), UInt32(fDSPNumber), UInt32(s.slot));
  if (r == 0) {
    MarkConsoleStateChanged();
    UnbookInstance(s.slot);
    FreeInstanceBlocks(s.record, fExtHeap);
  } else {
    // The box is away and may still run the instance: its blocks stay
    // taken until the box returns, then they are given back.
    KeepInstanceForTheBox(s.slot, s.record, fExtHeap);
  }
  return r;
}

// Follows the same rule as UnloadInstance: the blocks in t are returned only after the DSP has let
// go of them, otherwise they are kept. Instances that run this code must be gone before.
int32_t VXOPlugIn065ProcessingHost::UnloadImplementation(const InstanceStep& s, const VXO065ImplementationTuple& t) {
  VXO_dprintf_level(4, "PH[%p]: Removing implementation %p from slot %d\n", static_cast<void*>(this),
                    static_cast<void*>(s.package), int(s.index));
  const int32_t r = VXOUnload065Impementation(nullptr, UInt32(s.box), UInt32(fDSPNumber), UInt32(s.index));
  if (r == 0) {
    ReturnImplementation(s.package, t);
  } else {
    KeepImplementationForTheBox(t, s.package);
  }
  return r;
}

// The target is the box, DSP and slot in the instance's record, not this host's own fields. packet
// must hold the given number of 32-bit words; a negative count is refused, as it would turn into a
// huge unsigned one.
int32_t VXOPlugIn065ProcessingHost::SendPacket(int32_t, VXOPlugIn*, VXOOpaqueInstanceData* data, int32_t words,
                                               const void* packet) {
  if (data == nullptr || !QueryIsOnline() || words < 0) return kVXONoHostAvailable;
  const SInt32 box = VXOGetBoxNumberFromUniqueID(nullptr, UInt32(data->fBoxUniqueId));
  if (box < 0) return kVXONoHostAvailable;
  // Marked before sending, so the console state counts as changed even if the packet then fails.
  MarkConsoleStateChanged();
  return VXOSendPlugInParameterPacket(UInt32(box), UInt32(data->fDSPNumber), UInt32(data->fInstanceNumber),
                                      UInt32(words), static_cast<const UInt32*>(packet));
}

// A meter block address of 0 means the instance has none. The caller must keep offset plus words
// inside the block and give a buffer of 4 bytes per word. With a block at 0x1000, offset 8 reads
// from 0x1008.
int32_t VXOPlugIn065ProcessingHost::QueryMeterData(VXOPlugIn*, VXOOpaqueInstanceData* data, int32_t offset,
                                                   int32_t words, void* buffer) {
  const SInt32 box = BoxIndex();
  if (box < 0 || data == nullptr || data->fMeterBlockAddress == 0 || words < 0 || offset < 0)
    return kVXONoHostAvailable;
  // The read starts at the word asked for, as on the card: a plug-in whose
  // meters lie further in its block (the mixer's inputs from word 8) reads them.
  return VXOReadBlockFromMemorySync(UInt32(box), UInt32(data->fMeterBlockAddress + offset), UInt32(words),
                                    static_cast<UInt32*>(buffer));
}

const char* VXOPlugIn065ProcessingHost::QueryNthStaticInputName(int32_t n) {
  VXOHostModelServices* source = VXOQueryHostModelServices();
  if (source == nullptr || n < 0) return nullptr;
  // Counts paths only as far as n needs. With 10 input paths, n = 3 stops at 4 and names path 3,
  // while n = 12 stops at 10 and names mix bus 2.
  int32_t inputs = 0;  // the box's input paths come first
  while (inputs <= n && source->InputPathName(fBoxUniqueId, inputs, false) != nullptr) ++inputs;
  return n < inputs ? source->InputPathName(fBoxUniqueId, n, false) : source->MixBusName(fBoxUniqueId, n - inputs);
}

const char* VXOPlugIn065ProcessingHost::QueryNthStaticOutputName(int32_t n) {
  VXOHostModelServices* source = VXOQueryHostModelServices();
  return source != nullptr && n >= 0 ? source->ProcessingPathName(fBoxUniqueId, n) : nullptr;
}

void VXOPlugIn065ProcessingHost::PrintInstanceData(FILE* file, VXOOpaqueInstanceData* data) {
  PrintInstanceRecord(file, data, false);
}

void VXOPlugIn065ProcessingHost::UpdateHostTables() {
  // Without the box (a stored state read before it is attached) there is
  // no program memory yet: the tables stay changed and load once it is.
  if (!fTablesChanged || fPMHeap == nullptr) return;
  // The calls are found through the instance table's base address, so the memory map must have
  // been read; the test for fPMHeap above makes sure of that.
  const std::vector<VXORunRoutineCall> calls = CollectRunCalls(fInstanceTableBaseAddress, kVXO065InstanceTableStride);
  VXOCompiledRunRoutine routine =
      VXOCompile065RunRoutine(fInputRouteTable, fOutputRouteTable, calls, fRouteBackChannels);
  // Six entries of code make one program word, hence the division in the message below: 600
  // entries are reported as 100 words.
  const int32_t length = int32_t(routine.code.size());
  // Looks up the box when it is called, not when it is made, and takes the length from the
  // package's own length entry.
  const RunCodeLoader load = [this](UInt32 address, UInt32 a16, UInt32 a256, const UInt32* package) {
    return int32_t(VXOLoadRunCode(nullptr, UInt32(BoxIndex()), UInt32(fDSPNumber), address, a16, a256, package,
                                  package[kVXOPackageWordLength]));
  };
  int32_t r = 0;
  // Only kLoaded changes what the DSP runs. The other two results are logged and the old routine
  // goes on, so sound keeps its former routing. r carries a meaningful code for kNotLoaded.
  switch (LoadRunRoutine(routine, false, load, &r)) {
    case RunRoutineLoad::kNoRoom:
      VXO_dprintf_level(0, "PH[%p]: no program memory for a run routine of %d words; keeping the running one\n",
                        static_cast<void*>(this), int(length / 6));
      break;
    case RunRoutineLoad::kNotLoaded:
      VXO_dprintf_level(0, "PH[%p]: run routine not loaded (%d); keeping the running one\n",
                        static_cast<void*>(this), int(r));
      break;
    case RunRoutineLoad::kLoaded:
      MarkConsoleStateChanged();  // a routing-only edit changes the console state as well
      break;
  }
}

// One sequence of calls both writes and reads, so a field added or moved here changes the stored
// format in both directions. While reading, the host keeps its old state until everything has been
// read and checked.
void VXOPlugIn065ProcessingHost::ArchiveWith(QVArchiver* a, int32_t) {
  const bool reading = a->QueryIsUnarchiving();
  ArchiveRead base;
  ArchiveBaseWith(a, reading ? &base : nullptr);
  BoxArchive s = reading ? BoxArchive() : CurrentBoxArchive();
  // Copies rather than the members themselves, so that a read that fails halfway leaves the host's
  // addresses as they were.
  int32_t dmBase = fHeapDMBaseAddress, pmBase = fHeapPMBaseAddress, table = fInstanceTableBaseAddress;
  bool available = fIsAvailable;
  try {
    ArchiveIdentity(a, s);
    ArchiveLong(a, "fHeapDMBaseAddress", dmBase);
    ArchiveLong(a, "fHeapPMBaseAddress", pmBase);
    ArchiveLong(a, "fInstanceTableBaseAddress", table);
    ArchiveAmounts(a, s);
    ArchiveRunRoutines(a, s);
    a->Archive("fHardwareParamsInited", s.hardwareParamsInited);
    a->Archive("fIsAvailable", available);
    ArchiveBoxData(a, s);
    ArchiveHeap(a, "fDMHeap", s, HeapRole::kDM);
    ArchiveHeap(a, "fPMHeap", s, HeapRole::kPM);
    ArchiveHeap(a, "fExtHeap", s, HeapRole::kExt);
    ArchiveHeap(a, "fExtLLHeap", s, HeapRole::kExtLL);
    // This DSP sends 8 channels back and has no low-latency memory.
    if (reading && (!QueryArchiveReadIsSound(base, s) || s.routeBackChannels != 8 ||
                    s.heaps[int(HeapRole::kExtLL)] != nullptr))
      throw QVArchiver::malformedArchive();
  } catch (...) {
    // Releases what a failed read has built up so far. When writing, s describes the host's own
    // live state and must not be discarded.
    if (reading) DiscardBoxArchive(base, s);
    throw;
  }
  if (!reading) return;
  // The point of no return: everything after it only assigns, so the new state is taken over
  // completely.
  TakeBoxArchive(base, s);
  fHeapDMBaseAddress = dmBase;
  fHeapPMBaseAddress = pmBase;
  fInstanceTableBaseAddress = table;
  fIsAvailable = available;
  // The text is not stored but derived, so it is made again after TakeBoxArchive, from the DSP
  // number then in force.
  std::snprintf(fDescription, sizeof fDescription, "DSP %d", int(fDSPNumber));
}

// Makes a host tied to no box or DSP, ready for ArchiveWith to fill. As its DSP number is not 1,
// the constructor reads no hardware. The caller owns the result.
extern "C" VXOPlugIn065ProcessingHost* VXOPlugIn065ProcessingHost_Factory() {
  return new VXOPlugIn065ProcessingHost(nullptr, UInt32(-1), -1);
}
