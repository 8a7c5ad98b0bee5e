// The Record Panel page over two emulated boxes at 48 kHz, driven through
// a transport that passes its commands on to its listeners as the
// console's does: record, a second Record that starts a new take folder,
// stop, play of the last take and of no take; the disk time and what the
// network remote hears; the stop below 5 seconds left; folders restored
// from their alias records and their fallbacks; a start that fails.
#include "recordpanel/KDXVXORecordingWidgetHost.h"

#include <gtest/gtest.h>
#include <ltc.h>
#include <sndfile.h>

#include <cmath>
#include <filesystem>
#include <set>

#include "RecordEngineFixture.h"
#include "console/VXOGlobalTransport.h"
#include "console/VXOHeaderBarWidgets.h"
#include "console/VXORemoteServer.h"
#include "framework/KDXFileChoosers.h"
#include "framework/KDXPreferences.h"
#include "framework/KDXScriptedAnswers.h"
#include "framework/KDXString.h"
#include "platform/carbon/Dialogs.h"
#include "platform/carbon/Events.h"
#include "platform/carbon/Files.h"
#include "platform/carbon/Resources.h"
#include "recordpanel/KDXCAPlaybackEngine.h"
#include "recordpanel/KDXDigitTCWidget.h"
#include "recordpanel/KDXMultiRecordWidget.h"

namespace {

namespace fs = std::filesystem;

// Play toggles, Record records, Stop ends both; each reaches the listeners.
class ForwardingTransport : public VXOGlobalTransport {
 public:
  void Play() override {
    if (fPlaying) return StopPlay();
    fPlaying = true;
    for (auto* l : Copy()) l->Play();
  }
  void StopPlay() override {
    ++fStopPlays;
    fPlaying = false;
    for (auto* l : Copy()) l->StopPlay();
  }
  void Record() override {
    fRecording = true;
    for (auto* l : Copy()) l->Record();
  }
  void Stop() override {
    ++fStops;
    fPlaying = fRecording = false;
    for (auto* l : Copy()) l->Stop();
  }
  bool QueryIsPlaying() const override { return fPlaying; }
  bool QueryIsRecording() const override { return fRecording; }
  void AddTransportEventListener(VXOTransportListener* l) override { fListeners.insert(l); }
  void RemoveTransportEventListener(VXOTransportListener* l) override { fListeners.erase(l); }
  void SetCurrentTime(float seconds) override { fTime = seconds; }

  std::set<VXOTransportListener*> fListeners;
  bool fPlaying = false, fRecording = false;
  int fStopPlays = 0, fStops = 0;
  float fTime = -1;

