/*
 * Runs tk47m's read command against a device on a pty and compares what it prints and returns. A
 * test starts its device first, because ToolOn needs the path that comes back. The peer's fixed
 * values sit in one table that serves twice: entry by entry as exact text, and key by key as the
 * parts of read all. The simulator, set up by flags, covers what fixed registers cannot: an open
 * sensor, several stations, an echo, a device that quits midway.
 */
#include "cli/e2e/CliOnPty.h"

#include <QJsonDocument>
#include <QJsonObject>

#include <ostream>
#include <sstream>

namespace {

// What tk47m read --json prints for each kind of value, from the peer's
// fixed registers (sim/README.md): the console's scaling, -2048 as null in
// the temperature blocks only, B values unsigned, 32-bit resistances of 2^31
// and more left out as the console leaves them out.
struct ReadCase {
    // The word given to read on the command line. With its dashes taken out it is also the case
    // name, so two entries must not differ by dashes alone.
    const char* what;
    // All of stdout but its final newline. It must hold exactly one key: the test of read all
    // looks up the first key and would pass over a second.
    const char* json;
};

void PrintTo(const ReadCase& c, std::ostream* os)
{
    *os << c.what;
}

// Several values sit on an edge: -204.7 is -2047 tenths, one step from the -2048 that reads as
// null; 327.67 and -327.68 are the ends of a signed 16-bit count of hundredths; 65436 is what -100
// becomes when read unsigned; 2147483647 is the last 32-bit resistance still shown.
const ReadCase kPeerReads[] = {
    {"temperatures", R"({"temperatures":[25.3,25,-0.5,null,-204.7,0,100,-40]})"},
    {"fine-temperatures", R"({"fine_temperatures":[25.3,25,-0.5,null,24.95,25.05,24.94,25.06]})"},
    {"offsets", R"({"offsets":[1.5,-1.5,0.05,0,-10,10,327.67,-327.68]})"},
    {"bvalues", R"({"bvalues":[3950,3435,3380,4100,3950,3950,3950,65436]})"},
    {"station", R"({"station":1})"},
    {"baud", R"({"baud":9600})"},
    {"parity", R"({"parity":"none"})"},
    {"stopbits", R"({"stopbits":1})"},
    {"module-temperature", R"({"module_temperature":25.3})"},
    {"hardware-id", R"({"hardware_id":300})"},
    {"resistances", R"({"resistances":[10000,65535,0,12345,1,100,1000,30000]})"},
    {"resistances32", R"({"resistances32":[10000,100000,65536,2147483647,null,0,1,null]})"},
};

class ReadFromPeer : public CliOnPty, public ::testing::WithParamInterface<ReadCase> {};

// Compares text, not parsed JSON, so the way a number is written counts too: 25 must not turn into
// 25.0.
TEST_P(ReadFromPeer, DecodesAsTheConsoleDoes)
{
    const std::string path = StartPeer();
    const ToolResult result = ToolOn(path, {"--json", "read", GetParam().what});
    ASSERT_EQ(result.exitCode, 0) << Describe(result);
    EXPECT_EQ(result.out, std::string(GetParam().json) + "\n");
    EXPECT_EQ(result.err, "");
}

INSTANTIATE_TEST_SUITE_P(Values, ReadFromPeer, ::testing::ValuesIn(kPeerReads), [](const auto& info) {
    // gtest accepts only letters, digits and underscores in a case name, so fine-temperatures
    // becomes finetemperatures.
    std::string name = info.param.what;
    std::erase(name, '-');
    return name;
});

using ReadOnPty = CliOnPty;

TEST_F(ReadOnPty, AllIsEveryValueInOneObject)
{
    const std::string path = StartPeer();
    const ToolResult result = ToolOn(path, {"--json", "read", "all"});
    ASSERT_EQ(result.exitCode, 0) << Describe(result);
    ASSERT_EQ(result.Lines().size(), 1U) << "one object per command";
    const QJsonObject all = QJsonDocument::fromJson(QByteArray::fromStdString(result.out)).object();
    for (const ReadCase& c : kPeerReads) {
        const QJsonObject one = QJsonDocument::fromJson(c.json).object();
        const QString key = one.keys().front();
        // A key missing from the output reads as undefined, which equals none of the table's
        // values, so an absent value fails here as well as a wrong one.
        EXPECT_EQ(all.value(key), one.value(key)) << c.what;
    }
    // The loop finds missing or wrong values; the size finds an extra one that the table does not
    // know.
    EXPECT_EQ(all.size(), static_cast<qsizetype>(std::size(kPeerReads)));
}

TEST_F(ReadOnPty, TableForPeopleMarksErrorsAndUnits)
{
    const std::string path = StartPeer();
    const ToolResult result = ToolOn(path, {"read", "temperatures", "station"});
    ASSERT_EQ(result.exitCode, 0) << Describe(result);
    std::vector<std::vector<std::string>> rows;
    for (const std::string& line : result.Lines()) {
        // Splitting at white space leaves the column widths out of the comparison. A blank line
        // becomes an empty row, which is how the gap between the two parts is checked below.
        std::istringstream words(line);
        rows.emplace_back(std::istream_iterator<std::string>(words), std::istream_iterator<std::string>());
    }
    ASSERT_EQ(rows.size(), 4U) << result.out;
    EXPECT_EQ(rows[0], (std::vector<std::string> {"CH1", "CH2", "CH3", "CH4", "CH5", "CH6", "CH7", "CH8"}));
    // The unit is a word of its own after the name, and the reading that JSON gives as null is
    // shown as error.
    EXPECT_EQ(rows[1], (std::vector<std::string> {"temperatures", "°C", "25.3", "25", "-0.5", "error", "-204.7", "0",
                                                  "100", "-40"}));
    EXPECT_TRUE(rows[2].empty());
    EXPECT_EQ(rows[3], (std::vector<std::string> {"station", "1"}));
}

TEST_F(ReadOnPty, SimulatedSensorsOpenAndWarmer)
{
    // 20 kOhm at B 3950 is 10.18 degC; an open sensor reads -2048 and saturates.
    const std::string path = StartSim({"--open", "3", "--res", "2=20000"});
    // The one 20 kOhm sensor shows both roundings: 10.18 in the fine block, 10.2 in the block of
    // tenths. The open one is 65535 in 16 bits but null in 32.
    const ToolResult result = ToolOn(path, {"--json", "read", "temperatures", "fine-temperatures", "resistances",
                                            "resistances32"});
    ASSERT_EQ(result.exitCode, 0) << Describe(result);
    EXPECT_EQ(result.out, R"({"fine_temperatures":[25,10.18,null,25,25,25,25,25],)"
                          R"("resistances":[10000,20000,65535,10000,10000,10000,10000,10000],)"
                          R"("resistances32":[10000,20000,null,10000,10000,10000,10000,10000],)"
                          R"("temperatures":[25,10.2,null,25,25,25,25,25]})"
                          "\n");
}

TEST_F(ReadOnPty, StationZeroIsAnsweredByTheFirstUnitOfSeveral)
{
    const std::string path = StartSim({"--station", "2,5", "--id", "12,15"});
    EXPECT_EQ(ToolOn(path, {"--json", "--station", "5", "read", "hardware-id"}).out, "{\"hardware_id\":15}\n");
    EXPECT_EQ(ToolOn(path, {"--json", "--station", "2", "read", "hardware-id"}).out, "{\"hardware_id\":12}\n");
    // The station value in the reply shows which unit spoke: 2, the first in the simulator's list,
    // with that unit's ID 12.
    EXPECT_EQ(ToolOn(path, {"--json", "--station", "0", "read", "station", "hardware-id"}).out,
              "{\"hardware_id\":12,\"station\":2}\n");
}

TEST_F(ReadOnPty, EchoingAdapterIsTakenOff)
{
    const std::string path = StartSim({"--echo"});
    // The result must be the same whichever way the option is set, off included. EXPECT rather
    // than ASSERT lets the remaining settings run after one has failed.
    for (const char* echo : {"auto", "on", "off"}) {
        const ToolResult result = ToolOn(path, {"--json", "--echo", echo, "read", "station", "baud", "temperatures"});
        EXPECT_EQ(result.exitCode, 0) << echo << '\n' << Describe(result);
        EXPECT_EQ(result.out, R"({"baud":9600,"station":1,"temperatures":[25,25,25,25,25,25,25,25]})"
                              "\n")
            << echo;
    }
}

TEST_F(ReadOnPty, UnitThatGoesAwayMidwayIsPortFailureAfterWhatWasRead)
{
    const std::string path = StartSim({"--exit-after", "2"});
    const ToolResult result = ToolOn(path, {"--json", "read", "all"});
    EXPECT_EQ(result.exitCode, 5) << Describe(result);
    EXPECT_EQ(result.out, "{\"baud\":9600,\"station\":1}\n") << "the two answers that came";
    // The bytes are the request that got no answer: station 01, function 03, two registers from 00
    // 08, then the CRC. Stop bits and parity are fetched together, so both are named.
    EXPECT_NE(result.err.find("read stopbits, parity [01 03 00 08 00 02 45 C9]: the port failed: the device closed "
                              "the line"),
              std::string::npos)
        << result.err;
}

TEST_F(ReadOnPty, ComNumberIsThePortMapsEntry)
{
    const std::string path = StartSim({"--port", "7", "--id", "77"});
    // Tool rather than ToolOn: no device path is passed, so the number alone has to lead to the
    // simulator.
    const ToolResult result = Tool({"--port", "COM7", "--json", "read", "hardware-id"});
    EXPECT_EQ(result.out, "{\"hardware_id\":77}\n") << Describe(result);

    const ToolResult ports = Tool({"--json", "ports"});
    ASSERT_EQ(ports.exitCode, 0) << Describe(ports);
    EXPECT_NE(ports.out.find("\"port\":\"COM7\""), std::string::npos) << ports.out;
    EXPECT_NE(ports.out.find("\"device\":\"" + path + "\""), std::string::npos) << ports.out;
}

} // namespace
