// The host plug-in interface's GUI object: what the host calls to give a
// plug-in window its view, size, timer and parameter news.
#pragma once

#include "platform/aax/AAX.h"
#include "platform/aax/AAX_IViewContainer.h"

class AAX_CEffectParameters;
class AAX_IController;

class AAX_CEffectGUI {
 public:
  AAX_CEffectGUI() = default;
  virtual ~AAX_CEffectGUI() = default;
  AAX_CEffectGUI(const AAX_CEffectGUI&) = delete;
  AAX_CEffectGUI& operator=(const AAX_CEffectGUI&) = delete;

  // The host's first call: the instance's data model and controller, then
  // the view's contents.
  AAX_Result Initialize(AAX_CEffectParameters* effect, AAX_IController* controller) {
    fEffectParameters = effect;
    fController = controller;
    CreateViewContents();
    return AAX_SUCCESS;
  }
  // The host gives the window's container (or null to take it away).
  AAX_Result SetViewContainer(AAX_IViewContainer* container) {
    if (container == nullptr) {
      DeleteViewContainer();
      fViewContainer = nullptr;
      return AAX_SUCCESS;
    }
    fViewContainer = container;
    CreateViewContainer();
    return AAX_SUCCESS;
  }

  virtual void CreateViewContents() {}
  virtual void CreateViewContainer() {}
  virtual void DeleteViewContainer() {}
  virtual AAX_Result GetViewSize(AAX_Point* size) const = 0;
  virtual AAX_Result TimerWakeup() { return AAX_SUCCESS; }
  virtual AAX_Result ParameterUpdated(AAX_CParamID /*id*/) { return AAX_SUCCESS; }
  virtual AAX_Result SetControlHighlightInfo(AAX_CParamID /*id*/, bool /*highlighted*/, int32_t /*colour*/) {
    return AAX_SUCCESS;
  }

  AAX_CEffectParameters* GetEffectParameters() const { return fEffectParameters; }
  AAX_IController* GetController() const { return fController; }
  AAX_IViewContainer* GetViewContainer() const { return fViewContainer; }

 private:
  AAX_CEffectParameters* fEffectParameters = nullptr;
  AAX_IController* fController = nullptr;
  AAX_IViewContainer* fViewContainer = nullptr;
};

// The GUI creation procedure a plug-in registers.
typedef AAX_CEffectGUI* (*AAX_CCreateEffectGUIProc)();
