/*
 * Draws the recorder's track lanes, each with a header, an arm button and an overview of the
 * recorded audio, and keeps the table of armed tracks. A draw picks the active tracks, lays out
 * the lanes and leaves fLayouts and fLaneTracks for the mouse code to read. Idle adds new audio
 * through RefreshGuts without redoing the headers. Clicks and the plug-in graphs both write
 * fEnables; arming, zoom and scroll positions are kept in preference 'recP'. The hooks and command
 * keys reach the widget through gGlobalRecorder.
 */
#include "recordpanel/KDXMultiRecordWidget.h"

#include <algorithm>
#include <cstring>
#include <cmath>
#include <cstdio>

#include "console/KDXVXOConsoleBoxTables.h"
#include "console/KDXVXOConsoleWindow.h"
#include "console/KDXVXORoutingWidgetHost.h"
#include "framework/GiveApplicationTime.h"
#include "framework/KDXColor.h"
#include "framework/KDXCommandKeyServer.h"
#include "framework/KDXDebug.h"
#include "framework/KDXPreferences.h"
#include "framework/KDXStartupGlobals.h"
#include "framework/TWindManager.h"
#include "hosting/VXOGraphSourceNameRef.h"
#include "hosting/VXOPlugInGraph.h"
#include "hosting/VXOPlugInProcessingHost.h"
#include "hosting/VXORecordPanelTracks.h"
#include "mixer/KDXMixerPaneWindow.h"
#include "model/KDXVXOBackingData.h"
#include "model/VXOChannelRefServices.h"
#include "model/VXOSystemModel.h"
#include "platform/carbon/Events.h"
#include "platform/carbon/QDPorts.h"
#include "recordpanel/KDXCARecordEngine.h"
#include "widgets/KDXScrollBarWidget.h"
#include "widgets/KDXWidgetHost.h"

KDXMultiRecordWidget* gGlobalRecorder = nullptr;

namespace {

constexpr UInt32 kRecorderPrefs = 'recP';
// The horizontal zoom is the number of record blocks drawn in one pixel column, so a larger value
// shows more time.
constexpr long kMaxZoom = 600;
// Tracks are numbered box * kChannels + channel. Track 43 is channel 5 of box 2, both counted from
// 0.
constexpr long kChannels = 19;
constexpr long kEnableWidth = 13;
constexpr long kColumnWidth = 24;  // the horizontal scroll bar's first span: one column per reference name
constexpr RGBColor kGrey6000{0x6000, 0x6000, 0x6000};
constexpr RGBColor kGrey8000{0x8000, 0x8000, 0x8000};
constexpr RGBColor kBlack{0, 0, 0};
constexpr RGBColor kWhite{0xFFFF, 0xFFFF, 0xFFFF};

Rect QD(const KDXRect& r) { return Rect{SInt16(r.top), SInt16(r.left), SInt16(r.bottom), SInt16(r.right)}; }

void Paint(const KDXRect& r, const RGBColor& c) {
  const Rect q = QD(r);
  RGBForeColor(&c);
  PaintRect(&q);
}

void Line(long h0, long v0, long h1, long v1, const RGBColor& c) {
  RGBForeColor(&c);
  MoveTo(SInt16(h0), SInt16(v0));
  LineTo(SInt16(h1), SInt16(v1));
}

void Frame(const KDXRect& r, const RGBColor& c) {
  const Rect q = QD(r);
  RGBForeColor(&c);
  FrameRect(&q);
}

// A raised bevel: the light edge at the top and left, the dark at the bottom and right.
void Bevel(const KDXRect& r, const RGBColor& area, bool pressed) {
  // Both edge colours are blended from the area's own colour, and pressing just swaps them, so the
  // button seems to sink without changing size.
  const RGBColor light = KDXBlendColor(0.6, area, kWhite), dark = KDXBlendColor(0.6, area, kGrey6000);
  const RGBColor& topLeft = pressed ? dark : light;
  const RGBColor& bottomRight = pressed ? light : dark;
  Line(r.left, r.top, r.right - 1, r.top, topLeft);
  Line(r.left, r.top, r.left, r.bottom - 1, topLeft);
  Line(r.left, r.bottom - 1, r.right - 1, r.bottom - 1, bottomRight);
  Line(r.right - 1, r.top, r.right - 1, r.bottom - 1, bottomRight);
}

void Text(const char* s, long h, long baseline, const RGBColor& c) {
  RGBForeColor(&c);
  KDXString text(s);
  const SInt32 w = text.Measure();
  (void)w;
  MoveTo(SInt16(h), SInt16(baseline));
  text.Draw();
}

// Null stands for no model or an index out of range; CardGraphOf accepts that null, so the two can
// be chained without a test between them.
KDXVXOBackingData* BoxAt(long box) {
  return gVXOSystemModel != nullptr && box >= 0 && box < long(gVXOSystemModel->GetNumberOfUnits())
             ? gVXOSystemModel->GetUnit(UInt32(box))
             : nullptr;
}

VXOPlugInGraph* CardGraphOf(const KDXVXOBackingData* unit) {
  VXOPlugInProcessingHost* host = unit != nullptr ? unit->QueryUbergraphHost() : nullptr;
  return host != nullptr ? host->QueryGraph() : nullptr;
}

// The hook through which the plug-in graphs reach the table.
void SetTrackFromGraph(uint32_t boxUID, int32_t track, bool enable) {
  if (gGlobalRecorder != nullptr) gGlobalRecorder->SetBoxTrackEnable(long(boxUID), track, enable);
}
bool QueryTrackFromGraph(uint32_t boxUID, int32_t track) {
  return gGlobalRecorder != nullptr && gGlobalRecorder->QueryBoxTrackEnable(long(boxUID), track);
}
void RefreshRecorder() {
  if (gGlobalRecorder != nullptr) gGlobalRecorder->RefreshOnRunloop();
}

// Command keys act on the one widget there is; a key kept from a widget
// that has gone finds none.
KDXMultiRecordWidget* Recorder(long reference) {
  auto* w = reinterpret_cast<KDXMultiRecordWidget*>(reference);
  return w != nullptr && w == gGlobalRecorder ? w : nullptr;
}

struct CommandKey {
  UInt32 id;
  const char* name;
  UInt8 key;
  SInt32 modifiers;
  void (*action)(KDXMultiRecordWidget*);
};
constexpr UInt8 kUp = 0x19, kDown = 0x10, kLeft = 0x18, kRight = 0x1A;  // the key table's arrow glyphs
// RegisterCommandKeys pairs row i with kNames[i] and kActions[i], whose template argument is the
// row number. A row added or moved here needs the same change in both of those arrays and in the
// loop's count.
const CommandKey kCommandKeys[8] = {
    {'cZIv', "Record Panel Zoom In Channels", kUp, 256, KDXMultiRecordWidget::ZoomInHelperVertical},
    {'cZOv', "Record Panel Zoom Out Channels", kDown, 256, KDXMultiRecordWidget::ZoomOutHelperVertical},
    {'cZIh', "Record Panel Zoom In Timeline", kLeft, 256, KDXMultiRecordWidget::ZoomInHelper},
    {'cZOh', "Record Panel Zoom Out Timeline", kRight, 256, KDXMultiRecordWidget::ZoomOutHelper},
    {'csIv', "Record Panel Scroll Channels Up", kUp, 512, KDXMultiRecordWidget::ScrollUpHelper},
    {'csOv', "Record Panel Scroll Channels Down", kDown, 512, KDXMultiRecordWidget::ScrollDownHelper},
    {'csIh', "Record Panel Scroll Timeline Right", kLeft, 512, KDXMultiRecordWidget::ScrollRightHelper},
    {'csOh', "Record Panel Scroll Timeline Left", kRight, 512, KDXMultiRecordWidget::ScrollLeftHelper},
};

template <size_t N>
void CommandName(long, KDXString& name) {
  name = KDXString(kCommandKeys[N].name);
}
// The server's callback carries a long and no table row, so the row is fixed by the template
// argument, which gives each key a function of its own.
template <size_t N>
void CommandAction(long) {
  if (KDXMultiRecordWidget* w = Recorder(reinterpret_cast<long>(gGlobalRecorder))) kCommandKeys[N].action(w);
}
const KDXCommandKeyNameProc kNames[8] = {CommandName<0>, CommandName<1>, CommandName<2>, CommandName<3>,
                                         CommandName<4>, CommandName<5>, CommandName<6>, CommandName<7>};
const KDXCommandKeyActionProc kActions[8] = {CommandAction<0>, CommandAction<1>, CommandAction<2>, CommandAction<3>,
                                             CommandAction<4>, CommandAction<5>, CommandAction<6>, CommandAction<7>};
// Remembers which server holds the keys, so that a second widget adds no duplicates while a new
// server object still gets its set.
KDXCommandKeyServer* gKeysRegisteredWith = nullptr;

}  // namespace

