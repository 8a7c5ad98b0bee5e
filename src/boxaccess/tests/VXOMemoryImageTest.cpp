#include "boxaccess/VXOMemoryImage.h"

#include <sys/stat.h>

#include <chrono>
#include <fstream>
#include <functional>

#include "VXOLibraryFixture.h"

namespace {

void WriteBytes(const std::string& path, const std::vector<UInt8>& bytes) {
  std::ofstream out(path, std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}

// A package of count 16-bit words: version, checksum, length, the chooser's
// sentinel at bytes 12-19, then data; statedLength 0 means count.
std::vector<UInt16> Package(UInt32 count, UInt32 statedLength = 0) {
  std::vector<UInt16> w(count);
  const UInt32 version = (5u << 22) | (1u << 12) | 2;
  w[0] = UInt16(version >> 16), w[1] = UInt16(version);
  const UInt32 length = statedLength ? statedLength : count;
  w[3] = UInt16(length >> 16), w[4] = UInt16(length);
  w[6] = w[7] = 0xFFFF, w[8] = 0x9955, w[9] = 0x66AA;
  for (UInt32 i = 10; i < count; ++i) w[i] = UInt16(i * 7);
  UInt32 sum = 0;
  for (UInt32 i = 3; i < std::min(length, count); ++i) sum += w[i];
  w[2] = UInt16(sum);
  return w;
}

std::vector<UInt8> Bytes(const std::vector<UInt16>& w) {
  std::vector<UInt8> b;
  for (UInt16 v : w) b.push_back(UInt8(v >> 8)), b.push_back(UInt8(v));
  return b;
}

class CountingFeedback : public VXOProgramFeedback {
 public:
  void SetStepText(const char* text) override { steps.push_back(text); }
  void Advance() override { ++progress; }
  std::vector<std::string> steps;
  int progress = 0;
};

TEST(VXOMemoryImage, LoadsBigEndianWordsAndChecksBoundedByTheImage) {
  const std::string path = TempPath("image4.bin");
  WriteBytes(path, {0x12, 0x34, 0x56, 0x78, 0x9A});
  VXOMemoryImage image = VXOLoadImageFromBinaryFile(path.c_str());
  ASSERT_EQ(image.count, 2u);
  EXPECT_EQ(image.words[0], 0x1234u);
  EXPECT_EQ(image.words[1], 0x5678u);
  VXOReleaseMemoryImage(&image);
  EXPECT_EQ(image.count, 0u);
  EXPECT_EQ(VXOLoadImageFromBinaryFile("/nonexistent/x.bin").words, nullptr);

  UInt32 w[6] = {0, 0, 0x1006, 0, 6, 0x1000};
  VXOMemoryImage six = {6, w};
  EXPECT_EQ(VXOImageComputeChecksumWithLength(six, 3, 0, 6), 0x1006u);
  EXPECT_EQ(VXOImageComputeChecksumWithLength(six, 3, 0, 1000), 0x1006u);  // never past the image
  EXPECT_TRUE(VXOImageIsValidPackage(six));
  w[4] = 7;  // stated length beyond the image
  EXPECT_FALSE(VXOImageIsValidPackage(six));
  w[4] = 4;  // below the header
  EXPECT_FALSE(VXOImageIsValidPackage(six));
}

TEST_F(LibraryTest, APackageIsStagedVerifiedErasedProgrammedAndTheBoxReset) {
  const std::string trace = TempPath("package.trace");
  Start("TRV-8:1", trace.c_str());
  ASSERT_TRUE(ServeUntil(1));
  auto& box = *machine.boxes[0];
  const std::vector<UInt16> words = Package(1100);
  const std::string path = TempPath("package.bin");
  WriteBytes(path, Bytes(words));
  CountingFeedback feedback;
  gVXOProgramFeedback = &feedback;
  box.ClearFrames();
  const uint64_t start = vxo::clock::Now();
  EXPECT_EQ(VXODoProgramPackage(0, path.c_str()), 0);
  gVXOProgramFeedback = nullptr;
  // The waits were taken on the virtual clock, which only they move.
  EXPECT_GE(vxo::clock::Now() - start, 3220000000ull);  // 1 block x 3 s, then 1100 x 0.2 ms

  std::vector<std::vector<uint32_t>> commands;
  for (const auto& f : box.Frames()) {
    std::vector<uint32_t> c = {f.Code()};
    for (uint32_t a : f.Arguments()) c.push_back(a);
    commands.push_back(c);
  }
  EXPECT_EQ(commands, (std::vector<std::vector<uint32_t>>{{5, 0x1018000, 1}, {7, 0x1018000, 1100, 0x20000}, {9}}));
  EXPECT_EQ(box.ResetCount(), 1u);
  for (UInt32 i = 0; i < words.size(); ++i) {
    ASSERT_EQ(box.Quad(0x20000 + i), words[i]) << i;
    ASSERT_EQ(box.Quad(0x1018000 + i), words[i]) << i;
  }
  EXPECT_EQ(feedback.steps, (std::vector<std::string>{"Writing Firmware...", "Reading back Firmware...",
                                                      "Readback Succeeded.", "Unlocking the package area...",
                                                      "Programming the package area...", "Resetting the hardware..."}));
  EXPECT_EQ(feedback.progress, 6 + 2 + 2 + 24 + 24);  // steps, full 500-quad pieces each way, the waits
  EXPECT_NE(VXOQueryNthVXOUnit(0), nullptr);  // back after the reset
  // Written and read back in pieces of 500, 500 and 100 quads.
  std::vector<std::string> pieces;
  for (const std::string& line : ReadLines(trace)) {
    const size_t at = line.find("0000:000");
    if ((line.rfind("WB", 0) == 0 || line.rfind("RB", 0) == 0) && at != std::string::npos) {
      const UInt32 address = UInt32(std::stoul(line.substr(at + 5, 8), nullptr, 16));
      if (address >= 0x80000 && address < 0x80000 + 4 * 1100) {
        pieces.push_back(line.substr(0, 2) + " " + line.substr(at + 5, 8) + " " +
                         line.substr(at + 14, line.find(' ', at + 14) - (at + 14)));
      }
    }
  }
  EXPECT_EQ(pieces, (std::vector<std::string>{"WB 00080000 500", "WB 000807d0 500", "WB 00080fa0 100",
                                              "RB 00080000 500", "RB 000807d0 500", "RB 00080fa0 100"}));
}

// A feedback that unplugs the box when the run reaches a step.
class UnplugAtStep : public CountingFeedback {
 public:
  UnplugAtStep(LibraryTest*, std::function<void()> unplug, const char* step)
      : fUnplug(std::move(unplug)), fStep(step) {}
  void SetStepText(const char* text) override {
    CountingFeedback::SetStepText(text);
    if (std::string(text) == fStep) fUnplug();
  }
  std::function<void()> fUnplug;
  std::string fStep;
};

// The run is pinned to the box it began on: when that box leaves, the
// box that then holds its index gets nothing, and the run ends with an error.
TEST_F(LibraryTest, ABoxUnpluggedDuringProgrammingEndsTheRunAndTheNextBoxGetsNothing) {
  const std::string trace = TempPath("package-unplug.trace");
  Start("TRV-8:1,TRV-8:2", trace.c_str());
  ASSERT_TRUE(ServeUntil(2));
  const std::string path = TempPath("package-unplug.bin");
  WriteBytes(path, Bytes(Package(600)));
  const struct {
    const char* step;
    OSStatus result;
  } cases[] = {
      {"Reading back Firmware...", -1},  // the read-back fails: a write error
      {"Programming the package area...", kVXOErrNoDevice},
      {"Resetting the hardware...", kVXOErrNoDevice},
  };
  auto boxWith = [&](UInt32 uid) -> vxo::sim::Box& {
    for (auto& b : machine.boxes) {
      if (b->UniqueID() == uid) return *b;
    }
    return *machine.boxes[0];
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.step);
    vxo::sim::Box& first = boxWith(UInt32(VXOGetUniqueID(connection, 0)));
    vxo::sim::Box& next = boxWith(UInt32(VXOGetUniqueID(connection, 1)));
    char id[16];
    std::snprintf(id, sizeof id, " %.8x ", unsigned(next.UniqueID()));
    next.ClearFrames();
    next.SetQuad(0x20000, 0);
    const size_t events = model.events.size();
    UnplugAtStep feedback(
        this,
        [&] {
          first.Depart();
          vxo::clock::Advance(vxo::iokit::kDepartureGraceNanos + 1);
          ASSERT_TRUE(ServeUntil(events + 1));
          ASSERT_EQ(VXOGetNumberOfBoxes(), 1u);
        },
        c.step);
    gVXOProgramFeedback = &feedback;
    const size_t before = ReadLines(trace).size();
    EXPECT_EQ(VXODoProgramPackage(0, path.c_str()), c.result);
    gVXOProgramFeedback = nullptr;
    const std::vector<std::string> lines = ReadLines(trace);
    for (size_t i = before; i < lines.size(); ++i) {
      EXPECT_FALSE(lines[i][0] == 'W' && lines[i].find(id) != std::string::npos) << lines[i];
    }
    EXPECT_TRUE(next.Frames().empty());
    EXPECT_EQ(next.Quad(0x20000), 0u);
    EXPECT_EQ(next.ResetCount(), 0u);
    // The box comes back (at the end of the list) for the next case.
    first.Arrive();
    ASSERT_TRUE(ServeUntil(events + 2));
    vxo::clock::Advance(1100000000ull);
  }
}

TEST_F(LibraryTest, APackageWhoseLengthDoesNotHoldIsRefusedBeforeAnyWrite) {
  Start("TRV-8:1");
  ASSERT_TRUE(ServeUntil(1));
  auto& box = *machine.boxes[0];
  box.ClearFrames();
  const std::string path = TempPath("bad-package.bin");
  // Past the file, below the header, past the package area with every
  // word present.
  const std::pair<UInt32, UInt32> cases[] = {{1100, 1101}, {1100, 4}, {kVXOPackageMaxWords + 1, 0}, {0x40000, 0}};
  for (const auto& [count, stated] : cases) {
    WriteBytes(path, Bytes(Package(count, stated)));
    EXPECT_EQ(VXODoProgramPackage(0, path.c_str()), -1) << count << " " << stated;
  }
  // A binary package whose first byte is '0' reads as text, which it is
  // not: refused, not written in another form than the one checked.
  std::vector<UInt8> digit = Bytes(Package(1100));
  digit[0] = '0';
  WriteBytes(path, digit);
  EXPECT_EQ(VXODoProgramPackage(0, path.c_str()), -1);
  EXPECT_EQ(VXODoProgramPackage(0, "/nonexistent/package.bin"), -1);
  const std::string fifo = TempPath("package.fifo");
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  EXPECT_EQ(VXODoProgramPackage(0, fifo.c_str()), -1);  // not waited on
  EXPECT_EQ(VXOLoadImageFromBinaryFile(fifo.c_str()).words, nullptr);
  std::remove(fifo.c_str());
  EXPECT_TRUE(box.Frames().empty());
  EXPECT_EQ(box.Quad(0x20000), 0u);
  EXPECT_EQ(box.Quad(0x1018000), 0xFFFFFFFFu);
}

// The words of the larger file's first 1100 only: nothing past the
// stated length reaches the staging area, the message queue or the flash.
TEST_F(LibraryTest, OnlyTheStatedWordsOfALargerFileAreProgrammed) {
  Start("TRV-8:1");
  ASSERT_TRUE(ServeUntil(1));
  auto& box = *machine.boxes[0];
  const std::string path = TempPath("larger-package.bin");
  const std::vector<UInt16> words = Package(0x30000, 1100);
  WriteBytes(path, Bytes(words));
  box.SetQuad(0x40000, 0x5A5A5A5A);
  box.ClearFrames();
  EXPECT_EQ(VXODoProgramPackage(0, path.c_str()), 0);
  ASSERT_EQ(box.Frames().size(), 3u);
  EXPECT_EQ(box.Frames()[1].Arguments(), (std::vector<uint32_t>{0x1018000, 1100, 0x20000}));
  EXPECT_EQ(box.Quad(0x20000 + 1099), words[1099]);
  EXPECT_EQ(box.Quad(0x20000 + 1100), 0u);
  EXPECT_EQ(box.Quad(0x40000), 0x5A5A5A5Au);
  EXPECT_EQ(box.Quad(0x1018000 + 1100), 0xFFFFFFFFu);
}

// The reader of both forms, on bytes: words, the bound and malformed lines.
TEST(VXOPackageReader, ReadsBothFormsBoundedAndRefusesMalformedLines) {
  const struct {
    std::string bytes;
    UInt32 maxWords;
    bool ok;
    std::vector<UInt32> words;
    bool more;
  } cases[] = {
      {"\x12\x34\x56\x78\x9a", 8, true, {0x1234, 0x5678}, false},
      {"\x12\x34\x56\x78\x9a\xbc", 1, true, {0x1234}, true},
      {"0012\n0x34\r\n  ffffFFFF \nabc", 8, true, {0x12, 0x34, 0xFFFFFFFF}, false},
      {"0012\n0034\n0056\n", 2, true, {0x12, 0x34}, true},
      {"@any header at all\n1\n2\n", 8, true, {1, 2}, false},
      {"@only a header", 8, true, {}, false},
      {"0012\n123456789\n", 8, false, {}, false},       // wider than a word
      {"0012\nzz\n", 8, false, {}, false},              // not hexadecimal
      {"0012\n\n", 8, false, {}, false},                // empty line
      {"0012\n1 2\n", 8, false, {}, false},             // two numbers
      {"0" + std::string(100, ' ') + "\n", 8, false, {}, false},  // longer than a line may be
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.bytes);
    const auto* bytes = reinterpret_cast<const UInt8*>(c.bytes.data());
    std::vector<UInt32> words;
    Boolean more = false;
    ASSERT_EQ(bool(VXOReadPackageWords(bytes, c.bytes.size(), VXOPackageFormOf(bytes, c.bytes.size()), c.maxWords,
                                       &words, &more)),
              c.ok);
    if (!c.ok) continue;
    EXPECT_EQ(words, c.words);
    EXPECT_EQ(bool(more), c.more);
  }
}

TEST_F(LibraryTest, TextPackageFilesGiveOneWordALine) {
  Start("TRV-8:1");
  ASSERT_TRUE(ServeUntil(1));
  const std::string path = TempPath("package.txt");
  const std::string text = "@header line\n1234\nabcd\n5\n";
  WriteBytes(path, std::vector<UInt8>(text.begin(), text.end()));
  EXPECT_EQ(VXOWriteFileCommand(0, path.c_str(), 0x20000), 3u);
  EXPECT_EQ(machine.boxes[0]->Quad(0x20001), 0xABCDu);
  const std::string zero = "0012\n0034\n";
  WriteBytes(path, std::vector<UInt8>(zero.begin(), zero.end()));
  EXPECT_EQ(VXOWriteFileCommand(0, path.c_str(), 0x20000), 2u);
  EXPECT_EQ(machine.boxes[0]->Quad(0x20001), 0x34u);
}

}  // namespace
