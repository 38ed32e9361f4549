#pragma once

#include "line/OpenFailure.h"

#include <cstdint>
#include <functional>
#include <string>

class QObject;

// The serial library seam: the routines the serial port object calls, with the
// arguments and results it relies on. Ports are numbered from 1 (COM1); baud
// is a line code (serial/LineCodes.h), mode the OR of parity, data-bit and
// stop-bit codes. Every routine returns 0 for success unless noted.
class SerialLibrary {
public:
    virtual ~SerialLibrary() = default;

    virtual std::int32_t sio_open(std::int32_t port) = 0;
    virtual std::int32_t sio_close(std::int32_t port) = 0;
    virtual std::int32_t sio_ioctl(std::int32_t port, std::int32_t baud, std::int32_t mode) = 0;
    // mode: LineCode::kFlowHardware asks for CTS/RTS flow control,
    // kFlowSoftware for XON/XOFF.
    virtual std::int32_t sio_flowctrl(std::int32_t port, std::int32_t mode) = 0;
    virtual std::int32_t sio_DTR(std::int32_t port, std::int32_t mode) = 0;
    virtual std::int32_t sio_RTS(std::int32_t port, std::int32_t mode) = 0;
    // Returns the number of bytes placed at the start of buf; 0: none. A
    // negative error means the open port's device has gone: it brings nothing
    // more until the port is closed.
    virtual std::int32_t sio_read(std::int32_t port, char* buf, std::int32_t length) = 0;
    // Returns the number of bytes written, or a negative error.
    virtual std::int32_t sio_write(std::int32_t port, const char* buf, std::int32_t length) = 0;
    // Returns the port's current rate in bit/s, or 0 or less on failure.
    virtual std::int32_t sio_getbaud(std::int32_t port) = 0;
    virtual std::int32_t sio_GetWriteTimeouts(std::int32_t port, std::int32_t& timeoutMs) = 0;
    virtual std::int32_t sio_SetWriteTimeouts(std::int32_t port, std::int32_t timeoutMs) = 0;

    // Bracket a scan that probes many port numbers in a row. A library that
    // numbers the system's serial ports may list them once for the whole scan;
    // outside a scan each open looks anew.
    virtual void BeginPortScan() {}
    virtual void EndPortScan() {}

    // Why the last sio_open of this number, or the set-up after it, failed;
    // None once it opened and set up. Kept past sio_close.
    virtual OpenFailure LastOpenFailure(std::int32_t /*port*/) const { return OpenFailure::Other; }
    // The device the number leads to, as the operator would name it (a path,
    // "COM3"); empty when it leads nowhere or the library cannot tell.
    virtual std::string DeviceName(std::int32_t /*port*/) const { return {}; }

    // Has `arrived` called, while `context` lives and the port stays open,
    // each time bytes come on the open port or its device goes, so that the
    // port is read when something is there: from the event loop, and from
    // inside this library's own reads and writes of the port. False for a
    // library that cannot tell: its ports must be polled.
    virtual bool NotifyArrivals(std::int32_t /*port*/, QObject* /*context*/, const std::function<void()>& /*arrived*/)
    {
        return false;
    }
};
