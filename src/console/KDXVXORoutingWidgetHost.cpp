/*
 * Wires up a routing pane for one selected box and carries the user's choices to that box. The
 * constructor finds the widgets by four-character tag and hooks up their callbacks; ActivateHost
 * then fits them to the selected box, and runs again when a box tab is clicked. The pane keeps no
 * copy of the box's data: it asks fServices for the selected index and its backing data each time.
 * A popup choice passes through PatchbayHelper to RouteOutput, which sends a mapped source number
 * to the box and stores the plain menu item in the backing data. BuildRouterChannelPopupMenu,
 * CountSourceItems and MapPatchbaySource share one item numbering, so they have to change
 * together.
 */
#include "console/KDXVXORoutingWidgetHost.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "boxaccess/VXOMixer.h"
#include "console/KDXConsoleWidgetCreators.h"
#include "console/KDXHierarchicalParamPopup.h"
#include "console/KDXMatrixConfigPayload.h"
#include "console/KDXRoundedAlphaTabbedBevel.h"
#include "console/KDXVXOConsoleBoxTables.h"
#include "console/KDXVXOConsoleWindow.h"
#include "console/KDXVXOMixerSection.h"
#include "framework/KDXBackingPixmap.h"
#include "framework/KDXBitVector.h"
#include "framework/KDXDebug.h"
#include "framework/KDXFont.h"
#include "framework/KDXLocalize.h"
#include "framework/KDXMenu.h"
#include "framework/KDXResource.h"
#include "model/KDXPortPathTuple.h"
#include "model/KDXVXOBackingData.h"
#include "model/VXOSystemModel.h"
#include "platform/carbon/QDPorts.h"
#include "platform/carbon/QDRegions.h"
#include "widgets/KDXCSLabelWidget.h"
#include "widgets/KDXKeyModifiers.h"
#include "widgets/KDXLogoButton.h"
#include "widgets/KDXMultiWidgetHostWindow.h"
#include "widgets/KDXTransparentPopupMenuWidget.h"
#include "widgets/KDXScrollBarWidget.h"

KDXParamPopupBlock gRouterParamPopupParams{"Router", 'pbcb'};
KDXParamPopupBlock gMatrixParamPopupParams{"Matrix", 'mtrx'};

// Twenty widget rows and a zero row that closes the table; the array size here and in the header
// has to follow when a row is added. There is no 'vscl' or 'updt' row, which is why the pane
// treats the vertical scroll bar and the update button as optional.
KDXWidgetDescriptor gVXORoutingDescriptor[21] = {
    {'logo', KDXVXOLogoButtonCreator, "VXO Logo", nullptr},
    {'blkd', KDXTRV2BlockDiagramCreator, "TRV-2 Diagram", nullptr},
    {'bvl2', KDXBevelCreator, "", nullptr},
    {'fram', KDXBevelCreator, "", nullptr},
    {'btnb', KDXRadioButtonBarCreator, "Views", static_cast<void*>(&gButtonBarNames)},
    {'btab', KDXTabbedBevelCreator, "", static_cast<void*>(gBoxTabNames)},
    {'hscl', KDXScrollbarCreator, "Horizontal Scrollbar", nullptr},
    {'mtrx', KDXRoutingMatrixCreator, "Routing Matrix", nullptr},
    {'inpL', KDXLabelCreator, "In 1", nullptr},
    {'outL', KDXLabelCreator, "Out 1", nullptr},
    {'mtxL', KDXLabelCreator, "Matrix Parameters", nullptr},
    {'pbrL', KDXLabelCreator, "Patchbay Parameters", nullptr},
    {'outS', KDXLabelCreator, "Output Patchbay", nullptr},
    {'dstL', KDXLabelCreator, "Output", nullptr},
    {'srcL', KDXLabelCreator, "Source", nullptr},
    {'inpp', KDXPopupReadoutCreator, "InputPopup", &gMatrixRouteParams},
    {'outp', KDXPopupReadoutCreator, "OutputPopup", &gMatrixRouteParams},
    {'div3', KDXDividerCreator, "Div", nullptr},
    {'rpcp', KDXParamControlPopupCreator, "Routing", &gRouterParamPopupParams},
    {'mtxp', KDXParamControlPopupCreator, "Matrix", &gMatrixParamPopupParams},
    {0, nullptr, nullptr, nullptr},
};

