/*
 * Runs the File Manager calls on real files and checks both their error codes and what is left on
 * disk. Each test starts in an empty folder of its own, known to the calls by a numeric id; Spec
 * pairs that id with a name, and the spec then goes to the create, open, rename, delete or catalog
 * calls. PathOfFSSpec and FolderIDOfPath tie specs and ids to plain paths, so that results can be
 * compared with what the POSIX calls see. The order inside a test matters, since later steps use
 * the files and names that earlier ones left.
 */
#include "platform/carbon/Files.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "platform/carbon/AppleEvents.h"
#include "platform/core/ByteOrder.h"
#include "tests/support/VXOTestSupport.h"

namespace {

// Builds a Pascal string, a length byte and then the text, for one call. The text must be at most
// 255 bytes, as the length is cut to a UInt8 and the copy is not bounded. The converted pointer
// points into the object, so a temporary PStr serves only until the end of the full expression it
// stands in.
struct PStr {
  Str255 p;
  explicit PStr(const std::string& s) {
    p[0] = UInt8(s.size());
    std::memcpy(p + 1, s.data(), s.size());
  }
  operator ConstStr255Param() const { return p; }
};

std::string Name(const FSSpec& s) { return std::string(reinterpret_cast<const char*>(s.name + 1), s.name[0]); }

// A fresh folder per test under the build's test folder.
struct FilesTest : testing::Test {
  std::string dir;
  SInt32 dirID = 0;
  void SetUp() override {
    // The test's own name makes the folder unique. What an earlier run left is removed first, or
    // mkdir would fail on the existing folder.
    dir = vxo::test::TestTempRoot() + "/files-" + testing::UnitTest::GetInstance()->current_test_info()->name();
    vxo::test::RemoveTree(dir);
    ASSERT_EQ(mkdir(dir.c_str(), 0777), 0);
    dirID = vxo::carbon::FolderIDOfPath(dir.c_str());
    // FolderIDOfPath answers 0 for a folder it cannot find, so this also stops the test when there
    // is no usable id.
    ASSERT_GE(dirID, 100);
  }
  // Makes a spec for a name in the test's folder and checks the result code. With fnfErr the spec
  // is still filled in, which is how the tests get one for a file they are about to create.
  FSSpec Spec(const std::string& name, OSErr expected) {
    FSSpec spec;
    EXPECT_EQ(FSMakeFSSpec(0, dirID, PStr(name), &spec), expected) << name;
    return spec;
  }
};

}  // namespace

TEST_F(FilesTest, SpecsNameFoldersThroughTheirIds) {
  EXPECT_EQ(vxo::carbon::FolderIDOfPath(dir.c_str()), dirID);  // the same id again
  EXPECT_EQ(vxo::carbon::FolderIDOfPath((dir + "/").c_str()), dirID);
  EXPECT_EQ(vxo::carbon::FolderIDOfPath("/no/such/folder"), 0);
  FSSpec missing = Spec("VXO Console Prefs", fnfErr);
  EXPECT_EQ(missing.parID, dirID);
  // The volume was given as 0, yet the spec comes back with the actual volume number.
  EXPECT_EQ(missing.vRefNum, kVXOVolumeRefNum);
  EXPECT_EQ(Name(missing), "VXO Console Prefs");
  std::string path;
  ASSERT_TRUE(vxo::carbon::PathOfFSSpec(missing, path));
  // The folder behind an id is reported in its resolved form, so the expected path goes through
  // realpath too; a link somewhere above the test folder would otherwise make the two differ.
  char real[4096];
  ASSERT_NE(realpath(dir.c_str(), real), nullptr);
  EXPECT_EQ(path, std::string(real) + "/VXO Console Prefs");

  Spec("a/b", bdNamErr);
  // 63 bytes is the longest name: 64 is a bad name, while 63 passes the check and is merely not
  // found.
  Spec(std::string(64, 'x'), bdNamErr);
  Spec(std::string(63, 'x'), fnfErr);
  FSSpec spec;
  // An id that stands for no folder gives dirNFErr, as distinct from fnfErr, where the folder is
  // there and only the item is missing.
  EXPECT_EQ(FSMakeFSSpec(0, 99999, PStr("x"), &spec), dirNFErr);
  // An empty name is the folder itself, named in its parent.
  FSSpec self = Spec("", noErr);
  EXPECT_EQ(Name(self), std::string("files-") + "SpecsNameFoldersThroughTheirIds");
  ASSERT_TRUE(vxo::carbon::PathOfFSSpec(self, path));
  EXPECT_EQ(path, real);
  // From a path, for an item yet to be made.
  EXPECT_EQ(vxo::carbon::FSSpecOfPath((dir + "/new").c_str(), &spec), fnfErr);
  EXPECT_EQ(spec.parID, dirID);
  EXPECT_EQ(vxo::carbon::FSSpecOfPath("/no/such/folder/x", &spec), dirNFErr);
}

