/*
 * Wires one plug-in into a graph and keeps the process-wide record of which nodes are alive and
 * which own their plug-ins. The constructor registers the node and runs ConfigureIO, which takes
 * output slots from the graph; the destructor gives them back before it deletes an owned plug-in.
 * In between, input changes come through SetNthInputSlot, which tells the plug-in at once or posts
 * the change to a locked graph. The live set, owner counts and stamp counter are shared by all
 * nodes and have no lock.
 */
#include "hosting/VXOPlugInNode.h"

#include <unordered_map>
#include <unordered_set>

#include "framework/KDXDebug.h"
#include "hosting/VXOBufferList.h"
#include "hosting/VXOPlugIn.h"
#include "hosting/VXOPlugInGraph.h"
#include "hosting/VXOPlugInProcessingHost.h"
#include "hosting/VXOPlugInType.h"

namespace {

// Nodes alive now. A reference is checked against this set and never read,
// so a destroyed node is recognised without touching its memory.
std::unordered_set<const VXOPlugInNode*>& LiveNodes() {
  static std::unordered_set<const VXOPlugInNode*> sLive;
  return sLive;
}

// How many live nodes own each plug-in (are not an underlying node of it).
std::unordered_map<const VXOPlugIn*, int>& OwnerCounts() {
  static std::unordered_map<const VXOPlugIn*, int> sOwners;
  return sOwners;
}

// An entry exists just while its count is positive: a first owner takes it from 0 to 1, and the
// last one leaving takes it from 1 to 0 and erases it. A plug-in later made at the same address
// therefore starts without owners.
void CountOwner(const VXOPlugIn* plugin, bool underlying, int change) {
  if (plugin == nullptr || underlying) return;
  auto& counts = OwnerCounts();
  if ((counts[plugin] += change) <= 0) counts.erase(plugin);
}

const char* NodeTypeName(int32_t type) {
  switch (type) {
    case VXOPlugInNode::kPlugInNode: return "PlugIn Node";
    case VXOPlugInNode::kInputPortNode: return "Input Port Node";
    case VXOPlugInNode::kOutputPortNode: return "Output Port Node";
    case VXOPlugInNode::kGraphMacroNode: return "Graph Macro Node";
    default: return "Unknown Node";
  }
}

}  // namespace

void VXOPlugInNodeSelectedPresetAttribute::WriteTo(QVStream* stream) {
  stream->WriteAtomBig(SInt32(0));
  stream->WriteAtomBig(SInt32(fSelection.fCurrentCategory));
  stream->WriteAtomBig(SInt32(fSelection.fCurrentSetting));
  stream->WriteAtomBig(SInt32(fSelection.fActiveEntry));
  stream->WriteAtomBig(SInt32(fSelection.fNoEntry));
}

// Takes the block whole or not at all: with fewer than 20 bytes left, or a short read, fSelection
// keeps its values. The fields sit at bytes 4, 8, 12 and 16, past the leading word, in the order
// WriteTo puts them.
void VXOPlugInNodeSelectedPresetAttribute::ReadFrom(QVStream* stream) {
  UInt8 bytes[20];
  if (stream->BytesLeft() < 20 || stream->ReadData(bytes, 20) != 20) return;
  fSelection.fCurrentCategory = QVAtomCodec<SInt32>::Get(bytes + 4);
  fSelection.fCurrentSetting = QVAtomCodec<SInt32>::Get(bytes + 8);
  fSelection.fActiveEntry = QVAtomCodec<SInt32>::Get(bytes + 12);
  fSelection.fNoEntry = QVAtomCodec<SInt32>::Get(bytes + 16);
}

QVAttributeFactoryProc VXOPlugInNodeSelectedPresetAttribute::GetFactoryAddress() {
  return VXOPlugInNodeSelectedPresetAttributeFactory;
}

extern "C" QVAttribute* VXOPlugInNodeSelectedPresetAttributeFactory() {
  return new VXOPlugInNodeSelectedPresetAttribute();
}

// The selection lives in the plug-in, so it joins the attributes just for the length of the base
// class write and is taken out before it is deleted. Without a plug-in a default-constructed
// selection is written.
void VXOPlugInNode::WriteTo(QVStream* stream) {
  // A key already taken (a stray stored one) is replaced for the write.
  if (QVAttribute* stale = FindAttribute(VXOPlugInNodeSelectedPresetAttribute::kKey)) {
    RemoveAttribute(VXOPlugInNodeSelectedPresetAttribute::kKey, stale);
    delete stale;
  }
  KDXHierarchicalParamPopupSelection selection;
  if (fPlugIn != nullptr) selection = fPlugIn->GetCurrentPresetSelection();
  auto* preset = new VXOPlugInNodeSelectedPresetAttribute(selection);
  AddAttribute(VXOPlugInNodeSelectedPresetAttribute::kKey, preset);
  QVAttributes::WriteTo(stream);
  RemoveAttribute(VXOPlugInNodeSelectedPresetAttribute::kKey, preset);
  delete preset;
}

