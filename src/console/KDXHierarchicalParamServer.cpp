/*
 * Keeps a two-level preset library in memory in step with a folder on disk: a visible subfolder is
 * a category, and a readable "plib" file in it is a preset. Libraries, names, folders and file
 * name lists are parallel vectors under one category index, and within a category the file names
 * run parallel to the library's entries. A successful change goes to disk first, then to memory,
 * and only then to the observers, who can therefore query the new state while told. Preset files
 * are written through a temporary file and parsed with bounds checks before an entry is made of
 * them.
 */
#include "console/KDXHierarchicalParamServer.h"

#include <algorithm>
#include <cstring>

#include "framework/KDXApplication.h"
#include "framework/KDXFileChoosers.h"
#include "framework/KDXFolders.h"
#include "framework/KDXItemName.h"
#include "framework/KDXParameterLibrary.h"
#include "platform/core/ByteOrder.h"
#include "platform/core/Memory.h"

namespace {

constexpr UInt32 kPlibTag = 'plib', kPlibEnd = 'bilp';
constexpr UInt16 kPlibVersion = 1;
constexpr size_t kHeaderBytes = sizeof(KDXHierarchicalParamServerConfigBlock);
// What a file is written under before it takes its place: hidden, so that
// one left behind by a failed write is never read as a preset.
constexpr const char* kTemporaryName = ".plib-write";

// The escaped question mark keeps the compiler from reading the last two and the quote as a
// trigraph; the value is the usual four question marks of an unknown creator.
OSType Creator() { return gApplication != nullptr ? gApplication->QueryAppSignature() : OSType('???\?'); }

std::string Text(const KDXString& s) { return s.GetStorage() != nullptr ? s.GetStorage() : ""; }

// Text over 255 bytes is cut, as the length has one byte: ".plib-write" gives out[0] = 11 and its
// characters from out[1]. Bytes after the text are left unset.
void ToPascal(const std::string& text, Str255 out) {
  const size_t n = text.size() < 255 ? text.size() : 255;
  out[0] = UInt8(n);
  std::memcpy(out + 1, text.data(), n);
}

// The size a block's header claims, when the buffer holds a block that big.
bool ClaimedSize(const KDXParamBlock& block, size_t& size) {
  // The size field may be read only once the buffer is known to hold a header. A buffer longer
  // than its claim is accepted, and the callers then keep just the claimed bytes.
  if (block.size() < kHeaderBytes) return false;
  size = vxo::LoadBE32(block.data());
  return size >= kHeaderBytes && size <= block.size();
}

// A copy of the first size bytes in the library's kind of memory.
void* Stored(const KDXParamBlock& block, size_t size) {
  Ptr p = NewPtr(Size(size));
  if (p != nullptr) std::memcpy(p, block.data(), size);
  return p;
}

// Writes bytes as the file name of folder, whole or not at all: into the
// hidden temporary, flushed, then swapped with the file (or renamed to
// it), so that the old contents stay until the new ones are complete.
OSErr WriteFile(const KDXMacintoshFSObject& folder, const std::string& name, const std::vector<UInt8>& bytes) {
  const SInt16 vRefNum = folder.QueryVolume();
  const SInt32 dirID = folder.QueryFolderID();
  // Folder ID 0 stands for no folder here, as it does in Read and AddCategory.
  if (dirID == 0) return dirNFErr;
  Str255 pascal;
  ToPascal(kTemporaryName, pascal);
  FSSpec temporary;
  OSErr err = FSMakeFSSpec(vRefNum, dirID, pascal, &temporary);
  // fnfErr is the usual answer: the name is free, and the spec is filled in all the same.
  if (err != noErr && err != fnfErr) return err;
  FSpDelete(&temporary);  // one left by an earlier failure
  const KDXMacintoshFSObject::Fork fork = folder.CreateInThisDirectory(KDXString(kTemporaryName), Creator(),
                                                                       kKDXPresetFileType);
  if (fork.error != noErr) return fork.error;
  SInt32 count = SInt32(bytes.size());
  err = FSWrite(fork.refNum, &count, bytes.data());
  // A short write without an error counts as a full disk, so that a truncated file does not
  // replace a good one.
  if (err == noErr && count != SInt32(bytes.size())) err = dskFulErr;
  if (err == noErr) err = FSFlushFork(fork.refNum);
  // The fork is closed whatever happened before, and an error in closing counts only when there
  // was no earlier one to report.
  const OSErr closed = FSClose(fork.refNum);
  if (err == noErr) err = closed;
  if (err == noErr) {
    ToPascal(name, pascal);
    FSSpec target;
    err = FSMakeFSSpec(vRefNum, dirID, pascal, &target);
    // An existing target exchanges contents with the temporary; a missing one (fnfErr) lets the
    // temporary simply take the name. After the rename the temporary's old name is gone, so the
    // delete below finds nothing and its result is ignored.
    if (err == noErr)
      err = FSpExchangeFiles(&temporary, &target);
    else if (err == fnfErr)
      err = FSpRename(&temporary, pascal);
  }
  FSpDelete(&temporary);  // the old contents after a swap, or a failed write
  return err;
}

OSErr DeleteFile(const KDXMacintoshFSObject& folder, const std::string& name) {
  Str255 pascal;
  ToPascal(name, pascal);
  FSSpec spec;
  OSErr err = FSMakeFSSpec(folder.QueryVolume(), folder.QueryFolderID(), pascal, &spec);
  if (err == noErr) err = FSpDelete(&spec);
  // A file that is already missing counts as deleted, so a preset whose file was removed from
  // outside can still be taken out of the library.
  return err == fnfErr ? OSErr(noErr) : err;
}

// The length is tested first, because name[1] means nothing in an empty Pascal string. The dot
// test is what keeps WriteFile's temporary out of the library.
bool Hidden(const FSSpec& spec) { return spec.name[0] == 0 || spec.name[1] == '.'; }

}  // namespace

