#pragma once

#include <QDateTime>

#include <cstdint>
#include <limits>

// The wall clock in the local zone, its offset from UTC worked out once a
// minute. Each conversion to local time reads the zone's rules again (a
// stat of /etc/localtime at the least), which a service that stamps
// hundreds of readings a second pays for on every one; zones change their
// offset on whole minutes. One a thread: it keeps its own minute.
class LocalClock {
public:
    // The instant as local time, with the offset it has there.
    QDateTime At(qint64 msecsSinceEpoch);
    QDateTime Now();

private:
    qint64 m_minute = std::numeric_limits<qint64>::min();
    int m_offset = 0; // seconds ahead of UTC in that minute
};
