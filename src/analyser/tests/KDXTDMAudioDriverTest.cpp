/*
 * Exercises the TDM driver from its shared memory up to the analyser's ring buffer. The fixture
 * gives each run its own stream name, which the memory object, the driver and a separate writer
 * program use to find each other. Some tests call TDMCallback directly and look at the converted
 * block in a recording callback; others watch what Start and Stop announce. The last one runs the
 * whole path: the writer process fills the stream, the driver routes planes by the matrix, and a
 * counting sink reports each block that arrives.
 */
#include "analyser/KDXTDMAudioDriver.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <semaphore.h>
#include <sys/mman.h>
#include <unistd.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "AnalyserTestSupport.h"
#include "analyser/KDXAudioInputOutputInterface.h"
#include "analyser/KDXDataSink.h"
#include "analyser/KDXRingBuffer.h"
#include "control/KDXSharedMemory.h"
#include "platform/kernel/MachThread.h"
#include "tests/support/VXOTestSupport.h"

namespace {

// Every run streams under a name of its own, removed afterwards.
class TDMTest : public ::testing::Test {
 protected:
  // The global keeps a pointer into this string, so the name must not change until TearDown clears
  // it, and it must be set before a test makes a driver or memory. Process id plus counter keeps
  // parallel and successive runs apart.
  void SetUp() override {
    name = "/vxo-analyser-test-" + std::to_string(getpid()) + "-" + std::to_string(++runs);
    gTDMSharedMemoryName = name.c_str();
  }
  // The pointer goes first because the string dies with the fixture. The unlink results are
  // ignored, since a test may have left no object or semaphore under the name.
  void TearDown() override {
    gTDMSharedMemoryName = nullptr;
    shm_unlink(name.c_str());
    sem_unlink(name.c_str());
  }
  // Blocks until the writer program has exited, so a result of 0 means its work on the stream is
  // done and it succeeded.
  int Writer(const std::string& arguments) {
    const std::string command =
        std::string(VXO_ANALYSER_STREAM_WRITER).append(" ").append(name).append(" ").append(arguments);
    return std::system(command.c_str());
  }
  std::string name;
  static inline int runs = 0;
};

TEST_F(TDMTest, TheStreamsMemoryIsTheUsersOwnAttachesAtItsSizeAndWakesAWaiterAsItGoes) {
  auto made = std::make_unique<KDXSharedMemory>(name.c_str(), 8192);
  ASSERT_NE(made->QuerySharedPointer(), nullptr);
  // A nonzero byte is planted so that the clearing done by the second, attaching object shows.
  // Size 0 asks for whatever size exists, here 8192.
  static_cast<char*>(made->QuerySharedPointer())[100] = 7;
  KDXSharedMemory attached(name.c_str(), 0);
  EXPECT_EQ(attached.QuerySize(), 8192u);
  EXPECT_EQ(static_cast<char*>(made->QuerySharedPointer())[100], 0);  // attaching clears it too
  const int fd = shm_open(name.c_str(), O_RDONLY, 0);
  struct stat info;
  ASSERT_EQ(fstat(fd, &info), 0);
  close(fd);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  std::atomic<int> woke{0};
  // The result starts at 0 and becomes 1 or -1 only once the wait returns. Without the post made
  // by the reset below, the join would never finish.
  std::thread waiter([&] { woke = attached.WaitOnSemaphore() == 0 ? 1 : -1; });
  made.reset();  // posts once as it goes
  waiter.join();
  EXPECT_EQ(woke.load(), 1);
}

// The console's own stream: a name of the user's, for the user alone while
// a driver has it, removed with the driver.
TEST_F(TDMTest, TheConsolesStreamIsTheUsersAndGoesWithTheDriver) {
  // With no name set, the driver falls back to the one built from the effective user id, which the
  // fixture's TearDown does not unlink.
  gTDMSharedMemoryName = nullptr;
  const std::string own = KDXTDMSharedMemoryName();
  EXPECT_EQ(own, "com.quorva.zerkalyzer." + std::to_string(geteuid()));
  auto driver = std::make_unique<KDXTDMAudioDriver>();
  const int fd = shm_open(own.c_str(), O_RDONLY, 0);
  ASSERT_GE(fd, 0);
  struct stat info;
  ASSERT_EQ(fstat(fd, &info), 0);
  close(fd);
  EXPECT_EQ(info.st_mode & 0777, 0600u);
  driver.reset();
  // Neither open asks for creation, so both fail only if the memory and the semaphore of that name
  // are really gone.
  EXPECT_LT(shm_open(own.c_str(), O_RDONLY, 0), 0);
  EXPECT_EQ(sem_open(own.c_str(), 0), SEM_FAILED);
}

std::atomic<int> gBlocks{0};
std::vector<float> gLast;
// Copies the samples out, because the assertions run after the callback has returned. Four bytes
// make one float, so 4096 bytes give 1024 entries.
void Record(SPB*, Ptr data, short, long bytes) {
  const float* f = reinterpret_cast<const float*>(data);
  gLast.assign(f, f + bytes / 4);
  gBlocks++;
}

TEST_F(TDMTest, NamesSourcesAndTheFactory) {
  KDXTDMAudioDriver d;
  KDXString n("x");
  EXPECT_STREQ(d.QuerySignalSourceName(1, n).GetStorage(), "TDMdesign TDM Bus");
  EXPECT_EQ(d.QuerySignalSourceName(2, n).GetLength(), 0u);
  // Channels count from 1 and the table from 0, so channel 24 is entry 23. The table is global,
  // hence the default text put back below.
  std::strcpy(gChanNames[23], "Bus Right");
  EXPECT_STREQ(d.QueryChannelName(24), "Bus Right");
  EXPECT_STREQ(d.QueryDefaultChannelName(24), "In 24");
  std::strcpy(gChanNames[23], "In 24");
  for (long c : {0L, 25L}) {
    EXPECT_STREQ(d.QueryChannelName(c), "n/c");
    EXPECT_STREQ(d.QueryDefaultChannelName(c), "n/c");
  }
  EXPECT_EQ(d.QueryChannelsPerFrame(), 24);
  EXPECT_EQ(d.QueryFramesPerBuffer(), 512);
  // The source frame has 24 channels, but the buffer handed on holds two floats per frame: 512 * 2
  // * 4 = 4096 bytes.
  EXPECT_EQ(d.QueryBytesPerBuffer(), 512 * 2 * 4);
  d.SetSignalSource(7);
  EXPECT_EQ(d.QuerySignalSource(), 1);
  // A matrix change reaches the handler only while there is a hub.
  static long told = -1;
  gMatrixHandler = [](long channels, long*) { told = channels; };
  d.HandleMatrixChange();
  EXPECT_EQ(told, -1);
  {
    // The hub lives only inside these braces. The number told is the ring's channel count, 3,
    // where the call without a hub left -1.
    analyser_test::Hub hub;
    hub.io->SetRingBuffers(new KDXRingBuffer(kRealSample, 1L, 3L, 0), nullptr);
    d.HandleMatrixChange();
  }
  gMatrixHandler = nullptr;
  EXPECT_EQ(told, 3);

  gUseTDMDriver = 1;
  EXPECT_EQ(CreateDriverForDevice(0), nullptr);
  KDXAudioDriver* tdm = CreateDriverForDevice(8);
  // Switched off before the assertions, so that a failing one cannot leave the flag on for later
  // tests.
  gUseTDMDriver = 0;
  ASSERT_NE(tdm, nullptr);
  EXPECT_EQ(tdm->QueryIsDeviceAvailable(), 1);
  delete tdm;
}

TEST_F(TDMTest, BlocksHandedToTDMCallbackAreConvertedByFormat) {
  KDXTDMAudioDriver d;
  d.OpenDevice();
  EXPECT_EQ(TDMCallback(1, 1, 2, nullptr, &d), 0);  // no callback: 0
  d.SetCallback(Record);
  // Two frames of a single channel: 16384 / 32768 = 0.5 goes to the first output channel and the
  // second, having no source, reads 0.
  const SInt16 one[2] = {16384, 16384};
  gBlocks = 0;
  EXPECT_EQ(TDMCallback(2, 1, 2, const_cast<SInt16*>(one), &d), 0);
  EXPECT_EQ(gLast, (std::vector<float>{0.5f, 0.0f, 0.5f, 0.0f}));
  // Format 3 writes nothing and still calls back.
  const SInt16 other[2] = {1, 1};
  TDMCallback(2, 1, 3, const_cast<SInt16*>(other), &d);
  EXPECT_EQ(gBlocks, 2);
  EXPECT_EQ(gLast, (std::vector<float>{0.5f, 0.0f, 0.5f, 0.0f}));
  // Extra source channels are skipped; 32-bit and float formats.
  const SInt32 wide[3] = {1073741824, -1073741824, 5};
  TDMCallback(1, 3, 4, const_cast<SInt32*>(wide), &d);
  EXPECT_NEAR(gLast[0], 0.5f, 1e-6);
  EXPECT_NEAR(gLast[1], -0.5f, 1e-6);
  const float floats[2] = {0.25f, -0.75f};
  TDMCallback(1, 2, 5, const_cast<float*>(floats), &d);
  EXPECT_EQ(gLast, (std::vector<float>{0.25f, -0.75f}));
  // At most one buffer of frames is taken.
  std::vector<float> many(2000 * 2, 0.125f);
  TDMCallback(2000, 2, 5, many.data(), &d);
  EXPECT_EQ(gLast.size(), size_t(512 * 2));
  // A slicing driver answers its state and calls nobody.
  d.SetSlicingState(3);
  EXPECT_EQ(TDMCallback(1, 2, 5, const_cast<float*>(floats), &d), 3);
  // Five calls have reached Record: the 16-bit block, format 3, the 32-bit, the float and the
  // oversized one. The sliced call adds none.
  EXPECT_EQ(gBlocks, 5);
}

std::vector<KDXTDMStreamInfo> gInfos;
// Stores a copy of each announcement, so the one from Start can still be examined after Stop has
// sent its own.
void Tell(KDXTDMStreamInfo* info) { gInfos.push_back(*info); }

TEST_F(TDMTest, StopWithoutStartReturnsAtOnceAndStartsAreAnnounced) {
  KDXTDMAudioDriver d;
  d.Stop();
  d.Start(0);  // not open: nothing
  EXPECT_EQ(sfInfo.driver, nullptr);
  d.OpenDevice();
  d.Stop();
  gInfos.clear();
  gTheResponseHandler = Tell;
  // Emptied just before Start, so that a time-constraint entry found later stems from this run.
  vxo::kernel::ClearRecordedThreadPolicies();
  d.Start(42);
  ASSERT_EQ(gInfos.size(), 1u);
  EXPECT_EQ(gInfos[0].driver, &d);
  EXPECT_EQ(gInfos[0].routine, &TDMCallback);
  d.Stop();
  ASSERT_EQ(gInfos.size(), 2u);
  EXPECT_EQ(gInfos[1].driver, nullptr);
  gTheResponseHandler = nullptr;
  // The listener ran under the time-constraint policy.
  bool timeConstraint = false;
  for (const auto& call : vxo::kernel::RecordedThreadPolicies())
    timeConstraint = timeConstraint || call.flavor == THREAD_TIME_CONSTRAINT_POLICY;
  EXPECT_TRUE(timeConstraint);
  EXPECT_EQ(d.QueryLastError(), noErr);
}

// Counts deliveries instead of reading them. The counter is atomic because the test polls it while
// the input daemon is running.
class CountingSink : public KDXDataSink {
 public:
  using KDXDataSink::KDXDataSink;
  void Sink(KDXRingBuffer*) override { sinks++; }
  std::atomic<int> sinks{0};
};

// Polls every 2 ms and gives false once the patience is used up, so a lost block fails the test
// instead of hanging it.
bool WaitFor(const std::atomic<int>& counter, int atLeast) {
  for (vxo::test::Patience p; p.Left();) {
    if (counter.load() >= atLeast) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(2));
  }
  return false;
}

