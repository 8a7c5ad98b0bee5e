/*
 * Drives a simulated box through a simulated bus as a host would, with quadlet and block reads and
 * writes and command frames, and checks identity, memory rules, tracing, resets and clock
 * registers. A test plugs a box into the fixture's bus, acts on it, and then looks either at the
 * wire answer or straight into the box through its hooks. The clock is virtual, so a reset ends
 * only when the test advances it. Bus events can come from another thread, which is why the reset
 * test guards what its listener collects.
 */
#include "sim/box/Box.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <thread>

#include "platform/core/ByteOrder.h"
#include "platform/core/Clock.h"
#include "sim/bus/ConfigROM.h"
#include "tests/support/VXOTestSupport.h"

namespace vxo::sim {
namespace {

constexpr uint32_t kFirmware5037 = 0x01400025;  // 5.0.37
// Boxes plugged with a default spec are expected to report this literal, so a change of
// kCurrentFirmware must stop the build here rather than fail those tests.
static_assert(kCurrentFirmware == kFirmware5037);

// Quads are counted in 32-bit words and the bus in bytes: quad 0xD000 is at offset 0x34000.
BusAddress Quad(uint32_t q) { return BusAddress{0, q * 4}; }
constexpr BusAddress kFCP{kCSRHigh, kCSRFCPCommand};

// Removes a file left by an earlier run, so what a test finds at the path is its own; the parent
// directories are made first.
std::string TempPath(const char* name) {
  std::string path = vxo::test::TestTempRoot() + "/" + name;
  std::filesystem::create_directories(std::filesystem::path(path).parent_path());
  std::filesystem::remove(path);
  return path;
}

std::vector<std::string> Lines(const std::string& path) {
  std::ifstream in(path);
  std::vector<std::string> lines;
  for (std::string line; std::getline(in, line);) lines.push_back(line);
  return lines;
}

std::vector<uint8_t> FrameBytes(std::vector<uint32_t> words) {
  std::vector<uint8_t> bytes(words.size() * 4);
  for (size_t i = 0; i < words.size(); ++i) StoreBE32(&bytes[4 * i], words[i]);
  return bytes;
}

class BoxTest : public ::testing::Test {
 protected:
  void SetUp() override { clock::UseVirtualClock(true); }
  void TearDown() override { clock::UseVirtualClock(false); }

  std::shared_ptr<Box> Plug(const BoxSpec& spec) {
    auto box = std::make_shared<Box>(spec);
    EXPECT_TRUE(fBus.Attach(box));
    return box;
  }
  uint32_t Read(const Box& box, uint32_t q) {
    uint32_t value = 0;
    EXPECT_EQ(fBus.ReadQuadlet(box.NodeGuid(), Quad(q), &value), kBusSuccess) << std::hex << q;
    return value;
  }
  // Success means only that the bus delivered the frame; whether the box acted on it shows in
  // Frames() or Control().
  BusResult SendFrame(const Box& box, std::vector<uint32_t> words) {
    std::vector<uint8_t> bytes = FrameBytes(words);
    return fBus.WriteBlock(box.NodeGuid(), kFCP, bytes.data(), uint32_t(bytes.size()));
  }

