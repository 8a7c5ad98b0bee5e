/*
 * Draws and runs a row of tabs, once as theme boxes clipped to a 17-pixel band and once as a flat
 * gradient bar that reuses the same tab list, selection and text fitting. Names, popup selections
 * and map values are parallel lists with one entry per tab. Drawing computes the tab width and the
 * rectangles of the current name and arrow, and the hit test reads them afterwards. A click then
 * selects a tab or opens one of two optional popups, and the strip repaints itself. The selector
 * proxy passes one choice to several registered strips so that they stay in step.
 */
#include "console/KDXRoundedAlphaTabbedBevel.h"

#include <algorithm>
#include <cstdio>
#include <new>

#include "console/KDXConsolePresetHandlers.h"
#include "framework/GiveApplicationTime.h"
#include "framework/KDXApplication.h"
#include "framework/KDXBackingPixmap.h"
#include "framework/KDXColor.h"
#include "framework/KDXDebug.h"
#include "framework/KDXFont.h"
#include "framework/KDXMenu.h"
#include "framework/KDXPreferences.h"
#include "framework/LineState.h"
#include "framework/TWind.h"
#include "model/VXOSystemModel.h"
#include "platform/carbon/Appearance.h"
#include "platform/cf/CFString.h"
#include "platform/carbon/Controls.h"
#include "platform/carbon/Events.h"
#include "platform/carbon/MacWindows.h"
#include "platform/carbon/Menus.h"
#include "platform/carbon/QDOffscreen.h"
#include "widgets/KDXKeyModifiers.h"
#include "widgets/KDXTrackMouseLocation.h"
#include "widgets/KDXTransparentPopupMenuWidget.h"
#include "widgets/KDXWidgetHost.h"

namespace {

constexpr SInt32 kBandHeight = 17;
constexpr ResID kArrowPicture = 4305;
constexpr UInt32 kPanePreference = 'mOcP';

// The one arrow image of every strip's command popup, made on first need
// from 'PICT' 4305 used as its own mask (black shows); it lives until the
// program ends. The picture stays with the Resource Manager, which the
// image may draw from again.
KDXAlphaBackingPixmap* ArrowImage() {
  // The lambda runs once. If the assertion returns after a failed load, the null is kept and the
  // load is not tried again, so DrawNthSelectedTab tests the result.
  static KDXAlphaBackingPixmap* image = [] {
    KDXPictureResource picture(kArrowPicture, 0);
    auto* made = picture.DoLoad() ? new (std::nothrow) KDXAlphaBackingPixmap(picture, picture) : nullptr;
    KDXAssertText(made != nullptr, "sfImage", "The tab strip's popup arrow");
    return made;
  }();
  return image;
}

// Each channel is capped at 65535, so a factor above 1 saturates instead of wrapping. A channel of
// 0x8000 scaled by 0.25 gives 0x2000; a factor of 0 gives black.
RGBColor Scaled(const RGBColor& c, double f) {
  auto one = [f](UInt16 v) { return UInt16(std::min(65535.0, double(v) * f)); };
  return RGBColor{one(c.red), one(c.green), one(c.blue)};
}

// A popup click: with Control or the secondary button.
bool PopupClick() { return KDXIsContextClick(); }

KDXString DefaultName(long i) {
  char text[32];
  std::snprintf(text, sizeof text, "Tab %ld", i + 1);
  return KDXString(text);
}

void HLine(SInt32 left, SInt32 right, SInt32 v) {
  MoveTo(SInt16(left), SInt16(v));
  LineTo(SInt16(right), SInt16(v));
}
void VLine(SInt32 h, SInt32 top, SInt32 bottom) {
  MoveTo(SInt16(h), SInt16(top));
  LineTo(SInt16(h), SInt16(bottom));
}

}  // namespace

KDXRoundedAlphaTabbedBevel::KDXRoundedAlphaTabbedBevel(const KDXRect& bounds, const KDXString& name,
                                                       KDXWidgetHost* host, long count)
    : KDXWidget(bounds, name, host) {
  // Nothing is drawn during construction. The selection is set after the tabs are made because
  // SetNumberOfTabs may move it. With no tabs fCurrentTab is still 0, which Draw checks against
  // the count.
  SetNumberOfTabs(std::max(0L, count), 0);
  fCurrentTab = 0;
  fPreviousTab = -1;
}

