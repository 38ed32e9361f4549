/*
 * Checks how ParseSimOptions turns a command line into SimOptions, by calling it directly without
 * starting the simulator. Lines that are taken are compared whole: a row edits default options
 * into the ones it expects, and the parser must return their equal. Lines that are refused must
 * give a one-line error holding certain words and no text to print. Further tests hold the help
 * text and the parser together and look at single values.
 */
#include "SimOptions.h"

#include <gtest/gtest.h>

#include <functional>
#include <ostream>
#include <regex>
#include <set>

namespace {

// Puts blanks between the arguments, so that a failed row shows its command line much as it would
// be typed.
std::string Joined(const std::vector<std::string>& args)
{
    std::string text;
    for (const std::string& arg : args)
        text += (text.empty() ? "" : " ") + arg;
    return text;
}

} // namespace

// What a failed comparison shows: the fields the flags set.
void PrintTo(const SimOptions& o, std::ostream* os)
{
    *os << "{units:";
    for (const TransmitterSetup& u : o.units) {
        *os << " [station " << u.settings.station << " baud " << u.settings.baudCode << " id " << u.hardwareId
            << " module " << u.moduleTenths << (u.drift ? " drift" : "") << (u.ignoreWrites ? " ignore-writes" : "")
            << " ohms";
        for (const ChannelSensor& s : u.sensors)
            *os << ' ' << (s.open ? "open" : std::to_string(s.ohms));
        *os << ']';
    }
    // The exception code goes through int because a one-byte value would be printed as a
    // character.
    const FaultPlan& f = o.faults;
    *os << " faults: " << f.noReply << f.badCrc << " exc " << int {f.exception} << " garbage " << f.garbage << " gap "
        << f.burstGap.count() << " delay " << f.delay.count() << " flood " << f.flood << " exit " << f.exitAfter << " trailing " << f.trailing << " step " << f.delayStep.count()
        << " port " << o.port.value_or(0) << " state '" << o.stateFile.value_or("").string() << "' echo " << o.echo
        << " verbose " << o.verbose << " text '" << o.text.substr(0, 20) << "' error '" << o.error << "'}";
}

