#include "hosting/VXOPlugIn36xProcessingHost.h"

#include <cstdio>
#include <cstring>

#include "boxaccess/VXODSPTransport.h"
#include "boxaccess/VXODriverReference.h"
#include "boxaccess/VXOMeters.h"
#include "boxaccess/VXOTransport.h"
#include "framework/KDXDebug.h"
#include "hosting/VXOPlugIn.h"
#include "hosting/VXOPlugInGraph.h"
#include "hosting/VXOPlugInType.h"
#include "hosting/VXORemoteImplementationPackage.h"
#include "hosting/VXOSHARCEmitters.h"
#include "hosting/VXOSHARCLoader.h"
#include "hosting/VXOUploadPackage.h"

const int32_t gVXO7kDefaultParameters[kVXO7kParameterTableWords] = {
    0xB895C, 0x76A3, 0x9030A, 0x524A, 0xC00A4, 0x3F5B, 0xE0000, 0x3FFF, 1, 0xB82BB, 0x200, 0xC497};

namespace {

constexpr int32_t kArchitecture = 9;
constexpr int32_t kOffline = -2003;

bool Accepted(int32_t r) { return r == 0 || r == -2003 || r == -2002; }

using Taken = std::vector<std::pair<VXO065Heap*, int32_t>>;

// A block of size words (0 and no block for size 0); false when it does not fit.
bool Take(VXO065Heap* heap, int32_t size, const char* tag, int32_t* address, Taken* taken) {
  *address = 0;
  if (size <= 0) return true;
  if (!VXOPlugInProcessingHost::AllocateFromHeap(heap, size, tag, address)) return false;
  taken->push_back({heap, *address});
  return true;
}

}  // namespace

VXOPlugIn36xProcessingHost::VXOPlugIn36xProcessingHost(VXOPlugInEnvironment* environment, UInt32 boxUniqueId,
                                                       int32_t dspNumber)
    : VXOPlugInBoxProcessingHost(environment, boxUniqueId, dspNumber) {
  fMaxNumberOfPlugs = 256;
  mMaxPacketSize = 18;
  std::snprintf(fDescription, sizeof fDescription, "7k DSP %d", int(fDSPNumber));
  const int32_t type = int32_t(boxUniqueId >> 24);
  if (fDSPNumber == 0 && (type == 0 || type == 1)) {
    fRouteBackChannels = 38;
    SetGraph(new VXOPlugInGraph(36, 38, 128, this));
  } else {
    fRouteBackChannels = 36;
    SetGraph(new VXOPlugInGraph(34, 36, 128, this));
  }
  ReinitFromHardware();
}

VXOPlugIn36xProcessingHost::~VXOPlugIn36xProcessingHost() {
  DeinstantiateAllPlugins();
  for (VXO065Heap* heap : {fDMHeap, fPMHeap, fExtHeap, fExtLLHeap, fMeterHeap}) delete heap;
}

double VXOPlugIn36xProcessingHost::QueryLoad() {
  const SInt32 box = BoxIndex();
  if (box < 0 || f7kCycleCountAddr == 0) return 0.0;
  // The counter sits in the card's meter area, which the box mirrors at the master meter base.
  const UInt32 quad = UInt32(f7kCycleCountAddr - f7kMeterBaseAddress + fMasterMeterBaseAddress);
  const double cycles = double(VXOReadQuadFromMemorySync(UInt32(box), quad));
  const double rate = VXOGetBoxMeasuredSampleRate(nullptr, UInt32(box));
  if (rate <= 0.0) return 0.0;
  const double budget = double(fClockSpeed) / rate - double(fOverheadPerSample);
  if (budget <= 0.0) return 0.0;
  const double factor = rate > 100000 ? 0.62 : rate > 50000 ? 0.69 : 0.8;
  return cycles / (factor * budget);
}

