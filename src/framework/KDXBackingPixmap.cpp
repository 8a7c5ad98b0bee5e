/*
 * Fills offscreen buffers with picture resources, each sized by its first picture's bounds.
 */
#include "framework/KDXBackingPixmap.h"

namespace {

KDXRect FrameOf(const KDXPictureResource& picture) {
  KDXPictureResource p(picture);
  KDXRect r;
  p.QueryBounds(r);
  return r;
}

}  // namespace

KDXBackingPixmap::KDXBackingPixmap(const KDXPictureResource& picture)
    : KDXFastOffscreen(FrameOf(picture), FrameOf(picture), 0), fPicture(picture) {
  // Drawing waits for this body because a virtual call during base construction could not reach
  // this class's DrawContent, and fPicture would not exist yet.
  Draw();
}

KDXBackingPixmap::~KDXBackingPixmap() = default;

void KDXBackingPixmap::DrawContent() {
  KDXFastOffscreen::DrawContent();
  fPicture.Draw(fBounds);
}

KDXAlphaBackingPixmap::KDXAlphaBackingPixmap(const KDXPictureResource& picture, const KDXPictureResource& maskPicture)
    : KDXAlphaFastOffscreen(FrameOf(picture), FrameOf(picture), 0), fPicture(picture), fMaskPicture(maskPicture) {
  Draw();
}

KDXAlphaBackingPixmap::~KDXAlphaBackingPixmap() = default;

void KDXAlphaBackingPixmap::DrawContent() {
  KDXFastOffscreen::DrawContent();
  KDXRect frame;
  fPicture.QueryBounds(frame);
  fPicture.Draw(frame);
  // Drawing goes to the mask until UnfocusMask, and the erase clears it before the mask picture
  // lands.
  FocusMask();
  const Rect erase = Rect(frame);
  EraseRect(&erase);
  fMaskPicture.Draw(frame);
  UnfocusMask();
}
