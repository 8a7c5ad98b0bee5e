// How a strip joins its graph and its bus's DSP mixer: its source, the
// target bus and proxy (signing in and out, one mixer input a channel),
// width changes, the slot chain's graph, the two direct outputs with their
// mults, the names of the output groups a strip can go to, and the record
// enable of the recording returns the direct outputs feed.
#include <algorithm>
#include <cmath>

#include "framework/KDXDebug.h"
#include "framework/KDXUndoManager.h"
#include "hosting/VXOGraphSourceNameRef.h"
#include "hosting/VXOPlugInProcessingHost.h"
#include "model/KDXSetStripSourceCommand.h"
#include "model/VXOAbstractChannelStrip.h"
#include "model/VXOChannelStripChannelRefNotifier.h"
#include "model/VXOMixerModelSeam.h"
#include "model/VXOMixerProxy.h"
#include "model/VXOSlotManager.h"
#include "model/VXOSystemModel.h"

namespace {
// A null node with index -1 stands for no source; the slot queries return it when the strip has no
// insert chain.
VXOPlugInGraphBase::NodeSourceTuple EmptySource() { return VXOPlugInGraphBase::NodeSourceTuple(nullptr, -1); }
// The same pair on the destination side. SignOutChannel hands it to the insert chain to clear a
// channel's output.
VXOPlugInGraphBase::NodeDestinationTuple EmptyDestination() {
  return VXOPlugInGraphBase::NodeDestinationTuple(nullptr, -1);
}
// A static output is addressed as an input of the graph's output pseudo node, so output 5 is the
// pair (pseudo node, 5).
VXOPlugInGraphBase::NodeDestinationTuple StaticOutput(long n) {
  return VXOPlugInGraphBase::NodeDestinationTuple(kVXOPlugInNodeOutputPseudoNode, int32_t(n));
}

// Takes the command over: it goes to the undo manager, or is deleted here when there is none.
// Callers build the command before they change the strip, while the old state is still there to
// read.
void Record(KDXCommand* command) {
  if (KDXUndoManager* undo = QueryMixerUndoManager())
    undo->AddUndoCommand(command);
  else
    delete command;
}

// Direct output 0 taps the last slot (after every insert), 1 slot 3 (after
// the character chain, before the user inserts).
long TapSlot(const VXOSlotManager* slots, long k) { return k == 0 ? slots->QueryNumSlots() - 1 : 3; }
}  // namespace

// ---- source

void VXOAbstractChannelStrip::SetSource(const VXOChannelRef& source) {
  // An archived box reference can claim any width; the strip has room for
  // eight channels.
  const SInt32 width = source.QueryRefWidth();
  // Tested before anything is touched, so a refused source leaves the strip, its undo history and
  // its old source as they were.
  if (width > kMaxWidth) {
    dprintf_level(0, "VXOAbstractChannelStrip[%p]: a source of %d channels is more than a strip can take; refused\n",
                  static_cast<void*>(this), int(width));
    return;
  }
  // Setting the same source again records no undo step and keeps the present notifier and proxy.
  if (source == mChannelRef[0]) return;
  Record(new KDXSetStripSourceCommand(this));
  VXOPlugInProcessingHost* host = source.QueryHost();
  // Must come before mChannelRef[0] changes: without a proxy, QueryOutputGraph finds the graph
  // through the old source's host, and the new source has none to offer.
  if (host == nullptr) DisconnectDirectRoutes();
  // The notifier was made for the old reference. The pointer is cleared because the return for a
  // source without a box leaves the strip with no notifier.
  delete mSourceNotifier;
  mSourceNotifier = nullptr;
  source.QueryUserName(mStripName, -1);
  if (mInserts != nullptr) mInserts->SetName(mStripName);
  mChannelRef[0] = source;
  // The bus signs the strip in again when it maps its strips.
  SignOutOfMixerProxy();
  // A source without a host takes the chain out of its graph. A host that has no graph yet leaves
  // the chain where it is.
  if (mInserts != nullptr) {
    if (host == nullptr)
      mInserts->SetOwningGraph(nullptr);
    else if (host->QueryGraph() != nullptr)
      mInserts->SetOwningGraph(host->QueryGraph());
  }
  // The strip is signed out by now, so only the direct outputs, the chain and the strip's own
  // arrays change size. A width below 1 is ignored there and the old width stays.
  SetStripWidth(width);
  // Needed even when the width has not changed, because each channel's input still refers to the
  // old source.
  for (long c = 0; c < mStripWidth; c++) SetAutoInput(c);
  if (mChannelRef[0].QueryBox() == nullptr) return;
  // Only the first eight inputs have a preamp to follow.
  if (!(mChannelRef[0].mType == VXOChannelRef::kBoxChannels && mChannelRef[0].mIndex > 7)) {
    RefereshInputPathFromModel();
    RefereshPreampGainFromModel();
    RefereshPhantomFromModel();
    if (width > 1) {
      // Every channel of the group takes the first channel's settings.
      const bool force = mForceUpdate;
      // The setters below are given values the strip already holds, so the force flag is raised
      // around them and then put back to what it was, not simply cleared.
      mForceUpdate = true;
      SetInputPath(mParameters[kInputPath]);
      SetInputGain(mParameters[kInputGain]);
      SetPhantomPower(mParameters[kPhantomPower]);
      mForceUpdate = force;
    }
  }
  mSourceNotifier = new VXOChannelStripChannelRefNotifier(mChannelRef[0], this);
}

