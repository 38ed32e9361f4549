#include "serial/FakeSerialLibrary.h"

#include "serial/Global.h"

#include <algorithm>
#include <utility>

void FakeSerialLibrary::SetOpenablePorts(std::set<std::int32_t> ports)
{
    m_openable = std::move(ports);
}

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

void FakeSerialLibrary::Unplug(std::int32_t port)
{
    m_openable.erase(port);
    if (IsOpen(port))
        m_gone.insert(port);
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

void FakeSerialLibrary::SetResult(const std::string& routine, std::int32_t result)
{
    m_results[routine] = result;
}

void FakeSerialLibrary::ClearResult(const std::string& routine)
{
    m_results.erase(routine);
}

void FakeSerialLibrary::Feed(const ByteFrame& bytes)
{
    m_pending.insert(m_pending.end(), bytes.begin(), bytes.end());
}

void FakeSerialLibrary::SetWriteHook(std::function<void(std::int32_t, const ByteFrame&)> hook)
{
    m_writeHook = std::move(hook);
}

std::vector<FakeSerialLibrary::Call> FakeSerialLibrary::CallsTo(const std::string& routine) const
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

std::int32_t FakeSerialLibrary::Answer(const std::string& routine, std::int32_t fallback) const
{
    const auto it = m_results.find(routine);
    return it == m_results.end() ? fallback : it->second;
}

std::int32_t FakeSerialLibrary::sio_open(std::int32_t port)
{
    m_calls.push_back({"sio_open", {port}});
    if (m_scanDepth > 0)
        ++m_opensInScan;
    const auto failure = m_openFailures.find(port);
    const bool refused = failure != m_openFailures.end() || m_openable.count(port) == 0;
    const std::int32_t result = Answer("sio_open", refused ? -1 : 0);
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
    m_calls.push_back({"sio_close", {port}});
    m_open.erase(port);
    m_gone.erase(port);
    return Answer("sio_close", 0);
}

std::int32_t FakeSerialLibrary::sio_ioctl(std::int32_t port, std::int32_t baud, std::int32_t mode)
{
    m_calls.push_back({"sio_ioctl", {port, baud, mode}});
    m_baudCodes[port] = baud;
    const std::int32_t result = Answer("sio_ioctl", 0);
    if (result != 0)
        m_lastFailures[port] = OpenFailure::Unsupported;
    return result;
}

std::int32_t FakeSerialLibrary::sio_flowctrl(std::int32_t port, std::int32_t mode)
{
    m_calls.push_back({"sio_flowctrl", {port, mode}});
    return Answer("sio_flowctrl", 0);
}

std::int32_t FakeSerialLibrary::sio_DTR(std::int32_t port, std::int32_t mode)
{
    m_calls.push_back({"sio_DTR", {port, mode}});
    return Answer("sio_DTR", 0);
}

std::int32_t FakeSerialLibrary::sio_RTS(std::int32_t port, std::int32_t mode)
{
    m_calls.push_back({"sio_RTS", {port, mode}});
    return Answer("sio_RTS", 0);
}

std::int32_t FakeSerialLibrary::sio_read(std::int32_t port, char* buf, std::int32_t length)
{
    // Reads are not recorded: the poll timer makes one every tick.
    ++m_reads;
    const auto it = m_results.find("sio_read");
    if (it != m_results.end())
        return it->second;
    if (m_gone.count(port) != 0)
        return -1;
    if (!IsOpen(port) || length <= 0)
        return 0;
    const auto count = static_cast<std::int32_t>(std::min<std::size_t>(m_pending.size(), static_cast<std::size_t>(length)));
    std::copy_n(m_pending.begin(), count, buf);
    m_pending.erase(m_pending.begin(), m_pending.begin() + count);
    return count;
}

std::int32_t FakeSerialLibrary::sio_write(std::int32_t port, const char* buf, std::int32_t length)
{
    m_calls.push_back({"sio_write", {port, length}});
    if (!IsOpen(port) || m_gone.count(port) != 0)
        return Answer("sio_write", -1);
    const ByteFrame written(buf, buf + std::max(length, 0));
    m_written.push_back(written);
    if (m_writeHook)
        m_writeHook(port, written);
    return Answer("sio_write", length);
}

std::int32_t FakeSerialLibrary::sio_getbaud(std::int32_t port)
{
    m_calls.push_back({"sio_getbaud", {port}});
    return Answer("sio_getbaud", Global::BaudRateOfCode(BaudCode(port)));
}

std::int32_t FakeSerialLibrary::sio_GetWriteTimeouts(std::int32_t port, std::int32_t& timeoutMs)
{
    m_calls.push_back({"sio_GetWriteTimeouts", {port}});
    timeoutMs = WriteTimeout(port);
    return Answer("sio_GetWriteTimeouts", 0);
}

std::int32_t FakeSerialLibrary::sio_SetWriteTimeouts(std::int32_t port, std::int32_t timeoutMs)
{
    m_calls.push_back({"sio_SetWriteTimeouts", {port, timeoutMs}});
    m_writeTimeouts[port] = timeoutMs;
    return Answer("sio_SetWriteTimeouts", 0);
}

void FakeSerialLibrary::BeginPortScan()
{
    ++m_scansBegun;
    ++m_scanDepth;
}

void FakeSerialLibrary::EndPortScan()
{
    if (m_scanDepth > 0)
        --m_scanDepth;
}
