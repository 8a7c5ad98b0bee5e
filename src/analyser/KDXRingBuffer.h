// The analyser's ring of equal buffers of interleaved audio: every buffer
// holds fSamplesPerBuffer frames of fNumberOfChannels samples of one
// KDXSampleType, one relocatable block for all. A source buffer of any
// sample type is added with a channel mask and a delay per channel and
// converted to the ring's type (KDXSampleType.h); the ring then advances
// by one buffer. Readers address buffers by index relative to the ring.
//
// A ring takes its format, rate and buffer size from the analyser's
// active audio driver (a temporary one when there is none) when it is
// made. Adding runs on the driver's I/O thread, reading on the main
// thread: a reader that takes the buffer before GetCurrentPhysicalAddBuffer
// does not read the one being filled. No locks, no allocation while
// adding or reading.
#pragma once

#include "analyser/KDXSampleType.h"
#include "platform/core/CoreTypes.h"

class KDXRingBuffer {
 public:
  // A ring of `buffers` buffers (at least one). A channel count of 0 takes
  // the preference 'anal'/'#chn' (default 8; two in TDM mode) and writes it
  // back. The type gives only the width; the driver says whether stored
  // samples are signed.
  KDXRingBuffer(KDXSampleType type, long buffers, long channels, int temporaryMemory);
  // A ring of seconds × the driver's rate frames, in whole buffers.
  KDXRingBuffer(KDXSampleType type, float seconds, long channels, int temporaryMemory);
  ~KDXRingBuffer();
  KDXRingBuffer(const KDXRingBuffer&) = delete;
  KDXRingBuffer& operator=(const KDXRingBuffer&) = delete;

  // noErr, or kKDXNoAudioDeviceErr when no audio driver was available
  // (message dialog 202 was shown): the ring then has no buffers, adds
  // nothing and hands out no buffer.
  OSErr QueryInitError() const { return fInitError; }

  KDXSampleType GetSampleType() const { return fSampleType; }
  long GetSampleSize() const { return fSampleSize; }
  long GetNumberOfChannels() const { return fNumberOfChannels; }
  long GetNumberOfSamplesPerBuffer() const { return fSamplesPerBuffer; }
  float GetSampleRateFloating() const { return fSampleRate; }
  long GetCurrentPhysicalAddBuffer() const { return fCurrentAddBuffer; }
  long GetNumberOfBuffers() const { return fNumberOfBuffers; }

  // Buffer n of the ring, any n (taken modulo the buffer count); locks the
  // sample memory first. None while the ring has no buffers.
  Ptr GetNthPhysicalBufferPtr(long n);
  float GetNthBufferTime(long n) const;

  // New frames per buffer from the byte size of one buffer of all channels;
  // the block grows when needed (samples kept, or lost when it has to move
  // to the other kind of memory) and never shrinks.
  void SetBufferSize(long bytesPerBuffer);
  // Returns the previous rate.
  float SetSampleRateFloating(double rate);
  void LockBuffer();

  // One stored sample, converted. Element fOldestBuffer × channels ×
  // frames + a + (b - fAddedFrames) of the sample memory, unwrapped; an
  // element outside the memory reads 0 and is not written.
  UInt8 GetOffsetBinary8Sample(long a, long b) const { return Read<UInt8>(a, b); }
  UInt16 GetOffsetBinary16Sample(long a, long b) const { return Read<UInt16>(a, b); }
  SInt8 GetTwosComplement8Sample(long a, long b) const { return Read<SInt8>(a, b); }
  SInt16 GetTwosComplement16Sample(long a, long b) const { return Read<SInt16>(a, b); }
  float GetRealSample(long a, long b) const { return Read<float>(a, b); }
  void SetSample(long a, long b, UInt8 v) { Write(a, b, v); }
  void SetSample(long a, long b, SInt16 v) { Write(a, b, v); }
  void SetSample(long a, long b, float v) { Write(a, b, v); }

  // Adds one buffer of fSamplesPerBuffer interleaved frames of
  // `sourceChannels` channels (0: the ring's count).
  template <class T>
  void AddBuffer(const T* source, long sourceChannels);

  // The ring's state, in this order; the adders take it by reference.
  KDXSampleType fSampleType = kRealSample;
  long fSampleSize = 32;
  long fBytesPerSample = 4;
  long fCurrentAddBuffer = 0;
  int fWrapped = 0;
  UInt32 fSampleRateFixed = 0;
  float fSampleRate = 0.0f;
  long fNumberOfChannels = 0;
  long fSamplesPerBuffer = 1;
  Handle fSampleMemory = nullptr;
  float* fBufferTimes = nullptr;
  float** fBufferChannelMax = nullptr;
  long fNumberOfBuffers = 0;
  long fOldestBuffer = 0;
  long fAddedFrames = 0;
  UInt32 fChannelMask = 0;  // 0: channels 0 to fNumberOfChannels - 1
  long* fDelays = nullptr;  // frames, per ring channel
  int fLocked = 0;
  int fInApplicationHeap = 0;

 private:
  OSErr PreInit(long channels);
  void SharedInit(long buffers, int temporaryMemory);
  long ElementIndex(long a, long b) const;
  template <class T>
  T Read(long a, long b) const;
  template <class T>
  void Write(long a, long b, T v);

  OSErr fInitError = noErr;
};

// The adder: source address, source channel count, then the ring's
// members. Ring channel d takes the d-th source channel whose mask bit is
// set; its frames land fDelays[d] frames before the current add buffer
// (wrapping round the ring); ring channels that get no source are zeroed
// in the current buffer. The ring then advances by one buffer.
template <class T>
void AddTypedInterleavedBuffer(const T* source, long sourceChannels, Handle& fSampleMemory, long& fCurrentAddBuffer,
                               long& fNumberOfChannels, long& fSamplesPerBuffer, long& fBytesPerSample,
                               KDXSampleType& fSampleType, int& fWrapped, long& fOldestBuffer, long& fAddedFrames,
                               long& fNumberOfBuffers, UInt32& fChannelMask, long*& fDelays);

// The copying step of the adder, from T into the stored type D.
template <class T, class D>
void AddMaskedDelayedTypedBuffer(D* destination, const T* source, long sourceChannels, Handle& fSampleMemory,
                                 long& fCurrentAddBuffer, long& fNumberOfChannels, long& fSamplesPerBuffer,
                                 long& fBytesPerSample, long& fNumberOfBuffers, UInt32& fChannelMask,
                                 long*& fDelays);

// Copies `count` samples from source + offset into every stride-th
// element of the destination, converted to the destination's type.
template <class T>
void _kdxCopyChannel(void* destination, KDXSampleType destinationType, const T* source, long offset, long stride,
                     long count);

template <class T>
void KDXRingBuffer::AddBuffer(const T* source, long sourceChannels) {
  AddTypedInterleavedBuffer(source, sourceChannels, fSampleMemory, fCurrentAddBuffer, fNumberOfChannels,
                            fSamplesPerBuffer, fBytesPerSample, fSampleType, fWrapped, fOldestBuffer, fAddedFrames,
                            fNumberOfBuffers, fChannelMask, fDelays);
}