// Runs into Refresh, which takes this timer out of fPendingRefresh and has it deleted by a second
// timer, because it can't be deleted inside its own handler.
void KDXRecordEnableTimeout::HandleTimeout() {
  if (fWidget != nullptr) fWidget->RefreshPending();
}

KDXMultiRecordWidget::KDXMultiRecordWidget(const KDXRect& bounds, const KDXString& name, KDXWidgetHost* host)
    : KDXWidget(bounds, name, host), fHeaderFont(gStandardGUIFontName, 9) {
  // 304 is 16 times 19, so each box counted gives room for 16 units of 19 channels.
  fNumTracks = GlobalGetNumberOfBoxes() * 304;
  fLanesWanted = fNumTracks;
  SInt32 zoom = SInt32(fHZoom), lanes = SInt32(fLanesWanted);
  QueryPreferenceDefault<SInt32>(kRecorderPrefs, zoom, zoom, 'hScl');
  QueryPreferenceDefault<SInt32>(kRecorderPrefs, lanes, lanes, 'vScl');
  // Stored values are clamped before use: zoom is a divisor in Idle and in the overview drawing,
  // and the lane count must stay at least 1 even with no tracks.
  fHZoom = std::clamp<long>(zoom, 1, kMaxZoom);
  fLanesWanted = std::clamp<long>(lanes, 1, std::max<long>(fNumTracks, 1));
  // The table holds every track and at least what was stored, and comes
  // back as stored: the tracks a person armed stay armed across a restart.
  long capacity = fNumTracks;
  std::vector<SInt32> stored;
  if (KDXPreferences* prefs = KDXQueryApplicationPrefs()) {
    if (prefs->QueryHasPreference(kRecorderPrefs, 'chnE')) {
      // Read as bytes: a stored length need not be a whole number of entries.
      std::vector<UInt8> bytes(size_t(std::max<long>(0, prefs->QueryPreferenceLength(kRecorderPrefs, 'chnE'))));
      if (!bytes.empty()) prefs->QueryPreference(kRecorderPrefs, bytes.data(), 'chnE');
      // A remainder of one to three bytes is dropped: 10 stored bytes give 2 entries.
      stored.resize(bytes.size() / 4);
      if (!stored.empty()) std::memcpy(stored.data(), bytes.data(), stored.size() * 4);
      capacity = std::max<long>(capacity, long(stored.size()));
    }
  }
  // The table can be longer than fNumTracks. With 304 tracks and 608 stored entries it holds 608,
  // and StoreEnables writes them all back, so the arming of units that are absent now is kept.
  fEnables.assign(size_t(capacity), 0);
  for (size_t t = 0; t < stored.size(); t++) fEnables[t] = stored[t] != 0 ? 1 : 0;
  fLayouts.assign(size_t(fNumTracks), TrackLayout{});
  fReferenceNameCount = long(sizeof g4774InputPathNames / sizeof g4774InputPathNames[0]);
  // A provisional header edge, used until SetHScrollbar replaces it with the left edge of the
  // scroll bar.
  fHeaderRight = fBounds.left + 150;
  fLanesTop = fBounds.top;
  // Set before the hooks are installed, since they find the widget through this pointer and do
  // nothing while it is null.
  gGlobalRecorder = this;
  VXOSetRecordPanelTrackHook(SetTrackFromGraph, QueryTrackFromGraph);
  VXOSetRecorderRefresh(RefreshRecorder);
  RegisterCommandKeys();
}

