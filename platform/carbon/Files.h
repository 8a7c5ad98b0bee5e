// File Manager stand-in on POSIX files: file specifications (FSSpec),
// file references (FSRef) and data forks opened by reference number. Not
// a volume or catalog layer: there is one volume, no resource forks, and
// Finder type and creator live in the extended attribute
// "user.vxo.finderinfo" (8 bytes, type then creator, big-endian) where the
// file system keeps user attributes, and are dropped silently elsewhere.
// Any thread; the tables below are locked, one open file on one thread.
//
// An FSSpec's parID names a folder through a table kept here: the first
// time a folder's (canonical, symlink-free) POSIX path is used it gets the
// next id from 100 on, and keeps it for the life of the process. The root
// folder is fsRtDirID (2); dirID 0 with vRefNum 0 is the current working
// directory. vRefNum is always kVXOVolumeRefNum. Names are the POSIX
// file names' bytes (UTF-8), at most 63 of them; a name holding '/' is bad.
// An FSRef holds the item's canonical POSIX path (at most 1023 bytes) and
// only names an item that exists.
//
// Sizes and positions are 32-bit (SInt32) in the calls, the widths of the
// formats, and 64-bit inside: a size or a position that does not fit the
// call answers fsDataTooBigErr rather than a wrapped number.
// Only regular files open: a folder, a FIFO, a device or a socket is
// refused (notAFileErr) without blocking, and the refusal is logged.
// Result codes: noErr, or one of the codes below, as each function says.
#pragma once

#include <string>

#include "platform/carbon/QuickDrawTypes.h"
#include "platform/core/CoreTypes.h"

typedef SInt16 FSIORefNum;
typedef SInt16 ScriptCode;
typedef unsigned long UniCharCount;

enum : ScriptCode { smSystemScript = -1, smRoman = 0 };

enum : OSErr {
  dirFulErr = -33,
  dskFulErr = -34,
  nsvErr = -35,
  ioErr = -36,
  bdNamErr = -37,
  fnOpnErr = -38,   // the reference number names no open file
  eofErr = -39,     // a read or a position past the end of the file
  posErr = -40,     // a position before the start of the file
  fnfErr = -43,     // no such file or folder
  wPrErr = -44,     // read-only volume
  fBsyErr = -47,    // a folder that is not empty, or a busy file
  dupFNErr = -48,   // the name exists already
  rfNumErr = -51,   // a bad reference number
  permErr = -54,    // no permission to open the file so
  wrPermErr = -61,  // writing a file opened read-only
  dirNFErr = -120,  // no such folder
  errFSRefsDifferent = -1420,  // two references name different items
  notAFileErr = -1302,      // a folder or another item that is not a regular file
  fsDataTooBigErr = -1310,  // a size or position beyond the 32-bit calls
};

enum : SInt8 { fsCurPerm = 0, fsRdPerm = 1, fsWrPerm = 2, fsRdWrPerm = 3, fsRdWrShPerm = 4 };
enum : SInt16 { fsAtMark = 0, fsFromStart = 1, fsFromLEOF = 2, fsFromMark = 3 };
enum : SInt32 { fsRtParID = 1, fsRtDirID = 2 };
constexpr SInt16 kVXOVolumeRefNum = -100;

struct FSSpec {
  SInt16 vRefNum;
  SInt32 parID;
  Str63 name;
};

// A file name in UTF-16: length units, then the units.
struct HFSUniStr255 {
  UInt16 length;
  UniChar unicode[255];
};

struct FSRef {
  UInt8 hidden[1024];  // the NUL-terminated canonical POSIX path
};