KDXRoundedAlphaTabbedBevel::~KDXRoundedAlphaTabbedBevel() {
  fNames.clear();
  fSelections.clear();
  // The popups are widgets of the strip's host that the host did not make.
  // A host that deletes all its widgets may have deleted them already; one
  // that still holds them has them taken out (which deletes them), or,
  // while the host itself goes, the strip deletes them.
  auto release = [this](KDXWidget* popup) {
    bool held = false;
    // The popup's address is only compared here, never followed, as the object may be gone. If a
    // host exists but does not list it, it counts as deleted already and is left alone.
    for (long i = 0; fOwner != nullptr && popup != nullptr && i < fOwner->QueryNumberOfWidgets(); ++i)
      held = held || fOwner->GetNthWidget(i) == popup;
    if (held && fOwner->fBeingDestroyed)
      delete popup;
    else if (held)
      fOwner->RemoveWidget(popup);
    else if (fOwner == nullptr)
      delete popup;
  };
  release(fParamsPopup);
  fParamsPopup = nullptr;
  release(fCommandPopup);
  fCommandPopup = nullptr;
}

// ---- tabs

void KDXRoundedAlphaTabbedBevel::SetNumberOfTabs(long n, int redraw) {
  if (n < 0) n = 0;
  const long count = QueryNumberOfTabs();
  if (n == count) return;
  for (long i = count; i < n; ++i) {
    fNames.push_back(std::make_unique<KDXString>(DefaultName(i)));
    fSelections.push_back(std::make_unique<KDXHierarchicalParamPopupSelection>());
  }
  // The lists shrink from the end, so the remaining tabs keep their names, selections and map
  // values. New map entries start at 0, not at the tab's own index.
  fNames.resize(size_t(n));
  fSelections.resize(size_t(n));
  fMap.resize(size_t(n), 0);
  // Going from 5 tabs to 3 with tab 4 current makes both fields 2; going to no tabs makes both -1,
  // which Draw takes as no selected tab.
  if (fCurrentTab >= n) fCurrentTab = fPreviousTab = n - 1;
  if (redraw != 0) RefreshTabs(0);
}

void KDXRoundedAlphaTabbedBevel::SetNthTabName(long n, const KDXString& name, int redraw) {
  if (n < 0 || n >= QueryNumberOfTabs()) return;
  // An unchanged name returns before the repaint, so callers may set names repeatedly without
  // redrawing the strip.
  if (*fNames[size_t(n)] == name) return;
  *fNames[size_t(n)] = name;
  if (redraw != 0) RefreshTabs(0);
}

const KDXString& KDXRoundedAlphaTabbedBevel::QueryNthTabName(long n) const {
  static const KDXString kNone("");
  if (fNames.empty()) return kNone;
  // An index out of range yields the first tab's name. The static blank covers the empty strip, so
  // the returned reference is valid in both cases.
  return *fNames[n >= 0 && n < QueryNumberOfTabs() ? size_t(n) : 0];
}

long KDXRoundedAlphaTabbedBevel::QueryTabMap(long n) const {
  if (fMap.empty()) return 0;
  return fMap[n >= 0 && n < QueryNumberOfTabs() ? size_t(n) : 0];
}

void KDXRoundedAlphaTabbedBevel::SetTabMap(long n, long value) {
  if (n >= 0 && n < QueryNumberOfTabs()) fMap[size_t(n)] = value;
}

const KDXHierarchicalParamPopupSelection& KDXRoundedAlphaTabbedBevel::QueryNthTabSelection(long n) const {
  static const KDXHierarchicalParamPopupSelection kNone{};
  if (fSelections.empty()) return kNone;
  return *fSelections[n >= 0 && n < QueryNumberOfTabs() ? size_t(n) : 0];
}

void KDXRoundedAlphaTabbedBevel::SelectTab(long n) {
  // There is no range check and no redraw here: HitTest clamps the index, the proxy tests it, and
  // both repaint afterwards. Selecting the current tab again makes both fields equal.
  fPreviousTab = fCurrentTab;
  fCurrentTab = n;
}

// ---- drawing

