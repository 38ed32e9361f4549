/*
 * Turns process signals into Qt signals through a non-blocking pipe whose ends are global, so only
 * one SignalPipe may exist at a time. OnSignal writes the number, the notifier wakes the event
 * loop, and Drain emits.
 */
#include "service/SignalPipe.h"

#include <fcntl.h>
#include <signal.h>
#include <unistd.h>

#include <array>
#include <cerrno>

namespace {

// The handler may touch nothing but this.
int g_pipe[2] = {-1, -1};

void OnSignal(int number)
{
    // write may change errno, which the interrupted code could be about to read.
    const int saved = errno;
    const auto byte = static_cast<unsigned char>(number);
    [[maybe_unused]] const ssize_t written = ::write(g_pipe[1], &byte, 1);
    errno = saved;
}

constexpr std::array<int, 3> kSignals = {SIGTERM, SIGINT, SIGHUP};

} // namespace

SignalPipe::SignalPipe()
{
    if (::pipe2(g_pipe, O_CLOEXEC | O_NONBLOCK) != 0)
        return;
    struct sigaction action {};
    action.sa_handler = &OnSignal;
    sigemptyset(&action.sa_mask);
    action.sa_flags = SA_RESTART;
    for (const int number : kSignals)
        ::sigaction(number, &action, nullptr);
    m_notifier = std::make_unique<QSocketNotifier>(g_pipe[0], QSocketNotifier::Read);
    connect(m_notifier.get(), &QSocketNotifier::activated, this, &SignalPipe::Drain);
}

SignalPipe::~SignalPipe()
{
    // Handlers go first, then the notifier, so that neither uses a closed descriptor.
    for (const int number : kSignals)
        ::signal(number, SIG_DFL);
    m_notifier.reset();
    for (int& end : g_pipe) {
        if (end >= 0)
            ::close(end);
        end = -1;
    }
}

void SignalPipe::Drain()
{
    unsigned char byte = 0;
    // Ends when the empty pipe makes read fail instead of block.
    while (::read(g_pipe[0], &byte, 1) == 1) {
        if (byte == SIGHUP)
            emit reloadRequested();
        else
            emit stopRequested();
    }
}
