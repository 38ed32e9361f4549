// The serial port object's poll tick over the fake library, driven by a
// script of bursts of any size, clock steps, read errors, takes and closes,
// and checked against a model of what it must keep: each tick reads all that
// waits up to its bound, keeps the first RecvBuffer's worth of bytes read
// since the last take, in order, raises one OnComm per reception, only once
// the line has been quiet for more than 100 ms, and one OnLost per open when
// a read of the open port fails.
//
// Script: the first byte picks the starting clock (odd: just before the 32-bit
// tick count wraps), then one operation per byte, its low two bits the verb
// and the other six its argument:
//   0  burst queued on the line, n = (argument bits 0-4) << 8 | next byte:
//      n + 1 bytes, or with argument bit 5, 4n + 1 (up to six receive
//      buffers' worth in one burst)
//   1  step the clock by (argument & 31) * 10 ms and poll once; argument
//      bit 5 makes that read answer minus bits 0 to 2 (0: nothing, less: an
//      error) while bytes wait on the line
//   2  argument bit 0: take the data; bit 1: close the port, or open it again
//   3  argument + 1 polls, 50 ms apart

#include "FuzzCheck.h"

#include "serial/TickSource.h"
#include "serial/cComm.h"
#include "support/FakeSerialLibrary.h"

#include <QCoreApplication>
#include <QTimer>

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <optional>
#include <string>

namespace {

constexpr std::int32_t kPort = 1;
constexpr std::uint32_t kSilenceMs = 100;

// What the port object must hold, kept apart from it.
struct Model {
    std::uint32_t nextByte = 0x2545F491; // generator state for the bytes fed
    ByteFrame kept;                      // first RecvBuffer's worth read since the last take
    std::size_t readSinceTake = 0;
    std::uint8_t firstOfLastReception = 0;
    bool awaitingOnComm = false;
    bool lostReported = false;
    std::uint32_t lastReadTick = 0;
    ByteFrame unread; // queued on the fake line, not yet read
};

std::uint8_t NextByte(Model& model)
{
    // A full-period LCG: consecutive bytes differ, so a dropped, repeated or
    // reordered byte changes what comes out.
    model.nextByte = model.nextByte * 1664525U + 1013904223U;
    return static_cast<std::uint8_t>(model.nextByte >> 24);
}

class Bench {
public:
    explicit Bench(std::uint32_t startTick)
        : m_ticks(startTick)
        , m_comm(m_fake, m_ticks)
    {
        m_fake.SetOpenablePorts({kPort});
        m_comm.InitObject(&m_timer);
        QObject::connect(&m_comm, &cComm::OnComm, [this] { OnComm(); });
        QObject::connect(&m_comm, &cComm::OnLost, [this] { OnLost(); });
        FuzzCheck(m_comm.OpenComm(kPort, 9600, 0, 0) == 0, "port opens");
    }

    void Burst(std::size_t count)
    {
        ByteFrame bytes(count);
        for (std::uint8_t& b : bytes)
            b = NextByte(m_model);
        m_fake.Feed(bytes);
        m_model.unread.insert(m_model.unread.end(), bytes.begin(), bytes.end());
    }

    void Poll(std::uint32_t stepMs, std::optional<std::int32_t> failedRead = std::nullopt)
    {
        m_ticks.Advance(stepMs);
        if (failedRead)
            m_fake.SetResult(SerialRoutine::Read, *failedRead);
        const std::size_t before = m_fake.PendingBytes();
        m_inPoll = true;
        m_onCommInPoll = false;
        m_lostInPoll = false;
        QMetaObject::invokeMethod(&m_timer, "timeout", Qt::DirectConnection);
        m_inPoll = false;
        m_fake.ClearResult(SerialRoutine::Read);

        const bool fails = failedRead && *failedRead < 0;
        const bool lostNow = fails && m_comm.PortOpen() && !m_model.lostReported;
        FuzzCheck(m_lostInPoll == lostNow, "OnLost once per open, at the first failed read");
        m_model.lostReported = m_model.lostReported || lostNow;

        const std::size_t read = before - m_fake.PendingBytes();
        const std::size_t waiting = failedRead || !m_comm.PortOpen() ? 0 : before;
        FuzzCheck(read == std::min(waiting, static_cast<std::size_t>(cComm::kMostReadPerTick)),
                  "a tick reads all that waits, up to its bound",
                  std::to_string(read) + " of " + std::to_string(before));
        if (read > 0) {
            FuzzCheck(!m_onCommInPoll, "no OnComm in a tick that brought bytes");
            Received(read);
        } else if (m_model.awaitingOnComm && m_ticks.GetTickCount() - m_model.lastReadTick > kSilenceMs) {
            FuzzCheck(m_onCommInPoll, "OnComm at the first quiet tick past the silence");
        }
        const std::size_t expectedLength = std::min(m_model.readSinceTake, static_cast<std::size_t>(cComm::kRecvBufferSize));
        FuzzCheck(static_cast<std::size_t>(m_comm.DataLen()) == expectedLength, "DataLen counts what is kept",
                  std::to_string(m_comm.DataLen()) + " != " + std::to_string(expectedLength));
    }

