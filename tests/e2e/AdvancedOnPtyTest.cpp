// The advanced view of the real window on Qt Serial Port against tk47m-sim:
// the panels the default window hides reach the device, detection finds it
// when its button is clicked, and the monitor says what went wrong.
#include "ConsoleOnPty.h"
#include "ModbusText.h"

#include "serial/cComm.h"
#include "support/QtDriving.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QLabel>
#include <QSpinBox>
#include <QTableWidget>
#include <QPalette>
#include <QSerialPort>
#include <QTest>
#include <QTimer>

#include <ostream>
#include <string>
#include <vector>

namespace {

const QStringList kResistanceBoxes {"RES0", "RES1", "RES2", "RES3", "RES4", "RES5", "RES6", "RES7"};
const QString kNoReply = QStringLiteral("无应答");
// COM1 fails at once; COM2 is tried from 300 bit/s up. The bound only
// matters when a run hangs.
constexpr int kDetectionBoundMs = 60000;

class AdvancedOnPty : public ConsoleOnPty {
protected:
    // The simulator as COM1, the window in the advanced view, then "打开"
    // at the given PC-side settings.
    ::testing::AssertionResult StartAdvancedOnSimulator(QStringList args)
    {
        args << QStringLiteral("--port") << QStringLiteral("1");
        if (auto started = StartSimulator(args); !started)
            return started;
        if (auto started = StartWindow(); !started)
            return started;
        m_window->SetAdvancedView(true);
        Type("Slaveaddr", QStringLiteral("1"));
        return OpenPort(QStringLiteral("COM1"), QStringLiteral("9600"));
    }

    // Closes the port, sets the PC side's stop bits and parity, opens again.
    ::testing::AssertionResult Reopen(const QString& stopBits, const QString& parity)
    {
        if (auto clicked = ClickAt("cmdClosePort"); !clicked)
            return clicked;
        Control<QComboBox>("StopBit")->setCurrentText(stopBits);
        Control<QComboBox>("Parity")->setCurrentText(parity);
        return ClickAt("cmdOpenPort");
    }

    void Choose(const char* list, const QString& entry) { Control<QComboBox>(list)->setCurrentText(entry); }

    QStringList ShownIn(const QStringList& boxes) const
    {
        QStringList texts;
        for (const QString& box : boxes)
            texts << Shown(box.toUtf8().constData());
        return texts;
    }
};

TEST_F(AdvancedOnPty, TheKeysToggleTheViewOnTheShownWindow)
{
    ASSERT_TRUE(StartSimulator({"--port", "1"}));
    ASSERT_TRUE(StartWindow());
    m_window->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(m_window.get()));
    auto* resistances = Control<QWidget>("Frame8");
    const QSize defaultSize = m_window->size();

