// The console beside a JACK server of its own name (skipped where no
// jackd is installed): the box's device is published as a JACK client
// with a port a channel; jack_rec records the box's tone from its capture
// ports, and a sine of the test's own JACK client connected to a playback
// port reaches the box's capture file. numpy measures both.
#include <gtest/gtest.h>
#include <jack/jack.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cmath>
#include <cstdio>
#include <fstream>
#include <memory>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "ProgramFiles.h"
#include "XvfbConsoleFixture.h"

namespace {

// What jack_lsp lists on the server; empty when it does not answer.
std::string JackPorts(const std::string& server) {
  const std::string command = "jack_lsp -s '" + server + "' 2>/dev/null";
  std::string out;
  if (FILE* p = popen(command.c_str(), "r")) {
    char buffer[4096];
    size_t n = 0;
    while ((n = fread(buffer, 1, sizeof buffer, p)) > 0) out.append(buffer, n);
    if (pclose(p) != 0) return {};
  }
  return out;
}

// A JACK client of the test's own playing a 500 Hz sine at -12 dBFS on
// its port "out".
class SineClient {
 public:
  static constexpr double kHz = 500, kDBFS = -12;
  explicit SineClient(const std::string& server) {
    jack_status_t status{};
    fClient = jack_client_open("vxo-sine", JackOptions(JackNoStartServer | JackServerName), &status, server.c_str());
    if (fClient == nullptr) return;
    fPort = jack_port_register(fClient, "out", JACK_DEFAULT_AUDIO_TYPE, JackPortIsOutput, 0);
    fStep = 2 * M_PI * kHz / jack_get_sample_rate(fClient);
    jack_set_process_callback(fClient, Process, this);
    if (fPort == nullptr || jack_activate(fClient) != 0) Close();
  }
  ~SineClient() { Close(); }
  bool Running() const { return fClient != nullptr; }

 private:
  static int Process(jack_nframes_t frames, void* arg) {
    auto* self = static_cast<SineClient*>(arg);
    auto* out = static_cast<float*>(jack_port_get_buffer(self->fPort, frames));
    const double amplitude = std::pow(10.0, kDBFS / 20);
    for (jack_nframes_t i = 0; i < frames; i++) {
      out[i] = float(amplitude * std::sin(self->fPhase));
      self->fPhase = std::fmod(self->fPhase + self->fStep, 2 * M_PI);
    }
    return 0;
  }
  void Close() {
    if (fClient != nullptr) jack_client_close(fClient);
    fClient = nullptr;
  }
  jack_client_t* fClient = nullptr;
  jack_port_t* fPort = nullptr;
  double fPhase = 0, fStep = 0;
};

// numpy's frequency and peak level (dBFS) of the last second of a
// channel: of a WAV file, or of a capture file of big-endian 32-bit words
// at 44.1 kHz. "HZ DB". The frequency is the median period between rising
// zero crossings (placed between samples), so that a packet lost on a busy
// machine does not move it.
constexpr const char* kMeasure =
    "import sys, wave, numpy as np\n"
    "kind, path, channel = sys.argv[1], sys.argv[2], int(sys.argv[3])\n"
    "if kind == 'wav':\n"
    "    w = wave.open(path)\n"
    "    rate, width, n = w.getframerate(), w.getsampwidth(), w.getnchannels()\n"
    "    raw = np.frombuffer(w.readframes(w.getnframes()), dtype='<i%d' % width).reshape(-1, n)\n"
    "    x = raw[:, channel].astype(float) / 2 ** (8 * width - 1)\n"
    "else:\n"
    "    rate, x = 44100, np.fromfile(path, dtype='>i4').astype(float) / 2 ** 31\n"
    "x = x[-rate:]\n"
    "i = np.where((x[:-1] < 0) & (x[1:] >= 0))[0]\n"
    "t = i - x[i] / (x[i + 1] - x[i])\n"
    "print('%.2f %.2f' % (rate / np.median(np.diff(t)), 20 * np.log10(np.max(np.abs(x)))))\n";

// A dummy JACK server of the test's own name at 44.1 kHz. It is ended by a
// terminate, not the child's kill, so that it leaves the shared registry
// (killed servers stay in it, and a full registry refuses new ones).
class JackServer {
 public:
  JackServer(const std::string& name, const vxo::test::ChildEnv& env, const std::string& home) : name_(name) {
    const std::vector<std::string> args{"jackd", "-n", name, "-r", "-d", "dummy", "-r", "44100"};
    child_ = std::make_unique<vxo::test::Child>(args, env, home + "/jackd.out", home + "/jackd.err");
  }
  ~JackServer() {
    if (child_->Pid() > 0) kill(child_->Pid(), SIGTERM);
    child_->Wait(double(vxo::test::kPatience.count()));
  }
  // Whether the server answers, within the tests' patience.
  bool Up() const {
    return vxo::test::WaitUntil(double(vxo::test::kPatience.count()), [&] { return !JackPorts(name_).empty(); });
  }

