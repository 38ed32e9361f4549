#pragma once

#include "line/Line.h"
#include "line/Transport.h"

#include <chrono>
#include <memory>

// The Line the master drives in tk47m, over a transport used blocking: Read
// waits in the device's own wait for data with the time left to the
// deadline, so a reply is taken the moment it arrives and a time-out costs
// no more than the deadline. Open waits for a gateway's connection.
class BlockingLine final : public Line {
public:
    explicit BlockingLine(std::unique_ptr<Transport> transport);
    ~BlockingLine() override;
    BlockingLine(const BlockingLine&) = delete;
    BlockingLine& operator=(const BlockingLine&) = delete;

    bool Open(const QString& devicePath, const LineSettings& settings) override;
    bool Configure(const LineSettings& settings) override;
    bool Write(const ByteFrame& frame) override;
    ByteFrame Read(TimePoint deadline) override;
    void DiscardInput() override;
    void Close() override;
    QString ErrorText() const override { return m_error; }
    bool Broken() const override { return m_broken; }
    bool NumbersAnswers() const override;
    std::optional<ByteFrame> LastSentAsItWent() const override;
    QString DroppedForLastWrite() const override;

    // Why the last Open failed, as the window names it; None after a good one.
    OpenFailure OpenFailureCause() const { return m_transport->Failure(); }
    // Replies to other transactions a gateway dropped since the line opened.
    int LateReplies() const;

private:
    bool Fail(const QString& what);

    std::unique_ptr<Transport> m_transport;
    QString m_error;
    bool m_broken = false;
};

// The line --port names: a gateway's or a serial port's.
std::unique_ptr<Line> LineFor(const QString& devicePath, std::chrono::milliseconds connectTimeout);
