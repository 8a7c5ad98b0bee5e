// The console panes' tab strips: KDXRoundedAlphaTabbedBevel, a row of tabs
// on a group box (the box tabs of every pane, the I/O pane's mixer tabs),
// with an optional preset popup and command popup on the selected tab;
// KDXRadioButtonBar, the same control drawn as a shaded button bar (the
// view selector that switches the console window's panes); and
// KDXRadioButtonBarSelectorProxy, which keeps several strips on one item.
// A strip selects a tab on a click; the pane that hosts it reacts to the
// new current tab in its own hit handling, and decides when a press is a
// hold (then DoParamPopup or HandleDrag). Main thread only; HandleDrag
// tracks the mouse inside the call.
#pragma once

#include <memory>
#include <vector>

#include "console/KDXHierarchicalParamPopup.h"
#include "widgets/KDXMultiWidgetHostWindow.h"
#include "widgets/KDXWidget.h"

class KDXAlphaBackingPixmap;
class KDXTransparentPopupMenuWidget;

class KDXRoundedAlphaTabbedBevel : public KDXWidget {
 public:
  // count tabs named "Tab 1", "Tab 2", ...; tab 0 current, none previous.
  KDXRoundedAlphaTabbedBevel(const KDXRect& bounds, const KDXString& name, KDXWidgetHost* host, long count);
  // The names and selections, then the preset and command popups.
  ~KDXRoundedAlphaTabbedBevel() override;

  // Only when shown and the host is not frozen.
  void Draw() override;
  // Neutralizes the whole widget and draws it.
  void Refresh() override;
  // Selects the clicked tab (see the source for popup clicks); false when
  // the click is not the strip's or opened the preset popup.
  bool HitTest(TWind* window, const KDXPoint& p) override;
  virtual void DrawNthUnselectedTab(long n);
  virtual void DrawNthSelectedTab(long n);
  // The text shortened to the tab width - 10 (blanks first, then vowels),
  // centred on x at the baseline; its rectangle is remembered.
  virtual void DrawTabText(const KDXString& text, SInt32 centre, SInt32 baseline);

  // Nothing for the current count. New tabs are named "Tab %d" with empty
  // selections and map values 0. When the current tab falls outside,
  // current and previous both become n - 1. With redraw, RefreshTabs(0).
  void SetNumberOfTabs(long n, int redraw);
  long QueryNumberOfTabs() const { return long(fNames.size()); }
  // Ignored at or above the count; a different name is stored, and drawn with redraw.
  void SetNthTabName(long n, const KDXString& name, int redraw);
  // Tab n's name or map value; tab 0's outside the count.
  const KDXString& QueryNthTabName(long n) const;
  long QueryTabMap(long n) const;
  // What tab n stands for (a box serial number, a matrix output index).
  void SetTabMap(long n, long value);
  // Tab n's remembered preset selection (tab 0's outside the count).
  const KDXHierarchicalParamPopupSelection& QueryNthTabSelection(long n) const;
  long QueryCurrentTab() const { return fCurrentTab; }
  long QueryPreviousTab() const { return fPreviousTab; }
  // Makes n current, the current one previous.
  void SelectTab(long n);

  // Only when shown and the host is not frozen: clipped to the tab band
  // (top to band bottom + 3), neutralized, drawn; with flush, flushed.
  void RefreshTabs(int flush);

  // Once each: the preset popup "PaneParameterPopup" over the preset
  // folder of that name in the parameter directory and the magic, and the
  // "Command Popup" of a menu of an interface file.
  void CreateParamsPopup(const char* folder, UInt32 magic);
  void CreateCommandPopup(const char* interfaceFile, const char* menu);
  KDXTransparentHierarchicalParamPopup* QueryParamsPopup() const { return fParamsPopup; }
  KDXTransparentPopupMenuWidget* QueryCommandPopup() const { return fCommandPopup; }

