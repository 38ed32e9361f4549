/*
 * Drives the console's window as an operator would, against device programs on pseudo-terminals.
 * SetUp points the settings at the test's own folder; then a test starts its devices, the window,
 * and opens a port. Requests are clicked with ClickAt, and Exchange and ClickUntil watch the
 * monitor's text for new lines to learn the outcome. The steps return an AssertionResult, so the
 * caller's ASSERT_TRUE stops the test with the reason. Message boxes are collected along the way
 * and fail the test in TearDown.
 */
#include "ConsoleOnPty.h"

#include "serial/cComm.h"
#include "support/QtDriving.h"

#include <QAbstractButton>
#include <QPlainTextEdit>
#include <QSettings>
#include <QTest>

void ConsoleOnPty::SetUp()
{
    // A fatal failure in SetUp keeps GoogleTest from running the test body, so no test goes on
    // without its own folder.
    ASSERT_TRUE(m_config.isValid());
    // Before any serial library or device program exists: both read it.
    qputenv("XDG_CONFIG_HOME", m_config.path().toLocal8Bit());
    // What a line owes is kept per test, not beside the user's.
    qputenv("TK47_LINE_STATE", LineState().toLocal8Bit());
    // Qt settles its default settings folders on first use, so a later test in the same process
    // could miss its new XDG_CONFIG_HOME. setPath only affects QSettings objects created after it.
    QSettings::setPath(QSettings::IniFormat, QSettings::UserScope, m_config.path());
}

void ConsoleOnPty::TearDown()
{
    // The window goes first because it was built on a reference to the library. Both go before the
    // messages are counted, and while m_messages, which the window's sink writes to, still exists.
    m_window.reset();
    m_library.reset();
    for (const Message& message : m_messages)
        ADD_FAILURE() << "message box \"" << message.text.toStdString() << "\" (" << message.title.toStdString() << ")";
}

