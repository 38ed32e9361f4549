/*
 * Clicks the read buttons of the temperature panel on a recording host and compares the request
 * frame, the blanked boxes and the text and colour that a reply leaves in them. A click has to
 * come before Deliver, because it sets the pending kind by which the host picks the decoding step.
 * The temp_High check box acts twice: at the click it picks the register block, and at decoding it
 * picks the scale and decides whether a read-all is coloured. Each test has its own rig, while the
 * passes of a loop inside a test share one.
 */
#include "PanelTestHost.h"

#include <QApplication>
#include <QPalette>

namespace {

// Expected behaviour of one button. The covered channels run from firstChannel, counted from 1, to
// firstChannel + channels - 1, so {1, 8} in the last row means CH1 to CH8. The host must hold kind
// as its pending kind after the click.
struct TemperatureRead {
    const char* button;
    int kind;
    int firstChannel;
    int channels; // 1, or 8 for the read-all
};

const TemperatureRead kReads[] = {
    {"Command8", 2, 1, 1},  {"Command9", 3, 2, 1},  {"Command10", 4, 3, 1}, {"Command11", 5, 4, 1},
    {"Command31", 11, 5, 1}, {"Command30", 12, 6, 1}, {"Command29", 13, 7, 1}, {"Command28", 14, 8, 1},
    {"Command12", 6, 1, 8},
};

const std::uint8_t kStations[] = {1, 31, 0};

// Raw reading of channel n in the walk: 2500 + n, so every box shows which
// register it came from (250.3 or 25.03 for CH3).
QString WalkText(int channel, bool fine)
{
    // The shown text drops trailing zeros (raw 2500 reads as 25), so this pattern holds for
    // one-digit channels from 1 up: CH3 gives raw 2503, shown as 25.03 or 250.3.
    return fine ? QStringLiteral("25.0%1").arg(channel) : QStringLiteral("250.%1").arg(channel);
}

class TemperaturePanelTest : public ::testing::Test {
protected:
    void SetAllBoxes(const QString& text)
    {
        for (const QString& box : PanelRig::Names("CH", 1, 8))
            rig.SetText(box, text);
    }

    // A fine read-all answered with the given raw readings.
    void FineReadAll(const std::vector<std::uint16_t>& raw)
    {
        // Ticked before the click so that the request and the decoding both use the 0.01 °C block.
        // A failed ASSERT leaves only this helper; the calling test goes on to its own checks.
        rig.SetChecked("temp_High", true);
        rig.Click("Command12");
        ASSERT_TRUE(rig.host.Deliver(ReadReply(1, raw)));
    }

    QColor Colour(int channel) { return rig.Get<QLineEdit>(QStringLiteral("CH%1").arg(channel)).palette().color(QPalette::Text); }