// ---- construction and reading

KDXHierarchicalParamServer::KDXHierarchicalParamServer(const FSSpec& folder, UInt32 magic) : fMagic(magic) {
  FSSpec canonical;
  // If the folder cannot be resolved, or is a file, fLibraryFolder keeps its default value and
  // Read is given that.
  bool isFolder = false;
  if (FSpCannonicalDirectoryFSSpec(&folder, &canonical, &isFolder) == noErr && isFolder)
    fLibraryFolder = KDXMacintoshFSObject(canonical);
  Read(fLibraryFolder);
}

KDXHierarchicalParamServer::~KDXHierarchicalParamServer() {
  // A copy: an observer may let go of the library while told.
  const std::vector<KDXPresetLibraryObserver*> observers = fObservers;
  // Emptied before the telling, so that an observer calling RemoveObserver from PresetLibraryGone
  // finds nothing to remove; the loop runs over the copy.
  fObservers.clear();
  for (KDXPresetLibraryObserver* o : observers) o->PresetLibraryGone(this);
  // The contents go last, so the library can still be queried during PresetLibraryGone.
  Clear();
}

void KDXHierarchicalParamServer::AddObserver(KDXPresetLibraryObserver* observer) {
  // Null is ignored, and so is an observer already listed, which would otherwise be told twice of
  // one change.
  if (observer != nullptr && std::find(fObservers.begin(), fObservers.end(), observer) == fObservers.end())
    fObservers.push_back(observer);
}

void KDXHierarchicalParamServer::RemoveObserver(KDXPresetLibraryObserver* observer) {
  std::erase(fObservers, observer);
}

// Called once disk and memory both hold the change. Category changes pass -1 as the entry; after a
// deletion the index is the place the item had, which may now belong to the one that followed it.
void KDXHierarchicalParamServer::Tell(KDXPresetLibraryObserver::Change change, SInt32 category, SInt32 entry) {
  // A copy: an observer may come or go while told; one gone is not told.
  const std::vector<KDXPresetLibraryObserver*> observers = fObservers;
  for (KDXPresetLibraryObserver* o : observers)
    if (std::find(fObservers.begin(), fObservers.end(), o) != fObservers.end())
      o->PresetLibraryChanged(this, change, category, entry);
}

// The libraries and names are held by raw pointer and must be deleted before their vectors are
// emptied; folders and file names are held by value.
void KDXHierarchicalParamServer::Clear() {
  for (KDXParameterLibrary* l : fLibraries) delete l;
  for (KDXString* s : fCategoryNames) delete s;
  fLibraries.clear();
  fCategoryNames.clear();
  fCategoryFolders.clear();
  fFileNames.clear();
  fCategoryCount = 0;
}

