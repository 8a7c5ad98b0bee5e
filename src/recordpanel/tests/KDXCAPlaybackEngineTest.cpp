// The playback engine on emulated boxes: take folders of mono files
// (libsndfile's, and the record engine's own) play through the audio
// driver's devices, whose output capture the tests read by box frame and
// compare with libsndfile's float reads of the files; positioning, the
// end of the data, a device that falls behind its reader and one whose
// time line stands still at the rate measurement.
#include <sndfile.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>

#include "RecordEngineFixture.h"
#include "RecordPanelTestSupport.h"
#include "driver/VXOOutputCapture.h"
#include "framework/KDXDebug.h"
#include "platform/cf/CFString.h"
#include "recordpanel/KDXCAPlaybackEngine.h"

namespace {

namespace fs = std::filesystem;
constexpr double kRate = 48000;

// A signal of frames samples that 16-bit files hold exactly; the first is
// never 0, so that its arrival marks where the file starts playing.
std::vector<float> Samples(long frames, unsigned seed) {
  std::vector<float> s = vxo::test::Signal(frames, 1, 2, seed);
  if (!s.empty()) s[0] = 0.5f;
  return s;
}

void WriteFile(const std::string& path, int format, int channels, const std::vector<float>& samples) {
  SF_INFO info{};
  info.samplerate = int(kRate);
  info.channels = channels;
  info.format = format;
  SNDFILE* f = sf_open(path.c_str(), SFM_WRITE, &info);
  ASSERT_NE(f, nullptr) << path << ": " << sf_strerror(nullptr);
  if ((format & SF_FORMAT_TYPEMASK) == SF_FORMAT_WAV) {
    SF_BROADCAST_INFO bext{};
    std::strcpy(bext.description, "playback test");
    sf_command(f, SFC_SET_BROADCAST_INFO, &bext, sizeof bext);
  }
  sf_writef_float(f, samples.data(), sf_count_t(samples.size() / size_t(channels)));
  sf_close(f);
}

std::vector<float> ReadFloats(const std::string& path) {
  SF_INFO info{};
  SNDFILE* f = sf_open(path.c_str(), SFM_READ, &info);
  if (f == nullptr) return {};
  std::vector<float> out(size_t(info.frames) * size_t(info.channels));
  sf_readf_float(f, out.data(), info.frames);
  sf_close(f);
  return out;
}

std::string UIDOf(AudioDeviceID device) {
  CFStringRef uid = nullptr;
  UInt32 size = sizeof uid;
  if (AudioDeviceGetProperty(device, 0, false, kAudioDevicePropertyDeviceUID, &size, &uid) != 0) return {};
  std::string text = vxo::cf::UTF8Of(uid);
  CFRelease(uid);
  return text;
}

class PlaybackEngineTest : public recordtest::RecordEngineFixture {
 public:
  void SetUp() override {
    RecordEngineFixture::SetUp();
    playPath = *root / "play";
    vxo::test::MakeFolders(playPath);
    logPath = *root / "engine.log";
    KDXTeeLogPath(logPath.c_str());
  }
  void TearDown() override {
    player.reset();
    VXOOutputCapture::Keep(0);
    for (AudioDeviceID d : devices) {
      vxo::coreaudio::SetInterleavedOutput(d, false);
      vxo::coreaudio::FreezeCurrentTime(d, false);
      vxo::coreaudio::StallDevice(d, false);
    }
    KDXUnTeeLog();
    RecordEngineFixture::TearDown();
  }

  void Play(const std::string& folder, UInt32 keepChannels) {
    VXOOutputCapture::Keep(keepChannels);
    player = std::make_unique<KDXCAPlaybackEngine>();
    FSSpec spec = vxo::test::SpecOf(folder);
    player->SetTargetDirectory(spec);
    player->Start();
  }

  // Runs the clock for seconds in steps, each after the disk threads have
  // read what they are about to; between steps, during is told the seconds so far.
  void RunPlayback(double seconds, const std::function<void(double)>& during = {}) {
    const double step = 0.05;
    for (double t = 0; t < seconds - 1e-9; t += step) {
      if (during) during(t);
      for (vxo::test::Patience p; p.Left() && !player->QueryDiskThreadsSettled();)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      ASSERT_TRUE(player->QueryDiskThreadsSettled());
      AdvanceKernel(uint64_t(step * vxo::clock::kNanosPerSecond));
      ASSERT_TRUE(vxo::coreaudio::WaitForIOCycles());
    }
  }

