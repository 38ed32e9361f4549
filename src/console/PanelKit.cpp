/*
 * Free functions that panels call to build controls, send requests and move register words between
 * replies and text boxes. They keep no state: the pending kind, the station and the decoded value
 * live in the PanelHost passed in. A write runs from WriteChannels, which encodes and checks the
 * boxes, through SendToStation, which fills in the address, to the host.
 */
#include "console/PanelKit.h"

#include "console/ControlFactory.h"
#include "protocol/FrameCodec.h"
#include "protocol/ReplyFields.h"

#include <QCheckBox>
#include <QCoreApplication>
#include <QLineEdit>
#include <QPushButton>

#include <vector>

QString PanelText(const char* source)
{
    return QCoreApplication::translate(kPanelContext, source);
}

QPushButton* MakeAction(QWidget* parent, const PanelButton& button, std::function<void()> onClick)
{
    auto* control = MakeButton(parent, button.name, PanelText(button.caption),
                               QRect(button.x, button.y, button.width, button.height), button.points);
    // The button is also the context object, so the connection ends with it; whatever onClick
    // captures must live as long as the button.
    QObject::connect(control, &QPushButton::clicked, control, std::move(onClick));
    return control;
}

QCheckBox* MakeEdgeCheckBox(QWidget* parent, const char* name, const QString& caption, QRect geometry)
{
    auto* box = MakeCheckBox(parent, name, caption, geometry, kSmallPoints);
    QFont font = box->font();
    font.setBold(true);
    box->setFont(font);
    SetTextColour(box, BgrColor(0x000000FF));
    return box;
}

void SendToStation(PanelHost& host, RegisterRequest request)
{
    const auto station = host.StationNumber();
    if (!station)
        return;
    // The request is a copy taken by value, so the caller's own keeps its station unchanged.
    request.station = *station;
    host.SendRequest(request);
}

bool LoadSigned(PanelHost& host, const ByteFrame& reply, std::size_t pos)
{
    const auto word = ReplyWord(reply, pos);
    if (!word)
        return false;
    // High byte first: 0xFF38 is passed as 0xFF and 0x38.
    byte_to_Integer(host.DecodedValue(), static_cast<std::uint8_t>(*word >> 8),
                    static_cast<std::uint8_t>(*word & 0xFF));
    return true;
}

void ShowUnsigned(QLineEdit* box, const ByteFrame& reply, std::size_t pos)
{
    if (const auto word = ReplyWord(reply, pos))
        box->setText(QString::number(*word));
}

void SetTexts(std::span<QLineEdit* const> boxes, const QString& text)
{
    for (QLineEdit* box : boxes)
        box->setText(text);
}

void WriteChannels(PanelHost& host, Block block, std::span<QLineEdit* const> boxes, std::size_t firstChannel,
                   const ChannelValueRule& rule)
{
    host.SetPendingKind(RequestKind::Write);
    std::vector<std::uint16_t> words;
    for (std::size_t i = 0; i < boxes.size(); ++i) {
        const auto bytes = rule.encode(boxes[i]->text());
        const std::uint16_t word = bytes ? bytes->Word() : 0;
        // A failed encoding is tested first, since its word is only a placeholder 0 and would
        // otherwise be reported as a forbidden zero. A null zeroValue lets a real 0 through.
        const char* refusal = !bytes ? rule.badValue : word == 0 ? rule.zeroValue : nullptr;
        if (refusal != nullptr) {
            // With firstChannel 2 and a single box, i is 0 and the message names CH3.
            const auto channel = static_cast<int>(firstChannel + i) + 1;
            host.ShowMessage(PanelText(refusal).arg(channel), QString(), MessageIcon::Warning);
            return;
        }
        words.push_back(word);
    }
    // BlockWrite takes no starting channel, so a span of several boxes must begin at channel 0;
    // firstChannel then only numbers the messages.
    SendToStation(host, words.size() == 1 ? ChannelWrite(block, firstChannel, words.front()) : BlockWrite(block, words));
}