namespace {

TEST(SimOptions, EveryFlagInTheHelpIsTakenAndEveryTakenFlagIsInTheHelp)
{
    const std::string usage = SimUsage();
    std::set<std::string> listed;
    // Matches two dashes, a small letter, then small letters and dashes. The set keeps a flag
    // once, however often the help names it.
    const std::regex flag("--[a-z][a-z-]*");
    for (auto it = std::sregex_iterator(usage.begin(), usage.end(), flag); it != std::sregex_iterator(); ++it)
        listed.insert(it->str());

    for (const std::string& name : listed) {
        // The flag is passed without a value, so an error about the missing value is fine. Only
        // "not expected" counts, the words for an argument the parser does not take.
        const SimOptions options = ParseSimOptions({name});
        EXPECT_EQ(options.error.find("not expected"), std::string::npos) << options.error;
    }
    for (const char* name : {"--station", "--baud", "--port", "--res", "--open", "--id", "--module-temp",
             "--no-reply", "--bad-crc", "--exception", "--garbage", "--burst-gap", "--delay", "--flood", "--exit-after", "--trailing",
             "--delay-step", "--verbose", "--help", "--version", "--echo", "--state", "--drift", "--ignore-writes"}) {
        EXPECT_TRUE(listed.count(name)) << name << " missing from --help";
    }
}

TEST(SimOptions, HelpAndVersionAreTextToPrintNotErrors)
{
    for (const char* help : {"--help", "-h"}) {
        // A valid flag comes first, to show that help is given wherever it stands on the line.
        const SimOptions options = ParseSimOptions({"--station", "3", help});
        EXPECT_EQ(options.error, "") << help;
        EXPECT_NE(options.text.find("Usage: tk47m-sim"), std::string::npos) << help;
    }
    EXPECT_EQ(ParseSimOptions({"--version"}).text, std::string("tk47m-sim ") + TK47_SIM_VERSION + "\n");
}

TEST(SimOptions, ValuesReachTheSetUp)
{
    // The first equals sign in --res=3=4700.5 ends the flag, the second parts the channel from the
    // ohms. Channels count from 1, so channel 3 is sensors[2] and channel 8 is sensors[7]. The
    // -0.5 shows that a value may begin with a dash.
    const SimOptions options = ParseSimOptions({"--res=3=4700.5", "--open", "8", "--baud", "19200", "--station=9",
        "--module-temp", "-0.5", "--burst-gap", "250", "--port", "1", "--exception=4"});
    ASSERT_EQ(options.error, "");
    // Asserted rather than expected, since front() below needs a unit to be there.
    ASSERT_EQ(options.units.size(), 1U);
    const TransmitterSetup& unit = options.units.front();
    EXPECT_DOUBLE_EQ(unit.sensors[2].ohms, 4700.5);
    EXPECT_TRUE(unit.sensors[7].open);
    EXPECT_FALSE(unit.sensors[0].open);
    // The options hold a code for the rate, not the rate itself: 19200 is 6 here, and other rows
    // have 4 for 4800 and 11 for 115200.
    EXPECT_EQ(unit.settings.baudCode, 6);
    EXPECT_EQ(unit.settings.station, 9);
    // Held in tenths of a degree: -0.5 becomes -5.
    EXPECT_EQ(unit.moduleTenths, -5);
    EXPECT_EQ(options.faults.burstGap, std::chrono::milliseconds(250));
    EXPECT_EQ(options.port, 1);
    EXPECT_EQ(options.faults.exception, 4);
}

// A command line that is taken, and how it changes the options of no flags.
struct Accepted {
    const char* name;
    std::vector<std::string> args;
    // Edits default options into the expected ones. A field it leaves alone must keep its default,
    // so a flag that changes more than it should fails the row.
    std::function<void(SimOptions&)> expect;
};

void PrintTo(const Accepted& c, std::ostream* os)
{
    *os << c.name << ": " << Joined(c.args);
}

// Units as a list of stations gives them: each a copy of the first, with its
// own address and the next ID.
void Stations(SimOptions& o, const std::vector<std::uint16_t>& stations, std::vector<std::uint16_t> ids = {})
{
    // A copy, not a reference: assign replaces the units, and the value it fills them with must
    // not be one of them.
    const TransmitterSetup first = o.units.front();
    o.units.assign(stations.size(), first);
    for (std::size_t i = 0; i < stations.size(); ++i) {
        o.units[i].settings.station = stations[i];
        // Without ids the units count up from 4711, in the order of the list and not of the
        // stations: 7,3,9 would get 4711, 4712 and 4713. When ids are given there must be one for
        // each station, as they are read by the same index.
        o.units[i].hardwareId = ids.empty() ? static_cast<std::uint16_t>(4711 + i) : ids[i];
    }
}

class AcceptedLines : public ::testing::TestWithParam<Accepted> {};

// Compares the whole options at once, where the test above looks at single fields.
TEST_P(AcceptedLines, GiveTheirOptions)
{
    SimOptions expected;
    GetParam().expect(expected);
    EXPECT_EQ(ParseSimOptions(GetParam().args), expected);
}

// Flags may come in any order: --id 100 before --station 7,3,9 still gives 100, 101 and 102. A
// flag given twice takes the later value, but --station adds to its list. 010 is ten, not octal
// eight. From 65534 two IDs just fit, as the second is 65535.
INSTANTIATE_TEST_SUITE_P(SimOptions, AcceptedLines, ::testing::Values(
    Accepted {"NoFlags", {}, [](SimOptions&) {}},
    Accepted {"ValueAfterABlankOrAnEquals", {"--baud", "19200", "--delay=40"},
        [](SimOptions& o) { o.units[0].settings.baudCode = 6; o.faults.delay = std::chrono::milliseconds(40); }},
    Accepted {"LaterValueWins", {"--baud", "19200", "--baud=4800", "--port", "2", "--port", "3"},
        [](SimOptions& o) { o.units[0].settings.baudCode = 4; o.port = 3; }},
    Accepted {"LeadingZerosAreDecimal", {"--station", "010"}, [](SimOptions& o) { o.units[0].settings.station = 10; }},
    Accepted {"StationList", {"--station", "1,2,5"}, [](SimOptions& o) { Stations(o, {1, 2, 5}); }},
    Accepted {"StationFlagRepeated", {"--station", "3", "--station=4"}, [](SimOptions& o) { Stations(o, {3, 4}); }},
    Accepted {"OneIdPerStation", {"--station=1,2", "--id=100,200"}, [](SimOptions& o) { Stations(o, {1, 2}, {100, 200}); }},
    Accepted {"OneIdCountsUp", {"--id", "100", "--station", "7,3,9"}, [](SimOptions& o) { Stations(o, {7, 3, 9}, {100, 101, 102}); }},
    Accepted {"LastIdsFit", {"--station", "1,2", "--id", "65534"}, [](SimOptions& o) { Stations(o, {1, 2}, {65534, 65535}); }},
    Accepted {"DeviceFlagsReachEveryUnit",
        {"--station", "1,2", "--baud", "115200", "--module-temp", "30", "--drift", "--ignore-writes", "--res", "3=4700",
            "--open", "4"},
        [](SimOptions& o) {
            // What every unit shares is set on the first one before Stations runs, because
            // Stations copies that unit to the others.
            o.units[0].settings.baudCode = 11;
            // 30 degrees in tenths.
            o.units[0].moduleTenths = 300;
            o.units[0].drift = true;
            o.units[0].ignoreWrites = true;
            o.units[0].sensors[2].ohms = 4700;
            o.units[0].sensors[3].open = true;
            Stations(o, {1, 2});
        }},
    Accepted {"ChannelFlagsForOneStation", {"--station", "1,2,5", "--res", "5:3=4700", "--open=2:8", "--res", "1=20000"},
        [](SimOptions& o) {
            // --res 1=20000 names no station and so reaches all units, though it comes last on the
            // line. It is set before the copies are made, the flags for one station after.
            o.units[0].sensors[0].ohms = 20000;
            Stations(o, {1, 2, 5});
            // 5:3 is station 5, channel 3. Station 5 is third in the list, so the unit is
            // units[2].
            o.units[2].sensors[2].ohms = 4700;
            o.units[1].sensors[7].open = true;
        }},
    // A station listed twice is two units there; --res S: names both.
    Accepted {"StationListedTwice", {"--station", "1,3,3", "--res", "3:2=4700"},
        [](SimOptions& o) {
            // The two units at station 3 still differ in their IDs, 4712 and 4713.
            Stations(o, {1, 3, 3});
            o.units[1].sensors[1].ohms = 4700;
            o.units[2].sensors[1].ohms = 4700;
        }},
    Accepted {"Faults",
        {"--no-reply", "--bad-crc", "--exception", "4", "--garbage", "5", "--burst-gap", "80", "--delay", "0",
            "--flood=1000", "--exit-after", "2", "--trailing", "3", "--delay-step", "7"},
        [](SimOptions& o) {
            // --delay 0 is on the line but not among these fields, so the row holds only as long
            // as the default delay is 0 too. Designated initializers must keep the order in which
            // FaultPlan declares its members.
            o.faults = FaultPlan {.noReply = true, .badCrc = true, .exception = 4, .garbage = 5,
                .burstGap = std::chrono::milliseconds(80), .flood = 1000, .exitAfter = 2, .trailing = 3,
                .delayStep = std::chrono::milliseconds(7)};
        }},
    Accepted {"LineAndLog", {"--echo", "--state", "/tmp/units.state", "--port", "100", "-v"},
        [](SimOptions& o) { o.echo = true; o.stateFile = "/tmp/units.state"; o.port = 100; o.verbose = true; }},
    Accepted {"LongVerbose", {"--verbose"}, [](SimOptions& o) { o.verbose = true; }},
    Accepted {"NewUnitsAloneLeaveTheBusEmpty", {"--new-units", "3"},
        [](SimOptions& o) { o.newUnits.count = 3; o.units.clear(); }},
    Accepted {"NewUnitsBesideListedStations",
        {"--station", "11", "--baud", "19200", "--new-units", "2", "--new-id", "100", "--factory-station", "2",
            "--plug-delay", "50", "--unplug", "2"},
        [](SimOptions& o) {
            // The plan is built last because it takes the listed unit as it then stands: baud code
            // 6, station 11 and ID 4711. In the row above no station is listed, and the bus starts
            // with no units at all.
            o.units[0].settings.baudCode = 6;
            Stations(o, {11});
            o.newUnits = NewUnitPlan {2, 100, 2, std::chrono::milliseconds(50), 2, o.units[0]};
        }}));

// A command line that is refused, and words its one-line error must hold.
struct Refused {
    const char* name;
    std::vector<std::string> args;
    // Only a part of the message is given, so the rest of its wording can change without touching
    // the row.
    const char* says;
};

void PrintTo(const Refused& c, std::ostream* os)
{
    *os << c.name << ": " << Joined(c.args);
}

class RefusedLines : public ::testing::TestWithParam<Refused> {};

TEST_P(RefusedLines, GiveAOneLineErrorNamingTheFlag)
{
    // A refused line must also leave text empty, since text is what --help and --version print.
    const SimOptions options = ParseSimOptions(GetParam().args);
    EXPECT_NE(options.error.find(GetParam().says), std::string::npos) << options.error;
    EXPECT_EQ(options.error.find('\n'), std::string::npos) << options.error;
    EXPECT_EQ(options.text, "");
}

// Many rows sit just past a limit. --new-id 65535 for two units, like --id 65535 for two stations,
// would need an ID of 65536. A module temperature of 3300 is 33000 tenths, more than the 32767 a
// signed 16-bit register holds. A blank in a station list ends it, so in "--station 1 2" the 2 is
// an argument of its own and is not expected.
INSTANTIATE_TEST_SUITE_P(SimOptions, RefusedLines, ::testing::Values(
    Refused {"ResChannelNine", {"--res", "9=100"}, "--res wants [S:]CH=OHMS"},
    Refused {"UnplugWithoutNewUnits", {"--unplug", "1"}, "--unplug names a new unit"},
    Refused {"UnplugPastTheNewUnits", {"--new-units", "2", "--unplug", "3"}, "--unplug 3 names no unit"},
    Refused {"NewUnitsWithState", {"--new-units", "2", "--state", "/tmp/u.state"}, "leave out --state"},
    Refused {"NewIdsPast65535", {"--new-units", "2", "--new-id", "65535"}, "--new-id 65535 leaves no ID"},
    Refused {"NoNewUnits", {"--new-units", "0"}, "--new-units wants a whole number from 1 to 247"},
    Refused {"ResZeroOhms", {"--res", "3=0"}, "--res wants"},
    Refused {"ResWithoutOhms", {"--res", "3"}, "--res wants"},
    Refused {"ResExponent", {"--res", "3=1e4"}, "--res wants"},
    Refused {"ResStationZero", {"--res", "0:3=100"}, "--res wants"},
    Refused {"ResForAStationNotListed", {"--station", "1,2", "--res", "5:3=100"}, "--res names station 5"},
    Refused {"OpenForAStationNotListed", {"--open", "3:1"}, "--open names station 3"},
    Refused {"OpenChannelZero", {"--open", "0"}, "--open wants [S:]CH"},
    Refused {"BaudNotOffered", {"--baud", "1000"}, "--baud wants one of 1200"},
    Refused {"BaudBelowTheList", {"--baud", "300"}, "--baud wants one of"},
    Refused {"StationZero", {"--station", "0"}, "--station wants a whole number from 1 to 247"},
    Refused {"Station248", {"--station", "248"}, "--station wants a whole number from 1 to 247"},
    Refused {"StationHex", {"--station", "0x10"}, "--station wants a whole number"},
    Refused {"StationListWithAHole", {"--station", "1,,2"}, "--station wants a whole number"},
    Refused {"StationListEndingInAComma", {"--station", "1,2,"}, "--station wants a whole number"},
    Refused {"IdListWithAHole", {"--station", "1,2,3", "--id", "1,,3"}, "--id wants a whole number"},
    Refused {"StationListWithBlanks", {"--station", "1", "2"}, "not expected: 2"},
    Refused {"StationWithoutValue", {"--station"}, "--station"},
    Refused {"PortZero", {"--port", "0"}, "--port wants a whole number from 1 to 100"},
    Refused {"Port101", {"--port", "101"}, "--port wants"},
    Refused {"Id65536", {"--id", "65536"}, "--id wants a whole number from 0 to 65535"},
    Refused {"IdsNotOnePerStation", {"--station", "1,2,3", "--id", "7,8"}, "--id wants one ID, or one for each of the 3"},
    Refused {"IdsRunPast65535", {"--station", "1,2", "--id", "65535"}, "--id 65535 leaves no ID"},
    Refused {"ModuleTempNotANumber", {"--module-temp", "warm"}, "--module-temp wants degrees Celsius"},
    Refused {"ModuleTempPastTheRegister", {"--module-temp", "3300"}, "--module-temp wants"},
    Refused {"DelayWithoutValue", {"--delay"}, "--delay"},
    Refused {"DelayPastAMinute", {"--delay", "60001"}, "--delay wants a whole number from 0 to 60000"},
    Refused {"ExitAfterZero", {"--exit-after", "0"}, "--exit-after wants"},
    Refused {"ExceptionZero", {"--exception", "0"}, "--exception wants a whole number from 1 to 255"},
    Refused {"Exception256", {"--exception", "256"}, "--exception wants"},
    Refused {"GarbageNegative", {"--garbage=-1"}, "--garbage wants"},
    Refused {"StateWithoutFile", {"--state"}, "--state"},
    Refused {"StateEmptyAfterEquals", {"--state="}, "--state"},
    Refused {"StateEmpty", {"--state", ""}, "--state wants a file name"},
    Refused {"UnknownFlag", {"--bogus"}, "--bogus"},
    Refused {"PositionalArgument", {"com1"}, "not expected: com1"}));

} // namespace
