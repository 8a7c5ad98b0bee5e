// KDXVXORoutingWidgetHost: the console window's "Routing" pane, built when
// the console supports legacy units (DITL 4300, gVXORoutingDescriptor).
// For the box chosen by its box tabs it shows the routing matrix with its
// scroll bar and the output patchbay: one source popup per box output,
// routing a matrix output, a box input or a processing path to it. It
// keeps its box tabs in step with the system model's boxes and carries
// the patchbay and matrix preset blocks. On a box with the 7k card it
// shows only a notice. Main thread only.
#pragma once

#include <cstddef>
#include <string>

#include "console/KDXConsolePresetHandlers.h"
#include "widgets/KDXPopupReadout.h"
#include "console/KDXMatrixWidgetDWH.h"
#include "widgets/KDXDITLWidgetHost.h"

class KDXCSLabelWidget;
class KDXHierarchicalParamPopup;
class KDXMenu;
class KDXMultiWidgetHostWindow;
class KDXRadioButtonBar;
class KDXRoundedAlphaTabbedBevel;
class KDXScrollBarWidget;
class KDXVXOBackingData;
class KDXVXOMixerSection;

// The source popup of an output (the toolkit's popup readout).
typedef KDXPopupReadout KDXRoutingSourcePopup;

// What the routing pane asks of the console window it is a pane of.
class KDXVXORoutingPaneServices {
 public:
  virtual ~KDXVXORoutingPaneServices() = default;
  // The selected box: its index in the system model's units.
  virtual long QueryCurrentBox() = 0;
  // The user chose box tab n: every pane's box tabs follow, and n becomes
  // the selected box.
  virtual void SelectBox(long n) = 0;
  // Unit n of the model, or stand-by data (never null).
  virtual KDXVXOBackingData* QueryBoxBackingData(long n) = 0;
  // The hardware-mixer section of the legacy I/O pane, or null.
  virtual KDXVXOMixerSection* QueryLegacyMixerSection() = 0;
  // Whether the pane is the window's active pane (may flush).
  virtual bool IsActivePane(KDXWidgetHost* pane) = 0;
  virtual void DocumentIsDirty() {}
  virtual void RefreshChannelNames() {}
};

// The routing pane's services while no console window offers its own: the
// system model's units, the selection kept here; no mixer section.
KDXVXORoutingPaneServices* KDXDefaultRoutingPaneServices();

extern KDXWidgetDescriptor gVXORoutingDescriptor[21];
// The input names of a 4774 without the card: Analog 1-8, Digital L/R,
// ADAT 1-8, DAW 1-18 (the Record Panel counts them).
extern const char* const g4774InputPathNames[36];
// The preset popups of the patchbay ('rpcp': "Router", 'pbcb') and the
// matrix ('mtxp': "Matrix", 'mtrx').
struct KDXParamPopupBlock;
extern KDXParamPopupBlock gRouterParamPopupParams, gMatrixParamPopupParams;

