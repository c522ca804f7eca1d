#pragma once
// Records the addresses the program would have opened in a browser.

#include "UrlOpener.h"

#include <vector>

namespace quillmere::test {

class RecordingUrlOpener final : public IUrlOpener
{
public:
    bool Open(const QUrl& url) override
    {
        opened.push_back(url);
        return true;
    }
    std::vector<QUrl> opened;
};

} // namespace quillmere::test