 private:
  std::vector<VXOTransportListener*> Copy() const { return {fListeners.begin(), fListeners.end()}; }
};

class RecordingRemote : public VXORemoteServer {
 public:
  void UpdateRemainingTime(const KDXString& text) override {
    fTexts.emplace_back(text.GetStorage() != nullptr ? text.GetStorage() : "");
  }
  std::vector<std::string> fTexts;
};

class RecordPanelPageTest : public recordtest::RecordEngineFixture {
 protected:
  void SetUp() override {
    RecordEngineFixture::SetUp();
    setenv("VXO_DISPLAY", "headless", 1);
    const char* root = std::getenv("VXO_SOURCE_ROOT");
    ASSERT_GE(vxo::OpenResourceFile((std::string(root ? root : ".") + "/resources/ConsoleWindow.rsrc.txt").c_str()), 0);
    ASSERT_GE(vxo::OpenResourceFile((std::string(root ? root : ".") + "/resources/Alerts.rsrc.txt").c_str()), 0);
    SetGlobalTransportForTesting(&transport);
    SetRemoteServer(&remote);
    vxo::answers::ClearOpenings();
  }
  void TearDown() override {
    page.reset();
    SetRemoteServer(nullptr);
    SetGlobalTransportForTesting(nullptr);
    VXOSetVolumeFreeBytesForTesting(-1);
    RecordEngineFixture::TearDown();
  }
  void Page() { page = std::make_unique<KDXVXORecordingWidgetHost>(nullptr, 4325, gVXORecordingDescriptor); }
  // Channels 0 .. n-1 of the first box, then of the second.
  void Enable(long perBox) {
    for (UInt32 u = 0; u < model->GetNumberOfUnits(); ++u)
      for (long c = 0; c < perBox; ++c) page->QueryLanes()->SetBoxTrackEnable(long(model->GetUnit(u)->QueryUniqueID()), c, true);
  }
  void Idle(int calls = 10) {
    for (int i = 0; i < calls; ++i) {
      page->IdleTransport();
      page->IdleWidgets();
    }
  }
  // Time passes for the page's engine as for the fixture's own.
  void RunPage(double seconds, bool diskKeepsUp = true) {
    engine.reset();
    KDXCARecordEngine* e = page->QueryActiveEngine();
    ASSERT_NE(e, nullptr);
    for (double t = 0; t < seconds - 1e-9; t += 0.1) {
      AdvanceKernel(uint64_t(0.1 * vxo::clock::kNanosPerSecond));
      ASSERT_TRUE(vxo::coreaudio::WaitForIOCycles());
      for (vxo::test::Patience p; diskKeepsUp && p.Left();) {
        if (!e->QueryIsRunning() || e->QueryLiveFrames() - SInt64(e->QueryFramesWritten()) < 65536) break;
        AdvanceKernel(5 * 1000000ull);
      }
      Idle(1);
    }
  }
  // The playback runs for a while, the page idling.
  void PlayFor(double seconds) {
    for (double t = 0; t < seconds - 1e-9; t += 0.1) {
      AdvanceKernel(uint64_t(0.1 * vxo::clock::kNanosPerSecond));
      ASSERT_TRUE(vxo::coreaudio::WaitForIOCycles());
      Idle(1);
    }
  }
  VXOHeaderBarMeter* Meter(UInt32 tag) {
    auto* m = dynamic_cast<VXOHeaderBarMeter*>(page->FindWidget(tag));
    EXPECT_NE(m, nullptr);
    return m;
  }
  std::vector<std::string> TakeFolders() const {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(takesPath)) names.push_back(entry.path().filename().string());
    std::sort(names.begin(), names.end());
    return names;
  }
  void StoreFolder(UInt32 key, const std::string& path) { KDXSaveAliasPreference(key, 0, vxo::test::SpecOf(path)); }
  std::string PathOf(const FSSpec& spec) {
    std::string path;
    return vxo::carbon::PathOfFSSpec(spec, path) ? path : std::string();
  }

  ForwardingTransport transport;
  RecordingRemote remote;
  std::unique_ptr<KDXVXORecordingWidgetHost> page;
};

TEST(RecordSecondsLeftTest, FreeBytesOverTheTakesAppetite) {
  struct Case {
    UInt64 free;
    long bytes, tracks;
    float rate, expected;
  } cases[] = {
      {2147483648ull, 3, 8, 48000, 2147483648.0f / (3 * 8 * 48000)},  // about 1864 s
      {1000000000000ull, 3, 8, 48000, kKDXRecordMaxSecondsLeft},       // a day and more
      {0, 3, 0, 48000, kKDXRecordMaxSecondsLeft},                       // 0 / 0
      {96000, 2, 1, 48000, 1.0f},
  };
  for (const Case& c : cases) EXPECT_FLOAT_EQ(KDXRecordSecondsLeft(c.free, c.bytes, c.tracks, c.rate), c.expected) << c.free;
}

TEST_F(RecordPanelPageTest, DiskTimeShownAndSentToTheRemote) {
  Boxes("TRV-8:1,TRV-8:2", 48000);
  VXOSetVolumeFreeBytesForTesting(SInt64(2147483648LL));
  Page();
  Idle();
  // No track enabled: dashes.
  EXPECT_TRUE(page->QueryClock('trmg')->QueryIsInvalid());
  ASSERT_FALSE(remote.fTexts.empty());
  EXPECT_EQ(remote.fTexts.back(), "--:--:--");
  Enable(4);
  Idle();
  EXPECT_FALSE(page->QueryClock('trmg')->QueryIsInvalid());
  EXPECT_NEAR(page->QueryClock('trmg')->QueryTime(), 1864.1, 0.1);
  EXPECT_EQ(remote.fTexts.back(), "00:31:04");
  VXOSetVolumeFreeBytesForTesting(SInt64(1000000000000LL));
  Idle();
  EXPECT_FLOAT_EQ(page->QueryClock('trmg')->QueryTime(), 86399.0f);
}

