// The seams of KDXFrameworkSeams.h. Each section goes when the object it
// stands for is built.
#include "framework/KDXFrameworkSeams.h"

#include "framework/KDXDebug.h"
#include "framework/KDXDeferredDialogs.h"
#include "framework/KDXFileChoosers.h"
#include "framework/KDXStandardDialogs.h"

namespace {

// ---- standard dialogs and alias records: their work fills these.
bool DefaultYesNoDialog(const char* text, const char* yes, const char* no) { return KDXAskYesNo(text, yes, no); }
// Posed after the handler replied when an Apple event asks for it.
void DefaultFileErrorDialog(OSErr err) {
  KDXPoseOrDefer("File error dialog", [err] { KDXFileErrorDialog dialog(err, 0, 1, 0); });
}
bool DefaultResolveAliasPreference(UInt32 key, UInt32 subKey, FSSpec* file) {
  return KDXResolveAliasPreference(key, subKey, file);
}

}  // namespace

KDXFrameworkSeamTable gKDXFrameworkSeams = {
    DefaultYesNoDialog,
    DefaultFileErrorDialog,
    DefaultResolveAliasPreference,
};
