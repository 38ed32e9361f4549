/*
 * Starts the main window against a fake serial layer and checks the port controls: the scan for
 * free ports, opening and closing, the saved selections, the monitor text and the placing of the
 * frames. Start takes the port numbers that the fake offers; after it, a test works the lists and
 * buttons and reads the outcome from the fake's call log, the controls and the collected messages.
 * The scan fills the same log, so tests that look at later calls clear it first.
 */
#include "WindowFixture.h"

#include "console/ConsoleSettings.h"
#include "tk47/Branding.h"

#include <QGroupBox>
#include <QPushButton>

namespace {

using PortControl = WindowFixture;

QStringList Entries(QComboBox* list)
{
    QStringList entries;
    for (int i = 0; i < list->count(); ++i)
        entries << list->itemText(i);
    return entries;
}

TEST_F(PortControl, ListsFreePortsAndOpensTheChosenNumber)
{
    Start({1, 4, 12});
    EXPECT_EQ(Entries(List("ComboPort")), (QStringList{"COM1", "COM4", "COM12"}));
    // The scan probes every number and closes each again.
    EXPECT_EQ(fake.CallsTo(SerialRoutine::Open).size(), 100u);
    EXPECT_EQ(fake.CallsTo(SerialRoutine::Close).size(), 100u);

    // The third entry is COM12, so the 12 expected below must come from the entry's number and not
    // from its place in the list.
    List("ComboPort")->setCurrentIndex(2);
    List("Combt")->setCurrentText(QStringLiteral("9600"));
    // Drops the 100 opens of the scan; otherwise the first logged open would be a probe and not
    // the click's.
    fake.ClearCalls();
    Click("cmdOpenPort");
    ASSERT_FALSE(fake.CallsTo(SerialRoutine::Open).empty());
    EXPECT_EQ(fake.CallsTo(SerialRoutine::Open).front().args, (std::vector<std::int32_t>{12}));
    EXPECT_TRUE(fake.IsOpen(12));
    EXPECT_FALSE(Control<QPushButton>("cmdOpenPort")->isEnabled());
    EXPECT_FALSE(List("ComboPort")->isEnabled());
    EXPECT_TRUE(Control<QPushButton>("cmdClosePort")->isEnabled());
    // The rate list stays usable while the port is open; the port list is locked until it is
    // closed.
    EXPECT_TRUE(List("Combt")->isEnabled());
    EXPECT_FALSE(Control<QPushButton>("Command1")->isEnabled());

    Click("cmdClosePort");
    EXPECT_FALSE(fake.IsOpen(12));
    EXPECT_TRUE(Control<QPushButton>("cmdOpenPort")->isEnabled());
    EXPECT_TRUE(List("ComboPort")->isEnabled());
    EXPECT_FALSE(Control<QPushButton>("cmdClosePort")->isEnabled());
    EXPECT_TRUE(Control<QPushButton>("Command1")->isEnabled());
}

TEST_F(PortControl, UnsupportedRatesStayClosedButAreRemembered)
{
    for (const char* rate : {"43000", "56000"}) {
        Start({1, 2});
        // COM2 is not what a first start selects, so finding it again after the second Start
        // proves that it was saved even though no port was opened.
        List("ComboPort")->setCurrentIndex(1);
        List("Combt")->setCurrentText(QString::fromUtf8(rate));
        fake.ClearCalls();
        Click("cmdOpenPort");
        EXPECT_TRUE(fake.CallsTo(SerialRoutine::Open).empty()) << rate;
        EXPECT_TRUE(Control<QPushButton>("cmdOpenPort")->isEnabled()) << rate;
        EXPECT_FALSE(Control<QPushButton>("cmdClosePort")->isEnabled()) << rate;
        EXPECT_TRUE(messages.empty()) << rate;

        Start({1, 2});
        EXPECT_EQ(List("ComboPort")->currentText(), QStringLiteral("COM2")) << rate;
        EXPECT_EQ(List("Combt")->currentText(), QString::fromUtf8(rate));
    }
}

TEST_F(PortControl, RestoresSavedSelectionsAndSurvivesBadOnes)
{
    // Stored values as text, together with what the lists must show after a start. ports is how
    // many free ports the fake offers, numbered from 1.
    struct Case {
        const char* comPort; // nullptr: key absent
        const char* baudrate;
        int ports;
        const char* expectedPort;
        const char* expectedRate;
    };
    // The stored numbers are list positions counted from 0: "1" picks the second port, COM2, and
    // "5" the rate 9600. A position outside the list, or text that is no whole number, leaves the
    // list without a selection instead of falling back to the first entry. Spaces around a number
    // are accepted.
    const Case cases[] = {
        {nullptr, nullptr, 2, "COM1", "300"}, // first start: first port and the slowest rate
        {"1", "5", 2, "COM2", "9600"},
        {"3", "5", 2, "", "9600"},            // saved port no longer listed
        {"-1", "12", 2, "", ""},              // out of range both ways
        {"abc", "x9", 2, "", ""},             // not whole numbers
        {" 1 ", "11", 2, "COM2", "115200"},
    };
    for (const Case& c : cases) {
        {
            // The inner block ends the life of this object before Start, and the QSettings
            // destructor writes out pending changes, so the window finds them in the store.
            QSettings store(QSettings::IniFormat, QSettings::UserScope, ConsoleSettings::ApplicationName(), ConsoleSettings::ApplicationName());
            // Removes what the previous case stored, so that a nullptr really means an absent key.
            store.clear();
            if (c.comPort)
                store.setValue("Config/ComPort", c.comPort);
            if (c.baudrate)
                store.setValue("Config/Baudrate", c.baudrate);
        }
        std::set<std::int32_t> ports;
        for (int i = 1; i <= c.ports; ++i)
            ports.insert(i);
        Start(ports);
        EXPECT_EQ(List("ComboPort")->currentText(), QString::fromUtf8(c.expectedPort)) << c.comPort;
        EXPECT_EQ(List("Combt")->currentText(), QString::fromUtf8(c.expectedRate)) << c.baudrate;
        EXPECT_TRUE(messages.empty());
    }
}

TEST_F(PortControl, NoPortTellsTheOperatorAndOpenDoesNothing)
{
    Start({});
    ASSERT_EQ(messages.size(), 1u);
    EXPECT_EQ(messages[0].text, QStringLiteral("未发现串口!"));
    EXPECT_EQ(messages[0].title, QStringLiteral("警告"));
    EXPECT_EQ(messages[0].icon, MessageIcon::Information);
    EXPECT_EQ(List("ComboPort")->count(), 0);
    // The scan has already probed the ports, so its calls must go before the log can show that the
    // click made none of any kind.
    fake.ClearCalls();
    Click("cmdOpenPort");
    EXPECT_TRUE(fake.Calls().empty());
}

TEST_F(PortControl, ClearLeavesOneBlankBeforeTheNextLine)
{
    Start();
    EXPECT_TRUE(Monitor().startsWith(QStringLiteral("本软件不支持43000波特率\n自动查找功能只能接一个设备\n")));
    // Clearing leaves a single space, not an empty text, and the next line is appended straight
    // after it.
    Click("Command23");
    EXPECT_EQ(Monitor(), QStringLiteral(" "));
    window->AppendMonitor(QStringLiteral("abc"));
    EXPECT_EQ(Monitor(), QStringLiteral(" abc\n"));
    auto* monitor = Control<QPlainTextEdit>("txtMonitor");
    // The document's character count includes the final paragraph separator, so the end of the
    // text is one less: " abc" with its line break has 5 characters, the count is 6 and the cursor
    // stands at 5.
    EXPECT_EQ(monitor->textCursor().position(), monitor->document()->characterCount() - 1);
}

TEST_F(PortControl, UnloadClosesThePort)
{
    StartOpen();
    // Closing the window must release the port by itself; cmdClosePort is not clicked here.
    window->close();
    EXPECT_FALSE(fake.IsOpen(1));
}

TEST_F(PortControl, WindowCarriesItsFramesAtTheirPlaces)
{
    Start();
    EXPECT_EQ(window->windowTitle(),
              QStringLiteral("TK47M-V 热敏电阻变送器 调试软件 ") + QStringLiteral(TK47_WEB_ADDRESS) + " V1.3");
    struct Row {
        const char* name;
        QRect geometry;
        const char* caption;
        bool visible;
    };
    // The hidden frames are checked for place and caption as well, since they exist with their
    // controls and are merely not shown.
    const Row rows[] = {
        {"Frame1", {16, 56, 166, 73}, "通迅口", true},       {"Frame15", {512, 64, 65, 54}, "地址", true},
        {"Frame3", {15, 135, 193, 300}, "实时温度(℃)", true}, {"Frame2", {216, 135, 209, 300}, "偏移值设置", true},
        {"Frame4", {432, 136, 242, 301}, "传感器B值设置", true}, {"Frame5", {15, 441, 194, 57}, "站地址设置", true},
        {"Frame7", {216, 441, 207, 57}, "波特率", true},      {"Frame11", {432, 440, 209, 54}, "ID", true},
        {"Frame8", {680, 136, 193, 300}, "NTC阻值(Ω)", false}, {"Frame24", {680, 440, 193, 57}, "停止位", false},
        {"Frame23", {880, 440, 209, 59}, "校验", false},      {"Frame6", {1096, 440, 209, 57}, "模块温度", false},
    };
    for (const Row& row : rows) {
        auto* frame = Control<QGroupBox>(row.name);
        ASSERT_NE(frame, nullptr);
        EXPECT_EQ(frame->geometry(), row.geometry) << row.name;
        EXPECT_EQ(frame->title(), QString::fromUtf8(row.caption)) << row.name;
        // isVisibleTo asks whether the frame would show if the window did, so the result does not
        // depend on the window being on screen.
        EXPECT_EQ(frame->isVisibleTo(window.get()), row.visible) << row.name;
    }
    EXPECT_EQ(Box("Slaveaddr")->text(), QStringLiteral("0"));
    EXPECT_EQ(Control<QPlainTextEdit>("txtMonitor")->geometry(), QRect(12, 504, 661, 107));
    EXPECT_FALSE(Control<QPushButton>("Command1")->isVisibleTo(window.get()));
    EXPECT_FALSE(List("StopBit")->isVisibleTo(window.get()));
    EXPECT_EQ(List("StopBit")->currentIndex(), 0);
    EXPECT_EQ(List("Parity")->currentIndex(), 0);
    EXPECT_EQ(List("Combt")->toolTip(), QStringLiteral("不支持43000"));
}

} // namespace
