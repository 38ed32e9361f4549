#include "serial/PortMap.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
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
        if (m_saved.count(name) == 0)
            m_saved[name] = qEnvironmentVariableIsSet(name) ? qgetenv(name) : QByteArray();
    }
    std::map<std::string, QByteArray> m_saved;
};

struct FolderCase {
    const char* xdg;  // nullptr: unset
    const char* expected;
};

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

#endif // !Q_OS_WIN

} // namespace
