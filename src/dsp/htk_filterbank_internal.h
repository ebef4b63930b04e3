// Pieces of the fixed-point mel filterbank shared by its table and frame files.
#pragma once

#include "filterbank.h"

namespace dyx::htk {

constexpr int kHalf = 256;   // spectrum bins
constexpr int kFrame = 512;  // frame and FFT length
constexpr int kLowBin = 2;   // bins kLowBin ... kHighBin - 1 feed the channels
constexpr int kHighBin = 256;

// The FFT, working buffers and window of an instance with FFT (false when an
// allocation fails; what was allocated stays for release_frame_mode), and their release.
bool allocate_frame_mode(htk_qfixed_filterbank_t* inst);
void release_frame_mode(htk_qfixed_filterbank_t* inst);

// out[0 ... num_channels - 1] = log channel energies of inst->power.
void accumulate_channels(const htk_qfixed_filterbank_t* inst, float* out);

}  // namespace dyx::htk
