/*
 * Stacks a strip's sub-panes and keeps them in step with the model strip or bus it shows.
 * QueryTargetStrip hides which of the two it is, and the methods that use its result give up when
 * the strip is no longer live. UpdateFromModel refreshes the strip as a whole, while the smaller
 * Update methods carry one value from the model to its widget and on to the control surface and
 * the link. A notifier on the source box calls the same updates, so it is replaced whenever the
 * model strip or its source changes and deleted before the sub-panes go.
 */
#include "mixer/KDXMixerStripPane.h"

#include <algorithm>
#include <cmath>

#include "console/VXOGlobalController.h"
#include "framework/KDXStartupGlobals.h"
#include "mixer/KDXMixerEuConLink.h"
#include "mixer/KDXMixerModelAccess.h"
#include "mixer/KDXMixerPluginUI.h"
#include "mixer/KDXMixerStripFaderPane.h"
#include "mixer/KDXMixerStripSubPanes.h"
#include "mixer/KDXMixerWidgetPane.h"
#include "console/VXOHeaderBarWidgets.h"
#include "mixer/VXOSelectorMappers.h"
#include "model/VXOAbstractChannelStrip.h"
#include "model/VXOChannelRef.h"
#include "model/VXOSystemModel.h"
#include "platform/carbon/QuickDraw.h"
#include "widgets/KDXCSLabelWidget.h"
#include "widgets/KDXKeyModifiers.h"
#include "widgets/KDXKnobWidget.h"
#include "widgets/KDXMeteredFaderWidget.h"

namespace {

// Section heights from the bottom of the strip up, by bit.
constexpr long kSectionHeights[10] = {16, 16, 268, 60, 29, 15 + 14 * gNumVisibleInserts, 29, 35, 87, 32};

using kdxmixer::Live;

// The box channels whose input settings a strip shows: 0 to 7.
bool HasInputControls(KDXVXOBackingData* box, long channel) {
  // The callers use channel to index the box's preamp and input path settings, so this test has to
  // pass first. It also turns away the -1 that stands for no source channel.
  return box != nullptr && channel >= 0 && channel < 8;
}

}  // namespace

KDXMixerStripPane::KDXMixerStripPane(const KDXRect& bounds, const KDXString& name, KDXMixerWidgetPane* row,
                                     KDXMixerStripType type, long sectionMask, bool sendView)
    : KDXWidgetPane(bounds, name, row), fSectionMask(sectionMask), fSendView(sendView), fType(type), fRow(row) {
  // A starting colour, kept until a model strip or bus supplies its own.
  if (row != nullptr) row->QueryNeutralColor(fColour);
  // The row's idle reaches the fader's meters through the strip.
  SetDoIdle(true);
  if (type == kMixerMasterStrip) InitializeMIDI();
  BuildSubPanes();
}

KDXMixerStripPane::~KDXMixerStripPane() {
  // Width commands are handed a pointer to this pane, so they are retargeted to null before it
  // goes and a later undo cannot act on it.
  if (KDXUndoManager* undo = QueryMixerUndoManager()) undo->Retarget(this, nullptr);
  // The notifier calls into this pane and through it into the sub-panes, so it goes while they
  // still exist.
  DeleteChannelRefNotifier();
  // Every notifier that names the insert sub-pane goes before the pane
  // does: the shared inspector's, the dedicated windows' and the slot
  // references' alike.
  if (fInsertPane != nullptr) KDXWithdrawInsertPaneNotifiers(fInsertPane);
  // Takes the field by reference so that it can null it. Sections left out of the mask were never
  // made and are skipped.
  auto drop = [this](auto*& pane) {
    if (pane != nullptr) RemoveWidget(pane);
    pane = nullptr;
  };
  drop(fInputRouting);
  drop(fInputControl);
  drop(fInsertPane);
  drop(fFixedInsert);
  drop(fPanPane);
  drop(fFaderPane);
  drop(fOutputRouting);
  drop(fDragPane);
  drop(fPreInsert);
  drop(fPostInsert);
  // Zero stands for no MIDI client, so only a client that was created is disposed of.
  if (fMIDIClient != 0) MIDIClientDispose(fMIDIClient);
  KDXForgetMasterFaderPane(this);
}

// A bit outside 0 to 9 gives height 0 instead of reading past the table.
long KDXMixerStripPane::QuerySectionHeight(long bit) { return bit >= 0 && bit < 10 ? kSectionHeights[bit] : 0; }

// Mask 7, bits 0 to 2, gives 16 + 16 + 268 = 300. BuildSubPanes takes its slices from the same
// table, so a strip of this height is filled exactly.
long KDXMixerStripPane::QueryHeightForSections(long sectionMask) {
  long height = 0;
  for (int bit = 0; bit < 10; ++bit)
    if ((UInt32(sectionMask) >> bit) & 1) height += kSectionHeights[bit];
  return height;
}

