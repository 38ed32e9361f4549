/*
 * Describes the B value group box as data and leaves the reading, writing and resetting to
 * ChannelBlock. kChannels gives each channel its controls and request kind, and kBValues adds the
 * shared buttons, the encoder with its two refusal messages, and ShowWord as the way a reply is
 * displayed. BValuePanel only joins this description to the host and the frame.
 */
#include "console/BValuePanel.h"

#include <QCoreApplication>

namespace {

// One row per channel, in channel order. The control numbers follow no single pattern (CH1 has 26
// and 27, CH2 has 41 and 40), so they can't be computed from the channel. Captions are only marked
// for translation here, under the context "Panel".
constexpr ChannelBlockRow kChannels[] = {
    {"Array_type_CH1", 78, 24, "Command26", 9, 24, "Command27", QT_TRANSLATE_NOOP("Panel", "读取CH1"), 153, 24,
     RequestKind::BValueCh1},
    {"Array_type_CH2", 79, 54, "Command41", 9, 57, "Command40", QT_TRANSLATE_NOOP("Panel", "读取CH2"), 153, 57,
     RequestKind::BValueCh2},
    {"Array_type_CH3", 79, 84, "Command43", 9, 87, "Command42", QT_TRANSLATE_NOOP("Panel", "读取CH3"), 153, 87,
     RequestKind::BValueCh3},
    {"Array_type_CH4", 79, 114, "Command45", 9, 117, "Command44", QT_TRANSLATE_NOOP("Panel", "读取CH4"), 153, 117,
     RequestKind::BValueCh4},
    {"Array_type_CH5", 78, 144, "Command47", 9, 147, "Command46", QT_TRANSLATE_NOOP("Panel", "读取CH5"), 153, 147,
     RequestKind::BValueCh5},
    {"Array_type_CH6", 79, 174, "Command49", 9, 177, "Command48", QT_TRANSLATE_NOOP("Panel", "读取CH6"), 153, 177,
     RequestKind::BValueCh6},
    {"Array_type_CH7", 79, 204, "Command51", 9, 207, "Command50", QT_TRANSLATE_NOOP("Panel", "读取CH7"), 153, 207,
     RequestKind::BValueCh7},
    {"Array_type_CH8", 79, 234, "Command53", 9, 237, "Command52", QT_TRANSLATE_NOOP("Panel", "读取CH8"), 153, 237,
     RequestKind::BValueCh8},
};

// Read back unsigned: a written -1 shows as 65535.
void ShowWord(PanelHost&, QLineEdit* box, const ByteFrame& reply, std::size_t pos)
{
    ShowUnsigned(box, reply, pos);
}

constexpr ChannelBlockSetup kBValues{
    .block = Block::BValues,
    .rows = kChannels,
    .boxWidth = 57,
    .writeWidth = 49,
    .readWidth = 82,
    .boxText = "0",
    .boxTooltip = nullptr,
    .reset = {"Command56", "Reset", 189, 0, 52, 22, kSmallPoints},
    .writeAll = {"Command55", QT_TRANSLATE_NOOP("Panel", "设置所有"), 24, 270, 90, 25, kPanelPoints},
    .readAll = {"Command54", QT_TRANSLATE_NOOP("Panel", "读取所有"), 123, 270, 93, 25, kPanelPoints},
    .resetText = "3950",
    .readBlank = "",
    .kindBeforeBlank = true,
    .readAllKind = RequestKind::BValues,
    // A B value of 0 leaves the transmitter no curve: every channel then
    // reads the error value, so it is refused like a value out of range.
    .values = {EncodeBValue, QT_TRANSLATE_NOOP("Panel", "CH%1 的B值不是范围内的数字"),
               QT_TRANSLATE_NOOP("Panel", "CH%1 的B值不能为0(为0时所有通道都显示错误)")},
    .show = ShowWord,
};

} // namespace

// All that is particular to B values sits in kBValues, so a change of caption, limit or layout
// belongs there.
BValuePanel::BValuePanel(PanelHost& host, QGroupBox* Frame4)
    : m_block(host, Frame4, kBValues)
{
}
