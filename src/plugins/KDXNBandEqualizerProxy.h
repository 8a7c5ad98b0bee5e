// The base of the built-in equalisers' proxies: N bands and a master gain,
// bypass and enable flags. It designs a band when asked and keeps the
// parameters; it sends nothing, and Equalize processes nothing. The
// plug-ins' proxies derive from it, copy the coefficients themselves and
// send them. Main thread.
#pragma once

#include "plugins/KDXFilterBand.h"

class KDXNBandEqualizerProxy {
 public:
  // n bands, each a disabled peaking band at 0 Hz with na 1, nb 1, b0 1
  // and a1 0; bypass 0, enable 1, master gain 1.0. A negative n gives none.
  explicit KDXNBandEqualizerProxy(long n);
  virtual ~KDXNBandEqualizerProxy();
  KDXNBandEqualizerProxy(const KDXNBandEqualizerProxy&) = delete;
  KDXNBandEqualizerProxy& operator=(const KDXNBandEqualizerProxy&) = delete;

  // Store the value; nothing else here.
  virtual void SetMasterGain(double gain);
  virtual void SetBypass(int on);
  virtual void SetEnable(int on);
  // For 0 <= n < N: designs the caller's band in place first when design is
  // not 0 (its rate and coefficients change), then copies its parameters
  // (type, frequency, gain, bandwidth, enable) into band n. The
  // coefficients stay behind. Nothing for any other n.
  virtual void SetNthBandFilterParameters(long n, KDXFilterBand& band, int design);
  // Band n; null outside 0 to N - 1.
  virtual KDXFilterBand* QueryNthFilterParameters(long n);
  virtual long QueryNumberOfBands();
  // Nothing in the base.
  virtual void Equalize(double* input, double* output);

  double QueryMasterGain() const { return fMasterGain; }
  int QueryBypass() const { return fBypass; }
  int QueryEnable() const { return fEnable; }

 protected:
  long fBandCount;
  int fBypass = 0;
  int fEnable = 1;
  double fMasterGain = 1.0;
  KDXFilterBand* fBands;  // owned, fBandCount records
};