// The vectors and the count grow together here, so an index below fCategoryCount is valid in all
// of them. The new category starts empty, and Read fills it afterwards with ReadCategory.
void KDXHierarchicalParamServer::AppendCategory(const KDXString& name, const KDXMacintoshFSObject& folder) {
  fLibraries.push_back(new KDXParameterLibrary(long(fMagic)));
  fCategoryNames.push_back(new KDXString(name));
  fCategoryFolders.push_back(folder);
  fFileNames.emplace_back();
  ++fCategoryCount;
}

void KDXHierarchicalParamServer::Read(const KDXMacintoshFSObject& folder) {
  Clear();
  if (folder.QueryFolderID() == 0) return;
  std::vector<KDXFolderItem> folders;
  KDXListSubFolders(folder.QueryVolume(), folder.QueryFolderID(), folders);
  for (const KDXFolderItem& f : folders) {
    if (Hidden(f.spec)) continue;
    // A spec with the folder's own ID and an empty name stands for the folder itself, which is
    // what later file operations need. f.spec names it within its parent instead, and serves for
    // the leaf name.
    const FSSpec canonical{f.spec.vRefNum, f.folderID, {0}};
    KDXMacintoshFSObject category(canonical);
    KDXString name;
    KDXMacintoshFSObject(f.spec).GetLeafName(name);
    AppendCategory(name, category);
  }
  for (SInt32 c = 0; c < fCategoryCount; ++c) ReadCategory(c);
}

// Rebuilds one category from its folder, for Read and after a failed category deletion. Library
// and file names are both started afresh, since an old name left in the list would shift the names
// against the entries.
void KDXHierarchicalParamServer::ReadCategory(SInt32 category) {
  // A reference to the slot, so that the new library replaces the deleted one in the vector.
  KDXParameterLibrary*& library = fLibraries[size_t(category)];
  delete library;
  library = new KDXParameterLibrary(long(fMagic));
  fFileNames[size_t(category)].clear();
  // The callback is a lambda without captures, so what it needs travels through the reference
  // pointer.
  struct Visit {
    KDXParameterLibrary* library;
    std::vector<std::string>* files;
  } visit{library, &fFileNames[size_t(category)]};
  const KDXMacintoshFSObject& folder = fCategoryFolders[size_t(category)];
  KDXVisitFolder(
      folder.QueryVolume(), folder.QueryFolderID(),
      [](const KDXFolderItem& item, void* reference) {
        auto* v = static_cast<Visit*>(reference);
        if (item.isFolder || Hidden(item.spec)) return true;
        KDXString name;
        KDXParamBlock block;
        // A file that cannot be read as a preset adds to neither list, which keeps them parallel.
        if (LoadAbstractParameterFile(KDXMacintoshFSObject(item.spec), name, block) == 0) return true;
        size_t size = 0;
        // The result needs no test: ReadBlockFromPLib made the block exactly as long as its header
        // claims, and at least a header long.
        ClaimedSize(block, size);
        v->library->AddEntry(name, Stored(block, size));
        // The preset's name comes from inside the file and may differ from the file's own, so the
        // latter is kept for later writes and deletions. Its length comes from name[0], as a
        // Pascal string has no closing zero.
        v->files->push_back(std::string(reinterpret_cast<const char*>(item.spec.name + 1), item.spec.name[0]));
        return true;
      },
      &visit);
}

// ---- queries

bool KDXHierarchicalParamServer::IsEntry(SInt32 category, SInt32 n) const {
  return IsCategory(category) && n >= 0 && n < fLibraries[size_t(category)]->QueryNumberOfEntries();
}

const KDXString& KDXHierarchicalParamServer::QueryNthCategoryName(SInt32 n) const {
  // Static, so that the reference answered for an index out of range stays valid after the call.
  static const KDXString kNone("");
  return IsCategory(n) ? *fCategoryNames[size_t(n)] : kNone;
}

SInt32 KDXHierarchicalParamServer::QueryNumberOfCategoryEntries(SInt32 category) const {
  return IsCategory(category) ? fLibraries[size_t(category)]->QueryNumberOfEntries() : 0;
}

void KDXHierarchicalParamServer::QueryNthEntryName(SInt32 category, SInt32 n, KDXString& name) const {
  name = "";
  if (IsCategory(category)) fLibraries[size_t(category)]->QueryNthEntryName(n, name);
}

