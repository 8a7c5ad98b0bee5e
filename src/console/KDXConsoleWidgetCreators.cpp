/*
 * Builds the console's widgets through one common signature: bounds, label, host and an untyped
 * params pointer. Each creator that uses params casts it to its own type without a check, so
 * whoever pairs a creator with a block must match the two. The globals before the creators are
 * blocks, colours and name lists of those types. Faders, button bars and popup readouts cannot do
 * without params and return null when it is missing; the others fall back to defaults or ignore
 * it. Block fields are read while the widget is made, so start-up code must have completed them by
 * then.
 */
#include "console/KDXConsoleWidgetCreators.h"
#include "console/KDXMatrixWidgetDWH.h"
#include "widgets/KDXPopupReadout.h"

#include <new>

#include "console/KDXConsoleValueFormatters.h"
#include "console/KDXInsetNamePlaque.h"
#include "console/KDXRoundedAlphaBevel.h"
#include "console/KDXRoundedAlphaTabbedBevel.h"
#include "console/KDXTRV2DiagramButton.h"
#include "framework/KDXDebug.h"
#include "framework/KDXFont.h"
#include "framework/KDXLocalize.h"
#include "framework/KDXStartupGlobals.h"
#include "widgets/KDXAlphaBevel.h"
#include "widgets/KDXCSLabelWidget.h"
#include "widgets/KDXKnobWidget.h"
#include "widgets/KDXRoundedTrackedButton.h"
#include "widgets/KDXMeterWidget.h"
#include "widgets/KDXMeteredFaderWidget.h"

namespace {
// The knobs' and faders' indicator colour.
const RGBColor kIndicatorGreen{0, 0xFFFF, 0};
// The fader's thumb picture when the block names none.
constexpr long kDefaultFaderThumb = 4112;

// Takes the result of a nothrow new, which is null when memory runs out, and asserts on it in one
// place. Returning the same type lets the creators go on to call the widget's own setters.
template <class W>
W* Made(W* widget) {
  KDXAssertText(widget != nullptr, "w != NULL", "The widget could not be made");
  return widget;
}

// KDXLocalizeString changes its argument in place, so it works on a copy and the caller's label
// stays as it was.
KDXString Localized(const KDXString& text) {
  KDXString copy(text);
  KDXLocalizeString(copy);
  return copy;
}

// A required block that is missing: no widget, and a line that says so.
KDXWidget* Missing(const char* creator, const KDXString& label) {
  // GetStorage may give null, which "%s" must not be handed; an empty string stands in.
  dprintf_level(0, "%s: no parameter block for \"%s\"\n", creator, label.GetStorage() ? label.GetStorage() : "");
  return nullptr;
}

// The list must end in nullptr, which is not counted: gButtonBarNewNames gives 3. A null list
// gives 0, so callers need no test of their own.
long CountNames(const char* const* names) {
  long n = 0;
  while (names != nullptr && names[n] != nullptr) ++n;
  return n;
}
}  // namespace

// Constant-initialised, so that they hold these values before any start-up
// code runs; the decibel-valued fields (0 here) are set at start-up.
KDXParameterControlBlock gVxoInGain = {
    &kIndicatorGreen, nullptr, 0.0, 0.0, 1.0, 1e-10, 0.0, kKDXExponentialScale, 0, 0.0, 0.0, 0.0, 0.0, nullptr,
    nullptr, _logValueHelper, nullptr, 0, 1, nullptr, nullptr, _logTextConverter, 0, 0};
// The labeler and the text converter must stay a pair: _panValueHelper shows 0.25 as "L50.0", and
// _panTextConverter turns that back into 0.25. The gain blocks pair the _log functions in the same
// way.
KDXParameterControlBlock gVxoPan = {
    &kIndicatorGreen, nullptr, 0.0, 1.0, 0.5, 0.0005, 1.0, kKDXLinearScale, 0, 0.0, 0.0, 0.0, 0.0, nullptr,
    nullptr, _panValueHelper, nullptr, 0, 1, nullptr, nullptr, _panTextConverter, 0, 0};
KDXParameterControlBlock gHeadphoneFader = {
    &kIndicatorGreen, nullptr, 1.0, 0.0, 1.0, 1e-10, 0.0, kKDXExponentialScale, 0, 0.0, 0.0, 0.0, 0.0, nullptr,
    nullptr, _logValueHelper, nullptr, 0, 1, nullptr, nullptr, _logTextConverter, 0, 0};
