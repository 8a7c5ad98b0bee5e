/*
 * Checks that user defaults come from a property list under XDG_CONFIG_HOME, and that bytes in the
 * Mac keyboard glyph encoding decode to Unicode text. The fixture points the variable at a
 * temporary folder, so a test plants something at VXOConsole/UserDefaults.plist and then looks up
 * a key. The file changes between lookups with no synchronizing call, so a lookup has to reflect
 * what is on disk at that moment.
 */
#include "platform/cf/CFPreferences.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>

namespace {

class UserDefaults : public ::testing::Test {
 protected:
  void SetUp() override {
    const char* old = std::getenv("XDG_CONFIG_HOME");
    // An unset variable and one set to an empty string are different states, so the flag is kept
    // beside the text and TearDown can restore either one.
    hadOld_ = old != nullptr;
    if (hadOld_) old_ = old;
    dir_ = std::filesystem::temp_directory_path() /
           ("cfprefs-" + std::to_string(::testing::UnitTest::GetInstance()->random_seed()) + "-" +
            std::to_string(reinterpret_cast<uintptr_t>(this)));
    // Write opens the file with fopen, which creates a file but no missing folder, so the folder
    // has to exist first.
    std::filesystem::create_directories(dir_ / "VXOConsole");
    setenv("XDG_CONFIG_HOME", dir_.c_str(), 1);
  }
  void TearDown() override {
    if (hadOld_) setenv("XDG_CONFIG_HOME", old_.c_str(), 1); else unsetenv("XDG_CONFIG_HOME");
    std::filesystem::remove_all(dir_);
  }
  void Write(const std::string& text) {
    FILE* f = std::fopen((dir_ / "VXOConsole/UserDefaults.plist").c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fwrite(text.data(), 1, text.size(), f);
    std::fclose(f);
  }
  std::filesystem::path dir_;
  std::string old_;
  bool hadOld_ = false;
};

// The plist element is left open here; each body appended to it has to bring its own closing tag.
const char kHead[] = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<plist version=\"1.0\">\n";

TEST_F(UserDefaults, ValuesComeFromTheApplicationsFile) {
  EXPECT_EQ(vxo::cf::UserDefaultsPath(), (dir_ / "VXOConsole/UserDefaults.plist").string());
  EXPECT_EQ(CFPreferencesCopyAppValue(CFSTR("DoxSource"), kCFPreferencesCurrentApplication), nullptr);  // no file

  Write(std::string(kHead).append("<dict><key>DoxSource</key><string>/src/dox/</string></dict></plist>\n"));
  CFPropertyListRef value = CFPreferencesCopyAppValue(CFSTR("DoxSource"), kCFPreferencesCurrentApplication);
  ASSERT_NE(value, nullptr);
  ASSERT_EQ(CFGetTypeID(value), CFStringGetTypeID());
  EXPECT_EQ(vxo::cf::UTF8Of(static_cast<CFStringRef>(value)), "/src/dox/");
  CFRelease(value);
  EXPECT_EQ(CFPreferencesCopyAppValue(CFSTR("Other"), kCFPreferencesCurrentApplication), nullptr);
  EXPECT_EQ(CFPreferencesCopyAppValue(CFSTR("DoxSource"), CFSTR("another.application")), nullptr);
}

TEST_F(UserDefaults, AFileThatIsNoDictionaryHoldsNothing) {
  // In turn: a well-formed list whose root is an array, a dictionary that is never closed, and a
  // plist element with no object in it.
  for (const std::string body : {"<array><string>DoxSource</string></array>", "<dict><key>DoxSource</key>", ""}) {
    Write(std::string(kHead) + body + "</plist>\n");
    EXPECT_EQ(CFPreferencesCopyAppValue(CFSTR("DoxSource"), kCFPreferencesCurrentApplication), nullptr) << body;
  }
}

TEST(KeyboardGlyphs, BytesBecomeKeySymbols) {
  struct Case {
    UInt8 byte;
    const char* text;
  } cases[] = {
      {0x11, "\u2318"}, {0x05, "\u21E7"}, {0x07, "\u2325"}, {0x06, "\u2303"}, {0x0B, "\u21A9"},
      {0x66, "\u2196"}, {0x69, "\u2198"}, {0x6F, "F1"},     {0x7A, "F12"},    {0x89, "F15"},
  };
  for (const Case& c : cases) {
    CFStringRef s = CFStringCreateWithBytes(nullptr, &c.byte, 1, kCFStringEncodingMacKeyboardGlyphs, false);
    ASSERT_NE(s, nullptr) << int(c.byte);
    EXPECT_EQ(vxo::cf::UTF8Of(s), c.text);
    CFRelease(s);
  }
  const UInt8 none = 0x41;  // a letter is no glyph
  EXPECT_EQ(CFStringCreateWithBytes(nullptr, &none, 1, kCFStringEncodingMacKeyboardGlyphs, false), nullptr);
}

// What stands in the file's place and is no regular file, or is too big
// for a handful of switches, holds nothing and is not waited on.
TEST_F(UserDefaults, AFifoADeviceAFolderOrAHugeFileHoldNothing) {
  const std::string path = (dir_ / "VXOConsole/UserDefaults.plist").string();
  // Nobody writes to the fifo, so a plain blocking open for reading would hang the test, and
  // /dev/zero never reaches an end of file.
  const struct {
    const char* name;
    int (*plant)(const std::string&);
  } cases[] = {
      {"fifo", [](const std::string& p) { return mkfifo(p.c_str(), 0600); }},
      {"device", [](const std::string& p) { return symlink("/dev/zero", p.c_str()); }},
      {"folder", [](const std::string& p) { return mkdir(p.c_str(), 0700); }},
      {"sparse", [](const std::string& p) {
         FILE* f = std::fopen(p.c_str(), "wb");
         if (f == nullptr) return -1;
         std::fclose(f);
         // Extends the empty file to 2 GiB without writing any data. The cast makes the shift
         // happen in off_t, since 2^31 does not fit a 32-bit int.
         return truncate(p.c_str(), off_t(2) << 30);
       }},
  };
  for (const auto& c : cases) {
    // mkfifo, symlink and mkdir fail when the path exists, so the previous case is cleared first.
    // For the symlink this removes the link and not the device.
    std::filesystem::remove_all(path);
    ASSERT_EQ(c.plant(path), 0) << c.name;
    EXPECT_EQ(CFPreferencesCopyAppValue(CFSTR("DoxSource"), kCFPreferencesCurrentApplication), nullptr) << c.name;
  }
  std::filesystem::remove_all(path);
}

}  // namespace
