/*
 * Carries out the classic File Manager calls on POSIX files. An item is named in one of three
 * ways: an FSSpec (folder id and name), an FSRef (a canonical path kept in its bytes) or, once
 * open, a reference number. FSSpecs become paths through SpecPath and the folder-id maps; opens
 * pass through OpenPath, which enters the descriptor in a table that reads, writes and positioning
 * look up again. The id maps and that table share gLock, while the free-space overrides have their
 * own lock. Errors from the system are turned into File Manager codes by ErrOf.
 */
#include "platform/carbon/Files.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <sys/statvfs.h>
#include <sys/xattr.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <mutex>

#include <stdio.h>
#include <vector>

#include "platform/carbon/AppleEvents.h"
#include "platform/core/ByteOrder.h"
#include "platform/core/SystemLog.h"

namespace {

// Holds eight bytes: the file type, then the creator, both big-endian. FSpCreate, FSpSetFInfo and
// GetFinderTypeAndCreator must agree on this layout.
constexpr const char* kFinderInfoAttribute = "user.vxo.finderinfo";
constexpr size_t kMaxName = 63;
// One byte less than the field, so that a stored path is followed by a zero byte. Readers reject a
// ref that has none.
constexpr size_t kMaxRefPath = sizeof(FSRef::hidden) - 1;
constexpr SInt32 kFirstFolderID = 100;
constexpr SInt16 kFirstRefNum = 1;
constexpr SInt16 kMaxOpenFiles = 512;

// Guards the folder-id maps, the id counter and the open-file table. It is not recursive:
// IDOfFolder, FolderOfID, FillSpec and Lookup take it themselves and must not be called with it
// held.
std::mutex gLock;

// Folder ids both ways.
std::map<SInt32, std::string>& FolderPaths() {
  // Both maps start with the root and must stay mirror images; IDOfFolderLocked is the one place
  // that adds to them, and nothing removes an entry.
  static std::map<SInt32, std::string> m{{fsRtDirID, "/"}};
  return m;
}
std::map<std::string, SInt32>& FolderIDs() {
  static std::map<std::string, SInt32> m{{"/", fsRtDirID}};
  return m;
}
// Counts upward, so an id is not handed out a second time. An id stands for a path as text, for
// the life of the process.
SInt32 gNextFolderID = kFirstFolderID;

// The table's entry owns the descriptor. Copies handed out by Lookup borrow it, and FSClose is
// what closes it.
struct OpenFile {
  int fd;
  bool writable;
  std::string path;  // as opened; the control block's name and volume come from it
};
std::map<SInt16, OpenFile>& OpenFiles() {
  static std::map<SInt16, OpenFile> m;
  return m;
}

// Pass errno before any other call can change it. A folder that still has items fails rmdir with
// ENOTEMPTY and so gives fBsyErr; a code not listed becomes ioErr.
OSErr ErrOf(int e) {
  switch (e) {
    case ENOENT:
      return fnfErr;
    case ENOTDIR:
      return dirNFErr;
    case EEXIST:
      return dupFNErr;
    case EACCES:
    case EPERM:
      return permErr;
    case EROFS:
      return wPrErr;
    case ENOSPC:
    case EDQUOT:
      return dskFulErr;
    case EMFILE:
    case ENFILE:
      return tmfoErr;
    case ENAMETOOLONG:
      return bdNamErr;
    case EBUSY:
    case ENOTEMPTY:
      return fBsyErr;
    case EISDIR:
      return notAFileErr;
    default:
      return ioErr;
  }
}

// realpath resolves links and needs the whole path to exist. On failure out is left as it was and
// errno still holds the reason, which FSPathMakeRef passes on.
bool Canonical(const std::string& path, std::string& out) {
  char buffer[PATH_MAX];
  if (realpath(path.c_str(), buffer) == nullptr) return false;
  out = buffer;
  return true;
}

// stat follows links, so a link to a folder counts as a folder.
bool IsFolder(const std::string& path) {
  struct stat st;
  return stat(path.c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// Registers a canonical folder path (lock held).
SInt32 IDOfFolderLocked(const std::string& canonical) {
  auto it = FolderIDs().find(canonical);
  if (it != FolderIDs().end()) return it->second;
  // The first folder after the root gets 100, the next 101. Both maps are written under the same
  // lock, so neither direction can be seen without the other.
  SInt32 id = gNextFolderID++;
  FolderIDs()[canonical] = id;
  FolderPaths()[id] = canonical;
  return id;
}

// Returns 0 for anything that is not an existing folder. The path is made canonical first, so two
// spellings of one folder, or a link to it, share an id; the file system is asked before the lock
// is taken.
SInt32 IDOfFolder(const std::string& path) {
  std::string canonical;
  if (!Canonical(path, canonical) || !IsFolder(canonical)) return 0;
  std::lock_guard<std::mutex> guard(gLock);
  return IDOfFolderLocked(canonical);
}

bool FolderOfID(SInt16 vRefNum, SInt32 dirID, std::string& path) {
  // Volume 0 with folder 0 means the process's current folder. In other cases vRefNum plays no
  // part: the id must have been registered, and the path comes back without a check that the
  // folder still exists.
  if (dirID == 0 && vRefNum == 0) {
    char buffer[PATH_MAX];
    if (getcwd(buffer, sizeof buffer) == nullptr) return false;
    return Canonical(buffer, path);
  }
  std::lock_guard<std::mutex> guard(gLock);
  auto it = FolderPaths().find(dirID);
  if (it == FolderPaths().end()) return false;
  path = it->second;
  return true;
}

// The root already ends in a slash: "/" and "etc" give "/etc", while "/usr" and "lib" give
// "/usr/lib".
std::string Join(const std::string& folder, const std::string& name) {
  return folder == "/" ? "/" + name : folder + "/" + name;
}

// Writes a Pascal string: a length byte, then the bytes with no terminator. There is no bound
// here, so callers must have held the name to kMaxName.
void SetName(FSSpec* spec, const std::string& name) {
  spec->name[0] = UInt8(name.size());
  std::memcpy(spec->name + 1, name.data(), name.size());
}

// Fills spec for a canonical parent folder and a name.
OSErr FillSpec(const std::string& folder, const std::string& name, FSSpec* spec) {
  // A slash, "." or ".." would lead out of the folder, so a name that passes denotes an item
  // directly inside it.
  if (name.size() > kMaxName || name.find('/') != std::string::npos || name == "." || name == "..")
    return bdNamErr;
  spec->vRefNum = kVXOVolumeRefNum;
  {
    std::lock_guard<std::mutex> guard(gLock);
    spec->parID = IDOfFolderLocked(folder);
  }
  SetName(spec, name);
  struct stat st;
  // With fnfErr the spec is already complete, which is how a caller names a file it is about to
  // create. lstat lets a link whose target is gone count as present.
  return lstat(Join(folder, name).c_str(), &st) == 0 ? OSErr(noErr) : OSErr(fnfErr);
}

// The FSSpec of an existing folder itself: its parent and its name.
OSErr SpecOfFolder(const std::string& canonical, FSSpec* spec) {
  // The root has no parent folder to register, so it is written as fsRtParID with an empty name;
  // SpecPath turns that pair back into "/".
  if (canonical == "/") {
    spec->vRefNum = kVXOVolumeRefNum;
    spec->parID = fsRtParID;
    SetName(spec, "");
    return noErr;
  }
  // "/usr/lib" splits at 4 into "/usr" and "lib". "/usr" has its slash at 0, where substr would
  // give an empty parent, hence the special case for "/".
  size_t slash = canonical.rfind('/');
  std::string parent = slash == 0 ? "/" : canonical.substr(0, slash);
  return FillSpec(parent, canonical.substr(slash + 1), spec);
}

// The way back from FillSpec and SpecOfFolder. It does not ask whether the item exists, so specs
// of files yet to be made work too; an empty name yields the folder itself. It fails for an
// overlong name or an unknown folder id.
bool SpecPath(const FSSpec& spec, std::string& path) {
  // The length byte comes from callers' bytes (Apple events among them):
  // it must stay inside the name field.
  if (spec.name[0] > kMaxName) return false;
  std::string name(reinterpret_cast<const char*>(spec.name + 1), spec.name[0]);
  if (spec.parID == fsRtParID && name.empty()) {
    path = "/";
    return true;
  }
  std::string folder;
  if (!FolderOfID(spec.vRefNum, spec.parID, folder)) return false;
  path = name.empty() ? folder : Join(folder, name);
  return true;
}

// Opens without blocking (a FIFO with no writer would hold the caller for
// ever), then keeps only regular files.
OSErr OpenRegular(const std::string& path, int flags, int* fd) {
  *fd = open(path.c_str(), flags | O_CLOEXEC | O_NONBLOCK | O_NOCTTY);
  if (*fd < 0) return ErrOf(errno);
  struct stat st {};
  // Tests the open descriptor and not the path, so the file judged is the file that will be used.
  // st starts zeroed, so a failed fstat reads as no folder and is logged.
  if (fstat(*fd, &st) != 0 || !S_ISREG(st.st_mode)) {
    const bool folder = S_ISDIR(st.st_mode);
    close(*fd);
    *fd = -1;
    if (!folder) SystemLogWrite(LOG_WARNING, ("File Manager: " + path + " is not a regular file; not opened").c_str());
    return notAFileErr;
  }
  // Blocking reads and writes from here on, as the calls expect.
  fcntl(*fd, F_SETFL, fcntl(*fd, F_GETFL) & ~O_NONBLOCK);
  return noErr;
}

// Opens a file and gives it a reference number; refNum reads 0 after a failure. Every permission
// but fsRdPerm asks for reading and writing first, and the table records which access was really
// obtained, for FSWrite and SetEOF to check.
OSErr OpenPath(const std::string& path, SInt8 permission, SInt16* refNum) {
  if (refNum == nullptr) return paramErr;
  *refNum = 0;
  if (IsFolder(path)) return notAFileErr;
  int fd = -1;
  bool writable = permission != fsRdPerm;
  OSErr err = OpenRegular(path, writable ? O_RDWR : O_RDONLY, &fd);
  // Only fsCurPerm, which takes whatever access there is, falls back to reading. A caller that
  // asked explicitly for writing gets the error.
  if (err == permErr || err == wPrErr) {
    if (permission != fsCurPerm) return err;
    writable = false;
    err = OpenRegular(path, O_RDONLY, &fd);
  }
  if (err != noErr) return err;
  std::lock_guard<std::mutex> guard(gLock);
  // Takes the lowest free number from 1 to 512, so the number of a closed file soon comes back for
  // another one.
  for (SInt16 n = kFirstRefNum; n < kFirstRefNum + kMaxOpenFiles; ++n) {
    if (OpenFiles().count(n) == 0) {
      OpenFiles()[n] = OpenFile{fd, writable, path};
      *refNum = n;
      return noErr;
    }
  }
  // With all 512 numbers in use no entry owns the descriptor, so it has to be closed here or it
  // would leak.
  close(fd);
  return tmfoErr;
}

// A 64-bit size or position as the 32-bit calls give it.
OSErr Fit32(off_t value, SInt32* out) {
  // A negative value is lseek reporting failure. 2147483647 still fits; one more gives
  // fsDataTooBigErr, and out is not written in either error case.
  if (value < 0) return ioErr;
  if (value > off_t(INT32_MAX)) return fsDataTooBigErr;
  *out = SInt32(value);
  return noErr;
}

// Copies the entry out, so that reading and writing run without gLock and a slow file does not
// hold up the others. The copied descriptor is good until FSClose: a number must not be closed
// while another thread is using it.
bool Lookup(SInt16 refNum, OpenFile& file) {
  std::lock_guard<std::mutex> guard(gLock);
  auto it = OpenFiles().find(refNum);
  if (it == OpenFiles().end()) return false;
  file = it->second;
  return true;
}

}  // namespace

OSErr FSMakeFSSpec(SInt16 vRefNum, SInt32 dirID, ConstStr255Param fileName, FSSpec* spec) {
  if (spec == nullptr) return paramErr;
  std::string folder;
  // A registered path may have vanished since its id was given out, hence the second test.
  if (!FolderOfID(vRefNum, dirID, folder) || !IsFolder(folder)) return dirNFErr;
  std::string name = fileName ? std::string(reinterpret_cast<const char*>(fileName + 1), fileName[0]) : "";
  // A null or empty name asks for the folder itself. Otherwise FillSpec's fnfErr comes back with a
  // usable spec.
  if (name.empty()) return SpecOfFolder(folder, spec);
  return FillSpec(folder, name, spec);
}

// Goes by way of the path, and FSPathMakeRef needs an existing item: a spec that is fine for
// FSpCreate gives fnfErr here until the file is there.
OSErr FSpMakeFSRef(const FSSpec* spec, FSRef* ref) {
  if (spec == nullptr || ref == nullptr) return paramErr;
  std::string path;
  if (!vxo::carbon::PathOfFSSpec(*spec, path)) return dirNFErr;
  return OSErr(FSPathMakeRef(reinterpret_cast<const UInt8*>(path.c_str()), ref, nullptr));
}

OSStatus FSPathMakeRef(const UInt8* path, FSRef* ref, Boolean* isDirectory) {
  if (path == nullptr || ref == nullptr) return paramErr;
  std::string canonical;
  // Links are resolved here, so the ref of a link is the ref of its target.
  if (!Canonical(reinterpret_cast<const char*>(path), canonical)) return ErrOf(errno);
  if (canonical.size() > kMaxRefPath) return bdNamErr;
  // Clearing the field supplies the terminating zero and leaves no bytes of an earlier, longer
  // path behind.
  std::memset(ref->hidden, 0, sizeof ref->hidden);
  std::memcpy(ref->hidden, canonical.data(), canonical.size());
  if (isDirectory) *isDirectory = IsFolder(canonical);
  return noErr;
}

OSStatus FSRefMakePath(const FSRef* ref, UInt8* path, UInt32 maxPathSize) {
  if (ref == nullptr || path == nullptr) return paramErr;
  size_t n = strnlen(reinterpret_cast<const char*>(ref->hidden), sizeof ref->hidden);
  if (n == 0 || n >= sizeof ref->hidden) return paramErr;  // not made by FSPathMakeRef
  // The terminator needs room as well: a path of 10 bytes wants maxPathSize of at least 11.
  // strnlen has shown that byte n is zero, so copying n + 1 bytes ends the string.
  if (n + 1 > maxPathSize) return paramErr;
  std::memcpy(path, ref->hidden, n + 1);
  return noErr;
}

OSErr FSCompareFSRefs(const FSRef* ref1, const FSRef* ref2) {
  if (ref1 == nullptr || ref2 == nullptr) return paramErr;
  struct stat a{}, b{};
  for (auto [ref, st] : {std::pair{ref1, &a}, std::pair{ref2, &b}}) {
    const size_t n = strnlen(reinterpret_cast<const char*>(ref->hidden), sizeof ref->hidden);
    if (n == 0 || n >= sizeof ref->hidden) return paramErr;
    if (::stat(reinterpret_cast<const char*>(ref->hidden), st) != 0) return fnfErr;
  }
  // Device and inode decide, not the text, so two hard links to one file compare as equal. Both
  // items must exist for this; a missing one gives fnfErr.
  return a.st_dev == b.st_dev && a.st_ino == b.st_ino ? OSErr(noErr) : OSErr(errFSRefsDifferent);
}

OSErr FSpCreate(const FSSpec* spec, OSType creator, OSType fileType, ScriptCode) {
  if (spec == nullptr || spec->name[0] == 0) return paramErr;
  std::string path;
  if (!vxo::carbon::PathOfFSSpec(*spec, path)) return dirNFErr;
  // O_EXCL makes the check and the creation one step: a name already taken, even by a link to
  // nothing, gives dupFNErr and the existing item is not touched.
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
  if (fd < 0) return ErrOf(errno);
  close(fd);
  UInt8 info[8];
  // Type goes first although the parameters come creator first.
  vxo::StoreBE32(info, fileType);
  vxo::StoreBE32(info + 4, creator);
  // File systems without user attributes keep no Finder information.
  (void)setxattr(path.c_str(), kFinderInfoAttribute, info, sizeof info, 0);
  return noErr;
}

namespace {
// The path of the FSSpec, which must name a regular file (lock not held).
OSErr FinderInfoPath(const FSSpec* spec, const void* info, std::string& path) {
  // Shared checks of FSpGetFInfo and FSpSetFInfo. path is meaningful only with noErr; since stat
  // follows links, a link to a regular file passes.
  if (spec == nullptr || info == nullptr || spec->name[0] == 0) return paramErr;
  if (!vxo::carbon::PathOfFSSpec(*spec, path)) return dirNFErr;
  struct stat st;
  if (::stat(path.c_str(), &st) != 0) return ErrOf(errno);
  return S_ISREG(st.st_mode) ? OSErr(noErr) : OSErr(notAFileErr);
}
}  // namespace

OSErr FSpGetFInfo(const FSSpec* spec, FInfo* fndrInfo) {
  std::string path;
  const OSErr err = FinderInfoPath(spec, fndrInfo, path);
  if (err != noErr) return err;
  *fndrInfo = FInfo{};
  // The result is not needed: a file without the attribute leaves the zeroed type and creator in
  // place, and the call still succeeds.
  vxo::carbon::GetFinderTypeAndCreator(path.c_str(), &fndrInfo->fdType, &fndrInfo->fdCreator);
  return noErr;
}

OSErr FSpSetFInfo(const FSSpec* spec, const FInfo* fndrInfo) {
  std::string path;
  const OSErr err = FinderInfoPath(spec, fndrInfo, path);
  if (err != noErr) return err;
  // Type and creator are what is stored; the other FInfo fields are not kept, and FSpGetFInfo
  // returns them as zero.
  UInt8 info[8];
  vxo::StoreBE32(info, fndrInfo->fdType);
  vxo::StoreBE32(info + 4, fndrInfo->fdCreator);
  // As FSpCreate: file systems without user attributes keep none.
  (void)setxattr(path.c_str(), kFinderInfoAttribute, info, sizeof info, 0);
  return noErr;
}

OSErr FSpDelete(const FSSpec* spec) {
  if (spec == nullptr) return paramErr;
  std::string path;
  if (!vxo::carbon::PathOfFSSpec(*spec, path)) return dirNFErr;
  struct stat st;
  // lstat, so that a link is removed itself and not judged by its target. rmdir takes empty
  // folders only; one with items gives fBsyErr.
  if (lstat(path.c_str(), &st) != 0) return ErrOf(errno);
  int r = S_ISDIR(st.st_mode) ? rmdir(path.c_str()) : unlink(path.c_str());
  return r == 0 ? OSErr(noErr) : ErrOf(errno);
}

OSErr FSpDirCreate(const FSSpec* spec, ScriptCode, SInt32* createdDirID) {
  if (spec == nullptr || spec->name[0] == 0) return paramErr;
  std::string path;
  if (!vxo::carbon::PathOfFSSpec(*spec, path)) return dirNFErr;
  if (mkdir(path.c_str(), 0777) != 0) return ErrOf(errno);
  // The id can be asked for only now, because IDOfFolder needs the folder to exist.
  if (createdDirID != nullptr) *createdDirID = IDOfFolder(path);
  return noErr;
}

OSErr FSpRename(const FSSpec* spec, ConstStr255Param newName) {
  if (spec == nullptr || newName == nullptr || spec->name[0] == 0) return paramErr;
  const std::string name(reinterpret_cast<const char*>(newName + 1), newName[0]);
  if (name.empty() || name.size() > kMaxName || name.find('/') != std::string::npos || name == "." || name == "..")
    return bdNamErr;
  std::string from;
  if (!SpecPath(*spec, from)) return dirNFErr;
  // Keeps everything up to and including the last slash: "/a/b.txt" renamed to "c.txt" gives "/a/"
  // plus "c.txt". The item thus stays in its folder. The caller's spec is const and goes on
  // holding the old name.
  const std::string to = from.substr(0, from.rfind('/') + 1) + name;
  if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) return noErr;
  // These three codes mean that the flag is not supported. Any other is the real outcome, such as
  // EEXIST for a name already taken, and must not reach the fallback.
  if (errno != EINVAL && errno != ENOSYS && errno != ENOTSUP) return ErrOf(errno);
  // A file system without the no-replace flag: a hard link cannot replace
  // either. Folders, which cannot be linked, are renamed after a check.
  struct stat st {};
  if (lstat(from.c_str(), &st) != 0) return ErrOf(errno);
  if (!S_ISDIR(st.st_mode)) {
    // link fails with EEXIST when the new name is taken, which becomes dupFNErr. Until the unlink
    // below the file has both names, so it is at no moment without one.
    if (link(from.c_str(), to.c_str()) != 0) return ErrOf(errno);
    unlink(from.c_str());
    return noErr;
  }
  if (lstat(to.c_str(), &st) == 0) return dupFNErr;
  return rename(from.c_str(), to.c_str()) == 0 ? OSErr(noErr) : ErrOf(errno);
}

OSErr FSpOpenDF(const FSSpec* spec, SInt8 permission, SInt16* refNum) {
  if (spec == nullptr) return paramErr;
  std::string path;
  if (!vxo::carbon::PathOfFSSpec(*spec, path)) return dirNFErr;
  return OpenPath(path, permission, refNum);
}

OSErr FSOpenFork(const FSRef* ref, UniCharCount forkNameLength, const UniChar*, SInt8 permissions,
                 FSIORefNum* forkRefNum) {
  // There is just the unnamed data fork here; a fork name of any length is refused.
  if (ref == nullptr || forkNameLength != 0) return paramErr;
  UInt8 path[sizeof ref->hidden];
  if (FSRefMakePath(ref, path, sizeof path) != noErr) return paramErr;
  return OpenPath(reinterpret_cast<const char*>(path), permissions, forkRefNum);
}

// count goes in as the bytes wanted and comes out as the bytes read, on a read error too. A
// negative count, or a null buffer with bytes wanted, is refused with count unchanged.
OSErr FSRead(SInt16 refNum, SInt32* count, void* buffPtr) {
  OpenFile file;
  if (count == nullptr) return paramErr;
  if (!Lookup(refNum, file)) {
    *count = 0;
    return rfNumErr;
  }
  if (*count < 0 || (buffPtr == nullptr && *count > 0)) return paramErr;
  SInt32 wanted = *count, got = 0;
  auto out = static_cast<char*>(buffPtr);
  // One read may return less than asked, so it goes on until the count is met or the file ends.
  // With 100 wanted and 60 left, the first pass gets 60, the next gets 0, and the caller sees
  // count 60 with eofErr.
  while (got < wanted) {
    ssize_t n = read(file.fd, out + got, size_t(wanted - got));
    if (n < 0 && errno == EINTR) continue;
    if (n < 0) {
      *count = got;
      return ioErr;
    }
    if (n == 0) break;
    got += SInt32(n);
  }
  *count = got;
  return got < wanted ? OSErr(eofErr) : OSErr(noErr);
}

OSErr FSWrite(SInt16 refNum, SInt32* count, const void* buffPtr) {
  OpenFile file;
  if (count == nullptr) return paramErr;
  if (!Lookup(refNum, file)) {
    *count = 0;
    return rfNumErr;
  }
  // Uses the access obtained at opening, so a file that fsCurPerm could open just for reading is
  // refused here.
  if (!file.writable) {
    *count = 0;
    return wrPermErr;
  }
  if (*count < 0 || (buffPtr == nullptr && *count > 0)) return paramErr;
  SInt32 wanted = *count, put = 0;
  auto in = static_cast<const char*>(buffPtr);
  while (put < wanted) {
    ssize_t n = write(file.fd, in + put, size_t(wanted - put));
    if (n < 0 && errno == EINTR) continue;
    // A write of 0 bytes also ends the loop, with ioErr, since it might otherwise spin without
    // progress. count then tells how many bytes had gone out before the error.
    if (n <= 0) {
      *count = put;
      return n < 0 ? ErrOf(errno) : OSErr(ioErr);
    }
    put += SInt32(n);
  }
  *count = put;
  return noErr;
}

// Works out the target from the current mark and the size, then moves. fsAtMark ignores posOff,
// and a target before the start gives posErr with the mark where it was.
OSErr SetFPos(SInt16 refNum, SInt16 posMode, SInt32 posOff) {
  OpenFile file;
  if (!Lookup(refNum, file)) return rfNumErr;
  const off_t mark = lseek(file.fd, 0, SEEK_CUR);
  struct stat st;
  if (mark < 0 || fstat(file.fd, &st) != 0) return ioErr;
  const off_t end = st.st_size;
  off_t target;
  switch (posMode) {
    case fsAtMark:
      return noErr;
    case fsFromStart:
      target = posOff;
      break;
    case fsFromLEOF:
      target = end + posOff;
      break;
    case fsFromMark:
      target = mark + posOff;
      break;
    default:
      return paramErr;
  }
  if (target < 0) return posErr;
  if (target > off_t(INT32_MAX)) return fsDataTooBigErr;
  // Past the end the mark stops at the end: in a file of 100 bytes, 150 from the start leaves it
  // at 100 and returns eofErr. lseek alone would have accepted 150.
  if (target > end) {
    lseek(file.fd, end, SEEK_SET);
    return eofErr;
  }
  return lseek(file.fd, target, SEEK_SET) < 0 ? OSErr(ioErr) : OSErr(noErr);
}

OSErr GetFPos(SInt16 refNum, SInt32* filePos) {
  OpenFile file;
  if (filePos == nullptr) return paramErr;
  if (!Lookup(refNum, file)) return rfNumErr;
  // A failed lseek returns -1, which Fit32 reports as ioErr.
  return Fit32(lseek(file.fd, 0, SEEK_CUR), filePos);
}

OSErr GetEOF(SInt16 refNum, SInt32* logEOF) {
  OpenFile file;
  if (logEOF == nullptr) return paramErr;
  if (!Lookup(refNum, file)) return rfNumErr;
  struct stat st;
  if (fstat(file.fd, &st) != 0) return ioErr;
  return Fit32(st.st_size, logEOF);
}

OSErr SetEOF(SInt16 refNum, SInt32 logEOF) {
  OpenFile file;
  if (!Lookup(refNum, file)) return rfNumErr;
  if (!file.writable) return wrPermErr;
  if (logEOF < 0) return paramErr;
  if (ftruncate(file.fd, off_t(logEOF)) != 0) return ErrOf(errno);
  // ftruncate does not move the mark. Cut to 50 bytes with the mark at 80, the file would get a
  // gap of zeros at the next write, so the mark is pulled back to 50. Growing the file leaves it
  // alone.
  const off_t mark = lseek(file.fd, 0, SEEK_CUR);
  if (mark > logEOF) lseek(file.fd, logEOF, SEEK_SET);
  return noErr;
}

OSErr FSClose(SInt16 refNum) {
  int fd;
  {
    std::lock_guard<std::mutex> guard(gLock);
    auto it = OpenFiles().find(refNum);
    if (it == OpenFiles().end()) return rfNumErr;
    // The entry goes under the lock and the descriptor is closed after it. The number is free
    // again even when close reports an error, so FSClose must not be retried with it.
    fd = it->second.fd;
    OpenFiles().erase(it);
  }
  return close(fd) == 0 ? OSErr(noErr) : OSErr(ioErr);
}

OSErr FSCloseFork(FSIORefNum forkRefNum) { return FSClose(forkRefNum); }

OSErr FSFlushFork(FSIORefNum forkRefNum) {
  OpenFile file;
  if (!Lookup(forkRefNum, file)) return rfNumErr;
  return fsync(file.fd) == 0 ? OSErr(noErr) : OSErr(ioErr);
}

OSErr FSpExchangeFiles(const FSSpec* source, const FSSpec* dest) {
  if (source == nullptr || dest == nullptr) return paramErr;
  std::string from, to;
  if (!SpecPath(*source, from) || !SpecPath(*dest, to)) return dirNFErr;
  // Swaps the two names in one step; both items must exist on one file system. The attribute with
  // type and creator belongs to the file and so moves with its contents, and a file already open
  // stays the same file under its other name.
  if (renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_EXCHANGE) == 0) return noErr;
  // Without support for the exchange nothing has been changed, and paramErr tells the caller so
  // apart from real failures.
  if (errno == EINVAL || errno == ENOSYS || errno == ENOTSUP) return paramErr;
  return ErrOf(errno);
}

