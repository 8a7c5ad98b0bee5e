// The automatic knob grid: where its knobs, switches and popups go for a
// table of parameter lists, the bevel around them, the popups' value
// names, the built-in volume control's grid, and the node's UI.
#include "pluginui/VXOWidgetBasedPlugInUI.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <string>
#include <vector>

#include "PlugInUITestSupport.h"
#include "framework/KDXMenu.h"
#include "plugins/VXONonlinear.h"
#include "widgets/KDXAlphaBevel.h"
#include "widgets/KDXColorSwitch.h"
#include "widgets/KDXKnobWidget.h"
#include "widgets/KDXPopupReadout.h"

namespace {

std::string Text(const KDXRect& r) {
  return std::to_string(r.left) + "-" + std::to_string(r.right) + " x " + std::to_string(r.top) + "-" +
         std::to_string(r.bottom);
}

std::vector<VXOParameterDescriptor> Knobs(int n, bool bypass) {
  std::vector<VXOParameterDescriptor> list;
  static std::vector<std::string> names;
  for (int i = 0; i < n; ++i) list.push_back(uitest::Param("P", OSType('k' << 24 | 'n' << 16 | i)));
  if (bypass) list.push_back(uitest::Param("Bypass", 'mbyp', 2, 0, 1, 0, 1));
  return list;
}

void Names(VXOPlugInType*, VXOPlugIn*, int32_t, double value, char* buffer, int32_t length) {
  const char* names[] = {"Low", "Mid", "High", "Air"};
  std::snprintf(buffer, size_t(length), "%s", names[int(value) & 3]);
}

struct GenericUITest : ::testing::Test {
  // The generic UI of a plug-in of the parameters, hosted; its made widgets' bounds.
  std::vector<std::string> Layout(std::vector<VXOParameterDescriptor> parameters, int32_t columns = 0) {
    type = std::make_unique<uitest::TableType>(&env, std::move(parameters), std::vector<VXOMeterDescriptor>{},
                                               columns);
    plugin = type->CreateUninstantiatedPlugIn();
    ui = new VXOGenericUI(plugin, &env);
    host.SetHostedUI(ui);
    std::vector<std::string> out;
    VXOPlugInUIWidgetHost* wh = ui->QueryWidgetHost();
    for (long i = 0; wh != nullptr && i < wh->QueryNumberOfMadeWidgets(); ++i) {
      KDXRect r;
      wh->QueryNthMadeWidget(i)->QueryWidgetBounds(r);
      out.push_back(Text(r));
    }
    return out;
  }
  void TearDown() override {
    if (plugin != nullptr) plugin->Delete();
  }
  VXOPlugInEnvironment env;
  std::unique_ptr<uitest::TableType> type;
  VXOPlugIn* plugin = nullptr;
  VXOGenericUI* ui = nullptr;
  uitest::OffscreenHost host;
};

}  // namespace

TEST_F(GenericUITest, TheGridByParameterCount) {
  using Cells = std::vector<std::string>;
  // The bevel comes first with the outer bounds.
  EXPECT_EQ(Layout(Knobs(1, true)), (Cells{"0-260 x 0-75", "108-152 x 10-65"}));
  plugin->Delete();
  plugin = nullptr;
  EXPECT_EQ(Layout(Knobs(2, true)), (Cells{"0-260 x 0-75", "83-127 x 10-65", "132-176 x 10-65"}));
  plugin->Delete();
  plugin = nullptr;
  // Only the bypass: the bevel alone.
  EXPECT_EQ(Layout(Knobs(0, true)), (Cells{"0-300 x 1-2"}));
  VXORect b;
  ui->QueryBounds(b);
  EXPECT_EQ(Text(KDXRect(b.top, b.left, b.right, b.bottom)), "0-300 x 1-2");
  plugin->Delete();
  plugin = nullptr;
  // 17: two rows of eight from 10, the third row's knob centred on 203.
  Cells grid = Layout(Knobs(17, true));
  ASSERT_EQ(grid.size(), 18u);
  EXPECT_EQ(grid[1], "10-54 x 10-65");
  EXPECT_EQ(grid[8], "353-397 x 10-65");
  EXPECT_EQ(grid[9], "10-54 x 69-124");
  EXPECT_EQ(grid[17], "181-225 x 128-183");
  EXPECT_EQ(grid[0], "0-407 x 0-193");
  plugin->Delete();
  plugin = nullptr;
  grid = Layout(Knobs(17, false));
  ASSERT_EQ(grid.size(), 18u);
  EXPECT_EQ(grid[17], "205-249 x 128-183");
  plugin->Delete();
  plugin = nullptr;
  // Three columns: the half width is held at 130 and the margin follows.
  grid = Layout(Knobs(4, false), 3);
  ASSERT_EQ(grid.size(), 5u);
  EXPECT_EQ(grid[1], "54-98 x 10-65");
  EXPECT_EQ(grid[4], "132-176 x 69-124");
}

