/*
 * Checks SaveWholeFile from both sides: a save that succeeds replaces the content and leaves
 * nothing else in the folder, and one that fails reports why and keeps the old content.
 */
#include "files/SpecialPlaces.h"
#include "files/WholeFile.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

TEST(WholeFile, ReplacesTheFileWithTheBytes)
{
    QTemporaryDir folder;
    const std::filesystem::path path = folder.filePath(QStringLiteral("monitor.txt")).toStdString();
    WriteBytes(path, "old text\n");
    // The text mixes multi-byte characters with CR LF, so any conversion of encoding or line ends
    // would show in the comparison below.
    EXPECT_EQ(SaveWholeFile(QString::fromStdString(path.string()), QByteArray("发送:\r\n01 03\r\n")), std::nullopt);
    EXPECT_EQ(ReadBytes(path), "发送:\r\n01 03\r\n");
    EXPECT_EQ(FolderListing(path.parent_path()), "monitor.txt") << "no temporary file is left";
}

TEST(WholeFile, AFailedSaveLeavesTheOldFile)
{
    Places places;
    const Place place = places.FullDisk("the old monitor\n");
    if (!place.skip.empty())
        GTEST_SKIP() << place.skip;
    const auto failure = SaveWholeFile(QString::fromStdString(place.target.string()), QByteArray(100, 'x'));
    ASSERT_TRUE(failure.has_value());
    EXPECT_NE(failure->indexOf(QStringLiteral("No space left on device")), -1) << failure->toStdString();
    EXPECT_EQ(ReadBytes(place.target), "the old monitor\n");
}

} // namespace
