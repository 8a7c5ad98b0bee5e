/*
 * Checks the preference store from its file format up to its typed accessors. Most tests seed a
 * file or begin with none, start an application that opens the store, change values, let time pass
 * with Run, and compare the file byte for byte. Changes reach the disk by a delayed flush, an
 * explicit FlushPreferences or the last flush when the application is deleted. Other tests cover
 * damaged, unusable and locked files, where the old contents must survive. The application, the
 * flushing switch, the clock and the waiting dialogs are global, so TearDown resets them after
 * each test.
 */
#include "framework/KDXPreferences.h"

#include <gtest/gtest.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "framework/KDXApplication.h"
#include "framework/KDXDeferredDialogs.h"
#include "platform/core/ByteOrder.h"
#include "tests/support/VXOTestSupport.h"

namespace {

using Bytes = std::vector<UInt8>;

// High byte first, so 0x01020304 is stored as 01 02 03 04 whatever the byte order of the machine.
void Put32(Bytes& b, UInt32 v) {
  for (int s = 24; s >= 0; s -= 8) b.push_back(UInt8(v >> s));
}
// A record is a 12-byte header of key, sub-key and data length, then the data. An int record
// therefore takes 16 bytes.
Bytes Record(UInt32 key, UInt32 subKey, const Bytes& data) {
  Bytes b;
  Put32(b, key);
  Put32(b, subKey);
  Put32(b, UInt32(data.size()));
  b.insert(b.end(), data.begin(), data.end());
  return b;
}

// A fresh HOME per test, with the store under its Preferences folder.
struct KDXPreferencesTest : ::testing::Test {
  // Leaves the application unstarted, because a test that seeds a file or builds an odd one must
  // do so before Start opens the store.
  void SetUp() override {
    fresh = std::make_unique<vxo::test::FreshHome>("prefs");
    home = fresh->Path();
    folder = fresh->ConfigFolder() + "/VXOConsole Preferences";
    file = folder + "/VXO Console Prefs";
    vxo::clock::UseVirtualClock(true);
  }
  void TearDown() override {
    // Does nothing after Stop, which leaves the pointer null. The application goes before the
    // clock is switched back, since its deletion can still flush.
    delete app;
    KDXDropDeferredDialogs();  // the notices of files set aside
    EnablePreferenceFlushing(false);
    vxo::clock::UseVirtualClock(false);
  }
  std::unique_ptr<vxo::test::FreshHome> fresh;
  void Start() { app = new KDXApplication('vCon', 'cnsl', "VXO Console Prefs", "VXOConsole Preferences"); }
  // Deleting the application makes the last flush, even with flushing off. The null keeps TearDown
  // from deleting it again.
  void Stop() { delete app; app = nullptr; }
  void Seed(const Bytes& contents) {
    vxo::test::MakeFolders(folder);
    vxo::test::WriteFile(file, std::string(contents.begin(), contents.end()));
  }
  // A missing file gives an empty result, while a new store already holds two bytes, so the tests
  // can tell the two apart.
  Bytes Contents() const {
    std::ifstream in(file, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
  }
  // The false lets the run loop go on for the whole time instead of returning after the first
  // event it handles.
  void Run(double seconds) { CFRunLoopRunInMode(kCFRunLoopDefaultMode, seconds, false); }

  std::string home, folder, file;
  KDXApplication* app = nullptr;
};

TEST_F(KDXPreferencesTest, NewFileHoldsTheVersionWordAndDefaultsApply) {
  Start();
  EXPECT_EQ(Contents(), (Bytes{0x00, 0x01}));
  OSType type = 0, creator = 0;
  // The type and creator are compared only where the file system can give them back.
  if (vxo::carbon::GetFinderTypeAndCreator(file.c_str(), &type, &creator)) {
    EXPECT_EQ(type, OSType('PREF'));
    EXPECT_EQ(creator, OSType('vCon'));
  }
  // Starts at neither 0 nor 1, so the 1 below can come only from the default.
  int csbg = -1;
  QueryPreferenceDefault('CSBG', csbg, 1);
  EXPECT_EQ(csbg, 1);
  bool gl = true;
  // This form has no default: for a missing record it must leave the variable as it was.
  QueryPreference('opnG', gl);
  EXPECT_TRUE(gl);
}

TEST_F(KDXPreferencesTest, ABurstOfChangesIsWrittenOnceOneSecondAfterTheFirst) {
  Start();
  EnablePreferenceFlushing(true);
  for (int i = 0; i < 10; ++i) {
    // The changes come at 0, 0.09 and so on up to 0.81 s, and the loop ends at 0.90. Were the
    // delay restarted by each change, the write would come at 1.81 s instead of 1.
    UpdatePreference('dobL', i);
    Run(0.09);
  }
  Run(0.05);  // t = 0.95
  EXPECT_EQ(Contents(), (Bytes{0x00, 0x01}));
  Run(0.1);  // t = 1.05
  Bytes expected{0x00, 0x01};
  // One record with the last value, 9: later changes replace the earlier ones before the write.
  Bytes r = Record('dobL', 0, {0, 0, 0, 9});
  expected.insert(expected.end(), r.begin(), r.end());
  EXPECT_EQ(Contents(), expected);
  // Nothing is left pending: the file does not change again by itself.
  unlink(file.c_str());
  Run(5.0);
  EXPECT_TRUE(Contents().empty());
}

TEST_F(KDXPreferencesTest, ChangesWaitForTheLastFlushWhileFlushingIsOff) {
  Start();
  UpdatePreference('MPFD', 1);
  long big = 0x01020304;
  UpdatePreference('SORP', big, 'abcd');
  Run(3.0);
  EXPECT_EQ(Contents(), (Bytes{0x00, 0x01}));
  Stop();
  // A new store reads the file again, so the values below must have come from disk and not from
  // memory.
  Start();
  int mpfd = 0;
  long sorp = 0;
  QueryPreferenceDefault('MPFD', mpfd, 0);
  QueryPreferenceDefault('SORP', sorp, 0L, 'abcd');
  EXPECT_EQ(mpfd, 1);
  EXPECT_EQ(sorp, 0x01020304);
  EXPECT_EQ(app->QueryPrefs()->QueryPreferenceLength('SORP', 'abcd'), 4);  // long is 4 bytes
}

// A file of another version, one without a version word, one that is no
// file to read: each is kept aside under a name that says so, the user is
// told once, the store begins with a new file.
TEST_F(KDXPreferencesTest, AFileItCannotUseGoesAsideAndANewOneBegins) {
  Bytes v2{0x00, 0x02};
  Bytes r = Record('dobL', 0, {0, 0, 0, 1});
  v2.insert(v2.end(), r.begin(), r.end());
  struct Case {
    const char* what;
    const char* aside;
  } cases[] = {{"version 2", " (other version)"}, {"one byte", " (damaged)"}, {"fifo", " (unreadable)"},
               {"folder", " (unreadable)"}, {"link to /dev/zero", " (unreadable)"}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Made anew in each round, because the end of the round removes the whole folder.
    vxo::test::MakeFolders(folder);
    const std::string what = c.what;
    if (what == "version 2") Seed(v2);
    if (what == "one byte") Seed(Bytes{0x00});
    if (what == "fifo") {
      ASSERT_EQ(mkfifo(file.c_str(), 0600), 0);
    }
    if (what == "folder") {
      ASSERT_EQ(mkdir(file.c_str(), 0700), 0);
    }
    if (what == "link to /dev/zero") {
      ASSERT_EQ(symlink("/dev/zero", file.c_str()), 0);
    }
    struct stat before {};
    // lstat looks at the link itself and not at /dev/zero. The same inode number under the new
    // name later shows that the file was renamed, not copied.
    ASSERT_EQ(lstat(file.c_str(), &before), 0);
    Start();
    EXPECT_FALSE(app->QueryPrefs()->QueryLeavesFileAlone());
    EXPECT_FALSE(app->QueryPrefs()->QueryHasPreference('dobL'));
    EXPECT_EQ(Contents(), (Bytes{0x00, 0x01}));
    EXPECT_EQ(KDXDeferredDialogsPending(), 1u);
    struct stat aside {};
    ASSERT_EQ(lstat((file + c.aside).c_str(), &aside), 0);
    EXPECT_EQ(aside.st_ino, before.st_ino);
    Stop();
    // Without this the notice would still be waiting in the next round, and the count of 1 would
    // fail.
    KDXDropDeferredDialogs();
    vxo::test::RemoveTree(folder);
  }
}

// A record whose length runs past the end: the records before it answer,
// the file as it was is copied aside, and the next write leaves the damage
// behind.
TEST_F(KDXPreferencesTest, ADamagedRecordKeepsTheOnesBeforeItAndACopyAside) {
  Bytes f{0x00, 0x01};
  for (const Bytes& b : {Record('dobL', 0, {0, 0, 0, 1}), Record('MPFD', 0, {0, 0, 0, 1})}) f.insert(f.end(), b.begin(), b.end());
  // The header still says 4 bytes, but after pop_back only 3 are left.
  Bytes bad = Record('last', 0, {1, 2, 3, 4});
  bad.pop_back();
  f.insert(f.end(), bad.begin(), bad.end());
  Seed(f);
  // Switched on before Start, because the write expected below follows from reading the damaged
  // file; the test itself changes no preference.
  EnablePreferenceFlushing(true);
  Start();
  KDXPreferences* p = app->QueryPrefs();
  EXPECT_TRUE(p->QueryHasPreference('dobL'));
  EXPECT_TRUE(p->QueryHasPreference('MPFD'));
  EXPECT_FALSE(p->QueryHasPreference('last'));
  EXPECT_EQ(KDXDeferredDialogsPending(), 1u);
  std::ifstream in(file + " (damaged)", std::ios::binary);
  // The copy has all the bytes, the broken record included.
  EXPECT_EQ(Bytes(std::istreambuf_iterator<char>(in), {}), f);
  Run(2.0);
  Bytes kept{0x00, 0x01};
  for (const Bytes& b : {Record('dobL', 0, {0, 0, 0, 1}), Record('MPFD', 0, {0, 0, 0, 1})}) kept.insert(kept.end(), b.begin(), b.end());
  EXPECT_EQ(Contents(), kept);
}

// A file the store cannot replace (another version in a folder it may not
// change) or cannot read (a size past the bound, or one the 32-bit call
// cannot give): the store starts from the defaults in memory, answers from
// memory, logs once, and neither deletes nor writes over the file.
TEST_F(KDXPreferencesTest, AFileThisRunCannotUseIsLeftAlone) {
  Bytes v2{0x00, 0x02};
  Bytes r = Record('dobL', 0, {0, 0, 0, 1});
  v2.insert(v2.end(), r.begin(), r.end());
  struct Case {
    const char* what;
    off_t sparseSize;  // 0: the version-2 file in a folder that cannot change
  } cases[] = {{"version 2, folder unchangeable", 0},
               {"over 16 MiB", off_t(kKDXMaxPreferencesFileSize) + 1},
               {"2 GiB", off_t(1) << 31}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case starts from the version-2 file. The two sparse cases then overwrite it with a good
    // version word, so that their size alone decides.
    Seed(v2);
    std::unique_ptr<vxo::test::UnchangeableFolder> locked;
    if (c.sparseSize == 0) {
      locked = std::make_unique<vxo::test::UnchangeableFolder>(folder);
      // The next round seeds the file again, so leaving early does no harm here.
      if (!locked->Ok()) continue;  // neither immutable nor read-only holds for this process
    } else {
      // The explicit length of 2 is needed: taken as a C string, the literal would end at its
      // leading zero.
      std::ofstream(file, std::ios::binary | std::ios::trunc) << std::string("\x00\x01", 2) << "sparse";
      // Extends the file without filling it. The last case, 1 << 31 or 2147483648, is one more
      // than a signed 32-bit size can hold.
      ASSERT_EQ(truncate(file.c_str(), c.sparseSize), 0);
    }
    // The head of the file is enough for the sparse ones: the rest is holes.
    auto head = [&] {
      std::string b(64, '\0');
      std::ifstream in(file, std::ios::binary);
      in.read(b.data(), std::streamsize(b.size()));
      b.resize(size_t(in.gcount()));
      return b;
    };
    const std::string before = head();
    // Begins before Start, because the message is written while the store opens.
    testing::internal::CaptureStderr();
    Start();
    const std::string log = testing::internal::GetCapturedStderr();
    KDXPreferences* p = app->QueryPrefs();
    EXPECT_TRUE(p->QueryLeavesFileAlone());
    EXPECT_FALSE(p->QueryHasPreference('dobL'));
    EXPECT_NE(log.find("VXO Console Prefs"), std::string::npos) << log;
    EnablePreferenceFlushing(true);
    UpdatePreference('MPFD', 1);  // kept in memory
    int mpfd = 0;
    QueryPreferenceDefault('MPFD', mpfd, 0);
    EXPECT_EQ(mpfd, 1);
    Run(2.0);
    // The delayed flush has had its time by now, and an explicit one is refused with the same
    // result for all three cases.
    EXPECT_EQ(p->FlushPreferences(), wrPermErr);
    Stop();
    // Checked after Stop, so that it covers the last flush too.
    EXPECT_EQ(head(), before);
    struct stat st;
    ASSERT_EQ(stat(file.c_str(), &st), 0);
    EXPECT_EQ(st.st_size, c.sparseSize != 0 ? c.sparseSize : off_t(v2.size()));
    EXPECT_NE(stat((file + ".tmp").c_str(), &st), 0);
    // The folder must be changeable again before the file in it can be removed.
    locked.reset();
    unlink(file.c_str());
  }
}

// A flush that fails says so once with its code; the file keeps its old
// contents; after a flush that works the next failure is logged again.
TEST_F(KDXPreferencesTest, AFailedFlushIsLoggedOnceAndKeepsTheOldFile) {
  Start();
  KDXPreferences* p = app->QueryPrefs();
  UpdatePreference('dobL', 1);
  ASSERT_EQ(p->FlushPreferences(), noErr);
  const std::string saved = vxo::test::ReadFile(file);
  {
    // The folder stays locked until the end of this block, so the flush after it can succeed.
    vxo::test::UnchangeableFolder locked(folder);
    if (!locked.Ok()) GTEST_SKIP() << "cannot make a folder unchangeable here";
    UpdatePreference('dobL', 2);
    testing::internal::CaptureStderr();
    const OSErr first = p->FlushPreferences();
    const OSErr second = p->FlushPreferences();
    const std::string log = testing::internal::GetCapturedStderr();
    EXPECT_NE(first, noErr);
    EXPECT_EQ(second, first);
    const std::string line = "Could not save the preferences file \"VXO Console Prefs\" (error " + std::to_string(first) + ")";
    EXPECT_NE(log.find(line), std::string::npos) << log;
    // First and last place being the same means that two failed flushes gave one message.
    EXPECT_EQ(log.find(line), log.rfind(line)) << "logged more than once: " << log;
    EXPECT_EQ(vxo::test::ReadFile(file), saved);
  }
  // The value 2 is still waiting from the failed flushes and is saved now. This success is also
  // what allows the next failure to be logged.
  EXPECT_EQ(p->FlushPreferences(), noErr);
  {
    vxo::test::UnchangeableFolder locked(folder);
    UpdatePreference('dobL', 3);
    testing::internal::CaptureStderr();
    EXPECT_NE(p->FlushPreferences(), noErr);
    EXPECT_NE(testing::internal::GetCapturedStderr().find("Could not save"), std::string::npos);
  }
}

// Under a file-size limit (with SIGXFSZ ignored, as the console runs) the
// write fails with an error instead of ending the process, and the old
// file stays whole.
TEST_F(KDXPreferencesTest, AFileSizeLimitFailsTheFlushAndKeepsTheOldFile) {
  Start();
  KDXPreferences* p = app->QueryPrefs();
  UpdatePreference('dobL', 1);
  ASSERT_EQ(p->FlushPreferences(), noErr);
  const std::string saved = vxo::test::ReadFile(file);
  // The default action of SIGXFSZ ends the process. With the signal ignored, a write past the
  // limit returns an error that the store can report.
  void (*oldHandler)(int) = signal(SIGXFSZ, SIG_IGN);
  rlimit old{};
  getrlimit(RLIMIT_FSIZE, &old);
  rlimit small = old;
  // Lowers the soft limit only; with the hard limit untouched, the process may raise it again
  // afterwards.
  small.rlim_cur = 64;
  ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &small), 0);
  // The new file would need 2 + 16 + 212 = 230 bytes, well over the limit of 64, while the saved
  // one has 18.
  p->UpdatePreference('big ', 200, std::string(200, 'x').data());
  testing::internal::CaptureStderr();
  const OSErr err = p->FlushPreferences();
  const std::string log = testing::internal::GetCapturedStderr();
  // The limit holds for the whole process, so it is lifted before the checks, whose output may go
  // to a file as well.
  setrlimit(RLIMIT_FSIZE, &old);
  signal(SIGXFSZ, oldHandler);
  EXPECT_NE(err, noErr);
  EXPECT_NE(log.find("Could not save"), std::string::npos) << log;
  EXPECT_EQ(vxo::test::ReadFile(file), saved);
  EXPECT_EQ(p->FlushPreferences(), noErr);  // without the limit it is written
}

