#pragma once

#include <QString>

#include <optional>
#include <utility>

// tk47m's exit codes; scripts rely on them, so they never change meaning.
enum class ExitCode : int {
    Done = 0,
    Usage = 1,       // the command line (or a file it names) makes no sense
    NoReply = 2,     // no answer within the time-out and retries
    Exception = 3,   // the unit answered with an exception
    NotVerified = 4, // a write was answered but reading back shows otherwise
    PortFailed = 5,  // the port cannot be opened, or went away
    OutputFailed = 6, // an output file (or the standard output) cannot be written; an old file stays as it was

    // profile diff's own, as diff(1) has them: 1 is "differs" there, so
    // its usage errors take a code that no other failure has.
    Differs = 1,
    DiffUsage = 7,
    // calibrate's own: a channel was left as it was (not settled, in error,
    // or its offset would not fit); the others were trimmed.
    ChannelsRefused = 8,
    // scan's own: two units seem to answer at one station; the others were
    // reported all the same.
    Collision = 8,
};

// Why a command stopped, in the one line that goes to stderr.
struct Failure {
    ExitCode code = ExitCode::NoReply;
    QString message;
};

// A value or the failure that kept it from being had.
template <typename T>
class Result {
public:
    // Implicit both ways, so that a function returns either as it is.
    Result(T value)
        : m_value(std::move(value))
    {
    }
    Result(Failure failure)
        : m_failure(std::move(failure))
    {
    }

    explicit operator bool() const { return m_value.has_value(); }
    const T& operator*() const { return *m_value; }
    T& operator*() { return *m_value; }
    const T* operator->() const { return &*m_value; }
    const Failure& Error() const { return m_failure; }

private:
    std::optional<T> m_value;
    Failure m_failure;
};
