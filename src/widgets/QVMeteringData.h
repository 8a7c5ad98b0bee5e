// QVMeteringData: one meter channel's levels and counts as a level source
// hands them to a meter drawer (QVMeter): eighteen 32-bit words, levels as
// f32 power ratios of digital full scale (1.0 is 0 dBFS, 0 is silence).
// The record belongs to whoever made it; a meter only reads it, except that
// its automatic hold reset clears the holds and counts in place. Copied as
// one block. Main thread only.
#pragma once

#include "platform/core/CoreTypes.h"

struct QVMeteringData {
  // Every word zeroed.
  QVMeteringData();
  ~QVMeteringData() = default;
  // Peak hold, RMS hold, hold word and both counts to 0; the levels stay.
  void ResetHolds();

  float fPeakHold;              // the source's held peak
  float fRMSHold;               // the source's held RMS
  float fPeak;                  // drives the peak bar and the over lamp
  float fRMS;                   // drives the RMS bar
  float fVU;                    // the VU mark (a threshold meter's threshold)
  UInt32 fHoldWord;             // cleared with the holds, read by nothing
  SInt32 fConsecutiveFullScale; // the "cfs" figure
  SInt32 fClipCount;            // the "cnt" figure; non-zero paints the headroom red
  UInt32 fReserved1[2];
  UInt32 fReserved2;
  float fVUWeighting;           // the VU level used is VU x (1 - weighting)
  UInt32 fReserved3[6];
};
static_assert(sizeof(QVMeteringData) == 18 * 4, "eighteen 32-bit words");
