/*
 * Turns the simulator's command line into a SimOptions, with CLI11 doing the scanning. Flags about
 * the whole program write straight into the options, while stations, IDs and channel values gather
 * in a Collected, because they only make sense once the whole line is read. After the parse,
 * SpreadOverUnits turns the single flag-filled unit into one per station, PlanNewUnits then takes
 * its template from that result, and CheckNetwork looks for contradictions. Refusals travel as
 * CLI11 exceptions and end as text in the options' error field, so callers test that field and
 * catch no CLI11 error.
 */
#include "SimOptions.h"

#include "DecimalText.h"
#include "LineMode.h"

#include <CLI/CLI.hpp>

#include <algorithm>
#include <cmath>
#include <functional>

#ifndef TK47_SIM_VERSION
#error "TK47_SIM_VERSION comes from the project's version in sim/CMakeLists.txt"
#endif

namespace {

// Upper end of the Modbus unit addresses. It also caps the count of new units and the position
// --unplug may name.
constexpr std::int64_t kHighestStation = 247;
// Times ten this is 32767, the largest std::int16_t, so a value within it on either side of zero
// survives the cast to moduleTenths.
constexpr double kHighestModuleCelsius = 3276.7; // the register holds tenths in 16 bits
constexpr std::size_t kFlagColumn = 22;           // --help: descriptions start here

// A value of --res or --open: for every unit, or with "S:" for the unit
// listed as station S.
struct ChannelValue {
    // Empty when no "S:" was given. A station listed twice matches both of its units.
    std::optional<std::uint16_t> station;
    int channel = 0; // 1 to 8
    // Stays 0 for --open, which fills only the station and channel and never has this field read.
    double ohms = 0.0;
};

// What the flags say before they are spread over the units.
struct Collected {
    // After SpreadOverUnits has filled in a default, entry i is the address of options.units[i];
    // UnitsOf relies on the two running in step.
    std::vector<std::uint16_t> stations;
    // Empty, one base ID, or one ID per station. The count is checked in SpreadOverUnits, since
    // --id may come before --station on the line.
    std::vector<std::uint16_t> ids;
    std::vector<ChannelValue> resistances;
    std::vector<ChannelValue> openSensors;
};

using Take = std::function<void(const std::string&)>;

// A flag with a value: every value goes through `take`, which throws
// ValidationError when it refuses one. Numbers are parsed by our own code,
// as CLI11's would read 010 as octal and 0x10 as hex.
CLI::Option* AddValued(CLI::App& app, const std::string& name, const std::string& type, const std::string& help, Take take)
{
    // A repeated flag counts by its last value unless the caller switches the returned option to
    // TakeAll, as the list and channel flags do. CLI11 runs the callback during parse(), not here,
    // so whatever `take` refers to must still exist then.
    return app
        .add_option(name,
            [take = std::move(take)](const CLI::results_t& values) {
                for (const std::string& value : values)
                    take(value);
                // A false here would make CLI11 raise its own conversion error; refusals leave as
                // exceptions from `take` instead and keep their own wording.
                return true;
            },
            help)
        ->type_name(type)
        ->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
}

// Whole number from low to high, refused with the flag's own message.
std::int64_t Whole(const std::string& flag, const std::string& text, std::int64_t low, std::int64_t high)
{
    // Malformed text and a number out of range both come back empty, so one message naming the
    // range covers the two cases.
    const auto value = ParseWhole(text, low, high);
    if (!value)
        throw CLI::ValidationError(
            flag + " wants a whole number from " + std::to_string(low) + " to " + std::to_string(high));
    // The result lies within low to high, which is what lets callers narrow it with a plain cast;
    // a wider range at a call needs a target type that holds it.
    return *value;
}

// The items of "1,2,5", empty ones kept so that "1,,2" is refused (CLI11's
// own delimiter would drop them).
std::vector<std::string> CommaList(const std::string& text)
{
    // Starting with one empty item keeps back() valid and means the list is never empty: "" gives
    // one empty item, and "1," gives "1" and an empty one.
    std::vector<std::string> items {""};
    for (const char c : text) {
        if (c == ',')
            items.emplace_back();
        else
            items.back() += c;
    }
    return items;
}

// Builds the `take` for a flag that is just a number stored in a field. The field is held by
// reference and must outlive the parse, while the flag name is copied because the caller's string
// is a temporary. The cast is unchecked, so low and high must fit T.
template <typename T>
Take WholeInto(const std::string& flag, T& into, std::int64_t low, std::int64_t high)
{
    return [flag, &into, low, high](const std::string& text) { into = static_cast<T>(Whole(flag, text, low, high)); };
}

// Same as WholeInto for a time from 0 to 60000 ms, one minute at most. Duration must accept
// std::chrono::milliseconds without a cast, so a coarser whole-number type such as seconds would
// not compile.
template <typename Duration>
Take MillisecondsInto(const std::string& flag, Duration& into)
{
    return [flag, &into](const std::string& text) { into = std::chrono::milliseconds(Whole(flag, text, 0, 60000)); };
}

// "[S:]CH" of --open and the front of --res.
ChannelValue ParseChannel(std::string_view text, const std::string& refusal)
{
    // For "5:3" the part before the colon gives station 5 and the rest channel 3. For "3" there is
    // no colon, so the station stays empty and the value applies to all units.
    ChannelValue value;
    if (const auto colon = text.find(':'); colon != std::string_view::npos) {
        const auto station = ParseWhole(text.substr(0, colon), 1, kHighestStation);
        if (!station)
            throw CLI::ValidationError(refusal);
        value.station = static_cast<std::uint16_t>(*station);
        // Drops the colon along with the station, leaving just the channel digits for the parse
        // below.
        text.remove_prefix(colon + 1);
    }
    const auto channel = ParseWhole(text, 1, kChannels);
    if (!channel)
        throw CLI::ValidationError(refusal);
    value.channel = static_cast<int>(*channel);
    return value;
}

// Splits at the first '=' before looking for a station: "5:3=4700" becomes "5:3" for ParseChannel
// and "4700" for the ohms. Whichever part fails, the user sees the same message showing the full
// form.
ChannelValue ParseResistance(const std::string& text)
{
    const std::string refusal
        = "--res wants [S:]CH=OHMS with CH from 1 to 8 and OHMS above 0, e.g. 3=4700 or 5:3=4700";
    const auto equals = text.find('=');
    if (equals == std::string::npos)
        throw CLI::ValidationError(refusal);
    ChannelValue value = ParseChannel(std::string_view(text).substr(0, equals), refusal);
    const auto ohms = ParseDecimal(std::string_view(text).substr(equals + 1));
    // Zero is refused along with negative values; a missing sensor is expressed with --open, not
    // with 0 ohms.
    if (!ohms || *ohms <= 0.0)
        throw CLI::ValidationError(refusal);
    value.ohms = *ohms;
    return value;
}

// Settings common to all units go into options.units.front(), the only unit at this stage, and
// SpreadOverUnits copies them to the rest. Values that can differ by station go into `collected`
// instead.
void AddDeviceFlags(CLI::App& app, SimOptions& options, Collected& collected)
{
    const std::string group = "Device";
    AddValued(app, "--station", "S[,S...]",
        "station address, 1 to 247 (default 1); a list, e.g. 1,2,5,\n"
        "puts one transmitter on the line for each; a station listed\n"
        "twice (3,3) has two units whose replies collide",
        [&collected](const std::string& text) {
            // Lists and repeats add up in order: "--station 1,2 --station 5" gives the same three
            // units as "--station 1,2,5".
            for (const std::string& item : CommaList(text))
                collected.stations.push_back(static_cast<std::uint16_t>(Whole("--station", item, 1, kHighestStation)));
        })
        ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll)
        ->group(group);
    AddValued(app, "--baud", "RATE",
        "starting baud rate of every unit: 1200 2400 4800 9600\n"
        "19200 38400 43000 56000 57600 115200 (default 9600); a unit\n"
        "answers only while the line is set to its rate and 8N1",
        [&options](const std::string& text) {
            // Text that is no number in range becomes 0, so it meets the same lookup and the same
            // message as an unsupported rate such as 9601. This relies on 0 having no baud code.
            const auto code = BaudCodeOf(static_cast<std::int32_t>(ParseWhole(text, 1, 115200).value_or(0)));
            if (!code)
                throw CLI::ValidationError(
                    "--baud wants one of 1200 2400 4800 9600 19200 38400 43000 56000 57600 115200");
            options.units.front().settings.baudCode = *code;
        })
        ->group(group);
    AddValued(app, "--res", "[S:]CH=OHMS",
        "NTC resistance of channel CH (1 to 8) of every unit, or\n"
        "of station S's alone; default 10000, which reads 25.00 degC\n"
        "with B 3950; may be repeated",
        [&collected](const std::string& text) { collected.resistances.push_back(ParseResistance(text)); })
        ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll)
        ->group(group);
    AddValued(app, "--open", "[S:]CH",
        "the sensor of channel CH of every unit, or of station S's\n"
        "alone, is open: its temperatures read -2048; may be repeated",
        [&collected](const std::string& text) {
            collected.openSensors.push_back(ParseChannel(text, "--open wants [S:]CH with CH from 1 to 8, e.g. 4 or 5:4"));
        })
        ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll)
        ->group(group);
    AddValued(app, "--id", "N[,N...]",
        "hardware ID register, 0 to 65535 (default 4711): one for\n"
        "each station, or one for the first and one more for each\n"
        "next station",
        [&collected](const std::string& text) {
            for (const std::string& item : CommaList(text))
                collected.ids.push_back(static_cast<std::uint16_t>(Whole("--id", item, 0, 65535)));
        })
        ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll)
        ->group(group);
    AddValued(app, "--module-temp", "C", "module temperature in degC (default 25.3)",
        [&options](const std::string& text) {
            const auto celsius = ParseDecimal(text);
            if (!celsius || std::abs(*celsius) > kHighestModuleCelsius)
                throw CLI::ValidationError("--module-temp wants degrees Celsius, e.g. 25.3");
            // Rounds before the cast, which would otherwise cut off the fraction: 25.37 becomes
            // 253.7 and is kept as 254 tenths.
            options.units.front().moduleTenths = static_cast<std::int16_t>(std::round(*celsius * 10.0));
        })
        ->group(group);
    // CLI11 keeps a reference to this field inside the vector's first element, as --ignore-writes
    // does below. The vector must therefore not grow or be reassigned until parsing is over.
    app.add_flag("--drift", options.units.front().drift,
           "temperatures drift slowly: each channel's resistance follows\n"
           "a one-minute sine, about 0.3 degC either way, each channel\n"
           "in its own phase")
        ->group(group);
    app.add_flag("--ignore-writes", options.units.front().ignoreWrites,
           "answer writes as if kept, but keep nothing: a read-back\n"
           "shows the old value")
        ->group(group);
    AddValued(app, "--state", "FILE",
        "every unit's station, line codes, offsets and B values:\n"
        "loaded from FILE if it exists (else the flags give them),\n"
        "saved to it after each write that changes one",
        [&options](const std::string& text) {
            if (text.empty())
                throw CLI::ValidationError("--state wants a file name");
            options.stateFile = text;
        })
        ->group(group);
    AddValued(app, "--port", "N",
        "map the pty as COM N (1 to 100) in the per-user port map:\n"
        "link comN in $XDG_CONFIG_HOME/tk47m-console/ports/ (else\n"
        "~/.config/...), removed again on exit",
        [&options](const std::string& text) { options.port = static_cast<int>(Whole("--port", text, 1, kHighestPort)); })
        ->group(group);
    app.add_flag("--echo", options.echo,
           "echo every byte the PC sends as it arrives, before any\n"
        "reply, as a two-wire RS-485 adapter does")
        ->group(group);
}

