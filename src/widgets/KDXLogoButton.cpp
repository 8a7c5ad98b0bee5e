/*
 * Builds the three logo buttons from one template. Each constructor hands its resource IDs to
 * SetUp, which loads the pictures into the class's own statics on the first construction and then
 * points the button's four image slots at them. The classes share this code but no images, because
 * the statics belong to the type given as template argument. Nothing here frees an image, so the
 * slots do not depend on which button goes first.
 */
#include "widgets/KDXLogoButton.h"

#include <new>

#include "framework/KDXBackingPixmap.h"
#include "framework/KDXDebug.h"

#define LOGO_STATICS(Class)                                                                             \
  KDXPictureResource *Class::sfPicture, *Class::sfPictureMask, *Class::sfClickedPicture,               \
      *Class::sfClickedPictureMask;                                                                     \
  KDXAlphaBackingPixmap *Class::sfImage, *Class::sfClickedImage;

// Static storage starts as null, which SetUp reads as "not loaded yet".
LOGO_STATICS(KDXLogoButton)
LOGO_STATICS(KDXQVZLogoButton)
LOGO_STATICS(KDXVXOLogoButton)

namespace {

KDXPictureResource* LoadPicture(ResID id, const char* name) {
  auto* picture = new (std::nothrow) KDXPictureResource(id, 1);
  // The load itself happens inside this argument, and the && keeps it from running on a null
  // picture.
  KDXAssertText(picture != nullptr && picture->DoLoad(), name, "");
  return picture;
}

KDXAlphaBackingPixmap* MakeImage(KDXPictureResource* picture, KDXPictureResource* mask, const char* name) {
  auto* image = new (std::nothrow) KDXAlphaBackingPixmap(*picture, *mask);
  KDXAssertText(image != nullptr, name, "");
  return image;
}

// The class statics made once, then the four image slots filled and the
// name hidden.
template <class Button>
void SetUp(Button* b, ResID picture, ResID mask, ResID clicked, ResID clickedMask) {
  // sfImage stands for the whole set: it is assigned last, so once it is non-null the other five
  // statics have been filled.
  if (Button::sfImage == nullptr) {
    Button::sfPicture = LoadPicture(picture, "sfPicture");
    Button::sfPictureMask = LoadPicture(mask, "sfPictureMask");
    Button::sfClickedPictureMask = LoadPicture(clickedMask, "sfClickedPictureMask");
    Button::sfClickedPicture = LoadPicture(clicked, "sfClickedPicture");
    Button::sfClickedImage = MakeImage(Button::sfClickedPicture, Button::sfClickedPictureMask, "sfClickedImage");
    Button::sfImage = MakeImage(Button::sfPicture, Button::sfPictureMask, "sfImage");
  }
  b->fOffImage = b->fOnImage = Button::sfImage;
  b->fClickedImage = b->fOnClickedImage = Button::sfClickedImage;
  b->fShowName = 0;
}

}  // namespace

KDXLogoButton::KDXLogoButton(const KDXRect& bounds, const KDXString& name, KDXWidgetHost* host)
    : KDXTrackedButtonWidget(bounds, name, host) {
  // Giving the same IDs twice still makes separate picture and image objects for the pressed
  // state.
  SetUp(this, 4286, 4287, 4286, 4287);
}

KDXQVZLogoButton::KDXQVZLogoButton(const KDXRect& bounds, const KDXString& name, KDXWidgetHost* host)
    : KDXTrackedButtonWidget(bounds, name, host) {
  SetUp(this, 4290, 4291, 4290, 4291);
}

KDXVXOLogoButton::KDXVXOLogoButton(const KDXRect& bounds, const KDXString& name, KDXWidgetHost* host)
    : KDXTrackedButtonWidget(bounds, name, host) {
  // Mask 4501 serves both states, so 4500 and 4502 must fit the same outline.
  SetUp(this, 4500, 4501, 4502, 4501);
}

KDXWidget* KDXVXOLogoButtonCreator(const KDXRect& bounds, const KDXString& label, KDXWidgetHost* host, void*) {
  auto* w = new (std::nothrow) KDXVXOLogoButton(bounds, label, host);
  KDXAssertText(w != nullptr, "w != NULL", "");
  return w;
}
