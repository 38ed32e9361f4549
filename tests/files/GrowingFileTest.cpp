/*
 * Checks GrowingFile, a log whose rows must be in the file under its final name as soon as Append
 * returns. Open replaces an older log with the header, Append adds one row at a time, and Close is
 * optional for the data to survive. The tests read the file back between calls, after a crash and
 * on a full disk. Once Open or Append has failed, later rows must be refused and the file must
 * stay as it was.
 */
#include "files/GrowingFile.h"
#include "files/SpecialPlaces.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>
#include <ostream>

namespace fs = std::filesystem;

namespace {

const std::string kOld = "an older log\n";
const QByteArray kHeader = "time,status\n";

QString Q(const fs::path& path)
{
    return QString::fromStdString(path.string());
}

class GrowingLog : public ::testing::Test {
protected:
    fs::path Path(const char* name) const { return fs::path(m_folder.path().toStdString()) / name; }
    std::string Listing() const { return FolderListing(m_folder.path().toStdString()); }

    QTemporaryDir m_folder;
};

TEST_F(GrowingLog, EveryRowIsInTheFileUnderItsNameWhenAppendReturns)
{
    WriteBytes(Path("log.csv"), kOld);
    {
        GrowingFile file(Q(Path("log.csv")));
        ASSERT_EQ(file.Open(kHeader), std::nullopt);
        // Unlike AtomicFile, which shows nothing before its commit, the new content is visible
        // straight after Open.
        EXPECT_EQ(ReadBytes(Path("log.csv")), "time,status\n") << "the header replaces the older log at once";
        ASSERT_EQ(file.Append("1,read\n"), std::nullopt);
        EXPECT_EQ(ReadBytes(Path("log.csv")), "time,status\n1,read\n");
        ASSERT_EQ(file.Append("2,missed\n"), std::nullopt);
        EXPECT_EQ(ReadBytes(Path("log.csv")), "time,status\n1,read\n2,missed\n");
        EXPECT_EQ(Listing(), "log.csv") << "no file beside it";
        // Gone without a Close: nothing is taken back.
    }
    EXPECT_EQ(ReadBytes(Path("log.csv")), "time,status\n1,read\n2,missed\n");
}

TEST_F(GrowingLog, ThroughALinkTheRowsGoToTheFileItNames)
{
    WriteBytes(Path("real.csv"), kOld);
    fs::create_symlink(Path("real.csv"), Path("link.csv"));
    GrowingFile file(Q(Path("link.csv")));
    ASSERT_EQ(file.Open(kHeader), std::nullopt);
    ASSERT_EQ(file.Append("1,read\n"), std::nullopt);
    ASSERT_EQ(file.Close(), std::nullopt);
    EXPECT_TRUE(fs::is_symlink(Path("link.csv")));
    EXPECT_EQ(ReadBytes(Path("real.csv")), "time,status\n1,read\n");
}

using GrowingLogDeathTest = GrowingLog;

// EXPECT_EXIT runs the block in a child process, and the file it leaves is read by the parent.
// abort runs no destructors and need not flush stdio buffers, so a row still held in memory would
// be lost. If a call reports an error, the child exits with 1 instead, which does not match
// SIGABRT and fails the test.
TEST_F(GrowingLogDeathTest, ACrashLosesNoRowThatWasAppended)
{
    const QString target = Q(Path("log.csv"));
    EXPECT_EXIT(
        {
            GrowingFile file(target);
            if (file.Open(kHeader) || file.Append("1,read\n") || file.Append("2,read\n"))
                std::exit(1);
            std::abort();
        },
        ::testing::KilledBySignal(SIGABRT), "");
    EXPECT_EQ(ReadBytes(Path("log.csv")), "time,status\n1,read\n2,read\n");
}

struct StartCase {
    const char* name;
    Place (Places::*make)(const std::string&);
    const char* reason; // a part of the one-line message
};

void PrintTo(const StartCase& c, std::ostream* os)
{
    *os << c.name;
}

const StartCase kStarts[] = {
    {"FullDisk", &Places::FullDisk, "No space left on device; the file is left as it was"},
    {"ReadOnlyFolder", &Places::ReadOnlyFolder, "the file is left as it was"},
    {"TargetIsADevice", &Places::Device, "it is a device; only a regular file is replaced"},
    {"TargetIsADirectory", &Places::Directory, "it is a directory; only a regular file is replaced"},
    {"TargetIsAFifo", &Places::Fifo, "it is a FIFO; only a regular file is replaced"},
    {"FolderMissing", &Places::MissingFolder, "no file was made"},
};

class LogThatCannotStart : public ::testing::TestWithParam<StartCase> {};

// Here Open alone must find the trouble, since a log that starts and fails later would already
// have replaced the old file.
TEST_P(LogThatCannotStart, LeavesWhatStoodThereAsItWas)
{
    const StartCase& c = GetParam();
    Places places;
    const Place place = (places.*c.make)(kOld);
    if (!place.skip.empty())
        GTEST_SKIP() << place.skip;
    const std::string before = Standing(place.target);
    const std::string listing = FolderListing(place.target.parent_path());

    GrowingFile file(Q(place.target));
    const std::optional<QString> failure = file.Open(kHeader);
    ASSERT_TRUE(failure.has_value()) << "the log must not start";
    EXPECT_NE(failure->indexOf(QLatin1String(c.reason)), -1) << failure->toStdString();
    EXPECT_TRUE(failure->startsWith(Q(place.target))) << failure->toStdString();
    // A caller that ignores the failed Open must still get an error from each row, not silent
    // loss.
    EXPECT_TRUE(file.Append("1,read\n").has_value()) << "no row goes anywhere after a failed start";
    EXPECT_EQ(Standing(place.target), before) << "byte for byte as it was";
    EXPECT_EQ(FolderListing(place.target.parent_path()), listing) << "no temporary file left behind";
}

INSTANTIATE_TEST_SUITE_P(Cases, LogThatCannotStart, ::testing::ValuesIn(kStarts),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(GrowingLogOnAFullDisk, StopsAtTheRowItCannotTakeAndEndsOnAWholeRow)
{
    SmallDisk disk;
    if (!disk.Mounted())
        GTEST_SKIP() << "a full disk needs a tmpfs, which needs root";
    const fs::path path = disk.Path() / "log.csv";
    // Opened while there is room, so the header is in the file before the disk is filled and the
    // failure falls on a row.
    GrowingFile file(Q(path));
    ASSERT_EQ(file.Open(kHeader), std::nullopt);
    ASSERT_TRUE(disk.Fill());

    // The file's last block has room for some rows; 43 bytes a row do not
    // divide a block, so the first row refused is taken in part by the system.
    std::string expected(kHeader.constData());
    std::optional<QString> failure;
    // The 1000 rows are a ceiling of 43000 bytes that keeps the loop finite if the disk does not
    // fill.
    for (int row = 0; row < 1000 && !failure; ++row) {
        const std::string text = "2026-05-01T12:00:00.000+02:00,read," + std::to_string(100000 + row) + ",\n";
        // Starting at 100000 keeps the number at six digits, so every row is 29 + 6 + 6 + 2 = 43
        // bytes.
        ASSERT_EQ(text.size(), 43U);
        failure = file.Append(QByteArray::fromStdString(text));
        // Only accepted rows are added, so expected ends on the last whole row.
        if (!failure)
            expected += text;
    }
    ASSERT_TRUE(failure.has_value()) << "the disk never filled";
    EXPECT_TRUE(failure->startsWith(Q(path) + QStringLiteral(": cannot write: No space left on device;")))
        << failure->toStdString();
    EXPECT_TRUE(failure->endsWith(QLatin1String("the file holds every row before this one"))) << failure->toStdString();
    // Without this, a refusal of the very first row would pass as well and the partial block would
    // go untested.
    EXPECT_GT(expected.size(), kHeader.size()) << "rows went in until the disk was full";
    // With a 4096-byte block, for example, the 12-byte header leaves 4084 bytes: 94 rows take 4042
    // and 42 are left. The next row would be one byte short, and its 42 written bytes must be
    // taken off again.
    EXPECT_EQ(ReadBytes(path), expected) << "every whole row, and nothing of the refused one";
    // This row is just 7 bytes and might fit in the space the refused one gave back, but after a
    // gap no further row may go in.
    EXPECT_TRUE(file.Append("1,read\n").has_value()) << "the log has stopped";
    EXPECT_EQ(ReadBytes(path), expected);
}

} // namespace