// The smaller of the two sizes bounds the search, so it stays inside mChannelRef even if that
// differs from the strip width. A null bus never matches.
bool VXOAbstractChannelStrip::QueryIsSourcedByBus(VXOMixerBus* bus) const {
  const size_t n = std::min(mChannelRef.size(), size_t(mStripWidth));
  for (size_t i = 0; i < n; i++)
    if (mChannelRef[i].QueryBus() == bus && bus != nullptr) return true;
  return false;
}

bool VXOAbstractChannelStrip::QueryDoesStripHaveSource(const VXOChannelRef* source) const {
  return source != nullptr && mChannelRef[0] == *source;
}

// Every channel is looked up through the first reference, with the channel as an offset into it;
// the other entries of mChannelRef are not used.
VXOAbstractChannelStrip::NodeSourceTuple VXOAbstractChannelStrip::QueryMixerChannelSource(long channel) const {
  return mChannelRef[0].QueryGraphSource(SInt32(channel));
}

// Callers pass slot then channel, while the slot manager takes channel then slot, so the arguments
// swap places here.
VXOAbstractChannelStrip::NodeSourceTuple VXOAbstractChannelStrip::QuerySlotOutputSource(long slot,
                                                                                        long channel) const {
  if (mInserts == nullptr) return EmptySource();
  return mInserts->FindChannelSlotSource(channel, slot);
}

VXOAbstractChannelStrip::NodeSourceTuple VXOAbstractChannelStrip::QueryNthSourceFromSlots(long n) const {
  if (mInserts == nullptr) return EmptySource();
  return mInserts->QueryNthSourceFromSlots(n);
}

VXOPlugInGraphBase* VXOAbstractChannelStrip::QueryOwningGraph() const {
  return QueryIsValid(this) && mInserts != nullptr ? mInserts->QueryOwningGraph() : nullptr;
}

// A strip with no graph, or whose graph has no host, counts as online; only an existing host can
// say otherwise.
bool VXOAbstractChannelStrip::QueryIsOnline() const {
  VXOPlugInGraphBase* graph = QueryOwningGraph();
  VXOPlugInProcessingHost* host = graph != nullptr ? graph->QueryPlugInProcessingHost() : nullptr;
  return host == nullptr || host->QueryIsOnline();
}

// Gives the chain a one-channel copy of the source for this channel. With a source at index 4 and
// width 2, channel 1 gets index 5 and width 1. The new reference is handed to the slot manager and
// not kept here.
void VXOAbstractChannelStrip::SetAutoInput(long channel) {
  if (mInserts == nullptr) return;
  auto* input = new VXOChannelRef(mChannelRef[0]);
  input->mIndex = mChannelRef[0].mIndex + SInt32(channel);
  input->mWidth = 1;
  mInserts->SetNthAutoInputToStrip(channel, input);
}

