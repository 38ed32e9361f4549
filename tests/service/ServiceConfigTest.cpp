// The service's TOML file: good files give the settings written in them,
// bad ones the one line that names the file, the line and the key.

#include "service/ServiceConfig.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <sys/stat.h>

#include <string>

namespace {

constexpr const char* kLine = R"(
[[line]]
name = "boiler"
port = "COM3"
stations = "1-4,7"
interval = 2
)";

struct BadFile {
    const char* name;
    std::string text;
    const char* message; // after "PATH:"
};

void PrintTo(const BadFile& row, std::ostream* os)
{
    *os << row.name;
}

const std::string kMqtt = "[mqtt]\nurl = \"mqtt://127.0.0.1\"\n";

const BadFile kBadFiles[] = {
    {"NotToml", "site = \n", "1: Error while parsing key-value pair"},
    {"NoLine", kMqtt, "1: line: expected one [[line]] table a bus, at least one"},
    {"NothingToPublish", kLine, "1: mqtt: nothing to publish to: give [mqtt] or [prometheus] or both"},
    {"UnknownTopKey", "sites = \"a\"\n" + kMqtt + kLine, "1: sites: unknown key"},
    {"UnknownLineKey", kMqtt + kLine + "bauds = 9600\n", "9: line[1].bauds: unknown key"},
    {"MissingPort", kMqtt + "[[line]]\nname = \"a\"\nstations = \"1\"\n", "3: line[1].port: missing: COMn, a device path, tcp://HOST[:PORT] or rtu+tcp://HOST:PORT"},
    {"BadStations", kMqtt + "[[line]]\nname = \"a\"\nport = \"COM1\"\nstations = \"0-4\"\n", "6: line[1].stations: expected stations 1 to 247 as \"1-4,7\""},
    {"StationsReversed", kMqtt + "[[line]]\nname = \"a\"\nport = \"COM1\"\nstations = \"5-1\"\n", "6: line[1].stations: expected stations 1 to 247 as \"1-4,7\""},
    {"BaudOutOfRange", kMqtt + kLine + "baud = 0\n", "9: line[1].baud: expected a whole number from 1 to 4000000"},
    {"BaudAsText", kMqtt + kLine + "baud = \"9600\"\n", "9: line[1].baud: expected a whole number from 1 to 4000000"},
    {"Parity", kMqtt + kLine + "parity = \"mark\"\n", "9: line[1].parity: \"mark\": expected none, odd or even"},
    {"StopBits", kMqtt + kLine + "stopbits = 3\n", "9: line[1].stopbits: expected a whole number from 1 to 2"},
    {"IntervalTooShort", kMqtt + "[[line]]\nname = \"a\"\nport = \"COM1\"\nstations = \"1\"\ninterval = 0.01\n", "7: line[1].interval: expected seconds from 0.1 to 86400"},
    {"LineNameWithSlash", kMqtt + "[[line]]\nname = \"a/b\"\nport = \"COM1\"\nstations = \"1\"\n", "4: line[1].name: \"a/b\": expected letters, digits, '-' and '_' (up to 64)"},
    {"LineNamedTwice", kMqtt + kLine + "[[line]]\nname = \"boiler\"\nport = \"COM4\"\nstations = \"1\"\n",
     "9: line[2].name: \"boiler\" names another line too"},
    {"PortNamedTwice", kMqtt + kLine + "[[line]]\nname = \"kiln\"\nport = \"com3\"\nstations = \"1\"\n",
     "9: line[2].port: \"com3\" is line \"boiler\"'s port too: one line a port"},
    {"GatewayNamedTwice", kMqtt + "[[line]]\nname = \"a\"\nport = \"tcp://GW:502\"\nstations = \"1\"\n[[line]]\nname = \"b\"\nport = \"tcp://gw:502\"\nstations = \"2\"\n",
     "7: line[2].port: \"tcp://gw:502\" is line \"a\"'s port too: one line a port"},
    {"GatewayWithBaud", kMqtt + "[[line]]\nname = \"a\"\nport = \"tcp://gw\"\nstations = \"1\"\nbaud = 19200\n",
     "7: line[1].baud: through a gateway the bus's mode is the gateway's own setting"},
    {"GatewayWithoutPort", kMqtt + "[[line]]\nname = \"a\"\nport = \"rtu+tcp://gw\"\nstations = \"1\"\n",
     "5: line[1].port: \"rtu+tcp://gw\": "},
    {"MqttScheme", "[mqtt]\nurl = \"http://broker\"\n" + std::string(kLine),
     "2: mqtt.url: \"http://broker\": expected mqtt://HOST[:PORT] or mqtts://HOST[:PORT] (user and password go in their own keys)"},
    {"MqttUserInUrl", "[mqtt]\nurl = \"mqtt://me:secret@broker\"\n" + std::string(kLine),
     "2: mqtt.url: \"mqtt://me:secret@broker\": expected mqtt://HOST[:PORT] or mqtts://HOST[:PORT] (user and password go in their own keys)"},
    {"TopicWildcard", kMqtt + "topic = \"plant/#\"\n" + kLine, "3: mqtt.topic: \"plant/#\": expected topic levels without '+', '#', blanks or empty levels"},
    {"CaWithoutTls", kMqtt + "ca_file = \"ca.pem\"\n" + kLine, "3: mqtt.ca_file: only for mqtts://"},
    {"PasswordWithoutUser", kMqtt + "password_file = \"pw\"\n" + kLine, "3: mqtt.password_file: a password needs a user"},
    {"ListenWithoutPort", "[prometheus]\nlisten = \"127.0.0.1\"\n" + std::string(kLine), "2: prometheus.listen: \"127.0.0.1\": expected HOST:PORT, 127.0.0.1:9847"},
    {"ListenOnAName", "[prometheus]\nlisten = \"localhost:9847\"\n" + std::string(kLine),
     "2: prometheus.listen: \"localhost:9847\": the host must be an IP address, 127.0.0.1 or 0.0.0.0"},
    {"SiteWithBlank", "site = \"hall 2\"\n" + kMqtt + kLine, "1: site: \"hall 2\": expected letters, digits, '-' and '_' (up to 64)"},
};

