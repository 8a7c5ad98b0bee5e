#include "platform/cf/CFURL.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "platform/cf/CFBundle.h"

namespace {

CFURLRef Make(const char* text) {
  CFStringRef s = CFStringCreateWithCString(nullptr, text, kCFStringEncodingUTF8);
  CFURLRef u = CFURLCreateWithString(nullptr, s, nullptr);
  CFRelease(s);
  return u;
}

std::string Str(CFStringRef s) {
  std::string out = s ? vxo::cf::UTF8Of(s) : "<null>";
  return out;
}

}  // namespace

TEST(CFURL, TextsThatAreAndAreNotURLs) {
  struct {
    const char* text;
    bool ok;
    const char* scheme;
  } cases[] = {
      {"https://example.org/a?b=c#d", true, "https"}, {"file:///tmp/x%20y", true, "file"},
      {"relative/path", true, nullptr},                {"", false, nullptr},
      {"https://exa mple.org", false, nullptr},        {"https://x.org/\"q\"", false, nullptr},
      {"1http://x", false, nullptr},                   {"ht tp://x", false, nullptr},
      {"https://x.org/%zz", false, nullptr},           {"https://x.org/\n", false, nullptr},
  };
  for (const auto& c : cases) {
    CFURLRef u = Make(c.text);
    EXPECT_EQ(u != nullptr, c.ok) << c.text;
    if (u == nullptr) continue;
    EXPECT_EQ(Str(CFURLGetString(u)), c.text);
    CFStringRef scheme = CFURLCopyScheme(u);
    EXPECT_EQ(Str(scheme), c.scheme ? c.scheme : "<null>") << c.text;
    if (scheme) CFRelease(scheme);
    CFRelease(u);
  }
}

TEST(CFURL, FilePathsBothWays) {
  const char path[] = "/tmp/a b/%c.html";
  CFURLRef u = CFURLCreateFromFileSystemRepresentation(nullptr, reinterpret_cast<const UInt8*>(path),
                                                       CFIndex(sizeof path - 1), false);
  ASSERT_NE(u, nullptr);
  EXPECT_EQ(Str(CFURLGetString(u)), "file:///tmp/a%20b/%25c.html");
  char back[64];
  ASSERT_TRUE(CFURLGetFileSystemRepresentation(u, true, reinterpret_cast<UInt8*>(back), sizeof back));
  EXPECT_STREQ(back, path);
  EXPECT_FALSE(CFURLGetFileSystemRepresentation(u, true, reinterpret_cast<UInt8*>(back), 5));  // too small
  CFRelease(u);
  CFURLRef web = Make("https://example.org/");
  EXPECT_FALSE(CFURLGetFileSystemRepresentation(web, true, reinterpret_cast<UInt8*>(back), sizeof back));
  CFRelease(web);
  CFURLRef nul = Make("file:///tmp/a%00b");
  EXPECT_FALSE(CFURLGetFileSystemRepresentation(nul, true, reinterpret_cast<UInt8*>(back), sizeof back));
  CFRelease(nul);
}

TEST(CFBundle, StringsTablesAndResourceURLs) {
  std::map<std::string, std::string> table;
  std::string error;
  const char text[] = "/* comment */\n\"306\" = \"Hide \\\"All\\\"\";\n// line\n\"306_cmd\" = \"F\";\n";
  ASSERT_TRUE(vxo::cf::ParseStringsTable(text, sizeof text - 1, table, error)) << error;
  EXPECT_EQ(table["306"], "Hide \"All\"");
  EXPECT_EQ(table["306_cmd"], "F");
  for (const char* bad : {"\"a\" = \"b\"", "\"a\" \"b\";", "\"a = \"b\";", "/* open", "\"a\" = \"\\q\";"}) {
    std::map<std::string, std::string> t{{"kept", "x"}};
    EXPECT_FALSE(vxo::cf::ParseStringsTable(bad, std::char_traits<char>::length(bad), t, error)) << bad;
    EXPECT_EQ(t.size(), 1u);
  }

  const char* tmp = std::getenv("VXO_TEST_TMP");
  const std::string folder = std::string(tmp ? tmp : "/tmp") + "/cf-bundle";
  std::system(("mkdir -p '" + folder + "/docs'").c_str());
  setenv("VXO_RESOURCES", folder.c_str(), 1);
  vxo::cf::ForgetStringsTables();
  std::ofstream(folder + "/Words.strings") << "\"7\" = \"seven\";\n";
  std::ofstream(folder + "/docs/Guide.html") << "<p>guide</p>\n";
  CFBundleRef main = CFBundleGetMainBundle();
  CFStringRef s = CFBundleCopyLocalizedString(main, CFSTR("7"), CFSTR("7"), CFSTR("Words"));
  EXPECT_EQ(Str(s), "seven");
  CFRelease(s);
  s = CFBundleCopyLocalizedString(main, CFSTR("8"), nullptr, CFSTR("Words"));
  EXPECT_EQ(Str(s), "8");  // the key is the default
  CFRelease(s);
  s = CFBundleCopyLocalizedString(main, CFSTR("8"), CFSTR("eight"), CFSTR("NoTable"));
  EXPECT_EQ(Str(s), "eight");
  CFRelease(s);

  CFURLRef u = CFBundleCopyResourceURL(main, CFSTR("Guide"), CFSTR("html"), CFSTR("docs"));
  ASSERT_NE(u, nullptr);
  EXPECT_EQ(Str(CFURLGetString(u)), "file://" + folder + "/docs/Guide.html");
  CFRelease(u);
  EXPECT_EQ(CFBundleCopyResourceURL(main, CFSTR("Missing"), CFSTR("html"), CFSTR("docs")), nullptr);
  EXPECT_EQ(CFBundleCopyResourceURL(main, CFSTR("Guide"), CFSTR("html"), CFSTR("../cf-bundle/docs")), nullptr);
  unsetenv("VXO_RESOURCES");
  vxo::cf::ForgetStringsTables();
}