KDXMultiRecordWidget::~KDXMultiRecordWidget() {
  // The timer calls back into this widget, so it goes before anything else is taken down.
  fPendingRefresh.reset();
  // If a later widget has taken over the pointer, the hooks now serve that one and have to stay.
  if (gGlobalRecorder == this) {
    gGlobalRecorder = nullptr;
    VXOSetRecordPanelTrackHook(nullptr, nullptr);
    VXOSetRecorderRefresh(nullptr);
  }
}

void KDXMultiRecordWidget::RegisterCommandKeys() {
  // The server has no removal: the keys are registered once for the
  // server's life and act on whichever widget is gGlobalRecorder.
  if (gCommandKeyServer == nullptr || gKeysRegisteredWith == gCommandKeyServer) return;
  gKeysRegisteredWith = gCommandKeyServer;
  for (size_t i = 0; i < 8; i++) {
    gCommandKeyServer->AddCommandKey(kCommandKeys[i].key, kCommandKeys[i].modifiers, kCommandKeys[i].id, 0, kNames[i],
                                     kActions[i], nullptr, false);
  }
}

// Tested against both the track count and the table, whose sizes can differ; a track outside
// either reads as not armed.
bool KDXMultiRecordWidget::QueryTrackEnable(long track) const {
  return track >= 0 && track < fNumTracks && size_t(track) < fEnables.size() && fEnables[size_t(track)] != 0;
}

bool KDXMultiRecordWidget::QueryAnyTrackArmed() const {
  for (SInt32 e : fEnables)
    if (e != 0) return true;
  return false;
}

// The caller names a box by its unique ID, while the table is indexed by the box's place in the
// model, so the ID is looked up on each call. A negative index means the box is not in the model.
bool KDXMultiRecordWidget::QueryBoxTrackEnable(long boxUniqueID, long channel) const {
  if (gVXOSystemModel == nullptr || channel < 0 || channel >= kChannels) return false;
  const SInt32 box = gVXOSystemModel->FindUnitIndexInModel(UInt32(boxUniqueID));
  return box >= 0 && QueryTrackEnable(box * kChannels + channel);
}

void KDXMultiRecordWidget::SetBoxTrackEnable(long boxUniqueID, long channel, bool on) {
  if (gVXOSystemModel == nullptr || channel < 0 || channel >= kChannels) return;
  const SInt32 box = gVXOSystemModel->FindUnitIndexInModel(UInt32(boxUniqueID));
  const long track = box * kChannels + channel;
  // For a box not found, the track computed above is meaningless (index -1 with channel 5 gives
  // -14), so this test has to come before the table is touched.
  if (box < 0 || track >= fNumTracks || size_t(track) >= fEnables.size()) return;
  // On a card box only a FireWire output of the card graph records.
  if (VXOPlugInGraph* graph = CardGraphOf(BoxAt(box))) on = on && graph->QueryIsFWOutput(int32_t(channel));
  fEnables[size_t(track)] = on ? 1 : 0;
  // Saving is left to the refresh this asks for: Refresh writes the table when it finds a refresh
  // pending.
  RefreshOnRunloop();
}

// A card box takes its names from the graph, and gets an empty name where an output has no source.
// Another box uses its input path's user name once its configuration is ready. Failing both, the
// name is the track number counted from 1 over all boxes, so track 19 is "Rec 20".
void KDXMultiRecordWidget::QueryTrackName(long track, KDXString& name) const {
  const long box = track / kChannels, channel = track % kChannels;
  KDXVXOBackingData* unit = BoxAt(box);
  if (VXOPlugInGraph* graph = CardGraphOf(unit)) {
    if (channel == 18) {
      name = KDXString("SMPTE");
      return;
    }
    VXOGraphSourceNameRef* ref = graph->QueryStaticOutputSourceNameRef(int32_t(channel));
    if (ref != nullptr) {
      ref->QueryBaseName(name);
    } else {
      name = KDXString("");
    }
    return;
  }
  if (unit != nullptr && unit->QueryConfigurationInitialised() && channel < unit->QueryNumberOfInputPaths()) {
    unit->QueryNthInputPathUserName(SInt32(channel), name);
    return;
  }
  char fallback[32];
  std::snprintf(fallback, sizeof fallback, "%s%ld", "Rec ", track + 1);
  name = KDXString(fallback);
}

// Takes a box index, not a track number.
bool KDXMultiRecordWidget::TrackShown(long box) const {
  KDXVXOBackingData* unit = BoxAt(box);
  return unit != nullptr && (unit->QueryIsOnline() || gShowOfflineBoxes);
}

// A card's track is active when its output has a source and goes to FireWire. The order is written
// just on success, so on false the caller's value stands.
bool KDXMultiRecordWidget::CardTrackActive(long track, long* order) const {
  VXOPlugInGraph* graph = CardGraphOf(BoxAt(track / kChannels));
  if (graph == nullptr) return false;
  const int32_t channel = int32_t(track % kChannels);
  VXOGraphSourceNameRef* ref = graph->QueryStaticOutputSourceNameRef(channel);
  if (ref == nullptr || !graph->QueryIsFWOutput(channel)) return false;
  if (order != nullptr) *order = ref->QueryOrder();
  return true;
}

// Rebuilds the list of tracks that may have a lane, sorted by order and then by track number.
// Tracks of boxes without a card all carry 10000, so they follow card tracks of lower order and
// stay in track order among themselves. Nothing here depends on the last draw, so boxes may come
// and go between draws.
void KDXMultiRecordWidget::ComputeActiveTracks() {
  std::vector<std::pair<long, long>> keyed;
  for (long box = 0; box < fNumTracks / kChannels; box++) {
    if (!TrackShown(box)) continue;
    const bool card = CardGraphOf(BoxAt(box)) != nullptr;
    for (long c = 0; c < kChannels; c++) {
      const long track = box * kChannels + c;
      long order = 10000;
      if (card && !CardTrackActive(track, &order)) continue;
      keyed.emplace_back(order, track);
    }
  }
  std::sort(keyed.begin(), keyed.end());
  fActiveTracks.clear();
  for (const auto& k : keyed) fActiveTracks.push_back(k.second);
  const long active = long(fActiveTracks.size());
  // Kept at 1 or more even when nothing is active, because LayoutAndDrawLanes divides by it.
  fLanesShown = std::max<long>(1, std::min(active, fLanesWanted));
  if (fVScroll != nullptr) {
    // Read before the range changes and set again after it. With 38 active tracks and 19 lanes
    // shown, the span becomes 0.5 and the step 1/38, both as fractions of the range.
    const double value = fVScroll->QueryValue();
    fVScroll->SetMaximum(double(active > 0 ? active : fLanesShown));
    const double range = fVScroll->QueryMaximum() - fVScroll->QueryMinimum();
    fVScroll->SetSpan(range > 0 ? double(fLanesShown) / range : 1);
    fVScroll->SetStepSize(range > 0 ? 1 / range : 1);
    fVScroll->SetValue(value, false);
    UpdatePreference<double>(kRecorderPrefs, fVScroll->QueryValue(), 'vScr');
  }
  // The wanted number is stored, not the shown one, so a spell with few active tracks doesn't
  // shrink the person's setting.
  UpdatePreference<SInt32>(kRecorderPrefs, SInt32(fLanesWanted), 'vScl');
}

