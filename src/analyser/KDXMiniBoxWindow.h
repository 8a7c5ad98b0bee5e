// The small window of a rack: one panel's graphical view filling its
// content. It follows the panel of its rack that changed last, taking that
// panel's title as its name. The rack and the window know each other; the
// one that goes first tells the other. Closing the window deletes it.
// Main thread only.
#pragma once

#include "analyser/KDXPanel.h"
#include "widgets/KDXWidget.h"
#include "widgets/KDXWidgetWindow.h"

// Draws a panel's graphical view (live) in its bounds; a panel of none
// leaves the host's ground.
class KDXPanelViewWidget : public KDXWidget {
 public:
  KDXPanelViewWidget(const KDXRect& bounds, KDXWidgetHost* host, KDXPanel* panel);
  void SetPanel(KDXPanel* panel) { fPanel = panel; }
  KDXPanel* QueryPanel() const { return fPanel; }
  void Draw() override;
  // A contextual click opens the panel's menu (its snapshot).
  bool HitTest(TWind* window, const KDXPoint& p) override;

 private:
  KDXPanel* fPanel;  // not owned
};

class KDXMiniBoxWindow : public KDXWidgetWindow {
 public:
  // Of rack (its mini box window from now on), showing panel (may be null).
  KDXMiniBoxWindow(const KDXRect& bounds, KDXRack* rack, KDXPanel* panel);
  ~KDXMiniBoxWindow() override;

  // The panel's title becomes the window's name, and the view shows the
  // panel anew.
  void PanelChanged(KDXPanel* panel);
  // The view drawn again with the panel's data of now.
  void RefreshPanel();
  KDXPanel* QueryPanel() const { return fView != nullptr ? fView->QueryPanel() : nullptr; }
  KDXRack* QueryRack() const { return fRack; }
  KDXPanelViewWidget* QueryView() const { return fView; }
  void ForgetPanel(KDXPanel* panel);
  void ForgetRack(KDXRack* rack);
  void ResizeWidgets(const KDXRect& bounds) override;
  // The S key takes a snapshot of the panel shown.
  int HandleKeyDown(long key, short modifiers) override;
  UInt32 GetWindowType() override { return 'mini'; }
  bool IsWindowType(UInt32 type) override { return type == 'mini' || KDXWidgetWindow::IsWindowType(type); }

 private:
  KDXRack* fRack;  // not owned
  KDXPanelViewWidget* fView = nullptr;
};
