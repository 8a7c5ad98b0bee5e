// An Apple event's round trip through the listener while other peers hold
// connections open: 40 idle peers and one that sent half a frame prefix
// and stalls. Target: the honest event is answered within 2 ms of the
// baseline, the same round trip with no other peer (measured in the same
// run): no peer holds the listener up, however long it stalls.
// Run by hand: build/bin/bench_ae_listener
#include <benchmark/benchmark.h>
#include <stdlib.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "platform/carbon/AETransport.h"
#include "platform/carbon/AppleEvents.h"
#include "platform/carbon/Events.h"

namespace {

constexpr OSType kSignature = 'bnAE';
std::string gRuntime;

OSErr Echo(const AppleEvent*, AppleEvent*, long) { return noErr; }

vxo::ae::wire::Message EchoEvent() {
  using namespace vxo::ae::wire;
  auto code = [](UInt32 c) {
    Node node;
    node.type = typeType;
    node.bytes.assign(reinterpret_cast<const UInt8*>(&c), reinterpret_cast<const UInt8*>(&c) + 4);
    return node;
  };
  Message m;
  m.wantsReply = true;
  m.event.type = typeAppleEvent;
  m.event.attrs.push_back(Item{keyEventClassAttr, code('bnch'), false});
  m.event.attrs.push_back(Item{keyEventIDAttr, code('echo'), false});
  return m;
}

int Connect() {
  sockaddr_un addr{};
  addr.sun_family = AF_UNIX;
  const std::string path = gRuntime + "/" + vxo::ae::transport::SocketNameForSignature(kSignature);
  std::strncpy(addr.sun_path, path.c_str(), sizeof addr.sun_path - 1);
  int fd = socket(AF_UNIX, SOCK_STREAM, 0);
  if (fd >= 0 && connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
    close(fd);
    return -1;
  }
  return fd;
}

// One event sent from another thread, served by this one's event loop
// (polling, so that the sleep of a wait does not count).
void RoundTrip(benchmark::State& state) {
  std::atomic<bool> done{false};
  OSErr err = noErr;
  std::thread sender([&] {
    vxo::ae::wire::Message reply;
    err = vxo::ae::transport::SendMessage(vxo::ae::transport::SocketNameForSignature(kSignature), EchoEvent(),
                                          10ull * 1000000000ull, &reply);
    done = true;
  });
  while (!done) {
    EventRecord e;
    if (WaitNextEvent(everyEvent, &e, 0, nullptr) && e.what == kHighLevelEvent) AEProcessAppleEvent(&e);
  }
  sender.join();
  if (err != noErr) state.SkipWithError("the event was not answered");
}

void BM_EventRoundTrip(benchmark::State& state) {
  const int idle = int(state.range(0));
  std::vector<int> peers;
  for (int i = 0; i < idle; ++i) peers.push_back(Connect());
  if (idle > 0) {
    const int slow = Connect();
    const UInt8 half[2] = {0, 0};
    if (slow >= 0) send(slow, half, 2, 0);
    peers.push_back(slow);
  }
  for (auto _ : state) RoundTrip(state);
  for (int fd : peers)
    if (fd >= 0) close(fd);
  state.counters["other_peers"] = double(peers.size());
}
BENCHMARK(BM_EventRoundTrip)->Arg(0)->Arg(40)->Unit(benchmark::kMicrosecond)->UseRealTime();

}  // namespace

int main(int argc, char** argv) {
  char templ[] = "/tmp/vxo-ae-bench-XXXXXX";
  gRuntime = mkdtemp(templ);
  setenv("XDG_RUNTIME_DIR", gRuntime.c_str(), 1);
  AEInstallEventHandler('bnch', 'echo', Echo, 0, false);
  if (vxo::ae::ListenAs(kSignature) != noErr) {
    std::fprintf(stderr, "cannot listen\n");
    return 1;
  }
  std::printf("target: with 40 idle peers and a stalled one, a round trip within 2 ms of the baseline "
              "(no other peer)\n");
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  vxo::ae::StopListening();
  std::error_code ignored;
  std::filesystem::remove_all(gRuntime, ignored);
  return 0;
}
