// The record engine on emulated boxes: the audio driver's devices carry
// each box's test signal (input c a sine of (c + 1) x 100 Hz at 0.5) through
// the HAL to the engine, which records takes on the virtual clock. The
// files are read back with libsndfile (and sndfile-info): every file holds
// its sine from frame 0 on, within one step, across chunk, wrap, break and
// mirror boundaries; names, folders, time references and the faults a
// take meets.
#include <fcntl.h>
#include <ltc.h>
#include <sndfile.h>
#include <unistd.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <functional>
#include <map>
#include <set>

#include "RecordEngineFixture.h"
#include "RecordPanelTestSupport.h"
#include "boxaccess/VXOSampleRate.h"
#include "framework/KDXDebug.h"
#include "framework/KDXPreferences.h"
#include "recordpanel/KDXCARecordEngine.h"
#include "recordpanel/VXORecorderNeighbours.h"
#include "platform/kernel/IOKitServer.h"
#include "sim/bus/Bus.h"

namespace {

namespace fs = std::filesystem;
constexpr double kRate = 48000;
constexpr uint64_t kNanos = 1000000000ull;

// The box's test signal at a box frame, in 24-bit steps.
long Tone(double hz, UInt64 frame) {
  const UInt64 rate = UInt64(kRate);
  const double cycles = double(((frame % rate) * UInt64(hz)) % rate) / double(rate);
  return long(std::nearbyint(0.5 * std::sin(2 * M_PI * cycles) * 8388608.0));
}

struct Track {
  std::vector<int> samples;  // 24-bit values
  int rate = 0, channels = 0;
};

Track ReadTrack(const std::string& path) {
  Track t;
  SF_INFO info{};
  SNDFILE* f = sf_open(path.c_str(), SFM_READ, &info);
  if (f == nullptr) return t;
  t.rate = info.samplerate;
  t.channels = info.channels;
  std::vector<int> all(size_t(info.frames) * size_t(info.channels));
  sf_read_int(f, all.data(), sf_count_t(all.size()));
  for (int& s : all) s >>= 8;
  t.samples = std::move(all);
  sf_close(f);
  return t;
}

// Frames of the file that differ from the tone by more than one step;
// first gets the first of them.
long Mismatches(const std::vector<int>& samples, double hz, UInt64 firstBoxFrame, long* first = nullptr) {
  long bad = 0;
  for (size_t i = 0; i < samples.size(); i++) {
    if (std::labs(samples[i] - Tone(hz, firstBoxFrame + i)) > 1) {
      if (bad++ == 0 && first != nullptr) *first = long(i);
    }
  }
  return bad;
}

// The broadcast-wave TimeReference as exiftool reads it; -1 without one.
SInt64 TimeReference(const std::string& path) {
  const std::string out = vxo::test::RunCommand("exiftool -n -s -TimeReference " + vxo::test::Quote(path));
  const std::string value = vxo::test::FieldOf(out, "TimeReference");
  return value.empty() ? -1 : std::stoll(value);
}

std::vector<std::string> Listing(const std::string& folder) {
  std::vector<std::string> names;
  if (!fs::is_directory(folder)) return names;
  for (auto& e : fs::directory_iterator(folder)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}

std::string TakeName(long take) {
  char name[40];  // room for any long
  std::snprintf(name, sizeof name, "Take_%.3ld.noindex", take);
  return name;
}

double gTestSyncClock = 0;
double TestSyncClock() { return gTestSyncClock; }

using RecordEngineTest = recordtest::RecordEngineFixture;

class RecordEngineBoxesTest : public RecordEngineTest, public testing::WithParamInterface<int> {};

// Two and three boxes, 8 tracks each, 10 s: one folder, one file a
// track, each its sine from frame 0 on; boxes agree on sample 0.
TEST_P(RecordEngineBoxesTest, RecordTheirSinesAlignedFromFrameZero) {
  {
    const int boxes = GetParam();
    Boxes(boxes == 2 ? "TRV-8:1,TRV-8:2" : "TRV-8:1,TRV-8:2,4774:3");
    if (HasFatalFailure()) return;
    std::vector<long> tracks;
    for (long d = 0; d < boxes; d++)
      for (long c = 0; c < 8; c++) tracks.push_back(d * 19 + c);
    Engine(tracks);
    Record(10);
    if (HasFatalFailure()) return;
    const std::string take = Take("Take_001.noindex");
    std::vector<std::string> expected = {"Recording.log"};
    for (long t : tracks) {
      char name[64];
      std::snprintf(name, sizeof name, "%.2ld-Box%ld In%ld.wav", t + 1, t / 19, t % 19);
      expected.push_back(name);
    }
    std::sort(expected.begin(), expected.end());
    EXPECT_EQ(Listing(take), expected);
    EXPECT_EQ(gLastTakeNum, 2);
    EXPECT_FALSE(engine->QueryTakeReport().damaged);
    EXPECT_EQ(engine->QueryActiveChannels(), long(tracks.size()));

    const UInt64 frames = engine->QueryFramesWritten();
    EXPECT_GE(frames, UInt64(9.5 * kRate));
    const std::string info = vxo::test::RunCommand("sndfile-info " + vxo::test::Quote(take + "/01-Box0 In0.wav"));
    EXPECT_EQ(vxo::test::FieldOf(info, "Sample Rate"), "48000");
    EXPECT_EQ(vxo::test::FieldOf(info, "Channels"), "1");
    EXPECT_EQ(vxo::test::FieldOf(info, "Bit Width"), "24") << info;
    EXPECT_EQ(vxo::test::FieldOf(info, "Frames"), std::to_string(frames));

    for (long t : tracks) {
      char name[64];
      std::snprintf(name, sizeof name, "/%.2ld-Box%ld In%ld.wav", t + 1, t / 19, t % 19);
      const Track file = ReadTrack(take + name);
      ASSERT_EQ(file.samples.size(), frames) << name;
      EXPECT_EQ(Mismatches(file.samples, double(t % 19 + 1) * 100, FirstFrame(t / 19)), 0) << name;
    }
    // One instant: the same tone on every box gives the same samples.
    for (long d = 0; d < boxes; d++) EXPECT_EQ(engine->QueryStartSampleTime(d) % 4, 0);
    const Track first = ReadTrack(take + "/01-Box0 In0.wav");
    for (long d = 1; d < boxes; d++) {
      char name[64];
      std::snprintf(name, sizeof name, "/%.2ld-Box%ld In0.wav", d * 19 + 1, d);
      EXPECT_EQ(ReadTrack(take + name).samples, first.samples) << name;
    }
    // The overview holds each block's extremes.
    const SInt8* overview = engine->QueryDeviceSummaries(0);
    ASSERT_NE(overview, nullptr);
    EXPECT_EQ(overview[10], SInt8(-63));
    EXPECT_EQ(overview[kKDXRecordOverviewBlocks + 10], SInt8(63));
    EXPECT_NE(Log(take).find("Initializing files for record..."), std::string::npos);
    EXPECT_NE(Log(take).find("Recording Ended..."), std::string::npos);
  }
}

INSTANTIATE_TEST_SUITE_P(TwoAndThree, RecordEngineBoxesTest, testing::Values(2, 3));

// Every file format the preferences offer holds each track's sine from
// its first frame on: the byte order of the format from the first block
// stored, before the files are made.
TEST_F(RecordEngineTest, EveryFormatFromItsFirstFrame) {
  Boxes("TRV-8:1");
  if (HasFatalFailure()) return;
  for (long format = 0; format < 6; format++) {
    SCOPED_TRACE(format);
    UpdatePreference<long>('rpFT', format);
    Engine({0, 3});
    Record(1.5);
    if (HasFatalFailure()) return;
    const UInt64 frames = engine->QueryFramesWritten();
    ASSERT_GE(frames, UInt64(kRate));
    for (const long c : {0L, 3L}) {
      char name[64];
      std::snprintf(name, sizeof name, "%s/%.2ld-Box0 In%ld.%s", TakeName(gLastTakeNum - 1).c_str(), c + 1, c,
                    gAudioFileExtensions[format]);
      const Track file = ReadTrack(Take(name));
      ASSERT_EQ(file.samples.size(), frames) << name;
      long first = -1;
      EXPECT_EQ(Mismatches(file.samples, double(c + 1) * 100, FirstFrame(0), &first), 0) << name << " from " << first;
    }
  }
}

// Breaks at the size limit and on request: no file past the limit, each
// set's time reference at its first sample, the sets together one
// unbroken sine, the mirror equal to the primary byte for byte.
TEST_F(RecordEngineTest, BreaksAndMirror) {
  // The smallest limit the engine keeps to (kKDXRecordMinFileBytes).
  const SInt64 limitFrames = 331000;
  UpdatePreference<SInt64>('MSSF', 57344 + 3 * limitFrames);
  UpdatePreference<long>('rpFT', 2);  // plain WAV
  UpdatePreference<bool>('ENMR', true);
  Boxes("TRV-8:1");
  if (HasFatalFailure()) return;
  Engine({0, 5});
  bool forced = false;
  Record(12, [&](double t) {
    if (t >= 2 && !forced) {
      forced = true;
      engine->ForceBreak();
    }
  });
  if (HasFatalFailure()) return;
  const UInt64 frames = engine->QueryFramesWritten();
  std::vector<std::string> sets;
  for (const std::string& name : Listing(takesPath))
    if (name.rfind("Take_001", 0) == 0) sets.push_back(name);
  ASSERT_GE(sets.size(), size_t(3));
  std::sort(sets.begin(), sets.end(), [](const std::string& a, const std::string& b) {
    return a.size() != b.size() ? a.size() < b.size() : a < b;
  });
  EXPECT_EQ(sets[0], "Take_001.noindex");
  EXPECT_EQ(sets[1], "Take_001_1.noindex");
  EXPECT_EQ(Listing(mirrorPath), Listing(takesPath));

  for (const long channel : {0L, 5L}) {
    std::vector<int> whole;
    bool shortSet = false;
    for (const std::string& set : sets) {
      char name[64];
      std::snprintf(name, sizeof name, "/%.2ld-Box0 In%ld.wav", channel + 1, channel);
      const std::string path = Take(set) + name;
      EXPECT_LE(fs::file_size(path), uintmax_t(57344 + 3 * limitFrames)) << path;
      const Track file = ReadTrack(path);
      shortSet |= SInt64(file.samples.size()) < limitFrames;
      whole.insert(whole.end(), file.samples.begin(), file.samples.end());
      EXPECT_EQ(vxo::test::Bytes(path), vxo::test::Bytes(mirrorPath + "/" + set + name)) << path;
    }
    EXPECT_TRUE(shortSet) << "the forced break cut a set short";
    EXPECT_EQ(whole.size(), frames);
    EXPECT_EQ(Mismatches(whole, double(channel + 1) * 100, FirstFrame(0)), 0);
  }
}

// BWF time references: one hour with stamps off, the sync clock with
// them on, and after a break the time of each set's first sample.
TEST_F(RecordEngineTest, TimeReferences) {
  Boxes("TRV-8:1");
  if (HasFatalFailure()) return;
  struct Case {
    bool stamps;
    double clock;
    SInt64 expected;
  } cases[] = {{false, 0, SInt64(3600 * kRate)}, {true, 5025.5, SInt64(5025.5 * kRate)}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.stamps);
    UpdatePreference<bool>('doTS', c.stamps);
    gTestSyncClock = c.clock;
    VXOSetRecorderSyncClock(TestSyncClock);
    Engine({2});
    bool broken = false;
    Record(2, [&](double t) {
      if (t >= 1 && !broken) broken = true, engine->ForceBreak();
    });
    if (HasFatalFailure()) return;
    const long take = gLastTakeNum - 1;
    char first[64], second[64];
    std::snprintf(first, sizeof first, "Take_%.3ld.noindex/03-Box0 In2.wav", take);
    std::snprintf(second, sizeof second, "Take_%.3ld_1.noindex/03-Box0 In2.wav", take);
    EXPECT_EQ(TimeReference(Take(first)), c.expected);
    EXPECT_EQ(TimeReference(Take(second)), c.expected + SInt64(ReadTrack(Take(first)).samples.size()));
  }
}

// LTC from libltc on the chosen box and channel stamps the files with its time.
TEST_F(RecordEngineTest, LtcTimeReference) {
  Boxes("TRV-8:1,TRV-8:2");
  if (HasFatalFailure()) return;
  UpdatePreference<bool>('doTS', true);
  UpdatePreference<long>('TCSR', 1);
  UpdatePreference<long>('LTCB', long(model->GetUnit(1)->QueryUniqueID()));
  UpdatePreference<long>('LTCC', 3);
  // 10 s of 30 fps LTC from 01:00:00:00, starting a little ahead on box 1's input 3.
  LTCEncoder* e = ltc_encoder_create(kRate, 30, LTC_TV_525_60, 0);
  SMPTETimecode tc{};
  std::strcpy(tc.timezone, "+0000");
  tc.hours = 1;
  ltc_encoder_set_timecode(e, &tc);
  std::vector<Float32> ltc;
  for (int i = 0; i < 300; i++) {
    ltc_encoder_encode_frame(e);
    ltcsnd_sample_t* buffer = nullptr;
    const int n = ltc_encoder_get_bufferptr(e, &buffer, 1);
    for (int k = 0; k < n; k++) ltc.push_back((float(buffer[k]) - 128.0f) / 128.0f);
    ltc_encoder_inc_timecode(e);
  }
  ltc_encoder_free(e);
  ASSERT_EQ(ltc.size(), size_t(300 * 1600));
  const UInt64 ltcStart = UInt64(double(vxo::clock::Now()) / kNanos * kRate) + 4800;
  vxo::coreaudio::FeedInputChannel(devices[1], 3, ltc, ltcStart);
  Engine({19 + 0, 19 + 3});
  Record(3);
  if (HasFatalFailure()) return;
  const SInt64 ref = TimeReference(Take("Take_001.noindex/20-Box1 In0.wav"));
  // Box frame ltcStart is 01:00:00:00.
  const SInt64 expected = SInt64(3600 * kRate) - (SInt64(ltcStart) - engine->QueryStartSampleTime(1));
  EXPECT_NEAR(double(ref), double(expected), 2.0);
  KDXSMPTE last;
  engine->QueryLTC(last);
  EXPECT_EQ(last.hours, 1);
}

// Folder and file names: the date-and-time scheme, ':' and '/' in a
// track name, unnamed tracks; a track past the box's inputs is silent.
TEST_F(RecordEngineTest, Names) {
  UpdatePreference<bool>('NTFI', false);
  UpdatePreference<bool>('doTS', true);
  gTestSyncClock = 13 * 3600 + 14 * 60 + 15.75;
  VXOSetRecorderSyncClock(TestSyncClock);
  Boxes("TRV2:1");  // 4 inputs
  if (HasFatalFailure()) return;
  Engine({0, 1, 18}, false);
  KDXString odd("a:b/c");
  engine->SetTrackName(1, &odd);
  KDXString last("Last");
  engine->SetTrackName(18, &last);
  engine->SetTrackName(304, &last);  // ignored
  engine->SetTrackEnable(304, true);
  EXPECT_FALSE(engine->QueryChannelEnable(304));
  Record(1);
  if (HasFatalFailure()) return;
  const std::vector<std::string> folders = Listing(takesPath);
  ASSERT_EQ(folders.size(), size_t(1));
  const std::string& folder = folders[0];
  ASSERT_EQ(folder.size(), std::string("Take_YYMMDD131415.noindex").size()) << folder;
  EXPECT_EQ(folder.substr(0, 5), "Take_");
  EXPECT_EQ(folder.substr(11), "131415.noindex");
  const std::vector<std::string> files = Listing(takesPath + "/" + folder);
  ASSERT_EQ(files.size(), size_t(4)) << testing::PrintToString(files);
  EXPECT_EQ(files[0], "0.0." + folder.substr(5, 6) + files[0].substr(10, 6) + ".wav");
  EXPECT_EQ(files[1], "02-a_b_c.wav");
  EXPECT_EQ(files[2], "19-Last.wav");
  EXPECT_EQ(files[3], "Recording.log");
  const Track silent = ReadTrack(takesPath + "/" + folder + "/19-Last.wav");
  ASSERT_FALSE(silent.samples.empty());
  EXPECT_EQ(*std::max_element(silent.samples.begin(), silent.samples.end()), 0);
}

// Nothing to record: no online box with an enabled track, or only a box
// past the sixteenth.
TEST_F(RecordEngineTest, NothingToRecordStaysStopped) {
  Boxes("TRV-8:1");
  if (HasFatalFailure()) return;
  Engine({});
  engine->SetTrackEnable(19 * 1 + 2, true);  // a box that is not there
  engine->StartRecording();
  EXPECT_FALSE(engine->QueryIsRunning());
  EXPECT_EQ(engine->QueryDeviceSummaries(0), nullptr);
  EXPECT_EQ(engine->QueryCurrentBlock(), 0u);
  EXPECT_TRUE(Listing(takesPath).empty());
  EXPECT_EQ(vxo::coreaudio::DeviceCycleCount(devices[0]), 0u);
  EXPECT_EQ(gLastTakeNum, 1);

  // A record folder that is not there: no take, no device started.
  Engine({0});
  FSSpec gone = vxo::test::SpecOf(takesPath + "/gone");
  engine->SetTargetDirectory(gone);
  engine->StartRecording();
  EXPECT_FALSE(engine->QueryIsRunning());
  EXPECT_TRUE(Listing(takesPath).empty());
  EXPECT_EQ(vxo::coreaudio::DeviceCycleCount(devices[0]), 0u);
}

// Boxes at two nominal rates make no take; the box is named.
TEST_F(RecordEngineTest, MixedRatesDoNotStart) {
  Boxes("TRV-8:1,TRV-8:2");
  if (HasFatalFailure()) return;
  SetRate(1, 96000);
  if (HasFatalFailure()) return;
  const std::string log = *root / "console.log";
  KDXTeeLogPath(log.c_str());
  Engine({0, 19});
  engine->StartRecording();
  KDXFlushLog();
  KDXUnTeeLog();
  EXPECT_FALSE(engine->QueryIsRunning());
  EXPECT_TRUE(Listing(takesPath).empty());
  EXPECT_NE(vxo::test::ReadFile(log).find("box TRV-8/000002 runs at 96000 Hz"), std::string::npos)
      << vxo::test::ReadFile(log);
  EXPECT_EQ(vxo::coreaudio::DeviceCycleCount(devices[0]), 0u);
}

// A box whose device cannot stream (the bus has no bandwidth left for it)
// is out of the take: the others record, its tracks stay empty, the log
// and the take's report say why. With no box streaming there is no take.
TEST_F(RecordEngineTest, ABoxThatCannotStreamIsLeftOutAndNamed) {
  Boxes("TRV-8:1,TRV-8:2");
  if (HasFatalFailure()) return;
  vxo::sim::IsochBus& isoch = vxo::kernel::server::CurrentBus()->Isoch();
  // Room for one box's two channels at 48 kHz, not for two.
  uint32_t hog = vxo::sim::kIsochAnyChannel;
  ASSERT_EQ(isoch.AllocateChannel(&hog, ~uint64_t(3), vxo::sim::kIsochBandwidthBytes - 1500), 0);
  const std::string log = *root / "console.log";
  KDXTeeLogPath(log.c_str());
  Engine({0, 1, 19, 20});
  Record(1.0);
  KDXFlushLog();
  KDXUnTeeLog();
  const KDXRecordTakeReport report = engine->QueryTakeReport();
  ASSERT_EQ(report.unstarted.size(), 1u);
  EXPECT_EQ(report.unstarted[0].device, 1);
  EXPECT_EQ(report.unstarted[0].box, "TRV-8/000002");
  EXPECT_TRUE(report.damaged);
  EXPECT_GE(engine->QueryFramesWritten(), 40000u);
  EXPECT_NE(vxo::test::ReadFile(log).find("box TRV-8/000002 does not stream (the bus has no isochronous bandwidth"),
            std::string::npos)
      << vxo::test::ReadFile(log);
  const std::string take = Take("Take_001.noindex");
  SF_INFO info{};
  for (const char* name : {"01-Box0 In0.wav", "02-Box0 In1.wav"}) {
    SNDFILE* f = sf_open((take + "/" + name).c_str(), SFM_READ, &info);
    ASSERT_NE(f, nullptr) << name;
    EXPECT_EQ(UInt64(info.frames), engine->QueryFramesWritten()) << name;
    sf_close(f);
  }
  for (const char* name : {"20-Box1 In0.wav", "21-Box1 In1.wav"}) {
    SNDFILE* f = sf_open((take + "/" + name).c_str(), SFM_READ, &info);
    const sf_count_t frames = f != nullptr ? info.frames : 0;
    if (f != nullptr) sf_close(f);
    EXPECT_EQ(frames, 0) << name;
  }

  // Nothing left on the bus: no box streams, no take.
  uint32_t rest = vxo::sim::kIsochAnyChannel;
  ASSERT_EQ(isoch.AllocateChannel(&rest, ~uint64_t(3), 1500), 0);
  Engine({0, 19});
  engine->StartRecording();
  EXPECT_FALSE(engine->QueryIsRunning());
  EXPECT_EQ(engine->QueryStartError(),
            "no box could stream (the bus has no isochronous bandwidth or channel left for it at this rate)");
  isoch.ReleaseChannel(rest);
  isoch.ReleaseChannel(hog);
}

// Each fault gives a level-0 line in the take's log and a damaged take;
// the tracks keep their time line. An overload with nothing lost is
// counted in the log and leaves the take whole.
TEST_F(RecordEngineTest, FaultsAreReported) {
  Boxes("TRV-8:1");
  if (HasFatalFailure()) return;
  struct Case {
    const char* name;
    const char* line;
    std::function<void(RecordEngineTest&)> before;
    std::function<void(RecordEngineTest&, double)> during;
    double seconds;
    bool damaged = true;
  };
  const Case cases[] = {
      {"slow disk", "overran the disk writer", {},
       [](RecordEngineTest& t, double s) {
         t.diskHeld = s >= 1 && s < 13.5;
         t.engine->HoldDiskWriterForTesting(t.diskHeld);
       },
       16},
      {"no space", "No space left on device", {},
       [](RecordEngineTest& t, double s) {
         if (s != 1) return;
         // The drive fills up under track 2's file.
         const std::string path = fs::canonical(t.Take(TakeName(gLastTakeNum) + "/02-Box0 In1.wav"));
         for (auto& fd : fs::directory_iterator("/proc/self/fd")) {
           std::error_code ec;
           if (fs::read_symlink(fd.path(), ec) == path) {
             const int full = open("/dev/full", O_WRONLY);
             dup2(full, std::stoi(fd.path().filename().string()));
             close(full);
           }
         }
       },
       3},
      {"2048-frame buffer", "unexpected buffer size",
       [](RecordEngineTest& t) { vxo::coreaudio::SetIOBufferFrames(t.devices[0], 2048); }, {}, 2},
      {"time jump", "position jumped",
       {}, [](RecordEngineTest& t, double s) { if (s == 1) vxo::coreaudio::InjectSampleTimeJump(t.devices[0], 512); }, 2},
      {"overload", "CoreAudio Overloaded!",
       {}, [](RecordEngineTest& t, double s) { if (s == 1) vxo::coreaudio::InjectOverload(t.devices[0]); }, 2, false},
  };
  long take = 1;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Engine({0, 1});
    if (c.before) c.before(*this);
    Record(c.seconds, [&](double s) {
      if (c.during) c.during(*this, std::round(s * 10) / 10);
    });
    vxo::coreaudio::SetIOBufferFrames(devices[0], 0);
    if (HasFatalFailure()) return;
    const std::string folder = TakeName(take++);
    const KDXRecordTakeReport report = engine->QueryTakeReport();
    EXPECT_EQ(report.damaged, c.damaged);
    const std::string log = Log(Take(folder));
    EXPECT_NE(log.find(c.line), std::string::npos) << log;
    EXPECT_EQ(log.find("Take damaged") != std::string::npos, c.damaged) << log;
    const Track file = ReadTrack(Take(folder) + "/01-Box0 In0.wav");
    EXPECT_EQ(UInt64(file.samples.size()), engine->QueryFramesWritten());
    if (!c.damaged) {
      EXPECT_EQ(report.overloads, 1u);
      EXPECT_NE(log.find("Take whole: no frame lost, 1 overloads"), std::string::npos) << log;
      EXPECT_EQ(Mismatches(file.samples, 100, FirstFrame(0)), 0);
    }
    if (std::string(c.name) == "slow disk") {
      // Lost blocks are silence; the sine goes on in its place after them.
      ASSERT_GT(report.lostFrames, 0u);
      const size_t lost = size_t(report.firstLostPosition);
      EXPECT_EQ(Mismatches({file.samples.begin(), file.samples.begin() + long(lost)}, 100, FirstFrame(0)), 0);
      EXPECT_EQ(file.samples[lost + 100], 0);
      const size_t tail = file.samples.size() - 48000;
      EXPECT_EQ(Mismatches({file.samples.begin() + long(tail), file.samples.end()}, 100, FirstFrame(0) + tail), 0);
    }
    if (std::string(c.name) == "no space") {
      ASSERT_EQ(report.failedTracks.size(), size_t(1));
      EXPECT_EQ(report.failedTracks[0].track, 1);
      EXPECT_EQ(report.failedTracks[0].error, ENOSPC);
      EXPECT_EQ(Mismatches(file.samples, 100, FirstFrame(0)), 0);  // the other track goes on
    }
  }
}

}  // namespace
