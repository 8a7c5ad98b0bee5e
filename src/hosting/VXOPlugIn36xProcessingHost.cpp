/*
 * Hosts plug-ins on one DSP of a card reached through a box. A twelve-word parameter table, read
 * from the card or taken from built-in defaults, gives the heaps their bases and sizes, and the
 * resource checks, loading and metering all depend on those heaps. Loading prepares an
 * implementation or instance for its heap addresses and then sends it if the host is online;
 * unloading returns the blocks whatever the card answers. Graph changes lead to a newly compiled
 * run routine, which is loaded only while online. Load and meter reads turn card addresses into
 * addresses in the box's mirror of the meter area.
 */
#include "hosting/VXOPlugIn36xProcessingHost.h"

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
#include "hosting/VXOPlugInType.h"
#include "hosting/VXORemoteImplementationPackage.h"
#include "hosting/VXOSHARCEmitters.h"
#include "hosting/VXOSHARCLoader.h"
#include "boxaccess/VXOUploadPackage.h"

namespace quad = vxo::boxaccess::quad;

// Four pairs of heap base and size (DM, PMCO, PM, PM2), then image version, meter base, meter
// length and master meter base. MakeHeaps reads a table from the card by the same positions, so
// the order is fixed. Here the meter area starts at 0xB82BB and its 0x200 words end before
// 0xB84BB, below the DM heap at 0xB895C.
const int32_t gVXO7kDefaultParameters[kVXO7kParameterTableWords] = {
    0xB895C, 0x76A3, 0x9030A, 0x524A, 0xC00A4, 0x3F5B, 0xE0000, 0x3FFF, 1, 0xB82BB, 0x200, 0xC497};

// Names for input indices 0 to 17. Higher indices go to the box's own paths after subtracting the
// card's channels, so input 20 is box path 2.
const char* const g7kCardInputNames[kVXO7kCardChannels] = {
    "DAW 01", "DAW 02", "DAW 03", "DAW 04", "DAW 05", "DAW 06", "DAW 07", "DAW 08", "DAW 09",
    "DAW 10", "DAW 11", "DAW 12", "DAW 13", "DAW 14", "DAW 15", "DAW 16", "DAW 17", "DAW 18"};
const char* const g7kCardOutputNames[kVXO7kCardChannels] = {
    "FW 01", "FW 02", "FW 03", "FW 04", "FW 05", "FW 06", "FW 07", "FW 08", "FW 09",
    "FW 10", "FW 11", "FW 12", "FW 13", "FW 14", "FW 15", "FW 16", "FW 17", "FW 18"};

namespace {

// The support query and the resource check must both ask for this architecture, or a type could be
// offered and then refused on instantiation.
constexpr int32_t kArchitecture = 9;

// Gives null when no model services are registered, so callers must cope with a missing name. The
// hardware flag picks which of the two names of a path is wanted.
const char* PathName(UInt32 uid, int32_t n, bool output, bool hardware) {
  VXOHostModelServices* source = VXOQueryHostModelServices();
  if (source == nullptr) return nullptr;
  return output ? source->OutputPathName(uid, n, hardware) : source->InputPathName(uid, n, hardware);
}
// Stands for a load that was not sent. LoadImplementation counts it as loaded, unlike other
// nonzero results.
constexpr int32_t kOffline = -2003;

}  // namespace

VXOPlugIn36xProcessingHost::VXOPlugIn36xProcessingHost(VXOPlugInEnvironment* environment, UInt32 boxUniqueId,
                                                       int32_t dspNumber)
    : VXOPlugInBoxProcessingHost(environment, boxUniqueId, dspNumber, 256, 18, "card") {
  std::snprintf(fDescription, sizeof fDescription, "7k DSP %d", int(fDSPNumber));
  // The top byte of the unique id is the box type: an id of 0x01000005 gives type 1.
  const int32_t type = int32_t(boxUniqueId >> 24);
  // DSP 0 on box types 0 and 1 gets two more channels each way than other hosts. The route-back
  // count equals the graph's second argument in both branches; keep the two in step.
  if (fDSPNumber == 0 && (type == 0 || type == 1)) {
    fRouteBackChannels = 38;
    SetGraph(new VXOPlugInGraph(36, 38, 128, this));
  } else {
    fRouteBackChannels = 36;
    SetGraph(new VXOPlugInGraph(34, 36, 128, this));
  }
  // Comes last because reading the card's table may touch the graph set just above. Being called
  // from a constructor, it runs this class's version even for a derived object.
  ReinitFromHardware();
}

