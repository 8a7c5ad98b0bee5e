// Developer documentation written at start-up when the user defaults hold
// "DoxSource": the see-also list of every plug-in type, one page per type
// and an index, in a folder of the user's own: $XDG_RUNTIME_DIR/dsp_doc, or
// /tmp/dsp_doc-UID without a runtime folder. The folder (and its "DOX"
// subfolder) is made with mode 0700; one that is a link, not a folder or
// not the user's is refused and nothing is written. The pages come from
// the documentation generator, which installs its writers; until it does
// only the list is written. Main thread.
#pragma once

#include <string>

class VXOPlugInEnvironment;
class VXOPlugInType;

using VXODumpDocumentationProc = void (*)(VXOPlugInType* type, const char* folder);
using VXODumpDocumentationIndexProc = void (*)(const char* folder);
// Null restores the defaults (write nothing).
void VXOSetDocumentationWriters(VXODumpDocumentationProc page, VXODumpDocumentationIndexProc index);

// The folder the environment names now (an XDG_RUNTIME_DIR that is not
// absolute is ignored).
std::string VXODeveloperDocumentationFolder();

enum VXODocumentationResult {
  kVXODocumentationNotAsked = 0,  // no "DoxSource": nothing written
  kVXODocumentationWritten = 1,
  kVXODocumentationRefused = 2,  // the folder or the list could not be made safely (logged)
};
// Writes the documentation of every type of the environment, by index from
// 0 until it returns none.
VXODocumentationResult VXOWriteDeveloperDocumentation(VXOPlugInEnvironment* environment);