  std::vector<float> Played(long device, UInt32 channel, UInt64 first, size_t count) {
    return VXOOutputCapture::Read(UIDOf(devices[size_t(device)]), channel, first, count);
  }
  // The box frame at which the channel first played a sample that is not 0.
  UInt64 Onset(long device, UInt32 channel) {
    UInt64 first = 0, end = 0;
    VXOOutputCapture::Range(UIDOf(devices[size_t(device)]), channel, &first, &end);
    const std::vector<float> all = Played(device, channel, first, size_t(end - first));
    for (size_t i = 0; i < all.size(); i++)
      if (all[i] != 0) return first + i;
    return 0;
  }
  // The first box frame from which the channel played the start of expected; 0 when never.
  UInt64 Locate(long device, UInt32 channel, const std::vector<float>& expected) {
    UInt64 first = 0, end = 0;
    VXOOutputCapture::Range(UIDOf(devices[size_t(device)]), channel, &first, &end);
    const std::vector<float> all = Played(device, channel, first, size_t(end - first));
    const size_t n = std::min<size_t>(expected.size(), 256);
    for (size_t i = 0; n > 0 && i + n <= all.size(); i++) {
      if (std::equal(expected.begin(), expected.begin() + long(n), all.begin() + long(i))) return first + i;
    }
    return 0;
  }
  // Frames of played from box frame at that differ from expected.
  long Mismatches(long device, UInt32 channel, UInt64 at, const std::vector<float>& expected) {
    const std::vector<float> got = Played(device, channel, at, expected.size());
    long bad = 0;
    long firstBad = -1;
    for (size_t i = 0; i < expected.size(); i++) {
      if (got[i] != expected[i] && bad++ == 0) firstBad = long(i);
    }
    if (bad != 0) ADD_FAILURE() << "first mismatch at file frame " << firstBad << " (box frame " << at + UInt64(firstBad) << ")";
    return bad;
  }
  bool Silent(long device, UInt32 channel, UInt64 at, size_t count) {
    for (float s : Played(device, channel, at, count))
      if (s != 0) return false;
    return true;
  }
  std::string EngineLog() {
    KDXFlushLog();
    return vxo::test::ReadFile(logPath);
  }

