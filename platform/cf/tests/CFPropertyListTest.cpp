/*
 * Checks the property list reader and writer: XML text becomes CF objects, bad input gives null
 * with a message, and a dictionary survives writing and reading in both the binary and the XML
 * format. The XML tests mostly go through Parse, which wraps the text in a CFData and turns the CF
 * error string into a std::string. Lists, data and error strings handed back by the create calls
 * belong to the test, which releases them; values taken out of a dictionary or array are borrowed
 * and live only as long as their container.
 */
#include "platform/cf/CFPropertyList.h"

#include <gtest/gtest.h>

#include <string>

#include "platform/cf/CFArray.h"
#include "platform/cf/CFDictionary.h"
#include "platform/cf/CFNumber.h"

namespace {

CFDataRef DataOf(const std::string& s) {
  return CFDataCreate(nullptr, reinterpret_cast<const UInt8*>(s.data()), CFIndex(s.size()));
}

CFTypeRef Parse(const std::string& text, std::string* error = nullptr) {
  CFDataRef data = DataOf(text);
  CFStringRef message = nullptr;
  CFTypeRef list = CFPropertyListCreateFromXMLData(nullptr, data, kCFPropertyListImmutable, &message);
  CFRelease(data);
  // The caller's string is overwritten even when there is no message, so in a loop the text of an
  // earlier failure cannot satisfy a later check.
  if (error != nullptr) *error = message != nullptr ? vxo::cf::UTF8Of(message) : "";
  if (message != nullptr) CFRelease(message);
  return list;
}

const char kHeader[] =
    "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
    "<!DOCTYPE plist PUBLIC \"-//Apple//DTD PLIST 1.0//EN\" \"http://www.apple.com/DTDs/PropertyList-1.0.dtd\">\n"
    "<plist version=\"1.0\">\n";

TEST(CFPropertyList, XMLBecomesCFObjects) {
  // The data element holds base64: the four characters AAEC decode to three bytes, which is the
  // length expected below.
  CFTypeRef list = Parse(std::string(kHeader).append(
      "<dict><key>states</key><array><string>up</string><string>down</string></array>"
      "<key>hotspot</key><array><integer>-5</integer><real>7.5</real></array>"
      "<key>on</key><true/><key>bytes</key><data>AAEC</data></dict></plist>\n"));
  ASSERT_NE(list, nullptr);
  ASSERT_EQ(CFGetTypeID(list), CFDictionaryGetTypeID());
  auto dict = static_cast<CFDictionaryRef>(list);
  auto states = static_cast<CFArrayRef>(CFDictionaryGetValue(dict, CFSTR("states")));
  ASSERT_EQ(CFArrayGetCount(states), 2);
  EXPECT_EQ(vxo::cf::UTF8Of(static_cast<CFStringRef>(CFArrayGetValueAtIndex(states, 1))), "down");
  auto hotspot = static_cast<CFArrayRef>(CFDictionaryGetValue(dict, CFSTR("hotspot")));
  SInt32 h = 0;
  double v = 0;
  CFNumberGetValue(static_cast<CFNumberRef>(CFArrayGetValueAtIndex(hotspot, 0)), kCFNumberSInt32Type, &h);
  CFNumberGetValue(static_cast<CFNumberRef>(CFArrayGetValueAtIndex(hotspot, 1)), kCFNumberFloat64Type, &v);
  EXPECT_EQ(h, -5);
  EXPECT_EQ(v, 7.5);
  // This compares pointers, so the reader has to hand out the shared kCFBooleanTrue object and not
  // an equal one of its own.
  EXPECT_EQ(CFDictionaryGetValue(dict, CFSTR("on")), kCFBooleanTrue);
  EXPECT_EQ(CFDataGetLength(static_cast<CFDataRef>(CFDictionaryGetValue(dict, CFSTR("bytes")))), 3);
  CFRelease(list);
}

TEST(CFPropertyList, MalformedAndUnsupportedListsAreErrors) {
  std::string error;
  // The inputs are an unclosed dictionary, text that is no XML, a date element, and a string with
  // a NUL inside. The count 28 is the full length of that last literal (8 + 3 + 9 + 8); without it
  // append would stop at the NUL and the case would only test a truncated list.
  for (const std::string& text : {std::string("<plist><dict><key>a</key>"), std::string("not a list at all"),
                                  std::string(kHeader).append("<dict><key>d</key><date>2020-01-01T00:00:00Z</date></dict></plist>"),
                                  std::string(kHeader).append("<string>a\0b</string></plist>", 28)}) {
    EXPECT_EQ(Parse(text, &error), nullptr) << text;
    EXPECT_NE(error.find("Property list: "), std::string::npos);
  }
  CFStringRef message = nullptr;
  // Null data is an error like any other: no list comes back, but a message does.
  EXPECT_EQ(CFPropertyListCreateFromXMLData(nullptr, nullptr, 0, &message), nullptr);
  ASSERT_NE(message, nullptr);
  CFRelease(message);
}

}  // namespace

