#pragma once

#include <cstdint>

// Program-wide start-up state shared by Main and the splash window.
inline bool StartingUp = false;
inline std::int32_t SplashTicks = 0;
