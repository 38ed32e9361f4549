#include "console/PanelKit.h"

#include "console/ControlFactory.h"
#include "protocol/FrameCodec.h"
#include "protocol/ReplyFields.h"

#include <QCheckBox>
#include <QLineEdit>
#include <QPushButton>
#include <QStringList>

QPushButton* MakeAction(QWidget* parent, const PanelButton& button, std::function<void()> onClick)
{
    auto* control = MakeButton(parent, button.name, QString::fromUtf8(button.caption),
                               QRect(button.x, button.y, button.width, button.height), button.points);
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

void SendToStation(PanelHost& host, const QString& literal)
{
    if (const auto digits = host.StationDigits())
        host.SendRequest(*digits + literal);
}

bool LoadSigned(PanelHost& host, const ByteFrame& reply, std::size_t pos)
{
    const auto word = ReplyWord(reply, pos);
    if (!word)
        return false;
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

void WriteChannels(PanelHost& host, std::span<QLineEdit* const> boxes, int firstChannel, RegisterEncoder encode,
                   const char* message, const char* literal)
{
    host.SetPendingKind(0);
    QStringList parts;
    for (std::size_t i = 0; i < boxes.size(); ++i) {
        const auto bytes = encode(boxes[i]->text());
        if (!bytes) {
            const int channel = firstChannel + static_cast<int>(i);
            host.ShowMessage(QString::fromUtf8(message).arg(channel), QString(), MessageIcon::Warning);
            return;
        }
        parts << RegisterHexText(*bytes);
    }
    SendToStation(host, QString::fromUtf8(literal) + parts.join(QLatin1Char(' ')));
}