// Each section present takes its slice from the bottom of what is left, so an absent one leaves no
// gap. With c.bottom at 600 and mask 5, the drag pane gets 584 to 600 and the fader pane 316 to
// 584.
void KDXMixerStripPane::BuildSubPanes() {
  const KDXRect c = KDXWidgetHost::fBounds;
  SInt32 bottom = c.bottom;
  const KDXRect bindings(1, 1, 2, 1);
  for (long bit = 0; bit < 10; ++bit) {
    if (((UInt32(fSectionMask) >> bit) & 1) == 0) continue;
    const KDXRect r(bottom - SInt32(kSectionHeights[bit]), c.left, c.right, bottom);
    bottom = r.top;
    KDXMixerStripSubPane* pane = nullptr;
    // The cases cover every bit the loop can produce, which is why pane is used after the switch
    // without a test. A new section needs a height, a case, higher loop limits and a drop in the
    // destructor.
    switch (bit) {
      case 0: pane = fDragPane = new KDXMixerStripDragPane(r, KDXString("DragPane"), this); break;
      case 1:
        pane = fOutputRouting = new KDXMixerStripRoutingPane(r, KDXString("OutputRouting"), this, false);
        break;
      case 2:
        // The fourth argument asks for a phase button, which a master strip goes without.
        pane = fFaderPane =
            new KDXMixerStripFaderPane(r, KDXString("FaderPane"), this, fType != kMixerMasterStrip, fSendView);
        break;
      case 3: pane = fPanPane = new KDXMixerStripPanPane(r, KDXString("PanPane"), this); break;
      case 4: pane = fPostInsert = new KDXMixerStripReturnAssignPane(r, KDXString("PoseInsertAssign"), this, false); break;
      case 5: pane = fInsertPane = new KDXMixerStripInsertPane(r, KDXString("InsertPane"), this); break;
      case 6: pane = fPreInsert = new KDXMixerStripReturnAssignPane(r, KDXString("PreInsertAssign"), this, true); break;
      case 7:
        pane = fFixedInsert =
            new KDXMixerStripFixedInsertPane(r, KDXString("FixedInsertPane"), this, fType == kMixerMasterStrip);
        break;
      case 8: pane = fInputControl = new KDXMixerStripInputControlPane(r, KDXString("IOControl"), this); break;
      case 9: pane = fInputRouting = new KDXMixerStripRoutingPane(r, KDXString("InputRouting"), this, true); break;
    }
    pane->SetBindings(bindings);
  }
}

// ---- model binding

void KDXMixerStripPane::MakeChannelRefNotifier(const VXOChannelRef& source) {
  // The old notifier goes even when the new source turns out to have no box or channel, so the
  // pane stops listening to a source it no longer shows.
  DeleteChannelRefNotifier();
  KDXVXOBackingData* box = source.QueryBox();
  if (box == nullptr || source.QueryChannelNum() < 0) return;
  fChannelRefNotifier =
      new KDXMixerStripPaneChannelRefNotifier(box, source.QueryChannelNum(), source.QueryRefWidth(), this);
}

void KDXMixerStripPane::DeleteChannelRefNotifier() {
  delete fChannelRefNotifier;
  fChannelRefNotifier = nullptr;
}

// Setting the same strip again does nothing, not even a refresh. The field is stored before
// UpdateFromModel because the refresh reads it.
void KDXMixerStripPane::SetModelStrip(VXOAbstractChannelStrip* strip, bool update) {
  if (strip == fModelStrip) return;
  fModelStrip = strip;
  if (strip != nullptr && update) UpdateFromModel();
  DeleteChannelRefNotifier();
  // A null or dead strip leaves the pane with no notifier at all.
  if (Live(strip) != nullptr) MakeChannelRefNotifier(strip->QuerySource());
}

void KDXMixerStripPane::SetTargetBus(VXOMixerBus* bus) {
  VXOAbstractChannelStrip* strip = Live(fModelStrip);
  if (strip != nullptr && strip->QueryTargetBus() != bus) {
    // The old bus is read before SetTargetBus replaces it, because both buses must remap: one
    // gains the strip and the other loses it.
    VXOMixerBus* old = strip->QueryTargetBus();
    strip->SetTargetBus(bus);
    if (bus != nullptr) bus->UpdateModelMapping();
    if (kdxmixer::BusIsLive(old)) old->UpdateModelMapping();
  }
  // A channel strip keeps its target in the model, so fBus is set only for the types that show a
  // bus themselves.
  if (fType == kMixerMasterStrip || fType == kMixerBusStrip) fBus = bus;
  UpdateFromModel();
}

