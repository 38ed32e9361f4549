/*
 * Checks the device-wide settings: station address, baud rate, parity, stop bits, module
 * temperature and random number. A table of buttons drives the general test, which clicks at
 * several stations, compares the frame, then delivers a reply and looks at the control. The
 * pending kind set by the click picks the decoder for the reply; writes use kind 0, which has
 * none. The remaining tests take up the edge cases: list indexes without an entry, missing
 * selections, address limits, the temperature's error value and replies cut short.
 */
#include "PanelTestHost.h"

namespace {

// One button with its preparation, expected request and, for reads, expected reply handling. Rows
// for writes have a null target, and their last three members are not looked at.
struct DeviceRequest {
    const char* button;
    // Run before the click. It gives writes something to encode and puts a known content in the
    // control that a read may clear.
    std::function<void(PanelRig&)> prepare;
    int kind;
    ByteFrame afterStation; // the request's bytes after the station address
    const char* target;     // control that the click clears or the reply fills; nullptr for writes
    // Reads differ here: the address box turns to a single blank and the parity and stop bit lists
    // lose their selection, while the baud list, NtcTemp and random_ID keep what was prepared
    // until the reply comes.
    const char* shownAfterClick;
    std::uint16_t reply;
    const char* shownAfterReply;
};

// The returned lambda keeps the bare pointer, not a copy of the name, so the name must outlive the
// table. String literals do. The same goes for Type below.
auto Select(const char* list, int index)
{
    return [list, index](PanelRig& rig) { rig.Get<QComboBox>(list).setCurrentIndex(index); };
}

auto Type(const char* box, const char* text)
{
    return [box, text](PanelRig& rig) { rig.SetText(box, QString::fromUtf8(text)); };
}

// Shared by the general test and the one with short replies, so a new row is covered by both. List
// values are positions: 0x0005 in the baud reply selects entry 5, "9600".
const std::vector<DeviceRequest>& Requests()
{
    static const std::vector<DeviceRequest> rows = {
        {"Command20", Type("fhGPRSaddr", "9"), 9, {0x03, 0x00, 0x01, 0x00, 0x01}, "fhGPRSaddr", " ", 0x012C, "300"},
        {"Command21", Type("fhGPRSaddr", "200"), 0, {0x06, 0x00, 0x01, 0x00, 0xC8}, nullptr, nullptr, 0, nullptr},
        {"Command7", Select("bt", 2), 10, {0x03, 0x00, 0x03, 0x00, 0x01}, "bt", "1200", 0x0005, "9600"},
        {"Command6", Select("bt", 5), 0, {0x06, 0x00, 0x03, 0x00, 0x05}, nullptr, nullptr, 0, nullptr},
        {"Command57", Select("usart_PS", 1), 41, {0x03, 0x00, 0x09, 0x00, 0x01}, "usart_PS", "", 0x0002, "EVEN"},
        {"Command60", Select("usart_PS", 2), 0, {0x06, 0x00, 0x09, 0x00, 0x02}, nullptr, nullptr, 0, nullptr},
        {"Command65", Select("usart_stop", 0), 40, {0x03, 0x00, 0x08, 0x00, 0x01}, "usart_stop", "", 0x0001, "1.5"},
        {"Command64", Select("usart_stop", 2), 0, {0x06, 0x00, 0x08, 0x00, 0x02}, nullptr, nullptr, 0, nullptr},
        {"Command25", Type("NtcTemp", "1"), 8, {0x03, 0x00, 0x20, 0x00, 0x01}, "NtcTemp", "1", 0x00FD, "25.3"},
        {"Command58", Type("random_ID", "7"), 7, {0x03, 0x00, 0x21, 0x00, 0x01}, "random_ID", "7", 0x012C, "300"},
    };
    return rows;
}

class DeviceSettingsPanelTest : public ::testing::Test {
protected:
    // The reply to a register read, taken by the kind that is pending.
    void Reply(std::uint16_t value) { ASSERT_TRUE(rig.host.Deliver(ReadReply(1, {value}))); }

