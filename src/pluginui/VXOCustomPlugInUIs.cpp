/*
 * Gives several plug-in panels a shared behaviour, a disclosure button that moves the panel's
 * right edge to show or hide its graphs, and creates panels from a class name. Initialize finds
 * the button and the graphs and measures both edges; a hit on the button then resizes the UI, and
 * a multiparameter update locks the graphs until it ends. The derived classes here only supply
 * layout numbers, a descriptor table and graph tags. VXOInstallBuiltInUIs hands the name lookup to
 * the host side, so it has to run before panels are requested that way.
 */
#include "pluginui/VXOCustomPlugInUIs.h"

#include <cstring>
#include <new>

#include "hosting/VXOPlugIn.h"
#include "pluginui/BrisaEqUI.h"
#include "pluginui/VXOTransientControllerUI.h"
#include "plugins/VXOBuiltInPlugInType.h"
#include "pluginui/VXOCustomUIDescriptors.h"
#include "widgets/KDXKneeWidget.h"
#include "widgets/KDXTrackedButtonWidget.h"
#include "widgets/KDXTransferFunctionWidget.h"

namespace {

// Only exactly two outputs select the stereo layout: the limiter gets 4223 with two, and 4222 with
// one, with six or without a plug-in. It is a free function because it runs before the base class
// is constructed.
long ChooseDITL(VXOPlugIn* plugin, long ditl, long ditlStereo) {
  return plugin != nullptr && plugin->GetNumberOfOutputs() == 2 ? ditlStereo : ditl;
}

SInt32 RightEdge(KDXWidget* w) {
  if (w == nullptr) return 0;
  KDXRect r;
  w->QueryWidgetBounds(r);
  return r.right;
}

}  // namespace

VXOGraphsDisclosureUI::VXOGraphsDisclosureUI(long ditl, long ditlStereo, int table,
                                             std::initializer_list<UInt32> graphIds, bool boundsFollowDisclosure,
                                             VXOPlugIn* plugin, VXOPlugInEnvironment* environment)
    : VXOWidgetBasedPlugInUI(ChooseDITL(plugin, ditl, ditlStereo), VXOCustomUIDescriptors(table), plugin,
                             environment),
      fGraphIds(graphIds),
      fGraphs(graphIds.size()),
      fBoundsFollowDisclosure(boundsFollowDisclosure) {}

// The base goes first, since the lookups below use fWidgetHost without a test.
bool VXOGraphsDisclosureUI::Initialize() {
  if (!VXOWidgetBasedPlugInUI::Initialize()) return false;
  fDisclosure = dynamic_cast<KDXTrackedToggleButtonWidget*>(fWidgetHost->FindWidget('gdsc'));
  FindGraphs();
  fFaderEdge = RightEdge(fWidgetHost->FindWidget('bvl1'));
  fGraphEdge = RightEdge(fWidgetHost->FindWidget('bvl2'));
  // The panel starts disclosed: state 1 makes DisclosedRight return fGraphEdge.
  if (fDisclosure != nullptr) fDisclosure->SetState(1, 0);
  return true;
}

// Also called at the start of a multiparameter update, so a graph not found earlier gets another
// try. Graphs already found are skipped, and without a widget host nothing happens.
void VXOGraphsDisclosureUI::FindGraphs() {
  if (fWidgetHost == nullptr) return;
  for (size_t i = 0; i < fGraphIds.size(); ++i) {
    Graph& g = fGraphs[i];
    if (g.knee != nullptr || g.curve != nullptr) continue;
    KDXWidget* w = fWidgetHost->FindWidget(fGraphIds[i]);
    // The cast that does not fit yields null, as both do for a missing widget, so the users of a
    // Graph test each pointer.
    g.knee = dynamic_cast<KDXKneeWidget*>(w);
    g.curve = dynamic_cast<KDXTransferFunctionWidget*>(w);
  }
}

// fDisclosure must not be null; both callers check it first.
SInt32 VXOGraphsDisclosureUI::DisclosedRight() const {
  return fDisclosure->QueryState() != 0 ? fGraphEdge : fFaderEdge;
}

void VXOGraphsDisclosureUI::QueryBounds(VXORect& bounds) {
  VXOWidgetBasedPlugInUI::QueryBounds(bounds);
  if (fBoundsFollowDisclosure && fDisclosure != nullptr) bounds.right = DisclosedRight();
}

