// Every visible request button, clicked where it lies in the window, puts
// exactly its frame on the line: checked at the simulator's end of the pty,
// and in the monitor against a CRC worked out in the test.
#include "ConsoleOnPty.h"
#include "ModbusText.h"

#include "support/QtDriving.h"

#include <QAbstractButton>
#include <QComboBox>

#include <ostream>
#include <set>
#include <string>

namespace {

// What the writes encode; put back before every click, since reads blank
// the boxes they fill.
struct Entry {
    const char* box;
    const char* text;
};
const Entry kEntries[] = {
    {"just1", "1.5"}, {"just2", "-1.5"}, {"just3", "0.125"}, {"just4", "0.375"},
    {"just5", "-0.125"}, {"just6", "10"}, {"just7", "327.67"}, {"just8", "-327.68"},
    {"Array_type_CH1", "3950"}, {"Array_type_CH2", "-1"}, {"Array_type_CH3", "32767"},
    {"Array_type_CH4", "-32768"}, {"Array_type_CH5", "3950.5"}, {"Array_type_CH6", "3951.5"},
    {"Array_type_CH7", "1"}, {"Array_type_CH8", "4100"},
    {"fhGPRSaddr", "200"},
};

struct FrameCase {
    const char* button;
    const char* frame; // without its CRC
};

// Station 1 in Slaveaddr, 9600 chosen in bt, the entries above in the boxes.
const FrameCase kFrames[] = {
    // 实时温度
    {"Command8", "01 03 00 28 00 01"},
    {"Command9", "01 03 00 29 00 01"},
    {"Command10", "01 03 00 2A 00 01"},
    {"Command11", "01 03 00 2B 00 01"},
    {"Command31", "01 03 00 2C 00 01"},
    {"Command30", "01 03 00 2D 00 01"},
    {"Command29", "01 03 00 2E 00 01"},
    {"Command28", "01 03 00 2F 00 01"},
    {"Command12", "01 03 00 28 00 08"},
    // 偏移值设置
    {"Command3", "01 06 01 F4 00 96"},
    {"Command13", "01 06 01 F5 FF 6A"},
    {"Command15", "01 06 01 F6 00 0C"},
    {"Command17", "01 06 01 F7 00 26"},
    {"Command38", "01 06 01 F8 FF F4"},
    {"Command37", "01 06 01 F9 03 E8"},
    {"Command35", "01 06 01 FA 7F FF"},
    {"Command33", "01 06 01 FB 80 00"},
    {"Command2", "01 03 01 F4 00 01"},
    {"Command14", "01 03 01 F5 00 01"},
    {"Command16", "01 03 01 F6 00 01"},
    {"Command18", "01 03 01 F7 00 01"},
    {"Command39", "01 03 01 F8 00 01"},
    {"Command36", "01 03 01 F9 00 01"},
    {"Command34", "01 03 01 FA 00 01"},
    {"Command32", "01 03 01 FB 00 01"},
    {"Command19", "01 10 01 F4 00 08 10 00 96 FF 6A 00 0C 00 26 FF F4 03 E8 7F FF 80 00"},
    {"Command22", "01 03 01 F4 00 08"},
    // 传感器B值设置
    {"Command26", "01 06 02 58 0F 6E"},
    {"Command41", "01 06 02 59 FF FF"},
    {"Command43", "01 06 02 5A 7F FF"},
    {"Command45", "01 06 02 5B 80 00"},
    {"Command47", "01 06 02 5C 0F 6E"},
    {"Command49", "01 06 02 5D 0F 70"},
    {"Command51", "01 06 02 5E 00 01"},
    {"Command53", "01 06 02 5F 10 04"},
    {"Command27", "01 03 02 58 00 01"},
    {"Command40", "01 03 02 59 00 01"},
    {"Command42", "01 03 02 5A 00 01"},
    {"Command44", "01 03 02 5B 00 01"},
    {"Command46", "01 03 02 5C 00 01"},
    {"Command48", "01 03 02 5D 00 01"},
    {"Command50", "01 03 02 5E 00 01"},
    {"Command52", "01 03 02 5F 00 01"},
    {"Command55", "01 10 02 58 00 08 10 0F 6E FF FF 7F FF 80 00 0F 6E 0F 70 00 01 10 04"},
    {"Command54", "01 03 02 58 00 08"},
    // 站地址设置, 波特率, ID
    {"Command21", "01 06 00 01 00 C8"},
    {"Command20", "01 03 00 01 00 01"},
    {"Command6", "01 06 00 03 00 05"},
    {"Command7", "01 03 00 03 00 01"},
    {"Command58", "01 03 00 21 00 01"},
};

// Buttons of the window that send nothing.
const std::set<std::string> kNoRequest {"cmdOpenPort", "cmdClosePort", "Command23", "Command24", "Command56"};

class RequestFramesOnPty : public ConsoleOnPty {
protected:
    void SetUp() override
    {
        ConsoleOnPty::SetUp();
        // A device that takes every request and answers none: no reply can
        // come back between two clicks and change what the next one sends.
        ASSERT_TRUE(StartOpenOnSimulator({"--no-reply"}));
    }

