#pragma once

#include "platform/net/HttpClient.h"

#include <QString>
#include <QUrl>

namespace tolvana::shell {

// The "General/Internet" keys of the configuration store as read there (empty when missing):
// "Acceso", "Proxy" and "ProxyPort".
struct InternetSettings
{
    QString acceso;
    QString proxy;
    QString proxyPort;
};

// The proxy to go through: only when "Acceso" reads as a number above 0; a port that is not a
// number counts as 0.
net::Proxy proxyFor(const InternetSettings &settings);

// The address of a service whose base (a host, or a whole address) is an installation setting.
// Requests go over HTTPS; a base that names its scheme is used as it is. Empty when the base is.
QUrl serviceUrl(const QString &base, const QString &pathAndQuery);

} // namespace tolvana::shell
