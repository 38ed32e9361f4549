/*
 * Turns a console stop event or signal into a flag that stays set, and wakes a running WaitUntil
 * at once. Windows uses a mutex and condition variable; elsewhere the handler writes to a pipe
 * that the wait polls. The state belongs to the process, not the object, so only one Interrupt may
 * exist at a time.
 */
#include "cli/Interrupt.h"

#if defined(_WIN32)

#include <windows.h>

#include <atomic>
#include <condition_variable>
#include <mutex>

namespace {

// Windows runs the console control handler on a thread of its own, which
// may take the lock and wake the wait directly.
std::mutex g_mutex;
std::condition_variable g_wake;
std::atomic<bool> g_requested {false};

BOOL WINAPI OnConsoleEvent(DWORD event)
{
    // FALSE passes other events on to the next handler.
    if (event != CTRL_C_EVENT && event != CTRL_BREAK_EVENT && event != CTRL_CLOSE_EVENT)
        return FALSE;
    {
        // Setting the flag under the lock keeps the wake from falling between the wait's check and
        // its sleep.
        const std::lock_guard lock(g_mutex);
        g_requested = true;
    }
    g_wake.notify_all();
    return TRUE;
}

} // namespace

Interrupt::Interrupt()
{
    SetConsoleCtrlHandler(OnConsoleEvent, TRUE);
}

Interrupt::~Interrupt()
{
    SetConsoleCtrlHandler(OnConsoleEvent, FALSE);
}

bool Interrupt::Requested() const
{
    return g_requested;
}

bool Interrupt::WaitUntil(TimePoint deadline) const
{
    std::unique_lock lock(g_mutex);
    // wait_until returns the predicate's value, so true here means the deadline passed without a
    // request.
    return !g_wake.wait_until(lock, deadline, [] { return g_requested.load(); });
}

#else

#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

#include <csignal>

namespace {

// A signal handler may only write to a pipe; the wait polls the other end.
int g_wakeRead = -1;
int g_wakeWrite = -1;
volatile std::sig_atomic_t g_requested = 0;

extern "C" void OnStopSignal(int /*signal*/)
{
    g_requested = 1;
    const char byte = 1;
    [[maybe_unused]] const auto written = write(g_wakeWrite, &byte, 1);
}

} // namespace

Interrupt::Interrupt()
{
    int ends[2] = {-1, -1};
    if (pipe(ends) == 0) {
        g_wakeRead = ends[0];
        g_wakeWrite = ends[1];
        // A full pipe must not block the signal handler.
        fcntl(g_wakeWrite, F_SETFL, O_NONBLOCK);
    }
    struct sigaction action {};
    action.sa_handler = OnStopSignal;
    sigemptyset(&action.sa_mask);
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
}

Interrupt::~Interrupt()
{
    // The default action returns before the pipe closes, so no handler writes to a closed
    // descriptor.
    struct sigaction action {};
    action.sa_handler = SIG_DFL;
    sigaction(SIGINT, &action, nullptr);
    sigaction(SIGTERM, &action, nullptr);
    close(g_wakeRead);
    close(g_wakeWrite);
    g_wakeRead = g_wakeWrite = -1;
}

bool Interrupt::Requested() const
{
    return g_requested != 0;
}

bool Interrupt::WaitUntil(TimePoint deadline) const
{
    // poll may return early, so flag and remaining time are checked anew each round.
    while (!Requested()) {
        const auto left = deadline - std::chrono::steady_clock::now();
        if (left <= decltype(left)::zero())
            return true;
        pollfd wake {g_wakeRead, POLLIN, 0};
        // Rounded up: 0.4 ms left would otherwise become 0 and spin.
        const auto ms = std::chrono::ceil<std::chrono::milliseconds>(left).count();
        poll(&wake, 1, static_cast<int>(ms));
    }
    return false;
}

#endif
