/*
 * Keeps a table of the plug-ins placed on one processing host, owns the graph that wires them, and
 * supplies default answers for the operations that need real hardware. InstantiatePlugin tests the
 * resources, takes a slot and then calls DoConcreteInstantiation; DeinstantiatePlugin undoes this
 * in reverse. Sample rate and block size are passed on to the plug-ins in the table. Archive
 * reading collects everything in an ArchiveRead first and changes the host after the whole read
 * has passed its checks.
 */
#include "hosting/VXOPlugInProcessingHost.h"

#include <algorithm>
#include <cmath>

#include "framework/KDXDebug.h"
#include "hosting/VXOPlugIn.h"
#include "hosting/VXOPlugInEnvironment.h"
#include "hosting/VXOPlugInGraph.h"
#include "hosting/VXOPlugInNode.h"
#include "platform/carbon/Dialogs.h"
#include "framework/QVArchiver.h"
#include "hosting/VXOHostingArchive.h"
#include "platform/carbon/TextUtils.h"
#include "platform/core/ByteOrder.h"

// The array bound is the word count, so too many names do not compile, while a larger count
// without a new name leaves a null pointer at the end.
const char* const kVXOOpaqueInstanceDataKeys[kVXOOpaqueInstanceDataWords] = {
    "in", "uid", "dn", "dba", "pba", "eba", "ellba", "mba", "mbw", "pa16", "pa256",
    "isn", "iio", "ido", "iwdo", "iedo", "pa", "ca",
};

// The alert takes its text through ParamText, which wants Pascal strings: a length byte and at
// most 255 characters. The message replaces ^0 in the alert's text and the explanation ^1.
void VXODisplayVXOError(const char* text, int32_t code) {
  Str255 message, explanation;
  CopyCStringToPascal(text, message);
  CopyCStringToPascal(VXOGetErrorString(code), explanation);
  ParamText(message, explanation, nullptr, nullptr);
  CautionAlert(kVXOErrorAlertID, nullptr);
}

// Both groups of the entry list expand to table members here, so the table order is the list
// order.
const VXOPlugInProcessingHostServerTable VXOPlugInProcessingHost::gServerTable = {
#define VXO_TABLE_ENTRY(entry, op, result, params, args) &VXOPlugInProcessingHost::entry,
    VXO_PROCESSING_HOST_SERVER_ENTRIES(VXO_TABLE_ENTRY, VXO_TABLE_ENTRY)
#undef VXO_TABLE_ENTRY
};

// Makes a forwarding function from each entry of the list's first group: it receives the host as o
// and calls the operation on it. The second group expands to nothing here, and its functions are
// written by hand below; one added there without a definition fails to link through gServerTable.
#define VXO_DEFINE_ENTRY(entry, op, result, params, args) \
  result VXOPlugInProcessingHost::entry params { return o->op args; }
#define VXO_SKIP_ENTRY(entry, op, result, params, args)
VXO_PROCESSING_HOST_SERVER_ENTRIES(VXO_DEFINE_ENTRY, VXO_SKIP_ENTRY)
#undef VXO_DEFINE_ENTRY
#undef VXO_SKIP_ENTRY

VXOPlugInGraph* VXOPlugInProcessingHost::sQueryGraph(VXOPlugInProcessingHost* o) { return o->QueryGraph(); }
int32_t VXOPlugInProcessingHost::sQueryLocalEndianness(VXOPlugInProcessingHost*) { return kVXOLittleEndian; }
void VXOPlugInProcessingHost::sSetPluginEnvironment(VXOPlugInProcessingHost* o, VXOPlugInEnvironment* e) {
  o->SetPluginEnvironment(e);
}

VXOPlugInProcessingHost::VXOPlugInProcessingHost(VXOPlugInEnvironment* environment)
    : VXOPlugInAPIObject(&gServerTable), fEnvironment(environment) {}

// Plug-ins leave their slots before the graph goes, because deleting the graph destroys them and
// DeinstantiatePlugin still reads them. During destruction C++ calls this class's own versions of
// virtual methods, so a derived class's concrete deinstantiation is no longer reached from here.
VXOPlugInProcessingHost::~VXOPlugInProcessingHost() {
  DeinstantiateAllPlugins();
  // The graph's nodes delete their plug-ins; none is placed here any more.
  delete fGraph;
  fGraph = nullptr;
}

