// The preset library on a temporary folder (the "plib" bytes, what a read
// takes and leaves, the files and folders every change leaves) and the
// preset popup on the widget bench, driven as a user drives it: a click
// opens the menu, the menu player chooses, scripted answers fill the
// dialogs.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "MenuPlayer.h"
#include "console/KDXHierarchicalParamPopup.h"
#include "console/KDXHierarchicalParamServer.h"
#include "framework/KDXApplication.h"
#include "framework/KDXFont.h"
#include "framework/KDXScriptedAnswers.h"
#include "platform/carbon/Dialogs.h"
#include "platform/carbon/Resources.h"
#include "platform/core/ByteOrder.h"
#include "widgets/KDXKeyModifiers.h"
#include "widgets/tests/bench/WidgetBench.h"

using namespace vxo::test;

namespace {

namespace fs = std::filesystem;
using Bytes = std::vector<UInt8>;

// A block of one 32-bit setting, stored form: {16, version 1, marker 0,
// magic}, then the value; all big-endian.
KDXParamBlock ValueBlock(UInt32 magic, UInt32 value) {
  KDXParamBlock b(16, 0);
  vxo::StoreBE32(b.data(), 16);
  vxo::StoreBE16(b.data() + 4, 1);
  vxo::StoreBE32(b.data() + 8, magic);
  vxo::StoreBE32(b.data() + 12, value);
  return b;
}

// The settings of a pane that has one value; 0 is the factory setting.
class ValueHandler : public KDXHierarchicalParamPopup::ParameterBlockHandler {
 public:
  ValueHandler(UInt32 magic, UInt32& value) : fMagic(magic), fValue(value) {}
  KDXParamBlock GetBlock() override { return ValueBlock(fMagic, fValue); }
  KDXParamBlock GetFactoryBlock() override { return ValueBlock(fMagic, 0); }
  void SetBlock(const UInt8* b, size_t n) override {
    if (n >= 16 && KDXQueryBlockMagic(b, n) == fMagic) fValue = vxo::LoadBE32(b + 12);
  }
  bool CompareBlock(const UInt8* b, size_t n) override {
    return n >= 16 && KDXQueryBlockMagic(b, n) == fMagic && vxo::LoadBE32(b + 12) == fValue;
  }
  bool CompareWithFactoryBlock() override { return fValue == 0; }