TEST_F(KDXPreferencesTest, ALeftoverTemporaryFileGoesAtTheNextFlush) {
  Start();
  // Written after Start, so it is the flush that has to deal with it, not the opening of the
  // store.
  vxo::test::WriteFile(file + ".tmp", "left by a crash");
  UpdatePreference('dobL', 5);
  EXPECT_EQ(app->QueryPrefs()->FlushPreferences(), noErr);
  struct stat st;
  EXPECT_NE(stat((file + ".tmp").c_str(), &st), 0);
  Bytes expected{0x00, 0x01};
  Bytes r = Record('dobL', 0, {0, 0, 0, 5});
  expected.insert(expected.end(), r.begin(), r.end());
  EXPECT_EQ(Contents(), expected);
}

// The typed accessors of the table: each type's stored bytes, and back.
TEST_F(KDXPreferencesTest, TypedAccessorsStoreTheirBigEndianLayouts) {
  Start();
  KDXPreferences* p = app->QueryPrefs();
  // Fetches the raw bytes of a record by its stored length, past the typed accessors, so layout
  // and conversion are tested apart.
  auto stored = [&](UInt32 key) {
    Bytes b(size_t(p->QueryPreferenceLength(key)));
    p->QueryPreference(key, b.data());
    return b;
  };
  UpdatePreference('colr', RGBColor{0x1234, 0x5678, 0x9ABC});
  EXPECT_EQ(stored('colr'), (Bytes{0x12, 0x34, 0x56, 0x78, 0x9A, 0xBC}));
  UpdatePreference('rect', KDXRect(1, 2, 0x0304, -1));  // top, left, right, bottom
  EXPECT_EQ(stored('rect'), (Bytes{0, 0, 0, 1, 0, 0, 0, 2, 0, 0, 3, 4, 0xFF, 0xFF, 0xFF, 0xFF}));
  UpdatePreference('clok', kKDXWallClockTiming);
  EXPECT_EQ(stored('clok'), (Bytes{0, 0, 0, 2}));
  // The arrays have no closing zero; the number of characters comes from the array type, so 2 and
  // 3 are stored.
  const char two[2] = {'a', 'b'};
  const char three[3] = {'x', 'y', 'z'};
  UpdatePreference('two ', two);
  UpdatePreference('thre', three);
  EXPECT_EQ(stored('thre'), (Bytes{'x', 'y', 'z'}));

  RGBColor color{};
  QueryPreferenceDefault('colr', color, RGBColor{});
  EXPECT_EQ(color.red, 0x1234);
  EXPECT_EQ(color.green, 0x5678);
  EXPECT_EQ(color.blue, 0x9ABC);
  KDXRect rect;
  QueryPreferenceDefault('rect', rect, KDXRect());
  EXPECT_EQ(rect, KDXRect(1, 2, 0x0304, -1));
  KDXTimingMechanism timing = kKDXProcessClockTiming;
  // The variable starts with the other mechanism and is its own default, so a missing record would
  // leave it wrong and fail the check.
  QueryPreferenceDefault('clok', timing, timing);
  EXPECT_EQ(timing, kKDXWallClockTiming);
  char twoBack[2] = {0, 0}, threeBack[3] = {0, 0, 0};
  QueryPreferenceDefault('two ', twoBack, twoBack);
  QueryPreferenceDefault('thre', threeBack, threeBack);
  EXPECT_EQ(std::string(twoBack, 2), "ab");
  EXPECT_EQ(std::string(threeBack, 3), "xyz");
  const char fallback[3] = {'d', 'e', 'f'};
  QueryPreferenceDefault('none', threeBack, fallback);
  EXPECT_EQ(std::string(threeBack, 3), "def");
  QueryPreferenceDefault('two ', threeBack, fallback);  // stored as 2 bytes: not a 3-character array
  EXPECT_EQ(std::string(threeBack, 3), "def");
}

