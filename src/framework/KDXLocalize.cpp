/*
 * Looks up texts in the main bundle's strings tables, with keys built from a number or from the
 * text itself. The lookups return new references, which are released here or passed to the caller.
 */
#include "framework/KDXLocalize.h"

#include <string>

#include "platform/cf/CFBundle.h"

namespace {
CFStringRef Make(const std::string& s) { return CFStringCreateWithCString(nullptr, s.c_str(), kCFStringEncodingUTF8); }
}  // namespace

CFStringRef GetLocalizedCFString(long id) {
  CFStringRef key = Make(std::to_string(id));
  CFStringRef text = CFBundleCopyLocalizedString(CFBundleGetMainBundle(), key, key, CFSTR("ResourceStrings"));
  CFRelease(key);
  return text;
}

UInt16 GetLocalizedCFStringCmdKey(long id) {
  CFStringRef key = Make(std::to_string(id) + "_cmd");
  CFStringRef text = CFBundleCopyLocalizedString(CFBundleGetMainBundle(), key, key, CFSTR("ResourceStrings"));
  CFRelease(key);
  UInt16 first = 0;
  // Takes one UTF-16 unit; the length check keeps the range inside the text.
  if (text != nullptr && CFStringGetLength(text) > 0) CFStringGetCharacters(text, CFRangeMake(0, 1), &first);
  if (text) CFRelease(text);
  return first;
}

void KDXLocalizeString(KDXString& string) {
  if (string.GetStorage() == nullptr || string.GetLength() == 0) return;
  CFStringRef key = Make(string.GetStorage());
  if (key == nullptr) return;  // not UTF-8: no entry can match
  // An absent entry answers the sentinel, which no table holds.
  CFStringRef none = CFSTR("\x01");
  CFStringRef text = CFBundleCopyLocalizedString(CFBundleGetMainBundle(), key, none, CFSTR("UI"));
  // Comparing pointers is enough, because an absent entry returns the default object itself,
  // retained. The release below therefore balances both outcomes.
  if (text != none) string = text;
  CFRelease(text);
  CFRelease(key);
}
