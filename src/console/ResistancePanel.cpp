#include "console/ResistancePanel.h"

#include "console/ControlFactory.h"
#include "console/PanelKit.h"
#include "protocol/ReplyFields.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QLineEdit>

namespace {

struct ChannelRow {
    const char* box;
    int boxX, boxY;
    const char* button;
    const char* caption;
    int buttonX, buttonY;
    int kind16;
    const char* literal16; // one register, after the station digits
    int kind32;
    const char* literal32; // two registers, upper word first
};

constexpr ChannelRow kChannels[] = {
    {"RES0", 8, 21, "Command70", "读取CH1", 89, 21, 50, " 03 00 50 00 01", 60, " 03 03 20 00 02"},
    {"RES1", 7, 51, "Command69", "读取CH2", 89, 51, 51, " 03 00 51 00 01", 61, " 03 03 22 00 02"},
    {"RES2", 7, 81, "Command68", "读取CH3", 89, 81, 52, " 03 00 52 00 01", 62, " 03 03 24 00 02"},
    {"RES3", 7, 111, "Command67", "读取CH4", 89, 112, 53, " 03 00 53 00 01", 63, " 03 03 26 00 02"},
    {"RES4", 7, 141, "Command63", "读取CH5", 88, 141, 54, " 03 00 54 00 01", 64, " 03 03 28 00 02"},
    {"RES5", 6, 171, "Command62", "读取CH6", 88, 171, 55, " 03 00 55 00 01", 65, " 03 03 2A 00 02"},
    {"RES6", 6, 201, "Command61", "读取CH7", 88, 201, 56, " 03 00 56 00 01", 66, " 03 03 2C 00 02"},
    {"RES7", 6, 231, "Command59", "读取CH8", 88, 232, 57, " 03 00 57 00 01", 67, " 03 03 2E 00 02"},
};

constexpr int kReadAllKind16 = 58;
constexpr const char* kReadAllLiteral16 = " 03 00 50 00 08";
constexpr int kReadAllKind32 = 68;
constexpr const char* kReadAllLiteral32 = " 03 03 20 00 10";

// A value that does not fit leaves its box as the read cleared it.
void ShowDoubleWord(QLineEdit* box, const ByteFrame& reply, std::size_t pos)
{
    const auto word = ReplyDoubleWord(reply, pos);
    if (const auto value = word ? DecodeResistance32(*word) : std::nullopt)
        box->setText(QString::number(*value));
}

} // namespace

ResistancePanel::ResistancePanel(PanelHost& host, QGroupBox* Frame8)
    : m_host(host)
{
    for (std::size_t i = 0; i < std::size(kChannels); ++i) {
        const ChannelRow& row = kChannels[i];
        m_boxes[i] = MakeTextBox(Frame8, row.box, QString(), QRect(row.boxX, row.boxY, 73, 25), kWindowPoints);
        MakeAction(Frame8, {row.button, row.caption, row.buttonX, row.buttonY, 89, 25, kWindowPoints},
                   [this, i] { ReadChannel(i); });
        m_host.RegisterDecoder(row.kind16,
                               [this, i](const ByteFrame& reply) { ShowUnsigned(m_boxes[i], reply, RegisterPos(0)); });
        m_host.RegisterDecoder(row.kind32,
                               [this, i](const ByteFrame& reply) { ShowDoubleWord(m_boxes[i], reply, RegisterPos(0)); });
    }

    MakeAction(Frame8, {"Command66", "读取所有", 27, 264, 111, 25, kPanelPoints}, [this] { ReadAll(); });
    m_host.RegisterDecoder(kReadAllKind16, [this](const ByteFrame& reply) {
        for (std::size_t i = 0; i < m_boxes.size(); ++i)
            ShowUnsigned(m_boxes[i], reply, RegisterPos(i));
    });
    m_host.RegisterDecoder(kReadAllKind32, [this](const ByteFrame& reply) {
        for (std::size_t i = 0; i < m_boxes.size(); ++i)
            ShowDoubleWord(m_boxes[i], reply, RegisterPos(2 * i));
    });

    m_H_RES = MakeEdgeCheckBox(Frame8, "H_RES", "高阻值", QRect(120, 0, 65, 19));
    m_H_RES->setToolTip(QStringLiteral("65K以上"));
}

bool ResistancePanel::HighRange() const
{
    return m_H_RES->checkState() == Qt::Checked;
}

void ResistancePanel::ReadChannel(std::size_t channel)
{
    const ChannelRow& row = kChannels[channel];
    m_boxes[channel]->clear();
    const bool high = HighRange();
    m_host.SetPendingKind(high ? row.kind32 : row.kind16);
    SendToStation(m_host, high ? row.literal32 : row.literal16);
}

void ResistancePanel::ReadAll()
{
    SetTexts(m_boxes, QString());
    const bool high = HighRange();
    m_host.SetPendingKind(high ? kReadAllKind32 : kReadAllKind16);
    SendToStation(m_host, high ? kReadAllLiteral32 : kReadAllLiteral16);
}
