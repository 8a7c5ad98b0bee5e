/*
 * Checks the parameter words that oscillator, dither, scale, filter, delay, pitch, band-split and
 * synth plug-ins send to a simulated box DSP. The fixture starts a host at 48 kHz; tests place
 * plug-ins from the factories' type groups, change parameters or the rate, and read back the
 * packets recorded for that instance. Outside the synth, packet floats are compared exactly, so
 * even a change in rounding shows. The synth tests add a MIDI source, whose bytes are posted from
 * the MIDI thread and reach the plug-in when the test thread dispatches events.
 */
#include <chrono>
#include <cmath>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

#include "hosting/VXOPlugIn065ProcessingHost.h"
#include "platform/carbon/CarbonEvents.h"
#include "platform/coremidi/MIDIServices.h"
#include "plugins/VXODither.h"
#include "plugins/VXOModDelay.h"
#include "plugins/VXOOscillators.h"
#include "plugins/VXOSVFControl.h"
#include "plugins/VXOSynth.h"
#include "plugins/tests/PlugInHostFixture.h"

namespace {

using vxo::sim::DSPParameterPacket;
using Words = std::vector<uint32_t>;
using test::Bits;

Words Floats(uint32_t command, std::initializer_list<float> values) {
  // Word 0 is the command and the floats follow as raw bits, so comparing two lists is exact and
  // even tells 0.0 from -0.0.
  Words w = {command};
  for (float v : values) w.push_back(Bits(v));
  return w;
}

// The type groups are built with the address of the base fixture's environment. As a base is
// constructed before its derived members and destroyed after them, the environment outlives the
// groups.
class SignalFamilies : public test::PlugInHostFixture<VXOPlugIn065ProcessingHost> {
 protected:
  void SetUp() override {
    PlugInHostFixture::SetUp();
    StartHost("TRV-8:1", 1);
    // Set before a test places anything, so the expected words are worked out for 48000 Hz until a
    // test changes the rate.
    host->SetSampleRate(48000.0);
  }
  std::vector<DSPParameterPacket> Packets(VXOPlugIn* p) { return test::PacketsOf(box->MainDSP(1), p); }
  Words Last(VXOPlugIn* p) {
    const auto sent = Packets(p);
    // With nothing sent, an empty list makes the comparison fail, where back() on an empty vector
    // would be undefined.
    return sent.empty() ? Words{} : sent.back().words;
  }
  VXOPlugIn* PlaceOf(VXOPlugInTypeGroup* group, int32_t n) { return Place(group->QueryNthPlugInType(n)); }

