#include "analyser/KDXOverlayListWindow.h"

#include "analyser/ResponseSnapshot.h"
#include "platform/carbon/MacWindows.h"

KDXOverlayListWidget::~KDXOverlayListWidget() {
  for (ResponseSnapshot* record : fOverlays) delete record;
}

ResponseSnapshot* KDXOverlayListWidget::QueryNthOverlay(long n) const {
  return n >= 0 && n < QueryNumberOfOverlays() ? fOverlays[size_t(n)] : nullptr;
}

void KDXOverlayListWidget::AddOverlay(ResponseSnapshot* record) {
  record->fOwnerList = this;
  record->fListIndex = SInt32(fOverlays.size());
  fOverlays.push_back(record);
}

int KDXOverlayListWidget::DeleteNthOverlay(long n) {
  if (n < 0 || n >= QueryNumberOfOverlays()) return 0;
  delete fOverlays[size_t(n)];
  fOverlays.erase(fOverlays.begin() + n);
  return 1;
}

KDXOverlayListWindow::KDXOverlayListWindow(KDXTransferFunctionWindow* owner)
    : KDXWidgetWindow(KDXRect(60, 700, 969, 300), KDXString("Overlay List"), documentProc, 0),
      fTransferFunctionWindow(owner) {}
