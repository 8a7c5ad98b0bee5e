/*
 * Opens and creates files through the File Manager from a stored FSSpec. The two plain opening
 * calls test the validity flag set at construction; the calls that take a name first turn it into
 * an FSSpec inside this folder, and the error of that step decides between opening, creating and
 * giving up. A failed opening yields refNum -1 beside its error.
 */
#include "console/KDXMacintoshFSObject.h"

#include <cstring>
#include <string>


namespace {

KDXMacintoshFSObject::Fork Opened(const FSSpec& spec, SInt8 permission) {
  SInt16 ref = -1;
  const OSErr err = FSpOpenDF(&spec, permission, &ref);
  return {err == noErr ? ref : SInt16(-1), err};
}

}  // namespace

// The path is thrown away; only whether one could be built matters, and that becomes fValid.
KDXMacintoshFSObject::KDXMacintoshFSObject(const FSSpec& spec) : fSpec(spec) {
  std::string path;
  fValid = vxo::carbon::PathOfFSSpec(spec, path);
}

KDXMacintoshFSObject::Fork KDXMacintoshFSObject::OpenDFReadOnly() const {
  if (!fValid) return {-1, fnfErr};
  return Opened(fSpec, fsRdPerm);
}

KDXMacintoshFSObject::Fork KDXMacintoshFSObject::OpenDF() const {
  if (!fValid) return {-1, fnfErr};
  return Opened(fSpec, fsRdWrPerm);
}

void KDXMacintoshFSObject::GetLeafName(KDXString& name) const {
  name = "";
  if (!fValid) return;
  if (fSpec.name[0] != 0) {
    name = std::string(reinterpret_cast<const char*>(fSpec.name + 1), fSpec.name[0]).c_str();
    return;
  }
  Str255 pascal{};
  CInfoPBRec pb{};
  pb.hFileInfo.ioNamePtr = pascal;
  pb.hFileInfo.ioVRefNum = fSpec.vRefNum;
  pb.hFileInfo.ioDirID = fSpec.parID;
  // An index of -1 makes the catalog call look up the folder whose id is in ioDirID and put its
  // name into pascal, rather than search for a name given there.
  pb.hFileInfo.ioFDirIndex = -1;
  if (PBGetCatInfoSync(&pb) == noErr)
    name = std::string(reinterpret_cast<const char*>(pascal + 1), pascal[0]).c_str();
}

OSErr KDXMacintoshFSObject::SpecInThisDirectory(const KDXString& name, FSSpec& spec) const {
  const std::string text = name.GetStorage() != nullptr ? name.GetStorage() : "";
  // The id is 0 both for an invalid object and for one that still carries a name, so either is
  // refused before the name is looked at.
  if (QueryFolderID() == 0) return dirNFErr;
  // One item in this folder: the File Manager refuses '/', "." and "..";
  // the empty name would be the folder itself.
  if (text.empty()) return bdNamErr;
  Str255 pascal;
  pascal[0] = UInt8(text.size());
  std::memcpy(pascal + 1, text.data(), text.size());
  return FSMakeFSSpec(fSpec.vRefNum, fSpec.parID, pascal, &spec);
}

// With create set, an existing file that cannot be opened comes back as dupFNErr rather than the
// opening's own error, because CreateInThisDirectory finds it in place.
KDXMacintoshFSObject::Fork KDXMacintoshFSObject::OpenInThisDirectory(const KDXString& name, bool create,
                                                                     OSType creator, OSType type) const {
  FSSpec spec;
  const OSErr err = SpecInThisDirectory(name, spec);
  if (err == noErr) {
    const Fork opened = Opened(spec, fsRdWrPerm);
    if (opened.error == noErr || !create) return opened;
  } else if (err != fnfErr || !create) {
    return {-1, err};
  }
  return CreateInThisDirectory(name, creator, type);
}

KDXMacintoshFSObject::Fork KDXMacintoshFSObject::CreateInThisDirectory(const KDXString& name, OSType creator,
                                                                       OSType type) const {
  FSSpec spec;
  OSErr err = SpecInThisDirectory(name, spec);
  if (err == noErr) return {-1, dupFNErr};
  // fnfErr is the answer wanted here: the name is free and spec is filled in for FSpCreate.
  if (err != fnfErr) return {-1, err};
  if ((err = FSpCreate(&spec, creator, type, smSystemScript)) != noErr) return {-1, err};
  return Opened(spec, fsRdWrPerm);
}
