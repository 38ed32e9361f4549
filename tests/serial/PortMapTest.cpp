/*
 * Checks how a port number becomes a device path: through com entries in a map folder or, when
 * there are none, through the system's list in natural order. The lookup tests build a PortMap
 * from a folder and a lister function, so the system's ports are a fixed or scripted list and the
 * real machine is not asked. Where it matters, the lister counts its calls, since asking too often
 * is as much a failure as a wrong path. Apart from the name ordering, the tests are built only
 * where Q_OS_WIN is not defined, as they rely on symbolic links and fifos.
 */
#include "serial/PortMap.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <ostream>
#include <string>
#include <vector>

#ifndef Q_OS_WIN
#include <sys/stat.h>
#endif

namespace {

TEST(PortMapOrder, DigitRunsCompareAsNumbers)
{
    // Plain text order would put ttyS10 before ttyS2. Here the digits compare as 2 < 10, and 02
    // counts as 2, so ttyS02x ties with ttyS2 up to the number and comes after it only for its
    // extra x. The bare ttyS precedes its numbered names.
    QStringList names{"ttyUSB0", "ttyS10", "ttyS2", "ttyACM1", "ttyS1", "ttyS02x", "ttyS", "ttyUSB10", "ttyUSB9"};
    std::sort(names.begin(), names.end(), PortMap::NaturalLess);
    EXPECT_EQ(names, (QStringList{"ttyACM1", "ttyS", "ttyS1", "ttyS2", "ttyS02x", "ttyS10", "ttyUSB0", "ttyUSB9",
                                  "ttyUSB10"}));
    // std::sort needs a strict ordering: a comparison that called a name less than itself would
    // make the sort undefined.
    EXPECT_FALSE(PortMap::NaturalLess("ttyS2", "ttyS2"));
}

#ifndef Q_OS_WIN

// Sets environment variables for one test and puts them back afterwards.
class ScopedEnv {
public:
    // A null value unsets the variable, while an empty but non-null one sets it to nothing. The
    // old value is remembered first, because after the change it could no longer be read.
    void Set(const char* name, const QByteArray& value)
    {
        Remember(name);
        if (value.isNull())
            qunsetenv(name);
        else
            qputenv(name, value);
    }
    // Being a destructor, this also runs when a failed ASSERT leaves the test early, so later
    // tests in the process see the old environment.
    ~ScopedEnv()
    {
        for (const auto& [name, old] : m_saved) {
            if (old.isNull())
                qunsetenv(name.c_str());
            else
                qputenv(name.c_str(), old);
        }
    }

private:
    // A null array stands for a variable that was not set, which the destructor turns back into an
    // unset one. try_emplace leaves an existing key alone, so setting the same name twice does not
    // overwrite the saved value.
    void Remember(const char* name)
    {
        // The first value seen is the one to restore.
        m_saved.try_emplace(name, qEnvironmentVariableIsSet(name) ? qgetenv(name) : QByteArray());
    }
    std::map<std::string, QByteArray> m_saved;
};

struct FolderCase {
    const char* xdg;  // nullptr: unset
    const char* expected;
};

// GoogleTest finds this by the argument's type and uses it to show the row in its messages,
// instead of dumping the struct's bytes.
void PrintTo(const FolderCase& row, std::ostream* out)
{
    *out << "XDG_CONFIG_HOME " << (row.xdg ? row.xdg : "unset");
}

class UserFolders : public ::testing::TestWithParam<FolderCase> {};

TEST_P(UserFolders, ConfigHomeElseDotConfig)
{
    ScopedEnv env;
    // HOME is fixed so that the fallback is known: with XDG_CONFIG_HOME unset the result must
    // start with /home/op/.config.
    env.Set("HOME", "/home/op");
    // The row with "" gives an empty but non-null array, so the variable is set to nothing,
    // whereas the nullptr row unsets it. Both must fall back to HOME.
    env.Set("XDG_CONFIG_HOME", GetParam().xdg ? QByteArray(GetParam().xdg) : QByteArray());
    EXPECT_EQ(PortMap::UserFolder(), QString::fromUtf8(GetParam().expected));
}

INSTANTIATE_TEST_SUITE_P(PortMap, UserFolders,
                         ::testing::Values(FolderCase{"/xdg/conf", "/xdg/conf/tk47m-console/ports"},
                                           FolderCase{nullptr, "/home/op/.config/tk47m-console/ports"},
                                           FolderCase{"", "/home/op/.config/tk47m-console/ports"},
                                           // Relative values are invalid in XDG and ignored.
                                           FolderCase{"conf", "/home/op/.config/tk47m-console/ports"}));

// An entry in the map folder: a one-line file or a symbolic link.
struct Entry {
    const char* name;
    bool link;
    const char* content;  // the file's text or the link's target
};

struct LookupCase {
    // Becomes part of the test's name, so it must be unique in its suite and hold only letters,
    // digits and underscores.
    const char* name;
    std::vector<Entry> entries;
    // Must hold exactly four items, as the whole vector is compared with the four lookups.
    std::vector<const char*> expected;  // device paths of ports 1, 2, 3, 4 ("" names nothing)
};

void PrintTo(const LookupCase& row, std::ostream* out)
{
    *out << row.name;
}

// Not in natural order: numbering by position would make ttyUSB0 port 1, while the right answer is
// ttyS2, ttyS10, ttyUSB0 for ports 1 to 3.
const QStringList kSystemList{"/dev/ttyUSB0", "/dev/ttyS10", "/dev/ttyS2"};

class Lookups : public ::testing::TestWithParam<LookupCase> {};

TEST_P(Lookups, MapAloneWhenItHoldsAnEntryElseTheSystemList)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    for (const Entry& entry : GetParam().entries) {
        const QString path = dir.filePath(entry.name);
        if (entry.link) {
            // The first argument is the target and the second the link's own place. The target
            // need not exist, which lets a row make a dangling link.
            ASSERT_TRUE(QFile::link(entry.content, path));
        } else {
            // The file closes at the end of this block, so its text is on disk before the map
            // looks at it.
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(entry.content);
        }
    }
    const PortMap map(dir.path(), [] { return kSystemList; });