const UInt8* KDXHierarchicalParamServer::QueryNthEntryBlock(SInt32 category, SInt32 n, size_t* length) const {
  const void* block = IsCategory(category) ? fLibraries[size_t(category)]->QueryNthEntryBlock(n) : nullptr;
  // The length is read from the block's own first four bytes, big-endian; without a block it is 0.
  if (length != nullptr) *length = block != nullptr ? vxo::LoadBE32(block) : 0;
  return static_cast<const UInt8*>(block);
}

std::string KDXHierarchicalParamServer::QueryNthEntryFileName(SInt32 category, SInt32 n) const {
  return IsEntry(category, n) ? fFileNames[size_t(category)][size_t(n)] : std::string();
}

// ---- entries

OSErr KDXHierarchicalParamServer::AddEntry(SInt32 category, const KDXString& name, const KDXParamBlock& block) {
  size_t size = 0;
  // The size check also protects WriteBlockAsPLib, which gets a bare pointer and trusts the size
  // in the header.
  if (!IsCategory(category) || !ClaimedSize(block, size)) return paramErr;
  const KDXMacintoshFSObject& folder = fCategoryFolders[size_t(category)];
  std::string file;
  // The file name is made from the preset's name but may differ from it, so the one actually used
  // goes into fFileNames.
  OSErr err = KDXUnusedItemName(folder.QueryVolume(), folder.QueryFolderID(), Text(name), file);
  if (err == noErr) err = WriteFile(folder, file, WriteBlockAsPLib(fMagic, block.data(), name));
  if (err != noErr) return err;
  fLibraries[size_t(category)]->AddEntry(name, Stored(block, size));
  fFileNames[size_t(category)].push_back(file);
  // The new entry is the last: with three presets before, the count is now 4 and the observers get
  // index 3.
  Tell(KDXPresetLibraryObserver::kEntryAdded, category, QueryNumberOfCategoryEntries(category) - 1);
  return noErr;
}

OSErr KDXHierarchicalParamServer::UpdateNthEntryBlock(SInt32 category, SInt32 n, const KDXParamBlock& block) {
  size_t size = 0;
  if (!IsEntry(category, n) || !ClaimedSize(block, size)) return paramErr;
  KDXString name;
  QueryNthEntryName(category, n, name);
  // Written under the file name the preset already has, so the old file stays intact until the new
  // bytes are complete. The block in memory is replaced only when that succeeded.
  const OSErr err = WriteFile(fCategoryFolders[size_t(category)], fFileNames[size_t(category)][size_t(n)],
                              WriteBlockAsPLib(fMagic, block.data(), name));
  if (err != noErr) return err;
  fLibraries[size_t(category)]->UpdateNthEntryBlock(n, Stored(block, size));
  Tell(KDXPresetLibraryObserver::kEntryBlockChanged, category, n);
  return noErr;
}

OSErr KDXHierarchicalParamServer::UpdateNthEntryName(SInt32 category, SInt32 n, const KDXString& name) {
  if (!IsEntry(category, n)) return paramErr;
  const KDXMacintoshFSObject& folder = fCategoryFolders[size_t(category)];
  // A reference into the list, so assigning to it further down records the new file name.
  std::string& old = fFileNames[size_t(category)][size_t(n)];
  const UInt8* block = QueryNthEntryBlock(category, n);
  if (block == nullptr) return memFullErr;  // nothing to write under the new name
  std::string file;
  OSErr err = KDXUnusedItemName(folder.QueryVolume(), folder.QueryFolderID(), Text(name), file, old);
  // The file is written anew rather than just renamed, because the preset's name is also stored
  // inside it. Writing comes before deleting the old file, so a failure at either step leaves the
  // preset with a file.
  if (err == noErr) err = WriteFile(folder, file, WriteBlockAsPLib(fMagic, block, name));
  if (err != noErr) return err;
  // When the file name did not change, the write has already replaced the contents, and a delete
  // here would remove the preset itself.
  if (file != old && (err = DeleteFile(folder, old)) != noErr) {
    DeleteFile(folder, file);  // the old file stays the preset's
    return err;
  }
  old = file;
  fLibraries[size_t(category)]->UpdateNthEntryName(n, name);
  Tell(KDXPresetLibraryObserver::kEntryRenamed, category, n);
  return noErr;
}

