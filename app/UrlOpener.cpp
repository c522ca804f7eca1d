#include "UrlOpener.h"

#include <QDesktopServices>

namespace quillmere {

bool DesktopUrlOpener::Open(const QUrl& url)
{
    return QDesktopServices::openUrl(url);
}

} // namespace quillmere