// Flags for reaching the units over TCP. They are only recorded here; combinations such as
// --no-pty without --listen wait for CheckNetwork, as the flags may come in either order.
void AddNetworkFlags(CLI::App& app, SimOptions& options)
{
    const std::string group = "Network";
    AddValued(app, "--listen", "KIND:PORT",
        "serve the same units on 127.0.0.1:PORT as a gateway:\n"
        "tcp (Modbus TCP) or rtu-tcp (RTU frames over TCP); PORT 0\n"
        "lets the system pick; may be repeated",
        [&options](const std::string& text) {
            const auto point = ParseListen(text);
            if (!point)
                throw CLI::ValidationError("--listen wants tcp:PORT or rtu-tcp:PORT with PORT from 0 to 65535");
            options.listens.push_back(*point);
        })
        ->multi_option_policy(CLI::MultiOptionPolicy::TakeAll)
        ->group(group);
    AddValued(app, "--gateway-fault", "KIND",
        "the Modbus TCP listeners misbehave: wrong-transaction,\n"
        "wrong-unit (replies under the next identifier),\n"
        "long-length (MBAP length 5 too many), huge-length (65535),\n"
        "close-mid-reply, path-unavailable (exception 0x0A)",
        [&options](const std::string& text) {
            const auto fault = gateway::FaultNamed(text);
            if (!fault)
                throw CLI::ValidationError(
                    "--gateway-fault wants wrong-transaction, wrong-unit, long-length, huge-length, "
                    "close-mid-reply or path-unavailable");
            options.gatewayFault = *fault;
        })
        ->group(group);
    app.add_flag("--no-pty", options.noPty, "open no pty: the units are reached through --listen alone")->group(group);
}

