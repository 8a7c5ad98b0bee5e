// The formatter's bytes against mido's (python3-mido), one packet a
// message stamped with the host's time; nothing from a formatter never
// connected; the named 7-bit controllers as one controller each; and the
// logging handler's lines.
#include "control/KDXMidiFormatter.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "MIDITestSupport.h"
#include "control/KDXMidiManager.h"
#include "control/KDXMidiParser.h"
#include "platform/core/Clock.h"

namespace {

using controltest::Collector;

// Runs during static initialization, before the first test body; the last argument makes it
// replace a value inherited from the shell.
const bool kStderrOn = [] { return setenv("VXO_LOG_STDERR", "1", 1) == 0; }();

// A formatter connected to a destination of the test's own client.
struct Connected : ::testing::Test {
  void SetUp() override {
    // The stamp check needs time to stand still between reading the clock and sending, so only
    // Advance() may move it.
    vxo::clock::UseVirtualClock(true);
    ASSERT_EQ(MIDIClientCreate(nullptr, nullptr, nullptr, &client), noErr);
    ASSERT_EQ(MIDIDestinationCreate(client, nullptr, Collector::Read, &got, &destination), noErr);
    // ConnectToDestination takes an index, not an endpoint, so the test's own destination is
    // looked up in the system's list first. If it isn't found, the assertion below ends SetUp and
    // gtest skips the test body.
    for (ItemCount i = 0; i < MIDIGetNumberOfDestinations(); ++i)
      if (MIDIGetDestination(i) == destination) manager.ConnectToDestination(long(i), &formatter);
    ASSERT_EQ(formatter.QueryDestination(), destination);
  }
  // The destination was given the address of got, so the client goes here, while the fixture's
  // members still exist.
  void TearDown() override {
    MIDIClientDispose(client);
    vxo::clock::UseVirtualClock(false);
  }
  // The bytes one send produced.
  std::vector<UInt8> Sent(const std::function<void()>& send) {
    size_t before = 0, stamps = 0;
    {
      // The lock ends with this block because the same mutex is taken again below, after send().
      std::lock_guard lock(got.mutex);
      before = got.bytes.size();
      stamps = got.stamps.size();
    }
    send();
    // Every send makes one packet: one more stamp.
    std::unique_lock lock(got.mutex);
    // Counts stamps rather than bytes, as the length of a message is not known here. After 30
    // seconds without a packet it gives up, and the caller gets an empty vector instead of
    // hanging.
    got.cv.wait_for(lock, std::chrono::seconds(30), [&] { return got.stamps.size() > stamps; });
    // got keeps the bytes of earlier sends too, so only those past the old end belong to this one.
    return std::vector<UInt8>(got.bytes.begin() + long(before), got.bytes.end());
  }
  KDXMidiManager manager{'vxoC'};
  KDXMidiFormatter formatter;
  MIDIClientRef client = 0;
  MIDIEndpointRef destination = 0;
  Collector got;
};

TEST_F(Connected, BytesAgreeWithMidoAndAreStampedNow) {
  struct Case {
    std::function<void(KDXMidiFormatter&)> send;
    // Hex is used where one call makes two controller messages, the upper seven bits on the
    // controller and the lower seven on the controller 32 above it. Bank 130 is 1 * 128 + 2, hence
    // 01 on 00 and 02 on 20; data entry 300 is 2 * 128 + 44, hence 02 on 06 and 2C on 26.
    std::string mido;  // the reference message, or raw bytes in hex after '='
  };
  // Fractions are cut, not rounded: note 60.9 goes out as 60. The pitch wheel takes 0 to 16383
  // with its centre at 8192, while mido counts from -8192 to 8191, so 8192 is its 0 and 16383 its
  // 8191. Numbered controls add to a base: slider 2 is 16 + 2, sound control 4 is 75 + 4, button 3
  // is 80 + 3.
  const std::vector<Case> cases = {
      {[](auto& f) { f.SendNoteOn(0, 0, 94.0, 127.0); }, "mido.Message('note_on', channel=0, note=94, velocity=127)"},
      {[](auto& f) { f.SendNoteOff(0, 3, 60.9, 64.0); }, "mido.Message('note_off', channel=3, note=60, velocity=64)"},
      {[](auto& f) { f.SendAftertouch(0, 1, 60, 20); }, "mido.Message('polytouch', channel=1, note=60, value=20)"},
      {[](auto& f) { f.SendController(0, 2, 7, 100); }, "mido.Message('control_change', channel=2, control=7, value=100)"},
      {[](auto& f) { f.SendProgramChange(0, 4, 9); }, "mido.Message('program_change', channel=4, program=9)"},
      {[](auto& f) { f.SendChannelPressure(0, 5, 33); }, "mido.Message('aftertouch', channel=5, value=33)"},
      {[](auto& f) { f.SendPitchWheel(0, 8, 8192.0); }, "mido.Message('pitchwheel', channel=8, pitch=0)"},
      {[](auto& f) { f.SendPitchWheel(0, 0, 16383.0); }, "mido.Message('pitchwheel', channel=0, pitch=8191)"},
      {[](auto& f) { f.SendMIDIClock(0); }, "mido.Message('clock')"},
      {[](auto& f) { f.SendMIDIStart(0); }, "mido.Message('start')"},
      {[](auto& f) { f.SendMIDIStop(0); }, "mido.Message('stop')"},
      {[](auto& f) { f.SendMIDITuneRequest(0); }, "mido.Message('tune_request')"},
      {[](auto& f) { f.SendMIDIReset(0); }, "mido.Message('reset')"},
      {[](auto& f) {
         // The caller supplies the F0 and F7 and counts them in the length; mido adds them itself,
         // so its data holds just the two bytes between.
         unsigned char sysex[4] = {0xF0, 0x00, 0x66, 0xF7};
         f.SendSysex(0, 4, sysex);
       },
       "mido.Message('sysex', data=[0x00, 0x66])"},
      {[](auto& f) { f.SendFineController(0, 2, 7, 16383.0); }, "=B2077FB2277F"},
      {[](auto& f) { f.SendVolume(0, 1, 100); }, "mido.Message('control_change', channel=1, control=7, value=100)"},
      {[](auto& f) { f.SendPan(0, 1, 64); }, "mido.Message('control_change', channel=1, control=10, value=64)"},
      {[](auto& f) { f.SendModWheel(0, 0, 5); }, "mido.Message('control_change', channel=0, control=1, value=5)"},
      {[](auto& f) { f.SendBankSelect(0, 0, 130); }, "=B00001B02002"},
      {[](auto& f) { f.SendDataEntry(0, 0, 99, 300); }, "=B00602B0262C"},
      {[](auto& f) { f.SendDataIncrement(0, 0, 1); }, "mido.Message('control_change', channel=0, control=96, value=1)"},
      {[](auto& f) { f.SendAllNotesOff(0, 6); }, "mido.Message('control_change', channel=6, control=123, value=0)"},
      {[](auto& f) { f.SendLocalKeyboard(0, 6, 127); }, "mido.Message('control_change', channel=6, control=122, value=127)"},
      {[](auto& f) { f.SendGeneralPurposeSlider(0, 0, 2, 9); }, "mido.Message('control_change', channel=0, control=18, value=9)"},
      {[](auto& f) { f.SendSoundControl(0, 0, 4, 9); }, "mido.Message('control_change', channel=0, control=79, value=9)"},
      {[](auto& f) { f.SendGeneralPurposeButton(0, 0, 3, 9); }, "mido.Message('control_change', channel=0, control=83, value=9)"},
      {[](auto& f) { f.SendHoldPedal(0, 0, 127); }, "mido.Message('control_change', channel=0, control=64, value=127)"},
      {[](auto& f) { f.SendSoundBrightness(0, 0, 1); }, "mido.Message('control_change', channel=0, control=74, value=1)"},
      {[](auto& f) { f.SendEffectsLevel(0, 0, 1); }, "mido.Message('control_change', channel=0, control=91, value=1)"},
      {[](auto& f) { f.SendPhaserLevel(0, 0, 1); }, "mido.Message('control_change', channel=0, control=95, value=1)"},
  };
  std::string arguments;
  std::vector<std::string> ours;
  for (const Case& c : cases) {
    const MIDITimeStamp now = vxo::clock::Now();
    ours.push_back(controltest::Hex(Sent([&] { c.send(formatter); })));
    EXPECT_EQ(got.stamps.back(), now);  // stamped with the host's time
    std::string expression = c.mido;
    if (expression[0] == '=') expression = "bytes.fromhex('" + expression.substr(1) + "')";
    // The expressions contain single quotes only, so double quotes keep each one a single
    // argument.
    arguments += " \"" + expression + "\"";
    // Gives the next case another time, so a stamp left from this one can't pass there.
    vxo::clock::Advance(1000);
  }
  // A stamp of the caller's own is kept.
  const size_t before = got.WaitFor(0).size();
  formatter.SendMIDIClock(0);
  formatter.SendNoteOn(777, 0, 1, 1);
  // One byte of clock and three of note on. Waiting for all four makes the last stamp the note's.
  got.WaitFor(before + 4);
  EXPECT_EQ(got.stamps.back(), 777u);

  std::vector<std::string> lines;
  // Prints one line of hex per expression in argument order, so the lines pair up with ours by
  // index.
  const char* script = R"PY(
import sys, mido
for expression in sys.argv[1:]:
    value = eval(expression)
    print(''.join('%02X' % b for b in (value if isinstance(value, bytes) else value.bytes())))
)PY";
  // Without mido just the byte comparison is lost; the stamp checks above have already run.
  if (!controltest::RunMido(script, arguments, lines)) GTEST_SKIP() << "python3-mido is not installed";
  EXPECT_EQ(lines, ours);
}

