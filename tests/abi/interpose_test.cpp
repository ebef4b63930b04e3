// The library's calls to its own exported functions must reach its own definitions,
// even when a library loaded earlier exports the same name.
#include <gtest/gtest.h>

#include "dyx_numeric.h"
#include "platform/arith.h"

using dyx::bits;

TEST(Interpose, OutsideCallersSeeTheFirstDefinition) {
  // The interposer comes first in the lookup order, so a plain call reaches it.
  EXPECT_EQ(dyx_fast_log2(2.0f), 1000.0f);
}

TEST(Interpose, InternalCallsBindInsideTheLibrary) {
  // dyx_fast_pow calls dyx_fast_log2; with the interposer's value it would overflow.
  EXPECT_EQ(bits(dyx_fast_pow(2.0f, 0.5f)), bits(1.4420166015625f));
  EXPECT_EQ(bits(dyx_fast_pow(10.0f, 2.0f)), bits(101.4921875f));
}
