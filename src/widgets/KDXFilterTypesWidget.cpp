/*
 * Implements picture popups that either step through their states or open a menu, plus a two-state
 * text readout. The first widget of a popup class loads that class's shared menu and pictures, and
 * later ones reuse them. A click is bracketed by Touch and Release; within it the state changes by
 * tracking or by the menu, and then the helper and the generic parameter are told. Values arriving
 * from outside take the other way in, through UpdateGraphicFromParameter, and are dropped while
 * the widget is touched.
 */
#include "widgets/KDXFilterTypesWidget.h"

#include <new>

#include "framework/KDXBackingPixmap.h"
#include "framework/KDXDebug.h"
#include "framework/KDXResource.h"
#include "platform/core/Clock.h"
#include "widgets/KDXKeyModifiers.h"
#include "widgets/KDXPopupReadout.h"
#include "widgets/KDXTransparentPopupMenuWidget.h"
#include "widgets/KDXWidgetHost.h"

namespace {

// Ticks are sixtieths of a second, so this is half a second.
constexpr UInt32 kLongPressTicks = 30;
const RGBColor kReadoutGreen{0, 0xFFFF, 0};

// The class's popup and pictures, made by its first widget.
void BuildArt(KDXTypePopupArt& art, long states, short firstId) {
  // Later widgets stop here, so the state count and first id of the first widget hold for the
  // whole class. Nothing here frees the art.
  if (art.sfImages != nullptr) return;
  art.sfPopup = new (std::nothrow) KDXTransparentPopupMenuWidget(KDXRect(), KDXString("Popup"), nullptr, firstId);
  KDXAssertText(art.sfPopup != nullptr, "fPopup != NULL", "KDXFilterTypesWidget");
  art.sfPictures = new KDXPictureResource*[size_t(states)];
  art.sfClickedPictures = new KDXPictureResource*[size_t(states)];
  art.sfImages = new KDXFastOffscreen*[size_t(states)];
  art.sfClickedImages = new KDXFastOffscreen*[size_t(states)];
  for (long i = 0; i < states; ++i) {
    // A pressed state shows the state the click leads to.
    art.sfPictures[i] = new (std::nothrow) KDXPictureResource(ResID(firstId + i));
    KDXAssertText(art.sfPictures[i] != nullptr && art.sfPictures[i]->DoLoad(), "sfPictures[i]", "");
    // The modulo wraps the last state to the first: with seven states from 4278, state 0 gets 4279
    // as its pressed picture and state 6 gets 4278.
    art.sfClickedPictures[i] = new (std::nothrow) KDXPictureResource(ResID(firstId + (i + 1) % states));
    KDXAssertText(art.sfClickedPictures[i] != nullptr && art.sfClickedPictures[i]->DoLoad(), "sfClickedPictures[i]",
                  "");
    art.sfImages[i] = new (std::nothrow) KDXBackingPixmap(*art.sfPictures[i]);
    KDXAssertText(art.sfImages[i] != nullptr, "sfImages[i]", "");
    art.sfClickedImages[i] = new (std::nothrow) KDXBackingPixmap(*art.sfClickedPictures[i]);
    KDXAssertText(art.sfClickedImages[i] != nullptr, "sfClickedImages[i]", "");
  }
}

bool Drawable(const KDXWidget& w) {
  return w.fDrawingEnabled && w.fVisible && w.fOwner != nullptr && !w.fOwner->IsFrozen();
}

}  // namespace

// One art record per class: the guard in BuildArt looks only at the record, so a shared one would
// give both classes the same pictures.
KDXTypePopupArt KDXFilterTypesWidget::sArt;
KDXTypePopupArt KDXCompressorTypesWidget::sArt;

// ---- the type popups

KDXTypePopupWidget::KDXTypePopupWidget(const KDXRect& bounds, const KDXString& name, KDXWidgetHost* host,
                                       long states, KDXTypePopupArt& art, short firstId)
    : KDXTrackedMultistateButtonWidget(bounds, name, host, states), fArt(art) {
  BuildArt(art, states, firstId);
  fStateImages = art.sfImages;
  fPressedStateImages = art.sfClickedImages;
}

void KDXTypePopupWidget::UpdateGraphicFromParameter(double value) {
  // A value arriving during a click must not overwrite the state the user is choosing.
  if (fTouchCount > 0) return;
  KDXTrackedMultistateButtonWidget::SetState(long(value), 0);
  // Both listeners get fState as SetState left it, not the raw value passed in.
  if (fHelper != nullptr) fHelper(int(fState), fRefCon);
  if (fGenericParameterHelper != nullptr) fGenericParameterHelper(fGenericParameterData, double(fState));
}

bool KDXTypePopupWidget::HitTest(TWind* window, const KDXPoint& p) {
  if (!fEnabled || !KDXWidget::HitTest(window, p)) return false;
  Touch();
  if (OpensMenu()) {
    if (fArt.sfPopup != nullptr) {
      DoMenuPopup();
      Draw();
      FlushParent();
    }
  } else {
    // Must be set before tracking starts, because DoWhileDown measures the long press from it.
    fClickTime = TickCount();
    KDXTrackedMultistateButtonWidget::HitTest(window, p);
  }
  // Told after each hit, even when the menu was dismissed and the state is unchanged, and before
  // Release ends the touch.
  if (fHelper != nullptr) fHelper(int(fState), fRefCon);
  if (fGenericParameterHelper != nullptr) fGenericParameterHelper(fGenericParameterData, double(fState));
  Release();
  return true;
}

