// Buffers that hold a picture resource drawn once at their construction:
// their bounds are the picture's frame. The alpha variant draws a second
// picture, at the first one's frame, into its mask; it is what a QuickDraw
// switch image set holds of each look. Main thread only.
#pragma once

#include "framework/KDXFastOffscreen.h"
#include "framework/KDXResource.h"

class KDXBackingPixmap : public KDXFastOffscreen {
 public:
  explicit KDXBackingPixmap(const KDXPictureResource& picture);
  ~KDXBackingPixmap() override;

  void DrawContent() override;

 protected:
  KDXPictureResource fPicture;
};

// What a QuickDraw switch image set asks of each of its four looks.
class KDXSwitchImageBuffer {
 public:
  virtual ~KDXSwitchImageBuffer() = default;
  virtual void TargetCurrentPort() = 0;
  virtual void FlushAt(const KDXRect& dst) = 0;
  virtual void QueryBounds(KDXRect& bounds) const = 0;
};

class KDXAlphaBackingPixmap : public KDXAlphaFastOffscreen, public KDXSwitchImageBuffer {
 public:
  KDXAlphaBackingPixmap(const KDXPictureResource& picture, const KDXPictureResource& maskPicture);
  ~KDXAlphaBackingPixmap() override;

  void DrawContent() override;
  // The buffer's own operations serve the image set.
  void TargetCurrentPort() override { KDXAlphaFastOffscreen::TargetCurrentPort(); }
  using KDXAlphaFastOffscreen::FlushAt;
  void FlushAt(const KDXRect& dst) override { KDXAlphaFastOffscreen::FlushAt(dst); }
  void QueryBounds(KDXRect& bounds) const override { KDXAlphaFastOffscreen::QueryBounds(bounds); }

 protected:
  KDXPictureResource fPicture;
  KDXPictureResource fMaskPicture;
};
