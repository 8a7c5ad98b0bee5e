/*
 * Builds the stacked parts of a mixer strip and keeps their controls in step with the strip behind
 * them. A derived pane places its label, popups, knob or panner by rectangles worked out from
 * Content(), and gives the controls mappers or adapters bound to the strip pane. Values and texts
 * come back through the Update and Set methods, which write into widgets that already exist. Where
 * the controls depend on bus width or path type, they are dropped and built again, so those fields
 * may be null. Drawing is layered: ground and bevel first, then the widgets, then the outline.
 */
#include "mixer/KDXMixerStripSubPanes.h"

#include <algorithm>
#include <cstring>

#include "console/KDXConsoleWidgetCreators.h"
#include "framework/KDXFont.h"
#include "mixer/KDXMixerModelAccess.h"
#include "mixer/KDXMixerStripAdapters.h"
#include "mixer/KDXMixerStripPane.h"
#include "mixer/KDXMixerWidgetPane.h"
#include "console/VXOHeaderBarWidgets.h"
#include "mixer/VXOSelectorMappers.h"
#include "model/VXOAbstractChannelStrip.h"
#include "model/VXOMixerBus.h"
#include "model/VXOPlugInRef.h"
#include "hosting/VXOPlugIn.h"
#include "hosting/VXOPlugInNode.h"
#include "platform/carbon/QuickDraw.h"
#include "widgets/KDXCSLabelWidget.h"
#include "widgets/KDXKeyModifiers.h"
#include "widgets/KDXKnobWidget.h"
#include "widgets/KDXWidgetColors.h"

namespace {

const KDXRect kStretch(1, 1, 2, 2);  // top and left fixed, right and bottom follow

// The cap keeps a brightened component inside 16 bits: 61440 times 1.15 is 70656 and becomes
// 65535, where the bare conversion would be out of range for UInt16.
UInt16 Scaled(UInt16 v, double k) { return UInt16(std::min(65535.0, double(v) * k)); }

KDXCSLabelWidget* MakeLabel(const KDXRect& r, const char* text, KDXWidgetHost* host) {
  auto* label = new KDXCSLabelWidget(r, KDXString(text), host);
  label->SetEnable(0);
  label->SetShouldNeutralize(1);
  label->SetBindings(kStretch);
  return label;
}

// The popup owns the mapper it is given, so pass a fresh one for each popup and do not share it.
// The caller's separate flag decides whether the menu uses a popup rectangle of its own.
VXOHeaderBarPopupMenu* MakePopup(const KDXRect& r, const char* name, KDXWidgetHost* host,
                                 KDXPopupSelectorNameMapper* mapper, bool separate) {
  auto* popup = static_cast<VXOHeaderBarPopupMenu*>(VXOHeaderBarPopupMenuCreator(r, KDXString(name), host, nullptr));
  popup->SetFlat(true);
  popup->SetUseSeperatePopupRect(separate);
  popup->SetIgnoresWheel(true);
  popup->SetBindings(kStretch);
  popup->SetMapper(mapper);
  return popup;
}

// The theme's primary highlight colour, which a selected strip takes.
const RGBColor kSelectionHighlight{0x4000, 0x6C00, 0xC000};

}  // namespace

// ---- base

KDXMixerStripSubPane::KDXMixerStripSubPane(const KDXRect& bounds, const KDXString& name, KDXMixerStripPane* strip)
    : KDXWidgetPane(bounds, name, strip), fStripPane(strip) {
  SetDoIdle(true);
}

bool KDXMixerStripSubPane::StripSelected() const { return fStripPane != nullptr && fStripPane->QuerySelected(); }

