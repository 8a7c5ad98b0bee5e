// Core Foundation bundles, the main bundle only: its resources folder (the
// application bundle's Contents/Resources, or $VXO_RESOURCES), resource
// URLs by name, type and subfolder, and localized strings from its strings
// tables ("<table>.strings": lines of "key" = "value"; with /* */ and //
// comments). Any thread.
#pragma once

#include <map>
#include <string>

#include "platform/cf/CFString.h"
#include "platform/cf/CFURL.h"

typedef struct VXOCFBundle* CFBundleRef;

// The one main bundle; never null, never released.
CFBundleRef CFBundleGetMainBundle();
// A file: URL of "<resources>/[<subDir>/]<name>[.<type>]" when that file
// or folder exists, else null. A name or subfolder that would leave the resources
// folder ("..", an absolute path) finds nothing.
CFURLRef CFBundleCopyResourceURL(CFBundleRef bundle, CFStringRef resourceName, CFStringRef resourceType,
                                 CFStringRef subDirName);
CFURLRef CFBundleCopyResourcesDirectoryURL(CFBundleRef bundle);
// The table's entry for key (table null: "Localizable"); when there is
// none, value, or key when value is null or empty. A new string.
CFStringRef CFBundleCopyLocalizedString(CFBundleRef bundle, CFStringRef key, CFStringRef value, CFStringRef tableName);

#define CFCopyLocalizedStringFromTable(key, table, comment) \
  CFBundleCopyLocalizedString(CFBundleGetMainBundle(), (key), (key), (table))

namespace vxo::cf {
// Parses strings-table text; false (and "line N: reason") when malformed.
bool ParseStringsTable(const char* text, size_t length, std::map<std::string, std::string>& out, std::string& error);
// The main bundle's resources folder, from $VXO_RESOURCES as it is now.
std::string MainBundleResourcesFolder();
// The rule behind it: environmentValue when set and not empty, else
// <folder of programPath>/../VXOConsole.app/Contents/Resources.
std::string FindResourcesFolder(const char* environmentValue, const std::string& programPath);
// Forgets the tables read so far (tests that rewrite them).
void ForgetStringsTables();
}  // namespace vxo::cf
