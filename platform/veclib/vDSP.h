// The vector FFT and vector arithmetic the analyser's Fourier sinks call,
// on FFTW. Real forward transforms of N = 2^log2n points (log2n 1 to 20)
// on split-complex vectors, in the packed layout: realp[0] twice the DC
// term, imagp[0] twice the Nyquist term, then realp[k], imagp[k] twice
// bin k for k = 1 to N/2 - 1 (twice numpy.fft.rfft). The input is the
// real signal split by ctoz: x[2j] in realp[j], x[2j + 1] in imagp[j].
//
// One plan per size and precision, made (FFTW_ESTIMATE, on buffers of its
// own) the first time a set-up or a transform needs that size and kept
// for the process; destroying a set-up drops only the handle. Set-ups and
// transforms on the main thread (the planner is not thread-safe); the
// arithmetic routines on any thread. Inverse transforms are not offered:
// fft_zrip with another direction leaves the data as it is.
#pragma once

#include <cstddef>

typedef unsigned long vDSP_Length;
typedef long vDSP_Stride;

typedef int FFTDirection;
enum : FFTDirection { kFFTDirection_Forward = 1, kFFTDirection_Inverse = -1 };
typedef int FFTRadix;
enum : FFTRadix { kFFTRadix2 = 0 };

struct DSPComplex {
  float real;
  float imag;
};
struct DSPDoubleComplex {
  double real;
  double imag;
};
struct DSPSplitComplex {
  float* realp;
  float* imagp;
};
struct DSPDoubleSplitComplex {
  double* realp;
  double* imagp;
};

struct OpaqueFFTSetup;
typedef OpaqueFFTSetup* FFTSetup;
struct OpaqueFFTSetupD;
typedef OpaqueFFTSetupD* FFTSetupD;

// None for a radix other than 2 or log2n outside 1 to 20.
FFTSetup create_fftsetup(vDSP_Length log2n, FFTRadix radix);
FFTSetupD create_fftsetupD(vDSP_Length log2n, FFTRadix radix);
void destroy_fftsetup(FFTSetup setup);
void destroy_fftsetupD(FFTSetupD setup);

// In place; log2n at most the set-up's. `stride` steps through realp and imagp.
void fft_zrip(FFTSetup setup, DSPSplitComplex* ioData, vDSP_Stride stride, vDSP_Length log2n, FFTDirection direction);
void fft_zripD(FFTSetupD setup, DSPDoubleSplitComplex* ioData, vDSP_Stride stride, vDSP_Length log2n,
               FFTDirection direction);

// Interleaved to split and back, N complex values; IC counts the values of
// C (2: one complex after the other), IZ the elements of the split arrays.
void ctoz(const DSPComplex* C, vDSP_Stride IC, const DSPSplitComplex* Z, vDSP_Stride IZ, vDSP_Length N);
void ctozD(const DSPDoubleComplex* C, vDSP_Stride IC, const DSPDoubleSplitComplex* Z, vDSP_Stride IZ, vDSP_Length N);
void ztoc(const DSPSplitComplex* Z, vDSP_Stride IZ, DSPComplex* C, vDSP_Stride IC, vDSP_Length N);
void ztocD(const DSPDoubleSplitComplex* Z, vDSP_Stride IZ, DSPDoubleComplex* C, vDSP_Stride IC, vDSP_Length N);

// C[n IC] = A[n IA] × B[n IB]; vsmul multiplies by the scalar *B.
void vmul(const float* A, vDSP_Stride IA, const float* B, vDSP_Stride IB, float* C, vDSP_Stride IC, vDSP_Length N);
void vsmul(const float* A, vDSP_Stride IA, const float* B, float* C, vDSP_Stride IC, vDSP_Length N);