OSErr KDXHierarchicalParamServer::DeleteNthEntry(SInt32 category, SInt32 n) {
  if (!IsEntry(category, n)) return paramErr;
  // The file goes first: if it cannot be deleted the entry stays, instead of vanishing now and
  // coming back at the next reading of the folder.
  const OSErr err = DeleteNthEntryBlockFile(category, n);
  if (err != noErr) return err;
  fLibraries[size_t(category)]->DeleteNthEntry(n);
  auto& files = fFileNames[size_t(category)];
  // Closes the gap just as the library does: with entry 1 of three deleted, the file name at 2
  // moves to 1.
  files.erase(files.begin() + n);
  Tell(KDXPresetLibraryObserver::kEntryDeleted, category, n);
  return noErr;
}

// Writes the block in memory again under the preset's present file name. Nothing in the library
// changes, so no observer is told.
OSErr KDXHierarchicalParamServer::WriteNthEntryBlockFile(SInt32 category, SInt32 n) {
  const UInt8* block = QueryNthEntryBlock(category, n);
  if (block == nullptr) return paramErr;
  KDXString name;
  QueryNthEntryName(category, n, name);
  return WriteFile(fCategoryFolders[size_t(category)], fFileNames[size_t(category)][size_t(n)],
                   WriteBlockAsPLib(fMagic, block, name));
}

// Removes only the file; the entry and its file name stay until DeleteNthEntry drops them.
OSErr KDXHierarchicalParamServer::DeleteNthEntryBlockFile(SInt32 category, SInt32 n) {
  if (!IsEntry(category, n)) return paramErr;
  return DeleteFile(fCategoryFolders[size_t(category)], fFileNames[size_t(category)][size_t(n)]);
}

// ---- categories

OSErr KDXHierarchicalParamServer::AddCategory(const KDXString& name) {
  const std::string wanted = Text(name);
  // Refused before the disk is touched, since the name is to become a folder's.
  if (!KDXIsSafeItemName(wanted)) return bdNamErr;
  const SInt16 vRefNum = fLibraryFolder.QueryVolume();
  const SInt32 dirID = fLibraryFolder.QueryFolderID();
  if (dirID == 0) return dirNFErr;
  // A name taken between the look and the making is looked for again.
  for (int attempt = 0; attempt < 8; ++attempt) {
    std::string folderName;
    OSErr err = KDXUnusedItemName(vRefNum, dirID, wanted, folderName);
    if (err != noErr) return err;
    Str255 pascal;
    ToPascal(folderName, pascal);
    FSSpec spec;
    err = FSMakeFSSpec(vRefNum, dirID, pascal, &spec);
    SInt32 made = 0;
    if (err == fnfErr) err = FSpDirCreate(&spec, smSystemScript, &made);
    // If an item took the name meanwhile, FSMakeFSSpec answers noErr, no folder is made and made
    // stays 0; if it came a moment later, FSpDirCreate answers dupFNErr. Both go round again for
    // another free name, up to eight times, and then dupFNErr is answered.
    if (err == dupFNErr || (err == noErr && made == 0)) continue;
    if (err != noErr) return err;
    // The category is called by the folder name really made, not the one asked for, so that it
    // reads the same when the library is next read from disk.
    AppendCategory(KDXString(folderName.c_str()), KDXMacintoshFSObject(FSSpec{vRefNum, made, {0}}));
    Tell(KDXPresetLibraryObserver::kCategoryAdded, fCategoryCount - 1, -1);
    return noErr;
  }
  return dupFNErr;
}

OSErr KDXHierarchicalParamServer::DeleteNthCategory(SInt32 n) {
  if (!IsCategory(n)) return paramErr;
  KDXString leaf;
  fCategoryFolders[size_t(n)].GetLeafName(leaf);
  OSErr err = KDXDeleteFolderItem(fLibraryFolder.QueryVolume(), fLibraryFolder.QueryFolderID(), Text(leaf));
  if (err == fnfErr) err = noErr;  // gone already
  if (err != noErr) {
    // The category stays in the library with its list rebuilt, as the failed deletion may already
    // have removed some of its files.
    ReadCategory(n);  // what is left of it
    return err;
  }
  // The objects are deleted before their pointers are erased. Every parallel vector then loses the
  // same index, so later categories move down by one together.
  delete fLibraries[size_t(n)];
  delete fCategoryNames[size_t(n)];
  fLibraries.erase(fLibraries.begin() + n);
  fCategoryNames.erase(fCategoryNames.begin() + n);
  fCategoryFolders.erase(fCategoryFolders.begin() + n);
  fFileNames.erase(fFileNames.begin() + n);
  --fCategoryCount;
  Tell(KDXPresetLibraryObserver::kCategoryDeleted, n, -1);
  return noErr;
}