    std::vector<std::string> paths;
    // The system list has three devices, so port 4 shows what happens one past its end.
    for (std::int32_t port = 1; port <= 4; ++port)
        paths.push_back(map.DevicePath(port).toStdString());
    EXPECT_EQ(paths, std::vector<std::string>(GetParam().expected.begin(), GetParam().expected.end()));
    // Numbers start at 1; zero and negatives name nothing, whichever source is in charge.
    EXPECT_TRUE(map.DevicePath(0).isEmpty());
    EXPECT_TRUE(map.DevicePath(-1).isEmpty());
}

INSTANTIATE_TEST_SUITE_P(
    PortMap, Lookups,
    ::testing::Values(
        LookupCase{"EmptyMapNumbersTheSystemListInNaturalOrder", {}, {"/dev/ttyS2", "/dev/ttyS10", "/dev/ttyUSB0", ""}},
        LookupCase{"OtherFilesAreNoEntries",
                   {{"README", false, "/dev/ttyS9"}, {"com", false, "/dev/ttyS9"}, {"com0", false, "/dev/ttyS9"},
                    {"com07", false, "/dev/ttyS9"}, {"comX", false, "/dev/ttyS9"}, {"COM1", false, "/dev/ttyS9"}},
                   {"/dev/ttyS2", "/dev/ttyS10", "/dev/ttyUSB0", ""}},
        LookupCase{"FileEntryOnlyNumberItNames", {{"com2", false, "/dev/ttyUSB7\n"}}, {"", "/dev/ttyUSB7", "", ""}},
        LookupCase{"FirstLineTrimmed", {{"com1", false, "  /dev/ttyS3 \nsecond line\n"}}, {"/dev/ttyS3", "", "", ""}},
        LookupCase{"BareNameIsADeviceUnderDev", {{"com3", false, "ttyACM0"}}, {"", "", "/dev/ttyACM0", ""}},
        // A gateway's address is no device name: nothing is put before it.
        LookupCase{"GatewayAddressesStayAsWritten",
                   {{"com1", false, "tcp://127.0.0.1:1502\n"}, {"com2", false, " RTU+TCP://[::1]:4001 "},
                    {"com4", false, "tcp:/127.0.0.1"}},
                   {"tcp://127.0.0.1:1502", "RTU+TCP://[::1]:4001", "", "/dev/tcp:/127.0.0.1"}},
        LookupCase{"LinkEntryNamesItsTarget",
                   {{"com4", true, "/dev/null"}, {"com1", false, "/dev/ttyS5"}},
                   {"/dev/ttyS5", "", "", "/dev/null"}},
        // Broken entries still keep the map in charge: no fallback to the system list.
        LookupCase{"DanglingLinkStillAnEntry", {{"com1", true, "/nonexistent/tty"}}, {"/nonexistent/tty", "", "", ""}},
        LookupCase{"EmptyFileNamesNothing", {{"com1", false, ""}}, {"", "", "", ""}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(PortMapLookup, AbsentFolderNumbersTheSystemList)
{
    // A folder that does not exist counts as one without entries.
    const PortMap map("/nonexistent/tk47m-console/ports", [] { return kSystemList; });
    EXPECT_EQ(map.DevicePath(1), "/dev/ttyS2");
    EXPECT_EQ(map.DevicePath(3), "/dev/ttyUSB0");
    EXPECT_TRUE(map.DevicePath(4).isEmpty());
}

// ---- Numbering of the system's list, and one listing for a scan ----

enum class Act {
    Hold,     // HoldSystemList
    Release,  // ReleaseSystemList
    Plug,     // the system lists one more device, `text`
    Unplug,   // the system no longer lists `text`
    Lookup,   // DevicePath(port) is `text` ("" names nothing)
};

// Only Lookup uses all three fields; the defaults let Hold and Release be written as the act
// alone.
struct Step {
    Act act;
    const char* text = "";
    std::int32_t port = 0;
};

struct HoldCase {
    const char* name;
    std::vector<Entry> entries;  // the map folder's; none: the system list numbers
    std::vector<Step> steps;
    int listings;  // times the system was asked for its ports
};

void PrintTo(const HoldCase& row, std::ostream* out)
{
    *out << row.name;
}

// The port comes first here, though Step keeps it last, so a row reads as number and then device.
Step Lookup(std::int32_t port, const char* expected) { return {Act::Lookup, expected, port}; }
Step Plug(const char* device) { return {Act::Plug, device}; }
Step Unplug(const char* device) { return {Act::Unplug, device}; }
constexpr Step kHold{Act::Hold};
constexpr Step kRelease{Act::Release};

class HeldLists : public ::testing::TestWithParam<HoldCase> {};

TEST_P(HeldLists, NumbersKeptForGoodAndOneListingPerHold)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    // Entries are written as plain files here; the link flag is not looked at, so a row with a
    // link would not get one.
    for (const Entry& entry : GetParam().entries) {
        QFile file(dir.filePath(entry.name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(entry.content);
    }
    // A copy that Plug and Unplug change. The lister captures it by reference, so the map learns
    // of a change only when it asks again.
    QStringList system = kSystemList;
    int listings = 0;
    PortMap map(dir.path(), [&] {
        ++listings;
        return system;
    });

    for (std::size_t i = 0; i < GetParam().steps.size(); ++i) {
        const Step& step = GetParam().steps[i];
        switch (step.act) {
        case Act::Hold: map.HoldSystemList(); break;
        case Act::Release: map.ReleaseSystemList(); break;
        // Appended at the end, so any natural order among new devices must come from the map.
        case Act::Plug: system << QString::fromUtf8(step.text); break;
        case Act::Unplug: system.removeAll(QString::fromUtf8(step.text)); break;
        case Act::Lookup:
            EXPECT_EQ(map.DevicePath(step.port).toStdString(), step.text) << "step " << i << ", port " << step.port;
            break;
        }
    }
    // Catches a map that finds the right paths but asks the system more often than it needs to.
    EXPECT_EQ(listings, GetParam().listings);
}

// In the first row, port 1 takes a listing that numbers three devices, and port 4, past them,
// takes a second. Ports 1 and 3 are then known and ask nothing; port 4 asks again and finds
// ttyACM0, and port 5 asks in vain: four listings. In the row with a stray release, a hold count
// that dropped to -1 would be only 0 after the next hold, and its two lookups would list twice,
// making three instead of two.
INSTANTIATE_TEST_SUITE_P(
    PortMap, HeldLists,
    ::testing::Values(
        // A number once given names its device for good; only a number past
        // those given asks the system again.
        HoldCase{"ALaterDeviceTakesTheNextFreeNumber",
                 {},
                 {Lookup(1, "/dev/ttyS2"), Lookup(4, ""), Plug("/dev/ttyACM0"), Lookup(1, "/dev/ttyS2"),
                  Lookup(3, "/dev/ttyUSB0"), Lookup(4, "/dev/ttyACM0"), Lookup(5, "")},
                 4},
        HoldCase{"AGoneDeviceKeepsItsNumberAndNoOtherTakesIt",
                 {},
                 {Lookup(1, "/dev/ttyS2"), Unplug("/dev/ttyS2"), Plug("/dev/ttyACM0"), Lookup(1, "/dev/ttyS2"),
                  Lookup(2, "/dev/ttyS10"), Lookup(4, "/dev/ttyACM0")},
                 2},
        HoldCase{"ADeviceBackAfterAnAbsenceHasItsOldNumber",
                 {},
                 {Lookup(3, "/dev/ttyUSB0"), Unplug("/dev/ttyUSB0"), Lookup(4, ""), Plug("/dev/ttyUSB0"),
                  Plug("/dev/ttyUSB1"), Lookup(3, "/dev/ttyUSB0"), Lookup(4, "/dev/ttyUSB1"), Lookup(5, "")},
                 4},
        HoldCase{"DevicesFoundTogetherLaterAreNumberedInNaturalOrder",
                 {},
                 {Lookup(1, "/dev/ttyS2"), Plug("/dev/ttyUSB10"), Plug("/dev/ttyACM3"), Plug("/dev/ttyUSB9"),
                  Lookup(4, "/dev/ttyACM3"), Lookup(5, "/dev/ttyUSB9"), Lookup(6, "/dev/ttyUSB10")},
                 2},
        HoldCase{"AHoldListsOnceForAllItsLookups",
                 {},
                 {kHold, Lookup(1, "/dev/ttyS2"), Lookup(2, "/dev/ttyS10"), Lookup(3, "/dev/ttyUSB0"), Lookup(4, ""),
                  Lookup(100, ""), kRelease},
                 1},
        HoldCase{"AHoldWithoutLookupsListsNothing", {}, {kHold, kRelease, kHold, kRelease}, 0},
        // The scan numbers what it listed; the next lookup sees the new device.
        HoldCase{"DevicePluggedDuringAHoldIsFoundAfterIt",
                 {},
                 {kHold, Lookup(4, ""), Plug("/dev/ttyUSB1"), Lookup(4, ""), kRelease, Lookup(4, "/dev/ttyUSB1")},
                 2},
        HoldCase{"EachHoldTakesItsOwnListing",
                 {},
                 {kHold, Lookup(4, ""), kRelease, Plug("/dev/ttyACM0"), kHold, Lookup(1, "/dev/ttyS2"),
                  Lookup(4, "/dev/ttyACM0"), Lookup(5, ""), kRelease},
                 2},
        HoldCase{"HoldsNestAndTheLastReleaseDropsTheListing",
                 {},
                 {kHold, kHold, Lookup(4, ""), kRelease, Plug("/dev/ttyUSB1"), Lookup(4, ""), kRelease,
                  Lookup(4, "/dev/ttyUSB1")},
                 2},
        HoldCase{"ReleaseWithoutAHoldChangesNothing",
                 {},
                 {kRelease, Lookup(4, ""), kHold, Lookup(4, ""), Lookup(5, ""), kRelease},
                 2},
        // A map with entries alone defines the ports, held or not.
        HoldCase{"MapWithEntriesNeverAsksTheSystem",
                 {{"com2", false, "/dev/ttyUSB7"}},
                 {kHold, Lookup(1, ""), Lookup(2, "/dev/ttyUSB7"), Lookup(3, ""), kRelease, Lookup(2, "/dev/ttyUSB7")},
                 0}),
    [](const auto& info) { return std::string(info.param.name); });

// ---- Entries that lead to no device still define the numbering ----

enum class EntryKind { Directory, LinkToDirectory, LinkToRegularFile, FileNamingADirectory, Fifo, HugeFile };

struct UnusableCase {
    const char* name;
    EntryKind kind;
};

void PrintTo(const UnusableCase& row, std::ostream* out)
{
    *out << row.name;
}

class UnusableEntries : public ::testing::TestWithParam<UnusableCase> {};

// Linking the by-id folder in place of a device in it is an easy slip; the
// number must then lead to that folder, not fall back to the system's first
// serial device, a line the operator never chose.
TEST_P(UnusableEntries, NumberLeadsToTheEntryAndTheSystemIsNeverAsked)
{
    QTemporaryDir dir;
    // Targets live outside the map folder, so that com1 is the only thing in it.
    QTemporaryDir elsewhere;
    ASSERT_TRUE(dir.isValid());
    ASSERT_TRUE(elsewhere.isValid());
    const QString entry = dir.filePath("com1");
    const QString folder = elsewhere.filePath("by-id");
    const QString plain = elsewhere.filePath("notes.txt");
    ASSERT_TRUE(QDir().mkpath(folder));
    {
        QFile file(plain);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // The text is a device the system also lists. A map that followed a link to this file and
        // read it as an entry would answer /dev/ttyS2 instead of the file's own path.
        file.write("/dev/ttyS2\n");
    }

    QString expected;
    switch (GetParam().kind) {
    case EntryKind::Directory:
        ASSERT_TRUE(QDir().mkpath(entry));
        expected = entry;
        break;
    case EntryKind::LinkToDirectory:
        ASSERT_TRUE(QFile::link(folder, entry));
        expected = folder;
        break;
    case EntryKind::LinkToRegularFile:
        ASSERT_TRUE(QFile::link(plain, entry));
        expected = plain;
        break;
    case EntryKind::FileNamingADirectory: {
        QFile file(entry);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // The entry is well formed but names a folder; the path must come back as written, leaving
        // it to the open to fail.
        file.write(folder.toLocal8Bit() + "\n");
        expected = folder;
        break;
    }
    case EntryKind::Fifo:
        // Read as a file it would block the lookup for good.
        ASSERT_EQ(::mkfifo(entry.toLocal8Bit().constData(), 0600), 0);
        expected = entry;
        break;
    case EntryKind::HugeFile: {
        // One endless line: only the start of a file is read.
        QFile file(entry);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        // 8 << 20 is 8388608 bytes with no line end, so looking for the end of the first line
        // would read it all. No expected path is set, as only the length of the answer is checked.
        file.write("/dev/" + QByteArray(8 << 20, 'x'));
        break;
    }
    }

    int listings = 0;
    const PortMap map(dir.path(), [&listings] {
        ++listings;
        return kSystemList;
    });
    const QString path = map.DevicePath(1);
    // absoluteFilePath tidies a path without following links, so for a linked entry the map must
    // answer with the target; com1's own path would not match.
    if (GetParam().kind == EntryKind::HugeFile)
        EXPECT_LE(path.size(), 4096);
    else
        EXPECT_EQ(QFileInfo(path).absoluteFilePath(), QFileInfo(expected).absoluteFilePath());
    EXPECT_FALSE(kSystemList.contains(path));
    // Port 2 would be /dev/ttyS10 in the system list. It must name nothing, because an unusable
    // com1 still puts the map in charge.
    EXPECT_TRUE(map.DevicePath(2).isEmpty());
    EXPECT_EQ(listings, 0);
}

INSTANTIATE_TEST_SUITE_P(PortMap, UnusableEntries,
                         ::testing::Values(UnusableCase{"EntryIsADirectory", EntryKind::Directory},
                                           UnusableCase{"LinkToADirectory", EntryKind::LinkToDirectory},
                                           UnusableCase{"LinkToARegularFile", EntryKind::LinkToRegularFile},
                                           UnusableCase{"FileNamingADirectory", EntryKind::FileNamingADirectory},
                                           UnusableCase{"EntryIsAFifo", EntryKind::Fifo},
                                           UnusableCase{"HugeFileEntry", EntryKind::HugeFile}),
                         [](const auto& info) { return std::string(info.param.name); });

#endif // !Q_OS_WIN

} // namespace