// Plug-ins go first, since unloading an instance frees its blocks in the heaps. It has to happen
// in this destructor: once the base destructor runs, virtual calls no longer reach this class's
// unload methods.
VXOPlugIn36xProcessingHost::~VXOPlugIn36xProcessingHost() {
  DeinstantiateAllPlugins();
  DeleteHeaps();
}

double VXOPlugIn36xProcessingHost::QueryLoad() {
  const SInt32 box = BoxIndex();
  // A counter address of 0 means that MakeHeaps found no room for the cycle count word, so there
  // is nothing to read.
  if (box < 0 || f7kCycleCountAddr == 0) return 0.0;
  // The counter sits in the card's meter area, which the box mirrors at the master meter base.
  const UInt32 quad = UInt32(f7kCycleCountAddr - f7kMeterBaseAddress + fMasterMeterBaseAddress);
  const double cycles = double(VXOReadQuadFromMemorySync(UInt32(box), quad));
  const double rate = VXOGetBoxMeasuredSampleRate(nullptr, UInt32(box));
  if (rate <= 0.0) return 0.0;
  // Clock cycles in one sample at the measured rate, less the fixed overhead. An overhead as large
  // as the sample leaves no budget, and the load is then given as 0.0.
  const double budget = double(fClockSpeed) / rate - double(fOverheadPerSample);
  if (budget <= 0.0) return 0.0;
  // The usable share of the budget shrinks as the rate rises. Both limits are strict, so exactly
  // 50000 still gets 0.8. At 96000 with a budget of 1000, 345 cycles give 345 / 690 = 0.5.
  const double factor = rate > 100000 ? 0.62 : rate > 50000 ? 0.69 : 0.8;
  // A fraction, not a percentage, and not capped at 1.
  return cycles / (factor * budget);
}

// Types above 8 are reported as 8, so a top byte of 0x0B gives 8. The run routine compiler
// receives this capped value.
int32_t VXOPlugIn36xProcessingHost::QueryBoxType() const {
  const int32_t type = int32_t(fBoxUniqueId >> 24);
  return type > 8 ? 8 : type;
}

// Rebuilds all five heaps and the totals from one table. With carry set, blocks owned by placed
// instances move into the new heaps, so later allocations cannot overlap them.
void VXOPlugIn36xProcessingHost::MakeHeaps(const int32_t t[kVXO7kParameterTableWords], bool carry) {
  fHeapDMBaseAddress = t[0];
  fHeapPMBaseAddress = t[2];
  fHeapExtBaseAddress = t[4];
  fHeapExtLLBaseAddress = t[6];
  f7kImageVersion = t[8];
  f7kMeterBaseAddress = t[9];
  f7kMeterVectorLength = t[10];
  fMasterMeterBaseAddress = t[11];
  // The heap titles do not match the roles: "PMCO Heap" is fPMHeap, while "PM Heap" is fExtHeap
  // and "PM2 Heap" is fExtLLHeap. Go by the role when reading the log.
  ReplaceHeap(HeapRole::kDM, new VXO065Heap("DM Heap", t[0], t[1], true), carry);
  ReplaceHeap(HeapRole::kPM, new VXO065Heap("PMCO Heap", t[2], t[3], true), carry);
  ReplaceHeap(HeapRole::kExt, new VXO065Heap("PM Heap", t[4], t[5], true), carry);
  ReplaceHeap(HeapRole::kExtLL, new VXO065Heap("PM2 Heap", t[6], t[7], true), carry);
  // The hardware's meter area and cycle count are taken first in the new
  // meter heap; then, when carrying, the blocks the placed instances still
  // meter into, so that no later instance is given one of them.
  VXO065Heap* meters = new VXO065Heap("MeterHeap", f7kMeterBaseAddress, f7kMeterVectorLength, false);
  int32_t area = 0;
  // The address is not used afterwards; the allocation only keeps these words from being given to
  // an instance.
  AllocateFromHeap(meters, kVXO7kHardwareMeterWords, "Hardware Meter Area", &area);
  // If this fails the address is set to 0, which QueryLoad takes as no counter. An old address
  // must not survive, as it belongs to the previous map.
  if (!AllocateFromHeap(meters, 1, "7k +Kerno Cycle Count", &f7kCycleCountAddr)) f7kCycleCountAddr = 0;
  // Must run before the replacement below, while fMeterHeap is still the old heap.
  if (carry) meters->CopyBlocks(fMeterHeap);
  // Carry is false here because the blocks have already been copied by hand, after the two
  // hardware areas.
  ReplaceHeap(HeapRole::kMeter, meters, false);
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
  // Code and wide data have the same total because they share one heap. The two totals must not be
  // added together.
  fTotalCodeSpace = fTotalWideMemory = fPMHeap->QuerySize();
  fTotalNarrowMemory = fDMHeap->QuerySize();
  fTotalExternalMemory = fExtHeap->QuerySize();
  fTotalExternalMemoryLL = fExtLLHeap->QuerySize();
  // The cycle budget for 44100 Hz; SetSampleRate works it out for other rates. A clock of
  // 44,100,000 with an overhead of 100 gives 1000 - 100 = 900.
  fTotalCycles = int32_t(fClockSpeed / 44100) - fOverheadPerSample;
  // Has to follow the totals, since the available amounts depend on them.
  RefreshDSPResourceData();
}

