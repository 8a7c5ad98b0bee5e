/*
 * Keeps lists of named parameter blocks in memory, grouped into libraries by ID, and stores them
 * all in one tagged big-endian file. A library owns its blocks and names in two parallel vectors;
 * the server owns the libraries and finds them by ID. Reading loads the rest of the file into
 * memory and parses it through a bounds-checked cursor, and the file position is then set behind
 * what was parsed. InitLibraryServer comes first: it creates the global server and fixes the file
 * that FlushLibraryServer later replaces. Each edit through the server to a library it finds or
 * creates rewrites that whole file, and DestroyLibraryServer flushes once more before freeing
 * everything.
 */
#include "framework/KDXParameterLibrary.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "framework/KDXApplication.h"
#include "framework/KDXAtoms.h"
#include "framework/KDXDebug.h"
#include "framework/KDXMacintoshFile.h"
#include "platform/core/ByteOrder.h"
#include "platform/core/Memory.h"

namespace {

constexpr UInt32 kLibsTag = 'libs', kLibsEnd = 'sbil', kPlibTag = 'plib', kPlibEnd = 'bilp';
constexpr UInt16 kVersion = 1;
// The smallest length a stored block may claim. Checking for this many bytes first also guarantees
// the four that SFQuerySize reads.
constexpr size_t kBlockHeader = 8;

// Reads of the stored bytes, each bounded by what is left.
struct Cursor {
  const UInt8* bytes;
  size_t size;
  // A reference to the caller's offset, so the caller sees how far parsing got even after a
  // failure. It must never pass size, or Left would wrap to a huge number.
  size_t& at;
  size_t Left() const { return size - at; }
  // A failed read changes neither v nor the offset. Callers preset v to 0, so a truncated version
  // or count reads as 0.
  bool Read32(UInt32& v) {
    if (Left() < 4) return false;
    v = vxo::LoadBE32(bytes + at);
    at += 4;
    return true;
  }
  bool Read16(UInt16& v) {
    if (Left() < 2) return false;
    v = vxo::LoadBE16(bytes + at);
    at += 2;
    return true;
  }
  // Skips 4-byte words until one equals tag, or the input ends.
  void SyncTo(UInt32 tag) {
    // Steps start at the current offset, so a tag that is not a multiple of four bytes away is
    // passed over. With 10 bytes left and no match, two words are consumed and 2 bytes remain.
    UInt32 w = 0;
    while (Read32(w))
      if (w == tag) return;
  }
};

void Put32(std::vector<UInt8>& out, UInt32 v) {
  const size_t at = out.size();
  out.resize(at + 4);
  vxo::StoreBE32(&out[at], v);
}
void Put16(std::vector<UInt8>& out, UInt16 v) {
  const size_t at = out.size();
  out.resize(at + 2);
  vxo::StoreBE16(&out[at], v);
}

// The File Manager's "data too big": a file past kKDXMaxLibraryFileSize.
constexpr OSErr kLibraryFileTooBigErr = -1310;

// The escaped question mark keeps the last characters from forming a trigraph with the closing
// quote.
OSType Creator() { return gApplication ? gApplication->QueryAppSignature() : OSType('???\?'); }

// The file's bytes from its position to its end, at most kKDXMaxLibraryFileSize
// of them; false (nothing read) for a longer rest or a failed read.
bool ReadRest(KDXMacintoshFile& file, std::vector<UInt8>& bytes) {
  bytes.clear();
  SInt32 eof = 0, mark = 0;
  OSErr err = GetEOF(file.GetRefNum(), &eof);
  if (err == noErr) err = GetFPos(file.GetRefNum(), &mark);
  // The error is kept in the file object because the bool result cannot tell a caller why nothing
  // was read.
  file.SetLastError(err);
  if (err != noErr || eof < mark) return false;
  if (eof - mark > kKDXMaxLibraryFileSize) {
    file.SetLastError(kLibraryFileTooBigErr);
    return false;
  }
  bytes.resize(size_t(eof - mark));
  if (!ReadData(file, bytes.data(), long(bytes.size()))) {
    // A file that shrank ends where it ends.
    SInt32 now = mark;
    // Keeps what arrived before the failure: from mark 100, a position of 130 leaves 30 bytes, and
    // the function still returns true.
    GetFPos(file.GetRefNum(), &now);
    bytes.resize(size_t(now > mark ? now - mark : 0));
  }
  return true;
}

// Leaves the file's position behind the at bytes of its rest that were parsed.
void SettleAt(KDXMacintoshFile& file, SInt32 mark, size_t at) {
  // ReadRest ran to the end of the file, so the position has to come back: mark 100 with 40 bytes
  // parsed gives 140. The mark must be the position ReadRest started from.
  file.SetLastError(SetFPos(file.GetRefNum(), fsFromStart, mark + SInt32(at)));
  file.RefreshPosition();
}

OSErr WriteBytes(KDXMacintoshFile& file, const std::vector<UInt8>& bytes) {
  WriteData(file, bytes.data(), long(bytes.size()));
  return file.QueryLastError();
}

// A file too big to read this run: the flushes leave it as it is.
bool gLeaveLibraryFileAlone = false;

}  // namespace

