#pragma once

#include <optional>

// Temperature of an NTC thermistor from its resistance by the B-parameter
// equation 1/T = 1/T0 + ln(R/R0)/B, with R0 = 10 kOhm at T0 = 25 °C.
// nullopt where the equation gives no temperature (B = 0, R <= 0, or a
// resistance so low that 1/T would not be positive).
std::optional<double> CelsiusOfResistance(double ohms, double bValue);
