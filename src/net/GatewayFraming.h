#pragma once

#include "net/GatewayAddress.h"
#include "protocol/ByteFrame.h"

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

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

    // The bytes the last request went out as; empty when it could not go.
    const ByteFrame& LastSent() const { return m_sent; }

    // What came for the last request over Modbus TCP and was not passed up
    // as its answer, so that a message can say what came rather than that
    // nothing did: the last reply under another transaction, an ADU still
    // short of the length its header gives, or bytes that begin no ADU.
    struct Unpassed {
        enum class Kind : std::uint8_t { OtherTransaction, Incomplete, NotAnAdu };
        Kind kind = Kind::Incomplete;
        std::uint16_t transaction = 0; // the reply's, and the request's below
        std::uint16_t expected = 0;
        std::uint16_t protocol = 0;
        std::uint16_t length = 0;      // as the header gives it: unit and PDU
        std::size_t came = 0;          // of those, the bytes that came
        ByteFrame bytes;               // as they came, header and all (at most one ADU's worth)
    };
    std::optional<Unpassed> LastUnpassed() const;

private:
    // A record of the ADU at the front of `bytes`, as far as it came.
    Unpassed Record(Unpassed::Kind kind, std::span<const std::uint8_t> bytes) const;

    NetAddress::Framing m_framing;
    ByteFrame m_stream;
    std::uint16_t m_transaction = 0;
    int m_late = 0;
    ByteFrame m_sent;
    std::optional<Unpassed> m_unpassed;
};
