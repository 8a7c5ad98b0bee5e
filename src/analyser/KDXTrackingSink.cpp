/*
 * Copies one block of a ring's interleaved frames, channel by channel, into client arrays of the
 * display's sample type. The single-channel copies of both classes go through CopyBlock; the
 * pump's copy of several channels adds the mask, the delays and the block's time. Both routes end
 * in CopyFrames, which treats the whole ring as a circle of frames. The ring has to be set before
 * the delays, because setting it clears them.
 */
#include "analyser/KDXTrackingSink.h"

#include <algorithm>
#include <new>

#include "analyser/KDXRingBuffer.h"
#include "framework/KDXDebug.h"

namespace {

// A range test on the enumerators; for a type outside it no array is made or filled.
bool KnownType(KDXSampleType t) { return t >= kOffsetBinary8 && t <= kRealSample; }

// count frames of channel c from frame `first` of the ring on (wrapping),
// converted to T.
template <class T>
void CopyFrames(KDXRingBuffer* rb, long c, long first, long count, T* out) {
  const long channels = rb->GetNumberOfChannels();
  const long total = rb->GetNumberOfSamplesPerBuffer() * rb->GetNumberOfBuffers();
  // The blocks are addressed as one contiguous run from physical buffer 0, so a frame number may
  // cross block borders.
  const Ptr base = rb->GetNthPhysicalBufferPtr(0);
  long frame = first % total;
  // The remainder of a negative number is negative: with 4 blocks of 256 frames, first = -100
  // becomes frame 924.
  if (frame < 0) frame += total;
  for (long f = 0; f < count; f++, frame = frame + 1 == total ? 0 : frame + 1)
    out[f] = KDXReadSample<T>(base, rb->GetSampleType(), frame * channels + c);
}

template <class T>
T* NewClientArray(long count, const char* condition) {
  // At least one element, all zero; nothrow lets a failure reach the assertion as null.
  T* buf = new (std::nothrow) T[size_t(std::max(count, 1L))]();
  KDXAssertText(buf != NULL, condition, "Allocating client supplied buffer pointer buffer.");
  return buf;
}

// The current block's channel c into buf, undelayed; shared by both.
template <class T>
T* CopyBlock(KDXRingBuffer* rb, long block, T* buf, long c, long& count) {
  if (rb == nullptr || rb->GetNumberOfBuffers() <= 0) return buf;
  count = rb->GetNumberOfSamplesPerBuffer();
  if (c < 0 || c >= rb->GetNumberOfChannels() || !KnownType(rb->GetSampleType())) return buf;
  // An array passed in is used as it is and must hold count elements.
  if (buf == nullptr) buf = NewClientArray<T>(count, "buf != NULL");
  const long nbuf = rb->GetNumberOfBuffers();
  CopyFrames(rb, c, (((block % nbuf) + nbuf) % nbuf) * count, count, buf);
  return buf;
}

}  // namespace

template <class T>
T* KDXTrackingSink<T>::CopyCurrentBuffer(T* buf, long channel, long& count) const {
  return CopyBlock(fRingBuffer, fCurrentBlock, buf, channel, count);
}

template <class T>
void KDXTrackingPump<T>::SetRingBuffer(KDXRingBuffer* rb) {
  fRingBuffer = rb;
  fDelays.assign(size_t(rb != nullptr ? std::max(rb->GetNumberOfChannels(), 0L) : 0), 0);
}

template <class T>
void KDXTrackingPump<T>::SetChannelDelay(long channel, long samples) {
  // Stored as given; the limit is applied at copy time.
  if (channel >= 0 && size_t(channel) < fDelays.size()) fDelays[size_t(channel)] = SInt32(samples);
}

template <class T>
T* KDXTrackingPump<T>::CopyCurrentBuffer(T* buf, long channel, long& count) const {
  // Channel 0 becomes -1 here, which CopyBlock refuses.
  return CopyBlock(fRingBuffer, fCurrentBlock, buf, channel - 1, count);
}

template <class T>
void KDXTrackingPump<T>::CopyCurrentBuffers(T** bufs, UInt32 request, long& count, float& time) const {
  KDXRingBuffer* rb = fRingBuffer;
  if (rb == nullptr || rb->GetNumberOfBuffers() <= 0) return;
  fBusy = 1;
  const long nbuf = rb->GetNumberOfBuffers(), length = rb->GetNumberOfSamplesPerBuffer();
  const long block = ((fCurrentBlock % nbuf) + nbuf) % nbuf;
  const long channels = rb->GetNumberOfChannels();
  time = rb->GetNthBufferTime(block);
  const long old = count;
  count = length;
  // Arrays of the old length are of no use, so every selected channel is refilled, requested or
  // not.
  if (old != count) request = fChannelMask;
  if (KnownType(rb->GetSampleType())) {
    long k = 0;
    for (long c = 0; c < std::min(channels, 32L); c++) {
      if (((fChannelMask >> c) & 1u) == 0) continue;
      // Unrequested channels still take up a rank: with mask 1011 and request 1000 (binary),
      // channel 3 goes to bufs[2].
      const long rank = k++;
      if (((request >> c) & 1u) == 0) continue;
      if (bufs[rank] == nullptr || old != count) {
        delete[] bufs[rank];
        bufs[rank] = NewClientArray<T>(count, "buf[copyChan] != NULL");
      }
      // A delay reaches back at most to the oldest sample the ring holds.
      const long delay = std::clamp<long>(size_t(c) < fDelays.size() ? fDelays[size_t(c)] : 0, 0,
                                          std::max(nbuf * length - length, 0L));
      // The start may be negative: block 1 of four 256-frame blocks with delay 768 starts at -512,
      // which wraps to frame 512.
      CopyFrames(rb, c, block * length - delay, count, bufs[rank]);
    }
  }
  fBusy = 0;
}

#define KDX_TRACKING_INSTANCES(T)   \
  template class KDXTrackingSink<T>; \
  template class KDXTrackingPump<T>;
// The template bodies are only here, so a display type needs its line in this list to link.
KDX_TRACKING_INSTANCES(SInt8)
KDX_TRACKING_INSTANCES(UInt8)
KDX_TRACKING_INSTANCES(SInt16)
KDX_TRACKING_INSTANCES(UInt16)
KDX_TRACKING_INSTANCES(float)
#undef KDX_TRACKING_INSTANCES
