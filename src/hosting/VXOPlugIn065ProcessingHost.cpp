#include "hosting/VXOPlugIn065ProcessingHost.h"

#include <cstdio>
#include <cstring>

#include "boxaccess/VXODSPTransport.h"
#include "boxaccess/VXODriverReference.h"
#include "boxaccess/VXOMeters.h"
#include "boxaccess/VXOTransport.h"
#include "framework/KDXDebug.h"
#include "hosting/VXOPlugIn.h"
#include "hosting/VXOPlugInGraph.h"
#include "hosting/VXORemoteImplementationPackage.h"
#include "hosting/VXOSHARCEmitters.h"
#include "hosting/VXOSHARCLoader.h"
#include "hosting/VXOUploadPackage.h"

namespace {

constexpr int32_t kArchitecture = 1;
constexpr int32_t kTagBytes = 128;

bool Accepted(int32_t r) { return r == 0 || r == -2003 || r == -2002; }

}  // namespace

void VXOMakeBlockTag(char* tag, const char* prefix, int32_t n, VXOPlugIn* plugin) {
  char name[kTagBytes] = "";
  plugin->QueryPlugInName(name, sizeof name);
  std::snprintf(tag, kTagBytes, "%s %d - %s", prefix, int(n), name);
}

VXOPlugIn065ProcessingHost::VXOPlugIn065ProcessingHost(VXOPlugInEnvironment* environment, UInt32 boxUniqueId,
                                                       int32_t dspNumber)
    : VXOPlugInBoxProcessingHost(environment, boxUniqueId, dspNumber) {
  fMaxNumberOfPlugs = 32;
  mMaxPacketSize = 256;
  fRouteBackChannels = 8;
  std::snprintf(fDescription, sizeof fDescription, "DSP %d", int(fDSPNumber));
  SetGraph(new VXOPlugInGraph(52, 8, 128, this));
  if (fDSPNumber == 1) {
    const SInt32 box = BoxIndex();
    InitDSPParamsFromHardware(box);
    fHardwareParamsInited = box >= 0;
  }
}

VXOPlugIn065ProcessingHost::~VXOPlugIn065ProcessingHost() {
  DeinstantiateAllPlugins();
  DeleteHeaps();
}

double VXOPlugIn065ProcessingHost::QueryLoad() {
  const SInt32 box = BoxIndex();
  return box < 0 ? 0.0 : VXOBoxQueryNthDSPLoad(UInt32(box), UInt32(fDSPNumber));
}

void VXOPlugIn065ProcessingHost::DeleteHeaps() {
  delete fDMHeap;
  delete fPMHeap;
  delete fExtHeap;
  delete fExtLLHeap;
  fDMHeap = fPMHeap = fExtHeap = fExtLLHeap = nullptr;
}

