#pragma once

#include "line/Transport.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>

// The transport on a serial port (Qt Serial Port). Only a character device
// is opened, so a FIFO or a directory never blocks or half-opens; a device
// refused as busy is tried again briefly, for one another program has only
// just let go of. A device that fails under an open port (unplugged, hung
// up) is closed at once and reported Lost, once.
class SerialTransport final : public Transport {
    Q_OBJECT

public:
    // What Qt may hold of a port's input between two takes: a few times the
    // console's receive buffer. A faster sender is held back by the driver
    // instead of filling memory.
    static constexpr std::int64_t kReadBufferBytes = std::int64_t {4} * 0x5000;

    // A character's framing as the console's line codes give it, beyond
    // what a unit's line needs: 5 to 8 data bits, mark and space parity.
    struct CharacterFormat {
        enum class Parity : std::uint8_t { None, Odd, Even, Mark, Space };
        int dataBits = 8;
        Parity parity = Parity::None;
        bool twoStopBits = false;
    };
    enum class Flow : std::uint8_t { None, Hardware, Software };

    SerialTransport();
    ~SerialTransport() override;
    SerialTransport(const SerialTransport&) = delete;
    SerialTransport& operator=(const SerialTransport&) = delete;

    OpenFailure Open(const QString& path) override;
    bool Configure(const LineSettings& settings) override;
    void PrepareForExchanges() override;
    std::int64_t Write(const ByteFrame& frame, std::chrono::milliseconds bound) override;
    ByteFrame Take(std::size_t most) override;
    Waited WaitForBytes(TimePoint deadline) override;
    void Discard() override;
    void Close() override;
    bool IsOpen() const override;

    // The console's own settings of an open port; false when refused.
    bool SetFormat(std::int32_t baud, const CharacterFormat& format);
    bool SetFlow(Flow flow);
    // A pseudo-terminal has no modem lines, which is no fault: true there.
    bool SetDataTerminalReady(bool on);
    bool SetRequestToSend(bool on);
    // The port's rate in bit/s; 0 when it is not open.
    std::int32_t Rate() const;
    // Whether the driver agreed to hand received bytes over at once (Linux's
    // ASYNC_LOW_LATENCY, which also lowers a USB adapter's latency timer);
    // a pty refuses, and the port works as before, only not faster.
    bool LowLatency() const { return m_lowLatency; }
    // True for a device without modem lines (a pseudo-terminal), on which
    // DTR and RTS cannot be set and need not be.
    static bool LacksModemLines(const QString& devicePath);
    // What happens between two tries of a device refused as busy (by default
    // a pause of 25 ms); tests hand the device over instead.
    void SetBusyRetryPause(std::function<void()> pause);

private:
    struct Device;

    OpenFailure OpenDevice(const QString& path);
    bool ConfigureFailed(const QString& text);
    void GoneUnder(const QString& text);

    std::unique_ptr<Device> m_device;
    std::function<void()> m_busyRetryPause;
    bool m_lacksModemLines = false;
    bool m_lowLatency = false;
    bool m_lost = false;
    bool m_pulled = false; // the last wait read the device; the next take need not
};
