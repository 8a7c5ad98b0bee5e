/*
 * Keeps the two live graphs and a chain of underlay pairs in step with the overlay list.
 * AddSnapshot prepares the pair of the next slot, links it into the chain, gives the snapshot to
 * the list and calls RefreshTraces, which reads the list again and hands each slot its snapshot's
 * data, colour and switches. New live data, another binning mode or a new size is passed on to the
 * graphs and to the underlays that exist. The window's own copies of the scales serve to set up
 * underlays made later.
 */
#include "analyser/KDXTransferFunctionWindow.h"

#include <algorithm>

#include "analyser/KDXLiveTraceWidget.h"
#include "analyser/KDXOverlayListWindow.h"
#include "analyser/KDXSnapshotListWidget.h"
#include "analyser/ResponseSnapshot.h"
#include "framework/KDXDebug.h"
#include "framework/KDXFont.h"
#include "framework/KDXPreferences.h"
#include "platform/carbon/MacWindows.h"

namespace {

// The colours of trace numbers 0 and 1, then of the snapshots in turn.
constexpr RGBColor kLiveColors[2] = {{0, 0xFFFF, 0}, {0xFFFF, 0, 0}};
// Used in turn and then from the start again, where no colour is stored in the preferences.
constexpr RGBColor kSnapshotColors[8] = {
    {0xFFFF, 0xFFFF, 0}, {0, 0xFFFF, 0xFFFF}, {0xFFFF, 0, 0xFFFF}, {0xFFFF, 0x8000, 0},
    {0x6000, 0x9000, 0xFFFF}, {0xFFFF, 0x8000, 0xA000}, {0xE000, 0xE000, 0xE000}, {0x8000, 0xFFFF, 0x8000},
};

}  // namespace

double KDXBandWidthOfBinningMode(long mode) {
  static constexpr double kOctaves[7] = {0.0, 1.0, 1.0 / 2, 1.0 / 3, 1.0 / 6, 1.0 / 12, 1.0 / 24};
  return mode >= 0 && mode <= 6 ? kOctaves[mode] : 0.0;
}

void KDXTransferFunctionWindow::Layout(const KDXRect& content, KDXRect& magnitude, KDXRect& phase) {
  // The rectangles are given as top, left, right, bottom. Content 400 high gives the magnitude
  // graph rows 4 to 198 and the phase graph 202 to 396.
  const SInt32 middle = content.Height() / 2;
  magnitude = KDXRect(4, 4, content.Width() - 4, middle - 2);
  phase = KDXRect(middle + 2, 4, content.Width() - 4, content.Height() - 4);
}

KDXTransferFunctionWindow::KDXTransferFunctionWindow(const KDXRect& bounds)
    : KDXWidgetWindow(bounds, KDXString("Transfer Function"), documentProc, 0) {
  KDXRect magnitude, phase;
  // The window's bounds are global, the widgets' are local, so only width and height are taken
  // over.
  Layout(KDXRect(0, 0, bounds.Width(), bounds.Height()), magnitude, phase);
  // One font for the graphs and their underlays: the font sets where the
  // trace area starts, and an underlay draws into its graph's. Degree
  // labels ("+180.00") fit the calibration column only at this size.
  fTraceFont = new KDXFont("DejaVu Sans", 7);
  fTransferFunctionTrace = new KDXLiveTraceWidget(magnitude, this);
  fTransferFunctionTrace->SetCustomFont(*fTraceFont);
  // Set again after the font, because the font decides where the trace area starts.
  fTransferFunctionTrace->SetWidgetBounds(magnitude);
  fTransferFunctionTrace->AutoVScale();
  fPhaseFunctionTrace = new KDXLiveTraceWidget(phase, this);
  fPhaseFunctionTrace->SetCustomFont(*fTraceFont);
  SetUpPhaseScale(fPhaseFunctionTrace);
  fPhaseFunctionTrace->SetWidgetBounds(phase);
  fTransferFunctionTrace->SetCursorPartner(fPhaseFunctionTrace);
  fPhaseFunctionTrace->SetCursorPartner(fTransferFunctionTrace);
  // Taken after AutoVScale, so that underlays start on the scale the magnitude graph really has.
  fHMin = fTransferFunctionTrace->fHMin;
  fHMax = fTransferFunctionTrace->fHMax;
  fHScaler = fTransferFunctionTrace->fHScaler;
  fVScaler = fTransferFunctionTrace->fVScaler;
  fVMin = fTransferFunctionTrace->fVMin;
  fVMax = fTransferFunctionTrace->fVMax;
}

