// The control socket: commands over a real Unix socket change the boxes
// and the bus; a path that is not our socket is left alone.
#include <gtest/gtest.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "sim/box/BoxConfig.h"
#include "sim/box/BoxMemory.h"
#include "sim/box/SimControl.h"

namespace {

using vxo::sim::SimControlServer;

// The process id keeps runs side by side from sharing a path.
std::string TempPath(const char* leaf) {
  return (std::filesystem::temp_directory_path() / (std::string("sim-control-") + std::to_string(getpid()) + leaf))
      .string();
}

// One connection: each line sent gets its answer line.
class Client {
 public:
  explicit Client(const std::string& path) {
    fd = socket(AF_UNIX, SOCK_STREAM, 0);
    sockaddr_un a{};
    a.sun_family = AF_UNIX;
    std::snprintf(a.sun_path, sizeof a.sun_path, "%s", path.c_str());
    connected = connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a) == 0;
  }
  ~Client() { close(fd); }
  // Blocks until a whole line or the end of the connection has come; if the server closes, the
  // answer is what arrived so far. Reading byte by byte leaves whatever follows the newline for
  // the next call.
  std::string Ask(const std::string& line) {
    const std::string out = line + "\n";
    if (write(fd, out.data(), out.size()) != ssize_t(out.size())) return "(write failed)";
    std::string answer;
    char c;
    while (read(fd, &c, 1) == 1 && c != '\n') answer += c;
    return answer;
  }
  // Public so that a test can send without waiting for answers. The destructor closes it, so a
  // Client must not be copied.
  int fd;
  bool connected = false;
};