// The base class rebuilds the attributes first; then the preset entry is taken out, handed to the
// plug-in and deleted. A block without that entry leaves the plug-in's selection as it was.
void VXOPlugInNode::ReadFrom(QVStream* stream) {
  QVAttributes::ReadFrom(stream);
  QVAttribute* found = FindAttribute(VXOPlugInNodeSelectedPresetAttribute::kKey);
  if (found == nullptr) return;
  RemoveAttribute(VXOPlugInNodeSelectedPresetAttribute::kKey, found);
  // Whatever the name said, only a selected-preset attribute carries a selection.
  if (auto* preset = dynamic_cast<VXOPlugInNodeSelectedPresetAttribute*>(found))
    if (fPlugIn != nullptr) fPlugIn->RememberCurrentPresetSelection(preset->fSelection);
  delete found;
}

// One counter serves all nodes, so no two stamps are equal. It is incremented before use: the
// first stamp is 1, and the 0 a node's field starts with matches no stamp given out.
void VXOPlugInNode::RestampWiring() {
  static uint64_t sLastStamp = 0;
  fWiringStamp = ++sLastStamp;
}

bool VXOPlugInNode::IsValidObject(const VXOPlugInNode* node) {
  return node != nullptr && LiveNodes().count(node) != 0;
}

// Takes except out of the count instead of searching the nodes. With A as the single owner,
// passing A gives 1 - 1 = 0 and false, while passing null leaves 1 and gives true.
bool VXOPlugInNode::IsPlugInOwned(const VXOPlugIn* plugin, const VXOPlugInNode* except) {
  if (plugin == nullptr) return false;
  auto it = OwnerCounts().find(plugin);
  int owners = it == OwnerCounts().end() ? 0 : it->second;
  // except is read only when it is alive.
  if (IsValidObject(except) && except->fPlugIn == plugin && !except->mIsUnderlyingNode) owners--;
  return owners > 0;
}

// The old pair is uncounted before the fields change, because CountOwner needs the plug-in and
// flag it was counted under. Turning a sole owner into an underlying node takes the count from 1
// to 0 and adds nothing back. A plug-in replaced here is not deleted.
void VXOPlugInNode::Own(VXOPlugIn* plugin, bool underlying) {
  CountOwner(fPlugIn, mIsUnderlyingNode, -1);
  fPlugIn = plugin;
  mIsUnderlyingNode = underlying;
  CountOwner(fPlugIn, mIsUnderlyingNode, +1);
}

VXOPlugInNode::VXOPlugInNode(VXOPlugIn* plugin, VXOPlugInGraphBase* graph, int32_t nodeNumber)
    : fGraph(graph), fPlugIn(plugin), fNodeNumber(nodeNumber) {
  LiveNodes().insert(this);
  // Stamped here as well, because ConfigureIO returns before its own stamp when there is no graph,
  // no plug-in or no pins.
  RestampWiring();
  CountOwner(fPlugIn, mIsUnderlyingNode, +1);
  if (plugin != nullptr) {
    char name[128];
    plugin->QueryPlugInName(name, sizeof name);
    dprintf_level(5, "VXOPlugInNode::VXOPlugInNode - %s [%p]", name, static_cast<void*>(plugin));
  }
  ConfigureIO();
}

VXOPlugInNode::~VXOPlugInNode() {
  mUnderlyingNode = nullptr;  // the hosting graph owns and removes it
  if (fPlugIn != nullptr) {
    char name[128];
    fPlugIn->QueryPlugInName(name, sizeof name);
    dprintf_level(5, "VXOPlugInNode::~VXOPlugInNode(%p) - %s [%p]\n", static_cast<void*>(this), name,
                  static_cast<void*>(fPlugIn));
  } else {
    dprintf_level(5, "VXOPlugInNode::~VXOPlugInNode - %s nn: %d\n", NodeTypeName(fNodeType), int(fNodeNumber));
  }
  // A node without plug-in leaves the graph alone, which is what ForgetPlugIn relies on.
  if (fPlugIn != nullptr && fGraph != nullptr) {
    for (int32_t i = 0; i < fNumInputs; ++i) fGraph->Disconnect(this, i);
    for (int32_t j = 0; j < fNumOutputs; ++j) {
      fGraph->DisconnectAllInputsFedByNode(this, j);
      fGraph->DeallocateSlot(fOutputSlots[size_t(j)], this);
    }
    // Needed while the plug-in still exists: connections posted to a locked graph carry its
    // pointer, and none may be delivered once it is deleted.
    for (int32_t i = 0; i < fNumInputs; ++i) fGraph->InvalidateInputConnection(fPlugIn, i);
  }
  ReleaseBufferLists();
  LiveNodes().erase(this);
  CountOwner(fPlugIn, mIsUnderlyingNode, -1);
  if (fPlugIn != nullptr && !mIsUnderlyingNode) fPlugIn->Delete();
}

