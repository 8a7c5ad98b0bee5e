/*
 * Slides each selected channel's history along by one block and turns it into a power spectrum.
 * Sink copies the newest block in, weights the samples with the shared window data, and runs a
 * half-length complex transform whose result is unpacked into the bins of the real signal. The
 * window data and work buffer in theData are shared, so their size is checked before each
 * transform.
 */
#include "analyser/KDXFourierSink.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <utility>

#include "analyser/KDXAudioInputOutputInterface.h"
#include "analyser/KDXRingBuffer.h"
#include "analyser/KDXWindowFunctions.h"

// Sorts the values into bit-reversed order, then combines them in passes of doubling length. With
// nn = 4 the sort swaps values 1 and 2 and leaves 0 and 3 alone.
void four1(float* data, unsigned long nn, int isign) {
  const unsigned long n = nn << 1;
  unsigned long j = 1;
  for (unsigned long i = 1; i < n; i += 2) {
    if (j > i) {
      std::swap(data[j], data[i]);
      std::swap(data[j + 1], data[i + 1]);
    }
    unsigned long m = nn;
    while (m >= 2 && j > m) {
      j -= m;
      m >>= 1;
    }
    j += m;
  }
  unsigned long mmax = 2;
  while (n > mmax) {
    const unsigned long istep = mmax << 1;
    const float theta = float(isign * 6.28318530717959) / float(mmax);
    float wtemp = std::sin(0.5f * theta);
    // wpr equals cos(theta) - 1, written through the half angle to keep its precision when theta
    // is small.
    const float wpr = -2.0f * wtemp * wtemp, wpi = std::sin(theta);
    float wr = 1.0f, wi = 0.0f;
    for (unsigned long m = 1; m < mmax; m += 2) {
      for (unsigned long i = m; i <= n; i += istep) {
        j = i + mmax;
        const float tempr = wr * data[j] - wi * data[j + 1];
        const float tempi = wr * data[j + 1] + wi * data[j];
        data[j] = data[i] - tempr;
        data[j + 1] = data[i + 1] - tempi;
        data[i] += tempr;
        data[i + 1] += tempi;
      }
      wtemp = wr;
      wr = wr * wpr - wi * wpi + wr;
      wi = wi * wpr + wtemp * wpi + wi;
    }
    mmax = istep;
  }
}

// Treats bins in mirrored pairs: for n = 8 the loop runs once, on bins 1 and 3, and bin 2 needs no
// change.
void KDXUnpackRealTransform(float* d, unsigned long n) {
  const float theta = float(M_PI) / float(n >> 1);
  float wtemp = std::sin(0.5f * theta);
  const float wpr = -2.0f * wtemp * wtemp, wpi = std::sin(theta);
  float wr = 1.0f + wpr, wi = wpi;
  for (unsigned long i = 2; i <= (n >> 2); i++) {
    const unsigned long i1 = i + i - 1, i2 = i1 + 1, i3 = n + 3 - i2, i4 = i3 + 1;
    const float h1r = 0.5f * (d[i1] + d[i3]);
    const float h1i = 0.5f * (d[i2] - d[i4]);
    const float h2r = 0.5f * (d[i2] + d[i4]);
    const float h2i = -0.5f * (d[i1] - d[i3]);
    d[i1] = h1r + wr * h2r - wi * h2i;
    d[i2] = h1i + wr * h2i + wi * h2r;
    d[i3] = h1r - wr * h2r + wi * h2i;
    d[i4] = -h1i + wr * h2i + wi * h2r;
    wtemp = wr;
    wr = wr * wpr - wi * wpi + wr;
    wi = wi * wpr + wtemp * wpi + wi;
  }
  // The DC and Nyquist terms are both real, so they share the first complex slot.
  const float h = d[1];
  d[1] = h + d[2];
  d[2] = h - d[2];
}

void KDXFourierSink::Sink(KDXRingBuffer* rb) {
  if (fOutputSide && fIO != nullptr) rb = fIO->GetOutputRingBuffer();
  if (rb == nullptr || rb->GetNumberOfBuffers() <= 0) return;
  const long newest = rb->GetCurrentPhysicalAddBuffer() - 1;
  fRingChannelCount = SInt32(rb->GetNumberOfChannels());
  const long channels = fRingChannelCount, length = fBlockLength;
  const long frames = std::min<long>(length, rb->GetNumberOfSamplesPerBuffer());
  const long history = long(fBlockCount) * length;
  const KDXSampleType type = rb->GetSampleType();
  const Ptr block = rb->GetNthPhysicalBufferPtr(newest);
  long ranks = 0;
  for (long c = 0; c < std::min(channels, 32L); c++) {
    if (((fChannelMask >> c) & 1u) == 0) continue;
    // Ranks count the selected channels: a mask of binary 101 puts channel 0 in rank 0 and channel
    // 2 in rank 1.
    float* h = fHistory[ranks++];
    std::memmove(h, h + length, size_t(history - length) * sizeof(float));
    float* newestPart = h + history - length;
    for (long f = 0; f < frames; f++) newestPart[f] = KDXReadSample<float>(block, type, f * channels + c);
  }
  // The histories are updated before this test, so they are current when the sink is enabled.
  if (!fEnabled || fN < 4) return;
  const auto n = static_cast<unsigned long>(fN);
  for (long k = 0; k < ranks; k++) {
    fTriggered = 1;
    if (fN != theData.length) initZororida(fN);
    float* d = theData.windowed;
    // Each sample takes its own weight.
    for (unsigned long i = 1; i <= n; i++) d[i] = fHistory[k][i - 1] * theData.wieghts[i];
    four1(d, n / 2, 1);
    KDXUnpackRealTransform(d, n);
    const float s = theData.sumOfSquares / float(fN);
    float* power = fPower[k];
    power[0] = d[1] * d[1] * s;
    for (unsigned long j = 1; j < n / 2; j++) power[j] = (d[2 * j + 1] * d[2 * j + 1] + d[2 * j + 2] * d[2 * j + 2]) * s;
    power[n / 2] = d[2] * d[2] * s;
  }
}
