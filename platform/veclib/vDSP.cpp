/*
 * Runs forward real FFTs in place on split-complex arrays through FFTW, and adds strided multiply
 * and interleave routines. One set of templates serves float and double, with Single and Double
 * supplying the matching FFTW names. A set-up holds just the largest log2n it admits; the plans
 * and their buffers sit in one cache per precision, shared by its set-ups. A transform therefore
 * takes the cache's lock, copies its input into the plan's buffer, executes, and copies the scaled
 * bins back over the caller's arrays.
 */
#include "platform/veclib/vDSP.h"

#include <fftw3.h>

#include <map>
#include <mutex>

namespace {

// Keeps 1 << log2n within the int that FFTW's planner takes: the largest size is 1 << 20 = 1048576
// points.
constexpr vDSP_Length kMaxLog2 = 20;

// FFTW's names for one precision.
struct Single {
  using Real = float;
  using Complex = fftwf_complex;
  using PlanHandle = fftwf_plan;
  using Split = DSPSplitComplex;
  static void* Malloc(size_t n) { return fftwf_malloc(n); }
  // FFTW_ESTIMATE chooses a plan by heuristic, without running trial transforms on the arrays.
  static PlanHandle Plan(int n, Real* in, Complex* out) { return fftwf_plan_dft_r2c_1d(n, in, out, FFTW_ESTIMATE); }
  // Runs on the arrays given at planning time, so the data has to be in those buffers first.
  static void Execute(PlanHandle p) { fftwf_execute(p); }
};
struct Double {
  using Real = double;
  using Complex = fftw_complex;
  using PlanHandle = fftw_plan;
  using Split = DSPDoubleSplitComplex;
  static void* Malloc(size_t n) { return fftw_malloc(n); }
  static PlanHandle Plan(int n, Real* in, Complex* out) { return fftw_plan_dft_r2c_1d(n, in, out, FFTW_ESTIMATE); }
  static void Execute(PlanHandle p) { fftw_execute(p); }
};

// The plan is tied to these two buffers, so the three must stay together for as long as the plan
// is used.
template <class P>
struct SizedPlan {
  typename P::PlanHandle plan;
  typename P::Real* in;
  typename P::Complex* out;
};

// Plans by log2n, kept for the process (reachable, never freed).
template <class P>
struct PlanCache {
  std::mutex lock;  // the planner and each plan's buffers
  // Map nodes do not move on insertion, so a pointer from Get stays good when other sizes are
  // added.
  std::map<vDSP_Length, SizedPlan<P>> plans;

  static PlanCache& Shared() {
    static auto* cache = new PlanCache();
    return *cache;
  }

  // Lock held. None when the buffers cannot be had.
  SizedPlan<P>* Get(vDSP_Length log2n) {
    auto it = plans.find(log2n);
    if (it != plans.end()) return &it->second;
    const int n = 1 << log2n;
    auto* in = static_cast<typename P::Real*>(P::Malloc(sizeof(typename P::Real) * size_t(n)));
    // A real transform of n points yields n/2 + 1 bins: log2n = 3 gives 8 reals in and 5 complex
    // values out.
    auto* out = static_cast<typename P::Complex*>(P::Malloc(sizeof(typename P::Complex) * size_t(n / 2 + 1)));
    if (in == nullptr || out == nullptr) return nullptr;
    // Stored only once both buffers exist, so a size that failed is tried again on the next call.
    return &(plans[log2n] = SizedPlan<P>{P::Plan(n, in, out), in, out});
  }
};

}  // namespace

struct OpaqueFFTSetup {
  vDSP_Length log2n;
};
struct OpaqueFFTSetupD {
  vDSP_Length log2n;
};