// QueryBounds supplies the other three sides. The right edge is set again here because QueryBounds
// adjusts it only when fBoundsFollowDisclosure is true, which it is not for the limiter and
// compressor panels.
void VXOGraphsDisclosureUI::HandleWidgetHit(short widget) {
  if (fDisclosure == nullptr || widget != fDisclosure->QueryWidgetNumber()) return;
  VXORect r{};
  QueryBounds(r);
  r.right = DisclosedRight();
  SetUIBounds(r);
}

void VXOGraphsDisclosureUI::BeginMultiparameterUpdate() {
  FindGraphs();
  for (Graph& g : fGraphs) {
    if (g.knee != nullptr) g.knee->LockUpdates();
    if (g.curve != nullptr) g.curve->LockUpdates();
  }
}

// Must follow a matching Begin. It does no lookup of its own and unlocks the graphs already held
// in fGraphs.
void VXOGraphsDisclosureUI::EndMultiparameterUpdate() {
  for (Graph& g : fGraphs) {
    if (g.knee != nullptr) g.knee->UnlockUpdates();
    if (g.curve != nullptr) g.curve->UnlockUpdates();
  }
}

VXOLimitUI::VXOLimitUI(VXOPlugIn* plugin, VXOPlugInEnvironment* environment)
    : VXOGraphsDisclosureUI(4222, 4223, kVXOLimitTable, {'ckne'}, false, plugin, environment) {}

VXOCompUI::VXOCompUI(VXOPlugIn* plugin, VXOPlugInEnvironment* environment)
    : VXOGraphsDisclosureUI(4530, 4531, kVXOCompTable, {'ckne'}, false, plugin, environment) {}

VXOEqUI::VXOEqUI(VXOPlugIn* plugin, VXOPlugInEnvironment* environment)
    : VXOGraphsDisclosureUI(4226, 4227, kVXOEqTable, {'etrf'}, true, plugin, environment) {}

VXOEqUI_12::VXOEqUI_12(VXOPlugIn* plugin, VXOPlugInEnvironment* environment)
    : VXOGraphsDisclosureUI(4228, 4229, kVXOEq12Table, {'etrf'}, true, plugin, environment) {}

VXOStripUI::VXOStripUI(VXOPlugIn* plugin, VXOPlugInEnvironment* environment)
    : VXOGraphsDisclosureUI(4220, 4221, kVXOStripTable, {'hltr', 'ctrf', 'etrf', 'gkne', 'ckne'}, true, plugin,
                            environment) {}

namespace {

template <class UI>
VXOPlugInUI* Make(VXOPlugIn* plugin, VXOPlugInEnvironment* environment) {
  // A failed allocation gives null instead of an exception; an exception thrown by the constructor
  // itself still gets through.
  return new (std::nothrow) UI(plugin, environment);
}

struct Maker {
  const char* name;
  VXOPlugInUI* (*make)(VXOPlugIn*, VXOPlugInEnvironment*);
};

// Names are compared exactly, including case. A new panel class can be created by name only once
// it has an entry here.
const Maker kMakers[] = {
    {"VXOLimitUI", Make<VXOLimitUI>}, {"VXOCompUI", Make<VXOCompUI>},   {"VXOEqUI", Make<VXOEqUI>},
    {"VXOEqUI_12", Make<VXOEqUI_12>}, {"VXOStripUI", Make<VXOStripUI>}, {"BrisaEqUI", Make<BrisaEqUI>},
    {"VXOTransientControllerUI", Make<VXOTransientControllerUI>},
};

}  // namespace

// Null means no class name, an unknown one or a failed allocation, so callers have to test the
// result.
VXOPlugInUI* VXOMakeBuiltInUI(const char* uiClass, VXOPlugIn* plugin, VXOPlugInEnvironment* environment) {
  if (uiClass == nullptr) return nullptr;
  for (const Maker& m : kMakers)
    if (std::strcmp(m.name, uiClass) == 0) return m.make(plugin, environment);
  return nullptr;
}

void VXOInstallBuiltInUIs() { VXOSetBuiltInUIMaker(VXOMakeBuiltInUI); }
