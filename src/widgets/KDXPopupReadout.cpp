/*
 * Shows a state by name and lets the user change it from a menu that a second, invisible widget
 * pops up. A click goes from HitTest to DoMenuPopup, which lines the popup up with the readout,
 * opens it on the current state and turns the chosen item into the new state. The choice is then
 * reported to the mapper or the helper. States count from 0 and menu items from 1, so each
 * crossing between them adds or subtracts one. Readout, mapper and popup point at one another,
 * which makes the order of teardown matter.
 */
#include "widgets/KDXPopupReadout.h"

#include <algorithm>
#include <new>

#include "framework/KDXColor.h"
#include "framework/KDXDebug.h"
#include "framework/LineState.h"
#include "platform/carbon/MacHelp.h"
#include "widgets/KDXTransparentPopupMenuWidget.h"
#include "widgets/KDXWidgetColors.h"
#include "widgets/KDXWidgetHost.h"

namespace {

const RGBColor kReadoutGreen{0, 0xFFFF, 0};
const RGBColor kReadoutGrey{0x8000, 0x8000, 0x8000};

// Each component times f in single precision, at most 0xFFFF.
RGBColor Shade(const RGBColor& c, float f) {
  // The cap keeps bright shades from wrapping round: 0xD000 times 1.4 is about 74547, beyond 16
  // bits, and becomes 65535.
  auto one = [f](UInt16 v) { return UInt16(std::min(65535.0f, float(v) * f)); };
  return RGBColor{one(c.red), one(c.green), one(c.blue)};
}

void Pen(const RGBColor& c, float f) {
  const RGBColor s = Shade(c, f);
  RGBForeColor(&s);
}

}  // namespace

// ---- the family's frame

void KDXDrawPopupFrame(KDXWidget& w, SInt32 dRight) {
  const KDXRect& b = w.fBounds;
  const KDXRect frame(b.top, b.left, b.right + dRight, b.bottom - 2);
  if (w.fCustomFont == nullptr) {
    w.fCustomFont = new (std::nothrow) KDXFont();
    KDXAssertText(w.fCustomFont != nullptr, "fCustomFont != NULL", "Copying current font");
  }
  w.fCustomFont->SetCurrent();
  // This grey stands in when the widget has no host to ask for its neutral colour.
  RGBColor base{0xD000, 0xD000, 0xD000};
  if (w.fOwner != nullptr) w.fOwner->QueryNeutralColor(base);
  w.NeutralizeBackground(b);
  const RGBColor black{0, 0, 0};
  RGBForeColor(&black);
  KDXPaintRect(frame);
  const SInt16 L = SInt16(frame.left), T = SInt16(frame.top), R = SInt16(frame.right), B = SInt16(frame.bottom);
  // The pen runs clockwise from the bottom left. Each one-step line colours a corner and the pixel
  // after it, and the next line starts on that second pixel and repaints it, so the corner shade
  // stays on one pixel. Reordering the strokes changes the corners.
  MoveTo(L, B);
  Pen(base, 0.95f);
  Line(0, -1);
  Pen(base, 1.05f);
  LineTo(L, T);
  Pen(base, 1.4f);
  Line(1, 0);
  Pen(base, 1.05f);
  LineTo(SInt16(R - 1), T);
  Pen(base, 0.95f);
  Line(0, 1);
  Pen(base, 0.85f);
  LineTo(SInt16(R - 1), B);
  Pen(base, 0.75f);
  Line(-1, 0);
  Pen(base, 0.85f);
  LineTo(SInt16(L + 1), B);
  // The shadow keeps 60 % of what lies under it.
  LineState line(nullptr, 0, 0);
  // The frame stops two pixels above the bottom of the bounds, so this row, B + 1, is the last one
  // inside them.
  for (SInt32 x = L + 2; x <= R; ++x) KDXBlendAlpha(line, 0.6, black, SInt16(x), SInt16(B + 1));
  for (SInt32 y = T + 2; y <= B + 1; ++y) KDXBlendAlpha(line, 0.6, black, R, SInt16(y));
}

