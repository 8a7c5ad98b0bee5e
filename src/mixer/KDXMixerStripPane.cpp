#include "mixer/KDXMixerStripPane.h"

#include <algorithm>
#include <cmath>

#include "framework/KDXText.h"
#include "mixer/KDXMixerModelAccess.h"
#include "mixer/KDXMixerWidgetPane.h"
#include "model/VXOAbstractChannelStrip.h"
#include "model/VXOChannelRef.h"
#include "model/VXOSystemModel.h"
#include "platform/carbon/QuickDraw.h"
#include "widgets/KDXKeyModifiers.h"

namespace {

// Section heights from the bottom of the strip up, by bit.
constexpr long kSectionHeights[10] = {16, 16, 268, 60, 29, 15 + 14 * 10, 29, 35, 87, 32};

}  // namespace

KDXMixerStripPane::KDXMixerStripPane(const KDXRect& bounds, const KDXString& name, KDXMixerWidgetPane* row,
                                     KDXMixerStripType type, long sectionMask, bool sendView)
    : KDXWidgetPane(bounds, name, row), fSectionMask(sectionMask), fSendView(sendView), fType(type), fRow(row) {
  if (row != nullptr) row->QueryNeutralColor(fColour);
}

KDXMixerStripPane::~KDXMixerStripPane() {
  if (KDXUndoManager* undo = QueryMixerUndoManager()) undo->Retarget(this, nullptr);
}

long KDXMixerStripPane::QueryHeightForSections(long sectionMask) {
  long height = 0;
  for (int bit = 0; bit < 10; ++bit)
    if ((UInt32(sectionMask) >> bit) & 1) height += kSectionHeights[bit];
  return height;
}

// ---- model binding

void KDXMixerStripPane::SetModelStrip(VXOAbstractChannelStrip* strip, bool update) {
  if (strip == fModelStrip) return;
  fModelStrip = strip;
  if (strip != nullptr && update) UpdateFromModel();
}

void KDXMixerStripPane::SetTargetBus(VXOMixerBus* bus) {
  VXOAbstractChannelStrip* strip = fModelStrip;
  if (VXOAbstractChannelStrip::QueryIsValid(strip) && strip->QueryTargetBus() != bus) {
    VXOMixerBus* old = strip->QueryTargetBus();
    strip->SetTargetBus(bus);
    if (bus != nullptr) bus->UpdateModelMapping();
    if (kdxmixer::BusIsLive(old)) old->UpdateModelMapping();
  }
  if (fType == kMixerMasterStrip || fType == kMixerBusStrip) fBus = bus;
  UpdateFromModel();
}

void KDXMixerStripPane::SetStripNumber(long n) {
  fStripNumber = n;
  if (VXOAbstractChannelStrip* strip = QueryTargetStrip(); VXOAbstractChannelStrip::QueryIsValid(strip))
    strip->SetViewStripNumber(n);
}

void KDXMixerStripPane::UpdateFromModel() { RecomputeWidth(true); }

// ---- width

long KDXMixerStripPane::ChannelCount() const {
  if (fType != kMixerChannelStrip) return kdxmixer::BusIsLive(fBus) ? fBus->QueryWidth() : 0;
  return VXOAbstractChannelStrip::QueryIsValid(fModelStrip) ? fModelStrip->QueryStripWidth() : 0;
}

void KDXMixerStripPane::RecomputeWidth(bool arrange) {
  const long c = ChannelCount();
  const double units = c > 0 ? double(kUnitWidth + 5 * std::max(0L, c - 2)) : double(kUnitWidth);
  const long width = long(std::trunc(fScale * units));
  if (width == fWidth) return;
  fWidth = width;
  if (arrange && fRow != nullptr) {
    fRow->ArrangeStrips();
    fRow->RedrawMe();
  }
}

void KDXMixerStripPane::SetStripWidthScale(double scale) {
  // A scale from an archive is refused outside the widths a strip can take.
  if (!std::isfinite(scale) || scale <= 0 || scale > kMaxScale) return;
  fScale = scale;
  RecomputeWidth(false);
}