// Carries nothing over: ReinitFromHardware calls it only while there is no DM heap.
void VXOPlugIn36xProcessingHost::InitDSPParams() { MakeHeaps(gVXO7kDefaultParameters, false); }

void VXOPlugIn36xProcessingHost::InitDSPParamsFromHardware(SInt32 box, int32_t) {
  // The table is found in two steps: a fixed quad holds its address, and the block read then
  // fetches the twelve words. An address of 0 skips the second read and leads to the defaults.
  f7kDSPParameterTableAddress = int32_t(VXOReadQuadFromMemorySync(UInt32(box), quad::kCardParameterTable));
  UInt32 words[kVXO7kParameterTableWords] = {};
  if (f7kDSPParameterTableAddress == 0 ||
      VXOReadBlockFromMemorySync(UInt32(box), UInt32(f7kDSPParameterTableAddress), kVXO7kParameterTableWords,
                                 words) != 0) {
    // No card table to read: the image's defaults rather than heaps of size 0.
    MakeHeaps(gVXO7kDefaultParameters, true);
    // Leaves early so that the zeroed or partly filled words never become heap sizes.
    return;
  }
  int32_t table[kVXO7kParameterTableWords];
  for (UInt32 i = 0; i < kVXO7kParameterTableWords; ++i) table[i] = int32_t(words[i]);
  if (table[8] > 2 && fGraph != nullptr) fGraph->UpdateNumberOfDynamicSlots(table[7]);
  // Carries the blocks because instances may already be placed, for example when the box is
  // attached after they were made.
  MakeHeaps(table, true);
}

void VXOPlugIn36xProcessingHost::ReinitFromHardware() {
  const SInt32 box = BoxIndex();
  // The host never sets the flag itself: only a host read from an archive
  // that says so keeps the map it has.
  if (!fHardwareParamsInited) {
    // With the box present the heaps are rebuilt from its table. Without it, existing heaps stay
    // as they are and the defaults are used only when there are none.
    if (box >= 0)
      InitDSPParamsFromHardware(box, fDSPNumber);
    else if (fDMHeap == nullptr)
      InitDSPParams();
  }
  // Also runs for a host that skipped the table because of its archived flag. It follows the
  // rebuild so that it works on the heaps now in use.
  if (box >= 0) ReturnBlocksKeptForTheBox();
}

const char* VXOPlugIn36xProcessingHost::QueryNthStaticInputName(int32_t n) {
  if (n < 0) return nullptr;
  return n < kVXO7kCardChannels ? g7kCardInputNames[n] : PathName(fBoxUniqueId, n - kVXO7kCardChannels, false, false);
}