TEST_F(RecordPanelPageTest, RecordAgainStopAndPlayTheLastTake) {
  Boxes("TRV-8:1,TRV-8:2", 48000);
  // A playback folder chosen before the recording gives way to the take.
  StoreFolder('plyf', mirrorPath);
  StoreFolder('recf', takesPath);
  Page();
  EXPECT_TRUE(page->QueryPlaybackAvailable());
  EXPECT_FALSE(page->QueryPlayLastTake());
  Enable(1);
  KDXVXORecordingWidgetHost::Do_Record(0);
  ASSERT_NE(page->QueryActiveEngine(), nullptr);
  ASSERT_TRUE(page->QueryActiveEngine()->QueryIsRunning()) << page->QueryActiveEngine()->QueryStartError();
  ASSERT_NO_FATAL_FAILURE(RunPage(1.0));
  EXPECT_GT(transport.fTime, 0.5f);
  EXPECT_EQ(TakeFolders().size(), 1u);
  // Record while recording: new files in a new take folder.
  KDXVXORecordingWidgetHost::Do_Record(0);
  ASSERT_NO_FATAL_FAILURE(RunPage(1.0));
  EXPECT_TRUE(page->QueryActiveEngine()->QueryIsRunning());
  EXPECT_EQ(TakeFolders().size(), 2u);
  KDXVXORecordingWidgetHost::Do_Stop(0);
  EXPECT_FALSE(page->QueryActiveEngine()->QueryIsRunning());
  EXPECT_TRUE(vxo::answers::Openings().empty()) << "a whole take reports nothing";

  FSSpec last{};
  page->QueryActiveEngine()->QueryLastTakeDirectory(last);
  KDXVXORecordingWidgetHost::Do_Play(0);
  ASSERT_NE(page->QueryPlaybackEngine(), nullptr);
  EXPECT_TRUE(page->QueryPlaybackEngine()->QueryIsRunning());
  EXPECT_EQ(PathOf(page->QueryPlaybackFolder()), PathOf(last));
  EXPECT_EQ(fs::path(PathOf(last)).filename().string(), TakeFolders().back());
  // The playback's buffer and position meters follow its engine.
  ASSERT_NO_FATAL_FAILURE(PlayFor(0.5));
  EXPECT_GT(page->QueryPlaybackEngine()->QueryPlaybackPosition(), 0.0f);
  EXPECT_DOUBLE_EQ(Meter('pbmt')->QueryValue(), double(page->QueryPlaybackEngine()->QueryBufferUsage()));
  EXPECT_DOUBLE_EQ(Meter('posn')->QueryValue(), double(page->QueryPlaybackEngine()->QueryPlaybackPosition()));
  // Play again toggles it off; the engine goes.
  KDXVXORecordingWidgetHost::Do_Play(0);
  EXPECT_EQ(page->QueryPlaybackEngine(), nullptr);
  // The page goes with a playback still running.
  KDXVXORecordingWidgetHost::Do_Play(0);
  ASSERT_NE(page->QueryPlaybackEngine(), nullptr);
  page.reset();
  EXPECT_TRUE(transport.fListeners.empty());
}

