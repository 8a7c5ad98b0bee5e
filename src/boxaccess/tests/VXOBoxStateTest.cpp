#include "boxaccess/VXOBoxState.h"

#include "VXOLibraryFixture.h"

namespace quad = vxo::boxaccess::quad;

namespace {

TEST_F(LibraryTest, StateBlockGoesOutInPiecesThenItsInformationBlock) {
  std::string trace = TempPath("state-block.trace");
  Start("TRV-8:1", trace.c_str());
  ASSERT_TRUE(ServeUntil(1));
  auto& box = *machine.boxes[0];
  UInt32 length = 0;
  UInt64 stamp = 1;
  EXPECT_EQ(VXOGetBoxStateInfo(0, &length, &stamp), 0);  // no 'snap' yet
  EXPECT_EQ(length, 0u);
  EXPECT_EQ(stamp, 0u);
  UInt32 buffer[16] = {};
  length = 16;
  EXPECT_EQ(VXOReadBoxStateBlock(0, &length, buffer), kVXOErrInvalidParameter);

  UInt32 data[10];
  for (UInt32 i = 0; i < 10; ++i) data[i] = 0x100 + i;
  ASSERT_EQ(VXOWriteBoxStateBlock(0, 7, 0, 10, data), 0);
  const UInt32 block = box.Quad(quad::kStateInfo + 1);
  EXPECT_GE(block, 0x50000u);
  EXPECT_LT(block, 0x60000u);
  std::vector<UInt32> info;
  for (UInt32 i = 0; i < 5; ++i) info.push_back(box.Quad(quad::kStateInfo + i));
  EXPECT_EQ(info, (std::vector<UInt32>{'snap', block, 10, 7, 0}));

  // The writes after the probe: 4, 4 and 2 quads of data, then the 5 of the
  // information block.
  std::vector<std::string> writes;
  for (const std::string& line : ReadLines(trace)) {
    if (line.rfind("W", 0) == 0) writes.push_back(line);
  }
  ASSERT_GE(writes.size(), 4u);
  std::vector<std::string> last(writes.end() - 4, writes.end());
  char expected[4][32];
  const UInt32 at[4] = {block * 4, block * 4 + 16, block * 4 + 32, quad::kStateInfo * 4};
  const int count[4] = {4, 4, 2, 5};
  for (int i = 0; i < 4; ++i) {
    std::snprintf(expected[i], sizeof expected[i], ":%08x %d ", unsigned(at[i]), count[i]);
    EXPECT_NE(last[size_t(i)].find(expected[i]), std::string::npos) << last[size_t(i)];
  }

  EXPECT_EQ(VXOGetBoxStateInfo(0, &length, &stamp), 0);
  EXPECT_EQ(length, 10u);
  EXPECT_EQ(stamp, 7u);
  length = 9;
  EXPECT_EQ(VXOReadBoxStateBlock(0, &length, buffer), kVXOErrOutOfMemory);
  EXPECT_EQ(length, 9u);
  length = 16;
  ASSERT_EQ(VXOReadBoxStateBlock(0, &length, buffer), 0);
  EXPECT_EQ(length, 10u);
  EXPECT_EQ(std::vector<UInt32>(buffer, buffer + 10), std::vector<UInt32>(data, data + 10));
  EXPECT_EQ(VXOWriteBoxStateBlock(5, 0, 0, 1, data), kVXOErrNoDevice);
}

}  // namespace

namespace {

// The simulated bus with a cut: the box leaves the bus once a given
// number of quads of its state ring and information block have gone out,
// part-way through a write to the ring when the count falls inside one.
// The information block goes out in one packet, whole or not at all.
class CuttingBus final : public vxo::sim::Bus {
 public:
  explicit CuttingBus(std::shared_ptr<vxo::sim::SimBus> bus) : fBus(std::move(bus)) {}
  // Arms the cut: after quads more quads to the state areas of the box.
  void CutAfter(vxo::sim::Box* box, uint32_t quads) {
    fBox = box;
    fLeft = quads;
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
    return fBus->ReadQuadlet(guid, address, value, generation);
  }
  vxo::sim::BusResult WriteQuadlet(vxo::sim::Guid guid, vxo::sim::BusAddress address, uint32_t value,
                                   uint32_t generation) override {
    return WriteBlock(guid, address, &value, 4, 4, generation);
  }
  vxo::sim::BusResult ReadBlock(vxo::sim::Guid guid, vxo::sim::BusAddress address, void* bytes, uint32_t length,
                                uint32_t maxPacket, uint32_t generation) override {
    return fBus->ReadBlock(guid, address, bytes, length, maxPacket, generation);
  }
  vxo::sim::BusResult WriteBlock(vxo::sim::Guid guid, vxo::sim::BusAddress address, const void* bytes,
                                 uint32_t length, uint32_t maxPacket, uint32_t generation) override {
    const uint32_t quad = address.lo / 4;
    const bool state = address.hi == 0 && ((quad >= 0x50000 && quad < 0x60000) || (quad >= 0xD024 && quad < 0xD029));
    if (fBox == nullptr || !state || guid != fBox->NodeGuid()) {
      return fBus->WriteBlock(guid, address, bytes, length, maxPacket, generation);
    }
    const uint32_t quads = length / 4;
    if (fLeft >= quads) {
      fLeft -= quads;
      return fBus->WriteBlock(guid, address, bytes, length, maxPacket, generation);
    }
    // The first fLeft quads land, then the box is gone.
    if (fLeft > 0 && quad >= 0x50000) fBus->WriteBlock(guid, address, bytes, fLeft * 4, maxPacket, generation);
    fBox->Depart();
    fBox = nullptr;
    return fBus->WriteBlock(guid, address, bytes, length, maxPacket, generation);
  }
  void ResetBus() override { fBus->ResetBus(); }
  vxo::sim::BusListenerID AddListener(vxo::sim::BusListener listener) override {
    return fBus->AddListener(std::move(listener));
  }
  void RemoveListener(vxo::sim::BusListenerID id) override { fBus->RemoveListener(id); }
  vxo::sim::IsochBus& Isoch() override { return fBus->Isoch(); }

