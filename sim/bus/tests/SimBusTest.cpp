#include "sim/bus/SimBus.h"

#include <gtest/gtest.h>

#include <cstring>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <thread>

#include "platform/core/ByteOrder.h"
#include "platform/core/Clock.h"
#include "sim/bus/ConfigROM.h"
#include "tests/support/VXOTestSupport.h"

namespace vxo::sim {
namespace {

// A plain node: 256 quadlets of memory at 0000:00000000 and nothing else.
class RamNode : public SimNode {
 public:
  RamNode(Guid guid, uint32_t traceID, uint32_t maxPacket = 2048)
      : fGuid(guid), fTraceID(traceID), fMaxPacket(maxPacket) {}
  Guid NodeGuid() const override { return fGuid; }
  uint32_t TraceID() const override { return fTraceID; }
  uint32_t MaxPacketSize() const override { return fMaxPacket; }
  std::vector<uint32_t> ConfigROM() const override {
    ConfigROMInfo info;
    info.guid = fGuid;
    info.vendorID = 0x123456;
    info.maxPayloadBytes = fMaxPacket;
    info.units = {{0x123456, 2}};
    return BuildConfigROM(info);
  }
  BusResult HandleRead(BusAddress a, uint32_t* words, uint32_t count, bool) override {
    if (!InRange(a, count)) return kBusResponseAddressError;
    std::lock_guard<std::mutex> lock(fMutex);
    for (uint32_t i = 0; i < count; ++i) words[i] = fMemory[a.lo / 4 + i];
    ++fReads;
    return kBusSuccess;
  }
  BusResult HandleWrite(BusAddress a, const uint32_t* words, uint32_t count, bool) override {
    if (!InRange(a, count)) return kBusResponseAddressError;
    std::lock_guard<std::mutex> lock(fMutex);
    for (uint32_t i = 0; i < count; ++i) fMemory[a.lo / 4 + i] = words[i];
    ++fWrites;
    return kBusSuccess;
  }
  uint32_t Word(uint32_t i) {
    std::lock_guard<std::mutex> lock(fMutex);
    return fMemory[i];
  }
  int Reads() {
    std::lock_guard<std::mutex> lock(fMutex);
    return fReads;
  }
  int Writes() {
    std::lock_guard<std::mutex> lock(fMutex);
    return fWrites;
  }

 private:
  static bool InRange(BusAddress a, uint32_t count) {
    return a.hi == 0 && a.lo % 4 == 0 && a.lo / 4 + count <= 256;
  }
  Guid fGuid;
  uint32_t fTraceID;
  uint32_t fMaxPacket;
  std::mutex fMutex;
  uint32_t fMemory[256] = {};
  int fReads = 0;
  int fWrites = 0;
};

// Collects events from any thread.
class Recorder {
 public:
  explicit Recorder(Bus& bus) : fBus(bus) {
    fID = bus.AddListener([this](const BusEvent& e) {
      std::lock_guard<std::mutex> lock(fMutex);
      fEvents.push_back(e);
      fCV.notify_all();
    });
  }
  ~Recorder() { fBus.RemoveListener(fID); }
  std::vector<BusEvent> Events() {
    std::lock_guard<std::mutex> lock(fMutex);
    return fEvents;
  }
  // Waits (real time) for at least n events; for events the timer thread delivers.
  bool WaitFor(size_t n) {
    std::unique_lock<std::mutex> lock(fMutex);
    return fCV.wait_for(lock, vxo::test::kPatience, [&] { return fEvents.size() >= n; });
  }