 private:
  UInt32 fMagic;
  UInt32& fValue;
};

Bytes ReadBytes(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  return Bytes(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}
void WriteBytes(const std::string& path, const Bytes& bytes) {
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
}
// What a preset file holds for a value block.
Bytes PresetFile(UInt32 magic, UInt32 value, const char* name) {
  const KDXParamBlock block = ValueBlock(magic, value);
  return KDXHierarchicalParamServer::WriteBlockAsPLib(magic, block.data(), KDXString(name));
}
std::vector<std::string> Names(const std::string& folder) {
  std::vector<std::string> names;
  for (const auto& e : fs::directory_iterator(folder)) names.push_back(e.path().filename().string());
  std::sort(names.begin(), names.end());
  return names;
}
FSSpec FolderSpec(const std::string& path) {
  FSSpec spec{};
  vxo::carbon::FSSpecOfPath(path.c_str(), &spec);
  return spec;
}
std::string NameOf(const KDXHierarchicalParamServer& s, SInt32 c, SInt32 n) {
  KDXString name;
  s.QueryNthEntryName(c, n, name);
  return name.GetStorage();
}

struct LibraryTest : ::testing::Test {
  TempFolder temp{"preset-library"};
  std::string root = temp / "lib";
  void SetUp() override { fs::create_directories(root); }
};

}  // namespace

// ---- the library

TEST_F(LibraryTest, APresetOfAFortyFourByteBlockIsASixtyEightByteFile) {
  KDXHierarchicalParamServer server(FolderSpec(root), 'inpp');
  ASSERT_EQ(server.AddCategory(KDXString("Default")), noErr);
  const KDXParamBlock block = KDXOutgoingBlock(KDXImageOf(KDXInputConfigBlock{}));
  ASSERT_EQ(block.size(), 44u);
  ASSERT_EQ(server.AddEntry(0, KDXString("A"), block), noErr);
  Bytes expected = {0x70, 0x6C, 0x69, 0x62, 0x00, 0x01, 'i', 'n', 'p', 'p', 0x00, 0x00, 0x00, 0x01};
  expected.insert(expected.end(), block.begin(), block.end());
  for (UInt8 b : {0x00, 0x00, 0x00, 0x01, 0x41, 0x00, 0x62, 0x69, 0x6C, 0x70}) expected.push_back(b);
  EXPECT_EQ(ReadBytes(root + "/Default/A"), expected);
  EXPECT_EQ(expected.size(), 68u);
  OSType type = 0, creator = 0;
  if (vxo::carbon::GetFinderTypeAndCreator((root + "/Default/A").c_str(), &type, &creator)) {
    EXPECT_EQ(type, OSType('PFIL'));
    EXPECT_EQ(creator, OSType('???\?'));  // no application object here
  }
  // Only what the header claims is kept of a longer buffer; a header that
  // claims more than the buffer holds is refused.
  KDXParamBlock longer = block;
  longer.resize(60, 0xEE);
  ASSERT_EQ(server.UpdateNthEntryBlock(0, 0, longer), noErr);
  EXPECT_EQ(ReadBytes(root + "/Default/A"), expected);
  KDXParamBlock shorter(block.begin(), block.begin() + 40);
  EXPECT_EQ(server.AddEntry(0, KDXString("B"), shorter), paramErr);
  EXPECT_EQ(server.QueryNumberOfCategoryEntries(0), 1);
}

TEST_F(LibraryTest, AReadTakesPlibFilesOfAnyKindAndPassesOverDamagedOnes) {
  fs::create_directories(root + "/Cat");
  const Bytes good = PresetFile('inpp', 7, "Good");
  struct Case {
    const char* file;
    Bytes bytes;
    const char* name;  // the entry read, or null
  };
  std::vector<Case> cases = {{"good", good, "Good"}, {"other-kind", PresetFile('outp', 8, "Other"), "Other"}};
  Bytes v0 = good;
  v0[5] = 0;
  cases.push_back({"version-0", v0, nullptr});
  Bytes count2 = good;
  count2[13] = 2;
  cases.push_back({"count-2", count2, "Good"});
  Bytes small = good;
  vxo::StoreBE32(small.data() + 14, 11);
  cases.push_back({"size-11", small, nullptr});
  Bytes past = good;
  vxo::StoreBE32(past.data() + 14, 200);
  cases.push_back({"size-past-end", past, nullptr});
  Bytes name = good;
  vxo::StoreBE32(name.data() + 30, 10);  // the name length, past the end
  cases.push_back({"name-past-end", name, nullptr});
  Bytes zero(good.begin(), good.begin() + 14 + 16 + 4 + 4);  // "Good" without its zero
  vxo::StoreBE32(zero.data() + 30, 4);
  cases.push_back({"no-zero", zero, nullptr});
  cases.push_back({"no-plib", Bytes{'t', 'e', 'x', 't'}, nullptr});
  cases.push_back({".hidden", good, nullptr});
  for (const Case& c : cases) WriteBytes(root + "/Cat/" + c.file, c.bytes);
  fs::create_directories(root + "/Cat/sub-folder");
  fs::create_directories(root + "/.hidden-category");

  KDXHierarchicalParamServer server(FolderSpec(root), 'inpp');
  ASSERT_EQ(server.QueryNumberOfCategories(), 1);
  EXPECT_STREQ(server.QueryNthCategoryName(0).GetStorage(), "Cat");
  std::vector<std::string> read, expected;
  for (SInt32 i = 0; i < server.QueryNumberOfCategoryEntries(0); ++i)
    read.push_back(server.QueryNthEntryFileName(0, i) + "=" + NameOf(server, 0, i));
  for (const Case& c : cases)
    if (c.name != nullptr) expected.push_back(std::string(c.file) + "=" + c.name);
  std::sort(expected.begin(), expected.end());  // the catalog's order
  EXPECT_EQ(read, expected);
  size_t length = 0;
  const UInt8* block = server.QueryNthEntryBlock(0, 0, &length);
  ASSERT_NE(block, nullptr);
  EXPECT_EQ(length, 16u);
  EXPECT_EQ(server.QueryNthEntryBlock(0, 99), nullptr);
  EXPECT_EQ(server.QueryNthEntryBlock(5, 0), nullptr);
}

TEST_F(LibraryTest, EveryChangeLeavesItsFilesAndFoldersAndNothingOutside) {
  KDXHierarchicalParamServer server(FolderSpec(root), 'inpp');
  for (int i = 0; i < 3; ++i) ASSERT_EQ(server.AddCategory(KDXString("Default")), noErr);
  EXPECT_EQ(Names(root), (std::vector<std::string>{"Default", "Default 0", "Default 1"}));
  EXPECT_STREQ(server.QueryNthCategoryName(2).GetStorage(), "Default 1");
  // A category that is no folder name is refused, and makes nothing.
  for (const char* bad : {"../x", "a/b", ".", "", ".hidden"})
    EXPECT_EQ(server.AddCategory(KDXString(bad)), bdNamErr) << bad;

  const KDXParamBlock block = ValueBlock('inpp', 1);
  // Two presets named alike keep two files; names that are no file name
  // get one derived from them, and keep their own in the file.
  for (const char* name : {"Same", "Same", "../x", "a/b", ".", ""}) ASSERT_EQ(server.AddEntry(0, KDXString(name), block), noErr);
  EXPECT_EQ(Names(root + "/Default"), (std::vector<std::string>{"Same", "Same 0", "Untitled", "Untitled 0", "_._x", "a_b"}));
  EXPECT_EQ(Names(temp.Path()), (std::vector<std::string>{"lib"}));
  EXPECT_EQ(Names(root), (std::vector<std::string>{"Default", "Default 0", "Default 1"}));

  // A rename leaves no file under the old name.
  ASSERT_EQ(server.UpdateNthEntryName(0, 1, KDXString("Loud")), noErr);
  EXPECT_EQ(server.QueryNthEntryFileName(0, 1), "Loud");
  EXPECT_FALSE(fs::exists(root + "/Default/Same 0"));
  ASSERT_EQ(server.DeleteNthEntry(0, 0), noErr);
  EXPECT_FALSE(fs::exists(root + "/Default/Same"));
  // A deleted category takes its folder and its files.
  ASSERT_EQ(server.DeleteNthCategory(1), noErr);
  EXPECT_EQ(Names(root), (std::vector<std::string>{"Default", "Default 1"}));
  EXPECT_STREQ(server.QueryNthCategoryName(1).GetStorage(), "Default 1");

  // Read again, the library is what the changes left, under the typed names.
  KDXHierarchicalParamServer again(FolderSpec(root), 'inpp');
  ASSERT_EQ(again.QueryNumberOfCategories(), 2);
  std::vector<std::string> names;
  for (SInt32 i = 0; i < again.QueryNumberOfCategoryEntries(0); ++i) names.push_back(NameOf(again, 0, i));
  std::sort(names.begin(), names.end());
  EXPECT_EQ(names, (std::vector<std::string>{"", ".", "../x", "Loud", "a/b"}));
  // Nothing hidden is left behind by the writes.
  for (const std::string& n : Names(root + "/Default")) EXPECT_NE(n[0], '.') << n;
}

// ---- the popup

namespace {

struct PopupTest : ::testing::Test {
  FreshHome home{"preset-popup"};
  WidgetBench bench{320, 120, WidgetBench::kNeutral, 300, 40};
  const KDXRect box{20, 20, 140, 36};
  UInt32 value = 0;