    QTest::keyClick(m_window.get(), Qt::Key_A, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_TRUE(m_window->AdvancedViewOn());
    EXPECT_TRUE(resistances->isVisible());
    EXPECT_GT(m_window->width(), 1300);
    EXPECT_EQ(m_window->height(), defaultSize.height());

    QTest::keyClick(m_window.get(), Qt::Key_A, Qt::ControlModifier | Qt::ShiftModifier);
    EXPECT_FALSE(m_window->AdvancedViewOn());
    EXPECT_FALSE(resistances->isVisible());
    EXPECT_EQ(m_window->size(), defaultSize);
}

TEST_F(AdvancedOnPty, ResistancesOfBothRegisterSetsAreTheSimulatorsOhms)
{
    ASSERT_TRUE(StartAdvancedOnSimulator({"--res", "1=4700", "--res", "2=12345", "--res", "3=100000", "--open", "8"}));

    ASSERT_TRUE(Exchange("Command70"));
    EXPECT_EQ(Shown("RES0"), QStringLiteral("4700"));

    // One register each saturates at 65535; an open sensor reads the most.
    ASSERT_TRUE(Exchange("Command66"));
    EXPECT_EQ(ShownIn(kResistanceBoxes),
              (QStringList {"4700", "12345", "65535", "10000", "10000", "10000", "10000", "65535"}));

    // Two registers each hold 100 kOhm; 0xFFFFFFFF does not fit and stays empty.
    ASSERT_TRUE(ClickAt("H_RES"));
    ASSERT_TRUE(Control<QCheckBox>("H_RES")->isChecked());
    ASSERT_TRUE(Exchange("Command66"));
    EXPECT_EQ(ShownIn(kResistanceBoxes), (QStringList {"4700", "12345", "100000", "10000", "10000", "10000", "10000", ""}));
    ASSERT_TRUE(Exchange("Command68"));
    EXPECT_EQ(Shown("RES2"), QStringLiteral("100000"));
}

TEST_F(AdvancedOnPty, ModuleTemperatureAndTheFineBlockWithItsRedMarks)
{
    // 12 kOhm reads 20.95 degC, outside 24.95 to 25.05.
    ASSERT_TRUE(StartAdvancedOnSimulator({"--module-temp", "21.7", "--res", "2=12000"}));

    ASSERT_TRUE(Exchange("Command25"));
    EXPECT_EQ(Shown("NtcTemp"), QStringLiteral("21.7"));

    ASSERT_TRUE(ClickAt("temp_High"));
    ASSERT_TRUE(Exchange("Command12"));
    EXPECT_EQ(Shown("CH1"), QStringLiteral("25"));
    EXPECT_EQ(Shown("CH2"), QStringLiteral("20.95"));
    EXPECT_EQ(Control<QLineEdit>("CH2")->palette().color(QPalette::Text), QColor(255, 0, 0));
    EXPECT_NE(Control<QLineEdit>("CH1")->palette().color(QPalette::Text), QColor(255, 0, 0));
}

TEST_F(AdvancedOnPty, StopBitsRoundTripOnceThePcSideFollows)
{
    ASSERT_TRUE(StartAdvancedOnSimulator({}));
    ASSERT_TRUE(Exchange("Command65"));
    EXPECT_EQ(Shown("usart_stop"), QStringLiteral("1.0"));

    // The write is answered at the old settings; from then on the device
    // listens at two stop bits and a read at one goes unanswered.
    Choose("usart_stop", QStringLiteral("2.0"));
    ASSERT_TRUE(Exchange("Command64"));
    ASSERT_TRUE(ClickUntil("Command65", kNoReply));
    EXPECT_EQ(Shown("usart_stop"), QString()) << "the read cleared the list and nothing filled it";

    ASSERT_TRUE(Reopen(QStringLiteral("2"), QStringLiteral("None")));
    ASSERT_TRUE(m_window->Comm().PortOpen()) << Trace();
    ASSERT_TRUE(Exchange("Command65"));
    EXPECT_EQ(Shown("usart_stop"), QStringLiteral("2.0"));
}

// A pty takes a parity setting but drops it (its termios keep no parity), so
// the PC side cannot follow a device set to odd or even parity: on a pty
// that device is out of reach for the rest of the run, whatever the console
// opens with. On a real port "打开" with Parity "Odd" would reach it.
TEST_F(AdvancedOnPty, ParityIsWrittenAndReadAsARegisterButOddParityCannotBeFollowedOnAPty)
{
    ASSERT_TRUE(StartAdvancedOnSimulator({}));
    Choose("usart_PS", QStringLiteral("NONE"));
    ASSERT_TRUE(Exchange("Command60"));
    ASSERT_TRUE(Exchange("Command57"));
    EXPECT_EQ(Shown("usart_PS"), QStringLiteral("NONE"));

    Choose("usart_PS", QStringLiteral("ODD"));
    ASSERT_TRUE(Exchange("Command60"));
    ASSERT_TRUE(ClickUntil("Command57", kNoReply));

    ASSERT_TRUE(Reopen(QStringLiteral("1"), QStringLiteral("Odd")));
    ASSERT_TRUE(m_window->Comm().PortOpen()) << Trace();
    ASSERT_TRUE(ClickUntil("Command57", kNoReply));
    EXPECT_EQ(MonitorCount(QStringLiteral("接收: ")), 3) << "only the answers before the device left; " << Trace();
}

TEST_F(AdvancedOnPty, DetectionFindsCom2At19200WhenItsButtonIsClicked)
{
    ASSERT_TRUE(StartSimulator({"--port", "2", "--baud", "19200"}));
    ASSERT_TRUE(StartWindow());
    m_window->SetAdvancedView(true);
    auto* ports = Control<QComboBox>("ComboPort");
    auto* rates = Control<QComboBox>("Combt");
    ports->setCurrentIndex(-1);
    rates->setCurrentIndex(0);

    ASSERT_TRUE(ClickAt("Command1"));
    ASSERT_TRUE(WaitFor([&] { return MonitorCount(QStringLiteral("检测完成!")) > 0; }, kDetectionBoundMs)) << Trace();
    EXPECT_EQ(ports->currentText(), QStringLiteral("COM2"));
    EXPECT_EQ(rates->currentText(), QStringLiteral("19200"));
    EXPECT_TRUE(MonitorLines().contains(QStringLiteral("完成检测: COM-2, 波特率 = 19200, 通讯正常"))) << Trace();
}

struct FaultCase {
    const char* name;
    std::vector<const char*> flags;
    // What the monitor says after "读取CH1" of the resistances, from the
    // "发送: " lines on; a CRC of "+" is worked out, "~" is spoilt.
    std::vector<const char*> lines;
};

void PrintTo(const FaultCase& row, std::ostream* out)
{
    *out << row.name;
}

class FaultsSaid : public AdvancedOnPty, public ::testing::WithParamInterface<FaultCase> {};

QString Expanded(const QString& line)
{
    if (line.endsWith(QStringLiteral(" +")))
        return WithModbusCrc(line.chopped(2));
    if (line.endsWith(QStringLiteral(" ~"))) {
        // The simulator inverts the CRC's last byte.
        QString spoilt = WithModbusCrc(line.chopped(2));
        const uint last = spoilt.right(2).toUInt(nullptr, 16) ^ 0xFFU;
        spoilt.chop(2);
        return spoilt + QStringLiteral("%1").arg(last, 2, 16, QLatin1Char('0')).toUpper();
    }
    return line;
}

TEST_P(FaultsSaid, TheMonitorSaysWhatBecameOfTheRequest)
{
    QStringList flags;
    for (const char* flag : GetParam().flags)
        flags << QString::fromUtf8(flag);
    ASSERT_TRUE(StartAdvancedOnSimulator(flags));
    QStringList expected;
    for (const char* line : GetParam().lines) {
        const QString text = QString::fromUtf8(line);
        const qsizetype colon = text.indexOf(QStringLiteral(": "));
        // A dropped frame's line ends in its bytes.
        expected << (text.startsWith(QStringLiteral("丢弃")) ? text.left(colon + 2) + Expanded(text.mid(colon + 2))
                                                            : Expanded(text));
    }
    ASSERT_TRUE(ClickUntil("Command70", expected.last()));
    // Nothing more comes of the request once its deadline is over.
    auto* deadline = Control<QTimer>("ReplyDeadline");
    ASSERT_NE(deadline, nullptr);
    ASSERT_TRUE(WaitFor([&] { return !deadline->isActive(); }, kReplyBoundMs));
    QCoreApplication::processEvents();
    QStringList lines = MonitorLines();
    lines = lines.mid(lines.lastIndexOf(QStringLiteral("发送: ")));
    lines.removeAll(QString());
    EXPECT_EQ(lines, expected) << Trace();
}

const FaultCase kFaultCases[] = {
    {"Silent", {"--no-reply"}, {"发送: ", "01 03 00 50 00 01 +", "无应答"}},
    {"SpoiltCrc", {"--bad-crc"}, {"发送: ", "01 03 00 50 00 01 +", "丢弃(CRC错误): 01 03 02 27 10 ~", "无应答"}},
    {"IllegalDataAddress",
     {"--exception", "2"},
     {"发送: ", "01 03 00 50 00 01 +", "异常应答: 02 非法数据地址", "接收: ", "01 83 02 +"}},
    {"DeviceFailure",
     {"--exception", "4"},
     {"发送: ", "01 03 00 50 00 01 +", "异常应答: 04 从站设备故障", "接收: ", "01 83 04 +"}},
};

INSTANTIATE_TEST_SUITE_P(AdvancedView, FaultsSaid, ::testing::ValuesIn(kFaultCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(AdvancedOnPty, OpeningSaysWhichDeviceIsTheComNumberOrWhyItWouldNotOpen)
{
    ASSERT_TRUE(StartSimulator({"--port", "1"}));
    ASSERT_TRUE(StartWindow());
    m_window->SetAdvancedView(true);

    // Held by another program: Qt Serial Port locks the device it opens.
    QSerialPort other(Device().SlavePath());
    ASSERT_TRUE(other.open(QIODevice::ReadWrite)) << other.errorString().toStdString();
    auto* ports = Control<QComboBox>("ComboPort");
    ports->setCurrentIndex(ports->findText(QStringLiteral("COM1")));
    ASSERT_TRUE(ClickAt("cmdOpenPort"));
    EXPECT_FALSE(m_window->Comm().PortOpen());
    EXPECT_EQ(MonitorLines().filter(QStringLiteral("打开失败")),
              QStringList {QStringLiteral("打开失败: COM1 (%1), 串口被占用").arg(Device().SlavePath())})
        << Trace();
    other.close();

    ASSERT_TRUE(OpenPort(QStringLiteral("COM1"), QStringLiteral("9600")));
    EXPECT_TRUE(MonitorLines().contains(QStringLiteral("COM1 = %1").arg(Device().SlavePath()))) << Trace();
    EXPECT_EQ(ports->toolTip(), QStringLiteral("COM1 = %1").arg(Device().SlavePath()));
}

// "总线扫描" on the real line: three stations of the simulator's bus, the
// middle one held by two units whose replies collide.
TEST_F(AdvancedOnPty, BusScanListsTheUnitsAndTheCollisionOfARealBus)
{
    ASSERT_TRUE(StartAdvancedOnSimulator({QStringLiteral("--station"), QStringLiteral("1,2,2,3"),
                                          QStringLiteral("--id"), QStringLiteral("50")}));
    ASSERT_TRUE(ClickAt("BusScanOpen"));
    auto* scan = m_window->findChild<QWidget*>(QStringLiteral("ScanWindow"));
    ASSERT_NE(scan, nullptr);
    scan->findChild<QSpinBox*>(QStringLiteral("ScanTo"))->setValue(4);
    scan->findChild<QAbstractButton*>(QStringLiteral("ScanStart"))->click();
    auto* status = scan->findChild<QLabel*>(QStringLiteral("ScanStatus"));
    ASSERT_TRUE(WaitFor([status] { return status->text().startsWith(QStringLiteral("扫描完成")); }, 20000))
        << status->text().toStdString() << Trace();
    auto* table = scan->findChild<QTableWidget*>(QStringLiteral("ScanUnits"));
    ASSERT_EQ(table->rowCount(), 3) << Trace();
    const QString expected[3][3] = {
        {QStringLiteral("1"), QStringLiteral("50"), QStringLiteral("正常")},
        {QStringLiteral("2"), QStringLiteral("-"), QStringLiteral("两台同地址? (应答错乱)")},
        {QStringLiteral("3"), QStringLiteral("53"), QStringLiteral("正常")},
    };
    for (int row = 0; row < 3; ++row) {
        for (int column = 0; column < 3; ++column)
            EXPECT_EQ(table->item(row, column)->text(), expected[row][column]) << row << ", " << column;
    }
    EXPECT_EQ(status->text(), QStringLiteral("扫描完成: 2 台, 1 处冲突"));
    table->selectRow(2);
    EXPECT_EQ(Shown("Slaveaddr"), QStringLiteral("3"));
}

} // namespace
