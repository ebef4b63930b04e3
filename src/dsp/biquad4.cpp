// Four biquad sections side by side on four-lane vectors, run in parallel on one
// input or in series as a four-stage wavefront.
#include <cstdint>
#include <cstdlib>

#include "biquad.h"
#include "dsp/biquad_design.h"
#include "platform/lanes.h"

namespace L = dyx::lanes;
using dyx::biquad::Coeffs;
using dyx::biquad::Kind;

namespace {

// Lane count of the bank: each coefficient and delay array holds this many floats, and the serial
// path below is written out for exactly four stages.
constexpr int kLanes = 4;

// The null test comes first, so a setter given no bank or a lane outside 0 to 3 changes nothing.
bool lane_ok(const biquad4_state* bank, int16_t lane) { return bank && lane >= 0 && lane < kLanes; }

// Leaves w1 and w2 alone, so a lane can be redesigned between blocks and carries on from its past
// signal; biquad4_mute is what clears that.
void put(biquad4_state* bank, int16_t lane, const Coeffs& k) {
  bank->b0[lane] = k.b0;
  bank->b1[lane] = k.b1;
  bank->b2[lane] = k.b2;
  bank->a1[lane] = k.a1;
  bank->a2[lane] = k.a2;
}

void set_mode(biquad4_state* bank, Kind kind, int mode, int16_t lane, float f0, float width,
              float fs) {
  if (lane_ok(bank, lane)) put(bank, lane, dyx::biquad::mode_design(kind, mode, f0, width, fs));
}

// Lane `lane` alone, with the single section's arithmetic.
float lane_step(biquad4_state* bank, int lane, float x) {
  return dyx::biquad::section_step(x, bank->a1[lane], bank->a2[lane], bank->b0[lane],
                                   bank->b1[lane], bank->b2[lane], bank->w1[lane], bank->w2[lane]);
}

// The four sections with their coefficients and delay lines held in registers.
struct Sections {
  L::f32x4 b0, b1, b2, a1, a2, w1, w2;

  explicit Sections(const biquad4_state* bank)
      : b0(L::load_f32x4(bank->b0)),
        b1(L::load_f32x4(bank->b1)),
        b2(L::load_f32x4(bank->b2)),
        a1(L::load_f32x4(bank->a1)),
        a2(L::load_f32x4(bank->a2)),
        w1(L::load_f32x4(bank->w1)),
        w2(L::load_f32x4(bank->w2)) {}

  void store_delays(biquad4_state* bank) const {
    L::store(bank->w1, w1);
    L::store(bank->w2, w2);
  }

  // x - (a2*w2 rounded + a1*w1 fused), then the feed-forward sum as in the section.
  L::f32x4 step(L::f32x4 x) {
    L::f32x4 g = L::fmla(L::mul(a2, w2), a1, w1);
    L::f32x4 w = L::sub(x, g);
    L::f32x4 v = L::fmla(L::mul(b1, w1), b0, w);
    L::f32x4 y = L::fmla(v, b2, w2);
    // The shift comes after y, which still needs the old w2, and w2 must take w1 before w1 is
    // replaced.
    w2 = w1;
    w1 = w;
    return y;
  }
};

// Blocks too short for the wavefront: every sample through the four stages in turn.
float serial_short(biquad4_state* bank, const float* in, float* out, int count) {
  float p[kLanes] = {};
  for (int i = 0; i < count; ++i) {
    float x = in[i];
    for (int lane = 0; lane < kLanes; ++lane) x = p[lane] = lane_step(bank, lane, x);
    out[i] = x;
  }
  for (int lane = 0; lane < kLanes; ++lane) bank->pipe[lane] = p[lane];
  return p[0];
}

}  // namespace

