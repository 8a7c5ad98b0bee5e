/*
 * Exercises the sound output component through Component Manager and Sound Manager calls, with a
 * fake driver in place of hardware. The fixture opens the driver, then an instance, then
 * initialises that instance's output; sound handed over by Play is then taken out one block per
 * driver cycle. Because settings, queued sound and the current driver persist between calls, the
 * order of steps inside each test matters. The registration test stands apart: it has no fixture
 * and registers the component by hand.
 */
#include "analyser/KDXDirectDigitalOuputComponent.h"

#include <gtest/gtest.h>

#include <vector>

#include "AnalyserTestSupport.h"
#include "analyser/KDXAudioDriver.h"
#include "platform/core/Memory.h"

namespace {

using analyser_test::FakeDriver;

// An opened, initialised instance of the output component fed to `driver`.
class OutputComponentTest : public ::testing::Test {
 protected:
  // The driver's fields are set before OpenDevice so that opening already sees an output to
  // connect and 256-frame blocks. The instance can only be opened afterwards, since
  // gOutputComponent is expected to be set by then.
  void SetUp() override {
    driver.connectsOutput = true;
    driver.frames = 256;
    driver.OpenDevice();
    ASSERT_NE(KDXAudioDriver::gOutputComponent, nullptr);
    ci = OpenComponent(KDXAudioDriver::gOutputComponent);
    ASSERT_NE(ci, nullptr);
    ASSERT_EQ(SoundComponentInitOutputDevice(ci, 0), noErr);
  }
  void TearDown() override {
    CloseComponent(ci);
    driver.CloseDevice();
  }

  // Plays `frames` 16-bit stereo frames whose left sample is their index.
  ComponentResult Play(long frames, long actions = 0) {
    // The samples live in a member because the parameter block holds just a pointer to them, and
    // driver cycles run after this function has returned.
    played.resize(size_t(frames) * 2);
    for (long f = 0; f < frames; f++) {
      // The right channel is the negated index, so a swapped channel or a shifted frame shows in
      // the values.
      played[size_t(f) * 2] = SInt16(f);
      played[size_t(f) * 2 + 1] = SInt16(-f);
    }
    SoundParamBlock pb{};
    pb.desc.format = kTwosComplement;
    pb.desc.numChannels = 2;
    pb.desc.sampleSize = 16;
    // 16.16 fixed point: 44100 << 16 is 2890137600, beyond a signed 32-bit integer, hence the
    // unsigned literal.
    pb.desc.sampleRate = 44100u << 16;
    // Counts frames, not single samples: 600 frames are 1200 values in `played`.
    pb.desc.sampleCount = frames;
    pb.desc.buffer = reinterpret_cast<UInt8*>(played.data());
    return SoundComponentPlaySourceBuffer(ci, nullptr, &pb, actions);
  }

