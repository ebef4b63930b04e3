// Float KISS FFT: the complex transform from the twiddles its state holds, and the
// real-input layer on a complex transform of half the length.
#include <cstdlib>
#include <cstring>

#include "dyx_fft.h"
#include "numeric/fft_engine.h"
#include "platform/diag.h"

namespace dyx::fft {

void report_radix() { dyx_log("kf_bfly_generic", 294, "KissFFT: max radix supported is 17\n"); }

namespace {

static_assert(sizeof(kiss_fft_cpx) == sizeof(cpx));
static_assert(sizeof(kiss_fft_state) == 264);
static_assert(sizeof(kiss_fftr_state) == 24);

const char kUsage[] = "kiss fft usage error: improper alloc\n\n";

int64_t complex_need(int64_t nfft) { return 8 * (nfft + 33); }

// The memory rules of both allocators: the block, or null (with the need stored
// for a size query).
void* take_memory(int64_t need, void* mem, size_t* lenmem) {
  if (need > INT32_MAX) return nullptr;
  if (!lenmem) return calloc(1, static_cast<size_t>(need));
  const bool fits = mem && *lenmem >= static_cast<size_t>(need);
  *lenmem = static_cast<size_t>(need);
  return fits ? mem : nullptr;
}

// Fills a complex state in place.
void build(kiss_fft_state* st, int nfft, int inverse_fft) {
  st->nfft = nfft;
  st->inverse = inverse_fft;
  Plan plan;
  factorize(nfft, plan);
  std::memset(st->factors, 0, sizeof st->factors);
  for (int k = 0; k < plan.count; ++k) {
    st->factors[2 * k] = plan.radix[k];
    st->factors[2 * k + 1] = plan.rest[k];
  }
  make_twiddles(reinterpret_cast<cpx*>(st->twiddles), nfft, inverse_fft != 0);
}

void plan_of(const kiss_fft_state* st, Plan& plan) {
  plan.n = st->nfft;
  plan.count = 0;
  int32_t rest;
  do {
    plan.radix[plan.count] = st->factors[2 * plan.count];
    rest = plan.rest[plan.count] = st->factors[2 * plan.count + 1];
    ++plan.count;
  } while (rest > 1 && plan.count < 32);
}

// fout = transform of fin (stride s) in the state's direction. A radix above 17 is
// reported once per block of its pass, and the pass is skipped. On x86-64 a build
// with AVX2 encodings is chosen at load time where the CPU has it (same bits).
DYX_AVX2_CLONES [[gnu::flatten]] void transform(const kiss_fft_state* st, const cpx* fin, ptrdiff_t s, cpx* fout) {
  Plan plan;
  plan_of(st, plan);
  int64_t blocks = 1;
  for (int k = 0; k < plan.count; ++k) {
    if (plan.radix[k] > 17)
      for (int64_t b = 0; b < blocks; ++b) report_radix();
    blocks *= plan.radix[k];
  }
  const cpx* tw = reinterpret_cast<const cpx*>(st->twiddles);
  if (st->inverse)
    Engine<true, false>{plan, tw, nullptr}.run(fin, s, fout);
  else
    Engine<false, false>{plan, tw, nullptr}.run(fin, s, fout);
}

// The real layer, N = 2m samples: complex transform into the scratch, then split
// into bins at freqdata + 2k + off.
DYX_AVX2_CLONES [[gnu::flatten]] void real_forward(kiss_fftr_state* st, const float* timedata, float* freqdata, int off) {
  cpx* z = reinterpret_cast<cpx*>(st->tmpbuf);
  transform(st->substate, reinterpret_cast<const cpx*>(timedata), 1, z);
  split_real(z, st->substate->nfft, reinterpret_cast<const cpx*>(st->super_twiddles), freqdata, off);
}

// Merge into the scratch (every bin read before anything is written), then the
// complex transform into the samples.
DYX_AVX2_CLONES [[gnu::flatten]] void real_inverse(kiss_fftr_state* st, const float* freqdata, int off, float* timedata) {
  cpx* z = reinterpret_cast<cpx*>(st->tmpbuf);
  merge_real<false>(freqdata, off, st->substate->nfft,
                    reinterpret_cast<const cpx*>(st->super_twiddles), z);
  transform(st->substate, z, 1, reinterpret_cast<cpx*>(timedata));
}

}  // namespace
}  // namespace dyx::fft

using namespace dyx::fft;

extern "C" {

kiss_fft_state* kiss_fft_alloc(int nfft, int inverse_fft, void* mem, size_t* lenmem) {
  if (nfft < 1) return nullptr;
  auto* st = static_cast<kiss_fft_state*>(take_memory(complex_need(nfft), mem, lenmem));
  if (st) build(st, nfft, inverse_fft);
  return st;
}

void kiss_fft_stride(kiss_fft_state* cfg, const float* fin, float* fout, int in_stride) {
  if (fin == fout) {
    dyx_log("kiss_fft_stride", 513, "In-place FFT not supported\n");
    return;
  }
  transform(cfg, reinterpret_cast<const cpx*>(fin), in_stride, reinterpret_cast<cpx*>(fout));
}

void kiss_fft(kiss_fft_state* cfg, const float* fin, float* fout) {
  kiss_fft_stride(cfg, fin, fout, 1);
}

kiss_fftr_state* kiss_fftr_alloc(int nfft, int inverse_fft, void* mem, size_t* lenmem) {
  if (nfft & 1 || nfft < 2) return nullptr;
  const int32_t nc = nfft / 2;
  const int64_t subsize = complex_need(nc);
  const int64_t need = 24 + subsize + 16 * static_cast<int64_t>(nc);
  auto* st = static_cast<kiss_fftr_state*>(take_memory(need, mem, lenmem));
  if (!st) return nullptr;
  char* base = reinterpret_cast<char*>(st);
  st->substate = reinterpret_cast<kiss_fft_state*>(base + 24);
  st->tmpbuf = reinterpret_cast<kiss_fft_cpx*>(base + 24 + subsize);
  st->super_twiddles = st->tmpbuf + nc;
  build(st->substate, nc, inverse_fft);
  make_split(reinterpret_cast<cpx*>(st->super_twiddles), nc, nc, inverse_fft != 0);
  return st;
}

void kiss_fftr(kiss_fftr_state* st, const float* timedata, float* freqdata) {
  if (st->substate->inverse) dyx_log("kiss_fftr", 87, kUsage);
  real_forward(st, timedata, freqdata, 0);
}

void kiss_fftr2(kiss_fftr_state* st, const float* timedata, float* freqdata) {
  if (st->substate->inverse) dyx_log("kiss_fftr2", 180, kUsage);
  real_forward(st, timedata, freqdata, -1);
}

void kiss_fftri(kiss_fftr_state* st, const float* freqdata, float* timedata) {
  if (!st->substate->inverse) dyx_log("kiss_fftri", 141, kUsage);
  real_inverse(st, freqdata, 0, timedata);
}

void kiss_fftri2(kiss_fftr_state* st, const float* freqdata, float* timedata) {
  if (!st->substate->inverse) dyx_log("kiss_fftri2", 267, kUsage);
  real_inverse(st, freqdata, -1, timedata);
}

}  // extern "C"