    void Take()
    {
        const ByteFrame data = m_comm.GetData();
        if (m_model.readSinceTake == 0) {
            FuzzCheck(data == ByteFrame{m_model.firstOfLastReception}, "an empty take is the buffer's first byte");
        } else {
            FuzzCheck(data == m_model.kept, "a take returns the first bytes read since the last, in order",
                      std::to_string(data.size()) + " bytes, expected " + std::to_string(m_model.kept.size()));
        }
        FuzzCheck(m_comm.DataLen() == 0, "a take empties the buffer");
        m_model.kept.clear();
        m_model.readSinceTake = 0;
    }

    void ToggleOpen()
    {
        if (m_comm.PortOpen()) {
            m_comm.CloseComm();
            FuzzCheck(!m_comm.PortOpen(), "close closes");
        } else {
            FuzzCheck(m_comm.OpenComm(kPort, 9600, 0, 0) == 0, "port opens again");
            m_model.lostReported = false;
        }
    }

private:
    void Received(std::size_t count)
    {
        FuzzCheck(count <= m_model.unread.size(), "nothing read that was not fed");
        if (m_model.readSinceTake == 0)
            m_model.firstOfLastReception = m_model.unread.front();
        const std::size_t room = static_cast<std::size_t>(cComm::kRecvBufferSize) - m_model.kept.size();
        const std::size_t keep = std::min(count, room);
        m_model.kept.insert(m_model.kept.end(), m_model.unread.begin(), m_model.unread.begin() + static_cast<std::ptrdiff_t>(keep));
        m_model.unread.erase(m_model.unread.begin(), m_model.unread.begin() + static_cast<std::ptrdiff_t>(count));
        m_model.readSinceTake += count;
        m_model.awaitingOnComm = true;
        m_model.lastReadTick = m_ticks.GetTickCount();
    }

    void OnComm()
    {
        FuzzCheck(m_inPoll, "OnComm comes only from the poll tick");
        FuzzCheck(!m_onCommInPoll, "one OnComm per tick");
        FuzzCheck(m_model.awaitingOnComm, "one OnComm per reception");
        FuzzCheck(m_ticks.GetTickCount() - m_model.lastReadTick > kSilenceMs, "OnComm only after more than 100 ms quiet");
        m_onCommInPoll = true;
        m_model.awaitingOnComm = false;
    }

    void OnLost()
    {
        FuzzCheck(m_inPoll, "OnLost comes only from the poll tick");
        FuzzCheck(!m_lostInPoll, "one OnLost per tick");
        m_lostInPoll = true;
    }

    FakeSerialLibrary m_fake;
    ManualTicks m_ticks;
    QTimer m_timer;
    cComm m_comm;
    Model m_model;
    bool m_inPoll = false;
    bool m_onCommInPoll = false;
    bool m_lostInPoll = false;
};

} // namespace

extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv)
{
    // The port object starts its poll timer on open, which wants an
    // application object; the timer itself is fired by hand.
    static int qtArgc = 1;
    static char* qtArgv[] = {(*argv)[0], nullptr};
    static QCoreApplication app(qtArgc, qtArgv);
    (void)argc;
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (size == 0)
        return 0;
    Bench bench((data[0] & 1) != 0 ? 0xFFFFFF00U : 1000U);
    for (std::size_t i = 1; i < size; ++i) {
        const unsigned verb = data[i] & 0x03U;
        const unsigned argument = data[i] >> 2;
        switch (verb) {
        case 0: {
            const unsigned low = i + 1 < size ? data[++i] : 0U;
            const std::size_t n = (argument & 0x1FU) << 8 | low;
            bench.Burst((argument & 0x20U) != 0 ? 4 * n + 1 : n + 1);
            break;
        }
        case 1:
            if ((argument & 0x20U) != 0)
                bench.Poll((argument & 0x1FU) * 10, -static_cast<std::int32_t>(argument & 0x07U));
            else
                bench.Poll((argument & 0x1FU) * 10);
            break;
        case 2:
            if ((argument & 1U) != 0)
                bench.Take();
            if ((argument & 2U) != 0)
                bench.ToggleOpen();
            break;
        default:
            for (unsigned n = 0; n <= argument; ++n)
                bench.Poll(50);
            break;
        }
    }
    bench.Take();
    return 0;
}
