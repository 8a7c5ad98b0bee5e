// The view's parameter controller between its widgets and the plug-in's
// data model, with test widgets; the pop-up fields' keys; the click's
// modifier set handed to the host's view container.
#include <gtest/gtest.h>

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "desktether/VXODeskTether_EffectParameters.h"
#include "desktether/view/QVParameterController.h"
#include "desktether/view/QVWidget.h"
#include "desktether/view/QV_GUI_HostServices.h"
#include "platform/aax/AAX_IViewContainer.h"
#include "tests/support/VXOTestSupport.h"

namespace {

// Tests the path between widgets and the plug-in's parameters, run on a real view, controller,
// adapter and effect. The host's end is played by a container that notes clicks and a services
// object that hands over the effect, the host controller and the container. ControllerFixture
// wires these together, and its widgets note the values sent to them and write pop-up events to
// one shared log. The fixture's tests act at one end and read what was noted at the other. The
// last test does without the fixture and checks the answers given when there is no host.
class TestContainer : public AAX_IViewContainer {
 public:
  int32_t GetType() override { return AAX_eViewContainer_Type_NSView; }
  void* GetPtr() override { return nullptr; }
  AAX_Result SetViewSize(AAX_Point&) override { return AAX_SUCCESS; }
  AAX_Result HandleParameterMouseDown(AAX_CParamID id, uint32_t modifiers) override {
    clicks.push_back({id, modifiers});
    // The click is noted before the answer is given, so a refused click is still in the list.
    return answer;
  }
  struct Click {
    std::string id;
    uint32_t modifiers;
  };
  std::vector<Click> clicks;
  AAX_Result answer = AAX_SUCCESS;
};

class TestServices : public QV_GUI_HostServices {
 public:
  void SetShowToolTips(bool) override {}
  void setViewContainerSize(long, long) override {}
  QVEffectParameters* GetParameters() override { return effect; }
  double GetSampleRate() override { return 48000; }
  int GetNumberOfInputChannels() override { return 2; }
  int GetNumberOfOutputChannels() override { return 2; }
  // No adapter comes from here: the fixture hands the controller its adapter directly.
  QVParameterControllerAdapter* QVParameterControllerAdapterFactory(QVParameterController*,
                                                                    QV_ViewComponent*) override {
    return nullptr;
  }
  AAX_CEffectParameters* GetEffectParameters() override { return effect; }
  AAX_IController* GetController() override { return controller; }
  AAX_IViewContainer* GetViewContainer() override { return container; }

  // Borrowed pointers, null until the fixture sets them; nothing here deletes them.
  VXODeskTether_EffectParameters* effect = nullptr;
  AAX_IController* controller = nullptr;
  AAX_IViewContainer* container = nullptr;
};

// A widget of one slot per nickname that records what reaches it, with a
// given number of pop-up fields.
class TestWidget : public QVWidget {
 public:
  // A nickname's place in the list is its slot: with {'mbyp', 'driv'}, 'driv' is slot 1.
  TestWidget(std::string name, std::vector<unsigned> nicknames, int popups = 0) : name_(std::move(name)), popups_(popups) {
    SetParameterNicknames(std::move(nicknames));
  }
  // Notes the value whatever notify says, so a test's own calls are counted along with the
  // controller's.
  void SetValue(double value, unsigned slot, bool notify) override {
    values.push_back({value, slot});
    QVWidget::SetValue(value, slot, notify);
  }
  void ResetMeterClips() override { ++clipResets; }
  int GetNumberOfPopups() override { return popups_; }
  // Only logs the text and does not call the base class, so an accepted "7" never becomes the
  // parameter's value and the next field on 'driv' still opens with 0.
  void PopupTextAccepted(QVPopupTextWidget* popup, unsigned slot) override {
    (*log) += name_ + std::to_string(slot) + "=" + popup->getText().toStdString() + " ";
  }
  // Logged before the base class opens the field, so the log shows whether the old field was
  // accepted before the next one was asked for.
  void PopupTextField(int slot) override {
    (*log) += "open " + name_ + std::to_string(slot) + " ";
    QVWidget::PopupTextField(slot);
  }
  struct Value {
    double value;
    unsigned slot;
  };
  std::vector<Value> values;
  int clipResets = 0;
  // Must be set before a pop-up is opened, as both pop-up methods write through it unchecked. Add
  // does this.
  std::string* log = nullptr;

