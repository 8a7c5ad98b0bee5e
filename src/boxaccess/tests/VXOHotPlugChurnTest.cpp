// Boxes plugged and unplugged in a tight loop, some of them leaving for
// longer than the departure grace while their arrival is being handled:
// the unit list ends with exactly one record per box on the bus.
#include <algorithm>
#include <atomic>
#include <functional>
#include <map>
#include <mutex>
#include <random>
#include <set>

#include "VXOLibraryFixture.h"
#include "boxaccess/CIOFireWireDeviceInterface.h"
#include "tests/support/VXOTestSupport.h"

namespace {

// The simulated bus as the registry and the library see it, with one hook:
// a read of a chosen quad of one box (made while the box is probed) runs a
// test step first, on the reading thread.
class HookedBus final : public vxo::sim::Bus {
 public:
  explicit HookedBus(std::shared_ptr<vxo::sim::SimBus> bus) : fBus(std::move(bus)) {}

  // Arms the hook for the next read of quad of the box; it runs once.
  void ArmOnRead(vxo::sim::Guid guid, uint32_t quad, std::function<void()> step) {
    std::lock_guard<std::mutex> lock(fMutex);
    fGuid = guid;
    fAddress = quad * 4;
    fStep = std::move(step);
  }

  std::vector<vxo::sim::Guid> Nodes() override { return fBus->Nodes(); }
  bool IsPresent(vxo::sim::Guid guid) override { return fBus->IsPresent(guid); }
  uint32_t Generation() override { return fBus->Generation(); }
  uint32_t MaxPacketSize(vxo::sim::Guid guid) override { return fBus->MaxPacketSize(guid); }
  vxo::sim::BusResult CopyConfigROM(vxo::sim::Guid guid, std::vector<uint32_t>* quadlets) override {
    return fBus->CopyConfigROM(guid, quadlets);
  }
  vxo::sim::BusResult ReadQuadlet(vxo::sim::Guid guid, vxo::sim::BusAddress address, uint32_t* value,
                                  uint32_t generation) override {
    Hook(guid, address);
    return fBus->ReadQuadlet(guid, address, value, generation);
  }
  vxo::sim::BusResult WriteQuadlet(vxo::sim::Guid guid, vxo::sim::BusAddress address, uint32_t value,
                                   uint32_t generation) override {
    return fBus->WriteQuadlet(guid, address, value, generation);
  }
  vxo::sim::BusResult ReadBlock(vxo::sim::Guid guid, vxo::sim::BusAddress address, void* bytes, uint32_t length,
                                uint32_t maxPacket, uint32_t generation) override {
    Hook(guid, address);
    return fBus->ReadBlock(guid, address, bytes, length, maxPacket, generation);
  }
  vxo::sim::BusResult WriteBlock(vxo::sim::Guid guid, vxo::sim::BusAddress address, const void* bytes,
                                 uint32_t length, uint32_t maxPacket, uint32_t generation) override {
    return fBus->WriteBlock(guid, address, bytes, length, maxPacket, generation);
  }
  void ResetBus() override { fBus->ResetBus(); }
  vxo::sim::BusListenerID AddListener(vxo::sim::BusListener listener) override {
    return fBus->AddListener(std::move(listener));
  }
  void RemoveListener(vxo::sim::BusListenerID id) override { fBus->RemoveListener(id); }
  vxo::sim::IsochBus& Isoch() override { return fBus->Isoch(); }

 private:
  void Hook(vxo::sim::Guid guid, vxo::sim::BusAddress address) {
    std::function<void()> step;
    {
      std::lock_guard<std::mutex> lock(fMutex);
      if (!fStep || guid != fGuid || address.hi != 0 || address.lo != fAddress) return;
      step = std::move(fStep);
      fStep = nullptr;
    }
    step();
  }