int32_t VXOPlugIn36xProcessingHost::QueryBoxType() const {
  const int32_t type = int32_t(fBoxUniqueId >> 24);
  return type > 8 ? 8 : type;
}

void VXOPlugIn36xProcessingHost::MakeHeaps(const int32_t t[kVXO7kParameterTableWords], bool carry) {
  VXO065Heap* old[4] = {fDMHeap, fPMHeap, fExtHeap, fExtLLHeap};
  delete fMeterHeap;  // the meter area is taken anew below
  f7kImageVersion = t[8];
  f7kMeterBaseAddress = t[9];
  f7kMeterVectorLength = t[10];
  fMasterMeterBaseAddress = t[11];
  fDMHeap = new VXO065Heap("DM Heap", t[0], t[1], true);
  fPMHeap = new VXO065Heap("PMCO Heap", t[2], t[3], true);
  fExtHeap = new VXO065Heap("PM Heap", t[4], t[5], true);
  fExtLLHeap = new VXO065Heap("PM2 Heap", t[6], t[7], true);
  fMeterHeap = new VXO065Heap("MeterHeap", f7kMeterBaseAddress, f7kMeterVectorLength, false);
  VXO065Heap* fresh[4] = {fDMHeap, fPMHeap, fExtHeap, fExtLLHeap};
  for (int k = 0; k < 4; ++k) {
    if (carry) fresh[k]->CopyBlocks(old[k]);
    delete old[k];
  }
  int32_t area = 0;
  AllocateFromHeap(fMeterHeap, kVXO7kHardwareMeterWords, "Hardware Meter Area", &area);
  if (!AllocateFromHeap(fMeterHeap, 1, "7k +Kerno Cycle Count", &f7kCycleCountAddr)) f7kCycleCountAddr = 0;
  VXO_dprintf_level(4, "PH[%p]: DM Heap Base Address 0x%x [size: 0x%x]\n", static_cast<void*>(this), unsigned(t[0]),
                    unsigned(t[1]));
  VXO_dprintf_level(4, "PH[%p]: PMCO Heap Base Address 0x%x [size: 0x%x]\n", static_cast<void*>(this),
                    unsigned(t[2]), unsigned(t[3]));
  VXO_dprintf_level(4, "PH[%p]: PM Heap Base Address 0x%x [size: 0x%x]\n", static_cast<void*>(this), unsigned(t[4]),
                    unsigned(t[5]));
  VXO_dprintf_level(4, "PH[%p]: PM2 Heap Base Address 0x%x [size: 0x%x]\n", static_cast<void*>(this), unsigned(t[6]),
                    unsigned(t[7]));
  VXO_dprintf_level(4, "PH[%p]: Meter Heap Base Address 0x%x [size: 0x%x]\n", static_cast<void*>(this),
                    unsigned(t[9]), unsigned(t[10]));
  fTotalCodeSpace = fTotalWideMemory = fPMHeap->QuerySize();
  fTotalNarrowMemory = fDMHeap->QuerySize();
  fTotalExternalMemory = fExtHeap->QuerySize();
  fTotalExternalMemoryLL = fExtLLHeap->QuerySize();
  fTotalCycles = int32_t(fClockSpeed / 44100) - fOverheadPerSample;
  RefreshDSPResourceData();
}

void VXOPlugIn36xProcessingHost::InitDSPParams() { MakeHeaps(gVXO7kDefaultParameters, false); }

void VXOPlugIn36xProcessingHost::InitDSPParamsFromHardware(SInt32 box, int32_t) {
  f7kDSPParameterTableAddress = int32_t(VXOReadQuadFromMemorySync(UInt32(box), kVXO7kParameterTableQuad));
  UInt32 words[kVXO7kParameterTableWords] = {};
  if (f7kDSPParameterTableAddress == 0 ||
      VXOReadBlockFromMemorySync(UInt32(box), UInt32(f7kDSPParameterTableAddress), kVXO7kParameterTableWords,
                                 words) != 0) {
    // No card table to read: the image's defaults rather than heaps of size 0.
    MakeHeaps(gVXO7kDefaultParameters, true);
    return;
  }
  int32_t table[kVXO7kParameterTableWords];
  for (UInt32 i = 0; i < kVXO7kParameterTableWords; ++i) table[i] = int32_t(words[i]);
  if (table[8] > 2 && fGraph != nullptr) fGraph->UpdateNumberOfDynamicSlots(table[7]);
  MakeHeaps(table, true);
}

