/*
 * Loops over pread until the whole range is in the buffer, leaving the descriptor's own file
 * position untouched; a count of zero succeeds without reading.
 */
#include "FileRead.h"

#include <cerrno>
#include <unistd.h>

namespace quillmere {

bool ReadFullyAt(int fd, uint8_t* out, size_t count, int64_t offset)
{
    size_t done = 0;
    while (done < count) {
        const ssize_t got = ::pread(fd, out + done, count - done, offset + int64_t(done));
        if (got < 0 && errno == EINTR)
            continue;
        if (got <= 0)
            return false;
        done += size_t(got);
    }
    return true;
}

} // namespace quillmere