void VXOPlugIn065ProcessingHost::InitDSPParamsFromHardware(SInt32 box) {
  // Without the box there is no map to read: a map of zeros would put the
  // heaps over the firmware's own code at address 0, so no heap is made and
  // nothing fits until the box is there.
  if (box < 0) {
    VXO_dprintf_level(3, "PH[%p]: no box, DSP memory map not read\n", static_cast<void*>(this));
    return;
  }
  VXO065Heap* oldDM = fDMHeap;
  VXO065Heap* oldPM = fPMHeap;
  VXO065Heap* oldExt = fExtHeap;
  fDMHeap = fPMHeap = fExtHeap = nullptr;
  fIsAvailable = VXOQueryMasterBoardDSPSupported(nullptr, UInt32(box)) != 0;
  fHeapDMBaseAddress = int32_t(VXOReadQuadFromMemorySync(UInt32(box), kVXO065FreeDMQuad));
  fHeapPMBaseAddress = int32_t(VXOReadQuadFromMemorySync(UInt32(box), kVXO065FreePMQuad));
  fInstanceTableBaseAddress = int32_t(VXOReadQuadFromMemorySync(UInt32(box), kVXO065InstanceTableQuad));
  const int32_t dmSize = kVXO065DMEnd - fHeapDMBaseAddress, pmSize = kVXO065PMEnd - fHeapPMBaseAddress;
  fDMHeap = new VXO065Heap("DM Heap", fHeapDMBaseAddress, dmSize, true);
  fPMHeap = new VXO065Heap("PM Heap", fHeapPMBaseAddress, pmSize, true);
  fExtHeap = new VXO065Heap("SDRAM Heap", kVXO065SDRAMBase, kVXO065SDRAMSize, true);
  // Blocks of instances, implementations and run routines already placed
  // stay where they are: the map is the same box's, read again.
  fDMHeap->CopyBlocks(oldDM);
  fPMHeap->CopyBlocks(oldPM);
  fExtHeap->CopyBlocks(oldExt);
  delete oldDM;
  delete oldPM;
  delete oldExt;
  VXO_dprintf_level(4, "PH[%p]: DM Heap Base Address 0x%x [size: 0x%x]\n", static_cast<void*>(this),
                    unsigned(fHeapDMBaseAddress), unsigned(dmSize));
  VXO_dprintf_level(4, "PH[%p]: PM Heap Base Address 0x%x [size: 0x%x]\n", static_cast<void*>(this),
                    unsigned(fHeapPMBaseAddress), unsigned(pmSize));
  VXO_dprintf_level(4, "PH[%p]: SDRAM Heap Base Address 0x%x [size: 0x%x]\n", static_cast<void*>(this),
                    unsigned(kVXO065SDRAMBase), unsigned(kVXO065SDRAMSize));
  fTotalCodeSpace = fTotalWideMemory = fPMHeap->QuerySize();
  fTotalNarrowMemory = fDMHeap->QuerySize();
  fTotalExternalMemory = kVXO065SDRAMSize;
  fTotalExternalMemoryLL = 0;
  fTotalCycles = 1250;
  RefreshDSPResourceData();
}

void VXOPlugIn065ProcessingHost::ReinitFromHardware() {
  if (fHardwareParamsInited || fDSPNumber != 1) return;
  const SInt32 box = BoxIndex();
  if (box >= 0) InitDSPParamsFromHardware(box);
}

void VXOPlugIn065ProcessingHost::SetSampleRate(double rate) {
  VXOPlugInProcessingHost::SetSampleRate(rate);
  if (rate > 0) fTotalCycles = int32_t(60000000.0 / rate);
}

void VXOPlugIn065ProcessingHost::DoAccumulateDeallocations() {
  for (VXO065Heap* heap : {fDMHeap, fPMHeap, fExtHeap, fExtLLHeap})
    if (heap != nullptr) heap->SetAccumulationList(&fDeallocationList);
}

void VXOPlugIn065ProcessingHost::DoFlushDeallocations() {
  for (VXO065Heap* heap : {fDMHeap, fPMHeap, fExtHeap, fExtLLHeap})
    if (heap != nullptr) heap->SetAccumulationList(nullptr);
}

void VXOPlugIn065ProcessingHost::RefreshDSPResourceData() {
  fAvailableCodeSpace = fTotalCodeSpace - fUsedCodeSpace;
  fAvailableNarrowMemory = fTotalNarrowMemory - fUsedNarrowMemory;
  fAvailableWideMemory = fTotalWideMemory - fUsedWideMemory;
  fAvailableExternalMemory = fTotalExternalMemory - fUsedExternalMemory;
  fAvailableExternalMemoryLL = fTotalExternalMemoryLL - fUsedExternalMemoryLL;
  fAvailableCycles = fTotalCycles - fUsedCycles;
}

int32_t VXOFindImplementationTuple(const std::vector<VXO065ImplementationTuple>& table,
                                   const VXORemoteImplementationPackage* package) {
  for (size_t i = 0; i < table.size(); ++i)
    if (table[i].refCount > 0 && table[i].package == package) return int32_t(i);
  return -1;
}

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
  table[i] = VXO065ImplementationTuple();
  table[i].refCount = 1;
  table[i].slot = int32_t(i);
  table[i].package = package;
  return int32_t(i);
}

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

int32_t VXOPlugIn065ProcessingHost::FindImplementation(VXORemoteImplementationPackage* package) const {
  return VXOFindImplementationTuple(fImps, package);
}
int32_t VXOPlugIn065ProcessingHost::AddImplementation(VXORemoteImplementationPackage* package) {
  return VXOAddImplementationTuple(fImps, package);
}
int32_t VXOPlugIn065ProcessingHost::RemoveImplementation(VXORemoteImplementationPackage* package) {
  return VXORemoveImplementationTuple(fImps, package);
}