void KDXMixerStripPane::SetStripNumber(long n) {
  fStripNumber = n;
  if (VXOAbstractChannelStrip* strip = Live(QueryTargetStrip())) strip->SetViewStripNumber(n);
}

void KDXMixerStripPane::SetStripSource(const VXOChannelRef& source) {
  VXOAbstractChannelStrip* strip = Live(fModelStrip);
  if (strip == nullptr) return;
  // Dropped before the source moves, so changes in the old box stop reaching this strip. A
  // notifier for the new box is made at the end.
  DeleteChannelRefNotifier();
  // SetSource can move the strip to another graph, so the present one is noted first.
  // AccumulateChanges opens a batch that must be flushed on each way out below this point.
  VXOPlugInGraphBase* graph = strip->QueryOwningGraph();
  strip->AccumulateChanges();
  VXOMixerBus* bus = strip->QueryTargetBus();
  strip->SetSource(source);
  KDXVXOBackingData* box = source.QueryBox();
  // The strip takes over the gain the new preamp already has, so that the trim knob and the box
  // agree from the start.
  if (HasInputControls(box, source.QueryChannelNum()))
    strip->SetInputGain(box->GetNthPreampGain(source.QueryChannelNum()));
  // Remapping the bus covers this strip's output; without a live bus the strip has to refresh its
  // own routing.
  if (kdxmixer::BusIsLive(bus))
    bus->UpdateModelMapping();
  else
    strip->RefreshOutputRouting();
  UpdateFromModel();
  RedrawMe();
  // The graph the strip left gets the batch back when it moved elsewhere.
  if (strip->QueryOwningGraph() == graph)
    strip->FlushChanges();
  else if (graph != nullptr)
    graph->FlushChanges();
  if (box != nullptr) MakeChannelRefNotifier(source);
}

// ---- width

long KDXMixerStripPane::ChannelCount() const {
  // Master and bus strips take their width from the bus, channel strips from the model. Nothing
  // live counts as 0, which RecomputeWidth turns into one plain unit.
  if (fType != kMixerChannelStrip) return kdxmixer::BusIsLive(fBus) ? fBus->QueryWidth() : 0;
  return VXOAbstractChannelStrip::QueryIsValid(fModelStrip) ? fModelStrip->QueryStripWidth() : 0;
}

// The first two channels fit in kUnitWidth and each further one adds 5 pixels before scaling: 6
// channels at scale 1 give kUnitWidth + 20. The result is cut to whole pixels.
void KDXMixerStripPane::RecomputeWidth(bool arrange) {
  const long c = ChannelCount();
  const double units = c > 0 ? double(kUnitWidth + 5 * std::max(0L, c - 2)) : double(kUnitWidth);
  const long width = long(std::trunc(fScale * units));
  // UpdateFromModel comes through here on each channel or master refresh, so an unchanged width
  // must not lay out the row again.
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
  // Passing false leaves the row as it is; a caller that wants the strips moved must arrange them.
  RecomputeWidth(false);
}

void KDXMixerStripPane::SetStripWidthInPixels(long px) {
  if (px <= 0 || double(px) > kMaxScale * kUnitWidth) return;
  // The command takes the old width and scale, so it is made before either changes. Both are kept
  // because truncation lets several scales share one pixel width.
  if (KDXUndoManager* undo = QueryMixerUndoManager())
    undo->AddUndoCommand(new KDXSetStripViewWidthCommand(this, fWidth, fScale));
  fWidth = px;
  SetStripWidthScale(double(px) / double(kUnitWidth));
}

void KDXMixerStripPane::RestoreStripWidth(long px, double scale) {
  // An unusable scale falls back to the pixel width. It returns before the command below is made,
  // because SetStripWidthInPixels records its own and one step would otherwise be undone in two.
  if (!std::isfinite(scale) || scale <= 0 || scale > kMaxScale) return SetStripWidthInPixels(px);
  // Recording the present state here makes the restore itself undoable.
  if (KDXUndoManager* undo = QueryMixerUndoManager())
    undo->AddUndoCommand(new KDXSetStripViewWidthCommand(this, fWidth, fScale));
  fScale = scale;
  RecomputeWidth(true);
}

// ---- queries

VXOAbstractChannelStrip* KDXMixerStripPane::QueryTargetStrip() const {
  // The model strip comes back untested, so callers pass it through Live() or QueryIsValid before
  // use; on the bus path the bus is tested first.
  if (fType == kMixerChannelStrip) return fModelStrip;
  return kdxmixer::BusIsLive(fBus) ? kdxmixer::BusMasterStrip(fBus) : nullptr;
}

