// Twelve consecutive pictures (the digits 0 to 9, a minus sign and a
// decimal point) kept drawn in backing pixmaps, for the displays that
// show numbers. Start-up makes a small and a large server. Main thread only.
#pragma once

#include "framework/KDXBackingPixmap.h"

class KDXDigitServer {
 public:
  static constexpr int kDigitCount = 12;
  enum : int { kMinusDigit = 10, kPointDigit = 11 };

  // Pictures firstId ... firstId + 11.
  explicit KDXDigitServer(ResID firstId);
  ~KDXDigitServer();
  KDXDigitServer(const KDXDigitServer&) = delete;
  KDXDigitServer& operator=(const KDXDigitServer&) = delete;

  // The pixmap of picture firstId + n; null out of range.
  KDXBackingPixmap* QueryDigit(int n) const;
  KDXPictureResource* QueryPicture(int n);

 private:
  KDXPictureResource* fPictures[kDigitCount];
  KDXBackingPixmap* fPixmaps[kDigitCount];
};

extern KDXDigitServer* gLargeDigitServer;  // pictures 152 ... 163
extern KDXDigitServer* gSmallDigitServer;  // pictures 140 ... 151

constexpr ResID kSmallDigitPictures = 140;
constexpr ResID kLargeDigitPictures = 152;

// Makes the two global servers (once).
void InitDigitServer();
