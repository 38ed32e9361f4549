/*
 * Reads resistances into eight boxes in either of two register widths, chosen by the H_RES check
 * box at the moment of the click. The constructor registers decoders for both widths up front; a
 * read then clears its boxes, sets the pending kind and sends the matching request. Since the kind
 * carries the width, a reply is decoded as it was requested even if the box is toggled while it is
 * under way.
 */
#include "console/ResistancePanel.h"

#include "console/ControlFactory.h"
#include "console/PanelKit.h"
#include "protocol/ReplyFields.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QGroupBox>
#include <QLineEdit>

namespace {

struct ChannelRow {
    const char* box;
    int boxX, boxY;
    const char* button;
    const char* caption;
    int buttonX, buttonY;
    RequestKind kind16; // one register of the 16-bit block
    RequestKind kind32; // two registers of the 32-bit block, upper word first
};

// The index is the channel number counted from 0 and also the index into m_boxes, so there must be
// no more rows than its eight entries.
constexpr ChannelRow kChannels[] = {
    {"RES0", 8, 21, "Command70", QT_TRANSLATE_NOOP("Panel", "读取CH1"), 89, 21, RequestKind::ResistanceCh1,
     RequestKind::Resistance32Ch1},
    {"RES1", 7, 51, "Command69", QT_TRANSLATE_NOOP("Panel", "读取CH2"), 89, 51, RequestKind::ResistanceCh2,
     RequestKind::Resistance32Ch2},
    {"RES2", 7, 81, "Command68", QT_TRANSLATE_NOOP("Panel", "读取CH3"), 89, 81, RequestKind::ResistanceCh3,
     RequestKind::Resistance32Ch3},
    {"RES3", 7, 111, "Command67", QT_TRANSLATE_NOOP("Panel", "读取CH4"), 89, 112, RequestKind::ResistanceCh4,
     RequestKind::Resistance32Ch4},
    {"RES4", 7, 141, "Command63", QT_TRANSLATE_NOOP("Panel", "读取CH5"), 88, 141, RequestKind::ResistanceCh5,
     RequestKind::Resistance32Ch5},
    {"RES5", 6, 171, "Command62", QT_TRANSLATE_NOOP("Panel", "读取CH6"), 88, 171, RequestKind::ResistanceCh6,
     RequestKind::Resistance32Ch6},
    {"RES6", 6, 201, "Command61", QT_TRANSLATE_NOOP("Panel", "读取CH7"), 88, 201, RequestKind::ResistanceCh7,
     RequestKind::Resistance32Ch7},
    {"RES7", 6, 231, "Command59", QT_TRANSLATE_NOOP("Panel", "读取CH8"), 88, 232, RequestKind::ResistanceCh8,
     RequestKind::Resistance32Ch8},
};

// A value that does not fit leaves its box as the read cleared it.
void ShowDoubleWord(QLineEdit* box, const ByteFrame& reply, std::size_t pos)
{
    // Two ways to end without a value, a reply lacking the four bytes and a double word that
    // DecodeResistance32 does not accept, and both skip the setText.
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
        // The button and decoder lambdas capture this, so the panel must stay at its address and
        // outlive their use; i is captured by value because the loop variable is gone by then.
        MakeAction(Frame8, {row.button, row.caption, row.buttonX, row.buttonY, 89, 25, kWindowPoints},
                   [this, i] { ReadChannel(i); });
        // A single-channel reply holds just the requested channel, so its value is at register 0
        // whatever the channel.
        m_host.RegisterDecoder(row.kind16,
                               [this, i](const ByteFrame& reply) { ShowUnsigned(m_boxes[i], reply, RegisterPos(0)); });
        m_host.RegisterDecoder(row.kind32,
                               [this, i](const ByteFrame& reply) { ShowDoubleWord(m_boxes[i], reply, RegisterPos(0)); });
    }

    MakeAction(Frame8, {"Command66", QT_TRANSLATE_NOOP("Panel", "读取所有"), 27, 264, 111, 25, kPanelPoints},
               [this] { ReadAll(); });
    m_host.RegisterDecoder(RequestKind::Resistances, [this](const ByteFrame& reply) {
        for (std::size_t i = 0; i < m_boxes.size(); ++i)
            ShowUnsigned(m_boxes[i], reply, RegisterPos(i));
    });
    m_host.RegisterDecoder(RequestKind::Resistances32, [this](const ByteFrame& reply) {
        // Each channel takes two registers: CH3 (i = 2) starts at register 4 of the reply, after
        // the four of CH1 and CH2.
        for (std::size_t i = 0; i < m_boxes.size(); ++i)
            ShowDoubleWord(m_boxes[i], reply, RegisterPos(2 * i));
    });

    // Created after the buttons, which is fine because HighRange runs only on a click, once the
    // constructor is done.
    m_H_RES = MakeEdgeCheckBox(Frame8, "H_RES", QCoreApplication::translate("Panel", "高阻值"), QRect(120, 0, 65, 19));
    m_H_RES->setToolTip(QCoreApplication::translate("Panel", "65K以上"));
}

bool ResistancePanel::HighRange() const
{
    return m_H_RES->checkState() == Qt::Checked;
}

void ResistancePanel::ReadChannel(std::size_t channel)
{
    const ChannelRow& row = kChannels[channel];
    // Emptied before sending, so that an old reading cannot pass for the new one; without an
    // answer the box stays blank.
    m_boxes[channel]->clear();
    // Read once, so that the kind and the block requested below cannot disagree; a mismatch would
    // decode the reply at the wrong width.
    const bool high = HighRange();
    m_host.SetPendingKind(high ? row.kind32 : row.kind16);
    SendToStation(m_host, ChannelRead(high ? Block::Resistances32 : Block::Resistances, channel));
}

void ResistancePanel::ReadAll()
{
    SetTexts(m_boxes, QString());
    const bool high = HighRange();
    // Set before the send, because the pending kind selects the decoder for the answer.
    m_host.SetPendingKind(high ? RequestKind::Resistances32 : RequestKind::Resistances);
    SendToStation(m_host, BlockRead(high ? Block::Resistances32 : Block::Resistances));
}
