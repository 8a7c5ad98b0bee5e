// Popup readouts: a small black box with a bevelled frame showing the name
// of its current state in green; a click pops up a menu of all states and
// the choice becomes the new state. What the states are, how the menu is
// built and what a choice does belongs either to a plain callback or to a
// name mapper (KDXPopupSelectorNameMapper), which the console and the mixer
// derive for every kind of selector. The readout draws nothing of the menu:
// an invisible popup (KDXTransparentPopupMenuWidget) of the same host lies
// over it and is handed the clicks. KDXPopupSelector is a readout built
// around a mapper. Main thread only; the menu's tracking runs inside
// HitTest.
#pragma once

#include "framework/KDXMenu.h"
#include "platform/cf/CFString.h"
#include "widgets/KDXTrackedMultistateButtonWidget.h"

class KDXPopupReadout;
class KDXPopupMenuWidget;
class KDXTransparentPopupMenuWidget;

// The base of the selectors' mappers: the base behaviour of each virtual
// operation is what a selector without that need gets.
class KDXPopupSelectorNameMapper {
 public:
  KDXPopupSelectorNameMapper() = default;
  // Clears the build helper of the popup it built for (fPopupMenu).
  virtual ~KDXPopupSelectorNameMapper();
  KDXPopupSelectorNameMapper(const KDXPopupSelectorNameMapper&) = delete;
  KDXPopupSelectorNameMapper& operator=(const KDXPopupSelectorNameMapper&) = delete;

  // Fills the menu; answers its item count (base: 0, nothing built).
  virtual long BuildMenu(KDXMenu*) { return 0; }
  // The 0-based item chosen (base: nothing).
  virtual void HandleMenuSelection(long) {}
  // The text to show and true, or false for the menu item's name (base).
  virtual bool QueryCurrentStateDescription(KDXPopupReadout*, KDXString&) { return false; }
  // A choice as menu and item (base: HandleMenuSelection(item - 1), the
  // item from the high 16 bits).
  virtual void HandleItemSelection(KDXPopupReadout* readout, KDXMenuChoice choice);
  // Releases what BuildMenu made for one popping-up (base: nothing).
  virtual void CleanUpSubMenus() {}
  virtual void ControlClicked() {}
  virtual void ControlDoubleClicked() {}
  // The text style (base: 0, plain).
  virtual short QueryCurrentStyle() { return 0; }
  // The colour to use (base: nothing written).
  virtual void QueryCurrentButtonColor(RGBColor&) {}
  // Whether the text is drawn enabled (base: true).
  virtual bool QueryCurrentTextEnable() { return true; }

  // The first call saves the system's help-tag delay; every call sets it
  // to the given value.
  void SetHelpDelay(long delay);
  // The saved delay back, when one was saved.
  void RestoreHelpDelay();

  // The adapters a readout installs: the menu built by the mapper, and a
  // state reported to its HandleMenuSelection.
  static long MenuBuildHelper(KDXMenu* menu, void* mapper);
  static void TrackedButtonHelper(int state, void* mapper);

  // ---- fields, in order
  SInt32 fSavedHelpDelay = 0;                 // 0 while nothing is saved
  KDXPopupMenuWidget* fPopupMenu = nullptr;   // set by subclasses; not owned
};

class KDXPopupReadout : public KDXTrackedMultistateButtonWidget {
 public:
  typedef void (*Helper)(int state, void* reference);

  // The popup "Bus Popup" over the same bounds in the same host: from the
  // menu resource, from the interface file's menu, or empty. The first two
  // take as many states as the menu has items (0 without a menu).
  KDXPopupReadout(const KDXRect& bounds, const KDXString& name, KDXWidgetHost* host, short menuID);
  KDXPopupReadout(const KDXRect& bounds, const KDXString& name, KDXWidgetHost* host, CFStringRef nibName,
                  CFStringRef menuName);
  KDXPopupReadout(const KDXRect& bounds, const KDXString& name, KDXWidgetHost* host);
  // Deletes the mapper and takes the popup out of the host (which deletes it).
  ~KDXPopupReadout() override;

  void SetHelper(Helper helper) { fHelper = helper; }
  void SetRefCon(void* reference) { fRefCon = reference; }
  void* QueryRefCon() const { return fRefCon; }
  KDXPopupSelectorNameMapper* QueryMapper() const { return fMapper; }
  KDXTransparentPopupMenuWidget* QueryPopupMenu() const { return fPopup; }
  void SetTrim(bool ellipsis) { fTrim = ellipsis; }
  // The readout owns the new mapper; the previous one is handed back, not
  // deleted. With a mapper the menu is built by it and states go to its
  // HandleMenuSelection; null clears the build helper, helper and reference.
  KDXPopupSelectorNameMapper* SetMapper(KDXPopupSelectorNameMapper* mapper);

  // ---- added virtual operations, in order
  // The menu at the readout, checked on the current state; a choice
  // becomes the state and is reported (mapper or helper, then the generic
  // parameter), drawn and flushed. The mapper cleans up in any case.
  virtual void DoMenuPopup();
  // The same at a point, without the generic report, drawing or flush.
  virtual void DoMenuPopup(const KDXPoint& point);
  // The mapper's text when it gives one, else the name of item state + 1.
  virtual void QueryCurrentStateDescription(KDXString& text);

  // ---- overridden operations
  long QueryNumberOfSupportedGenericParameters() override { return 1; }
  // The state's text centred, green (grey when disabled), in the frame;
  // shortened by dropping vowels, then trimmed, to the box.
  void Draw() override;
  // An enabled readout hit: touched, DoMenuPopup, released; answers 1.
  bool HitTest(TWind* window, const KDXPoint& p) override;
  // Ignored while touched; else the button's SetState (notifying) and the helper.
  void UpdateGraphicFromParameter(double value) override;
  // The menu built anew, then the widget's UpdateParent.
  void UpdateParent() override;
  // The menu built anew; a new non-zero item count becomes the number of
  // states (the state set to -1 first, so the next step takes the value);
  // then the button's SetState and, with notify, the helper.
  long SetState(long state, int notify) override;

  // The bevelled black frame of this family's widgets: the bounds with the
  // right edge moved by dRight and the bottom by -2, in shades of the
  // host's neutral colour, with a blended drop shadow. Makes the custom
  // font (a copy of the current one) when there is none and makes it current.
  void DrawFrame(SInt32 dRight);

  // ---- fields, in order
  Helper fHelper = nullptr;
  void* fRefCon = nullptr;
  KDXTransparentPopupMenuWidget* fPopup = nullptr;  // the host's
  KDXPopupSelectorNameMapper* fMapper = nullptr;     // owned
  bool fTrim = false;

 private:
  void FinishConstruction(bool countItems);
  bool PopupStillInHost() const;
};

class KDXPopupSelector : public KDXPopupReadout {
 public:
  // A readout with an empty popup, then SetMapper(mapper).
  KDXPopupSelector(const KDXRect& bounds, const KDXString& name, KDXWidgetHost* host,
                   KDXPopupSelectorNameMapper* mapper);
};

// The frame of the readout family drawn for any widget: the frame
// rectangle {top, left, right + dRight, bottom - 2} of the bounds.
void KDXDrawPopupFrame(KDXWidget& widget, SInt32 dRight);
// The automation hilite frame of the family, when the widget's hilite is on.
void KDXDrawPopupHilite(KDXWidget& widget, const KDXRect& frame);
