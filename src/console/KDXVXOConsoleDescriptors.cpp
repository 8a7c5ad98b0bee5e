// The I/O and mixer pane's descriptor tables: the consolidated pane of
// DITL 4250 and the legacy pane of DITL 4203.
#include <vector>

#include "console/KDXConsoleWidgetCreators.h"
#include "console/VXOHeaderBarWidgets.h"
#include "console/KDXHierarchicalParamPopup.h"
#include "console/KDXVXOWidgetHost.h"
#include "widgets/KDXLogoButton.h"
#include "widgets/KDXScrollBarWidget.h"

namespace {

// Which of the two panes a row belongs to.
enum : UInt8 { kConsolidatedPane = 1, kLegacyPane = 2, kBothPanes = kConsolidatedPane | kLegacyPane };

// Lets a row used by both panes be written once. A tag may stand in the table twice when the panes
// need different parameters: 'btab' and 'btnb' each have a consolidated row and a legacy row, and
// the panes value keeps the two apart. Two rows with the same tag must therefore not share a pane
// bit, or one pane would get the tag twice.
struct PaneRow {
  // A bit mask, not a pane number. A kBothPanes row holds 3, and 3 & 1 and 3 & 2 are both nonzero,
  // so it goes into each pane. The 'ogn1' row holds 1, and 1 & 2 is 0, so the legacy pane leaves
  // it out.
  UInt8 panes;
  KDXWidgetDescriptor descriptor;
};

// Fills the descriptor by position: tag, creator, label, parameters. The cast to void* drops both
// the type and any const of the parameters, so the compiler cannot tell whether a row's parameters
// suit its creator; check that pairing by hand when adding or changing a row.
#define ROW(panes, tag, creator, label, params) {panes, {tag, creator, label, (void*)(params)}}

// Both panes' rows in the order of each pane's table.
const PaneRow kRows[] = {
    ROW(kBothPanes, 'inPS', KDXSharedParamControlPopupCreator, "Input Params", &gInputParamPopupParams),
    ROW(kBothPanes, 'ouPS', KDXSharedParamControlPopupCreator, "Ouput Params", &gOutputParamPopupParams),
    ROW(kBothPanes, 'ign1', KDXKnobCreator, "Trim", &gVxoInGain),
    ROW(kConsolidatedPane, 'ogn1', KDXKnobCreator, "Trim", &gVxoInGain),
    ROW(kBothPanes, 'cpan', KDXKnobCreator, "", &gVxoPan),
    ROW(kBothPanes, 'hscl', KDXScrollbarCreator, "Horizontal Scrollbar", nullptr),
    ROW(kBothPanes, 'logo', KDXVXOLogoButtonCreator, "VXO Logo", nullptr),
    ROW(kBothPanes, 'blkd', KDXTRV2BlockDiagramCreator, "TRV-2 Diagram", nullptr),
    ROW(kConsolidatedPane, 'digi', KDXGlossyButtonCreator, "Dig In", &gWht),
    ROW(kConsolidatedPane, 'dmon', KDXGlossyButtonCreator, "Direct Monitor", &gWht),
    ROW(kBothPanes, 'solo', KDXGlossyButtonCreator, "S", &gRed),
    ROW(kBothPanes, 'mute', KDXGlossyButtonCreator, "M", &gWht),
    ROW(kBothPanes, 'mmut', KDXGlossyButtonCreator, "Mute", &gWht),
    ROW(kBothPanes, 'pht1', KDXGlossyButtonCreator, "Phant", &gRed),
    ROW(kBothPanes, 'csrc', KDXPopupReadoutCreator, "Clock Source", &gClockSourceParams),
    ROW(kBothPanes, 'srat', KDXPopupReadoutCreator, "SR", &gSampleRateParams),
    ROW(kBothPanes, 'wcot', KDXPopupReadoutCreator, "WC Out", &gWCOutParams),
    ROW(kBothPanes, 'disc', KDXPopupReadoutCreator, "DI Source", &gDISourceParams),
    ROW(kConsolidatedPane, 'dosc', KDXPopupReadoutCreator, "DO Source", &gDOSourceParams),
    ROW(kBothPanes, 'dsrc', KDXGlossyButtonCreator, "SRC In", &gYellow),
    ROW(kBothPanes, 'sylk', KDXGlossyButtonCreator, "Locked", &gGreen),
    ROW(kBothPanes, 'dilk', KDXGlossyButtonCreator, "Locked", &gGreen),
    ROW(kBothPanes, 'diL1', KDXGlossyButtonCreator, "1", &gGreen),
    ROW(kBothPanes, 'diL2', KDXGlossyButtonCreator, "2", &gGreen),
    ROW(kBothPanes, 'diL3', KDXGlossyButtonCreator, "3", &gGreen),
    ROW(kBothPanes, 'diL4', KDXGlossyButtonCreator, "4", &gGreen),
    ROW(kBothPanes, 'hmut', KDXGlossyButtonCreator, "Mute", &gGreen),
    ROW(kBothPanes, 'hdim', KDXGlossyButtonCreator, "Dim", &gYellow),
    ROW(kBothPanes, 'padd', KDXPopupReadoutCreator, "Lvl", &gLineControlParams),
    ROW(kConsolidatedPane, 'olvl', KDXPopupReadoutCreator, "oLvl", &gOutLineControlParams),
    ROW(kBothPanes, 'link', KDXGlossyButtonCreator, "Link", &gGreen),
    ROW(kConsolidatedPane, 'olnk', KDXGlossyButtonCreator, "Link", &gGreen),
    ROW(kBothPanes, 'pmod', KDXGlossyButtonCreator, "HiPwr", &gGreen),
    ROW(kBothPanes, 'nam1', KDXInsetNamePlaqueCreator, "1", nullptr),
    ROW(kBothPanes, 'bvl2', KDXBevelCreator, "", nullptr),
    ROW(kBothPanes, 'bvlh', KDXBevelCreator, "", nullptr),
    ROW(kBothPanes, 'bvl4', KDXBevelCreator, "", nullptr),
    ROW(kBothPanes, 'bvl5', KDXBevelCreator, "", nullptr),
    ROW(kBothPanes, 'fram', KDXBevelCreator, "", nullptr),
    ROW(kConsolidatedPane, 'btab', KDXTabbedBevelCreator, "", gConsolidatedBoxTabNames),
    ROW(kConsolidatedPane, 'btnb', KDXRadioButtonBarCreator, "Views", &gConsolidatedButtonBarNames),
    ROW(kLegacyPane, 'mtab', KDXTabbedBevelCreator, "", gMixTabNames),
    ROW(kLegacyPane, 'btab', KDXTabbedBevelCreator, "", gBoxTabNames),
    ROW(kLegacyPane, 'btnb', KDXRadioButtonBarCreator, "Views", &gButtonBarNames),
    ROW(kBothPanes, 'fade', KDXFaderCreator, "MixLvl", &gVxoFader),
    ROW(kBothPanes, 'hdpn', KDXKnobCreator, "Headphone", &gHeadphoneFader),
    ROW(kBothPanes, 'smst', KDXFaderCreator, "Mstr", &gVxoStereoMasterFader),
    ROW(kBothPanes, 'mtr1', KDXMeterCreator, "", nullptr),
    ROW(kBothPanes, 'mtc1', KDXMeterCalibrationCreator, "", nullptr),
    ROW(kBothPanes, 'mtch', KDXMeterCalibrationCreator, "", nullptr),
    ROW(kBothPanes, 'disL', KDXLabelCreator, "DI Source", nullptr),
    ROW(kBothPanes, 'srcL', KDXLabelCreator, "DI SRC", nullptr),
    ROW(kBothPanes, 'slkL', KDXLabelCreator, "Lock", nullptr),
    ROW(kBothPanes, 'dlkL', KDXLabelCreator, "DI", nullptr),
    ROW(kBothPanes, 'sysL', KDXLabelCreator, "Sys", nullptr),
    ROW(kBothPanes, 'sysH', KDXLabelCreator, "System", nullptr),
    ROW(kBothPanes, 'cscL', KDXLabelCreator, "Clock Source", nullptr),
    ROW(kBothPanes, 'crtL', KDXLabelCreator, "Sample Rate", nullptr),
    ROW(kBothPanes, 'wctL', KDXLabelCreator, "WC Out", nullptr),
    ROW(kBothPanes, 'inpN', KDXLabelCreator, "Analog Input", nullptr),
    ROW(kBothPanes, 'inpD', KDXLabelCreator, "Digital Input", nullptr),
    ROW(kConsolidatedPane, 'outN', KDXLabelCreator, "Analog Output", nullptr),
    ROW(kConsolidatedPane, 'outD', KDXLabelCreator, "Digital Output", nullptr),
    ROW(kConsolidatedPane, 'boxD', KDXLabelCreator, "Box Info", nullptr),
    ROW(kBothPanes, 'outH', KDXLabelCreator, "Cans", nullptr),
    ROW(kBothPanes, 'adtN', VXOLabelPopupMenuCreator, "ADAT", nullptr),
    ROW(kBothPanes, 'adtO', VXOLabelPopupMenuCreator, "ADAT", nullptr),
    ROW(kBothPanes, 'adtD', KDXLabelCreator, "Digital", nullptr),
    ROW(kBothPanes, 'div3', KDXDividerCreator, "Div", nullptr),
    ROW(kBothPanes, 'divh', KDXDividerCreator, "HideableDiv", nullptr),
    ROW(kConsolidatedPane, 'bs/n', KDXLabelCreator, "S/N:", &gBoxInfoLabels),
    ROW(kConsolidatedPane, 'bmdl', KDXLabelCreator, "Model:", &gBoxInfoLabels),
    ROW(kConsolidatedPane, 'bfwr', KDXLabelCreator, "Firmware:", &gBoxInfoLabels),
    ROW(kConsolidatedPane, 's/n ', KDXLabelCreator, "", &gBoxInfoData),
    ROW(kConsolidatedPane, 'mdl ', KDXLabelCreator, "", &gBoxInfoData),
    ROW(kConsolidatedPane, 'fwr ', KDXLabelCreator, "", &gBoxInfoData),
    ROW(kConsolidatedPane, 'ldlb', KDXLabelCreator, "DSP Usage:", &gBoxInfoLabels),
    ROW(kConsolidatedPane, 'load', KDXLabelCreator, "", &gBoxInfoData),
    ROW(kConsolidatedPane, 'drvr', KDXLabelCreator, "", &gDriverInfoData),
    ROW(kConsolidatedPane, 'dlab', KDXLabelCreator, "Driver Rev.", &gDriverInfoData),
};

#undef ROW

// The pane's rows in table order, then tag 0.
std::vector<KDXWidgetDescriptor> BuildDescriptors(UInt8 pane) {
  std::vector<KDXWidgetDescriptor> rows;
  // Copies the matching rows and keeps their order, but the positions differ between the panes.
  // 'cpan' is the fifth consolidated row, after 'ogn1', and the fourth legacy row, straight after
  // 'ign1', so an index into one pane's table does not fit the other. The copies still point to
  // the same labels and parameter records.
  for (const PaneRow& row : kRows)
    if ((row.panes & pane) != 0) rows.push_back(row.descriptor);
  // The tables are handed out as bare pointers without a length, so this row is the only mark of
  // where they end. It has to be added after the loop, and no real row may use tag 0.
  rows.push_back(KDXWidgetDescriptor{0, nullptr, nullptr, nullptr});
  return rows;
}

}  // namespace

KDXWidgetDescriptor* KDXConsolidatedDescriptors() {
  // Built on the first call and kept until the program exits, so every call returns the same array
  // and the pointer outlives the call. A plain local vector would be destroyed on return and leave
  // the caller with a dangling pointer.
  static std::vector<KDXWidgetDescriptor> rows = BuildDescriptors(kConsolidatedPane);
  // The pointer holds only while the vector is left alone: adding a row after this could move the
  // storage and invalidate pointers already given out. New rows belong in kRows.
  return rows.data();
}

KDXWidgetDescriptor* KDXLegacyDescriptors() {
  // A second vector with its own copies of the shared rows, so a change made through one pane's
  // pointer does not show in the other pane's descriptors.
  static std::vector<KDXWidgetDescriptor> rows = BuildDescriptors(kLegacyPane);
  return rows.data();
}

// Counts the built table instead of keeping a number beside it, so edits to kRows need no second
// change here. The first call also builds the table if nothing has asked for it yet.
long KDXCountConsolidatedDescriptorRows() { return KDXCountDescriptors(KDXConsolidatedDescriptors()); }
long KDXCountLegacyDescriptorRows() { return KDXCountDescriptors(KDXLegacyDescriptors()); }