void KDXMixerStripSubPane::DrawBeforeWidgetsHook() {
  KDXRect r = KDXWidget::fBounds;
  // The ground stops short of the pane's right edge to leave room for the outline. In a pane from
  // 0 to 51 the dark bevel line falls on column 48, and DrawAfterWidgetsHook later draws the
  // outline on column 50.
  r.right -= 2;
  r.bottom -= 1;
  NeutralizeBackground(r);
  RGBColor c;
  QueryNeutralColor(c);
  RGBColor light{Scaled(c.red, 1.15), Scaled(c.green, 1.15), Scaled(c.blue, 1.15)};
  RGBColor dark{Scaled(c.red, 0.85), Scaled(c.green, 0.85), Scaled(c.blue, 0.85)};
  // Selection replaces both shades, so the two vertical edges carry the same highlight and the
  // bevel disappears.
  if (StripSelected()) light = dark = kSelectionHighlight;
  RGBForeColor(&light);
  MoveTo(SInt16(r.left), SInt16(r.bottom - 1));
  LineTo(SInt16(r.left), SInt16(r.top));
  RGBForeColor(&dark);
  MoveTo(SInt16(r.right - 1), SInt16(r.top));
  LineTo(SInt16(r.right - 1), SInt16(r.bottom - 1));
}

void KDXMixerStripSubPane::DrawAfterWidgetsHook() {
  const KDXRect& b = KDXWidget::fBounds;
  RGBColor dark;
  QueryDarkColor(dark);
  RGBForeColor(&dark);
  MoveTo(SInt16(b.left), SInt16(b.top));
  LineTo(SInt16(b.left), SInt16(b.bottom - 1));
  MoveTo(SInt16(b.right - 1), SInt16(b.top));
  LineTo(SInt16(b.right - 1), SInt16(b.bottom - 1));
}

int KDXMixerStripSubPane::PostHitTestWidgetsHook(TWind*, const KDXPoint&, short index, int hit) {
  return index != -1 ? hit : 0;
}

// ---- drag handle

KDXMixerStripDragPane::KDXMixerStripDragPane(const KDXRect& bounds, const KDXString& name, KDXMixerStripPane* strip)
    : KDXMixerStripSubPane(bounds, name, strip), fGlyph("\xE2\x86\x94") {
  // The symbol face at 16 points, bold.
  SetCustomFont(KDXFont("DejaVu Sans", 16, KDXFont::kBold));
}

void KDXMixerStripDragPane::DrawBeforeWidgetsHook() {
  KDXMixerStripSubPane::DrawBeforeWidgetsHook();
  const KDXRect& b = KDXWidget::fBounds;
  RGBColor c;
  QueryNeutralColor(c);
  if (StripSelected()) {
    RGBForeColor(&kSelectionHighlight);
    KDXPaintRect(KDXRect(b.top, b.left, b.right - 2, b.bottom - 1));
  } else {
    RGBColor line{Scaled(c.red, 0.85), Scaled(c.green, 0.85), Scaled(c.blue, 0.85)};
    RGBForeColor(&line);
  }
  // The bottom line uses the colour left by the branch above: the highlight on a selected strip,
  // the darkened neutral otherwise.
  MoveTo(SInt16(b.left), SInt16(b.bottom - 1));
  LineTo(SInt16(b.right - 2), SInt16(b.bottom - 1));
  // The font has to be current before the glyph is measured. The width is measured on the first
  // draw and kept, with 0 standing for not yet measured; changing the glyph or the font means
  // resetting fGlyphWidth.
  fCustomFont->SetCurrent();
  if (fGlyphWidth == 0) fGlyphWidth = fGlyph.Measure();
  const RGBColor black{0, 0, 0};
  RGBForeColor(&black);
  // Centres the glyph on the pane and moves the baseline up by 3. With bounds from 0 to 50 across
  // and a 12 pixel glyph, drawing starts at 25 - 6 = 19.
  MoveTo(SInt16((b.left + b.right) / 2 - fGlyphWidth / 2),
         SInt16((b.top + b.bottom + fCustomFont->GetHeight()) / 2 - 3));
  fGlyph.Draw();
}