  std::string playPath, logPath;
  std::unique_ptr<KDXCAPlaybackEngine> player;
};

class PlaybackLayoutTest : public PlaybackEngineTest, public testing::WithParamInterface<bool> {};

// Eight mono files of other writers and what is no playable file: the
// files in the natural order of their names on box 1's first channels,
// from one frame on every channel, the rest of the channels and box 2 silent.
TEST_P(PlaybackLayoutTest, TakePlaysFileByChannelInNameOrder) {
  Boxes("TRV-8:1,TRV-8:2");
  if (HasFatalFailure()) return;
  if (GetParam()) {
    for (AudioDeviceID d : devices) vxo::coreaudio::SetInterleavedOutput(d, true);
  }
  // Natural order: 1, 2, ..., 8, 10; the 9 is stereo and passed over.
  const char* names[] = {"1-bwf.wav", "2-aiff.aiff", "3-bwf.wav", "4-aiff.aiff", "5-bwf.wav",
                         "6-aiff.aiff", "7-bwf.wav", "10-last.wav"};
  std::vector<std::vector<float>> files;
  for (int i = 0; i < 8; i++) {
    const bool aiff = std::string(names[i]).find(".aiff") != std::string::npos;
    // Longer than the rings; the shorter ones end while the others play.
    WriteFile(playPath + "/" + names[i], aiff ? (SF_FORMAT_AIFF | SF_FORMAT_PCM_16) : (SF_FORMAT_WAV | SF_FORMAT_PCM_24), 1,
              Samples(560000 - i * 30000, unsigned(i + 1)));
    if (HasFatalFailure()) return;
    files.push_back(ReadFloats(playPath + "/" + names[i]));
  }
  WriteFile(playPath + "/9-stereo.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 2, Samples(20000, 99));
  std::ofstream(playPath + "/Recording.log") << "Recording Ended...\n";
  std::ofstream(playPath + "/._1-bwf.wav") << "side file";
  std::ofstream(playPath + "/notes.txt") << "take notes";

  Play(playPath, 10);
  ASSERT_TRUE(player->QueryIsRunning());
  EXPECT_EQ(player->QueryLongestFileFrames(), 560000u);
  RunPlayback(12.2);
  if (HasFatalFailure()) return;
  EXPECT_TRUE(player->QueryShouldStopTransport());

  const UInt64 onset = Onset(0, 0);
  ASSERT_NE(onset, 0u);
  for (UInt32 c = 0; c < 8; c++) {
    SCOPED_TRACE(names[c]);
    EXPECT_EQ(Mismatches(0, c, onset, files[c]), 0);
    EXPECT_TRUE(Silent(0, c, onset - 2048, 2048));
    EXPECT_TRUE(Silent(0, c, onset + files[c].size(), size_t(560000 - files[c].size()) + 48000));
  }
  EXPECT_TRUE(Silent(0, 8, onset - 48000, 700000));
  for (UInt32 c = 0; c < 10; c++) EXPECT_TRUE(Silent(1, c, onset - 48000, 700000)) << c;
  const std::string log = EngineLog();
  EXPECT_NE(log.find("passing over 9-stereo.wav"), std::string::npos) << log;
  EXPECT_EQ(log.find("Opening file [0]: ._1-bwf.wav"), std::string::npos);
  EXPECT_NE(log.find("Halting Audio Engine we hit sentinel"), std::string::npos);
}

INSTANTIATE_TEST_SUITE_P(BufferPerChannelAndInterleaved, PlaybackLayoutTest, testing::Bool());

// A take of the record engine plays back what was recorded.
TEST_F(PlaybackEngineTest, RecordedTakePlaysBack) {
  Boxes("TRV-8:1");
  if (HasFatalFailure()) return;
  Engine({0, 1, 2});
  Record(2);
  if (HasFatalFailure()) return;
  const std::string take = Take("Take_001.noindex");
  ASSERT_TRUE(fs::exists(take + "/Recording.log"));
  engine.reset();
  Play(take, 3);
  ASSERT_TRUE(player->QueryIsRunning());
  RunPlayback(2.5);
  if (HasFatalFailure()) return;
  const char* tracks[] = {"/01-Box0 In0.wav", "/02-Box0 In1.wav", "/03-Box0 In2.wav"};
  const UInt64 onset = Locate(0, 0, ReadFloats(take + tracks[0]));
  ASSERT_NE(onset, 0u);
  for (UInt32 c = 0; c < 3; c++) {
    const std::vector<float> recorded = ReadFloats(take + tracks[c]);
    ASSERT_FALSE(recorded.empty());
    EXPECT_EQ(Mismatches(0, c, onset, recorded), 0) << tracks[c];
  }
  EXPECT_TRUE(player->QueryShouldStopTransport());
}

// The middle of the longest file on every device; the queries follow;
// after the end every device is silent and the transport is asked to stop.
TEST_F(PlaybackEngineTest, PositionQueriesAndEnd) {
  Boxes("TRV-8:1,TRV-8:2");
  if (HasFatalFailure()) return;
  // 19 files for box 1 and 2 for box 2; box 2's second file is short.
  const long longest = 400000;
  std::vector<std::vector<float>> files;
  for (int i = 0; i < 21; i++) {
    char name[32];
    std::snprintf(name, sizeof name, "/%.2d.wav", i + 1);
    const long frames = i == 20 ? 100000 : (i == 0 || i == 19) ? longest : 1000;
    WriteFile(playPath + name, SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1, Samples(frames, unsigned(i + 1)));
    if (HasFatalFailure()) return;
    files.push_back(ReadFloats(playPath + name));
  }
  Play(playPath, 2);
  ASSERT_TRUE(player->QueryIsRunning());
  RunPlayback(1);
  if (HasFatalFailure()) return;
  EXPECT_NEAR(player->QueryStreamTime(), 1.0, 0.15);
  player->SetPlaybackPosition(0.5);
  const UInt64 moved = vxo::clock::Now() * UInt64(kRate) / vxo::clock::kNanosPerSecond;
  RunPlayback(1);
  if (HasFatalFailure()) return;
  // About 1 s past the middle now.
  EXPECT_NEAR(player->QueryPlaybackPosition(), (longest / 2 + kRate) / longest, 0.04);
  EXPECT_NEAR(player->QueryStreamTime(), (longest / 2 + kRate) / kRate, 0.15);

  // Where the middle frame began to play, on both boxes alike.
  const std::vector<float> middle(files[0].begin() + longest / 2, files[0].end());
  const UInt64 at = Locate(0, 0, middle);
  ASSERT_NE(at, 0u) << "the middle frame did not play";
  EXPECT_GE(at, moved);
  EXPECT_LT(at, moved + 8192);
  RunPlayback(3.5);
  if (HasFatalFailure()) return;
  // The device that reaches the end first stops them all: the other may
  // lose what it had not played yet. Here the devices' threads take their
  // cycles of a clock step one after the other: up to a step and a buffer.
  const auto upToLastBuffer = [&](const std::vector<float>& file) {
    return std::vector<float>(file.begin() + longest / 2, file.end() - 4096);
  };
  EXPECT_EQ(Mismatches(0, 0, at, upToLastBuffer(files[0])), 0);
  EXPECT_EQ(Mismatches(1, 0, at, upToLastBuffer(files[19])), 0);
  // Box 2's short file lies before the middle: silence while the other plays.
  EXPECT_TRUE(Silent(1, 1, at, size_t(longest / 2)));
  EXPECT_TRUE(player->QueryShouldStopTransport());
  for (long d = 0; d < 2; d++) EXPECT_TRUE(Silent(d, 0, at + middle.size(), 48000)) << d;
}

// A device stalled past its ring catches up with its reader, which skips
// the gap and 65536 frames more; the device then plays in step with the file.
TEST_F(PlaybackEngineTest, StalledDeviceSkipsAheadAndPlaysInStep) {
  Boxes("TRV-8:1");
  if (HasFatalFailure()) return;
  const std::vector<float> samples = Samples(long(26 * kRate), 7);
  WriteFile(playPath + "/1.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1, samples);
  if (HasFatalFailure()) return;
  const std::vector<float> file = ReadFloats(playPath + "/1.wav");
  Play(playPath, 1);
  ASSERT_TRUE(player->QueryIsRunning());
  UInt64 released = 0;
  RunPlayback(24, [&](double s) {
    const double t = std::round(s * 100) / 100;
    if (t == 2) vxo::coreaudio::StallDevice(devices[0], true);
    if (t == 15) {
      vxo::coreaudio::StallDevice(devices[0], false);
      released = vxo::clock::Now() * UInt64(kRate) / vxo::clock::kNanosPerSecond;
    }
  });
  if (HasFatalFailure()) return;
  const UInt64 onset = Onset(0, 0);
  ASSERT_NE(onset, 0u);
  const std::string log = EngineLog();
  EXPECT_NE(log.find("got ahead of the disk reader"), std::string::npos) << log;
  EXPECT_NE(log.find("number of overuns: 1"), std::string::npos);
  // Before the stall and from the skip's end on, box frame f plays file frame f - onset.
  const auto expect = [&](UInt64 from, UInt64 to) {
    return std::vector<float>(file.begin() + long(from - onset), file.begin() + long(to - onset));
  };
  EXPECT_EQ(Mismatches(0, 0, onset, expect(onset, onset + UInt64(1.5 * kRate))), 0);
  // The reader finds out when it wakes next (within a second), then skips.
  const UInt64 resumed = released + 65536 + UInt64(1.5 * kRate);
  // The first buffer after the stall (within a step and the output's lead)
  // still continues the old place.
  EXPECT_TRUE(Silent(0, 0, released + 8192, 65536 - 8192));
  EXPECT_EQ(Mismatches(0, 0, resumed, expect(resumed, resumed + UInt64(4 * kRate))), 0);
  EXPECT_FALSE(player->QueryShouldStopTransport());
}

// A time line that stands still when the rate is measured: the nominal rate.
TEST_F(PlaybackEngineTest, StillTimeLineMeasuresTheNominalRate) {
  Boxes("TRV-8:1");
  if (HasFatalFailure()) return;
  WriteFile(playPath + "/1.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_24, 1, Samples(30000, 3));
  if (HasFatalFailure()) return;
  vxo::coreaudio::FreezeCurrentTime(devices[0], true);
  Play(playPath, 1);
  vxo::coreaudio::FreezeCurrentTime(devices[0], false);
  ASSERT_TRUE(player->QueryIsRunning());
  EXPECT_EQ(player->QueryDeviceRate(0), kRate);
  RunPlayback(1.5);
  if (HasFatalFailure()) return;
  EXPECT_EQ(Mismatches(0, 0, Onset(0, 0), ReadFloats(playPath + "/1.wav")), 0);
  EXPECT_TRUE(player->QueryShouldStopTransport());
}

// Nothing to play: not running, and nothing of the start left behind.
TEST_F(PlaybackEngineTest, NothingToPlayLeavesNothingBehind) {
  Boxes("TRV-8:1");
  if (HasFatalFailure()) return;
  std::ofstream(playPath + "/Recording.log") << "no audio here\n";
  WriteFile(playPath + "/empty.wav", SF_FORMAT_WAV | SF_FORMAT_PCM_16, 1, {});
  for (const std::string& folder : {playPath, *root / "missing"}) {
    SCOPED_TRACE(folder);
    Play(folder, 1);
    EXPECT_FALSE(player->QueryIsRunning());
    EXPECT_EQ(player->QueryPlaybackPosition(), 0.0f);
    // Its I/O procedure is gone from the device.
    EXPECT_NE(AudioDeviceRemoveIOProc(devices[0], KDXCAPlaybackEngine::sAudioDeviceIOProc), 0);
    player->Stop();
  }
}

}  // namespace
