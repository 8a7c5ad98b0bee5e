// The creators of the console panes' descriptor tables, with the
// parameter blocks those tables hand them: each creator makes one kind of
// widget in the item's rectangle, joins it to the host and sets it up from
// the label and the block. The knob and fader blocks carry ranges, scales
// and the value formatters (KDXConsoleValueFormatters.h); their decibel
// fields are powers of ten set when the program starts
// (KDXVXOConsoleBoxTables.cpp). Main thread only.
#pragma once

#include "framework/KDXGeometry.h"
#include "framework/KDXString.h"
#include "platform/carbon/QDPorts.h"
#include "widgets/KDXParameterControlWidget.h"
#include "widgets/KDXWidgetColors.h"

class KDXWidget;
class KDXWidgetHost;

// The block of the knob and fader creators, in this order.
struct KDXParameterControlBlock {
  const RGBColor* color;          // the knob's indicator colour
  double* value;                  // bound value, or null: the control keeps its own
  double minimum;
  double maximum;
  double initial;                 // also the detent (fiducial) with an empty label
  double step;
  double scaleFactor;             // curvature of the exponential scale
  KDXScaleType scaleType;
  int reverse;
  double calibrationFiducial;     // fader: value of the calibration's reference mark
  double calibrationScaler;
  double calibrationStep;         // ratio between calibration marks
  double ticksPerStep;
  KDXLabeler calibrationLabeler;
  void* calibrationLabelerReference;
  KDXLabeler valueLabeler;
  void* valueLabelerReference;
  int drawCalibration;
  int showValue;
  KDXValueChangeHelper valueCallback;
  void* reference;
  KDXTextValueConverter textConverter;
  long meterCount;                // fader: meter bars beside it
  long indicatorId;               // fader: thumb picture, 0 for 4112
};

// The five blocks of the console's tables (values after start-up).
extern KDXParameterControlBlock gVxoInGain;             // input and output trim knobs
extern KDXParameterControlBlock gVxoPan;                // pan knob
extern KDXParameterControlBlock gHeadphoneFader;        // headphone level knob
extern KDXParameterControlBlock gVxoFader;              // mix level fader
extern KDXParameterControlBlock gVxoStereoMasterFader;  // stereo master fader

// Glossy-button colours; red and yellow are the toolkit's (KDXWidgetColors.h),
// handed to a creator as const_cast<RGBColor*>(&gRed).
extern RGBColor gWht, gGreen;

// A popup readout's block: its menu resource id.
struct KDXPopupReadoutBlock {
  SInt16 menuId;
};
extern KDXPopupReadoutBlock gSampleRateParams, gClockSourceParams, gWCOutParams, gDISourceParams,
    gLineControlParams, gOutLineControlParams, gDOSourceParams, gMatrixRouteParams;

// A label's block: justification 0 default, 1 centred, -1 flush right, -2 flush left.
struct KDXLabelBlock {
  long scaleFontToFit;
  long bold;
  long inset;
  long justification;
};
extern KDXLabelBlock gBoxInfoLabels, gBoxInfoData, gDriverInfoData;

// A meter's block.
struct KDXMeterBlock {
  long gainReduction;
  long thresholdIndicator;
};

// Tab name lists end with a null entry; a radio-button bar's block is the
// address of a variable that holds such a list (or null).
extern const char* gMixTabNames[17];
extern const char* gBoxTabNames[2];
extern const char* gConsolidatedBoxTabNames[2];
extern const char* gButtonBarNewNames[4];
extern const char* gButtonBarLegacyNames[6];
// Both point to gButtonBarNewNames, or to gButtonBarLegacyNames with
// legacy-unit support.
extern const char** gButtonBarNames;
extern const char** gConsolidatedButtonBarNames;

// ---- the creators, in the descriptor's creator form; each answers the
// widget it made (it joined the host as it was made), or null when a
// required block is missing.

// A drawn knob, label localized; without a block 0 to 30 in steps of 0.05
// from 0, shown with "%.1f".
KDXWidget* KDXKnobCreator(const KDXRect& bounds, const KDXString& label, KDXWidgetHost* host, void* params);
// A metered fader on the condensed standard GUI font; the block is required.
KDXWidget* KDXFaderCreator(const KDXRect& bounds, const KDXString& label, KDXWidgetHost* host, void* params);
// A peak-only meter; the block (KDXMeterBlock) may set its looks.
KDXWidget* KDXMeterCreator(const KDXRect& bounds, const KDXString& label, KDXWidgetHost* host, void* params);
KDXWidget* KDXMeterCalibrationCreator(const KDXRect& bounds, const KDXString& label, KDXWidgetHost* host,
                                      void* params);
// A label, localized; the block (KDXLabelBlock) or scaled bold text.
KDXWidget* KDXLabelCreator(const KDXRect& bounds, const KDXString& label, KDXWidgetHost* host, void* params);
// A popup readout of the block's menu (KDXPopupReadoutBlock, required).
KDXWidget* KDXPopupReadoutCreator(const KDXRect& bounds, const KDXString& label, KDXWidgetHost* host,
                                  void* params);
// A glossy button, label localized, tinted automatically; the block may
// give its colour (an RGBColor).
KDXWidget* KDXGlossyButtonCreator(const KDXRect& bounds, const KDXString& label, KDXWidgetHost* host,
                                  void* params);
KDXWidget* KDXInsetNamePlaqueCreator(const KDXRect& bounds, const KDXString& label, KDXWidgetHost* host,
                                     void* params);
KDXWidget* KDXDividerCreator(const KDXRect& bounds, const KDXString& label, KDXWidgetHost* host, void* params);
// The TRV-2 diagram button, hidden until the pane shows it.
KDXWidget* KDXTRV2BlockDiagramCreator(const KDXRect& bounds, const KDXString& label, KDXWidgetHost* host,
                                      void* params);
KDXWidget* KDXRoutingMatrixCreator(const KDXRect& bounds, const KDXString& label, KDXWidgetHost* host,
                                   void* params);
KDXWidget* KDXBevelCreator(const KDXRect& bounds, const KDXString& label, KDXWidgetHost* host, void* params);
// A view bar of the names the block's variable points to (required; the
// variable may hold null), names localized.
KDXWidget* KDXRadioButtonBarCreator(const KDXRect& bounds, const KDXString& label, KDXWidgetHost* host,
                                    void* params);
// A tab strip of the block's names (none without a block), names as they are.
KDXWidget* KDXTabbedBevelCreator(const KDXRect& bounds, const KDXString& label, KDXWidgetHost* host,
                                 void* params);