void VXOPlugIn36xProcessingHost::ReinitFromHardware() {
  const SInt32 box = BoxIndex();
  if (box >= 0) {
    InitDSPParamsFromHardware(box, fDSPNumber);
  } else if (fDMHeap == nullptr) {
    InitDSPParams();
  }
}

void VXOPlugIn36xProcessingHost::SetSampleRate(double rate) {
  if (rate == 0.0) {
    VXO_dprintf_level(0, "PH[%p]: Error: Setting PH sample rate to 0 (defaulting to 44100)\n",
                      static_cast<void*>(this));
    rate = 44100.0;
  }
  VXOPlugInProcessingHost::SetSampleRate(rate);
  fTotalCycles = int32_t(double(fClockSpeed) / rate) - fOverheadPerSample;
}

void VXOPlugIn36xProcessingHost::DoAccumulateDeallocations() {
  for (VXO065Heap* heap : {fDMHeap, fPMHeap, fExtHeap, fExtLLHeap, fMeterHeap})
    if (heap != nullptr) heap->SetAccumulationList(&fDeallocationList);
}

void VXOPlugIn36xProcessingHost::DoFlushDeallocations() {
  for (VXO065Heap* heap : {fDMHeap, fPMHeap, fExtHeap, fExtLLHeap, fMeterHeap})
    if (heap != nullptr) heap->SetAccumulationList(nullptr);
}

void VXOPlugIn36xProcessingHost::RefreshDSPResourceData() {
  fAvailableCodeSpace = fTotalCodeSpace - fUsedCodeSpace;
  fAvailableNarrowMemory = fTotalNarrowMemory - fUsedNarrowMemory;
  fAvailableWideMemory = fTotalWideMemory - fUsedWideMemory;
  fAvailableExternalMemory = fTotalExternalMemory - fUsedExternalMemory;
  fAvailableExternalMemoryLL = fTotalExternalMemoryLL - fUsedExternalMemoryLL;
  fAvailableCycles = fTotalCycles - fUsedCycles;
}

VXO065RemoteImplementationPackage* VXOPlugIn36xProcessingHost::PackageOf(VXOPlugIn* plugin) const {
  auto* package = dynamic_cast<VXO065RemoteImplementationPackage*>(plugin->QueryImplementation(kArchitecture));
  if (package == nullptr || package->QueryInternalRepresentation() == nullptr) return nullptr;
  return package;
}

VXOPlugIn36xProcessingHost::Needs VXOPlugIn36xProcessingHost::NeedsOf(VXORemoteImplementationPackage* p,
                                                                        bool withImplementation) {
  const bool i = withImplementation;
  Needs n;
  n.code = i ? p->GetRequiredCodeMemory() : 0;
  n.narrow = p->GetInstanceRequiredNarrowMemory() + (i ? p->GetRequiredNarrowMemory() : 0);
  n.wide = p->GetInstanceRequiredWideMemory() + (i ? p->GetRequiredWideMemory() : 0);
  n.external = p->GetInstanceRequiredExternalMemory() + (i ? p->GetRequiredExternalMemory() : 0);
  n.externalLL = p->GetInstanceRequiredExternalLLMemory() + (i ? p->GetRequiredExternalLLMemory() : 0);
  n.cycles = p->GetNumberOfDSPCycles();
  return n;
}