TEST_F(FilesTest, CreateOpenReadWriteAndPositions) {
  FSSpec spec = Spec("state", fnfErr);
  ASSERT_EQ(FSpCreate(&spec, 'vCon', 'cnsl', smSystemScript), noErr);
  EXPECT_EQ(FSpCreate(&spec, 'vCon', 'cnsl', smSystemScript), dupFNErr);
  OSType type = 0, creator = 0;
  std::string path;
  vxo::carbon::PathOfFSSpec(spec, path);
  // Type and creator are checked only where they can be read back from the file just made.
  if (vxo::carbon::GetFinderTypeAndCreator(path.c_str(), &type, &creator)) {
    EXPECT_EQ(type, OSType('cnsl'));
    EXPECT_EQ(creator, OSType('vCon'));
    // The same two through the Finder-information calls, and changed there.
    FInfo info{};
    // Set beforehand so that the 0 expected below proves the call wrote the field.
    info.fdFlags = 7;
    ASSERT_EQ(FSpGetFInfo(&spec, &info), noErr);
    EXPECT_EQ(info.fdType, OSType('cnsl'));
    EXPECT_EQ(info.fdCreator, OSType('vCon'));
    EXPECT_EQ(info.fdFlags, 0);
    info.fdType = 'WAVE';
    info.fdCreator = 'zKlz';
    ASSERT_EQ(FSpSetFInfo(&spec, &info), noErr);
    ASSERT_TRUE(vxo::carbon::GetFinderTypeAndCreator(path.c_str(), &type, &creator));
    EXPECT_EQ(type, OSType('WAVE'));
    EXPECT_EQ(creator, OSType('zKlz'));
  }
  FInfo none{};
  FSSpec missing = Spec("no-such-file", fnfErr);
  EXPECT_EQ(FSpGetFInfo(&missing, &none), fnfErr);
  EXPECT_EQ(FSpSetFInfo(&missing, &none), fnfErr);
  FSSpec folder = Spec("", noErr);
  EXPECT_EQ(FSpGetFInfo(&folder, &none), notAFileErr);

  SInt16 ref = 0;
  ASSERT_EQ(FSpOpenDF(&spec, fsRdWrPerm, &ref), noErr);
  SInt32 count = 6;
  EXPECT_EQ(FSWrite(ref, &count, "abcdef"), noErr);
  EXPECT_EQ(count, 6);
  SInt32 pos = -1, eof = -1;
  EXPECT_EQ(GetFPos(ref, &pos), noErr);
  EXPECT_EQ(pos, 6);
  EXPECT_EQ(GetEOF(ref, &eof), noErr);
  EXPECT_EQ(eof, 6);

  // The rows run in order on one open file of six bytes, each starting from the mark the row
  // before left. From 5, a move of -9 would land at -4: posErr, and the mark stays. A move to 9 is
  // past the end: eofErr, but the mark goes to the end, 6. fsAtMark ignores its offset of 99, and
  // the unknown mode 7 changes nothing.
  struct {
    SInt16 mode;
    SInt32 offset;
    OSErr result;
    SInt32 mark;
  } moves[] = {{fsFromStart, 2, noErr, 2}, {fsFromMark, 1, noErr, 3},  {fsAtMark, 99, noErr, 3},
               {fsFromLEOF, -1, noErr, 5}, {fsFromMark, -9, posErr, 5}, {fsFromStart, 9, eofErr, 6},
               {fsFromLEOF, 0, noErr, 6},  {7, 0, paramErr, 6}};
  for (auto& m : moves) {
    EXPECT_EQ(SetFPos(ref, m.mode, m.offset), m.result) << m.mode << " " << m.offset;
    GetFPos(ref, &pos);
    EXPECT_EQ(pos, m.mark) << m.mode << " " << m.offset;
  }

  char buffer[8] = {};
  SetFPos(ref, fsFromStart, 4);
  count = 4;
  // count goes in as the bytes wanted and comes back as the bytes read. From mark 4 of 6 only "ef"
  // is left, so the call reports eofErr and still delivers those two.
  EXPECT_EQ(FSRead(ref, &count, buffer), eofErr);  // two bytes were left
  EXPECT_EQ(count, 2);
  EXPECT_EQ(std::string(buffer, 2), "ef");

  EXPECT_EQ(SetEOF(ref, 3), noErr);
  GetEOF(ref, &eof);
  GetFPos(ref, &pos);
  EXPECT_EQ(eof, 3);
  EXPECT_EQ(pos, 3);  // the mark follows the shortened end
  EXPECT_EQ(FSClose(ref), noErr);
  // A closed reference number is no longer valid, for a second close as for a read.
  EXPECT_EQ(FSClose(ref), rfNumErr);
  count = 1;
  EXPECT_EQ(FSRead(ref, &count, buffer), rfNumErr);

  // Read-only: writing and truncating are refused.
  ASSERT_EQ(FSpOpenDF(&spec, fsRdPerm, &ref), noErr);
  count = 1;
  EXPECT_EQ(FSWrite(ref, &count, "x"), wrPermErr);
  EXPECT_EQ(SetEOF(ref, 0), wrPermErr);
  count = 3;
  // The three bytes are what SetEOF(ref, 3) kept of "abcdef". Reading them from the start shows
  // that a new open begins at mark 0 and that the two refused calls changed nothing.
  EXPECT_EQ(FSRead(ref, &count, buffer), noErr);
  EXPECT_EQ(std::string(buffer, 3), "abc");
  FSClose(ref);

  EXPECT_EQ(FSpDelete(&spec), noErr);
  EXPECT_EQ(FSpDelete(&spec), fnfErr);
  EXPECT_EQ(FSpOpenDF(&spec, fsRdPerm, &ref), fnfErr);
}