// Fills spec for the name inside folder dirID. Returns noErr when the item
// exists, fnfErr when it does not (spec is still filled and usable for
// FSpCreate), dirNFErr for an unknown folder, bdNamErr for a bad name. An
// empty name gives the folder itself.
OSErr FSMakeFSSpec(SInt16 vRefNum, SInt32 dirID, ConstStr255Param fileName, FSSpec* spec);
// noErr, fnfErr, dirNFErr, bdNamErr.
OSErr FSpMakeFSRef(const FSSpec* spec, FSRef* ref);
// noErr, fnfErr, bdNamErr (path too long); isDirectory may be null.
OSStatus FSPathMakeRef(const UInt8* path, FSRef* ref, Boolean* isDirectory);
// The NUL-terminated path; paramErr when it does not fit in maxPathSize.
OSStatus FSRefMakePath(const FSRef* ref, UInt8* path, UInt32 maxPathSize);
// Whether two references name one item (the same device and inode): noErr
// when they do, errFSRefsDifferent when they do not, fnfErr when either
// item is gone, paramErr for a reference not made by FSPathMakeRef.
OSErr FSCompareFSRefs(const FSRef* ref1, const FSRef* ref2);

// Creates an empty file: noErr, dupFNErr, dirNFErr, permErr, wPrErr, ioErr.
OSErr FSpCreate(const FSSpec* spec, OSType creator, OSType fileType, ScriptCode scriptTag);
// Deletes a file or an empty folder: noErr, fnfErr, fBsyErr, permErr, ioErr.
// A symbolic link is deleted itself, never what it points to.
OSErr FSpDelete(const FSSpec* spec);
// Creates an empty folder (mode 0777 less the umask); createdDirID, when
// given, receives its folder id. noErr, dupFNErr (the name exists),
// dirNFErr, bdNamErr, permErr, wPrErr, ioErr.
OSErr FSpDirCreate(const FSSpec* spec, ScriptCode scriptTag, SInt32* createdDirID);
// Gives a file or folder another name in the same folder, in one step; an
// existing item of the new name is never replaced (dupFNErr). noErr,
// fnfErr, dirNFErr, bdNamErr (an empty name, "." or "..", a '/' or more
// than 63 bytes), permErr, ioErr.
OSErr FSpRename(const FSSpec* spec, ConstStr255Param newName);
struct FInfo;
// A file's Finder type and creator, where FSpCreate keeps them; a file
// without them answers zeros. Only type and creator are kept: the other
// fields read as zero and are not stored. noErr, fnfErr, dirNFErr,
// notAFileErr (a folder), paramErr.
OSErr FSpGetFInfo(const FSSpec* spec, FInfo* fndrInfo);
OSErr FSpSetFInfo(const FSSpec* spec, const FInfo* fndrInfo);

// Opens the data fork: noErr, fnfErr, notAFileErr, permErr, tmfoErr, ioErr.
// fsCurPerm opens for reading and writing when allowed, else for reading.
OSErr FSpOpenDF(const FSSpec* spec, SInt8 permission, SInt16* refNum);
// The data fork only: forkNameLength 0. Codes as FSpOpenDF, and paramErr.
OSErr FSOpenFork(const FSRef* ref, UniCharCount forkNameLength, const UniChar* forkName, SInt8 permissions,
                 FSIORefNum* forkRefNum);
// Reads *count bytes at the mark: eofErr when fewer remained (*count then
// holds the bytes read); rfNumErr, ioErr.
OSErr FSRead(SInt16 refNum, SInt32* count, void* buffPtr);
// Writes *count bytes at the mark: wrPermErr, dskFulErr, rfNumErr, ioErr
// (*count holds the bytes written).
OSErr FSWrite(SInt16 refNum, SInt32* count, const void* buffPtr);
// A position past the end leaves the mark at the end and answers eofErr;
// one before the start answers posErr and leaves the mark; one beyond the
// 32-bit range answers fsDataTooBigErr and leaves it. rfNumErr, paramErr.
// GetFPos and GetEOF answer fsDataTooBigErr for a mark or a size beyond
// the 32-bit range (*filePos, *logEOF are then left).
OSErr SetFPos(SInt16 refNum, SInt16 posMode, SInt32 posOff);
OSErr GetFPos(SInt16 refNum, SInt32* filePos);
OSErr GetEOF(SInt16 refNum, SInt32* logEOF);
// A mark past the new end moves to it. wrPermErr, dskFulErr, rfNumErr, ioErr.
OSErr SetEOF(SInt16 refNum, SInt32 logEOF);
OSErr FSClose(SInt16 refNum);
OSErr FSCloseFork(FSIORefNum forkRefNum);

