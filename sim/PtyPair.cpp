/*
 * Opens a pseudo-terminal, sets its slave side raw and owns both descriptors until destruction.
 * When a step of Open fails, it closes what it has opened so far. AwaitReader asks the held slave
 * how much the reader has left unread, so it depends on that descriptor staying open.
 */
#include "PtyPair.h"

#include "StopSignal.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/ioctl.h>
#include <termios.h>
#include <unistd.h>

#include <utility>

namespace {

std::string SystemError(const char* what)
{
    // Reads errno, so it has to run before any close, which may overwrite it.
    return std::string(what) + ": " + std::strerror(errno);
}

} // namespace

std::optional<PtyPair> PtyPair::Open(std::string& error)
{
    const int master = posix_openpt(O_RDWR | O_NOCTTY);
    if (master < 0) {
        error = SystemError("posix_openpt");
        return std::nullopt;
    }
    char name[128] = {};
    if (grantpt(master) != 0 || unlockpt(master) != 0 || ptsname_r(master, name, sizeof name) != 0) {
        error = SystemError("pty set-up");
        close(master);
        return std::nullopt;
    }
    const int slave = open(name, O_RDWR | O_NOCTTY);
    termios settings {};
    if (slave < 0 || tcgetattr(slave, &settings) != 0) {
        error = SystemError(name);
        if (slave >= 0)
            close(slave);
        close(master);
        return std::nullopt;
    }
    // The speed is read first and written back, so going raw leaves it as it was.
    const speed_t speed = cfgetospeed(&settings);
    cfmakeraw(&settings);
    settings.c_cflag |= CLOCAL | CREAD;
    cfsetispeed(&settings, speed);
    cfsetospeed(&settings, speed);
    tcsetattr(slave, TCSANOW, &settings);
    return PtyPair(master, slave, name);
}

PtyPair::PtyPair(int master, int heldSlave, std::string slavePath)
    : m_master(master)
    , m_heldSlave(heldSlave)
    , m_slavePath(std::move(slavePath))
{
}

// The -1 in the moved-from object keeps its destructor from closing descriptors now owned here.
PtyPair::PtyPair(PtyPair&& other) noexcept
    : m_master(std::exchange(other.m_master, -1))
    , m_heldSlave(std::exchange(other.m_heldSlave, -1))
    , m_slavePath(std::move(other.m_slavePath))
{
}

PtyPair::~PtyPair()
{
    if (m_heldSlave >= 0)
        close(m_heldSlave);
    if (m_master >= 0)
        close(m_master);
}

void PtyPair::AwaitReader(std::chrono::milliseconds bound) const
{
    // Bytes written to the master reach the slave's queue a moment later, so
    // an empty queue only counts once it has stayed empty for a while.
    constexpr auto kStep = std::chrono::milliseconds(10);
    // Ten empty checks in a row at 10 ms steps make about 100 ms of quiet; one unread byte starts
    // the count again. A bound of 50 ms allows only five checks, so the wait then ends on the
    // bound.
    constexpr int kEmptyStepsNeeded = 10;
    int emptySteps = 0;
    for (auto waited = std::chrono::milliseconds(0); waited < bound && emptySteps < kEmptyStepsNeeded; waited += kStep) {
        int unread = 0;
        if (ioctl(m_heldSlave, FIONREAD, &unread) != 0)
            return;
        emptySteps = unread == 0 ? emptySteps + 1 : 0;
        PauseUnlessStopped(kStep);
        if (StopRequested())
            return;
    }
}