// A resize: the header's meters, logo and Prefs button move with the
// right edge, the lanes and scroll bars stretch, the zoom buttons keep to
// the corner, and the bounds are stored each time.
TEST_F(RecordPanelPageTest, AResizeLaysThePageOutAndStoresItsBounds) {
  Boxes("TRV-8:1", 48000);
  Page();
  KDXRect b;
  page->QueryBounds(b);
  const auto at = [&](UInt32 tag) {
    KDXRect r;
    KDXWidget* w = page->FindWidget(tag);
    EXPECT_NE(w, nullptr);
    if (w != nullptr) w->QueryWidgetBounds(r);
    return r;
  };
  const UInt32 tags[] = {'rbmt', 'pbmt', 'cpmt', 'rPrf', 'logo', 'btnb', 'rcrd', 'hscl', 'vscl', 'zinh', 'play'};
  std::vector<KDXRect> was;
  for (UInt32 tag : tags) was.push_back(at(tag));
  for (int step : {1, 2}) {
    const KDXRect grown(b.top, b.left, b.right + 100 * step, b.bottom + 60 * step);
    page->ResizeWidgets(grown);
    KDXRect stored;
    QueryPreferenceDefault('hrct', stored, KDXRect(), 'mrcd');
    EXPECT_EQ(stored, grown) << step;
  }
  const auto moved = [](KDXRect r, int dh, int dv) {
    r.Offset(dh, dv);
    return r;
  };
  for (size_t i = 0; i < 5; ++i) EXPECT_EQ(at(tags[i]), moved(was[i], 200, 0)) << i;
  const KDXRect bar = at('btnb'), lanes = at('rcrd'), h = at('hscl'), v = at('vscl');
  EXPECT_EQ(bar.left, was[5].left);
  EXPECT_EQ(bar.right, was[5].right + 200);
  EXPECT_EQ(lanes, KDXRect(was[6].top, was[6].left, was[6].right + 200, was[6].bottom + 120));
  EXPECT_EQ(h, KDXRect(was[7].top + 120, was[7].left, was[7].right + 200, was[7].bottom + 120));
  EXPECT_EQ(v, KDXRect(was[8].top, was[8].left + 200, was[8].right + 200, was[8].bottom + 120));
  EXPECT_EQ(at('zinh'), moved(was[9], 200, 120));
  EXPECT_EQ(at('play'), was[10]);
}

TEST_F(RecordPanelPageTest, PlayWithNothingToPlayClearsTheTransportsPlay) {
  Boxes("TRV-8:1", 48000);
  Page();
  EXPECT_FALSE(page->QueryPlaybackAvailable());
  KDXVXORecordingWidgetHost::Do_Play(0);
  EXPECT_EQ(page->QueryPlaybackEngine(), nullptr);
  EXPECT_FALSE(transport.QueryIsPlaying());
  EXPECT_EQ(transport.fStopPlays, 1);
}

TEST_F(RecordPanelPageTest, LessThanFiveSecondsLeftStops) {
  Boxes("TRV-8:1", 48000);
  StoreFolder('recf', takesPath);
  Page();
  Enable(2);
  KDXVXORecordingWidgetHost::Do_Record(0);
  ASSERT_TRUE(page->QueryActiveEngine()->QueryIsRunning());
  ASSERT_NO_FATAL_FAILURE(RunPage(0.5));
  EXPECT_TRUE(page->QueryActiveEngine()->QueryIsRunning());
  // 4 seconds of two 24-bit tracks at 48 kHz.
  VXOSetVolumeFreeBytesForTesting(SInt64(4 * 3 * 2 * 48000));
  page->IdleTransport();
  EXPECT_NEAR(page->QuerySecondsRemaining(), 4.0f, 0.01f);
  EXPECT_FALSE(page->QueryActiveEngine()->QueryIsRunning());
  EXPECT_EQ(transport.fStops, 1);
}

TEST_F(RecordPanelPageTest, AMirrorTakeCountsTheSmallerVolume) {
  Boxes("TRV-8:1", 48000);
  StoreFolder('recf', takesPath);
  StoreFolder('recM', mirrorPath);
  UpdatePreference<bool>('ENMR', true);
  VXOSetVolumeFreeBytesForTesting(SInt64(1000000000000LL));
  VXOSetVolumeFreeBytesForTesting(SInt64(60 * 3 * 2 * 48000), mirrorPath.c_str());
  Page();
  Enable(2);
  KDXVXORecordingWidgetHost::Do_Record(0);
  ASSERT_TRUE(page->QueryActiveEngine()->QueryIsMirroring());
  ASSERT_NO_FATAL_FAILURE(RunPage(0.5));
  EXPECT_NEAR(page->QuerySecondsRemaining(), 60.0f, 0.01f);
  VXOSetVolumeFreeBytesForTesting(SInt64(3 * 3 * 2 * 48000), mirrorPath.c_str());
  page->IdleTransport();
  EXPECT_FALSE(page->QueryActiveEngine()->QueryIsRunning()) << "the mirror's volume is full";
  VXOSetVolumeFreeBytesForTesting(-1, mirrorPath.c_str());
}

