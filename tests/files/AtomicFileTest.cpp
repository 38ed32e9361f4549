/*
 * Drives AtomicFile through Open, Write and Commit and compares the target, its folder and the
 * error text with what stood there before. Each step returns std::nullopt on success or a message,
 * and the target may change only at a successful Commit. The failure table covers places that
 * cannot be written, the link table covers which file a chain of symbolic links leads to. The last
 * test covers the standard output, where bytes go straight through instead of waiting for the
 * commit.
 */
#include "files/AtomicFile.h"
#include "files/SpecialPlaces.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <cstdio>
#include <ostream>
#include <string>
#include <utility>
#include <vector>

namespace fs = std::filesystem;

namespace {

const std::string kOld = "{\"the good profile\": true}\n";
// 100 bytes: small enough that FullDisk fails for want of free space, not because of the size of
// the disk.
const QByteArray kNew(100, 'n');

QString Q(const fs::path& path)
{
    return QString::fromStdString(path.string());
}

struct FailureCase {
    const char* name;
    Place (Places::*make)(const std::string&);
    bool largePayload; // more than the whole disk, not only more than is left
    // Matched as a substring, so a row may give just the part of the message that does not depend
    // on the system.
    const char* reason; // a part of the one-line message
};

void PrintTo(const FailureCase& c, std::ostream* os)
{
    *os << c.name;
}

const FailureCase kFailures[] = {
    {"FullDisk", &Places::FullDisk, false, "No space left on device; the file is left as it was"},
    {"LargerThanTheDisk", &Places::FullDisk, true, "No space left on device; the file is left as it was"},
    {"ReadOnlyFolder", &Places::ReadOnlyFolder, false, "the file is left as it was"},
    {"TargetIsADevice", &Places::Device, false, "it is a device; only a regular file is replaced"},
    {"TargetIsADirectory", &Places::Directory, false, "it is a directory; only a regular file is replaced"},
    {"TargetIsAFifo", &Places::Fifo, false, "it is a FIFO; only a regular file is replaced"},
    {"FolderMissing", &Places::MissingFolder, false, "no file was made"},
};

class OutputFailure : public ::testing::TestWithParam<FailureCase> {};

// The target must survive whichever step fails, so the rows do not say whether that is Open, Write
// or Commit.
TEST_P(OutputFailure, LeavesTheTargetAsItWasAndNoTemporaryFile)
{
    const FailureCase& c = GetParam();
    Places places;
    const Place place = (places.*c.make)(kOld);
    if (!place.skip.empty())
        GTEST_SKIP() << place.skip;
    // Both snapshots are taken after the place is set up and before AtomicFile exists, so any
    // difference later comes from the write.
    const std::string before = Standing(place.target);
    const std::string listing = FolderListing(place.target.parent_path());

    // Declared outside the block because it must outlive the AtomicFile: the folder is compared
    // after the destructor has run, when the temporary file has to be gone.
    std::optional<QString> failure;
    {
        AtomicFile file(Q(place.target));
        failure = file.Open();
        // The first failure ends the chain, so its message is the one kept and Commit is not
        // called after a failed Write. The large payload is 64 * 1024 = 65536 bytes.
        if (!failure)
            failure = file.Write(c.largePayload ? QByteArray(qsizetype {64} * 1024, 'n') : kNew);
        if (!failure)
            failure = file.Commit();
    }
    ASSERT_TRUE(failure.has_value()) << "the write must fail";
    EXPECT_NE(failure->indexOf(QLatin1String(c.reason)), -1) << failure->toStdString();
    EXPECT_TRUE(failure->startsWith(Q(place.target))) << "the target is named first: " << failure->toStdString();
    // The message has to fit on one line, so a line break anywhere in it fails the test.
    EXPECT_EQ(failure->indexOf(QLatin1Char('\n')), -1) << failure->toStdString();
    EXPECT_EQ(Standing(place.target), before) << "byte for byte as it was";
    EXPECT_EQ(FolderListing(place.target.parent_path()), listing) << "the temporary file is gone";
}

INSTANTIATE_TEST_SUITE_P(Cases, OutputFailure, ::testing::ValuesIn(kFailures),
                         [](const auto& info) { return std::string(info.param.name); });

class AtomicFileWrites : public ::testing::Test {
protected:
    fs::path Path(const char* name) const { return fs::path(m_folder.path().toStdString()) / name; }
    std::string Listing() const { return FolderListing(m_folder.path().toStdString()); }