 private:
  std::shared_ptr<vxo::sim::SimBus> fBus;
  vxo::sim::Box* fBox = nullptr;
  uint32_t fLeft = 0;
};

class StatePushCutTest : public LibraryTest {
 protected:
  // The box leaves for good and comes back: a new record, its queue anew.
  void Replug(size_t events) {
    auto& box = *machine.boxes[0];
    if (box.IsPresent()) box.Depart();
    vxo::clock::Advance(vxo::iokit::kDepartureGraceNanos + 1);
    ASSERT_TRUE(ServeUntil(events + 1));
    box.Arrive();
    ASSERT_TRUE(ServeUntil(events + 2));
  }
  // The block the box now holds, as an attaching console reads it; empty
  // when it holds none.
  std::vector<UInt32> Held() {
    std::vector<UInt32> buffer(0x10000);
    UInt32 length = UInt32(buffer.size());
    if (VXOReadBoxStateBlock(0, &length, buffer.data()) != 0) return {};
    buffer.resize(length);
    return buffer;
  }
  static std::vector<UInt32> Block(UInt32 length, UInt32 seed) {
    std::vector<UInt32> b(length);
    for (UInt32 i = 0; i < length; ++i) b[i] = seed << 24 | i;
    return b;
  }
  std::shared_ptr<CuttingBus> cutting;
};

}  // namespace

// A push cut off at any quad, by the box leaving: the next attach reads
// the old snapshot whole, or the new one once its information block went
// out, never one broken by the other. A first push after an attach goes
// clear of the snapshot the box already held.
TEST_F(StatePushCutTest, APushCutAtAnyQuadLeavesTheOldSnapshotOrTheNew) {
  vxo::sim::SimMachine m = vxo::sim::BuildSimMachine("TRV-8:1", nullptr);
  cutting = std::make_shared<CuttingBus>(m.bus);
  Start(std::move(m), cutting);
  ASSERT_TRUE(ServeUntil(1));
  auto& box = *machine.boxes[0];
  // Lengths as pushes vary: the same, longer, shorter; the last two do
  // not fit the queue side by side, so the old one is withdrawn first.
  const struct {
    UInt32 oldLength, newLength;
  } sizes[] = {{10, 10}, {7, 13}, {13, 6}, {0x9000, 0x9000}};
  UInt32 seed = 1;
  for (const auto& size : sizes) {
    const std::vector<UInt32> oldBlock = Block(size.oldLength, seed++);
    const std::vector<UInt32> newBlock = Block(size.newLength, seed++);
    const UInt32 pushQuads = size.newLength + kVXOStateInfoQuads;
    const bool large = size.oldLength + size.newLength > 0x10000;
    // After every quad of the block; the information block is one packet.
    std::vector<UInt32> cuts;
    for (UInt32 c = 0; c <= size.newLength; ++c) cuts.push_back(c);
    if (large) cuts = {0, 1, size.newLength / 2, size.newLength};
    cuts.push_back(pushQuads);
    for (UInt32 cut : cuts) {
      SCOPED_TRACE(testing::Message() << size.oldLength << " then " << size.newLength << ", cut after " << cut);
      // The old snapshot, left by an earlier attach; then a new attach,
      // whose queue starts at the ring's base again.
      ASSERT_EQ(VXOWriteBoxStateBlock(0, 1, 0, size.oldLength, oldBlock.data()), 0);
      Replug(model.events.size());
      ASSERT_EQ(Held(), oldBlock);
      // A withdrawal of the old block goes out first.
      cutting->CutAfter(&box, large ? cut + kVXOStateInfoQuads : cut);
      const OSStatus pushed = VXOWriteBoxStateBlock(0, 2, 0, size.newLength, newBlock.data());
      cutting->CutAfter(nullptr, 0);
      Replug(model.events.size());
      const std::vector<UInt32> held = Held();
      if (cut == pushQuads) {
        EXPECT_EQ(pushed, 0);
        EXPECT_EQ(held, newBlock);
      } else if (large) {
        EXPECT_TRUE(held.empty()) << held.size();
      } else {
        EXPECT_NE(pushed, 0);
        EXPECT_EQ(held, oldBlock);
      }
    }
  }
}
