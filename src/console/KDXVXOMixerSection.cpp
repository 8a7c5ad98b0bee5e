/*
 * Lays out the inputs that feed the mix bus of the current tab on a row of strips, and turns moves
 * of those strips into stored state of the box and calls to the mixer library. Attach finds the
 * widgets and ties each to a slot reference; UpdateMixerPane then gives the slots their inputs,
 * which callbacks and surface entries read back, so a layout must come first. Callbacks act on the
 * owner's current box and tab, while surface entries are handed backing data and a mix. Two linked
 * buses are driven as one stereo bus, numbered bus / 2 for the library, and linked inputs share
 * one strip on it.
 */
#include "console/KDXVXOMixerSection.h"

#include <cmath>
#include <cstring>
#include <new>
#include <string>

#include "boxaccess/VXOMixer.h"
#include "console/KDXMatrixWidgetDWH.h"
#include "console/KDXRoundedAlphaTabbedBevel.h"
#include "framework/KDXBitVector.h"
#include "framework/KDXDebug.h"
#include "framework/KDXFont.h"
#include "framework/KDXLocalize.h"
#include "platform/core/Clock.h"
#include "model/KDXPortPathTuple.h"
#include "model/KDXVXOBackingData.h"
#include "platform/carbon/Events.h"
#include "widgets/KDXCSLabelWidget.h"
#include "widgets/KDXDITLWidgetHost.h"
#include "widgets/KDXKeyModifiers.h"
#include "widgets/KDXKnobWidget.h"
#include "widgets/KDXMeteredFaderWidget.h"
#include "widgets/KDXRoundedTrackedButton.h"
#include "widgets/KDXScrollBarWidget.h"
#include "widgets/KDXTrackingLog.h"

namespace {

// Stands for the crosspoint vector of a pane without a routing matrix:
// inputs 0 to 8 on a mono bus.
KDXBitVector& BasicBus() {
  // The nine low bits of 0x1FF are set, which matches the n = 9 that UpdateMixerPane uses with
  // this vector. Change the two together.
  static KDXBitVector basicBus(32, UInt32(0x1FF));
  return basicBus;
}

// A null vector or a position beyond its end reads as "not set", so callers need no range check.
// The length is counted in quanta of 32 bits: with one quantum, position 31 is looked up and 32
// gives false.
bool Bit(const KDXBitVector* v, long p) {
  return v != nullptr && p >= 0 && UInt32(p) < v->GetLengthInQuanta() * 32 && v->GetBit(UInt32(p)) != 0;
}

// Guards each index into the per-mix arrays of the state. Callers rely on it to drop the -1 they
// pass for "no partner" and a bus + 1 that runs past the last mix.
bool InMix(long bus, long path) { return bus >= 0 && bus < kKDXMixes && path >= 0 && path < kKDXMixerInputs; }

const char* Text(const KDXString* s) { return s != nullptr && s->GetStorage() != nullptr ? s->GetStorage() : ""; }

// The strip name of a linked pair: the first name, "/" and the rest of the
// second from the first difference or the first position after a blank,
// whichever is first; the first name alone when that position is 0 or the
// end of either name.
std::string JoinStripNames(const char* a, const char* b) {
  const size_t la = std::strlen(a), lb = std::strlen(b);
  // "Mic 1" and "Mic 2" agree up to the blank at 3, so pos becomes 4 and the result is "Mic 1/2".
  // The first common blank ends the walk even if the names differ later: "Line In 1" and "Line In
  // 2" stop at 5 and give "Line In 1/In 2".
  size_t pos = 0;
  for (;; ++pos) {
    if (pos >= la || pos >= lb) {
      pos = 0;  // the shorter name ended first
      break;
    }
    if (a[pos] != b[pos]) break;
    if (a[pos] == ' ') {
      ++pos;
      break;
    }
  }
  // "Left" and "Right" differ at once and give "Left", since nothing shared could be dropped from
  // the second name. The length tests cover names that end right after a common blank.
  if (pos == 0 || pos >= la || pos >= lb) return a;
  return std::string(a) + "/" + (b + pos);
}

}  // namespace

KDXVXOMixerSection::KDXVXOMixerSection(KDXVXOMixerSectionOwner* owner) : fOwner(owner) {
  // Each slot starts empty, with path -1, and with its own index as position. BindWidgets hands
  // out the addresses of these elements, so the array must stay in place while the widgets live; a
  // layout rewrites the path and channel and leaves the position alone.
  for (long k = 0; k < kSlots; ++k) fMixChannelRefs[k] = {this, -1, -1, k};
}

KDXVXOMixerSection::~KDXVXOMixerSection() {
  // The notice is none of the widgets the pane's item list made: it goes
  // with the section (a host being destroyed removes nothing).
  KDXWidgetHost* host = m7kBoxLabel != nullptr ? m7kBoxLabel->QueryWidgetHost() : nullptr;
  if (host != nullptr && !host->fBeingDestroyed) host->RemoveWidget(m7kBoxLabel);
}

// Any of the widget pointers may end up null, and the methods below test them before use.
// BindWidgets comes last because it works from the pointers gathered here. A null pane is
// recorded, but nothing is searched or bound.
void KDXVXOMixerSection::Attach(KDXDITLWidgetHost* pane) {
  fPane = pane;
  if (pane == nullptr) return;
  fMixerScrollBar = static_cast<KDXScrollBarWidget*>(pane->FindWidget('hscl'));
  KDXDITLWidgetHost::WidgetIterator divs('div3', pane);
  FindStrips(pane, fMixFaders, fMixPans, fMixMutes, fMixSolos);
  fMixMasterFader = static_cast<KDXMeteredFaderWidget*>(pane->FindWidget('smst'));
  fMixMasterMute = static_cast<KDXGlossyTrackedButton*>(pane->FindWidget('mmut'));
  // Cleared first so that attaching a second time does not list old dividers beside the new ones.
  fDividers.clear();
  for (KDXWidget* d = divs.Next(); d != nullptr; d = divs.Next()) fDividers.push_back(d);
  fMixTabs = static_cast<KDXRoundedAlphaTabbedBevel*>(pane->FindWidget('mtab'));
  BindWidgets();
}

// The k-th widget of each kind makes up strip k, so the order of the items in the pane decides
// which fader, pan, mute and solo belong together. A loop stops at the first item that is absent
// or of another class and leaves the remaining array entries as they were.
void KDXVXOMixerSection::FindStrips(KDXDITLWidgetHost* pane, KDXMeteredFaderWidget** faders, KDXKnobWidget** pans,
                                    KDXGlossyTrackedButton** mutes, KDXGlossyTrackedButton** solos) {
  KDXDITLWidgetHost::WidgetIterator fade('fade', pane), pan('cpan', pane), mute('mute', pane), solo('solo', pane);
  for (long k = 0; k < kSlots; ++k) {
    faders[k] = dynamic_cast<KDXMeteredFaderWidget*>(fade.Next());
    if (faders[k] == nullptr) break;
    pans[k] = dynamic_cast<KDXKnobWidget*>(pan.Next());
  }
  // Mutes and solos are walked apart from faders and pans, so running out of one group does not
  // cut the other short.
  for (long k = 0; k < kSlots; ++k) {
    mutes[k] = dynamic_cast<KDXGlossyTrackedButton*>(mute.Next());
    if (mutes[k] == nullptr) break;
    solos[k] = dynamic_cast<KDXGlossyTrackedButton*>(solo.Next());
  }
}

