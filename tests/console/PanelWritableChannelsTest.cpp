/*
 * Runs one set of checks on two panels, each described by a ChannelBlock with its control names,
 * registers, request kinds and conversions between box text and register word. GoogleTest hands a
 * block to each run of a WritableChannels test, which clicks the named buttons on a fresh PanelRig
 * and compares the recorded frame, the pending kind and the box texts with what the block
 * predicts. For a read, the click must come before Deliver, since it sets the kind that selects
 * the decoding step.
 */
#include "PanelTestHost.h"

// The offset and B-value panels share one shape: per channel a box, a write
// and a read button, plus write-all, read-all and reset. One walk covers both.

namespace {

// All that differs between the panels. Button arrays are indexed by channel - 1, and registers and
// read kinds rise by one per channel from their first value, so the tests compute them instead of
// listing them. readBlank is what a read leaves in a box until the reply arrives.
struct ChannelBlock {
    const char* name;
    const char* boxPrefix;
    const char* readButtons[8];
    const char* writeButtons[8];
    std::uint8_t registerHigh;
    std::uint8_t firstRegisterLow;
    int firstReadKind;
    const char* readAll;
    int readAllKind;
    const char* writeAll;
    const char* reset;
    const char* readBlank;
    const char* resetText;
    // Per channel n: a text the walk writes and the register it must become,
    // and a register the walk reads back and the text it must show.
    QString (*writeText)(int n);
    std::uint16_t (*writeWord)(int n);
    std::uint16_t (*readWord)(int n);
    QString (*readText)(int n);
};

// Offsets are signed hundredths. For CH3 the walk writes -3.5, which must become -350, sent as
// 0xFEA2, and reads back 305, which must show as 3.05. Single reads use kinds 31 to 38, just below
// the read-all's 39.
const ChannelBlock kOffsets{
    "Offsets", "just",
    {"Command2", "Command14", "Command16", "Command18", "Command39", "Command36", "Command34", "Command32"},
    {"Command3", "Command13", "Command15", "Command17", "Command38", "Command37", "Command35", "Command33"},
    0x01, 0xF4, 31, "Command22", 39, "Command19", "Command24", " ", "0",
    [](int n) { return QStringLiteral("-%1.5").arg(n); },
    [](int n) { return static_cast<std::uint16_t>(-(100 * n + 50)); },
    [](int n) { return static_cast<std::uint16_t>(100 * n + 5); },
    [](int n) { return QStringLiteral("%1.05").arg(n); },
};

// B values are whole numbers without a sign. The read words start at 0xFF01 so that a signed
// reading would show up: CH1 must show 65281, not -255. A pending read leaves these boxes empty,
// where the offset boxes get a space.
const ChannelBlock kBValues{
    "BValues", "Array_type_CH",
    {"Command27", "Command40", "Command42", "Command44", "Command46", "Command48", "Command50", "Command52"},
    {"Command26", "Command41", "Command43", "Command45", "Command47", "Command49", "Command51", "Command53"},
    0x02, 0x58, 20, "Command54", 28, "Command55", "Command56", "", "3950",
    [](int n) { return QString::number(3900 + n); },
    [](int n) { return static_cast<std::uint16_t>(3900 + n); },
    [](int n) { return static_cast<std::uint16_t>(0xFF00 + n); },
    [](int n) { return QString::number(0xFF00 + n); },
};

// GoogleTest finds this by argument-dependent lookup and prints the block's name in its messages;
// without it, it would dump the bytes of the struct.
void PrintTo(const ChannelBlock& block, std::ostream* out)
{
    *out << block.name;
}

const std::uint8_t kStations[] = {1, 31, 0};

class WritableChannels : public ::testing::TestWithParam<ChannelBlock> {
protected:
    QString Box(int n) const { return QString::fromUtf8(GetParam().boxPrefix) + QString::number(n); }

    void SetAllBoxes(const QString& text)
    {
        for (int n = 1; n <= 8; ++n)
            rig.SetText(Box(n), text);
    }

    // Compares all eight boxes, so a check on one channel also catches a write that strayed into
    // another. EXPECT does not stop at the first mismatch, and each one is reported with its box
    // name.
    void ExpectBoxes(const std::function<QString(int n)>& expected)
    {
        for (int n = 1; n <= 8; ++n)
            EXPECT_EQ(rig.Text(Box(n)), expected(n)) << Box(n).toStdString();
    }

