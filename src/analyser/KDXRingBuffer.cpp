/*
 * Sets up a ring of audio buffers in the driver's format and adds source buffers to it with
 * conversion, channel selection and delay. Construction has two steps: PreInit settles rate,
 * sample type, frames per buffer and channel count, then SharedInit sizes and clears the memory
 * from those values. AddTypedInterleavedBuffer writes at fCurrentAddBuffer and afterwards moves
 * the ring's position, oldest buffer and frame count. The sample memory is a relocatable block, so
 * LockBuffer has to run before its address is kept, and SetBufferSize may replace the block
 * altogether.
 */
#include "analyser/KDXRingBuffer.h"

#include <algorithm>
#include <cmath>
#include <new>

#include "analyser/KDXAudioInputOutputInterface.h"
#include "analyser/KDXTDMAudioDriver.h"
#include "framework/KDXDebug.h"
#include "framework/KDXPreferences.h"
#include "framework/KDXStandardDialogs.h"
#include "platform/core/Memory.h"

namespace {

constexpr short kNoDriverDialog = 202;

long Modulo(long n, long count) {
  // The remainder of a negative number is negative in C++, so -1 in a ring of 8 gives -1 and is
  // lifted to 7. The count must be above 0.
  n %= count;
  return n < 0 ? n + count : n;
}

// 16.16 of the rate as a driver reports it: above 32768 the part above
// 32768 with bit 31 set, which keeps the fraction.
UInt32 DriverRateFixed(float rate) {
  // The comparison with itself fails for NaN, which therefore gives 0 like a rate of 0 or below.
  if (!(rate == rate) || rate <= 0.0f) return 0;
  if (rate <= 32768.0f) return UInt32(double(rate) * 65536.0);
  // For 44100 the part above 32768 is 11332, or 0x2C440000 in 16.16; with bit 31 set it becomes
  // 0xAC440000, the same bits as 44100 shifted left by 16.
  return UInt32(uint64_t(double(rate - 32768.0f) * 65536.0)) | 0x80000000u;
}

}  // namespace

KDXRingBuffer::KDXRingBuffer(KDXSampleType type, long buffers, long channels, int temporaryMemory)
    : fSampleType(type), fSampleSize(KDXSampleTypeBits(type)) {
  fInitError = PreInit(channels);
  // After a failed PreInit the ring keeps its defaults of no memory and 0 buffers, which the other
  // methods test for.
  if (fInitError == noErr) SharedInit(buffers, temporaryMemory);
}

KDXRingBuffer::KDXRingBuffer(KDXSampleType type, float seconds, long channels, int temporaryMemory)
    : fSampleType(type), fSampleSize(KDXSampleTypeBits(type)) {
  fInitError = PreInit(channels);
  if (fInitError != noErr) return;
  const double frames = std::trunc(double(seconds) * double(fSampleRate));
  // NaN, negative and huge lengths become 0, which SharedInit raises to one buffer. The bound also
  // keeps the conversion to long defined.
  const long whole = frames > 0 && frames < 1e15 ? long(frames) : 0;
  // Rounds down to whole buffers: 2 seconds at 44100 are 88200 frames, which with 512 frames per
  // buffer gives 172 buffers and drops the last 136 frames.
  SharedInit(whole / fSamplesPerBuffer, temporaryMemory);
}

KDXRingBuffer::~KDXRingBuffer() {
  if (fSampleMemory != nullptr) DisposeHandle(fSampleMemory);
  if (fBufferChannelMax != nullptr) {
    // The arrays per channel come from NewPtrClear and the list that holds them from new, so the
    // two are released in different ways.
    for (long c = 0; c < fNumberOfChannels; c++) DisposePtr(reinterpret_cast<Ptr>(fBufferChannelMax[c]));
    delete[] fBufferChannelMax;
  }
  DisposePtr(reinterpret_cast<Ptr>(fBufferTimes));
  delete[] fDelays;
}

