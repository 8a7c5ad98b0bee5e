// KDXParameterChangeHandler: a binding of one parameter to code rather
// than a widget. It is the VXOParameterContext the widget host's broadcast
// map holds (no widget, the static callback below), so every change of
// that parameter reaches the handler's HandleUpdate. The caller owns it
// and keeps it as long as the host broadcasts. Main thread only.
#pragma once

#include "pluginui/VXOPlugInUIWidgetHost.h"

class KDXParameterChangeHandler : public VXOParameterContext {
 public:
  KDXParameterChangeHandler(SInt32 parameterIndex, VXOPlugInUI* ui)
      : VXOParameterContext{parameterIndex, ui, 0, nullptr, &sParameterUpdateHandler} {}
  virtual ~KDXParameterChangeHandler() = default;
  KDXParameterChangeHandler(const KDXParameterChangeHandler&) = delete;
  KDXParameterChangeHandler& operator=(const KDXParameterChangeHandler&) = delete;

  virtual void HandleUpdate(double value) = 0;

  // The callback of every such context: the handler the context is part of.
  static void sParameterUpdateHandler(VXOParameterContext* context, double value) {
    if (context != nullptr) static_cast<KDXParameterChangeHandler*>(context)->HandleUpdate(value);
  }
};
