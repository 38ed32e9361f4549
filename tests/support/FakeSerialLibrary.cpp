/*
 * Replaces the serial port library in tests, keeping ports, line settings and queued bytes in
 * memory and recording the calls made, reads excepted. A test first says which ports can be
 * opened, then lets the code under test open them; Feed queues bytes for sio_read and tells the
 * watchers that NotifyArrivals registered. Results pass through Answer or the same table of forced
 * results, so SetResult can make a routine report a chosen value. The write hook sees each
 * accepted write before sio_write returns, which lets a test queue the reply in time.
 */
#include "support/FakeSerialLibrary.h"

#include "serial/Global.h"

#include <algorithm>
#include <ostream>
#include <utility>

std::string_view RoutineName(SerialRoutine routine)
{
    switch (routine) {
    case SerialRoutine::Open: return "sio_open";
    case SerialRoutine::Close: return "sio_close";
    case SerialRoutine::Ioctl: return "sio_ioctl";
    case SerialRoutine::FlowCtrl: return "sio_flowctrl";
    case SerialRoutine::Dtr: return "sio_DTR";
    case SerialRoutine::Rts: return "sio_RTS";
    case SerialRoutine::Read: return "sio_read";
    case SerialRoutine::Write: return "sio_write";
    case SerialRoutine::GetBaud: return "sio_getbaud";
    case SerialRoutine::GetWriteTimeouts: return "sio_GetWriteTimeouts";
    case SerialRoutine::SetWriteTimeouts: return "sio_SetWriteTimeouts";
    }
    // Reached only by a value outside the enumerators. With no default in the switch, compilers
    // can warn when a new routine is not handled.
    return "sio_?";
}

std::ostream& operator<<(std::ostream& out, SerialRoutine routine)
{
    return out << RoutineName(routine);
}

std::ostream& operator<<(std::ostream& out, const FakeSerialLibrary::Call& call)
{
    out << call.routine << '(';
    for (std::size_t i = 0; i < call.args.size(); ++i)
        out << (i == 0 ? "" : ", ") << call.args[i];
    return out << ')';
}

void FakeSerialLibrary::SetOpenablePorts(std::set<std::int32_t> ports)
{
    m_openable = std::move(ports);
}

// A cause set here outranks SetOpenablePorts: the port is refused even if it is in the openable
// set. OpenFailure::None lifts that again.
void FakeSerialLibrary::SetOpenFailure(std::int32_t port, OpenFailure cause)
{
    if (cause == OpenFailure::None)
        m_openFailures.erase(port);
    else
        m_openFailures[port] = cause;
}

void FakeSerialLibrary::SetDeviceName(std::int32_t port, std::string name)
{
    m_deviceNames[port] = std::move(name);
}

// An open port is not closed: it stays open but marked as gone, so reads and writes fail with -1
// unless a result is forced. The announcement makes the watcher read and so meet the error. A
// closed port merely can no longer be opened.
void FakeSerialLibrary::Unplug(std::int32_t port)
{
    m_openable.erase(port);
    if (IsOpen(port)) {
        m_gone.insert(port);
        Announce(port);
    }
}

bool FakeSerialLibrary::NotifyArrivals(std::int32_t port, QObject* context, const std::function<void()>& arrived)
{
    if (!m_announce || !IsOpen(port) || context == nullptr)
        return false;
    // One watch per port: a second registration replaces the first. When false is returned,
    // nothing has been registered.
    m_watches[port] = {context, arrived};
    return true;
}

// Without a port every watched port is told, which suits bytes in the shared queue that any open
// port may read. The callbacks run only after the loop, because sio_close erases from m_watches
// and would invalidate the iterator.
void FakeSerialLibrary::Announce(std::optional<std::int32_t> port)
{
    std::vector<std::function<void()>> told;
    for (const auto& [watched, watch] : m_watches) {
        if ((!port || *port == watched) && watch.context && IsOpen(watched))
            told.push_back(watch.arrived);
    }
    // Copies: a watcher may close its port from inside.
    for (const auto& arrived : told)
        arrived();
}

OpenFailure FakeSerialLibrary::LastOpenFailure(std::int32_t port) const
{
    const auto it = m_lastFailures.find(port);
    return it == m_lastFailures.end() ? OpenFailure::None : it->second;
}

