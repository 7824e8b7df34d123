#pragma once
// Where the product and the converter come from; fixed when the program is built.

inline constexpr const char* HomepageHost = FOLVANE_HOMEPAGE_HOST;
inline constexpr const char* HomepageAddress = FOLVANE_HOMEPAGE_ADDRESS;
inline constexpr const char* ConverterDownloadAddress = FOLVANE_CONVERTER_DOWNLOAD_ADDRESS;