TEST_F(FilesTest, FoldersAreNotFiles) {
  ASSERT_EQ(mkdir((dir + "/sub").c_str(), 0777), 0);
  ASSERT_EQ(mkdir((dir + "/sub/inner").c_str(), 0777), 0);
  FSSpec sub = Spec("sub", noErr);
  SInt16 ref;
  EXPECT_EQ(FSpOpenDF(&sub, fsRdPerm, &ref), notAFileErr);
  EXPECT_EQ(FSpDelete(&sub), fBsyErr);  // not empty
  SInt32 subID = vxo::carbon::FolderIDOfPath((dir + "/sub").c_str());
  FSSpec inner;
  ASSERT_EQ(FSMakeFSSpec(0, subID, PStr("inner"), &inner), noErr);
  // The inner folder has to go first; only then is sub empty and its own delete accepted.
  EXPECT_EQ(FSpDelete(&inner), noErr);
  EXPECT_EQ(FSpDelete(&sub), noErr);
}

TEST_F(FilesTest, RefsHoldCanonicalPaths) {
  FSSpec spec = Spec("doc.cnsl", fnfErr);
  FSRef ref;
  EXPECT_EQ(FSpMakeFSRef(&spec, &ref), fnfErr);  // a ref names only what exists
  ASSERT_EQ(FSpCreate(&spec, 'vCon', 'cnsl', smSystemScript), noErr);
  ASSERT_EQ(FSpMakeFSRef(&spec, &ref), noErr);
  UInt8 path[1024];
  ASSERT_EQ(FSRefMakePath(&ref, path, sizeof path), noErr);
  std::string expected;
  vxo::carbon::PathOfFSSpec(spec, expected);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(path)), expected);
  // The buffer size must count the terminating NUL, so a size equal to the path's length is one
  // byte short.
  EXPECT_EQ(FSRefMakePath(&ref, path, UInt32(expected.size())), paramErr);  // no room for the NUL

  FSRef again;
  // Starts as true so that the false checked below must have been written by the call.
  Boolean isDirectory = true;
  std::string dotted = dir + "/./doc.cnsl";
  ASSERT_EQ(FSPathMakeRef(reinterpret_cast<const UInt8*>(dotted.c_str()), &again, &isDirectory), noErr);
  EXPECT_FALSE(isDirectory);
  // The path with "/./" in it gives the same ref. The whole hidden field is compared, so the bytes
  // after the path must agree as well.
  EXPECT_EQ(std::memcmp(ref.hidden, again.hidden, sizeof ref.hidden), 0);
  EXPECT_EQ(FSPathMakeRef(reinterpret_cast<const UInt8*>("/no/such"), &again, nullptr), fnfErr);

  FSIORefNum fork;
  ASSERT_EQ(FSOpenFork(&ref, 0, nullptr, fsRdWrPerm, &fork), noErr);
  SInt32 count = 2;
  EXPECT_EQ(FSWrite(fork, &count, "ok"), noErr);
  EXPECT_EQ(FSCloseFork(fork), noErr);
  // A zero-length fork name means the data fork; a named fork is refused.
  const UniChar rsrc[] = {'R'};
  EXPECT_EQ(FSOpenFork(&ref, 1, rsrc, fsRdPerm, &fork), paramErr);
}

