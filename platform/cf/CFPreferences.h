// Core Foundation stand-in, user defaults: the application's own values,
// read from the XML property list "UserDefaults.plist" (a dictionary) in
// $XDG_CONFIG_HOME/VXOConsole (default ~/.config/VXOConsole). Read only:
// the console keeps its own settings in its preferences file; these are
// the switches a user or developer sets by hand. Each call reads the file
// as it is now. Any thread.
#pragma once

#include <string>

#include "platform/cf/CFString.h"

typedef CFTypeRef CFPropertyListRef;

// The domain of the running application.
#define kCFPreferencesCurrentApplication (::vxo::cf::CurrentApplicationDomain())

// The value of key in the application's user defaults (the caller releases
// it), or null when there is none, the file is missing, unreadable, larger
// than 1 MiB or not a dictionary, or the domain is not the application's.
CFPropertyListRef CFPreferencesCopyAppValue(CFStringRef key, CFStringRef applicationID);

namespace vxo::cf {
CFStringRef CurrentApplicationDomain();
// The user-defaults file as the environment names it now; "" when neither
// $XDG_CONFIG_HOME (absolute) nor $HOME (absolute) is set.
std::string UserDefaultsPath();
}  // namespace vxo::cf
