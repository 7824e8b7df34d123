#include "platform/ExtendedMath.h"

#include <cfenv>
#include <cmath>

#include "platform/Errors.h"

namespace platform {

std::int64_t RoundHalfEven(Extended value) {
    // The default rounding mode is to nearest, ties to even.
    return static_cast<std::int64_t>(std::nearbyintl(value));
}

Extended Divide(Extended a, Extended b) {
    if (b == 0) {
        if (a == 0 || std::isnan(a)) throw EInvalidOp();
        throw EZeroDivide();
    }
    return a / b;
}

}  // namespace platform