extern "C" {

// Coefficients start at zero, so a lane outputs zero until it is designed, and one such lane
// silences the whole serial chain.
biquad4_state* biquad4_init(void) {
  biquad4_state* bank = static_cast<biquad4_state*>(calloc(1, sizeof(biquad4_state)));
  if (!bank) return nullptr;
  float** arrays[] = {&bank->b0, &bank->b1, &bank->b2, &bank->a1,
                      &bank->a2, &bank->w1, &bank->w2, &bank->pipe};
  for (float** a : arrays) {
    *a = static_cast<float*>(calloc(kLanes, sizeof(float)));
    if (!*a) {
      // The zeroed record leaves arrays not yet allocated null, and free ignores those, so a
      // half-built bank can be destroyed.
      biquad4_destroy(bank);
      return nullptr;
    }
  }
  return bank;
}

int biquad4_destroy(biquad4_state* bank) {
  if (!bank) return 0;
  free(bank->b0);
  free(bank->b1);
  free(bank->b2);
  free(bank->a1);
  free(bank->a2);
  free(bank->w1);
  free(bank->w2);
  free(bank->pipe);
  free(bank);
  return 1;
}

// Coefficients stay, so the next block runs the same filters from rest.
void biquad4_mute(biquad4_state* bank) {
  if (!bank) return;
  for (int lane = 0; lane < kLanes; ++lane) {
    bank->w1[lane] = 0.0f;
    bank->w2[lane] = 0.0f;
    bank->pipe[lane] = 0.0f;
  }
}

void biquad4_setAPF_RBJ(biquad4_state* bank, int mode, int16_t lane, float f0, float width,
                        float fs) {
  set_mode(bank, Kind::APF, mode, lane, f0, width, fs);
}
void biquad4_setLPF_RBJ(biquad4_state* bank, int mode, int16_t lane, float f0, float width,
                        float fs) {
  set_mode(bank, Kind::LPF, mode, lane, f0, width, fs);
}
void biquad4_setHPF_RBJ(biquad4_state* bank, int mode, int16_t lane, float f0, float width,
                        float fs) {
  set_mode(bank, Kind::HPF, mode, lane, f0, width, fs);
}
void biquad4_setBPF_RBJ(biquad4_state* bank, int mode, int16_t lane, float f0, float width,
                        float fs) {
  set_mode(bank, Kind::BPF, mode, lane, f0, width, fs);
}
void biquad4_setBPFP_RBJ(biquad4_state* bank, int mode, int16_t lane, float f0, float width,
                         float fs) {
  set_mode(bank, Kind::BPFP, mode, lane, f0, width, fs);
}
void biquad4_setBSF_RBJ(biquad4_state* bank, int mode, int16_t lane, float f0, float width,
                        float fs) {
  set_mode(bank, Kind::BSF, mode, lane, f0, width, fs);
}

void biquad4_setPeakEQ_RBJ(biquad4_state* bank, int16_t lane, float f0, float gain, float bw,
                           float fs) {
  if (lane_ok(bank, lane)) put(bank, lane, dyx::biquad::peak_design(f0, gain, bw, fs));
}
void biquad4_setLSF_RBJ(biquad4_state* bank, int16_t lane, float f0, float gain, float slope,
                        float fs) {
  if (lane_ok(bank, lane)) put(bank, lane, dyx::biquad::low_shelf_design(f0, gain, slope, fs));
}
void biquad4_setHSF_RBJ(biquad4_state* bank, int16_t lane, float f0, float gain, float slope,
                        float fs) {
  if (lane_ok(bank, lane)) put(bank, lane, dyx::biquad::high_shelf_design(f0, gain, slope, fs));
}

// Writes 4 * count floats, with lane j of sample i at out[4 * i + j]. Output must not overlap
// input: sample 0 fills out[0] to out[3] before in[1] is read.
DYX_FMA_CLONES float biquad4_parallel_process(biquad4_state* bank, const float* in, float* out,
                                              int16_t count) {
  if (!bank || count <= 0) return 0.0f;
  Sections s(bank);
  for (int i = 0; i < count; ++i) L::store(out + kLanes * i, s.step(L::dup(in[i])));
  s.store_delays(bank);
  return 0.0f;
}

DYX_FMA_CLONES float biquad4_serial_process(biquad4_state* bank, const float* in, float* out,
                                            int16_t count) {
  if (!bank || count <= 0) return 0.0f;
  if (count < 3) return serial_short(bank, in, out, count);
  const int n = count;
  // Prologue: fill the wavefront so that stage L holds sample 2 - L.
  float p0 = lane_step(bank, 0, in[0]);
  // Each value moves on before its variable is reused: p1 takes sample 0 from p0, and only then
  // does p0 take sample 1.
  float p1 = lane_step(bank, 1, p0);
  p0 = lane_step(bank, 0, in[1]);
  float p2 = lane_step(bank, 2, p1);
  p1 = lane_step(bank, 1, p0);
  p0 = lane_step(bank, 0, in[2]);
  // Steady state: one four-lane step advances every stage by one sample; input[k + 3]
  // is read before output[k] is written, so out may be in.
  if (n > 3) {
    // Loaded only now, because the prologue has just advanced the delays in memory.
    Sections s(bank);
    L::f32x4 p = L::set_lane<2>(L::set_lane<1>(L::set_lane<0>(L::dup(0.0f), p0), p1), p2);
    for (int k = 0; k < n - 3; ++k) {
      // Shifts the new sample into lane 0 and each stage's output one lane up, giving {in[k + 3],
      // p0, p1, p2}; the old lane 3 drops out. With n = 5, k = 0 and 1 read in[3] and in[4] and
      // write out[0] and out[1], leaving out[2] to out[4] to the epilogue.
      p = s.step(L::ext<3>(L::dup(in[k + 3]), p));
      out[k] = L::get_lane<3>(p);
    }
    // Needed before the epilogue, whose lane_step calls work on the delays in memory.
    s.store_delays(bank);
    p0 = L::get_lane<0>(p);
    p1 = L::get_lane<1>(p);
    p2 = L::get_lane<2>(p);
  }
  // Epilogue: drain the last three samples through the later stages.
  float p3 = lane_step(bank, 3, p2);
  out[n - 3] = p3;
  // Later stages run first here too, so each takes its predecessor's value before that is
  // overwritten. Draining fully means no sample is held over: the next call continues from w1 and
  // w2 alone.
  p2 = lane_step(bank, 2, p1);
  p1 = lane_step(bank, 1, p0);
  p3 = lane_step(bank, 3, p2);
  out[n - 2] = p3;
  p2 = lane_step(bank, 2, p1);
  p3 = lane_step(bank, 3, p2);
  out[n - 1] = p3;
  bank->pipe[0] = p0;
  bank->pipe[1] = p1;
  bank->pipe[2] = p2;
  bank->pipe[3] = p3;
  // This is the first stage's output for the last sample; the chain's own result is out[n - 1].
  return p0;
}

}  // extern "C"