TEST_F(FilesTest, FindFolderGivesThePreferencesFolderUnderXdgOrHome) {
  const char* oldHome = std::getenv("HOME");
  const char* oldXdg = std::getenv("XDG_CONFIG_HOME");
  // The values are copied because setenv and unsetenv may invalidate the pointers from getenv. The
  // pointers are still tested for null at the end, to tell a variable that was unset from one that
  // was empty.
  std::string savedHome = oldHome ? oldHome : "", savedXdg = oldXdg ? oldXdg : "";
  SInt16 vRef = 0;
  SInt32 id = 0;
  setenv("HOME", dir.c_str(), 1);
  unsetenv("XDG_CONFIG_HOME");
  // Has to come before the creating call: the home folder is the fresh test folder, so nothing is
  // there to find yet.
  EXPECT_EQ(FindFolder(kUserDomain, kPreferencesFolderType, kDontCreateFolder, &vRef, &id), fnfErr);
  ASSERT_EQ(FindFolder(kUserDomain, kPreferencesFolderType, kCreateFolder, &vRef, &id), noErr);
  EXPECT_EQ(vRef, kVXOVolumeRefNum);
  // Neither .config nor the folder inside it existed, so the call made both levels.
  EXPECT_EQ(id, vxo::carbon::FolderIDOfPath((dir + "/.config/VXOConsole").c_str()));
  setenv("XDG_CONFIG_HOME", (dir + "/xdg").c_str(), 1);
  ASSERT_EQ(FindFolder(kUserDomain, kPreferencesFolderType, kCreateFolder, &vRef, &id), noErr);
  EXPECT_EQ(id, vxo::carbon::FolderIDOfPath((dir + "/xdg/VXOConsole").c_str()));
  // The XDG rules accept absolute paths only, so the search falls back to .config under HOME, the
  // folder made above.
  setenv("XDG_CONFIG_HOME", "relative", 1);  // ignored
  ASSERT_EQ(FindFolder(kUserDomain, kPreferencesFolderType, kCreateFolder, &vRef, &id), noErr);
  EXPECT_EQ(id, vxo::carbon::FolderIDOfPath((dir + "/.config/VXOConsole").c_str()));
  // An unsupported folder type is not found, even when creation is asked for.
  EXPECT_EQ(FindFolder(kUserDomain, 'desk', kCreateFolder, &vRef, &id), fnfErr);
  // The data folder, the same way under XDG_DATA_HOME or ~/.local/share.
  const char* oldData = std::getenv("XDG_DATA_HOME");
  const std::string savedData = oldData ? oldData : "";
  unsetenv("XDG_DATA_HOME");
  EXPECT_EQ(FindFolder(kUserDomain, kApplicationSupportFolderType, kDontCreateFolder, &vRef, &id), fnfErr);
  ASSERT_EQ(FindFolder(kUserDomain, kApplicationSupportFolderType, kCreateFolder, &vRef, &id), noErr);
  EXPECT_EQ(id, vxo::carbon::FolderIDOfPath((dir + "/.local/share/VXOConsole").c_str()));
  setenv("XDG_DATA_HOME", (dir + "/data").c_str(), 1);
  ASSERT_EQ(FindFolder(kUserDomain, kApplicationSupportFolderType, kCreateFolder, &vRef, &id), noErr);
  EXPECT_EQ(id, vxo::carbon::FolderIDOfPath((dir + "/data/VXOConsole").c_str()));
  if (oldData) setenv("XDG_DATA_HOME", savedData.c_str(), 1); else unsetenv("XDG_DATA_HOME");
  // The environment belongs to the whole process, so it is put back for the tests that run after
  // this one.
  if (oldHome) setenv("HOME", savedHome.c_str(), 1); else unsetenv("HOME");
  if (oldXdg) setenv("XDG_CONFIG_HOME", savedXdg.c_str(), 1); else unsetenv("XDG_CONFIG_HOME");
}