void KDXMultiRecordWidget::SetVScrollbar(KDXScrollBarWidget* bar) {
  fVScroll = bar;
  if (bar == nullptr) return;
  bar->SetHelper(VScrollbarCallback);
  bar->SetReference(this);
  bar->SetMinimum(0);
  // The active tracks are not known until the first layout, so the range starts with all tracks
  // and ComputeActiveTracks narrows it. The floor of 1 keeps the divisions below from dividing by
  // zero.
  bar->SetMaximum(double(std::max<long>(fNumTracks, 1)));
  const double range = bar->QueryMaximum() - bar->QueryMinimum();
  bar->SetSpan(double(fLanesWanted) / range);
  bar->SetStepSize(1 / range);
  double value = 0;
  QueryPreferenceDefault<double>(kRecorderPrefs, value, 0.0, 'vScr');
  // The saved position has to be on the bar before the refresh, since each layout writes the bar's
  // value back to 'vScr'.
  bar->SetValue(value, false);
  Refresh();
}

void KDXMultiRecordWidget::SetHScrollbar(KDXScrollBarWidget* bar) {
  fHScroll = bar;
  if (bar == nullptr) return;
  KDXRect r;
  bar->QueryWidgetBounds(r);
  // The lanes' overviews begin where the scroll bar begins, so the bar's left edge decides the
  // width of the headers.
  fHeaderRight = r.left;
  bar->SetHelper(HScrollbarCallback);
  bar->SetReference(this);
  bar->SetMinimum(0);
  bar->SetMaximum(double(fReferenceNameCount));
  const double range = bar->QueryMaximum();
  // A starting span for when there is no audio yet: lanes 600 pixels wide count as 25 columns.
  // Idle replaces the range with recorded columns once blocks arrive.
  bar->SetSpan(std::clamp(double((fBounds.right - fHeaderRight) / kColumnWidth) / range, 0.0, 1.0));
  bar->SetStepSize(1 / range);
  double value = 0;
  QueryPreferenceDefault<double>(kRecorderPrefs, value, 0.0, 'hScr');
  bar->SetValue(value, false);
  // Drawing uses this copy and not the bar, so it has to be taken whenever the bar is moved from
  // here.
  fHScrollValue = bar->QueryValue();
  Refresh();
}

// Another first track means other headers, so the whole widget is laid out again; the horizontal
// callback below moves just the overviews and can use the cheaper RefreshGuts.
void KDXMultiRecordWidget::VScrollbarCallback(void* reference, double) {
  auto* w = static_cast<KDXMultiRecordWidget*>(reference);
  if (w->fVScroll != nullptr) UpdatePreference<double>(kRecorderPrefs, w->fVScroll->QueryValue(), 'vScr');
  w->Refresh();
}

void KDXMultiRecordWidget::HScrollbarCallback(void* reference, double) {
  auto* w = static_cast<KDXMultiRecordWidget*>(reference);
  if (w->fHScroll != nullptr) UpdatePreference<double>(kRecorderPrefs, w->fHScroll->QueryValue(), 'hScr');
  w->RefreshGuts();
}

// Forgets what is on the screen. Zoom 0 matches no allowed zoom, so the next overview drawing
// repaints in full, and block 0 lets Idle react at once if the engine's count starts again from a
// lower number.
void KDXMultiRecordWidget::Reset() {
  fLastBlockDrawn = 0;
  fFirstColumnDrawn = fLastColumnDrawn = 0;
  fZoomAtLastDraw = 0;
}

// Gathers changes: while one timer is waiting, further calls return at once, so a graph that sets
// many tracks in a row causes one refresh and one save.
void KDXMultiRecordWidget::RefreshOnRunloop() {
  if (fPendingRefresh != nullptr) return;
  fPendingRefresh = std::make_unique<KDXRecordEnableTimeout>(this);
  fPendingRefresh->Prime();
}

void KDXMultiRecordWidget::RefreshPending() { Refresh(); }

// Any refresh settles a pending one, whoever asked for it, and saves the table at the same time.
// Without a pending refresh nothing is saved, which is why AfterEnablesChanged stores for itself.
void KDXMultiRecordWidget::Refresh() {
  KDXWidget::Refresh();
  if (fPendingRefresh != nullptr) {
    // The timer that called may be this one: it goes once the turn is over.
    KDXRecordEnableTimeout* done = fPendingRefresh.release();
    struct Later : KDXTimeout {
      explicit Later(KDXTimeout* t) : KDXTimeout(0), fDone(t) {}
      void HandleTimeout() override {
        delete fDone;
        delete this;
      }
      KDXTimeout* fDone;
    };
    (new Later(done))->Prime();
    StoreEnables();
  }
}

// Writes the whole table, four bytes an entry, including entries past fNumTracks; the constructor
// reads the same layout.
void KDXMultiRecordWidget::StoreEnables() {
  KDXPreferences* prefs = KDXQueryApplicationPrefs();
  if (prefs == nullptr) return;
  // In the machine's byte order, as the table is in memory.
  prefs->UpdatePreference(kRecorderPrefs, SInt32(fEnables.size() * 4), fEnables.data(), 'chnE');
}

// The lane counts from the top of what was last drawn, not from the first active track, so the
// track has to be taken from the answer. Lanes not drawn give false and leave both results alone.
bool KDXMultiRecordWidget::QueryLaneLayout(long lane, TrackLayout& layout, long& track) const {
  if (lane < 0 || lane >= fLanesDrawn) return false;
  layout = fLayouts[size_t(lane)];
  track = fLaneTracks[size_t(lane)];
  return true;
}

