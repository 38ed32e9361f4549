/*
 * Reads the tk47m command line, refuses combinations that make no sense, runs the chosen
 * subcommand and turns its outcome into an exit code. RunTool calls RunCommand, which binds the
 * options to one Arguments object, parses, derives LinkOptions from it and tests the subcommands
 * one by one for the parsed one. Commands that talk to a unit prepare their options first and then
 * go through WithSession, which opens the port, so that their usage errors come up before anything
 * is sent. RunTool checks last that the results reached standard output.
 */
#include "cli/CommandLine.h"

#include "cli/CalibrateCommand.h"
#include "cli/CommissionCommand.h"
#include "cli/DetectCommand.h"
#include "cli/FiguresOutput.h"
#include "cli/Interrupt.h"
#include "cli/Output.h"
#include "cli/PortsCommand.h"
#include "cli/ProfileCommand.h"
#include "cli/ReadCommand.h"
#include "cli/ScanCommand.h"
#include "cli/WatchCommand.h"
#include "cli/WriteCommand.h"
#include "line/BlockingLine.h"
#include "line/GatewayRules.h"
#include "line/NetAddress.h"
#include "unit/Detection.h"
#include "unit/Session.h"

#include "bus/StationList.h"
#include "tk47/Version.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

// The numbers are the values of ExitCode as Code() returns them, so the enumeration and this text
// have to change together. Subcommands without a footer of their own show it too.
constexpr const char* kExitCodes = R"(Exit codes:
  0  done
  1  usage: the command line, or a file it names, makes no sense; nothing was sent
  2  no reply within the time-out and retries
  3  the unit answered with an exception (its code in the message)
  4  a write did not verify: read back, the unit holds another value
  5  the port cannot be opened (with the cause), or went away
  6  an output file, or the standard output, cannot be written; a file of that name is
     left as it was
detect: 0 a unit found, 2 none answered, 5 no port opened. profile diff, watch,
scan, calibrate and commission have tables of their own (tk47m profile diff --help,
tk47m watch --help, tk47m scan --help, tk47m calibrate --help, tk47m commission --help).

Files: an output file named through a symbolic link (profile save, watch --csv,
commission --log) is the file the link names, written there whether it is there yet
or not; the link stays a link.

Ports: COMn is port n as the console numbers it: the entry comn of the port map
(~/.config/tk47m-console/ports), or with no map the n-th serial device in natural
order. A device path (/dev/ttyUSB0, or ./pty relative to here) is opened as it is. A
gateway: tcp://HOST[:PORT] speaks Modbus TCP (port 502 unless given), rtu+tcp://HOST:PORT
passes the RTU frames over TCP; HOST is a name, an IPv4 address or an IPv6 address in
brackets. Through a gateway the bus's rate is the gateway's: detect, --baud, --parity
and --stopbits are refused (exit 1).

tk47m serve --config FILE runs the plant service, which polls every unit on every line
of FILE and publishes to MQTT and Prometheus; its options and exit codes: tk47m serve --help.)";

// As diff(1): 0 same, 1 different, higher for trouble.
constexpr const char* kDiffExitCodes = R"(Exit codes of profile diff, as diff(1) has them:
  0  the unit holds every setting as the file says
  1  the unit differs from the file
  2  no reply within the time-out and retries
  3  the unit answered with an exception (its code in the message)
  5  the port cannot be opened (with the cause), or went away
  7  usage: the command line, or the file, makes no sense; nothing was sent
FILE - reads the profile from the standard input.)";

// Code 2 differs from the general table: a missed row does not end watch, so the code tells of a
// gap in the rows and not of a command that failed.
constexpr const char* kWatchExitCodes = R"(Exit codes of watch:
  0  every row was read
  1  usage: the command line makes no sense; nothing was sent
  2  a row was missed (its cause on stderr); every row is in the CSV all the same
  5  the port cannot be opened (with the cause)
  6  the CSV file cannot be written (with the cause): watch stops at that row; a
     CSV that cannot start leaves a file of that name as it was, one that stops
     holds every row before that one, each whole
The CSV replaces a file of that name as watch starts and grows a row at a time,
each row written before the next read, so a crash loses at most the row being
written; --csv - writes it to the standard output instead of the rows.
With --stats the line's figures are watch's last line (on stderr with --csv -).)";

