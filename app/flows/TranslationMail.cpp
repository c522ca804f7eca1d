#include "flows/TranslationMail.h"

#include "core/Settings.h"

#include <QMetaObject>
#include <QPointer>

namespace quillmere {
namespace {

QStringList SplitList(const QString& text)
{
    QStringList items;
    for (const QString& item : text.split(u';'))
        if (!item.trimmed().isEmpty())
            items << item.trimmed();
    return items;
}

} // namespace

TTranslationMailer::TTranslationMailer(std::function<void(const QString&)> log, QObject* parent)
    : QObject(parent), m_log(std::move(log))
{
}

TTranslationMailer::~TTranslationMailer()
{
    for (const auto& thread : m_threads)
        thread->Stop(kStopBound);
    // A thread still waiting on a name server ends with its query; the destructor joins it.
}

bool TTranslationMailer::Configured(const SettingsRecord& settings)
{
    return !SplitList(settings.TranslationRecipients).isEmpty() &&
           !settings.TranslationSender.trimmed().isEmpty();
}

MailParameters TTranslationMailer::TranslationParameters(const SettingsRecord& settings,
                                                         const QString& message,
                                                         const QString& languageFile)
{
    MailParameters p;
    p.recipients = SplitList(settings.TranslationRecipients);
    p.from = settings.TranslationSender.trimmed();
    p.subject = QStringLiteral("QUILLMERE NEW LANGUAGE TRANSLATION");
    p.body = message;
    p.attachments = {languageFile};
    p.direct = true;
    p.dnsServers = SystemDnsServers(settings.FallbackDnsServer);
    return p;
}

bool TTranslationMailer::SendTranslationMail(const SettingsRecord& settings, const QString& message,
                                             const QString& languageFile)
{
    if (!Configured(settings))
        return false;
    Send(TranslationParameters(settings, message, languageFile));
    return true;
}

void TTranslationMailer::Send(MailParameters parameters)
{
    Collect();
    QPointer<TTranslationMailer> self(this);
    auto thread = std::make_unique<TSendEmailThread>(
        std::move(parameters),
        [self](const MailResult& result) {
            const QString line =
                result.sent ? QStringLiteral("Translation mail to %1: sent").arg(result.recipient)
                            : QStringLiteral("Translation mail to %1: failed: %2")
                                  .arg(result.recipient, result.reason);
            QMetaObject::invokeMethod(
                self,
                [self, line] {
                    if (self && self->m_log)
                        self->m_log(line);
                },
                Qt::QueuedConnection);
        },
        [self] {
            QMetaObject::invokeMethod(
                self,
                [self] {
                    if (self && self->Running() == 0)
                        emit self->allFinished();
                },
                Qt::QueuedConnection);
        });
    thread->Start();
    m_threads.push_back(std::move(thread));
}

int TTranslationMailer::Running() const
{
    int running = 0;
    for (const auto& thread : m_threads)
        running += thread->Finished() ? 0 : 1;
    return running;
}

void TTranslationMailer::Collect()
{
    std::erase_if(m_threads, [](const auto& thread) { return thread->Finished(); });
}

} // namespace quillmere
