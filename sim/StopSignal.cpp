/*
 * Turns stop signals into a flag that the rest of the program polls, and offers a sleep that such
 * a signal cuts short.
 */
#include "StopSignal.h"

#include <csignal>
#include <ctime>

namespace {

volatile std::sig_atomic_t g_stop = 0;

void OnStopSignal(int)
{
    // Setting a sig_atomic_t flag is among the few things a signal handler may do.
    g_stop = 1;
}

} // namespace

void InstallStopHandlers()
{
    struct sigaction action {};
    action.sa_handler = OnStopSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = 0; // no SA_RESTART: poll and sleeps return at once
    for (int signal : {SIGINT, SIGTERM, SIGHUP})
        sigaction(signal, &action, nullptr);
    std::signal(SIGPIPE, SIG_IGN);
}

bool StopRequested()
{
    return g_stop != 0;
}

void PauseUnlessStopped(std::chrono::milliseconds duration)
{
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(duration);
    timespec left {static_cast<std::time_t>(seconds.count()),
        static_cast<long>(std::chrono::nanoseconds(duration - seconds).count())};
    // nanosleep stores the unslept time in left, so an unrelated signal only resumes the rest.
    while (!StopRequested() && nanosleep(&left, &left) != 0) {
    }
}
