/*
 * Turns the serve command line into a check or a running service. RunServe parses the options,
 * loads the file and refuses a bad one before a service is made, then prints what the file means
 * or hands the configuration on to Serve. Serve starts a PlantService and sits in the Qt event
 * loop, where the SignalPipe's two signals either quit the loop or load the file anew and pass it
 * to the service. Once the loop has ended, the service is stopped before the exit code is
 * returned.
 */
#include "service/ServeCommand.h"

#include "cli/Output.h"
#include "service/PlantService.h"
#include "service/ServiceConfig.h"
#include "service/SignalPipe.h"

#include <CLI/CLI.hpp>

#include <QCoreApplication>
#include <QJsonArray>
#include <QJsonObject>

#include <string>

namespace {

constexpr const char* kServeHelp = R"(Reads every unit on every line of the file, around the clock, and publishes the
readings to an MQTT broker and a Prometheus endpoint. One line per event on stderr (a
unit lost or found, the broker lost or back, the queue full), for the journal.
SIGTERM or SIGINT stops it after the exchanges under way, the queue kept on disk;
SIGHUP reads the file again (a bad file is reported and the running one kept).

Exit codes of serve:
  0  stopped by SIGTERM or SIGINT; --check: the file is good
  1  usage: the command line or the file makes no sense (the message names the file,
     the line in it and the key); nothing was opened
  5  the metrics address cannot be listened on, or the MQTT client cannot be made
  6  the state folder (the queue, the reading numbers) cannot be kept)";

QString Q(const std::string& text)
{
    return QString::fromStdString(text);
}

// Builds the --check --json answer from the parsed configuration alone. The word STATION in a
// topic stands for each station number, and mqtt and metrics are left out when their table is not
// in the file.
QJsonObject CheckJson(const ServiceConfig& config)
{
    QJsonArray lines;
    for (const LineConfig& line : config.lines) {
        QJsonArray stations;
        for (const std::uint8_t station : line.stations)
            stations.append(station);
        QJsonObject object;
        object.insert(QStringLiteral("name"), line.name);
        object.insert(QStringLiteral("port"), line.port);
        object.insert(QStringLiteral("mode"), line.line.Text());
        object.insert(QStringLiteral("stations"), stations);
        // Kept in milliseconds, told in seconds as in the file: 1500 gives 1.5.
        object.insert(QStringLiteral("interval"), static_cast<double>(line.interval.count()) / 1000.0);
        object.insert(QStringLiteral("topic"), config.TopicHead() + line.name + QStringLiteral("/STATION"));
        lines.append(object);
    }
    QJsonObject check;
    check.insert(QStringLiteral("lines"), lines);
    if (config.mqtt)
        check.insert(QStringLiteral("mqtt"), config.mqtt->url);
    if (config.prometheus)
        check.insert(QStringLiteral("metrics"), QStringLiteral("http://%1:%2/metrics").arg(config.prometheus->host).arg(config.prometheus->port));
    check.insert(QStringLiteral("state_folder"), config.stateFolder);
    return check;
}

// Returns 0 after a stop by signal, else the code of the Failure that kept the service from
// starting or from coming back after a reload.
int Serve(const QString& file, ServiceConfig config, std::FILE* err)
{
    // Shared by the line threads: Output takes one line at a time.
    Output log(stdout, err, false);
    const auto say = [&log](const QString& line) { log.Error(line); };
    SignalPipe pipe;
    // Made after the log, so destroyed before it: the service writes through say, which holds the
    // log by reference.
    PlantService service(std::move(config), say);
    if (const auto failure = service.Start()) {
        say(failure->message);
        return static_cast<int>(failure->code);
    }
    say(QStringLiteral("serving %1").arg(file));
    int code = 0;
    QObject::connect(&pipe, &SignalPipe::stopRequested, [&] {
        say(QStringLiteral("stopping"));
        QCoreApplication::quit();
    });
    QObject::connect(&pipe, &SignalPipe::reloadRequested, [&] {
        // Loaded and checked whole before the running service is touched, so a bad file changes
        // nothing.
        auto reloaded = LoadServiceConfig(file);
        if (!reloaded) {
            say(QStringLiteral("reload refused, the running configuration kept: %1").arg(reloaded.Error().message));
            return;
        }
        if (const auto failure = service.Reload(std::move(*reloaded))) {
            // The service is already stopped here, so there is nothing to go on with: the loop
            // ends and the failure's code, not 0, is returned.
            say(failure->message);
            code = static_cast<int>(failure->code);
            QCoreApplication::quit();
            return;
        }
        say(QStringLiteral("reloaded %1").arg(file));
    });
    QCoreApplication::exec();
    service.Stop();
    say(QStringLiteral("stopped"));
    return code;
}

} // namespace

int RunServe(int argc, const char* const* argv, std::FILE* out, std::FILE* err)
{
    CLI::App app {"tk47m serve: polls TK47M-V transmitters on every line and publishes to MQTT and Prometheus.", "tk47m serve"};
    app.footer(kServeHelp);
    std::string configFile;
    std::string checkFile;
    bool json = false;
    auto* configOption = app.add_option("--config", configFile, "the service's TOML file: run the service");
    auto* checkOption = app.add_option("--check", checkFile, "read the TOML file, say what would be polled and exit");
    // Giving both is a parse error, so at most one of the two file names is set below.
    configOption->excludes(checkOption);
    app.add_flag("--json", json, "--check as one JSON object");
    Output output(out, err, json);
    try {
        app.parse(argc, argv);
    } catch (const CLI::CallForHelp& e) {
        // CallForHelp derives from ParseError in CLI11, so it has to be caught first, or --help
        // would end as a usage error.
        return app.exit(e);
    } catch (const CLI::ParseError& e) {
        output.Error(QString::fromUtf8(e.what()) + QStringLiteral(" (tk47m serve --help)"));
        return static_cast<int>(ExitCode::Usage);
    }
    const QString file = Q(configFile.empty() ? checkFile : configFile);
    if (file.isEmpty()) {
        output.Error(QStringLiteral("serve: give --config FILE, or --check FILE (tk47m serve --help)"));
        return static_cast<int>(ExitCode::Usage);
    }
    auto config = LoadServiceConfig(file);
    if (!config) {
        output.Error(config.Error().message);
        return static_cast<int>(ExitCode::Usage);
    }
    if (!checkFile.empty()) {
        if (json) {
            output.Object(CheckJson(*config));
        } else {
            for (const QString& line : DescribeConfig(*config))
                output.Line(line);
        }
        return static_cast<int>(ExitCode::Done);
    }
    return Serve(file, std::move(*config), err);
}