// The pointers are nulled because ConfigureIO refills just one precision's pair, and the
// destructor releases both again.
void VXOPlugInNode::ReleaseBufferLists() {
  VXODeallocateBufferList(fInputList);
  VXODeallocateBufferList(fOutputList);
  VXODeallocateDoubleBufferList(fDoubleInputList);
  VXODeallocateDoubleBufferList(fDoubleOutputList);
  fInputList = fOutputList = nullptr;
  fDoubleInputList = fDoubleOutputList = nullptr;
}

int32_t VXOPlugInNode::Instantiate() {
  if (fGraph == nullptr || fPlugIn == nullptr) return kVXONoSuchPlugIn;
  const int32_t err = fGraph->DoInstantiation(fPlugIn->QueryPlugInType(), fPlugIn);
  if (err != kVXONoError) return err;
  // A macro node's plug-in runs in the hosting graph: it learns the slots of
  // the node at the end of the underlying chain, never the macro's own.
  VXOPlugInNode* runner = QueryBaseUnderlyingNode();
  if (!runner->TellsPlugInSlots()) return kVXONoError;
  for (int32_t i = 0; i < runner->fNumInputs; ++i) fPlugIn->ConnectNthInputTo(i, runner->fInputSlots[size_t(i)]);
  for (int32_t j = 0; j < runner->fNumOutputs; ++j) fPlugIn->ConnectNthOutputTo(j, runner->fOutputSlots[size_t(j)]);
  return kVXONoError;
}

int32_t VXOPlugInNode::Deinstantiate() {
  if (fPlugIn == nullptr) return kVXONoError;
  VXOPlugInProcessingHost* host = fPlugIn->QueryPlugInHost();
  return host != nullptr ? host->DeinstantiatePlugin(fPlugIn) : kVXONoError;
}

// Asks the plug-in for its count now, which can differ from the wired count until ConfigureIO
// runs. If a plug-in goes from 2 to 4 inputs, this returns 4 while QueryNthInputSlot(3) still
// returns -1.
int32_t VXOPlugInNode::QueryNumInputs() { return fPlugIn != nullptr ? fPlugIn->GetNumberOfInputs() : fNumInputs; }
int32_t VXOPlugInNode::QueryNumOutputs() { return fPlugIn != nullptr ? fPlugIn->GetNumberOfOutputs() : fNumOutputs; }

int32_t VXOPlugInNode::QueryNthOutputSlot(int32_t n) {
  return n >= 0 && n < fNumOutputs ? fOutputSlots[size_t(n)] : -1;
}
int32_t VXOPlugInNode::QueryNthInputSlot(int32_t n) { return n >= 0 && n < fNumInputs ? fInputSlots[size_t(n)] : -1; }

void VXOPlugInNode::SetNthInputSlot(int32_t input, int32_t slot) {
  if (input < 0 || input >= fNumInputs) return;
  fInputSlots[size_t(input)] = slot;
  // Stamped even when the plug-in is not told, because the table the graph reads has changed
  // either way.
  RestampWiring();
  if (!TellsPlugInSlots()) return;
  if (fGraph != nullptr && fGraph->QueryLocked())
    fGraph->PostInputConnection(fPlugIn, input, slot);
  else if (fPlugIn != nullptr)
    fPlugIn->ConnectNthInputTo(input, slot);
}

int32_t VXOPlugInNode::QueryNthOutputType(int32_t n) {
  if (fPlugIn != nullptr) return fPlugIn->GetNthOutputType(n);
  return n >= 0 && size_t(n) < fOutputSlotTypes.size() ? fOutputSlotTypes[size_t(n)] : 0;
}

int32_t VXOPlugInNode::QueryNthInputType(int32_t n) {
  if (fPlugIn != nullptr) return fPlugIn->GetNthInputType(n);
  return n >= 0 && size_t(n) < fInputSlotTypes.size() ? fInputSlotTypes[size_t(n)] : 0;
}