void KDXRoundedAlphaTabbedBevel::UseFont() {
  if (fCustomFont == nullptr) {
    fCustomFont = new (std::nothrow) KDXFont();
    KDXAssertText(fCustomFont != nullptr, "fCustomFont != NULL", "Copying current font");
    // Bold() toggles: a current font that is bold already stays so.
    if (!fCustomFont->IsBold()) fCustomFont->Bold();
    fCustomFont->SetCurrent();
    fCustomFont->ComputeParameters();
  }
  fCustomFont->SetCurrent();
  // The tab drawers centre their baselines with fTextHeight, so UseFont has to run before them in
  // each Draw.
  fTextHeight = fCustomFont->GetHeight() + fCustomFont->GetDepth();
}

void KDXRoundedAlphaTabbedBevel::TakeColors(double text) {
  // The argument scales the host's neutral colour into the text colour: 0.0 gives the tabs black
  // text, 0.7 gives the bar a shade of the neutral. Without a host the last neutral colour is
  // used.
  if (fOwner != nullptr) fOwner->QueryNeutralColor(fNeutral);
  fWhite = RGBColor{0xFFFF, 0xFFFF, 0xFFFF};
  fTextColor = Scaled(fNeutral, text);
  fDarkColor = Scaled(fNeutral, 0.25);
}

SInt32 KDXRoundedAlphaTabbedBevel::TabLeft(long n) const { return fBounds.left + 2 + SInt32(n) * fTabWidth; }

SInt32 KDXRoundedAlphaTabbedBevel::TabRight(long n) const {
  // The last tab takes the remainder of the division. With a width of 304 and 7 tabs, fTabWidth is
  // 300 / 7 = 42; the last tab runs from 254 to 302 and is 48 wide. Each other tab reaches one
  // pixel into its right neighbour.
  return n == QueryNumberOfTabs() - 1 ? fBounds.right - 2 : TabLeft(n) + fTabWidth + 1;
}

void KDXRoundedAlphaTabbedBevel::Draw() {
  if (fVisible == 0 || fOwner == nullptr || fOwner->IsFrozen() != 0) return;
  FocusParent();
  UseFont();
  TakeColors(0.0);
  NeutralizeBackground(KDXRect(fBounds.top, fBounds.left, fBounds.right, fBounds.bottom + 2));
  const Rect body = KDXRect(fBounds.top + 1, fBounds.left + 2, fBounds.right - 2, fBounds.bottom);
  {
    // The box is given the full body height, but the clip lets through only its top 17 rows, so
    // its sides and bottom edge do not show below the band.
    SaveClip clip(Rect(KDXRect(body.top, body.left - 1, body.right + 1, body.top + kBandHeight)), 1);
    DrawThemePrimaryGroup(&body, kThemeStateActive);
  }
  fBandBottom = fBounds.top + kBandHeight;
  const long count = QueryNumberOfTabs();
  fTabWidth = (fBounds.Width() - 4) / SInt32(count > 0 ? count : 1);
  fShade = 0.25;
  {
    // The tab boxes are 30 pixels tall and reach below the band; this clip cuts off their lower
    // borders. The selected tab is drawn last so that it lies over the one-pixel overlaps with its
    // neighbours.
    SaveClip clip(Rect(KDXRect(fBounds.top, fBounds.left, fBounds.right, fBandBottom)), 1);
    for (long n = 0; n < count; ++n)
      if (n != fCurrentTab) DrawNthUnselectedTab(n);
    if (fCurrentTab >= 0 && fCurrentTab < count) DrawNthSelectedTab(fCurrentTab);
  }
  if (fDragging) {
    // The drop marker is a triangle pointing down, narrowing from 10 pixels to 2 over five rows,
    // with a short stem. It stands at the left edge of the drop position, which may equal the
    // count and then marks the end of the strip.
    const SInt32 x = fBounds.left + fTabWidth * SInt32(fDragPosition);
    RGBForeColor(&fTextColor);
    for (SInt32 i = 0; i < 5; ++i) HLine(x - 5 + i, x + 5 - i, fBounds.top + i);
    VLine(x, fBounds.top, fBounds.top + 9);
  }
  RGBForeColor(&fTextColor);
  UnfocusParent();
}

