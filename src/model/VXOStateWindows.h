// What the console state stream needs of the windows it names: the mixer
// window (its view configuration and its rebuild from the model), the
// console window with its active pane, the two monitor controller windows
// and the shared send window with its target bus. The windows' subsystems
// install their implementation at start-up; until then the model keeps
// the layout itself (VXOQueryStateWindowServices answers that keeper), so
// a stream read back gives the layout it was written with.
// Main thread only.
#pragma once

#include <string>

#include "framework/KDXGeometry.h"
#include "framework/KDXString.h"
#include "platform/core/CoreTypes.h"

class QVArchiver;
class VXOMixerBus;

enum class VXOStateWindow { kMixer, kConsole, kMonitorController, kMiniMonitorController, kSend };

class VXOStateWindowServices {
 public:
  virtual ~VXOStateWindowServices() = default;

  virtual bool WindowExists(VXOStateWindow window) = 0;
  virtual bool QueryVisible(VXOStateWindow window) = 0;
  virtual void SetVisible(VXOStateWindow window, bool visible) = 0;
  // Physical bounds (structure region).
  virtual KDXRect QueryBounds(VXOStateWindow window) = 0;
  virtual void SetBounds(VXOStateWindow window, const KDXRect& bounds) = 0;
  // The console window's active pane.
  virtual SInt32 QueryActivePane() = 0;
  virtual void ActivatePane(SInt32 pane) = 0;

  // The mixer window's own part of the archive, and its strip panes.
  // Without a view configuration a stream's layout is checked before it
  // is applied.
  virtual bool HasViewConfig() { return false; }
  virtual void SaveViewConfig(QVArchiver& /*archiver*/) {}
  virtual void LoadViewConfig(QVArchiver& /*archiver*/) {}
  virtual void ClearView() {}
  // 0: the view as loaded; 1: every strip pane rebuilt from the model.
  virtual void SyncWithModel(int /*how*/, bool /*redraw*/) {}
  // The mixer window grown to show every strip pane.
  virtual void ResizeWindowToRevealMixer() {}

  // The send window: its target bus (null without a window), a new target
  // (made when there is no window; refreshed title, synchronised), and the
  // loss of its target (synchronised and hidden).
  virtual VXOMixerBus* QuerySendTarget() = 0;
  virtual void TargetSendWindow(VXOMixerBus* bus) = 0;
  virtual void DropSendTarget() = 0;
  // The send window's title, as a send names it ("Sends: " and its bus).
  virtual void SetSendWindowTitle(const KDXString& /*title*/) {}
};

// The layout as plain values: the model's own keeper while no window
// subsystem is installed (four windows that exist from start-up, hidden
// at built-in bounds, no send window), and the scratch a layout is
// checked into.
class VXOStateLayoutKeeper : public VXOStateWindowServices {
 public:
  bool WindowExists(VXOStateWindow w) override { return w != VXOStateWindow::kSend || fSendTarget != nullptr; }
  bool QueryVisible(VXOStateWindow w) override { return fVisible[int(w)]; }
  void SetVisible(VXOStateWindow w, bool visible) override { fVisible[int(w)] = visible; }
  KDXRect QueryBounds(VXOStateWindow w) override { return fBounds[int(w)]; }
  void SetBounds(VXOStateWindow w, const KDXRect& bounds) override { fBounds[int(w)] = bounds; }
  SInt32 QueryActivePane() override { return fPane; }
  void ActivatePane(SInt32 pane) override { fPane = pane; }
  VXOMixerBus* QuerySendTarget() override { return fSendTarget; }
  void TargetSendWindow(VXOMixerBus* bus) override { fSendTarget = bus; }
  void DropSendTarget() override {
    fSendTarget = nullptr;
    fVisible[int(VXOStateWindow::kSend)] = false;
  }
  void SetSendWindowTitle(const KDXString& title) override {
    fSendTitle = title.GetStorage() ? title.GetStorage() : "";
  }
  const std::string& QuerySendWindowTitle() const { return fSendTitle; }

 private:
  bool fVisible[5] = {};
  KDXRect fBounds[5] = {KDXRect(44, 40, 1000, 644), KDXRect(44, 40, 840, 640), KDXRect(60, 60, 360, 460),
                        KDXRect(60, 60, 200, 160), KDXRect(80, 80, 480, 380)};
  SInt32 fPane = 0;
  VXOMixerBus* fSendTarget = nullptr;
  std::string fSendTitle;
};

// Null puts the model's own keeper back. Not owned.
void VXOSetStateWindowServices(VXOStateWindowServices* services);
VXOStateWindowServices* VXOQueryStateWindowServices();
