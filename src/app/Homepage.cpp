/*
 * Gets the host name that the link shows out of the homepage address fixed at build time, by
 * parsing it with QUrl.
 */
#include "app/Homepage.h"

#include <QUrl>

QString HostOfAddress(const QString& address) { return QUrl(address).host(); }

QString HomepageHost() { return HostOfAddress(QString::fromUtf8(HomepageAddress)); }