bool KDXMixerStripDragPane::HitTest(TWind*, const KDXPoint& p) {
  const KDXRect& b = KDXWidget::fBounds;
  if (!fVisible || !fEnabled) return false;
  // The comparisons are strict on both sides, so a click on the pane's border pixels is not taken
  // by the handle.
  if (!(b.left < p.h && p.h < b.right && b.top < p.v && p.v < b.bottom)) return false;
  KDXMixerWidgetPane* row = fStripPane->QueryStripRow();
  const long n = fStripPane->QueryStripNumber();
  // Command toggles this strip, and Shift extends the selection from the row's anchor. A plain
  // click on an unselected strip replaces the selection, while one on a selected strip leaves it
  // alone, so that several strips can be dragged together.
  if (KDXIsCommandKeyDown()) {
    fStripPane->SetSelected(!fStripPane->QuerySelected());
  } else if (KDXIsShiftKeyDown()) {
    if (row) row->ShiftSelectToStripNum(n);
  } else if (!fStripPane->QuerySelected()) {
    if (row) row->UnselectAllStrips();
    fStripPane->SetSelected(true);
  }
  if (row) {
    // Runs the whole drag and returns when it ends. The strip may have moved by then, so the
    // anchor below asks for its number again instead of using n, and it is set only if the strip
    // is still selected after a Command click.
    row->DragSelectedStrips(n);
    if (fStripPane->QuerySelected()) row->SetSelectionAnchor(fStripPane->QueryStripNumber());
  }
  return true;
}

// ---- routing

KDXMixerStripRoutingPane::KDXMixerStripRoutingPane(const KDXRect& bounds, const KDXString& name,
                                                   KDXMixerStripPane* strip, bool inputSide)
    : KDXMixerStripSubPane(bounds, name, strip), fInputSide(inputSide) {
  KDXRect r;
  if (inputSide) {
    QueryLabelBounds(r);
    fLabel = MakeLabel(r, "", this);
  }
  // A master strip has no source to choose, so its input side gets the label alone and fPopup
  // stays null.
  if (!inputSide || strip->QueryStripType() != kMixerMasterStrip) {
    QueryControlBounds(r);
    // The cast gives both arms of the conditional one pointer type; the input and output mappers
    // are different classes and would not combine without it.
    KDXPopupSelectorNameMapper* mapper = inputSide ? static_cast<KDXPopupSelectorNameMapper*>(
                                                         new VXOInputSelectorMapper(strip))
                                                   : new VXOOutputSelectorMapper(strip);
    fPopup = MakePopup(r, "RoutePopup", this, mapper, false);
  }
}

KDXMixerStripRoutingPane::~KDXMixerStripRoutingPane() {
  Drop(fPopup);
  Drop(fLabel);
}

void KDXMixerStripRoutingPane::QueryControlBounds(KDXRect& r) const {
  const KDXRect c = Content();
  // KDXRect takes top, left, right, bottom, which is not the field order of a QuickDraw Rect. For
  // content 52 wide and 60 high this gives a popup from 43 to 60 down and from 1 to 50 across.
  r = KDXRect(c.bottom - 17, c.left + 1, c.right - 2, c.bottom);
}

void KDXMixerStripRoutingPane::QueryLabelBounds(KDXRect& r) const {
  const KDXRect c = Content();
  r = KDXRect(c.top + 4, c.left + 1, c.right - 2, c.top + 14);
}

void KDXMixerStripRoutingPane::UpdateSourceName(const KDXString& name) {
  if (fPopup == nullptr) return;
  // The two mappers store the shown name through different setters, so the side selects the class
  // to cast to. The refresh comes after the new text is stored.
  if (fInputSide) {
    if (auto* mapper = dynamic_cast<VXOInputSelectorMapper*>(fPopup->QueryMapper())) mapper->SetCurrentText(name);
  } else if (auto* mapper = dynamic_cast<VXOOutputSelectorMapper*>(fPopup->QueryMapper())) {
    mapper->SetCurrentSelectionName(name);
  }
  fPopup->Refresh();
}

// ---- pan

KDXMixerStripPanPane::KDXMixerStripPanPane(const KDXRect& bounds, const KDXString& name, KDXMixerStripPane* strip)
    : KDXMixerStripSubPane(bounds, name, strip) {
  // Without a target bus the width counts as 0 and the pane starts with no control; UpdatePanType
  // can add one once a bus is known.
  VXOMixerBus* bus = strip->QueryTargetBus();
  const long width = bus != nullptr ? bus->QueryWidth() : 0;
  if (width == 2)
    MakeKnob();
  else if (width > 2)
    MakePanner();
}