void KDXDrawPopupHilite(KDXWidget& w, const KDXRect& frame) {
  if (!w.fAutomationHilite) return;
  // An index outside the colour table is pulled to its nearest end instead of reading past it.
  const SInt32 index = std::clamp<SInt32>(w.fHiliteColorIndex, 0, kKDXNumberOfHiliteColors - 1);
  RGBColor saved;
  GetForeColor(&saved);
  RGBForeColor(&gAutomationHiliteColors[index]);
  const Rect r = Rect(frame);
  FrameRect(&r);
  RGBForeColor(&saved);
}

// ---- KDXPopupSelectorNameMapper

KDXPopupSelectorNameMapper::~KDXPopupSelectorNameMapper() {
  // The popup holds this mapper as its build reference and would call into a deleted object at the
  // next build. fPopupMenu must therefore be null or point to a living popup here.
  if (fPopupMenu != nullptr) {
    fPopupMenu->SetBuildHelper(nullptr, nullptr);
    // SetBuildHelper raises the flag even for null, so it is lowered after the call, not before.
    fPopupMenu->fHasBuildHelper = 0;
  }
}

void KDXPopupSelectorNameMapper::HandleItemSelection(KDXPopupReadout*, KDXMenuChoice choice) {
  // Item 3 in the high word is reported as 2.
  HandleMenuSelection(long(SInt16(choice >> 16)) - 1);
}

void KDXPopupSelectorNameMapper::SetHelpDelay(long delay) {
  // Later calls keep the delay saved first, so RestoreHelpDelay goes back to the system's value
  // and not to one set here.
  if (fSavedHelpDelay == 0) {
    Duration saved = 0;
    if (HMGetTagDelay(&saved) == noErr) fSavedHelpDelay = SInt32(saved);
  }
  HMSetTagDelay(Duration(delay));
}

void KDXPopupSelectorNameMapper::RestoreHelpDelay() {
  if (fSavedHelpDelay != 0) HMSetTagDelay(fSavedHelpDelay);
}

long KDXPopupSelectorNameMapper::MenuBuildHelper(KDXMenu* menu, void* mapper) {
  // The reference has to have been stored as a KDXPopupSelectorNameMapper pointer, as SetMapper
  // does, for this cast to be valid.
  return static_cast<KDXPopupSelectorNameMapper*>(mapper)->BuildMenu(menu);
}

void KDXPopupSelectorNameMapper::TrackedButtonHelper(int state, void* mapper) {
  static_cast<KDXPopupSelectorNameMapper*>(mapper)->HandleMenuSelection(state);
}

// ---- KDXPopupReadout

KDXPopupReadout::KDXPopupReadout(const KDXRect& bounds, const KDXString& name, KDXWidgetHost* host, short menuID)
    : KDXTrackedMultistateButtonWidget(bounds, name, host, 0) {
  fPopup = new (std::nothrow) KDXTransparentPopupMenuWidget(bounds, KDXString("Bus Popup"), host, menuID);
  FinishConstruction(true);
}

KDXPopupReadout::KDXPopupReadout(const KDXRect& bounds, const KDXString& name, KDXWidgetHost* host,
                                 CFStringRef nibName, CFStringRef menuName)
    : KDXTrackedMultistateButtonWidget(bounds, name, host, 0) {
  fPopup = new (std::nothrow) KDXTransparentPopupMenuWidget(bounds, KDXString("Bus Popup"), host, nibName, menuName);
  FinishConstruction(true);
}

KDXPopupReadout::KDXPopupReadout(const KDXRect& bounds, const KDXString& name, KDXWidgetHost* host)
    : KDXTrackedMultistateButtonWidget(bounds, name, host, 0) {
  fPopup = new (std::nothrow) KDXTransparentPopupMenuWidget(bounds, KDXString("Bus Popup"), host);
  // The new menu is empty, so there is nothing to count yet; SetState takes the number of states
  // once a build gives one.
  FinishConstruction(false);
}

void KDXPopupReadout::FinishConstruction(bool countItems) {
  KDXAssertText(fPopup != nullptr, "fPopup != NULL", "KDXFilterTypesWidget");
  if (countItems && fPopup->QueryMenu() != nullptr) fNumberOfStates = fPopup->QueryMenu()->GetNumberOfItems();
}

bool KDXPopupReadout::PopupStillInHost() const {
  // The host may have deleted the popup already (hosts delete their widgets
  // in any order); only a popup it still holds is touched.
  if (fOwner == nullptr || fPopup == nullptr) return false;
  // Only addresses are compared, so fPopup is not dereferenced even if it has already been
  // deleted.
  for (long i = 0; i < fOwner->QueryNumberOfWidgets(); ++i)
    if (fOwner->GetNthWidget(i) == fPopup) return true;
  return false;
}