OSErr FindFolder(SInt16, OSType folderType, Boolean createFolder, SInt16* foundVRefNum, SInt32* foundDirID) {
  if (folderType != kPreferencesFolderType && folderType != kApplicationSupportFolderType &&
      folderType != kDocumentsFolderType)
    return fnfErr;
  // Preferences belong under the configuration folder; application support and documents share the
  // data folder. With HOME=/home/u and no XDG variable, these are /home/u/.config and
  // /home/u/.local/share.
  const bool data = folderType != kPreferencesFolderType;
  std::string base;
  const char* xdg = std::getenv(data ? "XDG_DATA_HOME" : "XDG_CONFIG_HOME");
  // Relative values are to be ignored.
  if (xdg != nullptr && xdg[0] == '/') {
    base = xdg;
  } else {
    const char* home = std::getenv("HOME");
    if (home == nullptr || home[0] != '/') return fnfErr;
    base = std::string(home) + (data ? "/.local/share" : "/.config");
  }
  const std::string path = base + (folderType == kDocumentsFolderType ? "/VXOConsole/Documents" : "/VXOConsole");
  if (!IsFolder(path)) {
    if (!createFolder) return fnfErr;
    // Each missing level, from the top down.
    for (size_t slash = path.find('/', 1); ; slash = path.find('/', slash + 1)) {
      // For "/a/b/c" the levels are "/a", "/a/b" and, when no further slash is found, the whole
      // path, after which the loop ends. The search starts at 1 to pass over the leading slash.
      std::string level = slash == std::string::npos ? path : path.substr(0, slash);
      // Upper levels usually exist already, so EEXIST is no failure. It would also come from a
      // plain file of that name, which is why the result is tested once more after the loop.
      if (mkdir(level.c_str(), 0755) != 0 && errno != EEXIST) return ioErr;
      if (slash == std::string::npos) break;
    }
    if (!IsFolder(path)) return ioErr;
  }
  SInt32 id = IDOfFolder(path);
  if (id == 0) return ioErr;
  if (foundVRefNum) *foundVRefNum = kVXOVolumeRefNum;
  if (foundDirID) *foundDirID = id;
  return noErr;
}