const char* const g4774InputPathNames[36] = {
    "Analog 1",
    "Analog 2",
    "Analog 3",
    "Analog 4",
    "Analog 5",
    "Analog 6",
    "Analog 7",
    "Analog 8",
    "Digital L",
    "Digital R",
    "ADAT 1",
    "ADAT 2",
    "ADAT 3",
    "ADAT 4",
    "ADAT 5",
    "ADAT 6",
    "ADAT 7",
    "ADAT 8",
    "DAW 1",
    "DAW 2",
    "DAW 3",
    "DAW 4",
    "DAW 5",
    "DAW 6",
    "DAW 7",
    "DAW 8",
    "DAW 9",
    "DAW 10",
    "DAW 11",
    "DAW 12",
    "DAW 13",
    "DAW 14",
    "DAW 15",
    "DAW 16",
    "DAW 17",
    "DAW 18",
};

namespace {

// Turns a missing string, or one without storage, into "", so callers can build a std::string or
// KDXString from the result without a null test.
const char* Text(const KDXString* s) { return s != nullptr && s->GetStorage() != nullptr ? s->GetStorage() : ""; }

// The model's units, the selection kept here.
class DefaultServices : public KDXVXORoutingPaneServices {
 public:
  long QueryCurrentBox() override { return fCurrent; }
  void SelectBox(long n) override { fCurrent = n; }
  KDXVXOBackingData* QueryBoxBackingData(long n) override {
    // The sign is tested before the cast, since narrowing a negative long to UInt32 could
    // otherwise yield a valid-looking index.
    if (gVXOSystemModel != nullptr && n >= 0 && UInt32(n) < gVXOSystemModel->GetNumberOfUnits())
      if (KDXVXOBackingData* unit = gVXOSystemModel->GetUnit(UInt32(n))) return unit;
    // Built on the first request that finds no unit, then kept for the life of the program. Each
    // later request without a unit gets this same object, so a change made to it is still there
    // the next time.
    static KDXVXOBackingData* standby = [] {
      auto* bd = new KDXVXOBackingData(true);
      InitializeConfigMatrixData(1, false, *bd);
      return bd;
    }();
    return standby;
  }
  KDXVXOMixerSection* QueryLegacyMixerSection() override { return nullptr; }
  bool IsActivePane(KDXWidgetHost*) override { return true; }

 private:
  // Stored without a range check; the lookups that use the index compare it with the number of
  // units themselves.
  long fCurrent = 0;
};

}  // namespace

KDXVXORoutingPaneServices* KDXDefaultRoutingPaneServices() {
  // One shared object, built on first use. Panes that take the default therefore share one
  // selection, and none of them may delete it.
  static DefaultServices services;
  return &services;
}

