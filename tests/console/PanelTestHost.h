#pragma once

#include "console/BValuePanel.h"
#include "console/ControlFactory.h"
#include "console/DeviceSettingsPanel.h"
#include "KindNumbers.h"
#include "console/OffsetPanel.h"
#include "console/PanelHost.h"
#include "console/ResistancePanel.h"
#include "console/TemperaturePanel.h"
#include "console/WindowFrames.h"
#include "device/Requests.h"
#include "protocol/FrameCodec.h"

#include <QAbstractButton>
#include <QCheckBox>
#include <QComboBox>
#include <QGroupBox>
#include <QLineEdit>
#include <QStringList>
#include <QWidget>

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <vector>

// A PanelHost that records what the panels ask of the window and hands
// replies to the registered decoding steps the way HandleReply does once a
// reply has been taken as the answer to the pending request.
class RecordingHost : public PanelHost {
public:
    struct Message {
        QString text;
        QString title;
        MessageIcon icon;
    };

    std::optional<int> station = 1; // nullopt: Slaveaddr holds no number
    std::vector<QString> sent;
    std::vector<Message> messages;
    std::map<int, DecodeStep> decoders;
    std::map<int, int> registrations;
    std::function<void(int kind)> onSetKind;

    void SetPendingKind(RequestKind kind) override
    {
        if (onSetKind)
            onSetKind(static_cast<int>(kind));
        m_kind = kind;
    }
    RequestKind PendingKind() const override { return m_kind; }

    std::optional<QString> StationDigits() override
    {
        if (!station)
            return std::nullopt;
        return QStringLiteral("%1").arg(*station & 0xFF, 2, 16, QLatin1Char('0')).toUpper();
    }

    // Kept as the hex text of the request without its CRC, spelt out here
    // from the request's fields rather than by the product's builder.
    void SendRequest(const RegisterRequest& request) override { sent.push_back(BodyText(request)); }

    void RegisterDecoder(RequestKind kind, DecodeStep step) override
    {
        ++registrations[static_cast<int>(kind)];
        decoders[static_cast<int>(kind)] = std::move(step);
    }

    float& DecodedValue() override { return m_decoded; }

    void ShowMessage(const QString& text, const QString& title, MessageIcon icon) override
    {
        messages.push_back({text, title, icon});
    }

    // Runs the step of the pending kind on the bytes as received (CRC already
    // appended); false when the kind has none.
    bool DeliverRaw(const ByteFrame& reply)
    {
        const auto step = decoders.find(static_cast<int>(m_kind));
        if (step == decoders.end())
            return false;
        step->second(reply);
        return true;
    }

    bool Deliver(ByteFrame payload) { return DeliverRaw(WithCrc(std::move(payload))); }

    // The last request as the line would carry it, CRC included.
    std::string LastFrame() const
    {
        if (sent.empty())
            return "<nothing sent>";
        const auto frame = BuildRequestFrame(sent.back().toStdString());
        return frame ? BytesToHexText(*frame) : "<bad text: " + sent.back().toStdString() + ">";
    }

    static ByteFrame WithCrc(ByteFrame bytes)
    {
        const auto length = static_cast<std::int16_t>(bytes.size());
        bytes.resize(bytes.size() + 2);
        AppendCrc16(bytes, length, bytes[bytes.size() - 2], bytes[bytes.size() - 1]);
        return bytes;
    }

private:
    static QString BodyText(const RegisterRequest& request)
    {
        std::vector<unsigned> bytes{request.station, request.function};
        const auto word = [&bytes](unsigned value) {
            bytes.push_back((value >> 8) & 0xFF);
            bytes.push_back(value & 0xFF);
        };
        word(request.address);
        if (request.function == 0x06) {
            word(request.values.empty() ? 0 : request.values.front());
        } else {
            word(request.count);
            if (request.function == 0x10) {
                bytes.push_back(static_cast<unsigned>(2 * request.values.size()));
                for (const std::uint16_t value : request.values)
                    word(value);
            }
        }
        QStringList text;
        for (const unsigned byte : bytes)
            text << QStringLiteral("%1").arg(byte, 2, 16, QLatin1Char('0')).toUpper();
        return text.join(u' ');
    }

    RequestKind m_kind = RequestKind::Write;
    float m_decoded = 0;
};

// Display hex text of a request with its CRC, for comparing with LastFrame.
inline std::string Frame(const ByteFrame& bytes)
{
    return BytesToHexText(RecordingHost::WithCrc(bytes));
}

// A 0x03 reply from station with the given registers, without CRC.
inline ByteFrame ReadReply(std::uint8_t station, const std::vector<std::uint16_t>& registers)
{
    ByteFrame reply{station, 0x03, static_cast<std::uint8_t>(2 * registers.size())};
    for (std::uint16_t word : registers) {
        reply.push_back(static_cast<std::uint8_t>(word >> 8));
        reply.push_back(static_cast<std::uint8_t>(word & 0xFF));
    }
    return reply;
}

// The window's panel frames on a plain root widget, with all five panels
// built into them over one recording host.
class PanelRig {
public:
    PanelRig()
    {
        for (const WindowFrame& row : kWindowFrames)
            MakeFrame(&root, row.name, QString::fromUtf8(row.caption), row.geometry);
        temperatures = std::make_unique<TemperaturePanel>(host, &Get<QGroupBox>("Frame3"));
        offsets = std::make_unique<OffsetPanel>(host, &Get<QGroupBox>("Frame2"));
        bValues = std::make_unique<BValuePanel>(host, &Get<QGroupBox>("Frame4"));
        device = std::make_unique<DeviceSettingsPanel>(host, &root);
        resistances = std::make_unique<ResistancePanel>(host, &Get<QGroupBox>("Frame8"));
    }

    template <typename T>
    T& Get(const QString& name)
    {
        auto* control = root.findChild<T*>(name);
        if (control == nullptr)
            throw std::runtime_error("no control of that kind named " + name.toStdString());
        return *control;
    }

    void Click(const QString& button) { Get<QAbstractButton>(button).click(); }
    QString Text(const QString& box) { return Get<QLineEdit>(box).text(); }
    void SetText(const QString& box, const QString& text) { Get<QLineEdit>(box).setText(text); }
    void SetChecked(const QString& box, bool checked) { Get<QCheckBox>(box).setChecked(checked); }

    // What a text box or a list shows; a list without selection shows "".
    QString Shown(const QString& control)
    {
        if (auto* list = root.findChild<QComboBox*>(control))
            return list->currentText();
        return Text(control);
    }

    // Names of a numbered box row: Names("CH", 1, 8) gives CH1 to CH8.
    static std::vector<QString> Names(const char* prefix, int first, int count)
    {
        std::vector<QString> names;
        for (int n = first; n < first + count; ++n)
            names.push_back(QString::fromUtf8(prefix) + QString::number(n));
        return names;
    }

    QWidget root;
    RecordingHost host;
    std::unique_ptr<TemperaturePanel> temperatures;
    std::unique_ptr<OffsetPanel> offsets;
    std::unique_ptr<BValuePanel> bValues;
    std::unique_ptr<DeviceSettingsPanel> device;
    std::unique_ptr<ResistancePanel> resistances;
};