VXO065RemoteImplementationPackage* VXOPlugIn065ProcessingHost::PackageOf(VXOPlugIn* plugin) const {
  auto* package = dynamic_cast<VXO065RemoteImplementationPackage*>(plugin->QueryImplementation(kArchitecture));
  if (package == nullptr || package->QueryInternalRepresentation() == nullptr) return nullptr;
  return package;
}

int32_t VXOPlugIn065ProcessingHost::CheckAvailableResources(VXOPlugIn* plugin) {
  VXORemoteImplementationPackage* any = plugin->QueryImplementation(kArchitecture);
  if (any == nullptr) return kVXOISANotSupported;
  VXO065RemoteImplementationPackage* p = PackageOf(plugin);
  if (p == nullptr) return kVXOPlugInDamaged;
  RefreshDSPResourceData();
  const bool isNew = FindImplementation(p) < 0;
  const void* who = static_cast<void*>(plugin);

  const int32_t code = (isNew ? p->GetRequiredCodeMemory() : 0) + p->GetInstanceRequiredWideMemory() +
                       (isNew ? p->GetRequiredWideMemory() : 0);
  if (code > fAvailableCodeSpace || !VXO065Heap::CanAllocate(fPMHeap, code)) {
    VXO_dprintf_level(3, "Not enough codespace available for %p [available: %d required: %d]\n", who,
                      int(fAvailableCodeSpace), int(p->GetRequiredCodeMemory()));
    return kVXONotEnoughRemoteMemory;
  }
  const int32_t narrow = p->GetInstanceRequiredNarrowMemory() + (isNew ? p->GetRequiredNarrowMemory() : 0);
  if (narrow > fAvailableNarrowMemory || !VXO065Heap::CanAllocate(fDMHeap, narrow)) {
    VXO_dprintf_level(3, "Not enough narrow memory available for %p [available: %d required: %d]\n", who,
                      int(fAvailableNarrowMemory), int(narrow));
    return kVXONotEnoughRemoteMemory;
  }
  const int32_t ext = p->GetInstanceRequiredExternalMemory() + (isNew ? p->GetRequiredExternalMemory() : 0);
  if (ext > fAvailableExternalMemory || !VXO065Heap::CanAllocate(fExtHeap, ext)) {
    VXO_dprintf_level(3, "Not enough external memory available for %p [available: %d required: %d]\n", who,
                      int(fAvailableExternalMemory), int(ext));
    return kVXONotEnoughRemoteMemory;
  }
  const int32_t ll = p->GetInstanceRequiredExternalLLMemory() + (isNew ? p->GetRequiredExternalLLMemory() : 0);
  if (ll > fAvailableExternalMemoryLL || !VXO065Heap::CanAllocate(fExtLLHeap, ll)) {
    VXO_dprintf_level(3, "Not enough external low-latency memory available for %p [available: %d required: %d]\n",
                      who, int(fAvailableExternalMemoryLL), int(ll));
    return kVXONotEnoughRemoteMemory;
  }
  if (fAvailableCycles < p->GetNumberOfDSPCycles()) {
    VXO_dprintf_level(3, "Not enough DSP cycles available for %p [available: %d required: %d]\n", who,
                      int(fAvailableCycles), int(p->GetNumberOfDSPCycles()));
    return kVXONotEnoughCycles;
  }
  return kVXONoError;
}

bool VXOPlugIn065ProcessingHost::Take(VXO065Heap* heap, int32_t size, const char* tag, int32_t* address,
                                      std::vector<std::pair<VXO065Heap*, int32_t>>* taken) {
  *address = 0;
  if (size <= 0) return true;  // nothing to place, nothing loaded
  if (!AllocateFromHeap(heap, size, tag, address)) return false;
  taken->push_back({heap, *address});
  return true;
}

