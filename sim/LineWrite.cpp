/*
 * Pushes a buffer out through write, falling back to poll when the line takes nothing.
 */
#include "LineWrite.h"

#include "StopSignal.h"

#include <cerrno>
#include <poll.h>
#include <unistd.h>

bool WriteAll(int fd, const std::uint8_t* data, std::size_t count, std::chrono::milliseconds stall)
{
    while (count > 0) {
        const ssize_t written = write(fd, data, count);
        if (written > 0) {
            data += written;
            count -= static_cast<std::size_t>(written);
            continue;
        }
        if (written < 0 && errno != EAGAIN && errno != EINTR)
            return false;
        pollfd wait {fd, POLLOUT, 0};
        const int ready = poll(&wait, 1, static_cast<int>(stall.count()));
        // Each poll starts the stall time afresh, so a slow reader is not given up on. A poll
        // interrupted by a signal retries unless a stop was requested.
        if (StopRequested() || ready == 0 || (ready > 0 && (wait.revents & (POLLERR | POLLNVAL))))
            return false;
    }
    return true;
}
