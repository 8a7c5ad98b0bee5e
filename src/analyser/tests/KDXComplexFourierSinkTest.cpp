#include "analyser/KDXComplexFourierSink.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <sstream>
#include <vector>

#include "AnalyserTestSupport.h"
#include "analyser/KDXWindowFunctions.h"
#include "platform/core/Memory.h"
#include "tests/support/VXOTestSupport.h"

namespace {

using analyser_test::Hub;
using analyser_test::RandomSamples;
using analyser_test::RelativeError;

template <class T>
void Reset() {
  cf_destroyZororida<T>();
  KDXBuiltInWindowType<T>() = 2;
}

// The window of the precision T, built for n.
template <class T>
std::vector<float> Window(long type, int n) {
  Reset<T>();
  KDXSetBuiltInWindowType<T>(type);
  cf_initZororida<T>(n);
  const KDXZororidaData<T>& r = KDXZororidaRecord<T>();
  return std::vector<float>(r.wieghts, r.wieghts + n + 1);
}

TEST(KDXWindowFunctionsTest, BuiltInWindowsAreScipysScaledToAMeanOfOneHalf) {
  for (int n : {8, 1024}) {
    const auto lines = analyser_test::RunPython("fourier_check.py", "window " + std::to_string(n));
    ASSERT_EQ(lines.size(), 5u);
    for (long type = 0; type < 5; type++) {
      std::istringstream values(lines[size_t(type)]);
      const std::vector<float> single = Window<float>(type, n), dual = Window<double>(type, n);
      for (int i = 0; i <= n; i++) {
        double want = 0;
        ASSERT_TRUE(values >> want) << type << " " << n;
        EXPECT_NEAR(single[size_t(i)], want, 1e-6) << type << " " << n << " " << i;
        EXPECT_NEAR(dual[size_t(i)], want, 1e-6) << type << " " << n << " " << i;
      }
    }
  }
  const std::vector<float> rectangular = Window<float>(0, 8);
  EXPECT_NEAR(rectangular[0], 0.4444f, 1e-4);
  EXPECT_EQ(rectangular[8], 1.0f);
  const std::vector<float> hann = Window<float>(2, 1024);
  double sum = 0;
  for (int i = 0; i < 1024; i++) sum += hann[size_t(i)];
  EXPECT_NEAR(sum, 512.0, 1e-3);
  EXPECT_EQ(hann[0], 0.0f);
  Reset<float>();
  Reset<double>();
}

TEST(KDXWindowFunctionsTest, CallersWindowsStayUntilAnotherTypeOrLength) {
  Reset<float>();
  Reset<double>();
  cf_initZororida<float>(8);
  cf_initZororida<double>(8);
  float* copy = KDXQueryWindowCopy<float>();
  EXPECT_EQ(copy[8], cf_theData.wieghts[8]);
  delete[] copy;
  float* mine = KDXMakeReplacementWindowBuffer<float>();
  for (int i = 0; i <= 8; i++) mine[i] = 3.0f;  // used as it is, unscaled
  KDXSetWindow<float>(mine);
  EXPECT_EQ(cf_theData.wieghts, mine);
  EXPECT_EQ(gWhichBuiltInWindow, 2);
  KDXSetBuiltInWindowType<float>(2);  // the current type: kept
  EXPECT_EQ(cf_theData.wieghts[4], 3.0f);
  KDXSetBuiltInWindowType<float>(7);  // not a type: refused, kept
  EXPECT_EQ(gWhichBuiltInWindow, 2);
  EXPECT_EQ(cf_theData.wieghts[4], 3.0f);
  // Each precision has its own type.
  KDXSetBuiltInWindowType<float>(0);
  EXPECT_NEAR(cf_theData.wieghts[4], 0.4444f, 1e-4);
  EXPECT_EQ(gWhichBuiltInWindowD, 2);
  EXPECT_NEAR(cf_theDataD.wieghts[4], 1.0f, 1e-6);  // Hann's peak, scaled by 0.5 N / (N / 2)
  Reset<float>();
  Reset<double>();
}

template <class T>
std::vector<double> Zororida(const std::vector<float>& x, int n) {
  // Head room before element 0 and one element after n, as the sinks keep.
  std::vector<float> in(x);
  std::vector<T> out(size_t(n) + 20, T(0));
  ComplexZororida(in.data(), out.data() + 8, n);
  return std::vector<double>(out.begin() + 9, out.begin() + 9 + n);
}

TEST(KDXComplexZororidaTest, PackedSpectraAreTwiceNumpysRfftOfTheWindowedBlock) {
  vxo::test::TempFolder folder("zororida");
  for (int n : {512, 4096}) {
    const std::vector<float> x = RandomSamples(size_t(n), unsigned(n));
    Reset<float>();
    Reset<double>();
    const std::vector<double> single = Zororida<float>(x, n), dual = Zororida<double>(x, n);
    analyser_test::WriteFloats(folder / "x.f32", x);
    // Each precision's own table (the double one sums in double precision).
    for (const float* w : {cf_theData.wieghts, cf_theDataD.wieghts}) {
      analyser_test::WriteFloats(folder / "w.f32", std::vector<float>(w, w + n));
      analyser_test::RunPython("fourier_check.py", "spectrum " + folder.Path());
      const std::vector<double> want = analyser_test::ReadDoubles(folder / "expected.f64");
      ASSERT_EQ(want.size(), size_t(n));
      if (w == cf_theData.wieghts) {
        EXPECT_LT(RelativeError(single, want), 1e-5) << n;
      } else {
        EXPECT_LT(RelativeError(dual, want), 1e-10) << n;
      }
    }
  }
  // A Hann-windowed sine of amplitude 1 at bin j peaks at N / 2.
  const int n = 1024, j = 37;
  std::vector<float> sine(n);
  for (int i = 0; i < n; i++) sine[size_t(i)] = float(std::sin(2 * M_PI * j * i / n));
  for (const std::vector<double>& s : {Zororida<float>(sine, n), Zororida<double>(sine, n)})
    EXPECT_NEAR(std::hypot(s[size_t(2 * j)], s[size_t(2 * j + 1)]), n / 2.0, 1e-2);
  Reset<float>();
  Reset<double>();
}

// A float ring of `channels` channels whose sample (frame f, channel c) of
// the stream is Value(f, c), added block by block.
struct Stream {
  static float Value(long f, long c) { return float(std::sin(0.01 * double(f) * double(c + 1)) * 0.5); }
  Hub hub;
  KDXRingBuffer* ring;
  long added = 0;
  Stream(long frames, long buffers, long channels) {
    hub.driver->frames = frames;
    ring = new KDXRingBuffer(kRealSample, buffers, channels, 0);
    hub.io->SetRingBuffers(ring, nullptr);
  }
};

// Adds `blocks` blocks of the stream and tells the sink after each.
void Feed(Stream& s, KDXDataSink& sink, long blocks) {
  const long frames = s.ring->GetNumberOfSamplesPerBuffer(), channels = s.ring->GetNumberOfChannels();
  std::vector<float> block(size_t(frames * channels));
  for (long b = 0; b < blocks; b++, s.added++) {
    for (long f = 0; f < frames; f++)
      for (long c = 0; c < channels; c++) block[size_t(f * channels + c)] = Stream::Value(s.added * frames + f, c);
    s.ring->AddBuffer(block.data(), channels);
    sink.Sink(s.ring);
  }
}

// The spectrum of channel c's last n stream frames ending `back` frames
// before the newest.
template <class T>
std::vector<double> Expected(const Stream& s, long c, int n, long back, long frames) {
  std::vector<float> x{};
  x.resize(size_t(n));
  const long end = s.added * frames - back;
  for (long i = 0; i < n; i++) x[size_t(i)] = Stream::Value(end - n + i, c);
  return Zororida<T>(x, n);
}

TEST(KDXComplexFourierSinkTest, DepthAndBlockLengthGiveTheSpanAndTheLength) {
  struct Case {
    long frames, depth;
    SInt32 blocks, n;
  } cases[] = {
      {512, 8, 16, 8192}, {1000, 3, 3, 2048}, {5000, 1, 1, 4096},  // a block longer than the depth
      {512, 0, 2, 1024},                                           // depth at least 1
      {512, 1000, 128, 65536},                                     // and at most 64
  };
  for (const Case& c : cases) {
    Stream s(c.frames, 2, 2);
    KDXComplexFourierSink sink(s.hub.io, c.depth, 0b11, 0, 8);
    EXPECT_EQ(sink.QueryBlockCount(), c.blocks) << c.frames << " " << c.depth;
    EXPECT_EQ(sink.GetNumberOfSamplesPerBuffer(), c.n) << c.frames << " " << c.depth;
    EXPECT_EQ(sink.QueryWindowLength(), c.n);
    EXPECT_EQ(sink.QueryOption(), 8);
    EXPECT_FLOAT_EQ(sink.HertzPerBin(), 44100.0f / float(c.n));
  }
}

template <class Sink, class T>
void MaskedDelayedSpectra() {
  Stream s(512, 8, 4);
  Sink sink(s.hub.io, 1, 0b101, 0, 8);  // channels 0 and 2; 2 blocks, N = 1024
  EXPECT_EQ(s.hub.io->QueryDataSink(), &sink);
  ASSERT_EQ(sink.QuerySelectedCount(), 2);
  // Before the first block: spectra of silence.
  float* bufs[3] = {nullptr, nullptr, nullptr};
  long count = 0;
  sink.CopyCurrentBuffers(bufs, 0b101, count);
  EXPECT_EQ(count, 1024);
  ASSERT_NE(bufs[0], nullptr);
  ASSERT_NE(bufs[1], nullptr);
  EXPECT_EQ(bufs[2], nullptr);  // beyond the selected ranks
  EXPECT_EQ(bufs[0][5], 0.0f);

  Feed(s, sink, 5);
  EXPECT_EQ(sink.Triggered(), 1);
  EXPECT_EQ(sink.Triggered(), 0);
  sink.SetChannelDelay(2, 100);  // rank 1, ring channel 2
  EXPECT_EQ(sink.QueryChannelDelay(2), 100);
  EXPECT_EQ(sink.QueryChannelDelay(3), 0);
  sink.SetChannelDelay(3, 50);  // no third selected channel: nothing
  float* keep0 = bufs[0];
  sink.CopyCurrentBuffers(bufs, 0b101, count);
  EXPECT_EQ(bufs[0], keep0);  // count was N: the arrays stay
  EXPECT_LT(RelativeError(bufs[0], Expected<T>(s, 0, 1024, 0, 512)), 1e-5);
  EXPECT_LT(RelativeError(bufs[1], Expected<T>(s, 2, 1024, 100, 512)), 1e-5);
  // One channel alone, 1-based; an unselected one leaves the buffer.
  long one = 0;
  float* spectrum = sink.CopyCurrentBuffer(nullptr, 3, one);
  EXPECT_EQ(one, 1024);
  EXPECT_LT(RelativeError(spectrum, Expected<T>(s, 2, 1024, 100, 512)), 1e-5);
  long none = 7;
  EXPECT_EQ(sink.CopyCurrentBuffer(spectrum, 2, none), spectrum);
  EXPECT_EQ(sink.CopyCurrentBuffer(spectrum, 40, none), spectrum);
  EXPECT_EQ(none, 7);
  delete[] spectrum;

  // A request of unselected channels only, with count N: nothing computed.
  Feed(s, sink, 1);
  bufs[0][0] = 12345.0f;
  sink.CopyCurrentBuffers(bufs, 0b010, count);
  EXPECT_EQ(bufs[0][0], 12345.0f);
  // A count other than N replaces every selected channel's array.
  long stale = 99;
  sink.CopyCurrentBuffers(bufs, 0b001, stale);
  EXPECT_EQ(stale, 1024);
  EXPECT_LT(RelativeError(bufs[1], Expected<T>(s, 2, 1024, 100, 512)), 1e-5);
  delete[] bufs[0];
  delete[] bufs[1];
}

TEST(KDXComplexFourierSinkTest, MaskedChannelsAndDelaysInBothPrecisions) {
  MaskedDelayedSpectra<KDXComplexFourierSink, float>();
  MaskedDelayedSpectra<KDXDComplexFourierSink, double>();
}

TEST(KDXComplexFourierSinkTest, DelayedSpansWrapRoundTheRingAndStayWithinIt) {
  Stream s(512, 4, 1);  // a ring of 2048 frames
  KDXComplexFourierSink sink(s.hub.io, 1, 0b1, 0, 8);
  Feed(s, sink, 4);  // the ring is full; the last block is buffer 3
  Feed(s, sink, 1);  // the last block is buffer 0: the span wraps
  sink.SetChannelDelay(1, 300);
  long count = 0;
  float* bufs[1] = {nullptr};
  sink.CopyCurrentBuffers(bufs, 1, count);
  EXPECT_LT(RelativeError(bufs[0], Expected<float>(s, 0, 1024, 300, 512)), 1e-5);
  // A delay beyond the ring less the span goes back only that far.
  sink.SetChannelDelay(1, 100000);
  sink.CopyCurrentBuffers(bufs, 1, count);
  EXPECT_LT(RelativeError(bufs[0], Expected<float>(s, 0, 1024, 2048 - 1024, 512)), 1e-5);
  delete[] bufs[0];
}

TEST(KDXComplexFourierSinkTest, SinksOfTwoDepthsShareTheRecordAndStayCorrect) {
  Stream s(512, 16, 1);
  auto shallow = std::make_unique<KDXComplexFourierSink>(s.hub.io, 1, 1, 0, 8);
  auto deep = std::make_unique<KDXComplexFourierSink>(s.hub.io, 4, 1, 0, 8);
  Feed(s, *shallow, 8);
  deep->Sink(s.ring);
  for (int round = 0; round < 2; round++) {
    long a = 0, b = 0;
    float* x = shallow->CopyCurrentBuffer(nullptr, 1, a);
    float* y = deep->CopyCurrentBuffer(nullptr, 1, b);
    EXPECT_EQ(a, 1024);
    EXPECT_EQ(b, 4096);
    EXPECT_LT(RelativeError(x, Expected<float>(s, 0, 1024, 0, 512)), 1e-5);
    EXPECT_LT(RelativeError(y, Expected<float>(s, 0, 4096, 0, 512)), 1e-5);
    EXPECT_EQ(cf_theData.length, 4096);  // the last request's
    delete[] x;
    delete[] y;
  }
  // Destroying one empties the record; the other rebuilds it.
  deep.reset();
  EXPECT_EQ(cf_theData.length, 0);
  long a = 0;
  float* x = shallow->CopyCurrentBuffer(nullptr, 1, a);
  EXPECT_LT(RelativeError(x, Expected<float>(s, 0, 1024, 0, 512)), 1e-5);
  delete[] x;
  shallow.reset();
  EXPECT_EQ(s.hub.io->QueryDataSink(), nullptr);
}

TEST(KDXComplexFourierSinkTest, BlocksComeFromTemporaryMemoryFirstWithHeadRoom) {
  float* a = ALLOCATE(10L, 0.0f);
  ASSERT_NE(a, nullptr);
  a[9] = 1.0f;
  DEALLOCATE(a);
  DEALLOCATE(nullptr);
  vxo::memory::SetBlockLimits(vxo::memory::kNoLimit, 16);  // temporary memory full: the heap
  double* d = ALLOCATE(100L, 0.0);
  vxo::memory::SetBlockLimits(vxo::memory::kNoLimit, vxo::memory::kNoLimit);
  ASSERT_NE(d, nullptr);
  DEALLOCATE(d);
  vxo::memory::SetBlockLimits(16, 16);
  EXPECT_EQ(ALLOCATE(100L, 0.0f), nullptr);
  vxo::memory::SetBlockLimits(vxo::memory::kNoLimit, vxo::memory::kNoLimit);
  std::vector<float> src(40);
  for (size_t i = 0; i < src.size(); i++) src[i] = float(i);
  float dst[13];
  _kdxCopyChannelR2R(dst, src.data(), 1, 3, 13);
  EXPECT_EQ(dst[0], 1.0f);
  EXPECT_EQ(dst[12], 37.0f);
}

}  // namespace
