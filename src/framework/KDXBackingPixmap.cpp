#include "framework/KDXBackingPixmap.h"

namespace {

KDXRect FrameOf(const KDXPictureResource& picture) {
  KDXPictureResource p(picture);
  Rect r{0, 0, 0, 0};
  p.QueryBounds(r);
  return KDXRect(r);
}

}  // namespace

KDXBackingPixmap::KDXBackingPixmap(const KDXPictureResource& picture)
    : KDXFastOffscreen(FrameOf(picture), FrameOf(picture), 0), fPicture(picture) {
  Draw();
}

KDXBackingPixmap::~KDXBackingPixmap() = default;

void KDXBackingPixmap::DrawContent() {
  KDXFastOffscreen::DrawContent();
  fPicture.Draw(Rect(fBounds));
}

KDXAlphaBackingPixmap::KDXAlphaBackingPixmap(const KDXPictureResource& picture, const KDXPictureResource& maskPicture)
    : KDXAlphaFastOffscreen(FrameOf(picture), FrameOf(picture), 0), fPicture(picture), fMaskPicture(maskPicture) {
  Draw();
}

KDXAlphaBackingPixmap::~KDXAlphaBackingPixmap() = default;

void KDXAlphaBackingPixmap::DrawContent() {
  KDXFastOffscreen::DrawContent();
  Rect frame{0, 0, 0, 0};
  fPicture.QueryBounds(frame);
  fPicture.Draw(frame);
  FocusMask();
  EraseRect(&frame);
  fMaskPicture.Draw(frame);
  UnfocusMask();
}
