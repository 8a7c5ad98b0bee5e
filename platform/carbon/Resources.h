// Resource Manager stand-in. Resources are text files of our own format
// (resources/README.md): the application's resource file is every
// "*.rsrc.txt" file of the bundle's resources folder, opened before the first
// call; other files are opened by path with vxo::OpenResourceFile. Loaded
// resources belong to the Resource Manager: ReleaseResource frees one,
// DetachResource hands it to the caller (who disposes of it). A resource's
// data is big-endian as written; an installed Core Endian flipper of its
// type ('rsrc' domain) swaps it as it loads. Main thread only.
// Results (ResError): noErr, resNotFound, resFNotFound, mapReadErr, memFullErr.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "platform/core/CoreTypes.h"

typedef StringPtr* StringHandle;

enum : OSErr {
  mapReadErr = -199,  // a resource file that is malformed
};

Handle GetResource(ResType type, ResID id);
// Searches only the current resource file.
Handle Get1Resource(ResType type, ResID id);
void ReleaseResource(Handle resource);
void DetachResource(Handle resource);
void GetResInfo(Handle resource, ResID* id, ResType* type, Str255 name);
// The data size of a loaded resource as the file holds it.
Size GetResourceSizeOnDisk(Handle resource);
// The 'STR ' resource (a length byte, then the text).
StringHandle GetString(ResID id);
// String index (from 1) of the 'STR#' resource (a big-endian u16 count,
// then counted strings); the empty string when either is missing.
void GetIndString(Str255 theString, ResID strListID, SInt16 index);
OSErr ResError();
SInt16 CurResFile();
void UseResFile(SInt16 refNum);
// Frees the file's loaded resources (not detached ones). The application's file stays open.
void CloseResFile(SInt16 refNum);

namespace vxo {

// One resource as read from resource text.
struct ResourceRecord {
  ResType type = 0;
  ResID id = 0;
  std::string name;
  std::vector<UInt8> data;
  int line = 0;  // where its "resource" line stands
};

// Longest resource file, longest line.
constexpr size_t kMaxResourceFileBytes = size_t(16) << 20;
constexpr size_t kMaxResourceLineBytes = size_t(64) << 10;

// Parses resource text of length bytes. A malformed text gives false and
// error "sourceName:line: what"; records then holds nothing.
bool ParseResourceText(const char* text, size_t length, const char* sourceName,
                       std::vector<ResourceRecord>& records, std::string& error);

// Opens a resource file by path, puts it on top of the chain and makes it
// current; returns its reference number, or -1 (ResError tells why; a
// malformed file is logged with its line number).
SInt16 OpenResourceFile(const char* path);

// The main bundle's resources folder ($VXO_RESOURCES, or else
// <folder of the program>/../VXOConsole.app/Contents/Resources), as it
// was at the first call.
const std::string& ApplicationResourcesFolder();

// Lets a layer above report a Resource Manager result again.
void SetResError(OSErr err);

}  // namespace vxo
