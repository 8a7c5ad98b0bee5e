/*
 * Turns a small integer kind into a toolkit widget: the kind picks a creator from
 * gWidgetCreatorProcs, and the creator makes the widget from bounds, label, host and an untyped
 * configuration block. The void pointer carries no type of its own, so the kind alone decides how
 * the block is read, and the caller must pair the two correctly. Without a block some creators
 * fall back to defaults, while the in/out button and the fader answer null. Each allocation passes
 * through Made, which asserts on a null result.
 */
#include "pluginui/VXOUIUtilities.h"

#include <new>

#include "console/KDXConsoleValueFormatters.h"
#include "framework/KDXDebug.h"
#include "framework/KDXFont.h"
#include "framework/KDXStartupGlobals.h"
#include "widgets/KDX3PaneButton.h"
#include "widgets/KDXAlphaBevel.h"
#include "widgets/KDXCGButton.h"
#include "widgets/KDXCSLabelWidget.h"
#include "widgets/KDXColorSwitch.h"
#include "widgets/KDXDisclosureTriangleWidget.h"
#include "widgets/KDXFilterTypesWidget.h"
#include "widgets/KDXKneeWidget.h"
#include "widgets/KDXKnobWidget.h"
#include "widgets/KDXLogoButton.h"
#include "widgets/KDXMeterHistory.h"
#include "widgets/KDXMeterWidget.h"
#include "widgets/KDXParameterReadoutWidget.h"
#include "widgets/KDXPopupReadout.h"
#include "widgets/KDXRoundedTrackedButton.h"
#include "widgets/KDXThresholdWidget.h"
#include "widgets/KDXTransferFunctionWidget.h"
#include "widgets/KDXVSliderWidget.h"
#include "widgets/KDXZororidaEditorWidget.h"

namespace {

// Replaces a fader style of 0, so a zero-filled block needs no style of its own; any other style
// goes through unchanged.
constexpr long kDefaultFaderThumb = 4112;
// RGBColor components run from 0 to 65535, so 24000 in all three is a grey at about 37 percent.
const RGBColor kActionButtonGrey{24000, 24000, 24000};

// The creators allocate with nothrow new, so a failed allocation arrives here as null instead of
// as an exception, and the assertion reports it. The pointer comes back with its own widget type,
// which lets a creator go on to call that widget's setters.
template <class W>
W* Made(W* widget) {
  KDXAssertText(widget != nullptr, "w != NULL", "The plug-in UI widget could not be made");
  return widget;
}

}  // namespace

