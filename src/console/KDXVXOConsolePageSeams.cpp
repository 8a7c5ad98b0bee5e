#include "console/KDXVXOConsolePageSeams.h"

#include "console/KDXConsoleWidgetCreators.h"
#include "widgets/KDXLogoButton.h"

KDXWidgetDescriptor gVXOGraphPageDescriptor[] = {
    {'btab', KDXTabbedBevelCreator, "", gConsolidatedBoxTabNames},
    {'btnb', KDXRadioButtonBarCreator, "Views", &gConsolidatedButtonBarNames},
    {'logo', KDXVXOLogoButtonCreator, "VXO Logo", nullptr},
    {0, nullptr, nullptr, nullptr}};

KDXWidgetDescriptor gVXORecordingDescriptor[] = {
    {'btab', KDXTabbedBevelCreator, "", gConsolidatedBoxTabNames},
    {'btnb', KDXRadioButtonBarCreator, "Views", &gConsolidatedButtonBarNames},
    {'logo', KDXVXOLogoButtonCreator, "VXO Logo", nullptr},
    {0, nullptr, nullptr, nullptr}};

VXOPlugInGraphWidgetHost::VXOPlugInGraphWidgetHost(KDXMultiWidgetHostWindow* window, long ditlId)
    : KDXDITLWidgetHost(ditlId, gVXOGraphPageDescriptor) {
  SetHostingWindow(window);
}

KDXVXORecordingWidgetHost::KDXVXORecordingWidgetHost(KDXMultiWidgetHostWindow* window, long ditlId,
                                                     KDXWidgetDescriptor* descriptors)
    : KDXDITLWidgetHost(ditlId, descriptors) {
  SetHostingWindow(window);
}