VXOMixerBus* KDXMixerStripPane::QueryTargetBus() const {
  // A master or bus strip answers with the bus it shows, a channel strip with the bus it feeds.
  if (fType == kMixerMasterStrip || fType == kMixerBusStrip) return kdxmixer::BusIsLive(fBus) ? fBus : nullptr;
  return VXOAbstractChannelStrip::QueryIsValid(fModelStrip) ? fModelStrip->QueryTargetBus() : nullptr;
}

void KDXMixerStripPane::QueryStripSource(VXOChannelRef& source) const {
  // Without a valid strip the caller's reference is left untouched, so it should start out in a
  // usable state.
  if (VXOAbstractChannelStrip::QueryIsValid(fModelStrip)) fModelStrip->QuerySource(source);
}

// Also sets fSourceChannel as a side effect: the source's channel with a live model strip, -1 with
// neither strip nor bus. UpdateInputControlPane depends on this.
KDXVXOBackingData* KDXMixerStripPane::QueryBox() {
  if (VXOAbstractChannelStrip* strip = Live(fModelStrip)) {
    const VXOChannelRef& source = strip->QuerySource();
    fSourceChannel = source.QueryChannelNum();
    return source.QueryBox();
  }
  if (kdxmixer::BusIsLive(fBus)) return fBus->QueryBox();
  fSourceChannel = -1;
  return nullptr;
}

void KDXMixerStripPane::QueryStripName(KDXString& name) const {
  if (fType == kMixerChannelStrip) {
    if (VXOAbstractChannelStrip::QueryIsValid(fModelStrip)) fModelStrip->QuerySource().QueryUserName(name, -1);
  } else if (kdxmixer::BusIsLive(fBus)) {
    fBus->QueryBusName(name);
  }
}

// Pan needs a strip of one channel feeding a bus of more than one: mono into stereo has it, stereo
// into stereo and mono into mono do not. A strip that is not valid is treated as mono.
bool KDXMixerStripPane::QueryHasPan() const {
  VXOMixerBus* bus = QueryTargetBus();
  if (bus == nullptr || bus->QueryWidth() <= 1) return false;
  VXOAbstractChannelStrip* strip = QueryTargetStrip();
  return !VXOAbstractChannelStrip::QueryIsValid(strip) || strip->QueryStripWidth() <= 1;
}

bool KDXMixerStripPane::QueryIsOnline() const {
  VXOAbstractChannelStrip* strip = Live(QueryTargetStrip());
  // A pane with no live strip counts as online, whereas the two queries below answer false in that
  // case.
  return strip == nullptr || strip->QueryIsOnline();
}

bool KDXMixerStripPane::QuerySupportsPlugInType(VXOPlugInType* type) const {
  VXOAbstractChannelStrip* strip = Live(QueryTargetStrip());
  return strip != nullptr && strip->QuerySupportsPlugInType(type);
}

bool KDXMixerStripPane::QueryCharacterBypass() const {
  VXOAbstractChannelStrip* strip = Live(QueryTargetStrip());
  return strip != nullptr && strip->QueryCharacterBypass() != 0.0;
}

// Channel and master strips pass the colour to the model as well; a bus strip keeps it only in
// fColour, until its next refresh reads the bus's colour again.
void KDXMixerStripPane::SetStripColor(const RGBColor& colour) {
  if (fType == kMixerChannelStrip && VXOAbstractChannelStrip::QueryIsValid(fModelStrip))
    fModelStrip->SetStripColor(colour);
  else if (fType == kMixerMasterStrip && kdxmixer::BusIsLive(fBus))
    fBus->SetStripColor(colour);
  fColour = colour;
  RedrawMe();
}

// Refreshes the cached colour from the model where it can; otherwise the last known colour is
// returned.
void KDXMixerStripPane::QueryStripColor(RGBColor& colour) {
  if (fType == kMixerChannelStrip && VXOAbstractChannelStrip::QueryIsValid(fModelStrip))
    fModelStrip->QueryStripColor(fColour);
  else if (fType == kMixerMasterStrip && kdxmixer::BusIsLive(fBus))
    fBus->QueryStripColor(fColour);
  colour = fColour;
}

// ---- refresh

void KDXMixerStripPane::UpdateFromModel() {
  // The refresh for the type comes first, then RefreshRecordEnable decides whether the third
  // button can be used, and the link is told last, after the widgets are up to date.
  switch (fType) {
    case kMixerChannelStrip: UpdateChannelStripFromModel(); break;
    case kMixerMasterStrip: UpdateMasterStripFromModel(); break;
    case kMixerBusStrip: UpdateBussStripFromModel(); break;
  }
  RefreshRecordEnable();
  if (KDXMixerEuConLink* eucon = QueryMixerEuConLink())
    eucon->RefreshStrip(fSendView ? 1 : 0, fStripNumber);
}