TEST_F(RecordPanelPageTest, FoldersFromTheirAliasesOrTheFallbacks) {
  Boxes("TRV-8:1", 48000);
  const std::string gone = *root / "gone";
  vxo::test::MakeFolders(gone);
  StoreFolder('recf', gone);
  StoreFolder('recM', gone);
  StoreFolder('plyf', gone);
  fs::remove(gone);
  Page();
  EXPECT_TRUE(page->QueryDefaultRecordFolder());
  EXPECT_FALSE(page->QueryMirrorValid());
  EXPECT_FALSE(page->QueryPlaybackAvailable());
  EXPECT_TRUE(page->QueryPlayLastTake());
  const std::string documents = PathOf(page->QueryRecordFolder());
  EXPECT_EQ(fs::path(documents).filename(), "Documents");
  EXPECT_TRUE(fs::is_directory(documents));
  EXPECT_EQ(PathOf(page->QueryPlaybackFolder()), documents);

  page.reset();
  StoreFolder('recf', takesPath);
  StoreFolder('recM', mirrorPath);
  Page();
  EXPECT_FALSE(page->QueryDefaultRecordFolder());
  EXPECT_EQ(PathOf(page->QueryRecordFolder()), fs::canonical(takesPath).string());
  EXPECT_TRUE(page->QueryMirrorValid());
  FSRef ref;
  EXPECT_EQ(GetFSRefForAliasPref(&ref, 'none', 0), fnfErr);
}

TEST_F(RecordPanelPageTest, ADamagedTakeIsToldWhenItStops) {
  Boxes("TRV-8:1", 48000);
  StoreFolder('recf', takesPath);
  Page();
  Enable(2);
  KDXVXORecordingWidgetHost::Do_Record(0);
  ASSERT_TRUE(page->QueryActiveEngine()->QueryIsRunning());
  // The disk writer held past what the rings hold: frames are lost.
  page->QueryActiveEngine()->HoldDiskWriterForTesting(true);
  ASSERT_NO_FATAL_FAILURE(RunPage(12.0, false));
  // The buffer meter shows the backlog, the CPU meter the engine's load.
  KDXCARecordEngine* e = page->QueryActiveEngine();
  EXPECT_GT(e->QueryBufferUsage(), 0.1f);
  EXPECT_DOUBLE_EQ(Meter('rbmt')->QueryValue(), double(e->QueryBufferUsage()));
  EXPECT_DOUBLE_EQ(Meter('cpmt')->QueryValue(), double(e->QueryCPULoad()));
  page->QueryActiveEngine()->HoldDiskWriterForTesting(false);
  ASSERT_TRUE(KDXPushScriptedAnswer("item 1"));
  KDXVXORecordingWidgetHost::Do_Stop(0);
  EXPECT_EQ(Meter('rbmt')->QueryValue(), 0.0);
  ASSERT_EQ(vxo::answers::Openings().size(), 1u);
  const std::string& told = vxo::answers::Openings()[0];
  EXPECT_NE(told.find("frames lost"), std::string::npos) << told;
  EXPECT_NE(told.find("1 \"Analog 1\", 2 \"Analog 2\""), std::string::npos) << told;
}