const char* VXOPlugIn36xProcessingHost::QueryNthStaticOutputName(int32_t n) {
  if (n < 0) return nullptr;
  return n < kVXO7kCardChannels ? g7kCardOutputNames[n] : PathName(fBoxUniqueId, n - kVXO7kCardChannels, true, false);
}

// The card's channels have the same names here as in the plain query; only the box paths can
// differ.
const char* VXOPlugIn36xProcessingHost::QueryNthStaticInputHWName(int32_t n) {
  if (n < 0) return nullptr;
  return n < kVXO7kCardChannels ? g7kCardInputNames[n] : PathName(fBoxUniqueId, n - kVXO7kCardChannels, false, true);
}

const char* VXOPlugIn36xProcessingHost::QueryNthStaticOutputHWName(int32_t n) {
  if (n < 0) return nullptr;
  return n < kVXO7kCardChannels ? g7kCardOutputNames[n] : PathName(fBoxUniqueId, n - kVXO7kCardChannels, true, true);
}

void VXOPlugIn36xProcessingHost::SetSampleRate(double rate) {
  // Replaced before anything uses it, because the rate is a divisor below. The base class
  // therefore also gets 44100 rather than 0.
  if (rate == 0.0) {
    VXO_dprintf_level(0, "PH[%p]: Error: Setting PH sample rate to 0 (defaulting to 44100)\n",
                      static_cast<void*>(this));
    rate = 44100.0;
  }
  VXOPlugInProcessingHost::SetSampleRate(rate);
  // The quotient is cut to a whole number before the overhead comes off. A clock of 96,000,000 at
  // 48000 with an overhead of 100 gives 1900.
  fTotalCycles = int32_t(double(fClockSpeed) / rate) - fOverheadPerSample;
}

// The order of the tests decides the answer: a plug-in short of both memory and cycles is reported
// as short of memory.
int32_t VXOPlugIn36xProcessingHost::CheckAvailableResources(VXOPlugIn* plugin) {
  // No implementation for this architecture is a different result from an implementation that
  // PackageOf cannot turn into a package, which counts as damaged.
  if (plugin->QueryImplementation(kArchitecture) == nullptr) return kVXOISANotSupported;
  VXO065RemoteImplementationPackage* p = PackageOf(plugin, kArchitecture);
  if (p == nullptr) return kVXOPlugInDamaged;
  // Brings the available amounts up to date before they are compared.
  RefreshDSPResourceData();
  // The flag is true while the package has no entry in fImps, that is, while its code is not on
  // the card yet.
  const Needs n = NeedsOf(p, VXOFindImplementationTuple(fImps, p) < 0);
  char name[128] = "";
  plugin->QueryPlugInName(name, sizeof name);
  const void* who = static_cast<void*>(plugin);
  // Code and program-memory data both come from the PMCO heap: they must
  // fit it together, not each on its own.
  if (n.code > fAvailableCodeSpace || n.code + n.wide > fAvailableCodeSpace - (fUsedWideMemory) ||
      !VXO065Heap::CanAllocate(fPMHeap, n.code + n.wide)) {
    // Prints the code need alone, even when the sum was the cause. With 1000 available and 200 of
    // wide memory used, code 500 plus wide 400 fails (900 > 800), yet the message shows 1000 and
    // 500.
    VXO_dprintf_level(0, "Not enough codespace available for %p (%s) [available: %d required: %d]\n", who, name,
                      int(fAvailableCodeSpace), int(n.code));
    return kVXONotEnoughRemoteMemory;
  }
  // Enough free words in total is not sufficient; the heap must also be able to place the request,
  // which CanAllocate answers.
  if (n.narrow > fAvailableNarrowMemory || !VXO065Heap::CanAllocate(fDMHeap, n.narrow)) {
    VXO_dprintf_level(0, "Not enough narrow memory available for %p (%s) [available: %d required: %d]\n", who, name,
                      int(fAvailableNarrowMemory), int(n.narrow));
    return kVXONotEnoughRemoteMemory;
  }
  // Needs no CanAllocate of its own, because the PMCO heap was already asked for code and wide
  // data together.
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
  // These two types are refused whatever their needs, even though they have an implementation for
  // this architecture.
  if (type->QueryManufacturerSignature() == 'QVZ ' && (signature == 'fVbL' || signature == 'fVML')) return false;
  // Passing true counts the needs as for a package not loaded yet, which fits the comparison with
  // an empty card.
  const Needs n = NeedsOf(p, true);
  // The totals are the sizes of the card's empty heaps. Code and wide data
  // share the PMCO heap, so they must fit it together, as on instantiation.
  return n.code <= fTotalCodeSpace && n.code + n.wide <= fTotalCodeSpace && n.narrow <= fTotalNarrowMemory &&
         n.wide <= fTotalWideMemory && n.external <= fTotalExternalMemory &&
         n.externalLL <= fTotalExternalMemoryLL && n.cycles <= fTotalCycles;
}