 private:
  std::string name_;
  std::unique_ptr<vxo::test::Child> child_;
};

class VXOConsoleJackTest : public XvfbConsoleFixture {
 protected:
  VXOConsoleJackTest() : XvfbConsoleFixture("xvfb-jack") {}
  // Frequency and level of a channel of the file (kMeasure), or false.
  bool Measure(const std::string& kind, const std::string& path, int channel, double* hz, double* db) {
    std::string out;
    if (Run({"/usr/bin/python3", "-c", kMeasure, kind, path, std::to_string(channel)}, &out) != 0) return false;
    std::istringstream(out) >> *hz >> *db;
    return true;
  }
};

off_t FileSize(const std::string& path) {
  struct stat st {};
  return ::stat(path.c_str(), &st) == 0 ? st.st_size : 0;
}

TEST_F(VXOConsoleJackTest, TheBoxsDeviceIsAJackClientThatRecordsAndPlays) {
  for (const char* tool : {"jackd", "jack_lsp", "jack_rec", "jack_connect"})
    if (!vxo::test::OnPath(tool)) GTEST_SKIP() << "no " << tool;
  const std::string capture = home_ + "/capture";
  vxo::test::MakeFolders(capture);
  const std::string server = "vxo-test-" + std::to_string(getpid());
  Env jackEnv = ProgramEnv();
  jackEnv.push_back({"JACK_NO_AUDIO_RESERVATION", "1"});
  JackServer jack(server, jackEnv, home_);
  // The server itself may not come up on a machine under heavy load: then
  // there is nothing of ours to look at.
  if (!jack.Up()) GTEST_SKIP() << "the JACK server did not start: " << Read(home_ + "/jackd.err");
  const std::string errFile = home_ + "/console.err";
  std::ofstream(home_ + "/answers.txt") << "cancel\n";
  Env env = ProgramEnv();
  env.push_back({"VXO_LOG_LEVEL", "3"});
  env.push_back({"VXO_LOG_STDERR", "1"});
  env.push_back({"XDG_DATA_HOME", home_ + "/.local/share"});
  env.push_back({"VXO_ANSWERS", home_ + "/answers.txt"});
  env.push_back({"VXO_SIM_BOXES", "TRV-8:1234:tone=1000/-6:capture=" + capture});
  env.push_back({"JACK_DEFAULT_SERVER", server});
  vxo::test::Child console({BinDir() + "/vxoconsole"}, env, home_ + "/console.out", errFile);
  ASSERT_TRUE(WaitForLog(errFile, "step 37")) << Read(errFile);
  const std::string client = "TRV-8/0P [1234]:";
  const std::string port = client + "capture [1234] Analog 1\n";
  ASSERT_TRUE(vxo::test::WaitUntil(double(vxo::test::kPatience.count()),
                        [&] { return JackPorts(server).find(port) != std::string::npos; }))
      << JackPorts(server) << Read(errFile);

  // The box's tone from its first two capture ports: 1000 and 2000 Hz at -6 dBFS.
  const std::string wav = home_ + "/tone.wav";
  Env recEnv = jackEnv;
  recEnv.push_back({"JACK_DEFAULT_SERVER", server});
  double hz[2] = {}, db[2] = {};
  bool measured = false;
  // A recorder that lost its ports on a loaded machine leaves no usable
  // file: it records again (its exit status varies either way).
  for (int attempt = 0; attempt < 3 && !measured; attempt++) {
    vxo::test::Child rec({"jack_rec", "-f", wav, "-d", "3", client + "capture [1234] Analog 1",
                          client + "capture [1234] Analog 2"},
                         recEnv, home_ + "/rec.out", home_ + "/rec.err");
    ASSERT_NE(rec.Wait(double(vxo::test::kPatience.count())), -1) << Read(home_ + "/rec.err");
    measured = Measure("wav", wav, 0, &hz[0], &db[0]) && Measure("wav", wav, 1, &hz[1], &db[1]);
  }
  ASSERT_TRUE(measured) << Read(home_ + "/rec.err") << Read(home_ + "/tool.err");
  for (int c = 0; c < 2; c++) {
    EXPECT_NEAR(hz[c], 1000.0 * (c + 1), 2.0 * (c + 1)) << "capture " << c + 1;
    EXPECT_NEAR(db[c], -6.02, 0.3) << "capture " << c + 1;
  }

  // The test's sine played into the box's first output, as its capture file has it.
  // The server is not real-time: on a loaded machine it may drop the test's
  // client when its cycle comes late, and the box then hears silence; a
  // client of its own plays again, up to three times.
  const std::string captured = capture + "/1234-out-01.raw";
  double sineHz = 0, sineDB = 0;
  for (int attempt = 0; attempt < 3; attempt++) {
    SineClient sine(server);
    ASSERT_TRUE(sine.Running());
    const std::string ports = JackPorts(server);
    const size_t at = ports.find(client + "playback ");
    ASSERT_NE(at, std::string::npos) << ports;
    const std::string playback = ports.substr(at, ports.find('\n', at) - at);
    ASSERT_EQ(Run({"jack_connect", "-s", server, "vxo-sine:out", playback}), 0) << Read(home_ + "/tool.err");
    const off_t connected = FileSize(captured);
    // Two seconds of it have come in.
    ASSERT_TRUE(vxo::test::WaitUntil(double(vxo::test::kPatience.count()),
                                     [&] { return FileSize(captured) >= connected + 2 * 44100 * 4; }))
        << FileSize(captured);
    ASSERT_TRUE(Measure("raw", captured, 0, &sineHz, &sineDB)) << Read(home_ + "/tool.err");
    if (std::fabs(sineHz - SineClient::kHz) <= SineClient::kHz * 0.005) break;
  }
  // Within 0.5 %: a packet the box heard stale (not in the file) shortens
  // the period it falls in, and the median of the periods stays.
  EXPECT_NEAR(sineHz, SineClient::kHz, SineClient::kHz * 0.005);
  EXPECT_NEAR(sineDB, SineClient::kDBFS, 0.3);
  EXPECT_EQ(Run(VxoAe({"vCon", "aevt", "quit"})), 0);
  EXPECT_EQ(console.Wait(double(vxo::test::kPatience.count())), 0) << Read(errFile);
}

}  // namespace