    PanelRig rig;
    const QColor red{255, 0, 0};
    const QColor normal = QApplication::palette().color(QPalette::ButtonText);
};

TEST_F(TemperaturePanelTest, EveryButtonAsksItsRegistersAndFillsItsBoxes)
{
    for (const TemperatureRead& read : kReads) {
        for (std::uint8_t station : kStations) {
            for (bool fine : {false, true}) {
                SCOPED_TRACE(testing::Message() << read.button << " station " << int(station) << (fine ? " fine" : " tenths"));
                // The rig is reused over all 54 passes, so the boxes get a marker text first.
                // Without it, text left by an earlier pass could hide a box that was not blanked
                // or was written by mistake.
                SetAllBoxes("old");
                rig.SetChecked("temp_High", fine);
                rig.host.station = station;
                rig.host.sent.clear();

                rig.Click(read.button);

                EXPECT_EQ(rig.host.PendingKind(), read.kind);
                // Registers follow the channels from 0x28, or from 0x3C when fine: a fine read of
                // CH3 expects 0x3C + 3 - 1 = 0x3E, the same button in tenths 0x2A.
                const std::uint8_t first = (fine ? 0x3C : 0x28) + read.firstChannel - 1;
                EXPECT_EQ(rig.host.sent.size(), 1u);
                EXPECT_EQ(rig.host.LastFrame(),
                          Frame({station, 0x03, 0x00, first, 0x00, static_cast<std::uint8_t>(read.channels)}));

                std::vector<std::uint16_t> raw;
                // Checked between click and reply: covered boxes must be blank already, the others
                // keep the marker. The answer is collected in the same pass, so a single read of
                // CH3 gets just 2503.
                for (int n = 1; n <= 8; ++n) {
                    const bool target = n >= read.firstChannel && n < read.firstChannel + read.channels;
                    EXPECT_EQ(rig.Text(QStringLiteral("CH%1").arg(n)), target ? " " : "old") << "CH" << n;
                    if (target)
                        raw.push_back(static_cast<std::uint16_t>(2500 + n));
                }

                ASSERT_TRUE(rig.host.Deliver(ReadReply(station, raw)));
                for (int n = 1; n <= 8; ++n) {
                    const bool target = n >= read.firstChannel && n < read.firstChannel + read.channels;
                    EXPECT_EQ(rig.Text(QStringLiteral("CH%1").arg(n)), target ? WalkText(n, fine) : "old") << "CH" << n;
                }
            }
        }
    }
}

TEST_F(TemperaturePanelTest, WithoutStationDigitsNothingIsSentButTheBoxIsBlanked)
{
    rig.host.station = std::nullopt;
    for (const TemperatureRead& read : kReads) {
        rig.Click(read.button);
        // The click sets the pending kind and blanks the box even though no request follows.
        EXPECT_EQ(rig.host.PendingKind(), read.kind) << read.button;
        EXPECT_EQ(rig.Text(QStringLiteral("CH%1").arg(read.firstChannel)), " ") << read.button;
    }
    EXPECT_TRUE(rig.host.sent.empty());
}

TEST_F(TemperaturePanelTest, ReadingsShowAsNumberTextAndTheErrorValueAsErrorInBothBlocks)
{
    // Raw words count as signed 16-bit numbers. 0xF800, which is -2048, shows as the error in
    // either scale, while its neighbour 0xF801, -2047, is an ordinary reading of -204.7 or -20.47.
    const struct {
        std::uint16_t raw;
        bool fine;
        const char* text;
    } cases[] = {
        {0xF800, false, "错误"}, {0xF800, true, "错误"}, {static_cast<std::uint16_t>(-2047), false, "-204.7"},
        {250, false, "25"},      {static_cast<std::uint16_t>(-5), false, "-0.5"}, {2501, true, "25.01"},
        {2500, true, "25"},      {0xF801, true, "-20.47"},
    };
    for (const auto& c : cases) {
        for (const char* button : {"Command11", "Command12"}) {
            SCOPED_TRACE(testing::Message() << button << " raw " << c.raw << (c.fine ? " fine" : ""));
            rig.SetChecked("temp_High", c.fine);
            rig.Click(button);
            // The read-all puts the value under test on CH4, the others read 25 °C.
            const std::vector<std::uint16_t> all{250, 250, 250, c.raw, 250, 250, 250, 250};
            ASSERT_TRUE(rig.host.Deliver(ReadReply(1, button == std::string("Command12") ? all : std::vector{c.raw})));
            EXPECT_EQ(rig.Text("CH4"), QString::fromUtf8(c.text));
        }
    }
}

TEST_F(TemperaturePanelTest, FineReadAllMarksReadingsOutside2495To2505InRed)
{
    // The limits themselves count as inside: 2495 and 2505 stay normal, while 2494 and 2506 (24.94
    // and 25.06 °C) turn red.
    FineReadAll({2494, 2495, 2505, 2506, 2500, 2600, 2500, 2500});
    const QColor first[] = {red, normal, normal, red, normal, red, normal, normal};
    for (int n = 1; n <= 8; ++n)
        EXPECT_EQ(Colour(n), first[n - 1]) << "CH" << n;

    // A single fine read and a 0.1 °C read-all leave the marks alone.
    rig.Click("Command8");
    ASSERT_TRUE(rig.host.Deliver(ReadReply(1, {2500})));
    rig.SetChecked("temp_High", false);
    rig.Click("Command12");
    ASSERT_TRUE(rig.host.Deliver(ReadReply(1, std::vector<std::uint16_t>(8, 250))));
    // CH1 holds 25 by now but is still red from the 2494 before, so neither of the two later
    // replies touched the colour.
    EXPECT_EQ(Colour(1), red);
    EXPECT_EQ(Colour(4), red);

    // The next fine read-all sets the colours again; "错误" keeps the old one,
    // red on CH6 and normal on CH2.
    FineReadAll({2500, 0xF800, 2500, 2500, 2500, 0xF800, 2500, 2500});
    for (int n = 1; n <= 8; ++n)
        EXPECT_EQ(Colour(n), n == 6 ? red : normal) << "CH" << n;
    EXPECT_EQ(rig.Text("CH2"), QStringLiteral("错误"));
    EXPECT_EQ(rig.Text("CH6"), QStringLiteral("错误"));
}

TEST_F(TemperaturePanelTest, TheCheckBoxAtDecodingTimeScalesTheReply)
{
    rig.Click("Command12"); // 0.1 °C block asked
    EXPECT_EQ(rig.host.LastFrame(), Frame({0x01, 0x03, 0x00, 0x28, 0x00, 0x08}));
    // The tick comes after the request for the other block, so raw 2600 must show as 26 and not as
    // 260.
    rig.SetChecked("temp_High", true);
    ASSERT_TRUE(rig.host.Deliver(ReadReply(1, {2600, 2500, 2500, 2500, 2500, 2500, 2500, 2500})));
    EXPECT_EQ(rig.Text("CH1"), QStringLiteral("26"));
    EXPECT_EQ(Colour(1), red) << "colouring follows the check box at decoding time too";

    rig.Click("Command9"); // 0.01 °C block asked
    EXPECT_EQ(rig.host.LastFrame(), Frame({0x01, 0x03, 0x00, 0x3D, 0x00, 0x01}));
    rig.SetChecked("temp_High", false);
    ASSERT_TRUE(rig.host.Deliver(ReadReply(1, {2501})));
    EXPECT_EQ(rig.Text("CH2"), QStringLiteral("250.1"));
}

TEST_F(TemperaturePanelTest, ShortRepliesFillOnlyTheBoxesWhoseBytesArrived)
{
    rig.Click("Command12");
    // Three registers: CH1 to CH3 from data, CH4 would lie on the CRC, CH5 on are missing.
    ASSERT_TRUE(rig.host.Deliver(ReadReply(1, {253, 254, 255})));
    EXPECT_EQ(rig.Text("CH1"), QStringLiteral("25.3"));
    EXPECT_EQ(rig.Text("CH3"), QStringLiteral("25.5"));
    // Starts at CH5 because the two bytes for CH4 would be at index 9 and 10, right after the nine
    // bytes of header and data, and the CRC fills those.
    for (int n = 5; n <= 8; ++n)
        EXPECT_EQ(rig.Text(QStringLiteral("CH%1").arg(n)), " ") << "CH" << n;

    // A reply that ends before the value (four bytes, good CRC) leaves the blank.
    rig.Click("Command31");
    // Deliver returns true because a step is registered for the pending kind, not because a value
    // was decoded. The register would need index 3 and 4, and this reply ends at index 3.
    ASSERT_TRUE(rig.host.Deliver({0x01, 0x83}));
    EXPECT_EQ(rig.Text("CH5"), " ");
}

} // namespace