KDXVXORoutingWidgetHost::KDXVXORoutingWidgetHost(KDXMultiWidgetHostWindow* window, long itemListId,
                                                 KDXWidgetDescriptor* descriptors,
                                                 KDXVXORoutingPaneServices* services)
    : KDXDITLWidgetHost(itemListId, descriptors),
      fServices(services != nullptr ? services : KDXDefaultRoutingPaneServices()) {
  if (window != nullptr) SetHostingWindow(window);
  // Collects drawing until the AccumulateFlush at the end of the constructor; an early return
  // added between the two would leave the backing accumulating.
  if (fBacking != nullptr) fBacking->Accumulate();
  Freeze();
  KDXRect bounds;
  QueryBounds(bounds);
  bounds.right += 4;
  bounds.bottom += 5;
  SetBounds(bounds);
  // The backing grows with the pane: one of the item list's size would be
  // stretched over the window the pane sizes.
  if (fBacking != nullptr) fBacking->ResizeBounds(bounds, bounds);
  Unfreeze();

  fBackgroundResource = new KDXPictureResource(4600);
  KDXAssertText(fBackgroundResource != nullptr, "fBackgroundPict != NULL", "");
  LoadBackgroundResource();

  // The cast is checked, so a widget of another class under this tag gives null, just as a missing
  // one does. The static_casts below have no such check and rely on the descriptor table pairing
  // each tag with the right creator.
  fMatrix = dynamic_cast<KDXMatrixWidgetDWH*>(FindWidget('mtrx'));
  KDXAssertText(fMatrix != nullptr, "fMatrix != NULL", "");
  fVScroll = static_cast<KDXScrollBarWidget*>(FindWidget('vscl'));
  fHScroll = static_cast<KDXScrollBarWidget*>(FindWidget('hscl'));
  KDXAssertText(fHScroll != nullptr, "fHScroll != NULL", "");
  fRadioButtonBar = static_cast<KDXRadioButtonBar*>(FindWidget('btnb'));
  KDXAssertText(fRadioButtonBar != nullptr, "fRadioButtonBar != NULL", "");
  fUpdateButton = FindWidget('updt');

  if (fVScroll != nullptr) fVScroll->MoveWidgetBy(KDXPoint(1, 0));
  if (fHScroll != nullptr) {
    fHScroll->MoveWidgetBy(KDXPoint(0, 1));
    KDXRect r;
    fHScroll->QueryWidgetBounds(r);
    r.right += 1;
    fHScroll->SetWidgetBounds(r);
  }

  if (fMatrix != nullptr) {
    fMatrix->SetOwner(this);
    fMatrix->Init();
    fMatrix->SetVScrollbar(fVScroll);
    fMatrix->SetHScrollbar(fHScroll);
  }

  {
    // The labels' names: the paths of a 4774 without the card, from its tables.
    const std::vector<std::string> inputNames = KDXBoxTablePathNames(0, false, true);
    const std::vector<std::string> outputNames = KDXBoxTablePathNames(0, false, false);
    // Labels and names are paired purely by position, so the order of the labels in the item list
    // has to match the order of the paths in the box tables.
    WidgetIterator inputs('inpL', this), outputs('outL', this);
    for (const std::string& name : inputNames) {
      KDXWidget* label = inputs.Next();
      if (label == nullptr) break;
      label->SetName(KDXString(name.c_str()));
      if (auto* l = dynamic_cast<KDXCSLabelWidget*>(label)) l->SetShouldNeutralize(1);
    }
    long n = 0;
    // Labels beyond the last table name keep the name they have but are still recorded, because
    // ActivateHost later renames and hides them by output index.
    for (KDXWidget* label = outputs.Next(); label != nullptr && n < kPatchbayOutputs; label = outputs.Next(), ++n) {
      if (size_t(n) < outputNames.size()) label->SetName(KDXString(outputNames[size_t(n)].c_str()));
      if (auto* l = dynamic_cast<KDXCSLabelWidget*>(label)) l->SetShouldNeutralize(1);
      fOutputLabels[n] = label;
    }
  }

  KDXVXOBackingData* bd = QueryCurrentBoxConfig();
  WidgetIterator popups('outp', this);
  // The popups fill fPopups from the front and the loop stops at the first one missing, so the
  // array has no gaps. Loops elsewhere depend on this when they end at the first null entry.
  for (long i = 0; i < kPatchbayOutputs; ++i) {
    auto* popup = dynamic_cast<KDXRoutingSourcePopup*>(popups.Next());
    if (popup == nullptr) break;
    // The menu's items come from the callback, with the pane as its reference, so the source list
    // can follow the matrix's paths instead of being fixed in the item list.
    if (popup->QueryPopupMenu() != nullptr) popup->QueryPopupMenu()->SetBuildHelper(BuildRouterChannelPopupMenu, this);
    popup->SetState(bd != nullptr ? bd->QueryState().patchbay.routes[i] : 0, 0);
    // The popup keeps a pointer into this member array, which tells the static PatchbayHelper
    // which pane and output were meant. The entry has to stay at the same address while the popup
    // can still call back.
    fPatchbayRefs[i] = {this, i};
    popup->SetRefCon(&fPatchbayRefs[i]);
    popup->SetHelper(PatchbayHelper);
    fPopups[i] = popup;
  }

  // The preset popups of the item list carry the handlers (a list without
  // them has no presets).
  fPatchbayPresets = dynamic_cast<KDXHierarchicalParamPopup*>(FindWidget('rpcp'));
  if (fPatchbayPresets != nullptr) fPatchbayPresets->SetHandler(new KDXPatchbayHandler(this));
  fMatrixPresets = dynamic_cast<KDXHierarchicalParamPopup*>(FindWidget('mtxp'));
  if (fMatrixPresets != nullptr) fMatrixPresets->SetHandler(new KDXMatrixHandler(this));

  fBoxTabs = static_cast<KDXRoundedAlphaTabbedBevel*>(FindWidget('btab'));

  // Without box tabs the notice is placed by the pane's own bounds.
  KDXRect tabs = fBounds;
  if (fBoxTabs != nullptr) fBoxTabs->QueryWidgetBounds(tabs);
  const SInt32 middle = (tabs.top + tabs.bottom) / 2;
  KDXString notice("Use Mixer Window For Routing on Unit with 7k Card");
  KDXLocalizeString(notice);
  m7kBoxLabel = new (std::nothrow) KDXCSLabelWidget(KDXRect(middle - 20, tabs.left, tabs.right, middle), notice, this);
  KDXAssertText(m7kBoxLabel != nullptr, "m7kBoxLabel != NULL", "");
  if (m7kBoxLabel != nullptr) {
    m7kBoxLabel->SetDoScaleFont(1);
    KDXFont bold;
    bold.Bold();
    m7kBoxLabel->SetCustomFont(bold);
    m7kBoxLabel->SetJustification(1);
    // Starts hidden; ActivateHost shows it when the selected box has the card.
    m7kBoxLabel->ShowHide(0);
  }
  if (fBacking != nullptr) fBacking->AccumulateFlush();
}

KDXVXORoutingWidgetHost::~KDXVXORoutingWidgetHost() {
  // The notice is not one of the widgets the item list made.
  if (m7kBoxLabel != nullptr) RemoveWidget(m7kBoxLabel);  // which deletes it
  m7kBoxLabel = nullptr;
}

