// A reading as the broker gets it: each channel's state and value, worked
// out by hand from the register words (0.1 °C; 0xF800 is -2048, a sensor
// in error).

#include "service/UnitReading.h"

#include <gtest/gtest.h>

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

namespace {

const std::vector<std::uint16_t> kWords = {250, 0xF800, 0xFF9C, 430, 250, 250, 250, 251};

UnitReading Reading(UnitReading::State state)
{
    UnitReading reading;
    reading.line = QStringLiteral("boiler");
    reading.station = 3;
    reading.time = QDateTime(QDate(2027, 1, 3), QTime(19, 50, 0, 123), Qt::OffsetFromUTC, 3600);
    reading.seq = 17;
    reading.state = state;
    reading.temperatureWords = state == UnitReading::State::Offline ? std::vector<std::uint16_t> {} : kWords;
    reading.moduleWord = 253;
    reading.hardwareId = 4711;
    reading.lastRead = QDateTime(QDate(2027, 1, 3), QTime(19, 49, 59, 0), Qt::OffsetFromUTC, 3600);
    return reading;
}

QJsonObject Message(const UnitReading& reading)
{
    return QJsonDocument::fromJson(ReadingMessage(reading)).object();
}

TEST(ReadingMessage, AFreshReadingHasItsValuesAndASensorInErrorIsNull)
{
    const QJsonObject message = Message(Reading(UnitReading::State::Fresh));
    EXPECT_EQ(message.value(QStringLiteral("time")).toString(), QStringLiteral("2027-01-03T19:50:00.123+01:00"));
    EXPECT_EQ(message.value(QStringLiteral("seq")).toInteger(), 17);
    const QJsonArray expected {25.0, QJsonValue::Null, -10.0, 43.0, 25.0, 25.0, 25.0, 25.1};
    EXPECT_EQ(message.value(QStringLiteral("temperatures")).toArray(), expected);
    const QJsonArray states {"ok", "sensor error", "ok", "ok", "ok", "ok", "ok", "ok"};
    EXPECT_EQ(message.value(QStringLiteral("channels")).toArray(), states);
    EXPECT_EQ(message.value(QStringLiteral("module_temperature")).toDouble(), 25.3);
    EXPECT_EQ(message.value(QStringLiteral("hardware_id")).toInt(), 4711);
    EXPECT_FALSE(message.contains(QStringLiteral("read_at")));
}

TEST(ReadingMessage, AStaleReadingKeepsTheLastValuesWithTheirOwnTime)
{
    const QJsonObject message = Message(Reading(UnitReading::State::Stale));
    const QJsonArray states {"stale", "sensor error", "stale", "stale", "stale", "stale", "stale", "stale"};
    EXPECT_EQ(message.value(QStringLiteral("channels")).toArray(), states);
    EXPECT_EQ(message.value(QStringLiteral("temperatures")).toArray().at(3).toDouble(), 43.0);
    EXPECT_EQ(message.value(QStringLiteral("read_at")).toString(), QStringLiteral("2027-01-03T19:49:59.000+01:00"));
    // Nothing was read now: no module temperature of now.
    EXPECT_FALSE(message.contains(QStringLiteral("module_temperature")));
}

TEST(ReadingMessage, AnOfflineUnitHasNothingStanding)
{
    const QJsonObject message = Message(Reading(UnitReading::State::Offline));
    for (const QJsonValue value : message.value(QStringLiteral("temperatures")).toArray())
        EXPECT_TRUE(value.isNull());
    for (const QJsonValue state : message.value(QStringLiteral("channels")).toArray())
        EXPECT_EQ(state.toString(), QStringLiteral("unit offline"));
    EXPECT_EQ(message.value(QStringLiteral("temperatures")).toArray().size(), 8);
}

// The message is written by hand: every key and value must read back as
// JSON exactly, names that need escaping and numbers past an exponent's
// reach among them.
TEST(ReadingMessage, HasExactlyItsKeysAndLargeNumbersStayWhole)
{
    UnitReading reading = Reading(UnitReading::State::Fresh);
    reading.seq = 12345678901;
    reading.replacedId = 65535;
    QJsonParseError error {};
    const QJsonObject message = QJsonDocument::fromJson(ReadingMessage(reading), &error).object();
    ASSERT_EQ(error.error, QJsonParseError::NoError);
    const QStringList keys {"channels", "hardware_id", "line", "module_temperature", "replaced_hardware_id",
                            "seq", "station", "temperatures", "time"};
    EXPECT_EQ(message.keys(), keys);
    EXPECT_EQ(message.value(QStringLiteral("seq")).toInteger(), 12345678901);
    EXPECT_EQ(message.value(QStringLiteral("station")).toInteger(), 3);
    EXPECT_EQ(message.value(QStringLiteral("replaced_hardware_id")).toInteger(), 65535);
    EXPECT_FALSE(ReadingMessage(reading).contains("e+"));
}

struct NameCase {
    const char* what;
    QString line;
};

class ReadingMessageNames : public ::testing::TestWithParam<NameCase> {};

TEST_P(ReadingMessageNames, ReadBackAsTheyWereNamed)
{
    UnitReading reading = Reading(UnitReading::State::Stale);
    reading.line = GetParam().line;
    QJsonParseError error {};
    const QJsonObject message = QJsonDocument::fromJson(ReadingMessage(reading), &error).object();
    ASSERT_EQ(error.error, QJsonParseError::NoError) << error.errorString().toStdString();
    EXPECT_EQ(message.value(QStringLiteral("line")).toString(), GetParam().line);
    EXPECT_EQ(message.value(QStringLiteral("read_at")).toString(), QStringLiteral("2027-01-03T19:49:59.000+01:00"));
}

INSTANTIATE_TEST_SUITE_P(
    Escaping, ReadingMessageNames,
    ::testing::Values(NameCase {"quotes", QStringLiteral("boiler \"north\"")},
                      NameCase {"backslash", QStringLiteral("hall\\2")},
                      NameCase {"controls", QStringLiteral("a\tb\nc") + QChar(0x01) + QChar(0x1F)},
                      NameCase {"umlaut", QStringLiteral("Kessel S\u00fcd")},
                      NameCase {"cjk", QStringLiteral("\u9505\u7089")},
                      NameCase {"empty", QString()}),
    [](const ::testing::TestParamInfo<NameCase>& info) { return std::string(info.param.what); });

} // namespace
