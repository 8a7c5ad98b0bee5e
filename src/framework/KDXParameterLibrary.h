// Parameter libraries: lists of named parameter blocks under a 32-bit
// library id, and the server that keeps any number of them in one settings
// library file in the application's preferences folder, rewritten whole
// after every change made through the server. A block is an opaque byte
// block whose first four bytes hold its total length (either byte order,
// see SFQuerySize). Main thread only.
#pragma once

#include <vector>

#include "framework/KDXString.h"
#include "platform/carbon/Files.h"
#include "platform/core/CoreTypes.h"

class KDXMacintoshFile;

// The largest settings library file that is read; a bigger one is left as
// it is (not read, not replaced), as the preferences file is.
constexpr SInt32 kKDXMaxLibraryFileSize = 16 * 1024 * 1024;

// The length of a block from its first four bytes: little-endian when that
// reads below 65536, otherwise the byte-swapped number (stored files use both).
UInt32 SFQuerySize(const void* block);

class KDXParameterLibrary {
 public:
  explicit KDXParameterLibrary(long id);
  // Reads one library record from bytes[at, size), moving at past it.
  // false when the record was damaged: the entries before the damage are
  // kept and the rest of the input must not be read.
  KDXParameterLibrary(const UInt8* bytes, size_t size, size_t& at, bool& intact);
  // Reads one library record at the file's position, which ends behind it.
  explicit KDXParameterLibrary(KDXMacintoshFile& file);
  ~KDXParameterLibrary();
  KDXParameterLibrary(const KDXParameterLibrary&) = delete;
  KDXParameterLibrary& operator=(const KDXParameterLibrary&) = delete;

  UInt32 QueryLibraryID() const { return fID; }
  SInt32 QueryNumberOfEntries() const { return fCount; }
  void QueryNthEntryName(SInt32 n, KDXString& name) const;  // empty when n is no entry
  void* QueryNthEntryBlock(SInt32 n) const;                 // still owned; null when n is no entry
  // Copies the name; takes the block (made with NewPtr).
  void AddEntry(const KDXString& name, void* block);
  void UpdateNthEntryName(SInt32 n, const KDXString& name);
  void UpdateNthEntryBlock(SInt32 n, void* block);
  void DeleteNthEntry(SInt32 n);

  // Appends the record's bytes.
  void Write(std::vector<UInt8>& out) const;
  // false when the record was damaged (see the constructor). A record that
  // does not begin with "plib" reads nothing: the library is empty with id
  // 0 and at is where it was.
  bool Read(const UInt8* bytes, size_t size, size_t& at);
  // The same at the file's position (at most kKDXMaxLibraryFileSize bytes
  // of it are looked at); the position ends behind what was read. Write
  // answers the file's error.
  bool Read(KDXMacintoshFile& file);
  OSErr Write(KDXMacintoshFile& file) const;

 private:
  void Clear();

  UInt32 fID;
  SInt32 fCount = 0;
  std::vector<void*> fBlocks;       // owned; null when an allocation failed
  std::vector<KDXString*> fNames;   // owned; null reads as empty
};

class KDXParameterLibraryServer {
 public:
  KDXParameterLibraryServer() = default;
  ~KDXParameterLibraryServer();
  KDXParameterLibraryServer(const KDXParameterLibraryServer&) = delete;
  KDXParameterLibraryServer& operator=(const KDXParameterLibraryServer&) = delete;

  KDXParameterLibrary* FindLibrary(UInt32 id) const;
  SInt32 QueryNumberOfLibraries() const { return SInt32(fLibraries.size()); }
  KDXParameterLibrary* QueryNthLibrary(SInt32 n) const;
  SInt32 QueryNumberOfEntries(UInt32 id) const;
  void QueryNthEntryName(UInt32 id, SInt32 n, KDXString& name) const;
  void* QueryNthEntryBlock(UInt32 id, SInt32 n) const;
  // Each change flushes the file.
  void AddEntry(UInt32 id, const KDXString& name, void* block);
  void UpdateNthEntryName(UInt32 id, SInt32 n, const KDXString& name);
  void UpdateNthEntryBlock(UInt32 id, SInt32 n, void* block);
  void DeleteNthEntry(UInt32 id, SInt32 n);

  // The whole file's bytes.
  std::vector<UInt8> Write() const;
  // Reads a settings library file: an input without "libs" reads as
  // empty; damage ends the read, keeping the libraries and entries before
  // it, and so does a record that is no library record (it stays in the
  // list as an empty library with id 0), whatever the count said.
  void Read(const UInt8* bytes, size_t size);
  // The same from the file's position; a file longer than
  // kKDXMaxLibraryFileSize is not read (false). Write answers the file's error.
  bool Read(KDXMacintoshFile& file);
  OSErr Write(KDXMacintoshFile& file) const;

 private:
  // The byte form's read; answers how many bytes it took.
  size_t Parse(const UInt8* bytes, size_t size);

  std::vector<KDXParameterLibrary*> fLibraries;  // owned
};

extern KDXParameterLibraryServer* gLibraryServer;
extern FSSpec gLibServerFile;

// Opens the server on fileName (at most 63 bytes) in the application's
// preferences folder; an unreadable file starts it empty. A file larger
// than kKDXMaxLibraryFileSize starts it empty too and is never replaced
// in this run.
void InitLibraryServer(const KDXString& fileName);
inline void InitLibraryServer(const char* fileName) { InitLibraryServer(KDXString(fileName)); }
// Writes the server to its file: a temporary file beside it replaces the
// old one once written, so a failed write loses nothing. Nothing without
// a server. noErr, or the file system's error (-1310 for a file left
// alone because it was too big to read).
OSErr FlushLibraryServer();
// Flushes, then deletes the server and its libraries.
void DestroyLibraryServer();
