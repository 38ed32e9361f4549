#pragma once

#include "line/GatewayTransport.h"
#include "line/SerialTransport.h"
#include "serial/PortMap.h"
#include "serial/SerialLibrary.h"

#include <chrono>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>

// The serial library over the line's transports. Port numbers go through a
// PortMap: an entry that is a device opens a serial port, one that is a
// gateway's address (tcp://..., rtu+tcp://...) a connection to it, made in
// the background so that the window's event loop never waits on a network.
// Reads never block: they return what has arrived at the call, and an open
// port says when something has (NotifyArrivals). Writes to a serial port
// block for at most the port's write timeout. A device that goes away, or a
// gateway that fails to connect or drops, reads -1 until sio_close; a
// gateway's failed connect is kept as the port's open failure.
class QtSerialLibrary final : public SerialLibrary {
public:
    static constexpr std::int32_t kDefaultWriteTimeoutMs = 1000;
    static constexpr std::int64_t kReadBufferBytes = SerialTransport::kReadBufferBytes;

    QtSerialLibrary();
    explicit QtSerialLibrary(PortMap portMap,
                             std::chrono::milliseconds connectTimeout = GatewayTransport::kConnectTimeout);
    ~QtSerialLibrary() override;

    // Whether the port is open here: a serial port with its device still
    // there, or a gateway's connecting, connected or gone.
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
    // The transport's own signals, delivered directly: the port is read
    // inside Qt's own notice, before any other look at the device could
    // drain it and leave Qt a notice that reads nothing (which it reports as
    // a read error). They also come from inside the library's reads and
    // writes; the callee must not read again there.
    bool NotifyArrivals(std::int32_t port, QObject* context, const std::function<void()>& arrived) override;

private:
    struct OpenPort {
        std::unique_ptr<Transport> line;
        SerialTransport* serial = nullptr; // the same line when it is a serial port
        std::int32_t writeTimeoutMs = kDefaultWriteTimeoutMs;
        // A gateway's: the bus's rate is the gateway's own setting, but the
        // window times its waits by the rate it set.
        std::int32_t rate = 9600;
    };

    OpenPort* Held(std::int32_t port);
    const OpenPort* Held(std::int32_t port) const;
    // The serial port while it is open and its device present, else nullptr.
    SerialTransport* LiveSerial(std::int32_t port);
    std::int32_t SetModemLine(std::int32_t port, std::int32_t mode, bool (SerialTransport::*setter)(bool));

    PortMap m_portMap;
    std::chrono::milliseconds m_connectTimeout = GatewayTransport::kConnectTimeout;
    int m_scans = 0;
    std::map<std::int32_t, OpenPort> m_ports;
    std::map<std::int32_t, OpenFailure> m_failures;
    std::function<void()> m_busyRetryPause;
};
