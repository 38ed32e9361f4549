#include "console/TemperaturePanel.h"

#include "console/ControlFactory.h"
#include "console/PanelKit.h"
#include "protocol/ReplyFields.h"

#include <QCheckBox>
#include <QGroupBox>
#include <QGuiApplication>
#include <QLineEdit>
#include <QPalette>

namespace {

struct ChannelRow {
    const char* box;
    int boxX, boxY;
    const char* button;
    const char* caption;
    int buttonX, buttonY;
    int kind;
    const char* tenthsLiteral;     // 0.1 °C block, after the station digits
    const char* hundredthsLiteral; // 0.01 °C block
};

constexpr ChannelRow kChannels[] = {
    {"CH1", 8, 21, "Command8", "读取CH1", 97, 21, 2, " 03 00 28 00 01", " 03 00 3c 00 01"},
    {"CH2", 7, 51, "Command9", "读取CH2", 97, 51, 3, " 03 00 29 00 01", " 03 00 3D 00 01"},
    {"CH3", 7, 81, "Command10", "读取CH3", 97, 81, 4, " 03 00 2A 00 01", " 03 00 3E 00 01"},
    {"CH4", 7, 111, "Command11", "读取CH4", 97, 112, 5, " 03 00 2B 00 01", " 03 00 3F 00 01"},
    {"CH5", 7, 141, "Command31", "读取CH5", 96, 141, 11, " 03 00 2C 00 01", " 03 00 40 00 01"},
    {"CH6", 6, 171, "Command30", "读取CH6", 96, 171, 12, " 03 00 2D 00 01", " 03 00 41 00 01"},
    {"CH7", 6, 201, "Command29", "读取CH7", 96, 201, 13, " 03 00 2E 00 01", " 03 00 42 00 01"},
    {"CH8", 6, 231, "Command28", "读取CH8", 96, 232, 14, " 03 00 2F 00 01", " 03 00 43 00 01"},
};

constexpr int kReadAllKind = 6;
constexpr const char* kReadAllTenths = " 03 00 28 00 08";
constexpr const char* kReadAllHundredths = " 03 00 3c 00 08";

// A fine read-all marks in red every channel outside 24.95..25.05 °C, both
// bounds inside; the other reads leave the colour as it is.
constexpr float kCalibrationLow = 2495;
constexpr float kCalibrationHigh = 2505;

} // namespace

TemperaturePanel::TemperaturePanel(PanelHost& host, QGroupBox* Frame3)
    : m_host(host)
{
    for (std::size_t i = 0; i < std::size(kChannels); ++i) {
        const ChannelRow& row = kChannels[i];
        m_boxes[i] = MakeTextBox(Frame3, row.box, QString(), QRect(row.boxX, row.boxY, 81, 25), kWindowPoints);
        MakeAction(Frame3, {row.button, row.caption, row.buttonX, row.buttonY, 89, 25, kWindowPoints},
                   [this, i] { ReadChannel(i); });
        m_host.RegisterDecoder(row.kind, [this, i](const ByteFrame& reply) {
            ShowValue(m_boxes[i], reply, RegisterPos(0), false);
        });
    }

    MakeAction(Frame3, {"Command12", "读取所有", 27, 264, 111, 25, kPanelPoints}, [this] { ReadAll(); });
    m_host.RegisterDecoder(kReadAllKind, [this](const ByteFrame& reply) {
        for (std::size_t i = 0; i < m_boxes.size(); ++i)
            ShowValue(m_boxes[i], reply, RegisterPos(i), true);
    });

    m_temp_High = MakeEdgeCheckBox(Frame3, "temp_High", "0.01度", QRect(112, 0, 65, 19));
    m_temp_High->setVisible(false);
}

bool TemperaturePanel::FineBlock() const
{
    return m_temp_High->checkState() == Qt::Checked;
}

void TemperaturePanel::ReadChannel(std::size_t channel)
{
    const ChannelRow& row = kChannels[channel];
    m_host.SetPendingKind(row.kind);
    m_boxes[channel]->setText(QStringLiteral(" "));
    SendToStation(m_host, FineBlock() ? row.hundredthsLiteral : row.tenthsLiteral);
}

void TemperaturePanel::ReadAll()
{
    SetTexts(m_boxes, QStringLiteral(" "));
    m_host.SetPendingKind(kReadAllKind);
    SendToStation(m_host, FineBlock() ? kReadAllHundredths : kReadAllTenths);
}

void TemperaturePanel::ShowValue(QLineEdit* box, const ByteFrame& reply, std::size_t pos, bool markRange)
{
    if (!LoadSigned(m_host, reply, pos))
        return;
    const float raw = m_host.DecodedValue();
    // The block is taken from the check box as it is now, not at the click.
    const bool fine = FineBlock();
    box->setText(TemperatureText(raw, fine ? 100.0f : 10.0f));
    if (!markRange || !fine || raw == kChannelErrorValue)
        return;
    const bool outside = raw > kCalibrationHigh || raw < kCalibrationLow;
    SetTextColour(box, outside ? BgrColor(0x000000FF) : QGuiApplication::palette().color(QPalette::ButtonText));
}
