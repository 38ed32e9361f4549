/*
 * Checks the serial line tables: baud rates against their codes in both directions, values the
 * table must refuse, and the parity, data bit and stop bit codes. The expected values are written
 * out here, so a reordered or shifted table fails.
 */
#include "serial/Global.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

namespace {

TEST(LineTables, EveryRateAndItsCodeTranslateBothWays)
{
    // A rate's index here is its expected code: 9600 stands at index 12, so BaudCodeOf(9600) must
    // give 12 and BaudRateOfCode(12) must give 9600.
    constexpr std::int32_t kRates[] = {50, 75, 110, 134, 150, 300, 600, 1200, 1800, 2400,
                                       4800, 7200, 9600, 19200, 38400, 57600, 115200, 230400, 460800, 921600};
    Global::InitLineTables();
    for (std::int32_t code = 0; code < 20; ++code) {
        SCOPED_TRACE(code);
        const std::int32_t rate = kRates[code];
        EXPECT_EQ(Global::BaudCodeOf(rate), code);
        EXPECT_EQ(Global::BaudRateOfCode(code), rate);
        EXPECT_EQ(Global::BaudNames[code], std::to_string(rate));
    }
}

TEST(LineTables, RatesAndCodesOutsideTheTableAreRejected)
{
    // 9601 sits next to a real rate, so a lookup that picked the nearest one would fail.
    for (std::int32_t rate : {43000, 56000, 0, -9600, 9601, 14400}) {
        SCOPED_TRACE(rate);
        EXPECT_EQ(Global::BaudCodeOf(rate), -1);
    }
    // Valid codes run from 0 to 19.
    for (std::int32_t code : {-1, 20, 128}) {
        SCOPED_TRACE(code);
        EXPECT_EQ(Global::BaudRateOfCode(code), -1);
    }
}

// The parity names do not follow the code values (Even 24 comes before Odd
// 8), an easy pair to swap.
TEST(LineTables, ParityCodesSitBesideTheirNames)
{
    Global::InitLineTables();
    const std::pair<const char*, int> parity[] = {{"None", 0}, {"Even", 24}, {"Odd", 8}, {"Mark", 40}, {"Space", 56}};
    for (std::size_t i = 0; i < std::size(parity); ++i) {
        EXPECT_EQ(Global::ParityNames[i], parity[i].first);
        EXPECT_EQ(Global::ParityCodes[i], parity[i].second);
    }
    // 8 data bits, no parity, one stop bit.
    EXPECT_EQ(Global::ParityCodes[0] | Global::DataBitCodes[3] | Global::StopBitCodes[0], 3);
}

} // namespace