void VXOPlugInProcessingHost::DeinstantiateAllPlugins() {
  for (size_t slot = 0; slot < plugs.size(); ++slot)
    if (plugs[slot] != nullptr) DeinstantiatePlugin(plugs[slot]);
}

// The host owns its graph. Setting the one it already has must do nothing, or the delete would
// leave fGraph pointing at freed memory.
void VXOPlugInProcessingHost::SetGraph(VXOPlugInGraph* graph) {
  if (graph == fGraph) return;
  delete fGraph;
  fGraph = graph;
}

// These defaults refuse or do nothing; a host that really runs plug-ins has to supply its own.
int32_t VXOPlugInProcessingHost::DoConcreteInstantiation(int32_t, VXOPlugIn*) { return kVXONoHostAvailable; }
int32_t VXOPlugInProcessingHost::DoConcreteDeinstantiation(int32_t, VXOPlugIn*) { return kVXONoHostAvailable; }
void VXOPlugInProcessingHost::DoAccumulateDeallocations() {}
void VXOPlugInProcessingHost::DoFlushDeallocations() {}
void VXOPlugInProcessingHost::ReinitFromHardware() {}
int32_t VXOPlugInProcessingHost::Initialize() { return kVXONoError; }

// The loop goes by index and reads the size again at each step, so it stays valid if the table
// grows during a call. Empty slots are skipped, and the environment is told after the plug-in.
void VXOPlugInProcessingHost::SetSampleRate(double rate) {
  fSampleRate = rate;
  for (size_t slot = 0; slot < plugs.size(); ++slot) {
    VXOPlugIn* plugin = plugs[slot];
    if (plugin == nullptr) continue;
    plugin->SetPlugInSampleRate(rate);
    if (fEnvironment != nullptr) fEnvironment->SetPlugInSampleRate(plugin, rate);
  }
}

const char* VXOPlugInProcessingHost::QueryDescription() { return "n/a"; }
int32_t VXOPlugInProcessingHost::QueryRuntimeArchitecture() { return 0; }
int32_t VXOPlugInProcessingHost::QueryActualRuntimeArchitecture() { return 0; }
int32_t VXOPlugInProcessingHost::QueryHostEndianness() { return kVXOUnspecifiedEndian; }
int32_t VXOPlugInProcessingHost::CheckAvailableResources(VXOPlugIn*) { return kVXONoHostAvailable; }

// A negative maximum means no limit. With a maximum of 8, the eighth plug-in passes at a count of
// 7, and the ninth is refused at 8 before resources are looked at.
int32_t VXOPlugInProcessingHost::TestInstantiatePlugin(VXOPlugIn* plugin) {
  if (fMaxNumberOfPlugs >= 0 && fNumberOfInstantiatedPlugs >= fMaxNumberOfPlugs) return kVXONotEnoughSlots;
  return CheckAvailableResources(plugin);
}

// A shortage of remote memory is not treated as a refusal: the plug-in gets a slot and this host
// but no concrete instantiation, and the caller still receives kVXONotEnoughRemoteMemory. Other
// test errors return before the table is touched.
int32_t VXOPlugInProcessingHost::InstantiatePlugin(VXOPlugIn* plugin) {
  if (plugin == nullptr) return kVXONoSuchPlugIn;
  char name[128];
  plugin->QueryPlugInName(name, sizeof name);

  int32_t r = TestInstantiatePlugin(plugin);
  const bool placeOnly = r == kVXONotEnoughRemoteMemory;
  if (r != kVXONoError && !placeOnly) {
    VXO_dprintf_level(0, "Error: Instantiate Plugin: TestInstantiatePlugIn returned %d for %s[%p]\n", int(r), name,
                      static_cast<void*>(plugin));
    return r;
  }

  // The first empty slot, searched from where none below is empty.
  size_t slot = std::min(fFreePlugHint, plugs.size());
  while (slot < plugs.size() && plugs[slot] != nullptr) ++slot;
  // Slots below the hint are all taken. With slots 0 and 2 taken and the hint at 1, the plug-in
  // gets slot 1 and the hint becomes 2; the next search passes slot 2 and appends slot 3.
  fFreePlugHint = slot + 1;
  VXO_dprintf_level(4, "PH[%p]: Found Slot %d for PlugIn %p\n", static_cast<void*>(this), int(slot),
                    static_cast<void*>(plugin));
  if (slot == plugs.size()) {
    plugs.push_back(nullptr);
    VXO_dprintf_level(4, "PH[%p]: Added Slot %d during instantiation\n", static_cast<void*>(this), int(slot));
  }
  plugs[slot] = plugin;
  fNumberOfInstantiatedPlugs++;

  if (!placeOnly) {
    r = DoConcreteInstantiation(int32_t(slot), plugin);
    if (r != kVXONoError)
      VXO_dprintf_level(0, "Error: Instantiate Plugin: DoConcreteInstantiation returned %d for %s[%p]\n", int(r),
                        name, static_cast<void*>(plugin));
  }
  // Set also after a failed concrete instantiation, since the plug-in keeps its slot then and can
  // be given up through its host.
  plugin->SetPlugInHost(this);
  return r;
}