int32_t VXOPlugIn065ProcessingHost::DoConcreteInstantiation(int32_t slot, VXOPlugIn* plugin) {
  auto* record = new (std::nothrow) VXOOpaqueInstanceData();
  if (record == nullptr) return kVXONotEnoughMemory;
  const SInt32 box = BoxIndex();
  VXO065RemoteImplementationPackage* p = PackageOf(plugin);
  if (p == nullptr) {
    delete record;
    return kVXOPlugInDamaged;
  }
  VXOSHARCLoader* loader = p->QueryInternalRepresentation();
  record->fInstanceNumber = slot;
  record->fBoxUniqueId = int32_t(fBoxUniqueId);
  record->fDSPNumber = fDSPNumber;
  plugin->SetInstanceData(record);

  // Every block taken here, so that a shortage gives them all back.
  std::vector<std::pair<VXO065Heap*, int32_t>> taken;
  const int32_t index = AddImplementation(p);
  const bool first = fImps[size_t(index)].refCount == 1;
  auto abandon = [&](int32_t result) {
    for (auto it = taken.rbegin(); it != taken.rend(); ++it) Free(it->first, it->second);
    RemoveImplementation(p);
    plugin->SetInstanceData(nullptr);
    delete record;
    VXO_dprintf_level(0, "PH[%p]: no DSP memory for plugin %p in slot %d\n", static_cast<void*>(this),
                      static_cast<void*>(plugin), int(slot));
    return result;
  };

  char tag[kTagBytes];
  if (first) {
    VXO065ImplementationTuple& t = fImps[size_t(index)];
    VXOMakeBlockTag(tag, "implementation", index, plugin);
    if (!Take(fPMHeap, p->GetRequiredCodeMemory(), tag, &t.cba, &taken) ||
        !Take(fPMHeap, p->GetRequiredWideMemory(), tag, &t.dpa, &taken) ||
        !Take(fDMHeap, p->GetRequiredNarrowMemory(), tag, &t.dba, &taken) ||
        !Take(fExtHeap, p->GetRequiredExternalMemory(), tag, &t.dea, &taken) ||
        !Take(fExtLLHeap, p->GetRequiredExternalLLMemory(), tag, &t.dela, &taken))
      return abandon(kVXONotEnoughRemoteMemory);
    const int32_t length = p->PrepareImplementation(t.cba, t.dba, t.dpa, t.dea, t.dela, false);
    t.pa = loader->QuerySymbolAddressByName("Process");
    t.ii = loader->QuerySymbolAddressByName("InitializeImplementation");
    t.di = loader->QuerySymbolAddressByName("DestroyImplementation");
    t.iisnt = loader->QuerySymbolAddressByName("InitializeInstance");
    t.disnt = loader->QuerySymbolAddressByName("DestroyInstance");
    t.ca = loader->QuerySymbolAddressByName("CommandHandler");
    const SInt32 p16 = loader->QuerySymbolAddressByName("Process16");
    const SInt32 p256 = loader->QuerySymbolAddressByName("Process256");
    t.p16 = p16 < 0 ? 0 : p16;
    t.p256 = p256 < 0 ? 0 : p256;
    VXO_dprintf_level(4, "PH[%p]: Loading implementation %p into slot %d\n", static_cast<void*>(this),
                      static_cast<void*>(p), int(index));
    const UInt32 entries[6] = {UInt32(t.pa), UInt32(t.ii), UInt32(t.di), UInt32(t.iisnt), UInt32(t.disnt),
                               UInt32(t.ca)};
    const int32_t r = VXOLoad065Impementation(nullptr, UInt32(box), UInt32(fDSPNumber), UInt32(index),
                                              p->QueryImplementationData(), UInt32(length), entries, 6);
    if (r == 0) {
      fUsedCodeSpace += p->GetRequiredCodeMemory();
      fUsedNarrowMemory += p->GetRequiredNarrowMemory();
      fUsedWideMemory += p->GetRequiredWideMemory();
      fUsedExternalMemory += p->GetRequiredExternalMemory();
      fUsedExternalMemoryLL += p->GetRequiredExternalLLMemory();
    }
    if (!Accepted(r)) return r;
    taken.clear();  // the implementation's blocks now belong to its tuple
  }

  const VXO065ImplementationTuple& t = fImps[size_t(index)];
  VXOMakeBlockTag(tag, "instance", slot, plugin);
  if (!Take(fDMHeap, p->GetInstanceRequiredNarrowMemory(), tag, &record->fDMBaseAddress, &taken) ||
      !Take(fPMHeap, p->GetInstanceRequiredWideMemory(), tag, &record->fPMBaseAddress, &taken) ||
      !Take(fExtHeap, p->GetInstanceRequiredExternalMemory(), tag, &record->fExtBaseAddress, &taken) ||
      !Take(fExtLLHeap, p->GetInstanceRequiredExternalLLMemory(), tag, &record->fExtLLBaseAddress, &taken))
    return abandon(kVXONotEnoughRemoteMemory);
  record->mInstanceSlotNumber = slot;
  record->mInstanceImplementationOffset = index;
  record->mInstanceDataOffset = record->fDMBaseAddress;
  record->mInstanceWideDataOffset = record->fPMBaseAddress;
  record->mInstanceExternDataOffset = record->fExtBaseAddress;
  record->mInstanceProcessAddr = t.pa;
  record->mInstanceCommandAddr = t.ca;
  record->fInstanceProcess16Addr = t.p16;
  record->fInstanceProcess256Addr = t.p256;

  const int32_t meters = int32_t(loader->QuerySymbolData("numMeterAddresses"));
  record->fMeterBlockWords = meters;
  record->fMeterBlockAddress = 0;
  if (meters > 0 && fExtHeap != nullptr) {
    VXOMakeBlockTag(tag, "meter", slot, plugin);
    if (!Take(fExtHeap, meters, tag, &record->fMeterBlockAddress, &taken)) return abandon(kVXONotEnoughRemoteMemory);
  }
  VXO_dprintf_level(3, "PH[%p]: Meter block at %x len %d \n", static_cast<void*>(this),
                    unsigned(record->fMeterBlockAddress), int(meters));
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

  const int32_t length = p->PrepareInstance(record->fDMBaseAddress, record->fPMBaseAddress, record->fExtBaseAddress,
                                            record->fExtLLBaseAddress, record->fMeterBlockAddress, false);
  VXO_dprintf_level(4, "PH[%p]: Instantiating plugin %p into slot %d with implementation %d\n",
                    static_cast<void*>(this), static_cast<void*>(plugin), int(slot), int(index));
  const UInt32 words[7] = {UInt32(record->mInstanceSlotNumber),      UInt32(record->mInstanceImplementationOffset),
                           UInt32(record->mInstanceDataOffset),      UInt32(record->mInstanceWideDataOffset),
                           UInt32(record->mInstanceExternDataOffset), UInt32(record->mInstanceProcessAddr),
                           UInt32(record->mInstanceCommandAddr)};
  const int32_t r = VXOInstantiate065PlugIn(nullptr, UInt32(box), UInt32(fDSPNumber), UInt32(slot), UInt32(index),
                                            p->QueryInstanceDataPackage(), UInt32(length), words, 7);
  if (!Accepted(r)) return r;
  fUsedCycles += p->GetNumberOfDSPCycles();
  fUsedNarrowMemory += dmLen;
  fUsedWideMemory += pmLen;
  fUsedExternalMemory += exLen;
  fUsedExternalMemoryLL += llLen;
  return r;
}