namespace {

bool CoercePathToFSSpec(DescType, const void* data, size_t size, DescType, std::vector<UInt8>* out) {
  std::string path(static_cast<const char*>(data), size);
  // The data carries its length and no terminator. A zero byte inside would cut the path short at
  // c_str(), giving the spec of a different item, so it is refused.
  if (path.empty() || path[0] != '/' || path.find('\0') != std::string::npos) return false;
  FSSpec spec;
  std::memset(&spec, 0, sizeof spec);  // no stray padding bytes in the data
  OSErr err = vxo::carbon::FSSpecOfPath(path.c_str(), &spec);
  // A file yet to be made still has an FSSpec.
  if (err != noErr && err != fnfErr) return false;
  const UInt8* bytes = reinterpret_cast<const UInt8*>(&spec);
  out->assign(bytes, bytes + sizeof spec);
  return true;
}

// An 'fss ' item from a peer is copied into an FSSpec by the caller: only
// one of exactly that size whose name length fits the name field passes.
bool CheckFSSpec(DescType, const void* data, size_t size, DescType, std::vector<UInt8>* out) {
  if (size != sizeof(FSSpec) || data == nullptr) return false;
  FSSpec spec;
  // Copied before it is looked at, as the bytes need not be aligned for an FSSpec.
  std::memcpy(&spec, data, sizeof spec);
  if (spec.name[0] > kMaxName) return false;
  const UInt8* bytes = static_cast<const UInt8*>(data);
  out->assign(bytes, bytes + size);
  return true;
}

// Its initializer registers both coercions at static initialization; the value itself has no use.
// Coercing typeFSS to itself is what puts incoming specs through CheckFSSpec.
[[maybe_unused]] const bool kPathCoercionInstalled = [] {
  vxo::ae::InstallCoercion(typeUTF8Text, typeFSS, CoercePathToFSSpec);
  vxo::ae::InstallCoercion(typeFSS, typeFSS, CheckFSSpec);
  return true;
}();

}  // namespace