TEST_F(KDXPreferencesTest, OversizedRecordIsSkippedAndLaterRecordsKept) {
  Bytes f{0x00, 0x01};
  // The 8193 data bytes are over the limit for one record but all there, so the parser can step
  // over them and find 'aftr'. An oversized length that also runs past the end stops the read, as
  // the next test shows.
  for (const Bytes& r : {Record('befo', 0, {0, 0, 0, 7}), Record('huge', 0, Bytes(8193, 0xAA)),
                         Record('aftr', 2, {0, 0, 0, 8})})
    f.insert(f.end(), r.begin(), r.end());
  Seed(f);
  Start();
  KDXPreferences* p = app->QueryPrefs();
  EXPECT_TRUE(p->QueryHasPreference('befo'));
  EXPECT_FALSE(p->QueryHasPreference('huge'));
  int after = 0;
  QueryPreferenceDefault('aftr', after, 0, 2);
  EXPECT_EQ(after, 8);
}

TEST_F(KDXPreferencesTest, ParserBoundsEveryLength) {
  struct Case {
    const char* what;
    Bytes tail;
    SInt32 count;
  } cases[] = {
      {"trailing bytes shorter than a header", {1, 2, 3}, 1},
      {"length past the end", Record('last', 0, {1, 2}), 1},
      {"negative length", {'n', 'e', 'g', ' ', 0, 0, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF}, 1},
      {"oversized length past the end", {'h', 'u', 'g', 'e', 0, 0, 0, 0, 0, 0, 0x20, 0x01, 1}, 1},
      {"duplicate pair", Record('firs', 0, {9}), 1},
  };
  for (Case& c : cases) {
    Bytes f{0x00, 0x01};
    Bytes first = Record('firs', 0, {5});
    f.insert(f.end(), first.begin(), first.end());
    // Cuts the data to 1 byte under a length of 2. This change is why the loop takes its cases by
    // non-const reference.
    if (std::string(c.what) == "length past the end") c.tail.pop_back();
    f.insert(f.end(), c.tail.begin(), c.tail.end());
    KDXHandleBasedArray<KDXPrefRecord> records;
    SInt32 count = -1;
    UInt16 version = 0;
    // Damage is no error to the parser: it returns noErr and reports through the count how many
    // records it could use.
    EXPECT_EQ(KDXPreferences::ParseRecords(f.data(), f.size(), &version, records, count), noErr) << c.what;
    EXPECT_EQ(count, c.count) << c.what;
    for (SInt32 i = 0; i < count; ++i) {
      KDXPrefRecord r;
      records.GetElement(UInt32(i), r);
      EXPECT_EQ(r.data[0], 5) << c.what;  // the first of a duplicate pair answers
      // GetElement fills in a record whose data pointer has to be freed here, once for each record
      // counted.
      std::free(r.data);
    }
  }
  KDXHandleBasedArray<KDXPrefRecord> records;
  SInt32 count = 0;
  UInt16 version = 0;
  // One byte is too short for the two-byte version word, and that is an error, unlike damage
  // further on.
  const UInt8 one = 0;
  EXPECT_EQ(KDXPreferences::ParseRecords(&one, 1, &version, records, count), paramErr);
}