// Instance data tells two cases apart. A plug-in without it was merely placed, and its slot is
// searched for; one with it names its slot in fInstanceNumber, and that slot must still hold it.
// Slots are nulled and not erased, so the numbers of the other plug-ins stay valid.
int32_t VXOPlugInProcessingHost::DeinstantiatePlugin(VXOPlugIn* plugin) {
  if (plugin == nullptr) return kVXONoSuchPlugIn;
  VXOOpaqueInstanceData* data = plugin->QueryInstanceData();
  if (data == nullptr) {
    // Only placed: free its slot, if it has one.
    for (size_t slot = 0; slot < plugs.size(); ++slot) {
      if (plugs[slot] != plugin) continue;
      plugin->SetPlugInHost(nullptr);
      plugs[slot] = nullptr;
      fFreePlugHint = std::min(fFreePlugHint, slot);
      fNumberOfInstantiatedPlugs--;
      break;
    }
    return kVXONoSuchPlugIn;
  }
  const int32_t slot = data->fInstanceNumber;
  if (slot < 0 || size_t(slot) >= plugs.size() || plugs[size_t(slot)] != plugin) return kVXONoSuchPlugIn;
  VXO_dprintf_level(4, "PH[%p]: Removing PlugIn %p from Slot %d\n", static_cast<void*>(this),
                    static_cast<void*>(plugin), int(slot));
  // Runs while the slot and the plug-in's host are still set. The slot is freed whatever the
  // result, which is handed to the caller.
  const int32_t r = DoConcreteDeinstantiation(slot, plugin);
  plugin->SetPlugInHost(nullptr);
  plugs[size_t(slot)] = nullptr;
  // Lowering the hint keeps its rule: freeing slot 1 with the hint at 4 brings it back to 1.
  fFreePlugHint = std::min(fFreePlugHint, size_t(slot));
  fNumberOfInstantiatedPlugs--;
  return r;
}

