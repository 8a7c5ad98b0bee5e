// KDXPopupMenuWidget: the base of the toolkit's popup menus. It owns (or,
// after SetMenu, borrows) a KDXMenu, may have the menu filled by a build
// callback just before it opens, pops it up at its own top-left corner
// when clicked (opened on the last chosen item), and keeps the choice: the
// last choice (item in the high 16 bits, menu id in the low 16, 0 before
// the first popup), whether the last click chose an item, and the chosen
// item's text, which it shows. A valid choice goes to the virtual
// ProcessItem. Main thread only; the menu's own tracking runs inside
// HitTest.
#pragma once

#include "framework/KDXMenu.h"
#include "platform/cf/CFString.h"
#include "widgets/KDXWidget.h"

class KDXPopupMenuWidget : public KDXWidget {
 public:
  typedef long (*BuildHelper)(KDXMenu* menu, void* reference);

  // The application's menu resource of that id.
  KDXPopupMenuWidget(const KDXRect& bounds, const KDXString& name, KDXWidgetHost* host, short menuID);
  // The named menu of an interface file.
  KDXPopupMenuWidget(const KDXRect& bounds, const KDXString& name, KDXWidgetHost* host, CFStringRef nibName,
                     CFStringRef menuName);
  // A new empty menu.
  KDXPopupMenuWidget(const KDXRect& bounds, const KDXString& name, KDXWidgetHost* host);
  // Deletes the menu when it owns it.
  ~KDXPopupMenuWidget() override;

  // ---- overridden operations of KDXWidget
  // The current item's text in a framed box with a triangle at its right.
  void Draw() override;
  // Strictly inside: builds the menu (with a build callback; 0 opens
  // nothing), pops it up, keeps the choice, and hands a valid one to
  // ProcessItem. True whenever the point was inside.
  bool HitTest(TWind* window, const KDXPoint& p) override;

  // ---- added virtual operations, in order
  // The item's text becomes the current text; drawn and flushed.
  virtual void ProcessItem(short item);
  // The menu's last selected item, then ProcessItem.
  virtual void SelectNthItem(short item);
  // The build callback's answer, or the menu's item count without one.
  virtual long BuildMenu();
  // No items left.
  virtual void ClearMenu();

  // Deletes an owned menu and borrows this one.
  void SetMenu(KDXMenu* menu);
  KDXMenu* QueryMenu() const { return fMenu; }
  void SetBuildHelper(BuildHelper helper, void* reference);
  // The label display (the widget's title flag); the popup draws no title.
  void SetTitleVisible(int visible) { fShowName = visible != 0 ? 1 : 0; }
  // Whether the destructor deletes the menu.
  void SetWidgetOwnsMenu(int owns) { fOwnsMenu = owns != 0 ? 1 : 0; }
  long QueryLastSelectedItem() const;
  void QueryItemName(short item, KDXString& name) const;
  UInt32 QueryLastChoice() const { return fLastChoice; }
  bool QueryWasLastHitValid() const { return fLastHitValid != 0; }
  const KDXString& QueryCurrentItemText() const { return fCurrentItemText; }
  // Inserts the menu into the menu list and takes it out again, so that a
  // changed font or content is taken over.
  void CycleInsertMenu();

  // ---- fields, in order
  KDXMenu* fMenu = nullptr;
  SInt32 fOwnsMenu = 1;
  KDXString fCurrentItemText;
  SInt32 fLastHitValid = 0;
  BuildHelper fBuildHelper = nullptr;
  void* fBuildReference = nullptr;
  SInt32 fHasBuildHelper = 0;
  UInt32 fLastChoice = 0;

 private:
  void CheckMenu();
};
