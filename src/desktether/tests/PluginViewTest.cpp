// The plug-in's GUI object as a host drives it: its view in the host's
// container, the size, the version line's place, the parameter news and
// the shared tooltip window's life.
#include <gtest/gtest.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdlib>
#include <memory>

#include "desktether/VXODeskTether_EffectParameters.h"
#include "desktether/tests/HostWindow.h"
#include "desktether/view/QVGUI.h"
#include "desktether/view/QVUpdateCheckWidget.h"
#include "desktether/view/QVWidget.h"
#include "tests/support/VXOTestSupport.h"

namespace {

using desktethertest::HostWindow;

class PluginViewFixture : public ::testing::Test {
 protected:
  PluginViewFixture() : home_("desktether-view") {
    setenv("XDG_RUNTIME_DIR", home_.RuntimeFolder().c_str(), 1);
    effect_.DescribeParameters();
    EXPECT_EQ(effect_.Initialize(&aax_), AAX_SUCCESS);
  }
  ~PluginViewFixture() override {
    effect_.Uninitialize();
    unsetenv("XDG_RUNTIME_DIR");
  }
  std::unique_ptr<QV_GUI> Open(HostWindow& window) {
    std::unique_ptr<QV_GUI> gui(static_cast<QV_GUI*>(VXODeskTether_GUI::Create()));
    gui->Initialize(&effect_, &aax_);
    gui->SetViewContainer(&window);
    return gui;
  }

  juce::ScopedJuceInitialiser_GUI juce_;
  vxo::test::FreshHome home_;
  AAX_CController aax_;
  VXODeskTether_EffectParameters effect_;
};

TEST_F(PluginViewFixture, ViewTakesTheBackgroundsSizeWithTheVersionLineInItsCorner) {
  HostWindow window(AAX_eViewContainer_Type_NSView);
  auto gui = Open(window);
  QV_ViewComponent* view = gui->View();
  ASSERT_NE(view, nullptr);
  // No bundle around the test program: the built-in default background.
  const juce::Image& background = view->Background();
  ASSERT_TRUE(background.isValid());
  EXPECT_EQ(view->getWidth(), background.getWidth());
  EXPECT_EQ(view->getHeight(), background.getHeight());
  AAX_Point size;
  ASSERT_EQ(gui->GetViewSize(&size), AAX_SUCCESS);
  EXPECT_EQ(int(size.horz), view->getWidth());
  EXPECT_EQ(int(size.vert), view->getHeight());
  // Asked once the container is there, the host's container takes it.
  view->processUIConfigChange();
  EXPECT_EQ(window.getWidth(), view->getWidth());
  EXPECT_EQ(window.getHeight(), view->getHeight());
  EXPECT_EQ(view->getParentComponent(), &window);
  QVUpdateCheckWidget* line = view->UpdateCheckWidget();
  ASSERT_NE(line, nullptr);
  EXPECT_EQ(line->getBounds(), juce::Rectangle<int>(view->getWidth() - 206, view->getHeight() - 20, 200, 14));
  EXPECT_EQ(line->LineText(), "v. 1.0.5");
  EXPECT_EQ(gui->GetSampleRate(), aax_.fSampleRate);
  EXPECT_EQ(gui->GetNumberOfInputChannels(), 2);
  EXPECT_EQ(gui->GetParameters(), static_cast<QVEffectParameters*>(&effect_));
  gui->SetViewContainer(nullptr);
  EXPECT_EQ(view->getParentComponent(), nullptr);
}

TEST_F(PluginViewFixture, OtherContainerTypesLeaveTheViewUnattached) {
  for (int32_t type : {AAX_eViewContainer_Type_NULL, AAX_eViewContainer_Type_UIView, AAX_eViewContainer_Type_HWND}) {
    HostWindow window(type);
    auto gui = Open(window);
    ASSERT_NE(gui->View(), nullptr);
    EXPECT_EQ(gui->View()->getParentComponent(), nullptr) << type;
    EXPECT_EQ(gui->SetControlHighlightInfo("driv", true, 1), AAX_SUCCESS);
    EXPECT_EQ(gui->TimerWakeup(), AAX_SUCCESS);
  }
  std::unique_ptr<QV_GUI> empty(static_cast<QV_GUI*>(VXODeskTether_GUI::Create()));
  AAX_Point size;
  EXPECT_EQ(empty->GetViewSize(&size), AAX_ERROR_NULL_OBJECT);
}

TEST_F(PluginViewFixture, ParameterNewsReachTheViewsWidgets) {
  HostWindow window(AAX_eViewContainer_Type_NSView);
  auto gui = Open(window);
  struct Probe : QVWidget {
    void SetValue(double v, unsigned, bool) override { last = v; }
    double last = 1e9;
  } probe;
  probe.SetParameterNicknames({'driv'});
  probe.SetController(gui->View()->GetUIController());
  ASSERT_EQ(effect_.SetParameterNormalizedValue("driv", 1.0), AAX_SUCCESS);
  EXPECT_EQ(gui->ParameterUpdated("driv"), AAX_SUCCESS);
  EXPECT_DOUBLE_EQ(probe.last, effect_.QueryParameterValue('driv'));
  probe.last = 1e9;
  gui->View()->RefreshFromParameters();
  EXPECT_DOUBLE_EQ(probe.last, effect_.QueryParameterValue('driv'));
}

TEST_F(PluginViewFixture, TheLastWindowTakesTheSharedTooltipWindowWithIt) {
  HostWindow a(AAX_eViewContainer_Type_NSView), b(AAX_eViewContainer_Type_NSView);
  EXPECT_EQ(QV_GUI::SharedTooltipWindow(), nullptr);
  auto first = Open(a);
  juce::TooltipWindow* tips = QV_GUI::SharedTooltipWindow();
  ASSERT_NE(tips, nullptr);
  EXPECT_EQ(QV_GUI::TooltipDelayMs(), QV_GUI::kTipsOffDelayMs);
  auto second = Open(b);
  EXPECT_EQ(QV_GUI::SharedTooltipWindow(), tips);
  second->SetShowToolTips(true);
  EXPECT_EQ(QV_GUI::TooltipDelayMs(), 0);
  second->SetShowToolTips(false);
  EXPECT_EQ(QV_GUI::TooltipDelayMs(), QV_GUI::kTipsOffDelayMs);
  second.reset();
  EXPECT_EQ(QV_GUI::SharedTooltipWindow(), tips);
  first.reset();
  EXPECT_EQ(QV_GUI::SharedTooltipWindow(), nullptr);
  auto again = Open(a);
  EXPECT_NE(QV_GUI::SharedTooltipWindow(), nullptr);
  again.reset();
  EXPECT_EQ(QV_GUI::SharedTooltipWindow(), nullptr);
}

}  // namespace