OSErr KDXRingBuffer::PreInit(long channels) {
  KDXAudioDriver* driver = gAudioInterface != nullptr ? gAudioInterface->QueryActiveAudioDriver() : nullptr;
  KDXAudioDriver* temporary = nullptr;
  if (driver == nullptr) {
    // Tries devices in turn, from 8 on in TDM mode, until one is available; the first number that
    // yields no driver ends the search.
    for (long d = gUseTDMDriver ? 8 : 0;; d++) {
      KDXAudioDriver* candidate = CreateDriverForDevice(d);
      if (candidate == nullptr) break;
      if (candidate->QueryIsDeviceAvailable()) {
        candidate->OpenDevice();
        temporary = candidate;
        break;
      }
      delete candidate;
    }
    if (temporary == nullptr) {
      // Without a driver there is nothing to size the ring from; the owner
      // hears of it instead of the program ending.
      delete new KDXMessageDialog(kNoDriverDialog, 1, 0);
      return kKDXNoAudioDeviceErr;
    }
    driver = temporary;
  }

  // The result is not used, since the ring's channel count comes from the caller or the
  // preference; the call is made for the error that the next line checks.
  driver->QueryChannelsPerFrame();
  KDXAssertText(driver->QueryLastError() == noErr, "err == noErr", "driver->QueryChannelsPerFrame - number of channels");
  fSampleRate = driver->QuerySampleRate();
  fSampleRateFixed = DriverRateFixed(fSampleRate);

  // A type without a width of its own takes the driver's. Widths other than 8 and 16 are stored as
  // 32-bit float, so a 24-bit driver gets a float ring.
  long width = fSampleSize != 0 ? fSampleSize : driver->QueryBitsPerSample();
  const int twos = driver->QueryIsTwosComplement();
  KDXAssertText(driver->QueryLastError() == noErr, "err == noErr",
                "driver->QueryIsTwosComplement - twos complement format");
  if (width == 8) {
    fSampleType = twos ? kTwosComplement8 : kOffsetBinary8;
  } else if (width == 16) {
    fSampleType = twos ? kTwosComplement16 : kOffsetBinary16;
  } else {
    fSampleType = kRealSample;
    width = 32;
  }
  fSampleSize = width;

  driver->QueryBytesPerBuffer();
  KDXAssertText(driver->QueryLastError() == noErr, "err == noErr",
                "driver->QueryBytesPerBuffer - hardware buffer size (in bytes)");
  // Kept at 1 or more because the constructor that takes seconds divides by it.
  fSamplesPerBuffer = std::max(driver->QueryFramesPerBuffer(), 1L);
  // The temporary driver has to live until here, as driver points to it for the queries above.
  // With an active driver this deletes null, which does nothing.
  delete temporary;

  fBytesPerSample = fSampleSize / 8;
  // An explicit channel count skips this block and leaves the preference as it was.
  if (channels == 0) {
    if (gUseTDMDriver) {
      channels = kNumberOfTDMChannels;
    } else {
      QueryPreferenceDefault('anal', channels, 8L, '#chn');
      channels = std::clamp(channels, 1L, kKDXMatrixSize);  // the routing matrices' size
    }
    UpdatePreference('anal', channels, '#chn');
  }
  fNumberOfChannels = channels;
  fChannelMask = 0;
  fDelays = new (std::nothrow) long[size_t(std::max(channels, 1L))]();
  KDXAssert(fDelays != NULL, "allocating delay buffer for RingBuffer");
  return noErr;
}

// Gets the sample block and the arrays that run parallel to it, and sets the ring to its empty
// state. PreInit must have succeeded, as the byte size of a buffer comes from its results.
void KDXRingBuffer::SharedInit(long buffers, int temporaryMemory) {
  const Size bufferBytes = fSamplesPerBuffer * fNumberOfChannels * fBytesPerSample;
  long count = std::max(buffers, 1L);  // a ring of no buffers could not advance
  Handle theHand = nullptr;
  for (;;) {
    const Size size = count * bufferBytes;
    if (temporaryMemory) {
      OSErr err = noErr;
      theHand = TempNewHandle(size, &err);
      // A handle that comes with an error counts as a failure, so the application heap is tried
      // next.
      if (theHand != nullptr && err != noErr) {
        DisposeHandle(theHand);
        theHand = nullptr;
      }
      fInApplicationHeap = 0;
    }
    if (theHand == nullptr) {
      theHand = NewHandle(size);
      fInApplicationHeap = 1;
    }
    if (theHand != nullptr) break;
    // Settles for a shorter ring when memory is short: 100 buffers become 50, 25, 12, 6, 3 and 1
    // before it gives up.
    count /= 2;
    if (count == 0) break;
  }
  KDXAssert(theHand != NULL, "Did we get the memory for the ring buffer?");
  if (theHand == nullptr) return;
  BlockZero(*theHand, GetHandleSize(theHand));  // a reader before the first add reads silence
  fSampleMemory = theHand;
  // This is the count that was granted, which may be below the one asked for; the time and maximum
  // arrays are sized from it too.
  fNumberOfBuffers = count;
  LockBuffer();

  fBufferTimes = reinterpret_cast<float*>(NewPtrClear(count * Size(sizeof(float))));
  KDXAssert(fBufferTimes != NULL, "Did we get the memory for the time ring buffer?");
  fBufferChannelMax = new (std::nothrow) float*[size_t(std::max(fNumberOfChannels, 1L))]();
  KDXAssert(fBufferChannelMax != NULL, "Did we get the channel maximum ring buffer?");
  for (long i = 0; fBufferChannelMax != nullptr && i < fNumberOfChannels; i++) {
    fBufferChannelMax[i] = reinterpret_cast<float*>(NewPtrClear(count * Size(sizeof(float))));
    KDXAssert(fBufferChannelMax[i] != NULL, "Did we get the ith channel maximum ring buffer?");
  }
  fCurrentAddBuffer = 0;
  fWrapped = 0;
  fOldestBuffer = 0;
  fAddedFrames = 0;
}