KDXTransferFunctionWindow::~KDXTransferFunctionWindow() {
  // The underlays read the list's snapshots: they go first.
  while (QueryNumberOfWidgets() > 0) RemoveNthWidget(QueryNumberOfWidgets() - 1);
  delete fOverlayListWindow;
  // The traces were set up with this font, so it goes after them.
  delete fTraceFont;
}

void KDXTransferFunctionWindow::SetUpPhaseScale(KDXLiveTraceWidget* trace) {
  trace->SetDataSourceIsAngular(1);
  // With the range at pi the scale ends at 7/6 pi, which is 210 degrees, and a tick of pi/18 is 10
  // degrees.
  trace->SetVMax(double(fPhaseRange) * 7 / 6);
  trace->SetVMin(-double(fPhaseRange) * 7 / 6);
  trace->SetVScaleType(kKDXLinearScale);
  trace->SetVTickStep(double(fPhaseRange) / 18);
  trace->SetVCalibrationReference(0);
}

KDXLiveTraceOverlayWidget* KDXTransferFunctionWindow::QueryMagnitudeUnderlay(long slot) const {
  // The sign is tested first, since a negative slot would turn into a huge unsigned index.
  if (slot < 0 || slot > fHighestUnderlay || !fTransferFunctionUnderlays.IsInBounds(UInt32(slot))) return nullptr;
  KDXLiveTraceOverlayWidget* u = nullptr;
  fTransferFunctionUnderlays.GetElement(UInt32(slot), u);
  return u;
}

KDXLiveTraceOverlayWidget* KDXTransferFunctionWindow::QueryPhaseUnderlay(long slot) const {
  if (slot < 0 || slot > fHighestUnderlay || !fPhaseFunctionUnderlays.IsInBounds(UInt32(slot))) return nullptr;
  KDXLiveTraceOverlayWidget* u = nullptr;
  fPhaseFunctionUnderlays.GetElement(UInt32(slot), u);
  return u;
}

// Sets up both underlays of a slot like the graphs they belong to. It doesn't look for a pair
// already there; AddSnapshot calls it only when one of the two is missing.
void KDXTransferFunctionWindow::CreateUnderlay(long index) {
  if (index < 0) return;
  KDXRect bounds;
  fTransferFunctionTrace->QueryWidgetBounds(bounds);
  KDXLiveTraceOverlayWidget* m = new KDXLiveTraceUnderlayWidget(bounds, this, fTransferFunctionTrace);
  fTransferFunctionUnderlays[UInt32(index)] = m;
  KDXAssert(fTransferFunctionUnderlays[UInt32(index)] != nullptr, "fTransferFunctionUnderlays[index]!=NULL");
  m->SetCanDragTrace(1);
  m->SetCustomFont(*fTraceFont);
  // The live arrays are only a first source; AddSnapshot points the slot at its snapshot's arrays
  // right afterwards.
  m->SetDataSource(0, fTransferFunctionData, fLiveCount);
  m->SetHMin(fHMin);
  m->SetHMax(fHMax);
  m->SetHScaler(fHScaler);
  // Numbers 0 and 1 have the live colours, so slot 0 is trace 2. RefreshTraces stores the slot's
  // colour under the same number.
  m->SetTraceNumber(index + 2);
  m->SetWidgetBounds(bounds);
  m->SetVScaler(fVScaler);
  m->SetVRange(fVMin, fVMax);
  m->AutoVScale();
  // Only the magnitude underlay gets a band width, as the phase stays continuous.
  m->SetBinWidth(KDXBandWidthOfBinningMode(fBinningMode));

  fPhaseFunctionTrace->QueryWidgetBounds(bounds);
  KDXLiveTraceOverlayWidget* p = new KDXLiveTraceUnderlayWidget(bounds, this, fPhaseFunctionTrace);
  fPhaseFunctionUnderlays[UInt32(index)] = p;
  KDXAssert(fPhaseFunctionUnderlays[UInt32(index)] != nullptr, "fPhaseFunctionUnderlays[index] != NULL");
  p->SetCustomFont(*fTraceFont);
  SetUpPhaseScale(p);
  p->SetDataSource(0, fPhaseFunctionData, fLiveCount);
  p->SetHMin(fHMin);
  p->SetHMax(fHMax);
  p->SetHScaler(fHScaler);
  p->SetTraceNumber(index + 2);
  p->SetWidgetBounds(bounds);

  // From here on the slot queries find the pair, as they refuse slots above this mark. It never
  // goes down, so loops up to it also reach pairs whose snapshot has gone.
  fHighestUnderlay = SInt32(std::max<long>(fHighestUnderlay, index));
}

