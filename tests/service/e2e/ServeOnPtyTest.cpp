// tk47m serve end to end: the service as a child process against simulated
// transmitters on ptys (mapped as COMn), a mosquitto broker of the test's
// own, promtool and Prometheus. The expected temperatures come from the
// simulator's flags by the NTC equation, worked out by hand: 10 kΩ reads
// 25.0 °C, 4.7 kΩ 43.0 °C (43.018).

#include "cli/e2e/ToolProcess.h"
#include "service/e2e/Peers.h"
#include "sim/SimHarness.h"

#include <gtest/gtest.h>

#include <QDateTime>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <signal.h>
#include <sys/stat.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <memory>
#include <regex>

namespace {

constexpr auto kServeBound = 30s;
// Prometheus takes some seconds to start and scrapes every second.
constexpr auto kScrapeBound = 60s;
constexpr auto kPollEvery = 50ms;

QJsonObject Json(const std::string& payload)
{
    return QJsonDocument::fromJson(QByteArray::fromStdString(payload)).object();
}

std::int64_t Seq(const std::string& payload)
{
    return Json(payload).value(QStringLiteral("seq")).toInteger(-1);
}

// A unit's readings as a consumer takes them: any whose seq was seen
// already is a duplicate and dropped. What is left must rise by one each.
struct Taken {
    std::vector<std::int64_t> seqs;
    bool consecutive = true;
    bool timesInOrder = true;
};

Taken TakeReadings(const std::vector<std::string>& payloads)
{
    Taken taken;
    QDateTime lastTime;
    for (const std::string& payload : payloads) {
        const std::int64_t seq = Seq(payload);
        if (!taken.seqs.empty() && seq <= taken.seqs.back())
            continue;
        if (!taken.seqs.empty() && seq != taken.seqs.back() + 1)
            taken.consecutive = false;
        const QDateTime time = QDateTime::fromString(Json(payload).value(QStringLiteral("time")).toString(), Qt::ISODateWithMs);
        if (!time.isValid() || (lastTime.isValid() && time < lastTime))
            taken.timesInOrder = false;
        lastTime = time;
        taken.seqs.push_back(seq);
    }
    return taken;
}

// What a retained state went through: a state published twice in a row
// (at a connect and by its change at once) is one.
std::vector<std::string> Changes(std::vector<std::string> states)
{
    states.erase(std::unique(states.begin(), states.end()), states.end());
    return states;
}

std::size_t CountOn(const std::vector<Delivered>& messages, const std::string& topic)
{
    return static_cast<std::size_t>(std::count_if(messages.begin(), messages.end(), [&](const Delivered& m) { return m.topic == topic; }));
}

std::optional<std::string> LastOn(const std::vector<Delivered>& messages, const std::string& topic)
{
    for (auto it = messages.rbegin(); it != messages.rend(); ++it) {
        if (it->topic == topic)
            return it->payload;
    }
    return std::nullopt;
}

// A value of the metrics text: the first sample line that starts so.
std::optional<double> Sample(const std::string& text, const std::string& head)
{
    std::istringstream lines(text);
    for (std::string line; std::getline(lines, line);) {
        if (line.rfind(head + " ", 0) == 0)
            return std::stod(line.substr(head.size() + 1));
    }
    return std::nullopt;
}

class ServeOnPty : public ::testing::Test {
protected:
    // A simulator mapped as COM<port>.
    void StartSim(int port, const std::vector<std::string>& args)
    {
        std::vector<std::string> all {"--port", std::to_string(port)};
        all.insert(all.end(), args.begin(), args.end());
        m_sims[port] = std::make_unique<DeviceProcess>(TK47_SIM_PATH, all, m_home.Path());
        ASSERT_FALSE(m_sims[port]->SlavePath().empty()) << "the simulator did not come up";
    }
    void StopSim(int port) { m_sims.erase(port); }
    // A simulator behind a Modbus TCP gateway on the loopback port, no pty.
    void StartGateway(int port, const std::vector<std::string>& args)
    {
        std::vector<std::string> all {"--no-pty", "--listen", "tcp:" + std::to_string(port)};
        all.insert(all.end(), args.begin(), args.end());
        m_sims[-port] = std::make_unique<DeviceProcess>(TK47_SIM_PATH, all, m_home.Path());
        ASSERT_EQ(m_sims[-port]->SlavePath(), "tcp://127.0.0.1:" + std::to_string(port)) << "the gateway did not come up";
    }

    // The file's head: the broker (none when empty), the metrics port and
    // the state folder; lines follow.
    std::string Head(const std::string& brokerUrl, const std::string& mqttExtra = {}) const
    {
        // A unit pulled out is tried again within 2 s.
        std::string text = "site = \"hall2\"\nstate_folder = \"" + (m_home.Path() / "state").string() + "\"\nlongest_backoff = 2\n";
        if (!brokerUrl.empty())
            text += "[mqtt]\nurl = \"" + brokerUrl + "\"\nhome_assistant = true\n" + mqttExtra;
        text += "[prometheus]\nlisten = \"127.0.0.1:" + std::to_string(m_metricsPort) + "\"\n";
        return text;
    }

