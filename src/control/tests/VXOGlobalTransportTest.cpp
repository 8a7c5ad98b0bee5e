// The global transport on a unit of the test's own: what its listeners are
// told and the lamps each command sends, the transport buttons' notes, the
// running time on the unit's timecode display and for the remote, and the
// activation's hold on the transport ports.
#include "control/VXOGlobalTransportImpl.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "SurfaceTestSupport.h"
#include "control/KDXMidiParser.h"
#include "control/VXOGlobalTransport.h"
#include "framework/KDXString.h"

namespace {

using surfacetest::DispatchUntil;
using surfacetest::SurfaceTest;
using surfacetest::Unit;
using Lines = std::vector<std::string>;

struct Recorder : VXOTransportListener {
  VXOGlobalTransport* transport = nullptr;
  std::vector<std::string> calls;
  void Play() override { calls.push_back("Play"); }
  void StopPlay() override { calls.push_back("StopPlay"); }
  void Record() override { calls.push_back("Record"); }
  void Stop() override { calls.push_back(transport->QueryIsRecording() ? "Stop while recording" : "Stop"); }
  void Pause() override { calls.push_back("Pause"); }
  void FastForward() override { calls.push_back("FastForward"); }
  void FastRewind() override { calls.push_back("FastRewind"); }
  bool QueryCanRunOnThread() override { return false; }
};

// The five lamps in their order: play, record, stop, forward, rewind.
Lines Lamps(int play, int record, int stop) {
  char text[3][12];
  std::snprintf(text[0], sizeof text[0], "90 5E %02X", play);
  std::snprintf(text[1], sizeof text[1], "90 5F %02X", record);
  std::snprintf(text[2], sizeof text[2], "90 5D %02X", stop);
  return {text[0], text[1], text[2], "90 5C 00", "90 5B 00"};
}
constexpr size_t kLampBytes = 15;

class TransportTest : public SurfaceTest {
 protected:
  void SetUp() override {
    SurfaceTest::SetUp();
    UpdatePreference('tran', unit.SourceIndex(), 'msrc');
    UpdatePreference('tran', unit.DestinationIndex(), 'mdst');
    transport = std::make_unique<VXOGlobalTransportImpl>();
    listener.transport = transport.get();
    transport->AddTransportEventListener(&listener);
    EXPECT_EQ(unit.Next(kLampBytes), Lamps(0, 0, 127));  // the lamps at construction
  }
  void TearDown() override {
    transport.reset();
    SurfaceTest::TearDown();
  }
  Unit unit;
  Recorder listener;
  std::unique_ptr<VXOGlobalTransportImpl> transport;
};

TEST_F(TransportTest, CommandsTellTheListenersAndSendTheLamps) {
  struct Case {
    const char* name;
    void (VXOGlobalTransport::*command)();
    Lines told;
    Lines lamps;  // empty: nothing is sent
  };
  const Case cases[] = {
      {"play", &VXOGlobalTransport::Play, {"Play"}, Lamps(127, 0, 0)},
      {"play again", &VXOGlobalTransport::Play, {"StopPlay"}, Lamps(0, 0, 127)},
      {"stop play while stopped", &VXOGlobalTransport::StopPlay, {}, {}},
      {"play", &VXOGlobalTransport::Play, {"Play"}, Lamps(127, 0, 0)},
      {"record while playing", &VXOGlobalTransport::Record, {"Record"}, Lamps(127, 127, 0)},
      {"pause", &VXOGlobalTransport::Pause, {}, Lamps(127, 127, 0)},
      {"stop while recording", &VXOGlobalTransport::Stop, {"Stop while recording"}, Lamps(0, 0, 127)},
      {"record while stopped", &VXOGlobalTransport::Record, {"Record"}, Lamps(0, 127, 0)},
      {"stop play while recording", &VXOGlobalTransport::StopPlay, {}, {}},
      {"stop", &VXOGlobalTransport::Stop, {"Stop while recording"}, Lamps(0, 0, 127)},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    listener.calls.clear();
    (transport.get()->*c.command)();
    EXPECT_EQ(listener.calls, c.told);
    // A marker behind it: what came before it is what the command sent.
    transport->FastRewind();
    Lines expected = c.lamps;
    for (const std::string& lamp : Lamps(transport->QueryIsPlaying() ? 127 : 0, transport->QueryIsRecording() ? 127 : 0,
                                          transport->QueryIsStopped() ? 127 : 0))
      expected.push_back(lamp);
    EXPECT_EQ(unit.Next(c.lamps.size() * 3 + kLampBytes), expected);
  }
}

// A listener that answers Play with StopPlay (the Record Panel with
// nothing to play): every listener, before it or after it, hears Play and
// then StopPlay, and the transport ends stopped.
TEST_F(TransportTest, ACommandGivenWhileListenersHearAnotherWaitsItsTurn) {
  struct Refuser : Recorder {
    void Play() override {
      Recorder::Play();
      transport->StopPlay();
    }
  };
  Refuser refuser;
  Recorder after;  // the set's order is the addresses': one of the two comes after the refuser
  refuser.transport = after.transport = transport.get();
  transport->AddTransportEventListener(&refuser);
  transport->AddTransportEventListener(&after);
  transport->Play();
  EXPECT_FALSE(transport->QueryIsPlaying());
  for (const Recorder* r : std::vector<const Recorder*>{&listener, &refuser, &after})
    EXPECT_EQ(r->calls, (Lines{"Play", "StopPlay"}));
  transport->RemoveTransportEventListener(&refuser);
  transport->RemoveTransportEventListener(&after);
}

TEST_F(TransportTest, ButtonNotesReachTheTransportOnTheMainThread) {
  unit.Send({0x90, 94, 0});    // a release: nothing
  unit.Send({0x99, 94, 1});    // channel 10, velocity 1: play
  ASSERT_TRUE(DispatchUntil([&] { return !listener.calls.empty(); }));
  EXPECT_EQ(listener.calls, Lines{"Play"});
  EXPECT_TRUE(transport->QueryIsPlaying());
  EXPECT_EQ(unit.Next(kLampBytes), Lamps(127, 0, 0));
  unit.Send({0x90, 95, 127});  // record
  unit.Send({0x90, 93, 127});  // stop
  ASSERT_TRUE(DispatchUntil([&] { return listener.calls.size() >= 3; }));
  EXPECT_EQ(listener.calls, (Lines{"Play", "Record", "Stop while recording"}));
  EXPECT_TRUE(transport->QueryIsStopped());
}

TEST_F(TransportTest, TheRunningTimeGoesToTheTimecodeDisplayAndTheRemote) {
  transport->SetCurrentTime(3725.5f);
  // Controller 64 carries the last digit; the dots sit after the seconds,
  // minutes and hours. Python lays the digits out on its own.
  const std::string script = R"PY(
import sys
h, m, s, ms = 1, 2, 5, 500
digits = '%03d%02d%02d%03d' % (h, m, s, ms)
for i in range(10):
    value = ord(digits[9 - i]) + (0x40 if i in (3, 5, 7) else 0)
    print('B0 %02X %02X' % (64 + i, value))
print('%02d:%02d:%02d.%03d' % (h, m, s, ms))
)PY";
  Lines expected;
  if (!controltest::RunMido(script, "", expected)) GTEST_SKIP() << "python3-mido is not installed";
  Lines got = unit.Next(30);
  got.push_back(VXOServerQueryLastRunningTime().GetStorage());
  EXPECT_EQ(got, expected);
}

TEST_F(TransportTest, InTheBackgroundTheButtonsAndLampsLetGoAndTheTimecodeStays) {
  Unit timecode;
  transport->SetMIDITCConnections(timecode.SourceIndex(), timecode.DestinationIndex());
  KDXMidiParser* buttons = transport->QueryTransportParser();
  ASSERT_NE(buttons->QuerySource(), 0u);
  transport->SetUseControlSurfaceInBackground(false);
  Activate(false);
  EXPECT_EQ(buttons->QuerySource(), 0u);
  EXPECT_EQ(transport->QueryLampFormatter().QueryDestination(), 0u);
  EXPECT_EQ(transport->QueryTimecodeParser()->QuerySource(), timecode.out);
  Activate(true);
  EXPECT_EQ(buttons->QuerySource(), unit.out);
  EXPECT_EQ(transport->QueryLampFormatter().QueryDestination(), unit.in);
  // With the background flag set, deactivation changes nothing.
  transport->SetUseControlSurfaceInBackground(true);
  Activate(false);
  EXPECT_EQ(buttons->QuerySource(), unit.out);
}

}  // namespace
