// Core Foundation bundles, as far as the system uses them: the main bundle
// (the application's bundle folder) and its resources by name, extension
// and subdirectory. The resources folder is $VXO_RESOURCES, or else
// <folder of the program>/../VXOConsole.app/Contents/Resources, as for the
// Resource Manager. Any thread.
#pragma once

#include "platform/cf/CFString.h"
#include "platform/cf/CFURL.h"

typedef struct VXOCFBundle* CFBundleRef;

// The one main bundle; never released.
CFBundleRef CFBundleGetMainBundle();
// The URL of resources/[subDir/]name[.type] when that file exists, else
// null. A name or subdirectory that would leave the resources folder
// ("..", an absolute path) finds nothing.
CFURLRef CFBundleCopyResourceURL(CFBundleRef bundle, CFStringRef resourceName, CFStringRef resourceType,
                                 CFStringRef subDirName);
CFURLRef CFBundleCopyResourcesDirectoryURL(CFBundleRef bundle);

namespace vxo::cf {
// The resources folder the main bundle stands for.
const std::string& MainBundleResourcesFolder();
}  // namespace vxo::cf
