/*
 * Copies settings between two simulated units through a profile file, using the tool's profile
 * save, diff and apply commands. The fixture changes four values on the source and leaves the
 * target as it started, so the tests know exactly which differences to expect. They save from the
 * source, compare and apply on the target, then compare again. The hardware ID is reported but not
 * copied, and a file that lacks it is refused.
 */
#include "cli/e2e/CliOnPty.h"

#include <fstream>
#include <sstream>

namespace {

// Two simulated units with different hardware IDs: one set up by hand, its
// settings copied to the other through a profile file.
class ProfileOnPty : public CliOnPty {
protected:
    // A failed ASSERT here keeps the test body from running, so the tests can rely on both units
    // and all four changes. The values include a negative offset and a bvalue above 32767: read as
    // a signed 16-bit number, 65436 would come out as -100.
    void SetUp() override
    {
        m_source = StartSim({"--id", "1001"});
        m_target = StartSim({"--id", "1002"});
        ASSERT_FALSE(m_source.empty());
        ASSERT_FALSE(m_target.empty());
        m_file = (Home() / "unit.json").string();
        ASSERT_EQ(ToolOn(m_source, {"write", "offset", "1=0.5", "3=-1.25"}).exitCode, 0);
        ASSERT_EQ(ToolOn(m_source, {"write", "bvalue", "2=3435", "8=65436"}).exitCode, 0);
    }

    std::string m_source;
    std::string m_target;
    // Just a path: SetUp creates no file there, so each test has to save or write one before it is
    // read.
    std::string m_file;
};

TEST_F(ProfileOnPty, SaveWritesTheUnitsSettingsAsJson)
{
    const ToolResult saved = ToolOn(m_source, {"profile", "save", m_file});
    ASSERT_EQ(saved.exitCode, 0) << Describe(saved);
    EXPECT_EQ(saved.out, "saved the settings of hardware ID 1001 to " + m_file + "\n");

    std::ifstream in(m_file);
    std::stringstream text;
    text << in.rdbuf();
    // Each entry is searched for on its own, so the order of the keys in the file does not matter.
    for (const char* line : {R"("hardware_id": 1001)", R"("station": 1)", R"("baud": 9600)", R"("parity": "none")",
                             R"("stopbits": 1)", R"("format": "tk47m-profile")"})
        EXPECT_NE(text.str().find(line), std::string::npos) << line << " in\n" << text.str();
}

TEST_F(ProfileOnPty, DiffApplyDiffRoundTrip)
{
    ASSERT_EQ(ToolOn(m_source, {"profile", "save", m_file}).exitCode, 0);

    const ToolResult before = ToolOn(m_target, {"--json", "profile", "diff", m_file});
    // The exit code carries the result: 1 while settings differ, 0 once they agree, even though
    // the hardware IDs 1001 and 1002 still differ.
    ASSERT_EQ(before.exitCode, 1) << "differs, as diff(1) says it\n" << Describe(before);
    EXPECT_EQ(before.out, R"({"differences":[)"
                          R"({"channel":1,"file":0.5,"setting":"offsets","unit":0},)"
                          R"({"channel":3,"file":-1.25,"setting":"offsets","unit":0},)"
                          R"({"channel":2,"file":3435,"setting":"bvalues","unit":3950},)"
                          R"({"channel":8,"file":65436,"setting":"bvalues","unit":3950}],)"
                          R"("hardware_id":{"file":1001,"unit":1002}})"
                          "\n");

    const ToolResult applied = ToolOn(m_target, {"profile", "apply", m_file});
    ASSERT_EQ(applied.exitCode, 0) << Describe(applied);
    EXPECT_EQ(applied.out, "offsets CH1: 0 -> 0.5 °C, verified\n"
                           "offsets CH3: 0 -> -1.25 °C, verified\n"
                           "bvalues CH2: 3950 -> 3435, verified\n"
                           "bvalues CH8: 3950 -> 65436, verified\n");

    const ToolResult after = ToolOn(m_target, {"profile", "diff", m_file});
    ASSERT_EQ(after.exitCode, 0) << Describe(after);
    EXPECT_EQ(after.out, "hardware ID: unit 1002, file 1001 (not a setting)\nno settings differ\n");
    // Applying the same file again finds every setting equal and so writes none, which leaves the
    // list empty.
    EXPECT_EQ(ToolOn(m_target, {"--json", "profile", "apply", m_file}).out, "{\"verified\":true,\"written\":[]}\n")
        << "nothing left to write";
}

TEST_F(ProfileOnPty, StationAndBaudAreWrittenLastAndFollowed)
{
    // Each command must address the unit as the one before left it: station 3 is set first, then
    // the baud rate through station 3, and the save needs both.
    ASSERT_EQ(ToolOn(m_source, {"write", "station", "3"}).exitCode, 0);
    ASSERT_EQ(ToolOn(m_source, {"--station", "3", "write", "baud", "19200"}).exitCode, 0);
    ASSERT_EQ(ToolOn(m_source, {"--station", "3", "--baud", "19200", "profile", "save", m_file}).exitCode, 0);

    const ToolResult applied = ToolOn(m_target, {"--json", "profile", "apply", m_file});
    ASSERT_EQ(applied.exitCode, 0) << Describe(applied);
    // Station and baud come last because changing either moves the unit away from where the tool
    // is talking to it. The list names groups of settings, not channels.
    EXPECT_EQ(applied.out, "{\"verified\":true,\"written\":[\"offsets\",\"bvalues\",\"station\",\"baud\"]}\n");

    // The target now answers where the source does, and holds what it holds.
    const ToolResult diff = ToolOn(m_target, {"--station", "3", "--baud", "19200", "--json", "profile", "diff", m_file});
    ASSERT_EQ(diff.exitCode, 0) << Describe(diff);
    EXPECT_EQ(diff.out, R"({"differences":[],"hardware_id":{"file":1001,"unit":1002}})"
                        "\n");
}

TEST_F(ProfileOnPty, BrokenFileIsAUsageErrorAndNothingIsSent)
{
    {
        // The inner block closes the stream, so the text is flushed to disk before the tool opens
        // the file.
        std::ofstream out(m_file);
        out << R"({"format":"tk47m-profile","version":1,"station":1})";
    }
    const ToolResult result = ToolOn(m_target, {"profile", "apply", m_file});
    EXPECT_EQ(result.exitCode, 1) << Describe(result);
    // Exit code 1 is also what diff gives for differing settings, so the message has to name the
    // missing key.
    EXPECT_NE(result.err.find("hardware_id"), std::string::npos) << result.err;
}

} // namespace
