#pragma once

#include "console/RequestKind.h"
#include "device/Requests.h"
#include "protocol/ByteFrame.h"

#include <QString>

#include <cstdint>
#include <functional>
#include <optional>

enum class MessageIcon { None, Information, Warning };

// What a parameter panel needs of the main window: the request and reply
// cycle, the station digits and the operator's message boxes. Panels own
// nothing but their controls and talk to the line only through this.
class PanelHost {
public:
    using DecodeStep = std::function<void(const ByteFrame& reply)>;

    virtual ~PanelHost() = default;

    virtual void SetPendingKind(RequestKind kind) = 0;
    virtual RequestKind PendingKind() const = 0;

    // Slaveaddr as two upper-case hex digits ("1F" for 31). When the box does
    // not hold a number, or one outside 0 to 247 once rounded, the operator
    // is told so and nullopt comes back: the caller then sends nothing.
    virtual std::optional<QString> StationDigits() = 0;
    // The same station as a number, after the same checks and messages.
    std::optional<std::uint8_t> StationNumber()
    {
        const std::optional<QString> digits = StationDigits();
        if (!digits)
            return std::nullopt;
        return static_cast<std::uint8_t>(digits->toUInt(nullptr, 16));
    }

    // Sends the request, addressed and built by the src/device builders, as
    // its frame with the CRC (or tells the operator that the port is closed).
    virtual void SendRequest(const RegisterRequest& request) = 0;

    // Installs the decoding step of one RequestKind. The step gets a reply
    // that answers the request sent under that kind (station, function, byte
    // count and length checked, a local echo taken off, never an exception)
    // and must still read only bytes that it holds.
    virtual void RegisterDecoder(RequestKind kind, DecodeStep step) = 0;

    // Working value of the two-byte decodes, written through byte_to_Integer.
    virtual float& DecodedValue() = 0;

    // A modal message box; title empty means the application's title.
    virtual void ShowMessage(const QString& text, const QString& title, MessageIcon icon) = 0;
};
