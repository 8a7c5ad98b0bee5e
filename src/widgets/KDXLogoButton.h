// The logo buttons: tracked buttons configured entirely by their
// constructors, showing a logo picture with its mask. The pictures are
// loaded by the first button of each class into class-wide images kept
// for the process and shared by every button of the class. The off and on
// slots hold the plain image, the pressed slots the clicked one, so the
// state does not change the look and only the console logo changes while
// pressed. They show no name. Main thread only.
//   KDXLogoButton      'PICT' 4286 with mask 4287 (the plug-in UIs' logo)
//   KDXQVZLogoButton   'PICT' 4290 with mask 4291 (their initials logo)
//   KDXVXOLogoButton   'PICT' 4500 with mask 4501, pressed 4502 (the console's)
#pragma once

#include "widgets/KDXTrackedButtonWidget.h"

class KDXAlphaBackingPixmap;
class KDXPictureResource;

class KDXLogoButton : public KDXTrackedButtonWidget {
 public:
  // A picture or image that cannot be made is a fatal assertion.
  KDXLogoButton(const KDXRect& bounds, const KDXString& name, KDXWidgetHost* host);
  void Read(FILE*) override {}
  void Write(FILE*) override {}

  static KDXPictureResource *sfPicture, *sfPictureMask, *sfClickedPicture, *sfClickedPictureMask;
  static KDXAlphaBackingPixmap *sfImage, *sfClickedImage;
};

class KDXQVZLogoButton : public KDXTrackedButtonWidget {
 public:
  KDXQVZLogoButton(const KDXRect& bounds, const KDXString& name, KDXWidgetHost* host);
  void Read(FILE*) override {}
  void Write(FILE*) override {}

  static KDXPictureResource *sfPicture, *sfPictureMask, *sfClickedPicture, *sfClickedPictureMask;
  static KDXAlphaBackingPixmap *sfImage, *sfClickedImage;
};

class KDXVXOLogoButton : public KDXTrackedButtonWidget {
 public:
  KDXVXOLogoButton(const KDXRect& bounds, const KDXString& name, KDXWidgetHost* host);
  void Read(FILE*) override {}
  void Write(FILE*) override {}

  static KDXPictureResource *sfPicture, *sfPictureMask, *sfClickedPicture, *sfClickedPictureMask;
  static KDXAlphaBackingPixmap *sfImage, *sfClickedImage;
};

// The widget creator of the descriptor tables' 'logo' rows: a new console
// logo; the parameters are not used.
KDXWidget* KDXVXOLogoButtonCreator(const KDXRect& bounds, const KDXString& label, KDXWidgetHost* host,
                                   void* parameters);