// The inner block ends the clip's scope before UnfocusBacking, while the port it was set on is
// still the current one.
void KDXMultiRecordWidget::Draw() {
  if (fOwner == nullptr || fOwner->IsFrozen() || !fVisible) return;
  fOwner->FocusBacking();
  PenNormal();
  {
    // Nothing of a lane's header reaches past the widget.
    SaveClip clip(Rect(fBounds), 1);
    LayoutAndDrawLanes();
  }
  fOwner->UnfocusBacking();
}

void KDXMultiRecordWidget::LayoutAndDrawLanes() {
  ComputeActiveTracks();
  fLanesHeight = fBounds.bottom - fLanesTop;
  fLaneWidth = std::max<long>(0, fBounds.right - 1 - fHeaderRight);
  // The remainder goes to the upper lanes a pixel at a time. For 100 pixels and 3 lanes q is 33
  // and r is 1: lanes 0 and 1 get 34, and the last gets 33 less 1, which makes 100. With no
  // remainder, 99 pixels give 33, 33 and 32, and the row left over goes to the empty header below.
  const long q = fLanesHeight / fLanesShown, r = fLanesHeight % fLanesShown;
  // Two lines of text need this much height; below it the header drops the box and channel line
  // and keeps the name.
  fCompactHeaders = q < fHeaderFont.GetBaseline() + 4 + fHeaderFont.GetBaselineskip();
  Paint(KDXRect(fLanesTop, fBounds.left, fBounds.right, fBounds.bottom), kBlack);
  const long first = fVScroll != nullptr ? long(fVScroll->QueryIntValue()) : 0;
  fLanesDrawn = 0;
  fLaneTracks.clear();
  fLaneHeights.clear();
  long top = fLanesTop;
  for (long lane = 0; lane < fLanesShown && first + lane < long(fActiveTracks.size()); lane++) {
    long height = (r != 0 && lane <= r) ? q + 1 : q;
    if (lane == fLanesShown - 1) height -= 1;
    const long track = fActiveTracks[size_t(first + lane)];
    const KDXRect laneRect(top, fBounds.left, fBounds.right, top + height);
    fLaneTracks.push_back(track);  // the header's enable button looks its track up
    if (!DrawActiveTrackHeader(lane, laneRect, track)) {
      fLaneTracks.pop_back();
    } else {
      fLaneHeights.push_back(height);
      fLanesDrawn++;
      Line(fBounds.left, top + height - 1, fHeaderRight - 1, top + height - 1, kGrey6000);
    }
    // Advances for a refused lane too, so the lanes after it keep the places worked out for them.
    top += height;
  }
  // An empty header below the last lane.
  if (top < fBounds.bottom) {
    const KDXRect empty(top, fBounds.left, fHeaderRight, fBounds.bottom);
    Paint(empty, gPathTypeColors[6]);
    Bevel(empty, gPathTypeColors[6], false);
  }
  // Forced, because the ground has just been painted black and there is no old picture to shift.
  // The frames follow so that they lie over the lanes' edges.
  DrawChannelOverviews(true);
  Frame(KDXRect(fLanesTop, fHeaderRight, fBounds.right, fBounds.bottom), kGrey6000);
  Frame(fBounds, kGrey6000);
  Frame(KDXRect(fLanesTop, fBounds.left, fHeaderRight, fBounds.bottom), kGrey6000);
}

// Records the lane's three rectangles and draws the header and its button. Returns false, with
// nothing drawn or recorded, when the box is not to be shown; the caller then takes the track off
// fLaneTracks again, which keeps that list in step with fLanesDrawn.
bool KDXMultiRecordWidget::DrawActiveTrackHeader(long lane, const KDXRect& laneRect, long track) {
  const long box = track / kChannels, channel = track % kChannels;
  if (!TrackShown(box)) return false;
  const bool card = CardGraphOf(BoxAt(box)) != nullptr;
  const bool dimmed = card && !CardTrackActive(track, nullptr);
  TrackLayout layout;
  // The name runs one pixel into the button's 13, so that the two bevels share a column.
  layout.name = KDXRect(laneRect.top, fBounds.left, fHeaderRight - 12, laneRect.bottom);
  layout.enable = KDXRect(laneRect.top, fHeaderRight - kEnableWidth, fHeaderRight, laneRect.bottom);
  layout.overview = KDXRect(laneRect.top, fHeaderRight, fBounds.right - 1, laneRect.bottom);
  if (size_t(fLanesDrawn) >= fLayouts.size()) fLayouts.resize(size_t(fLanesDrawn) + 1);
  // Filed under the count of lanes drawn and not under the lane number, so a refused lane leaves
  // no gap in the layouts.
  fLayouts[size_t(fLanesDrawn)] = layout;
  (void)lane;
  const RGBColor area = gPathTypeColors[6];
  Paint(KDXRect(laneRect.top, fBounds.left, fHeaderRight, laneRect.bottom), area);
  Bevel(layout.name, area, false);
  if (!dimmed) {
    fHeaderFont.SetCurrent();
    const RGBColor ink = kBlack;
    KDXString name;
    QueryTrackName(track, name);
    const long line = fHeaderFont.GetBaselineskip();
    long baseline = laneRect.top + fHeaderFont.GetBaseline() + 1;
    if (!fCompactHeaders) {
      char label[32];
      std::snprintf(label, sizeof label, "VXO #%ld", box + 1);
      Text(label, fBounds.left + 4, baseline, ink);
      KDXString boxLabel(label);
      char channelLabel[16];
      // Two digits at least: track 23 is channel 4 of box 1 and reads "VXO #2" and "FW05".
      std::snprintf(channelLabel, sizeof channelLabel, "FW%.2ld", channel + 1);
      Text(channelLabel, fBounds.left + 4 + boxLabel.Measure() + 5, baseline, ink);
      baseline += line;
    }
    KDXFont bold(fHeaderFont);
    bold.SetStyle(KDXFont::kBold);
    bold.SetCurrent();
    Text(name.GetStorage() != nullptr ? name.GetStorage() : "", fBounds.left + 4, baseline, ink);
  }
  fLanesDrawn++;  // the enable button's drawing looks the lane up
  DrawEnableButton(fLanesDrawn - 1, false);
  fLanesDrawn--;
  return true;
}