class KDXVXORoutingWidgetHost : public KDXDITLWidgetHost,
                                 public KDXMatrixWidgetOwner,
                                 public KDXRoutingPanePresets {
 public:
  static constexpr long kPatchbayOutputs = 20;

  // window may be null (a pane on its own); services null take the default.
  KDXVXORoutingWidgetHost(KDXMultiWidgetHostWindow* window, long itemListId, KDXWidgetDescriptor* descriptors,
                          KDXVXORoutingPaneServices* services = nullptr);
  ~KDXVXORoutingWidgetHost() override;

  // ---- the host
  void ActivateHost() override;
  void IdleWidgets() override;
  short HitTestWidgets(TWind* window, const KDXPoint& p) override;
  void QueryNeutralColor(RGBColor& c) override;
  void NeutralizeBackground(const KDXRect& r) override;
  void WidgetTouched(long index) override;
  void WidgetUntouched(long index) override;

  void CacheBoxes();
  long QueryCurrentBox();
  KDXVXOBackingData* QueryCurrentBoxConfig() override;
  // The driver box number of the current box, which box-library calls
  // take; -1 when the model has no unit there.
  SInt32 QueryCurrentBoxID() override;
  KDXVXOMixerSection* QueryMixerSection() override;
  void MixerTabsChanged() override;

  void RefreshPatchbay();
  void RefreshPatchbayFromUnit(KDXVXOBackingData* unit);
  static long BuildRouterChannelPopupMenu(KDXMenu* menu, void* pane);
  static void PatchbayHelper(int item, void* reference);
  // The number of items of the source menu on the current box.
  long CountSourceItems();
  // The box's patchbay source number of a source menu item.
  static SInt32 MapPatchbaySource(SInt32 boxType, SInt32 item);
  // Routes output o from item (with pair, o and o + 1 from the even item
  // and the next); false, nothing sent, for an output or item the box
  // does not have.
  bool RouteOutput(long output, long item, bool pair);

  // The matrix's load report, written to standard error and answered: the
  // inputs ranked by how many outputs use them (more first, then by
  // index), and per output the lowest and highest rank it uses, the span
  // and its DSP cycles (span + 15, 3 for an output without inputs), then
  // the totals against 1250 cycles a frame. No control of the pane's item
  // list starts it.
  std::string DoMatrixUpdate();

  // ---- the preset blocks
  KDXPatchbayConfigurationBlock GetPatchbayConfigBlock() override;
  KDXPatchbayConfigurationBlock GetFactoryPatchbayConfigBlock() override;
  void SetPatchbayConfigBlock(const KDXPatchbayConfigurationBlock& block) override;
  KDXParamBlock GetMatrixConfigBlock() override;
  KDXParamBlock GetMatrixFactoryConfigBlock() override;
  void SetMatrixConfigBlock(const UInt8* block, size_t length) override;

  KDXMatrixWidgetDWH* QueryMatrix() const { return fMatrix; }
  KDXRoutingSourcePopup* QuerySourcePopup(long n) const { return n >= 0 && n < kPatchbayOutputs ? fPopups[n] : nullptr; }
  KDXWidget* QueryOutputLabel(long n) const { return n >= 0 && n < kPatchbayOutputs ? fOutputLabels[n] : nullptr; }
  KDXCSLabelWidget* Query7kNotice() const { return m7kBoxLabel; }
  KDXHierarchicalParamPopup* QueryPatchbayPresets() const { return fPatchbayPresets; }
  KDXHierarchicalParamPopup* QueryMatrixPresets() const { return fMatrixPresets; }
  KDXRoundedAlphaTabbedBevel* QueryBoxTabs() const { return fBoxTabs; }
  KDXVXORoutingPaneServices* QueryServices() const { return fServices; }

 private:
  struct PatchbayRef {
    KDXVXORoutingWidgetHost* pane;
    long output;
  };
  void ShowTagged(UInt32 tag, int visible);

  KDXVXORoutingPaneServices* fServices;  // not owned
  KDXRadioButtonBar* fRadioButtonBar = nullptr;
  KDXRoundedAlphaTabbedBevel* fBoxTabs = nullptr;
  long fBoxesSeen = 0;
  long fBoxTabIndex = 0;
  KDXMatrixWidgetDWH* fMatrix = nullptr;
  KDXScrollBarWidget* fHScroll = nullptr;
  KDXScrollBarWidget* fVScroll = nullptr;
  // The item list's preset popups, or null; the popups are theirs then,
  // else the pane's own.
  KDXHierarchicalParamPopup* fPatchbayPresets = nullptr;
  KDXHierarchicalParamPopup* fMatrixPresets = nullptr;
  PatchbayRef fPatchbayRefs[kPatchbayOutputs];
  KDXRoutingSourcePopup* fPopups[kPatchbayOutputs] = {};
  KDXWidget* fOutputLabels[kPatchbayOutputs] = {};
  KDXWidget* fUpdateButton = nullptr;
  KDXCSLabelWidget* m7kBoxLabel = nullptr;
};
