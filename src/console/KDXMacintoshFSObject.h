// A file-system reference to a file or a folder as the preset library keeps
// it: the File Manager's FSSpec (volume, parent folder, name) and whether
// it names anything. A folder is kept in its canonical form {volume, its
// own folder id, empty name}, in which the "InThisDirectory" operations
// work. Not an open file: the opening calls hand back a reference number
// the caller closes (FSClose). Main thread.
#pragma once

#include "framework/KDXString.h"
#include "platform/carbon/Files.h"

class KDXMacintoshFSObject {
 public:
  // Names nothing.
  KDXMacintoshFSObject() = default;
  // The FSSpec as it is; valid when its folder exists (the item itself may
  // not exist yet).
  explicit KDXMacintoshFSObject(const FSSpec& spec);

  bool IsValid() const { return fValid; }
  const FSSpec& QuerySpec() const { return fSpec; }
  // A folder in canonical form: its volume and own id (0 otherwise).
  SInt16 QueryVolume() const { return fSpec.vRefNum; }
  SInt32 QueryFolderID() const { return fValid && fSpec.name[0] == 0 ? fSpec.parID : 0; }

  // An open data fork (refNum -1 when error is not noErr).
  struct Fork {
    SInt16 refNum;
    OSErr error;
  };
  Fork OpenDFReadOnly() const;
  Fork OpenDF() const;
  // The item's own name: the FSSpec's, or for a canonical folder the
  // catalog's name of it; empty when it names nothing.
  void GetLeafName(KDXString& name) const;

  // In this folder (canonical form): opens the named file for writing and,
  // when that fails and create is set, makes it (CreateInThisDirectory).
  Fork OpenInThisDirectory(const KDXString& name, bool create, OSType creator, OSType type) const;
  // Makes the named file with the Finder type and creator and opens its
  // data fork for writing: dupFNErr when it exists, bdNamErr for a name
  // that is empty or names no item directly in this folder.
  Fork CreateInThisDirectory(const KDXString& name, OSType creator, OSType type) const;

 private:
  // The FSSpec of name in this folder: noErr or fnfErr (not there yet).
  OSErr SpecInThisDirectory(const KDXString& name, FSSpec& spec) const;

  FSSpec fSpec{};
  bool fValid = false;
};
