// Launch Services' applications: a per-user registry of application
// bundles by bundle identifier, the look-up of an application and its
// launch. The registry is the file "Applications" in
// $XDG_DATA_HOME/VXOConsole (default ~/.local/share/VXOConsole), one line
// per application: bundle identifier, bundle folder and executable,
// separated by tabs; an application fills its own line when it starts.
// Only a registered executable that is a regular file we may run counts;
// the Process Manager's walk (ProcessManager.h) knows applications by it.
// Any thread. Results: noErr, paramErr, kLSApplicationNotFoundErr,
// kLSLaunchFailedErr (the program could not be started).
#pragma once

#include <string>
#include <vector>

#include "platform/carbon/AppleEvents.h"
#include "platform/carbon/LaunchServices.h"
#include "platform/cf/CFArray.h"
#include "platform/cf/CFString.h"
#include "platform/cf/CFURL.h"

enum : OSStatus { kLSLaunchFailedErr = -10810 };
enum : OSType { kLSUnknownCreator = 0 };

typedef UInt32 LSLaunchFlags;
enum : LSLaunchFlags {
  kLSLaunchDefaults = 0x00000001,
  kLSLaunchAndPrint = 0x00000002,
  kLSLaunchDontAddToRecents = 0x00000100,
  kLSLaunchDontSwitch = 0x00000200,
  kLSLaunchAsync = 0x00010000,
  kLSLaunchNewInstance = 0x00080000,
};

struct FSRef;

struct LSLaunchURLSpec {
  CFURLRef appURL;
  CFArrayRef itemURLs;
  const AEDesc* passThruParams;
  LSLaunchFlags launchFlags;
  void* asyncRefCon;
};

// *outAppURL (a new reference) names the bundle folder of the application
// registered for inBundleID; creator and name are not kept and must be
// kLSUnknownCreator and null when the identifier is given.
OSStatus LSFindApplicationForInfo(OSType inCreator, CFStringRef inBundleID, CFStringRef inName, FSRef* outAppRef,
                                  CFURLRef* outAppURL);
// Starts the application's registered executable detached from the
// caller (its own session, not a child left to reap), in the caller's
// environment, with standard input from /dev/null, and returns at once.
// Documents and a pass-through event are not supported (paramErr).
// kLSLaunchDontSwitch starts it in the background: it is not made the
// front process.
OSStatus LSOpenFromURLSpec(const LSLaunchURLSpec* inLaunchSpec, CFURLRef* outLaunchedURL);

namespace vxo::launch {

struct Application {
  std::string bundleID;
  std::string bundle;
  std::string executable;
};

// The registry file's path; empty when no home or data folder is known.
std::string RegistryPath();
// Reads a registry's bytes; false for a malformed one (lines without three
// fields, empty fields, relative paths, a field with a control character).
bool ParseRegistry(const char* bytes, size_t size, std::vector<Application>* out);
// The registered applications (none when the file is missing or malformed).
std::vector<Application> RegisteredApplications();
// Adds or replaces the line of app.bundleID, writing the file whole or not
// at all. noErr, paramErr (a field the format cannot hold), ioErr.
OSStatus RegisterApplication(const Application& app);
// The registered application whose executable is path (after resolving
// links); false when none is.
bool ApplicationForExecutable(const std::string& path, Application* out);
// Registers this program: its bundle beside it (as the main bundle's
// resources are found) with the "CFBundleIdentifier" of the bundle's
// Contents/Info.plist, and this executable. noErr, or why not.
OSStatus RegisterMainBundle();
// How many launches were started (tests).
int LaunchCount();

}  // namespace vxo::launch
