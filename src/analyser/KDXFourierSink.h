// The analyser's radix-2 Fourier path: a data sink that keeps a sliding
// history of the selected channels and, at every completed block, turns
// each history into a power spectrum with a portable complex FFT (four1)
// and a real-FFT unpacking step, windowed by the shared sine-squared
// window. power[k] holds bin k, k = 0 to N/2, as |X[k]|² × (sum of the
// squared weights) / N.
//
// Nothing in the system builds one: its owner sets the fields below
// (N a power of two not above blockCount × blockLength; one history of
// blockCount × blockLength floats and one power array of N/2 + 1 floats
// per selected channel, owned by the owner) before the sink sees blocks.
// Sink runs on the thread that reports blocks; its clients read the power
// arrays and the triggered flag without a lock.
#pragma once

#include "analyser/KDXDataSink.h"
#include "platform/core/CoreTypes.h"

class KDXFourierSink : public KDXDataSink {
 public:
  explicit KDXFourierSink(KDXAudioInputOutputInterface* io) : KDXDataSink(io, 0) {}
  void Sink(KDXRingBuffer* rb) override;

  SInt32 fBlockCount = 0;
  SInt32 fBlockLength = 0;
  SInt32 fN = 0;
  SInt32 fTriggered = 0;
  SInt32 fOutputSide = 0;  // analyse the hub's output ring instead
  UInt32 fChannelMask = 0;
  SInt32 fRingChannelCount = 0;
  float** fHistory = nullptr;  // per rank, oldest first
  float** fPower = nullptr;    // per rank
  SInt32 fEnabled = 0;
};

// In-place complex FFT of nn complex values, 1-based and interleaved in
// data[1..2nn], with the sign isign (+1 or -1) in the exponent;
// unnormalised. nn is a power of two.
void four1(float* data, unsigned long nn, int isign);
// The real-FFT unpacking after an n/2-point four1(+1) of d[1..n]:
// afterwards d[1] is the DC term, d[2] the Nyquist term, d[2j + 1] and
// d[2j + 2] bin j.
void KDXUnpackRealTransform(float* d, unsigned long n);