  std::shared_ptr<vxo::sim::SimBus> fBus;
  std::mutex fMutex;
  vxo::sim::Guid fGuid = 0;
  uint32_t fAddress = 0;
  std::function<void()> fStep;
};

// Whether the registry still has a unit service for the box.
bool HasUnitService(vxo::sim::Guid guid) {
  io_iterator_t it = 0;
  if (IOServiceGetMatchingServices(0, IOServiceMatching("IOFireWireUnit"), &it) != KERN_SUCCESS) return false;
  bool found = false;
  while (io_service_t s = IOIteratorNext(it)) {
    found = found || vxo::iokit::GuidOfService(s) == guid;
    IOObjectRelease(s);
  }
  IOObjectRelease(it);
  return found;
}

// The meter address, read by the probe right after the firmware word (the
// audio driver reads the firmware word too, but not this).
constexpr uint32_t kProbedQuad = 0xD001;

class HotPlugChurnTest : public LibraryTest {
 protected:
  // Whether the unit list holds count records, one for each live unit
  // service of the boxes and none besides. A count alone can be right in
  // passing while the hot-plug thread still has a termination or an
  // arrival to handle.
  bool OneRecordPerLiveUnit(size_t count) {
    std::set<vxo::sim::Guid> boxes;
    for (auto& box : machine.boxes) boxes.insert(box->NodeGuid());
    std::vector<io_service_t> live;
    io_iterator_t it = 0;
    if (IOServiceGetMatchingServices(0, IOServiceMatching("IOFireWireUnit"), &it) != KERN_SUCCESS) return false;
    while (io_service_t s = IOIteratorNext(it)) {
      if (boxes.count(vxo::iokit::GuidOfService(s))) live.push_back(s);
      else IOObjectRelease(s);
    }
    IOObjectRelease(it);
    bool matched = live.size() == count;
    {
      VXODriverLock lock;
      matched = matched && VXOCountVXOUnits() == count;
      for (UInt32 i = 0; matched && i < VXOCountVXOUnits(); i++) {
        VXODriverReference* r = VXOQueryNthVXOUnit(i);
        const io_service_t service = r && r->fDevice ? r->fDevice->mIOService : 0;
        matched = std::count_if(live.begin(), live.end(),
                                [&](io_service_t s) { return IOObjectIsEqualTo(s, service); }) == 1;
      }
    }
    for (io_service_t s : live) IOObjectRelease(s);
    return matched;
  }