TEST(KDXMidiFormatter, NeverConnectedItSendsNothingAndDisconnectedNeither) {
  KDXMidiFormatter lone;
  // The result is 0 here as well, so it doesn't tell whether anything was sent.
  EXPECT_EQ(lone.SendNoteOn(0, 0, 60, 64), 0);
  EXPECT_EQ(lone.QueryManager(), nullptr);
  KDXMidiManager manager('vxoC');
  // An index outside the list still sets the manager but leaves the destination at 0.
  manager.ConnectToDestination(-1, &lone);
  EXPECT_EQ(lone.QueryManager(), &manager);
  EXPECT_EQ(lone.QueryDestination(), 0u);
  EXPECT_EQ(lone.SendNoteOn(0, 0, 60, 64), 0);
  manager.ConnectToDestination(1 << 20, &lone);  // past the list
  EXPECT_EQ(lone.QueryDestination(), 0u);
  manager.DisconnectFromDestination(&lone);
  EXPECT_EQ(lone.QueryDestination(), 0u);
  // Longer than the packet list: an empty list, nothing to hear.
  std::vector<unsigned char> huge(KDXMidiFormatter::kPacketListBytes, 0x11);
  EXPECT_EQ(lone.SendSysex(0, long(huge.size()), huge.data()), 0);
}

TEST(KDXLoggingMidiMessageHandler, WritesItsLinesWithTheSourcesName) {
  KDXLoggingMidiMessageHandler logger;
  testing::internal::CaptureStderr();
  logger.DoChannelPressure(3, 20.0);
  // With no source the name is empty, and the expected line ends in "from" and a space.
  logger.DoNoteOn(1, 60, 100);  // no parser yet: no source to name
  logger.DoMIDIActiveSense();
  logger.DoController(0, 7, 64);
  logger.DoFineController(2, 7, 16383);
  logger.DoPitchWheel(15, 8192);
  logger.DoProgramChange(4, 9);
  logger.DoNoteOff(1, 60, 64);
  // The whole text is compared, so order, line ends and anything else written to stderr meanwhile
  // count.
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "Got MIDI Aftertouch (3) 20\n"
            "Got MIDI Note On (1) 60, 100 from \n"
            "Got MIDI Active Sensing\n"
            "Got MIDI Controller (0) 7, 64 from \n"
            "Got MIDI Fine Controller (2) 7, 16383\n"
            "Got MIDI Pitchwheel (15) 8192\n"
            "Got MIDI Program Change (4) 9\n"
            "Got MIDI Note Off (1) 60, 64\n");
}

}  // namespace
