#pragma once

#include "serial/PortDescription.h"

#include <QString>

#include <cstdint>

// Which device a COM number stands for, in the words of the advanced view's
// port list tooltips and its monitor line at "打开":
// "COM3 = /dev/ttyUSB0 (FT232R USB UART, FTDI, 序列号 A50285BI)". A port map
// link shows where it leads; what the system does not know is left out.
QString PortDeviceText(std::int32_t port, const PortDescription& device);
