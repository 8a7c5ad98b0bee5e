// How a strip joins its graph and its bus's DSP mixer: its source, the
// target bus and proxy (signing in and out, one mixer input a channel),
// width changes, and the slot chain's graph. The direct outputs and the
// recording returns they feed are the strip routing's and not here yet.
#include <algorithm>

#include "hosting/VXOPlugInProcessingHost.h"
#include "model/VXOAbstractChannelStrip.h"
#include "model/VXOMixerModelSeam.h"
#include "model/VXOMixerProxy.h"
#include "model/VXOSlotManager.h"

namespace {
VXOPlugInGraphBase::NodeSourceTuple EmptySource() { return VXOPlugInGraphBase::NodeSourceTuple(nullptr, -1); }
VXOPlugInGraphBase::NodeDestinationTuple EmptyDestination() {
  return VXOPlugInGraphBase::NodeDestinationTuple(nullptr, -1);
}
}  // namespace

// ---- source

void VXOAbstractChannelStrip::SetSource(const VXOChannelRef& source) {
  if (source == mChannelRef[0]) return;
  source.QueryUserName(mStripName, -1);
  if (mInserts != nullptr) mInserts->SetName(mStripName);
  mChannelRef[0] = source;
  // The bus signs the strip in again when it maps its strips.
  SignOutOfMixerProxy();
  SetStripWidth(source.QueryRefWidth());
  // Only the first channel's settings: a group takes them for all.
  if (source.QueryBox() != nullptr && !(source.mType == VXOChannelRef::kBoxChannels && source.mIndex > 7)) {
    RefereshInputPathFromModel();
    RefereshPreampGainFromModel();
    RefereshPhantomFromModel();
  }
}

bool VXOAbstractChannelStrip::QueryIsSourcedByBus(VXOMixerBus* bus) const {
  const size_t n = std::min(mChannelRef.size(), size_t(mStripWidth));
  for (size_t i = 0; i < n; i++)
    if (mChannelRef[i].QueryBus() == bus && bus != nullptr) return true;
  return false;
}

bool VXOAbstractChannelStrip::QueryDoesStripHaveSource(const VXOChannelRef* source) const {
  return source != nullptr && mChannelRef[0] == *source;
}

VXOAbstractChannelStrip::NodeSourceTuple VXOAbstractChannelStrip::QueryMixerChannelSource(long channel) const {
  return mChannelRef[0].QueryGraphSource(SInt32(channel));
}

VXOAbstractChannelStrip::NodeSourceTuple VXOAbstractChannelStrip::QuerySlotOutputSource(long slot,
                                                                                        long channel) const {
  if (mInserts == nullptr) return EmptySource();
  return mInserts->FindChannelSlotSource(channel, slot);
}

VXOPlugInGraphBase* VXOAbstractChannelStrip::QueryOwningGraph() const {
  return QueryIsValid(this) && mInserts != nullptr ? mInserts->QueryOwningGraph() : nullptr;
}

void VXOAbstractChannelStrip::SetAutoInput(long channel) {
  if (mInserts == nullptr) return;
  auto* input = new VXOChannelRef(mChannelRef[0]);
  input->mIndex = mChannelRef[0].mIndex + SInt32(channel);
  input->mWidth = 1;
  mInserts->SetNthAutoInputToStrip(channel, input);
}

void VXOAbstractChannelStrip::ReconnectToGraph() {
  if (mInserts == nullptr) return;
  for (long c = 0; c < mStripWidth; c++) SetAutoInput(c);
  VXOPlugInProcessingHost* host = mChannelRef[0].QueryHost();
  if (host == nullptr || host->QueryGraph() != nullptr) mInserts->SetOwningGraph(host ? host->QueryGraph() : nullptr);
  RefreshOutputRouting();
}

void VXOAbstractChannelStrip::RefreshSlotConnections() {
  RefreshStripWidth();
  if (mInserts == nullptr) return;
  VXOGraphChangeBatch batch(mInserts->QueryOwningGraph());
  mInserts->ConnectSlot(0);
  mInserts->ConnectSlot(mInserts->QueryNumSlots() - 1);
  RefreshOutputRouting();
}

void VXOAbstractChannelStrip::AssignBusToNthOutputPath(long path, long k) {
  if (k == 0 || k == 1) mAssignedOutputPath[k] = SInt32(path);
}

// ---- bus and proxy

void VXOAbstractChannelStrip::SetTargetBus(VXOMixerBus* bus) {
  if (bus == mTargetBus) return;
  mTargetBus = bus;
  SignOutOfMixerProxy();
}

void VXOAbstractChannelStrip::SetTargetMixerProxy(VXOMixerProxy* proxy) {
  if (proxy == mTargetMixerProxy) return;
  if (mTargetMixerProxy != nullptr) SignOutOfMixerProxy();
  mTargetMixerProxy = proxy;
  SignInToMixerProxy();
}

void VXOAbstractChannelStrip::SignInChannel(long c) {
  VXOMixerProxy* proxy = mTargetMixerProxy;
  SetAutoInput(c);
  // -1 when all 48 inputs are taken: the channel stays silent.
  const long input = proxy->AllocateInput();
  mMixerInputs[c] = SInt32(input);
  if (input != -1) proxy->Connect(QueryMixerChannelSource(c), input);
  if (mInserts != nullptr) mInserts->SetNthOutputFromStrip(c, proxy->QueryMixerInputPin(input));
}

void VXOAbstractChannelStrip::SignOutChannel(long c) {
  VXOMixerProxy* proxy = mTargetMixerProxy;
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
  if (mInserts != nullptr) mInserts->SetOwningGraph(proxy->QueryOwningGraph());
  RefreshOutputRouting();
  // The new inputs receive the strip's current gains.
  DoUpdateMixerCrossPoints();
}

void VXOAbstractChannelStrip::SignOutOfMixerProxy() {
  if (mTargetMixerProxy == nullptr) return;
  for (long c = 0; c < mStripWidth; c++) SignOutChannel(c);
  mTargetMixerProxy = nullptr;
}

// ---- width

void VXOAbstractChannelStrip::RefreshStripWidth() { SetStripWidth(mChannelRef[0].QueryRefWidth()); }

void VXOAbstractChannelStrip::SetStripWidth(long width) {
  if (width < 1 || width > kMaxWidth || width == mStripWidth) return;
  PartialSignInOut(width);
  SetDirectRoutesWidth(width);
  if (mInserts != nullptr) mInserts->SetChannelWidth(width);
  mStripWidth = SInt32(width);
  mStripMeters.resize(size_t(width));
  mChannelRef.resize(size_t(width));
}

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
