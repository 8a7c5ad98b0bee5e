// The emulated box's FCP command handlers (the table is Box::FindCommand).
// A frame whose arguments do not fit its code changes nothing: FCP frames
// are not answered, so the box can only ignore it (and counts it).
#include <algorithm>

#include "sim/box/Box.h"

namespace vxo::sim {
namespace {

// The precise measured-rate count the box reports at a rate: 1.536e10 /
// rate; the coarse counter the driver reads: 6.25e7 / rate.
uint32_t SamplePeriodFor(uint32_t hz) { return uint32_t(1.536e10 / hz + 0.5); }
uint32_t RateCounterFor(uint32_t hz) { return uint32_t(6.25e7 / hz + 0.5); }

uint32_t Masked(uint32_t old, uint32_t bits, uint32_t mask) { return (old & mask) | bits; }

}  // namespace

// Arguments of exactly n words, else the frame is rejected.
#define VXO_SIM_ARGS(n)                          \
  const std::vector<uint32_t> a = frame.Arguments(); \
  if (a.size() != (n)) {                         \
    ++fControl.rejectedFrames;                   \
    return;                                      \
  }

// The flash and persistence frames as the control record keeps them; the
// flash model itself (BoxFlash) carries them out.
void Box::RecordFlashFrame(const FcpFrame& frame) {
  const std::vector<uint32_t> a = frame.Arguments();
  switch (frame.Code()) {
    case kFCPEraseStateFiles:
    case kFCPEraseFlash:
      if (a.size() == 2) fControl.flashOperations.push_back({frame.Code(), a[0], a[1], 0});
      else ++fControl.rejectedFrames;
      break;
    case kFCPProgramPackage:
    case kFCPWriteFlashLocation:
      if (a.size() == 3) fControl.flashOperations.push_back({frame.Code(), a[0], a[1], a[2]});
      else ++fControl.rejectedFrames;
      break;
    case kFCPPersistent:
      // One word: save the snapshot slot; two: argument, then subcommand.
      if (a.size() == 1) fControl.persistentRequests.push_back({0, a[0]});
      else if (a.size() == 2) fControl.persistentRequests.push_back({a[1], a[0]});
      else ++fControl.rejectedFrames;
      break;
    default:
      break;
  }
}

void Box::HandleSampleRate(const FcpFrame& frame) {
  VXO_SIM_ARGS(1);
  if (a[0] >= kRateCodes) {
    ++fControl.rejectedFrames;
    return;
  }
  fControl.rateCode = a[0];
  UpdateRateCounters();
}

void Box::HandleTalkChannel(const FcpFrame& frame) {
  VXO_SIM_ARGS(2);
  if (a[0] >= kIsochChannelCount) {
    ++fControl.rejectedFrames;
    return;
  }
  fStream->SetTalkChannel(a[0]);
}

void Box::HandleListenChannel(const FcpFrame& frame) {
  VXO_SIM_ARGS(2);
  if (a[0] >= kIsochChannelCount) {
    ++fControl.rejectedFrames;
    return;
  }
  fStream->SetListenChannel(a[0]);
}

void Box::UpdateRateCounters() {
  const bool external = fControl.clockSource != 0 && fExternalRate != 0;
  const uint32_t hz = external ? fExternalRate : kRatesHz[fControl.rateCode];
  fMemory.Poke(quad::kSamplePeriod, SamplePeriodFor(hz));
  if (fStream) fStream->SetRate(hz);
  fMemory.Poke(quad::kRateCounter, RateCounterFor(hz));
}

void Box::SetExternalClockRate(uint32_t hz) {
  std::lock_guard<std::mutex> lock(fMutex);
  fExternalRate = hz;
  UpdateRateCounters();
}

void Box::SetTone(uint32_t channel, float hz, float amplitude) {
  if (channel >= block::kToneChannels) return;
  std::lock_guard<std::mutex> lock(fMutex);
  PokeTone(fMemory, channel, hz, amplitude);
  fStream->SetTone(channel, hz, amplitude);
}

void Box::HandleIOGains(const FcpFrame& frame) {
  const std::vector<uint32_t> a = frame.Arguments();
  const size_t expected = fType == kBoxTypeTRV8 ? 8 : 6;
  if (a.size() != expected) {
    ++fControl.rejectedFrames;
    return;
  }
  fControl.ioGains = a;
}

void Box::HandleAudioFlags(const FcpFrame& frame) {
  VXO_SIM_ARGS(2);
  fControl.audioFlags = Masked(fControl.audioFlags, a[0], a[1]);
}

void Box::HandlePowerMode(const FcpFrame& frame) {
  VXO_SIM_ARGS(1);
  fControl.powerMode = a[0];
}

void Box::HandleMiscCR(const FcpFrame& frame) {
  VXO_SIM_ARGS(2);
  fControl.miscCR = Masked(fControl.miscCR, a[0], a[1]);
}

void Box::HandleMixerTable(const FcpFrame& frame) {
  const std::vector<uint32_t> a = frame.Arguments();
  // The tuple count must match the frame: a box takes no more than it was given.
  if (a.empty() || a[0] > kMaxMixerTuples || a.size() != 1 + 2 * size_t(a[0])) {
    ++fControl.rejectedFrames;
    return;
  }
  for (uint32_t i = 0; i < a[0]; ++i) fControl.crosspoints[a[1 + 2 * i]] = a[2 + 2 * i];
}

void Box::HandleRouterTable(const FcpFrame& frame) {
  VXO_SIM_ARGS(2);
  if (a[0] >= kRouterOutputs) {
    ++fControl.rejectedFrames;
    return;
  }
  fControl.router[a[0]] = a[1];
}

void Box::HandleClockSource(const FcpFrame& frame) {
  VXO_SIM_ARGS(1);
  fControl.clockSource = a[0];
  fMemory.Poke(quad::kCurrentClockSource, a[0]);
  UpdateRateCounters();
}

void Box::HandleMeterEnable(const FcpFrame& frame) {
  VXO_SIM_ARGS(1);
  fControl.meterEnable = a[0];
}

void Box::HandlePlugInParameters(const FcpFrame& frame) {
  const std::vector<uint32_t> a = frame.Arguments();
  if (a.size() < 2) {
    ++fControl.rejectedFrames;
    return;
  }
  fControl.parameterPackets.push_back({a[0], a[1], std::vector<uint32_t>(a.begin() + 2, a.end())});
}


void Box::HandleDIOMode(const FcpFrame& frame) {
  VXO_SIM_ARGS(1);
  fControl.dioMode = a[0];
}

void Box::HandleAudioFlags7k(const FcpFrame& frame) {
  VXO_SIM_ARGS(2);
  fControl.audioFlags7k = Masked(fControl.audioFlags7k, a[0], a[1]);
}

void Box::HandleSPDIFOptoOut(const FcpFrame& frame) {
  VXO_SIM_ARGS(1);
  fControl.spdifOptoOut = a[0];
}

void Box::HandleSPDIFOptoIn(const FcpFrame& frame) {
  VXO_SIM_ARGS(1);
  fControl.spdifOptoIn = a[0];
}

void Box::HandleSPI(const FcpFrame& frame) {
  const std::vector<uint32_t> a = frame.Arguments();
  if (a.empty()) {
    ++fControl.rejectedFrames;
    return;
  }
  fControl.spiPackets.push_back(a);
}

#undef VXO_SIM_ARGS

BoxControl Box::Control() const {
  std::lock_guard<std::mutex> lock(fMutex);
  return fControl;
}

}  // namespace vxo::sim
