#pragma once

#include "protocol/ByteFrame.h"
#include "serial/SerialLibrary.h"

#include <QObject>
#include <QPointer>

#include <cstdint>
#include <functional>
#include <iosfwd>
#include <map>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

// The routines of the serial library, named by value so that a test choosing
// one to fail cannot misspell it.
enum class SerialRoutine {
    Open,
    Close,
    Ioctl,
    FlowCtrl,
    Dtr,
    Rts,
    Read,
    Write,
    GetBaud,
    GetWriteTimeouts,
    SetWriteTimeouts,
};

// The routine's name in SerialLibrary ("sio_ioctl"), for failure messages.
std::string_view RoutineName(SerialRoutine routine);
std::ostream& operator<<(std::ostream& out, SerialRoutine routine);

// A scriptable serial library for tests, fuzzers and benchmarks: records
// every call but the reads with its arguments, answers each routine as told,
// and hands out received bytes that the caller feeds in.
class FakeSerialLibrary final : public SerialLibrary {
public:
    struct Call {
        SerialRoutine routine = SerialRoutine::Open;
        std::vector<std::int32_t> args;  // port first, then the routine's numbers
        bool operator==(const Call&) const = default;
        // As "sio_ioctl(4, 12, 3)", so that a failed comparison reads as a log.
        friend std::ostream& operator<<(std::ostream& out, const Call& call);
    };

    // Ports that sio_open accepts; all others answer -1. Default: none.
    void SetOpenablePorts(std::set<std::int32_t> ports);
    // sio_open on the port fails from now on, for this cause (None: as the
    // openable ports say). A port that is not openable fails as NoSuchDevice.
    void SetOpenFailure(std::int32_t port, OpenFailure cause);
    // The device name the port leads to; empty (the default) names nothing.
    void SetDeviceName(std::int32_t port, std::string name);
    // The port's device goes away: while it stays open its reads and writes
    // answer -1, and it opens no more.
    void Unplug(std::int32_t port);
    // What a routine answers from now on, instead of its default of success.
    // For sio_getbaud the default is the rate of the last sio_ioctl code on
    // that port (-1 before any). An answer set for sio_read is returned
    // without delivering bytes. sio_write on a port that is not open answers
    // -1 and writes nothing; sio_read there answers 0.
    void SetResult(SerialRoutine routine, std::int32_t result);
    void ClearResult(SerialRoutine routine);

    // Queues bytes that the next sio_read calls on an open port deliver, in
    // order, at most `length` bytes per read.
    void Feed(const ByteFrame& bytes);
    // Queues bytes that only this port's reads deliver, before any of the
    // shared ones: several ports open at once each get their own line.
    void Feed(std::int32_t port, const ByteFrame& bytes);
    std::size_t PendingBytes() const { return m_pending.size(); }
    std::size_t PendingBytes(std::int32_t port) const;

    // From now on NotifyArrivals holds for an open port: bytes fed for it
    // and its device unplugged are announced at once, from inside Feed and
    // Unplug (a write hook's Feed: from inside sio_write), as a library
    // that signals arrivals does. Off by default: the port must be polled.
    void AnnounceArrivals(bool on) { m_announce = on; }
    bool NotifyArrivals(std::int32_t port, QObject* context, const std::function<void()>& arrived) override;

    // Called after every sio_write with the port and the bytes written, so a
    // test can play a transmitter (Feed an answer, or not).
    void SetWriteHook(std::function<void(std::int32_t port, const ByteFrame& written)> hook);

    const std::vector<Call>& Calls() const { return m_calls; }
    std::vector<Call> CallsTo(SerialRoutine routine) const;
    void ClearCalls() { m_calls.clear(); }
    const std::vector<ByteFrame>& Written() const { return m_written; }
    void ClearWritten() { m_written.clear(); }
    std::int32_t ReadCount() const { return m_reads; }

    bool IsOpen(std::int32_t port) const { return m_open.count(port) != 0; }
    std::int32_t BaudCode(std::int32_t port) const;
    // The last timeout set on the port; 0 before any.
    std::int32_t WriteTimeout(std::int32_t port) const;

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

    // Scans are counted apart from the calls, which list the sio_ routines only.
    void BeginPortScan() override;
    void EndPortScan() override;
    OpenFailure LastOpenFailure(std::int32_t port) const override;
    std::string DeviceName(std::int32_t port) const override;
    std::int32_t ScansBegun() const { return m_scansBegun; }
    bool InPortScan() const { return m_scanDepth > 0; }
    // The sio_open calls made while a scan was on.
    std::int32_t OpensInScan() const { return m_opensInScan; }

private:
    struct Watch {
        QPointer<QObject> context;
        std::function<void()> arrived;
    };

    std::int32_t Answer(SerialRoutine routine, std::int32_t fallback) const;
    // Tells the watcher of `port`, or of every open port for nullopt.
    void Announce(std::optional<std::int32_t> port);

    std::set<std::int32_t> m_openable;
    std::set<std::int32_t> m_open;
    std::set<std::int32_t> m_gone;
    std::map<std::int32_t, OpenFailure> m_openFailures;
    std::map<std::int32_t, OpenFailure> m_lastFailures;
    std::map<std::int32_t, std::string> m_deviceNames;
    std::map<SerialRoutine, std::int32_t> m_results;
    std::map<std::int32_t, std::int32_t> m_baudCodes;
    std::map<std::int32_t, std::int32_t> m_writeTimeouts;
    std::vector<std::uint8_t> m_pending;
    std::map<std::int32_t, std::vector<std::uint8_t>> m_pendingFor;
    std::vector<Call> m_calls;
    std::vector<ByteFrame> m_written;
    std::function<void(std::int32_t, const ByteFrame&)> m_writeHook;
    std::int32_t m_reads = 0;
    std::int32_t m_scansBegun = 0;
    std::int32_t m_scanDepth = 0;
    std::int32_t m_opensInScan = 0;
    bool m_announce = false;
    std::map<std::int32_t, Watch> m_watches;
};