std::string FakeSerialLibrary::DeviceName(std::int32_t port) const
{
    const auto it = m_deviceNames.find(port);
    return it == m_deviceNames.end() ? std::string() : it->second;
}

// Holds for every port and every later call until ClearResult.
void FakeSerialLibrary::SetResult(SerialRoutine routine, std::int32_t result)
{
    m_results[routine] = result;
}

void FakeSerialLibrary::ClearResult(SerialRoutine routine)
{
    m_results.erase(routine);
}

// Fills the shared queue: whichever open port reads first takes the bytes. They are queued before
// the announcement, so a watcher that reads at once finds them.
void FakeSerialLibrary::Feed(const ByteFrame& bytes)
{
    m_pending.insert(m_pending.end(), bytes.begin(), bytes.end());
    Announce(std::nullopt);
}

void FakeSerialLibrary::Feed(std::int32_t port, const ByteFrame& bytes)
{
    auto& pending = m_pendingFor[port];
    pending.insert(pending.end(), bytes.begin(), bytes.end());
    Announce(port);
}

// Counts only the port's own queue, not bytes waiting in the shared one.
std::size_t FakeSerialLibrary::PendingBytes(std::int32_t port) const
{
    const auto it = m_pendingFor.find(port);
    return it == m_pendingFor.end() ? 0 : it->second.size();
}

void FakeSerialLibrary::SetWriteHook(std::function<void(std::int32_t, const ByteFrame&)> hook)
{
    m_writeHook = std::move(hook);
}

// Keeps the order in which the calls were made. For Read the list is always empty, as reads are
// only counted.
std::vector<FakeSerialLibrary::Call> FakeSerialLibrary::CallsTo(SerialRoutine routine) const
{
    std::vector<Call> calls;
    std::copy_if(m_calls.begin(), m_calls.end(), std::back_inserter(calls),
                 [&](const Call& call) { return call.routine == routine; });
    return calls;
}

std::int32_t FakeSerialLibrary::BaudCode(std::int32_t port) const
{
    const auto it = m_baudCodes.find(port);
    return it == m_baudCodes.end() ? -1 : it->second;
}

std::int32_t FakeSerialLibrary::WriteTimeout(std::int32_t port) const
{
    const auto it = m_writeTimeouts.find(port);
    return it == m_writeTimeouts.end() ? 0 : it->second;
}

std::int32_t FakeSerialLibrary::Answer(SerialRoutine routine, std::int32_t fallback) const
{
    const auto it = m_results.find(routine);
    return it == m_results.end() ? fallback : it->second;
}

std::int32_t FakeSerialLibrary::sio_open(std::int32_t port)
{
    m_calls.push_back({SerialRoutine::Open, {port}});
    // Counts attempts, so a refused open during a scan counts too.
    if (m_scanDepth > 0)
        ++m_opensInScan;
    const auto failure = m_openFailures.find(port);
    const bool refused = failure != m_openFailures.end() || m_openable.count(port) == 0;
    // A forced result wins in both directions: 0 opens even a refused port, and any other value
    // fails an openable one, which is then reported as NoSuchDevice if no cause was set.
    const std::int32_t result = Answer(SerialRoutine::Open, refused ? -1 : 0);
    if (result == 0) {
        m_open.insert(port);
        m_gone.erase(port);
        m_lastFailures[port] = OpenFailure::None;
    } else {
        m_lastFailures[port] = failure != m_openFailures.end() ? failure->second : OpenFailure::NoSuchDevice;
    }
    return result;
}

std::int32_t FakeSerialLibrary::sio_close(std::int32_t port)
{
    m_calls.push_back({SerialRoutine::Close, {port}});
    // The port is dropped even when a failing result is forced. Its queued bytes and its baud code
    // stay for the next opening.
    m_open.erase(port);
    m_gone.erase(port);
    m_watches.erase(port);
    return Answer(SerialRoutine::Close, 0);
}

std::int32_t FakeSerialLibrary::sio_ioctl(std::int32_t port, std::int32_t baud, std::int32_t mode)
{
    m_calls.push_back({SerialRoutine::Ioctl, {port, baud, mode}});
    // Stored before the result is known, so BaudCode shows what was asked for even if the call
    // fails.
    m_baudCodes[port] = baud;
    const std::int32_t result = Answer(SerialRoutine::Ioctl, 0);
    if (result != 0)
        m_lastFailures[port] = OpenFailure::Unsupported;
    return result;
}