KDXPopupReadout::~KDXPopupReadout() {
  const bool alive = PopupStillInHost();
  if (fMapper != nullptr) {
    // The mapper's destructor writes to its fPopupMenu, so a pointer to a popup that is gone has
    // to be cleared before the mapper is deleted.
    if (!alive && fMapper->fPopupMenu == fPopup) fMapper->fPopupMenu = nullptr;
    delete fMapper;
  }
  if (alive) {
    // A mapper that never set fPopupMenu has not detached itself, so the popup is cleared of its
    // callback here as well.
    fPopup->SetBuildHelper(nullptr, nullptr);
    fPopup->fHasBuildHelper = 0;
    // A host going away deletes only the widgets it made (and RemoveWidget
    // does nothing then): the readout made the popup, so it deletes it.
    if (fOwner->fBeingDestroyed)
      delete fPopup;
    else
      fOwner->RemoveWidget(fPopup);
  } else if (fOwner == nullptr) {
    delete fPopup;  // no host holds it
  }
}

KDXPopupSelectorNameMapper* KDXPopupReadout::SetMapper(KDXPopupSelectorNameMapper* mapper) {
  KDXPopupSelectorNameMapper* previous = fMapper;
  fMapper = mapper;
  if (mapper != nullptr) {
    fPopup->SetBuildHelper(&KDXPopupSelectorNameMapper::MenuBuildHelper, mapper);
    // With this helper in place, SetState and UpdateGraphicFromParameter reach the mapper's
    // HandleMenuSelection without knowing of mappers.
    fHelper = &KDXPopupSelectorNameMapper::TrackedButtonHelper;
    fRefCon = mapper;
  } else {
    fPopup->SetBuildHelper(nullptr, nullptr);
    fPopup->fHasBuildHelper = 0;
    fHelper = nullptr;
    fRefCon = nullptr;
  }
  return previous;
}

void KDXPopupReadout::DoMenuPopup() {
  if (fPopup == nullptr) return;
  // The readout may have moved or changed size since the popup was made, and the menu opens at the
  // popup's own corner.
  fPopup->SetWidgetBounds(fBounds);
  // State 2 is item 3. Selecting it first makes the menu open on the current state.
  fPopup->SelectNthItem(short(fState + 1));
  // The point is one pixel in from the corner because the popup's hit test takes only points
  // strictly inside its bounds.
  fPopup->DelegatedHitTest(nullptr, KDXPoint(fBounds.left + 1, fBounds.top + 1));
  if (fPopup->QueryWasLastHitValid()) {
    const KDXMenuChoice choice = fPopup->QueryLastChoice();
    fState = SInt32(SInt16(choice >> 16)) - 1;
    // The mapper goes first and alone: with a mapper set, fHelper normally leads to the same
    // mapper, and calling both would report the choice twice.
    if (fMapper != nullptr)
      fMapper->HandleItemSelection(this, choice);
    else if (fHelper != nullptr)
      fHelper(int(fState), fRefCon);
    if (fGenericParameterHelper != nullptr) fGenericParameterHelper(fGenericParameterData, double(fState));
    Draw();
    FlushParent();
  }
  // This comes after the choice has been handled, so the mapper still has its submenus while it
  // works out what was chosen. It also runs when nothing was chosen.
  if (fMapper != nullptr) fMapper->CleanUpSubMenus();
}

void KDXPopupReadout::DoMenuPopup(const KDXPoint& point) {
  if (fPopup == nullptr) return;
  fPopup->SetWidgetBounds(fBounds);
  fPopup->SelectNthItem(short(fState + 1));
  fPopup->DelegatedHitTest(nullptr, point);
  if (fPopup->QueryWasLastHitValid()) {
    const KDXMenuChoice choice = fPopup->QueryLastChoice();
    // The new state is not drawn in this overload, so the caller has to redraw the readout.
    fState = SInt32(SInt16(choice >> 16)) - 1;
    if (fMapper != nullptr)
      fMapper->HandleItemSelection(this, choice);
    else if (fHelper != nullptr)
      fHelper(int(fState), fRefCon);
  }
  if (fMapper != nullptr) fMapper->CleanUpSubMenus();
}

