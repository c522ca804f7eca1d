#include "BrowserWindow.h"

#include "FormEncode.h"
#include "SafeTextBrowser.h"
#include "UrlOpener.h"
#include "UrlPolicy.h"
#include "core/Languages.h"
#include "net/BoundedFetch.h"

#include <QGuiApplication>
#include <QScreen>
#include <QStringConverter>
#include <QStringDecoder>
#include <QTextDocument>
#include <QVBoxLayout>

namespace quillmere {

TFormBrowser::TFormBrowser(const Languages& languages, IUrlOpener& opener, const QUrl& address,
                           const QStringList& encodedFields, const QStringList& rawFields,
                           const FetchLimits& limits, QWidget* parent)
    : QDialog(parent, Qt::Window | Qt::WindowStaysOnTopHint | Qt::WindowTitleHint | Qt::WindowSystemMenuHint
                          | Qt::WindowCloseButtonHint),
      m_languages(languages), m_opener(opener), m_address(address), m_encodedFields(encodedFields),
      m_rawFields(rawFields)
{
    setObjectName(QStringLiteral("FormBrowser"));
    setWindowTitle(m_languages.GetLangText(5, 0));
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_view = new SafeTextBrowser(this);
    m_view->setObjectName(QStringLiteral("WebBrowser"));
    m_view->setAccessibleName(m_languages.GetLangText(5, 0));
    m_view->setContextMenuPolicy(Qt::NoContextMenu);
    m_view->SetLinkHandler([this](const QUrl& link) { LinkClicked(link); });
    layout->addWidget(m_view);
    m_fetch = new BoundedFetch(limits, this);
    connect(m_fetch, &BoundedFetch::finished, this, &TFormBrowser::Show);
    resize(630, 412);
    if (QScreen* screen = QGuiApplication::primaryScreen()) {
        const QRect area = screen->availableGeometry();
        move(area.left() + (area.width() - width()) / 2, area.top() + (area.height() - height()) / 2);
    }
}

TFormBrowser::~TFormBrowser() = default;

void TFormBrowser::showEvent(QShowEvent* event)
{
    QDialog::showEvent(event);
    if (m_firstNavigation) {
        m_firstNavigation = false;
        Navigate();
    }
}

void TFormBrowser::Navigate()
{
    if (m_encodedFields.isEmpty() && m_rawFields.isEmpty())
        m_fetch->Get(m_address);
    else
        m_fetch->Post(m_address, FormBody(m_encodedFields, m_rawFields));
}

void TFormBrowser::Show(const FetchResult& result)
{
    if (!result.ok) {
        setWindowTitle(m_languages.GetLangText(5, 1) + m_address.toDisplayString());
        m_view->clear();
    } else {
        auto encoding = QStringConverter::encodingForHtml(result.body);
        QStringDecoder decoder(encoding.value_or(QStringConverter::Utf8));
        m_shown = result.url;
        m_cut = result.cut;
        m_view->setHtml(decoder(result.body));
        const QString title = m_view->document()->metaInformation(QTextDocument::DocumentTitle).simplified();
        setWindowTitle(title.isEmpty() ? m_shown.toDisplayString() : title);
    }
    m_loaded = true;
    emit pageLoaded();
}

void TFormBrowser::LinkClicked(const QUrl& link)
{
    // The window stays on its page; the user's browser gets the link (web addresses only).
    const QUrl target = m_shown.resolved(link);
    const QUrl openable = OpenableWebUrl(target.toString());
    if (openable.isValid())
        m_opener.Open(openable);
}

TFormBrowser* OpenBrowserWindow(const Languages& languages, IUrlOpener& opener, const QString& address,
                                const QStringList& encodedFields, const QStringList& rawFields, QWidget* parent)
{
    auto* window = new TFormBrowser(languages, opener, QUrl(WithWebScheme(address)), encodedFields, rawFields,
                                    FetchLimits{}, parent);
    window->setAttribute(Qt::WA_DeleteOnClose);
    window->show();
    return window;
}

} // namespace quillmere
