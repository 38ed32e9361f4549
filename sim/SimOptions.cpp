#include "SimOptions.h"

#include "LineMode.h"

#include <cmath>

namespace {

// "CH=OHMS" for --res.
bool ParseResistance(const std::string& text, TransmitterSetup& setup)
{
    const auto equals = text.find('=');
    if (equals == std::string::npos)
        return false;
    const auto channel = ParseWhole(std::string_view(text).substr(0, equals), 1, kChannels);
    const auto ohms = ParseDecimal(std::string_view(text).substr(equals + 1));
    if (!channel || !ohms || *ohms <= 0.0)
        return false;
    setup.sensors[*channel - 1].ohms = *ohms;
    return true;
}

} // namespace

std::optional<std::int64_t> WholeValue(ArgList& args, std::int64_t low, std::int64_t high, std::string& error)
{
    const auto text = args.Value();
    const auto value = text ? ParseWhole(*text, low, high) : std::nullopt;
    if (!value)
        error = args.Flag() + " wants a whole number from " + std::to_string(low) + " to " + std::to_string(high);
    return value;
}

SimOptions ParseSimOptions(std::vector<std::string> argv)
{
    SimOptions options;
    ArgList args(std::move(argv));
    std::string& error = options.error;
    while (error.empty() && args.Next()) {
        const std::string& flag = args.Flag();
        if (flag == "--help" || flag == "-h") {
            options.help = true;
        } else if (flag == "--verbose" || flag == "-v") {
            options.verbose = true;
        } else if (flag == "--no-reply") {
            options.faults.noReply = true;
        } else if (flag == "--bad-crc") {
            options.faults.badCrc = true;
        } else if (flag == "--station") {
            if (const auto v = WholeValue(args, 1, 247, error))
                options.setup.settings.station = static_cast<std::uint16_t>(*v);
        } else if (flag == "--baud") {
            const auto v = WholeValue(args, 1, 115200, error);
            const auto code = v ? BaudCodeOf(static_cast<std::int32_t>(*v)) : std::nullopt;
            if (code)
                options.setup.settings.baudCode = *code;
            else if (v)
                error = "--baud wants one of 1200 2400 4800 9600 19200 38400 43000 56000 57600 115200";
        } else if (flag == "--port") {
            if (const auto v = WholeValue(args, 1, kHighestPort, error))
                options.port = static_cast<int>(*v);
        } else if (flag == "--id") {
            if (const auto v = WholeValue(args, 0, 65535, error))
                options.setup.hardwareId = static_cast<std::uint16_t>(*v);
        } else if (flag == "--module-temp") {
            const auto text = args.Value();
            const auto celsius = text ? ParseDecimal(*text) : std::nullopt;
            if (celsius && std::abs(*celsius) <= 3276.7)
                options.setup.moduleTenths = static_cast<std::int16_t>(std::round(*celsius * 10.0));
            else
                error = "--module-temp wants degrees Celsius, e.g. 25.3";
        } else if (flag == "--res") {
            const auto text = args.Value();
            if (!text || !ParseResistance(*text, options.setup))
                error = "--res wants CH=OHMS with CH from 1 to 8 and OHMS above 0, e.g. 3=4700";
        } else if (flag == "--open") {
            if (const auto v = WholeValue(args, 1, kChannels, error))
                options.setup.sensors[*v - 1].open = true;
        } else if (flag == "--exception") {
            if (const auto v = WholeValue(args, 1, 255, error))
                options.faults.exception = static_cast<std::uint8_t>(*v);
        } else if (flag == "--garbage") {
            if (const auto v = WholeValue(args, 0, 4096, error))
                options.faults.garbage = static_cast<std::size_t>(*v);
        } else if (flag == "--burst-gap") {
            if (const auto v = WholeValue(args, 0, 60000, error))
                options.faults.burstGap = std::chrono::milliseconds(*v);
        } else if (flag == "--delay") {
            if (const auto v = WholeValue(args, 0, 60000, error))
                options.faults.delay = std::chrono::milliseconds(*v);
        } else if (flag == "--flood") {
            if (const auto v = WholeValue(args, 0, 1000000, error))
                options.faults.flood = static_cast<std::size_t>(*v);
        } else if (flag == "--exit-after") {
            if (const auto v = WholeValue(args, 1, 1000000, error))
                options.faults.exitAfter = static_cast<std::size_t>(*v);
        } else {
            error = "unknown flag " + flag;
        }
    }
    return options;
}

std::string SimUsage()
{
    return R"(Usage: tk47m-sim [FLAGS]
Simulates a TK47M-V eight-channel NTC transmitter answering Modbus RTU on a
pseudo-terminal. The first line on stdout is the path of the pty's slave side
(open that, as the console would open a COM port); it is printed once the
device is listening.

Device:
  --station S       starting station address, 1 to 247 (default 1)
  --baud RATE       starting baud rate: 1200 2400 4800 9600 19200 38400 43000
                    56000 57600 115200 (default 9600); it answers only while
                    the line is set to this rate and 8N1
  --res CH=OHMS     NTC resistance of channel CH (1 to 8); default 10000,
                    which reads 25.00 degC with B 3950; may be repeated
  --open CH         sensor of channel CH is open: its temperatures read -2048;
                    may be repeated
  --id N            hardware ID register, 0 to 65535 (default 4711)
  --module-temp C   module temperature in degC (default 25.3)
  --port N          map the pty as COM N (1 to 100) in the per-user port map:
                    link comN in $XDG_CONFIG_HOME/tk47m-console/ports/ (else
                    ~/.config/...), removed again on exit

Faults:
  --no-reply        act on requests but never send a reply
  --bad-crc         send every reply with a wrong CRC
  --exception CODE  send exception CODE (1 to 255) in place of every reply;
                    the request is still carried out
  --garbage N       send N junk bytes right before each reply
  --burst-gap MS    send each reply in two halves, MS milliseconds apart
  --delay MS        wait MS milliseconds before each reply
  --flood N         answer the first request with N junk bytes instead of
                    its reply; later requests are answered normally
  --exit-after N    exit after acting on N requests, closing the line under
                    whoever has it open

Other:
  --verbose, -v     log every received frame and what came of it on stderr
  --help, -h        this text
Flags take their value as the next argument or after '=' (--baud=19200).
)";
}