  // Serves box events until the records match the live units, then a
  // little longer, so that a late stray record would show.
  bool SettlesAt(size_t count) {
    for (vxo::test::Patience p; p.Left() && !OneRecordPerLiveUnit(count);) {
      Serve();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    for (int i = 0; i < 50; i++) {
      Serve();
      std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return OneRecordPerLiveUnit(count);
  }

  std::multiset<SInt32> UniqueIDs() {
    std::multiset<SInt32> ids;
    for (UInt32 i = 0; i < VXOCountVXOUnits(); i++) ids.insert(VXOGetUniqueID(connection, i));
    return ids;
  }

  std::shared_ptr<HookedBus> hooked;
};

}  // namespace

TEST_F(HotPlugChurnTest, EveryBoxEndsWithExactlyOneRecord) {
  vxo::sim::SimMachine m = vxo::sim::BuildSimMachine("TRV-8:1,4774:2", nullptr);
  hooked = std::make_shared<HookedBus>(m.bus);
  Start(std::move(m), hooked);
  ASSERT_TRUE(SettlesAt(2));
  const std::multiset<SInt32> both = {0x08000001, 0x00000002};
  ASSERT_EQ(UniqueIDs(), both);

  for (int round = 0; round < 6; round++) {
    for (size_t b = 0; b < 2; b++) {
      auto& box = machine.boxes[b];
      const vxo::sim::Guid guid = box->NodeGuid();
      // Unplugged for good, then plugged in again.
      Unplug(b);
      ASSERT_TRUE(SettlesAt(1)) << round;
      box->Arrive();
      ASSERT_TRUE(SettlesAt(2)) << round;
      // A blink shorter than the grace: the same service, no new record.
      box->Depart();
      vxo::clock::Advance(vxo::iokit::kDepartureGraceNanos / 2);
      box->Arrive();
      vxo::clock::Advance(vxo::iokit::kDepartureGraceNanos);
      ASSERT_TRUE(SettlesAt(2)) << round;

      // Gone past the grace while its arrival is probed: the service
      // terminates before the probe is done.
      Unplug(b);
      ASSERT_TRUE(SettlesAt(1)) << round;
      std::atomic<bool> left{false};
      hooked->ArmOnRead(guid, kProbedQuad, [&] {
        box->Depart();
        // The departure may reach the registry a little later (another
        // thread may be delivering bus events): the clock moves on until
        // the service has terminated.
        for (vxo::test::Patience p; p.Left() && HasUnitService(guid);) {
          vxo::clock::Advance(vxo::iokit::kDepartureGraceNanos + 1);
          std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        left = !HasUnitService(guid);
      });
      box->Arrive();
      for (vxo::test::Patience p; p.Left() && !left;) {
        Serve();
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
      }
      ASSERT_TRUE(left) << round;
      ASSERT_TRUE(SettlesAt(1)) << round << ": a record outlived its box";
      box->Arrive();
      ASSERT_TRUE(SettlesAt(2)) << round;
      ASSERT_EQ(UniqueIDs(), both) << round;
    }
  }
}

namespace {

// Seeded churn over four boxes: unplugged for good, plugged back, short
// absences inside the departure grace, injected bus errors and bus resets,
// in an order each seed draws, without waiting for the library between
// steps. However it went, once every box is back on the bus the library
// knows each exactly once, and the box events announced one more arrival
// than removal for each.
class SeededChurnTest : public HotPlugChurnTest {
 protected:
  // Per box: added events minus removed events since the start.
  std::map<uint32_t, int> Announced() const {
    std::map<uint32_t, int> balance;
    for (const BoxEventRecord& e : model.events) balance[e.uniqueID] += e.kind == 0 ? 1 : e.kind == 1 ? -1 : 0;
    return balance;
  }
};

}  // namespace

TEST_F(SeededChurnTest, EveryBoxBackOnTheBusIsKnownOnceAfterAnySchedule) {
  Start("TRV-8:1,4774:2,TRV2:3,TRV-8:4");
  ASSERT_TRUE(SettlesAt(4));
  const std::multiset<SInt32> all = UniqueIDs();
  const uint64_t grace = vxo::iokit::kDepartureGraceNanos;
  constexpr int kSeeds = 200;
  constexpr int kSteps = 24;
  for (int seed = 1; seed <= kSeeds; ++seed) {
    std::mt19937 rng{uint32_t(seed)};
    auto pick = [&](uint32_t n) { return uint32_t(rng() % n); };
    for (int step = 0; step < kSteps; ++step) {
      auto& box = *machine.boxes[pick(4)];
      switch (pick(6)) {
        case 0:  // unplugged for good
          box.Depart();
          vxo::clock::Advance(grace + 1);
          break;
        case 1:  // plugged (back) in
          box.Arrive();
          break;
        case 2:  // a short absence
          box.Depart();
          vxo::clock::Advance(grace / 4 + pick(uint32_t(grace / 2)));
          box.Arrive();
          break;
        case 3:  // a few transactions lost
          box.InjectError(pick(2) ? vxo::sim::kBusTimeout : vxo::sim::kBusResponseDataError, 1 + pick(8),
                          vxo::sim::InjectOn::kBoth);
          break;
        case 4:
          machine.bus->ResetBus();
          break;
        default:  // the library gets a moment, or none
          for (uint32_t i = pick(4); i > 0; --i) {
            Serve();
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
          }
          break;
      }
      vxo::clock::Advance(pick(uint32_t(grace / 8)));
    }
    // Everything back on the bus and left alone.
    for (auto& box : machine.boxes) {
      box->InjectError(vxo::sim::kBusSuccess, 0, vxo::sim::InjectOn::kBoth);
      box->Arrive();
    }
    // Terminations that came due have run by the time the library is asked.
    AdvanceKernel(grace + 1);
    ASSERT_TRUE(SettlesAt(4)) << "seed " << seed << ": " << VXOCountVXOUnits() << " boxes known";
    ASSERT_EQ(UniqueIDs(), all) << "seed " << seed;
    for (const auto& [uid, balance] : Announced()) ASSERT_EQ(balance, 1) << "seed " << seed << ", box " << uid;
  }
}
