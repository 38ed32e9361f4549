#pragma once

#include <QByteArray>
#include <QDateTime>
#include <QString>

#include <cstdint>
#include <optional>
#include <vector>

// What one poll of a unit came to, for the broker and the metrics alike.
struct UnitReading {
    enum class State : std::uint8_t {
        Fresh,   // read now
        Stale,   // not read now: the last temperatures stand, within their bound
        Offline, // not read for longer than that: nothing stands
    };

    QString line;
    std::uint8_t station = 0;
    QDateTime time;  // when the poll was made
    std::uint64_t seq = 0;
    State state = State::Fresh;
    std::vector<std::uint16_t> temperatureWords; // the channels' registers; empty when offline
    std::optional<std::uint16_t> moduleWord;
    std::optional<std::uint16_t> hardwareId;
    QDateTime lastRead;                // the temperatures' own time when stale
    std::optional<std::uint16_t> replacedId; // the ID before, when it changed with this reading
};

// The channel states as the messages name them.
QString ChannelState(const UnitReading& reading, std::size_t channel);

// The reading's JSON message: time (ISO 8601), seq, temperatures (eight °C
// values, null for a channel in error or with nothing standing), channels
// (eight states), and what else the unit told.
QByteArray ReadingMessage(const UnitReading& reading);
