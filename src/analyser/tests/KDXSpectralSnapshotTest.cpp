// Spectral snapshots: the ".snap" file against a Python reader and writer
// of its layout, malformed files, colours, A-weighting against the IEC
// closed form, the text export against the data (per bin and banded),
// saving with and without the chooser, a failed save, the tag images.
#include "analyser/KDXSpectralSnapshot.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <map>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "analyser/tests/AnalyserTestSupport.h"
#include "framework/KDXApplication.h"
#include "framework/KDXFastOffscreen.h"
#include "framework/KDXPreferences.h"
#include "framework/KDXScriptedAnswers.h"
#include "platform/carbon/Dialogs.h"
#include "platform/carbon/Files.h"
#include "platform/core/ByteOrder.h"
#include "tests/support/VXOTestSupport.h"

using analyser_test::RunPython;

namespace {

std::string Text(const KDXString& s) { return s.GetStorage() ? s.GetStorage() : ""; }

float* Copy(const std::vector<float>& v) {
  float* p = new float[v.size()];
  std::memcpy(p, v.data(), v.size() * sizeof(float));
  return p;
}

bool OpenedWith(const std::string& part) {
  for (const std::string& line : vxo::answers::Openings())
    if (line.find(part) != std::string::npos) return true;
  return false;
}

struct SnapshotTest : ::testing::Test {
  vxo::test::FreshHome home{"snapshot"};
  KDXApplication* app = new KDXApplication('zKlz', 'SSnp', "Snapshot Test Prefs", "Snapshot Test");

  void SetUp() override {
    vxo::answers::Clear();
    vxo::answers::ClearOpenings();
  }
  void TearDown() override {
    EXPECT_EQ(vxo::answers::Pending(), 0u);
    vxo::answers::Clear();
    delete app;
  }
  std::string Path(const std::string& name) const { return home / name; }
  FSSpec Spec(const std::string& name) const {
    FSSpec spec{};
    vxo::carbon::FSSpecOfPath(Path(name).c_str(), &spec);
    return spec;
  }
  KDXSpectralSnapshot* Made(const std::vector<float>& data, float rate = 48000, const char* name = "a") {
    return new KDXSpectralSnapshot(Copy(data), long(data.size()), rate, KDXString(name), 3000000000ul);
  }
};

}  // namespace

TEST_F(SnapshotTest, WrittenAndReadBack) {
  std::unique_ptr<KDXSpectralSnapshot> s(Made({0.5f, 1.25f, 1e-9f, 70000.0f}, 44100, "left \xC3\xA9"));
  KDXString comments("first line\rsecond");
  s->SetComments(comments);
  KDXPushScriptedAnswer(("save " + Path("a.snap")).c_str());
  ASSERT_EQ(s->SaveSnapshot(1), 1);
  EXPECT_TRUE(s->QueryHasDiskImage());
  EXPECT_FALSE(s->QueryIsDirty());
  const auto f = analyser_test::KeyValues(RunPython("snapshot_check.py", "read " + Path("a.snap")));
  EXPECT_EQ(f.at("version"), "2");
  EXPECT_EQ(f.at("size"), "4");
  EXPECT_EQ(f.at("rate"), "44100.0");
  EXPECT_EQ(f.at("stamp"), "3000000000");
  EXPECT_EQ(f.at("colour"), std::to_string(s->QueryColor().red) + " " + std::to_string(s->QueryColor().green) +
                                " " + std::to_string(s->QueryColor().blue));
  EXPECT_EQ(f.at("name"), "left \xC3\xA9");
  EXPECT_EQ(f.at("comments"), "first line\rsecond");
  EXPECT_EQ(f.at("data"), "0.5 1.25 9.999999717180685e-10 70000.0");
  OSType type = 0, creator = 0;
  ASSERT_TRUE(vxo::carbon::GetFinderTypeAndCreator(Path("a.snap").c_str(), &type, &creator));
  EXPECT_EQ(type, OSType('SSnp'));
  EXPECT_EQ(creator, OSType('zKlz'));

  FSSpec spec = Spec("a.snap");
  KDXSpectralSnapshot back(spec);
  ASSERT_TRUE(back.QueryIsValid());
  EXPECT_FALSE(back.QueryIsDirty());
  EXPECT_TRUE(back.QueryHasDiskImage());
  EXPECT_EQ(back.QueryDatasize(), 4);
  EXPECT_EQ(back.QueryHertzPerBin(), 44100.0f);
  EXPECT_EQ(back.QueryTimestamp(), 3000000000u);
  EXPECT_EQ(std::memcmp(&back.QueryColor(), &s->QueryColor(), sizeof(RGBColor)), 0);
  KDXString name, text;
  back.QueryName(name);
  back.QueryComments(text);
  EXPECT_EQ(Text(name), "left \xC3\xA9");
  EXPECT_EQ(Text(text), "first line\rsecond");
  EXPECT_EQ(std::memcmp(back.QueryData(), s->QueryData(), 16), 0);
  EXPECT_EQ(back.QueryInstrumentMask(), 0u);
  EXPECT_EQ(back.QueryZororidaPanelMask(), 0u);
}

