// The console's panels against tk47m-sim: what the operator writes is kept by
// the device and what the device measures reaches the boxes.
#include "ConsoleOnPty.h"
#include "ModbusText.h"

#include "support/QtDriving.h"

#include <string>

namespace {

// In channel order, since ShownIn and TypeInto pair boxes with texts by position.
const QStringList kTemperatureBoxes {"CH1", "CH2", "CH3", "CH4", "CH5", "CH6", "CH7", "CH8"};
const QStringList kOffsetBoxes {"just1", "just2", "just3", "just4", "just5", "just6", "just7", "just8"};
const QStringList kBValueBoxes {"Array_type_CH1", "Array_type_CH2", "Array_type_CH3", "Array_type_CH4",
    "Array_type_CH5", "Array_type_CH6", "Array_type_CH7", "Array_type_CH8"};

class ConsoleOnSimulator : public ConsoleOnPty {
protected:
    QStringList ShownIn(const QStringList& boxes) const
    {
        QStringList texts;
        for (const QString& box : boxes)
            texts << Shown(box.toUtf8().constData());
        return texts;
    }

    void TypeInto(const QStringList& boxes, const QStringList& texts)
    {
        // Runs over the boxes, so texts needs at least as many entries.
        for (qsizetype i = 0; i < boxes.size(); ++i)
            Type(boxes[i].toUtf8().constData(), texts[i]);
    }
};

TEST_F(ConsoleOnSimulator, ReadAllShowsEachChannelsTemperatureAndLogsBothFrames)
{
    // With B 3950: 5 kOhm is 41.46 degC, 100 kOhm -19.15, 20 kOhm 10.18 and
    // 50 kOhm -7.30; none near a rounding edge of the 0.1 degC register.
    ASSERT_TRUE(StartOpenOnSimulator({"--res", "2=5000", "--res", "3=100000", "--res", "5=20000", "--res", "6=50000",
        "--open", "7"}));

    ASSERT_TRUE(Exchange("Command12"));

    // The registers are signed tenths: 0x019F is 415, shown as 41.5, and 0xFF41 is -191, shown as
    // -19.1. The open channel 7 sends 0xF800, the error value.
    EXPECT_EQ(ShownIn(kTemperatureBoxes), (QStringList {"25", "41.5", "-19.1", "25", "10.2", "-7.3", "错误", "25"}));
    const QStringList lines = MonitorLines();
    const qsizetype sent = lines.indexOf(QStringLiteral("发送: "));
    ASSERT_GE(sent, 0) << Trace();
    // Heading and frame take two lines each way, so the three lines after the first heading must
    // exist before they are indexed.
    ASSERT_LT(sent + 3, lines.size()) << Trace();
    // Function 03 from register 0x0028 for 8 registers; the reply's byte count 0x10 is 16, two
    // bytes for each.
    EXPECT_EQ(lines[sent + 1], WithModbusCrc("01 03 00 28 00 08"));
    EXPECT_EQ(lines[sent + 2], QStringLiteral("接收: "));
    EXPECT_EQ(lines[sent + 3], WithModbusCrc("01 03 10 00 FA 01 9F FF 41 00 FA 00 66 FF B7 F8 00 00 FA"));
}

TEST_F(ConsoleOnSimulator, WrittenOffsetsReadBackAndShiftTheTemperatures)
{
    ASSERT_TRUE(StartOpenOnSimulator({}));

    TypeInto(kOffsetBoxes, {"1.50", "-0.20", "0.07", "0", "-10.00", "0.01", "12.34", "-12.8"});
    ASSERT_TRUE(Exchange("Command19"));
    Type("just3", QStringLiteral("-2.3"));
    // Only just3 has changed since the write of all eight, so the -2.3 read back in place of 0.07
    // shows that this write arrived.
    ASSERT_TRUE(Exchange("Command15"));
    // Something else in the boxes, so that what they show next came from the device.
    TypeInto(kOffsetBoxes, QStringList(8, QStringLiteral("9")));
    ASSERT_TRUE(Exchange("Command22"));
    EXPECT_EQ(ShownIn(kOffsetBoxes), (QStringList {"1.5", "-0.2", "-2.3", "0", "-10", "0.01", "12.34", "-12.8"}));

    ASSERT_TRUE(Exchange("Command12"));
    // The offsets add to 25 degC and the sum is shown in tenths: 25 - 2.3 = 22.7, 25 + 0.01 still
    // shows 25, and 25 + 12.34 shows 37.3.
    EXPECT_EQ(ShownIn(kTemperatureBoxes), (QStringList {"26.5", "24.8", "22.7", "25", "15", "25", "37.3", "12.2"}));
}

TEST_F(ConsoleOnSimulator, WrittenBValuesReadBackAsUnsignedWords)
{
    ASSERT_TRUE(StartOpenOnSimulator({}));

    // Chosen for the edges of the conversion: -32768 is sent as 0x8000 and reads back as 32768,
    // and halves go to the even neighbour, 3950.5 to 3950 and 3951.5 to 3952.
    TypeInto(kBValueBoxes, {"3435", "3380", "4100", "32767", "-32768", "3950.5", "3951.5", "1"});
    ASSERT_TRUE(Exchange("Command55"));
    Type("Array_type_CH1", QStringLiteral("-1"));
    ASSERT_TRUE(Exchange("Command26"));

    ASSERT_TRUE(Exchange("Command27"));
    // The box held -1, sent as 0xFFFF, so 65535 can only have come from the read.
    EXPECT_EQ(Shown("Array_type_CH1"), QStringLiteral("65535"));
    TypeInto(kBValueBoxes, QStringList(8, QStringLiteral("9")));
    ASSERT_TRUE(Exchange("Command54"));
    EXPECT_EQ(ShownIn(kBValueBoxes),
        (QStringList {"65535", "3380", "4100", "32767", "32768", "3950", "3952", "1"}));
}

TEST_F(ConsoleOnSimulator, AfterAStationAddressChangeOnlyTheNewAddressIsAnswered)
{
    ASSERT_TRUE(StartOpenOnSimulator({}));

    // Slaveaddr still says 1 here: the write goes to the old address, and fhGPRSaddr only carries
    // the new one.
    Type("fhGPRSaddr", QStringLiteral("7"));
    ASSERT_TRUE(Exchange("Command21"));

    Type("Slaveaddr", QStringLiteral("7"));
    ASSERT_TRUE(Exchange("Command20"));
    EXPECT_EQ(Shown("fhGPRSaddr"), QStringLiteral("7"));
    ASSERT_TRUE(Exchange("Command58"));
    EXPECT_EQ(Shown("random_ID"), QStringLiteral("4711"));

    Type("Slaveaddr", QStringLiteral("1"));
    // Not Exchange, which would fail for want of a reply; the simulator's log shows instead that
    // the request arrived and was left unanswered.
    ASSERT_TRUE(ClickAt("Command12"));
    ASSERT_TRUE(WaitFor(
        [&] { return !Device().LogLines(QStringLiteral("silent: addressed to station 1")).isEmpty(); },
        kReplyBoundMs))
        << Trace();
    // The device takes requests in turn: once the next one is answered, no
    // answer to the first can still be on its way.
    Type("Slaveaddr", QStringLiteral("7"));
    ASSERT_TRUE(Exchange("Command7"));
    EXPECT_EQ(Shown("bt"), QStringLiteral("9600"));
    // A single space in each box means the unanswered read left no temperature behind.
    EXPECT_EQ(ShownIn(kTemperatureBoxes), QStringList(8, QStringLiteral(" ")));
}

struct IdentityCase {
    // Serves as the simulator's rate, the entry chosen in the window, the text expected in "bt"
    // and part of the test's name.
    const char* baud;
    const char* id;
};

void PrintTo(const IdentityCase& row, std::ostream* out)
{
    *out << "ID " << row.id << " at " << row.baud;
}

// WithParamInterface instead of TestWithParam, because ConsoleOnPty already derives from
// ::testing::Test and a second copy of that base would be ambiguous.
class IdentityOnSimulator : public ConsoleOnSimulator, public ::testing::WithParamInterface<IdentityCase> {};

TEST_P(IdentityOnSimulator, ShowsTheHardwareIdAndTheRateCode)
{
    const IdentityCase& row = GetParam();
    ASSERT_TRUE(StartOpenOnSimulator({"--id", row.id}, QString::fromUtf8(row.baud)));

    ASSERT_TRUE(Exchange("Command58"));
    EXPECT_EQ(Shown("random_ID"), QString::fromUtf8(row.id));
    ASSERT_TRUE(Exchange("Command7"));
    EXPECT_EQ(Shown("bt"), QString::fromUtf8(row.baud));
}

// An ID with its top bit set would show negative if decoded as signed.
INSTANTIATE_TEST_SUITE_P(Rates, IdentityOnSimulator,
    ::testing::Values(IdentityCase {"9600", "12345"}, IdentityCase {"115200", "65535"}),
    [](const auto& info) { return std::string("At") + info.param.baud; });

} // namespace