// Fills the plan for units plugged in during the run. Rules that tie these flags to each other or
// to --state are left to PlanNewUnits, which sees the finished command line.
void AddCommissioningFlags(CLI::App& app, NewUnitPlan& plan)
{
    const std::string group = "Commissioning";
    AddValued(app, "--new-units", "N",
        "N new units (1 to 247) plugged in one at a time at the\n"
        "factory station, each once the one before has moved off it;\n"
        "--station lists the units already on the bus (none if not given)",
        WholeInto("--new-units", plan.count, 1, kHighestStation))
        ->group(group);
    AddValued(app, "--new-id", "N", "hardware ID of the first new unit, one more for each next (default 5001)",
        WholeInto("--new-id", plan.firstId, 0, 65535))
        ->group(group);
    AddValued(app, "--factory-station", "S", "the station every new unit comes with (default 1)",
        WholeInto("--factory-station", plan.factoryStation, 1, kHighestStation))
        ->group(group);
    AddValued(app, "--plug-delay", "MS",
        "from a new unit moving off the factory station (or being\n"
        "pulled out) to the next being plugged in (default 200)",
        MillisecondsInto("--plug-delay", plan.plugDelay))
        ->group(group);
    AddValued(app, "--unplug", "K", "the K-th new unit is pulled out right after it answers its hardware ID",
        WholeInto("--unplug", plan.unplug, 1, kHighestStation))
        ->group(group);
}

