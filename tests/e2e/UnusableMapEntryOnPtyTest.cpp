// Port map entries that lead to no serial device, on the real window and Qt
// Serial Port backend: the number does not open and nothing is opened in its
// place (once, "COM1" opened the system's first serial device instead).
#include "ConsoleOnPty.h"

#include "serial/cComm.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>

#include <ostream>
#include <string>

namespace {

enum class Lead { LinkToADirectory, LinkToAMissingPath, LinkToARegularFile };

struct EntryCase {
    const char* name;
    Lead lead;
    OpenFailure cause;
};

void PrintTo(const EntryCase& row, std::ostream* out)
{
    *out << row.name;
}

// Terminals this process holds open, past its standard streams: a serial
// port opened by the console shows here.
QStringList OpenTerminals()
{
    QStringList terminals;
    const QDir fds(QStringLiteral("/proc/self/fd"));
    for (const QString& fd : fds.entryList(QDir::AllEntries | QDir::System | QDir::NoDotAndDotDot)) {
        if (fd.toInt() <= 2)
            continue;
        const QString target = QFileInfo(fds.filePath(fd)).symLinkTarget();
        if (target.startsWith(QLatin1String("/dev/tty")) || target.startsWith(QLatin1String("/dev/pts/")))
            terminals << target;
    }
    return terminals;
}

class UnusableMapEntry : public ConsoleOnPty, public ::testing::WithParamInterface<EntryCase> {
protected:
    // COM1's entry, leading where the row says; returns the path it leads to.
    QString MapCom1()
    {
        const QString ports = m_config.path() + QStringLiteral("/tk47m-console/ports");
        EXPECT_TRUE(QDir().mkpath(ports));
        QString target;
        switch (GetParam().lead) {
        case Lead::LinkToADirectory:
            // The easy slip: the by-id folder in place of a device in it.
            target = m_config.path() + QStringLiteral("/by-id");
            EXPECT_TRUE(QDir().mkpath(target));
            break;
        case Lead::LinkToAMissingPath: target = m_config.path() + QStringLiteral("/ttyUSB9"); break;
        case Lead::LinkToARegularFile: {
            target = m_config.path() + QStringLiteral("/notes.txt");
            QFile file(target);
            EXPECT_TRUE(file.open(QIODevice::WriteOnly));
            file.write("/dev/ttyS0\n");
            break;
        }
        }
        EXPECT_TRUE(QFile::link(target, ports + QStringLiteral("/com1")));
        return target;
    }

    void ExpectCom1DoesNotOpen(const QString& target)
    {
        EXPECT_EQ(m_window->Comm().OpenComm(1, 9600, 0, 0), 1);
        EXPECT_FALSE(m_window->Comm().PortOpen());
        EXPECT_EQ(m_library->LastOpenFailure(1), GetParam().cause);
        EXPECT_EQ(QString::fromStdString(m_library->DeviceName(1)), target);
        EXPECT_EQ(OpenTerminals(), QStringList()) << "something was opened in COM1's place";
    }
};

TEST_P(UnusableMapEntry, BesideAWorkingEntryOnlyThatOneIsListedAndCom1OpensNothing)
{
    const QString target = MapCom1();
    ASSERT_TRUE(StartSimulator({QStringLiteral("--port"), QStringLiteral("2")}));
    ASSERT_TRUE(StartWindow());
    auto* ports = Control<QComboBox>("ComboPort");
    ASSERT_EQ(ports->count(), 1);
    EXPECT_EQ(ports->itemText(0), QStringLiteral("COM2"));

    ExpectCom1DoesNotOpen(target);

    Type("Slaveaddr", QStringLiteral("1"));
    ASSERT_TRUE(OpenPort(QStringLiteral("COM2"), QStringLiteral("9600")));
    ASSERT_TRUE(Exchange("Command12"));
    EXPECT_EQ(Shown("CH1"), QStringLiteral("25"));
}

TEST_P(UnusableMapEntry, AloneItLeavesNoPortAndOpensNothing)
{
    const QString target = MapCom1();
    ASSERT_TRUE(StartWindow());
    ASSERT_EQ(m_messages.size(), 1u);
    // No device refused the user: nothing to add to the plain message.
    EXPECT_EQ(m_messages[0].text, QStringLiteral("未发现串口!"));
    m_messages.clear();
    EXPECT_EQ(Control<QComboBox>("ComboPort")->count(), 0);

    ExpectCom1DoesNotOpen(target);
}

INSTANTIATE_TEST_SUITE_P(
    PortMap, UnusableMapEntry,
    ::testing::Values(EntryCase{"LinkToADirectory", Lead::LinkToADirectory, OpenFailure::NotASerialPort},
                      EntryCase{"LinkToAMissingPath", Lead::LinkToAMissingPath, OpenFailure::NoSuchDevice},
                      EntryCase{"LinkToARegularFile", Lead::LinkToARegularFile, OpenFailure::NotASerialPort}),
    [](const auto& info) { return std::string(info.param.name); });

} // namespace