int32_t VXOPlugIn36xProcessingHost::LoadImplementation(const InstanceStep& s, VXO065ImplementationTuple& t,
                                                       bool* counted) {
  VXO065RemoteImplementationPackage* p = s.package;
  // Runtime 1 is the one VXOPlugIn065ProcessingHost reports; the loader is told to translate such
  // packages for this DSP.
  const bool translate = p->QueryMyRuntime() == 1;
  // The package is prepared for the tuple's addresses before it is sent, so the tuple must already
  // hold its heap blocks. The returned length is what the loader sends.
  const int32_t length = p->PrepareImplementation(t.cba, t.dba, t.dpa, t.dea, t.dela, true);
  // Done offline too, so that the tuple has its entry points for compiling run calls.
  ReadEntryPoints(p->QueryInternalRepresentation(), t);
  int32_t r = kOffline;
  if (QueryIsOnline())
    r = VXOLoad36xImpementation(nullptr, UInt32(s.box), UInt32(fDSPNumber), UInt32(s.index),
                                p->QueryImplementationData(), UInt32(length), 0, 6, translate);
  // Offline the card's books are kept as if it were loaded.
  *counted = r == 0 || r == kOffline;
  return r;
}

int32_t VXOPlugIn36xProcessingHost::LoadInstance(const InstanceStep& s) {
  const VXOOpaqueInstanceData* record = s.record;
  // Prepares the package even when offline. The addresses come from the record, so its blocks must
  // be allocated before this call.
  s.package->PrepareInstance(record->fDMBaseAddress, record->fPMBaseAddress, record->fExtBaseAddress,
                             record->fExtLLBaseAddress, record->fMeterBlockAddress, true);
  if (!QueryIsOnline()) return kOffline;
  return VXOInstantiate36xPlugIn(nullptr, UInt32(s.box), UInt32(fDSPNumber), UInt32(s.slot), UInt32(s.index),
                                 s.package->QueryInstanceDataPackage());
}

int32_t VXOPlugIn36xProcessingHost::UnloadInstance(const InstanceStep& s) {
  VXO_dprintf_level(0, "PH[%p]: Deinstantiating plugin %p (instance %d) from slot %d\n", static_cast<void*>(this),
                    static_cast<void*>(s.plugin), int(s.slot), int(s.slot));
  // A failure here does not stop the cleanup below: the slot and the blocks are given back either
  // way, and the caller still gets the card's result.
  const int32_t r = VXODeinstantiate36xPlugIn(nullptr, UInt32(s.box), UInt32(fDSPNumber), UInt32(s.slot));
  if (r == 0) MarkConsoleStateChanged();
  UnbookInstance(s.slot);
  // Meter blocks return to the separate meter heap, which is where this host takes them from.
  FreeInstanceBlocks(s.record, fMeterHeap);
  return r;
}

int32_t VXOPlugIn36xProcessingHost::UnloadImplementation(const InstanceStep& s, const VXO065ImplementationTuple& t) {
  // As with instances, the implementation's memory is returned whatever the card answers.
  const int32_t r = VXOUnload36xImpementation(nullptr, UInt32(s.box), UInt32(fDSPNumber), UInt32(s.index));
  ReturnImplementation(s.package, t);
  return r;
}