void KDXMixerStripPane::SetStripWidthInPixels(long px) {
  if (px <= 0 || double(px) > kMaxScale * kUnitWidth) return;
  if (KDXUndoManager* undo = QueryMixerUndoManager()) undo->AddUndoCommand(new KDXSetStripViewWidthCommand(this, fWidth));
  fWidth = px;
  SetStripWidthScale(double(px) / double(kUnitWidth));
}

// ---- queries

VXOAbstractChannelStrip* KDXMixerStripPane::QueryTargetStrip() const {
  if (fType == kMixerChannelStrip) return fModelStrip;
  return kdxmixer::BusIsLive(fBus) ? kdxmixer::BusMasterStrip(fBus) : nullptr;
}

VXOMixerBus* KDXMixerStripPane::QueryTargetBus() const {
  if (fType == kMixerMasterStrip || fType == kMixerBusStrip) return kdxmixer::BusIsLive(fBus) ? fBus : nullptr;
  return VXOAbstractChannelStrip::QueryIsValid(fModelStrip) ? fModelStrip->QueryTargetBus() : nullptr;
}

void KDXMixerStripPane::QueryStripName(KDXString& name) const {
  if (fType == kMixerChannelStrip) {
    if (VXOAbstractChannelStrip::QueryIsValid(fModelStrip)) fModelStrip->QuerySource().QueryUserName(name, -1);
  } else if (kdxmixer::BusIsLive(fBus)) {
    fBus->QueryBusName(name);
  }
}

bool KDXMixerStripPane::QueryHasPan() const {
  VXOMixerBus* bus = QueryTargetBus();
  if (bus == nullptr || bus->QueryWidth() <= 1) return false;
  VXOAbstractChannelStrip* strip = QueryTargetStrip();
  return !VXOAbstractChannelStrip::QueryIsValid(strip) || strip->QueryStripWidth() <= 1;
}

void KDXMixerStripPane::SetStripColor(const RGBColor& colour) {
  if (fType == kMixerChannelStrip && VXOAbstractChannelStrip::QueryIsValid(fModelStrip))
    fModelStrip->SetStripColor(colour);
  else if (fType == kMixerMasterStrip && kdxmixer::BusIsLive(fBus))
    fBus->SetStripColor(colour);
  fColour = colour;
  RedrawMe();
}

void KDXMixerStripPane::QueryStripColor(RGBColor& colour) {
  if (fType == kMixerChannelStrip && VXOAbstractChannelStrip::QueryIsValid(fModelStrip))
    fModelStrip->QueryStripColor(fColour);
  else if (fType == kMixerMasterStrip && kdxmixer::BusIsLive(fBus))
    fBus->QueryStripColor(fColour);
  colour = fColour;
}

// ---- edits

namespace {

VXOAbstractChannelStrip* Live(VXOAbstractChannelStrip* strip) {
  return VXOAbstractChannelStrip::QueryIsValid(strip) ? strip : nullptr;
}

// Control held on a selected strip: the edit is for every selected strip.
bool Linked(const KDXMixerStripPane* pane) { return pane->QuerySelected() && KDXIsControlKeyDown(); }

}  // namespace

void KDXMixerStripPane::SetFaderGain(double gain) {
  if (Linked(this) && fRow) return fRow->SetFaderGainOnSelectedStrips(gain);
  if (VXOAbstractChannelStrip* s = Live(QueryTargetStrip())) s->SetFaderGain(gain);
}

void KDXMixerStripPane::SetStereoPan(double pan) {
  if (Linked(this) && fRow) return fRow->SetSteroPanOnSelectedStrips(pan);
  if (VXOAbstractChannelStrip* s = Live(QueryTargetStrip())) s->SetPan_LR(pan);
}

void KDXMixerStripPane::SetTrimGain(double gain) {
  if (Linked(this) && fRow) return fRow->SetInputGainOnSelectedStrips(gain);
  if (VXOAbstractChannelStrip* s = Live(QueryTargetStrip())) s->SetInputGain(gain);
}

void KDXMixerStripPane::SetMute(long on) {
  if (Linked(this) && fRow) return fRow->SetMuteOnSelectedStrips(on != 0);
  if (VXOAbstractChannelStrip* s = Live(QueryTargetStrip())) s->SetMute(double(on));
}