int32_t VXOPlugIn36xProcessingHost::CheckAvailableResources(VXOPlugIn* plugin) {
  if (plugin->QueryImplementation(kArchitecture) == nullptr) return kVXOISANotSupported;
  VXO065RemoteImplementationPackage* p = PackageOf(plugin);
  if (p == nullptr) return kVXOPlugInDamaged;
  RefreshDSPResourceData();
  const Needs n = NeedsOf(p, VXOFindImplementationTuple(fImps, p) < 0);
  char name[128] = "";
  plugin->QueryPlugInName(name, sizeof name);
  const void* who = static_cast<void*>(plugin);
  // Code and program-memory data both come from the PMCO heap: they must
  // fit it together, not each on its own.
  if (n.code > fAvailableCodeSpace || n.code + n.wide > fAvailableCodeSpace - (fUsedWideMemory) ||
      !VXO065Heap::CanAllocate(fPMHeap, n.code + n.wide)) {
    VXO_dprintf_level(0, "Not enough codespace available for %p (%s) [available: %d required: %d]\n", who, name,
                      int(fAvailableCodeSpace), int(n.code));
    return kVXONotEnoughRemoteMemory;
  }
  if (n.narrow > fAvailableNarrowMemory || !VXO065Heap::CanAllocate(fDMHeap, n.narrow)) {
    VXO_dprintf_level(0, "Not enough narrow memory available for %p (%s) [available: %d required: %d]\n", who, name,
                      int(fAvailableNarrowMemory), int(n.narrow));
    return kVXONotEnoughRemoteMemory;
  }
  if (n.wide > fAvailableWideMemory) {
    VXO_dprintf_level(0, "Not enough wide memory available for %p (%s) [available: %d required: %d]\n", who, name,
                      int(fAvailableWideMemory), int(n.wide));
    return kVXONotEnoughRemoteMemory;
  }
  if (n.external > fAvailableExternalMemory || !VXO065Heap::CanAllocate(fExtHeap, n.external)) {
    VXO_dprintf_level(0, "Not enough external memory available for %p (%s) [available: %d required: %d]\n", who,
                      name, int(fAvailableExternalMemory), int(n.external));
    return kVXONotEnoughRemoteMemory;
  }
  if (n.externalLL > fAvailableExternalMemoryLL || !VXO065Heap::CanAllocate(fExtLLHeap, n.externalLL)) {
    VXO_dprintf_level(0, "Not enough external low-latency memory available for %p (%s) [available: %d required: %d]\n",
                      who, name, int(fAvailableExternalMemoryLL), int(n.externalLL));
    return kVXONotEnoughRemoteMemory;
  }
  if (fAvailableCycles < n.cycles) {
    VXO_dprintf_level(0, "Not enough DSP cycles available for %p (%s) [available: %d required: %d]\n", who, name,
                      int(fAvailableCycles), int(n.cycles));
    return kVXONotEnoughCycles;
  }
  return kVXONoError;
}

bool VXOPlugIn36xProcessingHost::QuerySupportsPlugInType(VXOPlugInType* type) {
  if (type == nullptr) return false;
  VXORemoteImplementationPackage* p = type->QueryImplementation(kArchitecture);
  if (p == nullptr) return false;
  const OSType signature = type->QueryPlugInTypeSignature();
  if (type->QueryManufacturerSignature() == 'QVZ ' && (signature == 'fVbL' || signature == 'fVML')) return false;
  const Needs n = NeedsOf(p, true);
  // The totals are the sizes of the card's empty heaps. Code and wide data
  // share the PMCO heap, so they must fit it together, as on instantiation.
  return n.code <= fTotalCodeSpace && n.code + n.wide <= fTotalCodeSpace && n.narrow <= fTotalNarrowMemory &&
         n.wide <= fTotalWideMemory && n.external <= fTotalExternalMemory &&
         n.externalLL <= fTotalExternalMemoryLL && n.cycles <= fTotalCycles;
}

