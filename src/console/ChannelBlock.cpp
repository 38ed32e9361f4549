/*
 * Builds eight channel rows of box, write button and read button from a table and ties them to one
 * register block. A read click names the pending kind, blanks the boxes and sends the request; the
 * reply comes back later through the decoder registered for that kind, which fills the same boxes.
 * The setup and its rows are kept by reference, so both must outlive this object.
 */
#include "console/ChannelBlock.h"

#include "console/ControlFactory.h"
#include "protocol/ReplyFields.h"

#include <QCoreApplication>
#include <QGroupBox>
#include <QLineEdit>
#include <QPushButton>

#include <utility>

ChannelBlock::ChannelBlock(PanelHost& host, QGroupBox* frame, const ChannelBlockSetup& setup)
    : m_host(host)
    , m_setup(setup)
{
    for (std::size_t i = 0; i < m_boxes.size(); ++i) {
        const ChannelBlockRow& row = setup.rows[i];
        m_boxes[i] = MakeTextBox(frame, row.box, setup.boxText, QRect(row.boxX, row.boxY, setup.boxWidth, 25),
                                 kWindowPoints);
        if (setup.boxTooltip != nullptr)
            m_boxes[i]->setToolTip(PanelText(setup.boxTooltip));
        MakeAction(frame,
                   {row.writeButton, QT_TRANSLATE_NOOP("Panel", "设置"), row.writeX, row.writeY, setup.writeWidth, 25,
                    kWindowPoints},
                   [this, i] { WriteChannels(m_host, m_setup.block, Channel(i), i, m_setup.values); });
        MakeAction(frame, {row.readButton, row.readCaption, row.readX, row.readY, setup.readWidth, 25, kWindowPoints},
                   [this, i, &row] { Read(Channel(i), row.kind, ChannelRead(m_setup.block, i)); });
        // A single-channel reply is shown from register position 0 whatever the channel, since
        // each row has a kind of its own. The read-all decoder below takes channel i from position
        // i instead.
        m_host.RegisterDecoder(row.kind, [this, i](const ByteFrame& reply) {
            m_setup.show(m_host, m_boxes[i], reply, RegisterPos(0));
        });
    }

    MakeAction(frame, setup.reset, [this] { SetTexts(m_boxes, QString::fromUtf8(m_setup.resetText)); });
    MakeAction(frame, setup.writeAll, [this] { WriteChannels(m_host, m_setup.block, m_boxes, 0, m_setup.values); });
    MakeAction(frame, setup.readAll, [this] { Read(m_boxes, m_setup.readAllKind, BlockRead(m_setup.block)); });
    m_host.RegisterDecoder(setup.readAllKind, [this](const ByteFrame& reply) {
        for (std::size_t i = 0; i < m_boxes.size(); ++i)
            m_setup.show(m_host, m_boxes[i], reply, RegisterPos(i));
    });
}

void ChannelBlock::Read(std::span<QLineEdit* const> boxes, RequestKind kind, RegisterRequest request)
{
    // Whichever order the panel asks for, both steps are done before the request goes out.
    if (m_setup.kindBeforeBlank)
        m_host.SetPendingKind(kind);
    SetTexts(boxes, QString::fromUtf8(m_setup.readBlank));
    if (!m_setup.kindBeforeBlank)
        m_host.SetPendingKind(kind);
    SendToStation(m_host, std::move(request));
}
