#include "widgets/KDXWidgetSeams.h"

// Seam: the widget core fills this with widget->Release().
void KDXReleaseWidgetTouch(KDXWidget*) {}
