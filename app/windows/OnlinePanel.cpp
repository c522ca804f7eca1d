#include "OnlinePanel.h"

#include "SafeTextBrowser.h"
#include "core/Languages.h"
#include "net/Connectivity.h"
#include "net/OnlinePanelPage.h"

#include <QRegularExpression>
#include <QScrollBar>
#include <QTextDocumentFragment>
#include <QVBoxLayout>
#include <utility>

namespace quillmere {
namespace {

// The visible text of an HTML piece, as plain text.
QString PlainTextOf(const QString& html)
{
    return QTextDocumentFragment::fromHtml(html).toPlainText();
}

QString EscapedLines(const QString& text)
{
    return text.trimmed().toHtmlEscaped().replace(u'\n', QStringLiteral("<br>"));
}

} // namespace

TOnlinePanel::TOnlinePanel(TConnectivity& connectivity, QTimer& pollTimer, const Languages& languages,
                           Hooks hooks, QWidget* parent)
    : QWidget(parent), m_connectivity(connectivity), m_pollTimer(pollTimer), m_languages(languages),
      m_hooks(std::move(hooks)), m_fetch(FetchLimits{kPageCap, kPageTimeoutMs})
{
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_view = new SafeTextBrowser(this);
    m_view->setObjectName(QStringLiteral("WebBrowserOnline"));
    m_view->setFrameShape(QFrame::NoFrame);
    m_view->setContextMenuPolicy(Qt::NoContextMenu);
    m_view->setTextInteractionFlags(Qt::LinksAccessibleByMouse | Qt::LinksAccessibleByKeyboard);
    m_view->setHorizontalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_view->setVerticalScrollBarPolicy(Qt::ScrollBarAlwaysOff);
    m_view->SetLinkHandler([this](const QUrl& url) {
        bool ok = false;
        const int index = url.toString().toInt(&ok);
        if (ok && index >= 0 && size_t(index) < m_links.size())
            Navigate(m_links[size_t(index)]);
    });
    layout->addWidget(m_view);
    hide();

    connect(&m_pollTimer, &QTimer::timeout, this, [this] {
        if (!m_connectivity.IsOnline())
            return;
        m_pollTimer.stop();
        Fetch();
    });
    connect(&m_fetch, &BoundedFetch::finished, this, &TOnlinePanel::PageArrived);
}

void TOnlinePanel::LoadOnlinePanel()
{
    m_started = true;
    m_armed = false;
    const QString base = m_hooks.panelBase ? m_hooks.panelBase() : QString();
    m_address = OnlinePanelAddress(base, m_hooks.lastMediumClass ? m_hooks.lastMediumClass() : 0,
                                   RequestWidth(), height());
    if (m_address.isEmpty()) {
        Suspend();
        return;
    }
    if (m_connectivity.IsOnline()) {
        Fetch();
        return;
    }
    m_connectivity.CheckNextHost();
    m_pollTimer.start();
}

void TOnlinePanel::FollowWindowState(bool minimized)
{
    if (minimized && !m_suspendedByWindow) {
        m_suspendedByWindow = true;
        Suspend();
    } else if (!minimized && m_suspendedByWindow) {
        m_suspendedByWindow = false;
        if (m_started)
            LoadOnlinePanel();
    }
}

int TOnlinePanel::RequestWidth() const
{
    // A hidden panel has not been laid out yet: it will take its fixed width, or the width its
    // window's layout gives it.
    if (isVisible() || !parentWidget())
        return width();
    if (minimumWidth() == maximumWidth())
        return minimumWidth();
    const QWidget* window = parentWidget();
    const QMargins margins = window->layout() ? window->layout()->contentsMargins() : QMargins();
    return window->contentsRect().width() - margins.left() - margins.right();
}

void TOnlinePanel::Suspend()
{
    m_pollTimer.stop();
    m_awaitingPage = false; // a page still on its way is not shown
    if (isVisible() || !isHidden()) {
        hide();
        emit arranged();
    }
}

void TOnlinePanel::Fetch()
{
    m_awaitingPage = true;
    m_fetch.Get(QUrl(m_address, QUrl::StrictMode));
}

void TOnlinePanel::PageArrived(const FetchResult& result)
{
    if (!std::exchange(m_awaitingPage, false))
        return;
    if (!result.ok || result.cut) {
        if (m_hooks.log)
            m_hooks.log(m_languages.GetLangTextWith(
                11, 170, {{QStringLiteral("<#error>"),
                           result.cut ? QStringLiteral("> %1 bytes").arg(kPageCap) : result.error}}));
        return;
    }
    const QString html = QString::fromUtf8(result.body);
    const PanelPage page = ReadPanelPage(html);
    if (!page.complete)
        return;
    if (page.hostListText) {
        if (page.hostList) {
            if (m_hooks.storeHostList)
                m_hooks.storeHostList(*page.hostList);
        } else if (m_hooks.log) {
            m_hooks.log(m_languages.GetLangText(11, 171));
        }
    }
    if (page.height)
        setFixedHeight(*page.height);
    ShowPage(html);
    show();
    emit arranged();
    m_view->verticalScrollBar()->setValue(m_view->verticalScrollBar()->maximum());
    m_armed = true;
    emit pageLoaded();
}

void TOnlinePanel::ShowPage(const QString& html)
{
    // The page's text between its links as plain text; each link becomes one of ours, whose
    // target is looked up by number when clicked.
    static const QRegularExpression anchor(
        QStringLiteral(R"re(<a\s[^>]*?href\s*=\s*(?:"([^"]*)"|'([^']*)')[^>]*>(.*?)</a\s*>)re"),
        QRegularExpression::CaseInsensitiveOption | QRegularExpression::DotMatchesEverythingOption);
    QString body = html;
    static const QRegularExpression bodyStart(QStringLiteral("<body[^>]*>"), QRegularExpression::CaseInsensitiveOption);
    const QRegularExpressionMatch start = bodyStart.match(body);
    if (start.hasMatch())
        body = body.mid(start.capturedEnd());
    m_links.clear();
    QString shown;
    qsizetype at = 0;
    for (QRegularExpressionMatchIterator it = anchor.globalMatch(body); it.hasNext();) {
        const QRegularExpressionMatch match = it.next();
        shown += EscapedLines(PlainTextOf(body.mid(at, match.capturedStart() - at)));
        const QString href = PlainTextOf(match.captured(1) + match.captured(2)).trimmed();
        QString text = PlainTextOf(match.captured(3)).trimmed();
        if (text.isEmpty())
            text = href;
        shown += QStringLiteral(" <a href=\"%1\">%2</a> ").arg(m_links.size()).arg(EscapedLines(text));
        m_links.push_back(href);
        at = match.capturedEnd();
    }
    shown += EscapedLines(PlainTextOf(body.mid(at)));
    m_view->setHtml(shown);
}

void TOnlinePanel::Navigate(const QString& address)
{
    const PanelNavigation decision = DecidePanelNavigation(address, m_address, m_armed);
    switch (decision.kind) {
    case PanelNavigationKind::Allow:
        if (address == m_address)
            Fetch();
        return;
    case PanelNavigationKind::Cancel:
        return;
    case PanelNavigationKind::OwnBrowser:
        m_armed = false;
        if (m_hooks.openOwnBrowser)
            m_hooks.openOwnBrowser(decision.target);
        break;
    case PanelNavigationKind::Desktop:
        m_armed = false;
        if (m_hooks.openDesktop)
            m_hooks.openDesktop(decision.target);
        break;
    case PanelNavigationKind::Refuse:
        m_armed = false;
        if (m_hooks.log)
            m_hooks.log(m_languages.GetLangTextWith(11, 172, {{QStringLiteral("<#value>"), address}}));
        break;
    }
    LoadOnlinePanel();
}

} // namespace quillmere
