#pragma once

#include "line/Clock.h"
#include "line/Line.h"
#include "line/OpenFailure.h"
#include "protocol/ByteFrame.h"

#include <QObject>
#include <QString>

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <limits>

class GatewayFraming;

// The seam under every front end's line: a serial port or a gateway, opened
// by its path or address, carrying RTU frames both ways. It is event-driven:
// Arrived says bytes can be taken, Lost that the device or connection has
// gone, both from the event loop. A caller without one (tk47m) waits in
// WaitForBytes, which runs the same notifications inside the device's own
// wait, so a reply is taken the moment it comes.
class Transport : public QObject {
    Q_OBJECT

public:
    enum class Waited : std::uint8_t { Arrived, Deadline, Lost };

    ~Transport() override = default;

    // Opens the device, or starts connecting to the gateway: a serial port's
    // cause is final; a gateway's None means connecting, and a connect that
    // fails later is a Lost with its cause in Failure().
    virtual OpenFailure Open(const QString& path) = 0;
    // Waits until the line is up or has failed, for a caller that must know
    // before it writes; at once for a serial port.
    virtual OpenFailure WaitUntilOpen() { return m_failure; }
    // Sets the line mode; false (Unsupported) when the device refuses it.
    virtual bool Configure(const LineSettings& settings) = 0;
    // Puts a newly opened line as an exchange wants it: no flow control,
    // modem lines up, nothing left from an earlier user.
    virtual void PrepareForExchanges() = 0;
    // Hands the frame over and waits at most `bound` for the device to take
    // it: the number of its bytes taken, or -1 when it cannot be sent.
    virtual std::int64_t Write(const ByteFrame& frame, std::chrono::milliseconds bound) = 0;
    // What has arrived, at most `most` bytes, without waiting.
    virtual ByteFrame Take(std::size_t most) = 0;
    ByteFrame TakeAll() { return Take(std::numeric_limits<std::size_t>::max()); }
    // Waits until bytes can be taken, the deadline passes or the line is lost.
    virtual Waited WaitForBytes(TimePoint deadline) = 0;
    // Drops whatever has arrived and not been taken.
    virtual void Discard() = 0;
    virtual void Close() = 0;
    // Open and not lost (a gateway still connecting counts as open).
    virtual bool IsOpen() const = 0;
    // A gateway's conversion at the edge; nullptr on a serial port, which
    // passes frames as they are.
    virtual const GatewayFraming* Framing() const { return nullptr; }

    // Why the last open or set-up failed; None after a good one.
    OpenFailure Failure() const { return m_failure; }
    // What went wrong last, for a message ("Permission denied").
    const QString& ErrorText() const { return m_error; }

signals:
    void Arrived();
    void Lost();

protected:
    Transport() = default;

    OpenFailure Fail(OpenFailure cause, const QString& text)
    {
        m_failure = cause;
        m_error = text;
        return cause;
    }
    void SetError(const QString& text) { m_error = text; }
    void ClearFailure()
    {
        m_failure = OpenFailure::None;
        m_error.clear();
    }

private:
    OpenFailure m_failure = OpenFailure::None;
    QString m_error;
};

// Milliseconds to wait for the deadline, rounded up so that a wait never
// ends before it; 0 once it has passed.
int MillisecondsUntil(TimePoint deadline);
