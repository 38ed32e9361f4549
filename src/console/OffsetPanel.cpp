#include "console/OffsetPanel.h"

#include <QLineEdit>

namespace {

constexpr ChannelBlockRow kChannels[] = {
    {"just1", 75, 21, "Command3", 8, 24, "Command2", "读取", 144, 24, 31, " 03 01 F4 00 01", " 06 01 F4 "},
    {"just2", 76, 51, "Command13", 9, 54, "Command14", "读取", 145, 54, 32, " 03 01 F5 00 01", " 06 01 F5 "},
    {"just3", 76, 81, "Command15", 9, 84, "Command16", "读取", 145, 84, 33, " 03 01 F6 00 01", " 06 01 F6 "},
    {"just4", 76, 111, "Command17", 9, 114, "Command18", "读取", 145, 114, 34, " 03 01 F7 00 01", " 06 01 F7 "},
    {"just5", 75, 141, "Command38", 8, 144, "Command39", "读取", 144, 144, 35, " 03 01 F8 00 01", " 06 01 F8 "},
    {"just6", 76, 171, "Command37", 9, 174, "Command36", "读取", 145, 174, 36, " 03 01 F9 00 01", " 06 01 F9 "},
    {"just7", 76, 201, "Command35", 9, 204, "Command34", "读取", 145, 204, 37, " 03 01 Fa 00 01", " 06 01 Fa "},
    {"just8", 76, 231, "Command33", 9, 234, "Command32", "读取", 145, 234, 38, " 03 01 Fb 00 01", " 06 01 Fb "},
};

// Offsets have no error value: -2048 is a valid -20.48.
void ShowHundredths(PanelHost& host, QLineEdit* box, const ByteFrame& reply, std::size_t pos)
{
    if (LoadSigned(host, reply, pos))
        box->setText(ScaledText(host.DecodedValue(), 100.0f));
}

constexpr ChannelBlockSetup kOffsets{
    .rows = kChannels,
    .boxWidth = 57,
    .writeWidth = 57,
    .readWidth = 57,
    .boxText = "0",
    .boxTooltip = "设置范围为(-10.00~+10.00)",
    .reset = {"Command24", "Reset", 156, 0, 52, 22, kSmallPoints},
    .writeAll = {"Command19", "设置所有", 9, 264, 90, 25, kPanelPoints},
    .readAll = {"Command22", "读取所有", 108, 264, 93, 25, kPanelPoints},
    .resetText = "0",
    .readBlank = " ",
    .kindBeforeBlank = false,
    .readAllKind = 39,
    .readAllLiteral = " 03 01 F4 00 08",
    .writeAllLiteral = " 10 01 F4 00 08 10 ",
    .encode = EncodeOffset,
    .badValue = "CH%1 的偏移值不是范围内的数字",
    .show = ShowHundredths,
};

} // namespace

OffsetPanel::OffsetPanel(PanelHost& host, QGroupBox* Frame2)
    : m_block(host, Frame2, kOffsets)
{
}