KDXMixerStripPanPane::~KDXMixerStripPanPane() {
  Drop(fKnob);
  Drop(fPanner);
}

void KDXMixerStripPanPane::QueryControlBounds(KDXRect& r) const {
  const KDXRect c = Content();
  r = KDXRect(c.top + 2, c.left + 2, c.right - 2, c.bottom - 2);
}

void KDXMixerStripPanPane::MakeKnob() {
  KDXRect r;
  QueryControlBounds(r);
  fKnob = static_cast<KDXKnobWidget*>(KDXKnobCreator(r, KDXString("Pan"), this, &gVxoPan));
  fKnob->SetBindings(kStretch);
  fKnob->SetAdapter(new KDXPanAdapter(fStripPane));
}

void KDXMixerStripPanPane::MakePanner() {
  KDXRect r;
  QueryControlBounds(r);
  fPanner = new KDXSurroundPanWidget(r, KDXString("Pan"), this);
  fPanner->SetBindings(kStretch);
  fPanner->SetAdapter(new KDXSurroundPanAdapter(fStripPane));
  if (VXOMixerBus* bus = fStripPane->QueryTargetBus()) fPanner->SetBusType(long(bus->QueryBusType()));
}

// Panning is offered only for a mono strip feeding a bus wider than one channel; a missing or
// invalid strip counts as mono. Busses of 2 or 3 channels get the knob, wider ones the panner. A
// mono strip moved from a 6 channel bus to a stereo one loses the panner and gains a knob, while a
// stereo strip has neither. A control of the right kind is kept, not rebuilt.
void KDXMixerStripPanPane::UpdatePanType() {
  VXOMixerBus* bus = fStripPane->QueryTargetBus();
  VXOAbstractChannelStrip* strip = fStripPane->QueryTargetStrip();
  const bool stripIsMono = !VXOAbstractChannelStrip::QueryIsValid(strip) || strip->QueryStripWidth() <= 1;
  if (bus == nullptr || bus->QueryWidth() <= 1 || !stripIsMono) {
    Drop(fKnob);
    Drop(fPanner);
    return;
  }
  if (bus->QueryWidth() <= 3) {
    Drop(fPanner);
    if (fKnob == nullptr) MakeKnob();
  } else {
    Drop(fKnob);
    if (fPanner == nullptr) MakePanner();
    // Sent even when the panner already existed, since the strip may have moved to another wide
    // bus of a different type.
    fPanner->SetBusType(long(bus->QueryBusType()));
  }
}

// The knob takes only lr. With neither control present the values are dropped, so send them again
// after UpdatePanType has made one.
void KDXMixerStripPanPane::UpdatePan(double lr, double fb) {
  if (fKnob != nullptr) fKnob->SetValue(lr, 0);
  if (fPanner != nullptr) fPanner->SetValues(lr, fb, false);
}

// ---- inserts

KDXMixerStripInsertPane::KDXMixerStripInsertPane(const KDXRect& bounds, const KDXString& name,
                                                 KDXMixerStripPane* strip)
    : KDXMixerStripSubPane(bounds, name, strip) {
  const KDXRect c = Content();
  fLabel = MakeLabel(KDXRect(c.top, c.left, c.right, c.top + 10), "Inserts", this);
  // The count is fixed when the pane is built, so later loops match the popups that were made even
  // if the global changes. It must not exceed 10, the size of fPopups.
  fCount = gNumVisibleInserts;
  for (long n = 0; n < fCount; ++n) {
    KDXRect r;
    QueryControlBounds(r, n);
    fPopups[n] = MakePopup(r, "Insert 1", this, new VXOPluginSelectorMapper(strip, n), true);
  }
}

KDXMixerStripInsertPane::~KDXMixerStripInsertPane() {
  for (long n = 0; n < fCount; ++n) Drop(fPopups[n]);
  Drop(fLabel);
}

void KDXMixerStripInsertPane::QueryControlBounds(KDXRect& r, long n) const {
  const KDXRect c = Content();
  // Rows are 15 high but 14 apart, so neighbours share one pixel: slot 0 covers 10 to 25 below the
  // content's top, slot 1 covers 24 to 39.
  r = KDXRect(SInt32(c.top + 10 + 14 * n), c.left + 1, c.right - 2, SInt32(c.top + 25 + 14 * n));
}