// Describes the run for the person at the bench, ahead of the codes, because commission writes to
// one unit after another without asking. The --baud it speaks of first is the global one;
// commission has another of the same name.
constexpr const char* kCommissionExitCodes = R"(Each new unit is looked for at --from, at the PC side's line mode (the global --baud,
--parity, --stopbits before the command). Its hardware ID is read, the next station from
--first on that nothing on the bus answers at is chosen (a station where anything answers,
at the factory rate or at the rate --baud gives the units, is never written: it is passed
over, and said so on stderr), the unit's ID is read again, the station is written, then
the rate, each verified, and the unit is read at its new place. --from itself is never
given. A unit that stops answering or does not verify is reported and the next is
waited for; once its station was written the station is not given to another.
The log (CSV: hardware_id,station,baud,time) gets a row a unit; an existing log is added
to, and takes its new row whole or not at all.

Exit codes of commission:
  0  --count units addressed, or Ctrl+C while waiting, with no unit failing
  1  usage: the command line makes no sense, or no free station is left
  2  a unit stopped answering (the run went on with the next)
  3  a unit answered with an exception: the run stops
  4  a unit did not verify at its new station or rate (the run went on)
  5  the port cannot be opened (with the cause), or went away
  6  the log cannot be written: the run stops before the first unit, or (a disk
     that fills during the run) after the unit it could not log, which has its
     station then (the message names it); the log is left as it was
With several failures, the first one's code.)";

// Refers to the general table and adds just what saving does to an existing file.
constexpr const char* kSaveExitCodes = R"(Exit codes: as tk47m --help lists them; 6 when FILE cannot be
written, which leaves a file of that name as it was. Only a regular file is replaced;
through a symbolic link, the file it names (made there when it is not there yet), the
link staying a link. FILE - writes the profile to the standard output.)";

// The limits and figures in this text are typed by hand, apart from the code that applies them; a
// change of scan's timing has to be carried over here.
constexpr const char* kScanExitCodes = R"(Each station is asked for its station register and, when it answers, twice for its
hardware ID, waiting only the exchange's time on the wire plus --turnaround. Each unit
is printed when found, a table at the end (--json: one object a line, no table). A
station whose replies come garbled, or whose two hardware IDs differ, is reported as a
collision: "two units at station 3?". --timeout and --retries do not apply; through a
gateway, add its own delay to --turnaround. --turnaround auto waits 50 ms until a unit
answers, then 3 times the 99th percentile of the answers seen, asks a station found
silent again when its answer came late, and ends the results with the figure reached.
Through a gateway the bus runs at the gateway's setting, which the tool cannot know: a
unit's line reads "the gateway's line" (null baud, parity and stop bits in JSON).
Exit codes of scan:
  0  units found, none of them colliding
  1  usage: the command line makes no sense; nothing was sent
  2  nothing answered at any station
  5  the port cannot be opened (with the cause), or went away (what was found before is
     printed)
  8  two units seem to answer at one station (every station is reported all the same))";

// The line's and the tool's own limits, as --help and the errors state them.
constexpr std::int32_t kMostBaud = 4000000;
// No limit beyond what an int holds; CLI::Range needs an upper end all the same.
constexpr int kMostCount = std::numeric_limits<int>::max();

// Everything the command line says, as typed.
struct Arguments {
    // The initialisers below are the defaults that --help shows, since capture_default_str reads
    // the fields while the options are being added.
    std::string port = "COM1";
    std::int32_t baud = 9600;
    std::string parity = "none";
    std::string stopBits = "1";
    int station = 1;
    int timeoutMs = 500;
    int connectTimeoutMs = 3000;
    int retries = 1;
    // Choices among a few words stay text here; the parser checks them against their lists and
    // LinkOf turns them into enumerators.
    std::string echo = "auto";
    bool json = false;
    bool broadcast = false;
    bool stats = false;

    // Several subcommands share fields: writeValues serves the six settings of write, profileFile
    // the three profile commands, turnaround both detect and scan. That works because one run
    // parses just one of them.
    std::vector<std::string> readWhat;
    std::string writeSetting;
    std::vector<std::string> writeValues;
    bool noVerify = false;
    std::string profileFile;
    std::string detectPorts = "1-16";
    std::string detectModes = "8n1";
    // Text and not a number because "auto" is also allowed. The default is made from kTurnaround,
    // so the help and the code cannot disagree.
    std::string turnaround = std::to_string(kTurnaround.count());
    std::string scanStations = "1-247";
    // Empty means the single rate given by --baud.
    std::string scanBauds;
    double watchInterval = 1.0;
    // Here and in commissionCount 0 means no limit: the command runs until Ctrl+C.
    int watchCount = 0;
    std::string watchCsv;
    int commissionFrom = 1;
    int commissionFirst = 10;
    int commissionCount = 0;
    std::string commissionLog;
    // The 0 is never passed on: RunCommand hands the rate over only when commission's --baud was
    // typed.
    std::int32_t commissionBaud = 0;
};

