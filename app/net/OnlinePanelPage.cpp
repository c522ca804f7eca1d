#include "OnlinePanelPage.h"

#include "HostList.h"
#include "UrlPolicy.h"

namespace quillmere {
namespace {

const QString kEndMarker = QStringLiteral("<!-- End StrongPixel Code -->");
const QString kHostListMarker = QStringLiteral("<!-- BQFITP");
const QString kHeightMarker = QStringLiteral("<!-- BQFEWBOH");
const QString kMarkerClose = QStringLiteral(" -->");

std::optional<QString> MarkerText(const QString& html, const QString& marker)
{
    const qsizetype start = html.indexOf(marker);
    if (start < 0)
        return std::nullopt;
    const qsizetype from = start + marker.size();
    const qsizetype end = html.indexOf(kMarkerClose, from);
    // A marker never closed runs to the end of the page.
    return html.mid(from, end < 0 ? -1 : end - from).trimmed();
}

} // namespace

QString OnlinePanelAddress(const QString& base, int lastMediumClass, int width, int height)
{
    if (base.trimmed().isEmpty())
        return {};
    return base.trimmed() + QStringLiteral("?lw=%1&w=%2&h=%3").arg(lastMediumClass).arg(width).arg(height) +
           QStringLiteral("&rnd=1&removemenu=1&ietitle=1&endcode=1&ci=1&app=kvx_468x60");
}

PanelPage ReadPanelPage(const QString& html)
{
    PanelPage page;
    page.complete = html.contains(kEndMarker);
    if (!page.complete)
        return page;
    page.hostListText = MarkerText(html, kHostListMarker);
    if (page.hostListText)
        page.hostList = AcceptPanelHostList(*page.hostListText);
    if (const std::optional<QString> text = MarkerText(html, kHeightMarker)) {
        bool ok = false;
        const int height = text->toInt(&ok, 10);
        if (ok && height >= 0 && height <= kMaxPanelHeight)
            page.height = height;
    }
    return page;
}

PanelNavigation DecidePanelNavigation(const QString& address, const QString& panelAddress, bool armed)
{
    if (address == panelAddress || address.compare(QStringLiteral("about:blank"), Qt::CaseInsensitive) == 0)
        return {PanelNavigationKind::Allow, {}};
    if (!armed)
        return {PanelNavigationKind::Cancel, {}};
    const QString prefix = QString::fromLatin1(kPrivateLinkScheme);
    const bool own = address.startsWith(prefix, Qt::CaseInsensitive);
    const QUrl target = OpenableWebUrl(own ? address.mid(prefix.size()) : address);
    if (!target.isValid())
        return {PanelNavigationKind::Refuse, {}};
    return {own ? PanelNavigationKind::OwnBrowser : PanelNavigationKind::Desktop, target};
}

} // namespace quillmere