  void SetUp() override {
    // The alert and the delete question, from the source's resources.
    static const bool opened = [] {
      const std::string resources = std::string(std::getenv("VXO_SOURCE_ROOT")) + "/resources/";
      return vxo::OpenResourceFile((resources + "Alerts.rsrc.txt").c_str()) >= 0 &&
             vxo::OpenResourceFile((resources + "StandardDialogs.rsrc.txt").c_str()) >= 0;
    }();
    ASSERT_TRUE(opened);
    vxo::answers::Clear();
    vxo::answers::ClearOpenings();
  }
  void TearDown() override { gForceOption = 0; }
  std::string Folder(const char* name) {
    std::string path;
    vxo::carbon::PathOfFSSpec(KDXParameterDirectory(name), path);
    return path;
  }
  KDXHierarchicalParamPopup* Make(const char* folder, UInt32 magic, UInt32& setting, const KDXRect& r) {
    auto* p = new KDXHierarchicalParamPopup(r, KDXString("Presets"), &bench, KDXParameterDirectory(folder), magic);
    p->SetHandler(new ValueHandler(magic, setting));
    bench.DrawAll();
    return p;
  }
  KDXHierarchicalParamPopup* Make() { return Make("Tests", 'inpp', value, box); }
  // A click on the popup, the button held while the user plays the menu.
  void Open(KDXHierarchicalParamPopup* p) {
    const KDXPoint at((p->fBounds.left + p->fBounds.right) / 2, (p->fBounds.top + p->fBounds.bottom) / 2);
    bench.Run({Press(at), Wait(8), ReleaseAt(at)});
  }
  static std::string Shown(KDXHierarchicalParamPopup* p) {
    KDXString text;
    p->QueryCurrentStateDescription(text);
    return text.GetStorage();
  }
  bool Opened(const std::string& text) const {
    for (const std::string& line : vxo::answers::Openings())
      if (line.find(text) != std::string::npos) return true;
    return false;
  }
};

}  // namespace

TEST_F(PopupTest, SaveAsOnAnEmptyLibraryMakesDefaultAndProposesTheFactoryDefaultCopy) {
  KDXHierarchicalParamPopup* popup = Make();
  EXPECT_EQ(Shown(popup), "Factory Default");
  value = 5;
  popup->UnderlyingDataTouched();
  EXPECT_TRUE(popup->QueryIsModified());
  // OK takes the proposed name.
  ASSERT_TRUE(KDXPushScriptedAnswer("command ok  "));
  {
    MenuPlayer user({{2}});  // Save As
    Open(popup);
  }
  EXPECT_TRUE(Opened("Select name and category for new setting: | Category:"))
      << testing::PrintToString(vxo::answers::Openings());
  EXPECT_TRUE(fs::exists(Folder("Tests") + "/Default/Factory Default Copy"));
  EXPECT_EQ(Shown(popup), "Factory Default Copy");
  // A typed name, in the same category.
  ASSERT_TRUE(KDXPushScriptedAnswer("text Loud"));
  {
    MenuPlayer user({{2}});
    Open(popup);
  }
  EXPECT_TRUE(fs::exists(Folder("Tests") + "/Default/Loud"));
  EXPECT_EQ(Shown(popup), "Loud");
  EXPECT_FALSE(popup->QueryIsModified());
  const KDXHierarchicalParamPopupSelection s = popup->QueryCurrentSelection();
  EXPECT_EQ(s.fCurrentCategory, 0);
  EXPECT_EQ(s.fCurrentSetting, 1);
  EXPECT_EQ(s.fActiveEntry, 1);
  EXPECT_EQ(popup->QueryParamServer()->QueryNumberOfCategories(), 1);
}

TEST_F(PopupTest, AChosenPresetAppliesInPlainTypeAndIsBoldNextTime) {
  fs::create_directories(Folder("Tests") + "/Default");
  WriteBytes(Folder("Tests") + "/Default/a", PresetFile('inpp', 7, "-x"));
  WriteBytes(Folder("Tests") + "/Default/b", PresetFile('inpp', 9, "B"));
  KDXHierarchicalParamPopup* popup = Make();
  {
    MenuPlayer user({{14, 2}});
    Open(popup);
    ASSERT_EQ(user.shown.size(), 2u);
    // Without a stored preset the commands on it are disabled.
    for (int item : {0, 3, 4, 7}) EXPECT_FALSE(user.shown[0].enabled.at(item)) << item;
    EXPECT_TRUE(user.shown[0].enabled.at(1));
    EXPECT_EQ(user.shown[1].texts, (std::vector<std::string>{"\xE2\x80\x93x", "B"}));  // an en dash
  }
  EXPECT_EQ(value, 9u);
  EXPECT_EQ(Shown(popup), "B");
  EXPECT_FALSE(popup->QueryIsModified());
  {
    MenuPlayer user({{14, 1}});
    Open(popup);
    ASSERT_EQ(user.shown.size(), 2u);
    EXPECT_EQ(user.shown[0].styles.at(13), KDXFont::kBold);
    EXPECT_EQ(user.shown[1].styles, (std::vector<Style>{0, KDXFont::kBold}));
    for (int item : {0, 3, 4, 7}) EXPECT_TRUE(user.shown[0].enabled.at(item)) << item;
  }
  EXPECT_EQ(value, 7u);
  EXPECT_EQ(Shown(popup), "-x");
  // The settings move: the name turns italic, and back when they return.
  auto ink = [&] {
    std::vector<UInt32> pixels;
    for (SInt32 v = box.top; v < box.bottom; ++v)
      for (SInt32 h = box.left; h < box.right; ++h) pixels.push_back(bench.BackingPixel(h, v));
    return pixels;
  };
  const std::vector<UInt32> plain = ink();
  value = 8;
  popup->UnderlyingDataTouched();
  EXPECT_TRUE(popup->QueryIsModified());
  EXPECT_NE(ink(), plain);
  value = 7;
  popup->UnderlyingDataTouched();
  EXPECT_EQ(ink(), plain);
}

TEST_F(PopupTest, PasteTakesOnlyItsOwnKindAndShowsNaInItalicsUnlessFactory) {
  UInt32 other = 0, outputs = 0;
  KDXHierarchicalParamPopup* source = Make();
  KDXHierarchicalParamPopup* target = Make("Tests", 'inpp', other, KDXRect(50, 20, 140, 66));
  KDXHierarchicalParamPopup* elsewhere = Make("Outputs", 'outp', outputs, KDXRect(80, 20, 140, 96));
  value = 3;
  {
    MenuPlayer user({{10}});  // Copy
    Open(source);
  }
  {
    MenuPlayer user({{}});
    Open(elsewhere);
    ASSERT_EQ(user.shown.size(), 1u);
    EXPECT_FALSE(user.shown[0].enabled.at(10)) << "another kind's block";
  }
  EXPECT_EQ(outputs, 0u);
  {
    MenuPlayer user({{11}});  // Paste
    Open(target);
    ASSERT_EQ(user.shown.size(), 1u);
    EXPECT_TRUE(user.shown[0].enabled.at(10));
  }
  EXPECT_EQ(other, 3u);
  EXPECT_EQ(Shown(target), "n/a");
  EXPECT_TRUE(target->QueryIsModified());
  value = 0;
  {
    MenuPlayer user({{10}, {11}});
    Open(source);
    Open(target);
  }
  EXPECT_EQ(other, 0u);
  EXPECT_EQ(Shown(target), "n/a");
  EXPECT_FALSE(target->QueryIsModified()) << "the factory settings";
}

TEST_F(PopupTest, DeleteAsksUnlessOptionIsHeld) {
  fs::create_directories(Folder("Tests") + "/Default");
  WriteBytes(Folder("Tests") + "/Default/A", PresetFile('inpp', 4, "A"));
  WriteBytes(Folder("Tests") + "/Default/B", PresetFile('inpp', 5, "B"));
  KDXHierarchicalParamPopup* popup = Make();
  {
    MenuPlayer user({{14, 1}});
    Open(popup);
  }
  ASSERT_EQ(Shown(popup), "A");
  ASSERT_TRUE(KDXPushScriptedAnswer("cancel"));
  {
    MenuPlayer user({{5}});
    Open(popup);
  }
  EXPECT_TRUE(Opened("Do you really want to delete preset 'A'? This operation is not undoable."));
  EXPECT_TRUE(fs::exists(Folder("Tests") + "/Default/A"));
  EXPECT_EQ(Shown(popup), "A");
  const size_t asked = vxo::answers::Openings().size();
  gForceOption = 1;
  {
    MenuPlayer user({{5}});
    Open(popup);
  }
  gForceOption = 0;
  EXPECT_EQ(vxo::answers::Openings().size(), asked);
  EXPECT_FALSE(fs::exists(Folder("Tests") + "/Default/A"));
  EXPECT_EQ(Shown(popup), "n/a");
  EXPECT_EQ(popup->QueryParamServer()->QueryNumberOfCategoryEntries(0), 1);
}

TEST_F(PopupTest, AFailedWriteIsShownAndChangesNothing) {
  fs::create_directories(Folder("Tests") + "/Default");
  WriteBytes(Folder("Tests") + "/Default/A", PresetFile('inpp', 4, "A"));
  KDXHierarchicalParamPopup* popup = Make();
  {
    MenuPlayer user({{14, 1}});
    Open(popup);
  }
  value = 6;
  popup->UnderlyingDataTouched();
  // The category's folder goes from under the library.
  fs::remove_all(Folder("Tests") + "/Default");
  ASSERT_TRUE(KDXPushScriptedAnswer("item 1"));  // the alert's OK
  {
    MenuPlayer user({{1}});  // Save
    Open(popup);
  }
  EXPECT_TRUE(Opened("Could not save the setting \"A\"")) << testing::PrintToString(vxo::answers::Openings());
  size_t length = 0;
  const UInt8* kept = popup->QueryParamServer()->QueryNthEntryBlock(0, 0, &length);
  ASSERT_EQ(length, 16u);
  EXPECT_EQ(vxo::LoadBE32(kept + 12), 4u) << "the preset as it was";
  EXPECT_TRUE(popup->QueryIsModified());
  EXPECT_FALSE(fs::exists(Folder("Tests") + "/Default"));
}

namespace {

// A handler that remembers the selection, as a plug-in instance does.
class RememberingHandler : public ValueHandler {
 public:
  using ValueHandler::ValueHandler;
  void SetCurrentSelection(const KDXHierarchicalParamPopupSelection& s) override { remembered = s; }
  KDXHierarchicalParamPopupSelection& GetCurrentSelection(KDXHierarchicalParamPopupSelection& s) override {
    s = remembered;
    return s;
  }
  KDXHierarchicalParamPopupSelection remembered;
};

}  // namespace

TEST_F(PopupTest, PopupsOverOneLibraryFollowTheirPresetsThroughAnotherOnesChanges) {
  fs::create_directories(Folder("Tests") + "/Default");
  fs::create_directories(Folder("Tests") + "/Other");
  WriteBytes(Folder("Tests") + "/Default/A", PresetFile('inpp', 4, "A"));
  WriteBytes(Folder("Tests") + "/Default/B", PresetFile('inpp', 5, "B"));
  WriteBytes(Folder("Tests") + "/Default/C", PresetFile('inpp', 6, "C"));
  WriteBytes(Folder("Tests") + "/Other/D", PresetFile('inpp', 7, "D"));
  KDXHierarchicalParamServer library(KDXParameterDirectory("Tests"), 'inpp');
  ASSERT_EQ(library.QueryNumberOfCategories(), 2);
  ASSERT_EQ(library.QueryNthCategoryName(0).GetStorage(), std::string("Default"));
  UInt32 values[4] = {};
  KDXHierarchicalParamPopup* popups[4] = {};
  for (int i = 0; i < 4; ++i) {
    popups[i] = new KDXHierarchicalParamPopup(KDXRect(20, 20 + 70 * i, 80 + 70 * i, 36), KDXString("Presets"), &bench,
                                              &library);
    popups[i]->SetHandler(new RememberingHandler('inpp', values[i]));
  }
  bench.DrawAll();
  // Chosen from each popup's menu: C, A, C again and D (the first
  // category's item is the fourteenth).
  const std::vector<std::vector<MenuItemIndex>> chosen = {{14, 3}, {14, 1}, {14, 3}, {15, 1}};
  for (int i = 0; i < 4; ++i) {
    MenuPlayer user({chosen[size_t(i)]});
    Open(popups[i]);
  }
  ASSERT_EQ(Shown(popups[0]), "C");
  ASSERT_EQ(Shown(popups[1]), "A");
  ASSERT_EQ(Shown(popups[3]), "D");
  auto remembered = [&](int i) {
    return static_cast<RememberingHandler*>(popups[i]->QueryHandler())->remembered;
  };
  // Each popup's state: its readout, italics, and the selection its
  // handler remembers (category, entry, stored).
  struct State {
    std::string shown;
    bool modified;
    int category, entry, stored;
  };
  auto expect = [&](const char* when, const std::vector<State>& states) {
    for (int i = 0; i < 4; ++i) {
      const State& s = states[size_t(i)];
      const KDXHierarchicalParamPopupSelection r = remembered(i);
      EXPECT_EQ(Shown(popups[i]), s.shown) << when << ", popup " << i;
      EXPECT_EQ(popups[i]->QueryIsModified(), s.modified) << when << ", popup " << i;
      if (s.stored != 0) {
        EXPECT_EQ(r.fCurrentCategory, s.category) << when << ", popup " << i;
        EXPECT_EQ(r.fCurrentSetting, s.entry) << when << ", popup " << i;
      }
      EXPECT_EQ(r.fActiveEntry, s.stored) << when << ", popup " << i;
    }
  };

  // A deleted from the second: the others name their presets, one place
  // up; the one it took away shows nothing selected.
  gForceOption = 1;
  {
    MenuPlayer user({{5}});
    Open(popups[1]);
  }
  gForceOption = 0;
  expect("A deleted", {{"C", false, 0, 1, 1}, {"n/a", true, 0, 0, 0}, {"C", false, 0, 1, 1}, {"D", false, 1, 0, 1}});
  // C renamed in the first: the third names it so.
  ASSERT_TRUE(KDXPushScriptedAnswer("text Loud"));
  {
    MenuPlayer user({{4}});
    Open(popups[0]);
  }
  expect("C renamed", {{"Loud", false, 0, 1, 1}, {"n/a", true, 0, 0, 0}, {"Loud", false, 0, 1, 1}, {"D", false, 1, 0, 1}});
  // Saved over from the first with other settings: the third's settings
  // now differ from it.
  values[0] = 9;
  popups[0]->UnderlyingDataTouched();
  {
    MenuPlayer user({{1}});
    Open(popups[0]);
  }
  expect("Loud saved", {{"Loud", false, 0, 1, 1}, {"n/a", true, 0, 0, 0}, {"Loud", true, 0, 1, 1}, {"D", false, 1, 0, 1}});
  // The first category deleted: D's category moves up.
  gForceOption = 1;
  {
    MenuPlayer user({{8}});
    Open(popups[0]);
  }
  gForceOption = 0;
  expect("Default deleted", {{"n/a", true, 0, 0, 0}, {"n/a", true, 0, 0, 0}, {"n/a", true, 0, 0, 0}, {"D", false, 0, 0, 1}});
  // The library goes before the popups: they let go of it.
  for (KDXHierarchicalParamPopup* p : popups) p->SetParamServer(nullptr);
}
