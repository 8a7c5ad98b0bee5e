/*
 * Checks URL parsing, conversion between paths and file URLs, reading a file through its URL, and
 * lookups of strings and resources in the main bundle. The URL tests build their objects with Make
 * or FileURL and release them by hand. The bundle tests run in a fixture that points VXO_RESOURCES
 * at a scratch folder, into which each test writes the files it looks up. Scratch files go under
 * VXO_TEST_TMP, or /tmp when that is not set.
 */
#include "platform/cf/CFURL.h"

#include <gtest/gtest.h>

#include "tests/support/VXOTestSupport.h"

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "platform/cf/CFBundle.h"

namespace {

// Answers null for text that is not a URL; otherwise the caller releases the result. The text must
// be valid UTF-8, or there is no string to parse.
CFURLRef Make(const char* text) {
  CFStringRef s = CFStringCreateWithCString(nullptr, text, kCFStringEncodingUTF8);
  CFURLRef u = CFURLCreateWithString(nullptr, s, nullptr);
  CFRelease(s);
  return u;
}

// Only borrows s, so the caller still has to release what it owns. Null becomes "<null>", which
// keeps a missing string apart from an empty one.
std::string Str(CFStringRef s) {
  std::string out = s ? vxo::cf::UTF8Of(s) : "<null>";
  return out;
}

// The directory flag decides whether the URL ends in a slash; the disk is not asked here. The
// caller releases the result.
CFURLRef FileURL(const std::string& path, bool directory = false) {
  return CFURLCreateFromFileSystemRepresentation(nullptr, reinterpret_cast<const UInt8*>(path.data()),
                                                 CFIndex(path.size()), directory);
}

// A main bundle of this test's own: $VXO_RESOURCES names a fresh folder
// while the test runs, and is put back afterwards.
class CFBundleTest : public ::testing::Test {
 protected:
  // The folder is emptied before it is filled, so files of an earlier run cannot satisfy a lookup,
  // and the old VXO_RESOURCES is saved before it is overwritten.
  void SetUp() override {
    const char* tmp = std::getenv("VXO_TEST_TMP");
    fFolder = std::string(tmp ? tmp : "/tmp") + "/cf-bundle";
    vxo::test::RemoveTree(fFolder);
    vxo::test::MakeFolders(fFolder + "/docs");
    vxo::test::MakeFolders(fFolder + "/sub");
    // The value is copied because setenv may invalidate the pointer from getenv. The flag keeps a
    // variable that was set but empty apart from one that was not set.
    if (const char* before = std::getenv("VXO_RESOURCES")) fBefore = before, fHadBefore = true;
    setenv("VXO_RESOURCES", fFolder.c_str(), 1);
    vxo::cf::ForgetStringsTables();
  }
  void TearDown() override {
    if (fHadBefore)
      setenv("VXO_RESOURCES", fBefore.c_str(), 1);
    else
      unsetenv("VXO_RESOURCES");
    // Tables read from the scratch folder must not answer lookups made after the variable is put
    // back.
    vxo::cf::ForgetStringsTables();
  }
  std::string fFolder, fBefore;
  bool fHadBefore = false;
};

}  // namespace

TEST(CFURL, TextsThatAreAndAreNotURLs) {
  // The refused texts are an empty one, ones with a raw space, quote or line feed, a scheme that
  // starts with a digit, and a percent sign without two hex digits after it.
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
    // The text comes back as given, with escapes such as %20 left in place.
    EXPECT_EQ(Str(CFURLGetString(u)), c.text);
    CFStringRef scheme = CFURLCopyScheme(u);
    // A relative reference is a valid URL without a scheme, so null is a proper answer here and
    // not a failure.
    EXPECT_EQ(Str(scheme), c.scheme ? c.scheme : "<null>") << c.text;
    if (scheme) CFRelease(scheme);
    CFRelease(u);
  }
}