int32_t VXOPlugIn36xProcessingHost::SendPacket(int32_t, VXOPlugIn*, VXOOpaqueInstanceData* data, int32_t words,
                                               const void* packet) {
  if (data == nullptr) return kVXOPlugInInstanceNotFound;
  MarkConsoleStateChanged();  // the parameter is the console's even when the card cannot have it now
  // The box, and below it the DSP, come from the instance record and not from this host's own
  // fields.
  const SInt32 box = VXOGetBoxNumberFromUniqueID(nullptr, UInt32(data->fBoxUniqueId));
  // An empty packet gets the same result and message as an absent box.
  if (box < 0 || !QueryIsOnline() || words < 1) {
    VXO_dprintf_level(3, "Send Packet For Offline box\n");
    return kVXONoHostAvailable;
  }
  const auto* w = static_cast<const UInt32*>(packet);
  return VXOSend36xPlugInParameterPacket(UInt32(box), UInt32(data->fDSPNumber), UInt32(data->fInstanceNumber),
                                         UInt32(data->mInstanceCommandAddr), UInt32(data->mInstanceDataOffset),
                                         UInt32(data->mInstanceWideDataOffset), UInt32(words), w);
}

// For a positive word count the buffer is cleared first, so a caller that ignores the result reads
// zeros after a failure. A count of 0 or less leaves the buffer untouched.
int32_t VXOPlugIn36xProcessingHost::QueryMeterData(VXOPlugIn*, VXOOpaqueInstanceData* data, int32_t offset,
                                                   int32_t words, void* buffer) {
  if (words <= 0) return kVXONoHostAvailable;
  std::memset(buffer, 0, size_t(words) * 4);
  const SInt32 box = BoxIndex();
  if (box < 0 || data == nullptr || data->fMeterBlockAddress == 0) return kVXONoHostAvailable;
  // Moves the block from the card's address into the box's mirror; offset counts words. With the
  // default table, a block at 0xB8300 and offset 2 give 0x45 + 2 + 0xC497 = 0xC4DE.
  const UInt32 quad = UInt32(data->fMeterBlockAddress - f7kMeterBaseAddress + offset + fMasterMeterBaseAddress);
  const OSStatus r = VXOReadBlockFromMemorySync(UInt32(box), quad, UInt32(words), static_cast<UInt32*>(buffer));
  // Cleared again because a failed read may have filled part of the buffer.
  if (r != 0) std::memset(buffer, 0, size_t(words) * 4);
  return r;
}

void VXOPlugIn36xProcessingHost::PrintInstanceData(FILE* file, VXOOpaqueInstanceData* data) {
  PrintInstanceRecord(file, data, true);
}

void VXOPlugIn36xProcessingHost::UpdateHostTables() {
  // Without the box (a stored state read before it is attached) there is
  // no program memory yet: the tables stay changed and load once it is.
  if (!fTablesChanged || fPMHeap == nullptr) return;
  // The card finds its instances through the routine alone: no table entries.
  const std::vector<VXORunRoutineCall> calls = CollectRunCalls(0, 0);
  VXO36xRoutineSettings s;
  s.boxType = QueryBoxType();
  s.imageVersion = f7kImageVersion;
  s.routeBack = fRouteBackChannels;
  s.bitBucketSlot = QueryBitBucketSlot();
  s.alwaysZeroSlot = QueryAlwaysZeroSlot();
  // Compiled before the online test, so an offline call does the work and drops the result.
  VXOCompiledRunRoutine routine = VXOCompile36xRunRoutine(fInputRouteTable, fOutputRouteTable, calls, s);
  if (!QueryIsOnline()) return;  // nothing reaches the card; the tables stay marked changed
  // Looks up the box index when the load happens rather than storing it here.
  const RunCodeLoader load = [this](UInt32 address, UInt32 a16, UInt32 a256, const UInt32* package) {
    return int32_t(VXOLoad36xRunCode(nullptr, UInt32(BoxIndex()), UInt32(fDSPNumber), address, a16, a256, package));
  };
  int32_t r = 0;
  const RunRoutineLoad loaded = LoadRunRoutine(routine, true, load, &r);
  // Only lack of room is logged here; other failures pass without a message from this method.
  if (loaded == RunRoutineLoad::kNoRoom)
    VXO_dprintf_level(0, "PH[%p]: no program memory for a run routine; keeping the running one\n",
                      static_cast<void*>(this));
  if (loaded == RunRoutineLoad::kLoaded) MarkConsoleStateChanged();  // routing alone is console state too
}