// The same bound stands as digits in TurnaroundValue's error message; change both.
constexpr int kMostTurnaroundMs = 10000;
constexpr const char* kTurnaroundHelp =
    "allowance for the unit's turnaround, ms; auto: that default until a unit answers, then 3 times the 99th "
    "percentile of the answers seen (never under what the port adds), printed with the results";

// A turnaround as typed: "auto", or whole milliseconds.
struct Turnaround {
    // With fitted set this is the figure to begin with, not the one kept to the end.
    std::chrono::milliseconds fixed {kTurnaround};
    bool fitted = false;
};

std::optional<Turnaround> TurnaroundOf(const std::string& text)
{
    // "auto" carries the default along as its starting figure. Otherwise "20" gives a fixed 20 ms,
    // while "-1", "10001" and "5ms" give nullopt.
    if (text == "auto")
        return Turnaround {kTurnaround, true};
    bool ok = false;
    const int ms = QString::fromStdString(text).toInt(&ok);
    if (!ok || ms < 0 || ms > kMostTurnaroundMs)
        return std::nullopt;
    return Turnaround {std::chrono::milliseconds(ms), false};
}

// Lets the parser itself refuse a bad turnaround: for CLI11 an empty string from the validator
// means accepted, and other text is the error. By the time the commands call TurnaroundOf again, a
// typed value is known to parse.
CLI::Validator TurnaroundValue()
{
    return {[](const std::string& text) {
                return TurnaroundOf(text) ? std::string() : std::string("expected auto or 0 to 10000 (ms): ") + text;
            },
            ""};
}

// The words that read accepts, taken from kRegisterMap so that a block added there can be read
// without a change here. BlocksOf turns the words back into blocks.
std::vector<std::string> ReadNames()
{
    std::vector<std::string> names;
    names.reserve(kRegisterMap.size() + 1);
    for (const RegisterBlock& info : kRegisterMap)
        names.emplace_back(info.name);
    names.emplace_back("all");
    return names;
}

QString Q(const std::string& text)
{
    return QString::fromStdString(text);
}

// Keeps the order of the typed values, as commands may take them by position.
QStringList Q(const std::vector<std::string>& texts)
{
    QStringList list;
    for (const std::string& text : texts)
        list << Q(text);
    return list;
}

// The options hold references into a, which must therefore live until parsing is done. Subcommands
// let options they do not know fall through to these, so they may stand before or after the
// command's name.
void AddGlobalOptions(CLI::App& app, Arguments& a)
{
    app.add_option("--port", a.port, "COMn, a device path, tcp://HOST[:PORT] or rtu+tcp://HOST:PORT")
        ->capture_default_str();
    app.add_option("--baud", a.baud, "the PC side's rate, bit/s")->capture_default_str()->check(CLI::Range(1, kMostBaud));
    app.add_option("--parity", a.parity, "the PC side's parity")
        ->capture_default_str()
        ->check(CLI::IsMember({"none", "odd", "even"}));
    app.add_option("--stopbits", a.stopBits, "the PC side's stop bits")
        ->capture_default_str()
        ->check(CLI::IsMember({"1", "2"}));
    // Station 0 passes here because reads may use it; RunCommand refuses it later for writes
    // without --broadcast and for a calibrate that would write.
    app.add_option("--station", a.station, "the unit's station address; 0 (any unit) for reads, or with --broadcast")
        ->capture_default_str()
        ->check(CLI::Range(0, 247));
    app.add_option("--timeout", a.timeoutMs, "reply time-out, ms")->capture_default_str()->check(CLI::Range(1, 600000));
    app.add_option("--connect-timeout", a.connectTimeoutMs, "how long a gateway may take to accept the connection, ms")
        ->capture_default_str()
        ->check(CLI::Range(1, 600000));
    app.add_option("--retries", a.retries, "further attempts after a missing or spoilt reply (a write: only once reading back showed it did not take)")
        ->capture_default_str()
        ->check(CLI::Range(0, 100));
    app.add_option("--echo", a.echo,
                   "whether the adapter echoes what it sends: auto learns it from the first read")
        ->capture_default_str()
        ->check(CLI::IsMember({"auto", "on", "off"}));
    app.add_flag("--json", a.json, "one JSON object per result instead of a table");
    app.add_flag("--broadcast", a.broadcast, "allow writes to station 0, which every unit on the line takes");
    app.add_flag("--stats", a.stats,
                 "at the end, the line's figures on stderr: requests, answers, misses, garbled, late, echoes and "
                 "response times per station (--json: one object)");
}