// The packet, meter and remote-read calls share one default: no processor to talk to, and the
// caller's buffers are left untouched.
int32_t VXOPlugInProcessingHost::SendPacket(int32_t, VXOPlugIn*, VXOOpaqueInstanceData*, int32_t, const void*) {
  return kVXONoHostAvailable;
}
int32_t VXOPlugInProcessingHost::SendQueryCommandPacket(int32_t, VXOPlugIn*, VXOOpaqueInstanceData*, int32_t, void*) {
  return kVXONoHostAvailable;
}
int32_t VXOPlugInProcessingHost::QueryMeterData(VXOPlugIn*, VXOOpaqueInstanceData*, int32_t, int32_t, void*) {
  return kVXONoHostAvailable;
}
int32_t VXOPlugInProcessingHost::ReadRemoteData(VXOPlugIn*, VXOOpaqueInstanceData*, int32_t, int32_t, void*) {
  return kVXONoHostAvailable;
}
VXOOpaqueInstanceData* VXOPlugInProcessingHost::QueryNextInstance(VXOOpaqueInstanceData*) { return nullptr; }
int32_t VXOPlugInProcessingHost::QuerySlotNumberFromInstanceData(VXOOpaqueInstanceData*) { return 0; }
void VXOPlugInProcessingHost::SetInputRouteTable(const int32_t*, int32_t) {}
void VXOPlugInProcessingHost::SetOutputRouteTable(const int32_t*, int32_t) {}
void VXOPlugInProcessingHost::SetRunOrderTable(const int32_t*, int32_t) {}
void VXOPlugInProcessingHost::UpdateHostTables() {}
bool VXOPlugInProcessingHost::QueryIsFixedHost() { return false; }
const char* VXOPlugInProcessingHost::QueryGraphName() { return nullptr; }
double VXOPlugInProcessingHost::QuerySampleRate() { return fSampleRate; }
const char* VXOPlugInProcessingHost::QueryNthStaticInputName(int32_t) { return nullptr; }
const char* VXOPlugInProcessingHost::QueryNthStaticOutputName(int32_t) { return nullptr; }
const char* VXOPlugInProcessingHost::QueryNthStaticInputHWName(int32_t) { return nullptr; }
const char* VXOPlugInProcessingHost::QueryNthStaticOutputHWName(int32_t) { return nullptr; }
bool VXOPlugInProcessingHost::QueryIsFWOutput(int32_t) { return false; }
// Accepts whatever type it is asked about; with the defaults here a plug-in is turned away later,
// by CheckAvailableResources.
bool VXOPlugInProcessingHost::QuerySupportsPlugInType(VXOPlugInType*) { return true; }
bool VXOPlugInProcessingHost::QueryIsAvailable() { return true; }
double VXOPlugInProcessingHost::QueryLoad() { return 0.0; }
double VXOPlugInProcessingHost::QueryCodeLoad() { return 0.0; }
double VXOPlugInProcessingHost::QueryNarrowMemoryLoad() { return 0.0; }
double VXOPlugInProcessingHost::QueryWideMemoryLoad() { return 0.0; }
double VXOPlugInProcessingHost::QueryExternalMemoryLoad() { return 0.0; }
double VXOPlugInProcessingHost::QueryExternalLLMemoryLoad() { return 0.0; }

void VXOPlugInProcessingHost::SetBlockSize(int32_t samples) {
  fBlockSize = samples;
  // Made again at the new size when next asked for, so that a caller that
  // writes a whole block into the bit bucket never runs past it.
  fAlwaysZeroBuffer.clear();
  fBitBucketBuffer.clear();
  for (size_t slot = 0; slot < plugs.size(); ++slot) {
    VXOPlugIn* plugin = plugs[slot];
    if (plugin == nullptr) continue;
    plugin->SetPlugInBlockSize(samples);
    if (fEnvironment != nullptr) fEnvironment->SetPlugInBlockSize(plugin, samples);
  }
}

// Made on first request and kept until the block size is set or an archive is taken, so a pointer
// from here must be asked for again after either. Without a positive block size there is no buffer
// and the result is null.
int32_t* VXOPlugInProcessingHost::QueryAlwaysZeroBuffer() {
  if (fBlockSize <= 0) return nullptr;
  if (fAlwaysZeroBuffer.empty()) fAlwaysZeroBuffer.assign(size_t(fBlockSize), 0);
  return fAlwaysZeroBuffer.data();
}

int32_t* VXOPlugInProcessingHost::QueryBitBucketBuffer() {
  if (fBlockSize <= 0) return nullptr;
  if (fBitBucketBuffer.empty()) fBitBucketBuffer.assign(size_t(fBlockSize), 0);
  return fBitBucketBuffer.data();
}

int32_t VXOPlugInProcessingHost::QueryBoxUID() { return -1; }

int32_t VXOPlugInProcessingHost::QueryAlwaysZeroSlot() {
  return fGraph != nullptr ? fGraph->QueryAlwaysZeroSlot() : 0;
}
int32_t VXOPlugInProcessingHost::QueryBitBucketSlot() { return fGraph != nullptr ? fGraph->QueryBitBucketSlot() : 0; }

void VXOPlugInProcessingHost::PrintInstanceData(FILE* file, VXOOpaqueInstanceData*) {
  if (file != nullptr) std::fputs("Not Implemented\n", file);
}

const char* VXOPlugInProcessingHost::GetFactoryName() { return "VXOPlugInProcessingHost"; }
int32_t VXOPlugInProcessingHost::GetArchiveVersionNumber() { return 0; }
void VXOPlugInProcessingHost::UnarchiveInstanceData(QVArchiver*, VXOOpaqueInstanceData*&) {}
void VXOPlugInProcessingHost::ArchiveInstanceData(QVArchiver*, VXOOpaqueInstanceData*) {}

