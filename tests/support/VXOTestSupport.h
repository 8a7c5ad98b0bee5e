// What every test program may share: temporary folders that clean up
// after themselves, a fresh home (HOME and the XDG folders) for code
// that finds its files through the user's folders, and the patience of a
// wait for another thread or program. Folders are made and
// removed with the standard library, never through a shell. Test threads
// only; FreshHome changes the process's environment.
#pragma once

#include <chrono>
#include <string>

namespace vxo::test {

// How long a test waits for what another thread or program does (a box
// probed, a program ready or ended): generous, for a machine busy with
// other work. A wait ends as soon as its condition holds, so the time is
// spent only when something is wrong; no test measures speed.
constexpr std::chrono::seconds kPatience{60};

// A wait's deadline, kPatience from its making (real time):
//   for (vxo::test::Patience p; p.Left() && !done;) step();
class Patience {
 public:
  explicit Patience(std::chrono::steady_clock::duration limit = kPatience)
      : fEnd(std::chrono::steady_clock::now() + limit) {}
  bool Left() const { return std::chrono::steady_clock::now() < fEnd; }

 private:
  std::chrono::steady_clock::time_point fEnd;
};

// The source tree: $VXO_SOURCE_ROOT (set by CTest), else the tree the
// program was built from.
std::string SourceRoot();

// The folder every test's files go under: $VXO_TEST_TMP (set by CTest to
// the build's test-tmp folder), else /tmp; created when missing.
std::string TestTempRoot();

// Makes the folder and its parents; true when it exists afterwards.
bool MakeFolders(const std::string& path);
// Removes the folder or file and everything in it, first giving back the
// write permission a test took away; no error when it does not exist.
void RemoveTree(const std::string& path);

// The whole file; empty when it cannot be read.
std::string ReadFile(const std::string& path);
// Replaces the file by these bytes; false when it cannot be written.
bool WriteFile(const std::string& path, const std::string& bytes);

// An empty folder of its own: TestTempRoot()/PREFIX-<the running test's
// name>, removed first when a crashed run left it, and removed again when
// the object goes (unless kept for a look after a failure).
class TempFolder {
 public:
  explicit TempFolder(const std::string& prefix);
  ~TempFolder();
  TempFolder(const TempFolder&) = delete;
  TempFolder& operator=(const TempFolder&) = delete;

  const std::string& Path() const { return fPath; }
  std::string operator/(const std::string& name) const { return fPath + "/" + name; }
  void Keep() { fKeep = true; }

 private:
  std::string fPath;
  bool fKeep = false;
};

// A TempFolder that is the user's home for its life: HOME points at it and
// XDG_CONFIG_HOME and XDG_DATA_HOME are unset, so the defaults under HOME
// apply. It holds a private (0700) "run" folder for a child's
// XDG_RUNTIME_DIR. The previous values come back when it goes.
class FreshHome {
 public:
  explicit FreshHome(const std::string& prefix);
  ~FreshHome();
  FreshHome(const FreshHome&) = delete;
  FreshHome& operator=(const FreshHome&) = delete;

  const std::string& Path() const { return fFolder.Path(); }
  std::string operator/(const std::string& name) const { return fFolder / name; }
  // The console's Preferences folder under this home.
  std::string ConfigFolder() const { return fFolder / ".config/VXOConsole"; }
  std::string RuntimeFolder() const { return fFolder / "run"; }

 private:
  struct Saved {
    const char* name;
    bool set;
    std::string value;
  };
  Saved fSaved[3];
  TempFolder fFolder;
};

// For its life no entry of the folder can be added, removed or renamed
// (the files in it stay writable): the folder is made immutable, which
// holds even for root, or, where that is refused, read-only (which holds
// for other users). Ok() is false when neither holds for this process;
// a test then skips.
class UnchangeableFolder {
 public:
  explicit UnchangeableFolder(const std::string& path);
  ~UnchangeableFolder();
  UnchangeableFolder(const UnchangeableFolder&) = delete;
  UnchangeableFolder& operator=(const UnchangeableFolder&) = delete;
  bool Ok() const { return fHow != kNone; }
  void Release();  // changeable again before the object goes

 private:
  enum How { kNone, kImmutable, kReadOnly };
  std::string fPath;
  How fHow = kNone;
};

// For its life this process's XDG_RUNTIME_DIR is a new private (0700)
// folder with a short path (socket addresses hold about a hundred bytes),
// or the given folder; the previous value comes back when it goes.
class RuntimeFolder {
 public:
  RuntimeFolder();
  explicit RuntimeFolder(const std::string& existing);
  ~RuntimeFolder();
  RuntimeFolder(const RuntimeFolder&) = delete;
  RuntimeFolder& operator=(const RuntimeFolder&) = delete;
  const std::string& Path() const { return fPath; }

 private:
  void Enter();
  std::string fPath, fOld;
  bool fHad = false, fOwned = false;
};

}  // namespace vxo::test
