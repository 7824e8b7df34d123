#pragma once
// Where the product and the converter come from; fixed when the program is built.
#include <QString>

inline constexpr const char* HomepageAddress = FOLVANE_HOMEPAGE_ADDRESS;
inline constexpr const char* ConverterDownloadAddress = FOLVANE_CONVERTER_DOWNLOAD_ADDRESS;

// The host name of a web address ("https://host/" gives "host").
QString HostOfAddress(const QString& address);

// What the link and the about text show: the host of the address the link opens.
QString HomepageHost();
