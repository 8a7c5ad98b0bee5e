// The vector Fourier sinks: data sinks that turn the most recent span of
// the selected input channels into windowed complex spectra with the
// vector FFT, KDXComplexFourierSink in single precision and
// KDXDComplexFourierSink with a double-precision FFT. A spectrum of
// length N comes in the packed real-FFT layout: DC, Nyquist, then real and
// imaginary parts of bins 1 to N/2 - 1, each twice the DFT of the windowed
// block.
//
// The span is depth × 1024 samples (depth 1 to 64) in whole ring blocks
// (at least one); N is the largest power of two in it (at most 65536).
// Selected channels are numbered by rank among the mask's bits. A
// channel's delay moves its span back through the ring (wrapping), at
// most to the ring's length less the span.
//
// Sink runs on the thread that reports blocks and only stores where the
// last block is; the copy and window operations run on the main thread.
// Running out of memory is a fatal assertion.
#pragma once

#include <atomic>

#include "analyser/KDXDataSink.h"
#include "platform/core/CoreTypes.h"

class KDXAudioInputOutputInterface;
class KDXRingBuffer;

class KDXVComplexFourierSink : public KDXDataSink {
 public:
  using KDXDataSink::KDXDataSink;
  void Sink(KDXRingBuffer* rb) override = 0;
  virtual SInt32 QueryWindowLength() = 0;
  virtual float* QueryWindow() = 0;
  virtual float* QueryWindowCopy() = 0;
  virtual void SetWindow(float* w) = 0;
  virtual float* MakeReplacementWindowBuffer() = 0;
  virtual SInt32 QueryBuiltInWindowType() = 0;
  virtual void SetBuiltInWindowType(long type) = 0;
  virtual void SetSampleRate(float rate) = 0;
  virtual float QuerySampleRate() = 0;
  virtual SInt32 GetNumberOfSamplesPerBuffer() = 0;
  virtual float HertzPerBin() = 0;
  // Returns the triggered flag and clears it.
  virtual SInt32 Triggered() = 0;
  // Channels 1-based by rank (ch - 1 is the rank); outside the selection
  // nothing is set and the delay is 0.
  virtual void SetChannelDelay(long ch, long samples) = 0;
  virtual SInt32 QueryChannelDelay(long ch) = 0;
  // The spectrum of ring channel `channel` (1-based) into buf (made anew
  // when none or when count is not N; count becomes N). A channel outside
  // the selection returns buf unchanged.
  virtual float* CopyCurrentBuffer(float* buf, long channel, long& count) const = 0;
  // Spectra of every requested channel into bufs[rank]; a count other
  // than N replaces every selected channel's array and sets count to N.
  virtual void CopyCurrentBuffers(float** bufs, unsigned long request, long& count) const = 0;
};

// Both sinks, by the precision T of their FFT.
template <class T>
class KDXComplexFourierSinkOf : public KDXVComplexFourierSink {
 public:
  // depth in units of 1024 samples; flag and option are kept for the owner.
  KDXComplexFourierSinkOf(KDXAudioInputOutputInterface* io, long depth, unsigned long mask, int flag, long option);
  ~KDXComplexFourierSinkOf() override;

  void Sink(KDXRingBuffer* rb) override;
  SInt32 QueryWindowLength() override;
  float* QueryWindow() override;
  float* QueryWindowCopy() override;
  void SetWindow(float* w) override;
  float* MakeReplacementWindowBuffer() override;
  SInt32 QueryBuiltInWindowType() override;
  void SetBuiltInWindowType(long type) override;
  void SetSampleRate(float rate) override { fSampleRate = rate; }
  float QuerySampleRate() override;
  SInt32 GetNumberOfSamplesPerBuffer() override { return fN; }
  float HertzPerBin() override;
  SInt32 Triggered() override { return fTriggered.exchange(0); }
  void SetChannelDelay(long ch, long samples) override;
  SInt32 QueryChannelDelay(long ch) override;
  float* CopyCurrentBuffer(float* buf, long channel, long& count) const override;
  void CopyCurrentBuffers(float** bufs, unsigned long request, long& count) const override;

  SInt32 QueryBlockCount() const { return fBlockCount; }
  SInt32 QueryBlockLength() const { return fBlockLength; }
  SInt32 QuerySelectedCount() const { return fSelectedCount; }
  int QueryFlag() const { return fFlag; }
  long QueryOption() const { return fOption; }

 private:
  void Capture() const;
  // The selected rank of ring channel c, or -1.
  long RankOf(long c) const;
  void Zororida(long rank) const;

  SInt32 fBlockCount = 0;
  SInt32 fBlockLength = 0;
  SInt32 fN = 0;
  std::atomic<SInt32> fTriggered{0};
  SInt32 fActive = 0;
  std::atomic<KDXRingBuffer*> fRingBuffer{nullptr};
  std::atomic<SInt32> fLastBlock{0};
  UInt32 fChannelMask = 0;
  SInt32 fSelectedCount = 0;
  mutable SInt32 fRingChannelCount = 0;
  float fSampleRate = 0.0f;
  float** fLocalSafeBuffer = nullptr;  // per rank: span + 17 floats
  T** fLocalAnalysis = nullptr;        // per rank: N + 17 values
  SInt32* fDelaySamples = nullptr;
  int fFlag = 0;
  long fOption = 0;
};

class KDXComplexFourierSink : public KDXComplexFourierSinkOf<float> {
 public:
  using KDXComplexFourierSinkOf<float>::KDXComplexFourierSinkOf;
};

class KDXDComplexFourierSink : public KDXComplexFourierSinkOf<double> {
 public:
  using KDXComplexFourierSinkOf<double>::KDXComplexFourierSinkOf;
};

// Windows, transforms and packs n samples of in (the record of out's
// precision, rebuilt for another n) into out[1..n]; out[0] takes the value
// before it, so out needs head room of one element before and n + 1 after.
void ComplexZororida(float* in, float* out, int n);
void ComplexZororida(float* in, double* out, int n);

// A locked block of n elements of T, temporary memory first; none when
// neither kind has room. DEALLOCATE frees it (nothing for none).
template <class T>
T* ALLOCATE(long n, T);
void DEALLOCATE(void* p);

// dst[i] = src[channel + i × stride] for i below count, eight at a time.
void _kdxCopyChannelR2R(float* dst, const float* src, long channel, long stride, long count);
