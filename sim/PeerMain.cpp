// tk47m-peer: a Modbus RTU server built on libmodbus's own request handling,
// serving the TK47M-V register map as plain holding registers with fixed
// starting values. End-to-end tests run the console against it as well as
// against tk47m-sim, so that a misreading of Modbus shared by our simulator
// and our console cannot hide.
#include "DecimalText.h"
#include "MappedLine.h"
#include "SimOptions.h"
#include "StopSignal.h"

#include <CLI/CLI.hpp>
#include <modbus.h>
#include <poll.h>

#include <cerrno>
#include <cstdio>
#include <functional>
#include <initializer_list>
#include <memory>

namespace {

constexpr int kFirstRegister = 0x0001;
constexpr int kLastRegister = 0x032F;
constexpr int kIdlePollMs = 200;

struct Block {
    int first;
    std::initializer_list<long long> values; // 32-bit blocks hold two registers a value
    bool wide = false;
};

// Values chosen to reach the console's edge cases: the error value, negative
// and fractional readings, the read-all colour bounds 24.95 and 25.05 °C, B
// values above 32767 and 32-bit resistances at and above 2^31.
const Block kBlocks[] = {
    {0x0001, {1}},          // station address (--station)
    {0x0003, {5}},          // baud-rate code: 9600
    {0x0008, {0, 0}},       // stop-bit code, parity code
    {0x0020, {253, 300}},   // module temperature 25.3 °C, hardware ID 300
    {0x0028, {253, 250, -5, -2048, -2047, 0, 1000, -400}},
    {0x003C, {2530, 2500, -50, -2048, 2495, 2505, 2494, 2506}},
    {0x0050, {10000, 65535, 0, 12345, 1, 100, 1000, 30000}},
    {0x01F4, {150, -150, 5, 0, -1000, 1000, 32767, -32768}},
    {0x0258, {3950, 3435, 3380, 4100, 3950, 3950, 3950, 65436}},
    {0x0320, {10000, 100000, 65536, 2147483647, 2147483648LL, 0, 1, 4294967295LL}, true},
};

// Every register not named in kBlocks reads 0.
void Fill(modbus_mapping_t& map, int station)
{
    for (const Block& block : kBlocks) {
        int index = block.first - kFirstRegister;
        for (const long long value : block.values) {
            const auto word = static_cast<unsigned long long>(value);
            if (block.wide)
                map.tab_registers[index++] = static_cast<std::uint16_t>(word >> 16);
            map.tab_registers[index++] = static_cast<std::uint16_t>(word & 0xFFFF);
        }
    }
    map.tab_registers[0x0001 - kFirstRegister] = static_cast<std::uint16_t>(station);
}

struct PeerOptions {
    int station = 1;
    std::optional<int> port;
    bool debug = false;
    std::string text;  // --help: print this and exit 0
    std::string error; // set when the command line is refused
};

// A whole number flag, refused with the same words as tk47m-sim's.
CLI::Option* AddWhole(CLI::App& app, const std::string& flag, std::int64_t high, std::function<void(int)> take,
    const std::string& help)
{
    return app
        .add_option(flag,
            [flag, high, take = std::move(take)](const CLI::results_t& values) {
                const auto value = ParseWhole(values.back(), 1, high);
                if (!value)
                    throw CLI::ValidationError(flag + " wants a whole number from 1 to " + std::to_string(high));
                take(static_cast<int>(*value));
                return true;
            },
            help)
        ->type_name("N")
        ->multi_option_policy(CLI::MultiOptionPolicy::TakeLast);
}

PeerOptions ParsePeerOptions(int argc, char** argv)
{
    PeerOptions options;
    try {
        CLI::App app {"A Modbus RTU server on a pseudo-terminal, built on libmodbus, serving holding\n"
                      "registers 0x0001 to 0x032F with fixed starting values (see sim/README.md);\n"
                      "writes are kept until it exits. It answers at any line speed. The first line\n"
                      "on stdout is the pty's slave path, printed once it is listening.",
            "tk47m-peer"};
        app.set_help_flag("-h,--help", "list the flags");
        AddWhole(app, "--station", 247, [&options](int v) { options.station = v; },
            "station address it answers, besides 0 (default 1)");
        AddWhole(app, "--port", kHighestPort, [&options](int v) { options.port = v; },
            "map the pty as COM N (1 to 100) in the per-user port map, like tk47m-sim --port");
        app.add_flag("-v,--verbose", options.debug, "libmodbus's own frame trace on stdout (after the first line)");
        try {
            app.parse(argc, argv);
        } catch (const CLI::CallForHelp&) {
            options.text = app.help();
        }
    } catch (const CLI::Error& refused) {
        options.error = refused.what();
    }
    return options;
}

} // namespace

int main(int argc, char** argv)
{
    const PeerOptions options = ParsePeerOptions(argc, argv);
    if (!options.text.empty()) {
        std::fputs(options.text.c_str(), stdout);
        return 0;
    }
    if (!options.error.empty()) {
        std::fprintf(stderr, "tk47m-peer: %s (see --help)\n", options.error.c_str());
        return 2;
    }
    InstallStopHandlers();

    std::string error;
    const auto line = MappedLine::Open(options.port, error);
    if (!line) {
        std::fprintf(stderr, "tk47m-peer: %s\n", error.c_str());
        return 1;
    }
    const PtyPair& pty = line->Pty();
    // The RTU context is handed the master fd instead of opening the slave:
    // modbus_connect would set termios on the slave, that is on the line
    // settings the console owns.
    const std::unique_ptr<modbus_t, decltype(&modbus_free)> context(
        modbus_new_rtu(pty.SlavePath().c_str(), 9600, 'N', 8, 1), &modbus_free);
    const std::unique_ptr<modbus_mapping_t, decltype(&modbus_mapping_free)> map(
        modbus_mapping_new_start_address(0, 0, 0, 0, kFirstRegister, kLastRegister - kFirstRegister + 1, 0, 0),
        &modbus_mapping_free);
    if (!context || !map || modbus_set_slave(context.get(), options.station) != 0
        || modbus_set_socket(context.get(), pty.Master()) != 0) {
        std::fprintf(stderr, "tk47m-peer: libmodbus set-up failed: %s\n", modbus_strerror(errno));
        return 1;
    }
    Fill(*map, options.station);

    line->AnnounceReady();
    modbus_set_debug(context.get(), options.debug ? TRUE : FALSE);

    std::uint8_t request[MODBUS_RTU_MAX_ADU_LENGTH];
    while (!StopRequested()) {
        // libmodbus retries its own select on EINTR, so the stop flag is
        // checked out here, waiting for the first byte ourselves.
        pollfd line {pty.Master(), POLLIN, 0};
        if (poll(&line, 1, kIdlePollMs) <= 0 || !(line.revents & POLLIN))
            continue;
        const int length = modbus_receive(context.get(), request);
        if (length <= 0)
            continue; // another station's frame, a bad CRC or a torn frame
        // libmodbus keeps quiet on broadcasts, but the TK47M-V answers station
        // 0, and the console's "read all" and detection rely on it.
        if (request[0] == MODBUS_BROADCAST_ADDRESS)
            request[0] = static_cast<std::uint8_t>(options.station);
        modbus_reply(context.get(), request, length, map.get());
    }
    return 0;
}
