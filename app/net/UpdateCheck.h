#pragma once
// TUpdateCheck: is there a newer version? A small text file at the configured address names the
// newest version on its first line ("major.minor.release.build"); it is compared with the
// program's own. Nothing is downloaded or run besides that file.

#include "BoundedFetch.h"

#include <QObject>
#include <QString>
#include <QVersionNumber>
#include <optional>

namespace quillmere {

enum class UpdateOutcome
{
    Newer,
    Current,            // the same version or an older one
    HostUnreachable,    // no answer: no connection, refused, timed out
    InformationMissing  // the server answered, but not with a version file
};

struct UpdateAnswer
{
    UpdateOutcome outcome = UpdateOutcome::HostUnreachable;
    QString newestVersion; // when the file was read
    QString detail;        // why, for the unreachable and missing cases
};

// The version named by the first non-blank line; nullopt when that line is no version number.
std::optional<QVersionNumber> ReadVersionFile(const QByteArray& text);

// The outcome of a fetch of the version file for a program of version current.
UpdateAnswer ClassifyUpdateReply(const FetchResult& result, const QString& current);

class TUpdateCheck final : public QObject
{
    Q_OBJECT
public:
    static constexpr qint64 kFileCap = 4096;
    static constexpr int kTimeoutMs = 15000;

    explicit TUpdateCheck(QObject* parent = nullptr);

    // False (nothing contacted) when address is not a web address.
    bool Check(const QString& address, const QString& currentVersion);
    bool Running() const { return m_running; }

signals:
    void answered(const UpdateAnswer& answer);

private:
    BoundedFetch m_fetch;
    QString m_current;
    bool m_running = false;
};

} // namespace quillmere