// Used by the layout and by the mouse tracking; the caller must have focused the backing. The
// armed state is read from the table at each call, so the button always shows the current entry.
void KDXMultiRecordWidget::DrawEnableButton(long lane, bool pressed) {
  if (lane < 0 || size_t(lane) >= fLayouts.size()) return;
  const KDXRect& r = fLayouts[size_t(lane)].enable;
  const long track = size_t(lane) < fLaneTracks.size() ? fLaneTracks[size_t(lane)] : -1;
  const bool on = track >= 0 ? QueryTrackEnable(track) : false;
  const RGBColor area = on ? gPathTypeColors[9] : gPathTypeColors[6];
  Paint(r, area);
  Bevel(r, area, pressed);
  fHeaderFont.SetCurrent();
  KDXString letter("R");
  const RGBColor ink = kBlack;
  Text("R", (r.left + r.right - letter.Measure()) / 2, (r.top + r.bottom + fHeaderFont.GetHeight()) / 2, ink);
}

// Draws the lanes' audio, reusing what is on the screen where it can. Columns are counted from the
// start of the recording, so the scroll value is the first column shown. If the zoom is unchanged
// and the move is less than a lane's width, the old picture is shifted and just the missing
// columns are drawn; otherwise each lane is cleared and drawn whole.
void KDXMultiRecordWidget::DrawChannelOverviews(bool force) {
  KDXCARecordEngine* engine = fEngine;
  const UInt32 current = engine != nullptr ? std::min(engine->QueryCurrentBlock(), kKDXRecordOverviewBlocks) : 0;
  const long scroll = long(fHScrollValue);
  const UInt32 first = UInt32(scroll), last = first + UInt32(fLaneWidth);
  const bool shift = !force && fZoomAtLastDraw == fHZoom && std::labs(long(first) - fFirstColumnDrawn) < fLaneWidth;
  if (shift && long(first) != fFirstColumnDrawn) {
    // Going from first column 100 to 130 gives -30: the picture moves left and a strip 30 wide is
    // bared at the right. Going back gives 30 and bares the left.
    const long dh = fFirstColumnDrawn - long(first);
    const Rect area = QD(KDXRect(fLanesTop, fHeaderRight + 1, fBounds.right - 1, fBounds.bottom));
    ScrollRect(&area, SInt16(dh), 0, nullptr);
    // What the shift uncovered is lane ground, not the port's background.
    const long width = std::min<long>(std::labs(dh), fBounds.right - 1 - (fHeaderRight + 1));
    if (dh < 0)
      Paint(KDXRect(fLanesTop, fBounds.right - 1 - width, fBounds.right - 1, fBounds.bottom), kBlack);
    else
      Paint(KDXRect(fLanesTop, fHeaderRight + 1, fHeaderRight + 1 + width, fBounds.bottom), kBlack);
  }
  for (long lane = 0; lane < fLanesDrawn; lane++) {
    const KDXRect& o = fLayouts[size_t(lane)].overview;
    if (!shift) Paint(KDXRect(o.top, o.left + 1, o.right, o.bottom), kBlack);
    if (engine == nullptr) continue;
    const long track = fLaneTracks[size_t(lane)];
    // A lane the engine is not recording, or one of box 16 and above, keeps its black ground.
    if (track / kChannels >= 16 || !engine->QueryChannelEnable(track)) continue;
    UInt32 from = first, to = last;
    if (shift) {
      // Only the columns the shift uncovered, and those of new audio.
      if (long(first) >= fFirstColumnDrawn) {
        // The last column drawn may have been only partly filled, so it is drawn again. More
        // blocks can just widen its low-to-high range, so the new line covers the old one.
        from = UInt32(std::max<long>(long(first), fLastColumnDrawn - 1));
      } else {
        to = std::min<UInt32>(last, UInt32(fFirstColumnDrawn) + 1);
      }
    }
    (void)current;
    DrawChannelOverview(lane, from, to);
  }
  // Drawn after the traces, which may reach the edge of a lane. The first lane has no line, as the
  // frame closes it at the top.
  for (long lane = 1; lane < fLanesDrawn; lane++) {
    const KDXRect& o = fLayouts[size_t(lane)].overview;
    Line(o.left + 1, o.top, o.right - 1, o.top, kGrey8000);
  }
  fZoomAtLastDraw = fHZoom;
  fFirstColumnDrawn = long(first);
  // One past the last column that held audio, not the right edge, so columns still empty are drawn
  // later. With 25 blocks at zoom 10 this is 3: columns 0 and 1 are full and 2 is half full.
  fLastColumnDrawn = long(std::min<UInt32>(last, current / UInt32(fHZoom) + 1));
  fLastBlockDrawn = current;
}

void KDXMultiRecordWidget::DrawChannelOverview(long lane, UInt32 firstColumn, UInt32 lastColumn) {
  KDXCARecordEngine* engine = fEngine;
  const long track = fLaneTracks[size_t(lane)];
  const SInt8* summaries = engine->QueryDeviceSummaries(track / kChannels);
  if (summaries == nullptr) return;
  // Each channel has two runs of block summaries, first the minima and then the maxima. Channel 3
  // therefore starts 6 runs in.
  const SInt8* minima = summaries + size_t(track % kChannels) * 2 * kKDXRecordOverviewBlocks;
  const SInt8* maxima = minima + kKDXRecordOverviewBlocks;
  // The engine keeps blocks up to its last overview block; none past it is read.
  const UInt32 current = std::min(engine->QueryCurrentBlock(), kKDXRecordOverviewBlocks);
  const KDXRect& o = fLayouts[size_t(lane)].overview;
  const long height = o.bottom - o.top;
  const long centre = o.top + height / 2;
  const UInt32 zoom = UInt32(fHZoom);
  const UInt32 scroll = UInt32(fHScrollValue);
  // Each track in its own colour, as the page (or the user's 'tCLR') gives it.
  RGBColor trace{0x3000, 0xE000, 0x3000};
  if (fOwner != nullptr) fOwner->QueryTraceColor(trace, track);
  RGBForeColor(&trace);
  for (UInt32 column = firstColumn; column < lastColumn; column++) {
    const long x = o.left + 1 + long(column - scroll);
    if (x <= o.left || x >= o.right) continue;
    // Widened to 64 bits so that a large column times the zoom can't wrap round to an early block.
    const UInt64 block = UInt64(column) * zoom;
    if (block >= current) break;
    // The limits start crossed, so the first block read sets both.
    SInt8 lo = 127, hi = -128;
    for (UInt64 b = block; b < block + zoom && b < current; b++) {
      lo = std::min(lo, minima[b]);
      hi = std::max(hi, maxima[b]);
    }
    if (lo > hi) continue;
    // Full scale, 127, reaches half the lane's height. In a lane 40 high, a high of 64 goes 10
    // pixels above the centre and a low of -32 goes 5 below. The extra 1 makes silence show as a
    // line one pixel high.
    Paint(KDXRect(centre - long(hi) * (height / 2) / 127, x, x + 1, centre - long(lo) * (height / 2) / 127 + 1), trace);
  }
}