// ---- the "plib" form

std::vector<UInt8> KDXHierarchicalParamServer::WriteBlockAsPLib(UInt32 magic, const UInt8* block,
                                                                const KDXString& name) {
  // The block must be at least as long as its header claims; the callers see to that, and nothing
  // here can check it.
  const UInt32 size = vxo::LoadBE32(block);
  const std::string text = Text(name);
  // Tag, version, magic and count take 14 bytes, then come the block, name length, name, zero byte
  // and end tag. A block of 100 bytes named "Warm" gives 14 + 100 + 4 + 4 + 1 + 4 = 127, with the
  // name length at 114, the name at 118 and the end tag at 123.
  std::vector<UInt8> out(4 + 2 + 4 + 4 + size + 4 + text.size() + 1 + 4, 0);
  UInt8* p = out.data();
  vxo::StoreBE32(p, kPlibTag);
  vxo::StoreBE16(p + 4, kPlibVersion);
  vxo::StoreBE32(p + 6, magic);
  vxo::StoreBE32(p + 10, 1);
  std::memcpy(p + 14, block, size);
  p += 14 + size;
  vxo::StoreBE32(p, UInt32(text.size()));
  std::memcpy(p + 4, text.data(), text.size());
  // The extra 1 steps over the name's zero byte, which the zero-filled vector already supplies.
  vxo::StoreBE32(p + 4 + text.size() + 1, kPlibEnd);
  return out;
}

int KDXHierarchicalParamServer::ReadBlockFromPLib(const UInt8* bytes, size_t length, UInt32& magic,
                                                  KDXParamBlock& block, KDXString& name) {
  // This minimum makes the fixed fields and the block's size readable, and keeps the subtractions
  // below from wrapping round.
  if (bytes == nullptr || length < 14 + kHeaderBytes) return 0;
  if (vxo::LoadBE32(bytes) != kPlibTag || vxo::LoadBE16(bytes + 4) == 0) return 0;
  const UInt32 fileMagic = vxo::LoadBE32(bytes + 6);
  // The block count at 10 is not read: there is one block.
  size_t at = 14;
  const size_t size = vxo::LoadBE32(bytes + at);
  // Compared with the bytes left rather than by adding to the offset, so a huge claimed size
  // cannot overflow the sum.
  if (size < kHeaderBytes || size > length - at) return 0;
  const size_t nameAt = at + size;
  if (length - nameAt < 4) return 0;
  const size_t nameLength = vxo::LoadBE32(bytes + nameAt);
  // The name and its zero byte lie within the file.
  if (nameLength >= length - nameAt - 4) return 0;
  const std::string text(reinterpret_cast<const char*>(bytes + nameAt + 4), nameLength);
  // The results are set only after the last check, so a refused file leaves the caller's block,
  // magic and name as they were.
  block.assign(bytes + at, bytes + at + size);
  magic = fileMagic;
  name = text.c_str();
  return 1;
}

int KDXHierarchicalParamServer::LoadAbstractParameterFile(const KDXMacintoshFSObject& file, KDXString& name,
                                                          KDXParamBlock& block) {
  const KDXMacintoshFSObject::Fork fork = file.OpenDFReadOnly();
  if (fork.error != noErr) return 0;
  SInt32 eof = 0;
  std::vector<UInt8> bytes;
  // The size is bounded before the buffer is allocated, so an empty or oversized file is turned
  // away without being read.
  bool read = GetEOF(fork.refNum, &eof) == noErr && eof > 0 && eof <= kKDXMaxLibraryFileSize;
  if (read) {
    bytes.resize(size_t(eof));
    SInt32 count = eof;
    // A short read counts as a failure, since the parser would otherwise take the unread zero
    // bytes for file contents.
    read = FSRead(fork.refNum, &count, bytes.data()) == noErr && count == eof;
  }
  FSClose(fork.refNum);
  UInt32 magic = 0;
  return read ? ReadBlockFromPLib(bytes.data(), bytes.size(), magic, block, name) : 0;
}
