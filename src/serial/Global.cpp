/*
 * Fills the paired name and code tables on first use and converts between bit rates and line codes
 * through them. Position ties a name to its code, so each conversion searches one table and
 * answers from the same index in the other. Both fill the tables themselves; code that reads the
 * arrays directly has to call InitLineTables first.
 */
#include "serial/Global.h"

#include "serial/LineCodes.h"

#include <charconv>
#include <cstddef>

namespace Global {

void InitLineTables()
{
    if (LineTablesReady)
        return;

    using namespace LineCode;
    BaudNames = {"50", "75", "110", "134", "150", "300", "600", "1200", "1800", "2400",
                 "4800", "7200", "9600", "19200", "38400", "57600", "115200", "230400", "460800", "921600"};
    BaudCodes = {kBaud50,    kBaud75,     kBaud110,    kBaud134,    kBaud150,
                 kBaud300,   kBaud600,    kBaud1200,   kBaud1800,   kBaud2400,
                 kBaud4800,  kBaud7200,   kBaud9600,   kBaud19200,  kBaud38400,
                 kBaud57600, kBaud115200, kBaud230400, kBaud460800, kBaud921600};

    // Even stands before Odd though its code is larger: the codes below follow this order, not
    // their values.
    ParityNames = {"None", "Even", "Odd", "Mark", "Space"};
    ParityCodes = {kParityNone, kParityEven, kParityOdd, kParityMark, kParitySpace};
    DataBitNames = {"5", "6", "7", "8"};
    DataBitCodes = {kDataBits5, kDataBits6, kDataBits7, kDataBits8};
    StopBitNames = {"1", "2"};
    StopBitCodes = {kOneStopBit, kTwoStopBits};

    LineTablesReady = true;
}

namespace {

std::int32_t RateAt(std::size_t index)
{
    const std::string_view name = BaudNames[index];
    std::int32_t rate = -1;
    const auto [end, error] = std::from_chars(name.data(), name.data() + name.size(), rate);
    // The whole name must parse as a number; a partial match gives -1.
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
    // Code 12 is found at index 12, whose name "9600" gives the rate 9600.
    for (std::size_t i = 0; i < BaudCodes.size(); ++i) {
        if (BaudCodes[i] == code)
            return RateAt(i);
    }
    return -1;
}

} // namespace Global
