#pragma once

#include "line/Line.h"
#include "line/NetAddress.h"
#include "net/GatewayFraming.h"

#include <QTcpSocket>

#include <chrono>
#include <memory>

// The line through a network gateway, on a blocking QTcpSocket as QtLine is
// on its serial port. It converts at its edge so that the master above sees
// RTU frames on every transport: over Modbus TCP each request goes out as an
// ADU under a new transaction and a reply comes back as an RTU frame with
// its CRC; a reply to another transaction is dropped here as late. Over RTU
// over TCP the frames pass as they are.
//
// The bus's line mode is the gateway's own setting: Configure refuses any
// mode but the one the line was opened with.
class NetLine final : public Line {
public:
    explicit NetLine(std::chrono::milliseconds connectTimeout);
    ~NetLine() override;
    NetLine(const NetLine&) = delete;
    NetLine& operator=(const NetLine&) = delete;

    // devicePath is the address as --port gives it.
    bool Open(const QString& devicePath, const LineSettings& settings) override;
    bool Configure(const LineSettings& settings) override;
    bool Write(const ByteFrame& frame) override;
    ByteFrame Read(TimePoint deadline) override;
    void DiscardInput() override;
    void Close() override;
    QString ErrorText() const override { return m_error; }
    bool Broken() const override { return m_broken; }
    bool NumbersAnswers() const override { return m_framing.NumbersAnswers(); }

    // Replies to other transactions dropped since the line was opened.
    int LateReplies() const { return m_framing.LateReplies(); }

    std::optional<ByteFrame> LastSentAsItWent() const override;
    QString DroppedForLastWrite() const override;

private:
    bool Fail(const QString& what);
    bool Connect(const NetAddress& address);
    // Waits for more bytes from the gateway; false at the deadline or when the
    // connection has gone (then Broken).
    bool WaitForMore(TimePoint deadline);

    std::chrono::milliseconds m_connectTimeout;
    QTcpSocket m_socket;
    GatewayFraming m_framing {NetAddress::Framing::ModbusTcp};
    LineSettings m_settings;
    QString m_error;
    bool m_broken = false;
};

// The line --port names: a gateway's or a serial port's.
std::unique_ptr<Line> LineFor(const QString& devicePath, std::chrono::milliseconds connectTimeout);
