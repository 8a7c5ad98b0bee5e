/*
 * Turns delay and bypass changes into the single delay word of the DSP. Handlers store the new
 * value, then either flush at once or, while a batch is open, just mark what changed. The base
 * class computes the word but sends nothing; the derived class overrides the sending methods with
 * packets.
 */
#include "plugins/VXODelayLineProxy.h"

#include "plugins/VXOBuiltInPlugInType.h"

namespace {
constexpr uint32_t kDelayBlock = 0, kInputBlock = 1, kOutputBlock = 2;
}  // namespace

VXODelayLineProxy::VXODelayLineProxy(VXOPlugIn* plugin) : fPlugIn(plugin) {}
VXODelayLineProxy::~VXODelayLineProxy() = default;

void VXODelayLineProxy::SetSampleRate(const double& rate) { fSampleRate = rate; }
void VXODelayLineProxy::Initialize() {}
void VXODelayLineProxy::RefreshMeterData(int32_t, VXOMeterData*) {}
void VXODelayLineProxy::ConnectNthOutputTo(int32_t, int32_t) {}
void VXODelayLineProxy::ConnectNthInputTo(int32_t, int32_t) {}
void VXODelayLineProxy::SetDelay(double) {}
void VXODelayLineProxy::FlushFlags() {}

// In double, so that the largest delay a snapshot can bring still
// saturates instead of wrapping.
void VXODelayLineProxy::FlushDelay() { SetDelay(fBypass ? 1.0 : double(fDelay) + 1.0); }

void VXODelayLineProxy::HandleMasterBypass(double value) {
  // The delay itself is kept during bypass. With a delay of 10 the word goes from 11 to 1, and
  // back to 11 when bypass ends.
  fBypass = VXOIsOn(value);
  if (fNesting == 0)
    FlushDelay();
  else
    fChanged |= kVXOLongDelayChangedBypass;
}

void VXODelayLineProxy::HandleDelay(double samples) { HandleDelayTimeInSamples(samples); }

void VXODelayLineProxy::HandleDelayTimeInSeconds(double) {
  if (fNesting != 0) fChanged |= kVXOLongDelayChangedDelay;
}

void VXODelayLineProxy::HandleDelayTimeInSamples(double samples) {
  fDelay = VXOTruncate(samples);
  if (fNesting == 0)
    FlushDelay();
  else
    fChanged |= kVXOLongDelayChangedDelay;
}

void VXODelayLineProxy::FlushUpdates() {
  // Without this test an unpaired close would make the count negative, and the handlers would take
  // that for an open batch and stop sending.
  if (fNesting == 0) return;
  // Two opens, a delay of 10 and two closes give one packet, {0, 11}, at the second close.
  if (--fNesting == 0) {
    FlushDelay();
    FlushFlags();
    fChanged = 0;
  }
}

VXODelayLine065Proxy::VXODelayLine065Proxy(VXOPlugIn* plugin) : VXODelayLineProxy(plugin) {}
VXODelayLine065Proxy::~VXODelayLine065Proxy() = default;

void VXODelayLine065Proxy::RefreshMeterData(int32_t, VXOMeterData*) {}

void VXODelayLine065Proxy::ConnectNthOutputTo(int32_t n, int32_t slot) {
  const uint32_t words[3] = {kOutputBlock, uint32_t(n), uint32_t(slot)};
  VXOSendPlugInPacket(fPlugIn, words, 3);
}

void VXODelayLine065Proxy::ConnectNthInputTo(int32_t n, int32_t slot) {
  const uint32_t words[3] = {kInputBlock, uint32_t(n), uint32_t(slot)};
  VXOSendPlugInPacket(fPlugIn, words, 3);
}

void VXODelayLine065Proxy::SetDelay(double words) {
  const uint32_t packet[2] = {kDelayBlock, uint32_t(VXOTruncate(words))};
  VXOSendPlugInPacket(fPlugIn, packet, 2);
}