// Relies on the parser's checks: the station is 0 to 247 and fits the byte, and the parity is one
// of three known words, so the fallback to None is not reached from the command line.
LinkOptions LinkOf(const Arguments& a)
{
    LinkOptions link;
    link.port = Q(a.port);
    link.line.baud = a.baud;
    link.line.parity = ParityNamed(a.parity).value_or(Parity::None);
    link.line.stopBits = a.stopBits == "2" ? StopBits::Two : StopBits::One;
    link.station = static_cast<std::uint8_t>(a.station);
    link.master.timeout = std::chrono::milliseconds(a.timeoutMs);
    link.master.retries = a.retries;
    // An explicit on or off is kept for a network port as well; only auto is replaced further
    // down.
    link.master.echo = a.echo == "on" ? EchoMode::On : a.echo == "off" ? EchoMode::Off : EchoMode::Auto;
    link.connectTimeout = std::chrono::milliseconds(a.connectTimeoutMs);
    link.stats = a.stats;
    // A gateway never returns the request; nothing to learn.
    if (IsNetworkPort(link.port) && a.echo == "auto")
        link.master.echo = EchoMode::Off;
    return link;
}

int Code(ExitCode code)
{
    return static_cast<int>(code);
}

// profile diff's usage errors have a code of their own, 1 meaning "differs" there.
int ForCommand(bool diff, int code)
{
    // Usage, 1, becomes DiffUsage, 7, for profile diff; other codes pass unchanged, so a missing
    // reply stays 2 for diff too.
    return diff && code == Code(ExitCode::Usage) ? Code(ExitCode::DiffUsage) : code;
}

// For a command line of the wrong shape. The code is the general one, so a caller that may be
// running profile diff wraps the call in ForCommand.
int UsageError(Output& output, const QString& message)
{
    output.Error(message + QStringLiteral(" (tk47m --help lists the commands)"));
    return Code(ExitCode::Usage);
}

// A file or a port address that cannot be used: the command line has the
// right shape, so the message says what is wrong with what it names and
// sends nobody to --help.
int Unusable(Output& output, const Failure& failure)
{
    output.Error(failure.message);
    // Unlike UsageError this keeps the failure's own code, which need not be the usage code.
    return Code(failure.code);
}

// Opens the unit's port and runs a command on it; diff tells ForCommand
// whose usage error a bad port name is.
template <typename Command>
int WithSession(Output& output, const LinkOptions& link, Command&& command, bool diff = false)
{
    // The name is resolved before anything is opened. A bad name is a usage error and goes through
    // ForCommand, while a port that does not open, below, keeps its code also for diff.
    const auto port = ResolvePort(link.port);
    if (!port)
        return ForCommand(diff, Unusable(output, port.Error()));
    const auto line = LineFor(port->devicePath, link.connectTimeout);
    const SteadyClock clock;
    // The session is declared after the line, the clock and the port it is given, so it is
    // destroyed before them.
    Session session(*line, clock, *port, link);
    if (const auto failure = session.Open())
        return Unusable(output, *failure);
    // The command runs to its end inside this call, which is why the callers' lambdas may capture
    // their local variables by reference.
    const ExitCode done = command(session);
    // The figures are shown whatever the command returned, as they are of most use when replies
    // were missed. A port that did not open has none.
    if (link.stats)
        ShowFigures(output, session.Figures(), session.Port().Label());
    return Code(done);
}

// Blocks come out in the order typed, with "all" replaced by the whole register map; a repeated
// name is kept twice. The parser has already refused words that ReadNames does not list.
std::vector<Block> BlocksOf(const std::vector<std::string>& names)
{
    std::vector<Block> blocks;
    for (const std::string& name : names) {
        if (name == "all") {
            for (const RegisterBlock& info : kRegisterMap)
                blocks.push_back(info.block);
        } else if (const auto block = BlockNamed(name)) {
            blocks.push_back(*block);
        }
    }
    return blocks;
}

