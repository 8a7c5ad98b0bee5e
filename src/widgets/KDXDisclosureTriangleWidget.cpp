/*
 * Builds one process-wide set of triangle pictures and images when the first widget is
 * constructed, then points the inherited image fields of each widget at that set. The second class
 * replaces the drawing: it measures image and name, rewrites its own bounds to fit both, then
 * tints and flushes the current image with the name beside it. Because the images are shared, a
 * change of transparency made for one widget is undone before its Draw ends.
 */
#include "widgets/KDXDisclosureTriangleWidget.h"

#include <new>

#include "framework/KDXDebug.h"
#include "framework/KDXText.h"
#include "widgets/KDXCSLabelWidget.h"
#include "widgets/KDXWidgetHost.h"

KDXPictureResource *KDXDisclosureTriangleWidget::sfOffPicture, *KDXDisclosureTriangleWidget::sfOnPicture,
    *KDXDisclosureTriangleWidget::sfClickedPicture, *KDXDisclosureTriangleWidget::sfOnClickedPicture;
KDXBackingPixmap *KDXDisclosureTriangleWidget::sfOffImage, *KDXDisclosureTriangleWidget::sfOnImage,
    *KDXDisclosureTriangleWidget::sfClickedImage, *KDXDisclosureTriangleWidget::sfOnClickedImage;

namespace {

KDXPictureResource* TrianglePicture(ResID id, const char* name) {
  auto* picture = new (std::nothrow) KDXPictureResource(id, 1);
  KDXAssertText(picture != nullptr, name, "");
  return picture;
}

KDXBackingPixmap* TriangleImage(KDXPictureResource* picture, const char* name) {
  auto* image = new (std::nothrow) KDXBackingPixmap(*picture);
  KDXAssertText(image != nullptr, name, "");
  image->SetTransparent(1);
  return image;
}

}  // namespace

// ---- KDXDisclosureTriangleWidget

KDXDisclosureTriangleWidget::KDXDisclosureTriangleWidget(const KDXRect& bounds, const KDXString& name,
                                                         KDXWidgetHost* host)
    : KDXTrackedToggleButtonWidget(bounds, name, host) {
  // The first image stands for the whole set, so all eight statics must be filled together. The
  // widgets only borrow them: the destructors free nothing.
  if (sfOffImage == nullptr) {
    sfOffPicture = TrianglePicture(188, "sfOffPicture");
    sfOnPicture = TrianglePicture(190, "sfOnPicture");
    sfClickedPicture = TrianglePicture(189, "sfClickedPicture");
    sfOnClickedPicture = TrianglePicture(191, "sfOnClickedPicture");
    sfOffImage = TriangleImage(sfOffPicture, "sfOffImage");
    sfOnImage = TriangleImage(sfOnPicture, "sfOnImage");
    sfClickedImage = TriangleImage(sfClickedPicture, "sfClickedImage");
    sfOnClickedImage = TriangleImage(sfOnClickedPicture, "sfOnClickedImage");
  }
  fOffImage = sfOffImage;
  fOnImage = sfOnImage;
  fClickedImage = sfClickedImage;
  fOnClickedImage = sfOnClickedImage;
}

KDXDisclosureTriangleWidget::~KDXDisclosureTriangleWidget() = default;

// ---- KDXCSDisclosureWidget

KDXCSDisclosureWidget::KDXCSDisclosureWidget(const KDXRect& bounds, const KDXString& name, KDXWidgetHost* host)
    : KDXDisclosureTriangleWidget(bounds, name, host) {}

KDXCSDisclosureWidget::~KDXCSDisclosureWidget() = default;

void KDXCSDisclosureWidget::Draw() {
  if (!fDrawingEnabled || fOffImage == nullptr || !fVisible || fOwner == nullptr || fOwner->IsFrozen()) return;
  RGBColor dark, shadow, neutral;
  fOwner->QueryDarkColor(dark);
  fOwner->QueryShadowColor(shadow);
  fOwner->QueryNeutralColor(neutral);
  const RGBColor text = KDXContrastColor(neutral);
  FocusParent();
  KDXRect frame;
  fOffImage->QueryBounds(frame);
  // The closed image gives the size for each state, so opening the triangle does not change the
  // fitted width.
  const SInt32 w = frame.Width(), h = frame.Height();
  SInt32 width = 0;
  if (fShowName) {
    SetCustomFontCurrent();
    width = KDXTextWidth(fName);
  }
  switch (fJustification) {
    case 1:
    case -3: {
      // With bounds 10 to 110, a 12-pixel image and a 40-pixel name, centre is 60 and size 58,
      // giving 31 to 89. The centre of that is 60 again, so repeated draws do not creep.
      const SInt32 centre = (fBounds.left + fBounds.right) / 2, size = width + w + 6;
      fBounds.left = centre - size / 2;
      fBounds.right = fBounds.left + size;
      break;
    }
    case 0:
    case -2:
      // The left edge is the anchor here, the right edge in the next case; other justifications
      // keep the bounds as they are.
      fBounds.right = fBounds.left + width + w + 6;
      break;
    case -1:
      fBounds.left = fBounds.right - (width + w) - 6;
      break;
    default:
      break;
  }
  const KDXRect place = PlaceImage(w, h);
  KDXFastOffscreen* picture = CurrentImage();
  if (picture != nullptr) {
    picture->SetForeColor(fEnabled ? dark : shadow);
    // Dimmed, a disabled triangle covers what lies under it.
    const bool opaque = !fEnabled && fDim && picture->GetTransparent();
    // Only an image that was transparent is switched, so setting 1 afterwards restores exactly
    // what the other widgets sharing it expect.
    if (opaque) picture->SetTransparent(0);
    picture->FlushAt(place);
    if (opaque) picture->SetTransparent(1);
    picture->SetForeColor(dark);
  }
  if (fShowName) {
    RGBForeColor(&text);
    // The pen sits on the baseline: an image from 10 to 22 and a font height of 9 give (32 + 9) /
    // 2 = 20.
    MoveTo(SInt16(place.right + 2), SInt16((place.top + place.bottom + fCustomFont->GetHeight()) / 2));
    KDXDrawText(fName);
  }
  // QuickDraw tints later copies with the port's colours, so they go back to black on white.
  ForeColor(blackColor);
  BackColor(whiteColor);
  UnfocusParent();
}
