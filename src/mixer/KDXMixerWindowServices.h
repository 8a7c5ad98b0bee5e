// How the rest of the console reaches the mixer windows without including
// this folder: the system model's mixer-window services (rebuild, reveal,
// show) on the main window, and the mixer and send entries of the console
// state's window services (visibility, bounds, the view archive, the send
// window's target and title). KDXMixerStateWindows serves those entries
// and hands every other window to the services that were installed before
// it, so the console window's own services object stays in charge of the
// console and monitor windows. Main thread only.
#pragma once

#include "model/VXOMixerModelSeam.h"
#include "model/VXOStateWindows.h"

class KDXMixerPaneWindow;

class KDXMixerModelWindowServices : public VXOMixerWindowServices {
 public:
  void SyncWithModel(long mode, bool scrollToEnd) override;
  void ResizeWindowToRevealMixer() override;
  void ShowWindow() override;
};

class KDXMixerStateWindows : public VXOStateWindowServices {
 public:
  // others: the services for the windows that are not the mixer's (not owned).
  explicit KDXMixerStateWindows(VXOStateWindowServices* others) : fOthers(others) {}

  static bool IsMixerWindow(VXOStateWindow w) { return w == VXOStateWindow::kMixer || w == VXOStateWindow::kSend; }

  bool WindowExists(VXOStateWindow window) override;
  bool QueryVisible(VXOStateWindow window) override;
  void SetVisible(VXOStateWindow window, bool visible) override;
  KDXRect QueryBounds(VXOStateWindow window) override;
  void SetBounds(VXOStateWindow window, const KDXRect& bounds) override;
  SInt32 QueryActivePane() override { return fOthers->QueryActivePane(); }
  void ActivatePane(SInt32 pane) override { fOthers->ActivatePane(pane); }

  bool HasViewConfig() override;
  void SaveViewConfig(QVArchiver& archiver) override;
  void LoadViewConfig(QVArchiver& archiver) override;
  void ClearView() override;
  void SyncWithModel(int how, bool scrollToEnd) override;

  VXOMixerBus* QuerySendTarget() override;
  void TargetSendWindow(VXOMixerBus* bus) override;
  void DropSendTarget() override;
  void SetSendWindowTitle(const KDXString& title) override;

 private:
  VXOStateWindowServices* fOthers;
};

// Installs both for the main window made at start-up; Remove puts back
// what was there before. Not nested.
void KDXInstallMixerWindowServices();
void KDXRemoveMixerWindowServices();