void KDXVXOMixerSection::BindWidgets() {
  if (fMixerScrollBar != nullptr) {
    fMixerScrollBar->SetHelper(sMixerScrollHelper);
    // The scroll bar's reference is the section itself, because sMixerScrollHelper casts it to
    // that. The strip helpers cast theirs to a slot reference, so the two kinds must not be
    // exchanged.
    fMixerScrollBar->SetReference(this);
  }
  for (long k = 0; k < kSlots; ++k) {
    if (KDXMeteredFaderWidget* f = fMixFaders[k]) {
      f->SetHelper(sVXOMixFaderHelper);
      f->SetReference(&fMixChannelRefs[k]);
    }
    if (KDXKnobWidget* pan = fMixPans[k]) {
      pan->SetHelper(sVXOMixPanHelper);
      pan->SetReference(&fMixChannelRefs[k]);
    }
    if (KDXGlossyTrackedButton* m = fMixMutes[k]) {
      m->SetHelper(sVXOMuteChannelHelper);
      m->SetRefCon(&fMixChannelRefs[k]);
      m->SetDoTrack(0);
    }
    if (KDXGlossyTrackedButton* s = fMixSolos[k]) {
      s->SetHelper(sVXOSoloChannelHelper);
      s->SetRefCon(&fMixChannelRefs[k]);
      s->SetDoTrack(0);
    }
  }
  if (fMixMasterFader != nullptr) {
    fMixMasterFader->SetHelper(sVXOMixBusFaderHelper);
    // Slot 0 serves here just as a way to the section: the two bus helpers read nothing else from
    // the reference, so it does not matter which input the slot holds.
    fMixMasterFader->SetReference(&fMixChannelRefs[0]);
  }
  if (fMixMasterMute != nullptr) {
    fMixMasterMute->SetHelper(sVXOMuteBusHelper);
    fMixMasterMute->SetRefCon(&fMixChannelRefs[0]);
    fMixMasterMute->SetDoTrack(0);
  }
  // The notice is created once. The test on m7kBoxLabel keeps a second Attach from adding another
  // label on top of the first.
  if (fMixTabs != nullptr && m7kBoxLabel == nullptr) {
    KDXRect r;
    fMixTabs->QueryWidgetBounds(r);
    const SInt32 middle = (r.top + r.bottom) / 2;
    KDXString text("Use Mixer Window For Mixing on Unit with 7k Card");
    KDXLocalizeString(text);
    m7kBoxLabel = new (std::nothrow) KDXCSLabelWidget(KDXRect(middle - 20, r.left, r.right, middle), text,
                                                      fMixTabs->QueryWidgetHost());
    KDXAssertText(m7kBoxLabel != nullptr, "m7kBoxLabel != NULL", "");
    // The nothrow new gives null when memory runs out; the section then goes on without a notice,
    // since ShowHide accepts a null widget.
    if (m7kBoxLabel != nullptr) {
      m7kBoxLabel->SetDoScaleFont(1);
      KDXFont bold;
      bold.Bold();
      m7kBoxLabel->SetCustomFont(bold);
      m7kBoxLabel->SetJustification(1);
      // Hidden from the start: UpdateMixerPane shows the notice when the current box has an
      // ubergraph host.
      m7kBoxLabel->ShowHide(0);
    }
  }
}

// ---- the box's paths

SInt32 KDXVXOMixerSection::Box() { return fOwner != nullptr ? fOwner->QueryCurrentBoxID() : -1; }

// Looks in the owner's current box and gives null for no owner, no box, a negative path or one
// past the list. The other methods use it as the test that an input exists. The list keeps
// ownership of the tuple.
KDXPortPathTuple* KDXVXOMixerSection::InputPath(long path) {
  KDXVXOBackingData* bd = fOwner != nullptr ? fOwner->QueryCurrentBoxConfig() : nullptr;
  if (bd == nullptr || path < 0) return nullptr;
  auto& list = bd->QueryState().inputTuples;
  return size_t(path) < list.size() ? list[size_t(path)].get() : nullptr;
}

// The counterpart of InputPath for mix buses, with the same null results.
KDXPortPathTuple* KDXVXOMixerSection::BusPath(long bus) {
  KDXVXOBackingData* bd = fOwner != nullptr ? fOwner->QueryCurrentBoxConfig() : nullptr;
  if (bd == nullptr || bus < 0) return nullptr;
  auto& list = bd->QueryState().mixBusTuples;
  return size_t(bus) < list.size() ? list[size_t(bus)].get() : nullptr;
}

// A pair's link flag is its even path's.
bool KDXVXOMixerSection::StereoBus(long bus) {
  // Clearing and setting the lowest bit finds both halves from either one: bus 5 looks at 4 and 5,
  // as bus 4 does. Bus -1 becomes -2, which BusPath refuses, so "no bus" counts as mono.
  KDXPortPathTuple* t = BusPath(bus & ~1L);
  return t != nullptr && t->fLink != 0 && BusPath(bus | 1L) != nullptr;
}

// Either half of a pair gives the same answer. The odd partner must exist as well, so code that
// finds a link may use both paths.
bool KDXVXOMixerSection::InputLinked(long path) {
  KDXPortPathTuple* t = InputPath(path & ~1L);
  return t != nullptr && t->fLink != 0 && InputPath(path | 1L) != nullptr;
}

// The port is the channel the library's mixer addresses.
long KDXVXOMixerSection::PortOf(long path) {
  // The callers that cast the result to an unsigned channel check InputPath first, because the -1
  // for a missing path would turn into a huge channel number.
  KDXPortPathTuple* t = InputPath(path);
  return t != nullptr ? long(t->fNumber) : -1;
}

// Asks the crosspoint bitmap whether the input is routed to the bus. An unrouted input has to be
// muted and unsoloed in the box, whatever its stored flags say.
bool KDXVXOMixerSection::FeedsBus(KDXVXOBackingData& bd, long bus, long path) {
  return Bit(bd.QueryNthMixerBitmap(SInt32(bus)), path);
}

// A tab index is not a bus number, so it goes through the tab map. Without tabs the result is -1,
// which the callers' range and path checks turn away.
long KDXVXOMixerSection::QueryCurrentMixBus() {
  if (fMixTabs == nullptr) return -1;
  return fMixTabs->QueryTabMap(fMixTabs->QueryCurrentTab());
}

// A negative previous tab is handed on unmapped; UpdateMixerPane takes it as a sign that there is
// nothing to store.
long KDXVXOMixerSection::QueryPreviousMixBus() {
  if (fMixTabs == nullptr) return -1;
  const long previous = fMixTabs->QueryPreviousTab();
  return previous < 0 ? previous : fMixTabs->QueryTabMap(previous);
}

