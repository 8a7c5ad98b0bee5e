/*
 * Runs a bus's own strip: it feeds the slots from the outputs of the bus's mixer proxy and writes
 * one master gain across the bus. The gain is rewritten whenever the width, the proxy or the
 * crosspoints are refreshed. Changes to the width, the character type or an insert end by asking
 * the bus to route its outputs again. Signing in and ForgetMixerProxy are opposites: one fills the
 * slot inputs, the other empties them.
 */
#include "model/VXOMasterStrip.h"

#include <cmath>

#include "model/VXOMixerBus.h"
#include "model/VXOMixerProxy.h"
#include "model/VXOSlotManager.h"

VXOMasterStrip::VXOMasterStrip() : VXOAbstractChannelStrip(1, 0, 0, false) {}

VXOMasterStrip::VXOMasterStrip(VXOMixerBus* bus) : VXOAbstractChannelStrip(1, 0, 0, false) {
  StoreParameter(kFaderGain, 1.0);
  // Set before the width, because SetStripWidth asks for the target bus to refresh its routing. No
  // gain is written here, since there is no proxy yet.
  SetTargetBus(bus);
  if (bus == nullptr) return;
  VXOMasterStrip::SetStripWidth(bus->QueryWidth());
  KDXString name("");
  bus->QueryBusName(name);
  // Also the slot manager's name.
  SetName(name);
}

VXOMasterStrip* VXOMasterStrip_Factory() { return new VXOMasterStrip; }

void VXOMasterStrip::RefreshStripWidth() {
  if (VXOMixerBus* bus = QueryTargetBus()) SetStripWidth(bus->QueryWidth());
}

void VXOMasterStrip::PartialSignInOut(long newWidth) {
  if (QueryInserts() != nullptr) QueryInserts()->SetChannelWidth(newWidth);
}

void VXOMasterStrip::SetStripWidth(long width) {
  // A width out of range or unchanged does nothing, not even a gain rewrite.
  if (width < 1 || width > kMaxWidth || width == QueryStripWidth()) return;
  VXOGraphChangeBatch batch(QueryOwningGraph());
  // The base takes the new width before the slots' inputs are set for each of those channels.
  VXOAbstractChannelStrip::SetStripWidth(width);
  if (VXOMixerProxy* proxy = QueryTargetMixerProxy(); proxy != nullptr && QueryInserts() != nullptr)
    for (long c = 0; c < width; c++) QueryInserts()->SetNthInputToStrip(c, proxy->QueryMixerOutputPin(c));
  // The gain is written for the bus's width rather than this argument, so the bus updates its own
  // width before calling.
  DoSetFaderGain(QueryFaderGain());
  if (VXOMixerBus* bus = QueryTargetBus()) bus->RefreshOutputRouting();
}

// The slot inputs are emptied before the proxy is dropped, so no slot goes on taking its signal
// from it.
void VXOMasterStrip::ForgetMixerProxy() {
  if (QueryInserts() != nullptr)
    for (long c = 0; c < QueryStripWidth(); c++) QueryInserts()->SetNthInputToStrip(c, NodeSourceTuple(nullptr, -1));
  SetTargetMixerProxy(nullptr);
}

void VXOMasterStrip::SignInToMixerProxy() {
  VXOMixerProxy* proxy = QueryTargetMixerProxy();
  if (proxy == nullptr) return;
  if (QueryInserts() != nullptr) {
    for (long c = 0; c < QueryStripWidth(); c++) QueryInserts()->SetNthInputToStrip(c, proxy->QueryMixerOutputPin(c));
    QueryInserts()->SetOwningGraph(proxy->QueryOwningGraph());
  }
  // Sends the strip's current gain to the proxy just signed in to.
  DoSetFaderGain(QueryFaderGain());
}

void VXOMasterStrip::DoUpdateMixerCrossPoints() { DoSetFaderGain(QueryFaderGain()); }

void VXOMasterStrip::DoSetFaderGain(double value) {
  VXOMixerBus* bus = QueryTargetBus();
  VXOMixerProxy* proxy = QueryTargetMixerProxy();
  if (bus == nullptr || proxy == nullptr) return;
  // With a fader of 0.8, muting writes 0.0 and unmuting writes 0.8 again: the fader parameter
  // itself is not changed here.
  proxy->SetMasterForBus(0, bus->QueryWidth(), QueryMute() != 0.0 ? 0.0 : value);
}

void VXOMasterStrip::DoSetCharacterType(double value) {
  VXOAbstractChannelStrip::DoSetCharacterType(value);
  if (VXOMixerBus* bus = QueryTargetBus()) bus->RefreshOutputRouting();
}

void VXOMasterStrip::DoSetNthInsert(long, long) {
  // The bus takes its output from behind these slots, so a changed insert can mean a different
  // source.
  if (VXOMixerBus* bus = QueryTargetBus()) bus->RefreshOutputRouting();
}

void VXOMasterStrip::DoSetRecordEnable(double value) {
  VXOAbstractChannelStrip::DoSetRecordEnable(value);
  if (VXOMixerBus* bus = QueryTargetBus()) bus->SetRecordEnableStateForAssignedTracks(value != 0.0);
}

// Answers 0 for off, 1 for on and 2 for mixed.
long VXOMasterStrip::QueryRecordEnableStateForAssignedTracks() {
  const long r = VXOAbstractChannelStrip::QueryRecordEnableStateForAssignedTracks();
  if (r == 2) return 2;
  // The base's answer seeds the two flags. If it was 1 and one recording output of the bus is off,
  // both flags become true and the result is 2.
  bool enabled = r != 0, disabled = r == 0;
  VXOPlugInGraphBase* graph = QueryOutputGraph();
  if (graph == nullptr) return enabled ? 1 : 0;
  VXOMixerBus* bus = QueryTargetBus();
  // The bus's own outputs that are recording returns, strip-width groups
  // at the assigned path and at each mult.
  auto look = [&](long path) {
    // Stops as soon as both states have been seen, since nothing further can change the answer.
    for (long c = 0; c < QueryStripWidth() && !(enabled && disabled); c++) {
      const int32_t output = int32_t(path + c);
      if (graph->QueryIsFWOutput(output)) (graph->QueryRecordEnable(output) ? enabled : disabled) = true;
    }
  };
  if (bus != nullptr) {
    if (bus->QueryAssignedOutputPath() != -1) look(bus->QueryAssignedOutputPath());
    for (long p = 0; p < bus->QueryNumOutputPaths() && !(enabled && disabled); p++)
      if (bus->QueryIsMultedToOutputPath(p)) look(p);
  }
  if (enabled && disabled) return 2;
  if (enabled) return 1;
  if (disabled) return 0;
  return long(std::trunc(QueryParameter(kRecordEnable)));
}

void VXOMasterStrip::QuerySourceName(KDXString& name, long channel) {
  VXOMixerBus* bus = QueryTargetBus();
  if (bus == nullptr) return VXOAbstractChannelStrip::QuerySourceName(name, channel);
  bus->QueryBusName(name);
  // Only names of the bus's own format: a channel beyond it is invalid.
  const char* shortName =
      channel < bus->QueryWidth() ? VXOQueryBusShortChannelName(bus->QueryBusType(), channel) : nullptr;
  name += KDXString(" ");
  name += KDXString(shortName != nullptr ? shortName : "- Invalid");
}