// When either count differs from the wired one, drops the whole wiring and builds it anew:
// connections are not carried over, and inputs start on the always-zero slot. Negative counts are
// taken as 0.
void VXOPlugInNode::ConfigureIO() {
  if (fGraph == nullptr || fPlugIn == nullptr) return;
  const int32_t zeroSlot = fGraph->QueryAlwaysZeroSlot();
  VXOPlugInType* type = fPlugIn->QueryPlugInType();
  const bool hostBased = type != nullptr && type->QueryIsHostBased();
  int32_t inputs = fPlugIn->GetNumberOfInputs();
  int32_t outputs = fPlugIn->GetNumberOfOutputs();
  if (inputs < 0) inputs = 0;
  if (outputs < 0) outputs = 0;
  if (inputs == fNumInputs && outputs == fNumOutputs) return;

  // The old pins are released while the counts and fOutputSlots still describe them; after the
  // assignments below their slots could no longer be found.
  for (int32_t i = 0; i < fNumInputs; ++i) fGraph->Disconnect(this, i);
  for (int32_t j = 0; j < fNumOutputs; ++j) {
    fGraph->DisconnectAllInputsFedByNode(this, j);
    fGraph->DeallocateSlot(fOutputSlots[size_t(j)], this);
  }
  fNumInputs = inputs;
  fNumOutputs = outputs;
  fInputSlots.assign(size_t(inputs), zeroSlot);
  fOutputSlots.assign(size_t(outputs), -1);
  const bool tell = TellsPlugInSlots();
  if (tell)
    for (int32_t i = 0; i < inputs; ++i) fPlugIn->ConnectNthInputTo(i, zeroSlot);
  for (int32_t j = 0; j < outputs; ++j) {
    fOutputSlots[size_t(j)] = fGraph->AllocateSlot(this, j);
    if (tell) fPlugIn->ConnectNthOutputTo(j, fOutputSlots[size_t(j)]);
  }
  RestampWiring();

  if (!hostBased) return;
  const int32_t frames = fGraph->QueryBlockSize();
  dprintf_level(5, " --- Host Based Plugin. Allocating Buffers:");
  ReleaseBufferLists();
  // One precision is allocated and the other pair stays null. The graph's single-precision run
  // skips a node whose lists are null, so a node set up for double precision does not run there.
  if (fPlugIn->QueryIsConfiguredForDoubleProcessing()) {
    dprintf_level(5, "        Using Double Precision Buffers [%d, %d]", int(frames), int(outputs));
    fDoubleOutputList = VXOAllocateDoubleBufferList(frames, outputs);
    fDoubleInputList = VXOAllocateEmptyDoubleBufferList(frames, inputs);
  } else {
    dprintf_level(5, "        Using Single Precision Buffers [%d, %d]", int(frames), int(outputs));
    fOutputList = VXOAllocateBufferList(frames, outputs);
    fInputList = VXOAllocateEmptyBufferList(frames, inputs);
  }
}

bool VXOPlugInNode::TellsPlugInSlots() const {
  // The slots of a macro with hosting graph mean nothing on the DSP.
  return fGraph == nullptr || fGraph->QueryHostingGraph() == nullptr;
}

// The links must not form a loop, or the walk does not end. For a macro node over A over B it
// returns B.
VXOPlugInNode* VXOPlugInNode::QueryBaseUnderlyingNode() {
  VXOPlugInNode* node = this;
  while (node->mUnderlyingNode != nullptr) node = node->mUnderlyingNode;
  return node;
}

bool VXOPlugInNode::QueryHasSidechainInput() {
  QuerySidechainInput();
  return mHasSidechain;
}

// Scans the inputs once and keeps the answer, -1 for none. With the side-chain type on inputs 2
// and 3, the break leaves 2. Types the plug-in changes after the scan are not seen.
int32_t VXOPlugInNode::QuerySidechainInput() {
  if (!mSidechainDetected) {
    mSidechainDetected = true;
    mSidechainInput = -1;
    mHasSidechain = false;
    const int32_t inputs = fPlugIn != nullptr ? fPlugIn->GetNumberOfInputs() : 0;
    for (int32_t i = 0; i < inputs; ++i) {
      if (fPlugIn->GetNthInputType(i) == kVXOIOSideChain) {
        mSidechainInput = i;
        mHasSidechain = true;
        break;
      }
    }
  }
  return mSidechainInput;
}

extern "C" VXOPlugInNode* VXOPlugInNode_Factory() { return new VXOPlugInNode(nullptr, nullptr, 0); }
