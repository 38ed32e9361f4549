#pragma once

#include "device/Registers.h"
#include "line/Clock.h"
#include "protocol/ByteFrame.h"

#include <QString>

#include <chrono>
#include <cstdint>
#include <optional>

// The PC side's line mode: always 8 data bits, no flow control.
struct LineSettings {
    std::int32_t baud = 9600;
    Parity parity = Parity::None;
    StopBits stopBits = StopBits::One;

    friend bool operator==(const LineSettings&, const LineSettings&) = default;

    // Bits one character takes on the wire: start, 8 data, parity, stop.
    double BitsPerCharacter() const;
    // Time the given number of characters take on the wire.
    std::chrono::microseconds WireTime(std::size_t characters) const;
    // "9600 8N1"
    QString Text() const;
};

// The seam under the Modbus master: a serial line that can be opened with a
// mode, written, and read against a deadline. BlockingLine runs it on a
// transport (a serial port or a gateway); the tests script a fake with an
// injected clock.
class Line {
public:
    virtual ~Line() = default;

    virtual bool Open(const QString& devicePath, const LineSettings& settings) = 0;
    // A new mode on the open line; false when the device cannot be set to it.
    virtual bool Configure(const LineSettings& settings) = 0;
    // Hands the whole frame to the device; false when it was not taken.
    virtual bool Write(const ByteFrame& frame) = 0;
    // The bytes that have arrived, waiting until some have or the deadline
    // has passed (then empty). Never waits past the deadline.
    virtual ByteFrame Read(TimePoint deadline) = 0;
    // Drops whatever has arrived and not been read.
    virtual void DiscardInput() = 0;
    virtual void Close() = 0;
    // Why the last operation failed, as the system said it ("Permission denied").
    virtual QString ErrorText() const = 0;
    // True once the device has failed under an open line (unplugged, hung
    // up): reads will bring nothing more until it is opened again.
    virtual bool Broken() const = 0;
    // Whether every answer carries the number of its request (Modbus TCP),
    // so that a late one can never be taken for another's.
    virtual bool NumbersAnswers() const { return false; }

    // Where the line converts frames at its edge (Modbus TCP): the last
    // frame written as it went, and what came for it that the line itself
    // dropped rather than pass up ("reply to another transaction ..."), for
    // messages that name what was on the wire. A serial line passes frames
    // as they are: nullopt, and an empty text.
    virtual std::optional<ByteFrame> LastSentAsItWent() const { return std::nullopt; }
    virtual QString DroppedForLastWrite() const { return {}; }
};
