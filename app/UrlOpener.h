#pragma once
// Opening addresses in the user's browser, behind an interface so that tests record what would
// have been opened. Callers pass every address through the URL policy first.

#include <QUrl>

namespace quillmere {

class IUrlOpener
{
public:
    virtual ~IUrlOpener() = default;
    virtual bool Open(const QUrl& url) = 0;
};

// QDesktopServices: the desktop's default browser.
class DesktopUrlOpener final : public IUrlOpener
{
public:
    bool Open(const QUrl& url) override;
};

} // namespace quillmere
