#pragma once
// The arithmetic of the page's displayed size: the cover fit, the size steps and
// their replay. Sizes are computed in extended precision and made whole by
// rounding half to even.
#include <cstdint>
#include <optional>

#include "platform/ExtendedMath.h"

struct PageSize {
    std::int32_t Width;
    std::int32_t Height;
    friend bool operator==(const PageSize&, const PageSize&) = default;
};

inline constexpr platform::Extended ShrinkFactor = 0.9L;
inline constexpr platform::Extended EnlargeFactor = 1.1L;
// A shrink step is taken only while both new sides stay larger than this.
inline constexpr std::int32_t MinZoomSide = 10;
// The largest side a widget can have; a step beyond it is not taken.
inline constexpr std::int32_t LargestPageSide = 16777215;
// Pixels the page moves left per step when it reaches past the right edge.
inline constexpr std::int32_t PageShiftStep = 6;
// Pixels per Move Down or Move Up.
inline constexpr std::int32_t ScrollStep = 10;

// The page scaled, aspect kept, to cover the area: one side equals the area's,
// the other at least as large. Raises EZeroDivide / EInvalidOp for a side of 0.
PageSize CoverFit(PageSize page, PageSize area);

// One side times a factor, the product rounded half to even.
std::int64_t ScaledSide(std::int32_t side, platform::Extended factor);

// A shrink step, or nothing when a side would not stay above MinZoomSide.
std::optional<PageSize> ShrinkStep(PageSize size);
// An enlarge step, or nothing when a side would grow past LargestPageSide.
std::optional<PageSize> EnlargeStep(PageSize size);

// Every counted shrink step, then every counted enlarge step, applied to a
// freshly fitted size; the enlarging stops where a side would grow too large.
PageSize ReplaySizeSteps(PageSize size, std::int32_t shrinkSteps, std::int32_t enlargeSteps);