// ---- the current box

long KDXVXORoutingWidgetHost::QueryCurrentBox() { return fServices->QueryCurrentBox(); }

KDXVXOBackingData* KDXVXORoutingWidgetHost::QueryCurrentBoxConfig() {
  return fServices->QueryBoxBackingData(QueryCurrentBox());
}

SInt32 KDXVXORoutingWidgetHost::QueryCurrentBoxID() {
  const long n = QueryCurrentBox();
  if (gVXOSystemModel == nullptr || n < 0 || UInt32(n) >= gVXOSystemModel->GetNumberOfUnits()) return -1;
  KDXVXOBackingData* unit = gVXOSystemModel->GetUnit(UInt32(n));
  return unit != nullptr ? unit->QueryCurrentBoxID() : -1;
}

KDXVXOMixerSection* KDXVXORoutingWidgetHost::QueryMixerSection() { return fServices->QueryLegacyMixerSection(); }

void KDXVXORoutingWidgetHost::MixerTabsChanged() {
  // The names are refreshed before the popups are redrawn, so the redraw can pick up the new ones.
  fServices->RefreshChannelNames();
  RefreshPatchbay();
}

// ---- the host

void KDXVXORoutingWidgetHost::ShowTagged(UInt32 tag, int visible) {
  // Several widgets can carry the same tag, so the whole run is walked rather than taking one from
  // FindWidget.
  WidgetIterator it(tag, this);
  for (KDXWidget* w = it.Next(); w != nullptr; w = it.Next()) w->ShowHide(visible);
}

// Brings every control in line with the selected box. It reads the selection through the services,
// so a new box has to be selected before this is called. Both ways out flush the updates gathered
// at the start.
void KDXVXORoutingWidgetHost::ActivateHost() {
  if (fBoxTabs != nullptr) fBoxTabIndex = fBoxTabs->QueryCurrentTab();
  AccumulateGraphicUpdates();
  KDXVXOBackingData* bd = QueryCurrentBoxConfig();
  const bool card = bd != nullptr && bd->QueryUbergraphHost() != nullptr;
  auto show = [](KDXWidget* w, int on) {
    if (w != nullptr) w->ShowHide(on);
  };
  // With the card present the routing controls are hidden, the notice is shown and the method
  // returns early. CacheBoxes is not reached on this path, so the tabs are then brought up to date
  // by IdleWidgets.
  if (card) {
    show(fMatrix, 0);
    show(fHScroll, 0);
    show(fVScroll, 0);
    show(fPatchbayPresets, 0);
    show(fMatrixPresets, 0);
    for (UInt32 tag : {UInt32('mtxL'), UInt32('dstL'), UInt32('srcL'), UInt32('outS'), UInt32('pbrL'),
                       UInt32('div3'), UInt32('outL'), UInt32('outp')})
      ShowTagged(tag, 0);
    show(m7kBoxLabel, 1);
    FocusBacking();
    RedrawParent();
    UnfocusBacking();
    FlushGraphicUpdates();
    return;
  }
  show(fMatrix, 1);
  show(fHScroll, 1);
  show(fVScroll, 1);
  show(fPatchbayPresets, 1);
  show(fMatrixPresets, 1);
  // 'outL', 'outp' and 'div3' were hidden by tag above but are left out here, because the loops
  // below decide for each of them whether this box needs it.
  for (UInt32 tag : {UInt32('mtxL'), UInt32('dstL'), UInt32('srcL'), UInt32('outS'), UInt32('pbrL')})
    ShowTagged(tag, 1);
  show(m7kBoxLabel, 0);
  CacheBoxes();

  const long outputs = bd != nullptr ? bd->QueryNumberOfOutputPaths() : 0;
  {
    WidgetIterator divs('div3', this);
    long n = 0;
    // The first divider is shown for every box without the card, the others only from 20 outputs
    // up: with 18 outputs one divider is visible, with 20 all of them are.
    for (KDXWidget* d = divs.Next(); d != nullptr; d = divs.Next(), ++n) d->ShowHide(n == 0 || outputs > 19);
  }
  for (long i = 0; i < kPatchbayOutputs; ++i) {
    KDXRoutingSourcePopup* popup = fPopups[i];
    KDXWidget* label = fOutputLabels[i];
    // Rows past the box's last output fall to the else branch and are hidden, so nothing of a
    // larger box stays visible after switching to a smaller one. Without backing data the count is
    // 0 and every row is hidden.
    if (i < outputs && bd != nullptr) {
      const KDXPortPathTuple* out = bd->QueryState().outputTuples[size_t(i)].get();
      if (popup != nullptr) {
        popup->SetState(bd->QueryState().patchbay.routes[i], 0);
        popup->ShowHide(1);
        // An output under monitor control still shows its route, but its popup is disabled so the
        // user cannot change it here.
        popup->SetEnable(!out->QueryUnderMonitorControl());
      }
      if (label != nullptr) {
        std::string name = Text(out->fHardwareName);
        // The prefix goes on a local copy, so the tuple's stored name is unchanged and repeated
        // activations do not stack prefixes.
        if (bd->QueryUsesFirewireReturn() && out->fAudioPathType == 1) name = "FWR/" + name;
        label->SetName(KDXString(name.c_str()));
        label->ShowHide(1);
      }
    } else {
      show(popup, 0);
      show(label, 0);
    }
  }
  if (fMatrix != nullptr) {
    fMatrix->TakeCounts();
    // TakeCounts has to come first, since the comparison uses the matrix's new input count. The
    // bar is handed over again only when its maximum differs from that count; otherwise a redraw
    // is enough.
    if (fHScroll != nullptr && fHScroll->QueryMaximum() != double(fMatrix->QueryInputsPerBox()))
      fMatrix->SetHScrollbar(fHScroll);
    else
      fMatrix->UpdateParent();
    fMatrix->RefreshMixerTabs();
  }
  FlushGraphicUpdates();
}