// Folders made and items renamed in one step, never over an existing name;
// a link is renamed and deleted as itself.
TEST_F(FilesTest, FoldersAreCreatedAndItemsRenamedWithoutReplacing) {
  FSSpec folder = Spec("sub", fnfErr);
  SInt32 made = 0;
  ASSERT_EQ(FSpDirCreate(&folder, smSystemScript, &made), noErr);
  EXPECT_EQ(made, vxo::carbon::FolderIDOfPath((dir + "/sub").c_str()));
  EXPECT_EQ(FSpDirCreate(&folder, smSystemScript, nullptr), dupFNErr);
  FSSpec file = Spec("a", fnfErr);
  ASSERT_EQ(FSpCreate(&file, 'vCon', 'PFIL', smSystemScript), noErr);
  FSSpec other = Spec("b", fnfErr);
  ASSERT_EQ(FSpCreate(&other, 'vCon', 'PFIL', smSystemScript), noErr);
  // The rows share one folder and run in order. Each refused rename must leave "a" in place, or
  // the later row from "a" to "c" would fail with fnfErr. The last two rows do rename, so "a" and
  // "sub" are gone afterwards.
  struct {
    const char* from;
    std::string to;
    OSErr result;
  } cases[] = {
      {"a", "b", dupFNErr},  {"a", "sub", dupFNErr}, {"a", "", bdNamErr},      {"a", ".", bdNamErr},
      {"a", "..", bdNamErr}, {"a", "x/y", bdNamErr}, {"a", std::string(64, 'x'), bdNamErr},
      {"missing", "c", fnfErr}, {"a", "c", noErr}, {"sub", "folder", noErr},
  };
  for (const auto& c : cases) {
    FSSpec from;
    // The result is not checked here: for "missing" it is fnfErr, and the spec is still good
    // enough for FSpRename to report the error itself.
    FSMakeFSSpec(0, dirID, PStr(c.from), &from);
    EXPECT_EQ(FSpRename(&from, PStr(c.to)), c.result) << c.from << " -> " << c.to;
  }
  struct stat st {};
  // lstat looks at the directory entry itself and does not follow a link. "b" must still be there,
  // as the refused rename onto it may not have replaced it.
  EXPECT_NE(lstat((dir + "/a").c_str(), &st), 0);
  EXPECT_EQ(lstat((dir + "/c").c_str(), &st), 0);
  EXPECT_EQ(lstat((dir + "/b").c_str(), &st), 0);
  EXPECT_EQ(lstat((dir + "/folder").c_str(), &st), 0);

  // The link points to a folder that exists, so a call that followed it would rename or delete the
  // folder in place of the link.
  ASSERT_EQ(symlink((dir + "/folder").c_str(), (dir + "/link").c_str()), 0);
  FSSpec link = Spec("link", noErr);
  ASSERT_EQ(FSpRename(&link, PStr("moved")), noErr);
  FSSpec moved = Spec("moved", noErr);
  ASSERT_EQ(FSpDelete(&moved), noErr);
  EXPECT_EQ(lstat((dir + "/folder").c_str(), &st), 0) << "the link's folder stays";
}

// A listing meets every name, a link to nothing as an empty file.
TEST_F(FilesTest, AListingMeetsALinkToNothing) {
  ASSERT_EQ(symlink((dir + "/gone").c_str(), (dir + "/dangling").c_str()), 0);
  Str255 name{};
  CInfoPBRec pb{};
  pb.hFileInfo.ioNamePtr = name;
  pb.hFileInfo.ioVRefNum = kVXOVolumeRefNum;
  pb.hFileInfo.ioDirID = dirID;
  // Indexes count from 1, and the link is the only item in the folder. Its name comes back in the
  // buffer behind ioNamePtr.
  pb.hFileInfo.ioFDirIndex = 1;
  ASSERT_EQ(PBGetCatInfoSync(&pb), noErr);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(name + 1), name[0]), "dangling");
  EXPECT_EQ(pb.hFileInfo.ioFlAttrib & kioFlAttribDirMask, 0);
  EXPECT_EQ(pb.hFileInfo.ioFlLgLen, 0);
  EXPECT_EQ(pb.hFileInfo.ioFlParID, dirID);
  // The spec is found although the link's target is not, and the delete takes away the link
  // itself.
  FSSpec dangling = Spec("dangling", noErr);
  EXPECT_EQ(FSpDelete(&dangling), noErr);
}

