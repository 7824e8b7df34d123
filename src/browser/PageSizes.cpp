/*
 * Computes the page's displayed size: CoverFit scales a page to cover an area, ShrinkStep and
 * EnlargeStep take one size step, and ReplaySizeSteps reapplies the counted steps to a freshly
 * fitted size. Every product is rounded half to even.
 */
#include "browser/PageSizes.h"

#include <algorithm>

using platform::Divide;
using platform::Extended;
using platform::RoundHalfEven;

namespace {

// Clamps to 0..LargestPageSide before narrowing, so the cast to 32 bits cannot wrap.
std::int32_t ToSide(std::int64_t value) {
    return std::int32_t(std::clamp<std::int64_t>(value, 0, LargestPageSide));
}

}  // namespace

PageSize CoverFit(PageSize page, PageSize area) {
    // Each quotient is rounded to extended precision before it is multiplied.
    const Extended pageAspect = Divide(page.Width, page.Height);
    const Extended areaAspect = Divide(area.Width, area.Height);
    // A page relatively wider than the area keeps the area's height. For example, page 200x100 in
    // area 100x100 gives aspects 2 > 1, so the result is 200x100.
    if (pageAspect > areaAspect) {
        const Extended product = pageAspect * area.Height;
        return {ToSide(RoundHalfEven(product)), area.Height};
    }
    // Equal aspects also land here and keep the area's width. For example, page 100x200 in area
    // 100x100 gives 100x200.
    const Extended inverse = Divide(page.Height, page.Width);
    const Extended product = inverse * area.Width;
    return {area.Width, ToSide(RoundHalfEven(product))};
}

std::int64_t ScaledSide(std::int32_t side, Extended factor) {
    const Extended product = Extended(side) * factor;
    return RoundHalfEven(product);
}

std::optional<PageSize> ShrinkStep(PageSize size) {
    const std::int64_t width = ScaledSide(size.Width, ShrinkFactor);
    // Width 11 gives 9.9, which rounds to 10; that is not above 10, so no step is taken.
    if (width <= MinZoomSide) return std::nullopt;
    const std::int64_t height = ScaledSide(size.Height, ShrinkFactor);
    if (height <= MinZoomSide) return std::nullopt;
    return PageSize{std::int32_t(width), std::int32_t(height)};
}

std::optional<PageSize> EnlargeStep(PageSize size) {
    const std::int64_t width = ScaledSide(size.Width, EnlargeFactor);
    const std::int64_t height = ScaledSide(size.Height, EnlargeFactor);
    if (width > LargestPageSide || height > LargestPageSide) return std::nullopt;
    return PageSize{std::int32_t(width), std::int32_t(height)};
}

PageSize ReplaySizeSteps(PageSize size, std::int32_t shrinkSteps, std::int32_t enlargeSteps) {
    // The shrink steps here skip ShrinkStep's MinZoomSide test and scale both sides on every
    // count.
    for (std::int32_t i = 0; i < shrinkSteps; ++i)
        size = {std::int32_t(ScaledSide(size.Width, ShrinkFactor)),
                std::int32_t(ScaledSide(size.Height, ShrinkFactor))};
    for (std::int32_t i = 0; i < enlargeSteps; ++i) {
        const std::optional<PageSize> larger = EnlargeStep(size);
        if (!larger) break;
        size = *larger;
    }
    return size;
}
