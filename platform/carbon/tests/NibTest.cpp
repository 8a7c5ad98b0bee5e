/*
 * Checks that interface files load into nib references and menus, and that a load or lookup that
 * fails reports a specific status and leaves a null output. The first test builds one menu and
 * reads it back through the menu calls, then asks the same nib for objects that must be refused.
 * The others give CreateNibReference and the text parser absent, malformed and non-regular input.
 */
#include "platform/carbon/Nib.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <string>

#include "platform/carbon/Resources.h"

TEST(Nib, MenuFromInterfaceFile) {
  IBNibRef nib = nullptr;
  ASSERT_EQ(CreateNibReference("Menus", &nib), noErr);
  MenuRef menu = nullptr;
  ASSERT_EQ(CreateMenuFromNib(nib, "File", &menu), noErr);
  EXPECT_EQ(GetMenuID(menu), 129);
  CFStringRef title = nullptr;
  ASSERT_EQ(CopyMenuTitleAsCFString(menu, &title), noErr);
  EXPECT_EQ(vxo::cf::UTF8Of(title), "File");
  // Titles and item texts come from Copy calls, so the caller owns each string and has to release
  // it.
  CFRelease(title);
  ASSERT_EQ(CountMenuItems(menu), 3);
  CFStringRef text = nullptr;
  ASSERT_EQ(CopyMenuItemTextAsCFString(menu, 1, &text), noErr);
  // The three escaped bytes are the UTF-8 form of a single ellipsis character, U+2026, not three
  // dots.
  EXPECT_EQ(vxo::cf::UTF8Of(text), "Open\xE2\x80\xA6");
  CFRelease(text);
  MenuCommand command = 0;
  GetMenuItemCommandID(menu, 1, &command);
  EXPECT_EQ(command, OSType('open'));
  MenuItemAttributes attributes = 0;
  GetMenuItemAttributes(menu, 2, &attributes);
  EXPECT_TRUE(attributes & kMenuItemAttrSeparator);
  MenuRef submenu = nullptr;
  GetMenuItemHierarchicalMenu(menu, 3, &submenu);
  ASSERT_NE(submenu, nullptr);
  EXPECT_EQ(GetMenuID(submenu), 130);
  DisposeMenu(menu);

  struct Case {
    const char* name;
    OSStatus expected;
  } cases[] = {
      {"Missing", kIBCarbonRuntimeCantFindObject},
      {"NotAMenu", kIBCarbonRuntimeObjectNotOfRequestedType},
      {"BadCommand", kIBCarbonRuntimeObjectNotOfRequestedType},
      {"BadId", kIBCarbonRuntimeObjectNotOfRequestedType},
      {"Cycle", kIBCarbonRuntimeObjectNotOfRequestedType},
      {"BadKey", kIBCarbonRuntimeObjectNotOfRequestedType},
  };
  for (const Case& c : cases) {
    // Seeded with a non-null junk value, so the null check below proves that the failing call
    // itself cleared the output.
    menu = reinterpret_cast<MenuRef>(1);
    EXPECT_EQ(CreateMenuFromNib(nib, c.name, &menu), c.expected) << c.name;
    EXPECT_EQ(menu, nullptr);
  }
  DisposeNibReference(nib);
}

TEST(Nib, MissingOrMalformedFiles) {
  IBNibRef nib = reinterpret_cast<IBNibRef>(1);
  EXPECT_EQ(CreateNibReference("NoSuchInterface", &nib), kIBCarbonRuntimeCantFindNibFile);
  EXPECT_EQ(nib, nullptr);
  testing::internal::CaptureStderr();
  EXPECT_EQ(CreateNibReference("Broken", &nib), kIBCarbonRuntimeCantFindNibFile);
  std::string log = testing::internal::GetCapturedStderr();
  EXPECT_NE(log.find("Broken.nib.json: not JSON"), std::string::npos) << log;

  std::string error;
  // Two well-formed JSON texts of the wrong shape, then zero bytes: each must give null.
  for (const char* text : {"[1, 2]", "{\"menus\": 3}", ""}) {
    EXPECT_EQ(vxo::ParseNibText(text, std::char_traits<char>::length(text), error), nullptr) << text;
  }
}

// A FIFO named like an interface file is refused at once, never waited on.
TEST(Nib, AFifoIsNoInterfaceFile) {
  // The path is unlinked before mkfifo because a FIFO left by an interrupted run would make mkfifo
  // fail with EEXIST.
  const std::string path = vxo::ApplicationResourcesFolder() + "/Fifo.nib.json";
  ::unlink(path.c_str());
  ASSERT_EQ(::mkfifo(path.c_str(), 0600), 0);
  IBNibRef nib = reinterpret_cast<IBNibRef>(1);
  testing::internal::CaptureStderr();
  EXPECT_EQ(CreateNibReference("Fifo", &nib), kIBCarbonRuntimeCantFindNibFile);
  testing::internal::GetCapturedStderr();
  EXPECT_EQ(nib, nullptr);
  ::unlink(path.c_str());
}
