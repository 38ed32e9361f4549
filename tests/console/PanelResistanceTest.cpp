/*
 * Covers the resistance reads, which exist in two register sets chosen by the H_RES check box: one
 * 16-bit register per channel from 0x0050, or two per channel from 0x0320 with the high word
 * first. The click fixes the set by the kind it leaves pending, and the reply is decoded by that
 * kind. The tests check requests, which boxes change, the limits of the shown values, and ticking
 * H_RES between click and reply.
 */
#include "PanelTestHost.h"

namespace {

// One read button with the kinds it sets. The 32-bit kind is the 16-bit one plus 10 in each row,
// and the read-all button comes last in both runs.
struct ResistanceRead {
    const char* button;
    int kind16;
    int kind32;
    int firstChannel;
    int channels; // 1, or 8 for the read-all
};

const ResistanceRead kReads[] = {
    {"Command70", 50, 60, 1, 1}, {"Command69", 51, 61, 2, 1}, {"Command68", 52, 62, 3, 1}, {"Command67", 53, 63, 4, 1},
    {"Command63", 54, 64, 5, 1}, {"Command62", 55, 65, 6, 1}, {"Command61", 56, 66, 7, 1}, {"Command59", 57, 67, 8, 1},
    {"Command66", 58, 68, 1, 8},
};

// Box names count from 0: channel n is RES(n-1).
QString Box(int channel)
{
    return QStringLiteral("RES%1").arg(channel - 1);
}

class ResistancePanelTest : public ::testing::Test {
protected:
    void SetAllBoxes(const QString& text)
    {
        for (int n = 1; n <= 8; ++n)
            rig.SetText(Box(n), text);
    }

    PanelRig rig;
};

// Goes through each button at three stations and in both register sets. For CH3 the request starts
// at 0x0052 for one register, or at 0x0324 for two.
TEST_F(ResistancePanelTest, EveryButtonReadsItsRegisterSetAndFillsItsBoxes)
{
    for (const ResistanceRead& read : kReads) {
        for (std::uint8_t station : {1, 31, 0}) {
            for (bool high : {false, true}) {
                SCOPED_TRACE(testing::Message() << read.button << " station " << int(station) << (high ? " 32-bit" : " 16-bit"));
                rig.host.station = station;
                rig.SetChecked("H_RES", high);
                // Marks the boxes, so that one touched by another channel's read shows up at the
                // end.
                SetAllBoxes("old");

                rig.Click(read.button);

                EXPECT_EQ(rig.host.PendingKind(), high ? read.kind32 : read.kind16);
                // The count is in registers, not channels: read-all asks for 8, or for 16 in the
                // 32-bit set.
                const auto count = static_cast<std::uint8_t>(high ? 2 * read.channels : read.channels);
                const ByteFrame request = high
                    ? ByteFrame{station, 0x03, 0x03, static_cast<std::uint8_t>(0x20 + 2 * (read.firstChannel - 1)), 0x00, count}
                    : ByteFrame{station, 0x03, 0x00, static_cast<std::uint8_t>(0x50 + read.firstChannel - 1), 0x00, count};
                EXPECT_EQ(rig.host.LastFrame(), Frame(request));

                // Channel n reads 10000 + n ohms, or 100000 + n in the 32-bit set.
                std::vector<std::uint16_t> registers;
                for (int n = read.firstChannel; n < read.firstChannel + read.channels; ++n) {
                    // The boxes being read must already be empty before the reply arrives.
                    EXPECT_EQ(rig.Text(Box(n)), QString()) << n;
                    if (high) {
                        // For CH3, 100003 is 0x000186A3 and is split into 0x0001 and 0x86A3, high
                        // word first.
                        registers.push_back(static_cast<std::uint16_t>((100000 + n) >> 16));
                        registers.push_back(static_cast<std::uint16_t>((100000 + n) & 0xFFFF));
                    } else {
                        registers.push_back(static_cast<std::uint16_t>(10000 + n));
                    }
                }
                ASSERT_TRUE(rig.host.Deliver(ReadReply(station, registers)));
                for (int n = 1; n <= 8; ++n) {
                    // Boxes outside the range read must still hold the marker.
                    const bool target = n >= read.firstChannel && n < read.firstChannel + read.channels;
                    const QString expected = QString::number((high ? 100000 : 10000) + n);
                    EXPECT_EQ(rig.Text(Box(n)), target ? expected : QStringLiteral("old")) << n;
                }
            }
        }
    }
}

// 16-bit values use the full unsigned range, so 0xFFFF is 65535. In 32 bits the largest number
// shown is 0x7FFFFFFF; from 0x80000000 on the box stays as the click left it, empty.
TEST_F(ResistancePanelTest, ValuesAreUnsignedAndTheTopBitOf32BitsLeavesTheBoxEmpty)
{
    const struct {
        bool high;
        std::vector<std::uint16_t> registers;
        const char* text;
    } cases[] = {
        {false, {0xFFFF}, "65535"},
        {false, {0x2710}, "10000"},
        {true, {0x0001, 0x86A0}, "100000"},
        {true, {0x7FFF, 0xFFFF}, "2147483647"},
        {true, {0x8000, 0x0000}, ""},
        {true, {0xFFFF, 0xFFFF}, ""},
    };
    for (const auto& c : cases) {
        rig.SetChecked("H_RES", c.high);
        rig.Click("Command68");
        ASSERT_TRUE(rig.host.Deliver(ReadReply(1, c.registers)));
        EXPECT_EQ(rig.Text("RES2"), QString::fromUtf8(c.text)) << c.registers[0];
    }
}

// CH4 gets 0x8000 and 0x0004, the other channels 0 and their own number. The channels after CH4
// must still be filled, so decoding may not stop at the one without a value.
TEST_F(ResistancePanelTest, ATopBitInOneChannelLeavesOnlyThatBoxEmpty)
{
    rig.SetChecked("H_RES", true);
    rig.Click("Command66");
    std::vector<std::uint16_t> registers;
    for (int n = 1; n <= 8; ++n) {
        registers.push_back(n == 4 ? 0x8000 : 0x0000);
        registers.push_back(static_cast<std::uint16_t>(n));
    }
    ASSERT_TRUE(rig.host.Deliver(ReadReply(1, registers)));
    for (int n = 1; n <= 8; ++n)
        EXPECT_EQ(rig.Text(Box(n)), n == 4 ? QString() : QString::number(n)) << n;
}

// H_RES is changed between click and reply, and the same two registers are delivered both times.
// Under the 16-bit kind the first register alone counts and gives 1; under the 32-bit kind the
// pair gives 0x000186A0, which is 100000.
TEST_F(ResistancePanelTest, TheKindAtTheClickDecidesHowTheReplyIsRead)
{
    rig.Click("Command70"); // 16-bit set
    rig.SetChecked("H_RES", true);
    ASSERT_TRUE(rig.host.Deliver(ReadReply(1, {0x0001, 0x86A0})));
    EXPECT_EQ(rig.Text("RES0"), QStringLiteral("1"));

    rig.Click("Command70"); // 32-bit set
    rig.SetChecked("H_RES", false);
    ASSERT_TRUE(rig.host.Deliver(ReadReply(1, {0x0001, 0x86A0})));
    EXPECT_EQ(rig.Text("RES0"), QStringLiteral("100000"));
}

} // namespace
