// The network remote on loopback, reached by a Python remote written from
// the packet tables alone (remote_client.py): transport and monitor
// commands, the status it sends back, its peers, its sockets, its Bonjour
// publication through a recording publisher, and the packets it must drop.
#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "SurfaceTestSupport.h"
#include "console/VXORemoteServer.h"
#include "control/QVNetworkServer.h"
#include "control/VXOGlobalTransport.h"
#include "control/VXOGlobalTransportImpl.h"
#include "control/VXOServerController.h"
#include "framework/KDXString.h"
#include "framework/TWind.h"
#include "framework/TWindManager.h"
#include "monitor/VXOMonitorController.h"
#include "monitor/VXOMonitorControllerWindow.h"
#include "platform/cf/CFRunLoop.h"
#include "platform/cocoa/NSLog.h"
#include "platform/cocoa/NSNetService.h"

namespace {

using Lines = std::vector<std::string>;

// Lets the run loop take what has arrived (the sockets' watchers run in
// real time, so a little real time passes on each turn).
void Turn() {
  CFRunLoopRunInMode(kCFRunLoopDefaultMode, 0.005, true);
  poll(nullptr, 0, 2);
}

template <class Done>
bool RunUntil(Done done) {
  for (vxo::test::Patience p; p.Left();) {
    if (done()) return true;
    Turn();
  }
  return done();
}

// The Python remote, one command a line; the run loop is served while it
// works, so that the console answers.
class Remote {
 public:
  Remote() {
    int in[2], out[2];
    EXPECT_EQ(pipe2(in, O_CLOEXEC), 0);
    EXPECT_EQ(pipe2(out, O_CLOEXEC), 0);
    const std::string script = vxo::test::SourceRoot() + "/src/control/tests/remote_client.py";
    fPid = fork();
    if (fPid == 0) {
      dup2(in[0], 0);
      dup2(out[1], 1);
      execl("/usr/bin/python3", "python3", script.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
    close(in[0]);
    close(out[1]);
    fIn = in[1];
    fOut = out[0];
  }
  ~Remote() {
    close(fIn);
    close(fOut);
    int status = 0;
    waitpid(fPid, &status, 0);
  }
  Remote(const Remote&) = delete;
  Remote& operator=(const Remote&) = delete;

  std::string Ask(const std::string& line) {
    const std::string text = line + "\n";
    EXPECT_EQ(write(fIn, text.data(), text.size()), ssize_t(text.size()));
    for (vxo::test::Patience p; p.Left();) {
      const size_t end = fBuffer.find('\n');
      if (end != std::string::npos) {
        std::string answer = fBuffer.substr(0, end);
        fBuffer.erase(0, end + 1);
        return answer;
      }
      pollfd fd{fOut, POLLIN, 0};
      if (poll(&fd, 1, 2) > 0) {
        char chunk[512];
        const ssize_t n = read(fOut, chunk, sizeof chunk);
        if (n <= 0) return "error the remote ended";
        fBuffer.append(chunk, size_t(n));
      }
      CFRunLoopRunInMode(kCFRunLoopDefaultMode, 0.005, true);
    }
    return "error no answer";
  }
  // The remote socket's own port.
  int Open(const std::string& name, int family, int port) {
    const std::string answer = Ask("open " + name + " " + std::to_string(family) + " " + std::to_string(port));
    EXPECT_EQ(answer.rfind("ok ", 0), 0u) << answer;
    return answer.rfind("ok ", 0) == 0 ? std::stoi(answer.substr(3)) : 0;
  }
  void Send(const std::string& name, const std::string& what) { EXPECT_EQ(Ask("send " + name + " " + what), "ok"); }
  // What the console sent this socket, up to a line of "none".
  std::string Next(const std::string& name, double seconds = 10) {
    return Ask("recv " + name + " " + std::to_string(seconds));
  }
  // Everything that is waiting (a short look).
  Lines Waiting(const std::string& name) {
    Lines got;
    for (std::string s; (s = Next(name, 0.3)) != "none";) got.push_back(s);
    return got;
  }

 private:
  pid_t fPid = -1;
  int fIn = -1, fOut = -1;
  std::string fBuffer;
};

// Records what would be published; answers as told.
class Publisher : public vxo::cocoa::NetServicePublisher {
 public:
  void Publish(NSNetService* service) override {
    calls.push_back("publish " + service->domain() + " " + service->type() + " [" + service->name() + "] " +
                    std::to_string(service->port()));
    if (fail)
      service->ReportNotPublished(NSNetServicesCollisionError);
    else
      service->ReportPublished("host");
  }
  void Stop(NSNetService*) override { calls.push_back("stop"); }
  Lines calls;
  bool fail = false;
};

// A monitor window as the switcher finds it, recording what it is asked.
// The switcher keeps the windows it found, so they live to the end of the
// program.
class MonitorWindow : public TWind, public VXOMonitorControllerWindow {
 public:
  explicit MonitorWindow(UInt32 kind) : fKind(kind) {
    Rect bounds = {40, 40, 140, 240};
    Str255 title = {1, 'M'};
    NewWindow(bounds, 0, 1, 1, title, zoomDocProc, kKDXInFront);
  }
  UInt32 GetWindowType() override { return fKind; }
  bool IsWindowType(UInt32 type) override { return type == fKind; }
  void SetLevelControlValue(double, int) override {}
  void ConfigurationUpdated() override {}
  void SetDim(bool on) override {
    if (gCurrentTargetMC != nullptr) gCurrentTargetMC->SetMonitorDimState(on);
  }
  void SelectNthInput(long n) override { calls.push_back("source " + std::to_string(n)); }
  void SelectNthMonitorOutput(long n) override { calls.push_back("output " + std::to_string(n)); }
  Lines calls;

 private:
  UInt32 fKind;
};

MonitorWindow& FullMonitorWindow() {
  static auto* window = new MonitorWindow(kVXOMonitorControllerWindowKind);
  return *window;
}

class RemoteTest : public surfacetest::SurfaceTest {
 protected:
  static void SetUpTestSuite() { setenv("VXO_DISPLAY", "headless", 1); }
  void SetUp() override {
    SurfaceTest::SetUp();
    vxo::cocoa::SetNetServicePublisher(&publisher);
    transport = std::make_unique<VXOGlobalTransportImpl>();
    SetGlobalTransportForTesting(transport.get());
    monitor.AddNewInputPath(KDXString("DAW"), kVXOPathStereo);
    monitor.AddNewInputPath(KDXString("Mic"), kVXOPathStereo);
    monitor.AddNewOutputPath(KDXString("Main"), kVXOPathStereo, 1);
    gCurrentTargetMC = &monitor;
    FullMonitorWindow().calls.clear();
    vxo::cocoa::ForgetLoggedLines();
  }
  void TearDown() override {
    VXOShutDownServer();
    gCurrentTargetMC = nullptr;
    SetGlobalTransportForTesting(nullptr);
    transport.reset();
    vxo::cocoa::SetNetServicePublisher(nullptr);
    SurfaceTest::TearDown();
  }
  // Starts the remote; its port.
  int Launch() {
    EXPECT_TRUE(VXOLaunchServer());
    return VXOQueryServerController() != nullptr ? VXOQueryServerController()->server().port() : 0;
  }
  QVNetworkServer& Server() { return VXOQueryServerController()->server(); }
  // Waits until the server has heard from n peers.
  bool Heard(size_t n) {
    return RunUntil([&] { return Server().connections().size() >= n; });
  }
  // Whether a peer of that port is in the set.
  bool HasPeer(int port) {
    for (const auto& c : Server().connections()) {
      const auto* a = static_cast<const sockaddr_in*>(c->address().bytes());
      if (c->address().length() >= sizeof(sockaddr_in) && ntohs(a->sin_port) == port) return true;
    }
    return false;
  }
  static bool Logged(const std::string& line) {
    for (const std::string& l : vxo::cocoa::LoggedLines())
      if (l.find(line) != std::string::npos) return true;
    return false;
  }

  Publisher publisher;
  std::unique_ptr<VXOGlobalTransportImpl> transport;
  VXOMonitorController monitor{nullptr};
};

}  // namespace

TEST_F(RemoteTest, TransportCommandsOverBothFamiliesAndTheStatusComesBack) {
  const int port = Launch();
  ASSERT_NE(port, 0);
  Remote remote;
  remote.Open("v4", 4, port);
  remote.Open("v6", 6, port);

  remote.Send("v4", "play");
  ASSERT_TRUE(RunUntil([&] { return transport->QueryIsPlaying(); }));
  EXPECT_EQ(remote.Next("v4"), "play 1");
  remote.Send("v6", "pause");  // accepted, changes nothing
  ASSERT_TRUE(Heard(2));
  EXPECT_TRUE(transport->QueryIsPlaying());
  EXPECT_EQ(remote.Waiting("v6"), Lines{});
  remote.Send("v6", "play");  // toggles
  ASSERT_TRUE(RunUntil([&] { return !transport->QueryIsPlaying(); }));
  EXPECT_EQ(remote.Next("v6"), "stop 1");
  EXPECT_EQ(remote.Next("v4"), "stop 1");
  remote.Send("v4", "record");
  ASSERT_TRUE(RunUntil([&] { return transport->QueryIsRecording(); }));
  EXPECT_EQ(remote.Next("v6"), "record 1");
  remote.Send("v6", "stop");
  ASSERT_TRUE(RunUntil([&] { return transport->QueryIsStopped(); }));
  EXPECT_EQ(remote.Waiting("v4"), (Lines{"record 1", "stop 1"}));
}

TEST_F(RemoteTest, MonitorCommandsMoveTheTargetedController) {
  FullMonitorWindow();  // the switcher picks sources and outputs through it
  Remote remote;
  remote.Open("r", 4, Launch());

  remote.Send("r", "volume -10");
  ASSERT_TRUE(RunUntil([&] { return monitor.QueryGlobalVolume() == -10.0; }));
  remote.Send("r", "mute 2");  // byte 15 not zero: on
  ASSERT_TRUE(RunUntil([&] { return monitor.QueryMonitorMute(); }));
  remote.Send("r", "mute 0");
  ASSERT_TRUE(RunUntil([&] { return !monitor.QueryMonitorMute(); }));
  remote.Send("r", "dim 1");
  ASSERT_TRUE(RunUntil([&] { return monitor.QueryMonitorDimState(); }));
  remote.Send("r", "volume 100");  // clamped to the knob's top
  ASSERT_TRUE(RunUntil([&] { return monitor.QueryGlobalVolume() == 30.0; }));
  remote.Send("r", "source 1");
  remote.Send("r", "output 0");
  ASSERT_TRUE(RunUntil([&] { return FullMonitorWindow().calls.size() >= 2; }));
  EXPECT_EQ(FullMonitorWindow().calls, (Lines{"source 1", "output 0"}));

  // The controller's state goes to the remote as it changes.
  VXOServerSendMonitorVolume(-10.0);
  VXOServerSendMonitorMute(true);
  VXOServerSendMonitorDim(false);
  VXOServerSendMonitorInputSource(1);
  VXOServerSendMonitorOutputDestination(0);
  EXPECT_EQ(remote.Waiting("r"), (Lines{"volume -10.0", "mute 1", "dim 0", "source 1", "output 0"}));
}

// Each bad packet from a remote of its own: it becomes a peer, and nothing
// changes or is answered.
TEST_F(RemoteTest, PacketsItCannotUseChangeNothingAndAnswerNothing) {
  FullMonitorWindow();
  monitor.SetGlobalVolume(-20.0);
  const int port = Launch();
  struct Case {
    const char* what;
    const char* logged;  // null: dropped without a line
  };
  const Case cases[] = {
      {"raw 0000000200000000000000", "Got Short packet of Length 11"},
      {"raw 000000070000000000000000", "Got Unknown Packet of Length 12"},
      {"raw 000000030000000200000000", nullptr},      // monitor packet without its value
      {"raw 00000003000000020000000000", nullptr},    // 13 bytes
      {"raw 000000030000000200000000C12000", nullptr},  // 15 bytes
      {"raw 0000000300000002000000007fc00000", nullptr},  // volume NaN
      {"raw 0000000300000002000000007f800000", nullptr},  // volume +infinity
      {"raw 000000030000000200000000ff800000", nullptr},  // volume -infinity
      {"source 2", nullptr},
      {"source -1", nullptr},
      {"output 1", nullptr},
      {"raw 0000000300000009000000000000000100", nullptr},  // unknown monitor sub
      {"raw 000000020000000700000000", nullptr},            // unknown transport sub
      {"raw 000000010000000000000000", nullptr},            // status is the console's own
  };
  Remote remote;
  size_t peers = 0;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    vxo::clock::Advance(2'000'000'000);  // a fresh second for the log's limit
    const std::string name = "p" + std::to_string(peers);
    remote.Open(name, 4, port);
    remote.Send(name, c.what);
    ASSERT_TRUE(Heard(++peers));
    EXPECT_TRUE(transport->QueryIsStopped());
    EXPECT_EQ(monitor.QueryGlobalVolume(), -20.0);
    EXPECT_FALSE(monitor.QueryMonitorMute());
    EXPECT_EQ(FullMonitorWindow().calls, Lines{});
    EXPECT_EQ(remote.Waiting(name), Lines{});
    if (c.logged != nullptr) { EXPECT_TRUE(Logged(c.logged)); }
  }

  // A datagram over 2 KiB is dropped before anyone hears of it.
  remote.Open("big", 4, port);
  remote.Send("big", "raw 00000002 00000000 00000000" + std::string(2100 * 2, '0'));
  remote.Send("big", "raw 00");  // then a short one, which is heard
  ASSERT_TRUE(Heard(peers + 1));
  EXPECT_TRUE(transport->QueryIsStopped());
}

TEST_F(RemoteTest, PeersHearEveryStatusUntilTheirSendFails) {
  const int port = Launch();
  Remote remote;
  // With no peer, nothing is sent (and nothing fails).
  transport->Play();
  transport->Stop();
  VXOServerUpdateRunningTime(KDXString("00:00:01.000"));

  remote.Open("a", 4, port);
  remote.Open("b", 4, port);
  remote.Send("a", "raw 00");  // any first datagram, even a short one
  remote.Send("a", "raw 00");
  remote.Send("b", "pause");
  ASSERT_TRUE(Heard(2));
  EXPECT_EQ(Server().connections().size(), 2u);  // one peer per address and port

  VXOServerUpdateRunningTime(KDXString("00:01:02.345"));
  VXOServerUpdateRunningTime(KDXString("00:01:02.345"));  // the same text: not again
  VXOServerUpdateRemaingTime(KDXString("01:02:03"));
  VXOServerUpdateRemaingTime(KDXString("01:02:03"));
  transport->SetCurrentTime(62.5f);  // the transport's own time display
  for (const char* peer : {"a", "b"})
    EXPECT_EQ(remote.Waiting(peer), (Lines{"running 00:01:02.34", "remaining 01:02:03", "running 00:01:02.50"}));

  // The packets byte for byte, from a peer of the test's own.
  std::vector<std::string> sent;
  struct Recorder : QVNetworkSendProtocol {
    std::vector<std::string>* out;
    void sendPacket(const NSData& packet) override { out->push_back(packet.description()); }
  } recorder;
  recorder.out = &sent;
  VXOProtocolSender sender;
  sender.setTarget(&recorder);
  sender.sendTimeAvailableStatus(KDXString("01:02:03"));
  sender.sendRecordTimeStatus(KDXString("00:01:02.345"));
  sender.sendMonitorVolume(-10.0);
  EXPECT_EQ(sent, (Lines{"<00000001 00000004 00000000 30313a30 323a3033 00000000>",
                         "<00000001 00000005 00000000 30303a30 313a3032 2e333400>",
                         "<00000003 00000002 00000000 c1200000>"}));

  // A peer whose send fails is dropped: b's socket goes (a port nobody
  // holds answers with an error on the next send from the same socket).
  QVNetworkConnection* b = Server().connections()[1].get();
  CFSocketInvalidate(b->socket());  // its server socket, as a failing send sees it
  transport->Play();
  EXPECT_EQ(Server().connections().size(), 0u) << "both peers shared the IPv4 socket";
  EXPECT_TRUE(Logged("CFSocketSendData err=-1 - disconnecting"));
}

TEST_F(RemoteTest, ThePeerSetIsBoundedAndTheOldestGoes) {
  const int port = Launch();
  Remote remote;
  std::vector<int> ports;
  for (size_t i = 0; i < QVNetworkServer::kMaxPeers; ++i) {
    const std::string name = "p" + std::to_string(i);
    ports.push_back(remote.Open(name, 4, port));
    remote.Send(name, "pause");
    ASSERT_TRUE(RunUntil([&] { return HasPeer(ports.back()); }));
  }
  // p0 speaks again, so p1 is now the one heard from longest ago; one
  // socket keeps the order, so once the newcomer is in p0 has been heard.
  remote.Send("p0", "pause");
  const int newcomer = remote.Open("new", 4, port);
  remote.Send("new", "pause");
  ASSERT_TRUE(RunUntil([&] { return HasPeer(newcomer); }));
  EXPECT_EQ(Server().connections().size(), QVNetworkServer::kMaxPeers);
  EXPECT_TRUE(HasPeer(ports[0]));
  EXPECT_FALSE(HasPeer(ports[1]));
  transport->Play();
  EXPECT_EQ(remote.Next("new", 5), "play 1");
  EXPECT_EQ(remote.Next("p0", 5), "play 1");
  EXPECT_EQ(remote.Waiting("p1"), Lines{});
}

TEST_F(RemoteTest, SocketsBindOnePortOnLoopbackOrWhereTheSettingSays) {
  auto bound = [](CFSocketRef s) {
    sockaddr_storage a{};
    socklen_t n = sizeof a;
    getsockname(CFSocketGetNative(s), reinterpret_cast<sockaddr*>(&a), &n);
    char text[64] = "";
    int port = 0;
    if (a.ss_family == AF_INET) {
      auto* v4 = reinterpret_cast<sockaddr_in*>(&a);
      inet_ntop(AF_INET, &v4->sin_addr, text, sizeof text);
      port = ntohs(v4->sin_port);
    } else {
      auto* v6 = reinterpret_cast<sockaddr_in6*>(&a);
      inet_ntop(AF_INET6, &v6->sin6_addr, text, sizeof text);
      port = ntohs(v6->sin6_port);
    }
    int only = 0;
    socklen_t ol = sizeof only;
    if (a.ss_family == AF_INET6) getsockopt(CFSocketGetNative(s), IPPROTO_IPV6, IPV6_V6ONLY, &only, &ol);
    return std::string(text) + " " + std::to_string(port) + (only ? " v6only" : "");
  };
  struct Case {
    const char* setting;  // null: unset
    const char* v4;
    const char* v6;
  };
  const Case cases[] = {
      {nullptr, "127.0.0.1", "::1"},
      {"loopback", "127.0.0.1", "::1"},
      {"any", "0.0.0.0", "::"},
      {"127.0.0.1", "127.0.0.1", "::1"},
      {"::1", "127.0.0.1", "::1"},
      {"no such place", "127.0.0.1", "::1"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.setting != nullptr ? c.setting : "(unset)");
    std::string plist = "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict>";
    if (c.setting != nullptr) plist += std::string("<key>RemoteBindAddress</key><string>") + c.setting + "</string>";
    vxo::test::WriteFile(home->ConfigFolder() + "/UserDefaults.plist", plist + "</dict></plist>");
    const int port = Launch();
    ASSERT_NE(port, 0);
    EXPECT_EQ(bound(Server().ipv4Socket()), std::string(c.v4) + " " + std::to_string(port));
    EXPECT_EQ(bound(Server().ipv6Socket()), std::string(c.v6) + " " + std::to_string(port) + " v6only");
    if (std::string(c.v4) == "0.0.0.0") {
      // One IPv4 datagram is handled once, on the IPv4 socket only.
      Remote remote;
      remote.Open("r", 4, port);
      remote.Send("r", "play");
      ASSERT_TRUE(RunUntil([&] { return transport->QueryIsPlaying(); }));
      for (int i = 0; i < 20; ++i) Turn();
      EXPECT_TRUE(transport->QueryIsPlaying());
      EXPECT_EQ(Server().connections().size(), 1u);
      transport->Stop();
    }
    VXOShutDownServer();
  }
  EXPECT_TRUE(Logged("RemoteBindAddress is not"));
}

TEST_F(RemoteTest, StartStopAndBonjour) {
  EXPECT_EQ(QVNetworkServer::bonjourTypeFromIdentifier("VXOConsole", 17), "_VXOConsole._udp.");
  EXPECT_EQ(QVNetworkServer::bonjourTypeFromIdentifier("VXOConsole", 6), "_VXOConsole._tcp.");
  EXPECT_EQ(QVNetworkServer::bonjourTypeFromIdentifier("", 17), "");

  // The console's publication: type, "local", the computer's name, the port.
  const int port = Launch();
  EXPECT_EQ(publisher.calls, Lines{"publish local _VXOConsole._udp. [] " + std::to_string(port)});
  VXOShutDownServer();
  EXPECT_EQ(publisher.calls.back(), "stop");

  // A failed publication leaves the remote working.
  publisher.fail = true;
  Remote remote;
  remote.Open("r", 6, Launch());
  EXPECT_TRUE(Logged("The network remote is not advertised"));
  remote.Send("r", "play");
  ASSERT_TRUE(RunUntil([&] { return transport->QueryIsPlaying(); }));
  VXOShutDownServer();

  // Other protocols bind nothing; a port in use is error 1; stop twice
  // releases each socket once.
  QVNetworkServer server;
  NSError error = NSError::errorWithDomain("", 0);
  EXPECT_FALSE(server.startServerWithProtocol(6, 0, &error));
  EXPECT_EQ(error.description(), "Error Domain=QVNetworkServerErrorDomain Code=3");
  EXPECT_EQ(server.ipv4Socket(), nullptr);
  ASSERT_TRUE(server.startServerWithProtocol(17, 0, &error));
  EXPECT_FALSE(server.enableBonjourWithDomain("", "", ""));
  CFSocketRef v4 = server.ipv4Socket();
  CFRetain(v4);
  EXPECT_TRUE(server.stop());
  EXPECT_TRUE(server.stop());
  EXPECT_FALSE(CFSocketIsValid(v4));
  EXPECT_EQ(CFGetRetainCount(v4), 1);
  CFRelease(v4);
  EXPECT_NE(server.description().find("| port "), std::string::npos);

  // A start that fails (an address that is not this machine's) leaves the
  // console without the remote, and nothing bound.
  vxo::test::WriteFile(home->ConfigFolder() + "/UserDefaults.plist",
                       "<?xml version=\"1.0\"?><plist version=\"1.0\"><dict><key>RemoteBindAddress</key>"
                       "<string>192.0.2.1</string></dict></plist>");
  EXPECT_FALSE(VXOLaunchServer());
  EXPECT_TRUE(Logged("Failed creating server: Error Domain=QVNetworkServerErrorDomain Code=1"));
  EXPECT_EQ(VXOQueryServerController(), nullptr);
  vxo::test::WriteFile(home->ConfigFolder() + "/UserDefaults.plist", "");
  EXPECT_FALSE(VXOLaunchServer()) << "not tried again";
  VXOServerSendMonitorMute(true);  // nothing to send through: nothing happens
}

TEST(RemotePeer, EqualityAndHash) {
  sockaddr_in a{};
  a.sin_family = AF_INET;
  a.sin_port = htons(4000);
  a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
  sockaddr_in b = a;
  b.sin_port = htons(4001);
  auto pa = QVNetworkConnection::connectionWithAddress(NSData::dataWithBytes(&a, sizeof a));
  auto pa2 = QVNetworkConnection::connectionWithAddress(NSData::dataWithBytes(&a, sizeof a));
  auto pb = QVNetworkConnection::connectionWithAddress(NSData::dataWithBytes(&b, sizeof b));
  auto pp = QVNetworkConnection::connectionWithAddress(NSData::dataWithBytes(&a, sizeof a), uint16_t(9));
  EXPECT_TRUE(pa->isEqual(*pa2));
  EXPECT_FALSE(pa->isEqual(*pb));
  EXPECT_FALSE(pa->isEqual(*pp));
  EXPECT_EQ(pa->hash(), pa2->hash());
  // The wrapping sum of whole native words; a tail under four bytes counts not.
  const UInt8 bytes[] = {0xff, 0xff, 0xff, 0xff, 2, 0, 0, 0, 9, 9};
  auto odd = QVNetworkConnection::connectionWithAddress(NSData::dataWithBytes(bytes, sizeof bytes));
  uint32_t w0, w1;
  std::memcpy(&w0, bytes, 4);
  std::memcpy(&w1, bytes + 4, 4);
  EXPECT_EQ(odd->hash(), uint32_t(w0 + w1));
}