void KDXRoundedAlphaTabbedBevel::DrawNthUnselectedTab(long n) {
  const SInt32 x0 = TabLeft(n), x1 = TabRight(n);
  const Rect tab = KDXRect(fBounds.top + 1, x0, x1, fBounds.top + 31);
  DrawThemePrimaryGroup(&tab, kThemeStateActive);
  LineState line(nullptr, 0, 0);
  // An unselected tab starts as the same theme box as the selected one and is then blended with
  // the dark colour, from the band's bottom up to top + 3, so the box's upper edge stays. The
  // white row along the bottom, which the selected tab lacks, divides it from the body.
  for (SInt32 y = fBandBottom - 1; y >= fBounds.top + 3; --y)
    for (SInt32 x = x0 + 1; x <= x1 - 2; ++x) KDXBlendAlpha(line, 0.8, fDarkColor, SInt16(x), SInt16(y));
  for (SInt32 x = x0; x <= x1 - 1; ++x) KDXBlendAlpha(line, 0.8, fWhite, SInt16(x), SInt16(fBandBottom - 1));
  RGBForeColor(&fTextColor);
  DrawTabText(QueryNthTabName(n), (x0 + x1) / 2, (fBounds.top + fBandBottom + fTextHeight) / 2);
}

void KDXRoundedAlphaTabbedBevel::DrawNthSelectedTab(long n) {
  const SInt32 x0 = TabLeft(n), x1 = TabRight(n);
  const Rect tab = KDXRect(fBounds.top + 1, x0, x1, fBounds.top + 31);
  DrawThemePrimaryGroup(&tab, kThemeStateActive);
  RGBForeColor(&fTextColor);
  DrawTabText(QueryNthTabName(n), (x0 + x1) / 2, (fBounds.top + fBandBottom + fTextHeight) / 2 + 3);
  // The clickable area starts as the name just drawn and grows to include the arrow, so HitTest
  // opens the command popup from either.
  fArrowRect = fTextRect;
  if (fCommandPopup != nullptr) {
    if (KDXAlphaBackingPixmap* arrow = ArrowImage()) {
      KDXRect size;
      arrow->QueryBounds(size);
      const SInt32 w = size.Width(), h = size.Height();
      const SInt32 top = (fTextRect.top + fTextRect.bottom - h) / 2;
      const KDXRect at(top, fTextRect.right + 2, fTextRect.right + 2 + w, top + h);
      arrow->TargetCurrentPort();
      arrow->FlushAt(at);
      fArrowRect.right = at.right;
      fArrowRect.top = std::min(fArrowRect.top, at.top);
      fArrowRect.bottom = std::max(fArrowRect.bottom, at.bottom);
    }
  }
}

void KDXRoundedAlphaTabbedBevel::DrawTabText(const KDXString& text, SInt32 centre, SInt32 baseline) {
  KDXString fitted(text);
  const long room = fTabWidth - 10;
  // A name wider than the tab less 10 pixels goes through DespaceTo, and through DevowelizeTo only
  // if that reports failure. This works on a copy, so the stored name stays whole, and the width
  // is measured again afterwards to centre the fitted text.
  if (fitted.Measure() > room && !fitted.DespaceTo(room)) fitted.DevowelizeTo(room, false);
  const SInt32 w = fitted.Measure();
  const SInt32 left = centre - w / 2;
  MoveTo(SInt16(left), SInt16(baseline));
  fitted.Draw();
  const SInt32 ascent = fCustomFont ? fCustomFont->GetHeight() : 0, depth = fCustomFont ? fCustomFont->GetDepth() : 0;
  fTextRect = KDXRect(baseline - ascent, left, left + w, baseline + depth);
}

void KDXRoundedAlphaTabbedBevel::RefreshTabs(int flush) {
  if (fVisible == 0 || fOwner == nullptr || fOwner->IsFrozen() != 0) return;
  const KDXRect band(fBounds.top, fBounds.left, fBounds.right, fBounds.top + kBandHeight + 3);
  fOwner->FocusBacking();
  {
    // Draw neutralizes the whole bounds, so this clip keeps a tab refresh from wiping the controls
    // below the band. With flush 0 the caller has to bring the backing to the window, as HitTest
    // does.
    SaveClip clip(Rect(band), 1);
    NeutralizeBackground(band);
    Draw();
  }
  fOwner->UnfocusBacking();
  if (flush != 0) FlushParentBounds(band);
}

void KDXRoundedAlphaTabbedBevel::Refresh() {
  if (fOwner == nullptr) return;
  fOwner->FocusBacking();
  NeutralizeBackground(fBounds);
  Draw();
  fOwner->UnfocusBacking();
  FlushParent();
}

// ---- popups

