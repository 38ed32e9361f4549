#include "serial/Global.h"

#include <charconv>
#include <cstddef>

namespace Global {

void InitLineTables()
{
    if (LineTablesReady)
        return;

    BaudNames = {"50", "75", "110", "134", "150", "300", "600", "1200", "1800", "2400",
                 "4800", "7200", "9600", "19200", "38400", "57600", "115200", "230400", "460800", "921600"};
    for (std::size_t i = 0; i < BaudCodes.size(); ++i)
        BaudCodes[i] = static_cast<std::int16_t>(i);

    ParityNames = {"None", "Even", "Odd", "Mark", "Space"};
    ParityCodes = {0, 24, 8, 40, 56};
    DataBitNames = {"5", "6", "7", "8"};
    DataBitCodes = {0, 1, 2, 3};
    StopBitNames = {"1", "2"};
    StopBitCodes = {0, 4};

    LineTablesReady = true;
}

namespace {

std::int32_t RateAt(std::size_t index)
{
    const std::string_view name = BaudNames[index];
    std::int32_t rate = -1;
    const auto [end, error] = std::from_chars(name.data(), name.data() + name.size(), rate);
    return (error == std::errc{} && end == name.data() + name.size()) ? rate : -1;
}

} // namespace

std::int32_t BaudCodeOf(std::int32_t baud)
{
    InitLineTables();
    for (std::size_t i = 0; i < BaudNames.size(); ++i) {
        if (RateAt(i) == baud)
            return BaudCodes[i];
    }
    return -1;
}

std::int32_t BaudRateOfCode(std::int32_t code)
{
    InitLineTables();
    for (std::size_t i = 0; i < BaudCodes.size(); ++i) {
        if (BaudCodes[i] == code)
            return RateAt(i);
    }
    return -1;
}

} // namespace Global