void VXOPlugIn36xProcessingHost::ArchiveWith(QVArchiver* a, int32_t) {
  const bool reading = a->QueryIsUnarchiving();
  ArchiveRead base;
  // When reading, the base's values go into a temporary and not into the host, so that a bad
  // archive can still be dropped.
  ArchiveBaseWith(a, reading ? &base : nullptr);
  BoxArchive s = reading ? BoxArchive() : CurrentBoxArchive();
  // Local copies, for the same reason. The order here, in keys and in the fields list below must
  // agree, because all three are used by the same index.
  int32_t card[] = {f7kDSPParameterTableAddress, f7kImageVersion,     fClockSpeed,        fOverheadPerSample,
                    f7kMeterBaseAddress,         f7kMeterVectorLength, fMasterMeterBaseAddress, f7kCycleCountAddr,
                    fHeapDMBaseAddress,          fHeapPMBaseAddress,   fHeapExtBaseAddress, fHeapExtLLBaseAddress};
  const char* const keys[] = {"f7kDSPParameterTableAddress", "f7kImageVersion", "fClockSpeed",
                              "fOverheadPerSample", "f7kMeterBaseAddress", "f7kMeterVectorLength",
                              "fMasterMeterBaseAddress", "f7kCycleCountAddr", "fHeapDMBaseAddress",
                              "fHeapPMBaseAddress", "fHeapExtBaseAddress", "fHeapExtLLBaseAddress"};
  // Guards only card against keys. A value added to both must also be added to fields by hand.
  static_assert(sizeof card / sizeof card[0] == sizeof keys / sizeof keys[0]);
  try {
    ArchiveIdentity(a, s);
    for (size_t i = 0; i < sizeof card / sizeof card[0]; ++i) ArchiveLong(a, keys[i], card[i]);
    ArchiveAmounts(a, s);
    ArchiveRunRoutines(a, s);
    a->Archive("fHardwareParamsInited", s.hardwareParamsInited);
    ArchiveBoxData(a, s);
    ArchiveHeap(a, "fDMHeap", s, HeapRole::kDM);
    ArchiveHeap(a, "fPMHeap", s, HeapRole::kPM);
    ArchiveHeap(a, "fExtHeap", s, HeapRole::kExt);
    ArchiveHeap(a, "fExtLLHeap", s, HeapRole::kExtLL);
    ArchiveHeap(a, "fMeterHeap", s, HeapRole::kMeter);
    // The card sends 36 or 38 channels back; its clock and overhead give
    // the cycles of a sample.
    if (reading && (!QueryArchiveReadIsSound(base, s) || (s.routeBackChannels != 36 && s.routeBackChannels != 38) ||
                    card[2] <= 0 || card[3] < 0))
      throw QVArchiver::malformedArchive();
  } catch (...) {
    // Releases what was read so far before passing the exception on. The host's own card fields
    // have not been touched at this point.
    if (reading) DiscardBoxArchive(base, s);
    throw;
  }
  // Writing ends here; the rest puts checked values into the host.
  if (!reading) return;
  TakeBoxArchive(base, s);
  int32_t* const fields[] = {&f7kDSPParameterTableAddress, &f7kImageVersion,      &fClockSpeed,
                             &fOverheadPerSample,          &f7kMeterBaseAddress,  &f7kMeterVectorLength,
                             &fMasterMeterBaseAddress,     &f7kCycleCountAddr,    &fHeapDMBaseAddress,
                             &fHeapPMBaseAddress,          &fHeapExtBaseAddress,  &fHeapExtLLBaseAddress};
  for (size_t i = 0; i < sizeof card / sizeof card[0]; ++i) *fields[i] = card[i];
  // Made again because the constructor's text used the number given then: a host from the factory
  // would otherwise still say "7k DSP -1".
  std::snprintf(fDescription, sizeof fDescription, "7k DSP %d", int(fDSPNumber));
}

// Makes an empty host for an archive to fill; the caller owns it. As its DSP number is not 0, it
// starts with the 34 by 36 graph.
extern "C" VXOPlugIn36xProcessingHost* VXOPlugIn36xProcessingHost_Factory() {
  return new VXOPlugIn36xProcessingHost(nullptr, UInt32(-1), -1);
}
