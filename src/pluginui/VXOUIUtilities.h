// The widgets of widget-based plug-in UIs: the descriptor row that names
// a widget, its kind, label, configuration block, and the parameters and
// meters it is bound to; the table of the 24 kinds' creators; and the
// configuration blocks the creators read. The console panes have creators
// of some of the same names reading blocks of their own
// (console/KDXConsoleWidgetCreators.h): these live in their own namespace.
// Main thread only.
#pragma once

#include "framework/KDXGeometry.h"
#include "framework/KDXString.h"
#include "platform/carbon/QDPorts.h"
#include "widgets/KDXParameterControlWidget.h"

class KDXWidget;
class KDXWidgetHost;

// One row of a plug-in UI's descriptor table; a row with id 0 ends it.
struct VXOWidgetDescriptor {
  UInt32 id;                     // the item's or area's tag; FindWidget's key
  SInt32 kind;                   // 0 ... 23 (VXOWidgetKind)
  const char* name;              // the label; may be empty
  void* configuration;           // the kind's block, or null
  SInt32 parameterCount;
  const UInt32* parameters;      // nicknames in slot order; '????' an unused slot
  SInt32 meterCount;
  const UInt32* meters;          // nicknames in slot order; '????' an unused slot
  UInt8 idle;                    // non-zero: Idle on every idle of the UI
};

enum VXOWidgetKind : SInt32 {
  kVXOKnobKind = 0,
  kVXOInOutButtonKind = 1,
  kVXODisclosureButtonKind = 2,
  kVXOActionButtonKind = 3,
  kVXOLabelKind = 4,
  kVXOFilterTypeKind = 5,
  kVXOCompressorTypeKind = 6,
  kVXOLogoButtonKind = 7,
  kVXOQVZLogoButtonKind = 8,
  kVXODividerKind = 9,
  kVXOBevelKind = 10,
  kVXOTransferFunctionKind = 11,
  kVXOKneeDiagramKind = 12,
  kVXOSCRoutingKind = 13,
  kVXOMeterKind = 14,
  kVXOMeterCalibrationKind = 15,
  kVXOThresholdKind = 16,
  kVXOFaderKind = 17,
  kVXOPopupSelectorKind = 18,
  kVXOZororidaEditorKind = 19,
  kVXOBrisaLogoButtonKind = 20,
  kVXOParameterReadoutKind = 21,
  kVXO3PaneButtonKind = 22,
  kVXOMeterHistoryKind = 23,
  kVXOWidgetKindCount = 24
};

// The '????' nickname of an unused slot.
constexpr UInt32 kVXOUnusedNickname = 0x3F3F3F3F;

// The block of knobs (kind 0) and faders (kind 17), in this order.
struct VXOParameterControlParams {
  const RGBColor* colour;       // knob indicator
  double* value;                // bound value, or null: the control keeps its own
  double minimum;
  double maximum;
  double initial;               // also the fiducial, with an empty label
  double step;
  double scaleFactor;
  KDXScaleType scaleType;
  SInt32 flags;
  double calibrationFiducial;   // fader only, to ticksPerStep and the label callbacks
  double calibrationScaler;
  double calibrationStep;
  double ticksPerStep;
  KDXLabeler labelHelper;
  void* labelReference;
  KDXLabeler labeler;
  void* labelerReference;
  SInt32 drawCalibration;       // fader only
  SInt32 showValue;
  KDXValueChangeHelper valueHelper;
  void* valueReference;
  KDXTextValueConverter textConverter;
  SInt32 style;                 // knob: 0 drawn, 1 large, 2 small rendered; fader: 0 for 4112
};

// Kind 11.
struct VXOTransferFunctionParams {
  SInt32 bandCount;
  const RGBColor* bandColours;  // one per band, or null
  UInt8 brisaMode;
};

// Kind 14.
struct VXOMeterParams {
  SInt32 gainReduction;
  SInt32 thresholdIndicator;
};

// Creators take (bounds, label, host, configuration) and answer the widget
// (joined to the host as it was made) or null.
typedef KDXWidget* (*VXOWidgetCreationProc)(const KDXRect& bounds, const KDXString& label, KDXWidgetHost* host,
                                            void* configuration);

// Indexed by kind.
extern VXOWidgetCreationProc gWidgetCreatorProcs[kVXOWidgetKindCount];
// The creator of a kind; null outside 0 ... 23.
VXOWidgetCreationProc LookupRegisteredWidgetCreationProc(long kind);

namespace vxoui {
KDXWidget* KDXKnobCreator(const KDXRect&, const KDXString&, KDXWidgetHost*, void*);
KDXWidget* KDXInOutButtonCreator(const KDXRect&, const KDXString&, KDXWidgetHost*, void*);
KDXWidget* KDXDisclosureButtonCreator(const KDXRect&, const KDXString&, KDXWidgetHost*, void*);
KDXWidget* KDXActionButtonCreator(const KDXRect&, const KDXString&, KDXWidgetHost*, void*);
KDXWidget* KDXLabelCreator(const KDXRect&, const KDXString&, KDXWidgetHost*, void*);
KDXWidget* KDXFilterTypeCreator(const KDXRect&, const KDXString&, KDXWidgetHost*, void*);
KDXWidget* KDXCompressorTypeCreator(const KDXRect&, const KDXString&, KDXWidgetHost*, void*);
KDXWidget* KDXLogoButtonCreator(const KDXRect&, const KDXString&, KDXWidgetHost*, void*);
KDXWidget* KDXQVZLogoButtonCreator(const KDXRect&, const KDXString&, KDXWidgetHost*, void*);
KDXWidget* KDXDividerCreator(const KDXRect&, const KDXString&, KDXWidgetHost*, void*);
KDXWidget* KDXBevelCreator(const KDXRect&, const KDXString&, KDXWidgetHost*, void*);
KDXWidget* KDXTransferFunctionWidgetCreator(const KDXRect&, const KDXString&, KDXWidgetHost*, void*);
KDXWidget* KDXKneeDiagramCreator(const KDXRect&, const KDXString&, KDXWidgetHost*, void*);
KDXWidget* KDXSCRoutingWidgetCreator(const KDXRect&, const KDXString&, KDXWidgetHost*, void*);
KDXWidget* KDXMeterCreator(const KDXRect&, const KDXString&, KDXWidgetHost*, void*);
KDXWidget* KDXMeterCalibrationCreator(const KDXRect&, const KDXString&, KDXWidgetHost*, void*);
KDXWidget* KDXThresholdCreator(const KDXRect&, const KDXString&, KDXWidgetHost*, void*);
// The block is required: null without one.
KDXWidget* KDXFaderCreator(const KDXRect&, const KDXString&, KDXWidgetHost*, void*);
// The block is the popup's KDXPopupSelectorNameMapper, which the popup takes over.
KDXWidget* KDXPopupSelectorCreator(const KDXRect&, const KDXString&, KDXWidgetHost*, void*);
KDXWidget* KDXBrisaLogoButtonCreator(const KDXRect&, const KDXString&, KDXWidgetHost*, void*);
KDXWidget* KDXParameterReadoutCreator(const KDXRect&, const KDXString&, KDXWidgetHost*, void*);
KDXWidget* KDXRTDNZororidaEditorCreator(const KDXRect&, const KDXString&, KDXWidgetHost*, void*);
KDXWidget* KDX3PaneButtonCreator(const KDXRect&, const KDXString&, KDXWidgetHost*, void*);
// The block is the span in seconds (a double), 3 without one.
KDXWidget* KDXMeterHistoryCreator(const KDXRect&, const KDXString&, KDXWidgetHost*, void*);
}  // namespace vxoui
