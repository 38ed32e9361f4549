#include "files/ReadingsLog.h"
#include "service/LocalClock.h"

#include <gtest/gtest.h>

#include <QByteArray>

#include <ctime>
#include <string>

namespace {

// Berlin goes from +01:00 to +02:00 at 01:00 UTC on 28 March 2027, and
// back at 01:00 UTC on 31 October: one clock asked across each change in
// turn, as a service's line thread asks it, follows the zone's own rules,
// with the text a reading carries.
TEST(LocalClock, FollowsTheZoneAcrossItsChangesOfOffset)
{
    const QByteArray before = qgetenv("TZ");
    qputenv("TZ", "Europe/Berlin");
    tzset();
    struct Case {
        const char* utc;
        const char* local;
    };
    const Case cases[] = {
        {"2027-03-28T00:59:59.999Z", "2027-03-28T01:59:59.999+01:00"},
        {"2027-03-28T01:00:00.000Z", "2027-03-28T03:00:00.000+02:00"},
        {"2027-03-28T01:00:30.500Z", "2027-03-28T03:00:30.500+02:00"},
        {"2027-10-31T00:59:59.000Z", "2027-10-31T02:59:59.000+02:00"},
        {"2027-10-31T01:00:00.001Z", "2027-10-31T02:00:00.001+01:00"},
    };
    LocalClock clock;
    for (const Case& c : cases) {
        const QDateTime utc = QDateTime::fromString(QString::fromLatin1(c.utc), Qt::ISODateWithMs);
        ASSERT_TRUE(utc.isValid()) << c.utc;
        const QDateTime local = clock.At(utc.toMSecsSinceEpoch());
        EXPECT_EQ(ReadingTime(local).toStdString(), c.local) << c.utc;
        EXPECT_EQ(local.toMSecsSinceEpoch(), utc.toMSecsSinceEpoch()) << c.utc;
    }
    if (before.isNull())
        qunsetenv("TZ");
    else
        qputenv("TZ", before);
    tzset();
}

} // namespace