void KDXVXOMixerSection::ShowHide(KDXWidget* w, int visible) {
  if (w == nullptr) return;
  w->ShowHide(visible);
  // A hidden widget gets the pane's ground back every time, not only when
  // it changes: the layout may run inside the window's drawing pass, which
  // leaves the ground alone, or on a pane whose backing never had ground
  // under a widget hidden from the start.
  if (!visible && fPane != nullptr) fPane->RestoreBackground(w->fBounds);
  w->FlushParent();
}

// ---- laying out a bus

void KDXVXOMixerSection::StoreShownValues(long bus) {
  // The slot references still have to describe the strips as they were shown for this bus, so this
  // must run before a new layout assigns other paths to them. The loop ends at the first empty
  // slot, since a layout fills the slots from the front.
  KDXVXOBackingData* bd = fOwner->QueryCurrentBoxConfig();
  if (bd == nullptr) return;
  KDXVXOBackingDataState& s = bd->QueryState();
  for (long k = 0; k < kVisibleSlots && fMixChannelRefs[k].path != -1; ++k) {
    const long p = fMixChannelRefs[k].path;
    // A widget the pane lacks contributes a neutral value: gain 1.0, mute and solo off, pan 0.5.
    const double gain = fMixFaders[k] != nullptr ? fMixFaders[k]->QueryValue() : 1.0;
    const SInt32 mute = fMixMutes[k] != nullptr ? fMixMutes[k]->QueryState() : 0;
    const SInt32 solo = fMixSolos[k] != nullptr ? fMixSolos[k]->QueryState() : 0;
    const double pan = fMixPans[k] != nullptr ? fMixPans[k]->QueryValue() : 0.5;
    // A linked strip stands for two inputs, so its values go to both: a strip on path 4 writes 4
    // and 5. For an unlinked one the second entry is -1 and InMix skips it.
    for (long q : {p, InputLinked(p) ? p + 1 : -1}) {
      if (!InMix(bus, q)) continue;
      s.mixGain[bus][q] = gain;
      s.mixMute[bus][q] = mute;
      s.mixSolo[bus][q] = solo;
      s.mixPan[bus][q] = pan;
    }
  }
  if (bus >= 0 && bus < kKDXMixes) {
    if (fMixMasterFader != nullptr) s.mixMasterGain[bus] = fMixMasterFader->QueryValue();
    if (fMixMasterMute != nullptr) s.mixBusMute[bus] = fMixMasterMute->QueryState();
  }
}

// Swaps the strips for the notice. Divider 0 stays as it is, here and in UpdateMixerPane. The
// strip loop ends at the first missing pan, and ShowHide ignores the other widgets that are null.
void KDXVXOMixerSection::Hide7kWidgets() {
  for (size_t i = 1; i < fDividers.size(); ++i) ShowHide(fDividers[i], 0);
  ShowHide(fMixerScrollBar, 0);
  for (long k = 0; k < kSlots && fMixPans[k] != nullptr; ++k) {
    ShowHide(fMixPans[k], 0);
    ShowHide(fMixMutes[k], 0);
    ShowHide(fMixSolos[k], 0);
    ShowHide(fMixFaders[k], 0);
  }
  ShowHide(fMixMasterMute, 0);
  ShowHide(fMixMasterFader, 0);
  ShowHide(fMixTabs, 0);
  ShowHide(m7kBoxLabel, 1);
}

