// The tracking objects: the samples of a ring's current block for the
// analyser's time-domain displays, converted to the display's sample type
// T (signed char, unsigned char, short, unsigned short or float) by the
// one conversion table. KDXTrackingSink copies one channel (numbered from
// 0); KDXTrackingPump copies every requested channel of its mask (numbered
// from 1 in CopyCurrentBuffer), each moved back by its own delay through
// the ring (wrapping), and reports the block's time.
//
// The owner sets the ring, points the current block at a completed block
// and does not move it while the pump is busy. Copies run on the main
// thread. A client array that is none, or (for the pump) of a block length
// that changed, is made anew; the caller owns it. Running out of memory
// is a fatal assertion.
#pragma once

#include <atomic>
#include <vector>

#include "platform/core/CoreTypes.h"

class KDXRingBuffer;

template <class T>
class KDXTrackingSink {
 public:
  void SetRingBuffer(KDXRingBuffer* rb) { fRingBuffer = rb; }
  void SetCurrentBlock(long block) { fCurrentBlock = SInt32(block); }
  // count becomes the block length; a channel outside the ring copies
  // nothing and returns buf.
  T* CopyCurrentBuffer(T* buf, long channel, long& count) const;

 private:
  KDXRingBuffer* fRingBuffer = nullptr;
  SInt32 fCurrentBlock = 0;
};

template <class T>
class KDXTrackingPump {
 public:
  // The delays follow the ring's channels (0 when set).
  void SetRingBuffer(KDXRingBuffer* rb);
  void SetCurrentBlock(long block) { fCurrentBlock = SInt32(block); }
  void SetChannelMask(UInt32 mask) { fChannelMask = mask; }
  // Channel 0-based; at most the ring's length less one block.
  void SetChannelDelay(long channel, long samples);
  SInt32 QueryBusy() const { return fBusy.load(); }

  T* CopyCurrentBuffer(T* buf, long channel, long& count) const;
  // bufs has one entry per selected channel, in ascending channel order.
  // count becomes the block length; when it was another, every selected
  // channel's array is replaced. time: the block's time.
  void CopyCurrentBuffers(T** bufs, UInt32 request, long& count, float& time) const;

 private:
  KDXRingBuffer* fRingBuffer = nullptr;
  SInt32 fCurrentBlock = 0;
  mutable std::atomic<SInt32> fBusy{0};
  std::vector<SInt32> fDelays;
  UInt32 fChannelMask = 0;
};
