/*
 * Checks the simulated flash twice: directly on a memory, with the time passed in by hand, and
 * through a box on a simulated bus, with commands sent as frames and a virtual clock moved by the
 * test. In both, contents change as soon as the command is taken, while the status word stays
 * non-zero until the command's time has run out.
 */
#include "sim/box/BoxFlash.h"

#include <gtest/gtest.h>

#include "platform/core/ByteOrder.h"
#include "platform/core/Clock.h"
#include "sim/box/Box.h"

namespace vxo::sim {
namespace {

constexpr uint32_t kAt = quad::kFlash + 0x18000;

TEST(BoxFlash, ProgrammingOnlyClearsBitsAndEraseSetsThemAgain) {
  BoxMemory memory;
  BoxFlash flash(&memory);
  EXPECT_EQ(memory.Peek(kAt), 0xFFFFFFFFu);
  flash.Program(kAt, {0x1234, 0xF0F0}, 0);
  EXPECT_EQ(memory.Peek(kAt), 0x1234u);
  flash.Program(kAt + 1, {0x0FFF}, 0);
  EXPECT_EQ(memory.Peek(kAt + 1), 0x00F0u);  // old AND new
  flash.Program(kFlashEnd - 1, {0, 0}, 0);     // the word past the flash is dropped
  EXPECT_EQ(memory.Peek(kFlashEnd), 0u);
  flash.Erase(kAt, 2, 0);
  EXPECT_EQ(memory.Peek(kAt), 0xFFFFFFFFu);
  EXPECT_EQ(memory.Peek(kAt + 1), 0xFFFFFFFFu);
}

TEST(BoxFlash, StatusStaysBusyForTheCommandsTime) {
  BoxMemory memory;
  BoxFlash flash(&memory);
  // The last argument is the start time, and two blocks' worth of locations cost two erase times,
  // so the status is due to clear at exactly 1000 + 2 * kFlashEraseBlockNanos.
  flash.Erase(kAt, 2 * kFlashBlockLocations, 1000);
  flash.UpdateStatus(1000 + 2 * kFlashEraseBlockNanos - 1);
  EXPECT_NE(memory.Peek(block::kFlashStatus), 0u);
  flash.UpdateStatus(1000 + 2 * kFlashEraseBlockNanos);
  EXPECT_EQ(memory.Peek(block::kFlashStatus), 0u);
  flash.SetStatusStuck(true);
  // Even the largest time cannot clear a stuck status.
  flash.UpdateStatus(~0ull);
  EXPECT_NE(memory.Peek(block::kFlashStatus), 0u);
}

class BoxFlashBusTest : public ::testing::Test {
 protected:
  // The clock switch is global, so TearDown must put real time back for the tests that follow.
  void SetUp() override { clock::UseVirtualClock(true); }
  void TearDown() override { clock::UseVirtualClock(false); }
  BusResult Send(const Box& box, std::vector<uint32_t> words) {
    std::vector<uint8_t> bytes(words.size() * 4);
    for (size_t i = 0; i < words.size(); ++i) StoreBE32(&bytes[4 * i], words[i]);
    return fBus.WriteBlock(box.NodeGuid(), BusAddress{kCSRHigh, kCSRFCPCommand}, bytes.data(), uint32_t(bytes.size()));
  }
  SimBus fBus;
};

TEST_F(BoxFlashBusTest, FlashCommandsProgramFromRAMAndTheFlashOutlivesAReset) {
  auto box = std::make_shared<Box>(BoxSpec{});
  ASSERT_TRUE(fBus.Attach(box));
  // The bus may not write flash.
  uint32_t w = 0;
  EXPECT_EQ(fBus.WriteQuadlet(box->NodeGuid(), BusAddress{0, kAt * 4}, 0), kBusResponseAddressError);
  box->SetQuad(0x40000, 0x00020001);
  box->SetQuad(0x40001, 0xBEEF);
  // The count is in source quads, and each fills two flash locations, low half first: 0x00020001
  // becomes 1 and 2, 0x0000BEEF becomes 0xBEEF and 0.
  ASSERT_EQ(Send(*box, {kFCPVendorHeader, kFCPWriteFlashLocation, kAt, 2, 0x40000}), kBusSuccess);
  EXPECT_EQ(box->Quad(kAt), 1u);
  EXPECT_EQ(box->Quad(kAt + 1), 2u);
  EXPECT_EQ(box->Quad(kAt + 2), 0xBEEFu);
  EXPECT_EQ(box->Quad(kAt + 3), 0u);
  // Package programming: one flash word from each source quad's low half.
  box->SetQuad(quad::kFirmwareStaging, 0x7777);
  // Programming can only clear bits, so without this erase 0x7777 would be ANDed with the 1 left
  // at kAt and read back as 1.
  ASSERT_EQ(Send(*box, {kFCPVendorHeader, kFCPEraseFlashBlocks, kAt, 1}), kBusSuccess);
  EXPECT_EQ(box->Quad(kAt + 2), 0xFFFFFFFFu);
  ASSERT_EQ(Send(*box, {kFCPVendorHeader, kFCPProgramPackage, kAt, 1, quad::kFirmwareStaging}), kBusSuccess);
  EXPECT_EQ(box->Quad(kAt), 0x7777u);
  ASSERT_EQ(fBus.ReadQuadlet(box->NodeGuid(), BusAddress{0, block::kFlashStatus * 4}, &w), kBusSuccess);
  EXPECT_NE(w, 0u);  // the command is still running
  clock::Advance(kFlashEraseBlockNanos + 1);  // past the erase and the program
  ASSERT_EQ(fBus.ReadQuadlet(box->NodeGuid(), BusAddress{0, block::kFlashStatus * 4}, &w), kBusSuccess);
  EXPECT_EQ(w, 0u);
  // A reset takes the box off the bus and back; its flash stays.
  ASSERT_EQ(Send(*box, {kFCPVendorHeader, kFCPReset}), kBusSuccess);
  clock::Advance(kDefaultResetNanos + 1);
  ASSERT_EQ(fBus.ReadQuadlet(box->NodeGuid(), BusAddress{0, kAt * 4}, &w), kBusSuccess);
  EXPECT_EQ(w, 0x7777u);
}

}  // namespace
}  // namespace vxo::sim
