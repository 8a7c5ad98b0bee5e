#include "platform/carbon/Nib.h"

#include <gtest/gtest.h>

#include <string>

TEST(Nib, MenuFromInterfaceFile) {
  IBNibRef nib = nullptr;
  ASSERT_EQ(CreateNibReference("Menus", &nib), noErr);
  MenuRef menu = nullptr;
  ASSERT_EQ(CreateMenuFromNib(nib, "File", &menu), noErr);
  EXPECT_EQ(menu->id, 129);
  EXPECT_EQ(menu->title, "File");
  ASSERT_EQ(menu->items.size(), 3u);
  EXPECT_EQ(menu->items[0].text, "Open\xE2\x80\xA6");
  EXPECT_EQ(menu->items[0].command, OSType('open'));
  EXPECT_TRUE(menu->items[1].separator);
  EXPECT_EQ(menu->items[2].submenu, "Recent");
  DisposeMenu(menu);

  struct Case {
    const char* name;
    OSStatus expected;
  } cases[] = {
      {"Missing", kIBCarbonRuntimeCantFindObject},
      {"NotAMenu", kIBCarbonRuntimeObjectNotOfRequestedType},
      {"BadCommand", kIBCarbonRuntimeObjectNotOfRequestedType},
      {"BadId", kIBCarbonRuntimeObjectNotOfRequestedType},
  };
  for (const Case& c : cases) {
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
  for (const char* text : {"[1, 2]", "{\"menus\": 3}", ""}) {
    EXPECT_EQ(vxo::ParseNibText(text, std::char_traits<char>::length(text), error), nullptr) << text;
  }
}