// The unsigned difference survives a wrap of the tick counter: a click at 0xFFFFFFF0 and a check
// at 0x10 give 32, which is past the limit.
void KDXTypePopupWidget::DoWhileDown() {
  // Once a press has opened the menu it does not open again before the release.
  if (fSkipAdvance || TickCount() - fClickTime <= kLongPressTicks) return;
  BeforeLongPressMenu();
  DoMenuPopup();
  // Set whether or not an item was chosen, so a dismissed menu also keeps the release from
  // stepping.
  fSkipAdvance = 1;
}

void KDXTypePopupWidget::DoMenuPopup() {
  KDXTransparentPopupMenuWidget* popup = fArt.sfPopup;
  if (popup == nullptr) return;
  // The popup is shared by the class, so host, bounds and current item are set afresh at each
  // opening.
  popup->SetWidgetHost(fOwner);
  popup->SetWidgetBounds(fBounds);
  // Menu items count from 1, states from 0.
  popup->SelectNthItem(short(fState + 1));
  popup->DelegatedHitTest(nullptr, KDXPoint(fBounds.left + 1, fBounds.top + 1));
  if (popup->QueryWasLastHitValid()) {
    // A menu with more items than pictures must not choose a state without one.
    const long item = long(SInt16(popup->QueryLastChoice() >> 16));
    // The upper half of the choice holds the item: 3 there becomes state 2. For the three
    // compressor types, item 4 would leave fState alone.
    if (item >= 1 && item <= fNumberOfStates) fState = SInt32(item - 1);
  }
}

void KDXTypePopupWidget::DrawFrame() { KDXDrawPopupFrame(*this, -2); }

void KDXTypePopupWidget::Draw() {
  if (!Drawable(*this)) return;
  FocusParent();
  DrawFrame();
  // Guards the image arrays: a state outside them draws only frame and hilite.
  if (fState >= 0 && fState < fNumberOfStates) {
    KDXFastOffscreen* image = fPressed ? fPressedStateImages[fState] : fStateImages[fState];
    KDXRect size;
    image->QueryBounds(size);
    const KDXRect at(fBounds.top + 1, fBounds.left + 1, fBounds.left + 1 + size.Width(),
                     fBounds.top + 1 + size.Height());
    // Done at each draw, since widgets in different ports share the image.
    image->TargetCurrentPort();
    image->FlushAt(at);
  }
  KDXDrawPopupHilite(*this, KDXRect(fBounds.top, fBounds.left, fBounds.right - 2, fBounds.bottom - 1));
  UnfocusParent();
}

KDXFilterTypesWidget::KDXFilterTypesWidget(const KDXRect& bounds, const KDXString& name, KDXWidgetHost* host)
    : KDXTypePopupWidget(bounds, name, host, kNumberOfTypes, sArt, kFirstId) {}

bool KDXFilterTypesWidget::OpensMenu() { return KDXIsCommandKeyDown() || KDXIsContextClick(); }

void KDXFilterTypesWidget::BeforeLongPressMenu() {
  // The pressed picture is that of the next state, so without this a wrong state would show beside
  // the open menu.
  fPressed = 0;
  Refresh();
}

KDXCompressorTypesWidget::KDXCompressorTypesWidget(const KDXRect& bounds, const KDXString& name,
                                                   KDXWidgetHost* host)
    : KDXTypePopupWidget(bounds, name, host, kNumberOfTypes, sArt, kFirstId) {}

bool KDXCompressorTypesWidget::OpensMenu() {
  // With Option or Control also down, the click falls through to ordinary stepping.
  return KDXIsCommandKeyDown() && !KDXIsOptionKeyDown() && !KDXIsControlKeyDown();
}

// ---- the side-chain readout

KDXSCRoutingWidget::KDXSCRoutingWidget(const KDXRect& bounds, const KDXString& name, KDXWidgetHost* host)
    : KDXTrackedToggleButtonWidget(bounds, name, host) {}

void KDXSCRoutingWidget::UpdateGraphicFromParameter(double value) {
  if (fTouchCount > 0) return;
  SetState(int(value), 0);
}

void KDXSCRoutingWidget::DrawFrame() { KDXDrawPopupFrame(*this, 2); }

void KDXSCRoutingWidget::Draw() {
  if (!Drawable(*this)) return;
  FocusParent();
  DrawFrame();
  const KDXString text(fState ? "sc-in" : "chan");
  const SInt32 width = text.Measure();
  RGBForeColor(&kReadoutGreen);
  // Centred by the measured width: bounds 10 to 60 and a 30-pixel text start at 20.
  MoveTo(SInt16((fBounds.left + fBounds.right - width) / 2),
         SInt16((fBounds.top + fBounds.bottom + fCustomFont->GetHeight()) / 2));
  text.Draw();
  RGBColor dark;
  fOwner->QueryDarkColor(dark);
  // Replaces the readout green before the hilite is drawn.
  RGBForeColor(&dark);
  KDXDrawPopupHilite(*this, KDXRect(fBounds.top, fBounds.left, fBounds.right + 2, fBounds.bottom - 1));
  UnfocusParent();
}
