// What may run at once: records that several threads may share (the complex FFT states,
// the float filterbank, a JSON tree, a map being read), records that serve one caller at
// a time run side by side as distinct records, and every stateless family, each from
// eight threads at once against the same call made alone. Under ThreadSanitizer the
// same cases show any data race the plain runs would miss; diagnostic lines from
// several threads must come out whole.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <map>
#include <random>
#include <string>
#include <vector>

#include "biquad.h"
#include "concurrency/together.h"
#include "dsp/agc_model.h"
#include "dyx_decrypt.h"
#include "dyx_fft.h"
#include "dyx_json.h"
#include "dyx_map.h"
#include "dyx_numeric.h"
#include "dyx_pcm.h"
#include "filterbank.h"
#include "numeric/numeric_testing.h"
#include "rspl.h"
#include "tambrel_agc.h"
#include "testing/stderr_capture.h"

namespace {

using together::Bytes;
using together::kThreads;
using together::put;
using together::repeats;
using together::run_together;
using together::same_together;

// Inputs of thread t: the same on every run of that thread, different between threads.
uint32_t seed_of(int t, uint32_t salt) { return 0x9E3779B9u * static_cast<uint32_t>(t + 1) + salt; }

std::vector<int32_t> ints(uint32_t seed, size_t n, int32_t lo, int32_t hi) {
  std::mt19937 rng(seed);
  std::uniform_int_distribution<int32_t> d(lo, hi);
  std::vector<int32_t> v(n);
  for (auto& x : v) x = d(rng);
  return v;
}
std::vector<int16_t> shorts(uint32_t seed, size_t n) {
  std::vector<int16_t> v(n);
  const auto w = ints(seed, n, -32768, 32767);
  for (size_t i = 0; i < n; ++i) v[i] = static_cast<int16_t>(w[i]);
  return v;
}
std::vector<float> floats(uint32_t seed, size_t n, bool specials = false) {
  return numeric_testing::Floats(seed, specials).vec(static_cast<int64_t>(n));
}
// Floats in [-lim, lim] (audio-like: no specials).
std::vector<float> audio(uint32_t seed, size_t n, float lim) {
  std::mt19937 rng(seed);
  std::uniform_real_distribution<float> d(-lim, lim);
  std::vector<float> v(n);
  for (auto& x : v) x = d(rng);
  return v;
}

// ---- Records that several threads may share ----

TEST(SharedRecords, FixedPointComplexFftStates) {
  const int lengths[] = {60, 243, 256, 1001};
  std::vector<fix_kiss_fft_state*> states;
  for (int n : lengths)
    for (int inv : {0, 1}) {
      states.push_back(fix_kiss_fft_alloc(n, inv, nullptr, nullptr));
      ASSERT_NE(states.back(), nullptr) << n;
    }
  EXPECT_TRUE(same_together(repeats(24), [&](int t) {
    Bytes r;
    for (size_t s = 0; s < states.size(); ++s) {
      const fix_kiss_fft_state* st = states[s];
      const size_t n = static_cast<size_t>(st->nfft);
      const auto in = ints(seed_of(t, static_cast<uint32_t>(s)), 4 * n, -(1 << 20), 1 << 20);
      std::vector<fix_kiss_fft_cpx> out(n);
      fix_kiss_fft(st, reinterpret_cast<const fix_kiss_fft_cpx*>(in.data()), out.data());
      put(r, out.data(), n);
      fix_kiss_fft_stride(st, reinterpret_cast<const fix_kiss_fft_cpx*>(in.data()), out.data(), 2);
      put(r, out.data(), n);
    }
    return r;
  }));
  for (auto* st : states) free(st);
}

TEST(SharedRecords, FloatComplexFftStates) {
  const int lengths[] = {60, 51, 256, 1000};
  std::vector<kiss_fft_state*> states;
  for (int n : lengths)
    for (int inv : {0, 1}) {
      states.push_back(kiss_fft_alloc(n, inv, nullptr, nullptr));
      ASSERT_NE(states.back(), nullptr) << n;
    }
  EXPECT_TRUE(same_together(repeats(24), [&](int t) {
    Bytes r;
    for (size_t s = 0; s < states.size(); ++s) {
      kiss_fft_state* st = states[s];
      const size_t n = static_cast<size_t>(st->nfft);
      const auto in = floats(seed_of(t, static_cast<uint32_t>(s)), 6 * n);
      std::vector<float> out(2 * n);
      kiss_fft(st, in.data(), out.data());
      put(r, out.data(), out.size());
      kiss_fft_stride(st, in.data(), out.data(), 3);
      put(r, out.data(), out.size());
    }
    return r;
  }));
  for (auto* st : states) free(st);
}

TEST(SharedRecords, FloatMelFilterbank) {
  FltBankMelSt* banks[] = {FltBankMel_init(512, 40, 16000.0f, 0.0f, 8000.0f),
                           FltBankMel_init(1024, 64, 48000.0f, 300.0f, 3400.0f)};
  for (auto* b : banks) ASSERT_NE(b, nullptr);
  EXPECT_TRUE(same_together(repeats(64), [&](int t) {
    Bytes r;
    for (const FltBankMelSt* st : banks) {
      const auto mag = audio(seed_of(t, 1), static_cast<size_t>(st->num_bins), 100.0f);
      const auto band = audio(seed_of(t, 2), static_cast<size_t>(st->num_bands), 100.0f);
      std::vector<float> bank_out(static_cast<size_t>(st->num_bands));
      std::vector<float> mag_out(static_cast<size_t>(st->num_bins));
      FltBankMel_mag2bank(st, mag.data(), bank_out.data());
      FltBankMel_bank2mag(st, band.data(), mag_out.data());
      put(r, bank_out.data(), bank_out.size());
      put(r, mag_out.data(), mag_out.size());
    }
    return r;
  }));
  for (auto* b : banks) FltBankMel_destroy(b);
}

// A text of nested objects and arrays; objects of more than 16 members get their
// hash table grown during the parse.
std::string json_text(int t) {
  std::string s = "{\"name\":\"thread " + std::to_string(t) + "\",\"list\":[";
  for (int i = 0; i < 40; ++i) s += (i ? "," : "") + std::to_string(i * (t + 1)) + ".25";
  s += "],\"table\":{";
  for (int i = 0; i < 60; ++i)
    s += (i ? ",\"k" : "\"k") + std::to_string(i) + "\":{\"v\":" + std::to_string(i - t) +
         ",\"ok\":" + (i % 3 ? "true" : "false") + ",\"s\":\"\\t\xc3\xa9" + std::to_string(i) +
         "\",\"n\":null,\"a\":[[1],[2,3]]}";
  return s + "}}";
}

// The tree's content in a form that two runs can compare.
void dump(const json_value_t* v, Bytes& r) {
  put(r, v->type);
  switch (v->type) {
    case JSON_STRING: put(r, v->data.string, v->string_length + 1); break;
    case JSON_NUMBER: put(r, v->data.number); break;
    case JSON_BOOL: put(r, v->data.boolean); break;
    case JSON_OBJ: {
      const json_obj_t* o = v->data.object;
      put(r, o->count);
      for (uint32_t i = 0; i < o->count; ++i) {
        const char* name = dyx_json_obj_get_name(o, i);
        put(r, name, strlen(name) + 1);
        dump(dyx_json_obj_get_value_at(o, i), r);
      }
      break;
    }
    case JSON_ARRAY: {
      const json_array_t* a = v->data.array;
      put(r, a->count);
      for (uint32_t i = 0; i < a->count; ++i) dump(dyx_json_array_get_value(a, i), r);
      break;
    }
    default: break;
  }
}

// Lookups on one tree at once; parses of distinct trees at once.
TEST(SharedRecords, JsonTreeLookups) {
  json_value_t* root = dyx_json_parse_string(json_text(99).c_str());
  ASSERT_NE(root, nullptr);
  EXPECT_TRUE(same_together(repeats(64), [&](int t) {
    Bytes r;
    const json_obj_t* top = root->data.object;
    const json_obj_t* table = dyx_json_obj_get_value(top, "table")->data.object;
    for (int i = 0; i < 70; ++i) {
      const std::string key = "k" + std::to_string((i * 7 + t) % 70);  // some absent
      const json_value_t* v = dyx_json_obj_get_value(table, key.c_str());
      put(r, v);
      if (!v) continue;
      const json_obj_t* o = v->data.object;
      put(r, dyx_json_obj_get_value(o, "v")->data.number);
      put(r, dyx_json_obj_has_value_of_type(o, "ok", JSON_BOOL));
      put(r, dyx_json_obj_has_value_of_type(o, "s", JSON_NUMBER));
      const json_array_t* a = dyx_json_obj_get_value(o, "a")->data.array;
      put(r, dyx_json_array_get_value(dyx_json_array_get_value(a, 1)->data.array, 1)->data.number);
      put(r, dyx_json_obj_get_name(o, static_cast<uint32_t>(t % 6)));
      put(r, dyx_json_obj_get_value_at(o, static_cast<uint32_t>(t % 6)));
    }
    const json_array_t* list = dyx_json_obj_get_value(top, "list")->data.array;
    for (uint32_t i = 0; i < 41; ++i) put(r, dyx_json_array_get_value(list, (i + static_cast<uint32_t>(t)) % 41));
    dump(root, r);
    return r;
  }));
  dyx_json_value_free(root);

  EXPECT_TRUE(same_together(repeats(16), [](int t) {
    Bytes r;
    json_value_t* own = dyx_json_parse_string(json_text(t).c_str());
    if (!own) return r;
    dump(own, r);
    dyx_json_value_free(own);
    return r;
  }));
}

std::string map_key(int i) { return "key/" + std::to_string(i * 7919 % 1000) + "/" + std::to_string(i); }

// Lookups and walks, each walk with its own cursor, on one map at once; and distinct
// maps changed at once.
TEST(SharedRecords, MapLookupsAndWalks) {
  map_table_t m{};
  for (int i = 0; i < 300; ++i) {
    const int64_t v = int64_t{i} * 1000003;
    ASSERT_EQ(map_set_(&m, map_key(i).c_str(), &v, sizeof v), 0);
  }
  EXPECT_TRUE(same_together(repeats(32), [&](int t) {
    Bytes r;
    for (int i = 0; i < 330; ++i) {
      const void* v = map_get_(&m, map_key((i + 31 * t) % 330).c_str());
      put(r, v);
      if (v) put(r, static_cast<const unsigned char*>(v), sizeof(int64_t));
    }
    map_cursor_t c = map_iter_();
    while (const char* k = map_next_(&m, &c)) put(r, k);
    return r;
  }));
  map_deinit_(&m);

  EXPECT_TRUE(same_together(repeats(16), [](int t) {
    Bytes r;
    map_table_t own{};
    for (int i = 0; i < 200; ++i) {
      const std::string v = std::to_string(i * (t + 3));
      map_set_(&own, map_key(i + 100 * t).c_str(), v.c_str(), static_cast<int>(v.size() + 1));
    }
    for (int i = 0; i < 200; i += 3) map_remove_(&own, map_key(i + 100 * t).c_str());
    map_cursor_t c = map_iter_();
    while (const char* k = map_next_(&own, &c)) {
      put(r, k, strlen(k) + 1);
      const char* v = static_cast<const char*>(map_get_(&own, k));
      put(r, v, strlen(v) + 1);
    }
    map_deinit_(&own);
    return r;
  }));
}

// ---- Stateless families: every thread with its own inputs and outputs ----

TEST(Stateless, FastApproximations) {
  EXPECT_TRUE(same_together(repeats(16), [](int t) {
    Bytes r;
    const auto x = floats(seed_of(t, 3), 2048, true);
    const auto y = floats(seed_of(t, 4), 2048, true);
    dyx_logtab_init();
    for (size_t i = 0; i < x.size(); ++i) {
      const float a = x[i], b = y[i];
      const float got[] = {dyx_fast_log2(a), dyx_fast_sin(a),     dyx_fast_cos(a),
                           fast_atan(a / 8), dyx_fast_atan(a),    dyx_fast_atan2(a, b),
                           dyx_fast_invsqrtf(a), dyx_fast_sqrtf(a), dyx_fast_pow(a, b),
                           dyx_fast_expf(b)};
      put(r, got, std::size(got));
    }
    for (size_t i = 0; i < x.size(); i += 4) {  // a multiple of four
      dyx_f32x4 v;
      std::memcpy(&v, &x[i], sizeof v);
      const dyx_f32x4 got[] = {vsin(v), vcos(v), vrecp(v), vsqrt(v), vrsqrt(v)};
      put(r, got, std::size(got));
    }
    return r;
  }));
}

TEST(Stateless, GainsReductionsComplexMatricesLevels) {
  EXPECT_TRUE(same_together(repeats(16), [](int t) {
    Bytes r;
    const int n = 1031;
    const auto a = floats(seed_of(t, 5), 2 * n, true);
    const auto b = floats(seed_of(t, 6), 2 * n, true);
    const auto s16 = shorts(seed_of(t, 7), n);
    std::vector<float> out(2 * n);
    Adjust_Single_Neon(a.data(), out.data(), n, b[0]);
    put(r, out.data(), n);
    Adjust_Single_Slew_Neon(a.data(), out.data(), n, 0.5f, b[1] / 1024);
    put(r, out.data(), n);
    const float sums[] = {DYX_VecSum(a.data(), n), DYX_VecSum_int16(s16.data(), n),
                          DYX_VecMean(a.data(), 3, n - 2)};
    put(r, sums, std::size(sums));

    // Complex helpers over the pairs of a and b.
    for (int k = 0; k + 1 < n; ++k) {
      const float* p = &a[2 * k];
      const float* q = &b[2 * k];
      float o[2], acc[2] = {q[1], p[0]};
      put(r, MultiC1(p, q, o));
      put(r, o, 2);
      MultiC2(p, o, q[0]); put(r, o, 2);
      ConjMultiC(p, q, o); put(r, o, 2);
      ConjMultiC1(p, q, o); put(r, o, 2);
      ConjMultiAddC1(p, q, acc); MultiAddC1(p, q, acc); put(r, acc, 2);
      MinusC1(p, q, o); put(r, o, 2);
      SubC1(p, q, o); put(r, o, 2);
      AddC1(p, q, o); put(r, o, 2);
      AddC2(p, o, q[1]); put(r, o, 2);
      put(r, PowC1(p));
      put(r, ABSC1(p));
      put(r, DivC1(p, q, o)); put(r, o, 2);
      DivC2(p, o, q[0]); put(r, o, 2);
    }
    float o[2];
    MatirxMultiC1(a.data(), b.data(), o, n); put(r, o, 2);
    MatirxConjMultiC1(a.data(), b.data(), o, n); put(r, o, 2);

    // Matrices: 7 x 5 times 5 x 6, real and complex.
    const int M = 7, K = 5, N = 6;
    std::vector<float> c(2 * M * N);
    ZQ_MATRIX_MULTI_F(a.data(), b.data(), c.data(), M, K, N); put(r, c.data(), M * N);
    ZQ_COMPLEX_MATRIX_MULTI_F(a.data(), b.data(), c.data(), M, K, N); put(r, c.data(), c.size());
    ZQ_COMPLEX_MATRIX_CONJ_MULTI_F(a.data(), b.data(), c.data(), M, K, N); put(r, c.data(), c.size());
    ZQ_MATRIX_ADD_F(a.data(), b.data(), out.data(), 31, 33); put(r, out.data(), 31 * 33);
    ZQ_MATRIX_SUB_F(a.data(), b.data(), out.data(), 31, 33); put(r, out.data(), 31 * 33);

    // Levels and coefficients.
    for (int k = 0; k < n; ++k) {
      const float x = a[k], db = a[k] * 10, ms = std::abs(b[k]) * 100 + 1;
      const float lv[] = {DYX_ABSR(x),           DYX_DB2GainPeak(db), DYX_DB2GainRms(db),
                          DYX_Gain2DBPeak(x),    DYX_Gain2DBRms(x),   SlewAlphaGet(x, ms, 16.0f),
                          TimeToCoeff(ms, 48.0f, 1.0f + b[k] * b[k])};
      put(r, lv, std::size(lv));
    }
    return r;
  }));
}

TEST(Stateless, SampleConverters) {
  EXPECT_TRUE(same_together(repeats(16), [](int t) {
    Bytes r;
    const int n = 517, ch = 3;
    const auto raw = ints(seed_of(t, 8), 4 * n * ch, 0, 255);
    std::vector<uint8_t> bytes(raw.begin(), raw.end());
    std::vector<uint8_t> out_bytes(4 * n * ch + 16);
    std::vector<float> f(n * ch);
    std::vector<float*> fch = {f.data(), f.data() + n, f.data() + 2 * n};
    for (int bits : {16, 24, 32, 8}) {
      put(r, dyx_bytes2floats(bytes.data(), f.data(), n, bits, 0));
      put(r, f.data(), f.size());
      put(r, dyx_bytes2floats_datapoint(bytes.data(), fch.data(), ch, n, bits));
      put(r, f.data(), f.size());
      put(r, dyx_bytes2floats_datastream(bytes.data(), f.data(), ch, n, bits));
      put(r, f.data(), f.size());
      // The writers clamp their float input in place: each call gets a fresh copy.
      for (int w = 0; w < 3; ++w) {
        auto in = audio(seed_of(t, 9 + w), n * ch, 1.25f);
        std::vector<float*> ich = {in.data(), in.data() + n, in.data() + 2 * n};
        std::fill(out_bytes.begin(), out_bytes.end(), 0);
        const int got = w == 0   ? dyx_floats2bytes(in.data(), out_bytes.data(), n, bits, 0)
                        : w == 1 ? dyx_floats2bytes_datapoint(ich.data(), out_bytes.data(), ch, n, bits)
                                 : dyx_floats2bytes_datastream(in.data(), out_bytes.data(), ch, n, bits);
        put(r, got);
        put(r, out_bytes.data(), out_bytes.size());
        put(r, in.data(), in.size());
      }
      // Integers.
      std::vector<int16_t> s(2 * n * ch);
      std::vector<int32_t> w32(n * ch);
      put(r, dyx_bytes2shorts(bytes.data(), s.data(), n, bits, 1));
      put(r, s.data(), s.size());
      put(r, dyx_shorts2bytes(s.data(), out_bytes.data(), n, bits, 0));
      put(r, dyx_bytes2ints(bytes.data(), w32.data(), n, bits, 0));
      put(r, w32.data(), w32.size());
      put(r, dyx_ints2bytes(w32.data(), out_bytes.data(), n, bits, 1));
      const int32_t* wch[] = {w32.data(), w32.data() + n, w32.data() + 2 * n};
      put(r, dyx_ints2bytes_ch(wch, out_bytes.data(), n, bits, 0, ch));
      put(r, out_bytes.data(), out_bytes.size());
      // Channel adapters, three channels in, two out and the other way round.
      std::vector<float> g(n * 4);
      std::vector<float*> gch = {g.data(), g.data() + n, g.data() + 2 * n, g.data() + 3 * n};
      put(r, Dalmir_bytes2floats(bytes.data(), gch.data(), ch, 4, n, bits, bits - 3));
      put(r, DLMR_STREAM_Byte2Float(bytes.data(), gch.data(), ch, 2, n, bits));
      put(r, g.data(), g.size());
      auto in = audio(seed_of(t, 12), n * ch, 1.25f);
      std::vector<float*> ich = {in.data(), in.data() + n, in.data() + 2 * n};
      put(r, Dalmir_floats2bytes(ich.data(), out_bytes.data(), ch, 2, n, bits, bits - 1));
      put(r, DLMR_STREAM_Float2Byte(ich.data(), out_bytes.data(), ch, 4, n / 2, bits));
      put(r, out_bytes.data(), out_bytes.size());
      put(r, in.data(), in.size());
    }
    return r;
  }));
}

TEST(Stateless, DescramblerOnDistinctImages) {
  StdoutCapture out;
  const auto result = same_together(repeats(16), [](int t) {
    Bytes r;
    const int total = 4099 + t;
    const auto raw = ints(seed_of(t, 13), total, 0, 255);
    std::vector<uint8_t> img(raw.begin(), raw.end());
    const std::string k1 = "first key " + std::to_string(t), k2 = "second";
    put(r, decryptFile(img.data(), k1.c_str(), k2.c_str(), 1500, 1024 + t, 64, 100 + t, total));
    put(r, img.data(), img.size());
    reverse_and_store(img.data(), total, 37);
    put(r, img.data(), img.size());
    return r;
  });
  const std::string printed = out.take();
  EXPECT_TRUE(result);
  // Every run printed its line whole.
  const std::string line = "\nbexo decrypt success.\n";
  size_t count = 0;
  for (size_t at = printed.find(line); at != std::string::npos; at = printed.find(line, at + 1)) ++count;
  EXPECT_EQ(count, static_cast<size_t>(kThreads) * (repeats(16) + 1));
  EXPECT_EQ(printed.size(), count * line.size());
}

// ---- Records that serve one caller at a time: a record of its own on each thread ----

TEST(DistinctRecords, RealFfts) {
  EXPECT_TRUE(same_together(repeats(8), [](int t) {
    Bytes r;
    const int n = 96 * (5 + t);  // half lengths whose factors the float KISS FFT takes
    const size_t h = static_cast<size_t>(n / 2 + 1);
    // Fixed point.
    fix_kiss_fftr_state* fwd = fix_kiss_fftr_alloc(n, 0, nullptr, nullptr);
    fix_kiss_fftr_state* inv = fix_kiss_fftr_alloc(n, 1, nullptr, nullptr);
    const auto x = ints(seed_of(t, 14), n, -(1 << 18), 1 << 18);
    std::vector<fix_kiss_fft_cpx> bins(h);
    std::vector<int32_t> y(n + 2);
    fix_kiss_fftr(fwd, x.data(), bins.data()); put(r, bins.data(), h);
    fix_kiss_fftri(inv, bins.data(), y.data()); put(r, y.data(), n);
    fix_kiss_fftr2(fwd, x.data(), y.data()); put(r, y.data(), n);
    fix_kiss_fftri2(inv, x.data(), y.data()); put(r, y.data(), n);
    free(fwd);
    free(inv);
    // Float KISS.
    kiss_fftr_state* kf = kiss_fftr_alloc(n, 0, nullptr, nullptr);
    kiss_fftr_state* ki = kiss_fftr_alloc(n, 1, nullptr, nullptr);
    const auto xf = floats(seed_of(t, 15), n);
    std::vector<float> yf(n + 2), zf(n + 2);
    kiss_fftr(kf, xf.data(), yf.data()); put(r, yf.data(), n + 2);
    kiss_fftri(ki, yf.data(), zf.data()); put(r, zf.data(), n);
    kiss_fftr2(kf, xf.data(), yf.data()); put(r, yf.data(), n);
    kiss_fftri2(ki, yf.data(), zf.data()); put(r, zf.data(), n);
    free(kf);
    free(ki);
    // The float real FFT and its front end, at an odd length too.
    for (int len : {n, n + 1}) {
      dyx_fft_table l;
      spx_drft_init(&l, len);
      auto d = floats(seed_of(t, 16), len);
      spx_drft_forward(&l, d.data()); put(r, d.data(), d.size());
      spx_drft_backward(&l, d.data()); put(r, d.data(), d.size());
      spx_drft_clear(&l);
    }
    dyx_fft_table* ft = dyx_fft_init(n);
    auto d = floats(seed_of(t, 17), n + 1);
    const auto s16 = shorts(seed_of(t, 18), n);
    std::vector<float> o(n + 1), o2(n + 1);
    dyx_fft(ft, d.data(), o.data()); put(r, o.data(), n);
    dyx_fft_short(ft, s16.data(), o.data()); put(r, o.data(), n);
    dyx_ifft(ft, o.data(), o2.data()); put(r, o2.data(), n);
    fft_move(ft, d.data(), o.data(), n); put(r, o.data(), n + 1);
    ifft_move(ft, o.data(), o2.data(), n); put(r, o2.data(), n);
    dyx_fft_destroy(ft);
    // Fixed-point front end.
    dyx_fft_fix_table* xt = dyx_fft_fix_init(n);
    auto xi = ints(seed_of(t, 19), n, -3000, 3000);
    std::vector<int32_t> xo(n);
    std::vector<float> xfo(n);
    dyx_fft_fix(xt, xi.data(), xo.data()); put(r, xo.data(), n); put(r, xi.data(), n);
    dyx_ifft_fix(xt, xo.data(), xi.data()); put(r, xi.data(), n);
    dyx_fft_fix_float(xt, xi.data(), xfo.data()); put(r, xfo.data(), n); put(r, xi.data(), n);
    dyx_fft_fix_destroy(xt);
    return r;
  }));
}

tambrelAgcParam agc_param(int t) {
  tambrelAgcParam p = agc_model::base_param();
  p.attack_time = 10.0f + static_cast<float>(t);
  p.startup_time = 64.0f;
  p.swSmL0 = t & 3;
  return p;
}

TEST(DistinctRecords, AgcAndResampler) {
  EXPECT_TRUE(same_together(repeats(8), [](int t) {
    Bytes r;
    const tambrelAgcParam p = agc_param(t);
    const int frame = 256;
    tambrelAgcCoreSt* core = tambrel_agc_init(frame, 16000, &p);
    tambrelAgcSt* wrap = tambrel_agc_short_init(frame, 16000, 2, &p);
    if (!core || !wrap) return r;
    for (int f = 0; f < 12; ++f) {
      // Frames that rise and fall in level, so the gain moves both ways.
      const float level = f % 4 == 3 ? 30000.0f : 300.0f * static_cast<float>(f + 1);
      auto in = audio(seed_of(t, 20 + f), frame, level);
      std::vector<float> out(frame);
      put(r, tambrel_agc_process(in.data(), out.data(), core, 0, f == 5, f == 7, f == 9));
      put(r, out.data(), out.size());
      const auto s = shorts(seed_of(t, 40 + f), 2 * frame);
      std::vector<int16_t> so(2 * frame);
      put(r, tambrel_agc_short_process(wrap, s.data(), so.data()));
      put(r, so.data(), so.size());
    }
    put(r, gainCal_new(core, -30.0f));
    tambrel_agc_destroy(core);
    tambrel_agc_short_destroy(wrap);

    // Every conversion of the resampler, two channels, a few blocks each.
    struct Pair { int in, out, out_len, in_len; };
    const Pair pairs[] = {{16000, 48000, 96, 32}, {48000, 16000, 32, 96},
                          {16000, 32000, 64, 32}, {32000, 16000, 32, 64}};
    for (const Pair& c : pairs) {
      rspl_handle* h = rspl_init(c.in, c.out, c.out_len, 2);
      if (!h) return Bytes{};
      for (int b = 0; b < 6; ++b) {
        const auto in = shorts(seed_of(t, 60 + b), 2 * c.in_len);
        std::vector<int16_t> out(2 * c.out_len);
        put(r, rspl_process(h, in.data(), out.data(), 2));
        put(r, out.data(), out.size());
      }
      rspl_destroy(h);
    }
    // Stages called directly, with state words of the caller's.
    int32_t state[34] = {};
    const auto in = shorts(seed_of(t, 70), 64);
    std::vector<int32_t> wide(256);
    std::vector<int16_t> narrow(256);
    rspl_up2short2int(in.data(), 64, wide.data(), state, 1); put(r, wide.data(), 128);
    rspl_lp2short2int(in.data(), 64, wide.data(), state + 8, 1); put(r, wide.data(), 64);
    rspl_lp2int2short(wide.data(), 64, narrow.data(), state + 24, 1); put(r, narrow.data(), 32);
    rspl_downspl(state + 32, in.data(), narrow.data(), 32, 1); put(r, narrow.data(), 32);
    put(r, state, 34);
    return r;
  }));
}

TEST(DistinctRecords, BiquadsFrameHistoryAndFixedFilterbank) {
  EXPECT_TRUE(same_together(repeats(8), [](int t) {
    Bytes r;
    const float fs = 48000.0f, f0 = 500.0f + 100.0f * static_cast<float>(t);
    const auto x = audio(seed_of(t, 80), 1024, 1.0f);
    // One section through each design in turn, the delay line carried over.
    biquad_state* bq = biquad_init();
    void (*const moded[])(biquad_state*, int, float, float, float) = {
        biquad_setAPF_RBJ, biquad_setLPF_RBJ, biquad_setHPF_RBJ,
        biquad_setBPF_RBJ, biquad_setBPFP_RBJ, biquad_setBSF_RBJ};
    for (size_t d = 0; d < std::size(moded) + 3; ++d) {
      if (d < std::size(moded)) moded[d](bq, static_cast<int>(d & 1), f0, 0.7f, fs);
      else if (d == std::size(moded)) biquad_setPeakEQ_RBJ(bq, f0, 6.0f, 1.0f, fs);
      else if (d == std::size(moded) + 1) biquad_setLSF_RBJ(bq, f0, -6.0f, 0.8f, fs);
      else biquad_setHSF_RBJ(bq, f0, 4.0f, 0.5f, fs);
      for (size_t i = 0; i < 128; ++i) put(r, biquad_process(bq, x[128 * (d % 8) + i]));
    }
    biquad_destroy(bq);
    // The four-lane bank, both ways of running it.
    biquad4_state* bank = biquad4_init();
    biquad4_setLPF_RBJ(bank, 0, 0, f0, 0.7f, fs);
    biquad4_setPeakEQ_RBJ(bank, 1, f0 * 2, 3.0f, 1.0f, fs);
    biquad4_setHSF_RBJ(bank, 2, f0 * 3, -3.0f, 0.7f, fs);
    biquad4_setBSF_RBJ(bank, 1, 3, f0 * 4, 0.3f, fs);
    std::vector<float> out(4 * 1024);
    put(r, biquad4_parallel_process(bank, x.data(), out.data(), 1024));
    put(r, out.data(), out.size());
    put(r, biquad4_serial_process(bank, x.data(), out.data(), 1024));
    put(r, out.data(), 1024);
    biquad4_destroy(bank);
    // Frame history.
    Float2Dbuffer fb = init_Float2Dbuffer(5, 33);
    for (int f = 0; f < 9; ++f) {
      push_Float2Dbuffer(&fb, &x[33 * f]);
      put(r, mean_Float2Dbuffer(&fb), 33);
      if (f == 6) clear_Float2Dbuffer(&fb);
    }
    destroy_Float2Dbuffer(&fb);
    // Fixed-point filterbank, with its own FFT and without.
    htk_qfixed_filterbank_t* with = htk_qfixed_filterbank_init(23 + t, 256, 1, 16000.0f);
    htk_qfixed_filterbank_t* without = htk_qfixed_filterbank_init(40, 256, 0, 16000.0f);
    if (!with || !without) return Bytes{};
    std::vector<float> e(64);
    const auto add = audio(seed_of(t, 81), 64, 2.0f), mul = audio(seed_of(t, 82), 64, 2.0f);
    for (int f = 0; f < 3; ++f) {
      const auto frame = shorts(seed_of(t, 83 + f), 512);
      htk_qfixed_filterbank_compute_bank(with, f == 1 ? add.data() : nullptr, mul.data(), frame.data(), e.data());
      put(r, e.data(), static_cast<size_t>(23 + t));
      const auto spec = ints(seed_of(t, 86 + f), 512, -(1 << 22), 1 << 22);
      htk_qfixed_filterbank_compute_bank_fft(without, spec.data(), e.data());
      put(r, e.data(), 40);
    }
    htk_qfixed_filterbank_destroy(with);
    htk_qfixed_filterbank_destroy(without);
    return r;
  }));
}

// ---- Diagnostic lines from several threads at once ----

TEST(Diagnostics, LinesFromManyThreadsStayWhole) {
  // Each thread provokes one of these lines again and again (in-place transforms, a
  // refused rate pair, the AGC's long parameter lines).
  fix_kiss_fft_state* fix = fix_kiss_fft_alloc(64, 0, nullptr, nullptr);
  kiss_fft_state* flt = kiss_fft_alloc(64, 0, nullptr, nullptr);
  ASSERT_NE(fix, nullptr);
  ASSERT_NE(flt, nullptr);
  const tambrelAgcParam param = agc_param(3);
  auto provoke = [&](int kind, dyx_fft_table* ft) {
    std::vector<float> buf(128, 0.25f);
    switch (kind) {
      case 0: fix_kiss_fft_stride(fix, reinterpret_cast<fix_kiss_fft_cpx*>(buf.data()),
                                  reinterpret_cast<fix_kiss_fft_cpx*>(buf.data()), 1); break;
      case 1: kiss_fft_stride(flt, buf.data(), buf.data(), 1); break;
      case 2: dyx_fft(ft, buf.data(), buf.data()); break;
      case 3: { int conv = 0; rspl_get_conv(44100, 16000, &conv); break; }
      default: tambrel_agc_param_printf(&param); break;
    }
  };
  constexpr int kKinds = 5;
  // The lines each kind prints when called alone, with their counts over all kinds.
  std::map<std::string, int> expected;
  {
    dyx_fft_table* ft = dyx_fft_init(64);
    for (int k = 0; k < kKinds; ++k) {
      StderrCapture err;
      provoke(k, ft);
      const std::string s = err.take();
      ASSERT_FALSE(s.empty()) << k;
      for (size_t at = 0; at < s.size();) {
        const size_t end = s.find('\n', at);
        ASSERT_NE(end, std::string::npos) << s;
        ++expected[s.substr(at, end + 1 - at)];
        at = end + 1;
      }
    }
    dyx_fft_destroy(ft);
  }

  const int reps = repeats(400);
  StderrCapture err;
  run_together([&](int t) {
    dyx_fft_table* ft = dyx_fft_init(64);
    for (int i = 0; i < reps; ++i) provoke((t + i) % kKinds, ft);
    dyx_fft_destroy(ft);
  });
  const std::string s = err.take();
  std::map<std::string, int> got;
  for (size_t at = 0; at < s.size();) {
    size_t end = s.find('\n', at);
    end = end == std::string::npos ? s.size() : end + 1;
    const std::string line = s.substr(at, end - at);
    if (!expected.count(line)) {
      ADD_FAILURE() << "a broken line: \"" << line << "\"";
      break;
    }
    ++got[line];
    at = end;
  }
  for (const auto& [line, alone] : expected)
    EXPECT_EQ(got[line], alone * kThreads * reps / kKinds) << line;
  free(fix);
  free(flt);
}

}  // namespace
