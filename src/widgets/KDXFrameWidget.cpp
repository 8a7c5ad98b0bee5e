/*
 * Passes construction to KDXWidget; the destructor has nothing to free.
 */
#include "widgets/KDXFrameWidget.h"

KDXFrameWidget::KDXFrameWidget(const KDXRect& bounds, const KDXString& name, KDXWidgetHost* host)
    : KDXWidget(bounds, name, host) {}

KDXFrameWidget::~KDXFrameWidget() = default;
