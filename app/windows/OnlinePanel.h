#pragma once
// TOnlinePanel: the small panel that shows the online page of the configured panel address.
// The page is requested only when the computer is online (otherwise the connectivity hosts are
// pinged and a timer polls), with a size and time cap. It is shown as plain text with the
// page's links; only a complete page is shown, and a click opens a web address outside the
// panel, then the panel reloads.

#include "net/BoundedFetch.h"

#include <QString>
#include <QStringList>
#include <QTimer>
#include <QUrl>
#include <QWidget>
#include <functional>
#include <vector>

namespace quillmere {

class Languages;
class SafeTextBrowser;
class TConnectivity;

class TOnlinePanel final : public QWidget
{
    Q_OBJECT
public:
    static constexpr qint64 kPageCap = 256 * 1024;
    static constexpr int kPageTimeoutMs = 15000;

    struct Hooks
    {
        std::function<QString()> panelBase;                       // empty: the panel is off
        std::function<int()> lastMediumClass;
        std::function<void(const QStringList&)> storeHostList;    // for the next start
        std::function<void(const QUrl&)> openOwnBrowser;
        std::function<void(const QUrl&)> openDesktop;
        std::function<void(const QString&)> log;                  // failures, plain text
    };

    // pollTimer: the window's timer that polls the connectivity while offline (5 s).
    TOnlinePanel(TConnectivity& connectivity, QTimer& pollTimer, const Languages& languages,
                 Hooks hooks, QWidget* parent = nullptr);

    // Builds the address, then requests the page when online, else pings the next host and
    // polls until online.
    void LoadOnlinePanel();
    // Hides the panel and stops polling (the program is minimised).
    void Suspend();
    // The window's state changed: minimised, the panel is suspended; restored from that, a
    // panel that was started loads again.
    void FollowWindowState(bool minimized);

    // What a click on address does (also used for the page's own links).
    void Navigate(const QString& address);

    bool Armed() const { return m_armed; }
    const QString& Address() const { return m_address; }
    SafeTextBrowser* View() const { return m_view; }
    QTimer& PollTimer() { return m_pollTimer; }
    // The addresses of the links shown, in page order.
    const std::vector<QString>& Links() const { return m_links; }

signals:
    // The panel was shown or hidden: the window re-arranges its panels.
    void arranged();
    void pageLoaded();

private:
    int RequestWidth() const;
    void Fetch();
    void PageArrived(const FetchResult& result);
    void ShowPage(const QString& html);

    TConnectivity& m_connectivity;
    QTimer& m_pollTimer;
    const Languages& m_languages;
    Hooks m_hooks;
    SafeTextBrowser* m_view;
    BoundedFetch m_fetch;
    QString m_address;
    std::vector<QString> m_links;
    bool m_armed = false;
    bool m_started = false;        // LoadOnlinePanel ran once
    bool m_awaitingPage = false;
    bool m_suspendedByWindow = false;
};

} // namespace quillmere