TEST_F(GenericUITest, IndexedParametersBecomeSwitchesAndPopupsOfTheirValueNames) {
  std::vector<VXOParameterDescriptor> list{uitest::Param("On", 'onof', 2, 0, 1, 0, 1),
                                           uitest::Param("Band", 'band', 2, 0, 3, 0, 1),
                                           uitest::Param("Level", 'levl', 1, 0.001, 1, 1, 0.01)};
  list[1].toString = Names;
  const std::vector<std::string> cells = Layout(list);
  ASSERT_EQ(cells.size(), 4u);
  VXOPlugInUIWidgetHost* wh = ui->QueryWidgetHost();
  EXPECT_NE(dynamic_cast<KDXColorSwitch*>(wh->FindWidget('onof')), nullptr);
  EXPECT_EQ(cells[1], "83-127 x 20-55");
  EXPECT_NE(dynamic_cast<KDXPopupSelector*>(wh->FindWidget('band')), nullptr);
  EXPECT_EQ(cells[2], "132-176 x 30-45");
  auto* level = dynamic_cast<KDXKnobWidget*>(wh->FindWidget('levl'));
  ASSERT_NE(level, nullptr);
  EXPECT_EQ(level->fMin, 0.001);
  // The popup's entries: 1 ... 4, the plug-in's texts of 0 ... 3.
  KDXVXOPlugInNameMapper mapper(plugin, 1, 4);
  KDXMenu menu;
  menu.AddItem(1, KDXString("stale"), false);
  EXPECT_EQ(mapper.BuildMenu(&menu), 4);
  ASSERT_EQ(menu.GetNumberOfItems(), 4);
  KDXString text;
  menu.GetItem(4, text);
  EXPECT_STREQ(text.GetStorage(), "Air");
  // Each generated row binds its one parameter through slot 0.
  ui->UpdateParameterUI(2, 0.5);
  EXPECT_DOUBLE_EQ(level->QueryValue(), 0.5);
}

TEST_F(GenericUITest, TheVolumeControlsGridAndTheInstalledMaker) {
  std::unique_ptr<VXOPlugInTypeGroup> volume{VXOVolumeFactory(&env)};
  VXOPlugInType* vli1 = volume->QueryNthPlugInType(0);
  ASSERT_NE(vli1, nullptr);
  VXOInstallGenericUI();
  plugin = vli1->CreateUninstantiatedPlugIn();
  VXOPlugInUI* made = vli1->CreateNthUITypeForPlugIn(-1, plugin);
  ui = dynamic_cast<VXOGenericUI*>(made);
  ASSERT_NE(ui, nullptr);
  host.SetHostedUI(ui);
  ASSERT_TRUE(ui->QueryIsInitialized());
  VXOPlugInUIWidgetHost* wh = ui->QueryWidgetHost();
  ASSERT_EQ(wh->QueryNumberOfMadeWidgets(), 3);
  KDXRect r;
  wh->QueryNthMadeWidget(1)->QueryWidgetBounds(r);
  EXPECT_EQ(r.left, 83);
  wh->QueryNthMadeWidget(2)->QueryWidgetBounds(r);
  EXPECT_EQ(r.left, 132);
  VXOSetGenericUIMaker(nullptr);
  // The plug-in goes before its type's group.
  plugin->Delete();
  plugin = nullptr;
}