    // A fresh folder for each test, removed with its contents when the fixture goes. This is why
    // Listing can be compared with a single file name.
    QTemporaryDir m_folder;
};

TEST_F(AtomicFileWrites, TheFileAppearsWholeOnlyAtCommit)
{
    AtomicFile file(Q(Path("log.csv")));
    ASSERT_EQ(file.Open(), std::nullopt);
    ASSERT_EQ(file.Write("first\n"), std::nullopt);
    ASSERT_EQ(file.Write("second\n"), std::nullopt);
    // Both writes have succeeded by now, yet nothing may stand under the final name: a reader sees
    // no file or the whole one.
    EXPECT_FALSE(fs::exists(Path("log.csv"))) << "not before the commit";
    ASSERT_EQ(file.Commit(), std::nullopt);
    EXPECT_EQ(ReadBytes(Path("log.csv")), "first\nsecond\n");
    EXPECT_EQ(Listing(), "log.csv");
}

TEST_F(AtomicFileWrites, ReplacingKeepsTheOldFilesPermissions)
{
    WriteBytes(Path("unit.json"), kOld);
    // Mode 0640. The bits are set explicitly so that the result does not depend on the umask, and
    // a replacement that simply took the default mode for a new file would normally show up as a
    // difference.
    fs::permissions(Path("unit.json"), fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
    AtomicFile file(Q(Path("unit.json")));
    ASSERT_EQ(file.Open(), std::nullopt);
    ASSERT_EQ(file.Write("new"), std::nullopt);
    ASSERT_EQ(file.Commit(), std::nullopt);
    EXPECT_EQ(ReadBytes(Path("unit.json")), "new");
    EXPECT_EQ(fs::status(Path("unit.json")).permissions(),
              fs::perms::owner_read | fs::perms::owner_write | fs::perms::group_read);
}

// Renaming a new file over link.json would replace the link itself and leave real.json with the
// old bytes; both checks at the end guard against that.
TEST_F(AtomicFileWrites, ThroughALinkTheFileIsReplacedAndTheLinkStays)
{
    WriteBytes(Path("real.json"), kOld);
    fs::create_symlink(Path("real.json"), Path("link.json"));
    AtomicFile file(Q(Path("link.json")));
    ASSERT_EQ(file.Open(), std::nullopt);
    ASSERT_EQ(file.Write("new"), std::nullopt);
    ASSERT_EQ(file.Commit(), std::nullopt);
    EXPECT_TRUE(fs::is_symlink(Path("link.json")));
    EXPECT_EQ(ReadBytes(Path("real.json")), "new");
}

// One rule for links, live or dangling: the file the last link names is
// written, every link stays a link, and a loop of links is refused.
struct LinkCase {
    const char* name;
    // Made in this order. A link may come before the one it names, since create_symlink does not
    // need its target to exist.
    std::vector<std::pair<const char*, const char*>> links; // name, what it names (relative to the folder)
    bool realThere;      // real.json stands with the old bytes before the write
    const char* written; // where the new bytes land; nullptr: refused
    const char* reason;  // part of the refusal
};

void PrintTo(const LinkCase& c, std::ostream* os)
{
    *os << c.name;
}

// WithParamInterface adds just the parameter, because AtomicFileWrites already brings in
// ::testing::Test; TestWithParam would bring it in a second time.
class ThroughLinks : public AtomicFileWrites, public ::testing::WithParamInterface<LinkCase> {};

TEST_P(ThroughLinks, TheFileTheLinkNamesIsWrittenAndTheLinkStays)
{
    const LinkCase& c = GetParam();
    fs::create_directory(Path("sub"));
    if (c.realThere)
        WriteBytes(Path("real.json"), kOld);
    // The target is stored as given, so "real.json" is resolved from the link's own folder and not
    // from the working directory.
    for (const auto& [name, target] : c.links)
        fs::create_symlink(target, Path(name));
    // Taken after the links are made, so that a refused write can be held to the same listing.
    const std::string before = Listing();

    AtomicFile file(Q(Path("link.json")));
    std::optional<QString> failure = file.Open();
    if (!failure)
        failure = file.Write("new");
    if (!failure)
        failure = file.Commit();

    // Checked for written and refused cases alike, before the branch below returns. Comparing
    // read_symlink as well catches a link that was made anew with another target.
    for (const auto& [name, target] : c.links) {
        EXPECT_TRUE(fs::is_symlink(Path(name))) << name;
        EXPECT_EQ(fs::read_symlink(Path(name)), fs::path(target)) << name;
    }
    if (c.written == nullptr) {
        ASSERT_TRUE(failure.has_value());
        EXPECT_NE(failure->indexOf(QLatin1String(c.reason)), -1) << failure->toStdString();
        EXPECT_EQ(Listing(), before) << "nothing made, nothing left behind";
        return;
    }
    // The streamed text is evaluated only when the assertion fails, that is when failure holds a
    // value, so the dereference does not run on an empty optional.
    ASSERT_EQ(failure, std::nullopt) << failure->toStdString();
    EXPECT_EQ(ReadBytes(Path(c.written)), "new");
    // The std::string makes this a comparison of text; two const char pointers would be compared
    // by address. It applies to DanglingIntoAFolder, where real.json is a bystander that must keep
    // its bytes.
    if (c.realThere && std::string(c.written) != "real.json") {
        EXPECT_EQ(ReadBytes(Path("real.json")), kOld);
    }
}

// In DanglingAtTheEndOfAChain, link.json names middle.json, which names sub/unit.json. That last
// file does not exist yet, so it is the one to be made, while both links stay.
INSTANTIATE_TEST_SUITE_P(Cases, ThroughLinks,
    ::testing::Values(
        LinkCase {"Live", {{"link.json", "real.json"}}, true, "real.json", nullptr},
        LinkCase {"Dangling", {{"link.json", "real.json"}}, false, "real.json", nullptr},
        LinkCase {"DanglingIntoAFolder", {{"link.json", "sub/unit.json"}}, true, "sub/unit.json", nullptr},
        LinkCase {"DanglingAtTheEndOfAChain", {{"link.json", "middle.json"}, {"middle.json", "sub/unit.json"}}, false,
            "sub/unit.json", nullptr},
        LinkCase {"DanglingIntoAMissingFolder", {{"link.json", "nowhere/unit.json"}}, false, nullptr, "no file was made"},
        LinkCase {"ALoop", {{"link.json", "other.json"}, {"other.json", "link.json"}}, false, nullptr,
            "its links go round in a loop"}),
    [](const auto& info) { return std::string(info.param.name); });

// Leaving the block without Commit must drop the half-written bytes and the temporary file, which
// the listing would show.
TEST_F(AtomicFileWrites, WithoutACommitTheOldFileStays)
{
    WriteBytes(Path("unit.json"), kOld);
    {
        AtomicFile file(Q(Path("unit.json")));
        ASSERT_EQ(file.Open(), std::nullopt);
        ASSERT_EQ(file.Write("half"), std::nullopt);
    }
    EXPECT_EQ(ReadBytes(Path("unit.json")), kOld);
    EXPECT_EQ(Listing(), "unit.json");
}

TEST(AtomicFileStandardOutput, WritesThroughAndFailsWhenItCannot)
{
    QTemporaryDir folder;
    const fs::path path = fs::path(folder.path().toStdString()) / "out";
    std::FILE* out = std::fopen(path.c_str(), "w");
    ASSERT_NE(out, nullptr);
    {
        // The second argument stands in for the process's standard output, so the test can read
        // back what was written.
        AtomicFile file(QStringLiteral("-"), out);
        ASSERT_TRUE(file.IsStandardOutput());
        ASSERT_EQ(file.Open(), std::nullopt);
        ASSERT_EQ(file.Write("row\n"), std::nullopt);
        // Read while the stream is still open: bytes left in the stdio buffer would be missing
        // here.
        EXPECT_EQ(ReadBytes(path), "row\n") << "written through at once";
        EXPECT_EQ(file.Commit(), std::nullopt);
    }
    // The test opened the stream and closes it itself, after the AtomicFile is gone.
    std::fclose(out);

    SmallDisk disk;
    if (!disk.Mounted())
        GTEST_SKIP() << "a full standard output needs a tmpfs, which needs root";
    // Opened before Fill, while the disk still has room to make the file.
    std::FILE* full = std::fopen((disk.Path() / "out").c_str(), "w");
    ASSERT_NE(full, nullptr);
    ASSERT_TRUE(disk.Fill());
    AtomicFile file(QStringLiteral("-"), full);
    ASSERT_EQ(file.Open(), std::nullopt);
    const auto failure = file.Write(QByteArray(8192, 'r'));
    ASSERT_TRUE(failure.has_value());
    EXPECT_TRUE(failure->startsWith(QLatin1String("standard output: cannot write"))) << failure->toStdString();
    // Comes before fclose because file lives on to the end of the test and its destructor runs
    // after the stream is closed.
    file.Discard();
    std::fclose(full);
}

} // namespace