// Renews the inputs first, then the graph, then the direct outputs, which need the chain to be in
// its graph. The mixer uses this for strips without a target bus, which no bus signs in.
void VXOAbstractChannelStrip::ReconnectToGraph() {
  if (mInserts == nullptr) return;
  for (long c = 0; c < mStripWidth; c++) SetAutoInput(c);
  VXOPlugInProcessingHost* host = mChannelRef[0].QueryHost();
  // A host without a graph keeps the slots where they are.
  if (host == nullptr || host->QueryGraph() != nullptr) mInserts->SetOwningGraph(host ? host->QueryGraph() : nullptr);
  RefreshOutputRouting();
}

// The width is read again first, since the connections below depend on it. A strip that has a bus
// but no proxy asks the bus to map its strips before the first and last slots are reconnected.
void VXOAbstractChannelStrip::RefreshSlotConnections() {
  RefreshStripWidth();
  if (mTargetMixerProxy == nullptr && mTargetBus != nullptr) mTargetBus->UpdateModelMapping();
  if (mInserts == nullptr) return;
  VXOGraphChangeBatch batch(mInserts->QueryOwningGraph());
  mInserts->ConnectSlot(0);
  mInserts->ConnectSlot(mInserts->QueryNumSlots() - 1);
  RefreshOutputRouting();
}

// ---- bus and proxy

void VXOAbstractChannelStrip::SetTargetBus(VXOMixerBus* bus) {
  // Only names the bus and leaves the old proxy. The new proxy arrives later through
  // SetTargetMixerProxy, so until then the strip holds no mixer inputs.
  if (bus == mTargetBus) return;
  Record(new KDXSetStripTargetCommand(this, mTargetBus));
  mTargetBus = bus;
  SignOutOfMixerProxy();
}

void VXOAbstractChannelStrip::SetTargetMixerProxy(VXOMixerProxy* proxy) {
  if (proxy == mTargetMixerProxy) return;
  // The old inputs must go back while mTargetMixerProxy still points at the proxy that gave them
  // out. A null proxy ends here as a plain sign-out, because signing in then does nothing.
  if (mTargetMixerProxy != nullptr) SignOutOfMixerProxy();
  mTargetMixerProxy = proxy;
  SignInToMixerProxy();
}

// Needs a proxy; both callers test for one first.
void VXOAbstractChannelStrip::SignInChannel(long c) {
  VXOMixerProxy* proxy = mTargetMixerProxy;
  SetAutoInput(c);
  // -1 when all 48 inputs are taken: the channel stays silent.
  const long input = proxy->AllocateInput();
  mMixerInputs[c] = SInt32(input);
  // The source is wired straight to the mixer input, and then the chain is told that this pin is
  // its output. A strip without inserts stays on the direct connection.
  if (input != -1) proxy->Connect(QueryMixerChannelSource(c), input);
  if (mInserts != nullptr) mInserts->SetNthOutputFromStrip(c, proxy->QueryMixerInputPin(input));
}

void VXOAbstractChannelStrip::SignOutChannel(long c) {
  VXOMixerProxy* proxy = mTargetMixerProxy;
  // An entry of -1 means the channel holds no input, so signing out twice does not give an input
  // back twice.
  if (mMixerInputs[c] != -1) {
    proxy->DeallocateInput(mMixerInputs[c]);
    proxy->Disconnect(mMixerInputs[c]);
    mMixerInputs[c] = -1;
  }
  if (mInserts != nullptr) mInserts->SetNthOutputFromStrip(c, EmptyDestination());
}

void VXOAbstractChannelStrip::SignInToMixerProxy() {
  VXOMixerProxy* proxy = mTargetMixerProxy;
  if (proxy == nullptr) return;
  for (long c = 0; c < mStripWidth; c++) SignInChannel(c);
  // The chain has to be in the proxy's graph before RefreshOutputRouting connects its slots to
  // that graph's outputs.
  if (mInserts != nullptr) mInserts->SetOwningGraph(proxy->QueryOwningGraph());
  RefreshOutputRouting();
  // The new inputs receive the strip's current gains.
  DoUpdateMixerCrossPoints();
}

