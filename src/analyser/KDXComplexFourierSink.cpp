/*
 * Turns recorded audio into spectra on demand. Sink only notes the ring and its newest block; a
 * later copy call runs Capture, which gathers each selected channel's samples into its own float
 * buffer, then Zororida, which windows and transforms them into the analysis buffer, from where
 * the result is copied out starting at element 1. The window, FFT setup and split arrays live in
 * one record per precision, outside the sinks, and are rebuilt when a transform asks for another
 * length. The constructor sizes and allocates everything before it attaches the sink, because
 * blocks may be reported from then on.
 */
#include "analyser/KDXComplexFourierSink.h"

#include <algorithm>
#include <bit>
#include <cstring>
#include <new>

#include "analyser/KDXAudioInputOutputInterface.h"
#include "analyser/KDXRingBuffer.h"
#include "analyser/KDXWindowFunctions.h"
#include "framework/KDXDebug.h"
#include "platform/core/Memory.h"

namespace {

// Every kept array pointer is 32 bytes into its block: ComplexZororida
// reads the element before element 0.
constexpr long kHeadRoomBytes = 32;
// ALLOCATE keeps its block's handle just before the address it returns.
constexpr long kHandleBytes = 16;

// 64 × 1024 is 65536, so the length limit matters only when a single block is longer: a block of
// 100000 samples still gives N = 65536.
constexpr long kMaxDepth = 64;
constexpr SInt32 kMaxLength = 65536;

template <class T>
T* NewBlock(long n) {
  // The head room is counted in elements, 8 floats or 4 doubles. FreeBlock must step back by the
  // same amount to reach the address ALLOCATE returned.
  constexpr long head = kHeadRoomBytes / long(sizeof(T));
  T* block = ALLOCATE<T>(head + n, T());
  if (block == nullptr) return nullptr;
  std::memset(block, 0, size_t(head + n) * sizeof(T));
  return block + head;
}

template <class T>
void FreeBlock(T* kept) {
  if (kept != nullptr) DEALLOCATE(kept - kHeadRoomBytes / long(sizeof(T)));
}

// The remainder in C++ takes the sign of n, so negative positions are lifted into the ring: -3
// with a count of 10 gives 7. count must not be 0.
long Modulo(long n, long count) {
  n %= count;
  return n < 0 ? n + count : n;
}

// Relies on the sample types being numbered without gaps between these two.
bool KnownType(KDXSampleType t) { return t >= kOffsetBinary8 && t <= kRealSample; }

// The packed windowed spectrum: vector FFT of the split windowed block,
// interleaved back and moved up by one element.
template <class T>
void Pack(T* out, int n) {
  // Source and target overlap, so this must be memmove. It moves out[-1] to out[n - 1] into out[0]
  // to out[n], which leaves DC in out[1] and Nyquist in out[2].
  std::memmove(out, out - 1, size_t(n + 1) * sizeof(T));
}

}  // namespace

template <class T>
T* ALLOCATE(long n, T) {
  const Size bytes = kHandleBytes + Size(std::max(n, 0L)) * Size(sizeof(T));
  OSErr err = noErr;
  Handle h = TempNewHandle(bytes, &err);
  // A handle that comes with an error is given back, and the application heap is tried instead.
  if (h != nullptr && err != noErr) {
    DisposeHandle(h);
    h = nullptr;
  }
  if (h == nullptr) h = NewHandle(bytes);
  if (h == nullptr) return nullptr;
  // The caller keeps a plain pointer into the block, so the block must not move; locking it high
  // also keeps it from splitting the heap.
  HLockHi(h);
  std::memcpy(*h, &h, sizeof h);
  return reinterpret_cast<T*>(*h + kHandleBytes);
}
template float* ALLOCATE<float>(long, float);
template double* ALLOCATE<double>(long, double);

void DEALLOCATE(void* p) {
  if (p == nullptr) return;
  Handle h;
  // p must be exactly what ALLOCATE returned, since the handle is read from the 16 bytes before
  // it.
  std::memcpy(&h, static_cast<char*>(p) - kHandleBytes, sizeof h);
  DisposeHandle(h);
}

void _kdxCopyChannelR2R(float* dst, const float* src, long channel, long stride, long count) {
  const float* s = src + channel;
  long i = 0;
  // A count of 19 takes two rounds of eight and leaves three samples to the loop below.
  for (; i + 8 <= count; i += 8) {
    dst[i] = s[i * stride];
    dst[i + 1] = s[(i + 1) * stride];
    dst[i + 2] = s[(i + 2) * stride];
    dst[i + 3] = s[(i + 3) * stride];
    dst[i + 4] = s[(i + 4) * stride];
    dst[i + 5] = s[(i + 5) * stride];
    dst[i + 6] = s[(i + 6) * stride];
    dst[i + 7] = s[(i + 7) * stride];
  }
  for (; i < count; i++) dst[i] = s[i * stride];
}

