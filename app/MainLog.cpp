#include "MainLog.h"

#include "SafeTextBrowser.h"
#include "UrlPolicy.h"

#include <QScrollBar>
#include <QTextCursor>
#include <QTime>

namespace quillmere {

MainLog::MainLog(SafeTextBrowser* view, QObject* parent) : QObject(parent), m_view(view)
{
    m_view->SetLinkHandler([this](const QUrl& url) { LinkClicked(url); });
    m_view->setContextMenuPolicy(Qt::NoContextMenu);
    m_pending = Header();
}

QString MainLog::Header()
{
    return QStringLiteral("<body topmargin=\"2\" leftmargin=\"2\"><font size=\"2\">");
}

void MainLog::AddLog(const QString& text, bool noBreak, bool withTime)
{
    if (text.trimmed().isEmpty())
        return;
    QString html;
    if (withTime)
        html += QTime::currentTime().toString(QStringLiteral("hh:mm:ss")) + QStringLiteral(" - ");
    html += text.toHtmlEscaped();
    if (!noBreak)
        html += QStringLiteral("<br>");
    Write(html);
    if (m_forwarder)
        m_forwarder(text, noBreak, withTime);
}

void MainLog::AddHelpLink(const QString& errorName, int kind, const QString& helpBase,
                          const QString& linkCaption, const QString& pageCaption)
{
    const QString target = HelpLinkTarget(helpBase, errorName, kind);
    if (target.isEmpty())
        return; // no help address configured: no link to a page that is not there
    // The anchor names the link by its number; the address itself stays here, so that only
    // links this log wrote can open anything.
    m_links << target;
    Write(QStringLiteral("<a href=\"%1help/%2\"><b>%3</b> %4</a><br>")
              .arg(QString::fromLatin1(kPrivateLinkScheme))
              .arg(m_links.size() - 1)
              .arg(linkCaption.toHtmlEscaped(), pageCaption.toHtmlEscaped()));
}

void MainLog::Flush()
{
    if (m_ready)
        return;
    m_ready = true;
    const QString pending = m_pending;
    m_pending.clear();
    Write(pending);
}

void MainLog::Write(const QString& html)
{
    if (!m_ready) {
        m_pending += html;
        return;
    }
    m_html += html;
    QTextCursor cursor(m_view->document());
    cursor.movePosition(QTextCursor::End);
    cursor.insertHtml(html);
    m_view->verticalScrollBar()->setValue(m_view->verticalScrollBar()->maximum());
}

void MainLog::LinkClicked(const QUrl& url)
{
    const QString address = url.toString();
    const QString prefix = QString::fromLatin1(kPrivateLinkScheme) + QStringLiteral("help/");
    if (!address.startsWith(prefix, Qt::CaseInsensitive))
        return;
    bool isNumber = false;
    const int index = address.mid(prefix.size()).toInt(&isNumber);
    if (!isNumber || index < 0 || index >= m_links.size())
        return;
    const QString target = m_links[index];
    if (m_helpBase.isEmpty() || !target.startsWith(m_helpBase) || !OpenableWebUrl(target).isValid())
        return;
    if (m_opener)
        m_opener(target);
}

} // namespace quillmere