// Has two labelers, unlike the blocks above: _logLabelsHelper writes whole decibels and
// _logValueHelper one decimal.
KDXParameterControlBlock gVxoFader = {
    &kIndicatorGreen, nullptr, 0.0, 0.0, 1.0, 1e-10, 1024.0, kKDXExponentialScale, 0, 0.0, 1.0, 0.0, 10.0,
    _logLabelsHelper, nullptr, _logValueHelper, nullptr, 1, 1, nullptr, nullptr, _logTextConverter, 2, 4112};
// Starts out equal to gVxoFader but is an object of its own, so a change to one block does not
// reach the other.
KDXParameterControlBlock gVxoStereoMasterFader = {
    &kIndicatorGreen, nullptr, 0.0, 0.0, 1.0, 1e-10, 1024.0, kKDXExponentialScale, 0, 0.0, 1.0, 0.0, 10.0,
    _logLabelsHelper, nullptr, _logValueHelper, nullptr, 1, 1, nullptr, nullptr, _logTextConverter, 2, 4112};

RGBColor gWht{0xFFFF, 0xFFFF, 0xFFFF};
RGBColor gGreen{0, 0xCFFF, 0x4000};

KDXPopupReadoutBlock gSampleRateParams{4063}, gClockSourceParams{4064}, gWCOutParams{4065}, gDISourceParams{4066},
    gLineControlParams{4070}, gOutLineControlParams{4071}, gDOSourceParams{4072}, gMatrixRouteParams{4073};

KDXLabelBlock gBoxInfoLabels{1, 1, 0, -1};
KDXLabelBlock gBoxInfoData{1, 1, 0, -2};
KDXLabelBlock gDriverInfoData{1, 1, 0, 1};

// Sixteen names and the terminator CountNames stops at; a further name needs a larger array size
// too.
const char* gMixTabNames[17] = {"Bus 1",  "Bus 2",  "Bus 3",  "Bus 4",  "Bus 5",  "Bus 6",
                                "Bus 7",  "Bus 8",  "Bus 9",  "Bus 10", "Bus 11", "Bus 12",
                                "Bus 13", "Bus 14", "Bus 15", "Bus 16", nullptr};
const char* gBoxTabNames[2] = {"Vandorix", nullptr};
const char* gConsolidatedBoxTabNames[2] = {"Vandorix", nullptr};
const char* gButtonBarNewNames[4] = {"Analog I/O Control", "+Kerno", "Recording", nullptr};
const char* gButtonBarLegacyNames[6] = {"Analog I/O Control", "Mixer", "Routing", "+Kerno", "Recording", nullptr};
// These are variables, not lists: KDXRadioButtonBarCreator takes the address of such a pointer and
// follows it when the bar is made. Pointing one at gButtonBarLegacyNames beforehand gives five
// buttons instead of three.
const char** gButtonBarNames = gButtonBarNewNames;
const char** gConsolidatedButtonBarNames = gButtonBarNewNames;

// ---- creators

KDXWidget* KDXFaderCreator(const KDXRect& bounds, const KDXString& label, KDXWidgetHost* host, void* params) {
  auto* b = static_cast<KDXParameterControlBlock*>(params);
  // There is no default fader, so callers must be ready for a null widget.
  if (b == nullptr) return Missing("KDXFaderCreator", label);
  // b->value goes in as the pointer it is, while range, initial value and step are passed as they
  // stand now. An indicatorId of 0 means that the block names no thumb, and the default is used.
  auto* w = Made(new (std::nothrow) KDXMeteredFaderWidget(bounds, label, host, b->meterCount, b->value, b->minimum,
                                                          b->maximum, b->initial, b->step, b->scaleType, b->reverse,
                                                          nullptr, nullptr,
                                                          b->indicatorId != 0 ? b->indicatorId : kDefaultFaderThumb));
  KDXFont font(gStandardGUIFontName, gStandardGUIFontSize, KDXFont::kCondensed);
  w->SetCustomFont(font);
  // Marks the initial value, with no text beside it.
  w->SetFiducial(b->initial, KDXString(""));
  // Must be the inverse of the valueLabeler set below, or a readout typed back unchanged would
  // alter the value.
  w->SetTextValueConverter(b->textConverter);
  // The calibration fields are copied into the widget here; a later change to the block is not
  // passed on by this code.
  w->SetCalibrationFiducial(b->calibrationFiducial);
  w->SetCalibrationScaler(b->calibrationScaler);
  w->SetCalibrationStep(b->calibrationStep);
  w->SetNumberOfTicksPerStep(b->ticksPerStep);
  w->SetScaleFactor(b->scaleFactor);
  // Two separate labelers: this one writes the marks along the scale, while SetLabeler's writes
  // the readout. Each has its own reference.
  w->SetLabelHelper(b->calibrationLabeler);
  w->SetLabelReference(b->calibrationLabelerReference);
  w->SetLabeler(b->valueLabeler);
  w->SetLabelerReference(b->valueLabelerReference);
  w->SetDoDrawCalibration(b->drawCalibration);
  w->SetDoShowValue(b->showValue);
  w->SetHelper(b->valueCallback);
  w->SetReference(b->reference);
  w->SetUseInsetReadout(1);
  return w;
}