int32_t VXOPlugIn065ProcessingHost::DoConcreteDeinstantiation(int32_t slot, VXOPlugIn* plugin) {
  VXOOpaqueInstanceData* record = plugin->QueryInstanceData();
  if (record == nullptr || record->fInstanceNumber != slot || record->fBoxUniqueId != int32_t(fBoxUniqueId) ||
      record->fDSPNumber != fDSPNumber)
    return kVXOPlugInInstanceNotFound;
  plugin->SetInstanceData(nullptr);
  const SInt32 box = BoxIndex();
  VXO065RemoteImplementationPackage* p = PackageOf(plugin);
  VXO_dprintf_level(4, "PH[%p]: Deinstantiating plugin %p from slot %d\n", static_cast<void*>(this),
                    static_cast<void*>(plugin), int(slot));
  int32_t r = VXODeinstantiate065PlugIn(nullptr, UInt32(box), UInt32(fDSPNumber), UInt32(slot));
  if (r == 0 && p != nullptr) {
    fUsedNarrowMemory -= p->GetInstanceRequiredNarrowMemory();
    fUsedWideMemory -= p->GetInstanceRequiredWideMemory();
    fUsedExternalMemory -= p->GetInstanceRequiredExternalMemory();
    fUsedExternalMemoryLL -= p->GetInstanceRequiredExternalLLMemory();
    fUsedCycles -= p->GetNumberOfDSPCycles();
    Free(fDMHeap, record->fDMBaseAddress);
    Free(fPMHeap, record->fPMBaseAddress);
    Free(fExtHeap, record->fExtBaseAddress);
    Free(fExtHeap, record->fMeterBlockAddress);
    Free(fExtLLHeap, record->fExtLLBaseAddress);
  }
  const int32_t index = p != nullptr ? RemoveImplementation(p) : -1;
  if (index >= 0 && fImps[size_t(index)].refCount == 0) {
    VXO065ImplementationTuple& t = fImps[size_t(index)];
    VXO_dprintf_level(4, "PH[%p]: Removing implementation %p from slot %d\n", static_cast<void*>(this),
                      static_cast<void*>(p), int(index));
    r = VXOUnload065Impementation(nullptr, UInt32(box), UInt32(fDSPNumber), UInt32(index));
    if (r == 0) {
      ReturnImplementation(p, t);
    }
  }
  delete record;
  return r;
}