void KDXPopupReadout::QueryCurrentStateDescription(KDXString& text) {
  if (fMapper != nullptr && fMapper->QueryCurrentStateDescription(this, text)) return;
  // The text is emptied first because QueryItemName writes nothing when the popup has no menu.
  text = KDXString("");
  if (fPopup != nullptr) fPopup->QueryItemName(short(fState + 1), text);
}

long KDXPopupReadout::SetState(long state, int notify) {
  // The menu is built before the state is set, since a mapper's list may have grown or shrunk. A
  // count of 0 leaves the number of states alone.
  const long count = fPopup != nullptr ? fPopup->BuildMenu() : 0;
  if (count != 0 && count != fNumberOfStates) {
    fState = -1;  // so that the step below always takes the value
    fNumberOfStates = SInt32(count);
  }
  const long previous = KDXTrackedMultistateButtonWidget::SetState(state, notify);
  // The helper gets the state the button ended up with, not the argument, and is called even if
  // the state did not change.
  if (notify && fHelper != nullptr) fHelper(int(fState), fRefCon);
  return previous;
}

void KDXPopupReadout::UpdateGraphicFromParameter(double value) {
  if (fTouchCount > 0) return;
  // The base version is called directly, which skips the menu rebuild of this class's SetState and
  // keeps the helper to one call. The value is cut to a whole number, so 2.9 sets state 2.
  KDXTrackedMultistateButtonWidget::SetState(long(value), 1);
  if (fHelper != nullptr) fHelper(int(fState), fRefCon);
}

void KDXPopupReadout::UpdateParent() {
  if (fPopup != nullptr) fPopup->BuildMenu();
  KDXWidget::UpdateParent();
}

bool KDXPopupReadout::HitTest(TWind* window, const KDXPoint& p) {
  if (!fEnabled || !KDXWidget::HitTest(window, p)) return false;
  // The touch spans the whole menu tracking, and UpdateGraphicFromParameter ignores incoming
  // values while fTouchCount is above 0.
  Touch();
  DoMenuPopup();
  Release();
  return true;
}

void KDXPopupReadout::DrawFrame(SInt32 dRight) { KDXDrawPopupFrame(*this, dRight); }

void KDXPopupReadout::Draw() {
  if (!fDrawingEnabled || !fVisible || fOwner == nullptr || fOwner->IsFrozen()) return;
  KDXString text;
  QueryCurrentStateDescription(text);
  FocusParent();
  // This has to come before the text is measured: it creates fCustomFont when there is none, and
  // the next line uses it unchecked. Moving the right edge by -1 keeps the shadow column inside
  // the bounds.
  DrawFrame(-1);
  fCustomFont->SetCurrent();
  const long room = fBounds.right - fBounds.left - 4;
  if (text.Measure() > room) {
    // Dropping vowels is tried first as it keeps more of the name readable; the text is cut only
    // if it is still too wide.
    text.DevowelizeTo(room, false);
    if (text.Measure() > room) text.TrimTo(room, fTrim);
  }
  const SInt32 width = text.Measure();
  RGBForeColor(fEnabled ? &kReadoutGreen : &kReadoutGrey);
  // With left 10, right 70 and a text 30 wide, the pen starts at 24. With top 0, bottom 20 and a
  // font height of 9, the baseline is at 13.
  MoveTo(SInt16((fBounds.left + fBounds.right - width - 1) / 2),
         SInt16((fBounds.top + fBounds.bottom + fCustomFont->GetHeight()) / 2 - 1));
  text.Draw();
  RGBColor dark;
  fOwner->QueryDarkColor(dark);
  RGBForeColor(&dark);
  KDXDrawPopupHilite(*this, KDXRect(fBounds.top, fBounds.left, fBounds.right + 2, fBounds.bottom - 1));
  UnfocusParent();
}

// ---- KDXPopupSelector

KDXPopupSelector::KDXPopupSelector(const KDXRect& bounds, const KDXString& name, KDXWidgetHost* host,
                                   KDXPopupSelectorNameMapper* mapper)
    : KDXPopupReadout(bounds, name, host) {
  // The base constructor has already made the popup that SetMapper writes to. From here the
  // readout owns the mapper and deletes it, so the caller must not.
  SetMapper(mapper);
}