namespace vxo::carbon {

bool PathOfFSSpec(const FSSpec& spec, std::string& path) { return SpecPath(spec, path); }

OSErr FSSpecOfPath(const char* path, FSSpec* spec) {
  if (path == nullptr || spec == nullptr || path[0] == '\0') return paramErr;
  std::string p = path;
  while (p.size() > 1 && p.back() == '/') p.pop_back();
  std::string canonical;
  // Folders are tried first, on the resolved path. For anything else just the parent is resolved,
  // so a link to a file keeps its own name and not that of its target.
  if (Canonical(p, canonical) && IsFolder(canonical)) return SpecOfFolder(canonical, spec);
  // A file, or an item yet to be made: its folder must exist.
  size_t slash = p.rfind('/');
  // "b.txt" looks in ".", "/x" in "/" and "a/b.txt" in "a". As in FillSpec, fnfErr still comes
  // with a filled spec.
  std::string folder = slash == std::string::npos ? "." : (slash == 0 ? "/" : p.substr(0, slash));
  std::string name = slash == std::string::npos ? p : p.substr(slash + 1);
  std::string canonicalFolder;
  if (!Canonical(folder, canonicalFolder) || !IsFolder(canonicalFolder)) return dirNFErr;
  return FillSpec(canonicalFolder, name, spec);
}

SInt32 FolderIDOfPath(const char* path) { return path ? IDOfFolder(path) : 0; }

// With noErr the descriptor belongs to the caller, who must close it; it is not in the table of
// reference numbers.
OSErr OpenRegularFile(const char* path, int flags, int* fd) {
  if (path == nullptr || fd == nullptr) return paramErr;
  return OpenRegular(path, flags, fd);
}

bool GetFinderTypeAndCreator(const char* path, OSType* fileType, OSType* creator) {
  UInt8 info[8];
  // Exactly eight bytes must be there: a longer attribute makes getxattr fail and a shorter one
  // returns another count. On false the outputs are not written, which FSpGetFInfo counts on.
  if (path == nullptr || getxattr(path, kFinderInfoAttribute, info, sizeof info) != ssize_t(sizeof info))
    return false;
  if (fileType) *fileType = vxo::LoadBE32(info);
  if (creator) *creator = vxo::LoadBE32(info + 4);
  return true;
}

// Reads the whole file into out, or leaves out empty on any error. A file of exactly maxBytes is
// accepted.
OSErr ReadRegularFile(const char* path, size_t maxBytes, std::string& out) {
  out.clear();
  int fd = -1;
  const OSErr err = OpenRegularFile(path, O_RDONLY, &fd);
  if (err != noErr) return err;
  // Refused by its size before a byte is read; the loop's bound holds for
  // a file that grows meanwhile.
  struct stat st {};
  // The size is tested as positive before the cast to unsigned. Some special file systems report 0
  // for files that do have content; those are left to the bound in the loop.
  if (::fstat(fd, &st) == 0 && st.st_size > 0 && uint64_t(st.st_size) > maxBytes) {
    ::close(fd);
    return fsDataTooBigErr;
  }
  char buffer[65536];
  for (;;) {
    const ssize_t got = ::read(fd, buffer, sizeof buffer);
    if (got == 0) break;
    if (got < 0) {
      if (errno == EINTR) continue;
      ::close(fd);
      out.clear();
      return ioErr;
    }
    // Checked before appending, so out does not grow past maxBytes even for a moment.
    if (out.size() + size_t(got) > maxBytes) {
      ::close(fd);
      out.clear();
      return fsDataTooBigErr;
    }
    out.append(buffer, size_t(got));
  }
  ::close(fd);
  return noErr;
}

}  // namespace vxo::carbon