    PanelRig rig;
};

TEST_F(DeviceSettingsPanelTest, EveryButtonSendsItsRequestAndItsReplyFillsItsControl)
{
    for (const DeviceRequest& row : Requests()) {
        for (std::uint8_t station : {1, 31, 0}) {
            SCOPED_TRACE(testing::Message() << row.button << " station " << int(station));
            rig.host.station = station;
            rig.host.sent.clear();
            row.prepare(rig);

            rig.Click(row.button);

            EXPECT_EQ(rig.host.PendingKind(), row.kind);
            // The table leaves the station out so that one row serves each address: Command20 at
            // station 31 must give 1F 03 00 01 00 01 before the CRC.
            ByteFrame request{station};
            request.insert(request.end(), row.afterStation.begin(), row.afterStation.end());
            EXPECT_EQ(rig.host.sent.size(), 1u);
            EXPECT_EQ(rig.host.LastFrame(), Frame(request));
            if (row.target == nullptr) {
                EXPECT_FALSE(rig.host.decoders.count(0)) << "a write's reply is only logged";
                continue;
            }
            EXPECT_EQ(rig.Shown(row.target), QString::fromUtf8(row.shownAfterClick));
            ASSERT_TRUE(rig.host.Deliver(ReadReply(station, {row.reply})));
            EXPECT_EQ(rig.Shown(row.target), QString::fromUtf8(row.shownAfterReply));
        }
    }
    EXPECT_TRUE(rig.host.messages.empty());
}

// The low byte of the reply is the list index: 0xFF02 selects entry 2, "1200". Entry 8 is 43000
// and is turned into entry 5, "9600". The order of the cases matters, since 12 and 0x00FF lie past
// the last entry and must leave the "1200" of the case before them.
TEST_F(DeviceSettingsPanelTest, BaudReplyIndexesTheListAndNeverShows43000)
{
    auto& bt = rig.Get<QComboBox>("bt");
    const struct {
        std::uint16_t value;
        const char* shown;
    } cases[] = {{8, "9600"}, {0, "不支持"}, {1, "不支持"}, {11, "115200"}, {0xFF02, "1200"}, {12, "1200"}, {0x00FF, "1200"}};
    for (const auto& c : cases) {
        rig.Click("Command7");
        Reply(c.value);
        EXPECT_EQ(bt.currentText(), QString::fromUtf8(c.shown)) << c.value;
    }

    // The operator's choice of 43000 turns into 9600 as well, and 9600 is written.
    bt.setCurrentIndex(2);
    // Choosing entry 8 by hand takes the same turn to entry 5, so the write below carries 00 05
    // and not 00 08.
    bt.setCurrentIndex(8);
    EXPECT_EQ(bt.currentIndex(), 5);
    rig.Click("Command6");
    EXPECT_EQ(rig.host.sent.back(), QStringLiteral("01 06 00 03 00 05"));
}

// Both lists have entries 0 to 2, so a reply of 3 matches none. The read click has already cleared
// the selection and the reply must not bring one back, unlike the baud list, which keeps its old
// entry.
TEST_F(DeviceSettingsPanelTest, ParityAndStopBitRepliesThatNameNoEntryLeaveNoSelection)
{
    for (const char* button : {"Command57", "Command65"}) {
        // The comparison goes through std::string because two const char pointers would be
        // compared by address, not by content.
        const char* list = button == std::string("Command57") ? "usart_PS" : "usart_stop";
        rig.Get<QComboBox>(list).setCurrentIndex(2);
        rig.Click(button);
        Reply(3);
        EXPECT_EQ(rig.Get<QComboBox>(list).currentIndex(), -1) << list;
    }
}

// Relies on the lists of a fresh panel having no selection.
TEST_F(DeviceSettingsPanelTest, ListWritesWithoutSelectionAskTheOperatorToChooseFirst)
{
    for (const char* button : {"Command6", "Command60", "Command64"}) {
        // A kind other than the writes' 0 is put in first, so the check for 9 shows that a refused
        // write leaves a pending read's kind alone.
        rig.host.SetPendingKind(RequestKind::Station);
        rig.Click(button);
        EXPECT_EQ(rig.host.PendingKind(), 9) << button;
    }
    EXPECT_TRUE(rig.host.sent.empty());
    ASSERT_EQ(rig.host.messages.size(), 3u);
    for (const RecordingHost::Message& message : rig.host.messages) {
        EXPECT_EQ(message.text, QStringLiteral("请先选择\r\n"));
        EXPECT_TRUE(message.title.isEmpty());
        EXPECT_EQ(message.icon, MessageIcon::None);
    }
}

// The range is checked on the full number before it is cut to 16 bits: 65536 would become 0, and
// -65535 would become 1, which looks like a valid address. Blanks around the number and a plus
// sign are accepted. 99999999999 does not fit 32 bits and gets the message for texts that are not
// whole numbers.
TEST_F(DeviceSettingsPanelTest, StationAddressWritesOnlyAStationThatCanStillBeAsked)
{
    // A unit given 0, 248 or more, or a value cut to one of those, would
    // answer no request again.
    const QString notWhole = QStringLiteral("站地址的设置值不是范围内的整数");
    const QString outOfRange = QStringLiteral("设置的站地址必须是1到247之间的整数!");
    const struct {
        const char* text;
        const char* request;   // nullptr: nothing may be sent
        const QString* message; // when nothing is sent
    } cases[] = {
        {"1", "01 06 00 01 00 01", nullptr},   {" 5 ", "01 06 00 01 00 05", nullptr},
        {"247", "01 06 00 01 00 F7", nullptr}, {"+200", "01 06 00 01 00 C8", nullptr},
        {"0", nullptr, &outOfRange},           {"248", nullptr, &outOfRange},
        {"256", nullptr, &outOfRange},         {"300", nullptr, &outOfRange},
        {"65536", nullptr, &outOfRange},       {"70000", nullptr, &outOfRange},
        {"-1", nullptr, &outOfRange},          {"-65535", nullptr, &outOfRange},
        {"1.5", nullptr, &notWhole},           {"", nullptr, &notWhole},
        {"abc", nullptr, &notWhole},           {"99999999999", nullptr, &notWhole},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.text);
        rig.host.sent.clear();
        rig.host.messages.clear();
        rig.SetText("fhGPRSaddr", QString::fromUtf8(c.text));
        rig.Click("Command21");
        EXPECT_EQ(rig.host.PendingKind(), 0);
        if (c.request == nullptr) {
            EXPECT_TRUE(rig.host.sent.empty());
            ASSERT_EQ(rig.host.messages.size(), 1u);
            EXPECT_EQ(rig.host.messages[0].text, *c.message);
            EXPECT_EQ(rig.host.messages[0].icon, MessageIcon::Warning);
        } else {
            ASSERT_EQ(rig.host.sent.size(), 1u);
            EXPECT_EQ(rig.host.sent[0], QString::fromUtf8(c.request));
            EXPECT_TRUE(rig.host.messages.empty());
        }
    }
}

