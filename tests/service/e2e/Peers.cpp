#include "service/e2e/Peers.h"

#include <mosquitto.h>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <pwd.h>
#include <signal.h>
#include <spawn.h>
#include <sys/socket.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cctype>
#include <cstdio>
#include <fstream>
#include <regex>
#include <thread>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

// Generous: each only ends a wait that has already gone wrong.
constexpr auto kPeerStartBound = 20s;
constexpr auto kPeerStopBound = 10s;
constexpr auto kSubscribeBound = 10s;
constexpr auto kHttpBound = 10s;
constexpr auto kModbusBound = 10s;
constexpr auto kPollEvery = 20ms;
constexpr auto kExitPoll = 10ms;

sockaddr_in Loopback(int port)
{
    sockaddr_in address {};
    address.sin_family = AF_INET;
    address.sin_port = htons(static_cast<std::uint16_t>(port));
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    return address;
}

bool Accepts(int port)
{
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const sockaddr_in address = Loopback(port);
    const bool connected = connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) == 0;
    close(fd);
    return connected;
}

pid_t Spawn(const std::vector<std::string>& command, int in, int out)
{
    std::vector<std::string> args = command;
    std::vector<char*> argv;
    argv.reserve(args.size() + 1);
    for (auto& arg : args)
        argv.push_back(arg.data());
    argv.push_back(nullptr);
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    if (in >= 0)
        posix_spawn_file_actions_adddup2(&actions, in, STDIN_FILENO);
    if (out >= 0) {
        posix_spawn_file_actions_adddup2(&actions, out, STDOUT_FILENO);
        posix_spawn_file_actions_adddup2(&actions, out, STDERR_FILENO);
    }
    pid_t pid = -1;
    if (posix_spawn(&pid, argv[0], &actions, nullptr, argv.data(), environ) != 0)
        pid = -1;
    posix_spawn_file_actions_destroy(&actions);
    return pid;
}

void InitialiseLibrary()
{
    static const int initialised = mosquitto_lib_init();
    (void)initialised;
}

} // namespace