void KDXTransferFunctionWindow::AddSnapshot(ResponseSnapshot* snapshot) {
  if (snapshot == nullptr) return;
  // The list may have lost snapshots since the last call, so its count decides the slot. After
  // three were added and one removed, the next goes to slot 2 and reuses the pair there.
  if (fOverlayListWindow != nullptr)
    fNumberOfSnapshots = SInt32(fOverlayListWindow->QueryList()->QueryNumberOfOverlays());
  const long slot = fNumberOfSnapshots;
  if (QueryMagnitudeUnderlay(slot) == nullptr || QueryPhaseUnderlay(slot) == nullptr) CreateUnderlay(slot);
  KDXLiveTraceOverlayWidget* m = QueryMagnitudeUnderlay(slot);
  KDXLiveTraceOverlayWidget* p = QueryPhaseUnderlay(slot);
  const long points = snapshot->QueryPointCount();
  m->SetDataSource(0, snapshot->fMagnitude, points);
  p->SetDataSource(0, snapshot->fPhase, points);
  m->SetHToIndexMapScaler(snapshot->fHertzPerBin);
  p->SetHToIndexMapScaler(snapshot->fHertzPerBin);
  if (slot == 0) {
    fTransferFunctionTrace->SetUnderlay(m);
    fPhaseFunctionTrace->SetUnderlay(p);
  } else {
    // Relies on the slot before having its pair, which holds as long as slots are filled from 0
    // up.
    QueryMagnitudeUnderlay(slot - 1)->SetOverlay(m);
    QueryPhaseUnderlay(slot - 1)->SetOverlay(p);
  }
  // Colours are counted apart from slots: after three additions and one removal the next snapshot
  // still asks for the fourth colour, number 5. It has to be set before RefreshTraces, which
  // passes fColor on to the underlays.
  QueryTraceColor(snapshot->fColor, fNumberOfColors + 2);
  ++fNumberOfColors;
  if (fOverlayListWindow == nullptr) fOverlayListWindow = new KDXOverlayListWindow(this);
  fOverlayListWindow->Show();
  // Has to come before RefreshTraces, which empties every slot at or above the list's count and
  // would otherwise blank the new one.
  fOverlayListWindow->AddOverlay(snapshot);
  fOverlayListWindow->Draw();
  ++fNumberOfSnapshots;
  RefreshTraces();
}

void KDXTransferFunctionWindow::RefreshTraces() {
  ++fTraceRefreshes;
  if (fOverlayListWindow != nullptr) {
    KDXOverlayListWidget* list = fOverlayListWindow->QueryList();
    const long count = list->QueryNumberOfOverlays();
    // With pairs 0 to 3 and two snapshots left, slots 2 and 3 are emptied, so they no longer point
    // at arrays of snapshots that left the list.
    for (long i = count; i <= fHighestUnderlay; ++i) {
      if (KDXLiveTraceOverlayWidget* m = QueryMagnitudeUnderlay(i)) m->SetDataSource(0, nullptr, 0);
      if (KDXLiveTraceOverlayWidget* p = QueryPhaseUnderlay(i)) p->SetDataSource(0, nullptr, 0);
    }
    for (long i = 0; i < count; ++i) {
      ResponseSnapshot* s = list->QueryNthOverlay(i);
      KDXLiveTraceOverlayWidget* m = QueryMagnitudeUnderlay(i);
      KDXLiveTraceOverlayWidget* p = QueryPhaseUnderlay(i);
      if (s == nullptr || m == nullptr || p == nullptr) continue;
      m->SetSmoothBins(s->fSmooth);
      p->SetSmoothBins(s->fSmooth);
      // Only the magnitude takes the offset; inversion and smoothing go to both.
      m->SetFunctionOffset(s->fFunctionOffset);
      m->SetInvertTrace(s->fInvert);
      p->SetInvertTrace(s->fInvert);
      // A slot holds whichever snapshot the list has there now: its bin
      // width goes with its data.
      m->SetHToIndexMapScaler(s->fHertzPerBin);
      p->SetHToIndexMapScaler(s->fHertzPerBin);
      // A hidden snapshot keeps its slot and its place in the chain and only loses its data, so
      // the slots hanging below it stay linked.
      if (s->fVisible == 0) {
        m->SetDataSource(0, nullptr, 0);
        p->SetDataSource(0, nullptr, 0);
      } else {
        const long points = s->QueryPointCount();
        m->SetDataSource(0, s->fMagnitude, points);
        p->SetDataSource(0, s->fPhase, points);
        // Mode 1 clears the fade source, 2 takes fFadeData1 and 3 fFadeData2. A missing array is
        // passed with length 0, so no points are read from it.
        float* fade = s->fFadeMode == 2 ? s->fFadeData1 : s->fFadeMode == 3 ? s->fFadeData2 : nullptr;
        if (s->fFadeMode >= 1 && s->fFadeMode <= 3) {
          const long n = fade != nullptr ? points : 0;
          m->SetFadeSource(0, fade, n);
          p->SetFadeSource(0, fade, n);
        }
      }
      m->SetTraceColor(s->fColor, 1);
      p->SetTraceColor(s->fColor, 1);
      // Stored by slot, not by snapshot: when the list closes up after a removal, the colours
      // under these numbers move along.
      UpdatePreference<RGBColor>('tCLR', s->fColor, UInt32(i + 2));
    }
  }
  fTransferFunctionTrace->ReDraw();
  fTransferFunctionTrace->FlushParent();
  fPhaseFunctionTrace->ReDraw();
  fPhaseFunctionTrace->FlushParent();
}

