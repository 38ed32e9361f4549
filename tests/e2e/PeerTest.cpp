// The console against tk47m-peer, a Modbus slave whose request handling is
// libmodbus's own: a misreading of Modbus that the console and our simulator
// happen to share would show here.
#include "ConsoleOnPty.h"

namespace {

// Runs the window against a Modbus slave on COM1 and checks both directions of the exchange. Each
// test gets its own peer and window with the port already open, so a test only clicks request
// buttons and compares the boxes. One test reads fixed registers through a table; the other writes
// offsets and reads them back from the peer.
class ConsoleOnPeer : public ConsoleOnPty {
protected:
    void SetUp() override
    {
        ConsoleOnPty::SetUp();
        ASSERT_TRUE(StartPeer({"--port", "1"}));
        ASSERT_TRUE(StartWindow());
        Type("Slaveaddr", QStringLiteral("1"));
        ASSERT_TRUE(OpenPort(QStringLiteral("COM1"), QStringLiteral("9600")));
    }
};

// boxes and shown run in parallel: shown[i] is the text expected in boxes[i], so shown needs at
// least as many entries as boxes.
struct ReadCase {
    const char* button;
    std::vector<const char*> boxes;
    std::vector<const char*> shown;
};

// The peer's fixed registers, decoded as the operator must see them.
const ReadCase kPeerReads[] = {
    {"Command12", {"CH1", "CH2", "CH3", "CH4", "CH5", "CH6", "CH7", "CH8"},
        {"25.3", "25", "-0.5", "错误", "-204.7", "0", "100", "-40"}},
    {"Command22", {"just1", "just2", "just3", "just4", "just5", "just6", "just7", "just8"},
        {"1.5", "-1.5", "0.05", "0", "-10", "10", "327.67", "-327.68"}},
    {"Command54",
        {"Array_type_CH1", "Array_type_CH2", "Array_type_CH3", "Array_type_CH4", "Array_type_CH5", "Array_type_CH6",
            "Array_type_CH7", "Array_type_CH8"},
        {"3950", "3435", "3380", "4100", "3950", "3950", "3950", "65436"}},
    {"Command10", {"CH3"}, {"-0.5"}},
    {"Command39", {"just5"}, {"-10"}},
    {"Command52", {"Array_type_CH8"}, {"65436"}},
    {"Command58", {"random_ID"}, {"300"}},
    {"Command20", {"fhGPRSaddr"}, {"1"}},
    {"Command7", {"bt"}, {"9600"}},
};

TEST_F(ConsoleOnPeer, ShowsTheFixedRegistersDecoded)
{
    for (const ReadCase& row : kPeerReads) {
        // CH3, just5 and Array_type_CH8 are each read by two rows, so a failure needs the button's
        // name to tell which request went wrong.
        SCOPED_TRACE(row.button);
        ASSERT_TRUE(Exchange(row.button));
        for (std::size_t i = 0; i < row.boxes.size(); ++i)
            EXPECT_EQ(Shown(row.boxes[i]), QString::fromUtf8(row.shown[i])) << row.boxes[i];
    }
}

TEST_F(ConsoleOnPeer, KeepsWrittenOffsets)
{
    const char* const boxes[] = {"just1", "just2", "just3", "just4", "just5", "just6", "just7", "just8"};
    const char* const written[] = {"-2.5", "0.3", "7", "-0.01", "1", "2", "3", "4"};
    for (std::size_t i = 0; i < std::size(boxes); ++i)
        Type(boxes[i], QString::fromUtf8(written[i]));
    ASSERT_TRUE(Exchange("Command19"));
    // Overwrites one register of the block just written: 0.3 gives way to -3.75, sent as -375
    // hundredths, and the seven neighbours must stay as they were.
    Type("just2", QStringLiteral("-3.75"));
    ASSERT_TRUE(Exchange("Command13"));

    ASSERT_TRUE(Exchange("Command14"));
    EXPECT_EQ(Shown("just2"), QStringLiteral("-3.75"));
    // No expected value is 9, so a box the read fails to fill can't pass on its typed text.
    for (const char* box : boxes)
        Type(box, QStringLiteral("9"));
    ASSERT_TRUE(Exchange("Command22"));
    const char* const readBack[] = {"-2.5", "-3.75", "7", "-0.01", "1", "2", "3", "4"};
    for (std::size_t i = 0; i < std::size(boxes); ++i)
        EXPECT_EQ(Shown(boxes[i]), QString::fromUtf8(readBack[i])) << boxes[i];
}

} // namespace