TEST_F(KDXPreferencesTest, KeyZeroIsReadableButNeverWritten) {
  Start();
  KDXPreferences* p = app->QueryPrefs();
  // Only the pair of key 0 and sub-key 0 is kept out of the file; key 0 with sub-key 1 is an
  // ordinary record.
  p->AddPreference(0, 4, "abcd", 0);
  p->AddPreference(0, 4, "efgh", 1);  // sub-key 1 is written
  char buf[4];
  p->QueryPreference(0, buf, 0);
  EXPECT_EQ(std::string(buf, 4), "abcd");
  Stop();
  Bytes expected{0x00, 0x01};
  Bytes r = Record(0, 1, {'e', 'f', 'g', 'h'});
  expected.insert(expected.end(), r.begin(), r.end());
  EXPECT_EQ(Contents(), expected);
}

TEST_F(KDXPreferencesTest, RecordOfAnotherSizeGivesTheDefault) {
  Bytes f{0x00, 0x01};
  for (const Bytes& r : {Record('shrt', 0, {0, 7}), Record('long', 0, {0, 0, 0, 1, 0, 0, 0, 2})})
    f.insert(f.end(), r.begin(), r.end());
  Seed(f);
  Start();
  int v = 0;
  QueryPreferenceDefault('shrt', v, 42);
  // Two stored bytes are not widened to an int: the length must match the type exactly, or the
  // default is used.
  EXPECT_EQ(v, 42);
  int w = 5;
  QueryPreferenceDefault('long', w, w);  // the variable is its own default
  EXPECT_EQ(w, 5);
  long long ll = 0;
  QueryPreferenceDefault('long', ll, 0LL);
  // The same 8 bytes that were refused as an int fit a long long: 00000001 and 00000002 become one
  // big-endian number.
  EXPECT_EQ(ll, 0x0000000100000002LL);
}