KDXWidget* KDXLabelCreator(const KDXRect& bounds, const KDXString& label, KDXWidgetHost* host, void* params) {
  auto* w = Made(new (std::nothrow) KDXCSLabelWidget(bounds, Localized(label), host));
  // The block is optional. Without one the text is bold and scaled to fit, and inset and
  // justification stay as the widget's constructor left them.
  if (auto* b = static_cast<KDXLabelBlock*>(params)) {
    w->SetDoScaleFont(int(b->scaleFontToFit));
    w->SetBoldFont(int(b->bold));
    w->SetInset(int(b->inset));
    w->SetJustification(KDXWidgetJustification(b->justification));
  } else {
    w->SetDoScaleFont(1);
    w->SetBoldFont(1);
  }
  return w;
}

KDXWidget* KDXInsetNamePlaqueCreator(const KDXRect& bounds, const KDXString& label, KDXWidgetHost* host, void*) {
  // The label goes in as given, not through Localized as in KDXLabelCreator.
  return Made(new (std::nothrow) KDXInsetNamePlaque(bounds, label, host));
}

KDXWidget* KDXTRV2BlockDiagramCreator(const KDXRect& bounds, const KDXString& label, KDXWidgetHost* host, void*) {
  auto* w = Made(new (std::nothrow) KDXTRV2DiagramButton(bounds, label, host));
  // The button starts hidden, so other code has to show it when it is wanted.
  w->ShowHide(0);
  return w;
}

KDXWidget* KDXBevelCreator(const KDXRect& bounds, const KDXString& label, KDXWidgetHost* host, void*) {
  return Made(new (std::nothrow) KDXRoundedAlphaBevel(bounds, label, host));
}

KDXWidget* KDXRadioButtonBarCreator(const KDXRect& bounds, const KDXString& label, KDXWidgetHost* host,
                                    void* params) {
  // params is the address of a variable that holds the list, one level more than
  // KDXTabbedBevelCreator expects. Passing the list itself would make its first name pointer be
  // taken for a list.
  auto* variable = static_cast<const char***>(params);
  if (variable == nullptr) return Missing("KDXRadioButtonBarCreator", label);
  auto* w = Made(new (std::nothrow) KDXRadioButtonBar(bounds, label, host, 10));
  const char** names = *variable;
  const long n = CountNames(names);
  // The count is set before the names, so that each index from 0 to n - 1 exists when it is named.
  w->SetNumberOfTabs(n, 0);
  for (long i = 0; i < n; ++i) w->SetNthTabName(i, Localized(KDXString(names[i])), 0);
  return w;
}

KDXWidget* KDXTabbedBevelCreator(const KDXRect& bounds, const KDXString& label, KDXWidgetHost* host, void* params) {
  auto* w = Made(new (std::nothrow) KDXRoundedAlphaTabbedBevel(bounds, label, host, 10));
  // params is the name list itself, and null is allowed: CountNames then gives 0 and the bevel is
  // made without tabs.
  const char* const* names = static_cast<const char* const*>(params);
  const long n = CountNames(names);
  w->SetNumberOfTabs(n, 0);
  // The names are set untranslated, while the radio button bar localizes its own.
  for (long i = 0; i < n; ++i) w->SetNthTabName(i, KDXString(names[i]), 0);
  return w;
}

