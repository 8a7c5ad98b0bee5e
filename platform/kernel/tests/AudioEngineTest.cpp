// The audio family's engine on its own (no device, no driver): each output
// is mixed into the stream's mix buffer and clipped from there, a write
// behind the clipped position is told before it is clipped again, and the
// watchdog's times follow the engine's latest wrap.
#include <gtest/gtest.h>

#include <vector>

#include "platform/core/Clock.h"
#include "platform/kernel/IOAudioEngine.h"
#include "platform/kernel/IOAudioEngineUserClient.h"

namespace {

constexpr UInt32 kFrames = 64;  // the engine's buffer

// Records what the family hands its driver.
class RecordingEngine : public IOAudioEngine {
  OSDeclareDefaultStructors(RecordingEngine)
 public:
  std::vector<float> clipped;  // the samples of every clip, in order
  std::vector<UInt32> resets;  // resetClipPosition's frames
  int mixes = 0;
  IOReturn mixOutputSamples(const void* sourceBuf, void* mixBuf, UInt32 first, UInt32 frames,
                            const IOAudioStreamFormat* format, IOAudioStream* stream) override {
    mixes++;
    return IOAudioEngine::mixOutputSamples(sourceBuf, mixBuf, first, frames, format, stream);
  }
  IOReturn clipOutputSamples(const void* mixBuf, void*, UInt32, UInt32 frames, const IOAudioStreamFormat*,
                             IOAudioStream*) override {
    const auto* in = static_cast<const float*>(mixBuf);
    clipped.insert(clipped.end(), in, in + frames);
    return kIOReturnSuccess;
  }
  void resetClipPosition(IOAudioStream* stream, UInt32 frame) override {
    resets.push_back(frame);
    IOAudioEngine::resetClipPosition(stream, frame);
  }
};

class AudioEngineTest : public testing::Test {
 protected:
  void SetUp() override {
    vxo::clock::UseVirtualClock(true);
    engine = new RecordingEngine;
    ASSERT_TRUE(engine->init());
    IOAudioSampleRate rate;
    rate.whole = 48000;
    engine->setSampleRate(&rate);
    engine->setNumSampleFramesPerBuffer(kFrames);
    stream = new IOAudioStream;
    ASSERT_TRUE(stream->initWithAudioEngine(engine, kIOAudioStreamDirectionOutput, 1));
    IOAudioStreamFormat format;
    format.fNumChannels = 1;
    stream->setFormat(&format, false);
    stream->setSampleBuffer(ring.data(), UInt32(ring.size() * 4));
    ASSERT_EQ(engine->addAudioStream(stream), kIOReturnSuccess);
    ASSERT_EQ(engine->startAudioEngine(), kIOReturnSuccess);
    engine->setSampleFrameBase(0);
  }
  void TearDown() override {
    engine->stop(nullptr);  // the engine's HAL connection goes
    stream->release();
    engine->release();
    vxo::clock::UseVirtualClock(false);
  }
  void Write(UInt64 frame, std::vector<float> samples) {
    const float* channels[1] = {samples.data()};
    ASSERT_EQ(engine->writeOutputCycle(frame, UInt32(samples.size()), channels, 1), kIOReturnSuccess);
  }

