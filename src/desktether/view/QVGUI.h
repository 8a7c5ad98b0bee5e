// The plug-in's GUI on JUCE: the GUI object the host drives, the count of
// live GUI objects, the host services a view asks for, the base view with
// its background and parameter controller, and the plug-in's own view.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include <cstdint>
#include <memory>
#include <optional>

#include "desktether/view/QVParameterController.h"
#include "desktether/view/QV_GUI_HostServices.h"
#include "platform/aax/AAX_CEffectGUI.h"

class QVTrackedMultistateButtonWidget;
class QVUpdateCheckWidget;

// The window at a screen point (the toolkit's logical coordinates),
// skipping `excluded`: the platform's number of the topmost window there,
// 0 when there is none; nullopt when the screen's window list cannot be
// read.
std::optional<uint64_t> qv_windowAtPoint(uint64_t excluded, juce::Point<int> screenPoint);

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
  // A point another window covers (the DAW's, a floating console window)
  // is not the view's: that window keeps its events.
  bool hitTest(int x, int y) override;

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
  // When the host shuts the bundle down: here, as the plug-in format's
  // wrapper shuts the toolkit down (which it does itself). Ends what the
  // GUI objects keep for the process.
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
