#pragma once
// The HTML view of the log, the print preview and the browser window. It loads nothing by
// itself: no local files, no images or style sheets the program did not register, and no
// navigation; a clicked link goes to the handler, which decides (through the URL policy) what to
// open.

#include <QTextBrowser>
#include <QUrl>
#include <functional>

namespace quillmere {

class SafeTextBrowser : public QTextBrowser
{
    Q_OBJECT
public:
    explicit SafeTextBrowser(QWidget* parent = nullptr);

    // Called with every clicked link; nothing is opened without a handler.
    void SetLinkHandler(std::function<void(const QUrl&)> handler);

    QVariant loadResource(int type, const QUrl& name) override;

private:
    std::function<void(const QUrl&)> m_linkHandler;
};

} // namespace quillmere