int32_t VXOPlugIn36xProcessingHost::DoConcreteInstantiation(int32_t slot, VXOPlugIn* plugin) {
  auto* record = new (std::nothrow) VXOOpaqueInstanceData();
  if (record == nullptr) return kVXONotEnoughMemory;
  const SInt32 box = BoxIndex();
  VXO065RemoteImplementationPackage* p = PackageOf(plugin);
  if (p == nullptr) {
    delete record;
    return kVXOPlugInDamaged;
  }
  VXOSHARCLoader* loader = p->QueryInternalRepresentation();
  const bool translate = p->QueryMyRuntime() == 1;
  record->fInstanceNumber = slot;
  record->fBoxUniqueId = int32_t(fBoxUniqueId);
  record->fDSPNumber = fDSPNumber;
  plugin->SetInstanceData(record);

  Taken taken;
  const int32_t index = VXOAddImplementationTuple(fImps, p);
  auto abandon = [&]() {
    for (auto it = taken.rbegin(); it != taken.rend(); ++it) Free(it->first, it->second);
    VXORemoveImplementationTuple(fImps, p);
    plugin->SetInstanceData(nullptr);
    delete record;
    VXO_dprintf_level(0, "PH[%p]: no card memory for plugin %p in slot %d\n", static_cast<void*>(this),
                      static_cast<void*>(plugin), int(slot));
    return kVXONotEnoughRemoteMemory;
  };
  char tag[128];
  if (fImps[size_t(index)].refCount == 1) {
    VXO065ImplementationTuple& t = fImps[size_t(index)];
    VXOMakeBlockTag(tag, "implementation", index, plugin);
    if (!Take(fPMHeap, p->GetRequiredCodeMemory(), tag, &t.cba, &taken) ||
        !Take(fPMHeap, p->GetRequiredWideMemory(), tag, &t.dpa, &taken) ||
        !Take(fDMHeap, p->GetRequiredNarrowMemory(), tag, &t.dba, &taken) ||
        !Take(fExtHeap, p->GetRequiredExternalMemory(), tag, &t.dea, &taken) ||
        !Take(fExtLLHeap, p->GetRequiredExternalLLMemory(), tag, &t.dela, &taken))
      return abandon();
    const int32_t length = p->PrepareImplementation(t.cba, t.dba, t.dpa, t.dea, t.dela, true);
    const char* names[8] = {"Process", "InitializeImplementation", "DestroyImplementation", "InitializeInstance",
                            "DestroyInstance", "CommandHandler", "Process16", "Process256"};
    int32_t* fields[8] = {&t.pa, &t.ii, &t.di, &t.iisnt, &t.disnt, &t.ca, &t.p16, &t.p256};
    for (int k = 0; k < 8; ++k) *fields[k] = loader->QuerySymbolAddressByName(names[k]);
    if (t.p16 < 0) t.p16 = 0;
    if (t.p256 < 0) t.p256 = 0;
    int32_t r = kOffline;
    if (QueryIsOnline())
      r = VXOLoad36xImpementation(nullptr, UInt32(box), UInt32(fDSPNumber), UInt32(index),
                                  p->QueryImplementationData(), UInt32(length), 0, 6, translate);
    if (r == 0 || r == kOffline) {
      fUsedCodeSpace += p->GetRequiredCodeMemory();
      fUsedNarrowMemory += p->GetRequiredNarrowMemory();
      fUsedWideMemory += p->GetRequiredWideMemory();
      fUsedExternalMemory += p->GetRequiredExternalMemory();
      fUsedExternalMemoryLL += p->GetRequiredExternalLLMemory();
    }
    if (!Accepted(r)) return r;
    taken.clear();
  }
  const VXO065ImplementationTuple& t = fImps[size_t(index)];
  VXOMakeBlockTag(tag, "instance", slot, plugin);
  if (!Take(fDMHeap, p->GetInstanceRequiredNarrowMemory(), tag, &record->fDMBaseAddress, &taken) ||
      !Take(fPMHeap, p->GetInstanceRequiredWideMemory(), tag, &record->fPMBaseAddress, &taken) ||
      !Take(fExtHeap, p->GetInstanceRequiredExternalMemory(), tag, &record->fExtBaseAddress, &taken) ||
      !Take(fExtLLHeap, p->GetInstanceRequiredExternalLLMemory(), tag, &record->fExtLLBaseAddress, &taken))
    return abandon();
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
  if (meters > 0 && fMeterHeap != nullptr) {
    VXOMakeBlockTag(tag, "meter", slot, plugin);
    if (!Take(fMeterHeap, meters, tag, &record->fMeterBlockAddress, &taken)) return abandon();
  }
  const int32_t length = p->PrepareInstance(record->fDMBaseAddress, record->fPMBaseAddress, record->fExtBaseAddress,
                                            record->fExtLLBaseAddress, record->fMeterBlockAddress, true);
  (void)length;
  int32_t r = kOffline;
  if (QueryIsOnline())
    r = VXOInstantiate36xPlugIn(nullptr, UInt32(box), UInt32(fDSPNumber), UInt32(slot), UInt32(index),
                                p->QueryInstanceDataPackage());
  if (!Accepted(r)) return r;
  fUsedCycles += p->GetNumberOfDSPCycles();
  fUsedNarrowMemory += p->GetInstanceRequiredNarrowMemory();
  fUsedWideMemory += p->GetInstanceRequiredWideMemory();
  fUsedExternalMemory += p->GetInstanceRequiredExternalMemory();
  fUsedExternalMemoryLL += p->GetInstanceRequiredExternalLLMemory();
  return r;
}

