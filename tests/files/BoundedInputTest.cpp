/*
 * Reads files, pipes, directories and devices through ReadBoundedInput with a 1 KiB limit. The
 * result carries either the bytes or an error text that the tests compare by wording. SizeText,
 * which words a size for people, is checked on its own at the end.
 */
#include "files/BoundedInput.h"
#include "files/SpecialPlaces.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <thread>

namespace fs = std::filesystem;

namespace {

// Exactly 1 KiB, which the refusal test expects to find in the message.
constexpr qint64 kLimit = 1024;

class BoundedInputs : public ::testing::Test {
protected:
    fs::path Path(const char* name) const { return fs::path(m_folder.path().toStdString()) / name; }
    static QString Q(const fs::path& path) { return QString::fromStdString(path.string()); }

    QTemporaryDir m_folder;
};

// The limit is inclusive: 1024 bytes pass, while the next test's 1025 are refused as a whole and
// not cut short.
TEST_F(BoundedInputs, AFileUpToTheLimitIsReadWhole)
{
    WriteBytes(Path("exact"), std::string(kLimit, 'x'));
    const BoundedInput input = ReadBoundedInput(Q(Path("exact")), kLimit);
    ASSERT_TRUE(input.bytes) << input.error.toStdString();
    EXPECT_EQ(input.bytes->size(), kLimit);
}

TEST_F(BoundedInputs, OneBytePastTheLimitIsRefusedSayingTheLimit)
{
    WriteBytes(Path("large"), std::string(kLimit + 1, 'x'));
    const BoundedInput input = ReadBoundedInput(Q(Path("large")), kLimit);
    EXPECT_FALSE(input.bytes);
    EXPECT_EQ(input.error, Q(Path("large")) + QStringLiteral(": cannot read: larger than 1 KiB"));
}

TEST_F(BoundedInputs, APipeIsReadToItsEnd)
{
    ASSERT_TRUE(MakeFifo(Path("pipe")));
    // The writer gives its bytes in two pieces and then closes.
    std::thread writer([path = Path("pipe")] { WriteBytes(path, std::string(600, 'a') + std::string(300, 'b')); });
    // Opening a FIFO for reading waits for a writer, and the writer waits for a reader, so the two
    // ends need separate threads.
    const BoundedInput input = ReadBoundedInput(Q(Path("pipe")), kLimit);
    // Joined before any ASSERT: a failed one returns from the test, and destroying a thread that
    // is still joinable ends the whole process.
    writer.join();
    ASSERT_TRUE(input.bytes) << input.error.toStdString();
    EXPECT_EQ(input.bytes->size(), 900);
}

TEST_F(BoundedInputs, ADeviceOrADirectoryIsRefusedBeforeItIsRead)
{
    fs::create_directory(Path("folder"));
    BoundedInput input = ReadBoundedInput(Q(Path("folder")), kLimit);
    EXPECT_FALSE(input.bytes);
    EXPECT_TRUE(input.error.endsWith(QLatin1String("it is a directory, not a file or a pipe"))) << input.error.toStdString();

    // Skipping here leaves the directory checks above already done.
    if (!MakeDeviceNode(Path("zero-like")))
        GTEST_SKIP() << "making a device node needs root";
    // Through a link as well: the link's target is what is read.
    fs::create_symlink(Path("zero-like"), Path("profile.json"));
    input = ReadBoundedInput(Q(Path("profile.json")), kLimit);
    EXPECT_FALSE(input.bytes);
    EXPECT_TRUE(input.error.endsWith(QLatin1String("it is a device, not a file or a pipe"))) << input.error.toStdString();
}

TEST_F(BoundedInputs, AMissingFileSaysSo)
{
    const BoundedInput input = ReadBoundedInput(Q(Path("none")), kLimit);
    EXPECT_FALSE(input.bytes);
    EXPECT_EQ(input.error, Q(Path("none")) + QStringLiteral(": cannot read: No such file or directory"));
}

// A unit is used when the size divides evenly: 65536 is 64 * 1024, so "64 KiB", while 1000 is no
// multiple of 1024 and stays in bytes.
TEST(SizeTexts, InTheLargestWholeUnit)
{
    EXPECT_EQ(SizeText(qint64 {1024} * 1024), QStringLiteral("1 MiB"));
    EXPECT_EQ(SizeText(qint64 {64} * 1024), QStringLiteral("64 KiB"));
    EXPECT_EQ(SizeText(1000), QStringLiteral("1000 bytes"));
}

} // namespace