void KDXRoundedAlphaTabbedBevel::CreateParamsPopup(const char* folder, UInt32 magic) {
  // The popup is made once; a later call with another folder or magic changes nothing.
  if (fParamsPopup != nullptr) return;
  const FSSpec directory =
      gApplication != nullptr ? gApplication->GetParameterDirectory(folder) : KDXParameterDirectory(folder);
  fParamsPopup = new KDXTransparentHierarchicalParamPopup(KDXRect(), KDXString("PaneParameterPopup"), fOwner,
                                                          directory, magic);
}

void KDXRoundedAlphaTabbedBevel::CreateCommandPopup(const char* interfaceFile, const char* menu) {
  if (fCommandPopup != nullptr) return;
  CFStringRef file = CFStringCreateWithCString(nullptr, interfaceFile != nullptr ? interfaceFile : "",
                                               kCFStringEncodingUTF8);
  CFStringRef name = CFStringCreateWithCString(nullptr, menu != nullptr ? menu : "", kCFStringEncodingUTF8);
  fCommandPopup = new KDXTransparentPopupMenuWidget(KDXRect(), KDXString("Command Popup"), fOwner, file, name);
  // Both strings were created here and so are released here. Creation can fail and CFRelease must
  // not be given null, hence the tests.
  if (file != nullptr) CFRelease(file);
  if (name != nullptr) CFRelease(name);
}

void KDXRoundedAlphaTabbedBevel::OpenCommandPopup(TWind* window, const KDXPoint& where) {
  fCommandPopup->DelegatedHitTest(window, where);
  KDXMenu* menu = fCommandPopup->QueryMenu();
  if (!fCommandPopup->QueryWasLastHitValid() || menu == nullptr || menu->QueryMenuRef() == nullptr) return;
  if (window == nullptr || window->GetWindowRef() == nullptr) return;
  const MenuItemIndex item = MenuItemIndex(UInt32(fCommandPopup->QueryLastChoice()) >> 16);
  MenuCommand command = 0;
  // The choice leaves as the menu item's command, sent to the window. An item whose command is 0
  // does nothing.
  if (GetMenuItemCommandID(menu->QueryMenuRef(), item, &command) != noErr || command == 0) return;
  vxo::carbon::SendWindowCommand(window->GetWindowRef(), command);
}

void KDXRoundedAlphaTabbedBevel::OpenParamsPopup(TWind* window, long t, const KDXPoint& where) {
  // One popup serves all tabs. The handler gets the tab's map value and the popup the tab's own
  // selection before it opens, and the selection it ends with is stored back for that tab. It
  // opens 8 pixels inside the tab, at the mouse's height.
  if (auto* pbh = dynamic_cast<KDXRoundedAlphaTabbedBevelPBH*>(fParamsPopup->QueryHandler()))
    pbh->fMappedIndex = QueryTabMap(t);
  fParamsPopup->SetCurrentSelection(QueryNthTabSelection(t));
  fParamsPopup->DelegatedHitTest(window, KDXPoint(fBounds.left + SInt32(t) * fTabWidth + 8, where.v));
  if (t >= 0 && t < QueryNumberOfTabs()) *fSelections[size_t(t)] = fParamsPopup->QueryCurrentSelection();
}

bool KDXRoundedAlphaTabbedBevel::HitTest(TWind* window, const KDXPoint& p) {
  const long count = QueryNumberOfTabs();
  if (fVisible == 0 || fEnabled == 0 || count < 1) return false;
  if (!(fBounds.left < p.h && p.h < fBounds.right && fBounds.top <= p.v && p.v < fBounds.top + kBandHeight + 3))
    return false;
  // A click may come before the first Draw has computed the width, and the next line divides by
  // it. The clamp there gives the wider last tab its extra pixels: at 42 pixels a tab, position
  // 300 yields 7, which becomes 6 of 7 tabs.
  if (fTabWidth <= 0) fTabWidth = std::max<SInt32>(1, (fBounds.Width() - 4) / SInt32(count));
  const long t = std::clamp<long>((p.h - fBounds.left) / fTabWidth, 0, count - 1);
  const bool popup = PopupClick();
  // The parameter popup takes precedence over the command popup for a context click on the current
  // tab, and returns false. A context click on another tab opens nothing and only selects it.
  if (t == fCurrentTab && popup && fParamsPopup != nullptr) {
    OpenParamsPopup(window, t, p);
    return false;
  }
  const bool onArrow = fArrowRect.left <= p.h && p.h < fArrowRect.right && fArrowRect.top <= p.v &&
                       p.v < fArrowRect.bottom;
  if (t == fCurrentTab && fCommandPopup != nullptr && (popup || onArrow)) {
    // Equal fields show that the tab did not change. The strip is flushed before the popup opens,
    // so the window is up to date while the menu is tracked.
    fPreviousTab = fCurrentTab = t;
    RefreshTabs(0);
    FlushParent();
    OpenCommandPopup(window, p);
    return true;
  }
  SelectTab(t);
  RefreshTabs(0);
  FlushParent();
  return true;
}

