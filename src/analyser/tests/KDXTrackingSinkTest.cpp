/*
 * Checks how the tracking sink and pump copy single channels out of a ring buffer. A small ring
 * with computable samples is filled first; a reader is then given the ring and a current block,
 * and its copies are compared with the expected values. The tests cover channel numbering,
 * per-channel delay, reuse of the caller's arrays and conversion between sample types. Arrays the
 * readers allocate belong to the caller, who frees them with delete[].
 */
#include "analyser/KDXTrackingSink.h"

#include <gtest/gtest.h>

#include <vector>

#include "AnalyserTestSupport.h"

namespace {

using analyser_test::Hub;

// A float ring of 4 blocks of 8 frames, 2 channels: sample (block b,
// frame f, channel c) = (100 b + 10 c + f) / 1000.
struct Ring {
  Hub hub;
  KDXRingBuffer* ring;
  explicit Ring(KDXSampleType type = kRealSample, int twos = 1) {
    // The ring's constructor is given no block length, so the driver's frame count and sign
    // convention have to be in place before it is made.
    hub.driver->frames = 8;
    hub.driver->twos = twos;
    ring = new KDXRingBuffer(type, 4L, 2L, 0);
    hub.io->SetRingBuffers(ring, nullptr);
    std::vector<float> block(16);
    for (int b = 0; b < 4; b++) {
      for (int f = 0; f < 8; f++)
        for (int c = 0; c < 2; c++) block[size_t(f * 2 + c)] = float(100 * b + 10 * c + f) / 1000.0f;
      ring->AddBuffer(block.data(), 2);
    }
  }
  // The channel comes before the frame here: Value(2, 1, 3) is (200 + 10 + 3) / 1000 = 0.213.
  static float Value(int b, int c, int f) { return float(100 * b + 10 * c + f) / 1000.0f; }
};

TEST(KDXTrackingSinkTest, OneChannelOfTheCurrentBlockInTheClientsType) {
  Ring r;
  KDXTrackingSink<float> sink;
  sink.SetRingBuffer(r.ring);
  sink.SetCurrentBlock(2);
  long count = 0;
  float* buf = sink.CopyCurrentBuffer(nullptr, 1, count);  // channel from 0
  EXPECT_EQ(count, 8);
  for (int f = 0; f < 8; f++) EXPECT_FLOAT_EQ(buf[f], Ring::Value(2, 1, f));
  // Channels 0 and 1 exist, so 2 is one past the end; the caller's array comes back as it was
  // passed.
  EXPECT_EQ(sink.CopyCurrentBuffer(buf, 2, count), buf);  // no such channel
  delete[] buf;
  KDXTrackingPump<short> pump;
  pump.SetRingBuffer(r.ring);
  pump.SetCurrentBlock(1);
  // The pump counts from 1 where the sink above counts from 0, so the same argument 1 means the
  // ring's first channel here.
  short* s = pump.CopyCurrentBuffer(nullptr, 1, count);  // channel from 1
  EXPECT_EQ(s[3], KDXConvertSample<short>(Ring::Value(1, 0, 3)));
  delete[] s;
}

TEST(KDXTrackingSinkTest, ThePumpDelaysChannelsBackIntoTheRingsLastBlock) {
  Ring r;
  KDXTrackingPump<float> pump;
  pump.SetRingBuffer(r.ring);
  pump.SetChannelMask(0b11);
  // In the delay call and the masks channels count from 0: index 1 is bit 1 and fills bufs[1],
  // three frames late.
  pump.SetChannelDelay(1, 3);
  pump.SetCurrentBlock(0);
  float* bufs[2] = {nullptr, nullptr};
  long count = 0;
  float time = -1;
  pump.CopyCurrentBuffers(bufs, 0b11, count, time);
  EXPECT_EQ(count, 8);
  EXPECT_EQ(time, 0.0f);
  EXPECT_EQ(pump.QueryBusy(), 0);
  for (int f = 0; f < 8; f++) EXPECT_FLOAT_EQ(bufs[0][f], Ring::Value(0, 0, f));
  // Block 0 delayed by 3: the ring's last block's frames 5 to 7, then 0 to 4.
  for (int f = 0; f < 3; f++) EXPECT_FLOAT_EQ(bufs[1][f], Ring::Value(3, 1, 5 + f)) << f;
  for (int f = 3; f < 8; f++) EXPECT_FLOAT_EQ(bufs[1][f], Ring::Value(0, 1, f - 3)) << f;
  // From another block the delay reads the block before.
  pump.SetCurrentBlock(2);
  float* kept = bufs[1];
  // The count still holds 8 from the first call, which matches the block length, so the existing
  // array is refilled in place.
  pump.CopyCurrentBuffers(bufs, 0b10, count, time);
  EXPECT_EQ(bufs[1], kept);
  // Three frames before block 2 starts is frame 5 of block 1: (100 + 10 + 5) / 1000 = 0.115.
  EXPECT_FLOAT_EQ(bufs[1][0], Ring::Value(1, 1, 5));
  // A block-length change replaces every array, whatever was asked.
  float* before0 = bufs[0];
  // A marker in channel 0, which the mask 0b10 leaves out. It can vanish only because the stale
  // count of 4 differs from 8.
  bufs[0][0] = 42.0f;
  long stale = 4;
  pump.CopyCurrentBuffers(bufs, 0b10, stale, time);
  EXPECT_EQ(stale, 8);
  EXPECT_NE(bufs[0][0], 42.0f);
  (void)before0;
  delete[] bufs[0];
  delete[] bufs[1];
}

TEST(KDXTrackingSinkTest, ConversionsFollowTheSharedTable) {
  struct Case {
    KDXSampleType type;
    int twos;
    float stored;  // added as float, stored in the ring's type
    double asSChar, asUChar, asShort, asUShort, asFloat;
  } cases[] = {
      {kRealSample, 1, 1.0f, 127, 255, 32767, 65535, 1.0},
      {kRealSample, 1, -1.0f, -128, 0, -32768, 0, -1.0},
      {kOffsetBinary8, 0, -1.0f, -128, 0, -32768, 0, -1.0},      // unsigned 8-bit 0
      {kOffsetBinary8, 0, 0.0f, 0, 128, 0, 32768, 0.0},          // unsigned 8-bit 128
      {kTwosComplement8, 1, -1.0f / 128, -1, 127, -256, 32512, -1.0 / 128},  // signed 8-bit -1
  };
  for (const Case& c : cases) {
    Ring r(c.type, c.twos);
    std::vector<float> block(16, c.stored);
    r.ring->AddBuffer(block.data(), 2);  // buffer 0 again
    // The argument's value is ignored; only its type matters, choosing the pump's client type.
    // Every sample of the block is equal, so the first one stands for all.
    auto one = [&](auto tag) {
      using T = decltype(tag);
      KDXTrackingPump<T> pump;
      pump.SetRingBuffer(r.ring);
      pump.SetCurrentBlock(0);
      long count = 0;
      T* buf = pump.CopyCurrentBuffer(nullptr, 1, count);
      const double got = double(buf[0]);
      delete[] buf;
      return got;
    };
    EXPECT_EQ(one(SInt8()), c.asSChar) << c.type << " " << c.stored;
    EXPECT_EQ(one(UInt8()), c.asUChar) << c.type << " " << c.stored;
    EXPECT_EQ(one(SInt16()), c.asShort) << c.type << " " << c.stored;
    EXPECT_EQ(one(UInt16()), c.asUShort) << c.type << " " << c.stored;
    EXPECT_FLOAT_EQ(float(one(0.0f)), float(c.asFloat)) << c.type << " " << c.stored;
  }
}

}  // namespace
