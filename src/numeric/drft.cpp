// Real FFT of any length in place, half-complex order, unnormalised both ways.
//
// An even n = 2m runs the complex FFT of length m on the samples read as m complex
// values (even samples real, odd samples imaginary) and splits its result into the
// spectrum of the real signal. An odd n runs passes on half-complex blocks: each
// pass of radix p joins p spectra of length m into one of length pm.
//
// Table layout (3n floats): [0, n) the work area; even n: [n, 2n) the m twiddles of
// the complex FFT, [2n, 2n + 2*(m/2 + 1)) the split factors -i e^(-i pi k/m)
// for k = 0 ... m/2; odd n: [n, 3n) the n twiddles e^(-2 pi i t/n).
#include <cstdlib>
#include <cstring>

#include "dyx_fft.h"
#include "numeric/fft_engine.h"

namespace dyx::fft {
namespace {

bool usable(const dyx_fft_table* l) {
  return l && l->n >= 1 && l->trig_table && l->factor_table;
}

// The factors of the record, outermost first.
void plan_of(const dyx_fft_table* l, Plan& plan) {
  const int32_t* f = l->factor_table;
  plan.n = l->n;
  plan.count = f[1];
  int32_t rest = l->n;
  for (int k = 0; k < plan.count; ++k) {
    plan.radix[k] = f[2 + k];
    rest /= f[2 + k];
    plan.rest[k] = rest;
  }
}

// The complex FFT's plan for m = n/2: the factors of n with one 2 taken out.
void half_plan_of(const dyx_fft_table* l, Plan& plan) {
  const int32_t* f = l->factor_table;
  int32_t radix[32];
  int count = 0;
  bool halved = false;
  for (int k = 0; k < f[1]; ++k) {
    if (!halved && f[2 + k] == 2) {
      halved = true;
      continue;
    }
    radix[count++] = f[2 + k];
  }
  if (!halved) {  // no single 2: the last 4 becomes one
    int last4 = count - 1;
    while (radix[last4] != 4) --last4;
    radix[last4] = 2;
  }
  plan.n = l->n / 2;
  plan.count = count;
  int32_t rest = 1;
  for (int k = count - 1; k >= 0; --k) {
    plan.radix[k] = radix[k];
    plan.rest[k] = rest;
    rest *= radix[k];
  }
  if (count == 0) {  // m = 1
    plan.count = 1;
    plan.radix[0] = 1;
    plan.rest[0] = 1;
  }
}

// ---- even n ----

DYX_AVX2_CLONES [[gnu::flatten]] void forward_even(dyx_fft_table* l, float* data) {
  const int32_t n = l->n, m = n / 2;
  Plan plan;
  half_plan_of(l, plan);
  cpx* z = reinterpret_cast<cpx*>(l->trig_table);
  const cpx* tw = reinterpret_cast<const cpx*>(l->trig_table + n);
  const cpx* split = reinterpret_cast<const cpx*>(l->trig_table + 2 * static_cast<ptrdiff_t>(n));
  cpx* in = reinterpret_cast<cpx*>(data);
  Engine<false, false>{plan, tw, in}.run(in, 1, z);
  split_real(z, m, split, data, -1);
}

DYX_AVX2_CLONES [[gnu::flatten]] void backward_even(dyx_fft_table* l, float* data) {
  const int32_t n = l->n, m = n / 2;
  Plan plan;
  half_plan_of(l, plan);
  cpx* z = reinterpret_cast<cpx*>(l->trig_table);
  const cpx* tw = reinterpret_cast<const cpx*>(l->trig_table + n);
  const cpx* split = reinterpret_cast<const cpx*>(l->trig_table + 2 * static_cast<ptrdiff_t>(n));
  merge_real<true>(data, -1, m, split, z);
  cpx* out = reinterpret_cast<cpx*>(data);
  Engine<true, true>{plan, tw, z}.run(z, 1, out);
}

// ---- odd n ----

// fout[o] = fin[digit reversal of o] over the record's factors, or the reverse.
template <bool Back>
void reorder(const Plan& plan, const float* fin, float* fout) {
  int32_t digit[32] = {};
  ptrdiff_t in = 0;
  const int last = plan.count - 1;
  const int32_t p = plan.radix[last];
  const ptrdiff_t leaf = plan.n / p;
  for (ptrdiff_t b = 0; b < leaf; ++b) {
    for (int32_t j = 0; j < p; ++j) {
      if (Back)
        fout[in + j * leaf] = fin[b * p + j];
      else
        fout[b * p + j] = fin[in + j * leaf];
    }
    ptrdiff_t step = leaf;
    for (int k = last - 1; k >= 0; --k) {
      step /= plan.radix[k];
      if (++digit[k] < plan.radix[k]) {
        in += step;
        break;
      }
      digit[k] = 0;
      in -= step * (plan.radix[k] - 1);
    }
  }
}

// Value k of an odd-length half-complex spectrum of length len, any k.
inline cpx bin(const float* h, int32_t len, int32_t k) {
  if (k == 0) return {h[0], 0.0f};
  if (2 * k < len) return {h[2 * k - 1], h[2 * k]};
  k = len - k;
  return {h[2 * k - 1], -h[2 * k]};
}

// Joins p spectra of length m (at src + r*m) into one of length p*m at dst.
void join(const float* src, float* dst, int32_t p, int32_t m, const cpx* tw, int32_t n) {
  const int32_t len = p * m;
  const int64_t f = n / len;
  for (int32_t K = 0; 2 * K < len; ++K) {
    const int32_t k = K % m;
    const int64_t step = (f * K) % n;
    int64_t idx = 0;
    cpx acc = bin(src, m, k);
    for (int32_t r = 1; r < p; ++r) {
      idx += step;
      if (idx >= n) idx -= n;
      acc = acc + cmul(bin(src + static_cast<ptrdiff_t>(r) * m, m, k), tw[idx]);
    }
    if (K == 0) {
      dst[0] = acc.r;
    } else {
      dst[2 * K - 1] = acc.r;
      dst[2 * K] = acc.i;
    }
  }
}

// The inverse of join, times p: splits the spectrum of length p*m at src into p
// spectra of length m at dst + r*m.
void part(const float* src, float* dst, int32_t p, int32_t m, const cpx* tw, int32_t n) {
  const int32_t len = p * m;
  const int64_t f = n / len;
  for (int32_t r = 0; r < p; ++r) {
    float* y = dst + static_cast<ptrdiff_t>(r) * m;
    for (int32_t k = 0; 2 * k < m; ++k) {
      cpx acc = {0.0f, 0.0f};
      for (int32_t q = 0; q < p; ++q) {
        const int32_t K = k + q * m;
        const int64_t idx = (f * ((static_cast<int64_t>(r) * K) % len)) % n;
        cpx w = tw[idx];
        w.i = -w.i;
        acc = acc + cmul(bin(src, len, K), w);
      }
      if (k == 0) {
        y[0] = acc.r;
      } else {
        y[2 * k - 1] = acc.r;
        y[2 * k] = acc.i;
      }
    }
  }
}

void forward_odd(dyx_fft_table* l, float* data) {
  Plan plan;
  plan_of(l, plan);
  const int32_t n = l->n;
  const cpx* tw = reinterpret_cast<const cpx*>(l->trig_table + n);
  float* work = l->trig_table;
  reorder<false>(plan, data, work);
  float* src = work;
  float* dst = data;
  for (int k = plan.count - 1; k >= 0; --k) {
    const ptrdiff_t len = static_cast<ptrdiff_t>(plan.radix[k]) * plan.rest[k];
    for (ptrdiff_t b = 0; b < n; b += len) join(src + b, dst + b, plan.radix[k], plan.rest[k], tw, n);
    float* t = src;
    src = dst;
    dst = t;
  }
  if (src != data) std::memcpy(data, src, sizeof(float) * static_cast<size_t>(n));
}

void backward_odd(dyx_fft_table* l, float* data) {
  Plan plan;
  plan_of(l, plan);
  const int32_t n = l->n;
  const cpx* tw = reinterpret_cast<const cpx*>(l->trig_table + n);
  float* work = l->trig_table;
  float* src = data;
  float* dst = work;
  for (int k = 0; k < plan.count; ++k) {
    const ptrdiff_t len = static_cast<ptrdiff_t>(plan.radix[k]) * plan.rest[k];
    for (ptrdiff_t b = 0; b < n; b += len) part(src + b, dst + b, plan.radix[k], plan.rest[k], tw, n);
    float* t = src;
    src = dst;
    dst = t;
  }
  if (src == data) std::memcpy(work, data, sizeof(float) * static_cast<size_t>(n));
  reorder<true>(plan, work, data);
}

}  // namespace
}  // namespace dyx::fft

