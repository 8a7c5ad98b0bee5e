// KDXTransparentPopupMenuWidget: an invisible popup menu laid over another
// widget (a popup readout, a type popup) that hands it its clicks. It draws
// nothing and takes no click itself; DelegatedHitTest opens its menu at a
// point in the 10-point standard interface font, the system font set to it
// for the moment the menu is up. The checked item follows the selected one
// through every rebuild of a menu whose build helper marks nothing itself;
// submenu items keep their marks. Main thread only.
#pragma once

#include "widgets/KDXPopupMenuWidget.h"

class KDXTransparentPopupMenuWidget : public KDXPopupMenuWidget {
 public:
  KDXTransparentPopupMenuWidget(const KDXRect& bounds, const KDXString& name, KDXWidgetHost* host, short menuID);
  KDXTransparentPopupMenuWidget(const KDXRect& bounds, const KDXString& name, KDXWidgetHost* host,
                                CFStringRef nibName, CFStringRef menuName);
  KDXTransparentPopupMenuWidget(const KDXRect& bounds, const KDXString& name, KDXWidgetHost* host);

  // ---- overridden operations
  bool HitTest(TWind*, const KDXPoint&) override { return false; }
  void Draw() override {}
  // Stores the bounds without drawing; answers the old ones.
  KDXRect SetWidgetBounds(const KDXRect& bounds) override;
  // Checks item n alone (0: none), then the base's selection.
  void SelectNthItem(short item) override;
  // The base's build; the selected item is checked again afterwards unless
  // a build helper marked items of its own.
  long BuildMenu() override;

  // ---- added after ClearMenu
  // Opens the menu at the point (local coordinates of the current port):
  // the popup's bounds become the 4 x 4 square around it, the system font
  // and the menu's font "Lucida Grande" 10 while it is up; the system font
  // is put back and the menu taken out of the menu list again. Answers the
  // popup hit test's answer; QueryWasLastHitValid tells whether an item
  // was chosen.
  virtual bool DelegatedHitTest(TWind* window, const KDXPoint& point);

 private:
  void CheckOnly(short item);
  bool AnyItemMarked() const;
};