std::int32_t FakeSerialLibrary::sio_flowctrl(std::int32_t port, std::int32_t mode)
{
    m_calls.push_back({SerialRoutine::FlowCtrl, {port, mode}});
    return Answer(SerialRoutine::FlowCtrl, 0);
}

std::int32_t FakeSerialLibrary::sio_DTR(std::int32_t port, std::int32_t mode)
{
    m_calls.push_back({SerialRoutine::Dtr, {port, mode}});
    return Answer(SerialRoutine::Dtr, 0);
}

std::int32_t FakeSerialLibrary::sio_RTS(std::int32_t port, std::int32_t mode)
{
    m_calls.push_back({SerialRoutine::Rts, {port, mode}});
    return Answer(SerialRoutine::Rts, 0);
}

std::int32_t FakeSerialLibrary::sio_read(std::int32_t port, char* buf, std::int32_t length)
{
    // Reads are not recorded: the poll timer makes one every tick.
    ++m_reads;
    // A forced result returns at once, leaving both the buffer and the queued bytes untouched.
    const auto it = m_results.find(SerialRoutine::Read);
    if (it != m_results.end())
        return it->second;
    // Has to come before the open check: an unplugged port still counts as open, and it must give
    // an error instead of an empty read.
    if (m_gone.count(port) != 0)
        return -1;
    if (!IsOpen(port) || length <= 0)
        return 0;
    const auto own = m_pendingFor.find(port);
    // The port's own bytes go first, and one read never mixes the queues: with 3 own and 5 shared
    // bytes, a read of 10 returns 3 and the next one 5.
    auto& pending = own != m_pendingFor.end() && !own->second.empty() ? own->second : m_pending;
    const auto count = static_cast<std::int32_t>(std::min<std::size_t>(pending.size(), static_cast<std::size_t>(length)));
    std::copy_n(pending.begin(), count, buf);
    pending.erase(pending.begin(), pending.begin() + count);
    return count;
}

std::int32_t FakeSerialLibrary::sio_write(std::int32_t port, const char* buf, std::int32_t length)
{
    m_calls.push_back({SerialRoutine::Write, {port, length}});
    // A write that fails here is in the call list but not among the written frames, and the hook
    // does not run.
    if (!IsOpen(port) || m_gone.count(port) != 0)
        return Answer(SerialRoutine::Write, -1);
    // A negative length gives an empty frame instead of an invalid range.
    const ByteFrame written(buf, buf + std::max(length, 0));
    m_written.push_back(written);
    if (m_writeHook)
        m_writeHook(port, written);
    // Forced only after the frame is stored and the hook has run, so a test can report a short
    // write and still see the bytes.
    return Answer(SerialRoutine::Write, length);
}

std::int32_t FakeSerialLibrary::sio_getbaud(std::int32_t port)
{
    m_calls.push_back({SerialRoutine::GetBaud, {port}});
    // Derived from the code of the last sio_ioctl, or from -1 if there was none.
    return Answer(SerialRoutine::GetBaud, Global::BaudRateOfCode(BaudCode(port)));
}

std::int32_t FakeSerialLibrary::sio_GetWriteTimeouts(std::int32_t port, std::int32_t& timeoutMs)
{
    m_calls.push_back({SerialRoutine::GetWriteTimeouts, {port}});
    timeoutMs = WriteTimeout(port);
    return Answer(SerialRoutine::GetWriteTimeouts, 0);
}

std::int32_t FakeSerialLibrary::sio_SetWriteTimeouts(std::int32_t port, std::int32_t timeoutMs)
{
    m_calls.push_back({SerialRoutine::SetWriteTimeouts, {port, timeoutMs}});
    m_writeTimeouts[port] = timeoutMs;
    return Answer(SerialRoutine::SetWriteTimeouts, 0);
}

void FakeSerialLibrary::BeginPortScan()
{
    ++m_scansBegun;
    // A depth rather than a flag, so that an inner scan's end does not stop the counting of opens
    // for the outer one.
    ++m_scanDepth;
}

void FakeSerialLibrary::EndPortScan()
{
    // A surplus end is ignored; below zero, the next scan would not count its opens.
    if (m_scanDepth > 0)
        --m_scanDepth;
}
