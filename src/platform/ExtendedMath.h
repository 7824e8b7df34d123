#pragma once
// Extended precision as the system computes sizes: 80-bit long double with a
// 64-bit significand, rounding half to even, and divisions that raise instead of
// giving an infinity or a NaN.
#include <cstdint>
#include <limits>

namespace platform {

using Extended = long double;
static_assert(std::numeric_limits<Extended>::digits == 64,
              "sizes are computed with a 64-bit significand (x87 extended precision)");

// Nearest integer, an exact half going to the even neighbour.
std::int64_t RoundHalfEven(Extended value);

// a / b; raises EZeroDivide for x / 0 and EInvalidOp for 0 / 0.
Extended Divide(Extended a, Extended b);

}  // namespace platform