 private:
  std::string name_;
  int popups_;
};

class ControllerFixture : public ::testing::Test {
 protected:
  ControllerFixture() : home_("desktether-controller") {
    // Set before Initialize, so that the effect starts with the test's own runtime folder in its
    // environment.
    setenv("XDG_RUNTIME_DIR", home_.RuntimeFolder().c_str(), 1);
    effect_.DescribeParameters();
    EXPECT_EQ(effect_.Initialize(&aax_), AAX_SUCCESS);
    services_.effect = &effect_;
    services_.controller = &aax_;
    services_.container = &container_;
    view_ = std::make_unique<QV_GUI_JuceContentView>(&services_);
    view_->setSize(300, 100);
    controller_ = std::make_unique<VXODeskTether_ParameterController>(view_.get());
    controller_->SetParameterControllerAdapter(new AAX_ParameterControllerAdapter(controller_.get(), view_.get()));
    // Counts only what goes out to the host for 'driv'; a value that came from the host must leave
    // it unchanged.
    effect_.ParameterManager().GetParameterByID("driv")->fOnChange = [this](double) { ++hostHeard_; };
  }
  // As members these three would be destroyed in the same order, but only after this body.
  // Resetting them here makes sure no widget, controller or view is left when the effect is
  // uninitialised.
  ~ControllerFixture() override {
    widgets_.clear();
    controller_.reset();
    view_.reset();
    effect_.Uninitialize();
    unsetenv("XDG_RUNTIME_DIR");
  }

  // Widgets stand side by side, 60 apart: the third is at x = 120. The size is taken after the
  // push, hence the minus one. The returned reference stays good when the vector grows, since the
  // vector holds pointers. With idle set, the widget also takes part in the controller's Idle.
  TestWidget& Add(std::string name, std::vector<unsigned> nicknames, int popups = 0, bool idle = false) {
    widgets_.push_back(std::make_unique<TestWidget>(name, std::move(nicknames), popups));
    TestWidget& w = *widgets_.back();
    w.log = &log_;
    w.setBounds(int(widgets_.size() - 1) * 60, 0, 50, 24);
    view_->addAndMakeVisible(w);
    w.SetController(controller_.get(), idle);
    return w;
  }
  // A failed ASSERT only leaves this function, not the test that called it. The key may close the
  // field, so callers ask the widget for its Popup again afterwards.
  static void Press(QVWidget& w, const juce::KeyPress& key) {
    ASSERT_NE(w.Popup(), nullptr);
    w.Popup()->keyPressed(key);
  }

