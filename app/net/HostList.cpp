#include "HostList.h"

#include <QRegularExpression>

namespace quillmere {
namespace {

bool IsDottedIpv4(const QString& entry)
{
    static const QRegularExpression dotted(QStringLiteral(R"(^\d{1,3}(\.\d{1,3}){3}$)"));
    if (!dotted.match(entry).hasMatch())
        return false;
    for (const QString& part : entry.split(u'.'))
        if (part.toInt() > 255)
            return false;
    return true;
}

bool IsHostName(const QString& entry)
{
    static const QRegularExpression label(QStringLiteral("^[A-Za-z0-9]([A-Za-z0-9-]{0,61}[A-Za-z0-9])?$"));
    QString name = entry;
    if (name.endsWith(u'.'))
        name.chop(1);
    if (name.isEmpty())
        return false;
    const QStringList labels = name.split(u'.');
    for (const QString& part : labels)
        if (!label.match(part).hasMatch())
            return false;
    // All-digit labels would be taken for a (malformed) address by the resolver.
    static const QRegularExpression digits(QStringLiteral("^[0-9]+$"));
    return !digits.match(labels.last()).hasMatch();
}

} // namespace

bool IsValidHostEntry(const QString& entry)
{
    if (entry.isEmpty() || entry.size() > kMaxHostNameLength)
        return false;
    return IsDottedIpv4(entry) || IsHostName(entry);
}

QStringList BuildHostList(const QStringList& panelList, const QString& builtInHosts)
{
    QStringList hosts;
    const auto take = [&hosts](const QStringList& entries) {
        for (const QString& raw : entries) {
            const QString entry = raw.trimmed();
            if (IsValidHostEntry(entry))
                hosts << entry;
        }
    };
    take(panelList.mid(0, kMaxPanelHosts));
    take(builtInHosts.split(u';'));
    return hosts;
}

std::optional<QStringList> AcceptPanelHostList(const QString& text)
{
    QStringList hosts;
    for (const QString& raw : text.split(u';')) {
        const QString entry = raw.trimmed();
        if (entry.isEmpty())
            continue;
        if (!IsValidHostEntry(entry))
            return std::nullopt;
        hosts << entry;
    }
    if (hosts.size() > kMaxPanelHosts)
        return std::nullopt;
    return hosts;
}

} // namespace quillmere
