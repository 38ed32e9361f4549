/*
 * Builds eight temperature fields with their read buttons and fills them from the replies. A click
 * sets the pending kind, blanks the fields concerned and sends the read; the reply comes back
 * later through the decoder registered with the host for that kind. Both ways end in ShowValue,
 * which scales the register and, for a fine read of all channels, colours the field. The hidden
 * check box is consulted twice, for the block at the click and for the scale at the reply.
 */
#include "console/TemperaturePanel.h"

#include "console/ControlFactory.h"
#include "console/PanelKit.h"
#include "protocol/ReplyFields.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QGroupBox>
#include <QGuiApplication>
#include <QLineEdit>
#include <QPalette>

namespace {

// The controls of one channel. A row's place in kChannels is the channel number: it also indexes
// m_boxes and is what ChannelRead is given.
struct ChannelRow {
    const char* box;
    int boxX, boxY;
    const char* button;
    const char* caption;
    int buttonX, buttonY;
    RequestKind kind; // the same in either block
};

constexpr ChannelRow kChannels[] = {
    {"CH1", 8, 21, "Command8", QT_TRANSLATE_NOOP("Panel", "读取CH1"), 97, 21, RequestKind::TemperatureCh1},
    {"CH2", 7, 51, "Command9", QT_TRANSLATE_NOOP("Panel", "读取CH2"), 97, 51, RequestKind::TemperatureCh2},
    {"CH3", 7, 81, "Command10", QT_TRANSLATE_NOOP("Panel", "读取CH3"), 97, 81, RequestKind::TemperatureCh3},
    {"CH4", 7, 111, "Command11", QT_TRANSLATE_NOOP("Panel", "读取CH4"), 97, 112, RequestKind::TemperatureCh4},
    {"CH5", 7, 141, "Command31", QT_TRANSLATE_NOOP("Panel", "读取CH5"), 96, 141, RequestKind::TemperatureCh5},
    {"CH6", 6, 171, "Command30", QT_TRANSLATE_NOOP("Panel", "读取CH6"), 96, 171, RequestKind::TemperatureCh6},
    {"CH7", 6, 201, "Command29", QT_TRANSLATE_NOOP("Panel", "读取CH7"), 96, 201, RequestKind::TemperatureCh7},
    {"CH8", 6, 231, "Command28", QT_TRANSLATE_NOOP("Panel", "读取CH8"), 96, 232, RequestKind::TemperatureCh8},
};

// A fine read-all marks in red every channel outside 24.95..25.05 °C, both
// bounds inside; the other reads leave the colour as it is.
constexpr float kCalibrationLow = 2495;
// Both limits are raw counts of the 0.01 °C block, compared before any scaling: 2505 / 100 is
// 25.05.
constexpr float kCalibrationHigh = 2505;

} // namespace

TemperaturePanel::TemperaturePanel(PanelHost& host, QGroupBox* Frame3)
    : m_host(host)
{
    for (std::size_t i = 0; i < std::size(kChannels); ++i) {
        const ChannelRow& row = kChannels[i];
        m_boxes[i] = MakeTextBox(Frame3, row.box, QString(), QRect(row.boxX, row.boxY, 81, 25), kWindowPoints);
        // This callback and the decoders hold the panel's address, so the panel must live as long
        // as they can be called.
        MakeAction(Frame3, {row.button, row.caption, row.buttonX, row.buttonY, 89, 25, kWindowPoints},
                   [this, i] { ReadChannel(i); });
        // A single read brings back one register, so its value is at position 0 whatever the
        // channel. The reply to a read of all has channel i at position i.
        m_host.RegisterDecoder(row.kind, [this, i](const ByteFrame& reply) {
            ShowValue(m_boxes[i], reply, RegisterPos(0), false);
        });
    }

    MakeAction(Frame3, {"Command12", QT_TRANSLATE_NOOP("Panel", "读取所有"), 27, 264, 111, 25, kPanelPoints},
               [this] { ReadAll(); });
    m_host.RegisterDecoder(RequestKind::Temperatures, [this](const ByteFrame& reply) {
        for (std::size_t i = 0; i < m_boxes.size(); ++i)
            ShowValue(m_boxes[i], reply, RegisterPos(i), true);
    });

    m_temp_High =
        MakeEdgeCheckBox(Frame3, "temp_High", QCoreApplication::translate("Panel", "0.01度"), QRect(112, 0, 65, 19));
    m_temp_High->setVisible(false);
}

bool TemperaturePanel::FineBlock() const
{
    return m_temp_High->checkState() == Qt::Checked;
}

Block TemperaturePanel::ReadBlock() const
{
    return FineBlock() ? Block::FineTemperatures : Block::Temperatures;
}

void TemperaturePanel::ReadChannel(std::size_t channel)
{
    const ChannelRow& row = kChannels[channel];
    // Set before sending, so that the reply is matched with this channel's decoder. The field is
    // blanked so that an old value cannot pass for a new one if no answer comes.
    m_host.SetPendingKind(row.kind);
    m_boxes[channel]->setText(QStringLiteral(" "));
    SendToStation(m_host, ChannelRead(ReadBlock(), channel));
}

void TemperaturePanel::ReadAll()
{
    SetTexts(m_boxes, QStringLiteral(" "));
    m_host.SetPendingKind(RequestKind::Temperatures);
    SendToStation(m_host, BlockRead(ReadBlock()));
}

void TemperaturePanel::ShowValue(QLineEdit* box, const ByteFrame& reply, std::size_t pos, bool markRange)
{
    // A value that cannot be loaded leaves the field blank, as the click left it. On success the
    // number waits in the host, so it is fetched before another load can replace it.
    if (!LoadSigned(m_host, reply, pos))
        return;
    const float raw = m_host.DecodedValue();
    // The block is taken from the check box as it is now, not at the click.
    const bool fine = FineBlock();
    // The second argument is the counts per degree: 25 °C is raw 2500 in the fine block and 250 in
    // the other.
    box->setText(TemperatureText(raw, fine ? 100.0f : 10.0f));
    if (!markRange || !fine || raw == kChannelErrorValue)
        return;
    // Raw 2505 still passes and 2506 is marked. A channel back within the limits gets the
    // palette's colour again, which clears an earlier red.
    const bool outside = raw > kCalibrationHigh || raw < kCalibrationLow;
    SetTextColour(box, outside ? BgrColor(0x000000FF) : QGuiApplication::palette().color(QPalette::ButtonText));
}
