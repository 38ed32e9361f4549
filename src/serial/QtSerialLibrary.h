#pragma once

#include "serial/GatewayPorts.h"
#include "serial/PortMap.h"
#include "serial/SerialLibrary.h"

#include <QtGlobal>

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <optional>

class QSerialPort;

// The serial library on Qt Serial Port. Port numbers go through a PortMap,
// and only a character device is opened. Reads never block: they return what
// the operating system holds at the call. Writes block for at most the port's
// write timeout. A device that goes away is closed at once; its reads then
// answer -1 until sio_close. A number whose map entry is a gateway's address
// (tcp://..., rtu+tcp://...) is a connection to it instead (GatewayPorts).
// Asks the driver of an open port to hand received bytes over at once
// (Linux's ASYNC_LOW_LATENCY, which also lowers a USB adapter's latency
// timer where its driver allows). False where the system or the device does
// not allow it, a pty for one: the port works as before, only not faster.
bool RequestLowLatency(QSerialPort& port);

// How many received bytes the driver of an open port holds and Qt has not
// read yet; nullopt where the system cannot say, or the device is gone.
std::optional<int> DriverInputCount(QSerialPort& port);

class QtSerialLibrary final : public SerialLibrary {
public:
    static constexpr std::int32_t kDefaultWriteTimeoutMs = 1000;
    // What Qt may hold of a port's input between two reads: a few times the
    // console's receive buffer. A faster sender is held back by the driver
    // instead of filling memory.
    static constexpr qint64 kReadBufferBytes = qint64{4} * 0x5000;

    QtSerialLibrary();
    explicit QtSerialLibrary(PortMap portMap,
                             std::chrono::milliseconds connectTimeout = GatewayPorts::kConnectTimeout);
    ~QtSerialLibrary() override;

    // Whether the port is open and its device still there.
    bool IsOpen(std::int32_t port) const;

    std::int32_t sio_open(std::int32_t port) override;
    std::int32_t sio_close(std::int32_t port) override;
    std::int32_t sio_ioctl(std::int32_t port, std::int32_t baud, std::int32_t mode) override;
    std::int32_t sio_flowctrl(std::int32_t port, std::int32_t mode) override;
    std::int32_t sio_DTR(std::int32_t port, std::int32_t mode) override;
    std::int32_t sio_RTS(std::int32_t port, std::int32_t mode) override;
    std::int32_t sio_read(std::int32_t port, char* buf, std::int32_t length) override;
    std::int32_t sio_write(std::int32_t port, const char* buf, std::int32_t length) override;
    std::int32_t sio_getbaud(std::int32_t port) override;
    std::int32_t sio_GetWriteTimeouts(std::int32_t port, std::int32_t& timeoutMs) override;
    std::int32_t sio_SetWriteTimeouts(std::int32_t port, std::int32_t timeoutMs) override;
    // The probes of a scan number the ports from one system listing; a
    // gateway's number is found by its address alone, unconnected.
    void BeginPortScan() override;
    void EndPortScan() override;
    OpenFailure LastOpenFailure(std::int32_t port) const override;
    // What happens between two tries of a device that was refused as busy
    // (by default a pause of 25 ms); tests hand the device over instead.
    void SetBusyRetryPause(std::function<void()> pause);
    // The device path the number leads to.
    std::string DeviceName(std::int32_t port) const override;

private:
    struct OpenPort {
        std::unique_ptr<QSerialPort> device;
        std::int32_t writeTimeoutMs = kDefaultWriteTimeoutMs;
        bool lacksModemLines = false;
    };

    // The port while it is open and its device present, else nullptr.
    OpenPort* Live(std::int32_t port);
    const OpenPort* Live(std::int32_t port) const;
    // DTR and RTS: a pseudo-terminal has no modem lines, which is no fault.
    std::int32_t SetModemLine(std::int32_t port, std::int32_t mode, bool (QSerialPort::*setter)(bool));
    // Opens the device, or says why it cannot be opened.
    OpenFailure OpenDevice(const QString& path, std::unique_ptr<QSerialPort>& device) const;

    PortMap m_portMap;
    GatewayPorts m_gateways;
    int m_scans = 0;
    std::map<std::int32_t, OpenPort> m_ports;
    std::map<std::int32_t, OpenFailure> m_failures;
    std::function<void()> m_busyRetryPause;
};
