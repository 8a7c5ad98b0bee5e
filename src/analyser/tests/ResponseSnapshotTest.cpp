// Transfer-function snapshots: our ".tfm" against a Python reader and
// writer of the layout in both byte orders, versions and magics, files
// whose counts do not fit, the empty name, saving in place and a failed
// save.
#include "analyser/ResponseSnapshot.h"

#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <memory>
#include <string>

#include "analyser/tests/AnalyserTestSupport.h"
#include "framework/KDXScriptedAnswers.h"
#include "platform/carbon/Dialogs.h"
#include "platform/carbon/Navigation.h"
#include "platform/core/ByteOrder.h"
#include "tests/support/VXOTestSupport.h"

using analyser_test::RunPython;

namespace {

struct ResponseTest : ::testing::Test {
  vxo::test::FreshHome home{"response"};
  void SetUp() override {
    vxo::answers::Clear();
    vxo::answers::ClearOpenings();
  }
  void TearDown() override { EXPECT_EQ(vxo::answers::Pending(), 0u); }
  std::string Path(const std::string& name) const { return home / name; }
  FSSpec Spec(const std::string& name) const {
    FSSpec spec{};
    vxo::carbon::FSSpecOfPath(Path(name).c_str(), &spec);
    return spec;
  }
  // The Python writer's record (see snapshot_check.py).
  std::string Fixture(const char* order, int version, int n, const char* name = "fixture.tfm") {
    RunPython("snapshot_check.py", std::string("tfm-write ") + Path(name) + " '" + order + "' " +
                                       std::to_string(version) + " " + std::to_string(n));
    return name;
  }
};

// Every field of two records.
void ExpectSame(const ResponseSnapshot& a, const ResponseSnapshot& b) {
  EXPECT_EQ(a.fTimeStamp, b.fTimeStamp);
  EXPECT_EQ(a.fFFTSize, b.fFFTSize);
  EXPECT_EQ(a.fHertzPerBin, b.fHertzPerBin);
  EXPECT_EQ(std::memcmp(&a.fColor, &b.fColor, sizeof(RGBColor)), 0);
  EXPECT_EQ(a.fInvert, b.fInvert);
  EXPECT_EQ(a.fSmooth, b.fSmooth);
  EXPECT_EQ(a.fVisible, b.fVisible);
  EXPECT_EQ(a.fFadeMode, b.fFadeMode);
  EXPECT_EQ(a.fFunctionOffset, b.fFunctionOffset);
  EXPECT_STREQ(a.fName.GetStorage(), b.fName.GetStorage());
  EXPECT_STREQ(a.fComment.GetStorage(), b.fComment.GetStorage());
  ASSERT_EQ(a.QueryPointCount(), b.QueryPointCount());
  const size_t bytes = size_t(a.QueryPointCount()) * 4;
  EXPECT_EQ(std::memcmp(a.fMagnitude, b.fMagnitude, bytes), 0);
  EXPECT_EQ(std::memcmp(a.fPhase, b.fPhase, bytes), 0);
  EXPECT_EQ(std::memcmp(a.fFadeData1, b.fFadeData1, bytes), 0);
  EXPECT_EQ(std::memcmp(a.fFadeData2, b.fFadeData2, bytes), 0);
}

}  // namespace

