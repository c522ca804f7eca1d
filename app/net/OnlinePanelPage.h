#pragma once
// The online panel's protocol: the address it requests, the markers of the page it gets back
// and what happens to an address clicked in it.

#include <QString>
#include <QStringList>
#include <QUrl>
#include <optional>

namespace quillmere {

inline constexpr int kMaxPanelHeight = 200;

// base + "?lw=" + last medium class + "&w=" + width + "&h=" + height + the fixed parameters.
// Empty when base is empty (the panel is off).
QString OnlinePanelAddress(const QString& base, int lastMediumClass, int width, int height);

struct PanelPage
{
    bool complete = false;                // holds the end marker
    std::optional<QString> hostListText;  // the host-list marker's text, trimmed
    std::optional<QStringList> hostList;  // that text when it is an acceptable list
    std::optional<int> height;            // the height marker, when a number in 0..kMaxPanelHeight
};

// Reads the markers of the page's HTML source.
PanelPage ReadPanelPage(const QString& html);

enum class PanelNavigationKind
{
    Allow,       // the panel's own address or about:blank
    Cancel,      // any other address before the page is armed
    OwnBrowser,  // the private link scheme: the program's browser window opens target
    Desktop,     // the desktop's browser opens target
    Refuse       // armed, but not a web address (the panel still reloads)
};

struct PanelNavigation
{
    PanelNavigationKind kind = PanelNavigationKind::Cancel;
    QUrl target;
};

PanelNavigation DecidePanelNavigation(const QString& address, const QString& panelAddress, bool armed);

} // namespace quillmere
