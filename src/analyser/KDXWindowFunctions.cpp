/*
 * Builds, swaps and frees the window tables and FFT work storage, one record per precision, with a
 * separate one for the radix-2 path. cf_initZororida empties the record, stores N, allocates the
 * table, has init_window fill it, and then makes the set-up and work vectors; that order matters
 * because init_window returns early without a length and a table. KDXSetBuiltInWindowType refills
 * the same table in place, while KDXSetWindow replaces the pointer. The templates reach their
 * record through KDXZororidaRecord, so one body serves both precisions.
 */
#include "analyser/KDXWindowFunctions.h"

#include <cmath>
#include <new>
#include <type_traits>

#include "framework/KDXDebug.h"

KDXZororidaData<float> cf_theData;
KDXZororidaData<double> cf_theDataD;
SInt32 gWhichBuiltInWindow = 2;
SInt32 gWhichBuiltInWindowD = 2;
KDXRadix2Data theData;

namespace {

template <class T>
struct Vector {
  static typename KDXFFTSetupOf<T>::type Create(vDSP_Length log2n);
  static void Destroy(typename KDXFFTSetupOf<T>::type setup);
};
template <>
FFTSetup Vector<float>::Create(vDSP_Length log2n) {
  return create_fftsetup(log2n, kFFTRadix2);
}
template <>
void Vector<float>::Destroy(FFTSetup setup) {
  destroy_fftsetup(setup);
}
template <>
FFTSetupD Vector<double>::Create(vDSP_Length log2n) {
  return create_fftsetupD(log2n, kFFTRadix2);
}
template <>
void Vector<double>::Destroy(FFTSetupD setup) {
  destroy_fftsetupD(setup);
}

// One built-in window value; x is the phase 2π p i.
template <class R>
R BuiltIn(SInt32 type, R x, R ip) {
  // ip runs from 0 to 1. Since cos(x - π) is -cos(x), the raised-cosine cases are lowest at the
  // ends and 1 in the middle: type 3 goes from 0.08 at ip = 0 to 1 at ip = 0.5. Type 2 takes the
  // default branch.
  switch (type) {
    case 0: return R(1);
    case 1: return R(1) - std::fabs(R(2) * ip - R(1));
    case 3: return R(0.54) + R(0.46) * std::cos(x - R(M_PI));
    case 4: return R(0.42) + R(0.5) * std::cos(x - R(M_PI)) + R(0.08) * std::cos(R(2) * (x - R(M_PI)));
    default: return R(0.5) * (R(1) - std::cos(x));
  }
}

// Zero-filled and at least one element long; null when memory runs out, which callers must check.
float* NewFloats(long n) { return new (std::nothrow) float[size_t(n > 0 ? n : 1)](); }

template <class T>
void FreeRecord(KDXZororidaData<T>& r) {
  delete[] r.wieghts;
  delete[] r.realp;
  delete[] r.imagp;
  delete[] r.windowed;
  if (r.setup != nullptr) Vector<T>::Destroy(r.setup);
  // Clears the pointers and the length, so freeing twice does no harm.
  r = KDXZororidaData<T>{};
}

}  // namespace

template <>
KDXZororidaData<float>& KDXZororidaRecord<float>() {
  return cf_theData;
}
template <>
KDXZororidaData<double>& KDXZororidaRecord<double>() {
  return cf_theDataD;
}
template <>
SInt32& KDXBuiltInWindowType<float>() {
  return gWhichBuiltInWindow;
}
template <>
SInt32& KDXBuiltInWindowType<double>() {
  return gWhichBuiltInWindowD;
}

// The single-precision table takes p = 1/N in single precision and sums
// in single precision; the double one keeps everything in double. Both
// store single-precision values.
template <class T>
void init_window() {
  KDXZororidaData<T>& r = KDXZororidaRecord<T>();
  const long n = r.length;
  // Before the first set-up a chosen type is therefore only stored; cf_initZororida builds the
  // table from it later.
  if (r.wieghts == nullptr || n <= 0) return;
  const SInt32 type = KDXBuiltInWindowType<T>();
  const T p = T(1) / T(n);
  T sum = 0;
  for (long i = 0; i <= n; i++) {
    const double ip = double(p) * double(i);
    const double w = BuiltIn<double>(type, 2.0 * M_PI * ip, ip);
    r.wieghts[i] = float(w);
    sum += std::is_same_v<T, float> ? T(r.wieghts[i]) : T(w);
  }
  // For type 4 with N = 8 the raw values sum to 3.36, giving a scale of 0.5 * 8 / 3.36, about
  // 1.19.
  const float scale = float(T(0.5) * T(n) / sum);
  vsmul(r.wieghts, 1, &scale, r.wieghts, 1, vDSP_Length(n));
}