TEST_F(FilesTest, ExchangeSwapsContentsAndFlushSyncs) {
  FSSpec a = Spec("a", fnfErr), b = Spec("b", fnfErr);
  ASSERT_EQ(FSpCreate(&a, 'vCon', 'PREF', smSystemScript), noErr);
  ASSERT_EQ(FSpCreate(&b, 'vCon', 'TEXT', smSystemScript), noErr);
  SInt16 ref = 0;
  ASSERT_EQ(FSpOpenDF(&a, fsRdWrPerm, &ref), noErr);
  SInt32 n = 3;
  ASSERT_EQ(FSWrite(ref, &n, "new"), noErr);
  EXPECT_EQ(FSFlushFork(ref), noErr);
  FSClose(ref);
  EXPECT_EQ(FSFlushFork(ref), rfNumErr);
  // The contents and the type change places together: "b" was made empty as 'TEXT' and now holds
  // "new" with the type 'PREF'.
  ASSERT_EQ(FSpExchangeFiles(&a, &b), noErr);
  ASSERT_EQ(FSpOpenDF(&b, fsRdPerm, &ref), noErr);
  char buf[8] = {};
  // Asks for all eight bytes of the buffer; n comes back as 3, the length of what "a" held, and
  // sets the length of the string compared.
  n = sizeof buf;
  FSRead(ref, &n, buf);
  FSClose(ref);
  EXPECT_EQ(std::string(buf, size_t(n)), "new");
  OSType type = 0;
  EXPECT_TRUE(vxo::carbon::GetFinderTypeAndCreator((dir + "/b").c_str(), &type, nullptr));
  EXPECT_EQ(type, OSType('PREF'));
  FSSpec none = Spec("none", fnfErr);
  EXPECT_EQ(FSpExchangeFiles(&a, &none), fnfErr);
}

TEST_F(FilesTest, PathsCoerceToFileSpecifications) {
  const std::string path = dir + "/doc.cnsl";
  AEDesc desc;
  // The file was never created. Only its folder has to exist for the coercion to work, which is
  // why the bad paths below are a relative one and one in a missing folder.
  ASSERT_EQ(AECoercePtr(typeUTF8Text, path.data(), Size(path.size()), typeFSS, &desc), noErr);
  FSSpec spec;
  ASSERT_EQ(AEGetDescData(&desc, &spec, sizeof spec), noErr);
  AEDisposeDesc(&desc);
  EXPECT_EQ(spec.parID, dirID);
  EXPECT_EQ(Name(spec), "doc.cnsl");
  for (const char* bad : {"relative/doc", "/no/such/folder/doc"})
    EXPECT_EQ(AECoercePtr(typeUTF8Text, bad, Size(std::strlen(bad)), typeFSS, &desc), errAECoercionFail) << bad;
}

// A FIFO with no writer, a device and a folder are refused at once: an
// open that waited for a writer would hold the caller's loop for ever.
TEST_F(FilesTest, OnlyRegularFilesOpen) {
  const std::string fifo = dir + "/pipe.cnsl";
  ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);
  ASSERT_EQ(mkdir((dir + "/folder").c_str(), 0777), 0);
  FSSpec spec = Spec("pipe.cnsl", noErr);
  for (SInt8 permission : {fsRdPerm, fsRdWrPerm, fsCurPerm}) {
    // Not 0 at the start, so that the check below shows a failed open clearing the reference
    // number.
    SInt16 ref = 7;
    EXPECT_EQ(FSpOpenDF(&spec, permission, &ref), notAFileErr) << int(permission);
    EXPECT_EQ(ref, 0);
  }
  FSRef ref;
  // A ref can be made for a device, since the path exists; it is the open that refuses it.
  ASSERT_EQ(FSPathMakeRef(reinterpret_cast<const UInt8*>("/dev/null"), &ref, nullptr), noErr);
  FSIORefNum fork;
  EXPECT_EQ(FSOpenFork(&ref, 0, nullptr, fsRdPerm, &fork), notAFileErr);
  int fd = -1;
  for (const std::string& path : {fifo, std::string("/dev/zero"), dir + "/folder"})
    EXPECT_EQ(vxo::carbon::OpenRegularFile(path.c_str(), O_RDONLY, &fd), notAFileErr) << path;
  EXPECT_EQ(vxo::carbon::OpenRegularFile((dir + "/none").c_str(), O_RDONLY, &fd), fnfErr);
}

