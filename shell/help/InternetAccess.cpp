/*
 * Turns settings kept as text into the proxy and the full address that a request needs.
 */
#include "shell/help/InternetAccess.h"

namespace tolvana::shell {

net::Proxy proxyFor(const InternetSettings &settings)
{
    bool isNumber = false;
    const int acceso = settings.acceso.trimmed().toInt(&isNumber);
    if (!isNumber || acceso <= 0)
        return {};
    net::Proxy proxy;
    proxy.host = settings.proxy.trimmed();
    const uint port = settings.proxyPort.trimmed().toUInt(&isNumber);
    // The range check comes before the narrowing cast, which would turn 70000 into port 4464.
    proxy.port = isNumber && port <= 0xffff ? quint16(port) : 0;
    return proxy;
}

QUrl serviceUrl(const QString &base, const QString &pathAndQuery)
{
    QString address = base.trimmed();
    if (address.isEmpty())
        return {};
    if (!address.contains(QLatin1String("://")))
        address.prepend(QLatin1String("https://"));
    // The path brings its own leading slash, so one left on the base would be doubled.
    while (address.endsWith(u'/'))
        address.chop(1);
    return QUrl(address + pathAndQuery, QUrl::StrictMode);
}

} // namespace tolvana::shell