// Files written by the Python writer: version 1 has no comments, an
// unknown field before the closing magic is skipped, version 0 and a file
// of another kind give nothing.
TEST_F(SnapshotTest, FixturesOfOtherVersionsAndKinds) {
  struct Case {
    const char* args;
    bool valid;
    const char* comments;
  } cases[] = {{"1 0", true, ""}, {"2 1", true, "notes"}, {"1 1", true, ""}, {"0 0", false, ""}};
  for (const Case& c : cases) {
    RunPython("snapshot_check.py", "write " + Path("f.snap") + " " + c.args);
    FSSpec spec = Spec("f.snap");
    KDXSpectralSnapshot s(spec);
    EXPECT_EQ(bool(s.QueryIsValid()), c.valid) << c.args;
    if (!c.valid) continue;
    KDXString name, comments;
    s.QueryName(name);
    s.QueryComments(comments);
    EXPECT_EQ(Text(name), "fixture \xC3\xA9") << c.args;
    EXPECT_EQ(Text(comments), c.comments) << c.args;
    ASSERT_EQ(s.QueryDatasize(), 4) << c.args;
    EXPECT_EQ(s.QueryData()[3], 4096.0f);
    EXPECT_EQ(s.QueryColor().blue, 3);
    EXPECT_EQ(s.QueryTimestamp(), 3000000000u);
  }
}

// A body whose numbers do not fit what the file holds reads nothing: no
// allocation of the size, no crash, an invalid snapshot.
TEST_F(SnapshotTest, MalformedFilesGiveAnInvalidSnapshot) {
  auto body = [](SInt32 size, UInt32 nameLength, size_t dataBytes, const char* magic = "SSnp") {
    std::string b(magic, 4);
    auto put16 = [&](UInt16 v) { b += char(v >> 8), b += char(v); };
    auto put32 = [&](UInt32 v) { put16(UInt16(v >> 16)), put16(UInt16(v)); };
    put16(2);
    put32(UInt32(size));
    put32(0x473B8000);  // 48000.0
    put32(7);
    put16(1), put16(2), put16(3);
    put32(nameLength);
    b += std::string(std::min<UInt32>(nameLength, 4), 'x') + '\0';
    put32(0);
    b += '\0';
    b += std::string(dataBytes, '\0');
    b += "pnSS";
    return b;
  };
  struct Case {
    const char* what;
    std::string bytes;
    bool valid;
  } cases[] = {
      {"fits", body(2, 4, 8), true},
      {"negative size", body(-1, 4, 8), false},
      {"size beyond the bytes left", body(4, 4, 8), false},  // 12 bytes: 8 and the closing magic
      {"size beyond the cap", body(kKDXMaxSnapshotBins + 1, 4, 8), false},
      {"huge size", body(0x7FFFFFFF, 4, 8), false},
      {"name longer than the file", body(2, 0xFFFFFFF0u, 8), false},
      {"another kind", body(2, 4, 8, "SSnq"), false},
      {"cut after the version", std::string("SSnp\0\2", 6), false},
      {"empty", "", false},
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(vxo::test::WriteFile(Path("m.snap"), c.bytes));
    FSSpec spec = Spec("m.snap");
    KDXSpectralSnapshot s(spec);
    EXPECT_EQ(bool(s.QueryIsValid()), c.valid) << c.what;
    if (!c.valid) { EXPECT_EQ(s.QueryDatasize(), 0) << c.what; }
  }
}

