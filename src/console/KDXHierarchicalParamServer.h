// A preset library: named parameter blocks ("presets") of one kind, on
// disk as one folder with a sub-folder per category and one "plib" file
// per preset, in memory as one KDXParameterLibrary per category. The
// folder is read once, at construction; every change is written through
// at once and made in memory only once it is on disk, so a failure leaves
// the library as it was and comes back as the File Manager's error.
//
// A "plib" file, all integers big-endian:
//   'plib', u16 version (00 01; any non-zero one is read), u32 library
//   magic, u32 block count (1; read as one whatever it says), the block
//   (its first four bytes its size S, header included, 12 <= S), u32 name
//   length L, the L bytes of the name (UTF-8) and a zero byte, 'bilp'.
// A preset's file is named after it where its name is one safe, unused
// file name, else after the nearest free one (KDXItemName.h); the name in
// the file is the preset's own. Files are written to a hidden temporary
// ('.' first, which a read passes over) that then takes the file's place,
// with Finder type 'PFIL' and the application's creator.
//
// Blocks held in a category are owned by the server; QueryNthEntryBlock
// hands out the stored block, valid until the next change. Category and
// entry indices outside the lists do nothing (0, null, the empty name,
// paramErr). Main thread only.
#pragma once

#include <string>
#include <vector>

#include "console/KDXConsolePresetBlocks.h"
#include "console/KDXMacintoshFSObject.h"
#include "framework/KDXString.h"

class KDXParameterLibrary;
class KDXHierarchicalParamServer;

// Told by a library of each change once it is made (on disk and in
// memory), so that whoever shows a selection of it can follow its preset:
// an entry deleted moves the later ones of its category down one, a
// category deleted the later categories; added entries and categories go
// last and move nothing. Gone: the library is being deleted.
class KDXPresetLibraryObserver {
 public:
  enum Change { kEntryAdded, kEntryBlockChanged, kEntryRenamed, kEntryDeleted, kCategoryAdded, kCategoryDeleted };
  virtual void PresetLibraryChanged(KDXHierarchicalParamServer* server, Change change, SInt32 category,
                                    SInt32 entry) = 0;
  virtual void PresetLibraryGone(KDXHierarchicalParamServer* server) = 0;

 protected:
  ~KDXPresetLibraryObserver() = default;
};

// The preset file's Finder type.
constexpr OSType kKDXPresetFileType = 'PFIL';

class KDXHierarchicalParamServer {
 public:
  // Reads the library in folder (any FSSpec naming the folder, resolved
  // to its canonical form); a folder that does not exist gives an empty
  // library whose changes fail.
  KDXHierarchicalParamServer(const FSSpec& folder, UInt32 magic);
  ~KDXHierarchicalParamServer();
  KDXHierarchicalParamServer(const KDXHierarchicalParamServer&) = delete;
  KDXHierarchicalParamServer& operator=(const KDXHierarchicalParamServer&) = delete;

  UInt32 QueryMagic() const { return fMagic; }
  // Observers are told in the order they came; each at most once.
  void AddObserver(KDXPresetLibraryObserver* observer);
  void RemoveObserver(KDXPresetLibraryObserver* observer);
  const KDXMacintoshFSObject& QueryLibraryFolder() const { return fLibraryFolder; }
  SInt32 QueryNumberOfCategories() const { return fCategoryCount; }
  // The category's name (the server's string; the empty one for a bad index).
  const KDXString& QueryNthCategoryName(SInt32 n) const;
  SInt32 QueryNumberOfCategoryEntries(SInt32 category) const;
  void QueryNthEntryName(SInt32 category, SInt32 n, KDXString& name) const;
  // The stored block and, in length, its size; null (length 0) for a bad
  // index or an entry whose block could not be kept.
  const UInt8* QueryNthEntryBlock(SInt32 category, SInt32 n, size_t* length = nullptr) const;
  // The name of the preset's file in its category folder ("" for a bad index).
  std::string QueryNthEntryFileName(SInt32 category, SInt32 n) const;

  // Changes, each written through. A block must hold its header and at
  // least the bytes its size field claims (paramErr otherwise); only those
  // bytes are kept. noErr, or the error that left the library unchanged.
  OSErr AddEntry(SInt32 category, const KDXString& name, const KDXParamBlock& block);
  OSErr UpdateNthEntryBlock(SInt32 category, SInt32 n, const KDXParamBlock& block);
  // Writes the file under the new name first, then deletes the old one.
  OSErr UpdateNthEntryName(SInt32 category, SInt32 n, const KDXString& name);
  // A file that is gone already counts as deleted.
  OSErr DeleteNthEntry(SInt32 category, SInt32 n);
  // Makes the category's folder: the name, else the name followed by " 0",
  // " 1", ... while taken. A name that is not one safe folder name as it
  // stands (KDXIsSafeItemName) is refused with bdNamErr. The new category
  // is the last.
  OSErr AddCategory(const KDXString& name);
  // Deletes the category's folder with everything in it (links as links)
  // and the category; later ones move down. When the folder cannot be
  // deleted whole, the category is read again from what is left.
  OSErr DeleteNthCategory(SInt32 n);

  // Replaces the categories with the folder's: its sub-folders (hidden ones
  // left out) in the catalog's order, each with the "plib" files directly
  // inside it in order; other items, hidden files and damaged files are
  // passed over. The magic stored in a file is not compared with ours.
  void Read(const KDXMacintoshFSObject& folder);

  // A "plib" file's bytes for a block of length bytes whose size field
  // (big-endian) it trusts: the caller's block holds that many.
  static std::vector<UInt8> WriteBlockAsPLib(UInt32 magic, const UInt8* block, const KDXString& name);
  // Reads a "plib" file's bytes: 1 with the magic, the block and the name;
  // 0 (the outputs untouched) when they are no "plib" file: the tag is
  // wrong, the version 0, or the block's size, the name length or the
  // name's zero byte lies past the end, or the size is below 12.
  static int ReadBlockFromPLib(const UInt8* bytes, size_t length, UInt32& magic, KDXParamBlock& block,
                               KDXString& name);
  // Reads the file (at most kKDXMaxLibraryFileSize bytes) as "plib": 1, or
  // 0 when it cannot be opened or read.
  static int LoadAbstractParameterFile(const KDXMacintoshFSObject& file, KDXString& name, KDXParamBlock& block);

  OSErr WriteNthEntryBlockFile(SInt32 category, SInt32 n);
  OSErr DeleteNthEntryBlockFile(SInt32 category, SInt32 n);

 private:
  bool IsCategory(SInt32 category) const { return category >= 0 && category < fCategoryCount; }
  bool IsEntry(SInt32 category, SInt32 n) const;
  // Appends an empty category over its folder.
  void AppendCategory(const KDXString& name, const KDXMacintoshFSObject& folder);
  void ReadCategory(SInt32 category);
  void Clear();
  void Tell(KDXPresetLibraryObserver::Change change, SInt32 category, SInt32 entry);

  std::vector<KDXParameterLibrary*> fLibraries;  // owned, one per category
  std::vector<KDXString*> fCategoryNames;        // owned
  SInt32 fCategoryCount = 0;
  std::vector<KDXMacintoshFSObject> fCategoryFolders;
  KDXMacintoshFSObject fLibraryFolder;
  UInt32 fMagic;
  // Each entry's file name, beside the library's entries.
  std::vector<std::vector<std::string>> fFileNames;
  std::vector<KDXPresetLibraryObserver*> fObservers;  // not owned
};
