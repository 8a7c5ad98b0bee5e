/*
 * Builds the shared diagram images the first time a button is constructed and points every
 * button's image slots at them. The static sfImage pointer doubles as the already-loaded flag, so
 * later constructions skip straight to the assignments at the end. Pictures are loaded before the
 * pixmaps that are composed from them.
 */
#include "console/KDXTRV2DiagramButton.h"

#include <new>

#include "framework/KDXBackingPixmap.h"
#include "framework/KDXDebug.h"
#include "framework/KDXResource.h"

namespace {
constexpr ResID kDiagramPicture = 4298, kDiagramMask = 4299;
}

KDXPictureResource *KDXTRV2DiagramButton::sfPicture = nullptr, *KDXTRV2DiagramButton::sfPictureMask = nullptr,
                   *KDXTRV2DiagramButton::sfClickedPictureMask = nullptr;
KDXAlphaBackingPixmap *KDXTRV2DiagramButton::sfImage = nullptr, *KDXTRV2DiagramButton::sfClickedImage = nullptr;

KDXTRV2DiagramButton::KDXTRV2DiagramButton(const KDXRect& bounds, const KDXString& name, KDXWidgetHost* host)
    : KDXTrackedButtonWidget(bounds, name, host) {
  if (sfImage == nullptr) {
    // Loaded first, checked after: a check that is off must not skip the load.
    sfPicture = new KDXPictureResource(kDiagramPicture, 0);
    sfPictureMask = new KDXPictureResource(kDiagramMask, 0);
    // The same mask resource is opened a second time, so that each pixmap is built from its own
    // mask object.
    sfClickedPictureMask = new KDXPictureResource(kDiagramMask, 0);
    const bool picture = sfPicture->DoLoad(), mask = sfPictureMask->DoLoad(),
               clickedMask = sfClickedPictureMask->DoLoad();
    KDXAssertText(picture, "sfPicture", "The TRV-2 diagram");
    KDXAssertText(mask, "sfPictureMask", "The TRV-2 diagram");
    KDXAssertText(clickedMask, "sfClickedPictureMask", "The TRV-2 diagram");
    sfImage = new (std::nothrow) KDXAlphaBackingPixmap(*sfPicture, *sfPictureMask);
    KDXAssertText(sfImage != nullptr, "sfImage", "The TRV-2 diagram");
    sfClickedImage = new (std::nothrow) KDXAlphaBackingPixmap(*sfPicture, *sfClickedPictureMask);
    KDXAssertText(sfClickedImage != nullptr, "sfClickedImage", "The TRV-2 diagram");
  }
  // The on and off states share one image, so the button's value never shows; only pressing it
  // switches to the other pixmap.
  fOffImage = fOnImage = sfImage;
  fClickedImage = fOnClickedImage = sfClickedImage;
}
