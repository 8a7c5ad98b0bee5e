#include "boxaccess/VXOFlashFileSystem.h"

#include <cstdlib>

#include "VXOLibraryFixture.h"
#include "platform/carbon/EventLoopTimers.h"
#include "platform/cocoa/NSPanel.h"

namespace {

constexpr UInt32 kDir = 0x1010000, kData = 0x1088000, kFixed = 0xC100;

std::vector<UInt32> Quads(vxo::sim::Box& box, UInt32 quad, UInt32 n) {
  std::vector<UInt32> w(n);
  for (UInt32 i = 0; i < n; ++i) w[i] = box.Quad(quad + i);
  return w;
}

std::vector<UInt32> Words(UInt32 first, UInt32 n) {
  std::vector<UInt32> w(n);
  for (UInt32 i = 0; i < n; ++i) w[i] = first + i * 0x00010001;
  return w;
}

// The file's words as read through the library; empty on an error.
std::vector<UInt32> ReadFile(VXOConnection* c, SInt32 file, OSStatus* result = nullptr) {
  UInt32 count = 99;
  UInt32* data = nullptr;
  OSStatus err = VXOReadPersistentFile(c, 0, file, &count, &data);
  if (result) *result = err;
  std::vector<UInt32> out(data, data + count);
  std::free(data);
  return out;
}

std::vector<UInt32> WithTrailer(std::vector<UInt32> w) {
  const UInt32 sum = VXOFlashChecksum(w.data(), UInt32(w.size()));
  w.push_back(sum);
  w.push_back(kVXOChecksumTag);
  return w;
}

class FlashTest : public LibraryTest {
 protected:
  void StartBox(UInt32 directoryLocations = 4096) {
    vxo::sim::SimMachine m = vxo::sim::BuildSimMachine("TRV-8:1", nullptr);
    m.boxes[0]->SetQuad(0xD018, directoryLocations);
    Start(std::move(m));
    ASSERT_TRUE(ServeUntil(1));
    ASSERT_EQ(VXOQuerySupportsNewPersistenceSystem(connection, 0), 1u);
  }
  vxo::sim::Box& box() { return *machine.boxes[0]; }
  VXOFlashFileSystem* fs() { return VXOQueryNthVXOUnit(0)->fFlashFileSystem; }
};

TEST(VXOFlashChecksum, SumsBothHalvesOfEveryWord) {
  const UInt32 one = 0x00020001;
  EXPECT_EQ(VXOFlashChecksum(&one, 1), 3u);
  const UInt32 two[2] = {0xFFFFFFFF, 0xFFFF0001};
  EXPECT_EQ(VXOFlashChecksum(two, 2), 0xFFFFu * 3 + 1);
}

TEST_F(FlashTest, FileThreeGoesWhereTheLayoutSaysAndARewriteReplacesIt) {
  StartBox();
  const std::vector<UInt32> data = Words(0x00020001, 10);
  VXOSavePersistentFile(connection, 0, 3, 10, data.data());

  // 24 words at offset 1: 20 locations of data, the checksum and 'cksm'.
  std::vector<UInt32> locations = Quads(box(), kData + 1, 24);
  for (UInt32 i = 0; i < 10; ++i) {
    EXPECT_EQ(locations[2 * i], data[i] & 0xFFFF);
    EXPECT_EQ(locations[2 * i + 1], data[i] >> 16);
  }
  const UInt32 sum = VXOFlashChecksum(data.data(), 10);
  EXPECT_EQ(Quads(box(), kData + 21, 4), (std::vector<UInt32>{sum & 0xFFFF, sum >> 16, 0x736D, 0x636B}));
  EXPECT_EQ(box().Quad(kData), 0xFFFFFFFFu);       // offset 0 is never handed out
  EXPECT_EQ(box().Quad(kData + 25), 0xFFFFFFFFu);  // nothing beyond
  // Directory entry 0: {stamp << 16 | id + 1, offset, length}; fixed entry 3.
  EXPECT_EQ(Quads(box(), kDir, 7), (std::vector<UInt32>{4, 1, 1, 0, 24, 0, 0xFFFFFFFF}));
  EXPECT_EQ(Quads(box(), kFixed + 12, 4), (std::vector<UInt32>{0, 1, 24, 1}));
  EXPECT_EQ(ReadFile(connection, 3), WithTrailer(data));

  const std::vector<UInt32> data2 = Words(0x00500007, 10);
  VXOSavePersistentFile(connection, 0, 3, 10, data2.data());
  EXPECT_EQ(Quads(box(), kDir, 2), (std::vector<UInt32>{0, 0}));  // old entry's id and stamp programmed to 0
  EXPECT_EQ(Quads(box(), kDir + 6, 6), (std::vector<UInt32>{4, 1, 25, 0, 24, 0}));
  EXPECT_EQ(Quads(box(), kFixed + 12, 4), (std::vector<UInt32>{1, 25, 24, 1}));
  EXPECT_EQ(ReadFile(connection, 3), WithTrailer(data2));

  OSStatus err = 0;
  EXPECT_TRUE(ReadFile(connection, 7, &err).empty());
  EXPECT_EQ(err, -43);
}

TEST_F(FlashTest, FaultyAreasAreSkippedAndTheOldCopyKeptUntilTheNewVerifies) {
  StartBox();
  const std::vector<UInt32> old = Words(0x11, 4), fresh = Words(0x22, 4);
  VXOSavePersistentFile(connection, 0, 5, 4, old.data());  // offset 1, 12 words
  // The next area is not erased: the copy goes to the area after it.
  box().SetQuad(kData + 13 + 3, 0x1234);
  ASSERT_EQ(fs()->WriteDataToFile(5, 4, fresh.data()), 0);
  EXPECT_EQ(ReadFile(connection, 5), WithTrailer(fresh));
  ASSERT_EQ(fs()->EntryCount(), 2u);
  EXPECT_EQ(fs()->Entry(0)->id, 0u);
  EXPECT_EQ(fs()->Entry(1)->offset, 25u);
  // A copy that does not read back right is written again in new space.
  box().CorruptNextFlashWords(1);
  ASSERT_EQ(fs()->WriteDataToFile(5, 4, old.data()), 0);
  EXPECT_EQ(ReadFile(connection, 5), WithTrailer(old));
  ASSERT_EQ(fs()->EntryCount(), 3u);
  EXPECT_EQ(fs()->Entry(1)->id, 0u);
  EXPECT_EQ(fs()->Entry(2)->offset, 49u);
}

TEST_F(FlashTest, AStatusThatNeverClearsFailsTheWriteAndLosesNothing) {
  StartBox();
  const std::vector<UInt32> old = Words(0x31, 3), fresh = Words(0x41, 3);
  VXOSavePersistentFile(connection, 0, 2, 3, old.data());
  box().SetFlashStatusStuck(true);
  const uint64_t before = vxo::clock::Now();
  EXPECT_EQ(fs()->WriteDataToFile(2, 3, fresh.data()), kVXOErrFlashTimeout);
  EXPECT_LT(vxo::clock::Now() - before, 2000000000ull);  // the 1 s limit, not for ever
  box().SetFlashStatusStuck(false);
  EXPECT_EQ(ReadFile(connection, 2), WithTrailer(old));
  EXPECT_EQ(fs()->EntryCount(), 1u);
}

TEST_F(FlashTest, ConsolidationKeepsEveryLiveFileAndAFullDirectoryConsolidatesFirst) {
  StartBox(3 * 6);  // room for three entries
  const std::vector<UInt32> a = Words(0xA, 5), b = Words(0xB, 7), b2 = Words(0xB2, 2), c = Words(0xC, 3);
  VXOSavePersistentFile(connection, 0, 0, 5, a.data());
  VXOSavePersistentFile(connection, 0, 13, 7, b.data());
  VXOSavePersistentFile(connection, 0, 13, 2, b2.data());  // entry 1 invalidated
  ASSERT_EQ(fs()->EntryCount(), 3u);
  ASSERT_EQ(fs()->WriteDataToFile(1, 3, c.data()), 0);  // consolidates, then entry 2
  EXPECT_EQ(fs()->EntryCount(), 3u);
  for (UInt32 i = 0; i < 3; ++i) EXPECT_NE(fs()->Entry(i)->id, 0u);
  EXPECT_EQ(ReadFile(connection, 0), WithTrailer(a));
  EXPECT_EQ(ReadFile(connection, 13), WithTrailer(b2));
  EXPECT_EQ(ReadFile(connection, 1), WithTrailer(c));
  EXPECT_EQ(Quads(box(), kFixed, 1), (std::vector<UInt32>{0}));
  EXPECT_EQ(Quads(box(), kFixed + 4, 1), (std::vector<UInt32>{2}));
  // The same survives a fresh look at the box's flash after a replug.
  box().Depart();
  vxo::clock::Advance(vxo::iokit::kDepartureGraceNanos + 1);
  ASSERT_TRUE(ServeUntil(2));
  box().Arrive();
  ASSERT_TRUE(ServeUntil(3));
  EXPECT_EQ(ReadFile(connection, 13), WithTrailer(b2));
  EXPECT_EQ(ReadFile(connection, 1), WithTrailer(c));
}

TEST_F(FlashTest, ErasingStateFilesKeepsTheOthers) {
  StartBox();
  const std::vector<UInt32> s = Words(0x5, 2), ir = Words(0x13, 2);
  VXOSavePersistentFile(connection, 0, 4, 2, s.data());
  VXOSavePersistentFile(connection, 0, 13, 2, ir.data());
  VXOEraseStateFiles(connection, 0);
  OSStatus err = 0;
  ReadFile(connection, 4, &err);
  EXPECT_EQ(err, -43);
  EXPECT_EQ(Quads(box(), kFixed + 16, 1), (std::vector<UInt32>{0xFFFFFFFF}));
  EXPECT_EQ(ReadFile(connection, 13), WithTrailer(ir));
  const auto frames = box().Frames();
  ASSERT_FALSE(frames.empty());
  bool sawErase = false;
  for (const auto& f : frames) sawErase |= f.Code() == 0 && f.Arguments() == std::vector<uint32_t>{0x1007000, 1};
  EXPECT_TRUE(sawErase);
}

TEST_F(FlashTest, AnOverlappingDirectoryHandsOutNoSpace) {
  vxo::sim::SimMachine m = vxo::sim::BuildSimMachine("TRV-8:1", nullptr);
  // Two entries over the same words, and a third reaching past the area.
  const UInt32 entries[3][6] = {{1, 1, 1, 0, 24, 0}, {2, 1, 9, 0, 24, 0}, {3, 1, 0xFFFF, 0xFFFF, 8, 0}};
  for (UInt32 e = 0; e < 3; ++e) {
    for (UInt32 i = 0; i < 6; ++i) m.boxes[0]->SetQuad(kDir + 6 * e + i, entries[e][i]);
  }
  Start(std::move(m));
  ASSERT_TRUE(ServeUntil(1));
  const UInt32 w = 1;
  EXPECT_NE(fs()->WriteDataToFile(4, 1, &w), 0);
  OSStatus err = 0;
  ReadFile(connection, 2, &err);
  EXPECT_EQ(err, -43);  // its entry lies outside the data area
  EXPECT_EQ(box().Quad(kData + 1), 0xFFFFFFFFu);  // nothing was written or erased
  EXPECT_EQ(fs()->EntryCount(), 3u);               // the table still names the box's slots
}

// The FCP 26 erase subcommands (3 directory, 4 data area) in a trace.
size_t EraseFrames(const std::string& trace) {
  size_t n = 0;
  for (const auto& l : FrameLines(trace)) {
    n += l.find(" 0000001a 00000000 00000003") != std::string::npos ||
         l.find(" 0000001a 00000000 00000004") != std::string::npos;
  }
  return n;
}

// A geometry read that fails when the box is added leaves the file system
// unavailable: a save is refused and erases nothing (a capacity of 0 would
// have consolidated the box's directory away); once the box answers again
// the next save reads the geometry and the old files are all there.
TEST_F(FlashTest, AFailedGeometryReadErasesNothingAndTheNextReadBringsTheFilesBack) {
  const std::string trace = TempPath("flash-geometry-trace.txt");
  Start(vxo::sim::BuildSimMachine("TRV-8:1", trace.c_str()));
  ASSERT_TRUE(ServeUntil(1));
  const std::vector<UInt32> old = Words(0x71, 4), other = Words(0x72, 3), fresh = Words(0x73, 2);
  ASSERT_EQ(VXOSavePersistentFile(connection, 0, 3, 4, old.data()), 0);
  ASSERT_EQ(VXOSavePersistentFile(connection, 0, 13, 3, other.data()), 0);
  // Replugged, the box fails the geometry read once; the transport then
  // treats it as offline for the rest of the second.
  box().Depart();
  vxo::clock::Advance(vxo::iokit::kDepartureGraceNanos + 1);
  ASSERT_TRUE(ServeUntil(2));
  AlignToSecond();
  box().FailReadsOf(0xD017, 1, vxo::sim::kBusTimeout);
  box().Arrive();
  ASSERT_TRUE(ServeUntil(3));
  EXPECT_FALSE(fs()->QueryGeometryRead());
  EXPECT_EQ(VXOSavePersistentFile(connection, 0, 5, 2, fresh.data()), kVXOErrFlashUnavailable);
  OSStatus err = 0;
  EXPECT_TRUE(ReadFile(connection, 3, &err).empty());
  EXPECT_EQ(err, kVXOErrFlashUnavailable);
  EXPECT_EQ(EraseFrames(trace), 0u);
  EXPECT_EQ(box().Quad(kDir), 4u);  // the directory as it was

  vxo::clock::Advance(1100000000ull);  // past the offline second
  EXPECT_EQ(VXOSavePersistentFile(connection, 0, 5, 2, fresh.data()), 0);
  EXPECT_TRUE(fs()->QueryGeometryRead());
  EXPECT_EQ(EraseFrames(trace), 0u);
  EXPECT_EQ(ReadFile(connection, 3), WithTrailer(old));
  EXPECT_EQ(ReadFile(connection, 13), WithTrailer(other));
  EXPECT_EQ(ReadFile(connection, 5), WithTrailer(fresh));
}

// Geometry the flash cannot hold makes the file system unavailable rather
// than a table sized by whatever the box said.
TEST_F(FlashTest, GeometryBeyondTheFlashIsRefused) {
  const struct {
    UInt32 quad, value;
  } cases[] = {
      {0xD018, 0xFFFFFFFF},  // directory size
      {0xD018, 0},           // no entry
      {0xD01A, 0x200000},    // data area past the flash's end
      {0xD017, 0x1088000},   // directory over the data area
      {0xD019, 0x900000},    // data area before the flash
      {0xD01D, 4096},        // next free slot beyond the directory
  };
  // One box a case, all on one bus.
  vxo::sim::SimMachine m = vxo::sim::BuildSimMachine("TRV-8:1,TRV-8:2,TRV-8:3,TRV-8:4,TRV-8:5,TRV-8:6", nullptr);
  for (size_t i = 0; i < std::size(cases); ++i) m.boxes[i]->SetQuad(cases[i].quad, cases[i].value);
  Start(std::move(m));
  ASSERT_TRUE(ServeUntil(std::size(cases)));
  const std::vector<UInt32> w = Words(0x5, 2);
  for (UInt32 i = 0; i < std::size(cases); ++i) {
    VXOFlashFileSystem* f = VXOQueryNthVXOUnit(i)->fFlashFileSystem;
    EXPECT_FALSE(f->QueryGeometryRead()) << i;
    EXPECT_EQ(f->DirectoryCapacity(), 0u) << i;
    EXPECT_EQ(VXOSavePersistentFile(connection, i, 3, 2, w.data()), kVXOErrFlashUnavailable) << i;
    for (const auto& frame : machine.boxes[i]->Frames()) EXPECT_NE(frame.Code(), 26u) << i;
  }
}

TEST_F(FlashTest, FileIdsBeyondTheEntryAreRefused) {
  StartBox();
  const UInt32 w = 7;
  EXPECT_EQ(VXOSavePersistentFile(connection, 0, 0xFFFE, 1, &w), kVXOErrInvalidParameter);
  EXPECT_EQ(VXOSavePersistentFile(connection, 0, 0x10003, 1, &w), kVXOErrInvalidParameter);
  EXPECT_EQ(fs()->EntryCount(), 0u);
  ASSERT_EQ(VXOSavePersistentFile(connection, 0, 0xFFFD, 1, &w), 0);
  EXPECT_EQ(box().Quad(kDir), 0xFFFEu);
  EXPECT_EQ(ReadFile(connection, 0xFFFD), WithTrailer({w}));
}

// A consolidation waits for each erase in steps of 0.1 s with the library
// lock let go and the application's timers served: the idle tick goes on.
// The progress panel is shown around it.
struct ConsolidationWatch {
  int ticks = 0;
  int ticksWithLockFree = 0;
  static inline int started = 0, ended = 0;
};

TEST_F(FlashTest, AConsolidationKeepsTheIdleTickAndLetsTheLockGo) {
  StartBox(3 * 6);
  ConsolidationWatch watch;
  ConsolidationWatch::started = ConsolidationWatch::ended = 0;
  VXOSetFlashProgressProcs([] { ConsolidationWatch::started++; }, [] { ConsolidationWatch::ended++; });
  const std::vector<UInt32> a = Words(0xA, 3), b = Words(0xB, 3);
  ASSERT_EQ(VXOSavePersistentFile(connection, 0, 0, 3, a.data()), 0);
  ASSERT_EQ(VXOSavePersistentFile(connection, 0, 1, 3, b.data()), 0);
  ASSERT_EQ(VXOSavePersistentFile(connection, 0, 1, 3, b.data()), 0);  // the first copy invalidated
  EventLoopTimerRef timer = nullptr;
  ASSERT_EQ(InstallEventLoopTimer(
                GetMainEventLoop(), 1.0 / 30, 1.0 / 30,
                [](EventLoopTimerRef, void* data) {
                  auto* w = static_cast<ConsolidationWatch*>(data);
                  w->ticks++;
                  if (gLockLevll == 0) w->ticksWithLockFree++;
                  // A save from the tick waits its turn rather than run inside the consolidation.
                  const UInt32 x = 1;
                  EXPECT_EQ(VXOSavePersistentFile(nullptr, 0, 2, 1, &x), kVXOErrFlashBusy);
                },
                &watch, &timer),
            noErr);
  ASSERT_EQ(VXOSavePersistentFile(connection, 0, 1, 3, a.data()), 0);  // the directory is full: consolidates
  RemoveEventLoopTimer(timer);
  VXOSetFlashProgressProcs(nullptr, nullptr);
  EXPECT_GE(watch.ticks, 2);
  EXPECT_EQ(watch.ticksWithLockFree, watch.ticks);
  EXPECT_EQ(ConsolidationWatch::started, 1);
  EXPECT_EQ(ConsolidationWatch::ended, 1);
  EXPECT_EQ(ReadFile(connection, 0), WithTrailer(a));
  EXPECT_EQ(ReadFile(connection, 1), WithTrailer(a));
}

// The framework's flash progress panel is up while the directory is
// consolidated and down afterwards, also when the consolidation fails.
TEST_F(FlashTest, TheProgressPanelIsUpDuringAConsolidationAndDownAfterEvenAFailedOne) {
  StartBox(3 * 6);  // room for three entries
  const std::vector<UInt32> a = Words(0xA, 3), b = Words(0xB, 3);
  ASSERT_EQ(VXOSavePersistentFile(connection, 0, 0, 3, a.data()), 0);
  ASSERT_EQ(VXOSavePersistentFile(connection, 0, 1, 3, b.data()), 0);
  ASSERT_EQ(VXOSavePersistentFile(connection, 0, 1, 3, b.data()), 0);
  struct Seen {
    int ticks = 0, withPanel = 0;
  } seen;
  EventLoopTimerRef timer = nullptr;
  ASSERT_EQ(InstallEventLoopTimer(
                GetMainEventLoop(), 1.0 / 30, 1.0 / 30,
                [](EventLoopTimerRef, void* data) {
                  auto* s = static_cast<Seen*>(data);
                  s->ticks++;
                  if (vxo::cocoa::OpenControllerWindows() == 1) s->withPanel++;
                },
                &seen, &timer),
            noErr);
  ASSERT_EQ(vxo::cocoa::OpenControllerWindows(), 0);
  ASSERT_EQ(VXOSavePersistentFile(connection, 0, 1, 3, a.data()), 0);  // the directory is full: consolidates
  EXPECT_GE(seen.ticks, 2);
  EXPECT_EQ(seen.withPanel, seen.ticks);
  EXPECT_EQ(vxo::cocoa::OpenControllerWindows(), 0);

  // Full again; this time the erase never completes.
  ASSERT_EQ(fs()->EntryCount(), 3u);
  seen = {};
  box().SetFlashStatusStuck(true);
  EXPECT_NE(VXOSavePersistentFile(connection, 0, 1, 3, b.data()), 0);
  box().SetFlashStatusStuck(false);
  RemoveEventLoopTimer(timer);
  EXPECT_GE(seen.ticks, 2);
  EXPECT_EQ(seen.withPanel, seen.ticks);
  EXPECT_EQ(vxo::cocoa::OpenControllerWindows(), 0);
  // The directory went though its status never cleared: the files it
  // listed are listed again, with what they held.
  EXPECT_EQ(ReadFile(connection, 0), WithTrailer(a));
  EXPECT_EQ(ReadFile(connection, 1), WithTrailer(a));
}

TEST_F(LibraryTest, LegacyFirmwareHasNoFlashFileSystem) {
  Start("TRV-8:1:fw=2.2.2");
  ASSERT_TRUE(ServeUntil(1));
  EXPECT_EQ(VXOQuerySupportsNewPersistenceSystem(connection, 0), 0u);
  VXOFlashFileSystem* fs = VXOQueryNthVXOUnit(0)->fFlashFileSystem;
  EXPECT_EQ(fs->DirectoryBase(), kVXOLegacyDirectoryBase);
  EXPECT_EQ(fs->DirectoryCapacity(), 682u);
  const UInt32 w = 1;
  VXOSavePersistentFile(connection, 0, 3, 1, &w);
  EXPECT_EQ(fs->EntryCount(), 0u);
  OSStatus err = 0;
  ReadFile(connection, 3, &err);
  EXPECT_EQ(err, -43);
}

}  // namespace