void ComplexZororida(float* in, float* out, int n) {
  KDXZororidaData<float>& r = cf_theData;
  // The record is shared, so a caller with another n rebuilds it here. If there is still no setup,
  // out is left untouched.
  if (n != r.length) cf_initZororida<float>(n);
  if (r.setup == nullptr) return;
  vmul(in, 1, r.wieghts, 1, out, 1, vDSP_Length(n));
  DSPSplitComplex split{r.realp, r.imagp};
  // Even samples go to the real half and odd ones to the imaginary half, as the in-place real FFT
  // expects; it returns Nyquist in the first imaginary element.
  ctoz(reinterpret_cast<const DSPComplex*>(out), 2, &split, 1, vDSP_Length(n / 2));
  fft_zrip(r.setup, &split, 1, vDSP_Length(r.log2N), kFFTDirection_Forward);
  ztoc(&split, 1, reinterpret_cast<DSPComplex*>(out), 2, vDSP_Length(n / 2));
  Pack(out, n);
}

void ComplexZororida(float* in, double* out, int n) {
  KDXZororidaData<double>& r = cf_theDataD;
  if (n != r.length) cf_initZororida<double>(n);
  if (r.setup == nullptr) return;
  // The window is single precision, so the product goes through a float scratch array and is
  // widened only for the FFT.
  vmul(in, 1, r.wieghts, 1, r.windowed, 1, vDSP_Length(n));
  for (int i = 0; i < n; i++) out[i] = double(r.windowed[i]);
  DSPDoubleSplitComplex split{r.realp, r.imagp};
  ctozD(reinterpret_cast<const DSPDoubleComplex*>(out), 2, &split, 1, vDSP_Length(n / 2));
  fft_zripD(r.setup, &split, 1, vDSP_Length(r.log2N), kFFTDirection_Forward);
  ztocD(&split, 1, reinterpret_cast<DSPDoubleComplex*>(out), 2, vDSP_Length(n / 2));
  Pack(out, n);
}

template <class T>
KDXComplexFourierSinkOf<T>::KDXComplexFourierSinkOf(KDXAudioInputOutputInterface* io, long depth, unsigned long mask,
                                                    int flag, long option)
    : KDXVComplexFourierSink(io, 0), fChannelMask(UInt32(mask)), fFlag(flag), fOption(option) {
  KDXRingBuffer* rb = io != nullptr ? io->GetInputRingBuffer() : nullptr;
  const long channels = rb != nullptr ? std::min(rb->GetNumberOfChannels(), 32L) : 0;
  // Mask bits beyond the ring's channels are not counted and get no buffers; RankOf turns them
  // away.
  for (long c = 0; c < channels; c++) fSelectedCount += (fChannelMask >> c) & 1u;
  const size_t lists = size_t(std::max<SInt32>(fSelectedCount, 1));
  fDelaySamples = new (std::nothrow) SInt32[lists]();
  KDXAssert(fDelaySamples != NULL, "Local channel delay list allocation");
  fLocalSafeBuffer = new (std::nothrow) float*[lists]();
  KDXAssert(fLocalSafeBuffer != NULL, "Local buffer list allocation");
  fLocalAnalysis = new (std::nothrow) T*[lists]();
  KDXAssert(fLocalAnalysis != NULL, "Local analysis buffer list allocation");

  fSampleRate = rb != nullptr ? rb->GetSampleRateFloating() : 0.0f;
  const long length = rb != nullptr ? rb->GetNumberOfSamplesPerBuffer() : 0;
  fBlockLength = SInt32(length > 0 ? length : 1024);
  // A preference may ask any depth; a block longer than the depth still
  // makes one block.
  depth = std::clamp(depth, 1L, kMaxDepth);
  // With a depth of 4 and blocks of 1500 samples, 4096 / 1500 gives 2 blocks, a span of 3000 and N
  // = 2048.
  fBlockCount = SInt32(std::max(depth * 1024 / fBlockLength, 1L));
  const long span = long(fBlockCount) * fBlockLength;
  fN = 1 << 30;
  while (fN > span) fN >>= 1;
  fN = std::min(fN, kMaxLength);

  for (SInt32 j = 0; j < fSelectedCount; j++) {
    fLocalSafeBuffer[j] = NewBlock<float>(span + 17);
    KDXAssertText(fLocalSafeBuffer[j] != NULL, "fLocalSafeBuffer[j] != NULL", "Local buffer allocation");
    // Pack writes one element past N, which the 17 extra elements cover.
    fLocalAnalysis[j] = NewBlock<T>(fN + 17);
    KDXAssertText(fLocalAnalysis[j] != NULL, "fLocalAnalysis[j] != NULL", "Local analysis buffer allocation");
  }
  cf_initZororida<T>(fN);
  // Set before attaching, because Sink ignores blocks while this is 0.
  fActive = 1;
  if (io != nullptr) fDisplacedSink = io->AttachDataSink(this);
}