// ---- control blocks and volumes

namespace {
void PutName(const std::string& name, StringPtr out) {
  if (out == nullptr) return;
  // A length byte can say 255 at most, so longer names are cut there. out must have room for 256
  // bytes.
  const size_t n = name.size() < 255 ? name.size() : 255;
  out[0] = UInt8(n);
  std::memcpy(out + 1, name.data(), n);
}
std::string LastPart(const std::string& path) {
  const size_t slash = path.find_last_of('/');
  return slash == std::string::npos ? path : path.substr(slash + 1);
}
}  // namespace

OSErr PBGetFCBInfoSync(FCBPBPtr pb) {
  if (pb == nullptr) return paramErr;
  OpenFile file;
  // Only lookup by reference number is offered; any index other than 0 gives rfNumErr.
  if (pb->ioFCBIndx != 0 || !Lookup(pb->ioRefNum, file)) return pb->ioResult = rfNumErr;
  PutName(LastPart(file.path), pb->ioNamePtr);
  pb->ioVRefNum = kVXOVolumeRefNum;
  pb->ioFCBVRefNum = kVXOVolumeRefNum;
  // The slash is kept on purpose: "/b.txt" gives "/" and not an empty string, and "/a/b.txt" gives
  // "/a/", whose last slash realpath drops. The id is 0 if the folder is gone.
  pb->ioFCBParID = vxo::carbon::FolderIDOfPath(file.path.substr(0, file.path.find_last_of('/') + 1).c_str());
  return pb->ioResult = noErr;
}

