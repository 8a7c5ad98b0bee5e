// Buffers that hold a picture resource drawn once at their construction:
// their bounds are the picture's frame. The alpha variant draws a second
// picture, at the first one's frame, into its mask. Main thread only.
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

class KDXAlphaBackingPixmap : public KDXAlphaFastOffscreen {
 public:
  KDXAlphaBackingPixmap(const KDXPictureResource& picture, const KDXPictureResource& maskPicture);
  ~KDXAlphaBackingPixmap() override;

  void DrawContent() override;

 protected:
  KDXPictureResource fPicture;
  KDXPictureResource fMaskPicture;
};
