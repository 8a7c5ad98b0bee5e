// Walks through folders on the File Manager's catalog: the items directly
// inside a folder in the catalog's order (by name, byte for byte), its
// sub-folders alone, and the deletion of a sub-folder with everything in
// it. A folder is named by its volume and folder id (a canonical folder
// FSSpec's vRefNum and parID). Items whose names an FSSpec cannot hold
// are passed over. Main thread.
#pragma once

#include <vector>

#include "platform/carbon/Files.h"

// What a visit is shown of one item: its FSSpec (its name in the folder),
// whether it is a folder, and for a folder its own id.
struct KDXFolderItem {
  FSSpec spec;
  bool isFolder;
  SInt32 folderID;  // 0 for a file
};

// Calls visit for every item directly inside the folder, in order, until
// it answers false. noErr; dirNFErr for a folder that does not exist.
typedef bool (*KDXFolderVisitor)(const KDXFolderItem& item, void* reference);
OSErr KDXVisitFolder(SInt16 vRefNum, SInt32 dirID, KDXFolderVisitor visit, void* reference);

// The sub-folders directly inside the folder, in order (its files left out).
OSErr KDXListSubFolders(SInt16 vRefNum, SInt32 dirID, std::vector<KDXFolderItem>& folders);

// Deletes the item name directly inside the folder (vRefNum, dirID) and,
// for a folder, everything inside it first. A symbolic link anywhere in it
// is deleted as a link: what it points to stays. A name holding '/' or
// being "." or ".." names nothing here (bdNamErr). noErr, or the first
// error met (fnfErr for no such item; what was deleted before it stays
// deleted).
OSErr KDXDeleteFolderItem(SInt16 vRefNum, SInt32 dirID, const std::string& name);
