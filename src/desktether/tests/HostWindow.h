// A host's window for the plug-in's view in the tests: the view container
// of the given type, which takes the size the view asks for.
#pragma once

#include <juce_gui_basics/juce_gui_basics.h>

#include "platform/aax/AAX_IViewContainer.h"

namespace desktethertest {

class HostWindow : public juce::Component, public AAX_IViewContainer {
 public:
  explicit HostWindow(int32_t type = AAX_eViewContainer_Type_NSView) : type_(type) {}
  int32_t GetType() override { return type_; }
  void* GetPtr() override { return static_cast<juce::Component*>(this); }
  AAX_Result SetViewSize(AAX_Point& size) override {
    setSize(int(size.horz), int(size.vert));
    return AAX_SUCCESS;
  }
  AAX_Result HandleParameterMouseDown(AAX_CParamID, uint32_t) override { return AAX_ERROR_UNIMPLEMENTED; }

 private:
  int32_t type_;
};

}  // namespace desktethertest