  const juce::KeyPress tab_{juce::KeyPress::tabKey};
  const juce::KeyPress shiftTab_{juce::KeyPress::tabKey, juce::ModifierKeys::shiftModifier, 0};
  // Declared ahead of the components so that JUCE is started before them and shut down after they
  // are gone.
  juce::ScopedJuceInitialiser_GUI juce_;
  vxo::test::FreshHome home_;
  AAX_CController aax_;
  VXODeskTether_EffectParameters effect_;
  TestContainer container_;
  TestServices services_;
  std::unique_ptr<QV_GUI_JuceContentView> view_;
  std::unique_ptr<VXODeskTether_ParameterController> controller_;
  std::vector<std::unique_ptr<TestWidget>> widgets_;
  int hostHeard_ = 0;
  std::string log_;
};

TEST_F(ControllerFixture, HostChangeReachesWidgetsAndIsNotSentBack) {
  // The four letters in single quotes are packed into one integer, the nickname; the same letters
  // as a string are the host's id for 'driv'.
  TestWidget& drive = Add("d", {'mbyp', 'driv'});
  TestWidget& other = Add("o", {'mbyp'});
  ASSERT_EQ(effect_.SetParameterNormalizedValue("driv", 0.25), AAX_SUCCESS);
  // Read back from the data model, so the widget must receive the real value and not the
  // normalised 0.25.
  const double real = effect_.QueryParameterValue('driv');
  controller_->UpdateParameter("driv");
  ASSERT_EQ(drive.values.size(), 1u);
  EXPECT_DOUBLE_EQ(drive.values[0].value, real);
  EXPECT_EQ(drive.values[0].slot, 1u);
  EXPECT_TRUE(other.values.empty());
  EXPECT_EQ(hostHeard_, 0);
  // The id of every parameter is nobody's.
  controller_->BroadcastParameterUpdate(unsigned(-1), 1, nullptr);
  EXPECT_EQ(drive.values.size(), 1u);
}

TEST_F(ControllerFixture, WidgetChangeReachesTheDataModelOnce) {
  TestWidget& drive = Add("d", {'driv'});
  drive.SetValue(-6, 0, true);
  EXPECT_EQ(hostHeard_, 1);
  // Compared as floats because the value may pick up a rounding error on its way through the
  // normalised form.
  EXPECT_FLOAT_EQ(float(effect_.QueryParameterValue('driv')), -6.0f);
  EXPECT_EQ(controller_->UserUpdateNesting(), 0);
  // A widget without slots has nothing to send.
  TestWidget& bare = Add("b", {});
  bare.SetValue(3, 0, true);
  EXPECT_EQ(hostHeard_, 1);
}

TEST_F(ControllerFixture, TagsRemovalAndHighlight) {
  TestWidget& a = Add("a", {'driv'});
  TestWidget& b = Add("b", {'driv', 'mbyp'});
  // Made outside Add because it has to be destroyed halfway through the test, while the fixture
  // keeps its own widgets to the end.
  auto c = std::make_unique<TestWidget>("c", std::vector<unsigned>{'driv'});
  c->SetController(controller_.get());
  a.SetTag('help');
  b.SetTag('help');
  // Two widgets carry the tag, and the one added first is found.
  EXPECT_EQ(controller_->FindWidgetForTag('help'), &a);
  EXPECT_EQ(controller_->FindWidgetForTag('UPDT'), nullptr);
  // The widget itself lives on, so the checks below can show that neither highlights nor values
  // reach it any more.
  controller_->RemoveWidget(&a);
  EXPECT_EQ(controller_->FindWidgetForTag('help'), &b);
  c.reset();  // leaves the list by itself
  EXPECT_EQ(controller_->SetControlHighliteInfo("driv", true, 3), 0);
  EXPECT_FALSE(a.IsHighlighted(0));
  EXPECT_TRUE(b.IsHighlighted(0));
  EXPECT_EQ(b.HighlightColour(0), 3);
  // Slot 1 of b is 'mbyp', so a highlight for 'driv' leaves it dark.
  EXPECT_FALSE(b.IsHighlighted(1));
  controller_->UpdateParameter('driv');
  EXPECT_TRUE(a.values.empty());
  EXPECT_EQ(b.values.size(), 1u);
}

TEST_F(ControllerFixture, TouchAndReleaseReachTheHostsGestures) {
  std::string gestures;
  effect_.ParameterManager().GetParameterByID("driv")->fGesture = [&](bool t) { gestures += t ? "T" : "R"; };
  TestWidget& w = Add("w", {'driv'});
  w.Touch(0);
  EXPECT_EQ(w.TouchCount(), 1);
  w.Release(0);
  EXPECT_EQ(w.TouchCount(), 0);
  EXPECT_EQ(gestures, "TR");
}

TEST_F(ControllerFixture, ClipsResetOnceOnTheTickAfterOneThatSawAClip) {
  TestWidget& meter = Add("m", {}, 0, true);
  TestWidget& plain = Add("p", {});
  aax_.fMeterCount = 3;
  // A reset is due on the first clear tick after a clip, once for a run of clips: ticks two and
  // three clip and the count stays 0, tick four is clear and makes it 1, tick five adds nothing.
  // The clip on tick six leads to the second reset on tick seven.
  const struct {
    bool clipped;
    int resets;
  } ticks[] = {{false, 0}, {true, 0}, {true, 0}, {false, 1}, {false, 1}, {true, 1}, {false, 2}};
  for (const auto& t : ticks) {
    aax_.fClippedMeters.clear();
    if (t.clipped) aax_.fClippedMeters.insert(2);
    controller_->Idle();
    EXPECT_EQ(meter.clipResets, t.resets);
  }
  // It was added without idle, so no reset reaches it.
  EXPECT_EQ(plain.clipResets, 0);
}

TEST_F(ControllerFixture, PopupKeys) {
  TestWidget& a = Add("a", {'driv'}, 2);
  Add("x", {'driv'}, 0);
  TestWidget& b = Add("b", {'driv'}, 3);
  const juce::KeyPress tab(juce::KeyPress::tabKey);
  const juce::KeyPress shiftTab(juce::KeyPress::tabKey, juce::ModifierKeys::shiftModifier, 0);
  const juce::KeyPress commandPeriod('.', juce::ModifierKeys::commandModifier, '.');
  const juce::KeyPress escape(juce::KeyPress::escapeKey);
  const juce::KeyPress enter(juce::KeyPress::returnKey);

  a.PopupTextField(0);
  ASSERT_NE(a.Popup(), nullptr);
  EXPECT_EQ(a.Popup()->getText(), "0");
  EXPECT_EQ(a.Popup()->getParentComponent(), &a);
  // The font takes 15/24 of the widget's height: 15 for the 24 that Add gives.
  EXPECT_FLOAT_EQ(a.Popup()->getFont().getHeight(), 24 * 15 / 24.0f);
  EXPECT_TRUE(a.Popup()->isCurrentlyModal(false));
  a.Popup()->setText("7");
  Press(a, tab);  // accepted, the next sibling with fields skips x
  EXPECT_EQ(a.Popup(), nullptr);
  ASSERT_NE(b.Popup(), nullptr);
  Press(b, shiftTab);  // back to a's last field
  ASSERT_NE(a.Popup(), nullptr);
  EXPECT_EQ(a.Popup()->Slot(), 1u);
  // Tab keys move between widgets, not between the fields of one: going back from a's slot 1 skips
  // a's slot 0. Forward opens the next widget's first field, backward the previous one's last.
  Press(a, shiftTab);  // wraps round to b's last
  ASSERT_NE(b.Popup(), nullptr);
  EXPECT_EQ(b.Popup()->Slot(), 2u);
  // Command-period and escape close the field without accepting it, so the log has no "b2=" or
  // "b1=".
  Press(b, commandPeriod);
  EXPECT_EQ(b.Popup(), nullptr);
  b.PopupTextField(1);
  Press(b, escape);
  EXPECT_EQ(b.Popup(), nullptr);
  b.PopupTextField(0);
  b.Popup()->setText("9");
  Press(b, enter);
  EXPECT_EQ(b.Popup(), nullptr);
  // Closing the last field must also end its modal state, or the rest of the window would stay
  // blocked.
  EXPECT_FALSE(juce::Component::getCurrentlyModalComponent() != nullptr);
  EXPECT_EQ(log_,
            "open a0 a0=7 open b0 b0=0 open a1 a1=0 open b2 "
            "open b1 open b0 b0=9 ");
}

TEST_F(ControllerFixture, TabWithNoOtherFieldsOpensTheSameWidgetsFieldAgain) {
  TestWidget& a = Add("a", {'driv'}, 1);
  Add("x", {'driv'}, 0);
  a.PopupTextField(0);
  Press(a, tab_);
  ASSERT_NE(a.Popup(), nullptr);
  Press(a, shiftTab_);
  ASSERT_NE(a.Popup(), nullptr);
  // A click elsewhere while the field is modal accepts it.
  a.Popup()->inputAttemptWhenModal();
  EXPECT_EQ(a.Popup(), nullptr);
  EXPECT_EQ(log_, "open a0 a0=0 open a0 a0=0 open a0 a0=0 ");
}

TEST_F(ControllerFixture, HostHandledClickBuildsTheModifierSet) {
  using M = juce::ModifierKeys;
  // The left button sets no bit of its own, the right one sets the secondary button's, and the
  // keys add theirs independently. The control key is passed on as Command.
  const struct {
    int mods;
    uint32_t bits;
  } cases[] = {
      {M::leftButtonModifier, 0},
      {M::leftButtonModifier | M::shiftModifier, AAX_eModifiers_Shift},
      {M::leftButtonModifier | M::altModifier, AAX_eModifiers_Option},
      {M::leftButtonModifier | M::ctrlModifier, AAX_eModifiers_Command},
      {M::rightButtonModifier, AAX_eModifiers_SecondaryButton},
      {M::rightButtonModifier | M::shiftModifier | M::altModifier | M::ctrlModifier,
       AAX_eModifiers_Shift | AAX_eModifiers_Option | AAX_eModifiers_Command | AAX_eModifiers_SecondaryButton},
  };
  TestWidget& w = Add("w", {'driv'});
  auto source = juce::Desktop::getInstance().getMainMouseSource();
  for (const auto& c : cases) {
    // Emptied for each case, so that a size of 1 means one call for this click.
    container_.clicks.clear();
    juce::MouseEvent e(source, {1, 1}, M(c.mods), 0, 0, 0, 0, 0, &w, &w, juce::Time(), {1, 1}, juce::Time(), 1,
                       false);
    EXPECT_TRUE(controller_->Adapter()->HostHandledClick('driv', e));
    ASSERT_EQ(container_.clicks.size(), 1u);
    EXPECT_EQ(container_.clicks[0].id, "driv");
    EXPECT_EQ(container_.clicks[0].modifiers, c.bits) << c.mods;
  }
  // Anything the host answers here other than success leaves the click to the plug-in, so it
  // counts as not handled.
  container_.answer = -1;
  juce::MouseEvent e(source, {1, 1}, M(), 0, 0, 0, 0, 0, &w, &w, juce::Time(), {1, 1}, juce::Time(), 1, false);
  EXPECT_FALSE(controller_->Adapter()->HostHandledClick('driv', e));
  services_.container = nullptr;
  EXPECT_FALSE(controller_->Adapter()->HostHandledClick('driv', e));
}

TEST(ParameterControllerAdapter, DefaultsWithoutAHost) {
  // There is no fixture here, so JUCE must be started before the view and the button are made.
  juce::ScopedJuceInitialiser_GUI juce;
  QVParameterControllerAdapter base;
  EXPECT_EQ(base.QuerySampleRate(), 44100);
  EXPECT_EQ(base.GetParameterIndexForParameterId('driv'), -1);
  EXPECT_EQ(base.QueryParameterName('driv'), nullptr);
  // An adapter whose view has no host services answers the defaults too.
  QV_GUI_JuceContentView view(nullptr);
  QVParameterController controller(&view);
  auto* adapter = new AAX_ParameterControllerAdapter(&controller, &view);
  controller.SetParameterControllerAdapter(adapter);
  EXPECT_EQ(adapter->QueryParameterValue('driv'), 0);
  EXPECT_EQ(adapter->QuerySampleRate(), 44100);
  EXPECT_EQ(adapter->QueryHostComponent(), &view);
  QVTrackedMultistateButtonWidget button;
  button.SetState(2);
  // SetState writes slot 0 only; slot 1 keeps its 0.
  EXPECT_EQ(button.GetValue(0), 2);
  EXPECT_EQ(button.GetValue(1), 0);
  QVPopupTarget_VXODeskTether target;
  target.init()->handleItem(5);
  EXPECT_EQ(target.selectedItemId(), 5);
  // init clears the earlier choice of 5 and returns the target itself, which is why the calls can
  // be chained.
  EXPECT_EQ(target.init()->selectedItemId(), 0);
}

}  // namespace
