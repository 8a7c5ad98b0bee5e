#include "console/KDXConsoleWidgetSeams.h"

#include <cstring>
#include <new>

#include "framework/KDXDebug.h"
#include "framework/KDXFastOffscreen.h"
#include "framework/KDXMenu.h"
#include "framework/KDXGeometry.h"
#include "platform/carbon/QDPorts.h"
#include "widgets/KDXKeyModifiers.h"
#include "widgets/KDXWidgetHost.h"
#include "widgets/QVMeter.h"
#include "widgets/QVMeterScale.h"
#include "widgets/QVMeteringData.h"

KDXWidget* VXOLabelPopupMenuCreator(const KDXRect& bounds, const KDXString& label, KDXWidgetHost* host,
                                    void* params) {
  if (params == nullptr) return new (std::nothrow) VXOLabelPopupMenu(bounds, label, host);
  return new (std::nothrow) VXOLabelPopupMenu(bounds, label, host, *static_cast<const SInt16*>(params));
}