VXOPlugIn* VXOPlugInProcessingHost::QueryPlugInInSlot(int32_t slot) const {
  return slot >= 0 && size_t(slot) < plugs.size() ? plugs[size_t(slot)] : nullptr;
}

// Calls nest, and each needs its FlushDeallocations. Two of these and two flushes take the count
// through 1, 2, 1 and 0: the hook runs on the first call, and the freeing happens at the last
// flush.
void VXOPlugInProcessingHost::AccumulateDeallocations() {
  if (fDeallocationNesting == 0) DoAccumulateDeallocations();
  fDeallocationNesting++;
}

void VXOPlugInProcessingHost::FlushDeallocations() {
  fDeallocationNesting--;
  if (fDeallocationNesting != 0) return;
  DoFlushDeallocations();
  // The heaps are detached now, so each deallocate really frees. Swapped out
  // first so that a heap that defers again cannot grow the list under us.
  VXO065HeapDeallocationList list;
  list.swap(fDeallocationList);
  for (const VXO065HeapDeallocationTuple& entry : list)
    if (entry.heap != nullptr) entry.heap->deallocate(entry.address);
}

// Success is told by the flag and not by the address, because 0 is also what a failure or a null
// heap stores in outAddress.
bool VXOPlugInProcessingHost::AllocateFromHeap(VXO065Heap* heap, int32_t size, const char* tag,
                                               int32_t* outAddress) {
  bool allocated = false;
  const int32_t address = heap != nullptr ? heap->allocate(size, tag, &allocated) : 0;
  if (outAddress != nullptr) *outAddress = allocated ? address : 0;
  return allocated;
}

bool VXOPlugInProcessingHost::AllocateHighFromHeap(VXO065Heap* heap, int32_t size, const char* tag,
                                                   int32_t* outAddress) {
  bool allocated = false;
  const int32_t address = heap != nullptr ? heap->allocatehigh(size, tag, &allocated) : 0;
  if (outAddress != nullptr) *outAddress = allocated ? address : 0;
  return allocated;
}

// Writing passes no ArchiveRead. Reading fills one and takes it over in a second step, so an
// exception from the first step leaves the host's own state as it was.
void VXOPlugInProcessingHost::ArchiveWith(QVArchiver* a, int32_t) {
  if (!a->QueryIsUnarchiving()) return ArchiveBaseWith(a, nullptr);
  ArchiveRead read;
  ArchiveBaseWith(a, &read);
  TakeArchiveRead(read);
}

// A null read means writing. The members go through local copies, so values that are read reach
// the host just through TakeArchiveRead. The order of the calls belongs to the archive's form:
// plug-ins come before the graph.
void VXOPlugInProcessingHost::ArchiveBaseWith(QVArchiver* a, ArchiveRead* read) {
  const bool reading = read != nullptr;
  VXOPlugInEnvironment* environment = fEnvironment;
  a->ArchiveReference("fEnvironment", environment, fEnvironment);
  long maxPlugs = fMaxNumberOfPlugs, instantiated = fNumberOfInstantiatedPlugs, blockSize = fBlockSize;
  long maxPacket = mMaxPacketSize;
  double rate = fSampleRate;
  bool online = mOnline;
  a->Archive("fMaxNumberOfPlugs", maxPlugs);
  a->Archive("fNumberOfInstantiatedPlugs", instantiated);
  a->Archive("fSampleRate", rate);
  a->Archive("fBlockSize", blockSize);
  a->Archive("mOnline", online);
  a->Archive("mMaxPacketSize", maxPacket);
  std::vector<VXOPlugIn*> slots;
  if (!reading) slots = plugs;
  // The elements find their types through the target host's environment:
  // the one just read, until the read is taken or given up.
  VXOPlugInEnvironment* const keptEnvironment = fEnvironment;
  if (reading) fEnvironment = environment;
  // Restored on both ways out, so that a host read inside another read gives the outer one its
  // target back.
  VXOPlugInProcessingHost* previousTarget = gCurrentTargetProcessingHost;
  gCurrentTargetProcessingHost = this;
  try {
    a->ArchiveVector("plugs", slots);
  } catch (...) {
    gCurrentTargetProcessingHost = previousTarget;
    fEnvironment = keptEnvironment;
    if (reading) {
      read->slots = slots;
      DiscardArchiveRead(*read);
    }
    throw;
  }
  gCurrentTargetProcessingHost = previousTarget;
  if (!reading) {
    a->ArchiveObject("fGraph", fGraph, true);
    return;
  }
  fEnvironment = keptEnvironment;
  read->slots = slots;

  // Cleared first so that a graph from an earlier read cannot match. Afterwards an equal pointer
  // means that this read made the graph, and a different one that the archive merely referred to
  // it.
  VXOPlugInGraph::LastGraphRead() = nullptr;
  try {
    a->ArchiveObject("fGraph", read->graph, true);
  } catch (...) {
    // A graph made here that failed has let go of what it read; one only
    // referred to is another's and is not taken apart.
    if (read->graph != VXOPlugInGraph::LastGraphRead()) read->graph = nullptr;
    DiscardArchiveRead(*read);
    throw;
  }
  const bool made = read->graph != nullptr && read->graph == VXOPlugInGraph::LastGraphRead();
  long present = 0;
  for (VXOPlugIn* p : slots) present += p != nullptr ? 1 : 0;
  if (read->graph != nullptr && (!made || read->graph->QueryPlugInProcessingHost() != this)) {
    if (!made) read->graph = nullptr;  // another's: not this one's to take apart
    DiscardArchiveRead(*read);
    throw QVArchiver::malformedArchive();
  }
  // The stored count must match the filled slots: a table of A, null and B needs a count of 2.
  // Writing the test as !(rate > 0.0) also rejects NaN, for which every ordered comparison is
  // false.
  if (present != instantiated || blockSize < 0 || !(rate > 0.0) || !std::isfinite(rate)) {
    DiscardArchiveRead(*read);
    throw QVArchiver::malformedArchive();
  }
  read->environment = environment;
  read->maxPlugs = maxPlugs;
  read->instantiated = instantiated;
  read->rate = rate;
  read->blockSize = blockSize;
  read->online = online;
  read->maxPacket = maxPacket;
}

