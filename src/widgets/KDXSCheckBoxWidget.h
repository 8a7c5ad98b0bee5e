// KDXSCheckBoxWidget: a toggle button drawn as the platform's small check
// box. Its four images are the 'PICT' resources 238 to 241, loaded by the
// first check box and kept for the process; only their size is used, for
// the four image hooks draw the theme check box (off, on, pressed off,
// pressed on) instead. Main thread only.
#pragma once

#include "widgets/KDXTrackedButtonWidget.h"

class KDXBackingPixmap;
class KDXPictureResource;

class KDXSCheckBoxWidget : public KDXTrackedToggleButtonWidget {
 public:
  // The class pictures and images are made on first use; a picture that
  // does not load is a fatal assertion.
  KDXSCheckBoxWidget(const KDXRect& bounds, const KDXString& name, KDXWidgetHost* host);

  // Stores the bounds and, where drawing is possible, erases the old ones
  // and draws; answers the old bounds.
  KDXRect SetWidgetBounds(const KDXRect& bounds) override;
  void Read(FILE*) override {}
  void Write(FILE*) override {}
  // Each draws the theme check box in its state and answers true.
  bool DrawOnClickedImage(const KDXRect& r) override;
  bool DrawClickedImage(const KDXRect& r) override;
  bool DrawOnImage(const KDXRect& r) override;
  bool DrawOffImage(const KDXRect& r) override;

  static KDXPictureResource *sfOffPicture, *sfOnPicture, *sfClickedPicture, *sfOnClickedPicture;
  static KDXBackingPixmap *sfOffImage, *sfOnImage, *sfClickedImage, *sfOnClickedImage;

 private:
  // The check box erased over its background (three pixels wider), drawn
  // and that background flushed.
  void DrawBox(const KDXRect& r, UInt32 state, bool on);
};