namespace {
// Marks that the environment has not been read yet. It differs from -1, which means it was read,
// or set by the test call, and nothing is forced; 0 and up is a forced number of bytes.
constexpr SInt64 kFreeBytesUnread = -2;
std::atomic<SInt64> gForcedFreeBytes{kFreeBytesUnread};
std::mutex gForcedFoldersLock;
std::map<std::string, SInt64> gForcedFolders;  // canonical folder -> bytes

bool ForcedForFolder(const std::string& path, SInt64& bytes) {
  std::lock_guard<std::mutex> guard(gForcedFoldersLock);
  // Matches the folder and what lies below it; the slash test keeps "/a/b" from matching "/a/bc".
  // The map is sorted, so of two nested entries the outer one is met first.
  for (const auto& [folder, value] : gForcedFolders)
    if (path == folder || (path.size() > folder.size() && path.compare(0, folder.size(), folder) == 0 &&
                           path[folder.size()] == '/')) {
      bytes = value;
      return true;
    }
  return false;
}
}  // namespace

OSErr PBHGetVInfoSync(HParmBlkPtr pb) {
  if (pb == nullptr) return paramErr;
  SInt16 refNum = pb->ioRefNum;
  OpenFile file;
  std::string path = "/";
  // A folder id decides first, then an open file; with neither, or an unknown reference number,
  // the root's volume is described.
  if (pb->ioDirID != 0) {
    if (!FolderOfID(pb->ioVRefNum, pb->ioDirID, path)) return pb->ioResult = dirNFErr;
  } else if (refNum != 0 && Lookup(refNum, file)) {
    path = file.path;
  }
  // The mount point: the highest folder on the same device as the item.
  struct stat st{};
  if (stat(path.c_str(), &st) != 0) return pb->ioResult = nsvErr;
  std::string mount = path;
  for (;;) {
    const size_t slash = mount.find_last_of('/');
    const std::string parent = slash == 0 || slash == std::string::npos ? "/" : mount.substr(0, slash);
    struct stat up{};
    // Climbs while the parent is on the same device. From "/mnt/d/x", with /mnt/d on its own
    // device, it stops at "/mnt/d" and the volume is called "d". The root is its own parent, which
    // ends the climb there.
    if (parent == mount || stat(parent.c_str(), &up) != 0 || up.st_dev != st.st_dev) break;
    mount = parent;
  }
  const std::string name = mount == "/" ? "/" : LastPart(mount);
  PutName(name, pb->ioNamePtr);
  pb->ioVRefNum = kVXOVolumeRefNum;
  pb->ioVFreeBytes = 0;
  SInt64 forced = gForcedFreeBytes.load();
  if (forced == kFreeBytesUnread) {
    const char* env = std::getenv("VXO_VOLUME_FREE_BYTES");
    char* end = nullptr;
    const long long v = env != nullptr ? std::strtoll(env, &end, 10) : -1;
    // The whole text must be a number from 0 up: "1000" counts, while "1000x", an empty value and
    // "-5" give -1. The result is stored, so later calls do not read the environment again.
    forced = env != nullptr && end != env && *end == 0 && v >= 0 ? SInt64(v) : -1;
    gForcedFreeBytes.store(forced);
  }
  struct statvfs vfs{};
  SInt64 folderBytes = 0;
  // A value forced for the folder goes before the general one, and that before the real figure,
  // which is the space open to ordinary users. If statvfs fails too, the 0 set above stays.
  if (ForcedForFolder(path, folderBytes))
    pb->ioVFreeBytes = UInt64(folderBytes);
  else if (forced >= 0)
    pb->ioVFreeBytes = UInt64(forced);
  else if (statvfs(path.c_str(), &vfs) == 0)
    pb->ioVFreeBytes = UInt64(vfs.f_bavail) * UInt64(vfs.f_frsize);
  return pb->ioResult = noErr;
}