// Rebuilds the tabs so that tab i stands for unit i of the model, then makes the tab bar and the
// services agree on the selection.
void KDXVXORoutingWidgetHost::CacheBoxes() {
  if (fBoxTabs == nullptr || gVXOSystemModel == nullptr) return;
  const long count = long(gVXOSystemModel->GetNumberOfUnits());
  long current = QueryCurrentBox();
  fBoxTabs->SetNumberOfTabs(count, 0);
  for (long i = 0; i < count; ++i) {
    KDXVXOBackingData* unit = gVXOSystemModel->GetUnit(UInt32(i));
    // A null unit is skipped but keeps its tab, so the tabs after it still match their unit
    // indices.
    if (unit == nullptr) continue;
    char name[256] = {};
    unit->QueryBoxName(name);
    fBoxTabs->SetNthTabName(i, KDXString(name), 0);
    fBoxTabs->SetTabMap(i, long(unit->QueryBoxSerialNumber()));
  }
  // Pulls the selection back when boxes have gone: with 2 boxes left, a selection of 4 becomes 1.
  // With no boxes it becomes -1, which the next test leaves alone.
  if (current >= count) current = count - 1;
  if (current != -1 && current < fBoxTabs->QueryNumberOfTabs()) {
    if (fBoxTabs->QueryCurrentTab() != current) fBoxTabs->SelectTab(current);
    if (QueryCurrentBox() != current) fServices->SelectBox(current);
  }
  fBoxTabs->Refresh();
}

void KDXVXORoutingWidgetHost::IdleWidgets() {
  KDXDITLWidgetHost::IdleWidgets();
  const long boxes = gVXOSystemModel != nullptr ? long(gVXOSystemModel->GetNumberOfUnits()) : 0;
  if (boxes == 0) {
    // Forgetting the count while there are no boxes makes a return count as a change: going from 2
    // boxes to 0 and back to 2 rebuilds the tabs.
    fBoxesSeen = 0;
  } else if (boxes != fBoxesSeen) {
    CacheBoxes();
    fBoxesSeen = boxes;
  }
}

short KDXVXORoutingWidgetHost::HitTestWidgets(TWind* window, const KDXPoint& p) {
  const short hit = KDXDITLWidgetHost::HitTestWidgets(window, p);
  // A negative result means no widget was hit, so there is no index to look up.
  if (hit < 0) return hit;
  KDXWidget* w = GetNthWidget(hit);
  // The null test on w matters because the members compared here may be null themselves; without
  // it a null w would match an absent control.
  if (w != nullptr && w == static_cast<KDXWidget*>(fRadioButtonBar)) {
    if (fHostingWindow != nullptr) fHostingWindow->ActivateNthHost(fRadioButtonBar->QueryCurrentTab());
  } else if (w != nullptr && w == static_cast<KDXWidget*>(fBoxTabs)) {
    // The selection is changed before ActivateHost, which asks the services for the current box
    // and would otherwise show the previous one.
    fServices->SelectBox(fBoxTabs->QueryCurrentTab());
    ActivateHost();
  } else if (w != nullptr && w == fUpdateButton) {
    // The load report has no button in this pane's table.
  }
  return hit;
}

void KDXVXORoutingWidgetHost::QueryNeutralColor(RGBColor& c) { c = RGBColor{0x9000, 0x9000, 0x9000}; }