int32_t VXOPlugIn36xProcessingHost::DoConcreteDeinstantiation(int32_t slot, VXOPlugIn* plugin) {
  VXOOpaqueInstanceData* record = plugin->QueryInstanceData();
  if (record == nullptr || record->fInstanceNumber != slot || record->fBoxUniqueId != int32_t(fBoxUniqueId) ||
      record->fDSPNumber != fDSPNumber)
    return kVXOPlugInInstanceNotFound;
  plugin->SetInstanceData(nullptr);
  const SInt32 box = BoxIndex();
  VXO065RemoteImplementationPackage* p = PackageOf(plugin);
  VXO_dprintf_level(0, "PH[%p]: Deinstantiating plugin %p (instance %d) from slot %d\n", static_cast<void*>(this),
                    static_cast<void*>(plugin), int(slot), int(slot));
  int32_t r = VXODeinstantiate36xPlugIn(nullptr, UInt32(box), UInt32(fDSPNumber), UInt32(slot));
  if (p != nullptr) {
    fUsedNarrowMemory -= p->GetInstanceRequiredNarrowMemory();
    fUsedWideMemory -= p->GetInstanceRequiredWideMemory();
    fUsedExternalMemory -= p->GetInstanceRequiredExternalMemory();
    fUsedExternalMemoryLL -= p->GetInstanceRequiredExternalLLMemory();
    fUsedCycles -= p->GetNumberOfDSPCycles();
  }
  Free(fDMHeap, record->fDMBaseAddress);
  Free(fPMHeap, record->fPMBaseAddress);
  Free(fExtHeap, record->fExtBaseAddress);
  Free(fMeterHeap, record->fMeterBlockAddress);
  Free(fExtLLHeap, record->fExtLLBaseAddress);
  const int32_t index = p != nullptr ? VXORemoveImplementationTuple(fImps, p) : -1;
  if (index >= 0 && fImps[size_t(index)].refCount == 0) {
    VXO065ImplementationTuple& t = fImps[size_t(index)];
    r = VXOUnload36xImpementation(nullptr, UInt32(box), UInt32(fDSPNumber), UInt32(index));
    ReturnImplementation(p, t);
  }
  delete record;
  return r;
}