// The new units start from the flags' unit; the bus holds the listed
// stations only, none when --station is not given.
void PlanNewUnits(SimOptions& options, bool stationsListed)
{
    // Must run after SpreadOverUnits, which guarantees at least one unit and has already applied
    // the ID and channel flags to it.
    NewUnitPlan& plan = options.newUnits;
    // --new-units accepts nothing below 1, so a count of 0 means it was not given. --unplug also
    // starts at 1, so 0 likewise stands for its absence.
    if (plan.count == 0) {
        if (plan.unplug > 0)
            throw CLI::ValidationError("--unplug names a new unit: give --new-units");
        return;
    }
    if (options.stateFile)
        throw CLI::ValidationError("--new-units come fresh from the factory each run: leave out --state");
    if (plan.unplug > plan.count)
        throw CLI::ValidationError("--unplug " + std::to_string(plan.unplug) + " names no unit of --new-units "
            + std::to_string(plan.count));
    // The last unit gets firstId + count - 1: from 65530, six units end exactly at 65535 and a
    // seventh is refused.
    if (plan.firstId + plan.count - 1 > 65535)
        throw CLI::ValidationError("--new-id " + std::to_string(plan.firstId) + " leaves no ID for the last of "
            + std::to_string(plan.count) + " new units (IDs go up to 65535)");
    // Copied before the list may be cleared below, as front() needs a unit to be there. With
    // several stations listed, the template is the first one's unit, including channel values
    // given for that station alone.
    plan.factory = options.units.front();
    // Without --station the one unit present was only a carrier for the flags. After this
    // options.units is empty, so later code may not count on a first unit.
    if (!stationsListed)
        options.units.clear();
}

// Refuses --no-pty where it would leave nothing to connect to or nothing for --port to map. Only
// reads the options, so it could run at any point after the parse.
void CheckNetwork(const SimOptions& options)
{
    if (options.noPty && options.listens.empty())
        throw CLI::ValidationError("--no-pty leaves no way to the units without --listen");
    if (options.noPty && options.port)
        throw CLI::ValidationError("--port maps the pty, which --no-pty leaves out");
}

