#include "framework/KDXFolders.h"

#include <cstring>
#include <string>

namespace {

// Deeper than any folder a user keeps presets in: a deeper one is not
// emptied (the call answers fBsyErr) rather than walked without end.
constexpr int kMaxDepth = 64;

void ToPascal(const std::string& text, Str255 out) {
  const size_t n = text.size() < 255 ? text.size() : 255;
  out[0] = UInt8(n);
  std::memcpy(out + 1, text.data(), n);
}

// The n-th item (from 1) of the folder: noErr with its name and kind,
// fnfErr past the last one.
OSErr NthItem(SInt16 vRefNum, SInt32 dirID, SInt16 n, std::string& name, bool& isFolder, SInt32& folderID) {
  Str255 pascal{};
  CInfoPBRec pb{};
  pb.hFileInfo.ioNamePtr = pascal;
  pb.hFileInfo.ioVRefNum = vRefNum;
  pb.hFileInfo.ioDirID = dirID;
  pb.hFileInfo.ioFDirIndex = n;
  const OSErr err = PBGetCatInfoSync(&pb);
  if (err != noErr) return err;
  name.assign(reinterpret_cast<const char*>(pascal + 1), pascal[0]);
  isFolder = (pb.hFileInfo.ioFlAttrib & kioFlAttribDirMask) != 0;
  folderID = isFolder ? pb.dirInfo.ioDrDirID : 0;
  return noErr;
}

OSErr DeleteItem(SInt16 vRefNum, SInt32 dirID, const std::string& name, int depth) {
  if (name.empty()) return bdNamErr;  // the folder itself is no item inside it
  Str255 pascal;
  ToPascal(name, pascal);
  FSSpec spec;
  OSErr err = FSMakeFSSpec(vRefNum, dirID, pascal, &spec);
  if (err != noErr) return err;
  // A file, a link or an empty folder goes at once; only a real folder
  // with contents is refused, and only then is it entered.
  err = FSpDelete(&spec);
  if (err != fBsyErr && err != dupFNErr) return err;
  if (depth >= kMaxDepth) return fBsyErr;
  CInfoPBRec pb{};
  pb.hFileInfo.ioNamePtr = pascal;
  pb.hFileInfo.ioVRefNum = vRefNum;
  pb.hFileInfo.ioDirID = dirID;
  if ((err = PBGetCatInfoSync(&pb)) != noErr) return err;
  if ((pb.hFileInfo.ioFlAttrib & kioFlAttribDirMask) == 0) return fBsyErr;
  const SInt32 inside = pb.dirInfo.ioDrDirID;
  // Each pass deletes the first item, so the next one becomes the first.
  for (;;) {
    std::string child;
    bool folder = false;
    SInt32 id = 0;
    err = NthItem(vRefNum, inside, 1, child, folder, id);
    if (err == fnfErr) break;
    if (err != noErr) return err;
    if ((err = DeleteItem(vRefNum, inside, child, depth + 1)) != noErr) return err;
  }
  return FSpDelete(&spec);
}

}  // namespace

OSErr KDXVisitFolder(SInt16 vRefNum, SInt32 dirID, KDXFolderVisitor visit, void* reference) {
  for (SInt16 n = 1; n < 0x7FFF; ++n) {
    std::string name;
    KDXFolderItem item{};
    const OSErr err = NthItem(vRefNum, dirID, n, name, item.isFolder, item.folderID);
    if (err == fnfErr) return noErr;
    if (err != noErr) return err;
    Str255 pascal;
    ToPascal(name, pascal);
    if (FSMakeFSSpec(vRefNum, dirID, pascal, &item.spec) != noErr) continue;  // a name no FSSpec holds
    if (!visit(item, reference)) return noErr;
  }
  return noErr;
}

OSErr KDXListSubFolders(SInt16 vRefNum, SInt32 dirID, std::vector<KDXFolderItem>& folders) {
  folders.clear();
  return KDXVisitFolder(
      vRefNum, dirID,
      [](const KDXFolderItem& item, void* list) {
        if (item.isFolder) static_cast<std::vector<KDXFolderItem>*>(list)->push_back(item);
        return true;
      },
      &folders);
}

OSErr KDXDeleteFolderItem(SInt16 vRefNum, SInt32 dirID, const std::string& name) {
  if (name.find('/') != std::string::npos || name == "." || name == "..") return bdNamErr;
  return DeleteItem(vRefNum, dirID, name, 0);
}