void VXOSetVolumeFreeBytesForTesting(SInt64 bytes, const char* folder) {
  if (folder == nullptr) {
    // Storing -1 and not kFreeBytesUnread means that a cleared value goes back to the real figure,
    // not to the environment.
    gForcedFreeBytes.store(bytes < 0 ? -1 : bytes);
    return;
  }
  std::string canonical;
  // A folder that does not exist is ignored. The key is canonical to match the canonical paths of
  // folder ids.
  if (!Canonical(folder, canonical)) return;
  std::lock_guard<std::mutex> guard(gForcedFoldersLock);
  if (bytes < 0)
    gForcedFolders.erase(canonical);
  else
    gForcedFolders[canonical] = bytes;
}

// ---- the catalog

namespace {

// The names in a folder, sorted bytewise; "." and ".." left out.
std::vector<std::string> FolderNames(const std::string& folder) {
  std::vector<std::string> names;
  std::error_code ec;
  for (std::filesystem::directory_iterator it(folder, ec), end; !ec && it != end; it.increment(ec))
    names.push_back(it->path().filename().string());
  // Directory order is unspecified; sorting gives PBGetCatInfoSync the same index for the same
  // item from call to call while the folder is unchanged. An error ends the listing with the names
  // found so far, none if the folder cannot be opened.
  std::sort(names.begin(), names.end());
  return names;
}

// The catalog facts of one canonical path.
struct CatalogItem {
  bool folder = false;
  OSType type = 0, creator = 0;
  UInt64 size = 0;
  SInt32 parentID = 0;
  SInt32 ownID = 0;  // folders only
  std::string name;
};

// Follows links, so a link to nothing fails with fnfErr. Type and creator stay 0 for folders and
// for files without the attribute.
OSErr LookAt(const std::string& canonical, CatalogItem& item) {
  struct stat st {};
  if (stat(canonical.c_str(), &st) != 0) return ErrOf(errno);
  item.folder = S_ISDIR(st.st_mode);
  item.size = item.folder ? 0 : UInt64(st.st_size);
  item.type = item.creator = 0;
  if (!item.folder) vxo::carbon::GetFinderTypeAndCreator(canonical.c_str(), &item.type, &item.creator);
  if (canonical == "/") {
    item.parentID = fsRtParID;
    item.name = "/";
  } else {
    const size_t slash = canonical.rfind('/');
    // Asking for the id also registers the parent, so the caller can pass it straight back in
    // other calls.
    item.parentID = IDOfFolder(slash == 0 ? "/" : canonical.substr(0, slash));
    item.name = canonical.substr(slash + 1);
  }
  item.ownID = item.folder ? IDOfFolder(canonical) : 0;
  return noErr;
}

}  // namespace

