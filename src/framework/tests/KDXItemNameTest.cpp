// Safe item names, free names in a folder, folder walks and the deletion of
// a sub-folder, on a temporary folder; and the parameter directory under a
// fresh home.
#include "framework/KDXItemName.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <fstream>
#include <string>
#include <vector>

#include "framework/KDXApplication.h"
#include "framework/KDXFolders.h"
#include "tests/support/VXOTestSupport.h"

namespace {

// An FSSpec name is a Pascal string: its first byte holds the length and the text follows without
// a terminator.
std::string NameOf(const FSSpec& s) { return std::string(reinterpret_cast<const char*>(s.name + 1), s.name[0]); }

// lstat looks at the link itself, so a link whose target is gone still counts as existing.
bool Exists(const std::string& path) {
  struct stat st {};
  return lstat(path.c_str(), &st) == 0;
}

struct ItemFolderTest : testing::Test {
  vxo::test::TempFolder folder{"item-names"};
  // Members are initialised in declaration order, so the folder must stay declared above the ID
  // taken from its path.
  SInt32 dirID = vxo::carbon::FolderIDOfPath(folder.Path().c_str());
  // The temporary stream closes at the end of the statement, so the file is complete on return.
  void Touch(const std::string& name) { std::ofstream(folder / name) << "x"; }
};

}  // namespace

// Both functions run over one table: the first must give the listed name, the second must accept
// exactly the inputs that need no change. The limit is 63 bytes, not characters, so 61 letters and
// a two-byte character just fit.
TEST(KDXItemName, TypedTextBecomesOneNameInTheFolder) {
  const std::string e = "\xC3\xA9";  // é, two bytes
  struct {
    std::string typed, safe;
    bool alreadySafe;
  } cases[] = {
      {"Loud", "Loud", true},
      {"a/b", "a_b", false},
      {"../x", "_._x", false},
      {".", "Untitled", false},
      {"..", "Untitled", false},
      {"", "Untitled", false},
      {".hidden", "_hidden", false},
      {std::string("a\0b", 3), "a_b", false},
      {std::string(63, 'x'), std::string(63, 'x'), true},
      {std::string(70, 'x'), std::string(63, 'x'), false},
      // The cut never splits a character: 62 bytes and "é" leave 62.
      {std::string(62, 'x') + e, std::string(62, 'x'), false},
      {std::string(61, 'x') + e, std::string(61, 'x') + e, true},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(KDXSafeItemName(c.typed), c.safe) << c.typed;
    EXPECT_EQ(KDXIsSafeItemName(c.typed), c.alreadySafe) << c.typed;
    // Cleaning must end in a name that the check accepts, whatever was typed.
    EXPECT_TRUE(KDXIsSafeItemName(KDXSafeItemName(c.typed))) << c.typed;
  }
}

// A free name comes back unchanged. Once it is taken, numbers are tried from 0, so with "Default"
// and "Default 0" present the answer is "Default 1".
TEST_F(ItemFolderTest, ATakenNameGetsTheFirstFreeNumber) {
  std::string out;
  ASSERT_EQ(KDXUnusedItemName(kVXOVolumeRefNum, dirID, "Default", out), noErr);
  EXPECT_EQ(out, "Default");
  Touch("Default");
  Touch("Default 0");
  ASSERT_EQ(KDXUnusedItemName(kVXOVolumeRefNum, dirID, "Default", out), noErr);
  EXPECT_EQ(out, "Default 1");
  // The caller's own item may be taken over.
  ASSERT_EQ(KDXUnusedItemName(kVXOVolumeRefNum, dirID, "Default", out, "Default"), noErr);
  EXPECT_EQ(out, "Default");
  // A long name is cut so that the number still fits the 63 bytes.
  const std::string longName(63, 'y');
  Touch(longName);
  ASSERT_EQ(KDXUnusedItemName(kVXOVolumeRefNum, dirID, longName, out), noErr);
  // The suffix takes two bytes, so 61 of the 63 letters remain.
  EXPECT_EQ(out, std::string(61, 'y').append(" 0"));
  EXPECT_EQ(KDXUnusedItemName(kVXOVolumeRefNum, 99999, "x", out), dirNFErr);
}