    static std::string Line(const std::string& name, int com, const std::string& stations)
    {
        return LineOn(name, "COM" + std::to_string(com), stations);
    }
    static std::string LineOn(const std::string& name, const std::string& port, const std::string& stations)
    {
        return "[[line]]\nname = \"" + name + "\"\nport = \"" + port + "\"\nstations = \"" + stations
               + "\"\ninterval = 0.2\ntimeout = 100\nretries = 0\n";
    }

    std::string WriteConfig(const std::string& text, const std::string& name = "serve.toml") const
    {
        const auto path = m_home.Path() / name;
        std::ofstream(path) << text;
        return path.string();
    }

    std::unique_ptr<ToolProcess> Serve(const std::string& config) const
    {
        return std::make_unique<ToolProcess>(std::vector<std::string> {"serve", "--config", config}, m_home.Path());
    }

    std::string Metrics() const { return HttpGet(m_metricsPort, "/metrics").value_or(std::string()); }

    // Waits until the metrics say so.
    bool WaitForSample(const std::string& head, const std::function<bool(double)>& done) const
    {
        const auto deadline = std::chrono::steady_clock::now() + kServeBound;
        while (std::chrono::steady_clock::now() < deadline) {
            const auto value = Sample(Metrics(), head);
            if (value && done(*value))
                return true;
            std::this_thread::sleep_for(kPollEvery);
        }
        return false;
    }

    // A run with no broker to take its readings, stopped by the signal once
    // it has queued at least `atLeast`; `queued` is what it had then.
    bool QueueThenStop(const std::string& config, double atLeast, int signal, double& queued, ToolResult* stopped = nullptr) const
    {
        auto run = Serve(config);
        if (!WaitForSample("tk47m_mqtt_queue_length", [&](double n) { return (queued = n) >= atLeast; }))
            return false;
        run->Signal(signal);
        const ToolResult result = run->Finish(kServeBound);
        if (stopped)
            *stopped = result;
        return true;
    }

