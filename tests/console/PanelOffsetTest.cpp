/*
 * Exercises the offset boxes, whose values travel as signed hundredths in the registers from
 * 0x01F4 (CH1) on. Tests type texts and click the write buttons, then compare the recorded
 * requests or messages, or they deliver replies and read the box. Unlike a B value, an offset may
 * be 0, and unlike the module temperature, no raw value stands for an error.
 */
#include "PanelTestHost.h"

namespace {

class OffsetPanelTest : public ::testing::Test {
protected:
    PanelRig rig;
};

// The text is multiplied by 100 and then rounded, ties to even: 0.125 gives 12.5 and so 12 (00
// 0C), 0.375 gives 37.5 and so 38 (00 26). The range follows from 16 signed bits, -327.68 to
// 327.67. Exponents such as 1e2 are refused although they are numbers.
TEST_F(OffsetPanelTest, WritesHundredthsRoundedHalfToEven)
{
    const struct {
        const char* text;
        const char* request; // nullptr: nothing may be sent
    } cases[] = {
        {"1.5", "01 06 01 F4 00 96"},    {"-1.5", "01 06 01 F4 FF 6A"},  {"0.125", "01 06 01 F4 00 0C"},
        {"0.375", "01 06 01 F4 00 26"},  {"-0.125", "01 06 01 F4 FF F4"}, {"10", "01 06 01 F4 03 E8"},
        {"-10", "01 06 01 F4 FC 18"},    {"327.67", "01 06 01 F4 7F FF"}, {"-327.68", "01 06 01 F4 80 00"},
        {" 50 ", "01 06 01 F4 13 88"},   {"327.68", nullptr},             {"-327.69", nullptr},
        {"1e2", nullptr},                {"abc", nullptr},                {" ", nullptr},
        // An offset of 0 is the usual one: only the B values refuse 0.
        {"0", "01 06 01 F4 00 00"},      {"-0.004", "01 06 01 F4 00 00"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        rig.host.sent.clear();
        rig.host.messages.clear();
        rig.SetText("just1", QString::fromUtf8(c.text));
        rig.Click("Command3");
        EXPECT_EQ(rig.Text("just1"), QString::fromUtf8(c.text));
        if (c.request == nullptr) {
            EXPECT_TRUE(rig.host.sent.empty());
            ASSERT_EQ(rig.host.messages.size(), 1u);
            EXPECT_EQ(rig.host.messages[0].text, QStringLiteral("CH1 的偏移值不是范围内的数字"));
        } else {
            ASSERT_EQ(rig.host.sent.size(), 1u);
            EXPECT_EQ(rig.host.sent[0], QString::fromUtf8(c.request));
            EXPECT_TRUE(rig.host.messages.empty());
        }
    }
}

// Messages pile up over the three clicks on purpose and are compared in order. Write-all reports
// the first bad channel alone, so CH8 is not named until CH3 is mended.
TEST_F(OffsetPanelTest, TheMessageNamesTheChannelThatCannotBeWritten)
{
    rig.SetText("just3", "x");
    rig.Click("Command15");
    rig.SetText("just8", "x");
    rig.Click("Command19"); // CH3 is still bad and comes first
    rig.SetText("just3", "0");
    rig.Click("Command19");
    ASSERT_EQ(rig.host.messages.size(), 3u);
    EXPECT_EQ(rig.host.messages[0].text, QStringLiteral("CH3 的偏移值不是范围内的数字"));
    EXPECT_EQ(rig.host.messages[1].text, QStringLiteral("CH3 的偏移值不是范围内的数字"));
    EXPECT_EQ(rig.host.messages[2].text, QStringLiteral("CH8 的偏移值不是范围内的数字"));
    EXPECT_TRUE(rig.host.sent.empty());
}

// No box is filled first, because a fresh panel starts with "0" in the offset boxes. Seven leading
// bytes and sixteen of data make the 23.
TEST_F(OffsetPanelTest, WriteAllOfZerosIsTwentyThreeBytesBeforeTheCrc)
{
    rig.Click("Command19");
    ASSERT_EQ(rig.host.sent.size(), 1u);
    EXPECT_EQ(rig.host.sent[0],
              QStringLiteral("01 10 01 F4 00 08 10 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00"));
}

// Trailing zeros are dropped: 0x0096 is 150 and shows "1.5", 0xFC18 is -1000 and shows "-10".
// 0xF800, an error in the module temperature, is a plain -20.48 here.
TEST_F(OffsetPanelTest, RepliesShowHundredthsWithoutAnErrorValue)
{
    const struct {
        std::uint16_t raw;
        const char* text;
    } cases[] = {{0xFC18, "-10"}, {0x0005, "0.05"}, {0x0096, "1.5"}, {0x0000, "0"}, {0xF800, "-20.48"}, {0x7FFF, "327.67"}};
    for (const auto& c : cases) {
        rig.Click("Command2");
        ASSERT_TRUE(rig.host.Deliver(ReadReply(1, {c.raw})));
        EXPECT_EQ(rig.Text("just1"), QString::fromUtf8(c.text)) << c.raw;
    }
}

} // namespace
