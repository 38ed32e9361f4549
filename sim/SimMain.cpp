// tk47m-sim: TK47M-V transmitters on a pseudo-terminal, for trying the
// console and the command-line tool without hardware and for their
// end-to-end tests.
#include "FaultPlan.h"
#include "GatewayFrames.h"
#include "LineMode.h"
#include "LineWrite.h"
#include "MappedLine.h"
#include "NetListener.h"
#include "NewUnits.h"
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
#include <list>
#include <memory>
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

// A client of one of the network listeners, with the bytes it has sent
// that make no whole request yet.
struct NetClient {
    int fd = -1;
    NetFraming framing = NetFraming::ModbusTcp;
    ByteFrame stream;      // Modbus TCP: cut by the ADU's length field
    RequestFramer framer;  // RTU over TCP: cut as on the line
    bool closed = false;
};

class Simulator {
public:
    Simulator(const SimOptions& options, const PtyPair* pty, std::vector<NetListener> listeners)
        : m_bus(options.units)
        , m_newUnits(options.newUnits)
        , m_faults(options.faults)
        , m_pty(pty)
        , m_listeners(std::move(listeners))
        , m_gatewayFault(options.gatewayFault)
        , m_stateFile(options.stateFile)
        , m_echo(options.echo)
        , m_verbose(options.verbose)
    {
        // A gateway's bus runs at the rate it was set up for, the units'
        // starting mode; a unit written another rate drops off it.
        if (!m_bus.Units().empty())
            m_gatewayMode = m_bus.Units().front().ListeningMode();
        else if (options.newUnits.count > 0)
            m_gatewayMode = Transmitter(options.newUnits.factory).ListeningMode();
    }

    ~Simulator()
    {
        for (const NetClient& client : m_clients)
            close(client.fd);
    }
    Simulator(const Simulator&) = delete;
    Simulator& operator=(const Simulator&) = delete;