void KDXTransferFunctionWindow::SetBinningMode(long mode) {
  if (mode == fBinningMode) return;
  // CreateUnderlay reads this too, so pairs made later get the same bands.
  fBinningMode = SInt32(mode);
  const double octaves = KDXBandWidthOfBinningMode(mode);
  Freeze();
  fTransferFunctionTrace->SetBinWidth(octaves);
  for (long i = 0; i <= fHighestUnderlay; ++i)
    if (KDXLiveTraceOverlayWidget* m = QueryMagnitudeUnderlay(i)) m->SetBinWidth(octaves);
  Unfreeze();
  RefreshTraces();
}

void KDXTransferFunctionWindow::SetLiveData(float* magnitude, float* phase, long count, double hertzPerBin) {
  fTransferFunctionData = magnitude;
  fPhaseFunctionData = phase;
  fLiveCount = count;
  fTransferFunctionTrace->SetDataSource(0, magnitude, count);
  fPhaseFunctionTrace->SetDataSource(0, phase, count);
  // Written as a negation so that a NaN is refused too. The arrays are already in place by then;
  // only the frequency range stays as it was.
  if (!(hertzPerBin > 0) || count < 2) return;
  fTransferFunctionTrace->SetHToIndexMapScaler(hertzPerBin);
  fPhaseFunctionTrace->SetHToIndexMapScaler(hertzPerBin);
  // The last point lies count - 1 bins above zero: 1025 points at 23.4375 Hz end at 24000 Hz.
  const double top = hertzPerBin * double(count - 1);
  if (top == fHMax) return;
  // Kept for CreateUnderlay, so that a later pair starts with the range of the running
  // measurement.
  fHMax = top;
  fTransferFunctionTrace->SetHMax(top);
  fPhaseFunctionTrace->SetHMax(top);
  for (long i = 0; i <= fHighestUnderlay; ++i) {
    if (KDXLiveTraceOverlayWidget* m = QueryMagnitudeUnderlay(i)) m->SetHMax(top);
    if (KDXLiveTraceOverlayWidget* p = QueryPhaseUnderlay(i)) p->SetHMax(top);
  }
}

void KDXTransferFunctionWindow::RefreshLiveTraces() {
  fTransferFunctionTrace->RefreshTrace();
  fPhaseFunctionTrace->RefreshTrace();
}

void KDXTransferFunctionWindow::QueryTraceColor(RGBColor& c, long n) {
  // Number 11 is the tenth snapshot colour, 9 % 8 = 1, so cyan. A negative number gets the first
  // snapshot colour.
  const RGBColor plain = n >= 0 && n < 2 ? kLiveColors[n] : kSnapshotColors[size_t(std::max(n - 2, 0L)) % 8];
  QueryPreferenceDefault<RGBColor>('tCLR', c, plain, UInt32(n));
}

void KDXTransferFunctionWindow::ResizeWidgets(const KDXRect& bounds) {
  // Nothing can be laid out until both graphs exist.
  if (fTransferFunctionTrace == nullptr || fPhaseFunctionTrace == nullptr) return;
  KDXRect magnitude, phase;
  Layout(KDXRect(0, 0, bounds.Width(), bounds.Height()), magnitude, phase);
  fTransferFunctionTrace->SetWidgetBounds(magnitude);
  fPhaseFunctionTrace->SetWidgetBounds(phase);
  // An underlay draws into its graph's area, so it needs exactly the same bounds.
  for (long i = 0; i <= fHighestUnderlay; ++i) {
    if (KDXLiveTraceOverlayWidget* m = QueryMagnitudeUnderlay(i)) m->SetWidgetBounds(magnitude);
    if (KDXLiveTraceOverlayWidget* p = QueryPhaseUnderlay(i)) p->SetWidgetBounds(phase);
  }
}