  FakeDriver driver;
  ComponentInstance ci = nullptr;
  std::vector<SInt16> played;
  float block[512 * 2] = {};
};

TEST_F(OutputComponentTest, SettingsRefuseWhatTheOutputCannotDo) {
  struct Case {
    OSType selector;
    intptr_t value;
    ComponentResult result;
  } cases[] = {
      {siSampleRate, intptr_t(48000u << 16), siInvalidSampleSize},
      {siSampleRate, intptr_t(22050u << 16), noErr},
      {siSampleSize, 24, siInvalidSampleSize},
      {siSampleSize, 8, noErr},
      {siNumberChannels, 3, notEnoughHardwareErr},
      {siNumberChannels, 0, notEnoughHardwareErr},
      {siNumberChannels, 1, noErr},
  };
  // SetInfo takes the value itself in the pointer argument, whereas GetInfo below takes an address
  // to write to. The cases share one instance, so the reads that follow see the last accepted
  // value of each setting: 22050 Hz, 8 bits, 1 channel.
  for (const Case& c : cases)
    EXPECT_EQ(SoundComponentSetInfo(ci, nullptr, c.selector, reinterpret_cast<void*>(c.value)), c.result)
        << c.selector << " " << c.value;
  short value = 0;
  SoundComponentGetInfo(ci, nullptr, siSampleSize, &value);
  EXPECT_EQ(value, 8);
  SoundComponentGetInfo(ci, nullptr, siNumberChannels, &value);
  EXPECT_EQ(value, 1);
  UnsignedFixed rate = 0;
  SoundComponentGetInfo(ci, nullptr, siSampleRate, &rate);
  EXPECT_EQ(rate, 22050u << 16);

  SoundInfoList list{};
  ASSERT_EQ(SoundComponentGetInfo(ci, nullptr, siSampleRateAvailable, &list), noErr);
  ASSERT_EQ(list.count, 3);
  // The list comes back in a handle, so one dereference gives the array. The caller disposes of
  // it, here before `list` is filled again by the next query.
  const auto* rates = reinterpret_cast<const UnsignedFixed*>(*list.infoHandle);
  EXPECT_EQ(rates[0], 11025u << 16);
  EXPECT_EQ(rates[1], 22050u << 16);
  EXPECT_EQ(rates[2], 44100u << 16);
  DisposeHandle(list.infoHandle);
  ASSERT_EQ(SoundComponentGetInfo(ci, nullptr, siSampleSizeAvailable, &list), noErr);
  EXPECT_EQ(list.count, 2);
  EXPECT_EQ(reinterpret_cast<const short*>(*list.infoHandle)[1], 16);
  DisposeHandle(list.infoHandle);
  // Unknown selectors go to the mixer.
  EXPECT_EQ(SoundComponentGetInfo(ci, nullptr, 'what', &value), siUnknownInfoType);

  // The long packs two 16-bit channel volumes. With 0x0100 as the default in each half, 0x0080 is
  // half of it, and the value must arrive at the driver unchanged.
  EXPECT_EQ(SoundComponentSetInfo(ci, nullptr, siHardwareVolume, reinterpret_cast<void*>(0x00800080)), noErr);
  EXPECT_EQ(driver.QueryOutputVolume(), 0x00800080);
}

TEST_F(OutputComponentTest, PlayedSoundReachesTheDriverUntilTheMixerRunsDry) {
  // Even under 8-bit mono settings the driver gets 16-bit stereo.
  SoundComponentSetInfo(ci, nullptr, siSampleSize, reinterpret_cast<void*>(8));
  SoundComponentSetInfo(ci, nullptr, siNumberChannels, reinterpret_cast<void*>(1));
  ASSERT_EQ(Play(600), noErr);
  long start = 0;
  // 600 frames in blocks of 256 give 256, 256 and a remainder of 88, starting at frames 0, 256 and
  // 512. The last left sample is therefore 512 + 88 - 1 = 599.
  for (long expect : {256L, 256L, 88L}) {
    driver.Cycle(block, 2);
    const KDXAudioDriverMixBuffer& mix = driver.QueryCurrentMixBuffer();
    ASSERT_NE(mix.data, nullptr);
    EXPECT_EQ(mix.length, expect);
    // The position advances by a whole driver block even for the last buffer, which holds only 88
    // frames.
    EXPECT_EQ(mix.position, 256);  // one cycle used it up
    EXPECT_EQ(mix.data[0], start);
    EXPECT_EQ(mix.data[1], -start);
    EXPECT_EQ(mix.data[2 * (expect - 1)], start + expect - 1);
    start += expect;
  }
  // The mixer has nothing more: the buffer is cleared, the interrupt removed.
  driver.Cycle(block, 2);
  EXPECT_EQ(driver.QueryCurrentMixBuffer().data, nullptr);
  EXPECT_EQ(driver.QueryCurrentMixBuffer().length, 0);
  // A further cycle with nothing queued must leave the buffer empty rather than bring back old
  // data.
  driver.Cycle(block, 2);
  EXPECT_EQ(driver.QueryCurrentMixBuffer().data, nullptr);
  // Playing again starts it again; a paused play does not.
  ASSERT_EQ(Play(10, kSourcePaused), noErr);
  driver.Cycle(block, 2);
  EXPECT_EQ(driver.QueryCurrentMixBuffer().data, nullptr);
  ASSERT_EQ(Play(10), noErr);
  driver.Cycle(block, 2);
  // The paused play had already queued its 10 frames, so starting delivers them together with the
  // new 10.
  EXPECT_EQ(driver.QueryCurrentMixBuffer().length, 20);
}

TEST_F(OutputComponentTest, TheFirstPlayAfterADriverChangeTakesTheNewBufferSize) {
  ASSERT_EQ(Play(1000), noErr);
  driver.Cycle(block, 2);
  EXPECT_EQ(driver.QueryCurrentMixBuffer().length, 256);
  FakeDriver other;
  other.connectsOutput = true;
  other.frames = 128;
  other.OpenDevice();  // connects: the current driver is dirty
  EXPECT_EQ(gCurrentDriverIsDirty, 1);
  // This play makes the component take up the new driver: the dirty flag is cleared and blocks
  // shrink from 256 to 128 frames.
  ASSERT_EQ(Play(100), noErr);
  EXPECT_EQ(gCurrentDriverIsDirty, 0);
  other.Cycle(block, 2);
  ASSERT_NE(other.QueryCurrentMixBuffer().data, nullptr);
  EXPECT_EQ(other.QueryCurrentMixBuffer().length, 128);
  // The first sound is not lost in the change. The old driver took frames 0 to 255, so the new one
  // continues at 256, ahead of the second sound.
  EXPECT_EQ(other.QueryCurrentMixBuffer().data[0], 256);
  // `other` is a local, destroyed before TearDown runs, so it is closed here while the instance is
  // still open.
  other.CloseDevice();
  driver.OpenDevice();
  // `other` goes first: the component forgets it.
}

TEST(OutputComponentRegistrationTest, AnswersSelectorsAndNeedsASoundManagerAndADriver) {
  // 0x07 and the 0x0F used further down differ only in bit 3, which decides whether registration
  // is accepted.
  EXPECT_EQ(ReplaceGestaltValue(gestaltSoundAttr, 0x07), noErr);  // no output device components
  EXPECT_EQ(RegisterComponent(&KDXDirectDigitalOuputDescription, KDXDirectDigitalOuputComponent, 1, nullptr,
                              nullptr, nullptr),
            nullptr);
  // A missing Gestalt selector is a separate case from a value without the bit; both must refuse.
  DeleteGestaltValue(gestaltSoundAttr);
  EXPECT_EQ(RegisterComponent(&KDXDirectDigitalOuputDescription, KDXDirectDigitalOuputComponent, 1, nullptr,
                              nullptr, nullptr),
            nullptr);
  ReplaceGestaltValue(gestaltSoundAttr, 0x0F);
  Component c = RegisterComponent(&KDXDirectDigitalOuputDescription, KDXDirectDigitalOuputComponent, 1, nullptr,
                                  nullptr, nullptr);
  ASSERT_NE(c, nullptr);
  ComponentInstance ci = OpenComponent(c);
  ASSERT_NE(ci, nullptr);
  EXPECT_EQ(GetComponentVersion(ci), 0x10000);
  for (SInt16 s : {-5, -4, -3, -2, -1, 1, 259, 260, 261, 264}) EXPECT_EQ(ComponentFunctionImplemented(ci, s), 1) << s;
  // 2 and 262 lie next to or between implemented selectors, so the answer must come from single
  // values, not from a range.
  for (SInt16 s : {-6, 2, 262, 300}) EXPECT_EQ(ComponentFunctionImplemented(ci, s), 0) << s;
  // The settings are the instance's reference constant.
  auto* settings = reinterpret_cast<KDXDirectDigitalOuputSettings*>(*reinterpret_cast<Handle>(GetComponentRefcon(ci)));
  EXPECT_EQ(settings->sampleRate, 44100u << 16);
  EXPECT_EQ(settings->volume, 0x01000100);
  // No driver connected: the device cannot be initialised.
  KDXAudioDriver* saved = gCurrentOutputDriver;
  // The checks between here and the restore are EXPECTs, which carry on after a failure, so the
  // global is put back for later tests.
  gCurrentOutputDriver = nullptr;
  EXPECT_EQ(SoundComponentInitOutputDevice(ci, 0), notEnoughHardwareErr);
  gCurrentOutputDriver = saved;
  // Selectors below 256 it does not know are refused; above, the mixer answers.
  ComponentParameters p{};
  p.what = 7;
  // Calls the entry point directly with the instance's storage, bypassing the Component Manager's
  // dispatch.
  EXPECT_EQ(KDXDirectDigitalOuputComponent(&p, GetComponentInstanceStorage(ci)), badComponentSelector);
  EXPECT_EQ(CloseComponent(ci), noErr);
  EXPECT_EQ(UnregisterComponent(c), noErr);
}

}  // namespace
