/*
 * Checks the life of the links that map a port number to a device path: PortMapEntry makes one and
 * takes it away when it is destroyed. Each test works in a temporary folder set as
 * XDG_CONFIG_HOME, with an ordinary file standing for the device, so the user's own links stay
 * untouched. Inner scopes end an entry's life at a chosen point, after which the link itself is
 * looked at.
 */
#include "PortMap.h"

#include "sim/SimHarness.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

namespace fs = std::filesystem;

namespace {

// Restores an environment variable when the test is over.
class SavedVariable {
public:
    explicit SavedVariable(const char* name)
        : m_name(name)
    {
        // Copied into a string, since a later setenv may overwrite what getenv points to. An unset
        // variable stays nullopt, so it is unset again rather than set to empty.
        if (const char* value = std::getenv(name))
            m_value = value;
    }
    ~SavedVariable()
    {
        if (m_value)
            setenv(m_name, m_value->c_str(), 1);
        else
            unsetenv(m_name);
    }

private:
    const char* m_name;
    std::optional<std::string> m_value;
};

// Points XDG_CONFIG_HOME at a fresh folder for one test.
class PortMap : public ::testing::Test {
protected:
    void SetUp() override
    {
        setenv("XDG_CONFIG_HOME", m_home.Path().c_str(), 1);
        m_device = m_home.Path() / "device";
        // The file has to exist, as a link whose target is gone counts as stale.
        std::ofstream(m_device).put('x');
    }
    fs::path Link(int port) const { return m_home.Path() / "tk47m-console" / "ports" / ("com" + std::to_string(port)); }

    TempFolder m_home;
    fs::path m_device;
    // Members are built before SetUp runs, so this holds the value from before the change;
    // declared after m_home, it also puts it back before the folder goes.
    SavedVariable m_savedConfigHome {"XDG_CONFIG_HOME"};
    SavedVariable m_savedHome {"HOME"};
};

TEST_F(PortMap, EntryLivesAsLongAsItsHolder)
{
    std::string error;
    {
        auto entry = PortMapEntry::Create(3, m_device.string(), error);
        ASSERT_TRUE(entry) << error;
        EXPECT_EQ(fs::read_symlink(Link(3)), m_device);
    }
    EXPECT_FALSE(fs::is_symlink(Link(3)));
}

TEST_F(PortMap, LiveEntryIsKeptAndStaleOneReplaced)
{
    std::string error;
    auto first = PortMapEntry::Create(1, m_device.string(), error);
    ASSERT_TRUE(first) << error;
    // The first entry's target still exists and is another path than /dev/null, so the number is
    // refused and the link stays as it was.
    EXPECT_FALSE(PortMapEntry::Create(1, "/dev/null", error));
    EXPECT_NE(error.find("com1"), std::string::npos) << error;
    EXPECT_EQ(fs::read_symlink(Link(1)), m_device);

    fs::remove(Link(2));
    // The target was never created, which makes this a leftover that Create may replace.
    fs::create_symlink(m_home.Path() / "gone", Link(2));
    auto second = PortMapEntry::Create(2, m_device.string(), error);
    ASSERT_TRUE(second) << error;
    EXPECT_EQ(fs::read_symlink(Link(2)), m_device);
}

TEST_F(PortMap, EntryLeftOnThePathNowOursIsTakenOver)
{
    // A killed device's pty number, given to the next device that opens one.
    fs::create_directories(Link(4).parent_path());
    // The target exists, as with a live entry, but it is the very path the new entry wants, so
    // Create has to accept it and remove it at the end as its own.
    fs::create_symlink(m_device, Link(4));
    std::string error;
    {
        auto entry = PortMapEntry::Create(4, m_device.string(), error);
        ASSERT_TRUE(entry) << error;
        EXPECT_EQ(fs::read_symlink(Link(4)), m_device);
    }
    EXPECT_FALSE(fs::is_symlink(Link(4)));
}

TEST_F(PortMap, EntryPointedElsewhereIsLeftAlone)
{
    std::string error;
    {
        auto entry = PortMapEntry::Create(5, m_device.string(), error);
        ASSERT_TRUE(entry) << error;
        // Swaps the link while its holder lives; the holder's end must then remove nothing, as the
        // link no longer leads to its device.
        fs::remove(Link(5));
        fs::create_symlink("/dev/null", Link(5));
    }
    EXPECT_EQ(fs::read_symlink(Link(5)), "/dev/null");
}

TEST_F(PortMap, RelativeConfigHomeIsIgnored)
{
    setenv("XDG_CONFIG_HOME", "relative/dir", 1);
    setenv("HOME", m_home.Path().c_str(), 1);
    // A relative path is passed over and the folder falls back to .config under HOME, which is why
    // the fixture saves HOME too.
    EXPECT_EQ(PortMapFolder(), m_home.Path() / ".config" / "tk47m-console" / "ports");
}

} // namespace
