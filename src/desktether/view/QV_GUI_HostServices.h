// What a plug-in view asks of the GUI object that made it, and the
// component that keeps that link.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

class AAX_CEffectParameters;
class AAX_IController;
class AAX_IViewContainer;
class QVEffectParameters;
class QVParameterController;
class QVParameterControllerAdapter;
class QV_ViewComponent;

class QV_GUI_HostServices {
 public:
  virtual ~QV_GUI_HostServices() = default;
  virtual void SetShowToolTips(bool show) = 0;
  virtual void setViewContainerSize(long width, long height) = 0;
  virtual QVEffectParameters* GetParameters() = 0;
  virtual double GetSampleRate() = 0;
  virtual int GetNumberOfInputChannels() = 0;
  virtual int GetNumberOfOutputChannels() = 0;
  virtual QVParameterControllerAdapter* QVParameterControllerAdapterFactory(QVParameterController* controller,
                                                                            QV_ViewComponent* view) = 0;
  // The GUI's own objects the parameter adapter reaches through it.
  virtual AAX_CEffectParameters* GetEffectParameters() = 0;
  virtual AAX_IController* GetController() = 0;
  virtual AAX_IViewContainer* GetViewContainer() = 0;
};

class QV_GUI_JuceContentView : public juce::Component {
 public:
  explicit QV_GUI_JuceContentView(QV_GUI_HostServices* services) : fHostServices(services) {}
  QV_GUI_HostServices* HostServices() const { return fHostServices; }

 private:
  QV_GUI_HostServices* fHostServices;
};
