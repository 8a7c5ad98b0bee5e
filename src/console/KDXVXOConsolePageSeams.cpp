/*
 * Makes the console window's graph and recording pages, either through an installed maker or as
 * plain DITL hosts over the descriptor arrays here. The maker is looked up at each call, so
 * installing one affects only pages made afterwards.
 */
#include "console/KDXVXOConsolePageSeams.h"

#include "console/KDXConsoleWidgetCreators.h"
#include "widgets/KDXLogoButton.h"

// Ends with a tag 0 row because the host is given no row count.
KDXWidgetDescriptor gVXOGraphPageDescriptor[] = {
    {'btab', KDXTabbedBevelCreator, "", gConsolidatedBoxTabNames},
    {'btnb', KDXRadioButtonBarCreator, "Views", &gConsolidatedButtonBarNames},
    {'logo', KDXVXOLogoButtonCreator, "VXO Logo", nullptr},
    {0, nullptr, nullptr, nullptr}};

KDXWidgetDescriptor gVXOPlainRecordingDescriptor[] = {
    {'btab', KDXTabbedBevelCreator, "", gConsolidatedBoxTabNames},
    {'btnb', KDXRadioButtonBarCreator, "Views", &gConsolidatedButtonBarNames},
    {'logo', KDXVXOLogoButtonCreator, "VXO Logo", nullptr},
    {0, nullptr, nullptr, nullptr}};

namespace {
VXOGraphPageMaker gGraphPageMaker = nullptr;
VXORecordingPageMaker gRecordingPageMaker = nullptr;
}  // namespace

void VXOSetGraphPageMaker(VXOGraphPageMaker maker) { gGraphPageMaker = maker; }

KDXDITLWidgetHost* VXOMakeGraphPage(KDXMultiWidgetHostWindow* window, long ditlId) {
  // The maker's page is returned as it comes; SetHostingWindow below is called only for the plain
  // page.
  if (gGraphPageMaker != nullptr) return gGraphPageMaker(window, ditlId);
  auto* page = new KDXDITLWidgetHost(ditlId, gVXOGraphPageDescriptor);
  page->SetHostingWindow(window);
  return page;
}

void VXOSetRecordingPageMaker(VXORecordingPageMaker maker) { gRecordingPageMaker = maker; }

KDXDITLWidgetHost* VXOMakeRecordingPage(KDXMultiWidgetHostWindow* window, long ditlId) {
  if (gRecordingPageMaker != nullptr) return gRecordingPageMaker(window, ditlId);
  auto* page = new KDXDITLWidgetHost(ditlId, gVXOPlainRecordingDescriptor);
  page->SetHostingWindow(window);
  return page;
}