int32_t VXOPlugIn065ProcessingHost::SendPacket(int32_t, VXOPlugIn*, VXOOpaqueInstanceData* data, int32_t words,
                                               const void* packet) {
  if (data == nullptr || !QueryIsOnline() || words < 0) return kVXONoHostAvailable;
  const SInt32 box = VXOGetBoxNumberFromUniqueID(nullptr, UInt32(data->fBoxUniqueId));
  if (box < 0) return kVXONoHostAvailable;
  return VXOSendPlugInParameterPacket(UInt32(box), UInt32(data->fDSPNumber), UInt32(data->fInstanceNumber),
                                      UInt32(words), static_cast<const UInt32*>(packet));
}

int32_t VXOPlugIn065ProcessingHost::SendQueryCommandPacket(int32_t kind, VXOPlugIn* plugin,
                                                           VXOOpaqueInstanceData* data, int32_t words, void* packet) {
  return SendPacket(kind, plugin, data, words, packet);
}

int32_t VXOPlugIn065ProcessingHost::QueryMeterData(VXOPlugIn*, VXOOpaqueInstanceData* data, int32_t, int32_t words,
                                                   void* buffer) {
  const SInt32 box = BoxIndex();
  if (box < 0 || data == nullptr || data->fMeterBlockAddress == 0 || words < 0) return kVXONoHostAvailable;
  return VXOReadBlockFromMemorySync(UInt32(box), UInt32(data->fMeterBlockAddress), UInt32(words),
                                    static_cast<UInt32*>(buffer));
}

int32_t VXOPlugIn065ProcessingHost::ReadRemoteData(VXOPlugIn*, VXOOpaqueInstanceData*, int32_t address, int32_t words,
                                                   void* buffer) {
  const SInt32 box = BoxIndex();
  if (box < 0 || words < 0) return kVXONoHostAvailable;
  return VXOReadBlockFromMemorySync(UInt32(box), UInt32(address), UInt32(words), static_cast<UInt32*>(buffer));
}

VXOOpaqueInstanceData* VXOPlugIn065ProcessingHost::QueryNextInstance(VXOOpaqueInstanceData* data) {
  if (data == nullptr) return nullptr;
  auto* next = new VXOOpaqueInstanceData(*data);
  next->fInstanceNumber++;
  return next;
}

void VXOPlugIn065ProcessingHost::PrintInstanceData(FILE* file, VXOOpaqueInstanceData* data) {
  if (file == nullptr) return;
  if (data == nullptr) {
    std::fputs("NULL Instance Data!\n", file);
    return;
  }
  std::fprintf(file, "fInstanceNumber: %d\n", int(data->fInstanceNumber));
  std::fprintf(file, "fBoxUniqueId: %x\n", unsigned(data->fBoxUniqueId));
  std::fprintf(file, "fDSPNumber: %d\n", int(data->fDSPNumber));
  std::fprintf(file, "fDMBaseAddress: %d\n", int(data->fDMBaseAddress));
  std::fprintf(file, "fPMBaseAddress: %d\n", int(data->fPMBaseAddress));
  std::fprintf(file, "fExtBaseAddress: %d\n", int(data->fExtBaseAddress));
  std::fprintf(file, "fExtLLBaseAddress: %d\n", int(data->fExtLLBaseAddress));
  std::fprintf(file, "fMeterBlockAddress: %d\n", int(data->fMeterBlockAddress));
  std::fprintf(file, "fMeterBlockWords: %d\n", int(data->fMeterBlockWords));
  std::fprintf(file, "fInstanceProcess16Addr: %d\n", int(data->fInstanceProcess16Addr));
  std::fprintf(file, "fInstanceProcess256Addr: %d\n", int(data->fInstanceProcess256Addr));
  std::fprintf(file, "mInstanceSlotNumber: %d\n", int(data->mInstanceSlotNumber));
  std::fprintf(file, "mInstanceImplementationOffset: %d\n", int(data->mInstanceImplementationOffset));
  std::fprintf(file, "mInstanceDataOffset: %d\n", int(data->mInstanceDataOffset));
  std::fprintf(file, "mInstanceWideDataOffset: %d\n", int(data->mInstanceWideDataOffset));
  std::fprintf(file, "mInstanceExternDataOffset: %d\n", int(data->mInstanceExternDataOffset));
  std::fprintf(file, "mInstanceProcessAddr: %d\n", int(data->mInstanceProcessAddr));
  std::fprintf(file, "mInstanceCommandAddr: %d\n", int(data->mInstanceCommandAddr));
}