TEST_F(SnapshotTest, ColoursFollowTheCreationCount) {
  gNumberOfSnapshotsCreated = 0;
  const UInt16 want[3][3] = {{0, 32768, 65280}, {14080, 46848, 51200}, {28160, 60928, 37120}};
  for (const auto& w : want) {
    std::unique_ptr<KDXSpectralSnapshot> s(Made({1.0f}));
    EXPECT_EQ(s->QueryColor().red, w[0]);
    EXPECT_EQ(s->QueryColor().green, w[1]);
    EXPECT_EQ(s->QueryColor().blue, w[2]);
    EXPECT_TRUE(s->QueryIsDirty());
    EXPECT_TRUE(s->QueryIsValid());
    EXPECT_FALSE(s->QueryHasDiskImage());
  }
  EXPECT_EQ(gNumberOfSnapshotsCreated, 3);
  // Read snapshots do not count.
  RunPython("snapshot_check.py", "write " + Path("f.snap") + " 2 0");
  FSSpec spec = Spec("f.snap");
  KDXSpectralSnapshot read(spec);
  EXPECT_EQ(gNumberOfSnapshotsCreated, 3);
}

TEST_F(SnapshotTest, AWeightingAgreesWithTheClosedForm) {
  EXPECT_NEAR(10 * std::log10(AWeight(1000.0f)), 0.0, 0.01);
  EXPECT_EQ(AWeight(0.0f), 0.0f);
  const std::vector<double> freqs{10, 20, 31.5, 63, 125, 250, 500, 1000, 2000, 4000, 8000, 9999};
  std::string args = "aweight";
  for (double f : freqs) args += " " + std::to_string(f);
  const std::vector<std::string> lines = RunPython("snapshot_check.py", args);
  ASSERT_EQ(lines.size(), freqs.size());
  for (size_t i = 0; i < freqs.size(); ++i)
    EXPECT_NEAR(10 * std::log10(AWeight(float(freqs[i]))), std::stod(lines[i]), 0.01) << freqs[i];
}

// The export against the data in Python: one row per bin from bin 1, or
// one per third-octave band with centres 3.90625 x 2^(n/3) Hz.
TEST_F(SnapshotTest, TheExportFollowsTheData) {
  const long size = 4096;
  std::vector<float> data(size);
  for (long k = 0; k < size; ++k) data[size_t(k)] = float(1e6 * (1.0 + 0.5 * std::sin(0.01 * double(k)))) + float(k);
  data[5] = 0;  // silence reads -inf dB
  analyser_test::WriteFloats(Path("data.f32"), data);
  // A reference of 1 (0 dB) prints "0", not "-0".
  for (const auto& [reference, thirds] : {std::pair{0.5f, 0}, {0.5f, 1}, {1.0f, 0}}) {
    UpdatePreference('dBuR', reference, 0);
    UpdatePreference('thrd', thirds, 'octv');
    std::unique_ptr<KDXSpectralSnapshot> s(Made(data, 44100, "exp"));
    KDXPushScriptedAnswer(("save " + Path("e.txt")).c_str());
    ASSERT_EQ(s->ExportSnapshot(1), 1);
    EXPECT_TRUE(OpenedWith("Export the spectral snapshot 'exp' as:"));
    // The export changes neither the file nor the flags.
    EXPECT_TRUE(s->QueryIsDirty());
    EXPECT_FALSE(s->QueryHasDiskImage());
    EXPECT_EQ(s->QueryTimestamp(), 3000000000u);
    const std::vector<std::string> out = RunPython(
        "snapshot_check.py", "export " + Path("e.txt") + " " + Path("data.f32") + " 4096 44100 " +
                                 (reference == 1.0f ? "1" : "0.5") + " " + std::to_string(thirds));
    ASSERT_FALSE(out.empty());
    EXPECT_EQ(out.front(), "ok") << thirds;
    OSType type = 0, creator = 0;
    ASSERT_TRUE(vxo::carbon::GetFinderTypeAndCreator(Path("e.txt").c_str(), &type, &creator));
    EXPECT_EQ(type, OSType('TEXT'));
  }
}