void VXOAbstractChannelStrip::SignOutOfMixerProxy() {
  if (mTargetMixerProxy == nullptr) return;
  for (long c = 0; c < mStripWidth; c++) SignOutChannel(c);
  // Cleared last, because SignOutChannel reads it for every channel. The direct output assignments
  // stay, so a later sign-in can connect them again.
  mTargetMixerProxy = nullptr;
}

// ---- width

void VXOAbstractChannelStrip::RefreshStripWidth() {
  // A source read from an archive may claim more channels than a strip has.
  const SInt32 width = mChannelRef[0].QueryRefWidth();
  if (width > kMaxWidth) return;
  SetStripWidth(width);
}

// The two helpers called first compare the new width with mStripWidth, so that field may change
// only after them. The width is at least 1, so resizing keeps the first reference, the strip's
// source.
void VXOAbstractChannelStrip::SetStripWidth(long width) {
  if (width < 1 || width > kMaxWidth || width == mStripWidth) return;
  PartialSignInOut(width);
  SetDirectRoutesWidth(width);
  if (mInserts != nullptr) mInserts->SetChannelWidth(width);
  mStripWidth = SInt32(width);
  mStripMeters.resize(size_t(width));
  mChannelRef.resize(size_t(width));
}

// Growing widens the chain before the new channels sign in; shrinking signs channels out while the
// chain still has them. Going from 2 to 4 signs in channels 2 and 3, and going from 4 to 2 signs
// the same two out.
void VXOAbstractChannelStrip::PartialSignInOut(long newWidth) {
  if (mTargetMixerProxy == nullptr) return;
  if (newWidth >= mStripWidth) {
    if (mInserts != nullptr) mInserts->SetChannelWidth(newWidth);
    for (long c = mStripWidth; c < newWidth; c++) SignInChannel(c);
  } else {
    for (long c = newWidth; c < mStripWidth; c++) SignOutChannel(c);
    if (mInserts != nullptr) mInserts->SetChannelWidth(newWidth);
  }
}

// Frees the outputs that a narrower strip no longer reaches: assigned at 10 and going from 4
// channels to 2, it disconnects 12 and 13. For a wider strip the range is empty and nothing
// happens.
void VXOAbstractChannelStrip::SetDirectRoutesWidth(long width) {
  VXOGraphChangeBatch batch(mInserts != nullptr ? mInserts->QueryOwningGraph() : nullptr);
  VXOPlugInGraphBase* graph = QueryOutputGraph();
  if (graph == nullptr) return;
  for (SInt32 p : mAssignedOutputPath)
    if (p != -1) DisconnectOutputs(graph, p, width, mStripWidth);
}

// ---- direct outputs

VXOPlugInGraphBase* VXOAbstractChannelStrip::QueryOutputGraph() const {
  // A signed-in strip uses its proxy's graph, even if its source belongs to another host.
  if (mTargetMixerProxy != nullptr) return mTargetMixerProxy->QueryOwningGraph();
  VXOPlugInProcessingHost* host = mChannelRef[0].QueryHost();
  return host != nullptr ? host->QueryGraph() : nullptr;
}

// Covers channels from up to but not including to, counted from output p. Record enable is turned
// off with the connection.
void VXOAbstractChannelStrip::DisconnectOutputs(VXOPlugInGraphBase* graph, long p, long from, long to) {
  for (long c = from; c < to; c++) {
    graph->Disconnect(StaticOutput(p + c));
    graph->SetRecordEnable(int32_t(p + c), false);
  }
}

// Only adds connections, from the tap slot to the assigned group and to each mult of that direct
// output. Whatever has to go must be disconnected by the caller beforehand.
void VXOAbstractChannelStrip::RefreshOutputRouting() {
  if (mInserts == nullptr) return;
  VXOGraphChangeBatch batch(mInserts->QueryOwningGraph());
  for (long k = 0; k < 2; k++) {
    const long tap = TapSlot(mInserts, k);
    if (mAssignedOutputPath[k] >= 0) {
      VXOSequentialOutputPath path(mAssignedOutputPath[k]);
      mInserts->ConnectSlotOutput(tap, path, k == 1);
    }
    for (SInt32 m : mMults[k]) {
      VXOSequentialOutputPath path(m);
      mInserts->ConnectSlotOutput(tap, path, k == 1);
    }
  }
}