// ioFDirIndex chooses the item: below 0 the folder itself, above 0 the item at that place in the
// sorted listing, 0 the item named by ioNamePtr, or the folder if that name is null or empty. Each
// outcome is also left in ioResult.
OSErr PBGetCatInfoSync(CInfoPBPtr pb) {
  if (pb == nullptr) return paramErr;
  HFileInfo& f = pb->hFileInfo;
  std::string folder;
  if (!FolderOfID(f.ioVRefNum, f.ioDirID, folder))
    return f.ioResult = dirNFErr;
  std::string path;
  if (f.ioFDirIndex < 0) {
    path = folder;
  } else if (f.ioFDirIndex > 0) {
    const std::vector<std::string> names = FolderNames(folder);
    // Places count from 1, so in a folder of three items 1 to 3 answer and 4 gives fnfErr, which
    // ends a caller's walk. The folder is listed anew in each call: adding or removing items
    // during a walk shifts the places.
    if (size_t(f.ioFDirIndex) > names.size()) return f.ioResult = fnfErr;
    path = Join(folder, names[size_t(f.ioFDirIndex) - 1]);
  } else {
    const size_t n = f.ioNamePtr != nullptr ? f.ioNamePtr[0] : 0;
    const std::string name(f.ioNamePtr != nullptr ? reinterpret_cast<const char*>(f.ioNamePtr + 1) : "", n);
    if (n > kMaxName || name.find('/') != std::string::npos || name == "." || name == "..")
      return f.ioResult = bdNamErr;
    path = name.empty() ? folder : Join(folder, name);
  }
  CatalogItem item;
  if (OSErr err = LookAt(path, item); err != noErr) {
    // A link to nothing still has its place in the folder: listed, it is
    // an empty file, so that a walk through the folder meets it.
    struct stat st {};
    // Asked for by name, such a link still gives the error from LookAt.
    if (f.ioFDirIndex <= 0 || lstat(path.c_str(), &st) != 0 || !S_ISLNK(st.st_mode)) return f.ioResult = err;
    item = CatalogItem{};
    item.parentID = IDOfFolder(folder);
    item.name = path.substr(path.rfind('/') + 1);
  }
  f.ioFlAttrib = item.folder ? kioFlAttribDirMask : 0;
  f.ioFlFndrInfo = FInfo{item.type, item.creator, 0, Point{0, 0}, 0};
  if (item.folder) {
    pb->dirInfo.ioDrDirID = item.ownID;
    pb->dirInfo.ioDrParID = item.parentID;
    pb->dirInfo.ioDrNmFls = SInt32(FolderNames(path).size());
  } else {
    f.ioFlParID = item.parentID;
    // Unlike Fit32, a size too big for the field is capped and not refused: a file of 3 GB is
    // reported as 2147483647 bytes, so a walk does not stop at it.
    f.ioFlLgLen = item.size > UInt64(INT32_MAX) ? INT32_MAX : SInt32(item.size);
  }
  // The name goes back only when the caller did not name the item.
  if (f.ioNamePtr != nullptr && f.ioFDirIndex != 0) PutName(item.name, f.ioNamePtr);
  return f.ioResult = noErr;
}

// Every output may be null and is then skipped. The bitmap is not looked at: a non-null info gets
// all the fields known here, and the rest are zero.
OSErr FSGetCatalogInfo(const FSRef* ref, FSCatalogInfoBitmap, FSCatalogInfo* info, HFSUniStr255* outName,
                       FSSpec* fsSpec, FSRef* parentRef) {
  if (ref == nullptr) return paramErr;
  const size_t n = strnlen(reinterpret_cast<const char*>(ref->hidden), sizeof ref->hidden);
  if (n == 0 || n >= sizeof ref->hidden) return paramErr;
  const std::string path(reinterpret_cast<const char*>(ref->hidden), n);
  CatalogItem item;
  if (OSErr err = LookAt(path, item); err != noErr) return err;
  if (info != nullptr) {
    *info = FSCatalogInfo{};
    info->nodeFlags = item.folder ? kFSNodeIsDirectoryMask : 0;
    info->volume = kVXOVolumeRefNum;
    info->parentDirID = item.parentID;
    info->nodeID = item.ownID;
    info->dataLogicalSize = item.size;
    vxo::StoreBE32(info->finderInfo, item.type);
    vxo::StoreBE32(info->finderInfo + 4, item.creator);
  }
  if (outName != nullptr) {
    // UTF-8 bytes widened one by one: the names here are the file system's bytes.
    outName->length = UInt16(std::min<size_t>(item.name.size(), 255));
    // The cast stops sign extension: byte 0xE9 becomes 0x00E9, where a signed char would give
    // 0xFFE9.
    for (size_t i = 0; i < outName->length; ++i) outName->unicode[i] = UInt8(item.name[i]);
  }
  if (fsSpec != nullptr) {
    const OSErr err = item.folder ? SpecOfFolder(path, fsSpec) : vxo::carbon::FSSpecOfPath(path.c_str(), fsSpec);
    if (err != noErr) return err;
  }
  if (parentRef != nullptr) {
    const size_t slash = path.rfind('/');
    // The root is given as its own parent. The path came from a ref, so its parent is shorter or
    // equal and fits the field with its terminating zero.
    const std::string parent = path == "/" ? "/" : (slash == 0 ? "/" : path.substr(0, slash));
    std::memset(parentRef->hidden, 0, sizeof parentRef->hidden);
    std::memcpy(parentRef->hidden, parent.data(), parent.size());
  }
  return noErr;
}
