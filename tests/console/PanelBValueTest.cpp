/*
 * Drives the B-value boxes through a recording host: text goes into a box, a button is clicked,
 * and the test compares the request sent or the warning raised. Channel n lives in register 0x0258
 * + n - 1, so CH1 is 02 58 and CH3 is 02 5A. Writes round to whole numbers and go out as signed
 * 16-bit values, while replies are shown unsigned. A text that cannot be written sends nothing and
 * leaves one message naming its channel.
 */
#include "PanelTestHost.h"

#include <utility>
#include <vector>

namespace {

class BValuePanelTest : public ::testing::Test {
protected:
    PanelRig rig;
};

// A tie goes to the even neighbour: 3950.5 becomes 3950 (0F 6E) and 3951.5 becomes 3952 (0F 70).
// The limits are those of a signed 16-bit register, so 32767 and -32768 still go out and one step
// beyond either is refused.
TEST_F(BValuePanelTest, WritesWholeNumbersRoundedHalfToEven)
{
    const struct {
        const char* text;
        const char* request; // nullptr: nothing may be sent
    } cases[] = {
        {"3950", "01 06 02 58 0F 6E"},   {"3950.5", "01 06 02 58 0F 6E"}, {"3951.5", "01 06 02 58 0F 70"},
        {"-1", "01 06 02 58 FF FF"},     {"32767", "01 06 02 58 7F FF"},  {"-32768", "01 06 02 58 80 00"},
        {"32768", nullptr},              {"-32769", nullptr},             {"abc", nullptr},
        {"", nullptr},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        // The host records across clicks; without emptying both lists, the size checks below would
        // count earlier cases too.
        rig.host.sent.clear();
        rig.host.messages.clear();
        rig.SetText("Array_type_CH1", QString::fromUtf8(c.text));
        rig.Click("Command26");
        if (c.request == nullptr) {
            EXPECT_TRUE(rig.host.sent.empty());
            ASSERT_EQ(rig.host.messages.size(), 1u);
            EXPECT_EQ(rig.host.messages[0].text, QStringLiteral("CH1 的B值不是范围内的数字"));
        } else {
            ASSERT_EQ(rig.host.sent.size(), 1u);
            EXPECT_EQ(rig.host.sent[0], QString::fromUtf8(c.request));
        }
    }
}

// Zero is judged after rounding, not on the text: 0.5 and -0.5 are ties that round to the even 0
// and are refused, while 0.6 becomes 1 and -0.6 becomes -1 (FF FF).
TEST_F(BValuePanelTest, AValueThatComesToZeroIsRefusedLikeOneOutOfRange)
{
    // With a B value of 0 every channel of the unit reads "错误".
    const QString zero = QStringLiteral("CH%1 的B值不能为0(为0时所有通道都显示错误)");
    const QString bad = QStringLiteral("CH%1 的B值不是范围内的数字");
    const struct {
        const char* text;
        const char* request; // nullptr: refused as 0
    } single[] = {
        {"0", nullptr},   {"-0", nullptr},  {" 0 ", nullptr}, {"0.4", nullptr},
        {"0.5", nullptr}, {"-0.5", nullptr}, {"0.6", "01 06 02 5A 00 01"}, {"-0.6", "01 06 02 5A FF FF"},
    };
    for (const auto& c : single) {
        SCOPED_TRACE(c.text);
        rig.host.sent.clear();
        rig.host.messages.clear();
        rig.SetText("Array_type_CH3", QString::fromUtf8(c.text));
        rig.Click("Command43");
        EXPECT_EQ(rig.host.PendingKind(), 0);
        // The typed text has to survive the click, refused or sent, so the operator can correct
        // what was entered.
        EXPECT_EQ(rig.Text("Array_type_CH3"), QString::fromUtf8(c.text));
        if (c.request != nullptr) {
            ASSERT_EQ(rig.host.sent.size(), 1u);
            EXPECT_EQ(rig.host.sent[0], QString::fromUtf8(c.request));
            EXPECT_TRUE(rig.host.messages.empty());
            continue;
        }
        EXPECT_TRUE(rig.host.sent.empty());
        ASSERT_EQ(rig.host.messages.size(), 1u);
        EXPECT_EQ(rig.host.messages[0].text, zero.arg(3));
        EXPECT_TRUE(rig.host.messages[0].title.isEmpty());
        EXPECT_EQ(rig.host.messages[0].icon, MessageIcon::Warning);
    }

    // "设置所有" names the first box it cannot write, 0 or not a number.
    const struct {
        std::vector<std::pair<int, const char*>> boxes; // channel, text; the others hold 3950
        QString message;
    } all[] = {
        {{{4, "0"}}, zero.arg(4)},
        {{{8, "0.2"}}, zero.arg(8)},
        {{{2, "abc"}, {4, "0"}}, bad.arg(2)},
        {{{2, "0"}, {4, "abc"}}, zero.arg(2)},
    };
    for (const auto& c : all) {
        SCOPED_TRACE(c.message.toStdString());
        rig.host.sent.clear();
        rig.host.messages.clear();
        // Reset puts 3950 back in the boxes. Without it the "0" left in CH4 by the first case
        // would be named in the second, where CH8 is the one expected.
        rig.Click("Command56");
        for (const auto& [channel, text] : c.boxes)
            rig.SetText(QStringLiteral("Array_type_CH%1").arg(channel), QString::fromUtf8(text));
        rig.Click("Command55");
        // One bad box holds back the whole block: the good channels are not written either.
        EXPECT_TRUE(rig.host.sent.empty());
        ASSERT_EQ(rig.host.messages.size(), 1u);
        EXPECT_EQ(rig.host.messages[0].text, c.message);
    }
}

// The sign is lost on the round trip: -1 is sent as FF FF and comes back as 65535. In the same way
// 0xFF9C, which is -100 as a signed number, shows as 65436.
TEST_F(BValuePanelTest, MinusOneIsWrittenAsFFFFAndReadBackUnsigned)
{
    rig.SetText("Array_type_CH3", "-1");
    rig.Click("Command43");
    EXPECT_EQ(rig.host.sent.back(), QStringLiteral("01 06 02 5A FF FF"));

    rig.Click("Command42");
    // The read click empties the box, so the number seen after the reply can only have come from
    // the reply.
    EXPECT_EQ(rig.Text("Array_type_CH3"), QString());
    ASSERT_TRUE(rig.host.Deliver(ReadReply(1, {0xFFFF})));
    EXPECT_EQ(rig.Text("Array_type_CH3"), QStringLiteral("65535"));

    rig.Click("Command42");
    ASSERT_TRUE(rig.host.Deliver(ReadReply(1, {0xFF9C})));
    EXPECT_EQ(rig.Text("Array_type_CH3"), QStringLiteral("65436"));
}

// Seven bytes lead (station, function, two for the start, two for the count, byte count 0x10),
// sixteen carry the eight values, and two CRC bytes end the frame: 25. Station 0 is accepted like
// another address.
TEST_F(BValuePanelTest, WriteAllToStationZeroIsTwentyFiveBytesOnTheLine)
{
    rig.host.station = 0;
    for (int n = 1; n <= 8; ++n)
        rig.SetText(QStringLiteral("Array_type_CH%1").arg(n), "-1");
    rig.Click("Command55");
    ASSERT_EQ(rig.host.sent.size(), 1u);
    EXPECT_EQ(rig.host.sent[0],
              QStringLiteral("00 10 02 58 00 08 10 FF FF FF FF FF FF FF FF FF FF FF FF FF FF FF FF"));
    // The frame is text with two hex digits per byte and a blank between bytes, hence 25 * 3 - 1 =
    // 74 characters. The entry in sent above shows just the 23 bytes before the CRC.
    EXPECT_EQ(rig.host.LastFrame().size(), 25u * 3 - 1);
}

// One reply with eight registers fills the eight boxes; 0x0F6E is 3950.
TEST_F(BValuePanelTest, ReadAllOf3950EverywhereFillsEveryBox)
{
    rig.Click("Command54");
    EXPECT_EQ(rig.host.sent.back(), QStringLiteral("01 03 02 58 00 08"));
    ASSERT_TRUE(rig.host.Deliver(ReadReply(1, std::vector<std::uint16_t>(8, 0x0F6E))));
    for (int n = 1; n <= 8; ++n)
        EXPECT_EQ(rig.Text(QStringLiteral("Array_type_CH%1").arg(n)), QStringLiteral("3950")) << n;
}

} // namespace