// Mind the sense of storePrevious: 0 stores the widgets' values for the previously shown bus,
// anything else skips that. SetMixConfigBlock has just written new state and must pass 1, or old
// widget values could overwrite it.
void KDXVXOMixerSection::UpdateMixerPane(int storePrevious) {
  if (fMixTabs == nullptr || fOwner == nullptr) return;
  KDXVXOBackingData* bd = fOwner->QueryCurrentBoxConfig();
  if (bd == nullptr) return;
  KDXWidgetHost* host = fPane != nullptr ? static_cast<KDXWidgetHost*>(fPane) : fMixTabs->QueryWidgetHost();
  if (host != nullptr) host->AccumulateGraphicUpdates();
  // The destructor flushes on every way out, the early return for a box with an ubergraph host
  // included, so each AccumulateGraphicUpdates gets its matching flush.
  struct Flush {
    KDXWidgetHost* host;
    ~Flush() {
      if (host != nullptr) host->FlushGraphicUpdates();
    }
  } flush{host};

  if (bd->QueryUbergraphHost() != nullptr) {
    Hide7kWidgets();
    return;
  }
  // These three lines undo Hide7kWidgets after a change from a box with an ubergraph host. The
  // strips and the master get their visibility further down.
  ShowHide(m7kBoxLabel, 0);
  ShowHide(fMixTabs, 1);
  for (size_t i = 1; i < fDividers.size(); ++i) ShowHide(fDividers[i], 1);

  const long previous = QueryPreviousMixBus();
  // This has to happen before the slots are reassigned below, as StoreShownValues reads the old
  // paths from them.
  if (storePrevious == 0 && previous >= 0) StoreShownValues(previous);

  KDXMatrixWidgetDWH* matrix = fOwner->QueryMatrix();
  const long bus = QueryCurrentMixBus();
  const KDXBitVector* bits;
  bool stereo;
  long n;
  // The matrix serves only as a sign that there is routing; the crosspoints themselves come from
  // the backing data. Without it the strips show a fixed set of nine inputs on a mono bus.
  if (matrix != nullptr) {
    bits = bd->QueryNthMixerBitmap(SInt32(bus));
    stereo = bus >= 0 && StereoBus(bus);
    n = bd->QueryNumberOfInputPaths();
  } else {
    bits = &BasicBus();
    stereo = false;
    n = 9;
  }
  // On a stereo bus a linked pair takes one strip, so the walk jumps over its second half. With
  // inputs 0 to 5 feeding and 2/3 linked, the strips start at 0, 1, 2, 4 and 5. Counting,
  // scrolling and both layout passes must share this step, or they would disagree on which strip
  // is which.
  auto step = [&](long p) { return stereo && InputLinked(p) ? 2 : 1; };

  long visible = 0;
  for (long p = 0; p < n;) {
    if (Bit(bits, p)) {
      ++visible;
      p += step(p);
    } else {
      ++p;
    }
  }

  long scroll = 0;
  if (fMixerScrollBar != nullptr) {
    // An unchanged count means that the bar's range is already right, so its position is kept. A
    // new count that needs scrolling sets the range first and then reads the position. If
    // everything fits, the offset is 0 and the bar is hidden.
    if (double(visible) == fMixerScrollBar->QueryMaximum()) {
      scroll = visible >= kVisibleSlots + 1 ? long(fMixerScrollBar->QueryIntValue()) : 0;
    } else if (visible >= kVisibleSlots + 1) {
      fMixerScrollBar->SetMinimum(0);
      fMixerScrollBar->SetMaximum(double(visible));
      fMixerScrollBar->SetSpan(double(kVisibleSlots));
      fMixerScrollBar->SetStepSize(1);
      scroll = long(fMixerScrollBar->QueryIntValue());
    }
    ShowHide(fMixerScrollBar, visible >= kVisibleSlots + 1);
  }
  fMixerScroll = scroll;

  long first = 0;
  {
    long count = 0, p = 0;
    while (count < scroll && p < n) {
      if (Bit(bits, p)) {
        ++count;
        p += step(p);
      } else {
        ++p;
      }
    }
    // Skips as many strips as the offset says. With inputs 0, 3 and 4 feeding, unlinked, and an
    // offset of 2, the walk passes 0 and 3 and stops at p = 4, the third strip. If the inputs run
    // out before the offset is reached, the layout starts at 0 again.
    first = count == scroll ? p : 0;
  }

  long k = 0;
  for (long p = first; p < n && k < kVisibleSlots;) {
    if (Bit(bits, p)) {
      fMixChannelRefs[k].path = p;
      fMixChannelRefs[k].channel = PortOf(p);
      ++k;
      p += step(p);
    } else {
      ++p;
    }
  }
  // Empty slots must carry path -1: the loops over the slots stop there, and PathAt reports such a
  // slot as holding no input.
  for (long j = k; j < kSlots; ++j) fMixChannelRefs[j].path = -1;

  logprint("============\nTicks Start: %d\n", 0);
  const UInt32 start = TickCount();

  const SInt32 box = Box();
  KDXVXOBackingDataState& s = bd->QueryState();
  if (bus >= 0 && bus < kKDXMixes) {
    // State goes out to the widgets and the surface alike. The surface is given the slot index j
    // and not the path, which is the same position its entries later hand to PathAt.
    for (long j = 0; j < kVisibleSlots && fMixChannelRefs[j].path != -1; ++j) {
      const long p = fMixChannelRefs[j].path;
      if (!InMix(bus, p)) continue;
      if (fMixFaders[j] != nullptr) fMixFaders[j]->SetValue(s.mixGain[bus][p], 0);
      if (fMixMutes[j] != nullptr) fMixMutes[j]->SetState(s.mixMute[bus][p], 0);
      if (fMixSolos[j] != nullptr) fMixSolos[j]->SetState(s.mixSolo[bus][p], 0);
      if (fMixPans[j] != nullptr) fMixPans[j]->SetValue(s.mixPan[bus][p], 0);
      fOwner->UpdateControlSurfaceMixFader(box, bus, j, s.mixGain[bus][p]);
      fOwner->UpdateControlSurfaceMixChannelMute(box, bus, j, s.mixMute[bus][p] != 0);
      fOwner->UpdateControlSurfaceMixChannelSolo(box, bus, j, s.mixSolo[bus][p] != 0);
      fOwner->UpdateControlSurfaceMixPan(box, bus, j, s.mixPan[bus][p]);
    }
    if (fMixMasterFader != nullptr) fMixMasterFader->SetValue(s.mixMasterGain[bus], 0);
    if (fMixMasterMute != nullptr) fMixMasterMute->SetState(s.mixBusMute[bus], 0);
    fOwner->UpdateControlSurfaceMixMasterFader(box, bus, s.mixMasterGain[bus]);
  }

  const SInt32 type = bd->QueryBoxType();
  // Shifts certain inputs to another metering record, both bounds included. On type 5, path 8
  // reads record 16; on type 8, path 16 reads record 18, while path 17 is not shifted.
  auto meterOffset = [&](long p) -> long {
    if (type == 8 && p >= 8 && p <= 16) return 2;
    if (type == 5 && p >= 8 && p <= 18) return 8;
    return 0;
  };
  k = 0;
  // Repeats the walk that filled the slots, from the same start and with the same step, so k names
  // the same strip in both passes.
  for (long p = first; p < n && k < kVisibleSlots;) {
    if (!Bit(bits, p)) {
      ++p;
      continue;
    }
    KDXMeteredFaderWidget* fader = fMixFaders[k];
    if (fader == nullptr) break;
    const bool linked = InputLinked(p);
    // A pan knob makes sense just for a single input on a stereo bus: a mono bus has no sides, and
    // a linked pair is sent with -1.0 in place of a pan.
    ShowHide(fMixPans[k], stereo && !linked);
    ShowHide(fMixMutes[k], 1);
    ShowHide(fMixSolos[k], 1);
    KDXPortPathTuple* in = InputPath(p);
    const long offset = meterOffset(p);
    if (!linked || !stereo) {
      fader->SetName(KDXString(Text(in != nullptr ? in->fUserName : nullptr)));
      fader->SetNumberOfMeters(1);
      if (QVMeteringData* m = fOwner->QueryInputMeteringRecord(p + offset)) fader->SetNthMeteringDataPtr(0, m);
    } else {
      KDXPortPathTuple* next = InputPath(p + 1);
      const std::string name = JoinStripNames(Text(in != nullptr ? in->fUserName : nullptr),
                                              Text(next != nullptr ? next->fUserName : nullptr));
      fader->SetName(KDXString(name.c_str()));
      fader->SetNumberOfMeters(2);
      if (QVMeteringData* m = fOwner->QueryInputMeteringRecord(p + offset)) fader->SetNthMeteringDataPtr(0, m);
      // The offset worked out for the first half applies to the second too, so the pair's two
      // meters read neighbouring records.
      if (QVMeteringData* m = fOwner->QueryInputMeteringRecord(p + 1 + offset)) fader->SetNthMeteringDataPtr(1, m);
    }
    ShowHide(fader, 1);
    ++k;
    p += step(p);
  }
  // Hides the strips left over from a longer list, up to the last slot that has a fader.
  for (long j = k; j < kSlots && fMixFaders[j] != nullptr; ++j) {
    ShowHide(fMixPans[j], 0);
    ShowHide(fMixMutes[j], 0);
    ShowHide(fMixFaders[j], 0);
    ShowHide(fMixSolos[j], 0);
  }

  // With no input feeding the bus, the master mute and fader are hidden as well.
  ShowHide(fMixMasterMute, visible > 0);
  if (fMixMasterFader != nullptr) {
    ShowHide(fMixMasterFader, visible > 0);
    fMixMasterFader->SetName(fMixTabs->QueryNthTabName(fMixTabs->QueryCurrentTab()));
    if (QVMeteringData* m = fOwner->QueryBusMeteringRecord(bus)) fMixMasterFader->SetNthMeteringDataPtr(0, m);
    // A stereo bus shows the record of its second half, bus + 1, as the second meter of the one
    // master fader.
    if (stereo) {
      fMixMasterFader->SetNoVU(1);
      fMixMasterFader->SetDoAutoReset(0);
      fMixMasterFader->SetNoRMSHold(1);
      if (QVMeteringData* m = fOwner->QueryBusMeteringRecord(bus + 1)) fMixMasterFader->SetNthMeteringDataPtr(1, m);
    }
    fMixMasterFader->SetNumberOfMeters(stereo ? 2 : 1);
  }
  // The unsigned difference stays right even if the tick counter wraps between the two readings.
  // It is logged in ticks, about a sixtieth of a second each.
  logprint("Mixer update: %d\n", int(TickCount() - start));
}

// The tabs are refreshed first because the layout takes its bus from the current tab. The 1 lets
// the stored state win over what the widgets still show.
void KDXVXOMixerSection::RefreshMixerUI() {
  if (fMixTabs != nullptr) fMixTabs->Refresh();
  UpdateMixerPane(1);
}

