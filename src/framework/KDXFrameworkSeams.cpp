// The seams of KDXFrameworkSeams.h. Each section goes when the object it
// stands for is built.
#include "framework/KDXFrameworkSeams.h"

#include "framework/KDXDebug.h"

namespace {

// ---- standard dialogs and alias records: their work fills these.
bool DefaultYesNoDialog(const char*, const char*, const char*) { return true; }
void DefaultFileErrorDialog(OSErr err) { dprintf_level(1, "The file could not be read (error %d)\n", err); }
bool DefaultResolveAliasPreference(UInt32, UInt32, FSSpec*) { return false; }

}  // namespace

KDXFrameworkSeamTable gKDXFrameworkSeams = {
    DefaultYesNoDialog,
    DefaultFileErrorDialog,
    DefaultResolveAliasPreference,
};
