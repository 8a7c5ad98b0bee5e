// The disclosure triangles: KDXDisclosureTriangleWidget is a toggle button
// with the four triangle images (closed, closed pressed, open, open
// pressed: pictures 188, 189, 190 and 191, built once for the process and
// drawn transparent); KDXCSDisclosureWidget shows the triangle followed by
// its name in a colour that contrasts with the host's neutral colour and
// sizes itself to fit both. Clicks flip the state as a toggle's do. Main
// thread only.
#pragma once

#include "framework/KDXBackingPixmap.h"
#include "framework/KDXResource.h"
#include "widgets/KDXTrackedButtonWidget.h"

class KDXDisclosureTriangleWidget : public KDXTrackedToggleButtonWidget {
 public:
  KDXDisclosureTriangleWidget(const KDXRect& bounds, const KDXString& name, KDXWidgetHost* host);
  ~KDXDisclosureTriangleWidget() override;
  void Read(FILE*) override {}
  void Write(FILE*) override {}

  static KDXPictureResource *sfOffPicture, *sfOnPicture, *sfClickedPicture, *sfOnClickedPicture;
  static KDXBackingPixmap *sfOffImage, *sfOnImage, *sfClickedImage, *sfOnClickedImage;
};

class KDXCSDisclosureWidget : public KDXDisclosureTriangleWidget {
 public:
  KDXCSDisclosureWidget(const KDXRect& bounds, const KDXString& name, KDXWidgetHost* host);
  ~KDXCSDisclosureWidget() override;
  // The bounds fitted to the triangle, 6 pixels and the name by the
  // justification; the triangle at the bounds' left, the name after it.
  void Draw() override;
};