  std::vector<UInt32> ring = std::vector<UInt32>(kFrames);
  RecordingEngine* engine = nullptr;
  IOAudioStream* stream = nullptr;
};

TEST_F(AudioEngineTest, AnOutputIsMixedAndClippedRegionByRegionAndARegionWrittenAgainReplacesIt) {
  // 48 frames from 40 wrap at the buffer's end: two regions.
  Write(40, std::vector<float>(48, 0.25f));
  EXPECT_EQ(engine->mixes, 2);
  EXPECT_EQ(engine->clipped, std::vector<float>(48, 0.25f));
  EXPECT_TRUE(engine->resets.empty());
  EXPECT_EQ(stream->getMixedPosition().fLoopCount, 1u);
  EXPECT_EQ(stream->getMixedPosition().fSampleFrame, 24u);
  // Written again from frame 80 (loop 1, frame 16): told, and clipped as
  // written, not added to what the region held.
  engine->clipped.clear();
  Write(80, std::vector<float>(8, -0.5f));
  EXPECT_EQ(engine->resets, std::vector<UInt32>{16});
  EXPECT_EQ(engine->clipped, std::vector<float>(8, -0.5f));
  EXPECT_EQ(stream->getMixedPosition().fSampleFrame, 24u);
  // Silence for a missed output goes the same way.
  engine->clipped.clear();
  ASSERT_EQ(engine->writeOutputSilence(88, 16), kIOReturnSuccess);
  EXPECT_EQ(engine->clipped, std::vector<float>(16, 0.0f));
  EXPECT_EQ(stream->getMixedPosition().fSampleFrame, 40u);
}

TEST_F(AudioEngineTest, TheWatchdogExpectsTheNextOutputHalfwayToWhereTheHardwareReadsIt) {
  const UInt64 stamp = vxo::clock::Now();
  engine->takeTimeStamp(true, &stamp);  // loop 1 began at stamp
  engine->setOutputSampleOffset(16);
  const double frame = 1e9 / 48000;
  struct Case {
    UInt64 sampleFrame;  // of the output, on the HAL's time line
    UInt32 frames;
    UInt64 interval;     // ns a frame; 0: the rate
    double expected;     // frames after the stamp
  } cases[] = {
      // The next output, at 96, comes at 64 at the client's pace and is
      // read at 80: expected at 72.
      {64, 32, 0, 8},
      {70, 10, 0, 6},             // shorter than the offset: when it began
      {32, 32, 0, -24},           // the turn before the stamp
      {128, 64, 30000, 64 + 24},  // at the client's own pace
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.sampleFrame);
    const double pace = c.interval != 0 ? double(c.interval) : frame;
    const UInt64 at = engine->WatchdogTimeFor(c.sampleFrame, c.frames, c.interval);
    EXPECT_NEAR(double(at), double(stamp) + c.expected * pace, 1.0);
  }
  // Before the new start's frame base nothing is expected.
  engine->stopAudioEngine();
  ASSERT_EQ(engine->startAudioEngine(), kIOReturnSuccess);
  EXPECT_EQ(engine->WatchdogTimeFor(64, 32, 0), 0u);
}

// The HAL's cycles run on through a pause and resume, on its own time
// line; until the new start's frame base is known the last start's would
// place them turns away from where the new stream is.
TEST_F(AudioEngineTest, AfterAResumeTheHALsCyclesArePlacedOnlyOnceTheNewFrameBaseIsKnown) {
  auto cycle = [&](UInt64 frame) {
    std::vector<float> samples(8, 0.25f);
    const float* channels[1] = {samples.data()};
    ASSERT_EQ(engine->clientOutputCycle(frame, 8, channels, 1), kIOReturnSuccess);
  };
  IOAudioClientBufferSet* set = engine->getHALClient()->OwnBufferSet();
  cycle(3 * kFrames + 8);
  EXPECT_TRUE(set->placed);
  EXPECT_EQ(stream->getMixedPosition().fLoopCount, 3u);
  ASSERT_EQ(engine->pauseAudioEngine(), kIOReturnSuccess);
  ASSERT_EQ(engine->resumeAudioEngine(), kIOReturnSuccess);
  engine->clipped.clear();
  cycle(10 * kFrames + 8);
  EXPECT_FALSE(set->placed);
  EXPECT_FALSE(stream->isMixedPositionValid());
  EXPECT_EQ(engine->clipped, std::vector<float>(8, 0.25f));  // the samples still go to the buffer
  engine->setSampleFrameBase(8 * kFrames);
  cycle(10 * kFrames + 16);
  EXPECT_TRUE(set->placed);
  ASSERT_TRUE(stream->isMixedPositionValid());
  EXPECT_EQ(stream->getMixedPosition().fLoopCount, 2u);
  EXPECT_EQ(stream->getMixedPosition().fSampleFrame, 24u);
}

}  // namespace
