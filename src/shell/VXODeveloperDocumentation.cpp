/*
 * Walks the environment's plug-in types, writes a see-also line for each into a list file and
 * passes each type to a page writer. Only the presence of the preference counts; its value is not
 * used. The folder, its subfolder and the list file must all pass before the first type is asked
 * for, so a refusal leaves no pages. The two writer pointers are shared state and must be
 * installed before the run to take part in it.
 */
#include "shell/VXODeveloperDocumentation.h"

#include <unistd.h>

#include <cstdio>

#include "framework/KDXUserFolder.h"
#include "hosting/VXOPlugInEnvironment.h"
#include "hosting/VXOPlugInResources.h"
#include "hosting/VXOPlugInType.h"
#include "platform/core/SystemLog.h"

namespace {

VXODumpDocumentationProc gPageWriter = nullptr;
VXODumpDocumentationIndexProc gIndexWriter = nullptr;

constexpr const char* kWhat = "Developer documentation";

// The highest byte comes first: 0x41424344 gives "ABCD". The fifth byte holds the closing zero.
void FourChars(OSType signature, char out[5]) {
  for (int i = 0; i < 4; ++i) out[i] = char((signature >> (24 - 8 * i)) & 0xFF);
  out[4] = '\0';
}

}  // namespace

void VXOSetDocumentationWriters(VXODumpDocumentationProc page, VXODumpDocumentationIndexProc index) {
  gPageWriter = page;
  gIndexWriter = index;
}

std::string VXODeveloperDocumentationFolder() { return KDXUserFolderPath(); }

VXODocumentationResult VXOWriteDeveloperDocumentation(VXOPlugInEnvironment* environment) {
  char source[512];
  if (VXOQueryDoxSourcePreference(source, sizeof source) == kVXOPreferenceAbsent) return kVXODocumentationNotAsked;

  const std::string folder = VXODeveloperDocumentationFolder();
  int dir = KDXOpenUserFolder(folder, kWhat);
  bool ok = dir >= 0 && KDXCheckUserSubfolder(dir, "DOX", folder + "/DOX", kWhat);
  int listFd = ok ? KDXOpenUserFileAt(dir, "seealsolist", false, folder + "/seealsolist", kWhat) : -1;
  // The list has a descriptor of its own, so the folder's can be closed here whether or not the
  // list was opened.
  if (dir >= 0) close(dir);
  if (listFd < 0) return kVXODocumentationRefused;
  FILE* list = fdopen(listFd, "w");
  if (list == nullptr) {
    // fdopen takes over the descriptor only when it succeeds; after a failure it must still be
    // closed here.
    close(listFd);
    SystemLogWrite(LOG_ERR, "Developer documentation not written: seealsolist could not be opened");
    return kVXODocumentationRefused;
  }

  // A null environment gives an empty list, and the index writer still runs.
  for (int32_t i = 0; environment != nullptr; ++i) {
    VXOPlugInType* type = environment->QueryNthPlugInType(i);
    if (type == nullptr) break;
    char manufacturer[5], signature[5], name[128];
    FourChars(type->QueryManufacturerSignature(), manufacturer);
    FourChars(type->QueryPlugInTypeSignature(), signature);
    // Emptied before the call and terminated after it, so the print below stays inside the buffer
    // whatever the call leaves there.
    name[0] = '\0';
    type->QueryPlugInCompleteName(name, sizeof name);
    name[sizeof name - 1] = '\0';
    std::fprintf(list, "@SeeAlso(%.4s,%.4s) /* %s */\n", manufacturer, signature, name);
    if (gPageWriter != nullptr) gPageWriter(type, folder.c_str());
  }
  std::fclose(list);
  if (gIndexWriter != nullptr) gIndexWriter(folder.c_str());
  return kVXODocumentationWritten;
}
