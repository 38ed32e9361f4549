#pragma once

#include "net/GatewayAddress.h"
#include "protocol/ByteFrame.h"

#include <cstdint>
#include <optional>

// The conversion at a gateway line's edge, so that whatever reads the line
// sees RTU frames on every transport. Over Modbus TCP each request goes out
// as an ADU under a new transaction and the replies come back as RTU frames
// with their CRC; a reply to another transaction is dropped here as late.
// Over RTU over TCP the bytes pass as they are.
class GatewayFraming {
public:
    explicit GatewayFraming(NetAddress::Framing framing) : m_framing(framing) {}

    // The bytes to send for an RTU request; nullopt for one that is no Modbus
    // frame, which Modbus TCP cannot carry.
    std::optional<ByteFrame> Outgoing(const ByteFrame& rtu);
    // Adds what the connection brought.
    void Incoming(const ByteFrame& bytes);
    // The RTU bytes ready to be read: whole replies to the last request
    // (Modbus TCP), or all that came (RTU over TCP).
    ByteFrame TakeReplies();
    // Drops what came and has not been taken.
    void Discard() { m_stream.clear(); }

    // Replies to other transactions dropped so far.
    int LateReplies() const { return m_late; }
    // Modbus TCP numbers each answer by its transaction: a late one cannot
    // be taken for the next, and nothing is owed past it.
    bool NumbersAnswers() const { return m_framing == NetAddress::Framing::ModbusTcp; }

private:
    NetAddress::Framing m_framing;
    ByteFrame m_stream;
    std::uint16_t m_transaction = 0;
    int m_late = 0;
};
