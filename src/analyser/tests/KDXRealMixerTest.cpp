/*
 * Drives a mixer with sources of constant samples, so each output sample can be worked out by
 * hand. Fill has the channels and groups render, scales what they made by a gain for each output
 * and sums it into one buffer per output. Its result tells whether something sounded, and the
 * tests read the sums through Output. A gain is a pair, the previous value and the target, so a
 * test that wants a flat level must set both.
 */
#include "analyser/KDXRealMixer.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// A source of constant samples that sounds while `on`.
class Constant : public KDXRealChannel {
 public:
  Constant(long frames, long outputs, float value) : KDXRealChannel(frames, outputs), fValue(value) {}
  // The buffer is filled even when `on` is 0, so only the return value marks the source as silent;
  // the mixer must then ignore the ones still lying in it.
  int RenderBuffer(long) override {
    for (long k = 0; k < fSize; k++) fBuffer[k] = fValue;
    return on;
  }
  int on = 1;

 private:
  float fValue;
};

class Group : public KDXRealChannelGroup {
 public:
  Group(KDXRealChannel** channels, long count, bool onePerOutput) : KDXRealChannelGroup(channels, count, onePerOutput) {}
  int RenderBuffer(long cycle) override {
    int any = 0;
    // The `|=` does not short-circuit, so members after a sounding one are rendered too.
    for (long c = 0; c < fCount; c++) any |= fChannels[c]->RenderBuffer(cycle);
    return any;
  }
};

std::vector<float> Output(const KDXRealMixer& m, long o, long frames) {
  const float* b = m.QueryNthChannelBuffer(o);
  return std::vector<float>(b, b + frames);
}

TEST(KDXRealMixerTest, GainsScaleAndRampAcrossOneCycle) {
  KDXRealMixer mixer(2, 4);
  Constant one(4, 2, 1.0f);
  mixer.AddChannel(&one);
  // Previous and target gain agree, so there is no ramp: 1.0 * 0.5 in all four frames.
  one.fPreviousGains[0] = 0.5f;
  one.SetGain(0, 0.5f);
  EXPECT_EQ(mixer.Fill(), 1);
  EXPECT_EQ(Output(mixer, 0, 4), std::vector<float>(4, 0.5f));
  EXPECT_EQ(Output(mixer, 1, 4), std::vector<float>(4, 0.0f));

  one.fPreviousGains[0] = 1.0f;
  one.SetGain(0, 0.0f);
  mixer.Fill();
  // The ramp starts at the old gain and steps by (0 - 1) / 4, so the target itself is reached only
  // in the next cycle.
  EXPECT_EQ(Output(mixer, 0, 4), (std::vector<float>{1.0f, 0.75f, 0.5f, 0.25f}));
  // Rising from 0: nothing in the cycle of the change, full gain in the next.
  one.SetGain(1, 1.0f);
  mixer.Fill();
  EXPECT_EQ(Output(mixer, 1, 4), std::vector<float>(4, 0.0f));
  mixer.Fill();
  EXPECT_EQ(Output(mixer, 1, 4), std::vector<float>(4, 1.0f));
  // Silence: 0, and the outputs are zero.
  one.on = 0;
  EXPECT_EQ(mixer.Fill(), 0);
  EXPECT_EQ(Output(mixer, 0, 4), std::vector<float>(4, 0.0f));
  EXPECT_EQ(Output(mixer, 1, 4), std::vector<float>(4, 0.0f));
}

TEST(KDXRealMixerTest, GroupsFeedEveryOutputOrOneEach) {
  Constant a(2, 3, 1.0f), b(2, 3, 2.0f);
  KDXRealChannel* list[2] = {&a, &b};
  for (KDXRealChannel* c : list)
    for (long o = 0; o < 3; o++) c->fPreviousGains[o] = c->fGains[o] = 1.0f;
  for (bool onePerOutput : {false, true}) {
    KDXRealMixer mixer(3, 2);
    Group group(list, 2, onePerOutput);
    mixer.AddGroup(&group);
    EXPECT_EQ(mixer.Fill(), 1);
    // One each: a feeds output 0, b output 1, and output 2 has no member. Otherwise every output
    // gets 1 + 2 = 3.
    const std::vector<float> want = onePerOutput ? std::vector<float>{1, 2, 0} : std::vector<float>{3, 3, 3};
    for (long o = 0; o < 3; o++) EXPECT_EQ(Output(mixer, o, 2)[1], want[size_t(o)]) << onePerOutput << " " << o;
  }
}

TEST(KDXRealMixerTest, OutputBuffersOutsideTheRangeAndResizing) {
  KDXRealMixer mixer(2, 4);
  EXPECT_EQ(mixer.QueryNumberOfChannels(), 2);
  EXPECT_EQ(mixer.QueryNthChannelBuffer(-1), nullptr);
  EXPECT_EQ(mixer.QueryNthChannelBuffer(2), nullptr);
  Constant one(4, 2, 1.0f);
  mixer.AddChannel(&one);
  one.fPreviousGains[0] = one.fGains[0] = 1.0f;
  float* before = one.fBuffer;
  mixer.SetBufferSize(4);  // unchanged: nothing replaced
  EXPECT_EQ(one.fBuffer, before);
  mixer.SetBufferSize(8);
  // The mixer passes its new size on to the channels it holds.
  EXPECT_EQ(one.fSize, 8);
  mixer.Fill();
  EXPECT_EQ(Output(mixer, 0, 8), std::vector<float>(8, 1.0f));
  KDXRealMixer none(0, 4);
  EXPECT_EQ(none.Fill(), 0);
  EXPECT_EQ(none.QueryNthChannelBuffer(0), nullptr);
}

}  // namespace
