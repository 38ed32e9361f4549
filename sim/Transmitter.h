#pragma once

#include "LineMode.h"
#include "protocol/ByteFrame.h"

#include <array>
#include <chrono>
#include <cstdint>
#include <optional>

inline constexpr int kChannels = 8;
inline constexpr std::uint16_t kDefaultBValue = 3950;

struct ChannelSensor {
    double ohms = 10000.0; // 25.00 °C on a 10 kOhm NTC
    bool open = false;     // broken wire: the channel reads the error value

    bool operator==(const ChannelSensor&) const = default;
};

// What a transmitter keeps when written, and so what --state carries from
// one run to the next: its line settings and its calibration.
struct TransmitterSettings {
    std::uint16_t station = 1;
    std::uint16_t baudCode = 5;   // 9600
    std::uint16_t stopCode = 0;   // 0 = 1, 1 = 1.5, 2 = 2 stop bits
    std::uint16_t parityCode = 0; // 0 = none, 1 = odd, 2 = even
    std::array<std::int16_t, kChannels> offsets {}; // 0.01 °C
    std::array<std::uint16_t, kChannels> bValues {kDefaultBValue, kDefaultBValue, kDefaultBValue, kDefaultBValue,
        kDefaultBValue, kDefaultBValue, kDefaultBValue, kDefaultBValue};

    bool operator==(const TransmitterSettings&) const = default;
};

// The state a simulated transmitter starts with.
struct TransmitterSetup {
    TransmitterSettings settings;
    std::uint16_t hardwareId = 4711;
    std::int16_t moduleTenths = 253; // 25.3 °C
    std::array<ChannelSensor, kChannels> sensors {};
    bool drift = false;        // resistances wander slowly with time (kDriftPeriod)
    bool ignoreWrites = false; // writes are answered but nothing is stored

    bool operator==(const TransmitterSetup&) const = default;
};

// A drifting channel's resistance follows a sine of time since start around
// its set value, of this period and about 0.3 °C either way near 25 °C,
// each channel an eighth of a period on from the one before.
inline constexpr std::chrono::seconds kDriftPeriod {60};

// The register model of a TK47M-V: answers one Modbus RTU request at a time
// and keeps what is written. Knows nothing of the line; the caller hands it
// whole requests and decides whether the line settings let it hear them.
class Transmitter {
public:
    explicit Transmitter(const TransmitterSetup& setup);

    // The reply to one request frame (CRC included). nullopt when the device
    // would stay silent: a frame for another station, or one whose CRC fails.
    // Requests to station 0 are answered too, as the console's "read all"
    // buttons and its detection probe expect. Replies carry the device's own
    // address. A written station address or baud-rate code is answered under
    // the old settings and holds from the next request on, as the device
    // switches only once its reply has gone out. sinceStart is the time of
    // the request, counted from the simulator's start; only drift uses it.
    std::optional<ByteFrame> Answer(const ByteFrame& request, std::chrono::milliseconds sinceStart);

    // The line mode the device listens on, from its baud, parity and stop-bit
    // codes; nullopt when the codes name a mode no PC port can be set to.
    std::optional<LineMode> ListeningMode() const;

    std::uint16_t Station() const { return m_settings.station; }
    const TransmitterSettings& Settings() const { return m_settings; }

    // Error value of the temperature registers: open sensor or no temperature.
    static constexpr std::int16_t kErrorValue = -2048;

private:
    enum class Exception : std::uint8_t { IllegalFunction = 1, IllegalDataAddress = 2, IllegalDataValue = 3 };

    std::optional<std::uint16_t> ReadRegister(std::uint16_t address) const;
    std::optional<Exception> CheckWrite(std::uint16_t address, std::uint16_t value) const;
    void StoreRegister(std::uint16_t address, std::uint16_t value);
    double Ohms(int channel) const;
    std::int16_t Temperature(int channel, double unitsPerDegree) const;

    ByteFrame ReadHolding(const ByteFrame& request, std::uint8_t replyStation) const;
    ByteFrame WriteSingle(const ByteFrame& request, std::uint8_t replyStation);
    ByteFrame WriteMultiple(const ByteFrame& request, std::uint8_t replyStation);
    static ByteFrame ExceptionReply(std::uint8_t station, std::uint8_t function, Exception code);

    TransmitterSettings m_settings;
    std::uint16_t m_hardwareId;
    std::int16_t m_moduleTenths;
    std::array<ChannelSensor, kChannels> m_sensors;
    bool m_drift;
    bool m_ignoreWrites;
    std::chrono::milliseconds m_now {0}; // time of the request being answered
};

// Appends the Modbus CRC-16, low byte first.
void AppendCrc(ByteFrame& frame);
