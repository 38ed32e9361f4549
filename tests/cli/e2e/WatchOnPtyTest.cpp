/*
 * Runs tk47m watch against the simulator and compares the rows on stdout with those in the CSV
 * file, which lies in the fixture's home directory. Two tests let --count end the run. The other
 * two drive a ToolProcess by hand: they wait for some rows, so that the watch is known to be
 * running, then send a signal and collect the rest with Finish.
 */
#include "cli/e2e/CliOnPty.h"

#include <signal.h>

#include <algorithm>
#include <fstream>

namespace {

using WatchOnPty = CliOnPty;

TEST_F(WatchOnPty, RowsWithTimesIntoTheCsvFileToo)
{
    const std::string path = StartSim({"--drift"});
    const std::string csv = (Home() / "log.csv").string();
    const ToolResult result = ToolOn(path, {"--json", "watch", "--interval", "0.05", "--count", "4", "--csv", csv});
    ASSERT_EQ(result.exitCode, 0) << Describe(result);

    // {"temperatures":[eight numbers],"time":"..."}
    const std::string head = R"({"temperatures":[)";
    const std::string middle = R"(],"time":")";
    std::vector<std::string> times;
    for (const std::string& line : result.Lines()) {
        const auto split = line.find(middle);
        ASSERT_EQ(line.rfind(head, 0), 0U) << line;
        ASSERT_NE(split, std::string::npos) << line;
        const std::string values = line.substr(head.size(), split - head.size());
        // Seven commas separate eight values, one for each channel.
        EXPECT_EQ(std::count(values.begin(), values.end(), ','), 7) << line;
        // Letters are not in the set, so a null in place of a reading fails here.
        EXPECT_EQ(values.find_first_not_of("0123456789.,-"), std::string::npos) << "numbers only: " << line;
        ASSERT_EQ(line.substr(line.size() - 2), "\"}") << line;
        // The time lies between the end of middle and the closing quote and brace, the last two
        // characters; the length is what remains after taking off both and everything before.
        times.push_back(line.substr(split + middle.size(), line.size() - 2 - split - middle.size()));
    }
    ASSERT_EQ(times.size(), 4U);
    EXPECT_TRUE(std::is_sorted(times.begin(), times.end())) << "ISO times sort as they happen";

    std::ifstream in(csv);
    std::vector<std::string> lines;
    for (std::string line; std::getline(in, line);)
        lines.push_back(line);
    // The header and one row for each of the four readings.
    ASSERT_EQ(lines.size(), 5U);
    EXPECT_EQ(lines[0], "time,status,CH1,CH2,CH3,CH4,CH5,CH6,CH7,CH8");
    EXPECT_EQ(lines[1].rfind(times[0] + ",read,", 0), 0U) << lines[1];
}

TEST_F(WatchOnPty, MissedReadingIsARowWithEmptyFieldsNotTheEnd)
{
    const std::string path = StartSim({"--no-reply"});
    const std::string csv = (Home() / "log.csv").string();
    const ToolResult result
        = ToolOn(path, {"--timeout", "20", "--retries", "0", "watch", "--interval", "0.01", "--count", "3", "--csv", csv});
    // Missed readings do not end the run, but if all of them are missed the exit code is that of
    // no answer.
    EXPECT_EQ(result.exitCode, 2) << "not one reading came\n" << Describe(result);
    const auto lines = result.Lines();
    ASSERT_EQ(lines.size(), 4U) << result.out; // heading and three rows
    for (std::size_t i = 1; i < lines.size(); ++i)
        EXPECT_EQ(lines[i].size(), 23U) << "the time alone: " << lines[i];

    std::ifstream in(csv);
    std::vector<std::string> rows;
    for (std::string line; std::getline(in, line);)
        rows.push_back(line);
    ASSERT_EQ(rows.size(), 4U);
    // The tail is 15 characters: 7 for the comma and the word missed, then 8 commas, one before
    // each empty channel field. The row thus keeps as many columns as the header.
    EXPECT_EQ(rows[3].substr(rows[3].size() - 15), ",missed,,,,,,,,");
}

TEST_F(WatchOnPty, CtrlCEndsItCleanly)
{
    const std::string path = StartSim({});
    ToolProcess watch({"--port", path, "--json", "watch", "--interval", "0.05"}, Home());
    ASSERT_TRUE(watch.WaitForLines(2));
    watch.Signal(SIGINT);
    const ToolResult result = watch.Finish();
    EXPECT_EQ(result.exitCode, 0) << Describe(result);
    EXPECT_EQ(result.err, "");
    EXPECT_EQ(result.out.back(), '\n') << "the last row is whole";
}

TEST_F(WatchOnPty, KilledMidwayTheCsvHoldsEveryRowShownBefore)
{
    const std::string path = StartSim({});
    const std::string csv = (Home() / "log.csv").string();
    ToolProcess watch({"--port", path, "--json", "watch", "--interval", "0.05", "--csv", csv}, Home());
    ASSERT_TRUE(watch.WaitForLines(3));
    // SIGKILL cannot be caught, so the tool gets no chance to flush or close the file. Only rows
    // already handed to the system survive.
    watch.Signal(SIGKILL);
    // Finish still collects rows that were waiting in the pipe at the kill, so shown may be more
    // than the three waited for.
    const ToolResult result = watch.Finish();
    const std::size_t shown = result.Lines().size();
    ASSERT_GE(shown, 3U) << Describe(result);

    // A row is shown before it is logged: the row of the kill may be shown
    // and missing from the file, never the other way round.
    std::ifstream in(csv);
    std::vector<std::string> rows;
    for (std::string line; std::getline(in, line);)
        rows.push_back(line);
    ASSERT_FALSE(rows.empty()) << "the header is there from the start";
    EXPECT_EQ(rows[0], "time,status,CH1,CH2,CH3,CH4,CH5,CH6,CH7,CH8");
    // The header is taken off the count. With 3 rows shown, the file may hold 2 or 3.
    EXPECT_GE(rows.size() - 1, shown - 1);
    EXPECT_LE(rows.size() - 1, shown);
    for (std::size_t i = 1; i < rows.size(); ++i)
        EXPECT_NE(rows[i].find(",read,25,25,25,25,25,25,25,25"), std::string::npos) << "a whole row: " << rows[i];
}

} // namespace
