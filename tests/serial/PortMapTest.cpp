#include "serial/PortMap.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <ostream>
#include <string>
#include <vector>

namespace {

TEST(PortMapOrder, DigitRunsCompareAsNumbers)
{
    QStringList names{"ttyUSB0", "ttyS10", "ttyS2", "ttyACM1", "ttyS1", "ttyS02x", "ttyS", "ttyUSB10", "ttyUSB9"};
    std::sort(names.begin(), names.end(), PortMap::NaturalLess);
    EXPECT_EQ(names, (QStringList{"ttyACM1", "ttyS", "ttyS1", "ttyS2", "ttyS02x", "ttyS10", "ttyUSB0", "ttyUSB9",
                                  "ttyUSB10"}));
    EXPECT_FALSE(PortMap::NaturalLess("ttyS2", "ttyS2"));
}

#ifndef Q_OS_WIN

// Sets environment variables for one test and puts them back afterwards.
class ScopedEnv {
public:
    void Set(const char* name, const QByteArray& value)
    {
        Remember(name);
        if (value.isNull())
            qunsetenv(name);
        else
            qputenv(name, value);
    }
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

void PrintTo(const FolderCase& row, std::ostream* out)
{
    *out << "XDG_CONFIG_HOME " << (row.xdg ? row.xdg : "unset");
}

class UserFolders : public ::testing::TestWithParam<FolderCase> {};

TEST_P(UserFolders, ConfigHomeElseDotConfig)
{
    ScopedEnv env;
    env.Set("HOME", "/home/op");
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
    const char* name;
    std::vector<Entry> entries;
    std::vector<const char*> expected;  // device paths of ports 1, 2, 3, 4 ("" names nothing)
};

void PrintTo(const LookupCase& row, std::ostream* out)
{
    *out << row.name;
}

const QStringList kSystemList{"/dev/ttyUSB0", "/dev/ttyS10", "/dev/ttyS2"};

class Lookups : public ::testing::TestWithParam<LookupCase> {};

TEST_P(Lookups, MapAloneWhenItHoldsAnEntryElseTheSystemList)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    for (const Entry& entry : GetParam().entries) {
        const QString path = dir.filePath(entry.name);
        if (entry.link) {
            ASSERT_TRUE(QFile::link(entry.content, path));
        } else {
            QFile file(path);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(entry.content);
        }
    }
    const PortMap map(dir.path(), [] { return kSystemList; });

    std::vector<std::string> paths;
    for (std::int32_t port = 1; port <= 4; ++port)
        paths.push_back(map.DevicePath(port).toStdString());
    EXPECT_EQ(paths, std::vector<std::string>(GetParam().expected.begin(), GetParam().expected.end()));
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
        LookupCase{"LinkEntryNamesItsTarget",
                   {{"com4", true, "/dev/null"}, {"com1", false, "/dev/ttyS5"}},
                   {"/dev/ttyS5", "", "", "/dev/null"}},
        // Broken entries still keep the map in charge: no fallback to the system list.
        LookupCase{"DanglingLinkStillAnEntry", {{"com1", true, "/nonexistent/tty"}}, {"/nonexistent/tty", "", "", ""}},
        LookupCase{"EmptyFileNamesNothing", {{"com1", false, ""}}, {"", "", "", ""}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(PortMapLookup, AbsentFolderNumbersTheSystemList)
{
    const PortMap map("/nonexistent/tk47m-console/ports", [] { return kSystemList; });
    EXPECT_EQ(map.DevicePath(1), "/dev/ttyS2");
    EXPECT_EQ(map.DevicePath(3), "/dev/ttyUSB0");
    EXPECT_TRUE(map.DevicePath(4).isEmpty());
}

// ---- Held system list: one listing for a scan's lookups ----

enum class Act {
    Hold,     // HoldSystemList
    Release,  // ReleaseSystemList
    Plug,     // the system lists one more device, `text`
    Lookup,   // DevicePath(port) is `text` ("" names nothing)
};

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

Step Lookup(std::int32_t port, const char* expected) { return {Act::Lookup, expected, port}; }
Step Plug(const char* device) { return {Act::Plug, device}; }
constexpr Step kHold{Act::Hold};
constexpr Step kRelease{Act::Release};

class HeldLists : public ::testing::TestWithParam<HoldCase> {};

TEST_P(HeldLists, OneListingPerHoldAndNoneKeptAfterIt)
{
    QTemporaryDir dir;
    ASSERT_TRUE(dir.isValid());
    for (const Entry& entry : GetParam().entries) {
        QFile file(dir.filePath(entry.name));
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(entry.content);
    }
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
        case Act::Plug: system << QString::fromUtf8(step.text); break;
        case Act::Lookup:
            EXPECT_EQ(map.DevicePath(step.port).toStdString(), step.text) << "step " << i << ", port " << step.port;
            break;
        }
    }
    EXPECT_EQ(listings, GetParam().listings);
}

INSTANTIATE_TEST_SUITE_P(
    PortMap, HeldLists,
    ::testing::Values(
        HoldCase{"WithoutAHoldEveryLookupListsAnew",
                 {},
                 {Lookup(1, "/dev/ttyS2"), Lookup(4, ""), Plug("/dev/ttyACM0"), Lookup(1, "/dev/ttyACM0"),
                  Lookup(4, "/dev/ttyUSB0")},
                 4},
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
                 {kHold, Lookup(1, "/dev/ttyS2"), kRelease, Plug("/dev/ttyACM0"), kHold, Lookup(1, "/dev/ttyACM0"),
                  Lookup(4, "/dev/ttyUSB0"), kRelease},
                 2},
        HoldCase{"HoldsNestAndTheLastReleaseDropsTheListing",
                 {},
                 {kHold, kHold, Lookup(4, ""), kRelease, Plug("/dev/ttyUSB1"), Lookup(4, ""), kRelease,
                  Lookup(4, "/dev/ttyUSB1")},
                 2},
        HoldCase{"ReleaseWithoutAHoldChangesNothing",
                 {},
                 {kRelease, Lookup(1, "/dev/ttyS2"), kHold, Lookup(1, "/dev/ttyS2"), Lookup(2, "/dev/ttyS10"), kRelease},
                 2},
        // A map with entries alone defines the ports, held or not.
        HoldCase{"MapWithEntriesNeverAsksTheSystem",
                 {{"com2", false, "/dev/ttyUSB7"}},
                 {kHold, Lookup(1, ""), Lookup(2, "/dev/ttyUSB7"), Lookup(3, ""), kRelease, Lookup(2, "/dev/ttyUSB7")},
                 0}),
    [](const auto& info) { return std::string(info.param.name); });

#endif // !Q_OS_WIN

} // namespace