// There is one FaultPlan for the whole line, so these flags take no station. The plain on/off
// faults are bound directly to their fields; the others go through a range check first.
void AddFaultFlags(CLI::App& app, FaultPlan& faults)
{
    const std::string group = "Faults";
    app.add_flag("--no-reply", faults.noReply, "act on requests but never send a reply")->group(group);
    app.add_flag("--bad-crc", faults.badCrc, "send every reply with a wrong CRC")->group(group);
    AddValued(app, "--exception", "CODE",
        "send exception CODE (1 to 255) in place of every reply;\n"
        "the request is still carried out",
        WholeInto("--exception", faults.exception, 1, 255))
        ->group(group);
    AddValued(app, "--garbage", "N", "send N junk bytes (0 to 4096) right before each reply",
        WholeInto("--garbage", faults.garbage, 0, 4096))
        ->group(group);
    AddValued(app, "--trailing", "N", "send N junk bytes (0 to 4096) right after each reply",
        WholeInto("--trailing", faults.trailing, 0, 4096))
        ->group(group);
    AddValued(app, "--burst-gap", "MS", "send each reply in two halves, MS milliseconds apart",
        MillisecondsInto("--burst-gap", faults.burstGap))
        ->group(group);
    AddValued(app, "--delay", "MS", "wait MS milliseconds before each reply", MillisecondsInto("--delay", faults.delay))
        ->group(group);
    AddValued(app, "--delay-step", "MS",
        "wait MS milliseconds longer before each reply than before\n"
        "the one before (a unit turning slow)",
        MillisecondsInto("--delay-step", faults.delayStep))
        ->group(group);
    AddValued(app, "--flood", "N",
        "answer the first request with N junk bytes instead of its\n"
        "reply; later requests are answered normally",
        WholeInto("--flood", faults.flood, 0, 1000000))
        ->group(group);
    // Starts at 1, unlike --flood above it, where 0 is accepted.
    AddValued(app, "--exit-after", "N",
        "exit after acting on N requests, closing the line under\n"
        "whoever has it open",
        WholeInto("--exit-after", faults.exitAfter, 1, 1000000))
        ->group(group);
}

// Only registers flags; no value is stored until parse() runs. The callbacks keep references to
// `options` and `collected`, so both must outlive the parse and stay where they are.
void Configure(CLI::App& app, SimOptions& options, Collected& collected)
{
    app.description("Simulates TK47M-V eight-channel NTC transmitters answering Modbus RTU on a\n"
                    "pseudo-terminal. The first line on stdout is the path of the pty's slave side\n"
                    "(open that, as the console would open a COM port); it is printed once the\n"
                    "device is listening. Each --listen adds a line with its address after it\n"
                    "(tcp://127.0.0.1:PORT or rtu+tcp://127.0.0.1:PORT).");
    app.footer("Flags take their value as the next argument or after '=' (--baud=19200).\n"
               "Faults apply to every unit on the line.\n"
               "Exit status: 0 after a signal or --exit-after; 1 when the pty, the port map\n"
               "entry or the state file cannot be set up; 2 for a bad command line.");
    app.get_formatter()->column_width(kFlagColumn);
    AddDeviceFlags(app, options, collected);
    AddFaultFlags(app, options.faults);
    AddNetworkFlags(app, options);
    AddCommissioningFlags(app, options.newUnits);
    app.add_flag("-v,--verbose", options.verbose, "log every received frame and what came of it on stderr")
        ->group("Other");
    app.set_help_flag("-h,--help", "list the flags")->group("Other");
    app.set_version_flag("--version", std::string("tk47m-sim ") + TK47_SIM_VERSION, "print the version")
        ->group("Other");
}

// The unit --res or --open means; throws when S names no listed station.
std::vector<TransmitterSetup*> UnitsOf(
    const ChannelValue& value, const Collected& collected, std::vector<TransmitterSetup>& units, const char* flag)
{
    // The pointers returned here and below lead into `units` and hold only until that vector is
    // resized, so SpreadOverUnits asks for them after its assign() and uses them at once.
    if (!value.station) {
        std::vector<TransmitterSetup*> all;
        all.reserve(units.size());
        for (TransmitterSetup& unit : units)
            all.push_back(&unit);
        return all;
    }
    std::vector<TransmitterSetup*> named;
    // Goes through the whole list without stopping at the first match, so with --station 3,3 a
    // value for station 3 reaches both units.
    for (std::size_t i = 0; i < collected.stations.size(); ++i) {
        if (collected.stations[i] == *value.station)
            named.push_back(&units[i]);
    }
    if (named.empty())
        throw CLI::ValidationError(std::string(flag) + " names station " + std::to_string(*value.station)
            + ", which --station does not list");
    return named;
}