void KDXMixerStripPane::SetSolo(long on) {
  if (Linked(this) && fRow) return fRow->SetSoloOnSelectedStrips(on != 0);
  if (VXOAbstractChannelStrip* s = Live(QueryTargetStrip())) s->SetSolo(double(on));
}

void KDXMixerStripPane::SetRecordEnable(long on) {
  if (Linked(this) && fRow) return fRow->SetRecordEnableOnSelectedStrips(on != 0);
  if (VXOAbstractChannelStrip* s = Live(QueryTargetStrip())) s->SetRecordEnable(double(on));
}

void KDXMixerStripPane::SetPhaseInvert(long on) {
  if (Linked(this) && fRow) return fRow->SetPhaseInvertEnabledOnSelectedStrips(on != 0);
  if (VXOAbstractChannelStrip* s = Live(QueryTargetStrip())) s->SetPhaseInvertEnabled(double(on));
}

// ---- the pane

void KDXMixerStripPane::QueryNeutralColor(RGBColor& c) {
  QueryStripColor(c);
  if (!QuerySelected()) return;
  auto lighter = [](UInt16 v) { return UInt16(std::min(65535.0, double(v) * 1.25)); };
  c = RGBColor{lighter(c.red), lighter(c.green), lighter(c.blue)};
}

void KDXMixerStripPane::NeutralizeBackground(const KDXRect& r) {
  RGBColor neutral, dark;
  QueryNeutralColor(neutral);
  QueryDarkColor(dark);
  RGBForeColor(&neutral);
  KDXPaintRect(r);
  RGBForeColor(&dark);
}

void KDXMixerStripPane::DrawBeforeWidgetsHook() {
  // Less 2 pixels on the right and 1 at the bottom: the gap between strips.
  KDXRect r = KDXWidget::fBounds;
  r.right -= 2;
  r.bottom -= 1;
  NeutralizeBackground(r);
}

void KDXMixerStripPane::DrawAfterWidgetsHook() {
  // The plain strip: its outline (shared with its neighbours, which it
  // overlaps by one pixel) and its name at the top, until its sub-panes exist.
  const KDXRect& b = KDXWidget::fBounds;
  RGBColor dark;
  QueryDarkColor(dark);
  RGBForeColor(&dark);
  KDXFrameRect(b);
  KDXString name("");
  QueryStripName(name);
  if (name.GetLength() == 0) return;
  MoveTo(SInt16(b.left + 3), SInt16(b.top + 12));
  KDXDrawText(name);
}

int KDXMixerStripPane::PostHitTestWidgetsHook(TWind* window, const KDXPoint& p, short index, int hit) {
  const KDXRect& b = KDXWidget::fBounds;
  const bool inside = b.left < p.h && p.h < b.right && b.top < p.v && p.v < b.bottom;
  if (!inside || index != -1) return hit != 0 || inside ? 1 : 0;
  (void)window;
  // The bottom 16 pixels are the drag handle: select, then drag.
  if ((fSectionMask & 0x001) != 0 && p.v > b.bottom - 1 - 16) {
    if (KDXIsCommandKeyDown())
      SetSelected(!QuerySelected());
    else if (KDXIsShiftKeyDown() && fRow)
      fRow->ShiftSelectToStripNum(fStripNumber);
    else if (!QuerySelected() && fRow) {
      fRow->UnselectAllStrips();
      SetSelected(true);
    }
    if (fRow) fRow->DragSelectedStrips(fStripNumber);
    if (QuerySelected() && fRow) fRow->SetSelectionAnchor(fStripNumber);
    return 1;
  }
  if (KDXIsCommandKeyDown()) {
    SetSelected(!QuerySelected());
  } else if (KDXIsShiftKeyDown()) {
    if (fRow) fRow->ShiftSelectToStripNum(fStripNumber);
  } else if (QuerySelected()) {
    if (fRow) fRow->SetSelectionAnchor(fStripNumber);
    return 1;
  } else {
    if (fRow) fRow->UnselectAllStrips();
    SetSelected(true);
  }
  if (QuerySelected() && fRow) fRow->SetSelectionAnchor(fStripNumber);
  return 1;
}