    void Run()
    {
        while (!StopRequested() && !m_finished) {
            std::vector<pollfd> fds;
            if (m_pty != nullptr)
                fds.push_back({m_pty->Master(), POLLIN, 0});
            for (const NetListener& listener : m_listeners)
                fds.push_back({listener.Fd(), POLLIN, 0});
            for (const NetClient& client : m_clients)
                fds.push_back({client.fd, POLLIN, 0});
            const int ready = poll(fds.data(), fds.size(), static_cast<int>((AllFramersEmpty() ? kIdlePoll : FrameGap()).count()));
            if (ready < 0 && errno != EINTR) {
                std::perror("tk47m-sim: poll");
                return;
            }
            if (ready == 0) {
                TakeRequests(true);
                for (NetClient& client : m_clients)
                    TakeRtuOverTcp(client, true);
            } else if (ready > 0) {
                Serve(fds);
            }
            DropClosedClients();
        }
        if (m_finished && m_pty != nullptr)
            m_pty->AwaitReader(kLastReplyWait);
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

    bool AllFramersEmpty() const
    {
        const bool clientsEmpty = std::all_of(m_clients.begin(), m_clients.end(),
            [](const NetClient& client) { return client.framer.Empty(); });
        return m_framer.Empty() && clientsEmpty;
    }

    // One poll's worth: the pty, new connections, then each client in turn;
    // a request is answered whole before the next is looked at, as on a bus.
    void Serve(const std::vector<pollfd>& fds)
    {
        std::size_t at = 0;
        if (m_pty != nullptr) {
            const pollfd& line = fds[at++];
            if (line.revents & POLLIN) {
                ReadLine();
                TakeRequests(false);
            } else if (line.revents != 0) {
                // A hang-up without data: not expected while the slave is
                // held open, but never worth a busy loop.
                PauseUnlessStopped(kIdlePoll);
            }
        }
        for (const NetListener& listener : m_listeners) {
            if (fds[at++].revents & POLLIN)
                AcceptFrom(listener);
        }
        // Clients accepted just now come after the polled ones.
        auto client = m_clients.begin();
        for (; at < fds.size() && client != m_clients.end() && !m_finished; ++at, ++client) {
            if (fds[at].revents != 0)
                ReadClient(*client);
        }
    }

    void AcceptFrom(const NetListener& listener)
    {
        for (int fd = listener.Accept(); fd >= 0; fd = listener.Accept()) {
            NetClient client;
            client.fd = fd;
            client.framing = listener.Framing();
            m_clients.push_back(std::move(client));
            Log("connected on " + listener.Address());
        }
    }

    void ReadClient(NetClient& client)
    {
        std::uint8_t chunk[256];
        ssize_t count = 0;
        while ((count = read(client.fd, chunk, sizeof chunk)) > 0) {
            if (client.framing == NetFraming::ModbusTcp)
                client.stream.insert(client.stream.end(), chunk, chunk + count);
            else
                client.framer.Append(chunk, static_cast<std::size_t>(count));
        }
        if (count == 0 || (errno != EAGAIN && errno != EINTR)) {
            Log("connection closed");
            client.closed = true;
        }
        if (client.framing == NetFraming::ModbusTcp)
            TakeModbusTcp(client);
        else
            TakeRtuOverTcp(client, false);
    }

    void TakeModbusTcp(NetClient& client)
    {
        while (!client.closed && !m_finished) {
            const gateway::AduCut cut = gateway::CutAdu(client.stream);
            if (cut.kind == gateway::AduCut::Incomplete)
                return;
            if (cut.kind == gateway::AduCut::Junk) {
                // A stream out of step has no frame start to hunt for.
                Log("dropped " + std::to_string(client.stream.size()) + " bytes that make no ADU; connection closed");
                client.closed = true;
                return;
            }
            const ByteFrame adu(client.stream.begin(), client.stream.begin() + static_cast<std::ptrdiff_t>(cut.length));
            client.stream.erase(client.stream.begin(), client.stream.begin() + static_cast<std::ptrdiff_t>(cut.length));
            HandleAdu(adu, client);
        }
    }

    void TakeRtuOverTcp(NetClient& client, bool lineQuiet)
    {
        if (client.framing != NetFraming::RtuOverTcp)
            return;
        while (!client.closed && !m_finished) {
            const auto request = client.framer.Next(lineQuiet);
            if (const std::size_t dropped = client.framer.TakeDropped())
                Log("dropped " + std::to_string(dropped) + " bytes that make no request");
            if (!request)
                return;
            if (!Handle(*request, m_gatewayMode, client.fd))
                client.closed = true;
        }
    }

    // The gateway passes the request to the bus and the bus's reply back; a
    // bus that stays silent gets the gateway's own exception, as Modbus TCP
    // gateways answer for a target that failed to respond.
    void HandleAdu(const ByteFrame& adu, NetClient& client)
    {
        const ByteFrame request = gateway::BusRequestOf(adu);
        Log("rx " + HexOrSize(adu));
        if (m_gatewayFault == gateway::Fault::PathUnavailable) {
            Log("silent: the gateway's path to the bus is unavailable (--gateway-fault)");
            if (!SendBurstsTo(client.fd, {Burst {milliseconds {0}, gateway::AduExceptionTo(adu, gateway::kPathUnavailable)}}))
                client.closed = true;
            return;
        }
        const BusOutcome outcome = TakeOnBus(request, m_gatewayMode);
        ByteFrame answer;
        if (outcome.reply) {
            ++m_acted;
            if (outcome.settingsChanged && m_stateFile)
                SaveState();
            answer = *outcome.reply;
        } else {
            Log("silent: " + outcome.silence);
        }
        // The faults that make sense on a stream: none of the bus's CRC or junk.
        FaultPlan plan = m_faults;
        plan.garbage = 0;
        plan.badCrc = false;
        plan.burstGap = {};
        const std::vector<Burst> bursts = answer.empty() ? std::vector<Burst> {} : PlanBursts(plan, answer, m_acted);
        ByteFrame bytes;
        if (!bursts.empty())
            bytes = plan.flood > 0 && m_acted == 1 ? bursts.front().bytes : gateway::AduReplyTo(adu, bursts.front().bytes);
        else if (answer.empty() && !m_faults.noReply)
            bytes = gateway::AduExceptionTo(adu, gateway::kTargetFailedToRespond);
        if (bytes.empty()) {
            Log("silent: --no-reply");
        } else {
            PauseUnlessStopped(bursts.empty() ? milliseconds {0} : bursts.front().pauseBefore);
            bytes = gateway::Spoiled(std::move(bytes), m_gatewayFault);
            if (m_gatewayFault == gateway::Fault::CloseMidReply) {
                bytes.resize(bytes.size() / 2);
                SendBurstsTo(client.fd, {Burst {milliseconds {0}, bytes}});
                Log("closing the connection mid-reply (--gateway-fault)");
                client.closed = true;
            } else if (!SendBurstsTo(client.fd, SplitAt(bytes))) {
                client.closed = true;
            }
        }
        CountTowardsExit();
    }

    // --burst-gap on a stream: the ADU in two writes, the gap between.
    std::vector<Burst> SplitAt(const ByteFrame& bytes) const
    {
        if (m_faults.burstGap.count() <= 0 || bytes.size() < 2)
            return {Burst {milliseconds {0}, bytes}};
        const auto middle = bytes.begin() + static_cast<std::ptrdiff_t>(bytes.size() / 2);
        return {Burst {milliseconds {0}, ByteFrame(bytes.begin(), middle)},
                Burst {m_faults.burstGap, ByteFrame(middle, bytes.end())}};
    }

    void DropClosedClients()
    {
        for (auto client = m_clients.begin(); client != m_clients.end();) {
            if (client->closed) {
                close(client->fd);
                client = m_clients.erase(client);
            } else {
                ++client;
            }
        }
    }

    milliseconds SinceStart() const
    {
        return std::chrono::duration_cast<milliseconds>(std::chrono::steady_clock::now() - m_start);
    }

    void ReadLine()
    {
        std::uint8_t chunk[256];
        ssize_t count = 0;
        while ((count = read(m_pty->Master(), chunk, sizeof chunk)) > 0) {
            const auto size = static_cast<std::size_t>(count);
            // The adapter's echo: what the PC sends comes back as it goes out,
            // whoever it is for and whatever the line is set to.
            if (m_echo) {
                if (!WriteAll(m_pty->Master(), chunk, size, kWriteStall))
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
            // The console may change the line between two requests: read it every time.
            Handle(*request, ReadLineMode(m_pty->Master()), m_pty->Master());
        }
    }

    // An RTU request from the pty or an RTU-over-TCP client, its reply
    // written back to `fd` with the faults on; false when `fd` took no more.
    bool Handle(const ByteFrame& request, const std::optional<LineMode>& mode, int fd)
    {
        Log("rx " + HexOrSize(request));
        const BusOutcome outcome = TakeOnBus(request, mode);
        if (!outcome.reply) {
            Log("silent: " + outcome.silence);
            return true;
        }
        ++m_acted;
        // Saved before the reply goes out, so that once a client has its
        // reply the file holds what it wrote.
        if (outcome.settingsChanged && m_stateFile)
            SaveState();
        const auto bursts = PlanBursts(m_faults, *outcome.reply, m_acted);
        if (bursts.empty())
            Log("silent: --no-reply");
        const bool sent = SendBurstsTo(fd, bursts);
        CountTowardsExit();
        return sent;
    }

    // The bus takes the request; new units of a commissioning run go on and
    // off it around that, each change in the log.
    BusOutcome TakeOnBus(const ByteFrame& request, const std::optional<LineMode>& mode)
    {
        const milliseconds now = SinceStart();
        if (const std::string plugged = m_newUnits.BeforeRequest(m_bus, now); !plugged.empty())
            Log(plugged);
        BusOutcome outcome = m_bus.Take(request, mode, now);
        if (const std::string moved = m_newUnits.AfterRequest(m_bus, request, outcome.reply.has_value(), now); !moved.empty())
            Log(moved);
        return outcome;
    }

    bool SendBurstsTo(int fd, const std::vector<Burst>& bursts) const
    {
        for (std::size_t i = 0; i < bursts.size() && !StopRequested(); ++i) {
            PauseUnlessStopped(bursts[i].pauseBefore);
            if (!WriteAll(fd, bursts[i].bytes.data(), bursts[i].bytes.size(), kWriteStall)) {
                Log("write stalled: the rest of the reply is dropped");
                return false;
            }
            // Appended piece by piece: a literal + std::string chain trips GCC 12's -Wrestrict.
            std::string line = "tx ";
            if (bursts.size() > 1)
                line.append("[").append(std::to_string(i + 1)).append("/").append(std::to_string(bursts.size())).append("] ");
            Log(line + HexOrSize(bursts[i].bytes));
        }
        return true;
    }

    void CountTowardsExit()
    {
        if (m_faults.exitAfter > 0 && m_acted >= m_faults.exitAfter && !m_finished) {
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
    NewUnits m_newUnits;
    FaultPlan m_faults;
    RequestFramer m_framer;
    const PtyPair* m_pty = nullptr;
    std::vector<NetListener> m_listeners;
    std::list<NetClient> m_clients;
    std::optional<LineMode> m_gatewayMode;
    gateway::Fault m_gatewayFault = gateway::Fault::None;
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

    std::unique_ptr<MappedLine> line;
    if (!options.noPty) {
        line = MappedLine::Open(options.port, error);
        if (!line) {
            std::fprintf(stderr, "tk47m-sim: %s\n", error.c_str());
            return 1;
        }
        const int master = line->Pty().Master();
        fcntl(master, F_SETFL, fcntl(master, F_GETFL) | O_NONBLOCK);
    }
    std::vector<NetListener> listeners;
    for (const ListenPoint& point : options.listens) {
        auto listener = NetListener::Open(point, error);
        if (!listener) {
            std::fprintf(stderr, "tk47m-sim: %s\n", error.c_str());
            return 1;
        }
        listeners.push_back(std::move(*listener));
    }
    // The ready signal: the pty's path first, then each listener's address.
    if (line)
        line->AnnounceReady();
    for (const NetListener& listener : listeners)
        std::printf("%s\n", listener.Address().c_str());
    std::fflush(stdout);

    Simulator(options, line ? &line->Pty() : nullptr, std::move(listeners)).Run();
    return 0;
}