void KDXMixerStripPane::UpdateChannelStripFromModel() {
  VXOAbstractChannelStrip* strip = Live(fModelStrip);
  if (strip == nullptr) return;
  const VXOChannelRef source = strip->QuerySource();
  strip->QueryStripColor(fColour);
  if (fInputRouting != nullptr) {
    KDXString routing(""), container("");
    source.QueryRoutingName(routing);
    source.QueryContainerShortName(container);
    fInputRouting->UpdateSourceName(routing);
    if (fInputRouting->QueryLabel()) fInputRouting->QueryLabel()->SetName(container);
  }
  // This can lay out the whole row again, when the source's channel count has changed the strip's
  // width.
  RecomputeWidth(true);
  if (fOutputRouting != nullptr) {
    // The dash stays when the strip has no live target bus.
    KDXString target("-");
    if (VXOMixerBus* bus = strip->QueryTargetBus(); kdxmixer::BusIsLive(bus)) bus->QueryBusName(target);
    fOutputRouting->UpdateSourceName(target);
  }
  if (fFixedInsert != nullptr) fFixedInsert->UpdateCharacter(long(strip->QueryCharacterType()));
  if (fInsertPane != nullptr) fInsertPane->UpdateFromModel();
  if (fPanPane != nullptr) {
    fPanPane->UpdatePanType();
    UpdateStereoPan();
    fPanPane->RedrawMe();
  }
  UpdatePhaseInvert();
  if (fFaderPane != nullptr) {
    UpdateFaderGain();
    UpdateMute();
    UpdateSolo();
    UpdateRecordEnable();
    KDXString name("");
    strip->QueryName(name);
    fFaderPane->QueryFader()->SetName(name);
    fFaderPane->UpdateFaderMeterWidth();
  }
  if (fPreInsert != nullptr) fPreInsert->UpdateTargetName();
  if (fPostInsert != nullptr) fPostInsert->UpdateTargetName();
  UpdateInputControlPane();
}

void KDXMixerStripPane::UpdateMasterStripFromModel() {
  if (!kdxmixer::BusIsLive(fBus)) return;
  fBus->QueryStripColor(fColour);
  KDXString name("");
  fBus->QueryBusName(name);
  if (fFaderPane != nullptr) fFaderPane->QueryFader()->SetName(name);
  if (fInputRouting != nullptr) {
    fInputRouting->UpdateSourceName(name);
    KDXString container("");
    if (fBus->QueryOutputHost() != nullptr) VXOChannelRef(fBus->QueryBox(), 1, 0, 1).QueryContainerShortName(container);
    if (fInputRouting->QueryLabel()) fInputRouting->QueryLabel()->SetName(container);
  }
  RecomputeWidth(true);
  if (fOutputRouting != nullptr) {
    KDXString path("-");
    // Path -1 means none is assigned, and the dash stays.
    if (fBus->QueryAssignedOutputPath() != -1) fBus->QueryNthOutputPathName(fBus->QueryAssignedOutputPath(), path);
    fOutputRouting->UpdateSourceName(path);
  }
  if (fFaderPane != nullptr) fFaderPane->UpdateFaderMeterWidth();
  VXOAbstractChannelStrip* strip = Live(QueryTargetStrip());
  if (fFixedInsert != nullptr && strip != nullptr) fFixedInsert->UpdateCharacter(long(strip->QueryCharacterType()));
  UpdatePhaseInvert();
  if (fInsertPane != nullptr) fInsertPane->UpdateFromModel();
  UpdateFaderGain();
  // There is no UpdateSolo call here because a master strip is built without a solo button.
  UpdateMute();
  UpdateRecordEnable();
  if (fPreInsert != nullptr) fPreInsert->UpdateTargetName();
  if (fPostInsert != nullptr) fPostInsert->UpdateTargetName();
}

// Refreshes only the colour, name and meter count. RefreshRecordEnable, which UpdateFromModel runs
// next, leaves a bus strip's third button disabled.
void KDXMixerStripPane::UpdateBussStripFromModel() {
  if (!kdxmixer::BusIsLive(fBus)) return;
  fBus->QueryStripColor(fColour);
  KDXString name("");
  fBus->QueryBusName(name);
  if (fFaderPane != nullptr) {
    fFaderPane->QueryFader()->SetName(name);
    fFaderPane->UpdateFaderMeterWidth();
  }
  if (fInputRouting != nullptr) fInputRouting->UpdateSourceName(name);
}

void KDXMixerStripPane::UpdateStripTarget() {
  // With no valid strip the path type shown is that of a default reference.
  VXOChannelRef source;
  QueryStripSource(source);
  if (fInputControl != nullptr) fInputControl->SetPathType(source.QueryPathType());
}