void KDXVXORoutingWidgetHost::NeutralizeBackground(const KDXRect& r) {
  if (fSkipBackground) return;
  if (fBackground == nullptr) {
    KDXDITLWidgetHost::NeutralizeBackground(r);
    return;
  }
  // The picture lies once over the whole pane, clipped to r.
  RgnHandle saved = NewRgn();
  // ClipRect replaces the port's clip instead of narrowing it, so the old region is saved and put
  // back; otherwise later drawing in this port would stay confined to r.
  GetClip(saved);
  const Rect clip = r;
  ClipRect(&clip);
  fBackground->TargetCurrentPort();
  fBackground->FlushAt(fBounds);
  SetClip(saved);
  DisposeRgn(saved);
}

void KDXVXORoutingWidgetHost::WidgetTouched(long) { fServices->DocumentIsDirty(); }
void KDXVXORoutingWidgetHost::WidgetUntouched(long) { fServices->DocumentIsDirty(); }

// ---- the patchbay

void KDXVXORoutingWidgetHost::RefreshPatchbay() {
  AccumulateGraphicUpdates();
  for (long i = 0; i < kPatchbayOutputs && fPopups[i] != nullptr; ++i) fPopups[i]->UpdateParent();
  FlushGraphicUpdates();
}

void KDXVXORoutingWidgetHost::RefreshPatchbayFromUnit(KDXVXOBackingData* unit) {
  KDXVXOBackingData* bd = QueryCurrentBoxConfig();
  // Changes to a unit other than the selected one are ignored, as ActivateHost reads that box's
  // routes when it is shown. IsActivePane is asked last because it may flush.
  if (unit == nullptr || unit != bd || !fServices->IsActivePane(this)) return;
  AccumulateGraphicUpdates();
  const long outputs = bd->QueryNumberOfOutputPaths();
  for (long i = 0; i < kPatchbayOutputs && i < outputs && fPopups[i] != nullptr; ++i) {
    fPopups[i]->SetState(bd->QueryState().patchbay.routes[i], 0);
    fPopups[i]->SetEnable(!bd->QueryState().outputTuples[size_t(i)]->QueryUnderMonitorControl());
  }
  FlushGraphicUpdates();
}

// Walks each list until it returns null. It has to count the same three lists that
// BuildRouterChannelPopupMenu adds, because RouteOutput uses the total as the upper bound for a
// menu item.
long KDXVXORoutingWidgetHost::CountSourceItems() {
  if (fMatrix == nullptr) return 0;
  long n = 0;
  for (long i = 0; fMatrix->QueryNthOutputPath(i) != nullptr; ++i) ++n;
  for (long i = 0; fMatrix->QueryNthInputPath(i) != nullptr; ++i) ++n;
  for (long i = 0; fMatrix->QueryNthProcessingPath(i) != nullptr; ++i) ++n;
  return n;
}

// Adds the matrix outputs, then the inputs, then the processing paths. This order defines the item
// numbers that are stored as routes and translated by MapPatchbaySource, so reordering the loops
// would change the meaning of saved routes.
long KDXVXORoutingWidgetHost::BuildRouterChannelPopupMenu(KDXMenu* menu, void* reference) {
  auto* pane = static_cast<KDXVXORoutingWidgetHost*>(reference);
  if (menu == nullptr || pane == nullptr || pane->fMatrix == nullptr) return 0;
  // Empties the menu first, so that building it again does not append a second set of items.
  menu->TrimMenuTo(0);
  short item = 0;
  KDXMatrixWidgetDWH* m = pane->fMatrix;
  for (long i = 0; KDXPortPathTuple* t = m->QueryNthOutputPath(i); ++i)
    menu->AddItem(++item, KDXString(Text(t->fUserName)), false);
  for (long i = 0; KDXPortPathTuple* t = m->QueryNthInputPath(i); ++i)
    menu->AddItem(++item, KDXString(Text(t->fUserName)), false);
  for (long i = 0; KDXPortPathTuple* t = m->QueryNthProcessingPath(i); ++i)
    menu->AddItem(++item, KDXString(Text(t->fUserName)), false);
  return item;
}

// Menu items are consecutive while the box's source numbers have gaps, so later items are shifted
// by an amount that depends on the box type; other types pass through unchanged. Each gap starts
// at an even item, which lets RouteOutput map the even half of a pair and add 1 for the other.
SInt32 KDXVXORoutingWidgetHost::MapPatchbaySource(SInt32 boxType, SInt32 item) {
  SInt32 s = item;
  switch (boxType) {
    case 2:
    case 3:
      // Items 0 to 5 stay as they are, 6 to 9 move up by 10, 10 to 15 by 12, and from 16 on by 18.
      // So 6 becomes 16, 10 becomes 22, and 16 first becomes 28 and then 34.
      if (item > 5) {
        s = item + 10;
        if (s >= 20) s = item + 12;
        if (s >= 28) s += 6;
      }
      break;
    case 4:
    case 5:
      // The second test looks at the shifted number, so it takes effect from item 44: 25 stays 25,
      // 26 becomes 34, 43 becomes 51, and 44 goes through 52 to 68.
      s = item >= 26 ? item + 8 : item;
      if (s >= 52) s += 16;
      break;
    case 0:
    case 1:
    case 8:
      // A single gap: item 51 stays 51 and item 52 becomes 68.
      s = item >= 52 ? item + 16 : item;
      break;
    default:
      break;
  }
  return s;
}