template <class T>
KDXComplexFourierSinkOf<T>::~KDXComplexFourierSinkOf() {
  // The interface lets go of the sink before its buffers are freed.
  if (fIO != nullptr) fIO->AttachDataSink(nullptr);
  delete[] fDelaySamples;
  fActive = 0;
  for (SInt32 j = 0; j < fSelectedCount; j++) {
    FreeBlock(fLocalSafeBuffer[j]);
    FreeBlock(fLocalAnalysis[j]);
  }
  delete[] fLocalSafeBuffer;
  delete[] fLocalAnalysis;
  cf_destroyZororida<T>();
}

template <class T>
void KDXComplexFourierSinkOf<T>::Sink(KDXRingBuffer* rb) {
  if (!fActive || rb == nullptr) return;
  fRingBuffer = rb;
  // The add buffer is the one to be filled next, so the newest block lies before it. This may be
  // -1, which Capture wraps to the ring's end. The trigger is set last, so whoever sees it finds
  // the ring and block already stored.
  fLastBlock = SInt32(rb->GetCurrentPhysicalAddBuffer() - 1);
  fTriggered = 1;
}

template <class T>
long KDXComplexFourierSinkOf<T>::RankOf(long c) const {
  if (c < 0 || c >= 32 || ((fChannelMask >> c) & 1u) == 0) return -1;
  // Counts the selected channels below c: with channels 1 and 3 selected, channel 3 has rank 1.
  const long rank = std::popcount(fChannelMask & ((1u << c) - 1u));
  return rank < fSelectedCount ? rank : -1;
}

// The span that ends with the last block, per selected channel, read
// through the ring (wrapping) and moved back by the channel's delay.
template <class T>
void KDXComplexFourierSinkOf<T>::Capture() const {
  KDXRingBuffer* rb = fRingBuffer.load();
  // Before the first reported block the buffers keep their initial zeros, and the spectra are made
  // from those.
  if (rb == nullptr || rb->GetNumberOfBuffers() <= 0) return;
  const long channels = rb->GetNumberOfChannels(), frames = rb->GetNumberOfSamplesPerBuffer();
  fRingChannelCount = SInt32(channels);
  const KDXSampleType type = rb->GetSampleType();
  if (!KnownType(type)) return;
  const long total = frames * rb->GetNumberOfBuffers();
  const long span = long(fBlockCount) * fBlockLength;
  const long end = (long(fLastBlock.load()) + 1) * frames;
  const Ptr base = rb->GetNthPhysicalBufferPtr(0);
  for (long c = 0; c < std::min(channels, 32L); c++) {
    const long k = RankOf(c);
    if (k < 0) continue;
    const long delay = std::clamp<long>(fDelaySamples[k], 0, std::max(total - span, 0L));
    // In a ring of 8192 frames with a span of 4096, a last block of -1 gives end 0 and start 4096,
    // the ring's second half. Delays above 4096 are cut to that.
    const long start = Modulo(end - span - delay, total);
    float* dst = fLocalSafeBuffer[k];
    for (long i = 0; i < span;) {
      const long frame = (start + i) % total;
      // A run stops at the ring's physical end; the next one goes on from frame 0.
      const long run = std::min(span - i, total - frame);
      if (type == kRealSample) {
        _kdxCopyChannelR2R(dst + i, reinterpret_cast<const float*>(base), frame * channels + c, channels, run);
      } else {
        for (long j = 0; j < run; j++) dst[i + j] = KDXReadSample<float>(base, type, (frame + j) * channels + c);
      }
      i += run;
    }
  }
}

template <class T>
void KDXComplexFourierSinkOf<T>::Zororida(long rank) const {
  ComplexZororida(fLocalSafeBuffer[rank], fLocalAnalysis[rank], fN);
}

