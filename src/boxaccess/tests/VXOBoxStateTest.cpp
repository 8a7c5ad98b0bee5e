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