// Redraws the overviews right away and leaves the headers alone. The scroll value is taken before
// the early return, so a hidden or frozen widget still comes back at the right column.
void KDXMultiRecordWidget::RefreshGuts() {
  if (fHScroll != nullptr) fHScrollValue = fHScroll->QueryValue();
  if (fOwner == nullptr || fOwner->IsFrozen() || !fVisible) return;
  FocusParent();
  fOwner->FocusBacking();
  PenNormal();
  {
    SaveClip clip(Rect(fBounds), 1);
    DrawChannelOverviews(false);
  }
  fOwner->UnfocusBacking();
  UnfocusParent();
  FlushParent();
}

// Called over and over while recording; it does nothing until more than one column's worth of
// blocks has come in. At zoom 10 with block 100 drawn last, it waits for block 111.
void KDXMultiRecordWidget::Idle() {
  KDXCARecordEngine* engine = fEngine;
  if (engine == nullptr) return;
  const UInt32 current = std::min(engine->QueryCurrentBlock(), kKDXRecordOverviewBlocks);
  if (current <= fLastBlockDrawn + UInt32(fHZoom)) return;
  if (fHScroll != nullptr) {
    const double maximum = double(current / UInt32(fHZoom));
    const double value = fHScroll->QueryValue();
    // The value is the first column shown: near the end means the newest
    // column is within the lanes' width.
    const bool following = !std::isfinite(value) || value >= fHScroll->QueryMaximum() - double(fLaneWidth) - 2;
    fHScroll->SetMaximum(std::max(maximum, 1.0));
    const double range = fHScroll->QueryMaximum() - fHScroll->QueryMinimum();
    fHScroll->SetSpan(range > 0 ? std::min(1.0, double(fLaneWidth) / range) : 1);
    fHScroll->SetStepSize(range > 0 ? 1 / range : 1);
    // Near the end (or never set): follow the newest audio.
    if (following) fHScroll->SetValue(std::max(0.0, maximum - double(fLaneWidth) + 1), false);
    UpdatePreference<double>(kRecorderPrefs, fHScroll->QueryValue(), 'hScr');
  }
  UpdatePreference<SInt32>(kRecorderPrefs, SInt32(fHZoom), 'hScl');
  RefreshGuts();
}

void KDXMultiRecordWidget::SetHorizontalZoom(long zoom) {
  zoom = std::clamp<long>(zoom, 1, kMaxZoom);
  if (zoom == fHZoom) return;
  fHZoom = zoom;
  UpdatePreference<SInt32>(kRecorderPrefs, SInt32(fHZoom), 'hScl');
  // A change of zoom alters what each column stands for, so nothing on the screen can be shifted;
  // 0 forces the full repaint.
  fZoomAtLastDraw = 0;
  fLastBlockDrawn = 0;
  RefreshGuts();
}

// Does not limit the number itself: the two vertical zoom helpers keep it in range, and
// ComputeActiveTracks limits what is shown.
void KDXMultiRecordWidget::SetLanesWanted(long lanes) {
  if (lanes == fLanesWanted) return;
  fLanesWanted = lanes;
  UpdatePreference<SInt32>(kRecorderPrefs, SInt32(fLanesWanted), 'vScl');
  Refresh();
}

void KDXMultiRecordWidget::ZoomOutHelper(KDXMultiRecordWidget* w) {
  long zoom = long(double(w->fHZoom) * 1.2);
  // Cutting to a whole number would hold small values still: 4 times 1.2 is 4.8 and gives 4 again,
  // so it is raised to 5.
  if (zoom == w->fHZoom) zoom++;
  w->SetHorizontalZoom(std::min(zoom, kMaxZoom));
}

void KDXMultiRecordWidget::ZoomInHelper(KDXMultiRecordWidget* w) {
  long zoom = long(double(w->fHZoom) / 1.2);
  if (zoom == w->fHZoom) zoom--;
  // From zoom 1 the division gives 0, which is brought back to 1.
  w->SetHorizontalZoom(std::max(zoom, 1L));
}

void KDXMultiRecordWidget::ZoomInHelperVertical(KDXMultiRecordWidget* w) {
  const long active = long(w->fActiveTracks.size());
  // Counts down from the active tracks when more lanes are wanted than exist. With 304 wanted and
  // 38 active the first step gives 37, so the change is seen at once.
  w->SetLanesWanted(std::max<long>(1, std::min(w->fLanesWanted - 1, active - 1)));
}

void KDXMultiRecordWidget::ZoomOutHelperVertical(KDXMultiRecordWidget* w) {
  const long active = long(w->fActiveTracks.size());
  // Stops once all active tracks fit, so that the wanted number doesn't run ahead of what can be
  // seen.
  if (w->fLanesWanted < active) w->SetLanesWanted(std::min(w->fLanesWanted + 1, w->fNumTracks));
}

void KDXMultiRecordWidget::ScrollUpHelper(KDXMultiRecordWidget* w) {
  if (w->fVScroll != nullptr) w->fVScroll->SetValue(w->fVScroll->QueryIntValue() - 1, true);
}

void KDXMultiRecordWidget::ScrollDownHelper(KDXMultiRecordWidget* w) {
  if (w->fVScroll != nullptr) w->fVScroll->SetValue(w->fVScroll->QueryIntValue() + 1, true);
}