// Sparse files past the 32-bit range: sizes and positions are errors, never
// a wrapped small number (4 GiB + 10 must not read as 10).
TEST_F(FilesTest, SizesBeyondThirtyTwoBitsAreErrors) {
  // INT32_MAX, 2147483647, is the largest size an SInt32 can report, and one byte more is already
  // an error. The last size is 4294967306, whose low 32 bits alone are 10.
  struct Case {
    off_t size;
    OSErr eof;
  } cases[] = {{off_t(INT32_MAX), noErr}, {off_t(INT32_MAX) + 1, fsDataTooBigErr}, {(off_t(4) << 30) + 10, fsDataTooBigErr}};
  for (const Case& c : cases) {
    const std::string path = dir + "/big";
    unlink(path.c_str());
    int fd = open(path.c_str(), O_CREAT | O_WRONLY, 0600);
    ASSERT_GE(fd, 0);
    // Growing the file this way writes no data, so on a file system with sparse files it takes
    // almost no space. Where the size is refused the test is skipped.
    if (ftruncate(fd, c.size) != 0) {
      close(fd);
      GTEST_SKIP() << "no sparse files here";
    }
    close(fd);
    FSSpec spec = Spec("big", noErr);
    SInt16 ref;
    ASSERT_EQ(FSpOpenDF(&spec, fsRdWrPerm, &ref), noErr);
    // A value no file size can have, so that an error is seen to leave the caller's variable
    // alone.
    SInt32 eof = -5;
    EXPECT_EQ(GetEOF(ref, &eof), c.eof) << c.size;
    if (c.eof == noErr) {
      EXPECT_EQ(eof, INT32_MAX);
      EXPECT_EQ(SetFPos(ref, fsFromLEOF, 0), noErr);
    } else {
      EXPECT_EQ(eof, -5);
      // The end cannot be reached through the 32-bit calls; the mark stays.
      EXPECT_EQ(SetFPos(ref, fsFromLEOF, 0), fsDataTooBigErr);
      // The largest position the calls can express is still allowed inside the bigger file; one
      // step more, 2147483648, is refused and the mark does not move.
      EXPECT_EQ(SetFPos(ref, fsFromStart, INT32_MAX), noErr);
      EXPECT_EQ(SetFPos(ref, fsFromMark, 1), fsDataTooBigErr);
      SInt32 pos = 0;
      EXPECT_EQ(GetFPos(ref, &pos), noErr);
      EXPECT_EQ(pos, INT32_MAX);
      // Reading across the 32-bit mark moves it past what GetFPos can say.
      char b[1];
      // The read itself works, as the limit is on reported positions and not on the data. It
      // leaves the mark at 2147483648, which no longer fits an SInt32.
      SInt32 n = 1;
      EXPECT_EQ(FSRead(ref, &n, b), noErr);
      EXPECT_EQ(GetFPos(ref, &pos), fsDataTooBigErr);
    }
    FSClose(ref);
    unlink(path.c_str());
  }
}

// 'fss ' items copied out of an event must be whole FSSpecs with a name that
// fits: a peer's bytes are otherwise read past the name field.
TEST_F(FilesTest, FileSpecificationItemsAreCheckedOnTheWayOut) {
  FSSpec good = Spec("doc.cnsl", fnfErr);
  FSSpec longName = good;
  // A length of 255 is far over the 63 bytes a name may have.
  longName.name[0] = 255;
  FSSpec noName = good;
  noName.name[0] = 0;
  AEDescList list;
  ASSERT_EQ(AECreateList(nullptr, 0, false, &list), noErr);
  ASSERT_EQ(AEPutPtr(&list, 0, typeFSS, &good, sizeof good), noErr);
  ASSERT_EQ(AEPutPtr(&list, 0, typeFSS, &good, 10), noErr);
  ASSERT_EQ(AEPutPtr(&list, 0, typeFSS, &longName, sizeof longName), noErr);
  ASSERT_EQ(AEPutPtr(&list, 0, typeFSS, &noName, sizeof noName), noErr);
  // Eight bytes too many: a size above that of an FSSpec is refused just like the 10-byte piece.
  std::vector<UInt8> bigger(sizeof(FSSpec) + 8, 0);
  ASSERT_EQ(AEPutPtr(&list, 0, typeFSS, bigger.data(), Size(bigger.size())), noErr);
  // In the order the items were put: whole, cut to 10 bytes, name too long, name empty, and too
  // big. An empty name passes, since it stands for the folder itself. The list counts from 1,
  // hence the i - 1 below.
  const OSErr expected[] = {noErr, errAECoercionFail, errAECoercionFail, noErr, errAECoercionFail};
  for (long i = 1; i <= 5; ++i) {
    FSSpec out;
    std::memset(&out, 0xEE, sizeof out);
    AEKeyword key;
    DescType type;
    Size size = 0;
    EXPECT_EQ(AEGetNthPtr(&list, i, typeFSS, &key, &type, &out, sizeof out, &size), expected[i - 1]) << i;
  }
  AEDisposeDesc(&list);
  // A spec whose length byte was never set is not turned into a path.
  std::string path;
  EXPECT_FALSE(vxo::carbon::PathOfFSSpec(longName, path));
  SInt16 ref;
  EXPECT_EQ(FSpOpenDF(&longName, fsRdPerm, &ref), dirNFErr);
}

