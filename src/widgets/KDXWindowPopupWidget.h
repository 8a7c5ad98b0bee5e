// KDXWindowPopupWidget: the small button in a list window's top-right
// corner (a framed square with a downward triangle) that pops up a menu
// loaded from a menu resource. Just before the menu opens the virtual
// AdjustMenu may enable, disable and check its items; a chosen item goes
// to the virtual ProcessItem. Main thread only.
#pragma once

#include "framework/KDXMenu.h"
#include "widgets/KDXWidget.h"

class KDXWindowPopupWidget : public KDXWidget {
 public:
  // The application's 'MENU' resource of menuId (an empty menu when it is
  // missing).
  KDXWindowPopupWidget(const KDXRect& bounds, const KDXString& name, KDXWidgetHost* host, short menuId);
  ~KDXWindowPopupWidget() override;

  void Draw() override;
  // Strictly inside and enabled: AdjustMenu, the menu at the bottom-left,
  // ProcessItem with a chosen item. True whenever the point was inside.
  bool HitTest(TWind* window, const KDXPoint& p) override;

  virtual void AdjustMenu() {}
  virtual void ProcessItem(short) {}

  KDXMenu* QueryMenu() const { return fMenu; }

 protected:
  KDXMenu* fMenu;  // owned
};