  // Opens the current tab's preset popup at (left + current x tab width + 8,
  // point v), or without one the command popup there.
  void DoParamPopup(TWind* window, const KDXPoint& p);
  // Tracks a drag of the current tab until the button goes up, drawing the
  // drop marker; answers the drop position, 0 to the tab count.
  long HandleDrag(TWind* window, const KDXPoint& p);

  // ---- fields
  long fCurrentTab = 0;
  long fPreviousTab = -1;
  SInt32 fTabWidth = 0;
  SInt32 fBandBottom = 0;
  SInt32 fTextHeight = 0;
  double fShade = 0.25;
  KDXRect fTextRect;   // the last tab text drawn
  KDXRect fArrowRect;  // the selected tab's text and popup arrow
  bool fDragging = false;
  long fDragPosition = 0;
  RGBColor fNeutral{}, fWhite{0xFFFF, 0xFFFF, 0xFFFF}, fTextColor{}, fDarkColor{};

 protected:
  // The bold label font, made on first use; current afterwards.
  void UseFont();
  // Colours from the host's neutral one: text neutral x text, dark neutral x 0.25.
  void TakeColors(double text);
  // Opens the preset popup for tab t at h; remembers the choice for t.
  void OpenParamsPopup(TWind* window, long t, const KDXPoint& where);
  // Opens the command popup at the point; the chosen item's command goes
  // to the window's handlers and then the application's, as from the
  // menu bar.
  void OpenCommandPopup(TWind* window, const KDXPoint& where);
  SInt32 TabLeft(long n) const;
  SInt32 TabRight(long n) const;

 private:
  std::vector<std::unique_ptr<KDXString>> fNames;
  std::vector<long> fMap;
  std::vector<std::unique_ptr<KDXHierarchicalParamPopupSelection>> fSelections;
  KDXTransparentHierarchicalParamPopup* fParamsPopup = nullptr;  // a widget of the host
  KDXTransparentPopupMenuWidget* fCommandPopup = nullptr;  // a widget of the host
};

// The tab strip drawn as a shaded bar of buttons.
class KDXRadioButtonBar : public KDXRoundedAlphaTabbedBevel {
 public:
  KDXRadioButtonBar(const KDXRect& bounds, const KDXString& name, KDXWidgetHost* host, long count)
      : KDXRoundedAlphaTabbedBevel(bounds, name, host, count) {}
  ~KDXRadioButtonBar() override = default;
  void Draw() override;
  void DrawNthUnselectedTab(long n) override;
  void DrawNthSelectedTab(long n) override;

 private:
  void DrawBar();
  SInt32 ItemLeft(long n, bool selected) const;
  SInt32 ItemRight(long n, bool selected) const;
  void DrawItemName(long n, const RGBColor& colour);
  void DrawSeparator(long n, bool selected);
};

// Keeps up to 16 tab strips (not owned; null entries allowed) on one item.
class KDXRadioButtonBarSelectorProxy final : public KDXMultiWidgetHostSelectorProxy {
 public:
  static constexpr int kMaxStrips = 16;
  // With rememberPane the proxy stores each activated item under 'mOcP'
  // (sub-key 0): the console window's pane selector does, its box tab
  // selector does not, so that a box index never stands for a pane.
  explicit KDXRadioButtonBarSelectorProxy(bool rememberPane) : fRememberPane(rememberPane) {}
  // Appends a strip (or null); false when 16 are registered.
  bool Register(KDXRoundedAlphaTabbedBevel* strip);
  long QueryCount() const { return fCount; }
  // Every registered strip with more than n tabs selects n (its current
  // tab becoming previous); every strip redraws its tabs.
  void ActivateNthHost(long n) override;

 private:
  bool fRememberPane;
  bool fActivatedOnce = false;  // the first activation is the window's build
  long fCount = 0;
  KDXRoundedAlphaTabbedBevel* fStrips[kMaxStrips] = {};
};