// One unit per listed station, each a copy of the first with its own
// address and ID, then the channel flags on the units they name.
void SpreadOverUnits(SimOptions& options, Collected& collected)
{
    // With no --station the default address is entered as if listed. That keeps addresses and
    // units in step and lets "--res 1:3=4700" find the default station 1.
    if (collected.stations.empty())
        collected.stations.push_back(options.units.front().settings.station);
    const std::size_t count = collected.stations.size();
    if (collected.ids.size() > 1 && collected.ids.size() != count)
        throw CLI::ValidationError("--id wants one ID, or one for each of the " + std::to_string(count) + " stations");
    // The sum is done in std::size_t, so it cannot wrap at 16 bits: 65534 with two stations ends
    // at 65535 and passes, with three it reaches 65536 and is refused.
    if (collected.ids.size() == 1 && collected.ids.front() + count - 1 > 65535)
        throw CLI::ValidationError("--id " + std::to_string(collected.ids.front()) + " leaves no ID for the last of "
            + std::to_string(count) + " stations (IDs go up to 65535)");

    // Has to be a copy: assign() may not be given a reference to one of the vector's own elements.
    // The loop also reads the default ID from it after units[0] has been rewritten.
    const TransmitterSetup first = options.units.front();
    options.units.assign(count, first);
    for (std::size_t i = 0; i < count; ++i) {
        TransmitterSetup& unit = options.units[i];
        unit.settings.station = collected.stations[i];
        const std::uint16_t base = collected.ids.empty() ? first.hardwareId : collected.ids.front();
        // For stations 1,2,5, "--id 100" gives 100, 101 and 102, while "--id 7,9,20" is used as it
        // stands. Without --id the count goes up from the default ID.
        unit.hardwareId = collected.ids.size() > 1 ? collected.ids[i] : static_cast<std::uint16_t>(base + i);
    }
    // Applied in command-line order, so the later value wins: "--res 3=4700 --res 5:3=10000"
    // leaves station 5 at 10000, and the reverse order sets it to 4700 as well. Channels count
    // from 1 and sensors from 0, hence the minus one.
    for (const ChannelValue& value : collected.resistances) {
        for (TransmitterSetup* unit : UnitsOf(value, collected, options.units, "--res"))
            unit->sensors[value.channel - 1].ohms = value.ohms;
    }
    // Sets a separate field and leaves the ohms alone, so it makes no difference whether --open
    // came before or after --res for the same channel.
    for (const ChannelValue& value : collected.openSensors) {
        for (TransmitterSetup* unit : UnitsOf(value, collected, options.units, "--open"))
            unit->sensors[value.channel - 1].open = true;
    }
}

} // namespace

// Help and version end in `text`, a refused line in `error`. After a refusal the other fields may
// be partly filled, so check `error` before using them.
SimOptions ParseSimOptions(const std::vector<std::string>& args)
{
    SimOptions options;
    // Declared outside the try block together with `options`, so both outlive the app whose
    // callbacks refer to them.
    Collected collected;
    try {
        CLI::App app {"", "tk47m-sim"};
        Configure(app, options, collected);
        try {
            // CLI11 takes a vector of arguments last first.
            app.parse(std::vector<std::string>(args.rbegin(), args.rend()));
            // Has to be read before SpreadOverUnits, which adds the default station to an empty
            // list; afterwards the two cases look alike and PlanNewUnits could not tell whether to
            // empty the bus.
            const bool stationsListed = !collected.stations.empty();
            SpreadOverUnits(options, collected);
            PlanNewUnits(options, stationsListed);
            CheckNetwork(options);
        } catch (const CLI::CallForHelp&) {
            options.text = app.help();
        } catch (const CLI::CallForVersion& version) {
            options.text = version.what() + std::string("\n");
        }
    } catch (const CLI::Error& refused) {
        options.error = refused.what();
    }
    return options;
}

std::string SimUsage()
{
    // Goes through the real parser, so the usage text comes from the same flag definitions and
    // cannot drift from what is accepted.
    return ParseSimOptions({"--help"}).text;
}
