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

// Glossy-button colours.
extern RGBColor gWht, gRed, gYellow, gGreen;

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