void VXOAbstractChannelStrip::AssignBusToNthOutputPath(long path, long k) {
  if (k != 0 && k != 1) return;
  VXOPlugInGraphBase* graph = QueryOutputGraph();
  if (mAssignedOutputPath[k] == path) return;
  Record(new KDXSetStripDirectOutCommand(this, k));
  VXOGraphChangeBatch batch(mInserts != nullptr ? mInserts->QueryOwningGraph() : nullptr);
  const SInt32 old = mAssignedOutputPath[k];
  // The old group goes before the new one is connected, since the two may overlap. With two
  // channels moving from 4 to 5, outputs 4 and 5 are freed, then 5 and 6 connected; the other
  // order would cut 5 again.
  if (old != -1 && graph != nullptr) DisconnectOutputs(graph, old, 0, mStripWidth);
  mAssignedOutputPath[k] = SInt32(path);
  RefreshOutputRouting();
}

void VXOAbstractChannelStrip::AutoAssignDirectOut(int k) {
  // Without a graph there is no output to pick, and the assignment stays as it is.
  if (VXOPlugInGraphBase* graph = QueryOutputGraph()) AssignBusToNthOutputPath(graph->QueryNextUnallocatedStaticOutput(), k);
}

// Cuts the connections but keeps mAssignedOutputPath, so RefreshOutputRouting can restore them
// once the strip has a graph again.
void VXOAbstractChannelStrip::DisconnectDirectRoutes() {
  VXOGraphChangeBatch batch(mInserts != nullptr ? mInserts->QueryOwningGraph() : nullptr);
  VXOPlugInGraphBase* graph = QueryOutputGraph();
  if (graph == nullptr) return;
  for (SInt32 p : mAssignedOutputPath)
    if (p != -1) DisconnectOutputs(graph, p, 0, mStripWidth);
}

bool VXOAbstractChannelStrip::QueryIsMultedToOutputPath(long path, long k) const {
  if (k != 0 && k != 1) return false;
  // Matches only the first output of a mult group, and does not look at the main assignment.
  return mMults[k].count(SInt32(path)) != 0;
}

// Tells whether a group starting at path would collide with another user. With two channels, path
// 5 and direct output k already at 4, output 5 is its own and only 6 is checked. A k other than 0
// or 1 owns nothing, so any connected output in the range counts.
bool VXOAbstractChannelStrip::QueryOutputPathAssignedToSomethingElse(long path, long k) {
  VXOPlugInGraphBase* graph = QueryOutputGraph();
  if (graph == nullptr) return false;
  // The outputs of the range that direct output k already feeds are its own.
  std::vector<bool> own(size_t(mStripWidth), false);
  auto mark = [&](long first) {
    for (long o = first; o < first + mStripWidth; o++)
      if (o >= path && o < path + mStripWidth) own[size_t(o - path)] = true;
  };
  if (k == 0 || k == 1) {
    if (mAssignedOutputPath[k] != -1) mark(mAssignedOutputPath[k]);
    for (SInt32 m : mMults[k]) mark(m);
  }
  for (long c = 0; c < mStripWidth; c++)
    if (!own[size_t(c)] && graph->QueryIsStaticOutputConnected(int32_t(path + c))) return true;
  return false;
}

// Lists each output of both direct outputs and their mults. Two channels assigned at 4 with a mult
// at 8 give 4, 5, 8, 9. Overlapping groups list an output more than once, which its callers
// tolerate.
std::vector<long> VXOAbstractChannelStrip::CoveredOutputs() const {
  std::vector<long> outputs;
  auto group = [&](long first) {
    for (long c = 0; c < mStripWidth; c++) outputs.push_back(first + c);
  };
  for (long k = 0; k < 2; k++) {
    if (mAssignedOutputPath[k] != -1) group(mAssignedOutputPath[k]);
    for (SInt32 m : mMults[k]) group(m);
  }
  return outputs;
}

