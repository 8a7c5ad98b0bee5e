#include "framework/KDXPreferences.h"

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdlib>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "framework/KDXApplication.h"
#include "platform/core/ByteOrder.h"

namespace {

using Bytes = std::vector<UInt8>;

void Put32(Bytes& b, UInt32 v) {
  for (int s = 24; s >= 0; s -= 8) b.push_back(UInt8(v >> s));
}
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
  void SetUp() override {
    const char* base = std::getenv("VXO_TEST_TMP");
    std::string root = base ? base : "/tmp";
    mkdir(root.c_str(), 0777);
    home = root + "/prefs-" + ::testing::UnitTest::GetInstance()->current_test_info()->name();
    std::system(("rm -rf '" + home + "'").c_str());
    mkdir(home.c_str(), 0777);
    setenv("HOME", home.c_str(), 1);
    unsetenv("XDG_CONFIG_HOME");
    folder = home + "/.config/VXOConsole/VXOConsole Preferences";
    file = folder + "/VXO Console Prefs";
    vxo::clock::UseVirtualClock(true);
  }
  void TearDown() override {
    delete app;
    EnablePreferenceFlushing(false);
    vxo::clock::UseVirtualClock(false);
  }
  void Start() { app = new KDXApplication('vCon', 'cnsl', "VXO Console Prefs", "VXOConsole Preferences"); }
  void Stop() { delete app; app = nullptr; }
  void Seed(const Bytes& contents) {
    std::system(("mkdir -p '" + folder + "'").c_str());
    std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(contents.data()), contents.size());
  }
  Bytes Contents() const {
    std::ifstream in(file, std::ios::binary);
    return Bytes(std::istreambuf_iterator<char>(in), {});
  }
  void Run(double seconds) { CFRunLoopRunInMode(kCFRunLoopDefaultMode, seconds, false); }

  std::string home, folder, file;
  KDXApplication* app = nullptr;
};

TEST_F(KDXPreferencesTest, NewFileHoldsTheVersionWordAndDefaultsApply) {
  Start();
  EXPECT_EQ(Contents(), (Bytes{0x00, 0x01}));
  OSType type = 0, creator = 0;
  if (vxo::carbon::GetFinderTypeAndCreator(file.c_str(), &type, &creator)) {
    EXPECT_EQ(type, OSType('PREF'));
    EXPECT_EQ(creator, OSType('vCon'));
  }
  int csbg = -1;
  QueryPreferenceDefault('CSBG', csbg, 1);
  EXPECT_EQ(csbg, 1);
  bool gl = true;
  QueryPreference('opnG', gl);
  EXPECT_TRUE(gl);
}

TEST_F(KDXPreferencesTest, ABurstOfChangesIsWrittenOnceOneSecondAfterTheFirst) {
  Start();
  EnablePreferenceFlushing(true);
  for (int i = 0; i < 10; ++i) {
    UpdatePreference('dobL', i);
    Run(0.09);
  }
  Run(0.05);  // t = 0.95
  EXPECT_EQ(Contents(), (Bytes{0x00, 0x01}));
  Run(0.1);  // t = 1.05
  Bytes expected{0x00, 0x01};
  Bytes r = Record('dobL', 0, {0, 0, 0, 9});
  expected.insert(expected.end(), r.begin(), r.end());
  EXPECT_EQ(Contents(), expected);
  // Nothing is left pending: the file does not change again by itself.
  std::system(("rm -f '" + file + "'").c_str());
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
  Start();
  int mpfd = 0;
  long sorp = 0;
  QueryPreferenceDefault('MPFD', mpfd, 0);
  QueryPreferenceDefault('SORP', sorp, 0L, 'abcd');
  EXPECT_EQ(mpfd, 1);
  EXPECT_EQ(sorp, 0x01020304);
  EXPECT_EQ(app->QueryPrefs()->QueryPreferenceLength('SORP', 'abcd'), 4);  // long is 4 bytes
}

TEST_F(KDXPreferencesTest, AnotherVersionIsReplacedByAnEmptyFile) {
  Bytes v2{0x00, 0x02};
  Bytes r = Record('dobL', 0, {0, 0, 0, 1});
  v2.insert(v2.end(), r.begin(), r.end());
  Seed(v2);
  Start();
  EXPECT_EQ(Contents(), (Bytes{0x00, 0x01}));
  EXPECT_FALSE(app->QueryPrefs()->QueryHasPreference('dobL'));
}

TEST_F(KDXPreferencesTest, OversizedRecordIsSkippedAndLaterRecordsKept) {
  Bytes f{0x00, 0x01};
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
    if (std::string(c.what) == "length past the end") c.tail.pop_back();
    f.insert(f.end(), c.tail.begin(), c.tail.end());
    KDXHandleBasedArray<KDXPrefRecord> records;
    SInt32 count = -1;
    UInt16 version = 0;
    EXPECT_EQ(KDXPreferences::ParseRecords(f.data(), f.size(), &version, records, count), noErr) << c.what;
    EXPECT_EQ(count, c.count) << c.what;
    for (SInt32 i = 0; i < count; ++i) {
      KDXPrefRecord r;
      records.GetElement(UInt32(i), r);
      EXPECT_EQ(r.data[0], 5) << c.what;  // the first of a duplicate pair answers
      std::free(r.data);
    }
  }
  KDXHandleBasedArray<KDXPrefRecord> records;
  SInt32 count = 0;
  UInt16 version = 0;
  const UInt8 one = 0;
  EXPECT_EQ(KDXPreferences::ParseRecords(&one, 1, &version, records, count), paramErr);
}

TEST_F(KDXPreferencesTest, KeyZeroIsReadableButNeverWritten) {
  Start();
  KDXPreferences* p = app->QueryPrefs();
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
  EXPECT_EQ(v, 42);
  int w = 5;
  QueryPreferenceDefault('long', w, w);  // the variable is its own default
  EXPECT_EQ(w, 5);
  long long ll = 0;
  QueryPreferenceDefault('long', ll, 0LL);
  EXPECT_EQ(ll, 0x0000000100000002LL);
}

TEST_F(KDXPreferencesTest, UpdatesKeepBuffersAndDeletesDropRecords) {
  Start();
  KDXPreferences* p = app->QueryPrefs();
  p->UpdatePreference('rect', 16, "0123456789abcdef");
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
  ASSERT_EQ(gApplication, nullptr);
  int v = 9;
  QueryPreferenceDefault('dobL', v, 4);
  EXPECT_EQ(v, 4);
  UpdatePreference('dobL', 1);  // nothing happens
}

}  // namespace
