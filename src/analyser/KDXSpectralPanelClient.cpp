/*
 * Buffers the spectra of the channels set in the mask and hands the panel its one or two channels.
 * ProcessData fills consecutive slots in channel order, and BufferOf relies on that order in the
 * map when it turns a channel into an index. Without a buffer for channel 1 the panel gets
 * nothing.
 */
#include "analyser/KDXSpectralPanelClient.h"

#include <algorithm>
#include <bit>
#include <cstring>

void KDXSpectralTransformation::ProcessData(float** data, long count, long, float) {
  if (count < 0) return;
  if (count != fBufferLength) {
    // Every buffer and map made anew at the spectra's length.
    fBufferLength = count;
    const unsigned long mask = fMask;
    // UpdateInternals gets the old mask while fMask holds its complement, so the two differ in
    // every bit.
    fMask = ~mask;
    UpdateInternals(mask);
  }
  long k = 0;
  for (long c = 0; c < fChannelCount && k < fNumber; c++) {
    if (((fMask >> c) & 1u) == 0) continue;
    float* to = fStorage[k++];
    if (data != nullptr && data[c] != nullptr)
      std::memcpy(to, data[c], size_t(count) * sizeof(float));
    else
      std::fill(to, to + count, 0.0f);
  }
}

// With mask 1011 in binary, channel 4 has two set bits below its own and takes map entry 2.
float* KDXSpectralPanelClient::BufferOf(long channel) const {
  if (channel < 1 || channel > 32 || ((fMask >> (channel - 1)) & 1u) == 0) return nullptr;
  // Map entries go in channel order.
  const long index = std::popcount(fMask & ((1ul << (channel - 1)) - 1));
  return index < fMapCount && fBufferMap != nullptr ? fBufferMap[index] : nullptr;
}

void KDXSpectralPanelClient::ComputeData() {
  if (fPanel == nullptr || fMapLength < 2) return;
  float* spectra[2] = {BufferOf(fPanel->QueryChannel1()), BufferOf(fPanel->QueryChannel2())};
  if (spectra[0] == nullptr) return;
  fPanel->AccumulateSpectra(spectra, spectra[1] != nullptr ? 2 : 1, fMapLength);
}

void KDXSpectralPanelClient::DrawData(int) {
  if (fPanel != nullptr && fPanel->QueryRack() != nullptr) fPanel->QueryRack()->DrawPanelLive(fPanel);
}