// Blocks may carry their length in either byte order, and the order is inferred from the size.
// Bytes 00 00 01 20 read little-endian as 536936448, which is too large, so the big-endian value
// 288 is taken; 20 01 00 00 gives 288 directly. This holds for nonzero lengths below 65536.
UInt32 SFQuerySize(const void* block) {
  const UInt32 little = vxo::LoadLE32(block);
  return little < 65536 ? little : vxo::LoadBE32(block);
}

// ---- KDXParameterLibrary

KDXParameterLibrary::KDXParameterLibrary(long id) : fID(UInt32(id)) {}

KDXParameterLibrary::KDXParameterLibrary(const UInt8* bytes, size_t size, size_t& at, bool& intact) : fID(0) {
  intact = Read(bytes, size, at);
}

// The result of Read is dropped here; after a failed file read the library is empty with ID 0.
KDXParameterLibrary::KDXParameterLibrary(KDXMacintoshFile& file) : fID(0) { Read(file); }

KDXParameterLibrary::~KDXParameterLibrary() { Clear(); }

// Blocks go back through DisposePtr, so every block handed to a library must come from NewPtr. The
// ID is left alone; the Read methods reset it themselves.
void KDXParameterLibrary::Clear() {
  for (void* b : fBlocks)
    if (b) DisposePtr(Ptr(b));
  for (KDXString* s : fNames) delete s;
  fBlocks.clear();
  fNames.clear();
  fCount = 0;
}

void KDXParameterLibrary::QueryNthEntryName(SInt32 n, KDXString& name) const {
  name = "";
  if (n >= 0 && n < fCount && fNames[size_t(n)]) name = *fNames[size_t(n)];
}

// The block stays owned by the library: replacing or deleting the entry makes the pointer invalid.
// Null also stands for an entry whose memory could not be allocated while reading.
void* KDXParameterLibrary::QueryNthEntryBlock(SInt32 n) const {
  return n >= 0 && n < fCount ? fBlocks[size_t(n)] : nullptr;
}

// Takes ownership of the block but copies the name. The block must begin with its own length,
// since Write copies as many bytes as SFQuerySize reports.
void KDXParameterLibrary::AddEntry(const KDXString& name, void* block) {
  fBlocks.push_back(block);
  fNames.push_back(new KDXString(name));
  ++fCount;
}

void KDXParameterLibrary::UpdateNthEntryName(SInt32 n, const KDXString& name) {
  if (n < 0 || n >= fCount) return;
  if (fNames[size_t(n)])
    *fNames[size_t(n)] = name;
  else
    fNames[size_t(n)] = new KDXString(name);
}

void KDXParameterLibrary::UpdateNthEntryBlock(SInt32 n, void* block) {
  // Storing the same pointer again must do nothing, or the block would be disposed of and then
  // kept.
  if (n < 0 || n >= fCount || fBlocks[size_t(n)] == block) return;
  if (fBlocks[size_t(n)]) DisposePtr(Ptr(fBlocks[size_t(n)]));
  fBlocks[size_t(n)] = block;
}

void KDXParameterLibrary::DeleteNthEntry(SInt32 n) {
  if (n < 0 || n >= fCount) return;
  if (fBlocks[size_t(n)]) DisposePtr(Ptr(fBlocks[size_t(n)]));
  delete fNames[size_t(n)];
  // Later entries move down by one: after entry 1 is deleted, the former entry 2 answers to index
  // 1.
  fBlocks.erase(fBlocks.begin() + n);
  fNames.erase(fNames.begin() + n);
  --fCount;
}