void KDXMultiRecordWidget::ScrollLeftHelper(KDXMultiRecordWidget* w) {
  if (w->fHScroll != nullptr) w->fHScroll->SetValue(w->fHScroll->QueryValue() - w->fHScroll->QuerySpan(), true);
}

void KDXMultiRecordWidget::ScrollRightHelper(KDXMultiRecordWidget* w) {
  if (w->fHScroll != nullptr) w->fHScroll->SetValue(w->fHScroll->QueryValue() + w->fHScroll->QuerySpan(), true);
}

// Looks at the height alone, and a lane's bottom row belongs to the next lane, so no point matches
// two. Below the last lane the answer is -1.
long KDXMultiRecordWidget::LaneAt(const KDXPoint& p) const {
  for (long lane = 0; lane < fLanesDrawn; lane++) {
    const TrackLayout& l = fLayouts[size_t(lane)];
    if (p.v >= l.name.top && p.v < l.name.bottom) return lane;
  }
  return -1;
}

// Tracks a press in the headers until the mouse goes up, and changes the arming just when it goes
// up over the button. A press may start anywhere in a lane's header, not only on the button.
bool KDXMultiRecordWidget::HitTest(TWind*, const KDXPoint& p) {
  if (!fVisible || !fEnabled || p.h < fBounds.left || p.h >= fHeaderRight || p.v < fLanesTop || p.v >= fBounds.bottom)
    return false;
  const long lane = LaneAt(p);
  if (lane < 0) return false;
  // A copy, because the application gets time inside the loop and a redraw there may rewrite
  // fLayouts.
  const KDXRect button = fLayouts[size_t(lane)].enable;
  const auto inside = [&](const KDXPoint& m) {
    return m.h >= button.left && m.h < button.right && m.v >= button.top && m.v < button.bottom;
  };
  // Shown starts as the opposite of the real state, so that the first pass draws the button if the
  // mouse has not moved.
  bool in = inside(p), shown = !in;
  do {
    GiveApplicationTime();
    KDXPoint mouse;
    KDXGetMouse(mouse);
    in = inside(mouse);
    if (in != shown) {
      shown = in;
      fOwner->FocusBacking();
      DrawEnableButton(lane, in);
      fOwner->UnfocusBacking();
      FlushParent();
    }
  } while (StillDown());
  // Let go outside: the button is drawn raised and no entry changes.
  if (!in) {
    fOwner->FocusBacking();
    DrawEnableButton(lane, false);
    fOwner->UnfocusBacking();
    FlushParent();
    return false;
  }
  // Read after the release, so the keys held at that moment decide. Entries are written without
  // the FireWire test of SetBoxTrackEnable, since the active list has already left out a card's
  // other channels.
  const UInt32 modifiers = GetCurrentKeyModifiers();
  const long track = fLaneTracks[size_t(lane)];
  if (modifiers & optionKey) {
    // Option arms all active tracks, including those scrolled out of view, and clears the rest of
    // the table.
    std::fill(fEnables.begin(), fEnables.end(), 0);
    for (long t : fActiveTracks)
      if (size_t(t) < fEnables.size()) fEnables[size_t(t)] = 1;
  } else if (modifiers & cmdKey) {
    std::fill(fEnables.begin(), fEnables.end(), 0);
    fEnables[size_t(track)] = 1;
  } else if ((modifiers & shiftKey) && fLastClickedLane >= 0 && fLastClickedLane != lane) {
    // The clicked track's opposite state is given to the whole range, whatever the others had.
    // After a click on lane 2, shift on lane 5 sets 2 to 5; after lane 5, shift on lane 2 sets 2
    // to 4.
    const SInt32 value = fEnables[size_t(track)] != 0 ? 0 : 1;
    const long from = std::min(fLastClickedLane, lane), to = std::max(fLastClickedLane, lane);
    // Below the earlier lane: both ends; above it: up to the lane just above the earlier one.
    const long end = lane > fLastClickedLane ? to : to - 1;
    for (long l = from; l <= end && l < fLanesDrawn; l++) fEnables[size_t(fLaneTracks[size_t(l)])] = value;
  } else {
    fEnables[size_t(track)] = fEnables[size_t(track)] != 0 ? 0 : 1;
  }
  // A position among the drawn lanes, not a track number.
  fLastClickedLane = lane;
  AfterEnablesChanged();
  return true;
}

void KDXMultiRecordWidget::AfterEnablesChanged() {
  Refresh();
  StoreEnables();
  // The mixer shows the same arming, so it is told when a window of that type is found; the cast
  // gives null otherwise, also for no window.
  if (auto* mixer = dynamic_cast<KDXMixerPaneWindow*>(gWindowServer.FindFrontWind('mxPw'))) mixer->RefreshRecordEnables();
}

// Takes the wheel over the whole widget, overviews included, unlike the click test. Axis 1 works
// on the lanes and any other axis on the timeline, and the option key turns scrolling into
// zooming.
bool KDXMultiRecordWidget::HitTestWheel(const KDXPoint& p, long modifiers, long axis, long delta, bool flag) {
  if (!fVisible || p.h < fBounds.left || p.h >= fBounds.right || p.v < fBounds.top || p.v >= fBounds.bottom) return false;
  const bool option = (modifiers & optionKey) != 0;
  if (axis == 1) {
    if (!option) {
      // One lane for each event, whatever the size of the delta; the timeline below moves 10
      // columns for each unit, so a delta of 3 goes back 30.
      delta > 0 ? ScrollUpHelper(this) : ScrollDownHelper(this);
    } else if (delta > 0 || (flag && delta < 1)) {
      ZoomInHelperVertical(this);
    } else {
      ZoomOutHelperVertical(this);
    }
  } else if (!option) {
    if (fHScroll != nullptr) fHScroll->SetValue(fHScroll->QueryValue() - 10.0 * double(delta), true);
  } else if (delta > 0 || (flag && delta < 1)) {
    ZoomInHelper(this);
  } else {
    ZoomOutHelper(this);
  }
  return true;
}

// Needs no parameter block, as the widget takes its settings from the preferences.
KDXWidget* KDXMultiRecordWidgetCreator(const KDXRect& bounds, const KDXString& name, KDXWidgetHost* host, void*) {
  KDXWidget* w = new KDXMultiRecordWidget(bounds, name, host);
  KDXAssertText(w != nullptr, "w != NULL", "The track lanes could not be made");
  return w;
}
