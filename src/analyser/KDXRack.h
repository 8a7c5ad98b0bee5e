// The analyser's racks as windows: KDXRackBox, the panels drawn in one
// window; KDXRackBoxWindow, that window (its content the rack box, a
// protected rectangle kept free of the display tick's drawing); and
// KDXPanelRack, the rack pictures loaded at start-up. Main thread only.
#pragma once

#include <vector>

#include "analyser/KDXPanel.h"
#include "widgets/KDXWidgetWindow.h"
#include "framework/KDXResource.h"

class KDXRackBox {
 public:
  // Not owned.
  void AddPanel(KDXPanel* panel);
  void RemovePanel(KDXPanel* panel);
  long QueryCount() const { return long(fPanels.size()); }
  void SetLive(int live) { fLive = live; }
  int QueryLive() const { return fLive; }
  // Each panel in order draws its graphical view, with the live flag.
  void DrawGraphicalView(TWind* window);
  bool Holds(KDXPanel* panel) const;
  // The panel whose frame holds the point (null: none), and the panels.
  KDXPanel* PanelAt(const KDXPoint& where) const;
  const std::vector<KDXPanel*>& QueryPanels() const { return fPanels; }

 private:
  std::vector<KDXPanel*> fPanels;
  int fLive = 1;
};

// The window is its panels' rack: a panel that changed or got data is
// drawn again into the window's backing, within its frame, and shown.
class KDXRackBoxWindow : public KDXWidgetWindow, public KDXRack {
 public:
  KDXRackBoxWindow(const KDXRect& bounds, const KDXString& title);
  void PanelChanged(KDXPanel* panel) override;
  void DrawPanelLive(KDXPanel* panel) override;
  void PanelGone(KDXPanel* panel) override;
  // The rack box drawn into the backing, which is then shown whole.
  void Draw() override;
  KDXRackBox& QueryRackBox() { return fRackBox; }
  bool QueryNeedsProtection() const { return fProtected; }
  void QueryProtectionRect(Rect& r) const { r = fProtectionRect; }
  void SetProtection(bool on, const Rect& r) {
    fProtected = on;
    fProtectionRect = r;
  }
  void DrawContent() override;
  // A contextual click on a panel opens its menu; the S key takes a
  // snapshot of the first panel that takes it.
  short HandleHitTest(const KDXPoint& where) override;
  int HandleKeyDown(long key, short modifiers) override;
  // The rack box drawn once without its live flag.
  void DrawEmptyContent();
  UInt32 GetWindowType() override { return 'rack'; }
  bool IsWindowType(UInt32 type) override { return type == 'rack' || KDXWidgetWindow::IsWindowType(type); }

 private:
  void DrawPanel(KDXPanel* panel);

  KDXRackBox fRackBox;
  bool fProtected = false;
  Rect fProtectionRect = {0, 0, 0, 0};
};

struct KDXPanelRack {
  // The pictures 1999, 1998 and 1997.
  static void LoadPictures();
  static KDXPictureResource* fRackRail;
  static KDXPictureResource* fShadowedRackRail;
  static KDXPictureResource* fSupportPanel;
};