// Record layout: tag, version, ID and count (14 bytes), then for each entry the block, the name
// length, the name and a zero byte, then the end tag. One 24-byte block named "Lead" takes 14 + 33
// + 4 = 51 bytes.
void KDXParameterLibrary::Write(std::vector<UInt8>& out) const {
  Put32(out, kPlibTag);
  Put16(out, kVersion);
  Put32(out, fID);
  // An entry that lost its block is written with none, so the count
  // says only what follows.
  SInt32 written = 0;
  for (void* b : fBlocks) written += b != nullptr;
  Put32(out, UInt32(written));
  for (SInt32 i = 0; i < fCount; ++i) {
    const UInt8* block = static_cast<const UInt8*>(fBlocks[size_t(i)]);
    if (!block) continue;
    const UInt32 length = SFQuerySize(block);
    // The block is copied as it lies in memory, without swapping; its length field keeps whichever
    // order it had.
    out.insert(out.end(), block, block + length);
    KDXString name;
    QueryNthEntryName(i, name);
    const UInt32 n = name.GetStorage() ? UInt32(std::strlen(name.GetStorage())) : 0;
    Put32(out, n);
    if (n) out.insert(out.end(), name.GetStorage(), name.GetStorage() + n);
    out.push_back(0);
  }
  Put32(out, kPlibEnd);
}

bool KDXParameterLibrary::Read(const UInt8* bytes, size_t size, size_t& at) {
  Clear();
  fID = 0;
  Cursor in{bytes, size, at};
  UInt32 tag = 0;
  if (!in.Read32(tag)) return true;  // end of input: no record
  if (tag != kPlibTag) {
    // Gives the tag back, so a foreign record returns true with the offset unmoved. Parse relies
    // on that to stop.
    at -= 4;
    return true;
  }
  UInt16 version = 0;
  in.Read16(version);
  if (version != 0) {
    UInt32 count = 0;
    in.Read32(fID);
    in.Read32(count);
    for (UInt32 i = 0; i < count; ++i) {
      // Every length must be at least a header and fit the bytes left.
      if (in.Left() < kBlockHeader) return false;
      const UInt32 length = SFQuerySize(bytes + at);
      // Checked before the allocation and the copy, so a damaged length can neither request a huge
      // block nor read past the input. Entries already read stay in the library.
      if (length < kBlockHeader || length > in.Left()) return false;
      Ptr block = NewPtr(Size(length));
      if (block) std::memcpy(block, bytes + at, length);  // otherwise skipped: the entry has no block
      at += length;
      UInt32 nameLength = 0;
      // Equality is refused too, because the zero byte follows the name: a 4-character name needs
      // 5 bytes left.
      if (!in.Read32(nameLength) || nameLength >= in.Left()) {
        // The block is not in fBlocks yet, so Clear would not free it.
        if (block) DisposePtr(block);
        return false;
      }
      // The copy is bounded by the stored length, so the name ends properly even if the byte after
      // it is not zero.
      const std::string text(reinterpret_cast<const char*>(bytes + at), nameLength);
      KDXString name(text.c_str());
      at += size_t(nameLength) + 1;
      fBlocks.push_back(block);
      fNames.push_back(new KDXString(name));
      ++fCount;
    }
  }
  in.SyncTo(kPlibEnd);
  return true;
}

bool KDXParameterLibrary::Read(KDXMacintoshFile& file) {
  Clear();
  fID = 0;
  const SInt32 mark = file.GetPosition();
  std::vector<UInt8> bytes;
  if (!ReadRest(file, bytes)) return false;
  size_t at = 0;
  const bool intact = Read(bytes.data(), bytes.size(), at);
  // Done for a damaged record as well, which leaves the position where parsing stopped.
  SettleAt(file, mark, at);
  return intact;
}

OSErr KDXParameterLibrary::Write(KDXMacintoshFile& file) const {
  std::vector<UInt8> bytes;
  Write(bytes);
  return WriteBytes(file, bytes);
}

// ---- KDXParameterLibraryServer

KDXParameterLibraryServer::~KDXParameterLibraryServer() {
  for (KDXParameterLibrary* l : fLibraries) delete l;
}

KDXParameterLibrary* KDXParameterLibraryServer::FindLibrary(UInt32 id) const {
  // The first match wins. A later library with the same ID is still kept and written, but is
  // reachable by index alone.
  for (KDXParameterLibrary* l : fLibraries)
    if (l->QueryLibraryID() == id) return l;
  return nullptr;
}

