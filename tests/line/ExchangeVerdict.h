#pragma once

// What a master made of one request (the one result type, Exchange), in the
// behaviour table's terms: shared by the table's runs against the core and
// against tk47m's blocking driver.

#include "line/MasterCore.h"
#include "protocol/FrameCodec.h"
#include "protocol/ReplyFields.h"
#include "support/LineBehaviours.h"

#include <cstdint>
#include <optional>
#include <string>

namespace line_behaviours {

struct Seen {
    Verdict verdict = Verdict::NoReply;
    std::string answer;
    std::uint16_t value = 0;
    ReplyFault noise = ReplyFault::Empty;
};

inline Seen VerdictOf(const Exchange& exchange)
{
    Seen seen;
    switch (exchange.status) {
    case ExchangeStatus::Answer:
    case ExchangeStatus::CopyOnly: {
        seen.verdict = exchange.status == ExchangeStatus::Answer ? Verdict::Value : Verdict::CopyOnly;
        seen.answer = BytesToHexText(exchange.reply);
        // A read's first register follows the byte count; a write's answer
        // carries the word written after the register.
        const bool read = exchange.reply.size() > 1 && exchange.reply[1] == 0x03;
        seen.value = ReplyWord(exchange.reply, read ? RegisterPos(0) : 4).value_or(0);
        break;
    }
    case ExchangeStatus::Exception:
        seen.verdict = Verdict::Exception;
        seen.answer = BytesToHexText(exchange.reply);
        seen.value = exchange.exceptionCode;
        break;
    case ExchangeStatus::NoReply:
    case ExchangeStatus::BadReply:
    case ExchangeStatus::LineFailed:
        seen.noise = exchange.status == ExchangeStatus::BadReply ? exchange.fault : ReplyFault::Empty;
        break;
    }
    return seen;
}

// The first register's word of an answered read, nullopt for anything else.
inline std::optional<std::uint16_t> ValueOf(const Exchange& exchange)
{
    return exchange.Answered() ? ReplyWord(exchange.reply, RegisterPos(0)) : std::nullopt;
}

} // namespace line_behaviours
