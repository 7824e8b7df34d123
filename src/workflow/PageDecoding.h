#pragma once
#include <cstdint>

// Exchanges byte 0 and byte 2 of each of width x height 32-bit words, in place.
void SwapRedBlue(std::int32_t width, std::int32_t height, void* pixels);