using namespace dyx::fft;

extern "C" {

void spx_drft_init(dyx_fft_table* l, int n) {
  l->n = n;
  l->trig_table = nullptr;
  l->factor_table = static_cast<int32_t*>(calloc(32, sizeof(int32_t)));
  // 12n bytes of table, refused where that passes a 32-bit size.
  if (n >= 1 && 12 * static_cast<int64_t>(n) <= INT32_MAX)
    l->trig_table = static_cast<float*>(calloc(3 * static_cast<size_t>(n), sizeof(float)));
  if (n <= 1 || !l->trig_table || !l->factor_table) return;

  Plan plan;
  factorize(n, plan);
  l->factor_table[0] = n;
  l->factor_table[1] = plan.count;
  for (int k = 0; k < plan.count; ++k) l->factor_table[2 + k] = plan.radix[k];

  // Twiddles exact at the quarter turns, so that a spectrum of small integers is
  // exact where the arithmetic allows.
  cpx* tw = reinterpret_cast<cpx*>(l->trig_table + n);
  const int32_t len = n % 2 ? n : n / 2;
  for (int32_t t = 0; t < len; ++t) tw[t] = root(t, len);
  if (n % 2) return;
  // -i e^(-i pi k/m) = e^(-2 pi i (2k + m)/(4m))
  cpx* split = reinterpret_cast<cpx*>(l->trig_table + 2 * static_cast<ptrdiff_t>(n));
  for (int32_t k = 0; k <= len / 2; ++k) split[k] = root(2 * k + len, 4 * static_cast<int64_t>(len));
}

void spx_drft_forward(dyx_fft_table* l, float* data) {
  if (!usable(l) || l->n == 1) return;
  if (l->n % 2)
    forward_odd(l, data);
  else
    forward_even(l, data);
}

void spx_drft_backward(dyx_fft_table* l, float* data) {
  if (!usable(l) || l->n == 1) return;
  if (l->n % 2)
    backward_odd(l, data);
  else
    backward_even(l, data);
}

void spx_drft_clear(dyx_fft_table* l) {
  if (!l) return;
  free(l->trig_table);
  free(l->factor_table);
  l->trig_table = nullptr;
  l->factor_table = nullptr;
}

}  // extern "C"