void KDXRoundedAlphaTabbedBevel::DoParamPopup(TWind* window, const KDXPoint& p) {
  if (fParamsPopup != nullptr) {
    OpenParamsPopup(window, fCurrentTab, p);
  } else if (fCommandPopup != nullptr) {
    OpenCommandPopup(window, KDXPoint(fBounds.left + SInt32(fCurrentTab) * fTabWidth + 8, p.v));
  }
}

long KDXRoundedAlphaTabbedBevel::HandleDrag(TWind* window, const KDXPoint& p) {
  const long count = QueryNumberOfTabs();
  const SInt32 width = std::max<SInt32>(1, fBounds.Width());
  // The result is a place between tabs, from 0 to count. In a strip 400 wide with 4 tabs, offset
  // 150 gives 1 and offset 400 gives 4, after the last tab.
  auto dropAt = [&](SInt32 h) { return std::clamp<long>(long(h - fBounds.left) * count / width, 0, count); };
  fDragging = true;
  fDragPosition = dropAt(p.h);
  RefreshTabs(1);
  // The mouse is followed in the window's port: while a pane hit-tests,
  // the current port may be the pane's backing.
  GrafPtr port = nullptr;
  if (window != nullptr && window->GetWindowRef() != nullptr)
    port = GetWindowPort(window->GetWindowRef());
  else
    GetPort(&port);
  KDXPoint mouse = p;
  for (unsigned short result = 0; result != kMouseTrackingMouseUp;) {
    if (KDXTrackMouseLocation(port, mouse, result) != noErr) break;
    const long at = dropAt(mouse.h);
    if (at != fDragPosition) {
      fDragPosition = at;
      RefreshTabs(1);
    }
    // A release that another wait took from the queue ends the drag too.
    if (result != kMouseTrackingMouseUp && !Button()) break;
  }
  // The flag goes down before the repaint so that the marker disappears. No tab is moved here; the
  // caller gets the drop position and does the reordering.
  fDragging = false;
  RefreshTabs(1);
  return fDragPosition;
}

// ---- the view bar

SInt32 KDXRadioButtonBar::ItemLeft(long n, bool selected) const {
  // The first item, when selected, starts 3 pixels further left, so that its fill, which begins at
  // x0 + 2, reaches the bar's left edge.
  return fBounds.left + 1 + SInt32(n) * fTabWidth - (n == 0 && selected ? 3 : 0);
}

SInt32 KDXRadioButtonBar::ItemRight(long n, bool selected) const {
  if (n == QueryNumberOfTabs() - 1) return selected ? fBounds.right - 3 : fBounds.right;
  return ItemLeft(n, selected) + fTabWidth + 1;
}

void KDXRadioButtonBar::Draw() {
  if (fVisible == 0 || fOwner == nullptr || fOwner->IsFrozen() != 0) return;
  FocusParent();
  UseFont();
  fShade = 0.5;
  fBandBottom = fBounds.bottom - 3;
  const long count = QueryNumberOfTabs();
  fTabWidth = (fBounds.Width() - 4) / SInt32(count > 0 ? count : 1);
  TakeColors(0.7);
  DrawBar();
  UnfocusParent();
}

