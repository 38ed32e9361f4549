// --turnaround auto against the simulator: the figure printed follows the
// simulator's --delay, and a unit that turns slower with every request
// (--delay-step) is still found, where a fixed wait misses it.
#include "cli/e2e/CliOnPty.h"

#include <QJsonDocument>
#include <QJsonObject>

namespace {

QJsonObject Object(const std::string& line)
{
    return QJsonDocument::fromJson(QByteArray::fromStdString(line)).object();
}

std::vector<int> UnitsFound(const ToolResult& result)
{
    std::vector<int> stations;
    for (const std::string& line : result.Lines()) {
        const QJsonObject object = Object(line);
        if (object.value(QStringLiteral("verdict")).toString() == QStringLiteral("unit"))
            stations.push_back(object.value(QStringLiteral("station")).toInt());
    }
    return stations;
}

using FittedTurnaround = CliOnPty;

// At 9600 8N1 a read is 8.334 ms on the wire and its answer 7.292 ms: a unit
// that waits 30 ms before it answers begins at least 30 - 15.626 = 14.374 ms
// after the read's last bit, as the figures reckon it. The first read waits
// the default 50 ms; then three times what was seen.
TEST_F(FittedTurnaround, ScanPrintsTheFigureTheDelayGives)
{
    const std::string path = StartSim({"--station", "1,2", "--delay", "30"});
    const ToolResult result = ToolOn(path, {"--json", "scan", "--stations", "1-3", "--turnaround", "auto"});
    ASSERT_EQ(result.exitCode, 0) << Describe(result);
    EXPECT_EQ(UnitsFound(result), (std::vector<int> {1, 2}));
    const QJsonObject turnaround = Object(result.Lines().back()).value(QStringLiteral("turnaround")).toObject();
    ASSERT_TRUE(turnaround.value(QStringLiteral("auto")).toBool()) << Describe(result);
    const double p99 = turnaround.value(QStringLiteral("p99_ms")).toDouble();
    EXPECT_GE(p99, 14.374) << Describe(result);
    EXPECT_LT(p99, 1000.0) << Describe(result);
    EXPECT_DOUBLE_EQ(turnaround.value(QStringLiteral("ms")).toDouble(), 3 * p99);
    EXPECT_EQ(turnaround.value(QStringLiteral("samples")).toInt(), 6) << "three reads a unit";
}

TEST_F(FittedTurnaround, ForPeopleTheFigureEndsTheResults)
{
    const std::string path = StartSim({"--station", "4"});
    const ToolResult result = ToolOn(path, {"scan", "--stations", "3-5", "--turnaround", "auto"});
    ASSERT_EQ(result.exitCode, 0) << Describe(result);
    const std::string last = result.Lines().back();
    EXPECT_EQ(last.rfind("turnaround auto: ", 0), 0U) << last;
    EXPECT_NE(last.find(" ms (3 x the 99th percentile, "), std::string::npos) << last;
    EXPECT_NE(last.find(" ms, of the last 3 answers)"), std::string::npos) << last;

    const ToolResult silent = ToolOn(path, {"scan", "--stations", "1-2", "--turnaround", "auto"});
    EXPECT_EQ(silent.exitCode, 2) << Describe(silent);
    EXPECT_EQ(silent.Lines().back(), "turnaround auto: nothing answered, 50.000 ms throughout");
}

// The n-th request the simulator acts on is answered 60 + 2 (n - 1) ms
// late: the last of 24 reads (eight units, three reads each) 106 ms late. As
// the figures reckon it the first answer began 44.374 ms after its read's
// last bit, each next one 2 ms later: the wait, 3 times the slowest seen,
// keeps ahead by 85 ms and more, and each unit may be asked four times, so
// that only a machine stalled for that long four times over makes one missed;
// the first read, at the 50 ms wait before any answer, may miss, and its late
// answer has station 1 asked again. Every unit is found. A fixed 5 ms lets each read wait 5 + 7.292 ms past its last bit,
// less than any of them needs.
TEST_F(FittedTurnaround, AUnitTurningSlowIsFollowedNotMissed)
{
    const std::vector<std::string> sim {"--station", "1,2,3,4,5,6,7,8", "--delay", "60", "--delay-step", "2"};
    const std::string path = StartSim(sim);
    const ToolResult fitted = ToolOn(path, {"--json", "--retries", "3", "scan", "--stations", "1-8", "--turnaround", "auto"});
    EXPECT_EQ(UnitsFound(fitted), (std::vector<int> {1, 2, 3, 4, 5, 6, 7, 8})) << Describe(fitted);
    EXPECT_EQ(fitted.exitCode, 0) << Describe(fitted);

    const std::string again = StartSim(sim);
    const ToolResult fixed = ToolOn(again, {"--json", "scan", "--stations", "1-8", "--turnaround", "5"});
    EXPECT_LT(UnitsFound(fixed).size(), 8U) << Describe(fixed);
}

// Detection probes with the default turnaround until a unit answers; what
// it found it prints with the figure reached.
TEST_F(FittedTurnaround, DetectPrintsTheFigureWithTheUnit)
{
    const std::string path = StartSim({"--delay", "30"});
    const ToolResult result = Tool({"--json", "detect", "--ports", path, "--turnaround", "auto"});
    ASSERT_EQ(result.exitCode, 0) << Describe(result);
    ASSERT_EQ(result.Lines().size(), 1U) << Describe(result);
    const QJsonObject unit = Object(result.Lines().front());
    EXPECT_EQ(unit.value(QStringLiteral("station")).toInt(), 1);
    const double p99 = unit.value(QStringLiteral("p99_ms")).toDouble();
    EXPECT_GE(p99, 14.374) << Describe(result);
    EXPECT_DOUBLE_EQ(unit.value(QStringLiteral("turnaround_ms")).toDouble(), 3 * p99);
}

TEST_F(FittedTurnaround, NeitherAutoNorANumberIsRefused)
{
    const std::string path = StartSim({});
    for (const char* command : {"scan", "detect"}) {
        const ToolResult result = command == std::string("scan") ? ToolOn(path, {"scan", "--turnaround", "fast"})
                                                                 : Tool({"detect", "--ports", path, "--turnaround", "fast"});
        EXPECT_EQ(result.exitCode, 1) << Describe(result);
        EXPECT_NE(result.err.find("--turnaround"), std::string::npos) << result.err;
        EXPECT_NE(result.err.find("expected auto or 0 to 10000"), std::string::npos) << result.err;
    }
}

} // namespace