Ptr KDXRingBuffer::GetNthPhysicalBufferPtr(long n) {
  if (fSampleMemory == nullptr || fNumberOfBuffers <= 0) return nullptr;
  // Locking can move the block, so it comes before the handle is dereferenced. The pointer
  // returned holds until SetBufferSize moves or replaces the block.
  LockBuffer();
  return *fSampleMemory + Modulo(n, fNumberOfBuffers) * fSamplesPerBuffer * fNumberOfChannels * fBytesPerSample;
}

float KDXRingBuffer::GetNthBufferTime(long n) const {
  if (fBufferTimes == nullptr || fNumberOfBuffers <= 0) return 0.0f;
  return fBufferTimes[Modulo(n, fNumberOfBuffers)];
}

void KDXRingBuffer::SetBufferSize(long bytesPerBuffer) {
  if (fNumberOfChannels <= 0 || fBytesPerSample <= 0) return;
  // For 2 channels of 4 bytes, 4096 bytes make 512 frames. Sizes below one frame are raised to 1.
  const long frames = std::max(bytesPerBuffer / fNumberOfChannels / fBytesPerSample, 1L);
  if (frames == fSamplesPerBuffer) return;
  fSamplesPerBuffer = frames;
  if (fSampleMemory == nullptr) return;
  const Size needed = fNumberOfBuffers * frames * fNumberOfChannels * fBytesPerSample;
  const Size had = GetHandleSize(fSampleMemory);
  // With 8 buffers of 2 float channels, 512 frames need 32768 bytes and 256 frames 16384, so going
  // down to 256 keeps the block and its contents in place.
  if (had >= needed) return;

  // A locked block cannot move, which could make growing it fail. Clearing fLocked lets LockBuffer
  // at the end lock it again.
  HUnlock(fSampleMemory);
  fLocked = 0;
  SetHandleSize(fSampleMemory, needed);
  OSErr err = MemError();
  Size kept = had;
  if (err == memFullErr) {
    // The other kind of memory; the samples do not come along.
    Handle other = nullptr;
    if (fInApplicationHeap) {
      OSErr tempErr = noErr;
      other = TempNewHandle(needed, &tempErr);
      if (other != nullptr && tempErr != noErr) {
        DisposeHandle(other);
        other = nullptr;
      }
    } else {
      other = NewHandle(needed);
    }
    if (other != nullptr) {
      // The old block is given up once the new one is in hand, so a failed attempt leaves the old
      // samples in place.
      DisposeHandle(fSampleMemory);
      fSampleMemory = other;
      fInApplicationHeap = !fInApplicationHeap;
      // Nothing was copied, so the clearing below has to cover the whole new block and not just
      // its tail.
      kept = 0;
      err = noErr;
    }
  }
  KDXAssert(err == noErr, "Trying to reallocate the ring buffer memory.");
  if (err == noErr) BlockZero(*fSampleMemory + kept, needed - kept);
  LockBuffer();
}

float KDXRingBuffer::SetSampleRateFloating(double rate) {
  const float previous = fSampleRate;
  fSampleRate = float(rate);
  // Below 32768 the fraction is kept: 22050.5 is stored as 22050.5 times 65536. From 32768 on just
  // the whole part is shifted up, so 44100.5 gives 0xAC440000.
  if (rate < 32768.0 && rate == rate) {
    fSampleRateFixed = rate > 0.0 ? UInt32(rate * 65536.0) : 0;
  } else {
    // NaN becomes 0, and infinity is clamped, before the conversion to an integer.
    const double whole = rate == rate ? std::clamp(std::trunc(rate), 0.0, 4294967295.0) : 0.0;
    fSampleRateFixed = UInt32(uint64_t(whole) << 16);
  }
  return previous;
}