void KDXRadioButtonBar::DrawBar() {
  // The clip goes back before the port does.
  SaveClip clip(Rect(fBounds), 1);
  const long count = QueryNumberOfTabs();
  // The face: white at the top, falling by half over the band's height.
  const SInt32 bandHeight = fBandBottom - fBounds.top;
  // A band of 22 pixels loses 0.5 / 20 = 0.025 a row and ends at 0.525 on its twentieth row. The
  // test avoids dividing by zero in a very low bar.
  const double fall = bandHeight > 2 ? 0.5 / double(bandHeight - 2) : 0.0;
  double level = 1.0;
  for (SInt32 y = fBounds.top + 1; y <= fBandBottom - 2; ++y, level -= fall) {
    const UInt16 g = UInt16(std::clamp(level, 0.0, 1.0) * 65535.0);
    const RGBColor grey{g, g, g};
    RGBForeColor(&grey);
    HLine(fBounds.left + 1, fBounds.right - 5, y);
  }
  for (long n = 0; n < count; ++n)
    if (n != fCurrentTab) DrawNthUnselectedTab(n);
  if (fCurrentTab >= 0 && fCurrentTab < count) DrawNthSelectedTab(fCurrentTab);
  RGBForeColor(&fTextColor);
  // The frame comes last because the first and last items' fills run onto its columns. FrameRect
  // paints inside the rectangle, so its far edges lie at right - 4 and bottom - 4, just past the
  // face and the separators.
  const Rect frame = KDXRect(fBounds.top, fBounds.left, fBounds.right - 3, fBounds.bottom - 3);
  FrameRect(&frame);
}

void KDXRadioButtonBar::DrawSeparator(long n, bool selected) {
  if (n == QueryNumberOfTabs() - 1) return;
  const SInt32 x1 = ItemRight(n, selected);
  RGBForeColor(&fTextColor);
  VLine(x1, fBounds.top + 1, fBounds.bottom - 5);
  const RGBColor light{0xCCCC, 0xCCCC, 0xCCCC};
  RGBForeColor(&light);
  VLine(x1 + 1, fBounds.top + 1, fBounds.bottom - 5);
}

void KDXRadioButtonBar::DrawItemName(long n, const RGBColor& colour) {
  RGBForeColor(&colour);
  // The unselected edges serve both states, so a name does not shift when the first or last item
  // is chosen.
  const SInt32 x0 = ItemLeft(n, false), x1 = ItemRight(n, false);
  DrawTabText(QueryNthTabName(n), (x0 + x1) / 2, (fBounds.top + fBounds.bottom - 4 + fTextHeight) / 2);
}

void KDXRadioButtonBar::DrawNthUnselectedTab(long n) {
  DrawSeparator(n, false);
  DrawItemName(n, RGBColor{0, 0, 0});
}

void KDXRadioButtonBar::DrawNthSelectedTab(long n) {
  const SInt32 x0 = ItemLeft(n, true), x1 = ItemRight(n, true);
  // The inverse gradient: dark at the top, lighter by half toward the bottom.
  const double fall = fBounds.Height() > 2 ? 0.5 / double(fBounds.Height() - 2) : 0.0;
  // The level is 1 - g, so it rises as g falls. A bar 27 pixels high steps by 0.02, from black on
  // the first row to 0.42 of white on the last.
  double g = 1.0;
  for (SInt32 y = fBounds.top + 1; y <= fBounds.bottom - 5; ++y, g -= fall) {
    const UInt16 v = UInt16(std::clamp(1.0 - g, 0.0, 1.0) * 65535.0);
    const RGBColor grey{v, v, v};
    RGBForeColor(&grey);
    HLine(x0 + 2, x1 - 1, y);
  }
  DrawSeparator(n, true);
  DrawItemName(n, RGBColor{0xFFFF, 0xFFFF, 0xFFFF});
}

// ---- the selector proxy

bool KDXRadioButtonBarSelectorProxy::Register(KDXRoundedAlphaTabbedBevel* strip) {
  // Strips are kept as plain pointers and not owned, so each must live as long as the proxy may
  // activate it. A full table returns false and leaves the strip out.
  if (fCount >= kMaxStrips) return false;
  fStrips[fCount++] = strip;
  return true;
}

void KDXRadioButtonBarSelectorProxy::ActivateNthHost(long n) {
  for (long i = 0; i < fCount; ++i) {
    KDXRoundedAlphaTabbedBevel* strip = fStrips[i];
    if (strip == nullptr) continue;
    // A strip with too few tabs keeps its own selection but is still repainted. A hidden strip
    // takes the selection without drawing. Nothing is flushed here.
    if (n >= 0 && n < strip->QueryNumberOfTabs()) strip->SelectTab(n);
    strip->RefreshTabs(0);
  }
  if (fRememberPane) {
    UpdatePreference(kPanePreference, SInt32(n), 0);
    // The console state carries the active pane.
    if (fActivatedOnce) VXOMarkConsoleStateChanged();
    fActivatedOnce = true;
  }
}
