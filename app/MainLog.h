#pragma once
// The main window's log: an HTML document of plain-text lines. Every text is escaped; only the
// log's own header, line breaks and help links are markup. Pieces logged before the window is
// first shown wait in a buffer. A help link opens only an address under the configured help
// address.

#include <QObject>
#include <QString>
#include <QStringList>
#include <functional>

namespace quillmere {

class SafeTextBrowser;

class MainLog : public QObject
{
    Q_OBJECT
public:
    explicit MainLog(SafeTextBrowser* view, QObject* parent = nullptr);

    static QString Header();

    void AddLog(const QString& text, bool noBreak, bool withTime);
    // An anchor to helpBase + the encoded error name (nothing when no help address is set),
    // captions 11/67 in bold and 11/68.
    void AddHelpLink(const QString& errorName, int kind, const QString& helpBase,
                     const QString& linkCaption, const QString& pageCaption);
    // Writes the buffer into the view; from then on pieces go straight in.
    void Flush();
    bool Ready() const { return m_ready; }

    // The whole document as written (header included), and the buffer not yet shown.
    const QString& Html() const { return m_html; }
    const QString& Pending() const { return m_pending; }

    // Every untrimmed piece with both flags also goes here (the progress window, while open).
    void SetForwarder(std::function<void(const QString&, bool, bool)> forwarder)
    {
        m_forwarder = std::move(forwarder);
    }
    // Called for a clicked link with the address to open (already checked against the help
    // address).
    void SetOpener(std::function<void(const QString&)> opener) { m_opener = std::move(opener); }
    void SetHelpBase(const QString& helpBase) { m_helpBase = helpBase; }

private:
    void Write(const QString& html);
    void LinkClicked(const QUrl& url);

    SafeTextBrowser* m_view;
    QString m_html;
    QString m_pending;
    QString m_helpBase;
    QStringList m_links; // help-link targets, by the number in their anchor
    bool m_ready = false;
    std::function<void(const QString&, bool, bool)> m_forwarder;
    std::function<void(const QString&)> m_opener;
};

} // namespace quillmere
