#include "image/WriteFully.h"

#include <cerrno>
#include <unistd.h>

namespace quillmere::image {

int WriteFully(int fd, const uint8_t* data, size_t count, std::optional<uint64_t> offset)
{
    size_t done = 0;
    while (done < count) {
        const ssize_t written =
            offset ? ::pwrite(fd, data + done, count - done, off_t(*offset + done))
                   : ::write(fd, data + done, count - done);
        if (written > 0)
            done += size_t(written);
        else if (written < 0 && errno == EINTR)
            continue;
        else
            return written < 0 ? errno : ENOSPC;
    }
    return 0;
}

} // namespace quillmere::image
