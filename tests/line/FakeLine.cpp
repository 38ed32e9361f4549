/*
 * Plays the far end of a line in simulated time. Write records the frame and queues the replies by
 * the time they are due; Read moves the shared clock to the next one or to the deadline, and
 * DiscardInput drops what is already due.
 */
#include "FakeLine.h"

#include "protocol/FrameCodec.h"

#include <algorithm>

void FakeLine::Script(std::vector<std::vector<Arrival>> responses)
{
    m_script.assign(responses.begin(), responses.end());
}

bool FakeLine::Open(const QString& devicePath, const LineSettings& settings)
{
    m_path = devicePath;
    if (!m_openFailure.empty()) {
        m_error = QString::fromStdString(m_openFailure);
        return false;
    }
    m_open = true;
    m_broken = false;
    return Configure(settings);
}

bool FakeLine::Configure(const LineSettings& settings)
{
    if (std::find(m_refused.begin(), m_refused.end(), settings) != m_refused.end()) {
        m_error = QStringLiteral("refused");
        return false;
    }
    m_mode = settings;
    return true;
}

bool FakeLine::Write(const ByteFrame& frame)
{
    if (!m_open || m_broken)
        return false;
    m_writes.push_back({frame, m_clock.Now(), m_mode});
    // With m_breakAfter = 2 the third write is still recorded and returns true, but gets no reply;
    // Read and later writes then fail. A negative value turns this off.
    if (m_breakAfter >= 0 && static_cast<int>(m_writes.size()) > m_breakAfter) {
        m_broken = true;
        m_error = QStringLiteral("device gone");
        return true;
    }
    std::vector<Arrival> arrivals;
    // An empty list in the script still uses up its turn and means silence; the responder is asked
    // only once the script has run out.
    if (!m_script.empty()) {
        arrivals = m_script.front();
        m_script.pop_front();
    } else if (m_responder) {
        arrivals = m_responder(frame, m_mode);
    }
    for (const Arrival& arrival : arrivals)
        m_pending.push_back({m_clock.Now() + arrival.after, arrival.bytes});
    // Replies left from earlier writes may be due after the new ones; the stable sort keeps those
    // due at the same time in queued order.
    std::stable_sort(m_pending.begin(), m_pending.end(), [](const Pending& a, const Pending& b) { return a.at < b.at; });
    return true;
}

ByteFrame FakeLine::Read(TimePoint deadline)
{
    if (m_broken) // a device that went away ends every wait at once
        return {};
    if (!m_pending.empty() && m_pending.front().at <= deadline) {
        // The clock never runs backwards for a reply already due. With arrivals at 3, 3 and 8 ms
        // and a deadline of 10, this read stops at 3 ms and returns the first two.
        m_clock.Set(std::max(m_clock.Now(), m_pending.front().at));
        // Whatever has arrived by then comes in one read, as from a driver.
        ByteFrame bytes;
        while (!m_pending.empty() && m_pending.front().at <= m_clock.Now()) {
            bytes.insert(bytes.end(), m_pending.front().bytes.begin(), m_pending.front().bytes.end());
            m_pending.pop_front();
        }
        return bytes;
    }
    m_clock.Set(std::max(m_clock.Now(), deadline));
    return {};
}

void FakeLine::DiscardInput()
{
    while (!m_pending.empty() && m_pending.front().at <= m_clock.Now())
        m_pending.pop_front();
}

ByteFrame Frame(const std::string& hexWithoutCrc)
{
    return BuildRequestFrame(hexWithoutCrc).value_or(ByteFrame {});
}

std::string Hex(const ByteFrame& frame)
{
    return BytesToHexText(frame);
}