int32_t VXOPlugIn36xProcessingHost::SendPacket(int32_t, VXOPlugIn*, VXOOpaqueInstanceData* data, int32_t words,
                                               const void* packet) {
  if (data == nullptr) return kVXOPlugInInstanceNotFound;
  const SInt32 box = VXOGetBoxNumberFromUniqueID(nullptr, UInt32(data->fBoxUniqueId));
  if (box < 0 || !QueryIsOnline() || words < 1) {
    VXO_dprintf_level(3, "Send Packet For Offline box\n");
    return kVXONoHostAvailable;
  }
  const auto* w = static_cast<const UInt32*>(packet);
  return VXOSend36xPlugInParameterPacket(UInt32(box), UInt32(data->fDSPNumber), UInt32(data->fInstanceNumber),
                                         UInt32(data->mInstanceCommandAddr), UInt32(data->mInstanceDataOffset),
                                         UInt32(data->mInstanceWideDataOffset), UInt32(words), w);
}

int32_t VXOPlugIn36xProcessingHost::SendQueryCommandPacket(int32_t kind, VXOPlugIn* plugin,
                                                           VXOOpaqueInstanceData* data, int32_t words, void* packet) {
  return SendPacket(kind, plugin, data, words, packet);
}

int32_t VXOPlugIn36xProcessingHost::QueryMeterData(VXOPlugIn*, VXOOpaqueInstanceData* data, int32_t offset,
                                                   int32_t words, void* buffer) {
  if (words <= 0) return kVXONoHostAvailable;
  std::memset(buffer, 0, size_t(words) * 4);
  const SInt32 box = BoxIndex();
  if (box < 0 || data == nullptr || data->fMeterBlockAddress == 0) return kVXONoHostAvailable;
  const UInt32 quad = UInt32(data->fMeterBlockAddress - f7kMeterBaseAddress + offset + fMasterMeterBaseAddress);
  const OSStatus r = VXOReadBlockFromMemorySync(UInt32(box), quad, UInt32(words), static_cast<UInt32*>(buffer));
  if (r != 0) std::memset(buffer, 0, size_t(words) * 4);
  return r;
}

void VXOPlugIn36xProcessingHost::PrintInstanceData(FILE* file, VXOOpaqueInstanceData* data) {
  if (file == nullptr) return;
  if (data == nullptr) {
    std::fputs("NULL Instance Data!\n", file);
    return;
  }
  std::fprintf(file, "fInstanceNumber: %d\n", int(data->fInstanceNumber));
  std::fprintf(file, "fBoxUniqueId: 0x%x\n", unsigned(data->fBoxUniqueId));
  std::fprintf(file, "fDSPNumber: %d\n", int(data->fDSPNumber));
  std::fprintf(file, "fDMBaseAddress: 0x%x\n", unsigned(data->fDMBaseAddress));
  std::fprintf(file, "fPMBaseAddress: 0x%x\n", unsigned(data->fPMBaseAddress));
  std::fprintf(file, "fExtBaseAddress: 0x%x\n", unsigned(data->fExtBaseAddress));
  std::fprintf(file, "fExtLLBaseAddress: 0x%x\n", unsigned(data->fExtLLBaseAddress));
  std::fprintf(file, "fMeterBlockAddress: 0x%x\n", unsigned(data->fMeterBlockAddress));
  std::fprintf(file, "fMeterBlockWords: %d\n", int(data->fMeterBlockWords));
  std::fprintf(file, "fInstanceProcess16Addr: 0x%x\n", unsigned(data->fInstanceProcess16Addr));
  std::fprintf(file, "fInstanceProcess256Addr: 0x%x\n", unsigned(data->fInstanceProcess256Addr));
  std::fprintf(file, "mInstanceSlotNumber: %d\n", int(data->mInstanceSlotNumber));
  std::fprintf(file, "mInstanceImplementationOffset: 0x%x\n", unsigned(data->mInstanceImplementationOffset));
  std::fprintf(file, "mInstanceDataOffset: 0x%x\n", unsigned(data->mInstanceDataOffset));
  std::fprintf(file, "mInstanceWideDataOffset: 0x%x\n", unsigned(data->mInstanceWideDataOffset));
  std::fprintf(file, "mInstanceExternDataOffset: 0x%x\n", unsigned(data->mInstanceExternDataOffset));
  std::fprintf(file, "mInstanceProcessAddr: 0x%x\n", unsigned(data->mInstanceProcessAddr));
  std::fprintf(file, "mInstanceCommandAddr: 0x%x\n", unsigned(data->mInstanceCommandAddr));
}