// The raw value is a signed count of tenths: 0xFFFB is -5 and shows -0.5, and 250 shows "25"
// without a decimal. 0xF800 is the error value instead of -204.8; its neighbour 0xF801 is an
// ordinary -204.7.
TEST_F(DeviceSettingsPanelTest, ModuleTemperatureIsTenthsWithTheErrorValue)
{
    const struct {
        std::uint16_t raw;
        const char* text;
    } cases[] = {{0xFFFB, "-0.5"}, {0x00FD, "25.3"}, {0x00FA, "25"}, {0xF800, "错误"}, {0xF801, "-204.7"}};
    for (const auto& c : cases) {
        rig.Click("Command25");
        Reply(c.raw);
        EXPECT_EQ(rig.Text("NtcTemp"), QString::fromUtf8(c.text)) << c.raw;
    }
}

TEST_F(DeviceSettingsPanelTest, RepliesThatEndBeforeTheValueChangeNothing)
{
    rig.Get<QComboBox>("bt").setCurrentIndex(3);
    for (const DeviceRequest& row : Requests()) {
        if (row.target == nullptr)
            continue;
        row.prepare(rig);
        rig.Click(row.button);
        // Taken after the click, because the click itself may already clear the control.
        const QString before = rig.Shown(row.target);
        // A register's value sits in bytes 3 and 4, after address, function and byte count. This
        // reply ends at byte 3, and its last two bytes are the CRC, which must not be taken for
        // data.
        ASSERT_TRUE(rig.host.Deliver({0x01, 0x03})); // four bytes with the CRC
        EXPECT_EQ(rig.Shown(row.target), before) << row.button;
    }
}

} // namespace
