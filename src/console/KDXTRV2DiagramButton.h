// KDXTRV2DiagramButton: the button that shows the TRV-2's block diagram
// on the I/O pane (hidden for the other box classes). It tracks as the
// tracked button it is; its images, the diagram 'PICT' 4298 over the mask
// 4299 for the normal and the clicked look alike, are made on the first
// construction and shared by every diagram button until the program ends.
// Main thread only.
#pragma once

#include "widgets/KDXTrackedButtonWidget.h"

class KDXAlphaBackingPixmap;
class KDXPictureResource;

class KDXTRV2DiagramButton : public KDXTrackedButtonWidget {
 public:
  KDXTRV2DiagramButton(const KDXRect& bounds, const KDXString& name, KDXWidgetHost* host);
  ~KDXTRV2DiagramButton() override = default;

  static KDXPictureResource *sfPicture, *sfPictureMask, *sfClickedPictureMask;
  static KDXAlphaBackingPixmap *sfImage, *sfClickedImage;
};
