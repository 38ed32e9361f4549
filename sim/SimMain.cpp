// tk47m-sim: a TK47M-V transmitter on a pseudo-terminal, for trying the
// console without hardware and for its end-to-end tests.
#include "FaultPlan.h"
#include "LineMode.h"
#include "LineWrite.h"
#include "MappedLine.h"
#include "RequestFramer.h"
#include "SimOptions.h"
#include "StopSignal.h"
#include "Transmitter.h"
#include "protocol/FrameCodec.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <poll.h>
#include <unistd.h>

namespace {

using std::chrono::milliseconds;

// How long poll waits with nothing buffered; bounds the delay of a stop
// signal that lands just before poll starts.
constexpr milliseconds kIdlePoll {200};
// Floor of the silence that ends a frame whose length its layout does not
// give: 3.5 characters are only 4 ms at 9600 bit/s, less than a busy
// machine may stall a writer between two chunks of one frame.
constexpr milliseconds kMinFrameGap {15};
// A console that takes no bytes for this long has stopped reading.
constexpr milliseconds kWriteStall {2000};
// How long an --exit-after waits for the console to take the last reply.
constexpr milliseconds kLastReplyWait {2000};
// Longer frames are logged by size only (a flood would fill the terminal).
constexpr std::size_t kLoggedBytes = 64;

class Simulator {
public:
    Simulator(const SimOptions& options, const PtyPair& pty)
        : m_device(options.setup)
        , m_faults(options.faults)
        , m_pty(pty)
        , m_verbose(options.verbose)
    {
    }

    void Run()
    {
        while (!StopRequested() && !m_finished) {
            pollfd line {m_pty.Master(), POLLIN, 0};
            const int ready = poll(&line, 1, static_cast<int>((m_framer.Empty() ? kIdlePoll : FrameGap()).count()));
            if (ready < 0 && errno != EINTR) {
                std::perror("tk47m-sim: poll");
                return;
            }
            if (ready == 0) {
                TakeRequests(true);
            } else if (ready > 0 && (line.revents & POLLIN)) {
                ReadLine();
                TakeRequests(false);
            } else if (ready > 0) {
                // A hang-up without data: not expected while the slave is
                // held open, but never worth a busy loop.
                PauseUnlessStopped(kIdlePoll);
            }
        }
        if (m_finished)
            m_pty.AwaitReader(kLastReplyWait);
    }

private:
    milliseconds FrameGap() const
    {
        const auto mode = m_device.ListeningMode();
        const int baud = mode && mode->baud > 0 ? mode->baud : 9600;
        // 3.5 characters of 11 bits each.
        return std::max(kMinFrameGap, milliseconds(38500 / baud + 1));
    }

    void ReadLine()
    {
        std::uint8_t chunk[256];
        ssize_t count = 0;
        while ((count = read(m_pty.Master(), chunk, sizeof chunk)) > 0)
            m_framer.Append(chunk, static_cast<std::size_t>(count));
    }

    void TakeRequests(bool lineQuiet)
    {
        while (!m_finished) {
            const auto request = m_framer.Next(lineQuiet);
            if (const std::size_t dropped = m_framer.TakeDropped())
                Log("dropped " + std::to_string(dropped) + " bytes that make no request");
            if (!request)
                return;
            Handle(*request);
        }
    }

    void Handle(const ByteFrame& request)
    {
        Log("rx " + HexOrSize(request));
        // The console may change the line between two requests: read it every time.
        const auto line = ReadLineMode(m_pty.Master());
        const auto listening = m_device.ListeningMode();
        if (!line || !listening || *line != *listening) {
            Log("silent: line at " + (line ? Describe(*line) : "?") + ", device listens at "
                + (listening ? Describe(*listening) : "a mode no PC port offers"));
            return;
        }
        const auto sinceStart = std::chrono::duration_cast<milliseconds>(std::chrono::steady_clock::now() - m_start);
        const auto reply = m_device.Answer(request, sinceStart);
        if (!reply) {
            Log("silent: addressed to station " + std::to_string(request[0]) + ", device is station "
                + std::to_string(m_device.Station()));
            return;
        }
        ++m_acted;
        const auto bursts = PlanBursts(m_faults, *reply, m_acted);
        if (bursts.empty())
            Log("silent: --no-reply");
        for (std::size_t i = 0; i < bursts.size() && !StopRequested(); ++i) {
            PauseUnlessStopped(bursts[i].pauseBefore);
            if (!WriteAll(m_pty.Master(), bursts[i].bytes.data(), bursts[i].bytes.size(), kWriteStall)) {
                Log("write stalled: the rest of the reply is dropped");
                break;
            }
            const std::string part = bursts.size() > 1
                ? "[" + std::to_string(i + 1) + "/" + std::to_string(bursts.size()) + "] " : "";
            Log("tx " + part + HexOrSize(bursts[i].bytes));
        }
        if (m_faults.exitAfter > 0 && m_acted >= m_faults.exitAfter) {
            Log("exit: acted on " + std::to_string(m_acted) + " requests (--exit-after)");
            m_finished = true;
        }
    }

    void Log(const std::string& line) const
    {
        if (m_verbose)
            std::fprintf(stderr, "tk47m-sim: %s\n", line.c_str());
    }

    static std::string HexOrSize(const ByteFrame& bytes)
    {
        return bytes.size() <= kLoggedBytes ? BytesToHexText(bytes) : std::to_string(bytes.size()) + " bytes";
    }

    Transmitter m_device;
    FaultPlan m_faults;
    RequestFramer m_framer;
    const PtyPair& m_pty;
    std::chrono::steady_clock::time_point m_start = std::chrono::steady_clock::now(); // drift counts from here
    bool m_verbose = false;
    bool m_finished = false;
    std::size_t m_acted = 0;
};

} // namespace

int main(int argc, char** argv)
{
    const SimOptions options = ParseSimOptions(std::vector<std::string>(argv + 1, argv + argc));
    if (options.help) {
        std::fputs(SimUsage().c_str(), stdout);
        return 0;
    }
    if (!options.error.empty()) {
        std::fprintf(stderr, "tk47m-sim: %s (see --help)\n", options.error.c_str());
        return 2;
    }
    InstallStopHandlers();
    std::setvbuf(stderr, nullptr, _IOLBF, 0);

    std::string error;
    const auto line = MappedLine::Open(options.port, error);
    if (!line) {
        std::fprintf(stderr, "tk47m-sim: %s\n", error.c_str());
        return 1;
    }
    const int master = line->Pty().Master();
    fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK);
    line->AnnounceReady();

    Simulator(options, line->Pty()).Run();
    return 0;
}
