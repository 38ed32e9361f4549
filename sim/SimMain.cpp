// tk47m-sim: TK47M-V transmitters on a pseudo-terminal, for trying the
// console and the command-line tool without hardware and for their
// end-to-end tests.
#include "FaultPlan.h"
#include "LineMode.h"
#include "LineWrite.h"
#include "MappedLine.h"
#include "RequestFramer.h"
#include "SimOptions.h"
#include "StateFile.h"
#include "StopSignal.h"
#include "TransmitterBus.h"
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
        : m_bus(options.units)
        , m_faults(options.faults)
        , m_pty(pty)
        , m_stateFile(options.stateFile)
        , m_echo(options.echo)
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
    // 3.5 characters of 11 bits each at the slowest unit's rate, so that no
    // unit's request is cut early.
    milliseconds FrameGap() const
    {
        milliseconds gap = kMinFrameGap;
        for (const Transmitter& unit : m_bus.Units()) {
            const auto mode = unit.ListeningMode();
            const int baud = mode && mode->baud > 0 ? mode->baud : 9600;
            gap = std::max(gap, milliseconds(38500 / baud + 1));
        }
        return gap;
    }

    void ReadLine()
    {
        std::uint8_t chunk[256];
        ssize_t count = 0;
        while ((count = read(m_pty.Master(), chunk, sizeof chunk)) > 0) {
            const auto size = static_cast<std::size_t>(count);
            // The adapter's echo: what the PC sends comes back as it goes out,
            // whoever it is for and whatever the line is set to.
            if (m_echo) {
                if (!WriteAll(m_pty.Master(), chunk, size, kWriteStall))
                    Log("write stalled: the rest of the echo is dropped");
                Log("echo " + HexOrSize(ByteFrame(chunk, chunk + size)));
            }
            m_framer.Append(chunk, size);
        }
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
        const auto sinceStart = std::chrono::duration_cast<milliseconds>(std::chrono::steady_clock::now() - m_start);
        // The console may change the line between two requests: read it every time.
        const BusOutcome outcome = m_bus.Take(request, ReadLineMode(m_pty.Master()), sinceStart);
        if (!outcome.reply) {
            Log("silent: " + outcome.silence);
            return;
        }
        ++m_acted;
        // Saved before the reply goes out, so that once a client has its
        // reply the file holds what it wrote.
        if (outcome.settingsChanged && m_stateFile)
            SaveState();
        const auto bursts = PlanBursts(m_faults, *outcome.reply, m_acted);
        if (bursts.empty())
            Log("silent: --no-reply");
        for (std::size_t i = 0; i < bursts.size() && !StopRequested(); ++i) {
            PauseUnlessStopped(bursts[i].pauseBefore);
            if (!WriteAll(m_pty.Master(), bursts[i].bytes.data(), bursts[i].bytes.size(), kWriteStall)) {
                Log("write stalled: the rest of the reply is dropped");
                break;
            }
            // Appended piece by piece: a literal + std::string chain trips GCC 12's -Wrestrict.
            std::string line = "tx ";
            if (bursts.size() > 1)
                line.append("[").append(std::to_string(i + 1)).append("/").append(std::to_string(bursts.size())).append("] ");
            Log(line + HexOrSize(bursts[i].bytes));
        }
        if (m_faults.exitAfter > 0 && m_acted >= m_faults.exitAfter) {
            Log("exit: acted on " + std::to_string(m_acted) + " requests (--exit-after)");
            m_finished = true;
        }
    }

    void SaveState() const
    {
        std::string error;
        if (!::SaveState(*m_stateFile, m_bus.Settings(), error))
            std::fprintf(stderr, "tk47m-sim: %s\n", error.c_str());
        else
            Log("saved state to " + m_stateFile->string());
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

    TransmitterBus m_bus;
    FaultPlan m_faults;
    RequestFramer m_framer;
    const PtyPair& m_pty;
    std::optional<std::filesystem::path> m_stateFile;
    std::chrono::steady_clock::time_point m_start = std::chrono::steady_clock::now(); // drift counts from here
    bool m_echo = false;
    bool m_verbose = false;
    bool m_finished = false;
    std::size_t m_acted = 0;
};

} // namespace

int main(int argc, char** argv)
{
    SimOptions options = ParseSimOptions(std::vector<std::string>(argv + 1, argv + argc));
    if (!options.text.empty()) {
        std::fputs(options.text.c_str(), stdout);
        return 0;
    }
    if (!options.error.empty()) {
        std::fprintf(stderr, "tk47m-sim: %s (see --help)\n", options.error.c_str());
        return 2;
    }
    std::string error;
    if (options.stateFile) {
        // A missing file leaves the flags' values; it is written at the first change.
        const auto kept = LoadState(*options.stateFile, error);
        if (!kept) {
            std::fprintf(stderr, "tk47m-sim: %s\n", error.c_str());
            return 1;
        }
        if (!kept->empty() && !ApplyState(options.units, *kept, error)) {
            std::fprintf(stderr, "tk47m-sim: state file %s: %s\n", options.stateFile->c_str(), error.c_str());
            return 1;
        }
    }
    InstallStopHandlers();
    std::setvbuf(stderr, nullptr, _IOLBF, 0);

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