// Takes a failed read apart without deleting a plug-in twice. The plug-ins held by nodes are
// listed before the graph is deleted, since the nodes cannot be asked afterwards; the final loop
// compares addresses and deletes those not on the list.
void VXOPlugInProcessingHost::DiscardArchiveRead(ArchiveRead& read) {
  // The records the slots' plug-ins were given are theirs alone until taken.
  for (VXOPlugIn* p : read.slots) {
    if (p == nullptr) continue;
    delete p->QueryInstanceData();
    p->SetInstanceData(nullptr);
  }
  // The graph's nodes own their plug-ins; the rest are the slots' alone.
  std::vector<VXOPlugIn*> owned;
  for (int32_t n = 0; read.graph != nullptr && n < read.graph->QueryNumberOfNodes(); ++n)
    if (VXOPlugInNode* node = read.graph->QueryNthNode(n)) owned.push_back(node->QueryPlugin());
  delete read.graph;
  read.graph = nullptr;
  for (VXOPlugIn* p : read.slots)
    if (p != nullptr && std::find(owned.begin(), owned.end(), p) == owned.end()) p->Delete();
  read.slots.clear();
}

void VXOPlugInProcessingHost::TakeArchiveRead(ArchiveRead& read) {
  // The old graph goes first, while its plug-ins still find their slots.
  SetGraph(read.graph);
  // The host owns the graph now, so the read must no longer refer to it.
  read.graph = nullptr;
  fEnvironment = read.environment;
  fMaxNumberOfPlugs = int32_t(read.maxPlugs);
  fNumberOfInstantiatedPlugs = int32_t(read.instantiated);
  fSampleRate = read.rate;
  fBlockSize = int32_t(read.blockSize);
  fAlwaysZeroBuffer.clear();
  fBitBucketBuffer.clear();
  mOnline = read.online;
  mMaxPacketSize = int32_t(read.maxPacket);
  plugs = read.slots;
  // The table just read may have empty slots anywhere, so the search has to start from 0 again.
  fFreePlugHint = 0;
  read.slots.clear();
  for (VXOPlugIn* p : plugs)
    if (p != nullptr) p->SetPlugInHost(this);
  // With the graph locked, SetNthInputSlot posts later input changes to the graph instead of
  // telling the plug-in directly.
  if (fGraph != nullptr) fGraph->SetLocked(true);
}

extern "C" VXOPlugInProcessingHost* VXOPlugInProcessingHost_Factory() { return new VXOPlugInProcessingHost(nullptr); }