// ---- the callbacks

void KDXVXOMixerSection::sMixerScrollHelper(void* section, double value) {
  // Redraws when the rounded value differs from the offset of the last layout. At offset 2, a
  // value of 2.4 does nothing, while 2.6 rounds to 3 and starts a new layout.
  auto* s = static_cast<KDXVXOMixerSection*>(section);
  if (long(std::lround(value)) != s->fMixerScroll) s->UpdateMixerPane(1);
}

void KDXVXOMixerSection::sVXOMixFaderHelper(void* reference, double gain) {
  auto* ref = static_cast<KDXVXOMixerSlotRef*>(reference);
  KDXVXOMixerSection* s = ref->section;
  if (s->fMixTabs == nullptr) return;
  KDXVXOBackingData* bd = s->fOwner->QueryCurrentBoxConfig();
  const long bus = s->QueryCurrentMixBus(), p = ref->path;
  // A slot with path -1 ends here too, as InputPath gives null for it.
  if (bd == nullptr || s->BusPath(bus) == nullptr || s->InputPath(p) == nullptr) return;
  const UInt32 box = UInt32(s->Box()), c = UInt32(s->PortOf(p));
  KDXVXOBackingDataState& st = bd->QueryState();
  auto store = [&](long b, long q) {
    if (InMix(b, q)) st.mixGain[b][q] = gain;
  };
  if (!s->StereoBus(bus)) {
    VXOSetWideCrossPointGain(nullptr, box, UInt32(bus), c, gain);
    store(bus, p);
  } else if (!s->InputLinked(p)) {
    // The stereo call sets gain and pan together, so the pan is read from the strip's own knob to
    // keep it where it was. The gain is stored for both halves of the bus.
    KDXKnobWidget* pan = s->fMixPans[ref->position];
    VXOSetWideStereoCrossPointGain(nullptr, box, UInt32(bus / 2), c, gain, pan != nullptr ? pan->QueryValue() : 0.0);
    store(bus, p);
    store(bus + 1, p);
  } else {
    // For bus 2 and linked path 4 this sends pair 1, with -1.0 where a pan would go, and stores
    // the gain in four places: inputs 4 and 5 on buses 2 and 3.
    VXOSetWideStereoCrossPointGain(nullptr, box, UInt32(bus / 2), c, gain, -1.0);
    for (long b : {bus, bus + 1})
      for (long q : {p, p + 1}) store(b, q);
  }
  s->fOwner->UpdateControlSurfaceMixFader(long(SInt32(box)), bus, ref->position, gain);
}

void KDXVXOMixerSection::sVXOMixPanHelper(void* reference, double pan) {
  auto* ref = static_cast<KDXVXOMixerSlotRef*>(reference);
  KDXVXOMixerSection* s = ref->section;
  if (s->fMixTabs == nullptr) return;
  KDXVXOBackingData* bd = s->fOwner->QueryCurrentBoxConfig();
  const long bus = s->QueryCurrentMixBus(), p = ref->path;
  if (bd == nullptr || s->BusPath(bus) == nullptr || s->InputPath(p) == nullptr) return;
  const UInt32 box = UInt32(s->Box()), c = UInt32(s->PortOf(p));
  // The gain is read from the fader because one call carries both values. On a mono bus or for a
  // linked pair no pan is sent or stored, though the surface still gets its echo.
  if (s->StereoBus(bus) && !s->InputLinked(p)) {
    KDXMeteredFaderWidget* fader = s->fMixFaders[ref->position];
    VXOSetWideStereoCrossPointGain(nullptr, box, UInt32(bus / 2), c, fader != nullptr ? fader->QueryValue() : 0.0,
                                   pan);
    KDXVXOBackingDataState& st = bd->QueryState();
    for (long b : {bus, bus + 1})
      if (InMix(b, p)) st.mixPan[b][p] = pan;
  }
  s->fOwner->UpdateControlSurfaceMixPan(long(SInt32(box)), bus, ref->position, pan);
}

// The master gain of a stereo bus is sent once for the pair and stored under both bus numbers, so
// either half later reads the same value. The slot's path plays no part.
void KDXVXOMixerSection::sVXOMixBusFaderHelper(void* reference, double gain) {
  KDXVXOMixerSection* s = static_cast<KDXVXOMixerSlotRef*>(reference)->section;
  if (s->fMixTabs == nullptr) return;
  KDXVXOBackingData* bd = s->fOwner->QueryCurrentBoxConfig();
  const long bus = s->QueryCurrentMixBus();
  if (bd == nullptr || bus < 0 || bus >= kKDXMixes) return;
  const UInt32 box = UInt32(s->Box());
  KDXVXOBackingDataState& st = bd->QueryState();
  if (!s->StereoBus(bus)) {
    VXOSetBusMasterGain(nullptr, box, UInt32(bus), gain);
    st.mixMasterGain[bus] = gain;
  } else {
    VXOSetStereoBusMasterGain(nullptr, box, UInt32(bus / 2), gain);
    st.mixMasterGain[bus] = gain;
    if (bus + 1 < kKDXMixes) st.mixMasterGain[bus + 1] = gain;
  }
  s->fOwner->UpdateControlSurfaceMixMasterFader(long(SInt32(box)), bus, gain);
}

void KDXVXOMixerSection::sVXOMuteChannelHelper(int state, void* reference) {
  auto* ref = static_cast<KDXVXOMixerSlotRef*>(reference);
  // With Option held, the new state goes to all inputs of the current mix and not just to this
  // strip's.
  if (KDXIsOptionKeyDown())
    ref->section->MuteAllMixChannels(state);
  else
    ref->section->MuteMixChannel(ref->path, state);
}

void KDXVXOMixerSection::sVXOSoloChannelHelper(int state, void* reference) {
  auto* ref = static_cast<KDXVXOMixerSlotRef*>(reference);
  // Command is tested before Option, so with both keys held the click solos this input alone.
  if (KDXIsCommandKeyDown())
    ref->section->SoloOnlyMixChannel(ref->path, state);
  else if (KDXIsOptionKeyDown())
    ref->section->SoloAllMixChannels(state);
  else
    ref->section->SoloMixChannel(ref->path, state);
}

void KDXVXOMixerSection::sVXOMuteBusHelper(int state, void* reference) {
  KDXVXOMixerSection* s = static_cast<KDXVXOMixerSlotRef*>(reference)->section;
  s->MuteBus(s->QueryCurrentMixBus(), state);
}

// ---- mutes and solos

void KDXVXOMixerSection::MuteMixChannel(long path, int on) {
  if (fMixTabs == nullptr) return;
  KDXVXOBackingData* bd = fOwner->QueryCurrentBoxConfig();
  if (bd != nullptr) MuteMixChannel(*bd, QueryCurrentMixBus(), path, on);
}

void KDXVXOMixerSection::SoloMixChannel(long path, int on) {
  if (fMixTabs == nullptr) return;
  KDXVXOBackingData* bd = fOwner->QueryCurrentBoxConfig();
  if (bd != nullptr) SoloMixChannel(*bd, QueryCurrentMixBus(), path, on);
}