 private:
  Bus& fBus;
  BusListenerID fID;
  std::mutex fMutex;
  std::condition_variable fCV;
  std::vector<BusEvent> fEvents;
};

std::string TempPath(const char* name) {
  std::string path = vxo::test::TestTempRoot() + "/" + name;
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::filesystem::remove(path);
  return path;
}

bool IsHex(const std::string& s, size_t n) {
  return s.size() == n && s.find_first_not_of("0123456789abcdef") == std::string::npos;
}

// OP UID HI:LO N WORDS... [ERR=0x........], with N words unless the line ends in an error.
bool IsWholeTraceLine(const std::string& line) {
  std::istringstream in(line);
  std::string op, uid, address, count;
  if (!(in >> op >> uid >> address >> count)) return false;
  if (op != "RQ" && op != "WQ" && op != "RB" && op != "WB") return false;
  if (!IsHex(uid, 8) || address.size() != 13 || address[4] != ':') return false;
  if (!IsHex(address.substr(0, 4), 4) || !IsHex(address.substr(5), 8)) return false;
  if (count.empty() || count.find_first_not_of("0123456789") != std::string::npos) return false;
  size_t words = 0;
  bool error = false;
  for (std::string field; in >> field;) {
    if (error) return false;
    if (field.rfind("ERR=0x", 0) == 0) {
      if (!IsHex(field.substr(6), 8)) return false;
      error = true;
    } else if (IsHex(field, 8)) {
      ++words;
    } else {
      return false;
    }
  }
  return words == std::stoul(count) || (error && words == 0);
}

std::vector<std::string> Lines(const std::string& path) {
  std::ifstream in(path);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

constexpr Guid kGuidA = 0x1111111100000001ull;
constexpr Guid kGuidB = 0x2222222200000002ull;

class SimBusTest : public ::testing::Test {
 protected:
  void SetUp() override {
    clock::UseVirtualClock(true);
    fA = std::make_shared<RamNode>(kGuidA, 0x0A000001);
    fB = std::make_shared<RamNode>(kGuidB, 0x0B000002, 8);
    ASSERT_TRUE(fBus.Attach(fA));
    ASSERT_TRUE(fBus.Attach(fB));
  }
  void TearDown() override { clock::UseVirtualClock(false); }

  SimBus fBus;
  std::shared_ptr<RamNode> fA, fB;
};

TEST_F(SimBusTest, ConfigROMIsReadableAtTheCSRAddresses) {
  std::vector<uint32_t> rom;
  ASSERT_EQ(fBus.CopyConfigROM(kGuidA, &rom), kBusSuccess);
  EXPECT_EQ(rom, fA->ConfigROM());
  for (uint32_t i = 0; i < rom.size(); ++i) {
    uint32_t q = 0;
    ASSERT_EQ(fBus.ReadQuadlet(kGuidA, {kCSRHigh, kCSRConfigROMBase + 4 * i}, &q), kBusSuccess);
    EXPECT_EQ(q, rom[i]) << i;
  }
  std::vector<uint8_t> bytes(rom.size() * 4);
  ASSERT_EQ(fBus.ReadBlock(kGuidA, {kCSRHigh, kCSRConfigROMBase}, bytes.data(), bytes.size()), kBusSuccess);
  EXPECT_EQ(LoadBE32(&bytes[12]), uint32_t(kGuidA >> 32));
  ConfigROMInfo info;
  ASSERT_TRUE(ParseConfigROM(rom.data(), rom.size(), &info));
  EXPECT_EQ(info.guid, kGuidA);

  uint32_t q = 0;
  EXPECT_EQ(fBus.ReadQuadlet(kGuidA, {kCSRHigh, kCSRConfigROMBase + 4 * uint32_t(rom.size())}, &q),
            kBusResponseAddressError);
  EXPECT_EQ(fBus.WriteQuadlet(kGuidA, {kCSRHigh, kCSRConfigROMBase}, 0), kBusResponseAddressError);
  EXPECT_EQ(fA->Reads() + fA->Writes(), 0);  // the bus answered all of it
}

TEST_F(SimBusTest, BlocksTravelBigEndianInPacketsOfTheMaximumSize) {
  const uint8_t out[12] = {0x01, 0x02, 0x03, 0x04, 0xA0, 0xB0, 0xC0, 0xD0, 0, 0, 0, 0xFF};
  ASSERT_EQ(fBus.WriteBlock(kGuidA, {0, 0x10}, out, sizeof out), kBusSuccess);
  EXPECT_EQ(fA->Word(4), 0x01020304u);
  EXPECT_EQ(fA->Word(5), 0xA0B0C0D0u);
  EXPECT_EQ(fA->Word(6), 0x000000FFu);
  uint32_t q = 0;
  ASSERT_EQ(fBus.ReadQuadlet(kGuidA, {0, 0x14}, &q), kBusSuccess);
  EXPECT_EQ(q, 0xA0B0C0D0u);
  uint8_t in[12] = {};
  ASSERT_EQ(fBus.ReadBlock(kGuidA, {0, 0x10}, in, sizeof in), kBusSuccess);
  EXPECT_EQ(0, memcmp(in, out, sizeof in));
  EXPECT_EQ(fA->Writes(), 1);  // one packet under 2048 bytes

  // Node B takes 8 bytes a packet; a caller's maximum can lower that further.
  ASSERT_EQ(fBus.WriteBlock(kGuidB, {0, 0}, out, sizeof out), kBusSuccess);
  EXPECT_EQ(fB->Writes(), 2);
  ASSERT_EQ(fBus.WriteBlock(kGuidA, {0, 0}, out, sizeof out, 4), kBusSuccess);
  EXPECT_EQ(fA->Writes(), 4);
  EXPECT_EQ(fBus.MaxPacketSize(kGuidB), 8u);

  EXPECT_EQ(fBus.ReadBlock(kGuidA, {0, 0}, in, 6), kBusBadArgument);
  EXPECT_EQ(fBus.ReadBlock(kGuidA, {0, 0}, in, 0), kBusBadArgument);
  EXPECT_EQ(fBus.WriteBlock(kGuidA, {0, 0}, out, 12, 6), kBusBadArgument);
}

TEST_F(SimBusTest, AFailedPacketEndsTheTransferAndLeavesZeros) {
  uint8_t in[16];
  memset(in, 0xEE, sizeof in);
  // Node B: packets of 8 bytes at quads 254-255 succeed, the next runs off its memory.
  EXPECT_EQ(fBus.ReadBlock(kGuidB, {0, 254 * 4}, in, sizeof in), kBusResponseAddressError);
  for (uint8_t b : in) EXPECT_EQ(b, 0);
}

TEST_F(SimBusTest, GenerationsAndEventsFollowArrivalDepartureAndReset) {
  Recorder events(fBus);
  uint32_t g = fBus.Generation();
  EXPECT_EQ(g, 3u);  // 1, then two arrivals
  EXPECT_EQ(fBus.Nodes(), (std::vector<Guid>{kGuidA, kGuidB}));

  ASSERT_TRUE(fBus.SetPresent(kGuidA, false));
  EXPECT_FALSE(fBus.IsPresent(kGuidA));
  EXPECT_TRUE(fBus.SetPresent(kGuidA, false));  // already gone: no new generation
  fBus.ResetBus();
  ASSERT_TRUE(fBus.SetPresent(kGuidA, true));
  EXPECT_EQ(fBus.Nodes(), (std::vector<Guid>{kGuidB, kGuidA}));  // arrival order
  auto seen = events.Events();
  ASSERT_EQ(seen.size(), 3u);
  EXPECT_EQ(seen[0].kind, BusEvent::kDeparted);
  EXPECT_EQ(seen[0].guid, kGuidA);
  EXPECT_EQ(seen[0].generation, g + 1);
  EXPECT_EQ(seen[1].kind, BusEvent::kReset);
  EXPECT_EQ(seen[1].generation, g + 2);
  EXPECT_EQ(seen[2].kind, BusEvent::kArrived);
  EXPECT_EQ(seen[2].generation, g + 3);
  EXPECT_EQ(fBus.Generation(), g + 3);

  fBus.Detach(kGuidB);
  EXPECT_EQ(events.Events().back().kind, BusEvent::kDeparted);
  EXPECT_FALSE(fBus.SetPresent(kGuidB, true));
}

TEST_F(SimBusTest, TransactionsFailTheWayAGoneOrStaleTargetFails) {
  uint32_t q = 0xFFFFFFFF;
  EXPECT_EQ(fBus.ReadQuadlet(0x99, {0, 0}, &q), kBusNoDevice);
  EXPECT_EQ(q, 0u);
  uint32_t g = fBus.Generation();
  EXPECT_EQ(fBus.ReadQuadlet(kGuidA, {0, 0}, &q, g), kBusSuccess);
  EXPECT_EQ(fBus.ReadQuadlet(kGuidA, {0, 0}, &q, g - 1), kBusReset);
  fBus.SetPresent(kGuidA, false);
  EXPECT_EQ(fBus.ReadQuadlet(kGuidA, {0, 0}, &q), kBusTimeout);
  EXPECT_EQ(fBus.WriteQuadlet(kGuidA, {0, 0}, 1), kBusTimeout);
  std::vector<uint32_t> rom;
  EXPECT_EQ(fBus.CopyConfigROM(kGuidA, &rom), kBusTimeout);
  EXPECT_EQ(fBus.MaxPacketSize(kGuidA), 0u);
  EXPECT_EQ(fA->Reads(), 1);
}

TEST_F(SimBusTest, InjectedErrorsHitTheChosenTransactionsOnly) {
  uint32_t q;
  // One-shot on reads: a write passes, the first read fails, the next works.
  fBus.InjectError(kGuidA, kBusTimeout, 1, InjectOn::kReads);
  EXPECT_EQ(fBus.WriteQuadlet(kGuidA, {0, 0}, 5), kBusSuccess);
  EXPECT_EQ(fBus.ReadQuadlet(kGuidA, {0, 0}, &q), kBusTimeout);
  EXPECT_EQ(fBus.ReadQuadlet(kGuidA, {0, 0}, &q), kBusSuccess);
  EXPECT_EQ(q, 5u);
  EXPECT_EQ(fA->Reads(), 1);  // the failed read never reached the node

  // Three transactions of either kind, counted per packet.
  fBus.InjectError(kGuidA, kBusReset, 3, InjectOn::kBoth);
  uint8_t block[8] = {};
  EXPECT_EQ(fBus.WriteBlock(kGuidA, {0, 0}, block, 8, 4), kBusReset);  // first packet fails
  EXPECT_EQ(fBus.ReadQuadlet(kGuidA, {0, 0}, &q), kBusReset);
  EXPECT_EQ(fBus.WriteQuadlet(kGuidA, {0, 0}, 6), kBusReset);
  EXPECT_EQ(fBus.WriteQuadlet(kGuidA, {0, 0}, 7), kBusSuccess);
  EXPECT_EQ(fA->Word(0), 7u);

  // Writes only, then cleared.
  fBus.InjectError(kGuidA, kBusResponseDataError, 10, InjectOn::kWrites);
  EXPECT_EQ(fBus.ReadQuadlet(kGuidA, {0, 0}, &q), kBusSuccess);
  EXPECT_EQ(fBus.WriteQuadlet(kGuidA, {0, 0}, 8), kBusResponseDataError);
  fBus.InjectError(kGuidA, kBusSuccess, 0, InjectOn::kBoth);
  EXPECT_EQ(fBus.WriteQuadlet(kGuidA, {0, 0}, 8), kBusSuccess);
  EXPECT_FALSE(fBus.InjectError(0x99, kBusTimeout, 1, InjectOn::kBoth));
}

TEST_F(SimBusTest, ScheduledChangesHappenOnTheVirtualClock) {
  Recorder events(fBus);
  uint64_t t0 = clock::Now();
  fBus.SchedulePresence(kGuidA, false, t0 + 100 * 1000000ull);
  fBus.SchedulePresence(kGuidA, true, t0 + 300 * 1000000ull);
  EXPECT_TRUE(fBus.IsPresent(kGuidA));
  clock::Advance(100 * 1000000ull);
  uint32_t q;
  EXPECT_EQ(fBus.ReadQuadlet(kGuidA, {0, 0}, &q), kBusTimeout);  // applied before the read
  clock::Advance(199 * 1000000ull);
  EXPECT_FALSE(fBus.IsPresent(kGuidA));
  // Nobody calls the bus: the timer thread brings the node back.
  clock::Advance(1000000ull);
  ASSERT_TRUE(events.WaitFor(2));
  EXPECT_EQ(events.Events()[1].kind, BusEvent::kArrived);
  EXPECT_TRUE(fBus.IsPresent(kGuidA));
}

TEST_F(SimBusTest, TraceLinesAreExact) {
  EXPECT_EQ(FormatTraceLine(TraceOp::kReadQuadlet, 0x08000001, {0, 0x34000}, nullptr, 1, kBusTimeout),
            "RQ 08000001 0000:00034000 1 ERR=0xe00002d6");
  std::string path = TempPath("sim_bus/trace.txt");
  ASSERT_TRUE(fBus.SetTracePath(path));
  uint32_t q;
  fBus.WriteQuadlet(kGuidA, {0, 0x20}, 0xDEADBEEF);
  fBus.ReadQuadlet(kGuidA, {0, 0x20}, &q);
  const uint8_t out[8] = {0xE0, 0x0A, 0xC4, 0xA2, 0, 0, 0, 9};
  fBus.WriteBlock(kGuidB, {0, 0x20}, out, 8);
  uint8_t in[16];
  fBus.ReadBlock(kGuidB, {0, 0x1C}, in, 16);  // two packets of 8 bytes
  fBus.ReadQuadlet(kGuidA, {0, 0x400}, &q);
  fBus.SetPresent(kGuidA, false);
  fBus.WriteQuadlet(kGuidA, {0, 0}, 1);
  ASSERT_TRUE(fBus.SetTracePath(""));
  fBus.WriteQuadlet(kGuidB, {0, 0}, 1);  // not traced
  EXPECT_EQ(Lines(path), (std::vector<std::string>{
                             "WQ 0a000001 0000:00000020 1 deadbeef",
                             "RQ 0a000001 0000:00000020 1 deadbeef",
                             "WB 0b000002 0000:00000020 2 e00ac4a2 00000009",
                             "RB 0b000002 0000:0000001c 2 00000000 e00ac4a2",
                             "RB 0b000002 0000:00000024 2 00000009 00000000",
                             "RQ 0a000001 0000:00000400 1 ERR=0xe0008017",
                             "WQ 0a000001 0000:00000000 1 00000001 ERR=0xe00002d6",
                         }));
}

TEST_F(SimBusTest, ARemovedListenerIsNotCalledAgain) {
  int calls = 0;
  BusListenerID id = fBus.AddListener([&](const BusEvent&) { ++calls; });
  // A listener that removes another in the same delivery stops it at once.
  BusListenerID remover = fBus.AddListener([&](const BusEvent&) { fBus.RemoveListener(id); });
  fBus.ResetBus();  // id runs first (lower ID), then is removed
  fBus.ResetBus();
  EXPECT_EQ(calls, 1);
  fBus.RemoveListener(remover);
}

// Many threads at once: transactions, presence changes and listeners that
// call back into the bus. Every trace line stays whole and every change is
// delivered exactly once, in generation order.
TEST_F(SimBusTest, ConcurrentUseStaysConsistent) {
  std::string path = TempPath("sim_bus/concurrent.txt");
  ASSERT_TRUE(fBus.SetTracePath(path));
  std::mutex seenMutex;
  std::vector<uint32_t> generations;
  BusListenerID id = fBus.AddListener([&](const BusEvent& e) {
    fBus.IsPresent(e.guid);  // listeners may call the bus
    std::lock_guard<std::mutex> lock(seenMutex);
    generations.push_back(e.generation);
  });
  std::vector<std::thread> workers;
  for (int t = 0; t < 4; ++t) {
    workers.emplace_back([&, t] {
      uint8_t block[64];
      for (int i = 0; i < 300; ++i) {
        uint32_t q;
        fBus.WriteQuadlet(kGuidA, {0, uint32_t(4 * t)}, uint32_t(i));
        fBus.ReadQuadlet(kGuidA, {0, uint32_t(4 * t)}, &q);
        fBus.ReadBlock(t % 2 ? kGuidA : kGuidB, {0, 0}, block, sizeof block);
      }
    });
  }
  std::thread plugger([&] {
    for (int i = 0; i < 100; ++i) {
      fBus.SetPresent(kGuidB, i % 2 != 0);
      if (i % 10 == 0) fBus.ResetBus();
    }
    fBus.SetPresent(kGuidB, true);
  });
  for (auto& w : workers) w.join();
  plugger.join();
  fBus.RemoveListener(id);
  fBus.SetTracePath("");

  uint32_t last = fBus.Generation();
  std::lock_guard<std::mutex> lock(seenMutex);
  ASSERT_EQ(generations.size(), 100u + 10u);  // 100 toggles (50 away, 50 back) and 10 resets
  for (size_t i = 1; i < generations.size(); ++i) EXPECT_EQ(generations[i], generations[i - 1] + 1);
  EXPECT_EQ(generations.back(), last);
  std::vector<std::string> lines = Lines(path);
  EXPECT_GE(lines.size(), 4u * 300u * 3u);
  for (const std::string& line : lines) ASSERT_TRUE(IsWholeTraceLine(line)) << line;
}

}  // namespace
}  // namespace vxo::sim

namespace vxo::sim {

// A catch-up that takes long (here a talker that moves the virtual clock
// on, as a busy machine's real clock moves): the cycle time read names no
// cycle whose packet has not been sent, as a driver takes every slot up
// to the time read as gone.
TEST(IsochBusTest, TheCycleTimeReadNamesNoCycleNotYetRun) {
  clock::UseVirtualClock(true);
  IsochBus isoch;
  std::atomic<uint64_t> lastSent{0};
  IsochEndpointID id = 0;
  ASSERT_EQ(isoch.SetTalker(
                5,
                [&](uint32_t, IsochPacketOut& out) {
                  lastSent = out.cycle;
                  clock::SleepFor(3 * kNanosPerCycle);  // three cycles pass while one is run
                  return uint32_t(0);
                },
                &id),
            0);
  isoch.CycleTime();  // the bus begins
  for (int i = 0; i < 20; i++) {
    clock::Advance(7 * kNanosPerCycle);
    const uint32_t t = isoch.CycleTime();
    const uint64_t named = (uint64_t(t >> 25) * kCyclesPerSecond + ((t >> 12) & 0x1FFF)) % (128 * kCyclesPerSecond);
    EXPECT_LE(named, lastSent.load() % (128 * kCyclesPerSecond)) << i;
  }
  isoch.RemoveEndpoint(id);
  clock::UseVirtualClock(false);
}


// Readers on several threads at once run the channels side by side: on
// every channel each cycle reaches its talker once and in order, its
// listeners get that cycle's packet, and a read returns only once every
// channel has run the cycle it names. A channel that comes into use hears
// from the next cycle, not the ones it sat idle through, and an endpoint
// removed from inside a cycle is not called again.
TEST(IsochBusTest, ReadersAtOnceRunEveryChannelInOrder) {
  clock::UseVirtualClock(true);
  constexpr uint32_t kChannels = 6;
  IsochBus isoch;
  isoch.CycleTime();  // the bus begins
  struct Seen {
    std::atomic<uint64_t> talked{0}, heard{0}, last{0};
    uint64_t first = 0;
    uint64_t outOfOrder = 0, wrongPayload = 0;
  };
  Seen seen[kChannels];
  std::vector<IsochEndpointID> ids;
  for (uint32_t c = 0; c < kChannels; c++) {
    IsochEndpointID id = 0;
    ASSERT_EQ(isoch.SetTalker(
                  c,
                  [&seen, c](uint32_t, IsochPacketOut& out) {
                    Seen& s = seen[c];
                    if (s.talked > 0 && out.cycle != s.last + 1) s.outOfOrder++;
                    if (s.talked == 0) s.first = out.cycle;
                    s.last = out.cycle;
                    s.talked++;
                    StoreBE32(out.data, uint32_t(out.cycle));
                    return 4u;
                  },
                  &id),
              0);
    ids.push_back(id);
    ids.push_back(isoch.AddListener(c, [&seen, c](uint32_t, uint32_t, const uint8_t* p, uint32_t n) {
      Seen& s = seen[c];
      if (n != 4 || LoadBE32(p) != uint32_t(s.last.load())) s.wrongPayload++;
      s.heard++;
    }));
  }
  const uint64_t begun = clock::Now() / kNanosPerCycle;
  std::atomic<uint64_t> behind{0};
  std::vector<std::thread> readers;
  for (int r = 0; r < 4; r++) {
    readers.emplace_back([&] {
      for (int i = 0; i < 200; i++) {
        if (i % 4 == 0) clock::Advance(3 * kNanosPerCycle);
        const uint32_t t = isoch.CycleTime();
        const uint64_t named = (uint64_t(t >> 25) * kCyclesPerSecond + ((t >> 12) & 0x1FFF)) % (128 * kCyclesPerSecond);
        constexpr uint64_t kRange = 128 * kCyclesPerSecond;
        for (auto& s : seen) {
          const uint64_t ahead = (named + kRange - s.last.load() % kRange) % kRange;  // named past the last run
          if (s.talked.load() == 0 || (ahead != 0 && ahead < kRange / 2)) behind++;
        }
      }
    });
  }
  for (auto& r : readers) r.join();
  const uint64_t now = clock::Now() / kNanosPerCycle;
  isoch.CycleTime();
  EXPECT_EQ(behind.load(), 0u);
  for (uint32_t c = 0; c < kChannels; c++) {
    EXPECT_EQ(seen[c].first, begun + 1) << c;
    EXPECT_EQ(seen[c].last.load(), now) << c;
    EXPECT_EQ(seen[c].talked.load(), now - begun) << c;
    EXPECT_EQ(seen[c].heard.load(), now - begun) << c;
    EXPECT_EQ(seen[c].outOfOrder, 0u) << c;
    EXPECT_EQ(seen[c].wrongPayload, 0u) << c;
  }
  EXPECT_EQ(isoch.CyclesRun(), now - begun);

  // An idle channel taken into use hears from the first cycle not run
  // yet, not the ones the others ran meanwhile; a listener that removes
  // itself hears one packet.
  clock::Advance(50 * kNanosPerCycle);
  isoch.CycleTime();
  std::vector<uint64_t> late;
  IsochEndpointID lateTalker = 0, once = 0;
  ASSERT_EQ(isoch.SetTalker(
                20,
                [&](uint32_t, IsochPacketOut& out) {
                  late.push_back(out.cycle);
                  return 4u;
                },
                &lateTalker),
            0);
  int onceCalls = 0;
  once = isoch.AddListener(20, [&](uint32_t, uint32_t, const uint8_t*, uint32_t) {
    onceCalls++;
    isoch.RemoveEndpoint(once);
  });
  const uint64_t added = clock::Now() / kNanosPerCycle;
  clock::Advance(5 * kNanosPerCycle);
  isoch.CycleTime();
  ASSERT_FALSE(late.empty());
  EXPECT_EQ(late.front(), added + 1);
  EXPECT_EQ(late.size(), 5u);
  EXPECT_EQ(onceCalls, 1);
  isoch.RemoveEndpoint(lateTalker);
  for (IsochEndpointID id : ids) isoch.RemoveEndpoint(id);
  clock::UseVirtualClock(false);
}

}  // namespace vxo::sim
