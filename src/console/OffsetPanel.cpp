/*
 * Describes the offset panel as constant tables and leaves the work to a ChannelBlock built from
 * them. The only behaviour defined here is ShowHundredths, handed over in kOffsets together with
 * the encoder for writes, so both directions of the conversion are chosen in that one setup.
 */
#include "console/OffsetPanel.h"

#include <QCoreApplication>
#include <QLineEdit>

namespace {

// Rows run from CH1 to CH8, each with its own RequestKind, 30 units below the one before (21, 51,
// ... 231).
constexpr ChannelBlockRow kChannels[] = {
    {"just1", 75, 21, "Command3", 8, 24, "Command2", QT_TRANSLATE_NOOP("Panel", "读取"), 144, 24, RequestKind::OffsetCh1},
    {"just2", 76, 51, "Command13", 9, 54, "Command14", QT_TRANSLATE_NOOP("Panel", "读取"), 145, 54,
     RequestKind::OffsetCh2},
    {"just3", 76, 81, "Command15", 9, 84, "Command16", QT_TRANSLATE_NOOP("Panel", "读取"), 145, 84,
     RequestKind::OffsetCh3},
    {"just4", 76, 111, "Command17", 9, 114, "Command18", QT_TRANSLATE_NOOP("Panel", "读取"), 145, 114,
     RequestKind::OffsetCh4},
    {"just5", 75, 141, "Command38", 8, 144, "Command39", QT_TRANSLATE_NOOP("Panel", "读取"), 144, 144,
     RequestKind::OffsetCh5},
    {"just6", 76, 171, "Command37", 9, 174, "Command36", QT_TRANSLATE_NOOP("Panel", "读取"), 145, 174,
     RequestKind::OffsetCh6},
    {"just7", 76, 201, "Command35", 9, 204, "Command34", QT_TRANSLATE_NOOP("Panel", "读取"), 145, 204,
     RequestKind::OffsetCh7},
    {"just8", 76, 231, "Command33", 9, 234, "Command32", QT_TRANSLATE_NOOP("Panel", "读取"), 145, 234,
     RequestKind::OffsetCh8},
};

// Offsets have no error value: -2048 is a valid -20.48.
void ShowHundredths(PanelHost& host, QLineEdit* box, const ByteFrame& reply, std::size_t pos)
{
    // The register goes through the host's shared DecodedValue, so it is used at once: 0xFF38
    // loads as -200 and stands for -2 degrees. A reply too short for it leaves the box alone.
    if (LoadSigned(host, reply, pos))
        box->setText(ScaledText(host.DecodedValue(), 100.0f));
}

// The last entry of values is nullptr because 0 is an ordinary offset, and also what the reset
// puts in the boxes; a refusal text there would declare it forbidden.
constexpr ChannelBlockSetup kOffsets{
    .block = Block::Offsets,
    .rows = kChannels,
    .boxWidth = 57,
    .writeWidth = 57,
    .readWidth = 57,
    .boxText = "0",
    .boxTooltip = QT_TRANSLATE_NOOP("Panel", "设置范围为(-10.00~+10.00)"),
    .reset = {"Command24", "Reset", 156, 0, 52, 22, kSmallPoints},
    .writeAll = {"Command19", QT_TRANSLATE_NOOP("Panel", "设置所有"), 9, 264, 90, 25, kPanelPoints},
    .readAll = {"Command22", QT_TRANSLATE_NOOP("Panel", "读取所有"), 108, 264, 93, 25, kPanelPoints},
    .resetText = "0",
    .readBlank = " ",
    .kindBeforeBlank = false,
    .readAllKind = RequestKind::Offsets,
    .values = {EncodeOffset, QT_TRANSLATE_NOOP("Panel", "CH%1 的偏移值不是范围内的数字"), nullptr},
    .show = ShowHundredths,
};

} // namespace

OffsetPanel::OffsetPanel(PanelHost& host, QGroupBox* Frame2)
    : m_block(host, Frame2, kOffsets)
{
}