// A mute or solo of one input in one mix: the state, the box (an input the
// bus does not take stays muted and unsoloed there) and the light.
void KDXVXOMixerSection::SetMixChannelFlag(KDXVXOBackingData& bd, long bus, long path, int on, bool mute) {
  // The stored flag is what was asked for, while the box may be sent something else if the input
  // does not feed the bus. Keeping the two apart lets SetMixChannelEnable bring the wanted flag
  // back once the crosspoint is switched on.
  if (BusPath(bus) == nullptr || InputPath(path) == nullptr) return;
  const bool linked = InputLinked(path), stereo = StereoBus(bus);
  KDXVXOBackingDataState& s = bd.QueryState();
  auto& flags = mute ? s.mixMute : s.mixSolo;
  // The flag covers the whole link. path ^ 1 finds the partner from either half, 4 from 5 and 5
  // from 4, and the -1 entries are dropped by InMix.
  for (long b : {bus, stereo ? bus + 1 : -1})
    for (long q : {path, linked ? path ^ 1L : -1})
      if (InMix(b, q)) flags[b][q] = on;
  // Unmuting an input that does not feed the bus stores 0 but sends 1; soloing it stores 1 but
  // sends 0. The light echoed below follows the value sent.
  const UInt32 value = FeedsBus(bd, bus, path) ? UInt32(on != 0) : UInt32(mute ? 1 : 0);
  const UInt32 box = UInt32(bd.QueryCurrentBoxID()), c = UInt32(PortOf(path));
  if (!stereo) {
    (mute ? VXOSetMixerMute : VXOSetMixerSolo)(nullptr, box, UInt32(bus), c, value);
  } else {
    auto* set = mute ? VXOSetStereoMixerMute : VXOSetStereoMixerSolo;
    set(nullptr, box, UInt32(bus / 2), c, value);
    // Unlike the gain call for a linked pair, mute and solo are sent for each half. Flipping the
    // lowest bit of the port relies on linked inputs having ports that differ in that bit alone.
    if (linked) set(nullptr, box, UInt32(bus / 2), c ^ 1u, value);
  }
  if (mute)
    fOwner->EchoMixChannelMuteLight(bd.QueryCurrentBoxID(), bus, path, value == 1);
  else
    fOwner->EchoMixChannelSoloLight(bd.QueryCurrentBoxID(), bus, path, value == 1);
}

void KDXVXOMixerSection::MuteMixChannel(KDXVXOBackingData& bd, long bus, long path, int on) {
  SetMixChannelFlag(bd, bus, path, on, true);
}

void KDXVXOMixerSection::SoloMixChannel(KDXVXOBackingData& bd, long bus, long path, int on) {
  SetMixChannelFlag(bd, bus, path, on, false);
}

// Runs over all the paths and not just the strips on show, so inputs scrolled out of sight change
// too. Paths the box does not have are refused in SetMixChannelFlag.
void KDXVXOMixerSection::MuteAllMixChannels(int on) {
  for (long path = 0; path < kPaths; ++path) {
    if (path < kVisibleSlots && fMixMutes[path] != nullptr) fMixMutes[path]->SetState(on, 0);
    MuteMixChannel(path, on);
  }
}

// Works as MuteAllMixChannels does, with the solo lights and flags.
void KDXVXOMixerSection::SoloAllMixChannels(int on) {
  for (long path = 0; path < kPaths; ++path) {
    if (path < kVisibleSlots && fMixSolos[path] != nullptr) fMixSolos[path]->SetState(on, 0);
    SoloMixChannel(path, on);
  }
}

void KDXVXOMixerSection::SoloOnlyMixChannel(long path, int on) {
  // Switching an exclusive solo off clears all solos of the mix, not just the one clicked.
  if (!on) {
    for (long k = 0; k < kVisibleSlots; ++k)
      if (fMixSolos[k] != nullptr) fMixSolos[k]->SetState(0, 0);
    for (long q = 0; q < kPaths; ++q) SoloMixChannel(q, 0);
    return;
  }
  if (InputPath(path) == nullptr) return;
  SoloMixChannel(path, 1);
  // For a linked path on a stereo bus the walk must not visit the second half: with path 4, a call
  // for q = 5 would carry "off" and clear 4 again, because the flag is written to both halves.
  const long step = InputLinked(path) && StereoBus(QueryCurrentMixBus()) ? 2 : 1;
  for (long k = 0, q = 0; k < kPaths && q < kPaths; ++k, q += step) {
    // Here k is a slot, so its light is judged by the path the slot shows, while q walks the
    // inputs themselves.
    if (k < kVisibleSlots && fMixSolos[k] != nullptr && fMixChannelRefs[k].path != -1)
      fMixSolos[k]->SetState(fMixChannelRefs[k].path == path, 0);
    SoloMixChannel(q, q == path);
  }
}

// Sends a plain 0 or 1 and stores the value as given. On a stereo bus one call mutes the pair and
// both halves are stored.
void KDXVXOMixerSection::MuteBus(long bus, int on) {
  KDXVXOBackingData* bd = fOwner->QueryCurrentBoxConfig();
  if (bd == nullptr || bus < 0 || bus >= kKDXMixes) return;
  KDXVXOBackingDataState& s = bd->QueryState();
  const UInt32 box = UInt32(Box());
  if (StereoBus(bus)) {
    VXOSetStereoBusMute(nullptr, box, UInt32(bus / 2), UInt32(on != 0));
    s.mixBusMute[bus] = on;
    if (bus + 1 < kKDXMixes) s.mixBusMute[bus + 1] = on;
  } else {
    VXOSetBusMute(nullptr, box, UInt32(bus), UInt32(on != 0));
    s.mixBusMute[bus] = on;
  }
}

// ---- re-sending