bool KDXVXORoutingWidgetHost::RouteOutput(long o, long item, bool pair) {
  KDXVXOBackingData* bd = QueryCurrentBoxConfig();
  if (bd == nullptr) return false;
  // Capped at the number of popups, which also keeps the indices into fPopups within bounds.
  const long outputs = std::min<long>(bd->QueryNumberOfOutputPaths(), kPatchbayOutputs);
  const long items = CountSourceItems();
  KDXPatchbayConfigurationBlock& patchbay = bd->QueryState().patchbay;
  const UInt32 box = UInt32(QueryCurrentBoxID());
  if (!pair) {
    // Only a source the output's menu offers reaches the box.
    if (o < 0 || o >= outputs || item < 0 || item >= items) return false;
    // The box gets the mapped source number, while the patchbay block keeps the menu item, because
    // the popups and the range checks work in menu items.
    VXOSetOuptutPatchbayRoute(nullptr, box, UInt32(o), UInt32(MapPatchbaySource(bd->QueryBoxType(), SInt32(item))));
    patchbay.routes[o] = SInt32(item);
  } else {
    // Both numbers are rounded down to even, so either half of a pair selects the whole: output 5
    // with item 7 routes outputs 4 and 5 from items 6 and 7. If either partner is out of range,
    // the pair is refused before anything is sent.
    const long o2 = o & ~1L, i2 = item & ~1L;
    if (o2 < 0 || o2 + 1 >= outputs || i2 < 0 || i2 + 1 >= items) return false;
    const SInt32 s = MapPatchbaySource(bd->QueryBoxType(), SInt32(i2));
    VXOSetOuptutPatchbayRoute(nullptr, box, UInt32(o2), UInt32(s));
    VXOSetOuptutPatchbayRoute(nullptr, box, UInt32(o2 + 1), UInt32(s + 1));
    patchbay.routes[o2] = SInt32(i2);
    patchbay.routes[o2 + 1] = SInt32(i2 + 1);
    // Both popups are set because the user picked in only one of them, and rounding may have
    // changed even that choice.
    if (fPopups[o2] != nullptr) fPopups[o2]->SetState(i2, 0);
    if (fPopups[o2 + 1] != nullptr) fPopups[o2 + 1]->SetState(i2 + 1, 0);
  }
  if (fPatchbayPresets != nullptr) fPatchbayPresets->UnderlyingDataTouched();
  return true;
}

void KDXVXORoutingWidgetHost::PatchbayHelper(int item, void* reference) {
  auto* ref = static_cast<PatchbayRef*>(reference);
  if (ref == nullptr || ref->pane == nullptr) return;
  // Holding the Option key while choosing routes a stereo-style pair of neighbouring outputs
  // instead of the single one.
  ref->pane->RouteOutput(ref->output, item, KDXIsOptionKeyDown());
}

// ---- the preset blocks

KDXPatchbayConfigurationBlock KDXVXORoutingWidgetHost::GetPatchbayConfigBlock() {
  // Returns a copy, so a caller can keep or edit it without touching the box's state; without
  // backing data it is a default block.
  KDXVXOBackingData* bd = QueryCurrentBoxConfig();
  return bd != nullptr ? bd->QueryState().patchbay : KDXPatchbayConfigurationBlock();
}

KDXPatchbayConfigurationBlock KDXVXORoutingWidgetHost::GetFactoryPatchbayConfigBlock() {
  KDXVXOBackingData* bd = QueryCurrentBoxConfig();
  return bd != nullptr ? bd->QueryState().factoryPatchbay : KDXPatchbayConfigurationBlock();
}

void KDXVXORoutingWidgetHost::SetPatchbayConfigBlock(const KDXPatchbayConfigurationBlock& block) {
  KDXVXOBackingData* bd = QueryCurrentBoxConfig();
  if (bd == nullptr) return;
  // A block naming a source the box's menu does not offer is refused
  // whole, so that nothing unchecked reaches the box and nothing is half
  // applied.
  const long outputs = std::min<long>(bd->QueryNumberOfOutputPaths(), kPatchbayOutputs);
  const long items = CountSourceItems();
  for (long i = 0; i < outputs; ++i)
    if (block.routes[i] < 0 || block.routes[i] >= items) return;
  bd->QueryState().patchbay = block;
  for (long i = 0; i < kPatchbayOutputs && fPopups[i] != nullptr; ++i) fPopups[i]->SetState(block.routes[i], 1);
}

