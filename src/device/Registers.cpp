/*
 * Holds the transmitter's register table and turns raw register words into readings. Decoding is
 * driven by the table rows: DecodeBlock cuts the words into values and DecodeValue applies the
 * row's encoding and divisor to each. The remaining functions translate baud, parity and stop-bit
 * settings between codes, names and values. A code or text that is not listed comes back as
 * nullopt, so callers can pass on unchecked input. Nothing here keeps changing state, so there is
 * no order of calls to respect.
 */
#include "device/Registers.h"

#include "device/ValueEncoding.h"

#include <algorithm>

// clang-format off
const std::array<RegisterBlock, 12> kRegisterMap = {{
    // block                     name                  key                   address count encoding             div  error  writable
    {Block::Station,           "station",            "station",            0x0001, 1, Encoding::Unsigned16, 1,   false, true},
    {Block::BaudCode,          "baud",               "baud",               0x0003, 1, Encoding::Unsigned16, 1,   false, true},
    {Block::StopBitsCode,      "stopbits",           "stopbits",           0x0008, 1, Encoding::Unsigned16, 1,   false, true},
    {Block::ParityCode,        "parity",             "parity",             0x0009, 1, Encoding::Unsigned16, 1,   false, true},
    {Block::ModuleTemperature, "module-temperature", "module_temperature", 0x0020, 1, Encoding::Signed16,   10,  true,  false},
    {Block::HardwareId,        "hardware-id",        "hardware_id",        0x0021, 1, Encoding::Unsigned16, 1,   false, false},
    {Block::Temperatures,      "temperatures",       "temperatures",       0x0028, 8, Encoding::Signed16,   10,  true,  false},
    {Block::FineTemperatures,  "fine-temperatures",  "fine_temperatures",  0x003C, 8, Encoding::Signed16,   100, true,  false},
    {Block::Resistances,       "resistances",        "resistances",        0x0050, 8, Encoding::Unsigned16, 1,   false, false},
    {Block::Offsets,           "offsets",            "offsets",            0x01F4, 8, Encoding::Signed16,   100, false, true},
    {Block::BValues,           "bvalues",            "bvalues",            0x0258, 8, Encoding::Unsigned16, 1,   false, true},
    {Block::Resistances32,     "resistances32",      "resistances32",      0x0320, 8, Encoding::Unsigned32, 1,   false, false},
}};
// clang-format on

const RegisterBlock& BlockInfo(Block block)
{
    // The search result is dereferenced at once, so every Block enumerator needs its row in
    // kRegisterMap; add both together.
    return *std::find_if(kRegisterMap.begin(), kRegisterMap.end(),
                         [block](const RegisterBlock& info) { return info.block == block; });
}

std::optional<Block> BlockNamed(std::string_view name)
{
    const auto it = std::find_if(kRegisterMap.begin(), kRegisterMap.end(),
                                 [name](const RegisterBlock& info) { return info.name == name; });
    // Matches the hyphenated name, not the JSON key: "fine-temperatures" is found,
    // "fine_temperatures" gives nullopt.
    return it == kRegisterMap.end() ? std::nullopt : std::optional<Block>(it->block);
}

std::optional<double> DecodeValue(const RegisterBlock& info, std::span<const std::uint16_t> words)
{
    // This also covers words[1] below. Extra words are fine, as only the first value is read;
    // DecodeBlock relies on that.
    if (words.size() < info.WordsPerValue())
        return std::nullopt;
    switch (info.encoding) {
    case Encoding::Unsigned16:
        return words[0] / static_cast<double>(info.divisor);
    case Encoding::Signed16:
        if (info.hasErrorValue)
            return DecodeTemperature(words[0], info.divisor);
        // Offsets come this way: having no error value, -2048 is an ordinary reading there and
        // gives -20.48.
        return SignedRegister(words[0]) / static_cast<double>(info.divisor);
    case Encoding::Unsigned32: {
        const auto value = DecodeResistance32(words[0], words[1]);
        return value ? std::optional<double>(*value / static_cast<double>(info.divisor)) : std::nullopt;
    }
    }
    // Reached only if the encoding holds something other than its three enumerators.
    return std::nullopt;
}

std::vector<std::optional<double>> DecodeBlock(const RegisterBlock& info, std::span<const std::uint16_t> words)
{
    std::vector<std::optional<double>> values;
    values.reserve(info.values);
    for (std::size_t i = 0; i < info.values; ++i) {
        const std::size_t first = i * info.WordsPerValue();
        // The check on first keeps subspan within its bounds; DecodeValue then rejects a value cut
        // in half. With 3 words of a 32-bit block, value 0 decodes, value 1 has one word of two
        // and the rest have none, yet the result still has 8 entries, so an index stays a channel.
        values.push_back(first < words.size() ? DecodeValue(info, words.subspan(first)) : std::nullopt);
    }
    return values;
}

std::optional<std::int32_t> BaudOfCode(std::uint16_t code)
{
    // Codes 0, 1 and 12 upward give nullopt; 11, the last, gives 115200.
    if (code < kFirstBaudCode || code >= kBaudOfCode.size())
        return std::nullopt;
    return kBaudOfCode[code];
}

std::optional<std::uint16_t> CodeOfBaud(std::int32_t baud)
{
    // Starting past the two placeholder zeros keeps a baud of 0 from matching code 0. 9600 is
    // found at index 5.
    for (std::size_t code = kFirstBaudCode; code < kBaudOfCode.size(); ++code) {
        if (kBaudOfCode[code] == baud)
            return static_cast<std::uint16_t>(code);
    }
    return std::nullopt;
}

std::optional<Parity> ParityOfCode(std::uint16_t code)
{
    // The cast needs Parity and kParityNames to keep the same order and length.
    return code < kParityNames.size() ? std::optional<Parity>(static_cast<Parity>(code)) : std::nullopt;
}

std::optional<Parity> ParityNamed(std::string_view name)
{
    for (std::size_t i = 0; i < kParityNames.size(); ++i) {
        if (kParityNames[i] == name)
            return static_cast<Parity>(i);
    }
    return std::nullopt;
}

std::string_view ParityName(Parity parity)
{
    // A value cast from outside the enumerators makes at() throw std::out_of_range rather than
    // read past the table.
    return kParityNames.at(static_cast<std::size_t>(parity));
}

std::optional<StopBits> StopBitsOfCode(std::uint16_t code)
{
    // The code is not the number of stop bits: code 1 means 1.5. The limit is the last
    // enumerator's value.
    return code <= 2 ? std::optional<StopBits>(static_cast<StopBits>(code)) : std::nullopt;
}

std::optional<StopBits> StopBitsNamed(std::string_view text)
{
    // The text is compared exactly, so "1.50" or a leading space gives nullopt.
    if (text == "1" || text == "1.0")
        return StopBits::One;
    if (text == "1.5")
        return StopBits::OneAndHalf;
    if (text == "2" || text == "2.0")
        return StopBits::Two;
    return std::nullopt;
}

double StopBitsCount(StopBits stopBits)
{
    switch (stopBits) {
    case StopBits::One: return 1.0;
    case StopBits::OneAndHalf: return 1.5;
    case StopBits::Two: return 2.0;
    }
    // For a value outside the enumerators; StopBitsName falls back to the matching "1".
    return 1.0;
}

std::string_view StopBitsName(StopBits stopBits)
{
    switch (stopBits) {
    case StopBits::One: return "1";
    case StopBits::OneAndHalf: return "1.5";
    case StopBits::Two: return "2";
    }
    return "1";
}