KDXWidget* KDXKnobCreator(const KDXRect& bounds, const KDXString& label, KDXWidgetHost* host, void* params) {
  const KDXString name = Localized(label);
  KDXKnobWidget* w;
  // Unlike the fader, a knob can be made without a block; the else branch then supplies a plain
  // one.
  if (auto* b = static_cast<KDXParameterControlBlock*>(params)) {
    w = new (std::nothrow) KDXKnobWidget(bounds, name, host, b->value, b->minimum, b->maximum, b->initial, b->step,
                                             b->scaleType, b->reverse, nullptr, nullptr);
    KDXAssertText(w != nullptr, "fSampleKnob != NULL", "The knob could not be made");
    w->SetLabeler(b->valueLabeler);
    w->SetLabelerReference(b->valueLabelerReference);
    w->SetDoShowValue(b->showValue);
    w->SetScaleFactor(b->scaleFactor);
    w->SetFiducial(b->initial, KDXString(""));
    w->SetTextValueConverter(b->textConverter);
    w->SetHelper(b->valueCallback);
    w->SetReference(b->reference);
    // A null colour keeps the one the widget was made with.
    if (b->color != nullptr) w->SetColor(*b->color);
  } else {
    // The stand-alone knob has no bound value and runs linearly from 0 to 30 in steps of 0.05,
    // starting at 0. Its readout shows one decimal, and no text converter, callback or colour is
    // set.
    w = new (std::nothrow) KDXKnobWidget(bounds, name, host, nullptr, 0.0, 30.0, 0.0, 0.05, kKDXLinearScale, 0,
                                             nullptr, nullptr);
    KDXAssertText(w != nullptr, "fSampleKnob != NULL", "The knob could not be made");
    w->SetLabeler(_linValueHelper);
    w->SetLabelerReference(nullptr);
    w->SetDoShowValue(1);
  }
  // Set after the branches because both kinds of knob need it.
  w->SetUseInsetReadout(1);
  return w;
}

KDXWidget* KDXMeterCreator(const KDXRect& bounds, const KDXString& label, KDXWidgetHost* host, void* params) {
  auto* w = Made(new (std::nothrow) KDXMeterWidget(bounds, label, host, nullptr, 0));
  // Without a block the gain reduction and threshold settings stay as the constructor left them.
  if (auto* b = static_cast<KDXMeterBlock*>(params)) {
    w->SetIsGainReductionMeter(int(b->gainReduction));
    w->SetIsThresholdIndicatorMeter(int(b->thresholdIndicator));
  }
  // Applies to each meter made here, whatever its block says.
  w->SetPeakOnlyMeter(1);
  return w;
}

KDXWidget* KDXMeterCalibrationCreator(const KDXRect& bounds, const KDXString& label, KDXWidgetHost* host, void*) {
  return Made(new (std::nothrow) KDXMeterCalibrationWidget(bounds, label, host, 0));
}

KDXWidget* KDXPopupReadoutCreator(const KDXRect& bounds, const KDXString& label, KDXWidgetHost* host,
                                  void* params) {
  auto* b = static_cast<KDXPopupReadoutBlock*>(params);
  // The menu id comes only from the block, so without one there is nothing to build the popup
  // from.
  if (b == nullptr) return Missing("KDXPopupReadoutCreator", label);
  return Made(new (std::nothrow) KDXPopupReadout(bounds, label, host, b->menuId));
}

KDXWidget* KDXGlossyButtonCreator(const KDXRect& bounds, const KDXString& label, KDXWidgetHost* host,
                                  void* params) {
  auto* w = Made(new (std::nothrow) KDXGlossyTrackedButton(bounds, Localized(label), host));
  w->SetAutoTint(1);
  // params points straight at an RGBColor, such as gGreen, not at a block. It is optional: with
  // null the button keeps its own master colour, with automatic tinting still on.
  if (auto* colour = static_cast<const RGBColor*>(params)) w->SetMasterColor(*colour);
  return w;
}

KDXWidget* KDXDividerCreator(const KDXRect& bounds, const KDXString& label, KDXWidgetHost* host, void*) {
  return Made(new (std::nothrow) KDXAlphaDivider(bounds, label, host));
}

KDXWidget* KDXRoutingMatrixCreator(const KDXRect& bounds, const KDXString& label, KDXWidgetHost* host, void*) {
  return Made(new (std::nothrow) KDXMatrixWidgetDWH(bounds, label, host));
}
