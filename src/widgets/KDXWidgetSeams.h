// Seam of the widget toolkit: the calls the framework makes on widgets
// before the toolkit exists. The widget core replaces this file with its
// own KDXWidget (whose Release() ends a touch for automation and control
// surfaces). Main thread only.
#pragma once

class KDXWidget;

// Ends the widget's touch (KDXWidget::Release). Until the toolkit exists
// there are no widgets, and nothing is done.
void KDXReleaseWidgetTouch(KDXWidget* widget);
