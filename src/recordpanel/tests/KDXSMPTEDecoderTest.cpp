// The LTC decoder on timecode that libltc's encoder makes, at the four
// frame rates and the six sample rates: every frame decoded as the frame
// that begins where its sync word ends, lock and loss, the drop-frame
// minutes, rate snapping, the nominal format, a DC offset with noise.
#include <gtest/gtest.h>
#include <ltc.h>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "recordpanel/KDXSMPTEDecoder.h"

namespace {

struct Timecode {
  int hours, minutes, seconds, frames;
  bool operator==(const Timecode&) const = default;
};
std::ostream& operator<<(std::ostream& o, const Timecode& t) {
  return o << t.hours << ":" << t.minutes << ":" << t.seconds << ":" << t.frames;
}
Timecode Of(const KDXSMPTE& f) { return {f.hours, f.minutes, f.seconds, f.frames}; }

constexpr double k2997 = 30000.0 / 1001.0;

// LTC from libltc: the samples, where each frame starts, and its timecode.
struct Ltc {
  std::vector<float> samples;
  std::vector<SInt64> starts;  // one more than codes: the end of the last frame
  std::vector<Timecode> codes;
};

Ltc MakeLtc(double sampleRate, double fps, Timecode first, int frames) {
  const LTC_TV_STANDARD standard = fps == 25 ? LTC_TV_625_50 : fps == 24 ? LTC_TV_FILM_24 : LTC_TV_525_60;
  LTCEncoder* e = ltc_encoder_create(sampleRate, fps, standard, 0);
  SMPTETimecode t{};
  std::strcpy(t.timezone, "+0000");
  t.hours = UInt8(first.hours);
  t.mins = UInt8(first.minutes);
  t.secs = UInt8(first.seconds);
  t.frame = UInt8(first.frames);
  ltc_encoder_set_timecode(e, &t);
  Ltc out;
  for (int i = 0; i < frames; ++i) {
    ltc_encoder_get_timecode(e, &t);
    out.codes.push_back({t.hours, t.mins, t.secs, t.frame});
    out.starts.push_back(SInt64(out.samples.size()));
    ltc_encoder_encode_frame(e);
    ltcsnd_sample_t* buffer = nullptr;
    const int n = ltc_encoder_get_bufferptr(e, &buffer, 1);
    for (int k = 0; k < n; ++k) out.samples.push_back((float(buffer[k]) - 128.0f) / 128.0f);
    ltc_encoder_inc_timecode(e);
  }
  out.starts.push_back(SInt64(out.samples.size()));
  ltc_encoder_free(e);
  return out;
}

struct Decoded {
  KDXSMPTE frame;
  SInt32 decoderState;  // GetDecoderState after the block
};

// Feeds the samples in blocks, as the I/O procedure does, and keeps each
// new frame GetLastFrame shows.
std::vector<Decoded> Feed(KDXSMPTEDecoder& d, const std::vector<float>& samples, long block = 512,
                          SInt64 first = 0) {
  std::vector<Decoded> out;
  SInt64 lastPosition = -1;
  for (size_t at = 0; at < samples.size(); at += size_t(block)) {
    const long n = long(std::min(samples.size() - at, size_t(block)));
    d.Decode((unsigned long long)(first + SInt64(at)), samples.data() + at, n, 1);
    KDXSMPTE f;
    d.GetLastFrame(f);
    if (f.position != lastPosition && f.position != 0) out.push_back({f, d.GetDecoderState()});
    lastPosition = f.position;
  }
  return out;
}

// The encoded frame whose start lies at the position (within a few samples
// of the edge the decoder sees); -1 when none.
int FrameStartingAt(const Ltc& ltc, SInt64 position) {
  for (size_t k = 0; k < ltc.starts.size(); ++k)
    if (std::llabs(ltc.starts[k] - position) <= 3) return int(k);
  return -1;
}

TEST(SMPTEDecoder, EveryFrameIsTheOneThatBeginsAtTheEndOfItsSyncWord) {
  for (double fps : {24.0, 25.0, k2997, 30.0})
    for (double rate : {44100.0, 48000.0, 88200.0, 96000.0, 176400.0, 192000.0}) {
      SCOPED_TRACE(::testing::Message() << fps << " fps at " << rate);
      const Ltc ltc = MakeLtc(rate, fps, {1, 9, 59, 20}, 40);
      KDXSMPTEDecoder d(44100, 30, true);
      d.SetSampleRate(rate);
      const auto decoded = Feed(d, ltc.samples);
      ASSERT_GE(decoded.size(), 37u);
      int expectedNext = -1;
      for (const Decoded& x : decoded) {
        const int k = FrameStartingAt(ltc, x.frame.position);
        ASSERT_GE(k, 1) << "frame at " << x.frame.position;
        if (expectedNext >= 0) { EXPECT_EQ(k, expectedNext) << "a frame was missed"; }
        expectedNext = k + 1;
        // The bits are those of the frame just read; the fields its successor's.
        const Timecode bits{x.frame.bits[48] + 2 * x.frame.bits[49] + 4 * x.frame.bits[50] + 8 * x.frame.bits[51] +
                                10 * (x.frame.bits[56] + 2 * x.frame.bits[57]),
                            0, 0, 0};
        // The first frame holds what the bits held before its sync word,
        // and has no rate yet to count on with.
        if (x.frame.frameCount == 0) continue;
        EXPECT_EQ(bits.hours, ltc.codes[size_t(k - 1)].hours);
        if (size_t(k) < ltc.codes.size()) { EXPECT_EQ(Of(x.frame), ltc.codes[size_t(k)]); }
        EXPECT_EQ(x.frame.dropFrame, fps == k2997 ? 1 : 0);
      }
      // Locked, and from the fourth frame on the copied frame says so,
      // at the snapped rate.
      KDXSMPTE last;
      d.GetLastFrame(last);
      EXPECT_EQ(d.GetDecoderState(), KDXSMPTEDecoder::kLocked);
      EXPECT_EQ(last.state, KDXSMPTEDecoder::kLocked);
      EXPECT_DOUBLE_EQ(last.rate, fps);
      EXPECT_EQ(last.wholeRate, int(fps));
    }
}

TEST(SMPTEDecoder, LocksAtTheSecondSyncWordReportsFromTheFourthFrameAndLosesASilentSignal) {
  const Ltc ltc = MakeLtc(48000, 30, {0, 0, 10, 0}, 8);
  KDXSMPTEDecoder d(44100, 30, true);
  d.SetSampleRate(48000);
  // Sixteen samples at a time, to see where things happen.
  const auto decoded = Feed(d, ltc.samples, 16);
  ASSERT_GE(decoded.size(), 6u);
  // The first sync word parses whatever the bits hold; the frame counts
  // the frames parsed before it.
  EXPECT_EQ(FrameStartingAt(ltc, decoded[0].frame.position), 1);
  EXPECT_EQ(decoded[0].decoderState, KDXSMPTEDecoder::kUnlocked);
  EXPECT_EQ(decoded[0].frame.frameCount, 0);
  EXPECT_EQ(FrameStartingAt(ltc, decoded[1].frame.position), 2);  // the second: locked
  EXPECT_EQ(decoded[1].decoderState, KDXSMPTEDecoder::kLocked);
  // No smoothed rate yet at the locking frame: the decoded format reads 23.976.
  EXPECT_DOUBLE_EQ(decoded[1].frame.rate, 24000.0 / 1001.0);
  EXPECT_EQ(decoded[1].frame.wholeRate, 23);
  EXPECT_EQ(Of(decoded[1].frame), (Timecode{0, 0, 10, 2}));
  // The copied frame shows the state from the fourth frame on.
  for (size_t i = 0; i < 5; ++i) EXPECT_EQ(decoded[i].frame.state, i < 3 ? 0 : KDXSMPTEDecoder::kLocked) << i;
  EXPECT_DOUBLE_EQ(decoded[4].frame.rate, 30.0);

  // Silence: the last edge comes as the offset estimate decays; two frame
  // periods (3200 samples) after the last transition the signal is lost.
  SInt64 at = SInt64(ltc.samples.size());
  const std::vector<float> silence(1600, 0.0f);
  d.Decode((unsigned long long)at, silence.data(), 1600, 1);
  at += 1600;
  EXPECT_EQ(d.GetDecoderState(), KDXSMPTEDecoder::kLocked);  // one period so far
  int periods = 1;
  for (; periods < 12 && d.GetDecoderState() == KDXSMPTEDecoder::kLocked; ++periods, at += 1600)
    d.Decode((unsigned long long)at, silence.data(), 1600, 1);
  EXPECT_EQ(d.GetDecoderState(), KDXSMPTEDecoder::kUnlocked);
  EXPECT_LE(periods, 6);
  KDXSMPTE f;
  d.GetLastFrame(f);
  EXPECT_EQ(f.frameCount, 0);
  EXPECT_EQ(f.state, 0);
  // The signal back: locked again at its second frame.
  const Ltc again = MakeLtc(48000, 30, {0, 0, 20, 0}, 4);
  auto relocked = Feed(d, again.samples, 16, at);
  // (The last frame of the first signal ended on the first silent sample.)
  std::erase_if(relocked, [&](const Decoded& x) { return x.frame.position < at; });
  ASSERT_GE(relocked.size(), 2u);
  EXPECT_EQ(FrameStartingAt(again, relocked[0].frame.position - at), 1);
  EXPECT_EQ(relocked[0].decoderState, KDXSMPTEDecoder::kUnlocked);
  EXPECT_EQ(relocked[1].decoderState, KDXSMPTEDecoder::kLocked);
}

TEST(SMPTEDecoder, DropFrameMinutesAndTheDayWrap) {
  struct Case {
    double fps;
    Timecode encoded;  // a frame read; the decoder reports the next one
    Timecode reported;
  } cases[] = {
      {k2997, {0, 9, 59, 29}, {0, 10, 0, 0}},
      {k2997, {0, 0, 59, 29}, {0, 1, 0, 2}},
      {30.0, {23, 59, 59, 29}, {0, 0, 0, 0}},
      {25.0, {23, 59, 59, 24}, {0, 0, 0, 0}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.encoded);
    Timecode start = c.encoded;
    start.frames -= 5;
    const Ltc ltc = MakeLtc(48000, c.fps, start, 10);
    KDXSMPTEDecoder d(48000, 30, true);
    bool seen = false;
    for (const Decoded& x : Feed(d, ltc.samples)) {
      const int k = FrameStartingAt(ltc, x.frame.position);
      if (k < 1 || !(ltc.codes[size_t(k - 1)] == c.encoded)) continue;
      EXPECT_EQ(Of(x.frame), c.reported);
      seen = true;
    }
    EXPECT_TRUE(seen);
  }
}

TEST(SMPTEDecoder, MeasuredRatesSnapToTheNearestStandardRate) {
  const struct {
    double measured, snapped;
  } table[] = {
      {31.0, 30.0},       {29.985014985014985, 30.0}, {29.985, k2997},     {27.49, k2997},
      {27.48, 25.0},      {24.98751248751249, 25.0},  {24.9875, 25000.0 / 1001.0},
      {24.48751248751249, 25000.0 / 1001.0},            {24.4875, 24.0},     {23.98801198801199, 24.0},
      {23.988, 24000.0 / 1001.0},                       {0.0, 24000.0 / 1001.0},
  };
  for (const auto& t : table) EXPECT_EQ(KDXSMPTEDecoder::SnapFrameRate(t.measured), t.snapped) << t.measured;
}

// A stretch of signal lost or played twice while the sample positions go
// on (an I/O cycle the device skipped or repeated) makes one frame short or
// long; the rate stays the one the rest of the code shows.
TEST(SMPTEDecoder, AGapOrRepeatInTheSignalLeavesTheMeasuredRate) {
  const struct {
    double fps;
    long gap;  // samples taken out (< 0: repeated) once a second
  } table[] = {{k2997, 5}, {k2997, 12}, {k2997, 40}, {k2997, 512}, {k2997, 1601}, {k2997, 3000},
               {k2997, -12}, {k2997, -512}, {25.0, 512}, {30.0, -40}, {30.0, 300}};
  for (const auto& t : table) {
    SCOPED_TRACE(::testing::Message() << t.fps << " fps, gap " << t.gap);
    const Ltc ltc = MakeLtc(48000, t.fps, {1, 0, 0, 0}, int(6 * t.fps));
    std::vector<float> cut;
    for (size_t at = 0; at < ltc.samples.size();) {
      const size_t second = std::min(ltc.samples.size(), at + 48000);
      cut.insert(cut.end(), ltc.samples.begin() + long(at), ltc.samples.begin() + long(second));
      if (second == ltc.samples.size()) break;
      if (t.gap >= 0) at = second + size_t(t.gap);
      else at = second - size_t(-t.gap);
    }
    KDXSMPTEDecoder d(48000, 30, true);
    const auto decoded = Feed(d, cut);
    ASSERT_GE(decoded.size(), size_t(4 * t.fps));
    for (const Decoded& x : decoded) {
      if (x.frame.state != KDXSMPTEDecoder::kLocked) continue;
      ASSERT_DOUBLE_EQ(x.frame.rate, t.fps) << "at " << x.frame.position;
      ASSERT_EQ(x.frame.dropFrame, t.fps == k2997 ? 1 : 0);
    }
  }
}

TEST(SMPTEDecoder, TheNominalFormatCountsFramesWithThePullDownFlag) {
  const Ltc ltc = MakeLtc(48000, k2997, {0, 59, 59, 20}, 15);
  KDXSMPTEDecoder d(44100, 30, true);
  d.SetSampleRate(48000);
  d.SetUseDecodedFormat(false);
  bool seen = false;
  for (const Decoded& x : Feed(d, ltc.samples)) {
    if (!(Of(x.frame) == Timecode{1, 0, 0, 0})) continue;
    seen = true;
    // 30 x 3600 frames less 6 x 18 dropped ones.
    EXPECT_EQ(x.frame.rate, 30.0);
    EXPECT_DOUBLE_EQ(x.frame.elapsedSeconds, 107892.0 / 30.0);
    EXPECT_EQ(x.frame.elapsedSamples, SInt64(107892.0 / 30.0 * 48000));
    EXPECT_DOUBLE_EQ(x.frame.timecodeSeconds, 3600.0);
  }
  EXPECT_TRUE(seen);
  // The decoded format gives the same frame its measured rate.
  KDXSMPTEDecoder decoded(48000, 30, true);
  const auto frames = Feed(decoded, ltc.samples);
  ASSERT_FALSE(frames.empty());
  EXPECT_DOUBLE_EQ(frames.back().frame.rate, k2997);
}

TEST(SMPTEDecoder, ADCOffsetAndNoiseBelowTheDeadBandChangeNothingOnceSettled) {
  const Ltc ltc = MakeLtc(96000, 25, {10, 0, 0, 0}, 30);
  KDXSMPTEDecoder clean(96000, 30, true);
  const auto want = Feed(clean, ltc.samples);
  std::vector<float> noisy = ltc.samples;
  std::mt19937 random(7);
  std::uniform_real_distribution<float> noise(-0.0004f, 0.0004f);
  for (float& x : noisy) x += 0.25f + noise(random);
  KDXSMPTEDecoder d(96000, 30, true);
  const auto got = Feed(d, noisy);
  // Once the offset has settled (a few thousand samples), frame for frame the same.
  size_t compared = 0;
  for (const Decoded& g : got) {
    if (g.frame.position < 20000) continue;
    for (const Decoded& w : want)
      if (std::llabs(w.frame.position - g.frame.position) <= 1) {
        EXPECT_EQ(Of(g.frame), Of(w.frame));
        EXPECT_EQ(g.frame.rate, w.frame.rate);
        ++compared;
      }
  }
  EXPECT_GE(compared, 20u);
  // And silence with that offset and noise never decodes anything.
  std::vector<float> quiet(96000);
  for (float& x : quiet) x = 0.25f + noise(random);
  KDXSMPTEDecoder idle(96000, 30, true);
  idle.Decode(0, quiet.data(), long(quiet.size()) / 2, 2);  // every other sample: the stride
  KDXSMPTE f;
  idle.GetLastFrame(f);
  EXPECT_EQ(idle.GetDecoderState(), KDXSMPTEDecoder::kUnlocked);
  EXPECT_EQ(f.frameCount, 0);
  EXPECT_EQ(f.position, 0);
}

TEST(SMPTEEncoder, FollowsTheRateOnly) {
  KDXSMPTEEncoder e(2400.0);
  e.SetSampleRate(48000);
  EXPECT_EQ(e.QuerySampleRate(), 48000.0);
  EXPECT_DOUBLE_EQ(e.QueryStep(), 0.05);
  EXPECT_EQ(e.QuerySmoothingCoefficient(), std::exp(-1.0f / (0.0000115f * 48000.0f)));
  EXPECT_FALSE(e.QuerySmoothingPrimed());
  // Both follow the box's rate through the box library's interface.
  VXOTimecodeRateFollower* follower = &e;
  follower->SetSampleRate(96000);
  EXPECT_DOUBLE_EQ(e.QueryStep(), 0.025);
}

}  // namespace