::testing::AssertionResult ConsoleOnPty::StartDevice(const char* program, const QStringList& args)
{
    // Stored before the check, so that a program that failed to start can still be described here
    // and in Trace.
    m_devices.push_back(std::make_unique<DeviceProgram>(QString::fromUtf8(program), args, m_config.path()));
    if (m_devices.back()->SlavePath().isEmpty())
        return ::testing::AssertionFailure() << "no pty path from " << m_devices.back()->Describe().toStdString();
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult ConsoleOnPty::StartSimulator(QStringList args)
{
    args << QStringLiteral("--verbose");
    return StartDevice(TK47_SIM_PATH, args);
}

::testing::AssertionResult ConsoleOnPty::StartPeer(const QStringList& args)
{
    return StartDevice(TK47_PEER_PATH, args);
}

::testing::AssertionResult ConsoleOnPty::StartWindow()
{
    if (!m_library)
        m_library = std::make_unique<QtSerialLibrary>();
    m_window = std::make_unique<frmMain>(*m_library);
    // Set before Load, so that a message raised while loading is recorded too.
    m_window->SetMessageSink([this](const QString& text, const QString& title, MessageIcon) {
        m_messages.push_back({text, title});
    });
    m_window->Load();
    m_window->show();
    if (!QTest::qWaitForWindowExposed(m_window.get()))
        return ::testing::AssertionFailure() << "the window was never exposed";
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult ConsoleOnPty::RestartWindow()
{
    // Reset here because the assignment in StartWindow would build the new window before
    // destroying the old one. Dropping the library as well makes StartWindow create a new one.
    m_window.reset();
    m_library.reset();
    return StartWindow();
}

::testing::AssertionResult ConsoleOnPty::StartOpenOnSimulator(QStringList args, const QString& baud)
{
    args << QStringLiteral("--port") << QStringLiteral("1");
    // At 9600 the flag is left out, so those runs rely on the simulator's own default matching the
    // rate opened below.
    if (!baud.isEmpty() && baud != QStringLiteral("9600"))
        args << QStringLiteral("--baud") << baud;
    if (auto started = StartSimulator(args); !started)
        return started;
    if (auto started = StartWindow(); !started)
        return started;
    Type("Slaveaddr", QStringLiteral("1"));
    return OpenPort(QStringLiteral("COM1"), baud);
}

::testing::AssertionResult ConsoleOnPty::OpenPort(const QString& port, const QString& baud)
{
    auto* ports = Control<QComboBox>("ComboPort");
    auto* rates = Control<QComboBox>("Combt");
    // findText gives -1 for a missing entry, which clears the selection; the comparison below then
    // reports it.
    ports->setCurrentIndex(ports->findText(port));
    rates->setCurrentIndex(rates->findText(baud));
    if (ports->currentText() != port || rates->currentText() != baud)
        return ::testing::AssertionFailure() << port.toStdString() << " at " << baud.toStdString()
                                             << " is not on offer; ports listed: " << ports->count();
    if (auto clicked = ClickAt("cmdOpenPort"); !clicked)
        return clicked;
    // There is no wait: the port has to be open by the time the click has been handled.
    if (!m_window->Comm().PortOpen())
        return ::testing::AssertionFailure() << port.toStdString() << " did not open; " << Trace();
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult ConsoleOnPty::ClickAt(const char* name)
{
    auto* control = Control<QWidget>(name);
    if (control == nullptr)
        return ::testing::AssertionFailure() << "no control " << name;
    if (!control->isVisible())
        return ::testing::AssertionFailure() << name << " is not visible";
    const QPoint centre = control->mapTo(m_window.get(), control->rect().center());
    // childAt gives the topmost visible child at that point, so a control covered by another one
    // is refused, not clicked through.
    if (QWidget* there = m_window->childAt(centre); there != control)
        return ::testing::AssertionFailure() << "at the centre of " << name << " lies "
                                             << (there ? there->objectName().toStdString() : "nothing");
    QTest::mouseClick(m_window->windowHandle(), Qt::LeftButton, Qt::NoModifier, centre);
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult ConsoleOnPty::Exchange(const char* name)
{
    const QString received = QStringLiteral("接收: ");
    // Counted before the click, because replies to earlier requests stay in the monitor.
    const int before = MonitorCount(received);
    if (auto clicked = ClickAt(name); !clicked)
        return clicked;
    // A read that brings the line back in step may come first: the exchange
    // is over once nothing is on the line.
    if (!WaitFor([&] { return MonitorCount(received) > before && !m_window->RequestOutstanding(); }, kReplyBoundMs))
        return ::testing::AssertionFailure() << "no reply logged after " << name << "; " << Trace();
    return ::testing::AssertionSuccess();
}

::testing::AssertionResult ConsoleOnPty::ClickUntil(const char* name, const QString& line)
{
    // The same line may be there from an earlier click: a second "无应答" has to take the count from
    // 1 to 2. Unlike Exchange, this does not wait for the line to fall idle.
    const int before = MonitorCount(line);
    if (auto clicked = ClickAt(name); !clicked)
        return clicked;
    if (!WaitFor([&] { return MonitorCount(line) > before; }, kReplyBoundMs))
        return ::testing::AssertionFailure() << "no \"" << line.toStdString() << "\" after " << name << "; " << Trace();
    return ::testing::AssertionSuccess();
}

QString ConsoleOnPty::Shown(const char* name) const
{
    if (const auto* box = Control<QLineEdit>(name))
        return box->text();
    if (const auto* list = Control<QComboBox>(name))
        return list->currentText();
    // Matches no expected value, so a misspelt name shows up in the comparison's failure message.
    return QStringLiteral("<no control %1>").arg(QString::fromUtf8(name));
}

void ConsoleOnPty::Type(const char* name, const QString& text)
{
    auto* box = Control<QLineEdit>(name);
    // Ends only Type itself; the test is marked failed, but its body runs on.
    ASSERT_NE(box, nullptr) << name;
    box->setText(text);
}

QStringList ConsoleOnPty::MonitorLines() const
{
    const auto* monitor = Control<QPlainTextEdit>("txtMonitor");
    return monitor ? monitor->toPlainText().split(QLatin1Char('\n')) : QStringList();
}

int ConsoleOnPty::MonitorCount(const QString& line) const
{
    // Compares whole lines, so the trailing space in "接收: " counts.
    return static_cast<int>(MonitorLines().count(line));
}

std::string ConsoleOnPty::Trace()
{
    QString text = QStringLiteral("monitor:\n") + MonitorLines().join(QLatin1Char('\n'));
    for (const auto& device : m_devices)
        text += QStringLiteral("\n") + device->Describe();
    return text.toStdString();
}
