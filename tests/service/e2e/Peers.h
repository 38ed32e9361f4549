#pragma once

// The service's real peers for its end-to-end tests: a mosquitto broker of
// the test's own on a free loopback port, a client that watches what the
// broker delivers, and a plain HTTP GET. Each is stopped by its destructor,
// whatever the test's outcome.

#include <signal.h>
#include <sys/types.h>

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

struct mosquitto;

using namespace std::chrono_literals;

// A loopback TCP port nothing listens on now.
int FreePort();

// A peer program run as a child, its output to /dev/null (its own log file
// holds what it says); stopped with SIGTERM, then SIGKILL, at Stop or when
// destroyed.
class PeerProcess {
public:
    PeerProcess() = default;
    ~PeerProcess();
    PeerProcess(const PeerProcess&) = delete;
    PeerProcess& operator=(const PeerProcess&) = delete;

    // Starts it and waits until it takes connections on the port.
    bool Start(const std::vector<std::string>& command, int port);
    void Stop();
    void Signal(int signal) const;

private:
    pid_t m_pid = -1;
};

class Broker {
public:
    // extra: more lines for mosquitto.conf (password_file, ...).
    explicit Broker(std::filesystem::path folder, const std::string& extra = {});
    ~Broker();
    Broker(const Broker&) = delete;
    Broker& operator=(const Broker&) = delete;

    // Starts it on Port() and waits until it takes connections.
    bool Start();
    // SIGTERM, which has it save its sessions, and the wait for its end.
    void Stop();
    // SIGHUP: it reads its password file again.
    void Reload() const { m_process.Signal(SIGHUP); }
    int Port() const { return m_port; }
    std::string Url() const { return "mqtt://127.0.0.1:" + std::to_string(m_port); }

private:
    std::filesystem::path m_folder;
    int m_port;
    PeerProcess m_process;
};

// A Prometheus of the test's own that scrapes the given metrics port every
// second, its database in the folder.
class Prometheus {
public:
    Prometheus(const std::filesystem::path& folder, int metricsPort);
    bool Start();
    // The value of the query's first series, as the HTTP API gives it.
    std::optional<double> Query(const std::string& query) const;

private:
    std::filesystem::path m_folder;
    int m_port;
    PeerProcess m_process;
};

struct Delivered {
    std::string topic;
    std::string payload;
    bool retained = false;
};

// A subscriber to every topic at QoS 1 with a session the broker keeps, so
// that what is published while it reconnects waits for it. The constructor
// returns once the broker has confirmed the subscription (or past a bound).
class Watcher {
public:
    Watcher(int port, const std::string& id, const std::string& user = {}, const std::string& password = {});
    ~Watcher();
    Watcher(const Watcher&) = delete;
    Watcher& operator=(const Watcher&) = delete;

    // Waits until the messages so far satisfy the test; false past the bound.
    bool WaitFor(const std::function<bool(const std::vector<Delivered>&)>& done, std::chrono::milliseconds bound = 20s);
    std::vector<Delivered> Messages() const;
    // The payloads on one topic, in the order they came.
    std::vector<std::string> On(const std::string& topic) const;

private:
    static void OnConnect(mosquitto* client, void* self, int code);
    static void OnMessage(mosquitto* client, void* self, const struct mosquitto_message* message);
    static void OnSubscribe(mosquitto* client, void* self, int mid, int count, const int* granted);

    mosquitto* m_client = nullptr;
    mutable std::mutex m_mutex;
    std::vector<Delivered> m_messages;
    bool m_subscribed = false;
};

// A technician's Modbus TCP client on the loopback port: writes one holding
// register of the unit (function 06) and says whether the unit echoed it.
bool WriteRegisterOverTcp(int port, std::uint8_t unit, std::uint16_t address, std::uint16_t value);

// The body of http://127.0.0.1:port/path; nullopt when it cannot be had.
std::optional<std::string> HttpGet(int port, const std::string& path);

// A program's exit status and output (stdout and stderr together), the
// input given on its stdin.
struct RunResult {
    int status = -1;
    std::string output;
};
RunResult RunWithInput(const std::vector<std::string>& command, const std::string& input);