KDXParameterLibrary* KDXParameterLibraryServer::QueryNthLibrary(SInt32 n) const {
  return n >= 0 && n < SInt32(fLibraries.size()) ? fLibraries[size_t(n)] : nullptr;
}

SInt32 KDXParameterLibraryServer::QueryNumberOfEntries(UInt32 id) const {
  KDXParameterLibrary* l = FindLibrary(id);
  return l ? l->QueryNumberOfEntries() : 0;
}

void KDXParameterLibraryServer::QueryNthEntryName(UInt32 id, SInt32 n, KDXString& name) const {
  name = "";
  if (KDXParameterLibrary* l = FindLibrary(id)) l->QueryNthEntryName(n, name);
}

void* KDXParameterLibraryServer::QueryNthEntryBlock(UInt32 id, SInt32 n) const {
  KDXParameterLibrary* l = FindLibrary(id);
  return l ? l->QueryNthEntryBlock(n) : nullptr;
}

void KDXParameterLibraryServer::AddEntry(UInt32 id, const KDXString& name, void* block) {
  KDXParameterLibrary* l = FindLibrary(id);
  // An unknown ID creates its library here, while the update and delete calls ignore one.
  if (!l) fLibraries.push_back(l = new KDXParameterLibrary(long(id)));
  l->AddEntry(name, block);
  FlushLibraryServer();
}

void KDXParameterLibraryServer::UpdateNthEntryName(UInt32 id, SInt32 n, const KDXString& name) {
  if (KDXParameterLibrary* l = FindLibrary(id)) {
    l->UpdateNthEntryName(n, name);
    FlushLibraryServer();
  }
}

void KDXParameterLibraryServer::UpdateNthEntryBlock(UInt32 id, SInt32 n, void* block) {
  if (KDXParameterLibrary* l = FindLibrary(id)) {
    l->UpdateNthEntryBlock(n, block);
    FlushLibraryServer();
  }
}

void KDXParameterLibraryServer::DeleteNthEntry(UInt32 id, SInt32 n) {
  if (KDXParameterLibrary* l = FindLibrary(id)) {
    // A library that loses its last entry stays in the list and is written with a count of 0.
    l->DeleteNthEntry(n);
    FlushLibraryServer();
  }
}

std::vector<UInt8> KDXParameterLibraryServer::Write() const {
  std::vector<UInt8> out;
  Put32(out, kLibsTag);
  Put16(out, kVersion);
  Put32(out, UInt32(fLibraries.size()));
  for (const KDXParameterLibrary* l : fLibraries) l->Write(out);
  Put32(out, kLibsEnd);
  return out;
}

void KDXParameterLibraryServer::Read(const UInt8* bytes, size_t size) { Parse(bytes, size); }

// Appends to the libraries already held and returns the number of bytes consumed.
size_t KDXParameterLibraryServer::Parse(const UInt8* bytes, size_t size) {
  size_t at = 0;
  Cursor in{bytes, size, at};
  UInt32 tag = 0;
  if (!in.Read32(tag)) return at;
  // Returns 0 rather than the offset, so the file position goes back to before the foreign tag.
  if (tag != kLibsTag) return 0;
  UInt16 version = 0;
  in.Read16(version);
  if (version == 0) return at;
  UInt32 count = 0;
  in.Read32(count);
  for (UInt32 i = 0; i < count; ++i) {
    if (in.Left() == 0) return at;  // fewer records than counted
    bool intact = true;
    const size_t before = at;
    // Added before the result is checked, so the entries that preceded any damage are kept.
    fLibraries.push_back(new KDXParameterLibrary(bytes, size, at, intact));
    // A record that is no library record reads nothing: going on would
    // count the same bytes again, as often as the count says.
    if (!intact || at == before) return at;
  }
  in.SyncTo(kLibsEnd);
  return at;
}

bool KDXParameterLibraryServer::Read(KDXMacintoshFile& file) {
  const SInt32 mark = file.GetPosition();
  std::vector<UInt8> bytes;
  if (!ReadRest(file, bytes)) return false;
  SettleAt(file, mark, Parse(bytes.data(), bytes.size()));
  // True means the bytes were read, even if parsing stopped early.
  return true;
}

OSErr KDXParameterLibraryServer::Write(KDXMacintoshFile& file) const { return WriteBytes(file, Write()); }

// ---- the process-wide server

KDXParameterLibraryServer* gLibraryServer = nullptr;
// An empty name means no file has been set, and flushing then does nothing.
FSSpec gLibServerFile = {};