TEST_F(ResponseTest, OurFileHasTheLayout) {
  ResponseSnapshot s;
  ASSERT_TRUE(s.AllocateArrays(1024));
  EXPECT_EQ(s.QueryPointCount(), 513);
  for (long i = 0; i < 513; ++i) {
    s.fMagnitude[i] = float(i);
    s.fPhase[i] = -0.5f;
    s.fFadeData1[i] = 1.0f;
    s.fFadeData2[i] = 0.25f;
  }
  s.fName = "curve \xC3\xA9";
  s.fComment = "Source: a\rResponse: b";
  s.fTimeStamp = 3000000001u;
  s.fHertzPerBin = 43.06640625f;
  s.fColor = RGBColor{0x1234, 0x5678, 0x9ABC};
  s.fInvert = 1;
  s.fVisible = 1;
  s.fFadeMode = 3;
  s.fFunctionOffset = 0.5f;
  KDXPushScriptedAnswer(("save " + Path("ours.tfm")).c_str());
  ASSERT_EQ(s.SaveSnapshot(0), 1);  // no file yet: asked
  EXPECT_TRUE(s.QueryHasDiskImage());
  EXPECT_FALSE(s.QueryIsDirty());
  const std::string bytes = vxo::test::ReadFile(Path("ours.tfm"));
  ASSERT_GE(bytes.size(), 40u + 4 * 2052u);
  EXPECT_EQ(bytes.substr(0, 4), "Fmft");
  // The four arrays from offset 40: magnitude k at 40 + 4k, phase after 2052 bytes.
  float v;
  std::memcpy(&v, bytes.data() + 40 + 4 * 7, 4);
  EXPECT_EQ(v, 7.0f);
  std::memcpy(&v, bytes.data() + 40 + 2052, 4);
  EXPECT_EQ(v, -0.5f);
  std::memcpy(&v, bytes.data() + 40 + 3 * 2052, 4);
  EXPECT_EQ(v, 0.25f);
  // The name's length is big-endian.
  EXPECT_EQ(vxo::LoadBE32(bytes.data() + 40 + 4 * 2052), 8u);  // "curve " and two bytes of UTF-8
  const auto f = analyser_test::KeyValues(RunPython("snapshot_check.py", "tfm-read " + Path("ours.tfm")));
  EXPECT_EQ(f.at("order"), "little");
  EXPECT_EQ(f.at("version"), "2");
  EXPECT_EQ(f.at("n"), "1024");
  EXPECT_EQ(f.at("points"), "513");
  EXPECT_EQ(f.at("stamp"), "3000000001");
  EXPECT_EQ(f.at("hpb"), "43.06640625");
  EXPECT_EQ(f.at("colour"), "4660 22136 39612");
  EXPECT_EQ(f.at("flags"), "1 0 1 3");
  EXPECT_EQ(f.at("name"), "curve \xC3\xA9");
  EXPECT_EQ(f.at("comment"), "Source: a\\rResponse: b");
  EXPECT_EQ(f.at("offset"), "0.5");
  OSType type = 0, creator = 0;
  ASSERT_TRUE(vxo::carbon::GetFinderTypeAndCreator(Path("ours.tfm").c_str(), &type, &creator));
  EXPECT_EQ(type, OSType('tfmF'));
  EXPECT_EQ(creator, OSType('zKlz'));
}

// The Python writer's big-endian file reads to the same record as its
// little-endian one, which our writer reproduces byte for byte.
TEST_F(ResponseTest, BothByteOrdersReadToOneRecord) {
  FSSpec little = Spec(Fixture("<", 2, 64, "little.tfm")), big = Spec(Fixture(">", 2, 64, "big.tfm"));
  ResponseSnapshot a(little), b(big);
  ASSERT_TRUE(a.QueryIsValid());
  ASSERT_TRUE(b.QueryIsValid());
  EXPECT_FALSE(b.QueryIsDirty());
  EXPECT_TRUE(b.QueryHasDiskImage());
  ExpectSame(a, b);
  EXPECT_EQ(b.fFadeMode, -2);  // sign-extended
  EXPECT_EQ(b.fFunctionOffset, 0.5f);
  EXPECT_STREQ(b.fName.GetStorage(), "curve \xC3\xA9");
  EXPECT_EQ(b.fPhase[3], 4 * 0.5f * 2);
  // Saved again, the big-endian record is written in our order, as the fixture.
  const std::string want = vxo::test::ReadFile(Path("little.tfm"));
  b.SaveSnapshot(0);
  EXPECT_EQ(vxo::test::ReadFile(Path("big.tfm")), want);
}

TEST_F(ResponseTest, VersionsAndMagics) {
  // Version 1 has no offset: 1.0.
  FSSpec v1 = Spec(Fixture("<", 1, 16));
  ResponseSnapshot one(v1);
  ASSERT_TRUE(one.QueryIsValid());
  EXPECT_EQ(one.fFunctionOffset, 1.0f);
  // Version 3 and another first word: invalid, and no dialog.
  FSSpec v3 = Spec(Fixture(">", 3, 16));
  ResponseSnapshot three(v3);
  EXPECT_FALSE(three.QueryIsValid());
  std::string other = vxo::test::ReadFile(Path("fixture.tfm"));
  other[0] = 'X';
  ASSERT_TRUE(vxo::test::WriteFile(Path("other.tfm"), other));
  FSSpec o = Spec("other.tfm");
  ResponseSnapshot notOurs(o);
  EXPECT_FALSE(notOurs.QueryIsValid());
  EXPECT_EQ(notOurs.fMagnitude, nullptr);
  EXPECT_TRUE(vxo::answers::Openings().empty());
}

