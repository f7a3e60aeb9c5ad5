/*
 * Writes to standard output in a loop until every byte is out, remembering failure.
 */
#include "StandardOutputStream.h"

#include <cerrno>
#include <unistd.h>

bool StandardOutputStream::write (const void* data, size_t numBytes)
{
    const auto* bytes = static_cast<const char*> (data);
    while (numBytes > 0 && ! failure)
    {
        const auto written = ::write (STDOUT_FILENO, bytes, numBytes);
        // An interrupted write is retried; zero or an error stops writing.
        if (written < 0 && errno == EINTR)
            continue;
        failure = written <= 0;
        if (written > 0)
        {
            bytes += written;
            numBytes -= (size_t) written;
            position += written;
        }
    }
    return ! failure;
}