    void PrepareEntries()
    {
        for (const Entry& entry : kEntries)
            Type(entry.box, QString::fromUtf8(entry.text));
        Control<QComboBox>("bt")->setCurrentIndex(Control<QComboBox>("bt")->findText(QStringLiteral("9600")));
    }

    QString LastSent() const
    {
        const QStringList lines = MonitorLines();
        const qsizetype sent = lines.lastIndexOf(QStringLiteral("发送: "));
        return sent >= 0 && sent + 1 < lines.size() ? lines[sent + 1] : QString();
    }
};

TEST_F(RequestFramesOnPty, TheTableCoversEveryVisibleRequestButton)
{
    std::set<std::string> visible;
    for (const QAbstractButton* button : m_window->findChildren<QAbstractButton*>())
        if (button->isVisible() && !kNoRequest.count(button->objectName().toStdString()))
            visible.insert(button->objectName().toStdString());
    std::set<std::string> tabled;
    for (const FrameCase& row : kFrames)
        tabled.insert(row.button);
    EXPECT_EQ(visible, tabled);
}

// The oracle itself, on the frames the console's documentation spells out.
TEST(ModbusTextOracle, AgreesWithTheDocumentedFrames)
{
    EXPECT_EQ(WithModbusCrc(QStringLiteral("01 03 00 28 00 01")), QStringLiteral("01 03 00 28 00 01 04 02"));
    EXPECT_EQ(WithModbusCrc(QStringLiteral("00 03 00 00 00 05")), QStringLiteral("00 03 00 00 00 05 84 18"));
}

void PrintTo(const FrameCase& row, std::ostream* out)
{
    *out << row.button;
}

// One button a case, each on a window and a simulator of its own: the
// unanswered request of one click never holds up the next (the window would
// wait out its deadline and the quiet after it), and the cases run side by
// side.
class EachButton : public RequestFramesOnPty, public ::testing::WithParamInterface<FrameCase> {};

TEST_P(EachButton, SendsItsFrame)
{
    const FrameCase& row = GetParam();
    const QString taken = QStringLiteral("rx ");
    const QString expected = WithModbusCrc(QString::fromUtf8(row.frame));
    PrepareEntries();
    const qsizetype before = Device().LogLines(taken).size();
    ASSERT_TRUE(ClickAt(row.button));
    ASSERT_TRUE(WaitFor([&] { return Device().LogLines(taken).size() > before; }, kReplyBoundMs)) << Trace();
    const QStringList requests = Device().LogLines(taken);
    EXPECT_EQ(requests.mid(before), QStringList {taken + expected});
    EXPECT_EQ(LastSent(), expected);
}

INSTANTIATE_TEST_SUITE_P(RequestFramesOnPty, EachButton, ::testing::ValuesIn(kFrames),
                         [](const auto& info) { return std::string(info.param.button); });

} // namespace
