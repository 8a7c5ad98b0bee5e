// Localised texts from the main bundle's strings tables: the menu texts of
// the "ResourceStrings" table by number, their command keys, and the
// replacement of an interface text by its entry in the "UI" table.
// Main thread only.
#pragma once

#include "framework/KDXString.h"
#include "platform/cf/CFString.h"

// The entry of the decimal text of id (the key is also the default); a new string.
CFStringRef GetLocalizedCFString(long id);
// The first character of the entry of "<id>_cmd" (the key is the default),
// 0 when the entry is empty.
UInt16 GetLocalizedCFStringCmdKey(long id);
// Replaces the string by its "UI" entry when there is one.
void KDXLocalizeString(KDXString& string);
