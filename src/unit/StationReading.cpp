/*
 * Maps one exchange of the master to the scan's outcome for a station, with the fault deciding
 * whether a bad reply counts as garbled or silent.
 */
#include "unit/StationReading.h"

#include "protocol/ReplyFields.h"

ScanReading StationReadingOf(const Exchange& exchange)
{
    switch (exchange.status) {
    case ExchangeStatus::Answer: {
        ScanReading reading {ScanOutcome::Answer};
        reading.word = ReplyWord(exchange.reply, RegisterPos(0)).value_or(0); // length already checked
        return reading;
    }
    case ExchangeStatus::Exception: return {ScanOutcome::Exception, 0, exchange.exceptionCode};
    case ExchangeStatus::BadReply: return {SpoilsAnswer(exchange.fault) ? ScanOutcome::Garbled : ScanOutcome::Silent};
    // No reply and a lone copy of the request end up here too.
    default: return {ScanOutcome::Silent};
    }
}