  SimBus fBus;
};

TEST_F(BoxTest, ConfigROMCarriesTheGUIDVendorAndUnit) {
  auto box = Plug(BoxSpec{8, 1234});
  // Vendor 0x0AC4A2, type 0x08 and serial 1234 (0x4D2) make up the GUID from the top down.
  EXPECT_EQ(box->NodeGuid(), 0x0AC4A208000004D2ull);
  std::vector<uint32_t> rom(32);
  uint32_t n = 0;
  // Read it as a host does, quadlet by quadlet from ffff:f0000400.
  for (; n < rom.size(); ++n) {
    // The first refused read marks the end of the ROM, and n is then the count the parser may look
    // at.
    if (fBus.ReadQuadlet(box->NodeGuid(), {kCSRHigh, kCSRConfigROMBase + 4 * n}, &rom[n]) != kBusSuccess) break;
  }
  ConfigROMInfo info;
  ASSERT_TRUE(ParseConfigROM(rom.data(), n, &info));
  EXPECT_EQ(info.guid, box->NodeGuid());
  EXPECT_EQ(info.vendorID, 0x0AC4A2u);
  EXPECT_EQ(info.maxPayloadBytes, 2048u);
  ASSERT_EQ(info.units.size(), 1u);
  EXPECT_EQ(info.units[0].specID, 0x0AC4A2u);
  EXPECT_EQ(info.units[0].swVersion, 1u);
  EXPECT_EQ(fBus.MaxPacketSize(box->NodeGuid()), 2048u);
}

TEST_F(BoxTest, IdentityAndProbeQuadsFollowTheTypeTable) {
  auto trv8 = Plug(BoxSpec{8, 1234});
  auto trv2 = Plug(BoxSpec{2, 66, FirmwareWord(1, 4, 21), 0});
  auto card = Plug(BoxSpec{0, 5, kCurrentFirmware, 1});

  EXPECT_EQ(Read(*trv8, 0xD000), kFirmware5037);
  EXPECT_EQ(Read(*trv8, 0xD0FE), 0x0AC4A208u);
  EXPECT_EQ(Read(*trv8, 0xD0FF), 1234u);
  EXPECT_EQ(Read(*trv8, 0xD00E), 74u);
  EXPECT_EQ(Read(*trv8, 0xD00F), 36u);
  EXPECT_EQ(Read(*trv8, 0xD010), 16u);
  EXPECT_EQ(Read(*trv8, 0x3000081) & kFeatureNewFrontPanel, kFeatureNewFrontPanel);
  EXPECT_EQ(Read(*trv8, 0xD014), 0u);
  EXPECT_EQ(Read(*trv8, 0xD015), 0u);
  uint32_t meters = Read(*trv8, 0xD001);
  EXPECT_NE(meters, 0u);
  EXPECT_GT(Read(*trv8, 0xD002), meters);
  EXPECT_NE(Read(*trv8, 0xD022), 0u);

  EXPECT_EQ(Read(*trv2, 0xD000), FirmwareWord(1, 4, 21));
  EXPECT_EQ(Read(*trv2, 0xD00F), 12u);
  EXPECT_EQ(Read(*trv2, 0xD00E), 26u);
  EXPECT_EQ(Read(*trv2, 0x3000081) & kFeatureNewFrontPanel, 0u);
  EXPECT_EQ(trv2->UniqueID(), 0x02000042u);

  EXPECT_EQ(Read(*card, 0xD014), 1u);
  EXPECT_NE(Read(*card, 0xD015), 0u);

  // The same quads as one block: big-endian bytes on the wire.
  uint8_t bytes[8];
  ASSERT_EQ(fBus.ReadBlock(trv8->NodeGuid(), Quad(0xD0FE), bytes, 8), kBusSuccess);
  const uint8_t expected[8] = {0x0A, 0xC4, 0xA2, 0x08, 0x00, 0x00, 0x04, 0xD2};
  EXPECT_EQ(0, memcmp(bytes, expected, 8));
}

TEST_F(BoxTest, AForeignGUIDLeavesTheIdentityToTheFallbackQuads) {
  // The last field replaces the GUID, which then says nothing of type or serial; quads 0xD0FE and
  // 0xD0FF must still give type 0x30 and serial 77 (0x4D).
  auto box = Plug(BoxSpec{0x30, 77, kCurrentFirmware, 0, 0x0000ABCD12345678ull});
  EXPECT_EQ(box->NodeGuid(), 0x0000ABCD12345678ull);
  EXPECT_EQ(Read(*box, 0xD0FE), 0x0AC4A230u);
  EXPECT_EQ(Read(*box, 0xD0FF), 77u);
  EXPECT_EQ(box->UniqueID(), 0x3000004Du);
}

TEST_F(BoxTest, MemoryAnswersAsTheMapSays) {
  auto box = Plug(BoxSpec());
  Guid g = box->NodeGuid();
  uint32_t q;
  EXPECT_EQ(fBus.WriteQuadlet(g, Quad(0xD000), 1), kBusResponseAddressError);  // read-only
  EXPECT_EQ(box->Quad(0xD000), kFirmware5037);
  EXPECT_EQ(fBus.ReadQuadlet(g, Quad(0x70000), &q), kBusResponseAddressError);  // unmapped
  EXPECT_EQ(fBus.ReadQuadlet(g, {0, 0x34002}, &q), kBusResponseAddressError);   // unaligned
  // High part 1 is neither the quad memory at 0 nor the register space at kCSRHigh.
  EXPECT_EQ(fBus.ReadQuadlet(g, {1, 0}, &q), kBusResponseAddressError);
  // The command register refuses a quadlet write, so even a frame of one word has to go as a
  // block.
  EXPECT_EQ(fBus.WriteQuadlet(g, kFCP, kFCPVendorHeader), kBusResponseTypeError);
  // A block running from a writable quad into a read-only one writes nothing.
  uint8_t two[8] = {0, 0, 0, 3, 0, 0, 0, 4};
  // 0xD011 alone would accept the write, so the range has to be checked to its end before the
  // first word is stored.
  EXPECT_EQ(fBus.WriteBlock(g, Quad(0xD011), two, 8), kBusResponseAddressError);
  EXPECT_EQ(box->Quad(0xD011), 0u);

  EXPECT_EQ(fBus.WriteQuadlet(g, Quad(0xD011), 3), kBusSuccess);  // button word
  EXPECT_EQ(box->Quad(0xD011), 3u);
  EXPECT_EQ(fBus.WriteBlock(g, Quad(0x40000), two, 8), kBusSuccess);  // message queue
  EXPECT_EQ(box->Quad(0x40001), 4u);
  EXPECT_EQ(Read(*box, 0x1007000), 0xFFFFFFFFu);  // erased flash
  EXPECT_EQ(fBus.WriteQuadlet(g, Quad(0x1007000), 0), kBusResponseAddressError);

  box->SetQuad(0xD012, 0x6);  // hooks reach any quad
  EXPECT_EQ(Read(*box, 0xD012), 6u);
}

TEST_F(BoxTest, TraceShowsEachTransactionAsItTravels) {
  std::string path = TempPath("sim_box/trace.txt");
  ASSERT_TRUE(fBus.SetTracePath(path));
  auto box = Plug(BoxSpec{8, 1});
  Guid g = box->NodeGuid();
  uint32_t q;
  fBus.ReadQuadlet(g, Quad(0xD000), &q);
  uint8_t bytes[8];
  fBus.ReadBlock(g, Quad(0xD0FE), bytes, 8);
  fBus.WriteQuadlet(g, Quad(0xD011), 2);
  SendFrame(*box, {kFCPVendorHeader, 22, 1});
  box->InjectError(kBusTimeout, 1, InjectOn::kReads);
  fBus.ReadBlock(g, Quad(0xD000), bytes, 4);
  // A line has the operation, the box as type 8 and serial 1, the byte address, the quad count and
  // the data, or the error code in its place: quad 0xD0FE is at 0x343f8. The file is read while
  // tracing is still on, so a line must be written out by the time its transaction returns.
  EXPECT_EQ(Lines(path), (std::vector<std::string>{
                             "RQ 08000001 0000:00034000 1 01400025",
                             "RB 08000001 0000:000343f8 2 0ac4a208 00000001",
                             "WQ 08000001 0000:00034044 1 00000002",
                             "WB 08000001 ffff:f0000b00 3 e00ac4a2 00000016 00000001",
                             "RB 08000001 0000:00034000 1 ERR=0xe00002d6",
                         }));
}

TEST_F(BoxTest, FramesAreRecordedAndOnlyKnownCodesHandled) {
  auto box = Plug(BoxSpec());
  // After this the clock stands still, so the stamp on the frames must equal Now() at the end.
  clock::Advance(5);
  EXPECT_EQ(SendFrame(*box, {kFCPVendorHeader, 99, 1}), kBusSuccess);  // no such code
  EXPECT_EQ(SendFrame(*box, {0x12345678, 9}), kBusSuccess);  // not ours: recorded, not acted on
  EXPECT_EQ(SendFrame(*box, {kFCPVendorHeader}), kBusSuccess);
  std::vector<FcpFrame> frames = box->Frames();
  ASSERT_EQ(frames.size(), 3u);
  EXPECT_EQ(frames[0].Code(), 99u);
  EXPECT_EQ(frames[0].Arguments(), std::vector<uint32_t>{1});
  EXPECT_TRUE(frames[0].vendor);
  EXPECT_FALSE(frames[0].handled);
  EXPECT_EQ(frames[0].time, clock::Now());
  EXPECT_FALSE(frames[1].vendor);
  // The header alone, with no code after it, does not count as a vendor frame.
  EXPECT_FALSE(frames[2].vendor);
  EXPECT_EQ(box->ResetCount(), 0u);
  EXPECT_TRUE(box->IsPresent());
  box->ClearFrames();
  EXPECT_TRUE(box->Frames().empty());
}

TEST_F(BoxTest, ResetTakesTheBoxOffTheBusForAWhileAndKeepsItsState) {
  auto box = Plug(BoxSpec());
  Guid g = box->NodeGuid();
  std::mutex m;
  std::condition_variable heard;
  std::vector<BusEvent> events;
  // May run on the bus's timer thread, hence the lock. It refers to locals of this test, so it has
  // to be removed before they go.
  BusListenerID id = fBus.AddListener([&](const BusEvent& e) {
    std::lock_guard<std::mutex> lock(m);
    events.push_back(e);
    heard.notify_all();
  });
  box->SetQuad(0x100, 0xCAFE);
  box->SetResetDuration(200 * 1000000ull);
  uint32_t before = fBus.Generation();

  ASSERT_EQ(SendFrame(*box, {kFCPVendorHeader, kFCPReset}), kBusSuccess);
  EXPECT_FALSE(box->IsPresent());  // gone when the write returns
  EXPECT_EQ(box->ResetCount(), 1u);
  ASSERT_EQ(box->Frames().size(), 1u);
  EXPECT_TRUE(box->Frames()[0].handled);
  uint8_t word[4] = {1, 1, 1, 1};
  EXPECT_EQ(fBus.ReadBlock(g, Quad(0xD000), word, 4), kBusTimeout);
  // A failed read leaves zeros in the buffer, not the 1s it started with.
  EXPECT_EQ(LoadBE32(word), 0u);
  // One millisecond short of the 200, the box is still away; the next advance reaches the return
  // time exactly.
  clock::Advance(199 * 1000000ull);
  uint32_t q;
  EXPECT_EQ(fBus.ReadQuadlet(g, Quad(0xD000), &q), kBusTimeout);

  clock::Advance(1000000ull);
  EXPECT_EQ(fBus.ReadQuadlet(g, Quad(0xD000), &q), kBusSuccess);  // back for this very read
  EXPECT_EQ(q, kFirmware5037);
  EXPECT_EQ(box->Quad(0x100), 0xCAFEu);
  {
    // The return may be told by the bus's timer thread, which woke at the
    // same virtual moment: wait for it before the listener goes.
    std::unique_lock<std::mutex> lock(m);
    // The limit is in real seconds, which the virtual clock does not hold up, and the predicate
    // ends the wait at once if both events are in already.
    heard.wait_for(lock, std::chrono::seconds(30), [&] { return events.size() >= 2; });
  }
  // m is free here: a callback still running needs it to finish.
  fBus.RemoveListener(id);
  std::lock_guard<std::mutex> lock(m);
  ASSERT_EQ(events.size(), 2u);
  EXPECT_EQ(events[0].kind, BusEvent::kDeparted);
  EXPECT_EQ(events[0].generation, before + 1);
  EXPECT_EQ(events[1].kind, BusEvent::kArrived);
  EXPECT_EQ(events[1].guid, g);
  EXPECT_EQ(events[1].generation, before + 2);
}

TEST_F(BoxTest, HooksPlugUnplugAndInject) {
  auto box = Plug(BoxSpec());
  Guid g = box->NodeGuid();

  uint32_t generation = fBus.Generation();
  EXPECT_TRUE(box->Depart());
  EXPECT_TRUE(fBus.Nodes().empty());
  EXPECT_TRUE(box->Arrive());
  EXPECT_EQ(fBus.Nodes(), std::vector<Guid>{g});
  EXPECT_EQ(fBus.Generation(), generation + 2);

  // The quadlet and the frame below use up the two errors, so the third write goes through.
  EXPECT_TRUE(box->InjectError(kBusReset, 2, InjectOn::kWrites));
  EXPECT_EQ(fBus.WriteQuadlet(g, Quad(0xD011), 1), kBusReset);
  EXPECT_EQ(SendFrame(*box, {kFCPVendorHeader, kFCPReset}), kBusReset);
  EXPECT_TRUE(box->Frames().empty());  // the frame never arrived
  EXPECT_EQ(fBus.WriteQuadlet(g, Quad(0xD011), 1), kBusSuccess);

  fBus.Detach(g);
  EXPECT_FALSE(box->Arrive());
  EXPECT_FALSE(box->IsPresent());
}

// Readers, writers, FCP senders and a plugger on one box at once: every
// frame the bus accepted is recorded once, and memory ends consistent.
TEST_F(BoxTest, ConcurrentAccessKeepsTheBoxConsistent) {
  auto box = Plug(BoxSpec());
  Guid g = box->NodeGuid();
  std::atomic<int> accepted{0};
  std::vector<std::thread> threads;
  for (int t = 0; t < 3; ++t) {
    // t is copied because the loop variable changes while the thread runs; the locals taken by
    // reference live until the joins below.
    threads.emplace_back([&, t] {
      for (uint32_t i = 0; i < 200; ++i) {
        uint32_t q;
        fBus.WriteQuadlet(g, Quad(0x1000 + uint32_t(t)), i);
        fBus.ReadQuadlet(g, Quad(0xD000), &q);
        if (SendFrame(*box, {kFCPVendorHeader, 17, uint32_t(t), i}) == kBusSuccess) ++accepted;
        // The hook reaches the box on or off the bus, so its last value, 199, is sure to be there.
        // The bus write above may fail while the box is away, and its result is not checked.
        box->SetQuad(0x2000 + uint32_t(t), i);
      }
    });
  }
  threads.emplace_back([&] {
    for (int i = 0; i < 50; ++i) {
      box->Depart();
      box->Frames();
      // The last step of each round is the return, so the box is present after the join.
      box->Arrive();
    }
  });
  for (auto& t : threads) t.join();
  EXPECT_TRUE(box->IsPresent());
  EXPECT_EQ(int(box->Frames().size()), accepted.load());
  for (uint32_t t = 0; t < 3; ++t) EXPECT_EQ(box->Quad(0x2000 + t), 199u);
}

}  // namespace
}  // namespace vxo::sim