    // High byte first, the order in which registers travel in the frame.
    static void Append(ByteFrame& frame, std::uint16_t word)
    {
        frame.push_back(static_cast<std::uint8_t>(word >> 8));
        frame.push_back(static_cast<std::uint8_t>(word & 0xFF));
    }

    PanelRig rig;
};

TEST_P(WritableChannels, EachChannelReadsAndWritesItsOwnRegister)
{
    const ChannelBlock& block = GetParam();
    for (int n = 1; n <= 8; ++n) {
        for (std::uint8_t station : kStations) {
            SCOPED_TRACE(testing::Message() << "CH" << n << " station " << int(station));
            // The low byte never carries into registerHigh: CH8 ends at 0xFB for the offsets and
            // at 0x5F for the B values.
            const auto reg = static_cast<std::uint8_t>(block.firstRegisterLow + n - 1);
            rig.host.station = station;

            SetAllBoxes("7");
            rig.Click(block.readButtons[n - 1]);
            EXPECT_EQ(rig.host.PendingKind(), block.firstReadKind + n - 1);
            EXPECT_EQ(rig.host.LastFrame(), Frame({station, 0x03, block.registerHigh, reg, 0x00, 0x01}));
            ExpectBoxes([&](int m) { return m == n ? QString::fromUtf8(block.readBlank) : QStringLiteral("7"); });
            ASSERT_TRUE(rig.host.Deliver(ReadReply(station, {block.readWord(n)})));
            ExpectBoxes([&](int m) { return m == n ? block.readText(n) : QStringLiteral("7"); });

            rig.SetText(Box(n), block.writeText(n));
            rig.Click(block.writeButtons[n - 1]);
            // The read just before left its own kind pending, so 0 here shows that the write click
            // replaced it.
            EXPECT_EQ(rig.host.PendingKind(), 0);
            ByteFrame write{station, 0x06, block.registerHigh, reg};
            Append(write, block.writeWord(n));
            EXPECT_EQ(rig.host.LastFrame(), Frame(write));
            ExpectBoxes([&](int m) { return m == n ? block.writeText(n) : QStringLiteral("7"); });
        }
    }
    EXPECT_TRUE(rig.host.messages.empty());
}

TEST_P(WritableChannels, ReadAllAsksTheStationInSlaveaddr)
{
    // On a bus of several units a read-all to station 0 would be answered by
    // all of them at once.
    const ChannelBlock& block = GetParam();
    // An ordinary address, address 0 and no number at all. The last case ends early, after
    // checking that the boxes are blanked and the kind is set although nothing is sent.
    for (std::optional<int> station : {std::optional<int>(5), std::optional<int>(0), std::optional<int>()}) {
        SCOPED_TRACE(station ? *station : -1);
        rig.host.station = station;
        rig.host.sent.clear();
        SetAllBoxes("7");
        rig.Click(block.readAll);
        EXPECT_EQ(rig.host.PendingKind(), block.readAllKind);
        ExpectBoxes([&](int) { return QString::fromUtf8(block.readBlank); });
        if (!station) {
            EXPECT_TRUE(rig.host.sent.empty());
            continue;
        }
        EXPECT_EQ(rig.host.sent.size(), 1u);
        EXPECT_EQ(rig.host.LastFrame(),
                  Frame({static_cast<std::uint8_t>(*station), 0x03, block.registerHigh, block.firstRegisterLow, 0x00, 0x08}));

        std::vector<std::uint16_t> words;
        for (int n = 1; n <= 8; ++n)
            words.push_back(block.readWord(n));
        // A unit asked as station 0 answers under its own address.
        const auto answering = static_cast<std::uint8_t>(*station == 0 ? 1 : *station);
        ASSERT_TRUE(rig.host.Deliver(ReadReply(answering, words)));
        ExpectBoxes(block.readText);
    }
}

TEST_P(WritableChannels, WriteAllSendsTheEightValuesInChannelOrder)
{
    const ChannelBlock& block = GetParam();
    for (std::uint8_t station : kStations) {
        SCOPED_TRACE(int(station));
        rig.host.station = station;
        // A read kind is set first; otherwise the 0 expected below could simply be left over from
        // the host's start or the previous pass.
        rig.host.SetPendingKind(static_cast<RequestKind>(block.readAllKind));
        for (int n = 1; n <= 8; ++n)
            rig.SetText(Box(n), block.writeText(n));
        rig.Click(block.writeAll);
        EXPECT_EQ(rig.host.PendingKind(), 0);
        // Function 0x10 with the first register, a count of 8 registers and a byte count of 0x10,
        // which is 16 for eight words of two bytes.
        ByteFrame frame{station, 0x10, block.registerHigh, block.firstRegisterLow, 0x00, 0x08, 0x10};
        for (int n = 1; n <= 8; ++n)
            Append(frame, block.writeWord(n));
        EXPECT_EQ(rig.host.LastFrame(), Frame(frame));
        ExpectBoxes(block.writeText);
    }
}

TEST_P(WritableChannels, OneBoxThatCannotBeEncodedStopsTheWholeWrite)
{
    const ChannelBlock& block = GetParam();
    // Empty and blank are what a read without a reply leaves in the boxes of the two panels; 99999
    // is a number, but too large for a 16-bit register.
    for (const char* bad : {"", " ", "abc", "1e2", "99999"}) {
        SCOPED_TRACE(bad);
        rig.host.sent.clear();
        rig.host.messages.clear();
        SetAllBoxes("1");
        rig.SetText(Box(5), QString::fromUtf8(bad));

        rig.Click(block.writeAll);
        // The single write of CH5 is refused in the same way, which makes two messages in all, one
        // per click.
        rig.Click(block.writeButtons[4]);

        EXPECT_TRUE(rig.host.sent.empty());
        EXPECT_EQ(rig.host.PendingKind(), 0);
        // The rejected text stays in its box and the other seven are left as they were.
        ExpectBoxes([&](int n) { return n == 5 ? QString::fromUtf8(bad) : QStringLiteral("1"); });
        ASSERT_EQ(rig.host.messages.size(), 2u);
        for (const RecordingHost::Message& message : rig.host.messages) {
            EXPECT_TRUE(message.text.startsWith(QStringLiteral("CH5 "))) << message.text.toStdString();
            EXPECT_TRUE(message.title.isEmpty());
            EXPECT_EQ(message.icon, MessageIcon::Warning);
        }
    }
}

TEST_P(WritableChannels, ResetFillsTheDefaultAndLeavesAPendingReadToComplete)
{
    const ChannelBlock& block = GetParam();
    rig.Click(block.readAll);
    const RequestKind pending = rig.host.PendingKind();
    rig.host.sent.clear();

    rig.Click(block.reset);
    EXPECT_TRUE(rig.host.sent.empty());
    // The kind has to survive the reset, because the reply below is decoded by whichever kind is
    // pending then. The reply overwrites the defaults in all eight boxes.
    EXPECT_EQ(rig.host.PendingKind(), pending);
    ExpectBoxes([&](int) { return QString::fromUtf8(block.resetText); });

    std::vector<std::uint16_t> words;
    for (int n = 1; n <= 8; ++n)
        words.push_back(block.readWord(n));
    ASSERT_TRUE(rig.host.Deliver(ReadReply(0, words)));
    ExpectBoxes(block.readText);
}

TEST_P(WritableChannels, ReadsWithoutStationDigitsSendNothing)
{
    const ChannelBlock& block = GetParam();
    rig.host.station = std::nullopt;
    for (int n = 1; n <= 8; ++n) {
        rig.Click(block.readButtons[n - 1]);
        EXPECT_EQ(rig.host.PendingKind(), block.firstReadKind + n - 1);
        // The read click has just blanked this box. A valid text is needed so that the missing
        // station is the one thing that stops the write, with no message about the box.
        rig.SetText(Box(n), "1");
        rig.Click(block.writeButtons[n - 1]);
    }
    rig.Click(block.writeAll);
    EXPECT_TRUE(rig.host.sent.empty());
    EXPECT_TRUE(rig.host.messages.empty()) << "the host tells the operator, not the panel";
}

// The name becomes the suffix of each test. GoogleTest accepts only letters, digits and
// underscores there, and no two blocks may share one.
INSTANTIATE_TEST_SUITE_P(Panels, WritableChannels, ::testing::Values(kOffsets, kBValues),
                         [](const ::testing::TestParamInfo<ChannelBlock>& info) { return std::string(info.param.name); });

} // namespace