TEST(SimControl, CommandsOverTheSocketDriveTheBoxes) {
  vxo::sim::SimMachine machine = vxo::sim::BuildSimMachine("TRV-8:123", nullptr);
  SimControlServer server(machine.bus, machine.boxes);
  const std::string path = TempPath(".sock");
  std::string error;
  ASSERT_TRUE(server.Start(path, &error)) << error;
  struct stat st{};
  ASSERT_EQ(stat(path.c_str(), &st), 0);
  // Owner only, since whoever can connect can drive the boxes.
  EXPECT_EQ(st.st_mode & 0777, 0600u);

  Client client(path);
  ASSERT_TRUE(client.connected);
  // The rows run in order on one connection and build on each other: with lock cleared, dilock and
  // power give 6 in quad 0xD012. Channel n has its frequency at quad 0xC800 + 2n and its level one
  // quad later, so input 1 has its level at 0xC801, where -20 dB reads as 0.1. Tone channels count
  // from 0 and sine inputs from 1, hence 32 is refused for one and 33 for the other. A nullptr
  // answer accepts any reply that begins with "error".
  const struct {
    const char* line;
    const char* answer;
  } table[] = {
      {"get 123 quad=0xD012", "ok 1"},  // clock locked
      {"set 123 lock=0", "ok"},
      {"get 123 quad=0xD012", "ok 0"},
      {"set 123 dilock=1", "ok"},
      {"set 123 power=1", "ok"},
      {"get 123 quad=0xD012", "ok 6"},
      {"set 123 buttons=3", "ok"},
      {"get 123 quad=0xD011", "ok 3"},
      {"set 123 meter=0:1000", "ok"},
      {"set 123 extclock=48000", "ok"},
      {"set 123 extclock=-5", "error bad rate"},
      {"set 123 meter=0", "error WORD:VALUE expected"},
      {"set 123 volume=1", "error WORD:VALUE expected"},
      {"set 123 frob=1:2", "error unknown key"},
      {"set 123 ir=0x1234abcd", "ok"},
      {"set 123 ir=remote", "error bad value"},
      {"set 123 tone=2:1000:-12", "ok"},
      {"get 123 quad=0xC804", "ok 1148846080"},  // 1000.0f
      {"set 123 tone=3:0:0", "ok"},
      {"set 123 tone=32:100:-6", "error CH:HZ:DBFS expected"},
      {"set 123 tone=1:100:3", "error CH:HZ:DBFS expected"},
      {"set 123 tone=1:100", "error CH:HZ:DBFS expected"},
      {"set 123 tone=1:-5:-6", "error CH:HZ:DBFS expected"},
      {"set 123 sine=3/2000", "ok"},  // input 3 is channel 2
      {"get 123 quad=0xC804", "ok 1157234688"},  // 2000.0f
      {"get 123 quad=0xC805", "ok 1056964608"},  // 0.5f
      {"set 123 sine=1/100/-20", "ok"},
      {"get 123 quad=0xC801", "ok 1036831949"},  // 0.1f
      {"set 123 sine=0/100", "error INPUT/HZ[/DBFS] expected"},
      {"set 123 sine=33/100", "error INPUT/HZ[/DBFS] expected"},
      {"set 123 sine=1/100/3", "error INPUT/HZ[/DBFS] expected"},
      {"set 123 sine=1", "error INPUT/HZ[/DBFS] expected"},
      {"set 123 cardmeter=mMix:8:0.5", "error no such instance"},  // no card, no instance
      {"set 123 cardmeter=mMix:8", "error CODE:WORD:LEVEL expected"},
      {"set 123 cardmeter=mix:8:0.5", "error CODE:WORD:LEVEL expected"},
      {"set 123 cardmeter=mMix:8:loud", "error bad level"},
      {"get 999 quad=1", "error no such box"},
      {"plug 4774:77", "ok"},
      {"plug 4774:77", "error serial in use"},
      {"plug Bogus", nullptr},
      {"unplug 77", "ok"},
      {"unplug 77", "error not on the bus"},
      {"plug 4774:77", "ok"},  // the same box back
      {"hello", "error bad serial"},
  };
  for (const auto& row : table) {
    const std::string answer = client.Ask(row.line);
    if (row.answer != nullptr)
      EXPECT_EQ(answer, row.answer) << row.line;
    else
      EXPECT_EQ(answer.rfind("error", 0), 0u) << row.line << ": " << answer;
  }
  EXPECT_EQ(machine.boxes[0]->Quad(vxo::sim::quad::kButtons), 3u);
  EXPECT_EQ(machine.boxes[0]->Quad(vxo::sim::quad::kHIDValue), 0x1234abcdu);
  // The refused ir=remote must not have counted as an event.
  EXPECT_EQ(machine.boxes[0]->PanelWord(vxo::sim::panel::kHIDWord1), 1u);  // one value event
  // A line has an upper bound, and one past it gets an error instead of being gathered without
  // end.
  EXPECT_EQ(client.Ask(std::string(2000, 'x')), "error line too long");
  server.Stop();
  EXPECT_NE(access(path.c_str(), F_OK), 0);  // the socket file goes with the server
}

// A device cabled to the box: bytes in at its MIDI input ring, and what
// its MIDI output quad was written read back in hex.
TEST(SimControl, MIDIInAndOut) {
  vxo::sim::SimMachine machine = vxo::sim::BuildSimMachine("TRV-8:5:card=2", nullptr);
  SimControlServer server(machine.bus, machine.boxes);
  vxo::sim::Box& box = *machine.boxes[0];
  // Execute takes the same command lines without a socket, so the server is not started here.
  // Bytes may be spaced or run together, and the second command goes on where the first stopped in
  // the ring.
  EXPECT_EQ(server.Execute("midi 5 F0 00 00 66"), "ok");
  EXPECT_EQ(server.Execute("midi 5 1401F7"), "ok");
  const uint32_t ring = vxo::sim::block::kMIDIRing;
  std::vector<uint32_t> fed;
  for (uint32_t i = 0; i < 7; ++i) fed.push_back(box.Quad(ring + i));
  EXPECT_EQ(fed, (std::vector<uint32_t>{0xF0, 0x00, 0x00, 0x66, 0x14, 0x01, 0xF7}));
  // The pointer is a quad address and each byte takes one quad: 4 + 3 bytes put it at ring + 7.
  EXPECT_EQ(box.Quad(vxo::sim::quad::kMIDIWritePointer), ring + 7);
  for (const char* bad : {"midi 5", "midi 5 F", "midi 5 GG", "midi 5 F0 0"})
    EXPECT_EQ(server.Execute(bad), "error HEX bytes expected") << bad;
  EXPECT_EQ(server.Execute("midi 9 F8"), "error no such box");

  // Nothing has been written yet, so the answer has no bytes; the three writes below all go to one
  // quad and must be gathered in order.
  EXPECT_EQ(server.Execute("midiout 5"), "ok");
  for (uint32_t b : {0x90u, 0x3Cu, 0x40u})
    ASSERT_EQ(machine.bus->WriteQuadlet(box.NodeGuid(), vxo::sim::BusAddress{0, vxo::sim::quad::kMIDIOut * 4}, b),
              vxo::sim::kBusSuccess);
  EXPECT_EQ(server.Execute("midiout 5"), "ok 90 3C 40");
}

