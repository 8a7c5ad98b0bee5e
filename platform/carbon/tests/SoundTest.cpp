/*
 * Drives the mixer component and the component registry through their public calls. One test plays
 * short sample buffers into a mixer and pulls the converted result out piece by piece, then
 * switches the output format and plays again. The other registers two small component functions,
 * follows one through finding, opening, delegating, closing and unregistering, and ends with a
 * sound channel.
 */
#include "platform/carbon/Sound.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// The block only points at the samples, so the caller's array has to outlive its use. The frames
// argument counts one sample per channel as a single frame.
SoundParamBlock Block(OSType format, short channels, short bits, long frames, void* samples) {
  SoundParamBlock pb{};
  pb.desc.format = format;
  pb.desc.numChannels = channels;
  pb.desc.sampleSize = bits;
  pb.desc.sampleCount = frames;
  pb.desc.buffer = static_cast<UInt8*>(samples);
  return pb;
}

TEST(SoundTest, TheMixerHandsOutPlayedSoundInItsOutputsPiecesAndFormat) {
  SoundComponentData out{};
  out.format = kTwosComplement;
  out.numChannels = 2;
  out.sampleSize = 16;
  // The output takes three frames at a time, so the four frames played below come out as a piece
  // of three and a piece of one.
  out.sampleCount = 3;
  ComponentInstance mixer = nullptr;
  ASSERT_EQ(OpenMixerSoundComponent(&out, 0, &mixer), noErr);
  UInt8 offset8[4] = {128, 255, 0, 192};  // mono offset binary
  SoundParamBlock pb = Block(kOffsetBinary, 1, 8, 4, offset8);
  ASSERT_EQ(SoundComponentPlaySourceBuffer(mixer, nullptr, &pb, 0), noErr);
  SoundComponentData* piece = nullptr;
  ASSERT_EQ(SoundComponentGetSourceData(mixer, &piece), noErr);
  ASSERT_EQ(piece->sampleCount, 3);
  const auto* s = reinterpret_cast<const SInt16*>(piece->buffer);
  // Offset binary is centred on 128: 255 becomes (255 - 128) * 256 = 32512 and 0 becomes -32768.
  // Each mono sample is written to both channels, which gives six values for three frames.
  EXPECT_EQ(std::vector<SInt16>(s, s + 6), (std::vector<SInt16>{0, 0, 32512, 32512, -32768, -32768}));
  ASSERT_EQ(SoundComponentGetSourceData(mixer, &piece), noErr);
  ASSERT_EQ(piece->sampleCount, 1);
  EXPECT_EQ(reinterpret_cast<const SInt16*>(piece->buffer)[0], 16384);
  // Running dry is no error: the call succeeds with a zero count and a null buffer.
  ASSERT_EQ(SoundComponentGetSourceData(mixer, &piece), noErr);
  EXPECT_EQ(piece->sampleCount, 0);
  EXPECT_EQ(piece->buffer, nullptr);

  // An 8-bit mono output averages the channels and keeps the high byte.
  out.numChannels = 1;
  out.sampleSize = 8;
  out.format = kOffsetBinary;
  ASSERT_EQ(SoundComponentSetOutput(mixer, &out, nullptr), noErr);
  SInt16 stereo[2] = {16384, -16384 + 512};
  pb = Block(kTwosComplement, 2, 16, 1, stereo);
  SoundComponentPlaySourceBuffer(mixer, nullptr, &pb, 0);
  SoundComponentGetSourceData(mixer, &piece);
  ASSERT_EQ(piece->sampleCount, 1);
  // The average of 16384 and -15872 is 256, whose high byte is 1; adding the offset of 128 gives
  // 129.
  EXPECT_EQ(piece->buffer[0], 129);
  pb = Block(kTwosComplement, 3, 16, 1, stereo);
  EXPECT_EQ(SoundComponentPlaySourceBuffer(mixer, nullptr, &pb, 0), paramErr);
  EXPECT_EQ(SoundComponentSetInfo(mixer, nullptr, 'what', nullptr), siUnknownInfoType);
  EXPECT_EQ(CloseMixerSoundComponent(mixer), noErr);
}

// A nonzero answer to the register call turns the registration down. Echo answers 0 to it and so
// agrees.
ComponentResult Refuser(ComponentParameters* p, Handle) { return p->what == kComponentRegisterSelect ? 1 : 0; }
ComponentResult Echo(ComponentParameters* p, Handle) { return p->what == 300 ? ComponentResult(p->params[0]) : 0; }

TEST(SoundTest, ComponentsRegisterWhenTheyAgreeAndCallsCanBeHandedOn) {
  const ComponentDescription d = {'test', 'one ', 'vxo ', 0, 0};
  EXPECT_EQ(RegisterComponent(&d, Refuser, 0, nullptr, nullptr, nullptr), nullptr);
  Component c = RegisterComponent(&d, Echo, 0, nullptr, nullptr, nullptr);
  ASSERT_NE(c, nullptr);
  // Zero fields match anything, so only the type narrows this search.
  const ComponentDescription look = {'test', 0, 0, 0, 0};
  EXPECT_EQ(FindNextComponent(nullptr, &look), c);
  // The search goes on after c. Finding nothing more shows that Refuser left no entry behind.
  EXPECT_EQ(FindNextComponent(c, &look), nullptr);
  ComponentInstance ci = OpenComponent(c);
  ASSERT_NE(ci, nullptr);
  EXPECT_EQ(UnregisterComponent(c), invalidComponentID);  // still open
  ComponentParameters p{};
  p.what = 300;
  p.params[0] = 77;
  // The instance's function receives the same parameter block, so Echo returns the 77 placed in
  // it.
  EXPECT_EQ(DelegateComponentCall(&p, ci), 77);
  EXPECT_EQ(DelegateComponentCall(&p, nullptr), invalidComponentID);
  EXPECT_EQ(CloseComponent(ci), noErr);
  EXPECT_EQ(UnregisterComponent(c), noErr);
  SndChannelPtr chan = nullptr;
  ASSERT_EQ(SndNewChannel(&chan, 0, 0, nullptr), noErr);
  EXPECT_EQ(SndDisposeChannel(chan, true), noErr);
  EXPECT_EQ(SndDisposeChannel(nullptr, true), badChannel);
}

}  // namespace
