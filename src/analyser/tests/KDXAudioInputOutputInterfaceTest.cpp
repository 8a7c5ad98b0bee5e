/*
 * Checks the audio driver base and the hub around it without hardware. A fake driver runs one I/O
 * cycle when told, and the tests then look at what reached the mix buffer, the callback, the ring
 * and the sinks. The driver tests use drivers alone; HubTest adds a hub with rings small enough to
 * work out sample positions by hand. The code under test reaches the mixer, the processor and the
 * clock mode through globals, so a test that sets them puts them back.
 */
#include "analyser/KDXAudioInputOutputInterface.h"

#include <gtest/gtest.h>

#include <vector>

#include "AnalyserTestSupport.h"
#include "analyser/KDXDataSink.h"
#include "analyser/KDXRealMixer.h"
#include "analyser/KDXRingBuffer.h"
#include "platform/core/Clock.h"

namespace {

using analyser_test::FakeDriver;
using analyser_test::Hub;

// Notes the ring's add buffer at the moment of the call, as it moves on with later blocks. With
// attach 0 the test attaches the sink itself.
class CountingSink : public KDXDataSink {
 public:
  explicit CountingSink(KDXAudioInputOutputInterface* io, int attach = 1) : KDXDataSink(io, attach) {}
  void Sink(KDXRingBuffer* rb) override {
    sinks++;
    last = rb;
    addBuffer = rb->GetCurrentPhysicalAddBuffer();
  }
  int sinks = 0;
  long addBuffer = -1;
  KDXRingBuffer* last = nullptr;
};

// Records what the hub passes on. depthSet starts at -1, which tells "not called" from a depth;
// the 16 answered here is the value expected back through SetFourierAnalysisDepth().
struct Processor : KDXActiveProcessorServices {
  float rate = 0;
  int refreshes = 0;
  long depthSet = -1;
  void SetTrackerSampleRate(float r) override { rate = r; }
  void RefreshClients() override { refreshes++; }
  long QueryAnalysisDepth() override { return 16; }
  void SetFourierAnalysisDepth(long d) override { depthSet = d; }
};

TEST(KDXAudioDriverTest, TheFactoryMakesTheDriverOfItsMode) {
  for (long d : {1L, 6L, 8L, -1L}) EXPECT_EQ(CreateDriverForDevice(d), nullptr) << d;
  KDXAudioDriver* d0 = CreateDriverForDevice(0);
  ASSERT_NE(d0, nullptr);
  EXPECT_EQ(d0->QueryIsDeviceAvailable(), 0);  // the Core Audio driver, without a device
  delete d0;
  // The TDM mode's device 8 lives in KDXTDMAudioDriverTest.
}

TEST(KDXAudioDriverTest, TheBaseAnswersNothingThereAndNamesFollowOverrides) {
  struct Named : KDXAudioDriver {
    const char* QueryChannelName(long) override { return "Left"; }
  } named;
  KDXAudioDriver plain;
  EXPECT_STREQ(plain.QueryChannelName(1), "n/c");
  EXPECT_STREQ(plain.QueryDefaultChannelName(1), "n/c");
  // The base finds the default name through the virtual QueryChannelName(), so one override
  // changes both.
  EXPECT_STREQ(named.QueryDefaultChannelName(3), "Left");
  // Not empty at the start, so the zero length below cannot come from a string left untouched.
  KDXString name("old");
  EXPECT_EQ(plain.QuerySignalSourceName(1, name).GetLength(), 0u);
  EXPECT_EQ(plain.QueryLastError(), -1);
  EXPECT_EQ(plain.QueryOutputVolume(), 0x7FFF7FFF);
  EXPECT_EQ(plain.QuerySignalSource(), -1);
  EXPECT_EQ(plain.OpenDevice(), -1);
  plain.SetDoDigitalLoopback(1);
  EXPECT_EQ(plain.QueryDoDigitalLoopback(), 1);
}

int gInterrupts = 0;
void CountInterrupt(void*) { gInterrupts++; }

int gCallbacks = 0;
int gSawRealSample = 0;
long gCallbackBytes = 0;
void CountCallback(SPB*, Ptr, short, long bytes) {
  gCallbacks++;
  // The flag has to be read inside the callback: it is back at 0 once the cycle is over.
  gSawRealSample = gAudioDataIsKDXRealSample;
  gCallbackBytes = bytes;
}

TEST(KDXAudioDriverTest, AnIOCycleServicesTheMixBufferAndHonoursSlicing) {
  FakeDriver d;
  d.frames = 512;
  std::vector<float> block(512 * 2);
  SInt16 mix[512 * 2] = {};
  // Length 512 and position 512: a used-up buffer, so the cycle calls the interrupt routine. That
  // routine supplies no new buffer, which is why the current one ends up cleared.
  d.SetCurrentMixBuffer({512, 512, mix});
  gInterrupts = 0;
  d.SetOuputInterrupt(CountInterrupt, nullptr);
  d.Cycle(block.data(), 2);
  EXPECT_EQ(gInterrupts, 1);
  EXPECT_EQ(d.QueryCurrentMixBuffer().data, nullptr);
  EXPECT_EQ(d.QueryCurrentMixBuffer().length, 0);
  // With no routine the buffer just stays cleared.
  d.SetCurrentMixBuffer({512, 512, mix});
  d.SetOuputInterrupt(nullptr, nullptr);
  d.Cycle(block.data(), 2);
  EXPECT_EQ(d.QueryCurrentMixBuffer().data, nullptr);
  // A buffer with frames left is used, not replaced.
  d.SetCurrentMixBuffer({1024, 0, mix});
  d.SetOuputInterrupt(CountInterrupt, nullptr);
  d.Cycle(block.data(), 2);
  EXPECT_EQ(gInterrupts, 1);
  // The cycle took 512 of the 1024 frames.
  EXPECT_EQ(d.QueryCurrentMixBuffer().position, 512);

  gCallbacks = 0;
  d.SetCallback(CountCallback);
  EXPECT_TRUE(d.Cycle(block.data(), 2));
  EXPECT_EQ(gCallbacks, 1);
  EXPECT_EQ(gSawRealSample, 1);
  EXPECT_EQ(gAudioDataIsKDXRealSample, 0);
  EXPECT_EQ(gCallbackBytes, 512 * 2 * 4);
  d.SetSlicingState(1);
  EXPECT_FALSE(d.Cycle(block.data(), 2));
  EXPECT_EQ(gCallbacks, 1);
}

TEST(KDXAudioInputOutputInterfaceTest, SinksAttachInTurnAndTheMatricesStartPlain) {
  KDXAudioInputOutputInterface io;
  EXPECT_EQ(io.QueryNumAnalyzerChannels(), 0);
  EXPECT_EQ(io.QueryInputSampleRate(), 0.0f);
  EXPECT_EQ(io.QueryRoutingMatrix()[5], 5);
  EXPECT_EQ(io.QueryOutputRoutingMatrix()[5], -1);
  EXPECT_EQ(io.QueryPairModes()[31], 0);
  {
    CountingSink first(&io, 0);
    EXPECT_EQ(io.AttachDataSink(&first), nullptr);
    CountingSink second(&io);  // attaches itself, displacing the first
    EXPECT_EQ(io.QueryDataSink(), &second);
    // Attaching the current sink again must not make it its own predecessor, or the first could
    // not be put back below.
    EXPECT_EQ(io.AttachDataSink(&second), &second);
  }  // second puts the first back; the first then detaches
  EXPECT_EQ(io.QueryDataSink(), nullptr);
}

class HubTest : public ::testing::Test {
 protected:
  void SetUp() override {
    hub.driver->frames = 4;
    ring = new KDXRingBuffer(kTwosComplement16, 4L, 2L, 0);
    hub.io->SetRingBuffers(ring, new KDXRingBuffer(kRealSample, 4L, 2L, 0));
    hub.io->ConfigureWorkBuffer();
  }
  Hub hub;
  KDXRingBuffer* ring = nullptr;
  // Samples are interleaved: channel c of frame f is at [f * 2 + c].
  const SInt16* Stored(long n) { return reinterpret_cast<const SInt16*>(ring->GetNthPhysicalBufferPtr(n)); }
};

TEST_F(HubTest, TheInputDaemonLandsMaskedDelayedTypedBlocksInTheRing) {
  CountingSink sink(hub.io);
  ring->fChannelMask = 0b10;  // ring channel 0 hears source channel 1
  ring->fDelays[0] = 1;
  ASSERT_EQ(hub.io->StartInputDaemon(), noErr);
  EXPECT_EQ(hub.io->StartInputDaemon(), paramErr);
  EXPECT_EQ(hub.io->QueryInputRunning(), 1);
  EXPECT_EQ(hub.driver->starts, 1);
  // Source channel 1 carries -0.25, -0.5, 0.75 and 1.0, stored times 32768 as -8192, -16384 and
  // 24576, with 1.0 held at 32767 because 32768 does not fit 16 bits. Channel 0 is a constant 0.5,
  // so a wrong route would show as 16384.
  float block[4 * 2] = {0.5f, -0.25f, 0.5f, -0.5f, 0.5f, 0.75f, 0.5f, 1.0f};
  ASSERT_TRUE(hub.driver->Cycle(block, 2));
  EXPECT_EQ(sink.sinks, 1);
  EXPECT_EQ(sink.last, ring);
  EXPECT_EQ(sink.addBuffer, 1);
  // Delayed by one frame: the first frame lands at the ring's very end.
  EXPECT_EQ(Stored(3)[6], -8192);
  EXPECT_EQ(Stored(0)[0], -16384);
  EXPECT_EQ(Stored(0)[2], 24576);
  EXPECT_EQ(Stored(0)[4], 32767);
  // The delay moved frames 1 to 3 into slots 0 to 2; this last slot waits for the next block.
  EXPECT_EQ(Stored(0)[6], 0);
  for (int f = 0; f < 4; f++) EXPECT_EQ(Stored(0)[f * 2 + 1], 0) << "unfed channel";
  // A block of more than one ring buffer fills several; a short tail is padded.
  hub.driver->frames = 6;
  // Six frames make one full buffer of four and one with two frames and padding, so the sink count
  // and the add buffer both go from 1 to 3.
  float longer[6 * 2];
  std::fill(longer, longer + 12, 0.5f);
  hub.driver->Cycle(longer, 2);
  EXPECT_EQ(sink.sinks, 3);
  EXPECT_EQ(ring->GetCurrentPhysicalAddBuffer(), 3);

  // The driver's error is handed back, yet the daemon is taken down all the same; a second stop
  // then finds nothing to do.
  hub.driver->stopError = -9;
  EXPECT_EQ(hub.io->StopInputDaemon(), -9);
  hub.driver = nullptr;  // deleted with the daemon
  EXPECT_EQ(hub.io->QueryActiveAudioDriver(), nullptr);
  EXPECT_EQ(hub.io->QueryInputRunning(), 0);
  EXPECT_EQ(hub.io->StopInputDaemon(), noErr);
  EXPECT_EQ(hub.io->StartInputDaemon(), paramErr);
}

TEST_F(HubTest, RateAndBufferSizeReachTheRingsTheMixerAndTheProcessor) {
  Processor processor;
  gActiveProcessor = &processor;
  KDXRealMixer mixer(2, 4);
  gRealMixer = &mixer;
  hub.io->SetInputSampleRate(48000.0f);
  EXPECT_EQ(hub.driver->rate, 48000.0f);
  EXPECT_EQ(ring->GetSampleRateFloating(), 48000.0f);
  EXPECT_EQ(processor.rate, 48000.0f);
  EXPECT_EQ(processor.refreshes, 1);
  EXPECT_EQ(hub.io->QueryInputSampleRate(), 48000.0f);

  hub.driver->frames = 64;
  hub.io->RefreshBufferSize();
  EXPECT_EQ(ring->GetNumberOfSamplesPerBuffer(), 64);
  // 64 frames of 2 channels at 2 bytes are 256 bytes, which hold 32 frames at 4 bytes a sample.
  EXPECT_EQ(hub.io->GetOutputRingBuffer()->GetNumberOfSamplesPerBuffer(), 32);  // the same bytes, 32-bit samples
  EXPECT_NE(mixer.QueryNthChannelBuffer(0), nullptr);
  EXPECT_EQ(processor.depthSet, 16);
  // Nothing is compared here: the writes touch the last element, 127, so a buffer left too short
  // shows up under a memory checker.
  hub.io->QueryRealWorkBuffer()[64 * 2 - 1] = 1.0f;  // channels × frames
  hub.io->QueryWorkBuffer()[64 * 2 - 1] = 1;
  // Both globals point at locals of this test and must not outlive them.
  gRealMixer = nullptr;
  gActiveProcessor = nullptr;

  // While the driver slices, the hub reports the rate it last heard.
  ASSERT_EQ(hub.io->StartInputDaemon(), noErr);
  hub.driver->SetSlicingState(1);
  hub.driver->rate = 8000.0f;
  EXPECT_EQ(hub.io->QueryInputSampleRate(), 48000.0f);
}

TEST_F(HubTest, StoppingTheOutputWaitsForItsDaemonWithinABound) {
  EXPECT_EQ(hub.io->StopOutputDaemon(), noErr);  // none
  ASSERT_EQ(hub.io->StartOutputDaemon(), noErr);
  EXPECT_EQ(hub.io->StartOutputDaemon(), paramErr);
  // Nothing in this test clears busy during the stop, so it runs into its time limit; on the
  // virtual clock that wait need not take real time.
  vxo::clock::UseVirtualClock(true);
  hub.io->QueryOutputDaemon()->busy = 1;
  const uint64_t before = vxo::clock::Now();
  EXPECT_EQ(hub.io->StopOutputDaemon(), kKDXDaemonBusyErr);
  EXPECT_GE(vxo::clock::Now() - before, kKDXDaemonWait);
  // After the timeout the daemon is kept, as it still counts as busy; a later stop removes it.
  ASSERT_NE(hub.io->QueryOutputDaemon(), nullptr);
  hub.io->QueryOutputDaemon()->busy = 0;
  EXPECT_EQ(hub.io->StopOutputDaemon(), noErr);
  EXPECT_EQ(hub.io->QueryOutputDaemon(), nullptr);
  vxo::clock::UseVirtualClock(false);
}

}  // namespace
