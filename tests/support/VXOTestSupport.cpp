/*
 * Gives tests files, folders and environment variables of their own and cleans up after them.
 * Scratch folders lie under TestTempRoot, and the classes work by lifetime: the constructor makes
 * a folder or changes a setting, the destructor undoes it. RemoveTree does the deleting and first
 * lifts the protections that UnchangeableFolder may have left behind. Environment variables belong
 * to the whole process, so objects changing the same one must end in the reverse order of their
 * making.
 */
#include "tests/support/VXOTestSupport.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace fs = std::filesystem;

namespace vxo::test {

namespace {
// Declared ahead because RemoveTree uses it; the definition stands further down beside
// UnchangeableFolder.
bool SetImmutable(const std::string& path, bool on);
}

// A variable that is set but empty counts as unset.
std::string SourceRoot() {
  const char* set = std::getenv("VXO_SOURCE_ROOT");
  return set != nullptr && *set != '\0' ? set : VXO_TEST_SOURCE_ROOT;
}

std::string TestTempRoot() {
  const char* base = std::getenv("VXO_TEST_TMP");
  std::string root = base != nullptr && *base != '\0' ? base : "/tmp";
  MakeFolders(root);
  return root;
}

// create_directories answers false for a folder that was already there, so the result comes from
// looking afterwards: true means the folder exists now, whoever made it.
bool MakeFolders(const std::string& path) {
  std::error_code ec;
  fs::create_directories(path, ec);
  return fs::is_directory(path, ec);
}

void RemoveTree(const std::string& path) {
  std::error_code ec;
  // symlink_status does not follow links, so a dangling link still counts as present and gets
  // removed, and a link to a folder is removed without touching its target.
  if (!fs::exists(fs::symlink_status(path, ec))) return;
  // A test may have made folders read-only or immutable (and crashed
  // before it undid that); give them back so that their entries can go.
  if (fs::is_directory(fs::symlink_status(path, ec))) {
    // The immutable flag goes first, because the mode of an immutable folder cannot be changed.
    SetImmutable(path, false);
    fs::permissions(path, fs::perms::owner_all, fs::perm_options::add, ec);
    for (auto it = fs::recursive_directory_iterator(path, fs::directory_options::skip_permission_denied, ec);
         it != fs::recursive_directory_iterator(); it.increment(ec)) {
      if (ec) break;
      // is_directory follows links, so links are excluded to leave folders outside the tree alone.
      // A folder is opened up when the iterator reaches it, before increment tries to descend into
      // it.
      if (it->is_directory(ec) && !it->is_symlink(ec)) {
        SetImmutable(it->path(), false);
        fs::permissions(it->path(), fs::perms::owner_all, fs::perm_options::add, ec);
      }
    }
  }
  fs::remove_all(path, ec);
}

// A file that cannot be opened reads as "", the same as an empty one.
std::string ReadFile(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  // Through the stream buffer: a character iterator is slow in the
  // unoptimised test tree, and the tests read growing logs many times.
  std::ostringstream bytes;
  if (in) bytes << in.rdbuf();
  return bytes.str();
}

bool WriteFile(const std::string& path, const std::string& bytes) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out.write(bytes.data(), std::streamsize(bytes.size()));
  // Buffered bytes may fail only when they are written out, so the flush comes before the verdict.
  // A failed open also ends up false here.
  return bool(out.flush());
}

namespace {

std::string RunningTestName() {
  const ::testing::TestInfo* info = ::testing::UnitTest::GetInstance()->current_test_info();
  // A suite's own folder is made outside its tests, and the shares of one
  // program run side by side with the same suites: the process keeps them apart.
  if (info == nullptr) return "outside-a-test-" + std::to_string(getpid());
  // A slash would split the folder name into two levels: "Sizes/Bench.Draws/0" becomes
  // "Sizes_Bench.Draws_0".
  std::string name = std::string(info->test_suite_name()) + "." + info->name();
  for (char& c : name)
    if (c == '/') c = '_';  // parameterised names
  return name;
}

}  // namespace

// Within a test the path is the same from run to run, so what a crashed run left is cleared first.
// Two folders alive in one test need different prefixes, or the second empties the first.
TempFolder::TempFolder(const std::string& prefix) : fPath(TestTempRoot() + "/" + prefix + "-" + RunningTestName()) {
  RemoveTree(fPath);
  MakeFolders(fPath);
}

TempFolder::~TempFolder() {
  if (!fKeep) RemoveTree(fPath);
}