// Writes the fork's data through to the disk (fsync): noErr, rfNumErr, ioErr.
OSErr FSFlushFork(FSIORefNum forkRefNum);
// Swaps the contents of two existing files in one atomic step, each name
// keeping its place (Finder information travels with the contents):
// noErr, fnfErr, dirNFErr, paramErr (the file system cannot swap), ioErr.
OSErr FSpExchangeFiles(const FSSpec* source, const FSSpec* dest);

// Special folders. Three are known: the user's Preferences folder,
// $XDG_CONFIG_HOME/VXOConsole (default ~/.config/VXOConsole), the
// application's data folder, $XDG_DATA_HOME/VXOConsole (default
// ~/.local/share/VXOConsole), and the user's Documents folder,
// $XDG_DATA_HOME/VXOConsole/Documents; each is created with its parents when
// createFolder is set. noErr, fnfErr (missing and not created, or an
// unknown folder type), ioErr (it cannot be created).
enum : SInt16 { kOnSystemDisk = -32768, kOnAppropriateDisk = -32767, kUserDomain = -32763 };
enum : OSType { kPreferencesFolderType = 'pref', kApplicationSupportFolderType = 'asup', kDocumentsFolderType = 'docs' };
enum : Boolean { kDontCreateFolder = false, kCreateFolder = true };
OSErr FindFolder(SInt16 vRefNum, OSType folderType, Boolean createFolder, SInt16* foundVRefNum,
                 SInt32* foundDirID);

// Apple-event data of type 'utf8' (an absolute POSIX path) coerces to
// 'fss ' (an FSSpec, in this process's layout) through the Apple Event
// Manager's coercion table; installed when this file is loaded. Data that
// is already 'fss ' is checked on the way out: it must be exactly an
// FSSpec's size with a name length that fits the name field, or it is
// refused (errAECoercionFail).

// The file control block of an open file (by ioRefNum, ioFCBIndx 0): its
// name (the last part of its path) into ioNamePtr, its volume and folder.
// rfNumErr for a number that names no open file.
struct FCBPBRec {
  OSErr ioResult;
  StringPtr ioNamePtr;
  SInt16 ioVRefNum;
  SInt16 ioRefNum;
  SInt16 ioFCBIndx;
  SInt16 ioFCBVRefNum;
  SInt32 ioFCBParID;
};
typedef FCBPBRec* FCBPBPtr;
OSErr PBGetFCBInfoSync(FCBPBPtr pb);

// Volume information: the volume's name is the last part of the mount point
// of the folder ioDirID (when not 0), else of the open file ioRefNum (0:
// the root's, "/"), and the bytes free to the user there (statvfs). The
// other fields of the classic record are not kept.
struct HParamBlockRec {
  OSErr ioResult;
  StringPtr ioNamePtr;
  SInt16 ioVRefNum;
  SInt16 ioRefNum;
  SInt16 ioVolIndex;
  SInt32 ioDirID;
  UInt64 ioVFreeBytes;
};
typedef HParamBlockRec* HParmBlkPtr;
OSErr PBHGetVInfoSync(HParmBlkPtr pb);
// Tests: every volume reports this many free bytes (negative: the real
// figure again). VXO_VOLUME_FREE_BYTES sets it for a whole run. With a
// folder, only items at or below it report the figure (a second volume);
// a negative figure takes that folder's back.
void VXOSetVolumeFreeBytesForTesting(SInt64 bytes, const char* folder = nullptr);

// ---- the catalog: an item's kind, Finder information, folder ids, names.

// Finder information of a file (type and creator kept, the rest zero).
struct FInfo {
  OSType fdType;
  OSType fdCreator;
  UInt16 fdFlags;
  Point fdLocation;
  SInt16 fdFldr;
};
enum : SInt8 { kioFlAttribDirMask = 0x10 };  // ioFlAttrib: the item is a folder

