#pragma once

#include "console/frmMain.h"
#include "KindNumbers.h"
#include "protocol/FrameCodec.h"
#include "serial/cComm.h"
#include "serial/TickSource.h"
#include "support/FakeSerialLibrary.h"
#include "support/QtDriving.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QSettings>
#include <QTableWidget>
#include <QTemporaryDir>
#include <QTimer>

#include <gtest/gtest.h>

#include <memory>
#include <set>
#include <string>
#include <vector>

// The main window over the fake serial line, with a clock and timers that
// move only when the test says so, and message boxes recorded, not shown.
class WindowFixture : public ::testing::Test {
protected:
    struct Message {
        QString text;
        QString title;
        MessageIcon icon;
    };

    void SetUp() override
    {
        ASSERT_TRUE(m_config.isValid());
        qputenv("XDG_CONFIG_HOME", m_config.path().toLocal8Bit());
        QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, m_config.path());
    }

    void TearDown() override { window.reset(); }

    // Creates and loads the window with these port numbers free.
    void Start(std::set<std::int32_t> ports = {1})
    {
        window.reset();
        fake.SetOpenablePorts(std::move(ports));
        window = std::make_unique<frmMain>(fake, ticks);
        window->SetMessageSink([this](const QString& text, const QString& title, MessageIcon icon) {
            messages.push_back({text, title, icon});
        });
        window->Load();
    }

    // Starts the window and opens the first port at 9600 bit/s.
    void StartOpen(std::set<std::int32_t> ports = {1})
    {
        Start(std::move(ports));
        List("ComboPort")->setCurrentIndex(0);
        List("Combt")->setCurrentText(QStringLiteral("9600"));
        Click("cmdOpenPort");
        ASSERT_TRUE(window->Comm().PortOpen());
        fake.ClearCalls();
        fake.ClearWritten();
    }

    // A control of the window, or of a window it opened, by its objectName.
    template <typename T>
    static T* ControlIn(const QObject* root, const char* name)
    {
        auto* control = root->findChild<T*>(QString::fromUtf8(name));
        EXPECT_NE(control, nullptr) << name;
        return control;
    }
    template <typename T>
    T* Control(const char* name)
    {
        return ControlIn<T>(window.get(), name);
    }
    QComboBox* List(const char* name) { return Control<QComboBox>(name); }
    QLineEdit* Box(const char* name) { return Control<QLineEdit>(name); }
    QTimer* Timer(const char* name) { return Control<QTimer>(name); }
    void Click(const char* name) { Control<QAbstractButton>(name)->click(); }
    QString Monitor() { return Control<QPlainTextEdit>("txtMonitor")->toPlainText(); }

    // One 50 ms poll of the line.
    void Poll()
    {
        ticks.Advance(50);
        FireTimer(Timer("timerPCComm"));
    }

    // Bytes arrive, the line falls silent, and the reply timer runs out.
    void Receive(const ByteFrame& bytes)
    {
        fake.Feed(bytes);
        Poll();
        Poll();
        Poll();
        Poll();
        ASSERT_TRUE(Timer("Timer1")->isActive());
        FireTimer(Timer("Timer1"));
    }

    // The operator waits: the request's answer deadline passes, and the
    // quiet spell after a missed answer with it.
    void PassDeadline()
    {
        ticks.Advance(static_cast<std::uint32_t>(frmMain::kAnswerDeadline.count()));
        if (Timer("ReplyDeadline")->isActive())
            FireTimer(Timer("ReplyDeadline"));
        if (Timer("LineGuard")->isActive()) {
            ticks.Advance(static_cast<std::uint32_t>(frmMain::kLineGuard.count()));
            FireTimer(Timer("LineGuard"));
        }
    }

    static ByteFrame WithCrc(const std::string& hex) { return *BuildRequestFrame(hex); }

    // A table's texts, row by row.
    static std::vector<std::vector<QString>> TableTexts(const QTableWidget& table)
    {
        std::vector<std::vector<QString>> rows;
        rows.reserve(static_cast<std::size_t>(table.rowCount()));
        for (int row = 0; row < table.rowCount(); ++row) {
            std::vector<QString> cells;
            cells.reserve(static_cast<std::size_t>(table.columnCount()));
            for (int column = 0; column < table.columnCount(); ++column)
                cells.push_back(table.item(row, column) != nullptr ? table.item(row, column)->text() : QString());
            rows.push_back(cells);
        }
        return rows;
    }

    std::string LastWritten() const
    {
        return fake.Written().empty() ? std::string() : BytesToHexText(fake.Written().back());
    }

    QTemporaryDir m_config;
    FakeSerialLibrary fake;
    ManualTicks ticks{1000};
    std::unique_ptr<frmMain> window;
    std::vector<Message> messages;
};
