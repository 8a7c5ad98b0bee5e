#include "widgets/QVMeteringData.h"

// Every word, the VU weighting included: a record that no producer has
// written yet (a fader's own, before its first source) draws its VU mark
// from the weighting, so it must not be left as allocated.
QVMeteringData::QVMeteringData()
    : fPeakHold(0),
      fRMSHold(0),
      fPeak(0),
      fRMS(0),
      fVU(0),
      fHoldWord(0),
      fConsecutiveFullScale(0),
      fClipCount(0),
      fReserved1{0, 0},
      fReserved2(0),
      fVUWeighting(0),
      fReserved3{0, 0, 0, 0, 0, 0} {}

void QVMeteringData::ResetHolds() {
  fPeakHold = 0;
  fRMSHold = 0;
  fHoldWord = 0;
  fConsecutiveFullScale = 0;
  fClipCount = 0;
}
