/*
 * Checks the CSV text of a readings log, first through the functions that build the header and a
 * row, then through ReadingsLog writing a file with Open, Add and Finish. A row takes a time,
 * eight raw 16-bit words or std::nullopt for a missed reading, and the divisor that turns a word
 * into its value.
 */
#include "files/ReadingsLog.h"
#include "files/SpecialPlaces.h"

#include <QTemporaryDir>
#include <QTimeZone>

#include <gtest/gtest.h>

#include <array>

namespace {

// 12:00:00.250 at UTC+02:00.
QDateTime Noon()
{
    // The zone is given as an offset of 7200 seconds, so the text does not depend on the machine's
    // own time zone.
    return QDateTime(QDate(2026, 5, 1), QTime(12, 0, 0, 250), QTimeZone(2 * 3600));
}

TEST(ReadingsCsv, HeaderNamesTheStatusAndTheChannels)
{
    EXPECT_EQ(ReadingsCsvHeader(), "time,status,CH1,CH2,CH3,CH4,CH5,CH6,CH7,CH8\n");
}

TEST(ReadingsCsv, NumbersOnlyAndAnEmptyCellForAChannelInError)
{
    // 25.3, -0.5, the error value -2048 (0xF800), 0, -204.7, 100, 0.1, -3276.8
    const std::array<std::uint16_t, 8> words {253, 0xFFFB, 0xF800, 0, 0xF801, 1000, 1, 0x8000};
    // Words are read as signed: 0xFFFB is 65531 - 65536 = -5, and divided by 10 gives -0.5. 0xF801
    // is -2047, next to the error value, and must still print as -204.7.
    EXPECT_EQ(ReadingsCsvRow(Noon(), words, 10), "2026-05-01T12:00:00.250+02:00,read,25.3,-0.5,,0,-204.7,100,0.1,-3276.8\n");
}

TEST(ReadingsCsv, FineBlockInHundredths)
{
    const std::array<std::uint16_t, 8> words {2501, 2500, 0xF800, 5, 0, 0, 0, 0};
    // The error value is recognised in the raw word, before dividing, so 0xF800 leaves an empty
    // cell with divisor 100 too.
    EXPECT_EQ(ReadingsCsvRow(Noon(), words, 100), "2026-05-01T12:00:00.250+02:00,read,25.01,25,,0.05,0,0,0,0\n");
}

TEST(ReadingsCsv, AMissedRowSaysSoWithEveryCellEmpty)
{
    EXPECT_EQ(ReadingsCsvRow(Noon(), std::nullopt, 10), "2026-05-01T12:00:00.250+02:00,missed,,,,,,,,\n");
}

TEST(ReadingsLogFile, HeaderAndRowsTakeTheirPlaceAtFinish)
{
    QTemporaryDir folder;
    const QString path = folder.filePath(QStringLiteral("log.csv"));
    ReadingsLog log(path, 10);
    ASSERT_EQ(log.Open(), std::nullopt);
    const std::array<std::uint16_t, 8> words {250, 250, 250, 250, 250, 250, 250, 250};
    ASSERT_EQ(log.Add(Noon(), words), std::nullopt);
    ASSERT_EQ(log.Add(Noon(), std::nullopt), std::nullopt);
    ASSERT_EQ(log.Finish(), std::nullopt);
    EXPECT_EQ(ReadBytes(path.toStdString()), "time,status,CH1,CH2,CH3,CH4,CH5,CH6,CH7,CH8\n"
                                             "2026-05-01T12:00:00.250+02:00,read,25,25,25,25,25,25,25,25\n"
                                             "2026-05-01T12:00:00.250+02:00,missed,,,,,,,,\n");
}

} // namespace
