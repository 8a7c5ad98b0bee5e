// KDXParameterReadoutWidget: a number in green on the host's background
// that the user may retype. It reports only typed values, to the widget's
// generic-parameter callback, as they were converted (no range applies);
// the labeler and converter are called with a null reference. Main thread
// only.
#pragma once

#include "widgets/KDXParameterControlWidget.h"

class KDXParameterReadoutWidget : public KDXWidget {
 public:
  KDXParameterReadoutWidget(const KDXRect& bounds, const KDXString& name, KDXWidgetHost* host);

  // Each answers the previous function; null is the built-in form ("%.2f"
  // shown, "%g" offered for typing, decimal conversion of what is typed).
  KDXLabeler SetLabeler(KDXLabeler labeler);
  KDXTextValueConverter SetTextValueConverter(KDXTextValueConverter converter);
  double QueryValue() const { return fValue; }

  long QueryNumberOfSupportedGenericParameters() override { return 1; }
  // Stores and shows the value; tells no one.
  void SetGenericParameterValue(long index, double value, int notify) override;
  bool CanPopup() override { return fEnabled != 0; }
  bool HitTestWheel(const KDXPoint&, long, long, long, bool) override { return false; }
  void Draw() override;
  // An enabled readout that is hit opens its entry; true.
  bool HitTest(TWind* window, const KDXPoint& where) override;
  bool DoPopup() override;

  double fValue = 0;
  KDXRect fTextRect;  // the drawn text grown by 3: where typing happens
  KDXLabeler fLabeler = nullptr;
  KDXTextValueConverter fTextValueConverter = nullptr;

 private:
  // The labeler's text or the built-in one, NUL-terminated.
  void Format(char* text, long room, const char* builtIn) const;
};
