/*
 * Makes the transfer-function window on first showing, keeps it while hidden and deletes it with
 * this window.
 */
#include "analyser/KDXItemControlWindow.h"

#include "analyser/KDXTFSnapshotDialogs.h"
#include "analyser/KDXTransferFunctionWindow.h"
#include "platform/carbon/MacWindows.h"

KDXItemControlWindow::KDXItemControlWindow(const KDXRect& bounds)
    : KDXWidgetWindow(bounds, KDXString("Analyser"), floatZoomGrowProc, 1) {}

KDXItemControlWindow::~KDXItemControlWindow() { delete fTransferFunction; }

void KDXItemControlWindow::SetTransferFunctionVisibility(int visible) {
  if (!visible) {
    if (fTransferFunction != nullptr) fTransferFunction->Hide();
    return;
  }
  if (fTransferFunction == nullptr) {
    KDXRect mine;
    QueryWindowPhysicalBounds(mine);
    // The arguments run top, left, right, bottom: a window 600 wide and 400 high, 30 pixels below
    // this one and flush with its left edge.
    fTransferFunction =
        new KDXTransferFunctionWindow(KDXRect(mine.bottom + 30, mine.left, mine.left + 600, mine.bottom + 430));
  }
  fTransferFunction->Show();
  fTransferFunction->SelectWindow();
}