TEST_F(SnapshotTest, SavingAsksOnlyWhenItMust) {
  std::unique_ptr<KDXSpectralSnapshot> s(Made({1.0f, 2.0f}));
  // The chooser's own button saves under the default name.
  KDXPushScriptedAnswer(("save " + Path("first.snap")).c_str());
  ASSERT_EQ(s->SaveSnapshot(0), 1);  // no file yet: it asks anyway
  EXPECT_TRUE(OpenedWith("Save the spectral snapshot 'a' as:"));
  vxo::answers::ClearOpenings();
  KDXString comments("changed");
  s->SetComments(comments);
  EXPECT_TRUE(s->QueryIsDirty());
  EXPECT_EQ(s->SaveSnapshot(0), 1);
  EXPECT_TRUE(vxo::answers::Openings().empty());
  EXPECT_FALSE(s->QueryIsDirty());
  EXPECT_NE(vxo::test::ReadFile(Path("first.snap")).find("changed"), std::string::npos);
  // Asked again: the chooser's Save button takes the default name.
  KDXPushScriptedAnswer("item 5");
  EXPECT_EQ(s->SaveSnapshot(1), 1);
  EXPECT_TRUE(OpenedWith("Save the spectral snapshot 'a' as:"));
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(s->QueryFile().name + 1), s->QueryFile().name[0]), "a.snap");
  EXPECT_FALSE(vxo::test::ReadFile(Path("a.snap")).empty());
  // Cancelled: nothing written, not confirmed.
  KDXPushScriptedAnswer("cancel");
  EXPECT_EQ(s->SaveSnapshot(1), 0);
}

// A save that cannot go through leaves the old file, reports the error
// and keeps the snapshot dirty, without a file of its own.
TEST_F(SnapshotTest, AFailedSaveKeepsTheOldFile) {
  const std::string folder = Path("locked");
  ASSERT_TRUE(vxo::test::MakeFolders(folder));
  const std::string old = "old contents";
  ASSERT_TRUE(vxo::test::WriteFile(folder + "/s.snap", old));
  vxo::test::UnchangeableFolder lock(folder);
  if (!lock.Ok()) GTEST_SKIP() << "the folder cannot be locked here";
  std::unique_ptr<KDXSpectralSnapshot> s(Made({1.0f}));
  KDXPushScriptedAnswer(("save " + folder + "/s.snap").c_str());
  KDXPushScriptedAnswer("item 1");  // the file-error dialog
  EXPECT_EQ(s->SaveSnapshot(1), 1);
  lock.Release();
  EXPECT_TRUE(OpenedWith("Dialog opened: "));
  EXPECT_EQ(vxo::test::ReadFile(folder + "/s.snap"), old);
  EXPECT_TRUE(s->QueryIsDirty());
  EXPECT_FALSE(s->QueryHasDiskImage());
}

// A missing file is reported and gives an invalid snapshot.
TEST_F(SnapshotTest, AFileThatCannotBeOpenedIsReported) {
  FSSpec spec = Spec("missing.snap");
  KDXPushScriptedAnswer("item 1");
  KDXSpectralSnapshot s(spec);
  EXPECT_FALSE(s.QueryIsValid());
  EXPECT_FALSE(s.QueryHasDiskImage());
  EXPECT_TRUE(OpenedWith("Dialog opened: "));
}

TEST_F(SnapshotTest, LightAndDarkColoursGetTheirOwnTags) {
  KDXFastOffscreen* dark = QueryGlobalTagPixMap(RGBColor{0, 0, 0});
  KDXFastOffscreen* light = QueryGlobalTagPixMap(RGBColor{0xFFFF, 0xFFFF, 0xC000});
  ASSERT_NE(dark, nullptr);
  ASSERT_NE(light, nullptr);
  EXPECT_NE(dark, light);
  EXPECT_EQ(QueryGlobalTagPixMap(RGBColor{0x7FFF, 0x7FFF, 0x7FFF}), dark);  // below half is dark
  EXPECT_EQ(QueryGlobalTagPixMap(RGBColor{0x8000, 0x8000, 0x8000}), light);
  KDXRect bounds;
  dark->QueryBounds(bounds);
  EXPECT_EQ(bounds.Width(), 30);
  EXPECT_EQ(bounds.Height(), 14);
  EXPECT_TRUE(dark->GetTransparent());
  // The light tag is drawn light, the dark one dark, both on white.
  RGBColor a, b;
  dark->GetPixel(20, 1, a);
  light->GetPixel(20, 1, b);
  EXPECT_GT(a.red, b.red);
  dark->GetPixel(0, 0, a);
  EXPECT_EQ(a.red, 0xFFFF);
}