VXOHeaderBarPopupMenu* KDXMixerStripInsertPane::QueryNthPopup(long n) const {
  return n >= 0 && n < fCount ? fPopups[n] : nullptr;
}

void KDXMixerStripInsertPane::UpdateFromModel() {
  VXOAbstractChannelStrip* strip = fStripPane->QueryTargetStrip();
  // An invalid strip leaves the texts as they were instead of clearing them.
  if (!VXOAbstractChannelStrip::QueryIsValid(strip)) return;
  for (long n = 0; n < fCount; ++n) {
    // The text starts empty for each slot, so a slot whose insert has gone loses its old name. A
    // loaded plug-in's own name wins; a node without a plug-in falls through to the reference's
    // description.
    KDXString text("");
    VXOPlugInNode* node = strip->QueryPluginNodeForNthInsert(n);
    if (node != nullptr && node->QueryPlugin() != nullptr) {
      // Zero filled and one byte longer than the length passed, so the last byte stays a
      // terminator.
      char name[257] = {};
      node->QueryPlugin()->QueryPlugInName(name, 256);
      text = KDXString(name);
    } else if (VXOPlugInRef* ref = strip->QueryPluginRefForNthInsert(n)) {
      ref->QueryDescription(text);
    }
    if (auto* mapper = dynamic_cast<VXOStripSelectorMapper*>(fPopups[n]->QueryMapper())) mapper->SetCurrentText(text);
  }
  Refresh();
}

// ---- character

KDXMixerStripFixedInsertPane::KDXMixerStripFixedInsertPane(const KDXRect& bounds, const KDXString& name,
                                                           KDXMixerStripPane* strip, bool)
    : KDXMixerStripSubPane(bounds, name, strip) {
  KDXRect r;
  QueryCharacterLabelBounds(r);
  fLabel = MakeLabel(r, "Character", this);
  const KDXRect c = Content();
  fPopup = MakePopup(KDXRect(c.top + 14, c.left + 1, c.right - 2, c.top + 29), "CharacterPopup", this,
                     new VXOCharacterSelectorMapper(strip), true);
  // Turns the wheel back on, which MakePopup had switched off for its popups.
  fPopup->SetIgnoresWheel(false);
  fPopup->SetState(0, 0);
}

KDXMixerStripFixedInsertPane::~KDXMixerStripFixedInsertPane() {
  Drop(fPopup);
  Drop(fLabel);
}

void KDXMixerStripFixedInsertPane::QueryCharacterLabelBounds(KDXRect& r) const {
  const KDXRect c = Content();
  r = KDXRect(c.top + 4, c.left + 1, c.right - 1, c.top + 14);
}

void KDXMixerStripFixedInsertPane::UpdateCharacter(long type) {
  fPopup->SetState(type, 0);
  fPopup->Refresh();
}

// ---- input control

KDXMixerStripInputControlPane::KDXMixerStripInputControlPane(const KDXRect& bounds, const KDXString& name,
                                                             KDXMixerStripPane* strip)
    : KDXMixerStripSubPane(bounds, name, strip) {}

KDXMixerStripInputControlPane::~KDXMixerStripInputControlPane() { TearDownWidgets(); }

void KDXMixerStripInputControlPane::QueryIOTypeControlBounds(KDXRect& r) const {
  const KDXRect c = Content();
  r = KDXRect(c.top + 1, c.left + 1, c.right - 1, c.top + 16);
}

void KDXMixerStripInputControlPane::QueryTrimKnobBounds(KDXRect& r) const {
  const KDXRect c = Content();
  r = KDXRect(c.top + 32, c.left + 3, c.right - 3, c.top + 88);
}