template <class T>
void cf_initZororida(int n) {
  KDXZororidaData<T>& r = KDXZororidaRecord<T>();
  FreeRecord(r);
  // The old record is already gone here, so a size below 2 leaves it empty.
  if (n < 2) return;
  r.length = n;
  r.wieghts = NewFloats(n + 1);
  KDXAssertText(r.wieghts != NULL, "cf_theData.wieghts != NULL", "FFT window wieghts initialization");
  init_window<T>();
  // Rounding absorbs any floating-point error in the logarithm: 1024 gives 10.
  r.log2N = SInt32(std::lround(std::log2(double(n))));
  r.setup = Vector<T>::Create(vDSP_Length(r.log2N));
  r.realp = new (std::nothrow) T[size_t(n / 2)]();
  r.imagp = new (std::nothrow) T[size_t(n / 2)]();
  KDXAssert(r.realp != NULL && r.imagp != NULL, "FFT work vector initialization");
  if constexpr (std::is_same_v<T, double>) r.windowed = NewFloats(n);
}

template <class T>
void cf_destroyZororida() {
  FreeRecord(KDXZororidaRecord<T>());
}

template <class T>
float* KDXMakeReplacementWindowBuffer() {
  float* nb = NewFloats(KDXZororidaRecord<T>().length + 1);
  KDXAssert(nb != NULL, "MakeReplacementWindowBuffer");
  return nb;
}

template <class T>
float* KDXQueryWindowCopy() {
  const KDXZororidaData<T>& r = KDXZororidaRecord<T>();
  float* copy = KDXMakeReplacementWindowBuffer<T>();
  if (r.wieghts != nullptr)
    for (long i = 0; i <= r.length; i++) copy[i] = r.wieghts[i];
  return copy;
}

template <class T>
void KDXSetWindow(float* w) {
  if (w == nullptr) return;
  KDXZororidaData<T>& r = KDXZororidaRecord<T>();
  // Handing back the table already held must not free it. Other tables must come from new[], since
  // the record later releases them with delete[]; a new cf_initZororida drops a caller's table and
  // builds the built-in type instead.
  if (w != r.wieghts) delete[] r.wieghts;
  r.wieghts = w;
  KDXBuiltInWindowType<T>() = 2;
}

template <class T>
void KDXSetBuiltInWindowType(long type) {
  SInt32& current = KDXBuiltInWindowType<T>();
  if (type == current || type < 0 || type > 4) return;
  current = SInt32(type);
  init_window<T>();
}

#define KDX_WINDOW_INSTANCES(T)                     \
  template void init_window<T>();                   \
  template void cf_initZororida<T>(int);            \
  template void cf_destroyZororida<T>();            \
  template float* KDXMakeReplacementWindowBuffer<T>(); \
  template float* KDXQueryWindowCopy<T>();          \
  template void KDXSetWindow<T>(float*);            \
  template void KDXSetBuiltInWindowType<T>(long);
KDX_WINDOW_INSTANCES(float)
KDX_WINDOW_INSTANCES(double)
#undef KDX_WINDOW_INSTANCES

void initZororida(int n) {
  delete[] theData.wieghts;
  delete[] theData.windowed;
  theData = KDXRadix2Data{};
  if (n < 1) return;
  theData.length = n;
  float* v = NewFloats(n + 1);
  KDXAssertText(v != NULL, "v!=NULL", "vector allocation");
  theData.wieghts = v;
  KDXAssert(theData.wieghts != NULL, "FFT window wieghts initialization");
  v = NewFloats(n + 1);
  KDXAssertText(v != NULL, "v!=NULL", "vector allocation");
  theData.windowed = v;
  KDXAssert(theData.windowed != NULL, "FFT windowed vector storage initialization");
  const float q = 1.0f / float(n);
  float sum = 0.0f;
  // Index 0 keeps its zero. With n = 4 the weights are 0.5, 1, 0.5 and about 0, so the sum of
  // squares is 1.5.
  for (long i = 1; i <= n; i++) {
    const float s = float(std::sin(M_PI * double(float(i) * q)));
    theData.wieghts[i] = s * s;
    sum += theData.wieghts[i] * theData.wieghts[i];
  }
  theData.sumOfSquares = sum;
}
