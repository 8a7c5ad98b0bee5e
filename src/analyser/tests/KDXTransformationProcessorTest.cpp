// The display tick: transformations' storage and their clients' buffer
// maps, what a tick fetches and draws, the analysis depth, the movie a
// tick finishes, and the rack window's drawing.
#include "analyser/KDXTransformationProcessor.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "analyser/KDXRack.h"
#include "analyser/tests/AnalyserTestSupport.h"
#include "framework/KDXApplication.h"
#include "framework/KDXPreferences.h"
#include "tests/support/VXOTestSupport.h"
#include "widgets/tests/bench/WidgetBench.h"

namespace {

// A client that counts its calls, so a test can tell computing, drawing and tracking apart. The
// mask is set before AddClient, which takes the channels from it. lastFull starts at -1, a mark
// for not drawn yet.
struct Client : KDXBasicDataClient {
  explicit Client(unsigned long mask) { fMask = UInt32(mask); }
  int QueryIsShowing() override { return showing; }
  void ComputeData() override { computes++; }
  void DrawData(int full) override {
    draws++;
    lastFull = full;
  }
  void TrackPoint(const KDXPoint&) override { tracks++; }
  int showing = 1;
  int computes = 0, draws = 0, tracks = 0, lastFull = -1;
};

// Notes what ProcessData was handed and leaves the data alone. The kind is free to choose, so a
// test can also pose as a kind the processor has no data for. The -1 values mean that no call has
// come.
struct Transformation : KDXTransformation {
  Transformation(long kind, long channels, long length) : KDXTransformation(channels, length), kind(kind) {}
  long QueryTransformationKind() override { return kind; }
  void ProcessData(float** data, long count, long channels, float) override {
    processed++;
    lastData = data;
    lastCount = count;
    lastChannels = channels;
  }
  long kind;
  int processed = 0;
  float** lastData = nullptr;
  long lastCount = -1, lastChannels = -1;
};

TEST(KDXTransformationTest, StorageFollowsTheClientsMasksAndMapsHoldTheirChannels) {
  // Declared before its clients, so they are destroyed first and can still sign off from it.
  Transformation t(1, 4, 64);
  Client a(0b011), b(0b110);
  t.AddClient(&a);
  t.AddClient(&b);
  // The union of the clients' masks: 0b011 | 0b110 = 0b111, three channels to store. Channel 1 is
  // shared and stored once.
  EXPECT_EQ(t.fMask, 0b111ul);
  ASSERT_EQ(t.fNumber, 3);
  ASSERT_EQ(b.fMapCount, 2);
  // A client's map lists its channels in ascending order, so entry 0 of mask 0b110 is channel 1.
  EXPECT_EQ(b.fBufferMap[0], t.fStorage[1]);
  EXPECT_EQ(b.fBufferMap[1], t.fStorage[2]);
  EXPECT_EQ(b.fMapLength, 64);
  ASSERT_EQ(a.fMapCount, 2);
  EXPECT_EQ(a.fBufferMap[0], t.fStorage[0]);

  // The same mask again: only the client's map is rebuilt.
  float* storage1 = t.fStorage[1];
  b.SetMask(0b110);
  EXPECT_EQ(t.fStorage[1], storage1);
  EXPECT_EQ(b.fBufferMap[0], storage1);

  // A channel beyond those held reads the zero buffer.
  a.SetMask(0b100001);
  // Bit 5 lies beyond the four channels. It stays in the mask, 0b100001 | 0b110 = 0b100111, but
  // gets no storage; the client's map still has an entry for it, so its indices stay in step with
  // its mask.
  EXPECT_EQ(t.fMask, 0b100111ul);
  ASSERT_EQ(a.fMapCount, 2);
  EXPECT_EQ(a.fBufferMap[0], t.fStorage[0]);
  EXPECT_EQ(a.fBufferMap[1], t.fZeroBuffer);
  EXPECT_EQ(t.fZeroBuffer[63], 0.0f);

  // A client that goes leaves its channels.
  {
    Client c(0b1000);
    t.AddClient(&c);
    // Channels 0 to 3 are now held. Bit 5 is in the mask but does not count here.
    EXPECT_EQ(t.fNumber, 4);
  }
  // The client's destructor alone took it off the transformation, and channel 3 went because no
  // other client asks for it.
  EXPECT_EQ(t.fNumber, 3);
  EXPECT_EQ(t.fNumberOfClients, 2);
}

struct ProcessorTest : testing::Test {
  void SetUp() override {
    // The processor is built on hub.io, so the ring buffers are set first.
    hub.io->SetRingBuffers(new KDXRingBuffer(kRealSample, 4L, 2L, 0), nullptr);
    processor = new KDXTransformationProcessor(hub.io, 2);
  }
  // The processor goes before the application, and both before the hub, which is a member and
  // outlives this function.
  void TearDown() override {
    delete processor;
    delete app;
  }
  vxo::test::FreshHome home{"processor"};
  KDXApplication* app = new KDXApplication('zKlz', 'SSnp', "Processor Test Prefs", "Processor Test");
  analyser_test::Hub hub;
  KDXTransformationProcessor* processor = nullptr;
};

TEST_F(ProcessorTest, TheDepthIsRoundedStoredAndMakesANewTracker) {
  ASSERT_NE(processor->QueryFourierServer(), nullptr);
  // A depth that is no power of two goes down to the next one, 3 to 2, and 0 is raised to 1. 16
  // comes last because the new processor at the end has to find it.
  for (auto [asked, depth] : {std::pair{3L, 2L}, {0L, 1L}, {16L, 16L}}) {
    processor->SetFourierAnalysisDepth(asked);
    EXPECT_EQ(processor->QueryAnalysisDepth(), depth);
    // Zero is also the fallback, and no accepted depth is 0, so a missing preference would fail
    // the check.
    SInt32 stored = 0;
    QueryPreferenceDefault('anal', stored, stored, 'dept');
    EXPECT_EQ(stored, depth) << asked;
    EXPECT_NE(processor->QueryFourierServer(), nullptr);
    EXPECT_EQ(processor->QueryLastError(), noErr);
  }
  // The next processor starts at the stored depth.
  KDXTransformationProcessor again(hub.io, 2);
  EXPECT_EQ(again.QueryAnalysisDepth(), 16);
}

TEST_F(ProcessorTest, ATickWithoutDataOrRequesterDrawsNothing) {
  Transformation time(kKDXTimeDomainKind, 2, 64), other(7, 2, 64);
  Client a(0b01), hidden(0b10), idle(0);
  hidden.showing = 0;
  time.AddClient(&a);
  time.AddClient(&hidden);
  other.AddClient(&idle);
  processor->AddTransformation(&time);
  processor->AddTransformation(&other);
  const KDXPoint p{};
  processor->ProcessTransforms(nullptr, nullptr, p, nullptr, nullptr);
  // The counters cannot go below zero, so a sum of 0 means that each of them is 0.
  EXPECT_EQ(a.computes + a.draws + time.processed, 0);

  // A requester: the time-domain data is fetched and handed over, clients
  // compute and draw, the requester tracks the point and is not drawn.
  Client requester(0);
  processor->ProcessTransforms(nullptr, &requester, p, nullptr, nullptr);
  EXPECT_EQ(time.processed, 1);
  EXPECT_EQ(time.lastCount, hub.io->GetInputRingBuffer()->GetNumberOfSamplesPerBuffer());
  EXPECT_EQ(time.lastChannels, 2);
  EXPECT_EQ(other.processed, 0);  // a kind the processor gives nothing
  EXPECT_EQ(a.computes, 1);
  EXPECT_EQ(a.draws, 1);
  // Two transformations are registered, and the requester tracks once for each, even for the one
  // that gets no data.
  EXPECT_EQ(requester.tracks, 2);  // once a transformation
  EXPECT_EQ(requester.draws, 0);
  EXPECT_EQ(idle.draws, 0);
  // Only showing clients count when asked.
  processor->SetVisibleOnly(1);
  processor->ProcessTransforms(nullptr, &requester, p, nullptr, nullptr);
  // This one call came from the tick before SetVisibleOnly(1), when hidden clients still computed.
  // The second tick skipped it, while the showing client went on to 2.
  EXPECT_EQ(hidden.computes, 1);
  EXPECT_EQ(a.computes, 2);
  // The transformations are locals and the processor lives until TearDown, so they are taken out
  // before they go out of scope.
  processor->RemoveTransformation(&time);
  processor->RemoveTransformation(&other);
}

TEST_F(ProcessorTest, AMovieEndsOnItsLastTickAndIsLeftAloneAfter) {
  vxo::movies::ClearCalls();
  KDXMovieData movie;
  // Made-up handles, distinct from one another. They are passed on to the recording movie calls
  // and must not be dereferenced.
  movie.fMovie = reinterpret_cast<Movie>(0x10);
  movie.fVideoTrack = reinterpret_cast<Track>(0x20);
  movie.fVideoMedia = reinterpret_cast<Media>(0x30);
  movie.fSoundTrack = reinterpret_cast<Track>(0x40);
  movie.fSoundMedia = reinterpret_cast<Media>(0x50);
  movie.fFramesWanted = 30;
  processor->StartMovie(movie);
  Client requester(0);
  const KDXPoint p{};
  // Counts the disposals in the call log since ClearCalls, so disposing twice would show as well
  // as not at all.
  auto disposed = [] {
    int n = 0;
    for (const std::string& c : vxo::movies::Calls()) n += c == "DisposeMovie";
    return n;
  };
  // One tick adds one frame. After 29 of the 30 wanted the movie must still be open; the next tick
  // closes it.
  for (int tick = 1; tick <= 29; tick++) processor->ProcessTransforms(nullptr, &requester, p, nullptr, nullptr);
  EXPECT_EQ(disposed(), 0);
  EXPECT_EQ(processor->QueryMovie().fFramesAdded, 29);
  processor->ProcessTransforms(nullptr, &requester, p, nullptr, nullptr);
  EXPECT_EQ(disposed(), 1);
  EXPECT_EQ(processor->QueryMovie().fActive, 0);
  EXPECT_EQ(processor->QueryMovieStatus().error, noErr);
  // An unchanged log length shows that ticks after the end make no movie call of any kind.
  const size_t calls = vxo::movies::Calls().size();
  for (int tick = 0; tick < 5; tick++) processor->ProcessTransforms(nullptr, &requester, p, nullptr, nullptr);
  EXPECT_EQ(vxo::movies::Calls().size(), calls);
  EXPECT_EQ(processor->QueryMovie().fFramesAdded, 30);

  // A toolbox error reaches the caller with the call's name.
  vxo::movies::FailCall("AddMovieResource", -108);
  // Starts over with the same record, and thirty more ticks reach the end, where the failing call
  // is made.
  processor->StartMovie(movie);
  for (int tick = 0; tick < 30; tick++) processor->ProcessTransforms(nullptr, &requester, p, nullptr, nullptr);
  // Clears the forced error, so it does not carry over into later tests.
  vxo::movies::FailCall("AddMovieResource", noErr);
  EXPECT_EQ(processor->QueryMovieStatus().error, -108);
  EXPECT_STREQ(processor->QueryMovieStatus().call, "AddMovieResource");
}

TEST(KDXPanelTest, ChannelNamesWithoutAMatrixWindowAreTheAnalysersOwn) {
  EXPECT_STREQ(KDXPanel::GetChannelName(3), "Analyzer 3");
}

}  // namespace