void KDXRingBuffer::LockBuffer() {
  if (fLocked || fSampleMemory == nullptr) return;
  // Moves the block to the top of the heap before locking, so that a long-locked block does not
  // split the free space. It works on an unlocked block, hence the order.
  MoveHHi(fSampleMemory);
  HLock(fSampleMemory);
  fLocked = 1;
}

long KDXRingBuffer::ElementIndex(long a, long b) const {
  if (fSampleMemory == nullptr || fBytesPerSample <= 0) return -1;
  // The sum counts samples, not frames: with oldest buffer 2, 2 channels, 4 frames per buffer, a
  // of 3 and b equal to fAddedFrames, the index is 16 + 3 = 19.
  const long index = fOldestBuffer * fNumberOfChannels * fSamplesPerBuffer + a + (b - fAddedFrames);
  // The limit is the size of the block, which can be larger than the ring once SetBufferSize has
  // made the buffers smaller.
  return index >= 0 && index < GetHandleSize(fSampleMemory) / fBytesPerSample ? index : -1;
}

template <class T>
T KDXRingBuffer::Read(long a, long b) const {
  const long i = ElementIndex(a, b);
  // Outside the block an offset binary reader gets a plain 0, not the centre value that stands for
  // silence.
  return i < 0 ? T(0) : KDXReadSample<T>(*fSampleMemory, fSampleType, i);
}

template <class T>
void KDXRingBuffer::Write(long a, long b, T v) {
  const long i = ElementIndex(a, b);
  if (i >= 0) KDXWriteSample(*fSampleMemory, fSampleType, i, v);
}

// The bodies of Read and Write are in this file, so the types that the getters and SetSample use
// must be instantiated here for other files to link.
template UInt8 KDXRingBuffer::Read<UInt8>(long, long) const;
template UInt16 KDXRingBuffer::Read<UInt16>(long, long) const;
template SInt8 KDXRingBuffer::Read<SInt8>(long, long) const;
template SInt16 KDXRingBuffer::Read<SInt16>(long, long) const;
template float KDXRingBuffer::Read<float>(long, long) const;
template void KDXRingBuffer::Write<UInt8>(long, long, UInt8);
template void KDXRingBuffer::Write<SInt16>(long, long, SInt16);
template void KDXRingBuffer::Write<float>(long, long, float);

// Copies channel by channel: d counts ring channels and s runs ahead over source channels that the
// mask leaves out. The ring's position is read here but not changed; the caller moves it
// afterwards.
template <class T, class D>
void AddMaskedDelayedTypedBuffer(D* destination, const T* source, long sourceChannels, Handle& fSampleMemory,
                                 long& fCurrentAddBuffer, long& fNumberOfChannels, long& fSamplesPerBuffer,
                                 long& /*fBytesPerSample*/, long& fNumberOfBuffers, UInt32& fChannelMask,
                                 long*& fDelays) {
  const long channels = fNumberOfChannels, frames = fSamplesPerBuffer;
  const long sources = sourceChannels != 0 ? sourceChannels : channels;
  // A mask of 0 takes every source channel below the ring's count.
  auto taken = [&](long s) { return fChannelMask == 0 ? s < channels : s < 32 && (fChannelMask >> s) & 1u; };
  D* ring = reinterpret_cast<D*>(*fSampleMemory);
  const long total = frames * fNumberOfBuffers;
  long d = 0;
  // With mask 10, bits 1 and 3, ring channel 0 takes source 1 and ring channel 1 takes source 3.
  for (long s = 0; d < channels; d++, s++) {
    while (s < sources && !taken(s)) s++;
    // Leaves d at the first ring channel without a source, where the silence loop below takes
    // over.
    if (s >= sources) break;
    const T* in = source + s;
    const long delay = fDelays[d];
    if (delay == 0) {
      for (long f = 0; f < frames; f++) destination[f * channels + d] = KDXConvertSample<D>(in[f * sources]);
      continue;
    }
    // The frames run on from p and wrap to the ring's first frame.
    const long p = Modulo(frames * fCurrentAddBuffer - delay, total);
    // In a ring of 4 buffers of 512 frames, at add buffer 0 with a delay of 100, p is 2048 - 100 =
    // 1948: the first 100 frames go to the ring's end and the other 412 to its start.
    const long first = std::min(frames, total - p);
    for (long f = 0; f < first; f++) ring[(p + f) * channels + d] = KDXConvertSample<D>(in[f * sources]);
    for (long f = first; f < frames; f++) ring[(f - first) * channels + d] = KDXConvertSample<D>(in[f * sources]);
  }
  // Silence is the centre of the type (128 and 32768 for offset binary).
  const D silence = KDXConvertSample<D>(0.0f);
  // Silence goes into the current add buffer alone, without regard to the channel's delay.
  for (; d < channels; d++)
    for (long f = 0; f < frames; f++) destination[f * channels + d] = silence;
}

