// The zoom-in and zoom-out buttons: tracked buttons with the magnifier
// pictures ('PICT' 180 and 181 for plus, 182 and 183 for minus; the
// second of each pair while pressed), loaded by the first button of each
// class and shared for the process. While held inside, a button calls its
// callback on every pass of its tracking loop, about once a tick, and
// stops while the mouse is outside without ending the tracking. They show
// no name. Main thread only.
#pragma once

#include "widgets/KDXTrackedButtonWidget.h"

class KDXBackingPixmap;
class KDXPictureResource;

typedef void (*KDXMagnifyHelper)(void* reference);

// What both buttons are: the repeat callback while held.
class KDXMagnifyWidget : public KDXTrackedButtonWidget {
 public:
  using KDXTrackedButtonWidget::KDXTrackedButtonWidget;
  // The repeat callback (the state callback keeps its own SetHelper).
  using KDXTrackedButtonWidget::SetHelper;
  void SetHelper(KDXMagnifyHelper helper, void* reference) {
    fRepeatHelper = helper;
    fRepeatReference = reference;
  }
  // The callback with its reference, when there is one.
  void DoWhileDown() override;
  void Read(FILE*) override {}
  void Write(FILE*) override {}

  KDXMagnifyHelper fRepeatHelper = nullptr;
  void* fRepeatReference = nullptr;
};

class KDXMagnifyPlusWidget : public KDXMagnifyWidget {
 public:
  // A picture or image that cannot be made is a fatal assertion.
  KDXMagnifyPlusWidget(const KDXRect& bounds, const KDXString& name, KDXWidgetHost* host);

  static KDXPictureResource *sfPicture, *sfClickedPicture;
  static KDXBackingPixmap *sfImage, *sfClickedImage;
};

class KDXMagnifyMinusWidget : public KDXMagnifyWidget {
 public:
  KDXMagnifyMinusWidget(const KDXRect& bounds, const KDXString& name, KDXWidgetHost* host);

  static KDXPictureResource *sfPicture, *sfClickedPicture;
  static KDXBackingPixmap *sfImage, *sfClickedImage;
};

// The widget creators of the 'zinh', 'zoth', 'zinv' and 'zotv' rows: a new
// magnifier; the parameters are not used.
KDXWidget* KDXMagnifyPlusWidgetCreator(const KDXRect& bounds, const KDXString& label, KDXWidgetHost* host,
                                       void* parameters);
KDXWidget* KDXMagnifyMinusWidgetCreator(const KDXRect& bounds, const KDXString& label, KDXWidgetHost* host,
                                        void* parameters);