namespace vxoui {

// With a block, the range, scale and bound value go to the constructor, and the callbacks, readout
// settings and colour follow through setters. Without one the knob gets a fixed linear range and
// _linValueHelper as its labeler. Both paths end with the inset readout.
KDXWidget* KDXKnobCreator(const KDXRect& bounds, const KDXString& label, KDXWidgetHost* host, void* configuration) {
  KDXKnobWidget* w;
  if (auto* b = static_cast<VXOParameterControlParams*>(configuration)) {
    w = Made(new (std::nothrow) KDXKnobWidget(b->style, bounds, label, host, b->value, b->minimum, b->maximum,
                                              b->initial, b->step, b->scaleType, b->flags, nullptr, nullptr));
    w->SetLabeler(b->labeler);
    w->SetLabelerReference(b->labelerReference);
    w->SetDoShowValue(b->showValue);
    w->SetScaleFactor(b->scaleFactor);
    w->SetFiducial(b->initial, KDXString(""));
    w->SetTextValueConverter(b->textConverter);
    w->SetHelper(b->valueHelper);
    w->SetReference(b->valueReference);
    // A null colour leaves the knob with the one its constructor gave it.
    if (b->colour != nullptr) w->SetColor(*b->colour);
  } else {
    // In the same argument order as above: no bound value, minimum 0, maximum 30, initial 0, step
    // 0.05.
    w = Made(new (std::nothrow) KDXKnobWidget(bounds, label, host, nullptr, 0.0, 30.0, 0.0, 0.05, kKDXLinearScale, 0,
                                              nullptr, nullptr));
    w->SetLabeler(_linValueHelper);
    w->SetLabelerReference(nullptr);
    w->SetDoShowValue(1);
  }
  w->SetUseInsetReadout(1);
  return w;
}

KDXWidget* KDXInOutButtonCreator(const KDXRect& bounds, const KDXString& label, KDXWidgetHost* host,
                                 void* configuration) {
  // There is no default colour to fall back on, so a missing block yields null without an
  // assertion, and callers must allow for that.
  if (configuration == nullptr) return nullptr;
  return Made(new (std::nothrow)
                  KDXColorSwitch(bounds, label, host, *static_cast<const KDXSwitchColor*>(configuration)));
}

KDXWidget* KDXDisclosureButtonCreator(const KDXRect& bounds, const KDXString& label, KDXWidgetHost* host, void*) {
  return Made(new (std::nothrow) KDXCSDisclosureWidget(bounds, label, host));
}

// Tint and colour are fixed here, so action buttons made through this creator look alike whatever
// block is passed.
KDXWidget* KDXActionButtonCreator(const KDXRect& bounds, const KDXString& label, KDXWidgetHost* host, void*) {
  auto* w = Made(new (std::nothrow) KDXRoundedTrackedButton(bounds, label, host));
  w->SetAutoTint(1);
  w->SetMasterColor(kActionButtonGrey);
  return w;
}

// Like the other creators whose last parameter is unnamed, this one never looks at the block.
KDXWidget* KDXLabelCreator(const KDXRect& bounds, const KDXString& label, KDXWidgetHost* host, void*) {
  return Made(new (std::nothrow) KDXCSLabelWidget(bounds, label, host));
}

KDXWidget* KDXFilterTypeCreator(const KDXRect& bounds, const KDXString& label, KDXWidgetHost* host, void*) {
  return Made(new (std::nothrow) KDXFilterTypesWidget(bounds, label, host));
}

KDXWidget* KDXCompressorTypeCreator(const KDXRect& bounds, const KDXString& label, KDXWidgetHost* host, void*) {
  return Made(new (std::nothrow) KDXCompressorTypesWidget(bounds, label, host));
}

KDXWidget* KDXLogoButtonCreator(const KDXRect& bounds, const KDXString& label, KDXWidgetHost* host, void*) {
  return Made(new (std::nothrow) KDXLogoButton(bounds, label, host));
}

KDXWidget* KDXQVZLogoButtonCreator(const KDXRect& bounds, const KDXString& label, KDXWidgetHost* host, void*) {
  return Made(new (std::nothrow) KDXQVZLogoButton(bounds, label, host));
}

KDXWidget* KDXDividerCreator(const KDXRect& bounds, const KDXString& label, KDXWidgetHost* host, void*) {
  return Made(new (std::nothrow) KDXAlphaDivider(bounds, label, host));
}

// The bounds given here need not be final: the generic grid makes its bevel one unit square and
// resizes it once the controls are placed.
KDXWidget* KDXBevelCreator(const KDXRect& bounds, const KDXString& label, KDXWidgetHost* host, void*) {
  return Made(new (std::nothrow) KDXAlphaBevel(bounds, label, host));
}

// Without a block the widget has one band and keeps its constructed colours and mode. With one,
// bandCount both sizes the widget and limits the colour loop.
KDXWidget* KDXTransferFunctionWidgetCreator(const KDXRect& bounds, const KDXString& label, KDXWidgetHost* host,
                                            void* configuration) {
  auto* b = static_cast<VXOTransferFunctionParams*>(configuration);
  auto* w = Made(new (std::nothrow) KDXTransferFunctionWidget(bounds, label, host, b != nullptr ? b->bandCount : 1));
  if (b != nullptr) {
    // A non-null array must hold at least bandCount colours: for a count of 4, entries 0 to 3 are
    // read.
    if (b->bandColours != nullptr)
      for (long i = 0; i < b->bandCount; ++i) w->SetNthBandColor(i, b->bandColours[i]);
    w->SetBrisaMode(b->brisaMode != 0);
  }
  return w;
}

KDXWidget* KDXKneeDiagramCreator(const KDXRect& bounds, const KDXString& label, KDXWidgetHost* host,
                                 void* configuration) {
  auto* w = Made(new (std::nothrow) KDXKneeWidget(bounds, label, host));
  // The block is a bare KDXKneeType, not a structure; without it the widget keeps the type it was
  // constructed with.
  if (configuration != nullptr) w->SetType(*static_cast<const KDXKneeType*>(configuration));
  return w;
}

KDXWidget* KDXSCRoutingWidgetCreator(const KDXRect& bounds, const KDXString& label, KDXWidgetHost* host, void*) {
  return Made(new (std::nothrow) KDXSCRoutingWidget(bounds, label, host));
}

// Without a block neither meter flag is touched, but the inset boundary is set either way.
KDXWidget* KDXMeterCreator(const KDXRect& bounds, const KDXString& label, KDXWidgetHost* host, void* configuration) {
  auto* w = Made(new (std::nothrow) KDXMeterWidget(bounds, label, host, nullptr, 0));
  if (auto* b = static_cast<const VXOMeterParams*>(configuration)) {
    w->SetIsGainReductionMeter(b->gainReduction);
    w->SetIsThresholdIndicatorMeter(b->thresholdIndicator);
  }
  w->SetUseInsetBoundary(1);
  return w;
}

KDXWidget* KDXMeterCalibrationCreator(const KDXRect& bounds, const KDXString& label, KDXWidgetHost* host, void*) {
  return Made(new (std::nothrow) KDXMeterCalibrationWidget(bounds, label, host, 0));
}

KDXWidget* KDXThresholdCreator(const KDXRect& bounds, const KDXString& label, KDXWidgetHost* host, void*) {
  return Made(new (std::nothrow) KDXThresholdWidget(bounds, label, host));
}

// Unlike the knob, the fader has no default range, so a null block is logged and refused before
// anything is allocated. The pointers in the block, such as the bound value and the callback
// references, are handed on as they are, so their targets must stay valid for as long as the
// slider uses them.
KDXWidget* KDXFaderCreator(const KDXRect& bounds, const KDXString& label, KDXWidgetHost* host, void* configuration) {
  auto* b = static_cast<VXOParameterControlParams*>(configuration);
  if (b == nullptr) {
    // A null pointer for %s is undefined in printf-style formatting, hence the empty string in its
    // place.
    dprintf_level(0, "KDXFaderCreator: no configuration for \"%s\"\n", label.GetStorage() ? label.GetStorage() : "");
    return nullptr;
  }
  auto* w = Made(new (std::nothrow) KDXVSliderWidget(bounds, label, host, b->value, b->minimum, b->maximum,
                                                     b->initial, b->step, b->scaleType, b->flags, nullptr, nullptr,
                                                     b->style != 0 ? b->style : kDefaultFaderThumb));
  // The font is built from the startup globals at each call, so they must be set before the first
  // fader is made.
  KDXFont font(gStandardGUIFontName, gStandardGUIFontSize, KDXFont::kCondensed);
  w->SetCustomFont(font);
  w->SetFiducial(b->initial, KDXString(""));
  w->SetTextValueConverter(b->textConverter);
  // The calibration values are passed on even when drawCalibration is 0; that flag is a separate
  // setting below.
  w->SetCalibrationFiducial(b->calibrationFiducial);
  w->SetCalibrationScaler(b->calibrationScaler);
  w->SetCalibrationStep(b->calibrationStep);
  w->SetNumberOfTicksPerStep(b->ticksPerStep);
  w->SetScaleFactor(b->scaleFactor);
  w->SetLabelHelper(b->labelHelper);
  w->SetLabelReference(b->labelReference);
  w->SetLabeler(b->labeler);
  w->SetLabelerReference(b->labelerReference);
  w->SetDoDrawCalibration(b->drawCalibration);
  w->SetDoShowValue(b->showValue);
  w->SetHelper(b->valueHelper);
  w->SetReference(b->valueReference);
  w->SetUseInsetReadout(1);
  return w;
}

KDXWidget* KDXPopupSelectorCreator(const KDXRect& bounds, const KDXString& label, KDXWidgetHost* host,
                                   void* configuration) {
  // The void pointer is cast straight to the base class, so a derived mapper must have
  // KDXPopupSelectorNameMapper at its own address, as it does with plain single inheritance. A
  // null block is passed on as a null mapper.
  return Made(new (std::nothrow)
                  KDXPopupSelector(bounds, label, host, static_cast<KDXPopupSelectorNameMapper*>(configuration)));
}

KDXWidget* KDXBrisaLogoButtonCreator(const KDXRect& bounds, const KDXString& label, KDXWidgetHost* host, void*) {
  return Made(new (std::nothrow) KDXBrisaLogoButton(bounds, label, host));
}

KDXWidget* KDXParameterReadoutCreator(const KDXRect& bounds, const KDXString& label, KDXWidgetHost* host, void*) {
  return Made(new (std::nothrow) KDXParameterReadoutWidget(bounds, label, host));
}

KDXWidget* KDXRTDNZororidaEditorCreator(const KDXRect& bounds, const KDXString& label, KDXWidgetHost* host, void*) {
  return Made(new (std::nothrow) KDXRTDNZororidaEditorWidget(bounds, label, host));
}

KDXWidget* KDX3PaneButtonCreator(const KDXRect& bounds, const KDXString& label, KDXWidgetHost* host, void*) {
  return Made(new (std::nothrow) KDX3PaneButton(bounds, label, host));
}

KDXWidget* KDXMeterHistoryCreator(const KDXRect& bounds, const KDXString& label, KDXWidgetHost* host,
                                  void* configuration) {
  // The pointer must address a double; a float or an integer there would be misread.
  const double span = configuration != nullptr ? *static_cast<const double*>(configuration) : 3.0;
  return Made(new (std::nothrow) KDXMeterHistory(bounds, label, host, span));
}

}  // namespace vxoui