namespace {

// Keeps the live flag of each drawing in order, so comparing the vector checks the number of
// drawings and their flags together.
struct RecordingPanel : KDXPanel {
  void DrawGraphicalView(TWind*, int live) override { lives.push_back(live); }
  std::vector<int> lives;
};

TEST_F(ProcessorTest, TheRackWindowDrawsItsPanelsAndAnEmptyRackForARequestersUpdate) {
  vxo::test::WidgetBench bench{40, 40, vxo::test::WidgetBench::kNeutral, 900, 1500};
  // Loads the rack's pictures before the rail is measured.
  KDXPanelRack::LoadPictures();
  KDXRect rail;
  KDXPanelRack::fRackRail->QueryBounds(rail);
  EXPECT_EQ(rail.Height(), 240);
  KDXRackBoxWindow window(KDXRect(100, 100, 500, 300), KDXString("Rack"));
  RecordingPanel a, b;
  window.QueryRackBox().AddPanel(&a);
  window.QueryRackBox().AddPanel(&b);
  window.QueryRackBox().AddPanel(&a);  // once
  EXPECT_EQ(window.QueryRackBox().QueryCount(), 2);
  window.Show();  // draws once
  // Forgets what Show drew, so the lists start with the explicit DrawContent.
  a.lives.clear();
  b.lives.clear();
  window.DrawContent();
  EXPECT_EQ(a.lives, std::vector<int>{1});
  EXPECT_EQ(b.lives, std::vector<int>{1});
  // A requester's tick with an update region draws the rack without its data.
  Client requester(0);
  KDXRegion update(Rect{0, 0, 50, 50});
  processor->ProcessTransforms(&window, &requester, KDXPoint{}, nullptr, &update);
  // The tick adds one drawing with live 0, and the rack box is back at live 1 once the tick is
  // over.
  EXPECT_EQ(a.lives, (std::vector<int>{1, 0}));
  EXPECT_EQ(window.QueryRackBox().QueryLive(), 1);
}

}  // namespace
