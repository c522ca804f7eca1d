#include "SafeTextBrowser.h"

#include <QTextDocument>

namespace quillmere {
namespace {

// QTextDocument reads a resource it does not hold from the file system (file: and relative
// names) when the view returns nothing; this document never does.
class ResourceFreeDocument final : public QTextDocument
{
public:
    using QTextDocument::QTextDocument;

protected:
    QVariant loadResource(int, const QUrl&) override { return {}; }
};

} // namespace

SafeTextBrowser::SafeTextBrowser(QWidget* parent) : QTextBrowser(parent)
{
    setDocument(new ResourceFreeDocument(this));
    setOpenLinks(false);
    setOpenExternalLinks(false);
    setSearchPaths({});
    connect(this, &QTextBrowser::anchorClicked, this, [this](const QUrl& url) {
        if (m_linkHandler)
            m_linkHandler(url);
    });
}

void SafeTextBrowser::SetLinkHandler(std::function<void(const QUrl&)> handler)
{
    m_linkHandler = std::move(handler);
}

QVariant SafeTextBrowser::loadResource(int type, const QUrl& name)
{
    // Only what was put into the document (addResource) is shown.
    (void)type;
    (void)name;
    return {};
}

} // namespace quillmere
