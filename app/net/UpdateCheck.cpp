#include "UpdateCheck.h"

#include "UrlPolicy.h"

#include <QRegularExpression>

namespace quillmere {

std::optional<QVersionNumber> ReadVersionFile(const QByteArray& text)
{
    static const QRegularExpression version(QStringLiteral(R"(^\d{1,9}(\.\d{1,9}){0,3}$)"));
    for (const QByteArray& line : text.split('\n')) {
        const QString trimmed = QString::fromUtf8(line).trimmed();
        if (trimmed.isEmpty())
            continue;
        if (!version.match(trimmed).hasMatch())
            return std::nullopt;
        return QVersionNumber::fromString(trimmed);
    }
    return std::nullopt;
}

UpdateAnswer ClassifyUpdateReply(const FetchResult& result, const QString& current)
{
    UpdateAnswer answer;
    if (!result.ok) {
        // A status means the server was there; only the file was not.
        answer.outcome = result.status > 0 || result.cut ? UpdateOutcome::InformationMissing
                                                         : UpdateOutcome::HostUnreachable;
        answer.detail = result.cut ? QStringLiteral("the file is larger than a version file") : result.error;
        return answer;
    }
    const std::optional<QVersionNumber> newest = ReadVersionFile(result.body);
    if (!newest) {
        answer.outcome = UpdateOutcome::InformationMissing;
        answer.detail = QStringLiteral("no version number in the file");
        return answer;
    }
    answer.newestVersion = newest->toString();
    answer.outcome = QVersionNumber::compare(*newest, QVersionNumber::fromString(current)) > 0
                         ? UpdateOutcome::Newer
                         : UpdateOutcome::Current;
    return answer;
}

TUpdateCheck::TUpdateCheck(QObject* parent)
    : QObject(parent), m_fetch(FetchLimits{kFileCap, kTimeoutMs, true})
{
    connect(&m_fetch, &BoundedFetch::finished, this, [this](const FetchResult& result) {
        m_running = false;
        emit answered(ClassifyUpdateReply(result, m_current));
    });
}

bool TUpdateCheck::Check(const QString& address, const QString& currentVersion)
{
    const QUrl url = OpenableWebUrl(address);
    if (address.trimmed().isEmpty() || !url.isValid() || m_running)
        return false;
    m_current = currentVersion;
    m_running = true;
    m_fetch.Get(url);
    return true;
}

} // namespace quillmere