void KDXVXOMixerSection::UpdateMixBusFromState(long bus) {
  // Sends the whole stored mix to the box again: flags, gains, then the master. The state is only
  // read, so repeating the call does no harm. On a stereo bus the values of the given half are the
  // ones sent for the pair.
  KDXVXOBackingData* bd = fOwner->QueryCurrentBoxConfig();
  if (bd == nullptr || bus < 0 || bus >= kKDXMixes) return;
  KDXVXOBackingDataState& s = bd->QueryState();
  const UInt32 box = UInt32(Box());
  const bool stereo = StereoBus(bus);
  const UInt32 pair = UInt32(bus / 2);
  for (long p = 0; p < kPaths; ++p) {
    if (InputPath(p) == nullptr) continue;
    const bool feeds = FeedsBus(*bd, bus, p);
    // An input that does not feed the bus goes out muted and unsoloed, whatever is stored; its
    // gain is still sent.
    const UInt32 mute = feeds ? UInt32(s.mixMute[bus][p] != 0) : 1, solo = feeds ? UInt32(s.mixSolo[bus][p] != 0) : 0;
    const UInt32 c = UInt32(PortOf(p));
    const bool linked = InputLinked(p);
    if (!stereo) {
      VXOSetMixerSolo(nullptr, box, UInt32(bus), c, solo);
      VXOSetMixerMute(nullptr, box, UInt32(bus), c, mute);
      VXOSetWideCrossPointGain(nullptr, box, UInt32(bus), c, s.mixGain[bus][p]);
      if (linked) VXOSetWideCrossPointGain(nullptr, box, UInt32(bus), UInt32(PortOf(p + 1)), s.mixGain[bus][p]);
    } else {
      VXOSetStereoMixerSolo(nullptr, box, pair, c, solo);
      VXOSetStereoMixerMute(nullptr, box, pair, c, mute);
      if (!linked) {
        VXOSetWideStereoCrossPointGain(nullptr, box, pair, c, s.mixGain[bus][p], s.mixPan[bus][p]);
      } else {
        const UInt32 c1 = UInt32(PortOf(p + 1));
        VXOSetStereoMixerSolo(nullptr, box, pair, c1, solo);
        VXOSetStereoMixerMute(nullptr, box, pair, c1, mute);
        VXOSetWideStereoCrossPointGain(nullptr, box, pair, c, s.mixGain[bus][p], -1.0);
      }
    }
    // The second half of a linked pair was dealt with along with the first, so it is passed over.
    if (linked) ++p;
  }
  if (!stereo) {
    VXOSetBusMasterGain(nullptr, box, UInt32(bus), s.mixMasterGain[bus]);
    VXOSetBusMute(nullptr, box, UInt32(bus), UInt32(s.mixBusMute[bus] != 0));
  } else {
    VXOSetStereoBusMasterGain(nullptr, box, pair, s.mixMasterGain[bus]);
    VXOSetStereoBusMute(nullptr, box, pair, UInt32(s.mixBusMute[bus] != 0));
  }
}

// Applies a crosspoint that was switched on or off without changing the stored flags. Switching
// off sends mute 1 and solo 0; switching on sends the stored flags again. The gain goes out ahead
// of the mute, so an input that comes back already has its level.
void KDXVXOMixerSection::SetMixChannelEnable(long bus, long path, int enabled) {
  KDXVXOBackingData* bd = fOwner != nullptr ? fOwner->QueryCurrentBoxConfig() : nullptr;
  if (bd == nullptr || BusPath(bus) == nullptr || InputPath(path) == nullptr || !InMix(bus, path)) return;
  KDXVXOBackingDataState& s = bd->QueryState();
  const UInt32 mute = enabled ? UInt32(s.mixMute[bus][path] != 0) : 1;
  const UInt32 solo = enabled ? UInt32(s.mixSolo[bus][path] != 0) : 0;
  const double gain = s.mixGain[bus][path];
  const UInt32 box = UInt32(Box()), c = UInt32(PortOf(path));
  if (!StereoBus(bus)) {
    VXOSetWideCrossPointGain(nullptr, box, UInt32(bus), c, gain);
    VXOSetMixerMute(nullptr, box, UInt32(bus), c, mute);
    VXOSetMixerSolo(nullptr, box, UInt32(bus), c, solo);
  } else {
    const bool linked = InputLinked(path);
    const double pan = linked ? -1.0 : s.mixPan[bus][path];
    const UInt32 pair = UInt32(bus / 2);
    VXOSetWideStereoCrossPointGain(nullptr, box, pair, c, gain, pan);
    VXOSetStereoMixerMute(nullptr, box, pair, c, mute);
    VXOSetStereoMixerSolo(nullptr, box, pair, c, solo);
    if (linked) {
      VXOSetStereoMixerMute(nullptr, box, pair, c ^ 1u, mute);
      VXOSetStereoMixerSolo(nullptr, box, pair, c ^ 1u, solo);
    }
  }
}

// ---- the mix preset

KDXMixConfigBlock KDXVXOMixerSection::GetMixConfigBlock(long mix) {
  // With no box or a mix out of range, these defaults are the result: gain 1.0, pan in the middle,
  // and inputs 0 to 17 muted.
  KDXMixConfigBlock block;
  for (long p = 0; p < kKDXMixerInputs; ++p) {
    block.gain[p] = 1.0;
    block.pan[p] = 0.5;
    block.mute[p] = p < 18 ? 1 : 0;
  }
  KDXVXOBackingData* bd = fOwner != nullptr ? fOwner->QueryCurrentBoxConfig() : nullptr;
  if (bd == nullptr || mix < 0 || mix >= kKDXMixes) return block;
  const KDXVXOBackingDataState& s = bd->QueryState();
  for (long p = 0; p < kKDXMixerInputs; ++p) {
    block.gain[p] = s.mixGain[mix][p];
    block.pan[p] = s.mixPan[mix][p];
    block.mute[p] = s.mixMute[mix][p];
    block.solo[p] = s.mixSolo[mix][p];
  }
  block.busMute = s.mixBusMute[mix];
  block.masterGain = s.mixMasterGain[mix];
  return block;
}

// Stores the block first and then sends it, since UpdateMixBusFromState reads from the state. If
// the box has no such bus the values are kept, but nothing is sent or redrawn.
void KDXVXOMixerSection::SetMixConfigBlock(long mix, const KDXMixConfigBlock& block) {
  KDXVXOBackingData* bd = fOwner != nullptr ? fOwner->QueryCurrentBoxConfig() : nullptr;
  if (bd == nullptr || mix < 0 || mix >= kKDXMixes) return;
  KDXVXOBackingDataState& s = bd->QueryState();
  for (long p = 0; p < kKDXMixerInputs; ++p) {
    s.mixGain[mix][p] = block.gain[p];
    s.mixPan[mix][p] = block.pan[p];
    s.mixMute[mix][p] = block.mute[p];
    s.mixSolo[mix][p] = block.solo[p];
  }
  s.mixBusMute[mix] = block.busMute;
  s.mixMasterGain[mix] = block.masterGain;
  KDXPortPathTuple* path = BusPath(mix);
  if (path == nullptr) return;
  // The odd half of a stereo bus is stored but not sent, as the pair is driven from its even half.
  // With buses 2 and 3 linked, a block for mix 3 stays in the state, and one for mix 2 is sent as
  // pair 1.
  if (!(mix % 2 == 1 && StereoBus(mix))) UpdateMixBusFromState(mix);
  if (mix == QueryCurrentMixBus()) UpdateMixerPane(1);
}

// ---- the control-surface entries

long KDXVXOMixerSection::PathAt(long position) {
  // Turns a strip position into the input it holds in the present layout. A position out of range,
  // a slot without a fader and an empty slot all give -1, so the result must be checked before
  // use.
  if (position < 0 || position >= kSlots || fMixFaders[position] == nullptr) return -1;
  return fMixChannelRefs[position].path;
}

// Tells whether the widgets stand for this mix now. If not, a surface entry changes state and box
// alone, and the next layout brings the widgets up to date.
bool KDXVXOMixerSection::Shows(long mix) {
  return fMixTabs != nullptr && fOwner->IsPaneActive() && QueryCurrentMixBus() == mix;
}