class BadConfig : public ::testing::TestWithParam<BadFile> {};

TEST_P(BadConfig, IsRefusedWithFileLineAndKey)
{
    const BadFile& row = GetParam();
    const auto config = ParseServiceConfig(QString::fromStdString(row.text), QStringLiteral("serve.toml"));
    ASSERT_FALSE(config);
    EXPECT_EQ(config.Error().code, ExitCode::Usage);
    const std::string message = config.Error().message.toStdString();
    EXPECT_EQ(message.rfind(std::string("serve.toml:") + row.message, 0), 0u) << message;
}

INSTANTIATE_TEST_SUITE_P(Table, BadConfig, ::testing::ValuesIn(kBadFiles),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(GoodConfig, TakesEveryKeyAsWritten)
{
    const auto config = ParseServiceConfig(QStringLiteral(R"(
site = "hall2"
state_folder = "/var/lib/tk47m-hall2"
queue_limit = 500
stale_intervals = 5
longest_backoff = 30

[mqtt]
url = "mqtts://broker.example:8884"
topic = "plant/temps"
home_assistant = true

[prometheus]
listen = "0.0.0.0:9900"

[[line]]
name = "boiler"
port = "COM3"
baud = 19200
parity = "even"
stopbits = 2
stations = "1-4,7"
interval = 2.5
timeout = 300
retries = 0
gap = 20
turnaround = 50

[[line]]
name = "kiln"
port = "rtu+tcp://gw:4001"
stations = 9
)"),
                                           QStringLiteral("/etc/tk47m/serve.toml"));
    ASSERT_TRUE(config) << config.Error().message.toStdString();
    EXPECT_EQ(config->site, QStringLiteral("hall2"));
    EXPECT_EQ(config->stateFolder, QStringLiteral("/var/lib/tk47m-hall2"));
    EXPECT_EQ(config->queueLimit, 500);
    EXPECT_EQ(config->staleIntervals, 5);
    EXPECT_EQ(config->longestBackOff, std::chrono::seconds(30));
    ASSERT_TRUE(config->mqtt);
    EXPECT_TRUE(config->mqtt->tls);
    EXPECT_EQ(config->mqtt->host, QStringLiteral("broker.example"));
    EXPECT_EQ(config->mqtt->port, 8884);
    EXPECT_TRUE(config->mqtt->homeAssistant);
    ASSERT_TRUE(config->prometheus);
    EXPECT_EQ(config->prometheus->host, QStringLiteral("0.0.0.0"));
    EXPECT_EQ(config->prometheus->port, 9900);
    ASSERT_EQ(config->lines.size(), 2u);
    const LineConfig& boiler = config->lines[0];
    EXPECT_EQ(boiler.line, (LineSettings {19200, Parity::Even, StopBits::Two}));
    EXPECT_EQ(boiler.stations, (std::vector<std::uint8_t> {1, 2, 3, 4, 7}));
    EXPECT_EQ(boiler.interval, std::chrono::milliseconds(2500));
    EXPECT_EQ(boiler.master.timeout, std::chrono::milliseconds(300));
    EXPECT_EQ(boiler.master.retries, 0);
    EXPECT_EQ(boiler.gap, std::chrono::milliseconds(20));
    EXPECT_EQ(boiler.turnaround, std::chrono::milliseconds(50));
    const LineConfig& kiln = config->lines[1];
    EXPECT_EQ(kiln.stations, (std::vector<std::uint8_t> {9}));
    // A gateway never echoes: nothing to learn.
    EXPECT_EQ(kiln.master.echo, EchoMode::Off);
    EXPECT_EQ(config->UnitTopic(kiln, 9), QStringLiteral("plant/temps/hall2/kiln/9"));
}

TEST(GoodConfig, DefaultsWhereTheFileSaysNothing)
{
    const auto config = ParseServiceConfig(QString::fromStdString(kMqtt + kLine), QStringLiteral("serve.toml"));
    ASSERT_TRUE(config) << config.Error().message.toStdString();
    EXPECT_EQ(config->mqtt->port, 1883);
    EXPECT_FALSE(config->mqtt->tls);
    EXPECT_FALSE(config->prometheus);
    EXPECT_EQ(config->lines[0].line, (LineSettings {9600, Parity::None, StopBits::One}));
    EXPECT_EQ(config->UnitTopic(config->lines[0], 7), QStringLiteral("tk47m/boiler/7"));
}

// The password file is the broker login: only its owner may read it.
class PasswordFile : public ::testing::Test {
protected:
    Result<ServiceConfig> LoadWithPassword(mode_t mode)
    {
        const QString password = m_folder.filePath(QStringLiteral("password"));
        QFile file(password);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("s3cret\n");
        file.close();
        ::chmod(password.toLocal8Bit().constData(), mode);
        const QString path = m_folder.filePath(QStringLiteral("serve.toml"));
        QFile toml(path);
        EXPECT_TRUE(toml.open(QIODevice::WriteOnly));
        toml.write(("[mqtt]\nurl = \"mqtt://broker\"\nuser = \"svc\"\npassword_file = \"password\"\n" + std::string(kLine)).c_str());
        toml.close();
        return LoadServiceConfig(path);
    }

    QTemporaryDir m_folder;
};

TEST_F(PasswordFile, OwnersAloneIsReadWithoutItsNewline)
{
    const auto config = LoadWithPassword(0600);
    ASSERT_TRUE(config) << config.Error().message.toStdString();
    EXPECT_EQ(config->mqtt->password, QStringLiteral("s3cret"));
}

TEST_F(PasswordFile, ReadableByTheGroupIsRefused)
{
    const auto config = LoadWithPassword(0640);
    ASSERT_FALSE(config);
    EXPECT_EQ(config.Error().message, m_folder.filePath(QStringLiteral("serve.toml"))
                                          + QStringLiteral(":4: mqtt.password_file: %1: others than its owner may read it: chmod 600 it")
                                                .arg(m_folder.filePath(QStringLiteral("password"))));
}

} // namespace