TEST_F(TDMTest, AnotherProcessStreamsThroughSharedMemoryIntoTheRing) {
  auto* io = new KDXAudioInputOutputInterface();
  auto* driver = new KDXTDMAudioDriver();
  driver->OpenDevice();
  io->SetActiveAudioDriver(driver);
  gAudioInterface = io;
  auto* ring = new KDXRingBuffer(kRealSample, 4L, 2L, 0);
  io->SetRingBuffers(ring, nullptr);
  ASSERT_EQ(ring->GetNumberOfSamplesPerBuffer(), 512);
  auto sink = std::make_unique<CountingSink>(io, 1);
  io->QueryRoutingMatrix()[0] = 1;  // analyser channel 0 hears plane 1, channel 1 plane 0
  io->QueryRoutingMatrix()[1] = 0;
  ASSERT_EQ(io->StartInputDaemon(), noErr);

  ASSERT_EQ(Writer("fill 0"), 0);
  ASSERT_TRUE(WaitFor(sink->sinks, 1));
  const float* b = reinterpret_cast<const float*>(ring->GetNthPhysicalBufferPtr(0));
  for (long k : {0L, 1L, 511L}) {
    // Samples are interleaved, so frame k sits at 2k and 2k + 1. The swapped matrix puts plane 1
    // first: frame 511 reads 1511, then 511.
    EXPECT_EQ(b[k * 2], 1000.0f + float(k)) << k;
    EXPECT_EQ(b[k * 2 + 1], float(k)) << k;
  }
  // Entries outside the stream's two source planes leave the channels as
  // they were.
  io->QueryRoutingMatrix()[0] = 5;
  io->QueryRoutingMatrix()[1] = -1;
  ASSERT_EQ(Writer("fill 0.5"), 0);
  ASSERT_TRUE(WaitFor(sink->sinks, 2));
  const float* next = reinterpret_cast<const float*>(ring->GetNthPhysicalBufferPtr(1));
  // Frame 7 still shows 1007 and 7 from the first fill, although this is the ring's second buffer.
  EXPECT_EQ(next[2 * 7], 1007.0f);
  EXPECT_EQ(next[2 * 7 + 1], 7.0f);
  // An object cut below its 24 planes is not read (no fault, no block).
  ASSERT_EQ(Writer("shrink"), 0);
  ASSERT_EQ(Writer("shrink"), 0);
  EXPECT_EQ(io->StopInputDaemon(), noErr);
  // Checked after the daemon has stopped, when no late block can raise the count; it still stands
  // at the two fills.
  EXPECT_EQ(sink->sinks.load(), 2);
  // The sink was built on the interface, so it goes before the interface does.
  sink.reset();
  delete io;
  gAudioInterface = nullptr;
}

}  // namespace
