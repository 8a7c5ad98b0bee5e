/*
 * Hands snapshots to an overlay list window made on first use, and runs the snapshot dialogs on
 * queued answers. The dialogs leave their snapshot alone and only record how they ended and the
 * weighting switch.
 */
#include "analyser/KDXTransferFunctionWindowStandIn.h"

#include "analyser/KDXOverlayListWindow.h"
#include "analyser/ResponseSnapshot.h"
#include "platform/carbon/Dialogs.h"
#include "platform/carbon/MacWindows.h"

KDXTransferFunctionWindow::KDXTransferFunctionWindow(const KDXRect& bounds)
    : KDXWidgetWindow(bounds, KDXString("Transfer Function"), floatZoomGrowProc, 0) {}

KDXTransferFunctionWindow::~KDXTransferFunctionWindow() { delete fOverlayListWindow; }

// The snapshot is in the list before the refresh is counted.
void KDXTransferFunctionWindow::AddSnapshot(ResponseSnapshot* s) {
  if (fOverlayListWindow == nullptr) fOverlayListWindow = new KDXOverlayListWindow(this);
  fOverlayListWindow->Show();
  fOverlayListWindow->AddOverlay(s);
  fOverlayListWindow->RefreshWindow();
  ++fNumberOfSnapshots;
  RefreshTraces();
}

KDXTFSnapshotDialog::KDXTFSnapshotDialog(ResponseSnapshot& snapshot, int poseNow) : fSnapshot(snapshot) {
  if (poseNow) PoseModal();
}

short KDXTFSnapshotDialog::PoseModal() {
  // As the resource-built dialog takes answers: other items act and the
  // dialog goes on, until OK or Cancel; without an answer it is OK.
  vxo::answers::Answer answer;
  // Set beforehand, so an empty queue ends as OK.
  fItem = 1;
  while (vxo::answers::Take(answer)) {
    if (answer.kind == vxo::answers::Answer::kCancel || (answer.kind == vxo::answers::Answer::kItem && answer.item == 2)) {
      fItem = 2;
      break;
    }
    // Flips and carries on, so two such answers leave the weighting as it was.
    if (answer.kind == vxo::answers::Answer::kItem && answer.item == 10) fWeighting = !fWeighting;
    if (answer.kind != vxo::answers::Answer::kItem || answer.item == 1) break;
  }
  fCancelled = fItem == 2;
  return fItem;
}

// The base is told not to pose, so the answers are taken only once, by this constructor.
KDXTFSnapshotAverageDialog::KDXTFSnapshotAverageDialog(ResponseSnapshot& snapshot, int poseNow)
    : KDXTFSnapshotDialog(snapshot, 0) {
  if (poseNow) PoseModal();
}
