/*
 * Turns parameter values into 32-bit packet words, passes packets and meter reads to the
 * instance's processing host, and batches the updates of one DSP block. A setter writes its words
 * and calls Changed, which marks the block dirty inside a batch and otherwise calls AssertState.
 * AssertState is empty here, so words go out only where a subclass overrides it, for instance to
 * call SendBlock.
 */
#include "plugins/VXOBuiltInProxy.h"

#include <cmath>
#include <cstring>
#include <limits>

uint32_t VXOSingleWord(double value) {
  // Past the single range a finite value rounds as IEEE rounding does (to
  // the largest single within half a unit, else to an infinity), spelt out
  // so that no conversion is out of range.
  constexpr double kMax = double(std::numeric_limits<float>::max());
  // Singles just below 2^128 lie 2^104 apart, so half a unit is 2^103. The strict comparison below
  // sends an exact tie to infinity, as round-half-to-even does.
  const double kHalfUnit = std::ldexp(1.0, 103);
  float f;
  if (std::isfinite(value) && std::fabs(value) > kMax) {
    const float big = std::fabs(value) < kMax + kHalfUnit ? std::numeric_limits<float>::max()
                                                          : std::numeric_limits<float>::infinity();
    f = value > 0 ? big : -big;
  } else {
    f = float(value);
  }
  uint32_t word;
  std::memcpy(&word, &f, 4);
  return word;
}

float VXOWordSingle(uint32_t word) {
  float f;
  std::memcpy(&f, &word, 4);
  return f;
}

int32_t VXOTruncate(double value) {
  // NaN fails both range tests and would reach the cast, which is undefined for it. Otherwise -2.9
  // gives -2 and 3e9 gives 2147483647.
  if (std::isnan(value)) return 0;
  if (value >= 2147483647.0) return std::numeric_limits<int32_t>::max();
  if (value <= -2147483648.0) return std::numeric_limits<int32_t>::min();
  return int32_t(value);
}

double VXOdBToLinear(double dB) { return std::pow(10.0, dB / 20.0); }

int32_t VXOSendPlugInPacket(VXOPlugIn* plugin, const uint32_t* words, int32_t count) {
  VXOPlugInProcessingHost* host = plugin != nullptr ? plugin->QueryPlugInHost() : nullptr;
  if (host == nullptr) return kVXONoHostAvailable;
  return host->SendPacket(0, plugin, plugin->QueryInstanceData(), count, words);
}

int32_t VXOSendPlugInQuery(VXOPlugIn* plugin, uint32_t* words, int32_t count) {
  VXOPlugInProcessingHost* host = plugin != nullptr ? plugin->QueryPlugInHost() : nullptr;
  if (host == nullptr) return kVXONoHostAvailable;
  return host->SendQueryCommandPacket(0, plugin, plugin->QueryInstanceData(), count, words);
}

int32_t VXOReadPlugInMeters(VXOPlugIn* plugin, int32_t offset, int32_t count, uint32_t* buffer) {
  VXOPlugInProcessingHost* host = plugin != nullptr ? plugin->QueryPlugInHost() : nullptr;
  if (host == nullptr) return kVXONoHostAvailable;
  return host->QueryMeterData(plugin, plugin->QueryInstanceData(), offset, count, buffer);
}

VXOImplementationProxyBase::VXOImplementationProxyBase(VXOPlugIn* plugin, int32_t blockNumber, int32_t words)
    : fPlugIn(plugin), fWords(size_t(words > 1 ? words : 1), 0) {
  fWords[0] = uint32_t(blockNumber);
}

VXOImplementationProxyBase::~VXOImplementationProxyBase() = default;

void VXOImplementationProxyBase::AssertState() {}

void VXOImplementationProxyBase::FreezeUpdates() { fNesting++; }

void VXOImplementationProxyBase::FlushUpdates() {
  // Without this test a stray flush would take fNesting to -1, and Changed would then treat later
  // setters as batched.
  if (fNesting == 0) return;
  if (--fNesting == 0 && fDirty) {
    // Cleared before the call, so that a mark set during AssertState is not lost. Two freezes,
    // three setters and two flushes send once, when the count reaches 0.
    fDirty = false;
    AssertState();
  }
}

void VXOImplementationProxyBase::SetSampleRate(double rate) { fSampleRate = rate; }

void VXOImplementationProxyBase::Changed() {
  if (fNesting != 0)
    fDirty = true;
  else
    AssertState();
}

void VXOImplementationProxyBase::SendBlock() { VXOSendPlugInPacket(fPlugIn, fWords.data(), int32_t(fWords.size())); }