void VXOPlugIn065ProcessingHost::UpdateHostTables() {
  if (!fTablesChanged) return;
  std::vector<VXORunRoutineCall> calls;
  const int32_t nRun = fRunOrderTable != nullptr && fRunOrderTable[0] > 0 ? fRunOrderTable[0] : 0;
  for (int32_t k = 0; k < nRun; ++k) {
    VXOPlugIn* plugin = QueryPlugInInSlot(fRunOrderTable[1 + k]);
    VXOOpaqueInstanceData* record = plugin != nullptr ? plugin->QueryInstanceData() : nullptr;
    // A plug-in only placed has no code on the DSP: calling it would jump
    // to address 0.
    if (record == nullptr || record->mInstanceProcessAddr == 0) continue;
    VXORunRoutineCall c;
    c.process = record->mInstanceProcessAddr;
    c.tableEntry = fInstanceTableBaseAddress + kVXO065InstanceTableStride * record->mInstanceSlotNumber;
    c.dataBase = record->mInstanceDataOffset;
    c.process16 = record->fInstanceProcess16Addr;
    c.process256 = record->fInstanceProcess256Addr;
    calls.push_back(c);
  }
  VXOCompiledRunRoutine routine =
      VXOCompile065RunRoutine(fInputRouteTable, fOutputRouteTable, calls, fRouteBackChannels);
  const int32_t length = int32_t(routine.code.size());

  // The new routine is placed and loaded before anything moves: until the
  // DSP has switched to it, the running routine and both addresses stay.
  int32_t address = 0;
  if (!AllocateHighFromHeap(fPMHeap, length / int32_t(kSharcInstructionBytes), "run-routine", &address) ||
      address == 0) {
    if (address != 0) fPMHeap->deallocate(address);
    VXO_dprintf_level(0, "PH[%p]: no program memory for a run routine of %d words; keeping the running one\n",
                      static_cast<void*>(this), int(length / 6));
    return;
  }
  UInt32* package = VXOBuildRunRoutinePackage(routine.code.data(), UInt32(address), size_t(length), false);
  const int32_t a16 = address + routine.offset16, a256 = address + routine.offset256;
  VXO_dprintf_level(3, "Prev Run Routine address %x\n", unsigned(fCurrentRunRoutine));
  VXO_dprintf_level(3, "New Run Routine address %x\n", unsigned(address));
  VXO_dprintf_level(3, "New Run16 Routine address %x\n", unsigned(a16));
  VXO_dprintf_level(3, "New Run256 Routine address %x\n", unsigned(a256));
  const int32_t r = VXOLoadRunCode(nullptr, UInt32(BoxIndex()), UInt32(fDSPNumber), UInt32(address), UInt32(a16),
                                   UInt32(a256), package, package[kVXOPackageWordLength]);
  VXOReleaseUploadPackage(package);
  if (r != 0) {
    fPMHeap->deallocate(address);
    VXO_dprintf_level(0, "PH[%p]: run routine not loaded (%d); keeping the running one\n", static_cast<void*>(this),
                      int(r));
    return;
  }
  const int32_t twoBack = fPreviousRunRoutine;
  fPreviousRunRoutine = fCurrentRunRoutine;
  fCurrentRunRoutine = address;
  if (twoBack != 0) fPMHeap->deallocate(twoBack);
  fTablesChanged = false;
}