// What is written in either form reads back as the same objects, and the
// reader says which form it met; a binary list cut short is an error.
TEST(CFPropertyList, BothFormsRoundTrip) {
  CFMutableDictionaryRef dict =
      CFDictionaryCreateMutable(nullptr, 0, &kCFTypeDictionaryKeyCallBacks, &kCFTypeDictionaryValueCallBacks);
  const SInt32 inputs = 2;
  CFNumberRef n = CFNumberCreate(nullptr, kCFNumberSInt32Type, &inputs);
  const UInt8 raw[16] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 255};
  CFDataRef d = CFDataCreate(nullptr, raw, 16);
  // The dictionary's callbacks retain what is stored, so the test still owns its own references to
  // n and d and releases them at the end.
  CFDictionarySetValue(dict, CFSTR("name"), CFSTR("Wide Delay"));
  CFDictionarySetValue(dict, CFSTR("inputs"), n);
  CFDictionarySetValue(dict, CFSTR("uuid"), d);
  struct Case {
    CFPropertyListFormat format;
    const char* prefix;
  } cases[] = {{kCFPropertyListBinaryFormat_v1_0, "bplist00"}, {kCFPropertyListXMLFormat_v1_0, "<?xml"}};
  for (const Case& c : cases) {
    CFStringRef error = nullptr;
    CFDataRef bytes = CFPropertyListCreateData(nullptr, dict, c.format, 0, &error);
    ASSERT_NE(bytes, nullptr);
    // Built with an explicit length because the binary form can contain NUL bytes.
    const std::string text(reinterpret_cast<const char*>(CFDataGetBytePtr(bytes)), size_t(CFDataGetLength(bytes)));
    // Searching backwards from position 0 can match only at the very start, so this is a prefix
    // test.
    EXPECT_EQ(text.rfind(c.prefix, 0), 0u) << c.format;
    // Zero is neither of the two formats, so a match below shows that the reader filled it in.
    CFPropertyListFormat seen = 0;
    CFTypeRef back = CFPropertyListCreateWithData(nullptr, bytes, kCFPropertyListImmutable, &seen, &error);
    ASSERT_NE(back, nullptr);
    EXPECT_EQ(seen, c.format);
    auto b = static_cast<CFDictionaryRef>(back);
    EXPECT_EQ(vxo::cf::UTF8Of(static_cast<CFStringRef>(CFDictionaryGetValue(b, CFSTR("name")))), "Wide Delay");
    SInt32 v = 0;
    CFNumberGetValue(static_cast<CFNumberRef>(CFDictionaryGetValue(b, CFSTR("inputs"))), kCFNumberSInt32Type, &v);
    EXPECT_EQ(v, 2);
    auto u = static_cast<CFDataRef>(CFDictionaryGetValue(b, CFSTR("uuid")));
    ASSERT_EQ(CFDataGetLength(u), 16);
    EXPECT_EQ(CFDataGetBytePtr(u)[15], 255);
    CFRelease(back);
    if (c.format == kCFPropertyListBinaryFormat_v1_0) {
      // A binary list ends in a 32-byte trailer that locates its offset table. Cutting 12 bytes
      // leaves the bplist00 prefix intact but the trailer incomplete, so the format is still
      // recognized and the failure has to come from the later checks.
      CFDataRef cut = CFDataCreate(nullptr, CFDataGetBytePtr(bytes), CFDataGetLength(bytes) - 12);
      EXPECT_EQ(CFPropertyListCreateWithData(nullptr, cut, 0, nullptr, &error), nullptr);
      ASSERT_NE(error, nullptr);
      CFRelease(error);
      CFRelease(cut);
    }
    CFRelease(bytes);
  }
  // A list holding what no list holds is refused, not written half.
  CFDictionarySetValue(dict, CFSTR("self"), CFSTR("x"));
  CFStringRef error = nullptr;
  EXPECT_EQ(CFPropertyListCreateData(nullptr, dict, 300, 0, &error), nullptr);
  if (error != nullptr) CFRelease(error);
  CFRelease(d);
  CFRelease(n);
  CFRelease(dict);
}
