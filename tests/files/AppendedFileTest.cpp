/*
 * Runs CheckAppendable and then AppendLines on one target with the same header and row. From both,
 * std::nullopt means success and a value is the error text. The parameterized tests compare the
 * target and its folder after the check and again after the append, so the check has to foresee
 * the append's outcome while changing nothing itself. Targets that must be refused are built by
 * the Places helpers.
 */
#include "files/AppendedFile.h"
#include "files/SpecialPlaces.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <functional>
#include <optional>
#include <ostream>

namespace {

struct AppendCase {
    // Becomes the last part of the test's name through the lambda at INSTANTIATE_TEST_SUITE_P, so
    // it must be unique and hold no spaces or punctuation.
    const char* name;
    std::optional<std::string> before; // nullopt: no file yet
    std::string after;
};

// GoogleTest finds this overload by argument type and prints the case's name in place of its raw
// bytes.
void PrintTo(const AppendCase& c, std::ostream* os)
{
    *os << c.name;
}

class Appends : public ::testing::TestWithParam<AppendCase> {};

TEST_P(Appends, KeepWhatWasThereAndAddTheLinesWhole)
{
    QTemporaryDir folder;
    const std::filesystem::path path = folder.filePath(QStringLiteral("units.csv")).toStdString();
    // Asks whether there is a value, not whether it is empty: "" still makes an empty file,
    // nullopt makes none.
    if (GetParam().before)
        WriteBytes(path, *GetParam().before);
    const QString target = QString::fromStdString(path.string());
    EXPECT_EQ(CheckAppendable(target, "id,station\n", "5001,10\n"), std::nullopt);
    EXPECT_EQ(std::filesystem::exists(path), GetParam().before.has_value()) << "the check makes no file";
    if (GetParam().before) {
        EXPECT_EQ(ReadBytes(path), *GetParam().before) << "nor changes one";
    }
    EXPECT_EQ(AppendLines(QString::fromStdString(path.string()), "id,station\n", "5001,10\n"), std::nullopt);
    EXPECT_EQ(ReadBytes(path), GetParam().after);
    EXPECT_EQ(FolderListing(path.parent_path()), "units.csv") << "no temporary file is left";
}

// The header is expected when the file is new or empty; an existing first line stays even if it
// differs. Where "4711,5" lacks its line end, a newline must go in before the row, or the two
// would join as "4711,55001,10".
INSTANTIATE_TEST_SUITE_P(AppendedFile, Appends, ::testing::Values(
    AppendCase {"NewFileStartsWithTheHeader", std::nullopt, "id,station\n5001,10\n"},
    AppendCase {"EmptyFileGetsTheHeaderToo", "", "id,station\n5001,10\n"},
    AppendCase {"OldRowsStay", "id,station\n4711,5\n", "id,station\n4711,5\n5001,10\n"},
    AppendCase {"AnOpenLastLineIsClosedNotJoined", "id,station\n4711,5", "id,station\n4711,5\n5001,10\n"},
    AppendCase {"AnotherHeaderIsLeftAsItIs", "ID;Station\n", "ID;Station\n5001,10\n"}),
    [](const auto& info) { return std::string(info.param.name); });

struct RefusedCase {
    const char* name;
    Place (Places::*make)(const std::string&);
};

void PrintTo(const RefusedCase& c, std::ostream* os)
{
    *os << c.name;
}

class RefusedAppends : public ::testing::TestWithParam<RefusedCase> {};

TEST_P(RefusedAppends, LeaveTheTargetAsItWasAndSaySo)
{
    Places places;
    // The outer parentheses are needed: a call binds tighter than .*, so the member pointer must
    // be tied to places first.
    const Place place = (places.*GetParam().make)("id,station\n4711,5\n");
    if (!place.skip.empty())
        GTEST_SKIP() << place.skip;
    const std::string before = Standing(place.target);
    const std::string listing = FolderListing(place.target.parent_path());
    const QString target = QString::fromStdString(place.target.string());
    // 101 bytes with the line end. This has to be more than FullDisk leaves free, or that case
    // would not be refused.
    const std::string row = std::string(100, 'x') + "\n";
    const auto checked = CheckAppendable(target, "id,station\n", row);
    // The check writes what the append would, so a full disk is foreseen too.
    ASSERT_TRUE(checked.has_value());
    EXPECT_TRUE(checked->startsWith(target)) << checked->toStdString();
    EXPECT_EQ(Standing(place.target), before);
    EXPECT_EQ(FolderListing(place.target.parent_path()), listing) << "the check leaves nothing behind";
    const auto appended = AppendLines(target, "id,station\n", row);
    ASSERT_TRUE(appended.has_value());
    EXPECT_TRUE(appended->startsWith(target)) << appended->toStdString();
    EXPECT_EQ(Standing(place.target), before);
}

INSTANTIATE_TEST_SUITE_P(AppendedFile, RefusedAppends, ::testing::Values(
    RefusedCase {"FullDisk", &Places::FullDisk},
    RefusedCase {"ReadOnlyFolder", &Places::ReadOnlyFolder},
    RefusedCase {"Device", &Places::Device},
    RefusedCase {"Directory", &Places::Directory},
    RefusedCase {"Fifo", &Places::Fifo},
    RefusedCase {"MissingFolder", &Places::MissingFolder}),
    [](const auto& info) { return std::string(info.param.name); });

// Both calls must refuse "-", the name that AtomicFile takes for the standard output.
TEST(AppendedFile, TheStandardOutputIsNoFileToAddTo)
{
    EXPECT_TRUE(AppendLines(QStringLiteral("-"), "h\n", "x\n").has_value());
    EXPECT_TRUE(CheckAppendable(QStringLiteral("-"), "h\n", "x\n").has_value());
}

} // namespace