namespace vxo::sim {
namespace {

// Frames whose arguments do not fit their code change nothing.
TEST_F(BoxTest, MalformedFramesChangeNothing) {
  auto box = Plug(BoxSpec());
  const std::vector<std::vector<uint32_t>> bad = {
      {kFCPVendorHeader, kFCPSampleRate, 6},                 // no rate code 6
      {kFCPVendorHeader, kFCPSampleRate},                    // no argument
      {kFCPVendorHeader, kFCPMixerTable, 2, 1, 2},           // two tuples promised, one given
      {kFCPVendorHeader, kFCPMixerTable, 63},                // more than a frame may carry
      {kFCPVendorHeader, kFCPRouterTable, 20, 1},            // no output 20
      {kFCPVendorHeader, kFCPIOGains, 1, 2, 3, 4, 5, 6},     // a TRV-8 takes 8 gains
      {kFCPVendorHeader, kFCPAudioFlags, 1},
  };
  // The bus takes them all: a bad argument is for the box to refuse and is not a bus error.
  for (auto& f : bad) EXPECT_EQ(SendFrame(*box, f), kBusSuccess);
  BoxControl expected;
  expected.rejectedFrames = uint32_t(bad.size());
  // Compares the whole state with a fresh one, so a partly applied frame would show; only the
  // count of refusals may differ, 7 here.
  EXPECT_EQ(box->Control(), expected);
  // Masked words keep the bits the mask names.
  EXPECT_EQ(SendFrame(*box, {kFCPVendorHeader, kFCPAudioFlags, 0xF0, 0}), kBusSuccess);
  EXPECT_EQ(SendFrame(*box, {kFCPVendorHeader, kFCPAudioFlags, 0x05, ~0x30u}), kBusSuccess);
  // The new word is the old one ANDed with the mask, then ORed with the value: the first frame
  // gives 0xF0, then 0xF0 AND ~0x30 is 0xC0, and OR 0x05 makes 0xC5.
  EXPECT_EQ(box->Control().audioFlags, 0xC5u);
}

// The option word reads as the box's own bits and its opt= ones; the clock words
// written over it are kept apart; the current clock source has a register
// of its own, named at 0xD023.
TEST_F(BoxTest, OptionBitsClockWordsAndTheCurrentClockSource) {
  BoxSpec spec;
  spec.optionBits = kOption4xRates | kOptionFirstPreamp;
  auto box = Plug(spec);
  const uint32_t options = kFeatureNewFrontPanel | kOption4xRates | kOptionFirstPreamp;
  EXPECT_EQ(Read(*box, quad::kFeatureWord), options);
  const uint8_t words[8] = {0, 0, 0x01, 0xFE, 0, 0, 0, 1};
  ASSERT_EQ(fBus.WriteBlock(box->NodeGuid(), {0, quad::kClockSetup * 4}, words, sizeof words), kBusSuccess);
  EXPECT_EQ(Read(*box, quad::kFeatureWord), options);
  EXPECT_EQ(box->Control().clockWords, (std::array<uint32_t, 2>{510, 1}));
  // The value read is itself a quad index, so the register's place is not fixed here.
  const uint32_t at = Read(*box, quad::kCurrentClockSourceAddress);
  EXPECT_EQ(Read(*box, at), 0u);
  ASSERT_EQ(SendFrame(*box, {kFCPVendorHeader, kFCPClockSource, 21}), kBusSuccess);
  EXPECT_EQ(Read(*box, at), 21u);
}

// Both rate counters follow the commanded rate on the internal clock and
// the clock at the inputs while an external source is selected.
TEST_F(BoxTest, RateCountersFollowTheClock) {
  BoxSpec withClock;
  // Three boxes share one bus in this test, and the serial keeps their GUIDs apart.
  withClock.serial = 2;
  withClock.externalClock = 96000;
  auto clocked = Plug(withClock);
  ASSERT_EQ(SendFrame(*clocked, {kFCPVendorHeader, kFCPClockSource, 2}), kBusSuccess);
  // The expected counts fit 62,500,000 divided by the rate and rounded: 651 for 96000, 1302 for
  // 48000, 709 for 88200 and 1417 for 44100.
  EXPECT_EQ(Read(*clocked, quad::kRateCounter), 651u);
  auto box = Plug(BoxSpec());
  EXPECT_EQ(Read(*box, quad::kRateCounter), 1417u);
  EXPECT_EQ(Read(*box, quad::kSamplePeriod), 348299u);
  // Changes nothing yet: the internal clock is still selected, so the counter goes by the
  // commanded rate until source 2 is chosen.
  box->SetExternalClockRate(88200);
  ASSERT_EQ(SendFrame(*box, {kFCPVendorHeader, kFCPSampleRate, 1}), kBusSuccess);
  EXPECT_EQ(Read(*box, quad::kRateCounter), 1302u);  // 48000, internal
  ASSERT_EQ(SendFrame(*box, {kFCPVendorHeader, kFCPClockSource, 2}), kBusSuccess);
  EXPECT_EQ(Read(*box, quad::kRateCounter), 709u);
  EXPECT_EQ(Read(*box, quad::kSamplePeriod), 174150u);
  ASSERT_EQ(SendFrame(*box, {kFCPVendorHeader, kFCPClockSource, 0}), kBusSuccess);
  // The commanded 48000 was kept while the external source ran.
  EXPECT_EQ(Read(*box, quad::kRateCounter), 1302u);
  // A box that starts at 48 kHz counts it before any command.
  BoxSpec at48k;
  at48k.serial = 3;
  at48k.rateCode = 1;
  auto started = Plug(at48k);
  EXPECT_EQ(Read(*started, quad::kRateCounter), 1302u);
  EXPECT_EQ(started->Control().rateCode, 1u);
}

}  // namespace
}  // namespace vxo::sim
