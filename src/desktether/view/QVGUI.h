// The plug-in's GUI on JUCE: the GUI object the host drives, the count of
// live GUI objects, the host services a view asks for, the base view with
// its background and parameter controller, and the plug-in's own view.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <memory>

#include "desktether/view/QVParameterController.h"
#include "desktether/view/QV_GUI_HostServices.h"
#include "platform/aax/AAX_CEffectGUI.h"

class QVTrackedMultistateButtonWidget;
class QVUpdateCheckWidget;

class QV_AAX_JuceCount {
 public:
  QV_AAX_JuceCount() { ++sCount; }
  virtual ~QV_AAX_JuceCount() { --sCount; }
  static int Count() { return sCount; }

 private:
  static inline int sCount = 0;
};

class QV_ViewComponent : public QV_GUI_JuceContentView {
 public:
  explicit QV_ViewComponent(QV_GUI_HostServices* services);
  ~QV_ViewComponent() override;

  virtual void TimerWakeup() {}
  virtual void InitUI();
  virtual void processUIConfigChange();
  virtual void SetControlHighliteInfo(const char* id, bool highlighted, int colour);
  virtual void setViewContainerSize(long width, long height);
  virtual void RefreshFromParameters();
  virtual QVEffectParameters* GetParameters();
  virtual double GetSampleRate();
  virtual int GetNumberOfInputChannels();
  virtual int GetNumberOfOutputChannels();
  virtual QVParameterController* GetUIController() { return fController.get(); }

  void UpdateParameter(const char* id);
  void paint(juce::Graphics& g) override;
  void mouseUp(const juce::MouseEvent& e) override;

  QVUpdateCheckWidget* UpdateCheckWidget() const { return fUpdateCheck; }
  const juce::Image& Background() const { return fBackground; }

 protected:
  void SetBackground(const juce::Image& image) { fBackground = image; }

  juce::Image fBackground;
  juce::Image fDefaultBackground;
  std::unique_ptr<QVParameterController> fController;
  QVTrackedMultistateButtonWidget* fHelpButton = nullptr;
  QVUpdateCheckWidget* fUpdateCheck = nullptr;
  std::unique_ptr<QVUpdateCheckWidget> fOwnedUpdateCheck;
};

class VXODeskTether_ViewComponent : public QV_ViewComponent {
 public:
  explicit VXODeskTether_ViewComponent(QV_GUI_HostServices* services);
  ~VXODeskTether_ViewComponent() override;
  void paint(juce::Graphics& g) override;

  // The logo of the bundle the plug-in's code was loaded from; an invalid
  // image when there is none.
  static juce::Image LoadLogo();
};

class QV_AAX_CEffectGUI_Juce : public AAX_CEffectGUI, public QV_AAX_JuceCount {
 public:
  QV_AAX_CEffectGUI_Juce();
  ~QV_AAX_CEffectGUI_Juce() override;

  void CreateViewContainer() override;
  void DeleteViewContainer() override;
  AAX_Result GetViewSize(AAX_Point* size) const override;
  AAX_Result TimerWakeup() override;
  AAX_Result ParameterUpdated(AAX_CParamID id) override;
  AAX_Result SetControlHighlightInfo(AAX_CParamID id, bool highlighted, int32_t colour) override;
  // When the host shuts the bundle down.
  static void FinalShutdown();

  QV_ViewComponent* View() const { return fView.get(); }

 protected:
  std::unique_ptr<QV_ViewComponent> fView;
};

class QV_GUI : public QV_AAX_CEffectGUI_Juce, public QV_GUI_HostServices {
 public:
  static constexpr int kTipsOffDelayMs = 100000;
  ~QV_GUI() override;

  void CreateViewContents() override;

  void SetShowToolTips(bool show) override;
  void setViewContainerSize(long width, long height) override;
  QVEffectParameters* GetParameters() override;
  double GetSampleRate() override;
  int GetNumberOfInputChannels() override;
  int GetNumberOfOutputChannels() override;
  QVParameterControllerAdapter* QVParameterControllerAdapterFactory(QVParameterController* controller,
                                                                    QV_ViewComponent* view) override;
  AAX_CEffectParameters* GetEffectParameters() override { return AAX_CEffectGUI::GetEffectParameters(); }
  AAX_IController* GetController() override { return AAX_CEffectGUI::GetController(); }
  AAX_IViewContainer* GetViewContainer() override { return AAX_CEffectGUI::GetViewContainer(); }

  // The process's one tooltip window, while a plug-in window lives.
  static juce::TooltipWindow* SharedTooltipWindow();
  // The delay last given to it.
  static int TooltipDelayMs();
};

class VXODeskTether_GUI : public QV_GUI {
 public:
  static AAX_CEffectGUI* Create();
  void CreateViewContents() override;
};
