/*
 * Turns epoch milliseconds into local date-times, asking for the zone's offset again only when the
 * minute differs from the last one used.
 */
#include "service/LocalClock.h"

namespace {

constexpr qint64 kMinute = 60000;

} // namespace

QDateTime LocalClock::At(qint64 msecsSinceEpoch)
{
    // Rounded down, before the epoch too.
    const qint64 minute = msecsSinceEpoch >= 0 ? msecsSinceEpoch / kMinute : -((-msecsSinceEpoch + kMinute - 1) / kMinute);
    // Minus 1 ms falls in minute -1, not 0.
    if (minute != m_minute) {
        m_offset = QDateTime::fromMSecsSinceEpoch(minute * kMinute).offsetFromUtc();
        m_minute = minute;
    }
    return QDateTime::fromMSecsSinceEpoch(msecsSinceEpoch, Qt::OffsetFromUTC, m_offset);
}

QDateTime LocalClock::Now()
{
    return At(QDateTime::currentMSecsSinceEpoch());
}
