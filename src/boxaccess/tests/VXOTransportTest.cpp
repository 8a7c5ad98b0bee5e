// The transport through the simulated bus: the packet log records instead
// of sending, the offline second after a box stops answering, and block
// reads in host order.
#include "VXOLibraryFixture.h"
#include "boxaccess/VXOProbe.h"
#include "boxaccess/VXOTransport.h"

namespace {

// rfind with start position 0 can match only at the start of a line, so this is a starts-with
// test, and each match adds 1.
size_t CountLines(const std::vector<std::string>& lines, const std::string& prefix) {
  size_t n = 0;
  for (auto& l : lines) n += l.rfind(prefix, 0) == 0;
  return n;
}

TEST_F(LibraryTest, PacketLogRecordsWritesAndSendsNothing) {
  std::string trace = TempPath("packetlog-trace.txt");
  Start("TRV-8:1", trace.c_str());
  const UInt32 q = 0x3000082, v = 0xCAFE0001;
  const UInt32 before = machine.boxes[0]->Quad(q);
  VXOEnableLogging(connection, 0);
  EXPECT_EQ(VXOWriteQuadToMemorySync(0, q, v), 0);
  const UInt32 frame[3] = {0xE00AC4A2, 22, 1};
  EXPECT_EQ(VXOFCPCommand(0, frame, sizeof frame), 0);
  VXODisableLogging(connection, 0);

  // The quadlet address is logged multiplied by 4: 0x3000082 becomes 0x0C000208. The three frame
  // words close the log unchanged.
  const std::vector<UInt32> expected = {2, 0x00010000, q * 4, v, 0x0003FFFF, 0xF0000B00, 0xE00AC4A2, 22, 1};
  // This has to stop the test on a mismatch, because the next check reads exactly that many words
  // through the raw log pointer.
  ASSERT_EQ(VXOQueryLogSize(connection, 0), expected.size());
  const UInt32* log = VXOQueryLogData(connection, 0);
  EXPECT_EQ(std::vector<UInt32>(log, log + expected.size()), expected);

  auto lines = ReadLines(trace);
  EXPECT_EQ(CountLines(lines, "WQ"), 0u);
  EXPECT_EQ(CountLines(lines, "WB"), 0u);
  EXPECT_EQ(machine.boxes[0]->Quad(q), before);
  EXPECT_TRUE(machine.boxes[0]->Frames().empty());

  // Logging off: the same write reaches the box.
  EXPECT_EQ(VXOWriteQuadToMemorySync(0, q, v), 0);
  EXPECT_EQ(machine.boxes[0]->Quad(q), v);
}

TEST_F(LibraryTest, OfflineSecondZeroesBlocksAndReportsIt) {
  std::string trace = TempPath("offline-trace.txt");
  Start("TRV-8:1", trace.c_str());
  auto& box = machine.boxes[0];
  // The failing read and the refused calls after it must fall within one clock second, or the box
  // would be asked again too early.
  AlignToSecond();
  UInt32 words[2] = {1, 1};
  // The injected error applies to reads. The first block read gets the bus error itself; the calls
  // after it get kVXOErrBoxOffline instead.
  box->InjectError(vxo::sim::kBusTimeout, 1, vxo::sim::InjectOn::kReads);
  EXPECT_EQ(VXOReadBlockFromMemorySync(0, 0xD000, 2, words), OSStatus(0xE00002D6));

  // Counted after the failed read, so the later comparison covers only the calls made while the
  // box is offline.
  const size_t blockReads = CountLines(ReadLines(trace), "RB");
  // Set to non-zero again so that the zeros checked below can only come from the refused call.
  words[0] = words[1] = 1;
  EXPECT_EQ(VXOReadBlockFromMemorySync(0, 0xD000, 2, words), kVXOErrBoxOffline);
  EXPECT_EQ(words[0], 0u);
  EXPECT_EQ(words[1], 0u);
  const UInt32 frame[2] = {0xE00AC4A2, 22};
  EXPECT_EQ(VXOFCPCommand(0, frame, sizeof frame), kVXOErrBoxOffline);
  EXPECT_EQ(VXOWriteQuadBlockToMemorySync(0, 0x3000082, words, 2), kVXOErrBoxOffline);
  auto lines = ReadLines(trace);
  EXPECT_EQ(CountLines(lines, "RB"), blockReads);  // no transaction
  EXPECT_EQ(CountLines(lines, "WB"), 0u);
  EXPECT_TRUE(box->Frames().empty());

  // Quadlets still reach the bus.
  const size_t quadReads = CountLines(lines, "RQ");
  EXPECT_EQ(VXOReadQuadFromMemorySync(0, 0xD000), box->Quad(0xD000));
  EXPECT_EQ(CountLines(ReadLines(trace), "RQ"), quadReads + 1);

  // The next second the box is asked again; words come in host order.
  vxo::clock::Advance(vxo::clock::kNanosPerSecond);
  EXPECT_EQ(VXOReadBlockFromMemorySync(0, 0xD000, 2, words), 0);
  // The count is in quadlets: word 1 comes from address 0xD001, not from 0xD004.
  EXPECT_EQ(words[0], box->Quad(0xD000));
  EXPECT_EQ(words[1], box->Quad(0xD001));
  EXPECT_EQ(CountLines(ReadLines(trace), "RB"), blockReads + 1);
}

// With no box on the bus the error value depends on the call: block reads and FCP commands give
// kVXOErrNoDevice, block writes and resets give -1. A quadlet read has no status to return, so its
// 0 cannot be told from a stored zero.
TEST_F(LibraryTest, MissingBoxFallbacks) {
  Start("");
  UInt32 w[1];
  EXPECT_EQ(VXOReadQuadFromMemorySync(0, 0xD000), 0u);
  EXPECT_EQ(VXOReadBlockFromMemorySync(0, 0xD000, 1, w), kVXOErrNoDevice);
  EXPECT_EQ(VXOWriteQuadBlockToMemorySync(0, 0xD000, w, 1), -1);
  EXPECT_EQ(VXOFCPCommand(0, w, 4), kVXOErrNoDevice);
  EXPECT_EQ(VXOResetNthBox(connection, 0), -1);
  EXPECT_EQ(VXOResetAllBoxes(), -1);
}

}  // namespace
