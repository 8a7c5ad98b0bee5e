// The system ports on a real ALSA sequencer, met by a second sequencer
// client of the test's own: its ports appear as a device's source and
// destination, subscribed sources deliver, sends arrive as events, our
// virtual destination takes what it sends, and its leaving takes its
// device away. Runs only where /dev/snd/seq exists.
#include <alsa/asoundlib.h>
#include <unistd.h>

#include <cstdlib>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "MIDICollector.h"
#include "platform/coremidi/MIDIServices.h"
#include "platform/coremidi/MIDISystemPorts.h"

namespace {

using namespace std::chrono_literals;

// The log is read from standard error; the copy is decided once per process.
const bool kStderrOn = [] { return setenv("VXO_LOG_STDERR", "1", 1) == 0; }();

// Containers and CI machines: one line, and the in-process ports alone.
TEST(SystemMIDI, WithoutASequencerOneLineIsLoggedAndNothingStarts) {
  if (access("/dev/snd/seq", F_OK) == 0) GTEST_SKIP() << "this machine has a sequencer";
  unsetenv("VXO_MIDI");
  testing::internal::CaptureStderr();
  EXPECT_FALSE(vxo::coremidi::StartSystemMIDI("vxo-test"));
  EXPECT_EQ(testing::internal::GetCapturedStderr(),
            "MIDI: no ALSA sequencer (/dev/snd/seq): only the program's own MIDI ports exist\n");
  EXPECT_EQ(vxo::coremidi::SystemMIDIClientNumber(), -1);
  setenv("VXO_MIDI", "none", 1);  // off: not even the line
  testing::internal::CaptureStderr();
  EXPECT_FALSE(vxo::coremidi::StartSystemMIDI("vxo-test"));
  EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

std::string Name(MIDIObjectRef o) {
  CFStringRef s = nullptr;
  if (MIDIObjectGetName(o, &s) != noErr || s == nullptr) return {};
  std::string text = vxo::cf::UTF8Of(s);
  CFRelease(s);
  return text;
}

// The listed endpoint whose entity's device is named device and whose own
// name is port; 0 when none (yet).
MIDIEndpointRef Find(bool source, const std::string& device, const std::string& port) {
  const ItemCount n = source ? MIDIGetNumberOfSources() : MIDIGetNumberOfDestinations();
  for (ItemCount i = 0; i < n; ++i) {
    const MIDIEndpointRef e = source ? MIDIGetSource(i) : MIDIGetDestination(i);
    MIDIEntityRef entity = 0;
    MIDIDeviceRef d = 0;
    if (MIDIEndpointGetEntity(e, &entity) == noErr && MIDIEntityGetDevice(entity, &d) == noErr &&
        Name(d) == device && Name(e) == port)
      return e;
  }
  return 0;
}

template <class Pred>
bool WaitFor(Pred pred) {
  // Generous: the machine is shared.
  for (int i = 0; i < 2000 && !pred(); ++i) std::this_thread::sleep_for(5ms);
  return pred();
}

using miditest::Collector;

// Another program on the machine: one client with an output and an input port.
struct Peer {
  snd_seq_t* seq = nullptr;
  int client = -1, out = -1, in = -1;
  Peer() {
    EXPECT_GE(snd_seq_open(&seq, "default", SND_SEQ_OPEN_DUPLEX, 0), 0);
    snd_seq_set_client_name(seq, "vxo-peer");
    client = snd_seq_client_id(seq);
    out = snd_seq_create_simple_port(seq, "peer out", SND_SEQ_PORT_CAP_READ | SND_SEQ_PORT_CAP_SUBS_READ,
                                     SND_SEQ_PORT_TYPE_MIDI_GENERIC | SND_SEQ_PORT_TYPE_APPLICATION);
    in = snd_seq_create_simple_port(seq, "peer in", SND_SEQ_PORT_CAP_WRITE | SND_SEQ_PORT_CAP_SUBS_WRITE,
                                    SND_SEQ_PORT_TYPE_MIDI_GENERIC | SND_SEQ_PORT_TYPE_APPLICATION);
  }
  ~Peer() { Close(); }
  void Close() {
    if (seq != nullptr) snd_seq_close(seq);
    seq = nullptr;
  }
  void NoteToSubscribers(int note) {
    snd_seq_event_t e;
    snd_seq_ev_clear(&e);
    snd_seq_ev_set_source(&e, out);
    snd_seq_ev_set_subs(&e);
    snd_seq_ev_set_direct(&e);
    snd_seq_ev_set_noteon(&e, 0, note, 64);
    snd_seq_event_output_direct(seq, &e);
  }
  void SysexTo(int client, int port, std::vector<UInt8>& bytes) {
    snd_seq_event_t e;
    snd_seq_ev_clear(&e);
    snd_seq_ev_set_source(&e, out);
    snd_seq_ev_set_dest(&e, client, port);
    snd_seq_ev_set_direct(&e);
    snd_seq_ev_set_sysex(&e, bytes.size(), bytes.data());
    snd_seq_event_output_direct(seq, &e);
  }
  // The next event's note, or -1 (blocking read).
  int ReadNote() {
    snd_seq_event_t* e = nullptr;
    if (snd_seq_event_input(seq, &e) < 0 || e == nullptr || e->type != SND_SEQ_EVENT_NOTEON) return -1;
    return e->data.note.note;
  }
};

struct AlsaSequencer : ::testing::Test {
  void SetUp() override {
    if (access("/dev/snd/seq", R_OK | W_OK) != 0) GTEST_SKIP() << "no ALSA sequencer here (/dev/snd/seq)";
    unsetenv("VXO_MIDI");  // the tests keep the sequencer off; this one is its own
    ASSERT_TRUE(vxo::coremidi::StartSystemMIDI("vxo-test"));
    ASSERT_EQ(MIDIClientCreate(nullptr, nullptr, nullptr, &client), noErr);
    ASSERT_EQ(MIDIInputPortCreate(client, nullptr, Collector::Read, &got, &in), noErr);
    ASSERT_EQ(MIDIOutputPortCreate(client, nullptr, &out), noErr);
  }
  void TearDown() override {
    if (client != 0) MIDIClientDispose(client);
    vxo::coremidi::StopSystemMIDI();
  }
  MIDIClientRef client = 0;
  MIDIPortRef in = 0, out = 0;
  Collector got;
};

TEST_F(AlsaSequencer, AnotherClientsPortsAreADeviceThatDeliversAndTakesSends) {
  Peer peer;
  MIDIEndpointRef source = 0, destination = 0;
  ASSERT_TRUE(WaitFor([&] { return (source = Find(true, "vxo-peer", "peer out")) != 0; }));
  ASSERT_TRUE(WaitFor([&] { return (destination = Find(false, "vxo-peer", "peer in")) != 0; }));
  EXPECT_EQ(Find(false, "vxo-peer", "peer out"), 0u);  // an output port only

  ASSERT_EQ(MIDIPortConnectSource(in, source, nullptr), noErr);
  // The subscription is made at once; the note follows it.
  peer.NoteToSubscribers(60);
  EXPECT_EQ(got.WaitFor(3), (std::vector<UInt8>{0x90, 0x3C, 0x40}));

  alignas(MIDIPacketList) UInt8 buffer[64];
  auto* list = reinterpret_cast<MIDIPacketList*>(buffer);
  const UInt8 note[3] = {0x90, 0x3E, 0x20};
  MIDIPacketListAdd(list, sizeof buffer, MIDIPacketListInit(list), 0, 3, note);
  EXPECT_EQ(MIDISend(out, destination, list), noErr);
  EXPECT_EQ(peer.ReadNote(), 0x3E);

  peer.Close();
  EXPECT_TRUE(WaitFor([&] { return Find(true, "vxo-peer", "peer out") == 0; }));
}

TEST_F(AlsaSequencer, OurVirtualDestinationIsAPortOthersReach) {
  MIDIEndpointRef mine = 0;
  CFStringRef name = CFStringCreateWithCString(nullptr, "TRV-8/000001", kCFStringEncodingUTF8);
  ASSERT_EQ(MIDIDestinationCreate(client, name, Collector::Read, &got, &mine), noErr);
  CFRelease(name);
  Peer peer;
  // Our port of that name, as the peer finds it.
  snd_seq_port_info_t* info = nullptr;
  snd_seq_port_info_alloca(&info);
  const int ours = vxo::coremidi::SystemMIDIClientNumber();
  int port = -1;
  snd_seq_port_info_set_client(info, ours);
  snd_seq_port_info_set_port(info, -1);
  while (snd_seq_query_next_port(peer.seq, info) >= 0)
    if (std::string(snd_seq_port_info_get_name(info)) == "TRV-8/000001") port = snd_seq_port_info_get_port(info);
  ASSERT_GE(port, 0);
  std::vector<UInt8> sysex = {0xF0};
  for (int i = 0; i < 600; ++i) sysex.push_back(UInt8(i & 0x7F));
  sysex.push_back(0xF7);
  peer.SysexTo(ours, port, sysex);
  EXPECT_EQ(got.WaitFor(sysex.size()), sysex);
}

}  // namespace
