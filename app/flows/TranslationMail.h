#pragma once
// Mailing a translation: the message and the language file to the configured recipients,
// delivered directly to their mail exchangers. Each send runs on a mail thread owned here; at
// the end every thread is stopped and joined within a bound. The outcome for each recipient
// reaches the log on the window thread.

#include "net/SendEmailThread.h"

#include <QObject>
#include <chrono>
#include <functional>
#include <memory>
#include <vector>

namespace quillmere {

struct SettingsRecord;

class TTranslationMailer final : public QObject
{
    Q_OBJECT
public:
    static constexpr std::chrono::milliseconds kStopBound{3000};

    // log: one line per recipient, on the window thread.
    explicit TTranslationMailer(std::function<void(const QString&)> log, QObject* parent = nullptr);
    ~TTranslationMailer() override;

    // Recipients and sender are set (keys 11.2 and 11.3): otherwise submitting is off.
    static bool Configured(const SettingsRecord& settings);
    // The mail for the settings; the DNS servers are the system's, then the fallback (11.5).
    static MailParameters TranslationParameters(const SettingsRecord& settings,
                                                const QString& message,
                                                const QString& languageFile);

    // False (nothing sent) when not configured.
    bool SendTranslationMail(const SettingsRecord& settings, const QString& message,
                             const QString& languageFile);
    // For tests: the same with parameters of their own.
    void Send(MailParameters parameters);

    int Running() const;

signals:
    void allFinished();

private:
    void Collect();

    std::function<void(const QString&)> m_log;
    std::vector<std::unique_ptr<TSendEmailThread>> m_threads;
};

} // namespace quillmere