void KDXMixerStripPane::UpdateInputControlPane() {
  UpdateStripTarget();
  // QueryBox has to be called before fSourceChannel is read, since it is what brings the field up
  // to date.
  KDXVXOBackingData* box = QueryBox();
  const long channel = fSourceChannel;
  VXOAbstractChannelStrip* strip = Live(fModelStrip);
  if (fInputControl == nullptr || strip == nullptr || !HasInputControls(box, channel) || fType != kMixerChannelStrip)
    return;
  const SInt32 c = SInt32(channel);
  const SInt32 index = box->GetNthInputPath(c);
  // The channel's path index leads to a path type, and the type to its limits. Starting from zeros
  // means phantom power is offered only if the query sets flag4.
  VXOKnobLimitsTuple limits = {};
  box->QueryNthInputPathTypeKnobLimits(box->QueryNthInputPathTypeForIndex(c, index), &limits);
  fInputControl->SetP48Enable(limits.flag4 != 0);
  // The knob gets its range together with the box's gain; UpdateTrimGain then sets the strip's own
  // input gain and echoes it, so the strip has the last word.
  fInputControl->UpdateTrimKnob(limits.minGain, limits.maxGain, box->GetNthPreampGain(c));
  UpdateTrimGain();
  // The switch is read only when the path type offers phantom power; otherwise the button's state
  // is left as it was.
  if (VXOBevelButton* p48 = fInputControl->QueryP48Button(); p48 != nullptr && limits.flag4 != 0)
    p48->SetState(box->GetNthPhantomSwitch(c) != 0 ? 1 : 0, 0);
  if (VXOHeaderBarPopupMenu* popup = fInputControl->QueryIOTypePopup()) popup->SetState(index, 0);
  if (KDXMixerEuConLink* eucon = QueryMixerEuConLink())
    eucon->RefreshInputKnobs(fSendView ? 1 : 0, fStripNumber);
}

void KDXMixerStripPane::RefreshRecordEnable() {
  bool usable = false;
  if (fType != kMixerBusStrip) {
    // The strip is looked up for every type but used only for a channel strip; the master strip
    // goes on to the bus branch. A send is usable without FireWire routing because its third
    // button is "Pre", not record enable.
    if (VXOAbstractChannelStrip* strip = Live(fModelStrip); fType == kMixerChannelStrip && strip != nullptr) {
      usable = strip->QueryIsRoutedToFireWire() || strip->QueryIsSend();
      if (fFaderPane) fFaderPane->UpdateRecordEnable(long(strip->QueryRecordEnable()), strip->QueryRecordEnableMixed() != 0);
    } else if (kdxmixer::BusIsLive(fBus)) {
      usable = fBus->QueryIsRoutedToFireWire();
      // The lamp state comes from the bus's master strip, with the mixed state always off.
      if (VXOAbstractChannelStrip* own = Live(QueryTargetStrip()); own && fFaderPane)
        fFaderPane->UpdateRecordEnable(long(own->QueryRecordEnable()), false);
    }
  }
  if (fFaderPane != nullptr && fFaderPane->QueryThirdButton() != nullptr)
    fFaderPane->QueryThirdButton()->SetEnable(usable ? 1 : 0);
}

// ---- echoes

void KDXMixerStripPane::UpdateFaderGain() {
  VXOAbstractChannelStrip* strip = Live(QueryTargetStrip());
  if (strip == nullptr || fFaderPane == nullptr) return;
  const double gain = strip->QueryFaderGain();
  fFaderPane->QueryFader()->SetValue(gain, 0);
  // An fCSChannel of -1 means the strip has no place on the control surface. The link is told
  // either way, because it finds the strip by view and strip number.
  if (VXOGlobalController* c = QueryGlobalController(); c && fCSChannel != -1)
    c->UpdateControlSurfacePhysicalMixFader(fCSChannel, gain);
  if (KDXMixerEuConLink* eucon = QueryMixerEuConLink())
    eucon->SetFaderGain(fSendView ? 1 : 0, fStripNumber, gain);
}

void KDXMixerStripPane::UpdateMute() {
  VXOAbstractChannelStrip* strip = Live(QueryTargetStrip());
  if (strip == nullptr || fFaderPane == nullptr) return;
  const long on = long(strip->QueryMute());
  if (fFaderPane->QueryMuteButton()) fFaderPane->QueryMuteButton()->SetState(int(on), 0);
  if (VXOGlobalController* c = QueryGlobalController(); c && fCSChannel != -1)
    c->UpdateControlSurfacePhysicalChannelMute(fCSChannel, on != 0);
  if (KDXMixerEuConLink* eucon = QueryMixerEuConLink())
    eucon->SetMute(fSendView ? 1 : 0, fStripNumber, double(on));
}

