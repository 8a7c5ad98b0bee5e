#include "console/KDXConsoleWidgetCreators.h"

#include "console/KDXConsoleValueFormatters.h"

namespace {
// The knobs' and faders' indicator colour.
const RGBColor kIndicatorGreen{0, 0xFFFF, 0};
}  // namespace

// Constant-initialised, so that they hold these values before any start-up
// code runs; the decibel-valued fields (0 here) are set at start-up.
KDXParameterControlBlock gVxoInGain = {
    &kIndicatorGreen, nullptr, 0.0, 0.0, 1.0, 1e-10, 0.0, kKDXExponentialScale, 0, 0.0, 0.0, 0.0, 0.0, nullptr,
    nullptr, _logValueHelper, nullptr, 0, 1, nullptr, nullptr, _logTextConverter, 0, 0};
KDXParameterControlBlock gVxoPan = {
    &kIndicatorGreen, nullptr, 0.0, 1.0, 0.5, 0.0005, 1.0, kKDXLinearScale, 0, 0.0, 0.0, 0.0, 0.0, nullptr,
    nullptr, _panValueHelper, nullptr, 0, 1, nullptr, nullptr, _panTextConverter, 0, 0};
KDXParameterControlBlock gHeadphoneFader = {
    &kIndicatorGreen, nullptr, 1.0, 0.0, 1.0, 1e-10, 0.0, kKDXExponentialScale, 0, 0.0, 0.0, 0.0, 0.0, nullptr,
    nullptr, _logValueHelper, nullptr, 0, 1, nullptr, nullptr, _logTextConverter, 0, 0};
KDXParameterControlBlock gVxoFader = {
    &kIndicatorGreen, nullptr, 0.0, 0.0, 1.0, 1e-10, 1024.0, kKDXExponentialScale, 0, 0.0, 1.0, 0.0, 10.0,
    _logLabelsHelper, nullptr, _logValueHelper, nullptr, 1, 1, nullptr, nullptr, _logTextConverter, 2, 4112};
KDXParameterControlBlock gVxoStereoMasterFader = {
    &kIndicatorGreen, nullptr, 0.0, 0.0, 1.0, 1e-10, 1024.0, kKDXExponentialScale, 0, 0.0, 1.0, 0.0, 10.0,
    _logLabelsHelper, nullptr, _logValueHelper, nullptr, 1, 1, nullptr, nullptr, _logTextConverter, 2, 4112};

RGBColor gWht{0xFFFF, 0xFFFF, 0xFFFF};
RGBColor gRed{0xFFFF, 0, 0};
RGBColor gYellow{0xFFFF, 0xBFFF, 0};
RGBColor gGreen{0, 0xCFFF, 0x4000};

KDXPopupReadoutBlock gSampleRateParams{4063}, gClockSourceParams{4064}, gWCOutParams{4065}, gDISourceParams{4066},
    gLineControlParams{4070}, gOutLineControlParams{4071}, gDOSourceParams{4072}, gMatrixRouteParams{4073};

KDXLabelBlock gBoxInfoLabels{1, 1, 0, -1};
KDXLabelBlock gBoxInfoData{1, 1, 0, -2};
KDXLabelBlock gDriverInfoData{1, 1, 0, 1};

const char* gMixTabNames[17] = {"Bus 1",  "Bus 2",  "Bus 3",  "Bus 4",  "Bus 5",  "Bus 6",
                                "Bus 7",  "Bus 8",  "Bus 9",  "Bus 10", "Bus 11", "Bus 12",
                                "Bus 13", "Bus 14", "Bus 15", "Bus 16", nullptr};
const char* gBoxTabNames[2] = {"Vandorix", nullptr};
const char* gConsolidatedBoxTabNames[2] = {"Vandorix", nullptr};
const char* gButtonBarNewNames[4] = {"Analog I/O Control", "+Kerno", "Recording", nullptr};
const char* gButtonBarLegacyNames[6] = {"Analog I/O Control", "Mixer", "Routing", "+Kerno", "Recording", nullptr};
const char** gButtonBarNames = gButtonBarNewNames;
const char** gConsolidatedButtonBarNames = gButtonBarNewNames;