template <class T>
void KDXComplexFourierSinkOf<T>::CopyCurrentBuffers(float** bufs, unsigned long request, long& count) const {
  // One count describes all the arrays, so a new length must replace every selected one, not just
  // those requested.
  if (count != fN) request = fChannelMask;
  if ((request & fChannelMask) == 0) return;
  Capture();
  bool made = false;
  for (long c = 0; c < 32; c++) {
    const long k = RankOf(c);
    if (k < 0 || ((request >> c) & 1u) == 0) continue;
    Zororida(k);
    if (count != fN) {
      // The arrays must come from new[] or be null, as they are released here.
      delete[] bufs[k];
      bufs[k] = nullptr;
    }
    if (bufs[k] == nullptr) {
      bufs[k] = new (std::nothrow) float[size_t(fN)];
      KDXAssertText(bufs[k] != NULL, "buf[theChannel] != NULL", "Allocating client supplied buffer pointer buffer.");
      made = true;
    }
    const T* spectrum = fLocalAnalysis[k] + 1;
    for (SInt32 i = 0; i < fN; i++) bufs[k][i] = float(spectrum[i]);
  }
  // Set only after the loop: changed earlier, it would make the remaining old arrays look the
  // right size.
  if (made) count = fN;
}

template <class T>
float* KDXComplexFourierSinkOf<T>::CopyCurrentBuffer(float* buf, long channel, long& count) const {
  const long k = RankOf(channel - 1);
  if (k < 0) return buf;
  if (count != fN) {
    // The old array is gone after this, so the caller must go on with the returned pointer.
    delete[] buf;
    buf = nullptr;
  }
  if (buf == nullptr) {
    count = fN;
    buf = new (std::nothrow) float[size_t(fN)];
    KDXAssert(buf != NULL, "Allocating client supplied buffer pointer buffer.");
  }
  Capture();
  Zororida(k);
  const T* spectrum = fLocalAnalysis[k] + 1;
  for (long i = 0; i < count; i++) buf[i] = float(spectrum[i]);
  return buf;
}

template <class T>
float KDXComplexFourierSinkOf<T>::QuerySampleRate() {
  KDXAudioInputOutputInterface* io = gAudioInterface != nullptr ? gAudioInterface : fIO;
  // The interface's rate replaces one given to SetSampleRate, which lasts only while there is no
  // interface.
  if (io != nullptr) fSampleRate = io->QueryInputSampleRate();
  return fSampleRate;
}

template <class T>
float KDXComplexFourierSinkOf<T>::HertzPerBin() {
  // At 44100 Hz and N = 4096 a bin is about 10.77 Hz wide.
  return QuerySampleRate() / float(fN);
}

template <class T>
void KDXComplexFourierSinkOf<T>::SetChannelDelay(long ch, long samples) {
  // Stored as given; Capture limits it, since the ring's size is known there.
  if (ch >= 1 && ch <= fSelectedCount) fDelaySamples[ch - 1] = SInt32(samples);
}

template <class T>
SInt32 KDXComplexFourierSinkOf<T>::QueryChannelDelay(long ch) {
  return ch >= 1 && ch <= fSelectedCount ? fDelaySamples[ch - 1] : 0;
}

// The window methods from here on work on the record of precision T, not on the sink, so a window
// set through one sink also applies to others of that precision.
template <class T>
SInt32 KDXComplexFourierSinkOf<T>::QueryWindowLength() {
  return KDXZororidaRecord<T>().length;
}
template <class T>
float* KDXComplexFourierSinkOf<T>::QueryWindow() {
  return KDXZororidaRecord<T>().wieghts;
}
template <class T>
float* KDXComplexFourierSinkOf<T>::QueryWindowCopy() {
  return KDXQueryWindowCopy<T>();
}
template <class T>
void KDXComplexFourierSinkOf<T>::SetWindow(float* w) {
  KDXSetWindow<T>(w);
}
template <class T>
float* KDXComplexFourierSinkOf<T>::MakeReplacementWindowBuffer() {
  return KDXMakeReplacementWindowBuffer<T>();
}
template <class T>
SInt32 KDXComplexFourierSinkOf<T>::QueryBuiltInWindowType() {
  return KDXBuiltInWindowType<T>();
}
template <class T>
void KDXComplexFourierSinkOf<T>::SetBuiltInWindowType(long type) {
  KDXSetBuiltInWindowType<T>(type);
}

// The member definitions are in this file alone, so other precisions would not link without a line
// here.
template class KDXComplexFourierSinkOf<float>;
template class KDXComplexFourierSinkOf<double>;