// The box number passed in goes back to the surface with the echo, while the library is addressed
// by the backing data's own box ID.
void KDXVXOMixerSection::SetMixFader(long box, KDXVXOBackingData& bd, long mix, long position, double gain) {
  const long path = PathAt(position);
  if (path < 0 || BusPath(mix) == nullptr || InputPath(path) == nullptr || !InMix(mix, path)) return;
  KDXVXOBackingDataState& s = bd.QueryState();
  const UInt32 number = UInt32(bd.QueryCurrentBoxID()), c = UInt32(PortOf(path));
  auto store = [&](long b, long q) {
    if (InMix(b, q)) s.mixGain[b][q] = gain;
  };
  if (StereoBus(mix) && InputLinked(path)) {
    VXOSetWideStereoCrossPointGain(nullptr, number, UInt32(mix / 2), c, gain, -1.0);
    for (long b : {mix, mix + 1})
      for (long q : {path, path + 1}) store(b, q);
  } else if (StereoBus(mix)) {
    // Takes the pan from the state and not from the knob, because the knob may be showing another
    // mix than the one being set.
    VXOSetWideStereoCrossPointGain(nullptr, number, UInt32(mix / 2), c, gain, s.mixPan[mix][path]);
    store(mix, path);
    store(mix + 1, path);
  } else {
    VXOSetWideCrossPointGain(nullptr, number, UInt32(mix), c, gain);
    store(mix, path);
  }
  fOwner->UpdateControlSurfaceMixFader(box, mix, position, gain);
  if (Shows(mix)) fMixFaders[position]->SetValue(gain, 0);
}

// A linked pair on a stereo bus has no pan of its own: its gain is sent again with -1.0 and no pan
// is stored. On a mono bus nothing is sent at all. The echo goes out in each of these cases.
void KDXVXOMixerSection::SetMixPan(long box, KDXVXOBackingData& bd, long mix, long position, double pan) {
  const long path = PathAt(position);
  if (path < 0 || fMixPans[position] == nullptr || BusPath(mix) == nullptr || InputPath(path) == nullptr ||
      !InMix(mix, path))
    return;
  KDXVXOBackingDataState& s = bd.QueryState();
  const UInt32 number = UInt32(bd.QueryCurrentBoxID()), c = UInt32(PortOf(path));
  if (StereoBus(mix) && InputLinked(path)) {
    VXOSetWideStereoCrossPointGain(nullptr, number, UInt32(mix / 2), c, s.mixGain[mix][path], -1.0);
  } else if (StereoBus(mix)) {
    for (long b : {mix, mix + 1})
      if (InMix(b, path)) s.mixPan[b][path] = pan;
    VXOSetWideStereoCrossPointGain(nullptr, number, UInt32(mix / 2), c, s.mixGain[mix][path], pan);
  }
  fOwner->UpdateControlSurfaceMixPan(box, mix, position, pan);
  if (Shows(mix)) fMixPans[position]->SetValue(pan, 0);
}

void KDXVXOMixerSection::BumpMixPan(long box, KDXVXOBackingData& bd, long mix, long position, double step) {
  const long path = PathAt(position);
  if (path < 0 || !InMix(mix, path)) return;
  double pan = bd.QueryState().mixPan[mix][path] + step;
  // A stored pan of 0.95 with a step of 0.1 gives 1.05 and is cut to 1.0. SetMixPan then does the
  // storing and sending.
  pan = pan < 0.0 ? 0.0 : pan > 1.0 ? 1.0 : pan;
  SetMixPan(box, bd, mix, position, pan);
}

// The surface's version of sVXOMixBusFaderHelper, for a given box and mix. The fader on the screen
// is moved only if that mix is on show.
void KDXVXOMixerSection::SetMixMasterFader(long box, KDXVXOBackingData& bd, long mix, double gain) {
  if (BusPath(mix) == nullptr || mix < 0 || mix >= kKDXMixes) return;
  KDXVXOBackingDataState& s = bd.QueryState();
  const UInt32 number = UInt32(bd.QueryCurrentBoxID());
  if (StereoBus(mix)) {
    VXOSetStereoBusMasterGain(nullptr, number, UInt32(mix / 2), gain);
    s.mixMasterGain[mix] = gain;
    if (mix + 1 < kKDXMixes) s.mixMasterGain[mix + 1] = gain;
  } else {
    VXOSetBusMasterGain(nullptr, number, UInt32(mix), gain);
    s.mixMasterGain[mix] = gain;
  }
  fOwner->UpdateControlSurfaceMixMasterFader(box, mix, gain);
  if (Shows(mix) && fMixMasterFader != nullptr) fMixMasterFader->SetValue(gain, 0);
}

// MuteMixChannel checks the mix and input, stores the flag, sends it and echoes the light to the
// surface. What is left here is the button on the screen.
void KDXVXOMixerSection::SetMixChannelMute(KDXVXOBackingData& bd, long mix, long position, bool on) {
  const long path = PathAt(position);
  if (path < 0) return;
  MuteMixChannel(bd, mix, path, on);
  if (Shows(mix) && fMixMutes[position] != nullptr) fMixMutes[position]->SetState(on, 0);
}

void KDXVXOMixerSection::ToggleMixChannelMute(KDXVXOBackingData& bd, long mix, long position) {
  const long path = PathAt(position);
  if (path < 0 || !InMix(mix, path)) return;
  // The stored flag decides the new state, since the button may belong to another mix. An input
  // without routing therefore toggles its wanted flag although the box keeps it muted.
  SetMixChannelMute(bd, mix, position, bd.QueryState().mixMute[mix][path] == 0);
}

void KDXVXOMixerSection::SetMixChannelSolo(KDXVXOBackingData& bd, long mix, long position, bool on) {
  const long path = PathAt(position);
  if (path < 0) return;
  SoloMixChannel(bd, mix, path, on);
  if (Shows(mix) && fMixSolos[position] != nullptr) fMixSolos[position]->SetState(on, 0);
}

void KDXVXOMixerSection::ToggleMixChannelSolo(KDXVXOBackingData& bd, long mix, long position) {
  const long path = PathAt(position);
  if (path < 0 || !InMix(mix, path)) return;
  SetMixChannelSolo(bd, mix, position, bd.QueryState().mixSolo[mix][path] == 0);
}

// Reads the stored gain, so it also answers for a mix that is not on show. An empty slot or a mix
// out of range gives 0.0.
double KDXVXOMixerSection::QueryMixFader(KDXVXOBackingData& bd, long mix, long position) {
  const long path = PathAt(position);
  return path >= 0 && InMix(mix, path) ? bd.QueryState().mixGain[mix][path] : 0.0;
}

bool KDXVXOMixerSection::QueryMute(KDXVXOBackingData& bd, long mix, long position) {
  const long path = PathAt(position);
  return path >= 0 && InMix(mix, path) && bd.QueryState().mixMute[mix][path] != 0;
}

bool KDXVXOMixerSection::QuerySolo(KDXVXOBackingData& bd, long mix, long position) {
  const long path = PathAt(position);
  return path >= 0 && InMix(mix, path) && bd.QueryState().mixSolo[mix][path] != 0;
}

// The mix is ignored, as an input has the same name in each of them. For an empty slot the
// caller's string is left alone.
void KDXVXOMixerSection::QueryChannelName(KDXVXOBackingData& bd, long, long position, KDXString& name) {
  const long path = PathAt(position);
  if (path >= 0 && InputPath(path) != nullptr) bd.QueryNthInputPathUserName(SInt32(path), name);
}