TEST(CFURL, FilePathsBothWays) {
  // Holds a space and a percent sign, which must both be escaped. Left bare, the percent sign
  // would look like the start of an escape when the URL is read back.
  const char path[] = "/tmp/a b/%c.html";
  // The length leaves out the array's closing NUL, which is not part of the path.
  CFURLRef u = CFURLCreateFromFileSystemRepresentation(nullptr, reinterpret_cast<const UInt8*>(path),
                                                       CFIndex(sizeof path - 1), false);
  ASSERT_NE(u, nullptr);
  EXPECT_EQ(Str(CFURLGetString(u)), "file:///tmp/a%20b/%25c.html");
  char back[64];
  ASSERT_TRUE(CFURLGetFileSystemRepresentation(u, true, reinterpret_cast<UInt8*>(back), sizeof back));
  EXPECT_STREQ(back, path);
  // The path has 16 characters and needs 17 bytes with its NUL.
  EXPECT_FALSE(CFURLGetFileSystemRepresentation(u, true, reinterpret_cast<UInt8*>(back), 5));  // too small
  CFRelease(u);
  CFURLRef web = Make("https://example.org/");
  EXPECT_FALSE(CFURLGetFileSystemRepresentation(web, true, reinterpret_cast<UInt8*>(back), sizeof back));
  EXPECT_EQ(CFURLCopyFileSystemPath(web, kCFURLPOSIXPathStyle), nullptr);
  EXPECT_EQ(vxo::cf::PathOf(web), "");
  CFRelease(web);
  // Decoded, %00 would end the C string early and name /tmp/a, a different file, so the conversion
  // must fail.
  CFURLRef nul = Make("file:///tmp/a%00b");
  EXPECT_FALSE(CFURLGetFileSystemRepresentation(nul, true, reinterpret_cast<UInt8*>(back), sizeof back));
  CFRelease(nul);

  // A directory's URL ends in '/', its path does not; a relative path is
  // taken from the current folder.
  CFURLRef dir = FileURL("/tmp/d", true);
  EXPECT_EQ(Str(CFURLGetString(dir)), "file:///tmp/d/");
  CFStringRef dirPath = CFURLCopyFileSystemPath(dir, kCFURLPOSIXPathStyle);
  EXPECT_EQ(Str(dirPath), "/tmp/d");
  CFRelease(dirPath);
  CFRelease(dir);
  CFURLRef relative = FileURL("x y");
  EXPECT_EQ(vxo::cf::PathOf(relative), (std::filesystem::current_path() / "x y").string());
  CFRelease(relative);
  // An empty path gives no URL; it does not stand for the current folder.
  EXPECT_EQ(FileURL(""), nullptr);
}

TEST(CFURL, ReadsTheFileItNames) {
  const char* tmp = std::getenv("VXO_TEST_TMP");
  const std::string path = std::string(tmp ? tmp : "/tmp") + "/cf-url data.bin";
  // The temporary stream closes at the end of this statement, so the bytes are in the file before
  // it is read.
  std::ofstream(path) << "deeper";
  CFURLRef url = FileURL(path);
  CFDataRef bytes = nullptr;
  // Starts away from 0, so the check below proves that the call stored its result.
  SInt32 code = 1;
  ASSERT_TRUE(CFURLCreateDataAndPropertiesFromResource(nullptr, url, &bytes, nullptr, nullptr, &code));
  EXPECT_EQ(code, 0);
  ASSERT_NE(bytes, nullptr);
  EXPECT_EQ(std::string(reinterpret_cast<const char*>(CFDataGetBytePtr(bytes)), size_t(CFDataGetLength(bytes))),
            "deeper");
  CFRelease(bytes);
  CFRelease(url);

  struct {
    CFURLRef url;
    SInt32 code;
  } failures[] = {
      {FileURL("/nonexistent/file"), kCFURLResourceNotFoundError},
      {Make("https://example.org/file"), kCFURLUnknownError},
      {FileURL(tmp ? tmp : "/tmp", true), kCFURLUnknownError},  // a folder has no bytes
  };
  for (const auto& f : failures) {
    // A marker that is never dereferenced: it shows that a failed call sets the output to null and
    // does not leave it alone.
    bytes = reinterpret_cast<CFDataRef>(1);
    EXPECT_FALSE(CFURLCreateDataAndPropertiesFromResource(nullptr, f.url, &bytes, nullptr, nullptr, &code));
    EXPECT_EQ(code, f.code) << Str(CFURLGetString(f.url));
    EXPECT_EQ(bytes, nullptr);
    CFRelease(f.url);
  }
}

TEST_F(CFBundleTest, StringsTables) {
  std::map<std::string, std::string> table;
  std::string error;
  // After C++ unescaping the file text still has a backslash before each inner quote; the parser
  // has to remove those. Both comment styles must be skipped.
  const char text[] = "/* comment */\n\"306\" = \"Hide \\\"All\\\"\";\n// line\n\"306_cmd\" = \"F\";\n";
  ASSERT_TRUE(vxo::cf::ParseStringsTable(text, sizeof text - 1, table, error)) << error;
  EXPECT_EQ(table["306"], "Hide \"All\"");
  EXPECT_EQ(table["306_cmd"], "F");
  // In order: no semicolon, no equals sign, a key without its closing quote, an unclosed comment,
  // and an unknown escape.
  for (const char* bad : {"\"a\" = \"b\"", "\"a\" \"b\";", "\"a = \"b\";", "/* open", "\"a\" = \"\\q\";"}) {
    std::map<std::string, std::string> t{{"kept", "x"}};
    EXPECT_FALSE(vxo::cf::ParseStringsTable(bad, std::char_traits<char>::length(bad), t, error)) << bad;
    // A failed parse adds nothing to the caller's table, even when a whole pair was read before
    // the error, as in the first text.
    EXPECT_EQ(t.size(), 1u);
  }

  std::ofstream(fFolder + "/Words.strings") << "\"7\" = \"seven\";\n";
  std::ofstream(fFolder + "/Broken.strings") << "\"7\" = \"seven\"\n";
  CFBundleRef main = CFBundleGetMainBundle();
  // Key and default are both "7", so "seven" can only have come from the table.
  CFStringRef s = CFBundleCopyLocalizedString(main, CFSTR("7"), CFSTR("7"), CFSTR("Words"));
  EXPECT_EQ(Str(s), "seven");
  CFRelease(s);
  s = CFBundleCopyLocalizedString(main, CFSTR("8"), nullptr, CFSTR("Words"));
  EXPECT_EQ(Str(s), "8");  // the key is the default
  CFRelease(s);
  // With no such table file, the lookup falls back to the default.
  s = CFBundleCopyLocalizedString(main, CFSTR("8"), CFSTR("eight"), CFSTR("NoTable"));
  EXPECT_EQ(Str(s), "eight");
  CFRelease(s);
  s = CFBundleCopyLocalizedString(main, CFSTR("7"), CFSTR("seven?"), CFSTR("Broken"));
  EXPECT_EQ(Str(s), "seven?");  // a malformed table reads as empty
  CFRelease(s);
}