int FreePort()
{
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address = Loopback(0);
    socklen_t length = sizeof address;
    if (bind(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0
        || getsockname(fd, reinterpret_cast<sockaddr*>(&address), &length) != 0) {
        close(fd);
        return 0;
    }
    close(fd);
    return ntohs(address.sin_port);
}

Broker::Broker(std::filesystem::path folder, const std::string& extra)
    : m_folder(std::move(folder))
    , m_port(FreePort())
{
    std::filesystem::create_directories(m_folder);
    std::ofstream conf(m_folder / "mosquitto.conf");
    // Run as root, mosquitto would change to its own user, which cannot
    // reach the test's folder: it stays the test's user.
    passwd entry {};
    passwd* user = nullptr;
    std::vector<char> names(16384);
    if (getpwuid_r(getuid(), &entry, names.data(), names.size(), &user) != 0)
        user = nullptr;
    conf << "listener " << m_port << " 127.0.0.1\n"
         << "user " << (user ? user->pw_name : "root") << "\n"
         << "persistence true\npersistence_location " << m_folder.string() << "/\n"
         << "log_dest file " << (m_folder / "mosquitto.log").string() << "\n"
         << (extra.empty() ? "allow_anonymous true\n" : extra);
}

PeerProcess::~PeerProcess()
{
    Stop();
}

bool PeerProcess::Start(const std::vector<std::string>& command, int port)
{
    const int quiet = open("/dev/null", O_WRONLY | O_CLOEXEC);
    m_pid = Spawn(command, -1, quiet);
    close(quiet);
    const auto deadline = Clock::now() + kPeerStartBound;
    while (m_pid > 0 && Clock::now() < deadline) {
        if (Accepts(port))
            return true;
        std::this_thread::sleep_for(kPollEvery);
    }
    return false;
}

void PeerProcess::Stop()
{
    if (m_pid <= 0)
        return;
    kill(m_pid, SIGTERM);
    const auto deadline = Clock::now() + kPeerStopBound;
    int status = 0;
    while (waitpid(m_pid, &status, WNOHANG) == 0) {
        if (Clock::now() > deadline) {
            kill(m_pid, SIGKILL);
            waitpid(m_pid, &status, 0);
            break;
        }
        std::this_thread::sleep_for(kExitPoll);
    }
    m_pid = -1;
}

void PeerProcess::Signal(int signal) const
{
    if (m_pid > 0)
        kill(m_pid, signal);
}

Broker::~Broker()
{
    Stop();
}

bool Broker::Start()
{
    return m_process.Start({TK47_MOSQUITTO_PATH, "-c", (m_folder / "mosquitto.conf").string()}, m_port);
}

void Broker::Stop()
{
    m_process.Stop();
}

Prometheus::Prometheus(const std::filesystem::path& folder, int metricsPort)
    : m_folder(folder)
    , m_port(FreePort())
{
    std::filesystem::create_directories(m_folder);
    std::ofstream(m_folder / "prometheus.yml") << "global:\n  scrape_interval: 1s\n"
                                                 "scrape_configs:\n  - job_name: tk47m\n    static_configs:\n"
                                                 "      - targets: ['127.0.0.1:"
                                              << metricsPort << "']\n";
}

bool Prometheus::Start()
{
    return m_process.Start({TK47_PROMETHEUS_PATH, "--config.file=" + (m_folder / "prometheus.yml").string(),
                            "--storage.tsdb.path=" + (m_folder / "data").string(),
                            "--web.listen-address=127.0.0.1:" + std::to_string(m_port)},
                           m_port);
}

std::optional<double> Prometheus::Query(const std::string& query) const
{
    std::string encoded;
    for (const char c : query) {
        if (std::isalnum(static_cast<unsigned char>(c)) || c == '_')
            encoded += c;
        else {
            char hex[4];
            std::snprintf(hex, sizeof hex, "%%%02X", static_cast<unsigned char>(c));
            encoded += hex;
        }
    }
    const auto body = HttpGet(m_port, "/api/v1/query?query=" + encoded);
    // {"status":"success","data":{"resultType":"vector","result":[{"metric":{...},"value":[1.7e9,"43"]}]}}
    static const std::regex kValue(R"re("value":\[[0-9.e+]+,"([^"]+)"\])re");
    std::smatch match;
    if (!body || !std::regex_search(*body, match, kValue))
        return std::nullopt;
    return std::stod(match[1].str());
}

Watcher::Watcher(int port, const std::string& id, const std::string& user, const std::string& password)
{
    InitialiseLibrary();
    m_client = mosquitto_new(id.c_str(), false, this);
    if (!user.empty())
        mosquitto_username_pw_set(m_client, user.c_str(), password.c_str());
    mosquitto_connect_callback_set(m_client, &Watcher::OnConnect);
    mosquitto_message_callback_set(m_client, &Watcher::OnMessage);
    mosquitto_subscribe_callback_set(m_client, &Watcher::OnSubscribe);
    mosquitto_reconnect_delay_set(m_client, 1, 1, false);
    mosquitto_connect(m_client, "127.0.0.1", port, 30);
    mosquitto_loop_start(m_client);
    const auto deadline = Clock::now() + kSubscribeBound;
    while (Clock::now() < deadline) {
        {
            const std::lock_guard lock(m_mutex);
            if (m_subscribed)
                return;
        }
        std::this_thread::sleep_for(kExitPoll);
    }
}

void Watcher::OnSubscribe(mosquitto* /*client*/, void* self, int /*mid*/, int /*count*/, const int* /*granted*/)
{
    auto& watcher = *static_cast<Watcher*>(self);
    const std::lock_guard lock(watcher.m_mutex);
    watcher.m_subscribed = true;
}

Watcher::~Watcher()
{
    mosquitto_disconnect(m_client);
    mosquitto_loop_stop(m_client, true);
    mosquitto_destroy(m_client);
}

void Watcher::OnConnect(mosquitto* client, void* /*self*/, int code)
{
    if (code == 0)
        mosquitto_subscribe(client, nullptr, "#", 1);
}

void Watcher::OnMessage(mosquitto* /*client*/, void* self, const mosquitto_message* message)
{
    auto& watcher = *static_cast<Watcher*>(self);
    const std::lock_guard lock(watcher.m_mutex);
    watcher.m_messages.push_back({message->topic, std::string(static_cast<const char*>(message->payload), static_cast<std::size_t>(message->payloadlen)),
                                  message->retain});
}

bool Watcher::WaitFor(const std::function<bool(const std::vector<Delivered>&)>& done, std::chrono::milliseconds bound)
{
    const auto deadline = Clock::now() + bound;
    while (!done(Messages())) {
        if (Clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(kPollEvery);
    }
    return true;
}

std::vector<Delivered> Watcher::Messages() const
{
    const std::lock_guard lock(m_mutex);
    return m_messages;
}

std::vector<std::string> Watcher::On(const std::string& topic) const
{
    std::vector<std::string> payloads;
    for (const Delivered& message : Messages()) {
        if (message.topic == topic)
            payloads.push_back(message.payload);
    }
    return payloads;
}

std::optional<std::string> HttpGet(int port, const std::string& path)
{
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const sockaddr_in address = Loopback(port);
    if (connect(fd, reinterpret_cast<const sockaddr*>(&address), sizeof address) != 0) {
        close(fd);
        return std::nullopt;
    }
    const std::string request = "GET " + path + " HTTP/1.1\r\nHost: 127.0.0.1\r\nConnection: close\r\n\r\n";
    if (write(fd, request.data(), request.size()) != static_cast<ssize_t>(request.size())) {
        close(fd);
        return std::nullopt;
    }
    // Read to the end of the body its Content-Length gives: the server may
    // keep the connection open whatever the request asked.
    std::string response;
    pollfd poller {fd, POLLIN, 0};
    char chunk[4096];
    std::optional<std::size_t> end;
    while (!(end && response.size() >= *end) && poll(&poller, 1, static_cast<int>(std::chrono::milliseconds(kHttpBound).count())) > 0) {
        const ssize_t got = read(fd, chunk, sizeof chunk);
        if (got <= 0)
            break;
        response.append(chunk, static_cast<std::size_t>(got));
        const std::size_t head = response.find("\r\n\r\n");
        std::smatch length;
        static const std::regex kLength("\r\ncontent-length: *([0-9]+)\r\n", std::regex::icase);
        const std::string headers = head == std::string::npos ? std::string() : response.substr(0, head + 2);
        if (!end && head != std::string::npos && std::regex_search(headers, length, kLength))
            end = head + 4 + std::stoul(length[1].str());
    }
    close(fd);
    const std::size_t body = response.find("\r\n\r\n");
    if (response.rfind("HTTP/1.1 200", 0) != 0 || body == std::string::npos)
        return std::nullopt;
    return response.substr(body + 4);
}

bool WriteRegisterOverTcp(int port, std::uint8_t unit, std::uint16_t address, std::uint16_t value)
{
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    const sockaddr_in loopback = Loopback(port);
    if (connect(fd, reinterpret_cast<const sockaddr*>(&loopback), sizeof loopback) != 0) {
        close(fd);
        return false;
    }
    // MBAP: transaction 1, protocol 0, 6 bytes follow, the unit; then the PDU.
    const std::uint8_t request[] = {0x00, 0x01, 0x00, 0x00, 0x00, 0x06, unit, 0x06, static_cast<std::uint8_t>(address >> 8),
                                    static_cast<std::uint8_t>(address & 0xFF), static_cast<std::uint8_t>(value >> 8),
                                    static_cast<std::uint8_t>(value & 0xFF)};
    std::string reply;
    if (write(fd, request, sizeof request) == static_cast<ssize_t>(sizeof request)) {
        pollfd poller {fd, POLLIN, 0};
        char chunk[64];
        while (reply.size() < sizeof request && poll(&poller, 1, static_cast<int>(std::chrono::milliseconds(kModbusBound).count())) > 0) {
            const ssize_t got = read(fd, chunk, sizeof chunk);
            if (got <= 0)
                break;
            reply.append(chunk, static_cast<std::size_t>(got));
        }
    }
    close(fd);
    return reply == std::string(reinterpret_cast<const char*>(request), sizeof request);
}

RunResult RunWithInput(const std::vector<std::string>& command, const std::string& input)
{
    RunResult result;
    char inputPath[] = "/tmp/tk47m-input-XXXXXX";
    const int in = mkostemp(inputPath, O_CLOEXEC);
    if (in < 0)
        return result;
    unlink(inputPath);
    if (write(in, input.data(), input.size()) != static_cast<ssize_t>(input.size()) || lseek(in, 0, SEEK_SET) != 0) {
        close(in);
        return result;
    }
    int out[2];
    if (pipe2(out, O_CLOEXEC) != 0) {
        close(in);
        return result;
    }
    const pid_t pid = Spawn(command, in, out[1]);
    close(in);
    close(out[1]);
    char chunk[4096];
    for (ssize_t got = 0; (got = read(out[0], chunk, sizeof chunk)) > 0;)
        result.output.append(chunk, static_cast<std::size_t>(got));
    close(out[0]);
    int status = 0;
    if (pid > 0 && waitpid(pid, &status, 0) == pid)
        result.status = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    return result;
}