// Counts from the file that do not fit what it holds give an invalid
// record, with nothing allocated for them.
TEST_F(ResponseTest, CountsThatDoNotFit) {
  const std::string good = vxo::test::ReadFile(Path(Fixture("<", 2, 16)));
  auto withN = [&](SInt32 n) {
    std::string b = good;
    std::memcpy(&b[12], &n, 4);
    return b;
  };
  struct Case {
    const char* what;
    std::string bytes;
  } cases[] = {
      {"negative N", withN(-4)},
      {"N beyond the file", withN(18)},
      {"huge N", withN(0x7FFFFFFE)},
      {"cut in the arrays", good.substr(0, 100)},
      {"cut in the name", good.substr(0, 40 + 16 * 9 + 6)},
      {"cut in the header", good.substr(0, 30)},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(vxo::test::WriteFile(Path("bad.tfm"), c.bytes));
    FSSpec spec = Spec("bad.tfm");
    ResponseSnapshot s(spec);
    EXPECT_FALSE(s.QueryIsValid()) << c.what;
    EXPECT_EQ(s.fMagnitude, nullptr) << c.what;
  }
  // A name whose length runs past the end.
  std::string longName = good;
  const UInt32 huge = 0xFFFFFF00u;
  vxo::StoreBE32(&longName[40 + 16 * 9], huge);
  ASSERT_TRUE(vxo::test::WriteFile(Path("bad.tfm"), longName));
  FSSpec spec = Spec("bad.tfm");
  ResponseSnapshot s(spec);
  EXPECT_FALSE(s.QueryIsValid());
}

TEST_F(ResponseTest, AnEmptyNameAndSavingInPlace) {
  ResponseSnapshot s;
  ASSERT_TRUE(s.AllocateArrays(8));
  // Once into this folder, then the chooser's own button: the default name is ".tfm".
  KDXPushScriptedAnswer(("save " + Path("first.tfm")).c_str());
  ASSERT_EQ(s.SaveSnapshot(1), 1);
  KDXPushScriptedAnswer("item 5");
  ASSERT_EQ(s.SaveSnapshot(1), 1);
  bool asked = false;
  for (const std::string& line : vxo::answers::Openings()) asked |= line.find("Save the snapshot '' as:") != std::string::npos;
  EXPECT_TRUE(asked);
  const std::string folder = home.Path();
  const std::string bytes = vxo::test::ReadFile(folder + "/.tfm");
  ASSERT_EQ(bytes.size(), 40u + 16u * 5 + 5 + 5 + 4);
  EXPECT_EQ(vxo::LoadBE32(bytes.data() + 40 + 80), 0u);
  EXPECT_EQ(bytes[40 + 80 + 4], '\0');
  // Saved again without asking: the same file, its type and creator kept.
  vxo::answers::ClearOpenings();
  s.fName = "changed";
  s.SaveSnapshot(0);
  EXPECT_TRUE(vxo::answers::Openings().empty());
  EXPECT_NE(vxo::test::ReadFile(folder + "/.tfm").find("changed"), std::string::npos);
  OSType type = 0, creator = 0;
  ASSERT_TRUE(vxo::carbon::GetFinderTypeAndCreator((folder + "/.tfm").c_str(), &type, &creator));
  EXPECT_EQ(type, OSType('tfmF'));
  EXPECT_EQ(creator, OSType('zKlz'));
}

TEST_F(ResponseTest, AFailedSaveKeepsTheOldFileAndTheFlags) {
  const std::string folder = Path("locked");
  ASSERT_TRUE(vxo::test::MakeFolders(folder));
  ASSERT_TRUE(vxo::test::WriteFile(folder + "/r.tfm", "old"));
  vxo::test::UnchangeableFolder lock(folder);
  if (!lock.Ok()) GTEST_SKIP() << "the folder cannot be locked here";
  ResponseSnapshot s;
  ASSERT_TRUE(s.AllocateArrays(8));
  KDXPushScriptedAnswer(("save " + folder + "/r.tfm").c_str());
  KDXPushScriptedAnswer("item 1");  // the file-error dialog
  s.SaveSnapshot(1);
  lock.Release();
  EXPECT_EQ(vxo::test::ReadFile(folder + "/r.tfm"), "old");
  EXPECT_TRUE(s.QueryIsDirty());
  EXPECT_FALSE(s.QueryHasDiskImage());
}

TEST(QVSwapTest, ReversesEachValue) {
  SInt32 a = 0x01020304;
  UInt32 b = 0xA0B0C0D0u;
  RGBColor c{0x0102, 0x0304, 0x0506};
  QVSwap(a), QVSwap(b), QVSwap(c);
  EXPECT_EQ(a, 0x04030201);
  EXPECT_EQ(b, 0xD0C0B0A0u);
  EXPECT_EQ(c.red, 0x0201);
  EXPECT_EQ(c.blue, 0x0605);
}