TEST_F(CFBundleTest, ResourcesByNameTypeAndSubdirectory) {
  std::ofstream(fFolder + "/Knob.png") << "png";
  // Same name as the file above but 6 bytes long, not 3, so the length read below tells which of
  // the two was found.
  std::ofstream(fFolder + "/sub/Knob.png") << "deeper";
  std::ofstream(fFolder + "/docs/Guide.html") << "<p>guide</p>\n";
  CFBundleRef main = CFBundleGetMainBundle();
  CFURLRef root = CFBundleCopyResourceURL(main, CFSTR("Knob"), CFSTR("png"), nullptr);
  CFURLRef sub = CFBundleCopyResourceURL(main, CFSTR("Knob"), CFSTR("png"), CFSTR("sub"));
  CFURLRef guide = CFBundleCopyResourceURL(main, CFSTR("Guide"), CFSTR("html"), CFSTR("docs"));
  ASSERT_NE(root, nullptr);
  ASSERT_NE(sub, nullptr);
  ASSERT_NE(guide, nullptr);
  EXPECT_EQ(vxo::cf::PathOf(root), fFolder + "/Knob.png");
  // Compares with the unescaped path, so the scratch folder's own path must hold no character that
  // a URL escapes.
  EXPECT_EQ(Str(CFURLGetString(guide)), "file://" + fFolder + "/docs/Guide.html");
  CFDataRef bytes = nullptr;
  SInt32 code = 1;
  EXPECT_TRUE(CFURLCreateDataAndPropertiesFromResource(nullptr, sub, &bytes, nullptr, nullptr, &code));
  EXPECT_EQ(CFDataGetLength(bytes), 6);
  CFRelease(bytes);
  for (CFURLRef u : {root, sub, guide}) CFRelease(u);

  CFURLRef folder = CFBundleCopyResourcesDirectoryURL(main);
  EXPECT_EQ(vxo::cf::PathOf(folder), fFolder);
  CFRelease(folder);
  // A folder of the resources is a resource too (the macro library's).
  CFURLRef docs = CFBundleCopyResourceURL(main, CFSTR("docs"), nullptr, nullptr);
  ASSERT_NE(docs, nullptr);
  EXPECT_EQ(vxo::cf::PathOf(docs), fFolder + "/docs");
  CFRelease(docs);

  // Missing files, and names or folders that would leave the bundle.
  struct {
    CFStringRef name, type, subDir;
  } nothing[] = {
      {CFSTR("Knob"), CFSTR("plist"), nullptr},
      {CFSTR("Missing"), CFSTR("html"), CFSTR("docs")},
      {CFSTR("../cf-bundle/Knob"), CFSTR("png"), nullptr},
      {CFSTR("Guide"), CFSTR("html"), CFSTR("../cf-bundle/docs")},
      {CFSTR("Knob"), CFSTR("png"), CFSTR("/tmp")},
  };
  // The names with ".." lead back to files that do exist in the bundle: "../cf-bundle/Knob" with
  // "png" is Knob.png. Null therefore comes from the form of the path, not from a missing file.
  for (const auto& n : nothing)
    EXPECT_EQ(CFBundleCopyResourceURL(main, n.name, n.type, n.subDir), nullptr)
        << Str(n.name) << " " << Str(n.subDir);
  // This file exists just beside the folder, so the null below is a refusal and not a failed
  // search.
  std::ofstream(fFolder + "/../cf-bundle-outside.png") << "x";
  EXPECT_EQ(CFBundleCopyResourceURL(main, CFSTR("../cf-bundle-outside"), CFSTR("png"), nullptr), nullptr);
}
