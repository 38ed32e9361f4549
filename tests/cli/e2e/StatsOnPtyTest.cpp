// tk47m --stats against the simulator, whose flags say what the line does:
// the counts follow from them and from what each command sends, worked out
// by hand per case.
#include "cli/e2e/CliOnPty.h"

#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include <ostream>
#include <sstream>

namespace {

// Filled by position in kCases, so the order of the fields matters. In each case there, requests
// equals answers plus exceptions plus noAnswers: 12 = 9 + 0 + 3 for the scan. Garbled replies are
// counted inside noAnswers as well, and echoes stand apart from that sum.
struct Counts {
    int requests, answers, exceptions, noAnswers, garbled, late, echoes;
};

// One run: the simulator's flags, the tool's full arguments, and what must come out of the two
// together. The name becomes part of the gtest name, so it must be letters and digits without
// spaces.
struct StatsCase {
    const char* name;
    std::vector<std::string> sim;
    std::vector<std::string> tool;
    int exitCode;
    Counts line;
    // Compared as compact JSON text, so it has to be written without spaces, and {} stands for no
    // faults at all.
    const char* garbledByFault; // the line's, as JSON
    // Stations that were asked belong here even if they stayed silent, as 3, 4 and 6 do in the
    // scan.
    std::vector<int> stations;  // listed, in order
};

void PrintTo(const StatsCase& c, std::ostream* os)
{
    *os << c.name;
}

// The exception case has one request where the spoilt CRC has two: an exception is a valid reply
// and is not retried. In the echo case the two blocks take one request each, and each request
// comes back once, giving two echoes beside two answers.
const StatsCase kCases[] = {
    // Three units answer three reads each (station, ID twice); stations 3,
    // 4 and 6 one read each, unanswered.
    {"ScanOfABus", {"--station", "1,2,5"}, {"--json", "--stats", "scan", "--stations", "1-6"}, 0,
     {12, 9, 0, 3, 0, 0, 0}, "{}", {1, 2, 3, 4, 5, 6}},
    // A read and its one retry, each answered with a spoilt CRC.
    {"SpoiltCrcs", {"--bad-crc"}, {"--json", "--stats", "read", "temperatures"}, 2, {2, 0, 0, 2, 2, 0, 0},
     R"({"bad_crc":2})", {1}},
    {"Exception", {"--exception", "2"}, {"--json", "--stats", "read", "temperatures"}, 3, {1, 0, 1, 0, 0, 0, 0}, "{}", {1}},
    // An echoing adapter: every request comes back before its answer.
    {"Echo", {"--echo"}, {"--json", "--stats", "read", "temperatures", "offsets"}, 0, {2, 2, 0, 0, 0, 0, 2}, "{}", {1}},
};

// Text that is not JSON, or has no stats member, gives an empty object instead of an error, so
// callers have to check for that before trusting the figures.
QJsonObject StatsObject(const std::string& line)
{
    const QJsonDocument document = QJsonDocument::fromJson(QByteArray::fromStdString(line));
    return document.object().value(QStringLiteral("stats")).toObject();
}

// Keeps the order of the array, so a comparison with the result also checks how the stations are
// sorted.
std::vector<int> StationsListed(const QJsonObject& stats)
{
    std::vector<int> stations;
    const QJsonArray listed = stats.value(QStringLiteral("stations")).toArray();
    for (const auto& station : listed)
        stations.push_back(station.toObject().value(QStringLiteral("station")).toInt());
    return stations;
}

// Works on any object with these keys; the callers here pass the figures of the whole line. An
// absent key reads as 0, so it is the counts above zero that prove a key is there.
void ExpectCounts(const QJsonObject& figures, const Counts& c)
{
    EXPECT_EQ(figures.value(QStringLiteral("requests")).toInt(), c.requests);
    EXPECT_EQ(figures.value(QStringLiteral("answers")).toInt(), c.answers);
    EXPECT_EQ(figures.value(QStringLiteral("exceptions")).toInt(), c.exceptions);
    EXPECT_EQ(figures.value(QStringLiteral("no_answers")).toInt(), c.noAnswers);
    EXPECT_EQ(figures.value(QStringLiteral("garbled")).toInt(), c.garbled);
    EXPECT_EQ(figures.value(QStringLiteral("late")).toInt(), c.late);
    EXPECT_EQ(figures.value(QStringLiteral("echoes")).toInt(), c.echoes);
    // Every answer (an exception too) is timed.
    const QJsonObject times = figures.value(QStringLiteral("response_ms")).toObject();
    // Replies that were garbled or never came must add no sample. With spoilt CRCs there are two
    // requests but 0 + 0 = 0 samples; the exception case has 0 + 1 = 1.
    EXPECT_EQ(times.value(QStringLiteral("since_open")).toObject().value(QStringLiteral("samples")).toInt(),
              c.answers + c.exceptions);
}

class StatsOnPty : public CliOnPty, public testing::WithParamInterface<StatsCase> {};

TEST_P(StatsOnPty, OneObjectOnStderrWithTheLinesCounts)
{
    const StatsCase& c = GetParam();
    const std::string path = StartSim(c.sim);
    const ToolResult result = ToolOn(path, c.tool);
    // Several cases are meant to fail, so the code is compared with the case's own and not with 0.
    ASSERT_EQ(result.exitCode, c.exitCode) << Describe(result);
    std::istringstream err(result.err);
    std::string last;
    // A failing command writes its error to stderr too, ahead of the figures, so only the last
    // line is parsed.
    for (std::string line; std::getline(err, line);)
        last = line;
    const QJsonObject stats = StatsObject(last);
    ASSERT_FALSE(stats.isEmpty()) << Describe(result);
    // The port is named by the path the tool was given, which ties the figures to this device.
    EXPECT_EQ(stats.value(QStringLiteral("port")).toString().toStdString(), path);
    const QJsonObject line = stats.value(QStringLiteral("line")).toObject();
    ExpectCounts(line, c.line);
    EXPECT_EQ(QJsonDocument(line.value(QStringLiteral("garbled_by_fault")).toObject()).toJson(QJsonDocument::Compact).toStdString(),
              c.garbledByFault);
    EXPECT_EQ(StationsListed(stats), c.stations);
}

INSTANTIATE_TEST_SUITE_P(Cases, StatsOnPty, testing::ValuesIn(kCases),
                         [](const testing::TestParamInfo<StatsCase>& info) { return std::string(info.param.name); });

using StatsLines = CliOnPty;

TEST_F(StatsLines, WatchEndsWithTheFiguresAsItsLastLine)
{
    const std::string path = StartSim({});
    const ToolResult json = ToolOn(path, {"--json", "--stats", "watch", "--count", "3", "--interval", "0.05"});
    ASSERT_EQ(json.exitCode, 0) << Describe(json);
    // Three readings and the figures. Each reading takes one request, hence the 3 requests and 3
    // answers checked next.
    ASSERT_EQ(json.Lines().size(), 4U) << Describe(json);
    ExpectCounts(StatsObject(json.Lines().back()).value(QStringLiteral("line")).toObject(), {3, 3, 0, 0, 0, 0, 0});
    EXPECT_EQ(json.err, "") << "the figures are watch's last line, not on stderr too";

    // The same simulator serves a second run, and the counts start again at zero: 2 requests, not
    // 5.
    const ToolResult table = ToolOn(path, {"--stats", "watch", "--count", "2", "--interval", "0.05"});
    ASSERT_EQ(table.exitCode, 0) << Describe(table);
    // Only the start of the line is compared, because the times after the median label differ from
    // run to run.
    EXPECT_EQ(table.Lines().back().rfind("stats: 2 requests, 2 answers, 0 exceptions, 0 no answer, 0 garbled, 0 late, 0 echoes; "
                                         "response ms median ",
                                         0),
              0U)
        << Describe(table);
}

TEST_F(StatsLines, ForPeopleATableAStationAndTheCausesOfGarbledReplies)
{
    const std::string path = StartSim({"--bad-crc"});
    // Two retries make three requests in all. Every reply has a bad CRC, so the 3 appears under
    // requests, no answer and garbled alike.
    const ToolResult result = ToolOn(path, {"--stats", "--retries", "2", "read", "station"});
    ASSERT_EQ(result.exitCode, 2) << Describe(result);
    std::istringstream err(result.err);
    std::vector<std::string> lines;
    for (std::string line; std::getline(err, line);)
        lines.push_back(line);
    // The checks below begin at lines[1]; the line before the figures counts towards the six but
    // its text is not compared.
    ASSERT_EQ(lines.size(), 6U) << result.err;
    EXPECT_EQ(lines[1], "stats: " + path + ", response times since the port opened");
    EXPECT_EQ(lines[2], "station  requests  answers  exceptions  no answer  garbled  late  echoes  median ms  95th ms  99th ms  worst ms");
    // With no answer there is nothing to time, so the four time columns hold a dash. The row for
    // the whole line equals the row of station 1, the only station asked. Spaces count here: the
    // column widths are part of the expectation.
    EXPECT_EQ(lines[3], "line            3        0           0          3        3     0       0          -        -        -         -");
    EXPECT_EQ(lines[4], "1               3        0           0          3        3     0       0          -        -        -         -");
    EXPECT_EQ(lines[5], "garbled at station 1: bad CRC 3");
}

// Detection probes station 0 at every rate; the unit answers at its own,
// 9600, and then its hardware ID read at station 1: two answers, the rest
// of the probes unanswered. One object for the port, at the end.
TEST_F(StatsLines, DetectGivesThePortsFigures)
{
    const std::string path = StartSim({});
    // Called through Tool, since detect takes the device through its own --ports option.
    const ToolResult result = Tool({"--json", "--stats", "detect", "--ports", path, "--turnaround", "5"});
    ASSERT_EQ(result.exitCode, 0) << Describe(result);
    std::istringstream err(result.err);
    std::string line;
    ASSERT_TRUE(std::getline(err, line)) << Describe(result);
    const QJsonObject stats = StatsObject(line);
    EXPECT_EQ(stats.value(QStringLiteral("port")).toString().toStdString(), path);
    const QJsonObject figures = stats.value(QStringLiteral("line")).toObject();
    EXPECT_EQ(figures.value(QStringLiteral("answers")).toInt(), 2) << line;
    // The number of rates probed is not written into the test: beyond the two answers, each
    // request must have gone unanswered.
    EXPECT_EQ(figures.value(QStringLiteral("requests")).toInt(), 2 + figures.value(QStringLiteral("no_answers")).toInt()) << line;
    // Station 0 is there for the probes and station 1 for the read of the hardware ID.
    EXPECT_EQ(StationsListed(stats), (std::vector<int> {0, 1}));
    // This second getline has to fail. If it succeeds, line holds the surplus text and the message
    // shows it.
    EXPECT_FALSE(std::getline(err, line)) << "one object: " << line;
}

TEST_F(StatsLines, WithoutTheFlagNothingIsAdded)
{
    const std::string path = StartSim({});
    const ToolResult result = ToolOn(path, {"read", "station"});
    ASSERT_EQ(result.exitCode, 0) << Describe(result);
    EXPECT_EQ(result.err, "");
    // The exact text shows that the plain output, too, stays free of any figures.
    EXPECT_EQ(result.Lines(), (std::vector<std::string> {"station  1"}));
}

} // namespace
