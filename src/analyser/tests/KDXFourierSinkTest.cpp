/*
 * Checks the Fourier routines and the sink that turns ring buffer blocks into power spectra,
 * taking expected values from a Python script that exchanges files through a temporary folder. The
 * sink tests fill in its fields by hand, then add a block to a ring and call Sink, in that order,
 * and read the history and power arrays they supplied.
 */
#include "analyser/KDXFourierSink.h"

#include <gtest/gtest.h>

#include <vector>

#include "AnalyserTestSupport.h"
#include "analyser/KDXWindowFunctions.h"
#include "tests/support/VXOTestSupport.h"

namespace {

using analyser_test::RandomSamples;
using analyser_test::RelativeError;

TEST(KDXFourierSinkTest, Four1IsAnUnnormalisedComplexFFT) {
  std::vector<float> one = {0, 0.25f, -0.5f};  // 1-based: one complex value
  four1(one.data(), 1, 1);
  EXPECT_EQ(one, (std::vector<float>{0, 0.25f, -0.5f}));
  // The complex values 1 and 0 transform to their sum and difference, 1 + 0 and 1 - 0, so both
  // results are 1.
  std::vector<float> two = {0, 1, 0, 0, 0};
  four1(two.data(), 2, 1);
  EXPECT_EQ(two, (std::vector<float>{0, 1, 0, 1, 0}));

  vxo::test::TempFolder folder("four1");
  const size_t nn = 256;
  const std::vector<float> x = RandomSamples(2 * nn, 7);
  analyser_test::WriteFloats(folder / "data.f32", x);
  analyser_test::RunPython("fourier_check.py", "four1 " + folder.Path());
  const std::vector<double> want = analyser_test::ReadDoubles(folder / "expected.f64");
  // Element 0 is padding for the 1-based indexing, so the data are copied in and compared from
  // element 1.
  std::vector<float> d(1 + 2 * nn);
  std::copy(x.begin(), x.end(), d.begin() + 1);
  four1(d.data(), nn, 1);
  EXPECT_LT(RelativeError(d.data() + 1, want), 1e-5);
  // Back again: the data times nn.
  four1(d.data(), nn, -1);
  // Neither direction divides by the length, so a round trip multiplies each value by 256.
  for (size_t i = 0; i < 2 * nn; i++) EXPECT_NEAR(d[i + 1], x[i] * float(nn), 1e-3) << i;
}

TEST(KDXFourierSinkTest, UnpackingSplitsTheDCAndNyquistTerms) {
  std::vector<float> d(1 + 16, 0.0f);
  // The first complex value, 1 + 1i, carries two real terms: DC is the sum, 1 + 1 = 2, and Nyquist
  // the difference, 1 - 1 = 0. They are stored in d[1] and d[2].
  d[1] = d[2] = 1.0f;
  KDXUnpackRealTransform(d.data(), 16);
  EXPECT_EQ(d[1], 2.0f);
  EXPECT_EQ(d[2], 0.0f);
  for (size_t i = 3; i <= 16; i++) EXPECT_EQ(d[i], 0.0f) << i;
}

// A sink set up as its owner would: 4 blocks of 256 frames, N = 1024.
struct Radix2 {
  // Declared before the sink, whose initialiser needs hub.io.
  analyser_test::Hub hub;
  KDXRingBuffer* ring;
  KDXFourierSink sink{hub.io};
  std::vector<std::vector<float>> history, power;
  std::vector<float*> historyPointers, powerPointers;
  Radix2(UInt32 mask, long channels) {
    hub.driver->frames = 256;
    ring = new KDXRingBuffer(kRealSample, 4L, channels, 0);
    hub.io->SetRingBuffers(ring, new KDXRingBuffer(kRealSample, 4L, channels, 0));
    // Block count times block length must equal fN: 4 x 256 = 1024.
    sink.fBlockCount = 4;
    sink.fBlockLength = 256;
    sink.fN = 1024;
    sink.fChannelMask = mask;
    sink.fEnabled = 1;
    history.assign(2, std::vector<float>(1024, 0.0f));
    // A real transform of 1024 points has 1024 / 2 + 1 = 513 powers. A power cannot be negative,
    // so -1 marks entries the sink never wrote.
    power.assign(2, std::vector<float>(513, -1.0f));
    for (size_t k = 0; k < 2; k++) {
      historyPointers.push_back(history[k].data());
      powerPointers.push_back(power[k].data());
    }
    // Taken only after the loop, because push_back may move the pointer arrays.
    sink.fHistory = historyPointers.data();
    sink.fPower = powerPointers.data();
  }
};

TEST(KDXFourierSinkTest, PowersAreNumpysWindowedRfftScaledByTheWindowsEnergy) {
  Radix2 r(0b10, 2);  // channel 1 only
  const std::vector<float> x = RandomSamples(1024, 3);
  std::vector<float> block(512);
  for (int b = 0; b < 4; b++) {
    for (int f = 0; f < 256; f++) {
      // Channel 0 stays silent, so reading the wrong channel would give zeros.
      block[size_t(f * 2)] = 0.0f;
      block[size_t(f * 2 + 1)] = x[size_t(b * 256 + f)];
    }
    r.ring->AddBuffer(block.data(), 2);
    r.sink.Sink(r.ring);
  }
  EXPECT_EQ(r.sink.fTriggered, 1);
  EXPECT_EQ(theData.length, 1024);
  // Channel 1 lands in slot 0: slots follow the selected channels, not the channel numbers. The
  // samples must match exactly, without scaling or window.
  EXPECT_EQ(r.history[0], x);  // oldest first
  vxo::test::TempFolder folder("power");
  analyser_test::WriteFloats(folder / "x.f32", x);
  analyser_test::RunPython("fourier_check.py", "power " + folder.Path());
  const std::vector<double> want = analyser_test::ReadDoubles(folder / "expected.f64");
  ASSERT_EQ(want.size(), 513u);
  EXPECT_LT(RelativeError(r.power[0], want), 1e-4);
}

TEST(KDXFourierSinkTest, NoMaskBitOnlyRefreshesTheChannelCountAndTheOutputSideCanBeAnalysed) {
  Radix2 r(0, 3);
  std::vector<float> block(256 * 3, 0.5f);
  r.ring->AddBuffer(block.data(), 3);
  // Cleared so that the 3 read below can only come from the Sink call.
  r.sink.fRingChannelCount = 0;
  r.sink.Sink(r.ring);
  EXPECT_EQ(r.sink.fRingChannelCount, 3);
  EXPECT_EQ(r.sink.fTriggered, 0);
  EXPECT_EQ(r.power[0][0], -1.0f);
  // The output side: the hub's output ring, whatever ring is passed.
  r.sink.fChannelMask = 1;
  r.sink.fOutputSide = 1;
  KDXRingBuffer* out = r.hub.io->GetOutputRingBuffer();
  out->AddBuffer(block.data(), 3);
  r.sink.Sink(r.ring);
  // The history runs from oldest to newest, so the latest sample is at index 1023.
  EXPECT_EQ(r.history[0][1023], 0.5f);
  EXPECT_EQ(r.sink.fTriggered, 1);
}

}  // namespace
