#pragma once

#include "line/Clock.h"

// Ctrl+C (SIGINT) and SIGTERM as a request to stop, for commands that run
// until told: the signal wakes a wait at once instead of killing the
// program between a request and its reply.
class Interrupt {
public:
    Interrupt();
    ~Interrupt();
    Interrupt(const Interrupt&) = delete;
    Interrupt& operator=(const Interrupt&) = delete;

    bool Requested() const;
    // Waits for the deadline; false as soon as a stop is requested.
    bool WaitUntil(TimePoint deadline) const;
};
