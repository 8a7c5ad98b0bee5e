/*
 * Gives the two zoom buttons their pictures and their repeat callback. Both constructors go
 * through the SetUp template, which fills the class's statics on first use and then the button's
 * image slots, and both creators go through the Create template. While a button is held,
 * DoWhileDown forwards to the helper stored by SetHelper.
 */
#include "widgets/KDXMagnifyWidgets.h"

#include <new>

#include "framework/KDXBackingPixmap.h"
#include "framework/KDXDebug.h"

KDXPictureResource *KDXMagnifyPlusWidget::sfPicture, *KDXMagnifyPlusWidget::sfClickedPicture;
KDXBackingPixmap *KDXMagnifyPlusWidget::sfImage, *KDXMagnifyPlusWidget::sfClickedImage;
KDXPictureResource *KDXMagnifyMinusWidget::sfPicture, *KDXMagnifyMinusWidget::sfClickedPicture;
KDXBackingPixmap *KDXMagnifyMinusWidget::sfImage, *KDXMagnifyMinusWidget::sfClickedImage;

namespace {

KDXPictureResource* LoadPicture(ResID id, const char* name) {
  auto* picture = new (std::nothrow) KDXPictureResource(id, 1);
  // The && keeps DoLoad from running when the allocation failed; the name only labels the
  // assertion.
  KDXAssertText(picture != nullptr && picture->DoLoad(), name, "");
  return picture;
}

KDXBackingPixmap* MakeImage(KDXPictureResource* picture, const char* name) {
  auto* image = new (std::nothrow) KDXBackingPixmap(*picture);
  KDXAssertText(image != nullptr, name, "");
  return image;
}

template <class Button>
void SetUp(Button* b, ResID picture, ResID clicked) {
  // Tested through sfImage alone, which is why that one is assigned last, after the three others.
  if (Button::sfImage == nullptr) {
    Button::sfPicture = LoadPicture(picture, "sfPicture");
    Button::sfClickedPicture = LoadPicture(clicked, "sfClickedPicture");
    Button::sfClickedImage = MakeImage(Button::sfClickedPicture, "sfClickedImage");
    Button::sfImage = MakeImage(Button::sfPicture, "sfImage");
  }
  // Off and on share one image, so only pressing changes the look.
  b->fOffImage = b->fOnImage = Button::sfImage;
  b->fClickedImage = b->fOnClickedImage = Button::sfClickedImage;
  b->fShowName = 0;
}

// Button needs a constructor taking bounds, label and host; the result is handed out as the base
// type.
template <class Button>
KDXWidget* Create(const KDXRect& bounds, const KDXString& label, KDXWidgetHost* host) {
  auto* w = new (std::nothrow) Button(bounds, label, host);
  KDXAssertText(w != nullptr, "w != NULL", "");
  return w;
}

}  // namespace

void KDXMagnifyWidget::DoWhileDown() {
  // The helper is optional: until SetHelper is called, holding the button tracks without any
  // effect.
  if (fRepeatHelper != nullptr) fRepeatHelper(fRepeatReference);
}

KDXMagnifyPlusWidget::KDXMagnifyPlusWidget(const KDXRect& bounds, const KDXString& name, KDXWidgetHost* host)
    : KDXMagnifyWidget(bounds, name, host) {
  SetUp(this, 180, 181);
}

KDXMagnifyMinusWidget::KDXMagnifyMinusWidget(const KDXRect& bounds, const KDXString& name, KDXWidgetHost* host)
    : KDXMagnifyWidget(bounds, name, host) {
  SetUp(this, 182, 183);
}

KDXWidget* KDXMagnifyPlusWidgetCreator(const KDXRect& bounds, const KDXString& label, KDXWidgetHost* host, void*) {
  return Create<KDXMagnifyPlusWidget>(bounds, label, host);
}

KDXWidget* KDXMagnifyMinusWidgetCreator(const KDXRect& bounds, const KDXString& label, KDXWidgetHost* host, void*) {
  return Create<KDXMagnifyMinusWidget>(bounds, label, host);
}