// Expects the three fields to be null, as after TearDownWidgets; otherwise the old pointers would
// be overwritten while their widgets stayed in the pane. Path types other than the two tested here
// leave the pane empty.
void KDXMixerStripInputControlPane::BuildWidgets() {
  if (fPathType != kAnalogPathType && fPathType != kTrimOnlyPathType) return;
  KDXRect r;
  QueryIOTypeControlBounds(r);
  fIOType = MakePopup(r, "IOType", this, new VXOInputModeSelectorMapper(fStripPane), false);
  QueryTrimKnobBounds(r);
  fTrim = static_cast<KDXKnobWidget*>(KDXKnobCreator(r, KDXString("Trim"), this, &gVxoInGain));
  fTrim->SetBindings(kStretch);
  fTrim->SetAdapter(new KDXTrimKnobAdapter(fStripPane));
  // The button sits between popup and knob, from 16 to 30 below the content's top. The knob's
  // place from 32 to 88 is the same without it, so a trim-only path just leaves the gap.
  if (fPathType == kAnalogPathType) {
    const KDXRect c = Content();
    fP48 = new VXOBevelButton(KDXRect(c.top + 16, c.left + 1, c.right - 1, c.top + 30), KDXString("+48V"), this);
    fP48->SetMasterColor(gRed);
    fP48->SetAutoTint(1);
    fP48->SetBindings(kStretch);
    fP48->SetAdapter(new KDXPhantomButtonAdapter(fStripPane));
  }
}

void KDXMixerStripInputControlPane::TearDownWidgets() {
  Drop(fIOType);
  Drop(fTrim);
  Drop(fP48);
}

void KDXMixerStripInputControlPane::SetPathType(KDXAudioPathType type) {
  // The same type again keeps the present widgets and their values. After a real change the
  // widgets are new, so limits, value and phantom state have to be sent again.
  if (type == fPathType) return;
  // Stored before the rebuild because BuildWidgets reads it to choose the widgets.
  fPathType = type;
  TearDownWidgets();
  BuildWidgets();
  RedrawMe();
}

void KDXMixerStripInputControlPane::UpdateTrimKnob(double minimum, double maximum, double value) {
  if (fTrim == nullptr) return;
  // The limits go in before the value, so that the value is set against the new range and not the
  // previous one.
  fTrim->SetMin(minimum);
  fTrim->SetMax(maximum);
  fTrim->SetValue(value, 0);
}

void KDXMixerStripInputControlPane::SetP48Enable(bool on) {
  if (fP48 == nullptr) return;
  // Switching off clears the button before disabling it, so it does not stay lit; switching on
  // leaves its state alone.
  if (!on) fP48->SetState(0, 0);
  fP48->SetEnable(on ? 1 : 0);
}

// ---- direct outs

KDXMixerStripReturnAssignPane::KDXMixerStripReturnAssignPane(const KDXRect& bounds, const KDXString& name,
                                                             KDXMixerStripPane* strip, bool preInsert)
    : KDXMixerStripSubPane(bounds, name, strip), fPreInsert(preInsert) {
  const KDXRect c = Content();
  // The literal is split because a hex escape runs on through every following hex digit: joined
  // up, the D of Dir would become part of the last escape.
  fLabel = MakeLabel(KDXRect(c.top, c.left, c.right, c.top + 10), "\xE2\x86\xB3" "Dir.Out", this);
  // Replaces the binding from MakeLabel: the bottom is fixed too, so the label keeps its height of
  // 10 when the pane grows.
  fLabel->SetBindings(KDXRect(1, 1, 2, 1));
  KDXRect r;
  QueryControlBounds(r);
  fPopup = MakePopup(r, "Assign Popup", this, new VXOReturnAssignSelectorMapper(strip, preInsert), false);
}

KDXMixerStripReturnAssignPane::~KDXMixerStripReturnAssignPane() {
  Drop(fPopup);
  Drop(fLabel);
}

void KDXMixerStripReturnAssignPane::QueryControlBounds(KDXRect& r) const {
  const KDXRect c = Content();
  r = KDXRect(c.top + 10, c.left + 1, c.right - 2, c.top + 25);
}

void KDXMixerStripReturnAssignPane::UpdateTargetName() {
  if (auto* mapper = dynamic_cast<VXOReturnAssignSelectorMapper*>(fPopup->QueryMapper()))
    mapper->RefreshCurrentSelectionName();
  fPopup->Refresh();
}