// The catalog by name, by index and for the folder itself, and its facts
// through an FSRef.
TEST_F(FilesTest, TheCatalogAnswersByNameByIndexAndForTheFolder) {
  ASSERT_EQ(mkdir((dir + "/b-folder").c_str(), 0777), 0);
  FSSpec file = Spec("a-file", fnfErr);
  ASSERT_EQ(FSpCreate(&file, 'vCon', 'cnsl', smSystemScript), noErr);
  // Whether types can be read back here; without them the type checks below are left out and the
  // rest still runs.
  const bool typed = vxo::carbon::GetFinderTypeAndCreator((dir + "/a-file").c_str(), nullptr, nullptr);
  const SInt32 folderID = vxo::carbon::FolderIDOfPath((dir + "/b-folder").c_str());
  Str255 name;
  struct Case {
    const char* name;
    // 0 looks the item up by the name given, and a positive index picks that item of the folder
    // and writes its name. The folder holds two items, so index 3 gives fnfErr, which is how a
    // caller walking the folder finds its end.
    SInt16 index;
    OSErr result;
    bool folder;
    const char* nameOut;
  } cases[] = {
      {"a-file", 0, noErr, false, "a-file"},  {"", 1, noErr, false, "a-file"},
      {"", 2, noErr, true, "b-folder"},       {"", 3, fnfErr, false, ""},
      {"b-folder", 0, noErr, true, "b-folder"}, {"missing", 0, fnfErr, false, ""},
      {"a/b", 0, bdNamErr, false, ""},
  };
  for (const Case& c : cases) {
    const PStr given(c.name);
    // Copies the length byte and the text, 7 bytes for "a-file" and just the zero length for "".
    // The buffer is filled again on each pass because the call writes names into it.
    std::memcpy(name, given.p, std::strlen(c.name) + 1);
    CInfoPBRec pb{};
    pb.hFileInfo.ioNamePtr = name;
    pb.hFileInfo.ioVRefNum = kVXOVolumeRefNum;
    pb.hFileInfo.ioDirID = dirID;
    pb.hFileInfo.ioFDirIndex = c.index;
    ASSERT_EQ(PBGetCatInfoSync(&pb), c.result) << c.name << c.index;
    if (c.result != noErr) continue;
    EXPECT_EQ((pb.hFileInfo.ioFlAttrib & kioFlAttribDirMask) != 0, c.folder) << c.name << c.index;
    EXPECT_EQ(std::string(reinterpret_cast<char*>(name + 1), name[0]), c.nameOut);
    // The attribute bit tells which view of the block to read: dirInfo for a folder, with its own
    // id and its parent's, and hFileInfo for a file.
    if (c.folder) {
      EXPECT_EQ(pb.dirInfo.ioDrDirID, folderID);
      EXPECT_EQ(pb.dirInfo.ioDrParID, dirID);
    } else {
      EXPECT_EQ(pb.hFileInfo.ioFlParID, dirID);
      if (typed) { EXPECT_EQ(pb.hFileInfo.ioFlFndrInfo.fdType, OSType('cnsl')); }
    }
  }
  CInfoPBRec self{};
  self.hFileInfo.ioVRefNum = kVXOVolumeRefNum;
  self.hFileInfo.ioDirID = folderID;
  // -1 asks about the folder in ioDirID itself. No name buffer is set in this block, and the call
  // accepts that.
  self.hFileInfo.ioFDirIndex = -1;
  ASSERT_EQ(PBGetCatInfoSync(&self), noErr);
  EXPECT_EQ(self.dirInfo.ioDrDirID, folderID);
  EXPECT_EQ(self.dirInfo.ioDrNmFls, 0);

  FSRef ref, parent;
  ASSERT_EQ(FSpMakeFSRef(&file, &ref), noErr);
  FSCatalogInfo info;
  HFSUniStr255 uname;
  FSSpec spec;
  // All the outputs are asked for at once, and each must describe the same item: the facts, the
  // name in UniChars, a spec and a ref to the parent folder.
  ASSERT_EQ(FSGetCatalogInfo(&ref, kFSCatInfoGettableInfo, &info, &uname, &spec, &parent), noErr);
  EXPECT_EQ(info.nodeFlags & kFSNodeIsDirectoryMask, 0);
  EXPECT_EQ(info.parentDirID, dirID);
  EXPECT_EQ(uname.length, 6);
  EXPECT_EQ(Name(spec), "a-file");
  EXPECT_EQ(spec.parID, dirID);
  // The type is the first four bytes of the Finder information, stored big-endian, so it is loaded
  // that way whatever the host's byte order.
  if (typed) { EXPECT_EQ(vxo::LoadBE32(info.finderInfo), OSType('cnsl')); }
  char real[4096];
  ASSERT_NE(realpath(dir.c_str(), real), nullptr);
  // A ref's hidden bytes hold the resolved path as a C string, so the parent is compared with the
  // realpath of the test folder.
  EXPECT_STREQ(reinterpret_cast<const char*>(parent.hidden), real);
}