// What scan's own options say; a failure names the option that makes no sense.
Result<ScanOptions> ScanOptionsOf(const Arguments& a, const LinkOptions& link, bool baudsThroughGateway)
{
    // The caller works this out, because whether --bauds was typed is known to the parser and not
    // to Arguments.
    if (baudsThroughGateway)
        return Failure {ExitCode::Usage, QStringLiteral("scan --bauds: through a gateway the bus's rate is the gateway's")};
    ScanOptions options;
    const auto stations = ParseStationList(Q(a.scanStations));
    if (!stations)
        return Failure {ExitCode::Usage, QStringLiteral("scan --stations %1: expected 1-247 or 1,2,5 (1 to 247)").arg(Q(a.scanStations))};
    options.stations = *stations;
    const Turnaround turnaround = TurnaroundOf(a.turnaround).value_or(Turnaround {});
    options.turnaround = turnaround.fixed;
    options.fitted = turnaround.fitted;
    const QString bauds = Q(a.scanBauds);
    // Without --bauds the scan runs at the one rate the link is set to.
    if (bauds.isEmpty()) {
        options.bauds = {link.line.baud};
    } else if (bauds == QLatin1String("all")) {
        options.bauds = AllScanBauds();
    } else {
        // Spaces around a rate are trimmed, but an empty item is refused: "9600," splits into
        // "9600" and "", and "" is not a number. One bad item rejects the list as a whole.
        for (const QString& item : bauds.split(QLatin1Char(','))) {
            bool ok = false;
            const int baud = item.trimmed().toInt(&ok);
            if (!ok || baud < 1 || baud > kMostBaud)
                return Failure {ExitCode::Usage, QStringLiteral("scan --bauds %1: expected rates (9600,19200) or all").arg(bauds)};
            options.bauds.push_back(baud);
        }
    }
    return options;
}