// The classic catalog record. In: ioVRefNum, ioDirID and, by ioFDirIndex,
// ioNamePtr (0: the item of that name in the folder, an empty name being
// the folder itself; below 0: the folder ioDirID itself; above 0: the n-th
// item of the folder, by name, in byte order; a symbolic link whose target
// is missing is listed as an empty file). Out: ioFlAttrib, ioFlFndrInfo, for a file
// ioFlParID (its folder) and ioFlLgLen (data size), for a folder ioDrDirID
// (its own id) and ioDrParID (its parent's); ioNamePtr, when given, gets
// the item's name. The two views share their fields' places.
struct HFileInfo {
  OSErr ioResult;
  StringPtr ioNamePtr;
  SInt16 ioVRefNum;
  SInt16 ioFDirIndex;
  SInt8 ioFlAttrib;
  FInfo ioFlFndrInfo;
  SInt32 ioDirID;
  SInt32 ioFlParID;
  SInt32 ioFlLgLen;
};
struct DirInfo {
  OSErr ioResult;
  StringPtr ioNamePtr;
  SInt16 ioVRefNum;
  SInt16 ioFDirIndex;
  SInt8 ioFlAttrib;
  FInfo ioDrUsrWds;
  SInt32 ioDrDirID;
  SInt32 ioDrParID;
  SInt32 ioDrNmFls;  // items in the folder
};
union CInfoPBRec {
  HFileInfo hFileInfo;
  DirInfo dirInfo;
};
typedef CInfoPBRec* CInfoPBPtr;
// noErr, fnfErr (no such item, or no n-th one), dirNFErr, bdNamErr, paramErr.
OSErr PBGetCatInfoSync(CInfoPBPtr pb);

typedef UInt32 FSCatalogInfoBitmap;
enum : FSCatalogInfoBitmap {
  kFSCatInfoNone = 0,
  kFSCatInfoVolume = 0x4,
  kFSCatInfoParentDirID = 0x8,
  kFSCatInfoNodeID = 0x10,
  kFSCatInfoNodeFlags = 0x2,
  kFSCatInfoDataSizes = 0x4000,
  kFSCatInfoFinderInfo = 0x800,
  kFSCatInfoGettableInfo = 0x3FFFF,
};
enum : UInt16 { kFSNodeIsDirectoryMask = 0x10 };
struct FSCatalogInfo {
  UInt16 nodeFlags;
  SInt16 volume;
  SInt32 parentDirID;
  SInt32 nodeID;       // a folder's id; 0 for a file (files have no ids here)
  UInt64 dataLogicalSize;
  UInt8 finderInfo[16];  // an FInfo's type and creator, big-endian, then zeros
};
// What the bitmap asks of the item, its name (UTF-16), its FSSpec and its
// folder's FSRef; each output may be null. noErr, fnfErr, paramErr.
OSErr FSGetCatalogInfo(const FSRef* ref, FSCatalogInfoBitmap whichInfo, FSCatalogInfo* catalogInfo,
                       HFSUniStr255* outName, FSSpec* fsSpec, FSRef* parentRef);

namespace vxo::carbon {
// The POSIX path of an FSSpec: its folder's path, a slash and its name.
// False for an unknown folder.
bool PathOfFSSpec(const FSSpec& spec, std::string& path);
// The FSSpec of a POSIX path; codes as FSMakeFSSpec.
OSErr FSSpecOfPath(const char* path, FSSpec* spec);
// The folder id of a POSIX folder path (registered on first use); 0 when
// the path names no folder.
SInt32 FolderIDOfPath(const char* path);
// The Finder type and creator stored for a file; false when none are.
bool GetFinderTypeAndCreator(const char* path, OSType* fileType, OSType* creator);
// Opens a POSIX path as the File Manager does (flags as open(2), with
// O_CLOEXEC added): never blocks on a FIFO or a device, and refuses
// anything but a regular file (logged). noErr with *fd set, notAFileErr,
// or the code of the open's error (fnfErr, permErr, ...).
OSErr OpenRegularFile(const char* path, int flags, int* fd);
// Reads a whole regular file (opened as above) of at most maxBytes: noErr,
// the open's error, ioErr for a failed read, or fsDataTooBigErr for a
// larger file (out then holds nothing).
OSErr ReadRegularFile(const char* path, size_t maxBytes, std::string& out);
}  // namespace vxo::carbon