void KDXMixerStripPane::UpdateSolo() {
  VXOAbstractChannelStrip* strip = Live(QueryTargetStrip());
  if (strip == nullptr || fFaderPane == nullptr) return;
  const long on = long(strip->QuerySolo());
  // The button can be null, as on a master strip, yet the surface and the link still get the
  // state.
  if (fFaderPane->QuerySoloButton()) fFaderPane->QuerySoloButton()->SetState(int(on), 0);
  if (VXOGlobalController* c = QueryGlobalController(); c && fCSChannel != -1)
    c->UpdateControlSurfacePhysicalChannelSolo(fCSChannel, on != 0);
  if (KDXMixerEuConLink* eucon = QueryMixerEuConLink())
    eucon->SetSolo(fSendView ? 1 : 0, fStripNumber, double(on));
}

void KDXMixerStripPane::UpdatePhaseInvert() {
  VXOAbstractChannelStrip* strip = Live(QueryTargetStrip());
  // Without a phase button the echo ends here, so the link is not told either.
  if (strip == nullptr || fFaderPane == nullptr || fFaderPane->QueryPhaseButton() == nullptr) return;
  const long on = long(strip->QueryPhaseInvertEnabled());
  fFaderPane->QueryPhaseButton()->SetState(int(on), 0);
  if (KDXMixerEuConLink* eucon = QueryMixerEuConLink())
    eucon->SetPhase(fSendView ? 1 : 0, fStripNumber, double(on));
}

void KDXMixerStripPane::UpdateRecordEnable() {
  VXOAbstractChannelStrip* strip = Live(QueryTargetStrip());
  if (strip == nullptr || fFaderPane == nullptr) return;
  const long on = long(strip->QueryRecordEnable());
  // The fader pane inverts the lamp in the send view; the surface and the link get the state as
  // the model holds it.
  fFaderPane->UpdateRecordEnable(on, strip->QueryRecordEnableMixed() != 0);
  if (VXOGlobalController* c = QueryGlobalController(); c && fCSChannel != -1)
    c->UpdateControlSurfacePhysicalChannelRecordEnable(fCSChannel, on != 0);
  if (KDXMixerEuConLink* eucon = QueryMixerEuConLink())
    eucon->SetRecordEnable(fSendView ? 1 : 0, fStripNumber, double(on));
}

void KDXMixerStripPane::UpdateTrimGain() {
  VXOAbstractChannelStrip* strip = Live(QueryTargetStrip());
  if (strip == nullptr || fInputControl == nullptr) return;
  // The gain comes from the strip, not the box, so a new preamp gain must be stored in the strip
  // before this is called. The surface gets no value, only a request to refresh.
  const double gain = strip->QueryInputGain();
  if (KDXKnobWidget* trim = fInputControl->QueryTrimKnob()) trim->SetValue(gain, 0);
  if (VXOGlobalController* c = QueryGlobalController(); c && fCSChannel != -1) c->RefreshPhysicalInputGain(fCSChannel);
  if (KDXMixerEuConLink* eucon = QueryMixerEuConLink())
    eucon->SetInputGain(fSendView ? 1 : 0, fStripNumber, gain);
}

void KDXMixerStripPane::UpdateStereoPan() {
  VXOAbstractChannelStrip* strip = Live(QueryTargetStrip());
  if (strip == nullptr || fPanPane == nullptr) return;
  const double lr = strip->QueryPan_LR(), fb = strip->QueryPan_FB();
  fPanPane->UpdatePan(lr, fb);
  // The surface is sent lr alone, while the pan pane and the link get both values.
  if (VXOGlobalController* c = QueryGlobalController(); c && fCSChannel != -1)
    c->UpdateControlSurfacePhysicalMixPan(fCSChannel, lr, true);
  if (KDXMixerEuConLink* eucon = QueryMixerEuConLink())
    eucon->SetPan(fSendView ? 1 : 0, fStripNumber, lr, fb);
}

// ---- the pane

void KDXMixerStripPane::QueryNeutralColor(RGBColor& c) {
  QueryStripColor(c);
  if (!QuerySelected()) return;
  // A selected strip is drawn a quarter lighter: 40000 becomes 50000. The cap matters because
  // 60000 would become 75000, which does not fit in 16 bits.
  auto lighter = [](UInt16 v) { return UInt16(std::min(65535.0, double(v) * 1.25)); };
  c = RGBColor{lighter(c.red), lighter(c.green), lighter(c.blue)};
}

void KDXMixerStripPane::NeutralizeBackground(const KDXRect& r) {
  RGBColor neutral, dark;
  QueryNeutralColor(neutral);
  QueryDarkColor(dark);
  RGBForeColor(&neutral);
  KDXPaintRect(r);
  // The pen is left dark for whatever is drawn next.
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
  RGBColor dark;
  QueryDarkColor(dark);
  RGBForeColor(&dark);
  // Drawn after the widgets so they cannot cover it, and on the full bounds, so it runs outside
  // the gap the background leaves.
  KDXFrameRect(KDXWidget::fBounds);
}