    TempFolder m_home;
    int m_metricsPort = FreePort();
    std::map<int, std::unique_ptr<DeviceProcess>> m_sims;
};

const std::string kUnit1 = "tk47m/hall2/boiler/1";
const std::string kUnit2 = "tk47m/hall2/boiler/2";
const std::string kUnit3 = "tk47m/hall2/boiler/3";

TEST_F(ServeOnPty, PublishesEachUnitAsTheSimulatorHasIt)
{
    StartSim(1, {"--station", "1,2", "--res", "1:2=4700", "--open", "2:3", "--id", "4711,4712"});
    Broker broker(m_home.Path() / "broker");
    ASSERT_TRUE(broker.Start());
    Watcher watcher(broker.Port(), "watcher");
    auto serve = Serve(WriteConfig(Head(broker.Url()) + Line("boiler", 1, "1-3")));
    ASSERT_TRUE(watcher.WaitFor([](const auto& m) { return CountOn(m, kUnit1) >= 3 && CountOn(m, kUnit3) >= 1; }))
        << serve->Finish(1s).err;

    const QJsonObject one = Json(watcher.On(kUnit1).back());
    EXPECT_EQ(one.value(QStringLiteral("temperatures")).toArray().at(0).toDouble(), 25.0);
    EXPECT_EQ(one.value(QStringLiteral("temperatures")).toArray().at(1).toDouble(), 43.0);
    EXPECT_EQ(one.value(QStringLiteral("channels")).toArray().at(1).toString(), QStringLiteral("ok"));
    EXPECT_EQ(one.value(QStringLiteral("hardware_id")).toInt(), 4711);
    EXPECT_EQ(one.value(QStringLiteral("module_temperature")).toDouble(), 25.3);
    const Taken taken = TakeReadings(watcher.On(kUnit1));
    EXPECT_EQ(taken.seqs.front(), 1);
    EXPECT_TRUE(taken.consecutive);
    EXPECT_TRUE(taken.timesInOrder);

    const QJsonObject two = Json(watcher.On(kUnit2).back());
    EXPECT_TRUE(two.value(QStringLiteral("temperatures")).toArray().at(2).isNull());
    EXPECT_EQ(two.value(QStringLiteral("channels")).toArray().at(2).toString(), QStringLiteral("sensor error"));
    EXPECT_EQ(two.value(QStringLiteral("temperatures")).toArray().at(3).toDouble(), 25.0);
    EXPECT_EQ(two.value(QStringLiteral("hardware_id")).toInt(), 4712);

    const QJsonObject three = Json(watcher.On(kUnit3).back());
    for (const auto& value : three.value(QStringLiteral("temperatures")).toArray())
        EXPECT_TRUE(value.isNull());
    EXPECT_EQ(three.value(QStringLiteral("channels")).toArray().at(0).toString(), QStringLiteral("unit offline"));

    EXPECT_EQ(watcher.On(kUnit1 + "/availability"), std::vector<std::string> {"online"});
    EXPECT_EQ(watcher.On(kUnit3 + "/availability"), std::vector<std::string> {"offline"});
    EXPECT_EQ(watcher.On("tk47m/hall2/status").back(), "online");
    const auto discovery = watcher.On("homeassistant/sensor/tk47m_hall2_boiler_1/ch2/config");
    ASSERT_EQ(discovery.size(), 1u);
    const QJsonObject sensor = Json(discovery.front());
    EXPECT_EQ(sensor.value(QStringLiteral("state_topic")).toString().toStdString(), kUnit1);
    EXPECT_EQ(sensor.value(QStringLiteral("device_class")).toString(), QStringLiteral("temperature"));
    EXPECT_TRUE(sensor.value(QStringLiteral("device")).toObject().value(QStringLiteral("identifiers")).toArray().contains(QStringLiteral("tk47m_id_4711")));

    // promtool is the judge of the format; the values are the simulator's.
    const std::string metrics = Metrics();
    const RunResult check = RunWithInput({TK47_PROMTOOL_PATH, "check", "metrics"}, metrics);
    EXPECT_EQ(check.status, 0) << check.output << metrics;
    EXPECT_EQ(Sample(metrics, R"(tk47m_temperature_celsius{line="boiler",station="1",channel="2"})"), 43.0);
    EXPECT_EQ(Sample(metrics, R"(tk47m_unit_up{line="boiler",station="1"})"), 1.0);
    EXPECT_EQ(Sample(metrics, R"(tk47m_unit_up{line="boiler",station="3"})"), 0.0);
    EXPECT_FALSE(Sample(metrics, R"(tk47m_temperature_celsius{line="boiler",station="2",channel="3"})"));
    EXPECT_GT(Sample(metrics, R"(tk47m_requests_total{line="boiler",station="3",result="no_answer"})").value_or(0), 0.0);
    // Every answer of the unit is timed, none of the silent one's.
    const auto answers = Sample(metrics, R"(tk47m_requests_total{line="boiler",station="1",result="answer"})");
    EXPECT_GT(answers.value_or(0), 0.0);
    EXPECT_EQ(Sample(metrics, R"(tk47m_response_time_seconds_count{line="boiler",station="1"})"), answers);
    EXPECT_EQ(Sample(metrics, R"(tk47m_response_time_seconds_count{line="boiler",station="3"})"), 0.0);

    serve->Signal(SIGTERM);
    const ToolResult stopped = serve->Finish(kServeBound);
    EXPECT_EQ(stopped.exitCode, 0) << stopped.err;
    EXPECT_TRUE(watcher.WaitFor([](const auto& m) { return LastOn(m, "tk47m/hall2/status") == "offline"; }));
}

TEST_F(ServeOnPty, APrometheusScrapesTheTemperatures)
{
    StartSim(1, {"--station", "1", "--res", "2=4700"});
    auto serve = Serve(WriteConfig(Head({}) + Line("boiler", 1, "1")));
    Prometheus prometheus(m_home.Path() / "prometheus", m_metricsPort);
    ASSERT_TRUE(prometheus.Start());
    const auto deadline = std::chrono::steady_clock::now() + kScrapeBound;
    std::optional<double> value;
    while (!value && std::chrono::steady_clock::now() < deadline) {
        value = prometheus.Query(R"(tk47m_temperature_celsius{line="boiler",station="1",channel="2"})");
        std::this_thread::sleep_for(kPollEvery);
    }
    EXPECT_EQ(value, 43.0) << serve->Finish(1s).err;
    EXPECT_EQ(prometheus.Query(R"(up{job="tk47m"})"), 1.0);
    EXPECT_EQ(prometheus.Query(R"(tk47m_unit_up{line="boiler",station="1"})"), 1.0);
}

TEST_F(ServeOnPty, ABrokerAwayForAWhileGetsEveryReadingInOrder)
{
    StartSim(1, {"--station", "1"});
    Broker broker(m_home.Path() / "broker");
    ASSERT_TRUE(broker.Start());
    Watcher watcher(broker.Port(), "watcher");
    auto serve = Serve(WriteConfig(Head(broker.Url()) + Line("boiler", 1, "1")));
    ASSERT_TRUE(watcher.WaitFor([](const auto& m) { return CountOn(m, kUnit1) >= 2; }));
    broker.Stop();
    ASSERT_TRUE(serve->WaitForError("lost")) << serve->Finish(1s).err;
    ASSERT_TRUE(WaitForSample("tk47m_mqtt_queue_length", [](double n) { return n >= 5; }));
    ASSERT_TRUE(broker.Start());
    ASSERT_TRUE(serve->WaitForError("back"));
    const std::int64_t queuedUpTo = Seq(watcher.On(kUnit1).back()) + 5;
    ASSERT_TRUE(watcher.WaitFor([&](const auto& m) {
        const auto last = LastOn(m, kUnit1);
        return last && Seq(*last) > queuedUpTo + 2;
    })) << serve->Finish(1s).err;
    const Taken taken = TakeReadings(watcher.On(kUnit1));
    EXPECT_EQ(taken.seqs.front(), 1);
    EXPECT_TRUE(taken.consecutive);
    EXPECT_TRUE(taken.timesInOrder);
}

TEST_F(ServeOnPty, ALoginRefusedKeepsTheReadingsUntilSighupBringsTheRightPassword)
{
    const auto folder = m_home.Path() / "broker";
    std::filesystem::create_directories(folder);
    const auto passwords = folder / "passwords";
    ASSERT_EQ(RunWithInput({TK47_MOSQUITTO_PASSWD_PATH, "-c", "-b", passwords.string(), "svc", "right"}, "").status, 0);
    ASSERT_EQ(RunWithInput({TK47_MOSQUITTO_PASSWD_PATH, "-b", passwords.string(), "watch", "look"}, "").status, 0);
    Broker broker(folder, "allow_anonymous false\npassword_file " + passwords.string() + "\n");
    ASSERT_TRUE(broker.Start());
    Watcher watcher(broker.Port(), "watcher", "watch", "look");
    StartSim(1, {"--station", "1"});
    for (const auto& [file, word] : {std::pair {"wrong", "wrong\n"}, std::pair {"right", "right\n"}}) {
        std::ofstream(m_home.Path() / file) << word;
        ::chmod((m_home.Path() / file).c_str(), 0600);
    }
    const auto login = [&](const std::string& file) {
        return Head(broker.Url(), "user = \"svc\"\npassword_file = \"" + (m_home.Path() / file).string() + "\"\n") + Line("boiler", 1, "1");
    };
    const std::string config = WriteConfig(login("wrong"));
    auto serve = Serve(config);
    ASSERT_TRUE(serve->WaitForError("refused the connection"));
    ASSERT_TRUE(WaitForSample("tk47m_mqtt_queue_length", [](double n) { return n >= 3; }));
    WriteConfig(login("right"));
    serve->Signal(SIGHUP);
    ASSERT_TRUE(serve->WaitForError("connected"));
    ASSERT_TRUE(watcher.WaitFor([](const auto& m) { return CountOn(m, kUnit1) >= 6; })) << serve->Finish(1s).err;
    const Taken taken = TakeReadings(watcher.On(kUnit1));
    EXPECT_EQ(taken.seqs.front(), 1);
    EXPECT_TRUE(taken.consecutive);
}

// A CA of the test's own signs the broker's certificate for 127.0.0.1; the
// watcher reads on the broker's plain listener.
// The broker's own password file put right: the service, trying again at
// its back-off, gets in by itself.
TEST_F(ServeOnPty, ALoginRefusedIsTriedAgainUntilTheBrokerTakesIt)
{
    const auto folder = m_home.Path() / "broker";
    std::filesystem::create_directories(folder);
    const std::string passwords = (folder / "passwords").string();
    const auto setPassword = [&](const char* user, const char* password, bool create) {
        std::vector<std::string> command {TK47_MOSQUITTO_PASSWD_PATH, "-b", passwords, user, password};
        if (create)
            command.insert(command.begin() + 1, "-c");
        return RunWithInput(command, "").status;
    };
    ASSERT_EQ(setPassword("svc", "other", true), 0);
    ASSERT_EQ(setPassword("watch", "look", false), 0);
    Broker broker(folder, "allow_anonymous false\npassword_file " + passwords + "\n");
    ASSERT_TRUE(broker.Start());
    Watcher watcher(broker.Port(), "watcher", "watch", "look");
    StartSim(1, {"--station", "1"});
    std::ofstream(m_home.Path() / "password") << "right\n";
    ::chmod((m_home.Path() / "password").c_str(), 0600);
    auto serve = Serve(WriteConfig(Head(broker.Url(), "user = \"svc\"\npassword_file = \"" + (m_home.Path() / "password").string() + "\"\n")
                                   + Line("boiler", 1, "1")));
    ASSERT_TRUE(serve->WaitForError("refused the connection"));
    ASSERT_EQ(setPassword("svc", "right", false), 0);
    broker.Reload();
    ASSERT_TRUE(serve->WaitForError("connected")) << serve->Finish(1s).err;
    ASSERT_TRUE(watcher.WaitFor([](const auto& m) { return CountOn(m, kUnit1) >= 3; })) << serve->Finish(1s).err;
    const Taken taken = TakeReadings(watcher.On(kUnit1));
    EXPECT_EQ(taken.seqs.front(), 1);
    EXPECT_TRUE(taken.consecutive);
}

TEST_F(ServeOnPty, OverTlsTheBrokersCertificateIsVerified)
{
    const auto folder = m_home.Path() / "broker";
    std::filesystem::create_directories(folder);
    const auto file = [&](const char* name) { return (folder / name).string(); };
    const std::vector<std::vector<std::string>> steps = {
        {TK47_OPENSSL_PATH, "req", "-x509", "-newkey", "rsa:2048", "-nodes", "-keyout", file("ca.key"), "-out", file("ca.crt"),
         "-subj", "/CN=tk47m test CA", "-days", "2"},
        {TK47_OPENSSL_PATH, "req", "-newkey", "rsa:2048", "-nodes", "-keyout", file("server.key"), "-out", file("server.csr"),
         "-subj", "/CN=127.0.0.1", "-addext", "subjectAltName=IP:127.0.0.1"},
        {TK47_OPENSSL_PATH, "x509", "-req", "-in", file("server.csr"), "-CA", file("ca.crt"), "-CAkey", file("ca.key"),
         "-CAcreateserial", "-out", file("server.crt"), "-days", "2", "-copy_extensions", "copy"},
    };
    for (const auto& step : steps) {
        const RunResult made = RunWithInput(step, "");
        ASSERT_EQ(made.status, 0) << made.output;
    }
    const int tlsPort = FreePort();
    Broker broker(folder, "allow_anonymous true\nlistener " + std::to_string(tlsPort) + " 127.0.0.1\ncafile " + file("ca.crt")
                              + "\ncertfile " + file("server.crt") + "\nkeyfile " + file("server.key") + "\n");
    ASSERT_TRUE(broker.Start());
    Watcher watcher(broker.Port(), "watcher");
    StartSim(1, {"--station", "1"});
    const std::string url = "mqtts://127.0.0.1:" + std::to_string(tlsPort);
    {
        // The system's authorities do not know the test's CA. Its queue is
        // its own: what it kept would go out with the next run's.
        std::string head = Head(url);
        head.replace(head.find("/state\""), 7, "/untrusting\"");
        auto untrusting = Serve(WriteConfig(head + Line("boiler", 1, "1"), "untrusting.toml"));
        EXPECT_TRUE(untrusting->WaitForError("certificate verify failed")) << untrusting->Finish(1s).err;
    }
    EXPECT_TRUE(watcher.On(kUnit1).empty());
    auto serve = Serve(WriteConfig(Head(url, "ca_file = \"" + file("ca.crt") + "\"\n") + Line("boiler", 1, "1")));
    ASSERT_TRUE(watcher.WaitFor([](const auto& m) { return CountOn(m, kUnit1) >= 2; })) << serve->Finish(1s).err;
    EXPECT_TRUE(TakeReadings(watcher.On(kUnit1)).consecutive);
}

TEST_F(ServeOnPty, AFullQueueDropsTheOldestAndSaysSo)
{
    StartSim(1, {"--station", "1"});
    // The watcher's session is made first and kept by the broker, so that
    // it misses nothing however soon the service is back.
    Broker broker(m_home.Path() / "broker");
    ASSERT_TRUE(broker.Start());
    Watcher watcher(broker.Port(), "watcher");
    broker.Stop();
    auto serve = Serve(WriteConfig("queue_limit = 10\n" + Head(broker.Url()) + Line("boiler", 1, "1")));
    ASSERT_TRUE(WaitForSample("tk47m_mqtt_queue_dropped_total", [](double n) { return n >= 3; })) << serve->Finish(1s).err;
    EXPECT_TRUE(serve->WaitForError("queue full at 10 readings: the oldest dropped, 1 so far"));
    ASSERT_TRUE(broker.Start());
    // What comes is the newest ten and on; the first ones are gone.
    ASSERT_TRUE(watcher.WaitFor([](const auto& m) { return CountOn(m, kUnit1) >= 12; })) << serve->Finish(1s).err;
    const std::vector<std::string> readings = watcher.On(kUnit1);
    const Taken taken = TakeReadings(readings);
    EXPECT_GT(taken.seqs.front(), 3);
    EXPECT_TRUE(taken.timesInOrder);
    // A reading that comes while the queue is still full, before the broker
    // has taken the first one back, drops one more of the oldest: a gap may
    // open among the first ten, never after them.
    const Taken after = TakeReadings(std::vector<std::string>(readings.begin() + 10, readings.end()));
    EXPECT_TRUE(after.consecutive);
}

TEST_F(ServeOnPty, AKillMidQueueLosesNoReadingThatWasQueued)
{
    StartSim(1, {"--station", "1"});
    Broker broker(m_home.Path() / "broker");
    const std::string config = WriteConfig(Head(broker.Url()) + Line("boiler", 1, "1"));
    double queued = 0;
    ASSERT_TRUE(QueueThenStop(config, 5, SIGKILL, queued));
    ASSERT_TRUE(broker.Start());
    Watcher watcher(broker.Port(), "watcher");
    auto second = Serve(config);
    // The second run numbers from past the first one's block.
    ASSERT_TRUE(watcher.WaitFor([](const auto& m) {
        const auto last = LastOn(m, kUnit1);
        return last && Seq(*last) > 1001;
    })) << second->Finish(1s).err;
    std::vector<std::string> firstRun;
    for (const std::string& payload : watcher.On(kUnit1)) {
        if (Seq(payload) < 1000)
            firstRun.push_back(payload);
    }
    const Taken taken = TakeReadings(firstRun);
    ASSERT_FALSE(taken.seqs.empty());
    EXPECT_EQ(taken.seqs.front(), 1);
    EXPECT_TRUE(taken.consecutive);
    EXPECT_GE(static_cast<double>(taken.seqs.size()), queued);
}

// Stopped by SIGTERM with readings waiting for the broker, then started
// again with the broker there: the first run's readings all come, in order
// and before the second run's, numbered on from where they were; any that
// comes twice is the same reading under the same seq.
TEST_F(ServeOnPty, ASigtermWithAQueueLosesNothingAndTheNextRunSendsItInOrder)
{
    StartSim(1, {"--station", "1,2"});
    Broker broker(m_home.Path() / "broker");
    const std::string config = WriteConfig(Head(broker.Url()) + Line("boiler", 1, "1-2"));
    double queued = 0;
    ToolResult stopped;
    ASSERT_TRUE(QueueThenStop(config, 10, SIGTERM, queued, &stopped));
    ASSERT_EQ(stopped.exitCode, 0) << stopped.err;
    EXPECT_NE(stopped.err.find("stopped"), std::string::npos) << stopped.err;
    ASSERT_TRUE(broker.Start());
    Watcher watcher(broker.Port(), "watcher");
    auto second = Serve(config);
    ASSERT_TRUE(second->WaitForError("readings from before wait for the broker")) << second->Finish(1s).err;
    const auto secondRunHeard = [](const std::vector<Delivered>& m, const std::string& topic) {
        return std::any_of(m.begin(), m.end(), [&](const Delivered& d) { return d.topic == topic && Seq(d.payload) > 1000; });
    };
    ASSERT_TRUE(watcher.WaitFor([&](const auto& m) { return secondRunHeard(m, kUnit1) && secondRunHeard(m, kUnit2); }))
        << second->Finish(1s).err;

    std::size_t firstRun = 0;
    for (const std::string& topic : {kUnit1, kUnit2}) {
        SCOPED_TRACE(topic);
        const std::vector<std::string> readings = watcher.On(topic);
        std::map<std::int64_t, std::string> bySeq;
        for (const std::string& payload : readings) {
            const auto known = bySeq.try_emplace(Seq(payload), payload).first;
            EXPECT_EQ(known->second, payload) << "two readings under seq " << Seq(payload);
        }
        const Taken taken = TakeReadings(readings);
        EXPECT_TRUE(taken.timesInOrder);
        // Each run's numbers follow on without a gap, the first's from 1;
        // the second begins past the first one's block.
        const std::vector<std::int64_t>& seqs = taken.seqs;
        const auto second = std::find_if(seqs.begin(), seqs.end(), [](std::int64_t n) { return n > 1000; });
        ASSERT_NE(second, seqs.begin());
        ASSERT_NE(second, seqs.end());
        EXPECT_EQ(seqs.front(), 1);
        EXPECT_EQ(*second, 1001);
        for (auto it = seqs.begin() + 1; it != seqs.end(); ++it) {
            if (it != second) {
                EXPECT_EQ(*it, *(it - 1) + 1);
            }
        }
        firstRun += static_cast<std::size_t>(second - seqs.begin());
    }
    EXPECT_GE(static_cast<double>(firstRun), queued);
}

TEST_F(ServeOnPty, ALinePulledOutHoldsUpNoOtherAndComesBackWithItsNewUnit)
{
    StartSim(1, {"--station", "1"});
    StartSim(2, {"--station", "1", "--id", "4711"});
    Broker broker(m_home.Path() / "broker");
    ASSERT_TRUE(broker.Start());
    Watcher watcher(broker.Port(), "watcher");
    auto serve = Serve(WriteConfig(Head(broker.Url()) + Line("boiler", 1, "1") + Line("kiln", 2, "1")));
    const std::string kiln = "tk47m/hall2/kiln/1";
    ASSERT_TRUE(watcher.WaitFor([&](const auto& m) { return CountOn(m, kiln) >= 2; }));
    StopSim(2);
    ASSERT_TRUE(watcher.WaitFor([&](const auto& m) { return LastOn(m, kiln + "/availability") == "offline"; })) << serve->Finish(1s).err;
    const std::size_t boilerBefore = watcher.On(kUnit1).size();
    ASSERT_TRUE(watcher.WaitFor([&](const auto& m) { return CountOn(m, kUnit1) >= boilerBefore + 5; }));
    EXPECT_EQ(Json(watcher.On(kUnit1).back()).value(QStringLiteral("channels")).toArray().at(0).toString(), QStringLiteral("ok"));

    StartSim(2, {"--station", "1", "--id", "5000"});
    ASSERT_TRUE(watcher.WaitFor([&](const auto& m) { return LastOn(m, kiln + "/availability") == "online"; }, 90s)) << serve->Finish(1s).err;
    ASSERT_TRUE(serve->WaitForError("hardware ID 5000 where 4711 was"));
    const auto swapped = [&](const Delivered& m) {
        return m.topic == kiln && Json(m.payload).value(QStringLiteral("replaced_hardware_id")).toInt() == 4711;
    };
    ASSERT_TRUE(watcher.WaitFor([&](const auto& m) { return std::any_of(m.begin(), m.end(), swapped); }));
    const auto messages = watcher.Messages();
    EXPECT_EQ(Json(std::find_if(messages.begin(), messages.end(), swapped)->payload).value(QStringLiteral("hardware_id")).toInt(), 5000);
    EXPECT_TRUE(watcher.WaitFor([](const auto& m) { return CountOn(m, "homeassistant/sensor/tk47m_hall2_kiln_1/ch1/config") >= 2; }));
}

// One unit of three on a line is pulled out and put back: the simulator's
// gateway side moves station 2 to station 200 and back, as a unit taken off
// the bus and plugged in again. It goes offline and comes back as itself;
// the two others keep their values and their cadence: a silent unit costs
// the line at most one deadline (1 s here) a cycle.
TEST_F(ServeOnPty, AUnitPulledOutOfALineGoesAndComesBackWhileTheOthersKeepTheirPace)
{
    const int gateway = FreePort();
    StartSim(1, {"--station", "1,2,3", "--id", "100", "--res", "2:1=4700", "--res", "3:2=4700", "--listen", "tcp:" + std::to_string(gateway)});
    Broker broker(m_home.Path() / "broker");
    ASSERT_TRUE(broker.Start());
    Watcher watcher(broker.Port(), "watcher");
    std::string line = Line("boiler", 1, "1-3");
    line.replace(line.find("timeout = 100"), 13, "timeout = 1000");
    auto serve = Serve(WriteConfig(Head(broker.Url()) + line));
    const auto units = [](const auto& m) { return CountOn(m, kUnit1) >= 3 && CountOn(m, kUnit2) >= 3 && CountOn(m, kUnit3) >= 3; };
    ASSERT_TRUE(watcher.WaitFor(units)) << serve->Finish(1s).err;

    ASSERT_TRUE(WriteRegisterOverTcp(gateway, 2, 0x0001, 200));
    ASSERT_TRUE(watcher.WaitFor([](const auto& m) { return LastOn(m, kUnit2 + "/availability") == "offline"; })) << serve->Finish(1s).err;
    ASSERT_TRUE(serve->WaitForError("line boiler station 2: unit lost"));
    // Out for some seconds: asked again and again at its back-off.
    const std::size_t before = watcher.On(kUnit1).size();
    ASSERT_TRUE(watcher.WaitFor([&](const auto& m) { return CountOn(m, kUnit1) >= before + 15; }));
    ASSERT_TRUE(WriteRegisterOverTcp(gateway, 200, 0x0001, 2));
    ASSERT_TRUE(watcher.WaitFor([](const auto& m) { return LastOn(m, kUnit2 + "/availability") == "online"; })) << serve->Finish(1s).err;
    ASSERT_TRUE(serve->WaitForError("line boiler station 2: unit found"));
    ASSERT_TRUE(watcher.WaitFor([](const auto& m) {
        const auto last = LastOn(m, kUnit2);
        return last && Json(*last).value(QStringLiteral("channels")).toArray().at(0).toString() == QStringLiteral("ok");
    }));

    EXPECT_EQ(Changes(watcher.On(kUnit2 + "/availability")), (std::vector<std::string> {"online", "offline", "online"}));
    const QJsonObject back = Json(*LastOn(watcher.Messages(), kUnit2));
    EXPECT_EQ(back.value(QStringLiteral("temperatures")).toArray().at(0).toDouble(), 43.0);
    EXPECT_EQ(back.value(QStringLiteral("hardware_id")).toInt(), 101);
    for (const std::string& payload : watcher.On(kUnit2))
        EXPECT_FALSE(Json(payload).contains(QStringLiteral("replaced_hardware_id"))) << payload;

    // The others: never anything but fresh, each its own values, every
    // reading there, and no wait between two of them near three deadlines.
    struct Other {
        std::string topic;
        int channel;
        double value;
    };
    for (const Other& other : {Other {kUnit1, 0, 25.0}, Other {kUnit3, 1, 43.0}}) {
        SCOPED_TRACE(other.topic);
        const std::vector<std::string> readings = watcher.On(other.topic);
        EXPECT_EQ(Changes(watcher.On(other.topic + "/availability")), std::vector<std::string> {"online"});
        EXPECT_TRUE(TakeReadings(readings).consecutive);
        QDateTime last;
        qint64 longest = 0;
        for (const std::string& payload : readings) {
            const QJsonObject reading = Json(payload);
            for (const auto& state : reading.value(QStringLiteral("channels")).toArray())
                EXPECT_EQ(state.toString(), QStringLiteral("ok")) << payload;
            EXPECT_EQ(reading.value(QStringLiteral("temperatures")).toArray().at(other.channel).toDouble(), other.value) << payload;
            const QDateTime time = QDateTime::fromString(reading.value(QStringLiteral("time")).toString(), Qt::ISODateWithMs);
            if (last.isValid())
                longest = std::max(longest, last.msecsTo(time));
            last = time;
        }
        // The interval (0.2 s) and one deadline (1 s) at most, with room
        // for a loaded machine; asked with two retries, the silent unit
        // would cost 3 s.
        EXPECT_LT(longest, 2500) << "the longest wait between two readings, in ms";
    }
}

TEST_F(ServeOnPty, AGatewayThatDropsTheConnectionIsConnectedAgain)
{
    const int port = FreePort();
    StartGateway(port, {"--station", "1"});
    Broker broker(m_home.Path() / "broker");
    ASSERT_TRUE(broker.Start());
    Watcher watcher(broker.Port(), "watcher");
    // Station 2 is on no bus: the gateway answers for it with exception 0B.
    auto serve = Serve(WriteConfig(Head(broker.Url()) + LineOn("gw", "tcp://127.0.0.1:" + std::to_string(port), "1-2")));
    const std::string unit = "tk47m/hall2/gw/1";
    ASSERT_TRUE(watcher.WaitFor([&](const auto& m) { return LastOn(m, unit + "/availability") == "online"; })) << serve->Finish(1s).err;
    m_sims.clear();
    ASSERT_TRUE(watcher.WaitFor([&](const auto& m) { return LastOn(m, unit + "/availability") == "offline"; })) << serve->Finish(1s).err;
    StartGateway(port, {"--station", "1"});
    ASSERT_TRUE(watcher.WaitFor([&](const auto& m) { return LastOn(m, unit + "/availability") == "online"; })) << serve->Finish(1s).err;
    // The reading itself comes through the queue, after the retained state.
    ASSERT_TRUE(watcher.WaitFor([&](const auto& m) {
        const auto last = LastOn(m, unit);
        return last && Json(*last).value(QStringLiteral("channels")).toArray().at(0).toString() == QStringLiteral("ok");
    }));
    EXPECT_EQ(Json(*LastOn(watcher.Messages(), unit)).value(QStringLiteral("temperatures")).toArray().at(0).toDouble(), 25.0);
    EXPECT_EQ(LastOn(watcher.Messages(), "tk47m/hall2/gw/2/availability"), "offline");
    // Station 2 may have been asked only after the first drop, and be backing
    // off since: its gateway's exception is counted once it is asked again.
    EXPECT_TRUE(WaitForSample(R"(tk47m_requests_total{line="gw",station="2",result="exception"})",
                              [](double n) { return n > 0; }));
}

// Two units at one station answer at once: garbled, never a reading.
TEST_F(ServeOnPty, TwoUnitsAtOneStationAreNeverTakenForOne)
{
    StartSim(1, {"--station", "1,3,3"});
    auto serve = Serve(WriteConfig(Head({}) + Line("boiler", 1, "1,3")));
    ASSERT_TRUE(WaitForSample(R"(tk47m_dropped_replies_total{line="boiler",station="3",reason="garbled"})", [](double n) { return n >= 3; }))
        << serve->Finish(1s).err;
    const std::string metrics = Metrics();
    EXPECT_EQ(Sample(metrics, R"(tk47m_unit_up{line="boiler",station="3"})"), 0.0);
    EXPECT_EQ(Sample(metrics, R"(tk47m_unit_up{line="boiler",station="1"})"), 1.0);
    EXPECT_FALSE(Sample(metrics, R"(tk47m_temperature_celsius{line="boiler",station="3",channel="1"})"));
}

TEST_F(ServeOnPty, APortNamedTwiceIsRefusedBeforeAnythingIsOpened)
{
    StartSim(1, {"--station", "1"});
    const std::string config = WriteConfig(Head("mqtt://127.0.0.1:1") + Line("boiler", 1, "1") + Line("kiln", 1, "2"));
    const ToolResult result = RunTool({"serve", "--config", config}, m_home.Path());
    EXPECT_EQ(result.exitCode, 1);
    EXPECT_EQ(result.err, "tk47m: " + config + ":16: line[2].port: \"COM1\" is line \"boiler\"'s port too: one line a port\n");
}

TEST_F(ServeOnPty, CheckSaysWhatWouldBePolled)
{
    const std::string config = WriteConfig(Head("mqtt://127.0.0.1:1883") + Line("boiler", 1, "1-3,7"));
    const ToolResult result = RunTool({"serve", "--check", config, "--json"}, m_home.Path());
    ASSERT_EQ(result.exitCode, 0) << result.err;
    const QJsonObject check = Json(result.out);
    const QJsonObject line = check.value(QStringLiteral("lines")).toArray().at(0).toObject();
    EXPECT_EQ(line.value(QStringLiteral("stations")).toArray(), (QJsonArray {1, 2, 3, 7}));
    EXPECT_EQ(line.value(QStringLiteral("mode")).toString(), QStringLiteral("9600 8N1"));
    EXPECT_EQ(line.value(QStringLiteral("topic")).toString(), QStringLiteral("tk47m/hall2/boiler/STATION"));
}

} // namespace