namespace {

template <class P, class Setup>
Setup* CreateSetup(vDSP_Length log2n, FFTRadix radix) {
  if (radix != kFFTRadix2 || log2n < 1 || log2n > kMaxLog2) return nullptr;
  PlanCache<P>& cache = PlanCache<P>::Shared();
  std::lock_guard<std::mutex> hold(cache.lock);
  // Plans the largest size now; a smaller one is planned when a transform first asks for it.
  if (cache.Get(log2n) == nullptr) return nullptr;
  return new Setup{log2n};
}

template <class P, class Setup>
void RealForward(Setup* setup, typename P::Split* io, vDSP_Stride stride, vDSP_Length log2n, FFTDirection direction) {
  if (setup == nullptr || io == nullptr || direction != kFFTDirection_Forward || log2n < 1 || log2n > setup->log2n)
    return;
  PlanCache<P>& cache = PlanCache<P>::Shared();
  std::lock_guard<std::mutex> hold(cache.lock);
  SizedPlan<P>* p = cache.Get(log2n);
  if (p == nullptr) return;
  const long half = 1L << (log2n - 1);
  for (long j = 0; j < half; j++) {
    // Undoes the even/odd split: with log2n = 3, realp holds x0, x2, x4, x6 and imagp x1, x3, x5,
    // x7.
    p->in[2 * j] = io->realp[j * stride];
    p->in[2 * j + 1] = io->imagp[j * stride];
  }
  P::Execute(p->plan);
  // Bins 0 and N/2 of a real signal have no imaginary part, so their real parts share slot 0. For
  // the input 1, 1, 1, 1 the sums are 4 and 0, stored as 8 and 0.
  io->realp[0] = 2 * p->out[0][0];
  io->imagp[0] = 2 * p->out[half][0];
  for (long k = 1; k < half; k++) {
    io->realp[k * stride] = 2 * p->out[k][0];
    io->imagp[k * stride] = 2 * p->out[k][1];
  }
}

template <class Complex, class Split>
void ToSplit(const Complex* c, vDSP_Stride ic, const Split* z, vDSP_Stride iz, vDSP_Length n) {
  // Viewed as a flat array of reals because ic counts reals, not pairs: ic = 2 reads pairs at 0,
  // 2, 4, while ic = 4 skips every other complex value.
  const auto* values = reinterpret_cast<const decltype(c->real)*>(c);
  for (vDSP_Length k = 0; k < n; k++) {
    z->realp[k * iz] = values[k * ic];
    z->imagp[k * iz] = values[k * ic + 1];
  }
}

template <class Complex, class Split>
void ToInterleaved(const Split* z, vDSP_Stride iz, Complex* c, vDSP_Stride ic, vDSP_Length n) {
  auto* values = reinterpret_cast<decltype(c->real)*>(c);
  for (vDSP_Length k = 0; k < n; k++) {
    values[k * ic] = z->realp[k * iz];
    values[k * ic + 1] = z->imagp[k * iz];
  }
}

}  // namespace

FFTSetup create_fftsetup(vDSP_Length log2n, FFTRadix radix) { return CreateSetup<Single, OpaqueFFTSetup>(log2n, radix); }
FFTSetupD create_fftsetupD(vDSP_Length log2n, FFTRadix radix) {
  return CreateSetup<Double, OpaqueFFTSetupD>(log2n, radix);
}
// The cached plans stay, so other set-ups of the same size keep working; null is accepted, as
// delete ignores it.
void destroy_fftsetup(FFTSetup setup) { delete setup; }
void destroy_fftsetupD(FFTSetupD setup) { delete setup; }

void fft_zrip(FFTSetup setup, DSPSplitComplex* ioData, vDSP_Stride stride, vDSP_Length log2n, FFTDirection direction) {
  RealForward<Single>(setup, ioData, stride, log2n, direction);
}
void fft_zripD(FFTSetupD setup, DSPDoubleSplitComplex* ioData, vDSP_Stride stride, vDSP_Length log2n,
               FFTDirection direction) {
  RealForward<Double>(setup, ioData, stride, log2n, direction);
}

void ctoz(const DSPComplex* C, vDSP_Stride IC, const DSPSplitComplex* Z, vDSP_Stride IZ, vDSP_Length N) {
  ToSplit(C, IC, Z, IZ, N);
}
void ctozD(const DSPDoubleComplex* C, vDSP_Stride IC, const DSPDoubleSplitComplex* Z, vDSP_Stride IZ, vDSP_Length N) {
  ToSplit(C, IC, Z, IZ, N);
}
void ztoc(const DSPSplitComplex* Z, vDSP_Stride IZ, DSPComplex* C, vDSP_Stride IC, vDSP_Length N) {
  ToInterleaved(Z, IZ, C, IC, N);
}
void ztocD(const DSPDoubleSplitComplex* Z, vDSP_Stride IZ, DSPDoubleComplex* C, vDSP_Stride IC, vDSP_Length N) {
  ToInterleaved(Z, IZ, C, IC, N);
}

void vmul(const float* A, vDSP_Stride IA, const float* B, vDSP_Stride IB, float* C, vDSP_Stride IC, vDSP_Length N) {
  for (vDSP_Length n = 0; n < N; n++) C[n * IC] = A[n * IA] * B[n * IB];
}

void vsmul(const float* A, vDSP_Stride IA, const float* B, float* C, vDSP_Stride IC, vDSP_Length N) {
  // Read once up front, so the factor holds even if C overlaps B.
  const float b = *B;
  for (vDSP_Length n = 0; n < N; n++) C[n * IC] = A[n * IA] * b;
}