// The position is the kind, so the order must match VXOWidgetKind and not the order of the
// definitions above, which differs from entry 19 on. A new kind needs its enumerator, its place
// here and a larger kVXOWidgetKindCount together; an entry left out would be null.
VXOWidgetCreationProc gWidgetCreatorProcs[kVXOWidgetKindCount] = {
    vxoui::KDXKnobCreator,           vxoui::KDXInOutButtonCreator,
    vxoui::KDXDisclosureButtonCreator, vxoui::KDXActionButtonCreator,
    vxoui::KDXLabelCreator,          vxoui::KDXFilterTypeCreator,
    vxoui::KDXCompressorTypeCreator, vxoui::KDXLogoButtonCreator,
    vxoui::KDXQVZLogoButtonCreator,  vxoui::KDXDividerCreator,
    vxoui::KDXBevelCreator,          vxoui::KDXTransferFunctionWidgetCreator,
    vxoui::KDXKneeDiagramCreator,    vxoui::KDXSCRoutingWidgetCreator,
    vxoui::KDXMeterCreator,          vxoui::KDXMeterCalibrationCreator,
    vxoui::KDXThresholdCreator,      vxoui::KDXFaderCreator,
    vxoui::KDXPopupSelectorCreator,  vxoui::KDXRTDNZororidaEditorCreator,
    vxoui::KDXBrisaLogoButtonCreator, vxoui::KDXParameterReadoutCreator,
    vxoui::KDX3PaneButtonCreator,    vxoui::KDXMeterHistoryCreator,
};

// Tests the range before indexing: 23 gives the meter history creator, while 24 and -1 give null.
// Code that indexes the table directly, as the generic grid does with its fixed kinds, goes
// without this test.
VXOWidgetCreationProc LookupRegisteredWidgetCreationProc(long kind) {
  if (kind < 0 || kind >= kVXOWidgetKindCount) return nullptr;
  return gWidgetCreatorProcs[kind];
}