KDXParamBlock KDXVXORoutingWidgetHost::GetMatrixConfigBlock() {
  KDXVXOBackingData* bd = QueryCurrentBoxConfig();
  return bd != nullptr ? KDXBuildMatrixConfigBlock(bd->QueryState(), false) : KDXParamBlock();
}

KDXParamBlock KDXVXORoutingWidgetHost::GetMatrixFactoryConfigBlock() {
  KDXVXOBackingData* bd = QueryCurrentBoxConfig();
  // The flag is the only difference from GetMatrixConfigBlock: true asks for the factory settings,
  // false for the current ones.
  return bd != nullptr ? KDXBuildMatrixConfigBlock(bd->QueryState(), true) : KDXParamBlock();
}

void KDXVXORoutingWidgetHost::SetMatrixConfigBlock(const UInt8* block, size_t length) {
  KDXVXOBackingData* bd = QueryCurrentBoxConfig();
  if (bd != nullptr) KDXApplyMatrixConfigBlock(bd->QueryState(), block, length);
  if (fMatrix != nullptr) {
    // The matrix takes its counts again before it is redrawn, and does so whether or not there was
    // backing data to apply the block to.
    fMatrix->TakeCounts();
    fMatrix->UpdateParent();
    fMatrix->RefreshMixerTabs();
  }
}

// ---- the load report

std::string KDXVXORoutingWidgetHost::DoMatrixUpdate() {
  constexpr long kCyclesPerFrame = 1250;
  std::string report;
  if (fMatrix == nullptr) return report;
  const long inputs = fMatrix->QueryInputsPerBox(), outputs = fMatrix->QueryOutputsPerBox();
  auto uses = [&](long o, long i) {
    KDXBitVector* bits = fMatrix->QueryNthMixerBitmap(o);
    // An output without a bitmap, or an input past the bitmap's length, counts as unused. The
    // length is given in units of 32 bits and is checked before the bit is read.
    return bits != nullptr && UInt32(i) < bits->GetLengthInQuanta() * 32 && bits->GetBit(UInt32(i)) != 0;
  };
  // A negative input count is raised to 0 first, since converting it to size_t would ask for an
  // enormous vector.
  std::vector<long> count(size_t(std::max(inputs, 0L)), 0), order, rank(count.size(), 0);
  for (long i = 0; i < inputs; ++i) {
    for (long o = 0; o < outputs; ++o) count[size_t(i)] += uses(o, i);
    order.push_back(i);
  }
  // The stable sort keeps inputs with equal use in index order. Use counts of 1, 3 and 3 give the
  // order 1, 2, 0.
  std::stable_sort(order.begin(), order.end(), [&](long a, long b) { return count[size_t(a)] > count[size_t(b)]; });
  // Inverts the order, so rank answers where an input landed: in that example input 0 has rank 2,
  // input 1 rank 0 and input 2 rank 1.
  for (size_t r = 0; r < order.size(); ++r) rank[size_t(order[r])] = long(r);
  long total = 0;
  char line[192];  // room for five longs of any size
  for (long o = 0; o < outputs; ++o) {
    // -1 marks that no input has been found yet, because 0 is a valid rank.
    long lowest = -1, highest = -1;
    for (long i = 0; i < inputs; ++i)
      if (uses(o, i)) {
        const long r = rank[size_t(i)];
        if (lowest < 0 || r < lowest) lowest = r;
        if (r > highest) highest = r;
      }
    // The span covers every rank from lowest to highest, including those this output does not use.
    // Ranks 2 and 5 alone give a span of 4 and 19 cycles.
    const long span = lowest < 0 ? 0 : highest - lowest + 1;
    const long cycles = lowest < 0 ? 3 : span + 15;
    total += cycles;
    // The range printed here is in ranks, not input indices. An output without inputs prints 0-0
    // with a span of 0.
    std::snprintf(line, sizeof line, "Mix Buss %ld: Inputs %ld-%ld [%ld] Cycles: %ld\n", o, std::max(lowest, 0L),
                  std::max(highest, 0L), span, cycles);
    report += line;
  }
  std::snprintf(line, sizeof line, "Total Cycles per Frame: %ld\n", kCyclesPerFrame);
  report += line;
  std::snprintf(line, sizeof line, "Total Buss Cycles: %ld\n", total);
  report += line;
  // The load is a percentage of one frame's cycles: a total of 250 out of 1250 prints as 20.00.
  std::snprintf(line, sizeof line, "Avg Load: %.2f\n", double(total) * 100.0 / double(kCyclesPerFrame));
  report += line;
  std::fputs(report.c_str(), stderr);
  return report;
}