bool VXOAbstractChannelStrip::QueryIsRoutedToFireWire() {
  VXOPlugInGraphBase* graph = QueryOutputGraph();
  if (graph == nullptr) return false;
  for (long o : CoveredOutputs())
    if (graph->QueryIsFWOutput(int32_t(o))) return true;
  return false;
}

// ---- output group names

long VXOAbstractChannelStrip::QueryNumOutputPaths() {
  VXOPlugInGraphBase* graph = QueryOutputGraph();
  if (graph == nullptr) return 0;
  // A group may start at any output that leaves room for the whole strip, so groups overlap: 18
  // outputs and two channels give 17. Fewer outputs than channels give 0.
  return std::max(0L, long(graph->QueryNumStaticOutputs()) - mStripWidth + 1);
}

// A negative n, such as the -1 of an unassigned output, reads "-", and a strip without a graph
// reads "N/A". Otherwise the names of the group's outputs are joined, with a slash after each but
// the last.
void VXOAbstractChannelStrip::OutputPathName(long n, NameKind kind, KDXString& name) {
  if (n < 0) {
    name = "-";
    return;
  }
  VXOPlugInGraphBase* graph = QueryOutputGraph();
  if (graph == nullptr) {
    name = "N/A";
    return;
  }
  KDXString joined("");
  for (long c = 0; c < mStripWidth; c++) {
    const int32_t output = int32_t(n + c);
    KDXString one("");
    switch (kind) {
      case NameKind::kUser:
        one = graph->QueryNthStaticOutputName(output);
        break;
      case NameKind::kHardware:
        one = graph->QueryNthStaticOutputHWName(output);
        break;
      case NameKind::kSource:
        // An output that nothing feeds has no source reference and shows as "nc".
        if (VXOGraphSourceNameRef* ref = graph->QueryStaticOutputSourceNameRef(output))
          ref->QueryBaseName(one);
        else
          one = "nc";
        break;
    }
    KDXString::SuffixAppend(joined, one, nullptr);
    if (c + 1 < mStripWidth) joined += KDXString("/");
  }
  name = joined;
}

void VXOAbstractChannelStrip::QueryNthOutputPathName(long n, KDXString& name) { OutputPathName(n, NameKind::kUser, name); }

void VXOAbstractChannelStrip::QueryNthOutputPathHWName(long n, KDXString& name) {
  OutputPathName(n, NameKind::kHardware, name);
}

void VXOAbstractChannelStrip::QueryNthOutputPathSourceName(long n, KDXString& name) {
  OutputPathName(n, NameKind::kSource, name);
}

// ---- recording returns

void VXOAbstractChannelStrip::SetRecordEnableStateForAssignedTracks(bool on) {
  VXOPlugInGraphBase* graph = QueryOutputGraph();
  if (graph == nullptr) return;
  // Outputs that are not FireWire outputs are passed over, so a strip routed only to those changes
  // nothing here.
  for (long o : CoveredOutputs())
    if (graph->QueryIsFWOutput(int32_t(o))) graph->SetRecordEnable(int32_t(o), on);
}

// Returns 1 when all covered FireWire outputs are enabled, 0 when all are disabled and 2 when they
// differ. With no graph or no such output, the strip's stored parameter is the answer.
long VXOAbstractChannelStrip::QueryRecordEnableStateForAssignedTracks() {
  const long stored = long(std::trunc(mParameters[kRecordEnable]));
  VXOPlugInGraphBase* graph = QueryOutputGraph();
  if (graph == nullptr) return stored;
  bool enabled = false, disabled = false;
  for (long o : CoveredOutputs()) {
    if (!graph->QueryIsFWOutput(int32_t(o))) continue;
    (graph->QueryRecordEnable(int32_t(o)) ? enabled : disabled) = true;
    // Once both states have been seen, no further output can change the result.
    if (enabled && disabled) return 2;
  }
  if (enabled) return 1;
  if (disabled) return 0;
  return stored;
}