template <class T>
void AddTypedInterleavedBuffer(const T* source, long sourceChannels, Handle& fSampleMemory, long& fCurrentAddBuffer,
                               long& fNumberOfChannels, long& fSamplesPerBuffer, long& fBytesPerSample,
                               KDXSampleType& fSampleType, int& fWrapped, long& fOldestBuffer, long& fAddedFrames,
                               long& fNumberOfBuffers, UInt32& fChannelMask, long*& fDelays) {
  // A ring without memory, or a null source, adds nothing and does not advance.
  if (fSampleMemory == nullptr || fNumberOfBuffers <= 0 || source == nullptr) return;
  Ptr destination = *fSampleMemory + fCurrentAddBuffer * fSamplesPerBuffer * fNumberOfChannels * fBytesPerSample;
  // The pointer type passed in picks the stored type D, so the switch turns the ring's run-time
  // type into the matching template.
  auto add = [&](auto* typed) {
    AddMaskedDelayedTypedBuffer(typed, source, sourceChannels, fSampleMemory, fCurrentAddBuffer, fNumberOfChannels,
                                fSamplesPerBuffer, fBytesPerSample, fNumberOfBuffers, fChannelMask, fDelays);
  };
  switch (fSampleType) {
    case kOffsetBinary8: add(reinterpret_cast<UInt8*>(destination)); break;
    case kOffsetBinary16: add(reinterpret_cast<UInt16*>(destination)); break;
    case kTwosComplement8: add(reinterpret_cast<SInt8*>(destination)); break;
    case kTwosComplement16: add(reinterpret_cast<SInt16*>(destination)); break;
    case kRealSample: add(reinterpret_cast<float*>(destination)); break;
  }
  // With 4 buffers of 512 frames, fAddedFrames stays 0 for three adds. The fourth sets fWrapped
  // and makes it 2048; the fifth overwrites buffer 0, so buffer 1 becomes the oldest and the count
  // 2560.
  if (fWrapped) {
    fOldestBuffer = (fCurrentAddBuffer + 1) % fNumberOfBuffers;
    fAddedFrames += fSamplesPerBuffer;
  } else if (fCurrentAddBuffer == fNumberOfBuffers - 1) {
    fWrapped = 1;
    fOldestBuffer = 0;
    fAddedFrames += fSamplesPerBuffer * fNumberOfBuffers;
  }
  // Comes last, because the copy and the tests above need the index of the buffer just written.
  fCurrentAddBuffer = (fCurrentAddBuffer + 1) % fNumberOfBuffers;
}

template <class T>
void _kdxCopyChannel(void* destination, KDXSampleType destinationType, const T* source, long offset, long stride,
                     long count) {
  // The source is read without gaps and the destination with them: offset 10, stride 2 and count 3
  // put samples 10, 11 and 12 into elements 0, 2 and 4. To fill another channel, the caller passes
  // a destination that starts at that channel.
  for (long i = 0; i < count; i++) KDXWriteSample(destination, destinationType, i * stride, source[offset + i]);
}

#define KDX_RING_INSTANCES(T)                                                                                      \
  template void AddTypedInterleavedBuffer<T>(const T*, long, Handle&, long&, long&, long&, long&, KDXSampleType&,  \
                                             int&, long&, long&, long&, UInt32&, long*&);                          \
  template void _kdxCopyChannel<T>(void*, KDXSampleType, const T*, long, long, long);
// The header declares these templates without bodies, so a new source type needs a line here or
// its callers will not link.
KDX_RING_INSTANCES(UInt8)
KDX_RING_INSTANCES(UInt16)
KDX_RING_INSTANCES(SInt8)
KDX_RING_INSTANCES(SInt16)
KDX_RING_INSTANCES(float)
#undef KDX_RING_INSTANCES