int KDXMixerStripPane::PostHitTestWidgetsHook(TWind*, const KDXPoint& p, short index, int hit) {
  const KDXRect& b = KDXWidget::fBounds;
  // The comparisons are strict, so a click on the border line itself does not count as inside.
  bool inside = b.left < p.h && p.h < b.right && b.top < p.v && p.v < b.bottom;
  if (inside && gSelectOnlyWithDrag) {
    // Only the drag handle's band selects.
    if (fDragPane == nullptr) {
      inside = false;
    } else {
      KDXRect d;
      fDragPane->QueryWidgetBounds(d);
      // The drag pane's bounds are in the host's coordinates and p is in the strip's own, so the
      // difference of the two tops is applied. With b.top 100, a host top of 0 and a handle from
      // 584 to 600, the band is 684 to 700.
      const SInt32 top = b.top + d.top - KDXWidgetHost::fBounds.top, bottom = b.top + d.bottom - KDXWidgetHost::fBounds.top;
      inside = top < p.v && p.v < bottom;
    }
  }
  // Selection changes only for index -1; otherwise the result just says whether the strip or one
  // of its widgets was hit.
  if (!inside || index != -1) return hit != 0 || inside ? 1 : 0;
  if (KDXIsCommandKeyDown()) {
    SetSelected(!QuerySelected());
  } else if (KDXIsShiftKeyDown()) {
    if (fRow) fRow->ShiftSelectToStripNum(fStripNumber);
  } else if (QuerySelected()) {
    // A plain click on a strip already selected moves the anchor and leaves the other selected
    // strips alone. On an unselected strip it clears the rest first.
    if (fRow) fRow->SetSelectionAnchor(fStripNumber);
    return 1;
  } else {
    if (fRow) fRow->UnselectAllStrips();
    SetSelected(true);
  }
  // A command click that has just deselected this strip does not move the anchor to it.
  if (QuerySelected() && fRow) fRow->SetSelectionAnchor(fStripNumber);
  return 1;
}

void KDXMixerStripPane::SetSelected(bool selected) {
  KDXWidgetPane::SetSelected(selected);
  // A strip with no control surface channel tells neither the surface nor the link about
  // selection.
  if (fCSChannel == -1) return;
  if (VXOGlobalController* c = QueryGlobalController()) c->UpdateControlSurfacePhysicalChannelSelect(fCSChannel, selected);
  if (KDXMixerEuConLink* eucon = QueryMixerEuConLink())
    eucon->SetSelected(fSendView ? 1 : 0, fStripNumber, selected ? 1.0 : 0.0);
}

// ---- the source box's notifier

KDXMixerStripPaneChannelRefNotifier::KDXMixerStripPaneChannelRefNotifier(KDXVXOBackingData* box, long channel,
                                                                         long width, KDXMixerStripPane* pane)
    : KDXVXOBackingDataNotifier(box), fChannel(channel), fWidth(std::max(1L, width)), fPane(pane) {}

void KDXMixerStripPaneChannelRefNotifier::PreampGainChanged(SInt32 channel, Float64 gain) {
  if (channel != fChannel) return;
  // Stored first, because UpdateTrimGain reads the gain back from the strip.
  if (VXOAbstractChannelStrip* strip = Live(fPane->QueryTargetStrip())) strip->SetInputGain(gain);
  fPane->UpdateTrimGain();
}

void KDXMixerStripPaneChannelRefNotifier::PhantomSwitchChanged(SInt32 channel, SInt32) {
  // A full refresh, since the phantom button is set only as part of the input control update.
  if (channel == fChannel) fPane->UpdateFromModel();
}

void KDXMixerStripPaneChannelRefNotifier::InputPathChanged(SInt32 channel, SInt32) {
  if (channel != fChannel || Live(fPane->QueryModelStrip()) == nullptr) return;
  fPane->UpdateFromModel();
  fPane->RedrawMe();
}

void KDXMixerStripPaneChannelRefNotifier::InputChannelNameChanged(SInt32 channel) {
  if (Live(fPane->QueryModelStrip()) == nullptr) return;
  // A name matters if it belongs to any channel of the source: with fChannel 4 and fWidth 2,
  // channels 4 and 5. The constructor keeps fWidth at 1 or more, so the first channel always
  // matches.
  if (channel >= fChannel && channel < fChannel + fWidth) fPane->UpdateFromModel();
}

void KDXMixerStripPaneChannelRefNotifier::OutputChannelNameChanged(SInt32 channel) {
  // The same range test; a strip that is no longer live is caught inside UpdateFromModel.
  if (channel >= fChannel && channel < fChannel + fWidth) fPane->UpdateFromModel();
}