// Peers that never read, stay idle or come many at once hold no other
// back; serials are matched whole.
TEST(SimControl, EveryPeerIsServedOnItsOwn) {
  vxo::sim::SimMachine machine = vxo::sim::BuildSimMachine("TRV-8:1", nullptr);
  SimControlServer server(machine.bus, machine.boxes);
  const std::string path = TempPath("-peers.sock");
  std::string error;
  ASSERT_TRUE(server.Start(path, &error)) << error;

  // Connected first and asked last, so it sits silent through everything in between.
  Client idle(path);
  ASSERT_TRUE(idle.connected);
  {
    // A thousand commands, then gone without reading one answer.
    Client rude(path);
    ASSERT_TRUE(rude.connected);
    std::string burst;
    for (int i = 0; i < 1000; ++i) burst += "get 1 quad=0xD012\n";
    // The client closes at the brace below with its answers unread, so the server can meet a
    // closed peer while writing; it shares this process, which SIGPIPE would end by default.
    ASSERT_EQ(write(rude.fd, burst.data(), burst.size()), ssize_t(burst.size()));
  }
  // Held by pointer since a Client owns its descriptor and the vector relocates its elements as it
  // grows; all 50 stay connected until the end.
  std::vector<std::unique_ptr<Client>> many;
  for (int i = 0; i < 50; ++i) {
    many.push_back(std::make_unique<Client>(path));
    ASSERT_TRUE(many.back()->connected) << i;
  }
  for (auto& c : many) EXPECT_EQ(c->Ask("get 1 quad=0xD012"), "ok 1");
  EXPECT_EQ(many.front()->Ask("get 16777217 quad=0xD012"), "error no such box");  // 1 in its low 24 bits
  EXPECT_EQ(many.front()->Ask("get 4294967295 quad=0xD012"), "error no such box");
  EXPECT_EQ(idle.Ask("get 1 quad=0xD012"), "ok 1");  // the idle one was not dropped meanwhile
  server.Stop();
  std::filesystem::remove(path);
}

TEST(SimControl, APathThatIsNotOurSocketIsLeftAlone) {
  vxo::sim::SimMachine machine = vxo::sim::BuildSimMachine("TRV-8:1", nullptr);
  SimControlServer server(machine.bus, machine.boxes);
  const std::string path = TempPath(".txt");
  // The temporary stream closes at the end of the statement, so the text is in the file before
  // Start looks at the path.
  std::ofstream(path) << "keep me";
  std::string error;
  // Start has to refuse here: removing the plain file to bind in its place would destroy the text
  // checked below.
  EXPECT_FALSE(server.Start(path, &error));
  EXPECT_FALSE(error.empty());
  std::ifstream in(path);
  std::string text;
  std::getline(in, text);
  EXPECT_EQ(text, "keep me");
  std::filesystem::remove(path);
}

}  // namespace