  std::unique_ptr<VXOPlugInTypeGroup> quad{VXOQuadOscFactory(&env)};
  std::unique_ptr<VXOPlugInTypeGroup> nco{VXONCOQuadOscFactory(&env)};
  std::unique_ptr<VXOPlugInTypeGroup> glide{VXONCOQuadOscGlideFactory(&env)};
  std::unique_ptr<VXOPlugInTypeGroup> transform{VXONCOTransformFactory(&env)};
  std::unique_ptr<VXOPlugInTypeGroup> dither{VXODitherFactory(&env)};
  std::unique_ptr<VXOPlugInTypeGroup> noise{VXONoiseFactory(&env)};
  std::unique_ptr<VXOPlugInTypeGroup> scale{VXOScaleOffsetFactory(&env)};
  std::unique_ptr<VXOPlugInTypeGroup> svf{VXOSVFControlFactory(&env)};
  std::unique_ptr<VXOPlugInTypeGroup> modDelay{VXOModDelayFactory(&env)};
  std::unique_ptr<VXOPlugInTypeGroup> sps{VXOSPSFactory(&env)};
  std::unique_ptr<VXOPlugInTypeGroup> synth{VXOSynthFactory(&env)};
  std::unique_ptr<VXOPlugInTypeGroup> split{VXOBandSplitFactory(&env)};
};

// --- Oscillators -------------------------------------------------------------

TEST(VXOMapToNCO, TheRootInMinusOneToOne) {
  const double pi = std::acos(-1.0);
  struct Case {
    double x;
    float y;
  } cases[] = {{1.0, 1.0f},
               {-1.0, -1.0f},
               {0.0, 0.0f},
               {std::cos(2 * pi * 1000 / 48000), 0.9234972f},
               {std::cos(2 * pi * 12000 / 48000), 0.0f},
               {std::cos(2 * pi * 20000 / 48000), -0.6840403f}};
  for (const Case& c : cases) {
    const double y = MapToNCO(c.x);
    EXPECT_NEAR(y, c.y, 1e-7) << c.x;
    // Putting y back into the cubic checks the root without a table: y = 0.9234972 gives
    // (2.7704916 - 0.7876019) / 2 = 0.9914449. The cubic rises from -1 to 1 over this range, so
    // there is one root to find.
    EXPECT_NEAR((3 * y - y * y * y) / 2, c.x, 1e-9) << c.x;
  }
}

TEST_F(SignalFamilies, TheOscillatorsSendRotationGlideAndTransformWords) {
  VXOPlugIn* q = PlaceOf(quad.get(), 0);
  // The rate first sends the new proxy's 100 Hz, then the batch the parameter.
  ASSERT_EQ(Packets(q).size(), 2u);
  // A rotation by 2 pi x 1000 / 48000, or 7.5 degrees, laid out as cos, sin, -sin, cos.
  EXPECT_EQ(Last(q), Floats(0, {0.99144489f, 0.13052619f, -0.13052619f, 0.99144489f}));
  VXOPlugIn* g = PlaceOf(glide.get(), 0);
  EXPECT_EQ(Last(g), Floats(0, {1.0f}));
  g->SetParameter(0, 0.1);
  EXPECT_EQ(Last(g), Floats(0, {0.0001f}));
  VXOPlugIn* n = PlaceOf(nco.get(), 0);
  EXPECT_TRUE(Packets(n).empty());
  VXOPlugIn* t = PlaceOf(transform.get(), 0);
  const int32_t both[2] = {0, 1};
  const double range[2] = {0.01, 20000.0};
  t->SetParameters(2, both, range);
  // The second word is MapToNCO of the cosine at 0.01 Hz. The first is the same mapping at 20000
  // Hz less that start: -0.6840403 - 0.9999992 = -1.6840395.
  EXPECT_EQ(Last(t), Floats(0, {-1.6840395f, 0.99999923f}));

  // A new rate resends the oscillator and the glide at once, not the transform.
  const size_t qn = Packets(q).size(), gn = Packets(g).size(), tn = Packets(t).size();
  host->SetSampleRate(44100.0);
  EXPECT_EQ(Packets(q).size(), qn + 1);
  EXPECT_EQ(Packets(g).size(), gn + 1);
  EXPECT_EQ(Packets(t).size(), tn);
  EXPECT_TRUE(Packets(n).empty());
}

TEST(VXOOscillatorTypes, NamesPinsAndPackagesMadeWithTheType) {
  VXOPlugInEnvironment env;
  std::unique_ptr<VXOPlugInTypeGroup> quad(VXOQuadOscFactory(&env));
  std::unique_ptr<VXOPlugInTypeGroup> nco(VXONCOQuadOscFactory(&env));
  std::unique_ptr<VXOPlugInTypeGroup> transform(VXONCOTransformFactory(&env));
  std::unique_ptr<VXOPlugInTypeGroup> sps(VXOSPSFactory(&env));
  char text[80];
  VXOPlugInType* lfo = quad->QueryNthPlugInType(1);
  EXPECT_STREQ(lfo->QueryPlugInCompleteName(text, sizeof text), "VXOQuadLFO");
  // 0xAA is the trademark sign in Mac Roman, so this text is not UTF-8.
  EXPECT_STREQ(lfo->QueryPlugInPrefsName(text, sizeof text), "VXOQuadLFO\xAA");
  EXPECT_DOUBLE_EQ(lfo->QueryNthParameterMaxValue(0), 20.0);
  EXPECT_TRUE(lfo->QueryIsSource());
  EXPECT_EQ(lfo->GetNumberOfOutputs(), 2);
  VXOPlugInType* ncoQ = nco->QueryNthPlugInType(0);
  EXPECT_STREQ(ncoQ->QueryPlugInCompleteName(text, sizeof text), "VXOQuadNCO - Numerically Controlled Oscillator");
  EXPECT_EQ(ncoQ->GetNthInputType(0), kVXOIOControl);
  EXPECT_EQ(ncoQ->QueryCategories(), (1u << 8) | (1u << 20) | (1u << 31));
  EXPECT_STREQ(transform->QueryNthPlugInType(0)->QueryPlugInCompleteName(text, sizeof text),
               "CV -> NCO Freq (m/m)");
  // Made with the type, before any instance.
  EXPECT_NE(ncoQ->Create065Package(), nullptr);
  EXPECT_NE(sps->QueryNthPlugInType(0)->Create065Package(), nullptr);
  VXOPlugIn* a = quad->QueryNthPlugInType(0)->CreateUninstantiatedPlugIn();
  EXPECT_TRUE(a->ValidateSignature('qLFO'));
  EXPECT_FALSE(a->ValidateSignature('ncoQ'));
  // Neither a host nor the unique_ptrs above own this instance, so the test has to delete it.
  a->Delete();
}

// --- Dither, noise, scale/offset, filter, delay, pitch ----------------------

TEST_F(SignalFamilies, DitherWordsByLengthAndBypass) {
  VXOPlugIn* d = PlaceOf(dither.get(), 0);
  // The words follow bits - 1 and -(bits + 31): 24 bits give 23 and -55, 16 bits give 15 and -47.
  // A length of 16.5 is cut to 16.
  EXPECT_EQ(Last(d), (Words{0, 23, uint32_t(-55)}));
  struct Case {
    double bits;
    int32_t a, b;
  } cases[] = {{16, 15, -47}, {1, 0, -32}, {16.5, 15, -47}};
  for (const Case& c : cases) {
    d->SetParameter(0, c.bits);
    EXPECT_EQ(Last(d), (Words{0, uint32_t(c.a), uint32_t(c.b)})) << c.bits;
  }
  // Bypass sends what the same rule gives for 32 bits, 31 and -63, although the length parameter
  // still holds 16.5.
  d->SetParameter(1, 1.0);
  EXPECT_EQ(Last(d), (Words{0, 31, uint32_t(-63)}));
  char text[64];
  EXPECT_STREQ(dither->QueryNthPlugInType(1)->QueryPlugInCompleteName(text, sizeof text),
               "Simple Dither (TPDF Hipass)");
  EXPECT_TRUE(d->ValidateSignature('tpf1'));

  VXOPlugIn* n = PlaceOf(noise.get(), 0);
  host->SetSampleRate(44100.0);
  EXPECT_TRUE(Packets(n).empty());
  EXPECT_TRUE(noise->QueryNthPlugInType(0)->QueryIsSource());

  VXOPlugIn* s = PlaceOf(scale.get(), 0);
  EXPECT_EQ(Last(s), Floats(0, {1.0f, 0.0f}));
  s->SetParameter(0, -5.0);
  s->SetParameter(1, 1.0);
  EXPECT_EQ(Last(s), Floats(0, {-5.0f, 1.0f}));
  // Bypass sends a scale of 1 and an offset of 0 but leaves the stored -5 and 1 alone, so they
  // return when it is switched off.
  s->SetParameter(2, 1.0);
  EXPECT_EQ(Last(s), Floats(0, {1.0f, 0.0f}));
  s->SetParameter(2, 0.0);
  EXPECT_EQ(Last(s), Floats(0, {-5.0f, 1.0f}));
}

TEST_F(SignalFamilies, TheFilterSendsAllFiveWordsAndTheControlledOneItsStartOnce) {
  VXOPlugIn* f = PlaceOf(svf.get(), 0);
  // Word 1 is 2 sin(pi f / rate), which for 1000 Hz at 48000 Hz is 0.130806.
  EXPECT_EQ(Last(f), Floats(0, {0.13080625f, 1.0f, 0.001f, 1.0f}));
  // Parameter 3 is in decibels and word 4 is linear: 10^(-100/20) = 0.00001 and 10^(27/20) =
  // 22.387.
  f->SetParameter(3, -100.0);
  EXPECT_EQ(Packets(f).back().Float(4), 9.9999997e-06f);
  f->SetParameter(3, 27.0);
  EXPECT_EQ(Packets(f).back().Float(4), 22.387211f);
  // Word 2 is the reciprocal of parameter 1: 1 / 0.5 = 2.
  f->SetParameter(1, 0.5);
  EXPECT_EQ(Packets(f).back().Float(2), 2.0f);
  host->SetSampleRate(44100.0);
  // Counted after the rate change, so that a packet sent by the change itself is not taken for the
  // parameter's. The new frequency must then use the new rate: 2 sin(pi x 5500 / 44100) = 0.76372.
  const size_t before = Packets(f).size();
  f->SetParameter(0, 5500.0);
  EXPECT_EQ(Packets(f).size(), before + 1);
  EXPECT_EQ(Packets(f).back().Float(1), 0.76372117f);

  VXOPlugIn* c = PlaceOf(svf.get(), 1);
  EXPECT_EQ(Packets(c).size(), 1u);
  VXOPlugInType* csvf = svf->QueryNthPlugInType(1);
  EXPECT_EQ(csvf->GetNumberOfInputs(), 3);
  EXPECT_STREQ(csvf->GetNthInputLabel(2), "Resonance");
  EXPECT_STREQ(csvf->GetNthOutputLabel(3), "BR");
  EXPECT_STREQ(csvf->GetNthOutputLabel(4), "n/a");
  EXPECT_TRUE(c->ValidateSignature('svf0'));
}

TEST_F(SignalFamilies, TheModulatedDelayAndThePitchShifter) {
  VXOPlugIn* d = PlaceOf(modDelay.get(), 1);
  EXPECT_EQ(d->QueryPlugInType()->GetNumberOfInputs(), 3);
  EXPECT_EQ(d->QueryPlugInType()->GetNthInputType(2), kVXOIOControl);
  // The delay is cut to a whole number, not rounded: 10.6 becomes 10. Bypass sends a delay of zero
  // and keeps the stored value for later.
  d->SetParameter(0, 10.6);
  EXPECT_EQ(Last(d), Floats(0, {10.0f}));
  d->SetParameter(1, 1.0);
  EXPECT_EQ(Last(d), Floats(0, {0.0f}));
  d->SetParameter(1, 0.0);
  EXPECT_EQ(Last(d), Floats(0, {10.0f}));
  EXPECT_TRUE(d->ValidateSignature('moDM'));

  VXOPlugIn* p = PlaceOf(sps.get(), 0);
  struct Case {
    double steps;
    float word;
  } cases[] = {{7, 0.49830711f}, {1, 0.059463143f}, {0.01, 0.00057780743f}, {12, 1.0f}, {-24, -0.75f}};
  // The word is 2^(steps / 12) - 1: 7 steps give 0.4983, an octave up gives 1 and two octaves down
  // give 1/4 - 1 = -0.75.
  for (const Case& c : cases) {
    p->SetParameter(0, c.steps);
    EXPECT_EQ(Last(p), Floats(0, {c.word})) << c.steps;
  }
  const size_t before = Packets(p).size();
  host->SetSampleRate(44100.0);
  EXPECT_EQ(Packets(p).size(), before + 1);
}

// --- Envelope generators and band split -------------------------------------

TEST_F(SignalFamilies, ABandSplitSendsButterworthCoefficientsForEitherWidth) {
  // A second-order low-pass and high-pass at 1000 Hz share the two feedback words that come first;
  // three low-pass and three high-pass feedforward words follow. As a check, the low-pass gain at
  // zero frequency is 0.0156645 / (1 - 1.8153411 + 0.8310056) = 1.
  const Words expected = Floats(0, {1.8153411f, -0.8310056f, 0.0039161267f, 0.0078322534f, 0.0039161267f,
                                    0.91158664f, -1.8231733f, 0.91158664f});
  EXPECT_EQ(Last(PlaceOf(split.get(), 0)), expected);
  EXPECT_EQ(Last(PlaceOf(split.get(), 1)), expected);
  VXOPlugInType* stereo = split->QueryNthPlugInType(1);
  EXPECT_STREQ(stereo->GetNthOutputLabel(3), "High (R)");
  EXPECT_STREQ(stereo->GetNthOutputLabel(4), "n/a");
  EXPECT_EQ(stereo->GetNthInputType(1), kVXOIORight);
}

// Delivers what the MIDI thread posts until the condition holds (or a
// generous minute passes).
bool DeliverUntil(const std::function<bool()>& done) {
  // The condition is tested before each dispatch, so nothing more is delivered once it holds. The
  // short sleep gives the MIDI thread time to post, and the time limit turns a lost message into a
  // failed test instead of a hang.
  const auto give_up = std::chrono::steady_clock::now() + std::chrono::minutes(1);
  while (!done()) {
    if (std::chrono::steady_clock::now() > give_up) return false;
    vxo::carbon::DispatchPostedEvents(64);
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  return true;
}

class SynthFromMIDI : public SignalFamilies {
 protected:
  void SetUp() override {
    SignalFamilies::SetUp();
    ASSERT_EQ(MIDIClientCreate(CFSTR("keys"), nullptr, nullptr, &client), noErr);
    ASSERT_EQ(MIDISourceCreate(client, CFSTR("keyboard"), &source), noErr);
  }
  void TearDown() override {
    SignalFamilies::TearDown();
    // Disposing of a client also disposes of the endpoints it created, so the source needs no call
    // of its own.
    MIDIClientDispose(client);
  }
  void Play(std::initializer_list<std::vector<UInt8>> packets) {
    // The bytes are used as a MIDIPacketList, hence the alignment. The longest list played here,
    // six packets of three bytes, fits easily.
    alignas(8) UInt8 buffer[1024];
    auto* list = reinterpret_cast<MIDIPacketList*>(buffer);
    MIDIPacket* p = MIDIPacketListInit(list);
    // Time stamps rise 1, 2, 3 so that the packets in the list are in time order.
    MIDITimeStamp t = 1;
    for (const auto& bytes : packets) p = MIDIPacketListAdd(list, sizeof buffer, p, t++, bytes.size(), bytes.data());
    ASSERT_EQ(MIDIReceived(source, list), noErr);
  }
  MIDIClientRef client = 0;
  MIDIEndpointRef source = 0;
};

TEST_F(SynthFromMIDI, NotesFromAMIDISourceBecomeNotePackets) {
  VXOPlugIn* linear = PlaceOf(synth.get(), 0);
  VXOPlugIn* exponential = PlaceOf(synth.get(), 1);
  Play({{0x90, 69, 127}});
  // Two packets for each synth: the parameters sent at placement, then the note. One source feeds
  // both instances.
  ASSERT_TRUE(DeliverUntil([&] { return Packets(linear).size() == 2 && Packets(exponential).size() == 2; }));
  const Words on = Last(linear);
  ASSERT_EQ(on.size(), 8u);
  EXPECT_EQ(on[0], 3u);
  EXPECT_EQ(on[1], 0u);
  // The decimals as printed; the words are the single-precision roundings.
  const float linearWords[4] = {0.20833333f, -0.0156002366f, 0.25118864f, -0.0000523310f};
  // The same times as exponential steps, 1 - 10^(-1/n) for n samples: n = 4.8 gives 0.38103, 48
  // gives 0.046838 and 4800 gives 0.00047959. The sustain level is the same.
  const float exponentialWords[4] = {0.38103418f, 0.04683812f, 0.25118864f, 0.00047959f};
  const Words eon = Last(exponential);
  for (int i = 0; i < 4; ++i) {
    EXPECT_NEAR(VXOWordSingle(on[4 + i]), linearWords[i], std::fabs(linearWords[i]) * 2e-6) << i;
    EXPECT_NEAR(VXOWordSingle(eon[4 + i]), exponentialWords[i], std::fabs(exponentialWords[i]) * 2e-5) << i;
  }
  EXPECT_EQ(on[2], Bits(1.0f));  // L at velocity 127

  // Velocity 0 releases; word 1 is 3.
  Play({{0x90, 69, 0}});
  ASSERT_TRUE(DeliverUntil([&] { return Packets(linear).size() == 3; }));
  EXPECT_EQ(Last(linear)[1], 3u);
  // A note-off of a note not sounding sends nothing.
  Play({{0x80, 60, 0}, {0xB0, 108, 64}});
  // Controller 108 sets parameter 0 to 64 / 127 x 1000 = 503.937. It follows the note-off in the
  // same list, so waiting for it gives the note-off time to have its effect before the packets are
  // counted.
  ASSERT_TRUE(DeliverUntil([&] { return std::fabs(linear->QueryNthParameterValue(0) - 503.937) < 1e-3; }));
  EXPECT_EQ(Packets(linear).size(), 4u);  // the attack went out as a parameter packet
  EXPECT_EQ(Packets(linear).back().words.size(), 5u);
}

TEST_F(SynthFromMIDI, ANinthNoteStealsTheOldestVoiceAndTwoNotesInOnePacketBothSound) {
  VXOPlugIn* s = PlaceOf(synth.get(), 0);
  const size_t start = Packets(s).size();
  // Two whole messages in one MIDI packet: a reader that stopped after the first would send one
  // note packet and the wait would time out.
  Play({{0x90, 60, 100, 0x90, 61, 100}});
  ASSERT_TRUE(DeliverUntil([&] { return Packets(s).size() == start + 2; }));
  // Six more notes fill the eight voices.
  Play({{0x90, 62, 100}, {0x90, 63, 100}, {0x90, 64, 100}, {0x90, 65, 100}, {0x90, 66, 100}, {0x90, 67, 100}});
  ASSERT_TRUE(DeliverUntil([&] { return Packets(s).size() == start + 8; }));
  Play({{0x90, 68, 100}});  // the ninth takes 60's voice
  ASSERT_TRUE(DeliverUntil([&] { return Packets(s).size() == start + 9; }));
  // Note 60 lost its voice to 68, so its note-off finds nothing to release. Had it sent a packet
  // too, the count at the end of the test would be one too high.
  Play({{0x80, 60, 0}, {0x80, 68, 0}});
  ASSERT_TRUE(DeliverUntil([&] { return Packets(s).size() == start + 10; }));
  EXPECT_EQ(Last(s)[1], 3u);  // only 68's release, the current note
  // A truncated message and unknown bytes are skipped.
  Play({{0xF8, 0x90, 70}});
  Play({{0xB0, 110, 0}});
  // Controller 110 at 0 takes parameter 2 to -60 and accounts for the one extra packet, so the
  // note-on without its velocity byte sent nothing.
  ASSERT_TRUE(DeliverUntil([&] { return s->QueryNthParameterValue(2) == -60.0; }));
  EXPECT_EQ(Packets(s).size(), start + 11);
}

TEST_F(SynthFromMIDI, MessagesForADeletedInstanceAreDropped) {
  VXOPlugIn* s = synth->QueryNthPlugInType(0)->CreateUninstantiatedPlugIn();
  // Nothing waits for the MIDI thread here, so the event may be posted before or after the delete.
  // In both cases the dispatch below must not reach the freed instance; the test passes by getting
  // through it.
  Play({{0xB0, 108, 127}});
  s->Delete();  // the client goes first: no read runs past this point
  vxo::carbon::DispatchPostedEvents(64);
  SUCCEED();
}

}  // namespace