void VXOPlugIn36xProcessingHost::UpdateHostTables() {
  if (!fTablesChanged) return;
  std::vector<VXORunRoutineCall> calls;
  const int32_t nRun = fRunOrderTable != nullptr && fRunOrderTable[0] > 0 ? fRunOrderTable[0] : 0;
  for (int32_t k = 0; k < nRun; ++k) {
    VXOPlugIn* plugin = QueryPlugInInSlot(fRunOrderTable[1 + k]);
    VXOOpaqueInstanceData* record = plugin != nullptr ? plugin->QueryInstanceData() : nullptr;
    if (record == nullptr || record->mInstanceProcessAddr == 0) continue;  // placed only: no code
    VXORunRoutineCall c;
    c.process = record->mInstanceProcessAddr;
    c.dataBase = record->mInstanceDataOffset;
    c.process16 = record->fInstanceProcess16Addr;
    c.process256 = record->fInstanceProcess256Addr;
    calls.push_back(c);
  }
  VXO36xRoutineSettings s;
  s.boxType = QueryBoxType();
  s.imageVersion = f7kImageVersion;
  s.routeBack = fRouteBackChannels;
  s.bitBucketSlot = QueryBitBucketSlot();
  s.alwaysZeroSlot = QueryAlwaysZeroSlot();
  VXOCompiledRunRoutine routine = VXOCompile36xRunRoutine(fInputRouteTable, fOutputRouteTable, calls, s);
  const int32_t length = int32_t(routine.code.size());
  if (!QueryIsOnline()) return;  // nothing reaches the card; the tables stay marked changed
  int32_t address = 0;
  if (!AllocateHighFromHeap(fPMHeap, length / 6, "run-routine", &address) || address == 0) {
    if (address != 0) fPMHeap->deallocate(address);
    VXO_dprintf_level(0, "PH[%p]: no program memory for a run routine; keeping the running one\n",
                      static_cast<void*>(this));
    return;
  }
  UInt32* package = VXOBuildRunRoutinePackage(routine.code.data(), UInt32(address), size_t(length), true);
  const int32_t a16 = address + routine.offset16, a256 = address + routine.offset256;
  VXO_dprintf_level(3, "Prev Run Routine address %x\n", unsigned(fCurrentRunRoutine));
  VXO_dprintf_level(3, "New Run Routine address %x\n", unsigned(address));
  VXO_dprintf_level(3, "New Run16 Routine address %x\n", unsigned(a16));
  VXO_dprintf_level(3, "New Run256 Routine address %x\n", unsigned(a256));
  const int32_t r = VXOLoad36xRunCode(nullptr, UInt32(BoxIndex()), UInt32(fDSPNumber), UInt32(address), UInt32(a16),
                                      UInt32(a256), package);
  VXOReleaseUploadPackage(package);
  if (r != 0) {
    fPMHeap->deallocate(address);
    return;
  }
  const int32_t twoBack = fPreviousRunRoutine;
  fPreviousRunRoutine = fCurrentRunRoutine;
  fCurrentRunRoutine = address;
  if (twoBack != 0) fPMHeap->deallocate(twoBack);
  fTablesChanged = false;
}
