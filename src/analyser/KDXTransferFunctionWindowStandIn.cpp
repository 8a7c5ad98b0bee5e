#include "analyser/KDXTransferFunctionWindowStandIn.h"

#include "analyser/KDXOverlayListWindow.h"
#include "analyser/ResponseSnapshot.h"
#include "platform/carbon/Dialogs.h"
#include "platform/carbon/MacWindows.h"

KDXTransferFunctionWindow::KDXTransferFunctionWindow(const KDXRect& bounds)
    : KDXWidgetWindow(bounds, KDXString("Transfer Function"), floatZoomGrowProc, 0) {}

KDXTransferFunctionWindow::~KDXTransferFunctionWindow() { delete fOverlayListWindow; }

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
  vxo::answers::Answer answer;
  fItem = 1;
  if (vxo::answers::Take(answer)) {
    if (answer.kind == vxo::answers::Answer::kCancel) fItem = 2;
    else if (answer.kind == vxo::answers::Answer::kItem) fItem = short(answer.item);
  }
  fCancelled = fItem == 2;
  return fItem;
}

KDXTFSnapshotAverageDialog::KDXTFSnapshotAverageDialog(ResponseSnapshot& snapshot, int poseNow)
    : KDXTFSnapshotDialog(snapshot, 0) {
  if (poseNow) PoseModal();
}