TEST_F(KDXPreferencesTest, UpdatesKeepBuffersAndDeletesDropRecords) {
  Start();
  KDXPreferences* p = app->QueryPrefs();
  p->UpdatePreference('rect', 16, "0123456789abcdef");
  // The lengths go 16, 4, 8, so the record first shrinks and then grows again. The length must
  // follow each update, and the old bytes must not show through.
  p->UpdatePreference('rect', 4, "wxyz");
  EXPECT_EQ(p->QueryPreferenceLength('rect'), 4);
  p->UpdatePreference('rect', 8, "ABCDEFGH");
  char buf[8];
  p->QueryPreference('rect', buf);
  EXPECT_EQ(std::string(buf, 8), "ABCDEFGH");
  p->AddPreference('midi', 4, "aaaa", 'cena');
  p->AddPreference('midi', 4, "bbbb", 'csc0');
  EXPECT_EQ(p->CountPreference('midi'), 2);
  EXPECT_TRUE(p->DeletePreference('midi', 'cena'));
  EXPECT_FALSE(p->DeletePreference('midi', 'cena'));
  // 'rect' is at 0 and 'cena' was at 1, so deleting 'cena' moves 'csc0' from 2 to 1.
  EXPECT_EQ(p->FindPreference('midi', 'csc0'), 1);
  KDXString s("Analog 1");
  UpdatePreference('name', s);
  KDXString back("unchanged");
  QueryPreference('none', back);
  EXPECT_STREQ(back.GetStorage(), "unchanged");
  QueryPreference('name', back);
  EXPECT_STREQ(back.GetStorage(), "Analog 1");
  EXPECT_EQ(p->FlushPreferences(), noErr);
  // The flush replaced the file, and the store still writes to it.
  p->UpdatePreference('more', 1, "x");
  EXPECT_EQ(p->FlushPreferences(), noErr);
  Stop();
  Start();
  EXPECT_TRUE(app->QueryPrefs()->QueryHasPreference('more'));
  // "Analog 1" has 8 characters; a string is stored without a closing zero.
  EXPECT_EQ(app->QueryPrefs()->QueryPreferenceLength('name'), 8);
  struct stat st;
  EXPECT_NE(stat((file + ".tmp").c_str(), &st), 0);  // no temporary file left
}

TEST_F(KDXPreferencesTest, StoreDestroyedWithAFlushPendingCancelsIt) {
  Start();
  EnablePreferenceFlushing(true);
  UpdatePreference('dobL', 3);
  Stop();  // flushes now
  Run(2.0);  // the pending timeout must not fire on a deleted store
  Start();
  int v = 0;
  QueryPreferenceDefault('dobL', v, 0);
  EXPECT_EQ(v, 3);
}

TEST(KDXPreferencesNoApp, AccessorsGiveDefaultsAndStoreNothing) {
  // Holds only if the tests before this one have deleted their applications.
  ASSERT_EQ(gApplication, nullptr);
  int v = 9;
  QueryPreferenceDefault('dobL', v, 4);
  EXPECT_EQ(v, 4);
  UpdatePreference('dobL', 1);  // nothing happens
}

}  // namespace
