// The plug-in's bundles as a DAW meets them, and its console link on the
// road with the console on its emulated box: vxo-daw plays the DAW (it
// finds the bundles under the home's .vst3 and .lv2), vxo-ae looks at the
// console from outside, and this process plays a second host where the
// link itself is looked at.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <functional>
#include <random>
#include <string>
#include <thread>
#include <vector>

#include "desktether/view/QVUpdateCheckWidget.h"
#include "platform/carbon/AETransport.h"
#include "tests/support/VXOTestSupport.h"
#include "desktether/tests/OtherLv2Plugin.h"
#include "desktether/DeskTetherCoreObject.h"
#include "platform/carbon/LSApplications.h"
#include "platform/carbon/ProcessManager.h"

namespace {

// The folder of this program, where the other programs are built.
std::string BinDir() {
  char self[4096];
  const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  const std::string s(self, size_t(n > 0 ? n : 0));
  return s.substr(0, s.rfind('/'));
}

std::string Read(const std::string& path) { return vxo::test::ReadFile(path); }

// How long a test waits for a tool: longer than vxo-ae waits for its reply.
constexpr std::chrono::seconds kToolPatience = vxo::test::kPatience + std::chrono::seconds(30);

std::vector<std::string> VxoAe(const std::vector<std::string>& event) {
  std::vector<std::string> args = {BinDir() + "/vxo-ae", "-t", std::to_string(vxo::test::kPatience.count())};
  args.insert(args.end(), event.begin(), event.end());
  return args;
}

// An empty home NAME under the tests' folder, with its runtime folder "run".
std::string FreshHome(const char* name) {
  const std::string home = vxo::test::TestTempRoot() + "/" + name;
  vxo::test::RemoveTree(home);
  vxo::test::MakeFolders(home + "/run");
  chmod((home + "/run").c_str(), 0700);
  return home;
}

// args[0] with HOME at home, its runtime folder, the console's log (level
// 3) on standard error (into errFile) and no display.
pid_t Start(const std::vector<std::string>& args, const std::string& home, const std::string& errFile) {
  pid_t pid = fork();
  if (pid == 0) {
    setenv("HOME", home.c_str(), 1);
    unsetenv("XDG_CONFIG_HOME");
    unsetenv("XDG_DATA_HOME");
    setenv("XDG_RUNTIME_DIR", (home + "/run").c_str(), 1);
    setenv("VXO_LOG_STDERR", "1", 1);
    setenv("VXO_LOG_LEVEL", "3", 1);  // the console tells what it opens
    setenv("VXO_DISPLAY", "headless", 1);
    if (!errFile.empty() && freopen(errFile.c_str(), "w", stderr) == nullptr) _exit(126);
    std::vector<char*> argv;
    for (const std::string& a : args) argv.push_back(const_cast<char*>(a.c_str()));
    argv.push_back(nullptr);
    execv(argv[0], argv.data());
    _exit(127);
  }
  return pid;
}

// The exit status as soon as pid ends (128 for a signal); -1, and killed,
// when it does not end within patience.
int WaitExit(pid_t pid, std::chrono::seconds patience = vxo::test::kPatience) {
  for (vxo::test::Patience p(patience); p.Left();) {
    int status = 0;
    if (waitpid(pid, &status, WNOHANG) == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : 128;
    std::this_thread::sleep_for(std::chrono::milliseconds(10));
  }
  kill(pid, SIGKILL);
  waitpid(pid, nullptr, 0);
  return -1;
}

// What the console logs as it opens a state sent to it.
const char* const kOpenedState = "titled \"DeskTether\"";

// Whether done() comes true within the tests' patience.
bool Eventually(const std::function<bool()>& done) {
  for (vxo::test::Patience p; p.Left();) {
    if (done()) return true;
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
  return done();
}

bool WaitForLog(const std::string& file, const std::string& text) {
  return Eventually([&] { return Read(file).find(text) != std::string::npos; });
}

// The console listens as 'vCon' once its socket is there.
bool WaitForListener(const std::string& runtimeDir) {
  const std::string path = runtimeDir + "/" + vxo::ae::transport::SocketNameForSignature('vCon');
  return Eventually([&] {
    struct stat st;
    return stat(path.c_str(), &st) == 0 && S_ISSOCK(st.st_mode);
  });
}
namespace fs = std::filesystem;

class ConsoleLinkTest : public ::testing::Test {
 protected:
  // Short names: a socket's path in the home must stay within 108 bytes.
  // The process id keeps apart the homes of shares run side by side.
  ConsoleLinkTest() : home_(FreshHome(("dtl-" + std::to_string(getpid()) + "-" + std::to_string(++sHomes)).c_str())) {
    // This process is a host too: the same home, registry and sockets.
    saved_ = {Get("HOME"), Get("XDG_RUNTIME_DIR"), Get("XDG_DATA_HOME")};
    setenv("HOME", home_.c_str(), 1);
    setenv("XDG_RUNTIME_DIR", (home_ + "/run").c_str(), 1);
    unsetenv("XDG_DATA_HOME");
    fs::create_directories(home_ + "/.vst3");
    fs::create_directories(home_ + "/.lv2");
    const fs::path vst3 = fs::path(VXO_DESKTETHER_VST3_BINARY).parent_path().parent_path().parent_path();
    const fs::path lv2 = fs::path(VXO_DESKTETHER_LV2_BINARY).parent_path();
    fs::create_directory_symlink(vst3, home_ + "/.vst3/" + vst3.filename().string());
    fs::create_directory_symlink(lv2, home_ + "/.lv2/" + lv2.filename().string());
    // vxo-daw loads ours by its identifiers, whatever else is installed.
    vxo::test::PlaceOtherLv2Bundle(home_ + "/.lv2");
  }
  ~ConsoleLinkTest() override {
    // Whatever console a failed test leaves behind, launched ones included.
    for (ProcessSerialNumber psn; KDXIsVXOConsoleRunning(psn);) {
      kill(pid_t(psn.lowLongOfPSN), SIGKILL);
      Eventually([&] { return !vxo::process::IsLiveProcessOfOurs(pid_t(psn.lowLongOfPSN)); });
    }
    for (pid_t pid : consoles_) {
      if (kill(pid, 0) == 0) kill(pid, SIGKILL);
      waitpid(pid, nullptr, WNOHANG);
    }
    const char* names[] = {"HOME", "XDG_RUNTIME_DIR", "XDG_DATA_HOME"};
    for (int i = 0; i < 3; ++i)
      saved_[i].empty() ? unsetenv(names[i]) : setenv(names[i], saved_[i].c_str(), 1);
  }
  static std::string Get(const char* name) {
    const char* v = std::getenv(name);
    return v != nullptr ? v : "";
  }

  // The console, started as a user would; returns once it listens.
  pid_t StartConsole(const std::string& log) {
    pid_t pid = Start({BinDir() + "/vxoconsole"}, home_, home_ + "/" + log);
    consoles_.push_back(pid);
    EXPECT_TRUE(WaitForListener(home_ + "/run")) << Read(home_ + "/" + log);
    // Registered with Launch Services just after: then the walk knows it.
    EXPECT_TRUE(Eventually([&] { return ConsoleRuns(); }));
    // Up and answering: the link's own waits are short (two seconds for a
    // state), which a console still starting on a busy machine can miss.
    EXPECT_TRUE(WaitForLog(home_ + "/" + log, "step 37")) << Read(home_ + "/" + log);
    const std::string err = home_ + "/probe.err";
    WaitExit(Start(VxoAe({"-t", "120", "vCon", "DTSK", "GMON"}), home_, err), kToolPatience);
    return pid;
  }
  void QuitConsole(pid_t pid) {
    EXPECT_EQ(Tool(VxoAe({"vCon", "aevt", "quit"})), 0);
    EXPECT_EQ(WaitExit(pid), 0);
    std::remove((home_ + "/run/" + vxo::ae::transport::SocketNameForSignature('vCon')).c_str());
  }
  // A program run to its end: its exit status; its output goes to out.
  int Tool(const std::vector<std::string>& args) {
    const std::string err = home_ + "/tool.err";
    pid_t pid = Start(args, home_, err);
    int status = WaitExit(pid, kToolPatience);
    if (status != 0) ADD_FAILURE() << args[0] << " " << (args.size() > 1 ? args[1] : "") << ": " << Read(err);
    return status;
  }
  // vxo-daw with its standard output into a file.
  pid_t Daw(const std::vector<std::string>& args, const std::string& out) {
    std::vector<std::string> all = {"/bin/sh", "-c", "exec \"$0\" \"$@\" > " + out, BinDir() + "/vxo-daw"};
    all.insert(all.end(), args.begin(), args.end());
    return Start(all, home_, home_ + "/daw.err");
  }
  int RunDaw(const std::vector<std::string>& args, const std::string& out) {
    int status = WaitExit(Daw(args, out), kToolPatience);
    if (status != 0) ADD_FAILURE() << "vxo-daw " << args[0] << ": " << Read(home_ + "/daw.err");
    return status;
  }
  // The console's whole state as GSTD gives it.
  std::string ConsoleState(const std::string& name) {
    const std::string file = home_ + "/" + name;
    EXPECT_EQ(Tool(VxoAe({"-o", "SDAT=" + file, "vCon", "DTSK", "GSTD"})), 0);
    return Read(file);
  }
  bool ConsoleRuns() {
    ProcessSerialNumber psn;
    return KDXIsVXOConsoleRunning(psn);
  }
  // The state once the box is in and two fetches agree.
  std::string SettledState(const std::string& name) {
    std::string last;
    for (vxo::test::Patience p; p.Left();) {
      const std::string now = ConsoleState(name);
      // One unit: the box's record is in the stream.
      if (now.size() > 12 && now.substr(8, 4) == std::string("\0\0\0\1", 4) && now == last) return now;
      last = now;
      std::this_thread::sleep_for(std::chrono::milliseconds(200));
    }
    ADD_FAILURE() << "the console's state did not settle";
    return last;
  }
  // Byte for byte, with the first difference named.
  static void ExpectSameState(const std::string& saved, const std::string& now) {
    size_t at = 0;
    while (at < saved.size() && at < now.size() && saved[at] == now[at]) ++at;
    size_t differing = 0;
    for (size_t i = 0; i < saved.size() && i < now.size(); ++i) differing += saved[i] != now[i];
    EXPECT_TRUE(saved == now) << "sizes " << saved.size() << " and " << now.size() << ", " << differing
                              << " bytes differ, the first at " << at;
  }

  static inline int sHomes = 0;
  std::string home_;
  std::vector<std::string> saved_;
  std::vector<pid_t> consoles_;
};

TEST_F(ConsoleLinkTest, BundlesDescribeThemselvesAsADawSeesThem) {
  std::string out = home_ + "/describe.txt";
  ASSERT_EQ(RunDaw({"describe"}, out), 0);
  const std::string d = Read(out);
  const size_t lv2 = d.find("plugin LV2");
  ASSERT_NE(d.find("plugin VST3 \"VXODeskTether\" manufacturer \"Quorvane\""), std::string::npos) << d;
  ASSERT_NE(lv2, std::string::npos) << d;
  const std::string vst3Part = d.substr(0, lv2), lv2Part = d.substr(lv2);
  EXPECT_NE(vst3Part.find("layouts mono stereo\n"), std::string::npos) << d;
  EXPECT_NE(lv2Part.find("layouts stereo\n"), std::string::npos) << d;
  EXPECT_NE(vst3Part.find("ins 2 outs 2"), std::string::npos) << d;
  // The VST3 wrapper adds no bypass of its own: four parameters, the
  // master bypass being the bypass.
  EXPECT_NE(vst3Part.find("bypass \"Master Bypass\""), std::string::npos) << d;
  EXPECT_EQ(vst3Part.find("param 4 "), std::string::npos) << d;
  EXPECT_NE(vst3Part.find("name \"Master Bypass\" steps 2 discrete 1 text \"on\" texts \"on\" \"bypass\""),
            std::string::npos) << d;
  EXPECT_NE(vst3Part.find("name \"Character Type\" steps 23 discrete 1 text \"None\" texts \"None\" \"Transformer\""),
            std::string::npos) << d;
  EXPECT_NE(vst3Part.find("\"California Vocal Box Drive\" \"British Mic Pre Clone\"\n"), std::string::npos) << d;
  EXPECT_NE(vst3Part.find("name \"Drive\""), std::string::npos) << d;
  EXPECT_NE(vst3Part.find("name \"Output Gain\""), std::string::npos) << d;
  // LV2: its 'enabled' port is the bypass; the identifiers end in the nicknames.
  EXPECT_NE(lv2Part.find("id \"sym:enabled\""), std::string::npos) << d;
  for (const char* id : {":MasterBypassID\"", ":ctyp\"", ":driv\"", ":gain\""})
    EXPECT_NE(lv2Part.find(std::string("urn:com.quorva.aax.VXODeskTether") + id), std::string::npos) << id << d;
  EXPECT_EQ(d.find(vxo::test::kOtherLv2Uri), std::string::npos) << d;
  // Listing instantiates but does not start the effect: no console was launched.
  EXPECT_FALSE(ConsoleRuns());

  const std::string info = home_ + "/lv2info.txt";
  ASSERT_EQ(Tool({"/bin/sh", "-c", "LV2_PATH=\"$HOME/.lv2\" lv2info urn:com.quorva.aax.VXODeskTether > " + info}), 0);
  const std::string text = Read(info);
  EXPECT_NE(text.find("Name:              VXODeskTether"), std::string::npos) << text;
  EXPECT_NE(text.find("Author:            Quorvane"), std::string::npos) << text;
  int ins = 0, outs = 0;
  // One block per port, from "Port N:" to the next.
  for (size_t at = text.find("\tPort "); at != std::string::npos;) {
    const size_t next = text.find("\tPort ", at + 1);
    const std::string block = text.substr(at, next == std::string::npos ? std::string::npos : next - at);
    if (block.find("lv2core#AudioPort") != std::string::npos) {
      ins += block.find("lv2core#InputPort") != std::string::npos;
      outs += block.find("lv2core#OutputPort") != std::string::npos;
    }
    at = next;
  }
  EXPECT_EQ(ins, 2);
  EXPECT_EQ(outs, 2);
  // The maker's mail and site as the build names them, not the TTL file.
  EXPECT_NE(text.find("Author Email:      mailto:" VXO_COMPANY_EMAIL "\n"), std::string::npos) << text;
  EXPECT_NE(text.find("Author Homepage:   " VXO_COMPANY_WEBSITE "\n"), std::string::npos) << text;
}

// The LV2 bundle's files pass the LV2 validator, and both
// bundles carry the version the plug-in reports.
TEST_F(ConsoleLinkTest, BundlesValidateAndCarryThePluginsVersion) {
  const fs::path lv2 = fs::path(VXO_DESKTETHER_LV2_BINARY).parent_path();
  const std::string report = home_ + "/validate.txt";
  std::string command = "lv2_validate";
  for (const char* file : {"manifest.ttl", "dsp.ttl", "ui.ttl"}) command += " '" + (lv2 / file).string() + "'";
  EXPECT_EQ(Tool({"/bin/sh", "-c", command + " > '" + report + "' 2>&1"}), 0);
  const std::string said = Read(report);
  EXPECT_NE(said.find("Found 0 errors"), std::string::npos) << said;
  EXPECT_EQ(said.find("error:"), std::string::npos) << said;

  const std::string version = QVUpdateCheckWidget::kVersion;
  EXPECT_NE(Read((lv2 / "dsp.ttl").string()).find("doap:revision \"" + version + "\""), std::string::npos);
  // The VST3 bundle's version as a DAW's host reads it, in a host process
  // of its own: loading the module here would keep its static start-up in
  // this process.
  const std::string out = home_ + "/describe.txt";
  ASSERT_EQ(RunDaw({"describe"}, out), 0);
  const std::string d = Read(out);
  const size_t lv2Part = d.find("plugin LV2");
  ASSERT_NE(lv2Part, std::string::npos) << d;
  EXPECT_NE(d.substr(0, lv2Part).find("version " + version + "\n"), std::string::npos) << d;
  EXPECT_FALSE(ConsoleRuns());
}

TEST_F(ConsoleLinkTest, AudioPassesBitForBitInEveryFormatAndLayout) {
  // Denormals, signed zeros, infinities, NaNs with payloads, ordinary values.
  std::vector<uint32_t> bits = {0x00000001, 0x807fffff, 0x00000000, 0x80000000, 0x7f800000, 0xff800000,
                                0x7fc00001, 0xffbfffff, 0x7f800001, 0x3f800000, 0xbf000000, 0x00400000};
  std::mt19937 random(93);
  while (bits.size() < 3000) bits.push_back(uint32_t(random()));
  const std::string in = home_ + "/in.f32";
  vxo::test::WriteFile(in, std::string(reinterpret_cast<const char*>(bits.data()), bits.size() * 4));
  const struct {
    const char* format;
    const char* layout;
    int status;
  } cases[] = {{"vst3", "mono", 0}, {"vst3", "stereo", 0}, {"lv2", "stereo", 0}, {"lv2", "mono", 2}};
  for (const auto& c : cases) {
    SCOPED_TRACE(std::string(c.format) + " " + c.layout);
    const std::string out = home_ + "/out-" + c.format + c.layout + ".f32";
    const std::string log = home_ + "/process.txt";
    const int status = WaitExit(Daw({"process", c.format, c.layout, in, out}, log), kToolPatience);
    EXPECT_EQ(status, c.status) << Read(home_ + "/daw.err");
    if (c.status != 0) continue;
    EXPECT_NE(Read(log).find("floating-point environment unchanged"), std::string::npos);
    EXPECT_TRUE(Read(out) == Read(in));
  }
  // Without our LV2 bundle, the other plug-in is not taken for it: what is
  // missing is said.
  fs::remove(home_ + "/.lv2/" + fs::path(VXO_DESKTETHER_LV2_BINARY).parent_path().filename().string());
  EXPECT_EQ(WaitExit(Daw({"process", "lv2", "stereo", in, home_ + "/out.f32"}, home_ + "/process.txt"), kToolPatience), 2);
  EXPECT_NE(Read(home_ + "/daw.err").find("VXODeskTether (LV2 urn:com.quorva.aax.VXODeskTether) is not installed in"),
            std::string::npos) << Read(home_ + "/daw.err");
}

TEST_F(ConsoleLinkTest, SavesTheConsoleStateAndSendsItToARestartedConsole) {
  pid_t first = StartConsole("console1.log");
  const std::string session = home_ + "/song.session", out = home_ + "/save.txt";
  // The session is saved from a console that has loaded a state once, as a
  // user's has: a fresh console's first state still lacks what the first
  // configuration of its monitor controller sets.
  ASSERT_FALSE(SettledState("fresh.state").empty());
  ASSERT_EQ(Tool(VxoAe({"vCon", "DTSK", "SSTD", "SDAT:SDAT=@" + home_ + "/fresh.state"})), 0);
  const std::string saved = SettledState("saved.state");
  ASSERT_FALSE(saved.empty());
  // The link gives the console two seconds for its state; a console slower
  // than that on a busy machine is left out of that save (the plug-in's
  // own parameters alone are saved), so the DAW saves again until the
  // session holds the console's state.
  size_t bytes = 0;
  for (vxo::test::Patience p; p.Left() && bytes < saved.size();) {
    ASSERT_EQ(RunDaw({"save", session, "vst3", "stereo"}, out), 0);
    ASSERT_EQ(std::sscanf(Read(out).c_str(), "saved %*s (%zu bytes of state)", &bytes), 1) << Read(out);
  }
  EXPECT_GE(bytes, saved.size()) << Read(out);
  // The instance has ended: the console runs on, in normal mode.
  EXPECT_EQ(kill(first, 0), 0);
  QuitConsole(first);

  // Started again: the session's state reaches it, and it opens it as the
  // document "DeskTether", every byte as it was saved.
  pid_t second = StartConsole("console2.log");
  EXPECT_EQ(Read(home_ + "/console2.log").find(kOpenedState), std::string::npos);
  ASSERT_EQ(RunDaw({"open", session}, home_ + "/open.txt"), 0);
  EXPECT_TRUE(WaitForLog(home_ + "/console2.log", kOpenedState));
  ExpectSameState(saved, ConsoleState("reopened.state"));
  EXPECT_EQ(kill(second, 0), 0);
  QuitConsole(second);

  // Not running: the plug-in launches the console and sends the state at
  // once, while the console is still taking its box in. Once the box is
  // in, the console holds the session's state byte for byte.
  ASSERT_FALSE(ConsoleRuns());
  const std::string held = home_ + "/held.txt";
  pid_t daw = Daw({"open", session, "--hold"}, held);
  ASSERT_TRUE(WaitForLog(held, "holding")) << Read(home_ + "/daw.err");
  ASSERT_TRUE(WaitForLog(home_ + "/daw.err", kOpenedState)) << Read(home_ + "/daw.err");
  // The box's arrival pass ends with the push of the state into the box.
  ASSERT_TRUE(WaitForLog(home_ + "/daw.err", "state pushed to the boxes")) << Read(home_ + "/daw.err");
  ExpectSameState(saved, ConsoleState("launched.state"));
  kill(daw, SIGTERM);
  EXPECT_EQ(WaitExit(daw, kToolPatience), 0) << Read(home_ + "/daw.err");
  EXPECT_TRUE(Eventually([&] { return !ConsoleRuns(); }));
}

TEST_F(ConsoleLinkTest, LaunchesTheConsoleInTheBackgroundAndQuitsItAtTheEnd) {
  // The console's first start registers it; the plug-in finds it from then on.
  QuitConsole(StartConsole("first.log"));
  ASSERT_FALSE(ConsoleRuns());
  const std::string session = home_ + "/song.session", out = home_ + "/hold.txt";
  pid_t daw = Daw({"save", session, "vst3", "stereo", "--hold"}, out);
  ASSERT_TRUE(WaitForLog(out, "holding")) << Read(home_ + "/daw.err");
  EXPECT_NE(Read(out).find("saved"), std::string::npos);
  EXPECT_TRUE(ConsoleRuns());
  // A second save while holding, on the console it launched.
  kill(daw, SIGUSR1);
  EXPECT_TRUE(Eventually([&] {
    const std::string t = Read(out);
    return t.find("saved") != t.rfind("saved");
  }));
  kill(daw, SIGTERM);
  EXPECT_EQ(WaitExit(daw, kToolPatience), 0) << Read(home_ + "/daw.err");
  // The instance that launched it quit it and waited for it to go.
  EXPECT_TRUE(Eventually([&] { return !ConsoleRuns(); }));
}

TEST_F(ConsoleLinkTest, KeepsTheLastStateWhileTheConsoleIsGoneAndFindsItAgain) {
  pid_t first = StartConsole("console1.log");
  DeskTetherCoreObject link;
  EXPECT_TRUE(link.ConsoleWasRunning());
  EXPECT_EQ(link.ConsoleProcess().lowLongOfPSN, UInt32(first));
  void* data = nullptr;
  long size = 0;
  // Two seconds for the state, which a console on a busy machine can miss
  // before the link knows any state to stand in: asked again until it answers.
  OSErr err = link.GetStateData(data, size);
  for (vxo::test::Patience p; p.Left() && err != noErr;) err = link.GetStateData(data, size);
  ASSERT_EQ(err, noErr);
  ASSERT_GT(size, 0);
  const std::string fetched(static_cast<const char*>(data), size_t(size));
  link.ReleaseStateData(data);
  EXPECT_EQ(link.CachedLength(), size);
  EXPECT_EQ(link.SetStateData(nullptr, 0), noErr);  // nothing sent, cache kept
  EXPECT_EQ(link.CachedLength(), size);

  kill(first, SIGKILL);
  WaitExit(first);
  std::remove((home_ + "/run/" + vxo::ae::transport::SocketNameForSignature('vCon')).c_str());
  ASSERT_FALSE(ConsoleRuns());
  // Gone: the last state known answers.
  ASSERT_EQ(link.GetStateData(data, size), noErr);
  EXPECT_EQ(std::string(static_cast<const char*>(data), size_t(size)), fetched);
  link.ReleaseStateData(data);

  // Started again by the user: the link looks it up by its bundle
  // identifier and reaches it.
  pid_t second = StartConsole("console2.log");
  ASSERT_EQ(link.SetStateData(fetched.data(), long(fetched.size())), noErr);
  EXPECT_EQ(link.ConsoleProcess().lowLongOfPSN, UInt32(second));
  EXPECT_TRUE(WaitForLog(home_ + "/console2.log", kOpenedState));
  QuitConsole(second);
}

}  // namespace

namespace {

class LaunchServicesTest : public ::testing::Test {
 protected:
  LaunchServicesTest() : home_("dt-ls") { setenv("XDG_RUNTIME_DIR", home_.RuntimeFolder().c_str(), 1); }
  ~LaunchServicesTest() override { unsetenv("XDG_RUNTIME_DIR"); }
  vxo::test::FreshHome home_;
};

TEST_F(LaunchServicesTest, TheRegistryReadsOnlyWholeLinesOfAbsolutePaths) {
  const struct {
    const char* text;
    bool ok;
    size_t apps;
  } cases[] = {{"a.b\t/x.app\t/x.app/x\nc.d\t/y.app\t/bin/y\n", true, 2},
               {"a.b\t/x.app\t/x.app/x", true, 1},
               {"\n\n", true, 0},
               {"a.b\t/x.app\n", false, 0},
               {"a.b\tx.app\t/x\n", false, 0},
               {"a.b\t/x.app\t/x\tmore\n", false, 0},
               {"a\x01"
                "b\t/x.app\t/x\n",
                false, 0},
               {"\t/x.app\t/x\n", false, 0}};
  for (const auto& c : cases) {
    std::vector<vxo::launch::Application> apps;
    EXPECT_EQ(vxo::launch::ParseRegistry(c.text, std::strlen(c.text), &apps), c.ok) << c.text;
    EXPECT_EQ(apps.size(), c.apps) << c.text;
  }
}

TEST_F(LaunchServicesTest, OnlyARegisteredExecutableOfOursCountsOrIsLaunched) {
  char self[4096];
  const ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  ASSERT_GT(n, 0);
  self[n] = 0;
  ProcessSerialNumber psn{0, 0};
  EXPECT_FALSE(KDXIsAppRunning(CFSTR("com.example.tests"), psn));
  ASSERT_EQ(vxo::launch::RegisterApplication({"com.example.tests", home_.Path() + "/Tests.app", self}), noErr);
  ASSERT_TRUE(KDXIsAppRunning(CFSTR("com.example.tests"), psn));
  EXPECT_EQ(psn.lowLongOfPSN, UInt32(getpid()));
  EXPECT_FALSE(KDXIsAppRunning(CFSTR("com.example.Tests"), psn));  // exact, case and all
  EXPECT_EQ(psn.lowLongOfPSN, 0u);

  // A registered file that cannot run is no application: nothing starts.
  const std::string text = home_ / "notes.txt";
  vxo::test::WriteFile(text, "not a program");
  ASSERT_EQ(vxo::launch::RegisterApplication({"com.example.notes", home_ / "Notes.app", text}), noErr);
  CFURLRef url = nullptr;
  EXPECT_EQ(LSFindApplicationForInfo(kLSUnknownCreator, CFSTR("com.example.notes"), nullptr, nullptr, &url),
            kLSApplicationNotFoundErr);
  EXPECT_EQ(url, nullptr);
  const int launches = vxo::launch::LaunchCount();
  EXPECT_FALSE(KDXLaunchApp(CFSTR("com.example.notes"), psn, nullptr));
  EXPECT_EQ(vxo::launch::LaunchCount(), launches);
  EXPECT_EQ(vxo::launch::RegisterApplication({"bad id\n", "/x", "/y"}), paramErr);
  EXPECT_EQ(vxo::launch::RegisteredApplications().size(), 2u);
}

TEST_F(LaunchServicesTest, AnEventToAnEndedProcessFailsAtOnce) {
  pid_t child = fork();
  if (child == 0) _exit(0);
  waitpid(child, nullptr, 0);
  const ProcessSerialNumber psn{0, UInt32(child)};
  AEAddressDesc target;
  ASSERT_EQ(AECreateDesc(typeProcessSerialNumber, &psn, sizeof psn, &target), noErr);
  AppleEvent event;
  ASSERT_EQ(AECreateAppleEvent('DTSK', 'SWTP', &target, kAutoGenerateReturnID, kAnyTransactionID, &event), noErr);
  AEDisposeDesc(&target);
  // Even without a time-out the answer comes: nobody is left to wait for.
  EXPECT_EQ(AESend(&event, nullptr, kAENoReply, kAENormalPriority, kNoTimeOut, nullptr, nullptr), procNotFound);
  AEDisposeDesc(&event);
}

}  // namespace
