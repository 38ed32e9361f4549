/*
 * Port names are given to ResolvePort, which yields either a device path along with the name as
 * given, or an error with an exit code. The fixture makes a new temporary folder the current
 * directory for each test, so relative names are looked up in a place whose contents the test
 * controls.
 */
#include "line/PortName.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

namespace {

// Runs in a folder of its own, as a script that names ./pty-like files does.
class PortNames : public ::testing::Test {
protected:
    void SetUp() override { QDir::setCurrent(m_folder.path()); }
    // Runs before m_folder is destroyed and its folder deleted; otherwise later tests in this
    // process would start in a directory that is gone.
    void TearDown() override { QDir::setCurrent(m_before); }

    // Initialised while the fixture is constructed, before SetUp changes the directory.
    QString m_before = QDir::currentPath();
    QTemporaryDir m_folder;
};

TEST_F(PortNames, ARelativePathThatIsHereIsOpenedAsThatPath)
{
    // Opening for writing creates the file, and an empty one is enough for the name to resolve.
    QFile here(QStringLiteral("pyT"));
    ASSERT_TRUE(here.open(QIODevice::WriteOnly));
    here.close();
    const auto port = ResolvePort(QStringLiteral("pyT"));
    ASSERT_TRUE(port) << port.Error().message.toStdString();
    EXPECT_EQ(port->devicePath, m_folder.filePath(QStringLiteral("pyT"))) << "not /dev/pyT";
    EXPECT_EQ(port->given, QStringLiteral("pyT"));
}

TEST_F(PortNames, EveryNameThatLeadsNowhereHasOneWording)
{
    const QString wording = QStringLiteral(": no such port: neither the port map nor the system has a device of that name "
                                           "(tk47m ports lists them)");
    // "pyT" fails here although the test above resolves it, because this test has a fresh folder
    // without that file. Only the end of the message is compared, leaving its beginning free to
    // differ by name.
    for (const char* name : {"COM0", "com01", "pyT", "./pyT", "/nonexistent/ttyUSB0", "ttyNOSUCH9"}) {
        const auto port = ResolvePort(QString::fromLatin1(name));
        ASSERT_FALSE(port) << name;
        EXPECT_EQ(port.Error().code, ExitCode::PortFailed) << name;
        EXPECT_TRUE(port.Error().message.endsWith(wording)) << port.Error().message.toStdString();
    }
}

// Even where a folder of that name happens to be here, a gateway's address
// goes to the network line as it was given.
TEST_F(PortNames, AGatewayAddressIsTakenAsItIs)
{
    ASSERT_TRUE(QDir().mkpath(QStringLiteral("tcp:/127.0.0.1:1502")));
    for (const char* name : {"tcp://127.0.0.1:1502", "rtu+tcp://[::1]:4001", "tcp://gateway"}) {
        const auto port = ResolvePort(QString::fromLatin1(name));
        ASSERT_TRUE(port) << name;
        EXPECT_EQ(port->devicePath, QString::fromLatin1(name));
        EXPECT_EQ(port->Label(), QString::fromLatin1(name));
    }
}

TEST_F(PortNames, AnEmptyNameIsAUsageError)
{
    const auto port = ResolvePort(QString());
    ASSERT_FALSE(port);
    // An empty name is a mistake in the command line, hence Usage and not the PortFailed of a name
    // that leads nowhere.
    EXPECT_EQ(port.Error().code, ExitCode::Usage);
    EXPECT_EQ(port.Error().message, QStringLiteral("--port: empty port name"));
}

} // namespace
