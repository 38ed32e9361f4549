/*
 * Turns the service's TOML text into a ServiceConfig or a single Failure. LoadServiceConfig reads
 * the file and ParseServiceConfig parses it, then ReadTop walks the root and passes the tables in
 * it to ReadMqtt, ReadPrometheus and ReadLine. Each of these wraps its node in a Table, which
 * notes the keys asked for, and ends with RefuseOthers, so a key has to be read through the Table
 * to be allowed. The first error found is thrown and ends the walk. Parsing also touches the disk,
 * for the password file and to compare ports.
 */
#include "service/ServiceConfig.h"

#include "bus/StationList.h"
#include "files/BoundedInput.h"
#include "line/PortName.h"
#include "net/GatewayAddress.h"

#include <toml++/toml.h>

#include <QDir>
#include <QFileInfo>
#include <QHostAddress>
#include <QRegularExpression>
#include <QUrl>

#include <cmath>
#include <map>
#include <set>
#include <string>
#include <string_view>

namespace {

constexpr qint64 kLongestConfig = qint64 {1024} * 1024;
constexpr qint64 kLongestPassword = 4096;
constexpr std::int64_t kMostBaud = 4000000;
constexpr double kLongestInterval = 86400.0;

// A failure to be told at a place in the file: thrown out of the walk over
// the tables and turned into the one message at its top.
struct ConfigError {
    int line = 0;
    QString key;
    QString reason;
};

QString Q(std::string_view text)
{
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

int LineOf(const toml::node& node)
{
    return static_cast<int>(node.source().begin.line);
}

// One table of the file: its values taken by name, each name once, and any
// key left over at the end refused, so that a misspelt key is an error and
// not a default in silence.
class Table {
public:
    // Keeps a reference, so the parsed root must outlive it; ParseServiceConfig holds the root for
    // the whole walk.
    Table(const toml::table& table, QString prefix)
        : m_table(table)
        , m_prefix(std::move(prefix))
    {
    }

    // The key url under the prefix mqtt is told as mqtt.url; the root has an empty prefix, so its
    // keys stand alone.
    QString KeyName(std::string_view key) const { return m_prefix.isEmpty() ? Q(key) : m_prefix + QLatin1Char('.') + Q(key); }
    int Line() const { return LineOf(m_table); }

    // Marks the key as known even when it is absent. A key looked up in some other way is left to
    // RefuseOthers, which would refuse it.
    const toml::node* Node(std::string_view key)
    {
        m_used.insert(std::string(key));
        return m_table.get(key);
    }

    // Points at the key's own line when it is in the file, else at the table's. It does not
    // return, so callers go on to use a value right after the check that calls it.
    [[noreturn]] void Fail(std::string_view key, const QString& reason)
    {
        const toml::node* node = m_table.get(key);
        throw ConfigError {node ? LineOf(*node) : Line(), KeyName(key), reason};
    }

    // Nothing for an absent key, so the caller leaves the default in the configuration struct; a
    // wrong type is an error and not a default.
    std::optional<QString> String(std::string_view key)
    {
        const toml::node* node = Node(key);
        if (!node)
            return std::nullopt;
        if (!node->is_string())
            Fail(key, QStringLiteral("expected a string in quotes"));
        return Q(node->as_string()->get());
    }

    QString RequiredString(std::string_view key, const QString& what)
    {
        const auto text = String(key);
        if (!text)
            throw ConfigError {Line(), KeyName(key), QStringLiteral("missing: %1").arg(what)};
        if (text->isEmpty())
            Fail(key, QStringLiteral("empty: %1").arg(what));
        return *text;
    }

    // Both bounds are allowed, and 5.0 is refused where 5 is meant. The range is also what keeps
    // the callers' casts to narrower types from cutting a value: a baud of at most 4000000 fits 32
    // bits.
    std::optional<std::int64_t> Integer(std::string_view key, std::int64_t lowest, std::int64_t highest)
    {
        const toml::node* node = Node(key);
        if (!node)
            return std::nullopt;
        if (!node->is_integer() || node->as_integer()->get() < lowest || node->as_integer()->get() > highest)
            Fail(key, QStringLiteral("expected a whole number from %1 to %2").arg(lowest).arg(highest));
        return node->as_integer()->get();
    }

    // Seconds as a whole or decimal number.
    std::optional<double> Seconds(std::string_view key, double lowest, double highest)
    {
        const toml::node* node = Node(key);
        if (!node)
            return std::nullopt;
        // Takes 5 as well as 5.0. TOML also has inf and nan, and nan would pass both comparisons,
        // hence the test for a finite number.
        const auto value = node->value<double>();
        if (!value || !std::isfinite(*value) || *value < lowest || *value > highest)
            Fail(key, QStringLiteral("expected seconds from %1 to %2").arg(lowest).arg(highest));
        return *value;
    }

    std::optional<bool> Boolean(std::string_view key)
    {
        const toml::node* node = Node(key);
        if (!node)
            return std::nullopt;
        if (!node->is_boolean())
            Fail(key, QStringLiteral("expected true or false"));
        return node->as_boolean()->get();
    }

    const toml::table* SubTable(std::string_view key)
    {
        const toml::node* node = Node(key);
        if (node && !node->is_table())
            Fail(key, QStringLiteral("expected a table [%1]").arg(Q(key)));
        return node ? node->as_table() : nullptr;
    }

    // Has to be the last call on a Table: a key not yet asked for counts as unknown.
    void RefuseOthers()
    {
        for (const auto& [key, value] : m_table) {
            if (!m_used.contains(std::string(key.str())))
                throw ConfigError {LineOf(value), KeyName(key.str()), QStringLiteral("unknown key")};
        }
    }

private:
    const toml::table& m_table;
    QString m_prefix;
    std::set<std::string> m_used;
};

// A name that goes into topics and metric labels as it is.
QString RequireName(Table& table, std::string_view key, const QString& text)
{
    static const QRegularExpression kName(QStringLiteral("^[A-Za-z0-9_-]{1,64}$"));
    if (!kName.match(text).hasMatch())
        table.Fail(key, QStringLiteral("\"%1\": expected letters, digits, '-' and '_' (up to 64)").arg(text));
    return text;
}

QString RequireTopic(Table& table, std::string_view key, const QString& text)
{
    // '+' and '#' are MQTT's wildcards and not allowed in a topic published to. The slash tests
    // keep out empty levels such as plant//hall, and TopicHead adds the slash at the end itself.
    static const QRegularExpression kTopic(QStringLiteral("^[^#+\\s]+$"));
    if (!kTopic.match(text).hasMatch() || text.startsWith(QLatin1Char('/')) || text.endsWith(QLatin1Char('/'))
        || text.contains(QStringLiteral("//")))
        table.Fail(key, QStringLiteral("\"%1\": expected topic levels without '+', '#', blanks or empty levels").arg(text));
    return text;
}

// Relative paths in the file are taken from the file's own folder, as the
// service may be started anywhere.
QString FromFolderOf(const QString& file, const QString& path)
{
    // With /etc/tk47m/serve.toml, "mqtt.pw" becomes /etc/tk47m/mqtt.pw; an absolute path stays as
    // it is.
    return QDir::isAbsolutePath(path) ? path : QFileInfo(file).absoluteDir().filePath(path);
}

QString ReadPassword(Table& table, std::string_view key, const QString& path)
{
    const QFileInfo info(path);
    if (!info.exists())
        table.Fail(key, QStringLiteral("%1: no such file").arg(path));
    // Whoever may read the file may log in as the service.
    constexpr QFile::Permissions kOthers = QFile::ReadGroup | QFile::WriteGroup | QFile::ExeGroup | QFile::ReadOther
                                           | QFile::WriteOther | QFile::ExeOther;
    // One bit of the group's or the others' is enough to refuse: 0640 fails, 0600 and 0400 pass.
    if ((info.permissions() & kOthers) != 0)
        table.Fail(key, QStringLiteral("%1: others than its owner may read it: chmod 600 it").arg(path));
    const BoundedInput input = ReadBoundedInput(path, kLongestPassword);
    if (!input.bytes)
        table.Fail(key, input.error);
    QString password = QString::fromUtf8(*input.bytes);
    // Editors and echo end a file with a newline that is not part of the password; blanks and
    // newlines elsewhere are kept.
    while (password.endsWith(QLatin1Char('\n')) || password.endsWith(QLatin1Char('\r')))
        password.chop(1);
    return password;
}

// Fields whose key is absent keep MqttConfig's defaults. The scheme is settled first, since the
// default port and ca_file depend on it.
MqttConfig ReadMqtt(const toml::table& node, const QString& file)
{
    Table table(node, QStringLiteral("mqtt"));
    MqttConfig mqtt;
    mqtt.url = table.RequiredString("url", QStringLiteral("the broker, mqtt://HOST[:PORT] or mqtts://HOST[:PORT]"));
    const QUrl url(mqtt.url, QUrl::StrictMode);
    const QString scheme = url.scheme();
    // Only a plain broker address passes: a path other than "/" is refused, and so is a user or
    // password before the host, which would otherwise show wherever the URL is printed.
    if (!url.isValid() || (scheme != QLatin1String("mqtt") && scheme != QLatin1String("mqtts")) || url.host().isEmpty()
        || !(url.path().isEmpty() || url.path() == QLatin1String("/")) || !url.userInfo().isEmpty())
        table.Fail("url", QStringLiteral("\"%1\": expected mqtt://HOST[:PORT] or mqtts://HOST[:PORT] (user and password go in their own keys)").arg(mqtt.url));
    mqtt.tls = scheme == QLatin1String("mqtts");
    mqtt.host = url.host();
    const int port = url.port(mqtt.tls ? 8883 : 1883);
    if (port < 1 || port > 65535)
        table.Fail("url", QStringLiteral("\"%1\": the port must be 1 to 65535").arg(mqtt.url));
    mqtt.port = static_cast<std::uint16_t>(port);
    if (const auto topic = table.String("topic"))
        mqtt.topic = RequireTopic(table, "topic", *topic);
    if (const auto id = table.String("client_id"))
        mqtt.clientId = RequireName(table, "client_id", *id);
    if (const auto user = table.String("user"))
        mqtt.user = *user;
    // Comes after user, which it needs: an empty user counts as none.
    if (const auto passwordFile = table.String("password_file")) {
        if (mqtt.user.isEmpty())
            table.Fail("password_file", QStringLiteral("a password needs a user"));
        mqtt.password = ReadPassword(table, "password_file", FromFolderOf(file, *passwordFile));
    }
    if (const auto ca = table.String("ca_file")) {
        if (!mqtt.tls)
            table.Fail("ca_file", QStringLiteral("only for mqtts://"));
        mqtt.caFile = FromFolderOf(file, *ca);
    }
    if (const auto keepAlive = table.Integer("keepalive", 5, 3600))
        mqtt.keepAlive = static_cast<int>(*keepAlive);
    if (const auto discovery = table.Boolean("home_assistant"))
        mqtt.homeAssistant = *discovery;
    if (const auto prefix = table.String("discovery_prefix"))
        mqtt.discoveryPrefix = RequireTopic(table, "discovery_prefix", *prefix);
    table.RefuseOthers();
    return mqtt;
}

PrometheusConfig ReadPrometheus(const toml::table& node)
{
    Table table(node, QStringLiteral("prometheus"));
    PrometheusConfig prometheus;
    const QString listen = table.RequiredString("listen", QStringLiteral("HOST:PORT to serve /metrics on"));
    // "[::1]:9847" for an IPv6 address, as in URLs.
    const QUrl url(QStringLiteral("http://") + listen);
    const int port = url.port(-1);
    if (!url.isValid() || url.host().isEmpty() || port < 1 || port > 65535 || !url.path().isEmpty())
        table.Fail("listen", QStringLiteral("\"%1\": expected HOST:PORT, 127.0.0.1:9847").arg(listen));
    // The endpoint binds an address, never a name that could mean several.
    if (QHostAddress(url.host()).isNull())
        table.Fail("listen", QStringLiteral("\"%1\": the host must be an IP address, 127.0.0.1 or 0.0.0.0").arg(listen));
    // QUrl gives an IPv6 host without its brackets: "[::1]:9847" is kept as ::1 and 9847.
    prometheus.host = url.host();
    prometheus.port = static_cast<std::uint16_t>(port);
    table.RefuseOthers();
    return prometheus;
}

// Both spellings end in ParseStationList: stations = 3 becomes "3" and meets the same limits as
// "1-4,7".
std::vector<std::uint8_t> ReadStations(Table& table)
{
    const toml::node* node = table.Node("stations");
    if (!node)
        throw ConfigError {table.Line(), table.KeyName("stations"), QStringLiteral("missing: the units, \"1-4,7\"")};
    // A single unit may be written as a number.
    const QString text = node->is_integer() ? QString::number(node->as_integer()->get())
                         : node->is_string() ? Q(node->as_string()->get())
                                             : QString();
    const auto stations = ParseStationList(text);
    if (!stations)
        table.Fail("stations", QStringLiteral("expected stations 1 to 247 as \"1-4,7\""));
    return *stations;
}

// The index counts from 1 and goes into key names, so a bad baud in the second table is told as
// line[2].baud.
LineConfig ReadLine(const toml::table& node, int index)
{
    Table table(node, QStringLiteral("line[%1]").arg(index));
    LineConfig line;
    // Kept for ReadTop, whose errors about two lines sharing a name or a port point here.
    line.sourceLine = table.Line();
    line.name = RequireName(table, "name", table.RequiredString("name", QStringLiteral("the line's name in topics")));
    line.port = table.RequiredString("port", QStringLiteral("COMn, a device path, tcp://HOST[:PORT] or rtu+tcp://HOST:PORT"));
    if (IsNetworkPort(line.port)) {
        QString why;
        if (!ReadNetAddress(line.port, why))
            table.Fail("port", QStringLiteral("\"%1\": %2").arg(line.port, why));
    }
    if (const auto baud = table.Integer("baud", 1, kMostBaud))
        line.line.baud = static_cast<std::int32_t>(*baud);
    if (const auto parity = table.String("parity")) {
        const auto named = ParityNamed(parity->toStdString());
        if (!named)
            table.Fail("parity", QStringLiteral("\"%1\": expected none, odd or even").arg(*parity));
        line.line.parity = *named;
    }
    if (const auto stopBits = table.Integer("stopbits", 1, 2))
        line.line.stopBits = *stopBits == 2 ? StopBits::Two : StopBits::One;
    line.stations = ReadStations(table);
    // Rounded, not cut, since many decimals have no exact binary form: 0.1 gives 100 ms.
    if (const auto interval = table.Seconds("interval", 0.1, kLongestInterval))
        line.interval = std::chrono::milliseconds(std::llround(*interval * 1000.0));
    if (const auto timeout = table.Integer("timeout", 1, 60000))
        line.master.timeout = std::chrono::milliseconds(*timeout);
    if (const auto retries = table.Integer("retries", 0, 10))
        line.master.retries = static_cast<int>(*retries);
    if (const auto gap = table.Integer("gap", 0, 10000))
        line.gap = std::chrono::milliseconds(*gap);
    if (const auto turnaround = table.Integer("turnaround", 0, 10000))
        line.turnaround = std::chrono::milliseconds(*turnaround);
    if (const auto echo = table.String("echo")) {
        if (*echo != QLatin1String("auto") && *echo != QLatin1String("on") && *echo != QLatin1String("off"))
            table.Fail("echo", QStringLiteral("\"%1\": expected auto, on or off").arg(*echo));
        line.master.echo = *echo == QLatin1String("on") ? EchoMode::On : *echo == QLatin1String("off") ? EchoMode::Off : EchoMode::Auto;
    }
    // A gateway never returns the request, and its bus runs at its own mode.
    if (IsNetworkPort(line.port)) {
        // Only auto gives way; a written "on" is kept.
        if (line.master.echo == EchoMode::Auto)
            line.master.echo = EchoMode::Off;
        // These keys were read above and so count as known: RefuseOthers would let them pass.
        // Asking the node itself finds them even when the value equals the default.
        for (const char* key : {"baud", "parity", "stopbits"}) {
            if (node.contains(key))
                table.Fail(key, QStringLiteral("through a gateway the bus's mode is the gateway's own setting"));
        }
    }
    table.RefuseOthers();
    return line;
}

// Two lines on one port would each take it for its own: one request at a
// time on a bus holds only within one line. COMn is compared as the device
// it names, where the port map says.
QString PortIdentity(const QString& port)
{
    if (IsNetworkPort(port))
        return port.toLower();
    if (const auto number = ComNumber(port)) {
        // A mapped COM3 gets the path of its device, so it clashes with a line that names the
        // device itself; an unmapped one is compared by its number.
        const auto resolved = ResolvePort(port);
        return resolved ? QFileInfo(resolved->devicePath).canonicalFilePath() : QStringLiteral("COM%1").arg(*number);
    }
    const QFileInfo info(port);
    // Links are followed, so two names for one device count as one. canonicalFilePath is empty for
    // a missing file, so a device not plugged in is compared by its absolute path.
    return info.exists() ? info.canonicalFilePath() : info.absoluteFilePath();
}

// Needs config.file set, as relative paths hang on it. Absent keys leave config's defaults
// standing.
void ReadTop(const toml::table& root, ServiceConfig& config)
{
    Table table(root, QString());
    if (const auto site = table.String("site"))
        config.site = RequireName(table, "site", *site);
    if (const auto folder = table.String("state_folder")) {
        if (folder->isEmpty())
            table.Fail("state_folder", QStringLiteral("empty: the folder the queue is kept in"));
        config.stateFolder = FromFolderOf(config.file, *folder);
    }
    if (const auto limit = table.Integer("queue_limit", 10, 10000000))
        config.queueLimit = static_cast<int>(*limit);
    if (const auto stale = table.Integer("stale_intervals", 1, 1000))
        config.staleIntervals = static_cast<int>(*stale);
    if (const auto backOff = table.Seconds("longest_backoff", 1.0, kLongestInterval))
        config.longestBackOff = std::chrono::milliseconds(std::llround(*backOff * 1000.0));
    if (const toml::table* mqtt = table.SubTable("mqtt"))
        config.mqtt = ReadMqtt(*mqtt, config.file);
    if (const toml::table* prometheus = table.SubTable("prometheus"))
        config.prometheus = ReadPrometheus(*prometheus);

    const toml::node* lines = table.Node("line");
    // A single [line] table is refused too. The test that the entries are tables is what lets the
    // loop use as_table() without a check.
    if (!lines || !lines->is_array_of_tables() || lines->as_array()->empty())
        throw ConfigError {lines ? LineOf(*lines) : 1, QStringLiteral("line"), QStringLiteral("expected one [[line]] table a bus, at least one")};
    std::map<QString, QString> ports; // identity -> the line that has it
    std::set<QString> names;
    int index = 0;
    for (const toml::node& entry : *lines->as_array()) {
        ++index;
        LineConfig line = ReadLine(*entry.as_table(), index);
        const QString where = QStringLiteral("line[%1]").arg(index);
        // The name is part of each unit's topic: two lines named "north" with a station 3 would
        // both publish to tk47m/north/3.
        if (!names.insert(line.name).second)
            throw ConfigError {line.sourceLine, where + QStringLiteral(".name"), QStringLiteral("\"%1\" names another line too").arg(line.name)};
        const QString identity = PortIdentity(line.port);
        if (const auto other = ports.find(identity); other != ports.end())
            throw ConfigError {line.sourceLine, where + QStringLiteral(".port"),
                               QStringLiteral("\"%1\" is line \"%2\"'s port too: one line a port").arg(line.port, other->second)};
        ports.emplace(identity, line.name);
        config.lines.push_back(std::move(line));
    }
    if (!config.mqtt && !config.prometheus)
        throw ConfigError {1, QStringLiteral("mqtt"), QStringLiteral("nothing to publish to: give [mqtt] or [prometheus] or both")};
    // mqtt, prometheus and line have been asked for by now, so only keys the service does not know
    // are left.
    table.RefuseOthers();
}

} // namespace

// Always ends in a slash, so that a line's name can follow: tk47m/ without [mqtt] and site, and
// plant/a/hall2/ with topic plant/a and site hall2.
QString ServiceConfig::TopicHead() const
{
    const QString prefix = mqtt ? mqtt->topic : QStringLiteral("tk47m");
    return site.isEmpty() ? prefix + QLatin1Char('/') : prefix + QLatin1Char('/') + site + QLatin1Char('/');
}

QString ServiceConfig::UnitTopic(const LineConfig& line, std::uint8_t station) const
{
    return TopicHead() + line.name + QLatin1Char('/') + QString::number(station);
}

// The path is not opened: it stands in messages and gives the folder for relative paths. A throw
// drops the half-filled config, so the caller gets a whole configuration or a Failure.
Result<ServiceConfig> ParseServiceConfig(const QString& text, const QString& path)
{
    ServiceConfig config;
    config.file = path;
    try {
        const std::string bytes = text.toStdString();
        const toml::table root = toml::parse(bytes, path.toStdString());
        ReadTop(root, config);
    } catch (const toml::parse_error& error) {
        return Failure {ExitCode::Usage, QStringLiteral("%1:%2: %3").arg(path).arg(error.source().begin.line).arg(Q(error.description()))};
    } catch (const ConfigError& error) {
        // Key and reason go in with one call: a quoted key may hold "%4", which a further arg()
        // would take for the reason's place.
        return Failure {ExitCode::Usage, QStringLiteral("%1:%2: %3: %4").arg(path).arg(error.line).arg(error.key, error.reason)};
    }
    return config;
}

Result<ServiceConfig> LoadServiceConfig(const QString& path)
{
    const BoundedInput input = ReadBoundedInput(path, kLongestConfig);
    if (!input.bytes)
        return Failure {ExitCode::Usage, input.error};
    return ParseServiceConfig(QString::fromUtf8(*input.bytes), path);
}

QStringList DescribeConfig(const ServiceConfig& config)
{
    QStringList lines;
    for (const LineConfig& line : config.lines) {
        QStringList stations;
        for (const std::uint8_t station : line.stations)
            stations << QString::number(station);
        // ReadLine refuses baud, parity and stopbits on a network port, so the mode held there is
        // just the default and would mislead.
        const QString mode = IsNetworkPort(line.port) ? QStringLiteral("the gateway's mode") : line.line.Text();
        lines << QStringLiteral("line %1: %2 at %3, stations %4 every %5 s (time-out %6 ms, retries %7, gap %8 ms, turnaround %9 ms)")
                     .arg(line.name, line.port, mode, stations.join(QLatin1Char(',')))
                     .arg(static_cast<double>(line.interval.count()) / 1000.0)
                     .arg(line.master.timeout.count())
                     .arg(line.master.retries)
                     .arg(line.gap.count())
                     .arg(line.turnaround.count());
    }
    if (config.mqtt) {
        // No password is printed: only the user is named, and the URL holds none, since ReadMqtt
        // refuses it there.
        lines << QStringLiteral("mqtt: %1 as %2, readings on %3LINE/STATION%4")
                     .arg(config.mqtt->url, config.mqtt->user.isEmpty() ? QStringLiteral("no user") : config.mqtt->user,
                          config.TopicHead(), config.mqtt->homeAssistant ? QStringLiteral(", Home Assistant discovery") : QString());
    }
    if (config.prometheus)
        lines << QStringLiteral("prometheus: http://%1:%2/metrics").arg(config.prometheus->host).arg(config.prometheus->port);
    lines << QStringLiteral("state: %1 (queue of at most %2 readings)").arg(config.stateFolder).arg(config.queueLimit);
    return lines;
}
