#pragma once

#include "DeviceProgram.h"

#include "console/frmMain.h"
#include "serial/QtSerialLibrary.h"

#include <QComboBox>
#include <QLineEdit>
#include <QString>
#include <QStringList>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <vector>

// Texts in failure messages as text, not as arrays of UTF-16 units.
inline void PrintTo(const QString& text, std::ostream* out)
{
    *out << '"' << text.toStdString() << '"';
}

// The console's real window, offscreen, on the Qt Serial Port library and
// real time, against device programs on pseudo-terminals. Each test has its
// own config home (port map and saved selections), so tests can run side by
// side.
class ConsoleOnPty : public ::testing::Test {
protected:
    // Poll 50 ms, silence 100 ms, reply timer 300 ms: a reply is shown about
    // half a second after the click. The bound only matters when it is not.
    static constexpr int kReplyBoundMs = 5000;

    void SetUp() override;
    void TearDown() override;

    // Starts tk47m-sim (logging every request it takes) or tk47m-peer.
    ::testing::AssertionResult StartSimulator(QStringList args);
    ::testing::AssertionResult StartPeer(const QStringList& args);
    DeviceProgram& Device(std::size_t index = 0) { return *m_devices.at(index); }

    // As at program start: a new serial library reads the port map, the
    // window loads (port scan, saved selections) and is shown.
    ::testing::AssertionResult StartWindow();
    // Closes the window and starts it again, as a restart of the program.
    ::testing::AssertionResult RestartWindow();

    // A simulator mapped as COM1 with these flags, the window open on it at
    // this rate, and station 1 in Slaveaddr.
    ::testing::AssertionResult StartOpenOnSimulator(QStringList args, const QString& baud = QStringLiteral("9600"));
    // Chooses the port and rate and clicks "打开".
    ::testing::AssertionResult OpenPort(const QString& port, const QString& baud);

    // A press and release of the left button at the control's centre, sent
    // to the window, which finds the control there itself.
    ::testing::AssertionResult ClickAt(const char* name);
    // ClickAt a request button, then wait until the console logs a reply.
    ::testing::AssertionResult Exchange(const char* name);
    // ClickAt a request button, then wait until the monitor has the line.
    ::testing::AssertionResult ClickUntil(const char* name, const QString& line);

    template <typename T>
    T* Control(const char* name) const
    {
        return m_window ? m_window->findChild<T*>(QString::fromUtf8(name)) : nullptr;
    }
    // A text box's text or a list's selected entry.
    QString Shown(const char* name) const;
    void Type(const char* name, const QString& text);

    // Where the window keeps what its line owes (a folder of the test's own).
    QString LineState() const { return m_config.path() + QStringLiteral("/line-state"); }

    QStringList MonitorLines() const;
    int MonitorCount(const QString& line) const;
    // The monitor and every device's log, for failure messages.
    std::string Trace();

    struct Message {
        QString text;
        QString title;
    };

    QTemporaryDir m_config;
    std::vector<std::unique_ptr<DeviceProgram>> m_devices;
    std::unique_ptr<QtSerialLibrary> m_library;
    std::unique_ptr<frmMain> m_window;
    std::vector<Message> m_messages;

private:
    ::testing::AssertionResult StartDevice(const char* program, const QStringList& args);
};