// Builds a folder holding a nested file and three links, walks it, then deletes it and checks that
// the link targets survive.
TEST_F(ItemFolderTest, VisitsGoInByteOrderAndTheDeleteTakesLinksAsLinks) {
  ASSERT_EQ(mkdir((folder / "b").c_str(), 0777), 0);
  Touch("a");
  Touch("c");
  ASSERT_EQ(mkdir((folder / "b/inner").c_str(), 0777), 0);
  std::ofstream(folder / "b/inner/file") << "1";
  // Outside the folder: reached only through links, never deleted.
  vxo::test::TempFolder outside{"item-names-outside"};
  std::ofstream(outside / "keep") << "2";
  ASSERT_EQ(symlink(outside.Path().c_str(), (folder / "b/to-folder").c_str()), 0);
  ASSERT_EQ(symlink((outside / "keep").c_str(), (folder / "b/inner/to-file").c_str()), 0);
  // The target was never made, so the delete must remove this link without needing to resolve it.
  ASSERT_EQ(symlink((outside / "gone").c_str(), (folder / "b/to-nothing").c_str()), 0);

  std::vector<std::string> seen;
  // A lambda without captures can serve as a plain function pointer, so the result vector travels
  // through the untyped argument.
  ASSERT_EQ(KDXVisitFolder(kVXOVolumeRefNum, dirID,
                           [](const KDXFolderItem& item, void* r) {
                             static_cast<std::vector<std::string>*>(r)->push_back(NameOf(item.spec) +
                                                                                  (item.isFolder ? "/" : ""));
                             return true;
                           },
                           &seen),
            noErr);
  // Only direct children are visited: nothing from inside "b" appears.
  EXPECT_EQ(seen, (std::vector<std::string>{"a", "b/", "c"}));
  std::vector<KDXFolderItem> folders;
  ASSERT_EQ(KDXListSubFolders(kVXOVolumeRefNum, dirID, folders), noErr);
  ASSERT_EQ(folders.size(), 1u);
  EXPECT_EQ(NameOf(folders[0].spec), "b");
  // folderID is the sub-folder's own ID, which lets a caller go on into it.
  EXPECT_EQ(folders[0].folderID, vxo::carbon::FolderIDOfPath((folder / "b").c_str()));

  // Each of these is refused as a name rather than looked up; following ".." would delete outside
  // the given folder.
  for (const char* bad : {"..", ".", "b/inner", ""}) EXPECT_EQ(KDXDeleteFolderItem(kVXOVolumeRefNum, dirID, bad), bdNamErr) << bad;
  EXPECT_EQ(KDXDeleteFolderItem(kVXOVolumeRefNum, dirID, "missing"), fnfErr);
  ASSERT_EQ(KDXDeleteFolderItem(kVXOVolumeRefNum, dirID, "b"), noErr);
  EXPECT_FALSE(Exists(folder / "b"));
  EXPECT_TRUE(Exists(folder / "a"));
  EXPECT_TRUE(Exists(outside / "keep"));
}

TEST(KDXParameterDirectory, IsMadeInTheDataFolderForOneFolderNameOnly) {
  // The fresh home must be in place before the call, because the directory is made beneath it.
  vxo::test::FreshHome home("param-dir");
  const FSSpec inputs = KDXParameterDirectory("Inputs");
  EXPECT_EQ(NameOf(inputs), "Inputs");
  // parID names the folder that holds "Inputs", not "Inputs" itself.
  EXPECT_EQ(inputs.parID, vxo::carbon::FolderIDOfPath((home / ".local/share/VXOConsole/Parameter Library").c_str()));
  struct stat st {};
  ASSERT_EQ(stat((home / ".local/share/VXOConsole/Parameter Library/Inputs").c_str(), &st), 0);
  EXPECT_TRUE(S_ISDIR(st.st_mode));
  // A parID of 0 marks a refused name.
  for (const char* bad : {"../x", "a/b", ".", ""}) EXPECT_EQ(KDXParameterDirectory(bad).parID, 0) << bad;
  // From the parameter folder, "../x" would have landed here, one level up.
  EXPECT_FALSE(Exists(home / ".local/share/VXOConsole/x"));
}
