/* The whole public interface of libtambrel_common. */
#ifndef TAMBREL_COMMON_H
#define TAMBREL_COMMON_H

#include "dyx_numeric.h"
#include "dyx_fft.h"
#include "biquad.h"
#include "filterbank.h"
#include "dyx_pcm.h"
#include "tambrel_agc.h"
#include "rspl.h"
#include "dyx_map.h"
#include "dyx_utils.h"
#include "dyx_decrypt.h"
#include "dyx_symbols.h"
#include "dyx_json.h"
#include "dyx_cjson.h"

#endif
