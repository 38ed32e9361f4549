// tk47m calibrate against the simulator, whose channels read what their
// resistances give by the B equation with B 3950, R0 10 kOhm at 25 degC.
// Worked out by hand from 1/T = 1/T0 + ln(R/R0)/B:
//   9000 Ohm  27.3901 degC, reads 27.39 -> offset 25 - 27.39 = -2.39
//  11000 Ohm  22.8704 degC, reads 22.87 -> offset +2.13
//   8000 Ohm  30.1078 degC, reads 30.11 -> offset to 30.00: -0.11
//  12500 Ohm  20.0614 degC, reads 20.06 -> offset to 20.00: -0.06
// and with the new offset each reads its reference to the hundredth.
#include "cli/e2e/CliOnPty.h"

#include <filesystem>
#include <fstream>

namespace {

using CalibrateOnPty = CliOnPty;

TEST_F(CalibrateOnPty, KnownResistancesAreTrimmedToTheReference)
{
    const std::string path = StartSim({"--res", "1=9000", "--res", "2=11000", "--open", "3"});
    const ToolResult result = ToolOn(path, {"--json", "calibrate", "--reference", "25.00", "--channels", "1-3",
                                            "--samples", "3", "--interval", "0.01"});
    EXPECT_EQ(result.exitCode, 8) << "CH3 is open\n" << Describe(result);
    EXPECT_EQ(result.out,
              R"({"calibration":[)"
              R"({"channel":1,"mean":27.39,"new_offset":-2.39,"offset":0,"reference":25,"residual":0,"spread":0,"status":"trimmed"},)"
              R"({"channel":2,"mean":22.87,"new_offset":2.13,"offset":0,"reference":25,"residual":0,"spread":0,"status":"trimmed"},)"
              R"({"channel":3,"mean":null,"new_offset":null,"offset":0,"reference":25,"residual":null,"spread":null,"status":"in error"}],)"
              R"("written":true})"
              "\n");
    EXPECT_EQ(ToolOn(path, {"--json", "read", "offsets", "fine-temperatures"}).out,
              R"({"fine_temperatures":[25,25,null,25,25,25,25,25],"offsets":[-2.39,2.13,0,0,0,0,0,0]})"
              "\n");
}

TEST_F(CalibrateOnPty, EachChannelToItsReferenceFromAFileShownAsATable)
{
    const std::string path = StartSim({"--res", "1=8000", "--res", "2=12500"});
    const std::string file = (Home() / "references.txt").string();
    std::ofstream(file) << "# two wells of the block\n1=30.00\n2=20\n";
    const ToolResult result
        = ToolOn(path, {"calibrate", "--reference-file", file, "--samples", "2", "--interval", "0"});
    ASSERT_EQ(result.exitCode, 0) << Describe(result);
    EXPECT_EQ(result.out, "channel  reference °C  mean °C  spread °C  offset °C  new °C\n"
                          "CH1             30.00   30.110       0.00       0.00   -0.11  trimmed\n"
                          "CH2             20.00   20.060       0.00       0.00   -0.06  trimmed\n"
                          "offsets written, verified\n"
                          "channel  mean after °C  residual °C\n"
                          "CH1             30.000        0.000\n"
                          "CH2             20.000        0.000\n");
}

TEST_F(CalibrateOnPty, DryRunLeavesTheOffsets)
{
    const std::string path = StartSim({"--res", "1=9000"});
    const ToolResult result
        = ToolOn(path, {"calibrate", "--reference", "25", "--channels", "1", "--samples", "2", "--interval", "0", "--dry-run"});
    ASSERT_EQ(result.exitCode, 0) << Describe(result);
    EXPECT_EQ(result.out, "channel  reference °C  mean °C  spread °C  offset °C  new °C\n"
                          "CH1             25.00   27.390       0.00       0.00   -2.39  trimmed\n"
                          "dry run: nothing written\n");
    EXPECT_EQ(ToolOn(path, {"--json", "read", "offsets"}).out, "{\"offsets\":[0,0,0,0,0,0,0,0]}\n");
}

TEST_F(CalibrateOnPty, AUnitUnpluggedMidRunIsLeftAsItWas)
{
    // The unit answers the offsets and two samples, then goes; it keeps its
    // settings in the state file after any write, so no file: no write.
    const std::filesystem::path state = Home() / "unit.state";
    const std::string path = StartSim({"--res", "1=9000", "--exit-after", "3", "--state", state.string()});
    // A time-out far past the sim's exit: the hang-up, not the wait, ends the read.
    const ToolResult result = ToolOn(path, {"--timeout", "5000", "--retries", "0", "calibrate", "--reference", "25",
                                            "--samples", "5", "--interval", "0.01"});
    EXPECT_EQ(result.exitCode, 5) << Describe(result);
    EXPECT_EQ(result.out, "");
    EXPECT_NE(result.err.find("sample 3 of 5"), std::string::npos) << result.err;
    EXPECT_NE(result.err.find("; nothing was written\n"), std::string::npos) << result.err;
    EXPECT_FALSE(std::filesystem::exists(state));
}

TEST_F(CalibrateOnPty, UsageErrorsSendNothing)
{
    const std::string path = StartSim({"--verbose"});
    const std::string missing = (Home() / "none.txt").string();
    const std::vector<std::vector<std::string>> refused = {
        {"calibrate"},
        {"calibrate", "--reference", "25", "--reference-file", missing},
        {"calibrate", "--reference-file", missing},
        {"calibrate", "--reference", "25", "--channels", "9"},
        {"calibrate", "--reference", "25", "--samples", "0"},
        {"--station", "0", "calibrate", "--reference", "25"},
    };
    for (const auto& args : refused) {
        const ToolResult result = ToolOn(path, args);
        EXPECT_EQ(result.exitCode, 1) << Describe(result);
        EXPECT_EQ(result.err.find('\n'), result.err.size() - 1) << "one line: " << result.err;
    }
    // The first request the unit sees is the one sent after them all.
    ASSERT_EQ(ToolOn(path, {"read", "station"}).exitCode, 0);
    ASSERT_TRUE(Device(0).WaitForLog("rx "));
    EXPECT_EQ(Device(0).LogSoFar().find("rx "), Device(0).LogSoFar().find("rx 01 03 00 01 00 01"))
        << Device(0).LogSoFar();
}

} // namespace