namespace {

// Lines of the text that hold part.
int CountLines(const std::string& text, const std::string& part) {
  int n = 0;
  std::istringstream lines(text);
  for (std::string line; std::getline(lines, line);) n += line.find(part) != std::string::npos;
  return n;
}

}  // namespace

// Two boxes beside a 44.1 kHz server: each is a client with a port for
// every channel (a TRV-8's 20 inputs, two of them named alike). During a
// 20 s capture from the second box the first changes its rate at the box
// to 48 kHz and back: its client is unpublished and published again, the
// capture goes on unbroken, and the log holds a line an event, not one a
// cycle.
TEST_F(VXOConsoleJackTest, AClientFollowsItsBoxsRateAndTheLogStaysShort) {
  for (const char* tool : {"jackd", "jack_lsp", "jack_rec"})
    if (!vxo::test::OnPath(tool)) GTEST_SKIP() << "no " << tool;
  const std::string server = "vxo-test-" + std::to_string(getpid());
  Env jackEnv = ProgramEnv();
  jackEnv.push_back({"JACK_NO_AUDIO_RESERVATION", "1"});
  JackServer jack(server, jackEnv, home_);
  // The server itself may not come up on a machine under heavy load: then
  // there is nothing of ours to look at.
  if (!jack.Up()) GTEST_SKIP() << "the JACK server did not start: " << Read(home_ + "/jackd.err");
  const std::string errFile = home_ + "/console.err";
  std::ofstream(home_ + "/answers.txt") << "cancel\n";
  const std::string control = home_ + "/sim.sock";
  Env env = ProgramEnv();
  env.push_back({"VXO_LOG_LEVEL", "3"});
  env.push_back({"VXO_LOG_STDERR", "1"});
  env.push_back({"XDG_DATA_HOME", home_ + "/.local/share"});
  env.push_back({"VXO_ANSWERS", home_ + "/answers.txt"});
  env.push_back({"VXO_SIM_BOXES", "TRV-8:1234:tone=1000/-6,TRV-8:5678:tone=1000/-6"});
  env.push_back({"VXO_SIM_CONTROL", control});
  env.push_back({"JACK_DEFAULT_SERVER", server});
  vxo::test::Child console({BinDir() + "/vxoconsole"}, env, home_ + "/console.out", errFile);
  const auto started = std::chrono::steady_clock::now();
  ASSERT_TRUE(WaitForLog(errFile, "step 37")) << Read(errFile);
  const std::string first = "TRV-8/0P [1234]:", second = "TRV-8/0P [5678]:";
  auto captures = [&](const std::string& client) { return CountLines(JackPorts(server), client + "capture "); };
  ASSERT_TRUE(vxo::test::WaitUntil(double(vxo::test::kPatience.count()),
                                   [&] { return captures(first) == 20 && captures(second) == 20; }))
      << JackPorts(server);
  EXPECT_EQ(CountLines(JackPorts(server), first + "playback "), 20) << JackPorts(server);

  const std::string wav = home_ + "/second.wav";
  Env recEnv = jackEnv;
  recEnv.push_back({"JACK_DEFAULT_SERVER", server});
  vxo::test::Child rec({"jack_rec", "-f", wav, "-d", "20", second + "capture [5678] Analog 1"}, recEnv,
                       home_ + "/rec.out", home_ + "/rec.err");
  std::this_thread::sleep_for(std::chrono::seconds(3));
  // At the box: its rate counter shows 48 kHz; the driver takes it up.
  ASSERT_EQ(SimControl(control, "set 1234 quad=0xD003:1302"), "ok");
  EXPECT_TRUE(vxo::test::WaitUntil(double(vxo::test::kPatience.count()), [&] { return captures(first) == 0; }))
      << JackPorts(server);
  EXPECT_TRUE(WaitForLog(errFile, "runs at 48000 Hz, the JACK server at 44100 Hz: unpublished")) << Read(errFile);
  std::this_thread::sleep_for(std::chrono::seconds(3));
  // Back at 44.1 kHz: published again with every port.
  ASSERT_EQ(SimControl(control, "set 1234 quad=0xD003:1417"), "ok");
  EXPECT_TRUE(vxo::test::WaitUntil(double(vxo::test::kPatience.count()), [&] { return captures(first) == 20; }))
      << JackPorts(server) << Read(errFile);
  ASSERT_NE(rec.Wait(double(vxo::test::kPatience.count())), -1) << Read(home_ + "/rec.err");

  // The second box's capture went on: its tone to the end.
  double hz = 0, db = 0;
  ASSERT_TRUE(Measure("wav", wav, 0, &hz, &db)) << Read(home_ + "/rec.err") << Read(home_ + "/tool.err");
  EXPECT_NEAR(hz, 1000.0, 2.0);
  EXPECT_NEAR(db, -6.02, 0.3);
  // A handful of lines, not one a cycle: a late episode logs its start,
  // at most a count a second and its end, for each of the two devices, so
  // a machine that keeps the threads late throughout may log a few a second.
  const std::string log = Read(errFile);
  const auto ran = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - started);
  const long bound = 20 + 3 * long(ran.count());
  EXPECT_EQ(CountLines(log, "JACK: published \"TRV-8/0P [1234]\""), 2) << log;
  EXPECT_LE(CountLines(log, "performWatchdogOutput"), bound) << log;
  EXPECT_LE(CountLines(log, "watchdogs for"), bound) << log;
  EXPECT_LE(CountLines(log, "JACK: "), 20) << log;
  EXPECT_EQ(Run(VxoAe({"vCon", "aevt", "quit"})), 0);
  EXPECT_EQ(console.Wait(double(vxo::test::kPatience.count())), 0) << Read(errFile);
}
