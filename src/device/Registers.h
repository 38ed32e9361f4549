#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <string_view>
#include <vector>

// The transmitter's holding registers as data: where each quantity lives, how
// many registers it takes and how a register value becomes a reading. The
// console's panels and tk47m build their requests from it (Requests.h) and
// take every address and scale from here.

enum class Block : std::uint8_t {
    Station,
    BaudCode,
    StopBitsCode,
    ParityCode,
    ModuleTemperature,
    HardwareId,
    Temperatures,
    FineTemperatures,
    Resistances,
    Offsets,
    BValues,
    Resistances32,
};

enum class Encoding : std::uint8_t {
    Unsigned16,
    Signed16,
    Unsigned32, // two registers, upper word first
};

inline constexpr int kChannelCount = 8;

struct RegisterBlock {
    Block block;
    std::string_view name; // as tk47m's commands name it: "fine-temperatures"
    std::string_view key;  // its JSON key: "fine_temperatures"
    std::uint16_t address;
    std::uint16_t values; // 8 for a per-channel block, else 1
    Encoding encoding;
    std::uint16_t divisor;  // register units per shown unit: 10 for 0.1 °C, 1 for none
    bool hasErrorValue;     // -2048 marks a channel in error
    bool writable;

    constexpr std::uint16_t WordsPerValue() const { return encoding == Encoding::Unsigned32 ? 2 : 1; }
    constexpr std::uint16_t RegisterCount() const { return static_cast<std::uint16_t>(values * WordsPerValue()); }
    constexpr std::uint16_t EndAddress() const { return static_cast<std::uint16_t>(address + RegisterCount()); }
};

// Every block the transmitter has, in register order. No registers lie
// between the blocks that are not listed, and a request that touches a
// missing register is refused as a whole.
extern const std::array<RegisterBlock, 12> kRegisterMap;

const RegisterBlock& BlockInfo(Block block);
// The block of a command name ("bvalues"); nullopt for any other text.
std::optional<Block> BlockNamed(std::string_view name);

// One value of a block from its register words (WordsPerValue of them):
// scaled by the divisor, nullopt for the error value and for a 32-bit
// resistance of 2^31 or more, which the console leaves unshown. Code blocks
// (baud, parity, stop bits) give their code.
std::optional<double> DecodeValue(const RegisterBlock& info, std::span<const std::uint16_t> words);

// All values of a block from its RegisterCount() words; shorter input gives
// nullopt for the values whose words are missing.
std::vector<std::optional<double>> DecodeBlock(const RegisterBlock& info, std::span<const std::uint16_t> words);

// Baud-rate codes: index into 不支持, 不支持, 1200, 2400, 4800, 9600, 19200,
// 38400, 43000, 56000, 57600, 115200. Codes 0 and 1 name no rate.
inline constexpr std::array<std::int32_t, 12> kBaudOfCode = {0, 0, 1200, 2400, 4800, 9600, 19200, 38400, 43000, 56000,
                                                            57600, 115200};
inline constexpr std::uint16_t kFirstBaudCode = 2;
std::optional<std::int32_t> BaudOfCode(std::uint16_t code);
std::optional<std::uint16_t> CodeOfBaud(std::int32_t baud);

// Parity codes 0 none, 1 odd, 2 even.
enum class Parity : std::uint8_t { None, Odd, Even };
inline constexpr std::array<std::string_view, 3> kParityNames = {"none", "odd", "even"};
std::optional<Parity> ParityOfCode(std::uint16_t code);
std::optional<Parity> ParityNamed(std::string_view name);
std::string_view ParityName(Parity parity);

// Stop-bit codes 0 = 1, 1 = 1.5, 2 = 2.
enum class StopBits : std::uint8_t { One, OneAndHalf, Two };
std::optional<StopBits> StopBitsOfCode(std::uint16_t code);
// "1", "1.5", "2" (and "1.0", "2.0" as the console lists them).
std::optional<StopBits> StopBitsNamed(std::string_view text);
double StopBitsCount(StopBits stopBits);
std::string_view StopBitsName(StopBits stopBits);