FreshHome::FreshHome(const std::string& prefix)
    : fSaved{{"HOME", false, {}}, {"XDG_CONFIG_HOME", false, {}}, {"XDG_DATA_HOME", false, {}}},
      fFolder(prefix) {
  // Whether the variable was set is kept apart from its value, so that an empty variable comes
  // back empty and not unset.
  for (Saved& s : fSaved) {
    const char* v = std::getenv(s.name);
    s.set = v != nullptr;
    if (v != nullptr) s.value = v;
  }
  const std::string run = fFolder / "run";
  mkdir(run.c_str(), 0700);
  setenv("HOME", Path().c_str(), 1);
  // Without these two, programs following the XDG convention fall back to .config and .local/share
  // under HOME, which is now the fresh folder.
  unsetenv("XDG_CONFIG_HOME");
  unsetenv("XDG_DATA_HOME");
}

// This body runs before fFolder is destroyed, so HOME has its old value back by the time the
// folder is deleted.
FreshHome::~FreshHome() {
  for (const Saved& s : fSaved) {
    if (s.set)
      setenv(s.name, s.value.c_str(), 1);
    else
      unsetenv(s.name);
  }
}

namespace {

// Reads the flags and changes one bit, so the folder's other flags survive. Answers false when the
// path is no folder, the file system has no such flags or the process lacks the privilege.
bool SetImmutable(const std::string& path, bool on) {
  int fd = open(path.c_str(), O_RDONLY | O_DIRECTORY);
  if (fd < 0) return false;
  int flags = 0;
  bool ok = ioctl(fd, FS_IOC_GETFLAGS, &flags) == 0;
  if (ok) {
    flags = on ? flags | FS_IMMUTABLE_FL : flags & ~FS_IMMUTABLE_FL;
    ok = ioctl(fd, FS_IOC_SETFLAGS, &flags) == 0;
  }
  close(fd);
  return ok;
}

// Whether this process can still make an entry in the folder.
bool CanAddEntry(const std::string& folder) {
  // Tries a real file instead of reading the mode, since root may write despite a read-only mode.
  const std::string probe = folder + "/.probe";
  int fd = open(probe.c_str(), O_CREAT | O_EXCL | O_WRONLY, 0600);
  if (fd < 0) return false;
  close(fd);
  unlink(probe.c_str());
  return true;
}

}  // namespace

// The immutable flag is tried first because it stops root as well; mode 0555 is the fallback. fHow
// records which one took, and kNone afterwards means that the folder can still be changed.
UnchangeableFolder::UnchangeableFolder(const std::string& path) : fPath(path) {
  if (SetImmutable(fPath, true)) {
    fHow = kImmutable;
  } else if (chmod(fPath.c_str(), 0555) == 0) {
    fHow = kReadOnly;
  }
  if (fHow != kNone && CanAddEntry(fPath)) Release();  // root ignores a read-only folder
}

UnchangeableFolder::~UnchangeableFolder() { Release(); }

// Undoes just what fHow records and then clears it, so the destructor does nothing after an
// explicit call. The read-only case ends at mode 0755, whatever the mode was before.
void UnchangeableFolder::Release() {
  if (fHow == kImmutable) SetImmutable(fPath, false);
  if (fHow == kReadOnly) chmod(fPath.c_str(), 0755);
  fHow = kNone;
}

RuntimeFolder::RuntimeFolder() : fOwned(true) {
  std::string pattern = TestTempRoot() + "/run-XXXXXX";
  // mkdtemp replaces the X characters in pattern itself, so pattern holds the real path
  // afterwards. On failure the path is empty, and RemoveTree later finds nothing to delete.
  fPath = mkdtemp(pattern.data()) != nullptr ? pattern : std::string();
  Enter();
}

RuntimeFolder::RuntimeFolder(const std::string& existing) : fPath(existing) { Enter(); }

void RuntimeFolder::Enter() {
  const char* old = std::getenv("XDG_RUNTIME_DIR");
  fHad = old != nullptr;
  // Copied before setenv, which may invalidate the pointer that getenv gave.
  if (fHad) fOld = old;
  setenv("XDG_RUNTIME_DIR", fPath.c_str(), 1);
}

RuntimeFolder::~RuntimeFolder() {
  if (fOwned) RemoveTree(fPath);
  if (fHad)
    setenv("XDG_RUNTIME_DIR", fOld.c_str(), 1);
  else
    unsetenv("XDG_RUNTIME_DIR");
}

}  // namespace vxo::test
