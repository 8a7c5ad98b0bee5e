/*
 * Builds a pixmap from each picture of a consecutive run at construction and hands both out by
 * index, answering null outside 0 to 11.
 */
#include "framework/KDXDigitServer.h"

KDXDigitServer* gLargeDigitServer = nullptr;
KDXDigitServer* gSmallDigitServer = nullptr;

KDXDigitServer::KDXDigitServer(ResID firstId) {
  for (int i = 0; i < kDigitCount; ++i) {
    fPictures[i] = new KDXPictureResource(ResID(firstId + i));
    // The pixmap is built from the picture, so the picture is made first here and deleted last in
    // the destructor.
    fPixmaps[i] = new KDXBackingPixmap(*fPictures[i]);
  }
}

KDXDigitServer::~KDXDigitServer() {
  for (int i = 0; i < kDigitCount; ++i) {
    delete fPixmaps[i];
    delete fPictures[i];
  }
}

KDXBackingPixmap* KDXDigitServer::QueryDigit(int n) const { return n >= 0 && n < kDigitCount ? fPixmaps[n] : nullptr; }

KDXPictureResource* KDXDigitServer::QueryPicture(int n) { return n >= 0 && n < kDigitCount ? fPictures[n] : nullptr; }

void InitDigitServer() {
  if (gLargeDigitServer == nullptr) gLargeDigitServer = new KDXDigitServer(kLargeDigitPictures);
  if (gSmallDigitServer == nullptr) gSmallDigitServer = new KDXDigitServer(kSmallDigitPictures);
}
