/*
 * Checks the sample ring from single values up to whole blocks. Conversions between the five
 * sample types are compared with a table printed by a Python script, through each way a sample can
 * enter or leave a ring. The later tests follow blocks through adding, masks, delays, wrapping and
 * resizing, with expected positions worked out from the frame count. A ring takes its frame count,
 * rate and signedness from the audio driver when it is made, so the tests set the fake driver's
 * fields before they construct one.
 */
#include "analyser/KDXRingBuffer.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <sstream>

#include "AnalyserTestSupport.h"
#include "framework/KDXScriptedAnswers.h"
#include "platform/carbon/Dialogs.h"
#include "platform/carbon/Resources.h"
#include "platform/core/Memory.h"

namespace {

using analyser_test::Hub;

// Indexed by sample type number, in the order of the cases in WithType; float counts as signed.
constexpr bool kSigned[5] = {false, false, true, true, true};

// Carries a type as an empty value, so a generic lambda can get it back with decltype.
template <class T>
struct Tag {
  using type = T;
};

// Calls f with the C++ type of a sample type number.
template <class F>
void WithType(int t, F f) {
  switch (t) {
    case 0: f(Tag<UInt8>{}); break;
    case 1: f(Tag<UInt16>{}); break;
    case 2: f(Tag<SInt8>{}); break;
    case 3: f(Tag<SInt16>{}); break;
    default: f(Tag<float>{}); break;
  }
}

// The table's values are read as text first because strtof accepts "nan" and "inf", which stream
// extraction into a float does not do reliably.
template <class T>
T Parse(const std::string& text) {
  if constexpr (std::is_same_v<T, float>) {
    return std::strtof(text.c_str(), nullptr);
  } else {
    return T(std::strtol(text.c_str(), nullptr, 10));
  }
}

// Exact equality, except that two NaNs count as the same, which == would deny. A NaN on one side
// only is a mismatch.
template <class T>
bool Same(T a, T b) {
  if constexpr (std::is_same_v<T, float>) {
    if (std::isnan(a) || std::isnan(b)) return std::isnan(a) && std::isnan(b);
  }
  return a == b;
}

// A one-frame, one-channel ring of the stored type t (the driver says
// whether it is signed).
std::unique_ptr<KDXRingBuffer> OneSampleRing(Hub& hub, int t) {
  // Both fields must be set before the constructor runs, since it reads them there.
  hub.driver->twos = kSigned[t];
  hub.driver->frames = 1;
  auto ring = std::make_unique<KDXRingBuffer>(KDXSampleType(t), 1L, 1L, 0);
  EXPECT_EQ(ring->GetSampleType(), t);
  return ring;
}

TEST(KDXRingBufferTest, EveryConversionPathFollowsTheNumpyTable) {
  Hub hub;
  const auto lines = analyser_test::RunPython("sample_table.py", "");
  // Without this a script that printed nothing would let the loop pass with no value checked.
  ASSERT_GT(lines.size(), 100u);
  for (const std::string& line : lines) {
    std::istringstream in(line);
    int from = 0, to = 0;
    std::string input, expected;
    in >> from >> to >> input >> expected;
    // The nested calls turn the two type numbers of a line into the C++ types From and To, so one
    // body serves all pairs.
    WithType(from, [&](auto f) {
      using From = typename decltype(f)::type;
      WithType(to, [&](auto t) {
        using To = typename decltype(t)::type;
        const From x = Parse<From>(input);
        const To want = Parse<To>(expected);
        EXPECT_TRUE(Same(KDXConvertSample<To>(x), want)) << line;
        // The adder stores the source into a ring of the wanted type.
        auto adding = OneSampleRing(hub, to);
        adding->AddBuffer(&x, 1);
        EXPECT_TRUE(Same(*reinterpret_cast<To*>(adding->GetNthPhysicalBufferPtr(0)), want)) << "adder " << line;
        // The readers read a stored sample as the wanted type.
        auto reading = OneSampleRing(hub, from);
        *reinterpret_cast<From*>(reading->GetNthPhysicalBufferPtr(0)) = x;
        To got{};
        // Exactly one of these branches is compiled for a given To: the reader that returns that
        // type.
        if constexpr (std::is_same_v<To, UInt8>) got = reading->GetOffsetBinary8Sample(0, 0);
        if constexpr (std::is_same_v<To, UInt16>) got = reading->GetOffsetBinary16Sample(0, 0);
        if constexpr (std::is_same_v<To, SInt8>) got = reading->GetTwosComplement8Sample(0, 0);
        if constexpr (std::is_same_v<To, SInt16>) got = reading->GetTwosComplement16Sample(0, 0);
        if constexpr (std::is_same_v<To, float>) got = reading->GetRealSample(0, 0);
        EXPECT_TRUE(Same(got, want)) << "reader " << line;
        // SetSample takes unsigned 8-bit, signed 16-bit and float values.
        if constexpr (std::is_same_v<From, UInt8> || std::is_same_v<From, SInt16> || std::is_same_v<From, float>) {
          auto setting = OneSampleRing(hub, to);
          setting->SetSample(0, 0, x);
          EXPECT_TRUE(Same(*reinterpret_cast<To*>(setting->GetNthPhysicalBufferPtr(0)), want)) << "set " << line;
        }
        // _kdxCopyChannel converts into every stride-th element.
        To copied[3] = {};
        // All three source samples are equal, so the value expected in copied[0] does not depend
        // on which of them is read.
        const From three[3] = {x, x, x};
        _kdxCopyChannel(copied, KDXSampleType(to), three, 1, 2, 1);
        EXPECT_TRUE(Same(copied[0], want)) << "copy " << line;
      });
    });
  }
}

class RingTest : public ::testing::Test {
 protected:
  Hub hub;
  // Only for rings of kRealSample, as the cast does not convert. The index may lie outside the
  // ring; it wraps.
  float* Buffer(KDXRingBuffer& r, long n) { return reinterpret_cast<float*>(r.GetNthPhysicalBufferPtr(n)); }
};

TEST_F(RingTest, BufferIndexesWrapBothWays) {
  hub.driver->frames = 4;
  KDXRingBuffer ring(kRealSample, 8L, 2L, 0);
  ASSERT_EQ(ring.GetNumberOfBuffers(), 8);
  EXPECT_EQ(Buffer(ring, -1), Buffer(ring, 7));
  EXPECT_EQ(Buffer(ring, 9), Buffer(ring, 1));
  // -17 + 3 * 8 = 7, so an index more than one turn below zero wraps too.
  EXPECT_EQ(Buffer(ring, -17), Buffer(ring, 7));
  // Channels are interleaved: 4 frames of 2 channels put neighbouring buffers 8 floats apart.
  EXPECT_EQ(Buffer(ring, 1) - Buffer(ring, 0), 8);
}

TEST_F(RingTest, AddsAdvanceAndWrapTheRing) {
  hub.driver->frames = 10;
  KDXRingBuffer ring(kRealSample, 4L, 1L, 0);
  float block[10] = {};
  for (int i = 0; i < 3; i++) ring.AddBuffer(block, 1);
  EXPECT_EQ(ring.fCurrentAddBuffer, 3);
  EXPECT_EQ(ring.fWrapped, 0);
  EXPECT_EQ(ring.fOldestBuffer, 0);
  // The frame count stays at 0 until the ring has filled once. The fourth add then sets it to 4 *
  // 10 = 40, and the next adds its own 10.
  EXPECT_EQ(ring.fAddedFrames, 0);
  ring.AddBuffer(block, 1);
  EXPECT_EQ(ring.fWrapped, 1);
  EXPECT_EQ(ring.fOldestBuffer, 0);
  EXPECT_EQ(ring.fAddedFrames, 40);
  EXPECT_EQ(ring.fCurrentAddBuffer, 0);
  ring.AddBuffer(block, 1);
  // Once wrapped, the buffer to be filled next is also the oldest: the fifth add overwrote buffer
  // 0, so both indexes are 1.
  EXPECT_EQ(ring.fOldestBuffer, 1);
  EXPECT_EQ(ring.fAddedFrames, 50);
  EXPECT_EQ(ring.fCurrentAddBuffer, 1);
}

// Mask 0 takes the source channels in order. Mask 5, binary 101, picks source channels 0 and 2 and
// packs them into ring channels 0 and 1, which leaves ring channel 2 without a source and
// therefore zero.
TEST_F(RingTest, MasksPickSourceChannelsAndZeroTheRest) {
  hub.driver->frames = 2;
  // Source sample (frame f, channel c) = 10 f + c + 1.
  float source[8];
  for (int f = 0; f < 2; f++)
    for (int c = 0; c < 4; c++) source[f * 4 + c] = float(10 * f + c + 1);
  struct Case {
    long ringChannels, sourceChannels;
    UInt32 mask;
    std::vector<float> frame0, frame1;
  } cases[] = {
      {2, 4, 0, {1, 2}, {11, 12}},
      {3, 4, 5, {1, 3, 0}, {11, 13, 0}},
      {2, 1, 0, {1, 0}, {2, 0}},  // read as one channel, the source runs 1, 2
  };
  for (const Case& c : cases) {
    KDXRingBuffer ring(kRealSample, 2L, c.ringChannels, 0);
    ring.fChannelMask = c.mask;
    ring.AddBuffer(source, c.sourceChannels);
    const float* b = Buffer(ring, 0);
    for (long ch = 0; ch < c.ringChannels; ch++) {
      EXPECT_EQ(b[ch], c.frame0[size_t(ch)]) << c.mask << " channel " << ch;
      EXPECT_EQ(b[c.ringChannels + ch], c.frame1[size_t(ch)]) << c.mask << " channel " << ch;
    }
  }
  // Unfilled channels of offset-binary rings hold silence, the centre.
  hub.driver->twos = 0;
  KDXRingBuffer ring(kOffsetBinary8, 2L, 2L, 0);
  // A source of one channel leaves ring channel 1 unfilled. A zero byte there would read as full
  // negative, not as 0.0.
  ring.AddBuffer(source, 1);
  EXPECT_EQ(ring.GetRealSample(1, 0), 0.0f);
}

TEST_F(RingTest, ADelayWritesBackFromTheAddBufferAndWrapsAtTheRingsEnd) {
  hub.driver->frames = 8;
  KDXRingBuffer ring(kRealSample, 4L, 2L, 0);
  float source[16];
  for (int f = 0; f < 8; f++) {
    source[f * 2] = float(f + 1);
    source[f * 2 + 1] = float(100 + f);
  }
  // Adding buffer 0 with a delay of 5 starts 5 frames before the ring's
  // end (frame 27 of 32): frames 27 to 31, then 0 to 2.
  ring.fDelays[0] = 5;
  // The ring is 4 * 8 = 32 frames long, and 0 - 5 wraps to 27. Channel 0 sits at the even floats,
  // hence the index times 2 below.
  ring.AddBuffer(source, 2);
  const float* all = Buffer(ring, 0);
  for (int f = 0; f < 5; f++) EXPECT_EQ(all[(27 + f) * 2], float(f + 1)) << f;
  for (int f = 0; f < 3; f++) EXPECT_EQ(all[f * 2], float(f + 6)) << f;
  // Exactly 8 frames were written: the piece after the wrap ends at frame 2.
  EXPECT_EQ(all[3 * 2], 0.0f);
  for (int f = 0; f < 8; f++) EXPECT_EQ(all[f * 2 + 1], float(100 + f)) << "undelayed channel";
  // From buffer 2 on, a delay of 3 lands in one piece.
  ring.fDelays[0] = 3;
  ring.AddBuffer(source, 2);
  ring.AddBuffer(source, 2);
  // The first of these two adds goes to buffer 1, the second to buffer 2, whose first frame is 16.
  // With the delay of 3 it starts at 13 and ends at 20, across the edge between buffers 1 and 2.
  for (int f = 0; f < 8; f++) EXPECT_EQ(all[(13 + f) * 2], float(f + 1)) << f;
}

TEST_F(RingTest, SizesFromSecondsAndFromTheMemoryThereIs) {
  hub.driver->frames = 512;
  hub.driver->rate = 44100.0f;
  KDXRingBuffer second(kRealSample, 1.0f, 2L, 0);
  // 44100 / 512 = 86.13, and the part buffer is dropped.
  EXPECT_EQ(second.GetNumberOfBuffers(), 86);
  EXPECT_EQ(second.GetNumberOfSamplesPerBuffer(), 512);
  // A fraction of a buffer still gives one.
  KDXRingBuffer tiny(kRealSample, 0.001f, 2L, 0);
  EXPECT_EQ(tiny.GetNumberOfBuffers(), 1);

  // Bytes in one buffer: 512 frames, 2 channels, 4 bytes a float. The limits below are given in
  // such buffers.
  const Size buffer = 512 * 2 * 4;
  struct Case {
    int temporary;
    Size heap, temp;
    long buffers;
    int inHeap;
  } cases[] = {
      {0, 30 * buffer, vxo::memory::kNoLimit, 25, 1},  // 100, 50, 25
      {1, vxo::memory::kNoLimit, 30 * buffer, 100, 1},  // temporary memory refuses, the heap takes it
      {1, 10 * buffer, 30 * buffer, 25, 0},
  };
  for (const Case& c : cases) {
    vxo::memory::SetBlockLimits(c.heap, c.temp);
    KDXRingBuffer ring(kRealSample, 100L, 2L, c.temporary);
    // The limits are global, so they are lifted as soon as the ring has its memory.
    vxo::memory::SetBlockLimits(vxo::memory::kNoLimit, vxo::memory::kNoLimit);
    EXPECT_EQ(ring.GetNumberOfBuffers(), c.buffers);
    EXPECT_EQ(ring.fInApplicationHeap, c.inHeap);
    EXPECT_EQ(ring.fLocked, 1);
  }
}

TEST_F(RingTest, BufferSizeChangesGrowTheBlockAndKeepOrLoseTheSamples) {
  hub.driver->frames = 4;
  KDXRingBuffer ring(kRealSample, 2L, 2L, 0);
  float source[8] = {1, 2, 3, 4, 5, 6, 7, 8};
  ring.AddBuffer(source, 2);
  const Ptr before = ring.GetNthPhysicalBufferPtr(0);
  // SetBufferSize takes bytes: frames * channels * 4. Here that is 32, what the ring already has,
  // so the block must not move.
  ring.SetBufferSize(4 * 2 * 4);  // the same frame count
  EXPECT_EQ(ring.GetNumberOfSamplesPerBuffer(), 4);
  EXPECT_EQ(ring.GetNthPhysicalBufferPtr(0), before);
  ring.SetBufferSize(2 * 2 * 4);  // smaller: the block stays
  EXPECT_EQ(ring.GetNumberOfSamplesPerBuffer(), 2);
  // Still 2 buffers of 4 frames, 64 bytes, though only 2 frames of each are now in use.
  EXPECT_EQ(GetHandleSize(ring.fSampleMemory), 2 * 4 * 2 * 4);
  ring.SetBufferSize(16 * 2 * 4);
  EXPECT_EQ(GetHandleSize(ring.fSampleMemory), 2 * 16 * 2 * 4);
  EXPECT_EQ(Buffer(ring, 0)[7], 8.0f);  // grown in place: kept
  EXPECT_EQ(ring.fLocked, 1);
  // When the heap cannot grow it, the block moves to temporary memory
  // and starts silent.
  vxo::memory::SetBlockLimits(2 * 16 * 2 * 4, vxo::memory::kNoLimit);
  ring.SetBufferSize(32 * 2 * 4);
  vxo::memory::SetBlockLimits(vxo::memory::kNoLimit, vxo::memory::kNoLimit);
  EXPECT_EQ(GetHandleSize(ring.fSampleMemory), 2 * 32 * 2 * 4);
  EXPECT_EQ(ring.fInApplicationHeap, 0);
  EXPECT_EQ(Buffer(ring, 0)[0], 0.0f);
}

TEST_F(RingTest, RatesAsFixedPoint) {
  KDXRingBuffer ring(kRealSample, 1L, 1L, 0);
  // The rate is 16.16 fixed point, whole hertz in the upper half. 44100 << 16 is too large for a
  // signed 32-bit value, hence the unsigned constants.
  EXPECT_EQ(ring.fSampleRateFixed, 44100u << 16);  // from the driver
  // The setter returns the rate it replaces.
  EXPECT_FLOAT_EQ(ring.SetSampleRateFloating(22050.5), 44100.0f);
  EXPECT_EQ(ring.fSampleRateFixed, (22050u << 16) | 0x8000u);
  ring.SetSampleRateFloating(48000.5);
  EXPECT_EQ(ring.fSampleRateFixed, 48000u << 16);  // the fraction goes above 32768
  // The floating rate is kept apart from the fixed one and does not lose the half.
  EXPECT_FLOAT_EQ(ring.GetSampleRateFloating(), 48000.5f);
}

TEST_F(RingTest, SingleSamplesAreAddressedFromTheOldestBuffer) {
  hub.driver->frames = 2;
  KDXRingBuffer ring(kRealSample, 2L, 1L, 0);
  float block[2] = {0.25f, 0.5f};
  // Two adds fill the ring and the third overwrites buffer 0.
  for (int i = 0; i < 3; i++) ring.AddBuffer(block, 1);
  // Oldest buffer 1, 6 frames added: frame b = 6 is the oldest's first.
  EXPECT_EQ(ring.fOldestBuffer, 1);
  EXPECT_FLOAT_EQ(ring.GetRealSample(0, 6), 0.25f);
  EXPECT_FLOAT_EQ(ring.GetRealSample(1, 6), 0.5f);
  ring.SetSample(0, 6, SInt16(-16384));
  // -16384 / 32768 = -0.5, stored at the start of buffer 1, where frame 6 was read.
  EXPECT_FLOAT_EQ(Buffer(ring, 1)[0], -0.5f);
  // Outside the memory nothing is read or written.
  EXPECT_EQ(ring.GetRealSample(0, 0), 0.0f);
  ring.SetSample(0, 1000, 1.0f);
}

TEST_F(RingTest, ChannelCountComesFromThePreferenceWithinTheMatrices) {
  // No application object: the default 8 and no write-back.
  KDXRingBuffer ring(kRealSample, 1L, 0L, 0);
  // A channel count of 0 asks the ring to choose its own.
  EXPECT_EQ(ring.GetNumberOfChannels(), 8);
  gUseTDMDriver = 1;
  KDXRingBuffer tdm(kRealSample, 1L, 0L, 0);
  // The flag is global and is read while the ring is made, so it can be cleared before the check
  // and does not reach later tests.
  gUseTDMDriver = 0;
  EXPECT_EQ(tdm.GetNumberOfChannels(), 2);
}

TEST(KDXRingBufferNoDriverTest, WithoutADriverDialog202ShowsAndTheOwnerHearsOfIt) {
  setenv("VXO_DISPLAY", "headless", 1);
  const char* root = std::getenv("VXO_SOURCE_ROOT");
  ASSERT_GE(vxo::OpenResourceFile((std::string(root ? root : ".") + "/resources/Analyser.rsrc.txt").c_str()), 0);
  vxo::answers::ClearOpenings();
  // The answer is queued before the ring exists because the constructor itself opens the dialog.
  ASSERT_TRUE(KDXPushScriptedAnswer("item 1"));
  // This test makes no Hub, so there is no interface to supply a driver and the ring must look for
  // one itself.
  ASSERT_EQ(gAudioInterface, nullptr);
  // Device 0 makes a driver with no device; device 1 none.
  KDXRingBuffer ring(kRealSample, 4L, 2L, 0);
  EXPECT_EQ(ring.QueryInitError(), kKDXNoAudioDeviceErr);
  ASSERT_EQ(vxo::answers::Openings().size(), 1u);
  EXPECT_NE(vxo::answers::Openings()[0].find("found no audio input"), std::string::npos);
  // A ring that failed to start has no buffers, returns null for their memory, and leaves its
  // index alone when a block is added.
  EXPECT_EQ(ring.GetNumberOfBuffers(), 0);
  EXPECT_EQ(ring.GetNthPhysicalBufferPtr(0), nullptr);
  float block[8] = {};
  ring.AddBuffer(block, 2);
  EXPECT_EQ(ring.fCurrentAddBuffer, 0);
  // An available device-0 driver is opened, used and deleted.
  KDXSetCoreAudioDriverMaker([]() -> KDXAudioDriver* {
    auto* d = new analyser_test::FakeDriver();
    // Set inside the maker, as the ring asks for the driver during its own construction and the
    // test never holds it.
    d->frames = 64;
    return d;
  });
  KDXRingBuffer made(kRealSample, 4L, 2L, 0);
  // The maker is global too and would otherwise serve rings made later.
  KDXSetCoreAudioDriverMaker(nullptr);
  EXPECT_EQ(made.QueryInitError(), noErr);
  EXPECT_EQ(made.GetNumberOfSamplesPerBuffer(), 64);
  // Still the one opening from the first ring: this one showed no dialog.
  EXPECT_EQ(vxo::answers::Openings().size(), 1u);
}

}  // namespace