// Box 2 leaves a second into a take (its departure confirmed after the
// bus's grace time) and comes back: box 1's track holds its sine
// throughout, box 2's the sine, silence while it was away and the sine
// again at its place on the take's time line; both files are as long,
// and the stop tells how long box 2 was away.
TEST_F(RecordPanelPageTest, ABoxThatLeavesKeepsTheTakesTimeLine) {
  Boxes("TRV-8:1,TRV-8:2", 48000);
  StoreFolder('recf', takesPath);
  Page();
  Enable(1);
  const UInt32 uid = machine.boxes[1]->UniqueID();
  KDXVXORecordingWidgetHost::Do_Record(0);
  KDXCARecordEngine* e = page->QueryActiveEngine();
  ASSERT_TRUE(e->QueryIsRunning());
  ASSERT_NO_FATAL_FAILURE(RunPage(1.0));
  // The console's model lets the box go as it leaves the bus.
  machine.boxes[1]->Depart();
  model->UnitRemoved(connection, uid);
  ASSERT_NO_FATAL_FAILURE(RunPage(4.0));
  ASSERT_LT(VXOGetBoxNumberFromUniqueID(connection, uid), 0);
  machine.boxes[1]->Arrive();
  for (vxo::test::Patience p; p.Left() && VXOGetBoxNumberFromUniqueID(connection, uid) < 0;) Serve();
  ASSERT_GE(VXOGetBoxNumberFromUniqueID(connection, uid), 0);
  model->UnitAdded(connection, uid);
  Wait(0.2);
  ASSERT_NO_FATAL_FAILURE(RunPage(3.0));
  ASSERT_TRUE(KDXPushScriptedAnswer("item 1"));
  KDXVXORecordingWidgetHost::Do_Stop(0);
  ASSERT_EQ(vxo::answers::Openings().size(), 1u);
  EXPECT_NE(vxo::answers::Openings()[0].find("TRV-8/000002 was away for"), std::string::npos) << vxo::answers::Openings()[0];
  const KDXRecordTakeReport report = e->QueryTakeReport();
  EXPECT_TRUE(report.damaged);
  ASSERT_EQ(report.absences.size(), 1u);
  EXPECT_EQ(report.absences[0].device, 1);
  EXPECT_TRUE(report.absences[0].returned);

  // Input 1's sine of 100 Hz at 0.5, at a box frame, in 24-bit steps.
  const auto tone = [](UInt64 frame) {
    const double cycles = double((frame % 48000) * 100 % 48000) / 48000.0;
    return long(std::nearbyint(0.5 * std::sin(2 * M_PI * cycles) * 8388608.0));
  };
  const auto read = [](const std::string& path) {
    SF_INFO info{};
    SNDFILE* f = sf_open(path.c_str(), SFM_READ, &info);
    std::vector<int> s(f != nullptr ? size_t(info.frames) : 0);
    if (f != nullptr) {
      sf_read_int(f, s.data(), sf_count_t(s.size()));
      sf_close(f);
    }
    for (int& v : s) v >>= 8;
    return s;
  };
  const std::vector<int> one = read(Take("Take_001.noindex/01-Analog 1.wav"));
  const std::vector<int> two = read(Take("Take_001.noindex/20-Analog 1.wav"));
  ASSERT_GT(one.size(), size_t(8 * 48000));
  EXPECT_EQ(two.size(), one.size()) << "the tracks end together";
  const UInt64 first[2] = {UInt64(e->QueryStartSampleTime(0)), UInt64(e->QueryStartSampleTime(1))};
  const size_t left = size_t(report.absences[0].start), back = left + size_t(report.absences[0].frames);
  EXPECT_NEAR(double(left) / 48000, 1.0, 0.2);
  EXPECT_NEAR(double(back - left) / 48000, 4.2, 0.4);
  ASSERT_LT(back + 48000, two.size());
  // The sine on both tracks but where box 2 was away (silence there), as
  // it left (its last cycles before the model knew are its driver's), and
  // half a second either side of its return: its arrival resets the bus,
  // which restarts every box's streams, and on a loaded machine the
  // restart can take longer than a fifth of a second.
  const auto check = [&](const std::vector<int>& track, long box) {
    size_t bad = 0, at = 0;
    for (size_t i = 0; i < track.size(); ++i) {
      if ((box == 1 && i + 48000 / 5 >= left && i < left) || (i + 48000 / 2 >= back && i < back + 48000 / 2)) continue;
      const long want = box == 1 && i >= left && i < back ? 0 : tone(first[box] + i);
      if (std::labs(track[i] - want) > 1 && bad++ == 0) at = i;
    }
    EXPECT_EQ(bad, 0u) << "box " << box + 1 << " from frame " << at << " (left " << left << ", back " << back << ")";
  };
  check(one, 0);
  check(two, 1);
}

