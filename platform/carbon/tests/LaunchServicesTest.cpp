/*
 * Checks which addresses LSOpenCFURLRef opens and which it turns away, while the headless display
 * setting keeps real programs from starting. Each table row becomes a CFURL that is opened and
 * compared with its expected status, and the log of opened URLs is read back at the end, so it has
 * to be emptied before the table runs.
 */
#include "platform/carbon/LaunchServices.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>
#include <string>

#include "platform/carbon/Resources.h"

namespace {
CFURLRef Make(const std::string& text) {
  CFStringRef s = CFStringCreateWithCString(nullptr, text.c_str(), kCFStringEncodingUTF8);
  CFURLRef u = CFURLCreateWithString(nullptr, s, nullptr);
  CFRelease(s);
  return u;
}
}  // namespace

TEST(LaunchServices, OpensOnlyWebAddressesAndBundleFiles) {
  setenv("VXO_DISPLAY", "headless", 1);  // recorded, not handed to xdg-open
  vxo::launch::ForgetOpenedURLs();
  const std::string bundleFile = vxo::ApplicationResourcesFolder() + "/Menus.nib.json";
  struct {
    std::string text;
    OSStatus expected;
  } cases[] = {
      {"https://example.org/faq", noErr},
      {"file://" + bundleFile, noErr},
      {"http://example.org/", kLSApplicationNotFoundErr},
      {"javascript:alert(1)", kLSApplicationNotFoundErr},
      {"file:///etc/passwd", kLSApplicationNotFoundErr},
      {"file://" + vxo::ApplicationResourcesFolder() + "/../MenusTest.cpp", kLSApplicationNotFoundErr},
      {"https://", kLSApplicationNotFoundErr},
  };
  for (const auto& c : cases) {
    CFURLRef u = Make(c.text);
    ASSERT_NE(u, nullptr) << c.text;
    CFURLRef launched = nullptr;
    EXPECT_EQ(LSOpenCFURLRef(u, &launched), c.expected) << c.text;
    // A URL is handed back only on success, and the caller then owns it and must release it.
    EXPECT_EQ(launched != nullptr, c.expected == noErr);
    if (launched) CFRelease(launched);
    CFRelease(u);
  }
  // Only the two accepted rows are logged, in table order.
  EXPECT_EQ(vxo::launch::OpenedURLs(), (std::vector<std::string>{"https://example.org/faq", "file://" + bundleFile}));
  EXPECT_EQ(LSOpenCFURLRef(nullptr, nullptr), paramErr);
}
