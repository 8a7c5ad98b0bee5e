// The window tables of the analyser's two Fourier paths.
//
// The vector Fourier sinks share one record per precision: the window
// (N + 1 single-precision values), the split-complex work vectors and the
// FFT set-up for N. The window is one of five built-in shapes, scaled so
// that its first N values have a mean of 0.5 (with the real FFT's factor
// of two, a sine's peak shows its amplitude), or a caller's table used as
// it is. The radix-2 sink has a fixed sine-squared window of its own.
//
// Main thread only; the records take no lock. Running out of memory is a
// fatal assertion.
#pragma once

#include "platform/core/CoreTypes.h"
#include "platform/veclib/vDSP.h"

template <class T>
struct KDXFFTSetupOf;
template <>
struct KDXFFTSetupOf<float> {
  using type = FFTSetup;
};
template <>
struct KDXFFTSetupOf<double> {
  using type = FFTSetupD;
};

// A vector Fourier record; T is the precision of the FFT.
template <class T>
struct KDXZororidaData {
  SInt32 length = 0;          // N; 0 until the first set-up
  float* wieghts = nullptr;   // N + 1 values
  T* realp = nullptr;         // N / 2
  T* imagp = nullptr;         // N / 2
  typename KDXFFTSetupOf<T>::type setup = nullptr;
  SInt32 log2N = 0;
  float* windowed = nullptr;  // N: the double path's windowed block before widening
};

extern KDXZororidaData<float> cf_theData;
extern KDXZororidaData<double> cf_theDataD;
// The built-in window of each precision: 0 rectangular, 1 triangular,
// 2 Hann (at start, and after a caller's window), 3 Hamming, 4 Blackman.
extern SInt32 gWhichBuiltInWindow;
extern SInt32 gWhichBuiltInWindowD;

template <class T>
KDXZororidaData<T>& KDXZororidaRecord();
template <class T>
SInt32& KDXBuiltInWindowType();

// Fills and scales the record's table for its N and type.
template <class T>
void init_window();
// The record for n (a power of two): a new table of the current type, new
// work vectors and set-up. cf_destroyZororida empties it.
template <class T>
void cf_initZororida(int n);
template <class T>
void cf_destroyZororida();

// A new array of N + 1 floats; the caller owns it (or hands it to SetWindow).
template <class T>
float* KDXMakeReplacementWindowBuffer();
// A copy of all N + 1 values of the table.
template <class T>
float* KDXQueryWindowCopy();
// Adopts w (N + 1 values, unscaled) and frees the old table; the built-in
// type becomes 2, so that choosing 2 again keeps it.
template <class T>
void KDXSetWindow(float* w);
// Nothing when the type is the current one or outside 0 to 4; otherwise
// the type is stored and the table rebuilt.
template <class T>
void KDXSetBuiltInWindowType(long type);

// The radix-2 sink's record: the sine-squared window w[1..N], the
// windowed work vector [1..N] and the sum of the squared weights.
struct KDXRadix2Data {
  SInt32 length = 0;
  float* wieghts = nullptr;   // N + 1, index 0 unused
  float* windowed = nullptr;  // N + 1, index 0 unused
  float sumOfSquares = 0.0f;
};
extern KDXRadix2Data theData;
void initZororida(int n);
