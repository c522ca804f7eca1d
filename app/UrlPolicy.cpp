#include "UrlPolicy.h"

namespace quillmere {

QString WithWebScheme(const QString& address)
{
    const QString trimmed = address.trimmed();
    if (trimmed.isEmpty() || trimmed.contains(QStringLiteral("://")))
        return trimmed;
    return QStringLiteral("http://") + trimmed;
}

QString StripPrivateLinkScheme(const QString& address)
{
    const QString prefix = QString::fromLatin1(kPrivateLinkScheme);
    if (address.startsWith(prefix, Qt::CaseInsensitive))
        return address.mid(prefix.size());
    return address;
}

QUrl OpenableWebUrl(const QString& address)
{
    const QUrl url(WithWebScheme(StripPrivateLinkScheme(address)), QUrl::StrictMode);
    const QString scheme = url.scheme().toLower();
    if (!url.isValid() || (scheme != QLatin1String("http") && scheme != QLatin1String("https")) ||
        url.host().isEmpty())
        return {};
    return url;
}

QString HelpLinkTarget(const QString& helpBase, const QString& errorName, int kind)
{
    if (helpBase.trimmed().isEmpty())
        return {};
    const char* topic = kind == 1   ? "&topic=data"
                        : kind == 2 ? "&topic=audio"
                        : kind == 3 ? "&topic=erase"
                                    : "&topic=general";
    return helpBase.trimmed() + QString::fromLatin1(QUrl::toPercentEncoding(errorName)) +
           QString::fromLatin1(topic);
}

} // namespace quillmere
