/*
 * Turns one loop mode number into three playback switches, passes each on to the player and
 * repaints the envelope when its loop region appears or vanishes. A menu choice goes through
 * SetLoopParams, which calls the envelope's setters; two of them end in UpdateLoopRegion, which
 * draws only on a change. The derived windows create the envelope in their constructor bodies, so
 * the shared window code checks it for null.
 */
#include "analyser/KDXCaptureOverview.h"

#include "framework/KDXMenu.h"
#include "platform/carbon/MacWindows.h"
#include "platform/carbon/QDPorts.h"
#include "widgets/KDXKeyModifiers.h"
#include "widgets/KDXWidgetHost.h"

KDXEnvelopeLoopWidget::KDXEnvelopeLoopWidget(const KDXRect& bounds, KDXWidgetHost* host, KDXSoundPlayerLoop* player)
    : KDXWidget(bounds, KDXString("Envelope"), host), fPlayer(player) {}

KDXRect KDXEnvelopeLoopWidget::QueryLoopRegion() const {
  // The integer division leaves its remainder to the middle: a width of 100 gives a third of 33
  // and a region 34 wide.
  const SInt32 third = fBounds.Width() / 3;
  return KDXRect(fBounds.top, fBounds.left + third, fBounds.right - third, fBounds.bottom);
}

void KDXEnvelopeLoopWidget::Draw() {
  KDXWidgetHost* host = QueryWidgetHost();
  if (!fVisible || !fDrawingEnabled || host == nullptr || host->IsFrozen()) return;
  FocusParent();
  RGBColor colour;
  host->QueryGraphBackgroundColor(colour);
  RGBForeColor(&colour);
  KDXPaintRect(fBounds);
  if (fShowLoopRegion) {
    host->QueryLoopRegionColor(colour);
    RGBForeColor(&colour);
    KDXPaintRect(QueryLoopRegion());
  }
}

void KDXEnvelopeLoopWidget::UpdateLoopRegion() {
  const bool show = fPlayTilLoopEnd != 0 || fDoLoop != 0;
  if (show == fShowLoopRegion) return;
  // Stored before Draw, which reads it. If Draw returns early, as on a frozen host, the next Draw
  // still paints the right state.
  fShowLoopRegion = show;
  Draw();
  FlushParent();
}

void KDXEnvelopeLoopWidget::SetDoLoop(int loop) {
  if (loop == fDoLoop) return;
  fDoLoop = loop;
  // -1 asks for endless repeats. An unchanged value has already returned, so a 0 set on a new
  // envelope does not reach the player.
  if (fPlayer != nullptr) fPlayer->SetNumberOfLoops(loop != 0 ? -1 : 0);
  UpdateLoopRegion();
}

void KDXEnvelopeLoopWidget::SetPlayTilLoopEnd(int tilLoopEnd) {
  if (tilLoopEnd == fPlayTilLoopEnd) return;
  if (fPlayer != nullptr) fPlayer->SetPlayTilLoopEnd(tilLoopEnd);
  fPlayTilLoopEnd = tilLoopEnd;
  UpdateLoopRegion();
}

void KDXEnvelopeLoopWidget::SetDoPlayBackwards(int backwards) {
  fDoPlayBackwards = backwards;
  if (fPlayer != nullptr) fPlayer->SetDoPlayBackwards(backwards);
}

KDXOverviewLoopWindow::KDXOverviewLoopWindow(const KDXRect& bounds, const KDXString& title)
    : KDXWidgetWindow(bounds, title, documentProc, 0) {}

KDXOverviewLoopWindow::~KDXOverviewLoopWindow() {
  while (QueryNumberOfWidgets() > 0) RemoveNthWidget(QueryNumberOfWidgets() - 1);
}

void KDXOverviewLoopWindow::ResizeWidgets(const KDXRect& bounds) {
  // Only the size of bounds is used; the envelope starts at 0, 0 of the window's content.
  if (fEnvelope != nullptr) fEnvelope->SetWidgetBounds(KDXRect(0, 0, bounds.Width(), bounds.Height()));
}

void KDXOverviewLoopWindow::SetLoopParams(long mode) {
  // Play-until-loop-end, loop, backwards; in that order.
  static constexpr int kSwitches[5][3] = {{0, 0, 0}, {0, 0, 1}, {0, 1, 1}, {0, 1, 0}, {1, 0, 0}};
  if (mode < 0 || mode > 4 || fEnvelope == nullptr) return;
  // Mode 2, for example, takes the row {0, 1, 1}: not until the loop end, looping, backwards.
  fEnvelope->SetPlayTilLoopEnd(kSwitches[mode][0]);
  fEnvelope->SetDoLoop(kSwitches[mode][1]);
  fEnvelope->SetDoPlayBackwards(kSwitches[mode][2]);
  fLoopMode = mode;
}

short KDXOverviewLoopWindow::HandleHitTest(const KDXPoint& where) {
  if (!KDXIsContextClick()) return KDXWidgetWindow::HandleHitTest(where);
  static const char* const kModes[5] = {"Play Once", "Play Once Backwards", "Loop Backwards", "Loop",
                                        "Play to Loop End"};
  KDXMenu menu;
  for (short i = 0; i < 5; ++i) {
    menu.AddItem(short(i + 1), KDXString(kModes[i]), false);
    if (i == fLoopMode) menu.SetItemMark(short(i + 1), 18);  // the check mark
  }
  short item = 0;
  // The chosen item is in the upper half of the result. If Setup fails, item stays 0 and the mode
  // is kept; Restore runs either way.
  if (Setup()) item = short(menu.Popup(where, 1) >> 16);
  Restore();
  if (item >= 1 && item <= 5) SetLoopParams(item - 1);
  return 1;
}

KDXCaptureOverviewWindow::KDXCaptureOverviewWindow(const KDXRect& bounds, KDXSoundPlayer* player)
    : KDXOverviewLoopWindow(bounds, KDXString("Capture Overview")) {
  fEnvelope = new KDXCaptureEnvelopeWidget(KDXRect(0, 0, bounds.Width(), bounds.Height()), this, player);
}

KDXFloatCaptOverviewWindow::KDXFloatCaptOverviewWindow(const KDXRect& bounds, KDXFloatSoundPlayer* player)
    : KDXOverviewLoopWindow(bounds, KDXString("Capture Overview")) {
  fEnvelope = new KDXFloatCaptEnvelopeWidget(KDXRect(0, 0, bounds.Width(), bounds.Height()), this, player);
}
