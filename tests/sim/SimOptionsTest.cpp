#include "SimOptions.h"

#include <gtest/gtest.h>

#include <regex>
#include <set>

namespace {

TEST(SimOptions, EveryFlagInTheHelpIsTakenAndEveryTakenFlagIsInTheHelp)
{
    const std::string usage = SimUsage();
    std::set<std::string> listed;
    const std::regex flag("--[a-z][a-z-]*");
    for (auto it = std::sregex_iterator(usage.begin(), usage.end(), flag); it != std::sregex_iterator(); ++it)
        listed.insert(it->str());

    for (const std::string& name : listed) {
        const SimOptions options = ParseSimOptions({name});
        EXPECT_NE(options.error, "unknown flag " + name);
    }
    for (const char* name : {"--station", "--baud", "--port", "--res", "--open", "--id", "--module-temp",
             "--no-reply", "--bad-crc", "--exception", "--garbage", "--burst-gap", "--delay", "--flood", "--exit-after",
             "--verbose", "--help"}) {
        EXPECT_TRUE(listed.count(name)) << name << " missing from --help";
    }
}

TEST(SimOptions, ValuesReachTheSetUp)
{
    const SimOptions options = ParseSimOptions({"--res=3=4700.5", "--open", "8", "--baud", "19200", "--station=9",
        "--module-temp", "-0.5", "--burst-gap", "250", "--port", "1", "--exception=4"});
    ASSERT_EQ(options.error, "");
    EXPECT_DOUBLE_EQ(options.setup.sensors[2].ohms, 4700.5);
    EXPECT_TRUE(options.setup.sensors[7].open);
    EXPECT_FALSE(options.setup.sensors[0].open);
    EXPECT_EQ(options.setup.settings.baudCode, 6);
    EXPECT_EQ(options.setup.settings.station, 9);
    EXPECT_EQ(options.setup.moduleTenths, -5);
    EXPECT_EQ(options.faults.burstGap, std::chrono::milliseconds(250));
    EXPECT_EQ(options.port, 1);
    EXPECT_EQ(options.faults.exception, 4);
}

TEST(SimOptions, RefusesValuesTheDeviceCannotHave)
{
    for (const std::vector<std::string>& args : std::vector<std::vector<std::string>> {
             {"--res", "9=100"}, {"--res", "3=0"}, {"--res", "3"}, {"--res", "3=1e4"}, {"--baud", "1000"},
             {"--baud", "300"}, {"--station", "0"}, {"--station", "248"}, {"--port", "0"}, {"--port", "101"},
             {"--open", "0"}, {"--id", "65536"}, {"--module-temp", "warm"}, {"--delay"}, {"--exit-after", "0"}, {"--exception", "0"}, {"--exception", "256"},
             {"--bogus"}}) {
        EXPECT_NE(ParseSimOptions(args).error, "") << args[0] << ' ' << (args.size() > 1 ? args[1] : "");
    }
}

} // namespace