void InitLibraryServer(const KDXString& fileName) {
  if (gLibraryServer) return;
  gLibraryServer = new KDXParameterLibraryServer;
  Str255 name = {};
  const char* text = fileName.GetStorage() ? fileName.GetStorage() : "";
  // An FSSpec name holds at most 63 characters, preceded by a length byte.
  const size_t n = std::min<size_t>(std::strlen(text), 63);
  name[0] = UInt8(n);
  std::memcpy(name + 1, text, n);
  const FSSpec& folder = gApplication ? gApplication->GetGlobalPrefsDirectory() : FSSpec{};
  // For a missing file FSMakeFSSpec still fills in the spec, which lets the first flush create the
  // file.
  if (gApplication) FSMakeFSSpec(folder.vRefNum, gApplication->GetGlobalPrefsDirID(), name, &gLibServerFile);
  SInt16 ref = 0;
  if (!gApplication || FSpOpenDF(&gLibServerFile, fsRdWrPerm, &ref) != noErr) return;
  KDXMacintoshFile file(ref);
  if (!gLibraryServer->Read(file) && file.QueryLastError() == kLibraryFileTooBigErr) {
    // Unread is not wrong: a file this run could not read stays as it is.
    gLeaveLibraryFileAlone = true;
    // The name is a Pascal string without a terminating zero, hence the explicit length.
    dprintf_level(0, "The settings library \"%.*s\" is larger than 16 MiB; this run starts without it and leaves it as it is\n",
                  int(gLibServerFile.name[0]), reinterpret_cast<const char*>(gLibServerFile.name + 1));
  }
  FSClose(ref);
}

OSErr FlushLibraryServer() {
  if (!gLibraryServer || gLibServerFile.name[0] == 0) return noErr;
  if (gLeaveLibraryFileAlone) return kLibraryFileTooBigErr;
  const std::vector<UInt8> bytes = gLibraryServer->Write();
  FSSpec probe = gLibServerFile;
  SInt16 ref = 0;
  // Opening the real file first shows whether it can be written, and creates it when missing,
  // because the exchange below needs both files to exist.
  OSErr err = FSpOpenDF(&probe, fsRdWrPerm, &ref);
  if (err == fnfErr) {
    err = FSpCreate(&gLibServerFile, Creator(), 'LIBs', smSystemScript);
    if (err == noErr) err = FSpOpenDF(&gLibServerFile, fsRdWrPerm, &ref);
    if (err != noErr) {
      KDXSecondaryAssertText(err == noErr, "err == noErr", "Getting Lib file");  // reported; the program goes on
      return err;
    }
  } else if (err != noErr) {
    return err;
  }
  FSClose(ref);

  // The new contents go to a temporary file beside the old one, which is
  // replaced only once they are written: no stale tail, nothing lost.
  FSSpec temp = gLibServerFile;
  // Leaves room for the four-character suffix: 59 + 4 = 63. A name of 8 characters gets the suffix
  // at bytes 9 to 12 and a length of 12.
  if (temp.name[0] > 59) temp.name[0] = 59;
  std::memcpy(temp.name + 1 + temp.name[0], ".tmp", 4);
  temp.name[0] = UInt8(temp.name[0] + 4);
  // Removes a temporary file that an interrupted flush may have left, which would make FSpCreate
  // fail.
  FSpDelete(&temp);
  err = FSpCreate(&temp, Creator(), 'LIBs', smSystemScript);
  if (err == noErr) err = FSpOpenDF(&temp, fsRdWrPerm, &ref);
  if (err != noErr) {
    FSpDelete(&temp);
    return err;
  }
  SInt32 count = SInt32(bytes.size());
  err = FSWrite(ref, &count, bytes.data());
  if (err == noErr && count != SInt32(bytes.size())) err = dskFulErr;
  // The new bytes are flushed before the exchange, so the old contents are not given up for data
  // still in buffers.
  if (err == noErr) err = FSFlushFork(ref);
  FSClose(ref);
  if (err == noErr) err = FSpExchangeFiles(&temp, &gLibServerFile);
  // After a successful exchange the temporary file holds the old contents; after a failure it
  // holds the unused new ones. Either way it goes.
  FSpDelete(&temp);
  return err;
}

void DestroyLibraryServer() {
  if (!gLibraryServer) return;
  // Must precede the delete, since the flush writes from the global server.
  FlushLibraryServer();
  delete gLibraryServer;
  gLibraryServer = nullptr;
  gLeaveLibraryFileAlone = false;
}
