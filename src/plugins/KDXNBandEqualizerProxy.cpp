/*
 * Keeps the parameters of a fixed number of bands and the overall settings for derived proxies. A
 * design is made in the caller's record and its coefficients remain there, so a derived class that
 * needs them has to take them from that record.
 */
#include "plugins/KDXNBandEqualizerProxy.h"

#include <cstddef>

KDXNBandEqualizerProxy::KDXNBandEqualizerProxy(long n)
    : fBandCount(n > 0 ? n : 0), fBands(new KDXFilterBand[std::size_t(fBandCount)]()) {
  for (long i = 0; i < fBandCount; i++) {
    fBands[i].na = 1;
    fBands[i].nb = 1;
    fBands[i].b0 = 1.0;
    fBands[i].a1 = 0.0;
  }
}

KDXNBandEqualizerProxy::~KDXNBandEqualizerProxy() { delete[] fBands; }

void KDXNBandEqualizerProxy::SetMasterGain(double gain) { fMasterGain = gain; }
void KDXNBandEqualizerProxy::SetBypass(int on) { fBypass = on; }
void KDXNBandEqualizerProxy::SetEnable(int on) { fEnable = on; }

void KDXNBandEqualizerProxy::SetNthBandFilterParameters(long n, KDXFilterBand& band, int design) {
  // Checked before the design, so an n out of range leaves the caller's band untouched too.
  if (n < 0 || n >= fBandCount) return;
  if (design != 0) KDXStandardComputeFilterCoefficents(band);
  KDXFilterBand& to = fBands[n];
  to.type = band.type;
  to.frequency = band.frequency;
  to.gain = band.gain;
  to.bandwidth = band.bandwidth;
  to.enable = band.enable;
}

KDXFilterBand* KDXNBandEqualizerProxy::QueryNthFilterParameters(long n) {
  return n >= 0 && n < fBandCount ? &fBands[n] : nullptr;
}

long KDXNBandEqualizerProxy::QueryNumberOfBands() { return fBandCount; }

void KDXNBandEqualizerProxy::Equalize(double*, double*) {}
