/*
 * Supplies a toggle button with check box images and replaces the drawing of each by a theme
 * control. The first constructor to run loads the shared pictures and builds images from them;
 * every instance then points its four image fields at that one set. The four image hooks differ
 * just in the state and value they hand to DrawBox, which erases, draws and flushes.
 */
#include "widgets/KDXSCheckBoxWidget.h"

#include <new>

#include "framework/KDXBackingPixmap.h"
#include "framework/KDXDebug.h"
#include "platform/carbon/Appearance.h"
#include "widgets/KDXWidgetHost.h"

KDXPictureResource *KDXSCheckBoxWidget::sfOffPicture, *KDXSCheckBoxWidget::sfOnPicture,
    *KDXSCheckBoxWidget::sfClickedPicture, *KDXSCheckBoxWidget::sfOnClickedPicture;
KDXBackingPixmap *KDXSCheckBoxWidget::sfOffImage, *KDXSCheckBoxWidget::sfOnImage,
    *KDXSCheckBoxWidget::sfClickedImage, *KDXSCheckBoxWidget::sfOnClickedImage;

namespace {

KDXPictureResource* LoadPicture(ResID id, const char* name) {
  auto* picture = new (std::nothrow) KDXPictureResource(id, 1);
  // DoLoad runs inside the assertion's condition, so the condition must be evaluated for the
  // picture to load at all.
  KDXAssertText(picture != nullptr && picture->DoLoad(), name, "");
  return picture;
}

KDXBackingPixmap* MakeImage(KDXPictureResource* picture, const char* name) {
  auto* image = new (std::nothrow) KDXBackingPixmap(*picture);
  KDXAssertText(image != nullptr, name, "");
  image->SetTransparent(1);
  return image;
}

}  // namespace

KDXSCheckBoxWidget::KDXSCheckBoxWidget(const KDXRect& bounds, const KDXString& name, KDXWidgetHost* host)
    : KDXTrackedToggleButtonWidget(bounds, name, host) {
  // One pointer stands for all eight. The pictures come before the images, which are built from
  // them.
  if (sfOffPicture == nullptr) {
    sfOffPicture = LoadPicture(238, "sfOffPicture");
    sfOnPicture = LoadPicture(240, "sfOnPicture");
    sfClickedPicture = LoadPicture(239, "sfClickedPicture");
    sfOnClickedPicture = LoadPicture(241, "sfOnClickedPicture");
    sfOffImage = MakeImage(sfOffPicture, "sfOffImage");
    sfOnImage = MakeImage(sfOnPicture, "sfOnImage");
    sfClickedImage = MakeImage(sfClickedPicture, "sfClickedImage");
    sfOnClickedImage = MakeImage(sfOnClickedPicture, "sfOnClickedImage");
  }
  fOffImage = sfOffImage;
  fOnImage = sfOnImage;
  fClickedImage = sfClickedImage;
  fOnClickedImage = sfOnClickedImage;
}

KDXRect KDXSCheckBoxWidget::SetWidgetBounds(const KDXRect& bounds) {
  const KDXRect old = fBounds;
  fBounds = bounds;
  if (fDrawingEnabled && fVisible) {
    FocusParent();
    // The old place is erased before the new one is drawn, since the two may overlap.
    NeutralizeBackground(old);
    Draw();
    UnfocusParent();
  }
  return old;
}

void KDXSCheckBoxWidget::DrawBox(const KDXRect& r, UInt32 state, bool on) {
  const Rect bounds = r;
  const ThemeButtonDrawInfo info{state, on ? kThemeButtonOn : kThemeButtonOff, kThemeAdornmentNone};
  Rect background{0, 0, 0, 0};
  // The theme may paint beyond the bounds it is given, so it is asked how far.
  GetThemeButtonBackgroundBounds(&bounds, kThemeSmallCheckBox, &info, &background);
  KDXRect erased(background);
  // A background ending at 20 is erased and flushed up to 23.
  erased.right += 3;
  NeutralizeBackground(erased);
  DrawThemeButton(&bounds, kThemeSmallCheckBox, &info, nullptr, nullptr, nullptr, 0);
  if (fOwner != nullptr) fOwner->BoundedFlush(erased);
}

bool KDXSCheckBoxWidget::DrawOnClickedImage(const KDXRect& r) {
  DrawBox(r, kThemeStatePressed, true);
  return true;
}

bool KDXSCheckBoxWidget::DrawClickedImage(const KDXRect& r) {
  DrawBox(r, kThemeStatePressed, false);
  return true;
}

bool KDXSCheckBoxWidget::DrawOnImage(const KDXRect& r) {
  DrawBox(r, kThemeStateActive, true);
  return true;
}

bool KDXSCheckBoxWidget::DrawOffImage(const KDXRect& r) {
  DrawBox(r, kThemeStateActive, false);
  return true;
}
