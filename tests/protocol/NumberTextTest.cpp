/*
 * Checks how NumberText writes a float as plain decimal text, without exponent or trailing zeros
 * after the point, one table row at a time.
 */
#include "protocol/NumberText.h"

#include <gtest/gtest.h>

namespace {

TEST(NumberText, GeneralDecimalOfSinglePrecision)
{
    struct Case {
        float value;
        const char* text;
    };
    // 123456789.0f is held as 123456792, and its seven leading digits round to 123456800. Negative
    // zero loses its sign.
    for (const Case c : {Case{253 / 10.0f, "25.3"}, Case{250 / 10.0f, "25"}, Case{-5 / 10.0f, "-0.5"},
                         Case{-2047 / 10.0f, "-204.7"}, Case{2501 / 100.0f, "25.01"}, Case{5 / 100.0f, "0.05"},
                         Case{0.0f, "0"}, Case{-0.0f, "0"}, Case{-1000 / 100.0f, "-10"},
                         Case{-2048 / 100.0f, "-20.48"}, Case{32767 / 100.0f, "327.67"},
                         Case{-32768 / 10.0f, "-3276.8"}, Case{1.0f / 3.0f, "0.3333333"},
                         Case{123456789.0f, "123456800"}, Case{0.00001234f, "0.00001234"},
                         Case{9999999.5f, "10000000"}}) {
        EXPECT_EQ(NumberText(c.value), c.text) << c.value;
    }
}

} // namespace