// Declares the options, parses, checks what the parser cannot, then runs the one parsed
// subcommand. Each step that can fail on the typed text alone comes before WithSession, and the
// checks shared by several commands stand ahead of the branches that run them.
int RunCommand(int argc, const char* const* argv, std::FILE* out, std::FILE* err)
{
    Arguments a;
    CLI::App app {"tk47m: reads, writes and finds TK47M-V temperature transmitters over Modbus RTU.", "tk47m"};
    // The footer and the fallthrough below are set before any subcommand is added, because CLI11
    // copies them to a subcommand as it is created. Commands with exit codes of their own replace
    // the footer afterwards.
    app.footer(kExitCodes);
    // Exactly one subcommand has to be given, which the sharing of fields in Arguments depends on.
    app.require_subcommand(1);
    app.fallthrough();
    app.set_version_flag("--version", std::string("tk47m ") + TK47_VERSION);
    AddGlobalOptions(app, a);

    auto* ports = app.add_subcommand("ports", "list the COM numbers with their device paths and USB descriptions");

    auto* detect = app.add_subcommand("detect", "find transmitters: port, rate, line mode, station and hardware ID");
    detect->add_option("--ports", a.detectPorts, "COM numbers (1-16, 1,3,5) or device paths")->capture_default_str();
    detect->add_option("--modes", a.detectModes, "8n1, or all parity and stop-bit settings too")
        ->capture_default_str()
        ->check(CLI::IsMember({"8n1", "all"}));
    detect->add_option("--turnaround", a.turnaround, kTurnaroundHelp)->capture_default_str()->type_name("MS|auto")->check(TurnaroundValue());

    auto* scan = app.add_subcommand("scan", "find every unit on the bus: station, rate, line mode and hardware ID");
    scan->add_option("--stations", a.scanStations, "stations to ask (1-247, 1,2,5)")->capture_default_str();
    scan->add_option("--bauds", a.scanBauds, "rates to scan at (9600,19200), or all; default --baud");
    scan->add_option("--turnaround", a.turnaround, kTurnaroundHelp)->capture_default_str()->type_name("MS|auto")->check(TurnaroundValue());
    scan->footer(kScanExitCodes);

    auto* read = app.add_subcommand("read", "read values from the unit");
    read->add_option("what", a.readWhat, "what to read; all reads everything in as few requests as it can")
        ->required()
        ->check(CLI::IsMember(ReadNames()));

    auto* write = app.add_subcommand("write", "write a setting and read it back");
    write->require_subcommand(1);
    write->add_flag("--no-verify", a.noVerify, "do not read back (nor follow the unit)");
    // One row per setting. The name becomes the subcommand and is later passed to PrepareWrite as
    // it stands, so a new row needs a setting that PrepareWrite knows.
    const struct {
        const char* name;
        const char* help;
        const char* values;
    } kSettings[] = {
        {"offset", "temperature offsets, °C (CH 1 to 8 or all)", "CH=VALUE..."},
        {"bvalue", "sensor B values (CH 1 to 8 or all)", "CH=VALUE..."},
        {"station", "the station address, 1 to 247; followed to the new address", "N"},
        {"baud", "the unit's baud rate; followed to the new rate", "RATE"},
        {"parity", "the unit's parity: none, odd or even; followed", "PARITY"},
        {"stopbits", "the unit's stop bits: 1, 1.5 or 2; followed", "STOPBITS"},
    };
    // Remembered so that the parsed one can be found after parsing.
    std::vector<CLI::App*> settings;
    for (const auto& setting : kSettings) {
        auto* sub = write->add_subcommand(setting.name, setting.help);
        // All settings fill the same list; required() means that it holds at least one value once
        // a setting is parsed.
        sub->add_option("value", a.writeValues, setting.values)->required();
        sub->fallthrough();
        settings.push_back(sub);
    }
    write->fallthrough();

    auto* profile = app.add_subcommand("profile", "save, compare and copy a unit's settings (a JSON file)");
    profile->require_subcommand(1);
    profile->fallthrough();
    auto* save = profile->add_subcommand("save", "write the unit's settings to FILE");
    auto* diff = profile->add_subcommand("diff", "list the settings in which the unit differs from FILE");
    auto* apply = profile->add_subcommand("apply", "write what differs from FILE, verified; station and baud last");
    apply->add_flag("--no-verify", a.noVerify, "do not read back (nor follow the unit)");
    // The three differ in direction only, so they share the file argument; for save it is the
    // output, for diff and apply the input.
    for (auto* sub : {save, diff, apply}) {
        sub->add_option("file", a.profileFile, "the profile file (-: standard output or input)")->required();
        sub->fallthrough();
    }
    save->footer(kSaveExitCodes);
    diff->footer(kDiffExitCodes);

    auto* watch = app.add_subcommand("watch", "read the temperatures again and again, one row each");
    // The lower end is one millisecond, the unit the interval is converted to.
    watch->add_option("--interval", a.watchInterval, "seconds between readings")
        ->capture_default_str()
        ->check(CLI::Range(0.001, 86400.0));
    watch->add_option("--count", a.watchCount, "rows to take (0: until Ctrl+C)")
        ->capture_default_str()
        ->check(CLI::Range(0, kMostCount));
    watch->add_option("--csv", a.watchCsv, "also write the rows to this CSV file (time, status, CH1 to CH8; -: stdout)");
    watch->footer(kWatchExitCodes);

    // Lives in this function because the options added next are bound to it and it is read again
    // after parsing.
    CalibrateArguments calibrateArguments;
    auto* calibrate = AddCalibrateCommand(app, calibrateArguments);
    auto* commission = app.add_subcommand("commission", "give new units, plugged in one after the other, a station each");
    commission->add_option("--from", a.commissionFrom, "the factory station, where each new unit answers")
        ->capture_default_str()
        ->check(CLI::Range(1, 247));
    commission->add_option("--first", a.commissionFirst, "the station the first unit gets; the next ones count up")
        ->capture_default_str()
        ->check(CLI::Range(1, 247));
    // No more units can be addressed than there are stations, 1 to 247.
    commission->add_option("--count", a.commissionCount, "units to address (0: until Ctrl+C)")
        ->capture_default_str()
        ->check(CLI::Range(0, 247));
    commission->add_option("--log", a.commissionLog, "add a CSV row to this file for each unit (hardware ID, station, time)");
    // Has the name of the global --baud but is a different option: after the word commission it
    // means the rate for the units, before it the rate of the PC side. The two are counted
    // separately below.
    commission->add_option("--baud", a.commissionBaud, "also set each unit to this rate, after its station")->type_name("RATE");
    commission->fallthrough();
    commission->footer(kCommissionExitCodes);

    // Used for parse errors only. Whether --json was given is not settled until parsing succeeds,
    // so these errors are never JSON.
    Output output(out, err, false);
    // Help and version requests arrive as exceptions too. Their types derive from ParseError, so
    // they must be caught before it, or asking for help would be reported as a usage error.
    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp& e) {
        return app.exit(e);
    } catch (const CLI::CallForAllHelp& e) {
        return app.exit(e);
    } catch (const CLI::CallForVersion& e) {
        return app.exit(e);
    } catch (const CLI::ParseError& e) {
        // diff counts as parsed as soon as the parser has entered it, so a mistake in its own
        // arguments already gets diff's code.
        return ForCommand(diff->parsed(), UsageError(output, QString::fromUtf8(e.what())));
    }

    // From here on errors and results take the form that --json asks for.
    Output results(out, err, a.json);
    // required() demands that a name is given, not that it has any characters.
    if ((save->parsed() || diff->parsed() || apply->parsed()) && a.profileFile.empty())
        return ForCommand(diff->parsed(), UsageError(results, QStringLiteral("profile: empty file name")));
    // The count tells --csv "" from no --csv at all; both leave the field empty.
    if (watch->parsed() && watch->count("--csv") > 0 && a.watchCsv.empty())
        return UsageError(results, QStringLiteral("watch --csv: empty file name"));
    const LinkOptions link = LinkOf(a);
    // Calibrate is not counted here, as its own check below is stricter: it refuses station 0 even
    // with --broadcast, unless it is a dry run.
    const bool writes = write->parsed() || apply->parsed();
    if (writes && link.station == 0 && !a.broadcast)
        return UsageError(results, QStringLiteral("a write to station 0 reaches every unit on the line: add --broadcast"));
    // One unit's readings say nothing of the others' offsets.
    if (calibrate->parsed() && link.station == 0 && !calibrateArguments.dryRun)
        return UsageError(results, QStringLiteral("calibrate: give the unit's own station; station 0 would trim every unit on the line alike"));

    // Collects just the options that were typed, because the defaults always hold a value and
    // would otherwise count against a gateway. app.count sees the global options only, so
    // commission's own --baud is not among them.
    QStringList lineOptions;
    for (const char* name : {"--baud", "--parity", "--stopbits"}) {
        if (app.count(name) > 0)
            lineOptions << QString::fromLatin1(name);
    }
    // A malformed address is reported as such before the rules for gateways are applied to it.
    if (IsNetworkPort(link.port)) {
        if (const auto address = ParseNetAddress(link.port); !address)
            return ForCommand(diff->parsed(), Unusable(results, address.Error()));
    }
    if (const auto refusal = RefuseThroughGateway(link.port, detect->parsed(), Q(a.detectPorts), lineOptions))
        return ForCommand(diff->parsed(), UsageError(results, refusal->message));

    // The log and the rate are handed over as optionals, set only when typed, so PrepareCommission
    // can tell an option left out from one given an empty or odd value.
    if (commission->parsed()) {
        CommissionArguments typed {a.commissionFrom, a.commissionFirst, a.commissionCount, std::nullopt, std::nullopt};
        if (commission->count("--log") > 0)
            typed.log = Q(a.commissionLog);
        if (commission->count("--baud") > 0)
            typed.baud = a.commissionBaud;
        const auto prepared = PrepareCommission(typed, link.port);
        if (!prepared)
            return UsageError(results, prepared.Error().message);
        // Created before the port is opened and destroyed after the session has closed, so it
        // covers the whole time the port is in use.
        const Interrupt interrupt;
        InterruptWait wait(interrupt);
        return WithSession(results, link, [&](Session& session) { return RunCommission(session, results, *prepared, wait); });
    }
    if (ports->parsed())
        return Code(RunPorts(results));
    // Detect does not go through WithSession, since it looks at a list of ports. Of the link it
    // takes just the master settings; --port, --baud and the line mode play no part, and a.stats
    // is passed on because WithSession is not there to show the figures.
    if (detect->parsed()) {
        const auto list = ParsePortList(Q(a.detectPorts));
        if (!list)
            return UsageError(results, QStringLiteral("--ports %1: expected 1-16, 1,3,5 or device paths").arg(Q(a.detectPorts)));
        const Turnaround turnaround = TurnaroundOf(a.turnaround).value_or(Turnaround {});
        return Code(RunDetect(results, {*list, a.detectModes == "all", turnaround.fixed, link.master, turnaround.fitted, a.stats}));
    }
    if (scan->parsed()) {
        // --bauds is a conflict only when typed: the default scan through a gateway uses a single
        // rate.
        const auto options = ScanOptionsOf(a, link, IsNetworkPort(link.port) && scan->count("--bauds") > 0);
        if (!options)
            return UsageError(results, options.Error().message);
        const Interrupt interrupt;
        return WithSession(results, link, [&](Session& session) { return RunScan(session, results, *options, interrupt); });
    }
    // No preparation can fail here, as the parser has checked the names against ReadNames.
    if (read->parsed()) {
        const std::vector<Block> blocks = BlocksOf(a.readWhat);
        return WithSession(results, link, [&](Session& session) { return RunRead(session, results, blocks); });
    }
    if (write->parsed()) {
        // write requires one subcommand, so the search finds one and the result can be
        // dereferenced.
        const auto chosen = std::find_if(settings.begin(), settings.end(), [](CLI::App* sub) { return sub->parsed(); });
        // Not const, because verify may be turned off below.
        auto prepared = PrepareWrite(Q((*chosen)->get_name()), Q(a.writeValues), !a.noVerify);
        if (!prepared)
            return UsageError(results, prepared.Error().message);
        // The unit moves to a mode the gateway's serial side is not at: it
        // cannot be followed, so the note says what to set instead.
        const bool gatewayMoves = IsNetworkPort(link.port) && MovesTheBusMode((*prepared).block);
        // Verifying would mean following the unit to its new mode, where the gateway would not
        // reach it.
        if (gatewayMoves)
            (*prepared).verify = false;
        return WithSession(results, link, [&](Session& session) {
            const ExitCode done = RunWrite(session, results, *prepared);
            // Said only after a successful write and on the error stream, so the results stay as
            // they are and the exit code remains 0.
            if (gatewayMoves && done == ExitCode::Done)
                results.Error(GatewayModeNote(link.port, (*prepared).block, Q(a.writeValues.front())));
            return done;
        });
    }
    if (save->parsed())
        return WithSession(results, link, [&](Session& session) { return RunProfileSave(session, results, Q(a.profileFile)); });
    if (diff->parsed() || apply->parsed()) {
        // Loaded before the port is opened, so an unreadable or malformed file ends the command
        // with nothing sent.
        const auto file = LoadProfile(Q(a.profileFile));
        if (!file)
            return ForCommand(diff->parsed(), Unusable(results, file.Error()));
        if (diff->parsed()) {
            // The final true makes a bad port name count as diff's usage error, 7, since 1 would
            // say that the unit differs. Apply leaves it out and gets the general code.
            return WithSession(
                results, link, [&](Session& session) { return RunProfileDiff(session, results, *file); }, true);
        }
        return WithSession(results, link,
                           [&](Session& session) { return RunProfileApply(session, results, *file, !a.noVerify); });
    }
    if (watch->parsed()) {
        // Rounded to whole milliseconds, 0.25 s becoming 250 ms. The max in the next statement
        // keeps the interval from being 0 should the parser's lower limit ever be reduced.
        const auto interval = std::chrono::milliseconds(std::llround(a.watchInterval * 1000.0));
        const WatchOptions options {std::max(interval, std::chrono::milliseconds(1)), a.watchCount, Q(a.watchCsv), a.stats};
        const Interrupt interrupt;
        // watch shows the figures itself, as its last line.
        LinkOptions watchLink = link;
        // The options above already carry a.stats; left on here, WithSession would print the
        // figures a second time.
        watchLink.stats = false;
        return WithSession(results, watchLink, [&](Session& session) { return RunWatch(session, results, options, interrupt); });
    }
    if (calibrate->parsed()) {
        // Reads the reference file too, if one is named, so its mistakes also end the command
        // before the port is opened.
        const auto prepared = PrepareCalibrate(calibrateArguments);
        if (!prepared)
            return UsageError(results, prepared.Error().message);
        // RunCalibrate computes its deadlines from this clock and pause sleeps until them, so the
        // two have to keep the same time.
        const SteadyClock clock;
        const auto pause = [](TimePoint deadline) { std::this_thread::sleep_until(deadline); };
        return WithSession(results, link,
                           [&](Session& session) { return RunCalibrate(session, results, clock, pause, *prepared); });
    }
    // The parser insists on a subcommand, so this is reached only when one has been added without
    // a branch above; it then ends as a usage error and not as success.
    return UsageError(results, QStringLiteral("no command given"));
}

} // namespace

// Flushes at the end because output is buffered and a full disk may show only then; ferror also
// catches a write that failed earlier, which a later successful flush would hide.
int RunTool(int argc, const char* const* argv, std::FILE* out, std::FILE* err)
{
    const int code = RunCommand(argc, argv, out, err);
    // Results that never reached their reader (a full disk under "> file")
    // are no success; a failure already reported keeps its own code.
    if (std::fflush(out) != 0 || std::ferror(out) != 0) {
        // RunCommand's own Output objects are gone by now. The message goes out as an error, as
        // standard output is what has just failed.
        Output(out, err, false).Error(QStringLiteral("standard output: cannot write: the results are incomplete"));
        // Only success is replaced: 0 becomes OutputFailed, while a 3 from the unit or a 1 from
        // profile diff stays what it was.
        return code == Code(ExitCode::Done) ? Code(ExitCode::OutputFailed) : code;
    }
    return code;
}