// LTC on box 2's input 4 while recording: the clock's label names its
// rate, and says "Clock" again once the code is gone.
TEST_F(RecordPanelPageTest, TheClockLabelFollowsTheLTC) {
  Boxes("TRV-8:1,TRV-8:2", 48000);
  StoreFolder('recf', takesPath);
  UpdatePreference<bool>('doTS', true);
  UpdatePreference<long>('TCSR', 1);
  UpdatePreference<long>('LTCB', long(model->GetUnit(1)->QueryUniqueID()));
  UpdatePreference<long>('LTCC', 3);
  Page();
  Enable(1);
  struct Case {
    double fps;
    LTC_TV_STANDARD standard;
    const char* label;
  } cases[] = {{25, LTC_TV_625_50, "LTC [FPS: 25]"}, {30000.0 / 1001.0, LTC_TV_525_60, "LTC [FPS: 29.97 DF]"}};
  for (const Case& c : cases) {
    // Two seconds of code from 01:00:00:00, a little ahead.
    LTCEncoder* e = ltc_encoder_create(48000, c.fps, c.standard, 0);
    SMPTETimecode tc{};
    std::strcpy(tc.timezone, "+0000");
    tc.hours = 1;
    ltc_encoder_set_timecode(e, &tc);
    std::vector<Float32> ltc;
    for (int i = 0; i < int(2 * c.fps); i++) {
      ltc_encoder_encode_frame(e);
      ltcsnd_sample_t* buffer = nullptr;
      const int n = ltc_encoder_get_bufferptr(e, &buffer, 1);
      for (int k = 0; k < n; k++) ltc.push_back((float(buffer[k]) - 128.0f) / 128.0f);
      ltc_encoder_inc_timecode(e);
    }
    ltc_encoder_free(e);
    const UInt64 start = UInt64(double(vxo::clock::Now()) / vxo::clock::kNanosPerSecond * 48000) + 4800;
    vxo::coreaudio::FeedInputChannel(devices[1], 3, ltc, start);
    KDXVXORecordingWidgetHost::Do_Record(0);
    ASSERT_TRUE(page->QueryActiveEngine()->QueryIsRunning());
    ASSERT_NO_FATAL_FAILURE(RunPage(1.5));
    // The label is the decoder's last frame as the page words it.
    KDXSMPTE frame{};
    page->QueryActiveEngine()->QueryLTC(frame);
    char expected[64];
    std::snprintf(expected, sizeof expected, "LTC [FPS: %g%s]", frame.rate, frame.dropFrame ? " DF" : "");
    EXPECT_EQ(std::string(page->QueryClockLabel().GetStorage()), expected);
    EXPECT_STREQ(expected, c.label);
    ASSERT_NO_FATAL_FAILURE(RunPage(2.0));
    EXPECT_EQ(std::string(page->QueryClockLabel().GetStorage()), "Clock") << c.label;
    KDXVXORecordingWidgetHost::Do_Stop(0);
  }
}

TEST_F(RecordPanelPageTest, AStartThatFailsSaysWhy) {
  Boxes("TRV-8:1", 48000);
  Page();
  // Nothing enabled.
  ASSERT_TRUE(KDXPushScriptedAnswer("item 1"));
  KDXVXORecordingWidgetHost::Do_Record(0);
  EXPECT_FALSE(page->QueryActiveEngine()->QueryIsRunning());
  EXPECT_FALSE(transport.QueryIsRecording());
  // The alert comes from the event loop, once the Record has returned.
  EXPECT_TRUE(vxo::answers::Openings().empty());
  EventRecord e;
  for (int i = 0; i < 10 && vxo::answers::Openings().empty(); ++i) WaitNextEvent(everyEvent, &e, 1, nullptr);
  ASSERT_EQ(vxo::answers::Openings().size(), 1u);
  EXPECT_NE(vxo::answers::Openings()[0].find("no box online with an enabled track"), std::string::npos)
      << vxo::answers::Openings()[0];
}

}  // namespace
