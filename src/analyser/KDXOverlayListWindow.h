// The overlay list window of a transfer-function window: the snapshots it
// shows as underlays, in list order. This is the part the
// transfer-function window relies on (the records, their count, adding
// and removing one); the list's rows, selection, scrolling and commands
// come with the snapshot lists. Main thread only.
#pragma once

#include <vector>

#include "widgets/KDXWidgetWindow.h"

class KDXTransferFunctionWindow;
class ResponseSnapshot;

class KDXOverlayListWidget {
 public:
  ~KDXOverlayListWidget();
  long QueryNumberOfOverlays() const { return long(fOverlays.size()); }
  // Null when n is not below the count.
  ResponseSnapshot* QueryNthOverlay(long n) const;
  // Takes the record; sets its row number and its list.
  void AddOverlay(ResponseSnapshot* record);
  // Deletes the record; whether there was one.
  int DeleteNthOverlay(long n);

 private:
  std::vector<ResponseSnapshot*> fOverlays;
};

class KDXOverlayListWindow : public KDXWidgetWindow {
 public:
  explicit KDXOverlayListWindow(KDXTransferFunctionWindow* owner);
  KDXOverlayListWidget* QueryList() { return &fOverlayList; }
  KDXTransferFunctionWindow* QueryTransferFunctionWindow() const { return fTransferFunctionWindow; }
  void AddOverlay(ResponseSnapshot* record) { fOverlayList.AddOverlay(record); }
  // It lives as long as its transfer-function window, which deletes it.
  bool CanClose() override { return false; }
  UInt32 GetWindowType() override { return 'ovrL'; }
  bool IsWindowType(UInt32 type) override { return type == 'ovrL' || type == 'wind'; }

 private:
  KDXOverlayListWidget fOverlayList;
  KDXTransferFunctionWindow* fTransferFunctionWindow;
};
