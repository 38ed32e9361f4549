#pragma once

#include <array>
#include <cstdint>
#include <string_view>

// Line code tables: names as shown, codes as the serial library takes them
// (serial/LineCodes.h). A line mode is one parity code OR one data-bit code
// OR one stop-bit code.
namespace Global {

inline std::array<std::string_view, 20> BaudNames;
inline std::array<std::int16_t, 20> BaudCodes;
inline std::array<std::string_view, 5> ParityNames;
inline std::array<std::int16_t, 5> ParityCodes;
inline std::array<std::string_view, 4> DataBitNames;
inline std::array<std::int16_t, 4> DataBitCodes;
inline std::array<std::string_view, 2> StopBitNames;
inline std::array<std::int16_t, 2> StopBitCodes;
inline bool LineTablesReady = false;

void InitLineTables();

// Line code of a rate in bit/s, or -1 when the rate is not in BaudNames.
std::int32_t BaudCodeOf(std::int32_t baud);

// Rate in bit/s of a line code, or -1 for an unknown code (the backends' view).
std::int32_t BaudRateOfCode(std::int32_t code);

} // namespace Global
